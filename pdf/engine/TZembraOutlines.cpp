// Outline and destination operations: the bookmarks of the selected document,
// the destinations that items, links, named destinations and the open action
// use, and their actions. Positions come in the document's units from its
// origin corner and go to the document model in points.
#include <cmath>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjectAccess.h"
#include "pdf/document/PDFOutlines.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

// Zoom is a percentage with 6400 as the inclusive upper limit. Lowest is -2 for the setters that
// take just a page and position or zoom, and 0 for those that take a full fit type with
// coordinates.
bool ZoomInRange(int32_t Zoom, int32_t Lowest) { return Zoom >= Lowest && Zoom <= 6400; }
// PDF knows eight fit types for a destination, so the codes run from 1 to 8.
bool DestTypeInRange(int32_t DestType) { return DestType >= 1 && DestType <= 8; }

// Elements of a destination array by fit type: which element holds a value
// (-1 none).
int32_t DestValueElement(int32_t DestType, int32_t ValueKey) {
  // Element 0 is the page and element 1 the fit name, so values start at element 2. For example
  // [page /XYZ left top zoom] has its zoom at 4, and [page /FitR left bottom right top] has its
  // top at 5. GetDestValue and SetDestValue share this table, so both address the same element.
  switch (ValueKey) {
    case 1:  // Left
      return DestType == dtXYZ || DestType == dtFitV || DestType == dtFitR || DestType == dtFitBV ? 2 : -1;
    case 2:  // Top
      // The place of Top depends on the type: XYZ has Left before it, while FitH and FitBH carry
      // Top as their single value.
      if (DestType == dtXYZ) return 3;
      if (DestType == dtFitH || DestType == dtFitBH) return 2;
      return DestType == dtFitR ? 5 : -1;
    case 3:  // Bottom
      return DestType == dtFitR ? 3 : -1;
    case 4:  // Right
      return DestType == dtFitR ? 4 : -1;
    case 5:  // Zoom
      return DestType == dtXYZ ? 4 : -1;
    default:
      return -1;
  }
}

int32_t DestTypeOf(TPDFArray* Dest) {
  // The fit name is element 1, so fewer than two elements cannot name a type. The result 0 lies
  // outside the valid codes 1 to 8.
  if (!Dest || Dest->Count() < 2) return 0;
  auto* N = AsName(Dest->GetItem(1));
  return N ? DestTypeCode(N->FValue) : 0;
}

}  // namespace

// ===========================================================================
// Helpers of the family

TPDFIndRef* TZembra::OutlineFromID(int32_t OutlineID) const {
  TPDFIndRef* R = FromID<TPDFIndRef>(OutlineID);
  // Only references of the selected document: another document's item would
  // be changed behind its back.
  if (!R || R->FOwner != FState->SelDoc->Structure()) return nullptr;
  return R;
}

int32_t TZembra::PDFObjectToID(TPDFObject* AObject) {
  // Arrays, dictionaries, names and strings are registered under their base type, because
  // ActionFromID, GetDestArray and GetDestName look them up as TPDFObject. A null object becomes
  // ID 0.
  return AObject ? ObjectToID<TPDFObject>(AObject, FState->SelDoc) : 0;
}

TPDFDictionary* TZembra::ActionFromID(int32_t ActionID) const {
  auto* O = FromID<TPDFObject>(ActionID);
  // The owner is compared before the reference is followed, so an ID from another document is
  // refused without reading that document's objects.
  if (!O || O->FOwner != FState->SelDoc->Structure()) return nullptr;
  // The ID may stand for the dictionary itself or for a reference to it; following covers both,
  // and anything but a dictionary gives null.
  return AsDictionary(Follow(O));
}

