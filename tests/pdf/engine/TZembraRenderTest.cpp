// Rendering settings of the engine and its Group 4 conversion.
#include <gtest/gtest.h>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFRasterDevice.h"
#include "pdf/content/PDFTiffImage.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/engine/TZembraTestEngine.h"

namespace zembra {
namespace {

using TRenderEngine = test::TTestEngine;

TEST(TZembraRender, RendererAndCropTypeTakeTheirRangesOnly) {
  TRenderEngine E;
  // A live reference, so each check below sees the state as the last call left it.
  TZembraState& S = TZembraTestAccess::State(E);
  EXPECT_EQ(E.SelectRenderer(2), 2);
  EXPECT_TRUE(S.UseCairo);
  // A refused renderer keeps the earlier choice. On success the call returns the renderer's
  // number, not 1.
  EXPECT_EQ(E.SelectRenderer(3), 0);
  EXPECT_TRUE(S.UseCairo);
  EXPECT_EQ(E.SelectRenderer(1), 1);
  EXPECT_FALSE(S.UseCairo);
  for (int32_t t : {0, 6, -1}) EXPECT_EQ(E.SetRenderCropType(t), 0) << t;
  EXPECT_EQ(E.SetRenderCropType(5), 1);
  EXPECT_EQ(S.RenderCropType, 5);
  EXPECT_EQ(E.SetRenderScale(2.5), 1);
  EXPECT_DOUBLE_EQ(E.GetRenderScale(), 2.5);
  EXPECT_EQ(E.SetRenderDCOffset(-3, 7), 1);
  EXPECT_EQ(S.RenderDCOffsetX, -3);
  EXPECT_EQ(S.RenderDCOffsetY, 7);
  // Any nonzero value such as 42 switches it on.
  EXPECT_EQ(E.SetRenderDCErasePage(42), 1);
  EXPECT_TRUE(S.RenderDCErasePage);
  EXPECT_EQ(E.LastRenderError(), u"");
}

TEST(TZembraRender, GDIPlusOptionsCheckOptionAndValue) {
  TRenderEngine E;
  const TGDIPlusSettings& G = TZembraTestAccess::State(E).GDIPlusSettings;
  // Options 0 to 4 are switches, and option 4 refuses 2. Option 5 is the monochrome threshold,
  // where 255 passes and 256 and -1 do not. Options 6 and -1 do not exist.
  struct Case {
    int32_t Option, Value, Result;
  } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}, {4, 2, 0},
               {5, 255, 1}, {5, 256, 0}, {5, -1, 0}, {6, 1, 0}, {-1, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(E.SetGDIPlusOptions(c.Option, c.Value), c.Result) << c.Option << " " << c.Value;
  EXPECT_TRUE(G.UseGDIPlus && G.Smoothing && G.AccurateInterpolation && G.SmoothImages && G.ProcessNullPath);
  // Still 255, since the refused 256 and -1 came later and changed nothing.
  EXPECT_EQ(G.MonoThreshold, 255);
  EXPECT_EQ(E.SetGDIPlusOptions(1, 0), 1);
  EXPECT_FALSE(G.Smoothing);
}

TEST(TZembraRender, LibraryNamesMustExistOrLoad) {
  TRenderEngine E;
  TZembraState& S = TZembraTestAccess::State(E);
  EXPECT_EQ(E.SetGDIPlusFileName(u"/nonexistent/gdiplus.dll"), 0);
  EXPECT_EQ(E.SetGDIPlusFileName(u""), 0);
  // For GDI+ the file only has to exist: this one is no library and is still accepted. The test
  // needs it on the machine.
  EXPECT_EQ(E.SetGDIPlusFileName(u"/etc/hostname"), 1);
  EXPECT_EQ(S.GDIPlusSettings.FileName, u"/etc/hostname");
  EXPECT_EQ(E.SetCairoFileName(u"/nonexistent/libcairo.so.2"), 0);
  EXPECT_EQ(S.CairoFileName, u"");
  // A bare name has no path to check, so it is accepted when the system loader finds it, which
  // requires Cairo to be installed.
  EXPECT_EQ(E.SetCairoFileName(u"libcairo.so.2"), 1);
  EXPECT_EQ(S.CairoFileName, u"libcairo.so.2");
}

TEST(TZembraRender, ConvertStreamToG4AppliesTheMonochromeThreshold) {
  TRenderEngine E;
  // A 3 x 1 bitmap: dark grey, middle grey, white.
  TPDFBitmap24 bm;
  ASSERT_TRUE(bm.SetSize(3, 1));
  bm.SetPixel(0, 0, 60, 60, 60);
  bm.SetPixel(1, 0, 150, 150, 150);
  TPDFDIBitmap dib;
  dib.FromBitmap24(bm);
  const ByteString bmp = dib.SaveToString();
  struct Case {
    int32_t Threshold;
    bool MiddleBlack;
  } cases[] = {{0, false}, {200, true}};
  // With 200, grey 150 lies below the threshold and turns black. With 0, grey 60 still turns black
  // although it is not below 0, so 0 selects a built-in cut between 60 and 150.
  for (const Case& c : cases) {
    ASSERT_EQ(E.SetGDIPlusOptions(5, c.Threshold), 1);
    TMemoryStream in(bmp), out;
    ASSERT_EQ(E.ConvertStreamToG4(in, out), 1) << c.Threshold;
    TPDFTIFF t;
    t.LoadFromString(out.DataString());
    TTIFFPage p;
    t.GetPageInfo(1, p);
    EXPECT_EQ(p.Compression, ttCCITT4);
    EXPECT_EQ(p.Width, 3);
    // The result is decoded back to pixels, since the page header alone does not show which greys
    // became black. The mask drops the top byte and keeps the colour.
    std::vector<platform::gdiplus::TGPFrame> frames;
    ASSERT_TRUE(DecodeRasterImage(out.DataString(), frames));
    EXPECT_EQ(frames[0].Pixels[0] & 0xFFFFFF, 0u) << "dark grey is black either way";
    EXPECT_EQ(frames[0].Pixels[1] & 0xFFFFFF, c.MiddleBlack ? 0u : 0xFFFFFFu) << c.Threshold;
    EXPECT_EQ(frames[0].Pixels[2] & 0xFFFFFF, 0xFFFFFFu);
  }
  // Input that is not an image gives 0 and an error text, and the output stream stays empty.
  TMemoryStream junk(ByteString("not an image")), out;
  EXPECT_EQ(E.ConvertStreamToG4(junk, out), 0);
  EXPECT_NE(E.LastRenderError(), u"");
  EXPECT_EQ(out.GetSize(), 0);
}

}  // namespace
}  // namespace zembra
