/*
 * Tests the raster side of the drawing code from recorded path commands up to finished pixels.
 * Shapes are replayed into a recording canvas, glyph outlines are held against FreeType's own
 * decomposition, and picassos draw on raster canvases whose pixels are then read back. Tests on
 * the RasterDevice fixture share the process-wide GDI+ layer and the pixel limit, so a test that
 * changes either has to leave it usable for the next. Drawing follows one order: size the canvas,
 * choose a model, set colours and widths, build a path, then paint. The last tests take bitmaps
 * through Group 4 coding and TIFF and back.
 */
#include "pdf/content/PDFRasterDevice.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <string>
#include <vector>

#include "RasterSceneSupport.h"
#include "TIFFTestSupport.h"
#include "pdf/content/PDFCanvas.h"
#include "pdf/content/PDFGlyphOutline.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFTiffMaker.h"
#include "platform/GdiPlus.h"

namespace zembra {
namespace {

namespace gp = platform::gdiplus;

// The GDI+ layer complete with the engine's codecs, as every test here
// expects it (a test that changes the binding restores it).
class RasterDevice : public ::testing::Test {
 protected:
  // The codecs are registered before the layer is loaded. A layer that is already complete is
  // kept, so the load runs for the first test and after a test that left the layer unloaded.
  void SetUp() override {
    RegisterRasterCodecs();
    if (gp::GDIPlusLoadStatus() != gp::glsComplete) {
      ASSERT_EQ(gp::LoadGDIPlus(u""), gp::glsComplete);
    }
  }
};

// ---------------------------------------------------------------- canvas and shapes

// Records what a canvas is asked to do.
class TRecordingCanvas : public TPDFGenericCanvas {
 public:
  // One string per call in the order of arrival, so an index here is also the index of the command
  // in the replayed shape.
  std::vector<std::string> Calls;
  void BeginPath() override { Calls.push_back("begin"); }
  void MoveTo(double X, double Y) override { Calls.push_back("m " + N(X) + " " + N(Y)); }
  void AddLineToPath(double X, double Y) override { Calls.push_back("l " + N(X) + " " + N(Y)); }
  void AddBezierToPath(double A, double B, double C, double D, double E, double F) override {
    Calls.push_back("c " + N(A) + " " + N(B) + " " + N(C) + " " + N(D) + " " + N(E) + " " + N(F));
  }
  void AddQBezierToPath(double A, double B, double C, double D) override {
    Calls.push_back("q " + N(A) + " " + N(B) + " " + N(C) + " " + N(D));
  }
  void ClosePath() override { Calls.push_back("h"); }
  void StrokePath() override { Calls.push_back("S"); }
  void FillPath() override { Calls.push_back("f"); }
  void StrokeAndFillPath() override { Calls.push_back("B"); }
  // Leaves no entry, so the indices in Calls count path and paint commands alone.
  void DrawBitmap(const TPDFBitmap24&, double, double, double, double, double, double) override {}
  // Uses the number format of the HTML5 writer, in which a whole number has no decimals: 11.0
  // becomes "11". The expected strings below depend on that.
  static std::string N(double V) { return TPDFPicasso::HTML5Number(V); }
};

// Capacity starts at 20 and grows by another 20 when it is exceeded. One move, 20 lines, a cubic,
// a quadratic, a close and a fill make 25 commands, which need a capacity of 40. The replay must
// keep commands from both sides of the growth.
TEST(GenericShape, GrowsByTwentyAndReplaysInOrderThroughTheTransform) {
  TPDFGenericShape shape;
  EXPECT_EQ(shape.GetCommandSize(), 20);
  shape.MoveTo(1, 2);
  for (int i = 0; i < 20; ++i) shape.AddLineToPath(i, 0);
  shape.AddBezierToPath(1, 1, 2, 2, 3, 3);
  shape.AddQBezierToPath(4, 4, 5, 5);
  shape.ClosePath();
  shape.FillPath();
  ASSERT_EQ(shape.GetCommandCount(), 25);
  EXPECT_EQ(shape.GetCommandSize(), 40);

  TRecordingCanvas same, shifted;
  same.DrawShape(shape, TPDFXForm{});
  ASSERT_EQ(same.Calls.size(), 25u);
  EXPECT_EQ(same.Calls[0], "m 1 2");
  // Index 0 is the move and indices 1 to 20 are the lines for i from 0 to 19, so index 20 holds
  // the last line, to x = 19.
  EXPECT_EQ(same.Calls[20], "l 19 0");
  EXPECT_EQ(same.Calls[21], "c 1 1 2 2 3 3");
  EXPECT_EQ(same.Calls[22], "q 4 4 5 5");
  EXPECT_EQ(same.Calls[23], "h");
  EXPECT_EQ(same.Calls[24], "f");

  // A default transform is the identity, as the first replay shows, so setting the two offsets
  // gives a pure move. Control points must move along with end points: the cubic 1 1 2 2 3 3
  // becomes 11 6 12 7 13 8.
  TPDFXForm move;
  move.eDx = 10;
  move.eDy = 5;
  shifted.DrawShape(shape, move);
  EXPECT_EQ(shifted.Calls[0], "m 11 7");
  EXPECT_EQ(shifted.Calls[21], "c 11 6 12 7 13 8");
  EXPECT_EQ(shifted.Calls[22], "q 14 9 15 10");
}

TEST(GenericShape, TransformsComposeFirstThenSecond) {
  TPDFXForm translate, scale, both;
  translate.eDx = 10;
  scale.eM11 = scale.eM22 = 2;
  // The second argument applies first: (1, 1) moves to (11, 1) and then doubles to (22, 2). The
  // opposite order would give x = 12, so swapped arguments show up here.
  MultiplyXForm(both, translate, scale);
  const TDPoint p = TransformPoint(both, 1, 1);
  EXPECT_DOUBLE_EQ(p.X, 22);
  EXPECT_DOUBLE_EQ(p.Y, 2);
  // Shear then translate: the shear applies first.
  TPDFXForm shear;
  // eM21 is the share of y that is added to x: (1, 2) shears to (3, 2) and then moves to (13, 2).
  shear.eM21 = 1;
  MultiplyXForm(both, shear, translate);
  const TDPoint q = TransformPoint(both, 1, 2);
  EXPECT_DOUBLE_EQ(q.X, 13);
  EXPECT_DOUBLE_EQ(q.Y, 2);
}

// ---------------------------------------------------------------- glyph outlines

// FreeType's own decomposition of a glyph, with conics as exact cubics, in
// the converter's units.
struct TFTCollect {
  TFontCurveCollection C;
  double Scale = 1;
  // The current point in unscaled font units. FreeType hands a conic callback the control point
  // and the end point but not the start, so each callback must leave its own end point here for
  // the next one.
  double X = 0, Y = 0;
};

TEST(GlyphOutline, MatchesFreeTypesDecompositionOfDejaVuSans) {
  TTTFToVectorConverter conv;
  TConverterFont font;
  font.Name = u"DejaVu Sans";
  conv.SetFont(font);
  conv.GetCharacterGlyphs('O');
  const TFontCurveCollection& ours = conv.GetCurveCollection();
  ASSERT_EQ(ours.StartPoints.size(), 2u) << "the letter O has an outer and an inner contour";
  ASSERT_EQ(ours.Parts.size(), 2u);

  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
  // FT_LOAD_NO_SCALE delivers the outline in font units and needs no size set on the face. Without
  // it the load would depend on a pixel size, and the coordinates would no longer fit the scale
  // computed below.
  ASSERT_EQ(FT_Load_Char(face, 'O', FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
  TFTCollect ft;
  // Pixels per font unit at 28 points and 96 dpi. 28 * 96 / 72 is 37.33 pixels per em, which for
  // 2048 units per em gives about 0.0182.
  ft.Scale = 28 * 96.0 / 72.0 / face->units_per_EM;
  // Zero initialisation also clears the shift and delta members, so FreeType passes the
  // coordinates on unchanged. A callback returns 0 to continue, and another value would abort the
  // decomposition.
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* u) {
    auto* c = static_cast<TFTCollect*>(u);
    c->X = to->x;
    c->Y = to->y;
    c->C.NewPart(to->x * c->Scale, to->y * c->Scale);
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* u) {
    auto* c = static_cast<TFTCollect*>(u);
    c->C.AddLine(to->x * c->Scale, to->y * c->Scale);
    c->X = to->x;
    c->Y = to->y;
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* q, const FT_Vector* to, void* u) {
    auto* c = static_cast<TFTCollect*>(u);
    const double s = c->Scale;
    // Raises the quadratic to a cubic with the same curve: each control point lies two thirds of
    // the way from its end point to q. On one axis with start 0, q 3 and end 6, the control points
    // are 2 and 4. The sum is done in font units and scaled last, because X and Y are unscaled.
    c->C.AddCurve((c->X + 2.0 / 3 * (q->x - c->X)) * s, (c->Y + 2.0 / 3 * (q->y - c->Y)) * s,
                  (to->x + 2.0 / 3 * (q->x - to->x)) * s, (to->y + 2.0 / 3 * (q->y - to->y)) * s, to->x * s,
                  to->y * s);
    c->X = to->x;
    c->Y = to->y;
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
    auto* c = static_cast<TFTCollect*>(u);
    const double s = c->Scale;
    c->C.AddCurve(a->x * s, a->y * s, b->x * s, b->y * s, to->x * s, to->y * s);
    c->X = to->x;
    c->Y = to->y;
    return 0;
  };
  ASSERT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &ft), 0);
  // The face and the library can go before the comparison, since ft holds its own scaled numbers
  // and no pointers into the glyph.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  // This has to stop the test on a mismatch, because the loop uses the same index in both
  // collections.
  ASSERT_EQ(ft.C.StartPoints.size(), ours.StartPoints.size());
  for (size_t k = 0; k < ours.StartPoints.size(); ++k) {
    EXPECT_NEAR(ours.StartPoints[k].X, ft.C.StartPoints[k].X, 1e-3);
    EXPECT_NEAR(ours.StartPoints[k].Y, ft.C.StartPoints[k].Y, 1e-3);
    // FreeType closes a contour with a line back to its start when the last
    // point is on the curve; the font services leave that implicit.
    std::vector<TFontCurvePart> theirs = ft.C.Parts[k];
    // The last part is dropped only if it is a line and FreeType has exactly one part more. Other
    // differences in count still fail at the size check that follows.
    if (theirs.size() == ours.Parts[k].size() + 1 && std::holds_alternative<TFontLine>(theirs.back()))
      theirs.pop_back();
    ASSERT_EQ(ours.Parts[k].size(), theirs.size()) << "contour " << k;
    for (size_t i = 0; i < theirs.size(); ++i) {
      // The kinds must agree before the parts are read, since std::get throws when the variant
      // holds another type.
      ASSERT_EQ(ours.Parts[k][i].index(), theirs[i].index()) << "contour " << k << " part " << i;
      if (const auto* s = std::get_if<TFontSpline>(&theirs[i])) {
        const auto& o = std::get<TFontSpline>(ours.Parts[k][i]);
        EXPECT_NEAR(o.CtAX, s->CtAX, 1e-3);
        EXPECT_NEAR(o.CtBY, s->CtBY, 1e-3);
        EXPECT_NEAR(o.X, s->X, 1e-3);
        EXPECT_NEAR(o.Y, s->Y, 1e-3);
      }
    }
  }
  EXPECT_GT(conv.GetCharWidth(), 0);
}

TEST(GlyphOutline, SpaceHasNoContoursButAnAdvance) {
  TTTFToVectorConverter conv;
  TConverterFont font;
  font.Name = u"DejaVu Sans";
  conv.SetFont(font);
  conv.GetCharacterGlyphs(' ');
  EXPECT_TRUE(conv.GetCurveCollection().StartPoints.empty());
  // DejaVu Sans: a space advances 651 of 2048 units; at 28 points, 96 dpi.
  EXPECT_EQ(conv.GetCharWidth(), int32_t(std::lround(651.0 / 2048 * 1000) * 28 * 96.0 / 72 / 1000 + 0.5));
  // A font without a name draws nothing and keeps the collection.
  font.Name.clear();
  conv.SetFont(font);
  conv.GetCharacterGlyphs('O');
  EXPECT_TRUE(conv.GetCurveCollection().StartPoints.empty());
}

// ---------------------------------------------------------------- the GDI+ layer

// A TIFF of APages uncompressed 8-bit grey pages of 4 x 2 pixels, page n all
// of grey level 40 n.
std::string GreyPagesTIFF(int APages) {
  tifftest::TTiffBuilder b;
  for (int p = 1; p <= APages; ++p) {
    // Eight bytes make up the 4 x 2 pixels of a page, so page 3 is filled with 120. The pixels are
    // added before their directory because the directory needs their offset.
    const uint32_t at = b.AddData(std::string(8, char(40 * p)));
    // The entries are in ascending tag order, as TIFF requires. A single strip holds both rows, so
    // there is one offset and one length of 8 bytes.
    b.AddIFD({b.Long(256, {4}), b.Long(257, {2}), b.Short(258, {8}), b.Short(259, {1}), b.Short(262, {1}),
              b.Long(273, {at}), b.Short(277, {1}), b.Long(278, {2}), b.Long(279, {8})});
  }
  return b.Data();
}

TEST_F(RasterDevice, LayerFindsEncodersByExactMimeType) {
  gp::TGUID png, other;
  EXPECT_TRUE(gp::FindEncoderByMimeType("image/png", png));
  // The comparison is case-sensitive, so the upper-case spelling of a known type finds nothing.
  EXPECT_FALSE(gp::FindEncoderByMimeType("IMAGE/PNG", other));
  for (const char* mime : {"image/tiff", "image/jpeg", "image/bmp", "image/gif"})
    EXPECT_TRUE(gp::FindEncoderByMimeType(mime, other)) << mime;
}

TEST_F(RasterDevice, LayerSelectsFramesOneBased) {
  gp::TGPImage* img = nullptr;
  ASSERT_EQ(gp::GdipLoadImageFromStream(GreyPagesTIFF(3), &img), gp::gsOk);
  // Frames count from 1 at this call, so both 0 and 4 are out of range for three pages. A refused
  // selection leaves the active frame as it was, here the first page with level 40.
  EXPECT_EQ(gp::SelectImageFrame(img, 0), gp::gsGenericError);
  EXPECT_EQ(gp::GdipImageActiveFrame(img)->Pixels[0] & 0xFF, 40u) << "frame 0 selects nothing";
  EXPECT_EQ(gp::SelectImageFrame(img, 4), gp::gsGenericError);
  EXPECT_EQ(gp::SelectImageFrame(img, 3), gp::gsOk);
  // Page 3 has level 40 * 3 = 120. The pixels are grey, so looking at the lowest channel is
  // enough.
  EXPECT_EQ(gp::GdipImageActiveFrame(img)->Pixels[0] & 0xFF, 120u);
  gp::GdipDisposeImage(img);
}

TEST_F(RasterDevice, LayerRefusesBitmapsBeyondTheDecodeLimit) {
  // The limit is a global setting and outlives the test, so the old value is kept here and put
  // back at the end.
  const int64_t old = GetImagePixelLimit();
  SetImagePixelLimit(100);
  gp::TGPImage* img = nullptr;
  // 11 x 10 is 110 pixels and over the limit of 100, while the 10 x 10 bitmap below meets it
  // exactly and is accepted. A refused call leaves the pointer null, so there is nothing to
  // dispose of.
  EXPECT_NE(gp::GdipCreateBitmapFromScan0(11, 10, 0, gp::PixelFormat32bppARGB, nullptr, &img), gp::gsOk);
  EXPECT_EQ(img, nullptr);
  EXPECT_EQ(gp::GdipCreateBitmapFromScan0(10, 10, 0, gp::PixelFormat32bppARGB, nullptr, &img), gp::gsOk);
  gp::GdipDisposeImage(img);
  // A decoded image beyond the limit is not loaded either.
  ASSERT_EQ(gp::GdipLoadImageFromStream(GreyPagesTIFF(1) /* 8 pixels */, &img), gp::gsOk);
  gp::GdipDisposeImage(img);
  // The 8 pixels that loaded a moment ago now exceed the limit, so the same bytes are refused.
  SetImagePixelLimit(4);
  EXPECT_NE(gp::GdipLoadImageFromStream(GreyPagesTIFF(1), &img), gp::gsOk);
  EXPECT_EQ(img, nullptr);
  TPDFRasterCanvas canvas;
  // The canvas obeys the same limit: 3 x 2 is 6 pixels against 4.
  EXPECT_FALSE(canvas.SetSize(3, 2));
  SetImagePixelLimit(old);
}

// ---------------------------------------------------------------- models

TEST_F(RasterDevice, GDIPlusModelFallsBackToGDIWithoutAUsableLayer) {
  // The fixture has already loaded the layer, and it must be unloaded so that the file name in the
  // settings is really tried.
  gp::UnloadGDIPlus();
  TPDFRasterCanvas canvas;
  ASSERT_TRUE(canvas.SetSize(4, 4));
  TGDIPlusSettings settings;
  settings.FileName = u"/nonexistent/gdiplus.dll";
  {
    TPDFPicasso d;
    d.UseGDIPlusModel(canvas, settings);
    EXPECT_EQ(d.GetModel(), pmGDI);
  }
  // Unloads again so that the outcome of the failed attempt does not decide the next one. The
  // inner blocks end each picasso before the layer beneath it changes.
  gp::UnloadGDIPlus();
  {
    TPDFPicasso d;
    settings.FileName.clear();
    d.UseGDIPlusModel(canvas, settings);
    // With the file name cleared the default library is used. This also leaves the layer loaded
    // for the tests that follow.
    EXPECT_EQ(d.GetModel(), pmGDIPlus);
  }
}

TEST_F(RasterDevice, CairoModelNeedsALibrary) {
  TPDFRasterCanvas canvas;
  ASSERT_TRUE(canvas.SetSize(4, 4));
  TPDFPicasso d;
  // Unlike the GDI+ model there is no fallback here: a library that cannot be loaded leaves the
  // picasso without a model. The same object may then be given a working library.
  d.UseCairoModel(canvas, "/nonexistent/libcairo.so.2", true);
  EXPECT_EQ(d.GetModel(), pmUnknown);
  d.UseCairoModel(canvas, platform::kDefaultCairoLibrary, true);
  EXPECT_EQ(d.GetModel(), pmCairo);
}

// A quadratic piece becomes the cubic with control points P + 2/3 (Q - P)
// and Q + 1/3 (E - Q).
class TBezierProbe : public TPDFPicasso {
 public:
  // The arguments of the latest cubic, empty until one arrives.
  std::vector<double> Last;
  // The call is noted and then passed on to the base, so the path is still built as usual. The
  // probe works because the quadratic routine goes through this virtual method.
  void AddBezierToPath(double A, double B, double C, double D, double E, double F) override {
    Last = {A, B, C, D, E, F};
    TPDFPicasso::AddBezierToPath(A, B, C, D, E, F);
  }
};

TEST_F(RasterDevice, QuadraticPiecesBecomeExactCubics) {
  TPDFRasterCanvas canvas;
  ASSERT_TRUE(canvas.SetSize(8, 8));
  TBezierProbe d;
  d.UseCairoModel(canvas, platform::kDefaultCairoLibrary, true);
  d.BeginPath();
  d.MoveTo(0, 0);
  // Start (0, 0), control (3, 3) and end (6, 0). The first cubic control point is 2/3 of the way
  // to (3, 3), which is (2, 2), and the second is (3 + 1/3 * 3, 3 - 1/3 * 3), which is (4, 2).
  d.AddQBezierToPath(3, 3, 6, 0);
  ASSERT_EQ(d.Last.size(), 6u);
  EXPECT_DOUBLE_EQ(d.Last[0], 2);
  EXPECT_DOUBLE_EQ(d.Last[1], 2);
  EXPECT_DOUBLE_EQ(d.Last[2], 4);
  EXPECT_DOUBLE_EQ(d.Last[3], 2);
  EXPECT_DOUBLE_EQ(d.Last[4], 6);
  EXPECT_DOUBLE_EQ(d.Last[5], 0);
}

TEST_F(RasterDevice, HTML5PageWritesCommandsAndColoursRedFirst) {
  TMemoryStream page;
  TPDFPicasso d;
  d.UseHTML5Model(page);
  d.SetFillColor(255, 0, 0);
  // A packed colour keeps red in its lowest byte. 0x804020 is therefore red 20, green 40 and blue
  // 80, and the page must say #204080.
  d.SetStrokeColor(0x804020u);
  d.BeginPath();
  d.MoveTo(1.5, 2.25);
  d.AddLineToPath(10, 1.23456);
  d.AddQBezierToPath(1, 2, 3, 4);
  d.ClosePath();
  d.StrokeAndFillPath();
  // Writes the closing part of the page with the canvas size, so the stream holds a complete
  // document only after this call.
  d.FinishHTML5(320, 200);
  const std::string html = page.DataString();
  // rfind with position 0 can match only at the very start, so this checks that the page begins
  // with the given text.
  EXPECT_EQ(html.rfind("<!DOCTYPE html><html><head><script type=\"text/javascript\">\r\n"
                       "function ZembraLibraryDraw() {\r\n"
                       "  var canvas = document.getElementById(\"ZMLCanvas\");\r\n"
                       "  if (canvas.getContext) {\r\n"
                       "    var ctx = canvas.getContext(\"2d\");\r\n",
                       0),
            0u);
  // Styles appear at the paint call and not where the colours were set, and the fill comes before
  // the stroke. A quadratic stays quadratic here, since the HTML5 canvas has its own command for
  // it, and 1.23456 is written as 1.235.
  EXPECT_NE(html.find("ctx.beginPath();ctx.moveTo(1.5,2.25);ctx.lineTo(10,1.235);ctx.quadraticCurveTo(1,2,3,4);"
                      "ctx.closePath();ctx.fillStyle = \"#FF0000\";ctx.fill();ctx.strokeStyle = \"#204080\";"
                      "ctx.stroke();"),
            std::string::npos)
      << html;
  const std::string tail = "  }\r\n}\r\n</script>\r\n</head><body onload=\"ZembraLibraryDraw()\">\r\n"
                           "<canvas id=\"ZMLCanvas\" width=\"320\" height=\"200\"></canvas>\r\n</body></html>";
  EXPECT_EQ(html.substr(html.size() - tail.size()), tail);
}

// Values are rounded and not cut off, so 1.0006 gives 1.001. A negative value that rounds to zero
// also loses its sign: -0.0001 is written as "0" and not as "-0".
TEST(HTML5Number, AtMostThreeDecimalsWithoutTrailingZeros) {
  struct Case {
    double In;
    const char* Out;
  } cases[] = {{0, "0"}, {10, "10"}, {-2.5, "-2.5"}, {1.0006, "1.001"}, {-0.0001, "0"}, {123.4500, "123.45"}};
  for (const Case& c : cases) EXPECT_EQ(TPDFPicasso::HTML5Number(c.In), c.Out) << c.In;
}

// The same drawing through the three raster models gives the same picture;
// the GDI model draws without smoothing on whole pixels, so edges may differ.
TEST_F(RasterDevice, SamePathSamePixelsAcrossCairoGDIAndGDIPlus) {
  using namespace rasterscene;
  const TPDFBitmap24 cairo = Render(pmCairo), gdiplus = Render(pmGDIPlus), gdi = Render(pmGDI);
  ASSERT_FALSE(cairo.Empty());
  // Setting RASTER_DUMP in the environment writes the three pictures out as binary PPM files, for
  // looking at a difference by eye.
  if (getenv("RASTER_DUMP")) {
    for (auto [name, bm] : {std::pair{"cairo", &cairo}, {"gdiplus", &gdiplus}, {"gdi", &gdi}}) {
      std::string ppm = "P6 200 200 255\n";
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
          const uint32_t c = bm->GetPixel(x, y);
          // PPM wants red first, and GetPixel keeps red in its lowest byte, so the bytes are
          // written from low to high.
          ppm += char(c & 0xFF);
          ppm += char((c >> 8) & 0xFF);
          ppm += char((c >> 16) & 0xFF);
        }
      tifftest::WriteFile(std::string("/tmp/x/") + name + ".ppm", ppm);
    }
  }
  // Cairo and GDI+ get a narrow tolerance, 8 with a fraction of 0.001. GDI gets 96 and 0.02,
  // because its unsmoothed edges can differ by a whole pixel.
  EXPECT_LT(DiffFraction(cairo, gdiplus, 8), 0.001);
  EXPECT_LT(DiffFraction(cairo, gdi, 96), 0.02);
  // Spot checks of what the scene means.
  EXPECT_EQ(cairo.GetPixel(35, 35), 0xFFFFFFu) << "even-odd leaves the hole";
  EXPECT_EQ(cairo.GetPixel(95, 35), RGB(0, 160, 0)) << "winding fills it";
  // Multiplying works per channel: yellow (255, 255, 0) times cyan (0, 255, 255) leaves only green
  // at 255.
  EXPECT_EQ(cairo.GetPixel(40, 100), RGB(0, 255, 0)) << "yellow multiplied over cyan";
  const uint32_t mixed = cairo.GetPixel(160, 30);  // blue at half over orange
  // Half of 255 is 127.5 for both the red left from the orange and the blue laid over it, so a
  // small tolerance covers the rounding.
  EXPECT_NEAR(int(mixed & 0xFF), 128, 2);
  EXPECT_NEAR(int((mixed >> 16) & 0xFF), 128, 2);
  EXPECT_EQ(cairo.GetPixel(10, 138), 0u) << "tile: black quarter";
  EXPECT_EQ(cairo.GetPixel(14, 138), 0xFFFFFFu) << "tile: white quarter";
  EXPECT_EQ(cairo.GetPixel(150, 160), RGB(255, 0, 255)) << "inside the clip";
  EXPECT_EQ(cairo.GetPixel(125, 135), 0xFFFFFFu) << "outside the clip";
  EXPECT_EQ(cairo.GetPixel(153, 70), RGB(128, 0, 128)) << "dash on";
  EXPECT_EQ(cairo.GetPixel(158, 70), 0xFFFFFFu) << "dash off";
  EXPECT_EQ(cairo.GetPixel(154, 85), RGB(0, 0, 160)) << "square cap reaches past the end";
}

