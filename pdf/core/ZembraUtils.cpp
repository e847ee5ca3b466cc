/*
 * Converts between text and numbers, searches and edits byte and wide strings, and supplies unique
 * identifiers and named paper sizes. Positions are 1-based, with 0 for not found. Parsing comes in
 * two styles: the StrTo routines raise EConvertError or fall back to the caller's default, while
 * the routines for PDF numbers report failure by a bool, a default or zero. AppendDecimal does the
 * rounding for the decimal output, and the string and zero-padded forms build on it. No mutable
 * state is shared between calls.
 */
#include "pdf/core/ZembraUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "pdf/core/ZembraDigests.h"
#include "pdf/core/ZembraRandom.h"
#include "platform/CodePages.h"

namespace zembra {

// ---------------------------------------------------------------------------
// Byte strings

int32_t PosA(std::string_view ASub, std::string_view AS) {
  // find would report an empty pattern at offset 0, which would come out as position 1, so it is
  // answered as not found here.
  if (ASub.empty()) return 0;
  const size_t LPos = AS.find(ASub);
  return LPos == std::string_view::npos ? 0 : static_cast<int32_t>(LPos + 1);
}

ByteString CopyA(std::string_view AS, int64_t AIndex, int64_t ACount) {
  // A start below 1 is moved to 1 without shortening ACount.
  if (AIndex < 1) AIndex = 1;
  const int64_t LSize = static_cast<int64_t>(AS.size());
  if (ACount <= 0 || AIndex > LSize) return ByteString();
  // The count is cut to what remains: for "abcdef" with AIndex 3 and ACount 10, 6 - 3 + 1 = 4
  // characters are left, giving "cdef".
  const int64_t LCount = std::min(ACount, LSize - AIndex + 1);
  return ByteString(AS.substr(static_cast<size_t>(AIndex - 1), static_cast<size_t>(LCount)));
}

// Strips control characters as well as spaces, since any byte up to 0x20 counts as blank. The
// unsigned cast keeps bytes from 0x80 up from comparing as negative where char is signed.
ByteString TrimA(std::string_view AS) {
  size_t LStart = 0;
  size_t LEnd = AS.size();
  while (LStart < LEnd && static_cast<uint8_t>(AS[LStart]) <= ' ') ++LStart;
  while (LEnd > LStart && static_cast<uint8_t>(AS[LEnd - 1]) <= ' ') --LEnd;
  return ByteString(AS.substr(LStart, LEnd - LStart));
}


// Changes ASCII letters only; bytes from 0x80 up pass through untouched, whatever the locale.
ByteString UpperCaseA(std::string_view AS) {
  ByteString LResult(AS);
  for (char& C : LResult)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return LResult;
}

ByteString LowerCaseA(std::string_view AS) {
  ByteString LResult(AS);
  for (char& C : LResult)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
  return LResult;
}

ByteString IntToStrA(int64_t AValue) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of room
  // and its error code needs no check.
  char LBuf[32];
  const auto LRes = std::to_chars(LBuf, LBuf + sizeof(LBuf), AValue);
  return ByteString(LBuf, LRes.ptr);
}

