// Peer walk over the pdf.js corpus (real files from many producers, many of
// them damaged): every file loads through the engine or fails with a code;
// where qpdf and mutool agree on a page count the engine finds the same; every
// file qpdf checks clean merges with itself and a small file into a file that
// passes `qpdf --check` with the summed page count; and outlines, annotations,
// form fields and attachments read through the engine agree with what qpdf's
// JSON output gives (kept in data/pdfjs-facts.tsv, written by
// data/pdfjs-facts.py, since running qpdf's JSON output over the corpus is
// slow).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraErrors.h"
#include "peer/CorpusSupport.h"
#include "peer/PeerSupport.h"
#include "support/TestCorpus.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::RunChecker;

const fs::path& PdfjsDir() {
  static const fs::path Dir = fs::path(TREVALO_CORPUS_DIR) / "pdfjs";
  return Dir;
}

struct TPdfjsRow {
  std::string File;
  long long QpdfPages = -1;  // -1 where the peer cannot open the file
  long long MutoolPages = -1;
  std::string Check;  // clean, warnings, errors
};

std::vector<TPdfjsRow> ReadPdfjsManifest() {
  std::vector<TPdfjsRow> Rows;
  std::ifstream F(PdfjsDir() / "manifest.tsv");
  std::string Line;
  std::getline(F, Line);
  while (std::getline(F, Line)) {
    std::vector<std::string> Cols;
    std::stringstream SS(Line);
    std::string C;
    while (std::getline(SS, C, '\t')) Cols.push_back(C);
    if (Cols.size() < 4) continue;
    TPdfjsRow R;
    R.File = Cols[0];
    R.QpdfPages = Cols[1].empty() ? -1 : std::stoll(Cols[1]);
    R.MutoolPages = Cols[2].empty() ? -1 : std::stoll(Cols[2]);
    R.Check = Cols[3];
    Rows.push_back(R);
  }
  return Rows;
}

// What qpdf's JSON output reads of a file (data/pdfjs-facts.tsv).
struct TPeerFacts {
  int Outlines = 0, Annotations = 0, Fields = 0, Attachments = 0;
  std::vector<std::string> Names;
};

std::map<std::string, TPeerFacts> ReadPeerFacts() {
  std::map<std::string, TPeerFacts> Facts;
  std::ifstream F(fs::path(TREVALO_SOURCE_DIR) / "tests/peer/data/pdfjs-facts.tsv");
  std::string Line;
  std::getline(F, Line);
  while (std::getline(F, Line)) {
    std::vector<std::string> Cols;
    std::stringstream SS(Line);
    std::string C;
    while (std::getline(SS, C, '\t')) Cols.push_back(C);
    if (Cols.size() < 5) continue;
    TPeerFacts P;
    P.Outlines = std::stoi(Cols[1]);
    P.Annotations = std::stoi(Cols[2]);
    P.Fields = std::stoi(Cols[3]);
    P.Attachments = std::stoi(Cols[4]);
    if (Cols.size() > 5) {
      std::stringstream NS(Cols[5]);
      for (std::string N; std::getline(NS, N, '|');) P.Names.push_back(N);
    }
    Facts[Cols[0]] = P;
  }
  return Facts;
}

// Files both peers open that the engine refuses, with the damage that makes
// it refuse them.
const std::map<std::string, std::string> kKnownRefusals = {
};

// Clean files whose reading differs from qpdf's on purpose, with the reason.
const std::map<std::string, std::string> kIntendedReadDifferences = {
};

// The engine's field list holds every node of the field tree: parent fields,
// and the widgets of text and choice fields that have several, each as an
// item; check box and radio button widgets stay under their field. qpdf
// lists the terminal fields reached through the pages' widgets (radio
// widgets one by one). The counts differ on these clean files for that
// reason alone.
const std::set<std::string> kFieldListsCountedDifferently = {
    "160F-2019.pdf",     "annotation-choice-widget.pdf", "form_two_pages.pdf", "issue12706.pdf",
    "issue15092.pdf",    "issue17064_readonly.pdf",      "issue17069.pdf",     "issue17492.pdf",
    "opt_demo.pdf",      "prefilled_f1040.pdf",          "signed_verified.pdf",
};

// Encrypted files are refused as merge inputs (code 410), as the merge of a
// file list is meant to: the list's files are copied without passwords.
const std::set<std::string> kEncryptedMergeInputs = {
    "issue17069.pdf", "issue17215.pdf", "issue7665.pdf", "issue9972-2.pdf", "pr6531_2.pdf",
};

WideString Wide(const fs::path& APath) { return UTF8ToWide(APath.string()); }

// Runs AWork(row, index) for every row on up to four threads and gathers the
// failure messages in row order.
template <class TRow, class F>
std::vector<std::string> ForEachRow(const std::vector<TRow>& ARows, F AWork) {
  std::vector<std::vector<std::string>> Results(ARows.size());
  std::atomic<size_t> Next{0};
  std::vector<std::thread> Workers;
  const unsigned Threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  for (unsigned T = 0; T < Threads; ++T)
    Workers.emplace_back([&] {
      for (size_t I; (I = Next++) < ARows.size();) Results[I] = AWork(ARows[I], I);
    });
  for (auto& W : Workers) W.join();
  std::vector<std::string> All;
  for (auto& R : Results) All.insert(All.end(), R.begin(), R.end());
  return All;
}

