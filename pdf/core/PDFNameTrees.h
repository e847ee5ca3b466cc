// Name trees and number trees (ISO 32000-1, 7.9.6 and 7.9.7) over the object
// model: plain lookup and listing routines, and TPDFNameTree, the editable view
// that the document model uses on a catalog's trees.
//
// Every walk keeps a visited set and a depth bound, so a damaged tree whose
// Kids point back at an ancestor (or nest absurdly deep) ends instead of
// looping or exhausting the stack.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

// Nodes below this many levels of Kids are not visited.
constexpr int32_t MaxTreeDepth = 256;

struct TPDFNumTreeItem {
  int32_t Num = 0;
  TPDFObject* Obj = nullptr;  // the stored value, not resolved
};
using TPDFNumTreeList = std::vector<TPDFNumTreeItem>;

// The value stored under AKey in the name tree below ANode (a dictionary);
// nil when absent or when a node has both or neither of Kids and Names.
TPDFObject* NameTreeLookup(TPDFObject* ANode, const ByteString& AKey);
// True when the kid's dictionary has Limits of exactly two strings and AKey
// lies between them (bytes compared unsigned).
bool NameTreeKeyInLimits(TPDFIndRef* AKid, const ByteString& AKey);

// Puts AValue under ANum into the root's own Nums array (Kids are not
// followed): an equal key gets its value replaced, otherwise the pair goes
// after the last smaller key; a missing Nums array is created.
void NumberTreeInsert(TPDFDictionary* ARoot, int32_t ANum, TPDFDictionary* AValue);
// Appends every (key, value) pair of the tree below ANode to AList in tree
// order; a node with Kids is listed through its kids only.
void NumberTreeToList(TPDFDictionary* ANode, TPDFNumTreeList& AList);

// Keyed access to a name tree whose keys are strings compared byte for byte
// and whose values are indirect references. The leaves are collected once, at
// construction; their Names arrays are then read and edited in place.
class TPDFNameTree {
 public:
  // An empty root first gets an empty Names array.
  TPDFNameTree(TPDFStructure* AParent, TPDFDictionary* ARoot);

  // Inserts after the last smaller key of the first leaf whose upper limit is
  // above AName (lowering that leaf's lower limit when the key goes first),
  // else at the end of the last leaf (raising its upper limit).
  void AddKey(const ByteString& AName, TPDFIndRef* AValue);
  bool HasKey(const ByteString& AName) const;
  // The reference stored after the key (the last match in leaf order); nil
  // when absent or when its value is not a reference.
  TPDFIndRef* FindKey(const ByteString& AName) const;
  // The value under AName as it stands (a reference or a direct object), or
  // null.
  TPDFObject* FindValue(const ByteString& AName) const;
  // Removes the key and its value from their leaf (Limits unchanged).
  bool DeleteKey(const ByteString& AName);
  // The number of string keys over all leaves.
  int32_t KeyCount() const;
  // The AIndex-th string key (from 1, in leaf order); empty outside the range.
  ByteString KeyName(int32_t AIndex) const;

  TPDFDictionary* GetRoot() const { return FRoot; }
  bool GetSingleNode() const { return FSingleNode; }
  int32_t LeafCount() const { return static_cast<int32_t>(Arrays.size()); }

 private:
  struct TPosition {
    int32_t Leaf = -1;
    int32_t Item = -1;
  };
  TPosition FindPosition(const ByteString& AName, bool AAnyValue = false) const;

  TPDFDictionary* FRoot;
  TPDFStructure* FStructure;
  bool FSingleNode = false;
  std::vector<TPDFArray*> Arrays;       // Names arrays of the leaves, in tree order
  std::vector<TPDFDictionary*> Dicts;   // the leaf dictionaries, parallel to Arrays
};

}  // namespace zembra
