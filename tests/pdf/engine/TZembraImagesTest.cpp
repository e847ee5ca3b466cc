// Image operations of the engine: adding images (files, strings, parts of
// files), selection and its life when images are released, drawing and
// fitting on the page, and the settings.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFImageTestSupport.h"
#include "pdf/content/PDFPngImage.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembraTestEngine.h"
#include "support/TestCorpus.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;

using TImageEngine = test::TTestEngine;

// A small 24-bit bitmap of AWidth x AHeight pixels.
ByteString SmallBMP(int32_t AWidth, int32_t AHeight) {
  // The bytes of a pixel follow from its place: the one at X = 1, Y = 2 is 20, 60, 90. In wide
  // images they wrap around, which does not matter where just the size is tested. A width of 0
  // gives empty rows, which is how the image without pixels is made.
  imagetest::TBmpSpec Spec;
  Spec.Width = AWidth;
  Spec.Height = AHeight;
  Spec.Bits = 24;
  std::vector<ByteString> Rows;
  for (int32_t Y = 0; Y < AHeight; ++Y) {
    ByteString Row;
    for (int32_t X = 0; X < AWidth; ++X) Row += ByteString{char(X * 20), char(Y * 30), char(90)};
    Rows.push_back(Row);
  }
  Spec.PixelData = imagetest::BottomUp(Rows);
  return imagetest::MakeBMP(Spec);
}

ByteString Corpus(const char* ARelative) {
  std::ifstream In(std::string(TREVALO_CORPUS_DIR) + "/images/" + ARelative, std::ios::binary);
  // A corpus file that is not there reads as empty data, so the tests that use it first skip
  // themselves when the corpus is absent.
  return ByteString(std::istreambuf_iterator<char>(In), {});
}

class TZembraImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name holds the process id, so test programs running side by side do not meet. TearDown
    // removes the directory, and each test starts with an empty one.
    Dir = fs::temp_directory_path() / ("zembra-images-" + std::to_string(getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  WideString Write(const char* AName, const ByteString& AData) {
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // its path is handed out.
    std::ofstream(Dir / AName, std::ios::binary) << AData;
    return UTF8ToWide((Dir / AName).string());
  }

  ByteString Content(TImageEngine& E) { return E.GetPageContentToString(); }

  fs::path Dir;
};

TEST_F(TZembraImagesTest, AddingSelectsTheImageAndFailuresChangeNothing) {
  TImageEngine E;
  EXPECT_EQ(E.AddImageFromFile(UTF8ToWide((Dir / "missing.png").string()), 0), 0);
  const int32_t First = E.AddImageFromFile(Write("a.bmp", SmallBMP(4, 3)), 0);
  ASSERT_NE(First, 0);
  EXPECT_EQ(E.SelectedImage(), First);
  EXPECT_EQ(E.ImageWidth(), 4);
  EXPECT_EQ(E.ImageHeight(), 3);
  EXPECT_EQ(E.ImageType(), itBMP);
  // Data that is no image, an image without pixels, a cut file: refused,
  // the selection and the image count stay.
  const ByteString Zero = SmallBMP(0, 3);
  for (const ByteString& Bad : {ByteString("not an image at all"), Zero, SmallBMP(4, 3).substr(0, 40)}) {
    EXPECT_EQ(E.AddImageFromString(Bad, 0), 0);
    EXPECT_EQ(E.SelectedImage(), First);
    EXPECT_EQ(E.ImageCount(), 1);
  }
  const int32_t Second = E.AddImageFromString(SmallBMP(2, 2), 0);
  ASSERT_NE(Second, 0);
  EXPECT_EQ(E.ImageCount(), 2);
  EXPECT_EQ(E.GetImageID(1), First);
  EXPECT_EQ(E.GetImageID(2), Second);
  // Image positions count from 1 to ImageCount, and a position beyond them answers 0. The
  // identifiers themselves come from the engine and need not follow the positions.
  EXPECT_EQ(E.GetImageID(3), 0);
  EXPECT_EQ(E.SelectImage(First), 1);
  EXPECT_EQ(E.ImageWidth(), 4);
  EXPECT_EQ(E.SelectImage(12345), 0);
}

// The images-to-PDF sequence with images large enough to wait on disk until
// the save: they are written unchanged, JPEG files as they are, a PNG's
// colour and alpha streams as its reader made them, and again by a second
// save.
TEST_F(TZembraImagesTest, ManyLargeImagesAreSavedUnchanged) {
  // Filled in the order in which the images are expected among the saved objects, since the
  // comparison at the end goes by position.
  std::vector<ByteString> Expected;
  std::vector<WideString> Files;
  for (int I = 0; I < 4; ++I) {
    // A frame header and 1 MB of entropy-coded bytes: the engine does not
    // decode JPEG data.
    ByteString J("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x10\x00\x20\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 21);
    J.reserve(1 << 20);
    // Each file starts from another seed, so the four images differ and a mix-up between them
    // would show.
    uint32_t X = 77u + I;
    while (J.size() < (1u << 20)) {
      X = X * 1664525u + 1013904223u;
      // The remainder lies between 0 and 254. A byte 0xFF would begin a JPEG marker in the middle
      // of the data.
      J += char((X >> 24) % 0xFF);
    }
    J += "\xFF\xD9";
    Expected.push_back(J);
    Files.push_back(Write(("j" + std::to_string(I) + ".jpg").c_str(), J));
  }
  TPDFBitmap24 Bitmap, Mask;
  ASSERT_TRUE(Bitmap.SetSize(500, 400));
  ASSERT_TRUE(Mask.SetSize(500, 400));
  // One generator runs on through both bitmaps, so colour and mask differ. Noise hardly
  // compresses, which keeps the PNG's streams large.
  uint32_t X = 5;
  for (TPDFBitmap24* B : {&Bitmap, &Mask})
    for (int32_t Y = 0; Y < 400; ++Y)
      for (int32_t I = 0; I < 500 * 3; ++I) B->ScanLine(Y)[I] = uint8_t((X = X * 1664525u + 1013904223u) >> 24);
  TPNGWriter Writer(Bitmap);
  Writer.SetAlphaChannel(&Mask, false);
  TMemoryStream Png;
  ASSERT_TRUE(Writer.SaveToStream(Png));
  Files.push_back(Write("p.png", Png.DataString()));
  TPNGReader Reader;
  // Writing left the position at the end, and the reader starts from the current position.
  Png.SetPosition(0);
  Reader.LoadFromStream(Png);
  // Makes sure that the alpha data did not shrink below the size this test is about.
  ASSERT_GT(Reader.GetAlphaData().size(), 64u * 1024);
  // The soft mask is made first.
  Expected.push_back(Reader.GetAlphaData());
  Expected.push_back(Reader.GetImageData());

  TImageEngine E;
  ASSERT_EQ(E.SetTempPath(UTF8ToWide(Dir.string())), 1);
  for (size_t I = 0; I < Files.size(); ++I) {
    // A new document already has page 1, which takes the first image. The other four files add a
    // page each, which makes the 5 counted at the end.
    const int32_t Page = I == 0 ? 1 : E.NewPage();
    E.SelectPage(Page);
    ASSERT_NE(E.AddImageFromFile(Files[I], 6), 0) << I;
    E.SetPageDimensions(E.ImageWidth(), E.ImageHeight());
    // The page was just given the image's size. With the origin at the bottom left, a top equal to
    // the image height makes the image fill the page.
    EXPECT_EQ(E.DrawImage(0, E.ImageHeight(), E.ImageWidth(), E.ImageHeight()), 1);
  }
  const WideString Out = UTF8ToWide((Dir / "out.pdf").string());
  ASSERT_EQ(E.SaveToFile(Out), 1);
  // Saving twice gives the same images.
  const WideString Again = UTF8ToWide((Dir / "again.pdf").string());
  ASSERT_EQ(E.SaveToFile(Again), 1);
  for (const WideString& Name : {Out, Again}) {
    TPDFDocument R;
    ASSERT_EQ(R.LoadFromFile(Name, u""), lrOkay);
    std::vector<ByteString> Got;
    // Goes through the object numbers in rising order and passes over numbers without an object
    // and objects that are no image streams. The images are therefore found in the order of their
    // numbers.
    for (int32_t N = 1; N <= R.ObjCount() + 1; ++N) {
      TPDFIndObj* IO = R.FindObj(N, 0);
      auto* S = IO ? AsStream(IO->Obj()) : nullptr;
      auto* Sub = S ? AsName(S->Dictionary()->EntryFor("Subtype")) : nullptr;
      if (Sub && Sub->FValue == "Image") Got.push_back(S->FStream);
    }
    // Must stop the test on a difference, because the loop below uses the positions of one list in
    // the other.
    ASSERT_EQ(Got.size(), Expected.size());
    // Compared inside EXPECT_TRUE, so that a failure prints the position and not a megabyte of
    // image data.
    for (size_t I = 0; I < Expected.size(); ++I) EXPECT_TRUE(Got[I] == Expected[I]) << I;
  }
  EXPECT_EQ(E.PageCount(), 5);
}

TEST_F(TZembraImagesTest, SixteenBitPNGRaisesTheVersion) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  TImageEngine E;
  ASSERT_EQ(TZembraTestAccess::State(E).SelDoc->Version(), "1.4");
  ASSERT_NE(E.AddImageFromString(Corpus("pngsuite/basn2c08.png"), 0), 0);
  // Eight bits per component need nothing newer than the version the document started with.
  EXPECT_EQ(TZembraTestAccess::State(E).SelDoc->Version(), "1.4");
  const int32_t ID = E.AddImageFromFile(Write("16.png", Corpus("pngsuite/basn2c16.png")), 0);
  ASSERT_NE(ID, 0);
  EXPECT_EQ(E.SelectedImage(), ID);
  // PDF knows 16 bits per component from version 1.5 on.
  EXPECT_EQ(TZembraTestAccess::State(E).SelDoc->Version(), "1.5");
  EXPECT_EQ(E.ImageType(), itPNG);
}

TEST_F(TZembraImagesTest, ReleasingAnImageClearsItsSelectionAndIdentifier) {
  TImageEngine E;
  const int32_t A = E.AddImageFromString(SmallBMP(3, 3), 0);
  const int32_t B = E.AddImageFromString(SmallBMP(5, 5), 0);
  ASSERT_EQ(E.SelectedImage(), B);
  EXPECT_EQ(E.ReleaseImage(B), 1);
  // The selection becomes empty and does not fall back to A, which is still in the document.
  EXPECT_EQ(E.SelectedImage(), 0);
  EXPECT_EQ(E.ImageWidth(), 0);
  EXPECT_EQ(E.DrawImage(0, 100, 10, 10), 0);
  EXPECT_EQ(E.ReleaseImage(B), 0);
  EXPECT_EQ(E.SelectImage(B), 0);
  EXPECT_EQ(E.ImageCount(), 1);
  // An image of another document is not this document's to release.
  const int32_t Doc1 = E.SelectedDocument();
  // The new document becomes the selected one and has no images. A lives on in the first document,
  // and its identifier does not work from here.
  ASSERT_NE(E.NewDocument(), 0);
  EXPECT_EQ(E.ReleaseImage(A), 0);
  EXPECT_EQ(E.ImageCount(), 0);
  // Selecting a document selects its first image.
  ASSERT_EQ(E.SelectDocument(Doc1), 1);
  EXPECT_EQ(E.SelectedImage(), A);
}

TEST_F(TZembraImagesTest, ImagesFromPartsOfAFileMustLieInsideIt) {
  TImageEngine E;
  const ByteString Image = SmallBMP(3, 2);
  // The image lies between 100 bytes in front and 50 behind, so the file is 100 + N + 50 bytes
  // long. An offset of 100 + N + 51 is one past its end, and from offset 100 there are N + 50
  // bytes left, one fewer than N + 51.
  const WideString File = Write("wrapped.bin", ByteString(100, 'x') + Image + ByteString(50, 'y'));
  const int64_t N = static_cast<int64_t>(Image.size());
  const struct {
    int64_t Offset;
    int64_t Length;
    bool Added;
  } Cases[] = {
      {100, N, true},
      {-1, N, false},
      {100, 0, false},
      {100, -5, false},
      {100 + N + 51, 1, false},                                // beyond the end
      {100, N + 51, false},                                    // runs past the end
      {100, std::numeric_limits<int64_t>::max(), false},       // would overflow
      {std::numeric_limits<int64_t>::max(), 10, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Offset);
    EXPECT_EQ(E.AddImageFromFileOffset(File, C.Offset, C.Length, 0) != 0, C.Added);
  }
  // One of the cases is valid, and the refused ones left no image behind.
  EXPECT_EQ(E.ImageCount(), 1);
  EXPECT_EQ(E.AddImageFromFileOffset(UTF8ToWide((Dir / "none").string()), 0, 10, 0), 0);
}

TEST_F(TZembraImagesTest, DrawingRegistersTheImageOnceAndPlacesIt) {
  TImageEngine E;
  const ByteString Before = Content(E);
  // Without a selected image the call fails and writes nothing to the page.
  EXPECT_EQ(E.DrawImage(0, 100, 50, 50), 0);
  EXPECT_EQ(Content(E), Before);
  ASSERT_NE(E.AddImageFromString(SmallBMP(4, 2), 0), 0);
  ASSERT_EQ(E.DrawImage(10, 700, 40, 20), 1);
  ASSERT_EQ(E.DrawImage(10, 500, 40, 20), 1);
  TPDFDictionary* Res = TZembraTestAccess::State(E).SelDoc->PageTree()->GetResources();
  auto* XObjects = Res->DictFor("XObject");
  ASSERT_NE(XObjects, nullptr);
  // The second drawing uses the resource of the first, so the image is listed once however often
  // it is drawn.
  EXPECT_EQ(XObjects->Count(), 1);
  const ByteString Text = Content(E);
  // The second argument is the top edge, while the matrix needs the lower one: 700 - 20 = 680.
  EXPECT_NE(Text.find("40 0 0 20 10 680 cm"), ByteString::npos) << Text;
  EXPECT_NE(Text.find("40 0 0 20 10 480 cm"), ByteString::npos) << Text;
  // In millimetres from the top-left corner.
  E.SetMeasurementUnits(1);
  E.SetOrigin(1);
  // 25.4 mm are 72 points and 12.7 mm are 36. Measured from the top of a page 792 points high, the
  // lower edge is at 792 - 72 - 36 = 684.
  ASSERT_EQ(E.DrawImage(25.4, 25.4, 25.4, 12.7), 1);
  EXPECT_NE(Content(E).find("72 0 0 36 72 684 cm"), ByteString::npos) << Content(E);
}

TEST_F(TZembraImagesTest, ScaledDrawingRefusesScalesThatAreNotPositive) {
  TImageEngine E;
  ASSERT_NE(E.AddImageFromString(SmallBMP(4, 2), 0), 0);
  // NaN compares false with everything and infinity is greater than 0, so a check for values of 0
  // or less would let both through.
  for (double Bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(E.DrawScaledImage(0, 100, Bad), 0) << Bad;
  EXPECT_EQ(Content(E).find(" Do"), ByteString::npos);
  ASSERT_EQ(E.DrawScaledImage(0, 100, 2.5), 1);
  // One pixel counts as one point: 4 by 2 pixels times 2.5 give 10 by 5, and the top at 100 puts
  // the lower edge at 95.
  EXPECT_NE(Content(E).find("10 0 0 5 0 95 cm"), ByteString::npos) << Content(E);
}

TEST_F(TZembraImagesTest, FitImageKeepsTheAspectRatio) {
  // An image of 200 by 100 goes into a box of 100 by 100 and is halved to 100 by 50. The 50 points
  // left over in height give the lower edges 50, 25 and 0 for top, middle and bottom.
  const struct {
    int32_t HAlign, VAlign, Rotate;
    const char* Matrix;
  } Cases[] = {
      {1, 1, 0, "100 0 0 50 0 25 cm"},    // centred: top 25 below the box's top
      {0, 0, 0, "100 0 0 50 0 50 cm"},
      {2, 2, 0, "100 0 0 50 0 0 cm"},
      {1, 1, 1, "0 100 -50 0 75 0 cm"},   // turned by 90: 50 wide, 100 high
      {0, 0, 2, "0 -100 50 0 0 100 cm"},  // turned by -90 about the top-left corner
      {0, 0, 3, "-100 0 0 -50 100 100 cm"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Matrix);
    // A new engine for each case leaves a single drawing on the page, so an earlier matrix cannot
    // satisfy the search.
    TImageEngine E;
    ASSERT_NE(E.AddImageFromString(SmallBMP(200, 100), 0), 0);
    ASSERT_EQ(E.FitImage(0, 100, 100, 100, C.HAlign, C.VAlign, C.Rotate), 1);
    EXPECT_NE(Content(E).find(C.Matrix), ByteString::npos) << Content(E);
  }
  TImageEngine E;
  EXPECT_EQ(E.FitImage(0, 100, 100, 100, 0, 0, 0), 0);
  ASSERT_NE(E.AddImageFromString(SmallBMP(2, 2), 0), 0);
  // Alignments run from 0 to 2 and rotations from 0 to 3. Each of these calls breaks one limit,
  // with an image selected so that nothing else can make it fail.
  EXPECT_EQ(E.FitImage(0, 100, 100, 100, 3, 0, 0), 0);
  EXPECT_EQ(E.FitImage(0, 100, 100, 100, 0, -1, 0), 0);
  EXPECT_EQ(E.FitImage(0, 100, 100, 100, 0, 0, 4), 0);
}

TEST_F(TZembraImagesTest, SettingsAreCheckedAndStored) {
  TImageEngine E;
  EXPECT_EQ(E.SetJPEGQuality(0), 1);
  // A quality outside 1 to 100 is moved to the nearer limit and the call still succeeds. The modes
  // below are refused instead.
  EXPECT_EQ(TZembraTestAccess::State(E).JPEGQuality, 1);
  EXPECT_EQ(E.SetJPEGQuality(150), 1);
  EXPECT_EQ(TZembraTestAccess::State(E).JPEGQuality, 100);
  EXPECT_EQ(E.SetFindImagesMode(5), 0);
  EXPECT_EQ(E.SetFindImagesMode(0), 0);
  EXPECT_EQ(E.SetFindImagesMode(4), 1);
  EXPECT_EQ(TZembraTestAccess::State(E).FindImagesMode, 4);
  EXPECT_EQ(E.SetPNGTransparencyColor(255, 0, 0), 1);
  // Red is stored in the lowest byte and blue in the third, so pure red is 0x0000FF.
  EXPECT_EQ(TZembraTestAccess::State(E).PNGTransparencyColor, 0x0000FFu);
  EXPECT_TRUE(TZembraTestAccess::State(E).HasPNGTransparency);
  EXPECT_EQ(E.SetPNGTransparencyColor(0x1FF, 0x102, 0x03), 1);
  // Each component keeps its low eight bits: 0x1FF becomes FF, 0x102 becomes 02 and 0x03 stays.
  EXPECT_EQ(TZembraTestAccess::State(E).PNGTransparencyColor, 0x0302FFu);
  EXPECT_EQ(E.CompressImages(2), 0);
  EXPECT_EQ(E.CompressImages(1), 1);
  // This setting is kept in the document, while the ones above belong to the engine's state.
  EXPECT_EQ(TZembraTestAccess::State(E).SelDoc->FCompressImages, 1);
  // Without a selected image the queries answer 0.
  EXPECT_EQ(E.ImageWidth(), 0);
  EXPECT_EQ(E.ImageHeight(), 0);
  EXPECT_EQ(E.ImageType(), 0);
  EXPECT_EQ(E.SetImageResolution(1, 2, 3), 0);
  EXPECT_EQ(E.SetImageAsMask(1), 0);
  EXPECT_EQ(E.SaveImageToString(), "");
  ASSERT_NE(E.AddImageFromString(SmallBMP(2, 2), 0), 0);
  EXPECT_EQ(E.SetImageResolution(300, 150, 2), 1);
  EXPECT_EQ(E.ImageHorizontalResolution(), 300);
  EXPECT_EQ(E.ImageVerticalResolution(), 150);
  EXPECT_EQ(E.ImageResolutionUnits(), 2);
  // An image is selected now, so it is the value 3 that is refused. The same call above failed for
  // want of an image.
  EXPECT_EQ(E.SetImageAsMask(3), 0);
}

TEST_F(TZembraImagesTest, PageCountsOfImageFiles) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  TImageEngine E;
  EXPECT_EQ(E.GetImagePageCount(UTF8ToWide((Dir / "missing.tif").string())), 0);
  // A format without pages counts as one page. Data that cannot be read as an image and a missing
  // file both answer 0.
  EXPECT_EQ(E.GetImagePageCount(Write("one.bmp", SmallBMP(2, 2))), 1);
  EXPECT_EQ(E.GetImagePageCountFromString(Corpus("libtiff/test_two_ifds.tif")), 2);
  EXPECT_EQ(E.GetImagePageCountFromString("garbage"), 0);
}

}  // namespace
}  // namespace zembra
