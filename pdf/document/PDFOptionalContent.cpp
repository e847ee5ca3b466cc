// Optional content groups (layers): creating groups in the catalog's
// /OCProperties, their visibility, printability, usage and automatic states
// in the default configuration, and the alternate configurations with their
// /ON, /OFF, /Locked and /Order entries.
//
// A group is found inside an array by the text of its reference ("12 0 R"),
// so a group listed under a second reference object still counts.
#include <unordered_set>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjectAccess.h"

namespace zembra {

namespace {

// Keeps a document's layers in the catalog's /OCProperties dictionary. Each layer is a group
// dictionary listed by reference in /OCGs, while its state lies in the arrays of a configuration:
// membership in /ON, /OFF or /Locked, and position in /Order. Callers hold a group by its
// reference object, and the helpers here compare, add and remove such references. Configurations
// are addressed by number, 1 for /D and higher ones for /Configs. The order tree is flattened into
// a list on each query, so its item numbers hold only while the tree stays the same.
TPDFDictionary* CatalogOf(TPDFDictionary* ATrailer) {
  return ATrailer ? ATrailer->DictFor("Root") : nullptr;
}

TPDFDictionary* OCPropertiesOf(TPDFDictionary* ATrailer) {
  TPDFDictionary* Catalog = CatalogOf(ATrailer);
  return Catalog ? Catalog->DictFor("OCProperties") : nullptr;
}

// /OCProperties /D, following references; nil when either is missing.
TPDFDictionary* DefaultConfigOf(TPDFDictionary* ATrailer) {
  TPDFDictionary* OCP = OCPropertiesOf(ATrailer);
  return OCP ? OCP->DictFor("D") : nullptr;
}

// The match is on the text of the reference, so 12 0 R and 12 1 R are different groups. A null
// array or reference counts as not contained, which lets callers pass the result of ArrayFor
// unchecked.
bool Contains(const TPDFArray* AArray, const TPDFIndRef* ARef) {
  return AArray && ARef && AArray->HasMatchingChild(ARef->Output());
}

// Adds a reference equal to ARef when the array holds none.
void AddRef(TPDFStructure* S, TPDFArray* AArray, const TPDFIndRef* ARef) {
  if (!AArray || !ARef || Contains(AArray, ARef)) return;
  AArray->Add(S->NewIndirectRef(ARef->ObjNum, ARef->GenNum));
}

// The membership test comes first, so a group that is not listed leaves the array untouched, and
// null arguments end here as well.
void RemoveRef(TPDFArray* AArray, TPDFIndRef* ARef) {
  if (Contains(AArray, ARef)) AArray->DeleteObj(ARef, true);
}

// ADict's array under AKey (following a reference), made as a new direct
// empty array when the key is missing; nil when the value is of another kind.
TPDFArray* ArrayOrNew(TPDFStructure* S, TPDFDictionary* ADict, const ByteString& AKey) {
  TPDFObject* V = ADict->EntryFor(AKey);
  if (!V) {
    TPDFArray* A = S->NewArray();
    ADict->Add(AKey, A);
    return A;
  }
  return FollowArray(V);
}

}  // namespace

// ---------------------------------------------------------------------------
// Groups

TPDFIndRef* TPDFDocument::NewOCG(const WideString& GroupName) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return nullptr;
  TPDFStructure* S = FStructure.get();
  TPDFDictionary* OCP = Catalog->DictFor("OCProperties");
  if (!OCP) {
    OCP = S->NewDictionary();
    Catalog->Add("OCProperties", NewObjRef(OCP));
  }
  // /D must be in place before SetOCGAutoState is called below, since that method looks it up from
  // the trailer again and does nothing without it.
  TPDFDictionary* D = OCP->DictFor("D");
  if (!D) {
    D = S->NewDictionary();
    OCP->Add("D", D);
  }
  TPDFArray* OCGs = OCP->ArrayFor("OCGs");
  if (!OCGs) {
    OCGs = S->NewArray();
    OCP->Add("OCGs", OCGs);
  }
  TPDFArray* Order = D->ArrayFor("Order");
  if (!Order) {
    Order = S->NewArray();
    D->Add("Order", Order);
  }
  TPDFDictionary* Group = S->NewDictionary();
  Group->Add("Type", S->NewName("OCG"));
  Group->Add("Name", S->NewTextString(GroupName));
  TPDFIndRef* Ref = NewObjRef(Group);
  if (!Ref) return nullptr;
  // The reference handed back to the caller is the very object stored in /OCGs; /Order gets a
  // second one with the same numbers. No entry in /ON or /OFF is made, so the new group follows
  // the base state and is visible unless that is OFF.
  OCGs->Add(Ref);
  Order->Add(S->NewIndirectRef(Ref->ObjNum, Ref->GenNum));
  SetOCGAutoState(Ref, "View", true);
  SetOCGAutoState(Ref, "Print", true);
  FChanged = true;
  return Ref;
}

