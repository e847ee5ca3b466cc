// Stream filters: Flate, predictors, LZW, ASCII85 and the filter chain.
#include "pdf/core/PDFFilters.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "pdf/core/LZWTestEncoder.h"
#include "pdf/core/PDFObjects.h"

namespace zembra {
namespace {

using test::LzwEncode;

// Each value is cut to its low eight bits. Zero bytes are kept, which matters because a plain
// string literal would end at the first one when converted.
ByteString Bytes(std::initializer_list<int> AValues) {
  ByteString s;
  for (int v : AValues) s += char(uint8_t(v));
  return s;
}

// The standard fixes the output of std::mt19937, so a seed gives the same bytes on every platform.
// Values run from 0 to AAlphabet - 1, so a small alphabet makes data with many repeats that
// compresses, while 256 gives data that hardly does. AAlphabet must not be 0, as it is the
// divisor.
ByteString RandomBytes(size_t ASize, uint32_t ASeed, int AAlphabet = 256) {
  std::mt19937 rng(ASeed);
  ByteString s(ASize, '\0');
  for (auto& c : s) c = char(rng() % unsigned(AAlphabet));
  return s;
}

// Restores the decoder output limit when a test changes it.
struct LimitGuard {
  // The limit is set through a free function and outlives the test that changes it. Restoring it
  // in a destructor also covers a test that an ASSERT leaves early.
  ~LimitGuard() { SetFilterOutputLimit(kDefaultFilterOutputLimit); }
};

// zlib data made by zlib itself, independent of FlateCompress.
ByteString ZlibCompress(const ByteString& AData, int ALevel = Z_DEFAULT_COMPRESSION) {
  // compressBound gives the largest size zlib can need for this input, so compress2 cannot run out
  // of room. The variable goes in as the capacity and comes back as the number of bytes written,
  // to which the string is then cut.
  uLongf size = compressBound(uLong(AData.size()));
  ByteString out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(AData.data()), uLong(AData.size()), ALevel),
            Z_OK);
  out.resize(size);
  return out;
}

// ---------------------------------------------------------------- Flate

TEST(PDFFiltersFlate, CompressGivesZlibDataThatZlibInflates) {
  // Small data goes through the thread's scratch buffer, large data (over
  // 256 KB bound) through a buffer of its own.
  for (const ByteString& data :
       {ByteString("a"), ByteString(100000, 'x'), RandomBytes(70000, 1), RandomBytes(400000, 2)}) {
    const ByteString packed = FlateCompress(data);
    // A zlib stream has a two-byte header and a four-byte Adler-32 checksum, so fewer than six
    // bytes cannot be one.
    ASSERT_GE(packed.size(), 6u);
    EXPECT_EQ(uint8_t(packed[0]) & 0x0F, 8) << "zlib header, deflate method";
    // uncompress takes the capacity here and fails if the data needs more, so a buffer of exactly
    // the original size also catches output that is too long.
    uLongf size = uLongf(data.size());
    ByteString back(data.size(), '\0');
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size,
                         reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())),
              Z_OK);
    // Comparing inside EXPECT_TRUE keeps a failure from printing hundreds of thousands of bytes,
    // as EXPECT_EQ would.
    EXPECT_TRUE(back == data);
    EXPECT_TRUE(FlateDecompress(packed) == data);
  }
  // Empty input gives empty output, not the short zlib stream that zlib itself would write for no
  // data.
  EXPECT_EQ(FlateCompress(""), "");
}

