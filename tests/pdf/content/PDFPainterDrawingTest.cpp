// Content-stream painter: the operator text of the further path and line
// settings, transformed drawing, the text formatting state, wrapping and text
// blocks, text boxes and the spaced, turned and arc text layouts; each as one
// table of golden operator texts. Then the sound limits: no number that is not
// finite and no foreign operator reaches the content, and wrapping ends.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/content/PDFCapturedPage.h"
#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraUtils.h"
#include "tests/pdf/content/PDFFontTestSupport.h"

namespace zembra {
namespace {

// Non-finite inputs for the limit tests. Infinity also stands in table rows as an endless angle or
// radius, and negated in the sweep near the end.
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares false with everything, so a guard such as "width <= 0" does not stop it. That is
// why it gets rows of its own beside zero and negative values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A painter at 4 decimals with every pending flag cleared, so that a row's
// text holds only what the row itself made pending or drew.
struct Painter : TPDFPainter {
  Painter() {
    // Four decimals fix the golden numbers: an arc handle of 5.52285 appears as 5.5228. Another
    // precision would change the expected texts.
    PDFPrecNum = 4;
    ClearFlags();
  }
  // Clears only the pending marks, not the values behind them. A painter cleared here still knows
  // its line width of 1, which is why setting just a cap later writes "10 M 1 w 0 J 0 j" in full.
  void ClearFlags() {
    TextModeChanged = FontChanged = FontColorChanged = FillColorChanged = LineColorChanged = false;
    LineWidthChanged = LineDashChanged = FontScalingChanged = FontRiseChanged = false;
    FontSpacingChanged = TextAlignChanged = false;
  }
  // Reads the raw operator text gathered so far. It holds state lines only once a drawing call has
  // written them, so a setter alone leaves it empty.
  std::string Content() const { return FSourceStream.DataString(); }
};

// A painter with Courier at size 10 selected (every character 6 points wide,
// text height 10.55, box top 8.05).
struct TextPainter : Painter {
  // Members are built in the order they are declared, so Fonts must stay declared above Font,
  // which is given the address of Fonts.Structure here.
  TextPainter() : Font(&Fonts.Structure, "F1") {
    Font.NewStandardFont("Courier", 1);
    SelectFont(&Font, 10);
    // Choosing a font makes it pending again after the base constructor's clearing. Without this
    // second call the font selection would show up in the golden texts of the text tables.
    ClearFlags();
  }
  test::FontStructure Fonts;
  TPDFFont Font;
};

// Draw takes the base painter type, so one row type serves tables run with either fixture.
struct TRow {
  const char* Name;
  std::function<void(TPDFPainter&)> Draw;
  const char* Expected;
};

// P names the fixture to build: Painter for rows that need no font, TextPainter for rows that
// measure or draw text.
template <class P>
void CheckTable(const std::vector<TRow>& ARows) {
  for (const TRow& R : ARows) {
    // A new painter for each row keeps colours, dashes and alignment from leaking into the next
    // one, so rows can be reordered or removed freely.
    P LPainter;
    R.Draw(LPainter);
    EXPECT_EQ(LPainter.Content(), R.Expected) << R.Name;
  }
}

// ---------------------------------------------------------------------------
// Paths, shapes and line settings

TEST(PDFPainterDrawingTest, PathsAndLineSettingsTable) {
  // The two flags of the path calls are fill and stroke: false, true ends in S, true, false in f,
  // and true, true in B or, with the even-odd rule, B*.
  CheckTable<Painter>({
      {"subpath keeps the open path",
       [](TPDFPainter& P) {
         P.StartPath(0, 0);
         P.AddLineToPath(10, 0);
         P.MovePath(20, 20);
         P.AddLineToPath(30, 20);
         P.DrawPath(false, true);
       },
       "0 0 m\n10 0 l\n20 20 m\n30 20 l\nS\n"},
      {"aborted path painted even-odd",
       [](TPDFPainter& P) {
         P.StartPath(0, 0);
         P.AddLineToPath(10, 0);
         // Aborting ends the path with n and paints nothing. The paint call after it still writes
         // its own operator, which the expected text pins down.
         P.AbortPath();
         P.DrawPathEvenOdd(true, true);
       },
       "0 0 m\n10 0 l\nn\nB*\n"},
      {"quarter arc clockwise from the top",
       [](TPDFPainter& P) {
         P.StartPath(0, 10);
         // Centre (0,0) and start (0,10) give radius 10, and a positive angle runs clockwise to
         // (10,0). The handles lie 10 x 0.55228 = 5.5228 along the tangents.
         P.AddArcToPath(0, 0, 90);
         P.DrawPath(false, true);
       },
       "0 10 m\n5.5228 10 10 5.5228 10 0 c\nS\n"},
      {"half arc counter-clockwise in two pieces",
       [](TPDFPainter& P) {
         P.StartPath(0, 10);
         // A negative angle runs the other way. One cubic curve approximates a half circle poorly,
         // so 180 degrees becomes two quarter pieces meeting at (-10,0).
         P.AddArcToPath(0, 0, -180);
         P.DrawPath(false, true);
       },
       "0 10 m\n-5.5228 10 -10 5.5228 -10 0 c\n-10 -5.5228 -5.5228 -10 0 -10 c\nS\n"},
      {"arc about its own start point adds nothing",
       [](TPDFPainter& P) {
         P.StartPath(5, 5);
         // The start point equals the centre, so the radius is 0 and there is no direction to turn
         // from; the path keeps only its starting m.
         P.AddArcToPath(5, 5, 90);
         P.DrawPath(false, true);
       },
       "5 5 m\nS\n"},
      {"cap and join rebuild the line style",
       [](TPDFPainter& P) {
         P.SetLineCap(1);
         // Width, cap and join share one state line, so two setters yield a single line carrying
         // both values, with the width still at its default of 1.
         P.SetLineJoin(2);
         P.DrawLine(0, 0, 1, 1);
       },
       "10 M 1 w 1 J 2 j\n0 0 m 1 1 l S\n"},
      {"cap outside 0-2 is 0",
       [](TPDFPainter& P) {
         P.SetLineCap(7);
         P.DrawLine(0, 0, 1, 1);
       },
       "10 M 1 w 0 J 0 j\n0 0 m 1 1 l S\n"},
      {"hidden line properties are not written",
       [](TPDFPainter& P) {
         P.SetLineColor(1, 0, 0);
         P.SetLineWidth(3);
         P.SetLineDash(2, 2);
         // Hiding comes after the three setters because each of them makes its property pending;
         // afterwards the line is drawn with no colour, width or dash text ahead of it.
         P.HideLineProperties();
         P.DrawLine(0, 0, 1, 1);
       },
       "0 0 m 1 1 l S\n"},
      {"dash text kept unchanged",
       [](TPDFPainter& P) {
         // The explicit string_view picks the overload that takes a complete dash operator, array,
         // phase and d included, in contrast to the custom form, which adds the d itself.
         P.SetLineDash(std::string_view("[ 3 2 ] 0 d"));
         P.DrawLine(0, 0, 1, 1);
       },
       "[ 3 2 ] 0 d\n0 0 m 1 1 l S\n"},
      {"dash text carrying another operator is solid",
       [](TPDFPainter& P) {
         // The trailing "1 0 0 rg" would change the fill colour of everything drawn later. The
         // whole text is replaced by a solid line rather than cut after the d.
         P.SetLineDash(std::string_view("[ 3 2 ] 0 d 1 0 0 rg"));
         P.DrawLine(0, 0, 1, 1);
       },
       "[] 0 d\n0 0 m 1 1 l S\n"},
      {"custom dash array gets its operator",
       [](TPDFPainter& P) {
         P.SetCustomLineDash("[ 3 2 ] 1");
         P.DrawLine(0, 0, 1, 1);
       },
       "[ 3 2 ] 1 d\n0 0 m 1 1 l S\n"},
      {"custom dash of zeros is solid",
       [](TPDFPainter& P) {
         // A dash array whose lengths are all zero is not valid in PDF, so it turns into the empty
         // array, a solid line.
         P.SetCustomLineDash("[ 0 0 ] 0");
         P.DrawLine(0, 0, 1, 1);
       },
       "[] 0 d\n0 0 m 1 1 l S\n"},
      {"separation tints",
       [](TPDFPainter& P) {
         P.SetFillColor(std::string_view("CS1"), 0.5);
         P.SetLineColor(std::string_view("CS1"), 0.25);
         // The y passed in is the top edge: 10 less the height 10 gives the lower corner 0 in "0 0
         // 10 10 re". Stroke colour is written before fill colour although the fill was set first.
         P.Rectangle(0, 10, 10, 10, true, true);
       },
       "/CS1 CS 0.25 SCN\n/CS1 cs 0.5 scn\n0 0 10 10 re\nB\n"},
      {"shading patterns as fill and line colour",
       [](TPDFPainter& P) {
         P.SetFillShader("Sh1");
         P.SetLineShader("Sh1");
         P.Rectangle(0, 10, 10, 10, true, true);
       },
       "/Pattern CS /Sh1 SCN\n/Pattern cs /Sh1 scn\n0 0 10 10 re\nB\n"},
  });
}

TEST(PDFPainterDrawingTest, LineWidthInThousandthsAndColourFlags) {
  Painter P;
  // 1.2344 x 1000 is 1234.4, which is reported as the whole number 1234.
  P.SetLineWidth(1.2344);
  EXPECT_EQ(P.LineWidthThou(), 1234);
  // Converting NaN to an integer is undefined in C++, so the width has to become a defined number
  // first; 0 is the agreed result.
  P.SetLineWidth(kNaN);
  EXPECT_EQ(P.LineWidthThou(), 0);
  P.ClearFlags();
  P.SetFillShader("Sh");
  // Filled shapes and filled text share the PDF non-stroking colour. A new fill colour therefore
  // makes the text colour pending as well, or the next text would come out in the fill colour.
  EXPECT_TRUE(P.FillColorChanged && P.FontColorChanged);
  P.ClearFlags();
  P.SetFillColor(std::string_view("CS"), 1);
  EXPECT_TRUE(P.FillColorChanged && P.FontColorChanged);
  P.ClearFlags();
  P.SetLineShader("Sh");
  // Stroking has its own colour in PDF, so a line colour must leave the text colour flag alone.
  EXPECT_TRUE(P.LineColorChanged && !P.FontColorChanged);
}

// ---------------------------------------------------------------------------
// Transformed drawing

TPDFCapturedPage Capture() {
  TPDFCapturedPage CP;
  CP.XObjectName = "CP1";
  CP.OriginalWidth = 200;
  CP.OriginalHeight = 100;
  // Both offsets are non-zero and differ, so a dropped or swapped offset shows up in the placement
  // matrix.
  CP.XOffset = 10;
  CP.YOffset = 20;
  return CP;
}

TEST(PDFPainterDrawingTest, TransformedDrawingTable) {
  // Placement subtracts the scaled offset from the lower left corner. At full size x is 50 - 10 =
  // 40 and y is 300 - 100 - 20 = 180; halved, x is 0 - 5 = -5 and y is 50 - 50 - 10 = -10. The
  // scale is written as 10 times its value and then undone by a 0.1 matrix, so half size reads 5.
  // Turning (0,20) by 90 degrees gives (-20,0), the second corner of the rotated rectangle.
  CheckTable<Painter>({
      {"captured page at its size, box corner moved to the rectangle",
       [](TPDFPainter& P) { P.DrawXObject(Capture(), 50, 300, 200, 100); },
       "q\n10 0 0 10 40 180 cm\n0.1 0 0 0.1 0 0 cm\n/CP1 Do\nQ\n"},
      {"captured page halved",
       [](TPDFPainter& P) { P.DrawXObject(Capture(), 0, 50, 100, 50); },
       "q\n5 0 0 5 -5 -10 cm\n0.1 0 0 0.1 0 0 cm\n/CP1 Do\nQ\n"},
      {"captured page turned, offsets not applied",
       [](TPDFPainter& P) { P.DrawXObjectAngle("CP1", 10, 20, 100, 50, 200, 100, 90); },
       "q\n0 1 -1 0 10 20 cm\n5 0 0 5 0 0 cm\n0.1 0 0 0.1 0 0 cm\n/CP1 Do\nQ\n"},
      {"PostScript form", [](TPDFPainter& P) { P.DrawPSXObject("abc"); }, "/abc Do\n"},
      {"bare turn", [](TPDFPainter& P) { P.Rotate(100, 100, 90); }, "0 1 -1 0  100 100 \ncm\n"},
      {"rotated rectangle",
       [](TPDFPainter& P) { P.RotatedRectangle(0, 0, 10, 20, 90, true, false); },
       "0 0 m\n-20 0 l\n-20 10 l\n0 10 l\nh\nf\n"},
      {"rotated rectangle at 0 is the plain outline",
       [](TPDFPainter& P) { P.RotatedRectangle(5, 5, 10, 20, 0, false, true); },
       "5 5 m\n5 25 l\n15 25 l\n15 5 l\nh\nS\n"},
      {"captured page of width 0 is not drawn",
       [](TPDFPainter& P) { P.DrawXObject(Capture(), 0, 50, 0, 50); }, ""},
      {"captured page of no original size is not drawn",
       [](TPDFPainter& P) { P.DrawXObjectAngle("CP1", 0, 0, 10, 10, 0, 100, 0); }, ""},
      {"turn of an endless angle is not written",
       [](TPDFPainter& P) { P.DrawXObjectAngle("CP1", 0, 0, 10, 10, 10, 10, kInf); }, ""},
  });
}

TEST(PDFPainterDrawingTest, TurnedImagePlacedAboutItsLowerLeftCorner) {
  TPDFStructure S;
  TPDFImage Image(&S, "Im1");
  Image.Populate(5, 0, 2, 2);
  Image.SetImageType(itPNG);
  // The move and turn are written before the 30 by 40 scale, so the unit image square is sized
  // first and then turned about its own corner. The lambdas hold Image by reference, so the rows
  // must be run while it is still alive.
  const std::vector<TRow> Rows = {
      {"not turned", [&](TPDFPainter& P) { P.DrawRotatedImage(&Image, 10, 20, 30, 40, 0); },
       "q\n1 0 0 1 10 20 cm\n30 0 0 40 0 0 cm\n/Im1 Do\nQ\n"},
      {"a quarter turn", [&](TPDFPainter& P) { P.DrawRotatedImage(&Image, 10, 20, 30, 40, 90); },
       "q\n0 1 -1 0 10 20 cm\n30 0 0 40 0 0 cm\n/Im1 Do\nQ\n"},
      {"no width", [&](TPDFPainter& P) { P.DrawRotatedImage(&Image, 10, 20, 0, 40, 90); }, ""},
      {"no image", [&](TPDFPainter& P) { P.DrawRotatedImage(nullptr, 10, 20, 30, 40, 90); }, ""},
  };
  CheckTable<Painter>(Rows);
}

// ---------------------------------------------------------------------------
// Text formatting state

TEST(PDFPainterDrawingTest, TextFormattingStateTable) {
  // Setters are checked through the state they leave in the painter, not through the content. Set
  // changes the state and Read turns the affected fields into one comparable string.
  struct TStateRow {
    const char* Name;
    std::function<void(TPDFPainter&)> Set;
    std::function<std::string(TPDFPainter&)> Read;
    const char* Expected;
  };
  const std::vector<TStateRow> Rows = {
      {"character spacing", [](TPDFPainter& P) { P.SetTextCharSpacing(2); },
       [](TPDFPainter& P) { return P.FontSpacingLine; }, "2 Tc 0 Tw"},
      {"word spacing keeps character spacing",
       [](TPDFPainter& P) {
         P.SetTextCharSpacing(1.5);
         // Both spacings live in one state line, so this setter must rebuild it with the 1.5 set
         // just before instead of resetting it to 0.
         P.SetTextWordSpacing(3);
       },
       [](TPDFPainter& P) { return P.FontSpacingLine; }, "1.5 Tc 3 Tw"},
      {"rise", [](TPDFPainter& P) { P.SetTextRise(3.5); }, [](TPDFPainter& P) { return P.FontRiseLine; },
       "3.5 Ts"},
      {"separation text colour", [](TPDFPainter& P) { P.SetTextColor(std::string_view("CS1"), 0.5); },
       [](TPDFPainter& P) { return P.FontColorLine + "|" + P.UnderlineColorLine; },
       "/CS1 cs 0.5 scn|/CS1 CS 0.5 SCN"},
      {"shader text colour", [](TPDFPainter& P) { P.SetTextShader("Sh"); },
       [](TPDFPainter& P) { return P.FontColorLine + "|" + P.UnderlineColorLine; },
       "/Pattern cs /Sh scn|/Pattern CS /Sh SCN"},
      {"highlight colour clamped", [](TPDFPainter& P) { P.SetHighlightColor(2, -1, 0.5); },
       [](TPDFPainter& P) { return P.HighlightColorLine; }, "1 0 0.5 rg"},
      {"highlight CMYK", [](TPDFPainter& P) { P.SetHighlightColor(0, 0.5, 1, 2); },
       [](TPDFPainter& P) { return P.HighlightColorLine; }, "0 0.5 1 1 k"},
      {"highlight tint", [](TPDFPainter& P) { P.SetHighlightColor(std::string_view("CS1"), 0.3); },
       [](TPDFPainter& P) { return P.HighlightColorLine; }, "/CS1 cs 0.3 scn"},
      {"underline RGB", [](TPDFPainter& P) { P.SetUnderlineColor(0, 1, 0); },
       [](TPDFPainter& P) { return P.UnderlineColorLine; }, "0 1 0 RG"},
      {"underline CMYK", [](TPDFPainter& P) { P.SetUnderlineColor(0, 0, 0, 1); },
       [](TPDFPainter& P) { return P.UnderlineColorLine; }, "0 0 0 1 K"},
      {"underline tint", [](TPDFPainter& P) { P.SetUnderlineColor(std::string_view("CS1"), 1); },
       [](TPDFPainter& P) { return P.UnderlineColorLine; }, "/CS1 CS 1 SCN"},
      {"custom underline dash",
       [](TPDFPainter& P) { P.SetUnderlineCustomDash("3 2", 0); },
       [](TPDFPainter& P) {
         // The two lengths are joined without a separator, so "11" after the bar means on 1 and
         // off 1. They are non-zero here although the real pattern is held in the custom text.
         return P.UnderlineCustomDash + "|" + FloatToDecimalStr(4, P.UnderlineDashOn) +
                FloatToDecimalStr(4, P.UnderlineDashOff);
       },
       "[ 3 2 ] 0 d|11"},
      {"custom underline dash with an operator inside is solid",
       [](TPDFPainter& P) { P.SetUnderlineCustomDash("3 2 ] 0 d 1 0 0 rg [ 1", 0); },
       [](TPDFPainter& P) {
         // A refused pattern leaves the custom text empty and both lengths 0, which reads "|00".
         return P.UnderlineCustomDash + "|" + FloatToDecimalStr(4, P.UnderlineDashOn) +
                FloatToDecimalStr(4, P.UnderlineDashOff);
       },
       "|00"},
      {"underline dash clears the custom dash",
       [](TPDFPainter& P) {
         P.SetUnderlineCustomDashFull("[ 1 1 ] 0 d");
         // The plain dash has to drop the custom pattern set above; the expected "|23" is an empty
         // custom text with on 2 and off 3.
         P.SetUnderlineDash(2, 3);
       },
       [](TPDFPainter& P) {
         return P.UnderlineCustomDash + "|" + FloatToDecimalStr(4, P.UnderlineDashOn) +
                FloatToDecimalStr(4, P.UnderlineDashOff);
       },
       "|23"},
      {"clearing the formatting",
       [](TPDFPainter& P) {
         P.SetTextCharSpacing(2);
         P.SetTextRise(1);
         P.SetTextMode(2);
         P.SetTextAlign(paRight);
         P.SetLineWidth(3);
         // Resets spacing, rise, mode and alignment to 0 but leaves the line width at 3, because
         // that belongs to drawing and not to text.
         P.ClearTextFormatting();
       },
       [](TPDFPainter& P) {
         return P.FontSpacingLine + "|" + P.FontRiseLine + "|" + std::to_string(P.GetTextMode()) + "|" +
                std::to_string(P.GetTextAlign()) + "|" + P.LineWidthLine;
       },
       "0 Tc 0 Tw|0 Ts|0|0|10 M 3 w 0 J 0 j"},
      {"unicode bytes", [](TPDFPainter&) {},
       [](TPDFPainter&) { return TPDFPainter::WideToUnicodeBytes(u"A\u20AC"); }, std::string("\0A\x20\xAC", 4).c_str()},
  };
  for (const TStateRow& R : Rows) {
    Painter P;
    R.Set(P);
    // The first byte of this result is zero, which would end a C string at once. The comparison
    // therefore uses a string of explicit length 4 holding 00 41 20 AC, the big-endian UTF-16 of
    // the two characters.
    if (std::string(R.Name) == "unicode bytes")
      EXPECT_EQ(R.Read(P), std::string("\0A\x20\xAC", 4)) << R.Name;
    else
      EXPECT_EQ(R.Read(P), R.Expected) << R.Name;
    // Setters may only mark state as pending; output belongs to the drawing calls.
    EXPECT_EQ(P.Content(), "") << R.Name << ": a setter writes nothing";
  }
}

// ---------------------------------------------------------------------------
// Wrapping and blocks

std::string Joined(const std::vector<WideString>& ALines, const TPDFTextBlockFlags& AFlags) {
  std::string S;
  // Flags are read by the line's index, so both lists must run in parallel. A line prints as text,
  // word count, F for an explicit break and W for a word cut in two: "abc(1W)|".
  for (size_t I = 0; I < ALines.size(); ++I) {
    S += WideToAnsi(ALines[I]);
    S += "(" + std::to_string(AFlags[I].WordCount);
    if (AFlags[I].ForcedBreak) S += "F";
    if (AFlags[I].WordBreak) S += "W";
    S += ")|";
  }
  return S;
}

TEST(PDFPainterDrawingTest, WrappingTable) {
  struct TWrapRow {
    const char* Name;
    std::u16string Text;
    std::u16string Break;
    double Width;
    const char* Expected;
  };
  // At 6 points a character, width 20 holds three and "aaa bbb" needs exactly 42, so a line that
  // just fits is kept whole. Width 0 or below still places one character per line, which keeps
  // wrapping moving forward, while NaN turns wrapping off. The last line carries no flag, and an
  // empty line between two breaks counts 0 words.
  const std::vector<TWrapRow> Rows = {
      {"one word a line", u"aaa bbb", u"\r\n", 20, "aaa(1)|bbb(1)|"},
      {"both words fit", u"aaa bbb", u"\r\n", 42, "aaa bbb(2)|"},
      {"word wider than the column", u"abcdefgh", u"\r\n", 20, "abc(1W)|def(1W)|gh(1)|"},
      {"after a semicolon", u"one;two three", u"\r\n", 30, "one;(1)|two(1)|three(1)|"},
      {"explicit breaks, one empty line", u"a\r\n\r\nb", u"\r\n", 100, "a(1F)|(0F)|b(1)|"},
      {"empty text", u"", u"\r\n", 100, ""},
      {"width 0 and no break string", u"abc", u"", 0, "a(1W)|b(1W)|c(1)|"},
      {"width that is not a number", u"aaa bbb ccc", u"", kNaN, "aaa bbb ccc(3)|"},
      {"negative width", u"ab", u"|", -5, "a(1W)|b(1)|"},
      {"break string made of blanks", u"a  b", u"  ", 100, "a(1F)|b(1)|"},
  };
  for (const TWrapRow& R : Rows) {
    TextPainter P;
    std::vector<WideString> Lines;
    TPDFTextBlockFlags Flags;
    P.WrapWideTextLines(R.Text, Lines, Flags, R.Break, R.Width);
    EXPECT_EQ(Joined(Lines, Flags), R.Expected) << R.Name;
  }
}

TEST(PDFPainterDrawingTest, WrappedTextQueries) {
  TextPainter P;
  // The separator also follows the last line, so the result ends in "|".
  EXPECT_EQ(WideToAnsi(P.GetWrappedWideText(20, u"aaa bbb", u"|", u"\r\n")), "aaa|bbb|");
  P.SetTextSpacing(2);
  // Extra spacing lies between lines only: two lines of 10.55 and one gap of 2 make 23.1.
  EXPECT_NEAR(P.GetWrappedWideTextHeight(20, u"aaa bbb", u"\r\n"), 2 * 10.55 + 2, 1e-9);
  EXPECT_EQ(P.GetWrappedWideTextLineCount(20, u"aaa bbb ccc", u"\r\n"), 3);
  // Width 12 holds two characters. The explicit break stays in the text ahead of the inserted
  // separator, while the blank at which the second part wraps is dropped.
  EXPECT_EQ(WideToAnsi(P.GetWrappedWideTextBreakString(12, u"ab\r\ncd ef", u"|", u"\r\n")), "ab\r\n|cd|ef|");
}

TEST(PDFPainterDrawingTest, TextBlocksTable) {
  // The ' operator moves down one leading before it shows its text. The Tm of a left-aligned block
  // therefore starts 10.55 too high, 700 + 10.55 = 710.55, to put the first baseline at 700.
  CheckTable<TextPainter>({
      {"left block with leading",
       [](TPDFPainter& P) { P.DrawMultiLineWideText(72, 700, u"|", u"ab|cd", 0); },
       "BT\n1 0 0 1 72 710.55 Tm\n10.55 TL\n(ab)'\n(cd)'\nET\n"},
      {"centred block",
       [](TPDFPainter& P) {
         P.SetTextAlign(paCenter);
         // Each line needs its own start, so every one gets a Tm and a plain Tj. "ab" is 12 wide,
         // giving 72 - 6 = 66, and the second baseline is 700 - 10.55 = 689.45.
         P.DrawMultiLineWideText(72, 700, u"|", u"ab|cd", 0);
       },
       "BT\n1 0 0 1 66 700 Tm\n(ab)Tj\n1 0 0 1 66 689.45 Tm\n(cd)Tj\nET\n"},
      {"justified block stretches all but the last line",
       [](TPDFPainter& P) {
         P.SetTextAlign(paJustified);
         // "a b" is 18 wide in a column of 30, and the 12 left over go to its single blank as 12
         // Tw. The last line needs 0 Tw first, or it would inherit the stretch.
         P.DrawMultiLineWideText(0, 100, u"|", u"a b|c", 30);
       },
       "BT\n1 0 0 1 0 110.55 Tm\n10.55 TL\n12 Tw\n(a b)'\n0 Tw\n(c)'\nET\n"},
      {"force-justified one-word line spreads its characters",
       [](TPDFPainter& P) {
         P.SetTextAlign(paForceJustified);
         // With no blank to widen, the spare 30 - 18 = 12 points go to the two gaps between three
         // characters, 6 each, set as Tc.
         P.DrawMultiLineWideText(0, 100, u"|", u"abc", 30);
       },
       "BT\n1 0 0 1 0 110.55 Tm\n10.55 TL\n6 Tc\n(abc)'\nET\n"},
      {"wrapped right-aligned text inside its column",
       [](TPDFPainter& P) {
         P.SetTextAlign(paRight);
         // The column runs from 10 to 34, so a word 12 wide starts at 22 to end on the right edge.
         P.DrawWrappedWideText(10, 100, 24, u"aa bb", u"\r\n");
       },
       "BT\n1 0 0 1 22 100 Tm\n(aa)Tj\n1 0 0 1 22 89.45 Tm\n(bb)Tj\nET\n"},
      {"underlined block: one line per non-empty line, at its baseline",
       [](TPDFPainter& P) {
         P.SetTextUnderline(usSingle);
         // Paths may not be drawn inside a text object, so the underlines follow ET. Each lies
         // 1.25 below its baseline: 100 - 1.25 = 98.75, and 100 - 21.1 - 1.25 = 77.65 for the
         // third line. The empty middle line still takes up a pitch.
         P.DrawMultiLineWideText(0, 100, u"|", u"ab||cd", 0);
       },
       "BT\n1 0 0 1 0 110.55 Tm\n10.55 TL\n(ab)'\n()'\n(cd)'\nET\n0 0 0 RG\n10 M 0.625 w 0 J 0 j\n[] 0 d\n"
       "0 98.75 m 12 98.75 l S\n0 77.65 m 12 77.65 l S\n"},
  });
}

// ---------------------------------------------------------------------------
// Text boxes

int Count(const std::string& AText, const std::string& AWhat) {
  int N = 0;
  // Searching again from one past the last hit lets overlapping matches count. The box tests pass
  // "'\n", which ends each shown line of a block.
  for (size_t At = AText.find(AWhat); At != std::string::npos; At = AText.find(AWhat, At + 1)) ++N;
  return N;
}

TEST(PDFPainterDrawingTest, TextBoxesTable) {
  struct TBoxRow {
    const char* Name;
    double Height;
    std::u16string Text;
    // As the rows show, 1 places the text at the top, 0 centres it, 2 sets it at the bottom, and 4
    // draws a single line at the top.
    int32_t Options;
    int32_t Lines;
    const char* FirstTm;  // the block's Tm line
  };
  // Line height 10.55, box top 8.05 above the baseline; boxes 100 wide at
  // (0, 200). The block's Tm line sits one line pitch above its first
  // baseline.
  const std::vector<TBoxRow> Rows = {
      {"three lines in a box two lines high, top", 21.1, u"a\r\nb\r\nc", 1, 2, "1 0 0 1 0 202.5 Tm"},
      {"every line fits, centred", 100, u"a\r\nb\r\nc", 0, 3, "1 0 0 1 0 168.325 Tm"},
      {"every line fits, bottom", 100, u"a\r\nb\r\nc", 2, 3, "1 0 0 1 0 134.15 Tm"},
      {"one line only, top", 100, u"a\r\nb\r\nc", 4, 1, "1 0 0 1 0 202.5 Tm"},
      {"trailing breaks are neither drawn nor counted", 100, u"a\r\n\r\n\r\n", 1, 1, "1 0 0 1 0 202.5 Tm"},
      {"box lower than a line", 5, u"a\r\nb", 1, 0, nullptr},
  };
  for (const TBoxRow& R : Rows) {
    TextPainter P;
    // At the top the first baseline is 200 - 8.05 = 191.95, and one pitch more gives Tm 202.5.
    // Three lines take 31.65 of 100 and leave 68.35: centring lowers the block by half of that to
    // 168.325, the bottom position by all of it to 134.15.
    EXPECT_EQ(P.DrawWideTextBox(0, 200, 100, R.Height, R.Text, R.Options, u"\r\n"), R.Lines) << R.Name;
    if (R.FirstTm) {
      EXPECT_NE(P.Content().find(R.FirstTm), std::string::npos) << R.Name << "\n" << P.Content();
      // The returned count must match the lines really shown, since a caller can use it to find
      // how much text is left over.
      EXPECT_EQ(Count(P.Content(), "'\n"), R.Lines) << R.Name;
    } else {
      EXPECT_EQ(P.Content(), "") << R.Name;
    }
  }
}

TEST(PDFPainterDrawingTest, FittingGrowsOnlyWhenAskedAndSetsTheSizeBack) {
  for (const int32_t Options : {0, 1000}) {
    TextPainter P;
    // "ab" is far smaller than this box at size 10. With option 0 the size stays 10; with 1000 it
    // grows, so the text selecting size 10 must be missing.
    P.FitWideTextBox(0, 200, 200, 100, u"ab", Options, u"\r\n");
    const std::string C = P.Content();
    if (Options == 0)
      EXPECT_NE(C.find("/F1 10 Tf"), std::string::npos) << C;
    else
      EXPECT_EQ(C.find("/F1 10 Tf"), std::string::npos) << C;
    EXPECT_EQ(P.GetTextSize(), 10);
  }
  // A box of no height holds no size: nothing is drawn, and the size is
  // back.
  TextPainter P;
  P.FitWideTextBox(0, 200, 100, 0, u"ab", 0, u"\r\n");
  EXPECT_EQ(Count(P.Content(), "'\n"), 0) << P.Content();
  EXPECT_EQ(P.GetTextSize(), 10);
  // A tiny box is filled by a tiny size rather than overflowed at size 1.
  TextPainter T;
  // At size 1 a line is already 1.055 high, more than twice this box. Only a size of roughly 0.47
  // or less can fit, so size 1 must not act as a lower limit.
  T.FitWideTextBox(0, 200, 100, 0.5, u"ab", 0, u"\r\n");
  EXPECT_EQ(Count(T.Content(), "'\n"), 1) << T.Content();
  EXPECT_EQ(T.Content().find("/F1 1 Tf"), std::string::npos) << T.Content();
  // No word cut: shrinks until the long word fits on its line.
  TextPainter Q;
  // Ten characters at 0.6 of the size each need six times the size in width, so 30 points allow
  // size 5 at most. Option 100 forbids cutting the word, and a single shown line proves that it
  // was not split.
  Q.FitWideTextBox(0, 200, 30, 100, u"abcdefghij", 100, u"\r\n");
  EXPECT_EQ(Count(Q.Content(), "'\n"), 1) << Q.Content();
}

TEST(PDFPainterDrawingTest, CombFillsCellsByAlignment) {
  for (const TPDFAlignment Align : {paLeft, paRight}) {
    TextPainter P;
    P.SetTextAlign(Align);
    // Five cells share 100 points, 20 each. Two characters fill cells 0 and 1 when left-aligned
    // and the last two, from x = 60, when right-aligned.
    P.WideComb(0, 100, 100, 20, u"42", 5);
    const std::string C = P.Content();
    // Each character sits centred in its 20-point cell.
    std::vector<double> Xs;
    std::istringstream In(C);
    std::string Line;
    while (std::getline(In, Line))
      if (Line.size() > 8 && Line.compare(Line.size() - 2, 2, "Tm") == 0) Xs.push_back(std::stod(Line.substr(8)));
    // The checks below index both positions, so a wrong count has to stop the test here.
    ASSERT_EQ(Xs.size(), 2u) << C;
    const double First = Align == paRight ? 60 : 0;
    EXPECT_GT(Xs[0], First);
    EXPECT_LT(Xs[0], First + 20);
    EXPECT_GT(Xs[1], First + 20);
    EXPECT_LT(Xs[1], First + 40);
    // Centring characters inside their cells must not replace the alignment the caller chose.
    EXPECT_EQ(P.GetTextAlign(), Align);
  }
}

TEST(PDFPainterDrawingTest, TurnedBoxWritesInverseMatricesAtEightDecimals) {
  TextPainter P;
  EXPECT_EQ(P.DrawRotatedWideTextBox(10, 20, 100, 50, 90, u"ab", 1, u"\r\n"), 1);
  const std::string C = P.Content();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(C.rfind("1 0 0 1 10 20 cm\n0 1 -1 0  0 0 cm\n", 0), 0u) << C;
  const std::string Tail = "0 -1 1 0  0 0 cm\n1 0 0 1 -10 -20 cm\n";
  // The lengths are unsigned; without this stop a short content would make the subtraction below
  // wrap around.
  ASSERT_GE(C.size(), Tail.size());
  EXPECT_EQ(C.substr(C.size() - Tail.size()), Tail);
  // No graphics state is saved, so the only way back is through the inverse matrices, in reverse
  // order: first the turn is undone, then the move.
  EXPECT_EQ(C.find("q\n"), std::string::npos);
  // Precision is shared painter state; a change made for the matrices must not last beyond the
  // call.
  EXPECT_EQ(P.PDFPrecNum, 4);
}

// ---------------------------------------------------------------------------
// Spaced, turned multi-line and arc text

TEST(PDFPainterDrawingTest, SpacedAndTurnedTextTable) {
  // Td moves from the start of the previous piece, so advances 10 and 12 appear before b and c,
  // while the last one only shifts the end point. An empty list means the font's own widths. The
  // angle of spaced text is in tenths of a degree, 900 for a quarter turn, but the turned block
  // takes plain degrees.
  CheckTable<TextPainter>({
      {"font advances: one string",
       [](TPDFPainter& P) { P.DrawSpacedText(10, 20, 0, "abc", {}); },
       "BT\n1 0 0 1 10 20 Tm\n(abc)Tj\nET\n"},
      {"one character with one spacing: one string",
       [](TPDFPainter& P) { P.DrawSpacedText(10, 20, 0, "a", {7}); },
       "BT\n1 0 0 1 10 20 Tm\n(a)Tj\nET\n"},
      {"explicit advances",
       [](TPDFPainter& P) { P.DrawSpacedText(10, 20, 0, "abc", {10, 12, 14}); },
       "BT\n1 0 0 1 10 20 Tm\n0 0 Td\n(a)Tj\n10 0 Td\n(b)Tj\n12 0 Td\n(c)Tj\nET\n"},
      {"turned by tenths of a degree",
       [](TPDFPainter& P) { P.DrawSpacedText(10, 20, 900, "a", {}); },
       "BT\n1 0 0 1 10 20 cm\n0 1 -1 0  0 0 cm\n(a)Tj\nET\n0 -1 1 0  0 0 cm\n1 0 0 1 -10 -20 cm\n"},
      {"spacing list shorter than the text draws nothing",
       [](TPDFPainter& P) { P.DrawSpacedText(10, 20, 0, "abc", {10, 12}); }, ""},
      {"spacing that is not a number draws nothing",
       [](TPDFPainter& P) { P.DrawSpacedText(10, 20, 0, "ab", {10, kNaN}); }, ""},
      {"turned lines",
       [](TPDFPainter& P) { P.DrawRotatedMultiLineWideText(100, 200, 90, u"|", u"a"); },
       "0 1 -1 0  100 200 cm\nBT\n1 0 0 1 0 10.55 Tm\n10.55 TL\n(a)'\nET\n0 -1 1 0  0 0 cm\n1 0 0 1 -100 -200 cm\n"},
      {"arc of an empty text", [](TPDFPainter& P) { P.DrawTextArc(0, 0, 50, 0, "", 0); }, ""},
      {"arc of radius 0", [](TPDFPainter& P) { P.DrawTextArc(0, 0, 0, 0, "ab", 0); }, ""},
      {"arc of an endless angle", [](TPDFPainter& P) { P.DrawTextArc(0, 0, 50, kInf, "ab", 0); }, ""},
      {"wide arc of an endless radius", [](TPDFPainter& P) { P.DrawWideTextArc(0, 0, kInf, 0, u"ab", 0); }, ""},
  });
}

TEST(PDFPainterDrawingTest, SpacedTextEndPoints) {
  {
    TextPainter P;
    P.DrawSpacedText(10, 20, 0, "abc", {10, 12, 14});
    // The end point includes the last advance: 10 + 10 + 12 + 14 = 46.
    EXPECT_EQ(P.FLastX, 46);
  }
  {
    TextPainter P;
    P.SetTextAlign(paRight);
    P.DrawSpacedText(100, 20, 0, "abc", {});
    // Right-aligned text starts at 100 - 18 = 82 and so ends at the x it was given.
    EXPECT_EQ(P.FLastX, 100);
  }
  {
    TextPainter P;
    P.SetTextCharSpacing(1);
    P.DrawSpacedText(0, 0, 0, "ab", {});
    EXPECT_EQ(P.FLastX, 13);  // 2 x 6 + 2 x 1 less one spacing
  }
}

TEST(PDFPainterDrawingTest, CentredArcIsSymmetricAboutTheTop) {
  TextPainter P;
  P.SetTextAlign(paCenter);
  P.DrawWideTextArc(0, 0, 100, 0, u"ab", 0);
  // Two turned characters; their turns are opposite.
  std::vector<double> Sines;
  std::istringstream In(P.Content());
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream W(Line);
    std::vector<std::string> T;
    std::string Tok;
    while (W >> Tok) T.push_back(Tok);
    // A placement matrix has six numbers before cm, and the second is the sine of the turn. Near
    // the top of a circle of radius 100 the upward shift is close to 100, so the limit of 50
    // leaves out the inverse matrices that follow each character.
    if (T.size() == 7 && T[6] == "cm" && std::stod(T[5]) > 50) Sines.push_back(std::stod(T[1]));
  }
  ASSERT_EQ(Sines.size(), 2u) << P.Content();
  // Centring splits the angle evenly about the top, so one character leans left as far as the
  // other leans right.
  EXPECT_NEAR(Sines[0], -Sines[1], 1e-6);
}

TEST(PDFPainterDrawingTest, AppendedTextContinuesLeftAlignedAndKeepsTheAlignment) {
  TextPainter P;
  P.SetTextAlign(paCenter);
  P.DrawWideText(100, 50, u"ab");  // from 94 to 106
  // Appending starts where the last text ended, at 106. Centring about that point would start it
  // at 100 and overlap, so this piece is laid out left-aligned and ends at 106 + 12 = 118.
  P.AppendText(u"cd");
  EXPECT_NE(P.Content().find("1 0 0 1 106 50 Tm"), std::string::npos) << P.Content();
  EXPECT_EQ(P.GetTextAlign(), paCenter);
  EXPECT_EQ(P.FLastX, 118);
}

// ---------------------------------------------------------------------------
// Sound limits

// True when every token of AContent is a number, a name, a string or array
// bracket, or one of the operators the painter writes.
bool OnlyKnownTokens(const std::string& AContent, std::string& ABad) {
  static const std::set<std::string> kOperators = {
      "q", "Q", "cm", "m", "l", "c", "h", "re", "f", "f*", "S", "B", "B*", "n", "W", "W*", "w", "J", "j",
      "M", "d", "rg", "RG", "k", "K", "cs", "CS", "scn", "SCN", "gs", "Do", "BT", "ET", "Tf", "Tm", "Td",
      "TL", "Tj", "TJ", "'", "Tc", "Tw", "Tz", "Ts", "Tr", "[", "]", "[]"};
  std::istringstream In(AContent);
  std::string Line;
  while (std::getline(In, Line)) {
    // Text strings are left out; the painter escapes them.
    std::string Rest;
    // The depth starts afresh on each line, so the scan relies on a text string ending on the line
    // where it began.
    int Depth = 0;
    for (size_t I = 0; I < Line.size(); ++I) {
      const char C = Line[I];
      if (Depth > 0) {
        // Skipping the character after a backslash keeps an escaped bracket from changing the
        // nesting depth.
        if (C == '\\') ++I;
        else if (C == '(') ++Depth;
        else if (C == ')' && --Depth == 0) Rest += ' ';
        continue;
      }
      if (C == '(') {
        Depth = 1;
        Rest += ' ';
      } else {
        Rest += C;
      }
    }
    std::istringstream W(Rest);
    std::string T;
    while (W >> T) {
      if (T[0] == '/') continue;
      if (kOperators.count(T)) continue;
      // Checked ahead of the number test, so a printed NaN or infinity is reported as such
      // whatever that test accepts.
      if (T.find("nan") != std::string::npos || T.find("inf") != std::string::npos) {
        ABad = T;
        return false;
      }
      // At least one digit is required, so a lone sign or point does not pass as a number.
      if (IsDecimalString(T) && T.find_first_of("0123456789") != std::string::npos) continue;
      ABad = T;
      return false;
    }
  }
  return true;
}

TEST(PDFPainterDrawingTest, NoNumberThatIsNotFiniteAndNoForeignOperatorReachesTheContent) {
  // Zero and 1e308 are finite but lead to trouble inside the sums: zero as a divisor, and 1e308 by
  // overflowing to infinity once it is scaled up.
  const std::vector<double> Bad = {kNaN, kInf, -kInf, 0, 1e308};
  // One painter takes the whole sweep, so a bad value kept in its state by one call would also
  // show in the output of later ones.
  TextPainter P;
  for (const double V : Bad) {
    P.StartPath(0, 0);
    P.AddArcToPath(V, 1, 90);
    P.AddArcToPath(1, 1, V);
    P.DrawPath(true, true);
    P.DrawXObject(Capture(), V, 10, V, 10);
    P.DrawXObjectAngle("CP1", 0, 0, 10, 10, V, 10, V);
    P.DrawSpacedText(V, 0, 0, "ab", {V, 1});
    P.DrawTextArc(0, 0, V, V, "ab", 0);
    P.DrawWideTextArc(0, 0, 10, V, u"ab", 1);
    P.RotatedRectangle(0, 0, 10, 10, V, true, false);
    P.Rotate(V, 0, 0);
    P.DrawRotatedMultiLineWideText(V, 0, 0, u"|", u"a|b");
    P.DrawWideTextBox(0, 100, V, 50, u"a b c", 0, u"\r\n");
    P.FitWideTextBox(0, 100, 50, V, u"a b c", 1, u"\r\n");
    P.SetTextAlign(paForceJustified);
    P.DrawMultiLineWideText(0, 0, u"|", u"a b|cd", V);
    // Back to left so that each round of the sweep starts with the same alignment.
    P.SetTextAlign(paLeft);
  }
  P.SetLineDash(std::string_view("[ 1 ] 0 d BT /F1 1 Tf"));
  P.SetCustomLineDash("[ 1 ] 0 d ET % ");
  P.SetUnderlineCustomDashFull("[ 2 ] 0 d 0 Tr");
  // The underline dash can reach the content only when underlined text is drawn, so underlining is
  // turned on before the two draws below write the pending settings.
  P.SetTextUnderline(usSingle);
  P.DrawWideText(0, 0, u"x");
  P.DrawLine(0, 0, 1, 1);
  std::string BadToken;
  EXPECT_TRUE(OnlyKnownTokens(P.Content(), BadToken)) << "token: " << BadToken;
}

TEST(PDFPainterDrawingTest, FittingEndsForAnyBox) {
  for (const double W : {0.0, -10.0, 1e-9, kNaN}) {
    for (const double H : {0.0, -10.0, 1e-9, kNaN, 1e9}) {
      // Options 100 and 1103 forbid cutting words, and 1103 also lets the size grow, so both
      // directions of the size search run against boxes that hold nothing.
      for (const int32_t Options : {0, 3, 100, 1103}) {
        TextPainter P;
        // With an empty break string the line break inside the text is no explicit break, so
        // wrapping has to cope with it by width alone. A search that never settled would hang
        // here.
        P.FitWideTextBox(0, 100, W, H, u"a long text with words\r\nand a break", Options, u"");
        EXPECT_EQ(P.GetTextSize(), 10);
      }
    }
  }
}

}  // namespace
}  // namespace zembra
