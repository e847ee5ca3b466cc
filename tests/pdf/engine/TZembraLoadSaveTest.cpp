// Loading documents into the engine and writing the selected one out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFDocumentFixtures.h"
#include "pdf/engine/TZembra.h"
#include "TZembraTestEngine.h"

namespace zembra {
namespace {

using test::TTestEngine;
namespace fs = std::filesystem;

// Exercises loading from strings, streams and files, probing a file without keeping it, and saving
// to the same kinds of target. Inputs are built in memory by small helpers and damaged on purpose
// where a test needs it. A successful load adds a document and selects it, so later checks through
// State(...).SelDoc see the newest one; a failed load must leave both count and selection alone.
// Many tests plant an unrelated error code before a call, so that a code left over from earlier
// cannot pass for the call's own answer.
ByteString ThreePages() { return docfix::BuildPDF(docfix::SimplePages({"", "", ""}), "/Root 1 0 R"); }

// A one-page file encrypted with the user password "user" and the owner
// password "owner".
ByteString EncryptedFile() {
  // The file is made with TPDFDocument directly, without an engine. The check below is an EXPECT
  // because a gtest ASSERT returns without a value and cannot be used in a function that returns
  // one.
  TPDFDocument Doc;
  Doc.CreateBlank();
  EXPECT_TRUE(Doc.Encrypt("owner", "user", es128Bit, {ppCanPrint}, {}));
  return Doc.SaveToString();
}

// Adds nothing to its base; it gives these tests their own suite name while they share the engine
// FEngine and the folder FDir with its Path, Write and Read helpers.
class TLoadSaveTest : public test::TEngineFileTest {};

// ---------------------------------------------------------------------------
// Loading

TEST_F(TLoadSaveTest, LoadedDocumentIsAddedAndSelected) {
  const int32_t First = FEngine.SelectedDocument();
  // Plants a failure code, so the zeNoError below proves that a successful load clears it.
  TZembraTestAccess::SetErrorCode(FEngine, zeInputUnreadable);
  ASSERT_EQ(FEngine.LoadFromString(ThreePages(), u""), 1);
  EXPECT_EQ(FEngine.LastErrorCode(), zeNoError);
  EXPECT_EQ(FEngine.DocumentCount(), 2);
  EXPECT_NE(FEngine.SelectedDocument(), First);
  // The engine starts with one document and the loaded one goes to the end of the list, so its
  // position is 2.
  EXPECT_EQ(FEngine.SelectedDocument(), FEngine.GetDocumentID(2));
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->PageCount(), 3);
}

TEST_F(TLoadSaveTest, FailedLoadsAddNothing) {
  const ByteString Encrypted = EncryptedFile();
  struct TCase {
    const char* Name;
    ByteString Bytes;
    std::u16string Password;
    int32_t Code;
  };
  const TCase Cases[] = {
      {"empty", "", u"", zeInputUnreadable},
      {"not a PDF", "hello, world\n", u"", zeInputUnreadable},
      {"header only", "%PDF-1.4\n%%EOF\n", u"", zeInputUnreadable},
      {"wrong password", Encrypted, u"guess", zeWrongPassword},
      {"no password", Encrypted, u"", zeWrongPassword},
  };
  const int32_t Selected = FEngine.SelectedDocument();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(FEngine.LoadFromString(C.Bytes, C.Password), 0);
    EXPECT_EQ(FEngine.LastErrorCode(), C.Code);
    // The same bytes go in a second time through a stream, since both ways in must give the same
    // result and code.
    TMemoryStream Stream(C.Bytes);
    EXPECT_EQ(FEngine.LoadFromStream(Stream, C.Password), 0);
    EXPECT_EQ(FEngine.LastErrorCode(), C.Code);
    // Still 1 after every case: no failed load leaves a half-read document behind, and the
    // selection does not move.
    EXPECT_EQ(FEngine.DocumentCount(), 1);
    EXPECT_EQ(FEngine.SelectedDocument(), Selected);
  }
}

