/*
 * Tests the TIFF maker by building small one-page files in memory and checking them in two ways:
 * byte by byte through little-endian helpers, and by loading them again with TPDFTIFF. Two tests
 * also pass files to the libtiff tools and are skipped when those are missing. The maker wraps
 * data that is already encoded, so its size and compression must be set to match before writing.
 * The last tests cover bitmap conversion while the GDI+ layer is unusable, and the white row
 * helper.
 */
#include "pdf/content/PDFTiffMaker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "TIFFTestSupport.h"
#include "pdf/core/ZembraStreams.h"
#include "platform/GdiPlus.h"
#include "support/TestCorpus.h"

using namespace zembra;

namespace {

// Reads the highest byte first and shifts it up, so the bytes 80 00 00 00 in hex give 128. The
// cast to an unsigned byte stops values from 0x80 on from being sign-extended. The caller must
// make sure that four bytes exist at APos.
uint32_t LE32(const ByteString& AData, size_t APos) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(AData[APos + size_t(i)]);
  return v;
}
uint16_t LE16(const ByteString& AData, size_t APos) {
  return uint16_t(static_cast<uint8_t>(AData[APos]) | (static_cast<uint8_t>(AData[APos + 1]) << 8));
}

// Returns an empty string when the maker refuses, so a caller should check for that before reading
// offsets from the result.
ByteString Make(TPDFTIFFMaker& AMaker) {
  TMemoryStream stream;
  if (!AMaker.WriteTIFFToStream(stream)) return {};
  return stream.DataString();
}

// The header keeps the directory's offset at byte 4. The directory starts with a 16-bit count,
// followed by entries of 12 bytes that begin with their tag, so entry i starts at ifd + 2 + 12 *
// i.
std::vector<uint16_t> Tags(const ByteString& AFile) {
  const uint32_t ifd = LE32(AFile, 4);
  std::vector<uint16_t> tags;
  for (uint16_t i = 0; i < LE16(AFile, ifd); ++i) tags.push_back(LE16(AFile, ifd + 2 + 12 * i));
  return tags;
}

}  // namespace

TEST(PDFTIFFMaker, DirectoryEntriesByCompression) {
  struct Case {
    TTIFFCompression Compression;
    int32_t DPI;
    bool ByteAlign;
    std::vector<uint16_t> Tags;
    int32_t T4Options;  // -1: no entry
  } cases[] = {
      {ttCCITT4, 96, false, {256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 282, 283, 293, 296}, -1},
      {ttCCITT4, 0, false, {256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 293}, -1},
      {ttCCITT31d, 96, true, {256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 282, 283, 292, 296}, 4},
      {ttCCITT32d, 96, false, {256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 282, 283, 292, 296}, 1},
      {ttCCITT32d, 96, true, {256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 282, 283, 292, 296}, 5},
      {ttComp, 96, false, {256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 282, 283, 296}, -1},
      {ttNone, 96, false, {256, 257, 258, 262, 266, 273, 277, 278, 279, 282, 283, 296}, -1},
  };
  // The expected lists show what each setting adds or removes: a DPI of 0 drops 282, 283 and 296,
  // ttNone drops 259, and the 1d and 2d codings carry 292 where Group 4 carries 293.
  for (const Case& c : cases) {
    TPDFTIFFMaker m;
    // The source is plain text and not valid coded data. That works because the maker stores it as
    // it is, without decoding it.
    m.SetSource("ENCODED");
    m.SetWidth(200);
    m.SetHeight(100);
    m.SetCompression(c.Compression);
    m.SetHorizontalDPI(c.DPI);
    m.SetVerticalDPI(c.DPI);
    m.SetEncodedByteAlign(c.ByteAlign);
    const ByteString f = Make(m);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(Tags(f), c.Tags) << c.Compression << " " << c.DPI;
    EXPECT_EQ(LE32(f, 4) % 32, 0u);
    // The page data starts at byte 128, and the directory is placed at a multiple of 32.
    EXPECT_EQ(f.substr(128, 7), "ENCODED");
    // The length is given because the string contains a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(f.substr(0, 4), ByteString("II\x2a\0", 4));

    TPDFTIFF back;
    back.LoadFromString(f);
    ASSERT_EQ(back.GetPageCount(), 1);
    TTIFFPage p;
    back.GetPageInfo(1, p);
    EXPECT_EQ(p.Width, 200);
    EXPECT_EQ(p.Height, 100);
    EXPECT_EQ(p.RowsPerStrip, 100);
    EXPECT_EQ(p.XRes, c.DPI);
    EXPECT_EQ(p.Strips, std::vector<ByteString>{"ENCODED"});
    EXPECT_EQ(p.EncodedByteAlign, c.ByteAlign && c.Compression != ttCCITT4);
    // For ttNone no compression entry is written, so the reader has nothing to go by and reports
    // ttUnknown.
    const TTIFFCompression expected = c.Compression == ttNone ? ttUnknown : c.Compression;
    EXPECT_EQ(p.Compression, expected);
  }
}

