// TPDFDocument security: new encryption at each strength, passwords of the
// written file, permission values, the numbered security items, and removal
// of the encryption (including its refusal on data that does not decrypt).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/ZembraCiphers.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFDocumentFixtures.h"

using namespace zembra;

namespace {

const std::string kContent = "BT /F1 12 Tf 20 100 Td (Hello secure world) Tj ET";

std::string SourceFile() {
  auto Objs = docfix::SimplePages({kContent});
  Objs.push_back({9, "<< /Title (A plain title) /Subject <48656C6C6F> >>"});
  return docfix::BuildPDF(Objs, "/Root 1 0 R /Info 9 0 R");
}

ByteString StreamData(TPDFDocument& D, int32_t ObjNum) {
  TPDFIndObj* IO = D.FindObj(ObjNum, 0);
  auto* S = IO ? dynamic_cast<TPDFStream*>(IO->Obj()) : nullptr;
  return S ? S->FStream : ByteString("<none>");
}

ByteString InfoTitle(TPDFDocument& D) {
  TPDFIndObj* IO = D.FindObj(9, 0);
  auto* Dict = IO ? dynamic_cast<TPDFDictionary*>(IO->Obj()) : nullptr;
  auto* S = Dict ? AsString(Dict->EntryFor("Title")) : nullptr;
  return S ? S->FValue : ByteString("<none>");
}

struct TCase {
  const char* Name;
  TPDFEncryptionStrength Strength;
  TPDFPermissions Perm;
  TPDFExtraPermissions Extra;
  uint32_t P;          // the P value written
  int32_t Algorithm;   // EncryptionAlgorithm after loading
  int32_t Bits;        // EncryptionStrength after loading
  int32_t StrengthItem;  // SecurityInfo(10)
};

const TPDFPermissions kAll{ppCanPrint, ppCanCopy, ppCanChange, ppCanAddNotes};
const TPDFExtraPermissions kAllExtra{ppCanFillFields, ppCanCopyAccess, ppCanAssemble, ppCanPrintFull};

const std::vector<TCase> kCases = {
    {"rc4-40 all", esStd, kAll, kAllExtra, 0xFFFFFFFCu, 1, 40, 7},
    // 40-bit keeps bits 9 to 12 set whatever the extra permissions say.
    {"rc4-40 print only", esStd, {ppCanPrint}, {}, 0xFFFFFFC4u, 1, 40, 7},
    {"rc4-128 none", es128Bit, {}, {}, 0xFFFFF0C0u, 1, 128, 8},
    {"rc4-128 copy+fill", es128Bit, {ppCanCopy}, {ppCanFillFields}, 0xFFFFF1D0u, 1, 128, 8},
    {"aes-128 print low", esAES128Bit, {ppCanPrint}, {}, 0xFFFFF0C4u, 2, 128, 12},
    {"aes-128 all", esAES128Bit, kAll, kAllExtra, 0xFFFFFFFCu, 2, 128, 12},
    {"aes-256 notes+assemble", esAES256Bit, {ppCanAddNotes}, {ppCanAssemble}, 0xFFFFF4E0u, 3, 256, 13},
    {"aes-256 all", esAES256Bit, kAll, kAllExtra, 0xFFFFFFFCu, 3, 256, 13},
};

}  // namespace

