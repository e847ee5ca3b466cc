// The main window's PDF commands on the selected row of the file list:
// encryption, decryption, pages, document information and metadata, and the
// passwords they use.
#include "app/gui/MainWindow.h"
#include "app/gui/MainWindowParts.h"

#include "app/core/FileTypeProcessor.h"
#include "app/core/Folders.h"
#include "app/core/PDFTools.h"
#include "app/core/PathUtils.h"
#include "app/gui/FileListModel.h"
#include "app/gui/PDFForms.h"
#include "app/gui/Ribbon.h"
#include "app/gui/UserPrompts.h"
#include "pdf/engine/TZembra.h"

#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace trevalo {

using namespace mainwindow;

namespace {

const QString PDFFilesTitle = QStringLiteral("PDF Files");

}  // namespace

// --- PDF commands -----------------------------------------------------------

QString TForm_Main::RowValue(const QString& AField) const
{
    // Reads the table's current row, not the selection in the view, so a command calls
    // DoLocateSelectedRow first. Without an open table or a row the result is an empty string,
    // which callers treat as no value.
    const TMemTable& table = FileList.QmFiles();
    if (!table.Active() || table.IsEmpty())
        return QString();
    return table.FieldByName(AField).AsString();
}

// A password stored with the row wins over the one in the security form, so files in one list can
// have different passwords. With neither set the result is empty, which DoCheckPDFSelection
// reports when a password is needed.
QString TForm_Main::CurrentUserPassword() const
{
    const QString row = RowValue(QStringLiteral("USER_PASSWORD"));
    return IsBlank(row) ? Form_PDF_Security->edPassword->text() : row;
}

// Carries the user's choice from the view to the table: the view row gives a record id, and the
// table moves to that record. RowValue, RowMessage and SetRowError then all work on it.
bool TForm_Main::DoLocateSelectedRow()
{
    TMemTable& table = FileList.QmFiles();
    if (!table.Active() || table.IsEmpty()) {
        Prompts().Information(nullptr, PDFFilesTitle, tr("The file list is empty."));
        return false;
    }
    // The focused row when it is selected, else the first selected one; never
    // a row the user did not pick.
    const QModelIndexList rows = dcFolderTreeList->selectionModel()->selectedRows();
    // With rows 2, 5 and 7 selected and the focus on 5, row 5 is taken. With the focus on an
    // unselected row 9, it is the first entry of the selection list, which need not be the topmost
    // row.
    QModelIndex row;
    for (const QModelIndex& index : rows)
        if (index.row() == dcFolderTreeList->currentIndex().row())
            row = index;
    if (!row.isValid() && !rows.isEmpty())
        row = rows.first();
    // The validity test has to come first, since an invalid index has row -1. A record that the
    // table cannot find ends in the same message as no selection.
    if (!row.isValid() || !table.LocateRecId(FileListModel->RecIdOfRow(row.row()))) {
        Prompts().Information(nullptr, PDFFilesTitle, tr("Select a file in the file list first."));
        return false;
    }
    return true;
}

QString TForm_Main::RowMessage(const QString& AText) const
{
    const QString path = RowValue(QStringLiteral("FULL_PATH"));
    return path.isEmpty() ? AText : AText + QStringLiteral("\n\n") + path;
}

// The gate of the PDF commands, which also moves the table to the selected row. The tests run in
// order and the first failure is the one reported: with both passwords missing, the user is asked
// for the user password first.
bool TForm_Main::DoCheckPDFSelection(bool ANeedUserPassword, bool ANeedOwnerPassword)
{
    if (!DoLocateSelectedRow())
        return false;
    TMemTable& table = FileList.QmFiles();
    QString message;
    if (table.FieldByName(QStringLiteral("FILE_ID")).AsInteger() != TFileTypeProcessor::PDFFileID)
        message = tr("The selected file is not a Acrobat PDF file.");
    else if (ANeedUserPassword && IsBlank(CurrentUserPassword()))
        message = tr("You must set the User Password for the Acrobat PDF file.");
    else if (ANeedOwnerPassword && IsBlank(FCurrentPDFOwnerPassword))
        message = tr("You must set the Owner Password for the Acrobat PDF file.");
    if (message.isEmpty())
        return true;
    Prompts().Information(nullptr, PDFFilesTitle, RowMessage(message));
    return false;
}

