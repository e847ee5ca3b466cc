// Image objects from image files: the XObject each kind of file becomes.
#include "pdf/content/PDFImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "pdf/content/PDFGifImage.h"
#include "pdf/content/PDFImageTestSupport.h"
#include "pdf/content/PDFJpegImage.h"
#include "pdf/content/PDFPngImage.h"
#include "pdf/content/TIFFTestSupport.h"
#include "pdf/core/PDFFilters.h"
#include "support/TestCorpus.h"

using namespace zembra;
using imagetest::Hex;
using imagetest::TImageDoc;

namespace {

// An object's text on one line.
ByteString OneLine(const TPDFObject* O) {
  // A null object gives an empty string, so a missing dictionary entry fails a comparison instead
  // of crashing the test. Each newline becomes one space and trailing spaces go, which is why the
  // expected dictionaries are written with single spaces and no tail.
  ByteString S = O ? O->Output() : ByteString();
  std::replace(S.begin(), S.end(), '\n', ' ');
  while (!S.empty() && S.back() == ' ') S.pop_back();
  return S;
}

// A file that can't be opened yields an empty string, not an error. The tests that read the corpus
// therefore run TREVALO_SKIP_WITHOUT_CORPUS first; without it they would fail on empty input.
ByteString CorpusFile(const std::string& ARelative) {
  std::ifstream In(std::string(TREVALO_CORPUS_DIR) + "/images/" + ARelative, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

// The stream is local and gone when this returns, so whatever a test checks afterwards must
// already be held by the image or the document. The result is 1 when an image was made and 0 when
// it was refused.
int32_t Make(TImageDoc& /*ADoc*/, TPDFImage& AImage, const ByteString& AFile, int32_t AOptions = 0) {
  TMemoryStream In(AFile);
  return AImage.NewImageFromStream(In, AOptions);
}

// A JPEG header: SOI, optional segments, SOF0 with the size and components.
ByteString JPEGHeader(int32_t AWidth, int32_t AHeight, int32_t AComponents, const ByteString& ASegments = "") {
  // ASegments goes between SOI and the frame header, where APPn and comment segments belong. No
  // scan follows the frame header, so these files can be measured and embedded but hold no
  // picture.
  ByteString S = "\xFF\xD8" + ASegments;
  ByteString Sof = "\xFF\xC0";
  // The length field counts itself but not the two marker bytes. With 3 components it is 8 + 9 =
  // 17, and the whole file is 2 + 2 + 17 + 2 = 23 bytes. The expected /Length values follow from
  // this sum.
  const int32_t Len = 8 + 3 * AComponents;
  Sof += char(Len >> 8);
  Sof += char(Len & 0xFF);
  Sof += char(8);
  // Height comes before width in a frame header, both high byte first. Swapping them would go
  // unnoticed with square sizes, so most cases use unequal ones.
  Sof += char(AHeight >> 8);
  Sof += char(AHeight & 0xFF);
  Sof += char(AWidth >> 8);
  Sof += char(AWidth & 0xFF);
  Sof += char(AComponents);
  // The explicit count of 3 keeps the final zero byte, which a plain C string would lose. All
  // components share the same id.
  for (int32_t i = 0; i < AComponents; ++i) Sof += ByteString("\x01\x11\x00", 3);
  return S + Sof + "\xFF\xD9";
}

// Builds an 18-byte APP0 segment: 11 fixed bytes, the unit, two big-endian densities and an empty
// thumbnail size. Its length field says 16 because the marker isn't counted. Added to the 23-byte
// RGB header it gives the 41 expected as /Length.
ByteString JFIF(uint8_t AUnits, uint16_t AX, uint16_t AY) {
  ByteString S("\xFF\xE0\x00\x10JFIF\x00\x01\x02", 11);
  S += char(AUnits);
  S += char(AX >> 8);
  S += char(AX & 0xFF);
  S += char(AY >> 8);
  S += char(AY & 0xFF);
  S += ByteString(2, '\0');
  return S;
}

}  // namespace

// ---------------------------------------------------------------------------

TEST(TPDFImage, DetectsKindsByTheirFirstBytes) {
  ByteString WMF("\xD7\xCD\xC6\x9A", 4);
  WMF += ByteString(16, '\0');
  // The checksum is the XOR of the first ten little-endian words. Here the zeros add nothing, so
  // it is 0xCDD7 ^ 0x9AC6 = 0x5711, stored as 11 57. The casts through uint8_t stop bytes above
  // 0x7F from being sign-extended into the high half.
  uint16_t Sum = 0;
  for (int i = 0; i < 10; ++i) Sum ^= uint16_t(uint8_t(WMF[2 * i]) | (uint8_t(WMF[2 * i + 1]) << 8));
  WMF += char(Sum & 0xFF);
  WMF += char(Sum >> 8);
  // An EMF is told by two places: the record type 1 at the start and the signature at offset 40.
  // The buffer must therefore reach well past the first bytes.
  ByteString EMF(100, '\0');
  EMF[0] = 1;
  EMF.replace(40, 4, " EMF");
  // The two BM heads differ only in byte 6, a reserved field of the BMP header. A nonzero value
  // there turns the answer into itUnknown, so the letters BM alone don't make a bitmap. GIF90a
  // likewise shows that the version digits count.
  const struct {
    ByteString Head;
    TPDFImageType Type;
  } Cases[] = {
      {WMF, itWMF},
      {EMF, itEMF},
      {ByteString("BM\0\0\0\0\0\0\0\0xxxx", 14), itBMP},
      {ByteString("BM\0\0\0\0\1\0\0\0xxxx", 14), itUnknown},
      {"\xFF\xD8\xFF", itJPEG},
      {"MM\0*", itTIFF},
      {"II*\0", itTIFF},
      {ByteString(kPNGSignature, 8), itPNG},
      {"GIF87a..", itGIF},
      {"GIF89a..", itGIF},
      {"GIF90a..", itUnknown},
      {"", itUnknown},
  };
  for (const auto& C : Cases) {
    TMemoryStream In(C.Head);
    // Detection starts from position 1 where the head is long enough. It must look at the
    // beginning of the stream regardless, and leave the position at 0 so that a loader can read on
    // from there.
    In.SetPosition(1 < C.Head.size() ? 1 : 0);
    EXPECT_EQ(TPDFImage::DetectImageType(In), C.Type) << Hex(C.Head.substr(0, 8));
    EXPECT_EQ(In.GetPosition(), 0);
  }
}

TEST(TPDFImage, NothingIsMadeWithoutTheRegistrationEvent) {
  // With false the structure has no OnNewIndObj handler, so nothing can give the image an object
  // number. The same kind of file succeeds in the next test, which leaves the missing handler as
  // the cause of the 0.
  TImageDoc Doc(false);
  TPDFImage Image(&Doc.S, "Im");
  EXPECT_EQ(Make(Doc, Image, JPEGHeader(4, 3, 3)), 0);
  EXPECT_EQ(Image.GetIndRef(), nullptr);
}

// ---- JPEG

TEST(TPDFImage, JPEGBecomesADCTImageWithItsColourSpace) {
  // The unit is translated on the way: JFIF unit 1, dots per inch, is reported as 2 by
  // GetDPIUnits, and a file without a JFIF segment reports 0. Four components also get an
  // inverting /Decode array, which the one- and three-component files don't.
  const struct {
    ByteString File;
    ByteString Dict;
    int32_t Units, HDPI;
  } Cases[] = {
      {JPEGHeader(4, 3, 1),
       "<< /Type /XObject /Subtype /Image /Width 4 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8 "
       "/Filter /DCTDecode /Length 17 >>",
       0, 0},
      {JPEGHeader(4, 3, 3, JFIF(1, 300, 300)),
       "<< /Type /XObject /Subtype /Image /Width 4 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
       "/Filter /DCTDecode /Length 41 >>",
       2, 300},
      {JPEGHeader(4, 3, 4),
       "<< /Type /XObject /Subtype /Image /Width 4 /Height 3 /ColorSpace /DeviceCMYK /Decode [ 1 0 1 0 1 0 1 0 ] "
       "/BitsPerComponent 8 /Filter /DCTDecode /Length 26 >>",
       0, 0},
  };
  for (const auto& C : Cases) {
    // A new document for each case makes numbering start again at 1, so the object count below
    // belongs to this file alone. It is declared before the image, which is given a pointer to its
    // structure, and so outlives it.
    TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im");
    ASSERT_EQ(Make(Doc, Image, C.File), 1);
    EXPECT_EQ(Image.GetImageType(), itJPEG);
    EXPECT_EQ(Image.GetWidth(), 4);
    EXPECT_EQ(Image.GetHeight(), 3);
    EXPECT_EQ(OneLine(Image.GetImageDictionary()), C.Dict);
    EXPECT_EQ(Image.GetDPIUnits(), C.Units);
    EXPECT_EQ(Image.GetHorizontalDPI(), C.HDPI);
    ASSERT_EQ(Doc.Objects.size(), 1u);
    EXPECT_EQ(Doc.StreamOf(Image.GetIndRef())->Stream(), C.File);  // the bytes unchanged
  }
}

// The inputs are an image that ends at once, one with a JFIF segment but no frame, one of zero
// width, and a frame header cut off at its start. Refusal has to come before registration, since
// no object may be left behind.
TEST(TPDFImage, JPEGWithoutAFrameHeaderIsRefused) {
  for (const ByteString& File : {ByteString("\xFF\xD8\xFF\xD9"), ByteString("\xFF\xD8") + JFIF(1, 72, 72),
                                 JPEGHeader(0, 3, 3), ByteString("\xFF\xD8\xFF\xC0\x00")}) {
    TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im");
    EXPECT_EQ(Make(Doc, Image, File), 0) << Hex(File);
    EXPECT_TRUE(Doc.Objects.empty());
  }
}

TEST(TPDFImage, JPEGInfoReadsSizeAndDensity) {
  // The sizes need both bytes of their fields, 640 being 0x0280, so a wrong byte order would show.
  // Unit 2 means dots per centimetre; ReadJPEGInfo hands out the unit and densities as stored,
  // without converting them to inches.
  TMemoryStream In(JPEGHeader(640, 480, 3, JFIF(2, 118, 59)));
  const TJPEGInfo Info = TPDFImage::ReadJPEGInfo(In);
  EXPECT_EQ(Info.Width, 640);
  EXPECT_EQ(Info.Height, 480);
  EXPECT_EQ(Info.Components, 3);
  EXPECT_EQ(Info.Units, 2);
  EXPECT_EQ(Info.XDensity, 118);
  EXPECT_EQ(Info.YDensity, 59);
  TMemoryStream NotJPEG(ByteString("GIF89a"));
  // Units is -1 for a stream that isn't a JPEG. A JPEG without density information gives -1 too,
  // as the next test shows, so this value alone doesn't tell the two apart.
  EXPECT_EQ(TPDFImage::ReadJPEGInfo(NotJPEG).Units, -1);
}

namespace {

// A memory stream that notes how far into it anything was read.
class TReachStream final : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  // The position after the base class has read is the end of that read. Taking the maximum keeps
  // the furthest point even when the reader later seeks back, as ReadJPEGInfo does to return to 0.
  int64_t Read(void* ABuffer, int64_t ACount) override {
    const int64_t N = TMemoryStream::Read(ABuffer, ACount);
    Reach = std::max(Reach, GetPosition());
    return N;
  }
  int64_t Reach = 0;
};

// The length includes its own two bytes, so a body of 9000 gives 9002. Bodies over 65533 bytes
// don't fit the 16-bit field, and the casts would silently drop the upper bits.
ByteString Segment(uint8_t AMarker, const ByteString& ABody) {
  const size_t L = ABody.size() + 2;
  return ByteString{char(0xFF), char(AMarker), char(L >> 8), char(L & 0xFF)} + ABody;
}

}  // namespace

// The markers are read a window at a time: segments that cross windows,
// fill bytes, stray bytes and restart markers between segments, and
// segments cut short by the end of the file.
TEST(TPDFImage, JPEGInfoFromMarkersAcrossWindows) {
  // One megabyte makes the limit on Reach below meaningful: the latest frame header begins at
  // offset 9006, well under 24 KiB, while a reader that ran on to the end would go far over. The
  // filler contains no 0xFF and so can't be taken for a marker.
  const ByteString Tail = ByteString(1 << 20, '\x55');  // entropy-coded data after the frame header
  // A TIFF directory of width, height and 150 pixels an inch across, as an
  // Exif segment carries it; what the TIFF reader makes of it is expected.
  const ByteString Tiff("\x4D\x4D\x00\x2A\x00\x00\x00\x08\x00\x03\x01\x00\x00\x03\x00\x00\x00\x01\x00\x10\x00\x00\x01\x01\x00\x03\x00\x00\x00\x01\x00\x10\x00\x00\x01\x1A\x00\x05\x00\x00\x00\x01\x00\x00\x00\x32\x00\x00\x00\x00\x00\x00\x00\x96\x00\x00\x00\x01", 58);
  TPDFTIFF ExifTIFF;
  ExifTIFF.LoadFromString(Tiff);
  // The page must exist before its details are asked for, otherwise the expected XRes would rest
  // on a failed load. Page numbers start at 1.
  ASSERT_GT(ExifTIFF.GetPageCount(), 0);
  TTIFFPage ExifPage;
  ExifTIFF.GetPageInfo(1, ExifPage);
  // The count of 6 keeps the two zero bytes that end the Exif identifier. The TIFF data must
  // follow directly after them.
  const ByteString Exif = ByteString("Exif\0\0", 6) + Tiff;
  struct TCase {
    const char* Name;
    ByteString File;
    int32_t Width, Height, Components, Units, XDensity;
  };
  // In the window edge case JFIF begins at 2 + 4 + 4090 = 4096. The stray bytes case supplies its
  // own SOI, so substr(2) drops the second one. Where no complete frame header is found, the size
  // is 0 x 0 but Components is still 3. In the last case JFIF has unit 0, so the unit and density
  // come from Exif instead.
  const TCase Cases[] = {
      {"plain", JPEGHeader(640, 480, 3) + Tail, 640, 480, 3, -1, 0},
      {"after a long segment", JPEGHeader(33, 44, 1, Segment(0xE2, ByteString(9000, 'x'))) + Tail, 33, 44, 1, -1, 0},
      {"JFIF across a window edge", JPEGHeader(5, 6, 3, Segment(0xFE, ByteString(4090, 'c')) + JFIF(1, 300, 200)),
       5, 6, 3, 1, 300},
      {"fill and stray bytes", ByteString("\xFF\xD8\x00\x12\xFF\xFF\xFF\xD0", 8) + JPEGHeader(7, 8, 4).substr(2), 7,
       8, 4, -1, 0},
      {"frame header cut short", ByteString("\xFF\xD8\xFF\xC0\x00\x11\x08\x00", 8), 0, 0, 3, -1, 0},
      {"segment longer than the file", ByteString("\xFF\xD8\xFF\xE2\x40\x00" "abc", 9), 0, 0, 3, -1, 0},
      {"Exif after JFIF without units", JPEGHeader(9, 9, 3, JFIF(0, 1, 1) + Segment(0xE1, Exif)), 9, 9, 3, 1,
       ExifPage.XRes},
  };
  for (const TCase& C : Cases) {
    TReachStream In(C.File);
    const TJPEGInfo Info = TPDFImage::ReadJPEGInfo(In);
    EXPECT_EQ(Info.Width, C.Width) << C.Name;
    EXPECT_EQ(Info.Height, C.Height) << C.Name;
    EXPECT_EQ(Info.Components, C.Components) << C.Name;
    EXPECT_EQ(Info.Units, C.Units) << C.Name;
    EXPECT_EQ(Info.XDensity, C.XDensity) << C.Name;
    EXPECT_EQ(In.GetPosition(), 0) << C.Name;
    // Nothing much beyond the frame header is read.
    EXPECT_LT(In.Reach, 24 * 1024) << C.Name;
  }
}

TEST(TPDFImage, KeepsTheSourceBytesOnlyWhenAsked) {
  const ByteString File = JPEGHeader(2, 2, 3);
  for (bool Need : {false, true}) {
    TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im");
    // The choice must be made before loading, because the source stream is gone afterwards.
    // Without it GetImageData is empty, and SaveToStream returns false and writes nothing.
    Image.SetNeedData(Need);
    ASSERT_EQ(Make(Doc, Image, File), 1);
    EXPECT_EQ(Image.GetImageData(), Need ? File : ByteString());
    TMemoryStream Out;
    EXPECT_EQ(Image.SaveToStream(Out), Need);
    EXPECT_EQ(Out.DataString(), Need ? File : ByteString());
  }
}

// ---- PNG

TEST(TPDFImage, PNGKindsAndOptionsGiveTheirStreams) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  // The same file is loaded with different options to separate their effects. Options 2, 5 and 6
  // add a soft mask, 3 and 5 bring 16-bit samples down to 8, and 6 keeps all 16. Option 1 turns
  // the RGB file with alpha into a single gray stream. Option 0 drops the alpha without a mask.
  const struct {
    const char* File;
    int32_t Options;
    const char* ColorSpace;  // of the main stream
    int32_t Bits;
    bool SMask;
    bool Contains16Bit;
  } Cases[] = {
      {"basn0g08.png", 0, "/DeviceGray", 8, false, false},
      {"basn2c08.png", 0, "/DeviceRGB", 8, false, false},
      {"basn2c16.png", 0, "/DeviceRGB", 16, false, true},
      {"basn2c16.png", 3, "/DeviceRGB", 8, false, false},
      {"basn0g01.png", 0, "/DeviceGray", 1, false, false},
      {"basn6a08.png", 0, "/DeviceRGB", 8, false, false},
      {"basn6a08.png", 2, "/DeviceRGB", 8, true, false},
      {"basn6a08.png", 6, "/DeviceRGB", 8, true, false},
      {"basn6a16.png", 6, "/DeviceRGB", 16, true, true},
      {"basn6a16.png", 5, "/DeviceRGB", 8, true, false},
      {"basn6a08.png", 1, "/DeviceGray", 8, false, false},
      {"basn4a08.png", 4, "/DeviceGray", 8, false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.File) + " options " + std::to_string(C.Options));
    TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im");
    ASSERT_EQ(Make(Doc, Image, CorpusFile(std::string("pngsuite/") + C.File), C.Options), 1);
    EXPECT_EQ(Image.GetImageType(), itPNG);
    EXPECT_EQ(Image.GetWidth(), 32);
    EXPECT_EQ(Image.GetHeight(), 32);
    EXPECT_EQ(Image.GetDPIUnits(), 2);
    // This describes the samples written, not the source: basn2c16 with option 3 expects false
    // although the file has 16 bits.
    EXPECT_EQ(Image.GetContains16Bit(), C.Contains16Bit);
    TPDFDictionary* D = Image.GetImageDictionary();
    EXPECT_EQ(OneLine(D->EntryFor("ColorSpace")), C.ColorSpace);
    EXPECT_EQ(D->IntegerFor("BitsPerComponent", 0), C.Bits);
    EXPECT_EQ(OneLine(D->EntryFor("Filter")), "/FlateDecode");
    EXPECT_EQ(OneLine(D->EntryFor("Type")), "/XObject");
    EXPECT_EQ(OneLine(D->EntryFor("Subtype")), "/Image");
    TPDFObject* SMask = D->EntryFor("SMask");
    EXPECT_EQ(SMask != nullptr, C.SMask);
    // The soft mask is a second registered object that the main dictionary refers to, hence two
    // objects with a mask and one without.
    EXPECT_EQ(Doc.Objects.size(), C.SMask ? 2u : 1u);
    if (SMask) {
      // The entry is an indirect reference held as a plain object. StreamOf casts it and looks it
      // up by number, giving null for anything that isn't a reference to a registered stream.
      TPDFStream* Alpha = Doc.StreamOf(SMask);
      ASSERT_NE(Alpha, nullptr);
      EXPECT_EQ(OneLine(Alpha->Dictionary()->EntryFor("ColorSpace")), "/DeviceGray");
      EXPECT_EQ(Alpha->Dictionary()->IntegerFor("Width", 0), 32);
    }
    // The samples decode to whole rows of the picture.
    TPDFStream* Main = Doc.StreamOf(Image.GetIndRef());
    const int Comps = ByteString(C.ColorSpace) == "/DeviceRGB" ? 3 : 1;
    // Rows are rounded up to whole bytes before multiplying by 32 rows. One-bit gray gives (32 +
    // 7) / 8 = 4 bytes a row and 128 in all; 16-bit RGB gives 192 and 6144. The sum has no room
    // for a filter byte per row, so decoding must also have undone any PNG predictor.
    EXPECT_EQ(Main->GetDecodedStream().size(), size_t((32 * Comps * C.Bits + 7) / 8 * 32));
  }
}

