// The direct-access document over small files made by code: page lookup,
// inherited values, grafting, extraction walks, information and embedded
// file streams; damaged trees (cycles, missing nodes) must end cleanly.
#include "pdf/document/SmartPDFDocument.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFGrafting.h"
#include "pdf/document/SmartPDFFixtures.h"

// Fixture specs name only the members that matter to a test.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zembra {
namespace {

using fixtures::MakeDoc;
using fixtures::TPDFBuilder;
using R = TPDFBuilder;

// Members are built in the order they are declared, and each constructor takes the address of the
// member before it: the reader needs a finished Stream, the document a finished Reader. Reordering
// these fields would hand a constructor a pointer to an object that does not exist yet.
struct TOpen {
  explicit TOpen(const std::string& AData) : Stream(AData), Reader(&Stream), Doc(&Reader) {}
  TMemoryStream Stream;
  TSmartPDFReader Reader;
  TSmartPDFDocument Doc;
};

// Objects given by number (1 = catalog); gaps are not allowed.
std::string FileOf(const std::vector<std::string>& AObjects, const std::string& ATrailerExtra = "") {
  // Numbers come from list position: the first string becomes object 1, which Build then names as
  // the root. Inserting a string in the middle of a list therefore shifts every later number, and
  // the references written in the texts have to follow.
  TPDFBuilder B;
  for (const std::string& O : AObjects) B.Add(O);
  return B.Build(1, ATrailerExtra);
}

// A tree: root 2 -> [node 3 -> [page 5, page 6], untyped 7, page 8], node 3 nested: 4 -> [page 9]
std::string NestedTree() {
  // The kids of the root are deliberately not in number order (3, 7, 8, 4), so a lookup that
  // merely went through object numbers would give a different result from one that follows /Kids.
  return FileOf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 7 0 R 8 0 R 4 0 R] /Count 5 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [9 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 200] >>",
      "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 200] /Rotate 180 >>",
      "<< /Parent 2 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
      "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 500 600] >>",
  });
}

TEST(SmartPDFDocumentTest, PagesAreFoundInDocumentOrder) {
  TOpen O(NestedTree());
  // Two views of the tree differ here. PageCount includes the untyped object 7 and gives 5, while
  // page lookup passes over it, so page 3 is object 8 and page 4 is object 9.
  EXPECT_EQ(O.Doc.PageCount(), 5);
  const int32_t Expected[] = {5, 6, 8, 9};
  for (int32_t P = 1; P <= 4; ++P) {
    TPDFIndRef* Ref = O.Doc.LocatePageRef(P);
    ASSERT_NE(Ref, nullptr) << P;
    EXPECT_EQ(Ref->ObjNum, Expected[P - 1]) << P;
    EXPECT_EQ(Ref->FOwner, O.Doc.LocalStructure());
    EXPECT_EQ(O.Doc.FindPage(P)->ObjNum, Expected[P - 1]) << P;  // sequential: sibling shortcut
  }
  // Lookup has found objects 5, 6, 8 and 9, so asking for a fifth page gives null although the
  // count is 5. Page numbers start at 1, which puts 0 out of range as well.
  EXPECT_EQ(O.Doc.LocatePageRef(5), nullptr);
  EXPECT_EQ(O.Doc.LocatePageRef(0), nullptr);
  // Going back to page 2 after reading up to page 4 checks that the shortcut taken for sequential
  // access does not disturb a lookup that jumps backwards.
  EXPECT_EQ(O.Doc.FindPage(2)->ObjNum, 6);
  TPDFPageInfoList Info;
  O.Doc.GetPageInfo(Info);
  ASSERT_EQ(Info.size(), 5u);
  // The list is indexed from 0 and follows the counted pages, not the lookup: Info[1] is object 6,
  // Info[2] the untyped object 7, and Info[3] is object 8, which page lookup calls page 3. From
  // there on, index and page number are equal instead of one apart.
  EXPECT_EQ(Info[1].Height, 200);
  EXPECT_EQ(Info[1].Rotate, 180);
  EXPECT_EQ(Info[2].Width, 0);  // the untyped kid counts here, without a box
  EXPECT_EQ(Info[3].Width, 300);
  EXPECT_EQ(Info[4].Width, 500);
  EXPECT_EQ(O.Doc.GetPageWidth(O.Doc.LocatePageRef(3)), 300);
  EXPECT_EQ(O.Doc.GetPageRotation(O.Doc.LocatePageRef(2)), 180);
}

