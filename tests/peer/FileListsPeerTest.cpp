// Peer checks of merging and page extraction: the outputs pass qpdf --check,
// and qpdf, poppler and mupdf see the pages, outlines, fields and security
// the engine meant to write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "peer/PeerSupport.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/SmartPDFFixtures.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraErrors.h"
#include "support/TestCorpus.h"

// Fixture specs name only the members that matter to a test.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using fixtures::MakeDoc;
using peer::ReadFile;
using peer::RunTool;

const fs::path kCorpus = fs::path(TREVALO_CORPUS_DIR) / "qpdf";

// Scratch directory for one test, removed with everything in it when the object dies. The name
// joins the process id and the object's address, so parallel runs and two live objects get
// different directories. Pass it by reference, as the helpers do: a copy's destructor would delete
// the directory under the original.
class TPeerDir {
 public:
  TPeerDir() {
    FPath = fs::temp_directory_path() / ("zembra-filelists-peer-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(FPath);
  }
  ~TPeerDir() {
    // The error_code overload reports a failed removal instead of throwing, which inside a
    // destructor would end the process.
    std::error_code E;
    fs::remove_all(FPath, E);
  }
  fs::path operator/(const std::string& AName) const { return FPath / AName; }
  std::string Write(const std::string& AName, const std::string& AData) const {
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // its path is handed to a tool.
    std::ofstream(FPath / AName, std::ios::binary) << AData;
    return (FPath / AName).string();
  }
  const fs::path& Path() const { return FPath; }
  // Counts direct entries only; a subdirectory counts as one, whatever it holds.
  size_t Count() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(FPath), fs::directory_iterator()));
  }

 private:
  fs::path FPath;
};

WideString W(const std::string& S) { return UTF8ToWide(S); }

// Runs a tool with its output sent to tool.out, then returns that text and deletes the file so
// that it never shows up in Count. Calls on the same directory share the file name and must not
// overlap. Without ARc a failing exit status is dropped, and the caller notices only through the
// text.
std::string Capture(const TPeerDir& D, const std::vector<std::string>& AArgv, int* ARc = nullptr) {
  const std::string Out = (D / "tool.out").string();
  const int Rc = RunTool(AArgv, Out);
  if (ARc) *ARc = Rc;
  std::string R = ReadFile(Out);
  fs::remove(Out);
  return R;
}

// Cuts from the end only. The form feed is in the set because pdftotext ends each page with one.
std::string Trim(std::string S) {
  while (!S.empty() && (S.back() == '\n' || S.back() == '\f' || S.back() == ' ')) S.pop_back();
  return S;
}

// qpdf --check's exit status; its report goes to AReport.
int QpdfCheck(const std::string& AFile, const std::string& APassword = "", std::string* AReport = nullptr) {
  std::vector<std::string> Argv = {"qpdf", "--check"};
  if (!APassword.empty()) Argv.push_back("--password=" + APassword);
  Argv.push_back(AFile);
  const std::string Out = AFile + ".check";
  const int Rc = RunTool(Argv, Out);
  if (AReport) *AReport = ReadFile(Out);
  fs::remove(Out);
  return Rc;
}

// Passing the same number as first and last page limits the output to that page, counted from 1.
// The final dash sends the text to standard output, where Capture picks it up.
std::string PageText(const TPeerDir& D, const std::string& AFile, int APage, const std::string& APassword = "") {
  std::vector<std::string> Argv = {"pdftotext", "-f", std::to_string(APage), "-l", std::to_string(APage)};
  if (!APassword.empty()) Argv.insert(Argv.end(), {"-upw", APassword});
  Argv.insert(Argv.end(), {AFile, "-"});
  return Trim(Capture(D, Argv));
}

