// Peer checks of annotations and links: links, notes, an attachment and text
// markup made through the engine pass `qpdf --check` and are listed by
// `qpdf --json` with their subtypes, rectangles (for several units and
// origins) and actions; the attachment's ten bytes come back from
// `pdfdetach`; and the annotation reads over the corpus files agree with
// `qpdf --json` for subtype, rectangle and contents.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFAnnotations.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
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

bool HaveTools() {
  // pdfdetach -v answers 99 after printing its version; 127 when absent.
  const int Detach = RunChecker({"pdfdetach", "-v"});
  // Both tools are needed. For pdfdetach only -1 and 127 count as absent, since its version call
  // doesn't exit with 0.
  return RunChecker({"qpdf", "--version"}) == 0 && Detach != -1 && Detach != 127;
}

class AnnotationsPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves FDir empty, and TearDown still runs, which is why it tests for an empty
    // path before removing anything.
    if (!HaveTools()) GTEST_SKIP() << "qpdf or poppler-utils missing";
    // mkdtemp replaces the six X characters in this very buffer, so Tmpl must be writable and
    // holds the real folder name only after the call.
    std::string Tmpl = (fs::temp_directory_path() / "zembra-annots-XXXXXX").string();
    ASSERT_NE(mkdtemp(Tmpl.data()), nullptr);
    FDir = Tmpl;
  }
  void TearDown() override {
    std::error_code E;
    if (!FDir.empty()) fs::remove_all(FDir, E);
  }
  fs::path FDir;
};

// `qpdf --json --json-key=qpdf --json-key=pages`: objects by "n g R", and the
// page objects in order.
struct TQpdfJson {
  QJsonObject Objects;
  std::vector<QString> Pages;

  explicit TQpdfJson(const std::string& AJson) {
    // Text that isn't valid JSON gives an empty object, hence no objects and no pages, rather than
    // an error.
    const QJsonObject Root = QJsonDocument::fromJson(QByteArray::fromStdString(AJson)).object();
    const QJsonArray Q = Root.value("qpdf").toArray();
    // The "qpdf" array holds a header first and the objects second; with fewer than two entries
    // the object table stays empty.
    const QJsonObject All = Q.size() > 1 ? Q.at(1).toObject() : QJsonObject();
    // "obj:7 0 R" is stored as "7 0 R", the form references take as values. An entry without a
    // "value", such as a stream, yields an undefined value, which insert doesn't store, so
    // references to it stay unresolved.
    for (auto It = All.begin(); It != All.end(); ++It)
      if (It.key().startsWith("obj:")) Objects.insert(It.key().mid(4), It.value().toObject().value("value"));
    for (const QJsonValue& P : Root.value("pages").toArray()) Pages.push_back(P.toObject().value("object").toString());
  }
  // A value with a reference ("n g R") followed once.
  QJsonValue Resolve(const QJsonValue& V) const {
    // The lookup keeps ordinary strings that happen to end in " R" as they are. Following one step
    // only means a cycle of references can't loop; a reference to a reference comes back as a
    // string.
    if (V.isString() && V.toString().endsWith(" R") && Objects.contains(V.toString()))
      return Objects.value(V.toString());
    return V;
  }
  QJsonArray Annots(size_t APage) const {
    // APage counts from 0 and must be below Pages.size(). A page without /Annots gives an empty
    // array, as does one whose entry is of another type.
    return Resolve(Objects.value(Pages[APage]).toObject().value("/Annots")).toArray();
  }
};

// A rectangle as left, top, width, height; false unless four numbers.
bool RectOf(const QJsonArray& A, double (&R)[4]) {
  if (A.size() != 4) return false;
  for (const QJsonValue& V : A)
    if (!V.isDouble()) return false;
  // The corners may come in any order, and Y grows upwards, so top is the larger Y: [150 700 100
  // 720] gives left 100, top 720, width 50, height 20. R is left untouched when the answer is
  // false.
  const double X1 = std::min(A[0].toDouble(), A[2].toDouble()), X2 = std::max(A[0].toDouble(), A[2].toDouble());
  const double Y1 = std::min(A[1].toDouble(), A[3].toDouble()), Y2 = std::max(A[1].toDouble(), A[3].toDouble());
  R[0] = X1;
  R[1] = Y2;
  R[2] = X2 - X1;
  R[3] = Y2 - Y1;
  return true;
}