TEST(PDFDocumentSecurity, EncryptWritesFilesThatOpenWithEitherPassword) {
  for (const TCase& C : kCases) {
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromString(SourceFile(), u""), lrOkay) << C.Name;
    EXPECT_EQ(D.Encrypted(), peDecrypted);
    ASSERT_TRUE(D.Encrypt("owner-pw", "user-pw", C.Strength, C.Perm, C.Extra)) << C.Name;
    EXPECT_EQ(D.Encrypted(), peEncrypted) << C.Name;
    EXPECT_TRUE(D.IsOwnerPassword()) << C.Name;
    // The document keeps answering with plain values after encrypting.
    EXPECT_EQ(StreamData(D, 4), kContent) << C.Name;
    const ByteString Saved = D.SaveToString();
    ASSERT_FALSE(Saved.empty()) << C.Name;
    EXPECT_EQ(Saved.find("Hello secure world"), ByteString::npos) << C.Name;
    EXPECT_EQ(Saved.find("A plain title"), ByteString::npos) << C.Name;
    // Saving twice gives a file that opens as well (objects re-encrypted each time).
    const ByteString Again = D.SaveToString();

    for (const char16_t* Pw : {u"user-pw", u"owner-pw"}) {
      for (const ByteString* File : {&Saved, &Again}) {
        TPDFDocument R;
        ASSERT_EQ(R.LoadFromString(*File, Pw), lrOkay) << C.Name;
        EXPECT_EQ(R.Encrypted(), peEncrypted) << C.Name;
        EXPECT_EQ(R.PermissionsKey(), C.P) << C.Name;
        EXPECT_EQ(R.EncryptionAlgorithm(), C.Algorithm) << C.Name;
        EXPECT_EQ(R.EncryptionStrength(), C.Bits) << C.Name;
        EXPECT_EQ(R.SecurityInfo(10), C.StrengthItem) << C.Name;
        EXPECT_EQ(R.IsUserPassword(), Pw[0] == u'u') << C.Name;
        EXPECT_EQ(R.SecurityInfo(11), Pw[0] == u'u' ? 3 : 2) << C.Name;
        EXPECT_EQ(R.SecurityInfo(12), Pw[0] == u'o' ? 3 : 2) << C.Name;
        EXPECT_EQ(StreamData(R, 4), kContent) << C.Name;
        EXPECT_EQ(InfoTitle(R), "A plain title") << C.Name;
      }
    }
    TPDFDocument W;
    EXPECT_EQ(W.LoadFromString(Saved, u"wrong"), lrWrongPassword) << C.Name;
    TPDFDocument Blank;
    EXPECT_EQ(Blank.LoadFromString(Saved, u""), lrWrongPassword) << C.Name;
  }
}

TEST(PDFDocumentSecurity, Aes256DictionaryEntries) {
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(SourceFile(), u""), lrOkay);
  ASSERT_TRUE(D.Encrypt("o", "u", esAES256Bit, kAll, kAllExtra));
  auto* E = D.Trailer()->DictFor("Encrypt");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->IntegerFor("V", 0), 5);
  // Revision 6: the password hash is iterated, not one SHA-256.
  EXPECT_EQ(E->IntegerFor("R", 0), 6);
  EXPECT_EQ(E->IntegerFor("Length", 0), 256);
  const std::vector<std::pair<const char*, size_t>> Sizes = {{"O", 48}, {"U", 48}, {"OE", 32}, {"UE", 32}, {"Perms", 16}};
  for (const auto& [Key, Size] : Sizes) {
    auto* S = AsString(E->EntryFor(Key));
    ASSERT_NE(S, nullptr) << Key;
    EXPECT_EQ(S->FValue.size(), Size) << Key;
    EXPECT_EQ(S->StringMode, smHex) << Key;
  }
  // A second document with the same passwords gets different salts and key.
  TPDFDocument D2;
  ASSERT_EQ(D2.LoadFromString(SourceFile(), u""), lrOkay);
  ASSERT_TRUE(D2.Encrypt("o", "u", esAES256Bit, kAll, kAllExtra));
  auto* E2 = D2.Trailer()->DictFor("Encrypt");
  ASSERT_NE(E2, nullptr);
  EXPECT_NE(E->StringValue("U"), E2->StringValue("U"));
  EXPECT_NE(D.GetObjectKey(4, 0), D2.GetObjectKey(4, 0));
}

TEST(PDFDocumentSecurity, Rc4FortyBitWritesNoLength) {
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(SourceFile(), u""), lrOkay);
  ASSERT_TRUE(D.Encrypt("o", "", esStd, {}, {}));
  auto* E = D.Trailer()->DictFor("Encrypt");
  ASSERT_NE(E, nullptr);
  EXPECT_FALSE(E->Has("Length"));
  EXPECT_EQ(D.GetObjectKey(4, 0).size(), 10u);
  // Empty user password: the file opens without one, and says so.
  TPDFDocument R;
  ASSERT_EQ(R.LoadFromString(D.SaveToString(), u""), lrOkay);
  EXPECT_FALSE(R.HasUserPassword());
  EXPECT_TRUE(R.HasOwnerPassword());
  EXPECT_EQ(R.SecurityInfo(1), 2);
  EXPECT_EQ(R.SecurityInfo(2), 3);
  EXPECT_EQ(R.SecurityInfo(3), 5);  // printing not allowed
  EXPECT_EQ(StreamData(R, 4), kContent);
}

