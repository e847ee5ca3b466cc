// Shared libraries the engine opens when an operation first needs them rather
// than at program start. OpenSSL (digests other than MD5, AES) and libxml2
// (XMP metadata) serve only some operations, and loading and relocating them
// with their own dependencies (ICU for libxml2) cost a short run more than its
// work; a process that never encrypts or writes metadata does not load them.
// A library is opened once per process and stays open.
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zembra {

// A shared library opened by its soname; Bind answers nullptr for an entry
// point it lacks, and every entry point when the library could not be opened.
class TLazyLibrary {
 public:
  explicit TLazyLibrary(const char* ASoName) noexcept;
  TLazyLibrary(const TLazyLibrary&) = delete;
  TLazyLibrary& operator=(const TLazyLibrary&) = delete;

  bool Loaded() const noexcept { return FHandle != nullptr; }
  void* Symbol(const char* AName) const noexcept;
  template <typename T>
  void Bind(T& AEntry, const char* AName) const noexcept {
    AEntry = reinterpret_cast<T>(Symbol(AName));
  }

 private:
  void* FHandle = nullptr;
};

// The OpenSSL entry points the digests and ciphers call, each named as in
// OpenSSL.
#define ZEMBRA_OPENSSL_ENTRIES(X)                                                                    \
  X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_MD_CTX_reset) X(EVP_DigestInit_ex) X(EVP_DigestUpdate) \
  X(EVP_DigestFinal_ex) X(EVP_sha1) X(EVP_sha256) X(EVP_sha384) X(EVP_sha512) X(EVP_CIPHER_fetch)   \
  X(EVP_CIPHER_free) X(EVP_aes_128_cbc) X(EVP_aes_256_cbc) X(EVP_CIPHER_CTX_new)                     \
  X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_set_padding) X(EVP_CipherInit_ex) X(EVP_CipherUpdate)     \
  X(EVP_CipherFinal_ex) X(CRYPTO_memcmp) X(RAND_bytes)

struct TOpenSSLEntries {
#define ZEMBRA_OPENSSL_FIELD(AName) decltype(&::AName) AName = nullptr;
  ZEMBRA_OPENSSL_ENTRIES(ZEMBRA_OPENSSL_FIELD)
#undef ZEMBRA_OPENSSL_FIELD
  // Every entry point was found.
  bool Complete = false;
};

// OpenSSL's libcrypto, opened by the first call. When it cannot be opened or
// lacks an entry point, Complete is false and the entry points must not be
// called.
const TOpenSSLEntries& OpenSSL();

}  // namespace zembra
