// TPDFDocument: whole-document security. Setting up new encryption, removing
// it, the password and strength queries and the numbered security items. The
// key derivations are the file core's standard handler (TSmartPDFCrypt); this
// file only moves the document's objects and trailer between the states.
#include <cstdio>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/core/PDFSecurity.h"
#include "pdf/core/PDFSecurityCheck.h"
#include "pdf/core/ZembraCiphers.h"
#include "pdf/core/ZembraRandom.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"

namespace zembra {

namespace {

TSmartPDFEncryptionStrength SmartStrengthOf(TPDFEncryptionStrength S) {
  switch (S) {
    case esStd: return ssStd;
    case esAES128Bit: return ssAES128Bit;
    case esAES256Bit: return ssAES256Bit;
    case es128Bit:
    case es48Bit:
    case esVariable: break;
  }
  return ss128Bit;
}

// A new Standard /Encrypt dictionary. ALengthBits 0 writes no /Length; a
// crypt filter method ACFM (nil for none) adds /StrF, /StmF and /CF.
struct TEncryptDictEntries {
  int32_t V = 0, R = 0, LengthBits = 0;
  const char* CFM = nullptr;
  int32_t CFLength = 0;
  ByteString O, U, OE, UE, Perms;
  uint32_t P = 0;
};

TPDFDictionary* NewEncryptDict(TPDFStructure& S, const TEncryptDictEntries& E) {
  TPDFDictionary* D = S.NewDictionary();
  D->Add("Filter", S.NewName("Standard"));
  D->Add("V", S.NewNumeric(E.V));
  D->Add("R", S.NewNumeric(E.R));
  if (E.LengthBits > 0) D->Add("Length", S.NewNumeric(E.LengthBits));
  if (E.CFM) {
    D->Add("StrF", S.NewName("StdCF"));
    D->Add("StmF", S.NewName("StdCF"));
    TPDFDictionary* StdCF = S.NewDictionary();
    StdCF->Add("AuthEvent", S.NewName("DocOpen"));
    StdCF->Add("Length", S.NewNumeric(E.CFLength));
    StdCF->Add("CFM", S.NewName(E.CFM));
    TPDFDictionary* CF = S.NewDictionary();
    CF->Add("StdCF", StdCF);
    D->Add("CF", CF);
  }
  D->Add("O", S.NewString(E.O, smHex));
  D->Add("U", S.NewString(E.U, smHex));
  if (E.V >= 5) {
    D->Add("OE", S.NewString(E.OE, smHex));
    D->Add("UE", S.NewString(E.UE, smHex));
    D->Add("Perms", S.NewString(E.Perms, smHex));
  }
  D->Add("P", S.NewNumeric(static_cast<int32_t>(E.P)));
  return D;
}

// Fingerprints: a marker, then the settings; numbers as 8 hexadecimal digits.
constexpr char kFingerprintMarker[] = "ZembraFingerprint01";  // 19 characters
constexpr char kDefaultFingerprintKey[] = "zmbFpKey-2026";       // 13 bytes

ByteString H8(uint32_t V) {
  char B[16];
  std::snprintf(B, sizeof B, "%08X", V);
  return B;
}

ByteString Hex(const ByteString& S) {
  static const char* kDigits = "0123456789ABCDEF";
  ByteString R;
  R.reserve(S.size() * 2);
  for (unsigned char C : S) {
    R += kDigits[C >> 4];
    R += kDigits[C & 15];
  }
  return R;
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Reads the fields written by EncryptionFingerprint; every read is bounded.
class TFingerprintReader {
 public:
  explicit TFingerprintReader(std::string_view AData) : FData(AData) {}
  bool Ok() const { return FOk; }
  uint32_t ReadHex8() {
    if (FData.size() - FPos < 8) {
      FOk = false;
      return 0;
    }
    uint32_t V = 0;
    for (size_t I = 0; I < 8; ++I) {
      const int H = HexValue(FData[FPos + I]);
      if (H < 0) {
        FPos += 8;
        return 0;  // not a number: reads as 0
      }
      V = V << 4 | static_cast<uint32_t>(H);
    }
    FPos += 8;
    return V;
  }
  ByteString ReadLengthPrefixed() {
    const uint32_t N = ReadHex8();
    if (!FOk || N > FData.size() - FPos) {
      FOk = false;
      return {};
    }
    ByteString R(FData.substr(FPos, N));
    FPos += N;
    return R;
  }

 private:
  std::string_view FData;
  size_t FPos = 0;
  bool FOk = true;
};

}  // namespace

int32_t TPDFDocument::EncryptionStrength() {
  if (Encrypted() != peEncrypted) return 0;
  switch (FEncryption.Algorithm) {
    case TPDFEncryptionAlgorithm::eaAES256: return 256;
    case TPDFEncryptionAlgorithm::eaAES128: return 128;
    case TPDFEncryptionAlgorithm::eaRC4: break;
  }
  // A crypt filter's /Length counts bytes.
  return FEncryption.Length > 0 && FEncryption.Length <= 16 ? FEncryption.Length * 8 : FEncryption.Length;
}

int32_t TPDFDocument::EncryptionAlgorithm() {
  if (Encrypted() != peEncrypted) return 0;
  switch (FEncryption.Algorithm) {
    case TPDFEncryptionAlgorithm::eaRC4: return 1;
    case TPDFEncryptionAlgorithm::eaAES128: return 2;
    case TPDFEncryptionAlgorithm::eaAES256: return 3;
  }
  return 0;
}

bool TPDFDocument::HasOwnerPassword() { return Encrypted() == peEncrypted; }

bool TPDFDocument::HasUserPassword() {
  if (Encrypted() != peEncrypted || !FCrypt) return false;
  return !FCrypt->IsUserPassword(ByteString());
}

bool TPDFDocument::CheckUserPassword(const WideString& Password) {
  if (Encrypted() == peDecrypted) return Password.empty();
  if (!FCrypt || !FCrypt->IsUserPassword(WideToAnsi(Password))) return false;
  EncryptionKey = FCrypt->EncryptionKey;
  return true;
}

bool TPDFDocument::CheckOwnerPassword(const WideString& Password) {
  if (Encrypted() == peDecrypted) return Password.empty();
  if (!FCrypt || !FCrypt->IsOwnerPassword(WideToAnsi(Password))) return false;
  EncryptionKey = FCrypt->EncryptionKey;
  return true;
}

TPDFArray* TPDFDocument::GetID() {
  if (!FTrailer) return nullptr;
  if (auto* A = FTrailer->ArrayFor("ID"); A && A->Count() > 0) return A;
  FTrailer->DeleteEntryByKeyName("ID");
  // Both halves start equal, as for a file written for the first time.
  const ByteString Id = SecureRandomString(16);
  TPDFArray* A = FStructure->NewArray({FStructure->NewString(Id, smHex), FStructure->NewString(Id, smHex)});
  FTrailer->Add("ID", A);
  FChanged = true;
  return A;
}

bool TPDFDocument::Encrypt(const ByteString& Owner, const ByteString& User, TPDFEncryptionStrength Strength,
                           TPDFPermissions Perm, TPDFExtraPermissions ExtraPerm) {
  // Every object must be plain before new keys apply: an encrypted document
  // is decrypted first, and one that cannot be read is refused.
  const TPDFEncrypted State = Encrypted();
  if (State == peUnknownEncryption) return false;
  if (State == peEncrypted && !Decrypt()) return false;

  TPDFArray* Ids = GetID();
  if (!Ids) return false;
  ByteString FileID;
  if (auto* S = AsString(Ids->GetItem(0))) FileID = S->FValue;
  // The handler starts from a full 32-bit P: one below 65,536 would be taken
  // for a P written as 16 bits and the new P cut to that form.
  TSmartPDFEncryption Start;
  Start.P = 0xFFFFFFFFu;
  auto Crypt = std::make_unique<TSmartPDFCrypt>(Start, spDecrypted, FileID);
  TSmartPDFPermissions SP;
  for (int I = 0; I < 4; ++I)
    if (Perm.Contains(static_cast<TPDFPermission>(I))) SP.Include(static_cast<TSmartPDFPermission>(I));
  TSmartPDFExtraPermissions SX;
  for (int I = 0; I < 4; ++I)
    if (ExtraPerm.Contains(static_cast<TPDFExtraPermission>(I))) SX.Include(static_cast<TSmartPDFExtraPermission>(I));
  Crypt->SetupEncryption(Owner, User, SmartStrengthOf(Strength), SP, SX);
  const ByteString FileKey = Crypt->IndObjEncKey;
  if (FileKey.empty()) return false;

  TEncryptDictEntries E;
  switch (Strength) {
    case esStd: E.V = 1; E.R = 2; break;
    case esAES128Bit: E.V = 4; E.R = 4; E.LengthBits = 128; E.CFM = "AESV2"; E.CFLength = 16; break;
    case esAES256Bit: E.V = 5; E.R = 6; E.LengthBits = 256; E.CFM = "AESV3"; E.CFLength = 32; break;
    case es128Bit:
    case es48Bit:
    case esVariable: E.V = 2; E.R = 3; E.LengthBits = 128; break;
  }
  E.O = Crypt->GetOwnerKey();
  E.U = Crypt->GetUserKey();
  E.OE = Crypt->GetOwnerEncKey();
  E.UE = Crypt->GetUserEncKey();
  E.Perms = Crypt->GetPermsKey();
  E.P = Crypt->GetPermKey();
  TPDFDictionary* D = NewEncryptDict(*FStructure, E);
  if (!InstallEncryptDict(D, FileKey)) return false;
  FOwnerPassword = Owner;
  FUserPassword = User;
  FUserPasswordBlank = User.empty();
  FPermissions = Perm;
  FExtraPermissions = ExtraPerm;
  FEncryptionStrength = Strength;
  FPassword = AnsiToWide(Owner.empty() ? User : Owner);
  return true;
}

bool TPDFDocument::InstallEncryptDict(TPDFDictionary* D, const ByteString& FileKey) {
  // Plain values are encrypted when written.
  for (auto& IO : FIndObjList) IO->FDecrypted = true;
  TPDFObject* Old = FTrailer->EntryFor("Encrypt");
  if (auto* R = AsIndRef(Old)) {
    const int32_t N = R->ObjNum, G = R->GenNum;
    FTrailer->DeleteEntryByKeyName("Encrypt");
    DeleteIndObj(N, G);
  } else if (Old) {
    FTrailer->DeleteEntryByKeyName("Encrypt");
  }
  FTrailer->Add("Encrypt", NewObjRef(D));

  // The record is read back from the new dictionary at once, so that the
  // handler in use is the one a reader of the saved file builds; the file
  // key is then given to it as if the owner password had been accepted.
  FEncryption.Extracted = false;
  ReadEncryptionDict();
  FChanged = true;
  if (!FCrypt || Encrypted() != peEncrypted) return false;
  FCrypt->EncryptionKey = FileKey;
  FCrypt->IndObjEncKey = FileKey;
  EncryptionKey = FileKey;
  IndObjEncKey = FileKey;
  FIsOwnerPassword = true;
  FIsUserPassword = false;
  return true;
}

bool TPDFDocument::Decrypt() {
  if (Encrypted() != peEncrypted || !(FIsUserPassword || FIsOwnerPassword) || !CanDecrypt()) return false;
  const int32_t DictNum = FEncryption.DictionaryObjNum;
  const bool AES = FEncryption.Algorithm != TPDFEncryptionAlgorithm::eaRC4;

  // First pass: parse what is still encrypted and check that it decrypts,
  // changing nothing, so that a failure keeps the document as it was.
  std::vector<TPDFIndObj*> Pending;
  for (auto& Item : FIndObjList) {
    TPDFIndObj* IO = Item.get();
    if (DictNum > 0 && IO->FObjNum == DictNum) continue;
    if (!IO->FDecoded) IO->ParseSource();
    if (IO->FDecrypted) continue;
    if (AES) {
      const ByteString Key = GetObjectKey(IO->FObjNum, IO->FGenNum);
      if (!Key.empty() && !AESObjectValid(Key, IO->FObj, FEncryption.EncryptMetadata)) return false;
    }
    Pending.push_back(IO);
  }
  // Second pass: decrypt in place.
  for (TPDFIndObj* IO : Pending) IO->Decrypt();
  for (auto& IO : FIndObjList) IO->FDecrypted = false;

  TPDFObject* E = FTrailer->EntryFor("Encrypt");
  if (auto* R = AsIndRef(E)) {
    const int32_t N = R->ObjNum, G = R->GenNum;
    TPDFIndObj* IO = FindObj(N, G);
    const bool IsDict = IO && AsDictionary(IO->Obj());
    FTrailer->DeleteEntryByKeyName("Encrypt");
    if (IsDict) DeleteIndObj(N, G);
  } else {
    FTrailer->DeleteEntryByKeyName("Encrypt");
  }
  FEncryption.Extracted = false;
  ReadEncryptionDict();
  IndObjEncKey.clear();
  EncryptionKey.clear();
  FChanged = true;
  return true;
}

ByteString TPDFDocument::EncryptionFingerprint() {
  if (Encrypted() != peEncrypted || !CanDecrypt() || IndObjEncKey.empty()) return {};
  auto LP = [](const ByteString& V) { return H8(static_cast<uint32_t>(V.size())) + V; };
  ByteString F = kFingerprintMarker;
  F += LP(FEncryption.O);
  F += LP(FEncryption.U);
  F += H8(static_cast<uint32_t>(EncryptionStrength()));
  F += H8(FEncryption.P);
  F += H8(static_cast<uint32_t>(FEncryption.V));
  F += H8(static_cast<uint32_t>(FEncryption.R));
  TPDFArray* Ids = GetID();
  if (!Ids) return {};
  F += LP(Ids->Output());
  F += LP(IndObjEncKey);
  F += H8(static_cast<uint32_t>(EncryptionAlgorithm() - 1));
  F += LP(FEncryption.UE);
  F += LP(FEncryption.OE);
  F += LP(FEncryption.Perms);
  return Hex(RC4Crypt(FingerprintKey.empty() ? ByteString(kDefaultFingerprintKey) : FingerprintKey, F));
}

bool TPDFDocument::EncryptWithFingerprint(const ByteString& Fingerprint) {
  if (Encrypted() != peDecrypted) return false;
  ByteString Bytes;
  int High = -1;
  for (char C : Fingerprint) {
    const int H = HexValue(C);
    if (H < 0) continue;
    if (High < 0) {
      High = H;
    } else {
      Bytes += static_cast<char>(High << 4 | H);
      High = -1;
    }
  }
  const ByteString Plain =
      RC4Crypt(FingerprintKey.empty() ? ByteString(kDefaultFingerprintKey) : FingerprintKey, Bytes);
  const std::string_view Marker(kFingerprintMarker);
  if (Plain.compare(0, Marker.size(), Marker) != 0) return false;
  TFingerprintReader Rd(std::string_view(Plain).substr(Marker.size()));
  TEncryptDictEntries E;
  E.O = Rd.ReadLengthPrefixed();
  E.U = Rd.ReadLengthPrefixed();
  const auto Length = static_cast<int32_t>(Rd.ReadHex8());
  E.P = Rd.ReadHex8();
  E.V = static_cast<int32_t>(Rd.ReadHex8());
  E.R = static_cast<int32_t>(Rd.ReadHex8());
  const ByteString IdText = Rd.ReadLengthPrefixed();
  const ByteString FileKey = Rd.ReadLengthPrefixed();
  const uint32_t Algorithm = Rd.ReadHex8();
  E.UE = Rd.ReadLengthPrefixed();
  E.OE = Rd.ReadLengthPrefixed();
  E.Perms = Rd.ReadLengthPrefixed();
  // Only settings a reader of the written dictionary turns into this key.
  if (!Rd.Ok() || FileKey.empty() || FileKey.size() > 32 || Algorithm > 2) return false;
  if (Algorithm == 2) {
    if (E.V != 5 || (E.R != 5 && E.R != 6) || FileKey.size() != 32) return false;
    E.LengthBits = 256;
    E.CFM = "AESV3";
    E.CFLength = 32;
  } else if (E.V == 4 && E.R == 4) {
    if (Length % 8 != 0 || Length < 40 || Length > 128) return false;
    E.LengthBits = Length;
    E.CFM = Algorithm == 1 ? "AESV2" : "V2";
    E.CFLength = Length / 8;
  } else if ((E.V == 1 || E.V == 2) && (E.R == 2 || E.R == 3)) {
    if (Algorithm != 0 || Length % 8 != 0 || Length < 40 || Length > 128) return false;
    E.LengthBits = E.V == 1 && E.R == 2 ? 0 : Length;
  } else {
    return false;
  }

  // The identifier: the other document's first string (the key depends on
  // it) and a new second one.
  int32_t L = 0;
  auto* Ids = AsArray(FStructure->DecodeWithLength(IdText, L));
  if (!Ids || Ids->Count() < 1 || !AsString(Ids->GetItem(0))) return false;
  FTrailer->DeleteEntryByKeyName("ID");
  FTrailer->Add("ID", Ids);
  if (Ids->Count() == 2) Ids->Replace(1, FStructure->NewString(SecureRandomString(16), smHex));

  if (!InstallEncryptDict(NewEncryptDict(*FStructure, E), FileKey)) return false;
  FPassword.clear();
  return true;
}

int32_t TPDFDocument::SecurityInfo(int32_t SecurityItem) {
  const TPDFEncrypted State = Encrypted();
  if (State == peUnknownEncryption) return 9;
  if (State == peDecrypted || !FCrypt) {
    switch (SecurityItem) {
      case 0: return 0;
      case 1:
      case 2:
      case 11:
      case 12: return 2;
      case 3: return 4;
      case 4:
      case 5:
      case 6:
      case 7:
      case 8:
      case 9: return 6;
      case 13: return 0;
      default: return 11;
    }
  }
  switch (SecurityItem) {
    case 1: return HasUserPassword() ? 3 : 2;
    case 2: return HasOwnerPassword() ? 3 : 2;
    case 11: return FIsUserPassword ? 3 : 2;
    case 12: return FIsOwnerPassword ? 3 : 2;
    default: return FCrypt->SecurityInfo(SecurityItem);
  }
}

}  // namespace zembra