TEST(PDFDocumentSecurity, SecurityItemsFollowPermissionBits) {
  struct TItems {
    const char* Name;
    TPDFEncryptionStrength Strength;
    TPDFPermissions Perm;
    TPDFExtraPermissions Extra;
    std::vector<int32_t> Items3To9;
  };
  const std::vector<TItems> Cases = {
      {"40 all", esStd, kAll, kAllExtra, {4, 6, 6, 6, 5, 5, 5}},
      {"128 all", es128Bit, kAll, kAllExtra, {4, 6, 6, 6, 6, 6, 6}},
      {"128 low print", es128Bit, {ppCanPrint}, {ppCanFillFields}, {10, 5, 5, 5, 6, 5, 5}},
      {"aes128 none", esAES128Bit, {}, {}, {5, 5, 5, 5, 5, 5, 5}},
      // Above 40-bit RC4 the extra items follow the bits, AES-256 included.
      {"aes256 extras", esAES256Bit, {ppCanCopy}, {ppCanCopyAccess, ppCanAssemble}, {5, 5, 6, 5, 5, 6, 6}},
  };
  for (const TItems& C : Cases) {
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromString(SourceFile(), u""), lrOkay);
    ASSERT_TRUE(D.Encrypt("o", "u", C.Strength, C.Perm, C.Extra));
    TPDFDocument R;
    ASSERT_EQ(R.LoadFromString(D.SaveToString(), u"u"), lrOkay) << C.Name;
    EXPECT_EQ(R.SecurityInfo(0), 1) << C.Name;
    EXPECT_EQ(R.SecurityInfo(1), 3) << C.Name;
    for (int32_t I = 3; I <= 9; ++I) EXPECT_EQ(R.SecurityInfo(I), C.Items3To9[static_cast<size_t>(I - 3)]) << C.Name << " item " << I;
    EXPECT_EQ(R.SecurityInfo(13), 0) << C.Name;
    EXPECT_EQ(R.SecurityInfo(14), 11) << C.Name;
  }
  TPDFDocument Plain;
  ASSERT_EQ(Plain.LoadFromString(SourceFile(), u""), lrOkay);
  const std::vector<int32_t> PlainItems = {0, 2, 2, 4, 6, 6, 6, 6, 6, 6, 11, 2, 2, 0, 11};
  for (int32_t I = 0; I < static_cast<int32_t>(PlainItems.size()); ++I)
    EXPECT_EQ(Plain.SecurityInfo(I), PlainItems[static_cast<size_t>(I)]) << "item " << I;
  EXPECT_EQ(Plain.EncryptionAlgorithm(), 0);
  EXPECT_EQ(Plain.EncryptionStrength(), 0);
}

TEST(PDFDocumentSecurity, DecryptRemovesEncryption) {
  for (const TCase& C : kCases) {
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromString(SourceFile(), u""), lrOkay);
    ASSERT_TRUE(D.Encrypt("owner-pw", "user-pw", C.Strength, C.Perm, C.Extra));
    const ByteString Saved = D.SaveToString();
    TPDFDocument R;
    ASSERT_EQ(R.LoadFromString(Saved, u"user-pw"), lrOkay) << C.Name;
    ASSERT_TRUE(R.Decrypt()) << C.Name;
    EXPECT_EQ(R.Encrypted(), peDecrypted) << C.Name;
    EXPECT_FALSE(R.Decrypt()) << C.Name;  // nothing left to remove
    const ByteString Plain = R.SaveToString();
    EXPECT_NE(Plain.find("Hello secure world"), ByteString::npos) << C.Name;
    EXPECT_EQ(Plain.find("/Encrypt"), ByteString::npos) << C.Name;
    TPDFDocument P;
    ASSERT_EQ(P.LoadFromString(Plain, u""), lrOkay) << C.Name;
    EXPECT_EQ(P.Encrypted(), peDecrypted) << C.Name;
    EXPECT_EQ(StreamData(P, 4), kContent) << C.Name;
    EXPECT_EQ(InfoTitle(P), "A plain title") << C.Name;
  }
}

