// Content-stream painter: content, number format, lazy graphics state,
// save/restore, colour and line setters, batching and the state text.
#include "pdf/content/PDFPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zembra {
namespace {

// Opens the helpers the drawing code uses, and stands in for the simplest
// consumers of pending state: a filled rectangle, a stroked line, an image
// placement and a text line, written the way the drawing code writes them.
class TestPainter : public TPDFPainter {
 public:
  using TPDFPainter::AppendNumber;
  using TPDFPainter::AppendToSource;
  using TPDFPainter::DoSelectFont;
  using TPDFPainter::NumberText;
  using TPDFPainter::TPDFPainter;
  using TPDFPainter::WriteLineState;
  using TPDFPainter::WritePathState;
  using TPDFPainter::WriteStencilFillColor;
  using TPDFPainter::WriteTextState;

  // The state must come first, since painting uses the colour, width and dash in force at that
  // point of the content. The 10 passed to AppendToSource is the code of the line feed added after
  // the text; 0 would add nothing.
  void FillRect() {
    WritePathState();
    AppendToSource("10 80 50 20 re", 10);
    AppendToSource("f", 10);
  }
  // WriteLineState leaves the fill colour alone, so a stroke after a fill colour change does not
  // use up the pending fill line.
  void StrokeLine() {
    WriteLineState();
    AppendToSource("0 0 m 100 50 l S", 10);
  }
  // The q goes out before the colour, so the matching Q takes the colour away again. That is why
  // WriteStencilFillColor must leave FillColorChanged raised: outside the pair the colour is still
  // unwritten.
  void StencilImage() {
    AppendToSource("q", 10);
    WriteStencilFillColor();
    AppendToSource("/Im1 Do", 10);
    AppendToSource("Q", 10);
  }
  // The state lines go in front of BeginTextObject. If none was pending and the content still ends
  // in the previous line's ET, BeginTextObject can continue that text object. ASpacingFirst swaps
  // the order of the rise and spacing lines.
  void TextLine(bool ASpacingFirst = false) {
    WriteTextState(ASpacingFirst);
    BeginTextObject();
    AppendToSource("1 0 0 1 72 700 Tm", 10);
    AppendToSource("(Hello)Tj", 10);
    AppendToSource("ET", 10);
  }
  // Content written since the last call.
  ByteString Take() {
    // The slice starts at the byte offset kept from the last call, so the content must not have
    // become shorter than that offset, or substr throws. Continuing a text object removes three
    // bytes before the offset, and the next slice then starts three bytes into the new text.
    const ByteString& LAll = FSourceStream.DataString();
    ByteString LNew = LAll.substr(FTaken);
    FTaken = LAll.size();
    return LNew;
  }
  // A new painter has every flag raised. Lowering all of them without writing lets a test see just
  // the flags that the next call raises.
  void ClearFlags() {
    TextModeChanged = FontChanged = FontColorChanged = FillColorChanged = LineColorChanged = false;
    LineWidthChanged = LineDashChanged = FontScalingChanged = FontRiseChanged = false;
    FontSpacingChanged = TextAlignChanged = false;
  }
  // The raised flags by name, in declared order.
  std::string Flags() const {
    // The order of the Add calls is part of the result: tests compare the whole string with
    // kAllFlags or with literals such as "text fill".
    std::string S;
    // The blank goes in front of a name only when another stands before it, so no raised flag
    // gives an empty string and no result ends in a blank.
    const auto Add = [&S](bool AFlag, const char* AName) {
      if (!AFlag) return;
      if (!S.empty()) S += ' ';
      S += AName;
    };
    Add(TextModeChanged, "mode");
    Add(FontChanged, "font");
    Add(FontColorChanged, "text");
    Add(FillColorChanged, "fill");
    Add(LineColorChanged, "line");
    Add(LineWidthChanged, "width");
    Add(LineDashChanged, "dash");
    Add(FontScalingChanged, "scaling");
    Add(FontRiseChanged, "rise");
    Add(FontSpacingChanged, "spacing");
    Add(TextAlignChanged, "align");
    return S;
  }

 private:
  // Byte offset in the content where the next Take starts.
  size_t FTaken = 0;
};

// Fonts are only compared and named by the painter, never read.
TPDFFont* FakeFont(int AIndex) {
  // The static array gives each index from 0 to 3 its own address that stays the same for the
  // whole run, so two painters given the same index hold equal font pointers. The result must not
  // be dereferenced, as no font lives there.
  static char LStorage[4];
  return reinterpret_cast<TPDFFont*>(&LStorage[AIndex]);
}

// Must list the names in the order in which Flags adds them.
const char* const kAllFlags = "mode font text fill line width dash scaling rise spacing align";
const char* const kDefaultPathState = "0 0 0 RG\n1 1 1 rg\n1 w\n[] 0 d\n";

// ---------------------------------------------------------------------------
// Life and content

TEST(PDFPainterTest, NewPainterHasEmptyContentAndDefaults) {
  TestPainter P;
  // GetSource adds a line feed when the content does not end in one, so even empty content reads
  // as one line feed while the stream holds no bytes.
  EXPECT_EQ(P.GetSource(), "\n");
  EXPECT_EQ(P.FSourceStream.GetSize(), 0);
  // With zero decimals a fraction would be rounded to a whole number, which is why most tests that
  // set colours or widths first raise the precision to 4.
  EXPECT_EQ(P.PDFPrecNum, 0);
  // All flags start raised, so the first drawing writes the default lines below instead of relying
  // on what a viewer assumes.
  EXPECT_EQ(P.Flags(), kAllFlags);
  EXPECT_EQ(P.GetLineWidth(), 1);
  EXPECT_EQ(P.MiterLimit, 10);
  EXPECT_EQ(P.LineCap, 0);
  EXPECT_EQ(P.LineJoin, 0);
  EXPECT_FALSE(P.RipePath);
  EXPECT_FALSE(P.GetUseKerning());
  EXPECT_EQ(P.GetSelFont(), nullptr);
  EXPECT_EQ(P.GetTextSize(), 0);
  EXPECT_EQ(P.GetTextColor(), "0 0 0 rg");
  EXPECT_EQ(P.GetFillColor(), "1 1 1 rg");
  EXPECT_EQ(P.GetLineColor(), "0 0 0 RG");
  EXPECT_EQ(P.GetLineDash(), "[] 0 d");
  // The default line holds the width alone. The longer form with miter limit, cap and join appears
  // once SetLineWidth or SetMiterLimit has composed it.
  EXPECT_EQ(P.LineWidthLine, "1 w");
  EXPECT_EQ(P.FontScalingLine, "100 Tz");
  EXPECT_EQ(P.FontRiseLine, "0 Ts");
  EXPECT_EQ(P.FontSpacingLine, "0 Tw 0 Tc");
  EXPECT_EQ(P.GetHighlightColor(), "0.5 0.5 0.5 rg");
  EXPECT_EQ(P.GetUnderlineColor(), "0 0 0 RG");
  EXPECT_EQ(P.GetTextScaling(), 100);
  EXPECT_EQ(P.GetTextAlign(), paLeft);
}

TEST(PDFPainterTest, SetSourceEndsTheTextWithOneBlank) {
  // Content is what the stream holds, Source what GetSource returns. A blank is added unless the
  // text is empty or already ends in one. A line feed does not count as a blank, so "0 0 m\n"
  // still gets one, and GetSource then adds its own line feed behind it.
  struct Case {
    const char* Input;
    const char* Content;
    const char* Source;
  };
  const Case kCases[] = {
      {"q", "q ", "q \n"},
      {"", "", "\n"},
      {"q ", "q ", "q \n"},
      {"0 0 m\n", "0 0 m\n ", "0 0 m\n \n"},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Input);
    TestPainter P;
    // Content from before must vanish, which shows that SetSource replaces and does not append.
    P.AppendToSource("old", 10);
    P.SetSource(C.Input);
    EXPECT_EQ(P.FSourceStream.DataString(), C.Content);
    EXPECT_EQ(P.GetSource(), C.Source);
    // Later drawing appends behind the set text.
    P.SaveState();
    EXPECT_EQ(P.FSourceStream.DataString(), std::string(C.Content) + "q\n");
  }
}

