// Direct-access operations of the engine: opening (and why an open fails),
// handles and page references, page editing, saving anew and appending an
// update, on small files made by code in a private folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../document/PDFDocumentFixtures.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/engine/TZembra.h"
#include "support/TestCorpus.h"

using namespace zembra;
namespace fs = std::filesystem;

namespace {

// Gives the first N capital letters, for example "ABC" for 3; N should not exceed 26. Tests
// recognise pages by these letters.
std::string Letters(int N) {
  std::string S;
  for (int I = 0; I < N; ++I) S += char('A' + I);
  return S;
}

// Pages with contents "(A)", "(B)", ...; an /Info dictionary as object 99.
std::string TextFile(int Pages) {
  std::vector<std::string> C;
  for (char L : Letters(Pages)) C.push_back(std::string("(") + L + ")");
  auto V = docfix::SimplePages(C);
  // Number 99 lies well above the page objects and is the highest in the file, so the information
  // dictionary is easy to find in saved output.
  V.push_back({99, "<< /Title (Old) >>"});
  return docfix::BuildPDF(V, "/Root 1 0 R /Info 99 0 R");
}

// Binary mode keeps the bytes as they are, which the comparisons of file prefixes need.
std::string ReadAll(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// Gives each test a folder and an engine of its own, with helpers to write an input and to read
// the page order of a result.
class DirectAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test name keep tests that run in parallel out of each other's
    // folders.
    FDir = fs::temp_directory_path() / ("da-edit-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }

  WideString Write(const std::string& Name, const std::string& Bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before its path is returned.
    std::ofstream(FDir / Name, std::ios::binary) << Bytes;
    return W(Name);
  }
  WideString W(const std::string& Name) { return UTF8ToWide((FDir / Name).string()); }

  // The page marker letters of a saved file, read back through direct access.
  std::string Order(const WideString& File) {
    // A separate engine hides the fixture's member of the same name, so the answer comes from the
    // saved file and not from handles the test still has open.
    TZembra E;
    const int32_t H = E.DAOpenFileReadOnly(File, u"");
    std::string Out;
    for (int P = 1; P <= E.DAGetPageCount(H); ++P) {
      const std::string T = E.DAGetPageContentToString(H, E.DAFindPage(H, P));
      const auto Pos = T.find('(');
      // A page without a text string shows as "?". New blank pages appear this way in the expected
      // orders.
      Out += Pos == std::string::npos ? '?' : T[Pos + 1];
    }
    E.DACloseFile(H);
    return Out;
  }

  fs::path FDir;
  TZembra E;
};

}  // namespace

// Opens the same names for writing and read-only and expects the same code both ways. 411 stands
// for no usable file, 409 for a file whose content is no readable PDF.
TEST_F(DirectAccessTest, OpenErrorTable) {
  const std::string Good = TextFile(2);
  // Cuts at the first "xref", so the objects remain but the table, the trailer and startxref are
  // gone.
  std::string BadTrailer = Good.substr(0, Good.find("xref"));
  fs::create_directories(FDir / "folder.pdf");
  struct TCase {
    const char* Name;
    std::string Bytes;  // empty: not written
    int32_t Code;       // 0 with a handle, else the error and no handle
  } Cases[] = {
      {"missing.pdf", "", 411},
      {"folder.pdf", "", 411},  // a folder is no file
      {"text.pdf", "just some text, not a PDF\n", 409},
      {"empty.pdf", std::string(), 409},
      {"damaged.pdf", BadTrailer, 409},
      {"good.pdf", Good, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Empty bytes normally mean that no file is written. This case needs a file of zero length, to
    // tell it apart from a missing one.
    if (std::string(C.Name) == "empty.pdf") Write(C.Name, "");
    if (!C.Bytes.empty()) Write(C.Name, C.Bytes);
    const int32_t H = E.DAOpenFile(W(C.Name), u"");
    // A successful open must report 0 even though the case before it failed, so the code may not
    // carry over.
    EXPECT_EQ(E.LastErrorCode(), C.Code);
    EXPECT_EQ(H != 0, C.Code == 0);
    if (H) {
      EXPECT_EQ(E.DACloseFile(H), 1);
    }
    const int32_t R = E.DAOpenFileReadOnly(W(C.Name), u"");
    EXPECT_EQ(E.LastErrorCode(), C.Code);
    if (R) E.DACloseFile(R);
  }
  // A stream that is not a PDF: the caller's stream survives the failure.
  TMemoryStream M;
  M.SetDataString("nothing here");
  // The stream is read after the failed call to show that it was neither freed nor changed.
  EXPECT_EQ(E.DAOpenFromStream(&M, u""), 0);
  EXPECT_EQ(E.LastErrorCode(), 409);
  EXPECT_EQ(M.DataString(), "nothing here");
}

// The corpus file takes two passwords, one for the user and one for the owner, and both must open
// it. A skip leaves the whole test, so the part with the other handler does not run without the
// corpus either.
TEST_F(DirectAccessTest, WrongPasswordAndForeignHandler) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const fs::path Corpus = fs::path(TREVALO_CORPUS_DIR) / "qpdf";
  const WideString Enc = UTF8ToWide((Corpus / "enc-R3,V2,U=view,O=master.pdf").string());
  if (!fs::exists(Corpus / "enc-R3,V2,U=view,O=master.pdf")) GTEST_SKIP() << "corpus file missing";
  EXPECT_EQ(E.DAOpenFileReadOnly(Enc, u"wrong"), 0);
  EXPECT_EQ(E.LastErrorCode(), 404);
  for (const char16_t* Pw : {u"view", u"master"}) {
    const int32_t H = E.DAOpenFileReadOnly(Enc, Pw);
    EXPECT_NE(H, 0);
    EXPECT_EQ(E.DAGetPageCount(H), 30);
    E.DACloseFile(H);
  }
  // Another security handler: no handle and no code.
  std::vector<docfix::TObj> V = docfix::SimplePages({"(A)"});
  V.push_back({9, "<< /Filter /FancyHandler /V 2 /R 3 >>"});
  const WideString F =
      Write("foreign.pdf", docfix::BuildPDF(V, "/Root 1 0 R /Encrypt 9 0 R /ID [<00112233> <00112233>]"));
  EXPECT_EQ(E.DAOpenFile(F, u""), 0);
}

// Goes through the values that must be refused next to ones that must work, and ends with what a
// closed handle still answers.
TEST_F(DirectAccessTest, HandlesAndPageReferences) {
  const int32_t A = E.DAOpenFile(Write("a.pdf", TextFile(3)), u"");
  const int32_t B = E.DAOpenFile(Write("b.pdf", TextFile(2)), u"");
  ASSERT_NE(A, 0);
  ASSERT_NE(B, 0);
  const int32_t PA = E.DAFindPage(A, 1);
  ASSERT_NE(PA, 0);
  EXPECT_EQ(E.DAFindPage(A, 4), 0);
  EXPECT_DOUBLE_EQ(E.DAGetPageWidth(A, PA), 200);
  // A page reference belongs to the handle it came from. Used with another it gives 0, and changes
  // through it are refused.
  EXPECT_DOUBLE_EQ(E.DAGetPageWidth(B, PA), 0);  // a page of another file
  EXPECT_EQ(E.DAHidePage(B, PA), 0);
  EXPECT_EQ(E.DAGetPageCount(12345), 0);
  EXPECT_EQ(E.DAGetInformation(A, u"Title"), u"Old");
  // 45 is refused and leaves the page unturned; a quarter turn is accepted.
  EXPECT_EQ(E.DARotatePage(A, PA, 45, 0), 0);
  EXPECT_EQ(E.DARotatePage(A, PA, 90, 0), 1);
  EXPECT_EQ(E.DAPageRotation(A, PA), 90);
  EXPECT_EQ(E.DAGetPageBox(A, PA, 0, 2), 0);
  EXPECT_EQ(E.DAGetPageBox(A, PA, 4, 6), 0);
  EXPECT_DOUBLE_EQ(E.DAGetPageBox(A, PA, 4, 2), 200);  // TrimBox falls back to the MediaBox
  // The fallback supplies a size but does not count as a box. Once the box is set, the next check
  // reports it.
  EXPECT_EQ(E.DAHasPageBox(A, PA, 4), 0);
  EXPECT_EQ(E.DASetPageBox(A, PA, 4, 10, 10, 110, 60), 1);
  EXPECT_EQ(E.DAHasPageBox(A, PA, 4), 1);
  // Measure 3 is the height of the new box: 60 - 10 = 50.
  EXPECT_DOUBLE_EQ(E.DAGetPageBox(A, PA, 4, 3), 50);
  EXPECT_EQ(E.DASetPageBox(A, PA, 6, 0, 0, 1, 1), 0);
  // The handle is unknown, so the error is 501 and the missing stream plays no part.
  EXPECT_EQ(E.DASaveToStream(777, nullptr), 0);
  EXPECT_EQ(E.LastErrorCode(), 501);
  EXPECT_EQ(E.DASaveAsFile(777, W("x.pdf")), 0);
  EXPECT_EQ(E.LastErrorCode(), 501);
  EXPECT_EQ(E.DACloseFile(A), 1);
  EXPECT_EQ(E.DACloseFile(A), 0);
  // The page reference is of no use once its file is closed, and a second close returns 0.
  EXPECT_DOUBLE_EQ(E.DAGetPageWidth(A, PA), 0);
  EXPECT_EQ(E.DACloseFile(B), 1);
}

TEST_F(DirectAccessTest, SaveAsClosesHandleAndKeepsEdits) {
  const int32_t H = E.DAOpenFile(Write("in.pdf", TextFile(5)), u"");
  ASSERT_NE(H, 0);
  const int32_t Before = E.DAGetObjectCount(H);
  // The return value is the new page total, 5 + 3 = 8.
  EXPECT_EQ(E.DANewPages(H, 3), 8);
  EXPECT_GT(E.DAGetObjectCount(H), Before);
  const int32_t New = E.DAFindPage(H, 8);
  // Added pages are 612 wide and do not take the 200 of the existing ones.
  EXPECT_DOUBLE_EQ(E.DAGetPageWidth(H, New), 612);
  // Page 1 after page 5; page 4 before page 2.
  EXPECT_EQ(E.DAMovePage(H, E.DAFindPage(H, 1), E.DAFindPage(H, 5), 1), 1);
  // Page numbers are looked up again after each move. The first move turns ABCDE into BCDEA, so
  // page 3 is now D; putting it before page 1 gives DBCEA, followed by the three blank pages.
  EXPECT_EQ(E.DAMovePage(H, E.DAFindPage(H, 3), E.DAFindPage(H, 1), 0), 1);
  EXPECT_EQ(E.DASetInformation(H, u"Title", u"New"), 1);
  ASSERT_EQ(E.DASaveAsFile(H, W("out.pdf")), 1);
  EXPECT_EQ(E.LastErrorCode(), 0);
  // A successful save closes the handle, so it no longer has pages and the result has to be opened
  // anew.
  EXPECT_EQ(E.DAGetPageCount(H), 0);
  EXPECT_EQ(Order(W("out.pdf")), "DBCEA???");
  const int32_t R = E.DAOpenFileReadOnly(W("out.pdf"), u"");
  EXPECT_EQ(E.DAGetInformation(R, u"Title"), u"New");
  // The input had no modification date; saving has added one.
  EXPECT_FALSE(E.DAGetInformation(R, u"ModDate").empty());
  E.DACloseFile(R);
}

// A refused save must leave both the input file and the open handle as they were, so that the
// caller can try another name.
TEST_F(DirectAccessTest, SaveOverItsOwnInputIsRefused) {
  const std::string Bytes = TextFile(2);
  const WideString In = Write("in.pdf", Bytes);
  fs::create_symlink(FDir / "in.pdf", FDir / "link.pdf");
  // The links reach the input under other names, so comparing path texts would not detect them;
  // the hard link does not even resolve to the first name.
  fs::create_hard_link(FDir / "in.pdf", FDir / "hard.pdf");
  const int32_t H = E.DAOpenFile(In, u"");
  ASSERT_NE(H, 0);
  for (const char* Name : {"in.pdf", "link.pdf", "hard.pdf"}) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(E.DASaveAsFile(H, W(Name)), 0);
    EXPECT_EQ(E.LastErrorCode(), 402);
    EXPECT_EQ(ReadAll(FDir / "in.pdf"), Bytes);
  }
  EXPECT_EQ(E.DAGetPageCount(H), 2);  // still open
  // A folder in the way of the output.
  fs::create_directories(FDir / "dir.pdf");
  EXPECT_EQ(E.DASaveAsFile(H, W("dir.pdf")), 0);
  EXPECT_EQ(E.LastErrorCode(), 402);
  // A missing folder gives 403, while a target that exists but cannot be replaced gives 402.
  EXPECT_EQ(E.DASaveAsFile(H, W("nofolder/out.pdf")), 0);
  EXPECT_EQ(E.LastErrorCode(), 403);
  EXPECT_EQ(E.DAGetPageCount(H), 2);
  // No temporary file is left behind.
  int Files = 0;
  // Counts names that begin with a dot, adding each comparison as 0 or 1.
  for (const auto& Entry : fs::directory_iterator(FDir)) Files += Entry.path().filename().string()[0] == '.';
  EXPECT_EQ(Files, 0);
}

