// The installed-font services of the engine, on fontconfig and FreeType:
// matching a face by family, style and Windows character set, the face's font
// program and tables, its metrics, advances, kerning pairs and glyph outlines,
// the family lists by character set and privately registered font files.
//
// Every call takes one process-wide lock around fontconfig and FreeType, so the
// functions may be called from any thread. Lengths are in 1/1000 em unless a
// comment says otherwise (the measuring size at which one em is 1000 units);
// y grows upwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Windows character-set numbers, as the engine's font requests carry them.
enum : int {
  kAnsiCharset = 0,
  kDefaultCharset = 1,
  kSymbolCharset = 2,
  kMacCharset = 77,
  kShiftJISCharset = 128,
  kHangulCharset = 129,
  kJohabCharset = 130,
  kGB2312Charset = 134,
  kChineseBig5Charset = 136,
  kGreekCharset = 161,
  kTurkishCharset = 162,
  kVietnameseCharset = 163,
  kHebrewCharset = 177,
  kArabicCharset = 178,
  kBalticCharset = 186,
  kRussianCharset = 204,
  kThaiCharset = 222,
  kEastEuropeCharset = 238,
  kOEMCharset = 255,
};

// The code page of a character set: the system code page for the default set,
// 0 for the symbol set and for numbers that are no character set.
int CodePageFromCharset(int ACharset);
// The character set of a code page; the default set for code pages without one.
int CharsetFromCodePage(int ACodePage);

// One face of an installed (or privately registered) font file.
struct TFontFace {
  std::string FileName;          // the file, as fontconfig names it (UTF-8)
  int32_t FaceIndex = 0;         // the face within a collection, 0 for a single font
  std::u16string Family;         // the face's family name
  std::u16string Style;          // "Bold Italic", "Regular", ...
  std::u16string FullName;       // "Liberation Sans Bold"
  std::string PostScriptName;    // "LiberationSans-Bold"; may be empty
  bool Bold = false;             // the face itself is bold / italic (not synthesised)
  bool Italic = false;
  // The family differs from the one asked for: fontconfig substituted a
  // metric-compatible face ("Arial" -> "Liberation Sans") or, for a family that
  // is not installed at all, its default face.
  bool Substituted = false;
};

// The face fontconfig chooses for a family, weight, slant and character set,
// among TrueType and OpenType (sfnt) faces. A family that is not installed gets
// fontconfig's substitute (its configured alias or the default sans face), with
// Substituted set, as the Windows font mapper substitutes. False only when no
// sfnt face is installed at all.
bool MatchFontFace(std::u16string_view AFamily, bool ABold, bool AItalic, int ACharset, TFontFace& AFace);

// The face fontconfig ranks first among the installed sfnt faces that have a
// glyph for every character of AChars (blanks and controls aside), as the
// desktop finds a face for characters a font lacks. False when none has them
// all.
bool MatchFontFaceForCharacters(std::u32string_view AChars, TFontFace& AFace);

// The faces of one font file (every face of a collection), in face order.
std::vector<TFontFace> GetFontFileFaces(const std::string& AFileName);

// The metrics a font descriptor needs, at one em = 1000 units, rounded.
struct TFontMetrics {
  int32_t UnitsPerEm = 0;
  int32_t GlyphCount = 0;
  int32_t Ascent = 0;        // typographic ascender (OS/2, else "hhea")
  int32_t Descent = 0;       // typographic descender, negative below the baseline
  int32_t LineGap = 0;
  int32_t WinAscent = 0;     // the clipping ascent and descent (both positive)
  int32_t WinDescent = 0;
  int32_t CapHeight = 0;     // OS/2 value, else the top of "H", else the ascent
  int32_t XHeight = 0;       // OS/2 value, else the top of "x", else 0
  int32_t BoxLeft = 0;       // the font box from "head"
  int32_t BoxBottom = 0;
  int32_t BoxRight = 0;
  int32_t BoxTop = 0;
  double ItalicAngle = 0;    // degrees, counter-clockwise from vertical ("post")
  int32_t AveCharWidth = 0;  // OS/2 average width, else the mean of the advances
  int32_t MaxCharWidth = 0;  // "hhea" largest advance
  int32_t UnderlinePosition = 0;
  int32_t UnderlineThickness = 0;
  int32_t Weight = 400;      // 100 to 900
  uint16_t EmbeddingFlags = 0;  // OS/2 fsType (bit 1 restricted licence, ...)
  bool FixedPitch = false;   // every glyph has the same advance
  bool Symbolic = false;     // the face has only a symbol character map
  bool Collection = false;   // the file is a font collection
  bool CFFOutlines = false;  // OpenType with PostScript (CFF) outlines
  // The character set the face serves: the symbol set for a symbol face, else
  // the one asked for, the default set read as ANSI.
  int32_t Charset = 0;
  // The lowest and highest byte of the character set's code page that the
  // face has a glyph for (symbol faces: of their symbol map).
  uint8_t FirstChar = 0;
  uint8_t LastChar = 0;
};

