// The batch run with the real exporter tools (LibreOffice behind them) and the
// PDF engine, over a small list of office documents, text, images, a plain
// and an encrypted PDF. Every output is checked with qpdf, pdfinfo or fidtp;
// after every run the inputs are byte for byte what they were and the
// temporary-files folder is empty.
#include "app/core/BatchRun.h"
#include "app/core/FileList.h"
#include "app/core/Folders.h"
#include "app/core/PDFTools.h"

#include "app/core/TestSupport.h"
#include "peer/PeerSupport.h"
#include "support/TestCorpus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

using namespace trevalo;
using zembra::peer::RunTool;

namespace {

const char* const OfficeMaker = R"PY(
import sys, zipfile, os
d = sys.argv[1]
def z(name, files):
    with zipfile.ZipFile(os.path.join(d, name), 'w', zipfile.ZIP_DEFLATED) as f:
        for n, data in files:
            f.writestr(n, data)
z('report.docx', [
 ('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>'),
 ('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>'),
 ('word/document.xml', '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>Quarterly report</w:t></w:r></w:p></w:body></w:document>'),
])
z('notes.odt', [
 ('mimetype', 'application/vnd.oasis.opendocument.text'),
 ('META-INF/manifest.xml', '<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>'),
 ('content.xml', '<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body><office:text><text:p>Meeting notes</text:p></office:text></office:body></office:document-content>'),
])
)PY";

std::string S(const QString& AText)
{
    return AText.toStdString();
}

// The identifier fidtp gives a file, 0 when it gives none.
int FidtpID(const QString& AFile)
{
    // The answer goes to a side file next to the examined one and is deleted once read, so nothing
    // stays behind in the output folder.
    const QString out = AFile + ".fidtp";
    RunTool({S(QString::fromUtf8(TREVALO_BUILD_DIR) + QStringLiteral("/AppData/KestrandFiles/bin/fidtp/fidtp")), S(AFile)}, S(out));
    const QString text = QString::fromUtf8(test::ReadFileBytes(out));
    QFile::remove(out);
    // The marker is five characters long, so from "ID : 1557 ..." the text after it is "1557 ..."
    // and its first space-separated word gives 1557. A missing marker gives 0, and so does a word
    // that toInt cannot read.
    const qsizetype at = text.indexOf("ID : ");
    return at < 0 ? 0 : text.mid(at + 5).section(' ', 0, 0).toInt();
}

