// Image objects after they were made: masks, inversion, grey conversion,
// clearing, the geospatial dictionaries and saving the source bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFImageTestSupport.h"
#include "pdf/content/PDFJpegImage.h"
#include "pdf/core/PDFFilters.h"

using namespace zembra;
using imagetest::Hex;
using imagetest::TImageDoc;

namespace {

// A null object gives empty text, so an absent key can be compared with "" in the tables below.
ByteString OneLine(const TPDFObject* O) {
  ByteString S = O ? O->Output() : ByteString();
  std::replace(S.begin(), S.end(), '\n', ' ');
  while (!S.empty() && S.back() == ' ') S.pop_back();
  return S;
}

// An image made from a BMP of the given pixels (one row, 24 bits).
struct TMadeImage {
  // Doc must stay ahead of Image: members are built in this order and Image receives a pointer
  // into Doc, which also has to outlive it.
  TImageDoc Doc;
  TPDFImage Image{&Doc.S, "Im"};
  // The row holds three bytes a pixel in BMP order, blue, green, red, so 00 00 FF is a red pixel.
  explicit TMadeImage(const ByteString& ABGRRow, int32_t AWidth) {
    imagetest::TBmpSpec Spec;
    Spec.Width = AWidth;
    Spec.PixelData = imagetest::BottomUp({ABGRRow});
    TMemoryStream In(imagetest::MakeBMP(Spec));
    // The check is non-fatal because GoogleTest's fatal assertions cannot be used in a
    // constructor.
    EXPECT_EQ(Image.NewImageFromStream(In, 0), 1);
  }
  TPDFDictionary* Dict() { return Image.GetImageDictionary(); }
  ByteString Key(const char* AKey) { return OneLine(Dict()->EntryFor(AKey)); }
};

}  // namespace

