// TPDFDocument: embedded files in the catalog's name tree (made from files,
// attached, read, edited, removed) and saving them into a folder, whose
// names from the document never lead outside it.
#include "pdf/document/PDFEmbeddedFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFDocumentFixtures.h"
#include "pdf/document/PDFObjectAccess.h"

using namespace zembra;
namespace fs = std::filesystem;

namespace {

// Each object owns one folder and deletes it with its contents at the end, so a path under Dir is
// good just while the object lives. The tests declare it before their TDoc, so the document is
// destroyed first and its source files after it.
class TScratch {
 public:
  TScratch() {
    // The process id keeps test programs running side by side apart, and the counter keeps folders
    // within one process apart: process 4242 makes embedded-4242-1, then embedded-4242-2.
    Dir = fs::temp_directory_path() / ("embedded-" + std::to_string(::getpid()) + "-" + std::to_string(++Count));
    fs::create_directories(Dir);
  }
  ~TScratch() {
    // With an error code a failed removal is ignored. The overload without one could throw, and an
    // exception leaving a destructor ends the whole test program.
    std::error_code E;
    fs::remove_all(Dir, E);
  }
  std::string Write(const std::string& AName, const std::string& AData) {
    const fs::path P = Dir / AName;
    // The unnamed stream closes at the end of this statement, so the data is on disk before the
    // path is handed to code that opens the file.
    std::ofstream(P, std::ios::binary) << AData;
    return P.string();
  }
  // A file that can't be opened reads as an empty string, so comparing the result with non-empty
  // text also proves that the file exists.
  static std::string Read(const fs::path& P) {
    std::ifstream In(P, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }
  fs::path Dir;
  static inline int Count = 0;
};

class TDoc {
 public:
  TDoc() { Doc.CreateBlank(); }
  // Embeds AData under ATitle as file AName (base name stored).
  TPDFIndRef* Embed(TScratch& AScratch, const std::string& ATitle, const std::string& AName,
                    const std::string& AData, const char* AMIME = "text/plain") {
    // Embedding takes two steps: the specification is made from the file first, and the title is
    // given when it is attached. The checks are EXPECT because ASSERT returns without a value and
    // can't be used in a function that returns one.
    TPDFIndRef* Spec = Doc.MakeEmbeddedFileSpec(UTF8ToWide(AScratch.Write(AName, AData)), AMIME);
    EXPECT_NE(Spec, nullptr);
    EXPECT_TRUE(Doc.AttachFile(ATitle, Spec));
    return Spec;
  }
  TPDFDocument Doc;
};

TEST(PDFEmbeddedFiles, SpecificationHoldsTheBytesSizeDatesAndType) {
  TScratch S;
  TDoc D;
  std::string Data = "0123456789";
  TPDFIndRef* Spec = D.Doc.MakeEmbeddedFileSpec(UTF8ToWide(S.Write("ten.txt", Data)), "text/plain");
  ASSERT_NE(Spec, nullptr);
  TPDFDictionary* Dict = FollowDict(Spec);
  ASSERT_NE(Dict, nullptr);
  EXPECT_EQ(Dict->NameFor("Type"), "Filespec");
  TPDFString* UF = AsString(Dict->EntryFor("UF"));
  ASSERT_NE(UF, nullptr);
  // The file's own name: the folders it came from stay out of the document.
  EXPECT_EQ(UF->AsTextString(), u"ten.txt");
  EXPECT_EQ(AsString(Dict->EntryFor("F"))->AsString(), "ten.txt");
  TPDFStream* File = Dict->DictFor("EF")->StreamFor("F");
  ASSERT_NE(File, nullptr);
  // The bytes are stored compressed, so the stream's stored length is not the file's length. Size
  // below counts the 10 bytes before compression.
  EXPECT_EQ(File->Dictionary()->NameFor("Filter"), "FlateDecode");
  EXPECT_EQ(File->Dictionary()->NameFor("Subtype"), "text/plain");
  EXPECT_EQ(File->GetDecodedStream(), Data);
  TPDFDictionary* Params = File->Dictionary()->DictFor("Params");
  ASSERT_NE(Params, nullptr);
  EXPECT_EQ(IntOf(Params->EntryFor("Size"), -1), 10);
  TPDFString* Mod = AsString(Params->EntryFor("ModDate"));
  ASSERT_NE(Mod, nullptr);
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  // Just the century is checked, as the file's time differs with each run.
  EXPECT_EQ(Mod->AsString().rfind("D:20", 0), 0u) << Mod->AsString();
  // A missing file, or a folder, adds nothing.
  const int32_t Before = D.Doc.ObjCount();
  EXPECT_EQ(D.Doc.MakeEmbeddedFileSpec(UTF8ToWide((S.Dir / "missing").string()), "x/y"), nullptr);
  EXPECT_EQ(D.Doc.MakeEmbeddedFileSpec(UTF8ToWide(S.Dir.string()), "x/y"), nullptr);
  EXPECT_EQ(D.Doc.ObjCount(), Before);
}

TEST(PDFEmbeddedFiles, AttachKeepsTitlesUniqueAndSorted) {
  TScratch S;
  TDoc D;
  EXPECT_EQ(D.Doc.EmbeddedFileCount(), 0);
  // Indexes run from 1 to the count. With no files, 1 is already past the end and gives null, not
  // an error.
  EXPECT_EQ(D.Doc.GetEmbeddedFile(1), nullptr);
  // The files go in as b, a, c, so the order checked below can't come from the order of attaching.
  TPDFIndRef* B = D.Embed(S, "b.txt", "b.txt", "bee");
  EXPECT_FALSE(D.Doc.AttachFile("b.txt", B)) << "a title already there";
  EXPECT_FALSE(D.Doc.AttachFile("x", nullptr));
  D.Embed(S, "a.txt", "a.txt", "ay");
  D.Embed(S, "c.txt", "c.txt", "cee");
  ASSERT_EQ(D.Doc.EmbeddedFileCount(), 3);
  // Keys in byte order, so that readers that search the tree find them.
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(1, 5), u"a.txt");
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(2, 5), u"b.txt");
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(3, 5), u"c.txt");
  EXPECT_EQ(D.Doc.GetEmbeddedFileContentToString(2), "bee");
  // Adding a.txt moved this file from index 1 to 2, but its object number stayed. Code that must
  // remember a file across changes should hold the reference, not the index.
  EXPECT_EQ(D.Doc.GetEmbeddedFile(2)->ObjNum, B->ObjNum);
  EXPECT_EQ(D.Doc.GetEmbeddedFile(4), nullptr);
  EXPECT_EQ(D.Doc.GetEmbeddedFileContentToString(0), "");
}

