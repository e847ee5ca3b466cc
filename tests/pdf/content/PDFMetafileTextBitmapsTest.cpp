// The metafile converter's fonts, text records and bitmap records, and the
// WMF reader, on metafiles built record by record.
#include <gtest/gtest.h>

#include <fstream>

#include "EMFBuilderSupport.h"
#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFMetafile.h"
#include "pdf/content/PDFMetafileReader.h"
#include "platform/FontServices.h"

using namespace zembra;
using emftest::TEMFBuilder;

namespace {

// The high bit of a handle marks a stock object in EMF records, so kStock | 7 selects the stock
// BLACK_PEN without a record that creates a pen.
constexpr int32_t kStock = int32_t(0x80000000u);

// Tests that depend on the glyph widths or metrics of this face skip without it, since a
// substitute face would change the expected numbers.
bool HaveLiberation() { return platform::IsFontFaceInstalled(u"Liberation Sans"); }

// The text lines of the content that show text (Tj or TJ).
std::vector<ByteString> ShowLines(const ByteString& AContent) {
  // A last line without a newline still counts, because End falls back to the content's size. The
  // size check comes before the compare so that Line.size() - 3 cannot wrap round, and it requires
  // at least one character of operand before the operator.
  std::vector<ByteString> Out;
  size_t Start = 0;
  while (Start < AContent.size()) {
    size_t End = AContent.find('\n', Start);
    if (End == ByteString::npos) End = AContent.size();
    const ByteString Line = AContent.substr(Start, End - Start);
    if (Line.size() > 3 && (Line.compare(Line.size() - 3, 3, " Tj") == 0 || Line.compare(Line.size() - 3, 3, " TJ") == 0))
      Out.push_back(Line);
    Start = End + 1;
  }
  return Out;
}

// Returns the first match without its newline, or an empty string if there is none. An exact
// comparison therefore fails when the operator is missing, but says nothing about later lines with
// the same ending.
ByteString LineEndingWith(const ByteString& AContent, const ByteString& ASuffix) {
  size_t Start = 0;
  while (Start < AContent.size()) {
    size_t End = AContent.find('\n', Start);
    if (End == ByteString::npos) End = AContent.size();
    const ByteString Line = AContent.substr(Start, End - Start);
    if (Line.size() >= ASuffix.size() && Line.compare(Line.size() - ASuffix.size(), ASuffix.size(), ASuffix) == 0)
      return Line;
    Start = End + 1;
  }
  return ByteString();
}

}  // namespace

// Record 22 sets the alignment: 24 is the baseline, plus 6 for centred or 2 for right. The two
// advances of 50 make a run 100 wide, so from reference x 100 centred text starts at 50 and
// right-aligned text at 0. The number in the TJ array is in thousandths of the font size and is
// subtracted: "i" is 222 wide and an advance of 50 at size 20 is 2500, so 222 - 2500 gives -2278.
// Nothing follows the second "i", so it needs no adjustment.
TEST(TPDFMetafileText, WinAnsiTextSpacingAndAlignment) {
  if (!HaveLiberation()) GTEST_SKIP() << "Liberation Sans is not installed";
  struct {
    const char* Name;
    std::function<void(TEMFBuilder&)> Build;
    const char* Show;
    const char* Tm;
  } const kCases[] = {
      {"plain baseline text", [](TEMFBuilder& B) { B.Rec(22, {24}).TextW(100, 500, u"Ab"); }, "(Ab) Tj", "1 0 0 1 100 500 Tm"},
      {"a no-break space is a space and U+00C0 a WinAnsi byte",
       [](TEMFBuilder& B) { B.Rec(22, {24}).TextW(100, 500, u"\u00C0\u00A0b"); }, "(\\300 b) Tj", "1 0 0 1 100 500 Tm"},
      {"advances become TJ adjustments",
       [](TEMFBuilder& B) { B.Rec(22, {24}).TextW(100, 500, u"ii", {50, 50}); }, "[(i)-2278 (i)] TJ",
       "1 0 0 1 100 500 Tm"},
      {"centred on the reference point",
       [](TEMFBuilder& B) { B.Rec(22, {6 + 24}).TextW(100, 500, u"ii", {50, 50}); }, "[(i)-2278 (i)] TJ",
       "1 0 0 1 50 500 Tm"},
      {"right aligned", [](TEMFBuilder& B) { B.Rec(22, {2 + 24}).TextW(100, 500, u"ii", {50, 50}); },
       "[(i)-2278 (i)] TJ", "1 0 0 1 0 500 Tm"},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Name);
    TEMFBuilder B;
    // Font only creates object 1; record 37 must select it before the text of the case is drawn.
    B.Font(1, u"Liberation Sans", -20).Rec(37, {1});
    C.Build(B);
    emftest::TConversion Conv;
    const ByteString Content = Conv.Run(B.Bytes());
    ASSERT_EQ(Conv.Fonts.size(), 1u);
    const std::vector<ByteString> Shows = ShowLines(Content);
    ASSERT_EQ(Shows.size(), 1u) << Content;
    EXPECT_EQ(Shows[0], C.Show);
    EXPECT_EQ(LineEndingWith(Content, " Tm"), C.Tm);
    EXPECT_NE(Content.find("/" + Conv.Fonts[0]->GetName() + " 20 Tf"), ByteString::npos);
    EXPECT_EQ(emftest::QBalance(Content), 0);
  }
}