namespace {

// The destination array a destination value leads to: an array, a
// dictionary's /D, or a named destination looked up.
TPDFArray* DestArrayOf(TPDFDocument& Doc, TPDFObject* O) {
  // The steps go from direct to indirect: a reference is followed first, then the value is tried
  // as an array, as a dictionary with /D, and at last as a name to look up.
  O = Follow(O);
  if (auto* A = AsArray(O)) return A;
  if (auto* D = AsDictionary(O)) return D->ArrayFor("D");
  ByteString Name;
  // PDF allows a named destination to be written as a string or as a name object; both end up as
  // the same kind of lookup key.
  if (auto* S = AsString(O))
    Name = S->AsString();
  else if (auto* N = AsName(O))
    Name = N->FValue;
  else
    return nullptr;
  // The lookup happens once. With the string (Chap1) standing for << /D [page /Fit] >>, the result
  // is the inner array. If the name leads to yet another name, the result is null, so names that
  // refer to each other cannot cause a loop.
  TPDFObject* Found = Follow(TPDFOutlines(Doc).GetNamedDestination(Name));
  if (auto* A = AsArray(Found)) return A;
  if (auto* D = AsDictionary(Found)) return D->ArrayFor("D");
  return nullptr;
}

}  // namespace

TPDFArray* TZembra::GetDestArray(int32_t DestID) {
  auto* O = FromID<TPDFObject>(DestID);
  // The owner is tested before anything is resolved, since names must be looked up in the document
  // that the value came from.
  if (!O || O->FOwner != FState->SelDoc->Structure()) return nullptr;
  return DestArrayOf(*FState->SelDoc, O);
}

// ===========================================================================
// Walking the outline

int32_t TZembra::OutlineCount() {
  // TPDFOutlines is built anew for each call around the selected document, so the outline
  // functions follow a change of selection without further steps.
  return Guard(0, [&] { return TPDFOutlines(*FState->SelDoc).OutlineCount(); });
}

int32_t TZembra::GetOutlineID(int32_t Index) {
  return Guard(0, [&] {
    return ObjectToID(TPDFOutlines(*FState->SelDoc).GetOutlineFromIndex(Index), FState->SelDoc);
  });
}

int32_t TZembra::GetFirstOutline() {
  // To visit the whole tree, start here, go down with GetFirstChildOutline and sideways with
  // GetNextOutline.
  return Guard(0, [&] { return ObjectToID(TPDFOutlines(*FState->SelDoc).FirstOutline(), FState->SelDoc); });
}

int32_t TZembra::GetFirstChildOutline(int32_t OutlineID) {
  return Guard(0, [&] {
    return ObjectToID(TPDFOutlines(*FState->SelDoc).FirstChildOutline(OutlineFromID(OutlineID)), FState->SelDoc);
  });
}

int32_t TZembra::GetNextOutline(int32_t OutlineID) {
  return Guard(0, [&] {
    return ObjectToID(TPDFOutlines(*FState->SelDoc).NextOutline(OutlineFromID(OutlineID)), FState->SelDoc);
  });
}

int32_t TZembra::GetPrevOutline(int32_t OutlineID) {
  return Guard(0, [&] {
    return ObjectToID(TPDFOutlines(*FState->SelDoc).PrevOutline(OutlineFromID(OutlineID)), FState->SelDoc);
  });
}

int32_t TZembra::GetParentOutline(int32_t OutlineID) {
  return Guard(0, [&] {
    return ObjectToID(TPDFOutlines(*FState->SelDoc).ParentOutline(OutlineFromID(OutlineID)), FState->SelDoc);
  });
}

// ===========================================================================
// Items

int32_t TZembra::NewOutline(int32_t Parent, const WideString& Title, int32_t DestPage, double DestPosition) {
  return Guard(0, [&] {
    TPDFIndRef* ParentRef = nullptr;
    // Parent 0 asks for a top-level item. A nonzero parent that does not resolve ends the call, so
    // the new item does not land silently at the top level.
    if (Parent != 0 && !(ParentRef = OutlineFromID(Parent))) return 0;
    // The position is a height in the caller's units and origin, and YToPoints turns it into the
    // page coordinate that the outline stores.
    TPDFIndRef* R = TPDFOutlines(*FState->SelDoc).NewOutline(ParentRef, Title, DestPage, YToPoints(DestPosition));
    // The ID stands for the item's indirect reference, which is the type OutlineFromID asks for
    // when the ID comes back.
    return ObjectToID(R, FState->SelDoc);
  });
}