TEST(PDFEmbeddedFiles, PropertiesReadAndWrite) {
  TScratch S;
  TDoc D;
  D.Embed(S, "t", "f.bin", "12345", "application/octet-stream");
  // Tags: 1 name, 2 type, 3/4 dates, 5 title, 6 size, 7 description.
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(1, 2), u"application/octet-stream");
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(1, 3).substr(0, 4), u"D:20");
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(1, 7), u"");
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(1, 9), u"");
  // Numbers have a tag set of their own: 5 and 6 both give the length of "12345", although 5 is
  // the title when read as a string. A tag that has no number gives 0.
  EXPECT_EQ(D.Doc.GetEmbeddedFileIntProperty(1, 5), 5);
  EXPECT_EQ(D.Doc.GetEmbeddedFileIntProperty(1, 6), 5);
  EXPECT_EQ(D.Doc.GetEmbeddedFileIntProperty(1, 1), 0);

  EXPECT_TRUE(D.Doc.SetEmbeddedFileStrProperty(1, 1, u"r\u00e9sum\u00e9.bin"));
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(1, 1), u"r\u00e9sum\u00e9.bin");
  // The setter answers whether something changed, so false can mean "already so" as well as
  // "refused".
  EXPECT_FALSE(D.Doc.SetEmbeddedFileStrProperty(1, 1, u"r\u00e9sum\u00e9.bin")) << "unchanged";
  // The euro sign lies outside Latin-1, so a text store that kept one byte per character by
  // cutting the code would fail here.
  EXPECT_TRUE(D.Doc.SetEmbeddedFileStrProperty(1, 7, u"Notes \u20ac"));
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(1, 7), u"Notes \u20ac");
  EXPECT_TRUE(D.Doc.SetEmbeddedFileStrProperty(1, 2, u"text/csv"));
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(1, 2), u"text/csv");
  EXPECT_TRUE(D.Doc.SetEmbeddedFileStrProperty(1, 4, u"D:20240102030405Z"));
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(1, 4), u"D:20240102030405Z");
  EXPECT_FALSE(D.Doc.SetEmbeddedFileStrProperty(1, 6, u"9"));
  EXPECT_FALSE(D.Doc.SetEmbeddedFileStrProperty(2, 7, u"x")) << "no such file";
}

