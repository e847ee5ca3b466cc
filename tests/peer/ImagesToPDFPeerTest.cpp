// Images to PDF through the engine, checked by independent tools: the
// application's sequence (NewPage, SelectPage, AddImageFromFile, page sized
// to the pixels, DrawImage filling it, save) on every kind of image file must
// give pages of the pixel size (pdfinfo), the images pdfimages lists, the
// source pixels when poppler renders them (lossless inputs), and a file qpdf
// finds clean. Inputs are made by Pillow in a deterministic script; the
// engine's own decoders are compared with Pillow's too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/content/PDFGifImage.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFJpegImage.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/engine/TZembraTestEngine.h"
#include "tests/peer/PeerSupport.h"
#include "support/TestCorpus.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::ReadFile;
using peer::RunTool;

constexpr const char* kPython = "/usr/bin/python3";

// Writes the inputs and, beside each, NAME.ppm: the picture as Pillow decodes
// it (colour samples only: the application's option 0 shows an image without
// its alpha channel, a GIF's transparent index in its colour); CMYK files
// also get NAME.cmyk, the raw CMYK samples. Multi-page TIFFs get NAME-N.ppm.
constexpr const char* kGenerator = R"PY(
import os, struct, sys, zlib
from PIL import Image
d = sys.argv[1]
W, H = 61, 47
rgb = Image.new("RGB", (W, H))
px = rgb.load()
for y in range(H):
    for x in range(W):
        px[x, y] = ((x * 37 + y * 11) % 256, (y * 29 + (x * x) % 17) % 256, ((x ^ y) * 13) % 256)
turned = rgb.rotate(180)
def out(name):
    return os.path.join(d, name)
def ref(img, name):
    if img.mode == "CMYK":
        open(out(name + ".cmyk"), "wb").write(img.tobytes())
    img.convert("RGB").save(out(name + ".ppm"))
def save(img, name, **kw):
    img.save(out(name), **kw)
    src = Image.open(out(name))
    n = getattr(src, "n_frames", 1)
    if n == 1:
        ref(src, name)
    for i in range(n):
        src.seek(i)
        ref(src, name + "-" + str(i + 1))
save(rgb, "rgb.jpg", quality=92)
save(rgb.convert("L"), "grey.jpg", quality=92)
save(rgb.convert("CMYK"), "cmyk.jpg", quality=92)
save(rgb, "progressive.jpg", quality=85, progressive=True)
save(rgb, "rgb8.png")
save(rgb.convert("L"), "grey8.png")
save(rgb.quantize(100), "palette.png")
rgba = rgb.copy()
rgba.putalpha(Image.linear_gradient("L").resize((W, H)))
save(rgba, "alpha.png")
# 16-bit RGB PNG written by hand (Pillow writes 16-bit grey only).
rows = b""
for y in range(H):
    rows += b"\0"
    for x in range(W):
        r, g, b = px[x, y]
        rows += struct.pack(">HHH", r * 257, g * 257, b * 257)
def chunk(t, data):
    return struct.pack(">I", len(data)) + t + data + struct.pack(">I", zlib.crc32(t + data) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 16, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(out("rgb16.png"), "wb").write(png)
ref(rgb, "rgb16.png")
for comp, name in (("tiff_lzw", "lzw"), ("tiff_adobe_deflate", "deflate"), ("packbits", "packbits")):
    save(rgb, "multi-" + name + ".tif", compression=comp, save_all=True, append_images=[turned, rgb.convert("L")])
mono = rgb.convert("L").point(lambda v: 255 if v > 120 else 0).convert("1")
save(mono, "multi-g4.tif", compression="group4", save_all=True, append_images=[mono.rotate(180)])
save(rgb.quantize(128), "plain.gif")
save(rgb.quantize(64), "interlaced.gif", interlace=True)
save(rgb.quantize(32), "transparent.gif", transparency=3)
save(mono, "mono.bmp")
save(rgb.quantize(200), "palette.bmp")
save(rgb.convert("L"), "grey.bmp")
save(rgb, "rgb24.bmp")
)PY";

