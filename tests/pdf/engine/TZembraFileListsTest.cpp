// File lists, merging and page extraction, checked by reading the outputs
// back through the direct-access classes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TZembraTestEngine.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/SmartPDFDocument.h"
#include "pdf/document/SmartPDFFixtures.h"
#include "pdf/engine/TZembraErrors.h"

// Fixture specs name only the members that matter to a test.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using fixtures::MakeDoc;
using fixtures::PageText;
using fixtures::TDocSpec;
using test::TTestEngine;

// A folder of its own for each test, removed at the end. The name joins the process ID and the
// object's address, so tests running side by side do not share files.
class TDir {
 public:
  TDir() {
    FPath = fs::temp_directory_path() /
            ("zembra-filelists-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(FPath);
  }
  ~TDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the whole test program.
    std::error_code E;
    fs::remove_all(FPath, E);
  }
  WideString Write(const std::string& AName, const std::string& AData) const {
    // The stream is a temporary and closes at the end of this statement, so the data is on disk
    // before the name is handed to the engine.
    std::ofstream(FPath / AName, std::ios::binary) << AData;
    return Name(AName);
  }
  WideString Name(const std::string& AName) const { return UTF8ToWide((FPath / AName).string()); }
  std::string Read(const std::string& AName) const {
    std::ifstream In(FPath / AName, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
  }
  // Sorted because directory iteration has no fixed order. Comparing the complete listing also
  // catches files a failed or finished operation has left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> R;
    for (const auto& E : fs::directory_iterator(FPath)) R.push_back(E.path().filename().string());
    std::sort(R.begin(), R.end());
    return R;
  }
  const fs::path& Path() const { return FPath; }

 private:
  fs::path FPath;
};

// A file opened for reading its structure back.
struct TOpened {
  explicit TOpened(const std::string& AData) : Stream(AData), Reader(&Stream), Doc(&Reader) {}
  // Members are built in the order declared here, whatever the initialiser list says: the stream
  // has to exist before the reader, and the reader before the document.
  TMemoryStream Stream;
  TSmartPDFReader Reader;
  TSmartPDFDocument Doc;

  // Reads the top level only. An item that isn't a dictionary or has no title gives "?", so a
  // damaged entry shows in the comparison and does not shorten the list.
  std::vector<std::string> OutlineTitles() {
    std::vector<std::string> R;
    std::vector<TPDFIndRef*> Items;
    Doc.GetTopLevelOutlines(Items);
    for (TPDFIndRef* I : Items) {
      auto* D = dynamic_cast<TPDFDictionary*>(Doc.GetObject(I->ObjNum, nullptr));
      auto* T = D ? AsString(D->EntryFor("Title")) : nullptr;
      R.push_back(T ? T->AsString() : "?");
    }
    return R;
  }
  std::vector<std::string> FieldTitles() {
    std::vector<std::string> R;
    // A file without a form gives an empty list.
    if (TPDFForm* F = Doc.AcroForm())
      for (int32_t I = 0; I < F->Count(); ++I) R.push_back(WideToUTF8(F->GetField(I)->Title()));
    return R;
  }
};

// Page texts of a file, through the engine's own page reader.
std::vector<std::string> PageTexts(TTestEngine& AEngine, const WideString& AFile, int32_t APages,
                                   const WideString& APassword = u"") {
  std::vector<std::string> R;
  for (int32_t P = 1; P <= APages; ++P) {
    const ByteString C = AEngine.ExtractFilePageContentToString(AFile, APassword, P);
    // Takes what stands between the first pair of parentheses, so "BT /F1 24 Tf 20 100 Td (C-1new)
    // Tj ET" gives C-1new. That is enough for fixtures that show one plain string a page; a later
    // string on the page is not seen. A page without one, or one that can't be read, gives "?".
    const size_t Open = C.find('('), Close = C.find(')');
    R.push_back(Open == ByteString::npos || Close == ByteString::npos ? "?" : C.substr(Open + 1, Close - Open - 1));
  }
  return R;
}

// An encrypted copy of APlain (RC4 128-bit), made by the file core's handler.
std::string EncryptedCopy(const std::string& APlain, const ByteString& AUser, const ByteString& AOwner) {
  TMemoryStream In(APlain);
  TSmartPDFReader Reader(&In);
  TSmartPDFInfo Info(&Reader, "", false);
  Reader.FixTrailer();
  // The first number after the existing objects, so the encryption dictionary can't collide with
  // one of them.
  const int32_t EncryptNum = Reader.ObjectCount() + 1;
  // The owner password comes first here, the reverse of this function's own parameters. The call
  // stands before the loop because the objects are encrypted with what it sets up.
  TPDFDictionary* EncryptDict = Info.Encrypt(AOwner, AUser, ss128Bit, {spCanPrint}, {}, EncryptNum);
  TMemoryStream Out;
  TSmartPDFWriter Writer(&Out);
  Writer.New("1.4");
  for (int32_t N = 1; N <= Reader.ObjectCount(); ++N) {
    TPDFStructure S;
    TPDFObject* Obj = Reader.GetObject(N, &S);
    // Numbers without an object are left out of the copy.
    if (!Obj) continue;
    // The key depends on the object's number and generation in this scheme, so both must equal
    // those given to AddObject on the next line. Renumbering here would make the strings and
    // streams unreadable.
    Info.CryptObject(Obj, N, 0);
    Writer.AddObject(N, 0, Obj->Output());
  }
  // Written without passing through CryptObject: a reader needs this dictionary in the clear to
  // work out the key.
  Writer.AddObject(EncryptNum, 0, EncryptDict->Output());
  Writer.AddTrailer(Reader.TrailerDict(), 0, true);
  return Out.DataString();
}

