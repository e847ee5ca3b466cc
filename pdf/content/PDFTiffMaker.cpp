/*
 * Lays out a one-strip, one-bit TIFF file in memory, codes and decodes Group 4 rows, and turns
 * 24-bit bitmaps into TIFF through the GDI+ layer. The three parts stand apart: the file writer
 * copies its source bytes as they are and never calls the coder. EncodeG4 and DecodeG4 share the
 * code tables and the change finders, so an edit to a table or to the search for changes affects
 * both directions. Both work row by row, with the row just finished serving as the reference for
 * the next.
 */
#include "pdf/content/PDFTiffMaker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFRasterDevice.h"

namespace zembra {

namespace {

// Stores the low 16 bits, least significant byte first, to match the "II" mark in the header. The
// caller must have sized AOut already, as nothing is appended.
void PutU16(ByteString& AOut, size_t APos, uint32_t AValue) {
  AOut[APos] = char(AValue & 0xFF);
  AOut[APos + 1] = char((AValue >> 8) & 0xFF);
}
void PutU32(ByteString& AOut, size_t APos, uint32_t AValue) {
  for (int i = 0; i < 4; ++i) AOut[APos + size_t(i)] = char((AValue >> (8 * i)) & 0xFF);
}
// Moves a position up to a multiple of 32 and leaves exact multiples alone: 228 becomes 256, and
// 256 stays 256.
uint64_t RoundUp32(uint64_t AValue) { return (AValue + 31) / 32 * 32; }

}  // namespace

// AValue goes straight into the four-byte value field, so it is the value itself for a single
// short or long, and a file position for the resolution fractions (type 5), which need eight
// bytes.
void TPDFTIFFMaker::AddTag(uint16_t ATag, uint16_t AType, uint32_t ACount, uint32_t AValue) {
  TTIFFEntry entry;
  entry.Tag = ATag;
  entry.TagType = AType;
  entry.Length = ACount;
  entry.Offset = AValue;
  FTags.push_back(std::move(entry));
}

// The layout is header, strip data at 128, resolution fractions, then the directory. With 100
// source bytes and both resolutions set, the data ends at 228, the fractions sit at 256 and 264,
// and the directory starts at 320. A false answer means that nothing was written to the stream.
bool TPDFTIFFMaker::WriteTIFFToStream(TStream& AStream) {
  // Entries left from an earlier call would otherwise be written again.
  FTags.clear();
  if (FWidth <= 0 || FHeight <= 0) return false;
  uint32_t compression = 0;
  switch (FCompression) {
    case ttCCITT4: compression = 4; break;
    case ttComp: compression = 5; break;
    // Both Group 3 forms share code 3; entry 292 below tells them apart.
    case ttCCITT31d:
    case ttCCITT32d: compression = 3; break;
    case ttPackbits:
    case ttJPEG:
    case ttDeflate: return false;
    default: break;  // uncompressed data needs no entry
  }
  const uint64_t dataStart = 128;
  uint64_t next = RoundUp32(dataStart + FSource.size());
  const bool withDPI = FHorizontalDPI > 0 && FVerticalDPI > 0;
  uint64_t xResAt = 0, yResAt = 0;

  // TIFF wants directory entries in ascending tag order, so a new tag must be added at its numeric
  // place in this sequence.
  AddTag(256, 4, 1, uint32_t(FWidth));
  AddTag(257, 4, 1, uint32_t(FHeight));
  AddTag(258, 3, 1, 1);
  if (compression != 0) AddTag(259, 3, 1, compression);
  AddTag(262, 3, 1, FReversed ? 1 : 0);
  AddTag(266, 3, 1, 1);
  AddTag(273, 4, 1, uint32_t(dataStart));
  AddTag(277, 3, 1, 1);
  // Rows per strip equals the height, which is what makes the single offset and single byte count
  // valid for the whole picture.
  AddTag(278, 4, 1, uint32_t(FHeight));
  AddTag(279, 4, 1, uint32_t(FSource.size()));
  if (withDPI) {
    xResAt = next;
    next += 8;
    AddTag(282, 5, 1, uint32_t(xResAt));
    yResAt = next;
    next += 8;
    AddTag(283, 5, 1, uint32_t(yResAt));
  }
  // Bit 0 marks two-dimensional coding and bit 2 marks byte-aligned line ends, so byte-aligned 2-D
  // data gives 5 and plain 1-D data gives 0.
  if (FCompression == ttCCITT31d || FCompression == ttCCITT32d)
    AddTag(292, 4, 1, (FEncodedByteAlign ? 4u : 0u) + (FCompression == ttCCITT32d ? 1u : 0u));
  if (FCompression == ttCCITT4) AddTag(293, 4, 1, 0);
  // Unit 2 is the inch, matching resolutions given in dots per inch.
  if (withDPI) AddTag(296, 3, 1, 2);

  const uint64_t ifd = RoundUp32(next + 32);
  // Two bytes hold the entry count, each entry takes 12, and the last four stay zero from the fill
  // below, which ends the directory chain.
  const uint64_t total = ifd + 2 + 12 * FTags.size() + 4;
  // Positions and sizes were cut to 32 bits when the entries were added. All of them are below
  // this total, so checking it once, before anything is allocated or written, covers them all.
  if (total > 0xFFFFFFFFu) {
    FTags.clear();
    return false;
  }
  ByteString out(size_t(total), '\0');
  out[0] = 'I';
  out[1] = 'I';
  PutU16(out, 2, 42);
  PutU32(out, 4, uint32_t(ifd));
  std::copy(FSource.begin(), FSource.end(), out.begin() + dataStart);
  if (withDPI) {
    // A resolution is a fraction of two longs, here the dots per inch over 1.
    PutU32(out, size_t(xResAt), uint32_t(FHorizontalDPI));
    PutU32(out, size_t(xResAt) + 4, 1);
    PutU32(out, size_t(yResAt), uint32_t(FVerticalDPI));
    PutU32(out, size_t(yResAt) + 4, 1);
  }
  PutU16(out, size_t(ifd), uint32_t(FTags.size()));
  for (size_t i = 0; i < FTags.size(); ++i) {
    const size_t pos = size_t(ifd) + 2 + 12 * i;
    PutU16(out, pos, FTags[i].Tag);
    PutU16(out, pos + 2, FTags[i].TagType);
    PutU32(out, pos + 4, FTags[i].Length);
    // Short values are also written as four bytes; in little-endian order the value lands in the
    // first two, where a reader expects it.
    PutU32(out, pos + 8, FTags[i].Offset);
  }
  AStream.WriteString(out);
  return true;
}

// ---------------------------------------------------------------- Group 4 coding

namespace {

// Code holds the bits right-aligned, and Length restores the leading zeros. Both are needed to
// identify a code: 0x07 is a white run of 2 in four bits, of 10 in five bits and of 1 in six.
struct TG4Code {
  uint16_t Code;
  uint8_t Length;
};

// Run-length codes: terminating codes for 0..63, then make-up codes for 64,
// 128, ... 1728 (index 64 + n - 1 for n x 64).
constexpr TG4Code kWhiteCodes[91] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4}, {0x13, 5},
    {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6}, {0x2A, 6}, {0x2B, 6},
    {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7}, {0x28, 7}, {0x2B, 7}, {0x13, 7},
    {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8}, {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8},
    {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8}, {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8},
    {0x04, 8}, {0x05, 8}, {0x0A, 8}, {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8},
    {0x25, 8}, {0x58, 8}, {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8},
    {0x34, 8},
    // 64 .. 1728
    {0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8}, {0x64, 8}, {0x65, 8}, {0x68, 8},
    {0x67, 8}, {0xCC, 9}, {0xCD, 9}, {0xD2, 9}, {0xD3, 9}, {0xD4, 9}, {0xD5, 9}, {0xD6, 9}, {0xD7, 9},
    {0xD8, 9}, {0xD9, 9}, {0xDA, 9}, {0xDB, 9}, {0x98, 9}, {0x99, 9}, {0x9A, 9}, {0x18, 6}, {0x9B, 9}};