int32_t TZembra::NewStaticOutline(int32_t Parent, const WideString& Title) {
  return Guard(0, [&] {
    TPDFIndRef* ParentRef = nullptr;
    // The parent follows the same rule as in NewOutline: 0 is the top level, and an unknown ID is
    // an error.
    if (Parent != 0 && !(ParentRef = OutlineFromID(Parent))) return 0;
    return ObjectToID(TPDFOutlines(*FState->SelDoc).NewStaticOutline(ParentRef, Title), FState->SelDoc);
  });
}

WideString TZembra::OutlineTitle(int32_t OutlineID) {
  return Guard(WideString(), [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    // An unknown ID and an item with an empty title both give an empty string.
    return R ? TPDFOutlines(*FState->SelDoc).OutlineTitle(R) : WideString();
  });
}

int32_t TZembra::SetOutlineTitle(int32_t OutlineID, const WideString& NewTitle) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    TPDFOutlines(*FState->SelDoc).SetOutlineTitle(R, NewTitle);
    return 1;
  });
}

int32_t TZembra::SetOutlineColor(int32_t OutlineID, double Red, double Green, double Blue) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    TPDFOutlines(*FState->SelDoc).SetOutlineColor(R, Red, Green, Blue);
    return 1;
  });
}

double TZembra::GetOutlineColor(int32_t OutlineID, int32_t ColorComponent) {
  return Guard(0.0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    // An unresolved ID reads as 0.0, which is also the value of a component that is absent from
    // the colour, as in black.
    return R ? TPDFOutlines(*FState->SelDoc).GetOutlineColor(R, ColorComponent) : 0.0;
  });
}

int32_t TZembra::SetOutlineStyle(int32_t OutlineID, int32_t SetItalic, int32_t SetBold) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    // Both flags are set by one call, so to change just one of them, read the other first with
    // GetOutlineStyle. Values other than 1 turn a flag off.
    TPDFOutlines(*FState->SelDoc).SetOutlineStyle(R, SetItalic == 1, SetBold == 1);
    return 1;
  });
}

int32_t TZembra::GetOutlineStyle(int32_t OutlineID) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    TPDFOutlines Outlines(*FState->SelDoc);
    // Italic adds 1 and bold adds 2, so 3 means both. An unresolved ID gives 0, the same as a
    // plain item.
    return (Outlines.OutlineIsItalic(R) ? 1 : 0) + (Outlines.OutlineIsBold(R) ? 2 : 0);
  });
}

int32_t TZembra::OpenOutline(int32_t OutlineID) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    TPDFOutlines(*FState->SelDoc).OpenOutline(R);
    return 1;
  });
}

int32_t TZembra::CloseOutline(int32_t OutlineID) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    TPDFOutlines(*FState->SelDoc).CloseOutline(R);
    return 1;
  });
}

int32_t TZembra::RemoveOutline(int32_t OutlineID) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    // The null test comes first, so an unresolved ID never reaches RemoveOutline.
    return R && TPDFOutlines(*FState->SelDoc).RemoveOutline(R) ? 1 : 0;
  });
}

int32_t TZembra::MoveOutlineBefore(int32_t OutlineID, int32_t SiblingID) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    TPDFIndRef* S = OutlineFromID(SiblingID);
    // Both items must belong to the selected document, and an item cannot be placed next to
    // itself.
    if (!R || !S || R == S) return 0;
    // The last argument picks the side of the sibling: true puts the item before it, and
    // MoveOutlineAfter passes false.
    return TPDFOutlines(*FState->SelDoc).MoveOutline(R, S, true) ? 1 : 0;
  });
}

