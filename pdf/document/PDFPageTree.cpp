// TPDFPageTree: page lookup, page selection with its content streams
// ("layers"), new pages and page references. Geometry and resources are in
// PDFPageGeometry.cpp.
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFPageWalk.h"

#include <algorithm>
#include <cmath>

#include "pdf/content/PDFPainter.h"
#include "pdf/core/PDFFilters.h"
#include "pdf/document/PDFAnnotations.h"
#include "pdf/document/PDFObjectAccess.h"

namespace zembra {

namespace {

// Value of the /LC name that NewLayerStream and CombineLayers write and IsMarked looks for. With
// another value, layers in files saved before would no longer be recognised, and SetPage would
// append a fresh one to such pages.
constexpr const char* kLayerMark = "wHlx";

// /Count of a node (reference followed): 0 when missing, not a number,
// negative or not finite.
int64_t NodeCount(TPDFDictionary* Node) {
  auto* C = Node->NumericFor("Count");
  if (!C) return 0;
  const double V = C->AsDouble();
  if (!std::isfinite(V) || V <= 0) return 0;
  // The cap comes before the cast because converting a double beyond the integer's range is
  // undefined. Fractions are cut, so 3.7 counts as 3.
  return static_cast<int64_t>(std::min(V, static_cast<double>(INT32_MAX)));
}

// A node's /Kids. A reference that leads to another reference is followed
// that one step further as well.
TPDFArray* PageTreeKids(TPDFDictionary* Node) { return FollowArray(Node->ValueFor("Kids")); }

bool IsMarked(const TPDFStream* S) {
  auto* N = AsName(S->Dictionary()->EntryFor("LC"));
  return N && N->FValue == kLayerMark;
}

// True for a filter entry that is the name FlateDecode or an array holding
// only that name.
bool IsSingleFlate(TPDFObject* Filter) {
  // Only the full name passes. A stream filtered with the short form Fl therefore goes through the
  // decoder in Compress and is not loaded by SetLayer.
  if (auto* N = AsName(Filter)) return N->FValue == "FlateDecode";
  if (auto* A = AsArray(Filter)) {
    if (A->Count() != 1) return false;
    auto* N = AsName(A->GetItem(0));
    return N && N->FValue == "FlateDecode";
  }
  return false;
}

bool IsDecodableFilterName(const ByteString& N) {
  return N == "FlateDecode" || N == "Fl" || N == "ASCII85Decode" || N == "A85" || N == "ASCIIHexDecode" ||
         N == "AHx" || N == "LZWDecode" || N == "LZW";
}

// A filter entry whose every filter the stream decoder undoes.
bool IsDecodableFilter(TPDFObject* Filter) {
  if (auto* N = AsName(Filter)) return IsDecodableFilterName(N->FValue);
  if (auto* A = AsArray(Filter)) {
    // One unknown or non-name item rejects the whole array, since decoding would stop halfway. An
    // empty array passes, as there is nothing to undo.
    for (int32_t I = 0; I < A->Count(); ++I) {
      auto* N = AsName(A->GetItem(I));
      if (!N || !IsDecodableFilterName(N->FValue)) return false;
    }
    return true;
  }
  return false;
}

// Decoder errors become empty text, so one damaged layer does not stop SetPage or CombineLayers. A
// caller cannot tell that case from an empty layer.
ByteString Decoded(const TPDFStream* S) {
  if (!S) return ByteString();
  try {
    return S->GetDecodedStream();
  } catch (...) {
    return ByteString();
  }
}

}  // namespace

// ===========================================================================
// Creation

TPDFPageTree::TPDFPageTree(TPDFDictionary* APages, void* AImages, void* AImageLists, TPDFPageLimitEvent APageLimit,
                           bool AUseUnsafeLayers)
    : FImages(AImages), FImageLists(AImageLists), FUseUnsafeLayers(AUseUnsafeLayers),
      FOnPageLimit(std::move(APageLimit)) {
  FPainter = std::make_unique<TPDFPainter>(nullptr);
  // The handlers capture this, so the tree must stay at its address; the deleted copy operations
  // in the class keep it there.
  FPainter->FOnChange = [this](TPDFPainter*) { PainterChanged(); };
  FAnnots = std::make_unique<TPDFAnnots>();
  FAnnots->FOnFindPage = [this](TPDFIndRef* R) { return FindPage(R); };
  FAnnots->FOnRegister = [this](TPDFObject* O) { return Register(O); };
  if (APages) {
    // The structure must be set before SetPage, which may already create a layer stream through
    // it. FOnPageAccess is still empty here, so this first selection is not reported.
    FStructure = APages->FOwner;
    FPagesDict = APages;
    FPainter->PDFPrecNum = FStructure ? FStructure->PDFPrecNum : 4;
    SetPage(1);
  }
  FPainter->PDFPrecNum = FStructure ? FStructure->PDFPrecNum : 4;
}

TPDFPageTree::~TPDFPageTree() {
  // The painter is destroyed after this body, when members declared after it are already gone.
  // Without its handler it cannot call back into a half-destroyed tree.
  if (FPainter) FPainter->FOnChange = nullptr;
}

// ===========================================================================
// Lookup

int32_t TPDFPageTree::PageCount() {
  int32_t N = 0;
  if (FPagesDict) {
    int64_t Limit = kMaxPages;
    // The document's own limit can only lower the hard one: a /Count of 12 with a limit of 5 gives
    // 5 pages, and a negative limit gives 0.
    if (FOnPageLimit) Limit = std::clamp<int64_t>(FOnPageLimit(), 0, kMaxPages);
    N = static_cast<int32_t>(std::min(NodeCount(FPagesDict), Limit));
  }
  // The cache has one slot per page, and GetPage and SetPage index it on that ground. Slots added
  // here are null, meaning not looked up yet.
  FKnownPages.resize(static_cast<size_t>(N), nullptr);
  return N;
}

// FPage and FPageDict stay, but FParentNode, FPagePointer, FPagePointerArray and the
// PageObjNum/PageGenNum pair move to the kid last looked at, even when the page is not found.
TPDFDictionary* TPDFPageTree::GetPage(int32_t PageNum) {
  const int32_t N = PageCount();
  if (PageNum < 1 || PageNum > N) return nullptr;
  FParentNode = FPagesDict;
  TPDFArray* Kids = PageTreeKids(FPagesDict);
  if (!Kids) return nullptr;
  TPDFDictionary* Result = nullptr;
  // Equal numbers do not prove a flat tree: two Pages nodes holding one page each also give 2 and
  // 2. The type check below catches this and leaves the page to the walk.
  if (Kids->Count() == N) {
    // A flat tree: the page sits at its index.
    if (auto* R = AsIndRef(Kids->GetItem(PageNum - 1))) {
      FPagePointerArray = Kids;
      FPagePointer = R;
      PageObjNum = R->ObjNum;
      PageGenNum = R->GenNum;
      auto* D = AsDictionary(R->Obj());
      if (D && D->DictType() == "Page") Result = D;
    }
  }
  if (!Result) {
    Result = FindPageInKids(Kids, PageNum);
  }
  // A failed lookup stores null, which SetPage reads as unknown, so the page is searched again
  // next time.
  FKnownPages[static_cast<size_t>(PageNum - 1)] = Result;
  return Result;
}

// Example for page 5: a first subtree with /Count 3 is skipped and C becomes 3. A second with
// /Count 4 could reach 7, so it is entered, and its second page makes C + 1 equal 5.
TPDFDictionary* TPDFPageTree::FindPageInKids(TPDFArray* RootKids, int32_t PageNum) {
  // Pages counted so far; a node whose /Count ends before PageNum is passed
  // over, counted by it.
  int64_t C = 0;
  TPageTreeWalk<TPDFArray*> W(FPagesDict, RootKids);
  for (int32_t I; W.NextKid(I);) {
    TPDFArray* Kids = W.Top().Kids;
    auto* R = AsIndRef(Kids->GetItem(I));
    // Only kids given as references count, because callers need the object number and the
    // reference itself.
    if (!R) continue;
    // Set for each kid before its type is known, so that on success these fields already describe
    // the page returned.
    FPagePointerArray = Kids;
    FPagePointer = R;
    PageObjNum = R->ObjNum;
    PageGenNum = R->GenNum;
    auto* D = AsDictionary(R->Obj());
    if (!D) continue;
    ByteString Type = D->DictType();
    // A node without /Type is taken as a Pages node when it has /Kids; without both it is neither
    // counted nor entered.
    if (Type.empty() && D->FindIndexByKeyName("Kids") >= 0) Type = "Pages";
    if (Type == "Pages") {
      // A node met twice is a cycle (or a shared subtree): not entered again.
      if (!W.FirstVisit(D)) continue;
      const int64_t M = C + NodeCount(D);
      if (M < PageNum) {
        C = M;
        continue;
      }
      // A subtree that holds fewer pages than its /Count claims is left
      // for the next sibling, counting only the pages really met.
      if (TPDFArray* Sub = PageTreeKids(D)) W.Descend(D, Sub);
    } else if (Type == "Page") {
      if (C + 1 == PageNum) {
        // The parent is the node the walk came through, not the one the page's own /Parent names.
        FParentNode = W.Top().Node;
        return D;
      }
      ++C;
    }
  }
  return nullptr;
}

bool TPDFPageTree::FindPageSlot(int32_t PageNum, TPDFArray*& Kids, TPDFDictionary*& Parent, int32_t& Position) {
  Kids = nullptr;
  Parent = nullptr;
  Position = 0;
  if (PageNum <= 0 || PageNum > PageCount()) return false;
  TPDFArray* RootKids = PageTreeKids(FPagesDict);
  if (!RootKids) return false;
  // Starts at the root, so a page directly below it has a parent even when its own /Parent is
  // unusable.
  Parent = FPagesDict;
  if (FindPageSlotInKids(RootKids, PageNum, Kids, Parent, Position)) return true;
  // A failed walk may have left Parent on some node it met, so the outputs are reset again.
  Kids = nullptr;
  Parent = nullptr;
  Position = 0;
  return false;
}

// Counts like FindPageInKids but reports the place instead of the page. It moves PageObjNum and
// PageGenNum, while FPagePointer and FParentNode stay.
bool TPDFPageTree::FindPageSlotInKids(TPDFArray* RootKids, int32_t PageNum, TPDFArray*& OutKids,
                                      TPDFDictionary*& Parent, int32_t& Position) {
  int64_t C = 0;
  TPageTreeWalk<TPDFArray*> W(FPagesDict, RootKids);
  for (int32_t I; W.NextKid(I);) {
    TPDFArray* Kids = W.Top().Kids;
    auto* R = AsIndRef(Kids->GetItem(I));
    if (!R) continue;
    PageObjNum = R->ObjNum;
    PageGenNum = R->GenNum;
    auto* D = AsDictionary(R->Obj());
    if (!D) continue;
    ByteString Type = D->DictType();
    if (Type.empty() && D->FindIndexByKeyName("Kids") >= 0) Type = "Pages";
    if (Type == "Pages") {
      if (!W.FirstVisit(D)) continue;
      Parent = D;
      const int64_t M = C + NodeCount(D);
      if (M < PageNum) {
        C = M;
        continue;
      }
      if (TPDFArray* Sub = PageTreeKids(D)) W.Descend(D, Sub);
    } else if (Type == "Page") {
      if (C + 1 == PageNum) {
        // The page's own /Parent wins over the node noted during the walk, provided it leads to a
        // dictionary.
        if (auto* PR = D->RefFor("Parent"))
          if (auto* PD = AsDictionary(PR->Obj())) Parent = PD;
        // Being 1-based, the position is also the array index just after the page, and NewPages
        // inserts there.
        Position = I + 1;
        OutKids = Kids;
        return true;
      }
      ++C;
    }
  }
  return false;
}

// Adding 2 pages to a node of 3 below a root of 10 gives 5 and 12. A node without a numeric /Count
// is left alone, but the climb goes on; Path.Step can end it, so a looping /Parent chain does not
// run forever.
void TPDFPageTree::AdjustCount(TPDFDictionary* Node, int32_t Delta) {
  TPageTreePath<> Path;
  for (; Node && Path.Step(Node);) {
    if (auto* C = Node->NumericFor("Count")) C->SetTo(C->AsDouble() + Delta);
    Node = Node->DictFor("Parent");
  }
}

// Drops only the lookup cache; the selected page stays. The next PageCount call refills it with
// empty slots.
void TPDFPageTree::ForgetPages() { FKnownPages.clear(); }

// ===========================================================================
// Selection

TPDFIndRef* TPDFPageTree::Register(TPDFObject* Obj) {
  // Checked before anything is numbered: without the event the object gets no number and callers
  // receive nil.
  if (!FStructure || !FStructure->FOnNewIndObj) return nullptr;
  int32_t O = 0;
  int32_t G = 0;
  FStructure->FOnNewIndObj(this, O, G, Obj);
  return FStructure->NewIndirectRef(O, G);
}

TPDFIndRef* TPDFPageTree::NewLayerStream(bool Marked, TPDFStream*& Stream) {
  Stream = nullptr;
  // Tested before the stream is made, so a failure leaves Stream nil and no unregistered stream
  // behind.
  if (!FStructure || !FStructure->FOnNewIndObj) return nullptr;
  TPDFStream* S = FStructure->NewStream(ByteString(), false);
  if (Marked) S->Dictionary()->Add("LC", FStructure->NewCommonName(kLayerMark));
  TPDFIndRef* Ref = Register(S);
  Stream = S;
  return Ref;
}

// Nil also when /Contents is a single stream. SetPage turns that form into an array, so the layer
// methods rely on the page having been selected through it.
TPDFArray* TPDFPageTree::ContentsArray() { return FPageDict ? FollowArray(FPageDict->ValueFor("Contents")) : nullptr; }

void TPDFPageTree::LoadPainter(const ByteString& Text) {
  FPainter->PDFPrecNum = FStructure ? FStructure->PDFPrecNum : 4;
  TPDFPainterNotifyEvent Saved = std::move(FPainter->FOnChange);
  // A change reported by Clear would make PainterChanged write empty text into the selected layer.
  // The explicit nullptr is needed because a moved-from std::function has no guaranteed state.
  FPainter->FOnChange = nullptr;
  FPainter->Clear();
  FPainter->FOnChange = std::move(Saved);
  FPainter->SetSource(Text);
}

// Rebuilds FPageContent from /Contents and selects the last layer for drawing. This can change the
// document: /Contents may be added or turned into an array, and a layer may be appended.
void TPDFPageTree::SetPage(int32_t PageNum) {
  GotPageWidth = GotPageHeight = false;
  const int32_t N = PageCount();
  // Before any selection FPage is 0, and then no page is found and FPageDict stays nil.
  if (PageNum < 1 || PageNum > N) PageNum = FPage;
  // Off until the painter holds the new layer's text, so PainterChanged ignores reports that
  // arrive while loading.
  FCanDraw = false;
  FPageDict = nullptr;
  if (PageNum >= 1 && PageNum <= static_cast<int32_t>(FKnownPages.size()) && FKnownPages[PageNum - 1])
    FPageDict = FKnownPages[PageNum - 1];
  else
    FPageDict = GetPage(PageNum);
  FAnnots->Clear();
  if (FPageDict) {
    FPage = PageNum;
    FPageContent.clear();
    FLayer = 0;
    if (TPDFArray* Annots = FPageDict->ArrayFor("Annots")) FAnnots->Attach(Annots);
    TPDFArray* Arr = nullptr;
    TPDFObject* C = FPageDict->EntryFor("Contents");
    // A page without contents gets an array holding one empty marked layer, which the code below
    // then accepts as drawable.
    if (!C) {
      TPDFStream* S = nullptr;
      if (TPDFIndRef* Ref = NewLayerStream(true, S)) {
        Arr = FStructure->NewArray({Ref});
        FPageDict->Add("Contents", Arr);
      }
    } else if (auto* R = AsIndRef(C)) {
      Arr = AsArray(R->Obj());
      if (!Arr) {
        // A single stream: the same reference moves into a new direct array.
        Arr = FStructure->NewArray();
        FPageDict->DeleteEntryByKeyName("Contents");
        Arr->Add(R);
        FPageDict->Add("Contents", Arr);
      }
    } else {
      Arr = AsArray(C);
    }
    if (Arr) {
      // A fresh layer when the last one is not ours (or too long to redraw).
      auto* L = Arr->Count() > 0 ? AsStream(Follow(Arr->GetItem(Arr->Count() - 1))) : nullptr;
      // By default drawing goes only into a last stream that carries the mark; FUseUnsafeLayers
      // lifts that. The length is that of the stored bytes: 500000 is still accepted, 500001
      // starts a new layer unless layers were combined before.
      const bool NeedNew = !L || (!FUseUnsafeLayers && !IsMarked(L)) ||
                           (L->FStream.size() > kMaxLayerBytes && !LayersCombined);
      if (NeedNew) {
        TPDFStream* S = nullptr;
        if (TPDFIndRef* Ref = NewLayerStream(true, S)) Arr->Add(Ref);
      }
      // Every array item gets an entry, nil if no replacement could be registered, so layer N
      // stays item N - 1 of the array. DeleteLayer and CombineLayers depend on this match.
      for (int32_t I = 0; I < Arr->Count(); ++I) {
        auto* S = AsStream(Follow(Arr->GetItem(I)));
        if (!S) {
          if (TPDFIndRef* Ref = NewLayerStream(false, S)) Arr->Replace(I, Ref);
        }
        FPageContent.push_back(S);
      }
      LoadPainter(FPageContent.empty() ? ByteString() : Decoded(FPageContent.back()));
      FLayer = LayerCount();
      FCanDraw = FLayer > 0 && FPageContent.back() != nullptr;
    }
  }
  // Called with nil too when no page could be selected, so a handler must expect that.
  if (FOnPageAccess) FOnPageAccess(FPageDict);
}

void TPDFPageTree::PainterChanged() {
  // FCanDraw is the guard against writing one layer's text into another: it is off while a layer
  // loads and stays off for a filter SetLayer cannot undo.
  if (!FCanDraw || FLayer < 1 || FLayer > LayerCount()) return;
  if (TPDFStream* S = FPageContent[FLayer - 1]) {
    // The painter's text moves into the stream rather than being copied.
    ByteString Source = FPainter->GetSource();
    S->SetTo(ByteString(), false);
    S->SetStream(std::move(Source));
  }
}

// ===========================================================================
// Layers

void TPDFPageTree::SetLayer(int32_t LayerNum) {
  if (LayerCount() == 0) return;
  // With 3 layers, 0 selects layer 1 and 9 selects layer 3.
  FLayer = std::clamp(LayerNum, 1, LayerCount());
  FCanDraw = false;
  TPDFStream* S = FPageContent[FLayer - 1];
  if (!S) return;
  TPDFObject* Filter = S->Dictionary()->EntryFor("Filter");
  if (!Filter) {
    LoadPainter(S->FStream);
    // With another filter the painter keeps its earlier text, but FCanDraw stays false, so that
    // text is not written into this layer.
    FCanDraw = true;
  } else if (IsSingleFlate(Filter)) {
    ByteString Text;
    try {
      Text = FlateDecompress(S->FStream);
    } catch (...) {
      Text.clear();
    }
    LoadPainter(Text);
    FCanDraw = true;
  }
}

// Returns the number of the new layer, which is selected, or 0 when the page has no contents array
// or nothing can be registered.
int32_t TPDFPageTree::NewLayer() {
  TPDFArray* Arr = ContentsArray();
  if (!Arr) return 0;
  TPDFStream* S = nullptr;
  TPDFIndRef* Ref = NewLayerStream(true, S);
  if (!Ref) return 0;
  Arr->Add(Ref);
  // The array and FPageContent must grow together, or layer numbers would point at the wrong
  // streams.
  FPageContent.push_back(S);
  SetLayer(LayerCount());
  return FLayer;
}

bool TPDFPageTree::MoveLayer(int32_t FromPos, int32_t ToPos) {
  if (FromPos < 1 || FromPos > LayerCount() || ToPos < 1 || ToPos > LayerCount()) return false;
  TPDFArray* Arr = ContentsArray();
  if (!Arr) return false;
  Arr->Move(FromPos - 1, ToPos - 1);
  // Reloading rebuilds FPageContent in the new order and selects the last layer. If the move puts
  // an unmarked stream last, a fresh layer is normally appended: moving 3 to 1 in a page whose
  // only marked layer is 3 ends with 4 layers.
  SetPage(FPage);
  return true;
}

bool TPDFPageTree::DeleteLayer() {
  TPDFArray* Arr = ContentsArray();
  if (!Arr || FLayer < 1 || FLayer > LayerCount() || FLayer > Arr->Count()) return false;
  // The stream object itself is not removed from the document here, only emptied, its mark
  // included; the array then loses its reference.
  if (TPDFStream* S = FPageContent[FLayer - 1]) {
    S->SetTo(ByteString(), false);
    S->Dictionary()->Clear();
  }
  Arr->Delete(FLayer - 1);
  FPageContent.erase(FPageContent.begin() + (FLayer - 1));
  if (FLayer >= Arr->Count()) --FLayer;
  // After the only layer goes, FLayer is 1 with no layers left. SetLayer then returns at once, and
  // the range check in PainterChanged blocks writing.
  if (FLayer < 1) FLayer = 1;
  SetLayer(FLayer);
  return true;
}

bool TPDFPageTree::CombineLayers() {
  // From now on SetPage accepts a last layer of any length, as the joined one may well exceed
  // kMaxLayerBytes.
  LayersCombined = true;
  TPDFArray* Arr = ContentsArray();
  if (!Arr) return false;
  if (FPageContent.empty()) return true;
  ByteString T;
  for (int32_t I = 1; I <= LayerCount(); ++I) {
    FLayer = I;
    // The space keeps the last token of one layer from running into the first of the next.
    T += ' ';
    T += Decoded(FPageContent[I - 1]);
  }
  FLayer = 1;
  // Emptied only after all layers have been read into T.
  for (TPDFStream* S : FPageContent)
    if (S) S->SetStream(ByteString());
  if (TPDFStream* First = FPageContent.front()) {
    // The q and Q pair saves and restores the graphics state, so changes made by the joined text
    // do not reach layers added later.
    First->SetTo("q\n" + T + "\nQ\n", false);
    // Marked so that SetPage draws into this layer instead of appending another.
    First->Dictionary()->Add("LC", FStructure->NewCommonName(kLayerMark));
  }
  const int32_t Count = LayerCount();
  FPageContent.resize(1);
  // Deleting from the end keeps the remaining indexes valid. The smaller count guards against an
  // array shorter than the layer list.
  for (int32_t I = std::min(Count, Arr->Count()) - 1; I >= 1; --I) Arr->Delete(I);
  return true;
}

// Works on the selected page only. A layer such as one in ASCII85 is decoded and stored
// compressed.
void TPDFPageTree::Compress() {
  for (TPDFStream* S : FPageContent) {
    if (!S) continue;
    TPDFObject* Filter = S->Dictionary()->EntryFor("Filter");
    if (Filter && IsSingleFlate(Filter)) continue;
    // Data behind a filter the decoder does not undo stays as stored.
    if (Filter && !IsDecodableFilter(Filter)) continue;
    try {
      // Data without a filter is compressed where it stands, not from a copy.
      if (Filter)
        S->SetTo(S->GetDecodedStream(), true);
      else
        S->SetTo(S->Stream(), true);
    } catch (...) {
      // Data the decoder refuses stays as it was.
    }
  }
}

// Decodes through the stream's own filters, so it can also return text for a layer SetLayer does
// not load into the painter.
ByteString TPDFPageTree::ExtractContent() {
  if (FLayer < 1 || FLayer > LayerCount()) return ByteString();
  return Decoded(FPageContent[FLayer - 1]);
}

// The painter is not reloaded: its next change would replace this text with its own. SetLayer on
// the same layer brings the two together.
void TPDFPageTree::SetContent(const ByteString& S) {
  if (FLayer < 1 || FLayer > LayerCount()) return;
  if (TPDFStream* L = FPageContent[FLayer - 1]) L->SetTo(S, false);
}

bool TPDFPageTree::ZembraLayer() {
  if (FLayer < 1 || FLayer > LayerCount() || !FPageContent[FLayer - 1]) return false;
  return IsMarked(FPageContent[FLayer - 1]);
}

// ===========================================================================
// New pages

void TPDFPageTree::NewPages(int32_t StartPos, int32_t APageCount, double NewPageWidth, double NewPageHeight) {
  if (FPagesDict && APageCount > 0) {
    const int32_t N = PageCount();
    // The count never grows beyond what the cache may hold.
    APageCount = std::min(APageCount, kMaxPages - N);
    TPDFArray* Kids = nullptr;
    TPDFDictionary* Parent = nullptr;
    int32_t Index = 0;
    // The first and last places go straight into the root's /Kids. Elsewhere the pages follow page
    // StartPos - 1 in its own node: if that page is third there, Index is 3.
    if (StartPos == 1 || StartPos == N + 1) {
      Parent = FPagesDict;
      Kids = PageTreeKids(FPagesDict);
      if (Kids && StartPos == N + 1) Index = Kids->Count();
    } else {
      int32_t P = 0;
      if (FindPageSlot(StartPos - 1, Kids, Parent, P)) Index = P;
    }
    if (Kids && APageCount > 0 && FStructure && FStructure->FOnNewIndObj) {
      Kids->ReserveItems(APageCount);
      const size_t At = static_cast<size_t>(std::clamp(StartPos - 1, 0, static_cast<int32_t>(FKnownPages.size())));
      // Moves the cached pages along with their numbers: two pages inserted at 2 shift the old
      // page 2 to slot index 3, page 4.
      FKnownPages.insert(FKnownPages.begin() + static_cast<std::ptrdiff_t>(At), static_cast<size_t>(APageCount),
                         nullptr);
      // /Count must be raised before SetPage below, because PageCount cuts the cache to it.
      AdjustCount(Parent, APageCount);
      // Multiplied in 64 bits, as a 32-bit product would overflow above 82595524 pages.
      FStructure->ReserveObjects(static_cast<int32_t>(std::min<int64_t>(int64_t{APageCount} * 26, INT32_MAX)));
      TPDFStructure* S = FStructure;
      for (int32_t K = 0; K < APageCount; ++K) {
        TPDFDictionary* D = S->NewDictionary();
        // Cached at once, so selecting a new page needs no walk.
        FKnownPages[At + static_cast<size_t>(K)] = D;
        D->Add("Type", S->NewCommonName("Page"));
        // A reference needs an object number, so a parent that is not an indirect object gets no
        // /Parent entry in its pages.
        if (Parent->FIsIndirect) D->Add("Parent", S->NewIndirectRef(Parent->FIndObjNum, Parent->FIndGenNum));
        D->Add("MediaBox", S->NewDoubleArray({0, 0, NewPageWidth, NewPageHeight}));
        D->Add("CropBox", S->NewDoubleArray({0, 0, NewPageWidth, NewPageHeight}));
        D->Add("Rotate", S->NewNumeric(0));
        D->Add("Resources", S->Decode("<< /ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ] >>"));
        Kids->Insert(Index++, Register(D));
        TPDFStream* Layer = nullptr;
        if (TPDFIndRef* Ref = NewLayerStream(true, Layer)) D->Add("Contents", S->NewArray({Ref}));
      }
    }
  }
  SetPage(StartPos);
}

// ===========================================================================
// References

TPDFIndRef* TPDFPageTree::PageRef() {
  if (!FPageDict || !FPageDict->FIsIndirect || !FStructure) return nullptr;
  return FStructure->NewIndirectRef(FPageDict->FIndObjNum, FPageDict->FIndGenNum);
}

// Returns the reference stored in /Kids itself, unlike PageRef and CreatePageRef, which make a new
// one. The second GetPage moves the lookup fields back to the selected page.
TPDFIndRef* TPDFPageTree::GetPageRef(int32_t PageNumber) {
  const int32_t Saved = FPage;
  TPDFIndRef* Result = GetPage(PageNumber) ? FPagePointer : nullptr;
  if (Saved > 0) GetPage(Saved);
  return Result;
}

// Errors during the lookup count as not found. The lookup fields are left on PageNum, not moved
// back to the selected page.
TPDFIndRef* TPDFPageTree::CreatePageRef(int32_t PageNum) {
  TPDFDictionary* D = nullptr;
  try {
    D = GetPage(PageNum);
  } catch (...) {
    D = nullptr;
  }
  if (!D || !FStructure) return nullptr;
  return FStructure->NewIndirectRef(PageObjNum, PageGenNum);
}

int32_t TPDFPageTree::FindPage(TPDFIndRef* APageRef) {
  if (!APageRef) return 0;
  if (FPagesDict) {
    const int32_t N = PageCount();
    TPDFArray* Kids = PageTreeKids(FPagesDict);
    // Only the numbers are compared here, without loading the kids. A page deeper in the tree is
    // not matched and goes on to the handler or the walk.
    if (Kids && Kids->Count() == N) {
      for (int32_t I = 0; I < N; ++I) {
        auto* R = AsIndRef(Kids->GetItem(I));
        if (R && R->ObjNum == APageRef->ObjNum && R->GenNum == APageRef->GenNum) return I + 1;
      }
    }
  }
  if (FOnFindPage) return FOnFindPage(APageRef);
  return FindPageInTree(APageRef);
}

// Does not trust /Count: the number comes from the pages really met, and 0 means not found.
int32_t TPDFPageTree::FindPageInTree(TPDFIndRef* APageRef) {
  if (!APageRef || !FPagesDict) return 0;
  // Depth-first over the whole tree in page order; every page met counts,
  // Pages nodes are entered once.
  TPageTreeWalk<TPDFArray*> W(FPagesDict, PageTreeKids(FPagesDict));
  int32_t N = 0;
  for (int32_t I; W.NextKid(I);) {
    auto* R = AsIndRef(W.Top().Kids->GetItem(I));
    if (!R) continue;
    auto* D = AsDictionary(R->Obj());
    if (!D) continue;
    ByteString Type = D->DictType();
    if (Type.empty() && D->FindIndexByKeyName("Kids") >= 0) Type = "Pages";
    if (Type == "Page") {
      ++N;
      if (R->ObjNum == APageRef->ObjNum && R->GenNum == APageRef->GenNum) return N;
    } else if (Type == "Pages") {
      W.Enter(D, PageTreeKids(D));
    }
  }
  return 0;
}

// Passes the numbers left by the last lookup, which need not be those of the selected page.
void TPDFPageTree::Decrypt() {
  if (FOnDecrypt) FOnDecrypt(PageObjNum, PageGenNum);
}

}  // namespace zembra
