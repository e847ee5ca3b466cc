// fuzz-link: pdf_content
// The TIFF reader on arbitrary bytes: parsing, both decoders on the first
// pages, the directory pointers and the Group 4 rewrite of page 1, read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/content/PDFTiffImage.h"
#include "pdf/core/PDFFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const bool kLimited = [] {
    zembra::SetFilterOutputLimit(int64_t(64) << 20);
    zembra::SetImagePixelLimit(int64_t(1) << 22);
    return true;
  }();
  (void)kLimited;
  zembra::TPDFTIFF tiff;
  tiff.LoadFromString(std::string(reinterpret_cast<const char*>(AData), ASize));
  const int32_t pages = tiff.GetPageCount() < 4 ? tiff.GetPageCount() : 4;
  for (int32_t i = 1; i <= pages; ++i) {
    zembra::TTIFFPage page;
    tiff.GetPageInfo(i, page);
    (void)tiff.GetIFDPointer(i);
    if (tiff.SimpleExtract(i) || tiff.CompDecode(i)) {
      const auto& bitmap = tiff.GetBitmap();
      if (bitmap.Pixels().size() != size_t(bitmap.RowBytes() * bitmap.GetHeight())) __builtin_trap();
    }
  }
  const std::string rewritten = tiff.SaveToString();
  if (!rewritten.empty()) {
    zembra::TPDFTIFF back;
    back.LoadFromString(rewritten);
    if (back.GetPageCount() != 1) __builtin_trap();
  }
  return 0;
}