namespace {

// Upper-case hexadecimal, padded with zeros to ADigits but never cut: 0x1F with 4 digits gives
// "001F", with 1 digit "1F". Padding stops at 64 characters.
ByteString HexOf(uint64_t AValue, int ADigits) {
  char LBuf[32];
  const auto LRes = std::to_chars(LBuf, LBuf + sizeof(LBuf), AValue, 16);
  ByteString LResult(LBuf, LRes.ptr);
  for (char& C : LResult)
    if (C >= 'a' && C <= 'f') C = static_cast<char>(C - 32);
  if (ADigits > 0 && static_cast<int>(LResult.size()) < ADigits)
    LResult.insert(0, static_cast<size_t>(std::min(ADigits, 64)) - LResult.size(), '0');
  return LResult;
}

// Parses an integer: leading blanks, optional sign, decimal digits or "$" /
// "0x" followed by hexadecimal digits; nothing may follow. Hexadecimal values
// may use the whole unsigned width (and wrap to negative), as usual for hex.
template <class T>
bool ParseInteger(std::string_view AS, T& AValue) {
  using U = std::make_unsigned_t<T>;
  size_t I = 0;
  while (I < AS.size() && (AS[I] == ' ' || AS[I] == '\t')) ++I;
  bool LNeg = false;
  if (I < AS.size() && (AS[I] == '+' || AS[I] == '-')) {
    LNeg = AS[I] == '-';
    ++I;
  }
  int LBase = 10;
  if (I < AS.size() && AS[I] == '$') {
    LBase = 16;
    ++I;
  } else if (I + 1 < AS.size() && AS[I] == '0' && (AS[I + 1] == 'x' || AS[I + 1] == 'X')) {
    LBase = 16;
    I += 2;
  }
  // A sign or a prefix with nothing after it, such as "-", "$" or "0x", is not a number.
  if (I >= AS.size()) return false;
  U LMag = 0;
  const char* LFirst = AS.data() + I;
  const char* LLast = AS.data() + AS.size();
  // LMag is unsigned, so from_chars takes no sign itself and a second one, as in "--5", fails.
  // Requiring the end pointer to reach LLast rejects trailing characters, blanks included, and
  // overflow of U is reported through ec.
  const auto LRes = std::from_chars(LFirst, LLast, LMag, LBase);
  if (LRes.ec != std::errc() || LRes.ptr != LLast) return false;
  if (LBase == 16) {
    // The bit pattern is taken as it is: for 32 bits "$FFFFFFFF" gives -1, and "-$1" gives -1 too.
    AValue = static_cast<T>(LNeg ? U(0) - LMag : LMag);
    return true;
  }
  // The negative side reaches one further than the positive: for 32 bits the limit is 2147483648
  // with a minus sign and 2147483647 without.
  const U LLimit = LNeg ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
  if (LMag > LLimit) return false;
  // Negating in the unsigned type avoids signed overflow for the lowest value: 0 - 2147483648
  // wraps to 0x80000000, which converts to -2147483648.
  AValue = LNeg ? static_cast<T>(U(0) - LMag) : static_cast<T>(LMag);
  return true;
}

}  // namespace

ByteString IntToHexBitsA(uint64_t AValue, int ADigits) { return HexOf(AValue, ADigits); }

int32_t StrToIntA(std::string_view AS) {
  int32_t LValue = 0;
  if (!ParseInteger(AS, LValue)) throw EConvertError("'" + std::string(AS) + "' is not a valid integer value");
  return LValue;
}

int32_t StrToIntDefA(std::string_view AS, int32_t ADefault) {
  int32_t LValue = 0;
  return ParseInteger(AS, LValue) ? LValue : ADefault;
}

int64_t StrToInt64DefA(std::string_view AS, int64_t ADefault) {
  int64_t LValue = 0;
  return ParseInteger(AS, LValue) ? LValue : ADefault;
}

ByteString FloatToStrA(double AValue) {
  if (std::isnan(AValue)) return "NAN";
  if (std::isinf(AValue)) return AValue > 0 ? "INF" : "-INF";
  char LBuf[64];
  // Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints as "0.3". The text is
  // therefore not guaranteed to read back as the identical double.
  const auto LRes = std::to_chars(LBuf, LBuf + sizeof(LBuf), AValue, std::chars_format::general, 15);
  ByteString LText(LBuf, LRes.ptr);
  // "1e+20" -> "1E20", "1e-05" -> "1E-5"
  const size_t LE = LText.find('e');
  if (LE != ByteString::npos) {
    ByteString LExp = LText.substr(LE + 1);
    bool LNeg = false;
    if (!LExp.empty() && (LExp[0] == '+' || LExp[0] == '-')) {
      LNeg = LExp[0] == '-';
      LExp.erase(0, 1);
    }
    while (LExp.size() > 1 && LExp[0] == '0') LExp.erase(0, 1);
    LText = LText.substr(0, LE) + "E" + (LNeg ? "-" : "") + LExp;
  }
  return LText;
}

