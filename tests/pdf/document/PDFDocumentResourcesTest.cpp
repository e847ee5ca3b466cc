// Document resources: graphics states made once per key and selected on the
// page, separation colours, shadings, tiling patterns, images and the
// resource lists read from the pages.
#include <gtest/gtest.h>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFImageTestSupport.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"

namespace zembra {
namespace {

using TDoc = TPDFDocument;

// Object text without any white space, so that layout does not matter.
ByteString Squash(const ByteString& AText) {
  // Token borders are lost as well: "[0 0 100 0]" becomes "[001000]". Expected texts must be
  // written in this joined form.
  ByteString Out;
  for (char C : AText)
    if (C != ' ' && C != '\n' && C != '\r') Out += C;
  return Out;
}

class PDFDocumentResourcesTest : public ::testing::Test {
 protected:
  // ASSERT in SetUp keeps the test body from running on a document that could not be made. Each
  // test gets a fresh fixture, so no resource lists carry over.
  void SetUp() override { ASSERT_TRUE(Doc.CreateBlank()); }

  // The page resource category ACategory of the selected page.
  TPDFDictionary* Category(const char* ACategory) { return Doc.PageTree()->GetResources()->DictFor(ACategory); }
  ByteString Content() { return Doc.PageTree()->Painter()->GetSource(); }
  static size_t Occurrences(const ByteString& AText, const ByteString& AWhat) {
    size_t N = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t P = AText.find(AWhat); P != ByteString::npos; P = AText.find(AWhat, P + 1)) ++N;
    return N;
  }

