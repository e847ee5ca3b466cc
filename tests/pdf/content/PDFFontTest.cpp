// Font objects: the standard fonts, loaded font dictionaries (hostile ones
// included), widths, text preparation, kerning and the painter's text lines
// and measurement.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/PDFObjects.h"
#include "tests/pdf/content/PDFFontTestSupport.h"

namespace zembra {
namespace {

using test::FontStructure;

// Checks font objects first by themselves and then through the painter that draws with them. A
// font is filled either by name or from a parsed dictionary behind a reference; widths, codes,
// kerning and metrics are then read from it. The painter tests share a fixture with Helvetica
// selected at size 12 and compare both measured lengths and the exact operators in GetSource. Font
// widths are in thousandths of the font size, so expected lengths are width sums times size over
// 1000.
TEST(PDFFontStandardTest, HelveticaWidthsMetricsAndEncoding) {
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  ASSERT_TRUE(F.NewStandardFont("Helvetica", 5));
  EXPECT_EQ(F.FFontType, ftStandard);
  ASSERT_NE(F.FIndRef, nullptr);
  EXPECT_EQ(S.Text(F.FIndRef), "<<\n/Type /Font\n/Subtype /Type1\n/BaseFont /Helvetica\n/Encoding /WinAnsiEncoding\n>>\n");
  // Widths starts at FirstChar, so a code's width sits at index code - 24, as for code 160 below.
  EXPECT_EQ(F.FirstChar, 24);
  EXPECT_EQ(F.LastChar, 255);
  EXPECT_EQ(F.CharWidth(u'A'), 667);
  EXPECT_EQ(F.CharWidth(0x20AC), 556);  // Euro, code 128
  // Code 160 measures as a space, but U+00A0 is not in the encoding map.
  EXPECT_EQ(F.Widths[160 - 24], 278);
  EXPECT_EQ(F.CharWidth(0xA0), 0);
  EXPECT_EQ(F.FixWideText(u"a\u00A0b"), u"ab");
  // A byte string already holds codes, so byte A0 stays, while the wide form above drops the
  // character for want of a code.
  EXPECT_EQ(F.FixText("a\xA0" "b"), "a\xA0" "b");
  EXPECT_EQ(F.FAscent, 718);
  EXPECT_EQ(F.FDescent, -207);
  EXPECT_EQ(F.FBound.Left, -166);
  EXPECT_EQ(F.FBound.Top, 931);
  EXPECT_EQ(F.GetCharacterCodes(u"H\u20ACllo"), "H\x80llo");
  // A character the encoding lacks is left out of the text, wherever it
  // stands (a pair of surrogates is one character, a lone one stands for
  // itself); a text the font draws whole comes back as it is.
  EXPECT_EQ(F.FixWideText(u"\u0416a\U0001F600b\xD800"
                          u"c\u00E9"),
            u"abc\u00E9");
  EXPECT_EQ(F.FixWideText(u"abc \u00E9"), u"abc \u00E9");
  EXPECT_EQ(F.FixWideText(u""), u"");
  EXPECT_TRUE(F.CanDrawText(u"abc \u00E9\u20AC"));
  EXPECT_FALSE(F.CanDrawText(u"ab\U0001F600"));
  // Codes of characters the encoding lacks are the code of the blank.
  EXPECT_EQ(F.GetCharacterCodes(u"H\u0416llo\U0001F600"), "H llo");
}

TEST(PDFFontStandardTest, SymbolAndDingbatsUseTheirBuiltInCodes) {
  FontStructure S;
  TPDFFont Symbol(&S.Structure, "F1");
  Symbol.NewStandardFont("Symbol", 13);
  EXPECT_EQ(Symbol.CharWidth(0x0391), 722);  // Alpha at code 65
  EXPECT_EQ(Symbol.GetCharacterCodes(u"\u03B1\u03C0"), "ap");
  // No Encoding entry is written, since the codes are the ones built into the font.
  EXPECT_EQ(S.Text(Symbol.FIndRef), "<<\n/Type /Font\n/Subtype /Type1\n/BaseFont /Symbol\n>>\n");
  TPDFFont Dingbats(&S.Structure, "F2");
  Dingbats.NewStandardFont("ZapfDingbats", 14);
  EXPECT_EQ(Dingbats.CharWidth(32), 278);
  EXPECT_EQ(Dingbats.CharWidth(33), 974);
  EXPECT_EQ(Dingbats.GetCharacterCodes(u"!"), "!");
}

TEST(PDFFontStandardTest, WidthLookupAnswersCodesAddedInAnyOrder) {
  TZembraWidthLookup L;
  L.AddWidth(300, 7);
  L.AddWidth(65, 5);
  EXPECT_EQ(L.GetWidth(65), 5);
  EXPECT_EQ(L.GetWidth(300), 7);
  EXPECT_EQ(L.GetWidth(66), 0);
  L.AddWidth(66, 9);  // added after a lookup: sorted again
  EXPECT_EQ(L.GetWidth(66), 9);
  // Adds 60000 down to 57001 with widths 0 to 2999. The width 0 at 60000 looks the same as a
  // missing entry, so the check at 57001 (60000 - 2999) is the telling one.
  for (int I = 0; I < 3000; ++I) L.AddWidth(static_cast<uint16_t>(60000 - I), I);
  EXPECT_EQ(L.GetWidth(60000), 0);
  EXPECT_EQ(L.GetWidth(57001), 2999);
  // The first width added for a value counts; values at the ends of the
  // range and of a page of 256 are answered like any other.
  L.AddWidth(65, 11);
  L.AddWidth(0, 3);
  L.AddWidth(0xFFFF, 4);
  L.AddWidth(255, 6);
  L.AddWidth(256, 8);
  // Still the 5 added first; the later 11 for the same value is passed over.
  EXPECT_EQ(L.GetWidth(65), 5);
  EXPECT_EQ(L.GetWidth(0), 3);
  EXPECT_EQ(L.GetWidth(0xFFFF), 4);
  EXPECT_EQ(L.GetWidth(255), 6);
  EXPECT_EQ(L.GetWidth(256), 8);
  EXPECT_EQ(L.GetWidth(257), 0);
  EXPECT_EQ(L.GetWidth(0xFFFE), 0);
  EXPECT_EQ(TZembraWidthLookup().GetWidth(65), 0);
}

TEST(PDFFontStandardTest, KerningComparesLowBytesAndSetsOrAdds) {
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  F.NewStandardFont("Helvetica", 5);
  EXPECT_FALSE(F.HasKernData());
  F.SetKernAmount(u'A', u'V', -80);
  EXPECT_TRUE(F.HasKernData());
  EXPECT_EQ(F.GetKernAmount(u'A', u'V'), -80);
  // 0x141 and 0x156 end in 41 and 56, the codes of A and V, so they find the same pair.
  EXPECT_EQ(F.GetKernAmount(0x141, 0x156), -80);  // same low bytes
  F.SetKernAmount(u'A', u'V', -60);
  // Setting a known pair again replaces its amount and adds no second entry.
  EXPECT_EQ(F.KernPairs.size(), 1u);
  EXPECT_EQ(F.GetKernAmount(u'A', u'V'), -60);
  // A pair is ordered: V before A is a different pair and has no amount.
  EXPECT_EQ(F.GetKernAmount(u'V', u'A'), 0);
}

TEST(PDFFontStandardTest, FlagsAndWidthsEditTheDictionaries) {
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  TPDFDictionary* Font = S.Parse(
      "<< /Type /Font /Subtype /TrueType /BaseFont /X /FirstChar 32 /LastChar 34 /Widths [ 250 300 400 ] "
      "/FontDescriptor << /Type /FontDescriptor /Flags 32 >> >>");
  F.PopulateFromIndRef(S.Ref(Font));
  F.SetFlags(false, true, false, false, true, false, false, false);
  // 98 is 32 + 2 + 64: the nonsymbolic bit already in the dictionary, plus serif and italic from
  // the two true arguments.
  EXPECT_EQ(F.FFontDict->DictFor("FontDescriptor")->IntegerFor("Flags", 0), 98);
  F.SetCharWidth(33, 555);
  // Code 33 with FirstChar 32 is entry 1 of Widths, and the change is made in the dictionary's own
  // array.
  EXPECT_EQ(F.FFontDict->ArrayFor("Widths")->NumberAt(1, 0), 555);
  F.SetCharWidth(40, 1);  // outside FirstChar..LastChar: nothing
  EXPECT_EQ(F.FFontDict->ArrayFor("Widths")->Count(), 3);
}

// ---------------------------------------------------------------------------
// Loaded fonts

TEST(PDFFontLoadedTest, StandardFontRecognisedByAlias) {
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  F.PopulateFromIndRef(S.Ref(S.Parse("<< /Type /Font /Subtype /Type1 /BaseFont /Arial,Bold >>")));
  EXPECT_EQ(F.FFontType, ftStandard);
  EXPECT_EQ(F.FirstChar, 24);
  EXPECT_EQ(F.CharWidth(u'A'), 722);  // Helvetica-Bold
  EXPECT_EQ(F.FBound.Top, 962);
}

TEST(PDFFontLoadedTest, DescriptorWithoutAscentTakesTheStandardOne) {
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  F.PopulateFromIndRef(S.Ref(S.Parse(
      "<< /Type /Font /Subtype /TrueType /BaseFont /TimesNewRoman "
      "/FontDescriptor << /Ascent 0 /Descent -200 /FontFile2 << /Length 0 >> >> >>")));
  // An Ascent of 0 counts as absent and gives way to the standard font's 683, while the Descent of
  // -200 is kept as given.
  EXPECT_EQ(F.FAscent, 683);
  EXPECT_EQ(F.FDescent, -200);
  EXPECT_EQ(F.FFontType, ftTrueTypeRef);  // FontFile2 is no stream here
}

TEST(PDFFontLoadedTest, CIDWidthArrayGivesWidthsByCode) {
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  F.PopulateFromIndRef(S.Ref(S.Parse(
      "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [ << /Type /Font "
      "/Subtype /CIDFontType2 /W [ 1 [ 500 600 ] 5 7 400 ] >> ] >>")));
  EXPECT_EQ(F.FFontType, ftTrueTypeCID);
  EXPECT_EQ(F.FirstChar, 1);
  EXPECT_EQ(F.LastChar, 7);
  // The range runs from the lowest to the highest code in W, 1 to 7. Codes 3 and 4 are named by no
  // entry and get 0, so the array has no holes and can be indexed by code - FirstChar.
  EXPECT_EQ(F.Widths, (TWidthsArray{500, 600, 0, 0, 400, 400, 400}));
}

// Hostile dictionaries: every one is read within bounds.
TEST(PDFFontLoadedTest, HostileDictionariesAreReadWithinBounds) {
  // First and Last are compared only when WidthCount is above 0; for fonts without widths the
  // values in the table are not checked.
  struct Case {
    const char* Name;
    const char* Dict;
    int32_t First, Last;
    size_t WidthCount;
  };
  // Widths ends up with LastChar - FirstChar + 1 entries whatever the array held: 65 to 70 gives 6
  // from a single number, and 65 to 66 keeps 2 of 5. A FirstChar of -5 is raised to 0, so 0 to 3
  // gives 4, and a reversed range gives none. In W, code 70000 is beyond two bytes and dropped,
  // leaving 0 to 65535, which is 65536 entries.
  const Case Cases[] = {
      {"widths longer than the range", "<< /Subtype /TrueType /FirstChar 65 /LastChar 66 /Widths [1 2 3 4 5] >>",
       65, 66, 2},
      {"widths shorter than the range", "<< /Subtype /TrueType /FirstChar 65 /LastChar 70 /Widths [1] >>", 65, 70,
       6},
      {"negative first char", "<< /Subtype /TrueType /FirstChar -5 /LastChar 3 /Widths [1 2] >>", 0, 3, 4},
      {"huge last char", "<< /Subtype /TrueType /FirstChar 0 /LastChar 4000000000 /Widths [1 2] >>", 0, 0, 1},
      {"reversed range", "<< /Subtype /TrueType /FirstChar 70 /LastChar 65 /Widths [1 2] >>", 70, 65, 0},
      {"widths of wrong types", "<< /Subtype /TrueType /FirstChar 0 /LastChar 2 /Widths [(a) /b 1e300] >>", 0, 2,
       3},
      {"differences of wrong types",
       "<< /Subtype /Type1 /BaseFont /Q /Encoding << /Differences [ (x) 300 /a -4 /b 1e40 /c 65 [1] /d ] >> >>", 0,
       0, 0},
      {"W with bad ranges",
       "<< /Subtype /Type0 /DescendantFonts [ << /Subtype /CIDFontType2 /W [ 5 2 100 1 4000000000 7 ] >> ] >>", 0, 0,
       0},
      {"W with a range too large",
       "<< /Subtype /Type0 /DescendantFonts [ << /Subtype /CIDFontType2 /W [ 0 65535 1 70000 [1 2] ] >> ] >>", 0,
       65535, 65536},
      {"descendant that is no dictionary", "<< /Subtype /Type0 /DescendantFonts [ 5 ] >>", 0, 0, 0},
      {"to-unicode that does not resolve",
       "<< /Subtype /Type0 /ToUnicode 9 0 R /DescendantFonts [ << /Subtype /CIDFontType0 >> ] >>", 0, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    FontStructure S;
    TPDFFont F(&S.Structure, "F1");
    F.PopulateFromIndRef(S.Ref(S.Parse(C.Dict)));
    EXPECT_EQ(F.Widths.size(), C.WidthCount);
    if (C.WidthCount > 0) {
      EXPECT_EQ(F.FirstChar, C.First);
      EXPECT_EQ(F.LastChar, C.Last);
    }
    // Asks below, inside and above each font's range, also for fonts with no widths at all. The
    // answers are ignored; the lookups only have to stay inside the array.
    for (int32_t Ch = 0; Ch < 300; ++Ch) (void)F.CharWidth(Ch);
    (void)F.FixText(std::string("\x00\x41\xFF", 3));
    (void)F.GetCharacterCodes(u"abc\uFFFF");
  }
}

TEST(PDFFontLoadedTest, ReferenceToNoDictionaryLeavesAnEmptyFont) {
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  F.PopulateFromIndRef(S.Ref(S.Structure.NewNumeric(3)));
  EXPECT_EQ(F.FFontType, ftUnknown);
  EXPECT_EQ(F.FFontDict, nullptr);
  // The encoding map can be asked for even when no dictionary was loaded, and is then empty.
  EXPECT_EQ(F.EncodingCMap().MappingCount(), 0u);
  F.PopulateFromIndRef(nullptr);
  EXPECT_EQ(F.FFontDict, nullptr);
}

// ---------------------------------------------------------------------------
// The painter's text lines

class PainterTextTest : public ::testing::Test {
 protected:
  // The font is filled before it is selected, so each test starts with a font that has widths and
  // a reference.
  PainterTextTest() : Font(&S.Structure, "F1") {
    Font.NewStandardFont("Helvetica", 5);
    P.PDFPrecNum = 4;
    P.Clear();
    P.SelectFont(&Font, 12);
  }
  // Must stay declared before Font: members are built in order of declaration, and Font is
  // constructed with the address of this structure. They are destroyed in reverse, so the painter
  // goes before the font it points to.
  FontStructure S;
  TPDFFont Font;
  TPDFPainter P;
};

TEST_F(PainterTextTest, HelloInHelveticaTwelveMeasuresAsTheMetricsSay) {
  // H, e, l, l, o are 722 + 556 + 222 + 222 + 556 = 2278, and 2278 x 12 / 1000 = 27.336.
  EXPECT_NEAR(P.WideTextWidth(u"Hello"), 27.336, 1e-9);
  EXPECT_NEAR(P.TextWidth("Hello"), 27.336, 1e-9);
  EXPECT_EQ(P.WideTextWidth(u""), 0);
  // Scaling is a percentage of the horizontal extent, so the width halves while ascent, descent
  // and height below stay as they were.
  P.SetTextScaling(50);
  EXPECT_NEAR(P.WideTextWidth(u"Hello"), 13.668, 1e-9);
  EXPECT_NEAR(P.TextAscent(), 718 * 12 / 1000.0, 1e-9);
  EXPECT_NEAR(P.TextDescent(), -207 * 12 / 1000.0, 1e-9);
  // Height spans the font's bounding box, from -225 to 931, and not ascent to descent.
  EXPECT_NEAR(P.TextHeight(), (931 + 225) * 12 / 1000.0, 1e-9);
  EXPECT_NEAR(P.TextBound(1), -166 * 12 / 1000.0, 1e-9);
  // An index that names no side of the box answers 0.
  EXPECT_EQ(P.TextBound(5), 0);
  // A painter with no font selected measures everything as 0.
  TPDFPainter Empty;
  EXPECT_EQ(Empty.TextHeight(), 0);
  EXPECT_EQ(Empty.WideTextWidth(u"Hello"), 0);
}

TEST_F(PainterTextTest, SpacingTermsCountCharactersAndBlanks) {
  P.FTextCharSpacing = 1;
  P.FTextWordSpacing = 2;
  // 2278 + 278 for the blank, 6 characters, 1 blank.
  EXPECT_NEAR(P.WideTextWidth(u"Hel lo"), 12 * 2556 / 1000.0 + 6 + 2, 1e-9);
  // The byte form counts blanks over byte pairs only.
  EXPECT_NEAR(P.TextWidth(std::string("\0 ", 2)), 12 * 278 / 1000.0 + 2 + 2, 1e-9);
}

TEST_F(PainterTextTest, LineWritesStateOneTextObjectAndEscapes) {
  P.DrawWideText(72, 700, u"Hello");
  EXPECT_EQ(P.GetSource(),
            "0 Tr\n/F1 12 Tf\n0 0 0 rg\n100 Tz\n0 Ts\n0 Tw 0 Tc\nBT\n1 0 0 1 72 700 Tm\n(Hello)Tj\nET\n");
  // The second line continues the same text object and repeats no state, since none changed. The
  // ET seen in the first answer is not in the middle of this one, so GetSource closes the object
  // only in the text it returns.
  P.DrawWideText(72, 680, u"a(b)c\\");
  EXPECT_EQ(P.GetSource(),
            "0 Tr\n/F1 12 Tf\n0 0 0 rg\n100 Tz\n0 Ts\n0 Tw 0 Tc\nBT\n1 0 0 1 72 700 Tm\n(Hello)Tj\n"
            "1 0 0 1 72 680 Tm\n(a\\(b\\)c\\\\)Tj\nET\n");
  // After a line the painter stands at its end: start plus measured width, on the same baseline.
  EXPECT_NEAR(P.FLastX, 72 + P.WideTextWidth(u"a(b)c\\"), 1e-9);
  EXPECT_EQ(P.FLastY, 680);
}

TEST_F(PainterTextTest, KernedLineSplitsRunsAtPairs) {
  Font.SetKernAmount(u'A', u'V', -80);
  P.SetUseKerning(true);
  P.DrawWideText(0, 0, u"AVA");
  const std::string Out = P.GetSource();
  // The run breaks only between A and V; the pair V, A has no amount, so VA stays in one string.
  // TJ subtracts its numbers, so -80 is written as set and widens the gap.
  EXPECT_NE(Out.find("[\n(A)\n-80 (VA)] TJ\n"), std::string::npos) << Out;
}

TEST_F(PainterTextTest, TwoByteFontsAreWrittenPlainAndMeasuredByPairs) {
  TPDFFont CJK(&S.Structure, "F2");
  CJK.NewCJKFont(1);
  P.SelectFont(&CJK, 10);
  P.SetUseKerning(true);
  CJK.SetKernAmount(u'A', u'B', -50);  // one-byte runs cannot hold two-byte codes
  P.DrawWideText(0, 0, u"A\u00A0B");
  // The no-break space goes out as the two-byte blank 00 20. The length is passed because the
  // string contains zero bytes, which would otherwise end it at once.
  EXPECT_NE(P.GetSource().find(std::string("(\0A\0 \0B)Tj", 10)), std::string::npos);
  EXPECT_EQ(P.GetSource().find("TJ"), std::string::npos);
  // Byte text of a two-byte font: big-endian pairs; 00 A0 shows as a blank.
  EXPECT_NEAR(P.TextWidth(std::string("\0A\0\xA0", 4)), (667 + 278) * 10 / 1000.0, 1e-9);
  P.DrawText(0, 0, std::string("\0\xA0", 2));
  EXPECT_NE(P.GetSource().find(std::string("(\0 )Tj", 5)), std::string::npos);
}

TEST_F(PainterTextTest, HighlightBoxLiesBehindTheText) {
  P.SetHighlightColor(1, 1, 0);
  P.SetTextHighlight(hsSquare);
  P.SelectFont(&Font, 10);
  // At size 10 the box starts at 100 - 225 x 10 / 1000 = 97.75 and is (931 + 225) x 10 / 1000 =
  // 11.56 high. The text is 22.78 wide, so the box is 23.78 wide and starts at 10 - 0.5 = 9.5.
  P.DrawWideText(10, 100, u"Hello");
  const std::string Out = P.GetSource();
  const size_t Box = Out.find(" re\n");
  ASSERT_NE(Box, std::string::npos) << Out;
  // The box has to be painted before the text object opens: later marks cover earlier ones, and
  // path operators are not allowed between BT and ET.
  EXPECT_LT(Box, Out.find("BT"));
  // x - 0.5, top at the box top, width + 1, the box height.
  EXPECT_NE(Out.find("9.5 97.75 23.78 11.56 re"), std::string::npos) << Out;
  EXPECT_NE(Out.find("1 1 0 rg"), std::string::npos) << Out;
}

TEST_F(PainterTextTest, AlignmentAndUnderlinePlaceTheLine) {
  P.SetTextAlign(paCenter);
  P.SetTextUnderline(usSingle);
  P.SelectFont(&Font, 10);
  EXPECT_NEAR(P.WideTextWidth(u"Hello"), 22.78, 1e-9);
  P.DrawWideText(200, 100, u"Hello");
  const std::string Out = P.GetSource();
  // The x given is the centre: 200 - 22.78 / 2 = 188.61, and the underline ends at 188.61 + 22.78
  // = 211.39.
  EXPECT_NE(Out.find("1 0 0 1 188.61 100 Tm"), std::string::npos) << Out;
  // The stroke lies at YPos - size x 12.5 / 100.
  EXPECT_NE(Out.find("188.61 98.75 m 211.39 98.75 l S"), std::string::npos) << Out;
}

TEST_F(PainterTextTest, RotatedLineIsUndoneWithoutSaveAndRestore) {
  P.DrawRotatedWideText(10, 20, 90, u"A");
  const std::string Out = P.GetSource();
  EXPECT_EQ(Out.find(" q\n"), std::string::npos);
  EXPECT_NE(Out.find("0 1 -1 0  10 20 cm\n"), std::string::npos) << Out;
  // Each cm applies ahead of the matrix in force, so the turn is reversed first, which leaves the
  // plain shift, and then -10 -20 takes that away. The other order would not lead back to the
  // starting matrix.
  EXPECT_NE(Out.find("0 -1 1 0  0 0 cm\n1 0 0 1 -10 -20 cm\n"), std::string::npos) << Out;
  // The number precision set by the fixture is in force again after the call.
  EXPECT_EQ(P.PDFPrecNum, 4);
}

TEST_F(PainterTextTest, ArcTextDrawsEveryCharacterTurned) {
  P.DrawWideTextArc(100, 100, 50, 0, u"ABC", 0);
  const std::string Out = P.GetSource();
  size_t Count = 0;
  // Tj may follow a blank or a closing bracket. One operator has only one of these before it, so
  // the two loops never count it twice.
  for (size_t At = Out.find(" Tj"); At != std::string::npos; At = Out.find(" Tj", At + 1)) ++Count;
  for (size_t At = Out.find(")Tj"); At != std::string::npos; At = Out.find(")Tj", At + 1)) ++Count;
  EXPECT_EQ(Count, 3u);
  P.Clear();
  P.DrawWideTextArc(100, 100, 50, 0, u"", 0);
  // Empty text writes no operators at all, not even the font state.
  EXPECT_EQ(P.GetSource(), "\n");
}

}  // namespace
}  // namespace zembra
