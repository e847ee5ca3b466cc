/*
 * Checks an engine from the outside through its public calls and from the inside through
 * TZembraTestAccess, which reaches its state and its internal operations. Tests create their own
 * TTestEngine, and several tables create one per row, so identifiers, selections and the last
 * error code start from known values. The checks cover the open documents and their selection, the
 * identifiers that tie objects to an owning document, string lists, progress, the temporary
 * directory and error codes. Many cases pair an accepted call with refused ones and confirm that a
 * refusal leaves the earlier state in place.
 */
#include "pdf/engine/TZembra.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembraErrors.h"
#include "TZembraTestEngine.h"

namespace zembra {
namespace {

using test::TTestEngine;
namespace fs = std::filesystem;

// Identifier a new engine gives its first document. Later documents count up from it, so the
// second one opened is expected at 0x58000001. Tests compare against this constant, which holds
// only for an engine that has just been created.
constexpr int32_t kFirstID = 0x58000000;

// Reads one string from the document's Info dictionary. A missing dictionary and a missing key
// give two different marker texts instead of a null access, so a failed comparison shows which of
// the two was absent. The trailer itself must exist, because it is used without a check.
ByteString InfoEntry(TPDFDocument* ADoc, const char* AKey) {
  auto* Info = ADoc->Trailer()->DictFor("Info");
  if (!Info) return "<no info>";
  auto* S = Info->StringFor(AKey);
  return S ? S->AsString() : "<absent>";
}

// A fresh directory of its own under the system's temporary directory.
class TScratchDir {
 public:
  // The process number keeps test runs going on at the same time apart, and the object's address
  // keeps apart the directories that are alive together in one process.
  TScratchDir() {
    FPath = fs::temp_directory_path() / ("zembra-engine-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(FPath);
  }
  ~TScratchDir() {
    // The overload taking an error code reports file system errors there instead of throwing. An
    // exception leaving a destructor would end the whole test program, and the directory may
    // already be gone when this runs.
    std::error_code E;
    fs::remove_all(FPath, E);
  }
  const fs::path& Path() const { return FPath; }
  WideString Wide() const { return UTF8ToWide(FPath.string()); }
  // Counts direct entries only, without descending into subdirectories. Zero therefore means that
  // nothing was left behind in the directory.
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(FPath), fs::directory_iterator()));
  }

 private:
  fs::path FPath;
};

// ---------------------------------------------------------------------------
// A new engine

TEST(TZembraTest, NewEngineHasOneSelectedBlankDocument) {
  TTestEngine Engine;
  EXPECT_EQ(Engine.DocumentCount(), 1);
  EXPECT_EQ(Engine.SelectedDocument(), kFirstID);
  EXPECT_EQ(Engine.GetDocumentID(1), kFirstID);
  EXPECT_EQ(Engine.LastErrorCode(), zeNoError);
  // Stops the test here on null, because the following checks dereference the selected document.
  ASSERT_NE(TZembraTestAccess::State(Engine).SelDoc, nullptr);
  EXPECT_EQ(TZembraTestAccess::State(Engine).SelDoc->PageCount(), 1);
  EXPECT_EQ(TZembraTestAccess::State(Engine).SelImage, nullptr);
  EXPECT_EQ(TZembraTestAccess::State(Engine).SelFont, nullptr);

  const ByteString Producer = WideToUTF8(kZembraDefaultProducer);
  EXPECT_EQ(Engine.DefaultProducer(), kZembraDefaultProducer);
  EXPECT_EQ(InfoEntry(TZembraTestAccess::State(Engine).SelDoc, "Producer"), Producer);
  EXPECT_EQ(InfoEntry(TZembraTestAccess::State(Engine).SelDoc, "Creator"), Producer);
  // Only the "D:" prefix that starts a PDF date is compared, as the rest depends on the clock. The
  // marker texts of InfoEntry would give "<n" or "<a" here, so a missing date fails as well.
  EXPECT_EQ(InfoEntry(TZembraTestAccess::State(Engine).SelDoc, "CreationDate").substr(0, 2), "D:");
  EXPECT_EQ(InfoEntry(TZembraTestAccess::State(Engine).SelDoc, "ModDate").substr(0, 2), "D:");
  EXPECT_EQ(Engine.LibraryVersion(), u"8.16");
}

