/*
 * Checks a TIFF reader and writer by feeding it small files assembled in memory and, when a corpus
 * is present, real libtiff pictures. The parsing tests load a file into TPDFTIFF and read the page
 * records back by 1-based index. The decoding tests then call SimpleExtract for uncompressed pages
 * or CompDecode for LZW pages and compare the raw bitmap bytes. The writing tests save page one,
 * load the result again and compare the records. The shared helpers build a one-page file, fetch a
 * page record and copy out the pixels, so a test states just its input and the expected bytes.
 * Expected pixels are in bitmap order, blue first for RGB, not in file order.
 */
#include "pdf/content/PDFTiffImage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "TIFFTestSupport.h"
#include "pdf/core/ZembraStreams.h"
#include "support/TestCorpus.h"

using namespace zembra;
using tifftest::TTiffBuilder;

namespace {

// A one-page file of the given entries with ARows rows a strip of APixels.
ByteString OnePage(bool ABigEndian, uint32_t AWidth, uint32_t AHeight, uint32_t ABits, uint32_t ASamples,
                   uint32_t APhotometric, uint32_t ACompression, const std::vector<ByteString>& AStrips,
                   uint32_t ARowsPerStrip, std::vector<TTiffBuilder::Entry> AExtra = {}) {
  // Only the byte order of the fixed entries comes from this builder. Entries in AExtra already
  // carry encoded value bytes, so the caller must make them with a builder of the same byte order.
  TTiffBuilder b(ABigEndian);
  std::vector<uint32_t> offsets, counts;
  for (const ByteString& s : AStrips) {
    offsets.push_back(b.AddData(s));
    counts.push_back(uint32_t(s.size()));
  }
  // Strip data goes into the file first because tag 273 needs the offsets that AddData returns.
  // Offsets and counts stay parallel, one pair for each strip, and an empty AStrips gives two
  // empty lists.
  std::vector<TTiffBuilder::Entry> e = {
      b.Long(256, {AWidth}),       b.Long(257, {AHeight}),
      b.Short(258, {ABits}),       b.Short(259, {ACompression}),
      b.Short(262, {APhotometric}), b.Long(273, offsets),
      b.Short(277, {ASamples}),    b.Long(278, {ARowsPerStrip}),
      b.Long(279, counts),
  };
  for (auto& x : AExtra) e.push_back(x);
  // TIFF wants directory entries in ascending tag order, and an extra tag such as 266 belongs
  // between 262 and 273, so appending alone is not enough.
  std::sort(e.begin(), e.end(), [](const auto& l, const auto& r) { return l.Tag < r.Tag; });
  b.AddIFD(e);
  return b.Data();
}

// An index outside 1..GetPageCount() leaves p untouched, so the caller then gets a default record
// instead of an error.
TTIFFPage Page(const TPDFTIFF& ATiff, int32_t AIndex) {
  TTIFFPage p;
  ATiff.GetPageInfo(AIndex, p);
  return p;
}

// Copies the bitmap memory as it stands. Rows are packed to whole bytes with no further padding: a
// 10-pixel bilevel row takes 2 bytes.
ByteString Pixels(const TTIFFBitmap& ABitmap) { return ByteString(ABitmap.Pixels().begin(), ABitmap.Pixels().end()); }

}  // namespace

// ---------------------------------------------------------------- parsing

TEST(PDFTIFFParse, HeaderDecidesValidity) {
  // The data with embedded zeros is given with an explicit length, since a plain literal would end
  // at its first zero byte. A valid header with a zero directory pointer is still a valid file,
  // just one with no pages.
  struct Case {
    const char* Name;
    ByteString Data;
    bool Valid;
  } cases[] = {
      {"empty", "", false},
      {"png", ByteString("\x89PNG\r\n\x1a\n", 8), false},
      {"bad magic", ByteString("II\x2b\0\0\0\0\0", 8), false},
      {"magic in wrong order", ByteString("MM\x2a\0\0\0\0\0", 8), false},
      {"header cut", ByteString("II\x2a\0\x08", 5), false},
      {"no directories", ByteString("II\x2a\0\0\0\0\0", 8), true},
      {"big-endian, none", ByteString("MM\0\x2a\0\0\0\0", 8), true},
  };
  for (const Case& c : cases) {
    TPDFTIFF t;
    t.LoadFromString(c.Data);
    EXPECT_EQ(t.GetValidTIFF(), c.Valid) << c.Name;
    EXPECT_EQ(t.GetPageCount(), 0) << c.Name;
    // The position is that of the pointer field inside the header, offset 4, not the offset stored
    // there. It is 0 when the header is rejected.
    EXPECT_EQ(t.GetFirstIFDPosition(), c.Valid ? 4 : 0) << c.Name;
  }
}

TEST(PDFTIFFParse, BigAndLittleEndianGiveTheSamePage) {
  const ByteString strip = "\x01\x02\x03\x04\x05\x06";
  TPDFTIFF le, be;
  std::vector<TTiffBuilder::Entry> extraLE, extraBE;
  // One builder for each byte order, used solely to encode the extra entries. The files themselves
  // come from OnePage, whose flag must match the builder used here.
  TTiffBuilder bl(false), bb(true);
  for (auto* pair : {&extraLE, &extraBE}) {
    TTiffBuilder& b = pair == &extraLE ? bl : bb;
    *pair = {b.Short(266, {2}), b.Rational(282, 300, 1), b.Rational(283, 150, 1), b.Short(284, {1}),
             b.Short(296, {2}), b.Short(317, {2}), b.Short(338, {1})};
  }
  le.LoadFromString(OnePage(false, 2, 1, 8, 3, 2, 5, {strip}, 1, extraLE));
  be.LoadFromString(OnePage(true, 2, 1, 8, 3, 2, 5, {strip}, 1, extraBE));
  ASSERT_EQ(le.GetPageCount(), 1);
  ASSERT_EQ(be.GetPageCount(), 1);
  const TTIFFPage a = Page(le, 1), b = Page(be, 1);
  EXPECT_EQ(a.Width, 2);
  EXPECT_EQ(a.Compression, ttComp);
  EXPECT_EQ(a.PhotometricInterpretation, piRGB);
  EXPECT_EQ(a.XRes, 300);
  EXPECT_EQ(a.YRes, 150);
  EXPECT_EQ(a.Predictor, 2);
  EXPECT_EQ(a.FillOrder, 2);
  EXPECT_EQ(a.ExtraSamples, 1);
  // The strip comes back exactly as stored although the fill order is 2, so parsing this page does
  // not reverse the bits.
  EXPECT_EQ(a.Strips, std::vector<ByteString>{strip});
  {
    // Comparing field by field shows that byte order has no effect on the record beyond the values
    // already checked on the little-endian page.
    const TTIFFPage &x = a, &y = b;
    EXPECT_EQ(x.Width, y.Width);
    EXPECT_EQ(x.Height, y.Height);
    EXPECT_EQ(x.Compression, y.Compression);
    EXPECT_EQ(x.PhotometricInterpretation, y.PhotometricInterpretation);
    EXPECT_EQ(x.XRes, y.XRes);
    EXPECT_EQ(x.YRes, y.YRes);
    EXPECT_EQ(x.RowsPerStrip, y.RowsPerStrip);
    EXPECT_EQ(x.Reversed, y.Reversed);
    EXPECT_EQ(x.BitsPerSample, y.BitsPerSample);
    EXPECT_EQ(x.SamplesPerPixel, y.SamplesPerPixel);
    EXPECT_EQ(x.ExtraSamples, y.ExtraSamples);
    EXPECT_EQ(x.Predictor, y.Predictor);
    EXPECT_EQ(x.FillOrder, y.FillOrder);
    EXPECT_EQ(x.Strips, y.Strips);
    EXPECT_EQ(x.PlanarConfiguration, y.PlanarConfiguration);
  }
}