// A negative height gives the em directly, so -112 is size 112. A positive one covers ascent plus
// descent and has to be divided by their sum: 112 / 1.117 is about 100.3, written as 100.
TEST(TPDFMetafileText, APositiveHeightIsTheCellsAndANegativeOneTheEms) {
  if (!HaveLiberation()) GTEST_SKIP() << "Liberation Sans is not installed";
  // Liberation Sans: ascent and descent (the clipping ones) 1.117 em.
  for (const auto& [Height, Size] : {std::pair<int32_t, const char*>{-112, " 112 Tf"}, {112, " 100 Tf"}}) {
    SCOPED_TRACE(Height);
    TEMFBuilder B;
    B.Font(1, u"Liberation Sans", Height).Rec(37, {1}).Rec(22, {24}).TextW(100, 500, u"Ab");
    emftest::TConversion Conv;
    const ByteString Content = Conv.Run(B.Bytes());
    ASSERT_EQ(Conv.Fonts.size(), 1u);
    EXPECT_NE(Content.find("/" + Conv.Fonts[0]->GetName() + Size), ByteString::npos)
        << Content;
  }
}

TEST(TPDFMetafileText, GreekTextMakesOneSubsetFontPerRecord) {
  if (!HaveLiberation()) GTEST_SKIP() << "Liberation Sans is not installed";
  TEMFBuilder B;
  B.Font(1, u"Liberation Sans", -20).Rec(37, {1}).Rec(22, {24});
  B.TextW(10, 500, u"\u0391\u03BB\u03C6\u03B1").TextW(10, 600, u"\u0391\u03B2");
  emftest::TConversion Conv;
  const ByteString Content = Conv.Run(B.Bytes());
  // One font comes from the font record itself and one subset from each of the two text records.
  // Both texts contain U+0391, so the count also shows that a subset is not reused by the next
  // record.
  ASSERT_EQ(Conv.Fonts.size(), 3u);
  auto* Subset = Conv.Fonts[1];
  EXPECT_EQ(Subset->GetFontType(), ftSubset);
  // Drawn at 1/1000 of the size.
  EXPECT_NE(Content.find("/" + Subset->GetName() + " 0.02 Tf"), ByteString::npos) << Content;
  EXPECT_EQ(ShowLines(Content).size(), 2u);
}

// Glyph indexes the font's first code cannot turn into WinAnsi characters
// show as "?" on the page, and the raster device draws the same "?" outlines,
// not the outlines of characters the page never shows.
TEST(TPDFMetafileText, GlyphIndexesOutsideWinAnsiLookTheSameRasterised) {
  if (!HaveLiberation()) GTEST_SKIP() << "Liberation Sans is not installed";
  auto Build = [] {
    TEMFBuilder B;
    B.Font(1, u"Liberation Sans", -20).Rec(37, {1}).Rec(22, {24});
    // Option 0x10 is ETO_GLYPH_INDEX: the two values are glyph numbers in the font, not Unicode
    // characters.
    B.TextW(10, 500, u"\u02A3\u02A2", {}, 0x10);
    return B.Bytes();
  };
  emftest::TConversion Vector;
  const std::vector<ByteString> Shows = ShowLines(Vector.Run(Build()));
  ASSERT_EQ(Shows.size(), 1u);
  EXPECT_EQ(Shows[0], "(\?\?) Tj");
  emftest::TConversion Raster;
  const ByteString Outlines = Raster.Run(Build(), true, true);
  // Text has to arrive as paths here; a remaining show operator would mean that the glyphs were
  // not turned into outlines.
  EXPECT_TRUE(ShowLines(Outlines).empty());
  // Two question marks: two contours each (the hook and the dot).
  size_t Figures = 0;
  // Each contour opens with one moveto, so counting " m" line ends counts contours. The ++At steps
  // past the match just found; without it find would return the same position for ever.
  for (size_t At = 0; (At = Outlines.find(" m\n", At)) != ByteString::npos; ++At) ++Figures;
  EXPECT_EQ(Figures, 4u) << Outlines;
}

