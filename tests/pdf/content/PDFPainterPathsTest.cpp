// Content-stream painter: paths, painting and clipping, the fixed shapes with
// their Bezier approximations, arcs, and image placement; each with the
// pending state it writes first and the flags it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {
namespace {

// The full set of state lines that a fresh painter owes: stroke colour, fill colour, width, dash,
// in this order. A new painter starts with these flags raised, so expectations for the first paint
// begin with this text. A later drawing on the same painter writes just the lines whose flags are
// raised again.
const char* const kPathState = "0 0 0 RG\n1 1 1 rg\n1 w\n[] 0 d\n";
// The same lines without the fill colour, as a plain line or an outlined circle has no use for it.
const char* const kLineState = "0 0 0 RG\n1 w\n[] 0 d\n";
// Distance of a Bezier control point from the end of a quarter arc, as a fraction of the radius.
// With this value the curve meets the true circle at its middle. For radius 10 the control points
// lie 5.5228 from the ends.
const double kK = 4.0 * (std::sqrt(2.0) - 1.0) / 3.0;  // about 0.5523

// A painter at the usual precision of 4 decimals.
struct Painter : TPDFPainter {
  // The expected texts depend on this precision: 1.0 / 3 has to come out as 0.3333. N() formats
  // with the same 4 decimals, so both places must change together.
  Painter() { PDFPrecNum = 4; }
  // What ADraw writes to the content.
  std::string Drawn(const std::function<void(TPDFPainter&)>& ADraw) {
    // The length is taken before ADraw runs and only the part after it is returned, so one painter
    // can be used for several drawings and earlier output never shows up in a later comparison.
    const size_t LBefore = FSourceStream.DataString().size();
    ADraw(*this);
    return FSourceStream.DataString().substr(LBefore);
  }
  // Lowers also the flags that Flags() does not report, so that a test can raise just the ones it
  // wants to see written. Without this a new painter would still have its initial state pending.
  void ClearFlags() {
    TextModeChanged = FontChanged = FontColorChanged = FillColorChanged = LineColorChanged = false;
    LineWidthChanged = LineDashChanged = FontScalingChanged = FontRiseChanged = false;
    FontSpacingChanged = TextAlignChanged = false;
  }
  // The raised flags among text colour, fill, line colour, width and dash.
  std::string Flags() const {
    // The names come out in a fixed order whatever the order of the changes, so the result can be
    // compared as one string. A fresh painter gives "text fill line width dash", and no raised
    // flag gives an empty string.
    std::string S;
    const auto Add = [&S](bool AFlag, const char* AName) {
      if (!AFlag) return;
      if (!S.empty()) S += ' ';
      S += AName;
    };
    Add(FontColorChanged, "text");
    Add(FillColorChanged, "fill");
    Add(LineColorChanged, "line");
    Add(LineWidthChanged, "width");
    Add(LineDashChanged, "dash");
    return S;
  }
};

// Numbers in the painter's format at 4 decimals, each followed by a blank.
std::string N(std::initializer_list<double> AValues) {
  // Uses the library's own number formatting, so an expectation tests the geometry and not the
  // rounding. Because of the trailing blank the operator can be appended directly: N({90, 200}) +
  // "m\n" is "90 200 m\n".
  std::string S;
  for (double V : AValues) S += FloatToDecimalStr(4, V) + " ";
  return S;
}

// The numbers of every line of AContent that ends with AOperator.
std::vector<std::vector<double>> LinesOf(const std::string& AContent, const std::string& AOperator) {
  // Works on lines that hold numbers followed by a single operator. std::stod throws on other
  // words, so asking for "d" fails on "[ 3 2 ] 0 d", and asking for "S" fails on the one-line
  // output of DrawLine.
  std::vector<std::vector<double>> LResult;
  std::istringstream LIn(AContent);
  std::string LLine;
  while (std::getline(LIn, LLine)) {
    std::istringstream LWords(LLine);
    std::vector<std::string> LTokens;
    std::string LWord;
    while (LWords >> LWord) LTokens.push_back(LWord);
    // The whole last word is compared, not the last character, so a search for "c" skips matrix
    // lines ending in "cm". Empty lines are skipped first because back() needs at least one word.
    if (LTokens.empty() || LTokens.back() != AOperator) continue;
    std::vector<double> LNumbers;
    // Stops before the last word, which is the operator. A "c" line gives six numbers: indices 0
    // and 1 are the first control point, 2 and 3 the second, 4 and 5 the end point.
    for (size_t i = 0; i + 1 < LTokens.size(); ++i) LNumbers.push_back(std::stod(LTokens[i]));
    LResult.push_back(LNumbers);
  }
  return LResult;
}

// ---------------------------------------------------------------------------
// Paths

TEST(PDFPainterPathsTest, PathOperationsWriteTheirOperators) {
  // Expected is the complete content, state lines included, so an extra or missing operator fails
  // the case as well as a wrong one.
  struct Case {
    const char* Name;
    std::function<void(TPDFPainter&)> Draw;
    std::string Expected;
  };
  // In fact one move and one line. The path is left open, so that each case decides how it ends,
  // and 30.5 shows that a fraction is written without trailing zeros.
  const std::string kTriangle = "10 20 m\n30.5 20 l\n";
  const auto Triangle = [](TPDFPainter& P) {
    P.StartPath(10, 20);
    P.AddLineToPath(30.5, 20);
  };
  // The painting operator follows from the two flags: fill gives f, outline S, both B and neither
  // n. The even-odd calls add a star only where something is filled, so outline and neither stay S
  // and n. State is written before the path, because PDF does not allow colour or width operators
  // between path construction and painting.
  const std::vector<Case> kCases = {
      {"fill", [&](TPDFPainter& P) { Triangle(P); P.DrawPath(true, false); }, kPathState + kTriangle + "f\n"},
      {"outline", [&](TPDFPainter& P) { Triangle(P); P.DrawPath(false, true); }, kPathState + kTriangle + "S\n"},
      {"both", [&](TPDFPainter& P) { Triangle(P); P.DrawPath(true, true); }, kPathState + kTriangle + "B\n"},
      {"neither", [&](TPDFPainter& P) { Triangle(P); P.DrawPath(false, false); }, kPathState + kTriangle + "n\n"},
      {"even-odd fill", [&](TPDFPainter& P) { Triangle(P); P.DrawPathEvenOdd(true, false); },
       kPathState + kTriangle + "f*\n"},
      {"even-odd outline", [&](TPDFPainter& P) { Triangle(P); P.DrawPathEvenOdd(false, true); },
       kPathState + kTriangle + "S\n"},
      {"even-odd both", [&](TPDFPainter& P) { Triangle(P); P.DrawPathEvenOdd(true, true); },
       kPathState + kTriangle + "B*\n"},
      {"even-odd neither", [&](TPDFPainter& P) { Triangle(P); P.DrawPathEvenOdd(false, false); },
       kPathState + kTriangle + "n\n"},
      {"curve and close",
       [](TPDFPainter& P) {
         // The third of the three points ends the curve; 1.0 / 3 is cut to 0.3333 while 3.25 keeps
         // its two decimals.
         P.StartPath(0, 0);
         P.AddCurveToPath(1, 2, 3.25, 4, 1.0 / 3, -6);
         P.ClosePath();
         P.DrawPath(false, true);
       },
       kPathState + std::string("0 0 m\n1 2 3.25 4 0.3333 -6 c\nh\nS\n")},
      {"subpaths",
       [](TPDFPainter& P) {
         // A move inside an open path starts a second subpath and keeps the first. StartPath at
         // the same place would have thrown the first one away.
         P.StartPath(0, 0);
         P.AddLineToPath(10, 0);
         P.MovePath(20, 20);
         P.AddLineToPath(30, 20);
         P.DrawPathEvenOdd(true, false);
       },
       kPathState + std::string("0 0 m\n10 0 l\n20 20 m\n30 20 l\nf*\n")},
      {"move opens a path",
       [](TPDFPainter& P) {
         // With no path open, MovePath behaves as StartPath does, so the line after it has a
         // current point to start from.
         P.MovePath(5, 5);
         P.AddLineToPath(6, 6);
         P.DrawPath(false, true);
       },
       kPathState + std::string("5 5 m\n6 6 l\nS\n")},
      {"abort",
       [&](TPDFPainter& P) {
         Triangle(P);
         P.AbortPath();
         P.DrawPathEvenOdd(true, true);
       },
       kPathState + kTriangle + "n\nB*\n"},
      {"start discards an unpainted path",
       [&](TPDFPainter& P) {
         // The first path is dropped before anything of it was written: neither "10 20 m" nor an
         // "n" for it appears in the expected content.
         Triangle(P);
         P.StartPath(1, 1);
         P.AddLineToPath(2, 2);
         P.DrawPath(false, true);
       },
       kPathState + std::string("1 1 m\n2 2 l\nS\n")},
      {"clip", [&](TPDFPainter& P) { Triangle(P); P.ClosePath(); P.SetClippingPath(); }, kTriangle + "h\nW n\n"},
      {"clip even-odd", [&](TPDFPainter& P) { Triangle(P); P.SetClippingPathEvenOdd(); }, kTriangle + "W* n\n"},
      {"paint without a path", [](TPDFPainter& P) { P.DrawPath(true, true); P.DrawPathEvenOdd(true, true); }, ""},
      {"clip without a path", [](TPDFPainter& P) { P.SetClippingPath(); P.SetClippingPathEvenOdd(); }, ""},
      {"close and abort without a path",
       [](TPDFPainter& P) {
         // The first two calls find no open path and add nothing, so the path begins with the move
         // that follows them.
         P.ClosePath();
         P.AbortPath();
         P.MovePath(1, 2);
         P.DrawPath(false, false);
       },
       kPathState + std::string("1 2 m\nn\n")},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Name);
    // A new painter for each case keeps the initial state pending, which is why the painted cases
    // start with kPathState. The clipping cases do not, as clipping leaves the state alone.
    Painter P;
    EXPECT_EQ(P.Drawn(C.Draw), C.Expected);
    // Holds for the cases that never open a path as well as for those that paint or clip one.
    EXPECT_FALSE(P.RipePath);
  }
}

