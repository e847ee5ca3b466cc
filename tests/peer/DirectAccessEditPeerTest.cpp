// Peer check of direct-access editing: files changed object by object and
// then appended to (incremental update) or written anew pass `qpdf --check`,
// keep the original bytes as a prefix when appended, and `pdftotext` reads
// the pages in the expected order; for inputs with a classic table, with a
// cross-reference stream, and encrypted with RC4 and AES.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../pdf/document/PDFDocumentFixtures.h"
#include "PeerSupport.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/engine/TZembra.h"
#include "support/TestCorpus.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using docfix::TObj;

// AGen is the generation of every object (and of the references to it).
std::string TextPDF(const std::string& ALetters, int AGen = 0) {
  // The tail of every reference: with AGen 1 it is " 1 R", so "2" + G reads "2 1 R".
  const std::string G = " " + std::to_string(AGen) + " R";
  std::vector<TObj> V;
  V.push_back({1, "<< /Type /Catalog /Pages 2" + G + " >>", AGen});
  std::string Kids;
  for (size_t I = 0; I < ALetters.size(); ++I) Kids += std::to_string(10 + 2 * I) + G + " ";
  // The pages carry no /MediaBox of their own; they inherit this one, so a page moved within the
  // tree keeps its size.
  V.push_back({2, "<< /Type /Pages /Kids [ " + Kids + "] /Count " + std::to_string(ALetters.size()) +
                      " /MediaBox [0 0 300 200] >>", AGen});
  V.push_back({3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", AGen});
  V.push_back({4, "<< /Title (Peer) >>", AGen});
  for (size_t I = 0; I < ALetters.size(); ++I) {
    const int P = static_cast<int>(10 + 2 * I);
    // The page's only text is WORD and its letter, the mark that Words looks for. /Length counts C
    // alone, without the line break before endstream.
    const std::string C = std::string("BT /F1 24 Tf 20 100 Td (WORD") + ALetters[I] + ") Tj ET";
    V.push_back({P, "<< /Type /Page /Parent 2" + G + " /Resources << /Font << /F1 3" + G + " >> >> /Contents " +
                        std::to_string(P + 1) + G + " >>", AGen});
    V.push_back({P + 1, "<< /Length " + std::to_string(C.size()) + " >>\nstream\n" + C + "\nendstream", AGen});
  }
  return docfix::BuildPDF(V, "/Root 1" + G + " /Info 4" + G + " /ID [<0123456789abcdef0123456789abcdef> "
                             "<0123456789abcdef0123456789abcdef>]");
}

// Gives each test a directory named by the process id, builds the inputs in it and asks qpdf and
// pdftotext about the results. Tests change their inputs in place, so nothing here may point at a
// file outside FDir.
class DirectAccessEditPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // qpdf has to answer with 0, while for pdftotext any exit code from 0 up counts as installed
    // and only a negative result skips.
    if (peer::RunTool({"qpdf", "--version"}) != 0 || peer::RunTool({"pdftotext", "-v"}) < 0)
      GTEST_SKIP() << "qpdf or pdftotext missing";
    FDir = fs::temp_directory_path() / ("da-edit-peer-" + std::to_string(::getpid()));
    fs::create_directories(FDir);
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when FDir has not been set yet.
    if (!FDir.empty()) fs::remove_all(FDir);
  }

  // The input kinds: a classic table, a cross-reference stream made by qpdf,
  // and files qpdf encrypts (password "user").
  fs::path MakeInput(const std::string& AKind, const std::string& ALetters) {
    const fs::path Plain = FDir / ("plain-" + AKind + ".pdf");
    std::ofstream(Plain, std::ios::binary) << TextPDF(ALetters);
    // The classic kind is the plain file itself; for the others it is only the source that qpdf
    // converts.
    if (AKind == "classic") return Plain;
    const fs::path Out = FDir / (AKind + ".pdf");
    std::vector<std::string> Argv = {"qpdf"};
    if (AKind == "xrefstream") {
      Argv.insert(Argv.end(), {"--object-streams=generate", Plain.string(), Out.string()});
    } else if (AKind == "rc4") {
      Argv.insert(Argv.end(), {"--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--use-aes=n", "--",
                               Plain.string(), Out.string()});
    } else {
      Argv.insert(Argv.end(), {"--encrypt", "user", "owner", AKind == "aes256" ? "256" : "128", "--use-aes=y",
                               "--", Plain.string(), Out.string()});
      // Index 5 is "--use-aes=y", after qpdf, --encrypt, user, owner and 256. Encryption with 256
      // bits is always AES, so the choice belongs to 128 bits only. A change to the list above
      // moves this index.
      if (AKind == "aes256") Argv.erase(Argv.begin() + 5);
      // Goes in ahead of --encrypt, because what stands between --encrypt and "--" is read as
      // encryption settings.
      if (AKind == "aes128-objstm") Argv.insert(Argv.begin() + 1, "--object-streams=generate");
    }
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value; the path is
    // returned even when qpdf fails.
    EXPECT_EQ(peer::RunTool(Argv), 0) << AKind;
    return Out;
  }

  void ExpectChecksClean(const fs::path& AFile, const std::string& APassword) {
    std::vector<std::string> Argv = {"qpdf", "--check"};
    if (!APassword.empty()) Argv.push_back("--password=" + APassword);
    Argv.push_back(AFile.string());
    const fs::path Out = FDir / "check.txt";
    // qpdf exits with 3 for warnings alone, so asking for 0 rules out warnings as well as errors.
    // Its report becomes the failure message.
    EXPECT_EQ(peer::RunTool(Argv, Out.string()), 0) << peer::ReadFile(Out);
  }

  // Returns the letter behind each WORD in the order pdftotext gives the text: pages B, A, D, C
  // yield "BADC". A page without text adds nothing.
  std::string Words(const fs::path& AFile, const std::string& APassword) {
    std::vector<std::string> Argv = {"pdftotext"};
    if (!APassword.empty()) Argv.insert(Argv.end(), {"-upw", APassword});
    const fs::path T = FDir / "words.txt";
    Argv.insert(Argv.end(), {AFile.string(), T.string()});
    EXPECT_EQ(peer::RunTool(Argv), 0);
    const std::string Text = peer::ReadFile(T);
    std::string Out;
    // The search goes on behind the WORD just found, and one at the very end of the text has no
    // letter to take.
    for (size_t P = Text.find("WORD"); P != std::string::npos; P = Text.find("WORD", P + 4))
      if (P + 4 < Text.size()) Out += Text[P + 4];
    return Out;
  }

  fs::path FDir;
};

