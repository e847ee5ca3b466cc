// Metafiles to PDF checked by independent tools: the EMF and WMF files that
// LibreOffice wrote (tests/fixtures/metafiles, made by make_metafiles.py)
// become pages through the application's images-to-PDF sequence; qpdf finds
// the file clean, poppler and MuPDF render every page non-blank without a
// word on standard error, the pages look like LibreOffice's own PNG export of
// the documents, pdftotext gives back their text (Greek through a subset
// font), and pdffonts shows the fonts embedded or not as asked. The canvas
// operations and ImportEMFFromFile are checked the same way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/core/PDFTools.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFMetafileCanvas.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/engine/TZembra.h"
#include "tests/peer/PeerSupport.h"

extern char** environ;

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::ReadFile;

const fs::path kFixtures = fs::path(TREVALO_SOURCE_DIR) / "tests/fixtures/metafiles";
const char* const kMetafiles[] = {"draw.emf", "draw.wmf", "writer.emf", "writer.wmf"};

// Runs AArgv (no shell); standard output into AOut, standard error into AErr.
int RunCaptured(const std::vector<std::string>& AArgv, const std::string& AOut, const std::string& AErr) {
  std::vector<char*> argv;
  for (const std::string& a : AArgv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, AOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, AErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TPicture {
  int W = 0, H = 0;
  std::vector<uint8_t> RGB;
  bool NonBlank() const {
    for (uint8_t V : RGB)
      if (V < 200) return true;
    return false;
  }
};

// A binary PPM (P6, maxval 255).
TPicture ReadPPM(const fs::path& APath) {
  TPicture P;
  const std::string S = ReadFile(APath);
  size_t At = 0;
  auto Token = [&]() {
    while (At < S.size() && (isspace(uint8_t(S[At])) || S[At] == '#')) {
      if (S[At] == '#')
        while (At < S.size() && S[At] != '\n') ++At;
      else
        ++At;
    }
    const size_t Start = At;
    while (At < S.size() && !isspace(uint8_t(S[At]))) ++At;
    return S.substr(Start, At - Start);
  };
  if (Token() != "P6") return P;
  P.W = std::stoi(Token());
  P.H = std::stoi(Token());
  Token();
  ++At;
  if (S.size() - At < size_t(P.W) * P.H * 3) return TPicture();
  P.RGB.assign(S.begin() + std::ptrdiff_t(At), S.begin() + std::ptrdiff_t(At + size_t(P.W) * P.H * 3));
  return P;
}

// LibreOffice's PNG at its own pixel size, decoded by MuPDF (alpha on white).
TPicture ReadPNG(const fs::path& APath, int AWidth, int AHeight, const fs::path& AWork) {
  const fs::path Out = AWork / (APath.filename().string() + ".ppm");
  if (RunCaptured({"mutool", "draw", "-q", "-F", "ppm", "-o", Out.string(), "-w", std::to_string(AWidth), "-h",
                   std::to_string(AHeight), APath.string()},
                  "/dev/null", "/dev/null") != 0)
    return TPicture();
  return ReadPPM(Out);
}

// The size of a PNG file from its header.
std::pair<int, int> PNGSize(const fs::path& APath) {
  const std::string S = ReadFile(APath);
  if (S.size() < 24) return {0, 0};
  auto BE = [&](size_t At) {
    return int((uint8_t(S[At]) << 24) | (uint8_t(S[At + 1]) << 16) | (uint8_t(S[At + 2]) << 8) | uint8_t(S[At + 3]));
  };
  return {BE(16), BE(20)};
}

// Standard error without the notes of this MuPDF build that concern no file.
std::string Complaints(const std::string& AErr) {
  std::string Out = AErr;
  const std::string Known = "warning: ICC support is not available\n";
  for (size_t At; (At = Out.find(Known)) != std::string::npos;) Out.erase(At, Known.size());
  return Out;
}

// The smallest rectangle holding every pixel that is not near white.
struct TBox {
  int L = 0, T = 0, R = 0, B = 0;
};
TBox InkBox(const TPicture& P) {
  TBox Box{P.W, P.H, -1, -1};
  for (int Y = 0; Y < P.H; ++Y)
    for (int X = 0; X < P.W; ++X) {
      const uint8_t* C = &P.RGB[(size_t(Y) * P.W + X) * 3];
      if (C[0] > 235 && C[1] > 235 && C[2] > 235) continue;
      Box.L = std::min(Box.L, X);
      Box.T = std::min(Box.T, Y);
      Box.R = std::max(Box.R, X + 1);
      Box.B = std::max(Box.B, Y + 1);
    }
  return Box;
}

// Compares the inked parts of two pictures, top-left corners aligned, in
// blocks of 8 x 8 pixels (small shifts of anti-aliased edges and glyph
// shapes stay inside a block): the mean difference of the block averages
// (0..255), and the share of blocks whose average differs by more than 40 in
// some channel.
std::pair<double, double> BlockDifference(const TPicture& A, const TBox& BA, const TPicture& B, const TBox& BB) {
  const int N = 8;
  const int W = std::min(BA.R - BA.L, BB.R - BB.L), H = std::min(BA.B - BA.T, BB.B - BB.T);
  double Sum = 0;
  int Blocks = 0, Bad = 0;
  for (int BY = 0; BY + N <= H; BY += N)
    for (int BX = 0; BX + N <= W; BX += N) {
      double DA[3] = {0, 0, 0}, DB[3] = {0, 0, 0};
      for (int Y = BY; Y < BY + N; ++Y)
        for (int X = BX; X < BX + N; ++X)
          for (int K = 0; K < 3; ++K) {
            DA[K] += A.RGB[(size_t(Y + BA.T) * A.W + X + BA.L) * 3 + K];
            DB[K] += B.RGB[(size_t(Y + BB.T) * B.W + X + BB.L) * 3 + K];
          }
      double Worst = 0;
      for (int K = 0; K < 3; ++K) {
        const double D = std::fabs(DA[K] - DB[K]) / (N * N);
        Sum += D / 3;
        Worst = std::max(Worst, D);
      }
      ++Blocks;
      if (Worst > 40) ++Bad;
    }
  return {Blocks ? Sum / Blocks : 255, Blocks ? double(Bad) / Blocks : 1};
}

class MetafilePeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FDir = fs::temp_directory_path() / ("metafilepeer" + std::to_string(getpid()));
    fs::create_directories(FDir);
    // One PDF of the four pictures, the fonts they make embedded, through the
    // application's images-to-PDF sequence.
    QStringList Files;
    for (const char* Name : kMetafiles) Files << QString::fromStdString((kFixtures / Name).string());
    FMerged = (FDir / "metafiles.pdf").string();
    FMergedOK = trevalo::DoMergeImagesToPDF("", "", QString::fromStdString(FMerged), "", 1, Files).Done;
  }
  static void TearDownTestSuite() { fs::remove_all(FDir); }

  static fs::path FDir;
  static std::string FMerged;
  static bool FMergedOK;
};