TEST(PDFPainterPathsTest, PathKeepsCurrentPointAndIsEmptiedWhenUsed) {
  // RipePath tells whether a path is open, LastX and LastY hold the current point, and Path
  // collects the operators until a paint or clip call writes them.
  Painter P;
  P.StartPath(1, 2);
  EXPECT_TRUE(P.RipePath);
  EXPECT_EQ(P.LastX, 1);
  EXPECT_EQ(P.LastY, 2);
  // The current point becomes the curve's end, 7 8, and not one of its control points.
  P.AddCurveToPath(0, 0, 0, 0, 7, 8);
  EXPECT_EQ(P.LastX, 7);
  EXPECT_EQ(P.LastY, 8);
  P.AddLineToPath(-3, 4.5);
  EXPECT_EQ(P.LastX, -3);
  EXPECT_EQ(P.LastY, 4.5);
  // One entry for each of the calls so far: the move, the curve and the line.
  EXPECT_EQ(P.Path.Count(), 3);
  // Nothing reaches the content before the path is used.
  EXPECT_EQ(P.FSourceStream.GetSize(), 0);
  // Clipping uses up the path just as painting does, so a later paint call would find nothing to
  // paint.
  P.SetClippingPath();
  EXPECT_EQ(P.Path.Count(), 0);
  EXPECT_FALSE(P.RipePath);
}

