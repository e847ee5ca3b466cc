// TSmartPDFCrypt: key derivation, password checks, object keys and object
// encryption of the standard security handler; and the reading of an
// Encrypt dictionary into its parameters.
#include "pdf/core/PDFSecurity.h"

#include <cmath>
#include <unordered_set>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/PDFSecurityAES256.h"
#include "pdf/core/PDFSecurityCheck.h"
#include "pdf/core/ZembraCiphers.h"
#include "pdf/core/ZembraDigests.h"
#include "pdf/core/ZembraRandom.h"

namespace zembra {

// The array contains zero bytes, so the uses below pass its length of 32 explicitly instead of
// treating it as a C string.
const char kPDFPasswordPadding[32] = {
    '\x28', '\xBF', '\x4E', '\x5E', '\x4E', '\x75', '\x8A', '\x41', '\x64', '\x00', '\x4E',
    '\x56', '\xFF', '\xFA', '\x01', '\x08', '\x2E', '\x2E', '\x00', '\xB6', '\xD0', '\x68',
    '\x3E', '\x80', '\x2F', '\x0C', '\xA9', '\xFE', '\x64', '\x53', '\x69', '\x7A'};

namespace {

// Counted in levels below the object handed to CryptObject: something at level 400 is still
// processed, while at level 401 it is left as it was.
constexpr int32_t kMaxCryptDepth = 400;

// The first 32 bytes of APassword completed with the start of the padding.
ByteString PadPassword(std::string_view APassword) {
  // The result has exactly 32 bytes: a password of 6 bytes gets 26 bytes of padding, an empty one
  // the whole padding, and one of 32 bytes or more is cut and gets none.
  ByteString R(APassword.substr(0, 32));
  R.append(kPDFPasswordPadding, 32 - R.size());
  return R;
}

ByteString MD5Bytes(std::string_view AData) { return MD5DigestToString(MD5String(AData)); }

// A value of 0 returns the key unchanged, which the last pass of the loop in CheckOwnerRC4 relies
// on.
ByteString XorKey(const ByteString& AKey, int AValue) {
  ByteString R(AKey);
  for (char& C : R) C = static_cast<char>(static_cast<uint8_t>(C) ^ AValue);
  return R;
}

// Lowest byte first whatever the machine's own byte order: 0xFFFFFFFC is appended as FC FF FF FF.
void AppendLE32(ByteString& AOut, uint32_t AValue) {
  for (int I = 0; I < 4; ++I) AOut.push_back(static_cast<char>((AValue >> (8 * I)) & 0xFF));
}

// A direct number as a 32-bit pattern: negative values and values up to
// 2^32 - 1 alike (P is written both ways).
uint32_t NumberAsUInt32(const TPDFObject* AObj) {
  auto* Num = AsNumeric(AObj);
  // The bound keeps the value within what a double holds exactly and far inside int64_t, so
  // llround cannot overflow. The second cast then wraps modulo 2^32: -4 and 4294967292 both become
  // 0xFFFFFFFC.
  if (!Num || !std::isfinite(Num->FValue) || std::fabs(Num->FValue) > 9.0e15) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(std::llround(Num->FValue)));
}

// A missing entry and a written 0 look the same to the caller; the Length fallbacks in
// ReadSmartPDFEncryption depend on 0 meaning "not given".
int32_t DirectInt(const TPDFDictionary* ADict, const ByteString& AKey) {
  auto* Num = ADict->NumericFor(AKey);
  return Num ? Num->AsInteger() : 0;
}

ByteString DirectString(const TPDFDictionary* ADict, const ByteString& AKey) {
  auto* Str = ADict->StringFor(AKey);
  return Str ? Str->FValue : ByteString();
}

ByteString DirectName(const TPDFDictionary* ADict, const ByteString& AKey) {
  auto* Name = ADict->NameObjectFor(AKey);
  return Name ? Name->FValue : ByteString();
}

// The entries of the encryption dictionary may be references (producers
// write /CF, the crypt filter or its numbers as objects of their own): every
// lookup here follows one.

// The StdCF crypt filter when StrF and StmF both name it; nil otherwise.
const TPDFDictionary* StandardCryptFilter(const TPDFDictionary* ADict) {
  // A dictionary that names StdCF for strings but another filter for streams, or the reverse,
  // yields nil, and its parameters are then not taken.
  if (DirectName(ADict, "StrF") != "StdCF" || DirectName(ADict, "StmF") != "StdCF") return nullptr;
  auto* CF = ADict->DictFor("CF");
  if (!CF) return nullptr;
  return CF->DictFor("StdCF");
}

}  // namespace

