// The document's fonts: font objects made by name, standard form fonts,
// fonts of marked-up text, styles, and the fonts found in loaded files,
// hostile font dictionaries included (read within bounds, never a crash).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFImageTestSupport.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFDocumentFixtures.h"

namespace zembra {
namespace {

// A one-page file whose page uses font 5; objects 6 to 8 hold what a case
// needs beside it (a descendant font, a descriptor, a stream).
std::string FontFile(const std::string& AFont, const std::string& AObj6 = "null",
                     const std::string& AStream7 = "", const std::string& AObj8 = "null") {
  // Bodies are inserted as text, unchanged, so a malformed dictionary reaches the parser as the
  // case wrote it. Object 7 is a stream in every file, and its /Length is taken from the string's
  // size, so embedded null bytes count: "abc" gives /Length 3.
  std::vector<docfix::TObj> Objs = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
          "/Contents 4 0 R >>"},
      {4, "<< /Length 23 >>\nstream\nBT /F1 12 Tf (Hi) Tj ET\nendstream"},
      {5, AFont},
      {6, AObj6},
      {7, "<< /Length " + std::to_string(AStream7.size()) + " >>\nstream\n" + AStream7 + "\nendstream"},
      {8, AObj8},
  };
  return docfix::BuildPDF(Objs, "/Root 1 0 R");
}

// The font made for object 5 (null when none).
TPDFFont* FontOfObject(TPDFDocument& ADoc, int32_t AObjNum) {
  // Finds fonts by object number alone and ignores the generation. Fonts without a reference are
  // skipped, so the null test has to stand before ObjNum is read.
  for (int32_t I = 0; I < ADoc.FontCount(); ++I)
    if (ADoc.GetFont(I)->FIndRef && ADoc.GetFont(I)->FIndRef->ObjNum == AObjNum) return ADoc.GetFont(I);
  return nullptr;
}

// One damaged file and what it must yield. The four strings go to FontFile as objects 5 to 8. An
// empty Obj6 or Obj8 is turned into "null" by the test, so a row may leave them blank.
struct THostileCase {
  const char* Name;
  std::string Font, Obj6, Stream7, Obj8;
  // What the first FindFonts call has to return: 1 when object 5 alone counts as a font, 2 when
  // object 6 is a font dictionary as well.
  int32_t FontsMade;
  // Expected CharWidth of (code, width) pairs for font 5 (codes outside a
  // valid range only read within bounds: how such a range is taken is the
  // reader's choice).
  std::vector<std::pair<int32_t, int32_t>> Widths;
};

// These prefixes leave the dictionary open. A case appends its own entries and must supply the
// closing ">>" itself.
const std::string kTT = "<< /Type /Font /Subtype /TrueType /BaseFont /Hostile ";
const std::string kType0 = "<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H ";
// Used as object 6, the descendant that a Type0 font in object 5 reaches through /DescendantFonts.
const std::string kCID = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Hostile ";

