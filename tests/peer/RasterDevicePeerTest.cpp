// Peer checks of the raster device: the drawing the device paints matches
// what pdftoppm paints for the same paths written as PDF by the painter; the
// Group 4 TIFFs of the GDI+ layer are read by libtiff's tools; TIFF pages
// added with a negative page option render like the same pages embedded; the
// HTML5 page draws the same picture in headless Chromium.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/content/PDFPainter.h"
#include "pdf/content/PDFRasterDevice.h"
#include "pdf/content/PDFTiffMaker.h"
#include "pdf/content/RasterSceneSupport.h"
#include "pdf/content/TIFFTestSupport.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/engine/TZembraTestEngine.h"
#include "tests/peer/PeerSupport.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::MinimalPDF;
using peer::ReadFile;
using peer::RunTool;
using namespace rasterscene;

// Gives each test its own scratch directory under the system temp path. The process id and the
// test name are both part of it, so neither parallel runs nor two tests of one run see each
// other's files.
class RasterPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("raster-peer-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(FDir);
  }
  void TearDown() override {
    std::error_code e;
    // Setting RASTER_KEEP to anything, even an empty value, leaves the files behind for
    // inspection. The error_code overload keeps a failed removal from throwing out of TearDown.
    if (!getenv("RASTER_KEEP")) fs::remove_all(FDir, e);
  }
  fs::path FDir;
};

// A PNM file as a bitmap (P6, or P5 grey).
TPDFBitmap24 PNMToBitmap(const fs::path& APath) {
  // An unknown kind or too little pixel data gives back an unsized bitmap rather than an error, so
  // callers check the width before they compare pixels.
  const tifftest::TPNM pnm = tifftest::ReadPNM(APath.string());
  TPDFBitmap24 bm;
  const size_t bpp = pnm.Kind == '6' ? 3 : 1;
  if ((pnm.Kind != '6' && pnm.Kind != '5') || pnm.Pixels.size() < size_t(pnm.Width) * pnm.Height * bpp) return bm;
  bm.SetSize(pnm.Width, pnm.Height);
  for (int y = 0; y < pnm.Height; ++y)
    for (int x = 0; x < pnm.Width; ++x) {
      // Rows are packed without padding, so pixel (x, y) starts at (y * Width + x) * bpp. A grey
      // file has one byte per pixel, and the indexes below then all fall on p[0], which gives
      // equal red, green and blue.
      const uint8_t* p = reinterpret_cast<const uint8_t*>(pnm.Pixels.data()) + (size_t(y) * pnm.Width + x) * bpp;
      bm.SetPixel(x, y, p[0], p[bpp > 1 ? 1 : 0], p[bpp > 1 ? 2 : 0]);
    }
  return bm;
}

// Paints the way the drawing code does, through the pending-state writers.
class ScenePainter : public TPDFPainter {
 public:
  // SceneAsPDF writes the cap and join operators through this, straight into the content stream.
  void Raw(const std::string& AText) { AppendToSource(AText, 10); }
};