struct TPixels {
  int Width = 0;
  int Height = 0;
  std::string RGB;
};

// A binary PNM of maxval 255 (P6, P5, or the bitmap P4) as RGB.
TPixels ReadPPM(const std::string& AData) {
  TPixels P;
  std::istringstream In(AData);
  std::string Magic;
  int Max = 255;
  In >> Magic >> P.Width >> P.Height;
  if (Magic != "P4") In >> Max;
  if ((Magic != "P6" && Magic != "P5" && Magic != "P4") || Max != 255 || P.Width <= 0 || P.Height <= 0)
    return TPixels();
  In.get();
  const size_t N = size_t(P.Width) * size_t(P.Height);
  const size_t RowBits = (size_t(P.Width) + 7) / 8;
  std::string Raw(Magic == "P6" ? N * 3 : Magic == "P5" ? N : RowBits * size_t(P.Height), '\0');
  In.read(Raw.data(), static_cast<std::streamsize>(Raw.size()));
  if (In.gcount() != static_cast<std::streamsize>(Raw.size())) return TPixels();
  if (Magic == "P6") {
    P.RGB = Raw;
  } else {
    for (int Y = 0; Y < P.Height; ++Y)
      for (int X = 0; X < P.Width; ++X) {
        char V = Magic == "P5" ? Raw[size_t(Y) * size_t(P.Width) + size_t(X)]
                               : ((uint8_t(Raw[size_t(Y) * RowBits + size_t(X) / 8]) >> (7 - X % 8)) & 1) ? '\0' : '\xFF';
        P.RGB.append(3, V);
      }
  }
  return P;
}

TPixels FromBitmap(const TPDFBitmap24& B) {
  TPixels P;
  P.Width = B.GetWidth();
  P.Height = B.GetHeight();
  for (int32_t Y = 0; Y < P.Height; ++Y)
    for (int32_t X = 0; X < P.Width; ++X) {
      const uint32_t C = B.GetPixel(X, Y);
      P.RGB += char(C & 0xFF);
      P.RGB += char((C >> 8) & 0xFF);
      P.RGB += char((C >> 16) & 0xFF);
    }
  return P;
}

// Largest difference of one component, -1 when the sizes differ.
int WorstDifference(const TPixels& A, const TPixels& B) {
  if (A.Width != B.Width || A.Height != B.Height || A.RGB.size() != B.RGB.size() || A.RGB.empty()) return -1;
  int Worst = 0;
  for (size_t I = 0; I < A.RGB.size(); ++I)
    Worst = std::max(Worst, std::abs(int(uint8_t(A.RGB[I])) - int(uint8_t(B.RGB[I]))));
  return Worst;
}

class ImagesToPDFPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = fs::temp_directory_path() / ("images-to-pdf-" + std::to_string(getpid()));
    fs::create_directories(Dir);
    std::ofstream(Dir / "gen.py") << kGenerator;
    Generated = RunTool({kPython, (Dir / "gen.py").string(), Dir.string()}) == 0;
  }
  static void TearDownTestSuite() {
    if (!std::getenv("TREVALO_KEEP_PEER_FILES")) fs::remove_all(Dir);
  }
  void SetUp() override {
    for (const char* Tool : {"qpdf", "pdfinfo", "pdfimages", "pdftoppm"})
      if (RunTool({Tool, "-v"}) < 0) GTEST_SKIP() << Tool << " is needed";
    if (!Generated) GTEST_SKIP() << "Pillow (python3-pil) is needed to make the inputs";
  }

  // The application's sequence for one image: the first image goes on the
  // document's first page, every further one on a page NewPage appends.
  static int32_t AddPage(test::TTestEngine& E, const fs::path& AFile, int32_t AOptions, bool AFirst) {
    const int32_t Page = AFirst ? 1 : E.NewPage();
    if (Page == 0 || E.SelectPage(Page) != 1) return 0;
    if (E.AddImageFromFile(UTF8ToWide(AFile.string()), AOptions) == 0) return 0;
    const int32_t W = E.ImageWidth();
    const int32_t H = E.ImageHeight();
    if (E.SetPageDimensions(W, H) != 1) return 0;
    return E.DrawImage(0, H, W, H);
  }

  static bool Save(test::TTestEngine& E, const fs::path& APdf) { return E.SaveToFile(UTF8ToWide(APdf.string())) == 1; }

  static std::string Tool(const std::vector<std::string>& AArgv) {
    const fs::path Out = Dir / "tool.txt";
    if (RunTool(AArgv, Out.string()) != 0) return "<failed>";
    return ReadFile(Out);
  }

  // "W x H" of every page's MediaBox as pdfinfo prints it.
  static std::vector<std::string> MediaBoxes(const fs::path& APdf, int APages) {
    std::istringstream In(Tool({"pdfinfo", "-box", "-f", "1", "-l", std::to_string(APages), APdf.string()}));
    std::vector<std::string> Boxes;
    for (std::string Line; std::getline(In, Line);) {
      const size_t At = Line.find("MediaBox:");
      if (Line.rfind("Page", 0) != 0 || At == std::string::npos) continue;
      std::istringstream Numbers(Line.substr(At + 9));
      double X0, Y0, X1, Y1;
      Numbers >> X0 >> Y0 >> X1 >> Y1;
      char Text[64];
      std::snprintf(Text, sizeof Text, "%.2f x %.2f", X1 - X0, Y1 - Y0);
      Boxes.push_back(Text);
    }
    return Boxes;
  }

  // pdfimages -list rows as "width height color bpc".
  static std::vector<std::string> ImageRows(const fs::path& APdf) {
    std::istringstream In(Tool({"pdfimages", "-list", APdf.string()}));
    std::vector<std::string> Rows;
    std::string Line;
    std::getline(In, Line);
    std::getline(In, Line);
    while (std::getline(In, Line)) {
      std::istringstream F(Line);
      std::string Page, Num, Type, W, H, Color, Comp, Bpc;
      F >> Page >> Num >> Type >> W >> H >> Color >> Comp >> Bpc;
      if (Type == "image") Rows.push_back(W + " " + H + " " + Color + " " + Bpc);
    }
    return Rows;
  }

  // The page as poppler paints it, one pixel a point: the region of AW x AH
  // points at (AX, AY) from the top-left corner (the whole page when AW is
  // 0). Poppler smooths images drawn at their own size, so the page is
  // painted five times larger and the centre of each 5 x 5 block is taken:
  // there the smoothing gives the image's own sample.
  static TPixels Render(const fs::path& APdf, int APage, int AX = 0, int AY = 0, int AW = 0, int AH = 0) {
    constexpr int kFactor = 5;
    const fs::path Prefix = Dir / "render";
    std::vector<std::string> Argv = {"pdftoppm", "-r", std::to_string(72 * kFactor), "-f", std::to_string(APage),
                                     "-l", std::to_string(APage), "-singlefile"};
    if (AW > 0)
      Argv.insert(Argv.end(), {"-x", std::to_string(AX * kFactor), "-y", std::to_string(AY * kFactor), "-W",
                               std::to_string(AW * kFactor), "-H", std::to_string(AH * kFactor)});
    Argv.insert(Argv.end(), {APdf.string(), Prefix.string()});
    if (RunTool(Argv) != 0) return TPixels();
    const TPixels Big = ReadPPM(ReadFile(Prefix.string() + ".ppm"));
    TPixels P;
    P.Width = Big.Width / kFactor;
    P.Height = Big.Height / kFactor;
    for (int Y = 0; Y < P.Height; ++Y)
      for (int X = 0; X < P.Width; ++X)
        P.RGB += Big.RGB.substr((size_t(Y * kFactor + kFactor / 2) * size_t(Big.Width) + size_t(X * kFactor + kFactor / 2)) * 3, 3);
    return P;
  }

  static TPixels Crop(const TPixels& A, int AX, int AY, int AW, int AH) {
    TPixels P;
    P.Width = AW;
    P.Height = AH;
    for (int Y = AY; Y < AY + AH; ++Y) P.RGB += A.RGB.substr((size_t(Y) * size_t(A.Width) + size_t(AX)) * 3, size_t(AW) * 3);
    return P;
  }

  static TPixels Reference(const std::string& AName) { return ReadPPM(ReadFile(Dir / (AName + ".ppm"))); }

  static inline fs::path Dir;
  static inline bool Generated = false;
};