int32_t TPDFDocument::OCGCount() {
  TPDFDictionary* OCP = OCPropertiesOf(FTrailer);
  TPDFArray* OCGs = OCP ? OCP->ArrayFor("OCGs") : nullptr;
  return OCGs ? OCGs->Count() : 0;
}

// Index runs from 1 to OCGCount(): with three groups, Index 3 reads item 2. Outside that range the
// answer is nil, as it is for an item stored as something other than a reference.
TPDFIndRef* TPDFDocument::OCGRef(int32_t Index) {
  TPDFDictionary* OCP = OCPropertiesOf(FTrailer);
  TPDFArray* OCGs = OCP ? OCP->ArrayFor("OCGs") : nullptr;
  if (!OCGs || Index < 1 || Index > OCGs->Count()) return nullptr;
  return AsIndRef(OCGs->GetItem(Index - 1));
}

WideString TPDFDocument::OCGName(TPDFIndRef* OCGRef) {
  TPDFDictionary* Group = OCGRef ? FollowDict(OCGRef) : nullptr;
  return Group ? Group->TextFor("Name") : WideString();
}

// Adds the group to, or takes it from, the /AS entry whose /Event equals Key, such as View or
// Print. The entry is made when there is none, even if Include is false. True comes back on every
// path, so the result does not tell whether anything was changed.
bool TPDFDocument::SetOCGAutoState(TPDFIndRef* OCGRef, const ByteString& Key, bool Include) {
  TPDFDictionary* D = DefaultConfigOf(FTrailer);
  if (!D || !OCGRef) return true;
  TPDFStructure* S = FStructure.get();
  TPDFObject* ASValue = D->EntryFor("AS");
  if (!ASValue) {
    ASValue = S->NewArray();
    D->Add("AS", ASValue);
  }
  TPDFArray* AS = AsArray(ASValue);
  if (!AS) return true;
  TPDFDictionary* Entry = nullptr;
  // The loop runs to the end, so when several entries carry the same event the last one is used.
  // Elements that are no dictionary are passed over.
  for (int32_t I = 0; I < AS->Count(); ++I) {
    TPDFDictionary* E = AS->DictAt(I);
    if (E && E->StringValue("Event") == Key) Entry = E;
  }
  if (!Entry) {
    Entry = S->NewDictionary();
    Entry->Add("Event", S->NewName(Key));
    // The category is the event's own name in an array of one: Key "Print" gives /Event /Print and
    // /Category [/Print].
    Entry->Add("Category", S->NewArray({S->NewName(Key)}));
    Entry->Add("OCGs", S->NewArray());
    AS->Add(Entry);
  }
  TPDFArray* OCGs = ArrayOrNew(S, Entry, "OCGs");
  if (!OCGs) return true;
  if (Include)
    AddRef(S, OCGs, OCGRef);
  else
    RemoveRef(OCGs, OCGRef);
  FChanged = true;
  return true;
}

