// Merging documents and copying pages between loaded documents, capturing a
// page as a form XObject, and rebuilding a document's objects from text.
//
// Objects move between documents only as PDF text parsed in the target, so
// no object is ever shared by two structures. Copying pages follows the
// references of the copied pages with a work list (no recursion), each
// object entered in the renumbering map before its own value is copied, so
// cycles end and every reachable object is copied once.
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/content/PDFCapturedPage.h"
#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFGrafting.h"
#include "pdf/document/PDFObjectAccess.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFPageWalk.h"

namespace zembra {

namespace {

// Every indirect reference inside Root (arrays, dictionaries, stream
// dictionaries), found with an explicit stack.
std::vector<TPDFIndRef*> CollectRefs(TPDFObject* Root) {
  std::vector<TPDFIndRef*> Out;
  std::vector<TPDFObject*> Stack{Root};
  std::unordered_set<const TPDFObject*> Seen;
  while (!Stack.empty()) {
    TPDFObject* O = Stack.back();
    Stack.pop_back();
    if (!O || !Seen.insert(O).second) continue;
    if (auto* R = AsIndRef(O)) {
      Out.push_back(R);
    } else if (auto* A = AsArray(O)) {
      for (int32_t I = 0; I < A->Count(); ++I) Stack.push_back(A->GetItem(I));
    } else if (auto* D = AsDictionary(O)) {
      for (int32_t I = 0; I < D->Count(); ++I) Stack.push_back(D->GetEntry(I).Value);
    } else if (auto* S = AsStream(O)) {
      Stack.push_back(S->Dictionary());
    }
  }
  return Out;
}

TPDFDictionary* CatalogOf(TPDFDocument* D) {
  return D->Trailer() ? D->Trailer()->DictFor("Root") : nullptr;
}

TPDFDictionary* FormDictOf(TPDFDocument* D) {
  TPDFDictionary* Cat = CatalogOf(D);
  return Cat ? Cat->DictFor("AcroForm") : nullptr;
}

// The form dictionary of D, made (an indirect dictionary with an empty
// /Fields array) when missing.
TPDFDictionary* EnsureForm(TPDFDocument* D) {
  if (TPDFDictionary* F = FormDictOf(D)) return F;
  TPDFDictionary* Cat = CatalogOf(D);
  if (!Cat) return nullptr;
  TPDFStructure* S = D->Structure();
  TPDFDictionary* F = S->NewDictionary();
  F->Add("Fields", S->NewArray());
  Cat->Add("AcroForm", D->NewObjRef(F));
  return F;
}

}  // namespace

// ===========================================================================
// Merge

bool TPDFDocument::Merge(TPDFDocument* Next) {
  if (!Next || Next == this) return false;
  TPDFStructure* S = FStructure.get();
  // 1. A form of Next needs one here.
  TPDFDictionary* NForm = FormDictOf(Next);
  TPDFDictionary* DForm = NForm ? EnsureForm(this) : FormDictOf(this);
  // 2.
  const int32_t Offset = FIndObjIndex.empty() ? 0 : std::max(0, FIndObjIndex.back());
  // 3.
  Next->FixPageResources();
  const int32_t K = Next->PageCount();
  // 4.
  TPDFIndRef* NPagesRef = Next->GetPagesRef();
  if (!NPagesRef || !KidsArray()) return true;
  const int32_t NPagesNum = NPagesRef->ObjNum;
  // 5. Values while the objects still have the numbers their keys depend on.
  for (auto& IO : Next->FIndObjList) IO->Obj();
  // 6. and 7.
  for (auto& IO : Next->FIndObjList) {
    IO->FObjNum += Offset;
    IO->FGenNum = 0;
    if (IO->FObj) IO->FObj->Own(IO->FObjNum, 0);
  }
  Next->FStructure->ShiftIndRef(Offset, true);
  Next->BuildIndObjIndex();
  // 8. Next's form joins this one; its numbers are this document's now.
  if (DForm && NForm) {
    auto Same = [](const TPDFIndRef& R, int32_t& Num, int32_t& Gen) {
      Num = R.ObjNum;
      Gen = R.GenNum;
      return true;
    };
    GraftForm(*this, DForm, *Next, NForm, Same, [S](TPDFObject* V) { return S->Decode(V->Output()); });
  }
  // 9. Copies with the very same numbers; nulls fill the gaps.
  const int32_t H = Next->FIndObjIndex.empty() ? Offset : Next->FIndObjIndex.back();
  for (int32_t Num = Offset + 1; Num <= H; ++Num) {
    TPDFObject* Copy = nullptr;
    TPDFIndObj* IO = Next->FindObj(Num, 0);
    TPDFObject* V = IO ? IO->Obj() : nullptr;
    if (auto* St = AsStream(V)) {
      auto* Dict = AsDictionary(S->Decode(St->Dictionary()->Output()));
      Copy = S->NewStreamWithDict(St->FStream, Dict);
    } else if (V) {
      Copy = S->Decode(V->Output());
    }
    if (!Copy) Copy = S->NewNull();
    AddIndObj(Copy);
  }
  // 10. Next's root hangs under this root.
  const int32_t NewRootNum = NPagesNum + Offset;
  if (TPDFIndObj* IO = FindObj(NewRootNum, 0)) {
    if (auto* NRoot = AsDictionary(IO->Obj())) {
      if (TPDFIndRef* DRef = GetPagesRef()) NRoot->Add("Parent", S->NewIndirectRef(DRef->ObjNum, DRef->GenNum));
    }
  }
  KidsArray()->Add(S->NewIndirectRef(NewRootNum, 0));
  const int32_t Before = PageCount();
  SetPageCount(Before + K);
  if (FPageTree) FPageTree->ForgetPages();
  FChanged = true;
  return true;
}

// ===========================================================================
// Copying pages

namespace {

// Copies objects of a source document into a target on demand.
class TPageCopier {
 public:
  TPDFDocument* D;
  TPDFDocument* Src;
  std::unordered_map<int32_t, int32_t> Map;  // source number -> target number
  std::unordered_set<int32_t> Excluded;      // source pages not copied
  struct TPending {
    int32_t From;
    int32_t To;
  };
  std::vector<TPending> Work;

