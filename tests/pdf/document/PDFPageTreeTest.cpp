// Page tree: walks over /Kids with inheritance, bounded walks over damaged
// trees, layers and the painter's write-back, new pages, geometry and
// resources. Documents are small files made by code and loaded whole.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PDFDocumentFixtures.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraDigests.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"

using namespace zembra;
using docfix::BuildPDF;
using docfix::TObj;

namespace {

const std::string kTrailer = "/Root 1 0 R";

// Loads AObjs (catalog must be object 1) and answers the document.
std::unique_ptr<TPDFDocument> Load(const std::vector<TObj>& AObjs) {
  auto D = std::make_unique<TPDFDocument>();
  EXPECT_EQ(D->LoadFromString(BuildPDF(AObjs, kTrailer), u""), lrOkay);
  return D;
}

// A tree of five pages with values inherited from different levels:
//   2 root      MediaBox 0 0 500 400
//   ├ 3 Pages   Rotate 90, Resources << /Font << /F1 20 0 R >> >>
//   │ ├ 10 page
//   │ └ 11 page (own MediaBox 0 0 100 50, own Rotate 180)
//   ├ 4 Pages   Count 0, no kids (a sibling subtree without pages)
//   ├ 12 page
//   └ 5 Pages   MediaBox 0 0 595 842
//     └ 6 Pages (no /Type, only /Kids)
//       ├ 13 page
//       └ 14 page (CropBox on it)
std::vector<TObj> InheritingTree() {
  return {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 12 0 R 5 0 R] /Count 5 /MediaBox [0 0 500 400] >>"},
      {3, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R] /Count 2 /Rotate 90 "
          "/Resources << /Font << /F1 20 0 R >> >> >>"},
      {4, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>"},
      {5, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 2 /MediaBox [0 0 595 842] >>"},
      {6, "<< /Parent 5 0 R /Kids [13 0 R 14 0 R] /Count 2 >>"},
      {10, "<< /Type /Page /Parent 3 0 R >>"},
      {11, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 50] /Rotate 180 >>"},
      {12, "<< /Type /Page /Parent 2 0 R >>"},
      {13, "<< /Type /Page /Parent 6 0 R >>"},
      {14, "<< /Type /Page /Parent 6 0 R /CropBox [10 10 60 70] >>"},
      {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
  };
}

}  // namespace

// ---------------------------------------------------------------------------
// Walks

TEST(PDFPageTreeTest, WalkFindsEveryPageWithInheritedValues) {
  auto D = Load(InheritingTree());
  TPDFPageTree* T = D->PageTree();
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->PageCount(), 5);
  struct Case {
    int Page, ObjNum;
    double W, H;
    int Rotate;
    int HasCrop;  // HasPageBox("CropBox")
  };
  const Case Cases[] = {
      {1, 10, 500, 400, 90, 0}, {2, 11, 100, 50, 180, 0}, {3, 12, 500, 400, 0, 0},
      {4, 13, 595, 842, 0, 0},  {5, 14, 595, 842, 0, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Page);
    TPDFDictionary* P = T->GetPage(C.Page);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->FIndObjNum, C.ObjNum);
    T->SetPage(C.Page);
    EXPECT_EQ(T->Page(), C.Page);
    EXPECT_EQ(T->PageDict(), P);
    EXPECT_DOUBLE_EQ(T->PageWidth(), C.W);
    EXPECT_DOUBLE_EQ(T->PageHeight(), C.H);
    EXPECT_EQ(D->PageRotation(), C.Rotate);
    EXPECT_EQ(T->HasPageBox("CropBox"), C.HasCrop);
    // Inherited boxes are read, not copied onto the page.
    if (C.ObjNum != 11) {
      EXPECT_FALSE(P->Has("MediaBox"));
    }
    // The reference found is the one stored in the parent's /Kids.
    TPDFIndRef* Ref = T->GetPageRef(C.Page);
    ASSERT_NE(Ref, nullptr);
    EXPECT_EQ(Ref->ObjNum, C.ObjNum);
    EXPECT_EQ(T->FindPage(Ref), C.Page);
  }
  EXPECT_EQ(T->GetPage(0), nullptr);
  EXPECT_EQ(T->GetPage(6), nullptr);
}

