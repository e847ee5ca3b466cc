/*
 * Converts between single bytes of a Windows-style code page and UTF-16, and supplies the case
 * mapping and text ordering built on that. Bytes below 0x80 pass unchanged, while upper bytes go
 * through a 128-entry table found by UpperHalf, where null means the page maps each byte to its
 * own value. GSystemCodePage is the one shared setting: the functions without a code page argument
 * read it, and the string conversions fall back on it when the page they are given is unsupported.
 * Comparison widens bytes where needed, folds them with WideCharUpper and looks at case only after
 * folded text and length are equal.
 */
#include "platform/CodePages.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// Upper halves (bytes 0x80 to 0xFF) of the Windows code pages; the lower half
// is ASCII in all of them. Bytes a code page leaves undefined hold their own
// value, as the Windows converters do.
const char16_t kCP1250[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
const char16_t kCP1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
const char16_t kCP1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

#include "platform/CodePageTables.inc"

// SetSystemCodePage refuses unsupported pages, so ResolveCodePage can use this value as its
// fallback without checking it again.
int GSystemCodePage = 1252;

// Null stands for the identity page 28591, but an unknown page gives null too. Callers that must
// tell the two apart check IsCodePageSupported or go through ResolveCodePage first.
const char16_t* UpperHalf(int ACodePage) {
  switch (ACodePage) {
    case 1250: return kCP1250;
    case 1251: return kCP1251;
    case 1252: return kCP1252;
    default: break;
  }
  for (const auto& LTable : kGeneratedTables)
    if (LTable.CodePage == ACodePage) return LTable.UpperHalf;
  return nullptr;  // 28591: identity
}

int ResolveCodePage(int ACodePage) {
  return IsCodePageSupported(ACodePage) ? ACodePage : GSystemCodePage;
}

char16_t ByteToWide(int ACodePage, uint8_t AByte) {
  if (AByte < 0x80) return AByte;
  const char16_t* LHalf = UpperHalf(ACodePage);
  return LHalf ? LHalf[AByte - 0x80] : static_cast<char16_t>(AByte);
}

// The result is 0 to 255, or -1 for no byte, which is why the type is int and not a byte. Example
// for 1250: 0x0141 is above 0xFF, so the search runs, finds it at index 35 and returns 0x80 + 35 =
// 0xA3.
int WideToByte(int ACodePage, char16_t AChar) {
  if (AChar < 0x80) return AChar;
  const char16_t* LHalf = UpperHalf(ACodePage);
  // The identity page holds exactly the first 256 units, so anything above 0xFF has no byte there.
  if (!LHalf) return AChar <= 0xFF ? static_cast<int>(AChar) : -1;
  // Try the position of the same value first (most of the upper half of 1252).
  if (AChar <= 0xFF && LHalf[AChar - 0x80] == AChar) return AChar;
  for (int I = 0; I < 128; ++I)
    if (LHalf[I] == AChar) return 0x80 + I;
  return -1;
}

}  // namespace

bool IsCodePageSupported(int ACodePage) {
  // Pages 1250 to 1252 come from the switch in UpperHalf and 28591 needs no table, so these four
  // are named by hand. A page added to that switch must be added here too, or ResolveCodePage
  // would replace it with the current page.
  if (ACodePage == 1250 || ACodePage == 1251 || ACodePage == 1252 || ACodePage == 28591) return true;
  for (const auto& LTable : kGeneratedTables)
    if (LTable.CodePage == ACodePage) return true;
  return false;
}

int GetSystemCodePage() { return GSystemCodePage; }

bool SetSystemCodePage(int ACodePage) {
  if (!IsCodePageSupported(ACodePage)) return false;
  GSystemCodePage = ACodePage;
  return true;
}

char16_t CodePageByteToWide(uint8_t AByte) { return ByteToWide(GSystemCodePage, AByte); }

int WideToCodePageByte(char16_t AChar) { return WideToByte(GSystemCodePage, AChar); }