// ---------------------------------------------------------------------------

TSmartPDFEncryption ReadSmartPDFEncryption(const TPDFDictionary* EncryptDict, TSmartPDFEncrypted& AEncrypted) {
  TSmartPDFEncryption E;
  if (!EncryptDict) {
    AEncrypted = spDecrypted;
    return E;
  }
  const int32_t V = DirectInt(EncryptDict, "V");
  const int32_t R = DirectInt(EncryptDict, "R");
  const int32_t Length = DirectInt(EncryptDict, "Length");
  // P does not go through DirectInt because its unsigned form, such as 4294967292, exceeds a
  // signed 32-bit integer.
  const uint32_t P = NumberAsUInt32(EncryptDict->ValueFor("P"));
  // Runs once a combination of V, R and crypt filter has been accepted, so a rejected dictionary
  // leaves these fields of E at their defaults.
  auto Take = [&]() {
    E.V = V;
    E.R = R;
    E.O = DirectString(EncryptDict, "O");
    E.U = DirectString(EncryptDict, "U");
    E.P = P;
  };
  // Without the entry the default of the structure stands. The value matters twice later:
  // ComputeKeys mixes it into the file key, and CryptObject decides by it whether metadata streams
  // are decrypted.
  auto ReadEncryptMetadata = [&]() {
    if (auto* B = EncryptDict->BooleanFor("EncryptMetadata"))
      E.EncryptMetadata = B->FValue;
  };
  if (DirectName(EncryptDict, "Filter") == "Standard") {
    if ((V == 1 || V == 2) && (R == 2 || R == 3)) {
      Take();
      // V 1 with R 2 means 40 bits even if the dictionary states another Length; the other
      // accepted pairs use Length as it stands.
      E.Length = (V == 2 || (V == 1 && R == 3)) ? Length : 40;
    } else if (V == 4 && R == 4) {
      ReadEncryptMetadata();
      if (const TPDFDictionary* CF = StandardCryptFilter(EncryptDict)) {
        const ByteString CFM = DirectName(CF, "CFM");
        const int32_t CFLength = DirectInt(CF, "Length");
        if (CFM == "AESV2") {
          Take();
          E.Algorithm = eaAES;
          // For AES, UpdateStrength only asks whether Length is 32, so 16 (bytes) and 128 (bits)
          // both lead to the same 16-byte key.
          E.Length = CFLength ? CFLength : 128;
        } else if (CFM == "V2") {
          // Without a Length of its own the crypt filter takes the
          // dictionary's; 40 bits only when neither gives one.
          Take();
          E.Length = CFLength ? CFLength : (Length ? Length : 40);
        }
      }
    } else if (V == 5 && (R == 5 || R == 6)) {
      // EncryptMetadata applies to the 256-bit handler as well: a file that
      // leaves its metadata in the clear must not have it "decrypted".
      ReadEncryptMetadata();
      if (const TPDFDictionary* CF = StandardCryptFilter(EncryptDict)) {
        if (DirectName(CF, "CFM") == "AESV3") {
          Take();
          E.OE = DirectString(EncryptDict, "OE");
          E.UE = DirectString(EncryptDict, "UE");
          E.Perms = DirectString(EncryptDict, "Perms");
          E.Algorithm = eaAES;
          const int32_t CFLength = DirectInt(CF, "Length");
          E.Length = CFLength ? CFLength : 32;
          // 32 is the mark by which UpdateStrength and ObjectKey recognise AES-256, so a length
          // given in bits has to be brought to that form; left at 256 it would be taken for
          // AES-128.
          if (E.Length == 256) E.Length = 32;
        }
      }
    }
  }
  // Any nonzero V counts as encrypted, even when no branch above accepted the dictionary. A
  // missing or zero V gives spUnknownEncryption, for which SecurityInfo answers 9 to every item.
  AEncrypted = V != 0 ? spEncrypted : spUnknownEncryption;
  return E;
}

