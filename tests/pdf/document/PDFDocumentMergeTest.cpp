// Merging documents, copying pages between documents and capturing a page,
// on small files made by code; results are saved and loaded again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDFDocumentFixtures.h"
#include "pdf/content/PDFCapturedPage.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"

using namespace zembra;
using docfix::BuildPDF;
using docfix::TObj;

namespace {

// The load result is checked with EXPECT, not ASSERT, because a function that returns a value
// cannot use ASSERT. After a failed load the caller still gets a document object, and the test
// runs on with the failure recorded.
std::unique_ptr<TPDFDocument> Load(const std::string& AText) {
  auto D = std::make_unique<TPDFDocument>();
  EXPECT_EQ(D->LoadFromString(AText, u""), lrOkay);
  return D;
}
// The trailer names object 1 as the root, so every object list passed here must hold its catalog
// under number 1.
std::unique_ptr<TPDFDocument> Load(const std::vector<TObj>& AObjs) { return Load(BuildPDF(AObjs, "/Root 1 0 R")); }

// Pages count from 1, and a page that is not found gives an empty text instead of a failure. The
// result is the decoded content, with the parts of a /Contents array joined in array order and
// nothing put between them.
std::string PageText(TPDFDocument& D, int P) {
  TPDFDictionary* Page = D.PageTree()->GetPage(P);
  if (!Page) return "";
  std::string Out;
  TPDFObject* C = Page->ValueFor("Contents");
  auto Add = [&](TPDFObject* O) {
    // Anything that is not a stream, a missing /Contents included, adds nothing, because the cast
    // then gives nil.
    if (auto* S = dynamic_cast<TPDFStream*>(Follow(O))) Out += S->GetDecodedStream();
  };
  if (auto* A = dynamic_cast<TPDFArray*>(C))
    for (int I = 0; I < A->Count(); ++I) Add(A->GetItem(I));
  else
    Add(C);
  return Out;
}

// The first marker letter of every page after a save and a fresh load.
std::string SavedOrder(TPDFDocument& D) {
  // The order is read from a reloaded copy, so the tests see what was really written and not the
  // state in memory.
  auto R = Load(D.SaveToString());
  std::string Out;
  for (int P = 1; P <= R->PageTree()->PageCount(); ++P) {
    const std::string T = PageText(*R, P);
    const auto Pos = T.find('(');
    // A page whose content has no opening bracket, such as a blank one, counts as '?'. A document
    // with the page "(A)" and then a blank page gives "A?".
    Out += Pos == std::string::npos ? '?' : T[Pos + 1];
  }
  return Out;
}

// Each letter becomes one page whose content is the letter in brackets, so "AB" gives pages with
// "(A)" and "(B)". The tests rely on the numbering for one page: 1 is the catalog, 2 the page tree
// root, 3 the page and 4 its content.
std::vector<TObj> Pages(const std::string& Letters) {
  std::vector<std::string> C;
  for (char L : Letters) C.push_back(std::string("(") + L + ")");
  return docfix::SimplePages(C);
}

}  // namespace

TEST(PDFDocumentMergeTest, MergeAppendsPagesAboveHighestNumber) {
  std::vector<TObj> DObjs = Pages("AB");
  // A number far above the others separates the highest number from the count of objects; an
  // offset taken from the count would land too low.
  DObjs.push_back({40, "(filler)"});
  auto D = Load(DObjs);
  auto N = Load(Pages("xyz"));
  // The offset has to be read before the merge, which adds objects. MaxObjNum answers one more
  // than the highest number, so with object 40 present the offset is at least 40 and the other
  // document's object 1 lands at 41 or above.
  const int Offset = D->MaxObjNum() - 1;
  EXPECT_GE(Offset, 40);
  EXPECT_TRUE(D->Merge(N.get()));
  EXPECT_EQ(D->PageCount(), 5);
  // N's objects 1, 2, ... follow the highest number, in N's order.
  ASSERT_NE(D->FindObj(Offset + 1, 0), nullptr);
  EXPECT_NE(D->FindObj(Offset + 1, 0)->Obj()->Output().find("Catalog"), std::string::npos);
  auto* NRoot = dynamic_cast<TPDFDictionary*>(D->FindObj(Offset + 2, 0)->Obj());
  ASSERT_NE(NRoot, nullptr);
  // The other page tree is hung as a whole under this document's root, object 2, so its former
  // root now needs a /Parent. Its pages keep their order behind the existing ones.
  EXPECT_EQ(NRoot->EntryFor("Parent")->Output(), "2 0 R");
  EXPECT_EQ(SavedOrder(*D), "ABxyz");
}

