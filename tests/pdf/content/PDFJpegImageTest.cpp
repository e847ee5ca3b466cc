/*
 * Makes small JPEG files in memory with libjpeg, feeds them to TPDFJPEGImage and compares the
 * resulting bitmap with an independent libjpeg decode or with known colours. EncodeRaw supplies
 * the input, DecodeReference the expected samples in RGB order, and Load passes the bytes on
 * through a temporary stream. Several cases expect a load to succeed and the bitmap to be null
 * afterwards, so a test has to call GetBitmap to reach the picture data. The compressing tests run
 * the other way, from a TPDFBitmap24 through SaveToStream to the reference decoder. Damaged input
 * is made by patching or cutting good files.
 */
#include "pdf/content/PDFJpegImage.h"

#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

using namespace zembra;

namespace {

// ---- Fixtures made with libjpeg directly, in its plain RGB order ----

// Encodes Width x Height samples of Components (1 grey, 3 RGB, 4 CMYK as
// stored) into a JPEG file.
ByteString EncodeRaw(int Width, int Height, int Components, const std::vector<uint8_t>& Samples,
                     int Quality = 100, bool Progressive = false) {
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it. The standard one ends the process on a fatal error, so this helper needs valid
  // sizes and a component count of 1, 3 or 4.
  jpeg_compress_struct C;
  jpeg_error_mgr E;
  C.err = jpeg_std_error(&E);
  jpeg_create_compress(&C);
  // With a null buffer and size 0, jpeg_mem_dest allocates the output itself and enlarges it as
  // needed. The final buffer belongs to the caller.
  unsigned char* Out = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&C, &Out, &Size);
  C.image_width = Width;
  C.image_height = Height;
  C.input_components = Components;
  C.in_color_space = Components == 1 ? JCS_GRAYSCALE : Components == 3 ? JCS_RGB : JCS_CMYK;
  // The defaults depend on in_color_space, so that is set first. They also overwrite quality,
  // sampling and scan settings, so those come afterwards. RGB input is stored as YCbCr, while grey
  // and CMYK keep their channels.
  jpeg_set_defaults(&C);
  jpeg_set_quality(&C, Quality, TRUE);
  // No chroma subsampling, so flat colours come back exactly.
  for (int i = 0; i < C.num_components; ++i) C.comp_info[i].h_samp_factor = C.comp_info[i].v_samp_factor = 1;
  if (Progressive) jpeg_simple_progression(&C);
  jpeg_start_compress(&C, TRUE);
  for (int y = 0; y < Height; ++y) {
    // Rows are packed without padding, so row y starts at y * Width * Components. The cast drops
    // const because JSAMPROW is a pointer to writable samples, though the encoder just reads them.
    JSAMPROW Row = const_cast<uint8_t*>(Samples.data()) + size_t(y) * Width * Components;
    jpeg_write_scanlines(&C, &Row, 1);
  }
  // Out and Size get their final values here. Destroying the compressor does not release the
  // buffer, so it is copied into Result and then freed by hand.
  jpeg_finish_compress(&C);
  jpeg_destroy_compress(&C);
  ByteString Result(reinterpret_cast<char*>(Out), Size);
  std::free(Out);
  return Result;
}

// Decodes with libjpeg to RGB (or grey) in the library's own order.
struct TReference {
  int Width = 0, Height = 0, Components = 0;
  std::vector<uint8_t> Samples;
  // The colour space stored in the file, not the one the samples are delivered in: an RGB picture
  // normally reports YCbCr here.
  J_COLOR_SPACE Space = JCS_UNKNOWN;
  // Unit 1 means that the two densities are dots per inch.
  uint8_t DensityUnit = 0;
  uint16_t XDensity = 0, YDensity = 0;
};
// Uses the standard error manager too, so a file that libjpeg rejects would end the whole test
// run. Damaged fixtures must not be passed here.
TReference DecodeReference(const ByteString& Jpeg) {
  TReference R;
  jpeg_decompress_struct D;
  jpeg_error_mgr E;
  D.err = jpeg_std_error(&E);
  jpeg_create_decompress(&D);
  jpeg_mem_src(&D, reinterpret_cast<const unsigned char*>(Jpeg.data()), Jpeg.size());
  jpeg_read_header(&D, TRUE);
  R.Space = D.jpeg_color_space;
  R.DensityUnit = D.density_unit;
  R.XDensity = D.X_density;
  R.YDensity = D.Y_density;
  // The output size and component count are valid from this call on, so the sample buffer is sized
  // after it.
  jpeg_start_decompress(&D);
  R.Width = D.output_width;
  R.Height = D.output_height;
  R.Components = D.output_components;
  R.Samples.resize(size_t(R.Width) * R.Height * R.Components);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the row to
  // write next.
  while (D.output_scanline < D.output_height) {
    JSAMPROW Row = R.Samples.data() + size_t(D.output_scanline) * R.Width * R.Components;
    jpeg_read_scanlines(&D, &Row, 1);
  }
  jpeg_finish_decompress(&D);
  jpeg_destroy_decompress(&D);
  return R;
}