TEST_F(TLoadSaveTest, EncryptedFileOpensWithEitherPassword) {
  const ByteString Encrypted = EncryptedFile();
  for (const std::u16string Password : {u"user", u"owner"}) {
    ASSERT_EQ(FEngine.LoadFromString(Encrypted, Password), 1);
    EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->PageCount(), 1);
  }
  // One document from the start and one for each password make 3; loading the same bytes twice
  // does not merge them.
  EXPECT_EQ(FEngine.DocumentCount(), 3);
}

TEST_F(TLoadSaveTest, LoadFromStreamReadsFromItsPosition) {
  const ByteString Junk = "not part of the file";
  TMemoryStream Stream(Junk + ThreePages());
  // The stream is placed just behind the 20 bytes of junk. Offsets inside the file count from its
  // own header, so the load has to treat the current position as the start.
  Stream.SetPosition(static_cast<int64_t>(Junk.size()));
  ASSERT_EQ(FEngine.LoadFromStream(Stream, u""), 1);
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->PageCount(), 3);
}

TEST_F(TLoadSaveTest, LoadFromFile) {
  Write("three.pdf", ThreePages());
  ASSERT_EQ(FEngine.LoadFromFile(Path("three.pdf"), u""), 1);
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->PageCount(), 3);
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->SourceFileName, Path("three.pdf"));
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->SourceFileSize, ThreePages().size());

  // A missing file, or a folder, fails with its own code.
  TZembraTestAccess::SetErrorCode(FEngine, zeSaveToStringEmpty);
  // The planted code has to give way to zeInputNotFound, and the count stays at 2: the initial
  // document and three.pdf.
  EXPECT_EQ(FEngine.LoadFromFile(Path("missing.pdf"), u""), 0);
  EXPECT_EQ(FEngine.LastErrorCode(), zeInputNotFound);
  EXPECT_EQ(FEngine.DocumentCount(), 2);

  // Once a file can be opened, its contents decide the code, just as when loading from a string:
  // unreadable for garbage, wrong password for a locked file.
  Write("bad.pdf", "%PDF-1.4\ngarbage");
  EXPECT_EQ(FEngine.LoadFromFile(Path("bad.pdf"), u""), 0);
  EXPECT_EQ(FEngine.LastErrorCode(), zeInputUnreadable);
  Write("locked.pdf", EncryptedFile());
  EXPECT_EQ(FEngine.LoadFromFile(Path("locked.pdf"), u"nope"), 0);
  EXPECT_EQ(FEngine.LastErrorCode(), zeWrongPassword);
  EXPECT_EQ(FEngine.DocumentCount(), 2);
}

