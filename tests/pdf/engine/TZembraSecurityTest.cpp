// The engine's security operations: permission values and their check byte,
// the numbered security items, encrypting, decrypting and fingerprinting the
// selected document, and whole-file encryption and decryption with their
// error codes and their care for existing files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFDocumentFixtures.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembraTestEngine.h"

using namespace zembra;
using zembra::test::TTestEngine;
namespace fs = std::filesystem;

namespace {

// This line is 49 bytes long and its words are easy to search for. The round-trip test looks for
// them in the encrypted file, and the padding test derives a padding length from the size, so
// changing the text changes that sum.
const std::string kContent = "BT /F1 12 Tf 20 100 Td (Hello secure world) Tj ET";

// The first page's content is object 4, which the tests read back through PlainStream. The
// information dictionary takes 9 as the highest number, so an Encrypt dictionary added behind the
// input's objects becomes object 10.
std::string SourceFile() {
  auto Objs = docfix::SimplePages({kContent, "BT (second page) Tj ET"});
  Objs.push_back({9, "<< /Title (A plain title) >>"});
  return docfix::BuildPDF(Objs, "/Root 1 0 R /Info 9 0 R");
}

// A file that can't be opened yields an empty string, not an exception. Binary mode keeps the
// bytes exact, which the comparisons and the offsets computed in the padding test rely on.
std::string ReadBytes(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the data
// can be read back at once. Existing content is replaced.
void WriteBytes(const fs::path& P, const std::string& Data) {
  std::ofstream(P, std::ios::binary | std::ios::trunc) << Data;
}

WideString W(const fs::path& P) { return UTF8ToWide(P.string()); }

// Loads AData into a document of the engine and selects it; its identifier.
int32_t AddLoaded(TTestEngine& E, const std::string& AData, const char16_t* APassword = u"") {
  // The document belongs to this function until it is moved into the engine. If loading fails it
  // is destroyed here and 0 is returned, so callers assert on a non-zero identifier before they
  // use the selection.
  auto D = std::make_unique<TPDFDocument>();
  if (D->LoadFromString(AData, APassword) != lrOkay) return 0;
  return TZembraTestAccess::AddDocument(E, std::move(D), true);
}

// The data of stream object ObjNum of a plain file, "<none>" when absent.
ByteString PlainStream(const std::string& AData, int32_t ObjNum) {
  TPDFDocument D;
  // An empty password is given, so a file that still needs one yields "<not loaded>". That keeps a
  // failed load apart from a missing object or one that isn't a stream.
  if (D.LoadFromString(AData, u"") != lrOkay) return "<not loaded>";
  TPDFIndObj* IO = D.FindObj(ObjNum, 0);
  auto* S = IO ? dynamic_cast<TPDFStream*>(IO->Obj()) : nullptr;
  // FStream is compared as it is held, without running stream filters. The tests can therefore
  // expect kContent itself, because the source pages store their content uncompressed.
  return S ? S->FStream : ByteString("<none>");
}

class ZembraSecurityFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep the folders of parallel runs and of different tests
    // apart. The error code test depends on that, because it lists the whole folder at its end.
    Dir = fs::temp_directory_path() / ("zembra-sec-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
    Source = Dir / "source.pdf";
    WriteBytes(Source, SourceFile());
  }
  void TearDown() override {
    // The overloads that take an error_code report failure through it and don't throw. An entry
    // "locked" that doesn't exist therefore can't stop the removal of the folder that follows.
    std::error_code Ec;
    fs::permissions(Dir / "locked", fs::perms::owner_all, Ec);
    fs::remove_all(Dir, Ec);
  }
  // All eight rights granted, with the check byte that belongs to them. EncryptFile refuses a
  // value whose check byte doesn't match, so a bare 0xFF would not do.
  int32_t AllPermissions() { return E.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1); }
  fs::path Dir, Source;
  // A new fixture object is built for each test, so error code, progress callback and documents of
  // this engine don't carry over from one test to the next.
  TTestEngine E;
};

}  // namespace

