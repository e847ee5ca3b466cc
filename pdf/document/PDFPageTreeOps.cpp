// Page tree operations of the document: deleting, hiding, moving and cloning
// pages, own copies of inherited keys, root accessors for merging, and the
// page-level keys (thumbnail, transparency group, page JavaScript, LGIDict,
// viewports) with the colour-space report.
//
// Every walk over /Kids and /Parent uses an explicit stack or a loop with a
// visited set and a depth cap, so a cyclic or very deep tree ends.
#include <algorithm>
#include <functional>
#include <unordered_set>
#include <vector>

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjectAccess.h"
#include "pdf/document/PDFPageTree.h"

namespace zembra {

namespace {

// Carries out the document's page operations on two levels: through FPageTree, which finds and
// selects pages by 1-based number, and on the raw /Kids, /Count and /Parent entries under the root
// from PagesDict. Whatever adds or removes a page changes /Kids and /Count together and then calls
// ForgetPages before page numbers are used again. Deletion lists the pages and empties streams
// that no kept page uses before it unlinks anything. The other methods read or write keys of the
// selected page, and the helpers near the end turn its resources into comma-separated text lines.
struct TPageNode {
  TPDFIndRef* Page = nullptr;        // as stored in Parent's /Kids; nil for a direct page
  TPDFDictionary* Parent = nullptr;  // the node whose /Kids holds it
  TPDFDictionary* Dict = nullptr;    // the page itself
};

// Pages in tree order, each once, at most N of them.
std::vector<TPageNode> CollectPageNodes(TPDFDictionary* Root, int32_t N) {
  std::vector<TPageNode> Out;
  if (!Root || N <= 0) return Out;
  TPageTreeWalk<TPDFArray*> W(Root, Root->ArrayFor("Kids"));
  for (int32_t I; static_cast<int32_t>(Out.size()) < N && W.NextKid(I);) {
    TPDFObject* Item = W.Top().Kids->GetItem(I);
    TPDFDictionary* D = FollowDict(Item);
    if (!D) continue;
    const ByteString Type = D->DictType();
    // Enter refuses a node that was walked before or lies too deep, and its pages are then left
    // out. A kid whose /Type is neither Pages nor Page is passed over.
    if (Type == "Pages") {
      W.Enter(D, D->ArrayFor("Kids"));
    } else if (Type == "Page") {
      // A page listed twice in /Kids gets one entry, at its first position.
      if (!W.FirstVisit(D)) continue;
      TPageNode P;
      P.Page = AsIndRef(Item);
      P.Parent = W.Top().Node;
      P.Dict = D;
      Out.push_back(P);
    }
  }
  return Out;
}

// Lowers /Count by one on Node and every ancestor; counts not above 0 stay.
void DecrementCountUpward(TPDFDictionary* Node) {
  TPageTreePath<> Path;
  // Path stops the climb when /Parent leads back to a node already lowered, so no count drops
  // twice for one page.
  for (; Node && Path.Step(Node);) {
    if (auto* C = Node->NumericFor("Count"))
      if (C->AsDouble() > 0) C->SetTo(C->AsDouble() - 1);
    Node = Node->DictFor("Parent");
  }
}

// Resources a page uses, or inherits, or nil.
TPDFDictionary* PageResources(TPDFPageTree* Tree, TPDFDictionary* Page) {
  return Page ? FollowDict(Tree->FindInheritedKey(Page, "Resources")) : nullptr;
}

// Gathers the objects a resource dictionary names, as pointers after following references, so an
// object named under different keys or by several pages is one entry. Objects in Except are left
// out; null means no exceptions.
void CollectResources(TPDFDictionary* Res, std::unordered_set<TPDFObject*>& Into,
                      const std::unordered_set<TPDFObject*>* Except) {
  if (!Res) return;
  static const char* const kCats[] = {"Font", "XObject", "Properties", "ExtGState", "Shading", "ColorSpace"};
  for (const char* Cat : kCats) {
    TPDFDictionary* C = Res->DictFor(Cat);
    if (!C) continue;
    for (int32_t I = 0; I < C->Count(); ++I) {
      TPDFObject* V = Follow(C->GetEntry(I).Value);
      if (!V || (Except && Except->count(V))) continue;
      Into.insert(V);
    }
  }
}

// The content streams a page names (its /Contents, references followed).
void CollectContents(TPDFDictionary* Page, std::unordered_set<TPDFObject*>& Into) {
  if (!Page) return;
  TPDFObject* C = Page->ValueFor("Contents");
  if (auto* A = AsArray(C)) {
    for (int32_t I = 0; I < A->Count(); ++I)
      if (TPDFObject* S = Follow(A->GetItem(I))) Into.insert(S);
  } else if (C) {
    Into.insert(C);
  }
}

// Two characters, a backslash and a double quote, put on both sides of names in the colour-space
// report.
const char kQ[] = "\\\"";

}  // namespace

// ===========================================================================
// Deleting and hiding

void TPDFDocument::RemoveUnsharedResources(int32_t StartPage, int32_t PageCount) {
  TPDFPageTree* T = FPageTree;
  if (!T || PageCount <= 0) return;
  const int32_t N = T->PageCount();
  // Inclusive end of the range: StartPage 3 with PageCount 2 gives Last 4.
  const int32_t Last = StartPage + PageCount - 1;
  // Kept has to be complete before Dropped is gathered, because it serves as the exception list:
  // an object that even one remaining page names is never put in Dropped.
  std::unordered_set<TPDFObject*> Kept;
  std::unordered_set<TPDFObject*> Dropped;
  // Pages are looked up without selecting them, so that no page gains a
  // layer just for being looked at.
  for (int32_t P = 1; P <= N; ++P)
    if (P < StartPage || P > Last) CollectResources(PageResources(T, T->GetPage(P)), Kept, nullptr);
  for (int32_t P = std::max(1, StartPage); P <= std::min(N, Last); ++P)
    CollectResources(PageResources(T, T->GetPage(P)), Dropped, &Kept);
  for (TPDFObject* O : Dropped) {
    // Only streams are overwritten; a font or graphics state dictionary stays as it is. The stream
    // object remains with a three-byte body, so references to it still resolve. If one stream
    // throws, the loop goes on with the others.
    if (auto* S = AsStream(O)) {
      try {
        S->SetTo("123", false);
      } catch (...) {
      }
    }
  }
}

// Works in a fixed order: list the pages, overwrite unshared resources, empty content streams,
// unlink. The earlier steps find pages by number and need the tree intact, so nothing may leave
// /Kids before the last loop. The range may reach past either end of the document; each loop clips
// it.
void TPDFDocument::DeletePages(int32_t StartPage, int32_t PageCount) {
  TPDFPageTree* T = FPageTree;
  if (!T || PageCount <= 0) return;
  TPDFDictionary* Root = PagesDict();
  int32_t N = 0;
  if (Root) N = std::max(0, Root->IntegerFor("Count", 0));
  // /Count is only what the tree claims. A document cannot hold more distinct indirect pages than
  // objects, so a huge value is cut down to ObjCount().
  N = std::min(N, std::max(0, ObjCount()));
  std::vector<TPageNode> Nodes = CollectPageNodes(Root, N);
  const int32_t Last = StartPage + PageCount - 1;
  RemoveUnsharedResources(StartPage, PageCount);
  // Content streams that a kept page also shows (a cloned page shares its
  // source's first stream) must survive the deletion.
  std::unordered_set<TPDFObject*> KeptContents;
  for (int32_t P = 1; P <= static_cast<int32_t>(Nodes.size()); ++P)
    if (P < StartPage || P > Last) CollectContents(Nodes[P - 1].Dict, KeptContents);
  const int32_t TreeCount = T->PageCount();
  for (int32_t P = std::max(1, StartPage); P <= std::min(Last, TreeCount); ++P) {
    T->SetPage(P);
    if (T->Page() != P || !T->PageDict()) continue;
    // Only FPageContent[0] is emptied below, so this relies on CombineLayers to bring the page's
    // content together there first.
    T->CombineLayers();
    if (T->LayerCount() > 0) {
      TPDFStream* S = T->FPageContent[0];
      if (S && !KeptContents.count(S)) S->SetTo(ByteString(), false);
    }
  }
  for (int32_t P = std::max(1, StartPage); P <= std::min(Last, static_cast<int32_t>(Nodes.size())); ++P) {
    const TPageNode& Node = Nodes[P - 1];
    if (!Node.Page || !Node.Parent) continue;
    TPDFArray* Kids = Node.Parent->ArrayFor("Kids");
    if (!Kids) continue;
    // DeleteObj may find nothing to remove, so the array length is compared and the counts are
    // lowered only for an entry that really went.
    const int32_t Before = Kids->Count();
    Kids->DeleteObj(Node.Page, false);
    if (Kids->Count() < Before) DecrementCountUpward(Node.Parent);
  }
  T->ForgetPages();
  const int32_t Left = T->PageCount();
  // Brings the selection back into range: if 10 pages shrink to 7, a selected page 9 becomes 7.
  // With no pages left, nothing is selected.
  if (Left > 0) T->SetPage(std::clamp(T->Page(), 1, Left));
}

// Takes the selected page out of the tree but, unlike DeletePages, leaves its content streams and
// resources untouched. FindPageSlot reports a 1-based position, hence Pos - 1 for the array.
void TPDFDocument::HidePage() {
  TPDFPageTree* T = FPageTree;
  if (!T || T->Page() < 1) return;
  TPDFArray* Kids = nullptr;
  TPDFDictionary* Parent = nullptr;
  int32_t Pos = 0;
  if (!T->FindPageSlot(T->Page(), Kids, Parent, Pos) || !Kids) return;
  Kids->Delete(Pos - 1);
  if (Parent) T->AdjustCount(Parent, -1);
  T->ForgetPages();
}

// ===========================================================================
// Moving

void TPDFDocument::MovePage(int32_t OldPosition, int32_t NewPosition) {
  TPDFPageTree* T = FPageTree;
  TPDFDictionary* Root = PagesDict();
  if (!T || !Root) return;
  // CountObj is only tested, not used: without a numeric /Count on the root the move is refused
  // before anything is unlinked.
  auto* CountObj = Root->NumericFor("Count");
  if (!CountObj) return;
  const int32_t N = T->PageCount();
  if (OldPosition < 1 || OldPosition > N) return;
  NewPosition = std::clamp(NewPosition, 1, N);
  T->ForgetPages();
  TPDFArray* K1 = nullptr;
  TPDFDictionary* P1 = nullptr;
  int32_t Pos1 = 0;
  if (!T->FindPageSlot(OldPosition, K1, P1, Pos1) || !K1) return;
  auto* R = AsIndRef(K1->GetItem(Pos1 - 1));
  if (!R) return;
  // The numbers are copied out because R is the entry that is about to be deleted from K1. A new
  // reference to the same object is inserted further down.
  const int32_t ObjNum = R->ObjNum;
  const int32_t GenNum = R->GenNum;
  TPDFDictionary* PageD = AsDictionary(R->Obj());
  K1->Delete(Pos1 - 1);
  // Balanced by the +1 after the insertion; for a move within one node the two cancel out.
  if (P1) T->AdjustCount(P1, -1);
  T->ForgetPages();

  TPDFArray* K2 = nullptr;
  TPDFDictionary* P2 = nullptr;
  int32_t Pos2 = 0;
  int32_t Insert = 0;
  const int32_t Now = T->PageCount();
  // NewPosition is the number wanted in the finished document, but the page is already out. Moving
  // 2 to 5 among 5 pages leaves 4, so there is no page 5 to go before: page 4 is located, and its
  // 1-based Pos2 is the 0-based index just after it. Moving 5 to 2 locates page 2 and inserts at
  // Pos2 - 1, in front of it.
  if (NewPosition == Now + 1) {
    if (Now >= 1 && T->FindPageSlot(NewPosition - 1, K2, P2, Pos2)) Insert = Pos2;
  } else if (T->FindPageSlot(NewPosition, K2, P2, Pos2)) {
    Insert = Pos2 - 1;
  }
  // A document with a single page arrives here too: once it is unlinked, Now is 0 and there is no
  // neighbour to locate.
  if (!K2) {
    // The target could not be located (only in a damaged tree): the page
    // goes to the end of the root so that it is not lost.
    K2 = Root->ArrayFor("Kids");
    P2 = Root;
    if (!K2) return;
    Insert = K2->Count();
  }
  K2->Insert(Insert, FStructure->NewIndirectRef(ObjNum, GenNum));
  if (P2) T->AdjustCount(P2, +1);
  if (PageD && P2) {
    // /Parent must name the node whose /Kids now holds the page, because inherited keys and counts
    // are followed through it. The reference is changed in place; if P2 is neither the root nor an
    // indirect object, it keeps its old target.
    if (auto* PR = PageD->RefFor("Parent")) {
      if (P2 == Root) {
        if (TPDFIndRef* RootRef = GetPagesRef()) {
          PR->ObjNum = RootRef->ObjNum;
          PR->GenNum = RootRef->GenNum;
        }
      } else if (P2->FIsIndirect) {
        PR->ObjNum = P2->FIndObjNum;
        PR->GenNum = P2->FIndGenNum;
      }
    }
  }
  T->ForgetPages();
}

// ===========================================================================
// Cloning

void TPDFDocument::ClonePages(int32_t StartPage, int32_t EndPage, int32_t RepeatCount) {
  TPDFPageTree* T = FPageTree;
  TPDFDictionary* Root = PagesDict();
  if (!T || !Root || !FStructure->FOnNewIndObj) return;
  // Copies are appended to the root's /Kids, so they are numbered from M + 1. With M = 10, cloning
  // pages 2 to 3 twice makes 11 and 13 from page 2, and 12 and 14 from page 3.
  const int32_t M = T->PageCount();
  TPDFIndRef* RootRef = GetPagesRef();
  auto ClonePage = [&](int32_t P) {
    TPDFArray* Kids = Root->ArrayFor("Kids");
    auto* Count = Root->NumericFor("Count");
    TPDFDictionary* Src = T->GetPage(P);
    if (!Kids || !Count || !Src || !RootRef) return;
    // Writing the page out and parsing it again gives a separate dictionary, while the references
    // in it still name the same objects. Fonts, images and content streams are therefore shared
    // with the source.
    auto* D = AsDictionary(FStructure->Decode(Src->Output()));
    if (!D) return;
    // The copy hangs under the root: what the source inherits from nodes
    // between it and the root comes along, so the copy looks the same.
    for (const char* Key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
      if (D->Has(Key)) continue;
      if (TPDFObject* V = T->FindInheritedKey(Src, Key))
        D->Add(Key, FStructure->Decode(V->Output()));
    }
    TPDFIndRef* Ref = NewObjRef(D);
    Kids->Add(Ref);
    Count->SetTo(Count->AsDouble() + 1);
    // The parsed text carried the source's /Parent along; the copy has to point to the root, which
    // lists it.
    D->Add("Parent", FStructure->NewIndirectRef(RootRef->ObjNum, RootRef->GenNum));
    // From an array of content streams only the first is carried over, in a new array. A /Contents
    // that is not an array stays as parsed.
    if (auto* CA = D->ArrayFor("Contents")) {
      if (CA->Count() > 0) {
        TPDFArray* NewC = FStructure->NewArray();
        NewC->Add(FStructure->Decode(CA->GetItem(0)->Output()));
        D->Add("Contents", NewC);
      }
    }
  };
  for (int32_t R = 0; R < RepeatCount; ++R)
    for (int32_t P = StartPage; P <= EndPage; ++P) ClonePage(P);
  T->ForgetPages();
  const int32_t Now = T->PageCount();
  // The new layer gives each copy a stream of its own beside the shared one, so that later drawing
  // on the copy need not go into the source's stream.
  for (int32_t Q = M + 1; Q <= Now; ++Q) {
    T->SetPage(Q);
    // Selecting a copy may already have started a fresh layer of its own.
    if (T->Page() == Q && T->LayerCount() < 2) T->NewLayer();
  }
  if (Now > M) T->SetPage(M + 1);
}

// Gives the selected page its own entry for keys it only inherits, so that changing one no longer
// affects other pages under the same parent. Keys the page already has are left alone, and the
// nearest ancestor with the key supplies the value.
void TPDFDocument::CloneResources(bool AllBoxes) {
  TPDFPageTree* T = FPageTree;
  TPDFDictionary* Page = T ? T->PageDict() : nullptr;
  if (!Page) return;
  auto CloneKey = [&](const ByteString& Key) {
    if (Page->Has(Key)) return;
    TPDFObject* Found = nullptr;
    TPageTreePath<> Path;
    for (TPDFDictionary* D = Page; D && Path.Step(D);) {
      if (D->Has(Key)) {
        Found = D->ValueFor(Key);
        break;
      }
      D = D->DictFor("Parent");
    }
    if (Found) {
      Page->Add(Key, FStructure->Decode(Found->Output()));
      return;
    }
    // No node on the way up has the key. /MediaBox becomes US Letter in points (8.5 by 11 inches
    // at 72 per inch), /Rotate becomes 0, the other boxes take the page's /MediaBox, and missing
    // /Resources stay missing.
    if (Key == "MediaBox") {
      Page->Add(Key, FStructure->NewIntArray({0, 0, 612, 792}));
    } else if (Key == "Rotate") {
      Page->Add(Key, FStructure->NewNumeric(0));
    } else if (Key != "Resources") {
      if (TPDFObject* MB = Page->EntryFor("MediaBox")) Page->Add(Key, MB);
    }
  };
  // MediaBox has to come before CropBox and the boxes below, since their fallback reads the
  // /MediaBox this loop has put on the page.
  for (const char* K : {"Resources", "MediaBox", "CropBox", "Rotate"}) CloneKey(K);
  if (AllBoxes)
    for (const char* K : {"BleedBox", "TrimBox", "ArtBox"}) CloneKey(K);
}

// ===========================================================================
// Root accessors

void TPDFDocument::SetPageCount(int32_t NewPageCount) {
  // Writes the number as given, without comparing it with /Kids. A caller that edits KidsArray()
  // has to pass the count that matches.
  TPDFDictionary* Root = PagesDict();
  if (!Root) return;
  if (auto* C = Root->NumericFor("Count")) C->SetTo(NewPageCount);
  if (FPageTree) FPageTree->ForgetPages();
}

// Returns the root's live array, not a copy: adding or removing entries changes the document, and
// /Count does not follow by itself.
TPDFArray* TPDFDocument::KidsArray() {
  TPDFDictionary* Root = PagesDict();
  return Root ? Root->ArrayFor("Kids") : nullptr;
}

// ===========================================================================
// Page-level keys

void TPDFDocument::SetThumb(TPDFIndRef* ImageRef) {
  TPDFDictionary* Page = FPageTree ? FPageTree->PageDict() : nullptr;
  // A null reference is ignored and leaves an existing thumbnail in place.
  if (!Page || !ImageRef) return;
  Page->PurgeKey("Thumb");
  Page->Add("Thumb", ImageRef);
}

// CS is written as a name, so it has to be a colour space name such as DeviceRGB, not the text of
// an array. An earlier /Group is replaced as a whole.
void TPDFDocument::SetPageTransparencyGroup(const ByteString& CS, bool IsolateFlag, bool KnockoutFlag) {
  TPDFDictionary* Page = FPageTree ? FPageTree->PageDict() : nullptr;
  if (!Page) return;
  TPDFStructure* S = FStructure.get();
  TPDFDictionary* G = S->NewDictionary();
  G->Add("Type", S->NewName("Group"));
  G->Add("S", S->NewName("Transparency"));
  G->Add("CS", S->NewName(CS));
  G->Add("I", S->NewBoolean(IsolateFlag));
  G->Add("K", S->NewBoolean(KnockoutFlag));
  Page->PurgeKey("Group");
  Page->Add("Group", G);
}

void TPDFDocument::PageActionJavaScript(const ByteString& ActionType, const WideString& JavaScript, bool AsString,
                                        bool Compress) {
  if (!FPageTree || FPageTree->Page() < 1 || !FStructure->FOnNewIndObj) return;
  TPDFDictionary* Page = FPageTree->GetPage(FPageTree->Page());
  if (!Page) return;
  TPDFStructure* S = FStructure.get();
  TPDFDictionary* AA = Page->DictFor("AA");
  if (!AA) {
    AA = S->NewDictionary();
    Page->Add("AA", AA);
  }
  // An existing action for this trigger is reused, and /Type, /S and /JS are set on it; actions
  // under other keys of /AA are not touched.
  TPDFDictionary* A = AA->DictFor(ActionType);
  if (!A) {
    A = S->NewDictionary();
    AA->Add(ActionType, A);
  }
  A->Add("Type", S->NewName("Action"));
  A->Add("S", S->NewName("JavaScript"));
  // A string sits directly in the action dictionary. A stream has to be an indirect object in PDF,
  // so that form goes through NewObjRef.
  if (AsString)
    A->Add("JS", S->NewTextString(JavaScript));
  else
    A->Add("JS", NewObjRef(S->NewTextStream(JavaScript, Compress)));
}

// Reads both forms that PageActionJavaScript writes. A missing page or action, a /JS of another
// type and a stream that fails to decode all give an empty string, which a caller cannot tell from
// an empty script.
WideString TPDFDocument::GetPageJavaScript(const ByteString& ActionType) {
  if (!FPageTree || FPageTree->Page() < 1 || !FStructure->FOnNewIndObj) return WideString();
  TPDFDictionary* Page = FPageTree->GetPage(FPageTree->Page());
  if (!Page) return WideString();
  TPDFDictionary* AA = Page->DictFor("AA");
  TPDFDictionary* A = AA ? AA->DictFor(ActionType) : nullptr;
  TPDFObject* JS = A ? A->ValueFor("JS") : nullptr;
  if (auto* Str = AsString(JS)) return Str->AsTextString();
  if (auto* Stm = AsStream(JS)) {
    try {
      return Stm->GetDecodedTextStream();
    } catch (...) {
      return WideString();
    }
  }
  return WideString();
}

// ===========================================================================
// LGIDict and viewports

bool TPDFDocument::AddLGIDict(const ByteString& DictContent) {
  TPDFDictionary* Page = FPageTree ? FPageTree->PageDict() : nullptr;
  if (!Page || !FStructure->FOnNewIndObj) return false;
  TPDFStructure* S = FStructure.get();
  auto* New = AsDictionary(S->Decode(DictContent));
  // Checked before the page is touched: text that does not parse to a dictionary leaves /LGIDict
  // as it was.
  if (!New) return false;
  TPDFIndRef* R = NewObjRef(New);
  TPDFObject* V = Page->EntryFor("LGIDict");
  TPDFObject* W = Follow(V);
  if (auto* Arr = AsArray(W)) {
    for (int32_t I = 0; I < Arr->Count(); ++I) {
      auto* Item = AsDictionary(Arr->GetItem(I));
      // AsDictionary does not follow references, so only dictionaries stored directly in the array
      // are converted. The old item must not be destroyed on replacement, because it lives on as
      // the object behind the new reference.
      if (Item && !Item->FIsIndirect) Arr->ReplaceNoKill(I, NewObjRef(Item));
    }
    Arr->Add(R);
  } else if (auto* D = AsDictionary(W)) {
    // A single dictionary becomes the first element of a new array. If the page held it by
    // reference, that reference is kept, so no second object is made for it.
    TPDFIndRef* R0 = AsIndRef(V);
    if (!R0) R0 = NewObjRef(D);
    Page->DeleteEntryByKeyName("LGIDict");
    Page->Add("LGIDict", S->NewArray({R0, R}));
  } else {
    Page->DeleteEntryByKeyName("LGIDict");
    Page->Add("LGIDict", S->NewArray({R}));
  }
  return true;
}

bool TPDFDocument::DeleteLGIDict(int32_t Index) {
  TPDFDictionary* Page = FPageTree ? FPageTree->PageDict() : nullptr;
  if (!Page) return false;
  TPDFObject* W = Page->ValueFor("LGIDict");
  if (auto* Arr = AsArray(W)) {
    // Removing the only element drops the whole key instead of leaving an empty array behind.
    if (Index == 0 && Arr->Count() == 1) {
      Page->DeleteEntryByKeyName("LGIDict");
      return true;
    }
    if (Index < 0 || Index >= Arr->Count()) return false;
    Arr->Delete(Index);
    return true;
  }
  if (AsDictionary(W)) {
    if (Index != 0) return false;
    Page->DeleteEntryByKeyName("LGIDict");
    return true;
  }
  return false;
}

ByteString TPDFDocument::GetLGIDictContent(int32_t Index) {
  TPDFDictionary* Page = FPageTree ? FPageTree->PageDict() : nullptr;
  if (!Page) return ByteString();
  TPDFObject* W = Page->ValueFor("LGIDict");
  if (auto* Arr = AsArray(W)) {
    if (Index < 0 || Index >= Arr->Count()) return ByteString();
    if (auto* D = FollowDict(Arr->GetItem(Index))) return D->Output();
    return ByteString();
  }
  if (auto* D = AsDictionary(W)) return D->Output();
  return ByteString();
}

int32_t TPDFDocument::GetLGIDictCount() {
  TPDFDictionary* Page = FPageTree ? FPageTree->PageDict() : nullptr;
  if (!Page) return 0;
  TPDFObject* W = Page->ValueFor("LGIDict");
  if (auto* Arr = AsArray(W)) return Arr->Count();
  // A lone dictionary counts as one, matching the forms that AddLGIDict accepts.
  return AsDictionary(W) ? 1 : 0;
}

int32_t TPDFDocument::GetViewPortCount() {
  TPDFDictionary* Page = FPageTree ? FPageTree->PageDict() : nullptr;
  TPDFArray* VP = Page ? Page->ArrayFor("VP") : nullptr;
  return VP ? VP->Count() : 0;
}

TPDFDictionary* TPDFDocument::GetViewPort(int32_t Index) {
  TPDFDictionary* Page = FPageTree ? FPageTree->PageDict() : nullptr;
  TPDFArray* VP = Page ? Page->ArrayFor("VP") : nullptr;
  // Index is 0-based; outside the array the result is null, as it is for an entry that is not a
  // dictionary.
  if (!VP || Index < 0 || Index >= VP->Count()) return nullptr;
  return FollowDict(VP->GetItem(Index));
}

// ===========================================================================
// Colour-space report

namespace {

ByteString NameText(TPDFObject* O) {
  if (auto* N = AsName(Follow(O))) return N->FValue;
  // Not a name (an alternate space given as an array): its PDF text.
  TPDFObject* F = Follow(O);
  return F ? F->Output() : ByteString();
}

// Appends report lines for one colour space array, each beginning with the prefix P and the family
// name. Families other than the three below add nothing. There is no visited set here, so the
// depth cap is what ends /Colorants that lead back to themselves.
void DescribeColorSpace(const ByteString& P, TPDFArray* A, ByteString& Out, int32_t Depth) {
  if (!A || A->Count() < 1 || Depth > 16) return;
  auto* FN = AsName(Follow(A->GetItem(0)));
  if (!FN) return;
  const ByteString F = FN->FValue;
  ByteString L = P + "," + F + ",";
  if (F == "ICCBased") {
    Out += L + ",,0,0,0\r\n";
  } else if (F == "Separation") {
    if (A->Count() < 4) return;
    // With P, [/Separation /Gold /DeviceCMYK f] and a /C1 of [0 1 1 0] in f, the line reads
    // P,Separation,Gold,DeviceCMYK,0,1,1,0, with kQ on both sides of Gold.
    L += kQ + NameText(A->GetItem(1)) + kQ + "," + NameText(A->GetItem(2)) + ",";
    TPDFObject* T = Follow(A->GetItem(3));
    if (auto* D = AsDictionary(T)) {
      // /C1 is the function's result at full tint. Unless it has exactly four components, no line
      // is written for this space.
      auto* C1 = AsArray(D->EntryFor("C1"));
      if (C1 && C1->Count() == 4) {
        Out += L + C1->GetItem(0)->Output() + "," + C1->GetItem(1)->Output() + "," + C1->GetItem(2)->Output() +
               "," + C1->GetItem(3)->Output() + "\r\n";
      }
    } else if (AsStream(T)) {
      // A function held in a stream is not evaluated; -1 in all four places marks the values as
      // not known.
      Out += L + "-1,-1,-1,-1\r\n";
    }
  } else if (F == "DeviceN") {
    for (int32_t I = 1; I < A->Count(); ++I) {
      TPDFObject* Item = Follow(A->GetItem(I));
      if (auto* Names = AsArray(Item)) {
        for (int32_t J = 0; J < Names->Count(); ++J) {
          auto* N = AsName(Names->GetItem(J));
          // None is the reserved name for a component that produces no output, so it is not listed
          // as a colorant.
          if (N && N->FValue != "None") Out += L + N->FValue + ",Colorant,-1,-1,-1,-1\r\n";
        }
      } else if (auto* D = AsDictionary(Item)) {
        // Each entry of /Colorants is a colour space array itself, so it is described by the same
        // function under the same prefix and can add the colour values missing from the lines
        // above.
        if (TPDFDictionary* Cols = D->DictFor("Colorants"))
          for (int32_t J = 0; J < Cols->Count(); ++J)
            if (auto* CA = FollowArray(Cols->GetEntry(J).Value)) DescribeColorSpace(P, CA, Out, Depth + 1);
      }
    }
  }
}

void ListResourceColorSpaces(TPDFDictionary* R, ByteString& Out, std::unordered_set<const TPDFObject*>& Seen) {
  // Nested form XObjects list their resources where they are met; the
  // visited set and the depth cap end cycles and deep nesting.
  std::function<void(TPDFDictionary*, int32_t)> Walk = [&](TPDFDictionary* Res, int32_t Depth) {
    // Seen holds resource dictionaries, so one shared by several forms is listed only where it is
    // first met.
    if (!Res || Depth > TPDFPageTree::kMaxDepth || !Seen.insert(Res).second) return;
    if (TPDFDictionary* CS = Res->DictFor("ColorSpace"))
      for (int32_t I = 0; I < CS->Count(); ++I) {
        TPDFEntry E = CS->GetEntry(I);
        // Only array values are described; a resource that is just a device space name adds no
        // line.
        if (auto* A = FollowArray(E.Value)) DescribeColorSpace(ByteString("Resource,") + kQ + E.Key->FValue + kQ, A, Out, 0);
      }
    if (TPDFDictionary* XO = Res->DictFor("XObject"))
      for (int32_t I = 0; I < XO->Count(); ++I) {
        TPDFEntry E = XO->GetEntry(I);
        auto* St = AsStream(Follow(E.Value));
        if (!St) continue;
        TPDFDictionary* SD = St->Dictionary();
        const ByteString Sub = SD->NameFor("Subtype", "Unknown");
        // The inner resources are walked first, so their lines come before the line for the
        // XObject that holds them.
        if (TPDFDictionary* Inner = SD->DictFor("Resources")) Walk(Inner, Depth + 1);
        TPDFObject* C = SD->ValueFor("ColorSpace");
        // An image Im0 with the plain name DeviceRGB gives
        // XObject,Im0,Image,,DeviceRGB,-1,-1,-1,-1, with kQ around Im0.
        const ByteString Pre = ByteString("XObject,") + kQ + E.Key->FValue + kQ;
        if (auto* A = AsArray(C))
          DescribeColorSpace(Pre, A, Out, 0);
        else if (auto* N = AsName(C))
          Out += Pre + "," + Sub + ",," + N->FValue + ",-1,-1,-1,-1\r\n";
      }
  };
  Walk(R, 0);
}

}  // namespace

ByteString TPDFDocument::FindColorSpaces(int32_t /*Options*/) {
  ByteString Out;
  // Covers the selected page only; without one the report is empty.
  if (!FPageTree || !FPageTree->PageDict()) return Out;
  std::unordered_set<const TPDFObject*> Seen;
  ListResourceColorSpaces(FPageTree->GetResources(), Out, Seen);
  return Out;
}

}  // namespace zembra
