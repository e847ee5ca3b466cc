// TPNGReader: the PngSuite images against pngtopam's samples, the pass-through
// and full-decode roads, resolution, palette text and damaged files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/content/PDFPngImage.h"
#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraStreams.h"
#include "support/TestCorpus.h"

using namespace zembra;

namespace {

// CanonicalCrc gives the figure that is held against Crc for a plain load and against CrcReduced
// for a load with both down-sampling options on.
struct TSuiteImage {
  const char* Name;
  int Width, Height, Depth, ColorType;
  uint32_t Crc, CrcReduced;
};

const TSuiteImage kSuite[] = {
#include "PngSuiteReference.inc"
};

// PNG integers are stored high byte first, so 3780 (0x0EC4) becomes 00 00 0E C4.
ByteString Be32(uint32_t V) {
  ByteString S(4, '\0');
  S[0] = char(V >> 24);
  S[1] = char(V >> 16);
  S[2] = char(V >> 8);
  S[3] = char(V);
  return S;
}

// The CRC covers type and data but not the length field. AType must point to at least four
// characters. A chunk is 12 bytes longer than its data, which the offsets computed in the tests
// rely on.
ByteString Chunk(const char* AType, const ByteString& AData) {
  const ByteString Body = ByteString(AType, 4) + AData;
  return Be32(uint32_t(AData.size())) + Body + Be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Body.data()), uInt(Body.size()))));
}

// Nothing is checked here, so tests can build headers with a forbidden depth, colour type or size
// that still carry a correct CRC. The body is 13 bytes and the whole chunk 25, so the next chunk
// starts at 8 + 25 = 33.
ByteString Ihdr(uint32_t W, uint32_t H, int Depth, int ColorType, int Interlace = 0, int Compression = 0,
                int Filter = 0) {
  ByteString D = Be32(W) + Be32(H);
  D.push_back(char(Depth));
  D.push_back(char(ColorType));
  D.push_back(char(Compression));
  D.push_back(char(Filter));
  D.push_back(char(Interlace));
  return Chunk("IHDR", D);
}

const ByteString kSig(kPNGSignature, 8);

// Types 0 (grey) and 3 (palette index) fall through to one sample a pixel; 4 and 6 count alpha as
// their last sample.
int SamplesOf(int ColorType) { return ColorType == 2 ? 3 : ColorType == 4 ? 2 : ColorType == 6 ? 4 : 1; }

// Filters one row with the given PNG filter type (ADistance bytes per pixel).
ByteString FilterRow(int AType, const ByteString& ARow, const ByteString& APrior, size_t ADistance) {
  // The filter type leads the row, so the result is one byte longer than ARow. APrior must be as
  // long as ARow, and both hold unfiltered bytes.
  ByteString Out(1, char(AType));
  for (size_t i = 0; i < ARow.size(); ++i) {
    const int X = uint8_t(ARow[i]);
    // Neighbours left of the row's start count as zero, as PNG filtering requires.
    const int A = i >= ADistance ? uint8_t(ARow[i - ADistance]) : 0;
    const int B = uint8_t(APrior[i]);
    const int C = i >= ADistance ? uint8_t(APrior[i - ADistance]) : 0;
    int Pred = 0;
    switch (AType) {
      case 1: Pred = A; break;
      case 2: Pred = B; break;
      // The sum is taken in int, so it does not wrap at 256: 200 and 100 average to 150.
      case 3: Pred = (A + B) / 2; break;
      case 4: {
        // Paeth picks the neighbour nearest to A + B - C, with ties going to A, then B, then C.
        // With A = 10, B = 20, C = 12, P is 18 and the distances are 8, 2 and 6, so B is the
        // prediction.
        const int P = A + B - C, PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
        Pred = (PA <= PB && PA <= PC) ? A : (PB <= PC ? B : C);
        break;
      }
      default: break;
    }
    // The difference is kept modulo 256: X = 5 with a prediction of 10 is stored as 251, and the
    // decoder's addition wraps back to 5.
    Out.push_back(char(uint8_t(X - Pred)));
  }
  return Out;
}