// Style faces are looked up among the installed family names: the full name
// of a style ("Liberation Sans Bold") is no family, so the style goes into
// the suffix.
TEST(TPDFMetafileText, FontNamesStylesAndSharing) {
  if (!HaveLiberation()) GTEST_SKIP() << "Liberation Sans is not installed";
  struct {
    const char16_t* Face;
    int32_t Weight;
    bool Italic;
    const char* Name;
  } const kCases[] = {
      {u"Liberation Sans", 400, false, "Liberation Sans"},
      {u"Liberation Sans", 700, false, "Liberation Sans [Bold]"},
      {u"Liberation Sans", 700, true, "Liberation Sans [BoldItalic]"},
      {u"Liberation Sans", 400, true, "Liberation Sans [Italic]"},
      {u"No Such Face Here", 700, true, "Arial [BoldItalic]"},
  };
  for (const auto& C : kCases) {
    TEMFBuilder B;
    // The two objects differ only in height and neither is selected, yet exactly one PDF font must
    // result. Size belongs to the Tf operator, so face and style decide the sharing, and the font
    // record alone is enough to make the font.
    B.Font(1, C.Face, -20, C.Weight, C.Italic).Font(2, C.Face, -40, C.Weight, C.Italic);
    emftest::TConversion Conv;
    Conv.Run(B.Bytes());
    ASSERT_EQ(Conv.Fonts.size(), 1u) << C.Name;
    EXPECT_EQ(Conv.Fonts[0]->GetFontName(), C.Name);
  }
}

// The converter is built by hand because embedding and the no-embed list have to be set before
// Convert runs. Conv still provides the document and collects the fonts made.
TEST(TPDFMetafileText, NoEmbedListAndEmbedding) {
  if (!HaveLiberation()) GTEST_SKIP() << "Liberation Sans is not installed";
  for (bool Listed : {false, true}) {
    TEMFBuilder B;
    B.Font(1, u"Liberation Sans", -20);
    emftest::TConversion Conv;
    TPDFMetafile Converter(&Conv.Doc.S, Conv.Made);
    Converter.SetEmbedFonts(true);
    if (Listed) Converter.SetNoEmbedFontList("<ZMLNoEmbedFont>Liberation Sans</ZMLNoEmbedFont>");
    ByteString Content;
    ASSERT_TRUE(Converter.Convert(B.Bytes(), Content));
    ASSERT_EQ(Conv.Fonts.size(), 1u);
    TPDFDictionary* Descriptor = Conv.Fonts[0]->GetFontDict()->DictFor("FontDescriptor");
    ASSERT_NE(Descriptor, nullptr);
    // FontFile2 holds an embedded TrueType program. The descriptor must exist in both rounds, but
    // only the unlisted face may carry the program.
    EXPECT_EQ(Descriptor->ValueFor("FontFile2") != nullptr, !Listed);
  }
}

TEST(TPDFMetafileText, UpdatedCurrentPositionContinuesAfterTheText) {
  if (!HaveLiberation()) GTEST_SKIP() << "Liberation Sans is not installed";
  TEMFBuilder B;
  // Alignment bit 1 is TA_UPDATECP: text starts at the current position, set here to 100,500 by
  // record 27, and moves it on afterwards. The point 1,1 in the text record must therefore be
  // ignored.
  B.Font(1, u"Liberation Sans", -20).Rec(37, {1}).Rec(22, {24 + 1}).Rec(27, {100, 500});
  B.TextW(1, 1, u"ii", {50, 50}).Rec(37, {kStock | 7}).Rec(54, {300, 500});
  emftest::TConversion Conv;
  const ByteString Content = Conv.Run(B.Bytes());
  EXPECT_EQ(LineEndingWith(Content, " Tm"), "1 0 0 1 100 500 Tm");
  // "ii" is 2 x 222 / 1000 x 20 wide in the font: the line starts there.
  EXPECT_EQ(LineEndingWith(Content, " l S"), "109 500 m 300 500 l S");
}

// ---------------------------------------------------------------------------
// Bitmaps