TEST(PDFDocumentSecurity, DecryptRefusals) {
  TPDFDocument Plain;
  ASSERT_EQ(Plain.LoadFromString(SourceFile(), u""), lrOkay);
  EXPECT_FALSE(Plain.Decrypt());
  EXPECT_EQ(Plain.Encrypted(), peDecrypted);

  // An object whose AES data has a bad padding: the whole removal fails and
  // the document stays encrypted and readable.
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(SourceFile(), u""), lrOkay);
  ASSERT_TRUE(D.Encrypt("o", "u", esAES128Bit, kAll, kAllExtra));
  TPDFDocument R;
  ASSERT_EQ(R.LoadFromString(D.SaveToString(), u"u"), lrOkay);
  TPDFIndObj* IO = R.FindObj(4, 0);
  ASSERT_NE(IO, nullptr);
  IO->ParseSource();
  IO->FDecrypted = false;  // the value now holds encrypted data again
  auto* S = dynamic_cast<TPDFStream*>(IO->FObj);
  ASSERT_NE(S, nullptr);
  const ByteString Key = R.GetObjectKey(4, 0);
  // One block that decrypts to sixteen zero bytes: no valid padding.
  S->SetStream(ByteString(16, '\x01') + AESEncryptCBC(Key, ByteString(16, '\x01'), ByteString(16, '\0')));
  EXPECT_FALSE(R.Decrypt());
  EXPECT_EQ(R.Encrypted(), peEncrypted);
  EXPECT_EQ(InfoTitle(R), "A plain title");
}

namespace {

ByteString InfoSubject(TPDFDocument& D) {
  TPDFIndObj* IO = D.FindObj(9, 0);
  auto* Dict = IO ? dynamic_cast<TPDFDictionary*>(IO->Obj()) : nullptr;
  auto* S = Dict ? AsString(Dict->EntryFor("Subject")) : nullptr;
  return S ? S->FValue : ByteString("<none>");
}

// The source encrypted with AES-128 (user password "u"), then one value's
// stored data damaged: the content stream (object 4) or the Info's hex
// /Subject (object 9). The byte of the block before the last that lies over
// the padding length is changed so that the length decrypts to 0. AStored
// receives the damaged data as stored, ARawText its text in the file.
std::string DamagedAESFile(bool AStream, ByteString& AStored, ByteString& ARawText) {
  TPDFDocument D;
  if (D.LoadFromString(SourceFile(), u"") != lrOkay || !D.Encrypt("o", "u", esAES128Bit, kAll, kAllExtra)) return {};
  std::string File = D.SaveToString();
  TMemoryStream In(File);
  TSmartPDFReader Reader(&In);
  TPDFStructure S;
  ByteString Raw;
  size_t PlainSize = 0;
  if (AStream) {
    auto* Stm = dynamic_cast<TPDFStream*>(Reader.GetObject(4, &S));
    if (!Stm) return {};
    Raw = Stm->FStream;
    PlainSize = kContent.size();
  } else {
    auto* Dict = dynamic_cast<TPDFDictionary*>(Reader.GetObject(9, &S));
    auto* Str = Dict ? AsString(Dict->EntryFor("Subject")) : nullptr;
    if (!Str || Str->StringMode != smHex) return {};
    Raw = Str->FValue;
    PlainSize = 5;  // "Hello"
  }
  if (Raw.size() < 32 || Raw.size() % 16 != 0) return {};
  const auto TextOf = [&](const ByteString& V) {
    ByteString T;
    if (AStream) return V;
    S.NewString(V, smHex)->OutputTo(T);
    return T;
  };
  const size_t At = File.find(TextOf(Raw));
  if (At == std::string::npos) return {};
  Raw[Raw.size() - 17] = static_cast<char>(Raw[Raw.size() - 17] ^ (16 - PlainSize % 16));
  ARawText = TextOf(Raw);
  File.replace(At, ARawText.size(), ARawText);
  AStored = Raw;
  return File;
}

}  // namespace

