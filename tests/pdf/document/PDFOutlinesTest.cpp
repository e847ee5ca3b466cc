// The document outline and destinations: building, counting, walking,
// removing and moving items, their destinations and actions, named
// destinations and the open action, and damaged outline trees read within
// bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDFDocumentFixtures.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFOutlines.h"
#include "pdf/document/PDFPageTree.h"

using namespace zembra;
using docfix::BuildPDF;
using docfix::TObj;

namespace {

// EXPECT is used because gtest's ASSERT macros need a function returning void. A failed load is
// therefore recorded, but the document is still returned and the test runs on.
std::unique_ptr<TPDFDocument> Load(const std::vector<TObj>& AObjs) {
  auto D = std::make_unique<TPDFDocument>();
  EXPECT_EQ(D->LoadFromString(BuildPDF(AObjs, "/Root 1 0 R"), u""), lrOkay);
  return D;
}

// The expected texts below count on page n being object 2n + 1, so pages 1, 2 and 3 are 3 0 R, 5 0
// R and 7 0 R.
std::unique_ptr<TPDFDocument> Pages(int N) {
  return Load(docfix::SimplePages(std::vector<std::string>(static_cast<size_t>(N), "0 0 m")));
}

// A null reference gives a null dictionary, so a missing item shows up as "-" in a comparison and
// does not crash the test.
TPDFDictionary* Dict(TPDFIndRef* R) { return R ? AsDictionary(R->Obj()) : nullptr; }

// An object's text with the writer's spaces inside array brackets dropped.
std::string Text(const TPDFObject* O) {
  std::string S = O ? O->Output() : "-";
  // Each pass drops one space and searches again from the start, so a run of several spaces after
  // a bracket goes too.
  for (size_t P; (P = S.find("[ ")) != std::string::npos;) S.erase(P + 1, 1);
  for (size_t P; (P = S.find(" ]")) != std::string::npos;) S.erase(P, 1);
  return S;
}

// An entry's text, "-" when missing.
std::string Entry(TPDFIndRef* R, const char* Key) {
  // The entry is printed unresolved: a link to another item reads as "12 0 R", which is what the
  // tests compare with RefText.
  TPDFDictionary* D = Dict(R);
  return Text(D ? D->EntryFor(Key) : nullptr);
}

// Comparing by text makes two separate reference objects equal when they name the same object.
std::string RefText(TPDFIndRef* R) { return R ? R->Output() : "-"; }

// Titles in pre-order, each with its depth, e.g. "a b1 c" for a, its child b, c.
std::string Tree(TPDFOutlines& O) {
  std::string Out;
  // The callback returns true for each item, so the walk runs to its natural end.
  O.Walk([&](TPDFIndRef* R, TPDFDictionary*, int32_t Depth) {
    if (!Out.empty()) Out += ' ';
    // Each UTF-16 unit is narrowed to one char below, so this helper suits ASCII titles only.
    std::u16string T = O.OutlineTitle(R);
    // Top items have depth 1 and get no digit; deeper ones get depth minus one. A child titled
    // "b1" therefore prints as "b11", and its own child "b2" as "b22".
    Out += std::string(T.begin(), T.end()) + (Depth > 1 ? std::to_string(Depth - 1) : "");
    return true;
  });
  return Out;
}

}  // namespace

TEST(PDFOutlines, ReadingAnEmptyOutlineMakesAnIndirectRoot) {
  auto D = Pages(1);
  TPDFOutlines O(*D);
  // The count is only a read, yet it puts the missing /Outlines entry into the catalog; the next
  // lines find it there as a reference.
  EXPECT_EQ(O.OutlineCount(), 0);
  auto* Cat = D->Trailer()->DictFor("Root");
  TPDFIndRef* Root = Cat->RefFor("Outlines");
  ASSERT_NE(Root, nullptr);
  // This counts the dictionary's entries, not the /Count value: the new root starts with none, not
  // even a /Type.
  EXPECT_EQ(Dict(Root)->Count(), 0);
  // A root of another type is replaced, one of the right type kept.
  Dict(Root)->Add("Type", D->Structure()->NewName("Pages"));
  // With /Type /Pages the dictionary cannot be an outline root, so the call answers with a new
  // object under another number.
  EXPECT_NE(O.OutlineRoot()->ObjNum, Root->ObjNum);
  TPDFIndRef* Again = O.OutlineRoot();
  EXPECT_EQ(O.OutlineRoot()->ObjNum, Again->ObjNum);
}