// Each argument sets the bit of its position in the low byte, and bits 16 to 23 hold a check byte
// made from it. The test works out the relation between the two without spelling out the constant.
TEST(ZembraSecurity, EncodePermissionsSetsBitsAndCheckByte) {
  TTestEngine E;
  const int32_t None = E.EncodePermissions(0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(None & 0xFF, 0);
  EXPECT_EQ(None & 0xFF00FF00, 0);
  // With no right granted the low byte is 0, and 0 XOR the constant is the constant itself. The
  // check byte of this value therefore gives the constant for the cases below.
  const uint32_t Constant = (static_cast<uint32_t>(None) >> 16) & 0xFF;
  struct TCase {
    std::vector<int32_t> Args;
    // The expected low byte, the first argument being bit 0. Arguments two, four, six and eight
    // give 2 + 8 + 32 + 128 = 170, which is 0xAA.
    uint32_t Low;
  } Cases[] = {
      {{1, 1, 1, 1, 1, 1, 1, 1}, 0xFF},
      {{1, 0, 0, 0, 0, 0, 0, 0}, 0x01},
      {{0, 0, 0, 0, 0, 0, 0, 1}, 0x80},
      {{0, 1, 0, 1, 0, 1, 0, 1}, 0xAA},
      // Only exactly 1 grants.
      {{2, -1, 1, 255, 0, 0, 0, 0}, 0x04},
  };
  for (const TCase& C : Cases) {
    const auto& A = C.Args;
    const auto V = static_cast<uint32_t>(E.EncodePermissions(A[0], A[1], A[2], A[3], A[4], A[5], A[6], A[7]));
    EXPECT_EQ(V & 0xFF, C.Low);
    // For the 0xAA row the check byte must be 0xAA XOR the constant. A change to a single
    // permission bit thus always changes the check byte too, which is how Encrypt can notice an
    // altered value.
    EXPECT_EQ((V >> 16) & 0xFF, C.Low ^ Constant);
    EXPECT_EQ(V & 0xFF00FF00u, 0u);
  }
}

TEST(ZembraSecurity, SecurityInfoOfAnUnencryptedDocument) {
  TTestEngine E;
  // A leftover code is planted so that the later expectation of 0 proves that these queries clear
  // it. Without it the check would also pass if they left the code alone.
  TZembraTestAccess::SetErrorCode(E, 999);
  // One answer for each item from 0 to 14. Item 10 answers 11 while there is no encryption; item
  // 14 and item -1 get the same 11.
  const int32_t Expected[] = {0, 2, 2, 4, 6, 6, 6, 6, 6, 6, 11, 2, 2, 0, 11};
  for (int32_t Item = 0; Item < 15; ++Item) EXPECT_EQ(E.SecurityInfo(Item), Expected[Item]) << Item;
  EXPECT_EQ(E.SecurityInfo(-1), 11);
  EXPECT_EQ(E.LastErrorCode(), 0);
  EXPECT_EQ(E.EncryptionStatus(), 0);
  EXPECT_EQ(E.EncryptionStrength(), 0);
  EXPECT_EQ(E.EncryptionAlgorithm(), 0);
}

TEST(ZembraSecurity, SecurityInfoOfEncryptedDocuments) {
  // Items 7-9 follow their bits for every strength above 40-bit RC4.
  struct TCase {
    const char* Name;
    int32_t Strength;
    std::vector<int32_t> Perm;
    const char16_t* Password;
    // Items 11 and 12 tell which password opened the file: 3 and 2 for the user's, 2 and 3 for the
    // owner's. Item 10 names the scheme: 7, 8, 12 or 13 for strengths 0 to 3. Item 3 is the
    // printing right: in the "low print" row the first argument is 1 and the last 0, which gives
    // 10 at 128 bits, while the same pair gives 4 at 40 bits.
    std::vector<int32_t> Items;  // 0 to 13
  } Cases[] = {
      {"rc4-40 all", 0, {1, 1, 1, 1, 1, 1, 1, 1}, u"user", {1, 3, 3, 4, 6, 6, 6, 5, 5, 5, 7, 3, 2, 0}},
      {"rc4-40 print", 0, {1, 0, 0, 0, 0, 0, 0, 0}, u"owner", {1, 3, 3, 4, 5, 5, 5, 5, 5, 5, 7, 2, 3, 0}},
      {"rc4-128 all", 1, {1, 1, 1, 1, 1, 1, 1, 1}, u"user", {1, 3, 3, 4, 6, 6, 6, 6, 6, 6, 8, 3, 2, 0}},
      {"rc4-128 low print", 1, {1, 0, 1, 0, 1, 0, 1, 0}, u"user", {1, 3, 3, 10, 6, 5, 5, 6, 5, 6, 8, 3, 2, 0}},
      {"aes-128 none", 2, {0, 0, 0, 0, 0, 0, 0, 0}, u"user", {1, 3, 3, 5, 5, 5, 5, 5, 5, 5, 12, 3, 2, 0}},
      {"aes-256 all", 3, {1, 1, 1, 1, 1, 1, 1, 1}, u"owner", {1, 3, 3, 4, 6, 6, 6, 6, 6, 6, 13, 2, 3, 0}},
      {"aes-256 extras", 3, {0, 1, 0, 0, 1, 1, 1, 0}, u"user", {1, 3, 3, 5, 5, 6, 5, 6, 6, 6, 13, 3, 2, 0}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestEngine E;
    ASSERT_NE(AddLoaded(E, SourceFile()), 0);
    const auto& P = C.Perm;
    ASSERT_EQ(E.Encrypt(u"owner", u"user", C.Strength, E.EncodePermissions(P[0], P[1], P[2], P[3], P[4], P[5], P[6], P[7])), 1);
    // Saving and loading again is needed because the password must really be used to open the
    // file. Only then can items 11 and 12 differ between the user and owner rows.
    const ByteString Saved = TZembraTestAccess::State(E).SelDoc->SaveToString();
    ASSERT_NE(AddLoaded(E, Saved, C.Password), 0);
    for (int32_t Item = 0; Item <= 13; ++Item) EXPECT_EQ(E.SecurityInfo(Item), C.Items[Item]) << "item " << Item;
    EXPECT_EQ(E.EncryptionStatus(), 1);
  }
}

TEST(ZembraSecurity, EncryptRefusalsChangeNothing) {
  TTestEngine E;
  ASSERT_NE(AddLoaded(E, SourceFile()), 0);
  // The low byte is 0x03 here. Each refused row below departs from valid input in one respect, so
  // the code it gets can be tied to that one cause.
  const int32_t Good = E.EncodePermissions(1, 1, 0, 0, 0, 0, 0, 0);
  // Good ^ 0x4 turns the low byte into 0x07 but keeps the check byte of 0x03, and Good ^
  // 0x00010000 does the reverse. Either way the two no longer agree and the answer is 102, while a
  // strength outside 0 to 3 gives 101.
  struct TCase {
    const char* Name;
    int32_t Strength;
    int32_t Permissions;
    int32_t Code;
  } Cases[] = {
      {"strength 4", 4, Good, 101},
      {"strength -1", -1, Good, 101},
      {"check byte changed", 1, Good ^ 0x00010000, 102},
      {"low byte changed", 1, Good ^ 0x4, 102},
      {"no check byte", 1, 0x3, 102},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(E.Encrypt(u"o", u"u", C.Strength, C.Permissions), 0) << C.Name;
    EXPECT_EQ(E.LastErrorCode(), C.Code) << C.Name;
    EXPECT_EQ(E.EncryptionStatus(), 0) << C.Name;
  }
  // PDF/A mode forbids encryption, so even valid arguments are refused, with code 601. The mode is
  // set back to 0 afterwards because the calls that follow need the same document to accept
  // encryption.
  TZembraTestAccess::State(E).SelDoc->FPDFAMode = 1;
  EXPECT_EQ(E.Encrypt(u"o", u"u", 1, Good), 0);
  EXPECT_EQ(E.LastErrorCode(), 601);
  TZembraTestAccess::State(E).SelDoc->FPDFAMode = 0;

  // Success after all the refusals shows that none of them left the document half encrypted, and
  // it resets the code to 0. The identical second call then fails with 103, because the document
  // is already encrypted.
  ASSERT_EQ(E.Encrypt(u"o", u"u", 1, Good), 1);
  EXPECT_EQ(E.LastErrorCode(), 0);
  EXPECT_EQ(E.Encrypt(u"o", u"u", 1, Good), 0);
  EXPECT_EQ(E.LastErrorCode(), 103);
}

TEST(ZembraSecurity, EncryptRaisesTheVersionForAES) {
  // Strengths 0 and 1 are RC4 and leave version 1.4 alone. AES-128 needs at least 1.6 and AES-256
  // at least 1.7, so the version is raised to that minimum.
  const struct {
    int32_t Strength;
    const char* Version;
  } Cases[] = {{0, "1.4"}, {1, "1.4"}, {2, "1.6"}, {3, "1.7"}};
  for (const auto& C : Cases) {
    TTestEngine E;
    ASSERT_NE(AddLoaded(E, SourceFile()), 0);
    ASSERT_EQ(TZembraTestAccess::State(E).SelDoc->Version(), "1.4");
    ASSERT_EQ(E.Encrypt(u"o", u"u", C.Strength, E.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1)), 1);
    EXPECT_EQ(TZembraTestAccess::State(E).SelDoc->Version(), C.Version) << C.Strength;
    // Both RC4 strengths report algorithm 1. From 2 upwards algorithm and strength are the same
    // number.
    EXPECT_EQ(E.EncryptionAlgorithm(), C.Strength <= 1 ? 1 : C.Strength);
  }
  // A newer document keeps its version.
  TTestEngine E;
  ASSERT_NE(AddLoaded(E, docfix::BuildPDF(docfix::SimplePages({kContent}), "/Root 1 0 R", "%PDF-2.0\n")), 0);
  ASSERT_EQ(E.Encrypt(u"o", u"u", 3, E.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1)), 1);
  EXPECT_EQ(TZembraTestAccess::State(E).SelDoc->Version(), "2.0");
}

