/*
 * Exercises lookup, insertion, deletion and listing in PDF name and number trees that the tests
 * assemble by hand. Indirect objects sit in a map read by the structure's lookup event, so
 * references resolve without a parsed document. Results are compared as short text from Render,
 * which prints a reference by its number instead of following it, so a test can tell which entry a
 * walk chose. The free functions come first, then cyclic and very deep trees, then TPDFNameTree,
 * whose edits are checked in the underlying arrays. GoogleTest builds a fresh fixture per test, so
 * edits do not carry over.
 */
#include "pdf/core/PDFNameTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace zembra {
namespace {

// A structure whose indirect objects live in a map, resolved through the
// lookup event as a document would.
class PDFNameTreesTest : public ::testing::Test {
 protected:
  PDFNameTreesTest() {
    // The generation number is ignored. An unregistered number must set Obj to nullptr, since the
    // tests use numbers such as 404 and 999 as references to nothing.
    S.OnIndObjLookup = [this](TPDFObject*, int32_t ObjNum, int32_t, TPDFObject*& Obj) {
      auto It = Indirect.find(ObjNum);
      Obj = It == Indirect.end() ? nullptr : It->second;
    };
  }

  // Registers AObj as indirect object ANum and returns a reference to it.
  TPDFIndRef* Ind(int32_t ANum, TPDFObject* AObj) {
    // Registering a number again replaces the object, and references made earlier with that number
    // then resolve to the new one.
    Indirect[ANum] = AObj;
    return S.NewIndirectRef(ANum, 0);
  }
  TPDFString* Str(const std::string& AText) { return S.NewString(AText, smLiteral); }
  TPDFNumeric* Num(double AValue) { return S.NewNumeric(AValue); }
  TPDFDictionary* Dict(std::initializer_list<std::pair<const char*, TPDFObject*>> AEntries) {
    TPDFDictionary* D = S.NewDictionary();
    for (const auto& [Key, Value] : AEntries) D->Add(Key, Value);
    return D;
  }
  // Names array of alternating keys and values: "key" strings and reference values.
  TPDFArray* NamesOf(std::initializer_list<std::pair<std::string, int32_t>> APairs) {
    // Pairs are stored in the order given, unsorted and with duplicates kept, so a test can build
    // arrays that break the usual key order.
    TPDFArray* A = S.NewArray();
    for (const auto& [Key, Ref] : APairs) {
      A->Add(Str(Key));
      A->Add(S.NewIndirectRef(Ref, 0));
    }
    return A;
  }
  // Our own compact rendering of an array, independent of the writer.
  static std::string Render(TPDFObject* AObj) {
    if (!AObj) return "nil";
    if (auto* N = dynamic_cast<TPDFNumeric*>(AObj)) {
      const double V = N->AsDouble();
      // Whole numbers print without decimals, so 5.0 gives 5, while 2.5 goes through
      // std::to_string and gives 2.500000.
      return V == std::floor(V) ? std::to_string(static_cast<long long>(V)) : std::to_string(V);
    }
    if (auto* Str = dynamic_cast<TPDFString*>(AObj)) return "(" + Str->AsString() + ")";
    // The reference is not resolved here, which also keeps Render from running in circles on trees
    // whose nodes refer to each other.
    if (auto* Ref = dynamic_cast<TPDFIndRef*>(AObj)) return std::to_string(Ref->ObjNum) + "R";
    if (auto* Name = dynamic_cast<TPDFName*>(AObj)) return "/" + Name->FValue;
    // A dictionary shows only its T entry, the one Labelled sets, so Labelled("a") renders as <a>.
    if (auto* D = dynamic_cast<TPDFDictionary*>(AObj)) return "<" + D->StringValue("T") + ">";
    if (auto* A = dynamic_cast<TPDFArray*>(AObj)) {
      std::string Out = "[";
      for (int32_t I = 0; I < A->Count(); ++I) Out += (I ? " " : "") + Render(A->GetItem(I));
      return Out + "]";
    }
    return "?";
  }
  TPDFDictionary* Labelled(const char* AText) { return Dict({{"T", S.NewName(AText)}}); }