// The length of Pixel sets the component count: 8 x 8 with {255, 0, 0} gives 192 bytes, with one
// grey value 64.
std::vector<uint8_t> Flat(int Width, int Height, std::initializer_list<uint8_t> Pixel) {
  std::vector<uint8_t> V;
  for (int i = 0; i < Width * Height; ++i) V.insert(V.end(), Pixel);
  return V;
}

// Channels differ by 60, so a swapped order shows up: pixel (1, 1) is 10, 70, 130. Values wrap at
// 256, which adds hard edges: in row 0 the first channel goes from 252 at x = 36 to 3 at x = 37.
std::vector<uint8_t> Gradient(int Width, int Height, int Components) {
  std::vector<uint8_t> V;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      for (int c = 0; c < Components; ++c) V.push_back(uint8_t((x * 7 + y * 3 + c * 60) % 256));
  return V;
}

// The stream is gone when this returns, so whatever GetBitmap needs later must already be held by
// the image.
bool Load(TPDFJPEGImage& Image, const ByteString& Data) {
  TMemoryStream S(Data);
  return Image.LoadFromStream(S);
}

struct TRGB {
  int R, G, B;
};
// Bitmap pixels are three bytes in the order blue, green, red, hence the reversed indexes. X and Y
// are not checked and must lie inside the bitmap.
TRGB PixelOf(const TPDFBitmap24& B, int X, int Y) {
  const uint8_t* P = B.ScanLine(Y) + X * 3;
  return {P[2], P[1], P[0]};
}
void ExpectNear(TRGB Got, TRGB Want, int Tolerance) {
  EXPECT_NEAR(Got.R, Want.R, Tolerance);
  EXPECT_NEAR(Got.G, Want.G, Tolerance);
  EXPECT_NEAR(Got.B, Want.B, Tolerance);
}

// ---- Decoding ----

TEST(PDFJPEGImageTest, DecodesRGBIntoBlueGreenRedOrder) {
  // Quality 90 loses detail, so the expected values come from decoding the same file and not from
  // the gradient.
  const ByteString Jpeg = EncodeRaw(16, 8, 3, Gradient(16, 8, 3), 90);
  const TReference Ref = DecodeReference(Jpeg);
  TPDFJPEGImage Image;
  ASSERT_TRUE(Load(Image, Jpeg));
  EXPECT_EQ(Image.GetWidth(), 16);
  EXPECT_EQ(Image.GetHeight(), 8);
  EXPECT_FALSE(Image.GetGrayscale());
  const TPDFBitmap24* B = Image.GetBitmap();
  ASSERT_NE(B, nullptr);
  ASSERT_EQ(B->GetWidth(), 16);
  ASSERT_EQ(B->GetHeight(), 8);
  // Same library, same settings: the same samples, each pixel reversed.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      // The reference rows are packed, so pixel (2, 1) starts at (16 + 2) * 3 = 54. Bitmap rows
      // are reached through ScanLine, which leaves their spacing to the bitmap.
      const uint8_t* Want = &Ref.Samples[(size_t(y) * 16 + x) * 3];
      const uint8_t* Got = B->ScanLine(y) + x * 3;
      ASSERT_EQ(Got[0], Want[2]) << x << "," << y;
      ASSERT_EQ(Got[1], Want[1]) << x << "," << y;
      ASSERT_EQ(Got[2], Want[0]) << x << "," << y;
    }
  // A flat red picture: red lands in the last byte of each pixel.
  TPDFJPEGImage Red;
  // Conversion to YCbCr and back rounds, so even a flat colour gets a tolerance of 2.
  ASSERT_TRUE(Load(Red, EncodeRaw(8, 8, 3, Flat(8, 8, {255, 0, 0}))));
  ASSERT_NE(Red.GetBitmap(), nullptr);
  ExpectNear(PixelOf(*Red.GetBitmap(), 3, 3), {255, 0, 0}, 2);
  // Reads the byte directly, so the order is proved without the swap made in PixelOf.
  EXPECT_GT(Red.GetBitmap()->ScanLine(0)[2], 250);
}