// The filtered image data of samples given one value a sample (row order),
// with each row's filter chosen in turn 0..4, interlaced with Adam7 if asked.
ByteString FilteredData(int W, int H, int Depth, int ColorType, const std::vector<uint32_t>& ASamples, bool AInterlace) {
  const int S = SamplesOf(ColorType);
  // Filters work on whole bytes, so pixels smaller than a byte use a distance of 1: one-bit grey
  // gives 1 * 1 / 8 = 0, which is raised to 1.
  const size_t Distance = std::max(1, S * Depth / 8);
  // A pass takes the pixels from X0, Y0 on, stepping DX across and DY down. A plain image is
  // treated as one pass that steps by one.
  struct P { int X0, Y0, DX, DY; };
  const P Adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  const P Whole[1] = {{0, 0, 1, 1}};
  const P* Passes = AInterlace ? Adam7 : Whole;
  ByteString Out;
  // Counted over all passes, so the choice of filter carries on from one pass to the next instead
  // of restarting at 0.
  int RowCounter = 0;
  for (int p = 0; p < (AInterlace ? 7 : 1); ++p) {
    // Rounded up, so a last partial step still yields a pixel: for W = 10 the second pass has (10
    // - 4 + 7) / 8 = 1 column, at X = 4.
    const int PW = W > Passes[p].X0 ? (W - Passes[p].X0 + Passes[p].DX - 1) / Passes[p].DX : 0;
    const int PH = H > Passes[p].Y0 ? (H - Passes[p].Y0 + Passes[p].DY - 1) / Passes[p].DY : 0;
    // An empty pass adds nothing, not even filter bytes. A 1x1 image has data in the first pass
    // only.
    if (PW == 0 || PH == 0) continue;
    const size_t RowLen = (size_t(PW) * S * Depth + 7) / 8;
    // The row above the first row of a pass counts as zeros, so Prior is made afresh for each
    // pass.
    ByteString Prior(RowLen, '\0');
    for (int r = 0; r < PH; ++r) {
      ByteString Row(RowLen, '\0');
      const int Y = Passes[p].Y0 + r * Passes[p].DY;
      for (int i = 0; i < PW; ++i) {
        const int X = Passes[p].X0 + i * Passes[p].DX;
        for (int s = 0; s < S; ++s) {
          const uint32_t V = ASamples[(size_t(Y) * W + X) * S + s];
          // Rows are packed without gaps between samples; only the end of a row is padded to a
          // whole byte.
          const size_t Bit = (size_t(i) * S + s) * Depth;
          if (Depth == 16) {
            Row[Bit / 8] = char(V >> 8);
            Row[Bit / 8 + 1] = char(V);
          } else if (Depth == 8) {
            Row[Bit / 8] = char(V);
          } else {
            // Small samples fill a byte from its high bits. At depth 2 the second sample has Bit =
            // 2 and a shift of 4, so the value 3 sets 0x30. V is not masked, so it must fit in
            // Depth bits or it would spoil its neighbours.
            Row[Bit / 8] = char(uint8_t(Row[Bit / 8]) | (V << (8 - Depth - Bit % 8)));
          }
        }
      }
      Out += FilterRow(RowCounter++ % 5, Row, Prior, Distance);
      // Prediction uses the unfiltered row above, so Row is kept and not the output of FilterRow.
      Prior = Row;
    }
  }
  return Out;
}

// AExtraChunks lands between IHDR and IDAT, where PLTE, tRNS and pHYs belong, and must already be
// complete chunks. All image data goes into a single IDAT.
ByteString MakePng(int W, int H, int Depth, int ColorType, const std::vector<uint32_t>& ASamples, bool AInterlace,
                   const ByteString& AExtraChunks = ByteString()) {
  return kSig + Ihdr(W, H, Depth, ColorType, AInterlace ? 1 : 0) + AExtraChunks +
         Chunk("IDAT", FlateCompress(FilteredData(W, H, Depth, ColorType, ASamples, AInterlace))) +
         Chunk("IEND", "");
}

// The options are set before loading because they steer what LoadFromStream produces. The stream
// is gone when the reader is returned, so the tests look only at what the reader has kept.
std::unique_ptr<TPNGReader> Load(const ByteString& AFile, bool ADownImage = false, bool ADownAlpha = false,
                                 bool ASkip = false) {
  auto Reader = std::make_unique<TPNGReader>();
  Reader->SetDownSampleImage(ADownImage);
  Reader->SetDownSampleAlpha(ADownAlpha);
  Reader->SetSkipImageData(ASkip);
  TMemoryStream Stream(AFile);
  Reader->LoadFromStream(Stream);
  return Reader;
}

// Colour samples of the decoded image, one value a sample, and alpha samples.
std::vector<uint32_t> Unpack(const ByteString& ARaw, int64_t W, int64_t H, int Depth, int SamplesPerPixel) {
  std::vector<uint32_t> Out;
  const int64_t RowLen = (W * SamplesPerPixel * Depth + 7) / 8;
  // Data too short for H rows gives an empty vector rather than a read past the end, and the
  // callers' comparisons then fail. Extra bytes at the end are ignored.
  if (int64_t(ARaw.size()) < RowLen * H) return Out;
  for (int64_t y = 0; y < H; ++y) {
    const uint8_t* Row = reinterpret_cast<const uint8_t*>(ARaw.data()) + y * RowLen;
    for (int64_t i = 0; i < W * SamplesPerPixel; ++i) {
      const int64_t Bit = i * Depth;
      if (Depth == 16) {
        Out.push_back((uint32_t(Row[Bit / 8]) << 8) | Row[Bit / 8 + 1]);
      } else {
        // This is the inverse of the packing in FilteredData. At depth 4 the second sample has Bit
        // = 4, so the shift is 0 and the mask 15 keeps the low half of the byte. At depth 8 shift
        // and mask change nothing.
        Out.push_back((Row[Bit / 8] >> (8 - Depth - Bit % 8)) & ((1u << Depth) - 1));
      }
    }
  }
  return Out;
}