TEST(SmartPDFDocumentTest, MissingOrBrokenTreesEndCleanly) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Objects;
  };
  const TCase Cases[] = {
      {"no Pages", {"<< /Type /Catalog >>"}},
      {"node without Kids", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 3 >>"}},
      {"kid is its own parent",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 4 >>",
        "<< /Type /Pages /Parent 3 0 R /Kids [3 0 R 2 0 R] /Count 4 >>"}},
      {"parent cycle",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>",
        "<< /Type /Page /Parent 4 0 R >>", "<< /Type /Pages /Parent 3 0 R >>"}},
  };
  // Most calls in this loop have their results ignored on purpose. What is tested is that they
  // return at all: a walk without protection against cycles would hang or overflow the stack on
  // the last two cases.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOpen O(FileOf(C.Objects));
    for (int32_t P = 1; P <= 4; ++P) O.Doc.LocatePageRef(P);
    TPDFPageInfoList Info;
    O.Doc.GetPageInfo(Info);
    O.Doc.FixPages();
    // The first case has no page tree, so the dictionary may be null. In the others the key is
    // absent everywhere, which forces the search to climb as far as it can; in the parent cycle
    // that is 2, 4, 3 and then 4 again, and the answer must still be null.
    if (TPDFDictionary* Pages = O.Doc.PagesDict()) {
      EXPECT_EQ(O.Doc.ReadInheritedValue(Pages, "Nothing"), nullptr);
    }
    // Page 2 does not exist in several of these trees, so extraction also has to cope with a page
    // number that leads nowhere and still list at least one object.
    O.Doc.ExtractObjects({1, 2});
    EXPECT_GE(O.Doc.ExtractObjectCount(), 1);
  }
  TOpen NoPages(FileOf({"<< /Type /Catalog >>"}));
  // A catalog without /Pages still reports one page, although there are no kids and looking up
  // page 1 gives null. A count above zero is therefore no promise that a page can be fetched.
  EXPECT_EQ(NoPages.Doc.PageCount(), 1);
  EXPECT_EQ(NoPages.Doc.PageKids(), nullptr);
  EXPECT_EQ(NoPages.Doc.LocatePageRef(1), nullptr);
}

// Counting, page lookup and FixPages go by the kids present: a node whose
// /Count claims two billion pages weighs what it holds, and the page tree
// resolves only when every counted page is found by page lookup.
TEST(SmartPDFDocumentTest, PageCountsGoByTheKidsPresent) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Objects;
    int32_t Pages;
    bool Resolves;
    int32_t TreePages;  // as other readers count them
  };
  // This text names object 2 as parent wherever it is used. In the case with the inner node,
  // object 4 is listed by node 5 while its own /Parent says 2, and the tree is still expected to
  // resolve.
  const std::string Page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";
  // The three expectations are independent. A root that is not a node counts as 1 page for
  // PageCount but 0 for CountTreePages and does not resolve, whereas an empty tree has 0 pages by
  // both counts and does resolve, since no counted page is left unfound.
  const TCase Cases[] = {
      {"root claims two billion",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2000000000 >>", Page, Page},
       2, true, 2},
      {"inner node claims two billion",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R 3 0 R] /Count 3 >>", Page, Page,
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 2000000000 >>"},
       2, true, 2},
      // A loop is damage: the page found is counted, but the tree is not
      // whole, so nothing copies it.
      {"node in a cycle claims more",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 7 >>", Page,
        "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 4 0 R] /Count 5 >>"},
       1, false, 1},
      {"kids missing",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 2 >>"}, 0, false, 0},
      {"kids not pages",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "(3)"}, 0, false, 0},
      {"root not a node", {"<< /Type /Catalog /Pages 2 0 R >>", "(pages)"}, 1, false, 0},
      {"empty tree", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}, 0, true, 0},
      // Pages without /Type, or written in place: other readers count them,
      // page lookup does not find them.
      {"untyped page",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /MediaBox [0 0 9 9] >>"},
       1, false, 1},
      {"page written in place",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [<< /Type /Page >> 3 0 R] /Count 2 >>", Page},
       2, false, 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOpen O(FileOf(C.Objects));
    EXPECT_EQ(O.Doc.PageCount(), C.Pages);
    std::vector<int32_t> Numbers;
    EXPECT_EQ(O.Doc.ResolvePages(&Numbers), C.Resolves);
    // The number list is compared only after success; for a tree that does not resolve, nothing is
    // expected of what it holds.
    if (C.Resolves) EXPECT_EQ(static_cast<int32_t>(Numbers.size()), C.Pages);
    EXPECT_EQ(O.Doc.CountTreePages(), C.TreePages);
    // One past the real count must give null even where /Count promises more: with two kids and a
    // claim of two billion, page 3 does not exist.
    EXPECT_EQ(O.Doc.LocatePageRef(C.Pages + 1), nullptr);
    // FixPages runs before the page information is read, so the size check below also shows that
    // repairing the pages neither adds nor loses one.
    O.Doc.FixPages();
    TPDFPageInfoList Info;
    O.Doc.GetPageInfo(Info);
    EXPECT_EQ(static_cast<int32_t>(Info.size()), C.Pages);
  }
}