TEST(ZembraSecurity, DecryptRemovesTheEncryptionOfTheSelectedDocument) {
  TTestEngine E;
  // The planted code must survive: Decrypt on an unencrypted document returns 0 and leaves the
  // code as it was. A caller can't learn the reason for that 0 from LastErrorCode.
  TZembraTestAccess::SetErrorCode(E, 404);
  EXPECT_EQ(E.Decrypt(), 0);  // nothing to remove
  EXPECT_EQ(E.LastErrorCode(), 404);  // and no code is set

  ASSERT_NE(AddLoaded(E, SourceFile()), 0);
  ASSERT_EQ(E.Encrypt(u"o", u"u", 2, E.EncodePermissions(1, 0, 0, 0, 0, 0, 0, 0)), 1);
  const ByteString Saved = TZembraTestAccess::State(E).SelDoc->SaveToString();
  ASSERT_NE(AddLoaded(E, Saved, u"u"), 0);
  ASSERT_NE(TZembraTestAccess::State(E).SelDoc->PageTree(), nullptr);
  // The second page is made current before decrypting, so the check after it shows that Decrypt
  // keeps the position and doesn't fall back to the first page.
  TZembraTestAccess::State(E).SelDoc->PageTree()->SetPage(2);
  EXPECT_EQ(E.Decrypt(), 1);
  EXPECT_EQ(E.EncryptionStatus(), 0);
  EXPECT_EQ(TZembraTestAccess::State(E).SelDoc->PageTree()->Page(), 2);
  // Saving shows that the change reaches the written file as well as the status: no Encrypt entry
  // remains, and the first page's content is stored in the clear.
  const ByteString Plain = TZembraTestAccess::State(E).SelDoc->SaveToString();
  EXPECT_EQ(Plain.find("/Encrypt"), ByteString::npos);
  EXPECT_EQ(PlainStream(Plain, 4), kContent);
}