TEST_F(AnnotationsPeerTest, CreatedAnnotationsPassQpdfAndPdfdetach) {
  TZembra0816 E;
  // The new document already has one page, so this makes page 2, the target of the page links
  // below. The annotations themselves all go on page 1.
  ASSERT_EQ(E.NewPages(1), 2);
  ASSERT_EQ(E.SelectPage(1), 1);
  // Web links placed in several units and origins on the 612 x 792 page:
  // the rectangle each must give in points (left, top, width, height). The
  // corner given is always the rectangle's left and top, measured from the
  // origin's corner.
  const struct {
    int32_t Units, Origin;
    double Left, Top, Width, Height;
    double Expected[4];
  } Rects[] = {
      {0, 0, 100, 700, 50, 20, {100, 700, 50, 20}},
      {0, 1, 100, 92, 50, 20, {100, 700, 50, 20}},
      {1, 1, 10, 10, 20, 5, {28.3465, 763.6535, 56.6929, 14.1732}},
      {2, 2, 1, 1, 2, 0.5, {540, 720, 144, 36}},
      {2, 3, 1, 1, 2, 0.5, {540, 72, 144, 36}},
  };
  // Width and height always run right and down from the corner, even when the origin mirrors an
  // axis. In inches from the top right, (1, 1) is 612 - 72 = 540 and 792 - 72 = 720; from the
  // bottom right the top is simply 72.
  for (const auto& R : Rects) {
    ASSERT_EQ(E.SetMeasurementUnits(R.Units), 1);
    ASSERT_EQ(E.SetOrigin(R.Origin), 1);
    ASSERT_EQ(E.AddLinkToWeb(R.Left, R.Top, R.Width, R.Height, u"https://example.com/", 1), 1);
  }
  // Everything after this is given in points from the bottom left, so the last row's inches and
  // origin must be undone first.
  ASSERT_EQ(E.SetMeasurementUnits(0), 1);
  ASSERT_EQ(E.SetOrigin(0), 1);
  ASSERT_EQ(E.AddLinkToPage(10, 600, 40, 20, 2, 500, 0), 1);
  ASSERT_EQ(E.AddLinkToFile(10, 550, 40, 20, u"other.pdf", 3, 100, 1, 0), 1);
  ASSERT_EQ(E.AddLinkToLocalFile(10, 500, 40, 20, u"notes.txt", 0), 1);
  ASSERT_EQ(E.AddLinkToJavaScript(10, 450, 40, 20, u"app.alert('hi');", 0), 1);
  const int32_t Dest = E.NewDestination(2, 0, 2, 0, 0, 0, 0);
  ASSERT_EQ(E.AddLinkToDestination(10, 400, 40, 20, Dest, 0), 1);
  ASSERT_EQ(E.AddNoteAnnotation(300, 400, 1, 320, 400, 150, 100, u"Note", u"Some text", 1, 1, 0, 0), 1);
  // The file specification is made directly in the document, so it has no ID yet; ObjectToID gives
  // it one, with the document as owner, for AddLinkToEmbeddedFile to take.
  TPDFDocument* Doc = TZembraTestAccess::State(E).SelDoc;
  TPDFIndRef* Spec = Doc->PageTree()->NewEmbeddedFileSpec(u"ten.bin", "0123456789");
  ASSERT_NE(Spec, nullptr);
  const int32_t SpecID = TZembraTestAccess::ObjectToID(E, Spec, Doc);
  // The ZMLTitle part ends up as the annotation's /T and the remaining text as its /Contents, both
  // checked below.
  ASSERT_EQ(E.AddLinkToEmbeddedFile(300, 300, 20, 30, SpecID, u"<ZMLTitle>Data</ZMLTitle>Ten bytes", 4), 1);
  // Types 1 to 4 give highlight, underline, squiggly and strike-out, with tops at 270, 240, 210
  // and 180 so they don't overlap.
  for (int32_t T = 1; T <= 4; ++T) ASSERT_EQ(E.AddTextMarkupAnnotation(T, 50, 300 - T * 30, 100, 12), 1);
  // Five web links, five other links, two for the note because its popup is an annotation of its
  // own, one attachment and four markups: 17.
  ASSERT_EQ(E.AnnotationCount(), 5 + 5 + 2 + 1 + 4);

  const fs::path Out = FDir / "annots.pdf";
  ASSERT_EQ(E.SaveToFile(UTF8ToWide(Out.string())), 1);
  EXPECT_EQ(RunChecker({"qpdf", "--check", Out.string()}), 0);
  ASSERT_EQ(RunChecker({"qpdf", "--json", "--json-key=qpdf", "--json-key=pages", Out.string()},
                       (FDir / "q.json").string()),
            0);
  const TQpdfJson J(ReadFile(FDir / "q.json"));
  ASSERT_EQ(J.Pages.size(), 2u);
  const QJsonArray Annots = J.Annots(0);
  ASSERT_EQ(Annots.size(), 17);
  std::vector<QJsonObject> A;
  // The array keeps the order of creation, so the fixed indexes below pick out annotations; adding
  // one above shifts all that follow it.
  for (const QJsonValue& V : Annots) A.push_back(J.Resolve(V).toObject());
  const char* Subtypes[17] = {"/Link", "/Link", "/Link", "/Link", "/Link", "/Link", "/Link", "/Link", "/Link",
                              "/Link", "/Text", "/Popup", "/FileAttachment", "/Highlight", "/Underline",
                              "/Squiggly", "/StrikeOut"};
  for (int I = 0; I < 17; ++I) EXPECT_EQ(A[I].value("/Subtype").toString().toStdString(), Subtypes[I]) << I;
  for (size_t I = 0; I < std::size(Rects); ++I) {
    SCOPED_TRACE(I);
    double R[4];
    ASSERT_TRUE(RectOf(A[I].value("/Rect").toArray(), R));
    // The expected values carry four decimals, so a thousandth of a point is enough tolerance. 10
    // mm is 28.3465 points, and 792 - 28.3465 = 763.6535.
    for (int K = 0; K < 4; ++K) EXPECT_NEAR(R[K], Rects[I].Expected[K], 1e-3) << K;
    const QJsonObject Action = J.Resolve(A[I].value("/A")).toObject();
    EXPECT_EQ(Action.value("/S").toString().toStdString(), "/URI");
    // In this JSON a text string starts with "u:" and a name with "/", so the expected values
    // carry those prefixes.
    EXPECT_EQ(Action.value("/URI").toString().toStdString(), "u:https://example.com/");
    EXPECT_EQ(A[I].value("/Border").toArray().at(2).toDouble(), 1);
  }
  const QJsonObject GoTo = J.Resolve(A[5].value("/A")).toObject();
  EXPECT_EQ(GoTo.value("/S").toString().toStdString(), "/GoTo");
  // The destination starts with a reference to the page object, compared here with the second
  // page's own reference.
  EXPECT_EQ(GoTo.value("/D").toArray().at(0).toString(), J.Pages[1]);
  const QJsonObject GoToR = J.Resolve(A[6].value("/A")).toObject();
  EXPECT_EQ(GoToR.value("/S").toString().toStdString(), "/GoToR");
  // Page 3 was asked for; a destination in another file counts pages from 0, so 2 is stored.
  EXPECT_EQ(GoToR.value("/D").toArray().at(0).toDouble(), 2);
  EXPECT_EQ(J.Resolve(GoToR.value("/F")).toObject().value("/F").toString().toStdString(), "u:other.pdf");
  EXPECT_EQ(J.Resolve(A[7].value("/A")).toObject().value("/S").toString().toStdString(), "/Launch");
  EXPECT_EQ(J.Resolve(A[8].value("/A")).toObject().value("/S").toString().toStdString(), "/JavaScript");
  // This link carries its target in /Dest, not in an action as the others do.
  EXPECT_EQ(J.Resolve(A[9].value("/Dest")).toArray().at(0).toString(), J.Pages[1]);
  EXPECT_EQ(A[10].value("/Contents").toString().toStdString(), "u:Some text");
  // A holds resolved objects, so the popup's parent is compared with the raw reference in the
  // page's array.
  EXPECT_EQ(A[11].value("/Parent").toString(), Annots.at(10).toString());
  EXPECT_EQ(A[12].value("/T").toString().toStdString(), "u:Data");
  EXPECT_EQ(A[12].value("/Contents").toString().toStdString(), "u:Ten bytes");
  // One marked rectangle is four corners of two numbers each.
  EXPECT_EQ(A[13].value("/QuadPoints").toArray().size(), 8);

  // The attachment comes back byte for byte.
  const fs::path Saved = FDir / "ten.out";
  ASSERT_EQ(RunChecker({"pdfdetach", "-list", Out.string()}, (FDir / "list.txt").string()), 0);
  EXPECT_NE(ReadFile(FDir / "list.txt").find("ten.bin"), std::string::npos) << ReadFile(FDir / "list.txt");
  // pdfdetach numbers attachments from 1, and this document has just one.
  ASSERT_EQ(RunChecker({"pdfdetach", "-save", "1", "-o", Saved.string(), Out.string()}), 0);
  EXPECT_EQ(ReadFile(Saved), "0123456789");
}

