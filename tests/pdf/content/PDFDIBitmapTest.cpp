// The BMP reader and writer: every bit depth and coding it reads, and damaged
// files that it refuses without reading outside the data.
#include <gtest/gtest.h>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFImageTestSupport.h"

using namespace zembra;
using imagetest::BottomUp;
using imagetest::Hex;
using imagetest::MakeBMP;
using imagetest::Put32;
using imagetest::TBmpSpec;

namespace {

// The picture as "RRGGBB" texts, rows from the top.
ByteString RGBText(const TPDFDIBitmap& B) {
  TPDFBitmap24 RGB;
  // A failed conversion gives a text that no expected picture equals, so the comparison fails with
  // a readable message.
  if (!B.ToBitmap24(RGB)) return "(none)";
  ByteString Out;
  for (int32_t y = 0; y < RGB.GetHeight(); ++y) {
    if (y) Out += "/";
    for (int32_t x = 0; x < RGB.GetWidth(); ++x) {
      const uint32_t P = RGB.GetPixel(x, y);
      char T[8];
      // GetPixel has red in the low byte, so the low byte is printed first. Six digits and the
      // terminator fit in T.
      std::snprintf(T, sizeof T, "%02X%02X%02X", P & 0xFF, (P >> 8) & 0xFF, (P >> 16) & 0xFF);
      Out += T;
    }
  }
  return Out;
}

// These values have red in the high byte, the reverse of GetPixel. Indices 0 to 3 are red, green,
// blue and white, which is how the index rows below turn into the expected texts.
const std::vector<uint32_t> kFourColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

}  // namespace