// ---------------------------------------------------------------------------

TSmartPDFCrypt::TSmartPDFCrypt(const TSmartPDFEncryption& Parm, TSmartPDFEncrypted AEncrypted,
                               const ByteString& FileID)
    : FEncryption(Parm), FEncrypted(AEncrypted), FFileID(FileID) {
  DecodePermissions();
  size_t N = 0;
  // Called for its effect on FEncryptionStrength; the key length is not needed yet. No password
  // has been tried at this point, so a caller still has to go through SetPassword or
  // SetupEncryption to obtain an object key source.
  UpdateStrength(N);
}

// Derives FEncryptionStrength from Length and Algorithm and gives the RC4 and AES-128 key length
// in bytes: 40 bits give 5, 56 give 7 and 128 give 16. The result tells whether the longer
// derivation applies, with 50 extra MD5 rounds and 20 RC4 passes; a 40-bit key with R 3 uses it
// too.
bool TSmartPDFCrypt::UpdateStrength(size_t& KeyLength) {
  const int32_t L = FEncryption.Length;
  TSmartPDFEncryptionStrength S;
  if (L == 40)
    S = ssStd;
  else if (L >= 41 && L <= 127)
    S = ssVariable;
  else
    S = ss128Bit;
  if (FEncryption.Algorithm == eaAES) S = L == 32 ? ssAES256Bit : ssAES128Bit;
  FEncryptionStrength = S;
  switch (S) {
    case ss128Bit:
    case ssAES128Bit: KeyLength = 16; break;
    case ssVariable: KeyLength = static_cast<size_t>(L / 8); break;
    default: KeyLength = 5; break;
  }
  return S != ssStd || FEncryption.R > 2;
}

void TSmartPDFCrypt::DecodePermissions() {
  PermKey = FEncryption.P;
  MalformedPermKey = (PermKey & 0xFFFF0000u) == 0;
  // Both sets are emptied first, since the lines below only ever add to them.
  FPermissions = TSmartPDFPermissions();
  FExtraPermissions = TSmartPDFExtraPermissions();
  if (PermKey & 4) FPermissions.Include(spCanPrint);
  if (PermKey & 8) FPermissions.Include(spCanChange);
  if (PermKey & 16) FPermissions.Include(spCanCopy);
  if (PermKey & 32) FPermissions.Include(spCanAddNotes);
  // The extra permissions are decoded at every strength; SecurityInfo itself disregards these bits
  // for ssStd.
  if (PermKey & 256) FExtraPermissions.Include(spCanFillFields);
  if (PermKey & 512) FExtraPermissions.Include(spCanCopyAccess);
  if (PermKey & 1024) FExtraPermissions.Include(spCanAssemble);
  if (PermKey & 2048) FExtraPermissions.Include(spCanPrintFull);
}

// Starts with every bit set except the lowest two and clears one bit for each refused permission.
// With nothing allowed, 128-bit encryption gives 0xFFFFF0C0 and 40-bit gives 0xFFFFFFC0.
// FEncryptionStrength must be set before the call.
void TSmartPDFCrypt::EncodePermissions() {
  uint32_t P = 0xFFFFFFFCu;
  if (!FPermissions.Contains(spCanPrint)) P &= ~4u;
  if (!FPermissions.Contains(spCanChange)) P &= ~8u;
  if (!FPermissions.Contains(spCanCopy)) P &= ~16u;
  if (!FPermissions.Contains(spCanAddNotes)) P &= ~32u;
  if (FEncryptionStrength != ssStd) {
    if (!FExtraPermissions.Contains(spCanFillFields)) P &= ~256u;
    if (!FExtraPermissions.Contains(spCanCopyAccess)) P &= ~512u;
    if (!FExtraPermissions.Contains(spCanAssemble)) P &= ~1024u;
    if (!FExtraPermissions.Contains(spCanPrintFull)) P &= ~2048u;
  }
  PermKey = P;
}