TEST_F(DirectAccessTest, AppendKeepsOriginalPrefix) {
  const std::string Bytes = TextFile(3);
  const WideString In = Write("in.pdf", Bytes);
  const int32_t RO = E.DAOpenFileReadOnly(In, u"");
  EXPECT_EQ(E.DANewPages(RO, 1), 4);
  // Edits to a read-only handle live in memory, so the page count grows, but appending returns 2,
  // writes nothing and leaves the handle open. The writable handle below returns 1 and is closed.
  EXPECT_EQ(E.DAAppendFile(RO), 2);
  EXPECT_EQ(ReadAll(FDir / "in.pdf"), Bytes);
  EXPECT_EQ(E.DAGetPageCount(RO), 4);  // still open
  E.DACloseFile(RO);

  const int32_t H = E.DAOpenFile(In, u"");
  EXPECT_EQ(E.DAHidePage(H, E.DAFindPage(H, 2)), 1);
  EXPECT_EQ(E.DAGetPageCount(H), 2);
  EXPECT_EQ(E.DAAppendFile(H), 1);
  EXPECT_EQ(E.DAGetPageCount(H), 0);
  const std::string After = ReadAll(FDir / "in.pdf");
  ASSERT_GT(After.size(), Bytes.size());
  // An update may add bytes at the end only; the offsets in the old table count on the original
  // bytes staying in place.
  EXPECT_EQ(After.substr(0, Bytes.size()), Bytes);
  EXPECT_EQ(Order(In), "AC");
}