TEST(ZembraSecurity, FingerprintCarriesEncryptionToAnotherDocument) {
  TTestEngine E;
  const int32_t A = AddLoaded(E, SourceFile());
  ASSERT_EQ(E.Encrypt(u"owner", u"user", 1, E.EncodePermissions(1, 1, 0, 0, 0, 0, 0, 0)), 1);
  // The fingerprint belongs to the selected document, so it has to be taken before the second
  // document is loaded, which moves the selection.
  const WideString Fingerprint = E.GetEncryptionFingerprint();
  ASSERT_FALSE(Fingerprint.empty());

  const int32_t B = AddLoaded(E, SourceFile());
  ASSERT_NE(B, A);
  EXPECT_TRUE(E.GetEncryptionFingerprint().empty());
  // Text that can't be read as a fingerprint gives 0 and leaves the code at 0. A document that is
  // already encrypted also gives 0 but sets 103, so the code tells the two apart.
  EXPECT_EQ(E.EncryptWithFingerprint(u"not a fingerprint"), 0);
  EXPECT_EQ(E.LastErrorCode(), 0);
  ASSERT_EQ(E.EncryptWithFingerprint(Fingerprint), 1);
  EXPECT_EQ(E.EncryptWithFingerprint(Fingerprint), 0);
  EXPECT_EQ(E.LastErrorCode(), 103);
  // The document now opens with the first one's passwords.
  TPDFDocument R;
  ASSERT_EQ(R.LoadFromString(TZembraTestAccess::State(E).SelDoc->SaveToString(), u"user"), lrOkay);
  // PlainStream loads with an empty password, so the encryption is removed and the document saved
  // again before its content is compared.
  R.Decrypt();
  EXPECT_EQ(PlainStream(R.SaveToString(), 4), kContent);

  // An engine whose fingerprint key is another cannot read it.
  TTestEngine Other;
  Other.SetFingerprintKey("another-key-1");
  ASSERT_NE(AddLoaded(Other, SourceFile()), 0);
  EXPECT_EQ(Other.EncryptWithFingerprint(Fingerprint), 0);
  EXPECT_EQ(Other.EncryptionStatus(), 0);
}