// Moves page 1 behind page 3, captures page 2 and draws it on a new page.
void Edit(TZembra& E, int32_t H) {
  ASSERT_EQ(E.DAMovePage(H, E.DAFindPage(H, 1), E.DAFindPage(H, 3), 1), 1);  // B C A D
  // Page numbers follow the current order, so after the move page 2 is C, no longer B.
  const int32_t C = E.DACapturePage(H, E.DAFindPage(H, 2));                  // C leaves: B A D
  ASSERT_NE(C, 0);
  const int32_t P = E.DANewPage(H);  // B A D new
  ASSERT_NE(P, 0);
  // Fills the new last page with C at the 300 by 200 size TextPDF sets. Four pages less the
  // captured one plus this one are four again, read as "BADC".
  ASSERT_EQ(E.DADrawCapturedPage(H, C, P, 0, 0, 300, 200), 1);
  ASSERT_EQ(E.DASetInformation(H, u"Title", u"Edited"), 1);
}

TEST_F(DirectAccessEditPeerTest, AppendKeepsPrefixAndChecksClean) {
  for (const char* Kind : {"classic", "xrefstream", "rc4", "aes128", "aes256", "aes128-objstm"}) {
    SCOPED_TRACE(Kind);
    const fs::path In = MakeInput(Kind, "ABCD");
    // Only kinds whose name starts with rc4 or aes are encrypted; find(...) == 0 tests for that
    // start.
    const std::string Password = std::string(Kind).find("rc4") == 0 || std::string(Kind).find("aes") == 0 ? "user" : "";
    // Has to be read before the append, which writes into this same file.
    const std::string Before = peer::ReadFile(In);
    TZembra E;
    const int32_t H = E.DAOpenFile(UTF8ToWide(In.string()), UTF8ToWide(Password));
    ASSERT_NE(H, 0) << E.LastErrorCode();
    Edit(E, H);
    ASSERT_EQ(E.DAAppendFile(H), 1);
    const std::string After = peer::ReadFile(In);
    ASSERT_GT(After.size(), Before.size());
    // The old cross-reference data holds byte offsets into the original part, so that part may not
    // shift or change.
    EXPECT_EQ(After.compare(0, Before.size(), Before), 0);
    ExpectChecksClean(In, Password);
    EXPECT_EQ(Words(In, Password), "BADC");
    // The engine reads its own update back.
    const int32_t R = E.DAOpenFileReadOnly(UTF8ToWide(In.string()), UTF8ToWide(Password));
    EXPECT_EQ(E.DAGetPageCount(R), 4);
    EXPECT_EQ(E.DAGetInformation(R, u"Title"), u"Edited");
    E.DACloseFile(R);
  }
}

