// Direct-access link, page editing and fields on small files made by code,
// opened over memory streams.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PDFDocumentFixtures.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/document/SmartPDFDocument.h"
#include "pdf/document/SmartPDFFields.h"
#include "pdf/document/SmartPDFLink.h"
#include "pdf/document/SmartPDFPageEdit.h"

using namespace zembra;
using docfix::BuildPDF;
using docfix::TObj;

namespace {

// The link keeps working on the stream's address, so Stream is declared first and destroyed last.
// Doc() follows the link without a check and may only be used after a successful opening.
struct TOpen {
  TMemoryStream Stream;
  std::unique_ptr<TSmartPDFLink> Link;
  TSmartPDFDocument& Doc() { return *Link->Doc(); }
  TPDFIndRef* Ref(int32_t Num) { return Doc().LocalStructure()->NewIndirectRef(Num, 0); }
  // S is a scratch structure for objects parsed from the file, and the text is taken before it
  // goes out of scope. An unknown number gives an empty string, so a search in the result fails
  // instead of crashing.
  std::string Obj(int32_t Num) {
    TPDFStructure S;
    TPDFObject* O = Doc().GetObject(Num, &S);
    return O ? O->Output() : std::string();
  }
};

std::unique_ptr<TOpen> Open(const std::vector<TObj>& AObjs, const std::string& ATrailer = "/Root 1 0 R") {
  // The struct lives on the heap so that the address of Stream stays the same when the result is
  // returned. The stream is filled before the link is built, because the link opens it in its
  // constructor. EXPECT is used since ASSERT does not work in a function that returns a value.
  auto O = std::make_unique<TOpen>();
  O->Stream.SetDataString(BuildPDF(AObjs, ATrailer));
  O->Link = std::make_unique<TSmartPDFLink>(&O->Stream, "");
  EXPECT_TRUE(O->Link->Okay());
  return O;
}

std::vector<TObj> Flat(int N) {
  // Each page gets its own letter as content, (A), (B) and so on, so a test can tell which page it
  // holds. The tests count on the pages being objects 3, 5, 7 and so on.
  std::vector<std::string> C;
  for (int I = 0; I < N; ++I) C.push_back(std::string("(") + char('A' + I) + ")");
  return docfix::SimplePages(C);
}

// One space between tokens, none inside brackets: "[ 1  2 ]\n" -> "[1 2]".
std::string Squash(const std::string& S) {
  // The first pass reduces each run of white space to one space, drops it before a closing bracket
  // and forces one after an opening bracket; the second pass removes exactly that one. "[ 1  2 ]"
  // becomes "[ 1 2]" and then "[1 2]". Literal strings get no special treatment, so spaces inside
  // them shrink too.
  std::string Out;
  for (char C : S) {
    const bool Space = C == ' ' || C == '\n' || C == '\r' || C == '\t';
    if (Space) {
      if (!Out.empty() && Out.back() != ' ') Out += ' ';
    } else {
      if ((C == ']' || C == '>') && !Out.empty() && Out.back() == ' ') Out.pop_back();
      Out += C;
      if (C == '[' || (C == '<' && Out.size() >= 2 && Out[Out.size() - 2] == '<')) Out += ' ';
    }
  }
  // "[ " and "<< " lose their space too.
  std::string R;
  for (size_t I = 0; I < Out.size(); ++I) {
    if (Out[I] == ' ' && I > 0 && (Out[I - 1] == '[' || (Out[I - 1] == '<' && I > 1 && Out[I - 2] == '<'))) continue;
    R += Out[I];
  }
  while (!R.empty() && R.back() == ' ') R.pop_back();
  return R;
}

}  // namespace

TEST(SmartPDFLinkTest, OpenProblems) {
  TMemoryStream Bad;
  Bad.SetDataString("not a pdf at all");
  TSmartPDFLink L1(&Bad, "");
  EXPECT_FALSE(L1.Okay());
  EXPECT_EQ(L1.OpenProblem(), "BadStructure");
  EXPECT_EQ(L1.Doc(), nullptr);
  // A failed opening must leave the caller's stream as it was, with no attempt at repair written
  // back.
  EXPECT_EQ(Bad.DataString(), "not a pdf at all");

  TSmartPDFLink L2(u"/nonexistent/dir/file.pdf", "", false);
  EXPECT_FALSE(L2.Okay());
  EXPECT_EQ(L2.OpenProblem(), "FileNotFound");

  auto O = Open(Flat(2));
  EXPECT_EQ(O->Link->OpenProblem(), "");
  EXPECT_NE(O->Link->Reader(), nullptr);
  EXPECT_NE(O->Link->Info(), nullptr);
}

