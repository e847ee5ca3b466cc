/*
 * Builds PE images in memory with BuildVersionBlock and BuildPE, loads them into TPEVersionInfo
 * and compares the returned state and the queried strings. Well-formed images must give Found,
 * files without a usable version resource None, and a resource entry pointing outside the file
 * ReadError. The later tests reuse one object for several loads, then cut, patch and scramble a
 * good image.
 */
#include "app/core/PEVersionInfo.h"

#include "PEImageBuilder.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trevalo {
namespace {

using test::BuildPE;
using test::BuildVersionBlock;
using test::TPEOptions;
using TState = TPEVersionInfo::TState;

// The empty "Comments" value is there on purpose: a string that exists but is empty must stay
// distinct from one that is absent.
const std::vector<test::TVersionTable> Tables = {
    {"040904E4",
     {{"CompanyName", "Kestrand Ltd"}, {"FileVersion", "2.1.0.7"}, {"Comments", ""}}},
    {"040704B0", {{"CompanyName", "Kestrand GmbH"}}},
};

TEST(PEVersionInfo, ReadsStringTablesOfBothHeaderKinds) {
  const QByteArray block = BuildVersionBlock(Tables);
  // The 64-bit optional header is 240 bytes long instead of 224 and holds its data directories 16
  // bytes later, so a reader with fixed offsets would pass just one of the two rounds.
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    TPEVersionInfo info;
    ASSERT_EQ(info.LoadFromBytes(BuildPE(block, {.Plus = plus}).Bytes), TState::Found);
    EXPECT_EQ(info.BlockSize(), block.size());
    // Table and string names match without regard to case. An unknown language gives no value even
    // though another table has a CompanyName, so Query must not fall back to a different table.
    const struct {
      const char* Table;
      const char* Name;
      std::optional<QString> Value;
    } cases[] = {
        {"040904E4", "CompanyName", "Kestrand Ltd"},
        {"040904e4", "companyname", "Kestrand Ltd"},
        {"040904E4", "FileVersion", "2.1.0.7"},
        {"040904E4", "Comments", ""},
        {"040904E4", "ProductName", std::nullopt},
        {"040704B0", "CompanyName", "Kestrand GmbH"},
        {"041104B0", "CompanyName", std::nullopt},
    };
    for (const auto& c : cases)
      EXPECT_EQ(info.Query(c.Table, c.Name), c.Value) << c.Table << "/" << c.Name;
  }
}

TEST(PEVersionInfo, FilesWithoutVersionInformation) {
  const QByteArray block = BuildVersionBlock(Tables);
  QByteArray badMagic = BuildPE(block).Bytes;
  badMagic[0x80 + 24] = 0x07; // optional header magic
  QByteArray badSignature = BuildPE(block).Bytes;
  badSignature[0x81] = 'X';
  QByteArray farHeader = BuildPE(block).Bytes;
  farHeader[0x3F] = char(0x7F); // e_lfanew far past the end
  // The data entry of the last case points to 0x1000 + 0x100000, far beyond the section: a version
  // resource is listed but cannot be read, hence ReadError and not None.
  const struct {
    const char* Name;
    QByteArray Bytes;
    TState State;
  } cases[] = {
      {"empty", {}, TState::None},
      {"text", "%PDF-1.7\n", TState::None},
      {"MZ only", "MZ", TState::None},
      {"bad PE signature", badSignature, TState::None},
      {"bad optional magic", badMagic, TState::None},
      {"header offset past the end", farHeader, TState::None},
      {"other resource type", BuildPE(block, {.ResourceType = 3}).Bytes, TState::None},
      {"data outside the file", BuildPE(block, {.DataOutsideFile = true}).Bytes, TState::ReadError},
  };
  for (const auto& c : cases) {
    TPEVersionInfo info;
    EXPECT_EQ(info.LoadFromBytes(c.Bytes), c.State) << c.Name;
    EXPECT_EQ(info.Query("040904E4", "CompanyName"), std::nullopt) << c.Name;
  }
}

TEST(PEVersionInfo, LoadsFromFilesAndStartsAfresh) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  test::WriteFile(dir.path() + "/tool.exe", BuildPE(BuildVersionBlock(Tables)).Bytes);
  TPEVersionInfo info;
  EXPECT_EQ(info.LoadFromFile(dir.path() + "/tool.exe"), TState::Found);
  EXPECT_EQ(info.Query("040904E4", "FileVersion"), "2.1.0.7");
  // A failed load must drop what the earlier one found, or the strings of tool.exe would be
  // reported for another file.
  EXPECT_EQ(info.LoadFromFile(dir.path() + "/missing.exe"), TState::None);
  EXPECT_EQ(info.BlockSize(), 0);
  EXPECT_EQ(info.Query("040904E4", "FileVersion"), std::nullopt);
  EXPECT_EQ(info.LoadFromFile(dir.path()), TState::None);
}

// Every cut of the image and damaged lengths inside the version block give a
// state and at most partial strings, never a crash (run under ASan too).
TEST(PEVersionInfo, DamagedImages) {
  const test::TPEImage image = BuildPE(BuildVersionBlock(Tables));
  for (qsizetype n = 0; n <= image.Bytes.size(); ++n) {
    TPEVersionInfo info;
    const TState state = info.LoadFromBytes(image.Bytes.left(n));
    // From VersionAt (0x258) on, the cut falls inside or behind the block and the state is left
    // open.
    if (n < image.VersionAt) {
      EXPECT_NE(state, TState::Found) << n;
    }
  }

  // Lengths of the first nodes set to 0, 1, 5, odd and huge values.
  for (qsizetype node : {0, 0x5C, 0x80, 0x9C}) {
    // The offsets count from VersionAt. StringFileInfo starts at 0x5C = 92: 6 header bytes, 32 of
    // key, 2 of padding and 52 of fixed value in the root.
    for (uint16_t length : {0, 1, 5, 7, 0x7FFF, 0xFFFF}) {
      QByteArray bytes = image.Bytes;
      bytes[image.VersionAt + node] = char(length);
      bytes[image.VersionAt + node + 1] = char(length >> 8);
      TPEVersionInfo info;
      EXPECT_EQ(info.LoadFromBytes(bytes), TState::Found);
      info.Query("040904E4", "CompanyName");
    }
  }

  // Pseudo-random byte changes over the whole image.
  uint32_t x = 1;
  for (int round = 0; round < 3000; ++round) {
    // The fixed start value makes the sequence the same in every run, so a failing round can be
    // repeated.
    QByteArray bytes = image.Bytes;
    for (int k = 0; k < 4; ++k) {
      x = x * 1103515245u + 12345u;
      const qsizetype at = (x >> 8) % uint32_t(bytes.size());
      x = x * 1103515245u + 12345u;
      bytes[at] = char(x >> 16);
    }
    TPEVersionInfo info;
    info.LoadFromBytes(bytes);
    info.Query("040904E4", "CompanyName");
  }
}

} // namespace
} // namespace trevalo
