// Format patterns for numbers and date-times. The separators are fixed ("."
// decimal, "," thousands, "/" date, ":" time) whatever the process locale.
#include <cmath>
#include <cstdio>

#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Splits a pattern into sections at ";" outside quotes.
std::vector<std::string_view> SplitSections(std::string_view AFormat) {
  // The returned views point into AFormat, so the text behind it must outlive them. Quotes and
  // backslashes are kept in the sections; ParseNumberPattern interprets them later.
  std::vector<std::string_view> LSections;
  size_t LStart = 0;
  char LQuote = 0;
  for (size_t I = 0; I < AFormat.size(); ++I) {
    const char C = AFormat[I];
    if (LQuote) {
      if (C == LQuote) LQuote = 0;
    } else if (C == '"' || C == '\'') {
      LQuote = C;
    } else if (C == '\\') {
      // Steps over the escaped character, so "\;" does not split the pattern.
      ++I;
    } else if (C == ';') {
      LSections.push_back(AFormat.substr(LStart, I - LStart));
      LStart = I + 1;
    }
  }
  // The rest is added even when empty, so the result has at least one section and FormatFloatA may
  // read LSections[0] unchecked.
  LSections.push_back(AFormat.substr(LStart));
  return LSections;
}

// One section of a number pattern in parsed form: ParseNumberPattern fills it and
// FormatWithPattern writes a value by it.
struct TNumberPattern {
  ByteString Prefix, Suffix;  // literal text around the digits
  int MinInt = 0;             // "0" before the point
  // Digits beyond MaxFrac are rounded away; a fraction shorter than MinFrac is filled with zeros.
  int MinFrac = 0, MaxFrac = 0;
  bool Thousands = false;
  bool Point = false;
  bool Exponent = false;
  bool ExpPlus = false;  // "E+": the sign is always written
  char ExpChar = 'E';
  int ExpDigits = 0;
  // Stays false for a section of literals only, which then prints no digits and no sign. A lone
  // "." sets it too.
  bool HasDigits = false;
};

// Reads the section once from left to right. Literals go to Prefix until one follows a digit
// placeholder, and to Suffix from then on. Example: "$#,##0.00" gives Prefix "$", MinInt 1,
// Thousands, MinFrac 2 and MaxFrac 2.
TNumberPattern ParseNumberPattern(std::string_view ASection) {
  TNumberPattern P;
  bool LInFrac = false;
  bool LAfterDigits = false;
  auto Literal = [&](char C) {
    if (LAfterDigits)
      P.Suffix.push_back(C);
    else
      P.Prefix.push_back(C);
  };
  for (size_t I = 0; I < ASection.size(); ++I) {
    const char C = ASection[I];
    if (C == '"' || C == '\'') {
      if (P.HasDigits) LAfterDigits = true;
      size_t J = I + 1;
      while (J < ASection.size() && ASection[J] != C) Literal(ASection[J++]);
      I = J;
    } else if (C == '\\') {
      if (P.HasDigits) LAfterDigits = true;
      if (I + 1 < ASection.size()) Literal(ASection[++I]);
    } else if ((C == '0' || C == '#') && !P.Exponent) {
      P.HasDigits = true;
      if (!P.Suffix.empty()) continue;  // digits after trailing literals are not supported: dropped
      if (LInFrac) {
        ++P.MaxFrac;
        // A "0" also makes the "#" places before it mandatory: "0.#0" has MinFrac 2, while "0.0#"
        // has MinFrac 1 and MaxFrac 2.
        if (C == '0') P.MinFrac = P.MaxFrac;
      } else if (C == '0') {
        ++P.MinInt;
      }
    } else if (C == '.' && !LInFrac && !P.Exponent) {
      LInFrac = true;
      P.Point = true;
      P.HasDigits = true;
    } else if (C == ',' && !LInFrac && !P.Exponent) {
      // One comma anywhere before the point turns grouping on for the whole integer part; its
      // position does not matter. After the point a comma is literal text.
      P.Thousands = true;
    } else if ((C == 'E' || C == 'e') && I + 1 < ASection.size() && (ASection[I + 1] == '+' || ASection[I + 1] == '-') &&
               P.HasDigits && !P.Exponent) {
      // Reached only for an "E" with a sign after it and digits before it; any other "E" is a
      // literal. The zeros that follow set the minimum exponent width, so "0.00E+00" gives
      // ExpDigits 2.
      P.Exponent = true;
      P.ExpChar = C;
      P.ExpPlus = ASection[I + 1] == '+';
      ++I;
      while (I + 1 < ASection.size() && ASection[I + 1] == '0') {
        ++P.ExpDigits;
        ++I;
      }
      LAfterDigits = true;
    } else {
      if (P.HasDigits) LAfterDigits = true;
      Literal(C);
    }
  }
  return P;
}

