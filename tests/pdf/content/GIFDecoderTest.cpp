// TPDFGIFDecoder and the GIF LZW decoder: versions, frames and their order,
// interlacing, control extensions, and a table of damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/content/PDFGifImage.h"
#include "pdf/core/ZembraStreams.h"

using namespace zembra;

namespace {

// Low byte first, as GIF stores its 16-bit fields; bits above the sixteenth are dropped, so 65535
// is the largest value that survives.
ByteString Word(uint32_t V) { return ByteString{char(V & 0xFF), char((V >> 8) & 0xFF)}; }

// LZW data (minimum code size byte, sub-blocks, terminator) of the indexes.
ByteString Lzw(const std::vector<uint8_t>& AIndexes, int AWidth, int AHeight, bool AInterlace = false, int ABits = 8) {
  // AIndexes stays in top-to-bottom row order even when AInterlace is set, because the encoder
  // does the reordering. It goes in as a bare pointer, so it must hold AWidth * AHeight entries.
  TMemoryStream S;
  TGIFEncoder Encoder;
  Encoder.Compress(S, ABits, AWidth, AHeight, AInterlace, AIndexes.data(), (1 << ABits) - 1);
  return S.DataString();
}

// A colour table of 2^ABits entries: entry i is (i, 255 - i, i * 3).
ByteString Table(int ABits) {
  // The third byte wraps past 255: entry 100 gets 300 - 256 = 44.
  ByteString T;
  for (int i = 0; i < (1 << ABits); ++i) {
    T.push_back(char(i));
    T.push_back(char(255 - i));
    T.push_back(char(i * 3));
  }
  return T;
}
// The value GetPixel gives for entry i of Table, with red in the lowest byte. Entry 5 is (5, 250,
// 15), so 0x0FFA05. The uint8_t cast repeats the wrap in Table; without it, entries from 86 up
// would spill past the third byte.
uint32_t TableColour(int i) { return uint32_t(i) | (uint32_t(255 - i) << 8) | (uint32_t(uint8_t(i * 3)) << 16); }

// 0xF7 announces a global table of 2^(7+1) = 256 entries, which is why Table(8) must follow; 0x70
// announces none. The two zero bytes are the background index and the pixel aspect ratio.
ByteString Header(int W, int H, bool AGlobal, const char* AVersion = "89a") {
  return ByteString("GIF") + AVersion + Word(W) + Word(H) + char(AGlobal ? 0xF7 : 0x70) + '\0' + '\0' +
         (AGlobal ? Table(8) : ByteString());
}

// 0x40 marks the rows as interlaced, so the data must come from Lzw with the same flag. 0x87
// announces a local table of 256 entries; it equals the global one, so TableColour serves for
// both.
ByteString Descriptor(int L, int T, int W, int H, bool AInterlace, bool ALocal = false) {
  return ByteString(1, ',') + Word(L) + Word(T) + Word(W) + Word(H) +
         char((AInterlace ? 0x40 : 0) | (ALocal ? 0x87 : 0)) + (ALocal ? Table(8) : ByteString());
}

// Packs disposal method 2 and delay 7, which the frame test reads back. ABlockSize and ATerminator
// change only their own bytes; the body stays four bytes long, so other values give a malformed
// block.
ByteString Control(bool ATransparent, int AIndex, int ABlockSize = 4, int ATerminator = 0) {
  return ByteString("!\xF9", 2) + char(ABlockSize) + char((2 << 2) | (ATransparent ? 1 : 0)) + Word(7) + char(AIndex) +
         char(ATerminator);
}

// Neighbours differ by 7, and the row number is added so that rows differ too. At width 5 and
// modulo 200, row r starts at 36r mod 200, so the 17 rows of the tallest interlaced frame all
// start differently and a misplaced row shows.
std::vector<uint8_t> Ramp(int W, int H, int AModulo = 256) {
  std::vector<uint8_t> V(size_t(W) * H);
  for (size_t i = 0; i < V.size(); ++i) V[i] = uint8_t((i * 7 + i / W) % AModulo);
  return V;
}

// Pass ADecoder to inspect the decoder's state afterwards; otherwise a local one is used and
// dropped. The answer is that of SaveToBitmap, so a load that found nothing shows up there.
bool Paint(const ByteString& AFile, TPDFBitmap24& ABitmap, TPDFGIFDecoder* ADecoder = nullptr) {
  TPDFGIFDecoder Local;
  TPDFGIFDecoder& D = ADecoder != nullptr ? *ADecoder : Local;
  D.LoadFromString(AFile);
  return D.SaveToBitmap(ABitmap);
}

// The frame's indexes painted at (L, T) through Table(8).
void ExpectFrame(const TPDFBitmap24& B, const std::vector<uint8_t>& AIndexes, int L, int T, int W, int H) {
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      // Parts of the frame beyond the right or bottom edge are skipped, not expected.
      if (L + x >= B.GetWidth() || T + y >= B.GetHeight()) continue;
      ASSERT_EQ(B.GetPixel(L + x, T + y), TableColour(AIndexes[size_t(y) * W + x])) << x << "," << y;
    }
  }
}

}  // namespace