double StrToFloatA(std::string_view AS) {
  ByteString LText = TrimA(AS);
  std::string_view LView = LText;
  // from_chars does not accept a leading plus sign, so it is removed first.
  if (!LView.empty() && LView[0] == '+') LView.remove_prefix(1);
  double LValue = 0;
  // from_chars ignores the locale, so the decimal separator is always a point.
  const auto LRes = std::from_chars(LView.data(), LView.data() + LView.size(), LValue);
  if (LView.empty() || LRes.ec != std::errc() || LRes.ptr != LView.data() + LView.size())
    throw EConvertError("'" + std::string(AS) + "' is not a valid floating point value");
  return LValue;
}

ByteString StringReplaceA(std::string_view AS, std::string_view APattern, std::string_view ANewPattern, int) {
  if (APattern.empty()) return ByteString(AS);
  ByteString LResult;
  LResult.reserve(AS.size());
  size_t LPos = 0;
  while (true) {
    const size_t LHit = AS.find(APattern, LPos);
    if (LHit == std::string_view::npos) break;
    LResult.append(AS.substr(LPos, LHit - LPos));
    LResult.append(ANewPattern);
    // The search resumes behind the match in the source text, so inserted replacement text is
    // never searched again: replacing "a" by "aa" ends.
    LPos = LHit + APattern.size();
  }
  LResult.append(AS.substr(LPos));
  return LResult;
}

ByteString BoolToTF(bool AValue) { return AValue ? "T" : "F"; }

// Anything but exactly "T" is false, including "t" and an empty text.
bool TFToBool(std::string_view AS) { return AS == "T"; }

// Tests the raw bits: an exponent of all ones with a nonzero mantissa is a NaN, so 0x7FC00000
// passes while 0x7F800000, infinity, does not.
bool IsSingleNaN(uint32_t ABits) { return (ABits & 0x7F800000u) == 0x7F800000u && (ABits & 0x007FFFFFu) != 0; }

// ---------------------------------------------------------------------------
// Wide strings

WideString StringReplaceW(std::u16string_view AS, std::u16string_view APattern, std::u16string_view ANewPattern,
                          int AFlags) {
  if (APattern.empty()) return WideString(AS);
  const bool LIgnoreCase = (AFlags & rfIgnoreCase) != 0;
  const bool LAll = (AFlags & rfReplaceAll) != 0;
  // Matches are looked up in this copy, which may be upper-cased, while the output is cut from AS
  // so that unmatched text keeps its case. Mapping one unit to one unit keeps both the same
  // length, so an offset in one is valid in the other.
  WideString LSearchIn(AS);
  WideString LPattern(APattern);
  if (LIgnoreCase) {
    for (char16_t& C : LSearchIn) C = platform::WideCharUpper(C);
    for (char16_t& C : LPattern) C = platform::WideCharUpper(C);
  }
  WideString LResult;
  LResult.reserve(AS.size());
  size_t LPos = 0;
  while (true) {
    const size_t LHit = LSearchIn.find(LPattern, LPos);
    if (LHit == WideString::npos) break;
    LResult.append(AS.substr(LPos, LHit - LPos));
    LResult.append(ANewPattern);
    LPos = LHit + LPattern.size();
    // Without rfReplaceAll the loop stops after the first match, and the rest is appended below
    // unchanged.
    if (!LAll) break;
  }
  LResult.append(AS.substr(LPos));
  return LResult;
}

