#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "pdf/core/ZembraByteReader.h"
#include "pdf/core/ZembraCMap.h"
#include "pdf/core/ZembraStreams.h"
#include "resources/ZembraResources.h"

using namespace zembra;

namespace {

const std::string kPopplerCMaps = "/usr/share/poppler/cMap/Adobe-Japan1/";

std::unique_ptr<TZembraCMap> Parse(const std::string& AText) {
  TZMLBuffer LBuffer;
  LBuffer.SetAnsiStringSource(AText);
  TZembraCMapParser LParser;
  return LParser.ParseCMap(LBuffer);
}

// A program with one block of the given kind inside begincmap ... endcmap.
std::string Block(const std::string& AKind, int ACount, const std::string& AEntries) {
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n" + std::to_string(ACount) + " begin" +
         AKind + "\n" + AEntries + "\nend" + AKind + "\nendcmap\n";
}

TZMLByteArray Target(const TZembraCMap& AMap, uint32_t AWidth, uint32_t ACode) {
  TZMLByteArray LTarget;
  if (!AMap.GetMappingToByteArray(AWidth, ACode, LTarget)) return {0xEE};
  return LTarget;
}

// ---------------------------------------------------------------------------
// Parsing

TEST(CMapParserTest, CodespaceRange) {
  const auto M = Parse(Block("codespacerange", 1, "<0000> <FFFF>"));
  ASSERT_EQ(M->CodespaceRanges().size(), 1u);
  EXPECT_EQ(M->CodespaceRanges()[0].StartCode, 0u);
  EXPECT_EQ(M->CodespaceRanges()[0].EndCode, 0xFFFFu);
  EXPECT_EQ(M->CodespaceRanges()[0].CodeSize, 2u);
}

TEST(CMapParserTest, CharAndRangeEntries) {
  auto M = Parse(Block("bfchar", 1, "<0003> <0041>"));
  EXPECT_EQ(Target(*M, 2, 0x41), TZMLByteArray({0x00, 0x03}));
  EXPECT_FALSE(M->ContainsCode(1, 0x41));

  M = Parse(Block("bfrange", 1, "<0010> <0012> <0061>"));
  EXPECT_EQ(Target(*M, 2, 0x61), TZMLByteArray({0x00, 0x10}));
  EXPECT_EQ(Target(*M, 2, 0x62), TZMLByteArray({0x00, 0x11}));
  EXPECT_EQ(Target(*M, 2, 0x63), TZMLByteArray({0x00, 0x12}));
  EXPECT_FALSE(M->ContainsCode(2, 0x64));

  // One-byte codes keep width tag 1; a high below the low maps nothing.
  M = Parse(Block("bfrange", 2, "<41> <42> <0061>\n<50> <4F> <0070>"));
  EXPECT_EQ(Target(*M, 1, 0x62), TZMLByteArray({0x42}));
  EXPECT_FALSE(M->ContainsCode(1, 0x70));
}

TEST(CMapParserTest, RangeWithArrayDestination) {
  const auto M = Parse(Block("bfrange", 2, "<0020> <0022> [<0066> <00660066> <0069>]\n<0030> <0030> <0030>"));
  EXPECT_EQ(Target(*M, 2, 0x66), TZMLByteArray({0x00, 0x20}));
  EXPECT_EQ(Target(*M, 2, 0x660066), TZMLByteArray({0x00, 0x21}));
  EXPECT_EQ(Target(*M, 2, 0x69), TZMLByteArray({0x00, 0x22}));
  EXPECT_EQ(Target(*M, 2, 0x30), TZMLByteArray({0x00, 0x30}));  // the next entry is read too
}

// An array shorter than its range ends at "]": the entries after it are not
// swallowed, and one-byte codes keep their width.
TEST(CMapParserTest, ShortArrayAndOneByteArray) {
  const auto M = Parse(Block("bfrange", 2, "<20> <25> [<0041> <0042>]\n<30> <30> <0030>"));
  EXPECT_EQ(Target(*M, 1, 0x41), TZMLByteArray({0x20}));
  EXPECT_EQ(Target(*M, 1, 0x42), TZMLByteArray({0x21}));
  EXPECT_EQ(Target(*M, 1, 0x30), TZMLByteArray({0x30}));
  EXPECT_EQ(M->MappingCount(), 3u);
}

TEST(CMapParserTest, BlockBoundsAndPlacement) {
  // Announced 2, holds 3: only the first two count.
  auto M = Parse(Block("bfchar", 2, "<01> <0041>\n<02> <0042>\n<03> <0043>"));
  EXPECT_TRUE(M->ContainsCode(1, 0x41));
  EXPECT_TRUE(M->ContainsCode(1, 0x42));
  EXPECT_FALSE(M->ContainsCode(1, 0x43));

  // A block keyword before begincmap maps nothing.
  M = Parse("1 beginbfchar\n<01> <0041>\nendbfchar\nbegincmap\nendcmap\n");
  EXPECT_EQ(M->MappingCount(), 0u);

  // A cidrange array stops its block; a later block is read again.
  M = Parse("begincmap\n2 begincidrange\n<00> <05> [\n<10> <11> <0041>\nendcidrange\n"
            "1 beginbfchar\n<02> <0050>\nendbfchar\nendcmap\n");
  EXPECT_FALSE(M->ContainsCode(1, 0x41));
  EXPECT_TRUE(M->ContainsCode(1, 0x50));

  // Decimal CID destinations add nothing; hexadecimal ones map like bf entries.
  M = Parse(Block("cidrange", 2, "<0000> <00ff> 0\n<0100> <0101> <0200>"));
  EXPECT_EQ(M->MappingCount(), 2u);
  EXPECT_EQ(Target(*M, 2, 0x201), TZMLByteArray({0x01, 0x01}));
}

TEST(CMapParserTest, CommentsAreWhitespace) {
  const auto M = Parse("begincmap\n2 % two entries\nbeginbfchar\n<01> % first\n<0041>\n<02> <0042>\nendbfchar\nendcmap\n");
  EXPECT_TRUE(M->ContainsCode(1, 0x41));
  EXPECT_TRUE(M->ContainsCode(1, 0x42));
}

TEST(CMapParserTest, EndsAtEndcmapOrEndOfData) {
  auto M = Parse(Block("bfchar", 1, "<01> <0041>") + "begincmap 1 beginbfchar <02> <0042> endbfchar\n");
  EXPECT_FALSE(M->ContainsCode(1, 0x42));
  // Without endcmap, what was read is kept; a last token without a
  // following delimiter is lost.
  M = Parse("begincmap\n2 beginbfchar\n<01> <0041>\n<02> <0042>");
  EXPECT_TRUE(M->ContainsCode(1, 0x41));
  EXPECT_TRUE(M->ContainsCode(1, 0x42));
  M = Parse("begincmap\n1 beginbfchar\n<01");
  EXPECT_EQ(M->MappingCount(), 0u);
  M = Parse("");
  EXPECT_EQ(M->MappingCount(), 0u);
  M = Parse("<< /a <</b 1>> >> begincmap 1 beginbfchar <01> <0041> endbfchar endcmap");
  EXPECT_TRUE(M->ContainsCode(1, 0x41));
}

// A hostile range cannot make the map grow without bound: each range stops
// at a two-byte codespace's worth of codes, and the map at its cap.
TEST(CMapParserTest, HugeRangesAreBounded) {
  auto M = Parse(Block("bfrange", 1, "<00000000> <FFFFFFFF> <00000000>"));
  EXPECT_EQ(M->MappingCount(), TZembraCMapParser::kMaxRangeCodes);
  EXPECT_EQ(Target(*M, 4, 0xFFFF), TZMLByteArray({0x00, 0x00, 0xFF, 0xFF}));

  std::string LEntries;
  for (int I = 0; I < 40; ++I) LEntries += "<00000000> <FFFFFFFF> <" + std::to_string(10000000 + I) + ">\n";
  M = Parse(Block("bfrange", 40, LEntries));
  EXPECT_EQ(M->MappingCount(), TZembraCMap::kMaxMappings);

  // Destinations near the top of the 32-bit range wrap instead of overflowing.
  M = Parse(Block("bfrange", 1, "<00> <03> <FFFFFFFE>"));
  EXPECT_EQ(Target(*M, 1, 0), TZMLByteArray({0x02}));
  // The array form reads no more destinations than the data holds.
  M = Parse(Block("bfrange", 1, "<00000000> <FFFFFFFF> [<0041> <0042>"));
  EXPECT_EQ(M->MappingCount(), 2u);
}

TEST(CMapParserTest, HexAndByteTokens) {
  uint32_t V = 0;
  EXPECT_TRUE(TZembraCMapParser::HexTokenValue("<00660066>", V));
  EXPECT_EQ(V, 0x660066u);
  EXPECT_TRUE(TZembraCMapParser::HexTokenValue("<123456789ABC>", V));
  EXPECT_EQ(V, 0x56789ABCu);
  EXPECT_FALSE(TZembraCMapParser::HexTokenValue("<>", V));
  EXPECT_FALSE(TZembraCMapParser::HexTokenValue("<0G>", V));
  EXPECT_FALSE(TZembraCMapParser::HexTokenValue("<10000000000000000>", V));
  EXPECT_FALSE(TZembraCMapParser::HexTokenValue("0041", V));
  EXPECT_EQ(TZembraCMapParser::TokenToBytes("<00410>"), TZMLByteArray({0x00, 0x41}));
  EXPECT_EQ(TZembraCMapParser::TokenToBytes("<zz41>"), TZMLByteArray({0x00, 0x41}));
  EXPECT_EQ(TZembraCMapParser::TokenToBytes("255"), TZMLByteArray({0xFF}));
  EXPECT_EQ(TZembraCMapParser::TokenToBytes("256"), TZMLByteArray({0x01, 0x00}));
  EXPECT_EQ(TZembraCMapParser::TokenToBytes("65536"), TZMLByteArray({0x00, 0x01, 0x00, 0x00}));
  EXPECT_TRUE(TZembraCMapParser::TokenToBytes("4294967296").empty());
  EXPECT_TRUE(TZembraCMapParser::TokenToBytes("x").empty());
}

// ---------------------------------------------------------------------------
// Maps and sections

TEST(CMapTest, FirstMappingWinsWhateverTheOrder) {
  TZembraCMap M;
  M.AddMapping(2, 50, {0x00, 0x01});
  M.AddMapping(2, 10, {0x00, 0x02});
  M.AddMapping(2, 50, {0x00, 0x03});
  M.AddMapping(2, 30, {0x00, 0x04});
  M.AddMapping(2, 10, {0x00, 0x05});
  EXPECT_EQ(M.GetMappingToWord(2, 50), 0x0001);
  EXPECT_EQ(M.GetMappingToWord(2, 10), 0x0002);
  M.AddMapping(2, 5, {0x00, 0x06});
  EXPECT_EQ(M.GetMappingToWord(0, 5), 0x0006);
  ASSERT_EQ(M.Sections().size(), 1u);
  EXPECT_EQ(M.Sections()[0]->Inputs(), std::vector<uint32_t>({5, 10, 10, 30, 50, 50}));
  EXPECT_EQ(M.Sections()[0]->Targets(), TZMLByteArray({0, 6, 0, 2, 0, 5, 0, 4, 0, 1, 0, 3}));
}

TEST(CMapTest, LookupsBySizeAndTarget) {
  TZembraCMap M;
  M.AddMapping(1, 0x41, {0x07});
  M.AddMapping(2, 0x42, {0x00, 0x41, 0x00});
  M.AddMapping(2, 32, {0x12, 0x34});
  WideString W;
  M.GetMappingToWideString(1, 0x41, W);
  EXPECT_EQ(W, u"\u0007");
  M.GetMappingToWideString(2, 0x42, W);
  EXPECT_EQ(W, WideString(u"A") + char16_t(0));
  M.GetMappingToWideString(2, 0x99, W);
  EXPECT_EQ(W, u"");
  EXPECT_EQ(M.GetMappingToWord(2, 0x42), 0);  // three bytes are no number
  EXPECT_EQ(M.GetMappingToWord(0, 0x41), 7);
  // A key absent from a section holding the key 32 gives the target of 32.
  EXPECT_EQ(Target(M, 2, 0x99), TZMLByteArray({0x12, 0x34}));
  EXPECT_EQ(Target(M, 1, 0x99), TZMLByteArray({0xEE}));
  EXPECT_EQ(M.Sections().size(), 3u);
}

// Two-byte keys up to 0xFFFF are answered from a table made on first use; it
// must answer exactly as a walk over the sections does, and be made again
// after every addition or load.
TEST(CMapTest, TableAnswersAsTheSectionsDo) {
  // What the lookups answer for a key of width tag 2, from the sections as
  // stored: the first section holding the key or (for the byte lookups) the
  // key 32 answers.
  struct TAnswer {
    bool Held = false;
    bool HasTarget = false;
    TZMLByteArray Target;
    uint16_t Word = 0;
  };
  const auto Walk = [](const TZembraCMap& AMap, uint32_t ACode) {
    TAnswer A;
    for (const auto& S : AMap.Sections()) {
      if (S->InputSize() != 2) continue;
      const std::vector<uint32_t>& LKeys = S->Inputs();
      const auto TargetAt = [&](size_t AAt) {
        return TZMLByteArray(S->Targets().begin() + AAt * S->TargetSize(),
                             S->Targets().begin() + (AAt + 1) * S->TargetSize());
      };
      const auto LAt = std::find(LKeys.begin(), LKeys.end(), ACode);
      const auto LSpace = std::find(LKeys.begin(), LKeys.end(), 32u);
      if (LAt != LKeys.end() && !A.Held) {
        A.Held = true;
        const TZMLByteArray T = TargetAt(LAt - LKeys.begin());
        A.Word = T.size() == 1 ? T[0] : T.size() == 2 ? static_cast<uint16_t>((T[0] << 8) | T[1]) : 0;
      }
      if (!A.HasTarget && (LAt != LKeys.end() || LSpace != LKeys.end())) {
        A.HasTarget = true;
        A.Target = TargetAt((LAt != LKeys.end() ? LAt : LSpace) - LKeys.begin());
      }
    }
    return A;
  };
  const auto Check = [&](const TZembraCMap& AMap, const char* AStep) {
    std::vector<uint32_t> LCodes = {0x2FFF, 0x3000, 0x3001, 0x4E2C, 0x4E2D, 0x4E2E, 0x8000};
    for (uint32_t C = 0; C <= 0x400; ++C) LCodes.push_back(C);
    for (uint32_t C = 0xFF00; C <= 0x10010; ++C) LCodes.push_back(C);
    for (const uint32_t C : LCodes) {
      SCOPED_TRACE(std::string(AStep) + " key " + std::to_string(C));
      const TAnswer A = Walk(AMap, C);
      EXPECT_EQ(AMap.ContainsCode(2, C), A.Held);
      EXPECT_EQ(Target(AMap, 2, C), A.HasTarget ? A.Target : TZMLByteArray({0xEE}));
      EXPECT_EQ(AMap.GetMappingToWord(2, C), A.Word);
      ByteString LOut = "x";
      EXPECT_EQ(AMap.AppendMapping(2, C, LOut), A.HasTarget);
      EXPECT_EQ(LOut, "x" + ByteString(A.Target.begin(), A.Target.end()));
      const char* LTarget = nullptr;
      uint32_t LSize = 0;
      if (AMap.TableTarget(C, LTarget, LSize))
        EXPECT_EQ(ByteString(LTarget ? LTarget : "", LSize), ByteString(A.Target.begin(), A.Target.end()));
    }
  };

  TZembraCMap M;
  // First section (two-byte targets): keys in several pages, out of order,
  // one twice, and no key 32.
  for (uint32_t K : {0x41u, 0x0u, 0x1FFu, 0x100u, 0x41u, 0xFFFFu, 0x10000u, 0x4E2Du})
    M.AddMapping(2, K, {static_cast<uint8_t>(K >> 8), static_cast<uint8_t>(K + 1)});
  M.AddMapping(1, 0x42, {0x07});  // another width tag plays no part
  Check(M, "one section");
  // A second section (one-byte targets) that holds 32: keys the first lacks
  // now answer with its 32, yet the first still answers its own keys.
  M.AddMapping(2, 32, {0x20});
  M.AddMapping(2, 0x43, {0x09});
  M.AddMapping(2, 0x41, {0x08});
  Check(M, "added after lookups");
  // A third (three-byte targets) holding keys the others lack.
  M.AddMapping(2, 0x44, {1, 2, 3});
  M.AddMapping(2, 0x3000, {4, 5, 6});
  Check(M, "three sections");
  ASSERT_EQ(M.Sections().size(), 4u);

  // A map loaded again answers from its new sections.
  TZembraCMap L;
  L.AddMapping(2, 0x61, {0, 1});
  EXPECT_TRUE(L.ContainsCode(2, 0x61));
  TMemoryStream S;
  M.SaveToStream(S);
  S.SetPosition(0);
  L.LoadFromStream(S);
  Check(L, "loaded");
  EXPECT_FALSE(L.ContainsCode(2, 0x61));
}

TEST(CMapTest, IdentityMapping) {
  TZembraCMap M;
  M.SetIdentityMapping();
  EXPECT_EQ(Target(M, 2, 0x1234), TZMLByteArray({0x12, 0x34}));
  EXPECT_EQ(Target(M, 1, 0x12), TZMLByteArray({0xEE}));
  EXPECT_TRUE(M.ContainsCode(3, 77));
  EXPECT_EQ(M.GetMappingToWord(2, 0x1234), 0);
  ByteString LOut;
  EXPECT_TRUE(M.AppendMapping(2, 0x1234, LOut));
  EXPECT_FALSE(M.AppendMapping(1, 0x12, LOut));
  EXPECT_EQ(LOut, "\x12\x34");
}

TEST(CMapTest, StoredFormRoundTrip) {
  TZembraCMap M;
  for (uint32_t K : {300u, 5u, 70000u, 5u, 0u}) M.AddMapping(2, K, {static_cast<uint8_t>(K), 1});
  M.AddMapping(1, 250, {9});
  M.AddMapping(1, 3, {8});
  M.AddMapping(4, 0xFFFFFFFF, {1, 2, 3});
  M.AddCodespaceRange(0, 0xFFFF, 2);
  TMemoryStream S;
  M.SaveToStream(S);
  S.SetPosition(0);
  TZembraCMap L;
  L.AddCodespaceRange(1, 2, 1);
  L.LoadFromStream(S);
  EXPECT_TRUE(L.CodespaceRanges().empty());
  ASSERT_EQ(L.Sections().size(), M.Sections().size());
  for (size_t I = 0; I < M.Sections().size(); ++I) {
    EXPECT_EQ(L.Sections()[I]->InputSize(), M.Sections()[I]->InputSize());
    EXPECT_EQ(L.Sections()[I]->TargetSize(), M.Sections()[I]->TargetSize());
    // Two-byte keys wrap within their width: 70000 is stored as 4464.
    std::vector<uint32_t> LKeys = M.Sections()[I]->Inputs();
    if (M.Sections()[I]->InputSize() == 2) LKeys = {0, 5, 5, 300, 70000 & 0xFFFF};
    EXPECT_EQ(L.Sections()[I]->Inputs(), LKeys);
  }
  EXPECT_EQ(Target(L, 4, 0xFFFFFFFF), TZMLByteArray({1, 2, 3}));
  EXPECT_EQ(Target(L, 1, 250), TZMLByteArray({9}));
}

// A parsed section may hold more keys than the stored form reads back; it is
// skipped as a whole and the sections after it load intact.
TEST(CMapTest, OversizedSectionDoesNotSpoilTheRest) {
  const auto M = Parse("begincmap\n1 beginbfrange <00000000> <FFFFFFFF> <00000000> endbfrange\n"
                       "1 beginbfchar <41> <0041> endbfchar\nendcmap\n");
  ASSERT_EQ(M->Sections().size(), 2u);
  TMemoryStream S;
  M->SaveToStream(S);
  S.SetPosition(0);
  TZembraCMap L;
  L.LoadFromStream(S);
  ASSERT_EQ(L.Sections().size(), 2u);
  EXPECT_EQ(L.Sections()[0]->Count(), 0u);
  EXPECT_EQ(Target(L, 1, 0x41), TZMLByteArray({0x41}));
}

TEST(CMapTest, DamagedStoredForm) {
  // Header with TargetSize 65: the section stays empty, and reading goes on
  // after its key (2 bytes) and target (65 bytes).
  const std::string LData = std::string("\x02\x00\x00\x00", 4) + std::string("\x02\x00\x00\x00\x41\x00\x00\x00\x01\x00\x00\x00", 12) +
                            std::string(67, '\x55') +
                            std::string("\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00", 12) + "\x41\x07";
  TMemoryStream S;
  S.SetDataString(LData);
  TZembraCMap L;
  L.LoadFromStream(S);
  ASSERT_EQ(L.Sections().size(), 2u);
  EXPECT_EQ(L.Sections()[0]->Count(), 0u);
  EXPECT_EQ(L.Sections()[0]->TargetSize(), 65u);
  EXPECT_EQ(L.GetMappingToWord(1, 0x41), 7);
  // Cut short, or claiming many sections: what is there is kept, nothing more.
  S.SetDataString(std::string("\xFF\xFF\xFF\xFF\x01\x00\x00\x00\x01\x00\x00\x00\x05\x00\x00\x00\x41", 17));
  L.LoadFromStream(S);
  EXPECT_TRUE(L.Sections().empty());
}

// ---------------------------------------------------------------------------
// Predefined maps

TEST(PredefinedCMapTest, SplitAndDecode) {
  TZembraCodeList LCodes;
  EXPECT_TRUE(SplitCodesByCMap("Identity-H", std::string("\x00\x41\x00\x42\x00", 5), LCodes));
  EXPECT_EQ(LCodes, TZembraCodeList({0x41, 0x42}));
  LCodes = {7};
  EXPECT_FALSE(SplitCodesByCMap("Unknown-H", "AB", LCodes));
  EXPECT_EQ(LCodes, TZembraCodeList({7}));
  // Shift-JIS: one byte, then a two-byte code, then a half-width katakana.
  EXPECT_TRUE(SplitCodesByCMap("90ms-RKSJ-H", "A\x88\x9F\xB1", LCodes));
  EXPECT_EQ(LCodes, TZembraCodeList({0x41, 0x889F, 0xB1}));
  EXPECT_TRUE(SplitCodesByCMap("GBK-EUC-H", "a\xB0\xA1\x80", LCodes));
  EXPECT_EQ(LCodes, TZembraCodeList({0x61, 0xB0A1, 0x80}));

  EXPECT_EQ(CIDToUnicodeByCMap("Identity-H", "Adobe-Identity-0", 0x4E00), u"\u4E00");
  EXPECT_EQ(CIDToUnicodeByCMap("Identity-H", "Other", 0x4E00), u"");
  EXPECT_EQ(CIDToUnicodeByCMap("Unknown", "Adobe-Japan1-6", 34), u"");
  EXPECT_EQ(CIDToUnicodeByCMap("Identity-H", "Adobe-Japan1-6", 34), u"A");
  EXPECT_EQ(CIDToUnicodeByCMap("90ms-RKSJ-H", "Adobe-Japan1-6", 0x889F), u"\u4E9C");  // 亜
}

TEST(PredefinedCMapTest, LookupTables) {
  const ByteString L11101 = BuildCMap11101Table();
  ASSERT_EQ(L11101.size(), 131072u);
  EXPECT_EQ(L11101.substr(2 * 34, 2), std::string("\x00\x41", 2));
  const ByteString L11104 = BuildCMap11104Table();
  EXPECT_EQ(L11104.substr(2 * 0x889F, 2), "\x4E\x9C");
  EXPECT_EQ(L11104.substr(2 * 0xB1, 2), "\xFF\x71");
  const ByteString L11105 = BuildCMap11105Table();
  EXPECT_EQ(L11105.substr(2 * 0x80, 2), "\x20\xAC");
  EXPECT_EQ(L11105.substr(2 * 0xB0A1, 2), "\x55\x4A");  // 啊
  EXPECT_EQ(L11105.substr(0, 2), std::string("\x00\x00", 2));
}

// The Adobe CMap files of poppler-data, read here on their own:
// (code bytes, CID) of cid blocks and (CID, UTF-16BE) of bf blocks.
struct TCMapFileEntry {
  std::string Code;
  uint32_t CID;
  std::string Unicode;
};

std::string HexToBytes(const std::string& AHex) {
  std::string LResult;
  for (size_t I = 1; I + 2 < AHex.size(); I += 2) LResult.push_back(static_cast<char>(std::stoi(AHex.substr(I, 2), nullptr, 16)));
  return LResult;
}

uint64_t BytesValue(const std::string& ABytes) {
  uint64_t V = 0;
  for (unsigned char C : ABytes) V = (V << 8) | C;
  return V;
}

std::string ValueBytes(uint64_t AValue, size_t ASize) {
  std::string R(ASize, '\0');
  for (size_t I = 0; I < ASize; ++I) R[ASize - 1 - I] = static_cast<char>(AValue >> (8 * I));
  return R;
}

std::vector<TCMapFileEntry> ReadCMapFile(const std::string& AName) {
  std::ifstream LIn(kPopplerCMaps + AName);
  std::vector<TCMapFileEntry> LEntries;
  std::string LLine, LBlock;
  while (std::getline(LIn, LLine)) {
    std::istringstream LWords(LLine);
    std::vector<std::string> W;
    for (std::string X; LWords >> X;) W.push_back(X);
    if (W.size() == 2 && (W[1] == "begincidchar" || W[1] == "begincidrange" || W[1] == "beginbfchar" ||
                          W[1] == "beginbfrange"))
      LBlock = W[1];
    if (!W.empty() && W[0].rfind("end", 0) == 0) LBlock.clear();
    if (W.empty() || W[0][0] != '<' || LBlock.empty()) continue;
    const bool LRangeBlock = LBlock.find("range") != std::string::npos;
    if (W.size() != (LRangeBlock ? 3u : 2u)) {
      ADD_FAILURE() << AName << ": unexpected line " << LLine;
      continue;
    }
    const bool LCid = LBlock.rfind("begincid", 0) == 0;
    const bool LRange = LRangeBlock;
    const std::string LLow = HexToBytes(W[0]);
    const std::string LHigh = LRange ? HexToBytes(W[1]) : LLow;
    const std::string& LDest = W[LRange ? 2 : 1];
    for (uint64_t C = BytesValue(LLow); C <= BytesValue(LHigh); ++C) {
      const uint64_t K = C - BytesValue(LLow);
      if (LCid)
        LEntries.push_back({ValueBytes(C, LLow.size()), static_cast<uint32_t>(std::stoul(LDest) + K), ""});
      else {
        const std::string D = HexToBytes(LDest);
        // Destinations may be longer than 64 bits: add K byte by byte.
        std::string LSum = D;
        uint64_t LCarry = K;
        for (size_t I = LSum.size(); I-- > 0 && LCarry;) {
          LCarry += static_cast<unsigned char>(LSum[I]);
          LSum[I] = static_cast<char>(LCarry & 0xFF);
          LCarry >>= 8;
        }
        LEntries.push_back({"", static_cast<uint32_t>(C), LSum});
      }
    }
  }
  return LEntries;
}

TEST(PredefinedCMapTest, AgreeWithPopplerData) {
  if (!std::ifstream(kPopplerCMaps + "90ms-RKSJ-H")) GTEST_SKIP() << "poppler-data is not installed";
  for (const auto& [LName, LResource] : {std::pair<std::string, int>{"90ms-RKSJ-H", kResCMap90msRKSJ},
                                         {"90msp-RKSJ-H", kResCMap90mspRKSJ}}) {
    const TZembraCMap* M = PredefinedCMap(LResource);
    const auto LEntries = ReadCMapFile(LName);
    ASSERT_GT(LEntries.size(), 7000u);
    size_t LCount = 0;
    for (const auto& E : LEntries) {
      EXPECT_EQ(M->GetMappingToWord(static_cast<uint32_t>(E.Code.size()), static_cast<uint32_t>(BytesValue(E.Code))), E.CID)
          << LName << " " << BytesValue(E.Code);
      ++LCount;
    }
    EXPECT_EQ(M->MappingCount(), LCount);
  }
  const TZembraCMap* J = PredefinedCMap(kResCMapJapan1ToUnicode);
  const auto LEntries = ReadCMapFile("Adobe-Japan1-UCS2");
  ASSERT_GT(LEntries.size(), 20000u);
  for (const auto& E : LEntries) {
    WideString W;
    J->GetMappingToWideString(2, E.CID, W);
    std::string B;
    for (char16_t U : W) B += ValueBytes(U, 2);
    EXPECT_EQ(B, E.Unicode) << "CID " << E.CID;
  }
}

// The code-page maps against glibc's iconv, key by key.
TEST(PredefinedCMapTest, CodePagesAgreeWithIconv) {
  for (const auto& [LResource, LCodePage] : {std::pair<int, const char*>{kResCMapShiftJIS, "CP932"}, {kResCMapGBK, "CP936"}}) {
    iconv_t LConv = iconv_open("UTF-16BE", LCodePage);
    ASSERT_NE(LConv, reinterpret_cast<iconv_t>(-1)) << LCodePage;
    const TZembraCMap* M = PredefinedCMap(LResource);
    size_t LChecked = 0;
    for (const auto& S : M->Sections()) {
      for (size_t I = 0; I < S->Inputs().size(); ++I) {
        const uint32_t K = S->Inputs()[I];
        if (LResource == kResCMapGBK && K == 0x80) continue;  // the Euro, which glibc's CP936 lacks
        std::string LIn = ValueBytes(K, S->InputSize());
        char LOut[8];
        char* LInPtr = LIn.data();
        char* LOutPtr = LOut;
        size_t LInLeft = LIn.size(), LOutLeft = sizeof(LOut);
        iconv(LConv, nullptr, nullptr, nullptr, nullptr);
        const size_t R = iconv(LConv, &LInPtr, &LInLeft, &LOutPtr, &LOutLeft);
        ASSERT_NE(R, static_cast<size_t>(-1)) << LCodePage << " " << K;
        const std::string LExpected(LOut, sizeof(LOut) - LOutLeft);
        const std::string LGot(reinterpret_cast<const char*>(S->Targets().data()) + I * S->TargetSize(), S->TargetSize());
        EXPECT_EQ(LGot, LExpected) << LCodePage << " " << std::hex << K;
        ++LChecked;
      }
    }
    iconv_close(LConv);
    EXPECT_GT(LChecked, LResource == kResCMapGBK ? 21000u : 7800u);
  }
  EXPECT_EQ(PredefinedCMap(kResCMapGBK)->GetMappingToWord(1, 0x80), 0x20AC);
  EXPECT_EQ(PredefinedCMap(12101), nullptr);
}

}  // namespace