// The probe answers what LoadFromFile answers (result and code) for every
// kind of file, while adding no document: it reads the file where it lies in
// blocks, so the cases are files whose objects straddle blocks, files with
// bytes before their header, tables that must be rebuilt (an /Encrypt found
// only by the repair among them) and damaged files.
TEST_F(TLoadSaveTest, ProbeAnswersAsLoadFromFileWithoutAddingTheDocument) {
  // Replaces the number after the last "startxref" with 9, so "startxref\n1234\n" becomes
  // "startxref\n9\n". The 10 skips the word and its newline. The objects are untouched, but the
  // table is no longer found where the file says, so it has to be rebuilt.
  auto BreakStartXRef = [](ByteString ABytes) {
    const size_t At = ABytes.rfind("startxref");
    ABytes.replace(At + 10, ABytes.find('\n', At + 10) - At - 10, "9");
    return ABytes;
  };
  // Changes the last digit of one table offset, 0000000015 to 0000000016, or a final 9 to 0. The
  // length stays the same, so every other offset remains right and only one object is looked for
  // in the wrong place.
  auto ShiftOneOffset = [](ByteString ABytes) {
    const size_t At = ABytes.find(" 00000 n", ABytes.find("xref\n0 ") + 30);
    ABytes[At - 1] = ABytes[At - 1] == '9' ? '0' : static_cast<char>(ABytes[At - 1] + 1);
    return ABytes;
  };
  std::vector<std::string> Big;
  // Each page holds a PDF comment of a different length, from 3000 to 23953 filler characters, so
  // objects begin at many different places within the blocks.
  for (int I = 0; I < 24; ++I) Big.push_back("% " + std::string(static_cast<size_t>(3000 + 911 * I), 'x') + "\n0 0 m");
  const ByteString Large = docfix::BuildPDF(docfix::SimplePages(Big), "/Root 1 0 R");
  ASSERT_GT(Large.size(), 100000u);
  std::vector<docfix::TObj> KidsLoop = docfix::SimplePages({"", ""});
  // Object 2 lists itself among its own kids, so a page walk that does not remember where it has
  // been would never end.
  KidsLoop[1].Body = "<< /Type /Pages /Kids [3 0 R 2 0 R 5 0 R] /Count 3 >>";
  std::vector<docfix::TObj> NoPages = docfix::SimplePages({""});
  // The tree node has no Kids and the page object below loses its Type, so neither the tree nor a
  // search by type leads to a page.
  NoPages[1].Body = "<< /Type /Pages /Count 1 >>";
  NoPages[2].Body = "<< /Parent 2 0 R >>";
  // The padded cases move the header around the edge of a 16384-byte block: after 16383 bytes its
  // first character ends one block and the rest opens the next; after 16385 it starts at the
  // second byte of a block.
  const std::vector<std::pair<const char*, ByteString>> Cases = {
      {"three pages", ThreePages()},
      {"large", Large},
      {"large after 1 byte", "\n" + Large},
      {"large after a block less one", std::string(16383, ' ') + Large},
      {"large after a block and one", std::string(16385, '%') + Large},
      {"encrypted", EncryptedFile()},
      {"encrypted, table rebuilt", BreakStartXRef(EncryptedFile())},
      {"table rebuilt", BreakStartXRef(Large)},
      {"one offset wrong", ShiftOneOffset(Large)},
      {"Kids loop", docfix::BuildPDF(KidsLoop, "/Root 1 0 R")},
      {"no page tree", docfix::BuildPDF(NoPages, "/Root 1 0 R")},
      {"truncated", Large.substr(0, 40000)},
      {"garbage", "%PDF-1.4\ngarbage"},
      {"not a PDF", "plain text"},
      {"empty", ""},
  };
  std::filesystem::create_directories(FDir / "folder.pdf");
  std::vector<std::string> Files{"missing.pdf", "folder.pdf"};
  for (size_t I = 0; I < Cases.size(); ++I) {
    Files.push_back("case" + std::to_string(I) + ".pdf");
    Write(Files.back(), Cases[I].second);
  }
  int Loaded = 0;
  for (const std::string& File : Files)
    for (const char16_t* Password : {u"", u"user", u"owner", u"nope"}) {
      // Finds the case's label from the file name: "case12.pdf" without its first four characters
      // is "12.pdf", and stoul stops at the dot, giving 12.
      SCOPED_TRACE(File + (File.rfind("case", 0) == 0 ? std::string(" ") + Cases[std::stoul(File.substr(4))].first
                                                      : std::string()));
      TTestEngine Loader, Prober;
      // Only the prober gets a planted code, so it must set its own answer, success included, to
      // match the loader.
      TZembraTestAccess::SetErrorCode(Prober, zeSaveToStringEmpty);
      const int32_t Load = Loader.LoadFromFile(Path(File), Password);
      const int32_t Probe = Prober.ProbeLoadFromFile(Path(File), Password);
      EXPECT_EQ(Probe, Load);
      EXPECT_EQ(Prober.LastErrorCode(), Loader.LastErrorCode());
      EXPECT_EQ(Prober.DocumentCount(), 1);
      // Load is 0 or 1, so the sum counts the loads that succeeded.
      Loaded += Load;
    }
  // Two engines that refused everything would also agree. Of the 68 pairs of file and password,
  // more than 20 must load for the comparison to mean something.
  EXPECT_GT(Loaded, 20);
}