std::vector<THostileCase> HostileCases() {
  // Widths are looked up at code minus /FirstChar and must be 0 outside the range: with codes 32
  // to 33 and six widths, code 34 gives 0 although the array holds 300 there. With /Differences
  // the lookup goes by Unicode character: Alpha at code 254 takes index 254 - 250 = 4, so U+0391
  // gives 5, Beta gives 6, and Gamma would be code 256 and gives 0. Rows with an empty list check
  // only the number of fonts and the bounds. The explicit length 24 keeps a string with a leading
  // null byte whole.
  return {
      {"WidthsLongerThanRange", kTT + "/FirstChar 32 /LastChar 33 /Widths [100 200 300 400 500 600] >>", "", "", "",
       1, {{32, 100}, {33, 200}, {34, 0}}},
      {"WidthsShorterThanRange", kTT + "/FirstChar 32 /LastChar 255 /Widths [500] >>", "", "", "", 1,
       {{32, 500}, {33, 0}, {255, 0}}},
      {"NegativeFirstChar", kTT + "/FirstChar -2 /LastChar 2 /Widths [1 2 3 4 5] >>", "", "", "", 1,
       {{3, 0}, {255, 0}}},
      {"HugeFirstChar", kTT + "/FirstChar 2147483647 /LastChar 2147483647 /Widths [700] >>", "", "", "", 1,
       {{1, 0}, {65, 0}, {255, 0}}},
      {"HugeRange", kTT + "/FirstChar 0 /LastChar 2147483647 /Widths [700] >>", "", "", "", 1,
       {{0, 700}, {1, 0}, {255, 0}}},
      {"MinimalFirstCharMaximalLastChar", kTT + "/FirstChar -2147483648 /LastChar 2147483647 /Widths [700] >>",
       "", "", "", 1, {{1, 0}, {65, 0}}},
      {"LastCharBelowFirstChar", kTT + "/FirstChar 200 /LastChar 10 /Widths [1 2 3] >>", "", "", "", 1,
       {{10, 0}, {200, 0}}},
      {"RealAndHugeNumbers", kTT + "/FirstChar 1e30 /LastChar -1e30 /Widths [1e300 -1e300] >>", "", "", "", 1, {}},
      {"WidthsOfWrongTypes", kTT + "/FirstChar 65 /LastChar 67 /Widths [ /a (b) 300 ] >>", "", "", "", 1,
       {{65, 0}, {66, 0}, {67, 300}}},
      {"WidthsNotAnArray", kTT + "/FirstChar 65 /LastChar 67 /Widths 5 >>", "", "", "", 1, {{65, 0}}},
      {"WidthsReferToThemselves", kTT + "/FirstChar 65 /LastChar 67 /Widths 8 0 R >>", "", "", "8 0 R", 1,
       {{65, 0}}},
      {"DifferencesOfWrongTypes",
       kTT + "/FirstChar 0 /LastChar 255 /Encoding << /Differences [ 65 /B (x) /C -5 /D 300 /E 2147483647 /F "
             "[1] << >> /G 1e30 /H ] >> >>",
       "", "", "", 1, {}},
      {"DifferencesRunPastTheLastCode",
       kTT + "/FirstChar 250 /LastChar 255 /Widths [1 2 3 4 5 6] /Encoding << /Differences [ 254 /Alpha /Beta "
             "/Gamma /Delta ] >> >>",
       "", "", "", 1, {{0x0391, 5}, {0x0392, 6}, {0x0393, 0}}},
      {"DifferencesNotAnArray", kTT + "/Encoding << /BaseEncoding 5 /Differences 7 >> >>", "", "", "", 1, {}},
      {"EncodingOfWrongType", kTT + "/Encoding [ /WinAnsiEncoding ] >>", "", "", "", 1, {}},
      {"FontBBoxShortAndOdd", kTT + "/FontBBox [ 1 /x ] /FontDescriptor 6 0 R >>",
       "<< /Type /FontDescriptor /Ascent 1e300 /Descent /x /FontBBox [ (a) (b) (c) (d) ] /FontFile2 7 0 R >>",
       "not a font", "", 1, {}},
      {"DescriptorRefersToItself", kTT + "/FontDescriptor 8 0 R >>", "", "", "8 0 R", 1, {}},
      {"CIDWidthsInOrder", kType0 + "/DescendantFonts [6 0 R] >>",
       kCID + "/W [ 1 [ 500 600 ] 5 7 400 ] >>", "", "", 2, {}},
      {"CIDWidthsHugeRange", kType0 + "/DescendantFonts [6 0 R] >>", kCID + "/W [ 0 2147483647 500 ] >>", "", "", 2,
       {}},
      {"CIDWidthsNegativeRange", kType0 + "/DescendantFonts [6 0 R] >>", kCID + "/W [ -5 -1 300 -2147483648 [ 1 2 ] ] >>",
       "", "", 2, {}},
      {"CIDWidthsReversedRange", kType0 + "/DescendantFonts [6 0 R] >>", kCID + "/W [ 10 5 300 ] >>", "", "", 2, {}},
      {"CIDWidthsBeyondTwoBytes", kType0 + "/DescendantFonts [6 0 R] >>",
       kCID + "/W [ 65534 [ 1 2 3 4 ] 70000 [ 5 ] 65535 2147483647 9 ] >>", "", "", 2, {}},
      {"CIDWidthsOfWrongShape", kType0 + "/DescendantFonts [6 0 R] >>",
       kCID + "/W [ 1 [ /x (y) [ 1 ] ] /n 2 3 [ 4 ] 5 ] >>", "", "", 2, {}},
      {"CIDWidthsOddLength", kType0 + "/DescendantFonts [6 0 R] >>", kCID + "/W [ 1 ] >>", "", "", 2, {}},
      {"CIDWidthsNotAnArray", kType0 + "/DescendantFonts [6 0 R] >>", kCID + "/W 8 0 R >>", "", "8 0 R", 2, {}},
      {"DescendantIsTheFontItself", kType0 + "/DescendantFonts [5 0 R] >>", "", "", "", 1, {}},
      {"DescendantsEmptyOrOfWrongType", kType0 + "/DescendantFonts [ 7 0 R (x) ] >>", "", "abc", "", 1, {}},
      {"DescendantsNotAnArray", kType0 + "/DescendantFonts 6 0 R >>", kCID + ">>", "", "", 2, {}},
      {"ToUnicodeIsTheFontItself", kType0 + "/DescendantFonts [6 0 R] /ToUnicode 5 0 R >>", kCID + ">>", "", "", 2,
       {}},
      {"ToUnicodeUsesItself", kType0 + "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>", kCID + ">>",
       "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Loop def /Loop usecmap\n"
       "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
       "1 beginbfchar <0041> <0041> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end",
       "", 2, {}},
      {"ToUnicodeHugeRanges", kType0 + "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>", kCID + ">>",
       "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
       "3 beginbfrange <00000000> <FFFFFFFF> <0041> <0000> <FFFF> [ <41> ] <FFFF> <0000> <0042> endbfrange\n"
       "2 beginbfchar <> <0041> <0041> <> endbfchar",
       "", 2, {}},
      {"ToUnicodeNotACMap", kType0 + "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>", kCID + ">>",
       std::string("\0\xff<<<<[[[[ beginbfrange", 24), "", 2, {}},
      {"FontWithoutSubtype", "<< /Type /Font /Widths [ 1 2 3 ] /FirstChar 0 /LastChar 2 >>", "", "", "", 1,
       {{0, 1}}},
  };
}

