/*
 * Runs TBatchRun over a real TFileList, with a tool double in place of the command-line
 * converters, and checks what a run leaves in the rows, callbacks, alerts and output folder. The
 * fixture's Make writes an input, Add lists it and has it identified, Run starts the worker and
 * waits for it, and Value then reads a row's fields. Control text tells the double how to answer,
 * so it is set before the step that starts a tool. After a fixture test, TearDown compares the
 * inputs' hashes and expects an empty temporary-files folder.
 */
#include "app/core/BatchRun.h"

#include "app/core/CMDProcess.h"
#include "app/core/FileFacts.h"
#include "app/core/FileList.h"
#include "app/core/Folders.h"
#include "app/core/PDFObject.h"
#include "app/core/PDFTools.h"

#include "TestSupport.h"
#include "peer/PeerSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>
#include <thread>

#include <unistd.h>

using namespace trevalo;

namespace {

// Holds one list and one run for a whole test. Tests that loop over cases share both, so each case
// clears the rows, messages, progress or log it is about to check.
class BatchRunTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests may use FDouble and FRun
    // without checking them.
    void SetUp() override
    {
        test::EnsureCoreApplication();
        ASSERT_TRUE(FDir.isValid());
        FDouble = std::make_unique<test::TToolDouble>(FDir.path());
        ASSERT_TRUE(FDouble->Valid()) << "build the tooldouble target first";
        FRoot = FDir.path() + "/in/";
        FOut = FDir.path() + "/out/";
        QDir().mkpath(FOut);
        FRun = std::make_unique<TBatchRun>(FList);
        FRun->Settings.OutputFolder = FOut;
        // The callbacks keep just the text, not the first argument. A test that needs another
        // callback, such as SyncBeginFile, sets it on FRun itself before calling Run.
        FRun->OnMessage = [this](const QString&, const QString& AText) { FMessages << AText; };
        FRun->OnAlert = [this](const QString&, const QString& AText) { FAlerts << AText; };
        FRun->SyncEndFile = [this](int AIndex) { FProgress << AIndex; };
        FRun->OnFinished = [this](bool AStopped) { FStopped = AStopped; };
    }
    // Runs while FRun still exists, so a run has to remove its work folder when it ends and not
    // when the TBatchRun is destroyed. A test that puts files of its own into the temporary-files
    // folder must delete them before it returns.
    void TearDown() override
    {
        for (auto it = FHashes.begin(); it != FHashes.end(); ++it)
            EXPECT_EQ(test::FileHash(it->first), it->second) << "input changed: " << it->first.toStdString();
        EXPECT_TRUE(QDir(GetTempFilesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
            << QDir(GetTempFilesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
    // Makes an input file and remembers its hash, checked after the test.
    QString Make(const QString& AName, const QByteArray& ABytes = "input bytes")
    {
        const QString path = FRoot + AName;
        test::WriteFile(path, ABytes);
        // Keyed by path, so making the same name again replaces the hash: a test can rewrite an
        // input on purpose and still have it checked against the new bytes.
        FHashes[path] = test::FileHash(path);
        return path;
    }
    // Sets the double's answer first, because adding the files already starts the identification
    // tool. The list takes the paths as one string, one path to a line.
    void Add(const QStringList& APaths, const QByteArray& AIdentification = "fidtp.id=1000\nfidtp.name=Word\n")
    {
        ASSERT_TRUE(FDouble->Control(AIdentification));
        FList.DoAddFilesToList(APaths.join('\n'));
    }
    // Returns after the worker has finished, so rows and recorded callbacks can be read at once.
    // An ASSERT that fails here leaves this helper, not the test that called it.
    void Run(TCommandType AKind)
    {
        FRun->Settings.FGlobalCommandType = AKind;
        ASSERT_TRUE(FRun->btnExecuteOperationClick());
        FRun->WaitForFinished();
    }
    // ARow counts from 0, while the indexes the callbacks report count from 1: progress {1, 2, 3}
    // belongs to rows 0, 1 and 2.
    QVariant Value(int ARow, const char* AField) const
    {
        const TMemTable& table = FList.QmFiles();
        return table.RecordValue(ARow, table.FieldByName(QString::fromLatin1(AField)).Index());
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the double,
    // the list and the run that work in it.
    QTemporaryDir FDir;
    std::unique_ptr<test::TToolDouble> FDouble;
    QString FRoot;
    QString FOut;
    // Declared before FRun, which is constructed over this list and so must be destroyed before
    // it.
    TFileList FList;
    std::unique_ptr<TBatchRun> FRun;
    QStringList FMessages;
    QStringList FAlerts;
    // The index of each row whose end was reported, in order and counted from 1; rows that fail
    // are reported too.
    QList<int> FProgress;
    // Set by OnFinished, so it holds the outcome of the latest run.
    bool FStopped = false;
    std::map<QString, QByteArray> FHashes;
};

}  // namespace

TEST(BatchRunHelpers, ExtensionsNamesAndElapsedTime)
{
    struct TExt {
        TCommandType Kind;
        int Format;
        const char* Expected;
    };
    // The format number matters for image export, where 0, 1, 4 and 5 give different extensions.
    // Splitting keeps the extension passed in, here .prev.
    const TExt extensions[] = {
        {TCommandType::TImageExport, 0, ".png"},   {TCommandType::TImageExport, 1, ".tiff"},
        {TCommandType::TImageExport, 4, ".jpg"},   {TCommandType::TImageExport, 5, ".jp2"},
        {TCommandType::TPDFExport, 0, ".pdf"},     {TCommandType::TPDFMultiExport, 0, ".pdf"},
        {TCommandType::TPDFMergeImagesToPDF, 0, ".pdf"}, {TCommandType::THTMLExport, 0, ".html"},
        {TCommandType::TPDFSplitFile, 0, ".prev"},
    };
    for (const TExt& e : extensions)
        EXPECT_EQ(GetRunExtension(e.Kind, e.Format, ".prev"), e.Expected) << int(e.Kind) << " " << e.Format;

    // Just the last extension is replaced, so "Report.final.docx" keeps ".final". A dot in a
    // folder name is no extension: "/a.b/noext" gains one instead of being cut at "/a". An empty
    // new extension drops the dot as well.
    EXPECT_EQ(ChangeFileExt("Report.final.docx", ".pdf"), "Report.final.pdf");
    EXPECT_EQ(ChangeFileExt("/a.b/noext", ".pdf"), "/a.b/noext.pdf");
    EXPECT_EQ(ChangeFileExt("x.pdf", ""), "x");

    const QDateTime start(QDate(2024, 1, 1), QTime(10, 0, 0));
    struct TElapsed {
        qint64 Ms;
        const char* Expected;
    };
    // Hours run past 24 instead of wrapping into days: 30 h reads "30:00:00:000". The third entry
    // is 3,661,005 ms, which is 1 h, 1 min, 1 s and 5 ms. The last is 1 ms short of an hour;
    // 0.0001 h is 360 ms, so it is shown as the full hour.
    const TElapsed times[] = {
        {0, "00:00:00:000"},
        {30 * 60 * 1000, "00:30:00:000"},
        {3600 * 1000 + 61 * 1000 + 5, "01:01:01:005"},
        {30LL * 3600 * 1000, "30:00:00:000"},
        {3600LL * 1000 - 1, "01:00:00:000"},  // within 0.0001 h of the next hour
    };
    for (const TElapsed& t : times)
        EXPECT_EQ(GetElapsedTimeText(start, start.addMSecs(t.Ms)), t.Expected) << t.Ms;
}

TEST_F(BatchRunTest, EveryExporterKindConvertsEveryRow)
{
    struct TCase {
        TCommandType Kind;
        int ImageFormat;
        const char* Extension;
        const char* Tool;
        // PDF export leaves a success text in LAST_ERROR, while the other two kinds leave the
        // field null, so a filled LAST_ERROR does not by itself mean that a row failed.
        QVariant LastError;
    };
    const TCase cases[] = {
        {TCommandType::TPDFExport, 0, ".pdf", "pdfexp", "The operation was successful."},
        {TCommandType::THTMLExport, 0, ".html", "htmexp", QVariant()},
        {TCommandType::TImageExport, 5, ".jp2", "imgexp", QVariant()},
    };
    const QStringList inputs{Make("report.docx"), Make("notes.odt"), Make("plain.txt")};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Tool);
        FList.DoClearRows();
        Add(inputs);
        ASSERT_TRUE(FDouble->Control("id=1000\nname=Word\n"));
        // Drops the log entry that Add's identification made, so that the roles checked below are
        // those of the run alone.
        QFile::remove(FDouble->Log());
        FProgress.clear();
        FRun->Settings.FImageOutputFormat = c.ImageFormat;
        Run(c.Kind);
        EXPECT_FALSE(FStopped);
        EXPECT_EQ(FProgress, (QList<int>{1, 2, 3}));
        EXPECT_TRUE(FAlerts.contains("All conversion operations have been completed..."));
        for (int row = 0; row < 3; ++row) {
            // completeBaseName cuts off the last extension only, so "report.docx" is expected as
            // "report.pdf" in the output folder.
            const QString output = FOut + QFileInfo(inputs[row]).completeBaseName() + c.Extension;
            EXPECT_TRUE(Value(row, "CONVERTED").toBool()) << row;
            EXPECT_EQ(Value(row, "CONVERTED_FILE_NAME").toString(), output);
            EXPECT_EQ(Value(row, "OUTPUT_FILE_ID").toInt(), 1000);
            EXPECT_EQ(Value(row, "OUTPUT_FILE_DISPLAY_ENGINE").toString(), "Word");
            EXPECT_EQ(Value(row, "LAST_ERROR"), c.LastError);
            EXPECT_TRUE(Value(row, "MD5_OUT_HASH").isNull());
            EXPECT_TRUE(QFileInfo(output).size() > 0) << output.toStdString();
        }
        // The order shows that each output is identified straight after its own export, before the
        // next row starts: tool, fidtp, three times over.
        EXPECT_EQ(FDouble->LoggedRoles(),
                  (QStringList{c.Tool, "fidtp", c.Tool, "fidtp", c.Tool, "fidtp"}))
            << FDouble->LoggedRoles().join(' ').toStdString();
    }
}

// Places a vanished input between two rows the tool fails on, to show that neither kind of failure
// ends the run: all three rows report their end, and each keeps its own message.
TEST_F(BatchRunTest, FailingRowsGiveTheirCodesAndMessages)
{
    struct TCase {
        const char* Name;
        QByteArray Control;
        bool RemoveTool;
        QString LastErrorPrefix;
        const char* Reason;  // what the message must say besides the engine's text
    };
    const TCase cases[] = {
        {"damaged", "pdfexp.exit=3\n", false, "Unknown Error... ", "damaged"},
        {"no LibreOffice", "pdfexp.exit=4\n", false, "Unknown Error... ", "LibreOffice is not installed"},
        {"conversion failed", "pdfexp.exit=5\n", false, "Unknown Error... ", "could not convert"},
        {"output not writable", "pdfexp.exit=6\n", false, "Unknown Error... ", "cannot be written"},
        {"kind not supported", "pdfexp.exit=7\n", false, "Unknown Error... ", "cannot be converted"},
        {"other exit code", "pdfexp.exit=42\n", false, "Unknown Error... ", "exit code 42"},
        {"no output", "pdfexp.write=0\n", false, "Unknown Error... ", "wrote no output"},
        {"not started", "", true, "Failed to execute ", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FList.DoClearRows();
        const QString first = Make("first.docx");
        const QString gone = Make("gone.docx");
        const QString third = Make("third.docx");
        Add({first, gone, third});
        // Deleted after Add, so the row exists and the run itself finds the file missing. Its hash
        // is erased as well, or TearDown would compare a file that is no longer there.
        QFile::remove(gone);
        FHashes.erase(gone);
        ASSERT_TRUE(FDouble->Control("id=1000\nname=Word\n" + c.Control));
        const QString tool = FDouble->Tools() + "pdfexp/pdfexp";
        if (c.RemoveTool) {
            ASSERT_TRUE(QFile::remove(tool));
        }
        // Clears what an earlier case may have left, since the "no output" case depends on there
        // being no file at the output path.
        QFile::remove(FOut + "first.pdf");
        QFile::remove(FOut + "third.pdf");
        FProgress.clear();
        Run(TCommandType::TPDFExport);
        EXPECT_EQ(FProgress, (QList<int>{1, 2, 3}));
        for (int row : {0, 2}) {
            EXPECT_FALSE(Value(row, "CONVERTED").toBool());
            const QString message = Value(row, "LAST_ERROR").toString();
            EXPECT_TRUE(message.startsWith(c.LastErrorPrefix)) << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(c.Reason))) << message.toStdString();
            EXPECT_TRUE(Value(row, "OUTPUT_FILE_ID").isNull());
        }
        EXPECT_FALSE(Value(1, "CONVERTED").toBool());
        EXPECT_EQ(Value(1, "LAST_ERROR").toString(), "File not found.");
        // Puts the tool back as a link to the double, so the tools folder is whole again for a
        // case that follows.
        if (c.RemoveTool) {
            ASSERT_TRUE(QFile::link(test::TToolDouble::DoublePath(), tool));
        }
    }
}

// A failure the worker catches ends the run and reaches the owner through the
// message callback with its reason: a row that cannot be written is caught in
// the row loop; a list that cannot move is caught there and again by the
// worker's last guard, when the list goes back to its first row.
TEST_F(BatchRunTest, CaughtFailuresAreReported)
{
    struct TCase {
        const char* Name;
        bool OnScroll;
        // The number of messages expected: 1 when posting the row fails, 2 when moving fails,
        // because the move back to the first row fails again.
        int Messages;
        const char* File;  // the row the worker was at
    };
    const TCase cases[] = {
        {"the file list cannot take the row", false, 1, "first.docx"},
        {"the file list cannot move", true, 2, ""},
    };
    // Separates the test's thread from the worker's. The hooks throw on the worker alone, so the
    // test can go on reading and clearing the same table.
    const std::thread::id owner = std::this_thread::get_id();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FList.DoClearRows();
        Add({Make("first.docx"), Make("second.docx")});
        TMemTable& table = FList.QmFiles();
        // The list has hooks of its own here. They are saved, replaced for a single run and put
        // back after it, while no worker is using the table.
        const auto post = table.AfterPost;
        const auto scroll = table.AfterScroll;
        // The list fails only for the worker: the owner takes it back intact.
        const auto fail = [owner, name = QString(c.Name)](TMemTable&) {
            if (std::this_thread::get_id() != owner)
                throw EMemTableError(name);
        };
        (c.OnScroll ? table.AfterScroll : table.AfterPost) = fail;
        FMessages.clear();
        FProgress.clear();
        Run(TCommandType::TPDFExport);
        table.AfterPost = post;
        table.AfterScroll = scroll;
        EXPECT_FALSE(FRun->Running());
        // The failure comes before the first row's end is reported, and it ends the run instead of
        // moving on to the second row.
        EXPECT_TRUE(FProgress.isEmpty());
        ASSERT_EQ(FMessages.size(), c.Messages) << FMessages.join('|').toStdString();
        for (const QString& message : FMessages) {
            EXPECT_TRUE(message.contains(c.Name)) << message.toStdString();
            EXPECT_TRUE(message.contains(c.File)) << message.toStdString();
        }
    }
}