TEST(SmartPDFPageEditTest, NewPagesAboveHighestNumber) {
  auto O = Open(Flat(5));  // objects 1..12
  // The five pages take up objects 1 to 12, so three new ones get 13 to 15 and the single page
  // after them 16. Each is given a box of its own, 612 by 792.
  TSmartPDFPageEdit(O->Doc()).NewPages(3);
  EXPECT_EQ(O->Doc().PageCount(), 8);
  for (int32_t N = 13; N <= 15; ++N) {
    EXPECT_NE(O->Obj(N).find("/MediaBox"), std::string::npos) << N;
    EXPECT_NE(Squash(O->Obj(N)).find("[0 0 612 792]"), std::string::npos) << O->Obj(N);
  }
  TPDFIndRef* P = TSmartPDFPageEdit(O->Doc()).NewPage();
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->ObjNum, 16);
  EXPECT_EQ(O->Doc().PageCount(), 9);
}

TEST(SmartPDFPageEditTest, MoveAcrossParentsAdjustsCounts) {
  auto O = Open({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 5 >>"},
      {10, "<< /Type /Pages /Parent 2 0 R /Kids [20 0 R 21 0 R 22 0 R 23 0 R] /Count 4 >>"},
      {11, "<< /Type /Pages /Parent 2 0 R /Kids [24 0 R] /Count 1 >>"},
      {20, "<< /Type /Page /Parent 10 0 R >>"},
      {21, "<< /Type /Page /Parent 10 0 R >>"},
      {22, "<< /Type /Page /Parent 10 0 R >>"},
      {23, "<< /Type /Page /Parent 10 0 R >>"},
      {24, "<< /Type /Page /Parent 11 0 R >>"},
  });
  TSmartPDFPageEdit E(O->Doc());
  // With true the page goes in front of the target, with false behind it. Moving 20 from node 10
  // to node 11 changes their counts from 4 to 3 and from 1 to 2, and the page's /Parent has to
  // follow. The root keeps 5 because both nodes lie below it.
  EXPECT_EQ(E.MovePage(O->Ref(20), O->Ref(24), true), 1);
  EXPECT_EQ(Squash(O->Obj(10)).find("/Count 3") != std::string::npos, true) << O->Obj(10);
  EXPECT_NE(Squash(O->Obj(11)).find("[20 0 R 24 0 R]"), std::string::npos) << O->Obj(11);
  EXPECT_NE(Squash(O->Obj(11)).find("/Count 2"), std::string::npos);
  EXPECT_NE(Squash(O->Obj(2)).find("/Count 5"), std::string::npos);
  EXPECT_NE(Squash(O->Obj(20)).find("/Parent 11 0 R"), std::string::npos);
  // Within one parent: page 21 after 23.
  EXPECT_EQ(E.MovePage(O->Ref(21), O->Ref(23), false), 1);
  EXPECT_NE(Squash(O->Obj(10)).find("[22 0 R 23 0 R 21 0 R]"), std::string::npos) << O->Obj(10);
  // A target that does not exist gives 0, where a completed move gives 1.
  EXPECT_EQ(E.MovePage(O->Ref(21), O->Ref(99), false), 0);
}

TEST(SmartPDFPageEditTest, BoxesThroughReferences) {
  auto O = Open({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 500 400] >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox 5 0 R >>"},
      {4, "<< /Type /Page /Parent 2 0 R >>"},
      {5, "[0 0 100 100]"},
  });
  TSmartPDFPageEdit E(O->Doc());
  // Page 3 only refers to its box, so the new size is written into object 5 itself. Any other page
  // sharing that object would change size with it.
  E.SetPageSize(O->Ref(3), 300, 200);
  EXPECT_TRUE(O->Doc().IsOverride(5));
  EXPECT_EQ(Squash(O->Obj(5)), "[0 0 300 200]");
  EXPECT_DOUBLE_EQ(E.GetPageBox(O->Ref(4), 4, pdWidth), 500);  // TrimBox -> inherited MediaBox
  // The line above found a width by inheritance, yet this gives false: HasPageBox does not count
  // what comes from the parent.
  EXPECT_FALSE(E.HasPageBox(O->Ref(4), 1));
  EXPECT_TRUE(E.SetPageRotation(O->Ref(4), 270, 0));
  EXPECT_EQ(O->Doc().GetPageRotation(O->Ref(4)), 270);
}

TEST(SmartPDFPageEditTest, HideOnCyclicParentsEnds) {
  auto O = Open({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {4, "<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>"},
  });
  // The parents run from 2 to 4 and back to 2. Besides ending, the walk must lower each node once:
  // a second visit to object 2 would turn its count from 0 into -1.
  TSmartPDFPageEdit(O->Doc()).HidePage(O->Ref(3));
  EXPECT_NE(Squash(O->Obj(2)).find("/Count 0"), std::string::npos);
}

