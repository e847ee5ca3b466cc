// The metafile corpus (emf/ and emf-ea/ of the corpus's emf folder) against
// LibreOffice's renderings of the same files, committed as grey PNGs at 72
// pixels to the inch, cropped to their ink (tests/fixtures/metafiles/corpus,
// made by make_references.py; the test never starts LibreOffice). Each file
// becomes a page of the picture's size (scaled down to fit A4, as LibreOffice
// fits a larger picture), poppler renders it grey at 72 dpi, and the inked
// parts are compared in blocks of 8 x 8 pixels once the two are aligned and
// ours is brought to the size of LibreOffice's. A file passes with a mean
// block difference of at most 16 and at most 10 % of the blocks off by more
// than 40; 95 % of the files LibreOffice draws must pass, and none may come
// out blank. A picture drawn in EMF+ records only fails with its own code.
// No figure of a path starts at the page's corner. The same pages made with
// option -1 (the picture rasterised by the raster device) must match the
// vector pages within the same bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pdf/content/EMFBuilderSupport.h"
#include "pdf/engine/TZembra.h"
#include "peer/PeerSupport.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(TREVALO_CORPUS_DIR) / "emf";
const fs::path kReferences = fs::path(TREVALO_FIXTURES_DIR) / "metafiles" / "corpus";

struct TGrey {
  int W = 0, H = 0;
  std::vector<uint8_t> Pixels;
  uint8_t At(int X, int Y) const { return Pixels[size_t(Y) * W + X]; }
};

// A binary PGM (P5, maxval 255), or a PPM (P6) made grey.
TGrey ReadPNM(const fs::path& APath) {
  TGrey G;
  const std::string S = peer::ReadFile(APath);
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
  const std::string Magic = Token();
  if (Magic != "P5" && Magic != "P6") return G;
  const int W = std::stoi(Token()), H = std::stoi(Token());
  Token();
  ++At;
  const size_t Channels = Magic == "P6" ? 3 : 1;
  if (W <= 0 || H <= 0 || S.size() - At < size_t(W) * H * Channels) return G;
  G.W = W;
  G.H = H;
  G.Pixels.resize(size_t(W) * H);
  for (size_t I = 0; I < G.Pixels.size(); ++I) {
    int Sum = 0;
    for (size_t K = 0; K < Channels; ++K) Sum += uint8_t(S[At + I * Channels + K]);
    G.Pixels[I] = uint8_t(Sum / int(Channels));
  }
  return G;
}

struct TBox {
  int L = 0, T = 0, R = 0, B = 0;
  int W() const { return R - L; }
  int H() const { return B - T; }
  bool Empty() const { return R <= L || B <= T; }
};

// The smallest rectangle holding every pixel darker than near-white.
TBox InkBox(const TGrey& G) {
  TBox Box{G.W, G.H, 0, 0};
  for (int Y = 0; Y < G.H; ++Y)
    for (int X = 0; X < G.W; ++X) {
      if (G.At(X, Y) >= 235) continue;
      Box.L = std::min(Box.L, X);
      Box.T = std::min(Box.T, Y);
      Box.R = std::max(Box.R, X + 1);
      Box.B = std::max(Box.B, Y + 1);
    }
  return Box;
}

// The inked part of AGrey brought to AW x AH pixels, each the average of the
// source pixels it covers.
TGrey Resample(const TGrey& A, const TBox& ABox, int AW, int AH) {
  TGrey Out;
  Out.W = AW;
  Out.H = AH;
  Out.Pixels.resize(size_t(AW) * AH);
  const double SX = double(ABox.W()) / AW, SY = double(ABox.H()) / AH;
  for (int Y = 0; Y < AH; ++Y)
    for (int X = 0; X < AW; ++X) {
      const int X0 = ABox.L + int(X * SX), X1 = std::max(X0 + 1, ABox.L + int((X + 1) * SX));
      const int Y0 = ABox.T + int(Y * SY), Y1 = std::max(Y0 + 1, ABox.T + int((Y + 1) * SY));
      int Sum = 0, N = 0;
      for (int V = Y0; V < Y1 && V < A.H; ++V)
        for (int U = X0; U < X1 && U < A.W; ++U) {
          Sum += A.At(U, V);
          ++N;
        }
      Out.Pixels[size_t(Y) * AW + X] = uint8_t(N ? Sum / N : 255);
    }
  return Out;
}

struct TScore {
  double Mean = 255;  // mean difference of the 8 x 8 block averages
  double Bad = 1;     // share of blocks whose averages differ by more than 40
  bool Pass() const { return Mean <= 16 && Bad <= 0.10; }
};

