/*
 * Checks that the cairo binding loads a library at run time, fills its function pointers and
 * clears them again, and that the GDI+ layer reports its load state. Attach only says that a
 * library was opened, while Complete says that the entry points were found, so callers need both.
 * The pointers may be called only between a successful Attach and Detach.
 */
#include "platform/CairoLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/GdiPlus.h"

using namespace platform;

TEST(CairoLibrary, AttachBindsEveryEntryPointOfDebiansCairo) {
  TCairoDLL dll;
  EXPECT_FALSE(dll.Attached());
  ASSERT_TRUE(dll.Attach(kDefaultCairoLibrary)) << "libcairo2 is part of scripts/setup";
  EXPECT_TRUE(dll.Complete());
  ASSERT_NE(dll.cairo_image_surface_create, nullptr);
  // The binding draws: one red pixel.
  cairo_surface_t* s = dll.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = dll.cairo_create(s);
  dll.cairo_set_source_rgba(cr, 1, 0, 0, 1);
  dll.cairo_paint(cr);
  // Drawing must be flushed before the pixel memory is read directly.
  dll.cairo_surface_flush(s);
  uint32_t pixel = 0;
  std::memcpy(&pixel, dll.cairo_image_surface_get_data(s), 4);
  // ARGB32 is one native-endian 32-bit value with alpha on top, so opaque red is FF FF 00 00 on
  // any byte order.
  EXPECT_EQ(pixel, 0xFFFF0000u);
  dll.cairo_destroy(cr);
  dll.cairo_surface_destroy(s);
  dll.Detach();
  EXPECT_FALSE(dll.Attached());
  EXPECT_EQ(dll.cairo_create, nullptr);
}

TEST(CairoLibrary, RefusesEmptyAndMissingLibraries) {
  TCairoDLL dll;
  EXPECT_FALSE(dll.Attach(""));
  EXPECT_FALSE(dll.Attach("/nonexistent/libcairo.so.2"));
  EXPECT_FALSE(dll.Attached());
}

TEST(CairoLibrary, LibraryWithoutTheEntryPointsIsAttachedButIncomplete) {
  TCairoDLL dll;
  // zlib opens like any library but exports no cairo functions.
  ASSERT_TRUE(dll.Attach("libz.so.1"));
  EXPECT_TRUE(dll.Attached());
  EXPECT_FALSE(dll.Complete());
  EXPECT_EQ(dll.cairo_create, nullptr);
}

TEST(CairoLibrary, BlendModesMapOntoOperators) {
  struct Case {
    int Mode;
    cairo_operator_t Expected;
  } cases[] = {{0, CAIRO_OPERATOR_OVER},           {1, CAIRO_OPERATOR_MULTIPLY},
               {2, CAIRO_OPERATOR_SCREEN},         {14, CAIRO_OPERATOR_HSL_COLOR},
               {15, CAIRO_OPERATOR_HSL_LUMINOSITY}, {16, CAIRO_OPERATOR_OVER},
               {-1, CAIRO_OPERATOR_OVER}};
  for (const Case& c : cases) EXPECT_EQ(CairoBlendOperator(c.Mode), c.Expected) << c.Mode;
  EXPECT_EQ(int(CairoBlendOperator(14)), 27);
}

// Without the engine's codecs the layer is loaded but not complete; a named
// file that does not exist is "not found".
TEST(GdiPlusLayer, LoadStatusFollowsItsParts) {
  using namespace platform::gdiplus;
  EXPECT_FALSE(ImageCodecsRegistered());
  EXPECT_EQ(LoadGDIPlus(u""), glsIncomplete);
  EXPECT_EQ(LoadGDIPlus(u"/nonexistent/gdiplus.dll"), glsNotFound);
  // The status follows the latest attempt, so the earlier incomplete result is gone.
  EXPECT_EQ(GDIPlusLoadStatus(), glsNotFound);
  UnloadGDIPlus();
  EXPECT_EQ(GDIPlusLoadStatus(), glsNotLoaded);
  // Nothing draws without a complete layer.
  TGPGraphics* g = nullptr;
  uint32_t pixels[4] = {};
  EXPECT_NE(GdipCreateFromScan0(2, 2, 8, reinterpret_cast<uint8_t*>(pixels), &g), gsOk);
  EXPECT_EQ(g, nullptr);
}
