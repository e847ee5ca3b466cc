// xmlexp over the real-world corpus: every clean, unencrypted file reports the
// page count the manifest records, and reports itself unencrypted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "tools/ToolsTestSupport.h"
#include "support/TestCorpus.h"

using namespace toolstest;

namespace {

// Each run of a sanitized tool costs about a second, so the sanitized build
// reads a sample of the corpus; the ordinary build reads every file.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kStride = 16;
#else
constexpr size_t kStride = 1;
#endif

struct TCorpusFile {
  QString FName;
  QString FPages;
};

// The manifest's clean files without encryption (every kStride-th).
std::vector<TCorpusFile> CleanUnencryptedFiles(const QString& AManifest) {
  std::vector<TCorpusFile> files;
  QFile file(AManifest);
  if (!file.open(QIODevice::ReadOnly)) return files;
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // file, pages, password, R, qpdf_check, bytes
    const QList<QByteArray> cells = lines[i].split('\t');
    if (cells.size() >= 5 && cells[3] == "-" && cells[4] == "clean")
      files.push_back({QString::fromUtf8(cells[0]), QString::fromUtf8(cells[1])});
  }
  std::vector<TCorpusFile> sample;
  for (size_t i = 0; i < files.size(); i += kStride) sample.push_back(files[i]);
  return sample;
}

}  // namespace

TEST(XmlexpCorpusTest, PageCountOfEveryCleanUnencryptedFileMatchesTheManifest) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const QString corpus = QString::fromUtf8(TREVALO_CORPUS_DIR) + QStringLiteral("/qpdf/");
  if (!QFile::exists(corpus + "manifest.tsv")) GTEST_SKIP() << "corpus missing";
  const std::vector<TCorpusFile> files = CleanUnencryptedFiles(corpus + "manifest.tsv");
  ASSERT_FALSE(files.empty()) << "the manifest lists no clean, unencrypted file";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());

  // A few runs at a time: starting the tool costs more than reading a file.
  constexpr size_t kParallel = 6;
  for (size_t first = 0; first < files.size(); first += kParallel) {
    std::vector<std::unique_ptr<QProcess>> runs;
    for (size_t i = first; i < std::min(files.size(), first + kParallel); ++i) {
      auto p = std::make_unique<QProcess>();
      p->start(ToolPath("xmlexp/xmlexp"), {corpus + files[i].FName, dir.filePath(QString::number(i) + ".xml")});
      runs.push_back(std::move(p));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
      const TCorpusFile& f = files[first + k];
      SCOPED_TRACE(f.FName.toStdString());
      QProcess& p = *runs[k];
      ASSERT_TRUE(p.waitForFinished(60000));
      ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
      ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
      const TSummaryResult r = ParseSummary(ReadBytes(dir.filePath(QString::number(first + k) + ".xml")));
      ASSERT_TRUE(r.FWellFormed);
      const auto value = [&](const char* AKey) {
        const auto it = r.FValues.find(AKey);
        return it == r.FValues.end() ? QString("(none)") : it->second;
      };
      EXPECT_EQ(value("page_count"), f.FPages);
      EXPECT_EQ(value("security"), "0");
      EXPECT_NE(value("pdf_version"), "(none)");
    }
  }
}