TEST(PDFPainterPathsTest, PaintingConsumesPendingStateAndClippingLeavesIt) {
  Painter P;
  // The flags are up already in a new painter. The setters replace the text that will be written,
  // so the initial white fill is never seen in this test.
  P.SetFillColor(1, 0, 0);
  P.SetLineWidth(0.5);
  P.SetLineDash(3, 2);
  P.StartPath(0, 0);
  P.AddLineToPath(1, 1);
  // Clipping writes no state and keeps it pending.
  EXPECT_EQ(P.Drawn([](TPDFPainter& Q) { Q.SetClippingPath(); }), "0 0 m\n1 1 l\nW n\n");
  // "line" is raised although no line colour was set here, because the initial black has not been
  // written yet either.
  EXPECT_EQ(P.Flags(), "text fill line width dash");
  // Painting without an open path leaves the pending state for the next
  // drawing that writes.
  EXPECT_EQ(P.Drawn([](TPDFPainter& Q) { Q.DrawPath(true, true); }), "");
  EXPECT_EQ(P.Flags(), "text fill line width dash");
  P.StartPath(0, 0);
  P.AddLineToPath(1, 1);
  // An outline alone also writes the pending fill colour, since painting a path writes all four
  // kinds of state whatever it paints. A width set by SetLineWidth brings the miter limit, cap and
  // join along, unlike the initial "1 w".
  EXPECT_EQ(P.Drawn([](TPDFPainter& Q) { Q.DrawPathEvenOdd(false, true); }),
            "0 0 0 RG\n1 0 0 rg\n10 M 0.5 w 0 J 0 j\n[ 3 2 ] 0 d\n0 0 m\n1 1 l\nS\n");
  // The fill colour is also the colour of text.
  EXPECT_EQ(P.Flags(), "text");
  P.StartPath(0, 0);
  // Nothing but the text colour is pending now, so the path comes without state lines.
  EXPECT_EQ(P.Drawn([](TPDFPainter& Q) { Q.DrawPath(true, false); }), "0 0 m\nf\n");
}

TEST(PDFPainterPathsTest, DrawingReportsEachChangeOnce) {
  struct Case {
    const char* Name;
    std::function<void(TPDFPainter&)> Draw;
    // The number of OnChange calls expected from one run of Draw outside an update batch. Building
    // a path does not count: StartPath followed by DrawPath reports once, and painting without a
    // path not at all.
    int Calls;
  };
  TPDFStructure S;
  // Both objects must outlive the cases, which capture the image by reference.
  TPDFImage Image(&S, "Im1");
  const std::vector<Case> kCases = {
      {"path", [](TPDFPainter& P) { P.StartPath(0, 0); P.DrawPath(true, false); }, 1},
      {"path not open", [](TPDFPainter& P) { P.DrawPath(true, false); }, 0},
      {"clip", [](TPDFPainter& P) { P.StartPath(0, 0); P.SetClippingPathEvenOdd(); }, 1},
      {"line", [](TPDFPainter& P) { P.DrawLine(0, 0, 1, 1); }, 1},
      {"rectangle", [](TPDFPainter& P) { P.Rectangle(0, 1, 1, 1, true, false); }, 1},
      {"rounded", [](TPDFPainter& P) { P.RoundedRect(0, 1, 1, 1, 0.1, 0.1, true, false); }, 1},
      {"circle", [](TPDFPainter& P) { P.Circle(0, 0, 1, true, false); }, 1},
      {"ellipse", [](TPDFPainter& P) { P.Ellipse(0, 0, 1, 2, true, false); }, 1},
      {"arc", [](TPDFPainter& P) { P.Arc(0, 0, 1, 0, 180, true, true, false, false); }, 1},
      {"image", [&](TPDFPainter& P) { P.DrawImage(&Image, 0, 1, 1, 1); }, 1},
      {"sheared image", [&](TPDFPainter& P) { P.DrawShearedImage(&Image, 0, 1, 1, 1, 0.5, 0); }, 1},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Name);
    Painter P;
    int LCalls = 0;
    P.OnChange = [&LCalls](TPDFPainter*) { ++LCalls; };
    C.Draw(P);
    EXPECT_EQ(LCalls, C.Calls);
    // Inside an update batch nothing is reported.
    P.BeginUpdate();
    // The batch is not ended, so the count has to stay at the value reached by the first run, even
    // though the same drawing is made again.
    C.Draw(P);
    EXPECT_EQ(LCalls, C.Calls);
  }
}

// ---------------------------------------------------------------------------
// Shapes