TEST(SmartPDFDocumentTest, FixPagesGivesEveryPageItsBoxesAndRotation) {
  TOpen O(FileOf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Rotate 90 /MediaBox [0 0 50 60] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 20] /CropBox [1 1 9 19] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 20] /CropBox [1 1 9 19] /Rotate 0 >>",
      "<< /Type /Page /Parent 2 0 R >>",
  }));
  // The root supplies /Rotate 90 and a MediaBox. Object 3 lacks only the rotation, object 4 has
  // its own /Rotate 0, which must win over the inherited 90, and object 5 has nothing of its own.
  O.Doc.FixPages();
  // GetOverride gives the replacement held by the document, or null while the object is still as
  // the file has it. That makes it the test for whether FixPages touched a page.
  auto* P3 = dynamic_cast<TPDFDictionary*>(O.Doc.GetOverride(3));
  ASSERT_NE(P3, nullptr);
  EXPECT_EQ(P3->EntryFor("Rotate")->Output(), "90");
  EXPECT_EQ(O.Doc.GetOverride(4), nullptr);  // had everything
  auto* P5 = dynamic_cast<TPDFDictionary*>(O.Doc.GetOverride(5));
  ASSERT_NE(P5, nullptr);
  EXPECT_EQ(TPDFStructure::KillWhitespace(P5->EntryFor("MediaBox")->Output()),
            TPDFStructure::KillWhitespace("[0 0 50 60]"));
  // No CropBox exists on page 5 or above it, so the page gets its MediaBox value, here the
  // inherited [0 0 50 60]. Both sides go through KillWhitespace so that the writer's spacing does
  // not matter.
  EXPECT_EQ(TPDFStructure::KillWhitespace(P5->EntryFor("CropBox")->Output()),
            TPDFStructure::KillWhitespace("[0 0 50 60]"));
}

TEST(SmartPDFDocumentTest, ExtractionFlattensTheTreeAndCollectsWhatIsReachable) {
  // Page 2 (object 6) is named by an outline item: only its own number is listed.
  TOpen O(FileOf({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 3 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 3 0 R /Contents 5 0 R >>",
      R::Stream("q Q"),
      "<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>",
      R::Stream("q Q"),
      "<< /Type /Page /Parent 3 0 R /Contents 11 0 R >>",
      "<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>",
      "<< /Title (x) /Parent 9 0 R /Dest [6 0 R /Fit] /Next 10 0 R >>",
      R::Stream("q Q"),
      "<< /Unrelated true >>",
  }));
  // The order asked for is the order of the result: page 3 is object 8 and page 1 is object 4, so
  // the kids become [8 0 R 4 0 R] and the count falls from 3 to 2.
  O.Doc.ExtractObjects({3, 1});
  EXPECT_EQ(O.Doc.PagesDict()->IntegerFor("Count", 0), 2);
  EXPECT_EQ(TPDFStructure::KillWhitespace(O.Doc.PagesDict()->EntryFor("Kids")->Output()),
            TPDFStructure::KillWhitespace("[8 0 R 4 0 R]"));
  // Both pages used to hang under node 3, which flattening removes. Their /Parent must now name
  // the root, or they would point at an object that is not extracted.
  for (int32_t Page : {4, 8}) {
    auto* D = dynamic_cast<TPDFDictionary*>(O.Doc.GetOverride(Page));
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->EntryFor("Parent")->Output(), "2 0 R");
  }
  std::vector<int32_t> Listed;
  for (int32_t I = 1; I <= O.Doc.ExtractObjectCount(); ++I) Listed.push_back(O.Doc.GetExtractObjectNumber(I));
  std::sort(Listed.begin(), Listed.end());
  // Missing are node 3, which was flattened away, stream 7, which belongs to the page left out,
  // and object 12, which nothing refers to. Outline item 10 names itself as /Next and still
  // appears once. The list is sorted first because listing order is not the point here.
  EXPECT_EQ(Listed, (std::vector<int32_t>{1, 2, 4, 5, 6, 8, 9, 10, 11}));
}

