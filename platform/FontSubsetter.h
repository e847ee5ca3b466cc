// The font subsetting service of the engine, on HarfBuzz's subsetter: a font
// program cut down to the glyphs of some characters, the glyphs they are
// built from (composite glyphs) and glyph 0; its tables are rebuilt and their
// checksums set. Layout tables (GSUB, GPOS, GDEF, ...) are left out, so no
// glyph is kept only because a substitution could reach it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The subset font program of AFontData (an sfnt: TrueType or OpenType/CFF)
// keeping the glyphs that the font's character map gives AChars. The glyphs
// are renumbered in their original order, glyph 0 first. Empty when the data
// is no font or the subsetter fails.
std::string SubsetFontProgram(const std::string& AFontData, const std::vector<char32_t>& AChars);

}  // namespace platform