TEST(PDFTIFFParse, ThreePagesAndTheirDirectoryPointers) {
  TTiffBuilder b;
  uint32_t next[3];
  for (uint32_t i = 0; i < 3; ++i) {
    // Widths are 10, 11 and 12, so each page can be told from its neighbours.
    b.AddIFD({b.Long(256, {10 + i}), b.Long(257, {5}), b.Short(259, {1})});
    // Remembers where this directory's next field lies. The bytes are read later from the finished
    // file, after the following AddIFD has filled the field in.
    next[i] = b.LastNextField();
  }
  TPDFTIFF t;
  t.LoadFromString(b.Data());
  ASSERT_TRUE(t.GetValidTIFF());
  ASSERT_EQ(t.GetPageCount(), 3);
  EXPECT_EQ(Page(t, 3).Width, 12);
  // Page 1 is reached through the header field at offset 4, and page n through the next field of
  // page n-1. The call returns the four raw bytes of that pointer in file order, and four zero
  // bytes for an index outside 1..3.
  EXPECT_EQ(t.GetIFDPointer(1), b.Data().substr(4, 4));
  EXPECT_EQ(t.GetIFDPointer(2), b.Data().substr(next[0], 4));
  EXPECT_EQ(t.GetIFDPointer(3), b.Data().substr(next[1], 4));
  EXPECT_EQ(t.GetIFDPointer(0), ByteString(4, '\0'));
  EXPECT_EQ(t.GetIFDPointer(4), ByteString(4, '\0'));

  // Out of range leaves the caller's record alone.
  TTIFFPage keep;
  keep.Width = 77;
  t.GetPageInfo(4, keep);
  t.GetPageInfo(0, keep);
  EXPECT_EQ(keep.Width, 77);
}

// With a single strip, a rows value of 0, 1 or none at all is replaced by the page height, here
// 40. A value of 8 is kept even though it is less than the height, and with two strips a value of
// 1 is believed.
TEST(PDFTIFFParse, PageDefaultsAndSingleStripRows) {
  struct Case {
    const char* Name;
    int32_t RowsPerStrip;  // -1: no tag
    int32_t Strips;
    int32_t Expected;
  } cases[] = {
      {"one strip, rows 1", 1, 1, 40},
      {"one strip, rows 0", 0, 1, 40},
      {"one strip, no tag", -1, 1, 40},
      {"one strip, rows 8", 8, 1, 8},
      {"two strips, rows 1", 1, 2, 1},
  };
  for (const Case& c : cases) {
    TTiffBuilder b;
    // Every strip offset is 8 and there is no count list, as only the number of strips matters
    // here.
    std::vector<TTiffBuilder::Entry> e = {b.Long(256, {4}), b.Long(257, {40}),
                                          b.Long(273, std::vector<uint32_t>(size_t(c.Strips), 8))};
    if (c.RowsPerStrip >= 0) e.push_back(b.Long(278, {uint32_t(c.RowsPerStrip)}));
    b.AddIFD(e);
    TPDFTIFF t;
    t.LoadFromString(b.Data());
    ASSERT_EQ(t.GetPageCount(), 1) << c.Name;
    const TTIFFPage p = Page(t, 1);
    EXPECT_EQ(p.RowsPerStrip, c.Expected) << c.Name;
    // A file without tag 259 is reported as ttUnknown, not as uncompressed. The remaining checks
    // pin the other defaults: 8 bits, 1 sample, predictor 1, chunky.
    EXPECT_EQ(p.Compression, ttUnknown) << c.Name;
    EXPECT_EQ(p.BitsPerSample, 8) << c.Name;
    EXPECT_EQ(p.SamplesPerPixel, 1) << c.Name;
    EXPECT_EQ(p.Predictor, 1) << c.Name;
    EXPECT_EQ(p.PlanarConfiguration, pcChunky) << c.Name;
  }
}

// Unit 3 counts dots per centimetre: 11811/100 = 118.11, times 2.54 is 299.9994, which rounds to
// 300. Halves go to the even neighbour, so 72.5 gives 72 and 73.5 gives 74. Unit 1 or no unit
// leaves the number as it is, and a zero denominator gives 0 instead of a division fault.
TEST(PDFTIFFParse, ResolutionInDotsPerInch) {
  struct Case {
    uint32_t Num, Den;
    int32_t Unit;  // -1: no tag
    int32_t Expected;
  } cases[] = {
      {11811, 100, 3, 300}, {72, 1, 2, 72}, {72, 1, -1, 72}, {145, 2, 2, 72},
      {147, 2, 2, 74},      {300, 1, 1, 300}, {5, 0, 2, 0},
  };
  for (const Case& c : cases) {
    TTiffBuilder b;
    std::vector<TTiffBuilder::Entry> e = {b.Long(256, {1}), b.Rational(282, c.Num, c.Den),
                                          b.Rational(283, c.Num, c.Den)};
    if (c.Unit >= 0) e.push_back(b.Short(296, {uint32_t(c.Unit)}));
    b.AddIFD(e);
    TPDFTIFF t;
    t.LoadFromString(b.Data());
    EXPECT_EQ(Page(t, 1).XRes, c.Expected) << c.Num << "/" << c.Den;
    EXPECT_EQ(Page(t, 1).YRes, c.Expected) << c.Num << "/" << c.Den;
  }
}

// For code 3, bit 0 of tag 292 selects two-dimensional coding and bit 2 selects byte alignment. So
// 5 gives ttCCITT32d with alignment, and 4 gives ttCCITT31d with alignment. Code 4 ignores the tag
// altogether. The fax codes also make the depth 1 when tag 258 is absent, where the other codes
// leave it at 8.
TEST(PDFTIFFParse, CompressionCodesAndFaxOptions) {
  struct Case {
    uint32_t Code;
    int32_t T4Options;  // -1: no tag
    bool Bits;          // tag 258 present (8)
    TTIFFCompression Expected;
    int32_t ExpectedBits;
    bool ByteAlign;
  } cases[] = {
      {1, -1, false, ttNone, 8, false},       {2, -1, false, ttUnknown, 8, false},
      {3, -1, false, ttCCITT31d, 1, false},   {3, 5, false, ttCCITT32d, 1, true},
      {3, 4, false, ttCCITT31d, 1, true},     {4, -1, false, ttCCITT4, 1, false},
      {4, 5, false, ttCCITT4, 1, false},      {5, -1, false, ttComp, 8, false},
      {6, -1, false, ttJPEG, 8, false},       {7, -1, false, ttJPEG, 8, false},
      {8, -1, false, ttDeflate, 8, false},    {32946, -1, false, ttDeflate, 8, false},
      {32773, -1, false, ttPackbits, 8, false}, {34712, -1, false, ttUnknown, 8, false},
      {1, -1, true, ttNone, 8, false},
  };
  for (const Case& c : cases) {
    TTiffBuilder b;
    std::vector<TTiffBuilder::Entry> e = {b.Long(256, {1})};
    // These entries reach AddIFD without the sort in OnePage, so they are pushed in ascending tag
    // order: 256, 258, 259, 292.
    if (c.Bits) e.push_back(b.Short(258, {8}));
    e.push_back(b.Short(259, {c.Code}));
    if (c.T4Options >= 0) e.push_back(b.Long(292, {uint32_t(c.T4Options)}));
    b.AddIFD(e);
    TPDFTIFF t;
    t.LoadFromString(b.Data());
    const TTIFFPage p = Page(t, 1);
    EXPECT_EQ(p.Compression, c.Expected) << c.Code;
    EXPECT_EQ(p.BitsPerSample, c.ExpectedBits) << c.Code;
    EXPECT_EQ(p.EncodedByteAlign, c.ByteAlign) << c.Code;
  }
}

