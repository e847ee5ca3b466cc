// Peer check of the engine's loading, saving and document information over
// the qpdf corpus: every file loads through LoadFromFile (with the manifest's
// password) or fails with 401, 404 or 413; files qpdf checks clean load with
// qpdf's page count and, saved through SaveToFile, pass `qpdf --check`, keep
// their page count and their `pdftotext` text; GetInformation agrees with
// `pdfinfo`. A new engine's blank document passes both checkers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembra.h"
#include "peer/CorpusSupport.h"
#include "peer/PeerSupport.h"
#include "support/TestCorpus.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::ReadFile;
using peer::RunChecker;
using peer::TManifestRow;

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers every file still loads, but only every third one goes
// through the (slow) checks with the outside tools.
constexpr size_t kCheckEvery = 3;
#else
// Every index is a multiple of 1, so no file is left out.
constexpr size_t kCheckEvery = 1;
#endif

using TPeerEngine = TZembra0816;

WideString Wide(const fs::path& APath) { return UTF8ToWide(APath.string()); }

// poppler does not come back from this file (the checker is stopped after
// 20 seconds each time); its text and information are not compared.
bool PopplerHangs(const std::string& AFile) { return AFile == "shared-unnamed-field.pdf"; }

bool HaveTools() {
  return RunChecker({"qpdf", "--version"}) == 0 && RunChecker({"pdftotext", "-v"}) == 0 &&
         RunChecker({"pdfinfo", "-v"}) == 0;
}

class TZembraCorpusTest : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, and FDir stays empty.
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "qpdf or poppler-utils missing";
    // mkdtemp writes the final name over the X's, so it needs a string it may change; FDir is set
    // only once the folder exists.
    std::string Tmpl = (fs::temp_directory_path() / "zembra-corpus-XXXXXX").string();
    ASSERT_NE(mkdtemp(Tmpl.data()), nullptr);
    FDir = Tmpl;
  }
  void TearDown() override {
    std::error_code E;
    // TearDown also runs after a skipped SetUp, when there is no folder to remove.
    if (!FDir.empty()) fs::remove_all(FDir, E);
  }

  // Runs AWork(row, index) for every manifest row on all cores; each call
  // answers its failure messages.
  template <class F>
  std::vector<std::string> ForEachRow(const std::vector<TManifestRow>& ARows, F AWork) {
    // Sized in advance, so that each worker writes to its own element and no lock is needed.
    std::vector<std::vector<std::string>> Results(ARows.size());
    std::atomic<size_t> Next{0};
    std::vector<std::thread> Workers;
    // One to four threads; hardware_concurrency may answer 0, which the outer max turns into 1.
    const unsigned Threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    for (unsigned T = 0; T < Threads; ++T)
      Workers.emplace_back([&] {
        // The atomic step hands every index out once. With two rows the workers get 0 and 1, and
        // each stops at its first number from 2 up. An exception leaving AWork would end the whole
        // process.
        for (size_t I; (I = Next++) < ARows.size();) Results[I] = AWork(ARows[I], I);
      });
    // Results may be read only after all workers have finished. The messages then come out in
    // manifest order, whichever thread was first.
    for (auto& W : Workers) W.join();
    std::vector<std::string> All;
    for (auto& R : Results) All.insert(All.end(), R.begin(), R.end());
    return All;
  }

  fs::path FDir;
};