TEST(TPDFImageMasks, ColourKeyMasksByDepthAndSpace) {
  // Limits are clamped to 0 to 1, scaled by the highest sample value and rounded, with halves
  // going to the even number: 0.5 * 255 = 127.5 becomes 128, but 0.3 * 255 = 76.5 becomes 76. Grey
  // uses the first of the three values only. An empty Mask means that no entry is written.
  const struct {
    const char* Name;
    const char* Bits;
    const char* Space;
    double From[3], To[3];
    ByteString Mask;
  } Cases[] = {
      {"RGB white", "8", "DeviceRGB", {1, 1, 1}, {1, 1, 1}, "[ 255 255 255 255 255 255 ]"},
      {"RGB clamped and rounded", "8", "DeviceRGB", {-1, 0.5, 0.3}, {2, 0.502, 0.7}, "[ 0 255 128 128 76 178 ]"},
      {"grey takes red", "8", "DeviceGray", {0.2, 1, 1}, {0.4, 0, 0}, "[ 51 102 ]"},
      {"1 bit", "1", "DeviceGray", {1, 1, 1}, {1, 1, 1}, "[ 1 1 ]"},
      {"1 bit rounds", "1", "DeviceGray", {0.4, 0, 0}, {0.6, 0, 0}, "[ 0 1 ]"},
      {"16 bits unchanged", "16", "DeviceRGB", {1, 1, 1}, {1, 1, 1}, ""},
      {"CMYK at 8 bits unchanged", "8", "DeviceCMYK", {1, 1, 1}, {1, 1, 1}, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The pixel itself does not matter here, since depth and colour space are overwritten in the
    // dictionary before the mask is set.
    TMadeImage M(ByteString(3, '\0'), 1);
    M.Dict()->Add("BitsPerComponent", M.Doc.S.Decode(C.Bits));
    M.Dict()->Add("ColorSpace", M.Doc.S.NewName(C.Space));
    M.Image.SetImageMask(C.From[0], C.From[1], C.From[2], C.To[0], C.To[1], C.To[2]);
    EXPECT_EQ(M.Key("Mask"), C.Mask);
  }
  TMadeImage M(ByteString(3, '\0'), 1);
  // The four lower limits come first in the call and the four upper ones after them, while the
  // array pairs them by component: 0.1 and 0.9 become 26 and 230.
  M.Image.SetImageMaskCMYK(0, 0.1, 0.2, 0.3, 1, 0.9, 0.8, 0.7);
  EXPECT_EQ(M.Key("Mask"), "[ 0 255 26 230 51 204 76 178 ]");
}

TEST(TPDFImageMasks, MaskReferencesAndClearing) {
  TMadeImage M(ByteString(3, '\0'), 1);
  EXPECT_TRUE(M.Image.SetImageMaskFromImage(7, 0, mtStencilMask));
  EXPECT_TRUE(M.Image.SetImageMaskFromImage(8, 1, mtSoftMask));
  // An unknown type is refused without touching either key, so the two references set before it
  // must still be there below.
  EXPECT_FALSE(M.Image.SetImageMaskFromImage(9, 0, mtUnknown));
  EXPECT_EQ(M.Key("Mask"), "7 0 R");
  EXPECT_EQ(M.Key("SMask"), "8 1 R");
  M.Image.ClearImageMask();
  EXPECT_FALSE(M.Dict()->Has("Mask"));
  EXPECT_FALSE(M.Dict()->Has("SMask"));
}

TEST(TPDFImageMasks, MaskTypeFollowsTheDictionary) {
  // A stencil needs ImageMask true, no colour space, a depth of 1 or none, and a Decode array that
  // is absent or plainly reversed. The soft case is DeviceGray without a Mask entry. The other
  // rows each break one of these conditions.
  const struct {
    const char* Name;
    const char* Entries;  // replaces the dictionary
    TPDFMaskType Type;
  } Cases[] = {
      {"stencil", "<< /ImageMask true /BitsPerComponent 1 >>", mtStencilMask},
      {"stencil without depth", "<< /ImageMask true >>", mtStencilMask},
      {"stencil reversed", "<< /ImageMask true /Decode [ 1 0 ] >>", mtStencilMask},
      {"stencil odd decode", "<< /ImageMask true /Decode [ 0 0.5 ] >>", mtUnknown},
      {"stencil with colour space", "<< /ImageMask true /ColorSpace /DeviceGray >>", mtUnknown},
      {"stencil of 8 bits", "<< /ImageMask true /BitsPerComponent 8 >>", mtUnknown},
      {"soft", "<< /ColorSpace /DeviceGray /BitsPerComponent 8 >>", mtSoftMask},
      {"soft with a mask", "<< /ColorSpace /DeviceGray /Mask [ 0 1 ] >>", mtUnknown},
      {"RGB", "<< /ColorSpace /DeviceRGB >>", mtUnknown},
  };
  for (const auto& C : Cases) {
    TMadeImage M(ByteString(3, '\0'), 1);
    // The entries that came from the BMP, such as its colour space, have to go first, or they
    // would mix with those of the case.
    M.Dict()->Clear();
    M.Dict()->AddDict(dynamic_cast<TPDFDictionary*>(M.Doc.S.Decode(C.Entries)));
    EXPECT_EQ(M.Image.GetMaskType(), C.Type) << C.Name;
  }
}

TEST(TPDFImageMasks, ImageAsMask) {
  // An 8-bit RGB image as a soft mask: its samples become grey.
  TMadeImage Soft(ByteString("\x00\x00\xFF\xFF\xFF\xFF", 6), 2);
  // The image gets a soft mask of its own first, so that its absence further down shows that
  // becoming a mask removes it.
  Soft.Image.SetImageMaskFromImage(5, 0, mtSoftMask);
  EXPECT_TRUE(Soft.Image.SetImageAsMask(mtSoftMask));
  EXPECT_EQ(Soft.Key("ColorSpace"), "/DeviceGray");
  EXPECT_EQ(Soft.Key("ImageMask"), "false");
  EXPECT_FALSE(Soft.Dict()->Has("SMask"));
  // The first pixel is red, and 0.299 * 255 = 76, which is 4C; the white one stays FF.
  EXPECT_EQ(Hex(Soft.Doc.StreamOf(Soft.Image.GetIndRef())->GetDecodedStream()), "4CFF");
  EXPECT_EQ(Soft.Image.GetMaskType(), mtSoftMask);

  // A 1-bit grey image as a stencil mask loses its colour space.
  TMadeImage Stencil(ByteString(3, '\0'), 1);
  // Only the dictionary is relabelled as 1-bit grey; the sample bytes remain those of the 24-bit
  // pixel.
  Stencil.Dict()->Add("ColorSpace", Stencil.Doc.S.NewName("DeviceGray"));
  Stencil.Dict()->Add("BitsPerComponent", Stencil.Doc.S.NewNumeric(1));
  EXPECT_TRUE(Stencil.Image.SetImageAsMask(mtStencilMask));
  EXPECT_EQ(Stencil.Key("ImageMask"), "true");
  EXPECT_FALSE(Stencil.Dict()->Has("ColorSpace"));
  EXPECT_EQ(Stencil.Image.GetMaskType(), mtStencilMask);
  // ... and back into a soft mask through a grey colour space.
  EXPECT_TRUE(Stencil.Image.SetImageAsMask(mtSoftMask));
  EXPECT_EQ(Stencil.Key("ColorSpace"), "/DeviceGray");

  // An 8-bit RGB image cannot serve as a stencil, which has one bit a pixel and no colour space.
  TMadeImage RGB(ByteString(3, '\0'), 1);
  EXPECT_FALSE(RGB.Image.SetImageAsMask(mtStencilMask));
  EXPECT_FALSE(RGB.Image.SetImageAsMask(mtUnknown));
}

TEST(TPDFImageMasks, ReverseAddsFlipsAndRemovesTheDecodeArray) {
  TMadeImage M(ByteString(3, '\0'), 1);
  // Without a Decode array the default 0 1 pairs apply, so the first call writes 1 0 for each of
  // the three components. The second call flips them back but keeps the array, and passing true
  // takes the array out altogether.
  EXPECT_TRUE(M.Image.Reverse(false));
  EXPECT_EQ(M.Key("Decode"), "[ 1 0 1 0 1 0 ]");
  EXPECT_TRUE(M.Image.Reverse(false));
  EXPECT_EQ(M.Key("Decode"), "[ 0 1 0 1 0 1 ]");
  EXPECT_TRUE(M.Image.Reverse(true));
  EXPECT_FALSE(M.Dict()->Has("Decode"));

  // The array must hold one pair per component, all running the same way. A mixed array, one of
  // the wrong length and an Indexed image are refused, and the dictionary stays as it was.
  const struct {
    const char* Space;
    const char* Decode;
    bool Result;
    const char* After;
  } Cases[] = {
      {"DeviceRGB", "[ 0 1 1 0 0 1 ]", false, "[ 0 1 1 0 0 1 ]"},
      {"DeviceRGB", "[ 0 1 ]", false, "[ 0 1 ]"},
      {"DeviceGray", "[ 0 1 ]", true, "[ 1 0 ]"},
      {"DeviceCMYK", "[ 1 0 1 0 1 0 1 0 ]", true, "[ 0 1 0 1 0 1 0 1 ]"},
      {"DeviceCMYK", "", true, "[ 1 0 1 0 1 0 1 0 ]"},
      {"DeviceGray", "", true, "[ 1 0 ]"},
      {"Indexed", "", false, ""},
      {"Indexed", "[ 0 1 ]", false, "[ 0 1 ]"},
  };
  for (const auto& C : Cases) {
    TMadeImage I(ByteString(3, '\0'), 1);
    I.Dict()->Add("ColorSpace", I.Doc.S.NewName(C.Space));
    if (*C.Decode) I.Dict()->Add("Decode", I.Doc.S.Decode(C.Decode));
    EXPECT_EQ(I.Image.Reverse(false), C.Result) << C.Space << " " << C.Decode;
    EXPECT_EQ(I.Key("Decode"), C.After) << C.Space << " " << C.Decode;
  }
  // A stencil mask counts as grey.
  TMadeImage S(ByteString(3, '\0'), 1);
  // With the colour space gone, ImageMask alone tells that one component, and so one Decode pair,
  // is expected.
  S.Dict()->PurgeKey("ColorSpace");
  S.Dict()->Add("ImageMask", S.Doc.S.NewBoolean(true));
  S.Dict()->Add("Decode", S.Doc.S.Decode("[ 0 1 ]"));
  EXPECT_TRUE(S.Image.Reverse(false));
  EXPECT_EQ(S.Key("Decode"), "[ 1 0 ]");
}

TEST(TPDFImageMasks, ConvertToGrayKeepsTheJPEGPicture) {
  TPDFBitmap24 Bitmap;
  ASSERT_TRUE(Bitmap.SetSize(16, 8, 0, 0, 255));  // red
  TPDFJPEGImage JPEG;
  JPEG.Assign(Bitmap);
  TMemoryStream File;
  JPEG.SaveToStream(File);
  TImageDoc Doc;
  TPDFImage Image(&Doc.S, "Im");
  TMemoryStream In(File.DataString());
  ASSERT_EQ(Image.NewImageFromStream(In, 0), 1);
  Image.ConvertToGray();
  EXPECT_EQ(OneLine(Image.GetImageDictionary()->EntryFor("ColorSpace")), "/DeviceGray");
  // The JPEG data is decoded to samples and stored again with Flate, so the old filter must not
  // remain.
  EXPECT_EQ(OneLine(Image.GetImageDictionary()->EntryFor("Filter")), "/FlateDecode");
  const ByteString Gray = Doc.StreamOf(Image.GetIndRef())->GetDecodedStream();
  ASSERT_EQ(Gray.size(), 128u);
  // Pure red has a grey value of 0.299 * 255 = 76. The tolerance of 3 allows for JPEG loss.
  for (unsigned char G : Gray) EXPECT_NEAR(G, 76, 3);
}

TEST(TPDFImageMasks, ConvertToGrayLeavesOtherImagesAlone) {
  TMadeImage Gray16(ByteString(3, '\0'), 1);
  Gray16.Dict()->Add("BitsPerComponent", Gray16.Doc.S.NewNumeric(16));
  // Comparing the whole dictionary as text catches a change to any entry, not just to the colour
  // space.
  const ByteString Before = OneLine(Gray16.Dict());
  Gray16.Image.ConvertToGray();
  EXPECT_EQ(OneLine(Gray16.Dict()), Before);

  TMadeImage Short(ByteString(3, '\0'), 1);
  // Five RGB pixels would take 15 bytes, more than the one-pixel image holds, so the conversion
  // has to give up before it changes the colour space.
  Short.Dict()->Add("Width", Short.Doc.S.NewNumeric(5));  // more pixels than samples
  Short.Image.ConvertToGray();
  EXPECT_EQ(Short.Key("ColorSpace"), "/DeviceRGB");
}

TEST(TPDFImageMasks, ClearImageLeavesOneInvisiblePixel) {
  TMadeImage M(ByteString(6, '\x7F'), 2);
  // The soft mask and the Decode array are set only so that the exact comparison below proves both
  // are gone.
  M.Image.SetImageMaskFromImage(3, 0, mtSoftMask);
  M.Image.Reverse(false);
  M.Image.ClearImage();
  EXPECT_EQ(OneLine(M.Dict()),
            "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            "/Length 3 /ImageMask false /Mask [ 0 0 0 0 0 0 ] >>");
  // One RGB pixel of three zero bytes matches the colour key range 0 to 0 in each component, which
  // is what hides it.
  EXPECT_EQ(M.Doc.StreamOf(M.Image.GetIndRef())->Stream(), ByteString(3, '\0'));
  EXPECT_EQ(M.Image.GetWidth(), 1);
  EXPECT_EQ(M.Image.GetHeight(), 1);
}

TEST(TPDFImageMasks, MeasureAndPointDataDictionaries) {
  TMadeImage M(ByteString(3, '\0'), 1);
  TPDFDictionary* Measure = M.Image.GetMeasureDict();
  ASSERT_NE(Measure, nullptr);
  EXPECT_EQ(Measure->Count(), 0);
  // The first call creates the dictionary and later calls return the same one, so entries a caller
  // adds are not lost.
  EXPECT_EQ(M.Image.GetMeasureDict(), Measure);
  TPDFDictionary* Pt = M.Image.GetPtDataDict();
  EXPECT_EQ(OneLine(Pt), "<< /Type /PtData /Subtype /Cloud >>");
  EXPECT_EQ(M.Image.GetPtDataDict(), Pt);
  // The point data dictionary has a Type and Subtype of its own, which must not end up on the
  // image.
  EXPECT_EQ(M.Key("Type"), "/XObject");
  EXPECT_EQ(M.Key("Subtype"), "/Image");
}

TEST(TPDFImageMasks, SaveToFileWritesTheKeptBytes) {
  // The process id keeps test runs that go on at the same time out of each other's directory.
  const auto Dir = std::filesystem::temp_directory_path() / ("trevalo-image-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  const std::string Path = (Dir / "out.bmp").string();
  const WideString WPath(Path.begin(), Path.end());

  TMadeImage Empty(ByteString(3, '\0'), 1);
  // An image that kept no source bytes still saves to a file, an empty one, whereas saving to a
  // stream answers false.
  EXPECT_TRUE(Empty.Image.SaveToFile(WPath));
  EXPECT_EQ(std::filesystem::file_size(Path), 0u);
  TMemoryStream Out;
  EXPECT_FALSE(Empty.Image.SaveToStream(Out));

  Empty.Image.SetImageData("bytes");
  EXPECT_TRUE(Empty.Image.SaveToFile(WPath));
  EXPECT_EQ(std::filesystem::file_size(Path), 5u);
  // The parent directories do not exist, so the file cannot be created.
  const std::string Missing = (Dir / "no" / "such" / "x.bmp").string();
  EXPECT_FALSE(Empty.Image.SaveToFile(WideString(Missing.begin(), Missing.end())));
  std::filesystem::remove_all(Dir);
}