ByteString GroupThousands(const ByteString& AInt) {
  ByteString LResult;
  const size_t LLen = AInt.size();
  for (size_t I = 0; I < LLen; ++I) {
    LResult.push_back(AInt[I]);
    // Counting the digits still to come places the commas from the right: "1234567" gets one with
    // 6 and one with 3 left, giving "1,234,567".
    const size_t LLeft = LLen - I - 1;
    if (LLeft > 0 && LLeft % 3 == 0) LResult.push_back(',');
  }
  return LResult;
}

// Integer and fraction digits of |AValue| rounded to ADecimals.
void SplitRounded(double AValue, int ADecimals, ByteString& AInt, ByteString& AFrac) {
  // The sign is removed here, so callers must decide on a minus themselves.
  const ByteString LText = FloatToDecimalStr(ADecimals, std::fabs(AValue));
  const size_t LDot = LText.find('.');
  AInt = LText.substr(0, LDot);
  AFrac = LDot == ByteString::npos ? ByteString() : LText.substr(LDot + 1);
}

// Builds the digits from the absolute value and decides on the minus last, because only the
// rounded digits show whether the result is zero. The minus stands between the prefix and the
// digits.
ByteString FormatWithPattern(const TNumberPattern& P, double AValue, bool AWriteSign) {
  ByteString LBody;
  bool LZero = false;
  if (!P.HasDigits) {
    LZero = true;  // a section of literals only
  } else if (P.Exponent) {
    const int LDigits = std::max(1, P.MinInt);
    int LExp = 0;
    double LMant = std::fabs(AValue);
    // Zero keeps exponent 0; log10 of zero is minus infinity and could not be converted to an int.
    if (LMant != 0) {
      // Scales the value so that LDigits digits stand before the point. With "00.0E+0", 12345 has
      // a base exponent of 4, so LExp is 3 and the mantissa 12.345 prints as "12.3E+3".
      LExp = static_cast<int>(std::floor(std::log10(LMant))) - (LDigits - 1);
      LMant /= std::pow(10.0, LExp);
      ByteString LI, LF;
      SplitRounded(LMant, P.MaxFrac, LI, LF);
      // With "0.0E+0", 9.99 rounds to 10, one digit too many; it is scaled again and prints as
      // "1.0E+1".
      if (static_cast<int>(LI.size()) > LDigits) {  // rounding reached the next power of ten
        ++LExp;
        LMant /= 10;
      }
    }
    ByteString LInt, LFrac;
    SplitRounded(LMant, P.MaxFrac, LInt, LFrac);
    LZero = LInt == "0" && LFrac.empty();
    while (static_cast<int>(LFrac.size()) < P.MinFrac) LFrac.push_back('0');
    LBody = LInt;
    if (!LFrac.empty()) LBody += "." + LFrac;
    LBody.push_back(P.ExpChar);
    if (LExp < 0)
      LBody.push_back('-');
    else if (P.ExpPlus)
      LBody.push_back('+');
    LBody += IntToZeroPaddedStr(LExp < 0 ? -LExp : LExp, P.ExpDigits);
  } else {
    ByteString LInt, LFrac;
    SplitRounded(AValue, P.MaxFrac, LInt, LFrac);
    // Must be read before the padding below, which would make LFrac non-empty. It suppresses the
    // minus where rounding leaves nothing: -0.4 under "0" prints "0".
    LZero = LInt == "0" && LFrac.empty();
    // Without a "0" before the point a zero integer part vanishes: 0.5 under "#.00" prints ".50".
    if (LInt == "0" && P.MinInt == 0) LInt.clear();
    while (static_cast<int>(LInt.size()) < P.MinInt) LInt.insert(0, 1, '0');
    while (static_cast<int>(LFrac.size()) < P.MinFrac) LFrac.push_back('0');
    // Grouping follows the padding, so filled-in zeros are grouped as well: 12 under "0,000"
    // prints "0,012".
    LBody = P.Thousands ? GroupThousands(LInt) : LInt;
    // The point is written only with a digit behind it: 5 under "0." prints "5".
    if (!LFrac.empty()) LBody += "." + LFrac;
  }
  const bool LNeg = AWriteSign && AValue < 0 && !LZero;
  return P.Prefix + (LNeg ? "-" : "") + LBody + P.Suffix;
}

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
// Starts at Sunday to match LDow; the three-letter forms are cut from these names.
const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

}  // namespace

