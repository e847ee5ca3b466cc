// The standard security handler ("Standard" filter) on the direct-access path.
//
// TSmartPDFCrypt derives the file key from a password, checks user and owner
// passwords, makes object keys, encrypts and decrypts the strings and streams
// of an object, turns permission sets into the P value and back, and answers
// the numbered security items. Revisions 2 to 4 follow ISO 32000-1 7.6.3
// (algorithms 1 to 7); the 256-bit checks (revision 5 and 6) live in
// PDFSecurityAES256.h.
//
// TSmartPDFInfo sits on a TSmartPDFReader: it reads the Encrypt dictionary,
// the file identifier and the basic facts of the document, answers password
// and security questions, decrypts single objects and sets up the encryption
// of a whole file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFObject;
class TPDFDictionary;
class TPDFIndRef;
class TPDFStream;
class TSmartPDFReader;
class TZembraStringList;

enum TSmartPDFEncrypted { spDecrypted, spEncrypted, spUnknownEncryption };
enum TSmartPDFEncryptionAlgorithm { eaRC4, eaAES };
enum TSmartPDFPermission { spCanPrint, spCanCopy, spCanChange, spCanAddNotes };
enum TSmartPDFExtraPermission { spCanFillFields, spCanCopyAccess, spCanAssemble, spCanPrintFull };
// ssStd RC4 40-bit, ss128Bit RC4 128-bit, ssVariable RC4 41 to 127 bits.
enum TSmartPDFEncryptionStrength { ssStd, ss128Bit, ssAES128Bit, ssAES256Bit, ssVariable };

// A set of up to eight enumeration values, one bit each (bit 0 = the first).
template <class E>
struct TSmartPDFSet {
  uint8_t Bits = 0;
  constexpr TSmartPDFSet() = default;
  constexpr TSmartPDFSet(std::initializer_list<E> AItems) {
    for (E I : AItems) Include(I);
  }
  constexpr bool Contains(E AItem) const { return (Bits >> static_cast<int>(AItem)) & 1u; }
  constexpr void Include(E AItem) { Bits |= static_cast<uint8_t>(1u << static_cast<int>(AItem)); }
  constexpr void Exclude(E AItem) { Bits &= static_cast<uint8_t>(~(1u << static_cast<int>(AItem))); }
  constexpr bool operator==(const TSmartPDFSet&) const = default;
};
using TSmartPDFPermissions = TSmartPDFSet<TSmartPDFPermission>;
using TSmartPDFExtraPermissions = TSmartPDFSet<TSmartPDFExtraPermission>;

inline constexpr TSmartPDFPermissions kAllSmartPDFPermissions{spCanPrint, spCanCopy, spCanChange, spCanAddNotes};
inline constexpr TSmartPDFExtraPermissions kAllSmartPDFExtraPermissions{spCanFillFields, spCanCopyAccess,
                                                                        spCanAssemble, spCanPrintFull};

// The parameters of an Encrypt dictionary.
struct TSmartPDFEncryption {
  int32_t Length = 0;
  int32_t R = 0;
  int32_t V = 0;
  ByteString O;
  ByteString U;
  uint32_t P = 0;
  TSmartPDFEncryptionAlgorithm Algorithm = eaRC4;
  ByteString OE;
  ByteString UE;
  ByteString Perms;
  bool EncryptMetadata = true;
};

// The 32-byte password padding of ISO 32000-1, algorithm 2 step a.
extern const char kPDFPasswordPadding[32];

class TSmartPDFCrypt {
 public:
  TSmartPDFCrypt(const TSmartPDFEncryption& Parm, TSmartPDFEncrypted AEncrypted, const ByteString& FileID);
  TSmartPDFCrypt(const TSmartPDFCrypt&) = delete;
  TSmartPDFCrypt& operator=(const TSmartPDFCrypt&) = delete;

