// The engine's form field operations on documents made in memory: new
// fields and the form they create, widget identifiers, flags and choice
// types, placement in the document's units, argument checks, actions,
// flattening and XFA data.
#include <gtest/gtest.h>

#include <string>

#include "pdf/core/PDFObjects.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraTestEngine.h"

namespace zembra {
namespace {

// Runs the engine's form field calls and then looks past their results into the document itself:
// the field dictionaries, the page's annotation list and the page content. A new engine E is made
// for each test, so fields are counted from 1 again in each. The helpers go from E to its selected
// document, from there to the form and on to a field's dictionary. They ask again at each call, so
// they follow the engine when a test loads another document. Within a test the order of calls
// matters, because deleting or flattening a field moves the later indexes down.
class TZembraFormsTest : public ::testing::Test {
 protected:
  TPDFDocument* Doc() { return TZembraTestAccess::State(E).SelDoc; }
  TPDFForm* Form() { return Doc()->HasFormData() ? Doc()->FAcroForm : nullptr; }
  // The engine counts fields from 1 and the form counts them from 0, so index 1 reads GetField(0).
  // Form() is null until the document has form data, so a test must make a field before it calls
  // this.
  TPDFDictionary* FieldDict(int32_t Index) { return Form()->GetField(Index - 1)->SourceDict(); }
  // Serialised entry of field Index, single-spaced; "<none>" when absent.
  std::string Entry(int32_t Index, const char* Key) {
    TPDFObject* O = FieldDict(Index)->ValueFor(Key);
    if (!O) return "<none>";
    std::string R;
    for (char C : O->Output()) {
      if (C == '\n') C = ' ';
      // Spaces are dropped at the start, after another space and after an opening bracket. The
      // next line takes back a space written just before a closing bracket. Serialised text such
      // as "[ 100 680 ]" therefore becomes "[100 680]", and the tests need not know how the writer
      // breaks its lines.
      if (C == ' ' && (R.empty() || R.back() == ' ' || R.back() == '[')) continue;
      if (C == ']' && !R.empty() && R.back() == ' ') R.pop_back();
      R += C;
    }
    while (!R.empty() && R.back() == ' ') R.pop_back();
    return R;
  }
  std::string PageAnnots(int32_t Page) {
    TPDFDictionary* P = Doc()->PageTree()->GetPage(Page);
    TPDFObject* A = P ? P->ValueFor("Annots") : nullptr;
    return A ? A->Output() : std::string();
  }
  TZembra E;
};

// Base of the identifiers given to single widgets of a field. The field index times 256 and the
// widget's number are added to it, so widget 2 of field 3 is 0x55000302.
constexpr int32_t kSub = 0x55000000;

TEST_F(TZembraFormsTest, NewFieldMakesTheFormAndPutsTheWidgetOnThePage) {
  EXPECT_EQ(E.FormFieldCount(), 0);
  ASSERT_EQ(E.NewFormField(u"Name", 1), 1);
  EXPECT_EQ(E.GetFormFontCount(), 1);
  EXPECT_EQ(E.GetFormFontName(1), u"Helvetica");
  EXPECT_EQ(E.GetFormFieldTextSize(1), 10);
  EXPECT_EQ(E.GetFormFieldFontName(1), u"Helvetica");
  const std::string DA = Entry(1, "DA");
  // The default appearance sets the size, 10, and black as the fill colour. The font's resource
  // name in front of them is left open.
  EXPECT_NE(DA.find(" 10 Tf 0 0 0 rg"), std::string::npos) << DA;
  EXPECT_EQ(E.GetFormFieldPage(1), 1);
  EXPECT_NE(PageAnnots(1).find(FieldDict(1) ? std::to_string(E.GetFormFieldObjectNumber(1)) + " 0 R" : "?"),
            std::string::npos);
  // Type 8 is refused. The checks after it show that the refusal neither removes the form nor
  // disturbs the field made before.
  EXPECT_EQ(E.NewFormField(u"bad", 8), 0);
  EXPECT_TRUE(Doc()->HasFormData());
  EXPECT_EQ(E.FindFormFieldByTitle(u"Name"), 1);
  EXPECT_EQ(E.GetFormFieldType(1), 1);
}

TEST_F(TZembraFormsTest, ChildrenRadioWidgetsAndDeletion) {
  const int32_t P = E.NewFormField(u"p", 7);
  const int32_t C = E.NewChildFormField(P, u"c", 1);
  ASSERT_GT(C, P);
  EXPECT_EQ(E.GetFormFieldTitle(C), u"p.c");
  EXPECT_EQ(E.FormFieldHasParent(C), 1);
  // The child hangs below its parent and not in the form's root array, which holds p alone. The
  // flat index still counts it, so the next new field gets index 3.
  EXPECT_EQ(Form()->FieldsArray->Count(), 1);

  const int32_t R = E.NewFormField(u"r", 4);
  ASSERT_EQ(R, 3);
  const int32_t W = E.AddFormFieldSub(R, u"Yes");
  // The first widget added to the group has number 2, although the kid count is then 1. With R = 3
  // this gives 0x55000302.
  EXPECT_EQ(W, kSub + R * 256 + 2);
  EXPECT_EQ(E.GetFormFieldSubName(R, 2), u"Yes");
  EXPECT_EQ(E.GetFormFieldKidCount(R), 1);
  EXPECT_EQ(E.GetFormFieldSubTempIndex(R, 2), W);
  EXPECT_EQ(E.GetFormFieldType(W), 4);
  EXPECT_EQ(E.FormFieldHasParent(W), 1);
  EXPECT_EQ(E.GetFormFieldPage(W), 1);
  // Widget identifiers are no field indexes.
  EXPECT_EQ(E.GetFormFieldValue(W), u"");
  EXPECT_EQ(E.SetFormFieldValue(W, u"Yes"), 0);
  EXPECT_EQ(E.SetFormFieldValue(R, u"Yes"), 1);
  EXPECT_EQ(E.GetFormFieldValue(R), u"Yes");

  // Deleting a widget answers 0 and still removes it, so the kid count on the next line is what
  // proves the removal.
  EXPECT_EQ(E.DeleteFormField(W), 0);
  EXPECT_EQ(E.GetFormFieldKidCount(R), 0);
  const int32_t T = E.NewFormField(u"t", 1);
  EXPECT_EQ(E.DeleteFormField(R), 1);
  // t was made after r. With r deleted it moves down by one index, so an index kept from before a
  // deletion can name another field.
  EXPECT_EQ(E.GetFormFieldTitle(T - 1), u"t");
  EXPECT_EQ(E.DeleteFormField(99), 0);
}

TEST_F(TZembraFormsTest, FlagsAndChoiceTypes) {
  const int32_t T = E.NewFormField(u"t", 1);
  EXPECT_EQ(E.SetFormFieldComb(T, 1), 1);
  EXPECT_EQ(E.GetFormFieldTextFlags(T, 6), 1);
  // The call writes the whole group of text flags: the first is set and the comb flag from before,
  // number 6, is cleared. Flag number 7 is outside the group and reads as 0.
  EXPECT_EQ(E.SetFormFieldTextFlags(T, 1, 0, 0, 0, 0), 1);
  EXPECT_EQ(E.GetFormFieldTextFlags(T, 1), 1);
  EXPECT_EQ(E.GetFormFieldTextFlags(T, 6), 0);
  EXPECT_EQ(E.GetFormFieldTextFlags(T, 7), 0);
  EXPECT_EQ(E.SetFormFieldReadOnly(T, 5), 1);
  EXPECT_EQ(E.GetFormFieldReadOnly(T), 1);
  // 4096 comes from the first text flag and 1 from read-only, for which the 5 passed above counts
  // as plain true.
  EXPECT_EQ(E.GetFormFieldFlags(T), 4096 + 1);
  EXPECT_EQ(E.SetFormFieldChoiceType(T, 1), 0);

  const int32_t C = E.NewFormField(u"c", 5);
  EXPECT_EQ(E.GetFormFieldChoiceType(C), 2);
  EXPECT_EQ(E.SetFormFieldChoiceType(C, 4), 1);
  EXPECT_EQ(E.GetFormFieldChoiceType(C), 4);
  EXPECT_EQ(E.SetFormFieldChoiceType(C, 3), 1);
  EXPECT_EQ(E.GetFormFieldChoiceType(C), 3);
  EXPECT_EQ(E.SetFormFieldChoiceType(C, 5), 0);
  // On a choice field the call adds an option and not a widget, so it has no identifier to hand
  // out and answers 0. The count below shows that both options arrived.
  EXPECT_EQ(E.AddFormFieldSub(C, u"one"), 0);
  EXPECT_EQ(E.AddFormFieldSub(C, u"two"), 0);
  EXPECT_EQ(E.GetFormFieldSubCount(C), 2);
  EXPECT_EQ(E.SetFormFieldValue(C, u"two"), 1);
  // The selected option is also stored by its position, counted from 0: "two" is the second
  // option, hence 1.
  EXPECT_EQ(Entry(C, "I"), "[1]");

  EXPECT_EQ(E.SetFormFieldMaxLen(T, -1), 0);
  EXPECT_EQ(E.SetFormFieldValue(T, u"abcdef"), 1);
  // A new limit also shortens the value already there: "abcdef" becomes "ab".
  EXPECT_EQ(E.SetFormFieldMaxLen(T, 2), 1);
  EXPECT_EQ(E.GetFormFieldValue(T), u"ab");
}

TEST_F(TZembraFormsTest, PlacementFollowsUnitsAndOrigin) {
  const int32_t T = E.NewFormField(u"t", 1);
  E.SetOrigin(1);
  ASSERT_EQ(E.SetFormFieldBounds(T, 100, 92, 50, 20), 1);
  // The top is measured down from the upper edge of a page 792 points high: 792 - 92 = 700, and
  // 700 - 20 = 680 for the bottom. The file keeps bottom-up points whatever origin is set.
  EXPECT_EQ(Entry(T, "Rect"), "[100 680 150 700]");
  EXPECT_DOUBLE_EQ(E.GetFormFieldBound(T, 1), 92);
  EXPECT_DOUBLE_EQ(E.GetFormFieldBound(T, 0), 100);
  EXPECT_DOUBLE_EQ(E.GetFormFieldBound(T, 9), 0);
  E.SetOrigin(0);
  E.SetMeasurementUnits(1);  // millimetres
  // The width stays 50 points in the document and is converted when read: 50 / 72 * 25.4 is about
  // 17.64 mm.
  EXPECT_NEAR(E.GetFormFieldBound(T, 2), 50 / 72.0 * 25.4, 1e-6);

  ASSERT_EQ(E.NewPage(), 2);
  // Page 1 is selected before the widget moves to page 2, so that the later check can show that
  // the move leaves the selection alone.
  EXPECT_EQ(E.SelectPage(1), 1);
  EXPECT_EQ(E.SetFormFieldPage(T, 2), 1);
  EXPECT_EQ(E.GetFormFieldPage(T), 2);
  EXPECT_EQ(PageAnnots(1).find(std::to_string(E.GetFormFieldObjectNumber(T)) + " 0 R"), std::string::npos);
  EXPECT_EQ(E.SelectedPage(), 1);
  // A page that does not exist leaves the widget on its page.
  EXPECT_EQ(E.SetFormFieldPage(T, 9), 0);
  EXPECT_NE(PageAnnots(2).find(std::to_string(E.GetFormFieldObjectNumber(T)) + " 0 R"), std::string::npos);
  EXPECT_EQ(E.GetFormFieldTabOrder(T), 1);
}

TEST_F(TZembraFormsTest, ArgumentsOutsideTheirRange) {
  const int32_t T = E.NewFormField(u"t", 1);
  EXPECT_EQ(E.SetFormFieldColor(T, 1.5, 0, 0), 0);
  EXPECT_EQ(E.GetFormFieldColor(T, 1), 0);
  EXPECT_EQ(E.SetFormFieldColor(T, 1, 0, 0), 1);
  EXPECT_EQ(E.GetFormFieldColor(T, 1), 1);
  // Unlike the field colour above, a border colour is not held to the range 0 to 1: 1.5 is
  // accepted and read back.
  EXPECT_EQ(E.SetFormFieldBorderColor(T, 1.5, 0, 0), 1);
  EXPECT_EQ(E.GetFormFieldBorderColor(T, 1), 1.5);
  EXPECT_EQ(E.SetFormFieldRotation(T, 45), 0);
  EXPECT_EQ(E.SetFormFieldRotation(T, -90), 1);
  EXPECT_EQ(E.GetFormFieldRotation(T), -90);
  // An unknown style, 7, does not fail the call but is stored as style 0. The highlight mode 4 and
  // the icon position 9 below likewise succeed and fall back, to /N and to 0.
  EXPECT_EQ(E.SetFormFieldBorderStyle(T, 1, 7, 0, 0), 1);
  EXPECT_EQ(E.GetFormFieldBorderStyle(T), 0);
  EXPECT_EQ(E.SetFormFieldBorderStyle(T, 2, 1, 3, 1), 1);
  EXPECT_EQ(E.GetFormFieldBorderStyle(T), 1);
  EXPECT_EQ(E.GetFormFieldBorderProperty(T, 2), 3);
  EXPECT_EQ(E.SetFormFieldHighlightMode(T, 4), 1);
  EXPECT_EQ(Entry(T, "H"), "/N");
  EXPECT_EQ(E.SetFormFieldIconStyle(T, 9, 5, 2, 150, -3), 1);
  auto* MK = FieldDict(T)->DictFor("MK");
  ASSERT_NE(MK, nullptr);
  EXPECT_EQ(MK->EntryFor("TP")->Output(), "0");
  EXPECT_EQ(E.SetFormFieldColorSep(T, u"NoSuchInk", 0.5), 0);
  EXPECT_EQ(E.SetFormFieldAlignment(T, 4), 0);
  EXPECT_EQ(E.SetFormFieldAlignment(T, 2), 1);
  EXPECT_EQ(E.GetFormFieldAlignment(T), 2);
  EXPECT_EQ(E.SetFormFieldCheckStyle(T, 5, 0), 0);
  EXPECT_EQ(E.SetFormFieldStandardFont(T, 14), 0);
  // The form has one font, the Helvetica its first field brought along, so font 2 does not exist
  // and font 1 does.
  EXPECT_EQ(E.SetFormFieldFont(T, 2), 0);
  EXPECT_EQ(E.SetFormFieldFont(T, 1), 1);
}

TEST_F(TZembraFormsTest, ActionsFollowTheJavaScriptMode) {
  const int32_t T = E.NewFormField(u"t", 1);
  EXPECT_EQ(E.FormFieldJavaScriptAction(T, u"K", u"event.rc = true;"), 1);
  auto* AA = FieldDict(T)->DictFor("AA");
  ASSERT_NE(AA, nullptr);
  auto* K = AsDictionary(AA->EntryFor("K"));
  ASSERT_NE(K, nullptr);
  EXPECT_NE(AsString(K->EntryFor("JS")), nullptr);
  EXPECT_EQ(E.GetFormFieldJavaScript(T, u"K"), u"event.rc = true;");
  EXPECT_NE(E.GetFormFieldActionID(T, u"K"), 0);
  EXPECT_EQ(E.GetFormFieldActionID(T, u"F"), 0);
  // The mode counts when an action is written. The K script above is a string inside its action,
  // while the F script becomes an object of its own that is referred to. The getter must return
  // the text from both.
  Doc()->FJavaScriptMode = smCompressedStream;
  EXPECT_EQ(E.FormFieldJavaScriptAction(T, u"F", u"x()"), 1);
  EXPECT_NE(AsDictionary(AA->EntryFor("F"))->RefFor("JS"), nullptr);
  EXPECT_EQ(E.GetFormFieldJavaScript(T, u"F"), u"x()");
  EXPECT_EQ(E.FormFieldWebLinkAction(T, u"U", u"https://example.org/"), 1);
  EXPECT_EQ(E.GetFormFieldWebLink(T, u"U"), u"https://example.org/");
  EXPECT_EQ(E.SetFormFieldSubmitAction(T, u"D", u"https://example.org/submit"), 1);
}

TEST_F(TZembraFormsTest, FlatteningDrawsTheStateAndRemovesTheField) {
  const int32_t C = E.NewFormField(u"agree", 3);
  ASSERT_EQ(E.SetFormFieldBounds(C, 100, 700, 12, 12), 1);
  ASSERT_EQ(E.SetFormFieldCheckStyle(C, 1, 1), 1);
  ASSERT_EQ(E.SetFormFieldValue(C, u"Yes"), 1);
  // Taken before the field is flattened, because afterwards index 1 belongs to the text field.
  const std::string Num = std::to_string(E.GetFormFieldObjectNumber(C)) + " 0 R";
  const int32_t T = E.NewFormField(u"name", 1);
  ASSERT_EQ(E.SetFormFieldBounds(T, 100, 600, 150, 20), 1);
  ASSERT_EQ(E.SetFormFieldValue(T, u"Ann"), 1);
  EXPECT_EQ(E.FlattenFormField(C), 1);
  EXPECT_EQ(E.FormFieldCount(), 1);
  EXPECT_EQ(PageAnnots(1).find(Num), std::string::npos);
  const std::string Content = E.GetPageContentToString();
  const size_t At = Content.find("/ZembraField");
  ASSERT_NE(At, std::string::npos) << Content;
  // The name is 20 characters long: the 12 of "/ZembraField" and 8 more. The drawing operator must
  // follow it directly.
  EXPECT_EQ(Content.substr(At + 20, 4), " Do ");
  // The text field had index 2 and became field 1 when the check box went.
  EXPECT_EQ(E.FlattenFormField(1), 1);
  EXPECT_EQ(E.FormFieldCount(), 0);
  EXPECT_EQ(E.FlattenFormField(1), 0);
  // One radio widget flattens alone; its group keeps the other one.
  const int32_t R = E.NewFormField(u"size", 4);
  const int32_t S = E.AddFormFieldSub(R, u"S");
  const int32_t L = E.AddFormFieldSub(R, u"L");
  E.SetFormFieldBounds(S, 100, 400, 12, 12);
  E.SetFormFieldBounds(L, 120, 400, 12, 12);
  E.SetFormFieldCheckStyle(L, 2, 1);
  E.SetFormFieldValue(R, u"L");
  const size_t Before = E.GetPageContentToString().size();
  EXPECT_EQ(E.FlattenFormField(L), 1);
  EXPECT_GT(E.GetPageContentToString().size(), Before);
  EXPECT_EQ(E.GetFormFieldKidCount(R), 1);
  EXPECT_EQ(E.DeleteFormField(R), 1);
  // A hidden field showed nothing and leaves nothing behind.
  const std::string Drawn = E.GetPageContentToString();
  const int32_t H = E.NewFormField(u"hidden", 1);
  E.SetFormFieldBounds(H, 100, 500, 150, 20);
  E.SetFormFieldValue(H, u"secret");
  E.SetFormFieldVisible(H, 0);
  E.SetFormFieldPrintable(H, 0);
  // The call succeeds and removes the field, yet the page content must equal the copy taken before
  // the field was made.
  EXPECT_EQ(E.FlattenFormField(H), 1);
  EXPECT_EQ(E.GetPageContentToString(), Drawn);
}

TEST_F(TZembraFormsTest, XFAIsKeptByteForByte) {
  EXPECT_EQ(E.SetXFAFromString("<xdp/>", 0), 0);  // no form yet
  // This call leaves the document with a form, which the XFA data needs.
  ASSERT_EQ(E.SetNeedAppearances(0), 1);
  // The length is given because the text holds a zero byte, at which a plain literal would end
  // after 9 bytes. The entity reference must come back as written and not expanded.
  const std::string XFA = std::string("<xdp:xdp>\x00\xff\x80<!ENTITY x SYSTEM \"file:///etc/passwd\">&x;</xdp:xdp>", 60);
  ASSERT_EQ(E.SetXFAFromString(XFA, 0), 1);
  EXPECT_EQ(E.GetXFAToString(0), XFA);
  const std::string Saved = E.SaveToString();
  ASSERT_EQ(E.LoadFromString(Saved, u""), 1);
  EXPECT_EQ(E.GetXFAToString(0), XFA);
  Form()->SetXFA("datasets", "<data>\x01</data>");
  EXPECT_EQ(Form()->GetXFA("datasets"), "<data>\x01</data>");
  EXPECT_EQ(E.RemoveXFAEntries(0), 1);
  EXPECT_EQ(E.GetXFAToString(0), "");
}

}  // namespace
}  // namespace zembra
