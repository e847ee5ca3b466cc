// Optional content operations: the selected document's groups (layers), their
// visibility and printability, its configurations with their states, locks
// and /Order trees, and making captured pages, content streams, images and
// form fields belong to a group.
#include "pdf/content/PDFCapturedPage.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

// A reference made for one operation in the document's structure; it is
// given back when the operation ends (unless something came to hold it).
class TTempRef {
 public:
  // The structure is taken from the document once, so the destructor removes the reference from
  // the same structure that made it, even if another document gets selected in between.
  TTempRef(TPDFDocument* ADoc, int32_t AObjNum, int32_t AGenNum)
      : FStructure(ADoc->Structure()), FRef(FStructure->NewIndirectRef(AObjNum, AGenNum)) {}
  ~TTempRef() { FStructure->RemoveObject(FRef); }
  // Two copies would both remove the same reference on destruction, so copying is ruled out.
  TTempRef(const TTempRef&) = delete;
  TTempRef& operator=(const TTempRef&) = delete;
  // The pointer is meant for use while this object lives. Code below that stores a reference in
  // the document makes a fresh one from its numbers instead of storing this one.
  TPDFIndRef* Get() const { return FRef; }

 private:
  TPDFStructure* FStructure;
  TPDFIndRef* FRef;
};

}  // namespace

// ===========================================================================
// Identifiers of object references

int32_t TZembra::ObjectRefToID(int32_t AObjNum, int32_t AGenNum) {
  const TPDFDocument* Doc = FState->SelDoc;
  // The key joins document, object number and generation, so object 12 0 of two open documents
  // gets two slots. Looking up an unknown key inserts an empty slot, which the next line fills.
  auto& Slot = FState->ObjectRefs[{Doc, AObjNum, AGenNum}];
  if (!Slot) Slot = std::make_unique<TZembraState::TObjectRef>(TZembraState::TObjectRef{Doc, AObjNum, AGenNum});
  // What gets registered is the address of the heap object in the slot. It stays put while the map
  // grows, and asking again for the same object hands over the same address.
  return ObjectToID(Slot.get(), Doc);
}

bool TZembra::ObjectRefFromID(int32_t AID, int32_t& AObjNum, int32_t& AGenNum) const {
  const auto* Ref = FromID<TZembraState::TObjectRef>(AID);
  // Object numbers mean something only within one document, so an ID made while another document
  // was selected is refused. On failure the two output parameters are left untouched.
  if (!Ref || Ref->Doc != FState->SelDoc) return false;
  AObjNum = Ref->ObjNum;
  AGenNum = Ref->GenNum;
  return true;
}

// ===========================================================================
// Groups

int32_t TZembra::NewOptionalContentGroup(const WideString& GroupName) {
  return Guard(0, [&] {
    TPDFDocument* Doc = FState->SelDoc;
    // Optional content came with PDF 1.5, so a document at 1.4 is raised to 1.5 before the group
    // is made, while one at 1.7 keeps its version.
    if (Doc->Version() < "1.5") Doc->SetVersion("1.5");
    TPDFIndRef* Ref = Doc->NewOCG(GroupName);
    // The ID is built from the numbers of the new object, not from the address of this reference.
    // Any other reference to the same group therefore leads to the same slot. A result of 0 means
    // no group was made.
    return Ref ? ObjectRefToID(Ref->ObjNum, Ref->GenNum) : 0;
  });
}

int32_t TZembra::OptionalContentGroupCount() {
  return Guard(0, [&] { return FState->SelDoc->OCGCount(); });
}

int32_t TZembra::GetOptionalContentGroupID(int32_t Index) {
  return Guard(0, [&] {
    TPDFIndRef* Ref = FState->SelDoc->OCGRef(Index);
    // This goes through the same table as NewOptionalContentGroup, so a group found by index and
    // the same group just created share one slot.
    return Ref ? ObjectRefToID(Ref->ObjNum, Ref->GenNum) : 0;
  });
}

WideString TZembra::GetOptionalContentGroupName(int32_t OptionalContentGroupID) {
  return Guard(WideString(), [&]() -> WideString {
    int32_t ObjNum = 0, GenNum = 0;
    // The functions that take a group ID begin this way: the ID is turned back into object
    // numbers, and an ID that does not resolve in the selected document ends the call before the
    // document is touched.
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return WideString();
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    // The name is read before GroupRef goes out of scope, so the temporary reference still exists
    // during the lookup.
    return FState->SelDoc->OCGName(Group);
  });
}

int32_t TZembra::SetOptionalContentGroupVisible(int32_t OptionalContentGroupID, int32_t Visible) {
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    // Just the value 1 counts as visible; 0, 2 or -1 hide the group. The result tells whether the
    // change was accepted, not whether the group is now visible.
    return FState->SelDoc->SetOCGVisible(Group, Visible == 1) ? 1 : 0;
  });
}

