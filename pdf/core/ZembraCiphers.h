// The ciphers of the standard security handler: RC4, and AES in CBC mode with
// and without PKCS#5 padding. Byte strings in, byte strings out; each thread
// keeps one cipher context between calls, so that a run of calls under one
// key sets the key up once.
#pragma once

#include <string>
#include <string_view>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

// RC4 of AData under AKey; encrypts and decrypts alike. The result has the
// length of AData; an empty key gives an empty result.
ByteString RC4Crypt(std::string_view AKey, std::string_view AData);

// AES-CBC without padding. AKey has 16 or 32 bytes (AES-128 or AES-256), AIV 16.
// The result has the length of AData; empty input, a length that is not a
// multiple of 16, or a key or IV of the wrong size give an empty result.
ByteString AESEncryptCBC(std::string_view AKey, std::string_view AIV, std::string_view AData);
ByteString AESEncryptWithIV(std::string_view AKey, std::string_view AIV, std::string_view AData);
ByteString AESDecryptCBC(std::string_view AKey, std::string_view AIV, std::string_view AData);

// A fresh random IV, PKCS#5 padding, CBC encryption: the IV followed by the
// ciphertext.
ByteString AESEncryptWithRandomIV(std::string_view AKey, std::string_view AData);
// The inverse: the first 16 bytes are the IV; the padding is checked and
// removed. A wrong key, damaged data or bad padding give an empty result.
ByteString AESDecryptWithIV(std::string_view AKey, std::string_view AData);

}  // namespace zembra