TEST(PDFDocumentSecurity, BadAESPaddingKeepsTheObjectAsStored) {
  // A value that does not decrypt is never read or written as empty: its
  // object (every value in it) stays as stored, Decrypted() answers false on
  // a document that can decrypt, removing the encryption fails, and saving
  // the still encrypted document writes the stored bytes back unchanged.
  for (const bool Stream : {true, false}) {
    SCOPED_TRACE(Stream ? "stream" : "string");
    ByteString Stored, RawText;
    const std::string File = DamagedAESFile(Stream, Stored, RawText);
    ASSERT_FALSE(File.empty());
    const int32_t Bad = Stream ? 4 : 9;
    std::string Current = File;
    for (int Round = 0; Round < 2; ++Round) {  // the damaged file, then its save
      SCOPED_TRACE(Round);
      TPDFDocument R;
      ASSERT_EQ(R.LoadFromString(Current, u"u"), lrOkay);
      ASSERT_TRUE(R.CanDecrypt());
      for (int Read = 0; Read < 2; ++Read) {  // a second read answers the same
        if (Stream) {
          EXPECT_EQ(StreamData(R, 4), Stored);
          EXPECT_EQ(InfoTitle(R), "A plain title");
        } else {
          EXPECT_EQ(InfoSubject(R), Stored);
          EXPECT_NE(InfoTitle(R), "A plain title");  // same object: kept whole
          EXPECT_EQ(StreamData(R, 4), kContent);
        }
        EXPECT_FALSE(R.FindObj(Bad, 0)->Decrypted());
        EXPECT_TRUE(R.FindObj(Stream ? 9 : 4, 0)->Decrypted());
      }
      EXPECT_FALSE(R.Decrypt());
      EXPECT_EQ(R.Encrypted(), peEncrypted);
      Current = R.SaveToString();
      ASSERT_FALSE(Current.empty());
      EXPECT_NE(Current.find(RawText), std::string::npos);
      EXPECT_EQ(Current.find("Hello secure world"), std::string::npos);
      // The document still reads the same after the save.
      EXPECT_EQ(Stream ? StreamData(R, 4) : InfoSubject(R), Stored);
    }
  }
}

TEST(PDFDocumentSecurity, EncryptingAnEncryptedDocumentReplacesItsKeys) {
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(SourceFile(), u""), lrOkay);
  ASSERT_TRUE(D.Encrypt("o1", "u1", es128Bit, kAll, kAllExtra));
  TPDFDocument R;
  ASSERT_EQ(R.LoadFromString(D.SaveToString(), u"o1"), lrOkay);
  ASSERT_TRUE(R.Encrypt("o2", "u2", esAES256Bit, {ppCanPrint}, {}));
  const ByteString Saved = R.SaveToString();
  TPDFDocument Old;
  EXPECT_EQ(Old.LoadFromString(Saved, u"u1"), lrWrongPassword);
  TPDFDocument New;
  ASSERT_EQ(New.LoadFromString(Saved, u"u2"), lrOkay);
  EXPECT_EQ(New.EncryptionAlgorithm(), 3);
  EXPECT_EQ(StreamData(New, 4), kContent);
  EXPECT_EQ(InfoTitle(New), "A plain title");
}

TEST(PDFDocumentSecurity, FingerprintCarriesSettingsToAnotherDocument) {
  for (const TCase& C : kCases) {
    TPDFDocument A;
    ASSERT_EQ(A.LoadFromString(SourceFile(), u""), lrOkay);
    EXPECT_EQ(A.EncryptionFingerprint(), "") << C.Name;
    ASSERT_TRUE(A.Encrypt("owner-pw", "user-pw", C.Strength, C.Perm, C.Extra)) << C.Name;
    const ByteString Print = A.EncryptionFingerprint();
    ASSERT_FALSE(Print.empty()) << C.Name;
    EXPECT_EQ(Print.find("owner-pw"), ByteString::npos) << C.Name;
    auto* AIds = A.GetID();
    const ByteString AFirst = dynamic_cast<TPDFString*>(AIds->GetItem(0))->FValue;

    // Another document (other content) takes the settings; its file opens
    // with the first document's passwords.
    auto Objs = docfix::SimplePages({"BT /F1 9 Tf (Other) Tj ET", "q Q"});
    TPDFDocument B;
    ASSERT_EQ(B.LoadFromString(docfix::BuildPDF(Objs, "/Root 1 0 R"), u""), lrOkay);
    ASSERT_TRUE(B.EncryptWithFingerprint(Print)) << C.Name;
    EXPECT_EQ(B.Encrypted(), peEncrypted) << C.Name;
    auto* BIds = B.GetID();
    ASSERT_EQ(BIds->Count(), 2) << C.Name;
    EXPECT_EQ(dynamic_cast<TPDFString*>(BIds->GetItem(0))->FValue, AFirst) << C.Name;
    EXPECT_NE(dynamic_cast<TPDFString*>(BIds->GetItem(1))->FValue, AFirst) << C.Name;
    const ByteString Saved = B.SaveToString();
    for (const char16_t* Pw : {u"user-pw", u"owner-pw"}) {
      TPDFDocument R;
      ASSERT_EQ(R.LoadFromString(Saved, Pw), lrOkay) << C.Name;
      EXPECT_EQ(R.PermissionsKey(), C.P) << C.Name;
      EXPECT_EQ(R.EncryptionAlgorithm(), C.Algorithm) << C.Name;
      EXPECT_EQ(StreamData(R, 4), "BT /F1 9 Tf (Other) Tj ET") << C.Name;
    }
    TPDFDocument W;
    EXPECT_EQ(W.LoadFromString(Saved, u"wrong"), lrWrongPassword) << C.Name;
  }
}