// Indexed exactly like the white table, so PutRun and ReadRun can pick either by colour alone.
constexpr TG4Code kBlackCodes[91] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},  {0x05, 6},
    {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},  {0x17, 10}, {0x18, 10},
    {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11}, {0x17, 11}, {0x18, 11}, {0xCA, 12},
    {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12}, {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12},
    {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12}, {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12},
    {0x55, 12}, {0x56, 12}, {0x57, 12}, {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12},
    {0x38, 12}, {0x27, 12}, {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12},
    {0x67, 12},
    // 64 .. 1728
    {0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12}, {0x6C, 13}, {0x6D, 13},
    {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13}, {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13},
    {0x77, 13}, {0x52, 13}, {0x53, 13}, {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13}, {0x64, 13}, {0x65, 13}};

// Make-up codes for 1792 .. 2560 in steps of 64, the same for both colours.
constexpr TG4Code kExtendedCodes[13] = {{0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12},
                                        {0x14, 12}, {0x15, 12}, {0x16, 12}, {0x17, 12}, {0x1C, 12},
                                        {0x1D, 12}, {0x1E, 12}, {0x1F, 12}};

// Vertical modes for a1 - b1 = -3 .. 3.
constexpr TG4Code kVerticalCodes[7] = {{0x02, 7}, {0x02, 6}, {0x02, 3}, {0x01, 1},
                                       {0x03, 3}, {0x03, 6}, {0x03, 7}};