TEST(PDFTIFFMaker, DefaultsAndReversed) {
  TPDFTIFFMaker m;
  EXPECT_EQ(m.GetHorizontalDPI(), 96);
  EXPECT_EQ(m.GetVerticalDPI(), 96);
  EXPECT_FALSE(m.GetEncodedByteAlign());
  EXPECT_EQ(m.GetCompression(), ttUnknown);
  m.SetWidth(8);
  m.SetHeight(1);
  m.SetSource(ByteString(1, '\x0F'));
  m.SetReversed(true);
  const ByteString f = Make(m);
  TPDFTIFF back;
  back.LoadFromString(f);
  TTIFFPage p;
  back.GetPageInfo(1, p);
  EXPECT_TRUE(p.Reversed);
  EXPECT_EQ(p.BitsPerSample, 1);
  // Nothing outside the blocks is written: the gap after the header is zero.
  EXPECT_EQ(f.substr(8, 120), ByteString(120, '\0'));
}

TEST(PDFTIFFMaker, RefusesWhatItCannotLabel) {
  for (TTIFFCompression c : {ttPackbits, ttJPEG, ttDeflate}) {
    TPDFTIFFMaker m;
    m.SetWidth(8);
    m.SetHeight(8);
    m.SetSource("x");
    m.SetCompression(c);
    TMemoryStream s;
    EXPECT_FALSE(m.WriteTIFFToStream(s)) << c;
    // A refusal must come before the first write, so the caller's stream stays empty.
    EXPECT_EQ(s.GetSize(), 0) << c;
  }
  TPDFTIFFMaker empty;
  TMemoryStream s;
  EXPECT_FALSE(empty.WriteTIFFToStream(s));
}

TEST(PDFTIFFMaker, UncompressedPageReadsBackEverywhere) {
  // 16 x 2 bilevel, white is zero: one black pixel at each row's start.
  TPDFTIFFMaker m;
  m.SetWidth(16);
  m.SetHeight(2);
  m.SetCompression(ttNone);
  // Each row is 2 bytes. The second row also ends in 0x01, its last pixel, so the two rows differ
  // and a swap would be noticed.
  m.SetSource(ByteString("\x80\x00\x80\x01", 4));
  const ByteString f = Make(m);
  TPDFTIFF back;
  back.LoadFromString(f);
  TTIFFPage p;
  back.GetPageInfo(1, p);
  EXPECT_EQ(p.Compression, ttUnknown);  // no compression entry: the TIFF default applies

  // The skip comes after the in-memory checks, so those run even without the tools.
  if (!tifftest::ToolInstalled("tiffinfo")) GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
  char dir[] = "/tmp/tiffmakerXXXXXX";
  // mkdtemp replaces the six X characters in place, so dir must be a writable array and not a
  // pointer to a literal.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/page.tif";
  tifftest::WriteFile(path, f);
  EXPECT_TRUE(tifftest::RunTool("tiffinfo -D '" + path + "'"));
  // libtiff's own reading of the page, uncompressed and labelled for us.
  EXPECT_TRUE(tifftest::RunTool("tiffcp -c none '" + path + "' '" + path + ".cp.tif'"));
  TPDFTIFF viaLibTiff;
  viaLibTiff.LoadFromString(tifftest::ReadFile(path + ".cp.tif"));
  ASSERT_EQ(viaLibTiff.GetPageCount(), 1);
  // The bitmap is filled by this call, so it has to succeed before GetBitmap is read.
  ASSERT_TRUE(viaLibTiff.SimpleExtract(1));
  const auto& px = viaLibTiff.GetBitmap().Pixels();
  EXPECT_EQ(ByteString(px.begin(), px.end()), ByteString("\x80\x00\x80\x01", 4));
  std::filesystem::remove_all(dir);
}

