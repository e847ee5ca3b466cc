// The document outline and destinations. See PDFOutlines.h.
#include "pdf/document/PDFOutlines.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/core/PDFNameTrees.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFGrafting.h"
#include "pdf/document/PDFObjectAccess.h"
#include "pdf/document/PDFPageTree.h"

namespace zembra {

namespace {

// Builds, reads and edits the outline tree of a document, and the destinations and actions its
// items carry. Items are dictionaries tied together by /First, /Last, /Next, /Prev and /Parent
// references, so adding, removing or moving one has to mend the links around it and then correct
// /Count up the chain of parents. The longer walks remember what they have seen and have a step
// limit, since the links come from the file and may form loops. Pages of this document are counted
// from 1 at the interface and from 0 when a destination stores a number.
constexpr const char* kFitNames[8] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};

// Counts beyond this are taken as this: a damaged /Count cannot push the
// arithmetic into infinities.
constexpr double kMaxCount = 1e9;

// Compares object and generation numbers, not pointers, because each link holds a reference object
// of its own. Two nils are not the same item.
bool SameItem(const TPDFIndRef* A, const TPDFIndRef* B) {
  return A && B && A->ObjNum == B->ObjNum && A->GenNum == B->GenNum;
}

// The magnitude of a /Count value, 0 when it is no finite number.
double CountMagnitude(const TPDFNumeric* N) {
  if (!N || !std::isfinite(N->AsDouble())) return 0;
  return std::min(std::fabs(N->AsDouble()), kMaxCount);
}

// c grown by ADelta in magnitude, keeping the sign of a negative count.
double GrowCount(double C, double ADelta) {
  if (!std::isfinite(C)) C = 0;
  C = std::clamp(C, -kMaxCount, kMaxCount);
  // A delta of 1 takes 4 to 5 and -4 to -5, and a delta of -1 takes -4 to -3. Zero has no negative
  // sign and so grows upward.
  return C < 0 ? C - ADelta : C + ADelta;
}

// The bytes of a string or the decoded data of a stream (references already
// followed).
bool TextBytes(TPDFObject* AValue, ByteString& AOut) {
  if (auto* S = AsString(AValue)) {
    AOut = S->AsString();
    return true;
  }
  if (auto* St = AsStream(AValue)) {
    // A stream that cannot be decoded yields empty bytes and still true, so it reads as an empty
    // text rather than as a value of the wrong kind.
    try {
      AOut = St->GetDecodedStream();
    } catch (...) {
      AOut.clear();
    }
    return true;
  }
  return false;
}

// An action dictionary as the outline readers accept one: no /Type, or
// /Type /Action.
bool IsAction(TPDFDictionary* A) {
  if (!A) return false;
  TPDFObject* T = A->ValueFor("Type");
  if (!T) return true;
  auto* N = AsName(T);
  return N && N->FValue == "Action";
}

// A page number read from a destination element, 0 when it is not a usable
// whole number.
int32_t PageNumberOf(const TPDFNumeric* N) {
  if (!N) return 0;
  const double V = N->AsDouble();
  // The upper bound keeps the + 1 below within int32_t. Stored numbers count from 0: 4 gives page
  // 5, 4.7 is cut to 4 and gives 5 as well, and -1 gives 0.
  if (!std::isfinite(V) || V < 0 || V >= static_cast<double>(INT32_MAX)) return 0;
  return static_cast<int32_t>(V) + 1;
}

}  // namespace

// ===========================================================================
// Free helpers

ByteString DestTypeName(int32_t ADestType) {
  // A type is one more than its index in kFitNames: 1 is XYZ and 5 is FitR. Any other number gives
  // an empty name, which AppendDestFit takes as the sign to add nothing.
  if (ADestType < 1 || ADestType > 8) return ByteString();
  return kFitNames[ADestType - 1];
}

// The inverse of DestTypeName. The comparison is exact, and 0 stands for a name that is not in the
// table.
int32_t DestTypeCode(const ByteString& AName) {
  for (int32_t I = 0; I < 8; ++I)
    if (AName == kFitNames[I]) return I + 1;
  return 0;
}

// Appends the name and numbers that follow the page in a destination, so the page must be in ADest
// already. Values that the type does not use are ignored.
void AppendDestFit(TPDFStructure* AStructure, TPDFArray* ADest, int32_t AZoom, int32_t ADestType, double ALeft,
                   double ATop, double ARight, double ABottom) {
  if (!AStructure || !ADest) return;
  const ByteString Name = DestTypeName(ADestType);
  if (Name.empty()) return;
  ADest->Add(AStructure->NewName(Name));
  auto Num = [&](double V) { ADest->Add(AStructure->NewNumeric(V)); };
  switch (ADestType) {
    case dtXYZ:
      Num(ALeft);
      Num(ATop);
      // AZoom is a percentage and the file holds a factor: 150 is written as 1.5. A zoom of 0
      // stays 0, which tells a viewer to keep its current zoom.
      Num(AZoom / 100.0);
      break;
    case dtFitH:
    case dtFitBH:
      Num(ATop);
      break;
    case dtFitV:
    case dtFitBV:
      Num(ALeft);
      break;
    case dtFitR:
      // The file's order is left, bottom, right, top, which differs from the order of the
      // parameters.
      Num(ALeft);
      Num(ABottom);
      Num(ARight);
      Num(ATop);
      break;
    // Fit and FitB consist of the name alone.
    default:
      break;
  }
}