fs::path MetafilePeerTest::FDir;
std::string MetafilePeerTest::FMerged;
bool MetafilePeerTest::FMergedOK = false;

TEST_F(MetafilePeerTest, PagesAreCleanAndRenderWithoutComplaint) {
  ASSERT_TRUE(FMergedOK);
  const std::string Err = (FDir / "err.txt").string();
  EXPECT_EQ(RunCaptured({"qpdf", "--check", FMerged}, (FDir / "qpdf.txt").string(), Err), 0) << ReadFile(FDir / "qpdf.txt");
  for (int Page = 1; Page <= 4; ++Page) {
    SCOPED_TRACE(kMetafiles[Page - 1]);
    const std::string P = std::to_string(Page);
    const fs::path Poppler = FDir / ("poppler-" + P);
    EXPECT_EQ(RunCaptured({"pdftoppm", "-r", "72", "-f", P, "-l", P, "-singlefile", FMerged, Poppler.string()}, "/dev/null", Err), 0);
    EXPECT_EQ(ReadFile(Err), "");
    EXPECT_TRUE(ReadPPM(Poppler.string() + ".ppm").NonBlank());
    const fs::path MuPDF = FDir / ("mupdf-" + P + ".ppm");
    EXPECT_EQ(RunCaptured({"mutool", "draw", "-q", "-r", "72", "-o", MuPDF.string(), FMerged, P}, "/dev/null", Err), 0);
    EXPECT_EQ(Complaints(ReadFile(Err)), "");
    EXPECT_TRUE(ReadPPM(MuPDF).NonBlank());
  }
}