// Each description starts as a copy of an earlier one and changes only what differs, so altering
// an early one also alters those copied from it.
TEST(TPDFDIBitmap, ReadsEveryDepthAndCoding) {
  TBmpSpec Bits1;
  Bits1.Width = 3;
  Bits1.Height = 2;
  Bits1.Bits = 1;
  Bits1.Palette = {0x000000, 0xFFFFFF};
  // The highest bit is the leftmost pixel: 0xA0 is 1010 0000, giving 1 0 1, and 0x40 gives 0 1 0.
  // The remaining five bits are padding.
  Bits1.PixelData = BottomUp({ByteString("\xA0", 1), ByteString("\x40", 1)});

  TBmpSpec Bits4 = Bits1;
  Bits4.Bits = 4;
  Bits4.Palette = kFourColours;
  // The high half of a byte comes first, so 01 20 holds 0, 1, 2 and an unused half.
  Bits4.PixelData = BottomUp({ByteString("\x01\x20", 2), ByteString("\x33\x30", 2)});

  TBmpSpec Bits8 = Bits4;
  Bits8.Bits = 8;
  Bits8.PixelData = BottomUp({ByteString("\x00\x01\x02", 3), ByteString("\x03\x03\x03", 3)});

  TBmpSpec TopDown = Bits8;
  // A negative height marks rows stored from the top. The bytes are therefore written out
  // directly, each row of three filled up to four, and the reader must still report a height of 2.
  TopDown.Height = -2;
  TopDown.PixelData = ByteString("\x00\x01\x02\x00\x03\x03\x03\x00", 8);

  TBmpSpec Core = Bits8;
  // The 12-byte header has 16-bit dimensions and three-byte palette entries, so both are read
  // differently from the 40-byte form.
  Core.HeaderSize = 12;

  TBmpSpec Bits16 = Bits1;
  Bits16.Bits = 16;
  Bits16.Palette = {};
  // 5-5-5: red, green, blue; then white, black, white.
  Bits16.PixelData = BottomUp({ByteString("\x00\x7C\xE0\x03\x1F\x00", 6), ByteString("\xFF\x7F\x00\x00\xFF\x7F", 6)});

  // Green has six bits here and the others five. A full field must still become 255 in each case:
  // 63 for green, 31 for red and blue.
  TBmpSpec Bits565 = Bits16;
  Bits565.Compression = 3;
  Bits565.Masks = {0xF800, 0x07E0, 0x001F};
  Bits565.PixelData =
      BottomUp({ByteString("\x00\xF8\xE0\x07\x1F\x00", 6), ByteString("\xFF\xFF\x00\x00\xFF\xFF", 6)});

  TBmpSpec Bits24 = Bits16;
  // Bytes are stored blue, green, red, so 00 00 FF is red.
  Bits24.Bits = 24;
  Bits24.PixelData = BottomUp({ByteString("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00", 9),
                               ByteString("\xFF\xFF\xFF\x00\x00\x00\xFF\xFF\xFF", 9)});

  TBmpSpec Bits32 = Bits16;
  Bits32.Bits = 32;
  Bits32.PixelData = BottomUp({ByteString("\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00\x00", 12),
                               ByteString("\xFF\xFF\xFF\x00\x00\x00\x00\x00\xFF\xFF\xFF\x00", 12)});

  TBmpSpec Bits32Fields = Bits32;
  Bits32Fields.Compression = 3;
  // In a header of 108 bytes the masks are part of the header, whereas with 40 bytes they follow
  // it.
  Bits32Fields.HeaderSize = 108;
  Bits32Fields.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000};  // R and B swapped
  Bits32Fields.PixelData = BottomUp({ByteString("\xFF\x00\x00\x00\x00\xFF\x00\x00\x00\x00\xFF\x00", 12),
                                     ByteString("\xFF\xFF\xFF\x00\x00\x00\x00\x00\xFF\xFF\xFF\x00", 12)});

  TBmpSpec RLE8 = Bits8;
  RLE8.Compression = 1;
  // Bottom row: a run of 3 of index 3; top row: absolute 0 1 2, padded.
  RLE8.PixelData = ByteString("\x03\x03\x00\x00\x00\x03\x00\x01\x02\x00\x00\x01", 12);

  TBmpSpec RLE4 = Bits4;
  RLE4.Compression = 2;
  // Bottom row: run of 3 of "3 3"; top row: absolute 0 1 2.
  RLE4.PixelData = ByteString("\x03\x33\x00\x00\x00\x03\x01\x20\x00\x01", 10);

  TBmpSpec RLEDelta = RLE8;
  // Skip to (1, 1), a run of 2 of index 1, end of bitmap: the rest is index 0.
  RLEDelta.PixelData = ByteString("\x00\x02\x01\x01\x02\x01\x00\x01", 8);

  const ByteString Expect = "FF000000FF000000FF/FFFFFFFFFFFFFFFFFF";
  const struct {
    const char* Name;
    TBmpSpec Spec;
    // The format after loading need not match the file's depth: 16-bit pixels and 32-bit ones with
    // masks become 24-bit, RLE4 becomes 8-bit.
    TPDFPixelFormat Format;
    ByteString Pixels;
  } Cases[] = {
      {"1-bit", Bits1, pf1bit, "FFFFFF000000FFFFFF/000000FFFFFF000000"},
      {"4-bit", Bits4, pf4bit, Expect},
      {"8-bit", Bits8, pf8bit, Expect},
      {"8-bit top-down", TopDown, pf8bit, Expect},
      {"core header", Core, pf8bit, "FF000000FF000000FF/FFFFFFFFFFFFFFFFFF"},
      {"16-bit 5-5-5", Bits16, pf24bit, "FF000000FF000000FF/FFFFFF000000FFFFFF"},
      {"16-bit 5-6-5", Bits565, pf24bit, "FF000000FF000000FF/FFFFFF000000FFFFFF"},
      {"24-bit", Bits24, pf24bit, "FF000000FF000000FF/FFFFFF000000FFFFFF"},
      {"32-bit", Bits32, pf32bit, "FF000000FF000000FF/FFFFFF000000FFFFFF"},
      {"32-bit bit fields", Bits32Fields, pf24bit, "FF000000FF000000FF/FFFFFF000000FFFFFF"},
      {"RLE8", RLE8, pf8bit, Expect},
      {"RLE4", RLE4, pf8bit, Expect},
      {"RLE delta", RLEDelta, pf8bit, "FF000000FF0000FF00/FF0000FF0000FF0000"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPDFDIBitmap B;
    ASSERT_TRUE(B.LoadFromString(MakeBMP(C.Spec)));
    EXPECT_EQ(B.GetPixelFormat(), C.Format);
    EXPECT_EQ(B.GetWidth(), 3);
    EXPECT_EQ(B.GetHeight(), 2);
    EXPECT_EQ(RGBText(B), C.Pixels);
    // Saved and read again, the picture is the same.
    TPDFDIBitmap Again;
    ASSERT_TRUE(Again.LoadFromString(B.SaveToString()));
    EXPECT_EQ(RGBText(Again), C.Pixels);
  }
}

