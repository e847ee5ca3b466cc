/*
 * Checks the MD5, SHA-2 and SHA-1 code against known digests, with lengths chosen around the
 * points where padding spills into another block. The one-shot SHA-2 functions are verified first
 * and then serve as the reference for the incremental hash objects, which must go through Init,
 * Update and Final in that order and raise EDCP_hash otherwise. The last part hashes two ranges of
 * a stream as one message, using a stream that stops early to show that a broken read gives an
 * empty digest and not a partial one.
 */
#include "pdf/core/ZembraDigests.h"

#include "pdf/core/ZembraStreams.h"

#include <gtest/gtest.h>

#include "TestHex.h"

#include <memory>
#include <string>

namespace zembra {
namespace {

std::string Hex(const std::string& ABytes) { return testing::ToHex(ABytes); }

struct TMD5Case {
  std::string Input;
  const char* Expected;
};

TEST(ZembraDigestsTest, MD5MatchesRFC1321Suite) {
  const TMD5Case Cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& C : Cases) {
    TMD5Digest Digest;
    MD5String(C.Input, Digest);
    EXPECT_EQ(MD5DigestToHex(Digest), C.Expected) << '"' << C.Input << '"';
    EXPECT_EQ(MD5DigestToString(Digest).size(), 16u);
    // Converting the raw bytes to hex must give the same text as MD5DigestToHex, so both
    // conversions have to keep the same byte order.
    EXPECT_EQ(Hex(MD5DigestToString(Digest)), C.Expected);
    // The returning form must agree with the output-parameter form used above.
    EXPECT_EQ(MD5String(C.Input), Digest);
  }
}

// Lengths on both sides of the padding boundaries (one block holds 55 bytes
// and the length; 56..63 push the length into a second block) and a message
// of many blocks, checked against coreutils' md5sum.
TEST(ZembraDigestsTest, MD5PadsAcrossBlockBoundaries) {
  // 119 and 120 repeat the 55/56 edge one block later: 119 + 1 marker byte + 8 length bytes fill
  // 128 exactly, while 120 needs a third block. 1,000,000 is 15,625 full blocks, so its padding
  // takes a block of its own.
  const struct {
    size_t Length;
    const char* Expected;
  } Cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},       {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"},       {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"},       {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {120, "5f61c0ccad4cac44c75ff505e1f1e537"},      {128, "e510683b3f5ffe4093d021808bc6ff70"},
      {1000000, "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& C : Cases) EXPECT_EQ(MD5DigestToHex(MD5String(std::string(C.Length, 'a'))), C.Expected) << C.Length;
  // Every byte value, high bits included.
  std::string Bytes;
  // The cast keeps the low eight bits: I = 36 gives 255 and I = 37 gives 262, stored as 6. Because
  // 7 is odd, the first 256 steps produce every byte value once.
  for (int I = 0; I < 1000; ++I) Bytes += static_cast<char>(I * 7 + 3);
  EXPECT_EQ(MD5DigestToHex(MD5String(Bytes)), "10046f077f2082ac19676b8079f1cb1a");
}

TEST(ZembraDigestsTest, MD5HashesEmbeddedZeroBytes) {
  // The explicit length keeps the zero byte; built from the literal alone, the string would end
  // after "a" and the comparison below would fail.
  const std::string WithZero("a\0b", 3);
  EXPECT_NE(MD5String(WithZero), MD5String("a"));
  EXPECT_NE(MD5String(std::string(1, '\0')), MD5String(""));
}

struct TShaCase {
  std::string Input;
  // A null digest in this or the next two fields means that the algorithm is not checked for that
  // input.
  const char* Sha256;
  const char* Sha384;
  const char* Sha512;
};

// FIPS 180-4 examples; the lengths around the padding boundaries (55/56/64 bytes
// for SHA-256, 111/112/128 for SHA-512) checked against coreutils.
TEST(ZembraDigestsTest, SHA2MatchesKnownAnswers) {
  // SHA-256 adds at least 9 bytes to fill 64-byte blocks, so 55 fits in one block and 56 does not.
  // SHA-384 and SHA-512 add at least 17 to fill 128-byte blocks, which moves the edge to 111 and
  // 112.
  const TShaCase Cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f"
       "63b931bd47417a81a538327af927da3e"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
       "454d4423643ce80e2a9ac94fa54ca49f"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", nullptr, nullptr},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
       "rstnopqrstu",
       nullptr,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039",
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
       "c7d329eeb6dd26545e96e55b874be909"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318", nullptr, nullptr},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a", nullptr, nullptr},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb", nullptr, nullptr},
      {std::string(111, 'a'), nullptr, nullptr,
       "fa9121c7b32b9e01733d034cfc78cbf67f926c7ed83e82200ef86818196921760b4beff48404df811b953828274461673c6"
       "8d04e297b0eb7b2b4d60fc6b566a2"},
      {std::string(112, 'a'), nullptr, nullptr,
       "c01d080efd492776a1c43bd23dd99d0a2e626d481e16782e75d54c2503b5dc32bd05f0f1ba33e568b88fd2d970929b719ec"
       "bb152f58f130a407c8830604b70ca"},
      {std::string(128, 'a'), nullptr, nullptr,
       "b73d1929aa615934e61a871596b3f3b33359f42b8175602e89f7e06e5f658a243667807ed300314b95cacdd579f3e33abdf"
       "be351909519a846d465c59582f321"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
       "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985",
       "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb"
       "009c5c2c49aa2e4eadb217ad8cc09b"},
  };
  for (const auto& C : Cases) {
    // Names the case by length, because printing the input itself could put a million characters
    // in the log.
    SCOPED_TRACE("input length " + std::to_string(C.Input.size()));
    if (C.Sha256) {
      EXPECT_EQ(Hex(SHA256Buffer(C.Input)), C.Sha256);
    }
    if (C.Sha384) {
      EXPECT_EQ(Hex(SHA384Buffer(C.Input)), C.Sha384);
    }
    if (C.Sha512) {
      EXPECT_EQ(Hex(SHA512Buffer(C.Input)), C.Sha512);
    }
  }
  // One string is passed to all three calls without being cleared. The sizes show that each call
  // replaces the content; appending would give 80 bytes after the second.
  std::string Digest;
  SHA256Buffer("abc", Digest);
  EXPECT_EQ(Digest.size(), 32u);
  SHA384Buffer("abc", Digest);
  EXPECT_EQ(Digest.size(), 48u);
  SHA512Buffer("abc", Digest);
  EXPECT_EQ(Digest.size(), 64u);
}