TEST(PDFOutlines, ARootWrittenInTheCatalogKeepsItsItems) {
  std::vector<TObj> V = docfix::SimplePages({"0 0 m"});
  V[0].Body = "<< /Type /Catalog /Pages 2 0 R /Outlines << /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >> >>";
  // The root is a direct dictionary without an object number, so the item's /Parent can only name
  // the catalog that holds it.
  V.push_back({10, "<< /Title (kept) /Parent 1 0 R >>"});
  auto D = Load(V);
  TPDFOutlines O(*D);
  EXPECT_EQ(O.OutlineCount(), 1);
  EXPECT_EQ(O.OutlineTitle(O.FirstOutline()), u"kept");
  auto* Cat = D->Trailer()->DictFor("Root");
  // The root has become an indirect object, which new items need in order to refer to it as their
  // /Parent. Its /First and /Last survive the change, so "added" lands after "kept".
  EXPECT_NE(Cat->RefFor("Outlines"), nullptr);
  EXPECT_NE(O.NewStaticOutline(nullptr, u"added"), nullptr);
  EXPECT_EQ(Tree(O), "kept added");
}

TEST(PDFOutlines, ItemsAreLinkedAndCounted) {
  auto D = Pages(3);
  TPDFOutlines O(*D);
  TPDFIndRef* I1 = O.NewOutline(nullptr, u"a", 1, 700);
  TPDFIndRef* I2 = O.NewOutline(nullptr, u"b", 2, 0);
  TPDFIndRef* I3 = O.NewStaticOutline(nullptr, u"c");
  // The references are used in every check below, so a null one stops the test here.
  ASSERT_TRUE(I1 && I2 && I3);
  TPDFIndRef* Root = O.OutlineRoot();
  EXPECT_EQ(Entry(Root, "First"), RefText(I1));
  EXPECT_EQ(Entry(Root, "Last"), RefText(I3));
  EXPECT_EQ(Entry(Root, "Count"), "3");
  EXPECT_EQ(Entry(I2, "Prev"), RefText(I1));
  EXPECT_EQ(Entry(I2, "Next"), RefText(I3));
  // The page comes first as a reference, then left 0, the given top 700 and zoom 0.
  EXPECT_EQ(Entry(I1, "Dest"), "[3 0 R /XYZ 0 700 0]");
  EXPECT_EQ(Entry(I3, "Dest"), "-");

  // A child of an open item raises both its parent (to 1) and the root (from 3 to 4).
  TPDFIndRef* Child = O.NewOutline(I2, u"x", 1, 0);
  EXPECT_EQ(Entry(I2, "Count"), "1");
  EXPECT_EQ(Entry(Root, "Count"), "4");
  O.CloseOutline(I2);
  // Closing flips the sign and keeps the size.
  EXPECT_EQ(Entry(I2, "Count"), "-1");
  O.NewStaticOutline(I2, u"y");
  // Adding under a closed item moves the count away from zero, from -1 to -2, so the item stays
  // closed. The root still rises from 4 to 5.
  EXPECT_EQ(Entry(I2, "Count"), "-2");
  EXPECT_EQ(Entry(Root, "Count"), "5");
  O.OpenOutline(I2);
  EXPECT_EQ(Entry(I2, "Count"), "2");

  EXPECT_EQ(Tree(O), "a b x1 y1 c");
  EXPECT_EQ(O.OutlineCount(), 5);
  // Indexes start at 1 and follow the walk order: a is 1, b 2, x 3, y 4 and c 5. Anything outside
  // 1 to 5 gives null.
  EXPECT_EQ(RefText(O.GetOutlineFromIndex(3)), RefText(Child));
  EXPECT_EQ(RefText(O.GetOutlineFromIndex(5)), RefText(I3));
  EXPECT_EQ(O.GetOutlineFromIndex(6), nullptr);
  EXPECT_EQ(O.GetOutlineFromIndex(0), nullptr);
  // The parent of a top item is the root itself, not null.
  EXPECT_EQ(RefText(O.ParentOutline(I1)), RefText(Root));

  // Removing b with its two children lowers the root by three.
  O.CloseOutline(I2);
  // b was closed first so that its count is -2 here. The size must be taken without the sign: 5 -
  // (2 + 1) = 2, whereas using -2 as it stands would give 5 - (-2 + 1) = 6.
  EXPECT_TRUE(O.RemoveOutline(I2));
  EXPECT_EQ(Entry(Root, "Count"), "2");
  // The neighbours on both sides are joined to each other, otherwise a walk would still reach the
  // removed item.
  EXPECT_EQ(Entry(I1, "Next"), RefText(I3));
  EXPECT_EQ(Entry(I3, "Prev"), RefText(I1));
  EXPECT_EQ(Tree(O), "a c");
  EXPECT_FALSE(O.RemoveOutline(nullptr));
}

