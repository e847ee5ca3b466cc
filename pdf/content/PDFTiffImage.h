// TIFF files: a reader that parses a whole file held in memory into one page
// record per image file directory (size, compression, layout, resolution,
// colour map and the raw bytes of every strip), decoders of uncompressed and
// LZW pages into a bitmap, and a writer of page 1 as a Group 4 TIFF.
//
// The reader never trusts the file: offsets and counts are checked against the
// bytes present, the directory chain is followed once per directory, the work
// and the strip bytes copied are bounded by the file's size, and pictures
// beyond the decode limit (PDFBitmap24.h) are refused.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

enum TTIFFCompression {
  ttUnknown,
  ttCCITT4,
  ttNone,
  ttComp,  // LZW
  ttCCITT31d,
  ttCCITT32d,
  ttPackbits,
  ttJPEG,
  ttDeflate
};

// Values equal to the TIFF codes.
enum TTIFFPhotometricInterpretation {
  piWhiteIsZero,
  piBlackIsZero,
  piRGB,
  piRGBPalette,
  piTransparencyMask,
  piCMYK,
  piYCbCr,
  piCIELab
};

enum TTIFFPlanarConfiguration { pcChunky, pcPlanar };

// One page (image file directory).
struct TTIFFPage {
  int32_t Width = 0;
  int32_t Height = 0;
  TTIFFCompression Compression = ttUnknown;
  TTIFFPhotometricInterpretation PhotometricInterpretation = piWhiteIsZero;
  // Dots per inch.
  int32_t XRes = 0;
  int32_t YRes = 0;
  int32_t RowsPerStrip = 0;
  // True for BlackIsZero pages.
  bool Reversed = false;
  int32_t BitsPerSample = 0;
  int32_t SamplesPerPixel = 1;
  int32_t ExtraSamples = 0;
  int32_t Predictor = 1;
  int32_t FillOrder = 0;
  std::vector<ByteString> Strips;
  bool EncodedByteAlign = false;
  // The colour map: all red, then all green, then all blue 16-bit values.
  TZMLIntegerArray PaletteValues;
  TTIFFPlanarConfiguration PlanarConfiguration = pcChunky;
};

// One directory entry.
struct TTIFFEntry {
  uint16_t Tag = 0;
  uint16_t TagType = 0;
  uint32_t Length = 0;  // the value count
  uint32_t Offset = 0;  // the value field
  ByteString StringValue;
  TZMLIntegerArray IntegerValues;
  TZMLDoubleArray DoubleValues;
};

// Pixel layouts of the decoded picture.
enum TTIFFPixelFormat {
  tpfNone,
  tpf1Bit,   // packed bits, most significant first, as stored in the file
  tpf8Bit,   // one grey (or first) sample a pixel
  tpf24Bit,  // blue, green, red
  tpf32Bit   // RGB pages: blue, green, red, fourth sample; CMYK pages: K, Y, M, C
};

// The decoded picture of a page: rows from the top, each RowBytes() long
// without padding.
class TTIFFBitmap {
 public:
  TTIFFPixelFormat GetPixelFormat() const { return FPixelFormat; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  bool Empty() const { return FPixels.empty(); }
  int64_t RowBytes() const;
  uint8_t* ScanLine(int32_t ARow) { return FPixels.data() + RowBytes() * ARow; }
  const uint8_t* ScanLine(int32_t ARow) const { return FPixels.data() + RowBytes() * ARow; }
  const TZMLByteArray& Pixels() const { return FPixels; }

  // Takes the size with no pixels yet (tpfNone).
  void SetSizeOnly(int32_t AWidth, int32_t AHeight);
  // Allocates zeroed pixels; false (and no pixels) beyond the decode limit.
  bool Allocate(TTIFFPixelFormat AFormat);
  void Clear();

 private:
  TTIFFPixelFormat FPixelFormat = tpfNone;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TZMLByteArray FPixels;
};

class TPDFTIFF {
 public:
  TPDFTIFF();
  // An object holding that one page: valid, page count 1, no bitmap use.
  explicit TPDFTIFF(const TTIFFPage& APage);
  TPDFTIFF(const TPDFTIFF&) = delete;
  TPDFTIFF& operator=(const TPDFTIFF&) = delete;
  virtual ~TPDFTIFF() = default;

  // Parses a whole TIFF file. Data that is not a TIFF leaves ValidTIFF false
  // and no pages; a damaged chain keeps the pages read before the damage.
  void LoadFromString(const ByteString& ASource);
  // Reads the whole stream from position 0; a stream larger than the decode
  // buffer limit is not read (not valid). Stream errors propagate.
  void LoadFromStream(TStream& AInStream);
  // Opens the file denying writes; errors propagate.
  void LoadFromFile(const WideString& AFileName);

  // Copies the record of a 1-based page; otherwise ARecord is left as it was.
  void GetPageInfo(int32_t APage, TTIFFPage& ARecord) const;

  // Fill Bitmap with the pixels of an uncompressed page (SimpleExtract) or an
  // LZW page (CompDecode). False, with an empty bitmap of the page's size,
  // when the page is out of range, beyond the decode limit, or of a layout
  // that cannot be decoded faithfully.
  bool SimpleExtract(int32_t APage);
  bool CompDecode(int32_t APage);

  // The four bytes (file byte order) that point to the IFD of the page; four
  // zero bytes when the page is out of range.
  ByteString GetIFDPointer(int32_t APage) const;

  // Page 1 as a little-endian Group 4 TIFF. Only a page that holds Group 4
  // data is written; anything else writes nothing and answers false (empty).
  bool SaveToStream(TStream& AOutStream) const;
  ByteString SaveToString() const;

  bool GetValidTIFF() const { return FValidTIFF; }
  uint16_t GetPageCount() const { return FPageCount; }
  const TTIFFBitmap& GetBitmap() const { return FBitmap; }
  TTIFFBitmap& GetBitmap() { return FBitmap; }
  int32_t GetFirstIFDPosition() const { return FFirstIFDPosition; }
  bool GetHasJPEGTags() const { return FHasJPEGTags; }

  // The producer text of the Software tag of SaveToStream.
  const ByteString& GetSoftware() const { return FSoftware; }
  void SetSoftware(const ByteString& AValue) { FSoftware = AValue; }

 private:
  void Reset();
  bool DecodePage(int32_t APage, bool ALZW);

  bool FValidTIFF = false;
  uint16_t FPageCount = 0;
  std::vector<TTIFFPage> FPages;
  TTIFFBitmap FBitmap;
  int32_t FFirstIFDPosition = 0;
  std::vector<ByteString> FIFDPointers;
  bool FHasJPEGTags = false;
  ByteString FSoftware = "Trevalo";
};

// Reverses the bit order of every byte (FillOrder 2 data).
void ReverseTIFFBitOrder(ByteString& AData);

}  // namespace zembra