  TPDFStructure S;
  // Holds plain pointers only; the objects are made by S and stay registered there.
  std::map<int32_t, TPDFObject*> Indirect;
};

// ---------------------------------------------------------------------------
// NameTreeLookup

TEST_F(PDFNameTreesTest, LookupInFlatTree) {
  // The key a occurs twice and the later pair wins, giving 3R. For b the answer stays 2R: the
  // later b is a name object, so its 9R is not taken. The closing c has no value after it and is
  // not found.
  TPDFArray* Names = NamesOf({{"a", 1}, {"b", 2}, {"a", 3}});
  Names->Add(S.NewName("b"));  // a name is no key
  Names->Add(S.NewIndirectRef(9, 0));
  Names->Add(Str("c"));        // odd last item
  // Names is given by reference here, so the lookup has to resolve it before reading pairs.
  TPDFDictionary* Root = Dict({{"Names", Ind(50, Names)}});
  const struct {
    const char* Key;
    const char* Expected;
  } Cases[] = {{"a", "3R"}, {"b", "2R"}, {"c", "nil"}, {"", "nil"}, {"A", "nil"}};
  for (const auto& C : Cases) EXPECT_EQ(Render(NameTreeLookup(Root, C.Key)), C.Expected) << C.Key;
}

// Both limits belong to the range: a and m are found in the left leaf, n and z in the right one.
// The key b lies inside the left limits but has no pair there, so being covered is not enough.
TEST_F(PDFNameTreesTest, LookupThroughKidsLimits) {
  TPDFDictionary* Left = Dict({{"Limits", S.NewArray({Str("a"), Str("m")})}, {"Names", NamesOf({{"a", 1}, {"c", 3}, {"m", 13}})}});
  TPDFDictionary* Right = Dict({{"Limits", S.NewArray({Str("n"), Str("z")})}, {"Names", NamesOf({{"n", 14}, {"z", 26}})}});
  // This kid covers a to z and comes first in Kids, yet a still gives 1R from the left leaf,
  // because kids must be references to be visited.
  TPDFDictionary* Direct = Dict({{"Limits", S.NewArray({Str("a"), Str("z")})}, {"Names", NamesOf({{"mm", 99}})}});
  TPDFDictionary* Root = Dict({{"Kids", Ind(60, S.NewArray({Direct, Ind(10, Left), Ind(11, Right)}))}});
  const struct {
    const char* Key;
    const char* Expected;
  } Cases[] = {{"a", "1R"}, {"c", "3R"}, {"m", "13R"}, {"n", "14R"}, {"z", "26R"},
               {"mm", "nil"},  // between the two kids (the direct kid does not count)
               {"zz", "nil"}, {"0", "nil"}, {"b", "nil"}};
  for (const auto& C : Cases) EXPECT_EQ(Render(NameTreeLookup(Root, C.Key)), C.Expected) << C.Key;
}

// The key d lies in the first kid's range a to k, so the search goes there and fails. It does not
// go on to the second kid, although that one covers c to z and holds d.
TEST_F(PDFNameTreesTest, LookupTakesOnlyTheFirstCoveringKid) {
  TPDFDictionary* First = Dict({{"Limits", S.NewArray({Str("a"), Str("k")})}, {"Names", NamesOf({{"a", 1}})}});
  TPDFDictionary* Second = Dict({{"Limits", S.NewArray({Str("c"), Str("z")})}, {"Names", NamesOf({{"d", 4}})}});
  TPDFDictionary* Root = Dict({{"Kids", S.NewArray({Ind(10, First), Ind(11, Second)})}});
  EXPECT_EQ(NameTreeLookup(Root, "d"), nullptr);
  EXPECT_EQ(Render(NameTreeLookup(Root, "a")), "1R");
}

// Several of these nodes do hold the key a somewhere, so a nullptr result shows that the node was
// refused and not merely searched without luck. With both Kids and Names present, for example,
// either one alone would lead to a pair for a.
TEST_F(PDFNameTreesTest, LookupRejectsMalformedNodes) {
  TPDFArray* Names = NamesOf({{"a", 1}});
  TPDFDictionary* Leaf = Dict({{"Limits", S.NewArray({Str("a"), Str("z")})}, {"Names", NamesOf({{"a", 2}})}});
  const struct {
    const char* Name;
    TPDFObject* Node;
  } Cases[] = {
      {"nil", nullptr},
      {"both Kids and Names", Dict({{"Names", Names}, {"Kids", S.NewArray({Ind(10, Leaf)})}})},
      {"neither", Dict({{"Type", S.NewName("X")}})},
      {"not a dictionary", Names},
      {"Names not an array", Dict({{"Names", Str("a")}})},
      {"Names with one item", Dict({{"Names", S.NewArray({Str("a")})}})},
      {"Kids not an array", Dict({{"Kids", Ind(10, Leaf)}})},
      {"Names reference to nothing", Dict({{"Names", S.NewIndirectRef(999, 0)}})},
  };
  for (const auto& C : Cases) EXPECT_EQ(NameTreeLookup(C.Node, "a"), nullptr) << C.Name;
}

// The case that settles the byte order is the high byte inside: 0xE9 is 233 unsigned and lies
// between a (97) and 0xFF (255), but as a signed char it would be -23 and fall below a. A longer
// key sorts after its own prefix, so da is above the upper limit d.
TEST_F(PDFNameTreesTest, KeyInLimitsComparesUnsignedBytes) {
  const struct {
    const char* Name;
    TPDFObject* Limits;
    std::string Key;
    bool Expected;
  } Cases[] = {
      {"inside", S.NewArray({Str("b"), Str("d")}), "c", true},
      {"lower bound", S.NewArray({Str("b"), Str("d")}), "b", true},
      {"upper bound", S.NewArray({Str("b"), Str("d")}), "d", true},
      {"longer than upper", S.NewArray({Str("b"), Str("d")}), "da", false},
      {"below", S.NewArray({Str("b"), Str("d")}), "a", false},
      {"high byte above ASCII", S.NewArray({Str("a"), Str("z")}), "\xe9", false},
      {"high byte inside", S.NewArray({Str("a"), Str("\xff")}), "\xe9", true},
      {"three items", S.NewArray({Str("a"), Str("m"), Str("z")}), "c", false},
      {"names not strings", S.NewArray({S.NewName("a"), S.NewName("z")}), "c", false},
      {"not an array", Str("a"), "a", false},
  };
  for (const auto& C : Cases) {
    // Number 10 is registered anew for each case; the reference from the case before is no longer
    // used by then.
    TPDFIndRef* Kid = Ind(10, Dict({{"Limits", C.Limits}}));
    EXPECT_EQ(NameTreeKeyInLimits(Kid, C.Key), C.Expected) << C.Name;
  }
  // A missing kid and a reference that resolves to nothing both count as not covering the key.
  EXPECT_FALSE(NameTreeKeyInLimits(nullptr, "a"));
  EXPECT_FALSE(NameTreeKeyInLimits(S.NewIndirectRef(404, 0), "a"));
  // Limits given by reference are followed.
  EXPECT_TRUE(NameTreeKeyInLimits(Ind(12, Dict({{"Limits", Ind(13, S.NewArray({Str("a"), Str("c")}))}})), "b"));
}

// ---------------------------------------------------------------------------
// Number trees

TEST_F(PDFNameTreesTest, NumberTreeInsertKeepsKeysOrdered) {
  // The root starts without Nums, so the first insertion has to create the array. Inserting 3 a
  // second time swaps the value in place and adds no second pair.
  TPDFDictionary* Root = S.NewDictionary();
  NumberTreeInsert(Root, 0, Labelled("a"));
  NumberTreeInsert(Root, 5, Labelled("b"));
  NumberTreeInsert(Root, 3, Labelled("c"));
  EXPECT_EQ(Render(Root->EntryFor("Nums")), "[0 <a> 3 <c> 5 <b>]");
  NumberTreeInsert(Root, 3, Labelled("d"));
  EXPECT_EQ(Render(Root->EntryFor("Nums")), "[0 <a> 3 <d> 5 <b>]");
  NumberTreeInsert(Root, -2, Labelled("e"));
  NumberTreeInsert(Root, 9, Labelled("f"));
  EXPECT_EQ(Render(Root->EntryFor("Nums")), "[-2 <e> 0 <a> 3 <d> 5 <b> 9 <f>]");
}

// The walk steps through the array two items at a time. In 1 6 10 20 the 6 is the value of key 1,
// so inserting key 6 adds a pair before 10 instead of replacing anything. In 1 2 3 the final 3 has
// no value, so the new pair goes in front of it.
TEST_F(PDFNameTreesTest, NumberTreeInsertReadsKeysOnly) {
  const struct {
    const char* Name;
    std::vector<double> Items;  // pairs; values numbers too
    int32_t Key;
    const char* Expected;
  } Cases[] = {
      // A numeric value is never taken for a key, so pairs stay aligned.
      {"numeric value below the key", {1, 5, 10, 20}, 6, "[1 5 6 <v> 10 20]"},
      {"numeric value equal to the key", {1, 6, 10, 20}, 6, "[1 6 6 <v> 10 20]"},
      {"equal key replaces", {1, 6, 10, 20}, 10, "[1 6 10 <v>]"},
      {"dangling last key ignored", {1, 2, 3}, 5, "[1 2 5 <v> 3]"},
      {"all keys above", {4, 0, 8, 0}, 2, "[2 <v> 4 0 8 0]"},
  };
  for (const auto& C : Cases) {
    TPDFArray* Nums = S.NewArray();
    for (double V : C.Items) Nums->Add(Num(V));
    TPDFDictionary* Root = Dict({{"Nums", Ind(70, Nums)}});
    NumberTreeInsert(Root, C.Key, Labelled("v"));
    // Render looks at the array made above, not at the root, which proves that an indirect Nums is
    // edited in place and not swapped for a copy.
    EXPECT_EQ(Render(Nums), C.Expected) << C.Name;
  }
  // Nums that is not an array is replaced by a new one; Kids are not followed.
  TPDFDictionary* Root = Dict({{"Nums", Str("junk")}, {"Kids", S.NewArray()}});
  NumberTreeInsert(Root, 1, Labelled("x"));
  EXPECT_EQ(Render(Root->EntryFor("Nums")), "[1 <x>]");
  // A nil root has nothing to insert into; the call just has to return.
  NumberTreeInsert(nullptr, 1, Labelled("x"));
}

TEST_F(PDFNameTreesTest, NumberTreeListsKidsInOrder) {
  TPDFDictionary* Leaf1 = Dict({{"Nums", S.NewArray({Num(0), Labelled("a"), Num(2.5), S.NewIndirectRef(7, 0)})}});
  TPDFDictionary* Leaf2 = Dict({{"Nums", Ind(30, S.NewArray({Num(10), Labelled("c"), Str("k"), Labelled("d"), Num(12)}))}});
  // The second leaf is offered twice, directly and as object 21, but its key 10 may show up once.
  // The root's own Nums is passed over because the root has Kids.
  TPDFDictionary* Root = Dict({{"Kids", S.NewArray({Ind(20, Leaf1), Leaf2 /* direct: skipped */, Ind(21, Leaf2)})},
                               {"Nums", S.NewArray({Num(99), Labelled("ignored")})}});
  // The list starts with one entry so that the result shows new items being appended after what is
  // already there.
  TPDFNumTreeList List{{-1, nullptr}};
  NumberTreeToList(Root, List);
  std::string Seen;
  for (const auto& Item : List) Seen += std::to_string(Item.Num) + "=" + Render(Item.Obj) + " ";
  // Values stay unresolved; 2.5 rounds half to even; a non-number key and the
  // dangling last item give nothing.
  EXPECT_EQ(Seen, "-1=nil 0=<a> 2=7R 10=<c> ");
}

// The pairs are 1 with value 5 and 2 with value b. Reading each number as a key would wrongly add
// an entry for 5.
TEST_F(PDFNameTreesTest, NumberTreeTakesValuesOnlyAsValues) {
  TPDFDictionary* Root = Dict({{"Nums", S.NewArray({Num(1), Num(5), Num(2), Labelled("b")})}});
  TPDFNumTreeList List;
  NumberTreeToList(Root, List);
  ASSERT_EQ(List.size(), 2u);
  EXPECT_EQ(List[0].Num, 1);
  EXPECT_EQ(Render(List[0].Obj), "5");
  EXPECT_EQ(List[1].Num, 2);
  // A nil root leaves the two collected entries in place.
  NumberTreeToList(nullptr, List);
  EXPECT_EQ(List.size(), 2u);
}

// ---------------------------------------------------------------------------
// Cycles and depth: every walk ends.

TEST_F(PDFNameTreesTest, CyclicKidsEndEveryWalk) {
  // 10 -> 11 -> 10, both covering every key, and 10 also listing itself.
  TPDFDictionary* A = S.NewDictionary();
  TPDFDictionary* B = S.NewDictionary();
  // Both nodes are registered before their Kids are filled in, because each one refers to the
  // other.
  Indirect[10] = A;
  Indirect[11] = B;
  A->Add("Limits", S.NewArray({Str("a"), Str("z")}));
  B->Add("Limits", S.NewArray({Str("a"), Str("z")}));
  A->Add("Kids", S.NewArray({S.NewIndirectRef(11, 0), S.NewIndirectRef(10, 0)}));
  B->Add("Kids", S.NewArray({S.NewIndirectRef(10, 0)}));
  TPDFDictionary* Root = Dict({{"Kids", S.NewArray({S.NewIndirectRef(10, 0)})}});

  EXPECT_EQ(NameTreeLookup(Root, "k"), nullptr);
  TPDFNumTreeList List;
  NumberTreeToList(Root, List);
  EXPECT_TRUE(List.empty());
  TPDFNameTree Tree(&S, Root);
  // Neither node has Names, so there is no leaf to collect, and a walk that ends properly reports
  // zero.
  EXPECT_EQ(Tree.LeafCount(), 0);
  EXPECT_EQ(Tree.KeyCount(), 0);

  // A leaf reached twice through different kids is counted once.
  TPDFDictionary* Leaf = Dict({{"Names", NamesOf({{"a", 1}})}, {"Nums", S.NewArray({Num(1), Labelled("x")})}});
  TPDFDictionary* Twice = Dict({{"Kids", S.NewArray({Ind(12, Leaf), S.NewIndirectRef(12, 0)})}});
  EXPECT_EQ(TPDFNameTree(&S, Twice).KeyCount(), 1);
  List.clear();
  NumberTreeToList(Twice, List);
  EXPECT_EQ(List.size(), 1u);
}

// The walk has to give up at a depth bound before it reaches the bottom. That is why a key that is
// really there is reported as missing, and why both the list and the key count stay empty.
TEST_F(PDFNameTreesTest, VeryDeepTreesEndWithoutExhaustingTheStack) {
  // A chain of distinct nodes far deeper than any real tree, with the key at the bottom.
  TPDFDictionary* Bottom = Dict({{"Limits", S.NewArray({Str("a"), Str("z")})},
                                 {"Names", NamesOf({{"k", 5}})},
                                 {"Nums", S.NewArray({Num(1), Labelled("x")})}});
  TPDFDictionary* Node = Bottom;
  for (int32_t I = 0; I < 100000; ++I) {
    TPDFIndRef* Ref = Ind(1000 + I, Node);
    // Each level covers a to z, so the limits cannot be what stops the lookup; only the depth can.
    Node = Dict({{"Limits", S.NewArray({Str("a"), Str("z")})}, {"Kids", S.NewArray({Ref})}});
  }
  EXPECT_EQ(NameTreeLookup(Node, "k"), nullptr);
  TPDFNumTreeList List;
  NumberTreeToList(Node, List);
  EXPECT_TRUE(List.empty());
  EXPECT_EQ(TPDFNameTree(&S, Node).KeyCount(), 0);
  // Within the bound the key is found.
  Node = Bottom;
  // Numbers 500 to 509 stay clear of the first chain, which starts at 1000, so neither chain
  // overwrites the other's nodes.
  for (int32_t I = 0; I < 10; ++I) {
    TPDFIndRef* Ref = Ind(500 + I, Node);
    Node = Dict({{"Limits", S.NewArray({Str("a"), Str("z")})}, {"Kids", S.NewArray({Ref})}});
  }
  EXPECT_EQ(Render(NameTreeLookup(Node, "k")), "5R");
}

// ---------------------------------------------------------------------------
// TPDFNameTree

TEST_F(PDFNameTreesTest, EmptyRootGetsNamesAndKeepsCallOrder) {
  // With a single node the keys are appended as they come, b before a, and no Limits entry is
  // written. KeyName counts from 1, so index 1 is b.
  TPDFDictionary* Root = S.NewDictionary();
  TPDFNameTree Tree(&S, Root);
  EXPECT_TRUE(Tree.GetSingleNode());
  ASSERT_EQ(Tree.LeafCount(), 1);
  Tree.AddKey("b", S.NewIndirectRef(2, 0));
  Tree.AddKey("a", S.NewIndirectRef(1, 0));
  EXPECT_EQ(Render(Root->EntryFor("Names")), "[(b) 2R (a) 1R]");
  EXPECT_EQ(Root->FindIndexByKeyName("Limits"), -1);
  EXPECT_EQ(Tree.KeyCount(), 2);
  EXPECT_EQ(Tree.KeyName(1), "b");
  EXPECT_EQ(Render(Tree.FindKey("a")), "1R");
}

// A root with two leaves of four keys each. The left leaf holds its arrays directly, while the
// right one reaches both Limits and Names through references, so the edits are tested on both
// forms.
class PDFNameTreeTwoLeaves : public PDFNameTreesTest {
 protected:
  PDFNameTreeTwoLeaves() {
    LeftNames = NamesOf({{"a", 1}, {"b", 2}, {"d", 4}, {"m", 13}});
    RightNames = NamesOf({{"n", 14}, {"q", 17}});
    // The key r gets a value that is not a reference. HasKey sees such a key, but FindKey and
    // DeleteKey treat it as no match.
    RightNames->Add(Str("r"));
    RightNames->Add(Labelled("not a reference"));
    RightNames->Add(Str("z"));
    RightNames->Add(S.NewIndirectRef(26, 0));
    Left = Dict({{"Limits", S.NewArray({Str("a"), Str("m")})}, {"Names", LeftNames}});
    Right = Dict({{"Limits", Ind(40, S.NewArray({Str("n"), Str("z")}))}, {"Names", Ind(41, RightNames)}});
    Root = Dict({{"Kids", S.NewArray({Ind(10, Left), Ind(11, Right)})}});
  }
  // ValueFor follows a reference, which the right leaf needs because its Limits is object 40.
  std::string Limits(TPDFDictionary* ALeaf) { return Render(ALeaf->ValueFor("Limits")); }