TEST(PDFOutlines, MovingKeepsCountsAndRefusesDescendants) {
  auto D = Pages(1);
  TPDFOutlines O(*D);
  TPDFIndRef* A = O.NewStaticOutline(nullptr, u"a");
  TPDFIndRef* B = O.NewStaticOutline(nullptr, u"b");
  TPDFIndRef* C = O.NewStaticOutline(nullptr, u"c");
  TPDFIndRef* B1 = O.NewStaticOutline(B, u"b1");
  // b2 sits under b1, which sits under b, so there is a two-level subtree to move and a grandchild
  // to refuse as a target.
  TPDFIndRef* B2 = O.NewStaticOutline(B1, u"b2");
  TPDFIndRef* Root = O.OutlineRoot();
  ASSERT_EQ(Tree(O), "a b b11 b22 c");

  // True places the item directly before the target, at the target's level.
  EXPECT_TRUE(O.MoveOutline(C, A, true));
  EXPECT_EQ(Entry(Root, "First"), RefText(C));
  EXPECT_EQ(Entry(A, "Prev"), RefText(C));
  // b was in the middle and is now last, so its /Next must be gone; a leftover link would lead
  // back to c.
  EXPECT_EQ(Entry(B, "Next"), "-");
  // Taking c out and putting it back in cancel out under the same root.
  EXPECT_EQ(Entry(Root, "Count"), "5");
  EXPECT_EQ(Tree(O), "c a b b11 b22");

  // Under one of its own descendants, or next to itself: refused, unchanged.
  const std::string Before = Tree(O) + Entry(Root, "Count") + Entry(B, "Count");
  // Linking b beside b2 would put b inside its own subtree and cut the whole branch off from the
  // root.
  EXPECT_FALSE(O.MoveOutline(B, B2, false));
  EXPECT_FALSE(O.MoveOutline(B, B1, true));
  EXPECT_FALSE(O.MoveOutline(B, B, true));
  // A fresh reference object with b's number must be refused as well, so the test for "itself" has
  // to go by object number, not by pointer.
  EXPECT_FALSE(O.MoveOutline(B, D->Structure()->NewIndirectRef(B->ObjNum, 0), true));
  EXPECT_EQ(Tree(O) + Entry(Root, "Count") + Entry(B, "Count"), Before);

  // A subtree moves with its item and carries its count to the new parent.
  EXPECT_TRUE(O.MoveOutline(B1, C, false));
  // False places the item directly after the target, as a sibling: "b1" carries no depth digit
  // here, while its child prints as "b21".
  EXPECT_EQ(Tree(O), "c b1 b21 a b");
  // b lost b1 and b2, so its count falls from 2 to 0, and the entry stays in place as a zero.
  EXPECT_EQ(Entry(B, "Count"), "0");
  // The root loses two items through b and gains the same two directly, so the total holds.
  EXPECT_EQ(Entry(Root, "Count"), "5");
  EXPECT_EQ(Entry(B1, "Parent"), RefText(Root));
}