TEST(SmartPDFPageEditTest, CaptureAndDraw) {
  auto O = Open(Flat(2));
  TSmartPDFPageEdit E(O->Doc());
  // Capturing takes the page out of the tree, so two pages become one, but object 3 can still be
  // read by number afterwards.
  TPDFIndRef* X = E.CapturePage(O->Ref(3), 0);
  ASSERT_NE(X, nullptr);
  EXPECT_EQ(O->Doc().PageCount(), 1);
  EXPECT_EQ(E.GetPageContents(O->Ref(3), nullptr), "(A)");  // the file still holds it
  ASSERT_NE(E.XObjectBBox(X), nullptr);
  EXPECT_EQ(E.UseXObject(X, O->Ref(5)), "ZembraCap1");
  // Using the same capture on the same page again returns the name already given and does not make
  // up a second one.
  EXPECT_EQ(E.UseXObject(X, O->Ref(5)), "ZembraCap1");
  E.DrawRotatedCapturedPage(O->Ref(5), X, 10, 20, 100, 100, 90);
  const std::string Page = O->Obj(5);
  EXPECT_NE(Page.find("ZembraCap1"), std::string::npos);
  EXPECT_EQ(E.CapturePage(O->Ref(77), 0), nullptr);
  EXPECT_EQ(E.GetPageDXPageHash1(O->Ref(5)).size(), 32u);
}

TEST(SmartPDFFieldsTest, SignatureFieldOnFileWithoutForm) {
  auto O = Open(Flat(1));
  TSmartPDFFields F(O->Doc());
  // The file has no form, so this one call has to create it and enter it in the catalog, add the
  // field, and list the field among the page's annotations. The checks below follow that chain
  // from objects 1, N and 3.
  const int32_t N = F.AddSignatureField(u"Sig1", O->Ref(3));
  ASSERT_GT(N, 0);
  EXPECT_NE(Squash(O->Obj(1)).find("/AcroForm"), std::string::npos);
  const std::string Field = Squash(O->Obj(N));
  EXPECT_NE(Field.find("/FT /Sig"), std::string::npos) << Field;
  EXPECT_NE(Field.find("/F 4"), std::string::npos);
  EXPECT_NE(Field.find("/Rect [0 0 0 0]"), std::string::npos);
  EXPECT_NE(Squash(O->Obj(3)).find("/Annots [" + std::to_string(N) + " 0 R]"), std::string::npos) << O->Obj(3);
  EXPECT_TRUE(F.HasSignatureField(u"Sig1"));
  EXPECT_FALSE(F.HasSignatureField(u"Sig2"));
  EXPECT_EQ(F.GetSignatureObjectNumber(u"Sig1"), N);
  F.SetSignatureValue(u"Sig1", "<< /Filter /Adobe.PPKLite /ByteRange [0 840 960 240] /Contents <00> >>");
  // The value is stored as an object of its own, created after the field, which is why its number
  // is higher than N.
  EXPECT_GT(F.GetSignatureValueObjectNumber(u"Sig1"), N);
  TZembraStringList L;
  F.GetSignatures(L);
  EXPECT_EQ(L.Count(), 1);
}

TEST(SmartPDFFieldsTest, NamesValuesAndSignatureValues) {
  auto O = Open({
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R /Perms << /UR3 6 0 R >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {5, "<< /Fields [7 0 R 10 0 R] >>"},
      {6, "<< /Type /Sig >>"},
      {7, "<< /T (a) /Kids [8 0 R] /V (inherited) >>"},
      {8, "<< /T (b) /Parent 7 0 R >>"},
      {9, "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 840 960 240] >>"},
      {10, "<< /T (s) /FT /Sig /V 9 0 R /Parent 11 0 R >>"},
      {11, "<< /T (loop) /Parent 10 0 R >>"},
      {12, "<< /Length 1 /Filter [ /FlateDecode /JBIG2Decode ] >>\nstream\nx\nendstream"},
  });
  TSmartPDFFields F(O->Doc());
  // A full name is put together from the parents down, joined by dots. The value works the other
  // way: field 8 has no /V, so it takes the one of its parent 7.
  EXPECT_EQ(F.GetFieldName(O->Ref(8)), u"a.b");
  EXPECT_EQ(F.GetFieldName(O->Ref(7)), u"a");
  EXPECT_EQ(F.GetFieldValue(O->Ref(8)), u"inherited");
  EXPECT_EQ(F.GetFieldName(O->Ref(10)), u"loop.s");  // the cyclic chain ends
  // The signature dictionary is reached through /V, and the number selects one item of it: 12
  // gives the second figure of /ByteRange, 2 the filter name without its slash. An item the
  // dictionary lacks gives an empty string.
  EXPECT_EQ(F.GetSignatureValue(O->Ref(10), 12), "840");
  EXPECT_EQ(F.GetSignatureValue(O->Ref(10), 2), "Adobe.PPKLite");
  EXPECT_EQ(F.GetSignatureValue(O->Ref(10), 5), "");
  // The name is found although it is the second entry of a filter array, so the search must look
  // past the first.
  EXPECT_TRUE(F.SearchForFilter("JBIG2Decode", true));
  EXPECT_FALSE(F.SearchForFilter("DCTDecode", false));
  EXPECT_TRUE(F.HasCatalogEntry("Perms"));
  // The whole /Perms entry leaves the catalog. The second call finds nothing to remove and says so
  // with false.
  EXPECT_TRUE(F.RemoveUsageRights());
  EXPECT_FALSE(F.HasCatalogEntry("Perms"));
  EXPECT_FALSE(F.RemoveUsageRights());
}