// One input file, its pages and what the tools must report.
struct TInput {
  const char* File;
  int Pages;             // TIFF pages added (option 0, then 2, 3, ...)
  const char* Listed;    // pdfimages colour and bits of the first image
  int Tolerance;         // rendered against Pillow's pixels
};

TEST_F(ImagesToPDFPeerTest, EveryKindOfImageBecomesPagesOfItsPixelSize) {
  const TInput Inputs[] = {
      {"rgb.jpg", 1, "rgb 8", 3},
      {"grey.jpg", 1, "gray 8", 3},
      {"cmyk.jpg", 1, "cmyk 8", -1},  // compared in CMYK below
      {"progressive.jpg", 1, "rgb 8", 3},
      {"rgb8.png", 1, "rgb 8", 0},
      {"grey8.png", 1, "gray 8", 0},
      {"palette.png", 1, "index 8", 0},
      {"alpha.png", 1, "rgb 8", 1},
      {"rgb16.png", 1, "rgb 16", 0},
      {"multi-lzw.tif", 3, "rgb 8", 0},
      {"multi-deflate.tif", 3, "rgb 8", 0},
      {"multi-packbits.tif", 3, "rgb 8", 0},
      {"multi-g4.tif", 2, "gray 1", 0},
      {"plain.gif", 1, "rgb 8", 0},
      {"interlaced.gif", 1, "rgb 8", 0},
      {"transparent.gif", 1, "rgb 8", 0},
      {"mono.bmp", 1, nullptr, 0},
      {"palette.bmp", 1, nullptr, 0},
      {"grey.bmp", 1, nullptr, 0},
      {"rgb24.bmp", 1, "rgb 8", 0},
  };
  // All inputs into one document, as the application does for a list.
  test::TTestEngine E;
  std::vector<std::string> RefNames;
  int Pages = 0;
  for (const TInput& In : Inputs) {
    SCOPED_TRACE(In.File);
    for (int P = 1; P <= In.Pages; ++P) {
      ASSERT_EQ(AddPage(E, Dir / In.File, P == 1 ? 0 : P, Pages == 0), 1);
      ++Pages;
      RefNames.push_back(std::string(In.File) + (In.Pages > 1 ? "-" + std::to_string(P) : ""));
    }
  }
  EXPECT_EQ(E.PageCount(), Pages);
  // A 16-bit PNG needs PDF 1.5.
  EXPECT_EQ(TZembraTestAccess::State(E).SelDoc->Version(), "1.5");
  const fs::path Pdf = Dir / "all.pdf";
  ASSERT_TRUE(Save(E, Pdf));
  EXPECT_EQ(RunTool({"qpdf", "--check", Pdf.string()}, (Dir / "qpdf.txt").string()), 0) << ReadFile(Dir / "qpdf.txt");
  EXPECT_EQ(ReadFile(Pdf).substr(0, 8), "%PDF-1.5");

  const std::vector<std::string> Boxes = MediaBoxes(Pdf, Pages);
  ASSERT_EQ(static_cast<int>(Boxes.size()), Pages);
  const std::vector<std::string> Rows = ImageRows(Pdf);
  int Page = 0;
  size_t Row = 0;
  for (const TInput& In : Inputs) {
    for (int P = 1; P <= In.Pages; ++P, ++Page) {
      const std::string Name = RefNames[static_cast<size_t>(Page)];
      SCOPED_TRACE(Name);
      const TPixels Want = Reference(Name);
      ASSERT_GT(Want.Width, 0);
      char Size[64];
      std::snprintf(Size, sizeof Size, "%.2f x %.2f", double(Want.Width), double(Want.Height));
      EXPECT_EQ(Boxes[static_cast<size_t>(Page)], Size);
      // Every page shows one image of the pixel size (a soft mask is listed
      // after its image).
      ASSERT_LT(Row, Rows.size());
      const std::string Dim = std::to_string(Want.Width) + " " + std::to_string(Want.Height) + " ";
      EXPECT_EQ(Rows[Row].substr(0, Dim.size()), Dim);
      if (In.Listed && P == 1) EXPECT_EQ(Rows[Row].substr(Dim.size()), In.Listed);
      ++Row;
      while (Row < Rows.size() && Rows[Row].find("smask") != std::string::npos) ++Row;
      if (In.Tolerance < 0) continue;
      const int Worst = WorstDifference(Render(Pdf, Page + 1), Want);
      EXPECT_GE(Worst, 0);
      EXPECT_LE(Worst, In.Tolerance);
    }
  }

  // The CMYK JPEG (page 3) painted in CMYK by mupdf: Pillow's CMYK samples.
  const fs::path Pam = Dir / "cmyk.pam";
  ASSERT_EQ(RunTool({"mutool", "draw", "-q", "-r", "72", "-c", "cmyk", "-o", Pam.string(), Pdf.string(), "3"}), 0);
  const std::string Painted = ReadFile(Pam);
  const std::string Samples = ReadFile(Dir / "cmyk.jpg.cmyk");
  const size_t Header = Painted.find("ENDHDR\n");
  ASSERT_NE(Header, std::string::npos);
  ASSERT_EQ(Painted.size() - Header - 7, Samples.size());
  int Worst = 0;
  for (size_t I = 0; I < Samples.size(); ++I)
    Worst = std::max(Worst, std::abs(int(uint8_t(Painted[Header + 7 + I])) - int(uint8_t(Samples[I]))));
  EXPECT_LE(Worst, 3);
}