  TPDFDocument Doc;
};

TEST_F(PDFDocumentResourcesTest, GraphicsStatesAreMadeOncePerKeyAndSelectedEachTime) {
  Doc.AddTransparency(50);
  // The second call must find the state by its key: the list keeps one entry, while the page
  // content selects it twice.
  Doc.AddTransparency(50);
  ASSERT_EQ(Doc.FTransparencyList.size(), 1u);
  // This refers to an entry inside the list, so no further transparency may be added while it is
  // in use.
  const TDoc::TPDFTransparencyGS& GS = Doc.FTransparencyList[0];
  EXPECT_EQ(GS.GSName.substr(0, 8), "ZembraGS");
  EXPECT_EQ(GS.GSName.size(), 16u);
  // 50 is a percentage and comes out as 0.5 for both filling and stroking.
  EXPECT_EQ(Squash(GS.GS->Obj()->Output()), "<</Type/ExtGState/SMask/None/ca0.5/CA0.5>>");
  ASSERT_NE(Category("ExtGState"), nullptr);
  EXPECT_EQ(Category("ExtGState")->Count(), 1);
  EXPECT_EQ(Occurrences(Content(), "/" + GS.GSName + " gs"), 2u);

  Doc.AddOverprint(true, false, 1);
  Doc.AddOverprint(true, false, 1);
  // Only the last argument differs, and that is enough for a new state. The key is a letter for
  // each flag and then the mode, here "TF1" and "TF0".
  Doc.AddOverprint(true, false, 0);
  ASSERT_EQ(Doc.FOverprintList.size(), 2u);
  EXPECT_EQ(Doc.FOverprintList[0].OverprintKey, "TF1");
  EXPECT_EQ(Doc.FOverprintList[1].OverprintKey, "TF0");
  EXPECT_EQ(Squash(Doc.FOverprintList[0].GS->Obj()->Output()), "<</Type/ExtGState/OPtrue/opfalse/OPM1>>");

  Doc.AddBlendMode(TDoc::bmLuminosity);
  ASSERT_EQ(Doc.FBlendModeList.size(), 1u);
  EXPECT_EQ(Squash(Doc.FBlendModeList[0].GS->Obj()->Output()), "<</Type/ExtGState/BM/Luminosity>>");
  // One transparency state, two overprint states and one blend mode share the same page category.
  EXPECT_EQ(Category("ExtGState")->Count(), 4);
}

TEST_F(PDFDocumentResourcesTest, SeparationColours) {
  EXPECT_TRUE(Doc.AddSeparationColor("Spot", 0.1, 0.2, 0.3, 0.4));
  // Taken before the second call, so that the check below can tell the original colour space from
  // a replacement.
  TPDFIndRef* CS = Doc.FindSeparation("Spot").CS;
  // A name already in use is refused, even with other ink values, and the first definition stays.
  EXPECT_FALSE(Doc.AddSeparationColor("Spot", 1, 1, 1, 1));
  EXPECT_EQ(Doc.FSeparationColors.size(), 1u);
  EXPECT_EQ(Doc.FindSeparation("Spot").CS, CS);
  EXPECT_EQ(Doc.FindSeparation("Spot").CSName.substr(0, 8), "ZembraCS");
  // An unknown name is answered with an entry whose name is empty, so callers have to test the
  // name.
  EXPECT_TRUE(Doc.FindSeparation("Other").ColorName.empty());
  auto* Array = dynamic_cast<TPDFArray*>(CS->Obj());
  ASSERT_NE(Array, nullptr);
  // The first 28 characters end just after the alternate space; what follows is a reference whose
  // number should not matter here.
  EXPECT_EQ(Squash(Array->Output()).substr(0, 28), "[/Separation/Spot/DeviceCMYK");
  // Items 0 to 2 are the names checked above and item 3 refers to the tint function. Its /C1 is
  // the colour at full tint, the four ink values in the order given.
  auto* Function = dynamic_cast<TPDFDictionary*>(dynamic_cast<TPDFIndRef*>(Array->GetItem(3))->Obj());
  ASSERT_NE(Function, nullptr);
  EXPECT_EQ(Function->EntryFor("C1")->Output(), "[ 0.1 0.2 0.3 0.4 ]");
}

TEST_F(PDFDocumentResourcesTest, ShadingsAndTilingPatterns) {
  // The arguments are the start point, its colour, the end point, its colour and the extend flag:
  // from red at (0, 0) to blue at (100, 0).
  TDoc::TPDFRGBAxialShader* Plain = Doc.NewRGBAxialShader("S1", 0, 0, 1, 0, 0, 100, 0, 0, 0, 1, false);
  ASSERT_NE(Plain, nullptr);
  // A shader name can be used once; the second call gives nil and leaves the first shader in
  // place.
  EXPECT_EQ(Doc.NewRGBAxialShader("S1", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true), nullptr);
  EXPECT_EQ(Doc.FindShader("S1"), Plain);
  const ByteString Pattern = Squash(Plain->CS->Obj()->Output());
  // Without the flag the key is left out, which in PDF means no extension at either end.
  EXPECT_EQ(Pattern.find("Extend"), ByteString::npos) << Pattern;
  EXPECT_NE(Pattern.find("/Coords[001000]"), ByteString::npos) << Pattern;
  TDoc::TPDFRGBAxialShader* Extended = Doc.NewRGBAxialShader("S2", 0, 0, 1, 0, 0, 100, 0, 0, 0, 1, true);
  ASSERT_NE(Extended, nullptr);
  EXPECT_NE(Squash(Extended->CS->Obj()->Output()).find("/Extend[truetrue]"), ByteString::npos);

  TPDFStructure* S = Doc.Structure();
  TPDFStream* NoBox = S->NewStream("0 0 m", false);
  // The stream has neither a /Subtype of Form nor a /BBox, so there is no tile size to take from
  // it.
  EXPECT_EQ(Doc.NewTilingPattern("T1", NoBox), nullptr);
  EXPECT_EQ(Doc.NewTilingPattern("T1", NoBox), nullptr);
  TPDFStream* Form = S->NewStream("0 0 10 10 re f", false);
  Form->Dictionary()->Add("Subtype", S->NewName("Form"));
  Form->Dictionary()->Add("BBox", S->NewIntArray({0, 0, 20, 30}));
  TDoc::TPDFTilingPattern* T2 = Doc.NewTilingPattern("T2", Form);
  ASSERT_NE(T2, nullptr);
  // The pattern is built on a copy of the form: the drawing is the same, /Subtype is dropped and
  // the pattern keys are added. The steps come from the box, 20 - 0 = 20 across and 30 - 0 = 30
  // up, so tiles touch without gaps.
  auto* Copy = dynamic_cast<TPDFStream*>(T2->CS->Obj());
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Copy->FStream, "0 0 10 10 re f");
  const ByteString Dict = Squash(Copy->Dictionary()->Output());
  EXPECT_EQ(Dict.find("Subtype"), ByteString::npos) << Dict;
  EXPECT_NE(Dict.find("/PatternType1"), ByteString::npos) << Dict;
  EXPECT_NE(Dict.find("/XStep20/YStep30"), ByteString::npos) << Dict;
  EXPECT_EQ(Doc.FindTilingPattern("T2"), T2);
}

