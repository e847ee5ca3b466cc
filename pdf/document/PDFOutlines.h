// The document outline (bookmarks) and the destinations that outline items,
// links, named destinations and the open action point to.
//
// The outline is kept only as the document's own objects: the catalog's
// /Outlines dictionary and one indirect dictionary per item, linked by
// /Parent, /First, /Last, /Prev and /Next and counted by /Count. There is no
// tree in memory; TPDFOutlines walks and edits those dictionaries and keeps
// no state, so one may be made for each call.
//
// Files are not trusted: every walk over /First, /Next and /Parent keeps a
// visited set and stops after as many items as the document has objects, so
// cycles and absurd /Count values end walks instead of looping; an item is
// never moved under itself or one of its descendants. Values replaced here are
// taken out of their dictionaries but stay alive with the document, so that
// an engine identifier handed out for them never points at freed memory.
#pragma once

#include <cstdint>
#include <functional>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFDocument;

// Destination fit types, as the engine numbers them.
enum TPDFDestType : int32_t {
  dtXYZ = 1, dtFit = 2, dtFitH = 3, dtFitV = 4, dtFitR = 5, dtFitB = 6, dtFitBH = 7, dtFitBV = 8
};

// The name of a fit type (1 .. 8); empty for any other code.
ByteString DestTypeName(int32_t ADestType);
// The code of a fit-type name; 0 for an unknown name.
int32_t DestTypeCode(const ByteString& AName);
// Appends the fit name and its numbers to ADest by ADestType (zoom written as
// AZoom / 100 for XYZ); nothing for an unknown code.
void AppendDestFit(TPDFStructure* AStructure, TPDFArray* ADest, int32_t AZoom, int32_t ADestType, double ALeft,
                   double ATop, double ARight, double ABottom);
// A file name in the path form of file specifications: C:\Docs\a.pdf becomes
// /C/Docs/a.pdf; names without ":" and "\" are kept.
ByteString FileSpecPathForm(const ByteString& AFileName);

class TPDFOutlines {
 public:
  explicit TPDFOutlines(TPDFDocument& ADoc);

  // The catalog's /Outlines reference, made (an empty indirect dictionary)
  // when missing or of another /Type; a root written directly in the catalog
  // is moved into an indirect object with its items. Nil without a catalog.
  TPDFIndRef* OutlineRoot();

  // ---- Items (a nil AParentRef means the top level)
  TPDFIndRef* NewOutline(TPDFIndRef* AParentRef, const WideString& ATitle, int32_t ADestPage,
                         double ADestPosition);
  TPDFIndRef* NewStaticOutline(TPDFIndRef* AParentRef, const WideString& ATitle);
  // Items reachable in pre-order from the root (the root not counted).
  int32_t OutlineCount();
  // The item at pre-order position AIndex (from 1); nil outside.
  TPDFIndRef* GetOutlineFromIndex(int32_t AIndex);
  TPDFIndRef* FirstOutline();
  TPDFIndRef* FirstChildOutline(TPDFIndRef* AOutlineRef);
  TPDFIndRef* NextOutline(TPDFIndRef* AOutlineRef);
  TPDFIndRef* PrevOutline(TPDFIndRef* AOutlineRef);
  TPDFIndRef* ParentOutline(TPDFIndRef* AOutlineRef);

  WideString OutlineTitle(TPDFIndRef* AOutlineRef);
  void SetOutlineTitle(TPDFIndRef* AOutlineRef, const WideString& ANewTitle);
  void SetOutlineColor(TPDFIndRef* AOutlineRef, double ARed, double AGreen, double ABlue);
  double GetOutlineColor(TPDFIndRef* AOutlineRef, int32_t AColorComponent);
  void SetOutlineStyle(TPDFIndRef* AOutlineRef, bool AItalic, bool ABold);
  bool OutlineIsBold(TPDFIndRef* AOutlineRef);
  bool OutlineIsItalic(TPDFIndRef* AOutlineRef);
  void OpenOutline(TPDFIndRef* AOutlineRef);
  void CloseOutline(TPDFIndRef* AOutlineRef);
  // Unlinks the item (its subtree stays as unreferenced objects).
  bool RemoveOutline(TPDFIndRef* AOutlineRef);
  // Puts the item, with its subtree, before or after ASiblingRef. False, with
  // nothing changed, when either is no dictionary, when both are the same
  // item, or when the sibling lies in the item's own subtree.
  bool MoveOutline(TPDFIndRef* AOutlineRef, TPDFIndRef* ASiblingRef, bool ABefore);