// Each row runs as a test of its own, so a fatal assertion in one does not keep the others from
// running.
class HostileFontDictionaries : public ::testing::TestWithParam<THostileCase> {};

TEST_P(HostileFontDictionaries, AreReadWithinBounds) {
  const THostileCase& C = GetParam();
  TPDFDocument Doc;
  // Damage inside a font must not make the file itself fail to load, so anything but lrOkay ends
  // the case here.
  ASSERT_EQ(Doc.LoadFromString(FontFile(C.Font, C.Obj6.empty() ? "null" : C.Obj6, C.Stream7,
                                        C.Obj8.empty() ? "null" : C.Obj8),
                               WideString()),
            lrOkay);
  // FindFonts returns the number of fonts it newly made, not the total. That is why the second
  // call has to give 0, for dictionaries that refer to themselves too.
  EXPECT_EQ(Doc.FindFonts(), C.FontsMade);
  EXPECT_EQ(Doc.FindFonts(), 0) << "a second search finds nothing new";
  TPDFFont* F = FontOfObject(Doc, 5);
  ASSERT_NE(F, nullptr);
  // The probes run on every font found, so a descendant in object 6 is tried as well as object 5.
  for (int32_t I = 0; I < Doc.FontCount(); ++I) {
    TPDFFont* G = Doc.GetFont(I);
    // A width per code at most: one byte for simple fonts, two for CID fonts.
    EXPECT_LE(G->Widths.size(), 65536u);
    // The codes lie on both sides of the one-byte limit (255, 256) and the two-byte limit (65535,
    // 65536). The int32 extremes would overflow a plain "code minus first code" when the first
    // code has the opposite sign. The results are dropped, since here it only matters that the
    // calls return.
    for (int32_t Code : {INT32_MIN, -1, 0, 65, 255, 256, 65535, 65536, INT32_MAX}) (void)G->CharWidth(Code);
    // U+0000 to U+01FF, 512 characters: the null character and many beyond one byte are among
    // them.
    WideString All;
    for (char16_t Ch = 0; Ch < 0x200; ++Ch) All.push_back(Ch);
    (void)G->GetCharacterCodes(All);
    (void)G->FixWideText(All);
    // All 256 byte values once, the null byte included, which a length-counted string can hold.
    ByteString Bytes;
    for (int B = 0; B < 256; ++B) Bytes.push_back(static_cast<char>(B));
    (void)G->FixText(Bytes);
  }
  // Only the font of object 5 is compared with the table. A pair with a negative width is passed
  // over.
  for (const auto& [Code, Width] : C.Widths) {
    if (Width >= 0) {
      EXPECT_EQ(F->CharWidth(Code), Width) << "code " << Code;
    }
  }
}