TEST(PDFTIFFParse, PhotometricAndOtherSingleValues) {
  TTiffBuilder b;
  // Page 1 sets black-is-zero. Page 2 then reads as white-is-zero, so the photometric value,
  // unlike the strip lists, does not pass from one page to the next.
  b.AddIFD({b.Long(256, {1}), b.Short(262, {1}), b.Short(284, {2}), b.Short(320, {1, 2, 3, 4, 5, 6})});
  b.AddIFD({b.Long(256, {1}), b.Short(262, {9}), b.Short(258, {40}), b.Short(259, {32773})});
  b.AddIFD({b.Long(256, {1}), b.Short(258, {40}), b.Short(262, {5})});
  TPDFTIFF t;
  t.LoadFromString(b.Data());
  ASSERT_EQ(t.GetPageCount(), 3);
  EXPECT_EQ(Page(t, 1).PhotometricInterpretation, piBlackIsZero);
  EXPECT_TRUE(Page(t, 1).Reversed);
  EXPECT_EQ(Page(t, 1).PlanarConfiguration, pcPlanar);
  EXPECT_EQ(Page(t, 1).PaletteValues, (TZMLIntegerArray{1, 2, 3, 4, 5, 6}));
  // An unknown photometric value is ignored; deep samples of a PackBits page become 1.
  EXPECT_EQ(Page(t, 2).PhotometricInterpretation, piWhiteIsZero);
  EXPECT_FALSE(Page(t, 2).Reversed);
  EXPECT_EQ(Page(t, 2).BitsPerSample, 1);
  // The same depth of 40 without PackBits becomes 0 here, not 1, so the fallback depends on the
  // compression tag.
  EXPECT_EQ(Page(t, 3).BitsPerSample, 0);
  EXPECT_EQ(Page(t, 3).PhotometricInterpretation, piCMYK);
}

// The flag belongs to the file, not to a page: here the JPEG tag stands on page 2 alone, next to
// an uncompressed page 1, and the flag is still set.
TEST(PDFTIFFParse, JPEGTagsMarkTheWholeFile) {
  for (uint16_t tag : {347, 519, 520, 521, 529, 530}) {
    TTiffBuilder b;
    b.AddIFD({b.Long(256, {1}), b.Short(259, {1})});
    b.AddIFD({b.Long(256, {1}), b.Short(259, {7}), b.Raw(tag, 7, 0, 0)});
    TPDFTIFF t;
    t.LoadFromString(b.Data());
    EXPECT_EQ(t.GetPageCount(), 2);
    EXPECT_TRUE(t.GetHasJPEGTags()) << tag;
  }
  TPDFTIFF plain;
  plain.LoadFromString(OnePage(false, 1, 1, 8, 1, 1, 1, {"x"}, 1));
  EXPECT_FALSE(plain.GetHasJPEGTags());
}

TEST(PDFTIFFParse, StripListsCarryOverToAPageWithoutThem) {
  TTiffBuilder b;
  const uint32_t s1 = b.AddData("AAAA"), s2 = b.AddData("BB");
  b.AddIFD({b.Long(256, {1}), b.Long(273, {s1, s2}), b.Long(279, {4, 2})});
  b.AddIFD({b.Long(256, {2})});
  // This page brings a new offset list but no counts, so the new offset is paired with the first
  // of the old counts, 4 and 2. Four bytes are read at s2, the two of "BB" and the two that follow
  // them.
  b.AddIFD({b.Long(256, {3}), b.Long(273, {s2})});
  TPDFTIFF t;
  t.LoadFromString(b.Data());
  ASSERT_EQ(t.GetPageCount(), 3);
  EXPECT_EQ(Page(t, 1).Strips, (std::vector<ByteString>{"AAAA", "BB"}));
  EXPECT_EQ(Page(t, 2).Strips, (std::vector<ByteString>{"AAAA", "BB"}));
  // The old count list still stands for the first strip.
  EXPECT_EQ(Page(t, 3).Strips, (std::vector<ByteString>{b.Data().substr(s2, 4)}));
}

// Each entry gives type, count and the raw value field, to show how the different value types
// reach the same integer fields.
TEST(PDFTIFFParse, EntryValueForms) {
  TTiffBuilder b;
  b.AddIFD({
      b.Raw(256, 3, 0, 0x1234),      // count 0: one zero value
      b.Raw(257, 13, 1, 50),         // unknown type: no values, tag ignored
      b.Raw(258, 1, 1, 0x04),        // BYTE
      b.Raw(277, 6, 1, 0x03),        // SBYTE
      b.Raw(278, 8, 1, 0xFFFF),      // SSHORT -1
      b.Raw(317, 9, 1, 2),           // SLONG
      b.Raw(338, 4, 1, 0x80000000u), // LONG beyond 2^31: kept as 32 bits
  });
  TPDFTIFF t;
  t.LoadFromString(b.Data());
  const TTIFFPage p = Page(t, 1);
  // The count of 0 wins over the value field: the width is 0, not 0x1234. The height is 0 because
  // its entry was ignored and the default stayed.
  EXPECT_EQ(p.Width, 0);
  EXPECT_EQ(p.Height, 0);
  EXPECT_EQ(p.BitsPerSample, 4);
  EXPECT_EQ(p.SamplesPerPixel, 3);
  // 0xFFFF is sign-extended from 16 bits, so a signed short gives -1 and not 65535.
  EXPECT_EQ(p.RowsPerStrip, -1);
  EXPECT_EQ(p.Predictor, 2);
  EXPECT_EQ(p.ExtraSamples, int32_t(0x80000000u));
}