TEST_F(PDFDocumentResourcesTest, ImagesAreKeptUntilReleasedAndEmptyOnesNever) {
  imagetest::TBmpSpec Spec;
  Spec.Width = 2;
  Spec.Height = 1;
  // One row of two pixels at three bytes each.
  Spec.PixelData = imagetest::BottomUp({ByteString("\x01\x02\x03\x04\x05\x06", 6)});
  TMemoryStream Good(imagetest::MakeBMP(Spec));
  TPDFImage* Image = Doc.NewImageFromStream(Good, 0, 1);
  ASSERT_NE(Image, nullptr);
  EXPECT_EQ(Image->GetName().substr(0, 8), "ZembraIm");
  EXPECT_EQ(Image->GetCompress(), 1);
  EXPECT_TRUE(Doc.IsImage(Image));
  EXPECT_EQ(Doc.Image(0), Image);
  // Images are counted from zero, and an index past the end gives nil.
  EXPECT_EQ(Doc.Image(1), nullptr);
  Spec.Width = 0;
  TMemoryStream Empty(imagetest::MakeBMP(Spec));
  // An image without width is refused and not added, and so is the metafile below; the count after
  // both is still 1.
  EXPECT_EQ(Doc.NewImageFromStream(Empty, 0, 0), nullptr);
  TMemoryStream Metafile("\xD7\xCD\xC6\x9A");
  EXPECT_EQ(Doc.NewEMFFromStream(Metafile, 0, 0), nullptr);
  EXPECT_EQ(Doc.ImageCount(), 1);
  TPDFImage Foreign(Doc.Structure(), "X");
  // An image the document did not make is refused. This one lives on the stack, so the document
  // must not free it.
  EXPECT_FALSE(Doc.ReleaseImage(&Foreign));
  EXPECT_TRUE(Doc.ReleaseImage(Image));
  EXPECT_EQ(Doc.ImageCount(), 0);
  // Emptying the document frees the images with the objects they point at.
  TMemoryStream Again(imagetest::MakeBMP(imagetest::TBmpSpec{2, 1, 24, 0, 40, 0, {}, 0, {}, Spec.PixelData}));
  ASSERT_NE(Doc.NewImageFromStream(Again, 0, 0), nullptr);
  ASSERT_TRUE(Doc.CreateBlank());
  EXPECT_EQ(Doc.ImageCount(), 0);
}