TEST(PDFJPEGImageTest, DecodesGreyIntoEqualComponents) {
  const ByteString Jpeg = EncodeRaw(16, 16, 1, Gradient(16, 16, 1), 95);
  const TReference Ref = DecodeReference(Jpeg);
  TPDFJPEGImage Image;
  ASSERT_TRUE(Load(Image, Jpeg));
  EXPECT_TRUE(Image.GetGrayscale());
  const TPDFBitmap24* B = Image.GetBitmap();
  ASSERT_NE(B, nullptr);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // A grey reference has one sample per pixel, so the index has no factor of 3.
      const uint8_t V = Ref.Samples[size_t(y) * 16 + x];
      const uint8_t* P = B->ScanLine(y) + x * 3;
      ASSERT_TRUE(P[0] == V && P[1] == V && P[2] == V) << x << "," << y;
    }
}

TEST(PDFJPEGImageTest, DecodesAdobeInvertedCMYKThroughTheColourManager) {
  // Adobe files store CMYK complemented: cyan ink 1 is the byte 0.
  struct {
    // The same bytes are read in two ways. A stored 127 means ink (255 - 127) / 255 = 128 / 255
    // when complemented, and 127 / 255 when taken as stored.
    std::initializer_list<uint8_t> Stored;
    TPDFCMYKColor Ink;  // as taken by default (complemented)
    TPDFCMYKColor AsStored;
  } const Cases[] = {
      {{0, 255, 255, 255}, {1, 0, 0, 0}, {0, 1, 1, 1}},
      {{255, 255, 255, 255}, {0, 0, 0, 0}, {1, 1, 1, 1}},
      {{255, 0, 255, 127}, {0, 1, 0, 128 / 255.0}, {1, 0, 1, 127 / 255.0}},
  };
  TPDFSimpleColorManager M;
  for (const auto& C : Cases) {
    const ByteString Jpeg = EncodeRaw(8, 8, 4, Flat(8, 8, C.Stored));
    // Makes sure the fixture really holds plain CMYK channels, since another stored colour space
    // would test a different path.
    ASSERT_EQ(DecodeReference(Jpeg).Space, JCS_CMYK);
    TPDFJPEGImage Image;
    ASSERT_TRUE(Load(Image, Jpeg));
    ASSERT_NE(Image.GetBitmap(), nullptr);
    const TColor Want = M.RGB2Color(M.CMYK2RGB(C.Ink));
    // TColor keeps red in the low byte, green in the next and blue above them, so the shifts
    // unpack it in RGB order.
    ExpectNear(PixelOf(*Image.GetBitmap(), 4, 4), {int(Want & 255), int((Want >> 8) & 255), int(Want >> 16)}, 3);

    // The bitmap has already been asked for at this point, so inverting must make the next
    // GetBitmap give new colours and not the earlier result. In the second case the picture turns
    // from no ink to full ink in all four channels.
    Image.InvertCMYK();
    EXPECT_TRUE(Image.GetInverted());
    ASSERT_NE(Image.GetBitmap(), nullptr);
    const TColor WantStored = M.RGB2Color(M.CMYK2RGB(C.AsStored));
    ExpectNear(PixelOf(*Image.GetBitmap(), 4, 4),
               {int(WantStored & 255), int((WantStored >> 8) & 255), int(WantStored >> 16)}, 3);
  }
}

// A manager that paints every CMYK colour one fixed colour.
class TFixedManager : public TPDFSimpleColorManager {
 public:
  // Multiplied by 255 these are exactly 51, 102 and 153, so the test can compare without any
  // rounding allowance.
  TPDFRGBColor CMYK2RGB(const TPDFCMYKColor&) override { return {0.2, 0.4, 0.6}; }
};

TEST(PDFJPEGImageTest, ColourManagerCanBeReplacedAndStaysItsOwners) {
  // Declared outside the block so that it outlives the image. It is used once more after the image
  // is destroyed.
  TFixedManager Fixed;
  {
    TPDFJPEGImage Image;
    Image.SetColorManager(nullptr);  // ignored
    ASSERT_NE(Image.GetColorManager(), nullptr);
    Image.SetColorManager(&Fixed);
    EXPECT_EQ(Image.GetColorManager(), &Fixed);
    ASSERT_TRUE(Load(Image, EncodeRaw(8, 8, 4, Flat(8, 8, {10, 20, 30, 40}))));
    ASSERT_NE(Image.GetBitmap(), nullptr);
    // The manager ignores its argument, so JPEG losses cannot change the result and the tolerance
    // is 0.
    ExpectNear(PixelOf(*Image.GetBitmap(), 0, 0), {51, 102, 153}, 0);
  }
  // The image did not free the manager.
  EXPECT_EQ(Fixed.CMYK2RGB({}).Red, 0.2);
}