// pdfinfo's "Pages:" of a file (with a password when given), -1 when it
// cannot read it.
int PdfinfoPages(const QString& AFile, const QString& APassword = QString(), QString* AAll = nullptr)
{
    const QString out = AFile + ".info";
    std::vector<std::string> argv{"pdfinfo"};
    // Without a password no -upw is passed at all. The tests use that to prove that a protected
    // file cannot be opened bare: the call must then return -1.
    if (!APassword.isEmpty()) {
        argv.push_back("-upw");
        argv.push_back(S(APassword));
    }
    argv.push_back(S(AFile));
    const int rc = RunTool(argv, S(out));
    const QString text = QString::fromUtf8(test::ReadFileBytes(out));
    QFile::remove(out);
    // Filled before the exit code is looked at, so a caller can print what the tool said even when
    // the result is -1.
    if (AAll)
        *AAll = text;
    if (rc != 0)
        return -1;
    // "Pages:" is six characters long; the rest of the line is trimmed of its padding before it is
    // read, so "Pages:     3" gives 3.
    for (const QString& line : text.split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Returns the exit code of qpdf, which is nonzero for warnings as well as for errors. Comparing it
// with 0 therefore also rejects output that qpdf could read only after complaining.
int QpdfCheck(const QString& AFile, const QString& APassword = QString())
{
    std::vector<std::string> argv{"qpdf", "--check"};
    if (!APassword.isEmpty())
        argv.push_back("--password=" + S(APassword));
    argv.push_back(S(AFile));
    return RunTool(argv);
}

// Fixture that gives each test its own input and output folders, file list and batch run. A test
// calls Add to fill the list, changes Settings if needed, calls Run, which blocks until the batch
// has ended, and then compares rows and files. Rows are addressed by their zero-based position in
// the order they were added.
class BatchRunPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureCoreApplication();
        ASSERT_TRUE(FDir.isValid());
        FTools = QString::fromUtf8(TREVALO_BUILD_DIR) + QStringLiteral("/AppData/KestrandFiles/bin/");
        for (const char* tool : {"fidtp/fidtp", "pdfexp/pdfexp", "pdfexp/htmexp", "pdfexp/imgexp"})
            ASSERT_TRUE(QFileInfo(FTools + tool).isExecutable()) << "build the exporter tools first: " << tool;
        // Both variables are set before TBatchRun is created and are held in FEnv, so that they
        // last for the whole test rather than just for SetUp.
        FEnv.push_back(std::make_unique<test::TScopedEnv>("TREVALO_TOOLS_DIR", QFile::encodeName(FTools)));
        // Moves the XDG user data folder into the temporary directory, so that a test does not
        // depend on, or write to, the one of the person running it.
        FEnv.push_back(
            std::make_unique<test::TScopedEnv>("XDG_DATA_HOME", QFile::encodeName(FDir.path() + "/data")));
        FIn = FDir.path() + "/in/";
        FOut = FDir.path() + "/out/";
        QDir().mkpath(FIn);
        QDir().mkpath(FOut);

        // The script lies beside the input folder, not in it, so it is neither hashed nor mistaken
        // for an input.
        const QString maker = FDir.path() + "/make.py";
        test::WriteFile(maker, OfficeMaker);
        ASSERT_EQ(RunTool({"python3", S(maker), S(FIn)}), 0);
        test::WriteFile(FIn + "memo.txt", "A plain text file.\nSecond line.\n");
        // The PPM is just a step towards the PNG and is removed before the hashes are taken. The
        // 32 x 32 size matters: OnePDFFromAllImages expects it as the page size.
        ASSERT_EQ(RunTool({"ppmmake", "rgb:c0/20/20", "32", "32"}, S(FIn + "red.ppm")), 0);
        ASSERT_EQ(RunTool({"pnmtopng", S(FIn + "red.ppm")}, S(FIn + "red.png")), 0);
        QFile::remove(FIn + "red.ppm");
        ASSERT_EQ(RunTool({"ppmmake", "rgb:20/40/c0", "40", "80"}, S(FIn + "blue.ppm")), 0);
        ASSERT_EQ(RunTool({"pnmtojpeg", S(FIn + "blue.ppm")}, S(FIn + "blue.jpg")), 0);
        QFile::remove(FIn + "blue.ppm");
        // A one-page PDF, named three times in the next qpdf call, so plain.pdf has exactly three
        // pages. The page counts in the split and merge tests rest on this.
        const QString page = FDir.path() + "/page.pdf";
        test::WriteFile(page, QByteArray::fromStdString(zembra::peer::MinimalPDF("0 0 1 rg 20 20 100 100 re f")));
        ASSERT_EQ(RunTool({"qpdf", "--empty", "--pages", S(page), S(page), S(page), "--", S(FIn + "plain.pdf")}), 0);
        // Made from plain.pdf, so it has three pages too. "user" and "owner" are the passwords the
        // tests put in the row.
        ASSERT_EQ(RunTool({"qpdf", "--encrypt", "user", "owner", "256", "--", S(FIn + "plain.pdf"),
                           S(FIn + "secret.pdf")}),
                  0);
        // Taken once the standard inputs are all in place. A test that adds files of its own must
        // enter them in FHashes itself to have them checked, and one that deletes an entered input
        // must erase its entry, or TearDown reports a change.
        for (const QString& name : QDir(FIn).entryList(QDir::Files))
            FHashes[FIn + name] = test::FileHash(FIn + name);

        FRun = std::make_unique<TBatchRun>(FList);
        FRun->Settings.OutputFolder = FOut;
        FRun->Settings.ApplicationPath = QString::fromUtf8(TREVALO_BUILD_DIR) + QStringLiteral("/");
        // Keeps the message text alone; the first argument is dropped. The stop test searches this
        // list.
        FRun->OnAlert = [this](const QString&, const QString& AText) { FAlerts << AText; };
        FRun->OnFinished = [this](bool AStopped) { FStopped = AStopped; };
    }

    void TearDown() override
    {
        // Runs after a failed test as well, so a run that went wrong is still held to leaving its
        // inputs unchanged.
        for (auto it = FHashes.begin(); it != FHashes.end(); ++it)
            EXPECT_EQ(test::FileHash(it->first), it->second) << "input changed: " << S(it->first);
        EXPECT_TRUE(QDir(GetTempFilesFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty())
            << S(QDir(GetTempFilesFolder()).entryList(QDir::Files).join(' '));
    }

    // Adds the inputs (names in the input folder) as rows; a row password
    // goes with a name as "name|user|owner".
    void Add(const QStringList& ANames)
    {
        // Only the part before the first bar is a file name: "secret.pdf|user|owner" adds the path
        // of secret.pdf, and the passwords are set below once the row exists.
        QStringList paths;
        for (const QString& name : ANames)
            paths << FIn + name.section('|', 0, 0);
        FList.DoAddFilesToList(paths.join('\n'));
        TMemTable& table = FList.QmFiles();
        // Pairs the names with rows by position, so the list must be empty before Add is called. A
        // second Add in the same test needs DoClearRows first, or the passwords would land in
        // earlier rows.
        for (int row = 0; row < ANames.size(); ++row) {
            if (!ANames[row].contains('|'))
                continue;
            // Record numbers start at 1 while the loop counts from 0: the third name, row 2, is
            // record 3.
            table.SetRecNo(row + 1);
            table.Edit();
            table.FieldByName("USER_PASSWORD").SetAsString(ANames[row].section('|', 1, 1));
            // A missing or empty part gives an empty password, so "secret.pdf|wrong|" sets the
            // user password to "wrong" and leaves the owner password empty.
            table.FieldByName("OWNER_PASSWORD").SetAsString(ANames[row].section('|', 2, 2));
            table.Post();
        }
    }

    void Run(TCommandType AKind)
    {
        FRun->Settings.FGlobalCommandType = AKind;
        // A failed assertion here leaves Run but not the calling test, which goes on to its row
        // checks and fails those too.
        ASSERT_TRUE(FRun->btnExecuteOperationClick());
        // The click only starts the batch. Without this wait the tests would read rows and output
        // files while they are still being written.
        FRun->WaitForFinished();
    }

    void RunMarkedRows(TCommandType AKind, int AImageFormat, const QString& AExtension, int AOutputID,
                    const QStringList& AMarked);

    // Reads a cell by row index and column name without moving the table's current record. A null
    // field stays a null QVariant, which ExpectRow relies on to tell null from 0 or from an empty
    // text.
    QVariant Value(int ARow, const char* AField) const
    {
        const TMemTable& table = FList.QmFiles();
        return table.RecordValue(ARow, table.FieldByName(QString::fromLatin1(AField)).Index());
    }

    // The expected state of one row after a run.
    struct TRowResult {
        bool Converted;
        QString Output;     // CONVERTED_FILE_NAME, null for none
        int OutputID;       // OUTPUT_FILE_ID, 0 for null, -1 for any
        QString LastError;  // null for none
    };
    void ExpectRow(int ARow, const TRowResult& AExpected) const
    {
        SCOPED_TRACE(S(Value(ARow, "FILE_NAME").toString()));
        EXPECT_EQ(Value(ARow, "CONVERTED").toBool(), AExpected.Converted);
        // A null QString equals an empty one, so for a row without output this passes for either.
        EXPECT_EQ(Value(ARow, "CONVERTED_FILE_NAME").toString(), AExpected.Output);
        // The split test passes -1, because its rows name a set of page files and their identifier
        // is left unchecked.
        if (AExpected.OutputID == -1)
            ;
        else if (AExpected.OutputID == 0)
            EXPECT_TRUE(Value(ARow, "OUTPUT_FILE_ID").isNull()) << Value(ARow, "OUTPUT_FILE_ID").toInt();
        else
            EXPECT_EQ(Value(ARow, "OUTPUT_FILE_ID").toInt(), AExpected.OutputID);
        EXPECT_EQ(Value(ARow, "LAST_ERROR").toString(), AExpected.LastError);
        // Needed besides the text comparison, which cannot tell null from empty: if null is
        // expected and the row holds an empty text, the line above passes and this one fails.
        EXPECT_EQ(Value(ARow, "LAST_ERROR").isNull(), AExpected.LastError.isNull());
        // Holds for converted, failed and untouched rows alike.
        EXPECT_TRUE(Value(ARow, "MD5_OUT_HASH").isNull());
    }

    // Declared first and so destroyed last: the folder is removed only after the batch run, the
    // list and the environment settings are gone.
    QTemporaryDir FDir;
    QString FTools;
    QString FIn;
    QString FOut;
    std::vector<std::unique_ptr<test::TScopedEnv>> FEnv;
    std::map<QString, QByteArray> FHashes;
    TFileList FList;
    // Works on FList, so it is declared after it and destroyed before it.
    std::unique_ptr<TBatchRun> FRun;
    QStringList FAlerts;
    bool FStopped = false;
};

// Expected in LAST_ERROR of converted PDF and split rows. That column is thus not null on success
// there, whereas HTML and image rows leave it null.
const QString Success = QStringLiteral("The operation was successful.");

}  // namespace