TEST_F(ImagesToPDFPeerTest, EngineDecodersAgreeWithPillowAndDamagedFilesFailCleanly) {
  struct TCase {
    const char* File;
    int Tolerance;
  } Cases[] = {
      {"rgb.jpg", 2},     {"grey.jpg", 2},        {"cmyk.jpg", -1},       {"progressive.jpg", 2},
      {"plain.gif", 0},   {"interlaced.gif", 0},  {"transparent.gif", 0}, {"mono.bmp", 0},
      {"palette.bmp", 0}, {"grey.bmp", 0},        {"rgb24.bmp", 0},
  };
  auto Decode = [](const ByteString& AData, TPDFBitmap24& AOut) {
    TMemoryStream In(AData);
    switch (TPDFImage::DetectImageType(In)) {
      case itJPEG: {
        TPDFJPEGImage J;
        return J.LoadFromStream(In) && J.AssignTo(AOut);
      }
      case itGIF: {
        TPDFGIFDecoder G;
        G.LoadFromString(AData);
        return !G.GetError() && G.SaveToBitmap(AOut);
      }
      case itBMP: {
        TPDFDIBitmap B;
        return B.LoadFromString(AData) && B.ToBitmap24(AOut);
      }
      default:
        return false;
    }
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File);
    const ByteString Data = ReadFile(Dir / C.File);
    TPDFBitmap24 Mine;
    ASSERT_TRUE(Decode(Data, Mine));
    // CMYK turns into RGB through the engine's colour management, unlike
    // Pillow's: only the size is compared there (the samples are checked
    // through mupdf above).
    const TPixels Want = Reference(C.File);
    if (C.Tolerance < 0) {
      EXPECT_EQ(Mine.GetWidth(), Want.Width);
      EXPECT_EQ(Mine.GetHeight(), Want.Height);
    } else {
      const int Worst = WorstDifference(FromBitmap(Mine), Want);
      EXPECT_GE(Worst, 0);
      EXPECT_LE(Worst, C.Tolerance);
    }
    // Cut files and files with a damaged body decode to nothing or to a
    // picture of the declared size; never more.
    for (size_t Cut : {size_t(12), Data.size() / 3, Data.size() - 5}) {
      TPDFBitmap24 Part;
      if (Decode(Data.substr(0, Cut), Part)) {
        EXPECT_EQ(Part.GetWidth(), Mine.GetWidth());
        EXPECT_EQ(Part.GetHeight(), Mine.GetHeight());
      }
    }
    ByteString Scrambled = Data;
    for (size_t I = Data.size() / 2; I < Data.size(); I += 7) Scrambled[I] = char(Scrambled[I] ^ 0x5A);
    TPDFBitmap24 Part;
    if (Decode(Scrambled, Part)) EXPECT_LE(int64_t(Part.GetWidth()) * Part.GetHeight(), int64_t(61) * 47);
    // Through the engine a damaged file is refused or makes a whole image.
    test::TTestEngine E;
    const int32_t ID = E.AddImageFromString(Data.substr(0, Data.size() / 3), 0);
    if (ID != 0) EXPECT_GT(E.ImageWidth(), 0);
    else EXPECT_EQ(E.ImageCount(), 0);
  }
}