TEST(PDFPainterTest, ReadingSourceDoesNotChangeTheContent) {
  TestPainter P;
  // No terminator is passed here, so the stream ends in the middle of a line. If GetSource stored
  // its line feed, the text added next would be split from "0 0 m" instead of completing "0 0 m
  // l".
  P.AppendToSource("0 0 m", 0);
  EXPECT_EQ(P.GetSource(), "0 0 m\n");
  EXPECT_EQ(P.FSourceStream.DataString(), "0 0 m");
  P.AppendToSource(" l", 10);
  EXPECT_EQ(P.GetSource(), "0 0 m l\n");
}

TEST(PDFPainterTest, AppendToSourceWritesNothingForEmptyText) {
  TestPainter P;
  // The terminator is dropped together with the empty text; otherwise an unset state line would
  // leave a blank line in the content.
  P.AppendToSource("", 10);
  EXPECT_EQ(P.FSourceStream.GetSize(), 0);
  P.AppendToSource("q", 0);
  P.AppendToSource("Q", 10);
  EXPECT_EQ(P.FSourceStream.DataString(), "qQ\n");
}

TEST(PDFPainterTest, ClearEmptiesContentAndResetsState) {
  TestPainter P;
  // Each setting below is moved away from its default first, so that a field which Clear forgot
  // would show up in the checks.
  P.PDFPrecNum = 4;
  P.DoSelectFont(FakeFont(0), "F1", 12);
  P.SetFillColor(1, 0, 0);
  P.SetTextMode(3);
  P.SetTextScaling(50);
  P.SetTextAlign(paRight);
  P.SetTextUnderline(usDouble);
  P.SetTextHighlight(hsRounded);
  P.SetTextSpacing(4);
  P.SetMetaTextAlign(24);
  P.FillRect();
  int LCalls = 0;
  // Installed after the drawing and the setters, so the counter sees only what Clear reports.
  P.OnChange = [&LCalls](TPDFPainter*) { ++LCalls; };
  // An open batch holds notifications back. Clear has to close it before reporting, or the count
  // would stay at 0.
  P.BeginUpdate();
  P.Clear();
  EXPECT_EQ(LCalls, 1);  // the batch was closed and the change reported
  EXPECT_FALSE(P.FUpdating);
  EXPECT_EQ(P.GetSource(), "\n");
  EXPECT_EQ(P.GetSelFont(), nullptr);
  EXPECT_EQ(P.GetTextSize(), 0);
  EXPECT_EQ(P.GetFillColor(), "1 1 1 rg");
  EXPECT_EQ(P.TextMode, 0);
  EXPECT_EQ(P.FontScalingLine, "100 Tz");
  EXPECT_EQ(P.GetTextAlign(), paLeft);
  EXPECT_EQ(P.GetTextUnderline(), usNone);
  EXPECT_EQ(P.GetTextHighlight(), hsNone);
  EXPECT_EQ(P.GetTextSpacing(), 0);
  EXPECT_EQ(P.GetMetaTextAlign(), 0);
  EXPECT_EQ(P.Flags(), kAllFlags);
}

// ---------------------------------------------------------------------------
// Numbers

TEST(PDFPainterTest, NumbersHaveAtMostPrecisionDecimalsAndOneBlank) {
  // Prec is the largest number of decimals and Text the written number with its one trailing
  // blank.
  struct Case {
    int Prec;
    double Value;
    const char* Text;
  };
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Trailing zeros go, so 1.2345 and 612 stay short. Halves round away from zero: 2.5 with no
  // decimals gives 3, where rounding to even would give 2. A tiny negative value gives "0" without
  // a sign, NaN gives "0", and 1e20 is written out in full because PDF numbers have no exponent
  // form.
  const Case kCases[] = {
      {4, 1, "1 "},
      {4, 0.5, "0.5 "},
      {4, 1.0 / 3, "0.3333 "},
      {4, 2.0 / 3, "0.6667 "},
      {2, 0.333, "0.33 "},
      {4, -2.5, "-2.5 "},
      {4, 1.23450, "1.2345 "},
      {4, -0.00001, "0 "},
      {4, 612, "612 "},
      {4, 1e20, "100000000000000000000 "},
      {4, kNaN, "0 "},
      {0, 0.4, "0 "},
      {0, 2.5, "3 "},
      {8, 0.123456789, "0.12345679 "},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Text);
    TestPainter P;
    P.PDFPrecNum = C.Prec;
    EXPECT_EQ(P.NumberText(C.Value), C.Text);
    P.AppendNumber(C.Value);
    EXPECT_EQ(P.FSourceStream.DataString(), C.Text);  // no line end
  }
}

TEST(PDFPainterTest, ScaleWritesOneMatrixLine) {
  // The factor goes into the first and fourth matrix entries, so both axes scale alike. The two
  // calls are not merged into one matrix of 1.5; each writes its own cm line, and the viewer
  // multiplies them.
  TestPainter P;
  P.PDFPrecNum = 4;
  P.Scale(0.75);
  P.Scale(2);
  EXPECT_EQ(P.GetSource(), "0.75 0 0 0.75 0 0 cm\n2 0 0 2 0 0 cm\n");
}

