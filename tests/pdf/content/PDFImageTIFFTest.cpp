// Image objects from TIFF pages: strips, forms of strips, PackBits, swapped
// 16-bit samples, decoded layouts and refused pages.
#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFImageTestSupport.h"
#include "pdf/content/TIFFTestSupport.h"
#include "pdf/core/PDFFilters.h"
#include "support/TestCorpus.h"

using namespace zembra;
using imagetest::Hex;
using imagetest::TImageDoc;
using tifftest::TTiffBuilder;

namespace {

// Line breaks become spaces one for one and trailing blanks are cut, which lets an expected
// dictionary be written as a single line.
ByteString OneLine(const TPDFObject* O) {
  ByteString S = O ? O->Output() : ByteString();
  std::replace(S.begin(), S.end(), '\n', ' ');
  while (!S.empty() && S.back() == ' ') S.pop_back();
  return S;
}

// The defaults describe one uncompressed 8-bit grey pixel where 0 is black, so a test sets only
// what differs. Strips hold bytes already coded to match Compression; nothing encodes them later.
struct TPageSpec {
  bool BigEndian = false;
  uint32_t Width = 1, Height = 1, Bits = 8, Samples = 1, Photometric = 1, Compression = 1;
  std::vector<ByteString> Strips;
  uint32_t RowsPerStrip = 1;
  std::vector<TTiffBuilder::Entry> Extra;
};

ByteString OnePage(const TPageSpec& A) {
  TTiffBuilder b(A.BigEndian);
  std::vector<uint32_t> Offsets, Counts;
  // Strip data goes in ahead of the directory, because the directory has to name the offset that
  // AddData returns for each strip. Counts are coded sizes, not decoded ones.
  for (const ByteString& s : A.Strips) {
    Offsets.push_back(b.AddData(s));
    Counts.push_back(uint32_t(s.size()));
  }
  std::vector<TTiffBuilder::Entry> e = {
      b.Long(256, {A.Width}),          b.Long(257, {A.Height}), b.Short(258, {A.Bits}),
      b.Short(259, {A.Compression}),   b.Short(262, {A.Photometric}), b.Long(273, Offsets),
      b.Short(277, {A.Samples}),       b.Long(278, {A.RowsPerStrip}), b.Long(279, Counts),
      b.Rational(282, 300, 1),         b.Rational(283, 200, 1),  b.Short(296, {2}),
  };
  for (const auto& x : A.Extra) e.push_back(x);
  // TIFF wants directory entries in ascending tag order. Extra entries are appended at the end,
  // and a tag such as 284 belongs between 283 and 296.
  std::sort(e.begin(), e.end(), [](const auto& l, const auto& r) { return l.Tag < r.Tag; });
  b.AddIFD(e);
  return b.Data();
}

// Answers 1 for an image made and 0 for a refused page. The stream is gone on return, so the image
// must have taken what it needs by then.
int32_t Make(TPDFImage& AImage, const ByteString& AFile, int32_t AOptions = 0) {
  TMemoryStream In(AFile);
  return AImage.NewImageFromStream(In, AOptions);
}

}  // namespace