ByteString FileSpecPathForm(const ByteString& AFileName) {
  if (AFileName.find_first_of(":\\") == ByteString::npos) return AFileName;
  // Two passes, because a slash and a backslash change roles. A slash already present is parked as
  // the byte FF, so that it is not mixed up with one made from a backslash, and is escaped in the
  // second pass: a/b\c becomes a\/b/c.
  ByteString S;
  for (char C : AFileName) {
    if (C == '/')
      S += '\xFF';
    else if (C == '\\')
      S += '/';
    else
      S += C;
  }
  ByteString T;
  for (char C : S) {
    if (C == '\xFF')
      T += "\\/";
    else
      T += C;
  }
  if (T.size() >= 2 && T[1] == ':') {
    // The drive letter becomes the first path component. C:\docs gives /C//docs at first, and the
    // next line drops the extra slash; C:docs gives /C/docs directly.
    T = "/" + T.substr(0, 1) + "/" + T.substr(2);
    if (T.size() >= 4 && T[2] == '/' && T[3] == '/') T.erase(3, 1);
  }
  return T;
}

// ===========================================================================
// Basics

TPDFOutlines::TPDFOutlines(TPDFDocument& ADoc) : FDoc(ADoc), FStructure(ADoc.Structure()) {}

// A chain of distinct objects cannot be longer than the number of objects, so a walk that passes
// this limit is repeating itself.
int32_t TPDFOutlines::WalkLimit() const { return std::max(FDoc.ObjCount(), 1) + 1; }

TPDFDictionary* TPDFOutlines::Catalog() {
  TPDFDictionary* T = FDoc.Trailer();
  return T ? T->DictFor("Root") : nullptr;
}

// Nil comes back for a nil reference and for a target that is no dictionary, so the accessors
// below need a single test.
TPDFDictionary* TPDFOutlines::ItemDict(TPDFIndRef* ARef) { return ARef ? AsDictionary(ARef->Obj()) : nullptr; }

// A fresh reference object with the same numbers, so that taking one entry out cannot take away a
// reference that another entry or the caller still holds.
TPDFIndRef* TPDFOutlines::NewRef(const TPDFIndRef* ARef) {
  return FStructure->NewIndirectRef(ARef->ObjNum, ARef->GenNum);
}

// Deleting first leaves a single entry under the key, whatever was there before.
void TPDFOutlines::Put(TPDFDictionary* ADict, const ByteString& AKey, TPDFObject* AValue) {
  ADict->DeleteEntryByKeyName(AKey);
  ADict->Add(AKey, AValue);
}

// Nil means no link and removes the entry, which is how the ends of a chain are marked. Detach
// relies on this when it passes on a missing neighbour.
void TPDFOutlines::PutRef(TPDFDictionary* ADict, const ByteString& AKey, const TPDFIndRef* ARef) {
  if (ARef)
    Put(ADict, AKey, NewRef(ARef));
  else
    ADict->DeleteEntryByKeyName(AKey);
}

// Finds the outline root and makes an empty one when the catalog has none it can use, so even a
// call that only counts items may add /Outlines to the document. /Type may be missing, but when
// present it must be Outlines. Without a catalog the answer is nil.
TPDFIndRef* TPDFOutlines::OutlineRoot() {
  TPDFDictionary* Cat = Catalog();
  if (!Cat) return nullptr;
  if (auto* R = Cat->RefFor("Outlines")) {
    TPDFDictionary* D = AsDictionary(R->Obj());
    // A reference that leads to no dictionary is kept too; Walk and AddItem then stop because
    // ItemDict finds nothing behind it.
    bool Keep = true;
    if (D) {
      TPDFObject* T = D->ValueFor("Type");
      if (T) {
        auto* N = AsName(T);
        Keep = N && N->FValue == "Outlines";
      }
    }
    if (Keep) return R;
  } else if (auto* D = Cat->DictFor("Outlines")) {
    // A root written directly in the catalog keeps its items: it becomes an
    // indirect object of its own rather than being replaced by an empty one.
    const ByteString Type = D->NameFor("Type");
    if (Type.empty() || Type == "Outlines") {
      TPDFIndRef* Root = FDoc.NewObjRef(D);
      Put(Cat, "Outlines", Root);
      return Root;
    }
  }
  TPDFIndRef* Root = FDoc.NewEmptyDictRef();
  Put(Cat, "Outlines", Root);
  return Root;
}

// Visits items depth first, a parent before its children, and passes the level, 1 for items
// directly under the root. An explicit stack of sibling chains takes the place of recursion, so
// deep nesting cannot exhaust the call stack. AVisit ends the walk by returning false.
void TPDFOutlines::Walk(const std::function<bool(TPDFIndRef*, TPDFDictionary*, int32_t)>& AVisit) {
  TPDFIndRef* RootRef = OutlineRoot();
  TPDFDictionary* Root = ItemDict(RootRef);
  if (!Root) return;
  const int32_t Limit = WalkLimit();
  auto Resolve = [this](TPDFIndRef* R) { return ItemDict(R); };
  // An item is taken into one chain only, whatever the links say (the root
  // too, so that a child pointing back at it ends there): every item is
  // listed and visited once, and the walk stays linear in the items.
  std::unordered_set<int32_t> Claimed{RootRef->ObjNum};
  // Answers true when the item was taken before: insert reports false for a number the set already
  // holds, and the result is turned round.
  auto Claim = [&](TPDFIndRef* R) { return !Claimed.insert(R->ObjNum).second; };
  struct TLevel {
    std::vector<TPDFIndRef*> Chain;
    size_t Next = 0;
  };
  std::vector<TLevel> Stack;
  Stack.push_back({OutlineChain(Root->RefFor("First"), Limit, Resolve, Claim), 0});
  int32_t Visited = 0;
  while (!Stack.empty()) {
    // Top refers into the vector and must not be used after the push_back at the end of the loop,
    // which may move the levels.
    TLevel& Top = Stack.back();
    if (Top.Next >= Top.Chain.size()) {
      Stack.pop_back();
      continue;
    }
    TPDFIndRef* R = Top.Chain[Top.Next++];
    TPDFDictionary* D = ItemDict(R);
    if (!D) continue;
    // The stack size is the item's level because its children are not pushed yet. They are looked
    // up after the visit and so reflect what AVisit did to the item, whereas its siblings were
    // collected beforehand.
    if (!AVisit(R, D, static_cast<int32_t>(Stack.size())) || ++Visited > Limit) return;
    if (auto* First = D->RefFor("First"))
      Stack.push_back({OutlineChain(First, Limit, Resolve, Claim), 0});
  }
}