// AGot's ink against AWant's ink, ours scaled to theirs.
TScore Compare(const TGrey& AGot, const TGrey& AWant) {
  const TBox GB = InkBox(AGot), WB = InkBox(AWant);
  if (GB.Empty() || WB.Empty()) return {};
  const TGrey G = Resample(AGot, GB, WB.W(), WB.H());
  const TGrey W = Resample(AWant, WB, WB.W(), WB.H());
  const int N = 8;
  double Sum = 0;
  int Blocks = 0, Bad = 0;
  for (int BY = 0; BY < W.H; BY += N)
    for (int BX = 0; BX < W.W; BX += N) {
      double A = 0, B = 0;
      int Count = 0;
      for (int Y = BY; Y < std::min(BY + N, W.H); ++Y)
        for (int X = BX; X < std::min(BX + N, W.W); ++X) {
          A += G.At(X, Y);
          B += W.At(X, Y);
          ++Count;
        }
      const double D = std::fabs(A - B) / Count;
      Sum += D;
      ++Blocks;
      if (D > 40) ++Bad;
    }
  return {Sum / Blocks, double(Bad) / Blocks};
}

struct TCase {
  std::string File;  // relative to the corpus's emf folder
  std::string Status;  // LibreOffice's: drawn, blank, failed
  std::string Name;    // the file's name without its extension
  int32_t Code = 0;    // the engine's error code when the picture was refused
  bool Made = false;
  double W = 0, H = 0;  // the page, in points
  TGrey Page, Raster, Reference;
  bool RasterMade = false;
};

// The picture as a page of its size in points (a picture larger than
// LibreOffice's A4 page scaled down to fit, as LibreOffice fits it), drawn as
// a form; with ARaster a second page of the same size holds it drawn as a
// bitmap (option -1). ACode is the engine's code when the picture is refused.
struct TMade {
  bool Vector = false, Raster = false;
  double W = 0, H = 0;
  int32_t Code = 0;
};
TMade MakePages(const fs::path& AIn, bool ARaster, const fs::path& AOut) {
  TMade M;
  TZembra E;
  const int32_t ID = E.AddImageFromFile(AIn.u16string(), 0);
  M.Code = E.LastErrorCode();
  if (ID == 0) return M;
  M.W = E.ImageWidth();
  M.H = E.ImageHeight();
  if (M.W <= 0 || M.H <= 0) return M;
  const double Fit = std::min({1.0, 595 / M.W, 842 / M.H});
  const double W = M.W * Fit, H = M.H * Fit;
  E.SetPageDimensions(W, H);
  E.DrawImage(0, H, W, H);
  M.Vector = true;
  if (ARaster && E.AddImageFromFile(AIn.u16string(), -1) != 0) {
    E.NewPage();
    E.SetPageDimensions(W, H);
    E.DrawImage(0, H, W, H);
    M.Raster = true;
  }
  if (E.SaveToFile(AOut.u16string()) != 1) M.Vector = M.Raster = false;
  return M;
}

// Runs AWork(index) for 0 .. ACount - 1 on up to four threads.
template <class F>
void InParallel(size_t ACount, F AWork) {
  std::atomic<size_t> Next{0};
  std::vector<std::thread> Threads;
  const unsigned N = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  for (unsigned I = 0; I < N; ++I)
    Threads.emplace_back([&] {
      for (size_t K; (K = Next++) < ACount;) AWork(K);
    });
  for (std::thread& T : Threads) T.join();
}

class MetafileCorpusPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::is_directory(kCorpus) || !fs::exists(kReferences / "references.tsv")) return;
    FDir = fs::temp_directory_path() / ("emfcorpus" + std::to_string(getpid()));
    fs::create_directories(FDir);
    std::ifstream In(kReferences / "references.tsv");
    std::string Line;
    std::getline(In, Line);
    while (std::getline(In, Line)) {
      const size_t Tab = Line.find('\t');
      if (Tab == std::string::npos) continue;
      TCase C;
      C.File = Line.substr(0, Tab);
      C.Status = Line.substr(Tab + 1);
      C.Name = fs::path(C.File).stem().string();
      if (fs::exists(kCorpus / C.File)) FCases.push_back(std::move(C));
    }
  }
  // The pages the test compares, made and rendered at 72 dpi on several
  // threads, each file's pages in one document and one poppler run: the
  // vector page, and with ARaster the rasterised one.
  static void MakePages(bool ARaster) {
    InParallel(FCases.size(), [&](size_t I) {
      TCase& C = FCases[I];
      if (C.Status == "drawn") C.Reference = ReadPNG(kReferences / (C.Name + ".png"), FDir / (C.Name + "-lo"));
      const fs::path PDF = FDir / (C.Name + ".pdf");
      const TMade M = zembra::MakePages(kCorpus / C.File, ARaster, PDF);
      C.Made = M.Vector;
      C.RasterMade = M.Raster;
      C.Code = M.Code;
      C.W = M.W;
      C.H = M.H;
      if (!C.Made) return;
      const std::vector<TGrey> Pages = Render(PDF, M.Raster ? 2 : 1);
      if (!Pages.empty()) C.Page = Pages[0];
      if (Pages.size() > 1) C.Raster = Pages[1];
    });
  }
  static void TearDownTestSuite() {
    if (!FDir.empty()) fs::remove_all(FDir);
    FCases.clear();
  }

  static TGrey ReadPNG(const fs::path& APNG, const fs::path& AOut) {
    const fs::path PNM = AOut.string() + ".pgm";
    if (peer::RunTool({"pngtopnm", APNG.string()}, PNM.string()) != 0) return {};
    return ReadPNM(PNM);
  }
  // The first APages pages of APDF, grey at 72 dpi.
  static std::vector<TGrey> Render(const fs::path& APDF, int APages) {
    const fs::path Out = APDF.parent_path() / APDF.stem();
    std::vector<TGrey> Pages;
    if (peer::RunTool({"pdftoppm", "-r", "72", "-gray", "-l", std::to_string(APages), APDF.string(),
                       Out.string()}) != 0)
      return Pages;
    for (int P = 1; P <= APages; ++P) {
      // pdftoppm numbers its pages with as many digits as the last one has.
      Pages.push_back(ReadPNM(Out.string() + "-" + std::to_string(P) + ".pgm"));
    }
    return Pages;
  }

  static fs::path FDir;
  static std::vector<TCase> FCases;
};

