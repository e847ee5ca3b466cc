// Document information, catalog entries, viewer settings, page labels,
// metadata and file analysis through the engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFDocumentFixtures.h"
#include "pdf/engine/TZembra.h"
#include "TZembraTestEngine.h"

namespace zembra {
namespace {

using test::TTestEngine;
namespace fs = std::filesystem;

// Checks the engine's numbered and named document settings by writing a value, reading it back and
// comparing the return codes, where 1 means accepted and 0 refused. The tests share the fixture's
// FEngine, and the steps inside a test build on each other, so a later check often relies on a
// value an earlier line left behind. Some tests also go through disk: they save or write a file,
// then have the engine analyse it or read its metadata by path, and use the last error code to
// tell one failure from another.
class TInformationTest : public test::TEngineFileTest {};

TEST_F(TInformationTest, NewEngineInformation) {
  EXPECT_EQ(FEngine.GetInformation(0), u"1.4");
  EXPECT_EQ(FEngine.GetInformation(5), kZembraDefaultProducer);
  EXPECT_EQ(FEngine.GetInformation(6), kZembraDefaultProducer);
  // Key 7 is the creation date, which differs from run to run, so only its fixed prefix can be
  // compared.
  EXPECT_EQ(FEngine.GetInformation(7).substr(0, 2), u"D:");
  // Keys without a value, 9 and -1 here, read as empty text.
  EXPECT_EQ(FEngine.GetInformation(9), u"");
  EXPECT_EQ(FEngine.GetInformation(-1), u"");
  TTestEngine Other(u"Another Producer");
  EXPECT_EQ(Other.GetInformation(6), u"Another Producer");
}

TEST_F(TInformationTest, SetInformation) {
  struct TCase {
    int32_t Key;
    std::u16string Value;
    int32_t Result;
    int32_t Code;
  };
  // A refusal comes in two kinds. An unsupported version such as "1.8" or "1.6x" returns 0 with
  // code 0, while a key that cannot be set returns 0 with zeInformationKey. Key 7 is of the second
  // kind although it can be read.
  const TCase Cases[] = {
      {2, u"An ordinary title", 1, 0}, {1, u"Auteur \u00e9\u2713", 1, 0}, {0, u"1.6", 1, 0},
      {0, u"1.8", 0, 0},               {0, u"1.6x", 0, 0},                 {7, u"D:2000", 0, zeInformationKey},
      {-1, u"x", 0, zeInformationKey},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Key);
    // Plants a stale code before each call, so an expected 0 proves that the call reset it, even
    // when the value was refused.
    TZembraTestAccess::SetErrorCode(FEngine, zeInputUnreadable);
    EXPECT_EQ(FEngine.SetInformation(C.Key, C.Value), C.Result);
    EXPECT_EQ(FEngine.LastErrorCode(), C.Code);
    if (C.Result) {
      EXPECT_EQ(FEngine.GetInformation(C.Key), C.Value);
    }
  }
  // The rows run in order on one engine, so the "1.6" of the third row must outlast the two
  // refused versions after it.
  EXPECT_EQ(FEngine.GetInformation(0), u"1.6") << "unsupported versions leave it";
}

TEST_F(TInformationTest, CustomInformationAndCatalogEntries) {
  EXPECT_EQ(FEngine.SetCustomInformation(u"Auth", u"x"), 0) << "the start of Author is reserved";
  EXPECT_EQ(FEngine.SetCustomInformation(u"", u"x"), 0);
  // The creation date can be set by name here, although SetInformation refuses its number, 7.
  EXPECT_EQ(FEngine.SetCustomInformation(u"CreationDate", u"D:20200101000000"), 1);
  EXPECT_EQ(FEngine.GetInformation(7), u"D:20200101000000");
  EXPECT_EQ(FEngine.SetCustomInformation(u"Company", u"ACME"), 1);
  EXPECT_EQ(FEngine.GetCustomInformation(u"Company"), u"ACME");
  // Standard entries are hidden from the custom getter, yet the removal below does reach Producer
  // and empties key 6.
  EXPECT_EQ(FEngine.GetCustomInformation(u"Producer"), u"");
  // CreationDate was set through the same call but is not listed, as it is a standard name.
  EXPECT_EQ(FEngine.GetCustomKeys(1), u"\"Company\"");
  EXPECT_EQ(FEngine.RemoveCustomInformation(u"Producer"), 1);
  EXPECT_EQ(FEngine.GetInformation(6), u"");

  // Pages belongs to the document's structure, so it reads as empty and cannot be overwritten,
  // which would break the page tree.
  EXPECT_EQ(FEngine.GetCatalogInformation(u"Pages"), u"");
  EXPECT_EQ(FEngine.SetCatalogInformation(u"Pages", u"x"), 0);
  EXPECT_EQ(FEngine.SetCatalogInformation(u"NeedsRendering", u"x"), 0);
  EXPECT_EQ(FEngine.SetCatalogInformation(u"MyKey", u"My value"), 1);
  EXPECT_EQ(FEngine.GetCatalogInformation(u"MyKey"), u"My value");
  // The exact format matters: this list ends in a comma, while the list for 1 above does not.
  EXPECT_EQ(FEngine.GetCustomKeys(2), u"\"MyKey\",");
  EXPECT_EQ(FEngine.GetCustomKeys(3), u"");
}

TEST_F(TInformationTest, CustomDataAsStringsStreamsAndFiles) {
  // The length is spelled out because the text holds a zero byte: 6 + 1 + 4 + 1 = 12. Without it
  // the string would end after "binary".
  const ByteString Data("binary\0data\xff", 12);
  // The third argument picks where the data is stored: 1 and 2 are accepted, 3 is not. Names with
  // a standard meaning in the chosen place are refused too.
  EXPECT_EQ(FEngine.StoreCustomDataFromString("Blob", Data, 3, 0), 0);
  EXPECT_EQ(FEngine.StoreCustomDataFromString("Title", Data, 1, 0), 0);
  EXPECT_EQ(FEngine.StoreCustomDataFromString("Metadata", Data, 2, 1), 0);
  // Each round overwrites the same entry, and the bytes must come back unchanged whichever option
  // stored them.
  for (int32_t Options : {0, 1, 2}) {
    ASSERT_EQ(FEngine.StoreCustomDataFromString("Blob", Data, 2, Options), 1);
    EXPECT_EQ(FEngine.RetrieveCustomDataToString("Blob", 2), Data) << Options;
  }
  ASSERT_EQ(FEngine.StoreCustomDataFromString("Blob", Data, 1, 0), 1);
  EXPECT_EQ(FEngine.RetrieveCustomDataToString("Blob", 1), Data);
  EXPECT_EQ(FEngine.RetrieveCustomDataToString("Blob", 3), "");
  EXPECT_EQ(FEngine.RetrieveCustomDataToString("Type", 2), "");

  ASSERT_EQ(FEngine.RetrieveCustomDataToFile(u"Blob", Path("out.bin"), 2), 1);
  EXPECT_EQ(Read("out.bin"), Data);
  // Nothing to write: the old file stays.
  EXPECT_EQ(FEngine.RetrieveCustomDataToFile(u"Missing", Path("out.bin"), 2), 0);
  EXPECT_EQ(Read("out.bin"), Data);
  EXPECT_EQ(FEngine.RetrieveCustomDataToFile(u"Blob", Path("no-folder/out.bin"), 2), 0);

  Write("in.bin", "from a file");
  EXPECT_EQ(FEngine.StoreCustomDataFromFile(u"FromFile", Path("in.bin"), 2, 2), 1);
  EXPECT_EQ(FEngine.RetrieveCustomDataToString("FromFile", 2), "from a file");
  // A source that cannot be read must not disturb the entry stored above, which is read again
  // after the reload.
  EXPECT_EQ(FEngine.StoreCustomDataFromFile(u"FromFile", Path("missing.bin"), 2, 2), 0);

  // Stored data survives a save and a load.
  ASSERT_EQ(FEngine.LoadFromString(FEngine.SaveToString(), u""), 1);
  EXPECT_EQ(FEngine.RetrieveCustomDataToString("FromFile", 2), "from a file");
  EXPECT_EQ(FEngine.RetrieveCustomDataToString("Blob", 1), Data);
}

TEST_F(TInformationTest, PageLayoutModeAndVersion) {
  ASSERT_EQ(FEngine.GetInformation(0), u"1.4");
  EXPECT_EQ(FEngine.GetPageLayout(), 6);
  // An unknown layout is not refused: the call answers 1 and the layout becomes 0.
  EXPECT_EQ(FEngine.SetPageLayout(9), 1);
  EXPECT_EQ(FEngine.GetPageLayout(), 0);
  EXPECT_EQ(FEngine.SetPageLayout(4), 1);
  EXPECT_EQ(FEngine.GetPageLayout(), 4);
  // Layout 4 needs PDF 1.5, so the version has risen from 1.4.
  EXPECT_EQ(FEngine.GetInformation(0), u"1.5");
  ASSERT_EQ(FEngine.SetInformation(0, u"1.7"), 1);
  EXPECT_EQ(FEngine.SetPageLayout(5), 1);
  // The version is only raised to what a layout needs, so layout 5 does not pull 1.7 down to 1.5.
  EXPECT_EQ(FEngine.GetInformation(0), u"1.7");
  // Setting 6 returns to the state of a new document, where no layout was chosen.
  EXPECT_EQ(FEngine.SetPageLayout(6), 1);
  EXPECT_EQ(FEngine.GetPageLayout(), 6);

  EXPECT_EQ(FEngine.SetPageMode(5), 1);
  EXPECT_EQ(FEngine.GetPageMode(), 5);
  EXPECT_EQ(FEngine.SetPageMode(17), 1);
  EXPECT_EQ(FEngine.GetPageMode(), 0);
}

TEST_F(TInformationTest, ViewerPreferences) {
  EXPECT_EQ(FEngine.GetViewerPreferences(8), 0);
  struct TCase {
    int32_t Option, Value, Result;
  };
  // Allowed values depend on the option: 16 takes 4 but not 0, while 15 takes 0. Options 0 and 17
  // lie outside the range.
  const TCase Cases[] = {{16, 0, 0}, {1, 2, 0}, {0, 1, 0},  {17, 1, 0}, {8, 2, 0},  {9, 5, 0}, {1, 1, 1},
                         {6, 1, 1},  {7, 3, 1}, {8, 1, 1},  {12, 4, 1}, {13, 1, 1}, {14, 2, 1}, {16, 4, 1},
                         {15, 0, 1}};
  for (const TCase& C : Cases) {
    EXPECT_EQ(FEngine.SetViewerPreferences(C.Option, C.Value), C.Result) << C.Option << " " << C.Value;
    if (C.Result) {
      EXPECT_EQ(FEngine.GetViewerPreferences(C.Option), C.Value) << C.Option;
    }
  }
  // An option never set and one that does not exist both read as 0, so the getter cannot tell them
  // apart.
  EXPECT_EQ(FEngine.GetViewerPreferences(2), 0);
  EXPECT_EQ(FEngine.GetViewerPreferences(17), 0);
}

TEST_F(TInformationTest, LabelsMenusMetadataAndCatalogFlags) {
  // Style 6 is refused, so page 1 is still free for the range added next.
  EXPECT_EQ(FEngine.AddPageLabels(1, 6, 0, u""), 0);
  EXPECT_EQ(FEngine.AddPageLabels(1, 3, 0, u""), 1);
  EXPECT_EQ(FEngine.AddPageLabels(5, 1, 0, u"p."), 1);
  EXPECT_EQ(FEngine.GetPageLabel(4), u"iv");
  // Numbering restarts where a range begins: page 6 is the second page from 5, giving "p." and 2.
  EXPECT_EQ(FEngine.GetPageLabel(6), u"p.2");
  EXPECT_EQ(FEngine.ClearPageLabels(), 1);
  EXPECT_EQ(FEngine.GetPageLabel(6), u"6");

  EXPECT_EQ(FEngine.SetOpenActionMenu(u"NextPage"), 1);
  EXPECT_EQ(FEngine.SetPageActionMenu(u"FirstPage"), 1);
  EXPECT_EQ(FEngine.SetBaseURL(u"http://example.com/"), 1);
  EXPECT_EQ(FEngine.GetBaseURL(), u"http://example.com/");
  EXPECT_EQ(FEngine.IsTaggedPDF(), 0);
  EXPECT_EQ(FEngine.RemoveUsageRights(), 0);

  EXPECT_EQ(FEngine.SetDocumentMetadata(u"<x:xmpmeta/>"), 1);
  EXPECT_EQ(FEngine.GetDocumentMetadata(), u"<x:xmpmeta/>");
}

TEST_F(TInformationTest, AnalyseFile) {
  ASSERT_EQ(FEngine.SetInformation(2, u"Analysed"), 1);
  ASSERT_EQ(FEngine.SaveToFile(Path("plain.pdf")), 1);
  const int32_t ID = FEngine.AnalyseFile(Path("plain.pdf"), u"");
  ASSERT_NE(ID, 0);
  EXPECT_EQ(FEngine.LastErrorCode(), zeNoError);
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, 0), Path("plain.pdf"));
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, 1), AnsiToWide(IntToStrA(Read("plain.pdf").size())));
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, 3), u"Analysed");
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, 7), kZembraDefaultProducer);
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, 8), u"1.4");
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, 9), u"1");
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, 13), u"None");
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, 14), u"No");
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, 20), u"0");
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, 31), u"0");
  // With 44 entries the valid indexes run from 0 to 43, so 44 and -1 both read as empty.
  EXPECT_EQ(TZembraTestAccess::AnalysisFromID(FEngine, ID)->Count(), 44);
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, 44), u"");
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, -1), u"");
  EXPECT_EQ(FEngine.DeleteAnalysis(ID), 1);
  // An ID is spent once deleted: a second delete answers 0 and its entries read as empty.
  EXPECT_EQ(FEngine.DeleteAnalysis(ID), 0);
  EXPECT_EQ(FEngine.GetAnalysisInfo(ID, 0), u"");

  // An encrypted file: the password decides, and which one was given shows.
  TPDFDocument Doc;
  Doc.CreateBlank();
  ASSERT_TRUE(Doc.Encrypt("owner", "user", es128Bit, {}, {}));
  Write("locked.pdf", Doc.SaveToString());
  EXPECT_EQ(FEngine.AnalyseFile(Path("locked.pdf"), u"wrong"), 0);
  EXPECT_EQ(FEngine.LastErrorCode(), zeWrongPassword);
  const int32_t User = FEngine.AnalyseFile(Path("locked.pdf"), u"user");
  ASSERT_NE(User, 0);
  EXPECT_EQ(FEngine.GetAnalysisInfo(User, 13), u"User");
  const int32_t Owner = FEngine.AnalyseFile(Path("locked.pdf"), u"owner");
  EXPECT_EQ(FEngine.GetAnalysisInfo(Owner, 13), u"Owner");

  EXPECT_EQ(FEngine.AnalyseFile(Path("missing.pdf"), u""), 0);
  EXPECT_EQ(FEngine.LastErrorCode(), zeInputUnreadable);
  // The file exists and can be read but is no PDF, which must give a different code from the
  // missing file above.
  Write("text.pdf", "just some text");
  EXPECT_EQ(FEngine.AnalyseFile(Path("text.pdf"), u""), 0);
  EXPECT_EQ(FEngine.LastErrorCode(), zeInputNotPDF);
}