// Damaged files: every case parses without crashing, keeps the pages that
// stand before the damage and never copies more than the file holds.
TEST(PDFTIFFParse, DamagedFiles) {
  struct Case {
    const char* Name;
    ByteString Data;
    int Pages;
  };
  std::vector<Case> cases;
  {
    TTiffBuilder b;
    const uint32_t first = b.AddIFD({b.Long(256, {1})});
    b.AddIFD({b.Long(256, {2})});
    // The walk must notice a directory it has already read. Both pages are kept and the pointer
    // back ends the chain.
    b.SetPointer(b.LastNextField(), first);  // second points back to the first
    cases.push_back({"directory loop", b.Data(), 2});
  }
  {
    TTiffBuilder b;
    b.AddIFD({b.Long(256, {1})});
    // A directory with one entry has 2 bytes of count and 12 of entry before its next field, so 14
    // bytes back is its own start.
    b.SetPointer(b.LastNextField(), b.LastNextField() - 14);  // points to itself
    cases.push_back({"self loop", b.Data(), 1});
  }
  {
    TTiffBuilder b;
    const uint32_t first = b.AddIFD({b.Long(256, {1}), b.Long(257, {1})});
    // The first directory is 2 + 24 + 4 = 30 bytes long, so offset 12 falls within it. Remembering
    // start offsets alone would not catch this; the overlap itself has to end the chain.
    b.SetPointer(b.LastNextField(), first + 12);  // into the middle of the first
    cases.push_back({"overlapping directory", b.Data(), 1});
  }
  {
    TTiffBuilder b;
    b.AddIFD({b.Long(256, {1})});
    b.SetPointer(b.LastNextField(), 0xFFFFFFF0u);
    cases.push_back({"next beyond the end", b.Data(), 1});
  }
  {
    TTiffBuilder b;
    b.AddIFD({b.Long(256, {1})});
    ByteString d = b.Data();
    // The last 8 bytes are the 4-byte next field and the value of the one entry. With an
    // incomplete entry the directory gives no page at all.
    d.resize(d.size() - 8);  // entries cut
    cases.push_back({"entries truncated", d, 0});
  }
  {
    TTiffBuilder b;
    b.AddIFD({b.Long(256, {1})});
    ByteString d = b.Data();
    // Here the entries are whole and just the pointer is cut, so the page is kept and the chain
    // ends after it.
    d.resize(d.size() - 2);  // next field cut
    cases.push_back({"next field truncated", d, 1});
  }
  {
    TTiffBuilder b;
    // 0x40000001 values of 4 bytes make 0x100000004, which is 4 in 32-bit arithmetic. A size check
    // done in 32 bits would accept the list and then run far past the data.
    b.AddIFD({b.Raw(273, 4, 0x40000001u, 8), b.Raw(279, 4, 0xFFFFFFFFu, 8)});
    cases.push_back({"wrapped value counts", b.Data(), 1});
  }
  {
    TTiffBuilder b;
    // 0x80000000 shorts of 2 bytes make 2^32, which is 0 in 32-bit arithmetic.
    b.AddIFD({b.Raw(320, 3, 0x80000000u, 8)});
    cases.push_back({"colour map beyond the data", b.Data(), 1});
  }
  {
    TTiffBuilder b;
    // The lists describe 10000 x 4000 = 40 million bytes in a file of under 100 KB. Each strip is
    // valid on its own, so only a limit on the sum can stop the copying; the page is then dropped,
    // hence 0 pages.
    const uint32_t big = b.AddData(ByteString(4000, 'x'));
    // Ten thousand strips, all the same 4000 bytes: far more than the file.
    b.AddIFD({b.Long(256, {1}), b.Long(273, std::vector<uint32_t>(10000, big)),
              b.Long(279, std::vector<uint32_t>(10000, 4000))});
    cases.push_back({"strips repeated beyond the file size", b.Data(), 0});
  }
  {
    TTiffBuilder b;
    // The second strip starts inside the file, but 8 + 0xFFFFFFFF wraps to 7 in 32 bits, so an end
    // computed that way would lie before the start.
    b.AddIFD({b.Long(256, {1}), b.Long(273, {0xFFFFFF00u, 8}), b.Long(279, {0xFFFFFFFFu, 0xFFFFFFFFu})});
    cases.push_back({"strip offsets and counts beyond the end", b.Data(), 1});
  }
  {
    // Directory chain longer than a page count holds: 70000 tiny directories.
    ByteString d("II\x2a\0\x08\0\0\0", 8);
    for (uint32_t i = 0; i < 70000; ++i) {
      const uint32_t at = uint32_t(d.size());
      // Each directory takes 18 bytes: 2 of count, 12 for one entry (tag 256, SHORT, value 1) and
      // 4 for the next field. The following one therefore starts at at + 18.
      const uint32_t next = at + 18;
      d += ByteString("\x01\0\x00\x01\x03\0\x01\0\0\0\x01\0\0\0", 14);
      d += ByteString{char(next & 0xFF), char((next >> 8) & 0xFF), char((next >> 16) & 0xFF), char(next >> 24)};
    }
    cases.push_back({"more than 65535 directories", d, 65535});
  }
  for (const Case& c : cases) {
    TPDFTIFF t;
    t.LoadFromString(c.Data);
    // Damage after the header never makes the file invalid; it shows in the page count alone.
    EXPECT_TRUE(t.GetValidTIFF()) << c.Name;
    EXPECT_EQ(t.GetPageCount(), c.Pages) << c.Name;
    size_t copied = 0;
    for (int32_t i = 1; i <= t.GetPageCount(); ++i)
      for (const ByteString& s : Page(t, i).Strips) copied += s.size();
    // The bound allows four times the file size plus 64 KB, so overlapping strips are tolerated
    // but not copying out of all proportion to the input.
    EXPECT_LE(copied, c.Data.size() * 4 + 65536) << c.Name;
    // The results are not checked, since a damaged page may be refused or filled. Three pages are
    // enough and keep the 65535-page case short.
    for (int32_t i = 1; i <= std::min<int32_t>(t.GetPageCount(), 3); ++i) {
      t.SimpleExtract(i);
      t.CompDecode(i);
    }
  }
}

TEST(PDFTIFFParse, StripsAreCutAtTheEndOfTheData) {
  TTiffBuilder b;
  // The first strip claims 100000 bytes from offset 2 and gets what remains of the file. The
  // second starts past the end and becomes empty, but it keeps its place in the list so that later
  // strips would still match their rows.
  b.AddIFD({b.Long(256, {1}), b.Long(273, {2, 0xFFFFFF00u}), b.Long(279, {100000, 3})});
  TPDFTIFF t;
  t.LoadFromString(b.Data());
  const TTIFFPage p = Page(t, 1);
  ASSERT_EQ(p.Strips.size(), 2u);
  EXPECT_EQ(p.Strips[0], b.Data().substr(2));
  EXPECT_EQ(p.Strips[1], "");
}

TEST(PDFTIFFParse, LoadFromStreamAndFile) {
  const ByteString data = OnePage(false, 3, 2, 8, 1, 1, 1, {"abcdef"}, 2);
  TMemoryStream stream("junk" + data);
  stream.Seek(0, TSeekOrigin::soEnd);
  TPDFTIFF t;
  t.LoadFromStream(stream);
  EXPECT_FALSE(t.GetValidTIFF());  // read from position 0: "junk" is no header
  TMemoryStream good(data);
  good.Seek(3, TSeekOrigin::soBeginning);
  // The same object is loaded again after a rejected file, so a failed load must not affect the
  // next one. The stream stands at position 3, which is ignored too.
  t.LoadFromStream(good);
  EXPECT_EQ(t.GetPageCount(), 1);

  // mkdtemp writes the final name into its argument, so this must be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/tifftestXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/page.tif";
  tifftest::WriteFile(path, data);
  TPDFTIFF f;
  // Widens the path byte by byte, which is right only for ASCII names such as this one.
  f.LoadFromFile(std::u16string(path.begin(), path.end()));
  EXPECT_EQ(f.GetPageCount(), 1);
  EXPECT_EQ(Page(f, 1).Strips[0], "abcdef");
  EXPECT_THROW(f.LoadFromFile(u"/nonexistent/dir/x.tif"), EStreamError);
  std::filesystem::remove_all(dir);
}

