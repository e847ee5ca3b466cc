/*
 * Computes message digests along three separate paths. The SHA-2 objects share one base class that
 * owns an OpenSSL context: Init picks the algorithm, Update feeds it, Final takes the result, and
 * a flag makes calls out of that order throw. The one-shot functions run this sequence on a fresh
 * object. MD5 is worked out in plain code on a small block buffer without OpenSSL. SHA-1 over
 * stream ranges uses a context of its own and reports failure as an empty digest, where the hash
 * objects throw.
 */
#include "pdf/core/ZembraDigests.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "pdf/core/ZembraLibraries.h"
#include "pdf/core/ZembraStreams.h"

namespace zembra {

namespace {

const char* const SHashNotInitialized = "Hash not initialized";

ByteString OneShot(TDCP_hash& AHash, std::string_view AData) {
  AHash.Init();
  if (!AData.empty()) AHash.Update(AData.data(), AData.size());
  // Sized before Final, which writes raw bytes into the buffer and cannot grow it.
  ByteString Digest(AHash.GetDigestSize(), '\0');
  AHash.Final(Digest.data());
  return Digest;
}

}  // namespace

TDCP_evphash::~TDCP_evphash() {
  // The base class forbids copying, so the context has one owner and is freed once.
  if (FContext) OpenSSL().EVP_MD_CTX_free(FContext);
}

// May be called at any time, even before the first Init. The context itself is kept for the next
// digest.
void TDCP_evphash::Burn() {
  // Reset clears and frees the digest state held by the context.
  if (FContext) OpenSSL().EVP_MD_CTX_reset(FContext);
  fInitialized = false;
}

void TDCP_evphash::StartDigest(const EVP_MD* AMd) {
  const TOpenSSLEntries& Ssl = OpenSSL();
  // Burning first drops an unfinished digest and clears fInitialized, so a failure below leaves
  // the object unusable until an Init succeeds.
  Burn();
  if (!FContext) {
    FContext = Ssl.EVP_MD_CTX_new();
    if (!FContext) throw EDCP_hash("Hash context could not be created");
  }
  if (Ssl.EVP_DigestInit_ex(FContext, AMd, nullptr) != 1)
    throw EDCP_hash("Hash could not be initialized");
  fInitialized = true;
}

void TDCP_evphash::Update(const void* ABuffer, size_t ASize) {
  if (!fInitialized) throw EDCP_hash(SHashNotInitialized);
  // Comes after the state check: an empty update is still refused before Init, but ABuffer is not
  // looked at.
  if (ASize == 0) return;
  if (OpenSSL().EVP_DigestUpdate(FContext, ABuffer, ASize) != 1) throw EDCP_hash("Hash update failed");
}

void TDCP_evphash::FinishDigest(void* ADigest) {
  if (!fInitialized) throw EDCP_hash(SHashNotInitialized);
  unsigned char Out[EVP_MAX_MD_SIZE];
  unsigned int Len = 0;
  // Callers size ADigest by GetDigestSize, so a digest of another length must not be copied into
  // it.
  const bool Ok = OpenSSL().EVP_DigestFinal_ex(FContext, Out, &Len) == 1 && Len == GetDigestSize();
  if (Ok) std::memcpy(ADigest, Out, Len);
  // Unlike a plain memset, explicit_bzero is not optimised away for a buffer that is about to go
  // out of scope.
  explicit_bzero(Out, sizeof(Out));
  // Burns before the throw, so the object ends in the same state on success and on failure.
  Burn();
  if (!Ok) throw EDCP_hash("Hash finalization failed");
}

namespace {

// The digest of a hash object, from OpenSSL opened on first use.
const EVP_MD* DigestNamed(const EVP_MD* (*AEntry)()) {
  // The entry is passed as a pointer and called after these checks, so a library that did not load
  // fully ends in an exception, not a call through null.
  if (!OpenSSL().Complete || !AEntry) throw EDCP_hash("Hash could not be initialized");
  return AEntry();
}

}  // namespace

// The algorithm chosen here must match the class's DigestSize, or FinishDigest throws.
void TDCP_sha256::Init() { StartDigest(DigestNamed(OpenSSL().EVP_sha256)); }
void TDCP_sha256::Final(void* ADigest) { FinishDigest(ADigest); }
void TDCP_sha384::Init() { StartDigest(DigestNamed(OpenSSL().EVP_sha384)); }
void TDCP_sha384::Final(void* ADigest) { FinishDigest(ADigest); }
void TDCP_sha512::Init() { StartDigest(DigestNamed(OpenSSL().EVP_sha512)); }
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
// The digest is complete before it is assigned, so AData may view ADigest itself, and ADigest
// keeps its value if hashing throws.
void SHA256Buffer(std::string_view AData, ByteString& ADigest) { ADigest = SHA256Buffer(AData); }
void SHA384Buffer(std::string_view AData, ByteString& ADigest) { ADigest = SHA384Buffer(AData); }
void SHA512Buffer(std::string_view AData, ByteString& ADigest) { ADigest = SHA512Buffer(AData); }

namespace {

// MD5 (RFC 1321) done here rather than through OpenSSL: a blank document's
// identifier and the unique names need one digest of a few bytes, and the
// first OpenSSL digest of a process loads its configuration and providers,
// which costs far more than the digest.
class TMD5 {
 public:
  // Between calls FBuffered stays below 64. After 100 bytes one block is done and 36 bytes wait;
  // 30 more fill the buffer with 28, run a block and leave 2.
  void Update(const unsigned char* AData, size_t ASize) {
    FLength += ASize;
    if (FBuffered > 0) {
      const size_t Take = std::min(ASize, sizeof FBuffer - FBuffered);
      std::memcpy(FBuffer + FBuffered, AData, Take);
      FBuffered += Take;
      AData += Take;
      ASize -= Take;
      // The input is used up here. Going on would set FBuffered to 0 and lose the bytes waiting.
      if (FBuffered < sizeof FBuffer) return;
      Block(FBuffer);
      FBuffered = 0;
    }
    for (; ASize >= 64; AData += 64, ASize -= 64) Block(AData);
    // An empty view may carry a null pointer, which memcpy must not be given.
    if (ASize > 0) std::memcpy(FBuffer, AData, ASize);
    FBuffered = ASize;
  }

