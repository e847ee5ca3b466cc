// TPDFDocument: information dictionary, catalog entries, viewer settings,
// page labels, metadata, version, identifier, usage rights and shared content
// streams, on small files made by code.
#include "pdf/document/PDFDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocumentFixtures.h"
#include "pdf/document/PDFForm.h"

using namespace zembra;
using docfix::BuildPDF;
using docfix::SimplePages;
using docfix::TObj;

namespace {

// A loaded document of APages empty pages whose catalog carries ACatalogExtra
// and whose further objects (from 100) are AExtra.
class TDoc {
 public:
  explicit TDoc(const std::string& ACatalogExtra = "", const std::vector<TObj>& AExtra = {},
                const std::string& ATrailer = "/Root 1 0 R", int APages = 2) {
    // Objs[0] is object 1, and its body is replaced as a whole. That is why /Type and /Pages are
    // written again beside the extra entries.
    std::vector<TObj> Objs = SimplePages(std::vector<std::string>(APages, ""));
    Objs[0].Body = "<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>";
    Objs.insert(Objs.end(), AExtra.begin(), AExtra.end());
    // An ASSERT macro returns from the function and cannot be used in a constructor. A failed load
    // is therefore reported, and the test goes on.
    EXPECT_EQ(Doc.LoadFromString(BuildPDF(Objs, ATrailer), u""), lrOkay);
  }
  // Looks the catalog up through the trailer at each call, following the reference in /Root.
  TPDFDictionary* Catalog() { return Doc.Trailer()->DictFor("Root"); }
  TPDFDocument Doc;
};

TEST(PDFDocumentInfo, MissingInfoIsMadeAsAnIndirectDictionary) {
  TDoc D;
  // Reading is enough to create the dictionary: the file has no /Info, and after this call the
  // trailer refers to one.
  EXPECT_EQ(D.Doc.GetInfo("Title"), u"");
  auto* Ref = D.Doc.Trailer()->RefFor("Info");
  ASSERT_NE(Ref, nullptr);
  EXPECT_NE(dynamic_cast<TPDFDictionary*>(Ref->Obj()), nullptr);
  EXPECT_EQ(D.Doc.GetInfoKeys(), "");
}

TEST(PDFDocumentInfo, InfoReadsStringsAndStreamsThroughReferences) {
  // The values cover a direct string, a reference to a string, a reference to a stream, a number,
  // and a UTF-16 string with its byte order mark.
  TDoc D("", {{100, "<< /Title (Plain) /Author 101 0 R /Subject 102 0 R /Keywords 7 /Creator <FEFF00E9> >>"},
              {101, "(Indirect)"},
              {102, "<< /Length 6 >>\nstream\nStream\nendstream"}},
         "/Root 1 0 R /Info 100 0 R");
  EXPECT_EQ(D.Doc.GetInfo("Title"), u"Plain");
  EXPECT_EQ(D.Doc.GetInfo("Author"), u"Indirect");
  EXPECT_EQ(D.Doc.GetInfo("Subject"), u"Stream");
  EXPECT_EQ(D.Doc.GetInfo("Keywords"), u"") << "a number is no text";
  // After the mark FEFF, the two bytes 00E9 are one UTF-16 unit, U+00E9.
  EXPECT_EQ(D.Doc.GetInfo("Creator"), u"\u00e9");

  // A string reached through a reference changes in place; a stream value is
  // replaced by a string.
  D.Doc.SetRawInfo("Author", "New");
  // The entry is still a reference after the change, so the new text went into object 101 and the
  // dictionary entry stayed.
  EXPECT_NE(D.Doc.InfoDict()->RefFor("Author"), nullptr);
  EXPECT_EQ(D.Doc.GetRawInfo("Author"), "New");
  D.Doc.SetRawInfo("Subject", "Now a string");
  EXPECT_NE(AsString(D.Doc.InfoDict()->EntryFor("Subject")), nullptr);
  EXPECT_EQ(D.Doc.GetRawInfo("Subject"), "Now a string");
}

TEST(PDFDocumentInfo, SetInfoEncodesTextAndMirrorsIntoMetadata) {
  TDoc D;
  ASSERT_EQ(D.Doc.GetMetadata(), "");
  D.Doc.SetInfo("Title", u"Plain title");
  EXPECT_EQ(D.Doc.GetRawInfo("Title"), "Plain title");
  const ByteString Packet = D.Doc.GetMetadata();
  // SetInfo keeps the metadata packet in step and creates it when the document has none, as here.
  EXPECT_NE(Packet.find("Plain title"), ByteString::npos);
  auto* Meta = D.Catalog()->RefFor("Metadata");
  ASSERT_NE(Meta, nullptr) << "the metadata stream is an indirect object";

  D.Doc.SetInfo("Title", u"Checked \u2713");
  // The check mark has no place in PDF's one-byte text encoding, so the string is stored as UTF-16
  // and starts with the bytes FE FF. The plain title above was stored as it stood.
  EXPECT_EQ(D.Doc.GetRawInfo("Title").substr(0, 2), "\xFE\xFF");
  EXPECT_EQ(D.Doc.GetInfo("Title"), u"Checked \u2713");

  // A key of the user's own goes into the information dictionary but not into the metadata packet.
  D.Doc.SetInfo("Company", u"ACME");
  EXPECT_EQ(D.Doc.GetInfo("Company"), u"ACME");
  EXPECT_EQ(D.Doc.GetMetadata().find("ACME"), ByteString::npos);
}

TEST(PDFDocumentInfo, CustomKeyLists) {
  TDoc D("/Dept (x) /PageMode /UseNone", {{100, "<< /Title (t) /Author (a) /Company (c) /Auth (x) /Dept (d) >>"}},
         "/Root 1 0 R /Info 100 0 R");
  EXPECT_EQ(D.Doc.GetInfoKeys(), "\"Company\",\"Dept\"") << "Auth counts as standard";
  // The catalog's list ends with a comma, while the list of info keys does not. /Type, /Pages and
  // /PageMode are left out as standard entries.
  EXPECT_EQ(D.Doc.GetCatalogKeys(), "\"Dept\",");
  D.Doc.RemoveInfo("Company");
  EXPECT_EQ(D.Doc.GetInfoKeys(), "\"Dept\"");
}

TEST(PDFDocumentInfo, CatalogEntriesAsStringsAndStreams) {
  TDoc D;
  // In stream mode the value becomes an indirect, compressed stream. Reading it back below undoes
  // the compression.
  D.Doc.SetRawCatalogInfo("MyData", "payload payload payload", smCompressedStream);
  auto* Ref = D.Catalog()->RefFor("MyData");
  ASSERT_NE(Ref, nullptr);
  auto* St = dynamic_cast<TPDFStream*>(Ref->Obj());
  ASSERT_NE(St, nullptr);
  EXPECT_EQ(St->Dictionary()->StringValue("Filter"), "FlateDecode");
  EXPECT_EQ(D.Doc.GetRawCatalogInfo("MyData"), "payload payload payload");

  D.Doc.SetRawCatalogInfo("MyData", "text", smString);
  // St was taken before the change and is still readable: replacing the entry empties the old
  // stream object but does not free it.
  EXPECT_EQ(St->GetDecodedStream(), "") << "the old stream is emptied";
  EXPECT_NE(AsString(D.Catalog()->EntryFor("MyData")), nullptr);
  EXPECT_EQ(D.Doc.GetRawCatalogInfo("MyData"), "text");

  D.Doc.SetCatalogInfo("Wide", u"\u2713", smString);
  EXPECT_EQ(D.Doc.GetCatalogInfo("Wide"), u"\u2713");
  // Setting an empty value removes the key from the catalog.
  D.Doc.SetRawCatalogInfo("MyData", "", smString);
  EXPECT_FALSE(D.Catalog()->Has("MyData"));
}

TEST(PDFDocumentInfo, PageModeLayoutAndViewerPreferences) {
  TDoc D;
  EXPECT_EQ(D.Doc.GetPageMode(), TPDFDocument::pmUseNone);
  EXPECT_EQ(D.Doc.GetPageLayout(), TPDFDocument::plNone);
  EXPECT_TRUE(D.Doc.SetPageMode(TPDFDocument::pmUseAttachments));
  EXPECT_EQ(D.Doc.GetPageMode(), TPDFDocument::pmUseAttachments);
  EXPECT_TRUE(D.Doc.SetPageLayout(TPDFDocument::plTwoPageRight));
  EXPECT_EQ(D.Doc.GetPageLayout(), TPDFDocument::plTwoPageRight);
  // Going back to plNone deletes the entry instead of writing a value for it.
  EXPECT_TRUE(D.Doc.SetPageLayout(TPDFDocument::plNone));
  EXPECT_FALSE(D.Catalog()->Has("PageLayout"));

  // A missing preference gives a null pointer, so callers have to test it before they call Output.
  EXPECT_EQ(D.Doc.GetViewerPreferences("Direction"), nullptr);
  EXPECT_TRUE(D.Doc.SetNameViewerPreferences("Direction", "R2L"));
  EXPECT_TRUE(D.Doc.SetBoolViewerPreferences("FitWindow", true));
  EXPECT_TRUE(D.Doc.SetNumberViewerPreferences("NumCopies", 3));
  EXPECT_EQ(D.Doc.GetViewerPreferences("Direction")->Output(), "/R2L");
  EXPECT_EQ(D.Doc.GetViewerPreferences("NumCopies")->Output(), "3");

  EXPECT_TRUE(D.Doc.SetOpenActionMenu("NextPage"));
  // Whitespace is removed on both sides, so only the entries and their order count, not the layout
  // of the output.
  EXPECT_EQ(TPDFStructure::KillWhitespace(D.Catalog()->EntryFor("OpenAction")->Output()),
            TPDFStructure::KillWhitespace("<< /Type /Action /S /Named /N /NextPage >>"));
  EXPECT_TRUE(D.Doc.SetPageActionMenu("FirstPage"));
}

TEST(PDFDocumentInfo, NoCatalog) {
  TPDFDocument Doc;
  Doc.CreateBlank();
  // Without /Root the setters below must report false and the getters give their defaults: empty
  // text, or the plain page number as the label.
  Doc.Trailer()->DeleteEntryByKeyName("Root");
  EXPECT_FALSE(Doc.SetPageMode(TPDFDocument::pmUseThumbs));
  EXPECT_FALSE(Doc.SetPageLayout(TPDFDocument::plOneColumn));
  EXPECT_FALSE(Doc.SetBoolViewerPreferences("FitWindow", true));
  EXPECT_FALSE(Doc.SetOpenActionMenu("NextPage"));
  EXPECT_EQ(Doc.GetCatalogKeys(), "");
  EXPECT_EQ(Doc.GetPageLabel(12), u"12");
  EXPECT_EQ(Doc.GetMetadata(), "");
}

TEST(PDFDocumentInfo, PageLabels) {
  TDoc D;
  EXPECT_EQ(D.Doc.GetPageLabel(12), u"12");
  // The arguments are first page, style, start number and prefix. A start of 0 counts from 1:
  // pages 1 to 4 become i to iv, and the range from page 5 starts again at 1.
  D.Doc.AddPageLabelEntry(1, "r", 0, u"");
  D.Doc.AddPageLabelEntry(5, "D", 0, u"");
  const std::u16string Expected[] = {u"i", u"ii", u"iii", u"iv", u"1", u"2"};
  for (int P = 1; P <= 6; ++P) EXPECT_EQ(D.Doc.GetPageLabel(P), Expected[P - 1]) << P;

  D.Doc.ClearPageLabels();
  D.Doc.AddPageLabelEntry(3, "A", 0, u"App-");
  // Once a range exists, pages before the first one have an empty label and no longer fall back to
  // their number.
  EXPECT_EQ(D.Doc.GetPageLabel(1), u"");
  EXPECT_EQ(D.Doc.GetPageLabel(2), u"");
  // Page 4 is the second page of the range that starts at 3, so it takes the second letter, B,
  // after the prefix.
  EXPECT_EQ(D.Doc.GetPageLabel(4), u"App-B");
  // A second entry for the same first page replaces the earlier one. After Z, which is 26, the
  // letters double, so 27 gives AA.
  D.Doc.AddPageLabelEntry(3, "A", 27, u"App-");
  EXPECT_EQ(D.Doc.GetPageLabel(3), u"App-AA");
  // 1994 splits into M (1000), CM (900), XC (90) and IV (4).
  D.Doc.AddPageLabelEntry(3, "R", 1994, u"");
  EXPECT_EQ(D.Doc.GetPageLabel(3), u"MCMXCIV");
  // Letters are repeated, not counted like digits: 53 = 2 * 26 + 1, so the first letter stands
  // three times.
  D.Doc.AddPageLabelEntry(3, "a", 53, u"");
  EXPECT_EQ(D.Doc.GetPageLabel(3), u"aaa");
}

TEST(PDFDocumentInfo, PageLabelsFromADamagedFileStayBounded) {
  // A huge St, a negative one, a value that is no dictionary and Kids that
  // point back at their own node.
  TDoc D("/PageLabels 100 0 R", {{100, "<< /Kids [101 0 R 100 0 R] >>"},
                                 {101, "<< /Nums [0 << /S /A /St 2000000000 >> 1 (x) 2 << /S /r /St -5 >>] >>"}});
  // Written in repeated letters, a start of 2000000000 would need about 77 million characters. The
  // label falls back to decimal digits instead.
  EXPECT_EQ(D.Doc.GetPageLabel(1), u"2000000000");
  // The range of page 1 goes on, so page 2 is one higher.
  EXPECT_EQ(D.Doc.GetPageLabel(2), u"2000000001") << "a value that is no dictionary is skipped";
  // A negative start number gives no label. That the call returns at all also shows that the node
  // listing itself among its Kids does not loop.
  EXPECT_EQ(D.Doc.GetPageLabel(3), u"");
}

TEST(PDFDocumentInfo, MetadataStreamNeedsTypeAndSubtype) {
  const std::string Data = "<x:xmpmeta/>";
  const std::string Len = std::to_string(Data.size());
  // The spelling /SubType is accepted beside /Subtype. A missing /Type or another subtype makes
  // the stream unreadable as metadata, and the result is empty.
  for (const auto& [Dict, Readable] : std::vector<std::pair<std::string, bool>>{
           {"/Type /Metadata /Subtype /XML", true},
           {"/Type /Metadata /SubType /XML", true},
           {"/Subtype /XML", false},
           {"/Type /Metadata /Subtype /Text", false}}) {
    TDoc D("/Metadata 100 0 R", {{100, "<< " + Dict + " /Length " + Len + " >>\nstream\n" + Data + "\nendstream"}});
    EXPECT_EQ(D.Doc.GetMetadata(), Readable ? Data : "") << Dict;
  }
  TDoc D;
  // The stream made here must pass the same check on type and subtype, or the packet could not be
  // read back.
  D.Doc.SetMetadata("packet");
  EXPECT_EQ(D.Doc.GetMetadata(), "packet");
}

TEST(PDFDocumentInfo, EncryptedDocumentKeepsCatalogAndMetadata) {
  TPDFDocument Source;
  Source.CreateBlank();
  // Encrypting, saving and loading again gives a document that was encrypted when it was opened,
  // which is the state the calls below depend on.
  ASSERT_TRUE(Source.Encrypt("owner", "user", es128Bit, {}, {}));
  TPDFDocument Doc;
  ASSERT_EQ(Doc.LoadFromString(Source.SaveToString(), u"user"), lrOkay);
  Doc.SetRawCatalogInfo("Custom", "x", smString);
  // On such a document the catalog and metadata setters do nothing and give no error, so reading
  // back is the way to notice. The information dictionary can still be changed.
  EXPECT_EQ(Doc.GetRawCatalogInfo("Custom"), "");
  Doc.SetMetadata("packet");
  EXPECT_EQ(Doc.GetMetadata(), "");
  Doc.SetInfo("Title", u"Still set");
  EXPECT_EQ(Doc.GetInfo("Title"), u"Still set");
}

TEST(PDFDocumentInfo, PDFAModeAndOutputIntents) {
  TDoc D;
  EXPECT_FALSE(D.Doc.SetPDFAMode(2)) << "a loaded document cannot become PDF/A";
  TPDFDocument Blank;
  Blank.CreateBlank();
  // Mode 1 is refused even on a new document, while mode 2 is accepted and enters the pdfaid mark
  // in the metadata.
  EXPECT_FALSE(Blank.SetPDFAMode(1));
  EXPECT_TRUE(Blank.SetPDFAMode(2));
  EXPECT_EQ(Blank.PDFAMode(), 2);
  EXPECT_NE(Blank.GetMetadata().find("pdfaid"), ByteString::npos);
  Blank.AddOutputIntent("");
  Blank.AddOutputIntent("");
  auto* Catalog = Blank.Trailer()->DictFor("Root");
  auto* Intents = Catalog->ArrayFor("OutputIntents");
  ASSERT_NE(Intents, nullptr);
  ASSERT_EQ(Intents->Count(), 2);
  // Output gives the entry as it is written in the file, so different texts mean that each output
  // intent refers to a profile stream of its own.
  auto Profile = [&](int I) {
    return static_cast<TPDFDictionary*>(Intents->GetItem(I))->EntryFor("DestOutputProfile")->Output();
  };
  EXPECT_NE(Profile(0), Profile(1));
  auto* St = static_cast<TPDFDictionary*>(Intents->GetItem(0))->StreamFor("DestOutputProfile");
  ASSERT_NE(St, nullptr);
  EXPECT_GT(St->FStream.size(), 128u) << "the profile, uncompressed";
  // With no filter named, the bytes in FStream are the profile itself.
  EXPECT_FALSE(St->Dictionary()->Has("Filter"));
}

TEST(PDFDocumentInfo, VersionIdentifierBaseAndUsageRights) {
  TDoc D("/Perms << /UR3 << >> >>");
  D.Doc.SetVersion("1.4");
  // SetMinimumVersion only raises: 1.4 goes up to 1.6, but 1.7 is not lowered to 1.6 further down.
  D.Doc.SetMinimumVersion("1.6");
  EXPECT_EQ(D.Doc.Version(), "1.6");
  D.Doc.SetVersion("1.7");
  D.Doc.SetMinimumVersion("1.6");
  EXPECT_EQ(D.Doc.Version(), "1.7");
  // Neither "1.10" nor the malformed "x.9" may change the version, which stays at 1.7.
  D.Doc.SetMinimumVersion("1.10");
  D.Doc.SetMinimumVersion("x.9");
  EXPECT_EQ(D.Doc.Version(), "1.7");

  // 32 hexadecimal digits stand for an identifier of 16 bytes. Index 2 is outside the pair of
  // identifiers and gives an empty string.
  const ByteString Hex = D.Doc.GetDocID(0, 1);
  EXPECT_EQ(Hex.size(), 32u);
  EXPECT_EQ(Hex.find_first_not_of("0123456789ABCDEF"), ByteString::npos);
  EXPECT_EQ(D.Doc.GetDocID(2, 0), "");

  D.Doc.SetBaseURL("http://example.com/");
  EXPECT_EQ(D.Doc.GetBaseURL(), "http://example.com/");

  EXPECT_FALSE(D.Doc.IsTaggedPDF());
  D.Doc.SetMarkInfo(true);
  EXPECT_TRUE(D.Doc.IsTaggedPDF());

  EXPECT_TRUE(D.Doc.RemoveUsageRights());
  EXPECT_FALSE(D.Catalog()->Has("Perms"));
  // The result tells whether there was something to remove, so the second call gives false.
  EXPECT_FALSE(D.Doc.RemoveUsageRights());

  D.Doc.NewAcroForm();
  auto* Form = D.Catalog()->DictFor("AcroForm");
  ASSERT_NE(Form, nullptr);
  // A new form has to carry a /Fields array from the start, even while it has no fields.
  EXPECT_NE(AsArray(Form->EntryFor("Fields")), nullptr);
}

TEST(PDFDocumentInfo, RemoveSharedLayers) {
  {
    TDoc D;
    // With nothing shared the call changes nothing and says so with false.
    EXPECT_FALSE(D.Doc.RemoveSharedLayers());
  }
  // Pages 3 and 5 share stream 4 (page 5 through an array); the same page
  // listed twice in Kids must not loop.
  std::vector<TObj> Objs = SimplePages({"0 0 m", "1 1 m"});
  Objs[1].Body = "<< /Type /Pages /Kids [3 0 R 5 0 R 5 0 R] /Count 2 >>";
  // Guards the index used on the next line: the body to replace must be that of object 5, the
  // second page.
  ASSERT_EQ(Objs[4].Num, 5);
  Objs[4].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 6 0 R] >>";
  TPDFDocument Doc;
  ASSERT_EQ(Doc.LoadFromString(BuildPDF(Objs, "/Root 1 0 R"), u""), lrOkay);
  ASSERT_TRUE(Doc.RemoveSharedLayers());
  // Each page's content streams, by object number, with their data.
  auto Streams = [](TPDFDictionary* APage) {
    // /Contents may be a reference to a stream, an array, or a reference to an array. The three
    // cases are gathered into one list of references, so pages can be compared whatever shape they
    // were left in.
    std::vector<std::pair<int32_t, ByteString>> Result;
    TPDFObject* C = APage->EntryFor("Contents");
    std::vector<TPDFIndRef*> Refs;
    if (auto* R = dynamic_cast<TPDFIndRef*>(C); R && dynamic_cast<TPDFStream*>(R->Obj())) Refs.push_back(R);
    TPDFArray* A = dynamic_cast<TPDFArray*>(C);
    if (auto* R = dynamic_cast<TPDFIndRef*>(C); R && !A) A = dynamic_cast<TPDFArray*>(R->Obj());
    for (int32_t I = 0; A && I < A->Count(); ++I)
      if (auto* R = dynamic_cast<TPDFIndRef*>(A->GetItem(I))) Refs.push_back(R);
    for (TPDFIndRef* R : Refs) Result.emplace_back(R->ObjNum, static_cast<TPDFStream*>(R->Obj())->GetDecodedStream());
    return Result;
  };
  TPDFDictionary* P1 = Doc.FirstPage();
  ASSERT_NE(P1, nullptr);
  const auto S1 = Streams(P1);
  const auto S2 = Streams(Doc.NextPage(P1));
  ASSERT_FALSE(S1.empty());
  ASSERT_FALSE(S2.empty());
  // Compares each stream of the first page with each of the second. One equal object number would
  // mean that changing one page still changes the other.
  for (const auto& [Num, Data] : S1)
    for (const auto& [Num2, Data2] : S2) EXPECT_NE(Num, Num2) << "no stream is shared any more";
  auto Has = [](const auto& AList, const ByteString& AData) {
    // Object 4 was the shared stream and does not count as a match. The data must have moved to
    // another object on both pages.
    for (const auto& [Num, Data] : AList)
      if (Data == AData && Num != 4) return true;
    return false;
  };
  EXPECT_TRUE(Has(S1, "0 0 m"));
  EXPECT_TRUE(Has(S2, "0 0 m"));
  EXPECT_TRUE(Has(S2, "1 1 m"));
}

}  // namespace