// Writes Value into the group itself, under /Usage, then Key, then Key + "State", making each
// missing level. Key "Print" with Value "OFF" sets /PrintState to /OFF in the /Print dictionary of
// /Usage. A level holding another kind of value gives false; below a fresh level all levels are
// fresh, so in that case nothing has been added.
bool TPDFDocument::SetOCGUsage(TPDFIndRef* OCGRef, const ByteString& Key, const ByteString& Value) {
  TPDFDictionary* Group = OCGRef ? FollowDict(OCGRef) : nullptr;
  if (!Group) return false;
  TPDFStructure* S = FStructure.get();
  TPDFObject* UsageValue = Group->EntryFor("Usage");
  TPDFDictionary* Usage = FollowDict(UsageValue);
  if (!UsageValue) {
    Usage = S->NewDictionary();
    Group->Add("Usage", Usage);
  }
  if (!Usage) return false;
  TPDFObject* KeyValue = Usage->EntryFor(Key);
  TPDFDictionary* KeyDict = AsDictionary(KeyValue);
  if (!KeyValue) {
    KeyDict = S->NewDictionary();
    Usage->Add(Key, KeyDict);
  }
  if (!KeyDict) return false;
  const ByteString StateKey = Key + "State";
  TPDFObject* StateValue = KeyDict->EntryFor(StateKey);
  TPDFName* State = AsName(StateValue);
  if (!StateValue) {
    State = S->NewName(Value);
    KeyDict->Add(StateKey, State);
  }
  if (!State) return false;
  // Needed for a name that was already there; one just made holds Value already.
  State->SetTo(Value);
  FChanged = true;
  return true;
}

// Moves the group between /ON and /OFF of the default configuration. GetOCGVisible reads only one
// of the two arrays, depending on /BaseState, so both have to be kept in step.
bool TPDFDocument::SetOCGVisible(TPDFIndRef* OCGRef, bool Visible) {
  bool Result = false;
  TPDFDictionary* D = DefaultConfigOf(FTrailer);
  if (D && OCGRef) {
    TPDFStructure* S = FStructure.get();
    TPDFArray* On = ArrayOrNew(S, D, "ON");
    TPDFArray* Off = ArrayOrNew(S, D, "OFF");
    if (Visible) {
      AddRef(S, On, OCGRef);
      RemoveRef(Off, OCGRef);
    } else {
      AddRef(S, Off, OCGRef);
      RemoveRef(On, OCGRef);
    }
    SetOCGAutoState(OCGRef, "View", true);
    FChanged = true;
    Result = true;
  }
  // This runs even without a default configuration, because the usage entry lies in the group. The
  // result reports the configuration part alone.
  SetOCGUsage(OCGRef, "View", Visible ? "ON" : "OFF");
  return Result;
}

bool TPDFDocument::GetOCGVisible(TPDFIndRef* OCGRef) {
  TPDFDictionary* D = DefaultConfigOf(FTrailer);
  if (!D || !OCGRef) return false;
  // With base state OFF a group shows only when /ON lists it; with another base state, or none, it
  // shows unless /OFF lists it. A group in neither array is hidden in the first case and visible
  // in the second.
  if (D->NameFor("BaseState") == "OFF") return Contains(D->ArrayFor("ON"), OCGRef);
  return !Contains(D->ArrayFor("OFF"), OCGRef);
}

// The group joins the Print event in both cases, since /PrintState in its usage entry, not the
// membership, says ON or OFF.
bool TPDFDocument::SetOCGPrintable(TPDFIndRef* OCGRef, bool Printable) {
  SetOCGUsage(OCGRef, "Print", Printable ? "ON" : "OFF");
  SetOCGAutoState(OCGRef, "Print", true);
  return true;
}

bool TPDFDocument::GetOCGPrintable(TPDFIndRef* /*OCGRef*/) { return false; }