// With SaveToDefaultDir the output goes beside the input, so exporting page.html to HTML would
// write page.html itself. The row is refused before the tool starts, and TearDown's hash check
// shows the input unchanged.
TEST_F(BatchRunTest, OutputThatWouldReplaceItsInputIsNotRun)
{
    const QString page = Make("page.html", "<p>keep me</p>");
    Add({page});
    FRun->Settings.SaveToDefaultDir = true;
    Run(TCommandType::THTMLExport);
    EXPECT_FALSE(Value(0, "CONVERTED").toBool());
    EXPECT_EQ(Value(0, "LAST_ERROR").toString(), SameInputOutputMessage);
    EXPECT_FALSE(FDouble->LoggedRoles().contains("htmexp"));
}

// An output that is another row's input under another name (a hard link) is
// that input all the same.
TEST_F(BatchRunTest, OutputThatWouldReplaceAnotherRowsInputIsNotRun)
{
    const QString output = Make("report.pdf", "the other row's input");
    QDir().mkpath(FRoot + "linked");
    // Row 0 would write report.pdf, which shares its data with row 1's input linked/copy.pdf. The
    // two paths differ, so comparing names would not find the clash; the files themselves have to
    // be compared.
    ASSERT_TRUE(::link(QFile::encodeName(output).constData(), QFile::encodeName(FRoot + "linked/copy.pdf").constData()) == 0);
    Add({Make("report.docx"), FRoot + "linked/copy.pdf"});
    FRun->Settings.SaveToDefaultDir = true;
    Run(TCommandType::TPDFExport);
    EXPECT_FALSE(Value(0, "CONVERTED").toBool());
    EXPECT_EQ(Value(0, "LAST_ERROR").toString(), SameInputOutputMessage);
    // Row 1 is refused for a simpler reason: copy.pdf exported to PDF beside itself is its own
    // input.
    EXPECT_EQ(Value(1, "LAST_ERROR").toString(), SameInputOutputMessage);
    EXPECT_FALSE(FDouble->LoggedRoles().contains("pdfexp"));
}

