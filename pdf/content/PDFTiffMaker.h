// Writers of small bilevel TIFF files: one page from data that is already
// encoded, the Group 4 (T.6) coder and decoder of bilevel rows, and the
// bitmap conversions that go through the GDI+ layer's encoders.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/content/PDFGDIPlusSettings.h"
#include "pdf/content/PDFTiffImage.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

// Writes one page, one strip, little-endian: the encoded data at offset 128,
// the directory after it on a multiple of 32.
class TPDFTIFFMaker {
 public:
  TPDFTIFFMaker() = default;

  // False, writing nothing, when the page cannot be labelled truthfully: a
  // width or height below 1, data coded as PackBits, JPEG or Deflate (which
  // this writer does not label), or a file beyond 4 GiB.
  bool WriteTIFFToStream(TStream& AStream);

  const ByteString& GetSource() const { return FSource; }
  void SetSource(const ByteString& AValue) { FSource = AValue; }
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t AValue) { FWidth = AValue; }
  int32_t GetHeight() const { return FHeight; }
  void SetHeight(int32_t AValue) { FHeight = AValue; }
  TTIFFCompression GetCompression() const { return FCompression; }
  void SetCompression(TTIFFCompression AValue) { FCompression = AValue; }
  bool GetReversed() const { return FReversed; }
  void SetReversed(bool AValue) { FReversed = AValue; }
  int32_t GetHorizontalDPI() const { return FHorizontalDPI; }
  void SetHorizontalDPI(int32_t AValue) { FHorizontalDPI = AValue; }
  int32_t GetVerticalDPI() const { return FVerticalDPI; }
  void SetVerticalDPI(int32_t AValue) { FVerticalDPI = AValue; }
  bool GetEncodedByteAlign() const { return FEncodedByteAlign; }
  void SetEncodedByteAlign(bool AValue) { FEncodedByteAlign = AValue; }

  // The directory of the last write.
  const std::vector<TTIFFEntry>& GetTags() const { return FTags; }

 private:
  void AddTag(uint16_t ATag, uint16_t AType, uint32_t ACount, uint32_t AValue);

  ByteString FSource;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TTIFFCompression FCompression = ttUnknown;
  bool FReversed = false;
  std::vector<TTIFFEntry> FTags;
  int32_t FHorizontalDPI = 96;
  int32_t FVerticalDPI = 96;
  bool FEncodedByteAlign = false;
};

// The bitmap as a TIFF through the GDI+ layer's encoder for "image/tiff"; a
// DPI above 0 becomes the file's resolution. False, writing nothing, when the
// layer cannot be loaded with the settings' library or has no such encoder.
bool BitmapToTIFFStream(TPDFBitmap24& ABitmap, TStream& ATarget, const TGDIPlusSettings& ASettings, double ADPI);
// The same as a CCITT Group 4 TIFF. With a MonoThreshold above 0 every pixel
// whose red + green + blue lies below 3 x MonoThreshold is first made black in
// the caller's bitmap; the Group 4 conversion then makes every pixel darker
// than middle grey black.
bool BitmapToG4TIFFStream(TPDFBitmap24& ABitmap, TStream& ATarget, const TGDIPlusSettings& ASettings, double ADPI);

// Group 4 coding of bilevel rows: ARows holds AHeight rows of (AWidth + 7) / 8
// bytes, most significant bit first, 1 for black. The result ends with the
// end-of-facsimile-block code, padded to a byte. Empty for a size below 1 or
// rows shorter than the size says.
ByteString EncodeG4(std::string_view ARows, int32_t AWidth, int32_t AHeight);
// Decodes Group 4 data into rows of that layout. Rows the data does not reach
// stay white; false when the data is damaged or ends before the last row (the
// rows decoded before stay), or for a size below 1 or beyond the decode limit
// (ARows empty).
bool DecodeG4(std::string_view AData, int32_t AWidth, int32_t AHeight, ByteString& ARows);

// Width div 8 + 1 bytes 0xFF (empty for a negative width).
ByteString WhiteBilevelRow(int32_t AWidth);

}  // namespace zembra