// Writes to the table's current row, so the row must not change between locating it and this call.
// Leaving out AProtected passes an invalid QVariant, which keeps the PASSWORD_PROTECTED field as
// it was; true or false sets it.
void TForm_Main::SetRowError(int32_t ACode, const QString& AText, const QVariant& AProtected)
{
    TMemTable& table = FileList.QmFiles();
    try {
        table.Edit();
        table.FieldByName(QStringLiteral("LAST_ERROR")).SetAsString(AText);
        Q_UNUSED(ACode);
        if (AProtected.isValid())
            table.FieldByName(QStringLiteral("PASSWORD_PROTECTED")).SetAsBoolean(AProtected.toBool());
        table.Post();
    } catch (const EMemTableError&) {
        // Edit itself may have thrown, and then there is nothing to cancel. Otherwise the cancel
        // keeps the row from staying in edit state, and the command goes on to its own message.
        if (table.IsEditing())
            table.Cancel();
    }
}

// Both passwords are required. Input and output are the same path, so the encrypted document takes
// the place of the original.
void TForm_Main::btnEncryptPDFClick()
{
    if (!DoCheckPDFSelection(true, true))
        return;
    TCursorGuard cursor;
    const QString path = RowValue(QStringLiteral("FULL_PATH"));
    const TPDFResult result = DoEncryptPDFFile(path, path, FCurrentPDFOwnerPassword, CurrentUserPassword(),
                                               GetPDFEncryptionStrength());
    // Kept for successes and failures alike, so the member tells how the latest command ended.
    FLastPDFCode = result.Code;
    const QString message = PDFErrorMessage(result.Code);
    SetRowError(result.Code, message, result.Done);
    if (!result)
        Prompts().Information(nullptr, PDFFilesTitle, RowMessage(message));
}

// Only the user password is required, and the file is again replaced in place. After a success the
// row is marked unprotected, so btnExtractPagesByRangeClick no longer demands a password for it.
void TForm_Main::btnDecryptPDFClick()
{
    if (!DoCheckPDFSelection(true, false))
        return;
    TCursorGuard cursor;
    const QString path = RowValue(QStringLiteral("FULL_PATH"));
    const TPDFResult result = DoDecryptPDFFile(path, path, CurrentUserPassword());
    FLastPDFCode = result.Code;
    const QString message = PDFErrorMessage(result.Code);
    SetRowError(result.Code, message, !result.Done);
    if (!result)
        Prompts().Information(nullptr, PDFFilesTitle, RowMessage(message));
}

// The row is located before the full check because its protected flag decides whether that check
// asks for a user password.
void TForm_Main::btnExtractPagesByRangeClick()
{
    if (!DoLocateSelectedRow())
        return;
    const bool isProtected = FileList.QmFiles().FieldByName(QStringLiteral("PASSWORD_PROTECTED")).AsBoolean();
    if (!DoCheckPDFSelection(isProtected, false))
        return;
    const QString input = RowValue(QStringLiteral("FULL_PATH"));
    QString range;
    // Cancelling and entering a blank range both end the command silently, with the row and the
    // last code unchanged.
    if (!Prompts().InputQuery(this, tr("Page Range"), tr("Pages: Ex. 1-3,5,7,9-13"), range) || IsBlank(range))
        return;
    // The new file's name is asked here, beside the pages; the window asks
    // before an existing file is replaced.
    QString output = Prompts().GetSaveFileName(this, QStringLiteral("Acrobat PDF Files (*.pdf)|*.pdf"),
                                               QStringLiteral(".pdf"), OutputShell->Folder(),
                                               GetBaseFileName(QFileInfo(input).fileName()) + QStringLiteral(" - pages.pdf"),
                                               false);
    if (output.isEmpty())
        return;
    // Has to come before the comparisons and the existence test, so that they look at the name
    // really written: "part" becomes "part.pdf", while "part.v2" already has a suffix and stays.
    if (QFileInfo(output).suffix().isEmpty())
        output += QStringLiteral(".pdf");
    // An output that is the input would overwrite the document being read.
    const QString inputCanonical = QFileInfo(input).canonicalFilePath();
    // The absolute paths catch the same name, and the canonical ones also catch a link that leads
    // to the input. A canonical path is empty for a file that does not exist, so without the
    // emptiness test a missing input and a new output would count as the same file.
    if (QFileInfo(output).absoluteFilePath() == QFileInfo(input).absoluteFilePath() ||
        (!inputCanonical.isEmpty() && QFileInfo(output).canonicalFilePath() == inputCanonical)) {
        // The code is 0 because no PDF tool has run; FLastPDFCode keeps its earlier value for the
        // same reason.
        SetRowError(0, SameInputOutputMessage);
        Prompts().Information(nullptr, PDFFilesTitle, RowMessage(SameInputOutputMessage));
        return;
    }
    // Asked after the comparison with the input, so the user is never invited to replace the
    // document being read.
    if (QFileInfo::exists(output) &&
        !Prompts().YesNo(this, PDFFilesTitle, tr("%1 already exists.\n\nDo you want to replace it?").arg(output)))
        return;
    // Created only after the dialogs, so the user does not answer them under a busy cursor.
    TCursorGuard cursor;
    const TPDFResult result = DoExtractPDFPages(FCurrentPDFOwnerPassword, CurrentUserPassword(), input, output, range);
    FLastPDFCode = result.Code;
    const QString message = PDFErrorMessage(result.Code);
    // No protection value is passed, because the pages go to another file and the input stays as
    // it was.
    SetRowError(result.Code, message);
    if (!result) {
        Prompts().Information(nullptr, PDFFilesTitle, RowMessage(message));
        return;
    }
    OutputShell->SetFolder(OutputShell->Folder());
    Prompts().Information(this, PDFFilesTitle, tr("Pages %1 of %2 were written to %3.")
                                                   .arg(range, QFileInfo(input).fileName(), output));
}