fs::path MetafileCorpusPeerTest::FDir;
std::vector<TCase> MetafileCorpusPeerTest::FCases;

TEST_F(MetafileCorpusPeerTest, CorpusPagesLookLikeLibreOfficesRenderings) {
  if (FCases.empty()) GTEST_SKIP() << "no metafile corpus at " << kCorpus;
  MakePages(false);
  int Drawn = 0, Passed = 0, EMFPlusOnly = 0;
  std::vector<std::string> Blank, Failed;
  for (const TCase& C : FCases) {
    if (C.Status != "drawn") continue;
    if (!C.Made && C.Code == 414) {
      // LibreOffice plays EMF+; such a picture is refused with its code.
      ++EMFPlusOnly;
      std::printf("%-22s EMF+ only: refused with code 414\n", C.File.c_str());
      continue;
    }
    ++Drawn;
    if (!C.Made || C.Page.W == 0 || InkBox(C.Page).Empty()) {
      Blank.push_back(C.File + (C.Made ? "" : " (code " + std::to_string(C.Code) + ")"));
      continue;
    }
    ASSERT_GT(C.Reference.W, 0) << C.File;
    const TScore S = Compare(C.Page, C.Reference);
    const TBox GB = InkBox(C.Page), WB = InkBox(C.Reference);
    std::printf("%-22s mean %6.2f  beyond 40 %6.2f %%  ink %dx%d (LibreOffice %dx%d)%s\n", C.File.c_str(), S.Mean,
                100 * S.Bad, GB.W(), GB.H(), WB.W(), WB.H(), S.Pass() ? "" : "  FAILS");
    if (S.Pass())
      ++Passed;
    else
      Failed.push_back(C.File);
  }
  std::printf("%d of %d files that LibreOffice draws pass (%.1f %%); %d EMF+ only\n", Passed, Drawn,
              Drawn ? 100.0 * Passed / Drawn : 0.0, EMFPlusOnly);
  EXPECT_TRUE(Blank.empty()) << "blank where LibreOffice draws: " << ::testing::PrintToString(Blank);
  EXPECT_GE(Passed, 0.95 * Drawn) << "failing: " << ::testing::PrintToString(Failed);
}

TEST_F(MetafileCorpusPeerTest, CorpusPathFiguresNeverStartAtThePageCorner) {
  if (FCases.empty()) GTEST_SKIP() << "no metafile corpus at " << kCorpus;
  // The content of every picture: a figure that starts at the corner is a
  // move to (0, 0) followed by a line or curve.
  std::vector<int> Corners(FCases.size(), 0);
  InParallel(FCases.size(), [&](size_t I) {
    emftest::TConversion Conversion;
    const ByteString Content = Conversion.Run(peer::ReadFile(kCorpus / FCases[I].File));
    std::istringstream Lines(Content);
    std::string Line, Previous;
    while (std::getline(Lines, Line)) {
      if (Previous == "0 0 m" && (Line.find(" l") != std::string::npos || Line.find(" c") != std::string::npos))
        ++Corners[I];
      Previous = Line;
    }
  });
  for (size_t I = 0; I < FCases.size(); ++I) EXPECT_EQ(Corners[I], 0) << FCases[I].File;
}

TEST_F(MetafileCorpusPeerTest, CorpusRasterisedPicturesMatchTheVectorPages) {
  if (FCases.empty()) GTEST_SKIP() << "no metafile corpus at " << kCorpus;
  MakePages(true);
  int Compared = 0, Passed = 0;
  std::vector<std::string> Failed, NotMade;
  for (const TCase& C : FCases) {
    if (!C.Made || InkBox(C.Page).Empty()) continue;
    ++Compared;
    if (!C.RasterMade || C.Raster.W == 0) {
      NotMade.push_back(C.File);
      continue;
    }
    const TScore S = Compare(C.Raster, C.Page);
    if (S.Pass())
      ++Passed;
    else
      Failed.push_back(C.File + " (" + std::to_string(S.Mean) + ", " + std::to_string(100 * S.Bad) + " %)");
  }
  std::printf("%d of %d rasterised pictures match their vector pages\n", Passed, Compared);
  EXPECT_TRUE(NotMade.empty()) << ::testing::PrintToString(NotMade);
  EXPECT_GE(Passed, 0.95 * Compared) << ::testing::PrintToString(Failed);
}

}  // namespace
}  // namespace zembra
