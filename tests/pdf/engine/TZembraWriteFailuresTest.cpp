// Every engine operation that writes a file, when the writing fails: a full
// disk (writes past a file-size limit fail), a folder that does not exist, a
// process killed half-way. Each answers failure with 403, the file at the
// target stays as it was and no temporary file is left beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "TZembraTestEngine.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFDocumentFixtures.h"
#include "pdf/engine/TZembra.h"
#include "support/WriteFailures.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;

// A file of three pages, each with some content, of a few kilobytes.
ByteString ThreePages() {
  const std::string Content(600, ' ');
  return docfix::BuildPDF(docfix::SimplePages({"0 0 1 rg" + Content, "1 0 0 rg" + Content, "0 1 0 rg" + Content}),
                          "/Root 1 0 R");
}

ByteString Encrypted() {
  TPDFDocument Doc;
  EXPECT_EQ(Doc.LoadFromString(ThreePages(), u""), lrOkay);
  EXPECT_TRUE(Doc.Encrypt("owner", "user", es128Bit, {ppCanPrint}, {}));
  return Doc.SaveToString();
}

class TWriteFailuresTest : public test::TEngineFileTest {
 protected:
  void SetUp() override {
    TEngineFileTest::SetUp();
    Write("in.pdf", ThreePages());
    Write("secret.pdf", Encrypted());
    Write("out.pdf", "the earlier file at the target\n");
  }
  std::set<std::string> Names() const {
    std::set<std::string> Result;
    for (const auto& E : fs::directory_iterator(FDir)) Result.insert(E.path().filename().string());
    return Result;
  }

  using TTestEngineRef = test::TTestEngine&;
  struct TCase {
    const char* Name;
    std::function<int32_t(TTestEngineRef, const WideString&)> Write;
  };

  std::vector<TCase> Cases() const {
    const WideString In = Path("in.pdf"), Secret = Path("secret.pdf");
    return {
        {"SaveToFile",
         [=](TTestEngineRef E, const WideString& T) {
           return E.LoadFromFile(In, u"") == 1 ? E.SaveToFile(T) : -1;
         }},
        {"RetrieveCustomDataToFile",
         [=](TTestEngineRef E, const WideString& T) {
           return E.StoreCustomDataFromString("Blob", ByteString(5000, 'b'), 2, 1) == 1
                      ? E.RetrieveCustomDataToFile(u"Blob", T, 2)
                      : -1;
         }},
        {"EncryptFile", [=](TTestEngineRef E, const WideString& T) { return E.EncryptFile(In, T, u"o", u"u", 2, E.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1)); }},
        {"DecryptFile", [=](TTestEngineRef E, const WideString& T) { return E.DecryptFile(Secret, T, u"user"); }},
        {"MergeFiles", [=](TTestEngineRef E, const WideString& T) { return E.MergeFiles(In, In, T); }},
        {"MergeFileList of two",
         [=](TTestEngineRef E, const WideString& T) {
           E.AddToFileList(u"L", In);
           E.AddToFileList(u"L", In);
           return E.MergeFileList(u"L", T);
         }},
        {"MergeFileList of one",
         [=](TTestEngineRef E, const WideString& T) {
           E.AddToFileList(u"L", In);
           return E.MergeFileList(u"L", T);
         }},
        {"MergeFileListFast of one",
         [=](TTestEngineRef E, const WideString& T) {
           E.AddToFileList(u"L", In);
           return E.MergeFileListFast(u"L", T);
         }},
        {"ExtractFilePages",
         [=](TTestEngineRef E, const WideString& T) { return E.ExtractFilePages(In, u"", T, u"1-2"); }},
    };
  }
};

TEST_F(TWriteFailuresTest, EachWriteSucceedsWhereItCan) {
  for (const TCase& C : Cases()) {
    SCOPED_TRACE(C.Name);
    Write("out.pdf", "the earlier file at the target\n");
    test::TTestEngine E;
    EXPECT_EQ(C.Write(E, Path("out.pdf")), C.Name == std::string("MergeFileList of two") ? 2 : 1);
    EXPECT_EQ(E.LastErrorCode(), zeNoError);
    EXPECT_NE(Read("out.pdf"), "the earlier file at the target\n");
    EXPECT_EQ(Names(), (std::set<std::string>{"in.pdf", "secret.pdf", "out.pdf"}));
  }
}

