/*
 * Drives one conversion run from the click to the end message. btnExecuteOperationClick checks the
 * settings, lets OpThreadStart copy them and build the row list, and only then starts the worker
 * thread. OpThreadExecute walks the rows, using RunExporter, DoPDFPath or a split as the run's
 * kind asks, and DoCombine joins the collected files after the loop. The two threads share atomic
 * stop flags and calls queued through Post; the plain members change hands when the thread starts
 * and when it is joined. OpThreadTerminate is queued last, so it joins a worker with nothing left
 * to do and gives the file list back.
 */
#include "app/core/BatchRun.h"

#include "app/core/CMDProcess.h"
#include "app/core/FileFacts.h"
#include "app/core/FileList.h"
#include "app/core/FolderScan.h"
#include "app/core/Folders.h"
#include "app/core/PDFTools.h"
#include "app/core/PathUtils.h"
#include "pdf/engine/TZembra.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace trevalo {

// A namespace-level const is private to its source file by default; the extern declaration in the
// header is what lets other files link to this one.
const QString SameInputOutputMessage = QStringLiteral("The output file would replace the input file.");

namespace {

const QString AlertTitle = QStringLiteral("Trevalo File Converter");

// How long a stopped tool may take to end its helpers and clean up.
constexpr int StopGraceMilliseconds = 15000;

// The reason of the exception being handled, in words; only within a catch.
QString CaughtReason()
{
    // Rethrowing is the way to get at the type of an exception caught with "...". With no
    // exception in flight the bare throw would end the program.
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown error");
    }
}

// The folder part with its trailing slash, so names can be appended directly: "/in/a.docx" gives
// "/in/". A path without a slash gives an empty string, since lastIndexOf returns -1.
QString FolderOf(const QString& APath)
{
    return APath.left(APath.lastIndexOf(QLatin1Char('/')) + 1);
}

// AName, or when an earlier row of the run took its name (compared without
// extension and case) the same name with " (2)", " (3)"... before its
// extension; the name taken joins ATaken.
QString TakeWorkName(const QString& AName, QSet<QString>& ATaken)
{
    // A dot in first place does not start an extension, so ".pdf" is all stem.
    const qsizetype dot = AName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? AName.left(dot) : AName;
    const QString extension = dot > 0 ? AName.mid(dot) : QString();
    QString name = stem;
    // Extensions are left out of the comparison because the outputs of these rows all get the same
    // one. After "Plan.docx" has taken "plan", "plan.xlsx" becomes "plan (2).xlsx", and a third
    // such name gets " (3)".
    for (int n = 2; ATaken.contains(name.toLower()); ++n)
        name = QStringLiteral("%1 (%2)").arg(stem).arg(n);
    ATaken.insert(name.toLower());
    return name + extension;
}

}  // namespace