TEST_F(RasterDevice, NonFinitePathsDrawNothingAndZeroDashesDrawSolid) {
  // Each model gets a fresh white canvas, and the three parts run in sequence on it. The clip
  // comes last because it hides whatever is drawn after it.
  for (TPDFPicassoModel model : {pmCairo, pmGDIPlus, pmGDI}) {
    TPDFRasterCanvas canvas;
    ASSERT_TRUE(canvas.SetSize(20, 20));
    TPDFPicasso d;
    if (model == pmCairo) d.UseCairoModel(canvas, platform::kDefaultCairoLibrary, true);
    if (model == pmGDI) d.UseGDIModel(canvas);
    TGDIPlusSettings settings;
    settings.ProcessNullPath = true;  // a null path's clip applies
    if (model == pmGDIPlus) d.UseGDIPlusModel(canvas, settings);
    ASSERT_EQ(d.GetModel(), model);
    d.SetFillColor(0u);
    d.BeginPath();
    d.MoveTo(0, 0);
    d.AddLineToPath(20, 0);
    // One bad coordinate must drop the whole path and not just its own point. Without this point
    // the rest would form the triangle (0, 0), (20, 0), (0, 20), which contains the pixel at (5,
    // 5), and that pixel would turn black.
    d.AddLineToPath(std::nan(""), 20);
    d.AddLineToPath(0, 20);
    d.ClosePath();
    d.FillPath();
    EXPECT_EQ(canvas.GetPixel(5, 5), 0xFFFFFFu) << int(model);
    d.SetStrokeColor(0u);
    d.SetLineWidth(2);
    // A pattern whose lengths are both zero never advances, so it has to count as no pattern. The
    // line is 2 wide around y = 10 and covers row 10 from end to end.
    d.SetLineDash({0, 0}, 0);
    d.BeginPath();
    d.MoveTo(0, 10);
    d.AddLineToPath(20, 10);
    d.StrokePath();
    for (int x : {1, 5, 10, 15, 18}) EXPECT_EQ(canvas.GetPixel(x, 10), 0u) << int(model) << " x " << x;
    // A clipping path that cannot be built hides what follows.
    d.SetClippingPath(pfWinding);
    d.BeginPath();
    d.MoveTo(0, 0);
    d.AddLineToPath(INFINITY, 0);
    d.AddLineToPath(0, 20);
    // Ends the path without painting it. The clip asked for before the path takes effect here, so
    // the order of request, path and NullPath matters.
    d.NullPath();
    d.SetFillColor(0xFFu);
    d.BeginPath();
    d.MoveTo(0, 0);
    d.AddLineToPath(20, 0);
    d.AddLineToPath(20, 20);
    d.AddLineToPath(0, 20);
    d.FillPath();
    // The last fill covers the whole canvas in red, so a pixel that is still white shows that the
    // failed clip let nothing through.
    EXPECT_EQ(canvas.GetPixel(5, 5), 0xFFFFFFu) << int(model);
  }
}