TEST_F(BatchRunPeerTest, PDFTargetConvertsEveryKindOfInput)
{
    // The order fixes the row numbers used below: 0 to 3 go through an exporter, 4 is already a
    // PDF and 5 is the encrypted one.
    Add({"report.docx", "notes.odt", "memo.txt", "red.png", "plain.pdf", "secret.pdf|user|owner"});
    Run(TCommandType::TPDFExport);
    EXPECT_FALSE(FStopped);
    for (int row = 0; row < 4; ++row) {
        // The extension is replaced, not appended: report.docx becomes report.pdf in the output
        // folder.
        const QString output = FOut + QFileInfo(Value(row, "FILE_NAME").toString()).completeBaseName() + ".pdf";
        ExpectRow(row, {true, output, 1557, Success});
        EXPECT_EQ(QpdfCheck(output), 0) << S(output);
        // How many pages an exported document fills is up to the exporter's layout, so just a
        // lower bound is checked. The PDF inputs further down have a known count of 3.
        EXPECT_GE(PdfinfoPages(output), 1) << S(output);
        EXPECT_EQ(FidtpID(output), 1557);
    }
    ExpectRow(4, {true, FOut + "plain.pdf", 1557, Success});
    EXPECT_EQ(QpdfCheck(FOut + "plain.pdf"), 0);
    EXPECT_EQ(PdfinfoPages(FOut + "plain.pdf"), 3);
    // The encrypted input is converted from a decrypted copy and its output is
    // protected with the row's passwords; the input keeps its own encryption.
    ExpectRow(5, {true, FOut + "secret.pdf", 1557, Success});
    EXPECT_EQ(QpdfCheck(FOut + "secret.pdf", "user"), 0);
    QString info;
    EXPECT_EQ(PdfinfoPages(FOut + "secret.pdf", "user", &info), 3);
    EXPECT_TRUE(info.contains(QRegularExpression("Encrypted: +yes"))) << S(info);
    // Opening without a password must fail, which shows that the user password is really required
    // and not merely that the file is marked as encrypted.
    EXPECT_EQ(PdfinfoPages(FOut + "secret.pdf"), -1);
    EXPECT_TRUE(IsPDFEncrypted(FIn + "secret.pdf"));
}

