// TSmartPDFInfo: the security handler and basic document facts over a
// direct-access reader.
#include <unordered_set>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Bounds Resolve, so references that lead back to each other end in null instead of looping.
constexpr int32_t kMaxResolveSteps = 8;
constexpr int32_t kMaxParentDepth = 64;

ByteString HexUpper(const ByteString& ABytes) {
  static const char Digits[] = "0123456789ABCDEF";
  ByteString R;
  R.reserve(ABytes.size() * 2);
  // The unsigned type keeps the shift and the mask within 0 to 15: byte 0xAF gives "AF".
  for (unsigned char C : ABytes) {
    R.push_back(Digits[C >> 4]);
    R.push_back(Digits[C & 15]);
  }
  return R;
}

}  // namespace

// The order matters: the Encrypt dictionary yields the encryption settings, and these together
// with the file ID are what Crypt is built from. The password is applied last, because
// Crypt->Password() then tells whether it was accepted. Basic objects are read here only when
// NoBasic is true and the document is either spDecrypted or has an accepted password; otherwise
// the root, info and page members wait for GetBasic or SetPassword.
TSmartPDFInfo::TSmartPDFInfo(TSmartPDFReader* Reader, const ByteString& InitialPassword, bool NoBasic)
    : FReader(Reader) {
  if (FReader) {
    FVersion = FReader->FVersion;
    FReader->FOnIDChange = [this](void* Sender) { ReaderIDChange(Sender); };
    FReader->FOnObjStreamDecrypt = [this](int32_t ObjNum, TPDFStream* Stream) {
      ReaderObjStreamDecrypt(ObjNum, Stream);
    };
    FEncryptDict = FReader->FindDict("Encrypt");
  }
  FEncryption = ReadSmartPDFEncryption(FEncryptDict, FEncrypted);
  const ByteString FileID = FileIDFromTrailer();
  FDocID = HexUpper(FileID);
  Crypt = std::make_unique<TSmartPDFCrypt>(FEncryption, FEncrypted, FileID);
  FPassword = InitialPassword;
  Crypt->SetPassword(InitialPassword);
  if (NoBasic && (FEncrypted == spDecrypted || !Crypt->Password().empty())) GetBasic();
}

// Both callbacks captured this, so they are cleared before the object goes away; the reader could
// otherwise call into freed memory. The reader must still exist at this point.
TSmartPDFInfo::~TSmartPDFInfo() {
  if (FReader) {
    FReader->FOnIDChange = nullptr;
    FReader->FOnObjStreamDecrypt = nullptr;
  }
}

// Only the first string of the trailer's ID array is used. A missing trailer, array or string
// gives an empty ID.
ByteString TSmartPDFInfo::FileIDFromTrailer() const {
  TPDFDictionary* Trailer = FReader ? FReader->TrailerDict() : nullptr;
  if (!Trailer) return ByteString();
  auto* ID = AsArray(Trailer->EntryFor("ID"));
  if (!ID || ID->Count() < 1) return ByteString();
  auto* First = AsString(ID->GetItem(0));
  return First ? First->FValue : ByteString();
}

// Follows up to eight references and returns the direct object at the end. A longer chain, a cycle
// or an object the reader cannot supply gives null, so callers can pass the result straight to an
// As... cast and test once.
TPDFObject* TSmartPDFInfo::Resolve(TPDFObject* Obj) {
  for (int32_t I = 0; I < kMaxResolveSteps && Obj; ++I) {
    auto* Ref = AsIndRef(Obj);
    if (!Ref) return Obj;
    Obj = FReader ? FReader->GetObject(Ref->ObjNum, nullptr) : nullptr;
  }
  return AsIndRef(Obj) ? nullptr : Obj;
}