// The Pages node and the information dictionary have generation 1: the
// update writes them again under "n 1 obj", which the file's references name.
TEST_F(DirectAccessTest, AppendKeepsGenerationOfChangedObjects) {
  std::vector<std::string> C = {"(A)", "(B)", "(C)"};
  auto V = docfix::SimplePages(C);
  // The first two entries are the catalog and the Pages node. Raising the node's generation means
  // that every reference to it has to say "2 1 R", in the catalog here and in the pages below.
  V[0].Body = "<< /Type /Catalog /Pages 2 1 R >>";
  V[1].Gen = 1;
  for (auto& O : V)
    for (size_t P = O.Body.find("/Parent 2 0 R"); P != std::string::npos; P = O.Body.find("/Parent 2 0 R"))
      O.Body.replace(P, 13, "/Parent 2 1 R");
  V.push_back({99, "<< /Title (Old) >>", 1});
  const std::string Bytes = docfix::BuildPDF(V, "/Root 1 0 R /Info 99 1 R");
  const WideString In = Write("in.pdf", Bytes);
  const int32_t H = E.DAOpenFile(In, u"");
  ASSERT_EQ(E.DAGetPageCount(H), 3);
  EXPECT_EQ(E.DAHidePage(H, E.DAFindPage(H, 2)), 1);
  // The new page takes the number after the highest one, 99, and so appears as object 100.
  ASSERT_NE(E.DANewPage(H), 0);
  EXPECT_EQ(E.DASetInformation(H, u"Title", u"New"), 1);
  ASSERT_EQ(E.DAAppendFile(H), 1);
  // The added line break lets the searches match an object that starts the update. Searching with
  // it also keeps "2 1 obj" from matching the end of a longer number such as 12.
  const std::string Update = "\n" + ReadAll(FDir / "in.pdf").substr(Bytes.size());
  EXPECT_NE(Update.find("\n2 1 obj"), std::string::npos) << Update;
  EXPECT_NE(Update.find("\n99 1 obj"), std::string::npos);
  EXPECT_EQ(Update.find("\n2 0 obj"), std::string::npos);
  EXPECT_NE(Update.find("\n100 0 obj"), std::string::npos);  // the new page
  EXPECT_EQ(Order(In), "AC?");
  const int32_t R = E.DAOpenFileReadOnly(In, u"");
  EXPECT_EQ(E.DAGetInformation(R, u"Title"), u"New");
  E.DACloseFile(R);
}

