/*
 * Runs the fidtp tool as a process of its own on files written to a temporary folder, then checks
 * the exit code and the line printed for each file. Single-file runs go through Identify; the runs
 * with several files build their own argument list and split the output into lines.
 * ParseIdentifier takes the number from a line, given the path that was passed in, and FamilyOf
 * turns that number into the family name the tests compare. The PDF number, 1557, is also compared
 * exactly.
 */
#include "tools/ToolsTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace toolstest;

namespace {

TRun Identify(const QString& AFile)
{
  return RunTool(ToolPath("fidtp/fidtp"), {"-e", AFile});
}

} // namespace

TEST(FidtpTest, IdentifiesEachSampleInItsFamily)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const TSample& s : MakeSamples()) {
    SCOPED_TRACE(s.FFileName.toStdString());
    // A neutral name: the content alone decides.
    QString path = dir.filePath(s.FFileName + ".bin");
    ASSERT_TRUE(WriteBytes(path, s.FBytes));
    TRun r = Identify(path);
    EXPECT_EQ(r.FExitCode, 0) << r.FErr.constData();
    QByteArray name;
    int id = ParseIdentifier(r.FOut, path.toUtf8(), &name);
    EXPECT_EQ(FamilyOf(id), s.FFamily) << r.FOut.constData();
    EXPECT_FALSE(name.isEmpty()) << r.FOut.constData();
    // The family check would accept any number that belongs to PDF; here the number itself has to
    // match.
    if (s.FFamily == "PDF") {
      EXPECT_EQ(id, 1557);
    }
  }
}

TEST(FidtpTest, OtherKindsOfFiles)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // An OpenDocument package names its type in a mimetype entry that comes first, so the order of
  // the entries matters here.
  QByteArray ods = MakeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false},
                            {"content.xml", "<x/>"}});
  QByteArray pptx = MakeZip({{"[Content_Types].xml", "<Types/>"}, {"ppt/presentation.xml", "<p/>"}});
  QByteArray binary;
  // As 73 is odd, 256 steps visit each byte value once, so the 512 bytes hold each value twice,
  // NUL included. The data starts 11, 84, 157, 230, 47 and is the same in each run.
  for (int i = 0; i < 512; ++i)
    binary.append(static_cast<char>((i * 73 + 11) & 0xFF));
  // The utf8 literal is split after \x9F because a hex escape takes in all hex digits that follow,
  // and the letter e is one.
  const struct {
    const char* FName;
    QByteArray FBytes;
    std::string FFamily;
  } cases[] = {
    {"spreadsheet", ods, "Spreadsheet"},
    {"presentation", pptx, "Extended Graphics"},
    {"archive", MakeZip({{"readme.txt", "hello"}}), "Compressed and Special Archives"},
    {"xml", "<?xml version=\"1.0\"?>\n<catalog><item>1</item></catalog>\n", "HTML/XML"},
    {"utf8", "gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\n", "Text Files"},
    {"binary", binary, "Hexadecimal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    QString path = dir.filePath(c.FName);
    ASSERT_TRUE(WriteBytes(path, c.FBytes));
    TRun r = Identify(path);
    EXPECT_EQ(r.FExitCode, 0);
    EXPECT_EQ(FamilyOf(ParseIdentifier(r.FOut, path.toUtf8())), c.FFamily) << r.FOut.constData();
  }
}

TEST(FidtpTest, UnreadableFilesGiveNoIdentifier)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString missing = dir.filePath("missing.pdf");
  QString locked = dir.filePath("locked.pdf");
  ASSERT_TRUE(WriteBytes(locked, "%PDF-1.4\n"));
  // An empty permission set clears all mode bits, so the open below fails for an ordinary user.
  QFile::setPermissions(locked, QFileDevice::Permissions());
  bool root = QFile(locked).open(QIODevice::ReadOnly);  // permissions do not stop root
  // Three ways to fail: a path that does not exist, a folder in place of a file, and a file
  // without read permission.
  for (const QString& path : {missing, dir.path(), locked}) {
    if (path == locked && root)
      continue;
    SCOPED_TRACE(path.toStdString());
    TRun r = Identify(path);
    EXPECT_NE(r.FExitCode, 0);
    // A failed file still gets its line with the path echoed, but no number can be read from it,
    // hence -1.
    EXPECT_TRUE(r.FOut.startsWith("File : " + path.toUtf8() + " - ID : ")) << r.FOut.constData();
    EXPECT_EQ(ParseIdentifier(r.FOut, path.toUtf8()), -1) << r.FOut.constData();
  }
}