namespace {

// A bottom-up 24-bit DIB (header and bits) of one colour.
ByteString SolidDIB(int32_t AW, int32_t AH, uint32_t ARGB) {
  // DIB pixels are stored blue, green, red, and the value's bits 16 to 23 are written first.
  // Colours passed in thus have red in the low byte, like a COLORREF: 0xFF0000 is blue and
  // 0x0000FF red.
  ByteString D;
  // The fourth value packs two 16-bit fields, low word first: 1 plane and 0x18 = 24 bits per
  // pixel. The positive height is what makes the rows bottom-up.
  TEMFBuilder::I32s(D, {40, AW, AH, 0x00180001, 0, 0, 0, 0, 0, 0});
  // DIB rows are padded to a multiple of four bytes: 10 pixels take 30 bytes and become 32, while
  // 4 pixels take 12 and need no padding.
  const int32_t Row = (AW * 3 + 3) / 4 * 4;
  for (int32_t Y = 0; Y < AH; ++Y) {
    ByteString R;
    for (int32_t X = 0; X < AW; ++X) {
      R += char((ARGB >> 16) & 0xFF);
      R += char((ARGB >> 8) & 0xFF);
      R += char(ARGB & 0xFF);
    }
    R.resize(size_t(Row), '\0');
    D += R;
  }
  return D;
}

// A block-transfer record of AType: destination 0,0,AW,AH, the operation,
// source 0,0 (and source size for the stretching forms), the DIB.
ByteString Blt(uint32_t AType, uint32_t ARop, int32_t AW, int32_t AH, const ByteString& ADIB) {
  // The offsets in the record count from its start, including the 8 bytes of type and size that P
  // leaves out. The 19 values and four bitmap fields take 92 bytes, which gives 100 for BitBlt
  // (76); the source size adds 8 for the other forms. The DIB must follow directly, its 40-byte
  // header first and then its bits. An empty DIB leaves all four fields zero, meaning no source.
  const bool Stretch = AType != 76;
  const uint32_t Fixed = Stretch ? 108 : 100;
  ByteString P;
  TEMFBuilder::I32s(P, {0, 0, -1, -1, 0, 0, AW, AH, int32_t(ARop), 0, 0, 1, 0, 0, 1, 0, 0, 0, 0});
  if (ADIB.empty())
    TEMFBuilder::I32s(P, {0, 0, 0, 0});
  else
    TEMFBuilder::I32s(P, {int32_t(Fixed), 40, int32_t(Fixed + 40), int32_t(ADIB.size() - 40)});
  if (Stretch) TEMFBuilder::I32s(P, {AW, AH});
  return P + ADIB;
}

TPDFDictionary* ImageDict(emftest::TConversion& AConv, size_t AIndex) {
  return AConv.Bitmaps.at(AIndex)->GetImageDictionary();
}

}  // namespace

// Size and operation together decide the compression. A plain copy of 100 x 100 becomes a JPEG and
// one of 64 x 64 does not. SRCAND stays lossless even at 100 x 100, since lossy samples would no
// longer match a hidden colour exactly. Rop 170 is the 0xAA in 0x00AA0029, the operation that
// leaves the destination as it is.
TEST(TPDFMetafileBitmaps, BlockTransfersAndMasks) {
  struct {
    const char* Name;
    uint32_t Rop;
    int32_t Size;
    bool Jpeg;
    bool Mask;
  } const kCases[] = {
      {"SRCCOPY of 100 x 100 is a JPEG without mask", 0x00CC0020, 100, true, false},
      {"SRCAND is lossless with white hidden", 0x008800C6, 100, false, true},
      {"SRCCOPY of 64 x 64 stays lossless", 0x00CC0020, 64, false, false},
      {"rop 170 hides every colour", 0x00AA0029, 10, false, true},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Name);
    TEMFBuilder B;
    B.Raw(76, Blt(76, C.Rop, C.Size, C.Size, SolidDIB(C.Size, C.Size, 0x336699)));
    emftest::TConversion Conv;
    const ByteString Content = Conv.Run(B.Bytes());
    ASSERT_EQ(Conv.Bitmaps.size(), 1u);
    TPDFDictionary* D = ImageDict(Conv, 0);
    EXPECT_EQ(D->NameFor("Filter") == "DCTDecode", C.Jpeg);
    EXPECT_EQ(D->ValueFor("Mask") != nullptr, C.Mask);
    EXPECT_NE(Content.find("/" + Conv.Bitmaps[0]->GetName() + " Do"), ByteString::npos);
  }
}