QString GetElapsedTimeText(const QDateTime& AStart, const QDateTime& AEnd)
{
    // Worked in hours as a floating-point number: 3725042 ms is about 1.0347 hours, which leaves
    // 125042 ms after the whole hour and prints as "01:02:05:042".
    const double hours = static_cast<double>(AStart.msecsTo(AEnd)) / 3600000.0;
    // A fraction above 0.9999 is taken as the next full hour. Otherwise a value a rounding error
    // below it could keep the lower hour and print 60 minutes. The last 360 ms of an hour
    // therefore show as the next hour.
    double h = hours;
    if (h - std::floor(h) > 0.9999)
        h = std::round(h);
    const double whole = std::floor(h);
    const int64_t ms = std::llround((h - whole) * 3600000.0);
    return QStringLiteral("%1:%2:%3:%4")
        .arg(static_cast<qint64>(whole), 2, 10, QLatin1Char('0'))
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString ChangeFileExt(const QString& AFileName, const QString& AExtension)
{
    // The dot counts only when it comes after the last slash, so a dot in a folder name is left
    // alone: "/v1.2/readme" with ".pdf" gives "/v1.2/readme.pdf".
    const qsizetype slash = AFileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = AFileName.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return AFileName.left(dot) + AExtension;
    return AFileName + AExtension;
}

QString GetRunExtension(TCommandType ACommandType, int AImageOutputFormat, const QString& APrevious)
{
    switch (ACommandType) {
    case TCommandType::TImageExport: {
        // JPEG 2000 files are written as such and named so.
        static const char* const Extensions[] = {".png", ".tiff", ".bmp", ".gif", ".jpg", ".jp2"};
        // An index outside the table falls back to APrevious, so the array is never read past its
        // six entries. A new image format needs its entry here at the same index and a higher
        // limit.
        if (AImageOutputFormat >= 0 && AImageOutputFormat < 6)
            return QString::fromLatin1(Extensions[AImageOutputFormat]);
        return APrevious;
    }
    case TCommandType::TPDFExport:
    case TCommandType::TPDFMultiExport:
    case TCommandType::TPDFMergeImagesToPDF:
        return QStringLiteral(".pdf");
    case TCommandType::THTMLExport:
        return QStringLiteral(".html");
    default:
        return APrevious;
    }
}

TBatchRun::TBatchRun(TFileList& AFileList)
    : FFileList(AFileList), FContext(std::make_unique<QObject>()), FUpdateTimer(std::make_unique<QTimer>())
{
    // FContext is the receiver, so the tick runs on the thread that created this object and stops
    // coming once FContext is destroyed.
    QObject::connect(FUpdateTimer.get(), &QTimer::timeout, FContext.get(), [this] { OpThreadUpdate(); });
}

TBatchRun::~TBatchRun()
{
    // Both flags are raised before the join: one ends the row loop, the other ends a wait for a
    // tool. Without them the join would last until the whole run was done.
    if (FThread.joinable()) {
        FCancelOperations.store(true);
        FKillTool.store(true);
        FWaitCondition.notify_all();
        FThread.join();
    }
    // After a join here the queued OpThreadTerminate never runs, because it is dropped together
    // with FContext. The file list would stay locked, so the two settings OpThreadStart changed
    // are put back here.
    if (FRunning.load()) {
        FFileList.QmFiles().EnableControls();
        FFileList.PasswordEventsEnabled = true;
    }
}

void TBatchRun::Post(std::function<void()> ACall)
{
    // Queued calls run in the order they were posted, on the thread of FContext. Calls still
    // waiting when FContext is destroyed are discarded, so none runs on a deleted TBatchRun.
    QMetaObject::invokeMethod(FContext.get(), std::move(ACall), Qt::QueuedConnection);
}

bool TBatchRun::btnExecuteOperationClick()
{
    // FRunning stays true until OpThreadTerminate has joined the worker. Assigning a new thread to
    // FThread before that would end the program.
    if (FRunning.load())
        return false;
    TMemTable& table = FFileList.QmFiles();
    if (!table.Active() || table.IsEmpty()) {
        if (OnMessage)
            OnMessage(QStringLiteral("Files"), QStringLiteral("The file list is currently empty."));
        return false;
    }
    const TCommandType kind = Settings.FGlobalCommandType;
    if ((kind == TCommandType::TPDFMultiExport || kind == TCommandType::TPDFMergeImagesToPDF) &&
        IsBlank(Settings.MergedOutputFileName)) {
        if (OnMessage)
            OnMessage(QStringLiteral("Merge PDF - Output file name..."),
                      QStringLiteral("You must specify a file name for the new merged Acrobat PDF file."));
        // The suggested name is stored but the run is still refused, so the user sees the name
        // first and a second click starts the run with it.
        Settings.MergedOutputFileName = QStringLiteral("New Merged File");
        if (OnMergedNameSuggested)
            OnMergedNameSuggested(Settings.MergedOutputFileName);
        return false;
    }
    // The worker moves the table's current record, so the row the user was on is remembered by its
    // id; OpThreadTerminate goes back to it.
    FGlobalBookMark = table.RecId();
    FCancelOperations.store(false);
    FKillTool.store(false);
    // Must finish before the thread is created: the worker reads FRun, FConversionList and FInputs
    // without a lock and relies on their being complete by then.
    OpThreadStart();
    FRunning.store(true);
    FThread = std::thread([this] {
        // An exception leaving a thread function would end the program, so whatever escapes
        // OpThreadExecute becomes a message. The end message is posted after either outcome;
        // without it FRunning would stay true for good.
        try {
            OpThreadExecute();
        } catch (...) {
            ReportFailure(CaughtReason());
        }
        Post([this] { OpThreadTerminate(); });
    });
    return true;
}

void TBatchRun::ReportFailure(const QString& AReason)
{
    // The text is built here and not in the posted call, because FCurrentBatchFileName belongs to
    // the worker and may have changed by the time the owner thread shows it. An empty name means
    // no row had been reached.
    const QString text = FCurrentBatchFileName.isEmpty()
                             ? QStringLiteral("The file conversion operations stopped on an error: %1").arg(AReason)
                             : QStringLiteral("The file conversion operations stopped on an error at \"%1\": %2")
                                   .arg(FCurrentBatchFileName, AReason);
    Post([this, text] {
        if (OnMessage)
            OnMessage(AlertTitle, text);
    });
}

void TBatchRun::OpThreadStart()
{
    TMemTable& table = FFileList.QmFiles();
    FCurrentOutFileNumber = 0;
    if (table.IsEditing())
        table.Post();
    // The worker uses only this copy, so changes made to Settings while the run goes on affect the
    // next run, not this one.
    FRun = Settings;
    FFileList.PasswordEventsEnabled = false;
    // Fills FConversionList with record ids as text. A false result is not handled here: the
    // worker reports it and returns, so the run still ends through OpThreadTerminate, which undoes
    // the changes made below.
    FProceedWithConversion = FFileList.DoBuildConversionList(FConversionList);
    FTotalFileCount = static_cast<int>(FConversionList.size());
    FMergeOperation = FRun.FGlobalCommandType == TCommandType::TPDFMultiExport ||
                      FRun.FGlobalCommandType == TCommandType::TPDFMergeImagesToPDF;
    FMergeRan = false;
    FMergeSuccess = false;
    FMergeErrorCode = 0;
    FMergeFileName.clear();
    FConvertedCount = 0;
    FFailedCount = 0;
    FCurrentPDFOwnerPassword = FRun.FCurrentPDFOwnerPassword;
    FWorkNames.clear();
    // Every row's file, marked or not, is an input no output may replace;
    // the files are looked at once, here.
    QStringList inputs;
    const int pathField = table.FieldByName(QStringLiteral("FULL_PATH")).Index();
    for (int row = 0; row < table.RecordCount(); ++row)
        inputs << table.RecordValue(row, pathField).toString();
    FInputs = TInputFiles(inputs);
    // Paired with EnableControls in OpThreadTerminate, or in the destructor when the object goes
    // away during a run.
    table.DisableControls();
    if (OnAlert)
        OnAlert(AlertTitle, QStringLiteral("File conversion operations have been started..."));
    // Started before the worker exists and ended only after it is joined, so ToolEnvironment is
    // not asked for outside this span.
    FOfficeServer.Begin();
    FStartTime = QDateTime::currentDateTime();
    FEndTime = FStartTime;
    FUpdateTimer->start(FUpdateInterval);
}

void TBatchRun::OpThreadUpdate()
{
    FEndTime = QDateTime::currentDateTime();
    if (OnUpdate)
        OnUpdate(QStringLiteral("Elapsed: ") + GetElapsedTimeText(FStartTime, FEndTime));
}

void TBatchRun::OpThreadTerminate()
{
    // This call is the last thing the worker posts, so the join is short. From here on no other
    // thread touches the members or the table.
    if (FThread.joinable())
        FThread.join();
    FUpdateTimer->stop();
    FOfficeServer.End();
    // Read before the flag is cleared below, since OnFinished needs it. A stop requested after the
    // last row but before this call still counts as stopped.
    const bool stopped = FCancelOperations.load();
    // A stopped run gets no end alert, because btnCancelOperationsClick has already shown one.
    if (!stopped && OnAlert)
        OnAlert(AlertTitle, Succeeded() ? QStringLiteral("All conversion operations have been completed...")
                                        : GetRunSummary());
    FEndTime = QDateTime::currentDateTime();
    if (OnUpdate)
        OnUpdate(QStringLiteral("Elapsed: ") + GetElapsedTimeText(FStartTime, FEndTime));
    // The end message: the window takes the list back.
    TMemTable& table = FFileList.QmFiles();
    if (table.IsEditing())
        table.Post();
    table.EnableControls();
    FFileList.PasswordEventsEnabled = true;
    if (FGlobalBookMark != 0)
        table.LocateRecId(FGlobalBookMark);
    FTotalFileCount = 0;
    FCurrentBatchFileName.clear();
    FCurrentOutFileNumber = 0;
    FCancelOperations.store(false);
    FKillTool.store(false);
    // Cleared only when all other state is reset and before OnFinished, so the callback can start
    // the next run. This also ends the loop in WaitForFinished.
    FRunning.store(false);
    if (OnFinished)
        OnFinished(stopped);
}

bool TBatchRun::Succeeded() const
{
    return FFailedCount == 0 && (!FMergeOperation || FMergeSuccess);
}

QString TBatchRun::GetRunSummary() const
{
    // The total is the sum of the two counts, not FTotalFileCount: 3 converted and 1 failed read
    // "3 of 4 file(s) converted, 1 failed." Rows whose record was not found are in neither count.
    QString text = QStringLiteral("%1 of %2 file(s) converted, %3 failed.")
                       .arg(FConvertedCount)
                       .arg(FConvertedCount + FFailedCount)
                       .arg(FFailedCount);
    if (!FMergeOperation)
        return text;
    // Tested before FMergeSuccess, which is also false when no merge was tried and would give a
    // misleading failure text.
    if (!FMergeRan)
        return text + QStringLiteral(" No combined PDF file was written: no file could be added to it.");
    // A failed merge may leave the code at 0, which stands for success elsewhere, so
    // PDFEngineUnavailableCode takes its place in the message.
    if (!FMergeSuccess)
        return text + QStringLiteral(" Combining into %1 failed: %2")
                          .arg(FMergeFileName, PDFErrorMessage(FMergeErrorCode == 0 ? PDFEngineUnavailableCode
                                                                                    : FMergeErrorCode));
    return text + QStringLiteral(" The combined PDF file is %1.").arg(FMergeFileName);
}

void TBatchRun::btnCancelOperationsClick()
{
    if (!FRunning.load())
        return;
    FCancelOperations.store(true);
    {
        // The flag changes under the mutex the worker holds while it tests it. Otherwise the
        // change could fall between that test and the sleep, and the wake-up would be missed.
        std::lock_guard<std::mutex> lock(FWaitMutex);
        FKillTool.store(true);
    }
    FWaitCondition.notify_all();
    // The run is not over when this method returns: the worker still closes its row and cleans up,
    // and FRunning stays true until the end message is handled.
    FOfficeServer.Kill();
    if (OnAlert)
        OnAlert(AlertTitle, QStringLiteral("All pending operations have been cancelled..."));
}

// Call it from the owner thread only. That thread must process the queued OpThreadTerminate, which
// is what clears FRunning.
void TBatchRun::WaitForFinished()
{
    // Every run ends with its end message posted to this thread, so the wait
    // sleeps until events come instead of looking at the clock.
    while (FRunning.load())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool TBatchRun::MayBeAnInput(const QString& APath) const
{
    // A file straight in the folder this run made after taking its inputs is
    // none of them: that needs no look at the disk.
    if (FWorkFolderIsNew && APath.startsWith(FWorkFolder)) {
        // The shortcut holds only for a plain file name. With a slash, "." or ".." in the rest,
        // the path could lead out of the folder, so it goes to the full comparison below.
        const QStringView name = QStringView(APath).mid(FWorkFolder.size());
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && name != u"." && name != u"..")
            return false;
    }
    return FInputs.Contains(APath);
}

QString TBatchRun::NewTempCopyName() const
{
    QTemporaryFile file(FWorkFolder + QStringLiteral("utmppdf-XXXXXX.tmp"));
    // The file stays on disk after closing, which keeps its unique name reserved until
    // DoDecryptPDFFile writes to it. DoPDFPath deletes it; an empty result tells that method that
    // no file could be made.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    const QString name = file.fileName();
    file.close();
    return name;
}

QString TBatchRun::NewWorkFolder()
{
    // Where no folder can be made there, the run works in the
    // temporary-files folder itself (and clears it at its end).
    QTemporaryDir folder(GetTempFilesFolder() + QStringLiteral("run-XXXXXX"));
    if (!folder.isValid())
        return GetTempFilesFolder();
    // The folder must outlive this local object; OpThreadExecute removes it at the end of the run.
    folder.setAutoRemove(false);
    return AddTrailingDelimiter(folder.path());
}

bool TBatchRun::RunExporter(TFileTypeProcessor& AProcessor, TCommandType ACommandType, const QString& AInput,
                            const QString& AOutName, QString& AError)
{
    // The input, folder and name are set before GetFileInformation, which builds the command from
    // them. One processor serves all rows, so each call has to set them anew.
    AProcessor.Initialize(AInput, FRun.ApplicationPath, QString(), QString(), QString());
    AProcessor.SetOutputDirectory(FCurrentOutDirectory);
    AProcessor.SetOutputFileName(AOutName);
    // Builds the tool's command without running it.
    AProcessor.GetFileInformation(ACommandType, false);
    const QStringList arguments = AProcessor.CommandArguments();
    if (arguments.isEmpty()) {
        AError = PDFErrorMessage(PDFEngineUnavailableCode);
        return false;
    }
    const QString output = FCurrentOutDirectory + AOutName;
    // Taken before the tool runs, so that a file left by an earlier run can be told from one
    // written now.
    const TFileStamp before = FileStampOf(output);
    TCMDProcess process;
    process.SetArguments(arguments);
    process.SetPriority(PpHigh);
    process.SetEnvironment(FOfficeServer.ToolEnvironment());
    TProcessOptions options = process.GetOptions();
    options.Include(PoNoConsole);
    // Execute has to return while the tool is still running, or the loop below could not react to
    // a stop.
    options.Exclude(PoWaitOnExit);
    process.SetOptions(options);
    try {
        process.Execute();
    } catch (const EProcess& e) {
        // A tool that cannot be started fails only this row. Other exceptions pass through to
        // OpThreadExecute and end the run.
        AError = QString::fromLocal8Bit(e.what());
        return false;
    }
    bool killed = false;
    while (process.GetActive()) {
        if (FKillTool.load()) {
            // The tool is asked first, so that it ends LibreOffice and removes
            // its private folder (with the office profile) itself.
            process.Stop(StopGraceMilliseconds, 1);
            killed = true;
            break;
        }
        std::unique_lock<std::mutex> lock(FWaitMutex);
        // The tool's exit is noticed within about 10 ms, while a stop wakes the wait at once
        // through FWaitCondition. Rechecking FKillTool makes a chance wake-up harmless.
        FWaitCondition.wait_for(lock, std::chrono::milliseconds(10), [this] { return FKillTool.load(); });
    }
    if (killed) {
        // What the stopped tool left is no output; it is never one of the inputs.
        const TFileStamp after = FileStampOf(output);
        // A file that the tool did not change was there before the run and is kept.
        if (after.Exists && !(after == before) && !FInputs.Contains(output))
            QFile::remove(output);
        AError = ExporterStoppedMessage();
        return false;
    }
    const int32_t exitCode = process.GetExitCode();
    const TFileStamp after = FileStampOf(output);
    if (exitCode != 0) {
        AError = ExporterFailureMessage(exitCode);
        return false;
    }
    // Exit code 0 alone is not enough. If an older output lies there and its stamp is the same
    // afterwards, the tool wrote nothing and the row fails.
    if (!after.Exists || after == before) {
        AError = ExporterNoOutputMessage();
        return false;
    }
    return true;
}

// Handles one row of a PDF export, alone or for a merge: unlock the input if needed, then copy it
// or convert it. The caller has set CONVERTED to true, and that is the starting value here. The
// result goes back through the return value, LAST_ERROR and, for a copy, FPlacedOutFileName.
bool TBatchRun::DoPDFPath(TFileTypeProcessor& AProcessor, const QString& AOutName, bool AIsPDF)
{
    TMemTable& table = FFileList.QmFiles();
    auto field = [&](const char* AName) -> TMemField& { return table.FieldByName(QString::fromLatin1(AName)); };
    bool converted = field("CONVERTED").AsBoolean();
    QString workInput = FCurrentBatchFileName;
    QString tempCopy;
    const TPDFProbe probe = AIsPDF ? IsPDFEncrypted(FCurrentBatchFileName, &FCurrentInputStamp) : TPDFProbe();
    // The code of the PDF work on the row so far: a code left by the probe
    // (a PDF that does not load) also keeps the row from its tool.
    int32_t code = probe.Code;
    if (probe) {
        const TPDFResult check = DoCheckPDFPassword(FCurrentBatchFileName, FCurrentPDFPassword);
        // Until now FPasswordSet meant only that a password was given; for an encrypted input it
        // now means that the password opened the file.
        FPasswordSet = check.Done;
        code = check.Code;
        if (!FPasswordSet) {
            converted = false;
            code = zembra::zeWrongPassword;
            field("LAST_ERROR").SetAsString(PDFErrorMessage(zembra::zeWrongPassword));
        } else {
            // The input keeps its encryption: the work is done from a
            // decrypted copy that is always deleted.
            tempCopy = NewTempCopyName();
            // Without a temporary name the decryption counts as failed, and the code of the
            // password check is kept.
            const TPDFResult decrypted = tempCopy.isEmpty()
                                             ? TPDFResult{false, code}
                                             : DoDecryptPDFFile(FCurrentBatchFileName, tempCopy, FCurrentPDFPassword);
            code = decrypted.Code;
            if (decrypted) {
                workInput = tempCopy;
                QString text;
                GetPDFErrorMessage(code, text);
                field("LAST_ERROR").SetAsString(text);
            } else {
                // A failure must not keep code 0, because the tests below take 0 as leave to copy
                // or convert the input.
                if (code == 0)
                    code = zembra::zeWrongPassword;
                field("PASSWORD_PROTECTED").SetAsBoolean(true);
                QString text = PDFErrorMessage(zembra::zeWrongPassword);
                GetPDFErrorMessage(code, text);
                field("LAST_ERROR").SetAsString(text);
                converted = false;
            }
        }
    }

    if (FRun.DoNotConvertPDFFiles && AIsPDF && code == 0) {
        // A copied PDF keeps the row's name, so "Report.PDF" stays so, while a converted file
        // would be "Report.pdf". The target therefore needs its own check against the inputs.
        const QString target = FolderOf(FCurrentOutFileName) + FRowFileName;
        if (MayBeAnInput(target)) {
            converted = false;
            field("LAST_ERROR").SetAsString(SameInputOutputMessage);
        } else {
            // In a combining run the copy is a working file of the
            // temporary-files folder, gone after the merge: it is not synced.
            const TFileStamp source = workInput == FCurrentBatchFileName ? FCurrentInputStamp : FileStampOf(workInput);
            converted = DoCopyFile(workInput, target, !FMergeOperation);
            if (converted) {
                FPlacedOutFileName = target;
                // The copy of an unchanged input is what the file list
                // identified and probed when it added the input.
                if (workInput == FCurrentBatchFileName)
                    FPlacedOutStamp = TFileFacts::RememberCopy(workInput, source, target);
            }
            QString text = field("LAST_ERROR").AsString();
            GetPDFErrorMessage(code, text);
            field("LAST_ERROR").SetAsString(text);
        }
    } else {
        QString toolError;
        // An earlier failure, such as a wrong password or a PDF that does not load, skips the tool
        // and leaves toolError empty, so the message below comes from the code. A message from the
        // tool itself goes first, since code is still 0 then.
        if (code == 0 && converted)
            converted = RunExporter(AProcessor, TCommandType::TPDFExport, workInput, AOutName, toolError);
        else
            converted = false;
        if (converted) {
            field("LAST_ERROR").SetAsString(PDFErrorMessage(0));
        } else if (!toolError.isEmpty()) {
            field("LAST_ERROR").SetAsString(toolError);
        } else {
            QString text = field("LAST_ERROR").AsString();
            GetPDFErrorMessage(code, text);
            field("LAST_ERROR").SetAsString(text);
        }
        // Only single exports are encrypted here; the files of a combining run stay open for the
        // merge, which receives the passwords itself. FPasswordSet is also true for an unencrypted
        // input when a password was given. If encryption fails, the row fails.
        if (converted && FRun.FGlobalCommandType == TCommandType::TPDFExport && FPasswordSet) {
            const TPDFResult encrypted =
                DoEncryptPDFFile(FCurrentOutFileName, FCurrentOutFileName, FCurrentPDFOwnerPassword,
                                 FCurrentPDFPassword, GetPDFEncryptionStrength());
            converted = encrypted.Done;
            field("LAST_ERROR").SetAsString(PDFErrorMessage(encrypted.Code));
        }
    }
    if (!tempCopy.isEmpty())
        QFile::remove(tempCopy);
    return converted;
}

void TBatchRun::OpThreadExecute()
{
    // Returning here is before a working folder is made or a row is opened, so there is nothing to
    // undo.
    if (!FProceedWithConversion) {
        Post([this] {
            if (OnMessage)
                OnMessage(QStringLiteral("Files"),
                          QStringLiteral("The file conversion engine was unable to build the necessary file list to "
                                         "proceed with the requested operation(s)."));
        });
        return;
    }
    TMemTable& table = FFileList.QmFiles();
    auto field = [&](const char* AName) -> TMemField& { return table.FieldByName(QString::fromLatin1(AName)); };
    const TCommandType kind = FRun.FGlobalCommandType;
    const bool combining = kind == TCommandType::TPDFMultiExport || kind == TCommandType::TPDFMergeImagesToPDF;
    FCombineList.clear();
    FCombineRows.clear();
    // The run's own working folder: the decrypted copies of its inputs and,
    // in a combining run, the rows' files before the merge. Runs side by side
    // (in other windows or processes) never see each other's files.
    FWorkFolder = NewWorkFolder();
    FWorkFolderIsNew = FWorkFolder != GetTempFilesFolder();

    QString rowFolder = AddTrailingDelimiter(FRun.OutputFolder);
    FFinalFolder = rowFolder;
    // The rows of a combining run write to the working folder, while FFinalFolder keeps the chosen
    // folder for DoCombine.
    if (combining)
        rowFolder = FWorkFolder;
    FNewExtension = GetRunExtension(kind, FRun.FImageOutputFormat, FNewExtension);

    auto processor = std::make_unique<TFileTypeProcessor>();
    QString lastInputFolder;
    try {
        // Counts from 1 because this number is shown through SyncBeginFile, hence i - 1 as the
        // index into the list.
        for (int i = 1; i <= FTotalFileCount; ++i) {
            FCurrentOutFileNumber = i;
            if (!table.LocateRecId(FConversionList[i - 1].toLongLong()))
                continue;
            // The password state, worked out afresh for each row.
            const QString rowUser = field("USER_PASSWORD").AsString();
            const QString rowOwner = field("OWNER_PASSWORD").AsString();
            if (!IsBlank(rowOwner))
                FCurrentPDFOwnerPassword = rowOwner;
            // Set again for each row so that one row's password does not reach the next. A
            // combining run ignores the rows' own user passwords, as its single output can have
            // only one.
            FCurrentPDFPassword = FRun.FormUserPassword;
            if (!combining && !IsBlank(rowUser))
                FCurrentPDFPassword = rowUser;
            FPasswordSet = !IsBlank(FCurrentPDFPassword);

            // The record stays open for editing until endRow posts it, so each way out of the row
            // has to go through endRow.
            table.Edit();
            const QString input = field("FULL_PATH").AsString();
            Post([this, i, input, total = FTotalFileCount] {
                if (SyncBeginFile)
                    SyncBeginFile(i, total, input);
            });
            // Every row of a combining run writes into the one working
            // folder: inputs of the same name from different folders (or with
            // different extensions) must not replace each other's file there.
            FRowFileName = field("FILE_NAME").AsString();
            if (kind == TCommandType::TPDFMultiExport && !FRun.SaveToDefaultDir)
                FRowFileName = TakeWorkName(FRowFileName, FWorkNames);
            const QString outName = kind == TCommandType::TPDFMergeImagesToPDF
                                        ? ChangeFileExt(FRun.MergedOutputFileName, FNewExtension)
                                        : ChangeFileExt(FRowFileName, FNewExtension);
            FGlobalNewOutFileName = outName;
            FCurrentBatchFileName = input;
            QString outDir = rowFolder;
            const QString inputFolder = FolderOf(input);
            lastInputFolder = inputFolder;

            // Counts failures from the CONVERTED field, so that field must be set before the call.
            // Successes are counted later, where the file also joins the list to combine.
            auto endRow = [&] {
                if (!field("CONVERTED").AsBoolean())
                    ++FFailedCount;
                table.Post();
                Post([this, i] {
                    if (SyncEndFile)
                        SyncEndFile(i);
                });
            };

            FCurrentInputStamp = FileStampOf(input);
            if (!FCurrentInputStamp.Exists) {
                field("CONVERTED").SetAsBoolean(false);
                field("LAST_ERROR").SetAsString(PDFErrorMessage(zembra::zeInputNotFound));
                endRow();
                continue;
            }
            if (FRun.SaveToDefaultDir)
                outDir = inputFolder;
            // Each output gets a subfolder named after itself. For TPDFMultiExport the subfolder
            // is for the combined file, so DoCombine makes it.
            if (FRun.SaveToDirectory && kind != TCommandType::TPDFMultiExport)
                outDir = AddTrailingDelimiter(outDir + GetBaseFileName(outName));
            FCurrentOutDirectory = outDir;
            FCurrentOutFileName = outDir + outName;
            // A split has no single output file, and images are written only in DoCombine, which
            // checks its own target against the inputs.
            const bool writesOutput = kind != TCommandType::TPDFSplitFile && kind != TCommandType::TPDFMergeImagesToPDF;
            bool converted = true;
            if (FCurrentOutFileName.size() > TFileList::PathWidth) {
                converted = false;
                field("LAST_ERROR").SetAsString(
                    QStringLiteral("The path is too long for the file list (more than %1 characters): %2")
                        .arg(TFileList::PathWidth)
                        .arg(FCurrentOutFileName));
            } else if (writesOutput && MayBeAnInput(FCurrentOutFileName)) {
                converted = false;
                field("LAST_ERROR").SetAsString(SameInputOutputMessage);
            }
            if (!converted) {
                field("CONVERTED").SetAsBoolean(false);
                endRow();
                if (FCancelOperations.load())
                    break;
                continue;
            }
            // The run's own new folder was made at its start.
            if (!(FWorkFolderIsNew && outDir == FWorkFolder) && !QFileInfo(outDir).isDir())
                QDir().mkpath(outDir);
            field("CONVERTED").SetAsBoolean(true);
            field("CONVERTED_FILE_NAME").SetAsString(FCurrentOutFileName);
            // The usual case, which DoPDFPath changes when it copies a PDF. Clearing the stamp
            // keeps one row's state from being used for the next row's file.
            FPlacedOutFileName = FCurrentOutFileName;
            FPlacedOutStamp = TFileStamp();

            switch (kind) {
            case TCommandType::TPDFSplitFile:
                if (field("FILE_ID").AsInteger() == TFileTypeProcessor::PDFFileID) {
                    const TPDFResult split =
                        DoSplitPDFFile(FCurrentPDFOwnerPassword, FCurrentPDFPassword, input, FCurrentOutDirectory);
                    converted = split.Done;
                    QString text = field("LAST_ERROR").AsString();
                    GetPDFErrorMessage(split.Code, text);
                    field("LAST_ERROR").SetAsString(text);
                } else {
                    field("LAST_ERROR").SetAsString(PDFErrorMessage(PDFErrorNotAPDF));
                    converted = false;
                }
                break;
            case TCommandType::TPDFExport:
            case TCommandType::TPDFMultiExport:
                converted = DoPDFPath(*processor, outName,
                                      field("FILE_ID").AsInteger() == TFileTypeProcessor::PDFFileID);
                break;
            // Nothing is done per image yet, so the row counts as converted for now. DoCombine
            // takes that back through DoFailCombinedRow if the image does not get into the file.
            case TCommandType::TPDFMergeImagesToPDF:
                break;
            case TCommandType::TImageExport:
            case TCommandType::THTMLExport: {
                QString toolError;
                converted = RunExporter(*processor, kind, input, outName, toolError);
                if (!converted)
                    field("LAST_ERROR").SetAsString(toolError);
                break;
            }
            default:
                converted = false;
                break;
            }
            field("CONVERTED").SetAsBoolean(converted);

            if (converted && FPlacedOutFileName != FCurrentOutFileName) {
                // An input PDF copied as it is keeps its own name, which may
                // differ from the output name in its extension.
                field("CONVERTED_FILE_NAME").SetAsString(FPlacedOutFileName);
            }
            if (converted && kind != TCommandType::TPDFMergeImagesToPDF) {
                QString stringID;
                int16_t fileID = 0;
                const TFileStamp* placed = FPlacedOutStamp.Exists ? &FPlacedOutStamp : nullptr;
                // Facts already known about the placed file, such as those RememberCopy kept for a
                // copy, spare a new identification. Otherwise the processor is pointed at the
                // output to identify it.
                if (!TFileFacts::RecallIdentification(FPlacedOutFileName, stringID, fileID, placed)) {
                    processor->Initialize(FPlacedOutFileName, FRun.ApplicationPath, QString(), QString(), QString());
                    QString fileIDString;
                    processor->GetFileTypeInformation(stringID, fileIDString, fileID, false);
                }
                field("OUTPUT_FILE_DISPLAY_ENGINE").SetAsString(stringID);
                field("OUTPUT_FILE_ID").SetAsInteger(fileID);
            }
            // The row is posted before the stop is checked, so its result is saved even when the
            // loop ends here.
            endRow();
            if (FCancelOperations.load())
                break;
            if (converted) {
                ++FConvertedCount;
                // Images are combined from the inputs themselves, PDFs from the files just placed.
                // This list and FCombineRows grow together, because DoCombine matches files to
                // records by index.
                FCombineList << (kind == TCommandType::TPDFMergeImagesToPDF ? input : FPlacedOutFileName);
                FCombineRows << FConversionList[i - 1].toLongLong();
            }
        }
        if (table.IsEditing())
            table.Post();

        // With no converted row the merge is skipped and FMergeRan stays false, which
        // GetRunSummary reports as no combined file written.
        if (!FCancelOperations.load() && combining && FConvertedCount > 0)
            DoCombine(lastInputFolder);
    } catch (...) {
        // The exception stops here so that the cleanup below still runs. The open row is
        // cancelled, which drops its half-written values.
        const QString reason = CaughtReason();
        if (table.IsEditing())
            table.Cancel();
        ReportFailure(reason);
    }
    processor.reset();
    FConversionList.clear();
    FCombineList.clear();
    FCombineRows.clear();
    // The shared temporary-files folder is only emptied, while a folder made for this run is
    // removed whole. This comes after the merge, which reads its PDFs from there.
    if (FWorkFolder == GetTempFilesFolder())
        DoClearFolder(FWorkFolder);
    else if (!FWorkFolder.isEmpty())
        QDir(FWorkFolder).removeRecursively();
    if (table.IsEditing())
        table.Post();
    table.First();
}

void TBatchRun::DoCombine(const QString& ALastInputFolder)
{
    const TCommandType kind = FRun.FGlobalCommandType;
    Post([this, n = FCurrentOutFileNumber] {
        if (SyncBeginMerge)
            SyncBeginMerge(n);
    });
    const QString outName = ChangeFileExt(FRun.MergedOutputFileName, FNewExtension);
    FCurrentOutFileName = FFinalFolder + outName;
    if (kind == TCommandType::TPDFMultiExport) {
        if (FRun.SaveToDefaultDir)
            FFinalFolder = ALastInputFolder;
        if (FRun.SaveToDirectory) {
            FCurrentOutDirectory = AddTrailingDelimiter(FFinalFolder + GetBaseFileName(outName));
            FCurrentOutFileName = FCurrentOutDirectory + outName;
            QDir().mkpath(FCurrentOutDirectory);
        }
    } else {
        Post([this] {
            if (SyncResetProgressBars)
                SyncResetProgressBars();
        });
        if (!IsBlank(FFinalFolder) && !QFileInfo(FFinalFolder).isDir())
            QDir().mkpath(FFinalFolder);
    }
    // Set before the target is checked, so a refused target is reported as a failed merge with its
    // code and not as a merge that never ran.
    FMergeRan = true;
    FMergeFileName = FCurrentOutFileName;
    if (FInputs.Contains(FCurrentOutFileName)) {
        FMergeSuccess = false;
        FMergeErrorCode = zembra::zeOutputNotDeletable;
        return;
    }
    if (kind == TCommandType::TPDFMultiExport) {
        const TPDFResult merged =
            DoMergePDFFiles(FCurrentPDFOwnerPassword, FCurrentPDFPassword, FCurrentOutFileName, FCombineList);
        FMergeSuccess = merged.Done;
        FMergeErrorCode = merged.Code;
    } else {
        // Each image is the row's own work: an image left out of the file
        // fails its row, and a file that was not written fails every row.
        QList<int32_t> codes;
        // The step callback is called on the worker, so it posts OnImageStep to the owner thread.
        // The call fills codes with one result for each image, in the order of FCombineList.
        const TPDFResult merged = DoMergeImagesToPDF(
            FCurrentPDFOwnerPassword, FCurrentPDFPassword, FCurrentOutFileName, FCurrentOutFileName, 0, FCombineList,
            [this] {
                Post([this] {
                    if (OnImageStep)
                        OnImageStep();
                });
            },
            &codes);
        FMergeSuccess = merged.Done;
        FMergeErrorCode = merged.Code;
        for (int i = 0; i < FCombineRows.size(); ++i) {
            // A list shorter than the rows, as after an early failure, reads as 0 here, and such
            // rows then get the merge's own error. An image's own code is tested first because it
            // names the closer cause.
            const int32_t code = codes.value(i, 0);
            if (code != 0)
                DoFailCombinedRow(FCombineRows[i],
                                  QStringLiteral("The image was left out of %1: %2")
                                      .arg(QFileInfo(FCurrentOutFileName).fileName(), PDFErrorMessage(code)));
            else if (!FMergeSuccess)
                DoFailCombinedRow(FCombineRows[i],
                                  PDFErrorMessage(FMergeErrorCode == 0 ? PDFEngineUnavailableCode : FMergeErrorCode));
        }
    }
}

void TBatchRun::DoFailCombinedRow(int64_t ARecId, const QString& AMessage)
{
    TMemTable& table = FFileList.QmFiles();
    if (!table.LocateRecId(ARecId))
        return;
    table.Edit();
    // The old value is read before it is overwritten, so a row moves between the counts once only:
    // 3 converted and 0 failed become 2 and 1, and a second call for the same row changes neither.
    const bool wasConverted = table.FieldByName(QStringLiteral("CONVERTED")).AsBoolean();
    table.FieldByName(QStringLiteral("CONVERTED")).SetAsBoolean(false);
    table.FieldByName(QStringLiteral("LAST_ERROR")).SetAsString(AMessage);
    table.Post();
    if (wasConverted) {
        --FConvertedCount;
        ++FFailedCount;
    }
}

}  // namespace trevalo
