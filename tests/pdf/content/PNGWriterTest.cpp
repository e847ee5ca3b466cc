// TPNGWriter: chunk layout and CRCs (checked by a CRC of the test's own), the
// optional chunks, alpha masks stretched over the image, and pixels read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdf/content/PDFPngImage.h"
#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraStreams.h"

using namespace zembra;

namespace {

// Bitwise CRC-32, independent of the writer's table.
uint32_t SlowCrc(const ByteString& AData) {
  // The usual reflected CRC-32: start from all ones, take each byte low bit first, and invert at
  // the end. Sharing no code with the writer, it would expose an error in the writer's table.
  uint32_t Crc = 0xFFFFFFFFu;
  for (unsigned char C : AData) {
    Crc ^= C;
    for (int k = 0; k < 8; ++k) Crc = (Crc & 1) ? (Crc >> 1) ^ 0xEDB88320u : Crc >> 1;
  }
  return ~Crc;
}

// Reads four bytes without a bounds check, so the caller must make sure that At + 4 is within S.
uint32_t Be32(const ByteString& S, size_t At) {
  return (uint32_t(uint8_t(S[At])) << 24) | (uint32_t(uint8_t(S[At + 1])) << 16) |
         (uint32_t(uint8_t(S[At + 2])) << 8) | uint8_t(S[At + 3]);
}

struct TChunk {
  std::string Type;
  ByteString Data;
};

// Splits a file into chunks, checking every CRC.
std::vector<TChunk> Chunks(const ByteString& AFile) {
  std::vector<TChunk> Out;
  // The expectations here do not stop the walk, so a damaged file reports its faults and still
  // returns the chunks read.
  EXPECT_EQ(AFile.substr(0, 8), ByteString(kPNGSignature, 8));
  size_t Pos = 8;
  while (Pos + 12 <= AFile.size()) {
    const uint32_t Length = Be32(AFile, Pos);
    TChunk C{AFile.substr(Pos + 4, 4), AFile.substr(Pos + 8, Length)};
    // The stored CRC follows the data and covers type and data, hence 4 + Length bytes from the
    // type on.
    EXPECT_EQ(Be32(AFile, Pos + 8 + Length), SlowCrc(AFile.substr(Pos + 4, 4 + Length))) << C.Type;
    Out.push_back(C);
    Pos += 12 + Length;
  }
  // Stopping exactly at the end proves that no stray bytes follow the last chunk.
  EXPECT_EQ(Pos, AFile.size());
  return Out;
}

std::vector<std::string> Types(const std::vector<TChunk>& AChunks) {
  std::vector<std::string> Out;
  for (const TChunk& C : AChunks) Out.push_back(C.Type);
  return Out;
}

TPDFBitmap24 Pattern(int W, int H) {
  TPDFBitmap24 B;
  B.SetSize(W, H);
  for (int y = 0; y < H; ++y) {
    // The three components differ in how they change with x and y, so swapped channels, rows or
    // columns show up when the pixels are compared.
    for (int x = 0; x < W; ++x) B.SetPixel(x, y, uint8_t(x * 40 + y), uint8_t(y * 30), uint8_t(200 - x - y));
  }
  return B;
}

ByteString Save(const TPNGWriter& W) {
  TMemoryStream S;
  EXPECT_TRUE(W.SaveToStream(S));
  return S.DataString();
}

}  // namespace

TEST(PNGWriter, WritesRgbThatReadsBack) {
  const TPDFBitmap24 Bitmap = Pattern(5, 3);
  TPNGWriter Writer(Bitmap);
  const ByteString File = Save(Writer);
  const std::vector<TChunk> C = Chunks(File);
  EXPECT_EQ(Types(C), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));  // no resolution when none was set
  // Width 5, height 3, depth 8, colour type 2 (RGB), then zeros for compression, filter and
  // interlace. The length is given because of the embedded zeros.
  EXPECT_EQ(C[0].Data, ByteString("\0\0\0\x05\0\0\0\x03\x08\x02\0\0\0", 13));

  TPNGReader Reader;
  TMemoryStream In(File);
  Reader.LoadFromStream(In);
  ASSERT_EQ(Reader.GetWidth(), 5u);
  TPDFFlateParms Parms;
  // The reader passes this image on with its row filters in place, so they are undone here. The
  // result has no filter bytes: 5 * 3 * 3 = 45.
  Parms.Predictor = 15;
  Parms.Colors = 3;
  Parms.Columns = 5;
  const ByteString Rgb = FlatePredictorDecode(Reader.GetImageData(), Parms);
  ASSERT_EQ(Rgb.size(), 45u);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      // GetPixel holds the first component in its low byte, while the PNG row stores the three in
      // order.
      const uint32_t P = Bitmap.GetPixel(x, y);
      const size_t At = size_t(y * 5 + x) * 3;
      EXPECT_EQ(uint8_t(Rgb[At]), P & 0xFF);
      EXPECT_EQ(uint8_t(Rgb[At + 1]), (P >> 8) & 0xFF);
      EXPECT_EQ(uint8_t(Rgb[At + 2]), (P >> 16) & 0xFF);
    }
  }
}