// Callers steer this through the keys they leave in place. An empty OwnerKey is computed from the
// passwords, while a filled one is used as the stored O. UserKey is replaced in either case, and
// EncryptionKey receives the file key, except in the case CheckOwnerRC4 sets up. The passwords,
// PermKey, FFileID and FEncryption must be set beforehand.
void TSmartPDFCrypt::ComputeKeys() {
  size_t N = 0;
  const bool Rev3 = UpdateStrength(N);
  EncryptionKey.clear();
  if (OwnerKey.empty()) {
    const ByteString& OwnerSource = FOwnerPassword.empty() ? FUserPassword : FOwnerPassword;
    ByteString Digest = MD5Bytes(PadPassword(OwnerSource));
    // These rounds hash the whole 16-byte digest, unlike the rounds for the file key further down,
    // which hash its first N bytes. The two differ as soon as N is below 16.
    if (Rev3)
      for (int I = 0; I < 50; ++I) Digest = MD5Bytes(Digest);
    const ByteString OwnerRC4Key = Digest.substr(0, N);
    // A UserKey that is filled while OwnerKey is empty is the signal from CheckOwnerRC4 that it
    // wants the owner's RC4 key. It stays in EncryptionKey because the file key is stored there
    // only if the field is still empty.
    if (!UserKey.empty()) EncryptionKey = OwnerRC4Key;
    ByteString O = RC4Crypt(OwnerRC4Key, PadPassword(FUserPassword));
    if (Rev3)
      for (int I = 1; I <= 19; ++I) O = RC4Crypt(XorKey(OwnerRC4Key, I), O);
    OwnerKey = O;
  }
  if (MalformedPermKey) PermKey &= 0xFFFFu;

  // The order of password, O, P, file ID and metadata mark is part of the key: any change here
  // yields a key that existing documents do not open with.
  ByteString Input = PadPassword(FUserPassword);
  Input += OwnerKey;
  AppendLE32(Input, PermKey);
  Input += FFileID;
  if (!FEncryption.EncryptMetadata) Input.append(4, '\xFF');
  ByteString Digest = MD5Bytes(Input);
  if (Rev3)
    for (int I = 0; I < 50; ++I) Digest = MD5Bytes(Digest.substr(0, N));
  const ByteString Key = Digest.substr(0, N);
  if (EncryptionKey.empty()) EncryptionKey = Key;

  // This condition is the exact opposite of Rev3. The short form encrypts the padding itself into
  // 32 bytes; the long form encrypts a 16-byte digest 20 times and fills up with 16 zero bytes.
  if (FEncryptionStrength == ssStd && FEncryption.R <= 2) {
    UserKey = RC4Crypt(Key, ByteString(kPDFPasswordPadding, 32));
  } else {
    ByteString U = RC4Crypt(Key, MD5Bytes(ByteString(kPDFPasswordPadding, 32) + FFileID));
    for (int I = 1; I <= 19; ++I) U = RC4Crypt(XorKey(Key, I), U);
    U.append(16, '\0');
    UserKey = U;
  }
}

bool TSmartPDFCrypt::UserKeyMatches() const {
  const ByteString& Stored = FEncryption.U;
  // In the short form all 32 bytes carry information and must agree. Otherwise just the first 16
  // are compared, because the rest is filler that another producer may have written differently; a
  // stored U below 16 bytes never matches.
  if (FEncryption.Length == 40 && FEncryption.R < 3) return UserKey == Stored;
  return Stored.size() >= 16 && UserKey.size() >= 16 && UserKey.compare(0, 16, Stored, 0, 16) == 0;
}