TEST(TZembraTest, ProducerGivenToTheEngineGoesIntoEveryNewDocument) {
  TTestEngine Engine(u"Batch Job 7");
  EXPECT_EQ(InfoEntry(TZembraTestAccess::State(Engine).SelDoc, "Producer"), "Batch Job 7");
  // The second document shows that the engine keeps the producer for later documents and does not
  // use it up on the one it starts with.
  ASSERT_NE(Engine.NewDocument(), 0);
  EXPECT_EQ(InfoEntry(TZembraTestAccess::State(Engine).SelDoc, "Producer"), "Batch Job 7");
  EXPECT_EQ(InfoEntry(TZembraTestAccess::State(Engine).SelDoc, "Creator"), "Batch Job 7");
}

TEST(TZembraTest, NewEnginesBlankDocumentSurvivesSavingAndLoading) {
  TTestEngine Engine;
  const ByteString Saved = TZembraTestAccess::State(Engine).SelDoc->SaveToString();
  ASSERT_FALSE(Saved.empty());
  // A document outside the engine, so the values checked below can come only from the saved bytes.
  TPDFDocument Reloaded;
  ASSERT_EQ(Reloaded.LoadFromString(Saved, u""), lrOkay);
  EXPECT_EQ(Reloaded.PageCount(), 1);
  EXPECT_EQ(InfoEntry(&Reloaded, "Producer"), WideToUTF8(kZembraDefaultProducer));
  // PDF lets a page take its MediaBox from a parent node of the page tree, so the lookup follows
  // inheritance instead of reading the page dictionary alone.
  auto* Box = dynamic_cast<TPDFArray*>(Reloaded.GetPageInheritedValue(Reloaded.FirstPage(), "MediaBox"));
  ASSERT_NE(Box, nullptr);
  ASSERT_EQ(Box->Count(), 4);
  // US Letter in points at 72 to the inch: 612 / 72 = 8.5 inches wide and 792 / 72 = 11 inches
  // high. These whole numbers are exact in a double, so comparing for equality is sound.
  const double Expected[4] = {0, 0, 612, 792};
  for (int32_t I = 0; I < 4; ++I) {
    auto* N = dynamic_cast<TPDFNumeric*>(Box->GetItem(I));
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(N->AsDouble(), Expected[I]);
  }
}

// ---------------------------------------------------------------------------
// Documents and selection