// Every operation that opens a file by name answers a file that is not
// there, or a folder, with a code: a caller never reads a stale code or 0.
TEST_F(TLoadSaveTest, FilesThatCannotBeOpenedFailWithACode) {
  Write("good.pdf", ThreePages());
  std::filesystem::create_directories(FDir / "folder.pdf");
  const WideString Good = Path("good.pdf"), Out = Path("out.pdf");
  struct TCase {
    const char* Name;
    std::function<bool(TTestEngine&, const WideString&)> Run;  // true on success
    int32_t Missing;                                            // the code for a missing file
    int32_t Folder;                                             // the code for a folder
  };
  using E = TTestEngine;
  // The operations report success in different ways: 1, a handle other than 0, the number of files
  // merged or a string that is not empty. Each lambda turns that into one bool, so a single loop
  // can check them all.
  const TCase Cases[] = {
      {"LoadFromFile", [](E& En, const WideString& F) { return En.LoadFromFile(F, u"") == 1; }, zeInputNotFound,
       zeInputUnreadable},
      {"DAOpenFile", [](E& En, const WideString& F) { return En.DAOpenFile(F, u"") != 0; }, zeInputNotFound,
       zeInputNotFound},
      {"DAOpenFileReadOnly", [](E& En, const WideString& F) { return En.DAOpenFileReadOnly(F, u"") != 0; },
       zeInputNotFound, zeInputNotFound},
      {"AnalyseFile", [](E& En, const WideString& F) { return En.AnalyseFile(F, u"") == 1; }, zeInputUnreadable,
       zeInputUnreadable},
      {"GetFileMetadata",
       [](E& En, const WideString& F) { return !En.GetFileMetadata(F, u"").empty() || En.LastErrorCode() == 0; },
       zeInputUnreadable, zeInputUnreadable},
      {"EncryptFile", [&](E& En, const WideString& F) { 
         return En.EncryptFile(F, Out, u"o", u"u", 1, En.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1)) == 1;
       },
       zeInputUnreadable, zeInputUnreadable},
      {"DecryptFile", [&](E& En, const WideString& F) { return En.DecryptFile(F, Out, u"") == 1; },
       zeInputUnreadable, zeInputUnreadable},
      {"ExtractFilePages", [&](E& En, const WideString& F) { return En.ExtractFilePages(F, u"", Out, u"1") == 1; },
       zeInputUnreadable, zeInputUnreadable},
      {"ExtractFilePageContentToString",
       [](E& En, const WideString& F) {
         // An empty string alone does not show a failure. Code 0 counts as success here, so an
         // operation that fails without setting a code trips the EXPECT_FALSE in the loop.
         return !En.ExtractFilePageContentToString(F, u"", 1).empty() || En.LastErrorCode() == 0;
       },
       zeInputUnreadable, zeInputUnreadable},
      {"MergeFiles", [&](E& En, const WideString& F) { return En.MergeFiles(Good, F, Out) == 1; },
       zeInputUnreadable, zeInputUnreadable},
      {"MergeFileList",
       [&](E& En, const WideString& F) {
         // The good file comes first, so the failure arises on the second one, and even then no
         // output may be left behind.
         En.AddToFileList(u"L", Good);
         En.AddToFileList(u"L", F);
         return En.MergeFileList(u"L", Out) == 2;
       },
       zeInputUnreadable, zeInputUnreadable},
      {"MergeFileList of one",
       [&](E& En, const WideString& F) {
         // A list of one file has nothing to merge it with, yet the file must still be opened and
         // its failure reported.
         En.AddToFileList(u"L", F);
         return En.MergeFileList(u"L", Out) == 1;
       },
       zeInputUnreadable, zeInputUnreadable},
      {"MergeFileListFast of one",
       [&](E& En, const WideString& F) {
         En.AddToFileList(u"L", F);
         return En.MergeFileListFast(u"L", Out) == 1;
       },
       zeInputNotFound, zeInputNotFound},
      {"MergeFileListFast of one good",
       [&](E& En, const WideString& F) {
         En.AddToFileList(u"L", Good);
         En.AddToFileList(u"L", F);
         return En.MergeFileListFast(u"L", Out) == 2;
       },
       zeInputNotFound, zeInputNotFound},
  };
  for (const TCase& C : Cases)
    for (const auto& [What, File, Code] : {std::tuple{"missing", Path("missing.pdf"), C.Missing},
                                           std::tuple{"folder", Path("folder.pdf"), C.Folder}}) {
      // The lambdas append to list L, so each run needs a new engine; with a shared one, files
      // from earlier cases would still be in the list.
      TTestEngine En;
      TZembraTestAccess::SetErrorCode(En, zeSaveToStringEmpty);
      EXPECT_FALSE(C.Run(En, File)) << C.Name << ", " << What;
      EXPECT_EQ(En.LastErrorCode(), Code) << C.Name << ", " << What;
      // All cases write to the same out.pdf, so a file left by one of them would also show up as a
      // failure in those that follow.
      EXPECT_FALSE(std::filesystem::exists(FDir / "out.pdf")) << C.Name << ", " << What;
    }
  // No list, or an empty one, names nothing to merge.
  TTestEngine En;
  TZembraTestAccess::SetErrorCode(En, zeSaveToStringEmpty);
  EXPECT_EQ(En.MergeFileList(u"none", Out), 0);
  EXPECT_EQ(En.LastErrorCode(), zeInputNotFound);
  // Planted again because the call before has just left zeInputNotFound, the very code expected
  // next.
  TZembraTestAccess::SetErrorCode(En, zeSaveToStringEmpty);
  EXPECT_EQ(En.MergeFileListFast(u"none", Out), 0);
  EXPECT_EQ(En.LastErrorCode(), zeInputNotFound);
}

