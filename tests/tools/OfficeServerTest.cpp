// One LibreOffice for a whole batch run: the exporter tools of a run share the
// office bridge the first of them starts, the run ends it when it ends or is
// stopped, and a tool run by hand (or given an unusable folder) starts
// LibreOffice for itself as before. Needs LibreOffice and python3-uno.
#include "tools/ToolsTestSupport.h"

#include "app/core/BatchRun.h"
#include "app/core/FileList.h"
#include "app/core/FileTypeProcessor.h"
#include "app/core/OfficeServer.h"
#include "app/core/TestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace toolstest;
using namespace trevalo;

namespace {

// One entry of the process table, as ProcessesMentioning collects it from /proc.
struct TProcessInfo {
  long FPid = 0;
  QByteArray FCommand;  // the arguments, NULs as blanks
};

// The live processes whose arguments mention AText.
std::vector<TProcessInfo> ProcessesMentioning(const QString& AText)
{
  // Folder names in /proc that are not numbers are no processes. The test's own process is left
  // out, so it can never count as a leftover.
  std::vector<TProcessInfo> found;
  const QByteArray text = QFile::encodeName(AText);
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool isPid = false;
    const long pid = entry.toLong(&isPid);
    if (!isPid || pid == ::getpid())
      continue;
    // The kernel separates arguments with NULs. A process that has ended but is not yet reaped
    // shows an empty command line, so it does not match.
    QByteArray args = ReadBytes("/proc/" + entry + "/cmdline");
    args.replace('\0', ' ');
    if (args.contains(text))
      found.push_back({pid, args});
  }
  return found;
}

// The soffice launcher and the bridge can carry the folder in their arguments too; counting
// soffice.bin alone gives one entry for each running LibreOffice.
std::vector<long> OfficeProcesses(const QString& AFolder)
{
  std::vector<long> pids;
  for (const TProcessInfo& p : ProcessesMentioning(AFolder))
    if (p.FCommand.contains("soffice.bin"))
      pids.push_back(p.FPid);
  return pids;
}

// Waits a little for processes that were killed to be gone.
bool NoneLeft(const QString& AFolder)
{
  // Looks again every 20 ms and gives up after 10 seconds, so a process that stays alive fails the
  // caller's check and does not hang the test.
  QElapsedTimer waited;
  waited.start();
  while (!ProcessesMentioning(AFolder).empty()) {
    if (waited.elapsed() > 10000)
      return false;
    QThread::msleep(20);
  }
  return true;
}

bool IsPdf(const QString& APath) { return ReadBytes(APath).startsWith("%PDF-"); }

// Gives each test a folder of its own for inputs, outputs and temporary files, and points the
// environment at it. Since the tools' temporary folders land under tmp, a test can find their
// processes by that path and see whether anything was left there.
class OfficeServerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Asks the system's Python for the uno module in isolated mode (-I), so Python variables and
    // user packages do not change the answer. A Python that cannot be started gives a nonzero
    // result as well and skips the test.
    if (QStandardPaths::findExecutable("soffice").isEmpty() ||
        QProcess::execute("/usr/bin/python3", {"-I", "-c", "import uno"}) != 0)
      GTEST_SKIP() << "LibreOffice or python3-uno is not installed";
    test::EnsureCoreApplication();
    ASSERT_TRUE(FDir.isValid());
    ASSERT_TRUE(QDir().mkpath(Path("tmp")));
    ASSERT_TRUE(QDir().mkpath(Path("out")));
    FEnv.push_back(std::make_unique<test::TScopedEnv>("TMPDIR", QFile::encodeName(Path("tmp"))));
    FEnv.push_back(std::make_unique<test::TScopedEnv>("XDG_DATA_HOME", QFile::encodeName(Path("data"))));
    FEnv.push_back(std::make_unique<test::TScopedEnv>("TREVALO_TOOLS_DIR", QFile::encodeName(ToolPath(""))));
    // A run folder set in the shell that starts the tests must not reach the tools; Export passes
    // one on when a test asks for it.
    FEnv.push_back(std::make_unique<test::TScopedEnv>(OfficeRunFolderVariable, QByteArray()));
    const QByteArray core = CoreXml("Report", "Rita", "", "2024-01-01T00:00:00Z");
    ASSERT_TRUE(WriteBytes(Path("first.docx"), MakeDocx({"The first document."}, core, "")));
    ASSERT_TRUE(WriteBytes(Path("second.odt"), MakeOdt("<dc:title>Second</dc:title>")));
  }

  QString Path(const QString& ARelative) const { return FDir.filePath(ARelative); }

  // Runs pdfexp with an input and an output but no option file. The environment is read at the
  // time of the call, so it includes what SetUp changed; an empty ARunFolder adds nothing to it.
  TRun Export(const QString& AInput, const QString& AOutput, const QString& ARunFolder)
  {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!ARunFolder.isEmpty())
      env.insert(OfficeRunFolderVariable, ARunFolder);
    return RunTool(ToolPath("pdfexp/pdfexp"), {AInput, AOutput}, env);
  }

  QTemporaryDir FDir;
  // Declared after FDir and so destroyed before it: the settings that name the folder go before
  // the folder does.
  std::vector<std::unique_ptr<test::TScopedEnv>> FEnv;
};

} // namespace