// HTML and image targets over the list; only the given rows are marked (the
// exporters are slow), the others stay untouched.
void BatchRunPeerTest::RunMarkedRows(TCommandType AKind, int AImageFormat, const QString& AExtension, int AOutputID,
                                  const QStringList& AMarked)
{
    // Added without passwords, so secret.pdf is only fit to stay unmarked here. The entries of
    // AMarked must be spelled exactly as in this list to be found.
    const QStringList names{"report.docx", "notes.odt", "memo.txt", "red.png", "plain.pdf", "secret.pdf"};
    Add(names);
    QList<int64_t> unmarked;
    for (int row = 0; row < names.size(); ++row)
        if (!AMarked.contains(names[row]))
            unmarked << FList.QmFiles().RecordId(row);
    // Newly added rows are already marked, so the selection is made by clearing the others, by
    // record id and not by row number.
    FList.DoCheckFiles(false, unmarked);
    FRun->Settings.FImageOutputFormat = AImageFormat;
    Run(AKind);
    for (int row = 0; row < names.size(); ++row) {
        if (!AMarked.contains(names[row])) {
            // An unmarked row must look as if no run had happened: no output name, no identifier,
            // no message.
            ExpectRow(row, {false, QString(), 0, QString()});
            continue;
        }
        // For the image target red.png becomes red.png again, which does not touch the input
        // because the output folder is a different one.
        const QString output = FOut + QFileInfo(names[row]).completeBaseName() + AExtension;
        // Image and HTML rows carry no PDF message.
        ExpectRow(row, {true, output, AOutputID, QString()});
        EXPECT_EQ(FidtpID(output), AOutputID) << S(output);
        EXPECT_GT(QFileInfo(output).size(), 0);
    }
}