// Damaged files load or fail with 401, never hang or size memory by what
// they claim; what loads saves and loads again.
TEST_F(TLoadSaveTest, DamagedFilesLoadOrFailCleanly) {
  using docfix::BuildPDF;
  using docfix::SimplePages;
  std::vector<docfix::TObj> KidsLoop = SimplePages({"", ""});
  KidsLoop[1].Body = "<< /Type /Pages /Kids [3 0 R 2 0 R 5 0 R] /Count 3 >>";
  std::vector<docfix::TObj> HugeCount = SimplePages({""});
  // Claims 2147483647 pages, the largest signed 32-bit number, while listing one kid. Reserving
  // memory for the claim would be fatal.
  HugeCount[1].Body = "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>";
  std::vector<docfix::TObj> ParentLoop = SimplePages({""});
  // The page is its own parent, so a search upwards for inherited entries has to stop by itself.
  ParentLoop[2].Body = "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>";
  ByteString PrevLoop = ThreePages();
  const size_t XRef = PrevLoop.rfind("startxref");
  const ByteString XRefPos = PrevLoop.substr(XRef + 10, PrevLoop.find('\n', XRef + 10) - XRef - 10);
  // Gives the trailer a Prev that points back to its own table: if startxref says 500, "/Size"
  // becomes "/Prev 500 /Size". The text goes in behind the table, so the table's own offset stays
  // correct.
  PrevLoop.replace(PrevLoop.find("/Size"), 5, "/Prev " + XRefPos + " /Size");
  ByteString HugeObjNum = ThreePages();
  HugeObjNum.replace(HugeObjNum.find("xref\n0 "), 8, "xref\n2000000000 ");

  const std::pair<const char*, ByteString> Cases[] = {
      {"Kids loop", BuildPDF(KidsLoop, "/Root 1 0 R")},
      {"huge Count", BuildPDF(HugeCount, "/Root 1 0 R")},
      {"Parent loop", BuildPDF(ParentLoop, "/Root 1 0 R")},
      {"Prev loop", PrevLoop},
      {"huge object number", HugeObjNum},
      {"truncated", ThreePages().substr(0, 200)},
  };
  for (const auto& [Name, Bytes] : Cases) {
    SCOPED_TRACE(Name);
    // Read again on each pass, because a case that loads leaves two more documents in the engine:
    // the damaged one and its saved copy.
    const int32_t Count = FEngine.DocumentCount();
    // Either outcome is accepted, but a refusal must carry the unreadable code and add no
    // document.
    if (FEngine.LoadFromString(Bytes, u"") == 0) {
      EXPECT_EQ(FEngine.LastErrorCode(), zeInputUnreadable);
      EXPECT_EQ(FEngine.DocumentCount(), Count);
      continue;
    }
    // Each page needs an object of its own, so a page count above the object count would mean that
    // a false Count was believed or a loop was counted more than once.
    EXPECT_LE(TZembraTestAccess::State(FEngine).SelDoc->PageCount(), TZembraTestAccess::State(FEngine).SelDoc->ObjCount());
    const ByteString Saved = FEngine.SaveToString();
    EXPECT_FALSE(Saved.empty());
    // The saved copy becomes the selected document, so the two getters that follow run on it; they
    // only have to return.
    EXPECT_EQ(FEngine.LoadFromString(Saved, u""), 1);
    (void)FEngine.GetPageLabel(3);
    (void)FEngine.GetInformation(2);
  }
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(TLoadSaveTest, SaveStampsModDateOnly) {
  // Both dates are set to a day in 2000, so a new stamp is bound to differ and an untouched date
  // is easy to recognise.
  TZembraTestAccess::State(FEngine).SelDoc->SetRawInfo("CreationDate", "D:20000101000000");
  TZembraTestAccess::State(FEngine).SelDoc->SetRawInfo("ModDate", "D:20000101000000");
  ASSERT_EQ(FEngine.SaveToFile(Path("out.pdf")), 1);
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->GetRawInfo("CreationDate"), "D:20000101000000");
  // Read from the document in memory: saving updates the open document as well as the file, and
  // the two are compared after the reload.
  const ByteString Stamped = TZembraTestAccess::State(FEngine).SelDoc->GetRawInfo("ModDate");
  EXPECT_NE(Stamped, "D:20000101000000");
  EXPECT_EQ(Stamped.substr(0, 2), "D:");

  // The written file carries the stamp and loads back.
  ASSERT_EQ(FEngine.LoadFromFile(Path("out.pdf"), u""), 1);
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->GetRawInfo("ModDate"), Stamped);
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->GetRawInfo("CreationDate"), "D:20000101000000");
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->PageCount(), 1);
}

