#include "pdf/core/ZembraCiphers.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "pdf/core/ZembraLibraries.h"
#include "pdf/core/ZembraRandom.h"

namespace zembra {

namespace {

constexpr size_t AESBlock = 16;

// The ciphers are fetched from the provider once, not on every call.
// No cipher when OpenSSL cannot be opened.
const EVP_CIPHER* CipherForKey(size_t AKeyLength) {
  const TOpenSSLEntries& Ssl = OpenSSL();
  if (!Ssl.Complete) return nullptr;
  struct TFetched {
    const TOpenSSLEntries& Ssl = OpenSSL();
    EVP_CIPHER* AES128 = Ssl.EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    EVP_CIPHER* AES256 = Ssl.EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    ~TFetched() {
      Ssl.EVP_CIPHER_free(AES128);
      Ssl.EVP_CIPHER_free(AES256);
    }
  };
  static const TFetched Fetched;
  switch (AKeyLength) {
    case 16: return Fetched.AES128 ? Fetched.AES128 : Ssl.EVP_aes_128_cbc();
    case 32: return Fetched.AES256 ? Fetched.AES256 : Ssl.EVP_aes_256_cbc();
    default: return nullptr;
  }
}

// One cipher context a thread, kept between calls: a call with the key and
// direction of the call before sets only the new IV and keeps the key
// schedule. The key is kept to tell; it is wiped when the thread ends.
class TCipherContext {
 public:
  // Made by the first AES call, once CipherForKey has found OpenSSL.
  TCipherContext() : FSsl(OpenSSL()), FCtx(FSsl.EVP_CIPHER_CTX_new()) {}
  ~TCipherContext() {
    FSsl.EVP_CIPHER_CTX_free(FCtx);
    explicit_bzero(FKey, sizeof(FKey));
  }
  TCipherContext(const TCipherContext&) = delete;
  TCipherContext& operator=(const TCipherContext&) = delete;

  // The context ready for AData under AKey and AIV, or nullptr.
  EVP_CIPHER_CTX* Start(const EVP_CIPHER* ACipher, std::string_view AKey, std::string_view AIV, bool AEncrypt) {
    if (!FCtx) return nullptr;
    const auto* IV = reinterpret_cast<const unsigned char*>(AIV.data());
    const bool SameKey = FReady && FEncrypt == AEncrypt && FKeyLength == AKey.size() &&
                         FSsl.CRYPTO_memcmp(FKey, AKey.data(), AKey.size()) == 0;
    // A new start switches padding back on; it is switched off each time.
    if (SameKey && FSsl.EVP_CipherInit_ex(FCtx, nullptr, nullptr, nullptr, IV, AEncrypt ? 1 : 0) == 1) {
      FSsl.EVP_CIPHER_CTX_set_padding(FCtx, 0);
      return FCtx;
    }
    FReady = false;
    const auto* Key = reinterpret_cast<const unsigned char*>(AKey.data());
    if (FSsl.EVP_CipherInit_ex(FCtx, ACipher, nullptr, Key, IV, AEncrypt ? 1 : 0) != 1) return nullptr;
    FSsl.EVP_CIPHER_CTX_set_padding(FCtx, 0);
    std::memcpy(FKey, AKey.data(), AKey.size());
    FKeyLength = AKey.size();
    FEncrypt = AEncrypt;
    FReady = true;
    return FCtx;
  }
  // After a failure the context is set up afresh next time.
  void Forget() { FReady = false; }