TEST(PDFFiltersFlate, DecompressHandlesDamage) {
  // Sixteen symbols carry four bits a byte, so the data packs to about half its size and the
  // compressed stream is long enough to be cut in the middle.
  const ByteString data = RandomBytes(200000, 7, 16);
  const ByteString packed = ZlibCompress(data);

  EXPECT_EQ(FlateDecompress(""), "");
  EXPECT_EQ(FlateDecompress(RandomBytes(1000, 3)), "") << "random bytes";

  // Cut in the middle: a prefix of the data, not empty and not all of it.
  const ByteString cut = FlateDecompress(packed.substr(0, packed.size() / 2));
  EXPECT_GT(cut.size(), 0u);
  EXPECT_LT(cut.size(), data.size());
  // Length alone would not show that the bytes are right; what survives a cut must match the start
  // of the data byte for byte.
  EXPECT_TRUE(cut == data.substr(0, cut.size()));

  // A data error after good data keeps what was decoded before it: the first
  // half flushed to a byte boundary, then a block of the reserved type 3.
  {
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
    ByteString half = data.substr(0, data.size() / 2), out(data.size(), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(half.data());
    zs.avail_in = uInt(half.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    // A full flush writes out all pending input and ends on a byte boundary without closing the
    // stream, hence Z_OK and not Z_STREAM_END. The byte appended afterwards is therefore read as
    // the start of a new block: 0x06 is binary 110, whose lowest bit 0 says "not the last block"
    // and whose next two bits, 11, are type 3.
    ASSERT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    EXPECT_TRUE(FlateDecompress(out + char(0x06) + "more") == half);
  }

  // Trailing bytes after the end of the stream are ignored.
  EXPECT_TRUE(FlateDecompress(packed + "garbage") == data);
}

// Setting a dictionary makes deflate mark the header and store the dictionary's checksum there. An
// inflater then asks for the dictionary before it gives out a single byte, so the expected result
// is empty and not a prefix.
TEST(PDFFiltersFlate, PresetDictionaryFails) {
  z_stream zs{};
  ASSERT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
  const ByteString dict = "dictionary";
  // zlib takes the dictionary only between deflateInit and the first deflate call that follows.
  deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dict.data()), uInt(dict.size()));
  ByteString in = "dictionary dictionary", out(256, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(in.data());
  zs.avail_in = uInt(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  EXPECT_EQ(FlateDecompress(out), "");
}

// The limit is inclusive: 1,048,576 bytes pass a limit of 1,048,576 and fail one of 1,048,575.
// Going over it returns nothing at all, unlike damaged data, which keeps its good prefix. A limit
// of 0 means no output, not "unlimited".
TEST(PDFFiltersFlate, OutputLimit) {
  LimitGuard guard;
  const ByteString data(1 << 20, 'a');  // compresses about 1000:1
  const ByteString packed = ZlibCompress(data);
  SetFilterOutputLimit(int64_t(data.size()));
  EXPECT_TRUE(FlateDecompress(packed) == data) << "exactly at the limit";
  SetFilterOutputLimit(int64_t(data.size()) - 1);
  EXPECT_EQ(FlateDecompress(packed), "") << "one byte beyond";
  SetFilterOutputLimit(0);
  EXPECT_EQ(FlateDecompress(packed), "");
}

// ---------------------------------------------------------------- predictors

TPDFFlateParms Parms(int APredictor, int AColors, int ABits, int AColumns) {
  // The arguments are four plain ints in the order predictor, colours, bits, columns, so a swapped
  // pair compiles without complaint.
  TPDFFlateParms p;
  p.Predictor = APredictor;
  p.Colors = AColors;
  p.BitsPerComponent = ABits;
  p.Columns = AColumns;
  return p;
}

// Hand-computed cases. Data rows carry their PNG type byte where Predictor >= 10.
struct PredictorCase {
  // The name becomes part of the test name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  TPDFFlateParms parms;
  ByteString coded;
  ByteString plain;
};

// Each table row runs as a test of its own, so one wrong row does not hide the others.
class PredictorTable : public ::testing::TestWithParam<PredictorCase> {};

TEST_P(PredictorTable, Undo) {
  const PredictorCase& c = GetParam();
  EXPECT_EQ(UndoPredictor(c.coded, c.parms), c.plain);
}

// PngAverage shows the arithmetic: row one is 10, then 10 + 10/2 = 15; row two is 1 + (0 + 10)/2 =
// 6, then 1 + (6 + 15)/2 = 11, rounding down. Tiff2Bit adds modulo 4: 0x55 holds 1 1 1 1, which
// sums to 1 2 3 0, or 0x6C. A last row that is incomplete is dropped, except with predictor 1,
// which returns the data untouched. Layouts with counts out of range, or a row longer than the
// data, give an empty result.
INSTANTIATE_TEST_SUITE_P(
    HandComputed, PredictorTable,
    ::testing::Values(
        PredictorCase{"PngNone", Parms(10, 1, 8, 3), Bytes({0, 1, 2, 3}), Bytes({1, 2, 3})},
        PredictorCase{"PngSub", Parms(11, 1, 8, 3), Bytes({1, 1, 1, 1}), Bytes({1, 2, 3})},
        PredictorCase{"PngSubWraps", Parms(11, 1, 8, 2), Bytes({1, 200, 100}), Bytes({200, 44})},
        PredictorCase{"PngUpFirstRowUnchanged", Parms(12, 1, 8, 3), Bytes({2, 1, 2, 3, 2, 1, 1, 1}),
                      Bytes({1, 2, 3, 2, 3, 4})},
        PredictorCase{"PngAverage", Parms(13, 1, 8, 2), Bytes({3, 10, 10, 3, 1, 1}), Bytes({10, 15, 6, 11})},
        PredictorCase{"PngAverageNoOverflow", Parms(13, 1, 8, 2), Bytes({0, 255, 255, 3, 0, 0}),
                      Bytes({255, 255, 127, 191})},
        PredictorCase{"PngPaeth", Parms(14, 1, 8, 2), Bytes({4, 5, 3, 4, 1, 1}), Bytes({5, 8, 6, 9})},
        PredictorCase{"PngPaethTiePrefersLeft", Parms(15, 1, 8, 2), Bytes({0, 3, 3, 4, 3, 0}),
                      Bytes({3, 3, 6, 6})},
        PredictorCase{"PngUnknownTypeLeavesRow", Parms(15, 1, 8, 2), Bytes({9, 7, 8}), Bytes({7, 8})},
        PredictorCase{"PngRowsChooseOwnType", Parms(10, 1, 8, 2), Bytes({1, 1, 1, 2, 1, 1}),
                      Bytes({1, 2, 2, 3})},
        PredictorCase{"PngFourBitRgbUsesTwoBytesPerPixel", Parms(12, 3, 4, 2), Bytes({1, 1, 2, 3}),
                      Bytes({1, 2, 4})},
        PredictorCase{"PngSixteenBitSubSkipsWholePixel", Parms(11, 1, 16, 2), Bytes({1, 1, 2, 1, 1}),
                      Bytes({1, 2, 2, 3})},
        PredictorCase{"PngPartialRowDropped", Parms(10, 1, 8, 2), Bytes({0, 1, 2, 0, 3}), Bytes({1, 2})},
        PredictorCase{"Tiff8BitRgb", Parms(2, 3, 8, 2), Bytes({1, 2, 3, 1, 1, 1}), Bytes({1, 2, 3, 2, 3, 4})},
        PredictorCase{"Tiff16Bit", Parms(2, 1, 16, 2), Bytes({0x00, 0xFF, 0x00, 0x01}),
                      Bytes({0x00, 0xFF, 0x01, 0x00})},
        PredictorCase{"Tiff16BitWraps", Parms(2, 1, 16, 2), Bytes({0xFF, 0xFF, 0x00, 0x02}),
                      Bytes({0xFF, 0xFF, 0x00, 0x01})},
        PredictorCase{"Tiff4Bit", Parms(2, 1, 4, 4), Bytes({0x12, 0x31}), Bytes({0x13, 0x67})},
        PredictorCase{"Tiff2Bit", Parms(2, 1, 2, 4), Bytes({0x55}), Bytes({0x6C})},
        PredictorCase{"Tiff1Bit", Parms(2, 1, 1, 8), Bytes({0x80, 0x80}), Bytes({0xFF, 0xFF})},
        PredictorCase{"Tiff1BitTwoColors", Parms(2, 2, 1, 4), Bytes({0x40}), Bytes({0x55})},
        PredictorCase{"TiffEachRowStartsAfresh", Parms(2, 1, 8, 2), Bytes({5, 1, 5, 1}), Bytes({5, 6, 5, 6})},
        PredictorCase{"TiffPartialRowDropped", Parms(2, 1, 8, 2), Bytes({5, 1, 5}), Bytes({5, 6})},
        PredictorCase{"PredictorOneUnchanged", Parms(1, 1, 8, 2), Bytes({5, 1, 5}), Bytes({5, 1, 5})},
        PredictorCase{"PredictorFiveCopiesRows", Parms(5, 1, 8, 2), Bytes({5, 1, 5}), Bytes({5, 1})},
        PredictorCase{"ZeroColumns", Parms(12, 1, 8, 0), Bytes({0, 1, 2}), ""},
        PredictorCase{"NegativeColumns", Parms(12, 1, 8, -5), Bytes({0, 1, 2}), ""},
        PredictorCase{"ZeroColors", Parms(12, 0, 8, 2), Bytes({0, 1, 2}), ""},
        PredictorCase{"NegativeColors", Parms(2, -3, 8, 2), Bytes({0, 1, 2}), ""},
        PredictorCase{"TooManyColors", Parms(12, 33, 8, 2), Bytes({0, 1, 2}), ""},
        PredictorCase{"ZeroBits", Parms(12, 1, 0, 2), Bytes({0, 1, 2}), ""},
        PredictorCase{"TooManyBits", Parms(2, 1, 32, 2), Bytes({0, 1, 2}), ""},
        PredictorCase{"HugeRow", Parms(12, 32, 16, 2147483647), Bytes({0, 1, 2}), ""},
        PredictorCase{"RowLongerThanData", Parms(12, 4, 8, 1000), Bytes({0, 1, 2}), ""}),
    [](const auto& AInfo) { return std::string(AInfo.param.name); });

// Encoders used to make test data; the decoder must invert them.
ByteString PngEncode(const ByteString& APlain, size_t ARowSize, size_t ABpp, const std::vector<int>& ATypes) {
  // ATypes is used in rotation, one type a row, and each coded row starts with its type byte.
  // Bytes after the last whole row are left out. Neighbours are read from the plain data, since
  // the decoder has already restored them when it needs them.
  ByteString out;
  const size_t rows = APlain.size() / ARowSize;
  for (size_t r = 0; r < rows; ++r) {
    const int type = ATypes[r % ATypes.size()];
    out += char(type);
    // Bytes are widened to unsigned values in an int, so sums can pass 255 and differences can go
    // below zero before the final cut.
    auto px = [&](size_t row, size_t i) -> int { return uint8_t(APlain[row * ARowSize + i]); };
    for (size_t i = 0; i < ARowSize; ++i) {
      // Neighbours left of the row or above the first row count as 0. The step to the left is a
      // whole pixel (ABpp bytes), not one byte.
      const int a = i >= ABpp ? px(r, i - ABpp) : 0;
      const int b = r > 0 ? px(r - 1, i) : 0;
      const int c = (r > 0 && i >= ABpp) ? px(r - 1, i - ABpp) : 0;
      int pred = 0;
      switch (type) {
        case 1: pred = a; break;
        case 2: pred = b; break;
        // The sum is taken in int: for 255 and 255 it is 510 and the average 255, where an
        // eight-bit sum would wrap to 254 and give 127.
        case 3: pred = (a + b) / 2; break;
        case 4: {
          // Paeth takes the neighbour nearest to a + b - c, and on a tie prefers a, then b, then
          // c. With a = 6, b = 8, c = 5 the estimate is 9, the distances are 3, 1 and 4, and b is
          // chosen.
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default: break;
      }
      // The difference is kept modulo 256: a byte 44 after a 200 gives -156, stored as 100, and
      // the decoder's 200 + 100 wraps back to 44.
      out += char(uint8_t(px(r, i) - pred));
    }
  }
  return out;
}

// Replaces each sample by its difference from the same colour in the pixel to the left. The output
// starts as a copy of the input, so the first pixel of each row, the padding bits and an
// incomplete last row stay as they were.
ByteString TiffEncode(const ByteString& APlain, int AColumns, int AColors, int ABits) {
  const size_t rowSize = (size_t(AColumns) * AColors * ABits + 7) / 8;
  ByteString out = APlain;
  const uint32_t mask = ABits == 16 ? 0xFFFF : (1u << ABits) - 1;
  // Reads sample i of the row that starts at base. Samples of 16 bits are big-endian; smaller ones
  // are collected bit by bit from the most significant end, so with 4 bits sample 2 starts at bit
  // 8, the high half of the second byte.
  auto get = [&](const ByteString& s, size_t base, size_t i) -> uint32_t {
    if (ABits == 16) return uint32_t(uint8_t(s[base + 2 * i])) << 8 | uint8_t(s[base + 2 * i + 1]);
    uint32_t v = 0;
    for (int k = 0; k < ABits; ++k) {
      const size_t bit = i * ABits + k;
      v = v << 1 | ((uint8_t(s[base + bit / 8]) >> (7 - bit % 8)) & 1);
    }
    return v;
  };
  // The reverse of get. The bits are written from the last to the first because v gives up its
  // lowest bit first, and the other bits of the byte are preserved.
  auto put = [&](ByteString& s, size_t base, size_t i, uint32_t v) {
    if (ABits == 16) {
      s[base + 2 * i] = char(v >> 8);
      s[base + 2 * i + 1] = char(v);
      return;
    }
    for (int k = ABits - 1; k >= 0; --k, v >>= 1) {
      const size_t bit = i * ABits + k;
      const uint8_t m = uint8_t(0x80 >> (bit % 8));
      s[base + bit / 8] = char((v & 1) ? (uint8_t(s[base + bit / 8]) | m) : (uint8_t(s[base + bit / 8]) & ~m));
    }
  };
  // The test compares before it decrements, so the body sees samples from the last down to AColors
  // and never the first pixel, which has no left neighbour. In 4 bits, 0x13 0x67 holds 1 3 6 7 and
  // becomes 1 2 3 1, or 0x12 0x31. The mask brings a negative difference back into the sample's
  // range.
  for (size_t base = 0; base + rowSize <= APlain.size(); base += rowSize)
    for (size_t i = size_t(AColumns) * AColors; i-- > size_t(AColors);)
      put(out, base, i, (get(APlain, base, i) - get(APlain, base, i - AColors)) & mask);
  return out;
}

// Every PNG row type and TIFF 2 over bits per component 1, 2, 4, 8, 16, several
// colour counts and row widths that leave partial bytes.
TEST(PDFFiltersPredictor, RoundTripsOverLayouts) {
  uint32_t seed = 1;
  for (int bits : {1, 2, 4, 8, 16})
    for (int colors : {1, 2, 3, 4})
      for (int columns : {1, 3, 7, 16}) {
        // Rows are padded to whole bytes: 7 columns of 3 colours at 2 bits are 42 bits, so 6 bytes
        // with 6 bits unused.
        const size_t rowSize = (size_t(columns) * colors * bits + 7) / 8;
        // PNG filters work on bytes, so the pixel step is rounded up and is at least 1: three
        // 4-bit colours are 12 bits and step by 2 bytes, a 1-bit pixel steps by 1.
        const size_t bpp = std::max<size_t>(1, (size_t(colors) * bits + 7) / 8);
        const size_t rows = 5;
        // Every layout gets a seed of its own, and the fixed order of the loops makes a failure
        // repeatable.
        ByteString plain = RandomBytes(rowSize * rows, seed++);
        // Keep the padding bits of every row zero, as a real image would.
        if ((size_t(columns) * colors * bits) % 8)
          for (size_t r = 0; r < rows; ++r)
            plain[r * rowSize + rowSize - 1] &= char(0xFF << (8 - (size_t(columns) * colors * bits) % 8));
        SCOPED_TRACE(testing::Message() << "bits " << bits << " colors " << colors << " columns " << columns);
        for (const std::vector<int>& types :
             std::vector<std::vector<int>>{{0}, {1}, {2}, {3}, {4}, {4, 0, 3, 1, 2}}) {
          // One list for each row type, then a mix that starts with Paeth, so that the first row
          // already has to cope with a missing row above.
          const ByteString coded = PngEncode(plain, rowSize, bpp, types);
          // A single type is announced by its own predictor number (10 + type) and the mix by 15.
          // The decoder must follow the type byte of each row in either case, which is why the
          // Flate check below can pass 15 throughout.
          EXPECT_EQ(UndoPredictor(coded, Parms(types.size() > 1 ? 15 : 10 + types[0], colors, bits, columns)),
                    plain)
              << "PNG type " << types[0];
          // The decoded data through Flate as well.
          EXPECT_EQ(FlatePredictorDecode(ZlibCompress(coded), Parms(15, colors, bits, columns)), plain);
        }
        EXPECT_EQ(UndoPredictor(TiffEncode(plain, columns, colors, bits), Parms(2, colors, bits, columns)), plain)
            << "TIFF 2";
      }
}

// ---------------------------------------------------------------- ASCII85

// Expected texts from an independent encoder (Python's base64.a85encode),
// followed by the end marker.
struct A85Case {
  // The text includes the end marker and has no line breaks, so encoder output must have its own
  // removed before it is compared.
  ByteString plain;
  ByteString text;
};

const std::vector<A85Case>& A85Cases() {
  // A leftover of n bytes is filled up with zeros and written as n + 1 characters. For the single
  // byte 0xFF the group is 4278190080; dividing by 85^4 gives 81 and the rest by 85^3 gives 81
  // again, and 33 + 81 is the letter r, hence "rr". The short form z stands only for a whole group
  // of zeros, so five zero bytes give "z!!".
  static const std::vector<A85Case> cases = {
      {"", "~>"},
      {Bytes({0}), "!!~>"},
      {Bytes({0, 0, 0, 0}), "z~>"},
      {Bytes({0, 0, 0, 0, 0}), "z!!~>"},
      {"Man is distinguished", "9jqo^BlbD-BleB1DJ+*+F(f,q~>"},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "s8W-!~>"},
      {Bytes({0xFF}), "rr~>"},
      {"ab", "@:B~>"},
      {"abc", "@:E^~>"},
      {"abcd", "@:E_W~>"},
      {"abcde", "@:E_WAH~>"},
      {Bytes({0, 0, 0, 1}), "!!!!\"~>"},
      {[] {
         // Every byte value once, zero included, in 64 whole groups with no leftover.
         ByteString s;
         for (int i = 0; i < 256; ++i) s += char(i);
         return s;
       }(),
       "!!*-'\"9eu7#RLhG$k3[W&.oNg'GVB\"(`=52*$$(B+<_pR,UFcb-n-Vr/1iJ-0JP==1c70M3&s#]4?Ykm5X@_(6q'R884cEH9MJ8X:"
       "f1+h<)lt#=BSg3>[:ZC?t!MSA7]@cBPD3sCi+'.E,fo>FEMbNG^4U^I!pHnJ:W<)KS>/9Ll%\"IN/`jYOHG]iPa.Q$R$jD4S=Q7DTV8"
       "*TUnsrdW2ZetXKAY/Yd(L?['d?O\\@K2_]Y2%o^qmn*`5Ta:aN;TJbg\"GZd*^:jeCE.%f\\,!5gtgiEi8N\\UjQ5OekiqBum-X60nF?)@"
       "o_%qPq\"ad`r;HWp~>"},
      {[] {
         // 101 bytes make 25 whole groups and one byte over, so the text ends in a two-character
         // group.
         ByteString s;
         for (int i = 0; i < 101; ++i) s += char((i * 7 + 3) % 256);
         return s;
       }(),
       "!t#VW+!rQr4$lM8='fHSF*`CnO-Z?4X0T:Oa3N5jj6H10rrroH)^6^b2a0Z(;d*UCDg$P^MisL$VlmG?_ogBZhra=uqZ7'8(EOkR1HIfm:"
       "KCb3CN=]NLQ7XiUT1T/^A~>"},
  };
  return cases;
}

// The text is taken by value, so erasing works on a copy and the caller can still decode the
// encoder's output with its line ends in place.
ByteString WithoutLineEnds(ByteString AText) {
  std::erase(AText, '\r');
  std::erase(AText, '\n');
  return AText;
}

TEST(PDFFiltersASCII85, MatchesIndependentEncoder) {
  for (const A85Case& c : A85Cases()) {
    SCOPED_TRACE(c.text);
    const ByteString encoded = EncodeASCII85(c.plain);
    EXPECT_EQ(WithoutLineEnds(encoded), c.text);
    EXPECT_EQ(DecodeASCII85(c.text), c.plain);
    EXPECT_EQ(DecodeASCII85(encoded), c.plain) << "line ends are ignored";
  }
}

// Only lines closed by CR LF are measured; the last piece may be shorter. A thousand bytes are 250
// groups of five characters, about 1250 in all, which at 75 a line needs well over the ten breaks
// asked for.
TEST(PDFFiltersASCII85, EncoderBreaksLines) {
  const ByteString encoded = EncodeASCII85(RandomBytes(1000, 5));
  size_t start = 0, lines = 0;
  for (size_t pos; (pos = encoded.find("\r\n", start)) != ByteString::npos; start = pos + 2, ++lines) {
    EXPECT_GT(pos - start, 70u);
    EXPECT_LE(pos - start, 75u);
  }
  EXPECT_GE(lines, 10u);
  // The first line feed must directly follow a carriage return. If there were none at all the
  // check would fail too, since npos + 1 wraps to 0.
  EXPECT_EQ(encoded.find('\n'), encoded.find("\r\n") + 1);
}

// The end marker decides: without a complete one, even whole groups yield nothing. The largest
// valid group is "s8W-!", which is 2^32 - 1, while "uuuuu" would be 85^5 - 1 = 4437053124 and no
// longer fits four bytes.
TEST(PDFFiltersASCII85, DecoderEdgeCases) {
  struct Case {
    ByteString text;
    ByteString plain;
  };
  const Case cases[] = {
      {"", ""},
      {"9jqo^", ""},                                // no end marker
      {"9jqo^~", ""},                               // half an end marker
      {"z~>", Bytes({0, 0, 0, 0})},
      {"!!~>", Bytes({0})},
      {"!~>", ""},                                  // a single leftover character adds nothing
      {" 9jq\no^\r\n\t~ >\n", "Man "},              // blanks and line ends ignored, also inside the marker
      {"uuuuu~>", Bytes({0, 0, 0, 0})},             // a group above 2^32 - 1 gives zero
      {"s8W-!~>", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"@:E_W\x80\xff{|}AH~>", "abcde"},            // characters outside the alphabet dropped
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeASCII85(c.text), c.plain) << c.text;
}

TEST(PDFFiltersASCII85, RoundTripAndLimit) {
  LimitGuard guard;
  // The sizes cover every leftover length and both sides of a 64-byte boundary. Even sizes use
  // only the bytes 0 and 1, so about one group in sixteen is all zero and takes the short form.
  for (size_t n : {0, 1, 2, 3, 4, 5, 63, 64, 65, 1000}) {
    const ByteString data = RandomBytes(n, uint32_t(n), n % 2 ? 256 : 2);  // some with zero groups
    EXPECT_TRUE(DecodeASCII85(EncodeASCII85(data)) == data) << n;
  }
  // Each z is one character but four bytes, so these zeros show that the limit counts decoded
  // bytes and not the length of the text.
  const ByteString zeros = EncodeASCII85(ByteString(4000, '\0'));
  SetFilterOutputLimit(4000);
  EXPECT_EQ(DecodeASCII85(zeros).size(), 4000u);
  SetFilterOutputLimit(3999);
  EXPECT_EQ(DecodeASCII85(zeros), "");
}

// ---------------------------------------------------------------- LZW

TEST(PDFFiltersLZW, ReferenceExample) {
  // The example of ISO 32000-1, 7.4.4.2: codes 256 45 258 258 65 259 66 257.
  const ByteString coded = Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01});
  // Code 45 gives one byte, 258 is the pair 45 45 and comes twice, 65 is itself, 259 is 45 45 45
  // and 66 ends the data: 1 + 2 + 2 + 1 + 3 + 1 = 10 bytes. Codes 256 and 257 clear the table and
  // end the stream.
  const ByteString plain = Bytes({45, 45, 45, 45, 45, 65, 45, 45, 45, 66});
  TPDFLZWDecompressor lzw;
  EXPECT_EQ(lzw.Decompress(coded), plain);
  lzw.FEarlyChange = true;
  EXPECT_EQ(lzw.Decompress(coded), plain) << "short data does not reach a width change";
  EXPECT_EQ(lzw.Decompress(coded), plain) << "a second call starts afresh";
  EXPECT_EQ(LzwEncode(plain, true), coded) << "the test encoder agrees with the example";
  // Without the end code the last whole code is still read.
  EXPECT_EQ(lzw.Decompress(coded.substr(0, 8)), plain);
}

