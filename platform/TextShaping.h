// Line layout for fonts the engine embeds by glyph: the bidirectional
// ordering of a line (FriBidi) and the shaping of each run (HarfBuzz), so that
// right-to-left scripts read in order and joined scripts take their joined
// forms, as the Windows text output lays a line out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One glyph of a laid-out line. Cluster is the index in the line's text of
// the first character the glyph stands for; the glyphs of a cluster stand for
// the characters up to the next cluster's start.
struct TShapedGlyph {
  uint32_t Glyph = 0;
  uint32_t Cluster = 0;
  int32_t Advance = 0;  // 1/1000 em
  int32_t XOffset = 0;  // 1/1000 em
};

// A font program prepared for shaping. Shaping is safe from any thread.
class TTextShaper {
 public:
  // AFontData: an sfnt program (TrueType or OpenType/CFF), copied or taken.
  explicit TTextShaper(const std::string& AFontData);
  explicit TTextShaper(std::string&& AFontData);
  // A shaper over a font file (a single font, not a collection), mapped
  // rather than read; its program is empty when the file cannot be opened.
  static std::unique_ptr<TTextShaper> FromFile(const std::string& AFileName);
  ~TTextShaper();
  TTextShaper(const TTextShaper&) = delete;
  TTextShaper& operator=(const TTextShaper&) = delete;

  bool Valid() const;
  // The line's glyphs left to right as they are shown: the line ordered by
  // the bidirectional algorithm (paragraph direction from its first strong
  // character), each run shaped in its direction. Glyph 0 stands for a
  // character the font has no glyph for.
  std::vector<TShapedGlyph> ShapeLine(std::u32string_view AText) const;
  // The glyphs of characters AStart..AEnd of a line, shaped in one
  // direction (right to left: the glyphs come right to left, as shown);
  // clusters index the whole line.
  std::vector<TShapedGlyph> ShapeRun(std::u32string_view AText, size_t AStart, size_t AEnd,
                                     bool ARightToLeft) const;
  // The font program the shaper was made from.
  std::string_view FontData() const;

 private:
  TTextShaper();
  void Prepare();
  friend std::vector<uint32_t> GlyphSubstitutionClosure(const TTextShaper&, const std::vector<uint32_t>&);
  friend std::string SubsetFontProgramByGlyphs(const TTextShaper&, const std::vector<uint32_t>&,
                                               const std::vector<char32_t>&);
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// One run of a line as it is shown: characters Start..End (exclusive) of the
// text, at one bidirectional level (odd: right to left), drawn by one face.
struct TLineRun {
  uint32_t Start = 0;
  uint32_t End = 0;
  uint8_t Level = 0;
  uint32_t Face = 0;
};

// The runs of a line from left to right as they are shown: the line ordered
// by the bidirectional algorithm (paragraph direction from its first strong
// character), split wherever the face changes. AFaces[i] is the face of
// character i (missing entries: face 0).
std::vector<TLineRun> OrderLineRuns(std::u32string_view AText, const std::vector<uint32_t>& AFaces);

// Whether the line needs ordering or shaping beyond one glyph per character
// from left to right: it holds right-to-left characters or characters of
// scripts whose letters join or combine.
bool LineNeedsLayout(std::u32string_view AText);

// The mirror image of a character shown right to left ("(" for ")"); 0 for
// a character without one.
char32_t MirroredChar(char32_t AChar);

// The glyphs AGlyphs reach through the font's substitutions (joined and
// positional forms, ligatures), AGlyphs included; sorted, no duplicates.
std::vector<uint32_t> GlyphSubstitutionClosure(const std::string& AFontData, const std::vector<uint32_t>& AGlyphs);
// The same on a shaper's program, whose face (and the tables it has read)
// serves again.
std::vector<uint32_t> GlyphSubstitutionClosure(const TTextShaper& AProgram, const std::vector<uint32_t>& AGlyphs);

// The subset font program of AFontData keeping exactly the glyphs AGlyphs
// (and glyph 0, and the glyphs composites are built from) under their own
// numbers, with a character map of AChars, so that glyph numbers found by shaping the whole font stay valid.
// Layout tables are left out. Empty when the data is no font or the
// subsetter fails.
std::string SubsetFontProgramByGlyphs(const std::string& AFontData, const std::vector<uint32_t>& AGlyphs,
                                      const std::vector<char32_t>& AChars);
std::string SubsetFontProgramByGlyphs(const TTextShaper& AProgram, const std::vector<uint32_t>& AGlyphs,
                                      const std::vector<char32_t>& AChars);

}  // namespace platform