  // The text of a value with every reference rewritten to the target's
  // numbers; objects not copied yet get their target number at once and
  // wait in the work list.
  ByteString Rewrite(const ByteString& Text) {
    TPDFStructure Scratch;
    TPDFObject* O = Scratch.Decode(Text);
    for (TPDFIndRef* R : CollectRefs(O)) {
      const int32_t Num = R->ObjNum;
      if (Excluded.count(Num)) {
        R->ObjNum = 1;
        R->GenNum = 0;
        continue;
      }
      auto It = Map.find(Num);
      int32_t M = 0;
      if (It != Map.end()) {
        M = It->second;
      } else {
        M = Reserve(Num);
      }
      R->ObjNum = M;
      R->GenNum = 0;
    }
    return O->Output();
  }

  // Drains the work list: each waiting object's value is copied by text.
  void Drain() {
    TPDFStructure* S = D->Structure();
    while (!Work.empty()) {
      TPending P = Work.back();
      Work.pop_back();
      TPDFIndObj* IO = Src->FindObj(P.From, 0);
      TPDFObject* V = IO ? IO->Obj() : nullptr;
      TPDFIndObj* Target = D->FindObj(P.To, 0);
      if (!Target) continue;
      if (auto* St = AsStream(V)) {
        if (auto* TS = AsStream(Target->Obj())) {
          auto* Dict = AsDictionary(S->Decode(Rewrite(St->Dictionary()->Output())));
          if (Dict) {
            TS->SetDict(Dict);
            TS->FStream = St->FStream;
          }
        }
      } else if (V) {
        D->ReplaceObj(P.To, 0, S->Decode(Rewrite(V->Output())));
      }
    }
  }