// ---------------------------------------------------------------- images

TEST_F(RasterDevice, DrawAnyImagePicksThePageAndSkipsMissingOnes) {
  const std::string tiff = GreyPagesTIFF(2);
  struct Case {
    int32_t Page;
    uint32_t Expected;
  } cases[] = {{0, 0x282828u}, {1, 0x282828u}, {2, 0x505050u}, {3, 0xFFFFFFu}};
  // Page 0 and page 1 both give the first page, level 40 or 0x28, and page 2 gives 80 or 0x50.
  // Page 3 does not exist and leaves the canvas white. Canvas and stream are new for each case, so
  // no pixel or read position carries over.
  for (const Case& c : cases) {
    TPDFRasterCanvas canvas;
    ASSERT_TRUE(canvas.SetSize(8, 4));
    TPDFPicasso d;
    d.UseGDIPlusModel(canvas, TGDIPlusSettings{});
    TMemoryStream in(tiff);
    d.DrawAnyImage(0, 0, 8, 4, in, c.Page, false);
    EXPECT_EQ(canvas.GetPixel(3, 2), c.Expected) << "page " << c.Page;
  }
}

TEST_F(RasterDevice, AlignedImageIsTurnedAndShrunkToTheBox) {
  // 400 x 200 pixels at 100 dpi into a 100 x 200 box at 100 dpi, clockwise,
  // shrinking, centred: turned and scaled by 0.5 to fill the box.
  TPDFBitmap24 bm;
  // The fill colour is given blue first here, while SetPixel takes red first. The same numbers 0,
  // 0, 255 therefore mean red in this call and blue in the loop below.
  ASSERT_TRUE(bm.SetSize(400, 200, 0, 0, 255));  // red
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 40; ++x) bm.SetPixel(x, y, 0, 0, 255);  // a blue left edge
  TPDFDIBitmap dib;
  dib.FromBitmap24(bm);
  // 3937 pixels per metre times 0.0254 is 99.9998 dpi. The resolution matters because the box
  // passed below is given at 100 dpi as well.
  dib.XPelsPerMeter = dib.YPelsPerMeter = 3937;  // 100 dpi
  TMemoryStream in(dib.SaveToString());
  TPDFRasterCanvas canvas;
  ASSERT_TRUE(canvas.SetSize(100, 200));
  TPDFPicasso d;
  d.UseGDIPlusModel(canvas, TGDIPlusSettings{});
  TPDFPicassoImageAlign align;
  align.ShrinkLargeImages = true;
  align.HorizontalAlignment = haCenter;
  align.VerticalAlignment = vaCenter;
  align.RotateMatchAspec = raClockwise;
  d.DrawAnyImageAlign(0, 0, 100, 200, 100, 100, align, in);
  // The blue edge is 40 pixels wide and becomes a band of 20 rows at the top after halving. Row 2
  // lies inside it, while rows 100 and 197 lie in the red part.
  EXPECT_EQ(canvas.GetPixel(50, 2), 0xFF0000u) << "the image's left edge is now on top";
  EXPECT_EQ(canvas.GetPixel(50, 100), 0x0000FFu);
  EXPECT_EQ(canvas.GetPixel(2, 197), 0x0000FFu) << "the box is filled";
}

