// Flate, predictor, ASCII85 and LZW codecs as byte functions.
#include "pdf/core/PDFFilters.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>

namespace zembra {

namespace {

// The decoders on all threads share this cap. Relaxed order is enough, because no other data is
// published through it.
std::atomic<int64_t> gFilterOutputLimit{kDefaultFilterOutputLimit};

// Size of the next output buffer: double the current one, but never past the
// limit + 1 (one byte more than allowed is how overflow is noticed).
size_t GrownSize(size_t ACurrent, int64_t ALimit) {
  // With a limit of 10000 a buffer of 4096 grows to 8192 and then to 10001. At that size the
  // result equals the current size, so a caller must test for the limit before it asks for more
  // room.
  const uint64_t cap = uint64_t(ALimit) + 1;
  uint64_t next = std::max<uint64_t>(uint64_t(ACurrent) * 2, 4096);
  return size_t(std::min(next, cap));
}

}  // namespace

int64_t GetFilterOutputLimit() { return gFilterOutputLimit.load(std::memory_order_relaxed); }

void SetFilterOutputLimit(int64_t ALimit) {
  // A negative limit is stored as 0, which keeps the unsigned limit + 1 sums in the decoders from
  // wrapping.
  gFilterOutputLimit.store(std::max<int64_t>(ALimit, 0), std::memory_order_relaxed);
}

// ---------------------------------------------------------------- Flate

ByteString FlateCompress(std::string_view AData) {
  if (AData.empty()) return {};
  // The whole buffer is packed in one call. Level 7 of libdeflate packs
  // tighter than zlib's default level and in less time.
  struct TFreeCompressor {
    void operator()(libdeflate_compressor* C) const { libdeflate_free_compressor(C); }
  };
  // libdeflate does not let two threads use one compressor at once, so each thread makes its own
  // on first use and frees it when the thread ends. A failed allocation is tried again on the next
  // call.
  thread_local std::unique_ptr<libdeflate_compressor, TFreeCompressor> compressor;
  if (!compressor) compressor.reset(libdeflate_alloc_compressor(7));
  if (!compressor) return {};
  // The bound is the largest size the packed data can take, so a buffer of that size cannot run
  // out of room.
  const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), AData.size());
  // Small data (page content, mostly) is packed into a buffer the thread
  // keeps and comes out at its packed size: no buffer of the whole bound is
  // zero-filled, and the result keeps no spare room.
  constexpr size_t kScratchSize = 256 * 1024;
  if (bound <= kScratchSize) {
    thread_local ByteString scratch;
    if (scratch.size() < kScratchSize) scratch.resize(kScratchSize);
    const size_t packed =
        libdeflate_zlib_compress(compressor.get(), AData.data(), AData.size(), scratch.data(), bound);
    return packed == 0 ? ByteString() : ByteString(scratch.data(), packed);
  }
  // Large data gets its own buffer, so the scratch buffer a thread holds on to stays at 256 KiB. A
  // result of 0, which is how libdeflate reports failure, gives an empty string here too.
  ByteString out(bound, '\0');
  const size_t packed = libdeflate_zlib_compress(compressor.get(), AData.data(), AData.size(), out.data(), bound);
  out.resize(packed);
  return out;
}

ByteString FlateDecompress(std::string_view AData) {
  if (AData.empty()) return {};
  const int64_t limit = GetFilterOutputLimit();
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit(&zs) != Z_OK) return {};

  ByteString out;
  // First guess: four times the input, rounded up to 4 KiB; grown by doubling.
  {
    // For example, 1000 input bytes give 4000, rounded up to 4096. The cap of limit + 1 stops a
    // large input from reserving more than could be returned.
    const uint64_t guess = (uint64_t(AData.size()) * 4 + 4095) & ~uint64_t(4095);
    out.resize(size_t(std::min<uint64_t>(guess, uint64_t(limit) + 1)));
  }
  size_t consumed = 0;
  size_t produced = 0;
  bool failed = false;
  for (;;) {
    // zlib counts its input in 32 bits, so data beyond UINT_MAX bytes is handed over in pieces,
    // the next one only when the last is used up.
    if (zs.avail_in == 0 && consumed < AData.size()) {
      const size_t chunk = std::min<size_t>(AData.size() - consumed, UINT_MAX);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data() + consumed));
      zs.avail_in = uInt(chunk);
      consumed += chunk;
    }
    // A full buffer means one of two things: it already holds limit + 1 bytes and the data is too
    // long, or it can still grow.
    if (produced == out.size()) {
      if (int64_t(produced) > limit) {
        failed = true;
        break;
      }
      out.resize(GrownSize(out.size(), limit));
      if (produced == out.size()) {  // limit 0 with output pending
        failed = true;
        break;
      }
    }
    const size_t room = std::min<size_t>(out.size() - produced, UINT_MAX);
    // The output pointer is set anew on each pass, since the resize above may have moved the
    // buffer.
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = uInt(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (rc == Z_STREAM_END || rc == Z_DATA_ERROR) break;  // keep what was produced
    // These cannot be continued, and what was produced is discarded, unlike the output before a
    // data error, which is kept.
    if (rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
      failed = true;
      break;
    }
    // Z_OK or Z_BUF_ERROR: stop when the input is used up and inflate did not
    // fill the window (a truncated stream gives what was decoded).
    if (zs.avail_in == 0 && consumed == AData.size() && zs.avail_out > 0) break;
  }
  // The loop is left by break, never by return, so that zlib's state is released on failure as
  // well.
  inflateEnd(&zs);
  if (failed || int64_t(produced) > limit) return {};
  out.resize(produced);
  return out;
}

