// The converting tools as the batch run drives them: why a failure happened
// comes back as the tool's exit code, Stop leaves nothing of the tool behind,
// and the files written get the modes a user expects. LibreOffice is played
// by a small script, so these tests do not need it and take no time.
#include "tools/ToolsTestSupport.h"

#include "app/core/BatchRun.h"
#include "app/core/FileList.h"
#include "app/core/FileTypeProcessor.h"
#include "app/core/TestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

using namespace toolstest;
using namespace trevalo;

namespace {

// Stands for soffice: makes the profile folder it is told to use, as
// LibreOffice does, then works for a long time.
const QByteArray SlowOffice =
    "#!/bin/sh\n"
    "for a in \"$@\"; do case \"$a\" in -env:UserInstallation=file://*) p=\"${a#-env:UserInstallation=file://}\";; "
    "esac; done\n"
    "mkdir -p \"$p/user\" && echo '<items/>' > \"$p/user/registrymodifications.xcu\"\n"
    "exec /bin/sleep 600\n";

class ExportStopTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    test::EnsureCoreApplication();
    ASSERT_TRUE(FDir.isValid());
    ASSERT_TRUE(QDir().mkpath(Path("bin")));
    ASSERT_TRUE(QDir().mkpath(Path("tmp")));
    ASSERT_TRUE(QDir().mkpath(Path("out")));
    const QString office = Path("bin/soffice");
    ASSERT_TRUE(WriteBytes(office, SlowOffice));
    QFile::setPermissions(office, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FEnv.push_back(std::make_unique<test::TScopedEnv>("PATH", QFile::encodeName(Path("bin")) + ":/usr/bin:/bin"));
    FEnv.push_back(std::make_unique<test::TScopedEnv>("TMPDIR", QFile::encodeName(Path("tmp"))));
    FEnv.push_back(std::make_unique<test::TScopedEnv>("XDG_DATA_HOME", QFile::encodeName(Path("data"))));
    FEnv.push_back(std::make_unique<test::TScopedEnv>("TREVALO_TOOLS_DIR", QFile::encodeName(ToolPath(""))));
    FInput = Path("report.docx");
    ASSERT_TRUE(WriteBytes(FInput, MakeDocx({"One page."}, CoreXml("Report", "Rita", "", "2024-01-01T00:00:00Z"), "")));
  }

  QString Path(const QString& ARelative) const { return FDir.filePath(ARelative); }

  // The profile folder the stand-in made, when there is one.
  QString ProfileFolder() const
  {
    QDirIterator it(Path("tmp"), {"profile"}, QDir::Dirs, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
  }

  QTemporaryDir FDir;
  std::vector<std::unique_ptr<test::TScopedEnv>> FEnv;
  QString FInput;
};

}  // namespace

TEST_F(ExportStopTest, StoppedRowSaysSoAndNoProfileFolderIsLeft)
{
  for (const TCommandType kind : {TCommandType::TPDFExport, TCommandType::TImageExport, TCommandType::THTMLExport}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TFileList list;
    list.DoAddFilesToList(FInput);
    TBatchRun run(list);
    run.Settings.OutputFolder = Path("out");
    run.Settings.FGlobalCommandType = kind;
    bool stopped = false;
    run.OnFinished = [&](bool AStopped) { stopped = AStopped; };
    // Stop once LibreOffice is at work (its profile exists).
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!ProfileFolder().isEmpty() || waited.elapsed() > 30000) {
        poll.stop();
        run.btnCancelOperationsClick();
      }
    });
    poll.start(20);
    ASSERT_TRUE(run.btnExecuteOperationClick());
    run.WaitForFinished();
    EXPECT_TRUE(stopped);
    const TMemTable& table = list.QmFiles();
    EXPECT_FALSE(table.RecordValue(0, table.FieldByName("CONVERTED").Index()).toBool());
    EXPECT_EQ(table.RecordValue(0, table.FieldByName("LAST_ERROR").Index()).toString(), ExporterStoppedMessage());
    EXPECT_TRUE(QDir(Path("tmp")).isEmpty()) << "left behind: "
                                             << QDir(Path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                                    .join(' ')
                                                    .toStdString();
    EXPECT_TRUE(QDir(Path("out")).isEmpty());
  }
}