bool TPDFDocument::DeleteOCG(TPDFIndRef* OCGRef) {
  TPDFDictionary* OCP = OCPropertiesOf(FTrailer);
  if (!OCP || !OCGRef) return false;
  // The text is taken first: OCGRef may be the very item removed below.
  const ByteString Text = OCGRef->Output();
  // Key carries the numbers on when the caller's reference may be gone: the later steps on /OFF
  // and on the object itself use it instead of OCGRef.
  TPDFIndRef* Key = FStructure->NewIndirectRef(OCGRef->ObjNum, OCGRef->GenNum);
  bool Result = false;
  if (TPDFArray* OCGs = OCP->ArrayFor("OCGs")) {
    if (OCGs->HasMatchingChild(Text)) OCGs->DeleteObj(Key, true);
    // True means that the /OCGs array exists, not that the group was found in it.
    Result = true;
  }
  if (TPDFDictionary* D = OCP->DictFor("D")) RemoveRef(D->ArrayFor("OFF"), Key);
  FStructure->RemoveObject(Key);
  FChanged = true;
  return Result;
}

// The pairs come in /OCGs order, so element 0 belongs to OCGRef(1). An item that is no reference
// still takes its place, as a nil reference with state false, which keeps the positions in line
// with the indexes.
TZMLOCGStateList TPDFDocument::GetViewOCGList() {
  TZMLOCGStateList List;
  const int32_t N = OCGCount();
  for (int32_t I = 1; I <= N; ++I) {
    TPDFIndRef* Ref = OCGRef(I);
    List.push_back({Ref, GetOCGVisible(Ref)});
  }
  return List;
}

TZMLOCGStateList TPDFDocument::GetPrintOCGList() {
  TZMLOCGStateList List;
  const int32_t N = OCGCount();
  for (int32_t I = 1; I <= N; ++I) {
    TPDFIndRef* Ref = OCGRef(I);
    List.push_back({Ref, GetOCGPrintable(Ref)});
  }
  return List;
}

// ---------------------------------------------------------------------------
// Configurations

int32_t TPDFDocument::GetOptionalContentConfigCount() {
  TPDFDictionary* OCP = OCPropertiesOf(FTrailer);
  // Without /D the count is 0 even if /Configs has entries. With /D and two alternates it is 3,
  // and the IDs run from 1 to 3.
  if (!OCP || !OCP->DictFor("D")) return 0;
  TPDFArray* Configs = OCP->ArrayFor("Configs");
  return 1 + (Configs ? Configs->Count() : 0);
}

// ID 1 is /D and a higher ID n is item n - 2 of /Configs: with two alternates, ID 3 reads item 1
// and ID 4 gives nil. The configuration and order methods below find their dictionary through
// here, so this range check is theirs too.
TPDFDictionary* TPDFDocument::GetOptionalContentConfigDict(int32_t ConfigID) {
  TPDFDictionary* OCP = OCPropertiesOf(FTrailer);
  if (!OCP) return nullptr;
  if (ConfigID == 1) return OCP->DictFor("D");
  TPDFArray* Configs = OCP->ArrayFor("Configs");
  if (!Configs || ConfigID < 2 || ConfigID > Configs->Count() + 1) return nullptr;
  return Configs->DictAt(ConfigID - 2);
}

namespace {
// 1 ON, 2 OFF, 3 Unchanged; the default configuration is always ON.
int32_t BaseStateOf(int32_t ConfigID, TPDFDictionary* AConfig) {
  if (ConfigID == 1) return 1;
  const ByteString Base = AConfig->NameFor("BaseState");
  if (Base == "OFF") return 2;
  if (Base == "Unchanged") return 3;
  // A missing or unknown name counts as ON.
  return 1;
}
}  // namespace

// Returns 1 for ON, 2 for OFF, 3 for Unchanged, and 0 when there is no such configuration. The
// base state holds until an array names the group; /OFF is tested last, so it wins when both list
// it.
int32_t TPDFDocument::GetOptionalContentConfigState(int32_t ConfigID, TPDFIndRef* OCGRef) {
  TPDFDictionary* Config = GetOptionalContentConfigDict(ConfigID);
  if (!Config) return 0;
  int32_t State = BaseStateOf(ConfigID, Config);
  if (Contains(Config->ArrayFor("ON"), OCGRef)) State = 1;
  if (Contains(Config->ArrayFor("OFF"), OCGRef)) State = 2;
  return State;
}

