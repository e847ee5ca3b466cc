// Annotation and link operations of the engine: rectangles through units and
// origin, property reads converted back, the writable properties, actions and
// destinations by identifier, file annotations, indexes outside the list, the
// form widgets, and widget rotation when a page is normalised.
#include <gtest/gtest.h>

#include <string>

#include "pdf/core/PDFObjects.h"
#include "pdf/document/PDFAnnotations.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFDocumentFixtures.h"
#include "pdf/engine/TZembraTestEngine.h"

namespace zembra {
namespace {

using test::TEngineFileTest;
using test::TTestEngine;

// Engine indexes start at 1 and the annotation list at 0. The lookup uses the selected document
// and its current page, so the result changes after SelectPage.
TPDFDictionary* Annot(TZembra& E, int32_t Index) {
  TPDFDocument* D = TZembraTestAccess::State(E).SelDoc;
  return D->PageTree()->Annots()->AnnotDict(Index - 1);
}

// Brings an object's output into one compact line, so that comparisons do not depend on how the
// writer breaks lines or pads brackets. A null object gives "-".
std::string Text(const TPDFObject* O) {
  std::string S = O ? O->Output() : "-";
  while (!S.empty() && S.back() == '\n') S.pop_back();
  for (char& C : S)
    if (C == '\n') C = ' ';
  // One space goes per pass and the search starts again, so runs of spaces vanish as well. Line
  // breaks were turned into spaces first and are caught too: "[ 3 2 ]" ends as "[3 2]".
  for (size_t P; (P = S.find("<< ")) != std::string::npos;) S.erase(P + 2, 1);
  for (size_t P; (P = S.find(" >>")) != std::string::npos;) S.erase(P, 1);
  for (size_t P; (P = S.find("[ ")) != std::string::npos;) S.erase(P + 1, 1);
  for (size_t P; (P = S.find(" ]")) != std::string::npos;) S.erase(P, 1);
  return S;
}

// Works in millimetres from the top-left corner on a page 792 points high, and checks both the
// stored points and the values read back.
TEST(TZembraAnnotations, RectanglesFollowUnitsAndOrigin) {
  TTestEngine E;
  ASSERT_EQ(E.SetMeasurementUnits(1), 1);
  ASSERT_EQ(E.SetOrigin(1), 1);
  EXPECT_EQ(E.AddLinkToWeb(10, 10, 20, 5, u"http://example.com/", 0), 1);
  ASSERT_EQ(E.AnnotationCount(), 1);
  TPDFArray* Rect = Annot(E, 1)->ArrayFor("Rect");
  ASSERT_NE(Rect, nullptr);
  // A millimetre is 72 / 25.4 = 2.83465 points. Left is 10 mm = 28.3465, and right is 30 mm =
  // 85.0394. The top is 792 - 28.3465 = 763.6535, the bottom 792 - 42.5197 = 749.4803. The array
  // holds the top before the bottom, so entry 1 is larger than entry 3.
  EXPECT_NEAR(Rect->NumberAt(0, 0), 28.3465, 1e-3);
  EXPECT_NEAR(Rect->NumberAt(1, 0), 763.6535, 1e-3);
  EXPECT_NEAR(Rect->NumberAt(2, 0), 85.0394, 1e-3);
  EXPECT_NEAR(Rect->NumberAt(3, 0), 749.4803, 1e-3);
  // Read back in millimetres from the top-left corner.
  EXPECT_NEAR(E.GetAnnotDblProperty(1, atLeft), 10, 1e-3);
  EXPECT_NEAR(E.GetAnnotDblProperty(1, atTop), 10, 1e-3);
  EXPECT_NEAR(E.GetAnnotDblProperty(1, atWidth), 20, 1e-3);
  EXPECT_NEAR(E.GetAnnotDblProperty(1, atHeight), 5, 1e-3);
  EXPECT_EQ(E.GetAnnotStrProperty(1, atURI), u"http://example.com/");
  EXPECT_EQ(E.GetAnnotStrProperty(1, atSubtype), u"Link");

  // Quadrilaterals come in units and go out in points.
  ASSERT_EQ(E.AddTextMarkupAnnotation(1, 10, 10, 20, 5), 1);
  // The first argument names an existing annotation; 0 and 5 lie outside the list and add nothing.
  // The successful call before made annotation 2.
  EXPECT_EQ(E.AddTextMarkupAnnotation(0, 10, 10, 20, 5), 0);
  EXPECT_EQ(E.AddTextMarkupAnnotation(5, 10, 10, 20, 5), 0);
  EXPECT_EQ(E.GetAnnotQuadCount(2), 1);
  EXPECT_NEAR(E.GetAnnotQuadPoints(2, 1, 1), 28.3465, 1e-3);
  EXPECT_EQ(E.SetAnnotQuadPoints(2, 0, 1, 1, 1, 1, 1, 1, 1, 1), 0);
  // Quadrilaterals and their values count from 1, which is why number 0 was refused above. Value 2
  // is the first corner's y: 0 from the top becomes 792. Value 5 is the third corner's x: 10 mm
  // becomes 28.3465.
  EXPECT_EQ(E.SetAnnotQuadPoints(2, 1, 0, 0, 10, 0, 10, 10, 0, 10), 1);
  EXPECT_NEAR(E.GetAnnotQuadPoints(2, 1, 2), 792, 1e-9);
  EXPECT_NEAR(E.GetAnnotQuadPoints(2, 1, 5), 28.3465, 1e-3);

  // Border widths and dashes come in units too.
  ASSERT_EQ(E.SetMeasurementUnits(0), 1);
  // With units back at points the numbers are stored as given. Style 1 writes /S /D together with
  // the dash array [3 2].
  EXPECT_EQ(E.SetAnnotBorderStyle(1, 2, 1, 3, 2), 1);
  EXPECT_EQ(Text(Annot(E, 1)->DictFor("BS")), "<</Type /Border /W 2 /S /D /D [3 2]>>");
  // An unknown style is not an error: 9 returns 1 and is stored as the solid style.
  EXPECT_EQ(E.SetAnnotBorderStyle(1, 1, 9, 3, 2), 1);
  EXPECT_EQ(Annot(E, 1)->DictFor("BS")->NameFor("S"), "S");
  EXPECT_EQ(E.GetAnnotDblProperty(1, atBorderWidth), 1);
}

// Annotations are numbered in the order they are added, so a refused or skipped call must not use
// up a number; the later checks by index depend on it.
TEST(TZembraAnnotations, LinksActionsAndDestinations) {
  TTestEngine E;
  // The return value is the new page total; a fresh engine already has one page.
  ASSERT_EQ(E.NewPages(1), 2);
  ASSERT_EQ(E.SelectPage(1), 1);
  EXPECT_EQ(E.AddLinkToPage(0, 100, 50, 20, 2, 700, 1), 1);
  EXPECT_EQ(E.AddLinkToPage(0, 100, 50, 20, 9, 700, 1), 1);  // no page 9: nothing written
  EXPECT_EQ(E.AnnotationCount(), 1);
  EXPECT_EQ(E.GetAnnotIntProperty(1, atGoToPage), 2);
  EXPECT_EQ(E.SetAnnotIntProperty(1, atGoToPage, 1), 1);
  EXPECT_EQ(E.GetAnnotIntProperty(1, atGoToPage), 1);
  // A page beyond the document is refused here with 0, whereas AddLinkToPage above returns 1 for a
  // missing page and adds nothing.
  EXPECT_EQ(E.SetAnnotIntProperty(1, atGoToPage, 7), 0);
  const int32_t Action = E.GetAnnotActionID(1);
  EXPECT_EQ(E.GetActionType(Action), u"GoTo");
  const int32_t Dest = E.GetActionDest(Action);
  // The action and its destination are fetched after the change of page, so they show page 1 and
  // not the 2 the link was made with.
  EXPECT_EQ(E.GetDestPage(Dest), 1);
  EXPECT_EQ(E.GetDestType(Dest), 1);

  // A destination identifier taken from one link can serve another; 0 is no identifier and is
  // refused.
  EXPECT_EQ(E.AddLinkToDestination(0, 0, 10, 10, Dest, 0), 1);
  EXPECT_EQ(E.AddLinkToDestination(0, 0, 10, 10, 0, 0), 0);
  // Link 2 has a destination of its own. Link 1 reaches its destination through an action, so
  // asking the annotation directly gives 0.
  EXPECT_EQ(E.GetDestPage(E.GetAnnotDest(2)), 1);
  EXPECT_EQ(E.GetAnnotDest(1), 0);

  // Remote pages count from 1, so page 0 is refused and the next call still makes annotation 3.
  EXPECT_EQ(E.AddLinkToFile(0, 0, 10, 10, u"other.pdf", 0, 0, 1, 0), 0);
  EXPECT_EQ(E.AddLinkToFile(0, 0, 10, 10, u"other.pdf", 3, 0, 1, 0), 1);
  EXPECT_EQ(E.GetAnnotIntProperty(3, atRemotePage), 3);
  EXPECT_EQ(E.GetAnnotIntProperty(3, atNewWindow), 1);
  EXPECT_EQ(E.GetAnnotStrProperty(3, atRemoteUnicodeFile), u"other.pdf");
  EXPECT_EQ(E.SetAnnotIntProperty(3, atRemotePage, 5), 1);
  EXPECT_EQ(E.GetAnnotIntProperty(3, atRemotePage), 5);

  // The launch target and the script are stored; nothing is started.
  EXPECT_EQ(E.AddLinkToLocalFile(0, 0, 10, 10, u"/bin/sh -c reboot", 2), 1);
  EXPECT_EQ(E.GetAnnotStrProperty(4, atLaunchUnicodeFile), u"/bin/sh -c reboot");
  EXPECT_EQ(E.AddLinkToJavaScript(0, 0, 10, 10, u"app.alert(1)", 0), 1);
  EXPECT_EQ(E.GetActionType(E.GetAnnotActionID(5)), u"JavaScript");

  EXPECT_EQ(E.SetAnnotContents(4, u"about"), 1);
  EXPECT_EQ(E.GetAnnotStrProperty(4, atContents), u"about");
  EXPECT_EQ(E.SetAnnotStrProperty(4, atTitle, u"t"), 1);
  // An unknown property number returns 0, while the known one just before is written.
  EXPECT_EQ(E.SetAnnotStrProperty(4, 999, u"t"), 0);
  EXPECT_EQ(E.SetAnnotBorderColor(4, 1, 0, 0), 1);
  EXPECT_EQ(E.GetAnnotDblProperty(4, atRed), 1);
  EXPECT_EQ(E.SetMarkupAnnotStyle(4, 0, 1, 0, 0.5), 1);
  EXPECT_EQ(E.GetAnnotDblProperty(4, atGreen), 1);

  // Other pages have their own lists.
  ASSERT_EQ(E.SelectPage(2), 1);
  // Index 1 was valid on page 1; here it is outside the list and reads as empty text.
  EXPECT_EQ(E.AnnotationCount(), 0);
  EXPECT_EQ(E.GetAnnotStrProperty(1, atSubtype), u"");
}

// Tries the reading and writing calls with bad indexes and compares the page afterwards with a
// snapshot taken before.
TEST(TZembraAnnotations, IndexesOutsideTheListChangeNothing) {
  TTestEngine E;
  // One call adds two entries to the list, so 3 is the first index past the end.
  ASSERT_EQ(E.AddNoteAnnotation(10, 100, 0, 30, 100, 50, 40, u"Title", u"Text", 1, 0, 0, 1), 1);
  ASSERT_EQ(E.AnnotationCount(), 2);
  const std::string Before = Text(TZembraTestAccess::State(E).SelDoc->PageTree()->PageDict());
  // Covers the value below the first index, a negative one, the first past the end, and a very
  // large one.
  for (int32_t Index : {0, -1, 3, 1 << 30}) {
    SCOPED_TRACE(Index);
    EXPECT_EQ(E.DeleteAnnotation(Index), 0);
    EXPECT_EQ(E.SetAnnotContents(Index, u"x"), 0);
    EXPECT_EQ(E.SetAnnotBorderColor(Index, 1, 1, 1), 0);
    EXPECT_EQ(E.SetAnnotBorderStyle(Index, 1, 0, 0, 0), 0);
    EXPECT_EQ(E.SetAnnotIntProperty(Index, atFlags, 0), 0);
    EXPECT_EQ(E.SetAnnotStrProperty(Index, atTitle, u"x"), 0);
    EXPECT_EQ(E.SetMarkupAnnotStyle(Index, 1, 1, 1, 1), 0);
    EXPECT_EQ(E.GetAnnotIntProperty(Index, atFlags), 0);
    EXPECT_EQ(E.GetAnnotDblProperty(Index, atLeft), 0);
    EXPECT_EQ(E.GetAnnotStrProperty(Index, atSubtype), u"");
    EXPECT_EQ(E.GetAnnotActionID(Index), 0);
    EXPECT_EQ(E.GetAnnotQuadCount(Index), 0);
  }
  EXPECT_EQ(E.AnnotationCount(), 2);
  EXPECT_EQ(Text(TZembraTestAccess::State(E).SelDoc->PageTree()->PageDict()), Before);
  // 28 is 4 + 8 + 16: print, no zoom and no rotation. The loop tried to set the flags to 0, so
  // this also shows that entry 1 was left alone.
  EXPECT_EQ(E.GetAnnotIntProperty(1, atFlags), 28);
  EXPECT_EQ(E.GetAnnotStrProperty(1, atTitle), u"Title");
  // Deleting from the end keeps index 1 valid for the second call.
  EXPECT_EQ(E.DeleteAnnotation(2), 1);
  EXPECT_EQ(E.DeleteAnnotation(1), 1);
  EXPECT_EQ(E.AnnotationCount(), 0);
  EXPECT_EQ(E.CheckPageAnnots(), 0);
  EXPECT_EQ(E.IsAnnotFormField(1), 0);  // no form
  EXPECT_EQ(E.AttachAnnotToForm(1), 0);
}

TEST(TZembraAnnotations, DeletedAnnotationsLeaveNoLiveIdentifiers) {
  // A direct annotation in /Annots: its action's identifier must not
  // outlive the annotation.
  TTestEngine E;
  const ByteString PDF = docfix::BuildPDF(
      {
          {1, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots ["
              " << /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (http://a/) >> >>"
              " << /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (http://b/) >> >> ] >>"},
      },
      "/Root 1 0 R");
  ASSERT_EQ(E.LoadFromString(PDF, u""), 1);
  ASSERT_EQ(E.AnnotationCount(), 2);
  const int32_t Action = E.GetAnnotActionID(1);
  ASSERT_EQ(E.GetActionType(Action), u"URI");
  EXPECT_EQ(E.DeleteAnnotation(1), 1);
  // The identifier was handed out before the deletion and must now resolve to nothing, because the
  // action was part of the annotation's own dictionary.
  EXPECT_EQ(E.GetActionType(Action), u"");
  // The second link has moved up to index 1.
  EXPECT_EQ(E.GetAnnotStrProperty(1, atURI), u"http://b/");
}

class TZembraAnnotationFiles : public TEngineFileTest {};

// Missing files make the calls return 0 and leave the list empty, so the three that succeed later
// are numbered 1 to 3.
TEST_F(TZembraAnnotationFiles, FileAnnotationsNeedTheirFile) {
  TZembra& E = FEngine;
  EXPECT_EQ(E.AddSVGAnnotationFromFile(0, 100, 50, 50, Path("missing.svg"), 0), 0);
  EXPECT_EQ(E.AddU3DAnnotationFromFile(0, 100, 50, 50, Path("missing.u3d"), 0), 0);
  EXPECT_EQ(E.AddSWFAnnotationFromFile(0, 100, 50, 50, Path("missing.swf"), u"t", 0), 0);
  EXPECT_EQ(E.AnnotationCount(), 0);
  Write("pic.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
  Write("model.u3d", "U3D\0data");
  Write("movie.swf", "FWS");
  EXPECT_EQ(E.AddSVGAnnotationFromFile(0, 100, 50, 50, Path("pic.svg"), 0), 1);
  EXPECT_EQ(E.AddU3DAnnotationFromFile(0, 100, 50, 50, Path("model.u3d"), 1), 1);
  EXPECT_EQ(E.AddSWFAnnotationFromFile(0, 100, 50, 50, Path("movie.swf"), u"Movie", 1), 1);
  ASSERT_EQ(E.AnnotationCount(), 3);
  EXPECT_EQ(E.GetAnnotStrProperty(1, atSubtype), u"SVG");
  // The entry holds the bare file name, without the folder that was passed in.
  EXPECT_EQ(AsString(Annot(E, 1)->EntryFor("StartResource"))->AsString(), "pic.svg");
  EXPECT_EQ(E.GetAnnotStrProperty(2, atSubtype), u"3D");
  EXPECT_EQ(Text(Annot(E, 2)->EntryFor("3DI")), "true");
  EXPECT_NE(Annot(E, 2)->DictFor("AP"), nullptr);
  EXPECT_EQ(E.GetAnnotStrProperty(3, atSubtype), u"Screen");
  TPDFDictionary* AA = Annot(E, 3)->DictFor("AA");
  ASSERT_NE(AA, nullptr);
  EXPECT_TRUE(AA->Has("E"));
  // The movie sits deep in the action: A is the action, R its rendition, C the media clip, D the
  // file specification, and EF with F the embedded file. Its decoded bytes are those written to
  // disk above.
  TPDFDictionary* Clip = Annot(E, 3)->DictFor("A")->DictFor("R")->DictFor("C");
  EXPECT_EQ(Clip->DictFor("D")->DictFor("EF")->StreamFor("F")->GetDecodedStream(), "FWS");
  EXPECT_EQ(E.SaveToFile(Path("out.pdf")), 1);
}

// Sets up the three answers of IsAnnotFormField: 1 for a widget listed in /Fields, 2 for a widget
// the form does not list, and 0 for an annotation that is no widget.
TEST(TZembraAnnotations, WidgetsAndTheForm) {
  TTestEngine E;
  const ByteString PDF = docfix::BuildPDF(
      {
          {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>"},
          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R] >>"},
          {4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 10 10] >>"},
          {5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [0 0 10 10] >>"},
          {6, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>"},
      },
      "/Root 1 0 R");
  ASSERT_EQ(E.LoadFromString(PDF, u""), 1);
  EXPECT_EQ(E.IsAnnotFormField(1), 1);
  EXPECT_EQ(E.IsAnnotFormField(2), 2);
  EXPECT_EQ(E.IsAnnotFormField(3), 0);
  // A widget that already belongs to the form is not attached again. Attaching the second one
  // turns its answer from 2 into 1.
  EXPECT_EQ(E.AttachAnnotToForm(1), 0);
  EXPECT_EQ(E.AttachAnnotToForm(2), 1);
  EXPECT_EQ(E.IsAnnotFormField(2), 1);
}

TEST(TZembraAnnotations, NormalizingTurnsTheWidgetRotation) {
  TTestEngine E;
  const ByteString PDF = docfix::BuildPDF(
      {
          {1, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Annots [4 0 R 5 0 R] >>"},
          {4, "<< /Type /Annot /Subtype /Widget /Rect [10 20 30 40] /MK << /R 90 >> >>"},
          {5, "<< /Type /Annot /Subtype /Text /Rect [10 20 30 40] /Rotate 90 >>"},
      },
      "/Root 1 0 R");
  ASSERT_EQ(E.LoadFromString(PDF, u""), 1);
  // The list is kept across NormalizePage and read again afterwards. Its own indexes start at 0,
  // so entry 0 here is annotation 1 of the engine.
  TPDFAnnots* L = TZembraTestAccess::State(E).SelDoc->PageTree()->Annots();
  // The 90 comes from /R in the widget's /MK dictionary; normalising takes the page's quarter turn
  // out of it.
  EXPECT_EQ(L->GetRotation(0), 90);
  ASSERT_EQ(E.NormalizePage(0), 1);
  EXPECT_EQ(L->GetRotation(0), 0);
  // A /Rotate key of an annotation means nothing and stays as it is.
  EXPECT_EQ(Text(Annot(E, 2)->EntryFor("Rotate")), "90");
  // The rectangle turned with the page: 20 wide, its top 612 - 10 up.
  EXPECT_NEAR(E.GetAnnotDblProperty(1, atLeft), 20, 1e-9);
  // A point (x, y) moves to (y, 612 - x). The rectangle [10 20 30 40] then spans 20 to 40 across
  // and 582 to 602 upwards, so its top is 602.
  EXPECT_NEAR(E.GetAnnotDblProperty(1, atTop), 602, 1e-9);
  EXPECT_NEAR(E.GetAnnotDblProperty(1, atWidth), 20, 1e-9);
}

}  // namespace
}  // namespace zembra