TEST(TPDFDIBitmap, DamagedFilesAreRefused) {
  TBmpSpec Good;
  Good.Width = 2;
  Good.Height = 2;
  Good.Bits = 8;
  Good.Palette = kFourColours;
  Good.PixelData = BottomUp({ByteString("\x00\x01", 2), ByteString("\x02\x03", 2)});
  const ByteString GoodFile = MakeBMP(Good);
  // With changes the description before the file is built; Patched overwrites four bytes of the
  // finished file, for header fields the description would otherwise fill in correctly.
  auto With = [&](auto AChange) {
    TBmpSpec S = Good;
    AChange(S);
    return MakeBMP(S);
  };
  auto Patched = [&](size_t APos, uint32_t AValue) {
    ByteString F = GoodFile;
    ByteString V;
    Put32(V, AValue);
    F.replace(APos, 4, V);
    return F;
  };
  // Offsets count from the start of the file: the pixel offset is at 10 and the header size at 14,
  // after a 14-byte file header. The palette cut keeps 6 bytes, one and a half entries. The most
  // negative height matters because its sign cannot be changed in 32 bits.
  const struct {
    const char* Name;
    ByteString File;
  } Cases[] = {
      {"empty", ""},
      {"not BM", "XX" + GoodFile.substr(2)},
      {"file header only", GoodFile.substr(0, 14)},
      {"truncated pixels", GoodFile.substr(0, GoodFile.size() - 5)},
      {"truncated palette", GoodFile.substr(0, 14 + 40 + 6)},
      {"header size 0", Patched(14, 0)},
      {"header size beyond the file", Patched(14, 0x7FFFFFFF)},
      {"header size 20", Patched(14, 20)},
      {"pixel offset beyond the file", Patched(10, 0xFFFFFFF0)},
      {"pixel offset inside the header", Patched(10, 20)},
      {"width 0", With([](TBmpSpec& S) { S.Width = 0; })},
      {"negative width", With([](TBmpSpec& S) { S.Width = -2; })},
      {"height 0", With([](TBmpSpec& S) { S.Height = 0; })},
      {"huge size", With([](TBmpSpec& S) {
         S.Width = 0x7FFFFFFF;
         S.Height = 0x7FFFFFFF;
       })},
      {"width times stride wraps", With([](TBmpSpec& S) {
         // Times 4 this is 0x100000004, which in 32 bits would be just 4 and pass for a tiny
         // picture.
         S.Width = 0x40000001;
         S.Height = 4;
       })},
      {"most negative height", With([](TBmpSpec& S) { S.Height = INT32_MIN; })},
      {"bit depth 7", With([](TBmpSpec& S) { S.Bits = 7; })},
      {"bit depth 0", With([](TBmpSpec& S) { S.Bits = 0; })},
      {"JPEG coding", With([](TBmpSpec& S) { S.Compression = 4; })},
      {"RLE8 at 4 bits", With([](TBmpSpec& S) {
         S.Bits = 4;
         S.Compression = 1;
       })},
      {"top-down RLE", With([](TBmpSpec& S) {
         // Run-length coded rows are stored from the bottom, so a negative height contradicts the
         // coding.
         S.Height = -2;
         S.Compression = 1;
       })},
      {"RLE absolute run past the end", With([](TBmpSpec& S) {
         S.Compression = 1;
         // The count announces 255 literal bytes, but only two follow.
         S.PixelData = ByteString("\x00\xFF\x01\x02", 4);
       })},
      {"bit fields at 8 bits", With([](TBmpSpec& S) { S.Compression = 3; })},
      {"bit fields without masks", ByteString("BM") + GoodFile.substr(2, 12) + [] {
         // The header describes one 32-bit pixel with bit fields and the file ends right after it,
         // where the masks should begin.
         ByteString H;
         Put32(H, 40);
         Put32(H, 1);
         Put32(H, 1);
         H += ByteString("\x01\x00\x20\x00", 4);
         Put32(H, 3);
         return H;
       }()},
  };
  for (const auto& C : Cases) {
    TPDFDIBitmap B;
    EXPECT_FALSE(B.LoadFromString(C.File)) << C.Name;
    // A refused file must leave no half-read picture behind.
    EXPECT_TRUE(B.Empty()) << C.Name;
  }
  TPDFDIBitmap B;
  // The unchanged file loads, so the refusals above come from the single change in each case.
  EXPECT_TRUE(B.LoadFromString(GoodFile));
  // A colour count far beyond the depth is bounded by the depth.
  EXPECT_TRUE(B.LoadFromString(With([](TBmpSpec& S) { S.ColorsUsed = 0xFFFFFFFF; })));
  EXPECT_EQ(B.Palette.size(), 4u);
}

TEST(TPDFDIBitmap, RLEWritesStayInsideThePicture) {
  TBmpSpec S;
  S.Width = 2;
  S.Height = 2;
  S.Bits = 8;
  S.Compression = 1;
  S.Palette = kFourColours;
  // Long runs, deltas far outside, an absolute run longer than the row and
  // data that never ends the bitmap.
  S.PixelData = ByteString("\xFF\x01\x00\x02\xFF\xFF\x00\x05\x02\x02\x02\x02\x02\x00\x00\x00\xFF\x03", 18);
  TPDFDIBitmap B;
  ASSERT_TRUE(B.LoadFromString(MakeBMP(S)));
  EXPECT_EQ(RGBText(B), "FF0000FF0000/00FF0000FF00");
}

TEST(TPDFDIBitmap, DecodeLimitRefusesLargePictures) {
  TBmpSpec S;
  S.Width = 100;
  S.Height = 100;
  S.Bits = 1;
  S.Palette = {0, 0xFFFFFF};
  // A row of 100 bits takes 13 bytes, padded to 16, so the picture needs 1600 bytes and these
  // 10000 are ample. Only the limit can cause the refusal.
  S.PixelData = ByteString(100 * 4 * 4 * 100 / 16, '\0');
  // The picture has 10000 pixels, twice this limit. The setting is not tied to one bitmap, so it
  // has to be put back to 0 for later loads. The check in between does not stop the test on
  // failure, so that line is still reached.
  SetImagePixelLimit(5000);
  TPDFDIBitmap B;
  EXPECT_FALSE(B.LoadFromString(MakeBMP(S)));
  SetImagePixelLimit(0);
  EXPECT_TRUE(B.LoadFromString(MakeBMP(S)));
}