 private:
  int32_t Reserve(int32_t Num) {
    TPDFStructure* S = D->Structure();
    TPDFIndObj* IO = Src->FindObj(Num, 0);
    TPDFObject* V = IO ? IO->Obj() : nullptr;
    TPDFObject* Placeholder = nullptr;
    if (auto* St = AsStream(V))
      Placeholder = S->NewStreamWithDict(St->FStream, nullptr);
    else
      Placeholder = S->NewNull();
    TPDFIndRef* Ref = D->NewObjRef(Placeholder);
    const int32_t M = Ref->ObjNum;
    Map[Num] = M;
    if (V) Work.push_back({Num, M});
    return M;
  }
};

// Page dictionaries in tree order, each once, with the numbers they are
// referenced by.
std::vector<std::pair<TPDFDictionary*, int32_t>> PageList(TPDFDictionary* Root, int32_t N) {
  std::vector<std::pair<TPDFDictionary*, int32_t>> Out;
  if (!Root) return Out;
  TPageTreeWalk<TPDFArray*> W(Root, Root->ArrayFor("Kids"));
  for (int32_t I; static_cast<int32_t>(Out.size()) < N && W.NextKid(I);) {
    TPDFObject* Item = W.Top().Kids->GetItem(I);
    TPDFDictionary* D = FollowDict(Item);
    if (!D) continue;
    if (D->DictType() == "Pages") {
      W.Enter(D, D->ArrayFor("Kids"));
    } else if (D->DictType() == "Page" && W.FirstVisit(D)) {
      auto* R = AsIndRef(Item);
      Out.push_back({D, R ? R->ObjNum : 0});
    }
  }
  return Out;
}

// Key of Page or of the nearest node above it that has it (followed).
TPDFObject* FindInheritedPageValue(TPDFDictionary* Page, const ByteString& Key) {
  TPageTreePath<> Path;
  for (; Page && Path.Step(Page);) {
    if (Page->Has(Key)) return Page->ValueFor(Key);
    Page = Page->DictFor("Parent");
  }
  return nullptr;
}

}  // namespace

bool TPDFDocument::CopyPagesFromDoc(TPDFDocument* SourceDoc, const ByteString& PageRanges) {
  if (!SourceDoc || SourceDoc == this || !FPageTree) return false;
  const int32_t SCount = SourceDoc->PageCount();
  TPageRangeOptions Opt;
  Opt.Sort = true;
  TZembraPageList List = ParsePageRanges(PageRanges, 1, SCount, Opt);
  std::vector<int32_t> Pages;
  for (int32_t P : List)
    if (P >= 1 && P <= SCount && (Pages.empty() || Pages.back() != P)) Pages.push_back(P);
  if (Pages.empty()) return false;
  const int32_t K = static_cast<int32_t>(Pages.size());
  TPDFStructure* S = FStructure.get();

  // 2. New pages in place of the last one.
  const int32_t C = PageCount();
  FPageTree->NewPages(C + 1, K, 612, 792);
  FPageTree->ForgetPages();
  int32_t First = C + 1;
  if (C >= 1) {
    DeletePages(C, 1);
    First = C;
  }
  FPageTree->ForgetPages();
  auto DPages = PageList(PagesDict(), PageCount());
  auto SPages = PageList(SourceDoc->PagesDict(), SCount);
  if (static_cast<int32_t>(DPages.size()) < First - 1 + K) return true;

  // 3. Renumbering map and excluded pages.
  TPageCopier Copier{this, SourceDoc, {}, {}, {}};
  std::unordered_set<int32_t> Listed(Pages.begin(), Pages.end());
  for (int32_t P = 1; P <= static_cast<int32_t>(SPages.size()); ++P) {
    const int32_t Num = SPages[P - 1].second;
    if (Num <= 0) continue;
    if (Listed.count(P)) {
      const auto Pos = std::find(Pages.begin(), Pages.end(), P) - Pages.begin();
      Copier.Map[Num] = DPages[static_cast<size_t>(First - 1 + Pos)].second;
    } else {
      Copier.Excluded.insert(Num);
    }
  }

  // 4. Each listed page's entries into its new page.
  for (int32_t I = 0; I < K; ++I) {
    if (Pages[I] > static_cast<int32_t>(SPages.size())) continue;
    TPDFDictionary* P = SPages[static_cast<size_t>(Pages[I] - 1)].first;
    TPDFDictionary* Q = DPages[static_cast<size_t>(First - 1 + I)].first;
    TPDFStructure* SS = SourceDoc->Structure();
    TPDFObject* MB = FindInheritedPageValue(P, "MediaBox");
    P->Add("MediaBox", MB ? SS->Decode(MB->Output()) : SS->NewIntArray({0, 0, 612, 792}));
    TPDFObject* CB = FindInheritedPageValue(P, "CropBox");
    P->Add("CropBox", SS->Decode((CB ? CB : P->EntryFor("MediaBox"))->Output()));
    TPDFObject* Rot = FindInheritedPageValue(P, "Rotate");
    P->Add("Rotate", Rot ? SS->Decode(Rot->Output()) : SS->NewNumeric(0));
    TPDFObject* Res = FindInheritedPageValue(P, "Resources");
    P->Add("Resources", Res ? SS->Decode(Res->Output()) : SS->NewDictionary());
    TPDFObject* Parent = Q->EntryFor("Parent");
    const ByteString ParentText = Parent ? Parent->Output() : ByteString();
    for (int32_t E = 0; E < P->Count(); ++E) {
      TPDFEntry Entry = P->GetEntry(E);
      if (!Entry.Value) continue;
      Q->Add(Entry.Key->FValue, S->Decode(Copier.Rewrite(Entry.Value->Output())));
    }
    if (!ParentText.empty())
      Q->Add("Parent", S->Decode(ParentText));
    else
      Q->DeleteEntryByKeyName("Parent");
    Copier.Drain();
  }

  // 5. Fields of the copied pages.
  if (TPDFDictionary* SForm = FormDictOf(SourceDoc)) {
    if (TPDFDictionary* DForm = EnsureForm(this)) {
      // Only fields of copied pages come along.
      auto Mapped = [&Copier](const TPDFIndRef& R, int32_t& Num, int32_t& Gen) {
        auto It = Copier.Map.find(R.ObjNum);
        if (It == Copier.Map.end()) return false;
        Num = It->second;
        Gen = R.GenNum;
        return true;
      };
      GraftForm(*this, DForm, *SourceDoc, SForm, Mapped,
                [&](TPDFObject* V) { return S->Decode(Copier.Rewrite(V->Output())); });
      Copier.Drain();
    }
  }
  FPageTree->ForgetPages();
  FChanged = true;
  return true;
}

// ===========================================================================
// Capturing a page

TPDFCapturedPage* TPDFDocument::CapturePage(int32_t Options) {
  TPDFPageTree* T = FPageTree;
  if (!T || !T->PageDict()) return nullptr;
  TPDFStructure* S = FStructure.get();
  const ByteString Name = "ZembraXO" + GenerateUniqueID();
  TPDFDictionary* Page = T->PageDict();
  T->CombineLayers();
  CloneResources(true);
  const char* BoxKey = Options == 1   ? "CropBox"
                       : Options == 2 ? "BleedBox"
                       : Options == 3 ? "TrimBox"
                       : Options == 4 ? "ArtBox"
                                      : "MediaBox";
  TPDFArray* Box = Page->ArrayFor(BoxKey);
  const ByteString Content = T->ExtractContent();
  T->SetContent(ByteString());
  TPDFStream* XO = S->NewStream(ByteString(), false);
  XO->SetStream(FlateCompress(Content));
  TPDFIndRef* Ref = NewObjRef(XO);
  TPDFRectangle R(Box);
  if (!Box || !R.IsRectangle() || R.Width() <= 0 || R.Height() <= 0) return nullptr;
  TPDFDictionary* XD = XO->Dictionary();
  XD->Add("Type", S->NewName("XObject"));
  XD->Add("Subtype", S->NewName("Form"));
  XD->Add("FormType", S->NewNumeric(1));
  XD->Add("BBox", S->Decode(Box->Output()));
  if (TPDFObject* Res = Page->EntryFor("Resources"))
    XD->Add("Resources", Res);
  else
    XD->Add("Resources", S->Decode("<< /ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ] >>"));
  XD->Add("Filter", S->Decode("[ /FlateDecode ]"));
  if (TPDFObject* G = Page->EntryFor("Group")) XD->Add("Group", S->Decode(G->Output()));
  auto Cap = std::make_shared<TPDFCapturedPage>();
  Cap->XObject = Ref;
  Cap->XObjectName = Name;
  Cap->OriginalWidth = R.Width();
  Cap->OriginalHeight = R.Height();
  Cap->XOffset = R.Left();
  Cap->YOffset = R.Bottom();
  CapturedPages.push_back(Cap);
  FChanged = true;
  return Cap.get();
}

bool TPDFDocument::HasCapturedPage(const TPDFCapturedPage* Capture) const {
  if (!Capture) return false;
  for (const auto& C : CapturedPages)
    if (C.get() == Capture) return true;
  return false;
}

// ===========================================================================
// Whole-document rebuilds

void TPDFDocument::FixPageResources() {
  if (!FPageTree) return;
  const int32_t N = FPageTree->PageCount();
  for (int32_t P = 1; P <= N; ++P) {
    FPageTree->SetPage(P);
    if (FPageTree->Page() == P) CloneResources(false);
  }
}

void TPDFDocument::Compact() {
  for (auto& IO : FIndObjList) {
    if (!IO->FDecoded) IO->Obj();
    IO->Recode();
  }
}

void TPDFDocument::Reload() {
  if (FTempFileName.empty()) return;
  const ByteString Text = SaveToString();
  const WideString Password = FPassword;
  const WideString Temp = FTempFileName;
  CapturedPages.clear();
  FMainFS.reset();
  std::remove(WideToUTF8(Temp).c_str());
  InitDocument();
  ClearDocument();
  LoadFromString(Text, Password);
}

}  // namespace zembra
