// Grafting outlines and forms. See PDFGrafting.h.
#include "pdf/document/PDFGrafting.h"

#include <type_traits>
#include <utility>
#include <vector>

#include "pdf/document/PDFDocument.h"
#include "pdf/document/SmartPDFDocument.h"

namespace zembra {

namespace {

// How a graft reads and changes one document's objects: a loaded document
// changes its objects in place; a document read object by object has to be
// told which objects changed, so that they are written.
class TGraftObjects {
 public:
  TGraftObjects() = default;
  TGraftObjects(const TGraftObjects&) = delete;
  TGraftObjects& operator=(const TGraftObjects&) = delete;
  virtual ~TGraftObjects() = default;
  // Where the document's new values are made.
  virtual TPDFStructure& Values() = 0;
  // AValue, or the object its reference names (one reference followed).
  virtual TPDFObject* Follow(TPDFObject* AValue) = 0;
  // AObject, the object numbered ANum, was changed.
  virtual void Changed(int32_t ANum, TPDFObject* AObject) = 0;
  // Typed reads of ADict, references resolved as Follow resolves them.
  TPDFLookup Lookup(const TPDFDictionary* ADict) const { return TPDFLookup(ADict, &FResolve); }

 private:
  // The lambda captures this, so a copied object would resolve through the one it was copied from;
  // that is why copying is deleted. Lookup passes the address of this member, so a lookup must not
  // outlive its TGraftObjects.
  TPDFFindObjectEvent FResolve = [this](TPDFIndRef* R) { return Follow(R); };
};

class TLoadedObjects final : public TGraftObjects {
 public:
  explicit TLoadedObjects(TPDFDocument& ADoc) : FDoc(ADoc) {}
  TPDFStructure& Values() override { return *FDoc.Structure(); }
  // The qualified name is needed: a plain Follow would find this method and recurse without end.
  TPDFObject* Follow(TPDFObject* AValue) override { return zembra::Follow(AValue); }
  void Changed(int32_t, TPDFObject*) override {}

 private:
  TPDFDocument& FDoc;
};

class TDirectObjects final : public TGraftObjects {
 public:
  explicit TDirectObjects(TSmartPDFDocument& ADoc) : FDoc(ADoc) {}
  TPDFStructure& Values() override { return *FDoc.LocalStructure(); }
  TPDFObject* Follow(TPDFObject* AValue) override {
    if (auto* R = AsIndRef(AValue)) return FDoc.GetObject(R->ObjNum, nullptr);
    return AValue;
  }
  void Changed(int32_t ANum, TPDFObject* AObject) override { FDoc.ReplaceObject(ANum, AObject); }

