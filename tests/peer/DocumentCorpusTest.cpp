// Peer check of loading and saving whole documents over the qpdf corpus:
// every file loads (with the manifest's password) or fails with an error,
// never crashes or hangs; files qpdf checks clean load with qpdf's page count,
// and saved again they pass `qpdf --check`, keep their page count and give
// the same `pdftotext` text.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "peer/CorpusSupport.h"
#include "peer/PeerSupport.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/ZembraStreams.h"
#include "pdf/document/PDFDocument.h"
#include "support/TestCorpus.h"


namespace zembra {
namespace {

namespace fs = std::filesystem;

// Walks the corpus manifest twice: the first pass takes any outcome that leaves the document in a
// sound state, the second takes the clean rows through load, save, check, reload and text
// comparison, dropping a row at the first step that fails. The later tests use a few named files
// and a blank document. Scratch files go into the fixture's Dir under fixed names that the next
// row or case writes over, so the steps within one row must keep their order.
const fs::path& kDocCorpus = peer::QpdfCorpusDir();

using peer::ReadQpdfManifest;
using peer::RunChecker;
using peer::TManifestRow;

std::string Slurp(const fs::path& P) { return peer::ReadFile(P); }

// Turns each char into one wide unit without decoding UTF-8, which suits ASCII paths and
// passwords.
WideString Wide(const std::string& S) { return WideString(S.begin(), S.end()); }

bool HaveTools() { return RunChecker({"qpdf", "--version"}) == 0 && RunChecker({"pdftotext", "-v"}) == 0; }

// Clean files that do not survive the round trip, with the reason.
const std::set<std::string> kKnownRoundTripGaps = {
};

// Owns a scratch directory for one test. The process id in its name keeps test processes running
// at the same time out of each other's files.
class DocumentCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("doc-corpus-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override {
    // Dir is still empty if SetUp stopped before assigning it, and then there is nothing to
    // remove.
    if (!Dir.empty()) fs::remove_all(Dir);
  }
  fs::path Dir;
};

TEST_F(DocumentCorpusTest, EveryFileLoadsOrFailsWithAnError) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  int Loaded = 0, Failed = 0;
  for (const TManifestRow& R : ReadQpdfManifest()) {
    SCOPED_TRACE(R.File);
    TPDFDocument D;
    const TZMLLoadResult Res = D.LoadFromFile(Wide((kDocCorpus / R.File).string()), Wide(R.Password));
    if (Res == lrOkay) {
      ++Loaded;
      // Touch every object and save: nothing may crash on what loaded.
      D.CheckObjects();
      (void)D.PageCount();
      // The save result is dropped on purpose: a damaged file may load and still be impossible to
      // save, and this test asks just that the attempt returns.
      TMemoryStream MS;
      (void)D.SaveToStream(MS);
    } else {
      ++Failed;
      EXPECT_TRUE(Res == lrError || Res == lrWrongPassword || Res == lrEncryptionNotSupported);
      // A refused load must leave no objects behind, whichever of the three errors it gave.
      EXPECT_EQ(D.ObjCount(), 0);
    }
  }
  // Without this floor an empty manifest, or a loader that refuses everything, would pass, since
  // the loop would have nothing to object to.
  EXPECT_GT(Loaded, 250);
  std::cout << "loaded " << Loaded << ", failed " << Failed << "\n";
}

