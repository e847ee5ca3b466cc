/*
 * Converts text between UTF-8, the 16-bit Unicode forms, PDFDocEncoding and a few single-byte
 * forms. The Unicode conversions share one loop, RunConversion, which pulls code points from a
 * source, checks them and pushes them into a sink; byte order and surrogates are handled in the
 * sources and sinks, marks and errors in the loop. PDF text strings build on this: writing prefers
 * PDFDocEncoding and falls back to UTF-16BE with a mark, and reading picks the decoder by the
 * leading bytes. Wide text in memory is passed to the converters as ufUTF16LE, the form whose
 * units are not swapped.
 */
#include "pdf/core/ZembraEncodings.h"

#include "pdf/core/ZembraUtils.h"

namespace zembra {

// Indexed by the byte code. U+FFFD marks the codes without a character: 0x7F, 0x9F and 0xAD. Codes
// 0x16 and 0x17 both give U+0017, so U+0016 has no code when searching backwards.
const uint16_t PDFDocEncodingTable[256] = {
    // 0x00 - 0x17 (0x16 holds U+0017)
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0017, 0x0017,
    // 0x18 - 0x1F: breve caron circumflex dotaccent hungarumlaut ogonek ring tilde
    0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0xFFFD,
    // 0x80 - 0x8F: bullet dagger daggerdbl ellipsis emdash endash florin fraction
    //   guilsinglleft guilsinglright minus perthousand quotedblbase quotedblleft
    //   quotedblright quoteleft
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
    // 0x90 - 0x9F: quoteright quotesinglbase trademark fi fl Lslash OE Scaron
    //   Ydieresis Zcaron dotlessi lslash oe scaron zcaron (undefined)
    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD,
    // 0xA0: Euro; 0xAD undefined
    0x20AC, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0xFFFD, 0x00AE, 0x00AF,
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

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kBOM = 0xFEFF;

// 0x20AC becomes 0xAC20; swapping twice gives the unit back.
inline char16_t Swap16(char16_t AUnit) {
  return static_cast<char16_t>(((AUnit & 0xFF) << 8) | (AUnit >> 8));
}

inline bool IsBigEndian(TUnicodeForm AForm) { return AForm == ufUTF16BE || AForm == ufUCS2BE; }
inline bool IsUCS2(TUnicodeForm AForm) { return AForm == ufUCS2LE || AForm == ufUCS2BE; }
// Relies on the enumeration keeping the valid forms between these two ends.
inline bool IsValidForm(TUnicodeForm AForm) { return AForm >= ufUTF16LE && AForm <= ufUCS2BE; }

bool IsValidCodePoint(uint32_t ACp, uint32_t AMax) {
  // The sources report malformed input as U+FFFD, so a U+FFFD really present in the text is
  // handled as an error too. AMax is 0xFFFF when a UCS-2 form takes part.
  if (ACp == kReplacement || ACp > AMax) return false;
  if (ACp >= 0xD800 && ACp <= 0xDFFF) return false;
  // The last two code points of each plane are noncharacters, such as U+FFFE and U+1FFFF.
  if ((ACp & 0xFFFF) >= 0xFFFE) return false;
  // U+FDD0 to U+FDEF are noncharacters as well.
  if (ACp >= 0xFDD0 && ACp <= 0xFDEF) return false;
  return true;
}

// Output side of the converters: a 16-bit form or UTF-8.
class TWideSink {
 public:
  // The destination is emptied here, before any input is read, so the source must not view the
  // same string.
  TWideSink(WideString& ADest, TUnicodeForm AForm, size_t AEstimate) : FDest(ADest), FSwap(IsBigEndian(AForm)) {
    FDest.clear();
    FDest.reserve(AEstimate);
  }
  void Put(uint32_t ACp) {
    if (ACp <= 0xFFFF) {
      Unit(static_cast<char16_t>(ACp));
    } else {
      // Splits the code point into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give
      // 0xD83D and lower ten bits 0xDE00.
      const uint32_t LV = ACp - 0x10000;
      Unit(static_cast<char16_t>(0xD800 + (LV >> 10)));
      Unit(static_cast<char16_t>(0xDC00 + (LV & 0x3FF)));
    }
  }
  size_t Size() const { return FDest.size(); }
  void Truncate(size_t ASize) { FDest.resize(ASize); }

 private:
  // Each unit is swapped by itself, so the high surrogate still comes first in big-endian output.
  void Unit(char16_t AUnit) { FDest.push_back(FSwap ? Swap16(AUnit) : AUnit); }
  WideString& FDest;
  bool FSwap;
};

class TUTF8Sink {
 public:
  TUTF8Sink(ByteString& ADest, size_t AEstimate) : FDest(ADest) {
    FDest.clear();
    FDest.reserve(AEstimate);
  }
  // The length follows from the size of the code point: U+0041 takes one byte, U+20AC takes three,
  // E2 82 AC.
  void Put(uint32_t ACp) {
    if (ACp <= 0x7F) {
      FDest.push_back(static_cast<char>(ACp));
    } else if (ACp <= 0x7FF) {
      FDest.push_back(static_cast<char>(0xC0 | (ACp >> 6)));
      FDest.push_back(static_cast<char>(0x80 | (ACp & 0x3F)));
    } else if (ACp <= 0xFFFF) {
      FDest.push_back(static_cast<char>(0xE0 | (ACp >> 12)));
      FDest.push_back(static_cast<char>(0x80 | ((ACp >> 6) & 0x3F)));
      FDest.push_back(static_cast<char>(0x80 | (ACp & 0x3F)));
    } else {
      FDest.push_back(static_cast<char>(0xF0 | ((ACp >> 18) & 0x07)));
      FDest.push_back(static_cast<char>(0x80 | ((ACp >> 12) & 0x3F)));
      FDest.push_back(static_cast<char>(0x80 | ((ACp >> 6) & 0x3F)));
      FDest.push_back(static_cast<char>(0x80 | (ACp & 0x3F)));
    }
  }
  size_t Size() const { return FDest.size(); }
  void Truncate(size_t ASize) { FDest.resize(ASize); }

 private:
  ByteString& FDest;
};

// Input side: UTF-8 bytes. Each step gives one code point (U+FFFD for a
// malformed sequence) and how many bytes it used.
class TUTF8Source {
 public:
  explicit TUTF8Source(std::string_view ASource) : FSrc(ASource) {}
  bool AtEnd() const { return FPos >= FSrc.size(); }
  // Needs at least one byte left: at the end LLeft would wrap around. The caller checks AtEnd
  // first.
  uint32_t Next() {
    const size_t LLeft = FSrc.size() - FPos - 1;  // bytes after the current one
    const uint8_t B0 = Byte(0);
    if (B0 <= 0x7F) return Use(1, B0);
    // 0x80 to 0xBF are continuation bytes without a lead; 0xC0 and 0xC1 could only start an
    // overlong form.
    if (B0 <= 0xC1) return Use(1, kReplacement);
    if (B0 <= 0xDF) {
      if (LLeft == 0) return Use(1, kReplacement);
      const uint8_t B1 = Byte(1);
      // The wrong byte is used up along with the lead, so C3 41 gives a single U+FFFD and no "A".
      if (!IsCont(B1)) return Use(2, kReplacement);
      return Use(2, ((B0 & 0x1Fu) << 6) | (B1 & 0x3Fu));
    }
    if (B0 <= 0xEF) {
      if (LLeft < 2) return Use(1, kReplacement);
      const uint8_t B1 = Byte(1);
      // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one above 0x9F
      // would encode a surrogate.
      const uint8_t LLo = B0 == 0xE0 ? 0xA0 : 0x80;
      const uint8_t LHi = B0 == 0xED ? 0x9F : 0xBF;
      if (B1 < LLo || B1 > LHi) return Use(2, kReplacement);
      const uint8_t B2 = Byte(2);
      if (!IsCont(B2)) return Use(3, kReplacement);
      return Use(3, ((B0 & 0x0Fu) << 12) | ((B1 & 0x3Fu) << 6) | (B2 & 0x3Fu));
    }
    if (B0 <= 0xF4) {
      // A sequence cut off by the end of the text. F0 9F 98 uses two bytes here, and the 98 then
      // counts as malformed on its own, giving two U+FFFD.
      if (LLeft < 3) return Use(LLeft < 2 ? 1 : 2, kReplacement);
      const uint8_t B1 = Byte(1);
      // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would
      // pass U+10FFFF.
      const uint8_t LLo = B0 == 0xF0 ? 0x90 : 0x80;
      const uint8_t LHi = B0 == 0xF4 ? 0x8F : 0xBF;
      if (B1 < LLo || B1 > LHi) return Use(2, kReplacement);
      const uint8_t B2 = Byte(2);
      if (!IsCont(B2)) return Use(3, kReplacement);
      const uint8_t B3 = Byte(3);
      if (!IsCont(B3)) return Use(4, kReplacement);
      // F0 9F 98 80 gives 0x1F000 + 0x600 + 0 = U+1F600.
      return Use(4, ((B0 & 0x07u) << 18) | ((B1 & 0x3Fu) << 12) | ((B2 & 0x3Fu) << 6) | (B3 & 0x3Fu));
    }
    return Use(1, kReplacement);
  }
  size_t Remaining() const { return FSrc.size() - FPos; }

 private:
  static bool IsCont(uint8_t AB) { return AB >= 0x80 && AB <= 0xBF; }
  uint8_t Byte(size_t AOff) const { return static_cast<uint8_t>(FSrc[FPos + AOff]); }
  // Moves on and hands back the value together, so each return in Next states how many bytes it
  // consumed.
  uint32_t Use(size_t ACount, uint32_t AValue) {
    FPos += ACount;
    return AValue;
  }
  std::string_view FSrc;
  size_t FPos = 0;
};

// Input side: a 16-bit form.
class TUTF16Source {
 public:
  TUTF16Source(std::u16string_view ASource, TUnicodeForm AForm)
      : FSrc(ASource), FSwap(IsBigEndian(AForm)), FUCS2(IsUCS2(AForm)) {}
  bool AtEnd() const { return FPos >= FSrc.size(); }
  // Like its UTF-8 counterpart it must not be called at the end. Malformed surrogates come back as
  // U+FFFD.
  uint32_t Next() {
    const char16_t U = Unit(FPos++);
    if (U < 0xD800 || U > 0xDFFF) return U;
    if (FUCS2 || U >= 0xDC00) return kReplacement;  // any surrogate in UCS-2; a lone low one
    if (FPos >= FSrc.size()) return kReplacement;   // high surrogate at the end
    const char16_t L = Unit(FPos++);
    if (L < 0xDC00 || L > 0xDFFF) return kReplacement;  // both units used up
    // D83D DE00 gives 0xF400 + 0x200 + 0x10000 = U+1F600.
    return ((U - 0xD800u) << 10) + (L - 0xDC00u) + 0x10000u;
  }
  size_t Remaining() const { return FSrc.size() - FPos; }

 private:
  // Swapping on reading lets the surrogate tests above work on plain values for both byte orders.
  char16_t Unit(size_t AIndex) const { return FSwap ? Swap16(FSrc[AIndex]) : FSrc[AIndex]; }
  std::u16string_view FSrc;
  bool FSwap;
  bool FUCS2;
  size_t FPos = 0;
};

// Works with any source that has AtEnd and Next and any sink that has Put, Size and Truncate.
// Returns false just for the two stopping modes; skipped, replaced or kept errors still count as
// success.
template <class TSource, class TSink>
bool RunConversion(TSource& ASource, TSink& ASink, uint32_t AMax, TBOMMode ABOM, TUnicodeErrorMode AErrors) {
  if (ABOM == bmWrite) ASink.Put(kBOM);
  // The size after our own mark tells whether text has been written yet, and is where emStopClear
  // cuts back to.
  const size_t LMarkSize = ASink.Size();
  while (!ASource.AtEnd()) {
    const uint32_t LCp = ASource.Next();
    if (IsValidCodePoint(LCp, AMax)) {
      // Drops marks for as long as no text is out, so bmWrite does not double the mark of the
      // input. A U+FEFF further on is text and stays.
      if (LCp == kBOM && ABOM != bmKeep && ASink.Size() == LMarkSize) continue;
      ASink.Put(LCp);
      continue;
    }
    switch (AErrors) {
      case emStopClear:
        // What remains is the mark if one was written, otherwise nothing. emStop leaves the text
        // converted up to the error.
        ASink.Truncate(LMarkSize);
        return false;
      case emStop:
        return false;
      case emSkip:
        break;
      case emReplace:
        ASink.Put(kReplacement);
        break;
      case emKeep:
        // A noncharacter passes through unchanged, but malformed input has already become U+FFFD
        // in the source.
        ASink.Put(LCp);
        break;
    }
  }
  return true;
}

// Just a reservation to save reallocations, 150 for an input of 100; the strings still grow when
// it falls short.
size_t Estimate(size_t AInputLength) { return AInputLength + AInputLength / 10 + 40; }

// The units of a byte string in memory order (first byte low), an odd last
// byte padded with a zero byte.
WideString BytesToUnits(std::string_view ABytes) {
  // Rounds up: 5 bytes make 3 units.
  WideString LUnits((ABytes.size() + 1) / 2, u'\0');
  for (size_t I = 0; I < ABytes.size(); ++I) {
    const uint8_t B = static_cast<uint8_t>(ABytes[I]);
    if (I % 2 == 0)
      LUnits[I / 2] = static_cast<char16_t>(LUnits[I / 2] | B);
    else
      LUnits[I / 2] = static_cast<char16_t>(LUnits[I / 2] | (B << 8));
  }
  return LUnits;
}

// UTF-16BE bytes (the mark included) to wide text.
WideString UTF16BEBytesToWide(std::string_view ABytes) {
  WideString LResult;
  // BytesToUnits puts the first byte low, so big-endian text arrives swapped: FE FF 00 41 is
  // 0xFFFE, 0x4100. Naming the source ufUTF16BE swaps it back, and bmStrip removes the mark.
  ConvertUTF16ToUTF16(BytesToUnits(ABytes), LResult, ufUTF16BE, ufUTF16LE, bmStrip, emReplace);
  return LResult;
}

bool StartsWithFEFF(std::string_view AText) {
  // char may be signed, so the bytes are compared as uint8_t.
  return AText.size() >= 2 && static_cast<uint8_t>(AText[0]) == 0xFE && static_cast<uint8_t>(AText[1]) == 0xFF;
}

bool StartsWithFFFE(std::string_view AText) {
  return AText.size() >= 2 && static_cast<uint8_t>(AText[0]) == 0xFF && static_cast<uint8_t>(AText[1]) == 0xFE;
}

bool StartsWithUTF8Mark(std::string_view AText) { return AText.starts_with("\xEF\xBB\xBF"); }

}  // namespace

bool ConvertUTF8ToUTF16(std::string_view ASource, WideString& ADest, bool AReserved, TUnicodeForm ATarget,
                        TBOMMode ABOM, TUnicodeErrorMode AErrors) {
  // A refused call returns before the sink exists and leaves ADest as it was.
  if (AReserved || !IsValidForm(ATarget)) return false;
  TUTF8Source LSource(ASource);
  TWideSink LSink(ADest, ATarget, Estimate(ASource.size()));
  return RunConversion(LSource, LSink, IsUCS2(ATarget) ? 0xFFFF : 0x10FFFF, ABOM, AErrors);
}

bool ConvertUTF16ToUTF16(std::u16string_view ASource, WideString& ADest, TUnicodeForm ASourceForm,
                         TUnicodeForm ATarget, TBOMMode ABOM, TUnicodeErrorMode AErrors) {
  if (!IsValidForm(ASourceForm) || !IsValidForm(ATarget)) return false;
  // The source may be the destination itself.
  const WideString LCopy(ASource);
  TUTF16Source LSource(LCopy, ASourceForm);
  TWideSink LSink(ADest, ATarget, Estimate(LCopy.size()));
  // UCS-2 on either side limits the text to the first plane; code points above it are then errors
  // for AErrors to settle.
  const uint32_t LMax = (IsUCS2(ATarget) || IsUCS2(ASourceForm)) ? 0xFFFF : 0x10FFFF;
  return RunConversion(LSource, LSink, LMax, ABOM, AErrors);
}

bool ConvertUTF16ToUTF8(std::u16string_view ASource, ByteString& ADest, TUnicodeForm ASourceForm, bool AReserved,
                        TBOMMode ABOM, TUnicodeErrorMode AErrors) {
  if (AReserved || !IsValidForm(ASourceForm)) return false;
  TUTF16Source LSource(ASource, ASourceForm);
  TUTF8Sink LSink(ADest, Estimate(ASource.size()));
  return RunConversion(LSource, LSink, IsUCS2(ASourceForm) ? 0xFFFF : 0x10FFFF, ABOM, AErrors);
}

int PDFDocCodeOf(char16_t ACh) {
  // Most codes stand for the character of the same number, so that place is tried first. The euro
  // sign U+20AC is not at 0xAC and is found by the search, at 0xA0.
  if (PDFDocEncodingTable[ACh & 0xFF] == ACh) return ACh & 0xFF;
  for (int I = 0; I < 256; ++I)
    if (PDFDocEncodingTable[I] == ACh) return I;
  return -1;
}

ByteString WideToPDFTextString(std::u16string_view AText, bool AForceUnicode) {
  const WideString LText = StripLengthMarker(AText);
  // Empty text gives an empty string without a mark, even when Unicode is forced.
  if (LText.empty()) return ByteString();
  if (!AForceUnicode) {
    ByteString LBytes(LText.size(), '\0');
    bool LAll = true;
    for (size_t I = 0; I < LText.size() && LAll; ++I) {
      const int LCode = PDFDocCodeOf(LText[I]);
      if (LCode < 0)
        LAll = false;
      else
        LBytes[I] = static_cast<char>(LCode);
    }
    // Bytes that begin like a byte order mark would be read as Unicode.
    if (LAll && !StartsWithFEFF(LBytes) && !StartsWithFFFE(LBytes) && !StartsWithUTF8Mark(LBytes)) return LBytes;
  }
  WideString LUnits;
  // The mark written here is what PDFTextStringToWide later recognises the string by.
  ConvertUTF16ToUTF16(LText, LUnits, ufUTF16LE, ufUTF16BE, bmWrite, emReplace);
  ByteString LResult(LUnits.size() * 2, '\0');
  for (size_t I = 0; I < LUnits.size(); ++I) {
    // The units are already swapped, so writing the low byte first gives big-endian order: U+20AC
    // is held as 0xAC20 and comes out as 20 AC.
    LResult[2 * I] = static_cast<char>(LUnits[I] & 0xFF);
    LResult[2 * I + 1] = static_cast<char>(LUnits[I] >> 8);
  }
  return LResult;
}

WideString PDFTextStringToWide(std::string_view AText) {
  // The marks are tested before anything else, since their bytes are also valid PDFDocEncoding
  // characters.
  if (StartsWithFEFF(AText)) return UTF16BEBytesToWide(AText);
  if (StartsWithUTF8Mark(AText)) return UTF8ToWide(AText.substr(3));
  // UTF-16LE units as they are; an odd last byte is dropped.
  if (StartsWithFFFE(AText)) return BytesToUnits(AText.substr(2, (AText.size() - 2) / 2 * 2));
  WideString LResult(AText.size(), u'\0');
  // One unit for each byte; codes without a character give U+FFFD.
  for (size_t I = 0; I < AText.size(); ++I) LResult[I] = PDFDocEncodingTable[static_cast<uint8_t>(AText[I])];
  return LResult;
}

ByteString PDFTextStringToUTF8(std::string_view AText) {
  ByteString LResult;
  ConvertUTF16ToUTF8(PDFTextStringToWide(AText), LResult, ufUTF16LE, false, bmStrip, emReplace);
  return LResult;
}

ByteString WideToPDFDocEncoding(std::u16string_view AText) {
  ByteString LResult(AText.size(), '?');
  for (size_t I = 0; I < AText.size(); ++I) {
    const int LCode = PDFDocCodeOf(AText[I]);
    if (LCode >= 0) LResult[I] = static_cast<char>(LCode);
  }
  return LResult;
}

namespace {

// Code page 1252 to PDFDocEncoding as a one-to-one byte map: a byte whose
// character PDFDocEncoding also has goes to that code, and the bytes left over
// pair with the codes left over (0x1A, 0x1F, 0x81, 0x8D, 0x8F, 0x90, 0x9D,
// 0xA0 and 0xAD), so no byte is lost and the map can be undone.
struct TWinAnsiToPDFDocTable {
  uint8_t Map[256];
  TWinAnsiToPDFDocTable() {
    // Lists the bytes that move, as source and target. A change must keep the targets distinct:
    // 0x8D and 0x93, for instance, trade places.
    static constexpr uint8_t kChanges[][2] = {
        {0x1A, 0x9F}, {0x1F, 0x87}, {0x80, 0xA0}, {0x81, 0x8A}, {0x82, 0x91}, {0x83, 0x86}, {0x84, 0x8C},
        {0x85, 0x83}, {0x86, 0x81}, {0x87, 0x82}, {0x88, 0x1A}, {0x89, 0x8B}, {0x8A, 0x97}, {0x8B, 0x88},
        {0x8C, 0x96}, {0x8D, 0x93}, {0x8E, 0x99}, {0x8F, 0x94}, {0x90, 0x95}, {0x91, 0x8F}, {0x92, 0x90},
        {0x93, 0x8D}, {0x94, 0x8E}, {0x95, 0x80}, {0x96, 0x85}, {0x97, 0x84}, {0x98, 0x1F}, {0x99, 0x92},
        {0x9A, 0x9D}, {0x9B, 0x89}, {0x9D, 0xAD}, {0x9F, 0x98}, {0xA0, 0x9A}, {0xAD, 0x9B}};
    // Starts from the identity, so bytes not listed stay the same.
    for (int I = 0; I < 256; ++I) Map[I] = static_cast<uint8_t>(I);
    for (const auto& C : kChanges) Map[C[0]] = C[1];
  }
};

}  // namespace

const uint8_t* WinAnsiToPDFDocTable() {
  // Built on the first call, which C++ makes safe across threads, and kept for the rest of the
  // program, so the pointer stays valid.
  static const TWinAnsiToPDFDocTable LTable;
  return LTable.Map;
}

ByteString WinAnsiToPDFDocEncoding(std::string_view AText) {
  ByteString LResult(AText);
  // Text with this mark is already UTF-16BE, and mapping its bytes would destroy it.
  if (StartsWithFEFF(AText)) return LResult;
  const uint8_t* LMap = WinAnsiToPDFDocTable();
  // The cast to uint8_t keeps bytes from 0x80 up from becoming negative indexes.
  for (char& C : LResult) C = static_cast<char>(LMap[static_cast<uint8_t>(C)]);
  return LResult;
}

WideString ASCIIToWide(std::string_view AText) {
  WideString LResult(AText.size(), u'\0');
  for (size_t I = 0; I < AText.size(); ++I) {
    const uint8_t B = static_cast<uint8_t>(AText[I]);
    // The limit is 126, so the control code 0x7F becomes U+FFFD along with the bytes from 0x80 up.
    LResult[I] = B <= 126 ? static_cast<char16_t>(B) : static_cast<char16_t>(kReplacement);
  }
  return LResult;
}

ByteString WideToLatin1(std::u16string_view AText) {
  ByteString LResult;
  LResult.reserve(AText.size());
  for (char16_t C : AText)
    if (C <= 0xFF) LResult.push_back(static_cast<char>(C));
  return LResult;
}

WideString UTF8ToWide(std::string_view AText) {
  WideString LResult;
  // Malformed bytes become U+FFFD and a leading mark is dropped, so this call does not fail on bad
  // input.
  ConvertUTF8ToUTF16(AText, LResult, false, ufUTF16LE, bmStrip, emReplace);
  return LResult;
}

bool IsValidUTF8(std::string_view AText) {
  WideString LResult;
  // Runs the real conversion and stops at the first error. Empty text is valid; an encoded U+FFFD
  // or noncharacter makes the text invalid, as the shared check refuses them.
  return ConvertUTF8ToUTF16(AText, LResult, false, ufUTF16LE, bmStrip, emStopClear);
}

ByteString WideToUTF8(std::u16string_view AText) {
  ByteString LResult;
  // A lone surrogate comes out as the three bytes of U+FFFD.
  ConvertUTF16ToUTF8(StripLengthMarker(AText), LResult, ufUTF16LE, false, bmStrip, emReplace);
  return LResult;
}

// Without the FE FF mark the bytes are read as UTF-8; PDFDocEncoding is not considered, unlike in
// PDFTextStringToWide.
WideString UnicodeBytesToWide(std::string_view AText) {
  if (StartsWithFEFF(AText)) return UTF16BEBytesToWide(AText);
  return UTF8ToWide(AText);
}

}  // namespace zembra