  // Accepted by the user or else the owner check: FPassword := "!" +
  // NewPassword and IndObjEncKey := the file key; otherwise FPassword := "".
  void SetPassword(const ByteString& NewPassword);
  // For an unencrypted file, true exactly for the empty password.
  bool IsUserPassword(const ByteString& Password);
  bool IsOwnerPassword(const ByteString& Password);
  // New parameters, P, keys and O/U (and OE/UE/Perms) for encrypting a file.
  void SetupEncryption(const ByteString& OwnerPassword, const ByteString& UserPassword,
                       TSmartPDFEncryptionStrength Strength, TSmartPDFPermissions Perm,
                       TSmartPDFExtraPermissions ExtraPerm);
  int32_t SecurityInfo(int32_t SecurityItem);
  // The key of one indirect object (the file key itself for AES-256).
  ByteString ObjectKey(int32_t ObjNum, int32_t GenNum) const;
  // Recursive, in place: every string and stream data inside Obj.
  void EncryptObject(const ByteString& Key, TPDFObject* Obj) const;
  void DecryptObject(const ByteString& Key, TPDFObject* Obj) const;
  // One string's or stream's bytes under Key with the algorithm in use.
  // Decryption of AES data with bad padding gives an empty result.
  ByteString EncryptBytes(const ByteString& Key, std::string_view Data) const;
  ByteString DecryptBytes(const ByteString& Key, std::string_view Data) const;

  void ComputeKeys();
  void ComputeAES256Keys();
  void DecodePermissions();
  void EncodePermissions();

  TSmartPDFEncrypted Encrypted() const { return FEncrypted; }
  const ByteString& GetOwnerKey() const { return OwnerKey; }
  const ByteString& GetUserKey() const { return UserKey; }
  uint32_t GetPermKey() const { return PermKey; }
  const ByteString& GetOwnerEncKey() const { return OwnerEncKey; }
  const ByteString& GetUserEncKey() const { return UserEncKey; }
  const ByteString& GetPermsKey() const { return PermsKey; }
  const TSmartPDFEncryption& Encryption() const { return FEncryption; }
  TSmartPDFEncryptionStrength EncryptionStrength() const { return FEncryptionStrength; }
  TSmartPDFPermissions Permissions() const { return FPermissions; }
  TSmartPDFExtraPermissions ExtraPermissions() const { return FExtraPermissions; }
  const ByteString& Password() const { return FPassword; }

  ByteString IndObjEncKey;
  ByteString EncryptionKey;

 private:
  // Strength and key length from the parameters; true when the revision-3
  // steps run.
  bool UpdateStrength(size_t& KeyLength);
  bool CheckUserRC4(const ByteString& Password);
  bool CheckOwnerRC4(const ByteString& Password);
  bool UserKeyMatches() const;
  bool CheckAES256(const ByteString& Password, bool Owner);
  void CryptObject(const ByteString& Key, TPDFObject* Obj, bool Encrypt, int32_t Depth) const;
  ByteString PasswordInUse() const;

  ByteString FPassword;
  TSmartPDFEncryption FEncryption;
  TSmartPDFEncrypted FEncrypted;
  uint32_t PermKey = 0;
  TSmartPDFPermissions FPermissions;
  TSmartPDFExtraPermissions FExtraPermissions;
  TSmartPDFEncryptionStrength FEncryptionStrength = ssStd;
  ByteString OwnerKey;
  ByteString UserKey;
  ByteString FOwnerPassword;
  ByteString FUserPassword;
  bool MalformedPermKey = false;
  ByteString OwnerEncKey;
  ByteString UserEncKey;
  ByteString PermsKey;
  ByteString FFileID;

  friend class TSmartPDFInfo;
};

// Reads the parameters of an Encrypt dictionary (the rules of the Standard
// handler); AEncrypted gets spEncrypted, or spUnknownEncryption when V is 0.
// A nil dictionary gives the defaults and spDecrypted.
TSmartPDFEncryption ReadSmartPDFEncryption(const TPDFDictionary* EncryptDict, TSmartPDFEncrypted& AEncrypted);