ByteString FlatePredictorDecode(std::string_view AData, const TPDFFlateParms& AParms) {
  return UndoPredictor(FlateDecompress(AData), AParms);
}

// ---------------------------------------------------------------- predictors

namespace {

// Picks the neighbour nearest to a + b - c, where a is left, b above and c above left. Ties go to
// a, then b, and the order of the tests matters, because the encoder chose the same way. With a =
// 10, b = 20 and c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is taken.
inline uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return uint8_t(a);
  if (pb <= pc) return uint8_t(b);
  return uint8_t(c);
}

// Undoes one PNG row in place. APrev is the decoded row above, or null for the
// first row.
void UndoPNGRow(uint8_t AType, uint8_t* ARow, const uint8_t* APrev, size_t ASize, size_t ABpp) {
  switch (AType) {
    case 1:  // Sub
      // The first ABpp bytes have no left neighbour and are stored as they are. Going left to
      // right is essential, since each sum needs the left byte already restored.
      for (size_t i = ABpp; i < ASize; ++i) ARow[i] = uint8_t(ARow[i] + ARow[i - ABpp]);
      break;
    case 2:  // Up
      // Without a row above, its bytes count as zero, so the row is already right.
      if (APrev)
        for (size_t i = 0; i < ASize; ++i) ARow[i] = uint8_t(ARow[i] + APrev[i]);
      break;
    case 3:  // Average
      for (size_t i = 0; i < ASize; ++i) {
        const unsigned left = i >= ABpp ? ARow[i - ABpp] : 0;
        const unsigned up = APrev ? APrev[i] : 0;
        // The sum is halved before it is cut to a byte, so its ninth bit counts: 200 and 100 give
        // 150.
        ARow[i] = uint8_t(ARow[i] + ((left + up) >> 1));
      }
      break;
    case 4:  // Paeth
      for (size_t i = 0; i < ASize; ++i) {
        const int left = i >= ABpp ? ARow[i - ABpp] : 0;
        const int up = APrev ? APrev[i] : 0;
        const int upLeft = (APrev && i >= ABpp) ? APrev[i - ABpp] : 0;
        ARow[i] = uint8_t(ARow[i] + Paeth(left, up, upLeft));
      }
      break;
    default:  // None, or an unknown type: the row stays as it is
      break;
  }
}

// Reads and writes components of ABits bits, most significant bit first.
inline uint32_t GetBits(const uint8_t* ARow, uint64_t AIndex, int ABits) {
  uint32_t v = 0;
  // Component 1 of 4 bits starts at bit 4, so the byte 0xA7 gives 7.
  uint64_t bit = AIndex * uint64_t(ABits);
  for (int k = 0; k < ABits; ++k, ++bit) v = (v << 1) | ((ARow[bit >> 3] >> (7 - (bit & 7))) & 1u);
  return v;
}

inline void PutBits(uint8_t* ARow, uint64_t AIndex, int ABits, uint32_t AValue) {
  // Starts at the component's last bit and walks backwards, taking the value from its low end.
  // Bits of neighbouring components in the same byte are left alone.
  uint64_t bit = AIndex * uint64_t(ABits) + uint64_t(ABits) - 1;
  for (int k = 0; k < ABits; ++k, --bit, AValue >>= 1) {
    const uint8_t mask = uint8_t(1u << (7 - (bit & 7)));
    if (AValue & 1u)
      ARow[bit >> 3] |= mask;
    else
      ARow[bit >> 3] &= uint8_t(~mask);
  }
}

