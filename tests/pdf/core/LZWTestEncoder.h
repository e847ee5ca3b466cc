// A plain LZW encoder that makes test data for the LZW decoder (the engine
// itself only decodes LZW). Shared by the unit and peer tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace zembra::test {

// A plain LZW encoder to make test data: codes packed most or least significant
// bit first, code width switching as the PDF and TIFF encoders do (early) or one
// code later, and a clear code before the table would overflow unless
// AClearWhenFull is false (then the table stops growing, as GIF allows).
inline std::string LzwEncode(const std::string& AData, bool AEarly, bool AMsbFirst = true, int AInitialSize = 9,
                            bool AClearWhenFull = true) {
  std::string out;
  uint64_t acc = 0;
  int accBits = 0;
  int size = AInitialSize;
  auto put = [&](uint32_t code) {
    if (AMsbFirst) {
      acc = (acc << size) | code;
      accBits += size;
      while (accBits >= 8) {
        out += char(uint8_t(acc >> (accBits - 8)));
        accBits -= 8;
      }
    } else {
      acc |= uint64_t(code) << accBits;
      accBits += size;
      while (accBits >= 8) {
        out += char(uint8_t(acc));
        acc >>= 8;
        accBits -= 8;
      }
    }
  };
  const uint32_t clear = 1u << (AInitialSize - 1), eoi = clear + 1;
  std::map<std::string, uint32_t> table;
  uint32_t next = clear + 2;
  auto reset = [&] {
    table.clear();
    for (uint32_t c = 0; c < clear; ++c) table[std::string(1, char(c))] = c;
    next = clear + 2;
    size = AInitialSize;
  };
  // After an entry is added (or would be), widen as the decoder will: one
  // entry later than the decoder sees it, so at 2^size (early) or 2^size + 1.
  auto grow = [&] {
    ++next;
    if (size < 12 && next == (1u << size) + (AEarly ? 0u : 1u)) ++size;
  };
  reset();
  put(clear);
  std::string w;
  for (char c : AData) {
    std::string wc = w + c;
    if (table.count(wc)) {
      w = wc;
      continue;
    }
    put(table[w]);
    if (next < 4096) {
      table[wc] = next;
      grow();
    }
    if (AClearWhenFull && next >= 4093) {
      put(clear);
      reset();
    }
    w = std::string(1, c);
  }
  if (!w.empty()) {
    put(table[w]);
    if (next < 4096) grow();
  }
  put(eoi);
  if (accBits > 0) out += char(uint8_t(AMsbFirst ? acc << (8 - accBits) : acc));  // zero padding
  return out;
}

}  // namespace zembra::test