// ===========================================================================
// Items

TPDFArray* TPDFOutlines::DestArrayForPage(int32_t ADestPage) {
  TPDFArray* Dest = FStructure->NewArray();
  TPDFPageTree* Tree = FDoc.PageTree();
  TPDFIndRef* PageRef = Tree ? Tree->CreatePageRef(ADestPage) : nullptr;
  // Without a page reference the number is written instead, counted from 0: page 5 becomes 4.
  // DestPage reads both forms.
  if (PageRef)
    Dest->Add(PageRef);
  else
    Dest->Add(FStructure->NewNumeric(static_cast<double>(ADestPage) - 1));
  return Dest;
}

// Appends an item as the last child of the parent, or of the root when no parent is given. It
// becomes an indirect object before it is linked, because its neighbours can only point to it by
// reference. Adding C behind A and B sets /Prev of C to B, /Next of B to C and /Last of the parent
// to C; /First is written only when the parent has no /Last.
TPDFIndRef* TPDFOutlines::AddItem(TPDFIndRef* AParentRef, const WideString& ATitle, TPDFArray* ADest) {
  if (!AParentRef) AParentRef = OutlineRoot();
  TPDFDictionary* Parent = ItemDict(AParentRef);
  if (!Parent) return nullptr;
  TPDFDictionary* Item = FStructure->NewDictionary();
  Item->Add("Title", FStructure->NewTextString(ATitle));
  Item->Add("Parent", NewRef(AParentRef));
  if (ADest) Item->Add("Dest", ADest);
  TPDFIndRef* ItemRef = FDoc.NewObjRef(Item);
  if (auto* Last = Parent->RefFor("Last")) {
    Item->Add("Prev", NewRef(Last));
    if (TPDFDictionary* LastDict = ItemDict(Last)) PutRef(LastDict, "Next", ItemRef);
  } else {
    PutRef(Parent, "First", ItemRef);
  }
  PutRef(Parent, "Last", ItemRef);
  AdjustCounts(AParentRef, 1, true);
  return ItemRef;
}

TPDFIndRef* TPDFOutlines::NewOutline(TPDFIndRef* AParentRef, const WideString& ATitle, int32_t ADestPage,
                                     double ADestPosition) {
  // A parent that leads to no dictionary is turned down before a destination is built. A nil
  // parent passes, since AddItem puts the root in its place.
  if (AParentRef && !ItemDict(AParentRef)) return nullptr;
  TPDFArray* Dest = DestArrayForPage(ADestPage);
  Dest->Add(FStructure->NewName("XYZ"));
  Dest->Add(FStructure->NewNumeric(0));
  Dest->Add(FStructure->NewNumeric(ADestPosition));
  Dest->Add(FStructure->NewNumeric(0));
  return AddItem(AParentRef, ATitle, Dest);
}

TPDFIndRef* TPDFOutlines::NewStaticOutline(TPDFIndRef* AParentRef, const WideString& ATitle) {
  return AddItem(AParentRef, ATitle, nullptr);
}

// Walks from AStart up through /Parent and changes each /Count by ADelta in magnitude. The sign
// marks an item as open or closed and is kept, and a closed ancestor does not end the walk: with
// ADelta 2, 3 becomes 5 and -3 becomes -5. Meeting an item again ends it, so a loop of parents is
// not counted twice.
void TPDFOutlines::AdjustCounts(TPDFIndRef* AStart, double ADelta, bool AMoveToEnd) {
  std::unordered_set<int32_t> Seen;
  TPDFIndRef* R = AStart;
  const int32_t Limit = WalkLimit();
  for (int32_t Step = 0; R && Step <= Limit && Seen.insert(R->ObjNum).second; ++Step) {
    TPDFDictionary* D = ItemDict(R);
    if (!D) break;
    const double C = GrowCount(D->NumberFor("Count", 0), ADelta);
    // EntryFor gives the value as stored, so a /Count held through a reference is not changed in
    // place but replaced by a direct number. AMoveToEnd forces that replacement for a direct
    // number too.
    auto* InPlace = AsNumeric(D->EntryFor("Count"));
    if (!AMoveToEnd && InPlace)
      InPlace->SetTo(C);
    else
      Put(D, "Count", FStructure->NewNumeric(C));
    R = D->RefFor("Parent");
  }
}

int32_t TPDFOutlines::OutlineCount() {
  int32_t N = 0;
  Walk([&](TPDFIndRef*, TPDFDictionary*, int32_t) {
    ++N;
    return true;
  });
  return N;
}

// AIndex counts from 1 in the order of Walk, where children come before their parent's next
// sibling. For A with child B, followed by C, index 2 is B and index 3 is C. The visitor returns
// false once the item is found, which ends the walk early.
TPDFIndRef* TPDFOutlines::GetOutlineFromIndex(int32_t AIndex) {
  if (AIndex <= 0) return nullptr;
  TPDFIndRef* Found = nullptr;
  int32_t N = 0;
  Walk([&](TPDFIndRef* R, TPDFDictionary*, int32_t) {
    if (++N == AIndex) Found = R;
    return Found == nullptr;
  });
  return Found;
}

TPDFIndRef* TPDFOutlines::FirstOutline() {
  TPDFDictionary* Root = ItemDict(OutlineRoot());
  return Root ? Root->RefFor("First") : nullptr;
}

TPDFIndRef* TPDFOutlines::FirstChildOutline(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  return D ? D->RefFor("First") : nullptr;
}

// Reads the link as stored. A caller that loops over it needs a bound of its own, such as the one
// Walk has, because the links may run in a circle.
TPDFIndRef* TPDFOutlines::NextOutline(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  return D ? D->RefFor("Next") : nullptr;
}