TEST(FileListsPeerTest, MergedFixturesPassEveryChecker) {
  TPeerDir D;
  const std::string A = D.Write("a.pdf", MakeDoc({.Label = "Alpha", .Pages = 2, .Outlines = {"AlphaOne", "AlphaTwo"}}));
  const std::string B =
      D.Write("b.pdf", MakeDoc({.Label = "Beta", .Fields = {"givenname", "town"}, .FieldFont = "BetaF"}));
  D.Write("c-plain.pdf", MakeDoc({.Label = "Gamma", .Pages = 2, .Outlines = {"GammaOne"}}));
  const std::string C = (D / "c.pdf").string();
  // Rewriting the file with object streams makes the merge read compressed objects; the next
  // assertion proves that qpdf really packed some.
  ASSERT_EQ(RunTool({"qpdf", "--object-streams=generate", (D / "c-plain.pdf").string(), C}), 0);
  ASSERT_NE(ReadFile(C).find("/ObjStm"), std::string::npos);
  std::string Upd = MakeDoc({.Label = "Delta", .Pages = 2});
  // The appended update defines object 4 again, so the merge has to follow the newest definition:
  // the first Delta page must read Delta-new, while the second keeps Delta-2.
  Upd = fixtures::AppendUpdate(Upd, {{4, fixtures::TPDFBuilder::Stream("BT /F1 24 Tf 20 100 Td (Delta-new) Tj ET")}},
                               9, 1);
  const std::string Dd = D.Write("d.pdf", Upd);
  fs::create_directories(D / "tmp");

  TZembra E;
  ASSERT_EQ(E.SetTempPath(W((D / "tmp").string())), 1);
  for (const std::string& F : {A, B, C, Dd}) E.AddToFileList(u"LIST", W(F));
  const std::string Out = (D / "out.pdf").string();
  ASSERT_EQ(E.MergeFileList(u"LIST", W(Out)), 4);
  // The engine was given this directory for its temporary files, and a finished merge must leave
  // none behind.
  EXPECT_EQ(fs::is_empty(D / "tmp"), true);
  EXPECT_EQ(QpdfCheck(Out), 0);
  // 2 Alpha, 1 Beta, 2 Gamma and 2 Delta pages make 7.
  EXPECT_EQ(Trim(Capture(D, {"qpdf", "--show-npages", Out})), "7");
  const std::vector<std::string> Pages = {"Alpha-1", "Alpha-2", "Beta-1", "Gamma-1", "Gamma-2", "Delta-new", "Delta-2"};
  // The first line is the page's own text (poppler adds the field values after it).
  for (size_t I = 0; I < Pages.size(); ++I) {
    const std::string T = PageText(D, Out, static_cast<int>(I + 1));
    // With no newline, find returns npos and substr keeps the whole text.
    EXPECT_EQ(T.substr(0, T.find('\n')), Pages[I]);
  }

  const std::string Outline = Capture(D, {"mutool", "show", Out, "outline"});
  // Each search starts where the previous title was found, so the titles must also appear in merge
  // order. A missing title leaves Pos alone, and the later ones are still checked.
  size_t Pos = 0;
  for (const char* T : {"AlphaOne", "AlphaTwo", "GammaOne"}) {
    const size_t P = Outline.find(T, Pos);
    EXPECT_NE(P, std::string::npos) << T << " in " << Outline;
    if (P != std::string::npos) Pos = P;
  }
  const std::string Json = Capture(D, {"qpdf", "--json", "--json-key=acroform", Out});
  for (const char* F : {"\"givenname\"", "\"town\""}) EXPECT_NE(Json.find(F), std::string::npos) << F;
  EXPECT_NE(Capture(D, {"mutool", "show", Out, "trailer/Root/AcroForm/DR/Font"}).find("BetaF"), std::string::npos);
}

TEST(FileListsPeerTest, EncryptedAndDamagedInputsAreRefused) {
  TPeerDir D;
  const std::string A = D.Write("a.pdf", MakeDoc({.Label = "A"}));
  const std::string Enc = (D / "enc.pdf").string();
  // qpdf refuses to write 128-bit RC4 encryption without --allow-weak-crypto. The user password is
  // u and the owner password o.
  ASSERT_EQ(RunTool({"qpdf", "--allow-weak-crypto", "--encrypt", "u", "o", "128", "--", A, Enc}), 0);
  std::string Damaged = MakeDoc({.Label = "X"});
  // Spoils the header marker; the cut to 40 bytes below also loses the end of the file.
  Damaged.replace(0, 5, "%XYZ-");
  const std::string Bad = D.Write("bad.pdf", Damaged.substr(0, 40));
  for (const auto& [Second, Code] : {std::pair{Enc, zeMergeInputEncrypted}, std::pair{Bad, zeInputNotPDF}}) {
    // A new engine for each case keeps the list and the error code of the previous one out of the
    // result.
    TZembra E;
    E.AddToFileList(u"LIST", W(A));
    E.AddToFileList(u"LIST", W(Second));
    EXPECT_EQ(E.MergeFileList(u"LIST", W((D / "out.pdf").string())), 0);
    EXPECT_EQ(E.LastErrorCode(), Code);
  }
  // Only a.pdf, enc.pdf and bad.pdf remain, so neither refused merge left an output file.
  EXPECT_EQ(D.Count(), 3u);
}