// A captured page drawn twice on the same page must share one entry in its resources.
TEST_F(DirectAccessTest, CaptureAndDrawTwiceUseOneResourceName) {
  const int32_t H = E.DAOpenFile(Write("in.pdf", TextFile(2)), u"");
  const int32_t C = E.DACapturePage(H, E.DAFindPage(H, 1));
  ASSERT_NE(C, 0);
  // Capturing takes the page out of the document, so page 1 is now the former second page.
  EXPECT_EQ(E.DAGetPageCount(H), 1);
  const int32_t Dest = E.DAFindPage(H, 1);
  EXPECT_EQ(E.DADrawCapturedPage(H, C, Dest, 0, 0, 100, 100), 1);
  EXPECT_EQ(E.DADrawRotatedCapturedPage(H, C, Dest, 100, 0, 100, 100, 90), 1);
  ASSERT_EQ(E.DASaveAsFile(H, W("out.pdf")), 1);
  const std::string Out = ReadAll(FDir / "out.pdf");
  // The scale is 100 / 200 = 0.5, fitting the captured page into the box.
  EXPECT_NE(Out.find("q 0.5 0 0 0.5 0 0 cm /ZembraCap1 Do Q"), std::string::npos);
  // The quarter turn comes first, shifted right by 100 so that the turned box starts at its left
  // edge; the same scale follows. The resource name is the one used before.
  EXPECT_NE(Out.find("q 0 1 -1 0 100 0 cm 0.5 0 0 0.5 0 0 cm /ZembraCap1 Do Q"), std::string::npos);
  EXPECT_EQ(Out.find("ZembraCap2"), std::string::npos);
}