  // ---- Destinations and actions of items
  void SetOutlineDest(TPDFIndRef* AOutlineRef, int32_t ADestPage, double ADestPosition, int32_t AZoom);
  void SetOutlineDestFull(TPDFIndRef* AOutlineRef, int32_t ADestPage, int32_t AZoom, int32_t ADestType,
                          double ALeft, double ATop, double ARight, double ABottom);
  void SetOutlineNamedDest(TPDFIndRef* AOutlineRef, const ByteString& ADestName);
  TPDFObject* GetOutlineDest(TPDFIndRef* AOutlineRef);
  // Page number (from 1) of the item's target; 0 when none.
  int32_t GetOutlinePage(TPDFIndRef* AOutlineRef);
  TPDFDictionary* GetOutlineAction(TPDFIndRef* AOutlineRef);
  void CloneOutlineAction(TPDFIndRef* AOutlineRef);
  void SetOutlineJS(TPDFIndRef* AOutlineRef, const WideString& AJavaScript);
  WideString GetOutlineJS(TPDFIndRef* AOutlineRef);
  void SetOutlineWebLink(TPDFIndRef* AOutlineRef, const ByteString& ALink);
  ByteString GetOutlineWebLink(TPDFIndRef* AOutlineRef);
  void SetOutlineOpenFile(TPDFIndRef* AOutlineRef, const ByteString& AFileName);
  ByteString GetOutlineOpenFile(TPDFIndRef* AOutlineRef);
  void SetOutlineRemoteDestination(TPDFIndRef* AOutlineRef, const ByteString& AFileName, int32_t AOpenPage,
                                   int32_t AZoom, int32_t ADestType, double ALeft, double ATop, double ARight,
                                   double ABottom, bool ANewWindow);

  // ---- Destinations
  // [ATargetPage fit ...]; made an indirect object when ACreateReference.
  TPDFArray* CreateDestination(TPDFObject* ATargetPage, int32_t AZoom, int32_t ADestType, double ALeft,
                               double ATop, double ARight, double ABottom, bool ACreateReference);
  bool SetOpenActionDestination(int32_t APage, int32_t AZoom);
  bool SetOpenActionDestinationFull(int32_t APage, int32_t AZoom, int32_t ADestType, double ALeft, double ATop,
                                    double ARight, double ABottom);
  TPDFArray* GetOpenActionDestination();
  TPDFObject* GetNamedDestination(const ByteString& ADestName);
  // True when the name is new; an existing name is pointed at ADest and
  // answers false.
  bool NewNamedDestination(const ByteString& ADestName, TPDFArray* ADest);
  ByteString GetDestName(TPDFArray* ADest);
  TPDFArray* GetAnnotDest(TPDFIndRef* AAnnotRef);
  // The page number (from 1) a destination array names: a page number k
  // (repaired into a reference when page k + 1 exists) or a page reference;
  // 0 when it names none.
  int32_t DestPage(TPDFArray* ADest);

  // The pre-order walk every reader shares: AVisit gets each item once (the
  // root not included) with its depth (1 for the top level) and answers
  // false to stop.
  void Walk(const std::function<bool(TPDFIndRef* ARef, TPDFDictionary* AItem, int32_t ADepth)>& AVisit);

 private:
  TPDFDictionary* Catalog();
  TPDFDictionary* ItemDict(TPDFIndRef* ARef);
  TPDFIndRef* NewRef(const TPDFIndRef* ARef);
  // Removes AKey (the value stays alive) and adds AValue at the end.
  void Put(TPDFDictionary* ADict, const ByteString& AKey, TPDFObject* AValue);
  void PutRef(TPDFDictionary* ADict, const ByteString& AKey, const TPDFIndRef* ARef);
  // Adds ADelta to the magnitude of /Count of AStart and of every item above
  // it (a negative count keeps its sign); in place or moved to the end.
  void AdjustCounts(TPDFIndRef* AStart, double ADelta, bool AMoveToEnd);
  // Unlinks an item from its siblings and parent and lowers the counts.
  void Detach(TPDFIndRef* ARef, TPDFDictionary* AItem, bool AKeepChildren);
  TPDFIndRef* AddItem(TPDFIndRef* AParentRef, const WideString& ATitle, TPDFArray* ADest);
  TPDFDictionary* ActionOf(TPDFDictionary* AItem);
  // The item's reusable action dictionary (a new indirect one when it has none).
  TPDFDictionary* OwnAction(TPDFDictionary* AItem);
  TPDFArray* DestArrayForPage(int32_t ADestPage);
  // Most items a walk visits: one per object of the document.
  int32_t WalkLimit() const;

  TPDFDocument& FDoc;
  TPDFStructure* FStructure;
};

}  // namespace zembra