bool TSmartPDFCrypt::CheckUserRC4(const ByteString& Password) {
  if (FEncryption.R < 2 || FEncryption.R > 4) return false;
  // OwnerKey and UserKey are put back at the end, but the password fields and EncryptionKey keep
  // what this attempt left, even on failure. EncryptionKey is therefore the file key only after a
  // result of true.
  const ByteString SavedOwnerKey = OwnerKey, SavedUserKey = UserKey;
  FUserPassword = Password;
  FOwnerPassword.clear();
  // With the stored O in place ComputeKeys does not derive a new one, and the cleared UserKey lets
  // EncryptionKey become the file key.
  OwnerKey = FEncryption.O;
  UserKey.clear();
  ComputeKeys();
  const bool Ok = UserKeyMatches();
  OwnerKey = SavedOwnerKey;
  UserKey = SavedUserKey;
  return Ok;
}

bool TSmartPDFCrypt::CheckOwnerRC4(const ByteString& Password) {
  if (FEncryption.R < 2 || FEncryption.R > 4) return false;
  const ByteString SavedOwnerKey = OwnerKey, SavedUserKey = UserKey;
  FOwnerPassword = Password;
  FUserPassword = Password;
  OwnerKey.clear();
  // UserKey must not be empty here, or ComputeKeys would return the file key instead of the
  // owner's RC4 key; a single zero byte serves when no U is stored.
  UserKey = FEncryption.U.empty() ? ByteString(1, '\0') : FEncryption.U;
  ComputeKeys();
  const ByteString OwnerRC4Key = EncryptionKey;
  size_t N = 0;
  // The inverse of the O computation: one pass, or 20 with the key's bytes
  // XOR 19 down to 0.
  ByteString UserPassword = FEncryption.O;
  if (UpdateStrength(N)) {
    for (int I = 19; I >= 0; --I) UserPassword = RC4Crypt(XorKey(OwnerRC4Key, I), UserPassword);
  } else {
    UserPassword = RC4Crypt(OwnerRC4Key, UserPassword);
  }
  // The right owner password turns a 32-byte O back into the padded user password. PadPassword
  // leaves 32 bytes unchanged, so the padding need not be removed. The rest is the same test as in
  // CheckUserRC4, and it also leaves the file key in EncryptionKey.
  FUserPassword = UserPassword;
  FOwnerPassword.clear();
  OwnerKey = FEncryption.O;
  UserKey.clear();
  ComputeKeys();
  const bool Ok = UserKeyMatches();
  OwnerKey = SavedOwnerKey;
  UserKey = SavedUserKey;
  return Ok;
}

// Passes EncryptionKey on to receive the file key. The password fields stay untouched here, unlike
// in the RC4 checks.
bool TSmartPDFCrypt::CheckAES256(const ByteString& Password, bool Owner) {
  if (FEncryption.R < 5) return false;
  if (Owner)
    return PDFAES256CheckOwner(FEncryption.R, Password, FEncryption.O, FEncryption.OE, FEncryption.U,
                               EncryptionKey);
  return PDFAES256CheckUser(FEncryption.R, Password, FEncryption.U, FEncryption.UE, EncryptionKey);
}

bool TSmartPDFCrypt::IsUserPassword(const ByteString& Password) {
  // Without encryption the empty password alone is accepted, and no key is derived.
  if (FEncrypted == spDecrypted) return Password.empty();
  size_t N = 0;
  UpdateStrength(N);
  if (FEncryptionStrength == ssAES256Bit) return CheckAES256(Password, false);
  return CheckUserRC4(Password);
}

bool TSmartPDFCrypt::IsOwnerPassword(const ByteString& Password) {
  if (FEncrypted == spDecrypted) return Password.empty();
  size_t N = 0;
  UpdateStrength(N);
  if (FEncryptionStrength == ssAES256Bit) return CheckAES256(Password, true);
  return CheckOwnerRC4(Password);
}

