// JavaScript and optional content operations of the engine: argument checks,
// identifiers of groups, the storage modes, and content made optional.
#include <gtest/gtest.h>

#include <string>

#include "pdf/content/PDFImageTestSupport.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFDocumentFixtures.h"
#include "pdf/document/PDFObjectAccess.h"
#include "pdf/engine/TZembraTestEngine.h"

namespace zembra {
namespace {

using test::TTestEngine;

// Checks script actions and optional content groups by calling the engine's operations and reading
// the results back through its getters. Where a getter would hide how something is stored, a test
// goes through TZembraTestAccess::State to the selected document and looks at the objects
// themselves; CatalogOf starts that path at the trailer's Root. Refused arguments give 0 or an
// empty string. Each test makes its own engine, so groups, scripts and modes do not carry over
// from one test to the next.
TPDFDictionary* CatalogOf(TZembra& E) { return TZembraTestAccess::State(E).SelDoc->Trailer()->DictFor("Root"); }

// Type codes are matched by case: "wc" and "o" are refused although "WC" and "O" are taken.
TEST(TZembraJavaScript, ActionTypesAndNamesAreChecked) {
  TTestEngine E;
  EXPECT_EQ(E.DocJavaScriptAction(u"XX", u"a();"), 0);
  EXPECT_EQ(E.DocJavaScriptAction(u"wc", u"a();"), 0);
  // The script text is built from the type, "WS();" for WS, so a getter that read another type's
  // slot would return a visibly different text.
  for (const char16_t* T : {u"WC", u"WS", u"DS", u"WP", u"DP"}) {
    EXPECT_EQ(E.DocJavaScriptAction(T, std::u16string(T) + u"();"), 1) << WideToUTF8(T);
    EXPECT_EQ(E.GetDocJavaScript(T), std::u16string(T) + u"();");
  }
  EXPECT_EQ(E.PageJavaScriptAction(u"o", u"p();"), 0);
  EXPECT_EQ(E.PageJavaScriptAction(u"O", u"open();"), 1);
  EXPECT_EQ(E.PageJavaScriptAction(u"C", u"close();"), 1);
  EXPECT_EQ(E.GetPageJavaScript(u"O"), u"open();");
  EXPECT_EQ(E.GetPageJavaScript(u"C"), u"close();");
  EXPECT_EQ(E.AddGlobalJavaScript(u"", u"x"), 0);
  EXPECT_EQ(E.RemoveGlobalJavaScript(u""), 0);
  EXPECT_EQ(E.AddGlobalJavaScript(u"Init", u"init();"), 1);
  EXPECT_EQ(E.GlobalJavaScriptCount(), 1);
  // Package names are indexed from 1, so the only script is number 1.
  EXPECT_EQ(E.GlobalJavaScriptPackageName(1), u"Init");
  EXPECT_EQ(E.GetGlobalJavaScript(u"Init"), u"init();");
  EXPECT_EQ(E.RemoveGlobalJavaScript(u"Init"), 1);
  // The second removal finds nothing under the name and answers 0, which shows that the first one
  // really took the script out.
  EXPECT_EQ(E.RemoveGlobalJavaScript(u"Init"), 0);
  EXPECT_EQ(E.SetOpenActionJavaScript(u"go();"), 1);
  EXPECT_EQ(E.GetOpenActionJavaScript(), u"go();");
}

TEST(TZembraJavaScript, ModesDecideHowScriptsAreStored) {
  // Mode 0 stores a script as a string, 1 as a plain stream and 2 as a Flate stream. The setter
  // answers 1 for 7 and -1 as well, and scripts are then stored as in mode 0.
  struct TCase {
    int32_t Mode;
    bool Stream;
    bool Compressed;
  } Cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {7, false, false}, {-1, false, false}};
  for (const TCase& C : Cases) {
    TTestEngine E;
    EXPECT_EQ(E.SetJavaScriptMode(C.Mode), 1);
    ASSERT_EQ(E.SetOpenActionJavaScript(u"s();"), 1);
    ASSERT_EQ(E.PageJavaScriptAction(u"O", u"p();"), 1);
    TPDFObject* JS = CatalogOf(E)->DictFor("OpenAction")->EntryFor("JS");
    // A stream may sit behind a reference, so the entry is followed before the cast. The string
    // check below uses the entry itself, because a string is expected directly in the action.
    TPDFStream* S = AsStream(Follow(JS));
    EXPECT_EQ(S != nullptr, C.Stream) << C.Mode;
    EXPECT_EQ(AsString(JS) != nullptr, !C.Stream) << C.Mode;
    if (S) EXPECT_EQ(S->Dictionary()->NameFor("Filter") == "FlateDecode", C.Compressed) << C.Mode;
    // Reading back gives the same text in every mode, so callers need not know how the script was
    // stored.
    EXPECT_EQ(E.GetOpenActionJavaScript(), u"s();");
    EXPECT_EQ(E.GetPageJavaScript(u"O"), u"p();");
  }
}

TEST(TZembraOptionalContent, GroupsHaveStableIdentifiersAndRaiseTheVersion) {
  TTestEngine E;
  // The version is set to 1.4 first, so that the 1.5 read after the first group can only come from
  // adding that group.
  ASSERT_EQ(E.SetInformation(0, u"1.4"), 1);
  EXPECT_EQ(E.OptionalContentGroupCount(), 0);
  const int32_t A = E.NewOptionalContentGroup(u"A");
  ASSERT_NE(A, 0);
  EXPECT_EQ(E.GetInformation(0), u"1.5");
  const int32_t B = E.NewOptionalContentGroup(u"B \u00e9");
  EXPECT_EQ(E.OptionalContentGroupCount(), 2);
  EXPECT_EQ(E.GetOptionalContentGroupID(1), A);
  EXPECT_EQ(E.GetOptionalContentGroupID(2), B);
  EXPECT_EQ(E.GetOptionalContentGroupID(3), 0);
  EXPECT_EQ(E.GetOptionalContentGroupName(B), u"B \u00e9");
  // New groups also join the order list of configuration 1 in the order they were made, so item 2
  // is B.
  EXPECT_EQ(E.GetOptionalContentConfigOrderItemID(1, 2), B);

  // The version is only ever raised to what groups need: a document at 1.7 stays there.
  TTestEngine F;
  ASSERT_EQ(F.SetInformation(0, u"1.7"), 1);
  F.NewOptionalContentGroup(u"G");
  EXPECT_EQ(F.GetInformation(0), u"1.7");

  // Identifiers that name no group, or a group of another document.
  for (int32_t Bad : {0, 12345, A + 1000}) {
    EXPECT_EQ(E.GetOptionalContentGroupName(Bad), u"");
    EXPECT_EQ(E.SetOptionalContentGroupVisible(Bad, 0), 0);
    EXPECT_EQ(E.DeleteOptionalContentGroup(Bad), 0);
  }
  const int32_t First = E.SelectedDocument();
  // The new document becomes the selected one, and identifiers are looked up in the selected
  // document only. A therefore names nothing until First is selected again.
  E.NewDocument();
  EXPECT_EQ(E.GetOptionalContentGroupName(A), u"") << "a group of another document";
  EXPECT_EQ(E.SelectDocument(First), 1);
  EXPECT_EQ(E.GetOptionalContentGroupName(A), u"A");

  EXPECT_EQ(E.GetOptionalContentGroupVisible(A), 1);
  EXPECT_EQ(E.SetOptionalContentGroupVisible(A, 0), 1);
  EXPECT_EQ(E.GetOptionalContentGroupVisible(A), 0);
  EXPECT_EQ(E.SetOptionalContentGroupPrintable(A, 1), 1);
  EXPECT_EQ(E.GetOptionalContentGroupPrintable(A), 0);
  EXPECT_EQ(E.DeleteOptionalContentGroup(A), 1);
  EXPECT_EQ(E.OptionalContentGroupCount(), 1);
  // Positions close up after a deletion while identifiers stay: B moves from position 2 to 1 and
  // keeps its number.
  EXPECT_EQ(E.GetOptionalContentGroupID(1), B);
}

TEST(TZembraOptionalContent, ConfigurationArgumentsAreChecked) {
  TTestEngine E;
  const int32_t G = E.NewOptionalContentGroup(u"G");
  EXPECT_EQ(E.GetOptionalContentConfigCount(), 1);
  // States 0 and 4 are refused and 2 is taken. As 0 cannot be set, the getter can use it below to
  // answer for configuration 2, which does not exist.
  EXPECT_EQ(E.SetOptionalContentConfigState(1, G, 0), 0);
  EXPECT_EQ(E.SetOptionalContentConfigState(1, G, 4), 0);
  EXPECT_EQ(E.SetOptionalContentConfigState(1, G, 2), 1);
  EXPECT_EQ(E.GetOptionalContentConfigState(1, G), 2);
  EXPECT_EQ(E.GetOptionalContentConfigState(2, G), 0);
  EXPECT_EQ(E.SetOptionalContentConfigLocked(1, G, 2), 0);
  EXPECT_EQ(E.SetOptionalContentConfigLocked(1, G, 1), 1);
  EXPECT_EQ(E.GetOptionalContentConfigLocked(1, G), 1);
  EXPECT_EQ(E.GetOptionalContentConfigOrderCount(1), 1);
  EXPECT_EQ(E.GetOptionalContentConfigOrderItemType(1, 1), 1);
  EXPECT_EQ(E.GetOptionalContentConfigOrderItemLevel(1, 1), 1);
  EXPECT_EQ(E.GetOptionalContentConfigOrderItemLabel(1, 1), u"G");
  // The order list has one item, so index 2 is past its end and gives 0 rather than an identifier.
  EXPECT_EQ(E.GetOptionalContentConfigOrderItemID(1, 2), 0);
}

TEST(TZembraOptionalContent, ContentStreamsNestTheirMarkedSections) {
  TTestEngine E;
  ASSERT_EQ(E.SetContentStreamFromString("0 0 10 10 re f"), 1);
  const int32_t A = E.NewOptionalContentGroup(u"A");
  const int32_t B = E.NewOptionalContentGroup(u"B");
  // Each call wraps all the content there is so far. A goes around the rectangle first, then B
  // goes around A's section, so the last group applied is the outermost.
  ASSERT_EQ(E.SetContentStreamOptional(A), 1);
  ASSERT_EQ(E.SetContentStreamOptional(B), 1);
  const ByteString Text = E.GetContentStreamToString();
  // Both sections open with the same prefix, so they are told apart by position: the first match
  // is the outer one, and the search for the inner one starts a byte later.
  const size_t OuterB = Text.find("/OC /ZembraOCG");
  ASSERT_NE(OuterB, ByteString::npos) << Text;
  const size_t InnerA = Text.find("/OC /ZembraOCG", OuterB + 1);
  ASSERT_NE(InnerA, ByteString::npos) << Text;
  EXPECT_LT(InnerA, Text.find("0 0 10 10 re f"));
  // Each section closes with "EMC Q", so two of them side by side show that both close together
  // after the content.
  EXPECT_NE(Text.find("EMC Q  EMC Q"), ByteString::npos) << Text;
  EXPECT_EQ(E.SetContentStreamOptional(9999), 0);
}

TEST(TZembraOptionalContent, ImagesCapturesAndFieldsTakeTheGroup) {
  TTestEngine E;
  std::vector<docfix::TObj> Objs = docfix::SimplePages({"", ""});
  // Field one is its own widget, while field two keeps its widget in a separate kid, object 102.
  // The two shapes need the group in different places.
  Objs[0].Body = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [100 0 R 101 0 R] >> >>";
  Objs.push_back({100, "<< /FT /Tx /T (one) /Rect [0 0 10 10] /Subtype /Widget >>"});
  Objs.push_back({101, "<< /FT /Btn /T (two) /Kids [102 0 R] >>"});
  Objs.push_back({102, "<< /Parent 101 0 R /Subtype /Widget /Rect [0 0 5 5] >>"});
  ASSERT_EQ(E.LoadFromString(docfix::BuildPDF(Objs, "/Root 1 0 R"), u""), 1);
  const int32_t G = E.NewOptionalContentGroup(u"G");
  EXPECT_EQ(E.SetImageOptional(G), 0) << "no image selected";
  // There are two fields, so index 3 is out of range; the next call has a good field but an
  // unknown group.
  EXPECT_EQ(E.SetFormFieldOptional(3, G), 0);
  EXPECT_EQ(E.SetFormFieldOptional(1, 777), 0);
  ASSERT_EQ(E.SetFormFieldOptional(1, G), 1);
  ASSERT_EQ(E.SetFormFieldOptional(2, G), 1);
  TPDFDocument& Doc = *TZembraTestAccess::State(E).SelDoc;
  const std::string Ref = std::to_string(Doc.OCGRef(1)->ObjNum) + " 0 R";
  EXPECT_NE(Doc.GetObjectSource(100).find("/OC " + Ref), std::string::npos) << Doc.GetObjectSource(100);
  EXPECT_NE(Doc.GetObjectSource(102).find("/OC " + Ref), std::string::npos) << Doc.GetObjectSource(102);
  // The entry belongs on the widget, which is what gets drawn, so the parent field 101 must not
  // receive it.
  EXPECT_EQ(Doc.GetObjectSource(101).find("/OC"), std::string::npos);

  const int32_t Capture = E.CapturePage(2);
  ASSERT_NE(Capture, 0);
  EXPECT_EQ(E.SetCapturedPageOptional(Capture, 0), 0);
  EXPECT_EQ(E.SetCapturedPageOptional(12345, G), 0);
  EXPECT_EQ(E.SetCapturedPageOptional(Capture, G), 1);

  imagetest::TBmpSpec Spec;
  Spec.Width = 1;
  Spec.Height = 1;
  Spec.Bits = 24;
  Spec.PixelData = imagetest::BottomUp({ByteString(3, '\x20')});
  // Adding the image also selects it, so SetImageOptional succeeds now although it gave 0 at the
  // start of the test.
  ASSERT_NE(E.AddImageFromString(imagetest::MakeBMP(Spec), 0), 0);
  EXPECT_EQ(E.SetImageOptional(G), 1);
  const ByteString Saved = E.SaveToString();
  EXPECT_NE(Saved.find("/OC " + Ref), ByteString::npos);
}

}  // namespace
}  // namespace zembra
