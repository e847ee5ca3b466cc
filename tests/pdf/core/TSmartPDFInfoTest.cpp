// The security handler over real encrypted files: qpdf's test files at every
// revision (and revision 5 files that qpdf makes here) open with their user
// and owner passwords, refuse wrong ones, and decrypt to what qpdf shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "PDFSecurityTestSupport.h"
#include "PDFTestFiles.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraStreams.h"
#include "support/TestCorpus.h"

namespace zembra {
namespace {

using namespace sectest;
namespace fs = std::filesystem;

struct TOpened {
  std::unique_ptr<TMemoryStream> Stream;
  std::unique_ptr<TSmartPDFReader> Reader;
  std::unique_ptr<TSmartPDFInfo> Info;
};

TOpened OpenBytes(const ByteString& AData, const ByteString& APassword) {
  TOpened R;
  R.Stream = std::make_unique<TMemoryStream>(AData);
  R.Reader = std::make_unique<TSmartPDFReader>(R.Stream.get());
  R.Info = std::make_unique<TSmartPDFInfo>(R.Reader.get(), APassword, false);
  R.Info->SetPassword(APassword);
  return R;
}

// The first content stream of the first page: its object number, or 0.
int32_t FirstContentObject(TOpened& AFile) {
  TSmartPDFInfo& I = *AFile.Info;
  if (!I.FPagesDict) return 0;
  TPDFObject* Node = I.FPagesDict;
  for (int Depth = 0; Depth < 16; ++Depth) {
    auto* D = dynamic_cast<TPDFDictionary*>(Node);
    if (!D) return 0;
    if (D->DictType() != "Pages") {
      TPDFObject* C = D->EntryFor("Contents");
      if (auto* A = dynamic_cast<TPDFArray*>(C)) C = A->Count() ? A->GetItem(0) : nullptr;
      auto* Ref = dynamic_cast<TPDFIndRef*>(C);
      return Ref ? Ref->ObjNum : 0;
    }
    auto* Kids = AsArray(D->EntryFor("Kids"));
    auto* Kid = Kids && Kids->Count() ? dynamic_cast<TPDFIndRef*>(Kids->GetItem(0)) : nullptr;
    if (!Kid) return 0;
    Node = AFile.Reader->GetObject(Kid->ObjNum, nullptr);
  }
  return 0;
}

// Object N parsed afresh, decrypted with the password in use and decoded.
ByteString DecryptedStreamData(TOpened& AFile, int32_t N) {
  TPDFStructure S;
  auto* Stm = dynamic_cast<TPDFStream*>(AFile.Reader->GetObject(N, &S));
  if (!Stm) return "<not a stream>";
  if (AFile.Info->Encrypted() == spEncrypted) AFile.Info->DecryptObject(Stm, N, AFile.Reader->GetGenNum(N));
  return Stm->GetDecodedStream();
}

struct TCorpusCase {
  const char* File;
  const char* User;
  const char* Owner;  // nil: not known
  int32_t R;
  TSmartPDFEncryptionAlgorithm Algorithm;
};

const TCorpusCase kCorpusCases[] = {
    {"enc-R2,V1,U=view,O=view.pdf", "view", "view", 2, eaRC4},
    {"enc-R2,V1,O=master.pdf", "", "master", 2, eaRC4},
    {"enc-R3,V2,U=view,O=master.pdf", "view", "master", 3, eaRC4},
    {"enc-R3,V2.pdf", "", "", 3, eaRC4},
    // No Length entry (misspelt "Wength"): the key is 16 bytes.
    {"bad-encryption-length.pdf", "", nullptr, 3, eaRC4},
    {"V4-clearmeta.pdf", "", "", 4, eaRC4},
    {"V4-aes-clearmeta.pdf", "", "", 4, eaAES},
    {"enc-XI-R6,V5,U=view,O=master.pdf", "view", "master", 6, eaAES},
    {"enc-XI-R6,V5,O=master.pdf", "", "master", 6, eaAES},
    {"enc-XI-R6,V5,U=wwwww,O=wwwww.pdf", "wwwww", "wwwww", 6, eaAES},
    {"compare-for-test-compare_enc2.pdf", "", nullptr, 6, eaAES},
};

class CorpusEncryption : public ::testing::TestWithParam<TCorpusCase> {};

TEST_P(CorpusEncryption, PasswordsOpenTheFileAndWrongOnesFail) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const TCorpusCase& C = GetParam();
  const fs::path Path = CorpusFile(C.File);
  if (!fs::exists(Path)) GTEST_SKIP() << "corpus file missing";
  TOpened F = OpenBytes(ReadFileBytes(Path), "");
  ASSERT_EQ(F.Reader->ErrorCode(), ecNone);
  ASSERT_EQ(F.Info->Encrypted(), spEncrypted);
  EXPECT_EQ(F.Info->FEncryption.R, C.R);
  EXPECT_EQ(F.Info->FEncryption.Algorithm, C.Algorithm);