// Strips only U+0020; tabs and control characters stay, unlike in TrimA.
WideString WideTrimBlanks(std::u16string_view AS) {
  size_t LStart = 0;
  size_t LEnd = AS.size();
  while (LStart < LEnd && AS[LStart] == u' ') ++LStart;
  while (LEnd > LStart && AS[LEnd - 1] == u' ') --LEnd;
  return WideString(AS.substr(LStart, LEnd - LStart));
}

void WideInsert(std::u16string_view ASub, WideString& AS, int64_t AIndex) {
  const int64_t LSize = static_cast<int64_t>(AS.size());
  // An index below 1 inserts at the front and one past the end appends, so the insert cannot raise
  // for a bad position.
  AIndex = std::clamp<int64_t>(AIndex, 1, LSize + 1);
  AS.insert(static_cast<size_t>(AIndex - 1), ASub);
}

int32_t WidePos(std::u16string_view ASub, std::u16string_view AS) {
  if (ASub.empty()) return 0;
  const size_t LPos = AS.find(ASub);
  return LPos == std::u16string_view::npos ? 0 : static_cast<int32_t>(LPos + 1);
}

WideString BytesToWideString(std::string_view AS) {
  WideString LResult(AS.size(), u'\0');
  // Each byte becomes the unit of the same value. The unsigned cast stops 0xE9 from being
  // sign-extended to 0xFFE9 where char is signed.
  for (size_t I = 0; I < AS.size(); ++I) LResult[I] = static_cast<uint8_t>(AS[I]);
  return LResult;
}

WideString BytesToUnicodeString(std::string_view AS) { return BytesToWideString(AS); }

ByteString WideToBytes(std::u16string_view AS) {
  ByteString LResult(AS.size(), '\0');
  // Keeps the low byte of each unit. This undoes BytesToWideString exactly, but units above 0xFF
  // lose their high byte: U+20AC becomes 0xAC.
  for (size_t I = 0; I < AS.size(); ++I) LResult[I] = static_cast<char>(AS[I] & 0xFF);
  return LResult;
}

ByteString WideToAnsi(std::u16string_view AS) { return platform::WideToCodePage(AS, '?'); }

WideString AnsiToWide(std::string_view AS) { return platform::CodePageToWide(AS); }

WideString StripLengthMarker(std::u16string_view AS) {
  // The marker is two units whose high bytes are 0xE7 and 0xF8, and whose low bytes carry the
  // length, low part first: 0xE705 0xF801 means 0x0105 = 261 units. Text without it is returned
  // whole.
  if (AS.size() >= 2 && (AS[0] & 0xFF00) == 0xE700 && (AS[1] & 0xFF00) == 0xF800) {
    const size_t LLength = static_cast<size_t>(((AS[1] & 0xFF) << 8) | (AS[0] & 0xFF));
    // A marked length beyond the text is cut to the units present; units after the marked length
    // are dropped.
    return WideString(AS.substr(2, std::min(LLength, AS.size() - 2)));
  }
  return WideString(AS);
}

// ---------------------------------------------------------------------------
// Numbers in PDF text

namespace {

ByteString PadLeft(ByteString AText, int AWidth, char AChar) {
  // Text already as wide as AWidth or wider is returned unshortened.
  if (AWidth > static_cast<int>(AText.size())) AText.insert(0, static_cast<size_t>(AWidth) - AText.size(), AChar);
  return AText;
}

}  // namespace