// Feeding the message in uneven pieces gives the one-shot digest, and a hash
// object can be used again after a new Init.
TEST(ZembraDigestsTest, IncrementalUpdatesMatchOneShot) {
  std::string Message;
  for (int I = 0; I < 1000; ++I) Message += static_cast<char>(I * 7 + 3);
  // Held through the base class, so the loop below drives all three algorithms by the same
  // TDCP_hash calls. The order must match Expected, since H indexes both arrays.
  std::unique_ptr<TDCP_hash> Hashes[] = {std::make_unique<TDCP_sha256>(), std::make_unique<TDCP_sha384>(),
                                         std::make_unique<TDCP_sha512>()};
  const std::string Expected[] = {SHA256Buffer(Message), SHA384Buffer(Message), SHA512Buffer(Message)};
  for (int H = 0; H < 3; ++H) {
    // The second round runs on the same object, so anything that Init fails to reset would spoil
    // its digest.
    for (int Round = 0; Round < 2; ++Round) {
      TDCP_hash& Hash = *Hashes[H];
      Hash.Init();
      EXPECT_TRUE(Hash.GetInitialized());
      size_t Pos = 0, Step = 1;
      while (Pos < Message.size()) {
        const size_t N = std::min(Step, Message.size() - Pos);
        Hash.Update(Message.data() + Pos, N);
        Pos += N;
        // Gives pieces of 1, 4, 13, 40, 121, 102 and so on, never more than 131. The fifth starts
        // at byte 58 and ends at 179, crossing the boundaries at 64 and 128. The + 1 keeps Step
        // above zero; with a zero step the loop would never end.
        Step = Step * 3 % 131 + 1;
      }
      // An empty update with a null pointer must be accepted and leave the digest unchanged.
      Hash.Update(nullptr, 0);
      // Final gets only a raw pointer and cannot check the room behind it, so the string must have
      // the full digest size beforehand.
      std::string Digest(Hash.GetDigestSize(), '\0');
      Hash.Final(Digest.data());
      EXPECT_FALSE(Hash.GetInitialized());
      EXPECT_EQ(Digest, Expected[H]) << "hash " << H << " round " << Round;
    }
  }
}