TEST(PDFTIFFParse, OnePageObject) {
  TTIFFPage p;
  p.Width = 5;
  p.Compression = ttCCITT4;
  // Builds the object from a record instead of a file. It counts as valid with one page although
  // no header was ever parsed.
  TPDFTIFF t(p);
  EXPECT_TRUE(t.GetValidTIFF());
  EXPECT_EQ(t.GetPageCount(), 1);
  EXPECT_FALSE(t.GetHasJPEGTags());
  EXPECT_EQ(Page(t, 1).Width, 5);
}

// ---------------------------------------------------------------- decoding

TEST(PDFTIFFDecode, UncompressedLayouts) {
  // The samples are in file order, red first; the expected bytes have each triple turned round, so
  // 10 20 30 becomes 30 20 10.
  const ByteString rgb = "\x10\x20\x30\x40\x50\x60";
  // The cases fix these rules: 8-bit white-is-zero samples are inverted (00 becomes FF, F0 becomes
  // 0F), while bilevel bits stay as stored. CMYK comes out in reverse order, and a sample beyond
  // the colour channels is dropped except the alpha of RGBA, which stays last. Missing data is
  // filled with FF, whether a strip is too short or absent.
  struct Case {
    const char* Name;
    uint32_t Bits, Samples, Photometric, Width, Height, Rows;
    std::vector<ByteString> Strips;
    TTIFFPixelFormat Format;
    ByteString Expected;
  } cases[] = {
      {"grey", 8, 1, 1, 2, 2, 1, {"\x01\x02", "\x03\x04"}, tpf8Bit, "\x01\x02\x03\x04"},
      {"white is zero", 8, 1, 0, 2, 1, 1, {ByteString("\x00\xF0", 2)}, tpf8Bit, ByteString("\xFF\x0F", 2)},
      {"rgb", 8, 3, 2, 2, 1, 1, {rgb}, tpf24Bit, "\x30\x20\x10\x60\x50\x40"},
      {"rgba", 8, 4, 2, 1, 1, 1, {"\x01\x02\x03\x04"}, tpf32Bit, "\x03\x02\x01\x04"},
      {"cmyk", 8, 4, 5, 1, 1, 1, {"\x01\x02\x03\x04"}, tpf32Bit, "\x04\x03\x02\x01"},
      {"cmyk with extra", 8, 5, 5, 1, 1, 1, {"\x01\x02\x03\x04\x05"}, tpf32Bit, "\x04\x03\x02\x01"},
      {"grey with alpha", 8, 2, 1, 2, 1, 1, {"\x11\xAA\x22\xBB"}, tpf8Bit, "\x11\x22"},
      {"bilevel", 1, 1, 0, 10, 2, 2, {"\xA5\xC0\x5A\x40"}, tpf1Bit, "\xA5\xC0\x5A\x40"},
      {"short strip padded white", 8, 1, 1, 2, 2, 2, {"\x01"}, tpf8Bit, "\x01\xFF\xFF\xFF"},
      {"missing strip white", 8, 1, 1, 1, 3, 1, {"\x07"}, tpf8Bit, "\x07\xFF\xFF"},
      {"last strip shorter", 8, 1, 1, 1, 3, 2, {"\x01\x02", "\x03"}, tpf8Bit, "\x01\x02\x03"},
  };
  for (const Case& c : cases) {
    TPDFTIFF t;
    t.LoadFromString(OnePage(false, c.Width, c.Height, c.Bits, c.Samples, c.Photometric, 1, c.Strips, c.Rows));
    ASSERT_TRUE(t.SimpleExtract(1)) << c.Name;
    EXPECT_EQ(t.GetBitmap().GetPixelFormat(), c.Format) << c.Name;
    EXPECT_EQ(t.GetBitmap().GetWidth(), int32_t(c.Width)) << c.Name;
    EXPECT_EQ(t.GetBitmap().GetHeight(), int32_t(c.Height)) << c.Name;
    EXPECT_EQ(Pixels(t.GetBitmap()), c.Expected) << c.Name;
  }
}

TEST(PDFTIFFDecode, PlanarPaletteAndFillOrder) {
  TTiffBuilder b;
  // Planar RGB, 2x1, one strip per plane.
  {
    // The planes hold red 01 02, green 03 04 and blue 05 06. Pixel one takes the first byte of
    // each plane, giving 05 03 01 in blue, green, red order, and pixel two gives 06 04 02.
    TPDFTIFF t;
    t.LoadFromString(OnePage(false, 2, 1, 8, 3, 2, 1, {"\x01\x02", "\x03\x04", "\x05\x06"}, 1,
                             {b.Short(284, {2})}));
    ASSERT_TRUE(t.SimpleExtract(1));
    EXPECT_EQ(Pixels(t.GetBitmap()), "\x05\x03\x01\x06\x04\x02");
  }
  // 4-bit palette: index 1 and 2 of a 16-entry map (high bytes taken).
  {
    // The map stores all 16 reds, then all greens, then all blues, hence the offsets 0, 16 and 32.
    // Pixel byte 0x12 holds the indexes 1 and 2, so the result is 00 00 FF for pure red, then 12
    // 80 00.
    std::vector<uint32_t> map(48, 0);
    map[1] = 0xFF00;          // red of 1
    map[16 + 2] = 0x8000;     // green of 2
    map[32 + 2] = 0x1234;     // blue of 2
    TTiffBuilder::Entry e{320, 3, 48, ""};
    // The entry is filled by hand, so its value bytes must be in the byte order of the file that
    // OnePage writes.
    for (uint32_t v : map) e.Value += b.U16(v);
    TPDFTIFF t;
    t.LoadFromString(OnePage(false, 2, 1, 4, 1, 3, 1, {"\x12"}, 1, {e}));
    ASSERT_TRUE(t.SimpleExtract(1));
    EXPECT_EQ(t.GetBitmap().GetPixelFormat(), tpf24Bit);
    EXPECT_EQ(Pixels(t.GetBitmap()), ByteString("\x00\x00\xFF\x12\x80\x00", 6));
    // A colour map too short for the depth is refused.
    TTiffBuilder::Entry small{320, 3, 3, b.U16(1) + b.U16(2) + b.U16(3)};
    // A depth of 4 needs 3 x 16 = 48 values and this map has 3. Decoding must fail rather than
    // read past its end.
    t.LoadFromString(OnePage(false, 2, 1, 4, 1, 3, 1, {"\x12"}, 1, {small}));
    EXPECT_FALSE(t.SimpleExtract(1));
  }
  // Fill order 2: bits of every byte reversed.
  {
    TPDFTIFF t;
    t.LoadFromString(OnePage(false, 8, 1, 1, 1, 0, 1, {"\x01"}, 1, {b.Short(266, {2})}));
    ASSERT_TRUE(t.SimpleExtract(1));
    EXPECT_EQ(Pixels(t.GetBitmap()), "\x80");
  }
}