constexpr TG4Code kPassCode = {0x1, 4};
// Pass is 0001 and horizontal is 001: equal in value, different only in length.
constexpr TG4Code kHorizontalCode = {0x1, 3};

// Packs codes into bytes with the most significant bit first. FByte collects up to seven pending
// bits, counted by FBits, and is emitted when the eighth arrives.
class TBitWriter {
 public:
  void Put(TG4Code ACode) {
    for (int i = ACode.Length - 1; i >= 0; --i) {
      FByte = uint8_t((FByte << 1) | ((ACode.Code >> i) & 1));
      if (++FBits == 8) {
        FOut += char(FByte);
        FByte = 0;
        FBits = 0;
      }
    }
  }
  ByteString Finish() {
    // Left-aligns the pending bits and pads with zeros: 101 becomes 10100000.
    if (FBits > 0) FOut += char(FByte << (8 - FBits));
    FBits = 0;
    FByte = 0;
    return std::move(FOut);
  }

 private:
  ByteString FOut;
  uint8_t FByte = 0;
  int FBits = 0;
};

// Splits a run into make-up codes and one terminating code. The terminating code is written even
// for a remainder of 0, since a reader takes make-up codes until it meets one. A run of 5200 gives
// 2560 twice, then 64, then 16. ARun must not be negative.
void PutRun(TBitWriter& AW, int32_t ARun, bool ABlack) {
  const TG4Code* Codes = ABlack ? kBlackCodes : kWhiteCodes;
  while (ARun >= 2560) {
    AW.Put(kExtendedCodes[12]);
    ARun -= 2560;
  }
  if (ARun >= 1792) {
    // Here the run is below 2560, so the index is at most 11. As 1792 is a multiple of 64, the
    // remainder is right without subtracting it first: 1800 gives index 0 and then a run of 8.
    AW.Put(kExtendedCodes[(ARun - 1792) / 64]);
    ARun %= 64;
  } else if (ARun >= 64) {
    AW.Put(Codes[63 + ARun / 64]);
    ARun %= 64;
  }
  AW.Put(Codes[ARun]);
}

// One row as pixel colours (0 white, 1 black).
using TRow = std::vector<uint8_t>;

// The first changing element after AStart (a pixel whose colour differs
// from the one before; the pixel before the row is white) of colour AColor;
// AWidth when there is none.
int32_t NextChange(const TRow& ARow, int32_t AStart, int32_t AWidth, int AColor) {
  // AStart itself is tested, so callers pass the position after the one they want to exclude. A
  // start beyond the row skips the loop and gives AWidth.
  for (int32_t p = std::max(AStart, 0); p < AWidth; ++p) {
    const int Prev = p == 0 ? 0 : ARow[size_t(p - 1)];
    if (ARow[size_t(p)] != Prev && ARow[size_t(p)] == AColor) return p;
  }
  return AWidth;
}
// The first changing element of either colour after AStart.
int32_t NextAnyChange(const TRow& ARow, int32_t AStart, int32_t AWidth) {
  for (int32_t p = std::max(AStart, 0); p < AWidth; ++p) {
    const int Prev = p == 0 ? 0 : ARow[size_t(p - 1)];
    if (ARow[size_t(p)] != Prev) return p;
  }
  return AWidth;
}

}  // namespace