// Brings both roads to the same form, so that a passed-through image and a decoded one can be
// compared. Alpha is left out for types 4 and 6, since the reader delivers it separately through
// GetAlphaData.
std::vector<uint32_t> ColourSamples(const TPNGReader& R) {
  const ByteString Raw = FlateDecompress(R.GetImageData());
  const int ColorSamples = (R.GetColorType() == 2 || R.GetColorType() == 6) ? 3 : 1;
  // Passed-through data still has a filter byte before each row, so inflating is not enough and
  // the PNG predictor has to be undone too. Decoded data is already plain packed rows.
  if (R.GetEmbeddedPredictor()) {
    TPDFFlateParms Parms;
    Parms.Predictor = 15;
    Parms.Colors = ColorSamples;
    Parms.BitsPerComponent = int32_t(R.GetImageBitDepth());
    Parms.Columns = int32_t(R.GetWidth());
    return Unpack(UndoPredictor(Raw, Parms), R.GetWidth(), R.GetHeight(), int(R.GetImageBitDepth()), ColorSamples);
  }
  return Unpack(Raw, R.GetWidth(), R.GetHeight(), int(R.GetImageBitDepth()), ColorSamples);
}

// The canonical sample form that make_png_reference.py describes.
uint32_t CanonicalCrc(const TPNGReader& R) {
  const std::vector<uint32_t> Colour = ColourSamples(R);
  std::vector<uint32_t> Alpha;
  if (!R.GetAlphaData().empty()) {
    Alpha = Unpack(FlateDecompress(R.GetAlphaData()), R.GetWidth(), R.GetHeight(), int(R.GetAlphaBitDepth()), 1);
  }
  const int64_t Pixels = int64_t(R.GetWidth()) * R.GetHeight();
  const bool Palette = R.GetColorType() == 3;
  const int PerPixel = Palette ? 1 : (R.GetColorType() == 2 || R.GetColorType() == 6) ? 3 : 1;
  // A sample count that does not match the size gives 0, which also keeps the loop below inside
  // Colour.
  if (int64_t(Colour.size()) != Pixels * PerPixel) return 0;
  ByteString Out;
  auto Put = [&Out](uint32_t V, int Depth) {
    if (Depth == 16) Out.push_back(char(V >> 8));
    Out.push_back(char(V));
  };
  for (int64_t p = 0; p < Pixels; ++p) {
    if (Palette) {
      const size_t Index = Colour[size_t(p)] * 3;
      // An index beyond the palette counts as black: with two entries, six bytes, index 2 starts
      // at byte 6 and yields zeros.
      for (int c = 0; c < 3; ++c) Put(Index + c < R.GetPaletteData().size() ? uint8_t(R.GetPaletteData()[Index + c]) : 0, 8);
    } else {
      for (int c = 0; c < PerPixel; ++c) Put(Colour[size_t(p * PerPixel + c)], int(R.GetImageBitDepth()));
    }
    if (!Alpha.empty()) Put(Alpha[size_t(p)], int(R.GetAlphaBitDepth()));
  }
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Out.data()), uInt(Out.size())));
}

// A file that cannot be opened gives an empty string, so callers must check for that; the suite
// test asserts it before loading.
ByteString ReadFile(const std::string& APath) {
  FILE* F = std::fopen(APath.c_str(), "rb");
  if (F == nullptr) return ByteString();
  ByteString Data;
  char Buffer[65536];
  size_t N;
  while ((N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0) Data.append(Buffer, N);
  std::fclose(F);
  return Data;
}

const std::string kSuiteDir = std::string(TREVALO_CORPUS_DIR) + "/images/pngsuite/";

}  // namespace

TEST(PNGReader, EveryPngSuiteImageMatchesPngtopam) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  int Checked = 0;
  for (const TSuiteImage& Image : kSuite) {
    SCOPED_TRACE(Image.Name);
    const ByteString File = ReadFile(kSuiteDir + Image.Name);
    ASSERT_FALSE(File.empty());
    // Both settings are tried on the same bytes, since dropping 16 bits to 8 can turn a
    // passed-through image into a decoded one.
    for (bool Reduce : {false, true}) {
      SCOPED_TRACE(Reduce ? "reduced" : "full depth");
      auto R = Load(File, Reduce, Reduce);
      ASSERT_EQ(R->GetWidth(), uint32_t(Image.Width));
      ASSERT_EQ(R->GetHeight(), uint32_t(Image.Height));
      EXPECT_EQ(R->GetSourceBitDepth(), uint32_t(Image.Depth));
      const bool Alpha = Image.ColorType == 4 || Image.ColorType == 6;
      const bool Interlaced = R->GetInterlaceMethod() == 1;
      // Passing the stream on needs colour without alpha, rows in plain order and unchanged depth.
      // A 16-bit RGB image is passed on at full depth but must be decoded when reduced; an 8-bit
      // one is passed on either way.
      EXPECT_EQ(R->GetEmbeddedPredictor(), !Alpha && !Interlaced && !(Reduce && Image.Depth == 16));
      // Only colour types 4 and 6 yield alpha data; transparency given by a tRNS chunk does not.
      EXPECT_EQ(R->GetAlphaData().empty(), !Alpha);
      EXPECT_EQ(R->GetImageBitDepth(), uint32_t(Reduce && Image.Depth == 16 ? 8 : Image.Depth));
      if (R->GetEmbeddedPredictor()) {
        // Passing on means that the source bytes are reused exactly, not inflated and packed
        // again.
        EXPECT_EQ(R->GetImageData(), R->GetSourceData());
      }
      EXPECT_EQ(CanonicalCrc(*R), Reduce ? Image.CrcReduced : Image.Crc);
    }
    ++Checked;
  }
  // The loop above sees only images in the reference table. Comparing its count with the folder
  // catches a PNG that was added without a reference entry.
  size_t InFolder = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(kSuiteDir)) {
    if (Entry.path().extension() == ".png") ++InFolder;
  }
  EXPECT_EQ(size_t(Checked), InFolder) << "PngSuiteReference.inc is out of date; run make_png_reference.py";
}