// ---------------------------------------------------------------------------
// Colour setters

TEST(PDFPainterTest, ColourSettersComposeLinesAndRaiseTheirFlags) {
  // Set makes the change and Line picks the stored line to compare, because one setter can change
  // several lines: a text colour also sets the underline colour and, for RGB, the hexadecimal
  // form.
  struct Case {
    const char* Name;
    std::function<void(TestPainter&)> Set;
    std::function<ByteString(const TestPainter&)> Line;
    const char* Expected;
    const char* Flags;
  };
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const auto Fill = [](const TestPainter& P) { return P.FillColorLine; };
  const auto Line = [](const TestPainter& P) { return P.LineColorLine; };
  const auto Text = [](const TestPainter& P) { return P.FontColorLine; };
  // The underline is stroked, so it takes the stroking operator: rg becomes RG and k becomes K. A
  // colour given as ready text is copied as it stands, so "0.5 g" appears here unchanged.
  const auto Under = [](const TestPainter& P) { return P.UnderlineColorLine; };
  // Each component is clamped to 0 to 1, multiplied by 255 and rounded: 0.25 gives 63.75, then 64,
  // which is 40 in hexadecimal; 0.5 gives 127.5, then 128, which is 80. CMYK colours do not touch
  // this value.
  const auto Hex = [](const TestPainter& P) { return P.HexColorLine; };
  const auto High = [](const TestPainter& P) { return P.HighlightColorLine; };
  // RGB components are clamped, so 1.5, -2 and 0.25 become 1, 0 and 0.25, and NaN becomes 0. Fill
  // and text setters raise both the text and the fill flag, because the two share one non-stroking
  // colour in the content. A fill pattern raises the fill flag alone, and the highlight colour
  // raises none.
  const std::vector<Case> kCases = {
      {"fill rgb clamped", [](TestPainter& P) { P.SetFillColor(1.5, -2, 0.25); }, Fill, "1 0 0.25 rg",
       "text fill"},
      {"fill rgb nan", [&](TestPainter& P) { P.SetFillColor(kNaN, 1, 0); }, Fill, "0 1 0 rg", "text fill"},
      {"fill cmyk", [](TestPainter& P) { P.SetFillColor(0, 0.5, 1, 0.1); }, Fill, "0 0.5 1 0.1 k",
       "text fill"},
      {"fill text", [](TestPainter& P) { P.SetFillColor("/CS0 cs 1 scn"); }, Fill, "/CS0 cs 1 scn",
       "text fill"},
      {"fill pattern", [](TestPainter& P) { P.SetFillPattern("P1"); }, Fill, "/Pattern cs /P1 scn", "fill"},
      {"line rgb", [](TestPainter& P) { P.SetLineColor(0.2, 2, -1); }, Line, "0.2 1 0 RG", "line"},
      {"line cmyk", [](TestPainter& P) { P.SetLineColor(1, 0, 0, 0); }, Line, "1 0 0 0 K", "line"},
      {"line text", [](TestPainter& P) { P.SetLineColor("0.5 G"); }, Line, "0.5 G", "line"},
      {"text rgb", [](TestPainter& P) { P.SetTextColor(1, 0, 0.25); }, Text, "1 0 0.25 rg", "text fill"},
      {"text rgb underline", [](TestPainter& P) { P.SetTextColor(1, 0, 0.25); }, Under, "1 0 0.25 RG",
       "text fill"},
      {"text rgb hex", [](TestPainter& P) { P.SetTextColor(1, 0, 0.25); }, Hex, "#FF0040", "text fill"},
      {"text rgb hex clamped", [](TestPainter& P) { P.SetTextColor(7, -1, 0.5); }, Hex, "#FF0080",
       "text fill"},
      {"text cmyk", [](TestPainter& P) { P.SetTextColor(0, 0, 0, 1); }, Text, "0 0 0 1 k", "text fill"},
      {"text cmyk underline", [](TestPainter& P) { P.SetTextColor(0, 0, 0, 1); }, Under, "0 0 0 1 K",
       "text fill"},
      {"text cmyk keeps hex", [](TestPainter& P) { P.SetTextColor(0, 0, 0, 1); }, Hex, "#000000",
       "text fill"},
      {"text text", [](TestPainter& P) { P.SetTextColor("0.5 g"); }, Text, "0.5 g", "text fill"},
      {"text text underline", [](TestPainter& P) { P.SetTextColor("0.5 g"); }, Under, "0.5 g", "text fill"},
      {"highlight", [](TestPainter& P) { P.SetHighlightColor(2, -1, 0.5); }, High, "1 0 0.5 rg", ""},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Name);
    TestPainter P;
    P.PDFPrecNum = 4;
    // Without this, the flags raised at construction would hide which ones the setter raises.
    P.ClearFlags();
    C.Set(P);
    EXPECT_EQ(C.Line(P), C.Expected);
    EXPECT_EQ(P.Flags(), C.Flags);
    EXPECT_EQ(P.FSourceStream.GetSize(), 0);  // setters write nothing
  }
}

TEST(PDFPainterTest, ColourComponentsFollowThePrecision) {
  TestPainter P;
  // The setter rounds with the precision in force when it is called, so 0.333 is cut to 0.33 here
  // and one third gets four decimals after the change to 4.
  P.PDFPrecNum = 2;
  P.SetFillColor(0.333, 0, 0);
  EXPECT_EQ(P.GetFillColor(), "0.33 0 0 rg");
  P.PDFPrecNum = 4;
  P.SetFillColor(1.0 / 3, 0, 0);
  EXPECT_EQ(P.GetFillColor(), "0.3333 0 0 rg");
}

// ---------------------------------------------------------------------------
// Line styles and text settings