// Resets its members before reading, so a failed lookup leaves null or 0 and no pointer from an
// earlier read. With WithFields false the form members are neither reset nor read.
void TSmartPDFInfo::ReadBasicObjects(bool WithFields) {
  FRootRef = nullptr;
  FRootDict = nullptr;
  FInfoRef = nullptr;
  FInfoDict = nullptr;
  FPagesRef = nullptr;
  FPagesDict = nullptr;
  FPageCount = 0;
  if (!FReader || !FReader->TrailerDict()) return;
  FRootRef = FReader->FindDictRef("Root");
  FRootDict = FReader->FindDict("Root");
  FInfoRef = FReader->FindDictRef("Info");
  FInfoDict = FReader->FindDict("Info");
  if (FRootDict) {
    TPDFObject* Pages = FRootDict->EntryFor("Pages");
    // FPagesRef stays null when Pages is a direct dictionary, while FPagesDict is set in both
    // cases. The page count is taken only from a dictionary whose type is Pages.
    if (auto* Ref = AsIndRef(Pages)) FPagesRef = Ref;
    FPagesDict = AsDictionary(Resolve(Pages));
    if (FPagesDict && FPagesDict->DictType() == "Pages") {
      if (auto* Count = AsNumeric(Resolve(FPagesDict->EntryFor("Count"))))
        FPageCount = Count->AsInteger();
    }
  }
  if (!WithFields) return;
  FAcroFormDict = nullptr;
  FFieldCount = 0;
  if (FRootDict) {
    FAcroFormDict = AsDictionary(Resolve(FRootDict->EntryFor("AcroForm")));
    if (FAcroFormDict) {
      if (auto* Fields = AsArray(Resolve(FAcroFormDict->EntryFor("Fields"))))
        FFieldCount = Fields->Count();
    }
  }
}

void TSmartPDFInfo::GetBasic() { ReadBasicObjects(true); }

// FPassword keeps the given text even when it is refused; IsOwnerPassword tests that text later.
// The form members are left as they were, since only GetBasic reads them.
void TSmartPDFInfo::SetPassword(const ByteString& Value) {
  FPassword = Value;
  Crypt->SetPassword(Value);
  // Without an accepted password the objects cannot be decrypted; reading them
  // would also leave the reader holding object streams decoded with a wrong
  // key, so that the right password could no longer reach their objects.
  if (FEncrypted != spDecrypted && Crypt->Password().empty()) {
    FRootRef = nullptr;
    FRootDict = nullptr;
    FInfoRef = nullptr;
    FInfoDict = nullptr;
    FPagesRef = nullptr;
    FPagesDict = nullptr;
    FPageCount = 0;
    return;
  }
  ReadBasicObjects(false);
}

bool TSmartPDFInfo::CheckPassword(const ByteString& Password) {
  return Crypt->IsUserPassword(Password) || Crypt->IsOwnerPassword(Password);
}

bool TSmartPDFInfo::IsOwnerPassword() { return Crypt->IsOwnerPassword(FPassword); }

// ObjNum and GenNum must belong to the indirect object that holds the value, because the key is
// derived from them. With ObjNum 0, or an object the reader calls compact, the stored bytes are
// read as they are. A value that is neither string nor stream gives an empty text.
WideString TSmartPDFInfo::ReadTextValue(TPDFObject* Value, int32_t ObjNum, int32_t GenNum) {
  // Decryption works on a copy: the cached object keeps its stored bytes.
  const bool Decrypt = FEncrypted == spEncrypted && ObjNum > 0 && FReader && !FReader->IsCompact(ObjNum);
  if (auto* Str = AsString(Value)) {
    if (!Decrypt) return Str->AsTextString();
    // Temp owns the decrypted string; the text is taken from it before Temp is destroyed on
    // return.
    TPDFStructure Temp;
    return Temp.NewString(Crypt->DecryptBytes(Crypt->ObjectKey(ObjNum, GenNum), Str->FValue))->AsTextString();
  }
  if (auto* Stm = AsStream(Value)) {
    if (!Decrypt) return Stm->GetDecodedTextStream();
    TPDFStructure Temp;
    // Writing the dictionary out and decoding it again makes a copy that belongs to Temp.
    // DecryptObject works in place, so passing it the cached stream would decrypt that one, and a
    // second read would decrypt it again.
    auto* Dict = AsDictionary(Temp.Decode(Stm->Dictionary()->Output()));
    TPDFStream* Copy = Temp.NewStreamWithDict(Stm->FStream, Dict);
    Crypt->DecryptObject(Crypt->ObjectKey(ObjNum, GenNum), Copy);
    return Copy->GetDecodedTextStream();
  }
  return WideString();
}