TEST(PDFFiltersLZW, RoundTripsAndWidthChanges) {
  // Fewer symbols mean longer repeated strings and fewer codes. The sets thus range from nearly
  // all literals to long table entries, and the larger ones also make the encoder clear a full
  // table and start again.
  for (const ByteString& data : {RandomBytes(300, 1), RandomBytes(5000, 2, 4), RandomBytes(60000, 3, 40),
                                 RandomBytes(100000, 4)}) {
    for (bool early : {true, false}) {
      TPDFLZWDecompressor lzw;
      lzw.FEarlyChange = early;
      const ByteString coded = LzwEncode(data, early);
      EXPECT_TRUE(lzw.Decompress(coded) == data) << "early " << early << " size " << data.size();
      // Data that passes 512 codes only decodes with the right width switch.
      if (data.size() >= 5000) {
        // The two settings differ by one code at each switch: LzwEncode goes to ten bits when its
        // next free code is 512 with the early change and 513 without. A decoder with the other
        // setting reads one code at the wrong width and loses its place in the bits from there on.
        lzw.FEarlyChange = !early;
        EXPECT_TRUE(lzw.Decompress(coded) != data);
      }
    }
  }
}

TEST(PDFFiltersLZW, GifOrderAndSmallCodes) {
  // GIF: least significant bit first, minimum code size 2 (initial width 3).
  const ByteString pixels = RandomBytes(3000, 9, 4);
  TPDFLZWDecompressor lzw;
  // The fill order must match the encoder's AMsbFirst = false. With an initial width of 3 the
  // clear code is 4, the end code 5 and the first free code 6, so the pixels may only be 0 to 3.
  // FEarlyChange is left at its default, which has to agree with the late change used by the
  // encoder here.
  lzw.FFillOrder = foBottom;
  lzw.FInitialCodeSize = 3;
  EXPECT_TRUE(lzw.Decompress(LzwEncode(pixels, false, false, 3)) == pixels);
  // An encoder that lets the table fill up and goes on without clearing.
  lzw.FInitialCodeSize = 9;
  // Random bytes rarely repeat, so almost each one adds an entry and the table is full after a few
  // thousand. From then on the encoder stays at 12 bits and uses the entries it has.
  const ByteString bytes = RandomBytes(40000, 10);
  EXPECT_TRUE(lzw.Decompress(LzwEncode(bytes, false, false, 9, false)) == bytes);
}