// The scene as a page: device y runs down from the top of a 200 x 200 page.
std::string SceneAsPDF() {
  ScenePainter P;
  P.PDFPrecNum = 4;
  for (const TItem& I : Scene()) {
    // Each item sets its state inside its own save, so alpha, blend mode, pattern and dash of a
    // painted item end with the LoadState at the bottom of the loop.
    P.SaveState();
    // GSa holds a fixed /ca of 0.5, so the page matches the device only for items whose alpha is
    // 0.5, and only for fills, since ca does not act on strokes. An item with another alpha needs
    // its own ExtGState.
    if (I.Alpha < 1) P.SetGS("GSa");
    if (I.Blend == rbmMultiply) P.SetGS("GSm");
    // Red sits in the lowest byte: 0x0000DC is red 220, which becomes 220 / 255 = 0.863.
    const double r = (I.Color & 0xFF) / 255.0, g = ((I.Color >> 8) & 0xFF) / 255.0, b = ((I.Color >> 16) & 0xFF) / 255.0;
    P.SetFillColor(r, g, b);
    P.SetLineColor(r, g, b);
    // This has to follow SetFillColor, because the pattern replaces the fill colour. The tile has
    // PaintType 1 and brings its own black.
    if (I.Paint == pTile) P.SetFillPattern("P1");
    if (I.Paint == pStroke) {
      P.SetLineWidth(I.Width);
      std::string dash;
      // Dash lengths are cut to whole numbers: 6 and 3 become "6 3", and 2.5 would become 2. Scene
      // dashes must be whole for the two pictures to agree.
      for (float d : I.Dash) dash += (dash.empty() ? "" : " ") + std::to_string(int(d));
      P.SetLineDashEx(dash);
      // Cap and join go out as plain numbers, so the scene's values have to follow PDF's own
      // numbering for J and j.
      P.Raw(std::to_string(I.Cap) + " J " + std::to_string(I.Join) + " j");
    }
    for (int32_t i = 0; i < I.Path.GetCommandCount(); ++i) {
      const TPDFGenericShapeCommand& c = I.Path.GetCommand(i);
      switch (c.CommandType) {
        // Every y is mirrored as kSize - y; on the 200 point page a device y of 30 is written as
        // 170. The mirroring reverses the direction of all subpaths alike, so the nonzero winding
        // rule still fills the same areas.
        case ctMove: P.MovePath(c.X1, kSize - c.Y1); break;
        case ctLine: P.AddLineToPath(c.X1, kSize - c.Y1); break;
        case ctBezier: P.AddCurveToPath(c.X1, kSize - c.Y1, c.X2, kSize - c.Y2, c.X3, kSize - c.Y3); break;
        case ctClose: P.ClosePath(); break;
        default: break;
      }
    }
    switch (I.Paint) {
      case pFill:
      case pTile:
        // The first flag of the draw calls fills and the second strokes. Tiles take the same route
        // as plain fills, since only the current fill colour differs.
        if (I.EvenOdd) P.DrawPathEvenOdd(true, false);
        else P.DrawPath(true, false);
        break;
      case pStroke: P.DrawPath(false, true); break;
      case pClip: P.SetClippingPath(); break;
    }
    // The clip stays for what follows, as on the device.
    if (I.Paint != pClip) P.LoadState();
  }
  // Two black 4 x 4 squares on the diagonal of an 8 x 8 cell; the other two quarters stay
  // unpainted and let the page show through. The pattern's /Matrix turns y over and starts at 200,
  // so the first square covers device rows 0 to 3 at the top left, as on the device.
  const std::string tile = "0 g 0 0 4 4 re f 4 4 4 4 re f";
  // The resources name objects 5, 6 and 7, which are the entries of the list below in their order.
  // An entry put in before them shifts the numbers and must be followed in the resource
  // dictionary.
  return MinimalPDF(P.GetSource(), "<< /ExtGState << /GSa 5 0 R /GSm 6 0 R >> /Pattern << /P1 7 0 R >> >>",
                    {"<< /Type /ExtGState /ca 0.5 >>", "<< /Type /ExtGState /BM /Multiply >>",
                     "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 "
                     "/YStep 8 /Matrix [1 0 0 -1 0 200] /Resources << >> /Length " +
                         std::to_string(tile.size()) + " >>\nstream\n" + tile + "\nendstream"});
}

TEST_F(RasterPeer, SceneMatchesPdftoppmOfThePaintersPage) {
  const fs::path pdf = FDir / "scene.pdf";
  std::ofstream(pdf, std::ios::binary) << SceneAsPDF();
  // At 72 dpi one point is one pixel, so the page comes out at the device's size. With -singlefile
  // the name is scene.ppm, without a page number.
  ASSERT_EQ(RunTool({"pdftoppm", "-r", "72", "-singlefile", pdf.string(), (FDir / "scene").string()}), 0);
  const TPDFBitmap24 theirs = PNMToBitmap(FDir / "scene.ppm");
  ASSERT_EQ(theirs.GetWidth(), kSize);
  for (TPDFPicassoModel model : {pmCairo, pmGDIPlus, pmGDI}) {
    const TPDFBitmap24 ours = Render(model);
    // Edges are smoothed differently by each rasteriser; the areas agree.
    EXPECT_LT(DiffFraction(ours, theirs, 96), model == pmGDI ? 0.03 : 0.015) << int(model);
    // Each model is measured twice: at the coarse level 96 only a small share may differ, with
    // twice the room for pmGDI, while the finer level 24 also picks up edge pixels and so allows
    // 0.06.
    EXPECT_LT(DiffFraction(ours, theirs, 24), 0.06) << int(model);
  }
}