TEST_F(AnnotationsPeerTest, CorpusAnnotationReadsMatchQpdf) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  std::vector<peer::TManifestRow> Rows;
  const std::vector<peer::TManifestRow> All = peer::ReadQpdfManifest();
  for (size_t Index = 0; Index < All.size(); Index += kCheckEvery) {
    const peer::TManifestRow& R = All[Index];
    const std::string Bytes = ReadFile(peer::QpdfCorpusDir() / R.File);
    // This searches the raw bytes. An /Annots key inside a compressed object stream isn't visible
    // there, so files with object streams are kept as well.
    if (Bytes.find("/Annots") != std::string::npos || Bytes.find("/ObjStm") != std::string::npos)
      Rows.push_back(R);
  }
  // If the corpus or the filter yielded almost nothing, the test would pass without comparing
  // much. With a step of 3 the limit is 40 / 3 = 13.
  ASSERT_GT(Rows.size(), 40u / kCheckEvery);
  std::atomic<size_t> Next{0};
  std::atomic<int> Files{0}, Compared{0};
  // There is one slot per file, sized before the threads start. Each thread writes only to the
  // slots of indexes it has claimed, so no lock is needed.
  std::vector<std::vector<std::string>> Failures(Rows.size());
  auto Work = [&] {
    // The atomic increment hands each index to exactly one thread; a thread ends when it draws one
    // past the last row.
    for (size_t I; (I = Next++) < Rows.size();) {
      const peer::TManifestRow& R = Rows[I];
      const fs::path In = peer::QpdfCorpusDir() / R.File;
      const fs::path Json = FDir / ("q" + std::to_string(I) + ".json");
      std::vector<std::string> Args = {"qpdf", "--json", "--json-key=qpdf", "--json-key=pages"};
      if (!R.Password.empty()) Args.push_back("--password=" + R.Password);
      Args.push_back(In.string());
      const int RC = RunChecker(Args, Json.string());
      // qpdf exits with 3 when it had warnings but still wrote its output, so those files are
      // compared too.
      if (RC != 0 && RC != 3) continue;
      const TQpdfJson J(ReadFile(Json));
      TZembra0816 E;
      // A file the engine can't open, or whose page count differs from qpdf's, is passed over and
      // not reported: only annotation reads are judged here.
      if (E.LoadFromFile(UTF8ToWide(In.string()), UTF8ToWide(R.Password)) != 1) continue;
      if (E.PageCount() != static_cast<int32_t>(J.Pages.size())) continue;
      auto Fail = [&](const std::string& Msg) { Failures[I].push_back(R.File + ": " + Msg); };
      bool Any = false;
      // The loop stops after the first page with a failure, which keeps the report for a damaged
      // file short.
      for (int32_t P = 1; P <= E.PageCount() && Failures[I].empty(); ++P) {
        if (E.SelectPage(P) != 1) {
          Fail("page " + std::to_string(P) + " not selected");
          break;
        }
        const QJsonArray Annots = J.Annots(static_cast<size_t>(P - 1));
        // Annotations are paired by position, so with different counts the comparisons that follow
        // would mean nothing.
        if (E.AnnotationCount() != Annots.size()) {
          Fail("page " + std::to_string(P) + ": " + std::to_string(E.AnnotationCount()) + " annotations vs " +
               std::to_string(Annots.size()));
          break;
        }
        for (int K = 0; K < Annots.size(); ++K) {
          const QJsonValue V = J.Resolve(Annots.at(K));
          if (!V.isObject()) continue;
          const QJsonObject A = V.toObject();
          if (A.contains("stream")) continue;
          const QString Type = J.Resolve(A.value("/Type")).toString();
          // /Type is optional in an annotation: a missing one is accepted, and only a different
          // one rules the entry out.
          if (A.contains("/Type") && Type != "/Annot") continue;
          Any = true;
          ++Compared;
          const std::string Where = "page " + std::to_string(P) + " annotation " + std::to_string(K + 1) + ": ";
          const QJsonValue Sub = J.Resolve(A.value("/Subtype"));
          const std::string Theirs = Sub.isString() && Sub.toString().startsWith('/')
                                         ? Sub.toString().mid(1).toStdString()
                                         : std::string();
          const std::string Ours = WideToUTF8(E.GetAnnotStrProperty(K + 1, atSubtype));
          // Names in which qpdf shows a "#" or a 0x80 byte are left out of the comparison, as the
          // two sides may spell them differently.
          if (Theirs != Ours && !(Theirs.find_first_of("#\x80") != std::string::npos))
            Fail(Where + "subtype " + Ours + " vs " + Theirs);
          double Rect[4];
          if (RectOf(J.Resolve(A.value("/Rect")).toArray(), Rect)) {
            const int32_t Tags[4] = {atLeft, atTop, atWidth, atHeight};
            for (int T = 0; T < 4; ++T) {
              const double Mine = E.GetAnnotDblProperty(K + 1, Tags[T]);
              // The tolerance is relative for large values and absolute below 1: about 0.0008 at
              // 792, but 0.000001 at 0.2. The engine keeps its default units and origin, so its
              // values are points like qpdf's.
              if (std::fabs(Mine - Rect[T]) > 1e-6 * std::max(1.0, std::fabs(Rect[T])))
                Fail(Where + "rect " + std::to_string(T) + " " + std::to_string(Mine) + " vs " +
                     std::to_string(Rect[T]));
            }
          }
          const QJsonValue Contents = J.Resolve(A.value("/Contents"));
          // Only strings qpdf could show as text are compared; those it gives as raw bytes have
          // another prefix and are passed over.
          if (Contents.isString() && Contents.toString().startsWith("u:")) {
            const std::string Text = Contents.toString().mid(2).toStdString();
            const std::string Mine = WideToUTF8(E.GetAnnotStrProperty(K + 1, atContents));
            if (Text != Mine) Fail(Where + "contents \"" + Mine + "\" vs \"" + Text + "\"");
          }
        }
      }
      if (Any) ++Files;
    }
  };
  std::vector<std::thread> Workers;
  // Each thread gets a copy of the closure, but the copy refers to this function's locals, so the
  // joins must come before anything reads the results or leaves the scope.
  for (int T = 0; T < 2; ++T) Workers.emplace_back(Work);
  for (auto& W : Workers) W.join();
  int Failed = 0;
  for (const auto& F : Failures)
    for (const std::string& Msg : F) {
      // Failures are reported after the joins, from one thread, so they come out in the order of
      // the rows however the work was shared.
      ADD_FAILURE() << Msg;
      ++Failed;
    }
  // This keeps the test from passing when nearly every file was skipped: more than 20 files must
  // have had an annotation compared, or more than 20 / 3 = 6 with a step of 3.
  EXPECT_GT(Files.load(), static_cast<int>(20 / kCheckEvery));
  std::cout << "annotations compared with qpdf: " << Compared.load() << " in " << Files.load() << " files, "
            << Failed << " differ\n";
}

}  // namespace
}  // namespace zembra