TEST(PDFFiltersLZW, DamagedInput) {
  LimitGuard guard;
  TPDFLZWDecompressor lzw;
  lzw.FEarlyChange = true;
  const ByteString data = RandomBytes(100000, 11);

  // A full table without a clear code fails in PDF order.
  EXPECT_EQ(lzw.Decompress(LzwEncode(data, true, true, 9, false)), "");

  // Truncated: a prefix of the data.
  const ByteString coded = LzwEncode(data, true);
  // A stream that stops early keeps what was decoded, just as Flate does. The cut may fall inside
  // a code, whose bits are then not enough to be read.
  const ByteString cut = lzw.Decompress(coded.substr(0, coded.size() / 3));
  EXPECT_GT(cut.size(), 0u);
  EXPECT_TRUE(cut == data.substr(0, cut.size()));

  // A code that refers to nothing (first code 300 after a clear) ends decoding.
  EXPECT_EQ(lzw.Decompress(Bytes({0x80, 0x4B, 0x00})), "");
  // Random input never crashes and stays bounded.
  for (uint32_t seed = 0; seed < 50; ++seed) EXPECT_LE(lzw.Decompress(RandomBytes(2000, seed)).size(), 2000u * 4096);

  // Settings out of range.
  lzw.FInitialCodeSize = 13;
  // Widths of 13 and 2 are refused outright, although the data itself is valid and decodes again
  // once the width is back at 9.
  EXPECT_EQ(lzw.Decompress(coded), "");
  lzw.FInitialCodeSize = 2;
  EXPECT_EQ(lzw.Decompress(coded), "");

  // The output limit.
  lzw.FInitialCodeSize = 9;
  // As with Flate, a result of exactly the limit passes, and one byte more gives an empty result
  // instead of a shortened one.
  SetFilterOutputLimit(int64_t(data.size()));
  EXPECT_TRUE(lzw.Decompress(coded) == data);
  SetFilterOutputLimit(int64_t(data.size()) - 1);
  EXPECT_EQ(lzw.Decompress(coded), "");
}

