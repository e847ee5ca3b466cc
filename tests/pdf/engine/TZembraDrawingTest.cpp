// Vector graphics, text drawing and measurement, and text formatting
// operations of the engine: results and the operator text each call leaves
// on the selected page, as tables; refused arguments write nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pdf/content/PDFCapturedPage.h"
#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembraTestEngine.h"

namespace zembra {
namespace {

using test::TTestEngine;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Looks the painter up through the selected document at each call, so the result follows a change
// of document or page. TextFormattingTable keeps the pointer for its whole length and selects no
// other page meanwhile.
TPDFPainter* PainterOf(TZembra& E) { return TZembraTestAccess::State(E).SelDoc->PageTree()->Painter(); }

// What ACall adds to the selected page's content.
std::string Added(TZembra& E, const std::function<void()>& ACall) {
  // The new text is found by length alone: the size before the call marks where the added part
  // starts. ACall therefore has to append and to stay on the same page.
  const std::string Before = PainterOf(E)->FSourceStream.DataString();
  ACall();
  const std::string After = PainterOf(E)->FSourceStream.DataString();
  // Content that got shorter has no old part to cut off, so it is returned whole, and a failing
  // check then prints it.
  return After.size() >= Before.size() ? After.substr(Before.size()) : After;
}

// One table row: a call, the value it must return and a piece of the operator text it must leave.
// Rows that need two calls add the results and take 1 away: two successes give 1 + 1 - 1 = 1, a
// success and a refusal give 1 - 1 + 0 = 0.
struct TCallRow {
  const char* Name;
  std::function<int32_t(TZembra&)> Call;
  int32_t Result;
  const char* Contains;  // null: nothing may be written
};

// Runs each row on an engine of its own, so a colour, dash or font set by one row can't reach the
// next and rows may be moved or removed freely.
void CheckCalls(const std::vector<TCallRow>& ARows, const std::function<void(TZembra&)>& ASetup = {}) {
  for (const TCallRow& R : ARows) {
    TTestEngine E;
    if (ASetup) ASetup(E);
    // The tables expect 0 or 1, so -1 shows up as a failure if the row's result is never stored.
    int32_t Result = -1;
    // The result leaves the lambda by reference, so the value and the text checked below come from
    // one and the same call.
    const std::string Text = Added(E, [&] { Result = R.Call(E); });
    EXPECT_EQ(Result, R.Result) << R.Name;
    // A successful row is matched by a substring, which leaves room for surrounding operators. A
    // null entry demands exactly no text, so even a stray state operator fails it.
    if (R.Contains)
      EXPECT_NE(Text.find(R.Contains), std::string::npos) << R.Name << "\n" << Text;
    else
      EXPECT_EQ(Text, "") << R.Name;
  }
}

TEST(TZembraDrawing, VectorGraphicsTable) {
  // Boxes are given by their top edge while re takes the lower left corner: y 100 less height 20
  // gives "10 80 50 20 re". The rotated box hangs on its corner at 0 0 instead: a quarter turn
  // sends x y to -y x, so the corners 0 20, 10 20 and 10 0 of the 10 by 20 box become -20 0, -20
  // 10 and 0 10.
  CheckCalls({
      {"elliptic arc more than a turn", [](TZembra& E) { return E.DrawEllipticArc(100, 100, 50, 30, 0, 361, 0, 0); },
       0, nullptr},
      {"elliptic arc of a whole turn", [](TZembra& E) { return E.DrawEllipticArc(100, 100, 50, 30, 0, 360, 0, 0); },
       1, " c\n"},
      {"arc closed by its chord", [](TZembra& E) { return E.DrawArc(100, 100, 20, 0, 90, 0, 3); }, 1, "h\nB\n"},
      {"box painted neither way", [](TZembra& E) { return E.DrawBox(10, 100, 50, 20, 5); }, 1, "10 80 50 20 re\nn\n"},
      {"rotated box", [](TZembra& E) { return E.DrawRotatedBox(0, 0, 10, 20, 90, 1); }, 1,
       "0 0 m\n-20 0 l\n-20 10 l\n0 10 l\nh\nf\n"},
      {"line cap 3", [](TZembra& E) { return E.SetLineCap(3); }, 0, nullptr},
      {"line join 1 then a line",
       [](TZembra& E) { return E.SetLineJoin(1) + E.DrawLine(0, 0, 10, 10) - 1; }, 1, "10 M 1 w 0 J 1 j\n"},
      {"custom dash up to the first length not above 0",
       [](TZembra& E) { return E.SetCustomLineDash(u"3, 2, 0, 5", 1) + E.DrawLine(0, 0, 1, 1) - 1; }, 1,
       "[ 3 2 ] 1 d\n"},
      {"custom dash of no length", [](TZembra& E) { return E.SetCustomLineDash(u"0", 0); }, 0, nullptr},
      {"dash list with an operator", [](TZembra& E) { return E.SetLineDashEx(u"3 2] 0 d 1 0 0 rg [1"); }, 0,
       nullptr},
      {"arc added to a path",
       [](TZembra& E) {
         // The arc takes its radius from the current point: 0 10 lies 10 from the centre 0 0. A
         // positive 90 runs clockwise to 10 0 as one Bézier curve, whose control points lie 10 *
         // 0.55228 = 5.5228 along the tangents. The two refused arcs below expect no text, so
         // StartPath by itself writes nothing.
         E.StartPath(0, 10);
         return E.AddArcToPath(0, 0, 90) + E.DrawPath(0) - 1;
       },
       1, "0 10 m\n5.5228 10 10 5.5228 10 0 c\nS\n"},
      {"arc of no angle", [](TZembra& E) { return E.StartPath(0, 10) - 1 + E.AddArcToPath(0, 0, 0); }, 0, nullptr},
      {"arc of an endless angle", [](TZembra& E) { return E.StartPath(0, 10) - 1 + E.AddArcToPath(0, 0, kInf); },
       0, nullptr},
      {"circle of a radius that is not a number", [](TZembra& E) { return E.DrawCircle(10, 10, kNaN, 2); }, 0,
       nullptr},
      {"clipping even-odd",
       [](TZembra& E) {
         // Three points are enough for an area to clip to. W* picks the even-odd rule, and the n
         // after it ends the path without painting it.
         E.StartPath(0, 0);
         E.AddLineToPath(10, 0);
         E.AddLineToPath(10, 10);
         return E.SetClippingPathEvenOdd();
       },
       1, "W* n\n"},
      {"transparency", [](TZembra& E) { return E.SetTransparency(40); }, 1, " gs\n"},
      {"transparency above 100", [](TZembra& E) { return E.SetTransparency(101); }, 0, nullptr},
      {"blend mode 16", [](TZembra& E) { return E.SetBlendMode(16); }, 0, nullptr},
      {"overprint mode 2", [](TZembra& E) { return E.SetOverprint(1, 1, 2); }, 0, nullptr},
      {"separation fill",
       [](TZembra& E) {
         // The name has to be registered before it can be used as a fill; the next row asks for an
         // unregistered one and gets 0. The tint 0.5 comes out unchanged as the operand of scn.
         E.AddSeparationColor(u"Gold", 0, 0.2, 0.8, 0.1, 0);
         return E.SetFillColorSep(u"Gold", 0.5) + E.DrawBox(0, 10, 10, 10, 1) - 1;
       },
       1, " cs 0.5 scn\n"},
      {"unknown separation", [](TZembra& E) { return E.SetFillColorSep(u"Nope", 0.5); }, 0, nullptr},
      {"shader as fill",
       [](TZembra& E) {
         // A shader is also found by name. As a fill it goes through the Pattern colour space, and
         // the expected text stops at the slash because the resource name is left open.
         E.NewRGBAxialShader(u"S1", 0, 0, 1, 0, 0, 100, 0, 0, 0, 1, 1);
         return E.SetFillShader(u"S1") + E.DrawBox(0, 10, 10, 10, 1) - 1;
       },
       1, "/Pattern cs /"},
      {"unknown shader", [](TZembra& E) { return E.SetLineShader(u"S9"); }, 0, nullptr},
  });
}

TEST(TZembraDrawing, PDFAForbidsSeparationAndCMYKFillsButNotCMYKLines) {
  TTestEngine E;
  // The mode is set straight on the document, so the checks below depend on this field alone and
  // not on an engine call that switches it.
  TZembraTestAccess::State(E).SelDoc->FPDFAMode = 1;
  EXPECT_EQ(E.SetFillColorCMYK(0, 0, 0, 1), 0);
  EXPECT_EQ(E.LastErrorCode(), 601);
  // The same four CMYK values that were refused as a fill are accepted for lines, so the
  // restriction can't be moved into a check shared by both.
  EXPECT_EQ(E.SetLineColorCMYK(0, 0, 0, 1), 1);
  // Gold was never added here, yet the error is 601 as for the CMYK fill: the mode is what refuses
  // the call. Adding the colour is refused as well.
  EXPECT_EQ(E.SetTextColorSep(u"Gold", 1), 0);
  EXPECT_EQ(E.LastErrorCode(), 601);
  EXPECT_EQ(E.AddSeparationColor(u"Gold", 0, 0, 0, 1, 0), 0);
}

TEST(TZembraDrawing, PrecisionAndPostScriptForms) {
  TTestEngine E;
  EXPECT_EQ(E.SetPrecision(9), 0);
  EXPECT_EQ(E.SetPrecision(1), 0);
  EXPECT_EQ(E.SetPrecision(2), 1);
  // With two decimals the width 0.123 is written as 0.12. The spaces in the searched text keep a
  // longer number such as 0.123 or 10.12 from matching.
  const std::string Line = Added(E, [&] {
    E.SetLineWidth(0.123);
    E.DrawLine(0, 0, 1, 1);
  });
  EXPECT_NE(Line.find(" 0.12 w "), std::string::npos) << Line;

  const int32_t PS = E.NewPostScriptXObject(u"  0 0 moveto  \r\n");
  ASSERT_NE(PS, 0);
  const std::string First = Added(E, [&] { EXPECT_EQ(E.DrawPostScriptXObject(PS), 1); });
  // Drawing the form again must leave the same text, which holds only if the second call uses the
  // resource name of the first.
  const std::string Second = Added(E, [&] { EXPECT_EQ(E.DrawPostScriptXObject(PS), 1); });
  EXPECT_EQ(First, Second);
  // The sum is 37 bytes, which fits the usual way to paint an XObject: a slash, a name of 32
  // characters and the four characters of " Do\n".
  EXPECT_EQ(First.size(), 1 + 32 + 4u) << First;
  EXPECT_EQ(E.DrawPostScriptXObject(12345), 0);
}

TEST(TZembraDrawing, TextDrawingTable) {
  // Empty text is a success that writes nothing in DrawText, but a refusal in the turned and arc
  // forms. Angles of turned text are taken up to and including 360, while -1 and 361 are refused.
  // The ' operator in the expected texts moves to the next line and shows the string, so each
  // "(…)'" stands for one line.
  CheckCalls({
      {"empty text", [](TZembra& E) { return E.DrawText(10, 10, u""); }, 1, nullptr},
      {"empty turned text", [](TZembra& E) { return E.DrawRotatedText(10, 10, 0, u""); }, 0, nullptr},
      {"empty arc text", [](TZembra& E) { return E.DrawTextArc(10, 10, 50, 0, u"", 0); }, 0, nullptr},
      {"turned a whole turn", [](TZembra& E) { return E.DrawRotatedText(10, 10, 360, u"a"); }, 1, "(a)Tj\n"},
      {"turned by -1", [](TZembra& E) { return E.DrawRotatedText(10, 10, -1, u"a"); }, 0, nullptr},
      {"turned by 361", [](TZembra& E) { return E.DrawRotatedText(10, 10, 361, u"a"); }, 0, nullptr},
      {"box option 6", [](TZembra& E) { return E.DrawTextBox(10, 500, 200, 100, u"a", 6); }, 0, nullptr},
      {"box narrower than W",
       [](TZembra& E) {
         E.AddStandardFont(4);
         return E.DrawTextBox(10, 500, 5, 100, u"a", 1);
       },
       0, nullptr},
      {"one line box", [](TZembra& E) { return E.DrawTextBox(10, 500, 200, 100, u"a\r\nb\r\nc", 3); }, 1, "(a)'\n"},
      {"fit option 3", [](TZembra& E) { return E.FitTextBox(10, 500, 200, 100, u"a", 3); }, 0, nullptr},
      {"fit option 1102", [](TZembra& E) { return E.FitTextBox(10, 500, 200, 100, u"abc", 1102); }, 1, "(abc)'\n"},
      {"arc of radius 0", [](TZembra& E) { return E.DrawTextArc(10, 10, 0, 0, u"ab", 0); }, 0, nullptr},
      {"arc the other way", [](TZembra& E) { return E.DrawTextArc(300, 300, 50, 0, u"ab", 1); }, 1, "(b)Tj\n"},
      {"arc option 2", [](TZembra& E) { return E.DrawTextArc(300, 300, 50, 0, u"ab", 2); }, 0, nullptr},
      {"multi-line", [](TZembra& E) { return E.DrawMultiLineText(10, 500, u"|", u"a|b"); }, 1, "(a)'\n(b)'\n"},
      {"turned lines of an angle that is not a number",
       [](TZembra& E) { return E.DrawRotatedMultiLineText(10, 500, kNaN, u"|", u"a|b"); }, 0, nullptr},
      {"wrapped", [](TZembra& E) { return E.DrawWrappedText(10, 500, 100, u"one two three four five six"); }, 1,
       "'\n"},
      {"appended text", [](TZembra& E) { return E.DrawText(10, 10, u"a") + E.AppendText(u"b") - 1; }, 1, "(b)Tj\n"},
  });
}

TEST(TZembraDrawing, SpacedTextIsPlacedBySpacingInTheCallersUnits) {
  TTestEngine E;
  E.SetMeasurementUnits(1);  // millimetres
  // Positions and spacing are both in millimetres here, so the three letters start at 10, 20 and
  // 30 mm, that is at 28.3465, 56.6929 and 85.0394 points.
  const std::string Text = Added(E, [&] { EXPECT_EQ(E.DrawSpacedText(10, 10, 10, u"abc"), 1); });
  const double Mm = 72 / 25.4;
  for (int I = 0; I < 3; ++I) {
    // Each letter must have a text matrix of its own. The closing space makes the search match the
    // complete x value and not just its first digits.
    const std::string Tm = "1 0 0 1 " + FloatToDecimalStr(4, (10 + 10 * I) * Mm) + " ";
    EXPECT_NE(Text.find(Tm), std::string::npos) << Tm << "\n" << Text;
  }
}

TEST(TZembraDrawing, MeasurementsAndWrappedTextQueries) {
  TTestEngine E;
  // A new engine measures in Helvetica at 12 points.
  EXPECT_NEAR(E.GetTextWidth(u"W"), 944 * 12 / 1000.0, 1e-9);
  // Measuring was enough to add the font: a new engine starts with none, as TextFormattingTable
  // checks.
  EXPECT_EQ(E.FontCount(), 1);
  EXPECT_EQ(E.GetTextSize(), 12);
  const double W = E.GetTextWidth(u"W");
  // A width of exactly W yields no text although a and b are both narrower than W, while
  // DrawWrappedText on the next line accepts that width. The line count after it adds 0.001 to get
  // past this limit.
  EXPECT_EQ(E.GetWrappedText(W, u"|", u"a b"), u"");
  EXPECT_EQ(E.DrawWrappedText(10, 500, W, u"a b"), 1);
  // Two letters are wider than W: one letter a line.
  EXPECT_EQ(E.GetWrappedTextLineCount(W + 0.001, u"aaaa bbbb"), 8);
  EXPECT_EQ(E.GetWrappedTextLineCount(1000, u"aaaa\r\nbbbb"), 2);
  EXPECT_NEAR(E.GetWrappedTextHeight(1000, u"aaaa\r\nbbbb"), 2 * E.GetTextHeight(), 1e-9);
  // The delimiter follows each line, the last one included, and this variant keeps the original
  // line break in front of it.
  EXPECT_EQ(E.GetWrappedTextBreakString(1000, u"|", u"a\r\nb"), u"a\r\n|b|");
  // Once # is the break string, a#b#c falls into three lines at any width that holds a letter.
  EXPECT_EQ(E.SetBreakString(u"#"), 1);
  EXPECT_EQ(E.GetWrappedTextLineCount(1000, u"a#b#c"), 3);
  EXPECT_GT(E.GetTextAscent(), 0);
  EXPECT_LT(E.GetTextDescent(), 0);
  // An index without a bound gives 0 and not an error; the next check takes bounds 2 and 4 as the
  // upper and lower edge, one text height apart.
  EXPECT_EQ(E.GetTextBound(5), 0);
  EXPECT_NEAR(E.GetTextBound(2) - E.GetTextBound(4), E.GetTextHeight(), 1e-9);
  // Millimetres: the same width in other units.
  const double Points = E.GetTextWidth(u"Hello");
  E.SetMeasurementUnits(1);
  EXPECT_NEAR(E.GetTextWidth(u"Hello"), Points * 25.4 / 72, 1e-9);
}

TEST(TZembraDrawing, TextFormattingTable) {
  TTestEngine E;
  // One engine serves the whole test, so the order matters: later checks build on the size,
  // separation colour and underline set earlier.
  TPDFPainter* P = PainterOf(E);
  // A value outside the list still returns 1 and reads back as left, unlike SetLineCap(3) in the
  // vector table, which returns 0.
  EXPECT_EQ(E.SetTextAlign(6), 1);
  EXPECT_EQ(P->GetTextAlign(), paLeft);
  EXPECT_EQ(E.SetTextAlign(5), 1);
  EXPECT_EQ(P->GetTextAlign(), paLastJustified);
  // A size on a document without fonts adds Helvetica first.
  EXPECT_EQ(E.FontCount(), 0);
  EXPECT_EQ(E.SetTextSize(20), 1);
  EXPECT_EQ(E.FontCount(), 1);
  EXPECT_EQ(E.GetTextSize(), 20);
  EXPECT_EQ(E.SetTextSize(kInf), 0);
  EXPECT_EQ(E.GetTextSize(), 20);
  // The underline width lasts until the next size.
  EXPECT_EQ(E.SetTextUnderlineWidth(3), 1);
  EXPECT_EQ(P->GetUnderlineWidth(), 3);
  E.SetTextSize(16);
  EXPECT_EQ(P->GetUnderlineWidth(), 1);
  // Lengths convert, multiples of the underline width do not.
  E.SetMeasurementUnits(2);  // inches
  // One inch becomes 72 points, whereas the dash of 2 set next stays 2 under the same units.
  E.SetTextCharSpacing(1);
  EXPECT_EQ(P->GetTextCharSpacing(), 72);
  E.SetTextUnderlineDash(2, 3);
  EXPECT_EQ(P->GetTextUnderlineDashOn(), 2);
  EXPECT_EQ(E.SetTextColorSep(u"Nope", 1), 0);
  // Taken as a copy after the refused call, so the difference found below can only come from
  // setting Gold.
  const ByteString Colour = P->GetTextColor();
  E.AddSeparationColor(u"Gold", 0, 0, 1, 0, 0);
  EXPECT_EQ(E.SetTextColorSep(u"Gold", 0.25), 1);
  EXPECT_NE(P->GetTextColor(), Colour);
  EXPECT_EQ(E.SetTextHighlight(7), 1);
  EXPECT_EQ(P->GetTextHighlight(), hsNone);
  EXPECT_EQ(E.SetTextUnderline(4), 1);
  EXPECT_EQ(P->GetTextUnderline(), usOver);
  // Kerning belongs to a pair of characters: one letter and three letters both read as 0, and AV
  // returns its value once it has been set.
  EXPECT_EQ(E.GetKerning(u"A"), 0);
  EXPECT_EQ(E.GetKerning(u"AVA"), 0);
  EXPECT_EQ(E.SetKerning(u"AV", -80), 1);
  EXPECT_EQ(E.GetKerning(u"AV"), -80);
  EXPECT_EQ(E.UseKerning(3), 0);
  EXPECT_EQ(E.UseKerning(1), 1);
  EXPECT_TRUE(P->GetUseKerning());
  // The style is saved while the underline is usOver. Clearing first proves that ApplyStyle brings
  // the value back and that it was not simply still there.
  EXPECT_EQ(E.SaveStyle(u"Body"), 1);
  E.ClearTextFormatting();
  EXPECT_EQ(P->GetTextUnderline(), usNone);
  EXPECT_EQ(E.ApplyStyle(u"Body"), 1);
  EXPECT_EQ(P->GetTextUnderline(), usOver);
  EXPECT_EQ(E.RemoveStyle(u"Body"), 1);
  EXPECT_EQ(E.ApplyStyle(u"Body"), 0);
  const int32_t Font = E.SelectedFont();
  EXPECT_EQ(E.SetHTMLBoldFont(u"Set", Font), 1);
  EXPECT_EQ(E.SetHTMLBoldFont(u"Set", 12345), 0);
}

TEST(TZembraDrawing, FontFollowsThePageSelection) {
  TTestEngine E;
  const int32_t Font = E.AddStandardFont(8);  // Times-Roman
  ASSERT_NE(Font, 0);
  E.SetTextSize(18);
  // NewPage returns 2 for the second page and selects it; the font and size chosen on page 1 carry
  // over without being set again.
  ASSERT_EQ(E.NewPage(), 2);
  EXPECT_EQ(E.SelectedFont(), Font);
  EXPECT_EQ(E.GetTextSize(), 18);
  // Text has to be drawn before the resources and content are examined, since the checks below
  // look for the entry and the Tf operator that belong to it.
  EXPECT_EQ(E.DrawText(10, 10, u"x"), 1);
  // The new page's resources list the font its text uses.
  TPDFPageTree* Tree = TZembraTestAccess::State(E).SelDoc->PageTree();
  TPDFFont* F = TZembraTestAccess::FontFromID(E, Font);
  ASSERT_NE(F, nullptr);
  TPDFDictionary* Fonts = Tree->GetResources() ? Tree->GetResources()->DictFor("Font") : nullptr;
  ASSERT_NE(Fonts, nullptr);
  EXPECT_TRUE(Fonts->Has(F->GetName()));
  EXPECT_NE(PainterOf(E)->FSourceStream.DataString().find("/" + F->GetName() + " 18 Tf"), std::string::npos);
  EXPECT_EQ(E.SelectPage(1), 1);
  EXPECT_EQ(E.GetTextSize(), 18);
}

TEST(TZembraDrawing, CapturedPagesDrawnPlainAndTurned) {
  TTestEngine E;
  E.NewPage();
  E.DrawBox(10, 100, 50, 50, 1);
  const int32_t Capture = E.CapturePage(2);
  ASSERT_NE(Capture, 0);
  ASSERT_EQ(E.SelectPage(1), 1);
  // Half size, 306 of 612 and 396 of 792, is split over two matrices: 5 here and 0.1 right before
  // the form's name, 5 * 0.1 = 0.5. The 400 is the top edge, so the bottom lies at 400 - 396 = 4.
  const std::string Plain = Added(E, [&] { EXPECT_EQ(E.DrawCapturedPage(Capture, 0, 400, 306, 396), 1); });
  EXPECT_NE(Plain.find("0.1 0 0 0.1 0 0 cm\n/"), std::string::npos) << Plain;
  EXPECT_NE(Plain.find("5 0 0 5 0 4 cm\n"), std::string::npos) << Plain;
  const std::string Turned =
      Added(E, [&] { EXPECT_EQ(E.DrawRotatedCapturedPage(Capture, 100, 100, 306, 396, 90), 1); });
  // The quarter turn is written first, with its origin at 100 100. The scale after it has no
  // offset, so here the given point is the lower left corner and not the top.
  EXPECT_NE(Turned.find("0 1 -1 0 100 100 cm\n5 0 0 5 0 0 cm\n"), std::string::npos) << Turned;
  // One case each for a zero width, a position that is not a number, an endless angle and an
  // unknown ID. Refusal must come before the first operator, or the page would keep half a
  // drawing.
  for (const auto& Bad : std::vector<std::function<int32_t()>>{
           [&] { return E.DrawCapturedPage(Capture, 0, 400, 0, 396); },
           [&] { return E.DrawCapturedPage(Capture, kNaN, 400, 10, 396); },
           [&] { return E.DrawRotatedCapturedPage(Capture, 0, 0, 10, 10, kInf); },
           [&] { return E.DrawCapturedPage(12345, 0, 400, 10, 10); }}) {
    EXPECT_EQ(Added(E, [&] { EXPECT_EQ(Bad(), 0); }), "");
  }
  EXPECT_EQ(E.NewTilingPatternFromCapturedPage(u"T1", Capture), 1);
  EXPECT_EQ(E.NewTilingPatternFromCapturedPage(u"T2", 12345), 0);
  const std::string Tiled = Added(E, [&] {
    EXPECT_EQ(E.SetFillTilingPattern(u"T1"), 1);
    E.DrawBox(0, 100, 100, 100, 1);
  });
  EXPECT_NE(Tiled.find("/Pattern cs /"), std::string::npos) << Tiled;
  EXPECT_EQ(E.SetFillTilingPattern(u"T9"), 0);
}

TEST(TZembraDrawing, TransparencyGroupKeepsOtherKeysOfAnExistingGroup) {
  TTestEngine E;
  E.NewPage();
  const int32_t Capture = E.CapturePage(2);
  ASSERT_NE(Capture, 0);
  auto* CP = TZembraTestAccess::FromID<TPDFCapturedPage>(E, Capture);
  ASSERT_NE(CP, nullptr);
  TPDFStructure* S = TZembraTestAccess::State(E).SelDoc->Structure();
  TPDFStream* Form = AsStream(CP->XObject->Obj());
  ASSERT_NE(Form, nullptr);
  TPDFDictionary* Group = S->NewDictionary();
  // The group is built by hand with a foreign key and without /S, so finding both keys later shows
  // that the call completes the dictionary and does not replace it.
  Group->Add("Extra", S->NewNumeric(7));
  Form->Dictionary()->Add("Group", Group);
  EXPECT_EQ(E.SetCapturedPageTransparencyGroup(Capture, 1, 1, 0), 1);
  TPDFDictionary* After = Form->Dictionary()->DictFor("Group");
  ASSERT_NE(After, nullptr);
  EXPECT_EQ(After->IntegerFor("Extra", 0), 7);
  EXPECT_EQ(After->NameFor("S"), "Transparency");
  // An array under /Group is replaced by a group dictionary.
  Form->Dictionary()->PurgeKey("Group");
  Form->Dictionary()->Add("Group", S->NewArray());
  EXPECT_EQ(E.SetCapturedPageTransparencyGroup(Capture, 2, 0, 0), 1);
  ASSERT_NE(Form->Dictionary()->DictFor("Group"), nullptr);
  EXPECT_EQ(Form->Dictionary()->DictFor("Group")->NameFor("CS"), "DeviceCMYK");
}

}  // namespace
}  // namespace zembra
