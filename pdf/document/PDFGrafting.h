// Grafting one document's outline and form onto another's: the pieces that
// merging loaded documents and merging files object by object share.
//
// A merge renumbers the objects of the document it takes in (or copies them
// under new numbers), so every reference taken over from it goes through a
// mapping the caller gives; values are copied by text, so no object is ever
// shared by two structures.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "pdf/core/PDFObjects.h"

namespace zembra {

class TPDFDocument;
class TSmartPDFDocument;

// ---------------------------------------------------------------------------
// Forms

// A reference of the source document as the target names it (number and
// generation); false leaves the reference out.
using TGraftRefMap = std::function<bool(const TPDFIndRef& ARef, int32_t& ANum, int32_t& AGen)>;
// A value of the source made anew in the target, its references named as the
// target names them.
using TGraftCopy = std::function<TPDFObject*(TPDFObject* AValue)>;

// Adds form AFromForm of loaded document AFrom to form AIntoForm of AInto: the references of
// its /Fields and /CO (through AMap), the fonts of its /DR that AIntoForm's
// /DR does not name yet (through ACopy; a font AIntoForm already names keeps
// its own), and NeedAppearances when AFromForm needs them. AIntoForm's
// /Fields, /CO, /DR and font dictionary are made when missing.
void GraftForm(TPDFDocument& AInto, TPDFDictionary* AIntoForm, TPDFDocument& AFrom, TPDFDictionary* AFromForm,
               const TGraftRefMap& AMap, const TGraftCopy& ACopy);

// The same for two files merged object by object: AFrom's form (when it has
// one) into AInto's, AFrom's objects numbered AOffset higher in the output.
// AInto must have a form (TSmartPDFDocument::AddAcroForm); every object it
// changes is registered, so that the change is written.
void GraftForm(TSmartPDFDocument& AInto, TSmartPDFDocument& AFrom, int32_t AOffset);

// ---------------------------------------------------------------------------
// Outlines

// The items of one outline chain, from AFirst along /Next: each object once
// (a repeated number ends the chain), at most ALimit + 1 of them; an item
// AResolve finds no dictionary for is listed and ends the chain, and so does
// an item AStop (when given) answers true for, which is not listed. Merging
// and the outline model walk every sibling chain through it.
std::vector<TPDFIndRef*> OutlineChain(TPDFIndRef* AFirst, int32_t ALimit,
                                      const std::function<TPDFDictionary*(TPDFIndRef*)>& AResolve,
                                      const std::function<bool(TPDFIndRef*)>& AStop = {});

// Links the top-level outline items of documents merged one after another
// into one chain under one root: the target's own root when it has an
// outline, else the root of the first document appended that has one.
// Every appended document's objects are numbered its offset higher in the
// output; the target's keep their numbers.
//
// Merging files writes each appended document out before the next is read.
// Its objects that a later document still changes (an adopted root, the
// current last item) are then skipped by the writer and held here as copies
// with output numbers (Hold), and written once final (by Append, or Finish).
//
// A held object is handed over with its number and its references as the
// offsets make them; null stands for the null object.
using THeldObjectWriter = std::function<void(int32_t ANum, TPDFObject* AObject)>;

class TOutlineSplicer {
 public:
  // AWriter takes the held objects. Without one nothing is held: one
  // document is appended, and both stay open until they are written.
  TOutlineSplicer(TSmartPDFDocument& ATarget, THeldObjectWriter AWriter);
  TOutlineSplicer(const TOutlineSplicer&) = delete;
  TOutlineSplicer& operator=(const TOutlineSplicer&) = delete;

  // Links ASource's items after the chain so far. ASkip gets the numbers (in
  // ASource) of the objects Hold keeps back from the writer.
  void Append(TSmartPDFDocument& ASource, int32_t AOffset, std::unordered_set<int32_t>& ASkip);
  // Once ASource's other objects are written: keeps copies of the objects
  // the last Append put in ASkip.
  void Hold(TSmartPDFDocument& ASource, int32_t AOffset);
  // Writes what is still held.
  void Finish();

 private:
  struct TOutNum {
    int32_t Num = 0;
    int32_t Gen = 0;
  };
  // Writes the held last item, whose /Next is now final.
  void FlushLast();

  TSmartPDFDocument& FTarget;
  THeldObjectWriter FWriter;
  bool FHaveRoot = false;
  // Whether the root and the last item are objects of the target (else held
  // copies, or objects of a document not written yet).
  bool FRootInTarget = false;
  bool FLastInTarget = false;
  TOutNum FRoot;
  TOutNum FLast;
  TPDFStructure FHeld;
  TPDFDictionary* FHeldRoot = nullptr;
  TPDFDictionary* FHeldLast = nullptr;
  // What the last Append left for Hold (references of that source).
  TPDFIndRef* FAdoptedRoot = nullptr;
  TPDFIndRef* FNewLast = nullptr;
};

}  // namespace zembra
