// Peer check of the content-stream painter: a page whose content the painter
// wrote must pass `qpdf --check`, and mupdf must paint it with the state the
// painter meant (colours, line width, dash, the scale inside q ... Q, and the
// state written again after Q).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/content/PDFPainter.h"
#include "tests/peer/PeerSupport.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::MinimalPDF;
using peer::ReadFile;
using peer::RunTool;
using peer::TraceAttribute;

// Paints the way the drawing code does, through the pending-state writers.
class PeerPainter : public TPDFPainter {
 public:
  void Rect(double L, double T, double W, double H, const char* AOperator) {
    WritePathState();
    AppendToSource(NumberText(L) + NumberText(T - H) + NumberText(W) + NumberText(H) + "re", 10);
    AppendToSource(AOperator, 10);
  }
  void Line(double X1, double Y1, double X2, double Y2) {
    WriteLineState();
    AppendToSource(NumberText(X1) + NumberText(Y1) + "m " + NumberText(X2) + NumberText(Y2) + "l S", 10);
  }
};

TEST(PDFPainterPeerTest, PaintedPageChecksAndPaintsWithTheMeantState) {
  PeerPainter P;
  P.PDFPrecNum = 4;
  P.SetFillColor(1, 0, 0);
  P.SetLineColor(0, 0, 1);
  P.SetLineWidth(2);
  P.SetLineDash(3, 2);
  P.Rect(10, 100, 50, 20, "B");
  P.SaveState();
  P.Scale(0.5);
  P.SetLineColor(0, 1, 0);
  P.Line(0, 0, 100, 50);
  P.LoadState();
  // Q restored blue in the file; the painter's pending colour is green and
  // must be written again.
  P.Line(0, 0, 100, 50);
  P.SetFillColor(0, 0, 0, 1);
  P.SetLineDash(0, 0);
  P.Rect(20, 180, 10.5, 1.0 / 3, "f");

  const fs::path dir = fs::temp_directory_path() / ("painter-peer-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path pdf = dir / "page.pdf";
  std::ofstream(pdf, std::ios::binary) << MinimalPDF(P.GetSource());

  const fs::path check = dir / "check.txt";
  ASSERT_EQ(RunTool({"qpdf", "--check", pdf.string()}, check.string()), 0) << ReadFile(check);
  EXPECT_EQ(ReadFile(check).find("WARNING"), std::string::npos) << ReadFile(check);

  const fs::path trace = dir / "trace.xml";
  ASSERT_EQ(RunTool({"mutool", "draw", "-F", "trace", "-o", trace.string(), pdf.string()}, "/dev/null"), 0);
  const std::string t = ReadFile(trace);
  EXPECT_EQ(TraceAttribute(t, "fill_path", 0, "color"), "1 0 0");
  EXPECT_EQ(TraceAttribute(t, "stroke_path", 0, "color"), "0 0 1");
  EXPECT_EQ(TraceAttribute(t, "stroke_path", 0, "linewidth"), "2");
  EXPECT_EQ(TraceAttribute(t, "stroke_path", 0, "dash"), "3 2");
  EXPECT_EQ(TraceAttribute(t, "stroke_path", 1, "color"), "0 1 0");
  EXPECT_EQ(TraceAttribute(t, "stroke_path", 1, "transform"), ".5 0 0 -.5 0 200");
  EXPECT_EQ(TraceAttribute(t, "stroke_path", 2, "color"), "0 1 0");
  EXPECT_EQ(TraceAttribute(t, "stroke_path", 2, "linewidth"), "2");
  EXPECT_EQ(TraceAttribute(t, "stroke_path", 2, "dash"), "3 2");
  EXPECT_EQ(TraceAttribute(t, "stroke_path", 2, "transform"), "1 0 0 -1 0 200");
  EXPECT_EQ(TraceAttribute(t, "fill_path", 1, "colorspace"), "DeviceCMYK");
  EXPECT_EQ(TraceAttribute(t, "fill_path", 1, "color"), "0 0 0 1");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zembra