TEST(PDFTIFFDecode, LZWStrips) {
  const ByteString rows = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C";  // 2x2 RGB
  // With predictor 2 each sample is stored as the difference from the same channel one pixel to
  // the left, starting afresh on each row. Row one holds 01 02 03 and then 01 01 01, so its second
  // pixel is 02 03 04, or 04 03 02 in bitmap order.
  struct Case {
    const char* Name;
    bool OldStyle;
    uint32_t Predictor;
    ByteString Samples;  // what the strips hold before coding
    uint32_t SamplesPerPixel;
    ByteString Expected;
  } cases[] = {
      {"plain", false, 1, rows, 3, "\x03\x02\x01\x06\x05\x04\x09\x08\x07\x0C\x0B\x0A"},
      {"old style", true, 1, rows, 3, "\x03\x02\x01\x06\x05\x04\x09\x08\x07\x0C\x0B\x0A"},
      // Differences: second pixel adds the first.
      {"predictor 2", false, 2, ByteString("\x01\x02\x03\x01\x01\x01\x07\x08\x09\x01\x01\x01", 12), 3,
       "\x03\x02\x01\x04\x03\x02\x09\x08\x07\x0A\x09\x08"},
      // Extra samples are skipped.
      {"rgba", false, 1, ByteString("\x01\x02\x03\xFF\x04\x05\x06\xFF\x07\x08\x09\xFF\x0A\x0B\x0C\xFF", 16), 4,
       "\x03\x02\x01\x06\x05\x04\x09\x08\x07\x0C\x0B\x0A"},
  };
  for (const Case& c : cases) {
    TTiffBuilder b;
    // Half of the samples is one row of the 2x2 picture, so each strip is coded separately and
    // must be decoded with a fresh code table.
    const size_t half = c.Samples.size() / 2;
    const std::vector<ByteString> strips = {tifftest::LZWEncode(c.Samples.substr(0, half), c.OldStyle),
                                            tifftest::LZWEncode(c.Samples.substr(half), c.OldStyle)};
    std::vector<TTiffBuilder::Entry> extra = {b.Short(317, {c.Predictor})};
    if (c.SamplesPerPixel == 4) extra.push_back(b.Short(338, {2}));
    TPDFTIFF t;
    t.LoadFromString(OnePage(false, 2, 2, 8, c.SamplesPerPixel, 2, 5, strips, 1, extra));
    ASSERT_TRUE(t.CompDecode(1)) << c.Name;
    // The case with four samples also gives 24-bit pixels: CompDecode drops the alpha that
    // SimpleExtract keeps in its own RGBA case.
    EXPECT_EQ(t.GetBitmap().GetPixelFormat(), tpf24Bit) << c.Name;
    EXPECT_EQ(Pixels(t.GetBitmap()), c.Expected) << c.Name;
    EXPECT_FALSE(t.SimpleExtract(1)) << c.Name;  // not an uncompressed page
  }
}

TEST(PDFTIFFDecode, LZWCMYKAndBilevel) {
  TPDFTIFF t;
  t.LoadFromString(OnePage(false, 1, 1, 8, 4, 5, 5, {tifftest::LZWEncode("\x01\x02\x03\x04")}, 1));
  ASSERT_TRUE(t.CompDecode(1));
  EXPECT_EQ(t.GetBitmap().GetPixelFormat(), tpf32Bit);
  EXPECT_EQ(Pixels(t.GetBitmap()), "\x04\x03\x02\x01");

  // A row of 12 pixels takes 2 bytes, so two rows need 4, but the strip decodes to 3.
  t.LoadFromString(OnePage(false, 12, 2, 1, 1, 0, 5, {tifftest::LZWEncode("\xF0\x10\x0F")}, 2));
  ASSERT_TRUE(t.CompDecode(1));
  EXPECT_EQ(t.GetBitmap().GetPixelFormat(), tpf1Bit);
  EXPECT_EQ(Pixels(t.GetBitmap()), "\xF0\x10\x0F\xFF");  // the missing byte is white
}

TEST(PDFTIFFDecode, RefusedPages) {
  TTiffBuilder b;
  struct Case {
    const char* Name;
    ByteString Data;
    // Chooses the decoder: true calls CompDecode, false calls SimpleExtract.
    bool Lzw;
  } cases[] = {
      {"16-bit samples", OnePage(false, 1, 1, 16, 1, 1, 1, {"\x01\x02"}, 1), false},
      {"4-bit grey", OnePage(false, 2, 1, 4, 1, 1, 1, {"\x12"}, 1), false},
      {"YCbCr", OnePage(false, 1, 1, 8, 3, 6, 1, {"\x01\x02\x03"}, 1), false},
      {"Lab", OnePage(false, 1, 1, 8, 3, 7, 1, {"\x01\x02\x03"}, 1), false},
      {"PackBits", OnePage(false, 1, 1, 8, 1, 1, 32773, {"\x00\x01"}, 1), false},
      {"PackBits as LZW", OnePage(false, 1, 1, 8, 1, 1, 32773, {"\x00\x01"}, 1), true},
      {"CCITT", OnePage(false, 8, 1, 1, 1, 0, 4, {"\x00"}, 1), false},
      {"zero width", OnePage(false, 0, 1, 8, 1, 1, 1, {"\x01"}, 1), false},
      {"negative height", OnePage(false, 1, 0x80000000u, 8, 1, 1, 1, {"\x01"}, 1), false},
      {"huge page", OnePage(false, 0x7FFFFFFF, 0x7FFFFFFF, 8, 1, 1, 1, {"\x01"}, 1), false},
      {"huge width", OnePage(false, 0x7FFFFFFF, 1, 8, 3, 2, 1, {"\x01"}, 1), false},
      {"many samples", OnePage(false, 1, 1, 8, 1000, 2, 1, {"\x01"}, 1), false},
      {"no strips", OnePage(false, 1, 1, 8, 1, 1, 1, {}, 1), false},
      {"float predictor", OnePage(false, 1, 1, 8, 1, 1, 5, {tifftest::LZWEncode("\x01")}, 1, {b.Short(317, {3})}),
       true},
      {"lzw garbage", OnePage(false, 4, 4, 8, 1, 1, 5, {"\xFF\xFF\xFF\xFF"}, 4), true},
  };
  for (const Case& c : cases) {
    TPDFTIFF t;
    // Each of these pages parses; the refusal must come from the decoder. The huge sizes would
    // overflow 32-bit arithmetic when multiplied, and 0x80000000 reads as a negative height. A
    // page with no strips at all is refused, although a page lacking some of its strips is filled
    // with white.
    t.LoadFromString(c.Data);
    ASSERT_EQ(t.GetPageCount(), 1) << c.Name;
    const bool ok = c.Lzw ? t.CompDecode(1) : t.SimpleExtract(1);
    if (std::string(c.Name) == "lzw garbage") {
      // Undecodable codes give white rows, as missing bytes do.
      EXPECT_TRUE(ok);
      continue;
    }
    EXPECT_FALSE(ok) << c.Name;
    // A refusal must leave no bitmap behind, so that a caller cannot take a half-filled one for a
    // picture.
    EXPECT_TRUE(t.GetBitmap().Empty()) << c.Name;
  }
  TPDFTIFF none;
  EXPECT_FALSE(none.SimpleExtract(1));
  EXPECT_FALSE(none.CompDecode(0));
}

