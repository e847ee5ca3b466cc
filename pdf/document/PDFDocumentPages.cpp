// TPDFDocument: walking the page dictionaries of the file (independent of the
// page tree's cache), and the hooks through which the page tree attaches.
//
// Every walk goes through the page-tree walker (PDFPageWalk.h) and keeps its
// bounds.
#include <algorithm>
#include <unordered_set>

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFPageWalk.h"

namespace zembra {

namespace {

using TDictWalk = TPageTreeWalk<TPDFArray*>;

TPDFArray* KidsOf(TPDFDictionary* D) { return D->ArrayFor("Kids"); }

TPDFDictionary* RefDict(TPDFObject* O) {
  if (auto* R = AsIndRef(O)) return AsDictionary(R->Obj());
  return nullptr;
}

// An inner node of the page tree, read as the page tree reads it: /Type
// /Pages, or no /Type and a /Kids entry.
bool IsPagesNode(const TPDFDictionary* D) {
  const ByteString T = D->DictType();
  return T == "Pages" || (T.empty() && D->FindIndexByKeyName("Kids") >= 0);
}

// The first page of the subtree under Node, depth first with the kids in
// order; subtrees without pages are passed over. Nodes W entered before are
// not entered again (cycles, shared subtrees); W's walk is over when no page
// is found.
TPDFDictionary* FirstPageIn(TDictWalk& W, TPDFDictionary* Node) {
  if (!Node || !W.Enter(Node, KidsOf(Node))) return nullptr;
  for (int32_t I; W.NextKid(I);) {
    TPDFDictionary* Kid = RefDict(W.Top().Kids->GetItem(I));
    if (!Kid) continue;
    if (Kid->DictType() == "Page") return Kid;
    if (IsPagesNode(Kid)) W.Enter(Kid, KidsOf(Kid));
  }
  return nullptr;
}

}  // namespace

TPDFDictionary* TPDFDocument::FirstPage() {
  TPDFDictionary* P = PagesDict();
  return P ? FirstPageFrom(P) : nullptr;
}

TPDFDictionary* TPDFDocument::FirstPageFrom(TPDFDictionary* Start) {
  if (!Start) return nullptr;
  TDictWalk W;
  return FirstPageIn(W, Start);
}

TPDFDictionary* TPDFDocument::NextPage(TPDFDictionary* Start) {
  // Nodes entered by this call: one that is met again held no page.
  TDictWalk W;
  TPageTreePath<> Path;
  for (TPDFDictionary* Cur = Start; Cur && Path.Step(Cur);) {
    auto* Parent = Cur->DictFor("Parent");
    if (!Parent || Parent == Cur) return nullptr;
    auto* Kids = Parent->ArrayFor("Kids");
    if (!Kids || Kids->Count() == 0) return nullptr;
    TPDFStructure Temp;
    TPDFIndRef* Self = Temp.NewIndirectRef(Cur->FIndObjNum, Cur->FIndGenNum);
    const int32_t I = Kids->ItemIndexMatch(Self);
    if (I < 0) return nullptr;
    // The following siblings in order; one without pages (an empty subtree,
    // or a kid that is neither a page nor a node) is passed over, as the
    // page tree passes over it when it numbers pages.
    for (int32_t J = I + 1; J < Kids->Count(); ++J) {
      TPDFDictionary* Next = RefDict(Kids->GetItem(J));
      if (!Next) continue;
      if (Next->DictType() == "Page") return Next;
      if (IsPagesNode(Next))
        if (TPDFDictionary* P = FirstPageIn(W, Next)) return P;
    }
    Cur = Parent;
  }
  return nullptr;
}

int32_t TPDFDocument::FindPage(TPDFIndRef* PageRef) {
  if (!PageRef) return 0;
  // Until the page tree attaches, the page dictionaries are walked in order.
  int32_t N = 0;
  std::unordered_set<TPDFDictionary*> Seen;
  for (TPDFDictionary* P = FirstPage(); P && Seen.insert(P).second; P = NextPage(P)) {
    ++N;
    if (P->FIndObjNum == PageRef->ObjNum && P->FIndGenNum == PageRef->GenNum) return N;
  }
  return 0;
}

int32_t TPDFDocument::GetPageFromRef(TPDFIndRef* Ref) {
  int64_t Sum = 0;
  TPageTreePath<int32_t> Path;
  for (TPDFIndRef* Cur = Ref; Cur && Path.Step(Cur->ObjNum);) {
    auto* D = AsDictionary(Cur->Obj());
    if (!D) break;
    auto* ParentRef = D->RefFor("Parent");
    if (!ParentRef) break;
    auto* Parent = AsDictionary(ParentRef->Obj());
    if (!Parent) break;
    auto* Kids = Parent->ArrayFor("Kids");
    if (!Kids) break;
    const ByteString Mine = Cur->Output();
    for (int32_t I = 0; I < Kids->Count(); ++I) {
      TPDFObject* K = Kids->GetItem(I);
      if (K && K->Output() == Mine) break;
      if (TPDFDictionary* KD = RefDict(K)) {
        const ByteString T = KD->DictType();
        if (T == "Pages") {
          Sum += std::max(0, KD->IntegerFor("Count", 0));
        } else if (T == "Page") {
          ++Sum;
        }
      }
    }
    Cur = ParentRef;
  }
  return static_cast<int32_t>(std::min<int64_t>(Sum, INT32_MAX));
}

TPDFObject* TPDFDocument::GetPageInheritedValue(TPDFDictionary* Start, const ByteString& Key) {
  TPageTreePath<> Path;
  for (TPDFDictionary* Node = Start; Node && Path.Step(Node);) {
    if (TPDFObject* V = Node->ValueFor(Key)) return V;
    auto* Parent = Node->DictFor("Parent");
    if (Parent == Node) break;
    Node = Parent;
  }
  return nullptr;
}

int32_t TPDFDocument::PageRotation() {
  TPDFDictionary* Page = HookSelectedPageDict();
  if (!Page) return 0;
  auto* R = AsNumeric(GetPageInheritedValue(Page, "Rotate"));
  return R ? R->AsInteger() : 0;
}

bool TPDFDocument::RotatePage(int32_t APageRotation) {
  if (APageRotation % 90 != 0) return false;
  TPDFDictionary* Page = HookSelectedPageDict();
  if (!Page) return false;
  try {
    Page->Add("Rotate", FStructure->NewNumeric(APageRotation));
  } catch (...) {
  }
  return true;
}

int32_t TPDFDocument::CountPagesInTree() {
  TPDFDictionary* Root = PagesDict();
  if (!Root) return 0;
  int32_t Count = 0;
  // Pages are the leaves without a /Kids array, each counted once.
  TDictWalk W(Root, KidsOf(Root));
  for (int32_t I; W.NextKid(I);) {
    TPDFDictionary* Node = RefDict(W.Top().Kids->GetItem(I));
    if (!Node) continue;
    if (TPDFArray* Kids = KidsOf(Node)) {
      W.Enter(Node, Kids);
    } else if (W.FirstVisit(Node) && Node->DictType() != "Pages") {
      ++Count;
    }
  }
  return Count;
}

void TPDFDocument::LimitPageCounts() {
  TPDFDictionary* Root = PagesDict();
  if (!Root) return;
  // Depth first with an explicit stack. Every kid that is a dictionary and
  // not a node counts as a page (as other readers count them: a page without
  // /Type, or written in place in /Kids, is still a page); a node is entered
  // once. A node's /Count that claims more than that is lowered to it.
  TPageTreeWalk<TPDFArray*, TPDFDictionary*, int64_t> W(Root, KidsOf(Root), 0);
  for (int32_t I;;) {
    const auto Event = W.Step(I);
    if (Event == W.weEnd) break;
    auto& F = W.Top();
    if (Event == W.weLeave) {
      if (auto* C = F.Node->NumericFor("Count"))
        if (!(C->AsDouble() <= static_cast<double>(F.Data))) C->SetTo(static_cast<double>(F.Data));
      if (auto* Up = W.Parent()) Up->Data += F.Data;
      continue;
    }
    TPDFObject* Item = F.Kids->GetItem(I);
    TPDFDictionary* Kid = RefDict(Item);
    if (!Kid) Kid = AsDictionary(Item);
    if (!Kid) continue;
    if (Kid->DictType() == "Page" || !IsPagesNode(Kid)) {
      ++F.Data;
    } else {
      W.Enter(Kid, KidsOf(Kid), 0);
    }
  }
}

int32_t TPDFDocument::PageCount() {
  // The root's /Count, as the page tree reads it; a file cannot have more
  // pages than objects, so a larger count is cut to the object count.
  if (FPageTree) return FPageTree->PageCount();
  TPDFDictionary* Root = PagesDict();
  if (!Root) return 0;
  auto* C = Root->NumericFor("Count");
  if (!C) return 0;
  return std::clamp(C->AsInteger(), 0, ObjCount());
}

// ---------------------------------------------------------------------------
// Page-tree hooks: the document owns one TPDFPageTree over its root /Pages
// (an empty tree when there is none).

void TPDFDocument::HookMakePageTree(bool /*AfterLoad*/) {
  HookFreePageTree();
  // Page numbers of references come from the tree's own bounded walk, which
  // also passes over sibling subtrees without pages.
  auto* Tree = new TPDFPageTree(PagesDict(), nullptr, nullptr, [this] { return ObjCount(); }, FUseUnsafeLayers);
  Tree->FOnDecrypt = [this](int32_t ObjNum, int32_t GenNum) { DecryptIndObj(ObjNum, GenNum); };
  FPageTree = Tree;
}

void TPDFDocument::HookFreePageTree() {
  delete FPageTree;
  FPageTree = nullptr;
}

void TPDFDocument::HookFreeForm() {
  delete FAcroForm;
  FAcroForm = nullptr;
}

void TPDFDocument::HookSelectPage(int32_t PageNumber) {
  if (!FPageTree) return;
  FPageTree->FUseUnsafeLayers = FUseUnsafeLayers;
  FPageTree->SetPage(PageNumber);
}

int32_t TPDFDocument::HookSelectedPage() { return FPageTree ? FPageTree->Page() : 0; }

TPDFDictionary* TPDFDocument::HookSelectedPageDict() { return FPageTree ? FPageTree->PageDict() : nullptr; }

void TPDFDocument::HookCompressPageContent(int32_t PageNumber) {
  if (FPageTree && FPageTree->Page() == PageNumber && FPageTree->PageDict()) FPageTree->Compress();
}

}  // namespace zembra