TEST_F(TWriteFailuresTest, FullDiskFailsWith403AndKeepsTheTarget) {
  for (const TCase& C : Cases()) {
    SCOPED_TRACE(C.Name);
    const auto Before = Names();
    test::TTestEngine E;
    int32_t Result;
    {
      trevalo_test::TScopedFileSizeLimit Full(64);
      ASSERT_TRUE(Full.Active());
      Result = C.Write(E, Path("out.pdf"));
    }
    EXPECT_EQ(Result, 0);
    EXPECT_EQ(E.LastErrorCode(), zeOutputWriteFailed);
    EXPECT_EQ(Read("out.pdf"), "the earlier file at the target\n");
    EXPECT_EQ(Names(), Before);
  }
}

TEST_F(TWriteFailuresTest, MissingFolderFailsWith403) {
  for (const TCase& C : Cases()) {
    SCOPED_TRACE(C.Name);
    test::TTestEngine E;
    EXPECT_EQ(C.Write(E, Path("missing/out.pdf")), 0);
    EXPECT_EQ(E.LastErrorCode(), zeOutputWriteFailed);
    EXPECT_FALSE(fs::exists(FDir / "missing"));
  }
}

// An update appended to a file in place that does not fit is taken off
// again, and says so.
TEST_F(TWriteFailuresTest, AppendOnAFullDiskLeavesTheFileAndFailsWith403) {
  const ByteString Before = Read("in.pdf");
  test::TTestEngine E;
  const int32_t H = E.DAOpenFile(Path("in.pdf"), u"");
  ASSERT_NE(H, 0);
  ASSERT_EQ(E.DASetInformation(H, u"Title", u"An update that does not fit"), 1);
  int32_t Result;
  {
    trevalo_test::TScopedFileSizeLimit Full(Before.size() + 10);
    ASSERT_TRUE(Full.Active());
    Result = E.DAAppendFile(H);
  }
  EXPECT_EQ(Result, 0);
  EXPECT_EQ(E.LastErrorCode(), zeOutputWriteFailed);
  E.DACloseFile(H);
  EXPECT_EQ(Read("in.pdf"), Before);
}

// A target that is an unnamed file, reached through its descriptor, is
// written in place: its owner gives it a name once it is complete.
TEST_F(TWriteFailuresTest, UnnamedTargetIsWrittenInPlace) {
  for (const TCase& C : Cases()) {
    SCOPED_TRACE(C.Name);
    const int Fd = ::open(FDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (Fd < 0) GTEST_SKIP() << "this file system makes no unnamed files";
    const WideString Target = UTF8ToWide("/proc/self/fd/" + std::to_string(Fd));
    test::TTestEngine E;
    EXPECT_GT(C.Write(E, Target), 0);
    EXPECT_EQ(E.LastErrorCode(), zeNoError);
    char Head[5] = {};
    EXPECT_EQ(::pread(Fd, Head, 5, 0), 5);
    ::close(Fd);
    if (C.Name != std::string("RetrieveCustomDataToFile")) EXPECT_EQ(std::string(Head, 5), "%PDF-");
    EXPECT_EQ(Names(), (std::set<std::string>{"in.pdf", "secret.pdf", "out.pdf"}));
  }
}

// A save killed half-way (here by the signal a write past the size limit
// raises) leaves the target as it was and no temporary file beside it.
TEST_F(TWriteFailuresTest, KilledSaveLeavesNothingBehind) {
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    struct rlimit NoCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &NoCore);
    std::signal(SIGXFSZ, SIG_DFL);
    test::TTestEngine E;
    if (E.LoadFromFile(Path("in.pdf"), u"") != 1) ::_exit(2);
    struct rlimit Small {};
    ::getrlimit(RLIMIT_FSIZE, &Small);
    Small.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &Small);
    E.SaveToFile(Path("out.pdf"));
    ::_exit(3);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFSIGNALED(Status)) << "exit " << WEXITSTATUS(Status);
  EXPECT_EQ(WTERMSIG(Status), SIGXFSZ);
  EXPECT_EQ(Read("out.pdf"), "the earlier file at the target\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"in.pdf", "secret.pdf", "out.pdf"}));
}

}  // namespace
}  // namespace zembra
