// The batch run: the converter's main road. A worker thread takes the marked
// rows of the file list one by one, works out each output name and folder,
// converts the file with an exporter tool or handles it with the PDF tools,
// identifies the output and writes the results into the row. Runs that
// combine files finish with one PDF operation after the loop.
//
// Threads. btnExecuteOperationClick, OpThreadStart, OpThreadUpdate,
// OpThreadTerminate and btnCancelOperationsClick run on the thread that owns
// the object (the main thread); OpThreadExecute runs on the worker. Every
// callback below is delivered on the owner thread through its event loop
// (queued), never on the worker. While a run goes on, only the worker touches
// the file list.
//
// Safety. A run never modifies or deletes an input file: an encrypted input is
// decrypted into a unique temporary copy in the run's own working folder (under
// the temporary-files folder) and the work is done from that copy, which is
// always deleted, as is the working folder at the run's end. An output path equal to
// its input is not run. Stop kills only the tool this run started and the
// LibreOffice its tools share. A row counts as converted only when its tool
// exited with 0 and wrote its output.
#pragma once

#include "app/core/FileTypeProcessor.h"
#include "app/core/OfficeServer.h"
#include "app/core/PathUtils.h"

#include <QDateTime>
#include <QString>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;
class QTimer;

namespace trevalo {

class TFileList;

// What the ribbon and the window hold when a run starts.
struct TBatchSettings {
    TCommandType FGlobalCommandType = TCommandType::TPDFExport;
    int FOutputFileFormat = 0;   // 0 PDF, 1 HTML, 2 image
    int FImageOutputFormat = 0;  // index into the image format table
    bool SaveToDefaultDir = false;       // btnSaveToDefaultDir
    bool SaveToDirectory = false;        // btnSaveToDirectory
    bool DoNotConvertPDFFiles = false;   // btnDoNotConvertPDFFiles
    QString OutputFolder;                // the output view's current folder
    QString MergedOutputFileName;        // the output-file-name box
    QString FormUserPassword;            // the security form's user-password box
    QString FCurrentPDFOwnerPassword;    // the current owner password
    QString ApplicationPath;
};

// The message of a row whose output would replace its input.
extern const QString SameInputOutputMessage;

// "HH:nn:ss:zzz" for the time between two moments, hours beyond 24 counted on.
QString GetElapsedTimeText(const QDateTime& AStart, const QDateTime& AEnd);
// The file name with its extension (after the last "." of the name part)
// replaced by AExtension, or AExtension appended when it has none.
QString ChangeFileExt(const QString& AFileName, const QString& AExtension);
// The extension of a run's outputs; APrevious for kinds that keep it.
QString GetRunExtension(TCommandType ACommandType, int AImageOutputFormat, const QString& APrevious);

class TBatchRun {
public:
    explicit TBatchRun(TFileList& AFileList);
    ~TBatchRun();  // stops a running worker and waits for it
    TBatchRun(const TBatchRun&) = delete;
    TBatchRun& operator=(const TBatchRun&) = delete;

    TBatchSettings Settings;

    // Callbacks, all on the owner thread.
    std::function<void(const QString& ATitle, const QString& AText)> OnMessage;  // message boxes
    std::function<void(const QString& ATitle, const QString& AText)> OnAlert;    // alert window
    std::function<void(int AIndex, int ATotal, const QString& AFileName)> SyncBeginFile;
    std::function<void(int AIndex)> SyncEndFile;
    std::function<void(int AIndex)> SyncBeginMerge;
    std::function<void()> SyncResetProgressBars;
    std::function<void()> OnImageStep;                      // one image of images to PDF drawn
    std::function<void(const QString& AElapsed)> OnUpdate;  // periodic, while running
    std::function<void(bool AStopped)> OnFinished;          // the run has ended (the end message)
    // The output-file-name box gets this text when it was blank at the start.
    std::function<void(const QString&)> OnMergedNameSuggested;

    // Checks and starts a run; false when it was not started.
    bool btnExecuteOperationClick();
    // Requests a stop: the tool this run started is killed and the loop ends
    // after the current row.
    void btnCancelOperationsClick();

    bool Running() const { return FRunning.load(); }
    // Runs the owner thread's event loop until the run has ended (for callers
    // without a window of their own).
    void WaitForFinished();