// The corpus images through the whole road: each becomes a page whose
// rendering is the picture netpbm (PNG) or libtiff (TIFF) decodes, or it is
// refused without a page change.
TEST_F(ImagesToPDFPeerTest, CorpusImagesRenderAsTheirDecodersShowThemOrAreRefused) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  if (RunTool({"pngtopam", "-version"}) < 0 || RunTool({"tifftopnm", "-version"}) < 0)
    GTEST_SKIP() << "netpbm is needed";
  // Codings the engine does not embed: refused, never shown wrongly.
  const std::vector<std::string> Refused = {
      "logluv-3c-16b.tiff", "ojpeg_single_strip_no_rowsperstrip.tiff", "ojpeg_zackthecat_subsamp22_single_strip.tiff",
      "quad-tile.jpg.tiff", "test_float64_predictor2_be_lzw.tif", "test_float64_predictor2_le_lzw.tif",
      "tiff_with_subifd_chain.tif", "webp_lossless_rgba_alpha_fully_opaque.tif"};
  std::vector<fs::path> Files;
  for (const char* Sub : {"pngsuite", "libtiff"})
    for (const auto& Entry : fs::directory_iterator(fs::path(TREVALO_CORPUS_DIR) / "images" / Sub)) {
      const std::string Ext = Entry.path().extension().string();
      if (Ext == ".png" || Ext == ".tif" || Ext == ".tiff") Files.push_back(Entry.path());
    }
  std::sort(Files.begin(), Files.end());
  ASSERT_GT(Files.size(), 80u);
  int Shown = 0;
  for (const fs::path& File : Files) {
    const std::string Name = File.filename().string();
    SCOPED_TRACE(Name);
    test::TTestEngine E;
    const int32_t Result = AddPage(E, File, 0, true);
    if (Result == 0) {
      // A refused image leaves the document without images.
      EXPECT_EQ(E.ImageCount(), 0);
      EXPECT_NE(std::find(Refused.begin(), Refused.end(), Name), Refused.end()) << "unexpectedly refused";
      continue;
    }
    const fs::path Pdf = Dir / "corpus.pdf";
    ASSERT_TRUE(Save(E, Pdf));
    ASSERT_EQ(RunTool({"qpdf", "--check", Pdf.string()}), 0);
    ++Shown;
    // Pictures above three million pixels (the two large fax pages and a
    // 7795 x 3122 LZW strip) are checked by qpdf only: painting them five
    // times larger takes long, and poppler's fax decoder rejects rows of the
    // fax pages, as it does in libtiff's own tiff2pdf output of them. The
    // decoders' tests compare them with libtiff.
    if (int64_t(E.ImageWidth()) * E.ImageHeight() > 3000000) continue;
    // The reference: netpbm's decoding in 8 bits. The application adds
    // images with option 0, which shows the colour samples without the
    // alpha channel.
    const bool Png = File.extension() == ".png";
    const fs::path Decoded = Dir / "decoded.pnm";
    if (Png)
      ASSERT_EQ(RunTool({"pngtopam", File.string()}, Decoded.string()), 0);
    else if (RunTool({"tifftopnm", "-byrow", File.string()}, Decoded.string()) != 0) {
      // Layouts netpbm does not read (grey with alpha) go through libtiff's
      // RGBA conversion first.
      const fs::path RGBA = Dir / "rgba.tif";
      ASSERT_EQ(RunTool({"tiff2rgba", "-c", "none", File.string(), RGBA.string()}), 0);
      ASSERT_EQ(RunTool({"tifftopnm", "-byrow", RGBA.string()}, Decoded.string()), 0);
    }
    const fs::path Depth = Dir / "depth.pnm";
    ASSERT_EQ(RunTool({"pamdepth", "255", Decoded.string()}, Depth.string()), 0);
    const TPixels Want = ReadPPM(ReadFile(Depth));
    ASSERT_GT(Want.Width, 0);
    // Large pictures are compared in a middle region.
    const int CW = std::min(Want.Width, 160), CH = std::min(Want.Height, 160);
    const int CX = (Want.Width - CW) / 2, CY = (Want.Height - CH) / 2;
    const int Worst = WorstDifference(Render(Pdf, 1, CX, CY, CW, CH), Crop(Want, CX, CY, CW, CH));
    EXPECT_GE(Worst, 0);
    // 16-bit samples are cut to 8 bits by both sides, maybe rounding apart.
    EXPECT_LE(Worst, 1);
  }
  EXPECT_GT(Shown, 70);
}

