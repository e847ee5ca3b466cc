// Page tree operations: deleting, hiding, moving and cloning pages, own
// copies of inherited keys, LGIDict entries and the colour-space report, on
// small files made by code and loaded whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDFDocumentFixtures.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"

using namespace zembra;
using docfix::BuildPDF;
using docfix::TObj;

namespace {

// A load error is recorded as a test failure and the document is returned all the same.
std::unique_ptr<TPDFDocument> Load(const std::vector<TObj>& AObjs) {
  auto D = std::make_unique<TPDFDocument>();
  EXPECT_EQ(D->LoadFromString(BuildPDF(AObjs, "/Root 1 0 R"), u""), lrOkay);
  return D;
}

// Decoded text of every content stream of page P, without selecting it.
std::string PageText(TPDFDocument& D, int P) {
  TPDFDictionary* Page = D.PageTree()->GetPage(P);
  if (!Page) return "<none>";
  std::string Out;
  TPDFObject* C = Page->ValueFor("Contents");
  auto Add = [&](TPDFObject* O) {
    // Array elements may be references, so each is followed first; anything that is not a stream
    // adds nothing.
    if (auto* S = dynamic_cast<TPDFStream*>(Follow(O))) Out += S->GetDecodedStream();
  };
  // /Contents may be one stream or an array of them. Cloned pages use the array form, so both must
  // be read.
  if (auto* A = dynamic_cast<TPDFArray*>(C))
    for (int I = 0; I < A->Count(); ++I) Add(A->GetItem(I));
  else
    Add(C);
  return Out;
}

// Marker texts of pages 1..count, e.g. "ABC".
std::string Order(TPDFDocument& D) {
  std::string Out;
  // Done before counting, so that the order comes from the tree as the operation left it.
  D.PageTree()->ForgetPages();
  for (int P = 1; P <= D.PageTree()->PageCount(); ++P) {
    const std::string T = PageText(D, P);
    const auto Pos = T.find('(');
    // The marker is the character after the first bracket, so "(A)" gives A; a page without a
    // bracket shows as '?'.
    Out += Pos == std::string::npos ? '?' : T[Pos + 1];
  }
  return Out;
}

// The text keeps the writer's spaces inside the brackets, as in "[ 3 0 R ]", and the node must
// have a /Kids entry.
std::string Kids(TPDFDictionary* Node) { return Node->ValueFor("Kids")->Output(); }

// A missing /Count gives -1, so it cannot pass for a count of zero.
int Count(TPDFDictionary* Node) { return Node->IntegerFor("Count", -1); }

// Pages 3, 5, 7 ... with contents "(A)", "(B)", ...
std::vector<TObj> Flat(int N) {
  std::vector<std::string> C;
  for (int I = 0; I < N; ++I) C.push_back(std::string("(") + char('A' + I) + ")");
  return docfix::SimplePages(C);
}

// Root 2 with two intermediate nodes: 10 [A B], 11 [C D].
std::vector<TObj> TwoLevel() {
  // The page boxes stand only on nodes 10 and 11 and differ in size. Pages inherit them, so a page
  // that loses its parent's box can be told apart.
  return {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 4 >>"},
      {10, "<< /Type /Pages /Parent 2 0 R /Kids [20 0 R 21 0 R] /Count 2 /MediaBox [0 0 595 842] >>"},
      {11, "<< /Type /Pages /Parent 2 0 R /Kids [22 0 R 23 0 R] /Count 2 /MediaBox [0 0 300 300] >>"},
      {20, "<< /Type /Page /Parent 10 0 R /Contents 30 0 R >>"},
      {21, "<< /Type /Page /Parent 10 0 R /Contents 31 0 R >>"},
      {22, "<< /Type /Page /Parent 11 0 R /Contents 32 0 R >>"},
      {23, "<< /Type /Page /Parent 11 0 R /Contents 33 0 R >>"},
      {30, "<< /Length 3 >>\nstream\n(A)\nendstream"},
      {31, "<< /Length 3 >>\nstream\n(B)\nendstream"},
      {32, "<< /Length 3 >>\nstream\n(C)\nendstream"},
      {33, "<< /Length 3 >>\nstream\n(D)\nendstream"},
  };
}

}  // namespace