// Without a source only the brush and the destination take part. PATCOPY fills with the brush, rop
// 170 keeps the destination, and white ANDed with the destination changes nothing, so the last two
// must leave the body empty rather than paint a white box.
TEST(TPDFMetafileBitmaps, BrushOperationsWithoutSource) {
  struct {
    const char* Name;
    uint32_t Brush;
    uint32_t Rop;
    const char* Expect;  // nullptr: nothing drawn
  } const kCases[] = {
      {"PATCOPY with a red brush", 0x0000FF, 0x00F00021, "1 0 0 rg"},
      {"rop 170 with a white brush", 0xFFFFFF, 0x00AA0029, nullptr},
      {"white-key with a white brush", 0xFFFFFF, 0x008800C6, nullptr},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Name);
    TEMFBuilder B;
    // Record 39 creates a solid brush as object 1 and record 37 selects it; the transfer that
    // follows uses whichever brush is then current.
    B.Rec(39, {1, 0, int32_t(C.Brush), 0}).Rec(37, {1}).Raw(76, Blt(76, C.Rop, 10, 10, ByteString()));
    emftest::TConversion Conv;
    const ByteString Body = emftest::Body(Conv.Run(B.Bytes()));
    if (C.Expect) {
      EXPECT_NE(Body.find(C.Expect), ByteString::npos) << Body;
      EXPECT_NE(Body.find(" re\nf\n"), ByteString::npos) << Body;
    } else {
      EXPECT_EQ(Body, "") << Body;
    }
  }
}

// In an AlphaBlend record the operation field holds the blend function, with the constant alpha in
// bits 16 to 23. 0x00800000 is alpha 128 and 0x00FF0000 is 255, so three records need two states:
// the first two share one and the third has its own.
TEST(TPDFMetafileBitmaps, AlphaBlendSharesOneGraphicsState) {
  TEMFBuilder B;
  const ByteString DIB = SolidDIB(4, 4, 0xFF0000);
  B.Raw(114, Blt(114, 0x00800000, 4, 4, DIB)).Raw(114, Blt(114, 0x00800000, 4, 4, DIB));
  B.Raw(114, Blt(114, 0x00FF0000, 4, 4, DIB));
  emftest::TConversion Conv;
  const ByteString Content = Conv.Run(B.Bytes());
  ASSERT_EQ(Conv.States.size(), 2u);
  auto* G = Conv.States[0];
  EXPECT_DOUBLE_EQ(G->Transparency, 128 / 255.0);
  EXPECT_EQ(G->FuncName, "AlphaBlend");
  EXPECT_NE(Content.find("/" + G->GSName + " gs"), ByteString::npos);
  EXPECT_EQ(emftest::QBalance(Content), 0);
}

TEST(TPDFMetafileBitmaps, TransparentBltHidesItsColourAndStretchCrops) {
  {
    TEMFBuilder B;
    // For TransparentBlt the operation field carries the colour to hide, here the colour of the
    // whole bitmap.
    B.Raw(116, Blt(116, 0xFF00FF, 4, 4, SolidDIB(4, 4, 0xFF00FF)));
    emftest::TConversion Conv;
    Conv.Run(B.Bytes());
    ASSERT_EQ(Conv.Bitmaps.size(), 1u);
    EXPECT_NE(ImageDict(Conv, 0)->ValueFor("Mask"), nullptr);
  }
  {
    // A 4 x 4 source cropped to 2 x 2 and stretched to 40 x 40.
    TEMFBuilder B;
    ByteString P = Blt(77, 0x00CC0020, 40, 40, SolidDIB(4, 4, 0x00FF00));
    const uint32_t Two = 2;
    // Bytes 92 to 99 of P are the source width and height, which Blt set to the destination's 40 x
    // 40. Both are overwritten with 2, low byte first, while the DIB itself stays 4 x 4.
    for (int K = 0; K < 2; ++K)
      for (int I = 0; I < 4; ++I) P[size_t(92 + 4 * K + I)] = char((Two >> (8 * I)) & 0xFF);
    B.Raw(77, P);
    emftest::TConversion Conv;
    const ByteString Content = Conv.Run(B.Bytes());
    ASSERT_EQ(Conv.Bitmaps.size(), 1u);
    EXPECT_EQ(Conv.Bitmaps[0]->GetWidth(), 2);
    // PDF measures y upwards, so a 40-unit image at the top of a picture 1000 high has its lower
    // edge at 1000 - 40 = 960.
    EXPECT_NE(Content.find("40 0 0 40 0 960 cm"), ByteString::npos) << Content;
  }
}

// ---------------------------------------------------------------------------
// WMF