TEST_F(ZembraSecurityFiles, EncryptFileAndDecryptFileRoundTrip) {
  for (int32_t Strength = 0; Strength <= 3; ++Strength) {
    SCOPED_TRACE(Strength);
    const fs::path Enc = Dir / "enc.pdf", Plain = Dir / "plain.pdf";
    std::vector<int32_t> Progress;
    // The callback holds a reference to a vector that lives for one pass of the loop, while the
    // engine outlives it. That is why the callback is cleared at the end of the pass.
    E.SetOnProgress([&](int32_t P) { Progress.push_back(P); });
    ASSERT_EQ(E.EncryptFile(W(Source), W(Enc), u"owner pw", u"user pw", Strength, AllPermissions()), 1);
    EXPECT_EQ(E.LastErrorCode(), 0);
    ASSERT_FALSE(Progress.empty());
    EXPECT_EQ(Progress.back(), 100);

    const std::string EncData = ReadBytes(Enc);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // header without scanning the file. A different header gives npos, not 0.
    EXPECT_EQ(EncData.rfind(Strength == 3 ? "%PDF-1.7" : Strength == 2 ? "%PDF-1.6" : "%PDF-1.4", 0), 0u);
    EXPECT_EQ(EncData.find("Hello secure world"), std::string::npos);
    // No Prev entry means a single cross-reference section: the file is written as a whole and not
    // as an update appended to the unencrypted original.
    EXPECT_EQ(EncData.find("/Prev"), std::string::npos);
    // The input's objects keep their numbers; the Encrypt dictionary follows.
    EXPECT_NE(EncData.find("/Encrypt 10 0 R"), std::string::npos);
    EXPECT_NE(EncData.find("10 0 obj"), std::string::npos);
    // AES-256 is written as revision 6, whose password hash is iterated.
    if (Strength == 3) {
      // The low-level reader takes no password. It can therefore look at the Encrypt dictionary of
      // the file directly, as that dictionary is itself not encrypted.
      TMemoryStream M(EncData);
      TSmartPDFReader Reader(&M);
      TPDFDictionary* Dict = Reader.FindDict("Encrypt");
      ASSERT_NE(Dict, nullptr);
      EXPECT_EQ(Dict->IntegerFor("R", 0), 6);
    }
    for (const char16_t* Pw : {u"user pw", u"owner pw"}) {
      TPDFDocument D;
      EXPECT_EQ(D.LoadFromString(EncData, Pw), lrOkay);
      EXPECT_EQ(D.EncryptionAlgorithm(), Strength <= 1 ? 1 : Strength);
    }
    TPDFDocument Wrong;
    EXPECT_EQ(Wrong.LoadFromString(EncData, u"nope"), lrWrongPassword);

    for (const char16_t* Pw : {u"user pw", u"owner pw"}) {
      // The second pass writes over the plain file of the first, so this also covers replacing an
      // existing output. Either password is enough to remove the encryption.
      ASSERT_EQ(E.DecryptFile(W(Enc), W(Plain), Pw), 1);
      const std::string PlainData = ReadBytes(Plain);
      EXPECT_EQ(PlainData.find("/Encrypt"), std::string::npos);
      EXPECT_EQ(PlainStream(PlainData, 4), kContent);
      TPDFDocument D;
      ASSERT_EQ(D.LoadFromString(PlainData, u""), lrOkay);
      EXPECT_EQ(D.PageCount(), 2);
    }
    E.SetOnProgress(nullptr);
  }
}