// An unknown version is not reported through GetError: only GetValidVersion tells it apart, with
// no blocks and no bitmap made.
TEST(GIFDecoder, VersionsDecodeAlikeAndUnknownOnesDecodeNothing) {
  const std::vector<uint8_t> Indexes = Ramp(9, 7);
  const ByteString Body = Descriptor(0, 0, 9, 7, false) + Lzw(Indexes, 9, 7) + ";";
  TPDFBitmap24 A, B, C;
  ASSERT_TRUE(Paint(Header(9, 7, true, "87a") + Body, A));
  ASSERT_TRUE(Paint(Header(9, 7, true, "89a") + Body, B));
  EXPECT_EQ(A.Pixels(), B.Pixels());
  ExpectFrame(A, Indexes, 0, 0, 9, 7);
  TPDFGIFDecoder D;
  EXPECT_FALSE(Paint(Header(9, 7, true, "90a") + Body, C, &D));
  EXPECT_FALSE(D.GetValidVersion());
  EXPECT_FALSE(D.GetError());
  EXPECT_TRUE(D.GetImageBlocks().empty());
  EXPECT_TRUE(C.Empty());
}

// Interlaced passes start at rows 0, 4, 2 and 1, so small heights leave some passes without rows:
// below 5 the second has none. Height 17 gives the first pass a third row, 16.
TEST(GIFDecoder, InterlacedFramesOfEveryHeightPaintEachRowOnce) {
  for (int H = 1; H <= 17; ++H) {
    SCOPED_TRACE(H);
    const std::vector<uint8_t> Indexes = Ramp(5, H, 200);
    TPDFBitmap24 B;
    ASSERT_TRUE(Paint(Header(5, H, true) + Descriptor(0, 0, 5, H, true) + Lzw(Indexes, 5, H, true) + ";", B));
    ExpectFrame(B, Indexes, 0, 0, 5, H);
  }
}

// Every pixel of the second frame has index 5, the very index declared transparent. Were
// transparency applied, the first frame would show through: at (4, 5) it holds (44 * 7 + 5) % 256
// = 57.
TEST(GIFDecoder, FramesPaintInOrderAtTheirOffsetsWithTheirOwnTables) {
  const std::vector<uint8_t> First = Ramp(8, 8);
  const std::vector<uint8_t> Second(3 * 2, 5);
  // The second frame uses its own local table and a transparent control
  // extension, which is recorded but not applied.
  const ByteString File = Header(8, 8, true) + Descriptor(0, 0, 8, 8, false) + Lzw(First, 8, 8) + Control(true, 5) +
                          Descriptor(4, 5, 3, 2, false, true) + Lzw(Second, 3, 2) + ";";
  TPDFGIFDecoder D;
  TPDFBitmap24 B;
  ASSERT_TRUE(Paint(File, B, &D));
  ASSERT_EQ(D.GetImageBlocks().size(), 2u);
  EXPECT_FALSE(D.GetImageBlocks()[0].Control.Valid);
  const TPDFGIFGraphicControlExtension& C = D.GetImageBlocks()[1].Control;
  EXPECT_TRUE(C.Valid);
  EXPECT_TRUE(C.Transparent);
  EXPECT_EQ(C.TransparentColorIndex, 5);
  EXPECT_EQ(C.DisposalMethod, 2);
  EXPECT_EQ(C.DelayTime, 7);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool InSecond = x >= 4 && x < 7 && y >= 5 && y < 7;
      EXPECT_EQ(B.GetPixel(x, y), TableColour(InSecond ? 5 : First[size_t(y) * 8 + x])) << x << "," << y;
    }
  }
}