TEST(PDFPainterPathsTest, ShapesWriteTheirOutlines) {
  // Rectangles are placed by their left and top edges, while re takes the lower left corner:
  // Rectangle(10, 100, 50, 20) gives 10, 100 - 20 = 80 and then the size. Circle takes a radius
  // but Ellipse takes full width and height, so Ellipse(50, 60, 40, 20) reaches from 30 to 70
  // across and from 50 to 70 upwards.
  struct Case {
    const char* Name;
    std::function<void(TPDFPainter&)> Draw;
    std::string Expected;
  };
  // Control point distance for radius 10, about 5.5228. The circle at 100 200 starts at its
  // leftmost point, 90 200, and its first quarter has the control points 90 194.4772 and 94.4772
  // 190 before it ends at the lowest point, 100 190. The rounded rectangles go round in the same
  // direction, starting above their lower left corner.
  const double k10 = 10 * kK;
  const std::vector<Case> kCases = {
      {"line", [](TPDFPainter& P) { P.DrawLine(0, 0, 100, 50); }, kLineState + std::string("0 0 m 100 50 l S\n")},
      {"rectangle filled", [](TPDFPainter& P) { P.Rectangle(10, 100, 50, 20, true, false); },
       kPathState + std::string("10 80 50 20 re\nf\n")},
      {"rectangle outlined", [](TPDFPainter& P) { P.Rectangle(10, 100, 50, 20, false, true); },
       kPathState + std::string("10 80 50 20 re\nS\n")},
      {"rectangle both", [](TPDFPainter& P) { P.Rectangle(-1.5, 0, 3, 0.25, true, true); },
       kPathState + std::string("-1.5 -0.25 3 0.25 re\nB\n")},
      {"rectangle of no size", [](TPDFPainter& P) { P.Rectangle(5, 5, 0, 0, false, true); },
       kPathState + std::string("5 5 0 0 re\nS\n")},
      {"circle",
       [](TPDFPainter& P) { P.Circle(100, 200, 10, true, true); },
       kLineState + std::string("1 1 1 rg\n") + N({90, 200}) + "m\n" + N({90, 200 - k10, 100 - k10, 190, 100, 190}) +
           "c\n" + N({100 + k10, 190, 110, 200 - k10, 110, 200}) + "c\n" +
           N({110, 200 + k10, 100 + k10, 210, 100, 210}) + "c\n" + N({100 - k10, 210, 90, 200 + k10, 90, 200}) +
           "c\nB\n"},
      {"circle unpainted writes no state",
       [](TPDFPainter& P) { P.Circle(0, 0, 1, false, false); },
       N({-1, 0}) + "m\n" + N({-1, -kK, -kK, -1, 0, -1}) + "c\n" + N({kK, -1, 1, -kK, 1, 0}) + "c\n" +
           N({1, kK, kK, 1, 0, 1}) + "c\n" + N({-kK, 1, -1, kK, -1, 0}) + "c\nn\n"},
      {"circle filled writes only the fill colour",
       [](TPDFPainter& P) { P.Circle(0, 0, 0, true, false); },
       std::string("1 1 1 rg\n0 0 m\n0 0 0 0 0 0 c\n0 0 0 0 0 0 c\n0 0 0 0 0 0 c\n0 0 0 0 0 0 c\nf\n")},
      {"ellipse",
       [](TPDFPainter& P) { P.Ellipse(50, 60, 40, 20, false, true); },
       kPathState + N({30, 60}) + "m\n" + N({30, 60 - 10 * kK, 50 - 20 * kK, 50, 50, 50}) + "c\n" +
           N({50 + 20 * kK, 50, 70, 60 - 10 * kK, 70, 60}) + "c\n" + N({70, 60 + 10 * kK, 50 + 20 * kK, 70, 50, 70}) +
           "c\n" + N({50 - 20 * kK, 70, 30, 60 + 10 * kK, 30, 60}) + "c\nS\n"},
      {"ellipse unpainted still writes its state",
       [](TPDFPainter& P) { P.Ellipse(0, 0, 2, 0, false, false); },
       kPathState + N({-1, 0}) + "m\n" + N({-1, 0, -kK, 0, 0, 0}) + "c\n" + N({kK, 0, 1, 0, 1, 0}) + "c\n" +
           N({1, 0, kK, 0, 0, 0}) + "c\n" + N({-kK, 0, -1, 0, -1, 0}) + "c\nn\n"},
      {"rounded rectangle",
       [](TPDFPainter& P) { P.RoundedRectangle(10, 100, 80, 40, 10, true, false); },
       kPathState + N({10, 70}) + "m\n" + N({10, 70 - k10, 20 - k10, 60, 20, 60}) + "c\n" + N({80, 60}) + "l\n" +
           N({80 + k10, 60, 90, 70 - k10, 90, 70}) + "c\n" + N({90, 90}) + "l\n" +
           N({90, 90 + k10, 80 + k10, 100, 80, 100}) + "c\n" + N({20, 100}) + "l\n" +
           N({20 - k10, 100, 10, 90 + k10, 10, 90}) + "c\n" + N({10, 70}) + "l\nf\n"},
      {"rounded rect with two radii",
       [](TPDFPainter& P) { P.RoundedRect(0, 50, 100, 50, 20, 10, false, true); },
       kPathState + N({0, 10}) + "m\n" + N({0, 10 - k10, 20 - 20 * kK, 0, 20, 0}) + "c\n" + N({80, 0}) + "l\n" +
           N({80 + 20 * kK, 0, 100, 10 - k10, 100, 10}) + "c\n" + N({100, 40}) + "l\n" +
           N({100, 40 + k10, 80 + 20 * kK, 50, 80, 50}) + "c\n" + N({20, 50}) + "l\n" +
           N({20 - 20 * kK, 50, 0, 40 + k10, 0, 40}) + "c\n" + N({0, 10}) + "l\nS\n"},
      // Radii beyond half the sides are limited: the short sides become half
      // ellipses and the straight parts vanish.
      {"rounded rect clamped",
       [](TPDFPainter& P) { P.RoundedRect(0, 20, 40, 20, 100, 100, true, true); },
       kPathState + N({0, 10}) + "m\n" + N({0, 10 - k10, 20 - 20 * kK, 0, 20, 0}) + "c\n" + N({20, 0}) + "l\n" +
           N({20 + 20 * kK, 0, 40, 10 - k10, 40, 10}) + "c\n" + N({40, 10}) + "l\n" +
           N({40, 10 + k10, 20 + 20 * kK, 20, 20, 20}) + "c\n" + N({20, 20}) + "l\n" +
           N({20 - 20 * kK, 20, 0, 10 + k10, 0, 10}) + "c\n" + N({0, 10}) + "l\nB\n"},
      {"rounded rect without radii",
       [](TPDFPainter& P) { P.RoundedRect(0, 10, 20, 10, 0, 0, false, false); },
       kPathState + std::string("0 0 m\n0 0 0 0 0 0 c\n20 0 l\n20 0 20 0 20 0 c\n20 10 l\n20 10 20 10 20 10 c\n"
                                "0 10 l\n0 10 0 10 0 10 c\n0 0 l\nn\n")},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Name);
    Painter P;
    // The full text is compared, which also fixes that corners without radius still write their
    // curves, with all three points equal, and that a circle of radius 0 keeps its four.
    EXPECT_EQ(P.Drawn(C.Draw), C.Expected);
  }
}