// No password is demanded up front, since an unprotected file needs none; the current one is
// handed over in case the file asks for it.
void TForm_Main::btnPDFSecurityInfoClick()
{
    if (!DoCheckPDFSelection(false, false))
        return;
    const QString path = RowValue(QStringLiteral("FULL_PATH"));
    TForm_Document_Info form(this, frmUtils);
    form.Initialize(false);
    QString text;
    int32_t code = 0;
    {
        // The inner block ends the busy cursor before a form or message opens.
        TCursorGuard cursor;
        text = form.DoGetPDFDocumentInfo(path, CurrentUserPassword(), &code);
    }
    FLastPDFCode = code;
    // The text decides first: if there is any, the form is shown whatever the code says. The code
    // only chooses between the two messages when the text is blank.
    if (!IsBlank(text)) {
        DoShowDocumentInfo(form, tr("Document Information - %1").arg(QFileInfo(path).fileName()));
    } else if (code == zembra::zeWrongPassword) {
        Prompts().Information(this, tr("Document Information"),
                              tr("The PDF file is password protected. Please set the owner password."));
    } else {
        Prompts().Information(this, tr("Document Information"), tr("The document does not have any security or restrictions."));
    }
}

// The callers hold AForm as a local variable, so nothing may keep a reference to it after this
// returns.
void TForm_Main::DoShowDocumentInfo(TForm_Document_Info& AForm, const QString& ATitle)
{
    AForm.setWindowTitle(ATitle);
    AForm.setModal(true);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Nine tenths of the area left free by task bars and docks: 1920 by 1040 gives 1728 by 936.
    // Without a screen the size is the invalid QSize.
    const QSize available = screen ? screen->availableGeometry().size() * 9 / 10 : QSize();
    AForm.FitToContent(available);
    Prompts().Exec(AForm);
}

// The form lives as long as the window, so its boxes keep their text between showings.
// CurrentUserPassword and OutputsEncrypted read those boxes directly, which is why the result of
// the dialog is not needed here.
void TForm_Main::btnSetPDFPasswordClick()
{
    Prompts().Exec(*Form_PDF_Security);
}

void TForm_Main::btnResetPDFPasswordClick()
{
    DoClearPasswords();
    Prompts().Information(this, tr("Reset Password"), tr("The password has been reset to blank."));
}

// The owner password is held both in the member and in the form, so both are emptied. Passwords
// stored in the rows of the file list are not touched here, and CurrentUserPassword still prefers
// them. The notice is updated last because it reads the form's boxes.
void TForm_Main::DoClearPasswords()
{
    FCurrentPDFOwnerPassword.clear();
    Form_PDF_Security->ClearPasswords();
    FPasswordSet = false;
    DoUpdatePasswordNotice();
}