// The folder takes the name up to the first dot, the file keeps everything up to the last one:
// "Report.final.docx" becomes "Report/Report.final.pdf".
TEST_F(BatchRunTest, OwnFolderPerOutputUsesTheBaseName)
{
    Add({Make("Report.final.docx")});
    FRun->Settings.SaveToDirectory = true;
    Run(TCommandType::TPDFExport);
    EXPECT_TRUE(Value(0, "CONVERTED").toBool());
    EXPECT_EQ(Value(0, "CONVERTED_FILE_NAME").toString(), FOut + "Report/Report.final.pdf");
    EXPECT_TRUE(QFileInfo(FOut + "Report/Report.final.pdf").isFile());
}

TEST_F(BatchRunTest, SplitRefusesNonPDFRows)
{
    Add({Make("letter.docx")});
    Run(TCommandType::TPDFSplitFile);
    EXPECT_FALSE(Value(0, "CONVERTED").toBool());
    EXPECT_EQ(Value(0, "LAST_ERROR").toString(), "The file is not a PDF Document.");
}

// A damaged PDF row is not handed to a tool: the engine's load error is the
// row's message, and no input or temporary file is touched or left behind.
TEST_F(BatchRunTest, DamagedPDFRowsReportTheLoadError)
{
    // Has a header and an end marker but no objects, so the engine cannot load it. The row is
    // identified as a PDF all the same, which takes it past the refusal that non-PDF rows get when
    // splitting.
    const QString pdf = Make("plain.pdf", "%PDF-1.4\n%%EOF\n");
    Add({pdf}, "fidtp.id=1557\nfidtp.name=Adobe PDF\n");
    Run(TCommandType::TPDFSplitFile);
    EXPECT_FALSE(Value(0, "CONVERTED").toBool());
    EXPECT_EQ(Value(0, "LAST_ERROR").toString(), "Could not open the input file.");

    // Runs the same row again with another kind: the export loads the PDF first as well, so it
    // gives the same message and pdfexp is never started.
    Run(TCommandType::TPDFExport);
    EXPECT_FALSE(Value(0, "CONVERTED").toBool());
    EXPECT_EQ(Value(0, "LAST_ERROR").toString(), "Could not open the input file.");
    EXPECT_FALSE(FDouble->LoggedRoles().contains("pdfexp"));
}