TEST(SmartPDFDocumentTest, PageKidsAreReadHoweverTheyAreWritten) {
  // The page walk scans plain kids from their text and parses the rest; the
  // tree must come out as it does when every kid is parsed (here: the same
  // kid handed over already parsed, which the scan never sees).
  struct TCase {
    const char* Kid;  // object 3, under root 2 with page 4 after it
    int32_t Pages;    // pages counted, -1 for no expectation beyond agreement
  } Cases[] = {
      {"<< /Type /Page /Parent 2 0 R /Annots [5 0 R 5 0 R 5 0 R] >>", 2},
      {"<</Type/Page/Parent 2 0 R/Annots[5 0 R\n5  0  R]/MediaBox[0 0 100 .5]>>", 2},
      {"<< /Type /Page /Parent 2 0 R /T (a >> b \\) (c)) /X <41 42> /D << /K [1 -2.5 +3 true] >> >>", 2},
      {"<< /Type /P#61ge /Parent 2 0 R >>", 2},
      {"<< /Type /Page % a comment >>\n /Parent 2 0 R >>", 2},
      {"<< /Type /Page /Parent 4 0 R >>", 2},
      {"<< /Type /Page >>", 2},
      {"<< /Parent 2 0 R /Kids [4 0 R] >>", -1},
      {"<< /Type /Pages /Parent 2 0 R >>", -1},
      {"<< /Type /Page /Type /Pages /Parent 2 0 R >>", -1},
      {"<< /Type /Page /Parent 2 0 R /X null >>", -1},
      {"<< /Type /Page /Parent 2 0 R /L 6 0 R >> stream", -1},
      {"[ /Type /Page ]", -1},
  };
  // The kids hold what a text scan could misread: closing brackets inside a string and inside a
  // comment, a name with an escape (#61 is the letter a, so /P#61ge equals /Page), a doubled
  // /Type, and text after the dictionary. Some must be counted exactly; the rest need only agree
  // with the parsed result.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Kid);
    const std::string File = FileOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        C.Kid,
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Subtype /Link /Rect [0 0 1 1] >>",
    });
    // Two separate documents are opened on the same bytes. Replacing object 3 in the second with
    // its own parsed form changes no content, only the route by which the page walk reads it, so
    // any difference between the two comes from the scan.
    TOpen Scanned(File), Parsed(File);
    if (TPDFObject* Kid = Parsed.Reader.GetObject(3, nullptr)) Parsed.Doc.ReplaceObject(3, Kid);
    bool WholeS = false, WholeP = false;
    const int32_t PagesS = Scanned.Doc.CountTreePages(nullptr, &WholeS);
    EXPECT_EQ(PagesS, Parsed.Doc.CountTreePages(nullptr, &WholeP));
    EXPECT_EQ(WholeS, WholeP);
    if (C.Pages >= 0) EXPECT_EQ(PagesS, C.Pages);
    const bool Resolved = Scanned.Doc.ResolvePages();
    ASSERT_EQ(Resolved, Parsed.Doc.ResolvePages());
    EXPECT_EQ(Scanned.Doc.PageCount(), Parsed.Doc.PageCount());
    // Pages are compared one by one only when the tree resolved. For a damaged tree, agreement on
    // the counts and on the failure is all that is asked.
    for (int32_t P = 1; Resolved && P <= Scanned.Doc.PageCount(); ++P) {
      TPDFIndRef* A = Scanned.Doc.FindPage(P);
      TPDFIndRef* B = Parsed.Doc.FindPage(P);
      // If just one side found the page, this stops the test, so B is known to be non-null
      // whenever A is when both are read below.
      ASSERT_EQ(A == nullptr, B == nullptr) << P;
      if (A) EXPECT_EQ(A->ObjNum, B->ObjNum) << P;
    }
  }
}

TEST(SmartPDFDocumentTest, ExtractionKeepsThePageLabelsOfThePagesKept) {
  // Pages 1-2 are "i", "ii"; pages 3-5 "A-7" .. "A-9"; page 6 has no range of
  // its own before the next, so it goes on from the second.
  std::vector<std::string> Objects = {
      "<< /Type /Catalog /Pages 2 0 R /PageLabels 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] /Count 6 >>",
      "<< /Nums [0 << /S /r >> 2 10 0 R] >>",
  };
  for (int I = 0; I < 6; ++I) Objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  // This becomes object 10, after the six pages 4 to 9, and is the range that /Nums starts at
  // index 2. Indexes there count from 0, so it begins with page 3, labelled A-7.
  Objects.push_back("<< /S /D /P (A-) /St 7 >>");
  struct TCase {
    std::vector<int32_t> Pages;
    const char* Nums;
  } Cases[] = {
      {{4, 5}, "[0 << /S /D /P (A-) /St 8 >>]"},
      {{2, 3, 4}, "[0 << /S /r /St 2 >> 1 << /S /D /P (A-) /St 7 >>]"},
      {{5, 1, 6}, "[0 << /S /D /P (A-) /St 9 >> 1 << /S /r >> 2 << /S /D /P (A-) /St 10 >>]"},
      {{3, 3}, "[0 << /S /D /P (A-) /St 7 >> 1 << /S /D /P (A-) /St 7 >>]"},
  };
  // The new start values come from each page's old place in its range. Page 4 is one past page 3,
  // so it starts at 7 + 1 = 8, and page 5 follows on without an entry. In {5, 1, 6} nothing
  // follows on, giving three ranges with 9, the default 1, and 10. Page 3 taken twice needs a
  // second entry, or the copy would read A-8.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Nums);
    TOpen O(FileOf(Objects));
    O.Doc.ExtractObjects(C.Pages);
    auto* Labels = AsDictionary(O.Doc.RootDict()->EntryFor("PageLabels"));
    ASSERT_NE(Labels, nullptr);
    EXPECT_EQ(TPDFStructure::KillWhitespace(Labels->EntryFor("Nums")->Output()), TPDFStructure::KillWhitespace(C.Nums));
  }
}

