// TPDFGIFWriter and its parts: files read back equal, the octree quantiser's
// reduction, the nearest-colour lookup, the hash table and the LZW encoder's
// code widths and clear codes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "pdf/content/PDFGifImage.h"
#include "pdf/core/ZembraStreams.h"

using namespace zembra;

namespace {

ByteString Write(const TPDFBitmap24& ABitmap) {
  TPDFGIFWriter Writer;
  Writer.Assign(ABitmap);
  TMemoryStream S;
  EXPECT_TRUE(Writer.SaveToStream(S));
  return S.DataString();
}

TPDFBitmap24 ReadBack(const ByteString& AFile) {
  TPDFGIFDecoder D;
  D.LoadFromString(AFile);
  TPDFBitmap24 B;
  EXPECT_TRUE(D.SaveToBitmap(B));
  EXPECT_FALSE(D.GetError());
  return B;
}

// Scrambled gradients: many distinct colours.
TPDFBitmap24 Gradient(int W, int H) {
  TPDFBitmap24 B;
  B.SetSize(W, H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      B.SetPixel(x, y, uint8_t(x * 255 / std::max(1, W - 1)), uint8_t(y * 255 / std::max(1, H - 1)),
                 uint8_t((x * 31 + y * 17) & 0xFF));
    }
  }
  return B;
}

// The code stream of a GIF image's data: sub-blocks joined.
ByteString JoinSubBlocks(const ByteString& AData, size_t AFrom) {
  ByteString Out;
  size_t Pos = AFrom;
  while (Pos < AData.size() && AData[Pos] != 0) {
    const size_t Length = uint8_t(AData[Pos]);
    Out += AData.substr(Pos + 1, Length);
    Pos += 1 + Length;
  }
  return Out;
}

}  // namespace

TEST(GIFWriter, FewColoursReadBackEqual) {
  // Colours in distinct 5-bit cells come back exactly.
  const uint32_t Colours[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080, 0x40C0A0};
  for (int W : {1, 7, 40, 300}) {
    for (int H : {1, 3, 30}) {
      SCOPED_TRACE(testing::Message() << W << "x" << H);
      TPDFBitmap24 B;
      B.SetSize(W, H);
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          const uint32_t C = Colours[(x * 3 + y * 5 + x * y) % 7];
          B.SetPixel(x, y, uint8_t(C), uint8_t(C >> 8), uint8_t(C >> 16));
        }
      }
      const TPDFBitmap24 Back = ReadBack(Write(B));
      ASSERT_EQ(Back.GetWidth(), W);
      ASSERT_EQ(Back.GetHeight(), H);
      EXPECT_EQ(Back.Pixels(), B.Pixels());
    }
  }
}

TEST(GIFWriter, OneWhitePixel) {
  TPDFBitmap24 B;
  B.SetSize(1, 1, 255, 255, 255);
  const ByteString File = Write(B);
  EXPECT_EQ(File.substr(0, 13), ByteString("GIF87a\x01\x00\x01\x00\x70\x00\x00", 13));
  EXPECT_EQ(File.substr(13, 10), ByteString("\x2C\0\0\0\0\x01\x00\x01\x00\x87", 10));
  EXPECT_EQ(File.substr(23, 3), ByteString("\xFF\xFF\xFF"));  // entry 0 is white
  EXPECT_EQ(File[23 + 768], 8);                                // minimum code size
  EXPECT_EQ(File.back(), ';');
  EXPECT_EQ(ReadBack(File).GetPixel(0, 0), 0xFFFFFFu);
}

TEST(GIFWriter, ManyColoursAreReducedToAPaletteOfNearColours) {
  const TPDFBitmap24 B = Gradient(97, 83);
  TColorQuantizer Q(256, 8);
  const TPDFPaletteBitmap P = Q.ProcessImage(B);
  EXPECT_LE(Q.ColorCount(), 256);
  EXPECT_GT(Q.ColorCount(), 64);
  ASSERT_EQ(P.Indexes.size(), size_t(97 * 83));
  const TPDFBitmap24 Back = ReadBack(Write(B));
  int Worst = 0;
  for (int y = 0; y < B.GetHeight(); ++y) {
    for (int x = 0; x < B.GetWidth(); ++x) {
      const uint32_t A = B.GetPixel(x, y), C = Back.GetPixel(x, y);
      for (int s = 0; s < 24; s += 8) Worst = std::max(Worst, std::abs(int((A >> s) & 0xFF) - int((C >> s) & 0xFF)));
    }
  }
  EXPECT_LE(Worst, 48);
}

TEST(GIFWriter, LargePictureMatchesGiftopnm) {
  // 640 x 480 of 8-bit codes: the code width grows to 12 bits and clear codes
  // follow. The CRC is of the RGB raster that netpbm's giftopnm decodes from
  // the same file.
  const ByteString File = Write(Gradient(640, 480));
  const TPDFBitmap24 Back = ReadBack(File);
  ByteString Rgb;
  for (int y = 0; y < Back.GetHeight(); ++y) {
    for (int x = 0; x < Back.GetWidth(); ++x) {
      const uint32_t C = Back.GetPixel(x, y);
      Rgb += ByteString{char(C & 0xFF), char((C >> 8) & 0xFF), char((C >> 16) & 0xFF)};
    }
  }
  EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Rgb.data()), uInt(Rgb.size()))), 0x678BD396u);
}

