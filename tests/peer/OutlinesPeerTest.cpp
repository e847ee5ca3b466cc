// Peer checks of outlines and destinations: an outline built through the
// engine's operations (nested, open and closed, colours and styles, every
// destination kind, named destinations, web, script, open-file and remote
// actions) is read back by `mutool show outline` and its destination arrays
// by `qpdf --json`; and the outlines of the corpus files read by the
// document model give the titles and levels `mutool show outline` gives.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <iostream>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFOutlines.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraTestEngine.h"
#include "peer/CorpusSupport.h"
#include "peer/PeerSupport.h"
#include "support/TestCorpus.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::ReadFile;
using peer::RunChecker;

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers only every third corpus file goes through the checks.
constexpr size_t kCheckEvery = 3;
#else
constexpr size_t kCheckEvery = 1;
#endif

// A tool counts as present when its version call exits with 0; if either one fails, the whole
// fixture is skipped instead of failing.
bool HaveTools() {
  return RunChecker({"qpdf", "--version"}) == 0 && RunChecker({"mutool", "-v"}) == 0;
}

// Each test gets its own fresh directory, so output files such as m.txt from one test cannot be
// read by another.
class OutlinesPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "qpdf or mupdf-tools missing";
    // mkdtemp overwrites the six X characters in place, so the template must be a writable string;
    // afterwards Tmpl holds the name of the directory created.
    std::string Tmpl = (fs::temp_directory_path() / "zembra-outlines-XXXXXX").string();
    ASSERT_NE(mkdtemp(Tmpl.data()), nullptr);
    FDir = Tmpl;
  }
  void TearDown() override {
    std::error_code E;
    // FDir is still empty when SetUp skipped, because TearDown runs even then. The error_code
    // overload keeps a failed removal from throwing.
    if (!FDir.empty()) fs::remove_all(FDir, E);
  }
  fs::path FDir;
};

// One line of `mutool show outline`: "-" an open item with children, "+" a
// closed one, "|" one without; one tab a level; the title in quotes; then
// the target.
struct TMutoolItem {
  char Mark = 0;
  // Counted from 1: the tabs after the mark, so a top item has level 1 and its child level 2.
  int Level = 0;
  std::string Title;
  std::string Target;
};

// Reads the listing line by line in document order. Lines that do not have the expected shape are
// dropped silently, so a lost item shows up as a wrong count in the caller, not as an error here.
std::vector<TMutoolItem> ParseMutoolOutline(const std::string& AText) {
  std::vector<TMutoolItem> Items;
  std::istringstream In(AText);
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.size() < 3 || (Line[0] != '+' && Line[0] != '-' && Line[0] != '|')) continue;
    TMutoolItem I;
    I.Mark = Line[0];
    size_t P = 1;
    while (P < Line.size() && Line[P] == '\t') ++P;
    // P stops at the first character after the tabs. For a mark followed by two tabs P is 3, which
    // gives level 2.
    I.Level = static_cast<int>(P) - 1;
    const size_t Open = Line.find('"', P);
    // The search runs from the end, so quotation marks inside the title stay part of it; the last
    // quote followed by a tab is taken as the border to the target.
    const size_t Close = Line.rfind("\"\t");
    if (Open != P || Close == std::string::npos || Close < Open) continue;
    I.Title = Line.substr(Open + 1, Close - Open - 1);
    I.Target = Line.substr(Close + 2);
    Items.push_back(I);
  }
  return Items;
}

// A destination array as text, from our objects and from qpdf's JSON.
std::string DestText(TPDFArray* A) {
  std::string Out;
  for (int32_t I = 0; A && I < A->Count(); ++I) {
    TPDFObject* O = A->GetItem(I);
    if (!Out.empty()) Out += ' ';
    if (auto* N = AsNumeric(O)) {
      char B[32];
      // Both overloads print numbers with %g, so 200 and 200.0 both become "200" and a different
      // spelling of the same number in the file does not count as a difference.
      std::snprintf(B, sizeof B, "%g", N->AsDouble());
      Out += B;
    } else if (auto* R = AsIndRef(O)) {
      Out += std::to_string(R->ObjNum) + " " + std::to_string(R->GenNum) + " R";
    } else if (auto* Nm = AsName(O)) {
      // The slash is added because qpdf's JSON writes names with it, as in "/Fit".
      Out += "/" + Nm->FValue;
    } else {
      Out += O ? O->Output() : "?";
    }
  }
  return Out;
}