TEST(FileListsPeerTest, EveryCleanCorpusFileMergesIntoOne) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  std::ifstream M(kCorpus / "manifest.tsv");
  ASSERT_TRUE(M) << "corpus manifest missing";
  std::string Line;
  // Skips the heading row.
  std::getline(M, Line);
  TZembra E;
  int Files = 0, Pages = 0;
  while (std::getline(M, Line)) {
    std::vector<std::string> Col;
    std::stringstream S(Line);
    for (std::string C; std::getline(S, C, '\t');) Col.push_back(C);
    // The size test comes first because the others index up to column 4. An empty page count is
    // skipped too, since stoi would throw on it.
    if (Col.size() < 5 || Col[4] != "clean" || Col[3] != "-" || Col[1].empty()) continue;
    E.AddToFileList(u"LIST", W((kCorpus / Col[0]).string()));
    ++Files;
    Pages += std::stoi(Col[1]);
  }
  TPeerDir D;
  const std::string Out = (D / "all.pdf").string();
  ASSERT_EQ(E.MergeFileList(u"LIST", W(Out)), Files) << "error " << E.LastErrorCode();
  EXPECT_EQ(QpdfCheck(Out), 0);
  EXPECT_EQ(Trim(Capture(D, {"qpdf", "--show-npages", Out})), std::to_string(Pages));
}

TEST(FileListsPeerTest, ExtractedRangesOpenEverywhereAlsoWhenEncrypted) {
  TPeerDir D;
  const std::string Plain = D.Write("plain.pdf", MakeDoc({.Label = "P", .Pages = 9, .Outlines = {"o"}, .Info = "T"}));
  struct TInput {
    std::string File;
    std::string Password;
  };
  std::vector<TInput> Inputs = {{Plain, ""}};
  // RC4 and AES, and AES with the objects packed in object streams.
  const std::vector<std::vector<std::string>> Encryptions = {
      {"u", "o", "128", "--use-aes=n"}, {"u", "o", "128", "--use-aes=y"}, {"u", "o", "256"}};
  // Three encryption settings, each unpacked and packed, give enc0.pdf to enc5.pdf; with the plain
  // file that is seven inputs.
  int N = 0;
  for (const auto& Args : Encryptions) {
    for (const bool Packed : {false, true}) {
      const std::string Enc = (D / ("enc" + std::to_string(N++) + ".pdf")).string();
      std::vector<std::string> Argv = {"qpdf"};
      if (Packed) Argv.push_back("--object-streams=generate");
      Argv.insert(Argv.end(), {"--allow-weak-crypto", "--encrypt"});
      Argv.insert(Argv.end(), Args.begin(), Args.end());
      Argv.insert(Argv.end(), {"--", Plain, Enc});
      ASSERT_EQ(RunTool(Argv), 0);
      Inputs.push_back({Enc, "u"});
    }
  }
  // Ranges keep their written order and repeats: 5,1-3,3 yields five pages with page 3 twice, and
  // 9-7 counts down.
  const std::map<std::string, std::vector<std::string>> Ranges = {
      {"5,1-3,3", {"P-5", "P-1", "P-2", "P-3", "P-3"}}, {"9-7", {"P-9", "P-8", "P-7"}}};
  for (const TInput& In : Inputs) {
    for (const auto& [Range, Expected] : Ranges) {
      SCOPED_TRACE(In.File + " " + Range);
      TZembra E;
      const std::string Out = (D / "out.pdf").string();
      ASSERT_EQ(E.ExtractFilePages(W(In.File), W(In.Password), W(Out), W(Range)), 1) << E.LastErrorCode();
      std::string Report;
      EXPECT_EQ(QpdfCheck(Out, In.Password, &Report), 0) << Report;
      EXPECT_EQ(Trim(Capture(D, {"qpdf", "--password=" + In.Password, "--show-npages", Out})),
                std::to_string(Expected.size()));
      for (size_t I = 0; I < Expected.size(); ++I)
        EXPECT_EQ(PageText(D, Out, static_cast<int>(I + 1), In.Password), Expected[I]);
      if (!In.Password.empty()) {
        EXPECT_NE(RunTool({"qpdf", "--check", Out}), 0);  // still needs the password
        // Equal reports under the owner password show that the extract kept the source's
        // encryption settings.
        EXPECT_EQ(Trim(Capture(D, {"qpdf", "--password=o", "--show-encryption", Out})),
                  Trim(Capture(D, {"qpdf", "--password=o", "--show-encryption", In.File})));
      }
    }
    TZembra E;
    // The password is right here, so the unreadable range alone must cause the failure.
    EXPECT_EQ(E.ExtractFilePages(W(In.File), W(In.Password), W((D / "x.pdf").string()), u"letters"), 0);
    EXPECT_EQ(E.LastErrorCode(), zePageRange);
  }
}

}  // namespace
}  // namespace zembra