TEST_F(TLoadSaveTest, SaveReplacesTheTargetOrLeavesItAlone) {
  Write("out.pdf", "old contents");
  ASSERT_EQ(FEngine.LoadFromString(ThreePages(), u""), 1);
  ASSERT_EQ(FEngine.SaveToFile(Path("out.pdf")), 1);
  EXPECT_EQ(Read("out.pdf").substr(0, 5), "%PDF-");

  // Over its own source file: the document holds its bytes, so this works.
  ASSERT_EQ(FEngine.LoadFromFile(Path("out.pdf"), u""), 1);
  // The title is changed before saving, so reading it back shows that the file holds this save and
  // not the earlier contents.
  ASSERT_EQ(FEngine.SetInformation(2, u"Saved over itself"), 1);
  ASSERT_EQ(FEngine.SaveToFile(Path("out.pdf")), 1);
  ASSERT_EQ(FEngine.LoadFromFile(Path("out.pdf"), u""), 1);
  EXPECT_EQ(FEngine.GetInformation(2), u"Saved over itself");
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->PageCount(), 3);

  // Targets that cannot be written: nothing changes and no stray file stays.
  fs::create_directories(FDir / "folder.pdf");
  // A folder in the target's place must make the save fail and must itself survive.
  EXPECT_EQ(FEngine.SaveToFile(Path("folder.pdf")), 0);
  EXPECT_TRUE(fs::is_directory(FDir / "folder.pdf"));
  EXPECT_EQ(FEngine.SaveToFile(Path("no-such-folder/out.pdf")), 0);
  EXPECT_EQ(FEngine.LastErrorCode(), zeOutputWriteFailed);
  EXPECT_EQ(FEngine.SaveToFile(u""), 0);
  EXPECT_EQ(FEngine.LastErrorCode(), zeOutputWriteFailed);
  size_t Entries = 0;
  for (auto It = fs::directory_iterator(FDir); It != fs::directory_iterator(); ++It) ++Entries;
  // Only out.pdf and folder.pdf may remain; a temporary file left by one of the failed saves would
  // make it three.
  EXPECT_EQ(Entries, 2u);
}