TEST(PDFPainterPathsTest, ShapesWriteOnlyTheChangedStateTheyUse) {
  struct Case {
    const char* Name;
    std::function<void(TPDFPainter&)> Draw;
    // The order is part of the check: line colour, fill, width, dash, with the unused ones left
    // out.
    const char* StateWritten;  // the lines before the shape's own
    // Wherever the fill colour F is written, "text" comes up afterwards: text and fills share one
    // colour operator in PDF, so the text colour no longer holds. A line or a circle outline
    // leaves out F and keeps "fill" pending.
    const char* FlagsAfter;
  };
  // Every case starts with the fill, line colour, width and dash flags
  // raised and stand-in lines L, F, W and D pending.
  const std::vector<Case> kCases = {
      {"rectangle", [](TPDFPainter& P) { P.Rectangle(0, 1, 1, 1, false, true); }, "L\nF\nW\nD\n", "text"},
      {"line", [](TPDFPainter& P) { P.DrawLine(0, 0, 1, 1); }, "L\nW\nD\n", "fill"},
      {"circle outline", [](TPDFPainter& P) { P.Circle(0, 0, 1, false, true); }, "L\nW\nD\n", "fill"},
      {"circle fill", [](TPDFPainter& P) { P.Circle(0, 0, 1, true, false); }, "F\n", "text line width dash"},
      {"circle neither", [](TPDFPainter& P) { P.Circle(0, 0, 1, false, false); }, "",
       "fill line width dash"},
      {"ellipse", [](TPDFPainter& P) { P.Ellipse(0, 0, 1, 1, false, false); }, "L\nF\nW\nD\n", "text"},
      {"rounded rect", [](TPDFPainter& P) { P.RoundedRect(0, 1, 1, 1, 0, 0, true, false); }, "L\nF\nW\nD\n",
       "text fill line width"},
      {"arc", [](TPDFPainter& P) { P.Arc(0, 0, 1, 0, 90, false, false, true, false); }, "L\nF\nW\nD\n", "text"},
      {"path", [](TPDFPainter& P) { P.StartPath(0, 0); P.DrawPath(false, false); }, "L\nF\nW\nD\n", "text"},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Name);
    Painter P;
    P.LineColorLine = "L";
    P.FillColorLine = "F";
    P.LineWidthLine = "W";
    P.LineDashLine = "D";
    // Also lowers the text flag, so that "text" in FlagsAfter can only have been raised by the
    // drawing itself.
    P.ClearFlags();
    P.FillColorChanged = P.LineColorChanged = P.LineWidthChanged = P.LineDashChanged = true;
    const std::string LFirst = P.Drawn(C.Draw);
    // Compares just the beginning, as the outlines themselves are covered by the test before.
    EXPECT_EQ(LFirst.substr(0, std::string(C.StateWritten).size()), C.StateWritten);
    // None of these capitals is an operator of the shapes drawn here, so a hit after the expected
    // lines means that state was written twice or without being listed.
    EXPECT_EQ(LFirst.find_first_of("LFWD", std::string(C.StateWritten).size()), std::string::npos) << LFirst;
    EXPECT_EQ(P.Flags(), C.FlagsAfter);
  }
}

TEST(PDFPainterPathsTest, RoundedRectWritesColoursAndWidthEvenWhenUnchanged) {
  Painter P;
  // With no flag raised, the other shapes would write no state at all; the rounded ones repeat
  // both colours and the width.
  P.ClearFlags();
  // The 28 characters are the three state lines, 9 + 9 + 4, and the 6 of "0 0 m\n". As the move
  // comes straight after the width, the check also shows that an unchanged dash is not repeated.
  EXPECT_EQ(P.Drawn([](TPDFPainter& Q) { Q.RoundedRect(0, 1, 1, 1, 0, 0, true, false); }).substr(0, 28),
            "0 0 0 RG\n1 1 1 rg\n1 w\n0 0 m\n");
  P.ClearFlags();
  EXPECT_EQ(P.Drawn([](TPDFPainter& Q) { Q.RoundedRectangle(0, 1, 1, 1, 0, true, false); }).substr(0, 28),
            "0 0 0 RG\n1 1 1 rg\n1 w\n0 0 m\n");
  // RoundedRectangle leaves just the text colour pending, whereas RoundedRect in the table above
  // also keeps fill, line and width raised.
  EXPECT_EQ(P.Flags(), "text");
}

