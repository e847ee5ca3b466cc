/*
 * Checks the conversions between UTF-8, UTF-16, UCS-2, PDF text strings, PDFDocEncoding and the
 * system code page by comparing their exact output units. The malformed UTF-8 cases run as a
 * parameterized test, while the other tables are looped over inside one test, where a streamed
 * name or number tells which row failed. Expected bytes are built from numbers, because many
 * contain zeros or values above 0x7F. The system code page is state shared by the tests at the
 * end, so their fixture puts it back to 1252 after each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "platform/CodePages.h"

using namespace zembra;

namespace {

// Taking int values lets a list hold numbers above 0x7F without a narrowing error where char is
// signed. Zero bytes are kept too: {0xD8, 0x3D, 0xDE, 0x00} gives four bytes, where a plain
// literal would end at the zero.
ByteString Bytes(std::initializer_list<int> AList) {
  ByteString LResult;
  for (int B : AList) LResult.push_back(static_cast<char>(B));
  return LResult;
}

// The bytes of a wide string in memory order (first byte low).
ByteString UnitBytes(const WideString& AUnits) {
  ByteString LResult;
  for (char16_t U : AUnits) {
    // Splitting by value makes the result independent of the host's byte order. A unit holding
    // 0x3DD8 gives D8 3D, which is how big-endian output can be compared byte by byte.
    LResult.push_back(static_cast<char>(U & 0xFF));
    LResult.push_back(static_cast<char>(U >> 8));
  }
  return LResult;
}

// ---------------------------------------------------------------------------
// UTF-8 decoding, one case per kind of malformed input

struct TUTF8Case {
  // Becomes the suffix of the generated test name, so it must be unique in the table and use
  // letters, digits and underscores.
  const char* Name;
  ByteString Input;
  WideString Expected;  // under emReplace
};

class UTF8DecodeTest : public ::testing::TestWithParam<TUTF8Case> {};

TEST_P(UTF8DecodeTest, ReplacesMalformedSequences) {
  const TUTF8Case& C = GetParam();
  WideString LOut;
  EXPECT_TRUE(ConvertUTF8ToUTF16(C.Input, LOut, false, ufUTF16LE, bmStrip, emReplace));
  // Validity is derived from the expected text: a U+FFFD there means IsValidUTF8 must be false.
  // This holds even for EF BF BD, which encodes U+FFFD itself.
  EXPECT_EQ(LOut, C.Expected);
  // Anything that needed a replacement is not valid UTF-8.
  EXPECT_EQ(IsValidUTF8(C.Input), C.Expected.find(u'\uFFFD') == WideString::npos) << C.Name;
}

// The number of replacements shows how many bytes each error uses up. C3 41 gives one U+FFFD and
// no "A", so a bad second byte goes with its lead. ED A0 80 gives two: one for ED A0 and one for
// the leftover 80. F4 90 80 80 gives three in the same way. C0 and F5 are rejected alone, so the
// byte after them gets its own replacement.
INSTANTIATE_TEST_SUITE_P(
    Table, UTF8DecodeTest,
    ::testing::Values(
        TUTF8Case{"ascii", "Ab", u"Ab"},
        TUTF8Case{"two_byte", Bytes({0xC3, 0xA9}), u"\u00E9"},
        TUTF8Case{"overlong", Bytes({0xC0, 0xAF}), u"\uFFFD\uFFFD"},
        TUTF8Case{"surrogate", Bytes({0xED, 0xA0, 0x80}), u"\uFFFD\uFFFD"},
        TUTF8Case{"above_10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD"},
        TUTF8Case{"nonchar_FFFE", Bytes({0xEF, 0xBF, 0xBE}), u"\uFFFD"},
        TUTF8Case{"nonchar_FDD0", Bytes({0xEF, 0xB7, 0x90}), u"\uFFFD"},
        TUTF8Case{"four_byte", Bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
        TUTF8Case{"truncated_three", Bytes({0x41, 0xE2, 0x82}), u"A\uFFFD\uFFFD"},
        TUTF8Case{"truncated_four_n2", Bytes({0xF0, 0x9F, 0x98}), u"\uFFFD\uFFFD"},
        TUTF8Case{"truncated_four_n1", Bytes({0xF0, 0x9F}), u"\uFFFD\uFFFD"},
        TUTF8Case{"bad_second_of_two", Bytes({0xC3, 0x41}), u"\uFFFD"},
        TUTF8Case{"bad_third", Bytes({0xE2, 0x82, 0x41}), u"\uFFFD"},
        TUTF8Case{"F5_lead", Bytes({0xF5, 0x80}), u"\uFFFD\uFFFD"},
        TUTF8Case{"replacement_char_itself", Bytes({0xEF, 0xBF, 0xBD}), u"\uFFFD"},
        TUTF8Case{"empty", "", u""}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ---------------------------------------------------------------------------
// Error modes

struct TErrorCase {
  TUnicodeErrorMode Mode;
  bool Result;
  // Compared even when the call fails, because the two stopping modes differ in what they leave
  // behind.
  WideString Expected;
};

TEST(ConvertUTF8ToUTF16Test, ErrorModes) {
  // C0 cannot start a valid sequence and is used up alone, so "B" survives in the modes that go
  // on. The letters on both sides show whether the text before and after the error is kept.
  const ByteString LInput = "A" + Bytes({0xC0}) + "B";
  const std::vector<TErrorCase> LCases = {
      {emStopClear, false, u""},
      {emStop, false, u"A"},
      {emSkip, true, u"AB"},
      {emReplace, true, u"A\uFFFDB"},
      {emKeep, true, u"A\uFFFDB"},
  };
  for (const auto& C : LCases) {
    // The old content must be gone in every mode, including those that return false, so a
    // conversion that appended to its output would fail here.
    WideString LOut = u"junk";
    EXPECT_EQ(ConvertUTF8ToUTF16(LInput, LOut, false, ufUTF16LE, bmKeep, C.Mode), C.Result) << int(C.Mode);
    EXPECT_EQ(LOut, C.Expected) << int(C.Mode);
  }
  // emStopClear keeps a written mark only.
  WideString LOut;
  EXPECT_FALSE(ConvertUTF8ToUTF16(LInput, LOut, false, ufUTF16LE, bmWrite, emStopClear));
  EXPECT_EQ(LOut, u"\uFEFF");
}

TEST(ConvertUTF8ToUTF16Test, FailedCalls) {
  // The input is plain ASCII and the mode is emReplace, so no malformed data can cause the
  // failure: it comes from the arguments alone. Those are ufNone as source or target form, or the
  // boolean set to true. That boolean follows the output in ConvertUTF8ToUTF16 but the form in
  // ConvertUTF16ToUTF8.
  WideString LOut;
  EXPECT_FALSE(ConvertUTF8ToUTF16("A", LOut, true, ufUTF16LE, bmKeep, emReplace));
  EXPECT_FALSE(ConvertUTF8ToUTF16("A", LOut, false, ufNone, bmKeep, emReplace));
  ByteString LBytes;
  EXPECT_FALSE(ConvertUTF16ToUTF8(u"A", LBytes, ufNone, false, bmKeep, emReplace));
  EXPECT_FALSE(ConvertUTF16ToUTF8(u"A", LBytes, ufUTF16LE, true, bmKeep, emReplace));
  EXPECT_FALSE(ConvertUTF16ToUTF16(u"A", LOut, ufNone, ufUTF16LE, bmKeep, emReplace));
  EXPECT_FALSE(ConvertUTF16ToUTF16(u"A", LOut, ufUTF16LE, ufNone, bmKeep, emReplace));
}

// ---------------------------------------------------------------------------
// Byte-order marks

struct TBOMCase {
  const char* Name;
  ByteString Input;
  TBOMMode Mode;
  WideString Expected;
};

TEST(ConvertUTF8ToUTF16Test, ByteOrderMarks) {
  const ByteString LBOM = Bytes({0xEF, 0xBB, 0xBF});
  // A mark counts as one only at the very start: after "A" the same three bytes are kept as the
  // character U+FEFF even under bmStrip. bmWrite guarantees one mark whether or not the input had
  // it, so a marked input does not end up with two, and empty input gives the mark alone.
  const std::vector<TBOMCase> LCases = {
      {"strip_drops", LBOM + "A", bmStrip, u"A"},
      {"keep_keeps", LBOM + "A", bmKeep, u"\uFEFFA"},
      {"write_one_mark", LBOM + "A", bmWrite, u"\uFEFFA"},
      {"write_adds_mark", "A", bmWrite, u"\uFEFFA"},
      {"write_empty_input", "", bmWrite, u"\uFEFF"},
      {"strip_inner_kept", "A" + LBOM, bmStrip, u"A\uFEFF"},
      {"strip_no_mark", "A", bmStrip, u"A"},
  };
  for (const auto& C : LCases) {
    WideString LOut;
    EXPECT_TRUE(ConvertUTF8ToUTF16(C.Input, LOut, false, ufUTF16LE, C.Mode, emReplace)) << C.Name;
    EXPECT_EQ(LOut, C.Expected) << C.Name;
  }
}

TEST(ConvertUTF16ToUTF8Test, ByteOrderMarksAndSurrogates) {
  // One output string serves all the calls below, so each comparison also proves that the previous
  // result was replaced.
  ByteString LOut;
  EXPECT_TRUE(ConvertUTF16ToUTF8(u"A", LOut, ufUTF16LE, false, bmWrite, emReplace));
  EXPECT_EQ(LOut, Bytes({0xEF, 0xBB, 0xBF, 0x41}));
  EXPECT_TRUE(ConvertUTF16ToUTF8(u"\uFEFFA", LOut, ufUTF16LE, false, bmStrip, emReplace));
  EXPECT_EQ(LOut, "A");
  EXPECT_TRUE(ConvertUTF16ToUTF8(u"\U0001F600", LOut, ufUTF16LE, false, bmStrip, emReplace));
  EXPECT_EQ(LOut, Bytes({0xF0, 0x9F, 0x98, 0x80}));
  // Lone surrogates: a low one alone, a high one at the end, a high one
  // followed by a non-surrogate (both units used up).
  const WideString LLoneLow(1, char16_t(0xDC00));
  const WideString LHighAtEnd = u"A" + WideString(1, char16_t(0xD83D));
  const WideString LHighThenA = WideString(1, char16_t(0xD83D)) + u"A";
  EXPECT_TRUE(ConvertUTF16ToUTF8(LLoneLow, LOut, ufUTF16LE, false, bmStrip, emReplace));
  EXPECT_EQ(LOut, Bytes({0xEF, 0xBF, 0xBD}));
  EXPECT_TRUE(ConvertUTF16ToUTF8(LHighAtEnd, LOut, ufUTF16LE, false, bmStrip, emReplace));
  EXPECT_EQ(LOut, "A" + Bytes({0xEF, 0xBF, 0xBD}));
  EXPECT_TRUE(ConvertUTF16ToUTF8(LHighThenA, LOut, ufUTF16LE, false, bmStrip, emReplace));
  EXPECT_EQ(LOut, Bytes({0xEF, 0xBF, 0xBD}));
}

TEST(ConvertUTF16ToUTF16Test, TargetForms) {
  WideString LOut;
  // U+1F600 as UTF-16BE: bytes D8 3D DE 00.
  EXPECT_TRUE(ConvertUTF16ToUTF16(u"\U0001F600", LOut, ufUTF16LE, ufUTF16BE, bmKeep, emReplace));
  EXPECT_EQ(UnitBytes(LOut), Bytes({0xD8, 0x3D, 0xDE, 0x00}));
  // UCS-2 cannot hold it: the error mode decides.
  EXPECT_TRUE(ConvertUTF16ToUTF16(u"\U0001F600", LOut, ufUTF16LE, ufUCS2LE, bmKeep, emReplace));
  // One replacement for the whole pair, because the source is read as UTF-16 and the character is
  // rejected as one code point. Reading the same two units as UCS-2, further down, gives two.
  EXPECT_EQ(LOut, u"\uFFFD");
  // The leading "a" shows that text converted before the unfit character stays, both when it is
  // skipped and when the conversion stops.
  EXPECT_TRUE(ConvertUTF16ToUTF16(u"a\U0001F600", LOut, ufUTF16LE, ufUCS2LE, bmKeep, emSkip));
  EXPECT_EQ(LOut, u"a");
  EXPECT_FALSE(ConvertUTF16ToUTF16(u"a\U0001F600", LOut, ufUTF16LE, ufUCS2LE, bmKeep, emStop));
  EXPECT_EQ(LOut, u"a");
  // UCS-2 sources treat every surrogate unit as malformed.
  EXPECT_TRUE(ConvertUTF16ToUTF16(u"\U0001F600", LOut, ufUCS2LE, ufUTF16LE, bmKeep, emReplace));
  EXPECT_EQ(LOut, u"\uFFFD\uFFFD");
  // Big-endian in, little-endian out, with the mark written in the target's order.
  const WideString LBE = {char16_t(0x4100), char16_t(0xB103)};  // "A", alpha as BE units
  EXPECT_TRUE(ConvertUTF16ToUTF16(LBE, LOut, ufUTF16BE, ufUTF16LE, bmWrite, emReplace));
  EXPECT_EQ(LOut, u"\uFEFFA\u03B1");
  EXPECT_TRUE(ConvertUTF16ToUTF16(u"A", LOut, ufUTF16LE, ufUCS2BE, bmWrite, emReplace));
  EXPECT_EQ(UnitBytes(LOut), Bytes({0xFE, 0xFF, 0x00, 0x41}));
  // The source may be the destination.
  LOut = u"xy";
  // A conversion that cleared its output before reading its input would return an empty string
  // here.
  EXPECT_TRUE(ConvertUTF16ToUTF16(LOut, LOut, ufUTF16LE, ufUTF16LE, bmKeep, emReplace));
  EXPECT_EQ(LOut, u"xy");
}

TEST(ConvertUTF16ToUTF8Test, RoundTripsEveryValidCodePointSample) {
  // Covers each code point up to U+0800, which takes in the one-byte and two-byte forms, then
  // samples in steps of 97. As 97 is odd, the low bits keep changing instead of hitting the same
  // position in each block.
  for (uint32_t LCp = 1; LCp <= 0x10FFFF; LCp += (LCp < 0x800 ? 1 : 97)) {
    // These do not survive the round trip: surrogates are not characters, noncharacters such as
    // U+FDD0 or U+1FFFE are replaced, U+FFFD counts as invalid, and a leading U+FEFF is removed as
    // a mark.
    if ((LCp >= 0xD800 && LCp <= 0xDFFF) || (LCp >= 0xFDD0 && LCp <= 0xFDEF) || (LCp & 0xFFFF) >= 0xFFFE ||
        LCp == 0xFFFD || LCp == 0xFEFF)
      continue;
    WideString LWide;
    if (LCp > 0xFFFF) {
      // Splits the offset above 0x10000 into ten high and ten low bits. For U+1F600 the offset is
      // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      LWide.push_back(static_cast<char16_t>(0xD800 + ((LCp - 0x10000) >> 10)));
      LWide.push_back(static_cast<char16_t>(0xDC00 + ((LCp - 0x10000) & 0x3FF)));
    } else {
      LWide.push_back(static_cast<char16_t>(LCp));
    }
    const ByteString LUtf8 = WideToUTF8(LWide);
    // Asserting ends the loop at the first bad code point, which avoids thousands of repeated
    // failures.
    ASSERT_TRUE(IsValidUTF8(LUtf8)) << std::hex << LCp;
    ASSERT_EQ(UTF8ToWide(LUtf8), LWide) << std::hex << LCp;
  }
}

// ---------------------------------------------------------------------------
// PDF text strings

struct TTextStringCase {
  const char* Name;
  WideString Text;
  // Asks for UTF-16BE even if PDFDocEncoding could hold the text. Empty text still gives an empty
  // string, without a mark.
  bool Force;
  ByteString Expected;
};

TEST(PDFTextStringTest, WideToPDFTextString) {
  // One character outside PDFDocEncoding moves the whole string to UTF-16BE behind FE FF. In the
  // marker case the units 0xE702 and 0xF800 are dropped and two of the three letters remain; with
  // 0xE701, tested further down through WideToUTF8, one letter remains.
  const std::vector<TTextStringCase> LCases = {
      {"doc_encoding", u"Ab", false, "Ab"},
      {"alpha", u"\u03B1", false, Bytes({0xFE, 0xFF, 0x03, 0xB1})},
      {"mixed_goes_unicode", u"A\u03B1", false, Bytes({0xFE, 0xFF, 0x00, 0x41, 0x03, 0xB1})},
      {"forced", u"Ab", true, Bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0x62})},
      {"empty", u"", false, ""},
      {"empty_forced", u"", true, ""},
      {"euro_and_bullet", u"\u20AC\u2022", false, Bytes({0xA0, 0x80})},
      {"length_marker_stripped", WideString{char16_t(0xE702), char16_t(0xF800), u'a', u'b', u'c'}, false, "ab"},
      {"lone_surrogate_replaced", WideString{char16_t(0xDC00), u'a'}, false,
       Bytes({0xFE, 0xFF, 0xFF, 0xFD, 0x00, 0x61})},
      // A high surrogate takes the next unit with it.
      {"high_surrogate_takes_next", WideString{char16_t(0xD800), u'a', u'b'}, false,
       Bytes({0xFE, 0xFF, 0xFF, 0xFD, 0x00, 0x62})},
      {"leading_feff_single_mark", u"\uFEFF\u03B1", false, Bytes({0xFE, 0xFF, 0x03, 0xB1})},
  };
  for (const auto& C : LCases) EXPECT_EQ(WideToPDFTextString(C.Text, C.Force), C.Expected) << C.Name;
}

TEST(PDFTextStringTest, PDFTextStringToWide) {
  // The leading bytes choose the decoder: FE FF for big-endian, FF FE for little-endian, EF BB BF
  // for UTF-8, anything else PDFDocEncoding. An incomplete mark such as EF BB or a single FE is
  // therefore read as ordinary characters. The two UTF-16 orders treat an odd last byte
  // differently, as the rows show.
  const std::vector<std::pair<ByteString, WideString>> LCases = {
      {Bytes({0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D}), u"A\uFFFD"},
      {Bytes({0xFF, 0xFE, 0x41, 0x00}), u"A"},
      {Bytes({0xFF, 0xFE, 0x41, 0x00, 0x42}), u"A"},  // odd last byte dropped
      {Bytes({0x80}), u"\u2022"},
      {Bytes({0xFE, 0xFF, 0x00, 0x41, 0x20}), u"A\u2000"},  // odd byte becomes a high byte
      {Bytes({0xFE, 0xFF, 0x00, 0x41, 0x4E}), u"A\u4E00"},
      {Bytes({0xFE, 0xFF, 0x00, 0x41, 0x00}), WideString(u"A") + char16_t(0)},
      {Bytes({0xFE, 0xFF, 0x00, 0x41}), u"A"},
      {Bytes({0xFE, 0xFF}), u""},
      {Bytes({0xEF, 0xBB, 0xBF, 0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}), u"A\u00E9\u20AC"},  // UTF-8
      {Bytes({0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
      {Bytes({0xEF, 0xBB, 0xBF, 0x41, 0xFF}), u"A\uFFFD"},
      {Bytes({0xEF, 0xBB, 0xBF}), u""},
      {Bytes({0xEF, 0xBB}), u"\u00EF\u00BB"},  // no mark: PDFDocEncoding
      {"", u""},
      {Bytes({0xFE}), u"\u00FE"},
      {Bytes({0x16, 0x9F, 0xAD, 0xA0}), u"\u0017\uFFFD\uFFFD\u20AC"},
      {"Plain", u"Plain"},
  };
  for (const auto& [LIn, LOut] : LCases) EXPECT_EQ(PDFTextStringToWide(LIn), LOut);
  EXPECT_EQ(PDFTextStringToUTF8(Bytes({0xFE, 0xFF, 0x00, 0xE9})), Bytes({0xC3, 0xA9}));
  EXPECT_EQ(PDFTextStringToUTF8(Bytes({0x80})), Bytes({0xE2, 0x80, 0xA2}));
}

// Text that would begin like a byte order mark in PDFDocEncoding is written
// as UTF-16, so that it reads back as it was.
TEST(PDFTextStringTest, TextLikeAByteOrderMarkIsWrittenAsUnicode) {
  // In PDFDocEncoding these characters would be the bytes FE FF, FF FE and EF BB BF, and a reader
  // would pick the wrong decoder.
  for (const WideString LText : {u"\u00FE\u00FFab", u"\u00FF\u00FEab", u"\u00EF\u00BB\u00BFab"}) {
    const ByteString LBytes = WideToPDFTextString(LText);
    EXPECT_EQ(LBytes.substr(0, 2), Bytes({0xFE, 0xFF}));
    EXPECT_EQ(PDFTextStringToWide(LBytes), LText);
  }
  // Two of the three UTF-8 mark bytes are not a mark, so the compact form is kept.
  EXPECT_EQ(WideToPDFTextString(u"\u00EF\u00BBab"), Bytes({0xEF, 0xBB, 'a', 'b'}));
}

TEST(PDFTextStringTest, RoundTripOfEveryDocEncodingCharacter) {
  for (int B = 0; B < 256; ++B) {
    const char16_t LCh = PDFDocEncodingTable[B];
    if (LCh == 0xFFFD) continue;
    // The character must survive, not the byte: code 0x16 holds U+0017, which is written back as
    // 0x17.
    const WideString LText(1, LCh);
    EXPECT_EQ(PDFTextStringToWide(WideToPDFTextString(LText)), LText) << B;
  }
}

TEST(PDFDocEncodingTest, CodesAndTable) {
  EXPECT_EQ(PDFDocEncodingTable[0x16], 0x0017);
  EXPECT_EQ(PDFDocEncodingTable[0x18], 0x02D8);
  EXPECT_EQ(PDFDocEncodingTable[0x8A], 0x2212);
  EXPECT_EQ(PDFDocEncodingTable[0x9E], 0x017E);
  EXPECT_EQ(PDFDocEncodingTable[0xA0], 0x20AC);
  // U+FFFD in the table marks a code without a character, and the round-trip test above skips such
  // codes.
  EXPECT_EQ(PDFDocEncodingTable[0x7F], 0xFFFD);
  EXPECT_EQ(PDFDocEncodingTable[0xE9], 0x00E9);

  EXPECT_EQ(PDFDocCodeOf(u'A'), 0x41);
  EXPECT_EQ(PDFDocCodeOf(u'\u2022'), 0x80);
  EXPECT_EQ(PDFDocCodeOf(u'\u20AC'), 0xA0);
  EXPECT_EQ(PDFDocCodeOf(char16_t(0x17)), 0x17);  // its own position first
  // Position 0x16 holds U+0017, so U+0016 itself has no code.
  EXPECT_EQ(PDFDocCodeOf(char16_t(0x16)), -1);
  EXPECT_EQ(PDFDocCodeOf(u'\u03B1'), -1);
  EXPECT_EQ(PDFDocCodeOf(char16_t(0x0141)), 0x95);  // Lslash: low byte 0x41 holds 'A'

  // Unlike WideToPDFTextString, this conversion has no UTF-16 to fall back on and puts "?" for an
  // unknown character.
  EXPECT_EQ(WideToPDFDocEncoding(u"\u03B1"), "?");
  EXPECT_EQ(WideToPDFDocEncoding(u"\u20ACx"), Bytes({0xA0, 'x'}));
  // Bytes without a PDFDocEncoding character take the codes left over, so
  // nothing becomes "?" and the text can be mapped back.
  EXPECT_EQ(WinAnsiToPDFDocEncoding(Bytes({0x80, 0x95, 0x41, 0x81, 0xA0, 0xAD})),
            Bytes({0xA0, 0x80, 0x41, 0x8A, 0x9A, 0x9B}));
  // Input that begins with FE FF passes through unchanged: 0x80 stays 0x80 here, where the call
  // above turned it into 0xA0.
  EXPECT_EQ(WinAnsiToPDFDocEncoding(Bytes({0xFE, 0xFF, 0x80})), Bytes({0xFE, 0xFF, 0x80}));
}

TEST(NarrowHelpersTest, ASCIIAndLatin1) {
  // 0x7E is the last byte accepted; 0x7F and everything above it become U+FFFD.
  EXPECT_EQ(ASCIIToWide(Bytes({0x41, 0x7E, 0x7F, 0x80, 0xFF})), u"A~\uFFFD\uFFFD\uFFFD");
  // The Euro lies beyond 0xFF and is left out, with no "?" in its place.
  EXPECT_EQ(WideToLatin1(u"A\u00E9\u20AC\u00FF"), Bytes({0x41, 0xE9, 0xFF}));
}

TEST(UnicodeWrappersTest, FixedSettings) {
  EXPECT_EQ(UTF8ToWide(Bytes({0xEF, 0xBB, 0xBF, 0x41})), u"A");
  EXPECT_EQ(UTF8ToWide(Bytes({0x41, 0xFF})), u"A\uFFFD");
  EXPECT_FALSE(IsValidUTF8(Bytes({0xC0, 0xAF})));
  EXPECT_TRUE(IsValidUTF8(Bytes({0xC3, 0xA9})));
  EXPECT_TRUE(IsValidUTF8(""));
  EXPECT_EQ(WideToUTF8(u"\uFEFFA\u00E9"), "A" + Bytes({0xC3, 0xA9}));
  EXPECT_EQ(WideToUTF8(WideString{char16_t(0xE701), char16_t(0xF800), u'a', u'b'}), "a");
  EXPECT_EQ(UnicodeBytesToWide(Bytes({0xFE, 0xFF, 0x00, 0x41})), u"A");
  // The single 00 after the mark becomes the high byte of one zero unit. The expected value is
  // built by count, since a literal holding just a zero would convert to an empty string.
  EXPECT_EQ(UnicodeBytesToWide(Bytes({0xFE, 0xFF, 0x00})), WideString(1, u'\0'));
  // Without a UTF-16 mark these bytes are read as UTF-8, where PDFTextStringToWide would read them
  // as PDFDocEncoding.
  EXPECT_EQ(UnicodeBytesToWide(Bytes({0xC3, 0xA9})), u"\u00E9");
}

// ---------------------------------------------------------------------------
// The system code page

class CodePageTest : public ::testing::Test {
 protected:
  // Runs even after a failed ASSERT in the test body, so a changed code page cannot leak into the
  // next test.
  void TearDown() override { platform::SetSystemCodePage(1252); }
};

TEST_F(CodePageTest, Windows1252RoundTripsEveryByte) {
  EXPECT_EQ(platform::GetSystemCodePage(), 1252);
  ByteString LAll;
  for (int B = 0; B < 256; ++B) LAll.push_back(static_cast<char>(B));
  // The input starts with a zero byte, so the conversion has to go by length. The indexes below
  // rely on one unit per byte.
  const WideString LWide = AnsiToWide(LAll);
  EXPECT_EQ(LWide[0x80], u'\u20AC');
  EXPECT_EQ(LWide[0x9F], u'\u0178');
  // Windows-1252 assigns no character to 0x81; passing the value through is what lets the whole
  // range convert back.
  EXPECT_EQ(LWide[0x81], char16_t(0x81));
  EXPECT_EQ(WideToAnsi(LWide), LAll);
  EXPECT_EQ(WideToAnsi(u"\u03B1\u20AC"), "?\x80");
}

TEST_F(CodePageTest, SettingTheCodePage) {
  // 65001 is the number for UTF-8. The call refuses it and must leave the current page as it was.
  EXPECT_FALSE(platform::SetSystemCodePage(65001));
  EXPECT_EQ(platform::GetSystemCodePage(), 1252);
  ASSERT_TRUE(platform::SetSystemCodePage(1251));
  EXPECT_EQ(WideToAnsi(u"\u0416"), "\xC6");
  EXPECT_EQ(AnsiToWide("\xC6"), u"\u0416");
  ASSERT_TRUE(platform::SetSystemCodePage(1250));
  // In 1251 this byte is a Cyrillic letter, so the result shows that the second switch took
  // effect.
  EXPECT_EQ(AnsiToWide("\x8A"), u"\u0160");
}

TEST_F(CodePageTest, Collation) {
  EXPECT_EQ(platform::CompareCodePageText("Font", "FONT", false), 0);
  EXPECT_NE(platform::CompareCodePageText("Font", "FONT", true), 0);
  // By byte value "B" (0x42) would come before "a" (0x61). Collation goes by letter first, even
  // when case counts, and case then settles the order of equal letters.
  EXPECT_LT(platform::CompareCodePageText("a", "B", false), 0);
  EXPECT_LT(platform::CompareCodePageText("a", "B", true), 0);
  EXPECT_LT(platform::CompareCodePageText("a", "A", true), 0);
  EXPECT_LT(platform::CompareCodePageText("ab", "abc", false), 0);
  // Case folding has to follow the code page: C9 and E9 are the upper and lower case of one letter
  // in 1252, outside the ASCII range.
  EXPECT_EQ(platform::CompareCodePageText("\xC9t\xE9", "\xE9T\xC9", false), 0);
  // Embedded zero bytes count.
  EXPECT_NE(platform::CompareCodePageText(std::string("a\0b", 3), std::string("a\0c", 3), false), 0);
}

}  // namespace
