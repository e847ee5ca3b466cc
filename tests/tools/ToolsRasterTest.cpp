// The page pictures the image tool writes itself: TIFF files in every
// compression and colour layout the option set offers, several pages to a
// file, and JPEG 2000 files. libtiff and OpenJPEG read them back.
#include "tools/support/ToolsRaster.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openjpeg.h>
#include <tiffio.h>

#include <cstdlib>

using namespace trevalo::tools;

namespace {

// A page with a black bar on the left, a red square and white elsewhere.
TRasterPage TestPage(uint32_t AWidth, uint32_t AHeight)
{
  TRasterPage page;
  page.FWidth = AWidth;
  page.FHeight = AHeight;
  page.FDpi = 150;
  // Starts all white, so the loop below only has to paint the bar and the square.
  page.FRGB.assign(size_t(AWidth) * AHeight * 3, 255);
  for (uint32_t y = 0; y < AHeight; ++y)
    for (uint32_t x = 0; x < AWidth; ++x) {
      // Three bytes per pixel, rows from the top without padding. The size_t cast keeps the
      // product from wrapping at 32 bits.
      uint8_t* p = &page.FRGB[(size_t(y) * AWidth + x) * 3];
      // For 64 x 48 the bar covers x 0 to 15 and the square x 32 to 63 with y 24 to 47. The tests
      // choose their sample points by these fractions.
      if (x < AWidth / 4)
        p[0] = p[1] = p[2] = 0;
      else if (x >= AWidth / 2 && y >= AHeight / 2)
        p[0] = 255, p[1] = p[2] = 0;
    }
  return page;
}

// One directory of a TIFF file as libtiff reports it. The zeros remain where a tag is missing, so
// an absent tag fails the comparison instead of reading as a random value.
struct TReadPage {
  uint32_t Width = 0, Height = 0;
  uint16_t Compression = 0, Photometric = 0, Bits = 0;
  float Dpi = 0;
  std::vector<uint32_t> Abgr;  // TIFFReadRGBAImage's pixels, rows from the bottom
};

// Walks the file's directories in order and returns one entry for each. A file that won't open
// gives an empty list and leaves ABigEndian as it was.
std::vector<TReadPage> ReadTiff(const std::string& AFile, bool* ABigEndian = nullptr)
{
  std::vector<TReadPage> pages;
  TIFF* tif = TIFFOpen(AFile.c_str(), "r");
  if (!tif)
    return pages;
  if (ABigEndian)
    *ABigEndian = TIFFIsBigEndian(tif);
  do {
    TReadPage p;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.Width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.Height);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &p.Compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.Photometric);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &p.Bits);
    // libtiff writes through an untyped pointer, so the field types must fit the tags: float for
    // the resolution, 16 bits for the compression, 32 for the width.
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.Dpi);
    p.Abgr.resize(size_t(p.Width) * p.Height);
    // A page whose pixels can't be decoded still counts as a page, but with an empty Abgr. Callers
    // must check that before they use PixelAt.
    if (!TIFFReadRGBAImage(tif, p.Width, p.Height, p.Abgr.data(), 0))
      p.Abgr.clear();
    pages.push_back(std::move(p));
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return pages;
}

// The pixel at (AX, AY) from the top, as RGB.
std::array<int, 3> PixelAt(const TReadPage& APage, uint32_t AX, uint32_t AY)
{
  // Row 0 of the buffer is the bottom of the picture, so the row is flipped: with height 48, AY 1
  // reads buffer row 46. AX and AY must lie inside the page; nothing checks them here.
  const uint32_t v = APage.Abgr[size_t(APage.Height - 1 - AY) * APage.Width + AX];
  return {int(TIFFGetR(v)), int(TIFFGetG(v)), int(TIFFGetB(v))};
}

}  // namespace

TEST(ToolsRasterTest, TiffEveryCompressionAndColourLayout)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The option texts to parse, followed by the libtiff tag values that the finished file must
  // carry.
  struct TCase {
    const char* Compression;
    const char* Colour;
    uint16_t Code;
    uint16_t Photometric;
    uint16_t Bits;
  };
  const TCase cases[] = {
      {"none", "24BitRGB", COMPRESSION_NONE, PHOTOMETRIC_RGB, 8},
      {"Packbits", "24BitRGB", COMPRESSION_PACKBITS, PHOTOMETRIC_RGB, 8},
      {"LZWCompression", "8BitPalette", COMPRESSION_LZW, PHOTOMETRIC_PALETTE, 8},
      {"Packbits", "BlackandWhite", COMPRESSION_PACKBITS, PHOTOMETRIC_MINISWHITE, 1},
      // The fax codings hold black and white only, whatever the colour says.
      {"CCITT-1D", "24BitRGB", COMPRESSION_CCITTRLE, PHOTOMETRIC_MINISWHITE, 1},
      {"CCITT-Group3Fax", "8BitPalette", COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1},
      {"CCITT-Group4Fax", "BlackandWhite", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Compression) + " " + c.Colour);
    TTiffOptions options;
    ASSERT_TRUE(ParseTiffCompression(c.Compression, options.FCompression));
    ASSERT_TRUE(ParseTiffColour(c.Colour, options.FColour));
    // The same name serves every case, so Open has to replace the earlier file. Pages left over
    // from it would break the count of two.
    const std::string file = dir.filePath("pages.tif").toStdString();
    TTiffWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(file, options, error)) << error;
    // The two pages differ in size, which shows that the dimensions are written for each page and
    // not once for the file.
    ASSERT_TRUE(writer.AddPage(TestPage(64, 48), error)) << error;
    ASSERT_TRUE(writer.AddPage(TestPage(40, 30), error)) << error;
    // The file is read back only after Close has reported success.
    ASSERT_TRUE(writer.Close(error)) << error;

    const std::vector<TReadPage> pages = ReadTiff(file);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].Width, 64u);
    EXPECT_EQ(pages[1].Height, 30u);
    for (const TReadPage& p : pages) {
      EXPECT_EQ(p.Compression, c.Code);
      EXPECT_EQ(p.Photometric, c.Photometric);
      EXPECT_EQ(p.Bits, c.Bits);
      EXPECT_FLOAT_EQ(p.Dpi, 150.f);
      // Stops here when decoding failed, since PixelAt would index an empty vector.
      ASSERT_FALSE(p.Abgr.empty());
      EXPECT_EQ(PixelAt(p, 1, 1), (std::array<int, 3>{0, 0, 0}));                          // the black bar
      EXPECT_EQ(PixelAt(p, p.Width / 2 - 2, 1), (std::array<int, 3>{255, 255, 255}));     // white
      // On the 40 x 30 page the three points are (1, 1) in the bar, (18, 1) in the white gap from
      // 10 to 19, and (38, 28) in the square that starts at (20, 15).
      const std::array<int, 3> red = PixelAt(p, p.Width - 2, p.Height - 2);
      if (c.Bits == 1)
        EXPECT_EQ(red, (std::array<int, 3>{0, 0, 0}));  // dark enough for black
      else
        EXPECT_EQ(red, (std::array<int, 3>{255, 0, 0}));
    }
  }
}