TEST(PDFPageTreeOpsTest, DeleteMiddlePageUnlinksAndEmptiesIt) {
  auto D = Load(Flat(3));
  D->DeletePages(2, 1);
  EXPECT_EQ(Kids(D->PagesDict()), "[ 3 0 R 7 0 R ]");
  EXPECT_EQ(Count(D->PagesDict()), 2);
  EXPECT_EQ(Order(*D), "AC");
  // Object 6 is the content of page 2. It is still a stream, but its marker text must be gone.
  auto* S = dynamic_cast<TPDFStream*>(D->FindObj(6, 0)->Obj());
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->GetDecodedStream().find("(B)"), std::string::npos);
  EXPECT_NE(D->FindObj(5, 0), nullptr);  // the dictionary stays as an object
}

TEST(PDFPageTreeOpsTest, DeleteBlanksOnlyResourcesNoKeptPageUses) {
  std::vector<TObj> V = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Sh 10 0 R >> >> >>"},
      {4, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Sh 10 0 R /Own 11 0 R >> >> >>"},
      {10, "<< /Length 6 >>\nstream\nshared\nendstream"},
      {11, "<< /Length 5 >>\nstream\nowned\nendstream"},
  };
  auto D = Load(V);
  D->DeletePages(2, 1);
  // Page 1 also uses object 10, so its data stays although the deleted page named it too.
  EXPECT_EQ(dynamic_cast<TPDFStream*>(D->FindObj(10, 0)->Obj())->FStream, "shared");
  // Object 11 was used by the deleted page alone, so its data is overwritten with a short filler.
  EXPECT_EQ(dynamic_cast<TPDFStream*>(D->FindObj(11, 0)->Obj())->FStream, "123");
  EXPECT_EQ(Count(D->PagesDict()), 1);
}

TEST(PDFPageTreeOpsTest, DeletingACloneKeepsTheSourcePagesContent) {
  auto D = Load(Flat(1));
  // The copy goes to page 2 and still draws the source's content, so deleting it must not blank
  // that stream.
  D->ClonePages(1, 1, 1);
  ASSERT_EQ(D->PageTree()->PageCount(), 2);
  D->DeletePages(2, 1);
  EXPECT_EQ(D->PageTree()->PageCount(), 1);
  EXPECT_NE(PageText(*D, 1).find("(A)"), std::string::npos);
}

TEST(PDFPageTreeOpsTest, DeleteInNestedTreeLowersCountsUpward) {
  auto D = Load(TwoLevel());
  // The range crosses a node border: B leaves node 10 and C leaves node 11. Each drops from 2 to
  // 1, and the root from 4 to 2.
  D->DeletePages(2, 2);  // B and C
  EXPECT_EQ(Count(D->PagesDict()), 2);
  EXPECT_EQ(Count(dynamic_cast<TPDFDictionary*>(D->FindObj(10, 0)->Obj())), 1);
  EXPECT_EQ(Count(dynamic_cast<TPDFDictionary*>(D->FindObj(11, 0)->Obj())), 1);
  EXPECT_EQ(Order(*D), "AD");
}

TEST(PDFPageTreeOpsTest, DeleteEndsOnACyclicTree) {
  std::vector<TObj> V = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 >>"},
      {3, "<< /Type /Pages /Parent 4 0 R /Kids [4 0 R 5 0 R] /Count 3 >>"},
      {4, "<< /Type /Pages /Parent 3 0 R /Kids [3 0 R 2 0 R] /Count 3 >>"},
      {5, "<< /Type /Page /Parent 3 0 R >>"},
  };
  auto D = Load(V);
  // No result is checked; the test passes if all three calls return. Each works on the tree the
  // one before it left.
  D->DeletePages(1, 1);
  D->MovePage(1, 2);
  D->ClonePages(1, 1, 1);
  SUCCEED();
}

TEST(PDFPageTreeOpsTest, MoveTable) {
  // To is the position the page ends up at: moving 1 to 3 turns ABC into BCA. A target past the
  // end means the last place, and a source page that does not exist changes nothing.
  struct TCase {
    int From, To;
    const char* Expect;
  } Cases[] = {{1, 3, "BCA"}, {3, 1, "CAB"}, {2, 2, "ABC"}, {1, 9, "BCA"}, {2, 1, "BAC"}, {4, 1, "ABC"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.From) + "->" + std::to_string(C.To));
    // Every case starts from a fresh ABC, so one move cannot affect the next.
    auto D = Load(Flat(3));
    D->MovePage(C.From, C.To);
    EXPECT_EQ(Order(*D), C.Expect);
    EXPECT_EQ(Count(D->PagesDict()), 3);
  }
}

