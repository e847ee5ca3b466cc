// fuzz-link: pdf_core
// Flate decoding. The first byte chooses what is decoded: the input itself
// (damaged zlib data of any kind), or the input compressed by FlateCompress and
// then cut short or with one byte changed. Compressed data must inflate back to
// the input, and cut data to a prefix of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pdf/core/PDFFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const bool kLimited = [] {
    zembra::SetFilterOutputLimit(int64_t(64) << 20);
    return true;
  }();
  (void)kLimited;
  if (ASize < 2) return 0;
  const uint8_t mode = AData[0];
  const uint8_t where = AData[1];
  const std::string_view input(reinterpret_cast<const char*>(AData + 2), ASize - 2);
  if ((mode & 3) == 0) {
    (void)zembra::FlateDecompress(input);
    return 0;
  }
  zembra::ByteString packed = zembra::FlateCompress(input);
  if (input.empty()) {
    if (!packed.empty()) std::abort();
    return 0;
  }
  const size_t at = packed.size() * where / 256;
  if ((mode & 3) == 1) {
    if (zembra::FlateDecompress(packed) != input) std::abort();
  } else if ((mode & 3) == 2) {
    const zembra::ByteString cut = zembra::FlateDecompress(std::string_view(packed).substr(0, at));
    if (cut.size() > input.size() || input.compare(0, cut.size(), cut) != 0) std::abort();
  } else {
    packed[at] = char(packed[at] ^ (mode | 1));
    (void)zembra::FlateDecompress(packed);
  }
  return 0;
}