// ---------------------------------------------------------------------------
// File lists

TEST(TZembraFileListsTest, ListsAreNamedWithoutRegardToCase) {
  TTestEngine E;
  EXPECT_EQ(E.AddToFileList(u"List", u"/a/one.pdf"), 1);
  // Differs from the first name in case alone and still lands in the same list; the path with ü
  // checks that names outside ASCII come back unchanged.
  EXPECT_EQ(E.AddToFileList(u"LIST", u"/a/zwei-\u00fc.pdf"), 1);
  EXPECT_EQ(E.FileListCount(u"list"), 2);
  // Items count from 1. An index past the end and an unknown list both give an empty string, while
  // clearing an unknown list reports 0.
  EXPECT_EQ(E.FileListItem(u"list", 1), u"/a/one.pdf");
  EXPECT_EQ(E.FileListItem(u"list", 2), u"/a/zwei-\u00fc.pdf");
  EXPECT_EQ(E.FileListItem(u"list", 3), u"");
  EXPECT_EQ(E.FileListItem(u"other", 1), u"");
  EXPECT_EQ(E.FileListCount(u"other"), 0);
  EXPECT_EQ(E.ClearFileList(u"other"), 0);
  EXPECT_EQ(E.ClearFileList(u"List"), 1);
  EXPECT_EQ(E.FileListCount(u"LIST"), 0);
}

// ---------------------------------------------------------------------------
// Merging