TEST(PNGReader, FiltersDepthsAndInterlacingDecodeToTheSamples) {
  struct TCase { int W, H, Depth, ColorType; };
  // The widths include ones that leave a partly filled last byte, such as 10 pixels at one bit.
  // The narrow and tiny sizes, 1x1 and 1x9, leave several Adam7 passes empty.
  const TCase Cases[] = {{10, 3, 1, 0}, {10, 9, 2, 0}, {7, 5, 4, 0}, {9, 9, 8, 0}, {5, 6, 16, 0}, {11, 7, 8, 2},
                         {6, 5, 16, 2}, {13, 4, 1, 3}, {5, 5, 4, 3}, {9, 11, 8, 3}, {8, 3, 8, 4}, {5, 9, 16, 4},
                         {12, 10, 8, 6}, {3, 17, 16, 6}, {1, 1, 8, 6}, {1, 9, 2, 0}};
  for (const TCase& C : Cases) {
    for (bool Interlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << C.W << "x" << C.H << " depth " << C.Depth << " type " << C.ColorType
                                      << (Interlace ? " interlaced" : ""));
      const int S = SamplesOf(C.ColorType);
      std::vector<uint32_t> Samples(size_t(C.W) * C.H * S);
      // Palette samples stop at index 3 because the PLTE below has four entries; at depth 1 the
      // limit is 1.
      const uint32_t Max = C.ColorType == 3 ? std::min(3u, (1u << C.Depth) - 1) : (1u << C.Depth) - 1;
      // A fixed multiplicative scramble, so that neighbours differ yet each run sees the same
      // samples. At depth 8, i = 1 gives 2654435761 >> 7 = 20737779, and modulo 256 that is 243.
      for (size_t i = 0; i < Samples.size(); ++i) Samples[i] = uint32_t(i * 2654435761u >> 7) % (Max + 1);
      ByteString Extra;
      // The length is given because the bytes contain zeros, at which a plain C string would end.
      // The entries are black, red, green and blue.
      if (C.ColorType == 3) Extra = Chunk("PLTE", ByteString("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12));
      auto R = Load(MakePng(C.W, C.H, C.Depth, C.ColorType, Samples, Interlace, Extra));
      ASSERT_EQ(R->GetWidth(), uint32_t(C.W));
      std::vector<uint32_t> Colour, Alpha;
      const int ColorSamples = (C.ColorType == 2 || C.ColorType == 6) ? 3 : 1;
      // Splits the interleaved samples the way the reader does: colour in one list, the last
      // sample of a pixel in the other if the type has alpha.
      for (size_t p = 0; p < size_t(C.W) * C.H; ++p) {
        for (int c = 0; c < ColorSamples; ++c) Colour.push_back(Samples[p * S + c]);
        if (S > ColorSamples) Alpha.push_back(Samples[p * S + S - 1]);
      }
      EXPECT_EQ(ColourSamples(*R), Colour);
      if (!Alpha.empty()) {
        EXPECT_EQ(Unpack(FlateDecompress(R->GetAlphaData()), C.W, C.H, C.Depth, 1), Alpha);
      }
    }
  }
}

TEST(PNGReader, InterlacedOneBitImageIsDecodedIntoPackedRows) {
  std::vector<uint32_t> Samples(10 * 4);
  for (size_t i = 0; i < Samples.size(); ++i) Samples[i] = (i % 3) == 0;
  auto Interlaced = Load(MakePng(10, 4, 1, 0, Samples, true));
  EXPECT_FALSE(Interlaced->GetEmbeddedPredictor());
  // Ten one-bit pixels need two bytes a row. The size also proves that no filter bytes are left,
  // as they would make it 12.
  EXPECT_EQ(FlateDecompress(Interlaced->GetImageData()).size(), 2u * 4);
  auto Plain = Load(MakePng(10, 4, 1, 0, Samples, false));
  EXPECT_TRUE(Plain->GetEmbeddedPredictor());
  EXPECT_EQ(ColourSamples(*Interlaced), ColourSamples(*Plain));
}

TEST(PNGReader, ResolutionFromPhys) {
  struct TCase { uint32_t X, Y; int Unit; uint32_t H, V; };
  // Unit 1 is pixels per metre: 3780 * 0.0254 is 96.01, hence 96. Unit 0 gives only a ratio, so
  // 1:2 scales the default to 96 by 192. A zero on either axis drops both values. The largest
  // 32-bit value must not overflow on its way to 109092169.
  const TCase Cases[] = {{3780, 3780, 1, 96, 96}, {2835, 2835, 1, 72, 72}, {1, 2, 0, 96, 192},
                         {0, 5000, 1, 96, 96},    {7000, 0, 1, 96, 96},    {0xFFFFFFFFu, 3780, 1, 109092169u, 96}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.X << " " << C.Y << " unit " << C.Unit);
    ByteString Phys = Be32(C.X) + Be32(C.Y);
    Phys.push_back(char(C.Unit));
    auto R = Load(MakePng(2, 2, 8, 0, {1, 2, 3, 4}, false, Chunk("pHYs", Phys)));
    EXPECT_EQ(R->GetHorizontalDPI(), C.H);
    EXPECT_EQ(R->GetVerticalDPI(), C.V);
  }
  auto Default = Load(MakePng(2, 2, 8, 0, {1, 2, 3, 4}, false));
  EXPECT_EQ(Default->GetHorizontalDPI(), 96u);
  EXPECT_EQ(Default->GetVerticalDPI(), 96u);
}