TEST_F(TLoadSaveTest, SaveToStringAndStream) {
  ASSERT_EQ(FEngine.LoadFromString(ThreePages(), u""), 1);
  const ByteString Bytes = FEngine.SaveToString();
  EXPECT_EQ(FEngine.LastErrorCode(), zeNoError);
  ASSERT_EQ(Bytes.substr(0, 5), "%PDF-");

  TMemoryStream Stream("prefix");
  // Position 6 is the end of "prefix". The save writes from there on, so the first 11 bytes are
  // the prefix followed by the five of "%PDF-".
  Stream.SetPosition(6);
  ASSERT_EQ(FEngine.SaveToStream(Stream), 1);
  ASSERT_GT(Stream.DataString().size(), 6u);
  EXPECT_EQ(Stream.DataString().substr(0, 11), "prefix%PDF-");

  // A stream that cannot take the bytes: the save is not reported as done.
  class TFullStream final : public TMemoryStream {
   public:
    // Takes one byte of whatever it is offered and says so in its result. A save that ignored the
    // returned count would report success for a file that was never written.
    int64_t Write(const void*, int64_t ACount) override { return ACount > 0 ? 1 : 0; }
  } Full;
  EXPECT_EQ(FEngine.SaveToStream(Full), 0);
  EXPECT_EQ(FEngine.LastErrorCode(), zeOutputWriteFailed);

  // The save left the position behind its last byte, so the stream is set back to where the PDF
  // begins before it is loaded.
  Stream.SetPosition(6);
  ASSERT_EQ(FEngine.LoadFromStream(Stream, u""), 1);
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->PageCount(), 3);
  ASSERT_EQ(FEngine.LoadFromString(Bytes, u""), 1);
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->PageCount(), 3);
}

TEST_F(TLoadSaveTest, EncryptedDocumentSavesWithItsEncryption) {
  ASSERT_EQ(FEngine.LoadFromString(EncryptedFile(), u"user"), 1);
  const ByteString Bytes = FEngine.SaveToString();
  ASSERT_FALSE(Bytes.empty());
  // No password was given for the save, yet the result refuses a wrong one and opens with "user":
  // the encryption it was loaded with is kept.
  EXPECT_EQ(FEngine.LoadFromString(Bytes, u"wrong"), 0);
  EXPECT_EQ(FEngine.LastErrorCode(), zeWrongPassword);
  ASSERT_EQ(FEngine.LoadFromString(Bytes, u"user"), 1);
  // The date is stamped during the save, so it has to be encrypted like the file's other strings.
  // Written plain, it would come out garbled when decrypted on loading and would not start with
  // "D:".
  EXPECT_EQ(TZembraTestAccess::State(FEngine).SelDoc->GetRawInfo("ModDate").substr(0, 2), "D:");
}

}  // namespace
}  // namespace zembra