TEST_F(DirectAccessEditPeerTest, SaveAsWritesCleanFile) {
  for (const char* Kind : {"classic", "xrefstream", "aes128", "aes128-objstm"}) {
    SCOPED_TRACE(Kind);
    const fs::path In = MakeInput(Kind, "ABCD");
    const std::string Password = std::string(Kind).find("aes") == 0 ? "user" : "";
    TZembra E;
    const int32_t H = E.DAOpenFile(UTF8ToWide(In.string()), UTF8ToWide(Password));
    ASSERT_NE(H, 0);
    Edit(E, H);
    const fs::path Out = FDir / (std::string("saved-") + Kind + ".pdf");
    ASSERT_EQ(E.DASaveAsFile(H, UTF8ToWide(Out.string())), 1) << E.LastErrorCode();
    ExpectChecksClean(Out, Password);
    EXPECT_EQ(Words(Out, Password), "BADC");
  }
}

// Objects of generation 1 that are changed (the Pages node by a move, a page
// by a rotation, the information dictionary) keep their generation, so the
// file's "n 1 R" references still reach them; the new page gets 0.
TEST_F(DirectAccessEditPeerTest, ChangedObjectsKeepTheirGeneration) {
  for (const bool Append : {true, false}) {
    SCOPED_TRACE(Append ? "append" : "save as");
    const fs::path In = FDir / "gen1.pdf";
    // The append pass runs first and changes gen1.pdf in place, so each pass writes it afresh.
    std::ofstream(In, std::ios::binary | std::ios::trunc) << TextPDF("ABC", 1);
    const fs::path Out = Append ? In : FDir / "gen1-saved.pdf";
    {
      TZembra E;
      const int32_t H = E.DAOpenFile(UTF8ToWide(In.string()), u"");
      ASSERT_NE(H, 0) << E.LastErrorCode();
      ASSERT_EQ(E.DAMovePage(H, E.DAFindPage(H, 1), E.DAFindPage(H, 3), 1), 1);  // B C A
      ASSERT_EQ(E.DARotatePage(H, E.DAFindPage(H, 1), 90, 0), 1);                 // page B (12)
      ASSERT_NE(E.DANewPage(H), 0);
      ASSERT_EQ(E.DASetInformation(H, u"Title", u"Edited"), 1);
      ASSERT_EQ(Append ? E.DAAppendFile(H) : E.DASaveAsFile(H, UTF8ToWide(Out.string())), 1) << E.LastErrorCode();
    }
    ExpectChecksClean(Out, "");
    // The new page is blank and leaves no letter here; it shows only in the page counts below.
    EXPECT_EQ(Words(Out, ""), "BCA");
    // AObj is "number,generation", so an object rewritten under generation 0 would not answer to
    // "2,1".
    const auto Show = [&](const std::string& AObj) {
      const fs::path T = FDir / "show.txt";
      EXPECT_EQ(peer::RunTool({"qpdf", "--show-object=" + AObj, Out.string()}, T.string()), 0) << AObj;
      return peer::ReadFile(T);
    };
    EXPECT_NE(Show("2,1").find("/Count 4"), std::string::npos);
    // B was the second page of the input, hence object 10 + 2 * 1 = 12.
    EXPECT_NE(Show("12,1").find("/Rotate 90"), std::string::npos);
    EXPECT_NE(Show("4,1").find("Edited"), std::string::npos);
    const fs::path N = FDir / "n.txt";
    peer::RunTool({"qpdf", "--show-npages", Out.string()}, N.string());
    // The exit code above is not looked at: output that does not start with a number gives 0 and
    // fails here.
    EXPECT_EQ(std::atoi(peer::ReadFile(N).c_str()), 4);
  }
}