void TSmartPDFCrypt::SetPassword(const ByteString& NewPassword) {
  // The user password is tried first and the owner check runs only if that fails, so EncryptionKey
  // comes from the check that succeeded.
  if (IsUserPassword(NewPassword) || IsOwnerPassword(NewPassword)) {
    // The leading mark tells an accepted empty password, stored as "!", from no accepted password,
    // stored as an empty string.
    FPassword = "!" + NewPassword;
    // Object keys use this copy because later password checks, such as those in SecurityInfo,
    // overwrite EncryptionKey. A rejected password leaves the copy as it was.
    IndObjEncKey = EncryptionKey;
  } else {
    FPassword.clear();
  }
}

void TSmartPDFCrypt::SetupEncryption(const ByteString& OwnerPassword, const ByteString& UserPassword,
                                     TSmartPDFEncryptionStrength Strength, TSmartPDFPermissions Perm,
                                     TSmartPDFExtraPermissions ExtraPerm) {
  FOwnerPassword = OwnerPassword;
  FUserPassword = UserPassword;
  FEncryptionStrength = Strength;
  FPermissions = Perm;
  FExtraPermissions = ExtraPerm;
  EncodePermissions();

  // The parameters follow what TSmartPDFInfo::Encrypt writes, so that the key
  // made here is the key a reader of the new dictionary derives.
  TSmartPDFEncryption E;
  E.EncryptMetadata = true;
  switch (Strength) {
    case ssStd: E.V = 1; E.R = 2; E.Length = 40; break;
    case ssAES128Bit: E.V = 4; E.R = 4; E.Length = 128; E.Algorithm = eaAES; break;
    case ssAES256Bit: E.V = 5; E.R = 6; E.Length = 32; E.Algorithm = eaAES; break;
    default: E.V = 2; E.R = 3; E.Length = 128; break;  // ss128Bit, ssVariable
  }
  FEncryption = E;
  // Both must be empty before ComputeKeys: a leftover OwnerKey would be reused as O, and a
  // leftover UserKey would make it return the owner's RC4 key as the file key.
  OwnerKey.clear();
  UserKey.clear();
  OwnerEncKey.clear();
  UserEncKey.clear();
  PermsKey.clear();

  if (Strength == ssAES256Bit) {
    ComputeAES256Keys();
  } else {
    ComputeKeys();
    // ComputeKeys has derived the strength again from Length, which turns ssVariable into
    // ss128Bit; this restores the requested value.
    FEncryptionStrength = Strength;
  }
  // Objects can be encrypted at once, without a call to SetPassword.
  IndObjEncKey = EncryptionKey;
  // FEncryption was replaced above, so the new entries are copied in for later password checks and
  // for whoever writes the dictionary.
  FEncryption.O = OwnerKey;
  FEncryption.U = UserKey;
  FEncryption.OE = OwnerEncKey;
  FEncryption.UE = UserEncKey;
  FEncryption.Perms = PermsKey;
  FEncryption.P = PermKey;
  FEncrypted = spEncrypted;
}

void TSmartPDFCrypt::ComputeAES256Keys() {
  FEncryptionStrength = ssAES256Bit;
  // The file key is random and does not depend on the passwords; both sets of entries are made for
  // this same key, so either password can lead to it.
  const ByteString FileKey = SecureRandomString(32);
  // An empty owner password would let anyone open the file with full rights
  // and so read it without the user password: the user password stands for
  // it, as it does for the RC4 and AES-128 owner keys.
  const ByteString& Owner = FOwnerPassword.empty() ? FUserPassword : FOwnerPassword;
  const TPDFAES256Entries Entries =
      PDFAES256MakeEntries(FEncryption.R >= 5 ? FEncryption.R : 5, Owner, FUserPassword, FileKey, PermKey,
                           FEncryption.EncryptMetadata);
  UserKey = Entries.U;
  UserEncKey = Entries.UE;
  OwnerKey = Entries.O;
  OwnerEncKey = Entries.OE;
  PermsKey = Entries.Perms;
  EncryptionKey = FileKey;
}