std::string DestText(const QJsonArray& A) {
  std::string Out;
  for (const QJsonValue& V : A) {
    if (!Out.empty()) Out += ' ';
    if (V.isDouble()) {
      char B[32];
      std::snprintf(B, sizeof B, "%g", V.toDouble());
      Out += B;
    } else if (V.isNull()) {
      Out += "null";
    } else {
      // References, names and text strings are all JSON strings here, already written as "7 0 R",
      // "/Fit" or "u:text", so they are taken over unchanged.
      Out += V.toString().toStdString();
    }
  }
  return Out;
}

// The objects of `qpdf --json --json-key=qpdf` by "n g R".
QJsonObject QpdfObjects(const std::string& AJson) {
  const QJsonDocument Doc = QJsonDocument::fromJson(QByteArray::fromStdString(AJson));
  const QJsonArray Q = Doc.object().value("qpdf").toArray();
  QJsonObject Out;
  const QJsonObject Objects = Q.size() > 1 ? Q.at(1).toObject() : QJsonObject();
  for (auto It = Objects.begin(); It != Objects.end(); ++It)
    if (It.key().startsWith("obj:"))
      Out.insert(It.key().mid(4), It.value().toObject().value("value"));
    else if (It.key() == "trailer")
      Out.insert(It.key(), It.value().toObject().value("value"));
  return Out;
}