TEST_F(DocumentCorpusTest, CleanFilesRoundTripThroughQpdfCheck) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  if (!HaveTools()) GTEST_SKIP() << "qpdf or pdftotext missing";
  std::vector<std::string> Failures;
  for (const TManifestRow& R : ReadQpdfManifest()) {
    // A negative page count gives nothing to compare with, so such a row is left out even when it
    // is marked clean.
    if (R.Check != "clean" || R.Pages < 0 || kKnownRoundTripGaps.count(R.File)) continue;
    const fs::path In = kDocCorpus / R.File;
    const fs::path Out = Dir / "out.pdf";
    TPDFDocument D;
    if (D.LoadFromFile(Wide(In.string()), Wide(R.Password)) != lrOkay) {
      Failures.push_back(R.File + ": does not load");
      continue;
    }
    if (D.PageCount() != R.Pages) {
      Failures.push_back(R.File + ": " + std::to_string(D.PageCount()) + " pages, qpdf " + std::to_string(R.Pages));
      continue;
    }
    if (!D.SaveToFile(Wide(Out.string()))) {
      Failures.push_back(R.File + ": save failed");
      continue;
    }
    // The saved file is expected to keep its encryption, so the manifest's password goes to qpdf
    // as well. The file name must come after the options.
    std::vector<std::string> Check = {"qpdf", "--check"};
    if (!R.Password.empty()) Check.push_back("--password=" + R.Password);
    Check.push_back(Out.string());
    if (RunChecker(Check) != 0) {
      Failures.push_back(R.File + ": qpdf --check fails on the saved file");
      continue;
    }
    // A fresh object makes the second page count come from the bytes on disk and not from state
    // left in D.
    TPDFDocument Again;
    if (Again.LoadFromFile(Wide(Out.string()), Wide(R.Password)) != lrOkay || Again.PageCount() != R.Pages) {
      Failures.push_back(R.File + ": saved file loads differently");
      continue;
    }
    const fs::path T1 = Dir / "in.txt", T2 = Dir / "out.txt";
    std::vector<std::string> P1 = {"pdftotext", "-q"}, P2 = {"pdftotext", "-q"};
    if (!R.Password.empty()) {
      P1.insert(P1.end(), {"-upw", R.Password});
      P2.insert(P2.end(), {"-upw", R.Password});
    }
    P1.insert(P1.end(), {In.string(), T1.string()});
    P2.insert(P2.end(), {Out.string(), T2.string()});
    const int Rc1 = RunChecker(P1), Rc2 = RunChecker(P2);
    if (Rc1 == 124) continue;  // pdftotext gave up on the original
    // The text counts just when the original could be read. With Rc1 = 0 and Rc2 = 1 the row fails
    // without reading T2, which might still hold an earlier row's text; with Rc1 = 1 there is no
    // reference and the row passes.
    if (Rc1 == 0 && (Rc2 != 0 || Slurp(T1) != Slurp(T2))) Failures.push_back(R.File + ": text differs");
  }
  // Reported after the loop, so one run lists every failing file.
  for (const std::string& F : Failures) ADD_FAILURE() << F;
}

