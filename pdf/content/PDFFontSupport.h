// Helpers the font constructors share: reading a font request ("Arial
// [Bold] {1250}"), finding the installed face through the font layer, glyph
// names of characters and the common entries of a font descriptor.
#pragma once

#include <cstdint>
#include <string_view>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraTypes.h"
#include "platform/FontServices.h"

namespace zembra {
class TPDFFont;
}

namespace zembra::fontsupport {

// Style suffixes " [Bold]", " [Italic]", " [BoldItalic]" (read in that order)
// and, with ACodePageBraces, a code page in braces.
struct TFontRequest {
  ByteString FaceName;  // without code page and style
  int32_t CodePage = 0;  // 0: none given
  int32_t Charset = platform::kDefaultCharset;
  bool Bold = false;
  bool Italic = false;
};
TFontRequest ParseFontRequest(std::string_view AName, bool ACodePageBraces);

// The face the font layer chooses for the request; false only when no face
// is installed at all.
bool MatchFace(const TFontRequest& ARequest, platform::TFontFace& AFace);

// The face name without blanks, then ",Bold", ",Italic" or ",BoldItalic".
ByteString PostScriptName(const TFontRequest& ARequest);

// Whether the licence bits (OS/2 fsType) forbid embedding: restricted
// licence, or bitmap embedding only.
bool EmbeddingForbidden(uint16_t AEmbeddingFlags);
// Whether they forbid subsetting.
bool SubsettingForbidden(uint16_t AEmbeddingFlags);

// A glyph name that the glyph list maps to AChar: the Latin set's name,
// else an "afii" name, else the first the list holds, else "uniXXXX".
ByteString GlyphNameOf(char16_t AChar);

// The descriptor entries from /Type to /AvgWidth (FontFile* not included):
// /Type /FontDescriptor, /FontName, /FontBBox, /Flags, /MissingWidth 750,
// /StemV 0, /ItalicAngle, /CapHeight, /Ascent, /Descent, /MaxWidth, /AvgWidth.
TPDFDictionary* NewDescriptor(TPDFStructure* AStructure, const ByteString& AFontName,
                              const platform::TFontMetrics& AMetrics);

// Sets AFont's box, ascent and (negative) descent from AMetrics.
void TakeBoxAndExtent(const platform::TFontMetrics& AMetrics, TPDFFont& AFont);

// A stream of AData with /Length1 (the uncompressed length), compressed when
// ACompress.
TPDFStream* NewFontProgramStream(TPDFStructure* AStructure, const ByteString& AData, bool ACompress);

// Four uppercase hexadecimal digits.
ByteString Hex4(uint32_t AValue);

}  // namespace zembra::fontsupport