TEST(ToolsRasterTest, TiffByteOrderAndOneStrip)
{
  QTemporaryDir dir;
  for (bool big : {false, true}) {
    TTiffOptions options;
    options.FBigEndian = big;
    options.FOneStrip = true;
    const std::string file = dir.filePath("order.tif").toStdString();
    TTiffWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(file, options, error));
    // The page is tall because a few rows might fit into a single strip even without the option.
    ASSERT_TRUE(writer.AddPage(TestPage(16, 300), error));
    ASSERT_TRUE(writer.Close(error));
    // Starts as the wrong answer, so the check below also fails when ReadTiff never sets it.
    bool isBig = !big;
    ASSERT_EQ(ReadTiff(file, &isBig).size(), 1u);
    EXPECT_EQ(isBig, big);
    // Opened once more because ReadTiff does not report strips.
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFNumberOfStrips(tif), 1u);
    TIFFClose(tif);
  }
  // Unknown option values keep the defaults.
  TTiffColour colour = TTiffColour::Palette8;
  TTiffCompression compression = TTiffCompression::Lzw;
  // A refused text must return false and leave the output argument alone; the values set
  // beforehand make an unwanted write visible.
  EXPECT_FALSE(ParseTiffColour("32BitCMYK", colour));
  EXPECT_FALSE(ParseTiffCompression("JBIG", compression));
  EXPECT_EQ(colour, TTiffColour::Palette8);
  EXPECT_EQ(compression, TTiffCompression::Lzw);
  // A file that cannot be made.
  TTiffWriter writer;
  std::string error;
  // The folders don't exist, so Open must fail and also leave a message for the user.
  EXPECT_FALSE(writer.Open(dir.filePath("no/such/folder/x.tif").toStdString(), TTiffOptions(), error));
  EXPECT_FALSE(error.empty());
}

TEST(ToolsRasterTest, Jpeg2000LosslessAndLossy)
{
  QTemporaryDir dir;
  // 100 stands for the lossless coding and is compared exactly; 60 is lossy and gets a tolerance.
  for (long quality : {100L, 60L}) {
    SCOPED_TRACE(quality);
    // Odd sizes with fewer resolution levels than the default; a larger page
    // for the lossy coding, which needs room beside its headers.
    const uint32_t w = quality >= 100 ? 33 : 320, h = quality >= 100 ? 21 : 240;
    const TRasterPage page = TestPage(w, h);
    const std::string file = dir.filePath("page.jp2").toStdString();
    std::string error;
    ASSERT_TRUE(WriteJpeg2000(file, page, quality, error)) << error;

    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_dparameters_t parameters;
    // Fills every decoder field, so it must come before the setup call that reads them.
    opj_set_default_decoder_parameters(&parameters);
    ASSERT_TRUE(opj_setup_decoder(codec, &parameters));
    // OPJ_TRUE opens the stream for reading.
    opj_stream_t* stream = opj_stream_create_default_file_stream(file.c_str(), OPJ_TRUE);
    opj_image_t* image = nullptr;
    // The header has to be read before decoding; it is this call that allocates the image, which
    // the test then owns.
    ASSERT_TRUE(opj_read_header(stream, codec, &image));
    ASSERT_TRUE(opj_decode(codec, stream, image));
    // The loop below indexes three components, so a different count must end the test here.
    ASSERT_EQ(image->numcomps, 3u);
    EXPECT_EQ(image->comps[0].w, w);
    EXPECT_EQ(image->comps[0].h, h);
    int worst = 0;
    double total = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i)
      for (int c = 0; c < 3; ++c) {
        // OpenJPEG keeps one plane per colour while the page interleaves them: green of pixel 10
        // is comps[1].data[10] against FRGB[31]. Inside the loop this error is a number and hides
        // the message string of the same name.
        const int error = std::abs(image->comps[c].data[i] - int(page.FRGB[i * 3 + c]));
        worst = std::max(worst, error);
        total += error;
      }
    if (quality >= 100)
      EXPECT_EQ(worst, 0);
    else
      EXPECT_LT(total / (double(w) * h * 3), 8.0);  // close on the whole; edges may ring
    opj_image_destroy(image);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
  }
  std::string error;
  // A default-constructed page must be refused, not written as an empty picture.
  EXPECT_FALSE(WriteJpeg2000(dir.filePath("empty.jp2").toStdString(), TRasterPage(), 100, error));
}
