// fuzz-link: pdf_content
// The TrueType reader on arbitrary bytes: loading, every query, the name and
// CFF readers, offset shifting and collection extraction, read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/content/PDFTrueTypeParser.h"
#include "platform/FontServices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string LInput(reinterpret_cast<const char*>(AData), ASize);
  zembra::TPDFTrueTypeParser LParser;
  if (LParser.LoadFromString(LInput)) {
    const int32_t LGlyphs = LParser.GlyphCount();
    for (int32_t I = -1; I <= LGlyphs && I < 512; ++I) {
      const auto LGlyph = LParser.GetGlyphData(I);
      if (LGlyph.numberOfContours > 0 &&
          LGlyph.Points.size() != static_cast<size_t>(LGlyph.endPtsOfContours.back()) + 1)
        __builtin_trap();
      (void)LParser.GetWidth(I);
    }
    for (int32_t I = -1; I <= LParser.GetcmapCount(); ++I) {
      const auto LMap = LParser.Getcmap(I);
      if (LMap.Codes.size() != LMap.GlyfID.size() || LMap.Codes.size() > 65536) __builtin_trap();
    }
    (void)LParser.Findcmap(3, 1);
    (void)LParser.HasPostName("A");
    LParser.ReadNameTable();
    (void)LParser.GetCFFData();
    (void)LParser.GetCFFDataPosition();
    platform::TFontMetrics LMetrics;
    LParser.ReadMetrics(LMetrics);
  }
  // The same bytes as a face's data taken from a collection.
  std::string LShifted = LInput;
  zembra::TPDFTrueTypeParser LShifter;
  if (LShifter.ShiftTableOffsets(LShifted, ASize > 0 ? AData[0] : 0)) {
    zembra::TPDFTrueTypeParser LBack;
    LBack.LoadFromString(LShifted);
  }
  for (int32_t LFace = 0; LFace < 2; ++LFace) {
    const std::string LFont = zembra::TPDFTrueTypeParser::ExtractFontFromCollection(LInput, LFace);
    if (!LFont.empty()) {
      zembra::TPDFTrueTypeParser LFromCollection;
      LFromCollection.LoadFromString(LFont);
    }
  }
  return 0;
}