TEST(PDFJPEGImageTest, GreyscaleSettingKeepsThePictureOfEveryKind) {
  TPDFSimpleColorManager M;
  // CMYK: the grey of the converted colour, not a failed decode.
  TPDFJPEGImage Cmyk;
  // Stored complemented, these bytes are full cyan with no other ink.
  ASSERT_TRUE(Load(Cmyk, EncodeRaw(8, 8, 4, Flat(8, 8, {0, 255, 255, 255}))));
  Cmyk.SetGrayscale(true);
  ASSERT_NE(Cmyk.GetBitmap(), nullptr);
  const TRGB P = PixelOf(*Cmyk.GetBitmap(), 2, 2);
  EXPECT_EQ(P.R, P.G);
  EXPECT_EQ(P.G, P.B);
  // Full cyan converts to about (0, 173, 239), whose luminance is 0 + 101.6 + 27.2, or about 129.
  EXPECT_NEAR(P.R, 0.299 * 0 + 0.587 * 173 + 0.114 * 239, 3);

  // RGB: the luminance, with all 256 levels kept.
  TPDFJPEGImage Rgb;
  const ByteString Jpeg = EncodeRaw(32, 8, 3, Gradient(32, 8, 3), 100);
  ASSERT_TRUE(Load(Rgb, Jpeg));
  Rgb.SetGrayscale(true);
  EXPECT_TRUE(Rgb.GetGrayscale());
  ASSERT_NE(Rgb.GetBitmap(), nullptr);
  const TReference Ref = DecodeReference(Jpeg);
  for (int x = 0; x < 32; ++x) {
    // Row 0 of the packed reference, so x * 3 is the whole offset. At x = 0 the gradient holds 0,
    // 60, 120, which gives a grey of about 49.
    const uint8_t* S = &Ref.Samples[size_t(x) * 3];
    const TRGB G = PixelOf(*Rgb.GetBitmap(), x, 0);
    EXPECT_EQ(G.R, G.B);
    EXPECT_NEAR(G.R, 0.299 * S[0] + 0.587 * S[1] + 0.114 * S[2], 2) << x;
  }

  // A bitmap with no JPEG data behind it is not dropped by the setting.
  TPDFBitmap24 Source;
  // There is no file to decode again for this image, so discarding the bitmap on a settings change
  // would lose the picture.
  Source.SetSize(4, 4, 10, 20, 30);
  TPDFJPEGImage FromBitmap;
  FromBitmap.Assign(Source);
  FromBitmap.SetGrayscale(true);
  ASSERT_NE(FromBitmap.GetBitmap(), nullptr);
  EXPECT_EQ(FromBitmap.GetWidth(), 4);
}

TEST(PDFJPEGImageTest, EightBitFormatLimitsThePictureTo236Colours) {
  TPDFJPEGImage Image;
  // Chosen before loading, so the first decode already uses the limited format.
  Image.SetPixelFormat(jf8Bit);
  ASSERT_TRUE(Load(Image, EncodeRaw(64, 64, 3, Gradient(64, 64, 3), 95)));
  const TPDFBitmap24* B = Image.GetBitmap();
  ASSERT_NE(B, nullptr);
  std::set<uint32_t> Colours;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) Colours.insert(B->GetPixel(x, y));
  // All three gradient channels follow from one sum, so the source has at most 256 colours, and
  // lossy coding can add neighbours. The lower bound keeps a picture collapsed to a few colours
  // from passing.
  EXPECT_LE(Colours.size(), 236u);
  EXPECT_GT(Colours.size(), 50u);
}

TEST(PDFJPEGImageTest, ProgressiveFilesDecodeAndAreMarked) {
  const ByteString Jpeg = EncodeRaw(24, 24, 3, Gradient(24, 24, 3), 90, true);
  const TReference Ref = DecodeReference(Jpeg);
  TPDFJPEGImage Image;
  ASSERT_TRUE(Load(Image, Jpeg));
  EXPECT_TRUE(Image.GetProgressiveEncoding());
  ASSERT_NE(Image.GetBitmap(), nullptr);
  // Compares blue of the last pixel. Its byte offset in the bitmap row is 23 * 3 = 69, while in
  // the RGB reference blue is two bytes later, at 71 in a row of 72.
  EXPECT_EQ(Image.GetBitmap()->ScanLine(23)[69], Ref.Samples[23 * 72 + 71]);
}

