// TPDFDocument: what saving parses only in passing, and documents that read
// their file by position.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFDocumentFixtures.h"

using namespace zembra;
using docfix::BuildPDF;
using docfix::SimplePages;
using docfix::TObj;

namespace {

// Asks each indirect object whether it has been parsed. The saving test compares this number
// before and after.
int DecodedCount(const TPDFDocument& D) {
  int N = 0;
  for (int32_t I = 0; I < D.ObjCount(); ++I) N += D.IndObj(I)->Decoded() ? 1 : 0;
  return N;
}

// Pages with a wrong and an indirect /Length, an /ID, and an info string.
std::string MixedPDF() {
  // The object number is the index plus one, so Objs[3] is object 4 and Objs[5] is object 6, the
  // two content streams. The first declares 3 bytes for a longer text; the second takes its length
  // from object 9, where 16 covers the 15 characters and the line break.
  auto Objs = SimplePages({"BT /F1 12 Tf (one) Tj ET", "0 0 m 10 10 l S"});
  Objs[3].Body = "<< /Length 3 >>\nstream\nBT /F1 12 Tf (one) Tj ET\nendstream";
  Objs[5].Body = "<< /Length 9 0 R >>\nstream\n0 0 m 10 10 l S\nendstream";
  Objs.push_back({9, "16"});
  Objs.push_back({10, "<< /Title (A title) /Producer <FEFF0041> >>"});
  return BuildPDF(Objs, "/Root 1 0 R /Info 10 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
}

std::string EncryptedPDF() {
  // Either failure gives an empty string, which the calling test reports through its check that
  // the file is not empty.
  TPDFDocument D;
  if (D.LoadFromString(MixedPDF(), u"") != lrOkay) return {};
  if (!D.Encrypt("owner", "user", es128Bit, {ppCanPrint}, {})) return {};
  return D.SaveToString();
}

std::string ReadFile(const std::filesystem::path& P) {
  // Binary mode matters because the size of the result is compared with the document's source
  // size.
  std::ifstream F(P, std::ios::binary);
  std::stringstream S;
  S << F.rdbuf();
  return S.str();
}

class PDFDocumentIOFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name make the directory unique, so tests running at the same time do not
    // overwrite each other's files.
    Dir = std::filesystem::temp_directory_path() /
          ("pdfdoc-io-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  // Widens the path one char at a time, without decoding, so it relies on a temporary path in
  // ASCII.
  static WideString W(const std::filesystem::path& P) {
    const std::string S = P.string();
    return WideString(S.begin(), S.end());
  }
  std::filesystem::path Write(const std::string& Name, const std::string& Bytes) {
    const auto P = Dir / Name;
    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // a test loads them. An existing file of that name is replaced, which lets a loop reuse one
    // name.
    std::ofstream(P, std::ios::binary) << Bytes;
    return P;
  }
  std::filesystem::path Dir;
};

}  // namespace

// Saving writes objects nobody has parsed without keeping them: the file is
// the one a fully parsed document writes, and the document stays as it was.
TEST(PDFDocumentIOTest, SavingParsesUnusedObjectsOnlyInPassing) {
  struct TCase {
    const char* Name;
    std::string File;
    const char16_t* Password;
    // Applied to both documents before saving.
    std::function<bool(TPDFDocument&)> Prepare;
  };
  // Both passwords of one encrypted file are tried. The last row starts from a plain file and
  // turns encryption on in memory, so objects not yet parsed must be encrypted while they are
  // written.
  const std::vector<TCase> Cases = {
      {"plain", MixedPDF(), u"", nullptr},
      {"object streams", docfix::ObjStmPDF(), u"", nullptr},
      {"encrypted file, user password", EncryptedPDF(), u"user", nullptr},
      {"encrypted file, owner password", EncryptedPDF(), u"owner", nullptr},
      {"encryption set before saving", MixedPDF(), u"",
       [](TPDFDocument& D) { return D.Encrypt("o", "u", esStd, {}, {}); }},
  };
  for (const TCase& C : Cases) {
    ASSERT_FALSE(C.File.empty()) << C.Name;
    // Two documents are loaded from the same bytes. CheckObjects parses everything in Full, while
    // Lazy keeps its unparsed objects up to the save.
    TPDFDocument Lazy, Full;
    ASSERT_EQ(Lazy.LoadFromString(C.File, C.Password), lrOkay) << C.Name;
    ASSERT_EQ(Full.LoadFromString(C.File, C.Password), lrOkay) << C.Name;
    if (C.Prepare) {
      ASSERT_TRUE(C.Prepare(Lazy)) << C.Name;
      ASSERT_TRUE(C.Prepare(Full)) << C.Name;
    }
    Full.CheckObjects();
    const int Before = DecodedCount(Lazy);
    // If loading had already parsed everything, the comparison below would prove nothing.
    ASSERT_LT(Before, Lazy.ObjCount()) << C.Name;
    const ByteString Saved = Lazy.SaveToString();
    ASSERT_FALSE(Saved.empty()) << C.Name;
    EXPECT_EQ(DecodedCount(Lazy), Before) << C.Name;
    // RC4 is deterministic, so even encrypted files compare byte for byte.
    EXPECT_EQ(Saved, Full.SaveToString()) << C.Name;
    // A second save of the same document must give the same bytes, so the first one left no change
    // behind.
    EXPECT_EQ(Saved, Lazy.SaveToString()) << C.Name;
    TPDFDocument R;
    // Rows loaded with an empty password are reopened with "u", which the last row needs as its
    // user password. For an unencrypted file it must do no harm.
    EXPECT_EQ(R.LoadFromString(Saved, C.Password[0] ? C.Password : u"u"), lrOkay) << C.Name;
    EXPECT_EQ(R.PageCount(), Full.PageCount()) << C.Name;
  }
}

TEST_F(PDFDocumentIOFileTest, FileIsReadByPositionAndCanBeReplacedBySaving) {
  const std::string Good = MixedPDF();
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Source;  // what Source() gives
  };
  // Bytes before the header are not part of the source. The 10 bytes of "junk line" and its line
  // break are missing from the expected text, and position 0 is the "%" of the header.
  const std::vector<TCase> Cases = {
      {"plain", Good, Good},
      {"junk before the header", "junk line\n" + Good, Good},
  };
  for (const TCase& C : Cases) {
    const auto P = Write("in.pdf", C.Bytes);
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromFile(W(P), u""), lrOkay) << C.Name;
    EXPECT_EQ(D.SourceSize(), static_cast<int64_t>(C.Source.size())) << C.Name;
    EXPECT_EQ(D.SourceBytes(0, 8), "%PDF-1.4") << C.Name;
    // The document's own file is replaced by saving; the document keeps
    // reading what it loaded.
    ASSERT_TRUE(D.SaveToFile(W(P))) << C.Name;
    // Object 9 is read after the file has been replaced under the same name, so the answer must
    // come from the file as it was loaded.
    EXPECT_EQ(D.GetObjectSource(9), "16") << C.Name;
    EXPECT_EQ(D.Source(), C.Source) << C.Name;
    TPDFDocument R;
    ASSERT_EQ(R.LoadFromFile(W(P), u""), lrOkay) << C.Name;
    EXPECT_EQ(R.PageCount(), 2) << C.Name;
    EXPECT_EQ(R.SourceSize(), static_cast<int64_t>(ReadFile(P).size())) << C.Name;
    // Saving keeps the object numbers, so the objects are found under the numbers of the input.
    for (int N : {1, 2, 3, 4, 5, 6, 9, 10}) EXPECT_NE(R.FindObj(N, 0), nullptr) << C.Name << " " << N;
  }
}

TEST_F(PDFDocumentIOFileTest, FileChangedAfterLoadingReadsAsNull) {
  const auto P = Write("in.pdf", MixedPDF());
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromFile(W(P), u""), lrOkay);
  // Truncated in place by someone else: what is read now is missing.
  { std::ofstream(P, std::ios::binary | std::ios::trunc) << "%PDF-1.4\n"; }
  // The file now has 9 bytes, so the position recorded for object 10 lies past its end, and the
  // read gives an empty string.
  EXPECT_EQ(D.GetObjectSource(10), "");
  // A request for 100 bytes is cut to the 9 that exist.
  EXPECT_EQ(D.SourceBytes(0, 100), "%PDF-1.4\n");
  const ByteString Saved = D.SaveToString();
  // Saving goes on without the missing object and writes null in its place, so references to
  // object 10 still have a target.
  EXPECT_NE(Saved.find("10 0 obj\nnull"), ByteString::npos);
}