TEST(SmartPDFDocumentTest, ExtractionDropsAFormLeftWithoutFields) {
  TOpen O(FileOf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
      "<< /Fields [6 0 R] /DR << /Font << /F1 7 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Annots [6 0 R] >>",
      "<< /FT /Tx /T (a) /Subtype /Widget /Rect [0 0 9 9] /P 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  }));
  // Page 1 is object 4, while the only field is the widget on object 5. Leaving that page out
  // empties /Fields, so the form entry goes from the catalog, and with it form 3 and font 7, which
  // only the form refers to.
  O.Doc.ExtractObjects({1});
  EXPECT_EQ(O.Doc.RootDict()->FindIndexByKeyName("AcroForm"), -1);
  for (int32_t I = 1; I <= O.Doc.ExtractObjectCount(); ++I) {
    EXPECT_NE(O.Doc.GetExtractObjectNumber(I), 3);
    EXPECT_NE(O.Doc.GetExtractObjectNumber(I), 7);
  }
}

TEST(SmartPDFDocumentTest, ExtractionLeavesOutTheFieldsOfPagesLeftOut) {
  // Field a has its widget on page 1, field b (a parent) a kid widget on
  // page 2, field c no widget at all; each widget has an appearance stream.
  const std::string File = FileOf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
      "<< /Fields [8 0 R 10 0 R 12 0 R] /CO [8 0 R 11 0 R] /NeedAppearances false >>",
      "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [8 0 R] >>",
      R::Stream("q Q"),
      "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots 14 0 R >>",
      R::Stream("q Q"),
      "<< /FT /Tx /T (a) /Subtype /Widget /Rect [0 0 9 9] /P 4 0 R /AP << /N 9 0 R >> >>",
      R::Stream("q Q"),
      "<< /FT /Tx /T (b) /Kids [11 0 R] >>",
      "<< /Subtype /Widget /Rect [0 0 9 9] /Parent 10 0 R /P 6 0 R /AP << /N 13 0 R >> >>",
      "<< /FT /Tx /T (c) /V (kept) >>",
      R::Stream("q Q"),
      "[11 0 R]",
  });
  struct TCase {
    std::vector<int32_t> Pages;
    const char* Fields;
    const char* CO;
    std::vector<int32_t> Listed;
  } Cases[] = {
      {{1}, "[8 0 R 12 0 R]", "[8 0 R]", {1, 2, 3, 4, 5, 8, 9, 12}},
      {{2}, "[10 0 R 12 0 R]", "[11 0 R]", {1, 2, 3, 6, 7, 10, 11, 12, 13, 14}},
      {{2, 1}, "[8 0 R 10 0 R 12 0 R]", "[8 0 R 11 0 R]", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
  };
  // Field b goes with page 2 because its only kid widget is there, while c has no widget to lose
  // and stays in each result. /CO is cut by the same rule. The page order {2, 1} does not reorder
  // /Fields. Each case opens the file anew because extraction changes the document.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Fields);
    TOpen O(File);
    std::vector<std::pair<int32_t, std::string>> Visited;
    O.Doc.ExtractObjects(C.Pages, [&](int32_t Num, TPDFObject* Obj) {
      // The visitor can be given a number without an object, so null is recorded as a text instead
      // of being followed.
      Visited.emplace_back(Num, Obj ? TPDFStructure::KillWhitespace(Obj->Output()) : "<none>");
    });
    auto* Form = AsDictionary(O.Doc.GetObject(3, nullptr));
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(TPDFStructure::KillWhitespace(Form->EntryFor("Fields")->Output()),
              TPDFStructure::KillWhitespace(C.Fields));
    EXPECT_EQ(TPDFStructure::KillWhitespace(Form->EntryFor("CO")->Output()), TPDFStructure::KillWhitespace(C.CO));
    std::vector<int32_t> Listed;
    for (int32_t I = 1; I <= O.Doc.ExtractObjectCount(); ++I) Listed.push_back(O.Doc.GetExtractObjectNumber(I));
    // The visitor meets every listed object once, in listing order, as the
    // document now holds it (the form as cut down).
    ASSERT_EQ(Visited.size(), Listed.size());
    // This comparison has to come before Listed is sorted below, since it checks the order in
    // which the visitor was called.
    for (size_t I = 0; I < Listed.size(); ++I) EXPECT_EQ(Visited[I].first, Listed[I]);
    for (const auto& [Num, Text] : Visited)
      if (Num == 3) EXPECT_NE(Text.find(TPDFStructure::KillWhitespace(C.Fields)), std::string::npos) << Text;
    std::sort(Listed.begin(), Listed.end());
    EXPECT_EQ(Listed, C.Listed);
  }
}