int32_t TZembra::GetOptionalContentGroupVisible(int32_t OptionalContentGroupID) {
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    // A result of 0 covers both a hidden group and an ID that did not resolve, so a caller who
    // needs the difference must check the ID by other means.
    return FState->SelDoc->GetOCGVisible(Group) ? 1 : 0;
  });
}

int32_t TZembra::SetOptionalContentGroupPrintable(int32_t OptionalContentGroupID, int32_t Printable) {
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    // As with visibility, 1 is the sole value that turns printing on, and the result reports
    // success rather than the new setting.
    return FState->SelDoc->SetOCGPrintable(Group, Printable == 1) ? 1 : 0;
  });
}

int32_t TZembra::GetOptionalContentGroupPrintable(int32_t OptionalContentGroupID) {
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    // Here too 0 stands for "not printable" as well as for an unresolved ID.
    return FState->SelDoc->GetOCGPrintable(Group) ? 1 : 0;
  });
}

int32_t TZembra::DeleteOptionalContentGroup(int32_t OptionalContentGroupID) {
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    // The ID is resolved against the selected document first, so an ID from another document
    // cannot delete a group here that happens to have the same object number.
    return FState->SelDoc->DeleteOCG(Group) ? 1 : 0;
  });
}

// ===========================================================================
// Content that belongs to a group

int32_t TZembra::SetCapturedPageOptional(int32_t CaptureID, int32_t OptionalContentGroupID) {
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    auto* Capture = FromID<TPDFCapturedPage>(CaptureID);
    // The capture must belong to the selected document, because the group's object numbers are
    // valid only there. The null test comes first since the later tests use the pointer.
    if (!Capture || !FState->SelDoc->HasCapturedPage(Capture) || !Capture->XObject) return 0;
    // The /OC entry goes into the dictionary of a form XObject, which is a stream, so a reference
    // that leads to anything else ends the call.
    TPDFStream* Form = AsStream(Capture->XObject->Obj());
    if (!Form) return 0;
    // A new reference is stored because Group is the temporary one that GroupRef gives back at the
    // end of this call, while the entry has to stay in the document.
    Form->Dictionary()->Add("OC", FState->SelDoc->Structure()->NewIndirectRef(Group->ObjNum, Group->GenNum));
    return 1;
  });
}

int32_t TZembra::SetContentStreamOptional(int32_t OptionalContentGroupID) {
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    TPDFDocument* Doc = FState->SelDoc;
    TPDFPageTree* Tree = Doc->PageTree();
    // The page tree, a current page and at least one layer are needed. They are tested before
    // UseOCG, so a call refused here has not touched the page.
    if (!Tree || !Tree->PageDict() || Tree->Layer() < 1) return 0;
    // Page content cannot hold an indirect reference, so marked content names its group through
    // the page's resources. UseOCG yields that name, without a slash, since the slash is added
    // below.
    const ByteString Name = Tree->UseOCG(Doc->Structure()->NewIndirectRef(Group->ObjNum, Group->GenNum));
    if (Name.empty()) return 0;
    // With the name OC1, content "0 0 9 9 re f" becomes "q /OC /OC1 BDC 0 0 9 9 re f EMC Q ". The
    // old content is extracted before SetContent replaces it. The q and Q pair keeps graphics
    // state changes inside the wrapped part, and the spaces keep the operators from running into
    // neighbouring content.
    Tree->SetContent("q /OC /" + Name + " BDC " + Tree->ExtractContent() + " EMC Q ");
    Tree->SetLayer(Tree->Layer());
    // The painter is notified last, when the wrapped content is in place; a page may have no
    // painter.
    if (Tree->Painter()) Tree->Painter()->ChangeAll();
    return 1;
  });
}

int32_t TZembra::SetImageOptional(int32_t OptionalContentGroupID) {
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    // There is no image ID here: the call works on the image selected at the moment, and without
    // one it returns 0.
    TPDFImage* Image = FState->SelImage;
    if (!Image) return 0;
    // The image gets its own reference, which outlives the temporary Group.
    Image->SetOCG(FState->SelDoc->Structure()->NewIndirectRef(Group->ObjNum, Group->GenNum));
    return 1;
  });
}

int32_t TZembra::SetFormFieldOptional(int32_t Index, int32_t OptionalContentGroupID) {
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    TPDFDocument* Doc = FState->SelDoc;
    // Both tests precede the use of FAcroForm, so a document without a form gives 0.
    if (!Doc->HasFormData() || !Doc->FAcroForm) return 0;
    // Callers count fields from 1 and the form counts from 0, so Index 1 asks for GetField(0).
    TPDFField* Field = Doc->FAcroForm->GetField(Index - 1);
    TPDFDictionary* Dict = Field ? Field->SourceDict() : nullptr;
    if (!Dict) return 0;
    // The widgets: the field's own dictionary when it has no
    // kids, else each kid.
    TPDFStructure* S = Doc->Structure();
    // A field without /Kids is merged with its single widget, so its own dictionary takes the /OC
    // entry.
    TPDFArray* Kids = Dict->ArrayFor("Kids");
    if (!Kids) {
      Dict->Add("OC", S->NewIndirectRef(Group->ObjNum, Group->GenNum));
      return 1;
    }
    // Entries that are not dictionaries are skipped. Each kid gets a reference of its own: three
    // widgets mean three new references to the same group. The call reports 1 even when the array
    // is empty.
    for (int32_t I = 0; I < Kids->Count(); ++I)
      if (TPDFDictionary* Kid = Kids->DictAt(I)) Kid->Add("OC", S->NewIndirectRef(Group->ObjNum, Group->GenNum));
    return 1;
  });
}