TEST(PDFOutlines, DamagedTreesAreReadWithinBounds) {
  // 10: a sibling chain that comes back to itself; 11: a child pointing at
  // the root; 12: Parent links in a circle; counts of no sense.
  std::vector<TObj> V = {
      {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
      {9, "<< /First 10 0 R /Last 12 0 R /Count 1e300 >>"},
      {10, "<< /Title (a) /Parent 9 0 R /Next 11 0 R /First 9 0 R /Dest [77 0 R /Fit] >>"},
      {11, "<< /Title (b) /Parent 12 0 R /Next 12 0 R /First 11 0 R /Count -99999999999 /Dest [-5 /Fit] >>"},
      {12, "<< /Title (c) /Parent 11 0 R /Next 10 0 R /Prev 11 0 R /Dest (nowhere) /Count (x) >>"},
  };
  auto D = Load(V);
  TPDFOutlines O(*D);
  std::string Titles;
  // Only the first letter of each title is collected, so a repeated visit would show as a repeated
  // letter.
  O.Walk([&](TPDFIndRef* R, TPDFDictionary*, int32_t) {
    Titles += std::string(1, static_cast<char>(O.OutlineTitle(R)[0]));
    return true;
  });
  // a's /First leads back to the root and b's /First to b itself, so neither adds an item. c's
  // /Next returns to a, which has been seen, and the walk ends.
  EXPECT_EQ(Titles, "abc");
  EXPECT_EQ(O.OutlineCount(), 3);
  // Zero means no page, since pages are numbered from 1. Object 77 is not among the objects above.
  EXPECT_EQ(O.GetOutlinePage(D->Structure()->NewIndirectRef(10, 0)), 0);  // not a page
  EXPECT_EQ(O.GetOutlinePage(D->Structure()->NewIndirectRef(11, 0)), 0);  // negative number
  EXPECT_EQ(O.GetOutlinePage(D->Structure()->NewIndirectRef(12, 0)), 0);  // not an array
  // Counting up through the circle of parents ends.
  TPDFIndRef* New = O.NewStaticOutline(D->Structure()->NewIndirectRef(12, 0), u"d");
  // The new item's parent is 12, whose /Parent is 11, whose /Parent is 12 again. The item is
  // needed below as a move target.
  ASSERT_NE(New, nullptr);
  EXPECT_TRUE(O.RemoveOutline(D->Structure()->NewIndirectRef(11, 0)));
  EXPECT_TRUE(O.MoveOutline(D->Structure()->NewIndirectRef(10, 0), New, true));
  // Only an upper limit is checked, the three loaded items plus d: in such a tree it matters that
  // the calls end and count nothing twice.
  EXPECT_LE(O.OutlineCount(), 4);
}

TEST(PDFOutlines, CrossLinkedChainsVisitEachItemOnce) {
  // a1 .. a4 in a row; each ai's child ci continues into the row again.
  std::vector<TObj> V = docfix::SimplePages({"0 0 m"});
  V[0].Body = "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>";
  V.push_back({9, "<< /First 10 0 R >>"});
  for (int I = 0; I < 4; ++I) {
    // a4 gets no /Next, so the row itself ends properly and the loops come only from the children.
    const std::string Next = I < 3 ? " /Next " + std::to_string(11 + I) + " 0 R" : "";
    V.push_back({10 + I, "<< /Title (a" + std::to_string(I + 1) + ")" + Next + " /First " + std::to_string(20 + I) +
                             " 0 R >>"});
    // c1 continues to a2, c2 to a3 and c3 to a4; for c4 the remainder wraps to 0, so it leads back
    // to a1.
    V.push_back({20 + I, "<< /Title (c" + std::to_string(I + 1) + ") /Next " + std::to_string(10 + (I + 1) % 4) +
                             " 0 R >>"});
  }
  auto D = Load(V);
  TPDFOutlines O(*D);
  // c1 links to a2 as well, yet a2 is expected at top level, without a depth digit. An item
  // reached both ways is reported once, in its place in the row.
  EXPECT_EQ(Tree(O), "a1 c11 a2 c21 a3 c31 a4 c41");
  EXPECT_EQ(O.OutlineCount(), 8);
}

TEST(PDFOutlines, DestinationsOfItems) {
  auto D = Pages(3);
  TPDFOutlines O(*D);
  TPDFIndRef* I = O.NewStaticOutline(nullptr, u"i");
  // The item starts with an action, so the loop below can show that setting a destination takes /A
  // away.
  O.SetOutlineWebLink(I, "http://example.com/");
  // Positive zooms are percentages, 150 becoming 1.5. Negative ones choose the form: -1 fits the
  // page, -2 fits the width at the given top, and -3 leaves the page reference alone.
  const struct {
    int32_t Zoom;
    const char* Dest;
  } Zooms[] = {{-1, "[5 0 R /Fit]"}, {-2, "[5 0 R /FitH 700]"}, {150, "[5 0 R /XYZ 0 700 1.5]"},
               {3200, "[5 0 R /XYZ 0 700 32]"}, {-3, "[5 0 R]"}};
  for (const auto& C : Zooms) {
    SCOPED_TRACE(C.Zoom);
    O.SetOutlineDest(I, 2, 700, C.Zoom);
    EXPECT_EQ(Entry(I, "Dest"), C.Dest);
    EXPECT_EQ(Entry(I, "A"), "-");
    EXPECT_EQ(O.GetOutlinePage(I), 2);
  }
  // Zoom 200 reaches only the /XYZ form, as 2; the other types take just the coordinates they
  // need. Type 5 reorders them: left 10, top 20, right 30, bottom 40 are written as left, bottom,
  // right, top, that is 10 40 30 20.
  const struct {
    int32_t Type;
    const char* Dest;
  } Types[] = {{1, "[3 0 R /XYZ 10 20 2]"}, {2, "[3 0 R /Fit]"},      {3, "[3 0 R /FitH 20]"},
               {4, "[3 0 R /FitV 10]"},     {5, "[3 0 R /FitR 10 40 30 20]"}, {6, "[3 0 R /FitB]"},
               {7, "[3 0 R /FitBH 20]"},    {8, "[3 0 R /FitBV 10]"}, {9, "[3 0 R]"}};
  for (const auto& C : Types) {
    SCOPED_TRACE(C.Type);
    O.SetOutlineDestFull(I, 1, 200, C.Type, 10, 20, 30, 40);
    EXPECT_EQ(Entry(I, "Dest"), C.Dest);
  }
  // A page that does not exist is written as a number and read back as one;
  // once the page exists, reading repairs the number into a reference.
  TPDFIndRef* Far = O.NewOutline(nullptr, u"x", 99, 0);
  // The file counts pages from zero, so page 99 is written as 98 and reading adds the one back.
  EXPECT_EQ(Entry(Far, "Dest"), "[98 /XYZ 0 0 0]");
  EXPECT_EQ(O.GetOutlinePage(Far), 99);
  // With no such page, reading must leave the number as it is.
  EXPECT_EQ(Entry(Far, "Dest"), "[98 /XYZ 0 0 0]");
  O.SetOutlineDest(Far, 4, 0, -1);
  // Page 4 does not exist either, so the destination holds a number; changing it to 2 makes it
  // mean page 3, which does exist.
  AsArray(Dict(Far)->EntryFor("Dest"))->ReplaceNoKill(0, D->Structure()->NewNumeric(2));
  EXPECT_EQ(O.GetOutlinePage(Far), 3);
  // The read itself rewrote the array, 2 becoming 7 0 R.
  EXPECT_EQ(Entry(Far, "Dest"), "[7 0 R /Fit]");

  O.SetOutlineNamedDest(I, "intro");
  EXPECT_EQ(Entry(I, "Dest"), "(intro)");
  // The name comes back as a string and is not looked up; no destination called "intro" exists in
  // this document.
  EXPECT_EQ(O.GetOutlineDest(I)->Output(), "(intro)");
}

TEST(PDFOutlines, AppearanceOfItems) {
  auto D = Pages(1);
  TPDFOutlines O(*D);
  TPDFIndRef* I = O.NewStaticOutline(nullptr, u"old");
  // The last character has no code in PDF's 8-bit text encoding, so the title survives only if it
  // is stored as Unicode.
  O.SetOutlineTitle(I, u"Caf\u00e9 \u4e2d");
  EXPECT_EQ(O.OutlineTitle(I), u"Caf\u00e9 \u4e2d");
  O.SetOutlineColor(I, 0.1, 0.2, 0.3);
  // A component outside 0 to 2 is clamped: 7 reads the third value and -1 the first. A
  // single-value array answers for component 2 as well. Two values, a non-number in the array or
  // no array at all give 0.
  const struct {
    const char* C;
    int32_t Component;
    double Value;
  } Colors[] = {{"[0.1 0.2 0.3]", 7, 0.3},  {"[0.1 0.2 0.3]", -1, 0.1}, {"[0.1 0.2 0.3]", 1, 0.2},
                {"[0.5]", 2, 0.5},          {"[0.5 0.5]", 0, 0},        {"[(x) 1 1]", 0, 0},
                {"1", 0, 0}};
  for (const auto& C : Colors) {
    SCOPED_TRACE(C.C);
    Dict(I)->Add("C", D->Structure()->Decode(C.C));
    EXPECT_DOUBLE_EQ(O.GetOutlineColor(I, C.Component), C.Value);
  }
  // Bit 1 is italic and bit 2 bold. Going from 1 to 2 also checks that a flag is cleared, not just
  // added.
  for (int Style = 0; Style < 4; ++Style) {
    O.SetOutlineStyle(I, Style & 1, Style & 2);
    EXPECT_EQ(O.OutlineIsItalic(I), (Style & 1) != 0);
    EXPECT_EQ(O.OutlineIsBold(I), (Style & 2) != 0);
  }
  // Closing an item without children creates no count.
  O.CloseOutline(I);
  EXPECT_EQ(Entry(I, "Count"), "-");
}

TEST(PDFOutlines, FileSpecificationPathForm) {
  // A drive "C:" becomes "/C" and backslashes become slashes. A slash already present in such a
  // path is escaped, so it is not taken for a separator. A path without backslashes passes through
  // unchanged.
  const struct {
    const char* In;
    const char* Out;
  } Cases[] = {{"C:\\Docs\\a.pdf", "/C/Docs/a.pdf"},
               {"C:\\x/y.pdf", "/C/x\\/y.pdf"},
               {"C:\\\\share", "/C//share"},
               {"dir\\f.pdf", "dir/f.pdf"},
               {"plain/unix.pdf", "plain/unix.pdf"},
               {"", ""}};
  for (const auto& C : Cases) EXPECT_EQ(FileSpecPathForm(C.In), C.Out) << C.In;
}

TEST(PDFOutlines, ActionsOfItems) {
  auto D = Pages(2);
  // The mode decides how later scripts are stored; here they go in as plain strings.
  D->FJavaScriptMode = smString;
  TPDFOutlines O(*D);
  TPDFIndRef* I = O.NewOutline(nullptr, u"i", 1, 0);
  // The brackets in the address must be escaped in a PDF string, and reading has to undo that.
  O.SetOutlineWebLink(I, "https://example.com/?q=(1)");
  EXPECT_EQ(Entry(I, "Dest"), "-");
  EXPECT_EQ(O.GetOutlineWebLink(I), "https://example.com/?q=(1)");
  EXPECT_EQ(O.GetOutlineAction(I)->NameFor("S"), "URI");

  O.SetOutlineOpenFile(I, "C:\\dir\\f.pdf");
  EXPECT_EQ(O.GetOutlineAction(I)->NameFor("S"), "Launch");
  EXPECT_EQ(O.GetOutlineOpenFile(I), "/C/dir/f.pdf");
  // The reused action keeps its other entries.
  EXPECT_TRUE(O.GetOutlineAction(I)->Has("URI"));
  // /URI is still in the dictionary, but the action type is now Launch, so no web address is
  // reported.
  EXPECT_EQ(O.GetOutlineWebLink(I), "");

  TPDFIndRef* R = O.NewStaticOutline(nullptr, u"r");
  O.SetOutlineRemoteDestination(R, "other.pdf", 4, 100, 1, 10, 20, 0, 0, true);
  TPDFDictionary* A = O.GetOutlineAction(R);
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->NameFor("S"), "GoToR");
  // The page of another file cannot be a reference, so the number 4 is written as given; zoom 100
  // becomes 1.
  EXPECT_EQ(Text(A->EntryFor("D")), "[4 /XYZ 10 20 1]");
  EXPECT_EQ(A->EntryFor("NewWindow")->Output(), "true");
  EXPECT_EQ(O.GetOutlineOpenFile(R), "other.pdf");

  TPDFIndRef* J = O.NewOutline(nullptr, u"j", 2, 0);
  O.SetOutlineJS(J, u"app.alert('\u00e9')");
  // Setting a script also removes the /Dest the item was made with.
  EXPECT_EQ(Entry(J, "Dest"), "-");
  EXPECT_EQ(O.GetOutlineJS(J), u"app.alert('\u00e9')");
  D->FJavaScriptMode = smCompressedStream;
  TPDFIndRef* K = O.NewStaticOutline(nullptr, u"k");
  O.SetOutlineJS(K, u"print()");
  // The changed mode applies to scripts set from now on: /JS is a stream, and GetOutlineJS gives
  // the same text for either form.
  EXPECT_NE(O.GetOutlineAction(K)->StreamFor("JS"), nullptr);
  EXPECT_EQ(O.GetOutlineJS(K), u"print()");

  // Cloning gives the item its own action, one level deep.
  TPDFDictionary* Before = O.GetOutlineAction(K);
  O.CloneOutlineAction(K);
  TPDFDictionary* After = O.GetOutlineAction(K);
  EXPECT_NE(Before, After);
  EXPECT_EQ(After->NameFor("S"), "JavaScript");
  // The old dictionary is still read after the item has its new one, so cloning must neither free
  // it nor empty it.
  EXPECT_NE(Before->StreamFor("JS"), nullptr);
}