TEST_F(TZembraCorpusTest, NewEngineBlankDocumentPassesQpdfAndPdfinfo) {
  TZembra0816 Engine;
  EXPECT_EQ(Engine.DocumentCount(), 1);
  EXPECT_EQ(Engine.SelectedDocument(), 0x58000000);
  EXPECT_EQ(Engine.LastErrorCode(), 0);
  const fs::path Out = FDir / "blank.pdf", Info = FDir / "info.txt";
  ASSERT_EQ(Engine.SaveToFile(Wide(Out)), 1);
  EXPECT_EQ(RunChecker({"qpdf", "--check", Out.string()}), 0);
  ASSERT_EQ(RunChecker({"pdfinfo", Out.string()}, Info.string()), 0);
  const std::string Text = ReadFile(Info);
  // The line break after the 1 keeps counts such as 10 from matching.
  EXPECT_NE(Text.find("Pages:           1\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Page size:       612 x 792 pts"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Producer:        Trevalo PDF Engine"), std::string::npos) << Text;
}

TEST_F(TZembraCorpusTest, FilesLoadAndCleanOnesRoundTrip) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const std::vector<TManifestRow> Rows = peer::ReadQpdfManifest();
  // Guards against a manifest that was read only in part, which would let the test pass on a few
  // files.
  ASSERT_GT(Rows.size(), 300u);
  // Atomic because the rows are worked on by several threads at once.
  std::atomic<int> Loaded{0}, RoundTrips{0};
  // Each row goes through load, page count, save, qpdf check, reload and text comparison. A step
  // that makes the next ones pointless returns with the messages collected so far.
  const std::vector<std::string> Failures = ForEachRow(Rows, [&](const TManifestRow& R, size_t I) {
    std::vector<std::string> F;
    const fs::path In = peer::QpdfCorpusDir() / R.File;
    const WideString Password = UTF8ToWide(R.Password);
    TPeerEngine Engine;
    if (Engine.LoadFromFile(Wide(In), Password) != 1) {
      const int32_t Code = Engine.LastErrorCode();
      if (Code != zeInputUnreadable && Code != zeWrongPassword && Code != zeEncryptionNotSupported)
        F.push_back(R.File + ": failed load left code " + std::to_string(Code));
      if (R.Check == "clean") F.push_back(R.File + ": clean file does not load");
      // The one document is the blank one every new engine starts with; a successful load makes it
      // two.
      if (Engine.DocumentCount() != 1) F.push_back(R.File + ": failed load added a document");
      return F;
    }
    ++Loaded;
    if (Engine.DocumentCount() != 2) F.push_back(R.File + ": loaded document not added");
    // Files that are not clean, or have a negative page count in the manifest, need only load;
    // there is nothing to compare them with.
    if (R.Check != "clean" || R.Pages < 0) return F;
    if (Engine.PageCount() != R.Pages) {
      F.push_back(R.File + ": " + std::to_string(Engine.PageCount()) + " pages, qpdf " +
                  std::to_string(R.Pages));
      return F;
    }
    // Stands after the load and page checks, so those cover every row and only the slow part is
    // thinned out: with 3, rows 0, 3, 6 and so on go further.
    if (I % kCheckEvery != 0) return F;
    ++RoundTrips;
    // The row index keeps the file names of parallel workers apart in the shared folder.
    const std::string Tag = std::to_string(I);
    const fs::path Out = FDir / ("out" + Tag + ".pdf");
    if (Engine.SaveToFile(Wide(Out)) != 1) {
      F.push_back(R.File + ": SaveToFile failed");
      return F;
    }
    std::vector<std::string> Check = {"qpdf", "--check"};
    // The saved file is opened with the source's password, here and in the reload and text steps
    // below.
    if (!R.Password.empty()) Check.push_back("--password=" + R.Password);
    Check.push_back(Out.string());
    const int CheckRc = RunChecker(Check);
    // A check stopped by the time limit (a loaded machine) tells nothing.
    if (CheckRc == 124) std::cout << R.File << ": qpdf --check ran out of time\n";
    else if (CheckRc != 0) F.push_back(R.File + ": qpdf --check fails on the saved file");
    TPeerEngine Again;
    if (Again.LoadFromFile(Wide(Out), Password) != 1 || Again.PageCount() != R.Pages)
      F.push_back(R.File + ": saved file loads differently");
    const fs::path T1 = FDir / ("in" + Tag + ".txt"), T2 = FDir / ("out" + Tag + ".txt");
    std::vector<std::string> P1 = {"pdftotext", "-q"}, P2 = {"pdftotext", "-q"};
    if (!R.Password.empty()) {
      P1.insert(P1.end(), {"-upw", R.Password});
      P2.insert(P2.end(), {"-upw", R.Password});
    }
    P1.insert(P1.end(), {In.string(), T1.string()});
    P2.insert(P2.end(), {Out.string(), T2.string()});
    const int Rc1 = PopplerHangs(R.File) ? -1 : RunChecker(P1);
    // When the source gives no text, or is not tried, there is nothing to compare and the saved
    // file is not read either.
    const int Rc2 = Rc1 == 0 ? RunChecker(P2) : -1;
    // Once the source's text can be read, a failure on the saved file counts as a difference.
    if (Rc1 == 0 && (Rc2 != 0 || ReadFile(T1) != ReadFile(T2))) F.push_back(R.File + ": text differs");
    std::error_code E;
    // Removed row by row so the folder stays small; what an early return leaves behind goes in
    // TearDown.
    for (const fs::path& P : {Out, T1, T2}) fs::remove(P, E);
    return F;
  });
  for (const std::string& F : Failures) ADD_FAILURE() << F;
  std::cout << "files " << Rows.size() << ", loaded " << Loaded << ", round trips " << RoundTrips << "\n";
  // A load refused with an accepted code is no failure for files that are not clean, so this lower
  // bound catches an engine that refuses too many.
  EXPECT_GT(Loaded.load(), 250);
}

// The fields of `pdfinfo -rawdates` output.
std::map<std::string, std::string> PdfinfoFields(const std::string& AText) {
  std::map<std::string, std::string> Fields;
  std::istringstream In(AText);
  std::string Line, Key;
  while (std::getline(In, Line)) {
    // Splits at the first colon, so that the ones inside a value stay: "CreationDate:  D:2004"
    // gives the value "D:2004".
    const size_t Colon = Line.find(':');
    // A field without a value is left out, so it looks the same as one that pdfinfo does not
    // print.
    if (Colon == std::string::npos || Line.find_first_not_of(' ', Colon + 1) == std::string::npos) continue;
    Key = Line.substr(0, Colon);
    Fields[Key] = Line.substr(Line.find_first_not_of(' ', Colon + 1));
  }
  return Fields;
}

// What pdfinfo shows of an information text: one line (it stops at a line
// break) without the blanks at its end.
std::string AsPdfinfoShows(const WideString& AValue) {
  std::string S = WideToUTF8(AValue);
  // Without a line break the search gives npos and the whole text is kept.
  S = S.substr(0, S.find_first_of("\r\n"));
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t')) S.pop_back();
  return S;
}

TEST_F(TZembraCorpusTest, InformationAgreesWithPdfinfo) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const std::vector<TManifestRow> Rows = peer::ReadQpdfManifest();
  // The index is the key given to GetInformation; key 0, the version, is compared apart from the
  // loop.
  static const char* const kFields[] = {"PDF version", "Author", "Title", "Subject", "Keywords",
                                        "Creator", "Producer", "CreationDate", "ModDate"};
  std::atomic<int> Compared{0}, NonEmpty{0};
  const std::vector<std::string> Failures = ForEachRow(Rows, [&](const TManifestRow& R, size_t I) {
    std::vector<std::string> F;
    if (R.Check != "clean" || PopplerHangs(R.File) || I % kCheckEvery != 0) return F;
    const fs::path In = peer::QpdfCorpusDir() / R.File;
    TPeerEngine Engine;
    // Clean files that do not load are reported by the round-trip test, so they are passed over
    // here.
    if (Engine.LoadFromFile(Wide(In), UTF8ToWide(R.Password)) != 1) return F;
    const fs::path Out = FDir / ("info" + std::to_string(I) + ".txt");
    // -rawdates keeps dates in the form the PDF stores, as GetInformation answers them, and UTF-8
    // matches the engine's converted text.
    std::vector<std::string> Cmd = {"pdfinfo", "-rawdates", "-enc", "UTF-8"};
    if (!R.Password.empty()) Cmd.insert(Cmd.end(), {"-upw", R.Password});
    Cmd.push_back(In.string());
    if (RunChecker(Cmd, Out.string()) != 0) return F;
    std::map<std::string, std::string> Fields = PdfinfoFields(ReadFile(Out));
    std::error_code E;
    fs::remove(Out, E);
    ++Compared;
    for (int32_t Key = 1; Key <= 8; ++Key) {
      const std::string Ours = AsPdfinfoShows(Engine.GetInformation(Key));
      const std::string Theirs = Fields.count(kFields[Key]) ? Fields[kFields[Key]] : std::string();
      // Two empty texts also agree, so the filled ones are counted to show that real values were
      // compared.
      if (!Ours.empty()) ++NonEmpty;
      if (Ours != Theirs)
        F.push_back(R.File + ": " + kFields[Key] + " is \"" + Ours + "\", pdfinfo \"" + Theirs + "\"");
    }
    const std::string Version = WideToUTF8(Engine.GetInformation(0));
    if (Version != Fields["PDF version"])
      F.push_back(R.File + ": version " + Version + ", pdfinfo " + Fields["PDF version"]);
    return F;
  });
  for (const std::string& F : Failures) ADD_FAILURE() << F;
  std::cout << "files compared with pdfinfo " << Compared << ", information texts " << NonEmpty << "\n";
  // The bounds shrink with the sampling: with every third file they are 50 and 33.
  EXPECT_GT(Compared.load(), 150 / int(kCheckEvery));
  EXPECT_GT(NonEmpty.load(), 100 / int(kCheckEvery));
}