  TSmartPDFCrypt& K = *F.Info->Crypt;
  EXPECT_TRUE(K.IsUserPassword(C.User));
  if (C.Owner) EXPECT_TRUE(K.IsOwnerPassword(C.Owner));
  else EXPECT_FALSE(K.IsOwnerPassword(C.User));
  EXPECT_TRUE(F.Info->CheckPassword(C.User));
  EXPECT_FALSE(F.Info->CheckPassword("wrong password"));
  EXPECT_EQ(F.Info->SecurityInfo(1), ByteString(C.User[0] ? "3" : "2"));

  // The empty password opens the file exactly when the user password is empty.
  EXPECT_EQ(!K.Password().empty(), C.User[0] == 0);
  F.Info->SetPassword("wrong password");
  EXPECT_TRUE(K.Password().empty());

  // The user and the owner password lead to the same file key.
  F.Info->SetPassword(C.User);
  ASSERT_EQ(K.Password(), "!" + ByteString(C.User));
  const ByteString UserKey = K.IndObjEncKey;
  EXPECT_GT(F.Info->PageCount(), 0);
  if (!C.Owner) return;
  F.Info->SetPassword(C.Owner);
  ASSERT_EQ(K.Password(), "!" + ByteString(C.Owner));
  EXPECT_EQ(K.IndObjEncKey, UserKey);
  EXPECT_EQ(F.Info->IsOwnerPassword(), true);
  EXPECT_EQ(F.Info->SecurityInfo(12), "3");
  EXPECT_GT(F.Info->PageCount(), 0);
}

TEST_P(CorpusEncryption, DecryptedContentEqualsQpdf) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const TCorpusCase& C = GetParam();
  const fs::path Path = CorpusFile(C.File);
  if (!fs::exists(Path)) GTEST_SKIP() << "corpus file missing";
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  for (const char* Password : {C.User, C.Owner}) {
    if (!Password) continue;
    TOpened F = OpenBytes(ReadFileBytes(Path), Password);
    const int32_t N = FirstContentObject(F);
    ASSERT_GT(N, 0);
    ByteString Expected;
    ASSERT_EQ(RunTool({"qpdf", "--show-object=" + std::to_string(N), "--filtered-stream-data",
                       std::string("--password=") + Password, Path.string()},
                      &Expected),
              0);
    EXPECT_EQ(DecryptedStreamData(F, N), Expected) << C.File << " object " << N;
    // The catalog's metadata, encrypted or left in the clear.
    auto* Meta = F.Info->FRootDict ? F.Info->FRootDict->RefFor("Metadata") : nullptr;
    if (Meta) {
      ASSERT_EQ(RunTool({"qpdf", "--show-object=" + std::to_string(Meta->ObjNum), "--filtered-stream-data",
                         std::string("--password=") + Password, Path.string()},
                        &Expected),
                0);
      EXPECT_EQ(F.Info->GetMetadata(), Expected);
      EXPECT_EQ(F.Info->GetMetadata(), Expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusEncryption, ::testing::ValuesIn(kCorpusCases),
                         [](const ::testing::TestParamInfo<TCorpusCase>& I) {
                           std::string N;
                           for (const char* P = I.param.File; *P && *P != '.'; ++P)
                             N += std::isalnum(static_cast<unsigned char>(*P)) ? *P : '_';
                           return N;
                         });

// Every encrypted file that qpdf opens (the manifest's rows with a revision
// and a page count) opens here with the manifest's password and shows the
// same page count; the others still read as encrypted without a crash.
TEST(SmartPDFInfoCorpus, ManifestPasswordsOpenEveryEncryptedFile) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const ByteString Manifest = ReadFileBytes(CorpusFile("manifest.tsv"));
  if (Manifest.empty()) GTEST_SKIP() << "corpus missing";
  int32_t Checked = 0;
  size_t Pos = Manifest.find('\n') + 1;
  while (Pos < Manifest.size()) {
    size_t End = Manifest.find('\n', Pos);
    if (End == ByteString::npos) End = Manifest.size();
    std::vector<ByteString> Cols;
    size_t Start = Pos;
    for (size_t I = Pos; I <= End; ++I)
      if (I == End || Manifest[I] == '\t') {
        Cols.push_back(Manifest.substr(Start, I - Start));
        Start = I + 1;
      }
    Pos = End + 1;
    if (Cols.size() < 5 || Cols[3] == "-") continue;
    SCOPED_TRACE(Cols[0]);
    TOpened F = OpenBytes(ReadFileBytes(CorpusFile(Cols[0])), Cols[2]);
    if (Cols[3] == "?" || Cols[1].empty()) continue;  // qpdf could not open it either
    ++Checked;
    EXPECT_EQ(F.Info->Encrypted(), spEncrypted);
    EXPECT_EQ(F.Info->Crypt->Password(), "!" + Cols[2]);
    EXPECT_EQ(std::to_string(F.Info->PageCount()), Cols[1]);
  }
  EXPECT_GE(Checked, 14);
}

// Files whose password the corpus does not give refuse the empty and a
// wrong password and are still read as encrypted.
TEST(SmartPDFInfoCorpus, UnknownPasswordsAreRefused) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  for (const char* Name : {"c-r6-in.pdf", "enc-long-password.pdf", "enc-R2,V1,U=view,O=view.pdf"}) {
    const fs::path Path = CorpusFile(Name);
    if (!fs::exists(Path)) continue;
    TOpened F = OpenBytes(ReadFileBytes(Path), "");
    EXPECT_EQ(F.Info->Encrypted(), spEncrypted) << Name;
    EXPECT_TRUE(F.Info->Crypt->Password().empty()) << Name;
    EXPECT_FALSE(F.Info->CheckPassword("not it")) << Name;
    EXPECT_EQ(F.Info->SecurityInfo(1), "3") << Name;
  }
}

// Files that qpdf encrypts here, revision 5 among them (qpdf writes it only
// when forced), from an unencrypted corpus file.
struct TQpdfCase {
  const char* Name;
  std::vector<std::string> Args;  // after "--encrypt user owner"
  int32_t R;
};

TEST(SmartPDFInfoQpdf, FilesEncryptedByQpdfOpenAndDecrypt) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  const fs::path Source = CorpusFile("11-pages-with-labels.pdf");
  if (!fs::exists(Source)) GTEST_SKIP() << "corpus file missing";
  const std::vector<TQpdfCase> Cases = {
      {"rc4-40", {"40", "--"}, 2},
      {"rc4-128", {"128", "--use-aes=n", "--"}, 3},
      {"aes-128", {"128", "--use-aes=y", "--"}, 4},
      {"aes-256-r5", {"256", "--force-R5", "--"}, 5},
      {"aes-256-r6", {"256", "--"}, 6},
      {"aes-256-r6-clearmeta", {"256", "--cleartext-metadata", "--"}, 6},
  };
  const fs::path Dir = fs::temp_directory_path() / ("trevalo-sec-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  // A 127-byte owner password: every byte counts for AES-256.
  const std::string LongOwner(127, 'o');
  for (const TQpdfCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Owner = C.R >= 5 ? LongOwner : "owner-pw";
    const fs::path Out = Dir / (std::string(C.Name) + ".pdf");
    std::vector<std::string> Argv = {"qpdf", "--allow-weak-crypto", "--encrypt", "user-pw", Owner};
    Argv.insert(Argv.end(), C.Args.begin(), C.Args.end());
    Argv.push_back(Source.string());
    Argv.push_back(Out.string());
    ASSERT_EQ(RunTool(Argv), 0);
    const ByteString Data = ReadFileBytes(Out);

    TOpened F = OpenBytes(Data, "");
    EXPECT_EQ(F.Info->FEncryption.R, C.R);
    EXPECT_TRUE(F.Info->Crypt->Password().empty());
    EXPECT_TRUE(F.Info->CheckPassword("user-pw"));
    EXPECT_TRUE(F.Info->CheckPassword(Owner));
    EXPECT_FALSE(F.Info->CheckPassword("user-pX"));
    if (C.R >= 5) {
      EXPECT_FALSE(F.Info->Crypt->IsOwnerPassword(LongOwner.substr(0, 126)));
      // Bytes past the 127th do not count.
      EXPECT_TRUE(F.Info->Crypt->IsOwnerPassword(LongOwner + "extra"));
    }
    for (const std::string& Password : {std::string("user-pw"), Owner}) {
      TOpened G = OpenBytes(Data, Password);
      const int32_t N = FirstContentObject(G);
      ASSERT_GT(N, 0);
      ByteString Expected;
      ASSERT_EQ(RunTool({"qpdf", "--show-object=" + std::to_string(N), "--filtered-stream-data",
                         "--password=" + Password, Out.string()},
                        &Expected),
                0);
      EXPECT_EQ(DecryptedStreamData(G, N), Expected);
      EXPECT_EQ(G.Info->PageCount(), 11);
    }
  }
  fs::remove_all(Dir);
}

// Info values and metadata are decrypted on a copy: reading them twice gives
// the same text, and the reader's cached object keeps its stored bytes.
TEST(SmartPDFInfoQpdf, InfoValuesAreDecryptedOnACopy) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  const fs::path Source = CorpusFile("11-pages-with-labels.pdf");
  if (!fs::exists(Source)) GTEST_SKIP() << "corpus file missing";
  const fs::path Dir = fs::temp_directory_path() / ("trevalo-sec-info-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  // The Info dictionary (object 2) gets two text values, then the file is
  // encrypted with each algorithm.
  const fs::path Json = Dir / "update.json";
  WriteFileBytes(Json, "{\"qpdf\":[{\"jsonversion\":2},{\"obj:2 0 R\":{\"value\":"
                       "{\"/Title\":\"u:Encrypted title\",\"/Author\":\"u:\xC3\x84\x62\"}}}]}");
  const fs::path Fixed = Dir / "fixed.pdf";
  ASSERT_EQ(RunTool({"qpdf", Source.string(), "--update-from-json=" + Json.string(), Fixed.string()}), 0);
  const std::vector<std::vector<std::string>> Modes = {{"128", "--use-aes=n"}, {"128", "--use-aes=y"}, {"256"}};
  for (const auto& Mode : Modes) {
    SCOPED_TRACE(Mode.back());
    const fs::path Out = Dir / "enc.pdf";
    std::vector<std::string> Argv = {"qpdf", "--allow-weak-crypto", "--encrypt", "u", "o"};
    Argv.insert(Argv.end(), Mode.begin(), Mode.end());
    Argv.insert(Argv.end(), {"--", Fixed.string(), Out.string()});
    ASSERT_EQ(RunTool(Argv), 0);
    TOpened F = OpenBytes(ReadFileBytes(Out), "u");
    ASSERT_FALSE(F.Info->Crypt->Password().empty());
    ASSERT_NE(F.Info->FInfoDict, nullptr);
    auto* Title = AsString(F.Info->FInfoDict->EntryFor("Title"));
    ASSERT_NE(Title, nullptr);
    const ByteString Stored = Title->FValue;
    EXPECT_EQ(F.Info->GetInfoValue("Title"), u"Encrypted title");
    EXPECT_EQ(F.Info->GetInfoValue("Title"), u"Encrypted title");
    EXPECT_EQ(F.Info->GetInfoValue("Author"), u"\u00C4b");
    EXPECT_EQ(Title->FValue, Stored);
    EXPECT_EQ(F.Info->GetInfoValue("Missing"), u"");
  }
  fs::remove_all(Dir);
}

// A form with two unsigned and one signed signature field, one of them with a
// parent; plain, and encrypted by qpdf (the names are then decrypted on a
// copy, with the key of each field's own object).
ByteString SignatureForm() {
  testfiles::TPDFBuilder B;
  B.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [ 5 0 R 6 0 R 7 0 R ] >> /Perms << /UR3 10 0 R >> "
           ">>");
  B.Obj(2, "<< /Type /Pages /Count 1 /Kids [ 3 0 R ] >>");
  B.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /Annots [ 5 0 R 6 0 R 7 0 R ] >>");
  B.Obj(4, "<< /Title (Form) >>");
  B.Obj(5, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (first) /Rect [ 0 0 10 10 ] /P 3 0 R >>");
  B.Obj(6, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (signed) /V 9 0 R /Rect [ 0 0 10 10 ] /P 3 0 R >>");
  B.Obj(7, "<< /Type /Annot /Subtype /Widget /FT /Sig /T <FEFF006B00EF0064> /Parent 8 0 R /Rect [ 0 0 10 10 ] "
           "/P 3 0 R >>");
  B.Obj(8, "<< /T (group) /Kids [ 7 0 R ] >>");
  B.Obj(9, "<< /Type /Sig /Contents <00> >>");
  B.Obj(10, "<< /Type /Sig /Name (Rights owner) /Contents <00> >>");
  const int64_t X = B.Table("/Root 1 0 R /Info 4 0 R /ID [ <0123456789ABCDEF0123456789ABCDEF> "
                            "<0123456789ABCDEF0123456789ABCDEF> ]");
  B.StartXRef(X);
  return B.Data;
}

TEST(SmartPDFInfoForms, BlankSignatureNames) {
  std::vector<std::pair<std::string, ByteString>> Files = {{"plain", SignatureForm()}};
  if (HaveTool("qpdf")) {
    const fs::path Dir = fs::temp_directory_path() / ("trevalo-sec-sig-" + std::to_string(getpid()));
    fs::create_directories(Dir);
    WriteFileBytes(Dir / "in.pdf", SignatureForm());
    for (const char* Bits : {"128", "256"}) {
      const fs::path Out = Dir / (std::string(Bits) + ".pdf");
      // Object streams off: each field keeps its own object and key.
      EXPECT_EQ(RunTool({"qpdf", "--allow-weak-crypto", "--object-streams=disable", "--encrypt", "", "o", Bits, "--", (Dir / "in.pdf").string(),
                         Out.string()}),
                0);
      Files.emplace_back(Bits, ReadFileBytes(Out));
    }
    fs::remove_all(Dir);
  }
  for (const auto& [Name, Data] : Files) {
    SCOPED_TRACE(Name);
    TMemoryStream In(Data);
    TSmartPDFReader Reader(&In);
    TSmartPDFInfo Info(&Reader, "", true);
    EXPECT_EQ(Info.FormFieldCount(), 3);
    EXPECT_EQ(Info.PageCount(), 1);
    TZembraStringList SL;
    SL.Add("before");
    Info.GetBlankSignatureNames(SL);
    ASSERT_EQ(SL.Count(), 4);
    EXPECT_EQ(SL.Get(1), "2");
    EXPECT_EQ(SL.Get(2), "first");
    EXPECT_EQ(SL.Get(3), "group.k\xC3\xAF" "d");
    // Reading them again gives the same (the cached objects kept their bytes).
    TZembraStringList Again;
    Info.GetBlankSignatureNames(Again);
    EXPECT_EQ(Again.Get(1), "first");
    EXPECT_EQ(Info.GetInfoValue("Title"), u"Form");
    EXPECT_TRUE(Info.ContainsUsageRights());
    EXPECT_EQ(Info.GetUsageRightsName(), u"Rights owner");
  }
}

}  // namespace
}  // namespace zembra