TEST_F(BatchRunTest, CombiningRunConvertsIntoTempFilesThenMerges)
{
    Add({Make("a.docx"), Make("b.odt")});
    // The extension typed here is replaced, so the merged file is expected as Combined.pdf.
    FRun->Settings.MergedOutputFileName = "Combined.docx";
    int mergeSteps = 0;
    FRun->SyncBeginMerge = [&](int) { ++mergeSteps; };
    // What another run (of this or another process) keeps in the
    // temporary-files folder stays there: each run works in a folder of its own.
    const QString others = GetTempFilesFolder() + "run-other/work.pdf";
    test::WriteFile(others, "another run's file");
    test::WriteFile(GetTempFilesFolder() + "loose.tmp", "a file of another tool");
    Run(TCommandType::TPDFMultiExport);
    // WorkFolder still names the latest run's folder after the run has deleted it, which lets the
    // test check both the path and that it is gone.
    const QString first = FRun->WorkFolder();
    EXPECT_TRUE(first.startsWith(GetTempFilesFolder()) && first != GetTempFilesFolder()) << first.toStdString();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(test::ReadFileBytes(others), "another run's file");
    EXPECT_TRUE(QFileInfo::exists(GetTempFilesFolder() + "loose.tmp"));
    // These two are the test's own files; left in place, they would fail TearDown's check for an
    // empty folder.
    QDir(GetTempFilesFolder() + "run-other").removeRecursively();
    QFile::remove(GetTempFilesFolder() + "loose.tmp");
    for (int row : {0, 1}) {
        EXPECT_TRUE(Value(row, "CONVERTED").toBool());
        // The rows go on naming their converted files in the work folder, although those files
        // went with it once the merge was done.
        EXPECT_TRUE(Value(row, "CONVERTED_FILE_NAME").toString().startsWith(first));
    }
    EXPECT_EQ(mergeSteps, 1);
    EXPECT_TRUE(FRun->FMergeRan);
    EXPECT_EQ(FRun->FMergeFileName, FOut + "Combined.pdf");
    EXPECT_TRUE(FRun->FMergeSuccess);
    EXPECT_EQ(FRun->FMergeErrorCode, 0);
    EXPECT_TRUE(QFileInfo(FOut + "Combined.pdf").size() > 0);

    // No converted row: no merge.
    ASSERT_TRUE(FDouble->Control("id=1000\npdfexp.exit=1\n"));
    mergeSteps = 0;
    Run(TCommandType::TPDFMultiExport);
    EXPECT_EQ(mergeSteps, 0);
    EXPECT_FALSE(FRun->FMergeRan);
    // A new run works in a new folder, even when the same TBatchRun is used again.
    EXPECT_NE(FRun->WorkFolder(), first);
}