// GoogleTest builds test names from these strings, so a row's name has to be unique and made of
// letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, HostileFontDictionaries, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<THostileCase>& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------
// Fonts found in loaded files

TEST(PDFDocumentFonts, FindFontsMakesOneObjectPerFontDictionaryDescendantsIncluded) {
  // Object 8 is a font that neither the page nor another object refers to, and object 7 is an
  // empty stream. The search must find the first and pass over the second.
  TPDFDocument Doc;
  ASSERT_EQ(Doc.LoadFromString(FontFile(kType0 + "/DescendantFonts [6 0 R] >>", kCID + "/W [ 1 [ 500 600 ] 5 7 400 ] >>",
                                        "", "<< /Type /Font /Subtype /Type1 /BaseFont /Arial,Bold >>"),
                               WideString()),
            lrOkay);
  // Objects 5, 6 and 8. Since nothing refers to 8, the search cannot rest on page resources alone.
  EXPECT_EQ(Doc.FindFonts(), 3);
  EXPECT_EQ(Doc.FontCount(), 3);
  EXPECT_TRUE(Doc.FontExists(5, 0));
  EXPECT_TRUE(Doc.FontExists(6, 0));
  EXPECT_TRUE(Doc.FontExists(8, 0));
  EXPECT_FALSE(Doc.FontExists(7, 0));
  // The Type0 font reads its descendant's widths.
  TPDFFont* Type0 = FontOfObject(Doc, 5);
  ASSERT_NE(Type0, nullptr);
  EXPECT_EQ(Type0->FFontType, ftTrueTypeCID);
  // The /W array gives 500 to code 1 and 600 to code 2, then 400 to the range 5 to 7. The list
  // spans codes 1 to 7, so it has 7 entries, and codes 3 and 4, which /W does not mention, are 0.
  EXPECT_EQ(Type0->FirstChar, 1);
  EXPECT_EQ(Type0->LastChar, 7);
  EXPECT_EQ(Type0->Widths, (std::vector<int32_t>{500, 600, 0, 0, 400, 400, 400}));
  // A standard font by another name.
  TPDFFont* Arial = FontOfObject(Doc, 8);
  ASSERT_NE(Arial, nullptr);
  // The file gives no widths for /Arial,Bold. It is recognised by its name and takes the metrics
  // of the standard font it stands for.
  EXPECT_EQ(Arial->FFontType, ftStandard);
  EXPECT_EQ(Arial->FirstChar, 24);
  EXPECT_EQ(Arial->CharWidth(u'A'), 722);  // Helvetica-Bold A
  // Each font has its own resource name.
  EXPECT_NE(Doc.GetFont(0)->FName, Doc.GetFont(1)->FName);
  // The prefix is part of what callers can see in page resources; the rest of the name must differ
  // from font to font.
  EXPECT_EQ(Doc.GetFont(0)->FName.substr(0, 7), "ZembraF");
}

TEST(PDFDocumentFonts, FontsMadeByTheDocumentAreNotFoundAgain) {
  TPDFDocument Doc;
  ASSERT_TRUE(Doc.CreateBlank());
  ASSERT_NE(Doc.NewStdFont(4), nullptr);
  // A font made by NewStdFont is in the list already, so the search must recognise its dictionary
  // and not wrap it a second time.
  EXPECT_EQ(Doc.FindFonts(), 0);
  EXPECT_EQ(Doc.FontCount(), 1);
}

// ---------------------------------------------------------------------------
// Fonts made by the document

