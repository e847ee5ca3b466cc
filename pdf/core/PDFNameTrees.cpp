/*
 * Walks name and number trees from a root dictionary through Kids to the arrays that hold key and
 * value pairs. The free functions search or list a tree on every call, while TPDFNameTree gathers
 * the leaves in its constructor and then works on two parallel lists of Names arrays and leaf
 * dictionaries. Edits go straight into those arrays and, for added keys, into the leaf's Limits.
 * The recursive walks share a visited set and a depth count, so a node reached twice is used once.
 * Missing or mistyped nodes are passed over or give null.
 */
#include "pdf/core/PDFNameTrees.h"

#include <algorithm>
#include <unordered_set>

namespace zembra {

namespace {

using TVisited = std::unordered_set<const TPDFObject*>;

// The value of AKey with one indirect reference followed.
TPDFObject* Resolved(const TPDFDictionary* ADict, const char* AKey) {
  return ADict->ValueFor(AKey);
}

// The dictionary an item refers to; only indirect references count.
TPDFDictionary* KidDictionary(TPDFObject* AItem) {
  auto* Ref = AsIndRef(AItem);
  return Ref ? AsDictionary(Ref->Obj()) : nullptr;
}

// Descends by Limits: the first kid whose range holds AKey is the one searched, and later siblings
// are not tried if the key is missing there.
TPDFObject* Lookup(TPDFObject* ANode, const ByteString& AKey, TVisited& AVisited, int32_t ADepth) {
  auto* Node = AsDictionary(ANode);
  if (!Node || ADepth > MaxTreeDepth || !AVisited.insert(Node).second) return nullptr;
  const bool HasKids = Node->FindIndexByKeyName("Kids") >= 0;
  const bool HasNames = Node->FindIndexByKeyName("Names") >= 0;
  if (HasKids == HasNames) return nullptr;
  if (HasNames) {
    TPDFArray* Names = AsArray(Resolved(Node, "Names"));
    if (!Names || Names->Count() < 2) return nullptr;
    TPDFObject* Result = nullptr;
    // The loop runs on after a match, so of duplicate keys the last one gives the value. A key
    // without a value at the end of the array is not read.
    for (int32_t I = 0; I + 1 < Names->Count(); I += 2) {
      TPDFString* Key = AsString(Names->GetItem(I));
      if (Key && Key->AsString() == AKey) Result = Names->GetItem(I + 1);
    }
    return Result;
  }
  TPDFArray* Kids = AsArray(Resolved(Node, "Kids"));
  if (!Kids) return nullptr;
  for (int32_t I = 0; I < Kids->Count(); ++I) {
    auto* Kid = AsIndRef(Kids->GetItem(I));
    // A kid without usable Limits is skipped here, so its keys cannot be found by this lookup.
    if (!Kid || !NameTreeKeyInLimits(Kid, AKey)) continue;
    TPDFDictionary* KidDict = AsDictionary(Kid->Obj());
    return KidDict ? Lookup(KidDict, AKey, AVisited, ADepth + 1) : nullptr;
  }
  return nullptr;
}

void ListNumbers(TPDFDictionary* ANode, TPDFNumTreeList& AList, TVisited& AVisited, int32_t ADepth) {
  if (!ANode || ADepth > MaxTreeDepth || !AVisited.insert(ANode).second) return;
  // A Kids array, even an empty one, takes precedence over Nums in the same node.
  if (TPDFArray* Kids = AsArray(Resolved(ANode, "Kids"))) {
    for (int32_t I = 0; I < Kids->Count(); ++I)
      if (TPDFDictionary* Kid = KidDictionary(Kids->GetItem(I))) ListNumbers(Kid, AList, AVisited, ADepth + 1);
    return;
  }
  TPDFArray* Nums = AsArray(Resolved(ANode, "Nums"));
  if (!Nums) return;
  // Pairs only: a number standing as a value is never taken for a key.
  for (int32_t I = 0; I + 1 < Nums->Count(); I += 2)
    if (auto* Key = AsNumeric(Nums->GetItem(I)))
      AList.push_back({Key->AsInteger(), Nums->GetItem(I + 1)});
}

// Appends to both lists together, so AArrays[L] is the Names array of ADicts[L]. A root without
// Kids is itself the only leaf.
void CollectLeaves(TPDFDictionary* ANode, std::vector<TPDFArray*>& AArrays, std::vector<TPDFDictionary*>& ADicts,
                   TVisited& AVisited, int32_t ADepth) {
  if (!ANode || ADepth > MaxTreeDepth || !AVisited.insert(ANode).second) return;
  if (TPDFArray* Kids = AsArray(Resolved(ANode, "Kids"))) {
    for (int32_t I = 0; I < Kids->Count(); ++I)
      if (TPDFDictionary* Kid = KidDictionary(Kids->GetItem(I)))
        CollectLeaves(Kid, AArrays, ADicts, AVisited, ADepth + 1);
    return;
  }
  if (TPDFArray* Names = AsArray(Resolved(ANode, "Names"))) {
    AArrays.push_back(Names);
    ADicts.push_back(ANode);
  }
}

// Sets item AIndex of a two-item Limits array to AName: in place when it is a
// string, else by a new literal string.
void SetLimit(TPDFStructure* AStructure, TPDFArray* ALimits, int32_t AIndex, const ByteString& AName) {
  if (TPDFString* Limit = AsString(ALimits->GetItem(AIndex)))
    Limit->SetTo(AName);
  else
    ALimits->Replace(AIndex, AStructure->NewString(AName, smLiteral));
}

TPDFArray* TwoItemLimits(TPDFDictionary* ALeaf) {
  TPDFArray* Limits = AsArray(Resolved(ALeaf, "Limits"));
  return Limits && Limits->Count() == 2 ? Limits : nullptr;
}

}  // namespace

TPDFObject* NameTreeLookup(TPDFObject* ANode, const ByteString& AKey) {
  TVisited Visited;
  return Lookup(ANode, AKey, Visited, 0);
}

bool NameTreeKeyInLimits(TPDFIndRef* AKid, const ByteString& AKey) {
  if (!AKid) return false;
  TPDFDictionary* Dict = AsDictionary(AKid->Obj());
  if (!Dict) return false;
  TPDFArray* Limits = TwoItemLimits(Dict);
  if (!Limits) return false;
  TPDFString* Lower = AsString(Limits->GetItem(0));
  TPDFString* Upper = AsString(Limits->GetItem(1));
  if (!Lower || !Upper) return false;
  // std::string compares bytes as unsigned values.
  return AKey.compare(Lower->AsString()) >= 0 && AKey.compare(Upper->AsString()) <= 0;
}

// The caller keeps the tree flat: only the root's Nums is read or changed, and a pair is stored
// even if some kid already holds the number.
void NumberTreeInsert(TPDFDictionary* ARoot, int32_t ANum, TPDFDictionary* AValue) {
  if (!ARoot || !AValue) return;
  TPDFStructure* Structure = ARoot->FOwner;
  TPDFArray* Nums = AsArray(Resolved(ARoot, "Nums"));
  if (!Nums) {
    ARoot->Add("Nums", Structure->NewArray({Structure->NewNumeric(ANum), AValue}));
    return;
  }
  // The last key (of a complete pair) that is below or equal to ANum decides.
  int32_t Point = -1;
  bool Equal = false;
  for (int32_t I = 0; I + 1 < Nums->Count(); I += 2) {
    auto* Key = AsNumeric(Nums->GetItem(I));
    if (!Key) continue;
    // Keys are compared as doubles, without rounding, so a key of 2.5 counts as below 3.
    if (Key->AsDouble() < ANum) {
      Point = I;
      Equal = false;
    } else if (Key->AsDouble() == ANum) {
      Point = I;
      Equal = true;
    }
  }
  if (Equal) {
    Nums->Replace(Point + 1, AValue);
    return;
  }
  // With keys 0, 5, 9 and ANum 7, Point is 2 (the key 5) and At is 4, the place of key 9.
  const int32_t At = Point < 0 ? 0 : Point + 2;
  // The value goes in first; the key inserted at the same index then pushes it one place on, which
  // gives key, value.
  Nums->Insert(At, AValue);
  Nums->Insert(At, Structure->NewNumeric(ANum));
}

void NumberTreeToList(TPDFDictionary* ANode, TPDFNumTreeList& AList) {
  TVisited Visited;
  ListNumbers(ANode, AList, Visited, 0);
}

// ---------------------------------------------------------------------------

TPDFNameTree::TPDFNameTree(TPDFStructure* AParent, TPDFDictionary* ARoot) : FRoot(ARoot), FStructure(AParent) {
  // Without a root there are no leaves, so lookups find nothing and AddKey returns at once.
  if (!FRoot) return;
  if (FRoot->Count() == 0 && FStructure) FRoot->Add("Names", FStructure->NewArray());
  // Read after the empty root got its Names array, so a new tree counts as a single node.
  FSingleNode = FRoot->FindIndexByKeyName("Names") >= 0;
  TVisited Visited;
  CollectLeaves(FRoot, Arrays, Dicts, Visited, 0);
}

// Does not test whether AName is already present; check with HasKey first where keys must stay
// unique.
void TPDFNameTree::AddKey(const ByteString& AName, TPDFIndRef* AValue) {
  if (Arrays.empty() || !FStructure || !AValue) return;
  for (size_t L = 0; L < Arrays.size(); ++L) {
    TPDFArray* Limits = TwoItemLimits(Dicts[L]);
    if (!Limits) continue;
    TPDFString* Lower = AsString(Limits->GetItem(0));
    TPDFString* Upper = AsString(Limits->GetItem(1));
    if (!Lower || !Upper || Lower->AsString().empty() || Upper->AsString().empty() ||
        Upper->AsString().compare(AName) <= 0)
      continue;
    TPDFArray* Names = Arrays[L];
    int32_t LastSmaller = -1;
    for (int32_t I = 0; I < Names->Count(); I += 2) {
      TPDFString* Key = AsString(Names->GetItem(I));
      if (Key && Key->AsString().compare(AName) < 0) LastSmaller = I;
    }
    // The cut matters when the array ends in a lone key: with 3 items and LastSmaller 2, index 4
    // becomes 3, since Insert ignores an index above Count().
    const int32_t At = LastSmaller < 0 ? 0 : std::min(LastSmaller + 2, Names->Count());
    // As in NumberTreeInsert, the value goes in first and the name then moves it up.
    Names->Insert(At, AValue);
    Names->Insert(At, FStructure->NewString(AName, smLiteral));
    if (At == 0) SetLimit(FStructure, Limits, 0, AName);
    return;
  }
  TPDFArray* Names = Arrays.back();
  Names->Add(FStructure->NewString(AName, smLiteral));
  Names->Add(AValue);
  if (TPDFArray* Limits = TwoItemLimits(Dicts.back())) SetLimit(FStructure, Limits, 1, AName);
}

// Looks at the keys alone, so it can be true for a key whose direct value makes FindKey return
// null.
bool TPDFNameTree::HasKey(const ByteString& AName) const {
  for (TPDFArray* Names : Arrays)
    for (int32_t I = 0; I < Names->Count(); I += 2)
      if (TPDFString* Key = AsString(Names->GetItem(I)); Key && Key->AsString() == AName) return true;
  return false;
}

// Scans on to the end so that the last match wins. Unless AAnyValue is set, a match with a direct
// value is passed over and an earlier one with a reference stands.
TPDFNameTree::TPosition TPDFNameTree::FindPosition(const ByteString& AName, bool AAnyValue) const {
  TPosition Result;
  for (size_t L = 0; L < Arrays.size(); ++L) {
    TPDFArray* Names = Arrays[L];
    for (int32_t I = 0; I + 1 < Names->Count(); I += 2) {
      TPDFString* Key = AsString(Names->GetItem(I));
      if (Key && Key->AsString() == AName && (AAnyValue || AsIndRef(Names->GetItem(I + 1))))
        Result = {static_cast<int32_t>(L), I};
    }
  }
  return Result;
}

TPDFIndRef* TPDFNameTree::FindKey(const ByteString& AName) const {
  const TPosition Pos = FindPosition(AName);
  if (Pos.Leaf < 0) return nullptr;
  return AsIndRef(Arrays[Pos.Leaf]->GetItem(Pos.Item + 1));
}

TPDFObject* TPDFNameTree::FindValue(const ByteString& AName) const {
  const TPosition Pos = FindPosition(AName, true);
  if (Pos.Leaf < 0) return nullptr;
  return Arrays[Pos.Leaf]->GetItem(Pos.Item + 1);
}

// Takes out one pair per call, and only one whose value is a reference, as FindPosition selects
// it. The leaf stays in Arrays even when it becomes empty.
bool TPDFNameTree::DeleteKey(const ByteString& AName) {
  const TPosition Pos = FindPosition(AName);
  if (Pos.Leaf < 0) return false;
  TPDFArray* Names = Arrays[Pos.Leaf];
  // After the first deletion the value has moved into the key's slot, so the same index is deleted
  // twice.
  Names->Delete(Pos.Item);
  Names->Delete(Pos.Item);
  return true;
}

// Counts with the same order and filter as KeyName, so indexes 1 to KeyCount() all name a key.
int32_t TPDFNameTree::KeyCount() const {
  int32_t Count = 0;
  for (TPDFArray* Names : Arrays)
    for (int32_t I = 0; I < Names->Count(); I += 2)
      if (AsString(Names->GetItem(I))) ++Count;
  return Count;
}

// Scans from the first leaf on every call. A slot that holds no string does not use up an index,
// because Seen is raised only after the string test.
ByteString TPDFNameTree::KeyName(int32_t AIndex) const {
  if (AIndex < 1) return {};
  int32_t Seen = 0;
  for (TPDFArray* Names : Arrays)
    for (int32_t I = 0; I < Names->Count(); I += 2)
      if (TPDFString* Key = AsString(Names->GetItem(I)); Key && ++Seen == AIndex) return Key->AsString();
  return {};
}

}  // namespace zembra