TEST_F(BatchRunTest, StartChecksTheListAndTheMergedName)
{
    EXPECT_FALSE(FRun->btnExecuteOperationClick());
    // Comparing the whole list also shows that exactly one message was given: the empty list is
    // reported first, and nothing else after it.
    EXPECT_EQ(FMessages, QStringList{"The file list is currently empty."});
    Add({Make("a.docx")});
    FRun->Settings.FGlobalCommandType = TCommandType::TPDFMergeImagesToPDF;
    QString suggested;
    FRun->OnMergedNameSuggested = [&](const QString& A) { suggested = A; };
    EXPECT_FALSE(FRun->btnExecuteOperationClick());
    EXPECT_EQ(FMessages.last(), "You must specify a file name for the new merged Acrobat PDF file.");
    // A missing merged name refuses the start but hands the owner a name to offer the user.
    EXPECT_EQ(suggested, "New Merged File");
    EXPECT_FALSE(FRun->Running());

    // Unchecks the rows without removing them. The list is not empty, so the start succeeds, and
    // it is the run that finds nothing to convert and reports it.
    FList.DoCheckFiles(false);
    FRun->Settings.FGlobalCommandType = TCommandType::TPDFExport;
    ASSERT_TRUE(FRun->btnExecuteOperationClick());
    FRun->WaitForFinished();
    EXPECT_EQ(FMessages.last(),
              "The file conversion engine was unable to build the necessary file list to proceed with the "
              "requested operation(s).");
}

