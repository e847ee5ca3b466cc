// TPDFDocument: standard security as loading, parsing and saving use it:
// reading the /Encrypt dictionary, accepting a password, object keys, and
// decrypting objects on use. The key derivations (revisions 2 to 6) are the
// file core's standard handler (TSmartPDFCrypt), shared with direct access.
#include <unordered_set>

#include "pdf/core/PDFSecurity.h"
#include "pdf/core/PDFSecurityCheck.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"

namespace zembra {

namespace {

TPDFEncryptionStrength StrengthOf(TSmartPDFEncryptionStrength S) {
  switch (S) {
    case ssStd: return esStd;
    case ss128Bit: return es128Bit;
    case ssAES128Bit: return esAES128Bit;
    case ssAES256Bit: return esAES256Bit;
    case ssVariable: return esVariable;
  }
  return esStd;
}

}  // namespace

void TPDFDocument::ReadEncryptionDict() {
  FEncryption.Extracted = true;
  TPDFObject* E = FTrailer ? FTrailer->EntryFor("Encrypt") : nullptr;
  FEncryption.DictionaryPresent = E != nullptr;
  FEncryption.DictionaryObjNum = 0;
  FCrypt.reset();
  if (!E) return;
  if (auto* R = AsIndRef(E)) FEncryption.DictionaryObjNum = R->ObjNum;
  auto* Dict = FTrailer->DictFor("Encrypt");
  TSmartPDFEncrypted Enc = spDecrypted;
  const TSmartPDFEncryption SE = ReadSmartPDFEncryption(Dict, Enc);
  if (Dict) {
    // Non-standard or unreadable parameters count as encrypted with V unknown.
    if (Enc == spUnknownEncryption) Enc = spEncrypted;
  } else {
    Enc = spEncrypted;
  }
  FEncryption.Length = SE.Length;
  FEncryption.R = SE.R;
  // V stays 0 for a scheme the standard handler cannot read, so that the
  // document reports it as unknown rather than as standard security.
  FEncryption.V = SE.V;
  FEncryption.O = SE.O;
  FEncryption.U = SE.U;
  FEncryption.OE = SE.OE;
  FEncryption.UE = SE.UE;
  FEncryption.Perms = SE.Perms;
  FEncryption.P = SE.P;
  FEncryption.EncryptMetadata = SE.EncryptMetadata;
  FEncryption.Algorithm =
      SE.Algorithm == eaAES ? (SE.R >= 5 ? TPDFEncryptionAlgorithm::eaAES256 : TPDFEncryptionAlgorithm::eaAES128)
                            : TPDFEncryptionAlgorithm::eaRC4;
  ByteString FileID;
  if (auto* IDs = FTrailer->ArrayFor("ID"); IDs && IDs->Count() > 0) {
    if (auto* S = AsString(IDs->GetItem(0))) FileID = S->FValue;
  }
  FCrypt = std::make_unique<TSmartPDFCrypt>(SE, Enc, FileID);
  PermKey = SE.P;
  MalformedPermKey = SE.P < 65536;
  FEncryptionStrength = StrengthOf(FCrypt->EncryptionStrength());
  OwnerKey = SE.O;
  UserKey = SE.U;
  OwnerEncKey = SE.OE;
  UserEncKey = SE.UE;
  PermsKey = SE.Perms;
}

TPDFEncrypted TPDFDocument::Encrypted() {
  if (!FEncryption.Extracted) ReadEncryptionDict();
  if (!FEncryption.DictionaryPresent) return peDecrypted;
  return FEncryption.V != 0 ? peEncrypted : peUnknownEncryption;
}

bool TPDFDocument::CanDecrypt() {
  return (FIsUserPassword || FIsOwnerPassword) && FCrypt && Encrypted() == peEncrypted;
}

void TPDFDocument::SetPassword(const WideString& APassword) {
  FIsUserPassword = FIsOwnerPassword = false;
  if (!FEncryption.Extracted || !FCrypt) ReadEncryptionDict();
  if (!FCrypt) {
    FPassword.clear();
    IndObjEncKey.clear();
    return;
  }
  const ByteString Pw = WideToAnsi(APassword);
  if (FCrypt->IsUserPassword(Pw)) {
    FIsUserPassword = true;
  } else if (FCrypt->IsOwnerPassword(Pw)) {
    FIsOwnerPassword = true;
  }
  if (FIsUserPassword || FIsOwnerPassword) {
    FCrypt->SetPassword(Pw);
    FPassword = APassword;
    EncryptionKey = FCrypt->EncryptionKey;
    IndObjEncKey = FCrypt->IndObjEncKey;
  } else {
    FPassword.clear();
    IndObjEncKey.clear();
  }
}

ByteString TPDFDocument::GetObjectKey(int32_t ObjNum, int32_t GenNum) {
  if (!FCrypt || IndObjEncKey.empty()) return {};
  return FCrypt->ObjectKey(ObjNum, GenNum);
}

void TPDFDocument::EncryptObject(const ByteString& Key, TPDFObject* Obj) {
  if (!FCrypt) return;
  // What decrypting leaves alone stays plain when written: cross-reference
  // streams, and the metadata stream of a file that keeps it in the clear.
  if (auto* S = AsStream(Obj)) {
    const ByteString Type = S->Dictionary()->DictType();
    if (Type == "XRef" || (Type == "Metadata" && !FEncryption.EncryptMetadata)) return;
  }
  FCrypt->EncryptObject(Key, Obj);
}

bool TPDFDocument::DecryptObject(const ByteString& Key, TPDFObject* Obj) {
  if (!FCrypt) return true;
  // AES data with a bad padding would decrypt to nothing. Such an object is
  // left as stored, whole, so that it is never taken for empty data and a
  // save writes its original bytes back unchanged.
  if (FEncryption.Algorithm != TPDFEncryptionAlgorithm::eaRC4 &&
      !AESObjectValid(Key, Obj, FEncryption.EncryptMetadata))
    return false;
  FCrypt->DecryptObject(Key, Obj);
  return true;
}

void TPDFDocument::DecryptIndObj(int32_t ObjNum, int32_t GenNum) {
  TPDFIndObj* IO = FindObj(ObjNum, GenNum);
  if (!IO) return;
  TZMLSortedUniqueIntegerList Visited;
  Visited.AddUnique(IO->FObjNum);
  DecryptReferenced(IO->Obj(), Visited, 0);
}

void TPDFDocument::DecryptReferenced(TPDFObject* Obj, TZMLSortedUniqueIntegerList& Visited, int32_t Depth) {
  // Explicit work list: references are followed once each (the visited set
  // holds object numbers), direct nesting is bounded by the parser.
  std::vector<TPDFObject*> Work{Obj};
  (void)Depth;
  while (!Work.empty()) {
    TPDFObject* Cur = Work.back();
    Work.pop_back();
    if (!Cur) continue;
    if (auto* R = AsIndRef(Cur)) {
      if (!Visited.AddUnique(R->ObjNum)) continue;
      TPDFIndObj* IO = FindObj(R->ObjNum, R->GenNum);
      if (!IO) continue;
      const bool Was = IO->FDecoded && IO->FDecrypted;
      TPDFObject* V = IO->Obj();
      if (Was) continue;
      Work.push_back(V);
    } else if (auto* D = AsDictionary(Cur)) {
      for (int32_t I = 0; I < D->Count(); ++I) Work.push_back(D->GetEntry(I).Value);
    } else if (auto* A = AsArray(Cur)) {
      for (int32_t I = 0; I < A->Count(); ++I) Work.push_back(A->GetItem(I));
    }
  }
}

}  // namespace zembra