bool GetFontMetrics(const TFontFace& AFace, int ACharset, TFontMetrics& AMetrics);

// The face's font program: the file itself for a single font; for a face of
// a collection a stand-alone font file made of that face's tables, so that its
// table offsets count from its own start (collections whose tables lie before
// the face's header included). Empty when the file cannot be read.
std::string GetFontProgram(const TFontFace& AFace);
// The whole font file (for a collection, every face).
std::string GetFontFileData(const TFontFace& AFace);
// One table of the face ("OS/2", "glyf", "CFF "); empty when the face has none.
std::string GetFontTable(const TFontFace& AFace, std::string_view ATag);

// The glyph of a character (0 when the face has none). A symbol face is also
// asked for the character at U+F000 + code, as its map stores them.
uint32_t GetGlyphIndex(const TFontFace& AFace, char32_t AChar);
// Advance widths, 1/1000 em, rounded; a character without a glyph measures as
// the face's missing glyph.
int32_t GetCharWidth(const TFontFace& AFace, char32_t AChar);
std::vector<int32_t> GetCharWidths(const TFontFace& AFace, std::u32string_view AChars);
int32_t GetGlyphWidth(const TFontFace& AFace, uint32_t AGlyph);

// One kerning pair of the face's "kern" table, for characters. Amount is in
// 1/1000 em; negative moves the second character closer.
struct TKerningPair {
  char32_t First = 0;
  char32_t Second = 0;
  int32_t Amount = 0;
};
// The pairs for the characters of a code page, as its bytes (ACodePage > 0),
// or for Unicode characters (ACodePage 0); ascending by first, then second.
std::vector<TKerningPair> GetKerningPairs(const TFontFace& AFace, int ACodePage);

// A glyph outline: contours of lines and cubic curves, 1/1000 em, unhinted.
struct TOutlinePoint {
  double X = 0;
  double Y = 0;
};
struct TOutlineSegment {
  bool Curve = false;        // a cubic curve; otherwise a line to End
  TOutlinePoint Control1;
  TOutlinePoint Control2;
  TOutlinePoint End;
};
struct TOutlineContour {
  TOutlinePoint Start;
  std::vector<TOutlineSegment> Segments;
};
struct TGlyphOutline {
  std::vector<TOutlineContour> Contours;
  double Advance = 0;        // horizontal advance, 1/1000 em
};
// The outline of a character's glyph. Quadratic pieces (P0, Q, P2) become the
// cubic (P0, P0 + 2/3 (Q - P0), P2 + 2/3 (Q - P2), P2), computed in font units
// and then scaled. False when the face has no glyph for the character (the
// outline is then empty); a space has a glyph with no contours.
bool GetGlyphOutline(const TFontFace& AFace, char32_t AChar, TGlyphOutline& AOutline);
bool GetGlyphOutlineByIndex(const TFontFace& AFace, uint32_t AGlyph, TGlyphOutline& AOutline);

// The sorted family names (case-insensitive order, no duplicates) of the
// installed sfnt faces that serve a Windows character set; the default set
// lists every family. Enumerated once per character set and cached until a
// private font file is added or removed. Unknown character sets give nothing.
std::vector<std::u16string> GetFontFamilyList(int ACharset);
// Whether a face of that family or full name is installed (case-insensitive).
bool IsFontFaceInstalled(std::u16string_view AName);

// Registers a font file for this process only (not for the system): its faces
// take part in matching and in the family lists. Returns the family names of
// its faces; empty (and nothing registered) when the file holds no font.
// Registering a file twice counts twice; each removal undoes one registration.
std::vector<std::u16string> AddPrivateFontFile(const std::string& AFileName);
bool RemovePrivateFontFile(const std::string& AFileName);

}  // namespace platform
