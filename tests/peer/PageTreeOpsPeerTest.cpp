// Peer check of page-tree operations, document merge and page copying: the
// saved result passes `qpdf --check` and `pdftotext` reads the pages' marker
// words in the expected order. A few clean corpus files are merged too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../pdf/document/PDFDocumentFixtures.h"
#include "PeerSupport.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "support/TestCorpus.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using docfix::TObj;

// Pages with the text "WORDx" for each letter x, a shared Helvetica font.
std::string TextPDF(const std::string& ALetters) {
  std::vector<TObj> V;
  V.push_back({1, "<< /Type /Catalog /Pages 2 0 R >>"});
  std::string Kids;
  for (size_t I = 0; I < ALetters.size(); ++I) Kids += std::to_string(10 + 2 * I) + " 0 R ";
  // The media box sits on the tree node alone, so every page depends on inheriting it.
  V.push_back({2, "<< /Type /Pages /Kids [ " + Kids + "] /Count " + std::to_string(ALetters.size()) +
                      " /MediaBox [0 0 300 200] >>"});
  V.push_back({3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  for (size_t I = 0; I < ALetters.size(); ++I) {
    const int P = static_cast<int>(10 + 2 * I);
    const std::string C = std::string("BT /F1 24 Tf 20 100 Td (WORD") + ALetters[I] + ") Tj ET";
    V.push_back({P, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                        std::to_string(P + 1) + " 0 R >>"});
    V.push_back({P + 1, "<< /Length " + std::to_string(C.size()) + " >>\nstream\n" + C + "\nendstream"});
  }
  return docfix::BuildPDF(V, "/Root 1 0 R");
}

class PageTreeOpsPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // qpdf has to exit with 0, but pdftotext only has to run: RunTool answers -1 when it cannot,
    // and any exit status of -v is accepted.
    if (peer::RunTool({"qpdf", "--version"}) != 0 || peer::RunTool({"pdftotext", "-v"}) < 0)
      GTEST_SKIP() << "qpdf or pdftotext missing";
    FDir = fs::temp_directory_path() / ("pagetreeops-peer-" + std::to_string(::getpid()));
    fs::create_directories(FDir);
  }
  void TearDown() override {
    // FDir is still empty when SetUp skipped, as gtest calls TearDown even then.
    if (!FDir.empty()) fs::remove_all(FDir);
  }

  // Saves D, runs the checks; answers the marker letters pdftotext reads.
  std::string SaveAndRead(TPDFDocument& D, const std::string& AName) {
    const fs::path F = FDir / (AName + ".pdf");
    // EXPECT is used since the ASSERT macros return without a value, which a function returning a
    // string cannot do.
    EXPECT_TRUE(D.SaveToFile(UTF8ToWide(F.string())));
    // Only exit status 0 passes, so a file that qpdf merely warns about (status 3) fails here.
    EXPECT_EQ(peer::RunTool({"qpdf", "--check", F.string()}), 0) << AName;
    const fs::path T = FDir / (AName + ".txt");
    EXPECT_EQ(peer::RunTool({"pdftotext", F.string(), T.string()}), 0);
    const std::string Text = peer::ReadFile(T);
    std::string Out;
    // Takes the character after each "WORD" in reading order, so "WORDA WORDD" gives "AD"; a page
    // without a marker adds nothing.
    for (size_t P = Text.find("WORD"); P != std::string::npos; P = Text.find("WORD", P + 4))
      if (P + 4 < Text.size()) Out += Text[P + 4];
    return Out;
  }

  fs::path FDir;
};

TEST_F(PageTreeOpsPeerTest, OperationsKeepFileValidAndOrderRight) {
  struct TCase {
    const char* Name;
    std::function<void(TPDFDocument&)> Op;
    // The letters left from "ABCD". DeletePages takes a first page and a count, ClonePages a first
    // page, a last page and a number of copies, which land at the end: (2, 3, 2) adds "BCBC".
    const char* Order;
  } Cases[] = {
      {"delete", [](TPDFDocument& D) { D.DeletePages(2, 2); }, "AD"},
      {"move-first-last", [](TPDFDocument& D) { D.MovePage(1, 4); }, "BCDA"},
      {"move-last-first", [](TPDFDocument& D) { D.MovePage(4, 1); }, "DABC"},
      {"clone", [](TPDFDocument& D) { D.ClonePages(2, 3, 2); }, "ABCDBCBC"},
      {"hide",
       [](TPDFDocument& D) {
         // HidePage takes no page number, so page 3 is made current first.
         D.PageTree()->SetPage(3);
         D.HidePage();
       },
       "ABD"},
      {"clone-then-delete-source", [](TPDFDocument& D) {
         // The clone makes "ABCDA" and the delete then drops the first A, so the copy has to
         // outlive its source page.
         D.ClonePages(1, 1, 1);
         D.DeletePages(1, 1);
       },
       "BCDA"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case loads a fresh document, so no operation builds on the one before.
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromString(TextPDF("ABCD"), u""), lrOkay);
    C.Op(D);
    EXPECT_EQ(SaveAndRead(D, C.Name), C.Order);
  }
}

