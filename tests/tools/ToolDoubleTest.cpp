// The stand-in for the exporter tools that the file-type processor tests use:
// it has to do what its control file says, or those tests prove nothing.
#include "tools/ToolsTestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace toolstest;

namespace {

// Each test gets a fresh fixture and so its own folder, links and control file; nothing one test
// writes can reach another.
class ToolDoubleTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(FDir.isValid());
    // The links all lead to one program, which picks its role from the name it is started under. A
    // new role needs its link here first.
    for (const char* role : {"fidtp", "xmlexp", "pdfexp", "imgexp", "htmexp"})
      ASSERT_TRUE(QFile::link(QString::fromUtf8(TREVALO_BUILD_DIR) + QStringLiteral("/tests/tooldouble/tooldouble"),
                              FDir.filePath(role)));
  }

  // Puts the control file beside the links, then runs the link for the role. Each call truncates
  // the control file, so settings never carry over from an earlier run.
  TRun Run(const QString& ARole, const QStringList& AArgs, const QByteArray& AControl)
  {
    // EXPECT rather than ASSERT, because a gtest ASSERT can only return from a void function.
    EXPECT_TRUE(WriteBytes(FDir.filePath("tooldouble.ctl"), AControl));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A value inherited from the caller's environment must not reach the double, or the file
    // written above might not be the one that counts.
    env.remove("TOOLDOUBLE_CONTROL");
    return RunTool(FDir.filePath(ARole), AArgs, env);
  }

  QTemporaryDir FDir;
};

} // namespace

TEST_F(ToolDoubleTest, PlaysEachToolByItsName)
{
  QString cfg = FDir.filePath("o.cfg");
  // The lines end in CR LF here, while the log is expected to show the options with a bare LF.
  ASSERT_TRUE(WriteBytes(cfg, "outputid FI_PDF\r\njpegquality 100\r\n"));
  TRun r = Run("fidtp", {"-e", "/x/a.pdf"}, "fidtp.id=1000\nfidtp.name=Word 97\n");
  EXPECT_EQ(r.FExitCode, 0);
  QByteArray name;
  // The parser wants the path echoed exactly as it was passed.
  EXPECT_EQ(ParseIdentifier(r.FOut, "/x/a.pdf", &name), 1000);
  EXPECT_EQ(name, "Word 97");

  const struct {
    const char* FRole;
    const char* FStart;
  } outputs[] = {{"pdfexp", "%PDF-"}, {"imgexp", "\x89PNG"}, {"htmexp", "<html>"}, {"xmlexp", "<?xml"}};
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.FRole);
    QString out = FDir.filePath(QString("out-") + o.FRole);
    // The four runs name the same log file. pdfexp runs first and its entry is looked for after
    // the last run, so the double has to append.
    r = Run(o.FRole, {"in.doc", out, cfg}, "log=" + FDir.filePath("log").toUtf8() + "\n");
    EXPECT_EQ(r.FExitCode, 0);
    EXPECT_TRUE(ReadBytes(out).startsWith(o.FStart));
  }
  QByteArray log = ReadBytes(FDir.filePath("log"));
  // argc is 4 because the program name counts along with the three arguments.
  EXPECT_TRUE(log.contains("role: pdfexp\nargc: 4\n"));
  EXPECT_TRUE(log.contains("argv[1]: in.doc\n"));
  EXPECT_TRUE(log.contains("option: outputid FI_PDF\noption: jpegquality 100\nend\n"));
  EXPECT_EQ(ParseSummary(ReadBytes(FDir.filePath("out-xmlexp"))).FValues["title"], "Tool Double");
}

TEST_F(ToolDoubleTest, ExitCodeOutputAndFlooding)
{
  QString out = FDir.filePath("out.pdf");
  // The control file holds a backslash and an n, which the double turns into a line feed. 200000
  // bytes are more than a pipe commonly holds, so the run also proves that RunTool drains stderr.
  TRun r = Run("pdfexp", {"in", out, "cfg"}, "exit=7\nwrite=0\nstderr_bytes=200000\npdfexp.stdout=a\\nb\n");
  EXPECT_EQ(r.FExitCode, 7);
  // Has to be checked before the second run, which writes to this same path.
  EXPECT_FALSE(QFileInfo::exists(out));
  EXPECT_EQ(r.FErr.size(), 200000);
  EXPECT_EQ(r.FOut, "a\nb\n");

  // A key with a role in front binds that role alone: fidtp.exit=3 leaves imgexp with exit code 0.
  r = Run("imgexp", {"in", out, "cfg"}, "imgexp.content=not an image\nfidtp.exit=3\n");
  EXPECT_EQ(r.FExitCode, 0);
  EXPECT_EQ(ReadBytes(out), "not an image");
}
