#include "pdf/core/ZembraDigests.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "pdf/core/ZembraStreams.h"

namespace zembra {

namespace {

const char* const SHashNotInitialized = "Hash not initialized";

ByteString OneShot(TDCP_hash& AHash, std::string_view AData) {
  AHash.Init();
  if (!AData.empty()) AHash.Update(AData.data(), AData.size());
  ByteString Digest(AHash.GetDigestSize(), '\0');
  AHash.Final(Digest.data());
  return Digest;
}

}  // namespace

TDCP_evphash::~TDCP_evphash() { EVP_MD_CTX_free(FContext); }

void TDCP_evphash::Burn() {
  // Reset clears and frees the digest state held by the context.
  if (FContext) EVP_MD_CTX_reset(FContext);
  fInitialized = false;
}

void TDCP_evphash::StartDigest(const EVP_MD* AMd) {
  Burn();
  if (!FContext) {
    FContext = EVP_MD_CTX_new();
    if (!FContext) throw EDCP_hash("Hash context could not be created");
  }
  if (EVP_DigestInit_ex(FContext, AMd, nullptr) != 1)
    throw EDCP_hash("Hash could not be initialized");
  fInitialized = true;
}

void TDCP_evphash::Update(const void* ABuffer, size_t ASize) {
  if (!fInitialized) throw EDCP_hash(SHashNotInitialized);
  if (ASize == 0) return;
  if (EVP_DigestUpdate(FContext, ABuffer, ASize) != 1) throw EDCP_hash("Hash update failed");
}

void TDCP_evphash::FinishDigest(void* ADigest) {
  if (!fInitialized) throw EDCP_hash(SHashNotInitialized);
  unsigned char Out[EVP_MAX_MD_SIZE];
  unsigned int Len = 0;
  const bool Ok = EVP_DigestFinal_ex(FContext, Out, &Len) == 1 && Len == GetDigestSize();
  if (Ok) std::memcpy(ADigest, Out, Len);
  OPENSSL_cleanse(Out, sizeof(Out));
  Burn();
  if (!Ok) throw EDCP_hash("Hash finalization failed");
}

void TDCP_sha256::Init() { StartDigest(EVP_sha256()); }
void TDCP_sha256::Final(void* ADigest) { FinishDigest(ADigest); }
void TDCP_sha384::Init() { StartDigest(EVP_sha384()); }
void TDCP_sha384::Final(void* ADigest) { FinishDigest(ADigest); }
void TDCP_sha512::Init() { StartDigest(EVP_sha512()); }
void TDCP_sha512::Final(void* ADigest) { FinishDigest(ADigest); }

ByteString SHA256Buffer(std::string_view AData) {
  TDCP_sha256 Hash;
  return OneShot(Hash, AData);
}
ByteString SHA384Buffer(std::string_view AData) {
  TDCP_sha384 Hash;
  return OneShot(Hash, AData);
}
ByteString SHA512Buffer(std::string_view AData) {
  TDCP_sha512 Hash;
  return OneShot(Hash, AData);
}
void SHA256Buffer(std::string_view AData, ByteString& ADigest) { ADigest = SHA256Buffer(AData); }
void SHA384Buffer(std::string_view AData, ByteString& ADigest) { ADigest = SHA384Buffer(AData); }
void SHA512Buffer(std::string_view AData, ByteString& ADigest) { ADigest = SHA512Buffer(AData); }

void MD5String(std::string_view AS, TMD5Digest& ADigest) {
  static constexpr TMD5Digest EmptyDigest{{0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                           0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e}};
  if (AS.empty()) {
    ADigest = EmptyDigest;
    return;
  }
  unsigned int Len = 0;
  // MD5 has no failure mode short of memory exhaustion inside OpenSSL.
  if (EVP_Digest(AS.data(), AS.size(), ADigest.v.data(), &Len, EVP_md5(), nullptr) != 1 ||
      Len != ADigest.v.size())
    throw EDCP_hash("MD5 digest failed");
}

TMD5Digest MD5String(std::string_view AS) {
  TMD5Digest Digest;
  MD5String(AS, Digest);
  return Digest;
}

ByteString MD5DigestToHex(const TMD5Digest& ADigest) {
  static const char Hex[] = "0123456789abcdef";
  ByteString Result;
  Result.reserve(32);
  for (uint8_t B : ADigest.v) {
    Result += Hex[B >> 4];
    Result += Hex[B & 15];
  }
  return Result;
}

ByteString MD5DigestToString(const TMD5Digest& ADigest) {
  return ByteString(reinterpret_cast<const char*>(ADigest.v.data()), ADigest.v.size());
}

namespace {

struct TMdCtxFree {
  void operator()(EVP_MD_CTX* ACtx) const { EVP_MD_CTX_free(ACtx); }
};

// Feeds ALength bytes from AOffset of AStream in chunks; false when the stream
// cannot seek there or ends early.
bool HashRange(EVP_MD_CTX* ACtx, TStream& AStream, int64_t AOffset, int64_t ALength) {
  constexpr int64_t ChunkSize = 8000;
  if (ALength == 0) return true;
  if (AStream.Seek(AOffset, TSeekOrigin::soBeginning) != AOffset) return false;
  unsigned char Chunk[ChunkSize];
  while (ALength > 0) {
    const int64_t Want = ALength < ChunkSize ? ALength : ChunkSize;
    const int64_t Got = AStream.Read(Chunk, Want);
    if (Got <= 0 || Got > Want) return false;
    if (EVP_DigestUpdate(ACtx, Chunk, static_cast<size_t>(Got)) != 1) return false;
    ALength -= Got;
  }
  return true;
}

}  // namespace

void SHA1OfRanges(TStream& AStream, ByteString& ADigest, int64_t ALength1, int64_t AOffset2, int64_t ALength2) {
  ADigest.clear();
  if (ALength1 < 0 || AOffset2 < 0 || ALength2 < 0) return;
  std::unique_ptr<EVP_MD_CTX, TMdCtxFree> Ctx(EVP_MD_CTX_new());
  if (!Ctx || EVP_DigestInit_ex(Ctx.get(), EVP_sha1(), nullptr) != 1) return;
  try {
    if (!HashRange(Ctx.get(), AStream, 0, ALength1) || !HashRange(Ctx.get(), AStream, AOffset2, ALength2)) return;
  } catch (const std::exception&) {
    // A stream that raises on reading counts as a failed range.
    return;
  }
  unsigned char Out[EVP_MAX_MD_SIZE];
  unsigned int Len = 0;
  if (EVP_DigestFinal_ex(Ctx.get(), Out, &Len) != 1 || Len < 20) return;
  ADigest.assign(reinterpret_cast<const char*>(Out), 20);
}

}  // namespace zembra