TEST(PDFOutlines, ActionChainsAreWalkedOnce) {
  // The web address sits in the second action of a chain whose last action
  // points back at the first.
  std::vector<TObj> V = docfix::SimplePages({"0 0 m"});
  V[0].Body = "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>";
  V.push_back({9, "<< /First 10 0 R /Last 10 0 R /Count 1 >>"});
  V.push_back({10, "<< /Title (a) /Parent 9 0 R /A 11 0 R >>"});
  V.push_back({11, "<< /S /JavaScript /JS (x) /Next 12 0 R >>"});
  V.push_back({12, "<< /Type /Action /S /URI /URI (http://a/) /Next 11 0 R >>"});
  V.push_back({13, "<< /Title (b) >>"});
  auto D = Load(V);
  TPDFOutlines O(*D);
  TPDFIndRef* A = O.FirstOutline();
  // The first action is a script, so the search has to follow /Next to object 12.
  EXPECT_EQ(O.GetOutlineWebLink(A), "http://a/");
  // Nothing in the chain names a file, so this search goes round the whole loop and must stop on
  // meeting object 11 again.
  EXPECT_EQ(O.GetOutlineOpenFile(A), "");
  // A /URI that is a number and not a string counts as no address.
  AsDictionary(D->Structure()->NewIndirectRef(12, 0)->Obj())->Add("URI", D->Structure()->NewNumeric(1));
  EXPECT_EQ(O.GetOutlineWebLink(A), "");
}