TEST_F(ZembraSecurityFiles, FileErrorCodes) {
  const fs::path Enc = Dir / "enc.pdf", Out = Dir / "out.pdf", NotPDF = Dir / "text.pdf";
  WriteBytes(NotPDF, "just some text, no PDF here\n");
  // This file serves the rows that need encrypted input: encrypting it again must give 406, and
  // decrypting it must fail for a wrong password or an unusable output path.
  ASSERT_EQ(E.EncryptFile(W(Source), W(Enc), u"o", u"u", 1, AllPermissions()), 1);
  fs::create_directories(Dir / "folder.pdf");
  const int32_t Good = AllPermissions();
  struct TCase {
    const char* Name;
    // The call is wrapped so that it runs in the loop, after the error code has been reset, and
    // not while the table is being built.
    std::function<int32_t()> Call;
    // Whole-file operations have their own codes: a bad strength is 407 here but 101 in Encrypt,
    // and a bad check byte is 408, not 102. Code 402 covers an output that is the input, also when
    // it is spelled with a "." in the path, and an output that is a folder; a missing output
    // folder is 403.
    int32_t Code;
  } Cases[] = {
      {"strength 4", [&] { return E.EncryptFile(W(Source), W(Out), u"o", u"u", 4, Good); }, 407},
      {"strength -1", [&] { return E.EncryptFile(W(Source), W(Out), u"o", u"u", -1, Good); }, 407},
      {"check byte", [&] { return E.EncryptFile(W(Source), W(Out), u"o", u"u", 1, Good ^ 0x10000); }, 408},
      {"missing input", [&] { return E.EncryptFile(W(Dir / "none.pdf"), W(Out), u"o", u"u", 1, Good); }, 401},
      {"input is a folder", [&] { return E.EncryptFile(W(Dir), W(Out), u"o", u"u", 1, Good); }, 401},
      {"output is the input", [&] { return E.EncryptFile(W(Source), W(Source), u"o", u"u", 1, Good); }, 402},
      {"output is the input by another name",
       [&] { return E.EncryptFile(W(Source), W(Dir / "." / "source.pdf"), u"o", u"u", 1, Good); }, 402},
      {"output is a folder", [&] { return E.EncryptFile(W(Source), W(Dir / "folder.pdf"), u"o", u"u", 1, Good); }, 402},
      {"output folder missing",
       [&] { return E.EncryptFile(W(Source), W(Dir / "no" / "out.pdf"), u"o", u"u", 1, Good); }, 403},
      {"not a PDF", [&] { return E.EncryptFile(W(NotPDF), W(Out), u"o", u"u", 1, Good); }, 409},
      {"already encrypted", [&] { return E.EncryptFile(W(Enc), W(Out), u"o", u"u", 1, Good); }, 406},
      {"decrypt missing input", [&] { return E.DecryptFile(W(Dir / "none.pdf"), W(Out), u"u"); }, 401},
      {"decrypt onto the input", [&] { return E.DecryptFile(W(Enc), W(Enc), u"u"); }, 402},
      {"decrypt into a folder", [&] { return E.DecryptFile(W(Enc), W(Dir / "folder.pdf"), u"u"); }, 402},
      {"decrypt output folder missing", [&] { return E.DecryptFile(W(Enc), W(Dir / "no" / "x.pdf"), u"u"); }, 403},
      {"decrypt not a PDF", [&] { return E.DecryptFile(W(NotPDF), W(Out), u"u"); }, 409},
      {"decrypt plain input", [&] { return E.DecryptFile(W(Source), W(Out), u""); }, 405},
      {"decrypt wrong password", [&] { return E.DecryptFile(W(Enc), W(Out), u"wrong"); }, 404},
  };
  const std::string EncBefore = ReadBytes(Enc), SourceBefore = ReadBytes(Source);
  for (const TCase& C : Cases) {
    // The code is cleared before each row, so a call that fails without setting one can't pass on
    // the code of the row before.
    TZembraTestAccess::SetErrorCode(E, 0);
    EXPECT_EQ(C.Call(), 0) << C.Name;
    EXPECT_EQ(E.LastErrorCode(), C.Code) << C.Name;
    EXPECT_FALSE(fs::exists(Out)) << C.Name;
  }
  EXPECT_EQ(ReadBytes(Enc), EncBefore);
  EXPECT_EQ(ReadBytes(Source), SourceBefore);
  // Nothing but what the test made is left in the folder.
  std::vector<std::string> Names;
  // Listing the folder also catches temporary files that a failed call might leave. The names are
  // sorted because the iterator gives them in no fixed order.
  for (const auto& Entry : fs::directory_iterator(Dir)) Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"enc.pdf", "folder.pdf", "source.pdf", "text.pdf"}));
}

