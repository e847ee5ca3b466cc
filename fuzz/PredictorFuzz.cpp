// fuzz-link: pdf_core
// Undoes PNG and TIFF predictors on arbitrary rows. The first eight bytes give
// Predictor, Colors, BitsPerComponent and Columns (absurd values included).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pdf/core/PDFFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 8) return 0;
  zembra::TPDFFlateParms parms;
  parms.Predictor = int8_t(AData[0]);
  parms.Colors = int8_t(AData[1]);
  parms.BitsPerComponent = int8_t(AData[2]);
  int32_t columns;
  std::memcpy(&columns, AData + 3, 4);
  // Mostly small widths, sometimes the raw (possibly huge or negative) value.
  parms.Columns = (AData[7] & 1) ? columns : int32_t(uint32_t(columns) % 4096);
  const std::string_view rows(reinterpret_cast<const char*>(AData + 8), ASize - 8);
  const zembra::ByteString out = zembra::UndoPredictor(rows, parms);
  if (out.size() > rows.size()) std::abort();  // rows only ever shrink
  return 0;
}