namespace {

// Keeps the low 16 bits, so negative values such as a font height of -100 go in as two's
// complement.
void W16(ByteString& S, int32_t V) { TEMFBuilder::U16(S, uint16_t(V)); }

// A placeable WMF of 1000 x 1000 units at 1000 to the inch with ARecords
// (each: function, parameter words).
ByteString MakeWMF(const std::vector<std::pair<uint16_t, std::vector<int32_t>>>& ARecords, bool ABadSum = false) {
  // P is the 22-byte placeable header, H the 18-byte standard header and R the records.
  // DamagedFilesEndCleanly relies on these sizes when it cuts at byte 40.
  ByteString P;
  TEMFBuilder::U32(P, 0x9AC6CDD7);
  for (int V : {0, 0, 0, 1000, 1000, 1000, 0, 0}) W16(P, V);
  uint16_t Sum = 0;
  // The checksum is the XOR of the ten words before it. The casts to uint8_t stop bytes above
  // 0x7F, as in the key, from being sign-extended into the high byte. With this fixed header the
  // sum is 0x54F9.
  for (int I = 0; I < 10; ++I) Sum ^= uint16_t(uint8_t(P[2 * I]) | (uint8_t(P[2 * I + 1]) << 8));
  W16(P, ABadSum ? Sum + 1 : Sum);
  ByteString H;
  // The sixth word declares four object slots, a limit that the test with damaged records
  // deliberately exceeds.
  for (int V : {1, 9, 0x300, 0, 0, 4, 0, 0, 0}) W16(H, V);
  ByteString R;
  for (const auto& [F, Params] : ARecords) {
    // WMF record sizes count 16-bit words and include the two of the size and the one of the
    // function, so a record with one parameter has size 4.
    TEMFBuilder::U32(R, uint32_t(3 + Params.size()));
    W16(R, F);
    for (int32_t V : Params) W16(R, V);
  }
  // The closing record has size 3, function 0 and no parameters.
  TEMFBuilder::U32(R, 3);
  W16(R, 0);
  return P + H + R;
}

}  // namespace

TEST(TPDFMetafileWMF, RecordsBecomeEnhancedRecords) {
  // A red brush, a rectangle, a polygon and Greek text in a Greek font.
  ByteString Font;
  // Builds the 16-bit LOGFONT: five words, eight single-byte fields and a 32-byte face name, 50
  // bytes in all. Character set 0xA1 is Greek and decides how the text bytes are decoded.
  for (int V : {-100, 0, 0, 0, 400}) W16(Font, V);
  // The explicit length is needed because the literal contains zero bytes; without it the string
  // would end at the first one.
  Font += ByteString("\0\0\0\xA1\0\0\0\0", 8);
  Font += "Liberation Sans";
  Font.resize(50, '\0');
  std::vector<int32_t> FontWords;
  for (size_t I = 0; I < Font.size(); I += 2) FontWords.push_back(uint8_t(Font[I]) | (uint8_t(Font[I + 1]) << 8));
  // Most of these calls store their parameters last first: the rectangle is bottom, right, top,
  // left, and the text's y comes before its x. Objects are selected by the slot they were created
  // in, so the brush is 0 and the font 1. The text word 0xE2E1 is stored low byte first and reads
  // as E1 E2.
  const ByteString WMF = MakeWMF({
      {0x02FC, {0, 0x00FF, 0x0000, 0}},       // brush: solid red
      {0x012D, {0}},                          // select it
      {0x041B, {600, 500, 100, 100}},         // rectangle 100,100 - 500,600
      {0x0324, {3, 0, 0, 100, 0, 100, 100}},  // polygon
      {0x02FB, FontWords},                    // Greek font
      {0x012D, {1}},
      {0x012E, {24}},
      {0x0521, {2, 0xE2E1, 800, 200}},        // TEXTOUT "αβ" (1253) at 200,800
  });
  ASSERT_TRUE(IsWMF(WMF));
  const ByteString EMF = ConvertWMFToEMF(WMF);
  ASSERT_TRUE(TEMFReader::IsEMF(EMF));
  TEMFReader Reader(EMF);
  ASSERT_TRUE(Reader.IsValid());
  std::vector<uint32_t> Types;
  TEMFRecord R;
  std::u16string Text;
  // In EMR_EXTTEXTOUTW offset 44 holds the character count and offset 48 the string's position
  // from the start of the record. Reading the text back shows that the Greek bytes have become
  // Unicode.
  while (Reader.Next(R)) {
    Types.push_back(R.Type());
    if (R.Type() == EMR_EXTTEXTOUTW)
      for (uint32_t I = 0; I < R.U32(44); ++I) Text += char16_t(R.U16(R.U32(48) + 2 * I));
  }
  EXPECT_FALSE(Reader.Damaged());
  EXPECT_EQ(Types.front(), uint32_t(EMR_HEADER));
  EXPECT_EQ(Types.back(), uint32_t(EMR_EOF));
  EXPECT_EQ(Text, u"\u03B1\u03B2");
  for (uint32_t T : {EMR_CREATEBRUSHINDIRECT, EMR_RECTANGLE, EMR_POLYGON16, EMR_EXTCREATEFONTINDIRECTW})
    EXPECT_NE(std::find(Types.begin(), Types.end(), T), Types.end()) << T;

  emftest::TConversion Conv;
  const ByteString Body = emftest::Body(Conv.Run(EMF, false));
  ASSERT_TRUE(Conv.Ok);
  // The placeable box is the picture: the rectangle lands where it was.
  EXPECT_NE(Body.find("1 0 0 rg"), ByteString::npos);
  // The bottom edge 600 becomes y = 1000 - 600 = 400, and the box is 500 - 100 = 400 wide and 600
  // - 100 = 500 high.
  EXPECT_NE(Body.find("100 400 400 500 re"), ByteString::npos) << "@@" << Body;
}