// ---------------------------------------------------------------- Group 4 and TIFF

TEST(G4Coding, RoundTripsRowsOfEveryKind) {
  // A width of 203 is not a multiple of 8: a row takes 26 bytes, or 208 bits, and its last 5 bits
  // are padding. They are zero in the source, so the final comparison also needs the decoder to
  // leave them zero.
  const int32_t w = 203, h = 37;
  const size_t rb = (w + 7) / 8;
  std::string rows(rb * h, '\0');
  // A fixed seed makes the noise the same on each run. The unsigned arithmetic may wrap, which is
  // well defined.
  uint32_t seed = 12345;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245 + 12345;
      // Stripes in rows 5 to 14 are y - 4 pixels wide, from 1 to 10. The run in row 15 covers x
      // from 31 to 104, and by row 24 it has moved to 49 to 131, so neighbouring rows differ by
      // small shifts.
      bool black = false;
      if (y < 5) black = y % 2 == 0;                          // all black, all white
      else if (y < 15) black = (x / (y - 4)) % 2 == 0;         // stripes of many widths
      else if (y < 25) black = x > 2 * y && x < 3 * y + 60;    // long runs, slowly moving
      else black = (seed >> 16) % 3 == 0;                      // noise
      // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
      if (black) rows[size_t(y) * rb + size_t(x) / 8] |= char(0x80 >> (x % 8));
    }
  const std::string coded = EncodeG4(rows, w, h);
  ASSERT_FALSE(coded.empty());
  std::string back;
  ASSERT_TRUE(DecodeG4(coded, w, h, back));
  EXPECT_EQ(back, rows);
  // Long runs use make-up codes, including the ones beyond 1728.
  const int32_t wide = 3000;
  std::string line((wide + 7) / 8, '\0');
  // This gives a white run of 2600 pixels and a black run of 400. The white one is coded as 2560
  // plus 40, which needs the extended make-up codes.
  for (int x = 2600; x < wide; ++x) line[size_t(x) / 8] |= char(0x80 >> (x % 8));
  ASSERT_TRUE(DecodeG4(EncodeG4(line, wide, 1), wide, 1, back));
  EXPECT_EQ(back, line);
  // Damaged data fails without reading past its end.
  EXPECT_FALSE(DecodeG4(coded.substr(0, coded.size() / 2), w, h, back));
  // Four zero bytes contain no valid code, so decoding must fail rather than return blank rows. In
  // the next check a width of zero is refused even though the data is good.
  EXPECT_FALSE(DecodeG4(std::string(4, '\0'), w, h, back));
  EXPECT_FALSE(DecodeG4(coded, 0, h, back));
}