// The page of each metafile against LibreOffice's PNG of its document, both
// at 96 pixels to the inch and compared over their inked parts: block averages (8 x 8 pixels) differ
// by at most 16 on average, and at most 18 % of the blocks differ by more
// than 40. The allowance is for the half-transparent rectangle of the Draw
// page, whose transparency LibreOffice writes only into EMF+ comments (the
// plain records that are played here paint it opaque), and for text set by
// another rasteriser.
TEST_F(MetafilePeerTest, PagesLookLikeLibreOfficesOwnRendering) {
  ASSERT_TRUE(FMergedOK);
  const std::string Err = (FDir / "err.txt").string();
  for (int Page = 1; Page <= 4; ++Page) {
    SCOPED_TRACE(kMetafiles[Page - 1]);
    const std::string Doc = std::string(kMetafiles[Page - 1]).substr(0, std::string(kMetafiles[Page - 1]).find('.'));
    const auto [RefW, RefH] = PNGSize(kFixtures / (Doc + ".png"));
    const TPicture Ref = ReadPNG(kFixtures / (Doc + ".png"), RefW, RefH, FDir);
    ASSERT_GT(Ref.W, 0);
    // The metafile's picture is the inked part of the document's page.
    const TBox RefBox = InkBox(Ref);
    ASSERT_GT(RefBox.R, RefBox.L);
    const std::string P = std::to_string(Page);
    const fs::path Out = FDir / ("cmp-" + P);
    // LibreOffice's export has 96 pixels to the inch, and so has this
    // rendering: the page is the metafile's frame in points.
    ASSERT_EQ(RunCaptured({"pdftoppm", "-r", "96", "-f", P, "-l", P, "-singlefile", FMerged, Out.string()}, "/dev/null",
                          Err),
              0);
    const TPicture Got = ReadPPM(Out.string() + ".ppm");
    const TBox GotBox = InkBox(Got);
    ASSERT_GT(GotBox.R, GotBox.L);
    // The inked parts have the same size within a few pixels.
    EXPECT_NEAR(GotBox.R - GotBox.L, RefBox.R - RefBox.L, 6);
    EXPECT_NEAR(GotBox.B - GotBox.T, RefBox.B - RefBox.T, 6);
    const auto [Mean, BadShare] = BlockDifference(Got, GotBox, Ref, RefBox);
    EXPECT_LE(Mean, 16.0);
    EXPECT_LE(BadShare, 0.18);
    std::printf("%s: mean block difference %.2f, blocks beyond 40: %.2f %%\n", kMetafiles[Page - 1], Mean,
                100 * BadShare);
  }
}

TEST_F(MetafilePeerTest, TextComesBackAndFontsAreEmbedded) {
  ASSERT_TRUE(FMergedOK);
  const std::string Err = (FDir / "err.txt").string();
  const fs::path Text = FDir / "text.txt";
  ASSERT_EQ(RunCaptured({"pdftotext", "-enc", "UTF-8", FMerged, Text.string()}, "/dev/null", Err), 0);
  const std::string All = ReadFile(Text);
  for (const char* Word : {"Hello", "Metafile", "Καλημέρα", "κόσμε", "Привет", "Ελληνικά", "αλφάβητο", "Writer"})
    EXPECT_NE(All.find(Word), std::string::npos) << Word << "\n" << All;
  const fs::path Fonts = FDir / "fonts.txt";
  ASSERT_EQ(RunCaptured({"pdffonts", FMerged}, Fonts.string(), Err), 0);
  const std::string List = ReadFile(Fonts);
  // Every TrueType font is embedded (option 1); Greek comes in Type 3
  // subset fonts.
  EXPECT_NE(List.find("TrueType"), std::string::npos) << List;
  EXPECT_NE(List.find("Type 3"), std::string::npos) << List;
  std::istringstream Lines(List);
  std::string Line;
  while (std::getline(Lines, Line))
    if (Line.find("TrueType") != std::string::npos) EXPECT_NE(Line.find(" yes "), std::string::npos) << Line;
}