// The sections stand for positive, negative and zero values. An empty or absent one falls back to
// the first, and then a negative value carries its own minus.
ByteString FormatFloatA(std::string_view AFormat, double AValue) {
  if (std::isnan(AValue)) return "NAN";
  if (std::isinf(AValue)) return AValue > 0 ? "INF" : "-INF";
  if (AFormat.empty()) return FloatToStrA(AValue);
  const std::vector<std::string_view> LSections = SplitSections(AFormat);
  std::string_view LSection = LSections[0];
  bool LWriteSign = true;
  if (AValue < 0 && LSections.size() >= 2 && !LSections[1].empty()) {
    LSection = LSections[1];
    // The negative section shows the sign in its own way: -1.5 under "0.00;(0.00)" prints
    // "(1.50)".
    LWriteSign = false;
  }
  const TNumberPattern LPattern = ParseNumberPattern(LSection);
  if (LSections.size() >= 3 && !LSections[2].empty()) {
    // The zero section applies when the value shows as zero in its own section.
    ByteString LInt, LFrac;
    // Under "0;;zero" the value 0.4 rounds to "0" and prints "zero".
    SplitRounded(AValue, LPattern.MaxFrac, LInt, LFrac);
    if (LInt == "0" && LFrac.empty()) return FormatWithPattern(ParseNumberPattern(LSections[2]), 0, false);
  }
  return FormatWithPattern(LPattern, AValue, LWriteSign);
}