// 0xA1 sets the global table flag, colour resolution 2 and size field 1, hence 2^(1+1) = 4
// entries. Aspect byte 49 means (49 + 15) / 64 = 1.0. The background index 9 is reported as
// stored, though the table ends at 3.
TEST(GIFDecoder, LogicalScreenFields) {
  ByteString File = ByteString("GIF89a") + Word(3) + Word(2) + char(0xA1) + char(9) + char(49) + Table(2) +
                    Descriptor(0, 0, 1, 1, false) + Lzw({1}, 1, 1) + ";";
  TPDFGIFDecoder D;
  TPDFBitmap24 B;
  ASSERT_TRUE(Paint(File, B, &D));
  const TPDFGIFLogicalScreen& S = D.GetLogicalScreen();
  EXPECT_TRUE(S.GlobalColorTable);
  EXPECT_EQ(S.Colors, 8);  // colour resolution 2 -> 2^3
  EXPECT_EQ(S.GCTSize, 4);
  EXPECT_EQ(S.BackgroundColorIndex, 9);
  EXPECT_DOUBLE_EQ(S.PixelAspectRatio, 1.0);
  ASSERT_EQ(D.GetGlobalColorTable().size(), 4u);
  EXPECT_EQ(B.GetPixel(0, 0), TableColour(1));
  EXPECT_EQ(B.GetPixel(2, 1), 0xFFFFFFu);  // outside every frame: the bitmap's white
}

TEST(GIFDecoder, LzwTableStopsGrowingWithoutAClearCode) {
  // 9- to 12-bit codes that fill the table, then more 12-bit codes after it
  // is full (an encoder may defer its clear code).
  std::vector<uint32_t> Codes = {256};
  std::vector<uint8_t> Expected;
  for (int i = 0; i < 5000; ++i) {
    Codes.push_back(uint32_t(i % 256));
    Expected.push_back(uint8_t(i % 256));
  }
  Codes.push_back(257);
  ByteString Data;
  // Codes are packed lowest bit first. Fewer than 8 bits remain between codes, and what is left at
  // the end is flushed as a last byte.
  uint64_t Bucket = 0;
  int Bits = 0;
  uint32_t Next = 258;
  int Size = 9;
  bool FirstAfterClear = true;
  for (uint32_t Code : Codes) {
    Bucket |= uint64_t(Code) << Bits;
    Bits += Size;
    while (Bits >= 8) {
      Data.push_back(char(Bucket & 0xFF));
      Bucket >>= 8;
      Bits -= 8;
    }
    if (Code == 256) continue;
    // Mirrors the decoder's table growth, since both sides must widen codes at the same moment.
    // The first code after a clear adds no entry, each later one adds one. Next reaches 512 after
    // 255 data codes, so the 256th is the first of 10 bits; it stops at 4096 after 3839, leaving
    // 1161 codes for a full table.
    if (!FirstAfterClear && Next < 4096) {
      ++Next;
      if (Next == (1u << Size) && Size < 12) ++Size;
    }
    FirstAfterClear = false;
  }
  if (Bits > 0) Data.push_back(char(Bucket & 0xFF));
  std::vector<uint8_t> Got;
  DecodeGIFLZW(Data, 8, [&Got](uint8_t I) {
    Got.push_back(I);
    return true;
  });
  EXPECT_EQ(Got, Expected);
}