// Two conversions, one LibreOffice: the second tool finds the process the
// first one started; ending the server ends it and removes the run's folder.
TEST_F(OfficeServerTest, ToolsOfARunShareOneOfficeThatEndsWithTheRun)
{
  TOfficeServer server;
  ASSERT_TRUE(server.Begin());
  const QString folder = server.Folder();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
  // The folder has to be closed to group and others; the tools do not use one that others may
  // enter, as a later test shows.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(server.ToolEnvironment().contains(QString(OfficeRunFolderVariable) + "=" + folder));

  TRun first = Export(Path("first.docx"), Path("out/first.pdf"), folder);
  ASSERT_EQ(first.FExitCode, 0) << first.FErr.constData();
  // The first tool has already exited here, so the process found is one that outlives the tool
  // that started it.
  const std::vector<long> office = OfficeProcesses(folder);
  ASSERT_EQ(office.size(), 1u) << "LibreOffice of the run is not running";
  TRun second = Export(Path("second.odt"), Path("out/second.pdf"), folder);
  ASSERT_EQ(second.FExitCode, 0) << second.FErr.constData();
  // The same process id before and after means the second tool neither started another LibreOffice
  // nor replaced the first.
  EXPECT_EQ(OfficeProcesses(folder), office) << "the second conversion did not reuse the run's LibreOffice";
  EXPECT_TRUE(IsPdf(Path("out/first.pdf")));
  EXPECT_TRUE(IsPdf(Path("out/second.pdf")));
  EXPECT_TRUE(QDir(folder + "/profile").exists()) << "the profile is made in the run's folder";
  QFile pipeName(folder + "/pipe");
  ASSERT_TRUE(pipeName.open(QIODevice::ReadOnly)) << "the bridge did not name its pipe";
  // The socket lies outside the run's folder, named by user id and pipe name: user 1000 with a
  // pipe called abc gives /tmp/OSL_PIPE_1000_abc. The name has to be read before End, which
  // removes the folder holding the pipe file.
  const QString socket = QString("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(QString::fromLatin1(pipeName.readAll()));
  EXPECT_TRUE(QFileInfo::exists(socket)) << socket.toStdString();

  server.End();
  EXPECT_TRUE(NoneLeft(folder)) << "the run's LibreOffice outlived the run";
  EXPECT_FALSE(QFileInfo::exists(socket)) << "the pipe's socket outlived the run";
  EXPECT_FALSE(QDir(folder).exists());
  EXPECT_TRUE(QDir(Path("tmp")).isEmpty());
}

// Without a usable run folder a tool converts with a LibreOffice of its own,
// and leaves no bridge or office process behind.
TEST_F(OfficeServerTest, WithoutAUsableRunFolderToolsStartOfficeThemselves)
{
  ASSERT_TRUE(QDir().mkpath(Path("open-folder")));
  // This is mode 0750: the owner has full access, but the group may list and enter the folder,
  // which is enough to make it unusable.
  ASSERT_TRUE(QFile::setPermissions(Path("open-folder"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                               QFile::ReadGroup | QFile::ExeGroup));
  struct TCase {
    const char* Name;
    QString Folder;
  };
  const TCase cases[] = {
      {"no variable", QString()},
      {"folder open to others", Path("open-folder")},
      {"no such folder", Path("missing")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without this, the PDF of the case before could satisfy the check when the tool wrote
    // nothing.
    QFile::remove(Path("out/first.pdf"));
    TRun r = Export(Path("first.docx"), Path("out/first.pdf"), c.Folder);
    EXPECT_EQ(r.FExitCode, 0) << r.FErr.constData();
    EXPECT_TRUE(IsPdf(Path("out/first.pdf")));
    // Searches for the whole test folder, not just tmp, so a process started with a refused run
    // folder or with an input path in its arguments is found too.
    EXPECT_TRUE(NoneLeft(FDir.path())) << "a tool left a process behind";
    EXPECT_TRUE(QDir(Path("tmp")).isEmpty());
  }
  EXPECT_TRUE(QDir(Path("open-folder")).isEmpty()) << "a folder others may enter was used";
}

// The batch run starts the shared LibreOffice with its first office file and
// leaves none when it ends, whether it finished or was stopped.
TEST_F(OfficeServerTest, BatchRunLeavesNoOfficeWhenItEndsOrIsStopped)
{
  // The same run is made twice, first to its natural end and then stopped.
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "finished");
    TFileList list;
    list.DoAddFilesToList(Path("first.docx"));
    list.DoAddFilesToList(Path("second.odt"));
    TBatchRun run(list);
    run.Settings.OutputFolder = Path("out");
    run.Settings.FGlobalCommandType = TCommandType::TPDFExport;
    bool stopped = false;
    bool officeSeen = false;
    run.OnFinished = [&](bool AStopped) { stopped = AStopped; };
    // Stop once the run's LibreOffice is at work.
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // The value stays true once set, because LibreOffice is gone again by the time it is
      // checked. The run's own folder is not known here, so the search uses tmp, under which it is
      // made.
      officeSeen = officeSeen || !OfficeProcesses(Path("tmp")).empty();
      // After 60 seconds the run is stopped even if no LibreOffice appeared; the test then fails
      // on officeSeen and does not wait for the run to end by itself.
      if (stop && (officeSeen || waited.elapsed() > 60000)) {
        poll.stop();
        run.btnCancelOperationsClick();
      }
    });
    // Started before the run, so that the short time in which LibreOffice is at work is not
    // missed.
    poll.start(20);
    ASSERT_TRUE(run.btnExecuteOperationClick());
    run.WaitForFinished();
    // In the round that is not stopped, the callback leaves the timer running, so it is ended
    // here.
    poll.stop();
    EXPECT_TRUE(officeSeen) << "the run's LibreOffice was never seen";
    EXPECT_EQ(stopped, stop);
    const TMemTable& table = list.QmFiles();
    const int converted = table.FieldByName("CONVERTED").Index();
    // The stop comes as soon as LibreOffice is seen, while the first row is being converted, so
    // that row must not be marked as done.
    if (stop) {
      EXPECT_FALSE(table.RecordValue(0, converted).toBool());
    } else {
      EXPECT_TRUE(table.RecordValue(0, converted).toBool());
      EXPECT_TRUE(table.RecordValue(1, converted).toBool());
      EXPECT_TRUE(IsPdf(Path("out/first.pdf")));
      EXPECT_TRUE(IsPdf(Path("out/second.pdf")));
    }
    EXPECT_TRUE(NoneLeft(Path("tmp"))) << "LibreOffice outlived the run";
    EXPECT_TRUE(QDir(Path("tmp")).isEmpty()) << "left behind: "
                                             << QDir(Path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                                    .join(' ')
                                                    .toStdString();
    // Empties the output folder so that the stopped round does not start with the PDFs of the
    // finished one.
    QDir(Path("out")).removeRecursively();
    QDir().mkpath(Path("out"));
  }
}