// Takes rows packed most significant bit first, each padded to a whole byte, where a set bit is
// black. Unusable sizes or too few bytes give an empty string. Extra bytes and padding bits are
// ignored.
ByteString EncodeG4(std::string_view ARows, int32_t AWidth, int32_t AHeight) {
  if (AWidth < 1 || AHeight < 1) return {};
  const size_t RowBytes = (size_t(AWidth) + 7) / 8;
  // Dividing the size rather than multiplying the row length by the height keeps the check free of
  // overflow.
  if (ARows.size() / RowBytes < size_t(AHeight)) return {};
  TBitWriter W;
  // The first row is coded against an imaginary all-white row.
  TRow Ref(size_t(AWidth), 0), Cur(size_t(AWidth), 0);
  for (int32_t y = 0; y < AHeight; ++y) {
    const char* Src = ARows.data() + size_t(y) * RowBytes;
    for (int32_t x = 0; x < AWidth; ++x) Cur[size_t(x)] = (uint8_t(Src[x / 8]) >> (7 - x % 8)) & 1;
    // Minus one puts a0 just before the row, so a change at pixel 0 can still be found.
    int32_t A0 = -1;
    int Color = 0;
    // Take a first row 8 wide with pixels 2 to 4 black. A1 is 2 and B1 is 8, too far apart for a
    // vertical code, so horizontal mode writes white 2 and black 3 and moves A0 to 5. Then A1 and
    // B1 are both 8, and one vertical code ends the row. A row equal to a blank reference costs a
    // single bit.
    while (A0 < AWidth) {
      // a0 itself is not a candidate once coding has started.
      const int32_t From = A0 < 0 ? 0 : A0 + 1;
      const int32_t A1 = NextChange(Cur, From, AWidth, 1 - Color);
      const int32_t B1 = NextChange(Ref, From, AWidth, 1 - Color);
      const int32_t B2 = NextAnyChange(Ref, B1 + 1, AWidth);
      // The reference run ends before the current row changes, so a0 moves under its end and the
      // colour stays the same.
      if (B2 < A1) {
        W.Put(kPassCode);
        A0 = B2;
      } else if (std::abs(A1 - B1) <= 3) {
        W.Put(kVerticalCodes[A1 - B1 + 3]);
        A0 = A1;
        Color = 1 - Color;
      } else {
        const int32_t A2 = NextChange(Cur, A1 + 1, AWidth, Color);
        // The first run is counted from pixel 0, not from the imaginary position -1.
        const int32_t Start = A0 < 0 ? 0 : A0;
        W.Put(kHorizontalCode);
        PutRun(W, A1 - Start, Color == 1);
        PutRun(W, A2 - A1, Color == 0);
        // Two runs were coded, so the colour at a0 is the same as before and Color is not flipped.
        A0 = A2;
      }
    }
    // The old reference becomes the scratch row; unpacking overwrites every pixel of it.
    std::swap(Ref, Cur);
  }
  // End of facsimile block.
  W.Put({0x001, 12});
  W.Put({0x001, 12});
  return W.Finish();
}

namespace {

class TBitReader {
 public:
  explicit TBitReader(std::string_view AData) : FData(AData) {}
  // The next bit, or -1 at the end.
  int Bit() {
    if (FPos >= FData.size() * 8) return -1;
    const int B = (uint8_t(FData[FPos / 8]) >> (7 - FPos % 8)) & 1;
    ++FPos;
    return B;
  }