bool HaveQpdf() { return RunChecker({"qpdf", "--version"}) == 0; }

class PdfjsCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TREVALO_SKIP_WITHOUT_CORPUS();
    if (!fs::is_directory(PdfjsDir())) GTEST_SKIP() << "the pdfjs corpus folder is absent";
    FRows = ReadPdfjsManifest();
    ASSERT_GT(FRows.size(), 400u);
    std::string Tmpl = (fs::temp_directory_path() / "pdfjs-corpus-XXXXXX").string();
    ASSERT_NE(mkdtemp(Tmpl.data()), nullptr);
    FDir = Tmpl;
  }
  void TearDown() override {
    std::error_code E;
    if (!FDir.empty()) fs::remove_all(FDir, E);
  }
  std::vector<TPdfjsRow> FRows;
  fs::path FDir;
};

TEST_F(PdfjsCorpusTest, FilesLoadWithThePageCountsThePeersAgreeOn) {
  std::atomic<int> Loaded{0};
  std::mutex Lock;
  double Slowest = 0;
  std::string SlowestFile;
  std::set<std::string> Refused;
  const std::vector<std::string> Failures = ForEachRow(FRows, [&](const TPdfjsRow& R, size_t) {
    std::vector<std::string> F;
    const bool PeersAgree = R.QpdfPages >= 0 && R.QpdfPages == R.MutoolPages;
    const bool BothOpen = R.QpdfPages >= 0 && R.MutoolPages >= 0;
    const auto Start = std::chrono::steady_clock::now();
    TZembra0816 Engine;
    const int32_t Ok = Engine.LoadFromFile(Wide(PdfjsDir() / R.File), WideString());
    const int32_t Code = Engine.LastErrorCode();
    const int32_t Pages = Ok == 1 ? Engine.PageCount() : 0;
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    {
      std::lock_guard<std::mutex> G(Lock);
      if (Seconds > Slowest) {
        Slowest = Seconds;
        SlowestFile = R.File;
      }
    }
    if (Ok != 1) {
      if (Code == 0) F.push_back(R.File + ": failed load answers code 0");
      if (BothOpen && !kKnownRefusals.count(R.File)) {
        F.push_back(R.File + ": both peers open it, the engine answers " + std::to_string(Code));
      }
      std::lock_guard<std::mutex> G(Lock);
      Refused.insert(R.File + " (" + std::to_string(Code) + ", qpdf " + std::to_string(R.QpdfPages) + ", mutool " +
                     std::to_string(R.MutoolPages) + ")");
      return F;
    }
    ++Loaded;
    if (kKnownRefusals.count(R.File)) F.push_back(R.File + ": loads now; drop it from the known refusals");
    if (PeersAgree && Pages != R.QpdfPages)
      F.push_back(R.File + ": " + std::to_string(Pages) + " pages, qpdf and mutool " + std::to_string(R.QpdfPages));
    // Where the peers recover different counts from a damaged file, the
    // engine recovers at least the pages both find. (A /Count of billions
    // that the peers repeat is no count of pages found.)
    const long long Least = std::min(R.QpdfPages, R.MutoolPages);
    if (BothOpen && !PeersAgree && Least <= 100000 && Pages < Least)
      F.push_back(R.File + ": " + std::to_string(Pages) + " pages, qpdf " + std::to_string(R.QpdfPages) +
                  ", mutool " + std::to_string(R.MutoolPages));
    return F;
  });
  for (const std::string& F : Failures) ADD_FAILURE() << F;
  std::cout << "files " << FRows.size() << ", loaded " << Loaded << ", refused " << Refused.size()
            << "; slowest " << SlowestFile << " " << Slowest << " s\n";
  for (const std::string& R : Refused) std::cout << "refused: " << R << "\n";
}

// A one-page file the engine writes, merged after each corpus file.
fs::path WriteSmallFile(const fs::path& ADir) {
  const fs::path Small = ADir / "small.pdf";
  TZembra0816 Engine;
  EXPECT_EQ(Engine.SaveToFile(Wide(Small)), 1);
  return Small;
}

// What `qpdf --check` says of a merged file, and the page count it reads (the
// last line it prints), in one run. A merge of a file with many thousands of
// objects (bug1978317: about 100,000) takes qpdf several seconds on a quiet
// machine and minutes on a crowded one: it has five, and running out of them
// is a failure like any other.
struct TQpdfCheck {
  bool Clean = false;    // no errors (warnings allowed)
  bool TimedOut = false;
  long long Pages = -1;  // -1 when it printed none
};
TQpdfCheck QpdfCheckAndCount(const fs::path& AFile, const fs::path& AScratch) {
  TQpdfCheck C;
  const int Rc = peer::RunTool({"timeout", "300", "qpdf", "--check", "--show-npages", AFile.string()}, AScratch.string());
  C.TimedOut = Rc == 124;
  C.Clean = Rc == 0 || Rc == 3;
  std::string Text = peer::ReadFile(AScratch);
  while (!Text.empty() && Text.back() == '\n') Text.pop_back();
  const size_t Line = Text.rfind('\n');
  const std::string Last = Line == std::string::npos ? Text : Text.substr(Line + 1);
  if (!Last.empty() && Last.find_first_not_of("0123456789") == std::string::npos) C.Pages = std::atoll(Last.c_str());
  return C;
}