ByteString TSmartPDFCrypt::ObjectKey(int32_t ObjNum, int32_t GenNum) const {
  const ByteString& FileKey = IndObjEncKey;
  const bool AES256 = FEncryption.Algorithm == eaAES && FEncryption.Length == 32;
  // AES-256 uses the file key for every object, whatever its number. EncryptionKey stands in while
  // no object key source has been set.
  if (AES256) return FileKey.empty() ? EncryptionKey : FileKey;
  ByteString Input = FileKey;
  // Three bytes of the object number and two of the generation, lowest first: object 258,
  // generation 0 adds 02 01 00 00 00.
  Input.push_back(static_cast<char>(ObjNum & 0xFF));
  Input.push_back(static_cast<char>((ObjNum >> 8) & 0xFF));
  Input.push_back(static_cast<char>((ObjNum >> 16) & 0xFF));
  Input.push_back(static_cast<char>(GenNum & 0xFF));
  Input.push_back(static_cast<char>((GenNum >> 8) & 0xFF));
  if (FEncryption.Algorithm == eaAES) Input += "sAlT";
  // The 5 stands for the number bytes just added and not for the AES suffix; 16 is the length of
  // an MD5 digest. A 5-byte file key gives 10 bytes, a 16-byte one gives 16.
  const size_t N = std::min<size_t>(FileKey.size() + 5, 16);
  return MD5Bytes(Input).substr(0, N);
}

ByteString TSmartPDFCrypt::EncryptBytes(const ByteString& Key, std::string_view Data) const {
  if (FEncryption.Algorithm == eaAES) return AESEncryptWithRandomIV(Key, Data);
  return RC4Crypt(Key, Data);
}

ByteString TSmartPDFCrypt::DecryptBytes(const ByteString& Key, std::string_view Data) const {
  if (FEncryption.Algorithm == eaAES) return AESDecryptWithIV(Key, Data);
  // RC4 is its own inverse, so both directions make the same call.
  return RC4Crypt(Key, Data);
}

// Changes strings and streams in place with one key for the whole tree, so Obj should be a single
// indirect object and Key its ObjectKey. References inside it have no branch here and are not
// followed.
void TSmartPDFCrypt::CryptObject(const ByteString& Key, TPDFObject* Obj, bool Encrypt, int32_t Depth) const {
  // Object trees from the parser hold no cycles, and a direct object shared by
  // two parents must still be treated once: an explicit work list with a
  // visited set keeps both true for any structure.
  std::vector<std::pair<TPDFObject*, int32_t>> Work;
  std::unordered_set<TPDFObject*> Seen;
  Work.emplace_back(Obj, Depth);
  while (!Work.empty()) {
    auto [Cur, D] = Work.back();
    Work.pop_back();
    // Marking an object on its first visit matters because a second pass would encrypt or decrypt
    // the same bytes twice.
    if (!Cur || D > kMaxCryptDepth || !Seen.insert(Cur).second) continue;
    if (auto* Str = AsString(Cur)) {
      Str->FValue = Encrypt ? EncryptBytes(Key, Str->FValue) : DecryptBytes(Key, Str->FValue);
    } else if (auto* Dict = AsDictionary(Cur)) {
      // The value returned here is left out in both directions and keeps its bytes.
      const TPDFObject* Clear = ClearSignatureContents(Dict);
      for (int32_t I = Dict->Count() - 1; I >= 0; --I)
        if (Dict->GetEntry(I).Value != Clear) Work.emplace_back(Dict->GetEntry(I).Value, D + 1);
    } else if (auto* Arr = AsArray(Cur)) {
      for (int32_t I = Arr->Count() - 1; I >= 0; --I) Work.emplace_back(Arr->GetItem(I), D + 1);
    } else if (auto* Stm = AsStream(Cur)) {
      TPDFDictionary* SD = Stm->Dictionary();
      if (!Encrypt) {
        const ByteString Type = SD ? SD->DictType() : ByteString();
        // Neither the data nor the dictionary of a cross-reference stream is decrypted. These
        // exemptions hold for decryption only.
        if (Type == "XRef") continue;
        if (Type == "Metadata" && !FEncryption.EncryptMetadata) {
          // The data is left as it is, but strings in the stream's dictionary are still decrypted.
          Work.emplace_back(SD, D + 1);
          continue;
        }
      }
      Stm->SetStream(Encrypt ? EncryptBytes(Key, Stm->FStream) : DecryptBytes(Key, Stm->FStream));
      Work.emplace_back(SD, D + 1);
    }
  }
}

