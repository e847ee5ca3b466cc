// Peer check of the page tree over the qpdf corpus: every file qpdf checks
// clean gives qpdf's page count, and each page's media box size and rotation
// match what `pdfinfo -box` reports for it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PeerSupport.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "support/TestCorpus.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(TREVALO_CORPUS_DIR) / "qpdf";

struct TRow {
  std::string File;
  int Pages = -1;
  std::string Password;
  std::string Check;
};

std::vector<TRow> CleanRows() {
  std::vector<TRow> Rows;
  std::ifstream F(kCorpus / "manifest.tsv");
  std::string Line;
  // Drops the heading line, whose second column is not a number for stoi.
  std::getline(F, Line);
  while (std::getline(F, Line)) {
    std::vector<std::string> Cols;
    std::stringstream SS(Line);
    std::string C;
    while (std::getline(SS, C, '\t')) Cols.push_back(C);
    // The column count is tested first, so the indexes after it are in range; an empty page count
    // is passed over because stoi would throw on it. A missing manifest gives no rows, which the
    // test reports as a failure.
    if (Cols.size() < 5 || Cols[1].empty() || Cols[4] != "clean") continue;
    Rows.push_back({Cols[0], std::stoi(Cols[1]), Cols[2], Cols[4]});
  }
  return Rows;
}

struct TPeerPage {
  double Width = 0, Height = 0;
  int Rotate = 0;
};

// Media box sizes and rotations of pages 1..ALast as pdfinfo reads them.
std::vector<TPeerPage> PdfInfoPages(const fs::path& AFile, const std::string& APassword, int ALast,
                                    const fs::path& AOut) {
  // pdfinfo runs under a time limit: it loops on some files of the corpus.
  std::vector<std::string> Argv{"timeout", "20", "pdfinfo", "-box", "-f", "1", "-l", std::to_string(ALast)};
  if (!APassword.empty()) {
    Argv.push_back("-upw");
    Argv.push_back(APassword);
  }
  Argv.push_back(AFile.string());
  // Pages start as 0 x 0, so one that pdfinfo does not print fails the size comparison instead of
  // being passed over.
  std::vector<TPeerPage> Pages(static_cast<size_t>(ALast));
  // Running out of time also ends with a nonzero status, so it gives the same empty result as a
  // refused file.
  if (peer::RunTool(Argv, AOut.string()) != 0) return {};
  std::istringstream In(peer::ReadFile(AOut));
  std::string Line;
  while (std::getline(In, Line)) {
    int N = 0;
    double X1, Y1, X2, Y2;
    int R = 0;
    // The return value of sscanf tells the lines apart: a "rot:" line stops after the page number
    // with 1 instead of 5 and falls to the second pattern.
    if (std::sscanf(Line.c_str(), "Page %d MediaBox: %lf %lf %lf %lf", &N, &X1, &Y1, &X2, &Y2) == 5 && N >= 1 &&
        N <= ALast) {
      // The box may name its corners in either order, so only the distance between them counts.
      Pages[static_cast<size_t>(N - 1)].Width = std::fabs(X2 - X1);
      Pages[static_cast<size_t>(N - 1)].Height = std::fabs(Y2 - Y1);
    } else if (std::sscanf(Line.c_str(), "Page %d rot: %d", &N, &R) == 2 && N >= 1 && N <= ALast) {
      Pages[static_cast<size_t>(N - 1)].Rotate = R;
    }
  }
  return Pages;
}

TEST(PDFPageTreePeerTest, PageCountsSizesAndRotationsMatchPeers) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  if (peer::RunTool({"pdfinfo", "-v"}) < 0) GTEST_SKIP() << "pdfinfo missing";
  const std::vector<TRow> Rows = CleanRows();
  ASSERT_FALSE(Rows.empty());
  const fs::path Out = fs::temp_directory_path() / ("pagetree-peer-" + std::to_string(::getpid()) + ".txt");
  int Checked = 0;
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.File);
    TPDFDocument D;
    if (D.LoadFromFile(UTF8ToWide((kCorpus / R.File).string()), UTF8ToWide(R.Password)) != lrOkay) {
      ADD_FAILURE() << "does not load";
      continue;
    }
    TPDFPageTree* T = D.PageTree();
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->PageCount(), R.Pages);
    // At most 30 pages a file are compared, though the page count above is checked in full.
    const int Last = std::min(R.Pages, 30);
    if (Last < 1) continue;
    const std::vector<TPeerPage> Peer = PdfInfoPages(kCorpus / R.File, R.Password, Last, Out);
    if (Peer.empty()) continue;  // pdfinfo refuses the file
    for (int P = 1; P <= Last; ++P) {
      SCOPED_TRACE(P);
      // The sizes and the rotation read below are those of the selected page, so this must come
      // first.
      T->SetPage(P);
      ASSERT_EQ(T->Page(), P);
      const TPeerPage& E = Peer[static_cast<size_t>(P - 1)];
      EXPECT_NEAR(T->PageWidth(), E.Width, 0.01);
      EXPECT_NEAR(T->PageHeight(), E.Height, 0.01);
      // Brings the rotation into 0..359 before comparing: -90 becomes 270 and 450 becomes 90. The
      // inner % alone would leave -90 negative.
      EXPECT_EQ(((D.PageRotation() % 360) + 360) % 360, E.Rotate);
    }
    ++Checked;
  }
  fs::remove(Out);
  // Files that fail to load or that pdfinfo gives nothing for are not counted, so the test cannot
  // pass by skipping nearly everything.
  EXPECT_GT(Checked, 50);
}

}  // namespace
}  // namespace zembra
