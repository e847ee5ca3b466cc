/*
 * Pins the RC4 and AES-CBC helpers to published answers first, then uses them to test one another
 * where fixed answers do not reach: mixed call order, random IVs, padding and unusable input. The
 * tests are mostly tables of cases run through a loop, with raw bytes for inputs and lowercase hex
 * for expected ciphertext. The raw CBC calls work on whole blocks and add no padding, so the later
 * tests use them to build and inspect the padded data that the random-IV pair produces and
 * consumes. Failure shows up throughout as an empty string, not as an exception.
 */
#include "pdf/core/ZembraCiphers.h"

#include <gtest/gtest.h>

#include "TestHex.h"

#include <string>

namespace zembra {
namespace {

using testing::FromHex;
using testing::ToHex;

struct TRC4Case {
  std::string Key;
  std::string Plain;
  // Hex text, unlike the raw bytes in Key and Plain, so the result has to pass through ToHex
  // before the comparison.
  const char* Cipher;
};

TEST(ZembraCiphersTest, RC4MatchesPublishedVectors) {
  // RC4 XORs its key stream with the data, so 32 zero bytes as plaintext make the output the key
  // stream itself, which is what the first two expected values list.
  const TRC4Case Cases[] = {
      // RFC 6229, key stream bytes 0-31 for a 40-bit and a 128-bit key.
      {FromHex("0102030405"), std::string(32, '\0'),
       "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
      {FromHex("0102030405060708090a0b0c0d0e0f10"), std::string(32, '\0'),
       "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const auto& C : Cases) {
    const std::string Out = RC4Crypt(C.Key, C.Plain);
    EXPECT_EQ(ToHex(Out), C.Cipher) << "key " << ToHex(C.Key);
    // The cipher is its own inverse: running the output through the same call with the same key
    // must restore the plaintext.
    EXPECT_EQ(RC4Crypt(C.Key, Out), C.Plain);
  }
}

TEST(ZembraCiphersTest, RC4LongKeyAndEdgeInputs) {
  // Keys longer than 256 bytes use only their first 256 bytes.
  std::string Long(300, 'k');
  // Index 280 lies beyond the first 256 bytes, so a key set-up that let this byte in would not
  // match the 256-byte prefix used below.
  Long[280] = 'x';
  EXPECT_EQ(RC4Crypt(Long, "data"), RC4Crypt(Long.substr(0, 256), "data"));
  EXPECT_EQ(RC4Crypt("key", ""), "");
  // An empty key gives an empty result, not the data unchanged. Empty data gives the same result,
  // so the return value alone does not tell the two apart.
  EXPECT_EQ(RC4Crypt("", "data"), "");
}

// 64 bytes, exactly four AES blocks: it needs no padding, and blocks two to four depend on the
// chaining from the block before.
const std::string kSP800Plain = FromHex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::string kSP800IV = FromHex("000102030405060708090a0b0c0d0e0f");

struct TAESCase {
  const char* Name;
  std::string Key;
  std::string IV;
  std::string Plain;
  const char* Cipher;
};

TEST(ZembraCiphersTest, AESCBCMatchesFIPS197AndSP80038A) {
  // The FIPS-197 vectors describe the bare block cipher. A zero IV and a single block make CBC
  // equal to it, because the XOR before encryption changes nothing.
  const TAESCase Cases[] = {
      {"FIPS-197 C.1", FromHex("000102030405060708090a0b0c0d0e0f"), std::string(16, '\0'),
       FromHex("00112233445566778899aabbccddeeff"), "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"FIPS-197 C.3", FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
       std::string(16, '\0'), FromHex("00112233445566778899aabbccddeeff"), "8ea2b7ca516745bfeafc49904b496089"},
      {"SP 800-38A F.2.1", FromHex("2b7e151628aed2a6abf7158809cf4f3c"), kSP800IV, kSP800Plain,
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"SP 800-38A F.2.5", FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"), kSP800IV,
       kSP800Plain,
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // CBC replaces its chaining value after every block. The copy shows that this happens in the
    // helper's own storage and not in the caller's IV.
    const std::string IVCopy = C.IV;
    EXPECT_EQ(ToHex(AESEncryptCBC(C.Key, C.IV, C.Plain)), C.Cipher);
    // For whole blocks this must return the same bytes as AESEncryptCBC, with no IV in front and
    // no padding block behind.
    EXPECT_EQ(ToHex(AESEncryptWithIV(C.Key, C.IV, C.Plain)), C.Cipher);
    EXPECT_EQ(AESDecryptCBC(C.Key, C.IV, FromHex(C.Cipher)), C.Plain);
    EXPECT_EQ(C.IV, IVCopy);
  }
}

TEST(ZembraCiphersTest, CallsInAnyOrderGiveWhatSingleCallsGive) {
  // A run of calls under one key reuses the key set-up; key sizes,
  // directions, IVs and failed calls mixed in between must not leak from
  // one call into the next.
  const std::string K16 = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string K32 = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const std::string C16 = AESEncryptCBC(K16, kSP800IV, kSP800Plain);
  const std::string C32 = AESEncryptCBC(K32, kSP800IV, kSP800Plain);
  // Ties the reference values to the published first blocks before the loop relies on them;
  // otherwise a consistently wrong cipher could agree with itself.
  ASSERT_EQ(ToHex(C16.substr(0, 16)), "7649abac8119b246cee98e9b12e9197d");
  ASSERT_EQ(ToHex(C32.substr(0, 16)), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
  const std::string OtherIV(16, '\x5a');
  const std::string Other16 = AESEncryptCBC(K16, OtherIV, kSP800Plain);
  // Later rounds start from whatever state the end of the previous round left behind, which the
  // first round cannot cover.
  for (int Round = 0; Round < 3; ++Round) {
    SCOPED_TRACE(Round);
    EXPECT_EQ(AESEncryptCBC(K16, kSP800IV, kSP800Plain), C16);
    // The repeat follows directly under the same key and IV. A chaining value left over from the
    // first call would change this result.
    EXPECT_EQ(AESEncryptCBC(K16, kSP800IV, kSP800Plain), C16);
    EXPECT_EQ(AESEncryptCBC(K16, OtherIV, kSP800Plain), Other16);
    EXPECT_EQ(AESDecryptCBC(K16, kSP800IV, C16), kSP800Plain);
    EXPECT_EQ(AESDecryptCBC(K16, kSP800IV, C16), kSP800Plain);
    EXPECT_EQ(AESEncryptCBC(K32, kSP800IV, kSP800Plain), C32);
    EXPECT_EQ(AESDecryptCBC(K32, kSP800IV, C32), kSP800Plain);
    // 15 bytes are not a whole block, so this call fails on purpose; the valid call after it,
    // under the same key, must be unaffected.
    EXPECT_EQ(AESDecryptCBC(K32, kSP800IV, C32.substr(0, 15)), "");
    EXPECT_EQ(AESDecryptCBC(K32, kSP800IV, C32), kSP800Plain);
    const std::string Sealed = AESEncryptWithRandomIV(K16, "some text");
    EXPECT_EQ(AESDecryptWithIV(K16, Sealed), "some text");
    EXPECT_EQ(AESDecryptWithIV(K16, Sealed), "some text");
  }
}

TEST(ZembraCiphersTest, AESCBCRejectsUnusableInput) {
  const std::string Key16(16, 'k'), Key32(32, 'k'), IV(16, 'i');
  // Every case breaks one condition and keeps the others valid, so an empty result can be traced
  // to that condition. Accepted keys have 16 or 32 bytes; a 24-byte key is refused although AES
  // itself defines that size.
  struct {
    const char* Name;
    std::string Key, IV, Data;
  } Cases[] = {
      {"empty data", Key16, IV, ""},
      {"partial block", Key16, IV, std::string(15, 'd')},
      {"block and a half", Key32, IV, std::string(24, 'd')},
      {"24-byte key", std::string(24, 'k'), IV, std::string(16, 'd')},
      {"empty key", "", IV, std::string(16, 'd')},
      {"short IV", Key16, std::string(8, 'i'), std::string(16, 'd')},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(AESEncryptCBC(C.Key, C.IV, C.Data), "") << C.Name;
    EXPECT_EQ(AESDecryptCBC(C.Key, C.IV, C.Data), "") << C.Name;
  }
}

// PKCS#5 padding: n = 16 - (length mod 16) bytes of value n, always at least one.
TEST(ZembraCiphersTest, RandomIVEncryptionPadsAndRoundTrips) {
  const struct {
    size_t PlainLength;
    // Counts the 16-byte IV in front as well: 17 bytes are padded to 32 and give 48, and 1000 are
    // padded to 1008 and give 1024.
    size_t CipherLength;
  } Cases[] = {{0, 32}, {1, 32}, {15, 32}, {16, 48}, {17, 48}, {31, 48}, {32, 64}, {1000, 1024}};
  for (const std::string& Key : {std::string(16, '\x11'), std::string(32, '\x22')}) {
    for (const auto& C : Cases) {
      SCOPED_TRACE("key " + std::to_string(Key.size()) + " length " + std::to_string(C.PlainLength));
      std::string Plain;
      // Since 13 is odd, the byte pattern repeats only after 256 bytes, so swapped or repeated
      // neighbouring blocks would be noticed.
      for (size_t I = 0; I < C.PlainLength; ++I) Plain += static_cast<char>(I * 13);
      const std::string Sealed = AESEncryptWithRandomIV(Key, Plain);
      // Stops the test on a wrong size, since the substr calls below throw if the result is
      // shorter than the IV.
      ASSERT_EQ(Sealed.size(), C.CipherLength);
      EXPECT_EQ(AESDecryptWithIV(Key, Sealed), Plain);
      // The padding the receiver sees is exactly n bytes of n.
      const std::string Padded = AESDecryptCBC(Key, Sealed.substr(0, 16), Sealed.substr(16));
      const size_t Pad = 16 - C.PlainLength % 16;
      EXPECT_EQ(Padded.substr(C.PlainLength), std::string(Pad, static_cast<char>(Pad)));
    }
  }
  // Two encryptions of the same data use different IVs.
  const std::string Key(16, 'k');
  EXPECT_NE(AESEncryptWithRandomIV(Key, "same").substr(0, 16), AESEncryptWithRandomIV(Key, "same").substr(0, 16));
}

TEST(ZembraCiphersTest, DecryptWithIVRejectsBadPadding) {
  const std::string Key(16, 'k'), IV(16, 'v');
  // AESEncryptCBC adds no padding, so the caller decides the exact last bytes that
  // AESDecryptWithIV will find after decrypting. The argument must be a whole number of blocks.
  auto Seal = [&](const std::string& APadded) { return IV + AESEncryptCBC(Key, IV, APadded); };
  const std::string Body(12, 'b');
  const struct {
    const char* Name;
    std::string Data;
    // A valid block of sixteen pad bytes also yields "", so a correctly decrypted empty text and a
    // rejected one look alike to the caller.
    const char* Expected;  // nullptr: empty result
  } Cases[] = {
      {"good padding of four", Seal(Body + std::string(4, '\x04')), "bbbbbbbbbbbb"},
      {"whole block of sixteen", Seal(std::string(16, '\x10')), ""},
      {"last byte zero", Seal(Body + std::string("\x04\x04\x04\x00", 4)), nullptr},
      {"last byte seventeen", Seal(std::string(15, 'b') + "\x11"), nullptr},
      {"mixed pad bytes", Seal(Body + "\x04\x03\x04\x04"), nullptr},
      {"sixteen claimed, one present", Seal(std::string(15, 'b') + "\x10"), nullptr},
      {"IV only", IV, nullptr},
      {"shorter than an IV", "short", nullptr},
      {"empty", "", nullptr},
      {"ciphertext not whole blocks", IV + std::string(20, 'c'), nullptr},
  };
  for (const auto& C : Cases) EXPECT_EQ(AESDecryptWithIV(Key, C.Data), C.Expected ? C.Expected : "") << C.Name;
  // A wrong key almost always leaves bad padding behind; never a crash.
  const std::string Sealed = AESEncryptWithRandomIV(Key, "secret text that spans blocks");
  // Only inequality is checked. The IV is new on each run, and garbage that happens to end in byte
  // 01 passes as valid padding about once in 256 times, so expecting "" here would fail now and
  // then.
  EXPECT_NE(AESDecryptWithIV(std::string(16, 'x'), Sealed), "secret text that spans blocks");
  // A 5-byte key is refused outright, so here the empty result is certain.
  EXPECT_EQ(AESDecryptWithIV(std::string(5, 'x'), Sealed), "");
}

}  // namespace
}  // namespace zembra
