/*
 * Wraps a 256-bit file key under a user and an owner password, and recovers it when either
 * password matches. Making entries and checking them share the same password cut, hash and zero
 * IV, so a change to one side locks out files written by the other. The owner entries are hashed
 * over the finished U value, which ties them to the user entries. Permissions travel in a separate
 * block encrypted with the file key itself, so they can be read only after a password check has
 * yielded that key.
 */
#include "pdf/core/PDFSecurityAES256.h"

#include <cstring>

#include "pdf/core/ZembraCiphers.h"
#include "pdf/core/ZembraDigests.h"
#include "pdf/core/ZembraRandom.h"

namespace zembra {

namespace {

constexpr size_t kHashLength = 32;
constexpr size_t kKeyLength = 32;
constexpr size_t kUOLength = 48;
constexpr size_t kSaltLength = 8;
const ByteString kZeroIV(16, '\0');

// ISO 32000-2, algorithm 2.B: rounds of AES-128-CBC over 64 copies of
// (password, K, user key), each followed by SHA-256, -384 or -512 as the sum
// of the first 16 encrypted bytes modulo 3 decides. At least 64 rounds; it
// ends when the last byte of the round's data is at most round - 32.
ByteString IteratedHash(std::string_view APassword, std::string_view ASalt, std::string_view AUserKey) {
  ByteString Input;
  Input.reserve(APassword.size() + ASalt.size() + AUserKey.size());
  Input.append(APassword).append(ASalt).append(AUserKey);
  ByteString K = SHA256Buffer(Input);
  ByteString K1, E;
  // The last byte is below 256, so the loop ends by round 256 + 32.
  for (int Round = 1; Round <= 4096; ++Round) {
    ByteString Block;
    Block.reserve(APassword.size() + K.size() + AUserKey.size());
    Block.append(APassword).append(K).append(AUserKey);
    K1.clear();
    K1.reserve(Block.size() * 64);
    for (int I = 0; I < 64; ++I) K1 += Block;
    // K is 32, 48 or 64 bytes long, so its first 16 bytes can serve as key and the next 16 as IV
    // whichever digest made it.
    E = AESEncryptCBC(std::string_view(K).substr(0, 16), std::string_view(K).substr(16, 16), K1);
    if (E.size() < 16) return ByteString();  // cannot happen: K1 is a multiple of 16 long
    unsigned Sum = 0;
    // 256 leaves remainder 1 modulo 3, so the byte sum has the same remainder as the 16 bytes read
    // as one big number.
    for (int I = 0; I < 16; ++I) Sum += static_cast<uint8_t>(E[I]);
    switch (Sum % 3) {
      case 0: K = SHA256Buffer(E); break;
      case 1: K = SHA384Buffer(E); break;
      default: K = SHA512Buffer(E); break;
    }
    // Round 64 stops on a last byte of 32 or less; a byte of 40 there forces another round, whose
    // own last byte is then held against 33.
    if (Round >= 64 && static_cast<uint8_t>(E.back()) <= Round - 32) break;
  }
  return K.substr(0, kHashLength);
}

// Runs through all bytes without an early exit, so the time taken does not show where two equally
// long values first differ.
bool ConstantTimeEqual(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  unsigned char D = 0;
  for (size_t I = 0; I < A.size(); ++I) D |= static_cast<unsigned char>(A[I] ^ B[I]);
  return D == 0;
}

// Checks a 48-byte U or O value; on success decrypts the 32-byte UE or OE.
bool CheckEntry(int32_t ARevision, std::string_view APassword, std::string_view AEntry, std::string_view AEncKey,
                std::string_view AUserKey, ByteString& AFileKey) {
  if (AEntry.size() < kUOLength || AEncKey.size() != kKeyLength) return false;
  const ByteString Password = PDFAES256Password(APassword);
  const std::string_view ValidationSalt = AEntry.substr(kHashLength, kSaltLength);
  // The hash over the validation salt is stored readable in the entry, so the key that unwraps
  // AEncKey has to come from a second salt.
  const std::string_view KeySalt = AEntry.substr(kHashLength + kSaltLength, kSaltLength);
  const ByteString Hash = PDFAES256Hash(ARevision, Password, ValidationSalt, AUserKey);
  // The size test also turns the empty result of a failed IteratedHash into a mismatch.
  if (Hash.size() != kHashLength || !ConstantTimeEqual(Hash, AEntry.substr(0, kHashLength))) return false;
  const ByteString Intermediate = PDFAES256Hash(ARevision, Password, KeySalt, AUserKey);
  ByteString Key = AESDecryptCBC(Intermediate, kZeroIV, AEncKey);
  if (Key.size() != kKeyLength) return false;
  AFileKey = std::move(Key);
  return true;
}

}  // namespace

// Cuts by bytes, so a multi-byte character may be split. PDFAES256Hash does not cut, so its
// callers pass passwords through here first.
ByteString PDFAES256Password(std::string_view APassword) {
  return ByteString(APassword.substr(0, kAES256MaxPasswordLength));
}

ByteString PDFAES256Hash(int32_t ARevision, std::string_view APassword, std::string_view ASalt,
                         std::string_view AUserKey) {
  if (ARevision >= 6) return IteratedHash(APassword, ASalt, AUserKey);
  ByteString Input;
  Input.append(APassword).append(ASalt).append(AUserKey);
  return SHA256Buffer(Input);
}

bool PDFAES256CheckUser(int32_t ARevision, std::string_view APassword, std::string_view AU, std::string_view AUE,
                        ByteString& AFileKey) {
  return CheckEntry(ARevision, APassword, AU, AUE, std::string_view(), AFileKey);
}

bool PDFAES256CheckOwner(int32_t ARevision, std::string_view APassword, std::string_view AO, std::string_view AOE,
                         std::string_view AU, ByteString& AFileKey) {
  // A short U fails here, because the owner hash needs all 48 bytes of it.
  if (AU.size() < kUOLength) return false;
  return CheckEntry(ARevision, APassword, AO, AOE, AU.substr(0, kUOLength), AFileKey);
}

TPDFAES256Entries PDFAES256MakeEntries(int32_t ARevision, std::string_view AOwnerPassword,
                                       std::string_view AUserPassword, std::string_view AFileKey, uint32_t AP,
                                       bool AEncryptMetadata) {
  TPDFAES256Entries R;
  const ByteString User = PDFAES256Password(AUserPassword);
  const ByteString Owner = PDFAES256Password(AOwnerPassword);

  const ByteString UserSalts = SecureRandomString(2 * kSaltLength);
  const std::string_view UValidation = std::string_view(UserSalts).substr(0, kSaltLength);
  const std::string_view UKeySalt = std::string_view(UserSalts).substr(kSaltLength, kSaltLength);
  // 32 hash bytes plus 16 salt bytes give the 48 that CheckEntry slices.
  R.U = PDFAES256Hash(ARevision, User, UValidation, std::string_view()) + UserSalts;
  R.UE = AESEncryptCBC(PDFAES256Hash(ARevision, User, UKeySalt, std::string_view()), kZeroIV, AFileKey);

  const ByteString OwnerSalts = SecureRandomString(2 * kSaltLength);
  const std::string_view OValidation = std::string_view(OwnerSalts).substr(0, kSaltLength);
  const std::string_view OKeySalt = std::string_view(OwnerSalts).substr(kSaltLength, kSaltLength);
  // R.U must be complete by now; replacing U later, even for the same password, makes O and OE
  // useless.
  R.O = PDFAES256Hash(ARevision, Owner, OValidation, R.U) + OwnerSalts;
  R.OE = AESEncryptCBC(PDFAES256Hash(ARevision, Owner, OKeySalt, R.U), kZeroIV, AFileKey);

  ByteString Block(16, '\0');
  // Lowest byte first: AP 0xFFFFF0C0 is stored as C0 F0 FF FF.
  for (int I = 0; I < 4; ++I) Block[I] = static_cast<char>((AP >> (8 * I)) & 0xFF);
  for (int I = 4; I < 8; ++I) Block[I] = static_cast<char>(0xFF);
  Block[8] = AEncryptMetadata ? 'T' : 'F';
  Block[9] = 'a';
  Block[10] = 'd';
  Block[11] = 'b';
  const ByteString Tail = SecureRandomString(4);
  std::memcpy(&Block[12], Tail.data(), 4);
  // With a single block and a zero IV, CBC gives the same result as ECB.
  R.Perms = AESEncryptCBC(AFileKey, kZeroIV, Block);
  return R;
}

bool PDFAES256ReadPerms(std::string_view AFileKey, std::string_view APerms, uint32_t& AP) {
  if (AFileKey.size() != kKeyLength || APerms.size() < 16) return false;
  const ByteString Block = AESDecryptCBC(AFileKey, kZeroIV, APerms.substr(0, 16));
  // AP is untouched on failure. The metadata flag in byte 8 is not examined.
  if (Block.size() != 16 || Block.compare(9, 3, "adb") != 0) return false;
  AP = 0;
  // Without the uint8_t cast, a signed char of 0xC0 would widen to 0xFFFFFFC0 and set all the
  // higher bits.
  for (int I = 0; I < 4; ++I) AP |= static_cast<uint32_t>(static_cast<uint8_t>(Block[I])) << (8 * I);
  return true;
}

}  // namespace zembra