 private:
  TSmartPDFDocument& FDoc;
};

// The value under AKey of AHolder as a T (one reference followed), told as
// changed when it is an object of its own, since the caller changes it; a
// new empty one when it is missing or of another kind.
template <class T>
T* MemberToChange(TGraftObjects& AObjects, TPDFDictionary* AHolder, const char* AKey) {
  // The entry is kept unresolved here, because the object number for Changed can only be read from
  // the reference itself.
  TPDFObject* V = AHolder->EntryFor(AKey);
  T* Member = nullptr;
  if constexpr (std::is_same_v<T, TPDFArray>)
    Member = AsArray(AObjects.Follow(V));
  else
    Member = AsDictionary(AObjects.Follow(V));
  if (Member) {
    // A member stored directly inside AHolder has no number to report, so the caller must see to
    // it that AHolder itself is told as changed.
    if (auto* R = AsIndRef(V)) AObjects.Changed(R->ObjNum, Member);
    return Member;
  }
  if constexpr (std::is_same_v<T, TPDFArray>)
    Member = AObjects.Values().NewArray();
  else
    Member = AObjects.Values().NewDictionary();
  AHolder->PurgeKey(AKey);
  AHolder->Add(AKey, Member);
  return Member;
}

// Merges in place, in three steps: the field references and calculation order are appended through
// AMap, NeedAppearances is carried over, then missing fonts are copied through ACopy. A null form
// on either side leaves both untouched.
void GraftFormObjects(TGraftObjects& AInto, TPDFDictionary* AIntoForm, TGraftObjects& AFrom, TPDFDictionary* AFromForm,
                      const TGraftRefMap& AMap, const TGraftCopy& ACopy) {
  if (!AIntoForm || !AFromForm) return;
  TPDFStructure& S = AInto.Values();
  for (const char* Key : {"Fields", "CO"}) {
    auto* From = AFrom.Lookup(AFromForm).ArrayFor(Key);
    if (!From) continue;
    TPDFArray* Into = MemberToChange<TPDFArray>(AInto, AIntoForm, Key);
    for (int32_t I = 0; I < From->Count(); ++I) {
      auto* R = AsIndRef(From->GetItem(I));
      int32_t Num = 0, Gen = 0;
      // An item that is not a reference, or that AMap refuses, is dropped; the rest keep their
      // order behind the target's own items. The new reference is made by the target's structure
      // with the numbers AMap filled in.
      if (R && AMap(*R, Num, Gen)) Into->Add(S.NewIndirectRef(Num, Gen));
    }
  }
  // The flag is only ever switched on; false or missing in the source leaves the target's setting
  // alone.
  if (AFrom.Lookup(AFromForm).BoolFor("NeedAppearances", false)) AIntoForm->Add("NeedAppearances", S.NewBoolean(true));
  auto* FromDR = AFrom.Lookup(AFromForm).DictFor("DR");
  auto* FromFonts = FromDR ? AFrom.Lookup(FromDR).DictFor("Font") : nullptr;
  if (!FromFonts) return;
  // Reached only once the source is known to have fonts, so no empty DR is created for nothing. DR
  // has to come first because it is the holder of Font.
  TPDFDictionary* IntoDR = MemberToChange<TPDFDictionary>(AInto, AIntoForm, "DR");
  TPDFDictionary* IntoFonts = MemberToChange<TPDFDictionary>(AInto, IntoDR, "Font");
  for (int32_t I = 0; I < FromFonts->Count(); ++I) {
    const TPDFEntry E = FromFonts->GetEntry(I);
    // The target's font wins when both forms use a name: if each has F1, the source's F1 is not
    // copied.
    if (!E.Key || !E.Value || IntoFonts->FindIndexByKeyName(E.Key->FValue) >= 0) continue;
    if (TPDFObject* Copy = ACopy(E.Value)) IntoFonts->Add(E.Key->FValue, Copy);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Forms

void GraftForm(TPDFDocument& AInto, TPDFDictionary* AIntoForm, TPDFDocument& AFrom, TPDFDictionary* AFromForm,
               const TGraftRefMap& AMap, const TGraftCopy& ACopy) {
  TLoadedObjects Into(AInto), From(AFrom);
  GraftFormObjects(Into, AIntoForm, From, AFromForm, AMap, ACopy);
}

void GraftForm(TSmartPDFDocument& AInto, TSmartPDFDocument& AFrom, int32_t AOffset) {
  if (!AInto.AcroFormDict() || !AFrom.AcroFormDict()) return;
  TDirectObjects Into(AInto), From(AFrom);
  TPDFStructure& S = *AInto.LocalStructure();
  // Every reference is accepted and moved by the offset: with AOffset 100, field 12 0 becomes 112
  // 0. This holds only if the source's objects enter the target under numbers raised by the same
  // offset.
  auto Raised = [AOffset](const TPDFIndRef& R, int32_t& Num, int32_t& Gen) {
    Num = R.ObjNum + AOffset;
    Gen = R.GenNum;
    return true;
  };
  // Writing the value out and parsing it again gives a copy made by the target's structure, so
  // shifting its references leaves the source's value unchanged.
  auto Copy = [&](TPDFObject* V) {
    TPDFObject* C = S.Decode(V->Output());
    if (C) C->ShiftIndRef(AOffset);
    return C;
  };
  GraftFormObjects(Into, AInto.AcroFormDict(), From, AFrom.AcroFormDict(), Raised, Copy);
  // Direct members such as Fields were edited inside the form dictionary, so the form is reported
  // once here, after all edits.
  if (TPDFIndRef* R = AInto.AcroFormRef()) AInto.ReplaceObject(R->ObjNum, AInto.AcroFormDict());
}

// ---------------------------------------------------------------------------
// Outlines

std::vector<TPDFIndRef*> OutlineChain(TPDFIndRef* AFirst, int32_t ALimit,
                                      const std::function<TPDFDictionary*(TPDFIndRef*)>& AResolve,
                                      const std::function<bool(TPDFIndRef*)>& AStop) {
  std::vector<TPDFIndRef*> List;
  std::unordered_set<int32_t> Seen;
  TPDFIndRef* R = AFirst;
  // Seen ends a looping chain: 5, 6, 7 and back to 5 yields 5, 6, 7. The size is tested before the
  // push, so up to ALimit + 1 items are returned, and a negative limit gives none.
  while (R && static_cast<int64_t>(List.size()) <= ALimit && Seen.insert(R->ObjNum).second) {
    if (AStop && AStop(R)) break;
    List.push_back(R);
    // An item that does not resolve to a dictionary stays in the list but ends the chain.
    TPDFDictionary* D = AResolve(R);
    R = D ? D->RefFor("Next") : nullptr;
  }
  return List;
}

TOutlineSplicer::TOutlineSplicer(TSmartPDFDocument& ATarget, THeldObjectWriter AWriter)
    : FTarget(ATarget), FWriter(std::move(AWriter)) {
  if (!FTarget.HasOutline()) return;
  std::vector<TPDFIndRef*> Items;
  FTarget.GetTopLevelOutlines(Items);
  TPDFIndRef* R = FTarget.GetOutlineRef();
  FHaveRoot = FRootInTarget = true;
  FRoot = {R->ObjNum, R->GenNum};
  if (!Items.empty()) {
    FLast = {Items.back()->ObjNum, Items.back()->GenNum};
    FLastInTarget = true;
  }
}

// Clearing the pointer makes a second call harmless, so each held item is written at most once.
void TOutlineSplicer::FlushLast() {
  if (FHeldLast && FWriter) FWriter(FLast.Num, FHeldLast);
  FHeldLast = nullptr;
}

// Call Hold for the same source after this, and Finish after the last source. ASkip receives the
// source's own, unraised numbers of the objects that Hold keeps back, since a later Append may
// still change them.
void TOutlineSplicer::Append(TSmartPDFDocument& ASource, int32_t AOffset, std::unordered_set<int32_t>& ASkip) {
  // Cleared before the early returns, so that Hold has nothing to do for a source without
  // outlines.
  FAdoptedRoot = FNewLast = nullptr;
  if (!ASource.HasOutline()) return;
  std::vector<TPDFIndRef*> Items;
  ASource.GetTopLevelOutlines(Items);
  TPDFIndRef* SourceRoot = ASource.GetOutlineRef();
  TPDFDictionary* SourceRootDict = ASource.GetOutlineDict();
  if (Items.empty() || !SourceRoot || !SourceRootDict) return;
  const int32_t B = AOffset;
  TPDFIndRef* First = Items.front();
  TPDFIndRef* Last = Items.back();
  if (!FHaveRoot) {
    // The first outline met gives the root.
    FTarget.SetOutline(SourceRoot, B);
    FHaveRoot = true;
    FRootInTarget = false;
    FRoot = {SourceRoot->ObjNum + B, SourceRoot->GenNum};
    FAdoptedRoot = SourceRoot;
    ASkip.insert(SourceRoot->ObjNum);
  } else {
    // Source objects have their references raised by the offset later, so target numbers are
    // stored lowered: root 7 with offset 100 is stored as -93 and comes out as 7 again.
    ASource.SetOutlineParent(Items, FRoot.Num - B, FRoot.Gen);
    if (FLast.Num > 0) {
      if (auto* FD = AsDictionary(ASource.GetObject(First->ObjNum, nullptr))) {
        FD->PurgeKey("Prev");
        FD->Add("Prev", ASource.LocalStructure()->NewIndirectRef(FLast.Num - B, FLast.Gen));
        ASource.ReplaceObject(First->ObjNum, FD);
      }
      // A held copy already carries target numbers, so First is entered raised here, 12 becoming
      // 112 with offset 100, unlike the lowered Prev above.
      TPDFDictionary* LD = FLastInTarget ? AsDictionary(FTarget.GetObject(FLast.Num, nullptr)) : FHeldLast;
      if (LD) {
        TPDFStructure* Owner = FLastInTarget ? FTarget.LocalStructure() : &FHeld;
        LD->PurgeKey("Next");
        LD->Add("Next", Owner->NewIndirectRef(First->ObjNum + B, First->GenNum));
        if (FLastInTarget) FTarget.ReplaceObject(FLast.Num, LD);
      }
    }
    TPDFDictionary* RD = FRootInTarget ? FTarget.GetOutlineDict() : FHeldRoot;
    if (RD) {
      TPDFStructure* Owner = FRootInTarget ? FTarget.LocalStructure() : &FHeld;
      // Counts add up: 5 in the root and 3 in the source give 8. A root without Count takes the
      // source's number.
      const double Add = SourceRootDict->NumberFor("Count", 0);
      if (auto* C = AsNumeric(RD->EntryFor("Count")))
        C->SetTo(C->AsDouble() + Add);
      else
        RD->Add("Count", Owner->NewNumeric(Add));
      RD->PurgeKey("Last");
      RD->Add("Last", Owner->NewIndirectRef(Last->ObjNum + B, Last->GenNum));
      if (FRootInTarget) FTarget.ReplaceObject(FRoot.Num, RD);
    }
  }
  // The previous last item has its Next by now and will not change again, so it is written before
  // Hold replaces it.
  FlushLast();
  FNewLast = Last;
  ASkip.insert(Last->ObjNum);
}

// The copies live in FHeld, independent of the source. They must be taken after Append, so that
// they include the Parent and Prev it set, and the single shift turns those lowered numbers into
// target numbers.
void TOutlineSplicer::Hold(TSmartPDFDocument& ASource, int32_t AOffset) {
  auto HoldCopy = [&](TPDFIndRef* Ref) -> TPDFDictionary* {
    TPDFObject* O = ASource.GetObject(Ref->ObjNum, nullptr);
    TPDFDictionary* D = nullptr;
    if (O) D = AsDictionary(FHeld.Decode(O->Output()));
    if (D) D->ShiftIndRef(AOffset);
    return D;
  };
  if (FAdoptedRoot) {
    FHeldRoot = HoldCopy(FAdoptedRoot);
    // The number was put in ASkip, so the writer is still told of it, with null for the object.
    if (!FHeldRoot && FWriter) FWriter(FRoot.Num, nullptr);
  }
  if (FNewLast) {
    FLast = {FNewLast->ObjNum + AOffset, FNewLast->GenNum};
    FLastInTarget = false;
    FHeldLast = HoldCopy(FNewLast);
    if (!FHeldLast && FWriter) FWriter(FLast.Num, nullptr);
  }
  FAdoptedRoot = FNewLast = nullptr;
}

// The root goes last because each Append may change its Count and Last. A root that belongs to the
// target is not held and was already passed to ReplaceObject.
void TOutlineSplicer::Finish() {
  FlushLast();
  if (FHeldRoot && FWriter) FWriter(FRoot.Num, FHeldRoot);
  FHeldRoot = nullptr;
}

}  // namespace zembra