TEST(PDFDocumentMergeTest, MergeFillsGapsWithNulls) {
  std::vector<TObj> NObjs = Pages("x");
  NObjs.push_back({9, "(late)"});  // 5..8 missing
  auto D = Load(Pages("A"));
  auto N = Load(NObjs);
  const int Offset = D->MaxObjNum() - 1;
  D->Merge(N.get());
  // Each number is shifted by the same offset, so numbers unused in the source still take up a
  // place. The source has 1 to 4 and 9, which leaves 5 to 8 as null objects while 9 still arrives
  // at offset + 9.
  for (int I = 5; I <= 8; ++I) EXPECT_EQ(D->FindObj(Offset + I, 0)->Obj()->Output(), "null");
  EXPECT_EQ(D->FindObj(Offset + 9, 0)->Obj()->Output(), "(late)");
}

TEST(PDFDocumentMergeTest, MergeBringsFormWithNeedAppearances) {
  std::vector<TObj> NObjs = Pages("x");
  NObjs[0].Body = "<< /Type /Catalog /Pages 2 0 R /AcroForm 10 0 R >>";
  NObjs.push_back({10, "<< /Fields [11 0 R] /NeedAppearances true >>"});
  NObjs.push_back({11, "<< /FT /Tx /T (name) >>"});
  // This document has no form of its own, so the catalog must gain an /AcroForm entry.
  auto D = Load(Pages("A"));
  auto N = Load(NObjs);
  D->Merge(N.get());
  auto R = Load(D->SaveToString());
  auto* Cat = R->Trailer()->DictFor("Root");
  auto* Form = Cat->DictFor("AcroForm");
  ASSERT_NE(Form, nullptr);
  auto* Fields = Form->ArrayFor("Fields");
  ASSERT_NE(Fields, nullptr);
  ASSERT_EQ(Fields->Count(), 1);
  // The field was object 11 in its own file and has a new number here. Following the reference
  // after a reload shows that the reference inside /Fields was renumbered along with the object.
  auto* F = dynamic_cast<TPDFDictionary*>(Follow(Fields->GetItem(0)));
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->EntryFor("T")->Output(), "(name)");
  EXPECT_EQ(Form->EntryFor("NeedAppearances")->Output(), "true");
}