TEST(GIFWriter, CodeWidthGrowsToTwelveBitsThenClears) {
  // Two-colour pixels in a long non-repeating pattern fill the table.
  std::vector<uint8_t> Pixels(200000);
  uint32_t X = 12345;
  for (uint8_t& P : Pixels) {
    X = X * 1103515245u + 12345u;
    P = uint8_t((X >> 16) & 1);
  }
  TMemoryStream S;
  TGIFEncoder Encoder;
  Encoder.Compress(S, 1, 1000, 200, false, Pixels.data(), 1);
  const ByteString& Data = S.DataString();
  EXPECT_EQ(Data[0], 2);  // raised to the smallest GIF code size
  EXPECT_EQ(Data.back(), 0);
  const ByteString Codes = JoinSubBlocks(Data, 1);
  // Read the codes back as a decoder sizes them, counting clear codes.
  int Clears = 0, MaxSize = 0;
  uint64_t Bit = 0;
  uint32_t Next = 6;
  int Size = 3;
  bool First = true;
  std::vector<uint8_t> Decoded;
  for (;;) {
    uint32_t Code = 0;
    for (int b = 0; b < Size; ++b, ++Bit) Code |= uint32_t((uint8_t(Codes[Bit >> 3]) >> (Bit & 7)) & 1) << b;
    MaxSize = std::max(MaxSize, Size);
    if (Code == 4) {
      ++Clears;
      Size = 3;
      Next = 6;
      First = true;
      continue;
    }
    if (Code == 5) break;
    if (!First && Next < 4096) {
      ++Next;
      if (Next == (1u << Size) && Size < 12) ++Size;
    }
    First = false;
    ASSERT_LT(Bit, Codes.size() * 8);
  }
  EXPECT_EQ(MaxSize, 12);
  EXPECT_GE(Clears, 2);  // the first one, and at least one when the table filled
  std::vector<uint8_t> Back;
  DecodeGIFLZW(Codes, 2, [&Back](uint8_t I) {
    Back.push_back(I);
    return true;
  });
  EXPECT_EQ(Back, Pixels);
}

TEST(GIFWriter, SubBlocksHoldAtMost255Bytes) {
  std::vector<uint8_t> Pixels(5000);
  for (size_t i = 0; i < Pixels.size(); ++i) Pixels[i] = uint8_t(i * 97);
  TMemoryStream S;
  TGIFEncoder Encoder;
  Encoder.Compress(S, 8, 100, 50, false, Pixels.data(), 255);
  const ByteString& Data = S.DataString();
  size_t Pos = 1, Blocks = 0;
  while (Data[Pos] != 0) {
    const size_t Length = uint8_t(Data[Pos]);
    if (Pos + 1 + Length < Data.size() - 1) {
      EXPECT_EQ(Length, 255u);  // all but the last are full
    }
    Pos += 1 + Length;
    ++Blocks;
  }
  EXPECT_EQ(Pos, Data.size() - 1);
  EXPECT_GT(Blocks, 2u);
}

TEST(GIFWriter, FastColorLookup) {
  TPDFPalette Palette{};
  Palette[0] = {10, 10, 10, 0};
  Palette[1] = {12, 12, 12, 0};  // same 5-bit cell as entry 0: entry 0 keeps it
  Palette[2] = {200, 40, 40, 0};
  TFastColorLookup Lookup(Palette, 3);
  EXPECT_EQ(Lookup.Lookup(12, 12, 12), 0);
  EXPECT_EQ(Lookup.Lookup(190, 50, 45), 2);  // not cached: nearest by the sum of differences
  EXPECT_EQ(Lookup.Lookup(100, 30, 30), 2);
  EXPECT_EQ(Lookup.Lookup(60, 20, 20), 1);  // 64 from entry 1, 70 from entry 0
}

TEST(GIFWriter, HashTable) {
  THashTable T;
  EXPECT_EQ(T.Lookup(5), 0xFFFFu);
  // As many keys as an encoder's table holds; colliding ones probe on.
  for (uint32_t Key = 0; Key < 3837; ++Key) T.Insert(Key * 271, 258 + Key);
  for (uint32_t Key = 0; Key < 3837; ++Key) ASSERT_EQ(T.Lookup(Key * 271), 258 + Key);
  EXPECT_EQ(T.Lookup(1), 0xFFFFu);
  T.Clear();
  EXPECT_EQ(T.Lookup(0), 0xFFFFu);
}

TEST(GIFWriter, RefusesWhatAGifCannotHold) {
  TPDFGIFWriter Writer;
  TMemoryStream S;
  EXPECT_FALSE(Writer.SaveToStream(S));  // nothing assigned
  TPDFBitmap24 Wide;
  ASSERT_TRUE(Wide.SetSize(70000, 1));
  Writer.Assign(Wide);
  EXPECT_FALSE(Writer.SaveToStream(S));
  EXPECT_EQ(S.GetSize(), 0);
}

TEST(GIFWriter, SaveToFile) {
  const std::string Path = (std::filesystem::temp_directory_path() / "trevalo-gifwriter-test.gif").string();
  const WideString Name(Path.begin(), Path.end());
  TPDFBitmap24 B;
  B.SetSize(3, 2, 0, 0, 255);
  TPDFGIFWriter Writer;
  Writer.Assign(B);
  ASSERT_TRUE(Writer.SaveToFile(Name));
  TMemoryStream File;
  FILE* F = std::fopen(Path.c_str(), "rb");
  ASSERT_NE(F, nullptr);
  char Buffer[4096];
  const size_t N = std::fread(Buffer, 1, sizeof Buffer, F);
  std::fclose(F);
  std::filesystem::remove(Path);
  const TPDFBitmap24 Back = ReadBack(ByteString(Buffer, N));
  EXPECT_EQ(Back.Pixels(), B.Pixels());
}