TEST_F(BatchRunPeerTest, HTMLTarget)
{
    RunMarkedRows(TCommandType::THTMLExport, 0, ".html", 2000, {"report.docx", "memo.txt"});
}

TEST_F(BatchRunPeerTest, ImageTarget)
{
    RunMarkedRows(TCommandType::TImageExport, 0, ".png", 1503, {"red.png"});
}

TEST_F(BatchRunPeerTest, SplitWritesOneFilePerPage)
{
    Add({"memo.txt", "plain.pdf", "secret.pdf|user|owner"});
    Run(TCommandType::TPDFSplitFile);
    // A split keeps the extension of the run before it (none here).
    ExpectRow(0, {false, FOut + "memo", 0, "The file is not a PDF Document."});
    // The row holds the common stem, not a file that exists: "plain" stands for plain_1.pdf to
    // plain_3.pdf, which the loop below opens.
    ExpectRow(1, {true, FOut + "plain", -1, Success});
    ExpectRow(2, {true, FOut + "secret", -1, Success});
    for (int p = 1; p <= 3; ++p) {
        const QString plain = FOut + QString("plain_%1.pdf").arg(p);
        EXPECT_EQ(QpdfCheck(plain), 0) << S(plain);
        EXPECT_EQ(PdfinfoPages(plain), 1);
        // The pages of the encrypted input are protected again (owner given).
        const QString secret = FOut + QString("secret_%1.pdf").arg(p);
        EXPECT_EQ(QpdfCheck(secret, "user"), 0) << S(secret);
        EXPECT_EQ(PdfinfoPages(secret, "user"), 1);
        EXPECT_EQ(PdfinfoPages(secret), -1);
    }
}

TEST_F(BatchRunPeerTest, OnePDFFromAllFiles)
{
    Add({"memo.txt", "plain.pdf", "secret.pdf"});
    FRun->Settings.DoNotConvertPDFFiles = true;
    // The secret.pdf row has no password of its own in this test, so the one from the settings has
    // to open it.
    FRun->Settings.FormUserPassword = "user";
    // Given without an extension, and the result is "All files.pdf". The image test passes
    // "Pictures.x" and gets "Pictures.pdf"; the corpus test passes "Hundred.pdf" and it stays as
    // it is.
    FRun->Settings.MergedOutputFileName = "All files";
    Run(TCommandType::TPDFMultiExport);
    EXPECT_TRUE(Value(0, "CONVERTED").toBool());
    EXPECT_TRUE(FRun->FMergeRan);
    EXPECT_EQ(FRun->FMergeFileName, FOut + "All files.pdf");
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(Value(row, "CONVERTED").toBool()) << row;
    EXPECT_TRUE(FRun->FMergeSuccess) << FRun->FMergeErrorCode;
    EXPECT_EQ(QpdfCheck(FOut + "All files.pdf"), 0);
    // One page from memo.txt and three each from plain.pdf and secret.pdf: 1 + 3 + 3 = 7.
    EXPECT_EQ(PdfinfoPages(FOut + "All files.pdf"), 7);
}