TEST_F(BatchRunTest, StopDuringTheSecondOfFiveRows)
{
    QStringList inputs;
    for (const char* name : {"1.docx", "2.docx", "3.docx", "4.docx", "5.docx"})
        inputs << Make(name);
    Add(inputs);
    // Keeps each export busy for 300 ms, so that the stop arrives while the second row is still
    // being worked on.
    ASSERT_TRUE(FDouble->Control("id=1000\npdfexp.sleep_ms=300\n"));
    FRun->SyncBeginFile = [&](int AIndex, int, const QString&) {
        // Index 2 is row 1. Row 0 is finished by then and keeps its result; rows 2 to 4 are never
        // begun, so their fields stay null.
        if (AIndex == 2)
            FRun->btnCancelOperationsClick();
    };
    Run(TCommandType::TPDFExport);
    EXPECT_TRUE(FStopped);
    EXPECT_TRUE(FAlerts.contains("All pending operations have been cancelled..."));
    EXPECT_FALSE(FAlerts.contains("All conversion operations have been completed..."));
    EXPECT_TRUE(Value(0, "CONVERTED").toBool());
    EXPECT_EQ(Value(1, "CONVERTED_FILE_NAME").toString(), FOut + "2.pdf");  // row 2 was posted
    EXPECT_FALSE(Value(1, "CONVERTED").toBool());
    EXPECT_EQ(Value(1, "LAST_ERROR").toString(), ExporterStoppedMessage());
    EXPECT_TRUE(Value(1, "LAST_ERROR").toString().contains("stopped"));
    for (int row : {2, 3, 4}) {
        EXPECT_FALSE(Value(row, "CONVERTED").toBool());
        EXPECT_TRUE(Value(row, "CONVERTED_FILE_NAME").isNull());
        EXPECT_TRUE(Value(row, "LAST_ERROR").isNull());
    }
    EXPECT_FALSE(QFile::exists(FOut + "3.pdf"));
}