TEST_F(OutlinesPeerTest, BuiltOutlineMatchesMutoolAndQpdf) {
  TZembra0816 E;
  // The result is the new page total: the document starts with one page, and three more make four.
  ASSERT_EQ(E.NewPages(3), 4);
  ASSERT_EQ(E.SelectPage(1), 1);
  ASSERT_EQ(E.SetOrigin(1), 1);
  // Chapter 1 (open) with every fit type below it; Chapter 2 (closed) with
  // the actions; a named destination; a styled, coloured item.
  const int32_t C1 = E.NewOutline(0, u"Chapter 1", 1, 0);
  const char* Fits[8] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
  std::vector<int32_t> FitItems;
  for (int32_t T = 1; T <= 8; ++T) {
    const int32_t I = E.NewStaticOutline(C1, UTF8ToWide(std::string("Fit ") + Fits[T - 1]));
    // T is both the destination kind and the source of the page: 1 + T % 4 gives pages 2, 3, 4, 1
    // and then the same again, so the items do not all lead to one page.
    ASSERT_EQ(E.SetOutlineDestinationFull(I, 1 + T % 4, 200, T, 50, 100, 300, 400), 1);
    FitItems.push_back(I);
  }
  const int32_t Zoomed = E.NewStaticOutline(C1, u"Zoom FitH");
  ASSERT_EQ(E.SetOutlineDestinationZoom(Zoomed, 2, 72, -2), 1);
  // The title mixes a Latin letter with a Chinese one, which PDFDocEncoding cannot express, so the
  // string has to be written as Unicode.
  const int32_t C2 = E.NewOutline(0, u"Chapter 2 \u00e9\u4e2d", 2, 0);
  const int32_t Web = E.NewStaticOutline(C2, u"Web");
  ASSERT_EQ(E.SetOutlineWebLink(Web, u"https://example.com/a?b=1"), 1);
  const int32_t JS = E.NewStaticOutline(C2, u"Script");
  ASSERT_EQ(E.SetOutlineJavaScript(JS, u"app.alert('x');"), 1);
  const int32_t Open = E.NewStaticOutline(C2, u"Open file");
  ASSERT_EQ(E.SetOutlineOpenFile(Open, u"C:\\docs\\other.pdf"), 1);
  const int32_t Remote = E.NewStaticOutline(C2, u"Remote");
  ASSERT_EQ(E.SetOutlineRemoteDestination(Remote, u"remote.pdf", 2, 0, 2, 0, 0, 0, 0, 1), 1);
  const int32_t Deep = E.NewOutline(Remote, u"Deeper", 3, 10);
  // Closing turns the mark of this item into "+". Remote also has a child but is left as it was
  // made, and reads back as "-".
  ASSERT_EQ(E.CloseOutline(C2), 1);
  const int32_t Dest = E.NewDestination(3, 0, 2, 0, 0, 0, 0);
  ASSERT_EQ(E.NewNamedDestination(u"chapter3", Dest), 1);
  const int32_t Named = E.NewStaticOutline(0, u"Named");
  ASSERT_EQ(E.SetOutlineNamedDestination(Named, u"chapter3"), 1);
  ASSERT_EQ(E.SetOutlineColor(Named, 1, 0, 0), 1);
  ASSERT_EQ(E.SetOutlineStyle(Named, 1, 1), 1);
  // Chapter 1 with nine children, Chapter 2 with four and one grandchild, and Named: 10 + 6 + 1 =
  // 17. The items below a closed one count too.
  ASSERT_EQ(E.OutlineCount(), 17);

  const fs::path Out = FDir / "outline.pdf";
  ASSERT_EQ(E.SaveToFile(UTF8ToWide(Out.string())), 1);
  EXPECT_EQ(RunChecker({"qpdf", "--check", Out.string()}), 0);

  ASSERT_EQ(RunChecker({"mutool", "show", Out.string(), "outline"}, (FDir / "m.txt").string()), 0);
  // The items come in depth-first order, which fixes the indexes used below: 0 is Chapter 1, 1 to
  // 8 the fit kinds, 9 the zoom item, 10 Chapter 2, 11 to 14 its children, 15 Deeper and 16 Named.
  const std::vector<TMutoolItem> M = ParseMutoolOutline(ReadFile(FDir / "m.txt"));
  ASSERT_EQ(M.size(), 17u) << ReadFile(FDir / "m.txt");
  EXPECT_EQ(M[0].Mark, '-');
  EXPECT_EQ(M[0].Title, "Chapter 1");
  for (int32_t T = 1; T <= 8; ++T) {
    SCOPED_TRACE(Fits[T - 1]);
    EXPECT_EQ(M[T].Level, 2);
    EXPECT_EQ(M[T].Mark, '|');
    EXPECT_EQ(M[T].Title, std::string("Fit ") + Fits[T - 1]);
    // Just the start of the target is compared, since view parameters may follow the page number.
    // With four pages, "#page=2" cannot match a longer number by mistake.
    EXPECT_EQ(M[T].Target.rfind("#page=" + std::to_string(1 + T % 4), 0), 0u) << M[T].Target;
  }
  EXPECT_EQ(M[10].Title, "Chapter 2 \xc3\xa9\xe4\xb8\xad");
  EXPECT_EQ(M[10].Mark, '+');
  EXPECT_EQ(M[10].Target.rfind("#page=2", 0), 0u) << M[10].Target;
  EXPECT_EQ(M[11].Target, "https://example.com/a?b=1");
  EXPECT_EQ(M[12].Title, "Script");
  EXPECT_EQ(M[14].Title, "Remote");
  EXPECT_EQ(M[14].Mark, '-');
  EXPECT_EQ(M[15].Title, "Deeper");
  EXPECT_EQ(M[15].Level, 3);
  EXPECT_EQ(M[15].Target.rfind("#page=3", 0), 0u) << M[15].Target;
  EXPECT_EQ(M[16].Title, "Named");
  EXPECT_EQ(M[16].Level, 1);
  EXPECT_EQ(M[16].Target.rfind("#page=3", 0), 0u) << M[16].Target;

  // The destination arrays as qpdf reads them.
  ASSERT_EQ(RunChecker({"qpdf", "--json", "--json-key=qpdf", Out.string()}, (FDir / "q.json").string()), 0);
  const QJsonObject Objects = QpdfObjects(ReadFile(FDir / "q.json"));
  ASSERT_FALSE(Objects.isEmpty());
  // Finds an item's dictionary in the saved file by its object number in the engine, so saving
  // must not renumber the objects. A key that is not found gives an empty dictionary.
  auto ItemValue = [&](int32_t ID) {
    return Objects.value(QString::fromStdString(std::to_string(E.GetOutlineObjectNumber(ID)) + " 0 R")).toObject();
  };
  std::vector<int32_t> WithDest = FitItems;
  // These items got their page from NewOutline or the zoom call and carry a destination array.
  // Those with actions have /A instead, and Named has a string as its /Dest.
  WithDest.insert(WithDest.end(), {Zoomed, C1, C2, Deep});
  for (int32_t I : WithDest) {
    SCOPED_TRACE(WideToUTF8(E.OutlineTitle(I)));
    TPDFArray* Ours = AsArray(TZembraTestAccess::FromID<TPDFObject>(E, E.GetOutlineDest(I)));
    const QJsonValue Theirs = ItemValue(I).value("/Dest");
    ASSERT_TRUE(Theirs.isArray());
    EXPECT_EQ(DestText(Theirs.toArray()), DestText(Ours));
  }
  EXPECT_EQ(ItemValue(Named).value("/Dest").toString().toStdString(), "u:chapter3");
  // Italic is bit value 1 and bold 2, so both styles together give 3.
  EXPECT_EQ(ItemValue(Named).value("/F").toDouble(), 3);
  EXPECT_EQ(DestText(ItemValue(Named).value("/C").toArray()), "1 0 0");
  const QJsonObject WebAction = ItemValue(Web).value("/A").toObject();
  EXPECT_EQ(WebAction.value("/S").toString().toStdString(), "/URI");
  EXPECT_EQ(WebAction.value("/URI").toString().toStdString(), "u:https://example.com/a?b=1");
  // The action may stand in the item itself or be a reference to an object of its own; either form
  // is accepted. The remote action below is read the same way.
  const QJsonObject Launch = ItemValue(Open).value("/A").isObject()
                                 ? ItemValue(Open).value("/A").toObject()
                                 : Objects.value(ItemValue(Open).value("/A").toString()).toObject();
  EXPECT_EQ(Launch.value("/S").toString().toStdString(), "/Launch");
  // A PDF file specification uses forward slashes and has the drive letter as its first component,
  // without the colon.
  EXPECT_EQ(Launch.value("/F").toString().toStdString(), "u:/C/docs/other.pdf");
  const QJsonObject GoToR = ItemValue(Remote).value("/A").isObject()
                                ? ItemValue(Remote).value("/A").toObject()
                                : Objects.value(ItemValue(Remote).value("/A").toString()).toObject();
  EXPECT_EQ(GoToR.value("/S").toString().toStdString(), "/GoToR");
  // A destination in another file names its page by number, because there is no page object here
  // to refer to.
  EXPECT_EQ(DestText(GoToR.value("/D").toArray()), "2 /Fit");
  EXPECT_EQ(GoToR.value("/NewWindow").toBool(), true);
  // The name tree holds the named destination.
  const QJsonObject Catalog =
      Objects.value(Objects.value("trailer").toObject().value("/Root").toString()).toObject();
  const QJsonObject Names = Catalog.value("/Names").toObject();
  // The leaf lists key and value in turn, and the value is a reference to the destination object
  // made above.
  EXPECT_EQ(DestText(Names.value("/Dests").toObject().value("/Names").toArray()),
            "u:chapter3 " + std::to_string(TZembraTestAccess::FromID<TPDFObject>(E, Dest)->FIndObjNum) + " 0 R");
}

