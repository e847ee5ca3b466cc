// The main window's side of the batch run: the conversion target the ribbon
// sets, starting and stopping a run, and what the window shows of it.
#include "app/gui/MainWindow.h"
#include "app/gui/MainWindowParts.h"

#include "app/core/FileTypeProcessor.h"
#include "app/core/FileSummary.h"
#include "app/core/Folders.h"
#include "app/gui/FileListModel.h"
#include "app/gui/PDFForms.h"
#include "app/gui/Ribbon.h"
#include "app/gui/UserPrompts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <algorithm>

namespace trevalo {

using namespace mainwindow;

namespace {

// Value is the key that DoSetOutputOptions matches. Caption starts with a space because it is
// appended straight after "Image Format:".
struct TImageFormat {
    const char* Value;
    const char* Caption;
};
// The position in this array becomes FImageOutputFormat and goes to the batch run as a number, so
// reordering entries changes what a run is told: FI_TIFF is 1, FI_JPEG2000 is 5.
const TImageFormat ImageFormats[] = {
    {"FI_PNG", " PNG"}, {"FI_TIFF", " TIFF"}, {"FI_BMP", " BMP"},
    {"FI_GIF", " GIF"}, {"FI_JPEG", " JPEG"}, {"FI_JPEG2000", " JPEG 2000"},
};

}  // namespace

void TForm_Main::WireBatchRun()
{
    // BatchRun must exist by now. The handlers capture this and touch widgets directly, so they
    // may be called only while the window lives and, by Qt's rule, only in the GUI thread.
    TBatchRun& run = *BatchRun;
    run.OnMessage = [this](const QString& ATitle, const QString& AText) { Prompts().Information(nullptr, ATitle, AText); };
    run.OnAlert = [this](const QString& ATitle, const QString& AText) { AlertWindow->Show(ATitle, AText); };
    // For index 2 and total 5 the label reads "Files (2 of 5):", and SyncEndFile with 2 then moves
    // the bar to 2 of 5.
    run.SyncBeginFile = [this](int AIndex, int ATotal, const QString& AFileName) {
        lbProgress->setText(QStringLiteral("Files (%1 of %2):").arg(AIndex).arg(ATotal));
        lbFileListCaption->setText(tr("File List - ") + AFileName);
        ProgressBar->setMaximum(ATotal);
    };
    run.SyncEndFile = [this](int AIndex) { ProgressBar->setValue(AIndex); };
    run.SyncBeginMerge = [this](int AIndex) {
        ProgressBar->setValue(AIndex);
        btnConversionFormatText->setText(tr("Merging files..."));
        Ribbon->FitGroups();
    };
    run.SyncResetProgressBars = [this] { ProgressBar->setValue(0); };
    run.OnUpdate = [this](const QString& AElapsed) { lbElapsed->setText(AElapsed); };
    run.OnImageStep = [this] { ProgressBar->setValue(std::min(ProgressBar->maximum(), ProgressBar->value() + 1)); };
    run.OnFinished = [this](bool AStopped) {
        // The window is unlocked first, so its controls are already restored while the message
        // below is open. A stopped run shows no summary.
        RunFinishedInWindow();
        // The alert hides itself; a run that did not do everything says so until the user has read it.
        if (!AStopped && !BatchRun->Succeeded())
            Prompts().Information(this, tr("Conversion Results"), BatchRun->GetRunSummary());
    };
    run.OnMergedNameSuggested = [this](const QString& AName) {
        edMergeFileName->setText(AName);
        edMergeFileName->setFocus();
        edMergeFileName->selectAll();
    };
}

// --- batch run ---------------------------------------------------------------

void TForm_Main::DoSetTargetFromButtons()
{
    // The first checked button in the chain wins, and with none checked the target is PDF. Split,
    // merge and images-to-PDF share output format 0 and differ only in the command type:
    // btnMergePDF_ConvFiles gives 0 with TPDFMultiExport.
    auto down = [this](const char* AName) { return Action(QString::fromLatin1(AName))->isChecked(); };
    if (down("btnConvertToHTML")) {
        FOutputFileFormat = 1;
        FGlobalCommandType = TCommandType::THTMLExport;
    } else if (down("btnConvertImage")) {
        FOutputFileFormat = 2;
        FGlobalCommandType = TCommandType::TImageExport;
    } else {
        FOutputFileFormat = 0;
        FGlobalCommandType = TCommandType::TPDFExport;
        if (down("btnSplitPDFFile"))
            FGlobalCommandType = TCommandType::TPDFSplitFile;
        else if (down("btnMergePDF_ConvFiles"))
            FGlobalCommandType = TCommandType::TPDFMultiExport;
        else if (down("btnImagesToPDF"))
            FGlobalCommandType = TCommandType::TPDFMergeImagesToPDF;
    }
    DoUpdateTargetCaption();
}

// Also brings the normal caption back after a run, since the merging and stopping texts overwrite
// the same label.
void TForm_Main::DoUpdateTargetCaption()
{
    switch (FOutputFileFormat) {
    case 1:
        btnConversionFormatText->setText(tr("Convert file(s) to HTML"));
        break;
    case 2:
        btnConversionFormatText->setText(tr("Convert file(s) to Image Format:") + FImageOutputCaption);
        break;
    default:
        btnConversionFormatText->setText(tr("Convert file(s) to Acrobat PDF"));
        break;
    }
    // A longer caption may need the ribbon's groups drawn narrower.
    Ribbon->FitGroups();
}

void TForm_Main::DoSetOutputOptions(const QString& AOutputOptionString)
{
    // The whole value is compared without case: "fi_jpeg" gives format 4 and " JPEG" and does not
    // match FI_JPEG2000. An unknown value keeps the former format and caption.
    for (int i = 0; i < int(std::size(ImageFormats)); ++i)
        if (AOutputOptionString.compare(QLatin1String(ImageFormats[i].Value), Qt::CaseInsensitive) == 0) {
            FImageOutputFormat = i;
            FImageOutputCaption = QString::fromLatin1(ImageFormats[i].Caption);
        }
    // Without the label only the two fields are set; the caption then waits for a later update.
    if (btnConversionFormatText)
        DoUpdateTargetCaption();
}

// Shows an option value in the format box without writing the table, unlike btnImageFormatChange.
// MatchFixedString ignores case, as DoSetOutputOptions does.
void TForm_Main::DoFollowImageOptions(const QString& AValue)
{
    if (btnImageFormat) {
        const int index = btnImageFormat->findData(AValue, Qt::UserRole, Qt::MatchFixedString);
        if (index >= 0)
            btnImageFormat->setCurrentIndex(index);
    }
    DoSetOutputOptions(AValue);
}

void TForm_Main::btnImageFormatChange(const QString& AValue)
{
    TMemTable& table = dmCommonData.QmImageOptions;
    try {
        if (!table.IsEditing())
            table.Edit();
        table.FieldByName(QStringLiteral("outputid")).SetAsString(AValue);
        table.Post();
    } catch (const EOptionFileError& e) {
        Prompts().Information(this, tr("Image Converter - Options"), e.Message());
    } catch (const EMemTableError& e) {
        // A refused value would leave the table in edit mode, so the edit is dropped.
        if (table.IsEditing())
            table.Cancel();
        Prompts().Information(this, tr("Image Converter - Options"), e.Message());
    }
    // Reached after a failed post as well, so the chosen format still applies to the next run
    // through FImageOutputFormat.
    const int index = btnImageFormat->findData(AValue);
    if (index >= 0)
        btnImageFormat->setCurrentIndex(index);
    DoSetOutputOptions(AValue);
}

void TForm_Main::btnExecuteOperationClick()
{
    if (BatchRun->Running())
        return;
    TBatchSettings& s = BatchRun->Settings;
    s.FGlobalCommandType = FGlobalCommandType;
    s.FOutputFileFormat = FOutputFileFormat;
    s.FImageOutputFormat = FImageOutputFormat;
    s.SaveToDefaultDir = Action(QStringLiteral("btnSaveToDefaultDir"))->isChecked();
    s.SaveToDirectory = Action(QStringLiteral("btnSaveToDirectory"))->isChecked();
    s.DoNotConvertPDFFiles = Action(QStringLiteral("btnDoNotConvertPDFFiles"))->isChecked();
    s.OutputFolder = OutputShell->Folder();
    s.MergedOutputFileName = edMergeFileName->text();
    s.FormUserPassword = Form_PDF_Security->edPassword->text();
    s.FCurrentPDFOwnerPassword = FCurrentPDFOwnerPassword;
    s.ApplicationPath = GetApplicationFolder();
    TMemTable& table = FileList.QmFiles();
    // A row still being edited is posted before the list is frozen, so the run works with its
    // values.
    if (table.IsEditing())
        table.Post();
    // Freeze needs a matching Thaw: here when the run does not start, otherwise in
    // RunFinishedInWindow.
    FileListModel->Freeze();
    if (!BatchRun->btnExecuteOperationClick()) {
        FileListModel->Thaw();
        return;
    }
    lbStart->setText(tr("Start: ") + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    lbEnd->setText(tr("End: 00:00:00"));
    lbElapsed->setText(tr("Elapsed: 00:00:00"));
    // A QProgressBar with the range 0 to 0 shows a busy animation, so a count of 0 becomes a
    // maximum of 1.
    ProgressBar->setMaximum(std::max(1, BatchRun->FTotalFileCount));
    ProgressBar->setValue(0);
    Ribbon->Group(QStringLiteral("grpOperations"))->setEnabled(true);
    Action(QStringLiteral("btnExecuteOperation"))->setEnabled(false);
    Action(QStringLiteral("btnCancelOperations"))->setEnabled(true);
    dcFolderTreeList->setEnabled(false);
    // RunFinishedInWindow enables the same four groups again; a group added to one list belongs in
    // the other too.
    for (const char* group : {"grpFileList", "grpTarget", "grpOutput", "grpPDFSecurity"})
        Ribbon->Group(QString::fromLatin1(group))->setEnabled(false);
}

void TForm_Main::btnCancelOperationsClick()
{
    if (!BatchRun->Running())
        return;
    TCursorGuard cursor;
    // Disabled before the stop request, so the action cannot be triggered twice for one run. The
    // stopping text stays until RunFinishedInWindow.
    Action(QStringLiteral("btnCancelOperations"))->setEnabled(false);
    btnConversionFormatText->setText(tr("Stopping all pending operations..."));
    Ribbon->FitGroups();
    BatchRun->btnCancelOperationsClick();
}

void TForm_Main::RunFinishedInWindow()
{
    ProgressBar->setValue(0);
    lbProgress->setText(tr("Progress:"));
    lbFileListCaption->setText(tr("File List"));
    lbEnd->setText(tr("End: ") + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    Action(QStringLiteral("btnCancelOperations"))->setEnabled(false);
    Action(QStringLiteral("btnExecuteOperation"))->setEnabled(true);
    for (const char* group : {"grpFileList", "grpTarget", "grpOutput", "grpPDFSecurity"})
        Ribbon->Group(QString::fromLatin1(group))->setEnabled(true);
    FileListModel->Thaw();
    dcFolderTreeList->setEnabled(true);
    DoUpdateTargetCaption();
    OutputShell->SetFolder(OutputShell->Folder());
    // Emitted last, so directly connected receivers find the window unlocked and the list thawed.
    emit RunFinished();
}

}  // namespace trevalo
