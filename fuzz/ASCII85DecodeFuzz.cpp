// fuzz-link: pdf_core
// ASCII85 decoding of arbitrary text, and encode-then-decode round trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pdf/core/PDFFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);
  const zembra::ByteString decoded = zembra::DecodeASCII85(input);
  if (decoded.size() > 4 * ASize) std::abort();  // at most four bytes per character ("z")
  if (zembra::DecodeASCII85(zembra::EncodeASCII85(input)) != input) std::abort();
  return 0;
}