TEST(PDFTIFFDecode, DecodeLimitIsASetting) {
  const ByteString data = OnePage(false, 100, 100, 8, 1, 1, 1, {ByteString(10000, '\x10')}, 100);
  TPDFTIFF t;
  t.LoadFromString(data);
  // The page has 100 x 100 = 10000 pixels. A limit of 9999 refuses it and 10000 accepts it, so the
  // limit itself is still allowed.
  SetImagePixelLimit(9999);
  EXPECT_FALSE(t.SimpleExtract(1));
  SetImagePixelLimit(10000);
  EXPECT_TRUE(t.SimpleExtract(1));
  // The limit is global and outlives this test. The checks above are EXPECT and not ASSERT so that
  // this line is reached even when one fails; otherwise later tests would run with the small
  // limit.
  SetImagePixelLimit(0);  // the default again
}

// ---------------------------------------------------------------- writing

TEST(PDFTIFFWrite, GroupFourPageOneRoundTrip) {
  TTiffBuilder b;
  const ByteString g4 = "\x26\xA0\x00\x10\x01";  // bytes only carried, not decoded
  TPDFTIFF t;
  t.LoadFromString(OnePage(false, 16, 2, 1, 1, 1, 4, {g4}, 2));
  t.SetSoftware("Unit test");
  const ByteString out = t.SaveToString();
  ASSERT_FALSE(out.empty());
  // The directory pointer is 12, so the directory does not directly follow the 8-byte header. Byte
  // 12 is then the low byte of the entry count.
  EXPECT_EQ(out.substr(0, 8), ByteString("II\x2a\0\x0c\0\0\0", 8));
  EXPECT_EQ(uint8_t(out[12]), 13);  // entry count

  TPDFTIFF back;
  back.LoadFromString(out);
  ASSERT_EQ(back.GetPageCount(), 1);
  const TTIFFPage p = Page(back, 1);
  EXPECT_EQ(p.Width, 16);
  EXPECT_EQ(p.Height, 2);
  EXPECT_EQ(p.Compression, ttCCITT4);
  EXPECT_EQ(p.BitsPerSample, 1);
  // The input has no resolution tags, so this value does not come from the file that was loaded.
  EXPECT_EQ(p.XRes, 96);
  EXPECT_EQ(p.RowsPerStrip, 2);
  EXPECT_TRUE(p.Reversed);  // black-is-zero stays so
  EXPECT_EQ(p.Strips, std::vector<ByteString>{g4});
  // Thirteen entries of 12 bytes end the directory at 12 + 2 + 156 + 4 = 174, so strip data from
  // 188 on cannot overlap it.
  EXPECT_GE(out.find(g4), 188u);
  EXPECT_NE(out.find(ByteString("Unit test\0", 10)), std::string::npos);

  TMemoryStream stream;
  EXPECT_TRUE(t.SaveToStream(stream));
  // Both ways of saving must give identical bytes.
  EXPECT_EQ(stream.DataString(), out);
}

TEST(PDFTIFFWrite, OnlyGroupFourPagesAreWritten) {
  for (uint32_t compression : {1u, 3u, 5u, 32773u}) {
    TPDFTIFF t;
    t.LoadFromString(OnePage(false, 8, 1, 1, 1, 0, compression, {"\x00"}, 1));
    EXPECT_TRUE(t.SaveToString().empty()) << compression;
    TMemoryStream stream;
    EXPECT_FALSE(t.SaveToStream(stream)) << compression;
    // A refused save must leave the stream empty, without even a header.
    EXPECT_EQ(stream.GetSize(), 0) << compression;
  }
  TPDFTIFF empty;
  EXPECT_TRUE(empty.SaveToString().empty());
}

TEST(PDFTIFFWrite, SeveralStripsAndFillOrderKept) {
  TTiffBuilder b;
  TPDFTIFF t;
  // The input is marked as fill order 2, so the writer has to reverse each byte: 01 becomes 80, 02
  // becomes 40 and 03 becomes C0.
  t.LoadFromString(OnePage(false, 8, 4, 1, 1, 0, 4, {"\x01\x02", "\x03"}, 2, {b.Short(266, {2})}));
  TPDFTIFF back;
  back.LoadFromString(t.SaveToString());
  const TTIFFPage p = Page(back, 1);
  // Strips are written in the usual bit order, all of them.
  EXPECT_EQ(p.Strips, (std::vector<ByteString>{"\x80\x40", "\xC0"}));
  EXPECT_EQ(p.RowsPerStrip, 2);
}

// ---------------------------------------------------------------- real files

namespace {

// Ends in a slash because file names are appended to it directly.
const std::string kLibTiff = std::string(TREVALO_CORPUS_DIR) + "/images/libtiff/";

// Owns a temporary directory and removes it with its contents when it goes out of scope. Pass it
// by reference: a copy would delete the directory while the first object still uses it.
class TTempDir {
 public:
  TTempDir() {
    char dir[] = "/tmp/tifftestXXXXXX";
    // On failure the path stays empty, which tells the destructor that there is nothing to remove.
    if (mkdtemp(dir)) FPath = dir;
  }
  ~TTempDir() {
    if (!FPath.empty()) std::filesystem::remove_all(FPath);
  }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// The picture libtiff gives for a file, as R, G, B a pixel (empty when
// tiff2rgba is missing or fails).
ByteString LibTiffRGB(const std::string& AFile, const TTempDir& ADir) {
  const std::string out = ADir.Path() + "/rgba.tif";
  // Calls share one output name, so the old file must go first; otherwise a failed run could leave
  // the previous picture to be read as this one.
  std::filesystem::remove(out);
  if (!tifftest::RunTool("tiff2rgba -c none '" + AFile + "' '" + out + "'")) return {};
  TPDFTIFF t;
  t.LoadFromString(tifftest::ReadFile(out));
  // The tool is told to write without compression, so SimpleExtract can read its output. The
  // reference picture therefore also passes through the code being tested.
  if (!t.SimpleExtract(1)) return {};
  return tifftest::BitmapToRGB(t.GetBitmap());
}

}  // namespace

TEST(PDFTIFFCorpus, FilesWithPictureReferences) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  struct Case {
    const char* File;
    const char* Reference;
  } cases[] = {
      {"minisblack-1c-8b.tiff", "minisblack-1c-8b.pgm"},
      {"miniswhite-1c-1b.tiff", "miniswhite-1c-1b.pbm"},
      {"rgb-3c-8b.tiff", "rgb-3c-8b.ppm"},
  };
  for (const Case& c : cases) {
    TPDFTIFF t;
    t.LoadFromFile([&] {
      const std::string p = kLibTiff + c.File;
      return std::u16string(p.begin(), p.end());
    }());
    ASSERT_EQ(t.GetPageCount(), 1) << c.File;
    ASSERT_TRUE(t.SimpleExtract(1)) << c.File;
    const tifftest::TPNM ref = tifftest::ReadPNM(kLibTiff + c.Reference);
    ASSERT_EQ(t.GetBitmap().GetWidth(), ref.Width) << c.File;
    ASSERT_EQ(t.GetBitmap().GetHeight(), ref.Height) << c.File;
    ByteString mine;
    // PPM holds red first, so the bitmap has to be converted. The grey and bilevel bytes already
    // have the layout of the PNM data, with rows packed to whole bytes.
    if (ref.Kind == '6') {
      mine = tifftest::BitmapToRGB(t.GetBitmap());
    } else {
      mine = Pixels(t.GetBitmap());  // P5 grey bytes; P4 packed bits with 1 black
    }
    // Compares the content over our length and the lengths separately, so a short result is
    // reported as a size difference.
    EXPECT_EQ(mine, ref.Pixels.substr(0, mine.size())) << c.File;
    EXPECT_EQ(mine.size(), ref.Pixels.size()) << c.File;
  }
}