// Walks the pattern once: a run of one code letter, in either case, is consumed whole and its
// length selects the form. Other characters are copied.
ByteString FormatDateTimeA(std::string_view AFormat, TDateTime AValue) {
  int Y, M, D, H, N, S, Z;
  DecodeDateTime(AValue, Y, M, D, H, N, S, Z);
  // Day of the week: 1899-12-30 was a Saturday.
  const int64_t LDays = static_cast<int64_t>(std::floor(AValue));
  // Day 0 gives 6, Saturday. The second modulo keeps days before it in 0 .. 6: for -7 the first
  // remainder is -1, which becomes 6.
  const int LDow = static_cast<int>(((LDays + 6) % 7 + 7) % 7);

  // Length of the run of AChar at AAt. OR with 0x20 lowers ASCII letters, so AChar must be given
  // in lower case.
  auto Count = [&](size_t AAt, char AChar) {
    size_t J = AAt;
    while (J < AFormat.size() && (AFormat[J] | 0x20) == AChar) ++J;
    return J - AAt;
  };
  auto StartsWithNoCase = [&](size_t AAt, std::string_view AText) {
    if (AAt + AText.size() > AFormat.size()) return false;
    for (size_t K = 0; K < AText.size(); ++K)
      if ((AFormat[AAt + K] | 0x20) != (AText[K] | 0x20)) return false;
    return true;
  };
  // Whether an "am/pm" marker follows, which makes the hours 12-hour.
  const bool LTwelveHour = [&] {
    // The marker usually stands behind the hour it affects, as in "h:nn am/pm", so the pattern is
    // searched before anything is written.
    for (size_t K = 0; K < AFormat.size(); ++K)
      if (StartsWithNoCase(K, "am/pm") || StartsWithNoCase(K, "a/p") || StartsWithNoCase(K, "ampm")) return true;
    return false;
  }();

  ByteString LResult;
  // Makes "m" or "mm" mean minutes after an hour code. Separators and quoted text leave it set, so
  // "hh:mm" works; the next date or time code other than an hour clears it.
  bool LLastWasHour = false;
  for (size_t I = 0; I < AFormat.size();) {
    const char C = AFormat[I];
    const char L = static_cast<char>(C | 0x20);
    if (C == '"' || C == '\'') {
      size_t J = I + 1;
      while (J < AFormat.size() && AFormat[J] != C) LResult.push_back(AFormat[J++]);
      I = J + 1;
      continue;
    }
    // The markers must be tested before the single letters, or the "m" in them would be taken for
    // a month or minute code.
    if (StartsWithNoCase(I, "am/pm")) {
      LResult += H < 12 ? "AM" : "PM";
      I += 5;
      continue;
    }
    if (StartsWithNoCase(I, "ampm")) {
      LResult += H < 12 ? "AM" : "PM";
      I += 4;
      continue;
    }
    if (StartsWithNoCase(I, "a/p")) {
      LResult += H < 12 ? "A" : "P";
      I += 3;
      continue;
    }
    if (L == 'y') {
      const size_t K = Count(I, 'y');
      LResult += K <= 2 ? IntToZeroPaddedStr(Y % 100, 2) : IntToZeroPaddedStr(Y, 4);
      I += K;
      LLastWasHour = false;
    } else if (L == 'm') {
      const size_t K = Count(I, 'm');
      // Three or more letters name the month even right after an hour.
      if (LLastWasHour && K <= 2) {
        LResult += K == 1 ? IntToStrA(N) : IntToZeroPaddedStr(N, 2);
      } else if (K == 1) {
        LResult += IntToStrA(M);
      } else if (K == 2) {
        LResult += IntToZeroPaddedStr(M, 2);
      } else if (K == 3) {
        LResult += ByteString(kMonthNames[M - 1]).substr(0, 3);
      } else {
        LResult += kMonthNames[M - 1];
      }
      I += K;
      LLastWasHour = false;
    } else if (L == 'd') {
      const size_t K = Count(I, 'd');
      if (K == 1)
        LResult += IntToStrA(D);
      else if (K == 2)
        LResult += IntToZeroPaddedStr(D, 2);
      else if (K == 3)
        LResult += ByteString(kDayNames[LDow]).substr(0, 3);
      else
        LResult += kDayNames[LDow];
      I += K;
      LLastWasHour = false;
    } else if (L == 'h') {
      const size_t K = Count(I, 'h');
      int LHour = H;
      if (LTwelveHour) {
        LHour = H % 12;
        // Midnight and noon both show as 12: hour 0 gives 12 AM, 12 gives 12 PM and 13 gives 1 PM.
        if (LHour == 0) LHour = 12;
      }
      LResult += K == 1 ? IntToStrA(LHour) : IntToZeroPaddedStr(LHour, 2);
      I += K;
      LLastWasHour = true;
    } else if (L == 'n') {
      const size_t K = Count(I, 'n');
      LResult += K == 1 ? IntToStrA(N) : IntToZeroPaddedStr(N, 2);
      I += K;
      LLastWasHour = false;
    } else if (L == 's') {
      const size_t K = Count(I, 's');
      LResult += K == 1 ? IntToStrA(S) : IntToZeroPaddedStr(S, 2);
      I += K;
      LLastWasHour = false;
    } else if (L == 'z') {
      const size_t K = Count(I, 'z');
      // Three or more letters keep the leading zeros: 7 milliseconds print as "007", otherwise as
      // "7".
      LResult += K >= 3 ? IntToZeroPaddedStr(Z, 3) : IntToStrA(Z);
      I += K;
      LLastWasHour = false;
    } else {
      LResult.push_back(C);
      ++I;
    }
  }
  return LResult;
}

}  // namespace zembra