// The paper table of SetPageSize against pdfinfo's page boxes.
TEST_F(ImagesToPDFPeerTest, PaperSizesAgreeWithPdfinfo) {
  test::TTestEngine E;
  for (size_t I = 0; I < PaperSizes.size(); ++I) {
    if (I > 0) ASSERT_NE(E.NewPage(), 0);
    ASSERT_EQ(E.SetPageSize(AnsiToWide(PaperSizes[I].Name) + (I % 2 ? u" landscape" : u"")), 1);
  }
  const fs::path Pdf = Dir / "papers.pdf";
  ASSERT_TRUE(Save(E, Pdf));
  ASSERT_EQ(RunTool({"qpdf", "--check", Pdf.string()}), 0);
  const std::vector<std::string> Boxes = MediaBoxes(Pdf, static_cast<int>(PaperSizes.size()));
  ASSERT_EQ(Boxes.size(), PaperSizes.size());
  for (size_t I = 0; I < PaperSizes.size(); ++I) {
    SCOPED_TRACE(PaperSizes[I].Name);
    double W = PaperSizes[I].Width / 25.4 * 72;
    double H = PaperSizes[I].Height / 25.4 * 72;
    if (I % 2 && std::string(PaperSizes[I].Name) != "LEDGER") std::swap(W, H);
    // The file holds four decimals; pdfinfo rounds them to two.
    double GotW = 0, GotH = 0;
    ASSERT_EQ(std::sscanf(Boxes[I].c_str(), "%lf x %lf", &GotW, &GotH), 2);
    EXPECT_NEAR(GotW, W, 0.0051);
    EXPECT_NEAR(GotH, H, 0.0051);
  }
}