TEST_F(PageTreeOpsPeerTest, MergeAndCopyPages) {
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(TextPDF("AB"), u""), lrOkay);
  TPDFDocument N;
  ASSERT_EQ(N.LoadFromString(TextPDF("XYZ"), u""), lrOkay);
  // Both inputs use the same object numbers (1, 2, 3, 10 and up), so the merge has to keep them
  // apart.
  ASSERT_TRUE(D.Merge(&N));
  EXPECT_EQ(SaveAndRead(D, "merge"), "ABXYZ");

  TPDFDocument C;
  ASSERT_EQ(C.LoadFromString(TextPDF("Q"), u""), lrOkay);
  // The new page carries no marker, so it doesn't show in the letters read below.
  C.PageTree()->NewPages(2, 1, 612, 792);
  TPDFDocument S;
  ASSERT_EQ(S.LoadFromString(TextPDF("KLMN"), u""), lrOkay);
  // The pages arrive in source order, not in the order listed: "4,2" gives L, then N.
  ASSERT_TRUE(C.CopyPagesFromDoc(&S, "4,2"));
  EXPECT_EQ(SaveAndRead(C, "copy"), "QLN");
}

TEST_F(PageTreeOpsPeerTest, CorpusFilesMergeIntoOne) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const fs::path Corpus = fs::path(TREVALO_CORPUS_DIR) / "qpdf";
  std::ifstream M(Corpus / "manifest.tsv");
  std::string Line;
  std::getline(M, Line);
  std::vector<std::pair<std::string, int>> Files;
  while (std::getline(M, Line) && Files.size() < 6) {
    std::vector<std::string> Cols;
    std::stringstream SS(Line);
    std::string Col;
    while (std::getline(SS, Col, '\t')) Cols.push_back(Col);
    // The page count in column 1 must be present, as stoi throws on empty text.
    if (Cols.size() < 5 || Cols[1].empty() || Cols[4] != "clean" || !Cols[2].empty()) continue;
    const int Pages = std::stoi(Cols[1]);
    if (Pages < 1 || Pages > 20) continue;
    Files.push_back({Cols[0], Pages});
  }
  // With fewer than two files the loop below would check nothing and still pass.
  ASSERT_GE(Files.size(), 2u);
  // Takes neighbours as pairs, at most three from six files; an odd last file is left out.
  for (size_t I = 0; I + 1 < Files.size(); I += 2) {
    SCOPED_TRACE(Files[I].first + " + " + Files[I + 1].first);
    TPDFDocument D;
    TPDFDocument N;
    if (D.LoadFromFile(UTF8ToWide((Corpus / Files[I].first).string()), u"") != lrOkay ||
        N.LoadFromFile(UTF8ToWide((Corpus / Files[I + 1].first).string()), u"") != lrOkay)
      continue;
    ASSERT_TRUE(D.Merge(&N));
    const fs::path F = FDir / "corpus-merge.pdf";
    // Every pair reuses this path, so after a failed save qpdf would read the previous pair's
    // file.
    ASSERT_TRUE(D.SaveToFile(UTF8ToWide(F.string())));
    const int Rc = peer::RunTool({"qpdf", "--check", F.string()});
    // Status 3 means warnings without errors, which is allowed for these real files.
    EXPECT_TRUE(Rc == 0 || Rc == 3) << Rc;
    const fs::path Out = FDir / "n.txt";
    peer::RunTool({"qpdf", "--show-npages", F.string()}, Out.string());
    // Missing output reads as 0, which never matches, since each input has at least one page.
    EXPECT_EQ(std::atoi(peer::ReadFile(Out).c_str()), Files[I].second + Files[I + 1].second);
  }
}

}  // namespace
}  // namespace zembra