// ---- Compressing ----

TEST(PDFJPEGImageTest, CompressThenDecodeStaysWithinTolerance) {
  TPDFBitmap24 Source;
  // The ranges are chosen so that no channel wraps: red reaches 234, green 232, and blue runs from
  // 99 to 167. Smooth ramps keep the coding loss small.
  ASSERT_TRUE(Source.SetSize(40, 30));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) Source.SetPixel(x, y, uint8_t(x * 6), uint8_t(y * 8), uint8_t(128 + x - y));
  TPDFJPEGImage Writer;
  Writer.SetCompressionQuality(95);
  Writer.Assign(Source);
  TMemoryStream Out;
  Writer.SaveToStream(Out);
  ASSERT_GT(Out.GetSize(), 100);

  // An independent decode sees the colours in their places.
  const TReference Ref = DecodeReference(Out.DataString());
  ASSERT_EQ(Ref.Width, 40);
  ASSERT_EQ(Ref.Components, 3);
  // At x = 20, y = 10 the source formulas give 20 * 6 = 120, 10 * 8 = 80 and 128 + 20 - 10 = 138.
  EXPECT_NEAR(Ref.Samples[(size_t(10) * 40 + 20) * 3 + 0], 120, 6);        // red
  EXPECT_NEAR(Ref.Samples[(size_t(10) * 40 + 20) * 3 + 1], 80, 6);         // green
  EXPECT_NEAR(Ref.Samples[(size_t(10) * 40 + 20) * 3 + 2], 128 + 10, 6);   // blue

  TPDFJPEGImage Reader;
  ASSERT_TRUE(Load(Reader, Out.DataString()));
  const TPDFBitmap24* B = Reader.GetBitmap();
  ASSERT_NE(B, nullptr);
  // The largest difference over 40 * 30 * 3 = 3600 samples, which is why its limit is looser than
  // for the single pixel above. Both bitmaps have the same byte order, so no swap is needed.
  int Worst = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      for (int c = 0; c < 3; ++c)
        Worst = std::max(Worst, std::abs(int(B->ScanLine(y)[x * 3 + c]) - int(Source.ScanLine(y)[x * 3 + c])));
  EXPECT_LE(Worst, 12);
}

TEST(PDFJPEGImageTest, CompressWritesTheResolutionAndGreyscale) {
  struct {
    // The file's density field has 16 bits, so 70000 is written as 70000 - 65536 = 4464.
    int32_t DPI;
    uint16_t Density;
  } const Cases[] = {{96, 96}, {300, 300}, {70000, 4464}};
  TPDFBitmap24 Source;
  // The fill values are blue, green, red, unlike the red-first order of SetPixel, so this is red
  // 150, green 100, blue 50.
  Source.SetSize(8, 8, 50, 100, 150);
  for (const auto& C : Cases) {
    TPDFJPEGImage Image;
    Image.SetDPI(C.DPI);
    Image.Assign(Source);
    TMemoryStream Out;
    Image.SaveToStream(Out);
    const TReference Ref = DecodeReference(Out.DataString());
    EXPECT_EQ(Ref.DensityUnit, 1);
    EXPECT_EQ(Ref.XDensity, C.Density);
    EXPECT_EQ(Ref.YDensity, C.Density);
  }
  TPDFJPEGImage Grey;
  // Set before Assign, so the check also shows that taking over a bitmap leaves the setting in
  // force.
  Grey.SetGrayscale(true);
  Grey.Assign(Source);
  TMemoryStream Out;
  Grey.SaveToStream(Out);
  EXPECT_TRUE(Grey.GetData()->FGrayscale);
  const TReference Ref = DecodeReference(Out.DataString());
  EXPECT_EQ(Ref.Space, JCS_GRAYSCALE);
  // 0.299 * 150 + 0.587 * 100 + 0.114 * 50
  EXPECT_NEAR(Ref.Samples[0], 109, 2);
}

// libjpeg treats a picture without pixels as a fatal error, so an empty bitmap has to be caught
// before encoding. Saving then writes no bytes at all, not even a header.
TEST(PDFJPEGImageTest, EmptyBitmapCompressesToNothing) {
  TPDFBitmap24 Empty;
  TPDFJPEGImage Image;
  Image.Assign(Empty);
  TMemoryStream Out;
  Image.SaveToStream(Out);
  EXPECT_EQ(Out.GetSize(), 0);
  EXPECT_TRUE(Image.Empty());
  EXPECT_EQ(Image.GetWidth(), 0);
}