// Page rotation and the page-tree changes keep the file clean and the pages
// in the right order.
TEST_F(ImagesToPDFPeerTest, RotatedAndResizedPagesStayClean) {
  test::TTestEngine E;
  ASSERT_EQ(E.NewPages(3), 4);
  for (int32_t P = 1; P <= 4; ++P) {
    ASSERT_EQ(E.SelectPage(P), 1);
    ASSERT_EQ(E.SetPageDimensions(100 + P, 200), 1);
  }
  ASSERT_EQ(E.SelectPage(2), 1);
  ASSERT_EQ(E.RotatePage(90), 1);
  ASSERT_EQ(E.SelectPage(4), 1);
  ASSERT_EQ(E.RotatePage(270), 1);
  const fs::path Pdf = Dir / "rotated.pdf";
  ASSERT_TRUE(Save(E, Pdf));
  ASSERT_EQ(RunTool({"qpdf", "--check", Pdf.string()}), 0);
  const std::string Info = Tool({"pdfinfo", "-f", "1", "-l", "4", Pdf.string()});
  for (const char* Want : {"Page    1 rot:   0", "Page    2 rot:   90", "Page    3 rot:   0", "Page    4 rot:   270"})
    EXPECT_NE(Info.find(Want), std::string::npos) << Want << "\n" << Info;
  const std::vector<std::string> Boxes = MediaBoxes(Pdf, 4);
  EXPECT_EQ(Boxes, (std::vector<std::string>{"101.00 x 200.00", "102.00 x 200.00", "103.00 x 200.00",
                                             "104.00 x 200.00"}));
}

// Moving, deleting and cloning pages keep the file clean and the pages in
// the order asked for (each page is told apart by its width).
TEST_F(ImagesToPDFPeerTest, MovedDeletedAndClonedPagesKeepTheirOrder) {
  test::TTestEngine E;
  ASSERT_EQ(E.NewPages(4), 5);
  for (int32_t P = 1; P <= 5; ++P) {
    ASSERT_EQ(E.SelectPage(P), 1);
    ASSERT_EQ(E.SetPageDimensions(100 + P, 200), 1);
  }
  ASSERT_EQ(E.SelectPage(1), 1);
  EXPECT_EQ(E.MovePage(5), 1);       // 102 103 104 105 101
  EXPECT_EQ(E.MovePage(6), 0);       // no such place: nothing moves
  EXPECT_EQ(E.DeletePages(2, 2), 3);  // 102 105 101
  EXPECT_EQ(E.ClonePages(1, 2, 1), 1);  // 102 105 101 102 105
  ASSERT_EQ(E.PageCount(), 5);
  ASSERT_EQ(E.SelectPage(3), 1);
  ASSERT_EQ(E.RotatePage(180), 1);
  const fs::path Pdf = Dir / "arranged.pdf";
  ASSERT_TRUE(Save(E, Pdf));
  EXPECT_EQ(RunTool({"qpdf", "--check", Pdf.string()}, (Dir / "qpdf.txt").string()), 0) << ReadFile(Dir / "qpdf.txt");
  EXPECT_EQ(MediaBoxes(Pdf, 5), (std::vector<std::string>{"102.00 x 200.00", "105.00 x 200.00", "101.00 x 200.00",
                                                          "102.00 x 200.00", "105.00 x 200.00"}));
  EXPECT_NE(Tool({"pdfinfo", "-f", "3", "-l", "3", Pdf.string()}).find("Page    3 rot:   180"), std::string::npos);
}

}  // namespace
}  // namespace zembra
