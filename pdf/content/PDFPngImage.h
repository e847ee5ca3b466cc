// PNG files: a reader that prepares what a PDF image XObject needs (the colour
// samples as one zlib stream, either the file's own predictor-coded data or
// decoded and recompressed rows, and the alpha channel as a stream of its own),
// and a writer of 24-bit bitmaps as RGB or RGBA PNG files.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

// The eight bytes every PNG file starts with.
extern const char kPNGSignature[8];

// The PNG CRC-32 (polynomial 0xEDB88320) of ALength bytes.
uint32_t PNGCrc32(const void* AData, size_t ALength, uint32_t ACrc = 0);

// Reads one PNG file. A reader is used once: create it, set the request flags,
// load, read the results.
//
// Success is judged by the caller: Width and Height non-zero and ImageData
// (and, when transparency is needed, AlphaData) non-empty. A file that is not a
// PNG, whose header is invalid (bad bit depth or colour type, other compression,
// filter or interlace method, a palette image without a usable palette), whose
// size lies beyond the decode limit, whose image data is too small to inflate to
// that size, or whose IHDR, PLTE, IDAT or IEND chunk fails its CRC leaves Width
// and Height at 0. An ancillary chunk (tRNS, pHYs) that fails its CRC is ignored.
class TPNGReader {
 public:
  TPNGReader() = default;
  TPNGReader(const TPNGReader&) = delete;
  TPNGReader& operator=(const TPNGReader&) = delete;
  virtual ~TPNGReader() = default;

  // Reads from the stream's current position, then decodes when the header
  // allows it. Stream exceptions propagate.
  void LoadFromStream(TStream& InStream);
  // Opens the file and loads it; every failure leaves the reader empty.
  void LoadFromFile(const WideString& FileName);

  // The palette as the tail of an Indexed colour space:
  // "/DeviceRGB <PaletteSize - 1><HEXBYTES>".
  ByteString MakePDFPalette() const;

  uint32_t GetWidth() const { return FWidth; }
  uint32_t GetHeight() const { return FHeight; }
  uint32_t GetSourceBitDepth() const { return FSourceBitDepth; }
  uint32_t GetImageBitDepth() const { return FImageBitDepth; }
  uint32_t GetAlphaBitDepth() const { return FAlphaBitDepth; }
  uint8_t GetColorType() const { return FColorType; }
  uint8_t GetCompressionMethod() const { return FCompressionMethod; }
  uint8_t GetFilterMethod() const { return FFilterMethod; }
  uint8_t GetInterlaceMethod() const { return FInterlaceMethod; }
  int32_t GetPaletteSize() const { return FPaletteSize; }
  const ByteString& GetPaletteData() const { return FPaletteData; }
  const ByteString& GetSourceData() const { return FSourceData; }
  const ByteString& GetImageData() const { return FImageData; }
  const ByteString& GetAlphaData() const { return FAlphaData; }
  uint32_t GetHorizontalDPI() const { return FHorizontalDPI; }
  uint32_t GetVerticalDPI() const { return FVerticalDPI; }
  bool GetEmbeddedPredictor() const { return FEmbeddedPredictor; }
  int64_t GetPalettePosition() const { return FPalettePosition; }
  int64_t GetTransparencyPosition() const { return FTransparencyPosition; }
  int64_t GetFirstDataPosition() const { return FFirstDataPosition; }

  bool GetDownSampleImage() const { return FDownSampleImage; }
  void SetDownSampleImage(bool AValue) { FDownSampleImage = AValue; }
  bool GetDownSampleAlpha() const { return FDownSampleAlpha; }
  void SetDownSampleAlpha(bool AValue) { FDownSampleAlpha = AValue; }
  bool GetSkipImageData() const { return FSkipImageData; }
  void SetSkipImageData(bool AValue) { FSkipImageData = AValue; }

 private:
  // False (and the reader emptied) when the header cannot be decoded safely.
  bool HeaderValid() const;
  void DecodeImage();
  void FullDecode();
  // Bytes of the inflated, still filtered rows the header declares.
  int64_t FilteredSize() const;
  void ClearImage();
  // Empties the reader of everything a load found.
  void Reset();

  uint32_t FWidth = 0;
  uint32_t FHeight = 0;
  uint32_t FSourceBitDepth = 0;
  uint32_t FImageBitDepth = 0;
  uint32_t FAlphaBitDepth = 0;
  uint8_t FColorType = 0;
  uint8_t FCompressionMethod = 0;
  uint8_t FFilterMethod = 0;
  uint8_t FInterlaceMethod = 0;
  int32_t FPaletteSize = 0;
  ByteString FPaletteData;
  ByteString FTransparencyData;
  ByteString FSourceData;
  ByteString FImageData;
  ByteString FAlphaData;
  uint32_t FHorizontalDPI = 96;
  uint32_t FVerticalDPI = 96;
  bool FEmbeddedPredictor = false;
  bool FDownSampleImage = false;
  bool FDownSampleAlpha = false;
  bool FSkipImageData = false;
  int64_t FPalettePosition = 0;
  int64_t FTransparencyPosition = 0;
  int64_t FFirstDataPosition = 0;
};

// Writes a 24-bit bitmap as a PNG file: 8-bit RGB, or RGBA when an alpha
// channel is set, with an optional resolution, transparent colour and ICC
// profile.
class TPNGWriter {
 public:
  explicit TPNGWriter(const TPDFBitmap24& FromBitmap);

  // Resolution in dots per inch; a writer whose resolution was never set (or
  // set to 0 or less) writes no resolution chunk.
  void SetDPI(int32_t DPI) { FDPI = DPI; }
  // Red in the low byte, then green, then blue. Written only when no alpha
  // channel is set.
  void SetTransparencyColor(uint32_t Color) {
    FTransparencyColor = Color;
    FHasTransparencyColor = true;
  }
  void AddColorProfile(const ByteString& ProfileData);
  // One alpha value per mask pixel: its blue component, complemented when
  // Reverse is set. The mask may have another size than the image; its
  // pixels are stretched over it. A null or empty mask changes nothing.
  void SetAlphaChannel(const TPDFBitmap24* Mask, bool Reverse);

  // Writes the whole file at the stream's position; false (nothing written)
  // for an empty bitmap. Stream exceptions propagate.
  bool SaveToStream(TStream& Stream) const;
  // Creates the file and saves into it; false (no file made) for an empty
  // bitmap. File creation and stream errors raise.
  bool SaveToFile(const WideString& FileName) const;

 private:
  int32_t FDPI = 0;
  TPDFBitmap24 FBitmap;
  bool FHasMask = false;
  std::vector<TZMLByteArray> FMask;
  bool FHasTransparencyColor = false;
  uint32_t FTransparencyColor = 0;
  ByteString FCompressedColorProfileData;
};

}  // namespace zembra