TEST_F(PdfjsCorpusTest, CleanFilesMergeWithThemselvesAndASmallFile) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf missing";
  const fs::path Small = WriteSmallFile(FDir);
  std::atomic<int> Merged{0};
  const std::vector<std::string> Failures = ForEachRow(FRows, [&](const TPdfjsRow& R, size_t I) {
    std::vector<std::string> F;
    if (R.Check != "clean" || R.QpdfPages < 0 || R.QpdfPages > 100000) return F;
    const fs::path In = PdfjsDir() / R.File;
    const fs::path Out = FDir / ("merged" + std::to_string(I) + ".pdf");
    const fs::path Scratch = FDir / ("check" + std::to_string(I) + ".txt");
    TZembra0816 Engine;
    Engine.AddToFileList(u"L", Wide(In));
    Engine.AddToFileList(u"L", Wide(In));
    Engine.AddToFileList(u"L", Wide(Small));
    const int32_t Result = Engine.MergeFileList(u"L", Wide(Out));
    if (Result == 0 && Engine.LastErrorCode() == zeMergeInputEncrypted && kEncryptedMergeInputs.count(R.File))
      return F;
    if (Result != 3) {
      F.push_back(R.File + ": merge answers " + std::to_string(Result) + ", code " +
                  std::to_string(Engine.LastErrorCode()));
      if (Engine.LastErrorCode() == 0) F.push_back(R.File + ": failed merge answers code 0");
      return F;
    }
    ++Merged;
    const TQpdfCheck C = QpdfCheckAndCount(Out, Scratch);
    if (C.TimedOut)
      F.push_back(R.File + ": qpdf --check ran out of time on the merged file");
    else if (!C.Clean)
      F.push_back(R.File + ": qpdf --check fails on the merged file");
    else if (C.Pages != 2 * R.QpdfPages + 1)
      F.push_back(R.File + ": merged file has " + std::to_string(C.Pages) + " pages, not " +
                  std::to_string(2 * R.QpdfPages + 1));
    std::error_code E;
    fs::remove(Out, E);
    fs::remove(Scratch, E);
    return F;
  });
  for (const std::string& F : Failures) ADD_FAILURE() << F;
  std::cout << "merged " << Merged << " clean files\n";
}

TEST_F(PdfjsCorpusTest, ReadingsAgreeWithQpdfOnCleanFiles) {
  const std::map<std::string, TPeerFacts> Facts = ReadPeerFacts();
  ASSERT_GT(Facts.size(), 300u);
  const std::vector<std::string> Failures = ForEachRow(FRows, [&](const TPdfjsRow& R, size_t) {
    std::vector<std::string> F;
    const auto It = Facts.find(R.File);
    if (R.Check != "clean" || It == Facts.end() || kIntendedReadDifferences.count(R.File)) return F;
    const TPeerFacts& P = It->second;
    TZembra0816 Engine;
    if (Engine.LoadFromFile(Wide(PdfjsDir() / R.File), WideString()) != 1) {
      F.push_back(R.File + ": clean file does not load");
      return F;
    }
    auto Differs = [&](const char* What, long long Ours, long long Theirs) {
      if (Ours != Theirs)
        F.push_back(R.File + ": " + What + " " + std::to_string(Ours) + ", qpdf " + std::to_string(Theirs));
    };
    Differs("outline items", Engine.OutlineCount(), P.Outlines);
    int Annots = 0;
    const int32_t Pages = Engine.PageCount();
    for (int32_t Page = 1; Page <= Pages && Page <= 5000; ++Page) {
      Engine.SelectPage(Page);
      Annots += Engine.AnnotationCount();
    }
    Differs("annotations", Annots, P.Annotations);
    if (!kFieldListsCountedDifferently.count(R.File)) Differs("form fields", Engine.FormFieldCount(), P.Fields);
    Differs("attachments", Engine.EmbeddedFileCount(), P.Attachments);
    for (int32_t A = 1; A <= Engine.EmbeddedFileCount(); ++A) {
      const std::string Title = WideToUTF8(Engine.GetEmbeddedFileStrProperty(A, 5));
      if (std::find(P.Names.begin(), P.Names.end(), Title) == P.Names.end())
        F.push_back(R.File + ": attachment \"" + Title + "\" not among qpdf's");
    }
    return F;
  });
  for (const std::string& F : Failures) ADD_FAILURE() << F;
}

}  // namespace
}  // namespace zembra