TEST_F(OutlinesPeerTest, CorpusOutlinesMatchMutool) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  // Files whose bytes name an outline, or hide their objects in object streams.
  std::vector<peer::TManifestRow> Rows;
  const std::vector<peer::TManifestRow> All = peer::ReadQpdfManifest();
  for (size_t Index = 0; Index < All.size(); Index += kCheckEvery) {
    const peer::TManifestRow& R = All[Index];
    const std::string Bytes = ReadFile(peer::QpdfCorpusDir() / R.File);
    // An object stream is usually compressed, so an outline inside it would not show in the raw
    // bytes; such files are kept as candidates and sorted out later by mutool's listing.
    if (Bytes.find("/Outlines") != std::string::npos || Bytes.find("/ObjStm") != std::string::npos)
      Rows.push_back(R);
  }
  // The minimum shrinks with the sampling: with every third file it is 30 / 3 = 10.
  ASSERT_GT(Rows.size(), 30u / kCheckEvery);
  std::atomic<size_t> Next{0};
  std::atomic<int> Compared{0};
  // One slot for each file, sized before the threads start, lets the workers store messages
  // without a lock, as no two of them handle the same index.
  std::vector<std::vector<std::string>> Failures(Rows.size());
  auto Work = [&] {
    // The atomic increment hands each index to exactly one worker; a worker ends when its index is
    // past the last row.
    for (size_t I; (I = Next++) < Rows.size();) {
      const peer::TManifestRow& R = Rows[I];
      const fs::path In = peer::QpdfCorpusDir() / R.File;
      const fs::path Txt = FDir / ("m" + std::to_string(I) + ".txt");
      std::vector<std::string> Args = {"mutool", "show"};
      if (!R.Password.empty()) Args.insert(Args.end(), {"-p", R.Password});
      Args.insert(Args.end(), {In.string(), "outline"});
      if (RunChecker(Args, Txt.string()) != 0) continue;
      const std::vector<TMutoolItem> M = ParseMutoolOutline(ReadFile(Txt));
      if (M.empty()) continue;
      TPDFDocument Doc;
      // Files that mutool refuses, that have no items or that do not load here are passed over
      // without a failure. The minimum on Compared at the end keeps the test from passing when too
      // few files are left.
      if (Doc.LoadFromFile(UTF8ToWide(In.string()), UTF8ToWide(R.Password)) != lrOkay) continue;
      std::vector<TMutoolItem> Ours;
      TPDFOutlines O(Doc);
      O.Walk([&](TPDFIndRef* Ref, TPDFDictionary*, int32_t Depth) {
        // Mark and Target stay unset because only level and title are compared. Depth must count
        // from 1 for top items, like the parsed Level.
        Ours.push_back({0, Depth, WideToUTF8(O.OutlineTitle(Ref)), ""});
        return true;
      });
      ++Compared;
      std::string Why;
      // A different count is reported first and stops the item loop, which would otherwise index
      // past the shorter list. Otherwise just the first differing item of a file is named.
      if (Ours.size() != M.size()) Why = "items " + std::to_string(Ours.size()) + " vs " + std::to_string(M.size());
      for (size_t K = 0; Why.empty() && K < M.size(); ++K)
        if (Ours[K].Level != M[K].Level || Ours[K].Title != M[K].Title)
          Why = "item " + std::to_string(K + 1) + ": \"" + Ours[K].Title + "\" level " +
                std::to_string(Ours[K].Level) + " vs \"" + M[K].Title + "\" level " + std::to_string(M[K].Level);
      if (!Why.empty()) Failures[I].push_back(R.File + ": " + Why);
    }
  };
  std::vector<std::thread> Workers;
  for (int T = 0; T < 2; ++T) Workers.emplace_back(Work);
  for (auto& W : Workers) W.join();
  int Failed = 0;
  for (const auto& F : Failures)
    for (const std::string& Msg : F) {
      // Failures are reported after the threads have joined, so they appear in manifest order
      // whichever worker found them.
      ADD_FAILURE() << Msg;
      ++Failed;
    }
  EXPECT_GT(Compared.load(), static_cast<int>(20 / kCheckEvery));
  std::cout << "outlines compared with mutool: " << Compared.load() << " files, " << Failed << " differ\n";
}

}  // namespace
}  // namespace zembra