TPDFIndRef* TPDFOutlines::PrevOutline(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  return D ? D->RefFor("Prev") : nullptr;
}

TPDFIndRef* TPDFOutlines::ParentOutline(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  return D ? D->RefFor("Parent") : nullptr;
}

// ---------------------------------------------------------------------------
// Appearance

WideString TPDFOutlines::OutlineTitle(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  return D ? D->TextFor("Title") : WideString();
}

void TPDFOutlines::SetOutlineTitle(TPDFIndRef* AOutlineRef, const WideString& ANewTitle) {
  if (TPDFDictionary* D = ItemDict(AOutlineRef)) Put(D, "Title", FStructure->NewTextString(ANewTitle));
}

void TPDFOutlines::SetOutlineColor(TPDFIndRef* AOutlineRef, double ARed, double AGreen, double ABlue) {
  if (TPDFDictionary* D = ItemDict(AOutlineRef)) Put(D, "C", FStructure->NewDoubleArray({ARed, AGreen, ABlue}));
}

// An array of three is read as red, green and blue, with the component clamped, so 5 reads blue.
// An array of one is a grey level and answers for any component. Other lengths give 0.
double TPDFOutlines::GetOutlineColor(TPDFIndRef* AOutlineRef, int32_t AColorComponent) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  TPDFArray* C = D ? AsArray(D->EntryFor("C")) : nullptr;
  if (!C) return 0;
  int32_t Index = 0;
  if (C->Count() == 3)
    Index = std::clamp(AColorComponent, 0, 2);
  else if (C->Count() != 1)
    return 0;
  auto* N = AsNumeric(C->GetItem(Index));
  return N ? N->AsDouble() : 0;
}

// Italic is bit 1 and bold is bit 2, so both together are written as 3. The whole /F is replaced,
// which clears any other bits.
void TPDFOutlines::SetOutlineStyle(TPDFIndRef* AOutlineRef, bool AItalic, bool ABold) {
  if (TPDFDictionary* D = ItemDict(AOutlineRef))
    Put(D, "F", FStructure->NewNumeric((AItalic ? 1 : 0) + (ABold ? 2 : 0)));
}

bool TPDFOutlines::OutlineIsBold(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  return D && (D->IntegerFor("F", 0) & 2) != 0;
}

bool TPDFOutlines::OutlineIsItalic(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  return D && (D->IntegerFor("F", 0) & 1) != 0;
}

// Only the sign of /Count changes: -3 becomes 3. An item whose count is missing or zero has no
// open state to change and stays as it is, and the counts of its ancestors are not touched.
void TPDFOutlines::OpenOutline(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  auto* C = D ? D->NumericFor("Count") : nullptr;
  if (C && C->AsDouble() < 0) C->SetTo(-C->AsDouble());
}

void TPDFOutlines::CloseOutline(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  auto* C = D ? D->NumericFor("Count") : nullptr;
  if (C && C->AsDouble() > 0) C->SetTo(-C->AsDouble());
}

// ---------------------------------------------------------------------------
// Removing and moving

void TPDFOutlines::Detach(TPDFIndRef* ARef, TPDFDictionary* AItem, bool AKeepChildren) {
  // Copies: the entries are taken out of the item before they are used.
  auto Copy = [&](const char* Key) -> TPDFIndRef* {
    auto* R = AItem->RefFor(Key);
    return R ? NewRef(R) : nullptr;
  };
  // All three links are copied before the first is deleted, since mending needs them together.
  // Taking B out of A, B, C sets /Next of A to C and /Prev of C to A.
  TPDFIndRef* Next = Copy("Next");
  TPDFIndRef* Prev = Copy("Prev");
  TPDFIndRef* Parent = Copy("Parent");
  AItem->DeleteEntryByKeyName("Next");
  AItem->DeleteEntryByKeyName("Prev");
  AItem->DeleteEntryByKeyName("Parent");
  // MoveOutline keeps the children, so the subtree travels with the item; RemoveOutline cuts them
  // off.
  if (!AKeepChildren) {
    AItem->DeleteEntryByKeyName("First");
    AItem->DeleteEntryByKeyName("Last");
  }
  // A link back to the item itself (a damaged file) is not followed.
  if (TPDFDictionary* N = SameItem(Next, ARef) ? nullptr : ItemDict(Next)) PutRef(N, "Prev", Prev);
  if (TPDFDictionary* P = SameItem(Prev, ARef) ? nullptr : ItemDict(Prev)) PutRef(P, "Next", Next);
  if (TPDFDictionary* P = SameItem(Parent, ARef) ? nullptr : ItemDict(Parent)) {
    // An only child has no neighbours, so Prev and Next are nil and the parent loses both /Last
    // and /First.
    if (SameItem(P->RefFor("Last"), ARef)) PutRef(P, "Last", Prev);
    if (SameItem(P->RefFor("First"), ARef)) PutRef(P, "First", Next);
    // /Count is still on the item, because only links were deleted. The descendants leave with the
    // item: a count of -3 gives N = 4, so a parent at 10 drops to 6 and one at -10 goes to -6.
    const double N = CountMagnitude(AItem->NumericFor("Count")) + 1;
    if (!SameItem(Parent, ARef)) AdjustCounts(Parent, -N, false);
  }
}

bool TPDFOutlines::RemoveOutline(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* Item = ItemDict(AOutlineRef);
  if (!Item) return false;
  // The count correction needs the item's own count, read before unlinking.
  Detach(AOutlineRef, Item, false);
  return true;
}