std::u16string CodePageToWide(std::string_view AText) { return CodePageToWide(GSystemCodePage, AText); }

std::string WideToCodePage(std::u16string_view AText, char ADefault) {
  return WideToCodePage(GSystemCodePage, AText, ADefault);
}

std::u16string CodePageToWide(int ACodePage, std::string_view AText) {
  // Every byte widened as it is (right for ASCII and the identity page),
  // then the upper half through the code page's table.
  const auto* LBytes = reinterpret_cast<const uint8_t*>(AText.data());
  // The bytes must be read as unsigned: with a signed char, 0x80 would widen to 0xFF80 and the
  // index into the table below would run far past its 128 entries.
  std::u16string LResult(LBytes, LBytes + AText.size());
  if (const char16_t* LHalf = UpperHalf(ResolveCodePage(ACodePage)))
    for (char16_t& C : LResult)
      if (C >= 0x80) C = LHalf[C - 0x80];
  return LResult;
}

// Works unit by unit, so the result has exactly as many bytes as AText has units. A character
// outside the basic plane is two surrogate units and therefore becomes two ADefault bytes.
std::string WideToCodePage(int ACodePage, std::u16string_view AText, char ADefault) {
  const int LCP = ResolveCodePage(ACodePage);
  std::string LResult(AText.size(), '\0');
  for (size_t I = 0; I < AText.size(); ++I) {
    const int LByte = WideToByte(LCP, AText[I]);
    LResult[I] = LByte < 0 ? ADefault : static_cast<char>(LByte);
  }
  return LResult;
}

char16_t WideCharUpper(char16_t C) {
  // In ASCII, in Latin-1 and in the main Greek and Cyrillic blocks the two cases lie 32 apart, so
  // those ranges share one subtraction and only the exceptions are listed singly.
  if (C < 0x80) return (C >= u'a' && C <= u'z') ? static_cast<char16_t>(C - 32) : C;
  // The micro sign folds to the Greek capital mu. WideCharLower turns that into 0x03BC, so upper
  // then lower does not always lead back to the start.
  if (C == 0x00B5) return 0x039C;
  if ((C >= 0x00E0 && C <= 0x00FE && C != 0x00F7)) return static_cast<char16_t>(C - 32);
  if (C == 0x00FF) return 0x0178;
  if (C >= 0x0100 && C <= 0x017F) {
    if (C == 0x0131) return u'I';
    if (C == 0x017F) return u'S';
    // Capitals are even in most of this block, but odd in these two runs. So 0x013A becomes 0x0139
    // here, while 0x0101 becomes 0x0100 through the last line of the block.
    if ((C >= 0x0139 && C <= 0x0148) || (C >= 0x0179 && C <= 0x017E))
      return (C % 2 == 0) ? static_cast<char16_t>(C - 1) : C;
    if (C == 0x0130 || C == 0x0138 || C == 0x0149 || C == 0x0178) return C;
    return (C % 2 == 1) ? static_cast<char16_t>(C - 1) : C;
  }
  if (C == 0x0192) return 0x0191;
  // Final sigma 0x03C2 is left out because subtracting 32 would give 0x03A2, which is no letter.
  // It shares the capital 0x03A3 with the ordinary sigma.
  if (C >= 0x03B1 && C <= 0x03C9 && C != 0x03C2) return static_cast<char16_t>(C - 32);
  if (C == 0x03C2) return 0x03A3;
  if (C >= 0x03AC && C <= 0x03AF) {
    static const char16_t kTonos[] = {0x0386, 0x0388, 0x0389, 0x038A};
    return kTonos[C - 0x03AC];
  }
  if (C >= 0x0430 && C <= 0x044F) return static_cast<char16_t>(C - 32);
  if (C >= 0x0450 && C <= 0x045F) return static_cast<char16_t>(C - 80);
  if (C == 0x0491) return 0x0490;
  return C;
}