TEST(PDFOutlines, NamedDestinationsAndTheOpenAction) {
  auto D = Pages(2);
  TPDFOutlines O(*D);
  TPDFArray* First = O.CreateDestination(D->PageTree()->CreatePageRef(1), 0, 2, 0, 0, 0, 0, false);
  // True means the name is new; the call also turns the array into an indirect object so that the
  // name tree can refer to it.
  EXPECT_TRUE(O.NewNamedDestination("intro", First));
  EXPECT_TRUE(First->FIsIndirect);
  auto* Cat = D->Trailer()->DictFor("Root");
  EXPECT_EQ(Text(Cat->DictFor("Names")->DictFor("Dests")->EntryFor("Names")),
            "[(intro) " + std::to_string(First->FIndObjNum) + " 0 R]");
  EXPECT_EQ(O.GetDestName(First), "intro");
  EXPECT_EQ(O.GetNamedDestination("intro"), First);
  TPDFArray* Second = O.CreateDestination(D->PageTree()->CreatePageRef(2), 0, 2, 0, 0, 0, 0, true);
  // False here is no failure: the name was already there, and its destination has been replaced by
  // the second one.
  EXPECT_FALSE(O.NewNamedDestination("intro", Second));
  EXPECT_EQ(O.GetNamedDestination("intro"), Second);
  // The first array still exists but no name leads to it any more.
  EXPECT_EQ(O.GetDestName(First), "");
  EXPECT_EQ(O.GetNamedDestination("missing"), nullptr);
  EXPECT_FALSE(O.NewNamedDestination("x", nullptr));
  // The older catalog /Dests dictionary is asked first.
  TPDFDictionary* Old = D->Structure()->NewDictionary();
  Old->Add("intro", D->Structure()->Decode("[1 /Fit]"));
  Cat->Add("Dests", Old);
  EXPECT_EQ(Text(O.GetNamedDestination("intro")), "[1 /Fit]");

  // The document has two pages, so 3 and 0 are both out of range and nothing is set.
  EXPECT_FALSE(O.SetOpenActionDestination(3, -1));
  EXPECT_FALSE(O.SetOpenActionDestination(0, -1));
  EXPECT_TRUE(O.SetOpenActionDestination(1, -1));
  EXPECT_EQ(Text(O.GetOpenActionDestination()), "[3 0 R /Fit]");
  EXPECT_TRUE(O.SetOpenActionDestination(2, -2));
  // Setting the open action also selects the target page, which callers holding another page
  // selected must expect.
  EXPECT_EQ(D->PageTree()->Page(), 2);
  EXPECT_EQ(Text(O.GetOpenActionDestination()), "[5 0 R /FitH 200]");
  EXPECT_TRUE(O.SetOpenActionDestinationFull(1, 50, 5, 1, 2, 3, 4));
  // As with items, the top and bottom values change places: 1, 2, 3, 4 are written as 1 4 3 2.
  EXPECT_EQ(Text(O.GetOpenActionDestination()), "[3 0 R /FitR 1 4 3 2]");
  // A bare destination array is a valid open action in PDF, but this getter answers null for it
  // and reads only the action form.
  Cat->Add("OpenAction", D->Structure()->Decode("[3 0 R /Fit]"));
  EXPECT_EQ(O.GetOpenActionDestination(), nullptr);
}