TEST(PDFFiltersLZW, Predictors) {
  // Ten rows of two RGB pixels at 8 bits: 2 * 3 = 6 bytes a row.
  const ByteString plain = RandomBytes(6 * 10, 12);
  TPDFLZWDecompressor lzw;
  lzw.FEarlyChange = true;
  // The predictor is applied before LZW when encoding, so the decoder has to undo LZW first and
  // the predictor after it.
  EXPECT_EQ(lzw.Decompress(LzwEncode(TiffEncode(plain, 2, 3, 8), true), Parms(2, 3, 8, 2)), plain);
  EXPECT_EQ(lzw.Decompress(LzwEncode(PngEncode(plain, 6, 3, {4, 1, 2}), true), Parms(15, 3, 8, 2)), plain);
  EXPECT_EQ(lzw.Decompress(LzwEncode(plain, true), Parms(1, 3, 8, 2)), plain);
}

// ---------------------------------------------------------------- filter chain

class FilterChain : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so objects and the lookup callback set in one
  // test do not reach the next.
  TPDFStructure FStructure;
  TPDFDictionary* Dict(const ByteString& AText) {
    // Text that decodes to something other than a dictionary gives null here. The expectation
    // reports the text but does not stop the test, so the caller receives the null pointer.
    auto* dict = dynamic_cast<TPDFDictionary*>(FStructure.Decode(AText));
    EXPECT_NE(dict, nullptr) << AText;
    return dict;
  }
};

