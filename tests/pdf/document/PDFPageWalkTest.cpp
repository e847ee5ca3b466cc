// The page-tree walker and its bounds: the walk itself over small trees held
// in vectors, and the document's walks over hostile files (loops, shared
// subtrees, nesting far past the depth bound, counts that lie).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PDFDocumentFixtures.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFPageWalk.h"

using namespace zembra;
using docfix::BuildPDF;
using docfix::TObj;

namespace {

// A tree of numbered nodes: Kids[N] lists node N's kids; a node without an
// entry is a leaf.
struct TWalkTree {
  std::vector<std::vector<int>> Kids;
  const std::vector<int>* Of(int N) const {
    return N >= 0 && N < static_cast<int>(Kids.size()) && !Kids[N].empty() ? &Kids[N] : nullptr;
  }
};

// Leaves in the order the walk meets them, entering every node it may.
std::vector<int> WalkLeaves(const TWalkTree& T, int* AMaxDepth = nullptr) {
  TPageTreeWalk<const std::vector<int>*, int> W(0, T.Of(0));
  std::vector<int> Leaves;
  int MaxDepth = 0;
  for (int32_t I; W.NextKid(I);) {
    MaxDepth = std::max(MaxDepth, W.Depth());
    const int Kid = (*W.Top().Kids)[static_cast<size_t>(I)];
    if (T.Of(Kid))
      W.Enter(Kid, T.Of(Kid));
    else if (W.FirstVisit(Kid))
      Leaves.push_back(Kid);
  }
  if (AMaxDepth) *AMaxDepth = MaxDepth;
  return Leaves;
}

}  // namespace