TEST(PDFPageTreeOpsTest, MoveAcrossParentsFixesCountsAndParent) {
  auto D = Load(TwoLevel());
  // Without A the order is B C D, and place 3 is where D stands. A therefore goes into D's node,
  // 11.
  D->MovePage(1, 3);  // A before D
  EXPECT_EQ(Order(*D), "BCAD");
  auto* N10 = dynamic_cast<TPDFDictionary*>(D->FindObj(10, 0)->Obj());
  auto* N11 = dynamic_cast<TPDFDictionary*>(D->FindObj(11, 0)->Obj());
  // Both nodes change by one in opposite directions, so the root keeps its 4.
  EXPECT_EQ(Count(N10), 1);
  EXPECT_EQ(Count(N11), 3);
  EXPECT_EQ(Count(D->PagesDict()), 4);
  auto* A = dynamic_cast<TPDFDictionary*>(D->FindObj(20, 0)->Obj());
  EXPECT_EQ(A->EntryFor("Parent")->Output(), "11 0 R");
}

TEST(PDFPageTreeOpsTest, ClonePagesAppendsCopiesWithOwnLayer) {
  auto D = Load(Flat(2));
  auto* Src = dynamic_cast<TPDFDictionary*>(D->FindObj(3, 0)->Obj());
  const std::string SrcContents = Src->EntryFor("Contents")->Output();
  // Pages 1 to 2 are copied twice: 2 + 2 * 2 = 6 pages, with whole ranges following each other as
  // ABABAB.
  D->ClonePages(1, 2, 2);
  EXPECT_EQ(Count(D->PagesDict()), 6);
  // The first new page is left selected.
  EXPECT_EQ(D->PageTree()->Page(), 3);
  EXPECT_EQ(Order(*D), "ABABAB");
  for (int P = 3; P <= 6; ++P) {
    TPDFDictionary* Page = D->PageTree()->GetPage(P);
    auto* C = Page->ArrayFor("Contents");
    ASSERT_NE(C, nullptr);
    // Each copy lists two streams, so later drawing on it can go to a layer the source page does
    // not share.
    EXPECT_EQ(C->Count(), 2);
    EXPECT_EQ(Page->EntryFor("Parent")->Output(), "2 0 R");
  }
  // The source page's /Contents is untouched.
  EXPECT_EQ(Src->EntryFor("Contents")->Output(), SrcContents);
}

TEST(PDFPageTreeOpsTest, CloneOfNestedPageKeepsInheritedBox) {
  auto D = Load(TwoLevel());
  // C takes its 300 wide box from node 11, while the root has none. A copy hung under the root
  // would lose its size unless it brought the box along.
  D->ClonePages(3, 3, 1);
  D->PageTree()->SetPage(5);
  EXPECT_DOUBLE_EQ(D->PageTree()->PageWidth(), 300);
}

TEST(PDFPageTreeOpsTest, CloneResourcesGivesOwnBoxes) {
  auto D = Load(TwoLevel());
  D->PageTree()->SetPage(1);
  D->CloneResources(true);
  TPDFDictionary* P = D->PageTree()->PageDict();
  EXPECT_EQ(P->EntryFor("MediaBox")->Output(), "[ 0 0 595 842 ]");
  TPDFObject* MB = P->EntryFor("MediaBox");
  // The other four boxes are compared by pointer: they are the very same array as /MediaBox, so a
  // change made through one shows in all.
  for (const char* K : {"CropBox", "BleedBox", "TrimBox", "ArtBox"}) EXPECT_EQ(P->EntryFor(K), MB);
  // No node in the tree has a /Rotate, so the default 0 is written out on the page.
  EXPECT_EQ(P->IntegerFor("Rotate", -1), 0);
  // Nothing was inherited here, so no empty /Resources is added.
  EXPECT_FALSE(P->Has("Resources"));
}