class TSmartPDFInfo {
 public:
  // Hooks the reader's OnIDChange and OnObjStreamDecrypt, reads the Encrypt
  // dictionary and the file identifier, makes Crypt and gives it
  // InitialPassword; with NoBasic the basic objects are read too when the
  // file is open.
  TSmartPDFInfo(TSmartPDFReader* Reader, const ByteString& InitialPassword, bool NoBasic);
  virtual ~TSmartPDFInfo();
  TSmartPDFInfo(const TSmartPDFInfo&) = delete;
  TSmartPDFInfo& operator=(const TSmartPDFInfo&) = delete;

  void GetBasic();
  // Stores Value, passes it to the crypt and reads the basic objects again.
  void SetPassword(const ByteString& Value);
  const ByteString& GetPassword() const { return FPassword; }
  bool CheckPassword(const ByteString& Password);
  bool IsOwnerPassword();
  WideString GetInfoValue(const ByteString& Key);
  ByteString GetMetadata();
  void CryptObject(TPDFObject* Obj, int32_t ObjNum, int32_t GenNum);
  void DecryptObject(TPDFObject* Obj, int32_t ObjNum, int32_t GenNum);
  // Sets up encryption and returns the new Encrypt dictionary (in the
  // trailer's structure), which the caller writes as object NewObjNum.
  TPDFDictionary* Encrypt(const ByteString& Owner, const ByteString& User, TSmartPDFEncryptionStrength Strength,
                          TSmartPDFPermissions Perm, TSmartPDFExtraPermissions ExtraPerm, int32_t NewObjNum);
  ByteString SecurityInfo(int32_t Item);
  void GetBlankSignatureNames(TZembraStringList& SL);
  bool ContainsUsageRights();
  WideString GetUsageRightsName();
  void ReaderIDChange(void* Sender);
  void ReaderObjStreamDecrypt(int32_t ObjNum, TPDFStream* Stream);

  int32_t PageCount() const { return FPageCount; }
  const ByteString& Version() const { return FVersion; }
  TSmartPDFEncrypted Encrypted() const { return FEncrypted; }
  // False for a file encrypted with a scheme or crypt filters the standard
  // handler cannot read (no password opens it).
  bool EncryptionSupported() const {
    return FEncrypted == spDecrypted || (Crypt && Crypt->Encryption().V != 0);
  }
  const ByteString& DocID() const { return FDocID; }
  int32_t FormFieldCount() const { return FFieldCount; }

  int32_t FPageCount = 0;
  TPDFDictionary* FRootDict = nullptr;
  TPDFIndRef* FRootRef = nullptr;
  TPDFDictionary* FInfoDict = nullptr;
  TPDFIndRef* FInfoRef = nullptr;
  TPDFDictionary* FPagesDict = nullptr;
  TPDFIndRef* FPagesRef = nullptr;
  TPDFDictionary* FEncryptDict = nullptr;
  TPDFDictionary* FAcroFormDict = nullptr;
  TSmartPDFReader* FReader;  // not owned
  ByteString FVersion;
  TSmartPDFEncrypted FEncrypted = spDecrypted;
  TSmartPDFEncryption FEncryption;
  ByteString FPassword;
  int32_t FFieldCount = 0;
  TPDFDictionary* FLastPageNode = nullptr;
  TPDFIndRef* FLastPageNodeRef = nullptr;
  ByteString FDocID;
  std::unique_ptr<TSmartPDFCrypt> Crypt;

 private:
  void ReadBasicObjects(bool WithFields);
  ByteString FileIDFromTrailer() const;
  // The text of a string or stream value, decrypted on a copy with the key of
  // object ObjNum when the file is encrypted and the object is not in an
  // object stream.
  WideString ReadTextValue(TPDFObject* Value, int32_t ObjNum, int32_t GenNum);
  WideString FullFieldName(TPDFDictionary* Field, int32_t ObjNum, int32_t GenNum);
  // An indirect reference followed through the reader's cache (a few levels).
  TPDFObject* Resolve(TPDFObject* Obj);
};

}  // namespace zembra