// ---------------------------------------------------------------- Group 4

TEST_F(RasterPeer, ConvertStreamToG4IsGroup4ForLibtiffAndDecodesToTheThresholdedSource) {
  if (!tifftest::ToolInstalled("tiffinfo")) GTEST_SKIP() << "libtiff-tools is needed";
  // A colour picture with soft edges.
  TPDFBitmap24 bm;
  // A width of 97 is a multiple of neither 8 nor 4, so row padding is exercised: 291 colour bytes
  // are padded to 292 in the DIB, and a bilevel row needs 13 bytes with 7 spare bits.
  ASSERT_TRUE(bm.SetSize(97, 41));
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 97; ++x) bm.SetPixel(x, y, uint8_t(x * 255 / 96), uint8_t((x * y) % 256), uint8_t(y * 6));
  TPDFDIBitmap dib;
  dib.FromBitmap24(bm);
  TMemoryStream in(dib.SaveToString()), out;
  {
    RegisterRasterCodecs();
    TPDFRasterCanvas canvas;
    // The model needs a canvas to be set up, but the picture comes from the input stream; the 97 x
    // 41 checks below would fail if the 1 x 1 canvas were used.
    ASSERT_TRUE(canvas.SetSize(1, 1));
    TPDFPicasso d;
    d.UseGDIPlusModel(canvas, TGDIPlusSettings{});
    ASSERT_TRUE(d.ConvertStreamToG4(in, out));
  }
  const fs::path tif = FDir / "g4.tif";
  tifftest::WriteFile(tif.string(), out.DataString());
  ASSERT_EQ(RunTool({"tiffinfo", tif.string()}, (FDir / "info.txt").string()), 0);
  EXPECT_NE(ReadFile(FDir / "info.txt").find("CCITT Group 4"), std::string::npos) << ReadFile(FDir / "info.txt");
  const fs::path rgba = FDir / "g4-rgba.tif";
  // The Group 4 data is decoded here. The result is stored uncompressed, so the next tool only
  // changes the container.
  ASSERT_EQ(RunTool({"tiff2rgba", "-c", "none", tif.string(), rgba.string()}), 0);
  // The RGBA file of tiff2rgba as a PNM.
  ASSERT_EQ(RunTool({"tifftopnm", rgba.string()}, (FDir / "back.ppm").string()), 0) << "tifftopnm from netpbm";
  const TPDFBitmap24 back = PNMToBitmap(FDir / "back.ppm");
  ASSERT_EQ(back.GetWidth(), 97);
  ASSERT_EQ(back.GetHeight(), 41);
  int wrong = 0;
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 97; ++x) {
      const uint32_t c = bm.GetPixel(x, y);
      const int sum = int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF);
      // A pixel turns black when its three channels add up to less than 384, a mean below 128.
      // Pixel (10, 10) has 26 + 100 + 60 = 186 and is black; (48, 20) has 127 + 192 + 120 = 439
      // and is white. Group 4 is lossless, so no pixel at all may differ, and swapped black and
      // white would show too.
      const uint32_t expected = sum < 3 * 128 ? 0u : 0xFFFFFFu;
      if (back.GetPixel(x, y) != expected) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------- negative page options