TEST_F(MetafilePeerTest, CanvasAndImportOperations) {
  TZembra Engine;
  // The canvas: 960 x 480 pixels at 96 dpi is a 720 x 360 point page.
  TPDFMetafileCanvas* Canvas = Engine.GetCanvasDC(960, 480);
  ASSERT_NE(Canvas, nullptr);
  Canvas->SetBrush(0x0000FF);
  Canvas->Rectangle(10, 10, 300, 200);
  Canvas->SetFont(u"Liberation Sans", -40);
  Canvas->SetTextAlign(24);
  Canvas->TextOut(20, 300, u"Canvas \u03B1\u03B2\u03B3");
  Engine.NoEmbedFontListAdd(u"Liberation Sans");
  ASSERT_EQ(Engine.LoadFromCanvasDC(96, 3), 1);
  EXPECT_EQ(Engine.LoadFromCanvasDC(96, 3), 0);  // the canvas is gone
  EXPECT_DOUBLE_EQ(Engine.PageWidth(), 720);
  EXPECT_DOUBLE_EQ(Engine.PageHeight(), 360);
  // A second page from a new canvas, and a metafile file imported and drawn.
  ASSERT_NE(Engine.GetCanvasDC(480, 480), nullptr);
  EXPECT_EQ(Engine.GetCanvasDC(0, 100), nullptr);
  EXPECT_EQ(Engine.NewPageFromCanvasDC(96, 0), 0);
  ASSERT_NE(Engine.GetCanvasDC(480, 480), nullptr);
  ASSERT_EQ(Engine.NewPageFromCanvasDC(96, 0), 1);
  // Rasterised (GeneralOptions 1) it is a bitmap; as a form, a metafile.
  ASSERT_NE(Engine.ImportEMFFromFile((kFixtures / "draw.emf").u16string(), 0, 1), 0);
  EXPECT_EQ(Engine.ImageType(), int32_t(itBMP));
  const int32_t ID = Engine.ImportEMFFromFile((kFixtures / "draw.emf").u16string(), 0, 0);
  ASSERT_NE(ID, 0);
  EXPECT_EQ(Engine.ImageType(), int32_t(itEMF));
  EXPECT_EQ(Engine.ImportEMFFromFile(u"/nonexistent/x.emf", 0, 0), 0);
  Engine.DrawImage(0, 300, 200, 200);
  const fs::path Out = FDir / "canvas.pdf";
  ASSERT_EQ(Engine.SaveToFile(Out.u16string()), 1);
  const std::string Err = (FDir / "err.txt").string();
  EXPECT_EQ(RunCaptured({"qpdf", "--check", Out.string()}, (FDir / "qpdf.txt").string(), Err), 0) << ReadFile(FDir / "qpdf.txt");
  const fs::path Text = FDir / "canvas.txt";
  ASSERT_EQ(RunCaptured({"pdftotext", "-enc", "UTF-8", Out.string(), Text.string()}, "/dev/null", Err), 0);
  EXPECT_NE(ReadFile(Text).find("Canvas αβγ"), std::string::npos) << ReadFile(Text);
  // Liberation Sans is on the no-embed list given with option 3.
  const fs::path Fonts = FDir / "canvas-fonts.txt";
  ASSERT_EQ(RunCaptured({"pdffonts", Out.string()}, Fonts.string(), Err), 0);
  const std::string List = ReadFile(Fonts);
  bool Seen = false;
  std::istringstream Lines(List);
  std::string Line;
  while (std::getline(Lines, Line))
    if (Line.find("LiberationSans") != std::string::npos && Line.find("TrueType") != std::string::npos) {
      Seen = true;
      EXPECT_NE(Line.find(" no "), std::string::npos) << Line;
    }
  EXPECT_TRUE(Seen) << List;
  const fs::path Page = FDir / "canvas-1";
  ASSERT_EQ(RunCaptured({"pdftoppm", "-r", "36", "-f", "1", "-l", "1", "-singlefile", Out.string(), Page.string()}, "/dev/null", Err), 0);
  const TPicture P = ReadPPM(Page.string() + ".ppm");
  ASSERT_EQ(P.W, 360);
  // The red rectangle's middle (pixels 10..300 x 10..200 at half scale... of
  // 96 dpi on a 36 dpi rendering: 0.375).
  const size_t At = (size_t(40) * P.W + 60) * 3;
  EXPECT_GT(P.RGB[At], 200);
  EXPECT_LT(P.RGB[At + 1], 60);
}

}  // namespace
}  // namespace zembra