TEST(SmartPDFDocumentTest, OutlineAndParentCyclesEnd) {
  TOpen O(FileOf({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>",
      "<< /Type /Pages /Kids [] /Count 0 /Parent 5 0 R >>",
      "<< /Type /Outlines /First 4 0 R >>",
      "<< /Title (a) /Parent 3 0 R /Next 6 0 R >>",
      "<< /Parent 2 0 R >>",
      "<< /Title (b) /Parent 3 0 R /Next 4 0 R >>",
  }));
  std::vector<TPDFIndRef*> Items;
  O.Doc.GetTopLevelOutlines(Items);
  // Item 4 leads to 6 and 6 back to 4, so each must be collected once. The lookup after it climbs
  // a similar loop, from object 2 to 5 and back to 2, and ends with null.
  EXPECT_EQ(Items.size(), 2u);
  EXPECT_EQ(O.Doc.GetInheritedValue(O.Doc.PagesDict(), "MediaBox"), nullptr);
}

TEST(SmartPDFDocumentTest, FormDictionaryIsAddedOrMadeIndirect) {
  TOpen Plain(MakeDoc({}));
  const int32_t Before = Plain.Doc.ObjectCount();
  EXPECT_FALSE(Plain.Doc.HasFields());
  Plain.Doc.AddAcroForm();
  // HasFields turns true as soon as a form dictionary exists, though no field has been added.
  // Exactly one object is new; the catalog only gets an override, because it has to name the form.
  EXPECT_TRUE(Plain.Doc.HasFields());
  EXPECT_EQ(Plain.Doc.ObjectCount(), Before + 1);
  EXPECT_EQ(Plain.Doc.AcroFormRef()->ObjNum, Before + 1);
  EXPECT_NE(Plain.Doc.GetOverride(Plain.Doc.RootRef()->ObjNum), nullptr);
  EXPECT_FALSE(Plain.Doc.FormNeedAppearances());

  TOpen Inline(FileOf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] /NeedAppearances true >> >>",
                       "<< /Type /Pages /Kids [] /Count 0 >>", "<< /FT /Tx /T (a) >>"}));
  ASSERT_NE(Inline.Doc.AcroFormRef(), nullptr);
  // The file has three objects, so the form written inside the catalog is moved out to number 4
  // during opening, and the catalog entry becomes a reference to it. Its field and its
  // /NeedAppearances value must survive the move.
  EXPECT_EQ(Inline.Doc.AcroFormRef()->ObjNum, 4);
  EXPECT_EQ(Inline.Doc.RootDict()->EntryFor("AcroForm")->Output(), "4 0 R");
  ASSERT_NE(Inline.Doc.AcroForm(), nullptr);
  EXPECT_EQ(Inline.Doc.AcroForm()->Count(), 1);
  EXPECT_TRUE(Inline.Doc.FormNeedAppearances());
}