TEST(PNGReader, PaletteTextAndChunkPositions) {
  const ByteString Plte = Chunk("PLTE", ByteString("\x00\x00\x00\xFF\xFF\xFF", 6));
  const ByteString Trns = Chunk("tRNS", ByteString("\x00", 1));
  const ByteString File = MakePng(4, 1, 1, 3, {0, 1, 1, 0}, false, Plte + Trns);
  auto R = Load(File);
  // The number before the hex string is the highest index, not the count, so two entries give 1.
  EXPECT_EQ(R->MakePDFPalette(), "/DeviceRGB 1<000000FFFFFF>");
  EXPECT_EQ(R->GetPaletteSize(), 2);
  // Signature plus IHDR put PLTE at 33. The palette position skips length and type and points at
  // the entries, 41, while the other two point at the start of their chunk: tRNS at 33 + 18 = 51
  // and IDAT at 51 + 13 = 64.
  const int64_t PlteStart = 8 + 25;
  EXPECT_EQ(R->GetPalettePosition(), PlteStart + 8);
  EXPECT_EQ(R->GetTransparencyPosition(), PlteStart + int64_t(Plte.size()));
  EXPECT_EQ(R->GetFirstDataPosition(), PlteStart + int64_t(Plte.size() + Trns.size()));

  ByteString Big;
  for (int i = 0; i < 256; ++i) Big += ByteString(3, char(i));
  auto R256 = Load(MakePng(2, 1, 8, 3, {0, 255}, false, Chunk("PLTE", Big)));
  // Searching backwards from position 0 can match only there, so this is a starts-with test.
  EXPECT_EQ(R256->MakePDFPalette().rfind("/DeviceRGB 255<000000010101", 0), 0u);
}

TEST(PNGReader, SkipImageDataReadsOnlyTheHeader) {
  auto R = Load(MakePng(3, 2, 8, 2, std::vector<uint32_t>(18, 7), false), false, false, true);
  EXPECT_EQ(R->GetWidth(), 3u);
  EXPECT_EQ(R->GetHeight(), 2u);
  // The position after signature and IHDR is known even though the image data is not kept.
  EXPECT_EQ(R->GetFirstDataPosition(), 33);
  EXPECT_TRUE(R->GetSourceData().empty());
  EXPECT_TRUE(R->GetImageData().empty());
}

TEST(PNGReader, MissingRowsDecodeAsFF) {
  // An RGBA image is always decoded: its zlib stream ends after two rows.
  std::vector<uint32_t> Samples(4 * 4 * 4, 0x10);
  const ByteString Rows = FilteredData(4, 4, 8, 6, Samples, false);
  // A row is one filter byte plus 4 * 4 sample bytes, so 2 * 17 bytes are exactly two rows. The
  // zlib stream itself is complete and valid; there is just too little in it.
  const ByteString Short = FlateCompress(Rows.substr(0, 2 * 17));
  auto R = Load(kSig + Ihdr(4, 4, 8, 6) + Chunk("IDAT", Short) + Chunk("IEND", ""));
  const ByteString Colour = FlateDecompress(R->GetImageData());
  // Colour takes 12 bytes a row and alpha 4, so the missing rows start at byte 24 here and at byte
  // 8 in the alpha data.
  ASSERT_EQ(Colour.size(), 4u * 12);
  EXPECT_EQ(Colour.substr(0, 24), ByteString(24, '\x10'));
  EXPECT_EQ(Colour.substr(24), ByteString(24, '\xFF'));
  EXPECT_EQ(FlateDecompress(R->GetAlphaData()).substr(8), ByteString(8, '\xFF'));

  // A file cut inside its image data is decoded rather than passed on.
  const ByteString Grey = MakePng(8, 8, 8, 0, std::vector<uint32_t>(64, 0x20), false);
  // Signature, IHDR, and the length and type of IDAT come to 41 bytes, so the cut leaves ten bytes
  // of compressed data.
  const size_t IdatData = 8 + 25 + 8;
  auto Cut = Load(Grey.substr(0, IdatData + 10));
  EXPECT_EQ(Cut->GetWidth(), 8u);
  EXPECT_FALSE(Cut->GetEmbeddedPredictor());
  EXPECT_EQ(FlateDecompress(Cut->GetImageData()).size(), 64u);
}