TEST(TPDFImage, PNGPaletteBecomesAnIndexedSpaceAndPredictorParmsMatchTheData) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  ASSERT_EQ(Make(Doc, Image, CorpusFile("pngsuite/basn3p08.png")), 1);
  TPDFDictionary* D = Image.GetImageDictionary();
  const ByteString CS = OneLine(D->EntryFor("ColorSpace"));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // palette bytes after the bracket are left open; 255 is the highest index, not the number of
  // entries.
  EXPECT_EQ(CS.rfind("[ /Indexed /DeviceRGB 255 <", 0), 0u) << CS;
  // The parameters are compared only if present, so a stream written without a predictor passes as
  // well. When they are there, /Columns must equal the width of 32, or the rows would be decoded
  // at the wrong length. The indexed form omits /Colors, the gray one below states 1.
  if (TPDFObject* Parms = D->EntryFor("DecodeParms")) {
    EXPECT_EQ(OneLine(Parms), "<< /Predictor 15 /BitsPerComponent 8 /Columns 32 >>");
  }
  TImageDoc Doc2;
  TPDFImage Gray(&Doc2.S, "Im");
  ASSERT_EQ(Make(Doc2, Gray, CorpusFile("pngsuite/basn0g08.png")), 1);
  if (TPDFObject* Parms = Gray.GetImageDictionary()->EntryFor("DecodeParms")) {
    EXPECT_EQ(OneLine(Parms), "<< /Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns 32 >>");
  }
}