TEST(TZembraTest, GetDocumentIDCountsFromOneWithinTheOpenDocuments) {
  TTestEngine Engine;
  const int32_t Second = Engine.NewDocument();
  ASSERT_NE(Second, 0);
  // With two documents open only 1 and 2 are valid, and both neighbours, 0 and 3, must give 0. The
  // extreme values cover the step from a one-based to a zero-based index: INT32_MIN - 1 does not
  // fit an int32_t.
  struct {
    int32_t Index;
    int32_t Expected;
  } const Cases[] = {{-1, 0}, {0, 0}, {1, kFirstID}, {2, Second}, {3, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
  for (const auto& C : Cases) EXPECT_EQ(Engine.GetDocumentID(C.Index), C.Expected) << C.Index;
}

TEST(TZembraTest, NewDocumentIsAppendedAndSelected) {
  TTestEngine Engine;
  // Kept to compare addresses later. Selecting the first document again must give this same
  // pointer, so opening another document may not move or replace the one already open.
  TPDFDocument* First = TZembraTestAccess::State(Engine).SelDoc;
  const int32_t ID = Engine.NewDocument();
  EXPECT_EQ(ID, kFirstID + 1);
  EXPECT_EQ(Engine.DocumentCount(), 2);
  EXPECT_EQ(Engine.SelectedDocument(), ID);
  EXPECT_NE(TZembraTestAccess::State(Engine).SelDoc, First);
  EXPECT_EQ(TZembraTestAccess::State(Engine).SelDoc->PageCount(), 1);
  EXPECT_EQ(Engine.SelectDocument(kFirstID), 1);
  EXPECT_EQ(TZembraTestAccess::State(Engine).SelDoc, First);
  EXPECT_EQ(Engine.SelectedDocument(), kFirstID);
}

TEST(TZembraTest, DocumentsMadeByFamiliesJoinTheOpenDocuments) {
  TTestEngine Engine;
  auto Doc = std::make_unique<TPDFDocument>();
  ASSERT_TRUE(Doc->CreateBlank());
  // Taken before the move below, which leaves Doc empty. The engine must hand back this very
  // object for the new identifier.
  TPDFDocument* Raw = Doc.get();
  // The last argument decides whether the added document becomes the selected one. With false it
  // is appended and gets the next identifier, while the selection stays on the first document.
  const int32_t Quiet = TZembraTestAccess::AddDocument(Engine, std::move(Doc), false);
  EXPECT_EQ(Quiet, kFirstID + 1);
  EXPECT_EQ(Engine.DocumentCount(), 2);
  EXPECT_EQ(Engine.SelectedDocument(), kFirstID);
  EXPECT_EQ(TZembraTestAccess::DocumentFromID(Engine, Quiet), Raw);
  EXPECT_EQ(Engine.GetDocumentID(2), Quiet);
  // A null document is refused with 0 even when selection is asked for, and the list does not
  // grow.
  EXPECT_EQ(TZembraTestAccess::AddDocument(Engine, nullptr, true), 0);
  EXPECT_EQ(Engine.DocumentCount(), 2);
}

TEST(TZembraTest, SelectDocumentRefusesWhatIsNoOpenDocument) {
  TTestEngine Engine;
  auto List = std::make_unique<TZembraStringList>();
  // A real identifier the engine has given out, but for a string list. Refusing it takes a check
  // of what kind of object the identifier names, not just whether it is known.
  const int32_t ListID = TZembraTestAccess::AddStringListResult(Engine, std::move(List));
  const int32_t Second = Engine.NewDocument();
  const int32_t Refused[] = {0, -1, 1, ListID, kFirstID + 99, 0x50000000, 0x55000100};
  for (int32_t ID : Refused) {
    EXPECT_EQ(Engine.SelectDocument(ID), 0) << std::hex << ID;
    // Second is selected before the loop, so a refused call that fell back to the first document
    // or cleared the selection would show here.
    EXPECT_EQ(Engine.SelectedDocument(), Second);
  }
}

TEST(TZembraTest, RemovingDocumentsSelectsANeighbour) {
  // Removing the selected document moves the selection to the one before it, or to the next when
  // the first is removed. With three open, removing the third selects the second, and removing the
  // first also selects the second. Removing an unselected document leaves the selection alone.
  struct {
    const char* Name;
    int32_t Open;      // documents open before the removal
    int32_t Selected;  // 1-based
    int32_t Removed;   // 1-based
    int32_t ExpectedSelected;  // 1-based position, in the list before the removal
  } const Cases[] = {
      {"selected first of three", 3, 1, 1, 2},
      {"selected third of three", 3, 3, 3, 2},
      {"selected middle of three", 3, 2, 2, 1},
      {"unselected one", 3, 3, 1, 3},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestEngine Engine;
    // Keeps the identifiers in opening order and is not changed by the removal, so the one-based
    // positions in the table stay valid afterwards. The engine opens the first document itself,
    // which is why the loop below starts at 1.
    std::vector<int32_t> IDs{kFirstID};
    for (int32_t I = 1; I < C.Open; ++I) IDs.push_back(Engine.NewDocument());
    ASSERT_EQ(Engine.SelectDocument(IDs[C.Selected - 1]), 1);
    const int32_t Gone = IDs[C.Removed - 1];
    EXPECT_EQ(Engine.RemoveDocument(Gone), 1);
    EXPECT_EQ(Engine.DocumentCount(), C.Open - 1);
    EXPECT_EQ(Engine.SelectedDocument(), IDs[C.ExpectedSelected - 1]);
    // The removed document's identifier names nothing any more.
    EXPECT_EQ(TZembraTestAccess::DocumentFromID(Engine, Gone), nullptr);
    // Looks the identifier up without asking for a type, so the entry itself must be gone, not
    // merely refused as a document.
    EXPECT_EQ(TZembraTestAccess::IDToObject(Engine, Gone), nullptr);
    EXPECT_EQ(Engine.SelectDocument(Gone), 0);
    EXPECT_EQ(Engine.RemoveDocument(Gone), 0);
    for (int32_t I = 1; I <= Engine.DocumentCount(); ++I) EXPECT_NE(Engine.GetDocumentID(I), Gone);
  }
}

TEST(TZembraTest, RemovingTheOnlyDocumentLeavesANewBlankOne) {
  TTestEngine Engine;
  // The engine does not stay without a document: a blank one replaces the last one removed. It
  // gets kFirstID + 1, not the old number again, so an identifier still held by a caller cannot
  // come to mean the new document.
  EXPECT_EQ(Engine.RemoveDocument(kFirstID), 1);
  EXPECT_EQ(Engine.DocumentCount(), 1);
  EXPECT_EQ(Engine.SelectedDocument(), kFirstID + 1);
  EXPECT_EQ(Engine.GetDocumentID(1), kFirstID + 1);
  EXPECT_EQ(TZembraTestAccess::State(Engine).SelDoc->PageCount(), 1);
  EXPECT_EQ(Engine.SelectDocument(kFirstID), 0);
  // Units of the new document start afresh.
  EXPECT_EQ(Engine.GetOrigin(), 0);
}

TEST(TZembraTest, RemoveDocumentRefusesWhatIsNoOpenDocument) {
  TTestEngine Engine;
  const int32_t ListID = TZembraTestAccess::AddStringListResult(Engine, std::make_unique<TZembraStringList>());
  for (int32_t ID : {0, -1, ListID, kFirstID + 50}) {
    EXPECT_EQ(Engine.RemoveDocument(ID), 0) << std::hex << ID;
    EXPECT_EQ(Engine.DocumentCount(), 1);
    EXPECT_EQ(Engine.SelectedDocument(), kFirstID);
  }
}

// ---------------------------------------------------------------------------
// Identifiers of objects that die

TEST(TZembraTest, ObjectsOwnedByARemovedDocumentNoLongerResolve) {
  TTestEngine Engine;
  const int32_t Second = Engine.NewDocument();
  TPDFDocument* Doc = TZembraTestAccess::DocumentFromID(Engine, Second);
  ASSERT_NE(Doc, nullptr);
  // Stand-ins for objects the document frees with itself (images, outline
  // items): registered with the document as owner, never dereferenced.
  int OwnedA = 0, OwnedB = 0, Unrelated = 0;
  // The last argument names the owner. Removing that document must drop both entries, which takes
  // a search by owner, since the document is not told about these objects.
  const int32_t IDA = TZembraTestAccess::ObjectToID(Engine, &OwnedA, Doc);
  const int32_t IDB = TZembraTestAccess::ObjectToID(Engine, &OwnedB, Doc);
  // Belongs to the document that stays open, so its entry must outlive the removal. Without it, a
  // removal that emptied the whole table would pass unnoticed.
  const int32_t IDU = TZembraTestAccess::ObjectToID(Engine, &Unrelated, TZembraTestAccess::DocumentFromID(Engine, kFirstID));
  ASSERT_EQ(TZembraTestAccess::FromID<int>(Engine, IDA), &OwnedA);

  ASSERT_EQ(Engine.RemoveDocument(Second), 1);
  EXPECT_EQ(TZembraTestAccess::IDToObject(Engine, IDA), nullptr);
  EXPECT_EQ(TZembraTestAccess::IDToObject(Engine, IDB), nullptr);
  EXPECT_EQ(TZembraTestAccess::FromID<int>(Engine, IDA), nullptr);
  EXPECT_EQ(TZembraTestAccess::IDToObject(Engine, IDU), &Unrelated);
}

TEST(TZembraTest, SelectionsPointingAtForgottenObjectsAreCleared) {
  TTestEngine Engine;
  // Opaque stand-ins: the engine compares these pointers, never follows them.
  alignas(16) char ImageBytes[16] = {}, FontBytes[16] = {};
  auto* Image = reinterpret_cast<TPDFImage*>(ImageBytes);
  auto* Font = reinterpret_cast<TPDFFont*>(FontBytes);
  // Both objects are registered under the selected document, so the single call by owner further
  // down can reach whichever of them is still known.
  const int32_t ImageID = TZembraTestAccess::ObjectToID(Engine, Image, TZembraTestAccess::State(Engine).SelDoc);
  const int32_t FontID = TZembraTestAccess::ObjectToID(Engine, Font, TZembraTestAccess::State(Engine).SelDoc);
  TZembraTestAccess::State(Engine).SelImage = Image;
  TZembraTestAccess::State(Engine).SelFont = Font;
  EXPECT_EQ(TZembraTestAccess::ImageFromID(Engine, ImageID), Image);
  EXPECT_EQ(TZembraTestAccess::FontFromID(Engine, FontID), Font);
  // Both identifiers are valid here but are asked for as the wrong type. The lookup must answer
  // null and not reinterpret the pointer.
  EXPECT_EQ(TZembraTestAccess::ImageFromID(Engine, FontID), nullptr);
  EXPECT_EQ(TZembraTestAccess::FontFromID(Engine, ImageID), nullptr);

  // Forgetting one object clears only the selection that points at it. The font stays selected
  // until everything owned by the document is forgotten.
  TZembraTestAccess::ForgetObject(Engine, Image);
  EXPECT_EQ(TZembraTestAccess::State(Engine).SelImage, nullptr);
  EXPECT_EQ(TZembraTestAccess::State(Engine).SelFont, Font);
  EXPECT_EQ(TZembraTestAccess::ImageFromID(Engine, ImageID), nullptr);

  TZembraTestAccess::ForgetObjectsOwnedBy(Engine, TZembraTestAccess::State(Engine).SelDoc);
  EXPECT_EQ(TZembraTestAccess::State(Engine).SelFont, nullptr);
  EXPECT_EQ(TZembraTestAccess::FontFromID(Engine, FontID), nullptr);
  // The document itself is not owned by itself.
  EXPECT_EQ(Engine.SelectedDocument(), kFirstID);
  EXPECT_NE(TZembraTestAccess::DocumentFromID(Engine, kFirstID), nullptr);
}

TEST(TZembraTest, SwitchingDocumentsDropsTheOtherDocumentsSelections) {
  TTestEngine Engine;
  alignas(16) char ImageBytes[16] = {};
  // This image is not registered and no document is removed, so the clearing checked below has to
  // come from the change of the selected document, not from forgetting an object.
  TZembraTestAccess::State(Engine).SelImage = reinterpret_cast<TPDFImage*>(ImageBytes);
  ASSERT_NE(Engine.NewDocument(), 0);
  EXPECT_EQ(TZembraTestAccess::State(Engine).SelImage, nullptr);
  EXPECT_EQ(TZembraTestAccess::State(Engine).SelFont, nullptr);
}

// ---------------------------------------------------------------------------
// String-list results

TEST(TZembraTest, StringListResultsAreReadByIdentifierFromOne) {
  TTestEngine Engine;
  auto List = std::make_unique<TZembraStringList>();
  List->Add("first");
  // UTF-8 bytes C3 BC and C3 9F are ü and ß. The literal is split before the last letter because a
  // hexadecimal escape takes as many hex digits as follow, and "e" would otherwise be read as part
  // of it.
  List->Add("Gr\xC3\xBC\xC3\x9F" "e");
  const int32_t ID = TZembraTestAccess::AddStringListResult(Engine, std::move(List));
  ASSERT_NE(ID, 0);

  EXPECT_EQ(Engine.GetStringListCount(ID), 2);
  struct {
    int32_t Index;
    WideString Expected;
  } const Cases[] = {{0, u""}, {-3, u""}, {1, u"first"}, {2, u"Grüße"}, {3, u""}};
  for (const auto& C : Cases) EXPECT_EQ(Engine.GetStringListItem(ID, C.Index), C.Expected) << C.Index;

  // In turn: zero, an identifier of another kind, one not given out, and the right one cut to its
  // low 27 bits. The last shows that the upper bits count in a lookup. All give a count of 0 and
  // an empty item, the same answer as an index out of range.
  for (int32_t Bad : {0, kFirstID, ID + 1, ID & 0x07FFFFFF}) {
    EXPECT_EQ(Engine.GetStringListCount(Bad), 0) << std::hex << Bad;
    EXPECT_EQ(Engine.GetStringListItem(Bad, 1), u"") << std::hex << Bad;
  }
}

TEST(TZembraTest, AnalysisResultsAreNoStringListResults) {
  TTestEngine Engine;
  auto Analysis = std::make_unique<TZembraStringList>();
  Analysis->Add("pages=3");
  // Analysis results and string-list results share one C++ type, so the type cannot tell them
  // apart. The expectations below hold only if the lookup also considers which collection holds
  // the object.
  TZembraStringList* Raw = Analysis.get();
  TZembraTestAccess::State(Engine).AnalysisInfo.push_back(std::move(Analysis));
  const int32_t ID = TZembraTestAccess::ObjectToID(Engine, Raw);
  EXPECT_EQ(TZembraTestAccess::AnalysisFromID(Engine, ID), Raw);
  EXPECT_EQ(TZembraTestAccess::StringListFromID(Engine, ID), nullptr);
  EXPECT_EQ(Engine.GetStringListCount(ID), 0);
  EXPECT_EQ(Engine.GetStringListItem(ID, 1), u"");
}

// ---------------------------------------------------------------------------
// Progress

TEST(TZembraTest, ProgressIsScaledIntoItsPieceAndReportedOnChange) {
  // Each row sets up the scaling, sends Reports in order and lists what the callback should see.
  // The last value starts at 0, so a first 0 is not reported, nor is a second 10. Halves go to the
  // even neighbour: 37.5 gives 38, 2.5 gives 2 and 3.5 gives 4. With three pieces each has a whole
  // share of 100 / 3 = 33, so piece two runs from 33 to 66 and piece three ends at 99, not 100.
  struct {
    const char* Name;
    double Scale;
    int32_t Offset, Piece, Count;
    std::vector<int32_t> Reports;
    std::vector<int32_t> Expected;
  } const Cases[] = {
      {"single pass", 1.0, 0, 1, 1, {0, 10, 10, 50, 100}, {10, 50, 100}},
      {"half rounds to even", 0.75, 0, 1, 1, {50}, {38}},
      {"lower half rounds to even", 0.5, 0, 1, 1, {5, 7}, {2, 4}},
      {"second phase of a merge", 0.25, 75, 1, 1, {0, 100}, {75, 100}},
      {"piece two of three", 1.0, 0, 2, 3, {0, 100}, {33, 66}},
      {"piece three of three", 1.0, 0, 3, 3, {100}, {99}},
      {"scale still zero", 0.0, 0, 1, 1, {50, 100}, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestEngine Engine;
    std::vector<int32_t> Seen;
    Engine.SetOnProgress([&Seen](int32_t P) { Seen.push_back(P); });
    TZembraTestAccess::State(Engine).SubProgressScale = C.Scale;
    TZembraTestAccess::State(Engine).SubProgressOffset = C.Offset;
    TZembraTestAccess::State(Engine).SubProgressPiece = C.Piece;
    TZembraTestAccess::State(Engine).SubProgressCount = C.Count;
    for (int32_t P : C.Reports) TZembraTestAccess::ReportProgress(Engine, P);
    EXPECT_EQ(Seen, C.Expected);
  }
}

TEST(TZembraTest, EqualProgressIsNotReportedAgainAcrossOperationsButCompletionAlwaysIs) {
  TTestEngine Engine;
  std::vector<int32_t> Seen;
  // With a scale of 1 a report of 40 would differ from the stored 0. That the stored value stays 0
  // shows that a report without a callback ends before anything is remembered.
  TZembraTestAccess::State(Engine).SubProgressScale = 1.0;
  TZembraTestAccess::ReportProgress(Engine, 40);  // no callback yet: nothing happens, nothing stored
  EXPECT_EQ(TZembraTestAccess::State(Engine).LastProgress, 0);
  Engine.SetOnProgress([&Seen](int32_t P) { Seen.push_back(P); });
  TZembraTestAccess::ReportProgress(Engine, 100);
  TZembraTestAccess::ReportProgress(Engine, 100);
  TZembraTestAccess::ReportProgressComplete(Engine);
  TZembraTestAccess::ReportProgressComplete(Engine);
  TZembraTestAccess::ReportProgress(Engine, 100);
  // Five calls give three reports: the first 100, then one from each completion call. The repeated
  // 100 and the one after completion equal the stored value and are dropped.
  EXPECT_EQ(Seen, (std::vector<int32_t>{100, 100, 100}));
}

TEST(TZembraTest, ProgressSurvivesValuesFarOutOfRange) {
  TTestEngine Engine;
  std::vector<int32_t> Seen;
  Engine.SetOnProgress([&Seen](int32_t P) { Seen.push_back(P); });
  // INT32_MAX times 1e300 is about 2e309, beyond the largest double, so the scaled value becomes
  // infinite before it has to be turned into an int32_t.
  TZembraTestAccess::State(Engine).SubProgressScale = 1e300;
  TZembraTestAccess::ReportProgress(Engine, INT32_MAX);
  TZembraTestAccess::State(Engine).SubProgressScale = 1.0;
  TZembraTestAccess::State(Engine).SubProgressCount = 0;  // never divides by zero
  TZembraTestAccess::ReportProgress(Engine, 7);
  // Only the number of reports is checked, not the values. Both calls must come through, so each
  // result has to differ from the one stored before it.
  EXPECT_EQ(Seen.size(), 2u);
}

// ---------------------------------------------------------------------------
// Temporary directory

TEST(TZembraTest, DefaultTemporaryDirectoryEndsWithADelimiterAndWorks) {
  TTestEngine Engine;
  const WideString Path = Engine.GetTempPath();
  ASSERT_FALSE(Path.empty());
  EXPECT_EQ(Path.back(), u'/');
  EXPECT_EQ(Engine.TestTempPath(), 1);
}

TEST(TZembraTest, SetTempPathAcceptsOnlyAWorkingDirectory) {
  TScratchDir Dir;
  TTestEngine Engine;
  const WideString Before = Engine.GetTempPath();

  // The parent exists but the subdirectory does not. The call must fail without creating it and
  // must keep the earlier path.
  EXPECT_EQ(Engine.SetTempPath(Dir.Wide() + u"/missing"), 0);
  EXPECT_EQ(Engine.GetTempPath(), Before);

  EXPECT_EQ(Engine.SetTempPath(Dir.Wide()), 1);
  EXPECT_EQ(Engine.GetTempPath(), Dir.Wide() + u"/");
  // A path that already ends with the delimiter is stored as it is, while the one above gets it
  // added. Both spellings give the same stored path, so a file name can be appended directly.
  EXPECT_EQ(Engine.SetTempPath(Dir.Wide() + u"/"), 1);
  EXPECT_EQ(Engine.GetTempPath(), Dir.Wide() + u"/");
  EXPECT_EQ(Engine.TestTempPath(), 1);
  // The probe file never stays behind.
  EXPECT_EQ(Dir.EntryCount(), 0u);
}

TEST(TZembraTest, SetTempPathRefusesADirectoryThatCannotBeWritten) {
  // /proc exists but takes no new files, whoever asks.
  if (!fs::is_directory("/proc")) GTEST_SKIP() << "no /proc";
  TTestEngine Engine;
  const WideString Before = Engine.GetTempPath();
  // Existing is not enough for a directory to be accepted; it must also take a new file. A refusal
  // keeps the earlier path, as for a missing directory.
  EXPECT_EQ(Engine.SetTempPath(u"/proc"), 0);
  EXPECT_EQ(Engine.GetTempPath(), Before);
}

TEST(TZembraTest, TestTempPathFailsWhenTheDirectoryIsGone) {
  TTestEngine Engine;
  {
    // The inner block ends this object's life and so deletes the directory, while the engine still
    // holds its path. The next call must test the disk again and not repeat the earlier success.
    TScratchDir Dir;
    ASSERT_EQ(Engine.SetTempPath(Dir.Wide()), 1);
  }
  EXPECT_EQ(Engine.TestTempPath(), 0);
}

// ---------------------------------------------------------------------------
// Error codes

TEST(TZembraTest, ErrorCodesHaveTheirNumbers) {
  // Pairs each constant with a literal number, so renumbering a constant fails here even though
  // code using its name would still compile.
  struct {
    int32_t Code, Number;
  } const Cases[] = {
      {zeNoError, 0},           {zeEncryptStrength, 101},     {zeEncryptPermissions, 102},
      {zeDocumentEncrypted, 103}, {zeEncryptFailed, 104},     {zeInformationKey, 202},
      {zeInputUnreadable, 401}, {zeOutputNotDeletable, 402},  {zeOutputWriteFailed, 403},
      {zeWrongPassword, 404},   {zeInputNotEncrypted, 405},   {zeInputEncrypted, 406},
      {zeFileEncryptStrength, 407}, {zeFileEncryptPermissions, 408}, {zeInputNotPDF, 409},
      {zeMergeInputEncrypted, 410}, {zeInputNotFound, 411},  {zePageRange, 412},
      {zeEncryptionNotSupported, 413}, {zeMetafileEMFPlusOnly, 414}, {zeImageUnreadable, 415},
      {zeInvalidFileHandle, 501}, {zePDFAForbids, 601},       {zeTextNotDrawable, 701},
      {zeFontFileNotSupported, 702}, {zeSaveToStringEmpty, 999},
  };
  // A set drops duplicates, so equal sizes prove that no number is listed twice.
  std::set<int32_t> Listed(kZembraErrorCodes.begin(), kZembraErrorCodes.end());
  EXPECT_EQ(Listed.size(), kZembraErrorCodes.size());
  for (const auto& C : Cases) {
    EXPECT_EQ(C.Code, C.Number);
    EXPECT_TRUE(Listed.count(C.Number)) << C.Number;
  }
}

TEST(TZembraTest, OnlyOperationsThatSetCodesTouchTheLastErrorCode) {
  // Declared before the table because one entry captures it by reference, and it must still exist
  // when that entry runs.
  TScratchDir Dir;
  // Most operations must leave the code set beforehand, whether they succeed or are refused.
  // LibraryVersion is the one entry expected to reset it to zeNoError. Starting from a code other
  // than zeNoError makes such a reset visible.
  struct {
    const char* Name;
    std::function<void(TTestEngine&)> Run;
    int32_t Expected;  // after starting from 404
  } const Cases[] = {
      {"LibraryVersion", [](TTestEngine& E) { E.LibraryVersion(); }, zeNoError},
      {"DocumentCount", [](TTestEngine& E) { E.DocumentCount(); }, zeWrongPassword},
      {"GetDocumentID", [](TTestEngine& E) { E.GetDocumentID(9); }, zeWrongPassword},
      {"SelectedDocument", [](TTestEngine& E) { E.SelectedDocument(); }, zeWrongPassword},
      {"SelectDocument", [](TTestEngine& E) { E.SelectDocument(0); }, zeWrongPassword},
      {"NewDocument", [](TTestEngine& E) { E.NewDocument(); }, zeWrongPassword},
      {"RemoveDocument", [](TTestEngine& E) { E.RemoveDocument(kFirstID); }, zeWrongPassword},
      {"RemoveDocument (bad id)", [](TTestEngine& E) { E.RemoveDocument(7); }, zeWrongPassword},
      {"GetStringListCount", [](TTestEngine& E) { E.GetStringListCount(1); }, zeWrongPassword},
      {"GetStringListItem", [](TTestEngine& E) { E.GetStringListItem(1, 1); }, zeWrongPassword},
      {"GetTempPath", [](TTestEngine& E) { E.GetTempPath(); }, zeWrongPassword},
      {"SetTempPath", [&Dir](TTestEngine& E) { E.SetTempPath(Dir.Wide()); }, zeWrongPassword},
      {"SetTempPath (missing)", [](TTestEngine& E) { E.SetTempPath(u"/nonexistent/zembra"); }, zeWrongPassword},
      {"TestTempPath", [](TTestEngine& E) { E.TestTempPath(); }, zeWrongPassword},
      {"SetMeasurementUnits", [](TTestEngine& E) { E.SetMeasurementUnits(1); }, zeWrongPassword},
      {"SetScale", [](TTestEngine& E) { E.SetScale(2); }, zeWrongPassword},
      {"SetScale (refused)", [](TTestEngine& E) { E.SetScale(0); }, zeWrongPassword},
      {"MultiplyScale", [](TTestEngine& E) { E.MultiplyScale(2); }, zeWrongPassword},
      {"SetOrigin", [](TTestEngine& E) { E.SetOrigin(2); }, zeWrongPassword},
      {"GetOrigin", [](TTestEngine& E) { E.GetOrigin(); }, zeWrongPassword},
  };
  for (const auto& C : Cases) {
    TTestEngine Engine;
    TZembraTestAccess::SetErrorCode(Engine, zeWrongPassword);
    C.Run(Engine);
    EXPECT_EQ(Engine.LastErrorCode(), C.Expected) << C.Name;
  }
}

TEST(TZembraTest, TheGuardStopsEveryExceptionAndAnswersTheFailureValue) {
  // Each body fails in its own way; the guard answers the failure value and
  // leaves the given code, or the old one when no code is given.
  struct {
    const char* Name;
    // Bodies that only throw must state their return type. Otherwise it would be deduced as void,
    // which does not convert to a function returning int32_t.
    std::function<int32_t()> Body;
    bool WithCode;
    int32_t Expected, ExpectedCode;
  } const Cases[] = {
      {"runs through", [] { return 7; }, true, 7, zeWrongPassword},
      {"runtime error, code", []() -> int32_t { throw std::runtime_error("x"); }, true, -1, zeOutputWriteFailed},
      {"bad_alloc, code", []() -> int32_t { throw std::bad_alloc(); }, true, -1, zeOutputWriteFailed},
      {"no std::exception, code", []() -> int32_t { throw 42; }, true, -1, zeOutputWriteFailed},
      {"runtime error, no code", []() -> int32_t { throw std::runtime_error("x"); }, false, -1, zeWrongPassword},
  };
  for (const auto& C : Cases) {
    TTestEngine Engine;
    TZembraTestAccess::SetErrorCode(Engine, zeWrongPassword);
    // The two forms differ in whether a code is passed. Without one, a failure gives -1 but keeps
    // the zeWrongPassword set above.
    const int32_t Result = C.WithCode ? TZembraTestAccess::Guard(Engine, -1, zeOutputWriteFailed, C.Body)
                                      : TZembraTestAccess::Guard(Engine, -1, C.Body);
    EXPECT_EQ(Result, C.Expected) << C.Name;
    EXPECT_EQ(Engine.LastErrorCode(), C.ExpectedCode) << C.Name;
  }
  TTestEngine Engine;
  // The guard also works for results that are not integers. A string of 1 << 20 = 1,048,576 bytes
  // must come back at full length, and a body that throws must give the empty string passed as the
  // failure value.
  EXPECT_EQ(TZembraTestAccess::Guard(Engine, ByteString(), [] { return ByteString(1 << 20, 'x'); }).size(),
            size_t{1} << 20);
  EXPECT_EQ(TZembraTestAccess::Guard(Engine, ByteString(), []() -> ByteString { throw std::length_error("x"); }),
            ByteString());
}

}  // namespace
}  // namespace zembra