TEST_F(RasterDevice, BitmapsBecomeTIFFAndGroup4TIFF) {
  TPDFBitmap24 bm;
  ASSERT_TRUE(bm.SetSize(30, 10));
  for (int x = 0; x < 10; ++x) bm.SetPixel(x, 3, 90, 90, 90);  // sum 270
  for (int x = 10; x < 20; ++x) bm.SetPixel(x, 3, 20, 0, 0);   // dark
  TGDIPlusSettings settings;
  settings.MonoThreshold = 100;  // black below 300: both runs
  TMemoryStream g4;
  ASSERT_TRUE(BitmapToG4TIFFStream(bm, g4, settings, 200));
  TPDFTIFF t;
  t.LoadFromString(g4.DataString());
  ASSERT_TRUE(t.GetValidTIFF());
  TTIFFPage page;
  t.GetPageInfo(1, page);
  EXPECT_EQ(page.Compression, ttCCITT4);
  EXPECT_EQ(page.XRes, 200);
  std::vector<gp::TGPFrame> frames;
  ASSERT_TRUE(DecodeRasterImage(g4.DataString(), frames));
  // Pixels are stored row by row, so row 3, column 5 is at 3 * 30 + 5. The mask drops alpha.
  // Columns 5 and 15 fall in the two dark runs, and column 25 is untouched white.
  EXPECT_EQ(frames[0].Pixels[3 * 30 + 5] & 0xFFFFFF, 0u);
  EXPECT_EQ(frames[0].Pixels[3 * 30 + 15] & 0xFFFFFF, 0u);
  EXPECT_EQ(frames[0].Pixels[3 * 30 + 25] & 0xFFFFFF, 0xFFFFFFu);

  TMemoryStream rgb;
  // This pixel is set after the Group 4 call because that call turns dark pixels black in the
  // bitmap itself, and a sum of 6 is far below 300.
  bm.SetPixel(29, 9, 1, 2, 3);
  ASSERT_TRUE(BitmapToTIFFStream(bm, rgb, TGDIPlusSettings{}, 0));
  ASSERT_TRUE(DecodeRasterImage(rgb.DataString(), frames));
  // Decoded frames keep red in the high byte, so 1, 2, 3 reads as 0x010203. A canvas pixel has red
  // in the low byte instead.
  EXPECT_EQ(frames[0].Pixels[9 * 30 + 29] & 0xFFFFFF, 0x010203u);
}

}  // namespace
}  // namespace zembra
