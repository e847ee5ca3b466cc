// One font of a document: builds the font's dictionaries as objects of the
// document's structure (standard, TrueType, packaged, Type 3 subset, CID
// TrueType subset, OpenType/CFF and the built-in Japanese font) or reads a
// font dictionary of a loaded file, and keeps what the painter needs to write
// and measure text with it: the map from Unicode characters to the font's
// codes, widths, kerning pairs, ascent, descent and bounding box.
//
// All metrics are in 1/1000 em. Installed fonts are measured through the
// font layer (platform/FontServices), never through a screen.
//
// The class is defined across several files, one concern each:
//   PDFFont.cpp          the standard 14 fonts, loaded dictionaries,
//                        widths, text preparation, kerning, edits
//   PDFFontTrueType.cpp  installed TrueType fonts and font pack files
//   PDFFontSubset.cpp    life, Type 3 subsets, CID TrueType subsets,
//                        fallback faces and line layout, OpenType/CFF
//   PDFFontCJK.cpp       the built-in Japanese CID font
//
// Every dictionary or stream that becomes an indirect object is announced
// through the structure's OnNewIndObj event (sender: the font object) and
// referenced through TPDFStructure::NewIndirectRef with the numbers the
// handler gives; those objects belong to the structure and outlive the font.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraCMap.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraTypes.h"

namespace platform {
class TTextShaper;
struct TFontFace;
struct TFontMetrics;
}

namespace zembra {

class TStream;

// The characters of a text: a pair of surrogates is one character; a lone
// surrogate stands for itself.
std::u32string CodePointsOf(std::u16string_view AText);
// Calls AVisit(character) for the characters of a text in order, as
// CodePointsOf splits them, without a copy of the text.
template <typename TVisit>
void ForEachCodePoint(std::u16string_view AText, TVisit&& AVisit) {
  const size_t LSize = AText.size();
  for (size_t I = 0; I < LSize; ++I) {
    const char16_t C = AText[I];
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < LSize && AText[I + 1] >= 0xDC00 && AText[I + 1] <= 0xDFFF) {
      AVisit(0x10000 + ((static_cast<char32_t>(C) - 0xD800) << 10) + (AText[I + 1] - 0xDC00));
      ++I;
    } else {
      AVisit(static_cast<char32_t>(C));
    }
  }
}
// Whether the built-in Japanese CID font can draw a character (and a reader
// extract it again).
bool CJKFontHasCharacter(char32_t AChar);
// AChar appended as UTF-16 (a pair of surrogates above U+FFFF).
void AppendUTF16(WideString& AText, char32_t AChar);

// The kind of font an object holds.
enum TPDFFontType : uint8_t {
  ftUnknown = 0,
  ftStandard = 1,
  ftTrueTypeRef = 2,
  ftTrueTypeEmbed = 3,
  ftPackaged = 4,
  ftType1 = 5,
  ftSubset = 6,
  ftType3 = 7,
  ftType1CID = 8,
  ftTrueTypeCID = 9,
  ftCJK = 10,
};

// The engine's setting whether kerning pairs are loaded and used.
enum TKernSupport : uint8_t { ksLoadNoUse, ksLoadAndUse, ksNoLoad };

// The 14 standard fonts; the font index of the tables is the value plus 1.
enum TPDFStdFont : uint8_t {
  sfStdCourier,
  sfStdCourierBold,
  sfStdCourierBoldOblique,
  sfStdCourierOblique,
  sfStdHelvetica,
  sfStdHelveticaBold,
  sfStdHelveticaBoldOblique,
  sfStdHelveticaOblique,
  sfStdTimesRoman,
  sfStdTimesBold,
  sfStdTimesItalic,
  sfStdTimesBoldItalic,
  sfStdSymbol,
  sfStdZapfDingbats,
};

// One row of the standard font table (font index 1..14).
struct TPDFStandardFontInfo {
  const char* BaseFont;   // "Helvetica-Bold"
  const char* FormName;   // resource name in a form's default resources
  int32_t Ascent;
  int32_t Descent;
  int32_t BoxLeft, BoxBottom, BoxRight, BoxTop;
  const char* Aliases;    // names recognised in loaded files, each followed by "*"
};
// The row of font index AIndex (1..14); nil for any other index.
const TPDFStandardFontInfo* StandardFontInfo(int32_t AIndex);
// The font index (1..14) of a standard BaseFont or alias; the last font whose
// alias list holds AName; 0 when none does.
int32_t StandardFontIndexFromName(std::string_view AName);