WideString TSmartPDFInfo::GetInfoValue(const ByteString& Key) {
  if (!FInfoDict) return WideString();
  TPDFObject* Value = FInfoDict->EntryFor(Key);
  if (!Value) return WideString();
  // Starts with the numbers of the Info dictionary, which hold for a direct value. If Info is
  // object 5 and the value is the reference 9 0 R, the key is made for object 9 instead. An Info
  // dictionary without a reference leaves 0, which turns decryption off for direct values.
  int32_t ObjNum = FInfoRef ? FInfoRef->ObjNum : 0;
  int32_t GenNum = FInfoRef ? FInfoRef->GenNum : 0;
  if (auto* Ref = AsIndRef(Value)) {
    ObjNum = Ref->ObjNum;
    GenNum = Ref->GenNum;
    Value = Resolve(Value);
  }
  return ReadTextValue(Value, ObjNum, GenNum);
}

ByteString TSmartPDFInfo::GetMetadata() {
  if (!FRootDict) return ByteString();
  TPDFObject* Entry = FRootDict->EntryFor("Metadata");
  auto* Ref = AsIndRef(Entry);
  auto* Stm = AsStream(Resolve(Entry));
  if (!Stm || Stm->Dictionary()->DictType() != "Metadata") return ByteString();
  TPDFObject* Subtype = Stm->Dictionary()->EntryFor("Subtype");
  // Both spellings of the key are accepted, with Subtype taking precedence.
  if (!Subtype) Subtype = Stm->Dictionary()->EntryFor("SubType");
  auto* Name = AsName(Resolve(Subtype));
  if (!Name || Name->FValue != "XML") return ByteString();
  // The metadata stream is decrypted on a copy when the file encrypts it.
  if (FEncrypted == spEncrypted && Ref && Crypt->Encryption().EncryptMetadata && !FReader->IsCompact(Ref->ObjNum)) {
    TPDFStructure Temp;
    auto* Dict = AsDictionary(Temp.Decode(Stm->Dictionary()->Output()));
    TPDFStream* Copy = Temp.NewStreamWithDict(Stm->FStream, Dict);
    Crypt->DecryptObject(Crypt->ObjectKey(Ref->ObjNum, Ref->GenNum), Copy);
    return Copy->GetDecodedStream();
  }
  return Stm->GetDecodedStream();
}

// Encrypts Obj in place, unlike the reading methods, which work on copies; DecryptObject below
// changes its argument likewise. Calling either twice on one object would apply the cipher twice.
void TSmartPDFInfo::CryptObject(TPDFObject* Obj, int32_t ObjNum, int32_t GenNum) {
  Crypt->EncryptObject(Crypt->ObjectKey(ObjNum, GenNum), Obj);
}

void TSmartPDFInfo::DecryptObject(TPDFObject* Obj, int32_t ObjNum, int32_t GenNum) {
  Crypt->DecryptObject(Crypt->ObjectKey(ObjNum, GenNum), Obj);
}

