// Fixed knowledge about simple fonts: the Latin character set with its four
// standard encodings, a MacExpertEncoding subset, the Symbol set, the widths
// of the standard 14 fonts, the glyph list that turns glyph names into
// Unicode, the application of a Differences array, PDF text-string decoding
// and the dingbats TrueType font kept as a resource.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFArray;
class TZembraStringList;

// The base encoding of a simple font. No 256-entry table exists for
// peIdentityH.
enum TPDFEncodingVector {
  peStandard,
  peMacRoman,
  peWinAnsi,
  pePDFDoc,
  peMacExpertEncoding,
  peSymbol,
  peIdentityH
};

// Glyph name of every code (empty or ".notdef" where a code has none).
using TPDFCharsetNames = std::array<ByteString, 256>;
// Unicode value of every code's glyph (0 where it has none).
using TPDFCharsetWide = std::array<char16_t, 256>;
// Glyph widths in thousandths of the text space unit.
using TPDFCharsetWidths = std::array<double, 256>;

// One glyph of the Latin character set and its code in StandardEncoding,
// MacRomanEncoding, WinAnsiEncoding and PDFDocEncoding (-1: none).
struct TLatinGlyph {
  const char* Name;
  uint16_t Unicode;
  int16_t Std, Mac, Win, PDF;
};

struct TMacExpertGlyph {
  const char* Name;
  int16_t Code;
};

// One glyph of the Symbol font's built-in encoding.
struct TSymbolGlyph {
  const char* Name;
  int16_t Code;
  uint16_t Unicode;
  int16_t Width;
};

constexpr int kLatinGlyphCount = 229;
constexpr int kMacExpertGlyphCount = 93;
constexpr int kSymbolGlyphCount = 189;

// The tables, each ordered by glyph name in byte order. "minus" carries
// U+002D like "hyphen", so U+002D finds "hyphen" and U+2212 no Latin glyph.
extern const TLatinGlyph LatinCharacterSet[kLatinGlyphCount];
extern const TMacExpertGlyph MacExpertSubset[kMacExpertGlyphCount];
extern const TSymbolGlyph SymbolCharacterSet[kSymbolGlyphCount];
// Widths of the standard fonts 1 (Courier) to 12 (Times-BoldItalic), one per
// Latin glyph in set order; Symbol's are in SymbolCharacterSet.
extern const int32_t StandardLatinWidths[12][kLatinGlyphCount];

// Standard font numbers.
enum TStandardFont : int32_t {
  sfCourier = 1, sfCourierBold, sfCourierBoldOblique, sfCourierOblique,
  sfHelvetica, sfHelveticaBold, sfHelveticaBoldOblique, sfHelveticaOblique,
  sfTimesRoman, sfTimesBold, sfTimesItalic, sfTimesBoldItalic,
  sfSymbol, sfZapfDingbats
};

// Names of a base encoding's codes. Unnamed codes are ".notdef", except in
// WinAnsiEncoding ("space" at 160, "hyphen" at 173, "bullet" at the unused
// codes from 33 on) and MacRomanEncoding ("space" at 202); peSymbol leaves
// them empty.
void BuildEncodingGlyphNames(TPDFEncodingVector AEncoding, TPDFCharsetNames& ANames);
// All names empty; for peSymbol every Symbol code gets "U+" and the glyph's
// Unicode value as four upper-case hexadecimal digits.
void BuildSymbolGlyphNames(TPDFEncodingVector AEncoding, TPDFCharsetNames& ANames);
// Applies a font's Differences array: a number sets the running code, a name
// is stored there and advances it; codes outside 0..255 are skipped.
void ApplyDifferences(TPDFCharsetNames& ANames, const TPDFArray* ADifferences);
// AChars[i] = GlyphNameToUnicode(ANames[i]).
void EncodingToUnicode(const TPDFCharsetNames& ANames, TPDFCharsetWide& AChars);
// ACodes[i] = one byte: the WinAnsiEncoding code of the glyph's character
// (a "CID:<decimal>" name stands for that Unicode value); 0 when it has none.
void EncodingToByteCodes(const TPDFCharsetNames& ANames, TPDFCharsetNames& ACodes);
// Widths of standard font 1..13 for the named codes (750 for unknown names);
// any other font number leaves AWidths untouched.
void StandardFontWidths(int32_t AFont, const TPDFCharsetNames& ANames, TPDFCharsetWidths& AWidths);

// The glyph list's value for a name (case-sensitive), 0 when it has none.
// Where the list gives a sequence, the first code point.
uint16_t GlyphNameToUnicode(std::string_view AName);
// The first Latin glyph with that Unicode value, else the Symbol glyph;
// AName stays unchanged when neither has it.
void UnicodeToGlyphName(uint16_t AValue, ByteString& AName);
// WinAnsiEncoding code of the first Latin glyph with that value; 0 when none.
uint8_t UnicodeToWinAnsiCode(uint16_t AValue);
// 1-based position of the name in the Latin character set, 0 when absent.
int32_t LatinGlyphNumber(std::string_view AName);

// The dingbats TrueType font (the ZapfDingbats glyphs at their codes, by a
// symbol cmap at U+F020..U+F0FE and a Macintosh one-byte cmap).
ByteString LoadDingbatsFontData();

// The installed font families that serve a Windows character set, as UTF-8
// items in case-insensitive order without duplicates. The list belongs to a
// cache of one list per character set, made on first use and made again only
// when the installed families change (a private font file added or removed).
const TZembraStringList& GetFontFamilyList(int32_t ACharSet);

// The packed glyph list, inflated once (exposed for tests).
std::string_view GlyphListData();

}  // namespace zembra