// Every file of the libtiff set: those the decoders take give libtiff's
// picture (checked with tiff2rgba when installed); the others parse and are
// refused cleanly.
TEST(PDFTIFFCorpus, LibTiffSet) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  // Says which decoder must accept page 1; wNone means that both refuse it.
  enum TWay { wNone, wSimple, wLZW };
  struct Case {
    const char* File;
    int Pages;
    bool JPEGTags;
    TWay Way;
  } cases[] = {
      {"32bpp-None-jpeg.tiff", 1, false, wNone},  // PackBits
      {"32bpp-None.tiff", 1, false, wSimple},
      {"custom_dir_EXIF_GPS.tiff", 1, false, wSimple},
      {"logluv-3c-16b.tiff", 1, false, wNone},
      {"lzw-single-strip.tiff", 1, false, wLZW},
      {"minisblack-1c-16b.tiff", 1, false, wNone},
      {"minisblack-1c-8b.tiff", 1, false, wSimple},
      {"minisblack-2c-8b-alpha.tiff", 1, false, wNone},  // PackBits
      {"miniswhite-1c-1b.tiff", 1, false, wSimple},
      {"ojpeg_single_strip_no_rowsperstrip.tiff", 1, true, wNone},
      {"ojpeg_zackthecat_subsamp22_single_strip.tiff", 1, true, wNone},
      {"palette-1c-1b.tiff", 1, false, wSimple},
      {"palette-1c-4b.tiff", 1, false, wSimple},
      {"palette-1c-8b.tiff", 1, false, wSimple},
      {"quad-lzw-compat.tiff", 1, false, wLZW},
      {"quad-tile.jpg.tiff", 1, true, wNone},
      {"rgb-3c-16b.tiff", 1, false, wNone},
      {"rgb-3c-8b.tiff", 1, false, wSimple},
      {"test_float64_predictor2_be_lzw.tif", 1, false, wNone},
      {"test_float64_predictor2_le_lzw.tif", 1, false, wNone},
      {"test_two_ifds.tif", 2, false, wSimple},
      {"testfax3_bug54_1dnoEOL.tif", 1, false, wNone},
      {"testfax4.tiff", 1, false, wNone},
      {"tiff_with_subifd_chain.tif", 2, false, wNone},  // tiles
      {"webp_lossless_rgba_alpha_fully_opaque.tif", 1, false, wNone},
  };
  const bool haveTool = tifftest::ToolInstalled("tiff2rgba");
  TTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string path = kLibTiff + c.File;
    TPDFTIFF t;
    t.LoadFromString(tifftest::ReadFile(path));
    ASSERT_TRUE(t.GetValidTIFF());
    EXPECT_EQ(t.GetPageCount(), c.Pages);
    EXPECT_EQ(t.GetHasJPEGTags(), c.JPEGTags);
    // The decoders exclude each other: CompDecode is tried only after SimpleExtract has refused,
    // and the bitmap must be empty if both refuse.
    const bool simple = t.SimpleExtract(1);
    EXPECT_EQ(simple, c.Way == wSimple);
    if (!simple) {
      const bool lzw = t.CompDecode(1);
      EXPECT_EQ(lzw, c.Way == wLZW);
      if (!lzw) {
        EXPECT_TRUE(t.GetBitmap().Empty());
        continue;
      }
    }
    if (!haveTool) continue;
    const ByteString theirs = LibTiffRGB(path, dir);
    // The tool is known to be installed here, so an empty picture is a failure and not a reason to
    // skip.
    ASSERT_FALSE(theirs.empty());
    const TTIFFPage p = Page(t, 1);
    // Bilevel bits are kept as stored, so the bitmap alone does not say which value is white. With
    // black-is-zero a 1 bit means white, and the conversion has to be told.
    const bool oneIsWhite = p.PhotometricInterpretation == piBlackIsZero;
    EXPECT_TRUE(tifftest::BitmapToRGB(t.GetBitmap(), oneIsWhite) == theirs);
  }
  // The skip comes last, so the parsing and decoding checks above have run and count even without
  // the tool.
  if (!haveTool) GTEST_SKIP() << "tiff2rgba (libtiff-tools) is not installed; pictures not compared";
}

TEST(PDFTIFFCorpus, FaxPagesAndGroupFourRewrite) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  TPDFTIFF g3;
  g3.LoadFromString(tifftest::ReadFile(kLibTiff + "testfax3_bug54_1dnoEOL.tif"));
  const TTIFFPage p3 = Page(g3, 1);
  EXPECT_EQ(p3.Compression, ttCCITT31d);
  EXPECT_EQ(p3.Width, 1728);
  EXPECT_EQ(p3.Height, 2320);
  EXPECT_EQ(p3.RowsPerStrip, 37);
  // Rounds up: 62 strips of 37 rows cover 2294 of the 2320 rows, and a 63rd holds the remaining
  // 26.
  EXPECT_EQ(p3.Strips.size(), size_t((2320 + 36) / 37));
  EXPECT_TRUE(g3.SaveToString().empty());

  TPDFTIFF g4;
  g4.LoadFromString(tifftest::ReadFile(kLibTiff + "testfax4.tiff"));
  const TTIFFPage p4 = Page(g4, 1);
  EXPECT_EQ(p4.Compression, ttCCITT4);
  EXPECT_EQ(p4.BitsPerSample, 1);
  const ByteString rewritten = g4.SaveToString();
  ASSERT_FALSE(rewritten.empty());
  TPDFTIFF back;
  back.LoadFromString(rewritten);
  // The coded data must pass through load and save unchanged, byte for byte, with the same
  // division into strips.
  EXPECT_EQ(Page(back, 1).Strips, p4.Strips);

  if (!tifftest::ToolInstalled("tiff2rgba")) GTEST_SKIP() << "tiff2rgba (libtiff-tools) is not installed";
  TTempDir dir;
  const std::string out = dir.Path() + "/g4.tif";
  tifftest::WriteFile(out, rewritten);
  // With -D, tiffinfo also reads and decodes the image data, so damaged strips show up here and
  // not just bad tags.
  EXPECT_TRUE(tifftest::RunTool("tiffinfo -D '" + out + "'"));
  const ByteString theirs = LibTiffRGB(kLibTiff + "testfax4.tiff", dir);
  // Both calls use the same output file in this directory. That works because each returns the
  // pixels by value before the next call deletes the file.
  const ByteString ours = LibTiffRGB(out, dir);
  // Without this check two failed conversions would compare as equal empty strings.
  ASSERT_FALSE(theirs.empty());
  EXPECT_TRUE(theirs == ours);
}