 private:
  // Only a view, so the caller's bytes must outlive the reader.
  std::string_view FData;
  size_t FPos = 0;
};

// Reads one code of a table of (code, length) pairs; the index, or -1.
int ReadCode(TBitReader& AR, const TG4Code* ACodes, int ACount, int AMaxLength) {
  // Bits are added one at a time and compared at each length. No code is the beginning of another
  // in the same table, so the first match is the right one.
  uint32_t Code = 0;
  for (int Len = 1; Len <= AMaxLength; ++Len) {
    const int B = AR.Bit();
    if (B < 0) return -1;
    Code = (Code << 1) | uint32_t(B);
    for (int i = 0; i < ACount; ++i)
      if (ACodes[i].Length == Len && ACodes[i].Code == Code) return i;
  }
  return -1;
}

// A run of one colour: make-up codes, then one terminating code; -1 when
// damaged.
int32_t ReadRun(TBitReader& AR, bool ABlack) {
  // Joins the 91 codes of the colour with the 13 shared ones, so an index below 64 ends the run,
  // 64 to 90 are multiples of 64, and 91 onwards start at 1792. A run of 200 arrives as index 66
  // (192) and then 8.
  TG4Code All[104];
  const TG4Code* Codes = ABlack ? kBlackCodes : kWhiteCodes;
  std::copy(Codes, Codes + 91, All);
  std::copy(kExtendedCodes, kExtendedCodes + 13, All + 91);
  int64_t Run = 0;
  for (;;) {
    const int I = ReadCode(AR, All, 104, 13);
    if (I < 0) return -1;
    if (I < 64) return Run + I > (int64_t(1) << 30) ? -1 : int32_t(Run + I);
    Run += I < 91 ? int64_t(I - 63) * 64 : int64_t(I - 91) * 64 + 1792;
    // The cap stops a long chain of make-up codes from growing past what the 32-bit result can
    // hold.
    if (Run > (int64_t(1) << 30)) return -1;
  }
}

}  // namespace

// Rebuilds exactly AHeight rows in the packing EncodeG4 takes. Bytes after the last row are not
// read, so the end mark may be absent, but meeting it earlier is a failure. On damage ARows keeps
// its full size, with the rows finished so far and zeros after them.
bool DecodeG4(std::string_view AData, int32_t AWidth, int32_t AHeight, ByteString& ARows) {
  ARows.clear();
  // The size is checked before the rows are allocated.
  if (AWidth < 1 || AHeight < 1 || !ImageSizeAllowed(AWidth, AHeight, 1)) return false;
  const size_t RowBytes = (size_t(AWidth) + 7) / 8;
  ARows.assign(RowBytes * size_t(AHeight), '\0');
  // Modes: 0 pass, 1 horizontal, 2..8 vertical -3..3, 9 the first half of
  // the end of the block.
  const TG4Code Modes[10] = {kPassCode,         kHorizontalCode,   kVerticalCodes[0], kVerticalCodes[1],
                             kVerticalCodes[2], kVerticalCodes[3], kVerticalCodes[4], kVerticalCodes[5],
                             kVerticalCodes[6], {0x001, 12}};
  TBitReader R(AData);
  TRow Ref(size_t(AWidth), 0), Cur(size_t(AWidth), 0);
  for (int32_t y = 0; y < AHeight; ++y) {
    std::fill(Cur.begin(), Cur.end(), 0);
    int32_t A0 = -1;
    int Color = 0;
    // Clips to the row, so the starting a0 of -1 can be passed as it is.
    auto Fill = [&](int32_t AFrom, int32_t ATo, int AColor) {
      for (int32_t x = std::max(AFrom, 0); x < std::min(ATo, AWidth); ++x) Cur[size_t(x)] = uint8_t(AColor);
    };
    while (A0 < AWidth) {
      const int Mode = ReadCode(R, Modes, 10, 12);
      if (Mode < 0 || Mode == 9) return false;
      const int32_t From = A0 < 0 ? 0 : A0 + 1;
      const int32_t B1 = NextChange(Ref, From, AWidth, 1 - Color);
      if (Mode == 0) {
        const int32_t B2 = NextAnyChange(Ref, B1 + 1, AWidth);
        Fill(A0, B2, Color);
        A0 = B2;
      } else if (Mode == 1) {
        const int32_t Run1 = ReadRun(R, Color == 1);
        const int32_t Run2 = Run1 < 0 ? -1 : ReadRun(R, Color == 0);
        if (Run2 < 0) return false;
        const int32_t Start = A0 < 0 ? 0 : A0;
        // Added in 64 bits, because each run may be as large as 2^30 and two of them with Start
        // could overflow 32.
        if (int64_t(Start) + Run1 + Run2 > AWidth) return false;
        Fill(Start, Start + Run1, Color);
        Fill(Start + Run1, Start + Run1 + Run2, 1 - Color);
        A0 = Start + Run1 + Run2;
      } else {
        // Mode 5 is the vertical code for no offset, so mode 2 gives b1 - 3 and mode 8 gives b1 +
        // 3.
        const int32_t A1 = B1 + (Mode - 5);
        // A1 may equal A0, which leaves the position unchanged. The loop still ends, since every
        // turn uses up at least one bit and running out of bits fails.
        if (A1 < 0 || A1 > AWidth || A1 < A0) return false;
        Fill(A0, A1, Color);
        A0 = A1;
        Color = 1 - Color;
      }
    }
    char* Dst = ARows.data() + size_t(y) * RowBytes;
    for (int32_t x = 0; x < AWidth; ++x)
      if (Cur[size_t(x)]) Dst[x / 8] = char(uint8_t(Dst[x / 8]) | (0x80 >> (x % 8)));
    std::swap(Ref, Cur);
  }
  return true;
}