TEST(PDFEmbeddedFiles, RetitlingMovesTheFileToItsNewPlace) {
  TScratch S;
  TDoc D;
  D.Embed(S, "a", "a.txt", "A");
  D.Embed(S, "m", "m.txt", "M");
  EXPECT_FALSE(D.Doc.SetEmbeddedFileStrProperty(1, 5, u"a")) << "same title";
  // The title is the key in the name tree. Taking over a key in use would leave two files under
  // one name or drop one, so the call is refused and both files stay.
  EXPECT_FALSE(D.Doc.SetEmbeddedFileStrProperty(1, 5, u"m")) << "another file's title";
  EXPECT_EQ(D.Doc.EmbeddedFileCount(), 2);
  // Going from a to z changes the sort order, so the entry moves behind m. Index 1 now means a
  // different file, and a caller in a loop must look its index up again.
  EXPECT_TRUE(D.Doc.SetEmbeddedFileStrProperty(1, 5, u"z"));
  ASSERT_EQ(D.Doc.EmbeddedFileCount(), 2);
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(1, 5), u"m");
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(2, 5), u"z");
  // The content has to travel with the title: this is still the file that was first attached as a.
  EXPECT_EQ(D.Doc.GetEmbeddedFileContentToString(2), "A");
}

TEST(PDFEmbeddedFiles, RemoveEmptiesTheStreamAndDropsTheEntry) {
  TScratch S;
  TDoc D;
  D.Embed(S, "a", "a.txt", "A");
  TPDFIndRef* B = D.Embed(S, "b", "b.txt", "B");
  // The stream is fetched before the removal, since afterwards the index no longer leads to it.
  // The stream object itself outlives its entry, which lets the test look at it below.
  TPDFStream* File = FollowDict(B)->DictFor("EF")->StreamFor("F");
  EXPECT_FALSE(D.Doc.RemoveEmbeddedFile(3));
  EXPECT_TRUE(D.Doc.RemoveEmbeddedFile(2));
  EXPECT_EQ(File->Stream(), "");
  EXPECT_EQ(D.Doc.EmbeddedFileCount(), 1);
  EXPECT_EQ(D.Doc.GetEmbeddedFileStrProperty(1, 5), u"a");
}

TEST(PDFEmbeddedFiles, ReadsTreesWithKidsAndFallsBackToF) {
  using docfix::BuildPDF;
  std::vector<docfix::TObj> Objs = docfix::SimplePages({""});
  // This replaces the fixture's first object, which must be the catalog numbered 1 that /Root
  // names below. The new text keeps the page tree at object 2 and adds the name tree.
  Objs[0].Body = "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 100 0 R >> >>";
  // The root holds no names, just two leaves. Indexes run on across them: a and b are 1 and 2 from
  // the first leaf, c is 3 from the second.
  Objs.push_back({100, "<< /Kids [101 0 R 102 0 R] >>"});
  Objs.push_back({101, "<< /Limits [(a) (b)] /Names [(a) 110 0 R (b) 111 0 R] >>"});
  Objs.push_back({102, "<< /Limits [(c) (c)] /Names [(c) 112 0 R] >>"});
  Objs.push_back({110, "<< /Type /Filespec /F (plain.txt) /EF << /F 120 0 R >> /Desc (About) >>"});
  // /UF is present but is a number. It still hides /F: the fallback is for a missing /UF, not for
  // one of the wrong type.
  Objs.push_back({111, "<< /Type /Filespec /UF 5 /F (ignored.txt) >>"});
  // An entry whose value is no specification still counts and keeps its title, so the indexes of
  // the other files don't depend on how sound it is.
  Objs.push_back({112, "(not a dictionary)"});
  Objs.push_back({120, "<< /Length 5 /Params << /Size 5 >> >>\nstream\nhello\nendstream"});
  TPDFDocument Doc;
  ASSERT_EQ(Doc.LoadFromString(BuildPDF(Objs, "/Root 1 0 R"), u""), lrOkay);
  ASSERT_EQ(Doc.EmbeddedFileCount(), 3);
  WideString Name, Title, Desc;
  ASSERT_NE(Doc.GetEmbeddedFileStream(1, Name, Title, Desc), nullptr);
  EXPECT_EQ(Name, u"plain.txt");
  EXPECT_EQ(Title, u"a");
  EXPECT_EQ(Desc, u"About");
  EXPECT_EQ(Doc.GetEmbeddedFileContentToString(1), "hello");
  // There is no /EF here, so no stream comes back, yet the name and title are filled in. Name
  // still held plain.txt from the call before, so the empty result proves that it was overwritten.
  EXPECT_EQ(Doc.GetEmbeddedFileStream(2, Name, Title, Desc), nullptr);
  EXPECT_EQ(Name, u"") << "a /UF that is no string gives no name";
  EXPECT_EQ(Title, u"b");
  EXPECT_EQ(Doc.GetEmbeddedFileStream(3, Name, Title, Desc), nullptr);
  EXPECT_EQ(Title, u"c");
}