void TSmartPDFCrypt::EncryptObject(const ByteString& Key, TPDFObject* Obj) const { CryptObject(Key, Obj, true, 0); }

void TSmartPDFCrypt::DecryptObject(const ByteString& Key, TPDFObject* Obj) const {
  CryptObject(Key, Obj, false, 0);
}

// Empty both when no password was accepted and when the accepted one is empty.
ByteString TSmartPDFCrypt::PasswordInUse() const {
  // FPassword is "!" + the accepted password; the checks cut it to the length
  // their revision counts (32 bytes for RC4 and AES-128, 127 for AES-256).
  return FPassword.empty() ? ByteString() : FPassword.substr(1);
}

int32_t TSmartPDFCrypt::SecurityInfo(int32_t SecurityItem) {
  if (FEncrypted == spUnknownEncryption) return 9;
  if (FEncrypted == spDecrypted) {
    switch (SecurityItem) {
      case 0: return 0;
      case 1:
      case 2: return 2;
      case 3: return 4;
      case 4:
      case 5:
      case 6:
      case 7:
      case 8:
      case 9: return 6;
      default: return 11;
    }
  }
  size_t N = 0;
  // Items 1, 2, 11 and 12 run full password checks, which overwrite EncryptionKey and may change
  // the password fields; object keys are unaffected because they come from IndObjEncKey when it is
  // set.
  UpdateStrength(N);
  const TSmartPDFEncryptionStrength S = FEncryptionStrength;
  const uint32_t P = PermKey;
  const int32_t L = FEncryption.Length;
  auto Flag = [&](uint32_t Bit) { return (P & Bit) ? 6 : 5; };
  // At ssStd the answer is 5 even if the bit is set, since EncodePermissions leaves these bits set
  // there without regard to the permissions asked for.
  auto ExtraFlag = [&](uint32_t Bit) { return (S != ssStd && (P & Bit)) ? 6 : 5; };
  switch (SecurityItem) {
    case 0: return 1;
    case 1: return IsUserPassword(ByteString()) ? 2 : 3;
    case 2: return (IsOwnerPassword(ByteString()) || IsOwnerPassword(PasswordInUse())) ? 2 : 3;
    case 3:
      // Bit 4 alone is enough at 40 bits. At higher strengths it gives 4 together with bit 2048
      // and 10 without it.
      if (P & 4) return (S == ssStd || (P & 2048)) ? 4 : 10;
      return 5;
    case 4: return Flag(8);
    case 5: return Flag(16);
    case 6: return Flag(32);
    case 7: return ExtraFlag(256);
    case 8: return ExtraFlag(512);
    case 9: return ExtraFlag(1024);
    case 10:
      // Tested before the strength so that a length in between is reported as such: 56 bits give
      // 14 here, and item 13 then returns the 56.
      if (L > 40 && L < 128) return 14;
      switch (S) {
        case ssStd: return 7;
        case ss128Bit: return 8;
        case ssAES128Bit: return 12;
        case ssAES256Bit: return 13;
        default: return 11;
      }
    // The numbers run opposite to items 1 and 2: here 3 means that the password matched.
    case 11: return IsUserPassword(PasswordInUse()) ? 3 : 2;
    case 12: return IsOwnerPassword(PasswordInUse()) ? 3 : 2;
    case 13: return (L > 40 && L < 128) ? L : 0;
    default: return 11;
  }
}

}  // namespace zembra
