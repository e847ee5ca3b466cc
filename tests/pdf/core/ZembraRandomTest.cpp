#include "pdf/core/ZembraRandom.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zembra {
namespace {

TEST(ZembraRandomTest, FillsExactlyTheRequestedBytes) {
  unsigned char Block[40];
  std::fill(std::begin(Block), std::end(Block), 0xAA);
  SecureRandomBytes(Block + 4, 32);
  EXPECT_EQ(Block[0], 0xAA);
  EXPECT_EQ(Block[3], 0xAA);
  EXPECT_EQ(Block[36], 0xAA);
  EXPECT_EQ(Block[39], 0xAA);
  SecureRandomBytes(nullptr, 0);
  EXPECT_EQ(SecureRandomString(0), "");
  EXPECT_EQ(SecureRandomString(1 << 20).size(), 1u << 20);  // larger than one getrandom call delivers
}

TEST(ZembraRandomTest, ValuesDoNotRepeat) {
  std::set<std::string> Seen;
  for (int I = 0; I < 100; ++I) Seen.insert(SecureRandomString(16));
  EXPECT_EQ(Seen.size(), 100u);
  EXPECT_NE(SecureRandomUInt32(), SecureRandomUInt32());
  // Every byte value turns up in a long run (a stuck or clock-seeded source would not spread so).
  const std::string Long = SecureRandomString(1 << 16);
  std::set<unsigned char> Values(Long.begin(), Long.end());
  EXPECT_EQ(Values.size(), 256u);
}

}  // namespace
}  // namespace zembra
