#include "pdf/core/ZembraCiphers.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "pdf/core/ZembraRandom.h"

namespace zembra {

namespace {

constexpr size_t AESBlock = 16;

const EVP_CIPHER* CipherForKey(size_t AKeyLength) {
  switch (AKeyLength) {
    case 16: return EVP_aes_128_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
  }
}

struct TCipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ACtx) const { EVP_CIPHER_CTX_free(ACtx); }
};

ByteString AESCBC(std::string_view AKey, std::string_view AIV, std::string_view AData, bool AEncrypt) {
  const EVP_CIPHER* Cipher = CipherForKey(AKey.size());
  if (!Cipher || AIV.size() != AESBlock || AData.empty() || AData.size() % AESBlock != 0 ||
      AData.size() > static_cast<size_t>(INT_MAX) - AESBlock)
    return {};
  std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxFree> Ctx(EVP_CIPHER_CTX_new());
  if (!Ctx) return {};
  // OpenSSL works on its own copy of the IV; the caller's bytes stay untouched.
  const auto* Key = reinterpret_cast<const unsigned char*>(AKey.data());
  const auto* IV = reinterpret_cast<const unsigned char*>(AIV.data());
  if (EVP_CipherInit_ex(Ctx.get(), Cipher, nullptr, Key, IV, AEncrypt ? 1 : 0) != 1) return {};
  EVP_CIPHER_CTX_set_padding(Ctx.get(), 0);
  ByteString Out(AData.size() + AESBlock, '\0');
  auto* OutP = reinterpret_cast<unsigned char*>(Out.data());
  int Len1 = 0, Len2 = 0;
  if (EVP_CipherUpdate(Ctx.get(), OutP, &Len1, reinterpret_cast<const unsigned char*>(AData.data()),
                       static_cast<int>(AData.size())) != 1 ||
      EVP_CipherFinal_ex(Ctx.get(), OutP + Len1, &Len2) != 1 ||
      static_cast<size_t>(Len1) + static_cast<size_t>(Len2) != AData.size()) {
    OPENSSL_cleanse(Out.data(), Out.size());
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
  OPENSSL_cleanse(S, sizeof(S));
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
  ByteString IV = SecureRandomString(AESBlock);
  const size_t Pad = AESBlock - AData.size() % AESBlock;
  ByteString Padded;
  Padded.reserve(AData.size() + Pad);
  Padded.append(AData);
  Padded.append(Pad, static_cast<char>(Pad));
  ByteString Cipher = AESEncryptCBC(AKey, IV, Padded);
  OPENSSL_cleanse(Padded.data(), Padded.size());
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
    OPENSSL_cleanse(Plain.data(), Plain.size());
    return {};
  }
  Plain.resize(Plain.size() - Pad);
  return Plain;
}

}  // namespace zembra