TEST(FidtpTest, EchoesFileNamesThatLookLikeMarkers)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The name holds a complete false answer with the number 1000. Getting 1557 shows that the
  // number is read after the whole echoed path, and that the .txt ending does not outweigh the
  // content.
  QString path = dir.filePath(QString::fromUtf8("x - ID : 1000 name: Word \xE6\x96\x87.txt"));
  ASSERT_TRUE(WriteBytes(path, "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n"));
  TRun r = Identify(path);
  EXPECT_EQ(r.FExitCode, 0);
  EXPECT_EQ(ParseIdentifier(r.FOut, path.toUtf8()), 1557) << r.FOut.constData();
}

TEST(FidtpTest, WrongArgumentsAreRefused)
{
  TRun r = RunTool(ToolPath("fidtp/fidtp"), {});
  EXPECT_NE(r.FExitCode, 0);
  EXPECT_TRUE(r.FOut.isEmpty());
}

TEST(FidtpTest, ManyFilesInOneRunAnswerAsEachAlone)
{
  // One line per file, in the order given, each the same as that file's own
  // run; an unreadable file among them fails the run but not the others.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList args{"-e"};
  QList<QByteArray> alone;
  int i = 0;
  for (const TSample& s : MakeSamples()) {
    QString path = dir.filePath(QString("sample%1.bin").arg(i++));
    ASSERT_TRUE(WriteBytes(path, s.FBytes));
    args << path;
    // The counter has already moved on, so the missing file follows the third sample and has good
    // files on both sides.
    if (i == 3)
      args << dir.filePath("missing.pdf");
  }
  // Element 0 is the -e switch, so the answer for args[a] is stored at alone[a - 1].
  for (int a = 1; a < args.size(); ++a)
    alone << RunTool(ToolPath("fidtp/fidtp"), {"-e", args[a]}).FOut;
  TRun together = RunTool(ToolPath("fidtp/fidtp"), args);
  EXPECT_EQ(together.FExitCode, 2);
  const QList<QByteArray> lines = together.FOut.split('\n');
  // Splitting leaves an empty piece after the last line end, so there may be more pieces than
  // files.
  ASSERT_GE(lines.size(), alone.size());
  for (int a = 0; a < alone.size(); ++a)
    EXPECT_EQ(lines[a] + '\n', alone[a]) << args[a + 1].toStdString();
}

TEST(FidtpTest, PDFHeadsAndOtherFilesInOneRun)
{
  // A file that opens with %PDF- is a PDF whatever follows; anything else,
  // before or after it in the same run, is asked of the magic database.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The length is passed explicitly because the text holds a NUL: all 19 bytes are kept, where a
  // plain C string would end after the first 6.
  static const char kNoise[] = "%PDF-\xFF\x00\x01 not a body";
  const struct {
    const char* FName;
    QByteArray FBytes;
    int FId;  // 0: not a PDF
  } cases[] = {
    {"text-first", "plain words\n", 0},
    {"head-only", "%PDF-", 1557},
    {"head-and-noise", QByteArray(kNoise, sizeof kNoise - 1), 1557},
    {"no-dash", "%PDF1.4\nplain words\n", 0},
    {"text-after", "more plain words\n", 0},
  };
  QStringList args {"-e"};
  for (const auto& c : cases) {
    args << dir.filePath(c.FName);
    ASSERT_TRUE(WriteBytes(args.back(), c.FBytes));
  }
  TRun r = RunTool(ToolPath("fidtp/fidtp"), args);
  EXPECT_EQ(r.FExitCode, 0) << r.FErr.constData();
  const QList<QByteArray> lines = r.FOut.split('\n');
  ASSERT_GE(lines.size(), std::size(cases)) << r.FOut.constData();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.FName);
    const int id = ParseIdentifier(lines[qsizetype(i)], dir.filePath(c.FName).toUtf8());
    if (c.FId)
      EXPECT_EQ(id, c.FId) << r.FOut.constData();
    else
      EXPECT_EQ(FamilyOf(id), "Text Files") << r.FOut.constData();
  }
}