TEST(TPDFImage, PNGWithoutTheNeededDataIsRefused) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  // The cut at 40 bytes keeps the 8-byte signature and the 25-byte IHDR chunk, so the size is
  // known but no pixels are. The other refusals depend on the option: 1 and 4 need an alpha
  // channel, which an RGB file lacks.
  const struct {
    ByteString File;
    int32_t Options;
  } Cases[] = {
      {CorpusFile("pngsuite/basn2c08.png"), 1},  // no alpha to draw
      {CorpusFile("pngsuite/basn2c08.png"), 4},
      {CorpusFile("pngsuite/basn2c08.png"), 7},  // no such option
      {CorpusFile("pngsuite/basn2c08.png").substr(0, 40), 0},  // no image data
      {ByteString(kPNGSignature, 8), 0},
  };
  for (const auto& C : Cases) {
    TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im");
    EXPECT_EQ(Make(Doc, Image, C.File, C.Options), 0) << C.Options;
    EXPECT_TRUE(Doc.Objects.empty());
  }
}

// ---- GIF

TEST(TPDFImage, GIFBecomesCompressedRGBSamples) {
  // Two of the six pixels are set; the other four are expected to be white, the colour SetSize
  // leaves. Three colours fit a GIF palette, so writing and reading back must lose nothing.
  TPDFBitmap24 Bitmap;
  ASSERT_TRUE(Bitmap.SetSize(3, 2));
  Bitmap.SetPixel(0, 0, 255, 0, 0);
  Bitmap.SetPixel(2, 1, 0, 0, 255);
  TPDFGIFWriter Writer;
  Writer.Assign(Bitmap);
  TMemoryStream GIF;
  ASSERT_TRUE(Writer.SaveToStream(GIF));
  TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  ASSERT_EQ(Make(Doc, Image, GIF.DataString()), 1);
  // Character 120 falls inside the word Length, so the compressed size, which depends on the
  // compressor, isn't compared.
  EXPECT_EQ(OneLine(Image.GetImageDictionary()).substr(0, 120),
            ByteString("<< /Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                       "/Filter /FlateDecode /Length ")
                .substr(0, 120));
  EXPECT_EQ(Hex(Doc.StreamOf(Image.GetIndRef())->GetDecodedStream()),
            ByteString("FF0000") + "FFFFFF" + "FFFFFF" + "FFFFFF" + "FFFFFF" + "0000FF");
}

TEST(TPDFImage, GIFWithATransparentIndexPaintsItsColour) {
  // 2 x 1, palette red and green, index 1 transparent: no mask is made.
  const ByteString GIF(
      "GIF89a\x02\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\xFF\x00"
      "!\xF9\x04\x01\x00\x00\x01\x00"
      ",\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x0A\x00;",
      43);
  TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  ASSERT_EQ(Make(Doc, Image, GIF), 1);
  EXPECT_FALSE(Image.GetImageDictionary()->Has("Mask"));
  EXPECT_FALSE(Image.GetImageDictionary()->Has("SMask"));
  // Two pixels of three bytes each. The size shows that the transparent pixel still takes its
  // place in the samples.
  EXPECT_EQ(Doc.StreamOf(Image.GetIndRef())->GetDecodedStream().size(), 6u);
}

// ---- Bitmaps

TEST(TPDFImage, BitmapFormatsBecomeTheirSamples) {
  using imagetest::BottomUp;
  using imagetest::MakeBMP;
  using imagetest::TBmpSpec;
  // The defaults of TBmpSpec make this a 1 x 1 bitmap of 24 bits. BMP stores blue, green, red, so
  // the bytes 00 00 FF must come out as FF0000. The resolution of 3780 per metre times 0.0254 is
  // 96.01, checked as 96 at the end.
  TBmpSpec Red;
  Red.PixelData = BottomUp({ByteString("\x00\x00\xFF", 3)});
  Red.PelsPerMeter = 3780;
  TBmpSpec Mono;
  Mono.Width = 10;
  Mono.Height = 2;
  Mono.Bits = 1;
  Mono.Palette = {0x000000, 0xFFFFFF};
  // Ten pixels take two bytes, which BottomUp pads to four and writes last row first. The expected
  // F0C00F00 has the padding removed and the top row first again.
  Mono.PixelData = BottomUp({ByteString("\xF0\xC0", 2), ByteString("\x0F\x00", 2)});
  // The pixel bytes stay the same and only the palette order changes. The samples must therefore
  // be identical, with /Decode [ 1 0 ] carrying the reversal.
  TBmpSpec MonoReversed = Mono;
  MonoReversed.Palette = {0xFFFFFF, 0x000000};
  // With colours other than black and white, one bit can't stay a gray sample and is expanded to
  // RGB. The byte 0x40 is binary 01 followed by zeros: index 0 gives FF0000, index 1 gives 0000FF.
  TBmpSpec TwoColours = Mono;
  TwoColours.Width = 2;
  TwoColours.Height = 1;
  TwoColours.Palette = {0xFF0000, 0x0000FF};
  TwoColours.PixelData = BottomUp({ByteString("\x40", 1)});
  TBmpSpec GrayRamp;
  GrayRamp.Width = 3;
  GrayRamp.Bits = 8;
  // Entry i is the gray level i in all three channels, for example 0x808080 at 0x80. Each index
  // then equals its level, so the stored bytes serve directly as gray samples.
  for (uint32_t i = 0; i < 256; ++i) GrayRamp.Palette.push_back(i * 0x010101);
  GrayRamp.PixelData = BottomUp({ByteString("\x00\x80\xFF", 3)});
  TBmpSpec Paletted = GrayRamp;
  // One entry off the ramp is enough to lose the gray form. All three pixels are then looked up in
  // the palette, and the middle one becomes 123456.
  Paletted.Palette[0x80] = 0x123456;

  const struct {
    const char* Name;
    TBmpSpec Spec;
    ByteString Head;  // the dictionary up to its Length
    ByteString Samples;
  } Cases[] = {
      {"24-bit", Red,
       "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length",
       "FF0000"},
      {"1-bit black first", Mono,
       "<< /Type /XObject /Subtype /Image /Width 10 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 "
       "/Decode [ 0 1 ] /Length",
       "F0C00F00"},
      {"1-bit white first", MonoReversed,
       "<< /Type /XObject /Subtype /Image /Width 10 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 "
       "/Decode [ 1 0 ] /Length",
       "F0C00F00"},
      {"1-bit colours", TwoColours,
       "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length",
       "FF00000000FF"},
      {"8-bit grey ramp", GrayRamp,
       "<< /Type /XObject /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length",
       "0080FF"},
      {"8-bit palette", Paletted,
       "<< /Type /XObject /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length",
       "000000123456FFFFFF"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im");
    ASSERT_EQ(Make(Doc, Image, MakeBMP(C.Spec)), 1);
    EXPECT_EQ(Image.GetImageType(), itBMP);
    const ByteString Dict = OneLine(Image.GetImageDictionary());
    EXPECT_EQ(Dict.substr(0, C.Head.size()), C.Head);
    EXPECT_EQ(Hex(Doc.StreamOf(Image.GetIndRef())->Stream()), C.Samples);
  }
  TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  ASSERT_EQ(Make(Doc, Image, MakeBMP(Red)), 1);
  EXPECT_EQ(Image.GetHorizontalDPI(), 96);
  EXPECT_EQ(Image.GetVerticalDPI(), 96);
}

TEST(TPDFImage, CompressionAppliesFlateAndKeepsTheDecodeLast) {
  imagetest::TBmpSpec Mono;
  Mono.Width = 8;
  Mono.Bits = 1;
  Mono.Palette = {0, 0xFFFFFF};
  Mono.PixelData = imagetest::BottomUp({ByteString("\xA5", 1)});
  TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  // Both settings are made before loading, when the stream and the kept copy are built.
  Image.SetCompress(1);
  Image.SetNeedData(true);
  ASSERT_EQ(Make(Doc, Image, imagetest::MakeBMP(Mono)), 1);
  const ByteString Dict = OneLine(Image.GetImageDictionary());
  EXPECT_NE(Dict.find("/BitsPerComponent 1 /Filter /FlateDecode /Decode [ 0 1 ]"), ByteString::npos) << Dict;
  EXPECT_EQ(Hex(Doc.StreamOf(Image.GetIndRef())->GetDecodedStream()), "A5");
  // The kept data is the bitmap as a BMP file, which reads back the same.
  TPDFDIBitmap Back;
  ASSERT_TRUE(Back.LoadFromString(Image.GetImageData()));
  EXPECT_EQ(Back.GetPixelFormat(), pf1bit);
  EXPECT_EQ(Back.ScanLine(0)[0], 0xA5);
}

TEST(TPDFImage, PageCountsOfImageFiles) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  tifftest::TTiffBuilder B;
  // Three directories of one 1 x 1 pixel each, using the tags for size, bits, compression,
  // photometric kind and strip. The page count should equal the number of directories.
  for (int i = 0; i < 3; ++i) {
    const uint32_t Off = B.AddData("\0");
    B.AddIFD({B.Long(256, {1}), B.Long(257, {1}), B.Short(258, {8}), B.Short(259, {1}), B.Short(262, {1}),
              B.Long(273, {Off}), B.Long(279, {1})});
  }
  // Counting asks different things of different kinds: a JPEG needs a frame header to count as 1,
  // while the six letters of a GIF signature are enough. Zero stands for a file that offers no
  // page.
  const struct {
    ByteString File;
    int32_t Pages;
  } Cases[] = {
      {B.Data(), 3},
      {JPEGHeader(3, 3, 3), 1},
      {"\xFF\xD8\xFF\xD9", 0},
      {CorpusFile("pngsuite/basn0g08.png"), 1},
      {"GIF89a", 1},
      {imagetest::MakeBMP({}), 0},  // no pixel data
      {ByteString(100, '\0').replace(0, 1, "\1").replace(40, 4, " EMF"), 0},
  };
  for (const auto& C : Cases) {
    TMemoryStream In(C.File);
    EXPECT_EQ(TPDFImage::GetImageStreamPageCount(In), C.Pages) << Hex(C.File.substr(0, 8));
  }
}

TEST(TPDFImage, MetafilesAnswerFailure) {
  TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  ByteString EMF(100, '\0');
  EMF[0] = 1;
  EMF.replace(40, 4, " EMF");
  // DetectImageType recognises this same header as itEMF, so the 0 comes from making the image and
  // not from an unknown kind. The direct call fails too, and neither leaves an object registered.
  EXPECT_EQ(Make(Doc, Image, EMF), 0);
  TMemoryStream In(EMF);
  EXPECT_FALSE(Image.NewEMFFromStream(In, 0, 0));
  EXPECT_TRUE(Doc.Objects.empty());
}

// A negative option draws page -Options through the raster device into a
// 24-bit bitmap; a page the file does not have makes nothing.
TEST(TPDFImage, TIFFPageRasterisedWithANegativeOption) {
  tifftest::TTiffBuilder B;
  const uint32_t Off = B.AddData("\x40");
  B.AddIFD({B.Long(256, {1}), B.Long(257, {1}), B.Short(258, {8}), B.Short(259, {1}), B.Short(262, {1}),
            B.Long(273, {Off}), B.Long(279, {1})});
  {
    TImageDoc Doc;
    TPDFImage Image(&Doc.S, "Im");
    // The file has one page, so -2 asks for a page past the end. The block gives this attempt its
    // own document, separate from the successful one.
    EXPECT_EQ(Make(Doc, Image, B.Data(), -2), 0);
    EXPECT_TRUE(Doc.Objects.empty());
  }
  TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  ASSERT_EQ(Make(Doc, Image, B.Data(), -1), 1);
  EXPECT_EQ(Image.GetWidth(), 1);
  EXPECT_EQ(Image.GetHeight(), 1);
  // The source is an 8-bit gray picture, but drawing it into a 24-bit bitmap makes the result RGB.
  EXPECT_EQ(OneLine(Image.GetImageDictionary()->EntryFor("ColorSpace")), "/DeviceRGB");
  EXPECT_TRUE(Image.GDIPlusSettings.Smoothing && Image.GDIPlusSettings.ProcessNullPath);
}

TEST(TPDFImage, OCGAndPopulate) {
  TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  ASSERT_EQ(Make(Doc, Image, JPEGHeader(2, 2, 3)), 1);
  // Object 9 isn't registered in this document. The reference is written into the dictionary as it
  // is given.
  Image.SetOCG(Doc.S.NewIndirectRef(9, 0));
  EXPECT_EQ(OneLine(Image.GetImageDictionary()->EntryFor("OC")), "9 0 R");
  TPDFImage Bound(&Doc.S, "Im2");
  // The first image was registered as number 1, so this binds a second image to the same object:
  // both return the same dictionary pointer, and a change through one shows in the other. The size
  // comes from the arguments, so the width is 7 although the dictionary was made for 2.
  Bound.Populate(1, 0, 7, 8);
  EXPECT_EQ(Bound.GetImageDictionary(), Image.GetImageDictionary());
  EXPECT_EQ(Bound.GetWidth(), 7);
  TPDFImage Missing(&Doc.S, "Im3");
  // The lookup handler returns null for number 50. The image must still have a dictionary
  // afterwards, so callers can use it without a null test.
  Missing.Populate(50, 0, 1, 1);
  EXPECT_NE(Missing.GetImageDictionary(), nullptr);
}