TEST_F(DirectAccessEditPeerTest, CorpusFilesSaveAnew) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const fs::path Corpus = fs::path(TREVALO_CORPUS_DIR) / "qpdf";
  std::ifstream M(Corpus / "manifest.tsv");
  std::string Line;
  std::getline(M, Line);
  int Checked = 0;
  while (std::getline(M, Line) && Checked < 12) {
    std::vector<std::string> Cols;
    std::stringstream SS(Line);
    std::string Col;
    while (std::getline(SS, Col, '\t')) Cols.push_back(Col);
    // Columns are file, pages, password, revision and check. A row without a page count is passed
    // over, as std::stoi would throw on the empty text.
    if (Cols.size() < 5 || Cols[1].empty() || Cols[4] != "clean") continue;
    SCOPED_TRACE(Cols[0]);
    TZembra E;
    // Opened read-only and saved under FDir, so the corpus itself stays as it is.
    const int32_t H = E.DAOpenFileReadOnly(UTF8ToWide((Corpus / Cols[0]).string()), UTF8ToWide(Cols[2]));
    // A file that does not open is passed over uncounted; the minimum after the loop keeps this
    // from emptying the test.
    if (!H) continue;
    EXPECT_EQ(E.DAGetPageCount(H), std::stoi(Cols[1]));
    const fs::path Out = FDir / "corpus.pdf";
    ASSERT_EQ(E.DASaveAsFile(H, UTF8ToWide(Out.string())), 1);
    std::vector<std::string> Argv = {"qpdf", "--check"};
    if (!Cols[2].empty()) Argv.push_back("--password=" + Cols[2]);
    Argv.push_back(Out.string());
    const int Rc = peer::RunTool(Argv);
    // Unlike ExpectChecksClean, this also takes 3, qpdf's code for warnings without errors.
    EXPECT_TRUE(Rc == 0 || Rc == 3) << Rc;
    const fs::path N = FDir / "n.txt";
    Argv = {"qpdf", "--show-npages"};
    if (!Cols[2].empty()) Argv.push_back("--password=" + Cols[2]);
    Argv.push_back(Out.string());
    peer::RunTool(Argv, N.string());
    EXPECT_EQ(std::atoi(peer::ReadFile(N).c_str()), std::stoi(Cols[1]));
    ++Checked;
  }
  // The loop stops at 12 files, so up to four fewer than that are tolerated.
  EXPECT_GE(Checked, 8);
}

}  // namespace
}  // namespace zembra
