// TPDFDocument: optional content groups, the default and alternate
// configurations and their /Order trees, on small files made by code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFDocumentFixtures.h"
#include "pdf/document/PDFObjectAccess.h"

using namespace zembra;
using docfix::BuildPDF;
using docfix::SimplePages;
using docfix::TObj;

namespace {

// Blanks inside strings go too, so "(a b)" becomes "(ab)". Expected texts must therefore pass
// through here as well before they are compared.
std::string Squash(const std::string& AText) {
  std::string Out;
  for (char C : AText)
    if (C != ' ' && C != '\n' && C != '\r') Out += C;
  return Out;
}

// A loaded one-page document whose catalog carries ACatalogExtra and whose
// further objects (from 100) are AExtra.
class TDoc {
 public:
  explicit TDoc(const std::string& ACatalogExtra = "", const std::vector<TObj>& AExtra = {}) {
    std::vector<TObj> Objs = SimplePages({""});
    // The first object is replaced whole, so the new body must name /Pages 2 0 R again. It has to
    // stay object 1, because the trailer's /Root points there.
    Objs[0].Body = "<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>";
    Objs.insert(Objs.end(), AExtra.begin(), AExtra.end());
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor. After a failed load the test therefore runs on.
    EXPECT_EQ(Doc.LoadFromString(BuildPDF(Objs, "/Root 1 0 R"), u""), lrOkay);
  }
  TPDFDictionary* Catalog() { return Doc.Trailer()->DictFor("Root"); }
  TPDFDictionary* OCP() { return Catalog()->DictFor("OCProperties"); }
  // Calls through OCP() without a check, so use it only once the catalog has /OCProperties.
  TPDFDictionary* D() { return OCP()->DictFor("D"); }
  // The value's text without blanks, so that layout does not count.
  std::string Text(TPDFDictionary* ADict, const char* AKey) {
    TPDFObject* V = ADict->EntryFor(AKey);
    // The marker keeps an absent entry apart from an empty array, which gives "[]".
    return V ? Squash(V->Output()) : std::string("<missing>");
  }
  // A reference to object ANum (not held by anything).
  TPDFIndRef* Ref(int ANum) { return Doc.Structure()->NewIndirectRef(ANum, 0); }
  TPDFDocument Doc;
};

// Three groups 100-102 and a default configuration with AD; Configs AConfigs.
TDoc ThreeGroups(const std::string& AD, const std::string& AConfigs = "") {
  return TDoc("/OCProperties << /OCGs [100 0 R 101 0 R 102 0 R] /D << " + AD + " >> " + AConfigs + " >>",
              {{100, "<< /Type /OCG /Name (One) >>"},
               {101, "<< /Type /OCG /Name (Two) >>"},
               {102, "<< /Type /OCG /Name <FEFF00E9> >>"}});
}

TEST(PDFOptionalContent, NewGroupBuildsTheCatalogStructures) {
  TDoc D;
  EXPECT_EQ(D.Doc.OCGCount(), 0);
  EXPECT_EQ(D.Doc.GetOptionalContentConfigCount(), 0);
  TPDFIndRef* G = D.Doc.NewOCG(u"Layer \u00e9");
  ASSERT_NE(G, nullptr);
  // The reference's own text is used in the expected values, so the test does not depend on the
  // number the new group gets.
  const std::string R = G->Output();
  // /OCProperties is an indirect object; /D lists the group in /Order and in
  // both automatic-state entries; /OCGs lists it.
  EXPECT_NE(D.Catalog()->RefFor("OCProperties"), nullptr);
  EXPECT_EQ(D.Text(D.OCP(), "OCGs"), Squash("[" + R + "]"));
  EXPECT_EQ(D.Text(D.D(), "Order"), Squash("[" + R + "]"));
  EXPECT_EQ(D.Text(D.D(), "AS"), Squash("[<</Event /View /Category [/View] /OCGs [" + R +
                                        "]>> <</Event /Print /Category [/Print] /OCGs [" + R + "]>>]"));
  EXPECT_EQ(D.Doc.OCGCount(), 1);
  EXPECT_EQ(D.Doc.OCGName(D.Doc.OCGRef(1)), u"Layer \u00e9");
  // Groups count from 1. With one group, both 0 and 2 are out of range and give null.
  EXPECT_EQ(D.Doc.OCGRef(2), nullptr);
  EXPECT_EQ(D.Doc.OCGRef(0), nullptr);
  EXPECT_TRUE(D.Doc.GetOCGVisible(G));
  // The default configuration /D, created along with the first group, counts as a configuration,
  // so the count goes from 0 to 1.
  EXPECT_EQ(D.Doc.GetOptionalContentConfigCount(), 1);
  // A second group reuses the containers.
  TPDFIndRef* G2 = D.Doc.NewOCG(u"Two");
  EXPECT_EQ(D.Text(D.OCP(), "OCGs"), Squash("[" + R + " " + G2->Output() + "]"));
}

TEST(PDFOptionalContent, VisibilityMovesTheGroupBetweenOnAndOff) {
  TDoc D;
  TPDFIndRef* G = D.Doc.NewOCG(u"L");
  const std::string R = G->Output();
  // Hiding takes the group out of /ON and puts it into /OFF, creating the arrays if needed. It
  // also writes the state into the group's own /Usage.
  EXPECT_TRUE(D.Doc.SetOCGVisible(G, false));
  EXPECT_EQ(D.Text(D.D(), "ON"), Squash("[]"));
  EXPECT_EQ(D.Text(D.D(), "OFF"), Squash("[" + R + "]"));
  EXPECT_FALSE(D.Doc.GetOCGVisible(G));
  TPDFDictionary* Group = FollowDict(G);
  EXPECT_EQ(Squash(Group->EntryFor("Usage")->Output()), Squash("<</View <</ViewState /OFF>>>>"));
  // Twice: still one entry.
  EXPECT_TRUE(D.Doc.SetOCGVisible(G, false));
  EXPECT_EQ(D.Text(D.D(), "OFF"), Squash("[" + R + "]"));
  EXPECT_TRUE(D.Doc.SetOCGVisible(G, true));
  EXPECT_EQ(D.Text(D.D(), "ON"), Squash("[" + R + "]"));
  EXPECT_EQ(D.Text(D.D(), "OFF"), Squash("[]"));
  EXPECT_TRUE(D.Doc.GetOCGVisible(G));
  EXPECT_EQ(Squash(Group->EntryFor("Usage")->Output()), Squash("<</View <</ViewState /ON>>>>"));

  EXPECT_TRUE(D.Doc.SetOCGPrintable(G, false));
  // The print state is added beside the view state and must not disturb it.
  EXPECT_EQ(Squash(Group->EntryFor("Usage")->Output()),
            Squash("<</View <</ViewState /ON>> /Print <</PrintState /OFF>>>>"));
  EXPECT_FALSE(D.Doc.GetOCGPrintable(G)) << "printability is never read back";
  // The view and print lists are separate: the same group is shown on screen but not in print.
  const TZMLOCGStateList View = D.Doc.GetViewOCGList();
  ASSERT_EQ(View.size(), 1u);
  EXPECT_TRUE(View[0].Show);
  EXPECT_EQ(View[0].OCGIndRef->Output(), R);
  ASSERT_EQ(D.Doc.GetPrintOCGList().size(), 1u);
  EXPECT_FALSE(D.Doc.GetPrintOCGList()[0].Show);
}

TEST(PDFOptionalContent, BaseStateOffShowsOnlyGroupsListedOn) {
  // Group 100 is in neither array, 101 in both and 102 only in /OFF. With a base state of OFF,
  // being listed in /ON decides, so only 101 is visible.
  TDoc D = ThreeGroups("/BaseState /OFF /ON [101 0 R] /OFF [101 0 R 102 0 R]");
  EXPECT_FALSE(D.Doc.GetOCGVisible(D.Ref(100)));
  EXPECT_TRUE(D.Doc.GetOCGVisible(D.Ref(101)));
  // The default configuration's own state ignores BaseState; OFF wins over ON.
  EXPECT_EQ(D.Doc.GetOptionalContentConfigState(1, D.Ref(100)), 1);
  EXPECT_EQ(D.Doc.GetOptionalContentConfigState(1, D.Ref(101)), 2);
  const TZMLOCGStateList View = D.Doc.GetViewOCGList();
  ASSERT_EQ(View.size(), 3u);
  // The list follows the order of /OCGs, and its Show values agree with GetOCGVisible, not with
  // the configuration state above.
  EXPECT_FALSE(View[0].Show);
  EXPECT_TRUE(View[1].Show);
  EXPECT_FALSE(View[2].Show);
  // The name is stored as <FEFF00E9>: the UTF-16BE byte order mark followed by the code unit 00E9.
  EXPECT_EQ(D.Doc.OCGName(D.Ref(102)), u"\u00e9");
}

TEST(PDFOptionalContent, DeleteTakesTheGroupOutOfOCGsAndOffOnly) {
  TDoc D = ThreeGroups("/ON [101 0 R] /OFF [101 0 R] /Order [101 0 R]");
  // The second group is object 101. Its entries in /ON and /Order stay, so code reading those
  // arrays can still meet a group that /OCGs no longer lists.
  EXPECT_TRUE(D.Doc.DeleteOCG(D.Doc.OCGRef(2)));
  EXPECT_EQ(D.Text(D.OCP(), "OCGs"), Squash("[100 0 R 102 0 R]"));
  EXPECT_EQ(D.Text(D.D(), "OFF"), Squash("[]"));
  EXPECT_EQ(D.Text(D.D(), "ON"), Squash("[101 0 R]"));
  EXPECT_EQ(D.Text(D.D(), "Order"), Squash("[101 0 R]"));
  TDoc None;
  // Without /OCProperties there is nothing to delete from, and the call reports false.
  EXPECT_FALSE(None.Doc.DeleteOCG(None.Ref(100)));
}

TEST(PDFOptionalContent, ConfigurationsCountAndStates) {
  TDoc D = ThreeGroups("/Order []", "/Configs [ << /Name (A) /BaseState /ON >> 110 0 R << /BaseState /Unchanged >> ]");
  // Config 3 is a reference to object 110, which is missing: not a dictionary.
  EXPECT_EQ(D.Doc.GetOptionalContentConfigCount(), 4);
  EXPECT_NE(D.Doc.GetOptionalContentConfigDict(2), nullptr);
  EXPECT_EQ(D.Doc.GetOptionalContentConfigDict(3), nullptr);
  EXPECT_NE(D.Doc.GetOptionalContentConfigDict(4), nullptr);
  EXPECT_EQ(D.Doc.GetOptionalContentConfigDict(5), nullptr);
  EXPECT_EQ(D.Doc.GetOptionalContentConfigDict(0), nullptr);
  EXPECT_EQ(D.Doc.GetOptionalContentConfigState(5, D.Ref(100)), 0);

  TPDFIndRef* G = D.Ref(100);
  // Configuration 2 lists the group nowhere, so its base state ON gives 1.
  EXPECT_EQ(D.Doc.GetOptionalContentConfigState(2, G), 1);
  EXPECT_TRUE(D.Doc.SetOptionalContentConfigState(2, G, 2));
  EXPECT_EQ(D.Text(D.Doc.GetOptionalContentConfigDict(2), "OFF"), Squash("[100 0 R]"));
  EXPECT_EQ(D.Doc.GetOptionalContentConfigState(2, G), 2);
  EXPECT_FALSE(D.Doc.SetOptionalContentConfigState(2, G, 3)) << "Unchanged needs an Unchanged base";
  // With a base of ON, leaving /OFF is enough to turn the group on, so /ON stays empty.
  EXPECT_TRUE(D.Doc.SetOptionalContentConfigState(2, G, 1));
  EXPECT_EQ(D.Text(D.Doc.GetOptionalContentConfigDict(2), "OFF"), Squash("[]"));
  EXPECT_EQ(D.Text(D.Doc.GetOptionalContentConfigDict(2), "ON"), Squash("[]"));
  // Base Unchanged: every state leaves the group in neither array.
  EXPECT_EQ(D.Doc.GetOptionalContentConfigState(4, G), 3);
  // The call succeeds, but the state still reads as 3 afterwards. A true result here does not mean
  // that the requested state was stored.
  EXPECT_TRUE(D.Doc.SetOptionalContentConfigState(4, G, 2));
  EXPECT_EQ(D.Doc.GetOptionalContentConfigState(4, G), 3);
  EXPECT_TRUE(D.Doc.SetOptionalContentConfigState(4, G, 3));
  // Missing configuration.
  EXPECT_FALSE(D.Doc.SetOptionalContentConfigState(3, G, 1));
}

TEST(PDFOptionalContent, LockingAddsAndRemovesOnce) {
  TDoc D = ThreeGroups("/Locked 120 0 R", "/Configs [ << /Locked 7 >> ]");
  TPDFIndRef* G = D.Ref(101);
  EXPECT_FALSE(D.Doc.GetOptionalContentConfigLocked(1, G));
  // /Locked refers to a missing object: not an array, so nothing is made.
  EXPECT_FALSE(D.Doc.SetOptionalContentConfigLocked(1, G, true));
  // Configuration 2 has a number as /Locked. An entry of the wrong kind is refused, not replaced,
  // and configuration 9 does not exist at all.
  EXPECT_FALSE(D.Doc.SetOptionalContentConfigLocked(2, G, true));
  EXPECT_FALSE(D.Doc.SetOptionalContentConfigLocked(9, G, true));

  TDoc E = ThreeGroups("");
  // G is taken anew from E, since the earlier reference belongs to the other document's structure.
  // With no /Locked entry present, the array is created; locking twice must still leave one entry.
  EXPECT_TRUE(E.Doc.SetOptionalContentConfigLocked(1, G = E.Ref(101), true));
  EXPECT_TRUE(E.Doc.SetOptionalContentConfigLocked(1, G, true));
  EXPECT_EQ(E.Text(E.D(), "Locked"), Squash("[101 0 R]"));
  EXPECT_TRUE(E.Doc.GetOptionalContentConfigLocked(1, G));
  EXPECT_TRUE(E.Doc.SetOptionalContentConfigLocked(1, G, false));
  EXPECT_EQ(E.Text(E.D(), "Locked"), Squash("[]"));
}

// One /Order tree and the flat list expected from it. Type 1 is a group, 2 a label and 0 any other
// item, which has an empty label.
struct TOrderCase {
  const char* Order;
  std::vector<std::tuple<int, std::u16string, int>> Items;  // type, label, level
};

class PDFOptionalContentOrder : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(PDFOptionalContentOrder, FlattensAsReadersShowIt) {
  const TOrderCase& C = GetParam();
  // Objects 110 to 113 are arrays that the cases refer to. Object 111 contains itself, and 112 and
  // 113 contain each other.
  TDoc D("/OCProperties << /OCGs [100 0 R 101 0 R 102 0 R] /D << /Order " + std::string(C.Order) + " >> >>",
         {{100, "<< /Type /OCG /Name (One) >>"},
          {101, "<< /Type /OCG /Name (Two) >>"},
          {102, "<< /Type /OCG /Name (Three) >>"},
          {110, "[101 0 R 102 0 R]"},
          {111, "[(Loop) 100 0 R 111 0 R]"},
          {112, "[112 0 R 113 0 R]"},
          {113, "[112 0 R 100 0 R]"}});
  ASSERT_EQ(D.Doc.GetOptionalContentConfigOrderCount(1), static_cast<int>(C.Items.size()));
  for (size_t I = 0; I < C.Items.size(); ++I) {
    // Order items count from 1, while the expected list counts from 0.
    const int Index = static_cast<int>(I) + 1;
    EXPECT_EQ(D.Doc.GetOptionalContentConfigOrderItemType(1, Index), std::get<0>(C.Items[I])) << Index;
    EXPECT_EQ(D.Doc.GetOptionalContentConfigOrderItemLabel(1, Index), std::get<1>(C.Items[I])) << Index;
    EXPECT_EQ(D.Doc.GetOptionalContentConfigOrderItemLevel(1, Index), std::get<2>(C.Items[I])) << Index;
    // Only items of type 1 have a group reference; labels and other items give null.
    EXPECT_EQ(D.Doc.GetOptionalContentConfigOrderItemOCG(1, Index) != nullptr, std::get<0>(C.Items[I]) == 1);
  }
  const int After = static_cast<int>(C.Items.size()) + 1;
  // One past the end and index 0 are both outside the list. They give 0 or null, the same type
  // value as an "other" item, so callers must go by the count.
  EXPECT_EQ(D.Doc.GetOptionalContentConfigOrderItemType(1, After), 0);
  EXPECT_EQ(D.Doc.GetOptionalContentConfigOrderItemLevel(1, 0), 0);
  EXPECT_EQ(D.Doc.GetOptionalContentConfigOrderItemOCG(1, After), nullptr);
}

// A nested array adds one level, and a string at the start of an array is a label that puts the
// rest one level below it. So "[(Main) 100 0 R [101 0 R]]" gives Main at 1, One at 2 and Two at 3.
// For "[112 0 R]", array 112 opens level 2 and 113 level 3; the way back to 112 is cut, and One is
// left at level 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, PDFOptionalContentOrder,
    ::testing::Values(
        TOrderCase{"[100 0 R [101 0 R 102 0 R]]", {{1, u"One", 1}, {1, u"Two", 2}, {1, u"Three", 2}}},
        TOrderCase{"[100 0 R [(Tools) 101 0 R 102 0 R]]",
                   {{1, u"One", 1}, {2, u"Tools", 2}, {1, u"Two", 3}, {1, u"Three", 3}}},
        TOrderCase{"[(Main) 100 0 R [101 0 R]]", {{2, u"Main", 1}, {1, u"One", 2}, {1, u"Two", 3}}},
        // An array by reference; a later string, a number, a name and a
        // direct dictionary are "other" items.
        TOrderCase{"[110 0 R (late) 5 /N << >> 199 0 R]",
                   {{1, u"Two", 2}, {1, u"Three", 2}, {0, u"", 1}, {0, u"", 1}, {0, u"", 1}, {0, u"", 1}, {0, u"", 1}}},
        // Cycles through references end where they close.
        TOrderCase{"[111 0 R]", {{2, u"Loop", 2}, {1, u"One", 3}}}, TOrderCase{"[112 0 R]", {{1, u"One", 3}}}));

