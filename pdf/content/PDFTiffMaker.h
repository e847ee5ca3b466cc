// Writers of small bilevel TIFF files: one page from data that is already
// encoded, and the bitmap conversions that go through GDI+ (absent here, so
// they write nothing and answer false).
#pragma once

#include <cstdint>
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

// The bitmap as a TIFF through the GDI+ encoder for "image/tiff". Without GDI+
// nothing is written and the result is false.
bool BitmapToTIFFStream(TPDFBitmap24& ABitmap, TStream& ATarget, const TGDIPlusSettings& ASettings, double ADPI);
// The same as a CCITT Group 4 TIFF. With a MonoThreshold above 0 every pixel
// whose red + green + blue lies below 3 x MonoThreshold is first made black in
// the caller's bitmap; then, without GDI+, nothing is written (false).
bool BitmapToG4TIFFStream(TPDFBitmap24& ABitmap, TStream& ATarget, const TGDIPlusSettings& ASettings, double ADPI);

// Width div 8 + 1 bytes 0xFF (empty for a negative width).
ByteString WhiteBilevelRow(int32_t AWidth);

}  // namespace zembra