// The exit code says why; the row message keeps the engine's text and adds
// the reason. Each case is decided before LibreOffice would start.
TEST_F(ExportStopTest, ExitCodesTellWhyAndRowsSayIt)
{
  const QByteArray docx = ReadBytes(FInput);
  struct TCase {
    const char* Name;
    QByteArray Input;
    const char* Options;
    const char* Output;
    int ExitCode;
    const char* Reason;
  };
  const TCase cases[] = {
      {"damaged.docx", docx.left(docx.size() / 2), "", "out/damaged.pdf", 3, "damaged"},
      {"archive.zip", MakeZip({{"a.txt", "hello"}}), "", "out/archive.pdf", 7, "cannot be converted"},
      {"report.docx", docx, "", "no/such/folder/report.pdf", 6, "cannot be written"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString input = Path(QString("in-") + c.Name);
    ASSERT_TRUE(WriteBytes(input, c.Input));
    const QString options = Path("pdfexp.cfg");
    ASSERT_TRUE(WriteBytes(options, c.Options));
    TRun r = RunTool(ToolPath("pdfexp/pdfexp"), {input, Path(c.Output), options});
    EXPECT_EQ(r.FExitCode, c.ExitCode) << r.FErr.constData();
    EXPECT_EQ(r.FErr.count('\n'), 1) << r.FErr.constData();
    EXPECT_TRUE(ExporterFailureMessage(r.FExitCode).startsWith("Unknown Error... "));
    EXPECT_TRUE(ExporterFailureMessage(r.FExitCode).contains(c.Reason))
        << ExporterFailureMessage(r.FExitCode).toStdString();
  }
  // An output format that is not offered.
  const QString options = Path("imgexp.cfg");
  ASSERT_TRUE(WriteBytes(options, "outputid FI_WMF\r\n"));
  TRun r = RunTool(ToolPath("pdfexp/imgexp"), {FInput, Path("out/report.wmf"), options});
  EXPECT_EQ(r.FExitCode, 7) << r.FErr.constData();
  EXPECT_TRUE(QDir(Path("out")).isEmpty());
  EXPECT_TRUE(QDir(Path("tmp")).isEmpty());
}

// What the tools write gets the usual mode under the user's umask, however
// privately it was made; a file they replace keeps its mode.
TEST_F(ExportStopTest, OutputsFollowTheUmaskAndReplacedFilesKeepTheirMode)
{
  // Stands for soffice: writes a small PDF into the output folder, private.
  const QByteArray quickOffice = "#!/bin/sh\n"
                                 "out=; last=\n"
                                 "while [ $# -gt 0 ]; do case \"$1\" in --outdir) shift; out=\"$1\";; esac; "
                                 "last=\"$1\"; shift; done\n"
                                 "name=$(basename \"$last\"); umask 077\n"
                                 "printf '%%PDF-1.4\\n%%%%EOF\\n' > \"$out/${name%.*}.pdf\"\n";
  ASSERT_TRUE(WriteBytes(Path("bin/soffice"), quickOffice));
  const mode_t old = ::umask(002);
  auto modeOf = [](const QString& APath) {
    struct stat st {};
    return ::stat(QFile::encodeName(APath).constData(), &st) == 0 ? (st.st_mode & 07777) : 07777;
  };
  struct TCase {
    const char* Name;
    QString Program;
    QString Output;
  };
  const TCase cases[] = {
      {"pdfexp", ToolPath("pdfexp/pdfexp"), Path("out/report.pdf")},
      {"xmlexp", ToolPath("xmlexp/xmlexp"), Path("out/summary.xml")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRun r = RunTool(c.Program, {FInput, c.Output, Path("none.cfg")});
    ASSERT_EQ(r.FExitCode, 0) << r.FErr.constData();
    EXPECT_EQ(modeOf(c.Output), 0664u) << std::oct << modeOf(c.Output);
    ASSERT_EQ(::chmod(QFile::encodeName(c.Output).constData(), 0640), 0);
    r = RunTool(c.Program, {FInput, c.Output, Path("none.cfg")});
    ASSERT_EQ(r.FExitCode, 0) << r.FErr.constData();
    EXPECT_EQ(modeOf(c.Output), 0640u) << std::oct << modeOf(c.Output);
  }
  ::umask(old);
  EXPECT_TRUE(QDir(Path("tmp")).isEmpty());
}
