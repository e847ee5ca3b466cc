// TPDFDocument: document JavaScript (open action, document actions, named
// scripts) in each storage mode.
#include <gtest/gtest.h>

#include <string>

#include "pdf/core/PDFObjects.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjectAccess.h"

using namespace zembra;

namespace {

TPDFDictionary* CatalogOf(TPDFDocument& ADoc) { return ADoc.Trailer()->DictFor("Root"); }

// The parameter is the storage mode, so the same steps run once for each way of storing a script.
class PDFJavaScriptModes : public ::testing::TestWithParam<TPDFStorageMode> {};

TEST_P(PDFJavaScriptModes, EachPlaceStoresAndReadsTheScript) {
  TPDFDocument Doc;
  Doc.CreateBlank();
  Doc.SetJavaScriptMode(GetParam());
  // The euro sign lies outside Latin-1, so a script copied as one byte per character would not
  // read back equal.
  const WideString Script = u"app.alert('\u00e9t\u00e9 \u20ac');";
  ASSERT_TRUE(Doc.SetOpenActionJavaScript(Script));
  EXPECT_EQ(Doc.GetOpenActionJavaScript(), Script);
  // The added "1" and "2" make the three scripts differ, so a read from the wrong place would
  // show.
  ASSERT_TRUE(Doc.DocJavaScriptAction("WC", Script + u"1"));
  EXPECT_EQ(Doc.GetDocJavaScript("WC"), Script + u"1");
  // An action that was never set reads as an empty script, not as an error.
  EXPECT_EQ(Doc.GetDocJavaScript("WS"), u"");
  Doc.AddGlobalJavaScript(u"Init", Script + u"2");
  EXPECT_EQ(Doc.GetGlobalJavaScript(u"Init"), Script + u"2");

  // How the open action's script is stored.
  TPDFDictionary* Open = CatalogOf(Doc)->DictFor("OpenAction");
  ASSERT_NE(Open, nullptr);
  EXPECT_EQ(Open->NameFor("S"), "JavaScript");
  EXPECT_EQ(Open->NameFor("Type"), "Action");
  TPDFObject* JS = Open->EntryFor("JS");
  // A string sits directly in /JS, while a stream must be an indirect object in PDF and is reached
  // through a reference. The two stream modes differ in /Filter, which is present only when the
  // data is compressed.
  switch (GetParam()) {
    case smString: EXPECT_NE(AsString(JS), nullptr); break;
    case smStream:
      ASSERT_NE(AsIndRef(JS), nullptr);
      ASSERT_NE(AsStream(Follow(JS)), nullptr);
      EXPECT_FALSE(AsStream(Follow(JS))->Dictionary()->Has("Filter"));
      break;
    case smCompressedStream:
      ASSERT_NE(AsIndRef(JS), nullptr);
      ASSERT_NE(AsStream(Follow(JS)), nullptr);
      EXPECT_EQ(AsStream(Follow(JS))->Dictionary()->NameFor("Filter"), "FlateDecode");
      break;
  }
  // Replacing keeps one entry, in the stored kind, and survives a save and load.
  Doc.AddGlobalJavaScript(u"Init", u"second();");
  // The name "Init" was already in use, so the second call must overwrite its script; a count of 2
  // would mean a duplicate key.
  EXPECT_EQ(Doc.GlobalJavaScriptCount(), 1);
  ASSERT_TRUE(Doc.DocJavaScriptAction("WC", u"other();"));
  // A second document reads the saved bytes, so these checks cannot be met by objects still in the
  // first document's memory.
  TPDFDocument Again;
  ASSERT_EQ(Again.LoadFromString(Doc.SaveToString(), u""), lrOkay);
  EXPECT_EQ(Again.GetOpenActionJavaScript(), Script);
  EXPECT_EQ(Again.GetDocJavaScript("WC"), u"other();");
  EXPECT_EQ(Again.GetGlobalJavaScript(u"Init"), u"second();");
}

INSTANTIATE_TEST_SUITE_P(Modes, PDFJavaScriptModes, ::testing::Values(smString, smStream, smCompressedStream));

TEST(PDFJavaScript, NamedScriptsKeepKeyOrderAndUnicodeNames) {
  TPDFDocument Doc;
  Doc.CreateBlank();
  // The names are added out of order, yet are listed as a, b and then the Japanese one. Positions
  // count from 1, and position 4, past the last, gives an empty name.
  Doc.AddGlobalJavaScript(u"b", u"B");
  Doc.AddGlobalJavaScript(u"\u65e5\u672c", u"J");
  Doc.AddGlobalJavaScript(u"a", u"A");
  ASSERT_EQ(Doc.GlobalJavaScriptCount(), 3);
  EXPECT_EQ(Doc.GlobalJavaScriptPackageName(1), u"a");
  EXPECT_EQ(Doc.GlobalJavaScriptPackageName(2), u"b");
  EXPECT_EQ(Doc.GlobalJavaScriptPackageName(3), u"\u65e5\u672c") << "UTF-16BE keys (FE FF) sort last";
  EXPECT_EQ(Doc.GlobalJavaScriptPackageName(4), u"");
  EXPECT_EQ(Doc.GetGlobalJavaScript(u"\u65e5\u672c"), u"J");
  EXPECT_TRUE(Doc.RemoveGlobalJavaScript(u"b"));
  // The name is already gone, so the second removal reports false and leaves the other two scripts
  // alone.
  EXPECT_FALSE(Doc.RemoveGlobalJavaScript(u"b"));
  EXPECT_EQ(Doc.GlobalJavaScriptCount(), 2);
  EXPECT_EQ(Doc.GetGlobalJavaScript(u"b"), u"");
}

TEST(PDFJavaScript, RemovingFromNoTreeLeavesAnEmptyTree) {
  TPDFDocument Doc;
  Doc.CreateBlank();
  EXPECT_EQ(Doc.GlobalJavaScriptCount(), 0);
  EXPECT_FALSE(Doc.RemoveGlobalJavaScript(u"Missing"));
  // Even though the removal found nothing, the catalog must now hold /Names with a /JavaScript
  // dictionary, and the count must still be 0.
  TPDFDictionary* Names = CatalogOf(Doc)->DictFor("Names");
  ASSERT_NE(Names, nullptr);
  EXPECT_NE(Names->DictFor("JavaScript"), nullptr);
  EXPECT_EQ(Doc.GlobalJavaScriptCount(), 0);
}

TEST(PDFJavaScript, OpenActionReplacesADestinationAndAAOfAnotherKind) {
  TPDFDocument Doc;
  Doc.CreateBlank();
  TPDFDictionary* Catalog = CatalogOf(Doc);
  // An open action may also be a destination array, which holds no script and so reads as empty.
  // Setting a script replaces it.
  Catalog->Add("OpenAction", Doc.Structure()->Decode("[3 0 R /Fit]"));
  // A number where /AA should be a dictionary. DocJavaScriptAction has to put a dictionary in its
  // place before it can store the "DP" script.
  Catalog->Add("AA", Doc.Structure()->NewNumeric(4));
  EXPECT_EQ(Doc.GetOpenActionJavaScript(), u"");
  EXPECT_TRUE(Doc.SetOpenActionJavaScript(u"x();"));
  EXPECT_EQ(Doc.GetOpenActionJavaScript(), u"x();");
  EXPECT_TRUE(Doc.DocJavaScriptAction("DP", u"y();"));
  EXPECT_EQ(Doc.GetDocJavaScript("DP"), u"y();");
}

}  // namespace