TEST(PDFDocumentSecurity, FingerprintRefusals) {
  TPDFDocument A;
  ASSERT_EQ(A.LoadFromString(SourceFile(), u""), lrOkay);
  ASSERT_TRUE(A.Encrypt("o", "u", esAES128Bit, kAll, kAllExtra));
  const ByteString Print = A.EncryptionFingerprint();
  const std::vector<std::pair<const char*, ByteString>> Bad = {
      {"empty", ""}, {"not hex", "hello world"}, {"cut", Print.substr(0, 30)},
      {"truncated", Print.substr(0, Print.size() - 40)}, {"other key", "00112233445566778899AABBCCDDEEFF"},
  };
  for (const auto& [Name, Text] : Bad) {
    TPDFDocument B;
    ASSERT_EQ(B.LoadFromString(SourceFile(), u""), lrOkay);
    EXPECT_FALSE(B.EncryptWithFingerprint(Text)) << Name;
    EXPECT_EQ(B.Encrypted(), peDecrypted) << Name;
  }
  // A document scrambling with another key cannot read it.
  TPDFDocument K;
  ASSERT_EQ(K.LoadFromString(SourceFile(), u""), lrOkay);
  K.FingerprintKey = "another-key!!";
  EXPECT_FALSE(K.EncryptWithFingerprint(Print));
  // An encrypted document is not encrypted again this way.
  EXPECT_FALSE(A.EncryptWithFingerprint(Print));
  // Case and separators do not matter.
  ByteString Spaced;
  for (size_t I = 0; I < Print.size(); ++I) {
    Spaced += static_cast<char>(std::tolower(static_cast<unsigned char>(Print[I])));
    if (I % 8 == 7) Spaced += ' ';
  }
  TPDFDocument L;
  ASSERT_EQ(L.LoadFromString(SourceFile(), u""), lrOkay);
  EXPECT_TRUE(L.EncryptWithFingerprint(Spaced));
}

TEST(PDFDocumentSecurity, BlankDocumentEncryptsAndChecksPasswords) {
  TPDFDocument D;
  ASSERT_TRUE(D.CreateBlank());
  ASSERT_TRUE(D.Encrypt("o", "u", esAES256Bit, kAll, kAllExtra));
  EXPECT_TRUE(D.CheckUserPassword(u"u"));
  EXPECT_TRUE(D.CheckOwnerPassword(u"o"));
  EXPECT_FALSE(D.CheckUserPassword(u"o"));
  EXPECT_FALSE(D.CheckOwnerPassword(u"x"));
  TPDFDocument R;
  ASSERT_EQ(R.LoadFromString(D.SaveToString(), u"u"), lrOkay);
  EXPECT_EQ(R.Encrypted(), peEncrypted);
  EXPECT_TRUE(R.HasUserPassword());
  EXPECT_EQ(R.PageCount(), 1);
  TPDFDocument Plain;
  ASSERT_TRUE(Plain.CreateBlank());
  EXPECT_TRUE(Plain.CheckUserPassword(u""));
  EXPECT_FALSE(Plain.CheckOwnerPassword(u"o"));
}