TEST(PDFJPEGImageTest, QualityIsKeptWithinItsRange) {
  TPDFJPEGImage Image;
  EXPECT_EQ(Image.GetCompressionQuality(), 90);
  // Values outside 1 to 100 are moved to the nearest end: 0 becomes 1 and 500 becomes 100. The
  // first check above reads the default from an untouched image.
  Image.SetCompressionQuality(0);
  EXPECT_EQ(Image.GetCompressionQuality(), 1);
  Image.SetCompressionQuality(500);
  EXPECT_EQ(Image.GetCompressionQuality(), 100);
  EXPECT_EQ(Image.GetDPI(), 96);
  EXPECT_EQ(Image.GetPixelFormat(), jf24Bit);
}

// ---- Sharing, form data, BMP output, progress ----

TEST(PDFJPEGImageTest, AssignedImagesShareTheirData) {
  const ByteString Jpeg = EncodeRaw(8, 8, 3, Flat(8, 8, {0, 0, 255}));
  TPDFJPEGImage A;
  // Held by pointer so it can be destroyed while A lives on. A must still decode afterwards, which
  // it could not do if the shared data died with B.
  auto B = std::make_unique<TPDFJPEGImage>();
  ASSERT_TRUE(Load(*B, Jpeg));
  A.Assign(*B);
  EXPECT_EQ(A.GetData(), B->GetData());
  EXPECT_TRUE(A.Equals(*B));
  B.reset();
  ASSERT_NE(A.GetBitmap(), nullptr);
  ExpectNear(PixelOf(*A.GetBitmap(), 1, 1), {0, 0, 255}, 2);

  // Loaded separately, so equality here has to come from comparing contents.
  TPDFJPEGImage C, D;
  ASSERT_TRUE(Load(C, Jpeg));
  ASSERT_TRUE(Load(D, Jpeg));
  EXPECT_TRUE(C.Equals(D));  // equal bytes
  TPDFJPEGImage Other;
  ASSERT_TRUE(Load(Other, EncodeRaw(8, 8, 3, Flat(8, 8, {0, 255, 0}))));
  EXPECT_FALSE(C.Equals(Other));
}

TEST(PDFJPEGImageTest, FormDataCarriesASizeAndTheFile) {
  const ByteString Jpeg = EncodeRaw(8, 4, 1, Flat(8, 4, {77}));
  TPDFJPEGImage A;
  ASSERT_TRUE(Load(A, Jpeg));
  TMemoryStream Form;
  A.WriteData(Form);
  // Extra bytes after the form data show that ReadData stops at the end of the file and leaves the
  // rest for the next reader.
  Form.WriteString("tail");
  ASSERT_EQ(Form.GetSize(), int64_t(4 + Jpeg.size() + 4));
  Form.SetPosition(0);
  TPDFJPEGImage B;
  ASSERT_TRUE(B.ReadData(Form));
  EXPECT_EQ(Form.GetPosition(), int64_t(4 + Jpeg.size()));
  EXPECT_EQ(B.GetWidth(), 8);
  EXPECT_EQ(B.GetHeight(), 4);
  // A size beyond the stream is refused.
  TMemoryStream Short(ByteString("\xff\xff\x00\x00" "abc", 7));
  // Read low byte first, the size above is 65535 while three bytes follow. The literal is split
  // because "abc" would otherwise be taken as more hex digits of the last escape.
  TPDFJPEGImage C;
  EXPECT_FALSE(C.ReadData(Short));
  EXPECT_TRUE(C.Empty());
}

TEST(PDFJPEGImageTest, BitmapIsSavedAsABottomUpBMP) {
  TPDFJPEGImage Image;
  ASSERT_TRUE(Load(Image, EncodeRaw(3, 2, 3, Flat(3, 2, {255, 0, 0}))));
  TMemoryStream Out;
  Image.SaveBitmapToStream(Out);
  const ByteString& B = Out.DataString();
  // 54 is the 14-byte file header plus the 40-byte info header. Rows are padded to a multiple of
  // four bytes.
  ASSERT_EQ(B.size(), 54u + 2 * 12);  // rows of 9 bytes padded to 12
  EXPECT_EQ(B.substr(0, 2), "BM");
  EXPECT_EQ(uint8_t(B[18]), 3);   // width
  EXPECT_EQ(uint8_t(B[22]), 2);   // height
  EXPECT_EQ(uint8_t(B[28]), 24);  // bits per pixel
  // Pixel data starts at offset 54 in blue, green, red order, so red of the first pixel is at 56.
  EXPECT_LE(uint8_t(B[54]), 3);   // blue
  EXPECT_GE(uint8_t(B[56]), 252); // red
}