TEST(PDFDocumentFonts, StandardFontsByNumber) {
  TPDFDocument Doc;
  ASSERT_TRUE(Doc.CreateBlank());
  // Valid numbers run from 0 to 13. One below and one above are refused with null, and the list
  // must stay empty afterwards.
  EXPECT_EQ(Doc.NewStdFont(-1), nullptr);
  EXPECT_EQ(Doc.NewStdFont(14), nullptr);
  EXPECT_EQ(Doc.FontCount(), 0);
  TPDFFont* Times = Doc.NewStdFont(8);
  ASSERT_NE(Times, nullptr);
  EXPECT_EQ(Times->FFontName, "Times-Roman");
  EXPECT_EQ(Times->FName.size(), 15u);
  EXPECT_TRUE(Doc.IsFont(Times));
  EXPECT_EQ(Doc.GetFont(0), Times);
  // An index equal to the count is already outside, and a negative one too. Both give null, so
  // callers can probe without a check of their own.
  EXPECT_EQ(Doc.GetFont(1), nullptr);
  EXPECT_EQ(Doc.GetFont(-1), nullptr);
  EXPECT_TRUE(Doc.FontExists(Times->FIndRef->ObjNum, Times->FIndRef->GenNum));
  // Asking for the same standard font again makes a second font with its own resource name. Two
  // fonts can then stand in one resource dictionary without one hiding the other.
  TPDFFont* Other = Doc.NewStdFont(8);
  EXPECT_NE(Other->FName, Times->FName);
}

TEST(PDFDocumentFonts, StandardFormFontOutsideTheTableIsHelveticaUnderItsFormName) {
  TPDFDocument Doc;
  ASSERT_TRUE(Doc.CreateBlank());
  // The form has to exist before StandardFont is called, because the test expects the font to be
  // listed in the form's default resources.
  Doc.NewAcroForm();
  ASSERT_TRUE(Doc.HasFormData());
  // Unlike NewStdFont, which answers null for a number outside its table, this call falls back to
  // Helvetica and still returns a reference.
  TPDFIndRef* Ref = Doc.StandardFont(99);
  ASSERT_NE(Ref, nullptr);
  // New fonts are appended, so the one just made is the last in the list.
  TPDFFont* F = Doc.GetFont(Doc.FontCount() - 1);
  EXPECT_EQ(F->FName, "Helv");
  EXPECT_EQ(F->FFontName, "Helvetica");
  // The pointers themselves are compared: the caller gets the font's own reference, not a copy
  // with equal numbers.
  EXPECT_EQ(F->FIndRef, Ref);
  // The font dictionary carries the name it is listed under.
  EXPECT_EQ(F->FFontDict->NameFor("Name"), "Helv");
  // The form lists it in its default resources under that name.
  EXPECT_EQ(Doc.FAcroForm->GetFontName("Helv"), "Helvetica");
  // And the form asks the document for a standard font it lacks.
  EXPECT_NE(Doc.FAcroForm->GetFontRef("ZaDb"), nullptr);
  EXPECT_EQ(Doc.FAcroForm->GetFontName("ZaDb"), "ZapfDingbats");
}

TEST(PDFDocumentFonts, UseFontEntersTheFontOnceUnderItsName) {
  TPDFDocument Doc;
  ASSERT_TRUE(Doc.CreateBlank());
  TPDFFont* F = Doc.NewStdFont(0);
  Doc.PageTree()->UseFont(F);
  // The repeated call is the point of the test; the count below must still be 1.
  Doc.PageTree()->UseFont(F);
  auto* Fonts = Doc.PageTree()->GetResources()->DictFor("Font");
  ASSERT_NE(Fonts, nullptr);
  EXPECT_EQ(Fonts->Count(), 1);
  // The resource key is the font's FName, which content streams use, and not its base font name.
  auto* Ref = Fonts->RefFor(F->FName);
  ASSERT_NE(Ref, nullptr);
  EXPECT_EQ(Ref->ObjNum, F->FIndRef->ObjNum);
}

