// Peer check of the painter's paths, shapes and image placement: a page
// painted with every shape must pass `qpdf --check`, and mupdf must paint the
// shapes with the meant colours, the clip in force and the images placed by
// the matrices the painter wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/content/PDFPatterns.h"
#include "pdf/core/PDFObjects.h"
#include "tests/peer/PeerSupport.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::MinimalPDF;
using peer::ReadFile;
using peer::RunTool;
using peer::TraceAttribute;
using peer::TraceCount;

// A 2 x 2 RGB image as object 5: red, green / blue, white.
const std::string kImageObject =
    "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
    "/Length 12 >>\nstream\n" +
    std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF", 12) + "\nendstream";

TEST(PDFPainterShapesPeerTest, ShapesAndImagesCheckAndPaint) {
  TPDFStructure S;
  TPDFImage Image(&S, "Im1");
  Image.Populate(5, 0, 2, 2);
  Image.SetImageType(itPNG);

  TPDFPainter P;
  P.PDFPrecNum = 4;
  P.SetFillColor(1, 0, 0);
  P.SetLineColor(0, 0, 1);
  P.SetLineWidth(2);
  P.Rectangle(10, 190, 40, 20, true, true);                 // fill 0, stroke 0
  P.SetFillColor(0, 1, 0);
  P.RoundedRect(60, 190, 50, 30, 10, 5, true, false);       // fill 1
  P.Circle(150, 170, 15, false, true);                      // stroke 1
  P.SetFillColor(0, 0, 0, 1);
  P.Ellipse(30, 130, 40, 20, true, false);                  // fill 2
  P.Arc(90, 130, 20, 0, 270, true, true, true, false);      // fill 3, stroke 2
  P.EllipticArc(150, 130, 40, 20, 45, 200, false, false, true, true);  // stroke 3
  P.DrawLine(0, 0, 200, 200);                               // stroke 4
  P.SaveState();
  P.StartPath(10, 10);
  P.AddLineToPath(90, 10);
  P.AddLineToPath(90, 90);
  P.ClosePath();
  P.MovePath(30, 20);
  P.AddCurveToPath(40, 20, 50, 30, 50, 40);
  P.ClosePath();
  P.SetClippingPathEvenOdd();
  P.SetFillColor(1, 1, 0);
  P.RoundedRectangle(0, 100, 100, 100, 8, true, false);     // fill 4, clipped
  P.LoadState();
  P.StartPath(110, 10);
  P.AddLineToPath(120, 20);
  P.AbortPath();
  P.DrawPathEvenOdd(true, true);                            // painted nothing
  P.DrawImage(&Image, 110, 90, 40, 40);                     // image 0
  P.DrawShearedImage(&Image, 160, 90, 30, 30, 0.5, 0);      // image 1

  const fs::path dir = fs::temp_directory_path() / ("painter-shapes-peer-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path pdf = dir / "page.pdf";
  std::ofstream(pdf, std::ios::binary) << MinimalPDF(P.GetSource(), "<< /XObject << /Im1 5 0 R >> >>",
                                                     {kImageObject});

  const fs::path check = dir / "check.txt";
  ASSERT_EQ(RunTool({"qpdf", "--check", pdf.string()}, check.string()), 0) << ReadFile(check);
  EXPECT_EQ(ReadFile(check).find("WARNING"), std::string::npos) << ReadFile(check);

  const fs::path trace = dir / "trace.xml";
  ASSERT_EQ(RunTool({"mutool", "draw", "-F", "trace", "-o", trace.string(), pdf.string()}, "/dev/null"), 0);
  const std::string t = ReadFile(trace);
  EXPECT_EQ(TraceCount(t, "fill_path"), 5) << t;
  EXPECT_EQ(TraceCount(t, "stroke_path"), 5) << t;
  EXPECT_EQ(TraceCount(t, "clip_path"), 1) << t;
  EXPECT_EQ(TraceCount(t, "fill_image"), 2) << t;
  EXPECT_EQ(TraceAttribute(t, "fill_path", 0, "color"), "1 0 0");
  EXPECT_EQ(TraceAttribute(t, "stroke_path", 0, "color"), "0 0 1");
  EXPECT_EQ(TraceAttribute(t, "stroke_path", 0, "linewidth"), "2");
  EXPECT_EQ(TraceAttribute(t, "fill_path", 1, "color"), "0 1 0");
  EXPECT_EQ(TraceAttribute(t, "fill_path", 2, "colorspace"), "DeviceCMYK");
  EXPECT_EQ(TraceAttribute(t, "fill_path", 3, "color"), "0 0 0 1");
  EXPECT_EQ(TraceAttribute(t, "fill_path", 4, "color"), "1 1 0");
  EXPECT_EQ(TraceAttribute(t, "clip_path", 0, "winding"), "eofill");
  // Images map their top-down unit square into the page, whose y runs down
  // in the trace (200 - y): the upper-left corner lands on (Left, Top); the
  // sheared one's x axis descends by ShearX per unit of width.
  EXPECT_EQ(TraceAttribute(t, "fill_image", 0, "transform"), "40 0 0 40 110 110");
  EXPECT_EQ(TraceAttribute(t, "fill_image", 1, "transform"), "30 15 -0 30 160 110");

  // The rendered page: the image's red pixel at the top left of its box,
  // the rectangle's red fill, the clip keeping the yellow out of the corner.
  const fs::path ppm = dir / "page.ppm";
  ASSERT_EQ(RunTool({"mutool", "draw", "-r", "72", "-o", ppm.string(), pdf.string()}, "/dev/null"), 0);
  const std::string img = ReadFile(ppm);
  // Binary PPM of 200 x 200 with a header "P6\n200 200\n255\n".
  const std::string header = "P6\n200 200\n255\n";
  ASSERT_EQ(img.substr(0, header.size()), header);
  const auto Pixel = [&](int AX, int AY) {  // AY from the top of the page
    const size_t at = header.size() + (size_t(AY) * 200 + size_t(AX)) * 3;
    char s[16];
    std::snprintf(s, sizeof s, "%d %d %d", (unsigned char)img[at], (unsigned char)img[at + 1],
                  (unsigned char)img[at + 2]);
    return std::string(s);
  };
  EXPECT_EQ(Pixel(115, 115), "255 0 0");   // image, top-left pixel red
  EXPECT_EQ(Pixel(145, 145), "255 255 255");  // image, bottom-right pixel white
  EXPECT_EQ(Pixel(30, 20), "255 0 0");     // rectangle fill
  EXPECT_EQ(Pixel(80, 180), "255 255 0");  // clipped yellow inside the triangle
  EXPECT_EQ(Pixel(20, 120), "255 255 255");  // outside the triangle: not painted
  fs::remove_all(dir);
}

// A bitmap tiling pattern, written by the object writer, used as the fill
// colour of a small square: the file checks, and mupdf finds the tile and its
// inline image of the bitmap's size.
TEST(PDFPainterShapesPeerTest, BitmapPatternChecksAndPaints) {
  TPDFStructure S;
  TPDFObject* LPatternStream = nullptr;
  S.OnNewIndObj = [&](void*, int32_t& AObjNum, int32_t& AGenNum, TPDFObject* AObj) {
    AObjNum = 5;
    AGenNum = 0;
    LPatternStream = AObj;
  };
  TPDFBitmap24 B;
  B.SetSize(2, 1);
  B.SetPixel(0, 0, 255, 0, 0);
  B.SetPixel(1, 0, 0, 0, 255);
  TPDFPattern Pattern(&S, "ZMLP00000001");
  ASSERT_TRUE(Pattern.NewPatternBitMap(B));
  ASSERT_NE(LPatternStream, nullptr);

  TPDFPainter P;
  P.PDFPrecNum = 4;
  P.SetFillPattern(Pattern.GetName());
  P.Rectangle(0, 0.002, 0.002, 0.002, true, false);

  const fs::path dir = fs::temp_directory_path() / ("painter-pattern-peer-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path pdf = dir / "page.pdf";
  std::ofstream(pdf, std::ios::binary) << MinimalPDF(P.GetSource(), "<< /Pattern << /ZMLP00000001 5 0 R >> >>",
                                                     {LPatternStream->Output()});
  const fs::path check = dir / "check.txt";
  ASSERT_EQ(RunTool({"qpdf", "--check", pdf.string()}, check.string()), 0) << ReadFile(check);
  EXPECT_EQ(ReadFile(check).find("WARNING"), std::string::npos) << ReadFile(check);
  const fs::path trace = dir / "trace.xml";
  ASSERT_EQ(RunTool({"mutool", "draw", "-F", "trace", "-o", trace.string(), pdf.string()}, "/dev/null"), 0);
  const std::string t = ReadFile(trace);
  EXPECT_EQ(TraceAttribute(t, "tile", 0, "view"), "0 0 2 1") << t;
  EXPECT_EQ(TraceAttribute(t, "tile", 0, "xstep"), "2");
  EXPECT_EQ(TraceAttribute(t, "tile", 0, "ystep"), "1");
  EXPECT_EQ(TraceAttribute(t, "fill_image", 0, "width"), "2");
  EXPECT_EQ(TraceAttribute(t, "fill_image", 0, "height"), "1");
  EXPECT_EQ(TraceAttribute(t, "fill_image", 0, "colorspace"), "DeviceRGB");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zembra