// A kerning pair: the first character in bits 16-31 of Match, the second in
// bits 0-15; Adjust in 1/1000 em, negative moves the second closer.
struct TPDFKernPair {
  uint32_t Match = 0;
  int32_t Adjust = 0;
};

// Left = lower-left x, Top = upper-right y, Right = upper-right x,
// Bottom = lower-left y.
struct TPDFFontRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

using TWidthsArray = std::vector<int32_t>;

// Widths by 16-bit character value: two parallel arrays, sorted once after
// additions, and a table of the widths in pages of 256 values made from
// them, so that a width is found without a search. The first width added for
// a value counts.
class TZembraWidthLookup {
 public:
  void AddWidth(uint16_t ACharacterCode, int32_t AWidth);
  // 0 when the code is absent.
  int32_t GetWidth(uint16_t ACharacterCode) {
    if (!FSorted) Sort();
    if (FPageOf.empty()) return 0;
    const uint16_t LPage = FPageOf[ACharacterCode >> 8];
    return LPage == 0 ? 0 : FPageWidths[(static_cast<size_t>(LPage) - 1) * 256 + (ACharacterCode & 0xFF)];
  }
  void Sort();
  int32_t Count() const { return FCodeCount; }

 private:
  int32_t FCodeCount = 0;
  std::vector<uint16_t> FCharacterCodes;
  std::vector<int32_t> FWidths;
  bool FSorted = true;
  std::vector<uint16_t> FPageOf;     // 256: 0, or the page's number + 1
  std::vector<int32_t> FPageWidths;  // 256 per page
};

class TPDFFont;

// A piece of a laid-out line drawn by one font: its codes, left to right as
// shown, and the offsets in Codes just after each blank's code (where a
// stretched line widens its word gaps).
struct TPDFTextRun {
  TPDFFont* Font = nullptr;
  ByteString Codes;
  std::vector<size_t> BlankEnds;
};

class TPDFFont {
 public:
  TPDFFont(TPDFStructure* AStructure, const ByteString& AName);
  ~TPDFFont();
  TPDFFont(const TPDFFont&) = delete;
  TPDFFont& operator=(const TPDFFont&) = delete;

  // ---- Constructors of the font's objects; call exactly one of them (or
  // PopulateFromIndRef). The document keeps the font only when it answers
  // true.
  // One of the 14 standard fonts (FontIndex 1..14, matching BaseFont).
  bool NewStandardFont(const ByteString& ABaseFont, int32_t AFontIndex);
  // An installed TrueType font, referenced or embedded (FontFile2). The name
  // may carry a code page "{1250}" and a style suffix " [Bold]",
  // " [Italic]" or " [BoldItalic]". A font whose licence forbids embedding
  // is referenced instead; a font with PostScript (CFF) outlines is embedded
  // as FontFile3/OpenType, never as FontFile2.
  bool NewTrueTypeFont(const ByteString& ABaseFont, bool AEmbed, bool AForce, bool ALoadKernPairs);
  // An embedded TrueType font from a font pack file. Raises EFOpenError
  // (through OpenWideFileStream) when the file cannot be opened.
  bool NewPackagedFont(const WideString& AFontPack);
  // A Type 3 font of the characters' outlines in an installed font; always
  // true.
  bool NewSubsettedFont(const ByteString& AFontName, int32_t ACharSet, const WideString& ASubsetChars,
                        bool AScaled);
  // A Type0 Identity-H font embedding a subset of an installed TrueType font
  // (only the glyphs of ASubsetChars and the glyphs they are built from).
  // False when no subset can be made (nothing is registered then).
  bool NewSubsettedTrueTypeFont(const WideString& AFontName, const WideString& ASubsetChars, int32_t AOptions);
  // A Type0 Identity-H font embedding the CFF outlines of an OpenType font
  // read from ASource's start. False for a stream without CFF data.
  bool NewOpenTypeFont(TStream& ASource);
  // The built-in Japanese CID font HeiseiKakuGo-W5 (IDs 1..4: regular, bold,
  // bold italic, italic); always true.
  bool NewCJKFont(int32_t ACJKFontID);
  // Reads an existing font dictionary (a Type0 font through its first
  // descendant). Hostile dictionaries are read within bounds.
  void PopulateFromIndRef(TPDFIndRef* AIndRef);