TEST(PNGWriter, OptionalChunks) {
  TPNGWriter Writer(Pattern(2, 2));
  Writer.SetDPI(96);
  // The low byte is the first component: 0x00332211 is written as 11, 22, 33, each widened to the
  // two bytes that tRNS uses.
  Writer.SetTransparencyColor(0x00332211);
  Writer.AddColorProfile("profile bytes");
  const std::vector<TChunk> C = Chunks(Save(Writer));
  EXPECT_EQ(Types(C), (std::vector<std::string>{"IHDR", "pHYs", "tRNS", "iCCP", "IDAT", "IEND"}));
  EXPECT_EQ(Be32(C[1].Data, 0), 3780u);  // 96 * 10000 / 254 = 3779, plus 1
  EXPECT_EQ(Be32(C[1].Data, 4), 3780u);
  EXPECT_EQ(C[1].Data[8], 1);
  EXPECT_EQ(C[2].Data, ByteString("\0\x11\0\x22\0\x33", 6));
  // The profile name, its terminating zero and the compression method, also zero, take 12 bytes;
  // the zlib data starts after them.
  ASSERT_EQ(C[3].Data.substr(0, 12), ByteString("ZMLProfile\0\0", 12));
  EXPECT_EQ(FlateDecompress(C[3].Data.substr(12)), "profile bytes");

  TPNGReader Reader;
  TMemoryStream In(Save(Writer));
  Reader.LoadFromStream(In);
  // The extra 1 matters on the way back: 3779 per metre is 95.99 dpi, 3780 is 96.01.
  EXPECT_EQ(Reader.GetHorizontalDPI(), 96u);
}

TEST(PNGWriter, AlphaMaskIsStretchedAndReplacesTheTransparentColour) {
  TPDFBitmap24 Mask;
  Mask.SetSize(2, 2);
  Mask.SetPixel(0, 0, 0, 0, 10);  // the blue component is the alpha value
  Mask.SetPixel(1, 0, 0, 0, 20);
  Mask.SetPixel(0, 1, 0, 0, 30);
  Mask.SetPixel(1, 1, 0, 0, 40);
  for (bool Reverse : {false, true}) {
    SCOPED_TRACE(Reverse ? "reversed" : "as is");
    TPNGWriter Writer(Pattern(4, 4));
    // Set on purpose to show that it loses: with an alpha channel, no tRNS chunk may appear.
    Writer.SetTransparencyColor(0xFFFFFF);
    Writer.SetAlphaChannel(&Mask, Reverse);
    const ByteString File = Save(Writer);
    const std::vector<TChunk> C = Chunks(File);
    EXPECT_EQ(Types(C), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Byte 9 of IHDR is the colour type; 6 is RGB with alpha.
    EXPECT_EQ(C[0].Data[9], 6);
    TPNGReader Reader;
    TMemoryStream In(File);
    Reader.LoadFromStream(In);
    const ByteString Alpha = FlateDecompress(Reader.GetAlphaData());
    ASSERT_EQ(Alpha.size(), 16u);
    // Image columns 0..3 take mask columns 0, 0, 0, 1; rows likewise.
    const uint8_t Expected[4][4] = {{10, 10, 10, 20}, {10, 10, 10, 20}, {10, 10, 10, 20}, {30, 30, 30, 40}};
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        // Reversing turns 10 into 245.
        const uint8_t V = Reverse ? uint8_t(255 - Expected[y][x]) : Expected[y][x];
        EXPECT_EQ(uint8_t(Alpha[size_t(y * 4 + x)]), V) << x << "," << y;
      }
    }
  }
}

TEST(PNGWriter, EdgeSizes) {
  // One row and one column: the mask's first row and column.
  TPDFBitmap24 Mask;
  // Alpha is expected to be 77, so the first of the three fill values is the one used as alpha,
  // whereas SetPixel takes it last.
  Mask.SetSize(3, 3, 77, 0, 0);
  TPNGWriter Line(Pattern(1, 1));
  Line.SetAlphaChannel(&Mask, false);
  TPNGReader Reader;
  TMemoryStream In(Save(Line));
  Reader.LoadFromStream(In);
  EXPECT_EQ(FlateDecompress(Reader.GetAlphaData()), ByteString(1, char(77)));

  // Null and empty masks change nothing; an empty bitmap writes nothing.
  TPDFBitmap24 Empty;
  TPNGWriter NoMask(Pattern(2, 2));
  // Neither call may switch the writer to alpha: the colour type stays 2.
  NoMask.SetAlphaChannel(nullptr, false);
  NoMask.SetAlphaChannel(&Empty, true);
  EXPECT_EQ(Chunks(Save(NoMask))[0].Data[9], 2);
  TPNGWriter Nothing(Empty);
  TMemoryStream Out;
  // Failure is reported by the return value, and the stream must not be left with a signature or a
  // partial header.
  EXPECT_FALSE(Nothing.SaveToStream(Out));
  EXPECT_EQ(Out.GetSize(), 0);
}

TEST(PNGWriter, SaveToFileAndLoadFromFile) {
  const std::string Path = (std::filesystem::temp_directory_path() / "trevalo-pngwriter-test.png").string();
  const WideString Name(Path.begin(), Path.end());
  TPNGWriter Writer(Pattern(6, 4));
  Writer.SetDPI(300);
  ASSERT_TRUE(Writer.SaveToFile(Name));
  TPNGReader Reader;
  Reader.LoadFromFile(Name);
  // Deleted before the checks, so a failing expectation leaves no file behind; the reader has
  // already taken in what it needs.
  std::filesystem::remove(Path);
  EXPECT_EQ(Reader.GetWidth(), 6u);
  EXPECT_EQ(Reader.GetHeight(), 4u);
  EXPECT_EQ(Reader.GetHorizontalDPI(), 300u);
  EXPECT_FALSE(Reader.GetImageData().empty());
}
