// Outline and destination operations of the engine: identifiers of items and
// destinations, units and origin on the way in and out, range checks, and
// identifiers that name nothing.
#include <gtest/gtest.h>

#include <string>

#include "pdf/core/PDFObjects.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembraTestEngine.h"

namespace zembra {
namespace {

using test::TTestEngine;

// The text of the object an identifier names, on one line.
std::string Text(TZembra& E, int32_t ID) {
  // An identifier that resolves to no object gives "-", so a failed lookup shows up as a text
  // mismatch instead of a null dereference.
  auto* O = TZembraTestAccess::FromID<TPDFObject>(E, ID);
  std::string S = O ? O->Output() : "-";
  // Each pass erases one blank next to a bracket, so the string shrinks until nothing matches and
  // both loops end: "[ 2 0 R /Fit ]" becomes "[2 0 R /Fit]". The expected texts below rely on this
  // form.
  for (size_t P; (P = S.find("[ ")) != std::string::npos;) S.erase(P + 1, 1);
  for (size_t P; (P = S.find(" ]")) != std::string::npos;) S.erase(P, 1);
  return S;
}

TEST(TZembraOutlines, ItemsAndTheirIdentifiers) {
  TTestEngine E;
  // The return value is the page count after adding, and a new document starts with one page, so
  // adding 2 gives 3.
  ASSERT_EQ(E.NewPages(2), 3);
  EXPECT_EQ(E.OutlineCount(), 0);
  const int32_t A = E.NewOutline(0, u"Chapter 1", 1, 0);
  ASSERT_NE(A, 0);
  // The parent must be 0 for the top level or name an existing item. 12345 lacks the identifier
  // tag, and the next call has the tag but a slot that was not handed out; neither may leave an
  // item behind, which the count of 1 confirms.
  EXPECT_EQ(E.NewOutline(12345, u"x", 1, 0), 0);
  EXPECT_EQ(E.NewStaticOutline(kZembraIDTag + 99999, u"x"), 0);
  EXPECT_EQ(E.OutlineCount(), 1);
  const int32_t B = E.NewOutline(A, u"Section", 2, 100);
  const int32_t C = E.NewStaticOutline(0, u"Chapter 2");
  EXPECT_EQ(E.OutlineCount(), 3);

  // Navigation may answer with a new identifier for an item already known, so items are compared
  // with CompareOutlines or by object number, not by comparing identifiers.
  const int32_t First = E.GetFirstOutline();
  EXPECT_NE(First, A);  // another reference object for the same item
  EXPECT_EQ(E.CompareOutlines(First, A), 1);
  EXPECT_EQ(E.CompareOutlines(First, C), 0);
  EXPECT_EQ(E.CompareOutlines(First, 0), 0);
  EXPECT_EQ(E.GetOutlineObjectNumber(First), E.GetOutlineObjectNumber(A));
  // The index starts at 1 and counts nested items too: 2 is the child "Section", not the second
  // top-level item. With three items, 4 is out of range and gives 0 below.
  EXPECT_EQ(E.CompareOutlines(E.GetOutlineID(2), B), 1);
  EXPECT_EQ(E.CompareOutlines(E.GetFirstChildOutline(A), B), 1);
  EXPECT_EQ(E.CompareOutlines(E.GetNextOutline(A), C), 1);
  EXPECT_EQ(E.CompareOutlines(E.GetPrevOutline(C), A), 1);
  EXPECT_EQ(E.CompareOutlines(E.GetParentOutline(B), A), 1);
  EXPECT_EQ(E.GetNextOutline(C), 0);
  EXPECT_EQ(E.GetOutlineID(4), 0);
  EXPECT_EQ(E.OutlineTitle(B), u"Section");
  EXPECT_EQ(E.GetOutlinePage(B), 2);

  EXPECT_EQ(E.MoveOutlineAfter(A, A), 0);
  EXPECT_EQ(E.MoveOutlineAfter(A, B), 0);  // under its own child
  // First is the other identifier of A, so a move accepts either of them as its target.
  EXPECT_EQ(E.MoveOutlineBefore(C, First), 1);
  EXPECT_EQ(E.CompareOutlines(E.GetFirstOutline(), C), 1);

  // The style reads back as a sum in which the first switch adds 1 and the second adds 2: both on
  // gives 3, and the second alone gives 2.
  EXPECT_EQ(E.SetOutlineStyle(A, 1, 1), 1);
  EXPECT_EQ(E.GetOutlineStyle(A), 3);
  EXPECT_EQ(E.SetOutlineStyle(A, 2, 1), 1);  // anything but 1 is off
  EXPECT_EQ(E.GetOutlineStyle(A), 2);
  EXPECT_EQ(E.SetOutlineColor(A, 1, 0.5, 0), 1);
  EXPECT_EQ(E.GetOutlineColor(A, 1), 0.5);
  EXPECT_EQ(E.SetOutlineTitle(A, u"Renamed"), 1);
  // The title was set through A and is read through First, which shows that both identifiers reach
  // one item and hold no copy of it.
  EXPECT_EQ(E.OutlineTitle(First), u"Renamed");
  EXPECT_EQ(E.CloseOutline(A), 1);
  EXPECT_EQ(E.OpenOutline(A), 1);
  EXPECT_EQ(E.RemoveOutline(B), 1);
  EXPECT_EQ(E.OutlineCount(), 2);

  // Identifiers that name nothing, or something else, answer nothing.
  const int32_t Doc = E.SelectedDocument();
  // The four cases are no identifier, a number without the tag, the identifier of an object of
  // another kind, and a tagged number past the slots handed out. Getters answer empty or 0 and
  // setters answer 0.
  for (int32_t Bad : {0, 1, Doc, kZembraIDTag + 100000}) {
    SCOPED_TRACE(Bad);
    EXPECT_EQ(E.OutlineTitle(Bad), u"");
    EXPECT_EQ(E.SetOutlineTitle(Bad, u"x"), 0);
    EXPECT_EQ(E.GetOutlineColor(Bad, 0), 0);
    EXPECT_EQ(E.RemoveOutline(Bad), 0);
    EXPECT_EQ(E.GetOutlinePage(Bad), 0);
    EXPECT_EQ(E.GetDestPage(Bad), 0);
    EXPECT_EQ(E.GetDestValue(Bad, 2), 0);
    EXPECT_EQ(E.SetDestValue(Bad, 2, 1), 0);
    EXPECT_EQ(E.GetDestName(Bad), u"");
    EXPECT_EQ(E.GetFirstChildOutline(Bad), 0);
  }
  // An item of another document is not changed through this one.
  ASSERT_NE(E.NewDocument(), 0);
  // NewDocument made the new document the selected one, so A is now foreign. Selecting Doc again
  // below makes A usable and shows that the refused title left no trace.
  EXPECT_EQ(E.OutlineTitle(A), u"");
  EXPECT_EQ(E.SetOutlineTitle(A, u"x"), 0);
  ASSERT_EQ(E.SelectDocument(Doc), 1);
  EXPECT_EQ(E.OutlineTitle(A), u"Renamed");
  // Closing the document clears its identifiers.
  ASSERT_EQ(E.RemoveDocument(Doc), 1);
  EXPECT_EQ(TZembraTestAccess::IDToObject(E, A), nullptr);
}

TEST(TZembraOutlines, PositionsFollowUnitsAndOrigin) {
  TTestEngine E;
  // Origin 1 measures down from the top edge, and the value is flipped when written: on a page 792
  // points high, 0 becomes 792 - 0 = 792. Origin 0 measures up from the bottom, so 100 is stored
  // unchanged.
  ASSERT_EQ(E.SetOrigin(1), 1);
  const int32_t A = E.NewOutline(0, u"top", 1, 0);
  EXPECT_EQ(Text(E, E.GetOutlineDest(A)), "[2 0 R /XYZ 0 792 0]");
  ASSERT_EQ(E.SetOrigin(0), 1);
  EXPECT_EQ(E.SetOutlineDestination(A, 1, 100), 1);
  EXPECT_EQ(Text(E, E.GetOutlineDest(A)), "[2 0 R /XYZ 0 100 0]");

  // The last argument is a zoom, but -2 is a code and not a percentage: it selects /FitH, which
  // stores the top alone. 6401 and -3 are both out of range.
  EXPECT_EQ(E.SetOutlineDestinationZoom(A, 1, 500, 6401), 0);
  EXPECT_EQ(E.SetOutlineDestinationZoom(A, 1, 500, -3), 0);
  EXPECT_EQ(E.SetOutlineDestinationZoom(A, 1, 500, -2), 1);
  EXPECT_EQ(Text(E, E.GetOutlineDest(A)), "[2 0 R /FitH 500]");
  EXPECT_EQ(E.SetOutlineDestinationFull(A, 1, -1, 1, 0, 0, 0, 0), 0);
  ASSERT_EQ(E.SetMeasurementUnits(2), 1);  // inches
  // The numbers are left 1, top 2, right 3 and bottom 1 in inches. /FitR stores left, bottom,
  // right, top in points, so they are written as 72 72 216 144.
  EXPECT_EQ(E.SetOutlineDestinationFull(A, 1, 0, 5, 1, 2, 3, 1), 1);
  EXPECT_EQ(Text(E, E.GetOutlineDest(A)), "[2 0 R /FitR 72 72 216 144]");
  const int32_t Dest = E.GetOutlineDest(A);
  EXPECT_EQ(E.GetDestType(Dest), 5);
  // Reading converts back to inches, and the index order differs from the setter's arguments: 1 is
  // left, 2 top, 3 bottom and 4 right, so 216 / 72 = 3 comes back under 4. An unknown index gives
  // 0.
  EXPECT_DOUBLE_EQ(E.GetDestValue(Dest, 1), 1);
  EXPECT_DOUBLE_EQ(E.GetDestValue(Dest, 2), 2);
  EXPECT_DOUBLE_EQ(E.GetDestValue(Dest, 3), 1);
  EXPECT_DOUBLE_EQ(E.GetDestValue(Dest, 4), 3);
  EXPECT_EQ(E.GetDestValue(Dest, 9), 0);
  // Units belong to the engine and not to the destination, so they go back to points before the
  // checks below use plain point values.
  ASSERT_EQ(E.SetMeasurementUnits(0), 1);

  // Top of a Fit destination: no value, but still measured from the origin.
  const int32_t Fit = E.NewDestination(1, 0, 2, 0, 0, 0, 0);
  ASSERT_NE(Fit, 0);
  EXPECT_EQ(Text(E, Fit), "[2 0 R /Fit]");
  EXPECT_EQ(E.GetDestValue(Fit, 2), 0);
  ASSERT_EQ(E.SetOrigin(1), 1);
  // The missing top counts as 0 from the bottom edge, which origin 1 turns into 792 - 0 = 792.
  EXPECT_EQ(E.GetDestValue(Fit, 2), 792);
  ASSERT_EQ(E.SetOrigin(0), 1);

  const int32_t BH = E.NewDestination(1, 0, 7, 0, 400, 0, 0);
  EXPECT_EQ(E.GetDestType(BH), 7);
  EXPECT_EQ(E.GetDestValue(BH, 2), 400);
  EXPECT_EQ(E.SetDestValue(BH, 2, 300), 1);
  EXPECT_EQ(E.SetDestValue(BH, 1, 300), 0);  // FitBH has no left
  EXPECT_EQ(Text(E, BH), "[2 0 R /FitBH 300]");
  // The destination is rewritten in place, from /FitBH to /XYZ, and BH stays valid. Zoom is given
  // and read as a percentage but stored as a factor: 100 is written as 1, and 250 below as 2.5.
  EXPECT_EQ(E.SetDestProperties(BH, 100, 1, 10, 20, 0, 0), 1);
  EXPECT_EQ(Text(E, BH), "[2 0 R /XYZ 10 20 1]");
  EXPECT_EQ(E.GetDestValue(BH, 5), 100);
  EXPECT_EQ(E.SetDestValue(BH, 5, 250), 1);
  EXPECT_EQ(Text(E, BH), "[2 0 R /XYZ 10 20 2.5]");
  EXPECT_EQ(E.SetDestProperties(BH, 100, 9, 10, 20, 0, 0), 0);
  EXPECT_EQ(E.SetDestProperties(BH, 6401, 1, 10, 20, 0, 0), 0);
  // Refused here because kind 0 does not exist; the next call is refused because the document has
  // no page 9.
  EXPECT_EQ(E.NewDestination(1, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(E.NewDestination(9, 0, 2, 0, 0, 0, 0), 0);
}

TEST(TZembraOutlines, DestinationPagesNamesAndTheOpenAction) {
  TTestEngine E;
  ASSERT_EQ(E.NewPages(2), 3);
  // A destination naming page 1 by number is repaired into a reference.
  const int32_t A = E.NewStaticOutline(0, u"a");
  ASSERT_EQ(E.SetOutlineRemoteDestination(A, u"C:\\x\\other.pdf", 0, 0, 2, 0, 0, 0, 0, 1), 1);
  // The Windows path is stored in PDF file specification form: the drive colon goes and
  // backslashes become slashes.
  EXPECT_EQ(E.GetOutlineOpenFile(A), u"/C/x/other.pdf");
  const int32_t Action = E.GetOutlineActionID(A);
  EXPECT_EQ(E.GetActionType(Action), u"GoToR");
  const int32_t D = E.GetActionDest(Action);
  // A page of another file cannot be referenced as an object, so it is stored as a number counted
  // from 0.
  EXPECT_EQ(Text(E, D), "[0 /Fit]");
  // The item's page is not read from the other file's destination, which
  // stays as it is.
  EXPECT_EQ(E.GetOutlinePage(A), 0);
  EXPECT_EQ(Text(E, D), "[0 /Fit]");
  // This getter also writes: it takes number 0 as page 1 of this document and replaces it with a
  // reference to that page. The checks that expect "[0 /Fit]" therefore have to come before it.
  EXPECT_EQ(E.GetDestPage(D), 1);
  EXPECT_EQ(Text(E, D), "[2 0 R /Fit]");

  const int32_t Dest = E.NewDestination(2, 0, 2, 0, 0, 0, 0);
  EXPECT_EQ(E.NewNamedDestination(u"intro", Dest), 1);
  // A name can be registered once; the second attempt is refused even with the same destination.
  // The next call fails because 0 names no destination.
  EXPECT_EQ(E.NewNamedDestination(u"intro", Dest), 0);
  EXPECT_EQ(E.NewNamedDestination(u"none", 0), 0);
  const int32_t Named = E.GetNamedDestination(u"intro");
  EXPECT_EQ(Text(E, Named), Text(E, Dest));
  ASSERT_EQ(E.SetOutlineNamedDestination(A, u"intro"), 1);
  // The item now holds the name itself and not a destination array, so GetDestName has something
  // to return; for the explicit array in Dest it returns an empty string.
  const int32_t NameID = E.GetOutlineDest(A);
  EXPECT_EQ(E.GetDestName(NameID), u"intro");
  EXPECT_EQ(E.GetDestName(Dest), u"");
  EXPECT_EQ(E.GetDestPage(NameID), 2);  // through the name tree
  EXPECT_EQ(E.GetOutlinePage(A), 2);

  EXPECT_EQ(E.SetOpenActionDestination(2, 6401), 0);
  EXPECT_EQ(E.SetOpenActionDestination(4, -1), 0);
  // Here -1 is a zoom code that selects /Fit. The same code was refused one line earlier because
  // page 4 does not exist.
  EXPECT_EQ(E.SetOpenActionDestination(1, -1), 1);
  EXPECT_EQ(Text(E, E.GetOpenActionDestination()), "[2 0 R /Fit]");
  EXPECT_EQ(E.SetOpenActionDestinationFull(2, 0, 0, 0, 0, 0, 0), 0);
  // Zoom 100, kind 3, left 0 and top 500; the call before it fails on kind 0.
  EXPECT_EQ(E.SetOpenActionDestinationFull(2, 100, 3, 0, 500, 0, 0), 1);
  EXPECT_EQ(E.SelectedPage(), 2);
  EXPECT_EQ(E.GetDestValue(E.GetOpenActionDestination(), 2), 500);

  EXPECT_EQ(E.SetOutlineWebLink(A, u"http://example.com/a b"), 1);
  EXPECT_EQ(E.GetOutlineWebLink(A), u"http://example.com/a b");
  EXPECT_EQ(E.SetOutlineJavaScript(A, u"app.alert(1)"), 1);
  EXPECT_EQ(E.GetOutlineJavaScript(A), u"app.alert(1)");
  EXPECT_EQ(E.CloneOutlineAction(A), 1);
  EXPECT_NE(E.GetOutlineActionID(A), Action);
}

}  // namespace
}  // namespace zembra