// The form of the merged document takes what the other form brings even
// where its own lacks the entry (/CO, /NeedAppearances, /DR), and a font
// name both forms use keeps naming this document's own font.
TEST(PDFDocumentMergeTest, MergeJoinsFormsWhateverEachLacks) {
  std::vector<TObj> DObjs = Pages("A");
  DObjs[0].Body = "<< /Type /Catalog /Pages 2 0 R /AcroForm 10 0 R >>";
  DObjs.push_back({10, "<< /Fields [11 0 R] /DA (/Helv 0 Tf 0 g) >>"});
  DObjs.push_back({11, "<< /FT /Tx /T (mine) >>"});
  std::vector<TObj> NObjs = Pages("x");
  NObjs[0].Body = "<< /Type /Catalog /Pages 2 0 R /AcroForm 10 0 R >>";
  NObjs.push_back({10, "<< /Fields [11 0 R] /CO [11 0 R] /NeedAppearances true "
                       "/DR << /Font << /Helv 12 0 R /ZaDb 13 0 R >> >> >>"});
  NObjs.push_back({11, "<< /FT /Tx /T (theirs) >>"});
  NObjs.push_back({12, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  NObjs.push_back({13, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"});
  // This document's own Helv, under a form whose /DR has a font dictionary.
  std::vector<TObj> OwnFont = DObjs;
  // The form is the last but one entry, since DObjs ends with objects 10 and 11: six entries,
  // index 4. This must come before the push of object 12, which would shift the index to the
  // field.
  OwnFont[OwnFont.size() - 2].Body = "<< /Fields [11 0 R] /DR << /Font << /Helv 12 0 R >> >> >>";
  OwnFont.push_back({12, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"});
  struct TCase {
    const char* Name;
    std::vector<TObj> Objs;
    // The /BaseFont expected under the name Helv after the merge: the other document's font when
    // this one has none, otherwise its own.
    const char* Helv;
  } Cases[] = {{"no /DR", DObjs, "/Helvetica"}, {"own Helv", OwnFont, "/Times-Roman"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto D = Load(C.Objs);
    auto N = Load(NObjs);
    ASSERT_TRUE(D->Merge(N.get()));
    auto R = Load(D->SaveToString());
    TPDFDictionary* Form = R->Trailer()->DictFor("Root")->DictFor("AcroForm");
    ASSERT_NE(Form, nullptr);
    std::vector<std::string> Titles;
    if (TPDFArray* Fields = Form->ArrayFor("Fields"))
      for (int I = 0; I < Fields->Count(); ++I) Titles.push_back(Fields->DictAt(I)->StringValue("T"));
    // This document's own fields come first and the other's are appended.
    EXPECT_EQ(Titles, (std::vector<std::string>{"mine", "theirs"}));
    TPDFArray* CO = Form->ArrayFor("CO");
    ASSERT_NE(CO, nullptr);
    ASSERT_EQ(CO->Count(), 1);
    // Both files have a field numbered 11, so a /CO reference copied without renumbering would
    // lead to "mine".
    EXPECT_EQ(CO->DictAt(0)->StringValue("T"), "theirs");
    EXPECT_TRUE(Form->BoolFor("NeedAppearances", false));
    TPDFDictionary* Fonts = Form->DictFor("DR") ? Form->DictFor("DR")->DictFor("Font") : nullptr;
    ASSERT_NE(Fonts, nullptr);
    ASSERT_NE(Fonts->DictFor("Helv"), nullptr);
    EXPECT_EQ(Fonts->DictFor("Helv")->EntryFor("BaseFont")->Output(), C.Helv);
    // ZaDb exists only in the other form, so it must arrive in both cases, even where a /Font
    // dictionary was already present.
    ASSERT_NE(Fonts->DictFor("ZaDb"), nullptr);
    EXPECT_EQ(Fonts->DictFor("ZaDb")->EntryFor("BaseFont")->Output(), "/ZapfDingbats");
  }
}

TEST(PDFDocumentMergeTest, CopyPagesTable) {
  struct TCase {
    const char* Ranges;
    bool Result;
    const char* Order;
  } Cases[] = {
      {"3,1-2,3", true, "Aabc"},
      {"2", true, "Ab"},
      {"4-3", true, "Acd"},
      {"9", false, "A?"},
      {"x,y", false, "A?"},
  };
  // Pages come out in document order and once each, however the ranges are written: "3,1-2,3"
  // gives a, b, c, and the backward range "4-3" gives c, d. A range with no existing page, or text
  // that is no number, makes the call answer false.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Ranges);
    auto D = Load(Pages("A"));
    D->PageTree()->NewPages(2, 1, 612, 792);  // the blank page the caller appends
    auto S = Load(Pages("abcd"));
    EXPECT_EQ(D->CopyPagesFromDoc(S.get(), C.Ranges), C.Result);
    // A successful copy uses up the blank page, so "2" gives "Ab" with no '?' in it. After a
    // refusal the blank page is still there.
    EXPECT_EQ(SavedOrder(*D), C.Order);
  }
}

TEST(PDFDocumentMergeTest, CopiedPageIsSelfContainedAndLinksToDroppedPagesGoToObjectOne) {
  // The page to be copied, object 4, has neither size nor rotation of its own. /MediaBox comes
  // from its parent, object 3, and /Rotate from object 2 one level higher.
  std::vector<TObj> SObjs = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 2 /Rotate 90 >>"},
      {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 300 400] >>"},
      {4, "<< /Type /Page /Parent 3 0 R /Annots [6 0 R] /Contents 7 0 R >>"},
      {5, "<< /Type /Page /Parent 3 0 R >>"},
      {6, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [5 0 R /Fit] /P 4 0 R >>"},
      {7, "<< /Length 3 >>\nstream\n(a)\nendstream"},
  };
  auto D = Load(Pages("A"));
  D->PageTree()->NewPages(2, 1, 612, 792);
  auto S = Load(SObjs);
  ASSERT_TRUE(D->CopyPagesFromDoc(S.get(), "1"));
  auto R = Load(D->SaveToString());
  ASSERT_EQ(R->PageCount(), 2);
  TPDFDictionary* P = R->PageTree()->GetPage(2);
  // The source's page tree nodes are not above the page any more, so the inherited values must
  // come along with it. The source has no /CropBox at all; the copy gets one equal to the
  // /MediaBox.
  EXPECT_EQ(P->ValueFor("MediaBox")->Output(), "[ 0 0 300 400 ]");
  EXPECT_EQ(P->ValueFor("CropBox")->Output(), "[ 0 0 300 400 ]");
  EXPECT_EQ(P->IntegerFor("Rotate", -1), 90);
  auto* Annots = P->ArrayFor("Annots");
  ASSERT_NE(Annots, nullptr);
  auto* Link = dynamic_cast<TPDFDictionary*>(Follow(Annots->GetItem(0)));
  ASSERT_NE(Link, nullptr);
  auto* Dest = Link->ArrayFor("Dest");
  // The link led to object 5, the second page, which the range "1" leaves out.
  EXPECT_EQ(Dest->GetItem(0)->Output(), "1 0 R");
  // The annotation's /P points at the copied page, not at a copy of it.
  auto* PRef = Link->RefFor("P");
  auto* PageRef = dynamic_cast<TPDFIndRef*>(R->PageTree()->GetPageRef(2));
  ASSERT_NE(PRef, nullptr);
  ASSERT_NE(PageRef, nullptr);
  EXPECT_EQ(PRef->ObjNum, PageRef->ObjNum);
  EXPECT_EQ(PageText(*R, 2).find("(a)") != std::string::npos, true);
}

TEST(PDFDocumentMergeTest, CapturePage) {
  auto D = Load(Pages("A"));
  // CapturePage works on the selected page, so the selection has to come first.
  D->PageTree()->SetPage(1);
  TPDFCapturedPage* C = D->CapturePage(0);
  ASSERT_NE(C, nullptr);
  EXPECT_TRUE(D->HasCapturedPage(C));
  EXPECT_DOUBLE_EQ(C->OriginalWidth, 200);
  // The name is the eight letters of the prefix and eight more characters, sixteen in all.
  EXPECT_EQ(C->XObjectName.rfind("ZembraXO", 0), 0u);
  EXPECT_EQ(C->XObjectName.size(), 16u);
  auto* XO = dynamic_cast<TPDFStream*>(C->XObject->Obj());
  ASSERT_NE(XO, nullptr);
  // The page's drawing operators are now the data of a form XObject, which can be drawn elsewhere
  // by its name.
  EXPECT_NE(XO->GetDecodedStream().find("(A)"), std::string::npos);
  EXPECT_EQ(XO->Dictionary()->StringValue("Subtype"), "Form");

  // A missing TrimBox is first copied down from the MediaBox.
  auto E = Load(Pages("B"));
  E->PageTree()->SetPage(1);
  TPDFCapturedPage* T = E->CapturePage(3);
  ASSERT_NE(T, nullptr);
  EXPECT_DOUBLE_EQ(T->OriginalHeight, 200);

  // An unusable box gives nil; the content has moved into the stream anyway.
  std::vector<TObj> Bad = Pages("C");
  // Index 2 is object 3, the page, as the list starts at object 1. The box has no width and no
  // height.
  Bad[2].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] /Contents 4 0 R >>";
  auto F = Load(Bad);
  F->PageTree()->SetPage(1);
  EXPECT_EQ(F->CapturePage(0), nullptr);
  EXPECT_EQ(F->PageTree()->ExtractContent().find("(C)"), std::string::npos);
}