TEST(PDFPainterTest, LineStyleSetters) {
  // Works like the colour table: Set changes one style, Line reads the stored line, and Flags
  // names what must be pending afterwards.
  struct Case {
    const char* Name;
    std::function<void(TestPainter&)> Set;
    std::function<ByteString(const TestPainter&)> Line;
    const char* Expected;
    const char* Flags;
  };
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const auto Width = [](const TestPainter& P) { return P.LineWidthLine; };
  const auto Dash = [](const TestPainter& P) { return P.LineDashLine; };
  // The width is not clamped, so -3 is kept. A dash needs both lengths to be at least 0.1: 0.05 or
  // 0.09 in either place, or NaN, gives the solid line "[] 0 d", while 0.1 itself is accepted.
  const std::vector<Case> kCases = {
      {"width", [](TestPainter& P) { P.SetLineWidth(0.5); }, Width, "10 M 0.5 w 0 J 0 j", "width"},
      {"width unclamped", [](TestPainter& P) { P.SetLineWidth(-3); }, Width, "10 M -3 w 0 J 0 j", "width"},
      {"width with cap and join",
       [](TestPainter& P) {
         // Cap and join are plain fields that raise no flag. They reach the content only when
         // SetLineWidth or SetMiterLimit composes the line, so they have to be set before that
         // call.
         P.LineCap = 1;
         P.LineJoin = 2;
         P.SetLineWidth(2);
       },
       Width, "10 M 2 w 1 J 2 j", "width"},
      {"miter limit", [](TestPainter& P) { P.SetMiterLimit(4.5); }, Width, "4.5 M 1 w 0 J 0 j", "width"},
      {"dash", [](TestPainter& P) { P.SetLineDash(3, 2); }, Dash, "[ 3 2 ] 0 d", "dash"},
      {"dash too short off", [](TestPainter& P) { P.SetLineDash(3, 0.05); }, Dash, "[] 0 d", "dash"},
      {"dash too short on", [](TestPainter& P) { P.SetLineDash(0.09, 3); }, Dash, "[] 0 d", "dash"},
      {"dash at limit", [](TestPainter& P) { P.SetLineDash(0.1, 0.1); }, Dash, "[ 0.1 0.1 ] 0 d", "dash"},
      {"dash nan", [&](TestPainter& P) { P.SetLineDash(kNaN, 2); }, Dash, "[] 0 d", "dash"},
      {"dash custom wins",
       [](TestPainter& P) {
         // A custom dash text replaces whatever the two lengths would give, even the zero lengths
         // that otherwise mean a solid line. The lengths passed to SetLineDash then have no effect
         // on the line.
         P.UnderlineCustomDash = "[ 1 4 ] 2 d";
         P.SetLineDash(3, 2);
       },
       Dash, "[ 1 4 ] 2 d", "dash"},
      {"dash custom wins over solid",
       [](TestPainter& P) {
         P.UnderlineCustomDash = "[ 1 4 ] 2 d";
         P.SetLineDash(0, 0);
       },
       Dash, "[ 1 4 ] 2 d", "dash"},
      {"scaling", [](TestPainter& P) { P.SetTextScaling(87.5); }, [](const TestPainter& P) { return P.FontScalingLine; },
       "87.5 Tz", "scaling"},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Name);
    TestPainter P;
    P.PDFPrecNum = 4;
    P.ClearFlags();
    C.Set(P);
    EXPECT_EQ(C.Line(P), C.Expected);
    EXPECT_EQ(P.Flags(), C.Flags);
    EXPECT_EQ(P.FSourceStream.GetSize(), 0);
  }
}

TEST(PDFPainterTest, LineWidthKeepsMiterLimitAndTheOtherWay) {
  // Miter limit and width share one line, so each setter must compose it from the stored value of
  // the other. Starting from the defaults instead, SetLineWidth would put the miter limit back
  // from 3 to 10.
  TestPainter P;
  P.PDFPrecNum = 4;
  P.SetMiterLimit(3);
  P.SetLineWidth(0.25);
  EXPECT_EQ(P.LineWidthLine, "3 M 0.25 w 0 J 0 j");
  P.SetMiterLimit(5);
  EXPECT_EQ(P.LineWidthLine, "5 M 0.25 w 0 J 0 j");
  EXPECT_EQ(P.GetLineWidth(), 0.25);
}

TEST(PDFPainterTest, DashFromNumberList) {
  // Accepted is the result of SetLineDashEx; a refused list must leave the earlier dash in place.
  struct Case {
    const char* Values;
    bool Accepted;
    const char* Dash;  // the dash line afterwards
  };
  // An accepted list is copied unchanged between "[ " and "] 0 d", so its tabs and blanks survive.
  // It may hold numbers only. A closing bracket would end the array early and let the rest through
  // as operators, and a percent sign would turn the closing bracket into a comment. An empty list
  // means a solid line.
  const Case kCases[] = {
      {"", true, "[] 0 d"},
      {"3 2", true, "[ 3 2] 0 d"},
      {"3 2 ", true, "[ 3 2 ] 0 d"},
      {"1.5 0.5 2 4", true, "[ 1.5 0.5 2 4] 0 d"},
      {"3 x", false, "[ 9 9 ] 0 d"},
      {"(3)", false, "[ 9 9 ] 0 d"},
      {"3 0 R", false, "[ 9 9 ] 0 d"},
      {"[3]", false, "[ 9 9 ] 0 d"},
      {"3 ] 0 d /GS1 gs [ 1", false, "[ 9 9 ] 0 d"},
      {"3 ] [", false, "[ 9 9 ] 0 d"},
      {"3 2 %", false, "[ 9 9 ] 0 d"},
      {"3 2 %x\n", false, "[ 9 9 ] 0 d"},
      {"3\t2", true, "[ 3\t2] 0 d"},
      {"-1 2.5", true, "[ -1 2.5] 0 d"},
      {"/N", false, "[ 9 9 ] 0 d"},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Values);
    TestPainter P;
    P.PDFPrecNum = 4;
    // A dash unlike the default is set first, so a refusal that wrongly went back to the solid
    // line could not pass for one that changed nothing.
    P.SetLineDash(9, 9);
    P.ClearFlags();
    EXPECT_EQ(P.SetLineDashEx(C.Values), C.Accepted);
    EXPECT_EQ(P.GetLineDash(), C.Dash);
    EXPECT_EQ(P.Flags(), C.Accepted ? "dash" : "");
  }
}

TEST(PDFPainterTest, TextModeOutsideRangeBecomesZero) {
  // Pairs of the mode passed in and the mode stored. The valid range is 0 to 7, and 8, 9 and -1
  // fall back to 0.
  const std::pair<int32_t, int32_t> kCases[] = {{0, 0}, {3, 3}, {7, 7}, {8, 0}, {9, 0}, {-1, 0}};
  for (const auto& [LMode, LStored] : kCases) {
    SCOPED_TRACE(LMode);
    TestPainter P;
    // Starting from 5 shows that a bad mode really stores 0 rather than keeping the old mode. The
    // flag goes up in that case too, because the stored value changed.
    P.TextMode = 5;
    P.ClearFlags();
    P.SetTextMode(LMode);
    EXPECT_EQ(P.TextMode, LStored);
    EXPECT_EQ(P.Flags(), "mode");
  }
}