TEST_F(BatchRunPeerTest, OnePDFFromAllImages)
{
    Add({"red.png", "blue.jpg"});
    FRun->Settings.MergedOutputFileName = "Pictures.x";
    int steps = 0;
    // Captures a local by reference, which holds because Run returns only after the batch has
    // finished.
    FRun->OnImageStep = [&] { ++steps; };
    Run(TCommandType::TPDFMergeImagesToPDF);
    // Every image row names the same merged file in the work folder, not the final one in the
    // output folder, and carries neither identifier nor message.
    for (int row : {0, 1})
        ExpectRow(row, {true, FRun->WorkFolder() + "Pictures.pdf", 0, QString()});
    EXPECT_EQ(FRun->FMergeFileName, FOut + "Pictures.pdf");
    EXPECT_TRUE(FRun->FMergeSuccess) << FRun->FMergeErrorCode;
    EXPECT_EQ(steps, 2);
    const QString output = FOut + "Pictures.pdf";
    EXPECT_EQ(QpdfCheck(output), 0);
    QString info;
    EXPECT_EQ(PdfinfoPages(output, QString(), &info), 2);
    // pdfinfo reports the size of the first page, so this checks two things: red.png comes first,
    // as in the list, and one pixel becomes one point.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size: +32 x 32 pts"))) << S(info);
}