TEST_F(RasterPeer, TIFFPagesAddedWithANegativeOptionRenderLikeEmbeddedOnes) {
  if (!tifftest::ToolInstalled("pnmtotiff")) GTEST_SKIP() << "netpbm is needed";
  // Sources: a bilevel picture for Group 4 and a colour one for LZW, one
  // strip each (the embedding path draws the first strip of a page).
  std::string pbm = "P4 64 48\n", ppm = "P6 64 48 255\n";
  for (int y = 0; y < 48; ++y) {
    // Eight bytes make one row of 64 pixels. Bands of six rows alternate between 0x0F and 0xF0,
    // and byte y % 8 is inverted: row 6 is 0xF0 throughout except for byte 6, which is 0x0F.
    // Mirrored, shifted or inverted output therefore cannot match.
    for (int xb = 0; xb < 8; ++xb) pbm += char(((y / 6) % 2 ? 0xF0 : 0x0F) ^ (xb == y % 8 ? 0xFF : 0));
    for (int x = 0; x < 64; ++x) {
      // The ramps end at 252 and 235, so neither wraps, and the third channel alternates between
      // 30 and 200 from pixel to pixel.
      ppm += char(x * 4);
      ppm += char(y * 5);
      ppm += char((x + y) % 2 ? 200 : 30);
    }
  }
  tifftest::WriteFile((FDir / "src.pbm").string(), pbm);
  tifftest::WriteFile((FDir / "src.ppm").string(), ppm);
  ASSERT_EQ(RunTool({"pnmtotiff", "-g4", (FDir / "src.pbm").string()}, (FDir / "g4.tif").string()), 0);
  // 48 rows per strip is the full height, which puts the whole picture into one strip.
  ASSERT_EQ(RunTool({"pnmtotiff", "-lzw", "-rowsperstrip", "48", (FDir / "src.ppm").string()}, (FDir / "lzw.tif").string()), 0);
  for (const char* name : {"g4.tif", "lzw.tif"}) {
    std::vector<TPDFBitmap24> pictures;
    // Option 1 comes first, so pictures[0] is the embedded page and pictures[1] the one added with
    // -1. Each gets a fresh engine and thus its own document.
    for (int32_t options : {1, -1}) {
      test::TTestEngine E;
      ASSERT_NE(E.AddImageFromFile(UTF8ToWide((FDir / name).string()), options), 0) << name << " " << options;
      const int32_t W = E.ImageWidth(), H = E.ImageHeight();
      EXPECT_EQ(W, 64);
      EXPECT_EQ(H, 48);
      ASSERT_EQ(E.SetPageDimensions(W, H), 1);
      // The page has the picture's size and the image covers it from the top left corner, so at 72
      // dpi one image pixel falls on one output pixel and no scaling blurs the comparison.
      ASSERT_EQ(E.DrawImage(0, H, W, H), 1);
      const fs::path pdf = FDir / (std::string(name) + std::to_string(options) + ".pdf");
      ASSERT_EQ(E.SaveToFile(UTF8ToWide(pdf.string())), 1);
      const fs::path stem = FDir / (std::string(name) + std::to_string(options));
      ASSERT_EQ(RunTool({"pdftoppm", "-r", "72", "-singlefile", pdf.string(), stem.string()}), 0);
      // The suffix is appended as text because pdftoppm does the same: the stem "g4.tif-1" becomes
      // "g4.tif-1.ppm". Replacing the extension would lose part of the name.
      pictures.push_back(PNMToBitmap(stem.string() + ".ppm"));
      ASSERT_EQ(pictures.back().GetWidth(), 64) << name;
    }
    // Of 64 x 48 = 3072 pixels, at most 3 may differ.
    EXPECT_LT(DiffFraction(pictures[0], pictures[1], 4), 0.001) << name;
  }
}

// ---------------------------------------------------------------- HTML5 in Chromium