// Damage is handled at two levels. A wrong header checksum or empty input gives no EMF at all,
// while bad records behind intact headers still give an EMF that converts.
TEST(TPDFMetafileWMF, DamagedFilesEndCleanly) {
  EXPECT_FALSE(IsWMF(MakeWMF({}, true)));
  EXPECT_TRUE(ConvertWMFToEMF(MakeWMF({}, true)).empty());
  EXPECT_TRUE(ConvertWMFToEMF("").empty());
  // A record of 0 words, one claiming the whole address space, a count far
  // beyond its record, and a full object table.
  std::vector<std::pair<uint16_t, std::vector<int32_t>>> Records = {
      {0x0324, {0x7FFF, 1, 2}},
      {0x0538, {0x7FFF, 1}},
      {0x0A32, {10, 10, 0x7FFF, 6, 0, 0, 10, 10}},
  };
  // Ten brushes are created without any being deleted, six more than the four slots that MakeWMF
  // declares.
  for (int I = 0; I < 10; ++I) Records.push_back({0x02FC, {0, 0, 0, 0}});
  ByteString WMF = MakeWMF(Records);
  const ByteString EMF = ConvertWMFToEMF(WMF);
  ASSERT_FALSE(EMF.empty());
  emftest::TConversion Conv;
  Conv.Run(EMF, false);
  EXPECT_TRUE(Conv.Ok);
  // The first 40 bytes are just the two headers, so the bare size word appended next is the whole
  // record area. 0xFFFFFFFF words would also overflow 32 bits when doubled into bytes.
  ByteString Cut = WMF.substr(0, 40);
  TEMFBuilder::U32(Cut, 0xFFFFFFFF);
  EXPECT_FALSE(ConvertWMFToEMF(Cut).empty());
  // A size of zero would leave a reader on the same record for ever, so this case also checks that
  // the conversion ends.
  ByteString Zero = WMF.substr(0, 40);
  TEMFBuilder::U32(Zero, 0);
  EXPECT_FALSE(ConvertWMFToEMF(Zero).empty());
  // The output limit cuts at a record and still ends with EMR_EOF.
  const ByteString Small = ConvertWMFToEMF(WMF, 200);
  TEMFReader Reader(Small);
  TEMFRecord R;
  uint32_t Last = 0;
  while (Reader.Next(R)) Last = R.Type();
  EXPECT_EQ(Last, uint32_t(EMR_EOF));
  // The closing EMR_EOF record takes 20 bytes and may go beyond the limit of 200, hence 220.
  EXPECT_LE(Small.size(), 220u);
}

// ---------------------------------------------------------------------------
// The image object's metafile road