int32_t TZembra::MoveOutlineAfter(int32_t OutlineID, int32_t SiblingID) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    TPDFIndRef* S = OutlineFromID(SiblingID);
    if (!R || !S || R == S) return 0;
    return TPDFOutlines(*FState->SelDoc).MoveOutline(R, S, false) ? 1 : 0;
  });
}

int32_t TZembra::CompareOutlines(int32_t FirstOutlineID, int32_t SecondOutlineID) try {
  TPDFIndRef* A = OutlineFromID(FirstOutlineID);
  TPDFIndRef* B = OutlineFromID(SecondOutlineID);
  // Numbers are compared instead of pointers, because separate reference objects can lead to the
  // same item. Two references 12 0 give 1, while 12 0 and 13 0 give 0. If either ID does not
  // resolve, the result is 0.
  return A && B && A->ObjNum == B->ObjNum && A->GenNum == B->GenNum ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::GetOutlineObjectNumber(int32_t OutlineID) try {
  TPDFIndRef* R = OutlineFromID(OutlineID);
  // Object number 0 is reserved in PDF and never names a live object, so 0 is free to mean "no
  // such item".
  return R ? R->ObjNum : 0;
} catch (...) {
  return GuardFailure(0);
}

// ---------------------------------------------------------------------------
// Destinations and actions of items

int32_t TZembra::SetOutlineDestination(int32_t OutlineID, int32_t DestPage, double DestPosition) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    // The zoom passed is 0, the same as calling SetOutlineDestinationZoom with Zoom 0.
    TPDFOutlines(*FState->SelDoc).SetOutlineDest(R, DestPage, YToPoints(DestPosition), 0);
    return 1;
  });
}

int32_t TZembra::SetOutlineDestinationZoom(int32_t OutlineID, int32_t DestPage, double DestPosition, int32_t Zoom) try {
  // The two negative values -2 and -1 are let through here, in contrast to the functions that take
  // a full fit type; SetOutlineDest receives them unchanged.
  if (!ZoomInRange(Zoom, -2)) return 0;
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    TPDFOutlines(*FState->SelDoc).SetOutlineDest(R, DestPage, YToPoints(DestPosition), Zoom);
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetOutlineDestinationFull(int32_t OutlineID, int32_t DestPage, int32_t Zoom, int32_t DestType,
                                           double Left, double Top, double Right, double Bottom) try {
  // Here the lowest zoom is 0, so -1 is refused before the item is looked up.
  if (!ZoomInRange(Zoom, 0)) return 0;
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    // Left and Right are converted along the X axis, Top and Bottom along the Y axis, because the
    // document's origin corner affects the two axes differently.
    TPDFOutlines(*FState->SelDoc).SetOutlineDestFull(R, DestPage, Zoom, DestType, XToPoints(Left), YToPoints(Top), XToPoints(Right), YToPoints(Bottom));
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetOutlineNamedDestination(int32_t OutlineID, const WideString& DestName) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    TPDFOutlines(*FState->SelDoc).SetOutlineNamedDest(R, WideToAnsi(DestName));
    return 1;
  });
}

int32_t TZembra::GetOutlineDest(int32_t OutlineID) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    // The ID may stand for an array, a name or a string, depending on how the item stores its
    // destination. GetDestName reads the name form, and the other GetDest functions resolve it to
    // the array.
    return R ? PDFObjectToID(TPDFOutlines(*FState->SelDoc).GetOutlineDest(R)) : 0;
  });
}

