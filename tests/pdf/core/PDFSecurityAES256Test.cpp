// The 256-bit password checks shared by the security handlers: revision 5
// (one SHA-256) and revision 6 (ISO 32000-2 algorithm 2.B), lengths that
// must fail, and entries made with fresh random salts.
#include <gtest/gtest.h>

#include "pdf/core/PDFSecurityAES256.h"
#include "pdf/core/ZembraDigests.h"

namespace zembra {
namespace {

// Makes the password entries with PDFAES256MakeEntries and feeds them back to the user and owner
// checks, which must hand out the one 32-byte file key held here. A check reports success by its
// result and writes the key through its last argument. Several tests preload that argument with a
// marker, to show that a failed check leaves it alone.
const ByteString kFileKey(32, '\x4B');

TEST(PDFAES256, EntriesOpenWithTheirPasswordsAtBothRevisions) {
  for (int32_t R : {5, 6}) {
    SCOPED_TRACE(R);
    const TPDFAES256Entries E = PDFAES256MakeEntries(R, "owner", "user", kFileKey, 0xFFFFF0C0u, true);
    ASSERT_EQ(E.U.size(), 48u);
    ASSERT_EQ(E.O.size(), 48u);
    ASSERT_EQ(E.UE.size(), 32u);
    ASSERT_EQ(E.OE.size(), 32u);
    ByteString Key;
    EXPECT_TRUE(PDFAES256CheckUser(R, "user", E.U, E.UE, Key));
    EXPECT_EQ(Key, kFileKey);
    Key.clear();
    EXPECT_TRUE(PDFAES256CheckOwner(R, "owner", E.O, E.OE, E.U, Key));
    EXPECT_EQ(Key, kFileKey);
    // The three failing checks below share this marker, so the one comparison after them covers
    // them all.
    Key = "unchanged";
    EXPECT_FALSE(PDFAES256CheckUser(R, "owner", E.U, E.UE, Key));
    EXPECT_FALSE(PDFAES256CheckOwner(R, "user", E.O, E.OE, E.U, Key));
    // The other revision's hash does not open the file.
    EXPECT_FALSE(PDFAES256CheckUser(R == 5 ? 6 : 5, "user", E.U, E.UE, Key));
    EXPECT_EQ(Key, "unchanged");
    uint32_t P = 0;
    ASSERT_TRUE(PDFAES256ReadPerms(kFileKey, E.Perms, P));
    EXPECT_EQ(P, 0xFFFFF0C0u);
  }
}

TEST(PDFAES256, WrongLengthsFailInsteadOfGivingAKey) {
  const TPDFAES256Entries E = PDFAES256MakeEntries(6, "o", "u", kFileKey, 0xFFFFFFFCu, true);
  struct TCase {
    const char* What;
    ByteString U, UE, O, OE;
  };
  // Each case damages what the user check reads. One case empties OE as well, but the loop passes
  // on just U and UE.
  const TCase Cases[] = {
      {"UE short", E.U, E.UE.substr(0, 16), E.O, E.OE},
      {"UE long", E.U, E.UE + ByteString(16, '\0'), E.O, E.OE},
      {"UE empty", E.U, "", E.O, ""},
      {"U short", E.U.substr(0, 40), E.UE, E.O, E.OE},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    ByteString Key = "unchanged";
    EXPECT_FALSE(PDFAES256CheckUser(6, "u", C.U, C.UE, Key));
    EXPECT_EQ(Key, "unchanged");
  }
  ByteString Key = "unchanged";
  // One byte short is enough to fail: 31 of 32 for OE, 47 of 48 for O and for U, which the owner
  // check needs too.
  EXPECT_FALSE(PDFAES256CheckOwner(6, "o", E.O, E.OE.substr(0, 31), E.U, Key));
  EXPECT_FALSE(PDFAES256CheckOwner(6, "o", E.O.substr(0, 47), E.OE, E.U, Key));
  EXPECT_FALSE(PDFAES256CheckOwner(6, "o", E.O, E.OE, E.U.substr(0, 47), Key));
  EXPECT_EQ(Key, "unchanged");
  // A U longer than 48 bytes (some writers pad it) still counts with its first 48.
  EXPECT_TRUE(PDFAES256CheckUser(6, "u", E.U + ByteString(79, '\0'), E.UE, Key));
}

TEST(PDFAES256, PasswordsCountWithTheirFirst127Bytes) {
  const ByteString Long(127, 'p');
  const TPDFAES256Entries E = PDFAES256MakeEntries(6, Long + "ignored", Long + "also ignored", kFileKey, 0, true);
  ByteString Key;
  EXPECT_TRUE(PDFAES256CheckUser(6, Long, E.U, E.UE, Key));
  EXPECT_TRUE(PDFAES256CheckOwner(6, Long + "x", E.O, E.OE, E.U, Key));
  // With 126 bytes the password falls inside the limit and differs from the 127 that were hashed,
  // so it must fail.
  EXPECT_FALSE(PDFAES256CheckUser(6, Long.substr(0, 126), E.U, E.UE, Key));
  EXPECT_EQ(PDFAES256Password(Long + "tail"), Long);
}

TEST(PDFAES256, Revision5HashIsOneSHA256AndRevision6Differs) {
  // The hashed text is the password followed directly by the salt.
  EXPECT_EQ(PDFAES256Hash(5, "pw", "saltsalt", ""), SHA256Buffer("pwsaltsalt"));
  const ByteString R6 = PDFAES256Hash(6, "pw", "saltsalt", "");
  EXPECT_EQ(R6.size(), 32u);
  EXPECT_NE(R6, SHA256Buffer("pwsaltsalt"));
  EXPECT_EQ(R6, PDFAES256Hash(6, "pw", "saltsalt", ""));
}

TEST(PDFAES256, SaltsAreFreshEveryTime) {
  const TPDFAES256Entries A = PDFAES256MakeEntries(6, "o", "u", kFileKey, 0, true);
  const TPDFAES256Entries B = PDFAES256MakeEntries(6, "o", "u", kFileKey, 0, true);
  // The first 32 bytes of U and O are the hash; the 16 after them are the two salts, compared here
  // on their own.
  EXPECT_NE(A.U.substr(32), B.U.substr(32));
  EXPECT_NE(A.O.substr(32), B.O.substr(32));
  // File key and permissions are the same in both calls, so just the random bytes inside Perms can
  // make the two differ.
  EXPECT_NE(A.Perms, B.Perms);
}

}  // namespace
}  // namespace zembra