TEST(PDFPainterTest, UnderlineAndSpacingSettersStoreValuesUnchanged) {
  TestPainter P;
  // These three values raise no flag, as none of them makes a state line pending. The -2 shows
  // that a negative width is kept as given.
  P.ClearFlags();
  P.SetUnderlineWidth(-2);
  P.SetUnderlineDistance(3.5);
  P.SetTextSpacing(1.25);
  EXPECT_EQ(P.GetUnderlineWidth(), -2);
  EXPECT_EQ(P.GetUnderlineDistance(), 3.5);
  EXPECT_EQ(P.GetTextSpacing(), 1.25);
  EXPECT_EQ(P.Flags(), "");
}

TEST(PDFPainterTest, SelectingAFontSetsTheFontLineAndUnderline) {
  // Line holds the font operator, Stored the size kept by the painter, and UnderlineWidth the
  // width derived from that size.
  struct Case {
    double Size;
    const char* Line;
    double Stored;
    double UnderlineWidth;
  };
  // The underline width is one sixteenth of the stored size: 12 gives 0.75 and 10.5 gives 0.65625.
  // Zero, negative and NaN sizes are stored as 1, and the underline width follows the corrected
  // size, giving 0.0625.
  const Case kCases[] = {
      {12, "/F1 12 Tf", 12, 0.75},
      {0, "/F1 1 Tf", 1, 0.0625},
      {-4, "/F1 1 Tf", 1, 0.0625},
      {std::numeric_limits<double>::quiet_NaN(), "/F1 1 Tf", 1, 0.0625},
      {10.5, "/F1 10.5 Tf", 10.5, 0.65625},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Line);
    TestPainter P;
    P.PDFPrecNum = 4;
    // Set to a value other than zero so that the reset made by selecting a font can be seen.
    // Callers that want their own underline width or distance must therefore set it after the
    // font.
    P.SetUnderlineDistance(5);
    P.ClearFlags();
    P.DoSelectFont(FakeFont(0), "F1", C.Size);
    EXPECT_EQ(P.FontLine, C.Line);
    EXPECT_EQ(P.GetSelFont(), FakeFont(0));
    EXPECT_EQ(P.GetTextSize(), C.Stored);
    EXPECT_DOUBLE_EQ(P.GetUnderlineWidth(), C.UnderlineWidth);
    EXPECT_EQ(P.GetUnderlineDistance(), 0);
    EXPECT_EQ(P.Flags(), "font text fill");
  }
}

TEST(PDFPainterTest, SelectingNoFontChangesNothing) {
  TestPainter P;
  P.PDFPrecNum = 4;
  P.DoSelectFont(FakeFont(0), "F1", 12);
  P.ClearFlags();
  // A null font is refused before the name or the size is looked at; otherwise the line would name
  // F2 while the old font stayed selected. SelectFont keeps to the same rule.
  P.DoSelectFont(nullptr, "F2", 20);
  P.SelectFont(nullptr, 20);
  EXPECT_EQ(P.FontLine, "/F1 12 Tf");
  EXPECT_EQ(P.GetSelFont(), FakeFont(0));
  EXPECT_EQ(P.GetTextSize(), 12);
  EXPECT_EQ(P.Flags(), "");
}

// ---------------------------------------------------------------------------
// Lazy graphics state

TEST(PDFPainterTest, PathPaintingWritesPendingLinesOnce) {
  TestPainter P;
  P.PDFPrecNum = 4;
  // Only the fill colour is changed, yet the first rectangle writes four lines, because the other
  // three defaults are still pending from construction.
  P.SetFillColor(1, 0, 0);
  P.FillRect();
  EXPECT_EQ(P.Take(), "0 0 0 RG\n1 0 0 rg\n1 w\n[] 0 d\n10 80 50 20 re\nf\n");
  // Painting a path lowers just the four flags whose lines it wrote. The text settings wait for
  // the first text.
  EXPECT_EQ(P.Flags(), "mode font text scaling rise spacing align");
  P.FillRect();
  EXPECT_EQ(P.Take(), "10 80 50 20 re\nf\n");
  // Colours are already in the content and are not repeated. The width line now has its long form,
  // since the setter composed it.
  P.SetLineWidth(2);
  P.SetLineDash(3, 2);
  P.FillRect();
  EXPECT_EQ(P.Take(), "10 M 2 w 0 J 0 j\n[ 3 2 ] 0 d\n10 80 50 20 re\nf\n");
}

TEST(PDFPainterTest, ChangingTheLineColourWritesOnlyThatLine) {
  TestPainter P;
  P.PDFPrecNum = 4;
  P.FillRect();
  // Throws away the first output with its default lines, so the next slice shows only what the new
  // line colour causes.
  P.Take();
  P.SetLineColor(0, 0, 1);
  P.StrokeLine();
  EXPECT_EQ(P.Take(), "0 0 1 RG\n0 0 m 100 50 l S\n");
  P.StrokeLine();
  EXPECT_EQ(P.Take(), "0 0 m 100 50 l S\n");
}

TEST(PDFPainterTest, StrokedLinesLeaveTheFillColourPending) {
  TestPainter P;
  P.PDFPrecNum = 4;
  P.StrokeLine();
  EXPECT_EQ(P.Take(), "0 0 0 RG\n1 w\n[] 0 d\n0 0 m 100 50 l S\n");
  // The stroke must not lower this flag for a line it did not write, or the next rectangle would
  // be filled with whatever colour the viewer has.
  EXPECT_TRUE(P.FillColorChanged);
  P.FillRect();
  EXPECT_EQ(P.Take(), "1 1 1 rg\n10 80 50 20 re\nf\n");
}

TEST(PDFPainterTest, StencilImageWritesFillColourInsideItsStateAndKeepsTheFlag) {
  TestPainter P;
  P.PDFPrecNum = 4;
  P.SetFillColor(0, 1, 0);
  P.StencilImage();
  EXPECT_EQ(P.Take(), "q\n0 1 0 rg\n/Im1 Do\nQ\n");
  // The Q has undone the colour written inside, so the rectangle that follows must write it again.
  EXPECT_TRUE(P.FillColorChanged);
  P.FillRect();
  EXPECT_EQ(P.Take(), "0 0 0 RG\n0 1 0 rg\n1 w\n[] 0 d\n10 80 50 20 re\nf\n");
  // The rectangle has put the fill colour into the outer state and lowered the flag. The q copies
  // that state, so the image gets the right colour without a line of its own.
  P.StencilImage();
  EXPECT_EQ(P.Take(), "q\n/Im1 Do\nQ\n");
}