// Appends a number without an exponent and without trailing zeros, so ADecimals is a maximum
// rather than a fixed count. NaN and infinity are written as 0, which keeps the output a valid
// number.
void AppendDecimal(ByteString& AOut, int ADecimals, double AValue) {
  if (!std::isfinite(AValue)) {
    AOut += '0';
    return;
  }
  // Whole numbers (most of what the writer meets) need no decimal rounding.
  if (AValue == std::trunc(AValue) && std::fabs(AValue) < 1e15) {
    // The bound of 1e15 keeps the cast well within int64_t. Negative zero also comes this way and
    // loses its sign in the cast, giving "0".
    char LBuf[24];
    const auto LRes = std::to_chars(LBuf, LBuf + sizeof(LBuf), static_cast<int64_t>(AValue));
    AOut.append(LBuf, LRes.ptr);
    return;
  }
  ADecimals = std::clamp(ADecimals, 0, 40);
  // The shortest decimal text that reads back as |AValue|, rounded half away
  // from zero on its digits; LBuf[0] is room for a carry out of the first
  // digit.
  char LBuf[400];
  // Rounding works on the magnitude and the sign is added at the end, so negative values round
  // away from zero as well. The buffer holds the longest fixed forms, about 309 integer digits or
  // some 340 decimals for the smallest doubles.
  const auto LRes = std::to_chars(LBuf + 1, LBuf + sizeof(LBuf), std::fabs(AValue), std::chars_format::fixed);
  char* LBegin = LBuf + 1;
  char* LEnd = LRes.ptr;
  char* LDot = std::find(LBegin, LEnd, '.');
  size_t LFrac = LDot == LEnd ? 0 : static_cast<size_t>(LEnd - LDot - 1);
  if (LFrac > static_cast<size_t>(ADecimals)) {
    // Looks at the first dropped digit of the decimal text, not at the binary value: 1.005 with 2
    // decimals becomes 1.01, although the stored double lies slightly below 1.005.
    const bool LRoundUp = LDot[1 + ADecimals] >= '5';
    LFrac = static_cast<size_t>(ADecimals);
    if (LRoundUp) {
      char* P = LDot + LFrac;  // the last digit kept (the point itself when none is)
      // Carries leftwards through nines and over the point. With 2 decimals 9.996 keeps 9.99,
      // turns into 0.00 and falls off the front, so a 1 is placed before it; 10.00 is then trimmed
      // to "10".
      for (; P >= LBegin; --P) {
        if (*P == '.') continue;
        if (*P != '9') {
          ++*P;
          break;
        }
        *P = '0';
      }
      if (P < LBegin) *--LBegin = '1';
    }
  }
  while (LFrac > 0 && LDot[LFrac] == '0') --LFrac;
  // A value that rounds to zero is written as a plain "0" with no sign: -0.004 with 2 decimals
  // must not give "-0".
  bool LZero = LFrac == 0;
  for (const char* P = LBegin; LZero && P < LDot; ++P) LZero = *P == '0';
  if (LZero) {
    AOut += '0';
    return;
  }
  if (AValue < 0) AOut += '-';
  if (LBegin == LDot) AOut += '0';  // no integer digit (to_chars always gives one)
  AOut.append(LBegin, LDot);
  if (LFrac > 0) {
    AOut += '.';
    AOut.append(LDot + 1, LFrac);
  }
}

ByteString FloatToDecimalStr(int ADecimals, double AValue) {
  ByteString LResult;
  AppendDecimal(LResult, ADecimals, AValue);
  return LResult;
}

ByteString FloatToZeroPaddedStr(int AWidth, int ADecimals, double AValue) {
  if (!std::isfinite(AValue)) AValue = 0;
  // The sign uses up one place of the width and the zeros go behind it: -3.5 with width 6 and 1
  // decimal gives "-003.5".
  if (AValue < 0) return "-" + FloatToZeroPaddedStr(AWidth - 1, ADecimals, -AValue);
  return PadLeft(FloatToDecimalStr(ADecimals, AValue), AWidth, '0');
}

ByteString IntToZeroPaddedStr(int64_t AValue, int AWidth) {
  // A negative value gives AWidth zeros and no sign, so the field keeps its width; a negative
  // width gives an empty string.
  if (AValue < 0) return ByteString(static_cast<size_t>(std::max(AWidth, 0)), '0');
  return PadLeft(IntToStrA(AValue), AWidth, '0');
}