TEST(PDFTIFFMaker, GroupFourFileAcceptedByLibTiff) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  // The data of a libtiff Group 4 page, rewritten by the maker.
  TPDFTIFF source;
  source.LoadFromString(tifftest::ReadFile(std::string(TREVALO_CORPUS_DIR) + "/images/libtiff/testfax4.tiff"));
  TTIFFPage p;
  source.GetPageInfo(1, p);
  // The maker takes its data as one string, so a source page with several strips could not be
  // handed over this way.
  ASSERT_EQ(p.Strips.size(), 1u);
  TPDFTIFFMaker m;
  m.SetWidth(p.Width);
  m.SetHeight(p.Height);
  m.SetCompression(ttCCITT4);
  m.SetSource(p.Strips[0]);
  const ByteString f = Make(m);
  ASSERT_FALSE(f.empty());
  if (!tifftest::ToolInstalled("tiffcp")) GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
  char dir[] = "/tmp/tiffmakerXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/g4.tif";
  tifftest::WriteFile(path, f);
  // tiffcp decodes every strip: a mislabelled or damaged file fails here.
  EXPECT_TRUE(tifftest::RunTool("tiffcp -c none '" + path + "' '" + path + ".cp.tif'"));
  TPDFTIFF plain;
  plain.LoadFromString(tifftest::ReadFile(path + ".cp.tif"));
  ASSERT_TRUE(plain.SimpleExtract(1));
  EXPECT_EQ(plain.GetBitmap().GetWidth(), p.Width);
  std::filesystem::remove_all(dir);
}

TEST(PDFTIFFMaker, BitmapRoutinesWithoutGDIPlus) {
  // A GDI+ library file that does not exist leaves the layer unusable.
  platform::gdiplus::UnloadGDIPlus();
  TPDFBitmap24 bitmap;
  ASSERT_TRUE(bitmap.SetSize(2, 1));
  bitmap.SetPixel(0, 0, 10, 20, 30);     // sum 60
  bitmap.SetPixel(1, 0, 100, 100, 100);  // sum 300
  TGDIPlusSettings settings;
  settings.FileName = u"/nonexistent/gdiplus.so";
  settings.MonoThreshold = 50;  // black below 150
  TMemoryStream target;
  // The conversion fails at the missing layer, but the bitmap has already been changed. The sum 60
  // is below 50 * 3 = 150 and turns black, while the pixel with 300 keeps its grey 0x646464 and is
  // not raised to white.
  EXPECT_FALSE(BitmapToG4TIFFStream(bitmap, target, settings, 300));
  EXPECT_EQ(target.GetSize(), 0);
  EXPECT_EQ(bitmap.GetPixel(0, 0), 0u);
  EXPECT_EQ(bitmap.GetPixel(1, 0), 0x646464u);

  // A threshold of 0 changes nothing: no sum is below 0, so even the near-black pixel 1, 1, 1
  // survives.
  settings.MonoThreshold = 0;
  bitmap.SetPixel(0, 0, 1, 1, 1);
  EXPECT_FALSE(BitmapToG4TIFFStream(bitmap, target, settings, 0));
  EXPECT_EQ(bitmap.GetPixel(0, 0), 0x010101u);
  EXPECT_FALSE(BitmapToTIFFStream(bitmap, target, settings, 300));
  EXPECT_EQ(target.GetSize(), 0);
  EXPECT_EQ(platform::gdiplus::GDIPlusLoadStatus(), platform::gdiplus::glsNotFound);
  // Clears the failed status so that later tests can load the layer afresh.
  platform::gdiplus::UnloadGDIPlus();
}

TEST(PDFTIFFMaker, WhiteBilevelRow) {
  struct Case {
    int32_t Width;
    size_t Length;
  } cases[] = {{0, 1}, {7, 1}, {8, 2}, {17, 3}, {-5, 0}};
  for (const Case& c : cases) {
    // The lengths fit Width / 8 + 1, so a width of 8 gives two bytes and not one, and a width of 0
    // still gives one. A negative width gives an empty row.
    const ByteString row = WhiteBilevelRow(c.Width);
    EXPECT_EQ(row, ByteString(c.Length, '\xFF')) << c.Width;
  }
}