// ---------------------------------------------------------------------------
// Interactive form presence

namespace {

// A form of three fields: a text field and a parent with one kid.
const std::vector<TObj> kFormObjects = {
    {100, "<< /Fields [101 0 R 102 0 R] >>"},
    {101, "<< /FT /Tx /T (name) /V (Ann) >>"},
    {102, "<< /T (addr) /Kids [103 0 R] >>"},
    {103, "<< /FT /Tx /T (street) /V (Main) /Parent 102 0 R >>"}};

// Counts entries one by one, where a lookup by key could not show that the same key stands in the
// dictionary twice.
int CountKeys(TPDFDictionary* Dict, const ByteString& Key) {
  int N = 0;
  for (int32_t I = 0; I < Dict->Count(); ++I)
    if (Dict->GetEntry(I).Key && Dict->GetEntry(I).Key->FValue == Key) ++N;
  return N;
}

}  // namespace

TEST(PDFDocumentInfo, HasFormDataFindsTheCatalogsForm) {
  struct TCase {
    const char* Name;
    std::string CatalogExtra;
    bool Expected;
    int32_t Fields;
  };
  // By reference the form has three fields, since the parent 102 and its kid 103 both count beside
  // 101. The direct form lists 101 alone and has one. A misspelt key must still be found.
  const TCase Cases[] = {
      {"no form", "", false, 0},
      {"form by reference", "/AcroForm 100 0 R", true, 3},
      {"direct form", "/AcroForm << /Fields [101 0 R] >>", true, 1},
      {"form that is no dictionary", "/AcroForm 5", false, 0},
      {"reference to nothing", "/AcroForm 90 0 R", false, 0},
      {"misspelt key", "/Acroform 100 0 R", true, 3},
      {"misspelt key beside a stray one", "/AcroForm null /Acroform 100 0 R", true, 3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The field objects are in the file for every row, so the rows without a form show that fields
    // alone do not make one.
    TDoc D(C.CatalogExtra, kFormObjects);
    EXPECT_EQ(D.Doc.HasFormData(), C.Expected);
    EXPECT_EQ(D.Doc.FAcroForm != nullptr, C.Expected);
    if (!D.Doc.FAcroForm) continue;
    EXPECT_EQ(D.Doc.FAcroForm->Count(), C.Fields);
    // Looking for the form also repairs the catalog: the misspelt key is gone, and exactly one
    // entry with the proper key is left, even where both stood side by side.
    EXPECT_EQ(CountKeys(D.Catalog(), "Acroform"), 0);
    EXPECT_EQ(CountKeys(D.Catalog(), "AcroForm"), 1);
  }

  TDoc D("/AcroForm 100 0 R", kFormObjects);
  ASSERT_TRUE(D.Doc.HasFormData());
  // A kid is addressed by its parent's partial name, a dot and its own: 102 is "addr" and 103 is
  // "street".
  EXPECT_EQ(D.Doc.FAcroForm->GetFormFieldByTitle(u"addr.street"), u"Main");
  EXPECT_EQ(D.Doc.FAcroForm->GetFormFieldByTitle(u"name"), u"Ann");
}

TEST(PDFDocumentInfo, FormIsCachedUntilReloadedOrReset) {
  TDoc D("/AcroForm 100 0 R", kFormObjects);
  ASSERT_TRUE(D.Doc.HasFormData());
  TPDFForm* First = D.Doc.FAcroForm;
  auto* Fields = First->FormDict()->ArrayFor("Fields");
  ASSERT_NE(Fields, nullptr);
  TPDFStructure* S = D.Doc.Structure();
  TPDFDictionary* Extra = S->NewDictionary();
  Extra->Add("FT", S->NewName("Tx"));
  Extra->Add("T", S->NewString("extra"));
  // The field is added to the dictionary without telling the form object, whose own list therefore
  // stays at 3 until it is read again.
  Fields->Add(D.Doc.NewObjRef(Extra));

  EXPECT_TRUE(D.Doc.HasFormData());
  EXPECT_EQ(D.Doc.FAcroForm, First) << "answered from the cache";
  EXPECT_EQ(D.Doc.FAcroForm->Count(), 3);

  EXPECT_TRUE(D.Doc.ReloadFormData());
  // Reloading reads /Fields afresh and finds the added field: 3 + 1 = 4. ResetForm below does the
  // same for the next one, and an empty dictionary counts as a field too.
  EXPECT_EQ(D.Doc.FAcroForm->Count(), 4);
  Fields->Add(D.Doc.NewObjRef(S->NewDictionary()));
  D.Doc.ResetForm();
  EXPECT_EQ(D.Doc.FAcroForm->Count(), 5);

  // A later search that finds no form leaves the loaded one in place.
  D.Catalog()->DeleteEntryByKeyName("AcroForm");
  EXPECT_TRUE(D.Doc.ReloadFormData());
}

TEST(PDFDocumentInfo, NewFormObjectsBecomeObjectsOfTheDocument) {
  TDoc D;
  EXPECT_FALSE(D.Doc.HasFormData());
  D.Doc.NewAcroForm();
  ASSERT_TRUE(D.Doc.HasFormData());
  EXPECT_EQ(D.Doc.FAcroForm->Count(), 0);

  // The form passes the new object on to the document, which numbers it. Only then is it written
  // by the save below.
  TPDFIndRef* Ref = D.Doc.FAcroForm->NewIndObj(D.Doc.Structure()->NewString("xfa"));
  ASSERT_NE(Ref, nullptr);
  TPDFDocument Again;
  ASSERT_EQ(Again.LoadFromString(D.Doc.SaveToString(), u""), lrOkay);
  EXPECT_TRUE(Again.HasFormData());
  // Object numbers survive saving and loading, so a reference built from the old numbers leads to
  // the string in the second document.
  auto* Found = Again.Structure()->NewIndirectRef(Ref->ObjNum, Ref->GenNum);
  auto* Str = dynamic_cast<TPDFString*>(Found->Obj());
  ASSERT_NE(Str, nullptr);
  EXPECT_EQ(Str->AsString(), "xfa");
}

TEST(PDFDocumentInfo, ClearingTheDocumentDropsItsForm) {
  TDoc D("/AcroForm 100 0 R", kFormObjects);
  ASSERT_TRUE(D.Doc.HasFormData());
  ASSERT_TRUE(D.Doc.CreateBlank());
  // The pointer is tested before HasFormData is called, since that call searches again. A form
  // pointer kept from before CreateBlank must not be used afterwards.
  EXPECT_EQ(D.Doc.FAcroForm, nullptr);
  EXPECT_FALSE(D.Doc.HasFormData());
}