TEST(PDFDocumentFonts, APictureStartsWithThePreviousPicturesFontsWhenAsked) {
  TPDFDocument Doc;
  ASSERT_TRUE(Doc.CreateBlank());
  TPDFFont* F = Doc.NewStdFont(4);
  // The list is set by hand in place of an earlier picture. As FUseExistingFonts has not been set
  // yet, the first picture must ignore it.
  Doc.FLastImageFontList = {F};
  imagetest::TBmpSpec Spec;
  Spec.Width = Spec.Height = 2;
  Spec.Bits = 24;
  // Two pixels of 24 bits make 2 * 3 = 6 bytes a row, hence the strings of six.
  Spec.PixelData = imagetest::BottomUp({ByteString(6, '\x10'), ByteString(6, '\x20')});
  const ByteString Bmp = imagetest::MakeBMP(Spec);
  {
    TMemoryStream In(Bmp);
    TPDFImage* Plain = Doc.NewImageFromStream(In, 0, 0);
    ASSERT_NE(Plain, nullptr);
    EXPECT_TRUE(Plain->GetIncludedFonts().empty());
  }
  // Set again so that the second load does not depend on what the first one left in the list.
  Doc.FLastImageFontList = {F};
  Doc.FUseExistingFonts = 1;
  TMemoryStream In(Bmp);
  TPDFImage* Img = Doc.NewImageFromStream(In, 0, 0);
  ASSERT_NE(Img, nullptr);
  ASSERT_EQ(Img->GetIncludedFonts().size(), 1u);
  EXPECT_EQ(Img->GetIncludedFonts()[0], F);
  // Not added twice; the chain goes on.
  EXPECT_EQ(Doc.FontCount(), 1);
  EXPECT_EQ(Doc.FLastImageFontList, std::vector<TPDFFont*>{F});
  // Drawing the picture makes its fonts available on the page.
  Doc.PageTree()->UseImage(Img);
  auto* Fonts = Doc.PageTree()->GetResources()->DictFor("Font");
  ASSERT_NE(Fonts, nullptr);
  EXPECT_TRUE(Fonts->Has(F->FName));
}

TEST(PDFDocumentFonts, HTMLFontsFirstSetFillsAllFourThenOneAtATime) {
  TPDFDocument Doc;
  ASSERT_TRUE(Doc.CreateBlank());
  TPDFFont* A = Doc.NewStdFont(0);
  TPDFFont* B = Doc.NewStdFont(1);
  // Slot 3 is given on purpose: the first font set fills slots 1 to 4 whichever slot it names.
  // Once they are filled, a call changes its own slot only, as slot 2 shows below.
  Doc.SetHTMLFont("", 3, A);
  for (int32_t I = 1; I <= 4; ++I) EXPECT_EQ(Doc.GetHTMLFont(I), A);
  Doc.SetHTMLFont("", 2, B);
  EXPECT_EQ(Doc.GetHTMLFont(1), A);
  EXPECT_EQ(Doc.GetHTMLFont(2), B);
  EXPECT_EQ(Doc.GetHTMLFont(3), A);
  EXPECT_EQ(Doc.GetHTMLFont(0), nullptr);
  EXPECT_EQ(Doc.GetHTMLFont(5), nullptr);
}

TEST(PDFDocumentFonts, DefaultHTMLFontsAreTheHelveticas) {
  TPDFDocument Doc;
  ASSERT_TRUE(Doc.CreateBlank());
  // The option is set before SetHTMLFonts to show that making the fonts keeps it. The text is
  // trimmed and lowercased on the way in: " Strong = B " is stored as "strong" and "b".
  ASSERT_TRUE(Doc.SetHTMLOption("EquivalentTag", " Strong = B "));
  Doc.SetHTMLFonts();
  ASSERT_NE(Doc.GetHTMLFont(4), nullptr);
  // The slot order is regular, bold, oblique, bold oblique.
  EXPECT_EQ(Doc.GetHTMLFont(1)->FFontName, "Helvetica");
  EXPECT_EQ(Doc.GetHTMLFont(2)->FFontName, "Helvetica-Bold");
  EXPECT_EQ(Doc.GetHTMLFont(3)->FFontName, "Helvetica-Oblique");
  EXPECT_EQ(Doc.GetHTMLFont(4)->FFontName, "Helvetica-BoldOblique");
  const THTMLSettings& H = Doc.PageTree()->Painter()->FHTMLSettings;
  EXPECT_EQ(H.BoldFont, Doc.GetHTMLFont(2));
  ASSERT_EQ(H.EquivalentTags.size(), 1u);
  EXPECT_EQ(H.EquivalentTags[0].S1, "strong");
  EXPECT_EQ(H.EquivalentTags[0].S2, "b");
  // Made once.
  const int32_t Count = Doc.FontCount();
  // A second call must find the slots filled and add nothing to the document's font list.
  Doc.SetHTMLFonts();
  EXPECT_EQ(Doc.FontCount(), Count);
}

