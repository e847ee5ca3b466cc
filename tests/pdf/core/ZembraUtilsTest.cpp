/*
 * Checks the conversion helpers by comparing their results with fixed texts and numbers: byte and
 * wide strings, PDF numbers, dates, page ranges, identifiers and paper sizes. Most tests walk a
 * local table of inputs and expected results and print the failing row. Time zone and locale are
 * process-wide state, so ScopedTimeZone and CommaLocale change them in the constructor and put
 * them back in the destructor. Tests that use them must not run beside other threads that read the
 * environment or the locale.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <climits>
#include <clocale>
#include <filesystem>
#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "pdf/core/ZembraDates.h"
#include "pdf/core/ZembraUtils.h"

using namespace zembra;

namespace {

// ---------------------------------------------------------------------------
// Byte strings

TEST(ByteStringTest, PosCopyTrim) {
  // Positions count from 1, which leaves 0 free to mean "not found". An empty search text also
  // gives 0.
  EXPECT_EQ(PosA("b", "abcb"), 2);
  EXPECT_EQ(PosA("x", "abc"), 0);
  EXPECT_EQ(PosA("", "abc"), 0);
  EXPECT_EQ(PosA("abcd", "abc"), 0);

  struct TCopy {
    int64_t Index, Count;
    const char* Expected;
  };
  // An index below 1 is raised to 1 without shortening the count, so {0, 2} still gives two
  // characters. The INT64_MAX row catches an end computed as Index + Count, which would overflow.
  for (const TCopy& C : std::vector<TCopy>{{1, 2, "ab"},
                                           {2, 100, "bcd"},
                                           {0, 2, "ab"},
                                           {-5, 1, "a"},
                                           {4, 1, "d"},
                                           {5, 1, ""},
                                           {2, 0, ""},
                                           {2, -1, ""},
                                           {1, INT64_MAX, "abcd"}})
    EXPECT_EQ(CopyA("abcd", C.Index, C.Count), C.Expected) << C.Index << "," << C.Count;

  EXPECT_EQ(TrimA(" \t\r\n a b \x01\x00"), "a b");
  // The explicit length is needed here because a string built from a plain literal ends at its
  // first zero byte.
  EXPECT_EQ(TrimA(std::string("\0x\0", 3)), "x");
  EXPECT_EQ(TrimA("   "), "");
  // Case changes touch ASCII letters alone; bytes from 0x80 up pass through, since their meaning
  // depends on the encoding.
  EXPECT_EQ(UpperCaseA("abz\xE9-"), "ABZ\xE9-");
  EXPECT_EQ(LowerCaseA("ABZ\xC9-"), "abz\xC9-");
}

TEST(ByteStringTest, IntegerTexts) {
  EXPECT_EQ(IntToStrA(0), "0");
  EXPECT_EQ(IntToStrA(-42), "-42");
  EXPECT_EQ(IntToStrA(INT64_MIN), "-9223372036854775808");
  // The second argument is a minimum number of digits: 255 is padded to four, while ABCDEF is not
  // cut to two. For negative numbers the argument's type sets the width, so -1 gives 8 digits as
  // an int and 16 as an int64_t.
  EXPECT_EQ(IntToHexA(255, 4), "00FF");
  EXPECT_EQ(IntToHexA(0xABCDEF, 2), "ABCDEF");
  EXPECT_EQ(IntToHexA(-1, 0), "FFFFFFFF");
  EXPECT_EQ(IntToHexA(int64_t{-1}, 0), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHexA(int64_t{0x1234567890}, 12), "001234567890");
  EXPECT_EQ(IntToHexA(uint32_t{0xDEADBEEF}, 4), "DEADBEEF");
  EXPECT_EQ(IntToHexA(uint8_t{10}, 2), "0A");
  EXPECT_EQ(IntToHexA(size_t{1} << 40, 0), "10000000000");

  struct TParse {
    const char* Text;
    std::optional<int32_t> Value;  // nullopt: not a number
  };
  // Hexadecimal input may fill all 32 bits, so $FFFFFFFF reads as -1, but decimal 2147483648 is
  // out of range. A leading blank is accepted and a trailing one is not.
  const std::vector<TParse> LCases = {
      {"12", 12},           {"-12", -12},        {"+7", 7},
      {"$1F", 31},          {"$ff", 255},        {"0x10", 16},
      {"$FFFFFFFF", -1},    {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},                {"2147483648", std::nullopt},
      {"", std::nullopt},   {"abc", std::nullopt}, {"12 ", std::nullopt},
      {" 12", 12},          {"1.5", std::nullopt}, {"-", std::nullopt},
      {"$", std::nullopt},  {"99999999999", std::nullopt},
  };
  for (const auto& C : LCases) {
    // The default -777 appears nowhere in the table as a value, so a fallback can't be mistaken
    // for a parsed number.
    EXPECT_EQ(StrToIntDefA(C.Text, -777), C.Value.value_or(-777)) << C.Text;
    if (C.Value)
      EXPECT_EQ(StrToIntA(C.Text), *C.Value) << C.Text;
    else
      EXPECT_THROW(StrToIntA(C.Text), EConvertError) << C.Text;
  }
  EXPECT_EQ(StrToInt64DefA("99999999999", 0), 99999999999);
  EXPECT_EQ(StrToInt64DefA("9223372036854775808", 5), 5);
  EXPECT_EQ(StrToInt64DefA("-9223372036854775808", 5), INT64_MIN);
}

TEST(ByteStringTest, FloatTexts) {
  struct TCase {
    double Value;
    const char* Expected;
  };
  // Texts carry at most 15 significant digits. Plain notation covers 0.0001 up to the 15-digit
  // 123456789012345; 1e15 and 1e-5 fall outside it and get an exponent.
  for (const TCase& C : std::vector<TCase>{{1.5, "1.5"},
                                           {100, "100"},
                                           {-0.25, "-0.25"},
                                           {1e20, "1E20"},
                                           {1e-5, "1E-5"},
                                           {0.0001, "0.0001"},
                                           {1.0 / 3, "0.333333333333333"},
                                           {123456789012345.0, "123456789012345"},
                                           {1e15, "1E15"}})
    EXPECT_EQ(FloatToStrA(C.Value), C.Expected);
  EXPECT_EQ(FloatToStrA(std::nan("")), "NAN");
  EXPECT_DOUBLE_EQ(StrToFloatA(" 2.5 "), 2.5);
  EXPECT_DOUBLE_EQ(StrToFloatA("+1e3"), 1000);
  EXPECT_THROW(StrToFloatA("2,5"), EConvertError);
  EXPECT_THROW(StrToFloatA(""), EConvertError);
}

TEST(ByteStringTest, ReplaceAndFlags) {
  // Inserted text is not searched again, or replacing "X" by "XX" would not end. Matches are taken
  // from the left without overlap, so "aaa" has one "aa" and a leftover "a".
  EXPECT_EQ(StringReplaceA("aXbXc", "X", "XX"), "aXXbXXc");
  EXPECT_EQ(StringReplaceA("aaa", "aa", "b"), "ba");
  EXPECT_EQ(StringReplaceA("abc", "", "z"), "abc");
  EXPECT_EQ(StringReplaceA("abc", "B", "z"), "abc");
  EXPECT_EQ(BoolToTF(true), "T");
  EXPECT_EQ(BoolToTF(false), "F");
  EXPECT_TRUE(TFToBool("T"));
  EXPECT_FALSE(TFToBool("t"));
  EXPECT_FALSE(TFToBool("True"));
  // A single is NaN when its exponent bits are all ones and its fraction is not zero. The sign bit
  // does not matter, and a zero fraction means infinity.
  EXPECT_TRUE(IsSingleNaN(0x7FC00000));
  EXPECT_TRUE(IsSingleNaN(0xFF800001));
  EXPECT_FALSE(IsSingleNaN(0x7F800000));  // infinity
  EXPECT_FALSE(IsSingleNaN(0x3F800000));
}

// ---------------------------------------------------------------------------
// Wide strings

TEST(WideStringTest, Helpers) {
  // The two flags are independent: without rfReplaceAll the search stops after the first match,
  // and without rfIgnoreCase the "X" is passed over. Ignoring case also covers accented letters,
  // as the last of these rows shows.
  EXPECT_EQ(StringReplaceW(u"aXbxc", u"x", u"-", 0), u"aXb-c");
  EXPECT_EQ(StringReplaceW(u"aXbxc", u"x", u"-", rfReplaceAll), u"aXb-c");
  EXPECT_EQ(StringReplaceW(u"aXbxc", u"x", u"-", rfIgnoreCase), u"a-bxc");
  EXPECT_EQ(StringReplaceW(u"aXbxc", u"x", u"-", rfReplaceAll | rfIgnoreCase), u"a-b-c");
  EXPECT_EQ(StringReplaceW(u"\u00E9t\u00C9", u"\u00C9", u"e", rfReplaceAll | rfIgnoreCase), u"ete");

  // Spaces are trimmed but tabs are kept, unlike TrimA, which removes both.
  EXPECT_EQ(WideTrimBlanks(u"  a\tb  "), u"a\tb");
  EXPECT_EQ(WideTrimBlanks(u"\ta "), u"\ta");
  WideString LS = u"ace";
  // The position counts from 1. Values outside the text are pulled to the nearest end: 0 inserts
  // at the front and 100 at the back.
  WideInsert(u"b", LS, 2);
  EXPECT_EQ(LS, u"abce");
  WideInsert(u"<", LS, 0);
  WideInsert(u">", LS, 100);
  EXPECT_EQ(LS, u"<abce>");
  EXPECT_EQ(WidePos(u"c", u"abcc"), 3);
  EXPECT_EQ(WidePos(u"z", u"abc"), 0);

  // Each byte becomes the code unit of the same number, with no code page in between, so 0x80 is
  // U+0080. The way back keeps the low byte, which loses data above U+00FF: U+20AC becomes 0xAC.
  EXPECT_EQ(BytesToWideString("\x41\xE9\x80"), u"A\u00E9\u0080");
  EXPECT_EQ(BytesToUnicodeString("\xFF"), u"\u00FF");
  EXPECT_EQ(WideToBytes(u"A\u20AC"), "A\xAC");
}

TEST(WideStringTest, StripLengthMarker) {
  const auto W = [](std::initializer_list<int> AUnits) {
    WideString LResult;
    for (int U : AUnits) LResult.push_back(static_cast<char16_t>(U));
    return LResult;
  };
  struct TCase {
    WideString Input, Expected;
  };
  // The marker is a pair of units, 0xE7xx then 0xF8xx, whose low bytes hold the length of the text
  // that follows. 0xE703 0xF800 means 3, so "abcd" is cut to "abc". Without a complete pair the
  // input comes back unchanged.
  for (const TCase& C : std::vector<TCase>{
           {W({0xE703, 0xF800, 'a', 'b', 'c', 'd'}), u"abc"},
           {W({0xE70A, 0xF800, 'a'}), u"a"},                                   // length beyond the text
           {W({0xE700, 0xF800, 'a'}), u""},                                    // zero length
           {W({0xE703, 'a', 'b'}), W({0xE703, 'a', 'b'})},                     // no second marker
           {W({0xE701}), W({0xE701})},                                         // too short
           {u"plain", u"plain"},
       })
    EXPECT_EQ(StripLengthMarker(C.Input), C.Expected);
  // 256 * high + low
  WideString LLong = W({0xE701, 0xF801});
  // The first unit gives 1 and the second 256 * 1, so 257 of these 300 characters remain.
  LLong += WideString(300, u'x');
  EXPECT_EQ(StripLengthMarker(LLong).size(), 257u);
}

// ---------------------------------------------------------------------------
// Numbers in PDF text

TEST(NumberFormatTest, FloatToDecimalStr) {
  struct TCase {
    int Decimals;
    double Value;
    const char* Expected;
  };
  const double LNaN = std::numeric_limits<double>::quiet_NaN();
  const double LInf = std::numeric_limits<double>::infinity();
  // Halves round away from zero, and trailing zeros are dropped. 0.995 must give "1" although the
  // nearest double lies slightly below it, so cutting or rounding the exact binary value would
  // fail. PDF numbers have no exponent form, which is why 1e20 is written out in full. Values with
  // no PDF text, such as NaN and infinity, become "0", and a result of zero loses its minus sign.
  for (const TCase& C : std::vector<TCase>{
           {4, 2.5, "2.5"},
           {2, 0.125, "0.13"},
           {4, 3.14159, "3.1416"},
           {4, 7.0, "7"},
           {0, 2.5, "3"},
           {0, -2.5, "-3"},
           {0, 0.4, "0"},
           {4, -1.23456, "-1.2346"},
           {4, -0.00001, "0"},
           {4, 0.00005, "0.0001"},
           {2, 9.999, "10"},
           {2, 0.995, "1"},
           {4, 0.1, "0.1"},
           {4, 1e20, "100000000000000000000"},
           {4, 1e-300, "0"},
           {4, 123456.78905, "123456.7891"},
           {4, -0.0, "0"},
           {4, LNaN, "0"},
           {4, LInf, "0"},
           {4, -LInf, "0"},
           {-3, 1.5, "2"},
       })
    EXPECT_EQ(FloatToDecimalStr(C.Decimals, C.Value), C.Expected) << C.Decimals << " " << C.Value;
}

TEST(NumberFormatTest, PaddedTexts) {
  // The first argument is the total width, counting the sign and the point, and the zeros go after
  // the sign: -3.1 in 6 places is "-003.1". A longer number is not cut.
  EXPECT_EQ(FloatToZeroPaddedStr(5, 2, 3.14159), "03.14");
  EXPECT_EQ(FloatToZeroPaddedStr(6, 2, -3.1), "-003.1");
  EXPECT_EQ(FloatToZeroPaddedStr(2, 2, 123.5), "123.5");
  EXPECT_EQ(IntToZeroPaddedStr(42, 10), "0000000042");
  // A negative integer is written as zero, here padded to three digits.
  EXPECT_EQ(IntToZeroPaddedStr(-1, 3), "000");
  EXPECT_EQ(IntToZeroPaddedStr(12345, 3), "12345");
  EXPECT_EQ(IntToZeroPaddedStr(0, 0), "0");
}

TEST(NumberFormatTest, DecimalStrings) {
  struct TCase {
    const char* Text;
    bool IsDecimal;
    double Value;
  };
  // Digits may be missing altogether, so "", "." and "-" count as decimal with the value 0. The
  // fraction is cut after nine digits rather than rounded. Rejected text also gives 0, so a caller
  // that must tell the two apart has to ask IsDecimalString.
  for (const TCase& C : std::vector<TCase>{
           {"-1.25", true, -1.25},
           {"0.1234567891", true, 0.123456789},  // the tenth digit is ignored
           {"0.9999999999", true, 0.999999999},  // not rounded up
           {"1e5", false, 0},
           {"--5", false, 0},
           {"5-", false, 0},
           {"1.2.3", false, 0},
           {"", true, 0},
           {" 12 ", true, 12},
           {"-.5", true, -0.5},
           {"5.", true, 5},
           {".", true, 0},
           {"-", true, 0},
           {"-0.0", true, 0},
           {"123456789012", true, 123456789012.0},
           {"99999999999999999999999", true, 1e23},
           {"12345678901234567890123.5", true, 1.23456789012345678e22},
       }) {
    EXPECT_EQ(IsDecimalString(C.Text), C.IsDecimal) << C.Text;
    EXPECT_DOUBLE_EQ(DecimalStrToFloat(C.Text), C.Value) << C.Text;
  }
}

TEST(NumberFormatTest, FormatFloatPatterns) {
  struct TCase {
    const char* Format;
    double Value;
    const char* Expected;
  };
  // A 0 in the pattern forces a digit and a # shows one when needed. Semicolons separate the
  // patterns for positive, negative and zero values; the negative one supplies its own sign, here
  // brackets. The zero pattern is chosen after rounding: 0.01 is 0.0 with one decimal, so it
  // prints "zero". E+ writes the exponent's sign in both directions, E- just when it is negative.
  for (const TCase& C : std::vector<TCase>{
           {"0.00", 3.14159, "3.14"},
           {"0.0000", 2, "2.0000"},
           {"#,##0.00", 1234567.891, "1,234,567.89"},
           {"#,##0", -1234, "-1,234"},
           {"0.###", 2.5, "2.5"},
           {"#.##", 0.5, ".5"},
           {"000", 7, "007"},
           {"0.0;(0.0)", -2.5, "(2.5)"},
           {"0.0;(0.0);'zero'", 0.01, "zero"},
           {"0.00E+00", 12345, "1.23E+04"},
           {"0.0E-0", 0.00012, "1.2E-4"},
           {"'x='0.0' mm'", 1.25, "x=1.3 mm"},
           {"0", -0.4, "0"},
       })
    EXPECT_EQ(FormatFloatA(C.Format, C.Value), C.Expected) << C.Format;
}

// ---------------------------------------------------------------------------
// Date-times and PDF dates

TEST(DateTimeTest, EncodeDecode) {
  // A date-time is a count of days from 30 December 1899 with the time of day as the fraction, so
  // noon adds 0.5.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1970, 1, 1, 0, 0, 0), 25569);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0), 36526.5);
  int Y, M, D, H, N, S, Z;
  // One millisecond before midnight on a leap day: a rounding error in the fraction would carry
  // into the next second and change the date as well.
  DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999), Y, M, D, H, N, S, Z);
  EXPECT_EQ(std::vector<int>({Y, M, D, H, N, S, Z}), std::vector<int>({2024, 2, 29, 23, 59, 58, 999}));
  // Days before the base date are negative numbers, and the hour has to come back unchanged there
  // too.
  DecodeDateTime(EncodeDateTime(1850, 6, 1, 6, 0, 0), Y, M, D, H, N, S, Z);
  EXPECT_EQ(std::vector<int>({Y, M, D, H}), std::vector<int>({1850, 6, 1, 6}));
  // Damaged values are clamped, not undefined.
  DecodeDateTime(std::nan(""), Y, M, D, H, N, S, Z);
  EXPECT_EQ(Y, 1899);
  DecodeDateTime(1e300, Y, M, D, H, N, S, Z);
  EXPECT_EQ(Y, 9999);
}

TEST(DateTimeTest, FormatDateTimePatterns) {
  const TDateTime LValue = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  struct TCase {
    const char* Format;
    const char* Expected;
  };
  // "mm" is the month unless it follows an hour, where it is the minute: the same value gives 03
  // in "yyyy-mm-dd" and 07 in "hh:mm". "am/pm" switches the hour to the 12-hour clock, so 14
  // becomes 2.
  for (const TCase& C : std::vector<TCase>{
           {"yyyy-mm-dd hh:nn:ss", "2024-03-05 14:07:09"},
           {"yymmdd", "240305"},
           {"d/m/yyyy", "5/3/2024"},
           {"hh:mm", "14:07"},
           {"dddd d mmmm yyyy", "Tuesday 5 March 2024"},
           {"ddd mmm", "Tue Mar"},
           {"h:nn am/pm", "2:07 PM"},
           {"ss.zzz", "09.045"},
           {"'at' hh", "at 14"},
       })
    EXPECT_EQ(FormatDateTimeA(C.Format, LValue), C.Expected) << C.Format;
}

// Sets the process time zone for one test and restores it afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* AZone) {
    const char* LOld = getenv("TZ");
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned.
    if (LOld) FOld = LOld;
    setenv("TZ", AZone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    // An unset TZ is removed again rather than set to an empty text, because the C library treats
    // the two differently. The tzset call after it makes the library take up the restored zone.
    if (FOld)
      setenv("TZ", FOld->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> FOld;
};

struct TZoneCase {
  const char* Zone;
  TDateTime Value;
  bool ShiftToLocal;
  const char* Expected;
};

TEST(PDFDateTest, DateTimeToPDFDateUnderThreeZones) {
  const TDateTime LWinter = EncodeDateTime(2024, 1, 15, 10, 30, 0);
  const TDateTime LSummer = EncodeDateTime(2024, 7, 1, 12, 0, 5);
  // Central European rules in POSIX form: one hour ahead of UTC, with summer time from the last
  // Sunday in March to the last Sunday in October.
  const char* kCET = "CET-1CEST,M3.5.0,M10.5.0/3";
  // POSIX zone texts count westward, so "EST5" is written as -05'00'. Without the shift the clock
  // time is kept and the offset merely added. With it the value is taken as UTC and moved: 10:30
  // becomes 05:30 under EST5. A zero offset is written as Z.
  for (const TZoneCase& C : std::vector<TZoneCase>{
           {"UTC0", LWinter, false, "D:20240115103000Z"},
           {"UTC0", LWinter, true, "D:20240115103000Z"},
           {"EST5", LWinter, false, "D:20240115103000-05'00'"},
           {"EST5", LWinter, true, "D:20240115053000-05'00'"},
           {"IST-5:30", LWinter, false, "D:20240115103000+05'30'"},
           {"IST-5:30", LWinter, true, "D:20240115160000+05'30'"},
           {"NST3:30", LWinter, false, "D:20240115103000-03'30'"},
           // Daylight saving time: the offset of the instant itself.
           {kCET, LWinter, false, "D:20240115103000+01'00'"},
           {kCET, LSummer, false, "D:20240701120005+02'00'"},
           {kCET, LSummer, true, "D:20240701140005+02'00'"},
       }) {
    ScopedTimeZone LZone(C.Zone);
    EXPECT_EQ(DateTimeToPDFDate(C.ShiftToLocal, C.Value), C.Expected) << C.Zone << " shift " << C.ShiftToLocal;
  }
}

TEST(PDFDateTest, PDFDateNowEndsWithTheZone) {
  const std::regex LForm(R"(D:\d{14}(Z|[+-]\d\d'\d\d'))");
  struct TCase {
    const char* Zone;
    const char* Suffix;
  };
  // None of these zones has summer time, so the suffix is the same on whatever day the test runs.
  for (const TCase& C : std::vector<TCase>{{"UTC0", "Z"}, {"EST5", "-05'00'"}, {"IST-5:30", "+05'30'"}}) {
    ScopedTimeZone LZone(C.Zone);
    const ByteString LNow = PDFDateNow();
    EXPECT_TRUE(std::regex_match(LNow, LForm)) << LNow;
    EXPECT_TRUE(LNow.ends_with(C.Suffix)) << C.Zone << " " << LNow;
  }
}

TEST(PDFDateTest, ParsePDFDateReadsTheFieldsWritten) {
  struct TCase {
    const char* Text;
    bool Date;
    TPDFDate Expected;
  };
  // The second number in each result counts the date parts found, from 1 for a year alone to 6
  // with seconds. Parts not in the text stay 0, even month and day, so callers must look at Fields
  // before using them. A part needs all its digits: "D:20240" has half a month and is refused. The
  // zone may follow any complete part, as in "D:20240102Z".
  const TCase LCases[] = {
      {"D:20240102030405+01'30'", true, {true, 6, 2024, 1, 2, 3, 4, 5, '+', 1, 30}},
      {"D:20240102030405-05'00", true, {true, 6, 2024, 1, 2, 3, 4, 5, '-', 5, 0}},
      {"D:20240102030405+0130", true, {true, 6, 2024, 1, 2, 3, 4, 5, '+', 1, 30}},
      {"D:20240102030405+01", true, {true, 6, 2024, 1, 2, 3, 4, 5, '+', 1, 0}},
      {"D:20240102030405Z00'00'", true, {true, 6, 2024, 1, 2, 3, 4, 5, 'Z', 0, 0}},
      {"D:202401020304", true, {true, 5, 2024, 1, 2, 3, 4, 0, 0, 0, 0}},
      {"D:20240102Z", true, {true, 3, 2024, 1, 2, 0, 0, 0, 'Z', 0, 0}},
      {"D:2024", true, {true, 1, 2024, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"20240102030405", true, {false, 6, 2024, 1, 2, 3, 4, 5, 0, 0, 0}},
      {"D:20240102030405+01'30' ", true, {true, 6, 2024, 1, 2, 3, 4, 5, '+', 1, 30}},
      // Anything after the date is no part of one.
      {"D:2024010203040599", false, {}},
      {"D:20240102030405+", false, {}},
      {"D:20240102030405+01'30'x", false, {}},
      {"D:2011-03-15", false, {}},
      {"2024-01-02T00:00:00Z", false, {}},
      {"D:20240", false, {}},
      {"D:202", false, {}},
      {"D:x2024", false, {}},
      {"", false, {}},
  };
  const auto Same = [](const TPDFDate& A, const TPDFDate& B) {
    return A.Prefixed == B.Prefixed && A.Fields == B.Fields && A.Year == B.Year && A.Month == B.Month &&
           A.Day == B.Day && A.Hour == B.Hour && A.Minute == B.Minute && A.Second == B.Second && A.Zone == B.Zone &&
           A.ZoneHour == B.ZoneHour && A.ZoneMinute == B.ZoneMinute;
  };
  for (const TCase& C : LCases) {
    SCOPED_TRACE(C.Text);
    // Both results start with leftover values, so the comparison also proves that the parser
    // resets them, on failure too. The byte and wide overloads must agree on each row.
    TPDFDate LBytes{true, 9}, LWide{true, 9};
    EXPECT_EQ(ParsePDFDate(std::string_view(C.Text), LBytes), C.Date);
    EXPECT_EQ(ParsePDFDate(UTF8ToWide(C.Text), LWide), C.Date);
    EXPECT_TRUE(Same(LBytes, C.Expected));
    EXPECT_TRUE(Same(LWide, C.Expected));
  }
  // What the engine writes, it reads.
  TPDFDate LNow;
  ASSERT_TRUE(ParsePDFDate(PDFDateNow(), LNow));
  EXPECT_TRUE(LNow.Prefixed);
  EXPECT_EQ(LNow.Fields, 6);
  EXPECT_NE(LNow.Zone, 0);
}

TEST(PDFDateTest, MillisecondsSinceClampsFarTimes) {
  TSystemTime LLongAgo;
  LLongAgo.wYear = 1990;
  LLongAgo.wMonth = 1;
  LLongAgo.wDay = 1;
  // 2^31 milliseconds are about 25 days, so decades don't fit and the result stops at the end of
  // the range. Past times give positive results and future ones negative.
  EXPECT_EQ(MillisecondsSince(LLongAgo, true), INT32_MAX);
  TSystemTime LFuture = LLongAgo;
  LFuture.wYear = 2200;
  EXPECT_EQ(MillisecondsSince(LFuture, true), INT32_MIN);
  EXPECT_EQ(MillisecondsSince(LFuture, false), INT32_MIN);
}

// ---------------------------------------------------------------------------
// Page ranges

struct TRangeCase {
  const char* Name;
  const char* Text;
  int32_t First, Last;
  TPageRangeOptions Options;
  TZembraPageList Expected;
};

// The flags are passed as bare booleans, so the order here must match the calls in the table; a
// swap would still compile.
TPageRangeOptions Opts(bool AFailOutOfRange, bool AFailBadChar, bool AFailDuplicate, bool AKeepDuplicates,
                       bool ASort) {
  TPageRangeOptions LOptions;
  LOptions.FailOutOfRange = AFailOutOfRange;
  LOptions.FailBadChar = AFailBadChar;
  LOptions.FailDuplicate = AFailDuplicate;
  LOptions.KeepDuplicates = AKeepDuplicates;
  LOptions.Sort = ASort;
  return LOptions;
}

TEST(PageRangesTest, EachFlag) {
  const TPageRangeOptions kNone{};
  // Parts are handled from left to right. For "1-3,2,9-7" with pages 1 to 8, the first gives 1, 2,
  // 3, the repeated 2 is dropped, and the last counts down from 8 because 9 is outside. A fail
  // flag that applies empties the whole result, which looks the same as a text with no usable
  // page. In "top_of_int_range" a loop that steps past its last page before testing would
  // overflow.
  const std::vector<TRangeCase> LCases = {
      {"plain", "1-3,2,9-7", 1, 8, kNone, {1, 2, 3, 8, 7}},
      {"keep_duplicates", "1-3,2,9-7", 1, 8, Opts(false, false, false, true, false), {1, 2, 3, 2, 8, 7}},
      {"sort", "1-3,2,9-7", 1, 8, Opts(false, false, false, false, true), {1, 2, 3, 7, 8}},
      {"sort_keep", "3,1,3", 1, 8, Opts(false, false, false, true, true), {1, 3, 3}},
      {"fail_out_of_range", "1-3,2,9-7", 1, 8, Opts(true, false, false, false, false), {}},
      {"fail_duplicate", "1-3,2,9-7", 1, 8, Opts(false, false, true, false, false), {}},
      {"in_range_passes_fail_flags", "1-3,5", 1, 8, Opts(true, true, true, false, false), {1, 2, 3, 5}},
      {"blank_dropped", "2, 4", 1, 5, kNone, {2, 4}},
      {"fail_bad_char", "2, 4", 1, 5, Opts(false, true, false, false, false), {}},
      {"open_sides_skipped", "5-,-3,2", 1, 8, kNone, {2}},
      {"only_skipped_parts", "5-", 1, 8, kNone, {}},
      {"empty", "", 1, 8, kNone, {}},
      {"only_bad_chars", "abc", 1, 8, kNone, {}},
      {"double_dash_skipped", "1-3-5,4", 1, 8, kNone, {4}},
      {"down", "3-1", 1, 8, kNone, {3, 2, 1}},
      {"zero_skipped", "0,1", 1, 8, kNone, {1}},
      {"overflowing_number", "99999999999,2", 1, 8, kNone, {2}},
      {"empty_parts", ",,2,,", 1, 8, kNone, {2}},
      // Ranges reaching far outside the document are clamped before walking.
      {"huge_range_clamped", "1-2147483647", 1, 5, kNone, {1, 2, 3, 4, 5}},
      {"huge_range_down", "2147483647-4", 1, 5, kNone, {5, 4}},
      {"huge_range_fails", "1-2147483647", 1, 5, Opts(true, false, false, false, false), {}},
      {"top_of_int_range", "2147483645-2147483647", 1, INT32_MAX, kNone, {2147483645, 2147483646, 2147483647}},
      {"empty_document", "1-3", 1, 0, kNone, {}},
  };
  for (const auto& C : LCases) EXPECT_EQ(ParsePageRanges(C.Text, C.First, C.Last, C.Options), C.Expected) << C.Name;
}

// ---------------------------------------------------------------------------
// Identifiers and paper sizes

TEST(UniqueIDTest, EightLowerHexDigitsAndNew) {
  std::set<ByteString> LSeen;
  for (int I = 0; I < 2000; ++I) {
    const ByteString LID = GenerateUniqueID();
    ASSERT_EQ(LID.size(), 8u);
    // The digit list has no capitals, so an upper-case identifier fails here.
    ASSERT_EQ(LID.find_first_not_of("0123456789abcdef"), ByteString::npos) << LID;
    LSeen.insert(LID);
  }
  EXPECT_EQ(LSeen.size(), 2000u);
}

TEST(PaperSizeTest, TableAndLookup) {
  ASSERT_EQ(PaperSizes.size(), 49u);
  EXPECT_STREQ(PaperSizes.front().Name, "LETTER");
  EXPECT_STREQ(PaperSizes.back().Name, "DL");
  const int LA4 = FindPaperSize("a4");
  // Stops the test on a wrong index, since the next lines use it to read the table. Lookup ignores
  // case, and an unknown name gives -1, which callers must check before indexing.
  ASSERT_EQ(LA4, 11);
  EXPECT_DOUBLE_EQ(PaperSizes[LA4].Width, 210);
  EXPECT_DOUBLE_EQ(PaperSizes[LA4].Height, 297);
  const int LLedger = FindPaperSize("LEDGER");
  EXPECT_GT(PaperSizes[LLedger].Width, PaperSizes[LLedger].Height);
  EXPECT_DOUBLE_EQ(PaperSizes[FindPaperSize("B10")].Width, 32);     // JIS
  EXPECT_DOUBLE_EQ(PaperSizes[FindPaperSize("ISOB10")].Width, 31);  // ISO
  EXPECT_DOUBLE_EQ(PaperSizes[FindPaperSize("C7")].Height, 114);
  EXPECT_EQ(FindPaperSize("A11"), -1);
  // Every name is unique.
  std::set<std::string> LNames;
  for (const auto& P : PaperSizes) LNames.insert(P.Name);
  EXPECT_EQ(LNames.size(), 49u);
}

}  // namespace

namespace {

// Switches the process to a locale whose decimal separator is a comma (made
// with localedef into a temporary folder when the system has none installed).
class CommaLocale {
 public:
  CommaLocale() {
    // The returned text may be overwritten by the next setlocale call, so it is copied at once.
    FOld = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
      FActive = true;
      return;
    }
    // A writable array is needed because mkdtemp replaces the X characters in place.
    char LTemplate[] = "/tmp/zembra-locale-XXXXXX";
    if (!mkdtemp(LTemplate)) return;
    FDir = LTemplate;
    const std::string LCommand = "localedef -i de_DE -f UTF-8 '" + FDir + "/de_DE.UTF-8' >/dev/null 2>&1";
    // Leaving early keeps FActive false, but FDir is already set, so the destructor still removes
    // the folder.
    if (std::system(LCommand.c_str()) != 0) return;
    setenv("LOCPATH", FDir.c_str(), 1);
    FActive = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~CommaLocale() {
    std::setlocale(LC_ALL, FOld.c_str());
    if (!FDir.empty()) {
      unsetenv("LOCPATH");
      std::filesystem::remove_all(FDir);
    }
  }
  // Looks at the separator itself, because a successful setlocale alone does not prove that it is
  // a comma.
  bool Active() const { return FActive && std::localeconv()->decimal_point[0] == ','; }

 private:
  std::string FOld;
  std::string FDir;
  bool FActive = false;
};

TEST(NumberFormatTest, SameTextUnderACommaLocale) {
  CommaLocale LLocale;
  // Skipping returns from the test, and the destructor of LLocale still runs and restores the old
  // locale.
  if (!LLocale.Active()) GTEST_SKIP() << "no locale with a comma decimal separator could be made";
  // PDF syntax needs a point whatever the locale. Functions such as strtod follow the locale and
  // would stop at the point in "2.75", giving 2. The 20-digit number exceeds 64 bits and checks
  // that long input is free of this as well.
  EXPECT_EQ(FloatToDecimalStr(4, 3.14159), "3.1416");
  EXPECT_EQ(FloatToDecimalStr(2, -0.125), "-0.13");
  EXPECT_EQ(FloatToStrA(1.5), "1.5");
  EXPECT_EQ(FormatFloatA("#,##0.00", 1234.5), "1,234.50");
  EXPECT_DOUBLE_EQ(DecimalStrToFloat("2.75"), 2.75);
  EXPECT_DOUBLE_EQ(DecimalStrToFloat("99999999999999999999.5"), 1e20);
  EXPECT_DOUBLE_EQ(StrToFloatA("2.5"), 2.5);
}

}  // namespace