TEST(PDFEmbeddedFiles, SavingIntoAFolderStaysInsideIt) {
  TScratch S;
  const WideString Folder = UTF8ToWide(S.Dir.string());
  // The last part of the name is kept, with slash and backslash both taken as separators whatever
  // the platform, so C:\Windows\evil.dll gives evil.dll. When that part is empty, a dot or two
  // dots, there is no file to name and the result is empty.
  struct TCase {
    const char16_t* Name;
    const char16_t* Expected;  // empty: refused
  } Cases[] = {
      {u"plain.txt", u"plain.txt"},
      {u"../../escape.txt", u"escape.txt"},
      {u"/etc/passwd", u"passwd"},
      {u"C:\\Windows\\evil.dll", u"evil.dll"},
      {u"dir/", u""},
      {u"..", u""},
      {u".", u""},
      {u"", u""},
  };
  for (const TCase& C : Cases) {
    const WideString Got = EmbeddedFileTargetName(Folder, C.Name);
    if (*C.Expected == 0)
      EXPECT_EQ(Got, u"") << WideToUTF8(C.Name);
    else
      EXPECT_EQ(Got, Folder + u"/" + C.Expected) << WideToUTF8(C.Name);
  }

  TDoc D;
  D.Embed(S, "t1", "src1", "first");
  D.Embed(S, "t2", "src2", "second");
  D.Embed(S, "t3", "src3", "third");
  // The hostile names are set after embedding, because a real source file could not carry a name
  // such as ../outside.txt.
  ASSERT_TRUE(D.Doc.SetEmbeddedFileStrProperty(1, 1, u"../outside.txt"));
  ASSERT_TRUE(D.Doc.SetEmbeddedFileStrProperty(2, 1, u"link.txt"));
  ASSERT_TRUE(D.Doc.SetEmbeddedFileStrProperty(3, 1, u".."));
  // The target is one level below the scratch folder, so a name that climbed out with ../ would
  // land where the test can see it.
  const fs::path Out = S.Dir / "out";
  fs::create_directories(Out);
  const fs::path Victim = S.Dir / "victim.txt";
  S.Write("victim.txt", "keep");
  fs::create_symlink(Victim, Out / "link.txt");

  WideString Written;
  ASSERT_TRUE(SaveEmbeddedFileToFolder(D.Doc, 1, UTF8ToWide(Out.string()), Written));
  EXPECT_EQ(Written, UTF8ToWide((Out / "outside.txt").string()));
  EXPECT_EQ(TScratch::Read(Out / "outside.txt"), "first");
  EXPECT_FALSE(fs::exists(S.Dir / "outside.txt"));
  // A link in the folder is never written through.
  EXPECT_FALSE(SaveEmbeddedFileToFolder(D.Doc, 2, UTF8ToWide(Out.string()), Written));
  EXPECT_EQ(TScratch::Read(Victim), "keep");
  // The link must also survive as a link. Replacing it with a regular file would spare the victim
  // but still change what was in the folder.
  EXPECT_TRUE(fs::is_symlink(Out / "link.txt"));
  EXPECT_FALSE(SaveEmbeddedFileToFolder(D.Doc, 3, UTF8ToWide(Out.string()), Written));
  EXPECT_FALSE(SaveEmbeddedFileToFolder(D.Doc, 1, UTF8ToWide((S.Dir / "none").string()), Written));
  // Nothing but the one file (and the link) is left in the folder: no
  // temporary files.
  int Entries = 0;
  for ([[maybe_unused]] const auto& E : fs::directory_iterator(Out)) ++Entries;
  EXPECT_EQ(Entries, 2);
}

}  // namespace