TEST(TPDFImageTIFF, SingleStripPagesKeepTheirCoding) {
  // Ref only makes Extra entries for other pages; its own data is never used.
  TTiffBuilder Ref;
  TPageSpec RGB;
  RGB.Width = 2;
  RGB.Height = 2;
  RGB.Samples = 3;
  RGB.Photometric = 2;
  RGB.RowsPerStrip = 2;
  RGB.Strips = {ByteString("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x10\x20\x30", 12)};

  TPageSpec Fax;
  Fax.Width = 8;
  Fax.Height = 2;
  Fax.Bits = 1;
  // Photometric 0 means that white is zero. BlackIs1 makes the fax decoder give 1 for black, and
  // the Decode array 1 0 then shows those ones as black.
  Fax.Photometric = 0;
  Fax.Compression = 4;
  Fax.RowsPerStrip = 2;
  Fax.Strips = {ByteString("\x26\xA0\x00\x10\x01", 5)};

  // Big-endian samples already have the high byte first, as PDF wants, so the bytes pass through
  // unchanged.
  TPageSpec Gray16BE;
  Gray16BE.BigEndian = true;
  Gray16BE.Width = 2;
  Gray16BE.Bits = 16;
  Gray16BE.Strips = {ByteString("\x12\x34\xAB\xCD", 4)};

  TPageSpec Flate;
  Flate.Width = 3;
  Flate.Compression = 8;
  // The bytes are horizontal differences, announced by tag 317 with value 2. Adding them up gives
  // 10, 11, 12 in hex, which only comes out if the predictor reaches DecodeParms.
  Flate.Strips = {FlateCompress(ByteString("\x10\x01\x01", 3))};
  Flate.Extra = {Ref.Short(317, {2})};

  const struct {
    const char* Name;
    TPageSpec Spec;
    ByteString Dict;
    ByteString Decoded;
  } Cases[] = {
      {"uncompressed RGB", RGB,
       "<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 12 >>",
       "FF000000FF000000FF102030"},
      {"Group 4, white is zero", Fax,
       "<< /Subtype /Image /Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [ 1 0 ] "
       "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 /Rows 2 /BlackIs1 true >> /Length 5 >>",
       "26A0001001"},
      {"16-bit big-endian", Gray16BE,
       "<< /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16 /Length 4 >>", "1234ABCD"},
      {"Deflate with predictor", Flate,
       "<< /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode "
       "/DecodeParms << /Predictor 2 /Colors 1 /Columns 3 >> /Length " +
           std::to_string(Flate.Strips[0].size()) + " >>",
       "101112"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im");
    ASSERT_EQ(Make(Image, OnePage(C.Spec)), 1);
    EXPECT_EQ(Image.GetImageType(), itTIFF);
    EXPECT_EQ(Image.GetHorizontalDPI(), 300);
    EXPECT_EQ(Image.GetVerticalDPI(), 200);
    EXPECT_EQ(Image.GetDPIUnits(), 2);
    EXPECT_EQ(OneLine(Image.GetImageDictionary()), C.Dict);
    // A page of one strip needs no form around it, so the image is the only object made.
    ASSERT_EQ(Doc.Objects.size(), 1u);
    TPDFStream* S = Doc.StreamOf(Image.GetIndRef());
    // Fax data is compared in its coded form, to show that it was copied without change; the other
    // pages are compared after decoding.
    EXPECT_EQ(Hex(C.Spec.Compression == 4 ? S->Stream() : S->GetDecodedStream()), C.Decoded);
  }
}

TEST(TPDFImageTIFF, SeveralStripsBecomeAFormOfStripImagesFromTheTopDown) {
  TPageSpec P;
  P.Width = 1;
  P.Height = 25;
  P.Compression = 5;
  // 25 rows in strips of 10 leave 5 for the last one, so the strips differ in height.
  P.RowsPerStrip = 10;
  std::vector<ByteString> Plain;
  for (int s = 0; s < 3; ++s) {
    Plain.push_back(ByteString(s == 2 ? 5 : 10, char('a' + s)));
    P.Strips.push_back(tifftest::LZWEncode(Plain.back()));
  }
  TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  ASSERT_EQ(Make(Image, OnePage(P)), 1);
  EXPECT_EQ(Image.GetWidth(), 1);
  EXPECT_EQ(Image.GetHeight(), 25);
  ASSERT_EQ(Doc.Objects.size(), 4u);  // three strips, then the form
  TPDFDictionary* Form = Image.GetImageDictionary();
  EXPECT_EQ(OneLine(Form->EntryFor("Subtype")), "/Form");
  EXPECT_EQ(OneLine(Form->EntryFor("BBox")), "[ 0 0 1 1 ]");
  auto* XObjects = AsDictionary(AsDictionary(Form->EntryFor("Resources"))->EntryFor("XObject"));
  ASSERT_NE(XObjects, nullptr);
  ASSERT_EQ(XObjects->Count(), 3);
  ByteString Expected;
  // Each pair is the height and the lower edge of a strip in the unit square. PDF counts upwards,
  // so the first strip, 10 / 25 = 0.4 high, sits at 1 - 0.4 = 0.6, the next at 0.2 and the last, 5
  // / 25 = 0.2 high, at 0.
  const char* Place[3][2] = {{"0.4", "0.6"}, {"0.4", "0.2"}, {"0.2", "0"}};
  for (int i = 0; i < 3; ++i) {
    const TPDFEntry E = XObjects->GetEntry(i);
    // Eight further characters follow the fixed prefix. They are not predicted here; the name
    // found is used to build the expected content.
    ASSERT_EQ(E.Key->FValue.rfind("ZembraIm", 0), 0u);
    EXPECT_EQ(E.Key->FValue.size(), 16u);
    Expected += ByteString("q 1 0 0 ") + Place[i][0] + " 0 " + Place[i][1] + " cm /" + E.Key->FValue + " Do Q\n";
    TPDFStream* Strip = Doc.StreamOf(E.Value);
    ASSERT_NE(Strip, nullptr);
    EXPECT_EQ(OneLine(Strip->Dictionary()),
              "<< /Subtype /Image /Width 1 /Height " + std::to_string(i == 2 ? 5 : 10) +
                  " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /LZWDecode /Length " +
                  std::to_string(P.Strips[size_t(i)].size()) + " >>");
    // Each strip keeps its own LZW data and must decode by itself, without the strips before it.
    EXPECT_EQ(Strip->GetDecodedStream(), Plain[size_t(i)]);
  }
  EXPECT_EQ(Doc.StreamOf(Image.GetIndRef())->GetDecodedStream(), Expected);
}

TEST(TPDFImageTIFF, PackBitsDropsNoOpBytesBeforeRunLengthDecode) {
  TPageSpec P;
  P.Width = 5;
  P.Compression = 32773;
  // 80 does nothing in PackBits but ends the data in RunLengthDecode, so it would cut the picture
  // off at the start. After it, 01 copies two bytes and FE repeats CC 257 - 254 = 3 times, filling
  // the width of 5.
  P.Strips = {ByteString("\x80\x01\xAA\xBB\xFE\xCC", 6)};
  TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  ASSERT_EQ(Make(Image, OnePage(P)), 1);
  // The comparison stops at the Length key, as the number depends on how well Flate packs the
  // data.
  EXPECT_EQ(OneLine(Image.GetImageDictionary()).substr(0, 146),
            "<< /Type /XObject /Subtype /Image /Width 5 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
            "/Filter [ /FlateDecode /RunLengthDecode ] /Length");
  // Only the Flate layer is undone, which leaves the run-length codes visible without the leading
  // 80.
  EXPECT_EQ(Hex(FlateDecompress(Doc.StreamOf(Image.GetIndRef())->Stream())), "01AABBFECC");
}

TEST(TPDFImageTIFF, LittleEndianSixteenBitSamplesAreSwapped) {
  TPageSpec P;
  P.Width = 2;
  P.Bits = 16;
  // In little-endian order 34 12 is the sample 1234 hex. PDF reads the high byte first, so each
  // pair has to be swapped.
  P.Strips = {ByteString("\x34\x12\xCD\xAB", 4)};
  TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  ASSERT_EQ(Make(Image, OnePage(P)), 1);
  EXPECT_TRUE(Image.GetContains16Bit());
  TPDFDictionary* D = Image.GetImageDictionary();
  EXPECT_EQ(D->IntegerFor("BitsPerComponent", 0), 16);
  EXPECT_EQ(Hex(Doc.StreamOf(Image.GetIndRef())->GetDecodedStream()), "1234ABCD");
}

TEST(TPDFImageTIFF, AlphaAndPlanarLayoutsAreDecodedInstead) {
  TTiffBuilder Ref;
  TPageSpec RGBA;
  RGBA.Width = 2;
  RGBA.Samples = 4;
  RGBA.Photometric = 2;
  // A red and a blue pixel, each followed by its alpha value. The expected result drops alpha and
  // leaves the colours unblended.
  RGBA.Strips = {ByteString("\xFF\x00\x00\x80\x00\x00\xFF\x40", 8)};
  RGBA.Extra = {Ref.Short(338, {2})};
  TPageSpec Planar = RGBA;
  Planar.Samples = 3;
  Planar.Extra = {Ref.Short(284, {2})};
  // With tag 284 set to 2 each strip holds one channel: the reds FF 00, then the greens, then the
  // blues 00 FF. They have to be interleaved to give the same two pixels.
  Planar.Strips = {ByteString("\xFF\x00", 2), ByteString("\x00\x00", 2), ByteString("\x00\xFF", 2)};
  TPageSpec FlateRGBA = RGBA;
  FlateRGBA.Compression = 8;
  FlateRGBA.Strips = {FlateCompress(RGBA.Strips[0])};
  TPageSpec PackRGBA = RGBA;
  PackRGBA.Compression = 32773;
  // The PackBits header 07 announces 7 + 1 = 8 literal bytes, the whole RGBA row.
  PackRGBA.Strips = {"\x07" + RGBA.Strips[0]};
  for (const TPageSpec& P : {RGBA, Planar, FlateRGBA, PackRGBA}) {
    SCOPED_TRACE(P.Compression);
    TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im");
    ASSERT_EQ(Make(Image, OnePage(P)), 1);
    EXPECT_EQ(OneLine(Image.GetImageDictionary()->EntryFor("ColorSpace")), "/DeviceRGB");
    EXPECT_EQ(Hex(Doc.StreamOf(Image.GetIndRef())->GetDecodedStream()), "FF00000000FF");
  }
}

TEST(TPDFImageTIFF, PagesThatCannotBeShownFaithfullyAreRefused) {
  TPageSpec Base;
  Base.Width = 4;
  Base.Strips = {ByteString(4, '\x11')};
  // Copies the base page of four grey pixels, applies one change and builds the file, so that this
  // change is the cause of the refusal.
  auto With = [&](auto AChange) {
    TPageSpec P = Base;
    AChange(P);
    return OnePage(P);
  };
  const struct {
    const char* Name;
    ByteString File;
  } Cases[] = {
      {"unknown compression", With([](TPageSpec& P) { P.Compression = 34712; })},
      {"YCbCr samples", With([](TPageSpec& P) {
         P.Photometric = 6;
         P.Samples = 3;
         // Four pixels of three samples take 12 bytes, so the strip length is right and the colour
         // model is the reason for refusal.
         P.Strips = {ByteString(12, '\x11')};
       })},
      {"short uncompressed strip", With([](TPageSpec& P) { P.Strips = {ByteString(3, '\x11')}; })},
      {"truncated PackBits", With([](TPageSpec& P) {
         P.Compression = 32773;
         // The header 05 promises six literal bytes, but only two follow.
         P.Strips = {ByteString("\x05\x01\x02", 3)};
       })},
      {"width 0", With([](TPageSpec& P) { P.Width = 0; })},
      {"empty strip", With([](TPageSpec& P) { P.Strips = {ByteString()}; })},
      {"not a TIFF", ByteString("II\x2A\x00\xFF\xFF\xFF\x00", 8)},
  };
  for (const auto& C : Cases) {
    TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im");
    EXPECT_EQ(Make(Image, C.File), 0) << C.Name;
    // A refused page must not leave a half-made object behind in the document.
    EXPECT_TRUE(Doc.Objects.empty()) << C.Name;
  }
}

TEST(TPDFImageTIFF, OptionsChooseThePageWithinRange) {
  TTiffBuilder b;
  // Page w is w pixels wide, so the width of the image tells which page was read.
  for (uint32_t w = 1; w <= 3; ++w) {
    const uint32_t Off = b.AddData(ByteString(w, '\x42'));
    b.AddIFD({b.Long(256, {w}), b.Long(257, {1}), b.Short(258, {8}), b.Short(259, {1}), b.Short(262, {1}),
              b.Long(273, {Off}), b.Long(278, {1}), b.Long(279, {w})});
  }
  // 0 and 1 both choose the first page, and 99 is brought down to the last of the three.
  for (const auto& [Options, Width] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 1}, {2, 2}, {99, 3}}) {
    TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im");
    ASSERT_EQ(Make(Image, b.Data(), Options), 1);
    EXPECT_EQ(Image.GetWidth(), Width) << Options;
  }
}