TEST(PNGReader, DamagedFilesFailCleanly) {
  const std::vector<uint32_t> Four = {1, 2, 3, 4};
  const ByteString Good = MakePng(2, 2, 8, 0, Four, false);
  // Valid data for a 2x2 grey image, shared by many cases below. Where the header is the damaged
  // part, the IDAT does not fit it, but the file is to be rejected on its header alone.
  const ByteString Idat = Chunk("IDAT", FlateCompress(FilteredData(2, 2, 8, 0, Four, false)));
  const ByteString End = Chunk("IEND", "");
  struct TCase {
    const char* Name;
    ByteString File;
    bool KeepsSize;  // Width and Height stay set (but there may be no image data)
  };
  ByteString BadSignature = Good;
  BadSignature[1] = 'Q';
  // 64 MiB of zeros, far more than the 2x2 image it is put into can use.
  ByteString Bomb = FlateCompress(ByteString(size_t(64) << 20, '\0'));
  // The cases fall into two groups. A bad signature, header or palette must leave the reader
  // empty, while trouble after a good header, such as a missing IDAT or unreadable zlib data,
  // keeps the size.
  const TCase Cases[] = {
      {"empty", "", false},
      {"signature only", kSig, false},
      {"bad signature", BadSignature, false},
      {"first chunk not IHDR", kSig + Chunk("gAMA", Be32(45455)) + Ihdr(2, 2, 8, 0) + Idat + End, false},
      {"short IHDR", kSig + Chunk("IHDR", Be32(2) + Be32(2)) + Idat + End, false},
      {"bit depth 3", kSig + Ihdr(2, 2, 3, 0) + Idat + End, false},
      {"bit depth 0", kSig + Ihdr(2, 2, 0, 0) + Idat + End, false},
      {"16-bit palette", kSig + Ihdr(2, 2, 16, 3) + Idat + End, false},
      {"colour type 1", kSig + Ihdr(2, 2, 8, 1) + Idat + End, false},
      {"colour type 9", kSig + Ihdr(2, 2, 8, 9) + Idat + End, false},
      {"compression 1", kSig + Ihdr(2, 2, 8, 0, 0, 1) + Idat + End, false},
      {"filter method 1", kSig + Ihdr(2, 2, 8, 0, 0, 0, 1) + Idat + End, false},
      {"interlace 2", kSig + Ihdr(2, 2, 8, 0, 2) + Idat + End, false},
      {"width 0", kSig + Ihdr(0, 2, 8, 0) + Idat + End, false},
      {"width 2^31", kSig + Ihdr(0x80000000u, 2, 8, 0) + Idat + End, false},
      {"beyond the decode limit", kSig + Ihdr(100000, 100000, 8, 6) + Idat + End, false},
      {"palette image without PLTE", kSig + Ihdr(2, 2, 8, 3) + Idat + End, false},
      {"PLTE of 257 entries", kSig + Ihdr(2, 2, 8, 3) + Chunk("PLTE", ByteString(771, 'a')) + Idat + End, false},
      {"PLTE not whole entries", kSig + Ihdr(2, 2, 8, 3) + Chunk("PLTE", ByteString(7, 'a')) + Idat + End, false},
      {"no IDAT", kSig + Ihdr(2, 2, 8, 0) + End, true},
      {"cut after IHDR", kSig + Ihdr(2, 2, 8, 0), true},
      {"chunk length beyond the file", kSig + Ihdr(2, 2, 8, 0) + Be32(0xFFFFFFF0u) + "zzzz" + Idat, true},
      {"IDAT length beyond the file", kSig + Ihdr(2, 2, 8, 6) + Be32(0x7FFFFFFFu) + "IDAT" + "xx", true},
      {"garbage zlib, RGBA", kSig + Ihdr(2, 2, 8, 6) + Chunk("IDAT", "not zlib") + End, true},
      {"zlib bomb, interlaced", kSig + Ihdr(2, 2, 8, 0, 1) + Chunk("IDAT", Bomb) + End, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto R = Load(C.File);
    if (!C.KeepsSize) {
      EXPECT_EQ(R->GetWidth(), 0u);
      EXPECT_EQ(R->GetHeight(), 0u);
      EXPECT_TRUE(R->GetImageData().empty());
      continue;
    }
    EXPECT_NE(R->GetWidth(), 0u);
    // Image data may be empty for these files, and passed-through data is not measured since it
    // holds the damaged stream as it was found.
    if (!R->GetImageData().empty() && !R->GetEmbeddedPredictor()) {
      // Decoded images always have their full size, damaged rows as 0xFF.
      const int64_t Row = (int64_t(R->GetWidth()) * ((R->GetColorType() == 2 || R->GetColorType() == 6) ? 3 : 1) *
                               R->GetImageBitDepth() + 7) / 8;
      EXPECT_EQ(int64_t(FlateDecompress(R->GetImageData()).size()), Row * R->GetHeight());
    }
  }
}

// The offset of the first chunk of type AType (its length field), npos if none.
size_t FindChunk(const ByteString& AFile, const char* AType, size_t AFrom = 8) {
  // Walks from chunk to chunk by length plus 12. The bound makes sure that length, type and CRC of
  // an empty chunk still fit, and the length is widened first so that a huge one cannot wrap the
  // offset.
  for (size_t At = AFrom; At + 12 <= AFile.size();) {
    const uint32_t Length = (uint32_t(uint8_t(AFile[At])) << 24) | (uint32_t(uint8_t(AFile[At + 1])) << 16) |
                            (uint32_t(uint8_t(AFile[At + 2])) << 8) | uint8_t(AFile[At + 3]);
    if (AFile.compare(At + 4, 4, AType) == 0) return At;
    At += size_t(Length) + 12;
  }
  return ByteString::npos;
}

// AFile with one bit of the stored CRC of its AIndex-th chunk of type AType flipped.
ByteString FlipCrc(ByteString AFile, const char* AType, int AIndex = 0) {
  auto LengthAt = [&AFile](size_t At) {
    return (uint32_t(uint8_t(AFile[At])) << 24) | (uint32_t(uint8_t(AFile[At + 1])) << 16) |
           (uint32_t(uint8_t(AFile[At + 2])) << 8) | uint8_t(AFile[At + 3]);
  };
  size_t At = FindChunk(AFile, AType);
  // Later chunks of the same type are found by searching on from just behind the one found last.
  for (int i = 0; i < AIndex && At != ByteString::npos; ++i) At = FindChunk(AFile, AType, At + 12 + LengthAt(At));
  // An empty result marks a chunk that was not found; the refusal loop asserts against it, so a
  // misspelt type cannot pass as a refused file.
  if (At == ByteString::npos) return "";
  // The CRC follows 8 bytes of length and type and the data; the second of its four bytes is
  // changed.
  AFile[At + 8 + LengthAt(At) + 1] ^= 0x10;
  return AFile;
}

TEST(PNGReader, DamagedChunksAndImpossibleSizesAreRefused) {
  const ByteString Plte = Chunk("PLTE", ByteString("\x00\x00\x00\xFF\xFF\xFF", 6));
  const ByteString Palette = MakePng(4, 2, 1, 3, {0, 1, 1, 0, 1, 0, 0, 1}, false, Plte);
  const std::vector<uint32_t> Grey(64, 0x40);
  const ByteString GreyFile = MakePng(8, 8, 8, 0, Grey, false);
  const ByteString GreyData = FlateCompress(FilteredData(8, 8, 8, 0, Grey, false));
  const ByteString End = Chunk("IEND", "");
  // The same data in two IDAT chunks.
  const ByteString TwoChunks = kSig + Ihdr(8, 8, 8, 0) + Chunk("IDAT", GreyData.substr(0, 10)) +
                               Chunk("IDAT", GreyData.substr(10)) + End;
  // One flipped byte in the width of a small RGBA file: its high byte becomes
  // 0x6A, a width of some seven million pixels, and the CRC no longer fits.
  const ByteString Rgba = MakePng(5, 6, 8, 6, std::vector<uint32_t>(5 * 6 * 4, 9), false);
  ByteString FlippedWidth = Rgba;
  // The width field starts at 8 + 4 + 4 = 16, and this is its second byte: 00 00 00 05 becomes 00
  // 6A 00 05, which is 6946821.
  FlippedWidth[16 + 1] = char(0x6A);
  // The same width with a CRC that fits: the data is still far too small.
  const ByteString RgbaData = Rgba.substr(FindChunk(Rgba, "IDAT"));
  const ByteString HugeRgba = kSig + Ihdr(7000000, 6, 8, 6) + RgbaData;
  const ByteString HugeGrey = kSig + Ihdr(7000000, 8, 8, 0) + Chunk("IDAT", GreyData) + End;
  const ByteString TallInterlaced = kSig + Ihdr(8, 30000000, 1, 0, 1) + Chunk("IDAT", GreyData) + End;
  // A large image cut short after the first few hundred compressed bytes.
  const ByteString Noise = [] {
    ByteString Rows;
    uint32_t X = 1;
    // 1000 rows of a zero filter byte and 1000 pixels. The pixels come from the high byte of a
    // fixed generator, so they barely compress and the file is the same in each run.
    for (int i = 0; i < 1000 * 1001; ++i) {
      Rows.push_back(char((i % 1001) == 0 ? 0 : (X = X * 1103515245u + 12345u) >> 24));
    }
    return Rows;
  }();
  const ByteString BigFile = kSig + Ihdr(1000, 1000, 8, 0) + Chunk("IDAT", FlateCompress(Noise)) + End;
  // Deflate expands at most 1032:1, so 400 bytes can never give more than 412800 of the 1001000
  // bytes needed. The 8x8 file cut in MissingRowsDecodeAsFF differs: its ten bytes could in theory
  // fill the image.
  const ByteString CutBig = BigFile.substr(0, FindChunk(BigFile, "IDAT") + 8 + 400);

  struct TCase {
    const char* Name;
    ByteString File;
  };
  const TCase Refused[] = {
      {"IHDR CRC", FlipCrc(GreyFile, "IHDR")},
      {"PLTE CRC", FlipCrc(Palette, "PLTE")},
      {"IDAT CRC", FlipCrc(GreyFile, "IDAT")},
      {"CRC of the second IDAT", FlipCrc(TwoChunks, "IDAT", 1)},
      {"IEND CRC", FlipCrc(GreyFile, "IEND")},
      {"one flipped byte in the width", FlippedWidth},
      {"huge width, tiny IDAT, decoded", HugeRgba},
      {"huge width, tiny IDAT, passed on", HugeGrey},
      {"huge height, tiny IDAT, interlaced", TallInterlaced},
      {"huge width, cut inside IDAT", (kSig + Ihdr(7000000, 8, 8, 0) + Chunk("IDAT", GreyData)).substr(0, 8 + 25 + 8 + 20)},
      {"large image cut after 400 compressed bytes", CutBig},
  };
  for (const TCase& C : Refused) {
    // Header-only loading must refuse the same files, so a caller that asks just for the size is
    // never told one that a full load would reject.
    for (bool Skip : {false, true}) {
      SCOPED_TRACE(testing::Message() << C.Name << (Skip ? ", header only" : ""));
      ASSERT_FALSE(C.File.empty());
      auto R = Load(C.File, false, false, Skip);
      EXPECT_EQ(R->GetWidth(), 0u);
      EXPECT_EQ(R->GetHeight(), 0u);
      EXPECT_TRUE(R->GetImageData().empty());
      EXPECT_TRUE(R->GetAlphaData().empty());
      EXPECT_TRUE(R->GetPaletteData().empty());
    }
  }

  // The undamaged files still read.
  for (const ByteString& File : {GreyFile, TwoChunks, Palette, Rgba, BigFile}) {
    auto R = Load(File);
    EXPECT_NE(R->GetWidth(), 0u);
    EXPECT_FALSE(R->GetImageData().empty());
  }

  // A damaged ancillary chunk is left out, as if it were absent.
  ByteString Phys = Be32(2835) + Be32(2835);
  Phys.push_back(1);
  const ByteString Trns = Chunk("tRNS", ByteString("\x00", 1));
  const ByteString WithPhys = MakePng(2, 2, 8, 0, {1, 2, 3, 4}, false, Chunk("pHYs", Phys) + Trns);
  auto Good = Load(WithPhys);
  EXPECT_EQ(Good->GetHorizontalDPI(), 72u);
  EXPECT_NE(Good->GetTransparencyPosition(), 0);
  // With both CRCs wrong the image itself still loads: resolution falls back to 96 and a
  // transparency position of 0 stands for no tRNS.
  auto BadPhys = Load(FlipCrc(FlipCrc(WithPhys, "pHYs"), "tRNS"));
  EXPECT_EQ(BadPhys->GetWidth(), 2u);
  EXPECT_FALSE(BadPhys->GetImageData().empty());
  EXPECT_EQ(BadPhys->GetHorizontalDPI(), 96u);
  EXPECT_EQ(BadPhys->GetTransparencyPosition(), 0);
}

TEST(PNGReader, BestCompressedDataIsNotMistakenForTooLittle) {
  // Zeros at zlib's strongest setting come within a few percent of deflate's
  // limit, 1032:1, which must never refuse them.
  for (const bool Interlace : {false, true}) {
    SCOPED_TRACE(Interlace ? "interlaced" : "plain");
    const int W = 4000, H = 1000;
    // All zeros: every row filtered with None, every sample black.
    const ByteString Rows(FilteredData(W, H, 8, 0, std::vector<uint32_t>(size_t(W) * H, 0), Interlace).size(), '\0');
    // Size goes in as the room available and comes back as the bytes used, hence the resize after
    // the call.
    uLongf Size = compressBound(uLong(Rows.size()));
    ByteString Packed(Size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(Packed.data()), &Size, reinterpret_cast<const Bytef*>(Rows.data()),
                        uLong(Rows.size()), 9), Z_OK);
    Packed.resize(Size);
    // Guards the test itself: if the data compressed less well than 1000:1, the loads below would
    // no longer probe the limit.
    ASSERT_GT(Rows.size(), Packed.size() * 1000) << Packed.size();
    auto R = Load(kSig + Ihdr(W, H, 8, 0, Interlace ? 1 : 0) + Chunk("IDAT", Packed) + Chunk("IEND", ""));
    EXPECT_EQ(R->GetWidth(), uint32_t(W));
    EXPECT_EQ(R->GetEmbeddedPredictor(), !Interlace);
    // Passed-through data keeps its 1000 filter bytes, 4001000 in all, while the decoded
    // interlaced image has 4000000.
    EXPECT_EQ(FlateDecompress(R->GetImageData()).size(), Interlace ? size_t(W) * H : Rows.size());
  }
}