TEST(PDFPageTreeOpsTest, HidePageKeepsObject) {
  auto D = Load(Flat(3));
  D->PageTree()->SetPage(1);
  // This works on the selected page, so SetPage has to come first.
  D->HidePage();
  EXPECT_EQ(Order(*D), "BC");
  EXPECT_EQ(Count(D->PagesDict()), 2);
}

TEST(PDFPageTreeOpsTest, LGIDictEntries) {
  auto D = Load(Flat(1));
  D->PageTree()->SetPage(1);
  // Text that does not decode to a dictionary is refused and leaves no entry behind.
  EXPECT_FALSE(D->AddLGIDict("[1 2]"));
  EXPECT_EQ(D->GetLGIDictCount(), 0);
  EXPECT_TRUE(D->AddLGIDict("<< /Type /LGIDict /Version (2.1) >>"));
  EXPECT_TRUE(D->AddLGIDict("<< /Type /LGIDict /Version (2.2) >>"));
  EXPECT_EQ(D->GetLGIDictCount(), 2);
  // Indexes start at 0, so 1 is the second entry and 2 is already past the end.
  EXPECT_NE(D->GetLGIDictContent(1).find("2.2"), std::string::npos);
  EXPECT_EQ(D->GetLGIDictContent(2), "");
  EXPECT_FALSE(D->DeleteLGIDict(5));
  EXPECT_TRUE(D->DeleteLGIDict(0));
  // Index 0 again: the second entry moved down when the first was deleted.
  EXPECT_TRUE(D->DeleteLGIDict(0));
  EXPECT_EQ(D->GetLGIDictCount(), 0);

  // Here the page holds a single dictionary in place of an array; it counts as one entry with
  // index 0.
  auto E = Load({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                 {3, "<< /Type /Page /Parent 2 0 R /LGIDict << /Type /LGIDict >> >>"}});
  E->PageTree()->SetPage(1);
  EXPECT_EQ(E->GetLGIDictCount(), 1);
  EXPECT_FALSE(E->DeleteLGIDict(1));
  EXPECT_TRUE(E->DeleteLGIDict(0));
  // Deleting the last entry takes the key off the page as well.
  EXPECT_FALSE(E->PageTree()->PageDict()->Has("LGIDict"));
}

TEST(PDFPageTreeOpsTest, PageJavaScriptAndGroup) {
  auto D = Load(Flat(1));
  D->PageTree()->SetPage(1);
  D->PageActionJavaScript("O", u"app.alert(1);", true, false);
  D->PageActionJavaScript("C", u"app.alert(2);", false, true);
  // Read only after both scripts are set, so the second must not have replaced the first.
  EXPECT_EQ(D->GetPageJavaScript("O"), u"app.alert(1);");
  EXPECT_EQ(D->GetPageJavaScript("C"), u"app.alert(2);");
  // A trigger without a script gives empty text.
  EXPECT_EQ(D->GetPageJavaScript("X"), u"");
  D->SetPageTransparencyGroup("DeviceRGB", true, false);
  auto* G = AsDictionary(D->PageTree()->PageDict()->EntryFor("Group"));
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->StringValue("S"), "Transparency");
  EXPECT_EQ(G->StringValue("CS"), "DeviceRGB");
  // The two flags go to /I and /K in that order.
  EXPECT_EQ(G->EntryFor("I")->Output(), "true");
  EXPECT_EQ(G->EntryFor("K")->Output(), "false");
}

TEST(PDFPageTreeOpsTest, ColourSpaceReport) {
  auto D = Load({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                 {3, "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << /CS0 [ /Separation /Spot "
                     "/DeviceCMYK << /FunctionType 2 /C1 [0 1 0.5 0] >> ] /CS1 [/ICCBased 9 0 R] >> >> >>"}});
  D->PageTree()->SetPage(1);
  // One line per colour space, ended by CR LF, with a backslash before each quote. The four
  // numbers of CS0 are the /C1 values of its tint function. CS1 has neither a colorant nor an
  // alternate space to name, so those fields stay empty and zeros follow.
  EXPECT_EQ(D->FindColorSpaces(0),
            "Resource,\\\"CS0\\\",Separation,\\\"Spot\\\",DeviceCMYK,0,1,0.5,0\r\n"
            "Resource,\\\"CS1\\\",ICCBased,,,0,0,0\r\n");
}