// Moves the item with its subtree directly before or after the sibling, which may lie under
// another parent. Every refusal comes before Detach, so false means that the tree is unchanged.
bool TPDFOutlines::MoveOutline(TPDFIndRef* AOutlineRef, TPDFIndRef* ASiblingRef, bool ABefore) {
  TPDFDictionary* Item = ItemDict(AOutlineRef);
  TPDFDictionary* Sibling = ItemDict(ASiblingRef);
  // The numbers are compared first and then the dictionaries, in case two different references
  // lead to the same one.
  if (!Item || !Sibling || SameItem(AOutlineRef, ASiblingRef) || Item == Sibling) return false;
  // The sibling must not lie in the item's own subtree: walk up from it.
  {
    std::unordered_set<int32_t> Seen;
    TPDFIndRef* R = Sibling->RefFor("Parent");
    const int32_t Limit = WalkLimit();
    for (int32_t Step = 0; R && Step <= Limit && Seen.insert(R->ObjNum).second; ++Step) {
      // Moving an item next to its own child or grandchild would make it its own ancestor and cut
      // the whole loop off from the root.
      if (SameItem(R, AOutlineRef)) return false;
      TPDFDictionary* D = ItemDict(R);
      if (!D) break;
      R = D->RefFor("Parent");
    }
  }
  // Own copies of the references to keep: the originals may be taken out.
  TPDFIndRef* Moved = NewRef(AOutlineRef);
  TPDFIndRef* SibRef = NewRef(ASiblingRef);
  Detach(Moved, Item, true);
  auto Copy = [&](const char* Key) -> TPDFIndRef* {
    auto* R = Sibling->RefFor(Key);
    return R ? NewRef(R) : nullptr;
  };
  // Read only now, because Detach may have changed them. When A moves behind its next neighbour B,
  // the /Prev of B led to A before and must not be used any more.
  TPDFIndRef* SibNext = Copy("Next");
  TPDFIndRef* SibPrev = Copy("Prev");
  TPDFIndRef* SibParent = Copy("Parent");
  if (ABefore) {
    // Detach has removed the item's own /Next and /Prev, so a side without a neighbour needs no
    // write.
    if (TPDFDictionary* P = ItemDict(SibPrev)) {
      PutRef(P, "Next", Moved);
      PutRef(Item, "Prev", SibPrev);
    }
    PutRef(Sibling, "Prev", Moved);
    PutRef(Item, "Next", SibRef);
  } else {
    if (TPDFDictionary* N = ItemDict(SibNext)) {
      PutRef(N, "Prev", Moved);
      PutRef(Item, "Next", SibNext);
    }
    PutRef(Sibling, "Next", Moved);
    PutRef(Item, "Prev", SibRef);
  }
  if (TPDFDictionary* P = ItemDict(SibParent)) {
    if (ABefore && SameItem(P->RefFor("First"), SibRef)) PutRef(P, "First", Moved);
    if (!ABefore && SameItem(P->RefFor("Last"), SibRef)) PutRef(P, "Last", Moved);
    // The same amount that Detach took off the old chain of parents: an item with /Count 3 brings
    // 4 to the new one.
    const double N = CountMagnitude(Item->NumericFor("Count")) + 1;
    AdjustCounts(SibParent, N, false);
    PutRef(Item, "Parent", SibParent);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Destinations of items

void TPDFOutlines::SetOutlineDest(TPDFIndRef* AOutlineRef, int32_t ADestPage, double ADestPosition,
                                  int32_t AZoom) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  if (!D) return;
  TPDFArray* Dest = DestArrayForPage(ADestPage);
  // -1 fits the whole page, -2 fits its width with ADestPosition at the top, and 0 to 6400 is a
  // percentage: 150 gives /XYZ with left 0, the position, and 1.5.
  if (AZoom == -1) {
    Dest->Add(FStructure->NewName("Fit"));
  } else if (AZoom == -2) {
    Dest->Add(FStructure->NewName("FitH"));
    Dest->Add(FStructure->NewNumeric(ADestPosition));
  } else if (AZoom >= 0 && AZoom <= 6400) {
    // Zooms above 1600 are written like the others (the engine takes up to
    // 6400).
    AppendDestFit(FStructure, Dest, AZoom, dtXYZ, 0, ADestPosition, 0, 0);
  }
  Put(D, "Dest", Dest);
  // An item leads somewhere either by /Dest or by /A, so the old action has to go once a
  // destination is set.
  D->DeleteEntryByKeyName("A");
}

void TPDFOutlines::SetOutlineDestFull(TPDFIndRef* AOutlineRef, int32_t ADestPage, int32_t AZoom,
                                      int32_t ADestType, double ALeft, double ATop, double ARight,
                                      double ABottom) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  if (!D) return;
  TPDFArray* Dest = DestArrayForPage(ADestPage);
  AppendDestFit(FStructure, Dest, AZoom, ADestType, ALeft, ATop, ARight, ABottom);
  Put(D, "Dest", Dest);
  D->DeleteEntryByKeyName("A");
}

// The name is stored as a string and not resolved here. GetOutlinePage looks up no names either
// and gives 0 for such an item.
void TPDFOutlines::SetOutlineNamedDest(TPDFIndRef* AOutlineRef, const ByteString& ADestName) {
  if (TPDFDictionary* D = ItemDict(AOutlineRef)) Put(D, "Dest", FStructure->NewString(ADestName));
}

TPDFObject* TPDFOutlines::GetOutlineDest(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  return D ? D->ValueFor("Dest") : nullptr;
}