// A missing file, a wrong password, a tool that fails and a tool that cannot
// start: each row says what happened and nothing is written for it.
TEST_F(BatchRunPeerTest, FailingRowsGiveTheirMessages)
{
    test::WriteFile(FIn + "gone.txt", "soon gone");
    Add({"memo.txt", "gone.txt", "secret.pdf|wrong|"});
    // Deleted only after it was added, so the list takes an existing file and the run is the one
    // to find it missing.
    QFile::remove(FIn + "gone.txt");
    FHashes.erase(FIn + "gone.txt");
    Run(TCommandType::TPDFExport);
    ExpectRow(0, {true, FOut + "memo.pdf", 1557, Success});
    ExpectRow(1, {false, QString(), 0, "File not found."});
    // Unlike the missing file, this row keeps its output name although nothing was written, hence
    // the separate check that the file does not exist.
    ExpectRow(2, {false, FOut + "secret.pdf", 0,
                  QString("Invalid document security password.")});
    EXPECT_FALSE(QFile::exists(FOut + "secret.pdf"));

    // Tools folders in which pdfexp fails, or is not there at all.
    struct TCase {
        const char* Name;
        QByteArray Script;  // empty: no pdfexp
        const char* LastErrorPrefix;
    };
    const TCase cases[] = {
        {"fails", "#!/bin/sh\nexit 3\n", "Unknown Error..."},
        {"writes nothing but says yes", "#!/bin/sh\nexit 0\n", "Unknown Error..."},
        {"cannot start", "", "Failed to execute "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The loop variable is a reference into the array, so the pointer difference is the case's
        // index: the third case gets tools-2. Each case thus has a folder of its own.
        const QString tools = FDir.path() + "/tools-" + QString::number(&c - cases) + "/";
        QDir().mkpath(tools + "fidtp");
        QDir().mkpath(tools + "pdfexp");
        // The real fidtp is linked in, so that pdfexp is the only tool that differs from a working
        // setup.
        ASSERT_TRUE(QFile::link(FTools + "fidtp/fidtp", tools + "fidtp/fidtp"));
        // The last case leaves the pdfexp folder empty, so the program cannot be started at all,
        // as opposed to starting and failing.
        if (!c.Script.isEmpty()) {
            test::WriteFile(tools + "pdfexp/pdfexp", c.Script);
            QFile::setPermissions(tools + "pdfexp/pdfexp", QFile::ReadOwner | QFile::ExeOwner);
        }
        // Set while FRun already exists, so these cases work only as long as the tools folder is
        // looked up again after construction.
        test::TScopedEnv env("TREVALO_TOOLS_DIR", QFile::encodeName(tools));
        FList.DoClearRows();
        // The first run of this test wrote memo.pdf. Left in place, it would make the final
        // existence check fail and could pass for the output of a tool that wrote nothing.
        QFile::remove(FOut + "memo.pdf");
        Add({"memo.txt"});
        Run(TCommandType::TPDFExport);
        EXPECT_FALSE(Value(0, "CONVERTED").toBool());
        EXPECT_TRUE(Value(0, "LAST_ERROR").toString().startsWith(c.LastErrorPrefix))
            << S(Value(0, "LAST_ERROR").toString());
        EXPECT_NE(Value(0, "LAST_ERROR").toString(), Success);
        EXPECT_TRUE(Value(0, "OUTPUT_FILE_ID").isNull());
        EXPECT_FALSE(QFile::exists(FOut + "memo.pdf"));
    }
}

TEST_F(BatchRunPeerTest, StopDuringTheSecondOfFiveRows)
{
    QStringList names;
    for (int i = 1; i <= 5; ++i) {
        const QString name = QString("part%1.txt").arg(i);
        test::WriteFile(FIn + name, "Part " + QByteArray::number(i) + "\n");
        // These files are made after SetUp took its hashes, so they are entered here to be covered
        // by TearDown.
        FHashes[FIn + name] = test::FileHash(FIn + name);
        names << name;
    }
    Add(names);
    // The index counts from 1, so 2 is part2.txt in row 1. Cancelling from this callback makes the
    // moment of the stop repeatable, with no timing involved.
    FRun->SyncBeginFile = [&](int AIndex, int, const QString&) {
        if (AIndex == 2)
            FRun->btnCancelOperationsClick();
    };
    Run(TCommandType::TPDFExport);
    EXPECT_TRUE(FStopped);
    EXPECT_TRUE(FAlerts.contains("All pending operations have been cancelled..."));
    EXPECT_FALSE(FAlerts.contains("All conversion operations have been completed..."));
    ExpectRow(0, {true, FOut + "part1.pdf", 1557, Success});
    EXPECT_EQ(QpdfCheck(FOut + "part1.pdf"), 0);
    EXPECT_FALSE(Value(1, "CONVERTED").toBool());
    // The interrupted row already has its output name but no file, while the rows after it were
    // never begun and have neither.
    EXPECT_EQ(Value(1, "CONVERTED_FILE_NAME").toString(), FOut + "part2.pdf");
    EXPECT_FALSE(QFile::exists(FOut + "part2.pdf"));
    for (int row : {2, 3, 4})
        ExpectRow(row, {false, QString(), 0, QString()});
}

// One hundred corpus PDFs through the batch into one file.
TEST_F(BatchRunPeerTest, MergeOfOneHundredCorpusFiles)
{
  TREVALO_SKIP_WITHOUT_CORPUS();
    const QString corpus = QString::fromUtf8(TREVALO_CORPUS_DIR) + QStringLiteral("/qpdf/");
    const QStringList lines = QString::fromUtf8(test::ReadFileBytes(corpus + "manifest.tsv")).split('\n');
    QStringList files;
    int pages = 0;
    for (const QString& line : lines) {
        const QStringList cols = line.split('\t');
        // Skips short lines, the header, rows with anything but "-" in the fourth column or
        // "clean" in the fifth, and rows without a page count, which would make the expected total
        // wrong.
        if (cols.size() < 5 || cols[0] == "file" || cols[3] != "-" || cols[4] != "clean" || cols[1].isEmpty())
            continue;
        files << corpus + cols[0];
        pages += cols[1].toInt();
        if (files.size() == 100)
            break;
    }
    ASSERT_EQ(files.size(), 100);
    // The corpus files are read where they lie, outside the input folder, so they are registered
    // here for the unchanged check.
    for (const QString& file : files)
        FHashes[file] = test::FileHash(file);
    FList.DoAddFilesToList(files.join('\n'));
    FRun->Settings.DoNotConvertPDFFiles = true;
    FRun->Settings.MergedOutputFileName = "Hundred.pdf";
    Run(TCommandType::TPDFMultiExport);
    EXPECT_EQ(FRun->FConvertedCount, 100);
    EXPECT_TRUE(FRun->FMergeSuccess) << FRun->FMergeErrorCode;
    EXPECT_EQ(QpdfCheck(FOut + "Hundred.pdf"), 0);
    EXPECT_EQ(PdfinfoPages(FOut + "Hundred.pdf"), pages);
}

// The document-information text of qpdf-encrypted files of every strength.
TEST_F(BatchRunPeerTest, DocumentInformationOfEveryStrength)
{
    struct TCase {
        const char* Name;
        std::vector<std::string> Encrypt;  // qpdf --encrypt arguments after the passwords
        const char* Level;
        bool Full;  // 40-bit RC4 refuses the extended permissions
    };
    const TCase cases[] = {
        {"rc4-40", {"40"}, "40-bit RC4 (Acrobat 3 or Later)", false},
        {"rc4-128", {"128", "--use-aes=n"}, "128-bit RC4 (Acrobat 5 or Later)", true},
        {"aes-128", {"128", "--use-aes=y"}, "128-bit AES (Acrobat 7  or Later)", true},
        {"aes-256", {"256"}, "256-bit AES Encryption (Acrobat 9 or Later)", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = FDir.path() + "/" + c.Name + ".pdf";
        // qpdf refuses to write RC4 encryption unless weak cryptography is allowed. For the second
        // case the full command ends "--encrypt user owner 128 --use-aes=n -- plain.pdf
        // rc4-128.pdf", with paths.
        std::vector<std::string> argv{"qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner"};
        argv.insert(argv.end(), c.Encrypt.begin(), c.Encrypt.end());
        argv.insert(argv.end(), {"--", S(FIn + "plain.pdf"), S(file)});
        ASSERT_EQ(RunTool(argv), 0);
        // Fills items 7 to 9 of the expected list, the only ones besides the level in item 10 that
        // vary between the cases.
        const QString allowed = c.Full ? "Allowed" : "Not Allowed";
        const QStringList expected = {
            "Adobe Standard Security", "Yes", "Yes", "Fully Allowed", "Allowed", "Allowed", "Allowed",
            allowed, allowed, allowed, c.Level, "Yes", "No", "None",
        };
        TMemTable security;
        TMemTable information;
        DefinePDFInfoTable(security);
        DefinePDFInfoTable(information);
        QString text;
        EXPECT_EQ(DoGetPDFDocumentInfo(file, "user", security, information, text), 0);
        ASSERT_EQ(security.RecordCount(), 14);
        ASSERT_EQ(information.RecordCount(), 9);
        const QStringList lines = text.split('\r');
        ASSERT_EQ(lines.size(), 14 + 9 + 1);
        for (int k = 0; k < 14; ++k) {
            EXPECT_EQ(security.RecordValue(k, 1).toString(), expected[k]) << GetSecurityItemLabel(k).toStdString();
            // The label with its colon is padded to 49 characters, so that the values line up in
            // one column.
            EXPECT_EQ(lines[k], PadRight(GetSecurityItemLabel(k) + ": ", ' ', 49) + expected[k]);
        }
        // The double colon is expected: the label itself is "PDF Version:", as the table check
        // below shows, and the text adds its own ": " after every label.
        EXPECT_TRUE(lines[14].startsWith("PDF Version::")) << S(lines[14]);
        EXPECT_EQ(information.RecordValue(0, 0).toString(), "PDF Version:");
    }
    // An unencrypted file.
    TMemTable security;
    TMemTable information;
    DefinePDFInfoTable(security);
    DefinePDFInfoTable(information);
    QString text;
    DoGetPDFDocumentInfo(FIn + "plain.pdf", "", security, information, text);
    ASSERT_EQ(security.RecordCount(), 14);
    // Without encryption every permission reads as allowed, the method is "None" and the level is
    // "Blank" rather than an empty text.
    const QStringList plain = {"None", "No", "No", "Fully Allowed", "Allowed", "Allowed", "Allowed",
                               "Allowed", "Allowed", "Allowed", "Blank", "No", "No", "None"};
    for (int k = 0; k < 14; ++k)
        EXPECT_EQ(security.RecordValue(k, 1).toString(), plain[k]) << k;
}
