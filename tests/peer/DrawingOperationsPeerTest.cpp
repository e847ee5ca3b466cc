// Peer check of the engine's drawing and text operations: a sample document
// made through the engine's operations only (shapes, dashes, clipping,
// transparency, shading and tiling patterns, turned and arc text, wrapped and
// justified text, text boxes with fitting, comb and turn, underline and
// highlight, captured pages drawn transformed) must pass `qpdf --check`,
// render under mupdf and poppler without a word on standard error, keep every
// word of a text box inside the box, and paint the expected colours where
// boxes were placed in millimetres from each origin corner. The engine's text
// measurements must agree with the lines poppler finds.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "peer/PeerSupport.h"

#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembraTestEngine.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::ReadFile;
using peer::RunTool;

bool HaveTools() {
  return RunTool({"qpdf", "--version"}) == 0 && RunTool({"pdftotext", "-v"}) == 0 &&
         RunTool({"mutool", "-v"}) >= 0 && RunTool({"pdftoppm", "-v"}) == 0;
}

constexpr double kMM = 72 / 25.4;

// An RGB raster read from a binary PPM file.
struct TRaster {
  int Width = 0, Height = 0;
  std::string Pixels;
  bool Load(const std::string& AData) {
    std::istringstream In(AData);
    std::string Magic;
    int Max = 0;
    In >> Magic >> Width >> Height >> Max;
    In.get();
    if (Magic != "P6" || Width <= 0 || Height <= 0) return false;
    Pixels = AData.substr(static_cast<size_t>(In.tellg()));
    return Pixels.size() >= static_cast<size_t>(Width) * Height * 3;
  }
  // The colour at (AX, AY) points from the top-left, at 72 dpi.
  std::vector<int> At(double AX, double AY) const {
    const size_t I = (static_cast<size_t>(AY) * Width + static_cast<size_t>(AX)) * 3;
    return {static_cast<unsigned char>(Pixels[I]), static_cast<unsigned char>(Pixels[I + 1]),
            static_cast<unsigned char>(Pixels[I + 2])};
  }
};

bool Near(const std::vector<int>& AColour, int AR, int AG, int AB, int ATolerance = 40) {
  return std::abs(AColour[0] - AR) <= ATolerance && std::abs(AColour[1] - AG) <= ATolerance &&
         std::abs(AColour[2] - AB) <= ATolerance;
}

std::string Text(const std::vector<int>& AColour) {
  return std::to_string(AColour[0]) + "," + std::to_string(AColour[1]) + "," + std::to_string(AColour[2]);
}

// A word of `pdftotext -bbox-layout`: its page, box (points from the top
// left) and text.
struct TWord {
  int Page;
  double XMin, YMin, XMax, YMax;
  std::string Text;
};

std::vector<TWord> ParseWords(const std::string& AHtml) {
  std::vector<TWord> Words;
  int Page = 0;
  const std::regex PageRe("<page ");
  const std::regex WordRe(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  std::istringstream In(AHtml);
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.find("<page ") != std::string::npos) ++Page;
    std::smatch M;
    if (std::regex_search(Line, M, WordRe))
      Words.push_back({Page, std::stod(M[1]), std::stod(M[2]), std::stod(M[3]), std::stod(M[4]), M[5]});
  }
  return Words;
}

class DrawingOperationsPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools missing";
    if (!fs::exists("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"))
      GTEST_SKIP() << "Liberation Sans missing";
    Dir = fs::temp_directory_path() / ("drawing-peer-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override {
    if (!Dir.empty()) fs::remove_all(Dir);
  }
  std::string Save(test::TTestEngine& E, const std::string& AName) {
    const fs::path P = Dir / AName;
    EXPECT_EQ(E.SaveToFile(P.u16string()), 1);
    return P.string();
  }
  fs::path Dir;
};

// A box of text placed by the engine, in points from the top left.
struct TBox {
  std::string Prefix;
  double Left, Top, Width, Height;
};