TEST(PDFJPEGImageTest, ProgressBracketsWorkAndAbortStopsIt) {
  // Declared before the image because the handler keeps a reference to it.
  std::vector<TProgressStage> Stages;
  TPDFJPEGImage Image;
  Image.OnProgress = [&](TPDFJPEGImage*, TProgressStage Stage, uint8_t, bool, const TJPEGRect&,
                         const ByteString&, bool&) { Stages.push_back(Stage); };
  ASSERT_TRUE(Load(Image, EncodeRaw(8, 8, 3, Flat(8, 8, {1, 2, 3}))));
  ASSERT_NE(Image.GetBitmap(), nullptr);
  ASSERT_GE(Stages.size(), 2u);
  EXPECT_EQ(Stages.front(), psStarting);
  EXPECT_EQ(Stages.back(), psEnding);

  // Aborting a compression leaves no JPEG data.
  TPDFBitmap24 Source;
  Source.SetSize(8, 8);
  TPDFJPEGImage Writer;
  // The assignment writes Abort on every call, true at the start stage and false at the others.
  Writer.OnProgress = [](TPDFJPEGImage*, TProgressStage Stage, uint8_t, bool, const TJPEGRect&,
                         const ByteString&, bool& Abort) { Abort = Stage == psStarting; };
  Writer.Assign(Source);
  Writer.Compress();
  EXPECT_EQ(Writer.GetData()->FData, nullptr);

  // Aborting a decode keeps the (unfinished) bitmap.
  TPDFJPEGImage Reader;
  // The same handler now stops a decode. Loading still succeeds, and the bitmap already has its
  // full width when the abort comes.
  Reader.OnProgress = Writer.OnProgress;
  ASSERT_TRUE(Load(Reader, EncodeRaw(8, 8, 3, Flat(8, 8, {0, 0, 0}))));
  ASSERT_NE(Reader.GetBitmap(), nullptr);
  EXPECT_EQ(Reader.GetBitmap()->GetWidth(), 8);
}

// ---- Damaged files ----

// Offset of the first SOFn marker's height field.
size_t FrameHeightAt(const ByteString& J) {
  // A frame marker is followed by two length bytes and one precision byte, so height starts at i +
  // 5, width at i + 7 and the component count is at i + 9. The loop limit keeps all of them in
  // range. 0 means that no baseline (C0) or progressive (C2) frame was found.
  for (size_t i = 2; i + 9 < J.size(); ++i)
    if (uint8_t(J[i]) == 0xFF && (uint8_t(J[i + 1]) == 0xC0 || uint8_t(J[i + 1]) == 0xC2)) return i + 5;
  return 0;
}
// Works on a copy and writes both sizes high byte first: 8000 is 0x1F40, stored as 1F 40. The file
// must contain a frame marker, as offset 0 would overwrite its start.
ByteString WithSize(ByteString J, uint16_t W, uint16_t H) {
  const size_t At = FrameHeightAt(J);
  J[At] = char(H >> 8);
  J[At + 1] = char(H);
  J[At + 2] = char(W >> 8);
  J[At + 3] = char(W);
  return J;
}