TEST(PNGReader, DecodeLimitIsASetting) {
  const ByteString File = MakePng(40, 30, 8, 6, std::vector<uint32_t>(40 * 30 * 4, 9), false);
  // The image has 40 * 30 = 1200 pixels, so the limit is inclusive: 1199 refuses it and 1200 lets
  // it in.
  SetImagePixelLimit(1199);
  auto Refused = Load(File);
  SetImagePixelLimit(1200);
  auto Accepted = Load(File);
  // The limit is shared by the whole process, and 0 restores the default. It is reset before the
  // checks, so later tests do not inherit 1200.
  SetImagePixelLimit(0);
  EXPECT_EQ(GetImagePixelLimit(), kDefaultImagePixelLimit);
  EXPECT_EQ(Refused->GetWidth(), 0u);
  EXPECT_EQ(Accepted->GetWidth(), 40u);
  EXPECT_FALSE(Accepted->GetAlphaData().empty());
}

TEST(PNGReader, LoadFromFileSwallowsMissingFiles) {
  TPNGReader R;
  // A file that cannot be opened leaves the reader empty, with no exception reaching the caller.
  R.LoadFromFile(u"/nonexistent/folder/image.png");
  EXPECT_EQ(R.GetWidth(), 0u);
  EXPECT_TRUE(R.GetImageData().empty());
}