TEST(PDFOptionalContent, DeepOrderNestingIsReadWithinBounds) {
  // Nesting deeper than the bound is not read; the groups above it are.
  std::string Order = "100 0 R";
  // Wraps the reference in 300 arrays. Only "Top", which stands beside them, may be counted.
  for (int I = 0; I < 300; ++I) Order = "[" + Order + "]";
  TDoc D("/OCProperties << /OCGs [100 0 R] /D << /Order [101 0 R " + Order + "] >> >>",
         {{100, "<< /Type /OCG /Name (Deep) >>"}, {101, "<< /Type /OCG /Name (Top) >>"}});
  EXPECT_EQ(D.Doc.GetOptionalContentConfigOrderCount(1), 1);
  EXPECT_EQ(D.Doc.GetOptionalContentConfigOrderItemLabel(1, 1), u"Top");

  // A wide sharing of one array (each level refers to the next twice) would
  // double the items at every level; the item bound stops it.
  std::vector<TObj> Objs = {{100, "<< /Type /OCG /Name (G) >>"}};
  for (int I = 0; I < 40; ++I)
    Objs.push_back({200 + I, "[" + std::to_string(201 + I) + " 0 R " + std::to_string(201 + I) + " 0 R 100 0 R]"});
  TDoc W("/OCProperties << /OCGs [100 0 R] /D << /Order [200 0 R] >> >>", Objs);
  EXPECT_EQ(W.Doc.GetOptionalContentConfigOrderCount(1), TPDFDocument::MaxOrderItems);
}

}  // namespace