// Needs Form_PDF_Security to exist already, since it connects to that form's boxes. The parent
// owns the bar, and the bar owns its labels and buttons.
void TForm_Main::BuildPasswordNotice(QWidget* AParent)
{
    auto* notice = new QFrame(AParent);
    notice->setFrameShape(QFrame::StyledPanel);
    PasswordNotice = notice;
    PasswordNotice->setObjectName(QStringLiteral("PasswordNotice"));
    // A child widget does not paint its palette's window colour by itself; without this the yellow
    // would not show.
    PasswordNotice->setAutoFillBackground(true);
    QPalette palette = PasswordNotice->palette();
    palette.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xc8));
    // The text colour is fixed together with the background, or a dark theme's light text would be
    // unreadable on the pale yellow.
    palette.setColor(QPalette::WindowText, Qt::black);
    PasswordNotice->setPalette(palette);
    auto* row = new QHBoxLayout(PasswordNotice);
    row->setContentsMargins(6, 2, 6, 2);
    auto* icon = new QLabel(PasswordNotice);
    icon->setPixmap(ThemeIcon(QStringLiteral("dialog-password"), QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    lbPasswordNotice = new QLabel(
        tr("PDF passwords are set: every PDF output of the next runs will be encrypted with them."), PasswordNotice);
    lbPasswordNotice->setObjectName(QStringLiteral("lbPasswordNotice"));
    auto* change = new QPushButton(tr("Change..."), PasswordNotice);
    change->setObjectName(QStringLiteral("btnChangePasswords"));
    auto* clear = new QPushButton(tr("Clear Passwords"), PasswordNotice);
    clear->setObjectName(QStringLiteral("btnClearPasswords"));
    row->addWidget(icon);
    row->addWidget(lbPasswordNotice, 1);
    row->addWidget(change);
    row->addWidget(clear);
    connect(change, &QPushButton::clicked, this, [this] { btnSetPDFPasswordClick(); });
    connect(clear, &QPushButton::clicked, this, [this] { DoClearPasswords(); });
    // Connected to the text itself, so the bar follows each change in either box, even while the
    // form is still open.
    for (QLineEdit* box : {Form_PDF_Security->edPassword, Form_PDF_Security->edOwnerPassword})
        connect(box, &QLineEdit::textChanged, this, [this] { DoUpdatePasswordNotice(); });
    // An explicit hide also keeps the bar hidden when its parent is shown; DoUpdatePasswordNotice
    // brings it up.
    PasswordNotice->setVisible(false);
}

// One filled box is enough. The test is for empty text, so a single space counts as a password.
bool TForm_Main::OutputsEncrypted() const
{
    return !Form_PDF_Security->edPassword->text().isEmpty() || !Form_PDF_Security->edOwnerPassword->text().isEmpty();
}

void TForm_Main::DoUpdatePasswordNotice()
{
    // The pointer is null until BuildPasswordNotice has run, and an update before that is ignored.
    if (PasswordNotice)
        PasswordNotice->setVisible(OutputsEncrypted());
}

// Only locates the row and does not ask for a PDF, so metadata can be read from other file types
// too. The parts are gathered into one text, separated by carriage returns, which the form then
// processes.
void TForm_Main::btnExtractMetadataClick()
{
    if (!DoLocateSelectedRow())
        return;
    const QString path = RowValue(QStringLiteral("FULL_PATH"));
    QString text;
    {
        TCursorGuard cursor;
        TFileTypeProcessor processor;
        processor.Initialize(path, GetApplicationFolder(), QString(), QString(), GetTempFilesFolder());
        QString stringID;
        QString fileIDString;
        int16_t fileID = 0;
        // The identifier line comes first, then the name, display engine and checksums.
        if (processor._GetFileTypeInformation(stringID, fileIDString, fileID, true))
            text += fileIDString + u'\r' + stringID + u'\r';
        // The text grows only once the call has returned, so an exception leaves no partial
        // header. The bare carriage return added instead keeps an empty line in its place.
        try {
            text += processor._GetSummaryXMLHeader() + u'\r';
        } catch (const std::exception&) {
            text += u'\r';
        }
        text += processor._DoGetFileAttributes();
        text += processor._DoGetFileVersionInformation();
    }
    TForm_Document_Info form(this, frmUtils);
    // The argument is true for metadata and false for the security information. As there, the form
    // is initialised before it receives any content.
    form.Initialize(true);
    form.DoProcessDocumentMetadata(text);
    DoShowDocumentInfo(form, tr("Document Metadata - %1").arg(QFileInfo(path).fileName()));
}

}  // namespace trevalo