TEST(PDFPainterTest, TextWritesItsStateThenOneTextObject) {
  TestPainter P;
  P.PDFPrecNum = 4;
  P.Clear();
  P.DoSelectFont(FakeFont(0), "F1", 12);
  P.TextLine();
  EXPECT_EQ(P.Take(),
            "0 Tr\n/F1 12 Tf\n0 0 0 rg\n100 Tz\n0 Ts\n0 Tw 0 Tc\nBT\n1 0 0 1 72 700 Tm\n(Hello)Tj\nET\n");
  // No state change: the second line continues the same text object.
  P.TextLine();
  // The whole content is compared here, not a slice from Take: continuing the text object removes
  // the first line's ET, which lies before the saved offset.
  EXPECT_EQ(P.GetSource(), "0 Tr\n/F1 12 Tf\n0 0 0 rg\n100 Tz\n0 Ts\n0 Tw 0 Tc\nBT\n1 0 0 1 72 700 Tm\n"
                           "(Hello)Tj\n1 0 0 1 72 700 Tm\n(Hello)Tj\nET\n");
}

TEST(PDFPainterTest, TextAfterOtherDrawingOpensANewTextObject) {
  TestPainter P;
  P.PDFPrecNum = 4;
  P.DoSelectFont(FakeFont(0), "F1", 12);
  P.TextLine();
  // The rectangle ends the content in its own operator, so the next text finds no ET to remove.
  // The fill also makes the text colour pending again, and that line comes before the new BT.
  P.FillRect();
  P.TextLine();
  const ByteString S = P.GetSource();
  size_t LBT = 0;
  // Counts the opened text objects; the search goes on one byte behind each match.
  for (size_t I = S.find("BT\n"); I != ByteString::npos; I = S.find("BT\n", I + 1)) ++LBT;
  EXPECT_EQ(LBT, 2u);
}

TEST(PDFPainterTest, StrokingTextModesWriteTheLineStateFirst) {
  struct Case {
    int32_t Mode;
    const char* Content;
  };
  // Modes 1, 2, 5 and 6 stroke the glyph outlines and so need the stroke colour, width and dash.
  // Modes 0, 3, 4 and 7 do not stroke and leave those lines pending. The mode line itself comes
  // first in each case.
  const Case kCases[] = {
      {0, "0 Tr\n"},
      {1, "1 Tr\n0 0 0 RG\n1 w\n[] 0 d\n"},
      {2, "2 Tr\n0 0 0 RG\n1 w\n[] 0 d\n"},
      {3, "3 Tr\n"},
      {4, "4 Tr\n"},
      {5, "5 Tr\n0 0 0 RG\n1 w\n[] 0 d\n"},
      {6, "6 Tr\n0 0 0 RG\n1 w\n[] 0 d\n"},
      {7, "7 Tr\n"},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Mode);
    TestPainter P;
    P.PDFPrecNum = 4;
    P.ClearFlags();
    // Raises just the stroking flags, so besides the mode line only these three can appear.
    P.LineColorChanged = P.LineWidthChanged = P.LineDashChanged = true;
    P.SetTextMode(C.Mode);
    P.WriteTextState();
    EXPECT_EQ(P.Take(), C.Content);
    P.WriteTextState();
    EXPECT_EQ(P.Take(), "");  // nothing is written twice
  }
}

TEST(PDFPainterTest, MultiLineTextWritesSpacingBeforeRise) {
  TestPainter P;
  P.PDFPrecNum = 4;
  P.ClearFlags();
  // With the argument false, rise comes before spacing, as the single-line text test shows. True
  // swaps the two, while scaling stays in front.
  P.FontRiseChanged = P.FontSpacingChanged = P.FontScalingChanged = true;
  P.WriteTextState(true);
  EXPECT_EQ(P.Take(), "100 Tz\n0 Tw 0 Tc\n0 Ts\n");
}

TEST(PDFPainterTest, FillsAndTextEachRewriteTheSharedColour) {
  TestPainter P;
  P.PDFPrecNum = 4;
  // PDF has one non-stroking colour for fills and for text. Whichever of the two was written last
  // is in force, so writing one must make the other pending again even though no setter was called
  // in between.
  P.DoSelectFont(FakeFont(0), "F1", 12);
  P.SetFillColor(1, 0, 0);
  P.SetTextColor(0, 0, 1);
  P.FillRect();
  EXPECT_EQ(P.Take(), "0 0 0 RG\n1 0 0 rg\n1 w\n[] 0 d\n10 80 50 20 re\nf\n");
  P.TextLine();
  // The colour is searched for within the slice because the other text state lines, still pending
  // from construction, are written around it.
  EXPECT_NE(P.Take().find("0 0 1 rg\n"), ByteString::npos);
  // The text left its colour as the non-stroking colour: the fill must
  // write its own again.
  P.FillRect();
  EXPECT_EQ(P.Take(), "1 0 0 rg\n10 80 50 20 re\nf\n");
  P.TextLine();
  // The text settings are already written, so the colour is the first thing in the slice; the line
  // "0 0 1 rg" with its line feed is nine bytes long.
  EXPECT_EQ(P.Take().substr(0, 9), "0 0 1 rg\n");
}

TEST(PDFPainterTest, FillPatternDoesNotMarkTheTextColour) {
  TestPainter P;
  P.PDFPrecNum = 4;
  P.DoSelectFont(FakeFont(0), "F1", 12);
  P.TextLine();
  P.Take();
  // The pattern concerns fills alone. If it raised the text flag as well, the second text line
  // would write its unchanged colour again.
  P.SetFillPattern("P0");
  P.TextLine();
  EXPECT_EQ(P.Take().find("rg"), ByteString::npos);
}

// ---------------------------------------------------------------------------
// Save and restore

TEST(PDFPainterTest, SaveAndRestoreNestAndRestoreRewritesState) {
  // The painter's stored settings are not part of what is saved. Blue is set inside the inner
  // level, and after both Q operators it is still the painter's fill colour and is written again,
  // although the viewer has gone back to the older one. A caller that wants the old colour has to
  // set it itself.
  TestPainter P;
  P.PDFPrecNum = 4;
  P.FillRect();
  P.Take();
  P.SaveState();
  P.SaveState();
  P.SetFillColor(0, 0, 1);
  P.FillRect();
  // After Q the viewer's state no longer matches what was last written, so LoadState raises every
  // flag and the next rectangle repeats its four lines.
  P.LoadState();
  P.FillRect();
  P.LoadState();
  P.FillRect();
  EXPECT_EQ(P.Take(),
            "q\nq\n0 0 1 rg\n10 80 50 20 re\nf\n"
            "Q\n0 0 0 RG\n0 0 1 rg\n1 w\n[] 0 d\n10 80 50 20 re\nf\n"
            "Q\n0 0 0 RG\n0 0 1 rg\n1 w\n[] 0 d\n10 80 50 20 re\nf\n");
}

