// fuzz-link: pdf_content
// The PNG reader on arbitrary bytes, with the down-sample and header-only
// requests chosen by the last byte, then the palette text of what it read.
// It runs with the program's own decode limits: a header that declares more
// than the data can fill must be refused before anything that size is made.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/content/PDFPngImage.h"
#include "pdf/core/ZembraStreams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 1) return 0;
  const uint8_t Setup = AData[ASize - 1];
  zembra::TMemoryStream Stream(std::string_view(reinterpret_cast<const char*>(AData), ASize - 1));
  zembra::TPNGReader Reader;
  Reader.SetDownSampleImage((Setup & 1) != 0);
  Reader.SetDownSampleAlpha((Setup & 2) != 0);
  Reader.SetSkipImageData((Setup & 4) != 0);
  Reader.LoadFromStream(Stream);
  (void)Reader.MakePDFPalette();
  return 0;
}
