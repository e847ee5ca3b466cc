// The annotation list of the selected page and the annotations the page tree
// adds: property analysis, quadrilaterals, colours, borders and the writable
// tags; links, notes, attachments, markup, deleting and checking; and
// annotation dictionaries of files read with type checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDFDocumentFixtures.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/document/PDFAnnotations.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"

using namespace zembra;
using docfix::BuildPDF;
using docfix::TObj;

namespace {

// Pages 3 and 5 (of two); page 3 holds the annotations given, as objects
// 20, 21, ... referred to from its /Annots.
std::unique_ptr<TPDFDocument> WithAnnots(const std::vector<std::string>& AAnnots,
                                         const std::string& AExtraItems = "") {
  // SimplePages gives objects 1 to 6, so numbers from 20 up are free for the annotations.
  // AExtraItems goes into /Annots as it stands, which lets a test place direct or broken items
  // after the references.
  std::vector<TObj> V = docfix::SimplePages({"0 0 m", "1 1 m"});
  std::string Refs;
  for (size_t I = 0; I < AAnnots.size(); ++I) {
    V.push_back({static_cast<int>(20 + I), AAnnots[I]});
    Refs += std::to_string(20 + I) + " 0 R ";
  }
  // V[2] is object 3, the first page. Its body is replaced as a whole, so the entries SimplePages
  // wrote have to be repeated here.
  V[2].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [" + Refs +
              AExtraItems + "] >>";
  auto D = std::make_unique<TPDFDocument>();
  // A fatal assertion cannot be used in a function that returns a value, so a failed load is
  // recorded and the test goes on.
  EXPECT_EQ(D->LoadFromString(BuildPDF(V, "/Root 1 0 R"), u""), lrOkay);
  D->PageTree()->SetPage(1);
  return D;
}

// An object's text on one line, without the writer's spaces inside brackets.
std::string Text(const TPDFObject* O) {
  // A null object becomes "-", which the tests use to check that an entry is absent.
  std::string S = O ? O->Output() : "-";
  while (!S.empty() && S.back() == '\n') S.pop_back();
  for (char& C : S)
    if (C == '\n') C = ' ';
  // Each pass takes out one space and searches again, so runs of spaces vanish too, and the loop
  // ends because the text gets shorter.
  for (size_t P; (P = S.find("<< ")) != std::string::npos;) S.erase(P + 2, 1);
  for (size_t P; (P = S.find(" >>")) != std::string::npos;) S.erase(P, 1);
  for (size_t P; (P = S.find("[ ")) != std::string::npos;) S.erase(P + 1, 1);
  for (size_t P; (P = S.find(" ]")) != std::string::npos;) S.erase(P, 1);
  return S;
}

// Shows the entry as it is stored: a reference prints as "23 0 R" and is not followed. A missing
// dictionary and a missing key both give "-".
std::string Entry(TPDFDictionary* D, const char* Key) { return Text(D ? D->EntryFor(Key) : nullptr); }

std::string Narrow(const WideString& W) { return std::string(W.begin(), W.end()); }

}  // namespace

// AnalyseAnnot loads one annotation, and the Get...Prop calls, which take no index, then answer
// for that one. Each block below therefore starts with its own AnalyseAnnot.
TEST(PDFAnnots, AnalysisReadsTheTaggedProperties) {
  auto D = WithAnnots({
      "<< /Type /Annot /Subtype /Link /Rect [200 700 100 650] /T (hidden) /F 4.4 /C [0.5]"
      " /A << /S /GoToR /F << /F (doc.pdf) /UF (doc.pdf) >> /D [4 /XYZ 0 0 0] /NewWindow true >> >>",
      "<< /Subtype /Text /Rect [0 0 10 10] /T (Ann) /Contents (Hello) /NM (n1) /Subj (s) /M (D:2020)"
      " /IRT 20 0 R /BS << /S /D >> /C [1 0] >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [5 0 R /Fit] >> /C [0 0.5 1] >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /Launch /F (run.exe) /Win << /F (cmd.exe) >> >>"
      " /C [0 0 0 1] /BS << /W 3 >> >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (http://x/\\351) >> >>",
  });
  TPDFAnnots* L = D->PageTree()->Annots();
  ASSERT_EQ(L->Count(), 5);
  L->AnalyseAnnot(0);
  EXPECT_EQ(L->GetStringProp(atSubtype), u"Link");
  // The corners of /Rect come in reverse order, 200 700 100 650. Left is the smaller x and top the
  // larger y, which gives 100 and 700 with a width of 100 and a height of 50.
  EXPECT_EQ(L->GetDoubleProp(atLeft), 100);
  EXPECT_EQ(L->GetDoubleProp(atTop), 700);
  EXPECT_EQ(L->GetDoubleProp(atWidth), 100);
  EXPECT_EQ(L->GetDoubleProp(atHeight), 50);
  EXPECT_EQ(L->GetStringProp(atTitle), u"");  // a link's /T is no title
  // The fraction of 4.4 is dropped.
  EXPECT_EQ(L->GetIntegerProp(atFlags), 4);
  EXPECT_EQ(L->GetStringProp(atActionType), u"GoToR");
  EXPECT_EQ(L->GetStringProp(atRemoteFile), u"doc.pdf");
  EXPECT_EQ(L->GetStringProp(atRemoteUnicodeFile), u"doc.pdf");
  // A remote destination counts pages from 0 and the property from 1, so 4 is reported as 5.
  EXPECT_EQ(L->GetIntegerProp(atRemotePage), 5);
  EXPECT_EQ(L->GetIntegerProp(atNewWindow), 1);
  // The number of items in /C picks the colour space: one is grey, three are RGB and four are
  // CMYK.
  EXPECT_EQ(L->GetStringProp(atColorSpace), u"Gray");
  EXPECT_EQ(L->GetDoubleProp(atGray), 0.5);

  L->AnalyseAnnot(1);
  EXPECT_EQ(L->GetStringProp(atTitle), u"Ann");
  EXPECT_EQ(L->GetStringProp(atContents), u"Hello");
  EXPECT_EQ(L->GetStringProp(atName), u"n1");
  EXPECT_EQ(L->GetStringProp(atSubject), u"s");
  EXPECT_EQ(L->GetStringProp(atModified), u"D:2020");
  // Object 20 is entry 0 of the list and is reported as 1, so replies are counted from 1 while
  // AnalyseAnnot counts from 0.
  EXPECT_EQ(L->GetIntegerProp(atInReplyTo), 1);
  // /BS has no /W here, so the width falls back to 1.
  EXPECT_EQ(L->GetDoubleProp(atBorderWidth), 1.0);
  EXPECT_EQ(L->GetStringProp(atColorSpace), u"");  // two items: no colour

  L->AnalyseAnnot(2);
  // A local destination names the page object. Object 5 is the second page, hence 2.
  EXPECT_EQ(L->GetIntegerProp(atGoToPage), 2);
  EXPECT_EQ(L->GetStringProp(atColorSpace), u"RGB");
  EXPECT_EQ(L->GetDoubleProp(atBlue), 1);

  L->AnalyseAnnot(3);
  EXPECT_EQ(L->GetStringProp(atLaunchFile), u"run.exe");
  EXPECT_EQ(L->GetStringProp(atLaunchWinFile), u"cmd.exe");
  // This action has no /NewWindow, and the 1 read for entry 0 must not linger.
  EXPECT_EQ(L->GetIntegerProp(atNewWindow), 0);
  EXPECT_EQ(L->GetDoubleProp(atBlack), 1);
  EXPECT_EQ(L->GetDoubleProp(atBorderWidth), 3);

  L->AnalyseAnnot(4);
  // The PDF escape \351 is the byte E9, which is no complete UTF-8 sequence, so it becomes the
  // replacement character.
  EXPECT_EQ(L->GetStringProp(atURI), u"http://x/\uFFFD");

  // Outside the list nothing is reported.
  for (int32_t Index : {-1, 5, 1 << 30}) {
    // Entry 4 was analysed just before, so an empty subtype also shows that a bad index clears the
    // old values.
    L->AnalyseAnnot(Index);
    EXPECT_EQ(L->GetStringProp(atSubtype), u"");
    EXPECT_EQ(L->AnnotDict(Index), nullptr);
  }
}

TEST(PDFAnnots, HostileEntriesAreReadWithTypeChecks) {
  auto D = WithAnnots(
      {
          "<< /Type /Page /Subtype /Link /Rect [0 0 1 1] >>",
          "<< /Subtype /Link /Rect [(a) /b 3] /A (not an action) /C 5 /BS 7 /F (x) /QuadPoints 3 /MK 1 >>",
          "<< /Subtype 5 /A << /S (URI) /URI 5 >> /Rect 20 0 R /IRT (x) /T 4 >>",
          "<< /Subtype /Link /A << /S /GoTo /D [] >> /Rect [1e400 -1e400 nan 0] >>",
          "<< /Subtype /Link /A << /S /GoToR /D [99999999999999] /F 3 >> >>",
          "[1 2 3]",
      },
      "null 5 (str) << /Subtype /Text /Rect [0 0 1 1] >>");
  TPDFAnnots* L = D->PageTree()->Annots();
  // Entries that are not dictionaries (null, a number, a string, an array
  // object) are no annotations.
  ASSERT_EQ(L->Count(), 6);
  // Indexes 0 to 4 are objects 20 to 24, and index 5 is the dictionary written directly in
  // /Annots. Object 25 is an array and gets no index.
  for (int32_t I = 0; I < L->Count(); ++I) {
    SCOPED_TRACE(I);
    L->AnalyseAnnot(I);
    (void)L->GetAnnotQuadPoints(I, 1, 1);
    EXPECT_EQ(L->GetRotation(I), 0);
    // Entry 4 names page 99999999999999, which does not fit in 32 bits; it is reported as no page
    // instead of a wrapped number.
    EXPECT_EQ(L->GetIntegerProp(atRemotePage), 0);
    EXPECT_EQ(L->GetIntegerProp(atGoToPage), 0);
  }
  EXPECT_EQ(L->AnnotDict(0), nullptr);  // another /Type
  L->AnalyseAnnot(1);
  // /Rect is [(a) /b 3]. The string and the name count as 0 and the third item is the right edge,
  // so left is 0 and width is 3.
  EXPECT_EQ(L->GetDoubleProp(atLeft), 0);
  EXPECT_EQ(L->GetDoubleProp(atWidth), 3);
  EXPECT_EQ(L->GetStringProp(atActionType), u"");
  L->AnalyseAnnot(5);
  EXPECT_EQ(L->GetStringProp(atSubtype), u"Text");
  // Writers meet values of the wrong kind: they replace them or refuse.
  EXPECT_TRUE(L->SetBorderColor(1, 1, 0, 0));
  // The number 5 stored under /C gives way to a new array.
  EXPECT_EQ(Entry(L->AnnotDict(1), "C"), "[1 0 0]");
  // Here the wrong value is kept: /BS is the number 7, and the call refuses instead of replacing
  // it.
  EXPECT_FALSE(L->SetBorderStyle(1, 2, "S", 0, 0));
  // Entry 3 has a GoTo action with an empty /D, so there is no remote page to change.
  EXPECT_FALSE(L->SetIntegerProp(3, atRemotePage, 3));
  EXPECT_FALSE(L->SetIntegerProp(1, 999, 3));
  EXPECT_FALSE(L->SetStringProp(1, atActionType, u"x"));
  L->SetAnnotQuadPoints(1, 1, 1, 2, 3, 4, 5, 6, 7, 8);
  EXPECT_EQ(Entry(L->AnnotDict(1), "QuadPoints"), "3");
  // Quadrilateral 1 << 30 would need 2^33 numbers at eight each. The index 9 is outside the list,
  // so the call must end before it makes room for them.
  L->SetAnnotQuadPoints(9, 1 << 30, 1, 2, 3, 4, 5, 6, 7, 8);
  EXPECT_EQ(L->GetAnnotQuadCount(9), 0);
}

TEST(PDFAnnots, QuadrilateralsColoursAndBorders) {
  auto D = WithAnnots({"<< /Subtype /Highlight /Rect [0 0 10 10] /C [1 0] /CA 0.2 >>",
                       "<< /Subtype /Widget /Rect [0 0 10 10] /MK << /R 90 >> >>"});
  TPDFAnnots* L = D->PageTree()->Annots();
  // The annotation has no /QuadPoints, so writing the second quadrilateral also makes the first,
  // filled with zeros. The arguments run lower left, lower right, upper right, upper left, but the
  // array holds upper left, upper right, lower left, lower right, which turns 1 to 8 into 7 8 5 6
  // 1 2 3 4.
  L->SetAnnotQuadPoints(0, 2, 1, 2, 3, 4, 5, 6, 7, 8);
  EXPECT_EQ(L->GetAnnotQuadCount(0), 2);
  EXPECT_EQ(Entry(L->AnnotDict(0), "QuadPoints"), "[0 0 0 0 0 0 0 0 7 8 5 6 1 2 3 4]");
  // Reading undoes the reordering, so item P gives back argument P.
  for (int32_t P = 1; P <= 8; ++P) EXPECT_EQ(L->GetAnnotQuadPoints(0, 2, P), P) << P;
  EXPECT_EQ(L->GetAnnotQuadPoints(0, 2, 9), 0);   // item b - 1 = 7 of quad 1
  EXPECT_EQ(L->GetAnnotQuadPoints(0, 1, 9), 0);   // before the array
  EXPECT_EQ(L->GetAnnotQuadPoints(0, 3, 1), 0);   // beyond it

  EXPECT_TRUE(L->SetBorderColor(0, 0.1, 0.2, 0.3));
  EXPECT_EQ(Entry(L->AnnotDict(0), "C"), "[0.1 0.2 0.3]");
  EXPECT_TRUE(L->SetBorderColorCMYK(0, 0, 0, 0, 1));
  EXPECT_EQ(Entry(L->AnnotDict(0), "C"), "[0 0 0 1]");
  // One call sets both the colour and the opacity; /C goes from four items back to three.
  EXPECT_TRUE(L->SetMarkupAnnotStyle(0, 1, 1, 0, 0.5));
  EXPECT_EQ(Entry(L->AnnotDict(0), "CA"), "0.5");
  L->AnalyseAnnot(0);
  EXPECT_EQ(L->GetStringProp(atColorSpace), u"RGB");  // the change is seen at once
  EXPECT_TRUE(L->SetBorderStyle(0, 2, "D", 3, 2));
  TPDFDictionary* BS = L->AnnotDict(0)->DictFor("BS");
  ASSERT_NE(BS, nullptr);
  // The style is stored as an object of its own, with only a reference in the annotation.
  EXPECT_TRUE(L->AnnotDict(0)->EntryFor("BS")->Output().find(" R") != std::string::npos);
  EXPECT_EQ(Text(BS), "<</Type /Border /W 2 /S /D /D [3 2]>>");
  EXPECT_TRUE(L->SetBorderStyle(0, 1, "S", 3, 2));
  // BS was fetched before the second call, so the missing /D shows that the same dictionary was
  // edited. A solid border drops the dash array although 3 and 2 were passed.
  EXPECT_EQ(Entry(BS, "D"), "-");
  EXPECT_TRUE(L->SetContents(0, "new"));
  L->AnalyseAnnot(0);
  EXPECT_EQ(L->GetStringProp(atContents), u"new");

  // The rotation is the /R entry of /MK.
  EXPECT_EQ(L->GetRotation(1), 90);
  L->SetRotation(1, 180);
  EXPECT_EQ(L->GetRotation(1), 180);
  L->SetRotation(0, 90);  // no /MK: nothing is made
  EXPECT_EQ(Entry(L->AnnotDict(0), "MK"), "-");
}

TEST(PDFAnnots, WritableTags) {
  auto D = WithAnnots({"<< /Subtype /Link /Rect [0 0 1 1] /A << /S /GoToR /D [3 /Fit] /F (a.pdf) >> >>",
                       "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [3 0 R /Fit] >> >>",
                       "<< /Subtype /Text /Rect [0 0 1 1] /T 5 >>"});
  TPDFAnnots* L = D->PageTree()->Annots();
  // The property counts from 1, as in the analysis test, so 7 has to be stored as 6 in /D to read
  // back as 7.
  EXPECT_TRUE(L->SetIntegerProp(0, atRemotePage, 7));
  EXPECT_TRUE(L->SetStringProp(0, atRemoteFile, u"b.pdf"));
  EXPECT_TRUE(L->SetStringProp(0, atRemoteUnicodeFile, u"b\u4e2d.pdf"));
  L->AnalyseAnnot(0);
  EXPECT_EQ(L->GetIntegerProp(atRemotePage), 7);
  EXPECT_EQ(L->GetStringProp(atRemoteFile), u"b.pdf");
  EXPECT_EQ(L->GetStringProp(atRemoteUnicodeFile), u"b\u4e2d.pdf");

  // The reference leads to object 5, the second page, and so reads back as 2.
  EXPECT_TRUE(L->SetIndRefProp(1, atGoToPage, D->PageTree()->CreatePageRef(2)));
  L->AnalyseAnnot(1);
  EXPECT_EQ(L->GetIntegerProp(atGoToPage), 2);
  // Entry 0 has a GoToR action, which takes a page number and not a page reference, so the call
  // refuses.
  EXPECT_FALSE(L->SetIndRefProp(0, atGoToPage, D->PageTree()->CreatePageRef(2)));

  // The number 5 under /T is replaced by a string.
  EXPECT_TRUE(L->SetStringProp(2, atTitle, u"T\u00e9\u4e2d"));
  EXPECT_TRUE(L->SetStringProp(2, atName, u"nm"));
  EXPECT_TRUE(L->SetStringProp(2, atSubject, u"sj"));
  EXPECT_TRUE(L->SetIntegerProp(2, atFlags, 6));
  L->AnalyseAnnot(2);
  EXPECT_EQ(L->GetStringProp(atTitle), u"T\u00e9");  // one byte a character
  EXPECT_EQ(L->GetStringProp(atName), u"nm");
  EXPECT_EQ(L->GetIntegerProp(atFlags), 6);
  // A new action holds only what is written; the URI is stored, never opened.
  EXPECT_TRUE(L->SetStringProp(2, atURI, u"file:///etc/passwd"));
  EXPECT_EQ(Entry(L->AnnotDict(2), "A"), "<</URI (file:///etc/passwd)>>");
  EXPECT_TRUE(L->SetStringProp(2, atLaunchWinFile, u"x.exe"));
  // /Win is made when first needed, inside the action that already holds the URI.
  EXPECT_EQ(Entry(L->AnnotDict(2)->DictFor("A"), "Win"), "<</F (x.exe)>>");
}

// The list object stays the same while its content changes with the page, so L remains valid
// across SetPage. Properties have to be analysed again after each change.
TEST(PDFAnnots, TheListFollowsThePageSelection) {
  auto D = WithAnnots({"<< /Subtype /Text /Rect [0 0 1 1] /Contents (one) >>"});
  TPDFAnnots* L = D->PageTree()->Annots();
  L->AnalyseAnnot(0);
  EXPECT_EQ(L->GetStringProp(atContents), u"one");
  D->PageTree()->SetPage(2);
  EXPECT_EQ(L->Count(), 0);
  L->AnalyseAnnot(0);
  EXPECT_EQ(L->GetStringProp(atContents), u"");
  // Page 2 has no /Annots yet, so adding the note also has to create the array.
  D->PageTree()->AddNoteAnnotation(10, 100, 1, 30, 100, 50, 40, u"t", u"two", 1, 0, 0, true);
  L->AnalyseAnnot(0);
  EXPECT_EQ(L->GetStringProp(atContents), u"two");
  D->PageTree()->SetPage(1);
  L->AnalyseAnnot(0);
  EXPECT_EQ(L->GetStringProp(atContents), u"one");
}

TEST(PDFAnnots, LinksWrittenByThePageTree) {
  auto D = WithAnnots({});
  TPDFPageTree* T = D->PageTree();
  T->SetPage(2);  // a page without /Annots
  ASSERT_EQ(T->Annots()->Count(), 0);
  // The arguments are left, top, width and height, followed by options. Option 1 draws a border of
  // width 1, and option 0 gives width 0.
  T->AddLinkToWeb(10, 100, 20, 5, "http://example.com/", 1);
  T->AddLinkToPage(0, 0, 1, 1, 1, 700, 0);
  T->AddLinkToPage(0, 0, 1, 1, 9, 700, 2);  // no such page: nothing
  T->AddLinkToFile(0, 0, 1, 1, u"r\u00e9.pdf", 1, 50, true, 0);
  T->AddLinkToLocalFile(0, 0, 1, 1, u"run.sh", 2);
  T->AddLinkToJavaScript(0, 0, 1, 1, u"app.alert(1)", 0, true, false);
  T->AddLinkToDestination(0, 0, 1, 1, nullptr, 0);  // no destination: nothing
  // Decode turns the text into an object of this document, so the link can carry a ready
  // destination array.
  TPDFArray* Dest = AsArray(D->Structure()->Decode("[3 0 R /Fit]"));
  T->AddLinkToDestination(0, 0, 1, 1, Dest, 0);
  TPDFAnnots* L = T->Annots();
  // Eight calls were made, and the two without a target added nothing, which leaves six.
  ASSERT_EQ(L->Count(), 6);
  // Link rectangles are written from the top left to the bottom right corner: 10 + 20 is 30 and
  // 100 - 5 is 95.
  EXPECT_EQ(Entry(L->AnnotDict(0), "Rect"), "[10 100 30 95]");
  EXPECT_EQ(Entry(L->AnnotDict(0), "Border"), "[0 0 1]");
  EXPECT_EQ(Entry(L->AnnotDict(0), "A"), "<</Type /Action /S /URI /URI (http://example.com/)>>");
  EXPECT_EQ(Entry(L->AnnotDict(1), "Border"), "[0 0 0]");
  EXPECT_EQ(Entry(L->AnnotDict(1)->DictFor("A"), "D"), "[3 0 R /XYZ 0 700 0]");
  TPDFDictionary* File = L->AnnotDict(2)->DictFor("A");
  EXPECT_EQ(File->NameFor("S"), "GoToR");
  // Page 1 is written as 0, because a remote destination counts from 0.
  EXPECT_EQ(Entry(File, "D"), "[0 /XYZ 0 50 0]");
  EXPECT_EQ(Entry(File, "NewWindow"), "true");
  // The plain /F name holds one byte a character, so U+00E9 becomes E9.
  EXPECT_EQ(AsString(File->DictFor("F")->EntryFor("F"))->AsString(), "r\xe9.pdf");
  EXPECT_EQ(L->AnnotDict(3)->DictFor("A")->NameFor("S"), "Launch");
  // For a local file, option 2 asks for the new window; AddLinkToFile has an argument of its own
  // for it.
  EXPECT_EQ(Entry(L->AnnotDict(3)->DictFor("A"), "NewWindow"), "true");
  EXPECT_EQ(Entry(L->AnnotDict(4)->DictFor("A"), "JS"), "(app.alert\\(1\\))");
  EXPECT_EQ(Entry(L->AnnotDict(5), "Dest"), "[3 0 R /Fit]");
  // Each annotation made here is an indirect object, so it can be referred to from elsewhere.
  for (int32_t I = 0; I < L->Count(); ++I) EXPECT_NE(L->GetAnnotRef(I), nullptr);
}

TEST(PDFAnnots, NotesAttachmentsAndMarkup) {
  auto D = WithAnnots({});
  TPDFPageTree* T = D->PageTree();
  T->SetPage(2);
  T->AddNoteAnnotation(10, 100, 104, 30, 100, 50, 40, u"Title", u"Text", 1, 0, 0, true);
  TPDFAnnots* L = T->Annots();
  ASSERT_EQ(L->Count(), 2);  // the note and its popup
  TPDFDictionary* Note = L->AnnotDict(0);
  EXPECT_EQ(Entry(Note, "Name"), "/Key");
  // The icon hangs from its top left corner at 10, 100: 26 units to the right and 16 down.
  EXPECT_EQ(Entry(Note, "Rect"), "[10 84 36 100]");
  EXPECT_EQ(Entry(Note, "M"), "-");
  EXPECT_EQ(L->AnnotSubtype(1), "Popup");
  // The note and its popup refer to each other, so both references have to be kept in step.
  EXPECT_EQ(Entry(L->AnnotDict(1), "Parent"), Text(L->GetAnnotRef(0)));
  EXPECT_EQ(Entry(Note, "Popup"), Text(L->GetAnnotRef(1)));
  T->AddNoteAnnotation(10, 100, 9, 30, 100, 50, 40, u"", u"", 0, 0, 1, false);
  EXPECT_EQ(Entry(L->AnnotDict(2), "Name"), "/Note");
  EXPECT_NE(Entry(L->AnnotDict(2), "M"), "-");

  // The file is embedded once, and the attachments below share this one reference as their /FS.
  TPDFIndRef* EFS = T->NewEmbeddedFileSpec(u"data.bin", "0123456789");
  ASSERT_NE(EFS, nullptr);
  // Text between the title tags goes to /T and the rest to /Contents. Without a complete pair of
  // tags the whole string is the title and the contents are empty. An empty string writes no /T at
  // all.
  const struct {
    const char* Title;
    int32_t Options;
    const char* T;
    const char* Contents;
    const char* Extra;
    const char* ExtraValue;
  } Cases[] = {
      {"<ZMLTitle>Report</ZMLTitle>Quarterly figures", 0, "(Report)", "(Quarterly figures)", "AP", "-"},
      {"Report", 1050, "(Report)", "()", "CA", "0.5"},
      {"", 4, "-", "()", "Name", "/Paperclip"},
      {"<ZMLTitle>unclosed", 0, "(<ZMLTitle>unclosed)", "()", "AP", "-"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title);
    T->AddLinkToEmbeddedFile(1, 2, 3, 4, EFS, C.Title, C.Options);
    // New annotations are appended, so the last index is the one just made.
    TPDFDictionary* A = L->AnnotDict(L->Count() - 1);
    EXPECT_EQ(A->NameFor("Subtype"), "FileAttachment");
    EXPECT_EQ(Entry(A, "T"), C.T);
    EXPECT_EQ(Entry(A, "Contents"), C.Contents);
    EXPECT_EQ(Entry(A, C.Extra), C.ExtraValue);
    EXPECT_EQ(Entry(A, "FS"), Text(EFS));
  }
  T->AddLinkToEmbeddedFile(1, 2, 3, 4, EFS, "icon", 1);
  TPDFStream* AP = L->AnnotDict(L->Count() - 1)->DictFor("AP")->StreamFor("N");
  ASSERT_NE(AP, nullptr);
  // A search from the end limited to position 0 tests whether the stream starts with this text.
  // The icon is an inline image scaled to 10 by 10.
  EXPECT_EQ(AP->GetDecodedStream().rfind("q 10 0 0 10 0 0 cm BI /W 28 /H 28", 0), 0u);

  // Six calls add six entries, so type K is found at index N - 6 + K. Type 0 still makes an entry,
  // but one without a subtype.
  for (int32_t Type = 0; Type <= 5; ++Type) T->AddTextMarkupAnnotation(10, 100, 20, 5, Type);
  const int32_t N = L->Count();
  EXPECT_EQ(L->AnnotSubtype(N - 6), "");
  EXPECT_EQ(L->AnnotSubtype(N - 5), "Highlight");
  EXPECT_EQ(L->AnnotSubtype(N - 2), "StrikeOut");
  // The rectangle runs from the lower left to the upper right here, unlike the one of a link.
  EXPECT_EQ(Entry(L->AnnotDict(N - 5), "Rect"), "[10 95 30 100]");
  EXPECT_EQ(Entry(L->AnnotDict(N - 5), "QuadPoints"), "[10 100 30 100 10 95 30 95]");
  EXPECT_EQ(L->GetAnnotQuadPoints(N - 5, 1, 1), 10);  // lower left
  EXPECT_EQ(L->GetAnnotQuadPoints(N - 5, 1, 2), 95);

  TMemoryStream SVG("<svg/>");
  T->AddSVGAnnotation(0, 10, 10, 10, SVG, "pic.svg", 0);
  TPDFDictionary* S = L->AnnotDict(L->Count() - 1);
  EXPECT_EQ(S->NameFor("Subtype"), "SVG");
  TPDFArray* Names = S->DictFor("Resources")->ArrayFor("Names");
  ASSERT_NE(Names, nullptr);
  // /Names holds pairs of a name and a file specification, so item 1 belongs to the first name.
  TPDFStream* Data = Names->DictAt(1)->DictFor("EF")->StreamFor("F");
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(Data->GetDecodedStream(), "<svg/>");
  EXPECT_EQ(Data->Dictionary()->NameFor("Subtype"), "image/svg+xml");
}

TEST(PDFAnnots, DeletingAndChecking) {
  auto D = WithAnnots({"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>", "<< /Type /Page >>",
                       "<< /Subtype /Text >>", "<< /Subtype /Text /Rect [0 0 1 1] >>"},
                      "<< /Subtype /Text >> 99 0 R");
  TPDFPageTree* T = D->PageTree();
  TPDFAnnots* L = T->Annots();
  ASSERT_EQ(L->Count(), 5);  // 99 0 R names nothing: it is no annotation
  EXPECT_TRUE(T->CheckPageAnnots());
  EXPECT_EQ(L->Count(), 3);  // /Type /Page and the one without /Rect go
  // Left are objects 20 and 23 and the dictionary written directly in /Annots, which stays
  // although it has no /Rect either.
  EXPECT_EQ(Text(L->GetAnnotRef(1)), "23 0 R");
  // The result tells whether something was removed, so a second run finds nothing to do.
  EXPECT_FALSE(T->CheckPageAnnots());

  // An index outside the list changes nothing.
  EXPECT_FALSE(T->DeleteAnnotation(3));
  EXPECT_FALSE(T->DeleteAnnotation(-1));
  EXPECT_EQ(L->Count(), 3);
  // Index 2 is the direct dictionary, so an entry without an object number can be deleted too.
  EXPECT_TRUE(T->DeleteAnnotation(2));
  EXPECT_EQ(L->Count(), 2);
  EXPECT_TRUE(T->DeleteAnnotation(0));
  ASSERT_EQ(L->Count(), 1);
  // Object 23 moved down from index 1, so indexes have to be read again after a deletion.
  EXPECT_EQ(Text(L->GetAnnotRef(0)), "23 0 R");
  EXPECT_FALSE(T->DeleteAnnotation(5));
  EXPECT_EQ(L->Count(), 1);
  EXPECT_TRUE(T->DeleteAnnotation(0));
  EXPECT_EQ(L->Count(), 0);
  // The entry that names nothing is left as the file has it.
  EXPECT_FALSE(T->DeleteAnnotation(0));
}