TEST(PDFPainterPathsTest, OneColourChangeIsWrittenOnceForTwoShapes) {
  Painter P;
  // Set once before three filled shapes; the first of them writes the colour and lowers the flag
  // for the other two.
  P.SetFillColor(0, 0, 1);
  const std::string LContent = P.Drawn([](TPDFPainter& Q) {
    Q.Rectangle(0, 10, 10, 10, true, false);
    Q.Ellipse(5, 5, 2, 2, true, false);
    Q.Circle(5, 5, 1, true, false);
  });
  // The first and the last position are equal only if there is no second occurrence.
  EXPECT_EQ(LContent.find("0 0 1 rg"), LContent.rfind("0 0 1 rg"));
  EXPECT_EQ(LContent.find("1 w"), LContent.rfind("1 w"));
  // After Q the restored graphics state no longer matches: written again.
  P.LoadState();
  EXPECT_NE(P.Drawn([](TPDFPainter& Q) { Q.Circle(5, 5, 1, true, false); }).find("0 0 1 rg"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Arcs

// The arc as the drawing rule gives it, computed independently: the point at
// angle a (degrees clockwise from the top) is (X + R cos t, Y + R sin t) with
// t = 90 - a; pieces of at most 90 degrees with
// k2 = 4 (sqrt(2 q1 q2) - q2) / (3 (x1 y4 - y1 x4)).
std::string ReferenceArc(double X, double Y, double R, double AStart, double AEnd, bool APie, bool AClose,
                         const char* AOperator) {
  // Turns an angle measured clockwise from the top into the usual one: 0 becomes 90 degrees, the
  // point above the centre, and 90 becomes 0 degrees, the point to its right.
  const auto Rad = [](double ADegrees) { return (90 - ADegrees) * std::acos(-1.0) / 180; };
  std::string S = kPathState;
  const double SX = X + R * std::cos(Rad(AStart)), SY = Y + R * std::sin(Rad(AStart));
  if (APie)
    S += N({X, Y}) + "m\n" + N({SX, SY}) + "l\n";
  else
    S += N({SX, SY}) + "m\n";
  // The loop covers forward arcs only. With no sweep or a backward one it would add no curve, so
  // those arcs have a test of their own and must not be compared with this function.
  double D = AEnd - AStart, A = AStart;
  while (D > 0) {
    // The last piece takes what is left: 100 degrees give 90 and 10, and 190.5 give 90, 90 and
    // 10.5. The limit also keeps the divisor of K2 away from 0, which it would reach at 180
    // degrees.
    const double G = std::min(D, 90.0);
    const double X1 = R * std::cos(Rad(A)), Y1 = R * std::sin(Rad(A));
    const double X4 = R * std::cos(Rad(A + G)), Y4 = R * std::sin(Rad(A + G));
    const double Q1 = X1 * X1 + Y1 * Y1;
    const double Q2 = Q1 + X1 * X4 + Y1 * Y4;
    // Negative for clockwise pieces. With R = 10 from 0 to 90 the ends are (0, 10) and (10, 0), Q1
    // and Q2 are both 100 and the divisor is 3 * -100, so K2 is about -0.5523. That puts the
    // control points at (5.523, 10) and (10, 5.523), and a quarter thus agrees with kK.
    const double K2 = 4 * (std::sqrt(2 * Q1 * Q2) - Q2) / (3 * (X1 * Y4 - Y1 * X4));
    S += N({X + X1 - K2 * Y1, Y + Y1 + K2 * X1, X + X4 + K2 * Y4, Y + Y4 - K2 * X4, X + X4, Y + Y4}) + "c\n";
    D -= G;
    A += G;
  }
  // One "h" even when a pie is also asked to close.
  if (APie || AClose) S += "h\n";
  return S + AOperator + "\n";
}

TEST(PDFPainterPathsTest, ArcsFollowTheCircleInQuarterPieces) {
  struct Case {
    double X, Y, R, Start, End;
    bool Pie, Fill, Outline, Close;
    const char* Operator;
    // One curve for each started 90 degrees of the sweep: 30 to 390 is a full turn and takes 4, 10
    // to 200.5 takes 3.
    size_t Curves;
  };
  const Case kCases[] = {
      {100, 100, 50, 0, 360, false, false, true, false, "S", 4},
      {100, 100, 50, 0, 100, false, false, true, false, "S", 2},
      {0, 0, 10, 0, 90, true, true, false, false, "f", 1},
      {0, 0, 10, 90, 180, false, true, true, true, "B", 1},
      {0, 0, 10, 180, 270, false, false, false, false, "n", 1},
      {0, 0, 10, 270, 360, true, true, true, false, "B", 1},
      {-20, 30, 7.5, -45, 45, false, false, true, true, "S", 1},
      {5, 5, 1, 30, 390, false, false, true, false, "S", 4},
      {5, 5, 1, 10, 200.5, true, true, false, true, "f", 3},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(testing::Message() << C.Start << " to " << C.End << " pie " << C.Pie);
    Painter P;
    const std::string LContent = P.Drawn([&](TPDFPainter& Q) {
      Q.Arc(C.X, C.Y, C.R, C.Start, C.End, C.Pie, C.Fill, C.Outline, C.Close);
    });
    // Compared as text, so both calculations have to agree after rounding to 4 decimals.
    EXPECT_EQ(LContent, ReferenceArc(C.X, C.Y, C.R, C.Start, C.End, C.Pie, C.Close, C.Operator));
    EXPECT_EQ(LinesOf(LContent, "c").size(), C.Curves);
  }
}

TEST(PDFPainterPathsTest, ArcWithoutSweepOrBackwardsStaysOnTheCircle) {
  // No sweep: one curve that stays at the start point.
  Painter P;
  // 90 degrees is the point right of the centre, hence 10 0. The control points fall on it too.
  const std::string LZero = P.Drawn([](TPDFPainter& Q) { Q.Arc(0, 0, 10, 90, 90, false, false, true, false); });
  EXPECT_EQ(LZero, std::string(kPathState) + "10 0 m\n10 0 10 0 10 0 c\nS\n");

  // Backwards: the same curve as forwards, run the other way.
  Painter F, B;
  const auto LForward = LinesOf(F.Drawn([](TPDFPainter& Q) { Q.Arc(3, 4, 10, 20, 80, false, false, true, false); }), "c");
  const auto LBackward =
      LinesOf(B.Drawn([](TPDFPainter& Q) { Q.Arc(3, 4, 10, 80, 20, false, false, true, false); }), "c");
  ASSERT_EQ(LForward.size(), 1u);
  ASSERT_EQ(LBackward.size(), 1u);
  // Reversing a Bezier curve swaps its control points, so the first one backwards is the second
  // one forwards, and the other way round. The tolerance allows for the rounding to 4 decimals.
  EXPECT_NEAR(LBackward[0][0], LForward[0][2], 1e-4);
  EXPECT_NEAR(LBackward[0][1], LForward[0][3], 1e-4);
  EXPECT_NEAR(LBackward[0][2], LForward[0][0], 1e-4);
  EXPECT_NEAR(LBackward[0][3], LForward[0][1], 1e-4);
  // The backward arc ends at 20 degrees: 3 + 10 * sin 20 is about 6.4202.
  EXPECT_NEAR(LBackward[0][4], 3 + 10 * std::sin(20 * std::acos(-1.0) / 180), 1e-4);

  // A long way backwards goes in quarter pieces too.
  Painter L;
  EXPECT_EQ(LinesOf(L.Drawn([](TPDFPainter& Q) { Q.Arc(0, 0, 1, 360, 0, false, false, true, false); }), "c").size(),
            4u);
}

TEST(PDFPainterPathsTest, ArcsWithUnusableValuesStayBounded) {
  struct Case {
    double R, Start, End;
    // An upper limit, not an exact count. It keeps a huge sweep from filling the content with
    // billions of curves.
    size_t MaxCurves;
  };
  const double kInf = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const Case kCases[] = {
      {0, 0, 90, 1}, {10, 0, 1e12, 16}, {10, 0, -1e300, 16}, {10, 0, kInf, 1}, {10, kNaN, 90, 1}, {10, 0, kNaN, 1},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(testing::Message() << C.R << " " << C.Start << " " << C.End);
    Painter P;
    const std::string LContent =
        P.Drawn([&](TPDFPainter& Q) { Q.Arc(1, 2, C.R, C.Start, C.End, false, false, true, false); });
    EXPECT_LE(LinesOf(LContent, "c").size(), C.MaxCurves);
    // Searched in the text because std::stod accepts "nan" and "inf" as numbers, so LinesOf would
    // not complain. Neither is a valid number in a PDF content stream.
    EXPECT_EQ(LContent.find("nan"), std::string::npos);
    EXPECT_EQ(LContent.find("inf"), std::string::npos);
  }
  // Whole double turns are dropped: the arc still ends where 1e12 degrees
  // (280 degrees and whole turns) lies.
  Painter P;
  // 1e12 is 1388888888 times 720 and 640 more, and 640 is one turn and 280 degrees. The end point
  // is therefore about -9.8481 1.7365.
  const auto LCurves = LinesOf(P.Drawn([](TPDFPainter& Q) { Q.Arc(0, 0, 10, 0, 1e12, false, false, true, false); }), "c");
  EXPECT_NEAR(LCurves.back()[4], 10 * std::sin(280 * std::acos(-1.0) / 180), 1e-4);
  EXPECT_NEAR(LCurves.back()[5], 10 * std::cos(280 * std::acos(-1.0) / 180), 1e-4);
}

TEST(PDFPainterPathsTest, EllipticArcOfACircleIsTheCircularArc) {
  // Includes a range that runs past a full turn, one with a negative start and one that runs
  // backwards.
  const double kAngles[][2] = {{0, 360}, {0, 100}, {45, 135}, {300, 400}, {90, 270}, {-30, 30}, {200, 100}};
  for (const auto& A : kAngles) {
    SCOPED_TRACE(testing::Message() << A[0] << " to " << A[1]);
    Painter E, C;
    // EllipticArc takes full width and height, Arc a radius, so 30 by 30 corresponds to 15. The
    // texts must be identical.
    EXPECT_EQ(E.Drawn([&](TPDFPainter& Q) { Q.EllipticArc(10, 20, 30, 30, A[0], A[1], true, true, true, false); }),
              C.Drawn([&](TPDFPainter& Q) { Q.Arc(10, 20, 15, A[0], A[1], true, true, true, false); }));
  }
}

TEST(PDFPainterPathsTest, EllipticArcEndsOnTheEllipseInTheGivenDirection) {
  struct Case {
    double W, H, Start, End;
    size_t Curves;
  };
  const Case kCases[] = {
      {200, 100, 0, 90, 1},    {200, 100, 30, 60, 1},    {200, 100, 0, 360, 4},  {100, 200, 300, 400, 2},
      {100, 200, 100, 260, 2}, {200, 100, 90, 270, 2},   {60, 20, -135, 45, 2},  {60, 20, 400, 450, 1},
      {60, 20, 500, 700, 3},   {60, 20, 180, 180, 1},
  };
  // A centre away from the origin, so that a forgotten offset cannot pass unnoticed.
  const double kXPos = 300, kYPos = 400;
  for (const Case& C : kCases) {
    SCOPED_TRACE(testing::Message() << C.W << "x" << C.H << " " << C.Start << " to " << C.End);
    Painter P;
    const std::string LContent = P.Drawn([&](TPDFPainter& Q) {
      Q.EllipticArc(kXPos, kYPos, C.W, C.H, C.Start, C.End, false, false, true, false);
    });
    const auto LMoves = LinesOf(LContent, "m");
    const auto LCurves = LinesOf(LContent, "c");
    ASSERT_EQ(LMoves.size(), 1u);
    // Stops the test on a wrong count, which also protects the back() calls below from an empty
    // list.
    ASSERT_EQ(LCurves.size(), C.Curves);
    const auto Check = [&](double AX, double AY, double AAngle) {
      // Offsets from the centre. The divisors below are the squared half axes: a width of 200
      // gives 200 * 200 / 4 = 10000.
      const double DX = AX - kXPos, DY = AY - kYPos;
      // On the ellipse ...
      EXPECT_NEAR(DX * DX / (C.W * C.W / 4) + DY * DY / (C.H * C.H / 4), 1, 1e-3);
      // ... in the direction of the angle, clockwise from the top.
      const double LRad = AAngle * std::acos(-1.0) / 180;
      // The direction of angle a is (sin a, cos a). This difference is 0 when the point lies on
      // the line through the centre in that direction; at 90 degrees it requires DY to be 0.
      EXPECT_NEAR(DX * std::cos(LRad) - DY * std::sin(LRad), 0, 1e-3);
      // The line meets the ellipse on both sides of the centre. The sign picks the right one: at
      // 90 degrees DX must not be negative.
      EXPECT_GE(DX * std::sin(LRad) + DY * std::cos(LRad), 0);
    };
    Check(LMoves[0][0], LMoves[0][1], C.Start);
    Check(LCurves.back()[4], LCurves.back()[5], C.End);
    // Every piece's ends lie on the ellipse.
    for (const auto& LCurve : LCurves) {
      const double DX = LCurve[4] - kXPos, DY = LCurve[5] - kYPos;
      EXPECT_NEAR(DX * DX / (C.W * C.W / 4) + DY * DY / (C.H * C.H / 4), 1, 1e-3);
    }
  }
}

TEST(PDFPainterPathsTest, EllipticArcAsPieOrClosedAndOfFlatEllipses) {
  Painter P;
  const std::string LPie =
      P.Drawn([](TPDFPainter& Q) { Q.EllipticArc(0, 0, 40, 20, 0, 90, true, true, false, false); });
  // A pie starts at the centre and runs to the arc's start, here the top of an ellipse 20 high,
  // which is 0 10.
  const std::string LPieStart = std::string(kPathState) + "0 0 m\n0 10 l\n";
  EXPECT_EQ(LPie.substr(0, LPieStart.size()), LPieStart);
  EXPECT_EQ(LPie.substr(LPie.size() - 4), "h\nf\n");
  const std::string LClosed =
      P.Drawn([](TPDFPainter& Q) { Q.EllipticArc(0, 0, 40, 20, 0, 90, false, false, true, true); });
  EXPECT_EQ(LClosed.substr(LClosed.size() - 4), "h\nS\n");
  // A quarter of this ellipse is the ellipse's own quarter curve.
  const auto LQuarter = LinesOf(LClosed, "c");
  // The loop below indexes the first curve, so there has to be one.
  ASSERT_EQ(LQuarter.size(), 1u);
  // From the top, 0 10, to the right end, 20 0. Each control point is offset by kK times the half
  // axis it runs along: 11.0457 across and 5.5228 upwards.
  const std::vector<double> LExpected = {20 * kK, 10, 20, 10 * kK, 20, 0};
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(LQuarter[0][i], LExpected[i], 1e-4) << i;
  // A flat ellipse gives numbers, never "nan".
  for (const auto& LSize : {std::pair<double, double>{0, 20}, {40, 0}, {0, 0}}) {
    const std::string LFlat = P.Drawn(
        [&](TPDFPainter& Q) { Q.EllipticArc(5, 5, LSize.first, LSize.second, 10, 300, true, true, true, true); });
    EXPECT_EQ(LFlat.find("nan"), std::string::npos);
    // 290 degrees take four pieces even when width, height or both are 0, so the flat cases follow
    // the same path of curves as ordinary ones.
    EXPECT_EQ(LinesOf(LFlat, "c").size(), 4u);
  }
}

// ---------------------------------------------------------------------------
// Images

struct ImageFixture {
  // Has to stay above Image: members are initialised in the order of declaration, and Image is
  // given the address of this structure.
  TPDFStructure S;
  TPDFImage Image{&S, "ZembraIm0a1b2c3d"};
  ImageFixture() { Image.Populate(7, 0, 4, 2); }
  void MakeStencil() {
    // ImageMask makes the image a stencil: its samples say where to paint and the current fill
    // colour says with what. PDF requires one bit per component for such an image.
    Image.GetImageDictionary()->Add("ImageMask", S.NewBoolean(true));
    Image.GetImageDictionary()->Add("BitsPerComponent", S.NewNumeric(1));
  }
};

TEST(PDFPainterPathsTest, ImagesArePlacedThroughTheirMatrix) {
  struct Case {
    const char* Name;
    bool Stencil;
    // Decides the scaling. A metafile form takes the smaller side of the box for both directions,
    // so 100 by 50 gives 50 0 0 50 and 30 by 100 gives 30 0 0 30; the other types tested fill the
    // box.
    TPDFImageType Type;
    std::function<void(TPDFPainter&, TPDFImage*)> Draw;
    const char* Expected;
  };
  // As with rectangles the given y is the top edge, so 720 with height 50 is placed at 670. A
  // sheared image uses two matrices: the first moves and shears, with both shear values negated,
  // so 0.25 and -1 become -0.25 and 1; the second sets the size. The size acts on the unit square
  // first, because in PDF the last cm is applied first.
  const std::vector<Case> kCases = {
      {"image", false, itPNG, [](TPDFPainter& P, TPDFImage* I) { P.DrawImage(I, 72, 720, 100, 50); },
       "q\n100 0 0 50 72 670 cm\n/ZembraIm0a1b2c3d Do\nQ\n"},
      {"metafile form keeps proportions", false, itEMF,
       [](TPDFPainter& P, TPDFImage* I) { P.DrawImage(I, 72, 720, 100, 50); },
       "q\n50 0 0 50 72 670 cm\n/ZembraIm0a1b2c3d Do\nQ\n"},
      {"metafile form, tall box", false, itEMF,
       [](TPDFPainter& P, TPDFImage* I) { P.DrawImage(I, 0, 100, 30, 100); },
       "q\n30 0 0 30 0 0 cm\n/ZembraIm0a1b2c3d Do\nQ\n"},
      {"stencil takes the fill colour", true, itBMP,
       [](TPDFPainter& P, TPDFImage* I) { P.DrawImage(I, 0, 10, 0.5, 1.0 / 3); },
       "q\n1 1 1 rg\n0.5 0 0 0.3333 0 9.6667 cm\n/ZembraIm0a1b2c3d Do\nQ\n"},
      {"matrix", false, itJPEG,
       [](TPDFPainter& P, TPDFImage* I) { P.DrawImageMatrix(I, 0, 20, -20, 0, 5.5, -6); },
       "q\n0 20 -20 0 5.5 -6 cm\n/ZembraIm0a1b2c3d Do\nQ\n"},
      {"stencil by matrix", true, itTIFF,
       [](TPDFPainter& P, TPDFImage* I) { P.DrawImageMatrix(I, 1, 0, 0, 1, 0, 0); },
       "q\n1 1 1 rg\n1 0 0 1 0 0 cm\n/ZembraIm0a1b2c3d Do\nQ\n"},
      {"sheared", false, itJPEG, [](TPDFPainter& P, TPDFImage* I) { P.DrawShearedImage(I, 10, 110, 40, 20, 0.25, -1); },
       "q\n1 -0.25 1 1 10 90 cm\n40 0 0 20 0 0 cm\n/ZembraIm0a1b2c3d Do\nQ\n"},
      {"sheared stencil", true, itBMP,
       [](TPDFPainter& P, TPDFImage* I) { P.DrawShearedImage(I, 0, 1, 1, 1, 0, 0); },
       "q\n1 1 1 rg\n1 0 0 1 0 0 cm\n1 0 0 1 0 0 cm\n/ZembraIm0a1b2c3d Do\nQ\n"},
      {"no image", false, itPNG, [](TPDFPainter& P, TPDFImage*) { P.DrawImage(nullptr, 0, 1, 1, 1); }, ""},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Name);
    ImageFixture F;
    // Done before drawing, because the painter writes "rg" only for a stencil.
    if (C.Stencil) F.MakeStencil();
    F.Image.SetImageType(C.Type);
    Painter P;
    EXPECT_EQ(P.Drawn([&](TPDFPainter& Q) { C.Draw(Q, &F.Image); }), C.Expected);
    // The fill colour was written inside the image's q ... Q: still pending.
    EXPECT_EQ(P.Flags(), "text fill line width dash");
  }
}

TEST(PDFPainterPathsTest, StencilWritesTheFillColourOnlyWhenChanged) {
  ImageFixture F;
  F.MakeStencil();
  Painter P;
  P.SetFillColor(1, 0, 0);
  // Writes the red and lowers the fill flag, so the stencil below takes the colour from the
  // graphics state that q saves and needs no "rg" of its own.
  P.Rectangle(0, 1, 1, 1, true, false);
  EXPECT_EQ(P.Drawn([&](TPDFPainter& Q) { Q.DrawImage(&F.Image, 0, 1, 1, 1); }),
            "q\n1 0 0 1 0 0 cm\n/ZembraIm0a1b2c3d Do\nQ\n");
  P.SetFillColor(0, 1, 0);
  // Q brings the red back after the image, so the green written inside does not last, and the flag
  // has to stay raised.
  EXPECT_EQ(P.Drawn([&](TPDFPainter& Q) { Q.DrawImage(&F.Image, 0, 1, 1, 1); }),
            "q\n0 1 0 rg\n1 0 0 1 0 0 cm\n/ZembraIm0a1b2c3d Do\nQ\n");
  // Written inside q ... Q, so the next fill writes it again.
  EXPECT_EQ(P.Drawn([](TPDFPainter& Q) { Q.Rectangle(0, 1, 1, 1, true, false); }), "0 1 0 rg\n0 0 1 1 re\nf\n");
}

}  // namespace
}  // namespace zembra