int32_t TZembra::GetOutlinePage(int32_t OutlineID) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    // The reference must lead to a dictionary, since both /Dest and /A are read from it.
    TPDFDictionary* Item = R ? AsDictionary(R->Obj()) : nullptr;
    if (!Item) return 0;
    TPDFOutlines Outlines(*FState->SelDoc);
    // An item's own /Dest is used before its action is looked at. It goes through DestArrayOf, so
    // an explicit array and a named destination give a page in the same way.
    if (TPDFObject* Dest = Item->ValueFor("Dest"))
      return Outlines.DestPage(DestArrayOf(*FState->SelDoc, Dest));
    // Only a go-to action names a page of this document: the page number of
    // a remote go-to belongs to the other file and is not "repaired" into
    // one of ours.
    TPDFDictionary* A = Item->DictFor("A");
    // The action type is tested before /D is read, since a remote go-to also has a /D entry.
    if (A && A->NameFor("S") == "GoTo")
      return Outlines.DestPage(DestArrayOf(*FState->SelDoc, A->ValueFor("D")));
    // Items without a destination, and those whose action is of another type, such as a web link
    // or a script, have no page here.
    return 0;
  });
}

int32_t TZembra::GetOutlineActionID(int32_t OutlineID) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    // The ID can be handed to ActionFromID, which turns it back into the action's dictionary.
    return R ? PDFObjectToID(TPDFOutlines(*FState->SelDoc).GetOutlineAction(R)) : 0;
  });
}

int32_t TZembra::CloneOutlineAction(int32_t OutlineID) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    TPDFOutlines(*FState->SelDoc).CloneOutlineAction(R);
    return 1;
  });
}

int32_t TZembra::SetOutlineJavaScript(int32_t OutlineID, const WideString& JavaScript) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    TPDFOutlines(*FState->SelDoc).SetOutlineJS(R, JavaScript);
    return 1;
  });
}

WideString TZembra::GetOutlineJavaScript(int32_t OutlineID) {
  return Guard(WideString(), [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    return R ? TPDFOutlines(*FState->SelDoc).GetOutlineJS(R) : WideString();
  });
}

int32_t TZembra::SetOutlineWebLink(int32_t OutlineID, const WideString& Link) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    // The link is narrowed to a byte string on the way in, and GetOutlineWebLink widens it again,
    // so characters that the narrow form cannot hold do not survive the round trip.
    TPDFOutlines(*FState->SelDoc).SetOutlineWebLink(R, WideToAnsi(Link));
    return 1;
  });
}

WideString TZembra::GetOutlineWebLink(int32_t OutlineID) {
  return Guard(WideString(), [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    return R ? AnsiToWide(TPDFOutlines(*FState->SelDoc).GetOutlineWebLink(R)) : WideString();
  });
}

int32_t TZembra::SetOutlineOpenFile(int32_t OutlineID, const WideString& FileName) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    TPDFOutlines(*FState->SelDoc).SetOutlineOpenFile(R, WideToAnsi(FileName));
    return 1;
  });
}

WideString TZembra::GetOutlineOpenFile(int32_t OutlineID) {
  return Guard(WideString(), [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    return R ? AnsiToWide(TPDFOutlines(*FState->SelDoc).GetOutlineOpenFile(R)) : WideString();
  });
}

int32_t TZembra::SetOutlineRemoteDestination(int32_t OutlineID, const WideString& FileName, int32_t OpenPage,
                                             int32_t Zoom, int32_t DestType, double PntLeft, double PntTop,
                                             double PntRight, double PntBottom, int32_t NewWindow) {
  return Guard(0, [&] {
    TPDFIndRef* R = OutlineFromID(OutlineID);
    if (!R) return 0;
    // The coordinates go on as they are, without the conversion that SetOutlineDestinationFull
    // applies to its own. Only NewWindow equal to 1 asks for a new window.
    TPDFOutlines(*FState->SelDoc).SetOutlineRemoteDestination(R, WideToAnsi(FileName), OpenPage, Zoom, DestType, PntLeft, PntTop, PntRight, PntBottom, NewWindow == 1);
    return 1;
  });
}

// ===========================================================================
// Destinations