TEST(PDFPainterTest, LoadStateRaisesEveryFlag) {
  TestPainter P;
  P.ClearFlags();
  // There is no matching SaveState here: the painter does not check the nesting, so keeping q and
  // Q in pairs is up to the caller.
  P.LoadState();
  EXPECT_EQ(P.Flags(), kAllFlags);
  EXPECT_EQ(P.GetSource(), "Q\n");
}

TEST(PDFPainterTest, SetGSWritesAtOnceWithoutNotifying) {
  TestPainter P;
  int LCalls = 0;
  P.OnChange = [&LCalls](TPDFPainter*) { ++LCalls; };
  P.ClearFlags();
  // The name is written straight away and not held as a pending line, so it raises no flag. Unlike
  // SaveState and Scale, it does not call OnChange either.
  P.SetGS("ZembraGS0a1b2c3d");
  EXPECT_EQ(P.GetSource(), "/ZembraGS0a1b2c3d gs\n");
  EXPECT_EQ(LCalls, 0);
  EXPECT_EQ(P.Flags(), "");
}

// ---------------------------------------------------------------------------
// Batching

TEST(PDFPainterTest, UpdateBatchSuppressesNotificationsUntilItEnds) {
  TestPainter P;
  std::vector<TPDFPainter*> LSenders;
  P.OnChange = [&LSenders](TPDFPainter* ASender) { LSenders.push_back(ASender); };
  P.SaveState();
  P.Scale(2);
  // Outside a batch each drawing call reports once, and the painter passes itself as the sender.
  EXPECT_EQ(LSenders.size(), 2u);
  EXPECT_EQ(LSenders[0], &P);
  P.BeginUpdate();
  P.SaveState();
  P.LoadState();
  P.DoChange();
  // Two drawing calls and an explicit DoChange all stay silent while the batch is open; they are
  // not queued either, as EndUpdate reports once for the three of them.
  EXPECT_EQ(LSenders.size(), 2u);
  P.EndUpdate();
  EXPECT_EQ(LSenders.size(), 3u);
  P.LoadState();
  EXPECT_EQ(LSenders.size(), 4u);
}

TEST(PDFPainterTest, NoHandlerIsHarmless) {
  TestPainter P;
  // OnChange is left unset, and EndUpdate, DoChange and SaveState all come to the point where they
  // would call it, so the check for a handler must cover each of these ways.
  P.BeginUpdate();
  P.EndUpdate();
  P.DoChange();
  P.SaveState();
  EXPECT_EQ(P.GetSource(), "q\n");
}

// ---------------------------------------------------------------------------
// Text objects

TEST(PDFPainterTest, BeginTextObjectReopensOnlyAClosedTextObject) {
  struct Case {
    const char* Before;
    const char* After;  // content after BeginTextObject and one line
  };
  // The test is whether the content ends in "ET" and a line feed. Those three bytes are then
  // removed and the old text object goes on; otherwise a new BT is written. An ET without its line
  // feed, or one followed by other operators, does not count. "T\n" is shorter than the three
  // bytes compared, and no matching BT is looked for.
  const Case kCases[] = {
      {"", "BT\n(b)Tj\n"},
      {"T\n", "T\nBT\n(b)Tj\n"},
      {"ET\n", "(b)Tj\n"},
      {"BT\n(a)Tj\nET\n", "BT\n(a)Tj\n(b)Tj\n"},
      {"ET", "ETBT\n(b)Tj\n"},
      {"ET\nq\n", "ET\nq\nBT\n(b)Tj\n"},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Before);
    TestPainter P;
    P.AppendToSource(C.Before, 0);
    P.BeginTextObject();
    P.AppendToSource("(b)Tj", 10);
    EXPECT_EQ(P.FSourceStream.DataString(), C.After);
  }
}

// ---------------------------------------------------------------------------
// State text