TEST_F(FilterChain, FiltersAndParameters) {
  // The 200 bytes are read as 50 rows of 4, which is why the predictor cases below all need
  // /Columns 4.
  const ByteString plain = RandomBytes(4 * 50, 20, 8);
  const ByteString png = ZlibCompress(PngEncode(plain, 4, 1, {2, 4, 1}));
  const ByteString deflated = ZlibCompress(plain);
  // The first bytes look like a JPEG file. The chain must hand them over undecoded at /DCTDecode,
  // so their content beyond that does not matter.
  const ByteString jpeg = Bytes({0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
  struct Case {
    const char* dict;
    ByteString data;
    ByteString expected;
  };
  // Parameters pair with filters by position, so a null holds the place of a filter without any.
  // Hex 7a7e3e spells "z~>", which the second filter turns into four zero bytes, and an odd last
  // hex digit is completed with 0, so "4" becomes 0x40. Entries of the filter array that are not
  // names are skipped. Filters the chain does not decode return the data as it is, while a decoder
  // that fails gives an empty result, also for the filters after it. LZW without /EarlyChange uses
  // the early change.
  const Case cases[] = {
      {"<< /Length 5 >>", "hello", "hello"},
      {"<< /Filter /FlateDecode >>", deflated, plain},
      {"<< /Filter /Fl >>", deflated, plain},
      {"<< /Filter [ /FlateDecode ] >>", deflated, plain},
      {"<< /Filter [ /FlateDecode /DCTDecode ] >>", ZlibCompress(jpeg), jpeg},
      {"<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>", png, plain},
      {"<< /Filter /FlateDecode /DP << /Predictor 12 /Columns 4 >> >>", png, plain},
      {"<< /Filter [ /FlateDecode ] /DecodeParms [ << /Predictor 15 /Columns 4 >> ] >>", png, plain},
      {"<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4.4 /Colors 1 >> >>", png, plain},
      {"<< /Filter /FlateDecode /DecodeParms << /Predictor 1 >> >>", deflated, plain},
      {"<< /Filter [ /ASCII85Decode /FlateDecode ] /DecodeParms [ null << /Predictor 12 /Columns 4 >> ] >>",
       EncodeASCII85(png), plain},
      {"<< /Filter /A85 >>", "9jqo^BlbD-BleB1DJ+*+F(f,q~>", "Man is distinguished"},
      {"<< /Filter /ASCIIHexDecode >>", "48 65 6c6C6f>", "Hello"},
      {"<< /Filter /ASCIIHexDecode >>", "4>", Bytes({0x40})},
      {"<< /Filter [ /ASCIIHexDecode /ASCII85Decode ] >>", "7a7e3e>", Bytes({0, 0, 0, 0})},
      {"<< /Filter /LZWDecode >>", LzwEncode(plain, true), plain},
      {"<< /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >> >>", LzwEncode(plain, false), plain},
      {"<< /Filter /LZWDecode /DecodeParms << /Predictor 2 /Columns 4 >> >>",
       LzwEncode(TiffEncode(plain, 4, 1, 8), true), plain},
      {"<< /Filter /RunLengthDecode >>", "raw", "raw"},
      {"<< /Filter /AHx >>", "414243>", "414243>"},
      {"<< /Filter [ /FlateDecode /FlateDecode ] >>", ZlibCompress(deflated), plain},
      {"<< /Filter /FlateDecode >>", "not zlib", ""},
      {"<< /Filter [ /FlateDecode /ASCIIHexDecode ] >>", "not zlib", ""},
      {"<< /Filter [ 1 /FlateDecode (x) ] >>", deflated, plain},
      {"<< /Filter 3 >>", "raw", "raw"},
      {"<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 0 >> >>", png, ""},
  };
  for (const Case& c : cases) {
    // Each case goes through the stream object and through the free function, and both must agree.
    TPDFStream* stream = FStructure.NewStreamWithDict(c.data, Dict(c.dict));
    EXPECT_EQ(stream->GetDecodedStream(), c.expected) << c.dict;
    EXPECT_EQ(DecodeFilterChain(stream->Dictionary(), c.data), c.expected) << c.dict;
  }
  // Without a dictionary there is no filter to apply, so the data comes back unchanged.
  EXPECT_EQ(DecodeFilterChain(nullptr, "raw"), "raw");
}

TEST_F(FilterChain, FollowsOneReference) {
  const ByteString plain = "referenced filter and parameters";
  // The array is wrapped in a dictionary because the helper accepts nothing else; EntryFor then
  // takes it out to serve as object 5.
  TPDFObject* filterArray = Dict("<< /F [ /FlateDecode ] >>")->EntryFor("F");
  TPDFObject* parms = FStructure.Decode("<< /Predictor 1 >>");
  // Answers for object 5 (the filters) and 6 (the parameters) and gives null for any other number.
  // It captures local variables by reference, so the streams have to be decoded within this test
  // body.
  FStructure.OnIndObjLookup = [&](TPDFObject*, int32_t ObjNum, int32_t, TPDFObject*& Obj) {
    Obj = ObjNum == 5 ? filterArray : ObjNum == 6 ? parms : nullptr;
  };
  TPDFStream* stream = FStructure.NewStreamWithDict(ZlibCompress(plain), Dict("<< /Filter 5 0 R /DecodeParms 6 0 R >>"));
  EXPECT_EQ(stream->GetDecodedStream(), plain);
  // Object 7 resolves to null, which counts as having no filter, so the data is returned as
  // stored.
  TPDFStream* missing = FStructure.NewStreamWithDict("raw", Dict("<< /Filter 7 0 R >>"));
  EXPECT_EQ(missing->GetDecodedStream(), "raw");
}

TEST_F(FilterChain, StreamWrittenWithCompressionDecodesBack) {
  // Ten symbols need under four bits a byte, so compression has a real effect and the stored bytes
  // cannot equal the input.
  const ByteString data = RandomBytes(10000, 30, 10);
  TPDFStream* stream = FStructure.NewStream(data, true);
  // FStream holds the encoded form. Without this check the test would also pass if the data were
  // stored plain with no filter entry.
  EXPECT_NE(stream->FStream, data);
  EXPECT_TRUE(stream->GetDecodedStream() == data);
}

}  // namespace
}  // namespace zembra
