/*
 * Runs the xmlexp tool on generated files and checks the XML summary it writes. Each test builds
 * its inputs in its own temporary folder, passes them through Export and compares the exit code
 * and the parsed key/value pairs. The inputs go from sound samples through damaged and encrypted
 * files to paths that cannot be read or written. All tests rely on ToolPath finding the built tool
 * and its configuration file.
 */
#include "tools/ToolsTestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "pdf/engine/TZembra.h"

using namespace toolstest;

namespace {

// One run of the tool with what it left behind. The raw bytes are kept beside the parsed summary
// so that a failed check can print them.
struct TExport {
  TRun FRun;
  QByteArray FXml;
  TSummaryResult FSummary;
};

// AResult is read whatever the outcome of the run. After a failed run it may still hold the output
// of an earlier one, so a test must check the exit code before it relies on the summary.
TExport Export(const QString& AInput, const QString& AResult)
{
  TExport e;
  e.FRun = RunTool(ToolPath("xmlexp/xmlexp"), {AInput, AResult, ToolPath("xmlexp/xmlexp.cfg")});
  e.FXml = ReadBytes(AResult);
  e.FSummary = ParseSummary(e.FXml);
  return e;
}

} // namespace

TEST(XmlexpTest, ReadsTheSummaryOfEachSample)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const TSample& s : MakeSamples()) {
    SCOPED_TRACE(s.FFileName.toStdString());
    QString path = dir.filePath(s.FFileName);
    ASSERT_TRUE(WriteBytes(path, s.FBytes));
    // The result path is the same for every sample, so from the second pass on the tool also has
    // to replace an existing file.
    TExport e = Export(path, dir.filePath("result.xml"));
    ASSERT_EQ(e.FRun.FExitCode, 0) << e.FRun.FErr.constData();
    ASSERT_TRUE(e.FSummary.FWellFormed) << e.FXml.constData();
    EXPECT_FALSE(e.FSummary.FSelfClosed) << e.FXml.constData();
    // operator[] gives an empty string for a key that is not in the summary, so a missing key
    // shows up as a mismatch with the expected text.
    for (const auto& [key, value] : s.FExpected)
      EXPECT_EQ(e.FSummary.FValues[key].toStdString(), value.toStdString()) << key.toStdString();
    // Every file has its kind, size and modification date.
    EXPECT_FALSE(e.FSummary.FValues["file_type"].isEmpty());
    EXPECT_EQ(e.FSummary.FValues["system_file_size"], QString::number(s.FBytes.size()));
    EXPECT_FALSE(e.FSummary.FValues["system_file_modified"].isEmpty());
  }
}