// Undoes TIFF horizontal differencing in one row of AComponents components.
void UndoTIFFRow(uint8_t* ARow, uint64_t AComponents, int AColors, int ABits) {
  // A component is the difference from the same colour one pixel to the left, so the first pixel
  // is kept and the loops start at the second.
  const uint64_t colors = uint64_t(AColors);
  if (ABits == 8) {
    for (uint64_t i = colors; i < AComponents; ++i) ARow[i] = uint8_t(ARow[i] + ARow[i - colors]);
  } else if (ABits == 16) {
    for (uint64_t i = colors; i < AComponents; ++i) {
      uint8_t* cur = ARow + 2 * i;
      const uint8_t* left = ARow + 2 * (i - colors);
      // 16-bit components are stored high byte first and must be added as whole numbers, or the
      // carry out of the low byte would be lost.
      const unsigned v = ((unsigned(cur[0]) << 8 | cur[1]) + (unsigned(left[0]) << 8 | left[1])) & 0xFFFFu;
      cur[0] = uint8_t(v >> 8);
      cur[1] = uint8_t(v);
    }
  } else {
    // Sums wrap within the component's width: at 4 bits and one colour the byte 0x1F holds 1 and
    // 15, the second becomes 16 & 15 = 0, and the byte ends as 0x10.
    const uint32_t mask = (1u << ABits) - 1;
    for (uint64_t i = colors; i < AComponents; ++i)
      PutBits(ARow, i, ABits, (GetBits(ARow, i, ABits) + GetBits(ARow, i - colors, ABits)) & mask);
  }
}

}  // namespace

ByteString UndoPredictor(std::string_view AData, const TPDFFlateParms& AParms) {
  const int p = AParms.Predictor;
  if (p <= 1) return ByteString(AData);
  const int colors = AParms.Colors;
  const int bits = AParms.BitsPerComponent;
  // These ranges keep the row size arithmetic from overflowing and the bit shifts within 32 bits.
  // Parameters outside them give an empty result.
  if (AParms.Columns < 1 || colors < 1 || colors > 32 || bits < 1 || bits > 16) return {};
  const uint64_t components = uint64_t(AParms.Columns) * uint64_t(colors);
  // Rows are padded to whole bytes: 5 columns of one 1-bit colour take 1 byte, 10 columns of three
  // 4-bit colours take 15.
  const uint64_t rowSize = (components * uint64_t(bits) + 7) / 8;
  if (rowSize == 0 || rowSize > uint64_t(GetFilterOutputLimit())) return {};

  const auto* in = reinterpret_cast<const uint8_t*>(AData.data());
  // From 10 upwards the number only says that PNG filters are used. Each row starts with a byte
  // that names its own filter, so 10 and 15 are decoded alike.
  if (p >= 10) {
    // The division counts only whole rows, filter byte included; an incomplete last row is
    // dropped.
    const uint64_t rows = AData.size() / (rowSize + 1);
    // The distance to the left neighbour in whole bytes, at least 1: three 4-bit colours are 12
    // bits and give 2, one 1-bit colour gives 1.
    const size_t bpp = size_t(std::max<uint64_t>(1, (uint64_t(bits) * uint64_t(colors) + 7) / 8));
    ByteString out(size_t(rows * rowSize), '\0');
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    const uint8_t* prev = nullptr;
    for (uint64_t r = 0; r < rows; ++r) {
      const uint8_t* src = in + r * (rowSize + 1);
      uint8_t* row = dst + r * rowSize;
      std::memcpy(row, src + 1, size_t(rowSize));
      UndoPNGRow(src[0], row, prev, size_t(rowSize), bpp);
      // The next row is predicted from the restored bytes, not the stored ones. The pointer stays
      // valid because the output is not resized in the loop.
      prev = row;
    }
    return out;
  }

  // TIFF rows carry no filter byte. Values from 3 to 9 also come this way and return the whole
  // rows unchanged.
  const uint64_t rows = AData.size() / rowSize;
  ByteString out(AData.substr(0, size_t(rows * rowSize)));
  if (p == 2) {
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    for (uint64_t r = 0; r < rows; ++r) UndoTIFFRow(dst + r * rowSize, components, colors, bits);
  }
  return out;
}

// ---------------------------------------------------------------- ASCII85

namespace {

inline bool IsA85Kept(unsigned char c) { return (c >= '!' && c <= 'u') || c == '~' || c == 'z'; }

}  // namespace