TEST(TPDFImageTIFF, PaletteTextIsCutOrPaddedToTheDepth) {
  // Two entries: red, then green (all reds, then greens, then blues).
  const TZMLIntegerArray Map = {0xFFFF, 0x0000, 0x0000, 0xFF00, 0x0000, 0x0000};
  // Each 16-bit value gives its high byte, and the channels are regrouped by entry. A depth of 1
  // has two entries, 2 has four, padded with black, and 0 has one, so green is cut.
  EXPECT_EQ(TIFFPaletteToHex(Map, 1), "<FF000000FF00>");
  EXPECT_EQ(TIFFPaletteToHex(Map, 2), "<FF000000FF00000000000000>");
  EXPECT_EQ(TIFFPaletteToHex(Map, 0), "<FF0000>");
}

TEST(TPDFImageTIFF, CorpusPagesBecomeImages) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const struct {
    const char* File;
    int32_t Made;
  } Cases[] = {
      {"libtiff/rgb-3c-8b.tiff", 1},         {"libtiff/rgb-3c-16b.tiff", 1},
      {"libtiff/minisblack-1c-8b.tiff", 1},  {"libtiff/minisblack-1c-16b.tiff", 1},
      {"libtiff/miniswhite-1c-1b.tiff", 1},  {"libtiff/palette-1c-4b.tiff", 1},
      {"libtiff/palette-1c-8b.tiff", 1},     {"libtiff/minisblack-2c-8b-alpha.tiff", 1},
      {"libtiff/testfax4.tiff", 1},          {"libtiff/lzw-single-strip.tiff", 1},
      {"libtiff/quad-tile.jpg.tiff", 0},     {"libtiff/logluv-3c-16b.tiff", 0},
  };
  for (const auto& C : Cases) {
    const ByteString Data = tifftest::ReadFile(std::string(TREVALO_CORPUS_DIR) + "/images/" + C.File);
    // A missing file stops the test here, as it could otherwise pass for a refused page in the
    // rows that expect 0.
    ASSERT_FALSE(Data.empty()) << C.File;
    TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im");
    EXPECT_EQ(Make(Image, Data), C.Made) << C.File;
    if (C.Made) {
      EXPECT_GT(Image.GetWidth(), 0);
    }
  }
}