namespace {

// Same blanks as TrimA, but returns a view into AS without copying, so the result is valid only as
// long as the characters behind AS.
std::string_view TrimView(std::string_view AS) {
  size_t LStart = 0;
  size_t LEnd = AS.size();
  while (LStart < LEnd && static_cast<uint8_t>(AS[LStart]) <= ' ') ++LStart;
  while (LEnd > LStart && static_cast<uint8_t>(AS[LEnd - 1]) <= ' ') --LEnd;
  return AS.substr(LStart, LEnd - LStart);
}

// Allows digits, one point and a minus sign in first place; a plus sign or an exponent fails.
// Digits are not required, so an empty text, "-" and "." pass too, and DecimalStrToFloat reads
// these as zero.
bool IsDecimalView(std::string_view AText) {
  int LDots = 0;
  for (size_t I = 0; I < AText.size(); ++I) {
    const char C = AText[I];
    if (C == '.') {
      if (++LDots > 1) return false;
    } else if (C == '-') {
      if (I != 0) return false;
    } else if (C < '0' || C > '9') {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsDecimalString(std::string_view AS) { return IsDecimalView(TrimView(AS)); }

namespace {

// Digits (no sign) as a number: exact through 64 bits, beyond that as the
// nearest double rather than a failure.
double DigitsValue(std::string_view ADigits) {
  if (ADigits.empty()) return 0;
  uint64_t LValue = 0;
  const auto LRes = std::from_chars(ADigits.data(), ADigits.data() + ADigits.size(), LValue);
  if (LRes.ec == std::errc() && LRes.ptr == ADigits.data() + ADigits.size()) return static_cast<double>(LValue);
  double LDouble = 0;
  // Reached when the digits exceed 64 bits, from 18446744073709551616 upwards; a run of digits too
  // long even for a double gives 0.
  const auto LRes2 = std::from_chars(ADigits.data(), ADigits.data() + ADigits.size(), LDouble);
  return LRes2.ec == std::errc() ? LDouble : 0;
}

}  // namespace

bool ReadNumberText(std::string_view AText, double& AValue) {
  std::string_view LView = TrimView(AText);
  if (!LView.empty() && LView[0] == '+') LView.remove_prefix(1);
  if (LView.empty() || LView[0] == '+') return false;
  // Only the characters of a plain or exponent number: from_chars would also
  // take "inf", "nan" and hexadecimal forms.
  for (const char C : LView)
    if (!((C >= '0' && C <= '9') || C == '.' || C == '-' || C == '+' || C == 'e' || C == 'E')) return false;
  double LValue = 0;
  const auto LRes = std::from_chars(LView.data(), LView.data() + LView.size(), LValue, std::chars_format::general);
  // The whole text must be consumed, so "1-2" and "1e" fail despite passing the character check,
  // and "1e999" fails as out of range. AValue is written only after these checks, so a failed call
  // leaves it alone.
  if (LRes.ec != std::errc() || LRes.ptr != LView.data() + LView.size() || !std::isfinite(LValue)) return false;
  AValue = LValue;
  return true;
}

double NumberTextOr(std::string_view AText, double ADefault) {
  double LValue = ADefault;
  return ReadNumberText(AText, LValue) ? LValue : ADefault;
}

double DecimalStrToFloat(std::string_view AS) {
  const std::string_view LText = TrimView(AS);
  if (!IsDecimalView(LText)) return 0;
  const bool LNeg = !LText.empty() && LText[0] == '-';
  const std::string_view LBody = LText.substr(LNeg ? 1 : 0);
  const size_t LDot = LBody.find('.');
  // Without a point LDot is npos, and substr then takes the whole body.
  double LResult = DigitsValue(LBody.substr(0, LDot));
  if (LDot != std::string_view::npos) {
    // Digits after the ninth decimal are dropped without rounding, which also keeps the index into
    // kPow10 within its ten entries.
    const std::string_view LFrac = LBody.substr(LDot + 1, 9);
    if (!LFrac.empty()) {
      static const double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
      // The fraction is read as an integer and scaled by its length: for "-12.345" this adds 345 /
      // 1000 to 12, and the sign is applied last. Leading zeros count in the length, so "05" gives
      // 5 / 100.
      LResult += DigitsValue(LFrac) / kPow10[LFrac.size()];
    }
  }
  return LNeg ? -LResult : LResult;
}

// ---------------------------------------------------------------------------
// Unique identifiers

ByteString GenerateUniqueID() {
  // A random (version 4) GUID and the current time, digested.
  ByteString LSeed = SecureRandomString(16);
  // Sets the high half of byte 6 to 4, the GUID version, and keeps the random low half: 0xAB
  // becomes 0x4B.
  LSeed[6] = static_cast<char>((static_cast<uint8_t>(LSeed[6]) & 0x0F) | 0x40);
  // Sets the top two bits of byte 8 to binary 10, the GUID variant: 0xFF becomes 0xBF.
  LSeed[8] = static_cast<char>((static_cast<uint8_t>(LSeed[8]) & 0x3F) | 0x80);
  LSeed += FloatToStrA(DateTimeNow());
  // Keeps the first eight characters of the hexadecimal digest, so the identifier is short but
  // carries just 32 bits of it.
  return MD5DigestToHex(MD5String(LSeed)).substr(0, 8);
}

// ---------------------------------------------------------------------------
// Paper sizes

const std::array<TPaperSize, kPaperSizeCount> PaperSizes = {{
    {"LETTER", 215.9, 279.4},   {"LEGAL", 215.9, 355.6}, {"STATEMENT", 139.7, 215.9},
    {"TABLOID", 279.4, 431.8},  {"LEDGER", 431.8, 279.4}, {"EXECUTIVE", 190.5, 254},
    {"FOLIO", 210, 330},
    {"A0", 841, 1189},          {"A1", 594, 841},         {"A2", 420, 594},
    {"A3", 297, 420},           {"A4", 210, 297},         {"A5", 148, 210},
    {"A6", 105, 148},           {"A7", 74, 105},          {"A8", 52, 74},
    {"A9", 37, 52},             {"A10", 26, 37},
    {"B0", 1030, 1456},         {"B1", 728, 1030},        {"B2", 515, 728},
    {"B3", 364, 515},           {"B4", 257, 364},         {"B5", 182, 257},
    {"B6", 128, 182},           {"B7", 91, 128},          {"B8", 64, 91},
    {"B9", 45, 64},             {"B10", 32, 45},
    {"ISOB0", 1000, 1414},      {"ISOB1", 707, 1000},     {"ISOB2", 500, 707},
    {"ISOB3", 353, 500},        {"ISOB4", 250, 353},      {"ISOB5", 176, 250},
    {"ISOB6", 125, 176},        {"ISOB7", 88, 125},       {"ISOB8", 62, 88},
    {"ISOB9", 44, 62},          {"ISOB10", 31, 44},
    {"C0", 917, 1297},          {"C1", 648, 917},         {"C2", 458, 648},
    {"C3", 324, 458},           {"C4", 229, 324},         {"C5", 162, 229},
    {"C6", 114, 162},           {"C7", 81, 114},
    {"DL", 110, 220},
}};

// Returns an index into PaperSizes, or -1 for an unknown name. Case and surrounding blanks do not
// matter: " a4 " finds entry 11. Since callers get a position in the table, reordering its entries
// changes the results. Names are stored in upper case there and must stay so, because the input is
// upper-cased before the comparison.
int FindPaperSize(std::string_view AName) {
  const ByteString LName = UpperCaseA(TrimA(AName));
  for (int I = 0; I < kPaperSizeCount; ++I)
    if (LName == PaperSizes[static_cast<size_t>(I)].Name) return I;
  return -1;
}

}  // namespace zembra