TEST_F(DrawingOperationsPeerTest, SampleDocumentChecksRendersAndPlacesEverything) {
  test::TTestEngine E;
  E.SetPageSize(u"A4");
  E.SetMeasurementUnits(1);  // millimetres
  const double PageW = E.PageWidth() * kMM;
  const double PageH = E.PageHeight() * kMM;

  // A page to capture: a green square with a black frame.
  ASSERT_EQ(E.NewPage(), 2);
  E.SetFillColor(0, 0.6, 0);
  E.DrawBox(20, 40, 40, 30, 2);
  E.SetTextSize(24);
  E.DrawText(22, 20, u"captured");
  const int32_t Capture = E.CapturePage(2);
  ASSERT_NE(Capture, 0);
  ASSERT_EQ(E.SelectPage(1), 1);

  // Page 1: colours placed from each origin corner, 10 mm squares whose
  // near corner lies 10 mm from both edges of that corner.
  const struct {
    int Origin;
    double R, G, B;
  } Corners[] = {{0, 1, 0, 0}, {1, 0, 0, 1}, {2, 0, 0.8, 0}, {3, 1, 0.8, 0}};
  for (const auto& C : Corners) {
    E.SetOrigin(C.Origin);
    E.SetFillColor(C.R, C.G, C.B);
    // Top is the upper edge: from the top corners it lies nearer the edge.
    const double Top = C.Origin == 1 || C.Origin == 2 ? 10 : 20;
    const double Left = C.Origin == 2 || C.Origin == 3 ? 20 : 10;
    ASSERT_EQ(E.DrawBox(Left, Top, 10, 10, 1), 1);
  }
  E.SetOrigin(1);  // top-left from here on

  // Shapes, dashes and line style.
  E.SetLineColor(0, 0, 0);
  E.SetLineWidth(0.5);
  E.SetLineDash(2, 1);
  E.DrawLine(40, 40, 170, 40);
  E.SetCustomLineDash(u"3, 1, 1, 1", 0);
  E.SetLineCap(1);
  E.SetLineJoin(1);
  E.DrawLine(40, 45, 170, 45);
  E.SetLineDashEx(u"");
  E.SetFillColor(1, 1, 0);
  E.DrawCircle(50, 65, 8, 2);
  E.DrawEllipse(80, 65, 30, 12, 2);
  E.DrawRoundedBox(100, 58, 25, 14, 3, 2);
  E.DrawRotatedBox(140, 72, 20, 10, 30, 2);
  E.DrawArc(175, 65, 8, 0, 270, 1, 2);
  E.DrawEllipticArc(50, 85, 30, 12, 300, 400, 0, 0);
  E.StartPath(70, 80);
  E.AddLineToPath(90, 80);
  E.AddArcToPath(100, 80, 180);
  E.AddCurveToPath(115, 90, 120, 95, 125, 80);
  E.ClosePath();
  E.DrawPathEvenOdd(2);

  // Clipping: a red square clipped to a smaller one leaves white around.
  E.SaveState();
  E.StartPath(40, 100);
  E.AddLineToPath(50, 100);
  E.AddLineToPath(50, 110);
  E.AddLineToPath(40, 110);
  E.ClosePath();
  E.SetClippingPath();
  E.SetFillColor(1, 0, 0);
  E.DrawBox(30, 90, 30, 30, 1);
  E.LoadState();

  // Transparency: blue at 50 % over white.
  E.SetTransparency(50);
  E.SetFillColor(0, 0, 1);
  E.DrawBox(70, 100, 15, 15, 1);
  E.SetTransparency(0);

  // Axial shading from red to blue.
  ASSERT_EQ(E.NewRGBAxialShader(u"Ramp", 100, 0, 1, 0, 0, 160, 0, 0, 0, 1, 1), 1);
  ASSERT_EQ(E.SetFillShader(u"Ramp"), 1);
  E.DrawBox(100, 100, 60, 15, 1);

  // Tiling pattern of the captured page: one cell is the whole page, whose
  // green square lies 20-60 mm from the left and 10-40 mm from the bottom.
  ASSERT_EQ(E.NewTilingPatternFromCapturedPage(u"Tiles", Capture), 1);
  ASSERT_EQ(E.SetFillTilingPattern(u"Tiles"), 1);
  E.DrawBox(25, 255, 60, 30, 1);

  // Captured page drawn scaled and turned.
  ASSERT_EQ(E.DrawCapturedPage(Capture, 100, 125, 52.5, 74.25), 1);
  ASSERT_EQ(E.SetOrigin(0), 1);
  ASSERT_EQ(E.DrawRotatedCapturedPage(Capture, 190, 40, 52.5, 74.25, 90), 1);
  E.SetOrigin(1);

  // Page 2: text.
  ASSERT_EQ(E.NewPage(), 2);
  ASSERT_NE(E.AddTrueTypeSubsettedFont(u"Liberation Sans",
                                       u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;", 0),
            0);
  E.SetTextSize(11);
  E.SetTextColor(0, 0, 0);
  std::vector<TBox> Boxes;
  const auto BoxAt = [&](const std::string& APrefix, double L, double T, double W, double H) {
    Boxes.push_back({APrefix, L * kMM, T * kMM, W * kMM, H * kMM});
  };
  const WideString Words = u"one two three four five six seven eight nine ten eleven twelve";
  const auto Prefixed = [&](const std::u16string& APrefix) {
    std::u16string Out;
    std::istringstream In(WideToAnsi(Words));
    std::string W;
    while (In >> W) Out += APrefix + AnsiToWide(W) + u" ";
    return Out;
  };
  E.SetTextAlign(3);
  ASSERT_GT(E.DrawTextBox(15, 15, 60, 40, Prefixed(u"alpha"), 1), 0);
  BoxAt("alpha", 15, 15, 60, 40);
  E.SetTextAlign(1);
  ASSERT_GT(E.DrawTextBox(85, 15, 60, 40, Prefixed(u"beta"), 0), 0);
  BoxAt("beta", 85, 15, 60, 40);
  E.SetTextAlign(2);
  ASSERT_EQ(E.FitTextBox(15, 60, 50, 25, Prefixed(u"gamma"), 1001), 1);
  BoxAt("gamma", 15, 60, 50, 25);
  E.SetTextAlign(0);
  ASSERT_EQ(E.FitTextBox(85, 60, 40, 40, u"deltaone deltatwo\r\ndeltathree", 100), 1);
  BoxAt("delta", 85, 60, 40, 40);
  E.SetTextSize(11);
  E.SetTextHighlight(1);
  E.SetTextHighlightColor(1, 1, 0.5);
  E.SetTextUnderline(1);
  E.SetTextUnderlineColor(1, 0, 0);
  ASSERT_EQ(E.DrawText(15, 110, u"underlined highlighted"), 1);
  E.SetTextHighlight(0);
  E.SetTextUnderline(0);
  ASSERT_GT(E.DrawRotatedTextBox(150, 110, 15, 30, 20, u"turned box text", 1), 1);
  ASSERT_EQ(E.DrawRotatedText(20, 200, 45, u"turned"), 1);
  ASSERT_EQ(E.DrawTextArc(100, 190, 30, 0, u"along the arc", 0), 1);
  ASSERT_EQ(E.DrawTextArc(100, 190, 30, 180, u"and below", 1), 1);
  E.SetTextAlign(2);
  ASSERT_EQ(E.SetTextSize(14), 1);
  E.DrawBox(15, 240, 50, 10, 0);
  // Comb cells are the form fields' layout: the engine has no operation of
  // its own for them, so the page's painter draws them (points, bottom-left).
  TZembraTestAccess::State(E).SelDoc->PageTree()->Painter()->WideComb(15 * kMM, PageH - 240 * kMM, 50 * kMM,
                                                                      10 * kMM, u"42", 5);
  E.SetTextAlign(0);
  ASSERT_EQ(E.DrawRotatedMultiLineText(150, 200, 90, u"|", u"first|second"), 1);
  E.SetTextSize(10);
  E.SetTextAlign(4);
  ASSERT_EQ(E.DrawWrappedText(15, 260, 80, Prefixed(u"eps")), 1);
  E.SetTextAlign(0);

  const std::string Pdf = Save(E, "sample.pdf");

  // qpdf finds no fault.
  EXPECT_EQ(RunTool({"qpdf", "--check", Pdf}), 0);
  // mupdf and poppler render both pages without a word on stderr.
  const std::string MuErr = (Dir / "mutool.err").string();
  EXPECT_EQ(RunTool({"mutool", "draw", "-q", "-o", (Dir / "mu-%d.png").string(), Pdf}, "/dev/null", MuErr), 0);
  // This mupdf build says once, whatever it draws, that it has no colour
  // management; anything else is about the document.
  std::string Messages = ReadFile(MuErr);
  const std::string Known = "warning: ICC support is not available\n";
  if (Messages.rfind(Known, 0) == 0) Messages = Messages.substr(Known.size());
  EXPECT_EQ(Messages, "");
  const std::string PopErr = (Dir / "poppler.err").string();
  EXPECT_EQ(RunTool({"pdftoppm", "-r", "72", Pdf, (Dir / "page").string()}, "/dev/null", PopErr), 0);
  EXPECT_EQ(ReadFile(PopErr), "");

  // Pixel probes on page 1, in points from the top left.
  TRaster R;
  ASSERT_TRUE(R.Load(ReadFile(Dir / "page-1.ppm")));
  ASSERT_NEAR(R.Width, PageW, 1);
  const auto Probe = [&](double XMM, double YMM) { return R.At(XMM * kMM, YMM * kMM); };
  // Corner squares span 10-20 mm from both edges of their corner.
  const double WMM = PageW / kMM, HMM = PageH / kMM;
  EXPECT_TRUE(Near(Probe(15, HMM - 15), 255, 0, 0)) << Text(Probe(15, HMM - 15));
  EXPECT_TRUE(Near(Probe(15, 15), 0, 0, 255)) << Text(Probe(15, 15));
  EXPECT_TRUE(Near(Probe(WMM - 15, 15), 0, 204, 0)) << Text(Probe(WMM - 15, 15));
  EXPECT_TRUE(Near(Probe(WMM - 15, HMM - 15), 255, 204, 0)) << Text(Probe(WMM - 15, HMM - 15));
  // Outside the squares: white.
  EXPECT_TRUE(Near(Probe(25, 25), 255, 255, 255)) << Text(Probe(25, 25));
  // Clip: red inside the 10 mm square, white around it.
  EXPECT_TRUE(Near(Probe(45, 105), 255, 0, 0)) << Text(Probe(45, 105));
  EXPECT_TRUE(Near(Probe(35, 105), 255, 255, 255)) << Text(Probe(35, 105));
  // Half-transparent blue over white.
  EXPECT_TRUE(Near(Probe(77, 107), 128, 128, 255)) << Text(Probe(77, 107));
  // The shading runs from red to blue.
  EXPECT_TRUE(Near(Probe(102, 107), 255, 0, 0, 60)) << Text(Probe(102, 107));
  EXPECT_TRUE(Near(Probe(158, 107), 0, 0, 255, 60)) << Text(Probe(158, 107));
  // The tiling pattern shows the square where the box covers it.
  EXPECT_TRUE(Near(Probe(40, HMM - 25), 0, 153, 0)) << Text(Probe(40, HMM - 25));
  // The captured page drawn at a quarter of its size from (100, 125) shows
  // its square (probed at 40 mm across, 15 mm up, below the word drawn on
  // it) at 110 mm across and 125 + (297 - 15) / 4 mm down.
  EXPECT_TRUE(Near(Probe(110, 125 + (HMM - 15) / 4), 0, 153, 0)) << Text(Probe(110, 125 + (HMM - 15) / 4));
  // Turned a quarter about its lower-left corner at (190, 40) mm from the
  // bottom left: that point moves to 15 / 4 mm left of the corner and 40 / 4
  // mm above it.
  EXPECT_TRUE(Near(Probe(190 - 3.75, HMM - 50), 0, 153, 0)) << Text(Probe(190 - 3.75, HMM - 50));

  // Every word of a text box lies inside its box.
  const std::string Html = (Dir / "words.html").string();
  ASSERT_EQ(RunTool({"pdftotext", "-bbox-layout", Pdf, Html}), 0);
  const std::vector<TWord> All = ParseWords(ReadFile(Html));
  for (const TBox& B : Boxes) {
    int Found = 0;
    for (const TWord& W : All) {
      if (W.Page != 2 || W.Text.rfind(B.Prefix, 0) != 0) continue;
      ++Found;
      EXPECT_GE(W.XMin, B.Left - 1) << B.Prefix << " " << W.Text;
      EXPECT_LE(W.XMax, B.Left + B.Width + 1) << B.Prefix << " " << W.Text;
      EXPECT_GE(W.YMin, B.Top - 1) << B.Prefix << " " << W.Text;
      EXPECT_LE(W.YMax, B.Top + B.Height + 1) << B.Prefix << " " << W.Text;
    }
    EXPECT_GT(Found, 0) << B.Prefix;
  }
  // The justified box (in a font of two-byte codes, whose blanks word
  // spacing does not widen) ends every line but the last at its right edge.
  std::map<long, double> LineEnds;
  for (const TWord& W : All)
    if (W.Page == 2 && W.Text.rfind("alpha", 0) == 0) {
      double& End = LineEnds[std::lround(W.YMin)];
      End = std::max(End, W.XMax);
    }
  ASSERT_GT(LineEnds.size(), 2u);
  LineEnds.erase(std::prev(LineEnds.end()));
  for (const auto& [Y, End] : LineEnds) EXPECT_NEAR(End, Boxes[0].Left + Boxes[0].Width, 1) << "line at " << Y;
}

// GetTextWidth, GetWrappedTextLineCount and GetTextHeight against what
// poppler finds in the drawn text.
TEST_F(DrawingOperationsPeerTest, MeasurementsAgreeWithTheDrawnLines) {
  test::TTestEngine E;
  ASSERT_NE(E.AddTrueTypeFont(u"Liberation Sans", 1), 0);
  E.SetTextSize(12);
  const WideString Text =
      u"The quick brown fox jumps over the lazy dog while the painter wraps this sentence into a column of "
      u"text that is narrow enough to need several lines, and every line must be found again by the reader.";
  const double Width = 180;
  const int32_t Lines = E.GetWrappedTextLineCount(Width, Text);
  ASSERT_GT(Lines, 3);
  ASSERT_EQ(E.DrawWrappedText(72, 700, Width, Text), 1);
  ASSERT_EQ(E.DrawText(72, 400, u"Measured"), 1);
  const double WordWidth = E.GetTextWidth(u"Measured");
  const double Height = E.GetTextHeight();
  const std::string Pdf = Save(E, "measure.pdf");

  const std::string Layout = (Dir / "layout.txt").string();
  ASSERT_EQ(RunTool({"pdftotext", "-layout", Pdf, Layout}), 0);
  std::istringstream In(ReadFile(Layout));
  std::string Line;
  std::vector<std::string> Found;
  while (std::getline(In, Line))
    if (Line.find_first_not_of(" \f") != std::string::npos) Found.push_back(Line);
  ASSERT_EQ(static_cast<int32_t>(Found.size()), Lines + 1) << ReadFile(Layout);

  const std::string Html = (Dir / "m.html").string();
  ASSERT_EQ(RunTool({"pdftotext", "-bbox-layout", Pdf, Html}), 0);
  const std::vector<TWord> Words = ParseWords(ReadFile(Html));
  std::vector<double> LineTops;
  for (const TWord& W : Words) {
    if (W.Text == "Measured") EXPECT_NEAR(W.XMax - W.XMin, WordWidth, 0.5);
    if (W.XMin < 73 && W.Text != "Measured") LineTops.push_back(W.YMin);
  }
  ASSERT_EQ(static_cast<int32_t>(LineTops.size()), Lines);
  for (size_t I = 1; I < LineTops.size(); ++I) EXPECT_NEAR(LineTops[I] - LineTops[I - 1], Height, 0.05);
}

}  // namespace
}  // namespace zembra