TEST(PDFPageWalkTest, NodesAreEnteredOnceInOrderAndNoDeeperThanTheBound) {
  struct TCase {
    const char* Name;
    TWalkTree Tree;
    std::vector<int> Leaves;
  };
  const TCase Cases[] = {
      {"in order", {{{1, 4, 5}, {2, 3}, {}, {}, {}, {6}, {}}}, {2, 3, 4, 6}},
      {"root among its own kids", {{{0, 1, 2}, {}, {}}}, {1, 2}},
      {"loop below the root", {{{1, 9}, {2}, {1, 3}, {}, {}, {}, {}, {}, {}, {}}}, {3, 9}},
      {"shared subtree walked once", {{{1, 1, 2}, {3}, {}, {}}}, {3, 2}},
      {"leaf listed twice", {{{1, 1}, {}}}, {1}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(WalkLeaves(C.Tree), C.Leaves);
  }

  // A chain far deeper than the bound: the walk stops at it.
  TWalkTree Deep;
  const int Levels = 5000;
  for (int I = 0; I < Levels; ++I) Deep.Kids.push_back({I + 1});
  int MaxDepth = 0;
  EXPECT_TRUE(WalkLeaves(Deep, &MaxDepth).empty());
  EXPECT_EQ(MaxDepth, TPageTreeBounds::kMaxDepth);
  // Within the bound the leaf at the end is found.
  TWalkTree Nested;
  for (int I = 0; I < TPageTreeBounds::kMaxDepth - 1; ++I) Nested.Kids.push_back({I + 1});
  EXPECT_EQ(WalkLeaves(Nested, &MaxDepth), std::vector<int>{TPageTreeBounds::kMaxDepth - 1});
  EXPECT_EQ(MaxDepth, TPageTreeBounds::kMaxDepth - 1);
}

// Leaving a node comes after all its kids, with what the walk gathered
// under it (here: leaves counted into each node, added up the tree).
TEST(PDFPageWalkTest, EachNodeIsLeftAfterItsKidsWithWhatTheyGathered) {
  const TWalkTree T{{{1, 4, 5}, {2, 3}, {}, {}, {}, {6, 7, 8}, {}, {}, {}}};
  TPageTreeWalk<const std::vector<int>*, int, int> W(0, T.Of(0), 0);
  std::vector<std::pair<int, int>> Left;  // node, leaves under it
  for (int32_t I;;) {
    const auto E = W.Step(I);
    if (E == W.weEnd) break;
    if (E == W.weLeave) {
      Left.emplace_back(W.Top().Node, W.Top().Data);
      if (auto* Up = W.Parent()) Up->Data += W.Top().Data;
      continue;
    }
    const int Kid = (*W.Top().Kids)[static_cast<size_t>(I)];
    if (T.Of(Kid))
      W.Enter(Kid, T.Of(Kid), 0);
    else
      ++W.Top().Data;
  }
  EXPECT_EQ(Left, (std::vector<std::pair<int, int>>{{1, 2}, {5, 3}, {0, 6}}));
}

TEST(PDFPageWalkTest, AWalkAlongOneLineStopsAtALoopAndAtTheBound) {
  TPageTreePath<int> Loop;
  EXPECT_TRUE(Loop.Step(1));
  EXPECT_TRUE(Loop.Step(2));
  EXPECT_FALSE(Loop.Step(1));
  TPageTreePath<int> Long;
  int Steps = 0;
  while (Long.Step(Steps)) ++Steps;
  EXPECT_EQ(Steps, TPageTreeBounds::kMaxDepth);
}

namespace {

std::unique_ptr<TPDFDocument> LoadWalkFixture(const std::vector<TObj>& AObjs) {
  auto D = std::make_unique<TPDFDocument>();
  EXPECT_EQ(D->LoadFromString(BuildPDF(AObjs, "/Root 1 0 R"), u""), lrOkay);
  return D;
}

// A chain of Levels nested nodes (2 .. Levels + 1) over one page.
std::vector<TObj> NestedWalkFixture(int Levels) {
  std::vector<TObj> Objs{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  for (int I = 0; I < Levels; ++I)
    Objs.push_back({2 + I, "<< /Type /Pages /Kids [" + std::to_string(3 + I) + " 0 R] /Count 1" +
                               (I > 0 ? " /Parent " + std::to_string(1 + I) + " 0 R" : "") + " >>"});
  Objs.push_back({2 + Levels, "<< /Type /Page /Parent " + std::to_string(1 + Levels) +
                                  " 0 R /Resources << /Font << /F1 << /Type /Font >> >> >> >>"});
  return Objs;
}

}  // namespace

// Every walk the document makes over its page dictionaries ends on hostile
// trees and finds what a bounded walk can find.
TEST(PDFPageWalkTest, DocumentWalksEndOnHostileTrees) {
  struct TCase {
    const char* Name;
    std::vector<TObj> Objs;
    int Pages;        // pages in the tree, each counted once
    int FirstPage;    // object number of the first page, 0 for none
    int Walked;       // pages met from the first one on, up to one met again
  };
  std::vector<TCase> Cases = {
      {"kid loop",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [2 0 R 3 0 R 4 0 R] /Count 3 >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 2 0 R] /Count 1 >>"},
        {4, "<< /Type /Page /Parent 2 0 R >>"}},
       1, 4, 1},
      {"parent loop",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 3 0 R >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>"},
        {4, "<< /Type /Page /Parent 3 0 R >>"},
        {5, "<< /Type /Page /Parent 5 0 R >>"}},
       2, 4, 2},
      {"shared subtree",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 3 0 R 5 0 R] /Count 3 >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>"},
        {4, "<< /Type /Page /Parent 3 0 R >>"},
        {5, "<< /Type /Page /Parent 2 0 R >>"}},
       2, 4, 1},
      {"counts that lie",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 2147483647 >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 2147483647 >>"},
        {4, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 2147483647 >>"},
        {5, "<< /Type /Page /Parent 2 0 R >>"}},
       1, 5, 1},
      {"nested within the bound", NestedWalkFixture(200), 1, 202, 1},
      {"nested far past the bound", NestedWalkFixture(3000), 0, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto D = LoadWalkFixture(C.Objs);
    EXPECT_EQ(D->CountPagesInTree(), C.Pages);
    TPDFDictionary* First = D->FirstPage();
    EXPECT_EQ(First ? First->FIndObjNum : 0, C.FirstPage);
    // Page by page as FindPage goes: the shared subtree's page comes again
    // after itself, where that walk ends.
    int Met = 0;
    std::set<TPDFDictionary*> Seen;
    for (TPDFDictionary* P = First; P && Seen.insert(P).second; P = D->NextPage(P)) {
      ++Met;
      TPDFStructure S;
      TPDFIndRef* Ref = S.NewIndirectRef(P->FIndObjNum, P->FIndGenNum);
      EXPECT_EQ(D->FindPage(Ref), Met);
      EXPECT_GE(D->GetPageFromRef(Ref), 0);
      EXPECT_EQ(D->GetPageInheritedValue(P, "NoSuchKey"), nullptr);
    }
    EXPECT_EQ(Met, C.Walked);
    EXPECT_EQ(D->HasFontResources(), C.Name == std::string("nested within the bound"));
    // The page tree's own walks, and copying the pages into another
    // document, end too.
    TPDFPageTree* T = D->PageTree();
    ASSERT_NE(T, nullptr);
    EXPECT_LE(T->PageCount(), C.Pages);
    for (int32_t P = 1; P <= T->PageCount(); ++P) {
      EXPECT_NE(T->GetPage(P), nullptr);
      TPDFArray* Kids = nullptr;
      TPDFDictionary* Parent = nullptr;
      int32_t Pos = 0;
      EXPECT_TRUE(T->FindPageSlot(P, Kids, Parent, Pos));
    }
    auto Target = LoadWalkFixture(docfix::SimplePages({"(A)"}));
    Target->PageTree()->NewPages(2, 1, 612, 792);
    if (D->PageCount() > 0) {
      EXPECT_TRUE(Target->CopyPagesFromDoc(D.get(), "1"));
    }
    EXPECT_FALSE(D->SaveToString().empty());
  }
}