    // Run state.
    QString FNewExtension;
    int FTotalFileCount = 0;
    bool FProceedWithConversion = false;
    bool FMergeOperation = false;
    QDateTime FStartTime;
    QDateTime FEndTime;
    int64_t FGlobalBookMark = 0;
    // Result of the combining step: whether it ran, succeeded, and the code.
    bool FMergeRan = false;
    bool FMergeSuccess = false;
    int32_t FMergeErrorCode = 0;
    QString FMergeFileName;
    int FConvertedCount = 0;
    // Rows of the run that were not converted (missing, refused or failed).
    int FFailedCount = 0;
    // Every row converted and, for a combining run, the combined file written.
    bool Succeeded() const;
    // How many rows converted and failed and, for a combining run, what became
    // of the combined file; the end alert of a run that did not succeed.
    QString GetRunSummary() const;
    int FUpdateInterval = 1000;  // ms between OnUpdate calls
    bool Cancelled() const { return FCancelOperations.load(); }
    // The working folder of the last run, under the temporary-files folder;
    // it is removed with everything in it when the run ends.
    const QString& WorkFolder() const { return FWorkFolder; }

private:
    void OpThreadStart();
    void OpThreadExecute();
    void OpThreadUpdate();
    void OpThreadTerminate();
    void Post(std::function<void()> ACall);
    // Tells the owner, through OnMessage, that the worker stopped on a failure
    // it caught.
    void ReportFailure(const QString& AReason);

    // Runs the exporter of ACommandType for AInput into FCurrentOutDirectory +
    // AOutName; true when it exited with 0 and wrote its output. AError gets
    // the reason otherwise.
    bool RunExporter(TFileTypeProcessor& AProcessor, TCommandType ACommandType, const QString& AInput,
                     const QString& AOutName, QString& AError);
    bool DoPDFPath(TFileTypeProcessor& AProcessor, const QString& AOutName, bool AIsPDF);
    void DoCombine(const QString& ALastInputFolder);
    // Marks a combined row as not converted, with AMessage; the counts follow.
    void DoFailCombinedRow(int64_t ARecId, const QString& AMessage);
    QString NewTempCopyName() const;
    // Whether APath may name one of the run's inputs (which no output replaces).
    bool MayBeAnInput(const QString& APath) const;
    // Makes a new folder of its own for the run under the temporary-files
    // folder.
    static QString NewWorkFolder();

    TFileList& FFileList;
    std::unique_ptr<QObject> FContext;
    std::unique_ptr<QTimer> FUpdateTimer;
    std::thread FThread;
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FCancelOperations{false};
    std::atomic<bool> FKillTool{false};
    std::mutex FWaitMutex;
    std::condition_variable FWaitCondition;

    // Worker state.
    TBatchSettings FRun;
    QStringList FConversionList;
    QStringList FCombineList;
    // The record of each file of FCombineList.
    QList<int64_t> FCombineRows;
    // The files of every row of the run, which no output may replace.
    TInputFiles FInputs;
    // The names the rows of a combining run took in its working folder, in
    // lower case, without their extensions.
    QSet<QString> FWorkNames;
    // The current row's file name in the run: the input's own name, or in the
    // working folder of a combining run a name no earlier row took.
    QString FRowFileName;
    QString FCurrentPDFPassword;
    QString FCurrentPDFOwnerPassword;
    bool FPasswordSet = false;
    QString FCurrentBatchFileName;
    QString FCurrentOutDirectory;
    QString FCurrentOutFileName;
    // The file the current row's work placed: FCurrentOutFileName, or the
    // copy of an input PDF taken as it is, which keeps the input's name.
    QString FPlacedOutFileName;
    // The state of the placed file when the row's work found it (a copy's,
    // just made); not Exists when unknown.
    TFileStamp FPlacedOutStamp;
    // The state of the row's input when the row began.
    TFileStamp FCurrentInputStamp;
    QString FGlobalNewOutFileName;
    int FCurrentOutFileNumber = 0;
    QString FFinalFolder;
    QString FWorkFolder;
    // Whether FWorkFolder was made new for this run (not the shared
    // temporary-files folder it falls back to).
    bool FWorkFolderIsNew = false;
    // The LibreOffice process the run's exporter tools share.
    TOfficeServer FOfficeServer;
};

}  // namespace trevalo