// Returns the new encryption dictionary without registering it as an object: the trailer already
// refers to it as NewObjNum, so the caller has to store it under that number. SetupEncryption
// comes first because the O, U and P values written below are taken from Crypt. Without a
// structure to create objects in, the result is null, although Crypt has then already been set up.
TPDFDictionary* TSmartPDFInfo::Encrypt(const ByteString& Owner, const ByteString& User,
                                       TSmartPDFEncryptionStrength Strength, TSmartPDFPermissions Perm,
                                       TSmartPDFExtraPermissions ExtraPerm, int32_t NewObjNum) {
  Crypt->SetupEncryption(Owner, User, Strength, Perm, ExtraPerm);
  TPDFDictionary* Trailer = FReader ? FReader->TrailerDict() : nullptr;
  TPDFStructure* S = Trailer ? Trailer->FOwner : (FReader ? FReader->ReaderStructure() : nullptr);
  if (!S) return nullptr;
  if (Trailer) {
    Trailer->Add("Encrypt", S->NewIndirectRef(NewObjNum, 0));
    // One more object number comes into use, so a Size of 12 becomes 13.
    if (auto* Size = AsNumeric(Trailer->EntryFor("Size")))
      Size->SetTo(Size->FValue + 1);
  }
  TPDFDictionary* D = S->NewDictionary();
  D->Add("Filter", S->NewName("Standard"));
  // Names one filter, StdCF, for strings and streams alike. ALength counts bytes, whereas the
  // dictionary's own Length counts bits: 16 here goes with 128 there, and 32 with 256.
  auto AddCryptFilter = [&](int32_t ALength, const char* ACFM) {
    D->Add("StrF", S->NewName("StdCF"));
    D->Add("StmF", S->NewName("StdCF"));
    TPDFDictionary* StdCF = S->NewDictionary();
    StdCF->Add("AuthEvent", S->NewName("DocOpen"));
    StdCF->Add("Length", S->NewNumeric(ALength));
    StdCF->Add("CFM", S->NewName(ACFM));
    TPDFDictionary* CF = S->NewDictionary();
    CF->Add("StdCF", StdCF);
    D->Add("CF", CF);
  };
  switch (Strength) {
    case ssAES128Bit:
      D->Add("V", S->NewNumeric(4));
      D->Add("R", S->NewNumeric(4));
      D->Add("Length", S->NewNumeric(128));
      AddCryptFilter(16, "AESV2");
      break;
    case ssAES256Bit:
      D->Add("V", S->NewNumeric(5));
      // Revision 6 (the iterated password hash); revision 5 files still open.
      D->Add("R", S->NewNumeric(6));
      D->Add("Length", S->NewNumeric(256));
      AddCryptFilter(32, "AESV3");
      break;
    // No Length is written, since V 1 implies a 40-bit key.
    case ssStd:
      D->Add("V", S->NewNumeric(1));
      D->Add("R", S->NewNumeric(2));
      break;
    default:
      D->Add("V", S->NewNumeric(2));
      D->Add("R", S->NewNumeric(3));
      D->Add("Length", S->NewNumeric(128));
      break;
  }
  // Key values are arbitrary bytes, so they are written as hex digits.
  D->Add("O", S->NewString(Crypt->GetOwnerKey(), smHex));
  D->Add("U", S->NewString(Crypt->GetUserKey(), smHex));
  if (Strength == ssAES256Bit) {
    D->Add("OE", S->NewString(Crypt->GetOwnerEncKey(), smHex));
    D->Add("UE", S->NewString(Crypt->GetUserEncKey(), smHex));
    D->Add("Perms", S->NewString(Crypt->GetPermsKey(), smHex));
  }
  // P is a signed 32-bit number in PDF: a permission key of 0xFFFFFFFC is written as -4, not as
  // 4294967292.
  D->Add("P", S->NewNumeric(static_cast<double>(static_cast<int32_t>(Crypt->GetPermKey()))));
  if (Strength == ssAES128Bit || Strength == ssAES256Bit) FEncryption.Algorithm = eaAES;
  return D;
}

ByteString TSmartPDFInfo::SecurityInfo(int32_t Item) { return IntToStrA(Crypt->SecurityInfo(Item)); }

// Names are gathered from the field upwards and joined in reverse: "sig" under the parent "form"
// gives "form.sig". A level without a T string adds an empty part but keeps its dot.
WideString TSmartPDFInfo::FullFieldName(TPDFDictionary* Field, int32_t ObjNum, int32_t GenNum) {
  // Walks up the Parent chain; a chain that returns to a field already seen,
  // or one deeper than kMaxParentDepth, ends there.
  std::vector<WideString> Parts;
  std::unordered_set<int32_t> Seen;
  Seen.insert(ObjNum);
  while (Field && static_cast<int32_t>(Parts.size()) < kMaxParentDepth) {
    TPDFObject* T = Resolve(Field->EntryFor("T"));
    Parts.push_back(AsString(T) ? ReadTextValue(T, ObjNum, GenNum) : WideString());
    auto* ParentRef = AsIndRef(Field->EntryFor("Parent"));
    if (!ParentRef || !Seen.insert(ParentRef->ObjNum).second) break;
    // The numbers move up with the field, so the parent's T is decrypted with the parent's key.
    ObjNum = ParentRef->ObjNum;
    GenNum = ParentRef->GenNum;
    Field = AsDictionary(Resolve(ParentRef));
  }
  WideString Name;
  for (auto It = Parts.rbegin(); It != Parts.rend(); ++It) {
    if (It != Parts.rbegin()) Name += u'.';
    Name += *It;
  }
  return Name;
}