TEST(TZembraFileListsTest, MergedListHoldsPagesFieldsFontsAndOutlinesOfEveryFile) {
  TDir D;
  TTestEngine E;
  // Temporary files go to the folder the test inspects, so the listing after the merge would show
  // one that was left behind.
  ASSERT_EQ(E.SetTempPath(UTF8ToWide(D.Path().string())), 1);
  TDocSpec A{.Label = "A", .Pages = 2, .Outlines = {"A one", "A two"}};
  TDocSpec B{.Label = "B", .Pages = 1, .Fields = {"name", "city"}, .FieldFont = "FB"};
  TDocSpec C{.Label = "C", .Pages = 3, .Outlines = {"C one"}};
  // The third file had its first page replaced by an update.
  std::string CFile = MakeDoc(C);
  // Object 4 holds the content of C's first page. The update appends a second version of it, and
  // the merge has to pick the newer one: C-1new and not C-1.
  CFile = fixtures::AppendUpdate(
      CFile, {{4, fixtures::TPDFBuilder::Stream("BT /F1 24 Tf 20 100 Td (C-1new) Tj ET")}}, 13, 1);
  E.AddToFileList(u"LIST", D.Write("a.pdf", MakeDoc(A)));
  E.AddToFileList(u"LIST", D.Write("b.pdf", MakeDoc(B)));
  E.AddToFileList(u"LIST", D.Write("c.pdf", CFile));
  const WideString Out = D.Name("out.pdf");
  // The result is the number of files merged. The checks below follow from the parts: 2 + 1 + 3 =
  // 6 pages, and 2 + 0 + 1 = 3 outline items.
  EXPECT_EQ(E.MergeFileList(u"LIST", Out), 3);
  EXPECT_EQ(E.LastErrorCode(), zeNoError);
  EXPECT_EQ(D.Entries(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf", "out.pdf"}));

  TOpened O(D.Read("out.pdf"));
  EXPECT_EQ(O.Doc.PageCount(), 6);
  EXPECT_EQ(PageTexts(E, Out, 6), (std::vector<std::string>{"A-1", "A-2", "B-1", "C-1new", "C-2", "C-3"}));
  EXPECT_EQ(O.OutlineTitles(), (std::vector<std::string>{"A one", "A two", "C one"}));
  auto* Root = O.Doc.GetOutlineDict();
  ASSERT_NE(Root, nullptr);
  // Count must cover the items of the files together, not those of the file whose root was kept.
  EXPECT_EQ(Root->IntegerFor("Count", -1), 3);
  EXPECT_EQ(O.FieldTitles(), (std::vector<std::string>{"name", "city"}));
  ASSERT_NE(O.Doc.AcroFormFonts(), nullptr);
  EXPECT_GE(O.Doc.AcroFormFonts()->FindIndexByKeyName("FB"), 0);
  // Every item points back at the one root, and the chain is linked both ways.
  std::vector<TPDFIndRef*> Items;
  O.Doc.GetTopLevelOutlines(Items);
  auto* Last = Root->RefFor("Last");
  ASSERT_NE(Last, nullptr);
  EXPECT_EQ(Last->ObjNum, Items.back()->ObjNum);
  // Walks the items in file order, so the step from "A two" to "C one" is tested as well, where
  // the chain crosses from one input to another.
  for (size_t I = 0; I < Items.size(); ++I) {
    auto* Item = dynamic_cast<TPDFDictionary*>(O.Doc.GetObject(Items[I]->ObjNum, nullptr));
    auto* Parent = Item->RefFor("Parent");
    EXPECT_EQ(Parent->ObjNum, O.Doc.GetOutlineRef()->ObjNum);
    auto* Prev = Item->RefFor("Prev");
    // The first item has no predecessor to compare with.
    if (I > 0) {
      ASSERT_NE(Prev, nullptr);
      EXPECT_EQ(Prev->ObjNum, Items[I - 1]->ObjNum);
    }
  }
}

TEST(TZembraFileListsTest, OutlinesOfLaterFilesGetARootWhenTheFirstHasNone) {
  TDir D;
  TTestEngine E;
  // The first file has no outlines, and neither has the third. The root must come from a later
  // file, and the chain has to run from B2 straight to D1.
  E.AddToFileList(u"L", D.Write("a.pdf", MakeDoc({.Label = "A"})));
  E.AddToFileList(u"L", D.Write("b.pdf", MakeDoc({.Label = "B", .Pages = 2, .Outlines = {"B1", "B2"}})));
  E.AddToFileList(u"L", D.Write("c.pdf", MakeDoc({.Label = "C"})));
  E.AddToFileList(u"L", D.Write("d.pdf", MakeDoc({.Label = "D", .Outlines = {"D1"}})));
  EXPECT_EQ(E.MergeFileList(u"L", D.Name("out.pdf")), 4);
  TOpened O(D.Read("out.pdf"));
  EXPECT_EQ(O.OutlineTitles(), (std::vector<std::string>{"B1", "B2", "D1"}));
  EXPECT_EQ(O.Doc.GetOutlineDict()->IntegerFor("Count", -1), 3);
  EXPECT_EQ(PageTexts(E, D.Name("out.pdf"), 5), (std::vector<std::string>{"A-1", "B-1", "B-2", "C-1", "D-1"}));
}

// A one-page file whose objects carry the numbers given, far apart as in a
// file that went through many updates: a page with a text field's widget, two
// outline items pointing at the page, and a named destination.
std::string SparseDoc(const std::string& ALabel, int ABase) {
  // Ordered by number, so the objects and the cross-reference entries are written in rising order
  // and the last key is the highest number.
  std::map<int, std::string> Objs;
  const auto R = [](int N) { return std::to_string(N) + " 0 R"; };
  const int Pages = 2, Page = ABase, Content = ABase + 7, Font = ABase + 2000, Field = ABase + 41,
            Outlines = ABase + 9000, Item1 = ABase + 9001, Item2 = ABase + 9003;
  Objs[1] = "<< /Type /Catalog /Pages " + R(Pages) + " /Outlines " + R(Outlines) + " /AcroForm << /Fields [" +
            R(Field) + "] >> /Dests << /here [" + R(Page) + " /Fit] >> >>";
  Objs[Pages] = "<< /Type /Pages /Kids [" + R(Page) + "] /Count 1 >>";
  Objs[Page] = "<< /Type /Page /Parent " + R(Pages) + " /MediaBox [0 0 300 200] /Contents " + R(Content) +
               " /Resources << /Font << /F1 " + R(Font) + " >> >> /Annots [" + R(Field) + "] >>";
  Objs[Content] = fixtures::TPDFBuilder::Stream("BT /F1 24 Tf 20 100 Td (" + PageText(ALabel, 1) + ") Tj ET");
  Objs[Font] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  // Field and widget are one dictionary, listed both in the form's Fields and in the page's
  // Annots; /P leads back to the page, which the merge has to renumber along with the rest.
  Objs[Field] = "<< /FT /Tx /T (" + ALabel + "field) /V (v) /Type /Annot /Subtype /Widget /Rect [10 10 100 30] /P " +
                R(Page) + " >>";
  Objs[Outlines] = "<< /Type /Outlines /First " + R(Item1) + " /Last " + R(Item2) + " /Count 2 >>";
  Objs[Item1] = "<< /Title (" + ALabel + "1) /Parent " + R(Outlines) + " /Next " + R(Item2) + " /Dest [" + R(Page) +
                " /Fit] >>";
  Objs[Item2] = "<< /Title (" + ALabel + "2) /Parent " + R(Outlines) + " /Prev " + R(Item1) + " /Dest [" + R(Page) +
                " /XYZ 0 0 0] >>";
  std::string Out = "%PDF-1.4\n";
  std::map<int, size_t> At;
  for (const auto& [N, Body] : Objs) {
    // The offset is taken before the object is appended, because the table must point at the first
    // digit of its number.
    At[N] = Out.size();
    Out += std::to_string(N) + " 0 obj\n" + Body + "\nendobj\n";
  }
  const size_t XRef = Out.size();
  Out += "xref\n0 1\n0000000000 65535 f \n";
  for (const auto& [N, Pos] : At) {
    // A cross-reference entry is exactly 20 bytes: 10 digits, a space, 5 digits, a space, the n, a
    // space and the line feed. With the closing zero that is 21, which fits in 24.
    char Line[24];
    std::snprintf(Line, sizeof Line, "%010zu 00000 n \n", Pos);
    // The numbers are far apart, so each object gets a subsection of its own with one entry, such
    // as "5007 1".
    Out += std::to_string(N) + " 1\n" + Line;
  }
  // Size is the highest number plus one, not the number of objects: with base 5000 the last item
  // is 14003 and Size is 14004.
  Out += "trailer\n<< /Size " + std::to_string(Objs.rbegin()->first + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(XRef) + "\n%%EOF\n";
  return Out;
}

TEST(TZembraFileListsTest, MergedObjectsAreNumberedDenselyWhateverTheInputsNumbers) {
  TDir D;
  TTestEngine E;
  E.AddToFileList(u"L", D.Write("a.pdf", SparseDoc("A", 5000)));
  E.AddToFileList(u"L", D.Write("b.pdf", SparseDoc("B", 12000)));
  E.AddToFileList(u"L", D.Write("c.pdf", MakeDoc({.Label = "C"})));
  ASSERT_EQ(E.MergeFileList(u"L", D.Name("out.pdf")), 3) << E.LastErrorCode();
  const std::string Out = D.Read("out.pdf");
  TOpened O(Out);
  // Numbers 1 .. Size - 1, each a written object, none of them null.
  const int32_t Size = O.Reader.TrailerDict()->IntegerFor("Size", 0);
  // The inputs reach up to 21003. A small Size shows that gaps are closed and not carried over;
  // ObjectCount then has to agree with it.
  EXPECT_LT(Size, 40);
  EXPECT_EQ(O.Reader.ObjectCount(), Size - 1);
  size_t Free = 0;
  // Starts at the last table: the line feed before xref keeps startxref from matching. Each " f
  // \n" after it is a free entry, and object 0 supplies the one that must exist.
  for (size_t At = Out.rfind("\nxref\n"); (At = Out.find(" f \n", At + 1)) != std::string::npos;) ++Free;
  EXPECT_EQ(Free, 1u) << "only object 0 is free";
  for (int32_t N = 1; N < Size; ++N) {
    TPDFStructure S;
    TPDFObject* Obj = O.Reader.GetObject(N, &S);
    ASSERT_NE(Obj, nullptr) << N;
    // An object that exists but holds null would hide a reference the merge lost, so the written
    // form is checked too.
    EXPECT_NE(Obj->Output(), "null") << N;
  }
  ASSERT_EQ(O.Doc.PageCount(), 3);
  EXPECT_EQ(PageTexts(E, D.Name("out.pdf"), 3), (std::vector<std::string>{"A-1", "B-1", "C-1"}));
  EXPECT_EQ(O.OutlineTitles(), (std::vector<std::string>{"A1", "A2", "B1", "B2"}));
  EXPECT_EQ(O.FieldTitles(), (std::vector<std::string>{"Afield", "Bfield"}));
  // Follows a reference to its object or takes a direct dictionary as it is. Something else gives
  // null.
  auto Dict = [&](TPDFObject* AValue) {
    auto* R = AsIndRef(AValue);
    return R ? dynamic_cast<TPDFDictionary*>(O.Doc.GetObject(R->ObjNum, nullptr))
             : dynamic_cast<TPDFDictionary*>(AValue);
  };
  // Gives -1 for a value that isn't a reference, which no page number equals.
  auto RefNum = [](TPDFObject* AValue) {
    auto* R = AsIndRef(AValue);
    return R ? R->ObjNum : -1;
  };
  // Each page's widget points back at its page; outline items and the first
  // file's named destination point at the pages of their own file.
  for (int32_t P = 1; P <= 2; ++P) {
    const int32_t PageNum = O.Doc.FindPage(P)->ObjNum;
    TPDFDictionary* PageDict = Dict(O.Doc.FindPage(P));
    ASSERT_NE(PageDict, nullptr);
    auto* Annots = AsArray(PageDict->EntryFor("Annots"));
    ASSERT_NE(Annots, nullptr);
    ASSERT_EQ(Annots->Count(), 1);
    EXPECT_EQ(RefNum(Dict(Annots->GetItem(0))->EntryFor("P")), PageNum) << P;
    std::vector<TPDFIndRef*> Items;
    O.Doc.GetTopLevelOutlines(Items);
    ASSERT_EQ(Items.size(), 4u);
    // Two outline items a file: page 1 owns indices 0 and 1, page 2 owns 2 and 3.
    for (size_t I = 2 * static_cast<size_t>(P - 1); I < 2 * static_cast<size_t>(P); ++I) {
      auto* Dest = AsArray(Dict(Items[I])->EntryFor("Dest"));
      ASSERT_NE(Dest, nullptr);
      EXPECT_EQ(RefNum(Dest->GetItem(0)), PageNum) << I;
    }
  }
  TPDFDictionary* Catalog = Dict(O.Doc.RootRef());
  ASSERT_NE(Catalog, nullptr);
  // Both sparse inputs define a destination called here; the merged catalog must keep the first
  // file's, which leads to page 1.
  auto* Here = AsArray(Dict(Catalog->EntryFor("Dests"))->EntryFor("here"));
  ASSERT_NE(Here, nullptr);
  EXPECT_EQ(RefNum(Here->GetItem(0)), O.Doc.FindPage(1)->ObjNum);
}

TEST(TZembraFileListsTest, FileListedTwiceSharesWhatItsPagesDrawWith) {
  TDir D;
  TTestEngine E;
  const WideString A = D.Write("a.pdf", MakeDoc({.Label = "A", .Fields = {"Afield"}}));
  E.AddToFileList(u"L", A);
  E.AddToFileList(u"L", D.Write("b.pdf", MakeDoc({.Label = "B", .Fields = {"Bfield"}})));
  // The very same path as the first entry, with another file in between, so sharing must not
  // depend on the two being neighbours.
  E.AddToFileList(u"L", A);
  ASSERT_EQ(E.MergeFileList(u"L", D.Name("out.pdf")), 3) << E.LastErrorCode();
  TOpened O(D.Read("out.pdf"));
  ASSERT_EQ(O.Doc.PageCount(), 3);
  EXPECT_EQ(PageTexts(E, D.Name("out.pdf"), 3), (std::vector<std::string>{"A-1", "B-1", "A-1"}));
  auto Page = [&](int32_t P) { return dynamic_cast<TPDFDictionary*>(O.Doc.GetObject(O.Doc.FindPage(P)->ObjNum, nullptr)); };
  auto RefNum = [](TPDFObject* AValue) {
    auto* R = AsIndRef(AValue);
    return R ? R->ObjNum : -1;
  };
  // The repeated file's pages and widgets are its own; its page content is
  // the first appearance's.
  ASSERT_NE(O.Doc.FindPage(1)->ObjNum, O.Doc.FindPage(3)->ObjNum);
  for (int32_t P : {1, 2, 3}) ASSERT_NE(Page(P), nullptr) << P;
  // Equal numbers alone could also mean that neither is a reference, since RefNum gives -1 for
  // both. The next check, against page 2, rules that out.
  EXPECT_EQ(RefNum(Page(1)->EntryFor("Contents")), RefNum(Page(3)->EntryFor("Contents")));
  EXPECT_NE(RefNum(Page(1)->EntryFor("Contents")), RefNum(Page(2)->EntryFor("Contents")));
  auto* Annots1 = AsArray(Page(1)->EntryFor("Annots"));
  auto* Annots3 = AsArray(Page(3)->EntryFor("Annots"));
  // The null tests come first so that Count is not reached through a null pointer.
  ASSERT_TRUE(Annots1 && Annots3 && Annots1->Count() == 1 && Annots3->Count() == 1);
  EXPECT_NE(RefNum(Annots1->GetItem(0)), RefNum(Annots3->GetItem(0)));
  // The repeated field keeps its name and is listed again, after B's.
  EXPECT_EQ(O.FieldTitles(), (std::vector<std::string>{"Afield", "Bfield", "Afield"}));
}

TEST(TZembraFileListsTest, MergedFileHoldsWhatThePagesUse) {
  TDir D;
  // The second input: a page whose content is used, an object nothing
  // refers to, and its own catalog.
  std::string Text = "BT /F1 12 Tf 72 720 Td (B-1) Tj ET\n";
  while (Text.size() < 2000) Text += "% padding that compresses well\n";
  // Objects are numbered in the order they are added, and the references in the texts rely on it:
  // 1 catalog, 2 page tree, 3 page, 4 content, 5 font, 6 the one nothing refers to.
  fixtures::TPDFBuilder B;
  B.Add("<< /Type /Catalog /Pages 2 0 R >>");
  B.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  B.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>");
  B.Add(fixtures::TPDFBuilder::Stream(Text));
  B.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  B.Add("<< /Unused (NOBODY-REFERS-TO-THIS) >>");
  TTestEngine E;
  const std::string A = MakeDoc({.Label = "A"});
  // For a pair of files success is 1, not the number of files as with MergeFileList.
  ASSERT_EQ(E.MergeFiles(D.Write("a.pdf", A), D.Write("b.pdf", B.Build(1)), D.Name("out.pdf")), 1);
  const std::string Out = D.Read("out.pdf");
  EXPECT_EQ(Out.find("NOBODY-REFERS-TO-THIS"), std::string::npos);
  EXPECT_EQ(PageTexts(E, D.Name("out.pdf"), 2), (std::vector<std::string>{"A-1", "B-1"}));
  TOpened O(Out);
  EXPECT_EQ(O.Doc.PageCount(), 2);
  TPDFIndRef* Page = O.Doc.FindPage(2);
  ASSERT_NE(Page, nullptr);
  auto* PageDict = dynamic_cast<TPDFDictionary*>(O.Doc.GetObject(Page->ObjNum, nullptr));
  ASSERT_NE(PageDict, nullptr);
  auto* ContentRef = PageDict->RefFor("Contents");
  ASSERT_NE(ContentRef, nullptr);
  TPDFStructure S;
  auto* Content = dynamic_cast<TPDFStream*>(O.Reader.GetObject(ContentRef->ObjNum, &S));
  ASSERT_NE(Content, nullptr);
  // The decoded data must equal the input byte for byte; only then does the smaller size below
  // mean compression and not loss. The repeated padding line makes half the size easy to reach.
  EXPECT_EQ(Content->GetDecodedStream(), Text);
  // Data stored without a filter is compressed on the way.
  EXPECT_LT(Content->Stream().size(), Text.size() / 2);
}

TEST(TZembraFileListsTest, BadInputsGiveTheirCodesAndNoOutput) {
  TDir D;
  const std::string Good = MakeDoc({.Label = "G"});
  const WideString G1 = D.Write("g1.pdf", Good), G2 = D.Write("g2.pdf", Good);
  const WideString Enc = D.Write("enc.pdf", EncryptedCopy(Good, "u", "o"));
  const WideString Bad = D.Write("bad.pdf", "this is not a PDF file at all");
  const WideString Missing = D.Name("missing.pdf");
  struct TCase {
    std::vector<WideString> Files;
    int32_t Result;
    int32_t Code;
  };
  // A bad file among the first two gives 0, even when the good one comes first. Later ones give
  // the number of files before them: 2 for a bad third file, 3 for a bad fourth.
  const TCase Cases[] = {
      {{G1, Enc}, 0, zeMergeInputEncrypted},
      {{Enc, G1}, 0, zeMergeInputEncrypted},
      {{G1, Bad}, 0, zeInputNotPDF},
      {{G1, Missing}, 0, zeInputUnreadable},
      {{G1, G2, Bad}, 2, zeInputNotPDF},
      {{G1, G2, G1, Enc}, 3, zeMergeInputEncrypted},
  };
  for (const TCase& C : Cases) {
    // A new engine for each case, so that neither the list nor the last error carries over.
    TTestEngine E;
    for (const WideString& F : C.Files) E.AddToFileList(u"L", F);
    EXPECT_EQ(E.MergeFileList(u"L", D.Name("out.pdf")), C.Result);
    EXPECT_EQ(E.LastErrorCode(), C.Code);
    // Holds for the results 2 and 3 as well: a count above 0 does not mean that an output was
    // written, so callers have to compare it with the length of the list.
    EXPECT_FALSE(fs::exists(D.Path() / "out.pdf"));
  }
  // A failed pair through the file operation too.
  TTestEngine E;
  EXPECT_EQ(E.MergeFiles(Bad, G1, D.Name("out.pdf")), 0);
  EXPECT_EQ(E.LastErrorCode(), zeInputNotPDF);
  EXPECT_EQ(D.Entries(), (std::vector<std::string>{"bad.pdf", "enc.pdf", "g1.pdf", "g2.pdf"}));
}

TEST(TZembraFileListsTest, OutputThatIsAnInputIsRefusedAndLeftAlone) {
  TDir D;
  const std::string A = MakeDoc({.Label = "A"}), B = MakeDoc({.Label = "B"});
  const WideString FA = D.Write("a.pdf", A), FB = D.Write("b.pdf", B);
  // The link has another name but leads to the first input, so comparing path strings would not
  // notice that writing it destroys a.pdf.
  fs::create_symlink(D.Path() / "a.pdf", D.Path() / "link.pdf");
  TTestEngine E;
  EXPECT_EQ(E.MergeFiles(FA, FB, D.Name("link.pdf")), 0);
  EXPECT_EQ(E.LastErrorCode(), zeOutputNotDeletable);
  E.AddToFileList(u"L", FA);
  E.AddToFileList(u"L", FB);
  EXPECT_EQ(E.MergeFileList(u"L", FB), 0);
  EXPECT_EQ(E.LastErrorCode(), zeOutputNotDeletable);
  // Extraction refuses the same link with the same code as the merges.
  EXPECT_EQ(E.ExtractFilePages(FA, u"", D.Name("link.pdf"), u"1"), 0);
  EXPECT_EQ(E.LastErrorCode(), zeOutputNotDeletable);
  // Comparing the bytes shows that the refusal came before the output was opened, since opening it
  // for writing would already have emptied the input.
  EXPECT_EQ(D.Read("a.pdf"), A);
  EXPECT_EQ(D.Read("b.pdf"), B);
}

TEST(TZembraFileListsTest, SingleFileListIsCopiedByteForByte) {
  TDir D;
  TTestEngine E;
  // Bytes after the end of the document would be lost if the file were parsed and written anew, so
  // finding them in the copy proves a plain copy.
  const std::string A = MakeDoc({.Label = "A"}) + "trailing bytes";
  const WideString FA = D.Write("a.pdf", A);
  E.AddToFileList(u"L", FA);
  EXPECT_EQ(E.MergeFileList(u"L", D.Name("copy.pdf")), 1);
  EXPECT_EQ(D.Read("copy.pdf"), A);
  EXPECT_EQ(E.MergeFileList(u"L", FA), 1);  // onto itself: nothing to do
  EXPECT_EQ(D.Read("a.pdf"), A);
  EXPECT_EQ(E.MergeFileList(u"none", D.Name("x.pdf")), 0);
}

TEST(TZembraFileListsTest, UnwritableTemporaryFolderStopsTheListMerge) {
  TDir D;
  TTestEngine E;
  fs::create_directories(D.Path() / "tmp");
  // The folder has to exist when it is set, which the assertion confirms. Removing it afterwards
  // moves the failure into the merge itself.
  ASSERT_EQ(E.SetTempPath(UTF8ToWide((D.Path() / "tmp").string())), 1);
  fs::remove(D.Path() / "tmp");
  E.AddToFileList(u"L", D.Write("a.pdf", MakeDoc({})));
  // A second file is needed, because a list with a single one is just copied.
  E.AddToFileList(u"L", D.Write("b.pdf", MakeDoc({})));
  EXPECT_EQ(E.MergeFileList(u"L", D.Name("out.pdf")), 0);
  EXPECT_FALSE(fs::exists(D.Path() / "out.pdf"));
}

TEST(TZembraFileListsTest, FastMergeReportsEveryFile) {
  TDir D;
  TTestEngine E;
  E.AddToFileList(u"L", D.Write("a.pdf", MakeDoc({.Label = "A", .Pages = 2})));
  E.AddToFileList(u"L", D.Name("missing.pdf"));
  // Three kinds of bad input follow the good one: a missing file, an encrypted one, and one with a
  // valid header but no document. The last two share a message.
  E.AddToFileList(u"L", D.Write("enc.pdf", EncryptedCopy(MakeDoc({}), "u", "o")));
  E.AddToFileList(u"L", D.Write("bad.pdf", "%PDF-1.4\nnothing here\n"));
  E.AddToFileList(u"L", D.Write("b.pdf", MakeDoc({.Label = "B"})));
  // Unlike MergeFileList, a bad file is passed over and the merge goes on. The result counts the
  // two files that were merged, not the five listed.
  EXPECT_EQ(E.MergeFileListFast(u"L", D.Name("out.pdf")), 2);
  const std::vector<WideString> Expected = {u"File merged successfully, 2 pages", u"File does not exist",
                                            u"File is encrypted or may be corrupt",
                                            u"File is encrypted or may be corrupt", u"File merged successfully, 1 page"};
  // The report is a file list of its own, named after the merged list with Result appended, and
  // has one entry for each input in the same order.
  ASSERT_EQ(E.FileListCount(u"LResult"), 5);
  for (int32_t I = 0; I < 5; ++I) EXPECT_EQ(E.FileListItem(u"LResult", I + 1), Expected[static_cast<size_t>(I)]);
  EXPECT_EQ(PageTexts(E, D.Name("out.pdf"), 3), (std::vector<std::string>{"A-1", "A-2", "B-1"}));
}

TEST(TZembraFileListsTest, MergingLoadedDocumentsTakesThePagesAndClosesTheOther) {
  TTestEngine E;
  // A document can't be merged into itself, and 0 is no document ID; both are refused and leave
  // the selection usable for what follows.
  EXPECT_EQ(E.MergeDocument(E.SelectedDocument()), 0);
  EXPECT_EQ(E.MergeDocument(0), 0);
  const int32_t First = E.GetDocumentID(1);
  const int32_t Other = E.NewDocument();
  // Merging goes into the selected document, so First is selected again before Other is given as
  // the source. Other's ID is invalid afterwards, since the merge closes it.
  E.SelectDocument(First);
  EXPECT_EQ(E.MergeDocument(Other), 1);
  EXPECT_EQ(E.DocumentCount(), 1);
  EXPECT_EQ(TZembraTestAccess::DocumentFromID(E, Other), nullptr);
  EXPECT_EQ(TZembraTestAccess::State(E).SelDoc->PageCount(), 2);
  auto* Info = TZembraTestAccess::State(E).SelDoc->Trailer()->DictFor("Info");
  ASSERT_NE(Info, nullptr);
  auto* Producer = Info->StringFor("Producer");
  ASSERT_NE(Producer, nullptr);
  EXPECT_EQ(Producer->AsTextString(), E.DefaultProducer());
}

// ---------------------------------------------------------------------------
// Page extraction

TEST(TZembraFileListsTest, ExtractedPagesFollowTheRangeList) {
  TDir D;
  const std::string Plain = MakeDoc({.Label = "P", .Pages = 9, .Outlines = {"first"}, .Info = "Nine"});
  const WideString FPlain = D.Write("plain.pdf", Plain);
  const WideString FEnc = D.Write("enc.pdf", EncryptedCopy(Plain, "user", "owner"));
  struct TCase {
    const char16_t* Range;
    std::vector<std::string> Pages;  // empty: 412
  };
  // The list is followed literally: "5,1-3,3" gives 5, then 1 to 3, then 3 again. A falling range
  // runs backwards, blanks are ignored, an unreadable part such as x is skipped, and 8-12 stops at
  // the last page, 9. It is an error only when no page is left, as with 0, abc or an empty list.
  const TCase Cases[] = {
      {u"5,1-3,3", {"P-5", "P-1", "P-2", "P-3", "P-3"}},
      {u"9-7", {"P-9", "P-8", "P-7"}},
      {u"2,2", {"P-2", "P-2"}},
      {u"1, 4 - 5,x", {"P-1", "P-4", "P-5"}},
      {u"8-12", {"P-8", "P-9"}},
      {u"abc", {}},
      {u"0", {}},
      {u"", {}},
  };
  // The same ranges run on the plain file and on the encrypted one with either password, as the
  // page order must not depend on how the file was opened.
  for (const auto& [File, Password] : {std::pair{FPlain, u""}, std::pair{FEnc, u"user"}, std::pair{FEnc, u"owner"}}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(WideToUTF8(C.Range));
      TTestEngine E;
      const WideString Out = D.Name("out.pdf");
      // Removes the result of the case before, or the check that a refused range writes nothing
      // would find the old file.
      fs::remove(D.Path() / "out.pdf");
      const int32_t R = E.ExtractFilePages(File, Password, Out, C.Range);
      if (C.Pages.empty()) {
        EXPECT_EQ(R, 0);
        EXPECT_EQ(E.LastErrorCode(), zePageRange);
        EXPECT_FALSE(fs::exists(D.Path() / "out.pdf"));
        continue;
      }
      ASSERT_EQ(R, 1);
      EXPECT_EQ(E.LastErrorCode(), zeNoError);
      const auto N = static_cast<int32_t>(C.Pages.size());
      // Read back with the password of the input, so the encrypted output has to accept it too.
      EXPECT_EQ(PageTexts(E, Out, N, Password), C.Pages);
      TOpened O(D.Read("out.pdf"));
      EXPECT_EQ(O.Doc.PageCount(), N);
      EXPECT_EQ(O.Reader.IsEncrypted(), File == FEnc);
    }
  }
}

TEST(TZembraFileListsTest, EncryptedExtractionNeedsAPasswordAndKeepsTheSecurity) {
  TDir D;
  const std::string Plain = MakeDoc({.Label = "P", .Pages = 3, .Info = "Secret title"});
  const WideString FEnc = D.Write("enc.pdf", EncryptedCopy(Plain, "user", "owner"));
  TTestEngine E;
  // A wrong password has a code of its own and is told apart from a damaged file; reading page
  // content reports the same one with an empty string.
  EXPECT_EQ(E.ExtractFilePages(FEnc, u"wrong", D.Name("out.pdf"), u"1"), 0);
  EXPECT_EQ(E.LastErrorCode(), zeWrongPassword);
  EXPECT_EQ(E.ExtractFilePageContentToString(FEnc, u"wrong", 1), "");
  EXPECT_EQ(E.LastErrorCode(), zeWrongPassword);
  ASSERT_EQ(E.ExtractFilePages(FEnc, u"owner", D.Name("out.pdf"), u"3,1"), 1);
  // The output opens with the same passwords and shows the same permissions.
  const std::string Out = D.Read("out.pdf");
  // Both passwords are tried on the output itself, and the title must be readable with either.
  for (const char* Pw : {"user", "owner"}) {
    TMemoryStream S(Out);
    TSmartPDFReader R(&S);
    TSmartPDFInfo Info(&R, Pw, true);
    EXPECT_FALSE(Info.Crypt->Password().empty()) << Pw;
    EXPECT_EQ(Info.SecurityInfo(0), "1");
    EXPECT_EQ(Info.GetInfoValue("Title"), u"Secret title");
  }
  TMemoryStream S(Out), SIn(D.Read("enc.pdf"));
  TSmartPDFReader R(&S), RIn(&SIn);
  TSmartPDFInfo Info(&R, "user", true), InfoIn(&RIn, "user", true);
  EXPECT_FALSE(Info.IsOwnerPassword());
  // Compares the security items of output and input one by one, opened with the same user
  // password, so a change of permissions or key length on the way would show.
  for (int32_t Item = 0; Item <= 13; ++Item) EXPECT_EQ(Info.SecurityInfo(Item), InfoIn.SecurityInfo(Item)) << Item;
  EXPECT_EQ(PageTexts(E, D.Name("out.pdf"), 2, u"user"), (std::vector<std::string>{"P-3", "P-1"}));
}

TEST(TZembraFileListsTest, ExtractionWritesLengthsInPlaceAndCompressesPlainData) {
  TDir D;
  std::string Text = "BT /F1 12 Tf 72 720 Td (X-1) Tj ET\n";
  while (Text.size() < 2000) Text += "% padding that compresses well\n";
  std::string Xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>";
  while (Xmp.size() < 1000) Xmp += "<rdf:Description/>\n";
  // Seven objects, numbered as added. The content, 4, takes its length from object 5, and the
  // metadata is 7.
  fixtures::TPDFBuilder B;
  B.Add("<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R >>");
  B.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  B.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
        " /Resources << /Font << /F1 6 0 R >> >> >>");
  B.Add("<< /Length 5 0 R >>\nstream\n" + Text + "\nendstream");
  // Counts the text alone; the line feed before endstream is not part of the data.
  B.Add(std::to_string(Text.size()));
  B.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  B.Add(fixtures::TPDFBuilder::Stream(Xmp, " /Type /Metadata /Subtype /XML"));
  const std::string Plain = B.Build(1);
  const WideString FPlain = D.Write("plain.pdf", Plain);
  const WideString FEnc = D.Write("enc.pdf", EncryptedCopy(Plain, "user", "owner"));
  for (const WideString& File : {FPlain, FEnc}) {
    const bool Encrypted = File == FEnc;
    SCOPED_TRACE(Encrypted ? "encrypted" : "plain");
    TTestEngine E;
    ASSERT_EQ(E.ExtractFilePages(File, Encrypted ? u"user" : u"", D.Name("out.pdf"), u"1"), 1);
    EXPECT_EQ(PageTexts(E, D.Name("out.pdf"), 1, Encrypted ? u"user" : u""), (std::vector<std::string>{"X-1"}));
    const std::string Out = D.Read("out.pdf");
    // The length is written in the stream's dictionary, and its object is
    // left behind.
    EXPECT_EQ(Out.find("\n5 0 obj"), std::string::npos);
    TOpened O(Out);
    TPDFStructure S;
    // Extraction keeps the object numbers, so the content is still 4, whereas a merge numbers
    // anew.
    auto* Content = AsStream(O.Reader.GetObject(4, &S));
    ASSERT_NE(Content, nullptr);
    EXPECT_EQ(Content->Dictionary()->RefFor("Length"), nullptr);
    EXPECT_EQ(Content->Dictionary()->IntegerFor("Length", -1), static_cast<int32_t>(Content->Stream().size()));
    if (Encrypted) {
      // Cipher text is copied as it is.
      EXPECT_FALSE(Content->Dictionary()->Has("Filter"));
      // RC4 does not change the length, so equal sizes show that the data was neither compressed
      // nor padded. Compressing it would be pointless, as cipher text has no patterns left.
      EXPECT_EQ(Content->Stream().size(), Text.size());
    } else {
      // Plain data is compressed on the way; metadata stays readable.
      EXPECT_EQ(Content->GetDecodedStream(), Text);
      EXPECT_LT(Content->Stream().size(), Text.size() / 2);
      // The metadata must appear in the output word for word, so that programs can find it without
      // decoding streams.
      EXPECT_NE(Out.find(Xmp), std::string::npos);
    }
  }
}

TEST(TZembraFileListsTest, ExtractionErrors) {
  TDir D;
  TTestEngine E;
  // A file that can't be opened and one that isn't a PDF have different codes, for extraction as
  // for merging.
  EXPECT_EQ(E.ExtractFilePages(D.Name("missing.pdf"), u"", D.Name("out.pdf"), u"1"), 0);
  EXPECT_EQ(E.LastErrorCode(), zeInputUnreadable);
  EXPECT_EQ(E.ExtractFilePages(D.Write("bad.pdf", "garbage"), u"", D.Name("out.pdf"), u"1"), 0);
  EXPECT_EQ(E.LastErrorCode(), zeInputNotPDF);
  EXPECT_EQ(E.ExtractFilePageContentToString(D.Name("missing.pdf"), u"", 1), "");
  EXPECT_EQ(E.LastErrorCode(), zeInputUnreadable);
  // The input is the only file present, so neither failed call created out.pdf.
  EXPECT_EQ(D.Entries(), (std::vector<std::string>{"bad.pdf"}));
}

}  // namespace
}  // namespace zembra
