// Walking a page tree. Every walk of the document layer over /Kids (down from
// a node) goes through TPageTreeWalk, and every walk along one line of nodes
// (up /Parent from a page, or down one chosen kid at a time) through
// TPageTreePath. Both keep the one set of bounds below, so a tree that loops,
// nests without end, is impossibly wide or claims a huge /Count still ends:
// - at most kMaxDepth levels of nodes below the root, and as many steps
//   along a line;
// - each node entered once per walk (a loop or a shared subtree is not
//   walked again);
// - at most kMaxVisits kids looked at per walk;
// - page counts taken from the tree at most kMaxPages.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/core/PDFObjects.h"

namespace zembra {

struct TPageTreeBounds {
  static constexpr int32_t kMaxDepth = 256;
  static constexpr int64_t kMaxVisits = int64_t{1} << 24;
  static constexpr int32_t kMaxPages = 1 << 20;
};

// Kid lists as the walk reads them.
inline int32_t PageKidCount(const TPDFArray* AKids) { return AKids ? AKids->Count() : 0; }
template <class T>
int32_t PageKidCount(const std::vector<T>* AKids) {
  return AKids ? static_cast<int32_t>(AKids->size()) : 0;
}

struct TNoPageWalkData {};

// Depth first over the kids of a tree, in order, with an explicit stack.
// The caller looks at each kid (Top().Kids, at the index handed out) and
// decides whether to enter it; TData rides along with each entered node (for
// what a walk gathers on the way back up).
//
//   TPageTreeWalk<TPDFArray*> W(Root, RootKids);
//   for (int32_t I; W.NextKid(I);) {
//     TPDFObject* Item = W.Top().Kids->GetItem(I);
//     ... W.Enter(Node, NodeKids) for a node to walk into ...
//   }
template <class TKids, class TKey = TPDFDictionary*, class TData = TNoPageWalkData>
class TPageTreeWalk {
 public:
  struct TFrame {
    TKey Node;
    TKids Kids;
    int32_t Next;
    TData Data;
  };
  enum TEvent { weKid, weLeave, weEnd };

  // A walk with nothing on it yet: the first Enter starts it.
  TPageTreeWalk() = default;
  // The root counts as entered. A node without kids (null) is entered all
  // the same: it is left at once.
  TPageTreeWalk(TKey ARoot, TKids ARootKids, TData AData = TData()) {
    FVisited.insert(ARoot);
    FStack.push_back(TFrame{ARoot, ARootKids, 0, std::move(AData)});
  }

  // The next step: weKid with AIndex, the kid's position in Top().Kids;
  // weLeave when Top() has no more kids (Top() is still the node left, and
  // is dropped by the next call); weEnd when the walk is over or has looked
  // at kMaxVisits kids.
  TEvent Step(int32_t& AIndex) {
    if (FLeaving) {
      FStack.pop_back();
      FLeaving = false;
    }
    if (FStack.empty() || FVisits >= TPageTreeBounds::kMaxVisits) return weEnd;
    TFrame& F = FStack.back();
    if (F.Next >= PageKidCount(F.Kids)) {
      FLeaving = true;
      return weLeave;
    }
    ++FVisits;
    AIndex = F.Next++;
    return weKid;
  }

  // The next kid, for walks that need no weLeave; false at the end.
  bool NextKid(int32_t& AIndex) {
    for (;;) {
      const TEvent E = Step(AIndex);
      if (E == weKid) return true;
      if (E == weEnd) return false;
    }
  }

  // Walks into ANode next (its kids AKids). False, with nothing entered, when
  // the walk is kMaxDepth levels deep or ANode was entered before.
  bool Enter(TKey ANode, TKids AKids, TData AData = TData()) {
    if (FLeaving) {
      FStack.pop_back();
      FLeaving = false;
    }
    if (static_cast<int32_t>(FStack.size()) >= TPageTreeBounds::kMaxDepth) return false;
    if (!FVisited.insert(ANode).second) return false;
    FStack.push_back(TFrame{ANode, AKids, 0, std::move(AData)});
    return true;
  }

  // Walks into ANode, which FirstVisit has just marked (for walks that mark a
  // node before they decide to enter it): only the depth bound applies.
  bool Descend(TKey ANode, TKids AKids, TData AData = TData()) {
    if (FLeaving) {
      FStack.pop_back();
      FLeaving = false;
    }
    if (static_cast<int32_t>(FStack.size()) >= TPageTreeBounds::kMaxDepth) return false;
    FVisited.insert(ANode);
    FStack.push_back(TFrame{ANode, AKids, 0, std::move(AData)});
    return true;
  }

  // True the first time AKey is met in this walk (entered nodes included):
  // for kids that are counted or listed once without being entered.
  bool FirstVisit(TKey AKey) { return FVisited.insert(AKey).second; }

  // The node whose kid was handed out last (or that is being left).
  TFrame& Top() { return FStack.back(); }
  // The node above Top(), null for the root.
  TFrame* Parent() { return FStack.size() >= 2 ? &FStack[FStack.size() - 2] : nullptr; }
  // Levels below the root of the kids of Top() (1 for the root's kids).
  int32_t Depth() const { return static_cast<int32_t>(FStack.size()); }

 private:
  std::vector<TFrame> FStack;
  std::unordered_set<TKey> FVisited;
  int64_t FVisits = 0;
  bool FLeaving = false;
};

// A walk along one line of nodes: up /Parent from a page, or down one kid
// at a time. Step answers whether the walk may go on to ANode: not when it has
// taken kMaxDepth steps already or ANode was on the line before (a loop).
//
//   TPageTreePath<> Path;
//   for (Node = Start; Node && Path.Step(Node); Node = ParentOf(Node)) ...
template <class TKey = const TPDFObject*>
class TPageTreePath {
 public:
  bool Step(TKey ANode) {
    if (FSteps >= TPageTreeBounds::kMaxDepth) return false;
    ++FSteps;
    return FSeen.insert(ANode).second;
  }
  int32_t Steps() const { return FSteps; }

 private:
  std::unordered_set<TKey> FSeen;
  int32_t FSteps = 0;
};

}  // namespace zembra