TEST(PDFPageTreeTest, InheritedResourcesReceiveNewEntries) {
  auto D = Load(InheritingTree());
  TPDFPageTree* T = D->PageTree();
  T->SetPage(1);
  TPDFDictionary* Res = T->GetResources();
  auto* Node = D->FindObj(3, 0) ? T->GetPage(1)->DictFor("Parent") : nullptr;
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(Res, Node->ValueFor("Resources"));
  T->UseXObject("Im1", D->Structure()->NewIndirectRef(20, 0));
  auto* X = Res->DictFor("XObject");
  ASSERT_NE(X, nullptr);
  EXPECT_EQ(X->EntryFor("Im1")->Output(), "20 0 R");
  // The fonts the page used are still there.
  EXPECT_NE(Res->DictFor("Font"), nullptr);
}

// Damaged trees: every walk ends, the count is bounded, a subtree that holds
// fewer pages than it claims does not hide the pages after it.
TEST(PDFPageTreeTest, DamagedTreesAreWalkedWithinBounds) {
  struct Case {
    const char* Name;
    std::vector<TObj> Objs;
    int MaxCount;     // PageCount() never above this
    int FoundPage;    // a page that must be found (0: none)
    int FoundObjNum;  // its object number
  };
  std::vector<Case> Cases;
  // Root's kid refers back to the root; a node lists itself.
  Cases.push_back({"cycle",
                   {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [2 0 R 3 0 R 4 0 R] /Count 3 >>"},
                    {3, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 2 0 R] /Count 1 >>"},
                    {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}},
                   3,
                   1,
                   4});
  // Parent chain that loops, found by the upward walks.
  Cases.push_back({"parent loop",
                   {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 3 0 R >>"},
                    {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>"},
                    {4, "<< /Type /Page /Parent 3 0 R >>"}},
                   1,
                   1,
                   4});
  // A count far above the file's objects.
  Cases.push_back({"huge count",
                   {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>"},
                    {3, "<< /Type /Page /Parent 2 0 R >>"}},
                   4,
                   1,
                   3});
  Cases.push_back({"negative and non-number counts",
                   {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count -5 >>"},
                    {3, "<< /Type /Pages /Kids [] /Count (x) >>"},
                    {4, "<< /Type /Page >>"}},
                   0,
                   0,
                   0});
  // A sibling claims a page it does not hold: page 1 is the next sibling.
  Cases.push_back({"empty sibling subtree",
                   {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 2 >>"},
                    {3, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 1 >>"},
                    {4, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>"},
                    {5, "<< /Type /Page /Parent 2 0 R >>"}},
                   2,
                   1,
                   5});
  // Kids that are not references, null references and other types are skipped.
  Cases.push_back({"junk kids",
                   {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [7 (x) 99 0 R 3 0 R 4 0 R] /Count 1 >>"},
                    {3, "<< /Type /Font >>"},
                    {4, "<< /Type /Page /Parent 2 0 R >>"}},
                   1,
                   1,
                   4});
  {
    // A chain of nested nodes far deeper than any walk follows.
    std::vector<TObj> Deep{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    const int Levels = 1200;
    for (int I = 0; I < Levels; ++I)
      Deep.push_back({2 + I, "<< /Type /Pages /Kids [" + std::to_string(3 + I) + " 0 R] /Count 1 >>"});
    Deep.push_back({2 + Levels, "<< /Type /Page >>"});
    Cases.push_back({"deep", Deep, 1, 0, 0});
  }
  {
    // Nesting within the cap is followed.
    std::vector<TObj> Nested{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    const int Levels = 100;
    for (int I = 0; I < Levels; ++I)
      Nested.push_back({2 + I, "<< /Type /Pages /Kids [" + std::to_string(3 + I) + " 0 R] /Count 1 >>"});
    Nested.push_back({2 + Levels, "<< /Type /Page >>"});
    Cases.push_back({"nested", Nested, 1, 1, 2 + Levels});
  }
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto D = Load(C.Objs);
    TPDFPageTree* T = D->PageTree();
    ASSERT_NE(T, nullptr);
    const int N = T->PageCount();
    EXPECT_GE(N, 0);
    EXPECT_LE(N, C.MaxCount);
    EXPECT_EQ(D->PageCount(), N);
    for (int P = 1; P <= N; ++P) {
      TPDFDictionary* Page = T->GetPage(P);
      if (P == C.FoundPage) {
        ASSERT_NE(Page, nullptr);
        EXPECT_EQ(Page->FIndObjNum, C.FoundObjNum);
      }
      T->SetPage(P);
      // Upward walks over the same tree end too.
      (void)T->PageWidth();
      (void)T->HasPageBox("TrimBox");
      (void)T->PageBoxProperties("ArtBox", pdWidth);
      (void)T->GetResources();
      TPDFArray* Kids = nullptr;
      TPDFDictionary* Parent = nullptr;
      int32_t Pos = 0;
      (void)T->FindPageSlot(P, Kids, Parent, Pos);
    }
    if (C.FoundPage == 0) {
      EXPECT_EQ(T->GetPage(1), nullptr);
    }
    // Saving a walked tree works.
    EXPECT_FALSE(D->SaveToString().empty());
  }
}

// A /Count claims pages; the kids present decide. A node that claims more
// than it holds is lowered when the document loads (one edit to a small file
// must not make it look like two billion pages), so that counting, numbering
// and saving all go by the pages there are.
TEST(PDFPageTreeTest, CountsClaimingMoreThanTheKidsHoldAreLowered) {
  const std::string Page3 = "<< /Type /Page /Parent 9 0 R /MediaBox [0 0 10 10] >>";
  const std::string Page4 = "<< /Type /Page /Parent 9 0 R /MediaBox [0 0 20 20] >>";
  struct Case {
    const char* Name;
    std::string Root;   // object 2
    std::string Inner;  // object 9, a node under the root ("" for none)
    int Pages;
    std::vector<const char*> Saved;  // what the saved file holds
  };
  const Case Cases[] = {
      {"root claims two billion", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2000000000 >>", "", 2,
       {"/Count 2\n"}},
      {"inner node claims two billion", "<< /Type /Pages /Kids [9 0 R] /Count 2 >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2000000000 >>", 2, {"/Count 2\n", "/Count 2\n"}},
      {"both claim", "<< /Type /Pages /Kids [9 0 R] /Count 2147483647 >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 999999999999 >>", 2, {"/Count 2\n", "/Count 2\n"}},
      // A count that claims fewer pages is the file's choice and stays.
      {"root claims fewer", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>", "", 1, {"/Count 1\n"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<TObj> Objs = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, C.Root}, {3, Page3}, {4, Page4}};
    if (!C.Inner.empty()) Objs.push_back({9, C.Inner});
    auto D = Load(Objs);
    TPDFPageTree* T = D->PageTree();
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->PageCount(), C.Pages);
    EXPECT_EQ(D->PageCount(), C.Pages);
    for (int P = 1; P <= C.Pages; ++P) {
      ASSERT_NE(T->GetPage(P), nullptr) << P;
      EXPECT_EQ(T->GetPage(P)->FIndObjNum, 2 + P) << P;
    }
    EXPECT_EQ(T->GetPage(C.Pages + 1), nullptr);
    const std::string Saved = D->SaveToString();
    size_t From = 0;
    for (const char* Text : C.Saved) {
      From = Saved.find(Text, From);
      ASSERT_NE(From, std::string::npos) << Text;
      ++From;
    }
    EXPECT_EQ(Saved.find("2000000000"), std::string::npos);
    TPDFDocument Again;
    ASSERT_EQ(Again.LoadFromString(Saved, u""), lrOkay);
    EXPECT_EQ(Again.PageCount(), C.Pages);
  }
}

// ---------------------------------------------------------------------------
// Selection and layers

TEST(PDFPageTreeTest, SelectingWrapsSingleStreamAndAddsOwnLayer) {
  auto D = Load(docfix::SimplePages({"1 0 0 RG", "0 1 0 RG"}));
  TPDFPageTree* T = D->PageTree();
  T->SetPage(2);
  TPDFDictionary* P = T->PageDict();
  ASSERT_NE(P, nullptr);
  auto* Contents = AsArray(P->EntryFor("Contents"));
  ASSERT_NE(Contents, nullptr);
  ASSERT_EQ(Contents->Count(), 2);
  EXPECT_EQ(Contents->GetItem(0)->Output(), "6 0 R");  // the same reference, now in an array
  EXPECT_EQ(T->LayerCount(), 2);
  EXPECT_EQ(T->Layer(), 2);
  EXPECT_TRUE(T->ZembraLayer());
  EXPECT_TRUE(T->CanDraw());
  // Drawing is written back into the selected layer only.
  T->Painter()->DrawLine(1, 2, 3, 4);
  EXPECT_NE(T->ExtractContent().find("1 2 m"), std::string::npos);
  T->SetLayer(1);
  EXPECT_EQ(T->ExtractContent(), "0 1 0 RG");
  EXPECT_FALSE(T->ZembraLayer());
  // Out-of-range numbers keep the page and clamp the layer.
  T->SetLayer(99);
  EXPECT_EQ(T->Layer(), 2);
  T->SetPage(0);
  EXPECT_EQ(T->Page(), 2);
  T->SetPage(3);
  EXPECT_EQ(T->Page(), 2);
  EXPECT_EQ(T->LayerCount(), 2);  // reselecting does not add another layer
  EXPECT_FALSE(T->MoveLayer(1, 3));
  // Combining joins the texts with blanks inside q ... Q.
  T->SetLayer(2);
  T->SetContent("Y");
  ASSERT_TRUE(T->CombineLayers());
  EXPECT_EQ(Contents->Count(), 1);
  EXPECT_EQ(T->LayerCount(), 1);
  EXPECT_EQ(T->ExtractContent(), "q\n 0 1 0 RG Y\nQ\n");
  EXPECT_TRUE(T->ZembraLayer());
}

TEST(PDFPageTreeTest, PageWithoutContentsGetsOneMarkedLayer) {
  auto D = Load({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                 {3, "<< /Type /Page /Parent 2 0 R >>"}});
  TPDFPageTree* T = D->PageTree();
  ASSERT_NE(T->PageDict(), nullptr);
  EXPECT_EQ(T->LayerCount(), 1);
  EXPECT_TRUE(T->ZembraLayer());
  // No box anywhere: the page gets Letter.
  EXPECT_DOUBLE_EQ(T->PageWidth(), 612);
  EXPECT_EQ(T->PageDict()->EntryFor("MediaBox")->Output(), "[ 0 0 612 792 ]");
  T->Painter()->Rectangle(0, 10, 5, 5, true, false);
  T->Compress();
  auto* Contents = T->PageDict()->ArrayFor("Contents");
  ASSERT_NE(Contents, nullptr);
  EXPECT_EQ(Contents->Count(), 1);
  auto* Layer = dynamic_cast<TPDFStream*>(Contents->GetItem(0) ? dynamic_cast<TPDFIndRef*>(Contents->GetItem(0))->Obj()
                                                               : nullptr);
  ASSERT_NE(Layer, nullptr);
  EXPECT_EQ(Layer->Dictionary()->EntryFor("Filter")->Output(), "/FlateDecode");
  EXPECT_NE(T->ExtractContent().find("re"), std::string::npos);
}

TEST(PDFPageTreeTest, UnsafeLayersDrawIntoTheLastStream) {
  TPDFDocument D;
  D.SetUseUnsafeLayers(true);
  ASSERT_EQ(D.LoadFromString(BuildPDF(docfix::SimplePages({"0 0 1 RG"}), kTrailer), u""), lrOkay);
  TPDFPageTree* T = D.PageTree();
  T->SetPage(1);
  EXPECT_EQ(T->LayerCount(), 1);
  EXPECT_EQ(T->ExtractContent(), "0 0 1 RG");
  EXPECT_TRUE(T->CanDraw());
}

// ---------------------------------------------------------------------------
// New pages

TEST(PDFPageTreeTest, NewPagesAppendAndInsert) {
  TPDFDocument D;
  D.CreateBlank();
  TPDFPageTree* T = D.PageTree();
  ASSERT_EQ(T->PageCount(), 1);
  T->NewPages(2, 1, 612, 792);
  EXPECT_EQ(T->PageCount(), 2);
  EXPECT_EQ(T->Page(), 2);
  const std::string Out = T->PageDict()->Output();
  const char* Keys[] = {"/Type", "/Parent", "/MediaBox", "/CropBox", "/Rotate", "/Resources", "/Contents"};
  size_t Last = 0;
  for (const char* K : Keys) {
    const size_t At = Out.find(K);
    ASSERT_NE(At, std::string::npos) << K;
    EXPECT_GE(At, Last) << K;
    Last = At;
  }
  EXPECT_NE(Out.find("/ImageI"), std::string::npos);
  EXPECT_TRUE(T->ZembraLayer());
  // Two more after page 1: the old page 2 becomes page 4, also through the cache.
  TPDFDictionary* Old2 = T->GetPage(2);
  T->NewPages(2, 2, 100, 200);
  EXPECT_EQ(T->PageCount(), 4);
  EXPECT_EQ(T->GetPage(4), Old2);
  T->ForgetPages();
  EXPECT_EQ(T->GetPage(4), Old2);
  EXPECT_DOUBLE_EQ(T->PageWidth(), 100);
  EXPECT_DOUBLE_EQ(T->PageHeight(), 200);
  // Saved and loaded again, the pages are in the same order.
  TPDFDocument R;
  ASSERT_EQ(R.LoadFromString(D.SaveToString(), u""), lrOkay);
  EXPECT_EQ(R.PageCount(), 4);
  R.PageTree()->SetPage(2);
  EXPECT_DOUBLE_EQ(R.PageTree()->PageWidth(), 100);
  R.PageTree()->SetPage(4);
  EXPECT_DOUBLE_EQ(R.PageTree()->PageWidth(), 612);
}

TEST(PDFPageTreeTest, NewPagesInNestedTreeRaiseEveryCount) {
  auto D = Load(InheritingTree());
  TPDFPageTree* T = D->PageTree();
  T->NewPages(5, 1, 300, 300);  // after page 4, inside node 6
  EXPECT_EQ(T->PageCount(), 6);
  EXPECT_EQ(D->CountPagesInTree(), 6);
  // The new page sits in node 6; node 6, node 5 and the root count it.
  auto* Node6 = T->GetPage(5)->DictFor("Parent");
  ASSERT_NE(Node6, nullptr);
  EXPECT_EQ(Node6->IntegerFor("Count", 0), 3);
  auto* Node5 = Node6->DictFor("Parent");
  ASSERT_NE(Node5, nullptr);
  EXPECT_EQ(Node5->IntegerFor("Count", 0), 3);
  T->SetPage(5);
  EXPECT_DOUBLE_EQ(T->PageWidth(), 300);
  EXPECT_EQ(T->GetPage(6)->FIndObjNum, 14);
}

// ---------------------------------------------------------------------------
// Geometry

TEST(PDFPageTreeTest, PageBoxes) {
  struct Case {
    const char* PageKeys;
    const char* Box;
    TPDFDimension Dim;
    double Expected;
  };
  const Case Cases[] = {
      {"/MediaBox [0 0 300 200]", "TrimBox", pdWidth, 300},
      {"/MediaBox [100 200 0 0]", "MediaBox", pdLeft, 0},
      {"/MediaBox [100 200 0 0]", "MediaBox", pdBottom, 0},
      {"/MediaBox [100 200 0 0]", "MediaBox", pdWidth, 100},
      {"/MediaBox [100 200 0 0]", "MediaBox", pdHeight, 200},
      {"/MediaBox [0 0 300 200] /CropBox [10 20 110 220]", "BleedBox", pdTop, 220},
      {"/MediaBox [0 0 300 200] /CropBox [10 20 110 220]", "MediaBox", pdRight, 300},
      {"/MediaBox [0 0 300 200] /ArtBox [1 2 3 4]", "ArtBox", pdRight, 3},
      {"/MediaBox (junk)", "MediaBox", pdWidth, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.PageKeys) + " " + C.Box);
    auto D = Load({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                   {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                   {3, std::string("<< /Type /Page /Parent 2 0 R ") + C.PageKeys + " >>"}});
    EXPECT_DOUBLE_EQ(D->PageTree()->PageBoxProperties(C.Box, C.Dim), C.Expected);
  }
}

TEST(PDFPageTreeTest, SizesAndBoxPresence) {
  auto D = Load({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                 {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /CropBox 9 0 R >>"},
                 {3, "<< /Type /Page /Parent 2 0 R /MediaBox [10 20 310 420] /CropBox [0 0 1 1] >>"},
                 {4, "<< /Type /Page /Parent 2 0 R /TrimBox 8 >>"},
                 {5, "<< /Type /Page >>"},
                 {9, "[0 0 50 50]"}});
  TPDFPageTree* T = D->PageTree();
  T->SetPage(1);
  EXPECT_EQ(T->HasPageBox("CropBox"), 1);
  EXPECT_EQ(T->HasPageBox("BleedBox"), 0);
  T->SetPageWidth(400);
  EXPECT_EQ(T->PageDict()->EntryFor("MediaBox")->Output(), "[ 0 0 400 400 ]");
  EXPECT_EQ(T->PageDict()->EntryFor("CropBox")->Output(), "[ 0 0 400 400 ]");
  T->SetPageHeight(100);
  EXPECT_EQ(T->PageDict()->EntryFor("MediaBox")->Output(), "[ 0 0 400 100 ]");
  T->SetCropBox(10, 90, 20, 30);
  EXPECT_EQ(T->PageDict()->EntryFor("CropBox")->Output(), "[ 10 60 30 90 ]");
  T->SetPageBoxProperties("MediaBox", 5, 50, 10, 20);
  EXPECT_DOUBLE_EQ(T->PageWidth(), 10);
  EXPECT_DOUBLE_EQ(T->PageBoxProperties("MediaBox", pdBottom), 30);
  T->SetPage(2);
  EXPECT_EQ(T->HasPageBox("CropBox"), 2);  // inherited through a reference
  EXPECT_EQ(T->HasPageBox("TrimBox"), 0);  // own entry that is not an array
  T->SetPageBoxProperties("TrimBox", 1, 9, 2, 3);
  EXPECT_EQ(T->PageDict()->EntryFor("TrimBox")->Output(), "[ 1 6 3 9 ]");
  T->SetPage(3);  // no parent at all
  EXPECT_EQ(T->HasPageBox("CropBox"), 0);
}

// ---------------------------------------------------------------------------
// Resources

TEST(PDFPageTreeTest, ResourceEntries) {
  TPDFDocument D;
  D.CreateBlank();
  TPDFPageTree* T = D.PageTree();
  TPDFStructure* S = D.Structure();
  T->UseGS("GS1", S->NewIndirectRef(30, 0));
  T->UseGS("GS1", S->NewIndirectRef(30, 0));
  TPDFDictionary* Res = T->GetResources();
  auto* GS = Res->DictFor("ExtGState");
  ASSERT_NE(GS, nullptr);
  EXPECT_EQ(GS->Count(), 1);
  T->UseGS("GS1", S->NewIndirectRef(31, 0));  // another object under the same key
  EXPECT_EQ(GS->EntryFor("GS1")->Output(), "31 0 R");
  // A category of the wrong kind is replaced by a dictionary.
  Res->Add("Shading", S->NewNumeric(3));
  T->UseShading("Sh1", S->NewIndirectRef(32, 0));
  auto* Sh = Res->DictFor("Shading");
  ASSERT_NE(Sh, nullptr);
  EXPECT_EQ(Sh->EntryFor("Sh1")->Output(), "32 0 R");
  // Optional-content keys come from the group's name and reference.
  TPDFDictionary* OCG = S->Decode("<< /Type /OCG /Name (Layer) >>") ? dynamic_cast<TPDFDictionary*>(
                                                                          S->Decode("<< /Type /OCG /Name (Layer) >>"))
                                                                    : nullptr;
  ASSERT_NE(OCG, nullptr);
  TPDFIndRef* Ref = D.NewObjRef(OCG);
  std::string Expected = "ZembraOCG";
  const ByteString Digest = MD5DigestToString(MD5String("Layer" + Ref->Output()));
  char Hex[3];
  for (int I = 0; I < 4; ++I) {
    std::snprintf(Hex, sizeof Hex, "%02x", static_cast<unsigned char>(Digest[I]));
    Expected += Hex;
  }
  EXPECT_EQ(T->UseOCG(Ref), Expected);
  EXPECT_EQ(T->UseOCG(Ref), Expected);
  auto* Props = Res->DictFor("Properties");
  ASSERT_NE(Props, nullptr);
  EXPECT_EQ(Props->Count(), 1);
}

TEST(PDFPageTreeTest, EmptyTreeAnswersNothing) {
  TPDFPageTree T(nullptr);
  EXPECT_EQ(T.PageCount(), 0);
  EXPECT_EQ(T.GetPage(1), nullptr);
  T.SetPage(1);
  EXPECT_EQ(T.Page(), 0);
  EXPECT_EQ(T.PageDict(), nullptr);
  EXPECT_DOUBLE_EQ(T.PageWidth(), 0);
  EXPECT_EQ(T.GetResources(), nullptr);
  EXPECT_EQ(T.NewLayer(), 0);
  EXPECT_FALSE(T.DeleteLayer());
  EXPECT_EQ(T.PageRef(), nullptr);
  EXPECT_EQ(T.UseOCG(nullptr), "");
  T.NewPages(1, 3, 10, 10);
  EXPECT_EQ(T.PageCount(), 0);
}