// Gives the page, counted from 1, or 0 when the array names none. This is not a pure read: a
// stored page number may be replaced by a reference to the page, after which the destination stays
// with that page when others are inserted before it.
int32_t TPDFOutlines::DestPage(TPDFArray* ADest) {
  if (!ADest || ADest->Count() == 0) return 0;
  TPDFObject* First = ADest->GetItem(0);
  if (auto* N = AsNumeric(First)) {
    const int32_t Page = PageNumberOf(N);
    if (Page <= 0) return 0;
    TPDFPageTree* Tree = FDoc.PageTree();
    // A number past the last page is still returned, but it stays a number in the array because
    // there is no page to refer to.
    if (Page <= FDoc.PageCount() && Tree) {
      if (TPDFIndRef* R = Tree->CreatePageRef(Page)) ADest->ReplaceNoKill(0, R);
    }
    return Page;
  }
  if (auto* R = AsIndRef(First)) {
    // Only a page dictionary counts; a reference to anything else names no page.
    TPDFDictionary* P = AsDictionary(R->Obj());
    if (!P) return 0;
    const ByteString Type = P->DictType();
    // A dictionary without /Type still passes as a page if it has a /Parent.
    if (Type != "Page" && !(Type.empty() && P->FindIndexByKeyName("Parent") >= 0)) return 0;
    return FDoc.GetPageFromRef(R) + 1;
  }
  return 0;
}

int32_t TPDFOutlines::GetOutlinePage(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  if (!D) return 0;
  // A /Dest decides alone when present; the action is looked at only without one.
  if (TPDFObject* Dest = D->ValueFor("Dest")) return DestPage(AsArray(Dest));
  TPDFDictionary* A = D->DictFor("A");
  if (A && A->NameFor("S") == "GoTo") {
    TPDFArray* Arr = A->ArrayFor("D");
    // An action's destination counts only when it starts with a reference. One that starts with a
    // number gives 0 and never reaches the replacement in DestPage.
    if (Arr && Arr->Count() > 0 && AsIndRef(Arr->GetItem(0))) return DestPage(Arr);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Actions of items

TPDFDictionary* TPDFOutlines::ActionOf(TPDFDictionary* AItem) { return AItem ? AItem->DictFor("A") : nullptr; }

TPDFDictionary* TPDFOutlines::GetOutlineAction(TPDFIndRef* AOutlineRef) { return ActionOf(ItemDict(AOutlineRef)); }

// Gives the item's action for editing, making an empty one if needed. An existing action is
// returned as it is, so entries the caller does not overwrite, such as /Next, survive. When
// several items refer to the same action the edit shows in all of them, unless CloneOutlineAction
// has separated them first.
TPDFDictionary* TPDFOutlines::OwnAction(TPDFDictionary* AItem) {
  if (TPDFDictionary* A = ActionOf(AItem)) return A;
  TPDFDictionary* A = FStructure->NewDictionary();
  Put(AItem, "A", FDoc.NewObjRef(A));
  return A;
}

// Points the item at a copy of its action, so that later edits leave other items alone that refer
// to the original. An item without an action is left as it is.
void TPDFOutlines::CloneOutlineAction(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  TPDFDictionary* A = ActionOf(D);
  if (!A) return;
  TPDFDictionary* Copy = FStructure->NewDictionary();
  Copy->AddDict(A);
  Put(D, "A", FDoc.NewObjRef(Copy));
  // One level deep: each entry that refers to a dictionary gets its own copy.
  for (int32_t I = 0; I < Copy->Count(); ++I) {
    const TPDFEntry E = Copy->GetEntry(I);
    auto* R = AsIndRef(E.Value);
    TPDFDictionary* Sub = R ? AsDictionary(R->Obj()) : nullptr;
    if (!Sub || !E.Key) continue;
    TPDFDictionary* SubCopy = FStructure->NewDictionary();
    SubCopy->AddDict(Sub);
    Copy->Add(E.Key->FValue, FDoc.NewObjRef(SubCopy));
  }
}

void TPDFOutlines::SetOutlineJS(TPDFIndRef* AOutlineRef, const WideString& AJavaScript) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  if (!D) return;
  D->DeleteEntryByKeyName("Dest");
  const TPDFStorageMode Mode = FDoc.FJavaScriptMode;
  auto NewJS = [&]() -> TPDFObject* {
    if (Mode == smString) return FStructure->NewTextString(AJavaScript);
    // A string may stand directly in the action, but PDF requires a stream to be an indirect
    // object.
    return FDoc.NewObjRef(FStructure->NewTextStream(AJavaScript, Mode == smCompressedStream));
  };
  if (TPDFDictionary* A = ActionOf(D)) {
    TPDFObject* JS = A->ValueFor("JS");
    // A script that is already there keeps its form, string or stream, whatever the storage mode
    // says; the mode then decides only whether a stream is compressed. NewJS serves a missing
    // script or one of another kind.
    if (auto* St = AsStream(JS))
      St->SetToTextString(AJavaScript, Mode == smCompressedStream);
    else if (auto* S = AsString(JS))
      S->SetToTextString(AJavaScript);
    else
      Put(A, "JS", NewJS());
    return;
  }
  TPDFDictionary* A = FStructure->NewDictionary();
  A->Add("Type", FStructure->NewName("Action"));
  A->Add("S", FStructure->NewName("JavaScript"));
  A->Add("JS", NewJS());
  Put(D, "A", FDoc.NewObjRef(A));
}

WideString TPDFOutlines::GetOutlineJS(TPDFIndRef* AOutlineRef) {
  TPDFDictionary* A = ActionOf(ItemDict(AOutlineRef));
  ByteString Bytes;
  if (!A || !TextBytes(A->ValueFor("JS"), Bytes)) return WideString();
  return PDFTextStringToWide(Bytes);
}

// Each call puts a new action in place instead of editing through OwnAction. Other items that
// referred to the old action keep it, and its further entries, such as /Next, are not carried
// over.
void TPDFOutlines::SetOutlineWebLink(TPDFIndRef* AOutlineRef, const ByteString& ALink) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  if (!D) return;
  D->DeleteEntryByKeyName("Dest");
  TPDFDictionary* A = FStructure->NewDictionary();
  A->Add("Type", FStructure->NewName("Action"));
  A->Add("S", FStructure->NewName("URI"));
  A->Add("URI", FStructure->NewString(ALink));
  Put(D, "A", A);
}