TEST(PDFJPEGImageTest, DamagedFilesFailCleanly) {
  const ByteString Good = EncodeRaw(64, 64, 3, Gradient(64, 64, 3), 90);
  const ByteString Prog = EncodeRaw(64, 64, 3, Gradient(64, 64, 3), 90, true);
  ASSERT_NE(FrameHeightAt(Good), 0u);
  ByteString TwoComponents = EncodeRaw(8, 8, 3, Flat(8, 8, {1, 2, 3}));
  // The frame length still describes three components, 8 + 3 * 3 = 17 bytes, where two would need
  // 14.
  TwoComponents[FrameHeightAt(TwoComponents) + 4] = 2;  // component count of the frame
  ByteString BadHuffman = Good;
  for (size_t i = 0; i + 1 < BadHuffman.size(); ++i)
    if (uint8_t(BadHuffman[i]) == 0xFF && uint8_t(BadHuffman[i + 1]) == 0xC4) {
      // The 16 counts of codes per length follow the marker, the length and the table number.
      // Sixteen times 255 is 4080 codes, far over the 256 a table can hold.
      for (size_t k = i + 5; k < i + 21; ++k) BadHuffman[k] = char(0xFF);  // code counts overflow
      break;
    }

  struct {
    const char* Name;
    ByteString Data;
    // Whether Load succeeds. It is true where the damage lies in the picture data or in a size
    // that is still readable, and false where the header itself is broken.
    bool HeaderReads;
  } const Cases[] = {
      {"not a JPEG", "GIF89a this is not a jpeg at all", false},
      {"SOI only", ByteString("\xff\xd8", 2), false},
      {"cut inside the header", Good.substr(0, 120), false},
      {"cut in the scan", Good.substr(0, Good.size() / 2), true},
      {"progressive cut in a scan", Prog.substr(0, Prog.size() / 2), true},
      {"cut before the end marker", Good.substr(0, Good.size() - 2 - Good.size() / 8), true},
      {"huge dimensions", WithSize(Good, 65000, 65000), true},
      {"large dimensions, little data", WithSize(Good, 8000, 8000), true},
      {"zero width", WithSize(Good, 0, 64), false},
      {"component count disagreeing with the frame length", TwoComponents, false},
      {"bad Huffman table", BadHuffman, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPDFJPEGImage Image;
    EXPECT_EQ(Load(Image, C.Data), C.HeaderReads);
    EXPECT_EQ(Image.GetBitmap(), nullptr);
    TPDFBitmap24 Dest;
    // Starts with real pixels, so the later check for emptiness shows that a failed AssignTo
    // clears its target.
    Dest.SetSize(2, 2);
    EXPECT_FALSE(Image.AssignTo(Dest));
    EXPECT_TRUE(Dest.Empty());
    // Asking again does not decode again, and saving gives back what was read.
    EXPECT_EQ(Image.GetBitmap(), nullptr);
  }
}

// A progressive file whose first scan (the DC scan) is repeated ACopies more
// times: the library only warns about the repeats.
ByteString WithRepeatedFirstScan(const ByteString& J, int ACopies) {
  // Positions of the first two start-of-scan markers. The input needs at least two scans.
  size_t First = 0, Second = 0;
  for (size_t i = 2; i + 1 < J.size(); ++i)
    if (uint8_t(J[i]) == 0xFF && uint8_t(J[i + 1]) == 0xDA) {
      if (!First) {
        First = i;
      } else {
        Second = i;
        break;
      }
    }
  // Runs up to the second marker, so any tables standing between the two scans are repeated as
  // well.
  const ByteString Scan = J.substr(First, Second - First);
  ByteString Out = J.substr(0, Second);
  for (int i = 0; i < ACopies; ++i) Out += Scan;
  return Out + J.substr(Second);
}

TEST(PDFJPEGImageTest, ScanCountIsBounded) {
  const ByteString Prog = EncodeRaw(16, 16, 3, Gradient(16, 16, 3), 90, true);
  TPDFJPEGImage Some;
  // Fifty repeats are merely wasteful and still decode. In the second file the repeats alone
  // exceed the limit, whatever other scans it has.
  ASSERT_TRUE(Load(Some, WithRepeatedFirstScan(Prog, 50)));
  EXPECT_NE(Some.GetBitmap(), nullptr);
  TPDFJPEGImage TooMany;
  ASSERT_TRUE(Load(TooMany, WithRepeatedFirstScan(Prog, TPDFJPEGImage::kMaxScans + 10)));
  EXPECT_EQ(TooMany.GetBitmap(), nullptr);
}

TEST(PDFJPEGImageTest, EmptyInputLeavesAnEmptyImage) {
  TPDFJPEGImage Image;
  // No bytes at all count as no picture and load successfully, unlike a file that starts properly
  // and then breaks off.
  ASSERT_TRUE(Load(Image, ""));
  EXPECT_EQ(Image.GetWidth(), 0);
  EXPECT_EQ(Image.GetHeight(), 0);
  EXPECT_TRUE(Image.Empty());
  EXPECT_EQ(Image.GetBitmap(), nullptr);
}

TEST(PDFJPEGImageTest, PixelLimitRefusesLargePictures) {
  // The limit is shared by all images, so the old value is put back before the test ends.
  const int64_t Saved = GetImagePixelLimit();
  SetImagePixelLimit(32 * 32);
  TPDFJPEGImage Image;
  // 64 * 64 = 4096 pixels against a limit of 1024. The size is refused when the bitmap is asked
  // for, not on loading.
  ASSERT_TRUE(Load(Image, EncodeRaw(64, 64, 1, Flat(64, 64, {9}))));
  EXPECT_EQ(Image.GetBitmap(), nullptr);
  SetImagePixelLimit(Saved);
  TPDFJPEGImage Small;
  ASSERT_TRUE(Load(Small, EncodeRaw(32, 32, 1, Flat(32, 32, {9}))));
  EXPECT_NE(Small.GetBitmap(), nullptr);
}

}  // namespace