// ---------------------------------------------------------------- bitmaps through the GDI+ layer

namespace {

// Both savers meet here. The bitmap is wrapped as a BMP in memory, which carries the resolution,
// and a canvas of the same picture is used to start the device that converts it. Any step that
// fails gives false.
bool SaveBitmapThroughLayer(const TPDFBitmap24& ABitmap, TStream& ATarget, const TGDIPlusSettings& ASettings,
                            double ADPI, bool AG4) {
  TPDFDIBitmap DIB;
  DIB.FromBitmap24(ABitmap);
  if (ADPI > 0 && std::isfinite(ADPI)) {
    // Dots per inch become pixels per metre, cut to a whole number: 300 gives 11811. This has to
    // precede the BMP being saved, or the resolution would not be in it.
    DIB.XPelsPerMeter = int32_t(ADPI * 1000 / 25.4);
    DIB.YPelsPerMeter = DIB.XPelsPerMeter;
  }
  TMemoryStream BMP(DIB.SaveToString());
  if (BMP.GetSize() == 0) return false;
  TPDFRasterCanvas Canvas;
  if (!Canvas.FromBitmap24(ABitmap)) return false;
  TPDFPicasso Device;
  Device.UseGDIPlusModel(Canvas, ASettings);
  // The request for the GDI+ model reports no result here, so the model in force is read back
  // before converting.
  if (Device.GetModel() != pmGDIPlus) return false;
  if (AG4) return Device.ConvertStreamToG4(BMP, ATarget);
  platform::gdiplus::TGUID Encoder;
  if (!platform::gdiplus::FindEncoderByMimeType("image/tiff", Encoder)) return false;
  return Device.ConvertStream(BMP, ATarget, Encoder);
}

}  // namespace

bool BitmapToTIFFStream(TPDFBitmap24& ABitmap, TStream& ATarget, const TGDIPlusSettings& ASettings, double ADPI) {
  return SaveBitmapThroughLayer(ABitmap, ATarget, ASettings, ADPI, false);
}

// With a positive MonoThreshold the caller's own bitmap is changed: dark pixels become pure black
// before conversion, while the others keep their colours.
bool BitmapToG4TIFFStream(TPDFBitmap24& ABitmap, TStream& ATarget, const TGDIPlusSettings& ASettings,
                          double ADPI) {
  if (ASettings.MonoThreshold > 0) {
    // Comparing the sum of the three samples with three times the threshold avoids a division.
    // With 128 the limit is 384, so 100, 120, 150 (370) turns black and 128, 128, 128 stays.
    const int limit = 3 * ASettings.MonoThreshold;
    for (int32_t y = 0; y < ABitmap.GetHeight(); ++y) {
      uint8_t* row = ABitmap.ScanLine(y);
      for (int32_t x = 0; x < ABitmap.GetWidth(); ++x) {
        uint8_t* p = row + 3 * int64_t(x);
        if (int(p[0]) + p[1] + p[2] < limit) p[0] = p[1] = p[2] = 0;
      }
    }
  }
  return SaveBitmapThroughLayer(ABitmap, ATarget, ASettings, ADPI, true);
}

ByteString WhiteBilevelRow(int32_t AWidth) {
  if (AWidth < 0) return {};
  // Gives one byte more than needed when the width is a multiple of 8: width 10 takes 2 bytes, 16
  // takes 3 and 0 takes 1. All bits are set, which EncodeG4 would read as black.
  return ByteString(size_t(AWidth / 8 + 1), char(0xFF));
}

}  // namespace zembra
