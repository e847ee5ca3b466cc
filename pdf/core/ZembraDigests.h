// Message digests: SHA-256/384/512 as incremental hash objects with one-shot
// wrappers, MD5 of byte strings, and SHA-1 over two byte ranges of a stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pdf/core/ZembraTypes.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_md_st EVP_MD;

namespace zembra {

class TStream;

// Raised by the hash objects when used out of order ("Hash not initialized").
class EDCP_hash : public std::runtime_error {
 public:
  explicit EDCP_hash(const ByteString& AMessage) : std::runtime_error(AMessage) {}
};

// Incremental hash object. Init makes it ready, Update adds bytes, Final writes
// the digest and burns the state, so the object must be initialised again
// before it is reused.
class TDCP_hash {
 public:
  TDCP_hash() = default;
  TDCP_hash(const TDCP_hash&) = delete;
  TDCP_hash& operator=(const TDCP_hash&) = delete;
  virtual ~TDCP_hash() = default;

  virtual void Init() = 0;
  // Writes GetDigestSize() bytes to ADigest.
  virtual void Final(void* ADigest) = 0;
  virtual void Burn() = 0;
  virtual void Update(const void* ABuffer, size_t ASize) = 0;

  virtual size_t GetDigestSize() const = 0;
  bool GetInitialized() const { return fInitialized; }

 protected:
  bool fInitialized = false;
};

// Shared machinery of the OpenSSL-backed hash objects.
class TDCP_evphash : public TDCP_hash {
 public:
  ~TDCP_evphash() override;
  void Burn() override;
  void Update(const void* ABuffer, size_t ASize) override;

 protected:
  void StartDigest(const EVP_MD* AMd);
  void FinishDigest(void* ADigest);
  EVP_MD_CTX* FContext = nullptr;
};

class TDCP_sha256 : public TDCP_evphash {
 public:
  static constexpr size_t DigestSize = 32;
  void Init() override;
  void Final(void* ADigest) override;
  size_t GetDigestSize() const override { return DigestSize; }
};

class TDCP_sha512base : public TDCP_evphash {};

class TDCP_sha384 : public TDCP_sha512base {
 public:
  static constexpr size_t DigestSize = 48;
  void Init() override;
  void Final(void* ADigest) override;
  size_t GetDigestSize() const override { return DigestSize; }
};

class TDCP_sha512 : public TDCP_sha512base {
 public:
  static constexpr size_t DigestSize = 64;
  void Init() override;
  void Final(void* ADigest) override;
  size_t GetDigestSize() const override { return DigestSize; }
};

// One-shot SHA-2 digests: 32, 48 or 64 bytes.
void SHA256Buffer(std::string_view AData, ByteString& ADigest);
void SHA384Buffer(std::string_view AData, ByteString& ADigest);
void SHA512Buffer(std::string_view AData, ByteString& ADigest);
ByteString SHA256Buffer(std::string_view AData);
ByteString SHA384Buffer(std::string_view AData);
ByteString SHA512Buffer(std::string_view AData);

// The MD5 digest in output byte order.
struct TMD5Digest {
  std::array<uint8_t, 16> v{};
  bool operator==(const TMD5Digest&) const = default;
};

void MD5String(std::string_view AS, TMD5Digest& ADigest);
TMD5Digest MD5String(std::string_view AS);
// 32 lowercase hexadecimal digits, first byte first.
ByteString MD5DigestToHex(const TMD5Digest& ADigest);
// The 16 digest bytes as a byte string.
ByteString MD5DigestToString(const TMD5Digest& ADigest);

// SHA-1 of the first ALength1 bytes of AStream followed by ALength2 bytes from
// AOffset2 (the shape of a signature's byte range). ADigest gets the 20 bytes,
// or is empty when a range cannot be read in full or hashing fails.
void SHA1OfRanges(TStream& AStream, ByteString& ADigest, int64_t ALength1, int64_t AOffset2, int64_t ALength2);

}  // namespace zembra