TEST(PDFPainterTest, StateTextRoundTripRestoresEveryField) {
  TestPainter P;
  P.PDFPrecNum = 4;
  P.DoSelectFont(FakeFont(1), "F7", 9.5);
  // Comes after the font, because selecting a font sets the underline width from the size and the
  // distance to zero.
  P.SetUnderlineWidth(0.8);
  P.SetUnderlineDistance(1.5);
  P.SetTextColor(1, 0, 0);
  P.SetFillColor(0, 1, 0);
  P.SetLineColor(0, 0, 1);
  P.SetLineWidth(3);
  P.SetLineDash(4, 1);
  P.SetTextScaling(80);
  // Spacing values and their content line are separate fields, and assigning them directly does
  // not compose the line. The test therefore sets both to matching values; the text rise below is
  // handled the same way.
  P.FTextCharSpacing = 0.5;
  P.FTextWordSpacing = 2;
  P.FontSpacingLine = "2 Tw 0.5 Tc";
  P.SetHighlightColor(1, 1, 0);
  // Has to follow SetTextColor, which sets the underline colour too.
  P.UnderlineColorLine = "0 1 1 RG";
  // Has to follow SetLineDash, because a custom dash already in place would replace the 4 and 1
  // lengths in the dash line.
  P.UnderlineCustomDash = "[ 1 1 ] 0 d";
  P.UnderlineDashOn = 1;
  P.UnderlineDashOff = 2;
  P.SetTextMode(2);
  P.SetTextAlign(paForceJustified);
  P.SetTextSpacing(3.25);
  P.SetTextUnderline(usStrikeout);
  P.SetTextHighlight(hsSquare);
  P.FTextRise = -1.5;
  P.FontRiseLine = "-1.5 Ts";
  P.SetMetaTextAlign(24);
  const ByteString LState = P.GetState();
  // The state text has 26 fields, and each of them, the last included, ends in a tab.
  EXPECT_EQ(std::count(LState.begin(), LState.end(), '\t'), 26);

  TestPainter Q;
  Q.PDFPrecNum = 4;
  // The painter must have selected F7 once to find it again. Another size and then another font
  // are chosen so that SetState has to bring back both the font and its size of 9.5.
  Q.DoSelectFont(FakeFont(1), "F7", 30);
  Q.DoSelectFont(FakeFont(2), "F8", 11);
  Q.ClearFlags();
  ASSERT_TRUE(Q.SetState(LState));
  EXPECT_EQ(Q.GetSelFont(), FakeFont(1));
  EXPECT_EQ(Q.FontLine, "/F7 9.5 Tf");
  EXPECT_EQ(Q.GetTextSize(), 9.5);
  // The restored values are not in the content yet, so every line must be pending.
  EXPECT_EQ(Q.Flags(), kAllFlags);
  // Writing the state out again gives the same text, which covers all 26 fields at once; the
  // single checks below show which one differs if this fails.
  EXPECT_EQ(Q.GetState(), LState);
  EXPECT_EQ(Q.GetTextColor(), "1 0 0 rg");
  EXPECT_EQ(Q.GetFillColor(), "0 1 0 rg");
  EXPECT_EQ(Q.GetLineColor(), "0 0 1 RG");
  EXPECT_EQ(Q.LineWidthLine, "10 M 3 w 0 J 0 j");
  EXPECT_EQ(Q.GetLineDash(), "[ 4 1 ] 0 d");
  EXPECT_EQ(Q.GetTextScaling(), 80);
  EXPECT_EQ(Q.GetTextCharSpacing(), 0.5);
  EXPECT_EQ(Q.GetTextWordSpacing(), 2);
  EXPECT_EQ(Q.FontSpacingLine, "2 Tw 0.5 Tc");
  EXPECT_EQ(Q.GetHighlightColor(), "1 1 0 rg");
  EXPECT_EQ(Q.GetUnderlineColor(), "0 1 1 RG");
  EXPECT_EQ(Q.GetTextUnderlineCustomDash(), "[ 1 1 ] 0 d");
  EXPECT_EQ(Q.GetTextUnderlineDashOn(), 1);
  EXPECT_EQ(Q.GetTextUnderlineDashOff(), 2);
  EXPECT_EQ(Q.TextMode, 2);
  EXPECT_EQ(Q.GetTextAlign(), paForceJustified);
  EXPECT_EQ(Q.GetTextSpacing(), 3.25);
  EXPECT_EQ(Q.GetTextUnderline(), usStrikeout);
  EXPECT_EQ(Q.GetTextHighlight(), hsSquare);
  EXPECT_EQ(Q.GetTextRise(), -1.5);
  EXPECT_EQ(Q.GetUnderlineWidth(), 0.8);
  EXPECT_EQ(Q.GetUnderlineDistance(), 1.5);
  EXPECT_EQ(Q.GetMetaTextAlign(), 24);
  // Nothing is written until something draws.
  EXPECT_EQ(Q.FSourceStream.GetSize(), 0);
}

TEST(PDFPainterTest, StateTextRestoresOnlyFontsThisPainterSelected) {
  TestPainter P;
  P.PDFPrecNum = 4;
  P.DoSelectFont(FakeFont(0), "F1", 12);
  const ByteString LState = P.GetState();
  // The state text is still valid, so SetState returns true and takes over the size of 12. With
  // the font no longer known, nothing is selected and the font line stays empty, so no Tf operator
  // can name a font that the painter does not have.
  P.Clear();  // forgets the fonts it knew
  ASSERT_TRUE(P.SetState(LState));
  EXPECT_EQ(P.GetSelFont(), nullptr);
  EXPECT_EQ(P.FontLine, "");
  EXPECT_EQ(P.GetTextSize(), 12);

  TestPainter Other;
  ASSERT_TRUE(Other.SetState(LState));
  EXPECT_EQ(Other.GetSelFont(), nullptr);
}

TEST(PDFPainterTest, StateTextThatIsNotAStateChangesNothing) {
  TestPainter Source;
  Source.PDFPrecNum = 4;
  Source.SetFillColor(0, 0, 1);
  const ByteString LGood = Source.GetState();
  // Two of the damaged texts break the hexadecimal coding: G is not a hexadecimal digit, and the
  // three digits "123" do not make whole bytes.
  ByteString LBadHex = LGood;
  LBadHex[3] = 'G';
  const ByteString kCases[] = {
      "",
      LGood.substr(0, LGood.size() - 1),  // last field without its tab
      LBadHex,
      "123\t" + LGood.substr(LGood.find('\t') + 1),
  };
  for (const ByteString& LText : kCases) {
    SCOPED_TRACE(LText);
    TestPainter P;
    P.PDFPrecNum = 4;
    // Red here against blue in the source state, so that a state applied in part would show in the
    // comparison.
    P.SetFillColor(1, 0, 0);
    P.ClearFlags();
    const ByteString LBefore = P.GetState();
    EXPECT_FALSE(P.SetState(LText));
    // Nothing may be stored until the whole text has been checked: the text without its last tab
    // is correct up to its final field.
    EXPECT_EQ(P.GetState(), LBefore);
    EXPECT_EQ(P.Flags(), "");
  }
}

TEST(PDFPainterTest, StateTextIntegerFieldsAreBounded) {
  TestPainter P;
  P.PDFPrecNum = 4;
  ByteString LState = P.GetState();
  // Replace fields 18, 19, 21, 22 and 26 (1-based) with values out of range.
  std::vector<ByteString> LFields;
  // Each field ends at a tab, so the loop stops after the last one and adds no empty field behind
  // it.
  for (size_t LStart = 0, LTab; (LTab = LState.find('\t', LStart)) != ByteString::npos; LStart = LTab + 1)
    LFields.push_back(LState.substr(LStart, LTab - LStart));
  ASSERT_EQ(LFields.size(), 26u);
  // Mode 9 lies above 7 and becomes 0; alignment 200 and underline -1 fall back to their first
  // choice. The highlight value 2.4 loses its fraction and is read as 2, and the last number is
  // far too large for a 32-bit integer and gives 0.
  LFields[17] = "9";
  LFields[18] = "200";
  LFields[20] = "-1";
  LFields[21] = "2.4";
  LFields[25] = "99999999999999";
  ByteString LText;
  for (const ByteString& F : LFields) LText += F + "\t";
  // A number out of range is corrected and not treated as damage, so the call succeeds, unlike the
  // texts in the test before.
  ASSERT_TRUE(P.SetState(LText));
  EXPECT_EQ(P.TextMode, 0);
  EXPECT_EQ(P.GetTextAlign(), paLeft);
  EXPECT_EQ(P.GetTextUnderline(), usNone);
  EXPECT_EQ(P.GetTextHighlight(), hsRounded);
  EXPECT_EQ(P.GetMetaTextAlign(), 0);
}

}  // namespace
}  // namespace zembra