int32_t TZembra::NewDestination(int32_t DestPage, int32_t Zoom, int32_t DestType, double Left, double Top,
                                double Right, double Bottom) try {
  // The type is checked before the page reference is made, so a refused call adds nothing to the
  // document.
  if (!DestTypeInRange(DestType)) return 0;
  return Guard(0, [&] {
    TPDFPageTree* Tree = FState->SelDoc->PageTree();
    // The destination starts with a reference to its page, so without a page tree, or when no
    // reference can be made for DestPage, there is nothing to build on.
    TPDFIndRef* PageRef = Tree ? Tree->CreatePageRef(DestPage) : nullptr;
    if (!PageRef) return 0;
    TPDFArray* Dest = TPDFOutlines(*FState->SelDoc)
                          .CreateDestination(PageRef, Zoom, DestType, XToPoints(Left), YToPoints(Top),
                                             XToPoints(Right), YToPoints(Bottom), true);
    // The array is not attached to anything by this function. Its ID can be passed to
    // NewNamedDestination to give it a name.
    return PDFObjectToID(Dest);
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::GetDestPage(int32_t DestID) {
  // GetDestArray resolves the ID first, so the ID of a named destination or of a dictionary with
  // /D works as well as that of an array.
  return Guard(0, [&] { return TPDFOutlines(*FState->SelDoc).DestPage(GetDestArray(DestID)); });
}

int32_t TZembra::GetDestType(int32_t DestID) {
  // The result is 1 to 8 for a recognised fit type and 0 when the ID does not lead to a usable
  // array.
  return Guard(0, [&] { return DestTypeOf(GetDestArray(DestID)); });
}

double TZembra::GetDestValue(int32_t DestID, int32_t ValueKey) {
  return Guard(0.0, [&] {
    TPDFArray* Dest = GetDestArray(DestID);
    if (!Dest || ValueKey < 1 || ValueKey > 5) return 0.0;
    // The type decides the element. Asking for Zoom (key 5) of an XYZ destination gives element 4,
    // while Zoom of a FitR destination gives -1 and is read as 0.
    const int32_t E = DestValueElement(DestTypeOf(Dest), ValueKey);
    // The index is checked against the real length because an array can be shorter than its type
    // implies. PDF also permits null in place of a number, and AsNumeric then yields no number.
    auto* N = E >= 0 && E < Dest->Count() ? AsNumeric(Dest->GetItem(E)) : nullptr;
    const double V = N ? N->AsDouble() : 0.0;
    switch (ValueKey) {
      case 1:
      case 4:
        return XFromPoints(V);
      case 2:
      case 3:
        return YFromPoints(V);
      default:
        // Key 5 is the one that reaches this case. The array holds the zoom as a factor, so 1.5 is
        // returned as 150.
        return V * 100;
    }
  });
}

int32_t TZembra::SetDestProperties(int32_t DestID, int32_t Zoom, int32_t DestType, double Left, double Top,
                                   double Right, double Bottom) try {
  if (!ZoomInRange(Zoom, 0) || !DestTypeInRange(DestType)) return 0;
  return Guard(0, [&] {
    TPDFArray* Dest = GetDestArray(DestID);
    // Element 0 is the page and has to survive, so an empty array is refused. The loop then
    // deletes from the end down to element 1: [page /XYZ 10 20 1] shrinks to [page].
    if (!Dest || Dest->Count() == 0) return 0;
    while (Dest->Count() > 1) Dest->Delete(Dest->Count() - 1);
    // The new fit name and its values are appended after the page that was kept, so the old ones
    // must be gone by now or they would stand in front.
    AppendDestFit(FState->SelDoc->Structure(), Dest, Zoom, DestType, Left, Top, Right, Bottom);
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetDestValue(int32_t DestID, int32_t ValueKey, double NewValue) {
  return Guard(0, [&] {
    TPDFArray* Dest = GetDestArray(DestID);
    if (!Dest) return 0;
    const int32_t E = DestValueElement(DestTypeOf(Dest), ValueKey);
    auto* N = E >= 0 && E < Dest->Count() ? AsNumeric(Dest->GetItem(E)) : nullptr;
    // A value is changed only where the array already holds a number. A key that the type does not
    // have, a missing element or a null gives 0; SetDestProperties can rebuild the array in that
    // case.
    if (!N) return 0;
    switch (ValueKey) {
      case 1:
      case 4:
        // The number object is changed in place, so whatever shares this array sees the new value.
        N->SetTo(XToPoints(NewValue));
        break;
      case 2:
      case 3:
        N->SetTo(YToPoints(NewValue));
        break;
      default:
        // Other keys found no element and have returned above, so this is the zoom. It is the
        // reverse of GetDestValue: 150 is stored as 1.5.
        N->SetTo(NewValue / 100);
        break;
    }
    return 1;
  });
}

WideString TZembra::GetDestName(int32_t DestID) try {
  auto* O = FromID<TPDFObject>(DestID);
  if (!O || O->FOwner != FState->SelDoc->Structure()) return WideString();
  // The value is read as it stands, without following or looking it up. An ID that stands for an
  // array, a dictionary or a reference therefore gives an empty string.
  if (auto* N = AsName(O)) return AnsiToWide(N->FValue);
  if (auto* S = AsString(O)) return AnsiToWide(S->AsString());
  return WideString();
} catch (...) {
  return GuardFailure(WideString());
}

int32_t TZembra::GetNamedDestination(const WideString& DestName) {
  return Guard(0, [&] {
    // What comes back is the object the name stands for, not the name itself; if none is found the
    // ID is 0.
    return PDFObjectToID(TPDFOutlines(*FState->SelDoc).GetNamedDestination(WideToAnsi(DestName)));
  });
}

int32_t TZembra::NewNamedDestination(const WideString& DestName, int32_t DestID) {
  return Guard(0, [&] {
    // The source is resolved to its array first, so the new name is tied to the array itself even
    // if DestID stood for another name.
    TPDFArray* Dest = GetDestArray(DestID);
    if (!Dest) return 0;
    return TPDFOutlines(*FState->SelDoc).NewNamedDestination(WideToAnsi(DestName), Dest) ? 1 : 0;
  });
}

int32_t TZembra::SetOpenActionDestination(int32_t OpenPage, int32_t Zoom) try {
  // The limits match SetOutlineDestinationZoom: -2 to 6400, tested before the document is changed.
  if (!ZoomInRange(Zoom, -2)) return 0;
  return Guard(0, [&] { return TPDFOutlines(*FState->SelDoc).SetOpenActionDestination(OpenPage, Zoom) ? 1 : 0; });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetOpenActionDestinationFull(int32_t OpenPage, int32_t Zoom, int32_t DestType, double Left,
                                              double Top, double Right, double Bottom) try {
  // Both checks come before any conversion. A zoom of -1, accepted by SetOpenActionDestination, is
  // refused here, and so is a fit type of 0 or 9.
  if (!ZoomInRange(Zoom, 0) || !DestTypeInRange(DestType)) return 0;
  return Guard(0, [&] {
    // Left and Right follow the X axis, Top and Bottom the Y axis, as in the other functions that
    // take a full destination.
    const double L = XToPoints(Left), T = YToPoints(Top), R = XToPoints(Right), B = YToPoints(Bottom);
    return TPDFOutlines(*FState->SelDoc).SetOpenActionDestinationFull(OpenPage, Zoom, DestType, L, T, R, B) ? 1 : 0;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::GetOpenActionDestination() {
  // A null result becomes 0. Otherwise the ID works with the GetDest functions, which look it up
  // under the same base type.
  return Guard(0, [&] { return PDFObjectToID(TPDFOutlines(*FState->SelDoc).GetOpenActionDestination()); });
}

}  // namespace zembra