// Adds the count of unsigned signature fields, then their full names: two such fields give "2" and
// two names. The count is known only at the end, so a placeholder holds its position. Only direct
// members of the Fields array are looked at, not their Kids, and FAcroFormDict must have been read
// by GetBasic.
void TSmartPDFInfo::GetBlankSignatureNames(TZembraStringList& SL) {
  const int32_t Placeholder = SL.Add("0");
  int32_t Count = 0;
  TPDFArray* Fields =
      FAcroFormDict ? AsArray(Resolve(FAcroFormDict->EntryFor("Fields"))) : nullptr;
  for (int32_t I = 0; Fields && I < Fields->Count(); ++I) {
    auto* Ref = AsIndRef(Fields->GetItem(I));
    if (!Ref) continue;
    auto* Field = AsDictionary(Resolve(Ref));
    if (!Field) continue;
    // A missing key passes, as does a value that is not a name; only a different name rules the
    // field out.
    auto NameIsOr = [&](const char* AKey, const char* AValue) {
      auto* N = AsName(Field->EntryFor(AKey));
      return !N || N->FValue == AValue;
    };
    if (!NameIsOr("Type", "Annot") || !NameIsOr("Subtype", "Widget") || !NameIsOr("FT", "Sig")) continue;
    TPDFObject* V = Field->EntryFor("V");
    // A reference in V counts as a signature without being resolved.
    if (AsIndRef(V) || AsDictionary(V)) continue;
    ++Count;
    SL.Add(WideToUTF8(FullFieldName(Field, Ref->ObjNum, Ref->GenNum)));
  }
  SL.Put(Placeholder, IntToStrA(Count));
}

bool TSmartPDFInfo::ContainsUsageRights() {
  if (!FRootDict) return false;
  auto* Perms = AsDictionary(Resolve(FRootDict->EntryFor("Perms")));
  return Perms && AsDictionary(Resolve(Perms->EntryFor("UR3")));
}

WideString TSmartPDFInfo::GetUsageRightsName() {
  if (!FRootDict) return WideString();
  // The name is read with the key of the nearest indirect object holding it.
  int32_t ObjNum = FRootRef ? FRootRef->ObjNum : 0;
  int32_t GenNum = FRootRef ? FRootRef->GenNum : 0;
  // A direct value keeps the numbers of the object around it. With Root as object 1, a direct
  // Perms and UR3 as 7 0 R, a direct Name is read with the key of object 7. The three calls must
  // therefore run from the outside in.
  auto Step = [&](TPDFDictionary* ADict, const char* AKey) -> TPDFObject* {
    TPDFObject* V = ADict->EntryFor(AKey);
    if (auto* Ref = AsIndRef(V)) {
      ObjNum = Ref->ObjNum;
      GenNum = Ref->GenNum;
    }
    return Resolve(V);
  };
  auto* Perms = AsDictionary(Step(FRootDict, "Perms"));
  if (!Perms) return WideString();
  auto* UR3 = AsDictionary(Step(Perms, "UR3"));
  if (!UR3) return WideString();
  TPDFObject* Name = Step(UR3, "Name");
  return ReadTextValue(Name, ObjNum, GenNum);
}

// The file ID enters the key derivation, so Crypt must follow when the reader's ID changes.
void TSmartPDFInfo::ReaderIDChange(void* /*Sender*/) { Crypt->FFileID = FileIDFromTrailer(); }

// Runs as a reader callback and decrypts the stream in place. The generation is 0 because object
// streams have no other.
void TSmartPDFInfo::ReaderObjStreamDecrypt(int32_t ObjNum, TPDFStream* Stream) {
  if (FEncrypted == spEncrypted && Stream) Crypt->DecryptObject(Crypt->ObjectKey(ObjNum, 0), Stream);
}

}  // namespace zembra