TEST(PDFDocumentFonts, StylesSaveApplyAndRemove) {
  TPDFDocument Doc;
  ASSERT_TRUE(Doc.CreateBlank());
  TPDFPainter* P = Doc.PageTree()->Painter();
  TPDFFont* F = Doc.NewStdFont(9);
  // SaveStyle takes its values from the painter's current state, so the state has to be set up
  // before the call.
  P->SelectFont(F, 17);
  P->SetTextScaling(80);
  P->SetTextMode(1);
  P->SetLineWidth(3);
  Doc.SaveStyle("head");
  // FindStyle returns an index, so 0 is a hit and -1 a miss. Names are compared with their case.
  EXPECT_EQ(Doc.FindStyle("head"), 0);
  EXPECT_EQ(Doc.FindStyle("Head"), -1);
  TPDFFont* G = Doc.NewStdFont(0);
  // Font, size, scaling and line width are moved away from the saved values. Otherwise the checks
  // after ApplyStyle would pass even if it did nothing.
  P->SelectFont(G, 9);
  P->SetTextScaling(100);
  P->SetLineWidth(1);
  EXPECT_FALSE(Doc.ApplyStyle("body"));
  EXPECT_TRUE(Doc.ApplyStyle("head"));
  EXPECT_EQ(P->GetSelFont(), F);
  EXPECT_EQ(P->GetTextSize(), 17);
  EXPECT_EQ(P->GetTextScaling(), 80);
  EXPECT_EQ(P->GetLineWidth(), 3);  // a stroking text mode brings its line
  EXPECT_TRUE(Doc.RemoveStyle("head"));
  EXPECT_FALSE(Doc.RemoveStyle("head"));
  EXPECT_EQ(Doc.FindStyle("head"), -1);
}

TEST(PDFDocumentFonts, DefaultResourceFontsMergeByKey) {
  TPDFDocument Doc;
  ASSERT_TRUE(Doc.CreateBlank());
  TPDFStructure* S = Doc.Structure();
  // Target and source share the key Helv with different references, so the result shows which side
  // wins.
  auto* Target = AsDictionary(S->Decode("<< /Font << /Helv 10 0 R /Cour 11 0 R >> >>"));
  auto* Source = AsDictionary(S->Decode("<< /Font << /Helv 20 0 R /ZaDb 21 0 R >> >>"));
  Doc.MergeDefaultResourceFonts(Target, Source);
  auto* Fonts = Target->DictFor("Font");
  ASSERT_NE(Fonts, nullptr);
  // Helv, Cour and ZaDb. For the shared key the source replaces the target's reference, so Helv
  // goes from 10 to 20, while Cour is kept.
  EXPECT_EQ(Fonts->Count(), 3);
  EXPECT_EQ(Fonts->RefFor("Helv")->ObjNum, 20);
  EXPECT_EQ(Fonts->RefFor("ZaDb")->ObjNum, 21);
  // A target without a /Font entry gets one, holding the source's two fonts.
  auto* Empty = AsDictionary(S->Decode("<< >>"));
  Doc.MergeDefaultResourceFonts(Empty, Source);
  ASSERT_NE(Empty->DictFor("Font"), nullptr);
  EXPECT_EQ(Empty->DictFor("Font")->Count(), 2);
  // A /Font entry that is a number is ignored and leaves the target's fonts as they were.
  Doc.MergeDefaultResourceFonts(Empty, AsDictionary(S->Decode("<< /Font 5 >>")));
  EXPECT_EQ(Empty->DictFor("Font")->Count(), 2);
}

}  // namespace
}  // namespace zembra