// Checks the ranges of the settings alone; no file is open.
TEST_F(DirectAccessTest, TextExtractionSettings) {
  EXPECT_EQ(E.DASetTextExtractionWordGap(2.5), 1);
  EXPECT_EQ(E.DASetTextExtractionOptions(1, 1), 1);
  EXPECT_EQ(E.DASetTextExtractionOptions(7, 1), 0);
  EXPECT_EQ(E.DASetTextExtractionOptions(1, 2), 0);
  EXPECT_EQ(E.DASetTextExtractionArea(0, 0, 10, 10), 1);
  // An area without width is told apart from a normal one by the return value 2.
  EXPECT_EQ(E.DASetTextExtractionArea(0, 0, 0, 10), 2);
  EXPECT_EQ(E.DASetTextExtractionScaling(1, 2, 2), 0);
  // A factor of 0.5 is refused and 1 is accepted, so reducing below the original size is not
  // possible here.
  EXPECT_EQ(E.DASetTextExtractionScaling(0, 0.5, 2), 0);
  EXPECT_EQ(E.DASetTextExtractionScaling(0, 1, 2), 1);
}

TEST_F(DirectAccessTest, StreamsInAndOut) {
  TMemoryStream In;
  In.SetDataString(TextFile(2));
  const int32_t H = E.DAOpenFromStream(&In, u"");
  ASSERT_NE(H, 0);
  EXPECT_EQ(E.DANewPages(H, 1), 3);
  // The document still reads from this stream, so writing into it would destroy its source. The
  // refusal leaves the handle usable, and the save that follows succeeds with the added page.
  EXPECT_EQ(E.DASaveToStream(H, &In), 0);  // never into its own input
  EXPECT_EQ(E.LastErrorCode(), 403);
  TMemoryStream Out;
  ASSERT_EQ(E.DASaveToStream(H, &Out), 1);
  // Searching backwards from position 0 can match at the very start alone, so this tests how the
  // output begins.
  EXPECT_EQ(Out.DataString().rfind("%PDF-1.4", 0), 0u);
  EXPECT_EQ(E.DAGetPageCount(H), 0);
  // Goes back to the start, so that reading begins at the header just written.
  Out.SetPosition(0);
  const int32_t R = E.DAOpenFromStream(&Out, u"");
  EXPECT_EQ(E.DAGetPageCount(R), 3);
  EXPECT_NE(E.DAGetObjectToString(R, 1).find("Catalog"), std::string::npos);
  // An object number that does not exist gives an empty string.
  EXPECT_EQ(E.DAGetObjectToString(R, 9999), "");
  E.DACloseFile(R);
}