namespace {

// Walks the action chain from AFirst along /Next (each action once) until
// AAsk answers something non-empty.
template <class F>
ByteString AskActionChain(TPDFDictionary* AFirst, F&& AAsk) {
  std::unordered_set<const TPDFDictionary*> Seen;
  // The set stops a chain that leads back into itself, and its size limits the walk to 4096
  // dictionaries. A dictionary that is no action is not asked, but its /Next is still followed.
  for (TPDFDictionary* A = AFirst; A && Seen.size() < 4096 && Seen.insert(A).second; A = A->DictFor("Next")) {
    if (!IsAction(A)) continue;
    ByteString Answer = AAsk(A);
    if (!Answer.empty()) return Answer;
  }
  return ByteString();
}

}  // namespace

// An empty answer means go on, so a URI action without an address is passed over in favour of a
// later one in the chain.
ByteString TPDFOutlines::GetOutlineWebLink(TPDFIndRef* AOutlineRef) {
  return AskActionChain(ActionOf(ItemDict(AOutlineRef)), [](TPDFDictionary* A) -> ByteString {
    if (A->NameFor("S") != "URI") return ByteString();
    return A->BytesFor("URI");
  });
}

void TPDFOutlines::SetOutlineOpenFile(TPDFIndRef* AOutlineRef, const ByteString& AFileName) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  if (!D) return;
  D->DeleteEntryByKeyName("Dest");
  TPDFDictionary* A = OwnAction(D);
  Put(A, "Type", FStructure->NewName("Action"));
  Put(A, "S", FStructure->NewName("Launch"));
  Put(A, "F", FStructure->NewString(FileSpecPathForm(AFileName)));
}

void TPDFOutlines::SetOutlineRemoteDestination(TPDFIndRef* AOutlineRef, const ByteString& AFileName,
                                               int32_t AOpenPage, int32_t AZoom, int32_t ADestType, double ALeft,
                                               double ATop, double ARight, double ABottom, bool ANewWindow) {
  TPDFDictionary* D = ItemDict(AOutlineRef);
  if (!D) return;
  D->DeleteEntryByKeyName("Dest");
  TPDFDictionary* A = OwnAction(D);
  Put(A, "Type", FStructure->NewName("Action"));
  Put(A, "S", FStructure->NewName("GoToR"));
  Put(A, "F", FStructure->NewString(FileSpecPathForm(AFileName)));
  // The page is written as the number given, not as a reference: it lies in another file, whose
  // objects cannot be referred to from here.
  Put(A, "D", CreateDestination(FStructure->NewNumeric(AOpenPage), AZoom, ADestType, ALeft, ATop, ARight, ABottom,
                                false));
  Put(A, "NewWindow", FStructure->NewBoolean(ANewWindow));
}

// Returns the path as stored, so one written by SetOutlineOpenFile comes back as /C/docs/a.pdf and
// not with its backslashes. When the file is given as a dictionary, /F is preferred to /DOS.
ByteString TPDFOutlines::GetOutlineOpenFile(TPDFIndRef* AOutlineRef) {
  return AskActionChain(ActionOf(ItemDict(AOutlineRef)), [](TPDFDictionary* A) -> ByteString {
    const ByteString S = A->NameFor("S");
    if (S != "Launch" && S != "GoToR") return ByteString();
    TPDFObject* F = A->ValueFor("F");
    if (auto* Str = AsString(F)) return Str->AsString();
    if (auto* FS = AsDictionary(F)) {
      if (auto* Str = FS->StringFor("F")) return Str->AsString();
      if (auto* Str = FS->StringFor("DOS")) return Str->AsString();
    }
    return ByteString();
  });
}

// ===========================================================================
// Destinations

TPDFArray* TPDFOutlines::CreateDestination(TPDFObject* ATargetPage, int32_t AZoom, int32_t ADestType, double ALeft,
                                           double ATop, double ARight, double ABottom, bool ACreateReference) {
  TPDFArray* Dest = FStructure->NewArray();
  if (ATargetPage) Dest->Add(ATargetPage);
  AppendDestFit(FStructure, Dest, AZoom, ADestType, ALeft, ATop, ARight, ABottom);
  // The array itself is returned in either case. NewObjRef makes it an indirect object, whose
  // numbers can then be read from FIndObjNum and FIndGenNum.
  if (ACreateReference) FDoc.NewObjRef(Dest);
  return Dest;
}

bool TPDFOutlines::SetOpenActionDestination(int32_t APage, int32_t AZoom) {
  TPDFPageTree* Tree = FDoc.PageTree();
  if (!Tree || APage < 1 || APage > FDoc.PageCount()) return false;
  // PageRef and PageHeight answer for the selected page, so the page is selected before they are
  // asked. It stays selected afterwards.
  Tree->SetPage(APage);
  TPDFDictionary* Cat = Catalog();
  TPDFIndRef* PageRef = Tree->PageRef();
  if (!Cat || !PageRef) return false;
  // The y axis of a PDF page runs upward, so its height is the position of the top edge.
  const double H = Tree->PageHeight();
  TPDFArray* Dest = FStructure->NewArray({PageRef});
  if (AZoom == -1) {
    Dest->Add(FStructure->NewName("Fit"));
  } else if (AZoom == -2) {
    Dest->Add(FStructure->NewName("FitH"));
    Dest->Add(FStructure->NewNumeric(H));
  } else if (AZoom >= 0 && AZoom <= 6400) {
    AppendDestFit(FStructure, Dest, AZoom, dtXYZ, 0, H, 0, 0);
  }
  TPDFDictionary* A = FStructure->NewDictionary();
  A->Add("Type", FStructure->NewName("Action"));
  A->Add("S", FStructure->NewName("GoTo"));
  A->Add("D", Dest);
  Put(Cat, "OpenAction", A);
  return true;
}

