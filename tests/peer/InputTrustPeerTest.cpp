// Corpus files that show how the file operations treat inputs they cannot
// trust: bytes before the header, damaged cross-reference sections and page
// trees, and encryption the handler cannot read. Each operation answers
// success with an output qpdf accepts and counts as the input's pages, or
// answers failure with a code and writes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "peer/CorpusSupport.h"
#include "peer/PeerSupport.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraErrors.h"
#include "support/TestCorpus.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::QpdfCorpusDir;
using peer::ReadFile;
using peer::RunChecker;

class InputTrustPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TREVALO_SKIP_WITHOUT_CORPUS();
    FDir = fs::temp_directory_path() / ("zembra-trust-peer-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(FDir);
  }
  void TearDown() override {
    std::error_code E;
    if (!FDir.empty()) fs::remove_all(FDir, E);
  }
  std::string Path(const std::string& AName) const { return (FDir / AName).string(); }
  static WideString W(const std::string& S) { return UTF8ToWide(S); }
  // qpdf's page count of a file (that passes qpdf --check without a warning
  // when AChecked); -1 when qpdf refuses it.
  int QpdfPages(const std::string& AFile, const std::string& APassword = "", bool AChecked = true) const {
    std::vector<std::string> Pw;
    if (!APassword.empty()) Pw.push_back("--password=" + APassword);
    std::vector<std::string> Check = {"qpdf", "--check"};
    Check.insert(Check.end(), Pw.begin(), Pw.end());
    Check.push_back(AFile);
    if (AChecked && RunChecker(Check) != 0) return -1;
    std::vector<std::string> Count = {"qpdf", "--show-npages"};
    Count.insert(Count.end(), Pw.begin(), Pw.end());
    Count.push_back(AFile);
    const std::string Out = Path("npages.txt");
    if (RunChecker(Count, Out) != 0) return -1;
    return std::atoi(ReadFile(Out).c_str());
  }

  fs::path FDir;
};

// 14 bytes before the header of corpus files of every cross-reference form.
TEST_F(InputTrustPeerTest, BytesBeforeTheHeaderChangeNothing) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const char* const Files[] = {
      "11-pages-with-labels.pdf",   // classic table
      "c-object-streams.pdf",       // cross-reference stream, object streams
      "append-xref-loop-fixed.pdf", // appended update
  };
  for (const char* Name : Files) {
    SCOPED_TRACE(Name);
    const std::string Src = (QpdfCorpusDir() / Name).string();
    const int Pages = QpdfPages(Src);
    ASSERT_GT(Pages, 0);
    std::ofstream(Path("junk.pdf"), std::ios::binary) << "JUNK-14-BYTES\n" << ReadFile(Src);
    TZembra0816 E;
    ASSERT_EQ(E.LoadFromFile(W(Path("junk.pdf")), u""), 1);
    EXPECT_EQ(E.PageCount(), Pages);
    ASSERT_EQ(E.EncryptFile(W(Path("junk.pdf")), W(Path("enc.pdf")), u"o", u"u", 2,
                            E.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1)),
              1);
    EXPECT_EQ(QpdfPages(Path("enc.pdf"), "u"), Pages);
    std::ofstream(Path("junk-enc.pdf"), std::ios::binary) << "JUNK-14-BYTES\n" << ReadFile(Path("enc.pdf"));
    ASSERT_EQ(E.LoadFromFile(W(Path("junk-enc.pdf")), u"u"), 1) << E.LastErrorCode();
    EXPECT_EQ(E.PageCount(), Pages);
    ASSERT_EQ(E.ExtractFilePages(W(Path("junk-enc.pdf")), u"u", W(Path("ext.pdf")), W("1-" + std::to_string(Pages))),
              1);
    EXPECT_EQ(QpdfPages(Path("ext.pdf"), "u"), Pages);
    for (const char* Out : {"enc.pdf", "ext.pdf"}) fs::remove(Path(Out));
  }
}

// Damaged files the loaded document refuses: the direct-access operations
// either refuse them too or write every page qpdf finds in them.
TEST_F(InputTrustPeerTest, DamagedFilesAreCopiedWholeOrNotAtAll) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const char* const Files[] = {
      "bad5.pdf",        // a damaged table entry: the page tree does not resolve
      "bad11.pdf",       // an update whose /Prev is not a number
      "xref-errors.pdf", // damaged tables
      "issue-119.pdf",   // no pages
  };
  for (const char* Name : Files) {
    SCOPED_TRACE(Name);
    const std::string Src = (QpdfCorpusDir() / Name).string();
    const int Pages = QpdfPages(Src, "", false);
    TZembra0816 E;
    struct TOp {
      const char* Name;
      std::function<int32_t()> Run;
      const char* Password;
    };
    const TOp Ops[] = {
        {"encrypt",
         [&] {
           return E.EncryptFile(W(Src), W(Path("out.pdf")), u"o", u"u", 1, E.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1));
         },
         "u"},
        {"extract", [&] { return E.ExtractFilePages(W(Src), u"", W(Path("out.pdf")), u"1-9999"); }, ""},
        {"merge",
         [&] {
           E.ClearFileList(u"L");
           E.AddToFileList(u"L", W(Src));
           E.AddToFileList(u"L", W(Src));
           return E.MergeFileList(u"L", W(Path("out.pdf"))) == 2 ? 1 : 0;
         },
         ""},
    };
    for (const TOp& Op : Ops) {
      fs::remove(Path("out.pdf"));
      if (Op.Run() == 1) {
        const int Factor = std::string(Op.Name) == "merge" ? 2 : 1;
        EXPECT_GT(Pages, 0) << Op.Name;
        EXPECT_EQ(QpdfPages(Path("out.pdf"), Op.Password), Factor * Pages) << Op.Name;
      } else {
        EXPECT_EQ(E.LastErrorCode(), zeInputNotPDF) << Op.Name;
        EXPECT_FALSE(fs::exists(Path("out.pdf"))) << Op.Name;
      }
    }
  }
}

// Streams and strings in the clear, attachments encrypted (/StmF and /StrF
// /Identity, /EFF /StdCF): not a question of the password.
TEST_F(InputTrustPeerTest, IdentityCryptFiltersAreNamedUnsupported) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  for (const char* Name : {"nontrivial-crypt-filter.pdf", "unfilterable-with-crypt.pdf"}) {
    SCOPED_TRACE(Name);
    const WideString Src = W((QpdfCorpusDir() / Name).string());
    TZembra0816 E;
    EXPECT_EQ(E.LoadFromFile(Src, u""), 0);
    EXPECT_EQ(E.LastErrorCode(), zeEncryptionNotSupported);
    EXPECT_EQ(E.DecryptFile(Src, W(Path("out.pdf")), u""), 0);
    EXPECT_EQ(E.LastErrorCode(), zeEncryptionNotSupported);
    EXPECT_EQ(E.ExtractFilePages(Src, u"", W(Path("out.pdf")), u"1"), 0);
    EXPECT_EQ(E.LastErrorCode(), zeEncryptionNotSupported);
    EXPECT_FALSE(fs::exists(Path("out.pdf")));
  }
}

}  // namespace
}  // namespace zembra