TEST_F(ZembraSecurityFiles, FailureLeavesAnExistingOutputUntouched) {
  const fs::path Out = Dir / "out.pdf", Enc = Dir / "enc.pdf";
  // Recognisable old content makes it visible if a failing call truncates or replaces the output
  // before it has found the input to be unusable.
  WriteBytes(Out, "the old output");
  ASSERT_EQ(E.EncryptFile(W(Source), W(Enc), u"o", u"u", 2, AllPermissions()), 1);
  EXPECT_EQ(E.EncryptFile(W(Enc), W(Out), u"o", u"u", 1, AllPermissions()), 0);
  EXPECT_EQ(E.LastErrorCode(), 406);
  EXPECT_EQ(E.DecryptFile(W(Enc), W(Out), u"wrong"), 0);
  EXPECT_EQ(E.LastErrorCode(), 404);
  EXPECT_EQ(ReadBytes(Out), "the old output");
  // Success replaces it.
  ASSERT_EQ(E.DecryptFile(W(Enc), W(Out), u"u"), 1);
  EXPECT_EQ(PlainStream(ReadBytes(Out), 4), kContent);
}

TEST_F(ZembraSecurityFiles, DecryptFileRefusesBadAESPadding) {
  const fs::path Enc = Dir / "enc.pdf", Out = Dir / "out.pdf";
  ASSERT_EQ(E.EncryptFile(W(Source), W(Enc), u"o", u"u", 2, AllPermissions()), 1);
  std::string Data = ReadBytes(Enc);
  // The content stream's encrypted bytes: flipping a bit of the block before
  // the last turns the padding length byte into 0.
  ByteString Raw;
  {
    TMemoryStream In(Data);
    TSmartPDFReader Reader(&In);
    TPDFStructure S;
    auto* Stm = dynamic_cast<TPDFStream*>(Reader.GetObject(4, &S));
    ASSERT_NE(Stm, nullptr);
    // The object is read without a password, so these are the encrypted bytes as stored: a 16-byte
    // initialisation vector, then the blocks. They are copied out so that they outlive the reader
    // and the structure.
    Raw = Stm->FStream;
  }
  const size_t At = Data.find(Raw);
  ASSERT_NE(At, std::string::npos);
  // At least 48 bytes means the vector and two blocks, so the byte changed below lies in a data
  // block and not in the vector.
  ASSERT_GE(Raw.size(), 48u);
  // 49 bytes of content leave 1 byte in the last block, so the padding is 16 - 1 = 15 bytes, each
  // holding the value 15.
  const int Pad = 16 - static_cast<int>(kContent.size() % 16);
  // In CBC mode a change to one encrypted byte makes the same change in the next block's plain
  // text. The last byte of the block before the last is 17 from the end, and 15 XOR 15 gives a
  // padding length of 0, which is outside the valid 1 to 16.
  Data[At + Raw.size() - 17] = static_cast<char>(Data[At + Raw.size() - 17] ^ Pad);
  WriteBytes(Enc, Data);
  EXPECT_EQ(E.DecryptFile(W(Enc), W(Out), u"u"), 0);
  EXPECT_EQ(E.LastErrorCode(), 409);
  EXPECT_FALSE(fs::exists(Out));
}

