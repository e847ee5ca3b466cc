// A 24-bit bitmap held in memory, the picture that the image codecs paint into
// and take from, and the decode limit that every image reader obeys.
#pragma once

#include <cstdint>
#include <cstring>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

// ---- Decode limit ----
//
// One setting for every image reader: a picture of more pixels than the pixel
// limit, or one whose decoded buffer would exceed the byte limit (the filters'
// output limit, 1 GiB unless changed), is refused instead of decoded.

constexpr int64_t kDefaultImagePixelLimit = int64_t(1) << 28;

namespace detail {
inline int64_t& ImagePixelLimitValue() {
  static int64_t Value = kDefaultImagePixelLimit;
  return Value;
}
}  // namespace detail

inline int64_t GetImagePixelLimit() { return detail::ImagePixelLimitValue(); }
// Values below 1 restore the default.
inline void SetImagePixelLimit(int64_t ALimit) {
  detail::ImagePixelLimitValue() = ALimit > 0 ? ALimit : kDefaultImagePixelLimit;
}
inline int64_t GetImageBufferLimit() { return GetFilterOutputLimit(); }

// True when a picture of AWidth x AHeight pixels whose decoded form takes
// ABytesPerPixel bytes a pixel stays within the decode limit.
inline bool ImageSizeAllowed(int64_t AWidth, int64_t AHeight, int64_t ABytesPerPixel = 3) {
  if (AWidth <= 0 || AHeight <= 0 || ABytesPerPixel <= 0) return false;
  // Both sides are at most 2^32, so the product stays within 64 bits.
  if (AWidth > (int64_t(1) << 32) || AHeight > (int64_t(1) << 32)) return false;
  const int64_t Pixels = AWidth * AHeight;
  if (Pixels > GetImagePixelLimit()) return false;
  return Pixels <= GetImageBufferLimit() / ABytesPerPixel;
}

// ---- Bitmap ----

// Rows from the top, each Width * 3 bytes without padding; a pixel is stored
// blue, green, red (the byte order of a device-independent bitmap).
class TPDFBitmap24 {
 public:
  TPDFBitmap24() = default;

  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  // Resizes to AWidth x AHeight filled with one colour (white by default).
  // A size outside the decode limit, or a negative one, leaves an empty bitmap
  // and answers false; 0 x 0 is allowed and answers true.
  bool SetSize(int32_t AWidth, int32_t AHeight, uint8_t ABlue = 255, uint8_t AGreen = 255,
               uint8_t ARed = 255) {
    FWidth = 0;
    FHeight = 0;
    FPixels.clear();
    if (AWidth < 0 || AHeight < 0) return false;
    if (AWidth == 0 || AHeight == 0) return true;
    if (!ImageSizeAllowed(AWidth, AHeight, 3)) return false;
    FPixels.resize(static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight) * 3);
    FWidth = AWidth;
    FHeight = AHeight;
    if (ABlue == AGreen && AGreen == ARed) {
      std::memset(FPixels.data(), ABlue, FPixels.size());
    } else {
      for (size_t i = 0; i < FPixels.size(); i += 3) {
        FPixels[i] = ABlue;
        FPixels[i + 1] = AGreen;
        FPixels[i + 2] = ARed;
      }
    }
    return true;
  }

  int64_t RowBytes() const { return int64_t(FWidth) * 3; }
  uint8_t* ScanLine(int32_t ARow) { return FPixels.data() + RowBytes() * ARow; }
  const uint8_t* ScanLine(int32_t ARow) const { return FPixels.data() + RowBytes() * ARow; }

  // Colour of a pixel as red in the low byte, then green, then blue.
  uint32_t GetPixel(int32_t AX, int32_t AY) const {
    const uint8_t* P = ScanLine(AY) + int64_t(AX) * 3;
    return uint32_t(P[2]) | (uint32_t(P[1]) << 8) | (uint32_t(P[0]) << 16);
  }
  void SetPixel(int32_t AX, int32_t AY, uint8_t ARed, uint8_t AGreen, uint8_t ABlue) {
    uint8_t* P = ScanLine(AY) + int64_t(AX) * 3;
    P[0] = ABlue;
    P[1] = AGreen;
    P[2] = ARed;
  }

  const TZMLByteArray& Pixels() const { return FPixels; }

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TZMLByteArray FPixels;
};

}  // namespace zembra