TEST_F(PDFDocumentResourcesTest, ColourSpaceNamesOptionsAndResourceLists) {
  TPDFStructure* S = Doc.Structure();
  auto* D = dynamic_cast<TPDFDictionary*>(S->Decode("<< /A /DeviceRGB /B 7 >>"));
  ASSERT_NE(D, nullptr);
  // The data is no real profile. The answer for an ICC based space comes from /Alternate, so the
  // profile need not be readable.
  TPDFStream* ICC = S->NewStream("profile", false);
  ICC->Dictionary()->Add("Alternate", S->NewName("DeviceCMYK"));
  D->Add("C", S->NewArray({S->NewName("ICCBased"), Doc.NewObjRef(ICC)}));
  EXPECT_EQ(Doc.GetColorSpace(D, "A"), "DeviceRGB");
  EXPECT_EQ(Doc.GetColorSpace(D, "C"), "DeviceCMYK");
  // A value that is no colour space, here the number 7, answers the same empty text as a missing
  // key.
  EXPECT_EQ(Doc.GetColorSpace(D, "B"), "");
  EXPECT_EQ(Doc.GetColorSpace(D, "Missing"), "");

  EXPECT_FALSE(Doc.SetHTMLOption("Other", "b=strong"));
  EXPECT_FALSE(Doc.SetHTMLOption("EquivalentTag", "no equals sign"));
  EXPECT_TRUE(Doc.SetHTMLOption("EquivalentTag", "B=Strong"));
  // The pair is stored in lower case, and the two refused calls have left nothing in the list.
  EXPECT_EQ(Doc.HTMLEquivalentTags, std::vector<ByteString>{"b=strong"});

  Doc.AddTransparency(20);
  // The blank page already has /ProcSet, and the transparency call added /ExtGState. Every name,
  // the last one too, ends with a line break.
  EXPECT_EQ(Doc.GetResourceList(), "ProcSet\r\nExtGState\r\n");
  EXPECT_FALSE(Doc.HasFontResources());
  TPDFIndRef* PS = Doc.NewPostScriptXObject("0 0 moveto");
  auto* PSStream = dynamic_cast<TPDFStream*>(PS->Obj());
  ASSERT_NE(PSStream, nullptr);
  EXPECT_EQ(PSStream->GetDecodedStream(), "0 0 moveto");
  EXPECT_EQ(PSStream->Dictionary()->EntryFor("Subtype")->Output(), "/PS");
}

TEST_F(PDFDocumentResourcesTest, ReplaceFontsTurnsTrueTypeIntoStandardFonts) {
  TPDFStructure* S = Doc.Structure();
  // Both fonts embed this same program, so replacing them must cope with a stream that is reached
  // twice.
  TPDFStream* Program = S->NewStream("font program", false);
  auto Font = [&](const char* ABase) {
    auto* F = dynamic_cast<TPDFDictionary*>(
        S->Decode(ByteString("<< /Type /Font /Subtype /TrueType /BaseFont /") + ABase + " /FirstChar 32 >>"));
    TPDFDictionary* Desc = S->NewDictionary();
    Desc->Add("FontFile2", Doc.NewObjRef(Program));
    F->Add("FontDescriptor", Desc);
    return Doc.NewObjRef(F);
  };
  TPDFDictionary* Fonts = S->NewDictionary();
  Fonts->Add("F1", Font("CourierNew,Bold"));
  Fonts->Add("F2", Font("Arial"));
  Doc.PageTree()->GetResources()->Add("Font", Fonts);
  EXPECT_TRUE(Doc.HasFontResources());
  Doc.ReplaceFonts();
  // The font objects are changed in place, so the page's references stay valid. /FirstChar and
  // /FontDescriptor are gone, and "CourierNew,Bold" has become the standard name while Arial keeps
  // its own. The comparison depends on key order, which differs between the two fonts.
  EXPECT_EQ(Squash(Fonts->RefFor("F1")->Obj()->Output()), "<</Type/Font/Subtype/Type1/BaseFont/Courier-Bold>>");
  EXPECT_EQ(Squash(Fonts->RefFor("F2")->Obj()->Output()), "<</Type/Font/BaseFont/Arial/Subtype/Type1>>");
  // The stream object remains, but its data is emptied so that the unused program takes no room.
  EXPECT_EQ(Program->FStream, "");
}

}  // namespace
}  // namespace zembra
