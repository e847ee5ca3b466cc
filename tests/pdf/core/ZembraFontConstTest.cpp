/*
 * Checks the constant font tables, namely the glyph sets and their codes, the glyph name list, the
 * standard font widths and the Windows-1252 to PDFDocEncoding map, along with the dingbats font
 * and the font family list. Where possible the values are compared with independent sources: iconv
 * for code pages, AFM files for codes and widths, and a Python module for glyph names. Small
 * helpers turn those sources into plain numbers and maps. Tests that depend on files which may not
 * be installed skip themselves or leave out the comparison, while fixed sample values are checked
 * regardless.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraFontConst.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraUtils.h"

using namespace zembra;

namespace {

// The face name is appended directly, so the trailing slash is needed.
const char* const kAFMDir = "/usr/share/fonts/type1/urw-base35/";
const char* const kGlyphListSource = "/usr/lib/python3/dist-packages/fontTools/agl.py";

// One byte of a code page through glibc's iconv; -1 when it has no character.
int IconvByte(const char* ACodePage, uint8_t AByte) {
  // Naming the byte order keeps iconv from writing a byte order mark in front of the character,
  // and it puts the high byte first for the return value. A code page iconv does not know gives
  // -2, which keeps it apart from a byte without a character.
  iconv_t LConv = iconv_open("UTF-16BE", ACodePage);
  if (LConv == reinterpret_cast<iconv_t>(-1)) return -2;
  char LIn[1] = {static_cast<char>(AByte)};
  unsigned char LOut[8];
  char* LInPtr = LIn;
  char* LOutPtr = reinterpret_cast<char*>(LOut);
  size_t LInLeft = 1, LOutLeft = sizeof(LOut);
  const size_t LRes = iconv(LConv, &LInPtr, &LInLeft, &LOutPtr, &LOutLeft);
  // The descriptor is closed before the result is examined, so the failure path releases it as
  // well.
  iconv_close(LConv);
  // Exactly two bytes must have been written, meaning one UTF-16 unit. The call lowers LOutLeft as
  // it writes, from 8 to 6 for one unit.
  if (LRes == static_cast<size_t>(-1) || LOutLeft != sizeof(LOut) - 2) return -1;
  return (LOut[0] << 8) | LOut[1];
}

// "C code ; WX width ; N name ;" lines of an AFM file: name -> (code, width).
std::map<std::string, std::pair<int, int>> ReadAFM(const std::string& AFace) {
  // A file that cannot be opened yields no lines and so an empty map, which callers take as "not
  // installed".
  std::map<std::string, std::pair<int, int>> LResult;
  std::ifstream LIn(kAFMDir + AFace + ".afm");
  std::string LLine;
  while (std::getline(LIn, LLine)) {
    if (LLine.rfind("C ", 0) != 0) continue;
    int LCode = 0;
    double LWidth = 0;
    char LName[64] = {};
    // The limit of 63 leaves room for the terminator in the 64-byte buffer. Glyphs without a code
    // are listed with -1 and stay in the map, so callers that look up by code must filter them.
    // Adding 0.5 before the cast rounds the width to the nearest integer.
    if (std::sscanf(LLine.c_str(), "C %d ; WX %lf ; N %63s", &LCode, &LWidth, LName) == 3)
      LResult[LName] = {LCode, static_cast<int>(LWidth + 0.5)};
  }
  return LResult;
}

// Looks up one width through the whole-table function by placing the name in slot 0 and reading
// slot 0 back. The widths start at zero, so a font for which nothing is written gives 0.
int Width(int32_t AFont, const char* AName) {
  TPDFCharsetNames LNames;
  LNames.fill(".notdef");
  LNames[0] = AName;
  TPDFCharsetWidths LWidths{};
  StandardFontWidths(AFont, LNames, LWidths);
  return static_cast<int>(LWidths[0]);
}

// ---------------------------------------------------------------------------
// The Latin character set against independent sources

TEST(LatinCharacterSetTest, SortedNamesAndCodeCounts) {
  // The counters stand for the Std, Mac, Win and PDF columns in that order. A negative code means
  // the glyph is not in that encoding.
  int LCounts[4] = {};
  for (int I = 0; I < kLatinGlyphCount; ++I) {
    const TLatinGlyph& G = LatinCharacterSet[I];
    // Comparing as std::string orders by content, where the raw pointers would compare addresses.
    // The strict comparison also rules out duplicate names.
    if (I > 0) { EXPECT_LT(std::string(LatinCharacterSet[I - 1].Name), std::string(G.Name)); }
    LCounts[0] += G.Std >= 0;
    LCounts[1] += G.Mac >= 0;
    LCounts[2] += G.Win >= 0;
    LCounts[3] += G.PDF >= 0;
    // Glyph numbers start at 1, so the row at index 0 has number 1.
    EXPECT_EQ(LatinGlyphNumber(G.Name), I + 1);
  }
  EXPECT_EQ(LCounts[0], 149);
  EXPECT_EQ(LCounts[1], 207);
  EXPECT_EQ(LCounts[2], 216);
  EXPECT_EQ(LCounts[3], 229);
  EXPECT_STREQ(LatinCharacterSet[0].Name, "A");
  EXPECT_STREQ(LatinCharacterSet[kLatinGlyphCount - 1].Name, "zero");
}

TEST(LatinCharacterSetTest, UnicodeColumnFollowsTheGlyphList) {
  for (const TLatinGlyph& G : LatinCharacterSet) {
    // The table stores the hyphen's 0x002D for "minus", while the glyph list gives 0x2212, so this
    // row needs its own expectation.
    const uint16_t LExpected = std::string(G.Name) == "minus" ? 0x002D : GlyphNameToUnicode(G.Name);
    EXPECT_EQ(G.Unicode, LExpected) << G.Name;
  }
}

// PDFDocEncoding is checked against the engine's own text-string table,
// WinAnsiEncoding against glibc's CP1252 and MacRomanEncoding against its
// MACINTOSH (which has the Euro where PDF keeps "currency" at 219).
TEST(LatinCharacterSetTest, CodesAgreeWithTheCodePages) {
  std::set<int> LWin, LMac;
  for (const TLatinGlyph& G : LatinCharacterSet) {
    // Undoes the exception for "minus" so that the real character is compared with the code pages.
    const uint16_t LChar = std::string(G.Name) == "minus" ? 0x2212 : G.Unicode;
    // The PDF code is used as an index without a check, so each row must have one; Win and Mac
    // codes may be negative.
    EXPECT_EQ(PDFDocEncodingTable[G.PDF], LChar) << G.Name;
    if (G.Win >= 0) {
      EXPECT_EQ(IconvByte("CP1252", static_cast<uint8_t>(G.Win)), LChar) << G.Name;
      LWin.insert(G.Win);
    }
    if (G.Mac >= 0) {
      EXPECT_EQ(IconvByte("MACINTOSH", static_cast<uint8_t>(G.Mac)), G.Mac == 219 ? 0x20AC : LChar) << G.Name;
      LMac.insert(G.Mac);
    }
  }
  // Every code page byte with a character in the Latin set has its row.
  for (int B = 32; B < 256; ++B) {
    // 0xA0 and 0xAD are left out because WinAnsi reuses "space" and "hyphen" for them without rows
    // of their own, and 0x7F is a control character. Bytes for which iconv has no character return
    // a negative value and drop out.
    const int LWinChar = IconvByte("CP1252", static_cast<uint8_t>(B));
    if (LWinChar > 0 && B != 0x7F && B != 0xA0 && B != 0xAD) { EXPECT_TRUE(LWin.count(B)) << B; }
  }
  // Equals the number of rows with a Mac code counted in the first test, so no two rows share one.
  EXPECT_EQ(LMac.size(), 207u);
  EXPECT_FALSE(LMac.count(202));  // no-break space: "space" by the encoding's own rule
}

// The URW metric twins are encoded in StandardEncoding.
TEST(LatinCharacterSetTest, StandardCodesAgreeWithTheAFMEncoding) {
  const auto LAFM = ReadAFM("NimbusSans-Regular");
  if (LAFM.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  // Turns the map round, from code to name; unencoded glyphs are dropped because they all carry
  // -1.
  std::map<int, std::string> LByCode;
  for (const auto& [LName, LValue] : LAFM)
    if (LValue.first >= 0) LByCode[LValue.first] = LName;
  int LCount = 0;
  for (const TLatinGlyph& G : LatinCharacterSet) {
    if (G.Std < 0) continue;
    ++LCount;
    // Indexing a missing code inserts an empty name, which then shows up as a mismatch.
    EXPECT_EQ(LByCode[G.Std], G.Name) << G.Std;
  }
  // Equal counts close the other direction: the AFM file encodes no glyph that the table lacks.
  EXPECT_EQ(LCount, static_cast<int>(LByCode.size()));
}

// ---------------------------------------------------------------------------
// Base encodings

struct TEncodingCase {
  TPDFEncodingVector Encoding;
  int Code;
  const char* Name;
};

class EncodingGlyphNamesTest : public ::testing::TestWithParam<TEncodingCase> {};

TEST_P(EncodingGlyphNamesTest, NameAtCode) {
  TPDFCharsetNames LNames;
  // Fills the names for all 256 codes, of which each case inspects one.
  BuildEncodingGlyphNames(GetParam().Encoding, LNames);
  EXPECT_EQ(LNames[GetParam().Code], GetParam().Name);
}

// The rows concentrate on codes where the encodings differ. Unused WinAnsi codes above 126 become
// "bullet", but 31 stays ".notdef", and unused Symbol codes give an empty name. Code 39 is
// "quotesingle" in WinAnsi and MacRoman but "quoteright" in Standard. Without a name generator the
// cases are numbered by position, so a row added in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Codes, EncodingGlyphNamesTest,
    ::testing::Values(
        TEncodingCase{peWinAnsi, 32, "space"}, TEncodingCase{peWinAnsi, 160, "space"},
        TEncodingCase{peWinAnsi, 173, "hyphen"}, TEncodingCase{peWinAnsi, 128, "Euro"},
        TEncodingCase{peWinAnsi, 127, "bullet"}, TEncodingCase{peWinAnsi, 129, "bullet"},
        TEncodingCase{peWinAnsi, 157, "bullet"}, TEncodingCase{peWinAnsi, 31, ".notdef"},
        TEncodingCase{peWinAnsi, 39, "quotesingle"}, TEncodingCase{peMacRoman, 202, "space"},
        TEncodingCase{peMacRoman, 219, "currency"}, TEncodingCase{peMacRoman, 240, ".notdef"},
        TEncodingCase{peMacRoman, 39, "quotesingle"}, TEncodingCase{peStandard, 39, "quoteright"},
        TEncodingCase{peStandard, 96, "quoteleft"}, TEncodingCase{peStandard, 164, "fraction"},
        TEncodingCase{peStandard, 128, ".notdef"}, TEncodingCase{pePDFDoc, 160, "Euro"},
        TEncodingCase{pePDFDoc, 0x8A, "minus"}, TEncodingCase{pePDFDoc, 0x18, "breve"},
        TEncodingCase{pePDFDoc, 0xAD, ".notdef"}, TEncodingCase{peMacExpertEncoding, 97, "Asmall"},
        TEncodingCase{peMacExpertEncoding, 190, "AEsmall"}, TEncodingCase{peMacExpertEncoding, 32, "space"},
        TEncodingCase{peMacExpertEncoding, 65, ".notdef"}, TEncodingCase{peSymbol, 97, "alpha"},
        TEncodingCase{peSymbol, 160, "Euro"}, TEncodingCase{peSymbol, 128, ""},
        TEncodingCase{peSymbol, 240, ""}, TEncodingCase{peIdentityH, 65, ".notdef"}));

TEST(SymbolCharacterSetTest, CodesWidthsAndUnicodeValues) {
  // A missing AFM file leaves out just the metric comparison here; the other checks still run.
  const auto LAFM = ReadAFM("StandardSymbolsPS");
  std::set<uint16_t> LValues;
  for (int I = 0; I < kSymbolGlyphCount; ++I) {
    const TSymbolGlyph& G = SymbolCharacterSet[I];
    // The insert reports false for a value already present, so two glyphs may not share a Unicode
    // value.
    EXPECT_TRUE(LValues.insert(G.Unicode).second) << G.Name;
    // Codes 127 to 159, 240 and 255 must stay unused.
    EXPECT_TRUE((G.Code >= 32 && G.Code <= 126) || (G.Code >= 160 && G.Code <= 254 && G.Code != 240)) << G.Name;
    if (!LAFM.empty()) {
      // The assertion has to come first, because at() throws for a missing name.
      ASSERT_TRUE(LAFM.count(G.Name)) << G.Name;
      EXPECT_EQ(LAFM.at(G.Name).first, G.Code) << G.Name;
      EXPECT_EQ(LAFM.at(G.Name).second, G.Width) << G.Name;
    }
  }
  // Delta, Omega and mu map to the increment, ohm and micro signs, not to the Greek letters. The
  // values from 0xF6D9 and 0xF8E5 upward lie in the private use area, where pieces of brackets and
  // serif variants have their place.
  const std::map<std::string, uint16_t> LKnown = {
      {"Delta", 0x2206}, {"Omega", 0x2126}, {"mu", 0x00B5}, {"alpha", 0x03B1}, {"Alpha", 0x0391},
      {"Euro", 0x20AC}, {"minus", 0x2212}, {"arrowvertex", 0xF8E6}, {"bracelefttp", 0xF8F1},
      {"copyrightserif", 0xF6D9}, {"radicalex", 0xF8E5}, {"bracerightbt", 0xF8FE}, {"space", 0x0020}};
  for (const TSymbolGlyph& G : SymbolCharacterSet)
    if (LKnown.count(G.Name)) { EXPECT_EQ(G.Unicode, LKnown.at(G.Name)) << G.Name; }
  for (const TSymbolGlyph& G : SymbolCharacterSet)
    if (std::string(G.Name) == "Alpha") { EXPECT_EQ(G.Code, 65); }
}

TEST(SymbolCharacterSetTest, SymbolGlyphNamesAsUnicodeNames) {
  TPDFCharsetNames LNames;
  // The filler shows whether a slot was written: unused codes have to be emptied, not left alone.
  LNames.fill("x");
  BuildSymbolGlyphNames(peSymbol, LNames);
  EXPECT_EQ(LNames[65], "U+0391");
  EXPECT_EQ(LNames[160], "U+20AC");
  EXPECT_EQ(LNames[240], "");
  // An encoding other than Symbol clears all the names, including those set by the call before.
  BuildSymbolGlyphNames(peWinAnsi, LNames);
  for (const auto& N : LNames) EXPECT_EQ(N, "");
}

TEST(MacExpertSubsetTest, CodesOfThePublishedEncoding) {
  std::set<int> LCodes;
  for (const TMacExpertGlyph& G : MacExpertSubset) {
    EXPECT_TRUE(LCodes.insert(G.Code).second) << G.Name;
    EXPECT_GE(G.Code, 32);
    EXPECT_LE(G.Code, 255);
  }
  EXPECT_EQ(LCodes.size(), 93u);
  // The -1 for "Zsmall" cannot match, since the loop above requires codes of at least 32. The
  // check therefore passes only as long as the subset has no such glyph.
  const std::map<std::string, int> LKnown = {{"Asmall", 97}, {"Zsmall", -1}, {"AEsmall", 190},
                                             {"zerooldstyle", 48}, {"twothirds", 79}, {"space", 32}};
  for (const TMacExpertGlyph& G : MacExpertSubset)
    if (LKnown.count(G.Name)) { EXPECT_EQ(G.Code, LKnown.at(G.Name)) << G.Name; }
}

// ---------------------------------------------------------------------------
// Widths of the standard fonts

TEST(StandardFontWidthsTest, OrientationValues) {
  // The loops over fonts rely on consecutive values in each family, here the four Courier faces.
  for (int32_t F = sfCourier; F <= sfCourierOblique; ++F)
    for (const TLatinGlyph& G : LatinCharacterSet) EXPECT_EQ(Width(F, G.Name), 600) << F << G.Name;
  EXPECT_EQ(Width(sfHelvetica, "A"), 667);
  EXPECT_EQ(Width(sfHelveticaOblique, "A"), 667);
  EXPECT_EQ(Width(sfHelveticaBold, "A"), 722);
  EXPECT_EQ(Width(sfHelveticaBoldOblique, "A"), 722);
  EXPECT_EQ(Width(sfTimesRoman, "A"), 722);
  EXPECT_EQ(Width(sfTimesBold, "A"), 722);
  EXPECT_EQ(Width(sfTimesItalic, "A"), 611);
  EXPECT_EQ(Width(sfTimesBoldItalic, "A"), 667);
  for (int32_t F = sfHelvetica; F <= sfHelveticaOblique; ++F) EXPECT_EQ(Width(F, "Euro"), 556);
  for (int32_t F = sfTimesRoman; F <= sfTimesBoldItalic; ++F) EXPECT_EQ(Width(F, "Euro"), 500);
  EXPECT_EQ(Width(sfSymbol, "Euro"), 750);
  EXPECT_EQ(Width(sfHelvetica, "AE"), 1000);
  EXPECT_EQ(Width(sfHelvetica, "space"), 278);
  EXPECT_EQ(Width(sfTimesRoman, "a"), 444);
  EXPECT_EQ(Width(sfSymbol, "space"), 250);
  EXPECT_EQ(Width(sfHelvetica, "fraction"), 167);  // Adobe's metric; the URW twin has 278
}

TEST(StandardFontWidthsTest, AgreeWithTheMetricTwins) {
  // The order follows the font numbers, with index F standing for font F + 1. Bold italic comes
  // before italic in the first two families but after it in the Roman family, so sorting the list
  // would compare the wrong faces.
  const char* const LFaces[12] = {
      "NimbusMonoPS-Regular", "NimbusMonoPS-Bold", "NimbusMonoPS-BoldItalic", "NimbusMonoPS-Italic",
      "NimbusSans-Regular",   "NimbusSans-Bold",   "NimbusSans-BoldItalic",   "NimbusSans-Italic",
      "NimbusRoman-Regular",  "NimbusRoman-Bold",  "NimbusRoman-Italic",      "NimbusRoman-BoldItalic"};
  for (int F = 0; F < 12; ++F) {
    const auto LAFM = ReadAFM(LFaces[F]);
    if (LAFM.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    for (const TLatinGlyph& G : LatinCharacterSet) {
      // Indexes 4 to 7 are the sans faces, where "fraction" is 167 in the engine and 278 in the
      // twin.
      const bool LKnownDifference = F >= 4 && F < 8 && std::string(G.Name) == "fraction";
      if (!LKnownDifference) { EXPECT_EQ(Width(F + 1, G.Name), LAFM.at(G.Name).second) << LFaces[F] << " " << G.Name; }
    }
  }
}

TEST(StandardFontWidthsTest, UnknownNamesAndFonts) {
  TPDFCharsetNames LNames;
  BuildEncodingGlyphNames(peWinAnsi, LNames);
  TPDFCharsetWidths LWidths;
  // No real width is negative, so -1 reveals entries that were not written.
  LWidths.fill(-1);
  StandardFontWidths(sfHelvetica, LNames, LWidths);
  EXPECT_EQ(LWidths[65], 667);
  EXPECT_EQ(LWidths[32], 278);
  // A slot whose name has no width in the font gets 750. The empty Symbol name at 128 below is
  // treated the same way.
  EXPECT_EQ(LWidths[0], 750);
  LWidths.fill(-1);
  StandardFontWidths(sfZapfDingbats, LNames, LWidths);
  StandardFontWidths(0, LNames, LWidths);
  // Neither sfZapfDingbats nor font number 0 may change the array, so one check after both calls
  // is enough.
  for (double W : LWidths) EXPECT_EQ(W, -1);
  BuildEncodingGlyphNames(peSymbol, LNames);
  StandardFontWidths(sfSymbol, LNames, LWidths);
  EXPECT_EQ(LWidths[97], 631);  // alpha
  EXPECT_EQ(LWidths[128], 750);
}

// ---------------------------------------------------------------------------
// Glyph names

// Every name of the published list, read from the copy python3-fonttools
// ships, gives the list's (first) code point.
TEST(GlyphListTest, EveryPublishedName) {
  std::ifstream LIn(kGlyphListSource);
  if (!LIn) GTEST_SKIP() << kGlyphListSource << " missing (python3-fonttools)";
  std::string LLine;
  // Entries count from the line after the opening "_aglText = " up to the closing triple quote.
  // Code before and after that text could also contain semicolons and must not be parsed.
  bool LInList = false;
  int LCount = 0;
  while (std::getline(LIn, LLine)) {
    if (LLine.rfind("_aglText = ", 0) == 0) {
      LInList = true;
      continue;
    }
    if (!LInList) continue;
    if (LLine.rfind("\"\"\"", 0) == 0) break;
    if (LLine.empty() || LLine[0] == '#') continue;
    const size_t LSemi = LLine.find(';');
    ASSERT_NE(LSemi, std::string::npos) << LLine;
    const std::string LName = LLine.substr(0, LSemi);
    // Takes the first four hex digits after the semicolon. For an entry ending in ";05D3 05B2" the
    // value is 0x05D3 and the rest of the sequence is ignored.
    const uint16_t LValue = static_cast<uint16_t>(std::stoul(LLine.substr(LSemi + 1, 4), nullptr, 16));
    EXPECT_EQ(GlyphNameToUnicode(LName), LValue) << LName;
    ++LCount;
  }
  // Without this total the test would pass even if the list were not found in the file.
  EXPECT_EQ(LCount, 4281);
}

TEST(GlyphListTest, LookupsAndMisses) {
  EXPECT_EQ(GlyphListData().size(), 62992u);
  EXPECT_EQ(GlyphNameToUnicode("A"), 0x0041);
  EXPECT_EQ(GlyphNameToUnicode("Euro"), 0x20AC);
  EXPECT_EQ(GlyphNameToUnicode("minus"), 0x2212);
  EXPECT_EQ(GlyphNameToUnicode("zukatakana"), 0x30BA);
  EXPECT_EQ(GlyphNameToUnicode("dalethatafpatah"), 0x05D3);
  // The numbered dingbat names are not in the list, although "a" by itself is, so a name matching
  // just at its start must not count.
  for (int I = 1; I <= 191; ++I) EXPECT_EQ(GlyphNameToUnicode("a" + std::to_string(I)), 0) << I;
  EXPECT_EQ(GlyphNameToUnicode(""), 0);
  EXPECT_EQ(GlyphNameToUnicode("1A"), 0);
  // "[" directly follows "Z" in ASCII, which tests the edge of the letter range for the first
  // character.
  EXPECT_EQ(GlyphNameToUnicode("[A"), 0);
  EXPECT_EQ(GlyphNameToUnicode("a"), 0x0061);
  EXPECT_EQ(GlyphNameToUnicode("zzzzz"), 0);
  EXPECT_EQ(GlyphNameToUnicode("Zzzzz"), 0);
  EXPECT_EQ(GlyphNameToUnicode("EURO"), 0);  // case matters: "Euro" and "euro" are listed
  // The view has length 2, so the zero byte is part of the name and must prevent a match with "A".
  EXPECT_EQ(GlyphNameToUnicode(std::string_view("A\0", 2)), 0);
}

TEST(GlyphListTest, UnicodeToNamesAndCodes) {
  EXPECT_EQ(UnicodeToWinAnsiCode(0x20AC), 128);
  EXPECT_EQ(UnicodeToWinAnsiCode(0x002D), 45);
  // 0 means the character has no WinAnsi code. U+2212 is such a case, although the table's "minus"
  // row shares U+002D with the hyphen.
  EXPECT_EQ(UnicodeToWinAnsiCode(0x0141), 0);
  EXPECT_EQ(UnicodeToWinAnsiCode(0x2212), 0);
  // A character without a glyph name leaves the argument as it was, so callers have to set a
  // default beforehand.
  ByteString LName = "unchanged";
  UnicodeToGlyphName(0x002D, LName);
  EXPECT_EQ(LName, "hyphen");
  UnicodeToGlyphName(0x2212, LName);
  EXPECT_EQ(LName, "minus");
  UnicodeToGlyphName(0x03B1, LName);
  EXPECT_EQ(LName, "alpha");
  LName = "unchanged";
  UnicodeToGlyphName(0x4E00, LName);
  EXPECT_EQ(LName, "unchanged");
}

TEST(GlyphListTest, EncodingToUnicodeAndByteCodes) {
  TPDFCharsetNames LNames;
  BuildEncodingGlyphNames(peStandard, LNames);
  // Standard encoding leaves the low codes without glyphs, so these slots can hold the special
  // names without disturbing the codes checked later.
  LNames[1] = "CID:8364";   // a Unicode value in decimal: the Euro
  LNames[2] = "CID:abc";    // not a number: no code, no failure
  LNames[3] = "CID:70000";  // beyond 16 bits
  TPDFCharsetWide LChars;
  EncodingToUnicode(LNames, LChars);
  EXPECT_EQ(LChars[39], 0x2019);
  EXPECT_EQ(LChars[0], 0);
  TPDFCharsetNames LCodes;
  EncodingToByteCodes(LNames, LCodes);
  // Code 39 goes through two steps: "quoteright" is U+2019, and that character is byte 0x92 in
  // Windows-1252.
  EXPECT_EQ(LCodes[39], "\x92");
  EXPECT_EQ(LCodes[65], "A");
  EXPECT_EQ(LCodes[1], "\x80");
  // A name without a character gives a string of one zero byte, not an empty one. For 70000 this
  // also shows that the number is not cut down to 16 bits, which would give 4464.
  EXPECT_EQ(LCodes[2], ByteString(1, '\0'));
  EXPECT_EQ(LCodes[3], ByteString(1, '\0'));
  EXPECT_EQ(LCodes[0], ByteString(1, '\0'));
}

TEST(DifferencesTest, NumbersSetTheCodeNamesAdvanceIt) {
  TPDFStructure LStructure;
  TPDFArray* LDiff = LStructure.NewArray();
  // The number sets the current code and each name takes it and moves on by one: "space" 32, "a"
  // 33, "b" 34. The string between them neither writes nor advances. After 255, "beyond" would
  // land on 256 and is dropped.
  LDiff->Add(LStructure.NewNumeric(32));
  LDiff->Add(LStructure.NewName("space"));
  LDiff->Add(LStructure.NewName("a"));
  LDiff->Add(LStructure.NewString("ignored", smLiteral));
  LDiff->Add(LStructure.NewName("b"));
  LDiff->Add(LStructure.NewNumeric(255));
  LDiff->Add(LStructure.NewName("last"));
  LDiff->Add(LStructure.NewName("beyond"));
  LDiff->Add(LStructure.NewNumeric(300));
  LDiff->Add(LStructure.NewName("far"));
  // The name at -1 is dropped but still advances the code, so the next name lands on 0.
  LDiff->Add(LStructure.NewNumeric(-1));
  LDiff->Add(LStructure.NewName("negative"));
  LDiff->Add(LStructure.NewName("zero"));
  TPDFCharsetNames LNames;
  LNames.fill(".notdef");
  ApplyDifferences(LNames, LDiff);
  EXPECT_EQ(LNames[32], "space");
  EXPECT_EQ(LNames[33], "a");
  EXPECT_EQ(LNames[34], "b");
  EXPECT_EQ(LNames[255], "last");
  EXPECT_EQ(LNames[0], "zero");
  EXPECT_EQ(LNames[35], ".notdef");
  // A null array is accepted and means there are no differences to apply.
  ApplyDifferences(LNames, nullptr);
}

// ---------------------------------------------------------------------------
// The code page 1252 permutation

TEST(WinAnsiToPDFDocTest, OneToOneAndCharacterPreserving) {
  const uint8_t* LMap = WinAnsiToPDFDocTable();
  std::set<int> LImage;
  int LChanged = 0;
  for (int B = 0; B < 256; ++B) {
    LImage.insert(LMap[B]);
    LChanged += LMap[B] != B;
    // A byte whose character PDFDocEncoding has goes to that code.
    const int LChar = IconvByte("CP1252", static_cast<uint8_t>(B));
    // Control bytes are left out because they may be displaced: 0x88 (circumflex) takes 0x1A and
    // 0x98 (tilde) takes 0x1F, so the bytes 0x1A and 0x1F move elsewhere.
    if (B >= 0x20 && LChar > 0 && PDFDocCodeOf(static_cast<char16_t>(LChar)) >= 0) {
      EXPECT_EQ(LMap[B], PDFDocCodeOf(static_cast<char16_t>(LChar))) << B;
    }
  }
  // 256 different results from 256 bytes make the map a permutation, so it can be reversed without
  // loss.
  EXPECT_EQ(LImage.size(), 256u);
  EXPECT_EQ(LChanged, 34);
  // Moves can form chains: 0x80 is the Euro and goes to 0xA0, which pushes the byte 0xA0 on to the
  // free code 0x9A.
  const int LLeftOver[][2] = {{0x1A, 0x9F}, {0x1F, 0x87}, {0x81, 0x8A}, {0x8D, 0x93}, {0x8F, 0x94},
                              {0x90, 0x95}, {0x9D, 0xAD}, {0xA0, 0x9A}, {0xAD, 0x9B}, {0x88, 0x1A},
                              {0x98, 0x1F}, {0x80, 0xA0}, {0x95, 0x80}};
  for (const auto& P : LLeftOver) EXPECT_EQ(LMap[P[0]], P[1]) << P[0];
  EXPECT_EQ(WinAnsiToPDFDocEncoding("Plain ASCII"), "Plain ASCII");
  EXPECT_EQ(WinAnsiToPDFDocEncoding("\xFE\xFF\xA0"), "\xFE\xFF\xA0");
  EXPECT_EQ(WinAnsiToPDFDocEncoding("\xA0"), "\x9A");
}

TEST(DingbatsFontTest, TrueTypeWithTheDingbatCodes) {
  const ByteString LFont = LoadDingbatsFontData();
  ASSERT_GT(LFont.size(), 10000u);
  // These four bytes are the version number that opens a TrueType font file. The explicit length
  // is needed because the literal contains zeros.
  EXPECT_EQ(LFont.substr(0, 4), ByteString("\x00\x01\x00\x00", 4));
  EXPECT_NE(LFont.find("glyf"), ByteString::npos);
  EXPECT_NE(LFont.find("cmap"), ByteString::npos);
  // Outlines must be in "glyf" form; a "CFF " tag would mean PostScript outlines.
  EXPECT_EQ(LFont.find("CFF "), ByteString::npos);
}

}  // namespace

// The engine's family list is the font layer's, kept per character set: the
// same list object on every call, sorted without regard to case, no name twice.
TEST(FontFamilyListTest, SortedUniqueAndKeptPerCharacterSet) {
  const zembra::TZembraStringList& Ansi = zembra::GetFontFamilyList(0);
  // Comparing addresses proves that the same object is returned, not merely an equal list.
  EXPECT_EQ(&Ansi, &zembra::GetFontFamilyList(0));
  if (Ansi.Count() == 0) GTEST_SKIP() << "no TrueType or OpenType face is installed";
  std::set<std::string> Seen;
  std::string Previous;
  for (int32_t I = 0; I < Ansi.Count(); ++I) {
    std::string Name = Ansi[I];
    std::string Folded = Name;
    // The detour through unsigned char is required, because std::tolower is undefined for negative
    // values other than EOF.
    for (char& C : Folded) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    EXPECT_TRUE(Seen.insert(Folded).second) << Name;
    // Equality is allowed here because the insert above already reports duplicates. The empty
    // starting value sorts before any name.
    EXPECT_LE(Previous, Folded) << Name;
    Previous = Folded;
  }
  EXPECT_TRUE(Seen.count("dejavu sans")) << "fonts-dejavu-core gives DejaVu Sans";
  // An unknown character set gives an empty list, not a failure.
  EXPECT_EQ(zembra::GetFontFamilyList(12345).Count(), 0);
}