bool TPDFDocument::SetOptionalContentConfigState(int32_t ConfigID, TPDFIndRef* OCGRef, int32_t NewState) {
  TPDFDictionary* Config = GetOptionalContentConfigDict(ConfigID);
  if (!Config || !OCGRef) return false;
  const int32_t Base = BaseStateOf(ConfigID, Config);
  // Unchanged has no array of its own, so it can only come from the base state.
  if (NewState == 3 && Base != 3) return false;
  // With base ON, NewState 2 puts the group in /OFF, and NewState 1 takes it out of both arrays,
  // since the base already gives that state. With base OFF the roles of the arrays are swapped.
  const bool InOff = Base == 1 && NewState == 2;
  const bool InOn = Base == 2 && NewState == 1;
  TPDFStructure* S = FStructure.get();
  TPDFArray* On = ArrayOrNew(S, Config, "ON");
  TPDFArray* Off = ArrayOrNew(S, Config, "OFF");
  if (On) {
    if (InOn)
      AddRef(S, On, OCGRef);
    else
      RemoveRef(On, OCGRef);
  }
  if (!Off) return false;
  if (InOff)
    AddRef(S, Off, OCGRef);
  else
    RemoveRef(Off, OCGRef);
  FChanged = true;
  return true;
}

bool TPDFDocument::GetOptionalContentConfigLocked(int32_t ConfigID, TPDFIndRef* OCGRef) {
  TPDFDictionary* Config = GetOptionalContentConfigDict(ConfigID);
  return Config && Contains(Config->ArrayFor("Locked"), OCGRef);
}

bool TPDFDocument::SetOptionalContentConfigLocked(int32_t ConfigID, TPDFIndRef* OCGRef, bool Locked) {
  TPDFDictionary* Config = GetOptionalContentConfigDict(ConfigID);
  if (!Config || !OCGRef) return false;
  TPDFStructure* S = FStructure.get();
  TPDFArray* LockedArray = ArrayOrNew(S, Config, "Locked");
  if (!LockedArray) return false;
  if (Locked)
    AddRef(S, LockedArray, OCGRef);
  else
    RemoveRef(LockedArray, OCGRef);
  FChanged = true;
  return true;
}

// ---------------------------------------------------------------------------
// Order trees

namespace {

// State shared by the whole recursion. Items is a reference, so entries go straight into the
// caller's list; Open holds the arrays on the path from the outermost one to the current one.
struct TOrderWalk {
  TPDFOCGConfigOrderItems& Items;
  std::unordered_set<const TPDFArray*> Open;  // arrays being read (cycle guard)
};

// Reads one /Order array depth first. ItemType is 1 for a group, 2 for a label and 0 for anything
// else. Items stand at Level, one deeper after a leading label, and a nested array one deeper than
// the items around it. Read at level 1, an array of group A and a nested array with label L and
// group B gives A at 1, L at 2 and B at 3.
void FlattenOrder(TOrderWalk& W, TPDFArray* Source, int32_t Level, int32_t Depth) {
  // The insert both tests and marks: an array that is already open contains itself and is cut off
  // here. An array nested too deep is dropped as well, without an entry in the list.
  if (!Source || Depth > TPDFDocument::MaxOrderDepth || !W.Open.insert(Source).second) return;
  int32_t N = 0;
  for (int32_t I = 0; I < Source->Count(); ++I) {
    // What the caller's list held beforehand counts towards the limit too. Reaching it ends this
    // array, and the enclosing ones end at their next item.
    if (static_cast<int32_t>(W.Items.size()) >= TPDFDocument::MaxOrderItems) break;
    TPDFObject* Item = Source->GetItem(I);
    if (I == 0) {
      if (TPDFString* Label = AsString(Item)) {
        W.Items.push_back({2, nullptr, Label->AsTextString(), Level});
        N = 1;
        continue;
      }
    }
    if (TPDFIndRef* Ref = AsIndRef(Item)) {
      TPDFObject* Target = Ref->Obj();
      if (TPDFArray* Sub = AsArray(Target)) {
        FlattenOrder(W, Sub, Level + N + 1, Depth + 1);
        continue;
      }
      if (TPDFDictionary* Group = AsDictionary(Target)) {
        W.Items.push_back({1, Ref, Group->TextFor("Name"), Level + N});
        continue;
      }
    } else if (TPDFArray* Sub = AsArray(Item)) {
      FlattenOrder(W, Sub, Level + N + 1, Depth + 1);
      continue;
    }
    // A placeholder keeps the item's place in the numbering, for instance for a string that is not
    // first in its array or a reference leading to neither an array nor a dictionary.
    W.Items.push_back({0, nullptr, WideString(), Level + N});
  }
  // Taken out again so that the same array may be read once more elsewhere in the tree; only
  // nesting inside itself is refused.
  W.Open.erase(Source);
}

}  // namespace

