// Page operations of the engine: adding and selecting pages, sizes and the
// paper table, page boxes, arranging pages, content streams, tag
// replacement and normalising a turned page.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembraTestEngine.h"

namespace zembra {
namespace {

using test::TTestEngine;

TEST(TZembraPages, NewPagesTakeTheSelectedPageSize) {
  TTestEngine E;
  ASSERT_EQ(E.SetPageDimensions(300, 400), 1);
  // NewPage returns the number of the added page and selects it, so the size checks that follow
  // read the new page and not page 1.
  EXPECT_EQ(E.NewPage(), 2);
  EXPECT_EQ(E.SelectedPage(), 2);
  EXPECT_EQ(E.PageWidth(), 300);
  EXPECT_EQ(E.PageHeight(), 400);
  // Refused counts must add nothing: the next successful call returns 2 + 3 = 5, which would be
  // off if 0 or 100000 had left pages behind.
  EXPECT_EQ(E.NewPages(0), 0);
  EXPECT_EQ(E.NewPages(100000), 0);
  EXPECT_EQ(E.NewPages(3), 5);
  EXPECT_EQ(E.InsertPages(1, 10000), 0);
  // Positions count from 1. With five pages, 0 and 7 are refused, and inserting two at position 1
  // gives 5 + 2 = 7.
  EXPECT_EQ(E.InsertPages(0, 1), 0);
  EXPECT_EQ(E.InsertPages(7, 1), 0);
  EXPECT_EQ(E.InsertPages(1, 2), 7);
  EXPECT_EQ(E.SelectPage(0), 0);
  EXPECT_EQ(E.SelectPage(8), 0);
  EXPECT_EQ(E.SelectPage(7), 1);
  EXPECT_EQ(E.PageCount(), 7);
}

TEST(TZembraPages, PaperSizesAndDimensions) {
  // Names match in either case, and the word LANDSCAPE before or after the name swaps the sides.
  // Metric sizes are converted from millimetres: 210 / 25.4 * 72 = 595.2756 points. An unknown or
  // empty name returns 0 and leaves the default 612 x 792.
  const struct {
    const char16_t* Name;
    int32_t Result;
    double Width, Height;
  } Cases[] = {
      {u"A4", 1, 595.2755905511812, 841.8897637795276},
      {u"a4 landscape", 1, 841.8897637795276, 595.2755905511812},
      {u"LANDSCAPE A4", 1, 841.8897637795276, 595.2755905511812},
      {u"LEDGER LANDSCAPE", 1, 1224, 792},
      {u"LETTER", 1, 612, 792},
      {u"ISOB5", 1, 176 / 25.4 * 72, 250 / 25.4 * 72},
      {u"A11", 0, 612, 792},
      {u"", 0, 612, 792},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(WideToAnsi(C.Name));
    // A fresh engine for each row, so that a refused name is compared with the default size and
    // not with the size set by the row before.
    TTestEngine E;
    EXPECT_EQ(E.SetPageSize(C.Name), C.Result);
    EXPECT_NEAR(E.PageWidth(), C.Width, 1e-9);
    EXPECT_NEAR(E.PageHeight(), C.Height, 1e-9);
  }
  TTestEngine E;
  E.SetMeasurementUnits(1);
  EXPECT_EQ(E.SetPageDimensions(210, 297), 1);
  // Read through the test access because PageWidth would answer in the units just set,
  // millimetres. The tolerance accepts both the exact 595.2756 and a value rounded to 595.28,
  // which differ by 0.0044.
  EXPECT_NEAR(TZembraTestAccess::SelectedPageWidth(E), 595.28, 0.005);
  EXPECT_NEAR(TZembraTestAccess::SelectedPageHeight(E), 841.89, 0.005);
  // A page without area is refused and keeps its size.
  for (double Bad : {0.0, -10.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    // NaN compares false with every number and infinity is greater than 0, so a plain "not
    // positive" test would not stop both. Each side is tried with a good value on the other.
    EXPECT_EQ(E.SetPageDimensions(Bad, 100), 0);
    EXPECT_EQ(E.SetPageDimensions(100, Bad), 0);
  }
  EXPECT_NEAR(TZembraTestAccess::SelectedPageWidth(E), 595.28, 0.005);
}

TEST(TZembraPages, PageBoxes) {
  TTestEngine E;
  // The first argument is the box, with 0 and 6 refused, and the second picks the value, where 6
  // is refused. Value 2 is the width.
  EXPECT_EQ(E.GetPageBox(6, 0), 0);
  EXPECT_EQ(E.GetPageBox(1, 6), 0);
  EXPECT_EQ(E.GetPageBox(1, 2), 612);
  EXPECT_EQ(E.SetPageBox(0, 0, 0, 1, 1), 0);
  // The arguments are left, top, width and height, with the top measured from the bottom edge
  // under origin 0. Value 5 is the bottom edge: 700 - 50 = 650.
  ASSERT_EQ(E.SetPageBox(5, 10, 700, 100, 50), 1);
  EXPECT_EQ(E.HasPageBox(5), 1);
  EXPECT_EQ(E.HasPageBox(3), 0);
  EXPECT_EQ(E.GetPageBox(5, 0), 10);
  EXPECT_EQ(E.GetPageBox(5, 1), 700);
  EXPECT_EQ(E.GetPageBox(5, 5), 650);
  E.SetOrigin(1);
  // The box itself is unchanged and only the reading flips: 792 - 700 = 92.
  EXPECT_EQ(E.GetPageBox(5, 1), 92);
  EXPECT_EQ(E.SetPageTransparencyGroup(3, 0, 0), 0);
  EXPECT_EQ(E.SetPageTransparencyGroup(1, 1, 0), 1);
  EXPECT_EQ(E.SetPageThumbnail(), 0);
}

TEST(TZembraPages, ArrangingPagesChecksItsTargets) {
  TTestEngine E;
  EXPECT_EQ(E.DeletePages(1, 1), 0);  // the only page stays
  EXPECT_EQ(E.HidePage(), 0);
  ASSERT_EQ(E.NewPages(2), 3);
  // Widths 101, 102 and 103 mark the pages, so that the page left at the end can be told from the
  // others.
  for (int32_t P = 1; P <= 3; ++P) {
    ASSERT_EQ(E.SelectPage(P), 1);
    ASSERT_EQ(E.SetPageDimensions(100 + P, 100), 1);
  }
  ASSERT_EQ(E.SelectPage(2), 1);
  // Page 2 is selected: 2 is its own position, 0 and -1 lie before the first page and 4 lies past
  // the last.
  for (int32_t Bad : {0, 2, 4, -1}) EXPECT_EQ(E.MovePage(Bad), 0) << Bad;
  EXPECT_EQ(E.PageCount(), 3);
  // The order of widths is now 102, 101, 103, so the last page is still the one 103 wide.
  EXPECT_EQ(E.MovePage(1), 1);
  EXPECT_EQ(E.DeletePages(0, 1), 0);
  EXPECT_EQ(E.DeletePages(1, 0), 0);
  EXPECT_EQ(E.DeletePages(4, 1), 0);
  // Refused because the range ends before it starts; the next one reaches past page 3.
  EXPECT_EQ(E.ClonePages(2, 1, 1), 0);
  EXPECT_EQ(E.ClonePages(1, 4, 1), 0);
  // Deleting every page leaves the last one.
  EXPECT_EQ(E.DeletePages(1, 3), 1);
  ASSERT_EQ(E.PageCount(), 1);
  EXPECT_EQ(E.SelectPage(1), 1);
  EXPECT_EQ(E.PageWidth(), 103);
}

TEST(TZembraPages, ContentStreams) {
  TTestEngine E;
  EXPECT_EQ(E.ContentStreamCount(), 1);
  EXPECT_EQ(E.ContentStreamSafe(), 1);
  EXPECT_EQ(E.EditableContentStream(), 1);
  // The only content stream of a page cannot be deleted.
  EXPECT_EQ(E.DeleteContentStream(), 0);
  ASSERT_EQ(E.SetContentStreamFromString("0 0 m 10 10 l S"), 1);
  EXPECT_EQ(E.NewContentStream(), 2);
  ASSERT_EQ(E.SetContentStreamFromString("1 0 0 RG"), 1);
  EXPECT_EQ(E.GetContentStreamToString(), "1 0 0 RG");
  // The streams are joined with a blank, which keeps the last operator of one from running into
  // the first operand of the next: "S" and "1" must not become "S1".
  EXPECT_EQ(E.GetPageContentToString(), "0 0 m 10 10 l S 1 0 0 RG");
  EXPECT_EQ(E.SelectContentStream(1), 1);
  EXPECT_EQ(E.SelectContentStream(3), 0);
  EXPECT_EQ(E.MoveContentStream(1, 2), 1);
  EXPECT_EQ(E.GetPageContentToString(), "1 0 0 RG 0 0 m 10 10 l S");
  EXPECT_EQ(E.MoveContentStream(1, 3), 0);
  ASSERT_EQ(E.CombineContentStreams(), 1);
  EXPECT_EQ(E.ContentStreamCount(), 1);
  ASSERT_EQ(E.SetPageContentFromString("BT ET"), 1);
  // Wrapping in q and Q keeps graphics state changes inside the content from reaching whatever is
  // added after it. The trailing blank separates that later content from Q.
  ASSERT_EQ(E.EncapsulateContentStream(), 1);
  EXPECT_EQ(E.GetContentStreamToString(), "q BT ET Q ");
  EXPECT_EQ(E.UseUnsafeContentStreams(2), 0);
  EXPECT_EQ(E.UseUnsafeContentStreams(1), 1);
  EXPECT_EQ(E.RemoveSharedContentStreams(), 0);
}

TEST(TZembraPages, ReplaceTagAlwaysEnds) {
  const struct {
    const char16_t* Tag;
    const char16_t* Value;
    int32_t Count;
    const char* After;
  } Cases[] = {
      {u"[NAME]", u"Ann", 2, "(Ann) Tj (Ann) Tj"},
      {u"[NAME]", u"[NAME][NAME]", 2, "([NAME][NAME]) Tj ([NAME][NAME]) Tj"},  // the value holds the tag
      {u"missing", u"x", 0, "([NAME]) Tj ([NAME]) Tj"},
      {u"", u"x", 0, "([NAME]) Tj ([NAME]) Tj"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(WideToAnsi(C.Tag));
    TTestEngine E;
    // The tag stands in two streams, so a count of 2 shows that the whole page is searched and not
    // just the selected stream.
    ASSERT_EQ(E.SetContentStreamFromString("([NAME]) Tj"), 1);
    ASSERT_EQ(E.NewContentStream(), 2);
    ASSERT_EQ(E.SetContentStreamFromString("([NAME]) Tj"), 1);
    EXPECT_EQ(E.ReplaceTag(C.Tag, C.Value), C.Count);
    // The page is one content stream afterwards.
    EXPECT_EQ(E.ContentStreamCount(), 1);
    EXPECT_NE(E.GetPageContentToString().find(C.After), ByteString::npos) << E.GetPageContentToString();
  }
}

TEST(TZembraPages, NormalizingATurnedPage) {
  TTestEngine E;
  ASSERT_EQ(E.SetContentStreamFromString("0 0 m 1 1 l S"), 1);
  ASSERT_EQ(E.RotatePage(90), 1);
  EXPECT_EQ(E.PageRotation(), 90);
  // The angle must be a multiple of 90; the refused call leaves the rotation at 90 for the steps
  // below.
  EXPECT_EQ(E.RotatePage(45), 0);
  EXPECT_EQ(E.NormalizePage(1), 0);
  ASSERT_EQ(E.NormalizePage(0), 1);
  EXPECT_EQ(E.PageRotation(), 0);
  EXPECT_EQ(E.SelectPage(1), 1);
  EXPECT_EQ(E.PageWidth(), 792);
  EXPECT_EQ(E.PageHeight(), 612);
  // The matrix maps (x, y) to (y, 612 - x): the corner (0, 0) goes to (0, 612) and (612, 792) to
  // (792, 0), which fills the new 792 x 612 page. Calling rfind with position 0 tests the
  // beginning only, so what follows the old content is left open.
  EXPECT_EQ(E.GetPageContentToString().rfind("q 0 -1 1 0 0 612 cm 1 0 0 1 0 0 cm 0 0 m 1 1 l S", 0), 0u)
      << E.GetPageContentToString();
}

TEST(TZembraPages, CopyingAndCapturingFailCleanly) {
  TTestEngine E;
  const int32_t Doc = E.SelectedDocument();
  EXPECT_EQ(E.ExtractPageRanges(u"7-9"), 0);
  // A failed extraction reports the range error and must leave no half-made document: the
  // selection and the document count are as before.
  EXPECT_EQ(E.LastErrorCode(), zePageRange);
  EXPECT_EQ(E.SelectedDocument(), Doc);
  EXPECT_EQ(E.DocumentCount(), 1);
  // The source is the selected document itself, which is refused.
  EXPECT_EQ(E.CopyPageRanges(Doc, u"1"), 0);
  EXPECT_EQ(E.CapturePage(1), 0);  // a one-page document keeps its page
  EXPECT_EQ(E.SetCapturedPageTransparencyGroup(0, 1, 0, 0), 0);
  ASSERT_EQ(E.NewPages(2), 3);
  // The range runs past the end and is cut to pages 2 and 3. The result is a new document, which
  // becomes the selected one.
  ASSERT_EQ(E.ExtractPages(2, 5), 1);
  EXPECT_NE(E.SelectedDocument(), Doc);
  EXPECT_EQ(E.PageCount(), 2);
  ASSERT_EQ(E.SelectDocument(Doc), 1);
  const int32_t Capture = E.CapturePage(2);
  EXPECT_NE(Capture, 0);
  // Capturing takes the page out of the document: 3 - 1 = 2. This also shows that the extraction
  // above copied its pages and did not move them.
  EXPECT_EQ(E.PageCount(), 2);
  EXPECT_EQ(E.SetCapturedPageTransparencyGroup(Capture, 3, 0, 0), 0);
  EXPECT_EQ(E.SetCapturedPageTransparencyGroup(Capture, 2, 1, 1), 1);
}

}  // namespace
}  // namespace zembra