// The signed bytes of a signature are never encrypted: encrypting leaves them
// in the clear as other writers do, and decrypting a file that holds them
// (signed, then encrypted) takes them as they are, whatever the dictionary's
// other strings carry.
TEST_F(ZembraSecurityFiles, SignatureContentsStayInTheClear) {
  // The same six bytes that the Contents entries below give in hexadecimal. None of them is zero,
  // so building the string from a literal keeps them all.
  const std::string Signed = "\x30\x82\x01\x0a\x02\x01";
  auto Objs = docfix::SimplePages({kContent});
  Objs.push_back({9, "<< /Title (Signed) /A 11 0 R /B 12 0 R /C 13 0 R >>"});
  // Three shapes of signature are covered: a Sig, a DocTimeStamp, and one without a Type that has
  // only ByteRange and Contents to show what it is. The information dictionary refers to all
  // three.
  Objs.push_back({11, "<< /Type /Sig /ByteRange [0 10 20 30] /Contents <3082010a0201> /M (D:20201231) >>"});
  Objs.push_back({12, "<< /Type /DocTimeStamp /ByteRange [0 1 2 3] /Contents <3082010a0201> >>"});
  Objs.push_back({13, "<< /ByteRange [0 1 2 3] /Contents <3082010a0201> /Reason (why) >>"});
  WriteBytes(Source, docfix::BuildPDF(Objs, "/Root 1 0 R /Info 9 0 R"));
  // Reads one object without any password, so the result is what the file literally stores. In the
  // encrypted file it equals the signed bytes only if they were left out of the encryption.
  auto ContentsOf = [](const std::string& AData, int32_t ANum) {
    TMemoryStream M(AData);
    TSmartPDFReader Reader(&M);
    TPDFStructure S;
    auto* D = AsDictionary(Reader.GetObject(ANum, &S));
    return D ? D->BytesFor("Contents", "<none>") : ByteString("<not read>");
  };
  for (int32_t Strength = 0; Strength <= 3; ++Strength) {
    SCOPED_TRACE(Strength);
    const fs::path Enc = Dir / "enc.pdf", Plain = Dir / "plain.pdf";
    ASSERT_EQ(E.EncryptFile(W(Source), W(Enc), u"o", u"u", Strength, AllPermissions()), 1);
    const std::string EncData = ReadBytes(Enc);
    for (int32_t Num : {11, 12, 13}) EXPECT_EQ(ContentsOf(EncData, Num), Signed) << Num;
    // The date in the same dictionary must be unreadable. This shows that the exception covers
    // Contents alone and not the whole signature dictionary.
    EXPECT_EQ(EncData.find("D:20201231"), std::string::npos);

    ASSERT_EQ(E.DecryptFile(W(Enc), W(Plain), u"u"), 1) << E.LastErrorCode();
    const std::string PlainData = ReadBytes(Plain);
    for (int32_t Num : {11, 12, 13}) EXPECT_EQ(ContentsOf(PlainData, Num), Signed) << Num;
    EXPECT_NE(PlainData.find("D:20201231"), std::string::npos);

    TPDFDocument D;
    // Loading with the password follows the other way in: the document must decrypt the date and
    // still pass Contents through unchanged.
    ASSERT_EQ(D.LoadFromString(EncData, u"u"), lrOkay);
    TPDFIndObj* IO = D.FindObj(11, 0);
    auto* Sig = IO ? AsDictionary(IO->Obj()) : nullptr;
    ASSERT_NE(Sig, nullptr);
    EXPECT_EQ(Sig->BytesFor("Contents"), Signed);
    EXPECT_EQ(Sig->BytesFor("M"), "D:20201231");
  }
}

TEST(ZembraSecurity, UnsupportedSchemeAnswersNine) {
  // Loading refuses such a file (code 413); a document that gains such a
  // dictionary shows what the operations answer for it.
  const char* const Dicts[] = {
      "<< /Filter /SomeoneElses /V 2 /R 3 >>",
      // Streams and strings in the clear, attachments encrypted.
      "<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /AESV2 /AuthEvent /EFOpen >> >> "
      "/StmF /Identity /StrF /Identity /EFF /StdCF >>",
      "<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /Rot13 >> >> /StmF /StdCF /StrF /StdCF >>",
      "<< /Filter /Standard /V 5 /R 6 /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF /StrF /Other >>",
  };
  for (const char* Text : Dicts) {
    SCOPED_TRACE(Text);
    TTestEngine E;
    TPDFDocument& D = *TZembraTestAccess::State(E).SelDoc;
    TPDFStructure& S = *D.Structure();
    auto* Dict = dynamic_cast<TPDFDictionary*>(S.Decode(Text));
    ASSERT_NE(Dict, nullptr);
    D.Trailer()->Add("Encrypt", Dict);
    // The document may already have noted that it has no encryption. Clearing the flag makes the
    // next query look at the dictionary just put into the trailer.
    D.FEncryption.Extracted = false;
    EXPECT_EQ(E.EncryptionStatus(), 2);
    // Every item answers 9, even item 0, which is 0 or 1 for documents the engine understands.
    // Encrypting is refused with 103, as for a document that is already encrypted.
    for (int32_t Item = 0; Item <= 13; ++Item) EXPECT_EQ(E.SecurityInfo(Item), 9) << Item;
    EXPECT_EQ(E.Decrypt(), 0);
    EXPECT_EQ(E.Encrypt(u"o", u"u", 1, E.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1)), 0);
    EXPECT_EQ(E.LastErrorCode(), 103);
    EXPECT_EQ(E.EncryptWithFingerprint(u"00"), 0);
    EXPECT_EQ(E.LastErrorCode(), 103);
  }
}