char16_t WideCharLower(char16_t C) {
  if (C < 0x80) return (C >= u'A' && C <= u'Z') ? static_cast<char16_t>(C + 32) : C;
  if ((C >= 0x00C0 && C <= 0x00DE && C != 0x00D7)) return static_cast<char16_t>(C + 32);
  // Must come before the range below, where the even value 0x0178 would be taken for the capital
  // of 0x0179.
  if (C == 0x0178) return 0x00FF;
  if (C >= 0x0100 && C <= 0x017F) {
    if ((C >= 0x0139 && C <= 0x0148) || (C >= 0x0179 && C <= 0x017E))
      return (C % 2 == 1) ? static_cast<char16_t>(C + 1) : C;
    if (C == 0x0130 || C == 0x0131 || C == 0x0138 || C == 0x0149 || C == 0x017F) return C;
    return (C % 2 == 0) ? static_cast<char16_t>(C + 1) : C;
  }
  if (C == 0x0191) return 0x0192;
  if (C >= 0x0391 && C <= 0x03A9 && C != 0x03A2) return static_cast<char16_t>(C + 32);
  if (C == 0x0386) return 0x03AC;
  // The accented capitals 0x0388 to 0x038A lie 37 below their small letters, for example 0x0388 +
  // 37 = 0x03AD, while 0x0386 lies 38 below its own and needs a separate line.
  if (C >= 0x0388 && C <= 0x038A) return static_cast<char16_t>(C + 37);
  if (C >= 0x0410 && C <= 0x042F) return static_cast<char16_t>(C + 32);
  if (C >= 0x0400 && C <= 0x040F) return static_cast<char16_t>(C + 80);
  if (C == 0x0490) return 0x0491;
  return C;
}

namespace {

// Lexicographic order of per-character keys: the case-folded unit first;
// for equal folded texts (case-sensitive only) lower case before upper case.
template <class TGetA, class TGetB>
int CompareUnits(size_t ALenA, size_t ALenB, TGetA AGetA, TGetB AGetB, bool ACaseSensitive) {
  const size_t LLen = std::min(ALenA, ALenB);
  for (size_t I = 0; I < LLen; ++I) {
    const char16_t LA = WideCharUpper(AGetA(I));
    const char16_t LB = WideCharUpper(AGetB(I));
    if (LA != LB) return LA < LB ? -1 : 1;
  }
  // Length is settled before case is looked at, so "A" comes before "ab" even in a case-sensitive
  // comparison. It also means both texts have LLen units in the loop below.
  if (ALenA != ALenB) return ALenA < ALenB ? -1 : 1;
  if (!ACaseSensitive) return 0;
  for (size_t I = 0; I < LLen; ++I) {
    const char16_t LA = AGetA(I);
    const char16_t LB = AGetB(I);
    if (LA != LB) {
      const bool LALower = WideCharUpper(LA) != LA;
      const bool LBLower = WideCharUpper(LB) != LB;
      if (LALower != LBLower) return LALower ? -1 : 1;
      // Reached when two different small letters share a capital, such as 0x00B5 and 0x03BC, which
      // both fold to 0x039C. The unit value then decides, so different texts never compare as
      // equal when case counts.
      return LA < LB ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace

int CompareWide(std::u16string_view A, std::u16string_view B, bool ACaseSensitive) {
  return CompareUnits(
      A.size(), B.size(), [&](size_t I) { return A[I]; }, [&](size_t I) { return B[I]; }, ACaseSensitive);
}

int CompareCodePageText(std::string_view A, std::string_view B, bool ACaseSensitive) {
  // Read once, so that both texts are decoded through the same page for the whole comparison. The
  // units are widened one at a time, without building converted strings.
  const int LCP = GSystemCodePage;
  return CompareUnits(
      A.size(), B.size(), [&](size_t I) { return ByteToWide(LCP, static_cast<uint8_t>(A[I])); },
      [&](size_t I) { return ByteToWide(LCP, static_cast<uint8_t>(B[I])); }, ACaseSensitive);
}

}  // namespace platform