TEST_F(RasterPeer, HTML5PageDrawsTheSamePictureInChromium) {
  const char* browser = nullptr;
  // When both names are installed the later one, chromium-browser, is used.
  for (const char* b : {"chromium", "chromium-browser"})
    if (tifftest::ToolInstalled(b)) browser = b;
  if (!browser) GTEST_SKIP() << "Chromium (Debian package chromium) is not installed";
  // Fills of both rules and plain strokes: what the HTML5 page draws.
  TMemoryStream page;
  TPDFRasterCanvas canvas;
  ASSERT_TRUE(canvas.SetSize(kSize, kSize));
  {
    TPDFPicasso html, cairo;
    html.UseHTML5Model(page);
    cairo.UseCairoModel(canvas, platform::kDefaultCairoLibrary, true);
    // Both devices get exactly the same calls, so a difference between the pictures comes from the
    // output and not from the drawing.
    for (TPDFPicasso* d : {&html, &cairo}) {
      d->SetFillMode(pfWinding);
      d->SetFillColor(RGB(220, 0, 0));
      d->BeginPath();
      d->MoveTo(20, 20);
      d->AddLineToPath(120, 20);
      d->AddBezierToPath(160, 60, 160, 100, 120, 140);
      d->AddLineToPath(20, 140);
      d->ClosePath();
      d->FillPath();
      d->SetFillColor(RGB(0, 0, 200));
      d->BeginPath();
      d->MoveTo(100, 100);
      d->AddQBezierToPath(190, 100, 190, 190);
      d->AddLineToPath(100, 190);
      d->ClosePath();
      d->FillPath();
      // No line width is set, so the stroke also relies on both models starting from the same
      // default.
      d->SetStrokeColor(RGB(0, 120, 0));
      d->BeginPath();
      d->MoveTo(10, 180);
      d->AddLineToPath(190, 10);
      d->StrokePath();
    }
    // The page is completed here, after the last drawing call and before its data is read.
    html.FinishHTML5(kSize, kSize);
  }
  const fs::path htmlFile = FDir / "page.html";
  tifftest::WriteFile(htmlFile.string(), page.DataString());
  const fs::path shot = FDir / "shot.png";
  // The scale factor of 1 keeps one CSS pixel on one image pixel, and the scroll bars are hidden
  // because canvas plus margin is larger than the window. The white background matches the undrawn
  // canvas.
  const int rc = RunTool({browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                          "--force-device-scale-factor=1", "--window-size=" + std::to_string(kSize) + "," +
                          std::to_string(kSize), "--default-background-color=ffffffff",
                          "--screenshot=" + shot.string(), "file://" + htmlFile.string()});
  ASSERT_EQ(rc, 0) << "headless Chromium could not take the screenshot";
  ASSERT_EQ(RunTool({"pngtopnm", shot.string()}, (FDir / "shot.ppm").string()), 0);
  const TPDFBitmap24 theirs = PNMToBitmap(FDir / "shot.ppm");
  ASSERT_GE(theirs.GetWidth(), kSize);
  // The page's body margin moves the canvas by 8 pixels.
  TPDFBitmap24 moved;
  ASSERT_TRUE(moved.SetSize(kSize, kSize));
  // With kSize 200 this reads columns 8 to 199 into 0 to 191. The last 8 columns and rows of moved
  // are left as SetSize made them.
  for (int y = 0; y + 8 < kSize && y + 8 < theirs.GetHeight(); ++y)
    for (int x = 0; x + 8 < kSize; ++x) {
      const uint32_t c = theirs.GetPixel(x + 8, y + 8);
      moved.SetPixel(x, y, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
  TPDFBitmap24 ours;
  ASSERT_TRUE(canvas.ToBitmap24(ours));
  // Compare the area the screenshot covers after the margin.
  TPDFBitmap24 oursCut;
  ASSERT_TRUE(oursCut.SetSize(kSize, kSize));
  // The same 8 columns and rows are left out here, so the strip the screenshot does not reach is
  // equal in both bitmaps and adds no difference.
  for (int y = 0; y + 8 < kSize; ++y)
    for (int x = 0; x + 8 < kSize; ++x) {
      const uint32_t c = ours.GetPixel(x, y);
      oursCut.SetPixel(x, y, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
  EXPECT_LT(DiffFraction(oursCut, moved, 96), 0.01);
}

}  // namespace
}  // namespace zembra