TEST(XmlexpTest, DamagedInputGivesAPartialSummaryAndNoCrash)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Depends on the order of MakeSamples: index 4 must be the DOCX sample. A sample inserted before
  // it would change what truncated.docx tests.
  QByteArray docx = MakeSamples()[4].FBytes;
  // 5000 opening and 5000 closing brackets form one array nested 5000 deep, which could exhaust
  // the stack of a parser that recurses without a limit.
  QByteArray deepArray = QByteArray(5000, '[') + QByteArray(5000, ']');
  // 3 << 20 is 3145728 blanks, so the core properties part is large yet holds no XML element.
  QByteArray bombCore = MakeZip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w/>"},
                                 {"docProps/core.xml", QByteArray(3 << 20, ' ')}},
                                0x7FFFFFFF);
  // Two kinds of entity in one part: the title refers to an external file, the subject to an
  // entity that grows to 10 * 10 = 100 letters when expanded. The search for "root:" below fails
  // the test if the text of that file reaches a value.
  QByteArray entityCore =
    MakeDocx({"x"},
             "<?xml version=\"1.0\"?><!DOCTYPE t [<!ENTITY secret SYSTEM \"file:///etc/passwd\">"
             "<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
             "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
             "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>&secret;</dc:title>"
             "<dc:subject>&b;</dc:subject></cp:coreProperties>",
             "");
  const struct {
    // Serves as file name, as trace label and as the key for the extra checks at the end of the
    // loop. Renaming a case without changing those comparisons silently drops its checks.
    const char* FName;
    QByteArray FBytes;
  } cases[] = {
    {"truncated.docx", docx.left(docx.size() * 2 / 3)},
    {"bad-directory.docx", MakeZip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w/>"}}, 123456)},
    {"declared-huge.docx", bombCore},
    {"entities.docx", entityCore},
    {"info-missing.pdf", MakePdf({"<< /Type /Catalog /Pages 9 0 R >>"}, "/Root 1 0 R /Info 7 0 R")},
    {"info-nested.pdf", MakePdf({"<< /Type /Catalog >>", "<< /Title " + deepArray + " /Author (ok) >>"},
                                "/Root 1 0 R /Info 2 0 R")},
    {"unterminated.pdf", "%PDF-1.7\n1 0 obj\n<< /Title (never closed"},
    {"encrypted.pdf", MakePdf({"<< /Type /Catalog >>", "<< /Title (\x8F\x01\xAA) >>", "<< /Filter /Standard /V 2 >>"},
                              "/Root 1 0 R /Info 2 0 R /Encrypt 3 0 R")},
    {"png-header-only.png", MakePng(10, 10, 0).left(20)},
    {"jpeg-endless.jpg", QByteArray("\xFF\xD8", 2) + QByteArray(4000, '\xFF')},
    {"empty", QByteArray()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    QString path = dir.filePath(c.FName);
    ASSERT_TRUE(WriteBytes(path, c.FBytes));
    TExport e = Export(path, dir.filePath("result.xml"));
    // Damage is not an error for the tool: even the empty file must give exit code 0 and
    // well-formed XML.
    ASSERT_EQ(e.FRun.FExitCode, 0) << e.FRun.FErr.constData();
    ASSERT_TRUE(e.FSummary.FWellFormed) << e.FXml.constData();
    EXPECT_EQ(e.FSummary.FValues["system_file_size"], QString::number(c.FBytes.size()));
    for (const auto& [key, value] : e.FSummary.FValues)
      EXPECT_FALSE(value.contains("root:")) << "external entity read into " << key.toStdString();
    // The nested array is the title, and the author follows it in the same dictionary. Giving up
    // on one value must not lose the next.
    if (QByteArray(c.FName) == "info-nested.pdf") {
      EXPECT_EQ(e.FSummary.FValues["primary_author"], "ok");
    }
    if (QByteArray(c.FName) == "encrypted.pdf") {
      EXPECT_EQ(e.FSummary.FValues["security"], "1");
      EXPECT_EQ(e.FSummary.FValues.count("title"), 0u);  // cipher text is not shown
    }
  }
}

// PDF files the engine cannot load give what can still be read: the version
// of the header line always, the information of a file without a page tree,
// and of a file that needs a password only what is never encrypted.
TEST(XmlexpTest, PdfFilesTheEngineCannotLoadGiveWhatCanBeRead)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Object 1 is the catalog, 2 the page tree with two pages and 5 the information dictionary. The
  // title and the page count of 2 expected in the cases below come from here.
  const QByteArray plain = MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                                    "<< /Title (Plain title) /Author (Ann Author) >>"},
                                   "/Root 1 0 R /Info 5 0 R");
  const QString plainPath = dir.filePath("plain.pdf");
  ASSERT_TRUE(WriteBytes(plainPath, plain));
  // The same file encrypted by the engine (RC4 128-bit).
  const auto encrypted = [&](const QString& AName, const char16_t* AUser) {
    zembra::TZembra engine;
    const QString path = dir.filePath(AName);
    // All eight flags are 1 for both encrypted cases, so these differ only in the user password.
    const int32_t all = engine.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1);
    // EXPECT is used because ASSERT returns without a value, which does not compile in a lambda
    // that returns bytes.
    EXPECT_EQ(engine.EncryptFile(plainPath.toStdU16String(), path.toStdU16String(), u"owner", AUser, 1, all), 1);
    return ReadBytes(path);
  };
  // The inserted word stands between the keyword and its offset, so the offset cannot be read
  // while the objects themselves stay intact.
  QByteArray noStartxref = plain;
  noStartxref.replace("startxref\n", "startxref\noops ");

  // Marks a key that is absent from the summary. The comparison looks keys up with find, so that
  // an absent key stays distinct from one with an empty value.
  const QString none = "(none)";
  const struct {
    const char* FName;
    QByteArray FBytes;
    std::map<QString, QString> FExpected;
  } cases[] = {
    {"no-page-tree.pdf",
     MakePdf({"<< /Type /Catalog >>", "<< /Title (Tree-less) /Author (Ann Author) >>"}, "/Root 1 0 R /Info 2 0 R"),
     {{"title", "Tree-less"}, {"primary_author", "Ann Author"}, {"pdf_version", "1.4"}, {"security", "0"},
      {"page_count", none}}},
    {"user-password.pdf", encrypted("user-password.pdf", u"user"),
     {{"title", none}, {"primary_author", none}, {"pdf_version", "1.4"}, {"security", "1"}, {"page_count", "2"}}},
    {"owner-password-only.pdf", encrypted("owner-password-only.pdf", u""),
     {{"title", "Plain title"}, {"pdf_version", "1.4"}, {"security", "1"}, {"page_count", "2"}}},
    // A broken startxref is repaired by scanning the file for its objects.
    {"no-startxref.pdf", noStartxref,
     {{"title", "Plain title"}, {"pdf_version", "1.4"}, {"security", "0"}, {"page_count", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    ASSERT_FALSE(c.FBytes.isEmpty());
    // The prefix keeps the input apart from the encrypted copies, which already lie in this folder
    // under the plain case names.
    const QString path = dir.filePath(QString("in-") + c.FName);
    ASSERT_TRUE(WriteBytes(path, c.FBytes));
    TExport e = Export(path, dir.filePath("result.xml"));
    ASSERT_EQ(e.FRun.FExitCode, 0) << e.FRun.FErr.constData();
    ASSERT_TRUE(e.FSummary.FWellFormed) << e.FXml.constData();
    for (const auto& [key, value] : c.FExpected) {
      const auto it = e.FSummary.FValues.find(key);
      EXPECT_EQ((it == e.FSummary.FValues.end() ? none : it->second).toStdString(), value.toStdString())
        << key.toStdString();
    }
  }
}

TEST(XmlexpTest, UnreadableInputWritesNoResult)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString result = dir.filePath("result.xml");
  // The folder matters as a second case because a folder can be opened for reading on Linux, so a
  // successful open alone does not show that the input is a file.
  for (const QString& input : {dir.filePath("missing.docx"), dir.path()}) {
    TExport e = Export(input, result);
    EXPECT_NE(e.FRun.FExitCode, 0);
    EXPECT_EQ(e.FRun.FErr.count('\n'), 1) << e.FRun.FErr.constData();
    EXPECT_FALSE(QFileInfo::exists(result));
  }
}

TEST(XmlexpTest, ResultInAMissingFolderFailsCleanly)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString input = dir.filePath("in.txt");
  ASSERT_TRUE(WriteBytes(input, "text\n"));
  TExport e = Export(input, dir.filePath("no/such/folder/result.xml"));
  EXPECT_NE(e.FRun.FExitCode, 0);
  // The input must be the only entry: the tool may neither create the missing folders nor leave a
  // visible temporary file here.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList {"in.txt"});
}

TEST(XmlexpTest, ReplacesAnEarlierResult)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString input = dir.filePath("in.html");
  QString result = dir.filePath("result.xml");
  ASSERT_TRUE(WriteBytes(input, "<html><head><title>New</title></head></html>"));
  // The old content is longer than the new summary and is not XML. Writing over its start without
  // cutting off the rest would leave trailing letters and make the result ill-formed.
  ASSERT_TRUE(WriteBytes(result, QByteArray(100000, 'x')));
  TExport e = Export(input, result);
  EXPECT_EQ(e.FRun.FExitCode, 0);
  EXPECT_TRUE(e.FSummary.FWellFormed);
  EXPECT_EQ(e.FSummary.FValues["title"], "New");
}