// Files encrypted by qpdf at every strength open with either password, refuse
// a wrong one, and saved again stay readable with the same text.
TEST_F(DocumentCorpusTest, QpdfEncryptedFilesOpenWithEitherPassword) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  if (!HaveTools()) GTEST_SKIP() << "qpdf or pdftotext missing";
  const fs::path Source = kDocCorpus / "11-pages-with-labels.pdf";
  if (!fs::exists(Source)) GTEST_SKIP() << "source file missing";
  // One qpdf encryption setting. Args ends with "--", which closes qpdf's encryption options, and
  // R is the security handler revision the loaded document must report.
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;  // after "--encrypt user owner"
    int R;
  };
  const std::vector<TCase> Cases = {
      {"RC4-40", {"40", "--"}, 2},
      {"RC4-128", {"128", "--use-aes=n", "--"}, 3},
      {"AES-128", {"128", "--use-aes=y", "--"}, 4},
      {"AES-256 R5", {"256", "--force-R5", "--"}, 5},
      {"AES-256 R6", {"256", "--"}, 6},
  };
  // The text of the unencrypted source is taken once and serves as the reference for every case.
  const fs::path Text0 = Dir / "src.txt";
  ASSERT_EQ(RunChecker({"pdftotext", "-q", Source.string(), Text0.string()}), 0);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path Enc = Dir / "enc.pdf", Out = Dir / "enc-out.pdf";
    // Recent qpdf refuses to write RC4 files without --allow-weak-crypto. For RC4-128 the full
    // command ends "--encrypt usr own 128 --use-aes=n -- source enc.pdf".
    std::vector<std::string> Cmd = {"qpdf", "--allow-weak-crypto", "--encrypt", "usr", "own"};
    Cmd.insert(Cmd.end(), C.Args.begin(), C.Args.end());
    Cmd.insert(Cmd.end(), {Source.string(), Enc.string()});
    ASSERT_EQ(RunChecker(Cmd), 0);
    {
      TPDFDocument D;
      ASSERT_EQ(D.LoadFromFile(Wide(Enc.string()), u"usr"), lrOkay);
      EXPECT_TRUE(D.IsUserPassword());
      EXPECT_EQ(D.Encrypted(), peEncrypted);
      EXPECT_EQ(D.FEncryption.R, C.R);
      EXPECT_EQ(D.PageCount(), 11);
    }
    {
      // Opened with the owner password alone and saved; the checks below then open the result with
      // "usr", so saving must carry the user password's entry over.
      TPDFDocument D;
      ASSERT_EQ(D.LoadFromFile(Wide(Enc.string()), u"own"), lrOkay);
      EXPECT_TRUE(D.IsOwnerPassword());
      EXPECT_FALSE(D.IsUserPassword());
      ASSERT_TRUE(D.SaveToFile(Wide(Out.string())));
    }
    {
      TPDFDocument D;
      // A wrong password must leave the document empty, with neither a page tree nor objects.
      EXPECT_EQ(D.LoadFromFile(Wide(Enc.string()), u"wrong"), lrWrongPassword);
      EXPECT_TRUE(D.NoPagesDict());
      EXPECT_EQ(D.ObjCount(), 0);
    }
    EXPECT_EQ(RunChecker({"qpdf", "--check", "--password=usr", Out.string()}), 0);
    const fs::path Text1 = Dir / "out.txt";
    ASSERT_EQ(RunChecker({"pdftotext", "-q", "-upw", "usr", Out.string(), Text1.string()}), 0);
    EXPECT_EQ(Slurp(Text0), Slurp(Text1));
  }
}

TEST_F(DocumentCorpusTest, BlankDocumentPassesQpdfCheckAndPdfinfo) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf or pdftotext missing";
  const fs::path Out = Dir / "blank.pdf", Info = Dir / "info.txt";
  TPDFDocument D;
  ASSERT_TRUE(D.CreateBlank());
  ASSERT_TRUE(D.SaveToFile(Wide(Out.string())));
  EXPECT_EQ(RunChecker({"qpdf", "--check", Out.string()}), 0);
  ASSERT_EQ(RunChecker({"pdfinfo", Out.string()}, Info.string()), 0);
  const std::string Text = Slurp(Info);
  // The run of blanks is pdfinfo's own column padding and has to match exactly.
  EXPECT_NE(Text.find("Pages:           1"), std::string::npos) << Text;
  // US Letter: 8.5 x 11 inches at 72 points an inch gives 612 x 792.
  EXPECT_NE(Text.find("612 x 792 pts"), std::string::npos) << Text;
}

// Files that keep their metadata in the clear keep it so when saved.
TEST_F(DocumentCorpusTest, ClearMetadataStaysClear) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  for (const char* Name : {"V4-clearmeta.pdf", "V4-aes-clearmeta.pdf"}) {
    SCOPED_TRACE(Name);
    const fs::path In = kDocCorpus / Name;
    if (!fs::exists(In)) continue;
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromFile(Wide(In.string()), u""), lrOkay);
    EXPECT_FALSE(D.FEncryption.EncryptMetadata);
    const std::string Saved = D.SaveToString();
    // Searches the raw saved bytes for the marker that opens an XMP packet. Encrypting or
    // compressing the metadata stream would hide it.
    EXPECT_NE(Saved.find("<?xpacket"), std::string::npos);
    TPDFDocument R;
    // Clear metadata alone does not show that the rest survived, so the saved bytes are loaded
    // again and the pages counted.
    ASSERT_EQ(R.LoadFromString(Saved, u""), lrOkay);
    EXPECT_EQ(R.PageCount(), 30);
  }
}

}  // namespace
}  // namespace zembra