  TPDFArray *LeftNames, *RightNames;
  TPDFDictionary *Left, *Right, *Root;
};

// A key goes to the first leaf whose upper limit is not below it, or to the end of the last leaf
// when it is above them all, as zz is. A limit moves only when the new key falls outside it, so
// adding c leaves a to m alone.
TEST_F(PDFNameTreeTwoLeaves, AddKeyFindsItsLeafAndUpdatesLimits) {
  TPDFNameTree Tree(&S, Root);
  EXPECT_FALSE(Tree.GetSingleNode());
  EXPECT_EQ(Tree.LeafCount(), 2);
  Tree.AddKey("c", S.NewIndirectRef(3, 0));
  EXPECT_EQ(Render(LeftNames), "[(a) 1R (b) 2R (c) 3R (d) 4R (m) 13R]");
  Tree.AddKey("zz", S.NewIndirectRef(27, 0));
  EXPECT_EQ(Render(RightNames), "[(n) 14R (q) 17R (r) <not a reference> (z) 26R (zz) 27R]");
  EXPECT_EQ(Limits(Right), "[(n) (zz)]");
  // Below every key: the front of the first leaf, whose lower limit follows.
  Tree.AddKey("0", S.NewIndirectRef(100, 0));
  EXPECT_EQ(Render(LeftNames), "[(0) 100R (a) 1R (b) 2R (c) 3R (d) 4R (m) 13R]");
  EXPECT_EQ(Limits(Left), "[(0) (m)]");
  // Between the leaves: the second leaf is the first whose upper limit is above.
  Tree.AddKey("mm", S.NewIndirectRef(50, 0));
  EXPECT_EQ(Render(RightNames), "[(mm) 50R (n) 14R (q) 17R (r) <not a reference> (z) 26R (zz) 27R]");
  EXPECT_EQ(Limits(Right), "[(mm) (zz)]");
  // Eight keys to start with plus c, zz, 0 and mm.
  EXPECT_EQ(Tree.KeyCount(), 12);
}

TEST_F(PDFNameTreeTwoLeaves, LeavesWithUnusableLimitsAreSkipped) {
  Left->Add("Limits", S.NewArray({Str(""), Str("m")}));
  TPDFNameTree Tree(&S, Root);
  // By its text c belongs between b and d on the left, but that leaf is passed over, so the key
  // lands at the front of the right one.
  Tree.AddKey("c", S.NewIndirectRef(3, 0));
  EXPECT_EQ(Render(RightNames), "[(c) 3R (n) 14R (q) 17R (r) <not a reference> (z) 26R]");
  // A last leaf without Limits takes keys at its end and keeps no limits.
  Right->DeleteEntryByKeyName("Limits");
  Left->Add("Limits", S.NewArray({Str("a"), S.NewName("m")}));
  // A fresh tree is built over the changed nodes before the next key is added.
  TPDFNameTree Tree2(&S, Root);
  Tree2.AddKey("x", S.NewIndirectRef(24, 0));
  EXPECT_EQ(Render(RightNames), "[(c) 3R (n) 14R (q) 17R (r) <not a reference> (z) 26R (x) 24R]");
  EXPECT_EQ(Right->FindIndexByKeyName("Limits"), -1);
}

TEST_F(PDFNameTreeTwoLeaves, FindHasDeleteAndKeyNames) {
  // The same key in both leaves: the last match (second leaf) counts.
  RightNames->Insert(0, S.NewIndirectRef(140, 0));
  RightNames->Insert(0, Str("d"));
  TPDFNameTree Tree(&S, Root);
  EXPECT_EQ(Render(Tree.FindKey("d")), "140R");
  EXPECT_EQ(Render(Tree.FindKey("q")), "17R");
  EXPECT_EQ(Tree.FindKey("nope"), nullptr);
  EXPECT_EQ(Tree.FindKey("r"), nullptr);
  EXPECT_TRUE(Tree.HasKey("r"));
  EXPECT_FALSE(Tree.HasKey("nope"));

  // One call removes one pair, the same one FindKey returned. The d in the left leaf then comes to
  // light with its value 4R.
  EXPECT_TRUE(Tree.DeleteKey("d"));
  EXPECT_EQ(Render(RightNames), "[(n) 14R (q) 17R (r) <not a reference> (z) 26R]");
  EXPECT_EQ(Render(Tree.FindKey("d")), "4R");
  EXPECT_TRUE(Tree.DeleteKey("q"));
  EXPECT_EQ(Render(RightNames), "[(n) 14R (r) <not a reference> (z) 26R]");
  // Removing q from the middle leaves the first and last keys, and so the limits, as they were.
  EXPECT_EQ(Limits(Right), "[(n) (z)]");
  EXPECT_FALSE(Tree.DeleteKey("q"));
  EXPECT_FALSE(Tree.DeleteKey("r"));

  // Four keys are left on the left (a, b, d, m) and three on the right (n, r, z). KeyName numbers
  // them 1 to 7 straight across the leaves.
  const int32_t Count = Tree.KeyCount();
  EXPECT_EQ(Count, 7);
  const struct {
    int32_t Index;
    const char* Expected;
  } Cases[] = {{0, ""}, {-1, ""}, {1, "a"}, {4, "m"}, {5, "n"}, {6, "r"}, {Count, "z"}, {Count + 1, ""}};
  for (const auto& C : Cases) EXPECT_EQ(Tree.KeyName(C.Index), C.Expected) << C.Index;
}

// The only kid refers to an unregistered object, so the tree ends up with no leaf and AddKey has
// nowhere to put the key. The nil root behaves the same way.
TEST_F(PDFNameTreesTest, TreeOverNilRootOrNoLeavesDoesNothing) {
  TPDFNameTree Nil(&S, nullptr);
  Nil.AddKey("a", S.NewIndirectRef(1, 0));
  EXPECT_EQ(Nil.KeyCount(), 0);
  EXPECT_FALSE(Nil.DeleteKey("a"));
  TPDFDictionary* Root = Dict({{"Kids", S.NewArray({S.NewIndirectRef(404, 0)})}});
  TPDFNameTree Tree(&S, Root);
  Tree.AddKey("a", S.NewIndirectRef(1, 0));
  EXPECT_EQ(Tree.LeafCount(), 0);
  EXPECT_FALSE(Tree.HasKey("a"));
}

}  // namespace
}  // namespace zembra