TEST(GIFDecoder, DamagedFilesFailCleanly) {
  const std::vector<uint8_t> Indexes = Ramp(6, 4);
  const ByteString Good = Header(6, 4, true) + Descriptor(0, 0, 6, 4, false) + Lzw(Indexes, 6, 4) + ";";
  const ByteString Data = Lzw(Indexes, 6, 4);
  // Paints and Error are independent: a bad control block after a good frame sets the error yet
  // still paints, while damaged LZW data paints without one.
  struct TCase {
    const char* Name;
    ByteString File;
    bool Paints;
    bool Error;
  };
  // Codes 1 and then 300, which the table does not hold yet.
  ByteString BadCode = Header(2, 2, true) + Descriptor(0, 0, 2, 2, false) + ByteString("\x08\x03\x01\x58\x02\x00", 6) + ";";
  const TCase Cases[] = {
      {"empty", "", false, false},
      {"header only", "GIF89a", false, false},
      {"no image", Header(6, 4, true) + ";", false, false},
      {"no colour table anywhere", Header(6, 4, false) + Descriptor(0, 0, 6, 4, false) + Data + ";", false, false},
      {"screen of zero size", Header(0, 0, true) + Descriptor(0, 0, 6, 4, false) + Data + ";", false, false},
      {"screen beyond the decode limit", Header(65535, 65535, true) + Descriptor(0, 0, 6, 4, false) + Data + ";", false,
       false},
      {"control block size 5 after a frame", Good.substr(0, Good.size() - 1) + Control(false, 0, 5) + ";", true, true},
      {"control terminator not 0", Good.substr(0, Good.size() - 1) + Control(false, 0, 4, 9) + ";", true, true},
      {"truncated LZW", Good.substr(0, Good.size() - 12), true, false},
      {"minimum code size 0", Header(6, 4, true) + Descriptor(0, 0, 6, 4, false) + ByteString("\x00\x01\xFF\x00;", 5),
       true, false},
      {"minimum code size 12", Header(6, 4, true) + Descriptor(0, 0, 6, 4, false) + ByteString("\x0C\x01\xFF\x00;", 5),
       true, false},
      {"invalid code", BadCode, true, false},
      {"frame larger than the screen", Header(3, 3, true) + Descriptor(1, 1, 6, 4, true) + Data + ";", true, false},
      {"frame outside the screen", Header(3, 3, true) + Descriptor(60000, 60000, 6, 4, false) + Data + ";", true, false},
      {"huge frame without data", Header(4, 4, true) + Descriptor(0, 0, 65535, 65535, false) + "\x08\x00;", true, false},
      {"unknown extension and stray bytes", Header(6, 4, true) + "!\x01\x03" + "abc" + ByteString(1, '\0') + "xyz" +
                                                Descriptor(0, 0, 6, 4, false) + Data + ";",
       true, false},
  };
  // A fresh decoder and bitmap for each case keep one case's state from reaching the next.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPDFGIFDecoder D;
    TPDFBitmap24 B;
    EXPECT_EQ(Paint(C.File, B, &D), C.Paints);
    EXPECT_EQ(D.GetError(), C.Error);
    EXPECT_EQ(B.Empty(), !C.Paints);
  }

  // Missing data: the rest of the frame takes index 0.
  TPDFBitmap24 B;
  ASSERT_TRUE(Paint(Header(2, 2, true) + Descriptor(0, 0, 2, 2, false) + ByteString("\x08\x00;", 3), B));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(B.GetPixel(i % 2, i / 2), TableColour(0));
  // Indexes beyond a short table are black.
  ByteString Short = ByteString("GIF89a") + Word(2) + Word(1) + char(0x80) + '\0' + '\0' + ByteString("\x10\x20\x30\x40\x50\x60", 6) +
                     Descriptor(0, 0, 2, 1, false) + Lzw({1, 7}, 2, 1, false, 3) + ";";
  // Packed byte 0x80 gives a table of two entries, so index 1 is (0x40, 0x50, 0x60) and index 7
  // lies past the end. The data uses 3-bit indexes so that 7 can be written.
  ASSERT_TRUE(Paint(Short, B));
  EXPECT_EQ(B.GetPixel(0, 0), 0x605040u);
  EXPECT_EQ(B.GetPixel(1, 0), 0u);

  // Every prefix of a good file loads without harm.
  for (size_t n = 0; n <= Good.size(); ++n) {
    TPDFBitmap24 P;
    // The answer is ignored because it depends on where the cut falls; the loop only has to
    // finish.
    Paint(Good.substr(0, n), P);
  }
}

TEST(GIFDecoder, ManyFramesAreHeldToTheDecodeLimit) {
  ByteString File = Header(20, 20, true);
  const std::vector<uint8_t> Indexes(400, 3);
  for (int i = 0; i < 10; ++i) File += Descriptor(0, 0, 20, 20, false) + Lzw(Indexes, 20, 20);
  File += ";";
  TPDFBitmap24 B;
  SetImagePixelLimit(1000);  // room for the screen, not for ten frames over it
  // The screen needs 20 * 20 = 400 pixels, but ten frames add up to 4000. The answer is kept so
  // that the limit, which is not tied to one decoder, is reset before anything is checked.
  const bool Painted = Paint(File, B);
  SetImagePixelLimit(0);
  EXPECT_FALSE(Painted);
  // Going over the limit leaves no partial picture, although the first frames alone would have
  // fitted.
  EXPECT_TRUE(B.Empty());
  EXPECT_TRUE(Paint(File, B));
}