// ===========================================================================
// Configurations

int32_t TZembra::GetOptionalContentConfigCount() {
  return Guard(0, [&] { return FState->SelDoc->GetOptionalContentConfigCount(); });
}

int32_t TZembra::GetOptionalContentConfigState(int32_t OptionalContentConfigID, int32_t OptionalContentGroupID) {
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    // The state comes back as the document gives it. SetOptionalContentConfigState accepts 1 to 3,
    // so the 0 returned for an unresolved group is none of the states that can be set.
    return FState->SelDoc->GetOptionalContentConfigState(OptionalContentConfigID, Group);
  });
}

int32_t TZembra::SetOptionalContentConfigState(int32_t OptionalContentConfigID, int32_t OptionalContentGroupID,
                                               int32_t NewState) try {
  // States 1, 2 and 3 are accepted; 0 or 4 ends the call before the group ID is even looked up.
  if (NewState < 1 || NewState > 3) return 0;
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    return FState->SelDoc->SetOptionalContentConfigState(OptionalContentConfigID, Group, NewState) ? 1 : 0;
  });
} catch (...) {
  // The function-level handler also covers the code outside Guard and ends in the same failure
  // value, 0.
  return GuardFailure(0);
}

int32_t TZembra::GetOptionalContentConfigLocked(int32_t OptionalContentConfigID, int32_t OptionalContentGroupID) {
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    // The lock belongs to the pair of configuration and group, so the same group may be locked in
    // one configuration and free in another. An unresolved group ID also gives 0.
    return FState->SelDoc->GetOptionalContentConfigLocked(OptionalContentConfigID, Group) ? 1 : 0;
  });
}

int32_t TZembra::SetOptionalContentConfigLocked(int32_t OptionalContentConfigID, int32_t OptionalContentGroupID,
                                                int32_t NewLocked) try {
  // This is stricter than the visibility and print flags: 2 is refused here instead of being taken
  // as "off".
  if (NewLocked != 0 && NewLocked != 1) return 0;
  return Guard(0, [&]() -> int32_t {
    int32_t ObjNum = 0, GenNum = 0;
    if (!ObjectRefFromID(OptionalContentGroupID, ObjNum, GenNum)) return 0;
    const TTempRef GroupRef(FState->SelDoc, ObjNum, GenNum);
    TPDFIndRef* Group = GroupRef.Get();
    // After the check above NewLocked is 0 or 1, so the comparison merely turns it into a bool.
    return FState->SelDoc->SetOptionalContentConfigLocked(OptionalContentConfigID, Group, NewLocked == 1) ? 1 : 0;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::GetOptionalContentConfigOrderCount(int32_t OptionalContentConfigID) {
  // The item functions below take the same configuration ID together with an ItemIndex, so one
  // index used in all of them describes one entry of the /Order tree.
  return Guard(0, [&] { return FState->SelDoc->GetOptionalContentConfigOrderCount(OptionalContentConfigID); });
}

int32_t TZembra::GetOptionalContentConfigOrderItemID(int32_t OptionalContentConfigID, int32_t ItemIndex) {
  return Guard(0, [&] {
    // Entries of /Order can be plain labels instead of groups. When no reference comes back the
    // result is 0, and the label and type functions tell more about the entry.
    TPDFIndRef* Ref = FState->SelDoc->GetOptionalContentConfigOrderItemOCG(OptionalContentConfigID, ItemIndex);
    return Ref ? ObjectRefToID(Ref->ObjNum, Ref->GenNum) : 0;
  });
}

WideString TZembra::GetOptionalContentConfigOrderItemLabel(int32_t OptionalContentConfigID, int32_t ItemIndex) {
  return Guard(WideString(), [&] {
    return FState->SelDoc->GetOptionalContentConfigOrderItemLabel(OptionalContentConfigID, ItemIndex);
  });
}

int32_t TZembra::GetOptionalContentConfigOrderItemLevel(int32_t OptionalContentConfigID, int32_t ItemIndex) {
  // The tree is read as a flat list, and the level is what lets a caller rebuild the nesting.
  return Guard(
      0, [&] { return FState->SelDoc->GetOptionalContentConfigOrderItemLevel(OptionalContentConfigID, ItemIndex); });
}

int32_t TZembra::GetOptionalContentConfigOrderItemType(int32_t OptionalContentConfigID, int32_t ItemIndex) {
  return Guard(
      0, [&] { return FState->SelDoc->GetOptionalContentConfigOrderItemType(OptionalContentConfigID, ItemIndex); });
}

}  // namespace zembra
