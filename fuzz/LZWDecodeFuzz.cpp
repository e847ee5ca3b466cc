// fuzz-link: pdf_core
// LZW decoding of arbitrary bytes under every decoder setting: the first byte
// chooses bit order, early change, initial code size and a predictor.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/core/PDFFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const bool kLimited = [] {
    zembra::SetFilterOutputLimit(int64_t(64) << 20);
    return true;
  }();
  (void)kLimited;
  if (ASize < 1) return 0;
  const uint8_t setup = AData[0];
  zembra::TPDFLZWDecompressor lzw;
  lzw.FFillOrder = (setup & 1) ? zembra::foBottom : zembra::foTop;
  lzw.FEarlyChange = (setup & 2) != 0;
  lzw.FInitialCodeSize = 2 + ((setup >> 2) & 15);  // 2..17, some out of range
  const std::string_view input(reinterpret_cast<const char*>(AData + 1), ASize - 1);
  if (setup & 0x40) {
    zembra::TPDFLZWParms parms;
    parms.Predictor = (setup & 0x80) ? 15 : 2;
    parms.Colors = 1 + (setup & 3);
    parms.Columns = 1 + (setup >> 3);
    (void)lzw.Decompress(input, parms);
  } else {
    (void)lzw.Decompress(input);
  }
  return 0;
}
