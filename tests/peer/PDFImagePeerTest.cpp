// Peer check of image objects: a one-page PDF of the image's pixel size that
// shows one image made from a file must pass `qpdf --check`, and mupdf must
// paint the same pixels as netpbm decodes from the source (on white,
// for images with transparency).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/content/PDFGifImage.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFImageTestSupport.h"
#include "pdf/content/PDFJpegImage.h"
#include "pdf/content/TIFFTestSupport.h"
#include "tests/peer/PeerSupport.h"
#include "support/TestCorpus.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::ReadFile;
using peer::RunTool;

struct TPixels {
  int Width = 0;
  int Height = 0;
  std::string RGB;
};

// A binary PPM (P6, maxval 255).
TPixels ReadPPM(const std::string& AData) {
  // Starts as 0 x 0 with no pixels, and that is what a file without the P6 mark gives back, so a
  // bad rendering shows up in Check as a size mismatch.
  TPixels P;
  size_t Pos = 0;
  auto Token = [&]() {
    while (Pos < AData.size()) {
      // A '#' where a token should start runs to the end of its line; the newline itself is then
      // skipped as blank space.
      if (AData[Pos] == '#') {
        while (Pos < AData.size() && AData[Pos] != '\n') ++Pos;
      } else if (std::isspace(static_cast<unsigned char>(AData[Pos]))) {
        ++Pos;
      } else {
        break;
      }
    }
    const size_t Start = Pos;
    while (Pos < AData.size() && !std::isspace(static_cast<unsigned char>(AData[Pos]))) ++Pos;
    return AData.substr(Start, Pos - Start);
  };
  if (Token() != "P6") return P;
  P.Width = std::atoi(Token().c_str());
  P.Height = std::atoi(Token().c_str());
  // A fresh TPixels drops the width and height already read, so another maxval also gives 0 x 0.
  if (Token() != "255") return TPixels();
  // Exactly one whitespace byte ends the header. Skipping a whole run would eat pixels, since a
  // sample of 0x20 or 0x0A looks like a blank.
  ++Pos;
  // substr stops at the end of the data, so a truncated file gives a short RGB, which the size
  // comparison in Check catches.
  P.RGB = AData.substr(Pos, size_t(P.Width) * size_t(P.Height) * 3);
  return P;
}

// Any binary PNM of maxval 255 (or a bitmap) as RGB.
TPixels ToRGB(const tifftest::TPNM& A) {
  TPixels P;
  P.Width = A.Width;
  P.Height = A.Height;
  const size_t N = size_t(A.Width) * size_t(A.Height);
  if (A.Kind == '6') {
    P.RGB = A.Pixels.substr(0, N * 3);
  } else if (A.Kind == '5') {
    for (size_t i = 0; i < N && i < A.Pixels.size(); ++i) P.RGB += std::string(3, A.Pixels[i]);
  } else if (A.Kind == '4') {
    // Bitmap rows are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes.
    const size_t Row = (size_t(A.Width) + 7) / 8;
    for (int y = 0; y < A.Height; ++y)
      for (int x = 0; x < A.Width; ++x) {
        const size_t At = size_t(y) * Row + size_t(x) / 8;
        // The leftmost pixel is the highest bit and a set bit is black: x = 9 reads byte 1,
        // shifted right by 6. A byte past the end of the data counts as white.
        const bool Black = At < A.Pixels.size() && ((uint8_t(A.Pixels[At]) >> (7 - x % 8)) & 1);
        P.RGB += std::string(3, Black ? '\0' : '\xFF');
      }
  }
  return P;
}

class PDFImagePeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    Dir = fs::temp_directory_path() / ("image-peer-" + std::to_string(getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override {
    if (!std::getenv("TREVALO_KEEP_PEER_FILES")) fs::remove_all(Dir);
  }

  // Makes the image, writes the page, checks it and compares its pixels to
  // the source's (within ATolerance a component; not at all when negative).
  void Check(const std::string& AName, const std::string& ASource, int32_t AOptions, int ATolerance) {
    SCOPED_TRACE(AName);
    // Doc is declared before Image so that it outlives it: Image is given a pointer to Doc.S.
    imagetest::TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im0");
    TMemoryStream In(ASource);
    // A failed ASSERT leaves only Check, so the calling test goes on to its next image.
    ASSERT_EQ(Image.NewImageFromStream(In, AOptions), 1);
    const fs::path Pdf = Dir / (AName + ".pdf");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before qpdf opens it.
    std::ofstream(Pdf, std::ios::binary) << Doc.OnePagePDF(Image, Image.GetWidth(), Image.GetHeight());
    EXPECT_EQ(RunTool({"qpdf", "--check", Pdf.string()}, (Dir / "qpdf.txt").string()), 0)
        << ReadFile(Dir / "qpdf.txt");

    if (ATolerance < 0) return;
    const fs::path Rendered = Dir / (AName + ".ppm");
    // At 72 dpi one point of the page becomes one pixel, so a page sized in image pixels renders
    // without scaling and can be compared byte for byte.
    ASSERT_EQ(RunTool({"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", Rendered.string(), Pdf.string()},
                      (Dir / "mutool.txt").string()),
              0);
    const fs::path Src = Dir / (AName + ".src");
    std::ofstream(Src, std::ios::binary) << ASource;
    // The source decoded by netpbm, transparency mixed with white, as 8-bit RGB.
    std::vector<std::string> Decoder;
    // The decoder is chosen by the leading bytes, not by AName; rfind from position 0 matches only
    // at the start. Whatever matches no signature is taken for a TIFF.
    if (ASource.rfind("\x89PNG", 0) == 0)
      Decoder = {"pngtopam", "-mix", "-background=white"};
    else if (ASource.rfind("GIF", 0) == 0)
      Decoder = {"giftopnm"};
    else if (ASource.rfind("BM", 0) == 0)
      Decoder = {"bmptopnm"};
    else if (ASource.rfind("\xFF\xD8", 0) == 0)
      Decoder = {"jpegtopnm"};
    else
      Decoder = {"tifftopnm"};
    Decoder.push_back(Src.string());
    const fs::path Decoded = Dir / (AName + "-decoded.pnm");
    const fs::path Depth8 = Dir / (AName + "-8.pnm");
    ASSERT_EQ(RunTool(Decoder, Decoded.string()), 0);
    // Brings the samples to maxval 255, the depth ReadPPM accepts from the rendering; a 16-bit
    // source would otherwise have two bytes a sample.
    ASSERT_EQ(RunTool({"pamdepth", "255", Decoded.string()}, Depth8.string()), 0);
    const TPixels Got = ReadPPM(ReadFile(Rendered));
    const TPixels Want = ToRGB(tifftest::ReadPNM(Depth8.string()));
    ASSERT_EQ(Got.Width, Want.Width);
    ASSERT_EQ(Got.Height, Want.Height);
    // The loop below indexes both strings with one counter, so equal lengths must be settled
    // first.
    ASSERT_EQ(Got.RGB.size(), Want.RGB.size());
    // Keeps the largest difference of any component, so one wrong pixel is not averaged away. The
    // casts to uint8_t matter where char is signed: 0xFF against 0x00 must count as 255, not 1.
    int Worst = 0;
    for (size_t i = 0; i < Got.RGB.size(); ++i)
      Worst = std::max(Worst, std::abs(int(uint8_t(Got.RGB[i])) - int(uint8_t(Want.RGB[i]))));
    EXPECT_LE(Worst, ATolerance);
  }

  static std::string Corpus(const std::string& ARelative) {
    return ReadFile(fs::path(TREVALO_CORPUS_DIR) / "images" / ARelative);
  }

  fs::path Dir;
};

TEST_F(PDFImagePeerTest, ImagesOfEveryKindPassQpdfAndPaintTheirPixels) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  if (!tifftest::ToolInstalled("qpdf") || !tifftest::ToolInstalled("mutool") || !tifftest::ToolInstalled("pngtopam"))
    GTEST_SKIP() << "qpdf, mutool and netpbm are needed";

  Check("png-rgb", Corpus("pngsuite/basn2c08.png"), 0, 0);
  Check("png-grey", Corpus("pngsuite/basn0g08.png"), 0, 0);
  Check("png-grey-1bit", Corpus("pngsuite/basn0g01.png"), 0, 0);
  Check("png-palette", Corpus("pngsuite/basn3p08.png"), 0, 0);
  // Reducing 16 bits to 8 may round differently in the two tools, hence a tolerance of 1 here and
  // for the 16-bit grey TIFF.
  Check("png-16bit", Corpus("pngsuite/basn2c16.png"), 0, 1);
  Check("png-alpha", Corpus("pngsuite/basn6a08.png"), 6, 2);
  Check("tiff-rgb", Corpus("libtiff/rgb-3c-8b.tiff"), 0, 0);
  Check("tiff-grey16", Corpus("libtiff/minisblack-1c-16b.tiff"), 0, 1);
  Check("tiff-palette", Corpus("libtiff/palette-1c-4b.tiff"), 0, 0);
  Check("tiff-lzw", Corpus("libtiff/lzw-single-strip.tiff"), 0, 0);
  Check("tiff-miniswhite", Corpus("libtiff/miniswhite-1c-1b.tiff"), 0, 0);

  // TIFF codings written by libtiff's tiffcp, in several strips.
  const std::string RGB = (fs::path(TREVALO_CORPUS_DIR) / "images/libtiff/rgb-3c-8b.tiff").string();
  const std::string MonoTIFF = (fs::path(TREVALO_CORPUS_DIR) / "images/libtiff/miniswhite-1c-1b.tiff").string();
  // Options go to tiffcp ahead of the file names, where -r sets the rows per strip. A Tolerance of
  // -1 makes Check stop after qpdf.
  const struct {
    const char* Name;
    std::string Source;
    std::vector<std::string> Options;
    int Tolerance;
  } Codings[] = {
      {"tiffcp-g4", MonoTIFF, {"-c", "g4"}, 0},
      // mupdf's fax decoder paints one of these strips wrongly although
      // poppler's pdfimages decodes every strip to the source rows: checked
      // by qpdf only.
      {"tiffcp-g4-strips", MonoTIFF, {"-c", "g4", "-r", "20"}, -1},
      {"tiffcp-g3-strips", MonoTIFF, {"-c", "g3:2d", "-r", "20"}, -1},
      {"tiffcp-lzw-predictor", RGB, {"-c", "lzw:2", "-r", "16"}, 0},
      {"tiffcp-zip-predictor", RGB, {"-c", "zip:2", "-r", "16"}, 0},
      {"tiffcp-packbits", RGB, {"-c", "packbits", "-r", "16"}, 0},
      {"tiffcp-packbits-mono", MonoTIFF, {"-c", "packbits"}, 0},
  };
  // tiffcp is looked for separately, so without it only these codings are left out.
  if (tifftest::ToolInstalled("tiffcp")) {
    for (const auto& C : Codings) {
      std::vector<std::string> Argv = {"tiffcp"};
      Argv.insert(Argv.end(), C.Options.begin(), C.Options.end());
      const fs::path Out = Dir / (std::string(C.Name) + ".tif");
      Argv.push_back(C.Source);
      Argv.push_back(Out.string());
      ASSERT_EQ(RunTool(Argv, (Dir / "tiffcp.txt").string()), 0) << C.Name;
      Check(C.Name, ReadFile(Out), 0, C.Tolerance);
    }
  }

  // Files made here: bitmaps, a GIF and a multi-strip TIFF.
  imagetest::TBmpSpec Mono;
  Mono.Width = 10;
  Mono.Height = 3;
  Mono.Bits = 1;
  Mono.Palette = {0xFFFFFF, 0x000000};
  // Index 1 is black: F0 C0 gives four black, four white and two black pixels, and the low six
  // bits of the second byte lie beyond the width of 10. The explicit lengths keep the zero bytes,
  // which would otherwise end the string.
  Mono.PixelData = imagetest::BottomUp({ByteString("\xF0\xC0", 2), ByteString("\x0F\x00", 2), ByteString("\xAA\x40", 2)});
  Check("bmp-1bit", imagetest::MakeBMP(Mono), 0, 0);
  imagetest::TBmpSpec Four = Mono;
  Four.Bits = 4;
  Four.Palette = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
  // Needed because the palette is shorter than the 16 entries that 4 bits imply.
  Four.ColorsUsed = 4;
  // Two pixels share a byte, high half first: 01 23 is indexes 0, 1, 2, 3. Ten pixels fill five
  // bytes.
  Four.PixelData = imagetest::BottomUp(
      {ByteString("\x01\x23\x01\x23\x01", 5), ByteString("\x32\x10\x32\x10\x32", 5), ByteString("\x00\x11\x22\x33\x00", 5)});
  Check("bmp-4bit", imagetest::MakeBMP(Four), 0, 0);
  imagetest::TBmpSpec True = Mono;
  True.Width = 2;
  True.Height = 2;
  True.Bits = 32;
  True.Palette = {};
  // Each pixel is blue, green, red and an unused byte: 10 20 30 00 has red 0x30. No colour value
  // repeats, so swapped channels or rows would show.
  True.PixelData = imagetest::BottomUp({ByteString("\x10\x20\x30\x00\x40\x50\x60\x00", 8),
                                        ByteString("\x70\x80\x90\x00\xA0\xB0\xC0\x00", 8)});
  Check("bmp-32bit", imagetest::MakeBMP(True), 0, 0);

  TPDFBitmap24 Bitmap;
  // The 35 pixels need at most 35 colours, which fit a GIF palette of 256, so the GIF can be held
  // to a tolerance of 0. The largest components, 6 * 36 = 216 and 4 * 60 = 240, fit a byte.
  ASSERT_TRUE(Bitmap.SetSize(7, 5));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) Bitmap.SetPixel(x, y, uint8_t(x * 36), uint8_t(y * 60), uint8_t((x + y) % 2 * 255));
  TPDFGIFWriter Writer;
  Writer.Assign(Bitmap);
  TMemoryStream GIF;
  ASSERT_TRUE(Writer.SaveToStream(GIF));
  Check("gif", GIF.DataString(), 0, 0);

  // JPEG files are embedded as they are: the two decoders may differ a little.
  for (bool Grey : {false, true}) {
    TPDFJPEGImage JPEG;
    JPEG.Assign(Bitmap);
    JPEG.SetGrayscale(Grey);
    TMemoryStream File;
    JPEG.SaveToStream(File);
    Check(Grey ? "jpeg-grey" : "jpeg-rgb", File.DataString(), 0, 8);
  }

  tifftest::TTiffBuilder B;
  std::vector<uint32_t> Offsets, Counts;
  // Strips of 10, 10 and 5 rows of 4 grey bytes make up the 25 rows. Each is coded on its own, as
  // TIFF restarts LZW with every strip.
  for (int s = 0; s < 3; ++s) {
    ByteString Rows;
    for (int i = 0; i < (s == 2 ? 5 : 10) * 4; ++i) Rows += char((s * 80 + i * 7) & 0xFF);
    const ByteString Coded = tifftest::LZWEncode(Rows);
    Offsets.push_back(B.AddData(Coded));
    // The count is the coded size, not the 40 or 20 bytes of the rows.
    Counts.push_back(uint32_t(Coded.size()));
  }
  // Tags stand in ascending order, as TIFF requires. 278 gives 10 rows per strip, so a reader must
  // work out that the last strip has only 25 - 20 = 5.
  B.AddIFD({B.Long(256, {4}), B.Long(257, {25}), B.Short(258, {8}), B.Short(259, {5}), B.Short(262, {1}),
            B.Long(273, Offsets), B.Short(277, {1}), B.Long(278, {10}), B.Long(279, Counts)});
  Check("tiff-strips", B.Data(), 0, 0);
}

}  // namespace
}  // namespace zembra