void TPDFDocument::BuildOptionalContentConfigOrderArray(TPDFArray* Source, TPDFOCGConfigOrderItems& ItemList,
                                                        int32_t Level) {
  TOrderWalk W{ItemList, {}};
  FlattenOrder(W, Source, Level, 0);
}

namespace {
TPDFOCGConfigOrderItems OrderItemsOf(TPDFDocument& ADoc, int32_t ConfigID) {
  TPDFOCGConfigOrderItems Items;
  TPDFDictionary* Config = ADoc.GetOptionalContentConfigDict(ConfigID);
  // Reading starts at level 1, so a level of 0 from GetOptionalContentConfigOrderItemLevel means
  // that there is no such item.
  if (Config) ADoc.BuildOptionalContentConfigOrderArray(Config->ArrayFor("Order"), Items, 1);
  return Items;
}
// The pointer leads into AItems, so callers keep the list in a local for as long as they use the
// item.
const TPDFOCGConfigOrderItem* ItemAt(const TPDFOCGConfigOrderItems& AItems, int32_t ItemIndex) {
  if (ItemIndex < 1 || ItemIndex > static_cast<int32_t>(AItems.size())) return nullptr;
  return &AItems[static_cast<size_t>(ItemIndex - 1)];
}
}  // namespace

int32_t TPDFDocument::GetOptionalContentConfigOrderCount(int32_t ConfigID) {
  return static_cast<int32_t>(OrderItemsOf(*this, ConfigID).size());
}

// 0 stands both for an item of another kind and for an index or configuration that does not exist;
// comparing the index with the count tells them apart.
int32_t TPDFDocument::GetOptionalContentConfigOrderItemType(int32_t ConfigID, int32_t ItemIndex) {
  const auto Items = OrderItemsOf(*this, ConfigID);
  const TPDFOCGConfigOrderItem* I = ItemAt(Items, ItemIndex);
  return I ? I->ItemType : 0;
}

WideString TPDFDocument::GetOptionalContentConfigOrderItemLabel(int32_t ConfigID, int32_t ItemIndex) {
  const auto Items = OrderItemsOf(*this, ConfigID);
  const TPDFOCGConfigOrderItem* I = ItemAt(Items, ItemIndex);
  return I ? I->ItemLabel : WideString();
}

// The list is gone on return, but the reference in it is the one stored in the /Order tree and
// stays valid. Labels and placeholders give nil.
TPDFIndRef* TPDFDocument::GetOptionalContentConfigOrderItemOCG(int32_t ConfigID, int32_t ItemIndex) {
  const auto Items = OrderItemsOf(*this, ConfigID);
  const TPDFOCGConfigOrderItem* I = ItemAt(Items, ItemIndex);
  return I && I->ItemType == 1 ? I->ItemOCG : nullptr;
}

int32_t TPDFDocument::GetOptionalContentConfigOrderItemLevel(int32_t ConfigID, int32_t ItemIndex) {
  const auto Items = OrderItemsOf(*this, ConfigID);
  const TPDFOCGConfigOrderItem* I = ItemAt(Items, ItemIndex);
  return I ? I->ItemLevel : 0;
}

}  // namespace zembra