TEST(ZembraDigestsTest, UseWithoutInitRaises) {
  // Large enough for SHA-512, the longest digest used here.
  unsigned char Digest[64];
  {
    TDCP_sha256 Hash;
    EXPECT_THROW(Hash.Update("x", 1), EDCP_hash);
    EXPECT_THROW(Hash.Final(Digest), EDCP_hash);
  }
  {
    TDCP_sha512 Hash;
    Hash.Init();
    Hash.Update("abc", 3);
    Hash.Final(Digest);
    // Caught by hand instead of with EXPECT_THROW so that the message text can be checked too.
    try {
      Hash.Update("x", 1);
      FAIL() << "Update after Final did not raise";
    } catch (const EDCP_hash& E) {
      EXPECT_STREQ(E.what(), "Hash not initialized");
    }
  }
  {
    TDCP_sha384 Hash;
    Hash.Init();
    // Burn ends the started hash, so Final must refuse as if Init had never been called.
    Hash.Burn();
    EXPECT_THROW(Hash.Final(Digest), EDCP_hash);
  }
}

// A stream whose reads fail after a given number of bytes.
class TFailingStream : public TMemoryStream {
 public:
  TFailingStream(std::string_view AData, int64_t AFailAt) : TMemoryStream(AData), FFailAt(AFailAt) {}
  int64_t Read(void* ABuffer, int64_t ACount) override {
    // The limit is a position in the stream, so the request is cut to what remains before it. With
    // FFailAt 20000 and requests of 8,000 bytes, the reads return 8000, 8000, 4000 and then 0. The
    // failure is a short count, not an exception.
    const int64_t Pos = GetPosition();
    if (Pos >= FFailAt) return 0;
    return TMemoryStream::Read(ABuffer, std::min(ACount, FFailAt - Pos));
  }

 private:
  int64_t FFailAt;
};

TEST(ZembraDigestsTest, SHA1OfRangesHashesBothRanges) {
  const char* const Sha1Abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
  // One million "a" split around a 100-byte gap, across many 8,000-byte chunks.
  const std::string Big = std::string(600000, 'a') + std::string(100, '<') + std::string(400000, 'a');
  const struct {
    const char* Name;
    std::string Data;
    // The first range starts at byte 0, and Offset2 counts from the start of the stream, not from
    // the end of the first range. In "ab<signature>c" the gap fills bytes 2 to 12, so "c" is at
    // 13.
    int64_t Length1, Offset2, Length2;
    // Two empty ranges are valid and give the SHA-1 of an empty message, which is 20 bytes long
    // and so differs from the empty string of a failure.
    const char* Expected;  // nullptr: empty digest
  } Cases[] = {
      {"second range empty", "abcXYZ", 3, 0, 0, Sha1Abc},
      {"gap between ranges", "ab<signature>c", 2, 13, 1, Sha1Abc},
      {"first range empty", "xxabc", 0, 2, 3, Sha1Abc},
      {"both empty", "abc", 0, 0, 0, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"chunked", Big, 600000, 600100, 400000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"first range past the end", "abc", 4, 0, 0, nullptr},
      {"second range past the end", "abcdef", 2, 4, 3, nullptr},
      {"offset past the end", "abc", 1, 10, 1, nullptr},
      {"negative length", "abc", -1, 0, 0, nullptr},
      {"negative offset", "abc", 1, -1, 1, nullptr},
  };
  for (const auto& C : Cases) {
    TMemoryStream Stream(C.Data);
    // Filled beforehand so that a failing call must clear the result; an old digest left in place
    // would be taken for a new one.
    ByteString Digest = "stale";
    SHA1OfRanges(Stream, Digest, C.Length1, C.Offset2, C.Length2);
    if (C.Expected) {
      EXPECT_EQ(Hex(Digest), C.Expected) << C.Name;
    } else {
      EXPECT_EQ(Digest, "") << C.Name;
    }
  }
  // The data holds both ranges in full, but reading stops at 20000, inside the first one. Hashing
  // is then already under way, and the bytes read so far must not end up as a digest.
  TFailingStream Failing(Big, 20000);
  ByteString Digest = "stale";
  SHA1OfRanges(Failing, Digest, 600000, 600100, 400000);
  EXPECT_EQ(Digest, "");
}

}  // namespace
}  // namespace zembra