 private:
  const TOpenSSLEntries& FSsl;
  EVP_CIPHER_CTX* FCtx;
  unsigned char FKey[32] = {};
  size_t FKeyLength = 0;
  bool FEncrypt = false;
  bool FReady = false;
};

ByteString AESCBC(std::string_view AKey, std::string_view AIV, std::string_view AData, bool AEncrypt) {
  const EVP_CIPHER* Cipher = CipherForKey(AKey.size());
  if (!Cipher || AIV.size() != AESBlock || AData.empty() || AData.size() % AESBlock != 0 ||
      AData.size() > static_cast<size_t>(INT_MAX) - AESBlock)
    return {};
  thread_local TCipherContext Context;
  // OpenSSL works on its own copy of the IV; the caller's bytes stay untouched.
  EVP_CIPHER_CTX* Ctx = Context.Start(Cipher, AKey, AIV, AEncrypt);
  if (!Ctx) return {};
  ByteString Out(AData.size() + AESBlock, '\0');
  auto* OutP = reinterpret_cast<unsigned char*>(Out.data());
  int Len1 = 0, Len2 = 0;
  const TOpenSSLEntries& Ssl = OpenSSL();
  if (Ssl.EVP_CipherUpdate(Ctx, OutP, &Len1, reinterpret_cast<const unsigned char*>(AData.data()),
                       static_cast<int>(AData.size())) != 1 ||
      Ssl.EVP_CipherFinal_ex(Ctx, OutP + Len1, &Len2) != 1 ||
      static_cast<size_t>(Len1) + static_cast<size_t>(Len2) != AData.size()) {
    Context.Forget();
    explicit_bzero(Out.data(), Out.size());
    return {};
  }
  Out.resize(AData.size());
  return Out;
}

}  // namespace

ByteString RC4Crypt(std::string_view AKey, std::string_view AData) {
  if (AKey.empty() || AData.empty()) return {};
  uint8_t S[256];
  for (int I = 0; I < 256; ++I) S[I] = static_cast<uint8_t>(I);
  uint8_t J = 0;
  for (size_t I = 0; I < 256; ++I) {
    J = static_cast<uint8_t>(J + S[I] + static_cast<uint8_t>(AKey[I % AKey.size()]));
    std::swap(S[I], S[J]);
  }
  ByteString Out(AData.size(), '\0');
  uint8_t I = 0;
  J = 0;
  for (size_t N = 0; N < AData.size(); ++N) {
    I = static_cast<uint8_t>(I + 1);
    J = static_cast<uint8_t>(J + S[I]);
    std::swap(S[I], S[J]);
    Out[N] = static_cast<char>(static_cast<uint8_t>(AData[N]) ^ S[static_cast<uint8_t>(S[I] + S[J])]);
  }
  explicit_bzero(S, sizeof(S));
  return Out;
}

ByteString AESEncryptCBC(std::string_view AKey, std::string_view AIV, std::string_view AData) {
  return AESCBC(AKey, AIV, AData, true);
}

ByteString AESEncryptWithIV(std::string_view AKey, std::string_view AIV, std::string_view AData) {
  return AESEncryptCBC(AKey, AIV, AData);
}

ByteString AESDecryptCBC(std::string_view AKey, std::string_view AIV, std::string_view AData) {
  return AESCBC(AKey, AIV, AData, false);
}

ByteString AESEncryptWithRandomIV(std::string_view AKey, std::string_view AData) {
  // OpenSSL's generator (seeded from the system, reseeded after a fork)
  // saves a system call for each of the many IVs a file takes.
  ByteString IV(AESBlock, '\0');
  const TOpenSSLEntries& Ssl = OpenSSL();
  if (!Ssl.Complete || Ssl.RAND_bytes(reinterpret_cast<unsigned char*>(IV.data()), static_cast<int>(AESBlock)) != 1)
    IV = SecureRandomString(AESBlock);
  const size_t Pad = AESBlock - AData.size() % AESBlock;
  ByteString Padded;
  Padded.reserve(AData.size() + Pad);
  Padded.append(AData);
  Padded.append(Pad, static_cast<char>(Pad));
  ByteString Cipher = AESEncryptCBC(AKey, IV, Padded);
  explicit_bzero(Padded.data(), Padded.size());
  if (Cipher.empty()) return {};
  return IV + Cipher;
}

ByteString AESDecryptWithIV(std::string_view AKey, std::string_view AData) {
  if (AData.size() < AESBlock) return {};
  ByteString Plain = AESDecryptCBC(AKey, AData.substr(0, AESBlock), AData.substr(AESBlock));
  if (Plain.empty()) return {};
  const uint8_t Pad = static_cast<uint8_t>(Plain.back());
  bool Good = Pad >= 1 && Pad <= AESBlock;
  for (size_t I = 0; Good && I < Pad; ++I)
    Good = static_cast<uint8_t>(Plain[Plain.size() - 1 - I]) == Pad;
  if (!Good) {
    explicit_bzero(Plain.data(), Plain.size());
    return {};
  }
  Plain.resize(Plain.size() - Pad);
  return Plain;
}

}  // namespace zembra