  void Final(TMD5Digest& ADigest) {
    // Taken before the padding goes through Update, which adds to FLength as well.
    const uint64_t Bits = static_cast<uint64_t>(FLength) * 8;
    unsigned char Pad[72] = {0x80};
    // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes waiting, 3 + 53 + 8 = 64;
    // with 60 the padding runs into a second block, 60 + 60 + 8 = 128. The largest case, 64 + 8,
    // is the size of Pad.
    const size_t PadSize = (FBuffered < 56 ? 56 : 120) - FBuffered;
    for (int I = 0; I < 8; ++I) Pad[PadSize + I] = static_cast<unsigned char>(Bits >> (8 * I));
    Update(Pad, PadSize + 8);
    for (int I = 0; I < 4; ++I)
      for (int J = 0; J < 4; ++J) ADigest.v[4 * I + J] = static_cast<uint8_t>(FState[I] >> (8 * J));
  }

 private:
  // AN is 4 to 23 here; a rotation by 0 would shift by 32, which is undefined.
  static uint32_t Rotl(uint32_t AX, int AN) { return (AX << AN) | (AX >> (32 - AN)); }

  void Block(const unsigned char* AB) {
    static constexpr uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    // Four shifts for each group of 16 steps; step 21 uses entry 1 * 4 + 1.
    static constexpr int R[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
    uint32_t M[16];
    // Words are put together low byte first by shifts, so the byte order of the machine does not
    // matter.
    for (int I = 0; I < 16; ++I)
      M[I] = static_cast<uint32_t>(AB[4 * I]) | static_cast<uint32_t>(AB[4 * I + 1]) << 8 |
             static_cast<uint32_t>(AB[4 * I + 2]) << 16 | static_cast<uint32_t>(AB[4 * I + 3]) << 24;
    uint32_t A = FState[0], B = FState[1], C = FState[2], D = FState[3];
    for (int I = 0; I < 64; ++I) {
      uint32_t F;
      int G;
      switch (I / 16) {
        case 0: F = (B & C) | (~B & D); G = I; break;
        // The mask wraps the index within the 16 words: step 20 reads word 101 & 15 = 5.
        case 1: F = (D & B) | (~D & C); G = (5 * I + 1) & 15; break;
        case 2: F = B ^ C ^ D; G = (3 * I + 5) & 15; break;
        default: F = C ^ (B | ~D); G = (7 * I) & 15; break;
      }
      const uint32_t Next = B + Rotl(A + F + K[I] + M[G], R[(I / 16) * 4 + (I & 3)]);
      A = D;
      D = C;
      C = B;
      B = Next;
    }
    // Adding to the old state chains each block to those before it.
    FState[0] += A;
    FState[1] += B;
    FState[2] += C;
    FState[3] += D;
  }

  uint32_t FState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  unsigned char FBuffer[64] = {};
  size_t FBuffered = 0;
  uint64_t FLength = 0;
};

}  // namespace

void MD5String(std::string_view AS, TMD5Digest& ADigest) {
  TMD5 Hash;
  Hash.Update(reinterpret_cast<const unsigned char*>(AS.data()), AS.size());
  Hash.Final(ADigest);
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
    // High half first, so the byte 0xA3 gives "a3".
    Result += Hex[B >> 4];
    Result += Hex[B & 15];
  }
  return Result;
}

ByteString MD5DigestToString(const TMD5Digest& ADigest) {
  // The length is passed because a digest may contain zero bytes.
  return ByteString(reinterpret_cast<const char*>(ADigest.v.data()), ADigest.v.size());
}

namespace {

// Lets each early return in SHA1OfRanges free its context.
struct TMdCtxFree {
  void operator()(EVP_MD_CTX* ACtx) const { OpenSSL().EVP_MD_CTX_free(ACtx); }
};

// Feeds ALength bytes from AOffset of AStream in chunks; false when the stream
// cannot seek there or ends early.
bool HashRange(EVP_MD_CTX* ACtx, TStream& AStream, int64_t AOffset, int64_t ALength) {
  constexpr int64_t ChunkSize = 8000;
  // An empty range succeeds without a seek, whatever its offset.
  if (ALength == 0) return true;
  if (AStream.Seek(AOffset, TSeekOrigin::soBeginning) != AOffset) return false;
  unsigned char Chunk[ChunkSize];
  while (ALength > 0) {
    const int64_t Want = ALength < ChunkSize ? ALength : ChunkSize;
    const int64_t Got = AStream.Read(Chunk, Want);
    // A short read is fine and the loop asks again. More than Want would run past Chunk, and
    // nothing read means the range ends early.
    if (Got <= 0 || Got > Want) return false;
    if (OpenSSL().EVP_DigestUpdate(ACtx, Chunk, static_cast<size_t>(Got)) != 1) return false;
    ALength -= Got;
  }
  return true;
}

}  // namespace

void SHA1OfRanges(TStream& AStream, ByteString& ADigest, int64_t ALength1, int64_t AOffset2, int64_t ALength2) {
  // Cleared first, so each early return below leaves the empty digest that reports failure.
  ADigest.clear();
  if (ALength1 < 0 || AOffset2 < 0 || ALength2 < 0) return;
  const TOpenSSLEntries& Ssl = OpenSSL();
  if (!Ssl.Complete) return;
  std::unique_ptr<EVP_MD_CTX, TMdCtxFree> Ctx(Ssl.EVP_MD_CTX_new());
  if (!Ctx || Ssl.EVP_DigestInit_ex(Ctx.get(), Ssl.EVP_sha1(), nullptr) != 1) return;
  try {
    // Both ranges go into one context in this order, as if their bytes were joined.
    if (!HashRange(Ctx.get(), AStream, 0, ALength1) || !HashRange(Ctx.get(), AStream, AOffset2, ALength2)) return;
  } catch (const std::exception&) {
    // A stream that raises on reading counts as a failed range.
    return;
  }
  unsigned char Out[EVP_MAX_MD_SIZE];
  unsigned int Len = 0;
  if (Ssl.EVP_DigestFinal_ex(Ctx.get(), Out, &Len) != 1 || Len < 20) return;
  ADigest.assign(reinterpret_cast<const char*>(Out), 20);
}

}  // namespace zembra