// The fields are read only when the form is asked for, yet the form
// dictionary gets its empty /CO and /DR at opening, as loading the form gives
// them: what is written must not depend on whether anything asked.
TEST(SmartPDFDocumentTest, TheFormIsReadWhenAskedForAndItsDictionaryCompletedAtOnce) {
  // Expected text is decoded and written out again by the same code as the real dictionary, so the
  // comparison does not depend on spacing.
  auto Text = [](const std::string& A) {
    TPDFStructure S;
    return S.Decode(A)->Output();
  };
  TOpen O(FileOf({"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                  "<< /Fields [4 0 R 5 0 R] >>", "<< /FT /Tx /T (a) >>", "<< /FT /Btn /T (b) >>"}));
  ASSERT_NE(O.Doc.AcroFormDict(), nullptr);
  const std::string Completed = Text("<< /Fields [4 0 R 5 0 R] /CO [] /DR << >> >>");
  // This check must stay ahead of the first AcroForm call, since it shows that /CO and /DR are
  // there before the fields are read. The same check after the call shows that reading them
  // changes nothing more.
  EXPECT_EQ(O.Doc.AcroFormDict()->Output(), Completed);
  ASSERT_NE(O.Doc.AcroForm(), nullptr);
  // Asking twice gives the same pointer: the form is read once and then kept, so changes made
  // through it are not lost at the next call.
  EXPECT_EQ(O.Doc.AcroForm(), O.Doc.AcroForm());
  EXPECT_EQ(O.Doc.AcroForm()->Count(), 2);
  EXPECT_EQ(O.Doc.AcroFormDict()->Output(), Completed);

  TOpen Kept(FileOf({"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                     "<< /Fields [] /CO 4 0 R /DR << /Font << >> >> >>", "[]"}));
  // Only missing entries are filled in. An existing /CO is left alone even though it is a
  // reference to an array elsewhere, and so is a /DR with content.
  EXPECT_EQ(Kept.Doc.AcroFormDict()->Output(), Text("<< /Fields [] /CO 4 0 R /DR << /Font << >> >> >>"));
  TOpen None(MakeDoc({}));
  EXPECT_EQ(None.Doc.AcroForm(), nullptr);
}

TEST(SmartPDFDocumentTest, GraftingPointsAtRaisedNumbers) {
  TOpen A(MakeDoc({.Label = "A", .Outlines = {"a1"}}));
  TOpen B(MakeDoc(
      {.Label = "B", .Pages = 2, .Outlines = {"b1", "b2"}, .Fields = {"f"}, .FieldFont = "FF", .NeedAppearances = true}));
  A.Doc.AddAcroForm();
  // The offset is what gets added to the numbers of B when it is placed behind A, so the form has
  // to be added to A first: it takes a number of its own. A refers to objects of B with + Off, and
  // B to objects of A with - Off, which the later raise cancels. With Off 10, object 2 of A is
  // written in B as -8.
  const int32_t Off = A.Doc.ObjectCount();
  B.Doc.SetPagesParent(A.Doc.PagesRef()->ObjNum - Off, 0);
  A.Doc.AddPages(B.Doc.PagesRef()->ObjNum + Off, 0, B.Doc.PageCount());
  // A brings one page and B two. The counts are already joined although neither document has been
  // renumbered yet.
  EXPECT_EQ(A.Doc.PageCount(), 3);
  EXPECT_EQ(B.Doc.PagesDict()->EntryFor("Parent")->Output(), std::to_string(A.Doc.PagesRef()->ObjNum - Off) + " 0 R");
  GraftForm(A.Doc, B.Doc, Off);
  EXPECT_EQ(A.Doc.FieldsArray()->Count(), 1);
  auto* Field = dynamic_cast<TPDFIndRef*>(A.Doc.FieldsArray()->GetItem(0));
  EXPECT_EQ(Field->ObjNum, dynamic_cast<TPDFIndRef*>(B.Doc.FieldsArray()->GetItem(0))->ObjNum + Off);
  // A had no such setting; it comes over from B together with the field and the font FF, which the
  // field needs to be drawn.
  EXPECT_TRUE(A.Doc.FormNeedAppearances());
  ASSERT_NE(A.Doc.AcroFormFonts(), nullptr);
  EXPECT_GE(A.Doc.AcroFormFonts()->FindIndexByKeyName("FF"), 0);

  std::unordered_set<int32_t> Held;
  TOutlineSplicer(A.Doc, nullptr).Append(B.Doc, Off, Held);
  // One item from A and two from B make 3. The checks that follow cover the seam in both
  // directions: A's first item is also its last, so its /Next must lead to B's first with + Off,
  // and B's first leads back through /Prev with - Off.
  EXPECT_EQ(A.Doc.GetOutlineDict()->IntegerFor("Count", 0), 3);
  EXPECT_EQ(A.Doc.GetOutlineDict()->EntryFor("Last")->Output(),
            std::to_string(B.Doc.GetNamedOutlineRef("Last")->ObjNum + Off) + " 0 R");
  auto* AFirst = A.Doc.GetNamedOutlineDict("First");
  EXPECT_EQ(AFirst->EntryFor("Next")->Output(),
            std::to_string(B.Doc.GetNamedOutlineRef("First")->ObjNum + Off) + " 0 R");
  auto* BFirst = B.Doc.GetNamedOutlineDict("First");
  EXPECT_EQ(BFirst->EntryFor("Prev")->Output(),
            std::to_string(A.Doc.GetNamedOutlineRef("First")->ObjNum - Off) + " 0 R");
  EXPECT_EQ(BFirst->EntryFor("Parent")->Output(), std::to_string(A.Doc.GetOutlineRef()->ObjNum - Off) + " 0 R");
}

TEST(SmartPDFDocumentTest, InformationAndIncrementalUpdate) {
  TOpen O(MakeDoc({.Info = "Old title"}));
  EXPECT_EQ(O.Doc.GetInformation("Title"), u"Old title");
  EXPECT_EQ(O.Doc.GetInformation("Author"), u"");
  O.Doc.SetInformation("Author", u"\u00c9mile");
  EXPECT_EQ(O.Doc.GetInformation("Author"), u"\u00c9mile");
  TMemoryStream Out;
  TSmartPDFWriter W(&Out);
  TPDFDictionary* Trailer = O.Doc.WriteNewObjects(&W);
  ASSERT_NE(Trailer, nullptr);
  // /Size is one more than the highest object number. It has not grown, because the new author
  // goes into the information dictionary the file already has. /Prev links the update to the last
  // cross-reference section of the original.
  EXPECT_EQ(Trailer->IntegerFor("Size", 0), O.Reader.ObjectCount() + 1);
  EXPECT_EQ(Trailer->IntegerFor("Prev", 0), O.Reader.LastXRefPos());
  EXPECT_NE(Out.DataString().find("/Author"), std::string::npos);
}

TEST(SmartPDFDocumentTest, EmbeddedFileStreamsStayInsideTheRootFolder) {
  namespace fs = std::filesystem;
  const fs::path Root = fs::temp_directory_path() / ("zembra-embed-" + std::to_string(::getpid()));
  fs::create_directories(Root / "sub");
  std::ofstream(Root / "sub" / "a.bin", std::ios::binary) << "PAYLOAD";
  // The file outside the root really exists, so object 4 staying untouched below shows that its
  // path was refused and not that reading failed. The process id in both names keeps parallel runs
  // apart.
  std::ofstream(Root.parent_path() / ("zembra-outside-" + std::to_string(::getpid())), std::ios::binary) << "SECRET";
  TOpen O(FileOf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [] /Count 0 >>",
      "<< /Length 0 /F (sub/a.bin) /FFilter /FlateDecode >>\nstream\n\nendstream",
      "<< /Length 0 /F (../zembra-outside-" + std::to_string(::getpid()) + ") >>\nstream\n\nendstream",
  }));
  // The call reports success even though one of the two streams was not filled in.
  EXPECT_TRUE(O.Doc.EmbedFileStreams(UTF8ToWide(Root.string())));
  auto* S = dynamic_cast<TPDFStream*>(O.Doc.GetOverride(3));
  ASSERT_NE(S, nullptr);
  // The bytes are taken over as they are: /FFilter is only renamed to /Filter, without compressing
  // or unpacking anything, so /Length is the file's 7 bytes. /F must go, or the stream would still
  // point outside the document.
  EXPECT_EQ(S->FStream, "PAYLOAD");
  EXPECT_EQ(S->Dictionary()->IntegerFor("Length", 0), 7);
  EXPECT_FALSE(S->Dictionary()->Has("F"));
  EXPECT_EQ(S->Dictionary()->EntryFor("Filter")->Output(), "/FlateDecode");
  EXPECT_EQ(O.Doc.GetOverride(4), nullptr);
  fs::remove_all(Root);
  fs::remove(Root.parent_path() / ("zembra-outside-" + std::to_string(::getpid())));
}

TEST(SmartPDFDocumentTest, OverridesWinAndNumbersGrow) {
  TOpen O(MakeDoc({}));
  const int32_t N = O.Doc.ObjectCount();
  TPDFIndRef* Ref = O.Doc.AddNewObject(O.Doc.LocalStructure()->NewNumeric(42));
  EXPECT_EQ(Ref->ObjNum, N + 1);
  EXPECT_EQ(O.Doc.ObjectCount(), N + 1);
  EXPECT_EQ(O.Doc.GetObject(N + 1, nullptr)->Output(), "42");
  O.Doc.ReplaceObject(N + 1, O.Doc.LocalStructure()->NewNumeric(7));
  EXPECT_EQ(O.Doc.GetObject(N + 1, nullptr)->Output(), "7");
  // Replacing an object that is already an override swaps it in place, so the count stays at 1 and
  // no new number is used up.
  EXPECT_EQ(O.Doc.OverrideCount(), 1);
  EXPECT_EQ(O.Doc.Status(), std::to_string(O.Doc.LSObjectCount()));
}

}  // namespace
}  // namespace zembra