bool TPDFOutlines::SetOpenActionDestinationFull(int32_t APage, int32_t AZoom, int32_t ADestType, double ALeft,
                                                double ATop, double ARight, double ABottom) {
  TPDFPageTree* Tree = FDoc.PageTree();
  if (!Tree || APage < 1 || APage > FDoc.PageCount()) return false;
  Tree->SetPage(APage);
  TPDFDictionary* Cat = Catalog();
  TPDFIndRef* PageRef = Tree->PageRef();
  if (!Cat || !PageRef) return false;
  TPDFDictionary* A = FStructure->NewDictionary();
  A->Add("Type", FStructure->NewName("Action"));
  A->Add("S", FStructure->NewName("GoTo"));
  A->Add("D", CreateDestination(PageRef, AZoom, ADestType, ALeft, ATop, ARight, ABottom, false));
  Put(Cat, "OpenAction", A);
  return true;
}

// Reads the form that the two setters above write, a GoTo action dictionary with an array in /D.
// Anything else gives nil.
TPDFArray* TPDFOutlines::GetOpenActionDestination() {
  TPDFDictionary* Cat = Catalog();
  TPDFDictionary* A = Cat ? Cat->DictFor("OpenAction") : nullptr;
  if (!IsAction(A) || A->NameFor("S") != "GoTo") return nullptr;
  return A->ArrayFor("D");
}

// The catalog's own /Dests dictionary is asked before the name tree under /Names, so its entry
// wins when both hold the name. The value comes back as found, and may be a dictionary with the
// array in /D.
TPDFObject* TPDFOutlines::GetNamedDestination(const ByteString& ADestName) {
  TPDFDictionary* Cat = Catalog();
  if (!Cat) return nullptr;
  if (TPDFDictionary* Dests = Cat->DictFor("Dests")) {
    if (TPDFObject* V = Dests->ValueFor(ADestName)) return V;
  }
  TPDFDictionary* Names = Cat->DictFor("Names");
  TPDFDictionary* Tree = Names ? Names->DictFor("Dests") : nullptr;
  if (!Tree) return nullptr;
  return Follow(NameTreeLookup(Tree, ADestName));
}

// True is returned only when a key was added. If the name already holds a reference, that is
// pointed at ADest and the result is false, the same as for a missing array or catalog.
bool TPDFOutlines::NewNamedDestination(const ByteString& ADestName, TPDFArray* ADest) {
  TPDFDictionary* Cat = Catalog();
  if (!ADest || !Cat) return false;
  TPDFDictionary* Names = Cat->DictFor("Names");
  if (!Names) {
    Names = FStructure->NewDictionary();
    Put(Cat, "Names", Names);
  }
  TPDFDictionary* Root = Names->DictFor("Dests");
  if (!Root) {
    Root = FStructure->NewDictionary();
    // The empty /Names array makes the new root a leaf that can take its first key.
    Root->Add("Names", FStructure->NewArray());
    Put(Names, "Dests", Root);
  }
  // The tree stores references, so the array has to be an indirect object before its numbers are
  // read on the next line.
  if (!ADest->FIsIndirect) FDoc.NewObjRef(ADest);
  TPDFIndRef* Ref = FStructure->NewIndirectRef(ADest->FIndObjNum, ADest->FIndGenNum);
  TPDFNameTree Tree(FStructure, Root);
  if (TPDFIndRef* Old = Tree.FindKey(ADestName)) {
    Old->CopyRef(Ref);
    return false;
  }
  if (Tree.HasKey(ADestName)) {
    // Stored under the name, but not as a reference: the value gives way.
    Tree.DeleteKey(ADestName);
  }
  Tree.AddKey(ADestName, Ref);
  return true;
}

// Looks a name up backwards: it goes through the keys, numbered from 1, until one refers to the
// same object as ADest. A direct array is made an indirect object first, so the call can add an
// object even when no name is found.
ByteString TPDFOutlines::GetDestName(TPDFArray* ADest) {
  if (!ADest) return ByteString();
  if (!ADest->FIsIndirect) FDoc.NewObjRef(ADest);
  TPDFDictionary* Cat = Catalog();
  TPDFDictionary* Names = Cat ? Cat->DictFor("Names") : nullptr;
  TPDFDictionary* Root = Names ? Names->DictFor("Dests") : nullptr;
  if (!Root) return ByteString();
  TPDFNameTree Tree(FStructure, Root);
  const int32_t N = Tree.KeyCount();
  for (int32_t I = 1; I <= N; ++I) {
    const ByteString Key = Tree.KeyName(I);
    if (Key.empty()) continue;
    TPDFIndRef* R = Tree.FindKey(Key);
    if (R && R->ObjNum == ADest->FIndObjNum && R->GenNum == ADest->FIndGenNum) return Key;
  }
  return ByteString();
}

// A string in /Dest is looked up in the name tree, where the value is an array or a dictionary
// holding one in /D. The action is read only when there is no /Dest. With GoToR the page in the
// returned array belongs to another file, so it must not be taken for a page of this document.
TPDFArray* TPDFOutlines::GetAnnotDest(TPDFIndRef* AAnnotRef) {
  TPDFDictionary* Annot = ItemDict(AAnnotRef);
  if (!Annot) return nullptr;
  if (TPDFObject* Dest = Annot->ValueFor("Dest")) {
    if (auto* S = AsString(Dest)) {
      TPDFDictionary* Cat = Catalog();
      TPDFDictionary* Names = Cat ? Cat->DictFor("Names") : nullptr;
      TPDFDictionary* Tree = Names ? Names->DictFor("Dests") : nullptr;
      Dest = Tree ? Follow(NameTreeLookup(Tree, S->AsString())) : nullptr;
      if (auto* D = AsDictionary(Dest)) return D->ArrayFor("D");
    }
    return AsArray(Dest);
  }
  TPDFDictionary* A = Annot->DictFor("A");
  if (!A) return nullptr;
  const ByteString S = A->NameFor("S");
  if (S != "GoTo" && S != "GoToR") return nullptr;
  return A->ArrayFor("D");
}

}  // namespace zembra