TEST_F(BatchRunTest, StopKillsOnlyTheToolOfThisRun)
{
    Add({Make("slow.docx")});
    // A run that did not kill its tool on a stop would wait a full minute here.
    ASSERT_TRUE(FDouble->Control("id=1000\npdfexp.sleep_ms=60000\n"));
    // Another pdfexp of this program, not started by the run.
    TCMDProcess other;
    // Starts the very executable the run uses, so a stop that picked processes by name or path
    // would end this one too. It reads the same control text and sleeps as long, which keeps it
    // active until the check below.
    other.SetArguments({FDouble->Tools() + "pdfexp/pdfexp", FRoot + "x", FDir.path() + "/other.pdf", "cfg"});
    // Changes a copy of the present options and sets it back, so the other options keep their
    // values.
    TProcessOptions options = other.GetOptions();
    options.Include(PoNoConsole);
    other.SetOptions(options);
    other.Execute();

    FRun->SyncBeginFile = [&](int, int, const QString&) { FRun->btnCancelOperationsClick(); };
    Run(TCommandType::TPDFExport);
    EXPECT_TRUE(FStopped);
    EXPECT_FALSE(Value(0, "CONVERTED").toBool());
    EXPECT_FALSE(QFile::exists(FOut + "slow.pdf"));
    EXPECT_TRUE(other.GetActive());
    // Ends the second process, which would otherwise sleep on after the test.
    other.Terminate(1);
}

TEST_F(BatchRunTest, TheEndAlertCountsFailedRowsAndAFailedCombinedFile)
{
    struct TCase {
        const char* Name;
        TCommandType Kind;
        QByteArray Control;
        bool Succeeded;
        const char* Alert;
    };
    // Alerts are compared by their beginning, as the combining text goes on with details. In the
    // third case both exports succeed and write a file, so 2 of 2 count as converted and the fault
    // shows only in the merge; in the fourth no row converts, so there is nothing to merge.
    const TCase cases[] = {
        {"all rows", TCommandType::TPDFExport, "id=1000\n", true, "All conversion operations have been completed..."},
        {"rows fail", TCommandType::TPDFExport, "id=1000\npdfexp.exit=2\n", false,
         "0 of 2 file(s) converted, 2 failed."},
        {"merge of what is no PDF", TCommandType::TPDFMultiExport, "id=1000\npdfexp.content=no pdf at all\n", false,
         "2 of 2 file(s) converted, 0 failed. Combining into "},
        {"nothing to merge", TCommandType::TPDFMultiExport, "id=1000\npdfexp.exit=1\n", false,
         "0 of 2 file(s) converted, 2 failed. No combined PDF file was written: no file could be added to it."},
    };
    // Added once for all the cases, so every run has to replace the results of the one before: the
    // second case counts 0 converted although the first converted both.
    Add({Make("a.docx"), Make("b.odt")});
    FRun->Settings.MergedOutputFileName = "Combined";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(FDouble->Control(c.Control));
        QFile::remove(FOut + "Combined.pdf");
        FAlerts.clear();
        Run(c.Kind);
        EXPECT_EQ(FRun->Succeeded(), c.Succeeded);
        // Must stop the test when no alert came, since last() needs a list that is not empty.
        ASSERT_FALSE(FAlerts.isEmpty());
        EXPECT_TRUE(FAlerts.last().startsWith(c.Alert)) << FAlerts.last().toStdString();
        if (c.Kind == TCommandType::TPDFMultiExport && !c.Succeeded) {
            EXPECT_FALSE(QFile::exists(FOut + "Combined.pdf"));
            // One wording belongs to a merge that failed, the other to a merge that had no file to
            // work on.
            EXPECT_TRUE(FAlerts.last().contains(" failed: ") || FAlerts.last().contains(" was written: "))
                << FAlerts.last().toStdString();
        }
    }
}