  // Whether an OpenType font program in AStream (from position 0) has CFF
  // outlines.
  static bool StreamHasCFFData(TStream& AStream);

  // ---- Queries
  int32_t CharWidth(int32_t AChar) {
    // Most fonts measure characters of the BMP from their width table.
    if (FFallbackOf.empty() && static_cast<uint32_t>(AChar) <= 0xFFFF && FWidthLookup->Count() > 0)
      return FWidthLookup->GetWidth(static_cast<uint16_t>(AChar));
    return LookUpCharWidth(AChar);
  }
  void SetCharWidth(int32_t AChar, int32_t ANewWidth);
  // Whether the font can draw the character (any Unicode value; for a font
  // embedded by glyph, whether its face has a glyph for it).
  bool CharacterExists(char32_t AC) const;
  // Whether the font can draw every character of the text.
  bool CanDrawText(const WideString& AText) const;
  // The font's codes for a text; characters it cannot encode are skipped.
  // A font embedded by glyph lays out lines with right-to-left or joined
  // characters first (ordering and shaping) and records the text of every
  // glyph it hands out in its ToUnicode map.
  ByteString GetCharacterCodes(const WideString& AText) const;
  ByteString FixText(const ByteString& ASource) const;
  WideString FixWideText(const WideString& ASource) const;
  // Type 3 subset fonts: the codes of a text; other fonts: the text in the
  // system code page.
  ByteString GetSubsetString(const WideString& AInput) const;

  // ---- Fallback faces
  // Whether the engine chooses the font's codes itself (Identity-H: glyph
  // numbers or CIDs), so that characters its face lacks can be drawn from
  // another face, as a font of its own, without changing what the font's
  // codes mean. Standard, code-page, Type 3 and the built-in CJK fonts keep
  // the encoding the caller chose.
  bool AcceptsFallback() const { return FIdentityCodes; }
  // Finds an installed face for every character of AText the font cannot
  // draw and makes each such character drawable through a fallback font of
  // this font (one glyph subset per face, grown as text needs it). Adds the
  // fallback fonts the text uses to AUsed (each once). False, with nothing
  // made, when a character has no installed face that can be embedded.
  bool PrepareFallbacks(const WideString& AText, std::vector<TPDFFont*>& AUsed);
  bool HasFallbacks() const { return !FFallbackOf.empty(); }
  // The fallback font that draws AC, nil when the font draws it itself or
  // no fallback has been prepared for it.
  TPDFFont* FallbackFor(char32_t AC) const;
  // The line as shown, in runs of one font each (this font and its
  // fallbacks): ordered and shaped as a whole when it needs layout. The
  // glyphs handed out are recorded in each font's ToUnicode map.
  std::vector<TPDFTextRun> LayOutText(const WideString& AText) const;

  // The font's codes are two bytes (composite fonts and fonts whose encoding
  // map has a two-byte codespace).
  bool HasTwoByteCodes() const;

  int32_t GetKernAmount(char16_t AC1, char16_t AC2) const;
  void SetKernAmount(char16_t AC1, char16_t AC2, int32_t AAmount);
  bool HasKernData() const { return !KernPairs.empty(); }

  // ---- Dictionary edits
  void SetEncoding(const ByteString& AEncodingName);
  ByteString GetEncoding() const { return ByteString(); }
  void SetFlags(bool AFixed, bool ASerif, bool ASymbolic, bool AScript, bool AItalic, bool AAllCap, bool ASmallCap,
                bool AForceBold);
  void SetName(const ByteString& AName);
  // Stored (encoded) size of the embedded TrueType program; 0 for others.
  int32_t FontSize() const;
  // Writes the decoded embedded program (FontFile2 of a TrueType font,
  // FontFile of a Type1 font) to a new file; false on any failure.
  bool SaveToFile(const WideString& AFileName) const;

  // ---- Properties
  const ByteString& GetName() const { return FName; }
  const ByteString& GetFontName() const { return FFontName; }
  TPDFFontType GetFontType() const { return FFontType; }
  TPDFIndRef* GetIndRef() const { return FIndRef; }
  TPDFDictionary* GetFontDict() const { return FFontDict; }
  TZembraCMap& EncodingCMap() { return *FEncodingCMap; }
  const TZembraCMap& EncodingCMap() const { return *FEncodingCMap; }
  TZembraWidthLookup& WidthLookup() { return *FWidthLookup; }