TEST_F(TInformationTest, FileMetadata) {
  ASSERT_EQ(FEngine.SetDocumentMetadata(u"<x:xmpmeta>packet</x:xmpmeta>"), 1);
  ASSERT_EQ(FEngine.SaveToFile(Path("meta.pdf")), 1);
  EXPECT_EQ(FEngine.GetFileMetadata(Path("meta.pdf"), u""), u"<x:xmpmeta>packet</x:xmpmeta>");
  EXPECT_EQ(FEngine.LastErrorCode(), zeNoError);

  TPDFDocument Doc;
  Doc.CreateBlank();
  Doc.SetMetadata("<secret/>");
  ASSERT_TRUE(Doc.Encrypt("owner", "user", esAES128Bit, {}, {}));
  Write("locked.pdf", Doc.SaveToString());
  // Empty text is the answer to every failure in this test, so the error code alone tells a wrong
  // password from a missing file or one that is not a PDF.
  EXPECT_EQ(FEngine.GetFileMetadata(Path("locked.pdf"), u"bad"), u"");
  EXPECT_EQ(FEngine.LastErrorCode(), zeWrongPassword);
  EXPECT_EQ(FEngine.GetFileMetadata(Path("locked.pdf"), u"user"), u"<secret/>");

  EXPECT_EQ(FEngine.GetFileMetadata(Path("missing.pdf"), u""), u"");
  EXPECT_EQ(FEngine.LastErrorCode(), zeInputUnreadable);
  Write("text.pdf", "just some text");
  EXPECT_EQ(FEngine.GetFileMetadata(Path("text.pdf"), u""), u"");
  EXPECT_EQ(FEngine.LastErrorCode(), zeInputNotPDF);
}

}  // namespace
}  // namespace zembra