ByteString DecodeASCII85(std::string_view AData) {
  // The kept text (characters "!".."u", "~" and "z") must end with "~>".
  ptrdiff_t end = ptrdiff_t(AData.size()) - 1;
  while (end >= 0 && !IsA85Kept(static_cast<unsigned char>(AData[size_t(end)]))) --end;
  if (end < 0 || AData[size_t(end)] != '>') return {};
  --end;
  while (end >= 0 && !IsA85Kept(static_cast<unsigned char>(AData[size_t(end)]))) --end;
  if (end < 0 || AData[size_t(end)] != '~') return {};
  const size_t stop = size_t(end);  // the "~" of the end marker

  const int64_t limit = GetFilterOutputLimit();
  ByteString out;
  out.reserve(std::min<size_t>(stop / 5 * 4 + 4, size_t(limit)));
  uint64_t value = 0;
  int count = 0;
  bool overflow = false;
  auto addDigit = [&](unsigned digit) {
    value = value * 85 + digit;
    if (++count == 5) {
      // Five digits can pass the 32-bit range: "uuuuu" is 4437053124. Such a group is written as
      // four zero bytes and decoding goes on.
      const uint32_t v = value > 0xFFFFFFFFull ? 0 : uint32_t(value);
      if (int64_t(out.size()) + 4 > limit) {
        overflow = true;
      } else {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        out.append(bytes, 4);
      }
      value = 0;
      count = 0;
    }
  };
  for (size_t i = 0; i < stop && !overflow; ++i) {
    const auto c = static_cast<unsigned char>(AData[i]);
    if (c == 'z') {
      for (int k = 0; k < 5; ++k) addDigit(0);
    } else if (IsA85Kept(c)) {
      addDigit(unsigned(c) - 33);
    }
  }
  if (overflow) return {};
  if (count > 1) {
    // A short last group of k digits stands for k - 1 bytes. "5l" is padded with three "u" to a
    // full group of four bytes, of which only the first, 0x41, is kept. Padding with the highest
    // digit makes up for the digits the encoder cut off. A single leftover digit holds no whole
    // byte and is ignored.
    const int k = count;
    while (count != 0) addDigit(84);  // pad with "u"
    if (overflow) return {};
    out.resize(out.size() - 4 + size_t(k - 1));
  }
  return out;
}

ByteString EncodeASCII85(std::string_view AData) {
  ByteString out;
  out.reserve(AData.size() / 4 * 5 + AData.size() / 56 * 2 + 8);
  size_t line = 0;
  for (size_t i = 0; i < AData.size(); i += 4) {
    const size_t k = std::min<size_t>(4, AData.size() - i);
    uint32_t v = 0;
    for (size_t j = 0; j < 4; ++j)
      v = (v << 8) | (j < k ? static_cast<unsigned char>(AData[i + j]) : 0u);
    // Only a full group of zeros may be shortened to "z"; a short one keeps its digits, as they
    // alone tell how many bytes it holds.
    if (k == 4 && v == 0) {
      out += 'z';
      ++line;
    } else {
      char digits[5];
      // The remainders come out lowest digit first, so the array is filled from its end.
      for (int j = 4; j >= 0; --j) {
        digits[j] = char('!' + v % 85);
        v /= 85;
      }
      // k bytes need k + 1 digits: the single byte 0x41 is written as "5l".
      out.append(digits, k + 1);
      line += k + 1;
    }
    if (line > 70) {
      out += "\r\n";
      line = 0;
    }
  }
  out += "~>";
  return out;
}

// ---------------------------------------------------------------- LZW

uint32_t TPDFLZWDecompressor::ReadCode(uint32_t AEndCode) {
  const uint64_t totalBits = uint64_t(FInput.size()) * 8;
  // Fewer bits left than one code count as the end, so a stream without an end code stops
  // normally.
  if (FBitPos + FCodeSize > totalBits) return AEndCode;
  const size_t byte = size_t(FBitPos >> 3);
  const unsigned shift = unsigned(FBitPos & 7);
  auto at = [&](size_t i) -> uint32_t {
    return i < FInput.size() ? static_cast<unsigned char>(FInput[i]) : 0u;
  };
  const uint32_t mask = (1u << FCodeSize) - 1;
  uint32_t code;
  if (FFillOrder == foTop) {
    // Three bytes are enough: at most 7 bits are skipped and a code has at most 12. The second
    // 9-bit code starts at bit 9, so the window begins at byte 1 with shift 1 and is moved right
    // by 24 - 1 - 9 = 14.
    const uint32_t v = at(byte) << 16 | at(byte + 1) << 8 | at(byte + 2);
    code = (v >> (24 - shift - FCodeSize)) & mask;
  } else {
    const uint32_t v = at(byte) | at(byte + 1) << 8 | at(byte + 2) << 16;
    code = (v >> shift) & mask;
  }
  FBitPos += FCodeSize;
  return code;
}