// Input PDFs taken as they are into one file: the inputs are identified
// (all in one run of the tool) and probed once, when they are added. The run copies it into the temporary-files
// folder under its own name, gives the copy the identification of its input,
// and merges every copy, whatever the input's extension. An input that
// changed since it was added is identified again.
TEST_F(BatchRunTest, InputPDFsTakenAsTheyAreAreIdentifiedOnce)
{
    // Remembered facts outlive a single list, so they are dropped first; the log then shows the
    // identification this test causes.
    TFileFacts::ForgetAll();
    const QByteArray page = QByteArray::fromStdString(zembra::peer::MinimalPDF("0 0 1 rg 10 10 50 50 re f"));
    const QStringList names{"one.pdf", "Two.PDF", "three"};
    QStringList inputs;
    for (const QString& name : names)
        inputs << Make(name, page);
    Add(inputs, "fidtp.id=1557\nfidtp.name=Adobe PDF\n");
    // One entry for three files: the list hands them to the tool together.
    EXPECT_EQ(FDouble->LoggedRoles(), QStringList{"fidtp"});
    FRun->Settings.DoNotConvertPDFFiles = true;
    FRun->Settings.MergedOutputFileName = "All";
    // Gives the page count, or -1 when the engine cannot open the file, so a missing or broken
    // result never equals the expected 3.
    auto pages = [](const QString& AFile) {
        TPDFObject engine;
        return engine.LoadFromFile(AFile.toStdU16String(), u"") == 1 ? engine.PageCount() : -1;
    };
    struct TCase {
        const char* Name;
        // In the first case the double would now answer 1000 and "Other". The rows still show 1557
        // and "Adobe PDF", so the answer from Add was used again.
        const char* Identification;  // what the tool says in the run
        QStringList Roles;           // the tools the run starts
        const char* Second;          // the second row's output type
    };
    const TCase cases[] = {
        {"unchanged inputs", "fidtp.id=1000\nfidtp.name=Other\n", {}, "Adobe PDF"},
        {"second input written since", "fidtp.id=1557\nfidtp.name=Changed\n", {"fidtp"}, "Changed"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Rewrites the second input with one more byte. Its remembered facts no longer hold, so
        // the run starts fidtp once, and only row 1 takes the new name "Changed".
        if (!c.Roles.isEmpty())
            Make(names[1], page + "\n");
        ASSERT_TRUE(FDouble->Control(c.Identification));
        QFile::remove(FDouble->Log());
        QFile::remove(FOut + "All.pdf");
        Run(TCommandType::TPDFMultiExport);
        EXPECT_EQ(FDouble->LoggedRoles(), c.Roles);
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            EXPECT_TRUE(Value(row, "CONVERTED").toBool());
            EXPECT_EQ(Value(row, "CONVERTED_FILE_NAME").toString(), FRun->WorkFolder() + names[row]);
            EXPECT_EQ(Value(row, "OUTPUT_FILE_ID").toInt(), 1557);
            EXPECT_EQ(Value(row, "OUTPUT_FILE_DISPLAY_ENGINE").toString(), row == 1 ? c.Second : "Adobe PDF");
            EXPECT_EQ(Value(row, "LAST_ERROR").toString(), "The operation was successful.");
        }
        EXPECT_TRUE(FRun->FMergeSuccess) << FRun->FMergeErrorCode;
        EXPECT_EQ(pages(FOut + "All.pdf"), 3);
    }
}

TEST_F(BatchRunTest, CombiningRunKeepsInputsOfTheSameNameApart)
{
    // Each input has a drawing of its own size, so the combined file shows
    // which inputs it holds.
    const QStringList names{"a/x.pdf", "b/x.pdf", "c/X.PDF", "c/x (2).pdf"};
    QStringList inputs;
    for (int i = 0; i < names.size(); ++i)
        inputs << Make(names[i], QByteArray::fromStdString(zembra::peer::MinimalPDF(
                                     "0 0 1 rg 0 0 " + std::to_string(11 + i) + " 7 re f")));
    Add(inputs, "fidtp.id=1557\nfidtp.name=Adobe PDF\n");
    FRun->Settings.DoNotConvertPDFFiles = true;
    FRun->Settings.MergedOutputFileName = "All";
    Run(TCommandType::TPDFMultiExport);

    // Names are compared without regard to case. The second x.pdf becomes "x (2).pdf"; X.PDF finds
    // both x.pdf and number 2 taken and gets 3; the input really called "x (2).pdf" meets the name
    // given to row 1 and gets a "(2)" of its own.
    const QStringList placed{"x.pdf", "x (2).pdf", "X (3).PDF", "x (2) (2).pdf"};
    for (int row = 0; row < names.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(Value(row, "CONVERTED").toBool());
        EXPECT_EQ(Value(row, "CONVERTED_FILE_NAME").toString().toStdString(), (FRun->WorkFolder() + placed[row]).toStdString());
    }
    ASSERT_TRUE(FRun->FMergeSuccess) << FRun->FMergeErrorCode;
    TPDFObject engine;
    ASSERT_EQ(engine.LoadFromFile((FOut + "All.pdf").toStdU16String(), u""), 1);
    EXPECT_EQ(engine.PageCount(), 4);
    // Looks for the drawing widths 11 to 14 in the raw bytes, which works as long as the merge
    // leaves page contents uncompressed. A page count of 4 alone would not show whether one input
    // was merged twice in place of another.
    const QByteArray combined = test::ReadFileBytes(FOut + "All.pdf");
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE(combined.contains(" " + QByteArray::number(11 + i) + " 7 re")) << names[i].toStdString();
}