TEST(TPDFMetafileImage, FormXObjectWithProportionsAndResources) {
  // The frame is given in hundredths of a millimetre, so this one is 200 x 100 mm. At 96 pixels to
  // the inch that is 756 x 378 for the bitmap, and at 72 points to the inch 567 x 283 for the
  // form.
  TEMFBuilder B(20000, 10000, 2000, 1000, 200, 100);
  B.Font(1, u"Liberation Sans", -40).Rec(37, {1}).Rec(22, {24}).TextW(100, 500, u"Form \u03B1");
  B.Raw(114, Blt(114, 0x00800000, 4, 4, SolidDIB(4, 4, 0xFF0000)));
  // Doc is declared outside the inner block so that it outlives both images, which hold a pointer
  // to its member S.
  imagetest::TImageDoc Doc;
  {
    // Rasterised: a bitmap of the frame's size at 96 pixels to the inch.
    TPDFImage Raster(&Doc.S, "Raster");
    TMemoryStream Rasterise(B.Bytes());
    ASSERT_TRUE(Raster.NewEMFFromStream(Rasterise, 0, 1));
    EXPECT_EQ(Raster.GetImageType(), itBMP);
    EXPECT_EQ(Raster.GetWidth(), 756);
    EXPECT_EQ(Raster.GetHeight(), 378);
    // In the bitmap the text is already pixels, so no font may be left attached to the image.
    EXPECT_TRUE(Raster.GetIncludedFonts().empty());
    TPDFImage Image(&Doc.S, "Im");
    TMemoryStream In(B.Bytes());
    ASSERT_TRUE(Image.NewEMFFromStream(In, 1, 0));
    EXPECT_EQ(Image.GetWidth(), 567);
    EXPECT_EQ(Image.GetHeight(), 283);
    TPDFDictionary* D = Image.GetImageDictionary();
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->NameFor("Subtype"), "Form");
    // The form's box keeps only the proportions of the frame, 2 to 1, not its size in points.
    EXPECT_EQ(D->ValueFor("BBox")->Output(), "[ 0 0 2 1 ]");
    TPDFDictionary* Resources = D->DictFor("Resources");
    ASSERT_NE(Resources, nullptr);
    // Only the font checks depend on the installed face. "Form " uses the plain font and the alpha
    // a subset, which makes two, the subset second. The graphics state and the bitmap come from
    // the AlphaBlend record and are checked on every machine.
    if (HaveLiberation()) {
      ASSERT_EQ(Image.GetIncludedFonts().size(), 2u);
      const ByteString Font = static_cast<TPDFFont*>(Image.GetIncludedFonts()[1])->GetName();
      EXPECT_NE(Resources->DictFor("Font")->ValueFor(Font), nullptr);
    }
    ASSERT_EQ(Image.GetIncludedGS().size(), 1u);
    const ByteString GS = static_cast<TEMFGraphicState*>(Image.GetIncludedGS()[0])->GSName;
    EXPECT_NE(Resources->DictFor("ExtGState")->ValueFor(GS), nullptr);
    EXPECT_EQ(Resources->DictFor("XObject")->Count(), 1);
    // The stream is the converter's content, compressed.
    EXPECT_EQ(D->NameFor("Filter"), "FlateDecode");
  }
  // The image freed the fonts, images and states it made (the sanitizer
  // build checks).
}

// The second argument decides the result: 0 keeps the metafile as a form and -1 rasterises it. The
// metafile draws only a rectangle, so no font is needed and the test does not skip.
TEST(TPDFMetafileImage, ImageReaderTakesMetafilesAsForms) {
  imagetest::TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  TEMFBuilder B;
  B.Rec(43, {0, 0, 500, 500});
  TMemoryStream In(B.Bytes());
  ASSERT_EQ(Image.NewImageFromStream(In, 0), 1);
  EXPECT_EQ(Image.GetImageType(), itEMF);
  TMemoryStream Again(B.Bytes());
  TPDFImage Raster(&Doc.S, "Im2");
  ASSERT_EQ(Raster.NewImageFromStream(Again, -1), 1);
  EXPECT_EQ(Raster.GetImageType(), itBMP);
  // 100 mm at 96 pixels to the inch.
  EXPECT_EQ(Raster.GetWidth(), 378);
}

// A frame of any size gives a bounded bitmap: one of 2 km by 1 km is drawn at
// fewer pixels to the inch, 4096 pixels on its longer side, and keeps its size
// through its resolution.
TEST(TPDFMetafileImage, RasterisedHugeFrameGivesABoundedBitmap) {
  imagetest::TImageDoc Doc;
  // 200000000 hundredths of a millimetre are 2 km, which at 96 pixels to the inch would be over
  // 7.5 million pixels across.
  TEMFBuilder B(200000000, 100000000);
  B.Rec(43, {0, 0, 500, 500});
  TMemoryStream In(B.Bytes());
  TPDFImage Raster(&Doc.S, "Im");
  ASSERT_EQ(Raster.NewImageFromStream(In, -1), 1);
  EXPECT_EQ(Raster.GetImageType(), itBMP);
  EXPECT_EQ(Raster.GetWidth(), 4096);
  EXPECT_EQ(Raster.GetHeight(), 2048);
  // The resolution must fall below 96 because the pixel count was capped, but it may not reach
  // zero.
  EXPECT_GE(Raster.GetHorizontalDPI(), 1);
  EXPECT_LT(Raster.GetHorizontalDPI(), 96);
}