ByteString TPDFLZWDecompressor::Decompress(std::string_view AInput) {
  if (FInitialCodeSize < 3 || FInitialCodeSize > 12) return {};
  constexpr uint32_t kTableSize = 4096;
  const int64_t limit = GetFilterOutputLimit();

  // The table as prefix chains: entry = entry[prefix] + suffix.
  uint16_t prefix[kTableSize];
  uint8_t suffix[kTableSize];
  uint8_t first[kTableSize];
  uint32_t length[kTableSize];

  FInput = AInput;
  FBitPos = 0;
  FCodeSize = uint32_t(FInitialCodeSize);
  // With 9 bits the codes below 256 stand for single bytes, 256 clears the table, 257 ends the
  // data and new entries start at 258.
  const uint32_t clearCode = 1u << (FInitialCodeSize - 1);
  const uint32_t endCode = clearCode + 1;
  for (uint32_t c = 0; c < clearCode; ++c) {
    prefix[c] = 0;
    suffix[c] = uint8_t(c);
    first[c] = uint8_t(c);
    length[c] = 1;
  }
  uint32_t nextCode = clearCode + 2;
  // The last entry before codes get wider: at 9 bits 510 with early change, 511 without. The
  // setting must match the encoder's, or codes are read at the wrong width from there on.
  auto changeCode = [&]() { return (1u << FCodeSize) - (FEarlyChange ? 2u : 1u); };
  uint32_t change = changeCode();

  ByteString out;
  out.reserve(std::min<size_t>(std::max<size_t>(AInput.size() * 3, 4096), size_t(limit)));
  size_t outLen = 0;
  // Appends entry ACode; false when the output limit would be passed.
  auto emit = [&](uint32_t ACode) -> bool {
    const uint32_t len = length[ACode];
    if (int64_t(outLen) + int64_t(len) > limit) return false;
    if (outLen + len > out.size()) out.resize(std::max<size_t>(out.size() * 2, outLen + len + 4096));
    // The prefix chain yields the string last byte first, so it is written backwards from its
    // known end.
    auto* p = reinterpret_cast<uint8_t*>(out.data()) + outLen + len;
    uint32_t c = ACode;
    for (uint32_t i = 0; i < len; ++i) {
      *--p = suffix[c];
      c = prefix[c];
    }
    outLen += len;
    return true;
  };

  int64_t prev = -1;  // previous data code; -1 right after a clear code
  for (;;) {
    const uint32_t code = ReadCode(endCode);
    if (code == endCode) break;
    if (code == clearCode) {
      FCodeSize = uint32_t(FInitialCodeSize);
      change = changeCode();
      nextCode = clearCode + 2;
      prev = -1;
      continue;
    }
    // The first code after a clear has no predecessor, so it adds no entry and must be a plain
    // byte.
    if (prev < 0) {
      if (code >= clearCode) break;  // nothing defined to refer to: invalid
      if (!emit(code)) return {};
      prev = code;
      continue;
    }
    const bool known = code < nextCode;
    const uint32_t p = uint32_t(prev);
    if (nextCode >= kTableSize) {
      // The table is full. A PDF or TIFF stream should have cleared it.
      if (FFillOrder == foTop || !known) return {};
      if (!emit(code)) return {};
      prev = code;
      continue;
    }
    // Each further code defines one entry: the previous string plus the first byte of the current
    // one.
    const uint32_t slot = nextCode;
    prefix[slot] = uint16_t(p);
    first[slot] = first[p];
    length[slot] = length[p] + 1;
    // A code may name the very entry being built. Its string then starts like the previous one:
    // after 65, code 258 becomes "AA", and the output is "AAA". The entry must therefore be
    // complete before it is emitted.
    suffix[slot] = known ? first[code] : first[p];
    if (!emit(known ? code : slot)) return {};
    // The width grows only after this entry is stored, so the next code is the first to be read
    // wider. It stays at 12 bits, the width of the 4096 table entries.
    if (slot == change && FCodeSize < 12) {
      ++FCodeSize;
      change = changeCode();
    }
    ++nextCode;
    prev = known ? code : slot;
  }
  out.resize(outLen);
  FInput = {};
  return out;
}

ByteString TPDFLZWDecompressor::Decompress(std::string_view AInput, const TPDFLZWParms& AParms) {
  ByteString data = Decompress(AInput);
  // The predictor works on whole rows, so it runs after all codes are unpacked.
  if (AParms.Predictor <= 1) return data;
  return UndoPredictor(data, AParms);
}

}  // namespace zembra