  // ---- Fields read by the painter, the document and the engine.
  TPDFStructure* FStructure = nullptr;  // not owned
  bool FCompress = false;  // Flate-compress TrueType and packaged programs
  ByteString FName;        // resource name
  ByteString FFontName;    // PostScript name as written to /BaseFont
  ByteString FFontFamily;  // /FontFamily of a loaded descriptor
  TPDFIndRef* FIndRef = nullptr;
  TPDFFontType FFontType = ftUnknown;
  ByteString FCIDWidths;   // width blocks of the CJK font
  TWidthsArray Widths;     // entry i: width of code FirstChar + i
  int32_t FirstChar = 0;
  int32_t LastChar = 0;
  int32_t FAscent = 0;
  int32_t FDescent = 0;
  TPDFFontRect FBound;
  TPDFDictionary* FFontDict = nullptr;  // belongs to the structure
  TZembraCaseSensitiveStringList FToUnicodeSource;
  TZembraCaseSensitiveStringList FToUnicodeTarget;
  std::vector<TPDFKernPair> KernPairs;

 protected:
  // Announces AObject as an indirect object; nil when the structure has no
  // handler or the handler gives no number.
  TPDFIndRef* Register(TPDFObject* AObject);
  // CharWidth of any character.
  int32_t LookUpCharWidth(int32_t AChar);
  void BuildEncodingMap(const ByteString& AEncodingName, const TPDFArray* ADifferences);
  void BuildIdentityEncodingMap();
  int32_t FindKernPair(char16_t AC1, char16_t AC2) const;
  void BuildStandardFontWidths(int32_t AFontIndex);
  void BuildSymbolicFontWidths(int32_t AFontIndex);
  // The ToUnicode CMap text of a Differences array.
  ByteString BuildDifferencesToUnicode(const TPDFArray* ADifferences) const;

 private:
  std::unique_ptr<TZembraCMap> FEncodingCMap;
  std::unique_ptr<TZembraWidthLookup> FWidthLookup;
  // Widths of characters above U+FFFF.
  std::map<char32_t, int32_t> FWideWidths;

  // Fonts embedded by glyph (codes are glyph numbers): the shaper of the
  // face, the text each glyph handed out stands for and the ToUnicode stream
  // written from it.
  std::shared_ptr<platform::TTextShaper> FShaper;
  mutable std::map<uint32_t, WideString> FGlyphText;
  TPDFStream* FGlyphToUnicode = nullptr;
  // Writes FGlyphText into FGlyphToUnicode.
  void WriteGlyphToUnicode() const;
  ByteString ShapedCodes(const std::u32string& AText) const;

  // Codes are chosen by the engine (Identity-H).
  bool FIdentityCodes = false;
  // Fonts the engine subsets by glyph from an installed face: the face and
  // the characters the subset holds, so that it can grow.
  struct TGlyphSubset;
  std::unique_ptr<TGlyphSubset> FGlyphSubset;
  // A subset font of AChars from AFace under the PostScript name AFontName.
  bool NewGlyphSubsetFont(const platform::TFontFace& AFace, const platform::TFontMetrics& AMetrics,
                          const ByteString& AFontName, const std::u32string& AChars);
  // Adds AChars to the subset (the program, widths, encoding and ToUnicode
  // are written again; glyph numbers stay); the first call writes the
  // font's objects. False when no subset can be made.
  bool WriteGlyphSubset(const std::u32string& AChars);
  // Characters AStart..AEnd of a line in one direction as this font's codes.
  void EncodeRun(const std::u32string& AText, size_t AStart, size_t AEnd, bool ARightToLeft,
                 TPDFTextRun& ARun) const;

  // Fallback fonts of this font, one per face, and the one drawing each
  // character this font lacks.
  std::vector<std::unique_ptr<TPDFFont>> FFallbacks;
  std::map<char32_t, TPDFFont*> FFallbackOf;
};

// Sorts AValues[0..AHigh] ascending.
void QSortWordArray(std::vector<uint16_t>& AValues, int32_t AHigh);

// The W array text of ascending characters and their widths: runs of equal
// widths as ranges "first last width", other runs of consecutive characters
// as lists "first [w w ...]".
ByteString BuildCIDWidthsText(const std::vector<uint16_t>& AChars, const std::vector<int32_t>& AWidths);

}  // namespace zembra