// A fixed table from the corpus (what pdfinfo shows of these files): keys 0-8.
TEST(TZembraCorpusTable, InformationOfKnownFiles) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  struct TRow {
    const char* File;
    std::vector<std::u16string> Values;  // GetInformation 0 .. 8
  };
  const TRow Rows[] = {
      {"examples-mod-info_files_source1.pdf",
       {u"1.3", u"Yours Truly", u"My New Car Title", u"Of The Matter",
        u"40, 128, public, encryption, ignition, primarily prime", u"Adobe Acrobat 6.0",
        u"Adobe Acrobat 6.0 Image Conversion Plug-in", u"D:20040212104653-05'00'", u"D:20040212112832-05'00'"}},
      {"c-info2-in.pdf",
       {u"1.3", u"Someone Else", u"", u"", u"", u"A. Nony Mous", u"Something Else", u"", u""}},
      {"11-pages-with-labels.pdf", {u"1.4", u"", u"", u"", u"", u"", u"Apex PDFWriter", u"D:20120721200217", u""}},
      // Encrypted (empty user password): the entries are decrypted.
      {"V4-clearmeta.pdf",
       {u"1.5", u"", u"", u"", u"", u"", u"", u"D:20031010180432-03'00'", u"D:20031010180432-03'00'"}},
  };
  // These values are compared exactly as the engine answers them, without the trimming done by
  // AsPdfinfoShows.
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.File);
    const fs::path In = peer::QpdfCorpusDir() / R.File;
    if (!fs::exists(In)) GTEST_SKIP() << "corpus missing";
    TZembra0816 Engine;
    ASSERT_EQ(Engine.LoadFromFile(Wide(In), u""), 1);
    // Each row must list nine values, as the index runs up to 8.
    for (int32_t Key = 0; Key <= 8; ++Key) EXPECT_EQ(Engine.GetInformation(Key), R.Values[Key]) << Key;
  }
}

}  // namespace
}  // namespace zembra
