/*
 * Exercises the PDF commands of the main window and the two forms behind them, password security
 * and document information. The form tests build a form directly and call its handlers. The
 * command tests put a copy of a corpus PDF in the file list, select a row, click ribbon commands
 * and then compare the shown message, the row's stored fields and the bytes on disk. The engine's
 * result code is read from FLastPDFCode, so several checks follow whatever code came back instead
 * of demanding success. Answers for prompts and dialogs have to be queued before the click that
 * uses them.
 */
#include "GuiTestSupport.h"

#include "app/core/BatchRun.h"
#include "app/core/PDFTools.h"
#include "app/gui/FileListModel.h"
#include "app/gui/MainWindow.h"
#include "app/gui/PDFForms.h"
#include "support/TestCorpus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

using namespace trevalo;
using namespace trevalo::test;

namespace {

// Looks the column up by name and reads the record by its number, so neither the selection nor the
// table's current record affects the result.
QString Stored(TForm_Main& AWindow, int ARow, const char* AField)
{
    const TMemTable& table = AWindow.FileList.QmFiles();
    return table.RecordValue(ARow, table.FieldByName(QString::fromLatin1(AField)).Index()).toString();
}

// Collects one column from top to bottom as text; an empty table gives an empty list, so callers
// check the size before indexing.
QStringList Rows(const TMemTable& ATable, int AColumn)
{
    QStringList values;
    for (int row = 0; row < ATable.RecordCount(); ++row)
        values << ATable.RecordValue(row, AColumn).toString();
    return values;
}

// qpdf, as an independent checker: exit code 0 for an encrypted file, 2 for a plain one.
bool QpdfSaysEncrypted(const QString& AFile)
{
    QProcess qpdf;
    // The program is looked up by name, so qpdf must be installed and on the search path; if it
    // cannot start, the wait below fails the test.
    qpdf.start("qpdf", {"--is-encrypted", AFile});
    EXPECT_TRUE(qpdf.waitForFinished(60000));
    // Any other exit code means qpdf could not judge the file. That is reported as a failure here,
    // because the return value alone would read as "not encrypted".
    EXPECT_TRUE(qpdf.exitCode() == 0 || qpdf.exitCode() == 2) << qpdf.exitCode();
    return qpdf.exitCode() == 0;
}

TEST(PDFSecurityFormTest, ApplyNeedsBothPasswordsAndSetsThem)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_PDF_Security form;
    QStringList applied;
    // The callback receives the user password first, while the cases below list the owner first;
    // the final comparison with {"user", "owner"} pins that order.
    form.OnApply = [&](const QString& AUser, const QString& AOwner) { applied = {AUser, AOwner}; };
    EXPECT_EQ(form.windowTitle(), "PDF Security");
    EXPECT_EQ(form.edOwnerPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.cbEncryption->currentIndex(), 3);
    EXPECT_EQ(form.cbEncryption->count(), 4);
    EXPECT_FALSE(form.cbEncryption->isEditable());
    // 255 is eight set bits: every permission starts out granted.
    EXPECT_EQ(form.PermissionsEditValue(), 255);

    struct TCase {
        QString Owner;
        QString User;
        QString Message;
    };
    const TCase cases[] = {
        {"", "", "The owner password can not be blank."},
        {"   ", "user", "The owner password can not be blank."},
        {"owner", " ", "The user password can not be blank."},
    };
    // The owner password is checked first, so two blank boxes give the owner message. Spaces alone
    // count as blank. Each refusal shows exactly one message and never reaches OnApply.
    for (const TCase& c : cases) {
        form.edOwnerPassword->setText(c.Owner);
        form.edPassword->setText(c.User);
        prompts.Messages.clear();
        form.btnOkClick();
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Title, "PDF Security");
        EXPECT_EQ(prompts.Messages[0].Text, c.Message);
        EXPECT_TRUE(applied.isEmpty());
    }
    // Enter in the user box presses Apply.
    form.edOwnerPassword->setText("owner");
    form.edPassword->setText("user");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key straight to the box and returns after it is handled, so the test
    // needs neither keyboard focus nor a running event loop.
    QApplication::sendEvent(form.edPassword, &enter);
    EXPECT_EQ(applied, QStringList({"user", "owner"}));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(PDFSecurityFormTest, PermissionsStrengthAndRevealButtons)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_PDF_Security form;
    EXPECT_EQ(GetPDFEncryptionStrength(), 3);
    // The boxes are found by their labels, so renaming a label would leave its box ticked and fail
    // the checks below.
    for (QCheckBox* box : form.PermissionItems) {
        if (box->text() == "Low Resolution Printing" || box->text() == "Change Document")
            box->setChecked(false);
    }
    EXPECT_EQ(GetPDFPermission(CanPrintFull), 0);
    EXPECT_EQ(GetPDFPermission(CanChange), 0);
    // The six remaining permissions must stay granted. The getters already reflect the boxes
    // although Apply was not pressed.
    for (TPDFPermission p : {CanPrint, CanCopy, CanAddNotes, CanFillFields, CanCopyAccess, CanAssemble})
        EXPECT_EQ(GetPDFPermission(p), 1) << p;
    // The two unticked boxes own bits 7 and 2: 255 - 128 - 4 = 123.
    EXPECT_EQ(form.PermissionsEditValue(), 255 & ~(1 << 7) & ~(1 << 2));

    // The strength follows the list, and Cancel keeps it.
    form.cbEncryption->setCurrentIndex(1);
    form.btnCancelClick();
    EXPECT_EQ(GetPDFEncryptionStrength(), 1);

    // "*" switches a box between masked and plain.
    form.btnShowPassword->click();
    EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Normal);
    // Each reveal button works on its own box only, so the owner box stays masked here.
    EXPECT_EQ(form.edOwnerPassword->echoMode(), QLineEdit::Password);
    form.btnShowPassword->click();
    EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Password);
    form.btnShowOwnerPassword->click();
    EXPECT_EQ(form.edOwnerPassword->echoMode(), QLineEdit::Normal);
}

TEST(DocumentInfoFormTest, MetadataLinesBecomeRowsWithTheirOwnValues)
{
    TGuiHome home;
    TForm_Document_Info form;
    // With true the form is for metadata only: the security tab is hidden, the properties tab is
    // in front and the name column is wider.
    form.Initialize(true);
    EXPECT_FALSE(form.pcDocInfo->isTabVisible(form.pcDocInfo->indexOf(form.tsSecurity)));
    EXPECT_EQ(form.pcDocInfo->currentWidget(), form.tsDocProperties);
    EXPECT_EQ(form.DocInfoGrid->columnWidth(0), 300);
    const QString longValue(100, u'v');
    const QString longName(200, u'n');
    // Covers the awkward lines in one text: a header, a repeated name, a line without "=", an
    // overlong value and an overlong name.
    const QString text = "-- File / Document Summary Information --\r\nTitle=First\r\nAuthor=Ann\r\nTitle=Second\r\n"
                         "no equals sign\r\nKey=" + longValue + "\r\n" + longName + "=x\r\n";
    EXPECT_EQ(form.DoProcessDocumentMetadata(text), 0);
    const QStringList names = Rows(form.QmDocProperties, 0);
    const QStringList values = Rows(form.QmDocProperties, 1);
    // Seven lines give seven rows. The line break at the end adds no empty row, and the second
    // Title gets a row of its own instead of replacing the first.
    ASSERT_EQ(names.size(), 7);
    EXPECT_EQ(names[0], "");
    EXPECT_EQ(names[1], "Title");
    EXPECT_EQ(values[1], "First");
    EXPECT_EQ(names[3], "Title");
    EXPECT_EQ(values[3], "Second");
    // A line without "=" still takes up a row, but with name and value both blank; the header in
    // row 0 also has a blank name for that reason.
    EXPECT_EQ(names[4], "");
    EXPECT_EQ(values[4], "");
    // Values are cut to 64 characters and names to 128, so the 100 letters of the value and the
    // 200 of the name both lose their tail.
    EXPECT_EQ(values[5], longValue.left(64));
    EXPECT_EQ(names[6], longName.left(128));
    // Header lines beginning with "(" or "-" are bold.
    EXPECT_TRUE(TForm_Document_Info::IsBoldProperty("-- File / Document Summary Information --"));
    EXPECT_TRUE(TForm_Document_Info::IsBoldProperty("( No Document Summary Information Found )"));
    EXPECT_FALSE(TForm_Document_Info::IsBoldProperty("Title"));
    EXPECT_FALSE(TForm_Document_Info::IsBoldProperty("   "));
    // The "=" after the header makes it a name, so it can be seen in the grid. Row 0 now holds
    // this header, which shows that a new text replaces the earlier rows.
    form.DoProcessDocumentMetadata("( No Document Summary Information Found )=\nTitle=x");
    QAbstractItemModel* model = form.DocInfoGrid->model();
    EXPECT_TRUE(model->data(model->index(0, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model->data(model->index(1, 0), Qt::FontRole).value<QFont>().bold());
    // Bold applies to the name column only, even in a header row.
    EXPECT_FALSE(model->data(model->index(0, 1), Qt::FontRole).value<QFont>().bold());

    // The same form can be switched back: the hidden tab returns, comes to the front, and the name
    // column narrows.
    form.Initialize(false);
    EXPECT_TRUE(form.pcDocInfo->isTabVisible(form.pcDocInfo->indexOf(form.tsSecurity)));
    EXPECT_EQ(form.pcDocInfo->currentWidget(), form.tsSecurity);
    EXPECT_EQ(form.DocInfoGrid->columnWidth(0), 216);
}

// Gives each command test its own folder, main window and PDF copy. The window is held by pointer
// so that it can be built in SetUp, after the corpus check, and it is destroyed before the prompts
// and the folder it works with.
class PDFCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TREVALO_SKIP_WITHOUT_CORPUS();
        FWindow = std::make_unique<TForm_Main>();
        FHome.Write("in/keep.txt", "");
        // The tests work on a copy because encryption and decryption change the file in place. The
        // result of the copy is not looked at here; AddPdf checks that the file exists.
        QFile::copy(QString::fromUtf8(TREVALO_CORPUS_DIR) + QStringLiteral("/qpdf/indirect-filter.pdf"), FHome.Path("in/doc.pdf"));
        FPdf = FHome.Path("in/doc.pdf");
    }
    // Adds the PDF as the list's first row and selects it.
    void AddPdf()
    {
        // The list must be empty beforehand, because the checks and the selection below assume the
        // PDF lands in row 0.
        ASSERT_TRUE(QFileInfo::exists(FPdf));
        FWindow->FileList.DoAddFilesToList(FPdf);
        // Files are added to the table behind the model, so the model has to be refreshed before
        // an index into it is taken.
        FWindow->FileListModel->Refresh();
        ASSERT_EQ(Stored(*FWindow, 0, "FILE_ID"), "1557");
        Select(0);
    }
    void Select(int ARow)
    {
        const QModelIndex index = FWindow->FileListModel->index(ARow, 0);
        // Replaces any earlier selection with the whole row and also makes it current, so exactly
        // one row is selected afterwards.
        FWindow->dcFolderTreeList->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QString AboutRow(const QString& AText, const QString& APath) const { return AText + "\n\n" + APath; }
    void SetPasswords(const QString& AUser, const QString& AOwner)
    {
        // Passwords go in through the real form and its Apply button, so the window takes them
        // over the same way as in use. Both must be non-blank, or the form refuses them.
        FPrompts.OnExec = [&](QDialog& ADialog) {
            auto* form = qobject_cast<TForm_PDF_Security*>(&ADialog);
            EXPECT_NE(form, nullptr);
            form->edOwnerPassword->setText(AOwner);
            form->edPassword->setText(AUser);
            form->btnOk->click();
            return form->result();
        };
        FWindow->Click("btnSetPDFPassword");
        // The callback refers to the parameters of this function and must not outlive the call;
        // later dialogs also must not be filled in by it.
        FPrompts.OnExec = nullptr;
    }

    TGuiHome FHome{true};
    TTestPrompts FPrompts;
    std::unique_ptr<TForm_Main> FWindow;
    QString FPdf;
};

// Walks through the refusals in turn: empty list, wrong file type, missing user password for
// decryption, missing owner password for encryption.
TEST_F(PDFCommandsTest, ChecksComeBeforeTheEngine)
{
    FWindow->Click("btnEncryptPDF");
    EXPECT_EQ(FPrompts.LastMessage(), "The file list is empty.");
    const QString text = FHome.Path("in/keep.txt");
    FWindow->FileList.DoAddFilesToList(text);
    FWindow->FileListModel->Refresh();
    Select(0);
    FWindow->Click("btnEncryptPDF");
    EXPECT_EQ(FPrompts.LastMessage(), AboutRow("The selected file is not a Acrobat PDF file.", text));
    EXPECT_EQ(FPrompts.Messages.back().Title, "PDF Files");
    // A refusal is only shown to the user; the row's error field stays blank, as the engine was
    // never asked.
    EXPECT_EQ(Stored(*FWindow, 0, "LAST_ERROR"), "");
    // Emptying the list first lets AddPdf find its file in row 0.
    FWindow->FileList.DoClearRows();
    FWindow->FileListModel->Refresh();
    AddPdf();
    FWindow->Click("btnDecryptPDF");
    EXPECT_EQ(FPrompts.LastMessage(), AboutRow("You must set the User Password for the Acrobat PDF file.", FPdf));
    // Only the user box is filled, directly and without Apply, so the next complaint can only be
    // about the owner password.
    FWindow->Form_PDF_Security->edPassword->setText("user");
    FWindow->Click("btnEncryptPDF");
    EXPECT_EQ(FPrompts.LastMessage(), AboutRow("You must set the Owner Password for the Acrobat PDF file.", FPdf));
}

TEST_F(PDFCommandsTest, CommandsActOnlyOnTheSelectedRow)
{
    AddPdf();
    const QString text = FHome.Path("in/keep.txt");
    FWindow->FileList.DoAddFilesToList(text);
    FWindow->FileListModel->Refresh();
    const QByteArray before = ReadAll(FPdf);
    SetPasswords("user-pw", "owner-pw");
    // SetPasswords has just run a dialog, so the count restarts to make zero mean that no command
    // opened one.
    FPrompts.ExecCount = 0;
    // The text file was added last; with nothing selected no command picks a row.
    FWindow->dcFolderTreeList->clearSelection();
    // All five commands must stop at the selection check, before any form or engine call; the
    // unchanged bytes afterwards confirm it.
    for (const char* command : {"btnEncryptPDF", "btnDecryptPDF", "btnExtractPagesByRange", "btnPDFSecurityInfo",
                                "btnExtractMetadata"}) {
        FPrompts.Messages.clear();
        FWindow->Click(command);
        EXPECT_EQ(FPrompts.LastMessage(), "Select a file in the file list first.") << command;
        EXPECT_EQ(FPrompts.ExecCount, 0) << command;
    }
    EXPECT_EQ(ReadAll(FPdf), before);
    EXPECT_EQ(Stored(*FWindow, 1, "LAST_ERROR"), "");
    // The selected row is the one acted on, even when another row is current in the table.
    Select(1);
    FWindow->Click("btnEncryptPDF");
    EXPECT_EQ(FPrompts.LastMessage(), AboutRow("The selected file is not a Acrobat PDF file.", text));
    Select(0);
    // Moves the table's current record to the text file while the view still has the PDF selected.
    // A command that followed the table would complain about the file type instead of writing row
    // 0.
    FWindow->FileList.QmFiles().Last();
    FPrompts.Messages.clear();
    FWindow->Click("btnEncryptPDF");
    // The engine may succeed or fail here; what counts is that its answer lands in the selected
    // row and leaves row 1 blank.
    EXPECT_EQ(Stored(*FWindow, 0, "LAST_ERROR"), PDFErrorMessage(FWindow->FLastPDFCode));
    EXPECT_EQ(Stored(*FWindow, 1, "LAST_ERROR"), "");
}

TEST_F(PDFCommandsTest, EncryptAndDecryptGiveTheEnginesAnswer)
{
    AddPdf();
    SetPasswords("user-pw", "owner-pw");
    EXPECT_EQ(FWindow->FCurrentPDFOwnerPassword, "owner-pw");
    EXPECT_TRUE(FWindow->FPasswordSet);

    FPrompts.Messages.clear();
    FWindow->Click("btnEncryptPDF");
    // The code is saved at once because the decryption below overwrites FLastPDFCode.
    const int32_t encryptCode = FWindow->FLastPDFCode;
    EXPECT_EQ(Stored(*FWindow, 0, "LAST_ERROR"), PDFErrorMessage(encryptCode));
    // The protected flag has to read "true" exactly when the code is 0, so a failed encryption
    // must not mark the row.
    EXPECT_EQ(Stored(*FWindow, 0, "PASSWORD_PROTECTED") == "true", encryptCode == 0);
    if (encryptCode != 0) {
        EXPECT_EQ(FPrompts.LastMessage(), AboutRow(PDFErrorMessage(encryptCode), FPdf));
    } else {
        // Success is silent; only a failure brings up a message.
        EXPECT_TRUE(FPrompts.Messages.empty());
        EXPECT_TRUE(QpdfSaysEncrypted(FPdf));
    }

    FWindow->Click("btnDecryptPDF");
    const int32_t decryptCode = FWindow->FLastPDFCode;
    EXPECT_EQ(Stored(*FWindow, 0, "LAST_ERROR"), PDFErrorMessage(decryptCode));
    // The rule is reversed for decryption: the flag reads "true" exactly when the call failed.
    EXPECT_EQ(Stored(*FWindow, 0, "PASSWORD_PROTECTED") == "true", decryptCode != 0);
    // qpdf can confirm the removal only if the file was really encrypted first, so both codes must
    // be 0.
    if (encryptCode == 0 && decryptCode == 0)
        EXPECT_FALSE(QpdfSaysEncrypted(FPdf));

    FWindow->Click("btnResetPDFPassword");
    EXPECT_EQ(FPrompts.Messages.back().Title, "Reset Password");
    EXPECT_EQ(FPrompts.LastMessage(), "The password has been reset to blank.");
    // The reset has to clear both places where a password is kept, the form's box and the copy in
    // the main window.
    EXPECT_TRUE(FWindow->Form_PDF_Security->edPassword->text().isEmpty());
    EXPECT_TRUE(FWindow->FCurrentPDFOwnerPassword.isEmpty());
}

// Both open as modal forms, each as big as its rows and columns, not as a
// child window of the bottom panel; dates the document lacks are blank.
TEST_F(PDFCommandsTest, DocumentInformationAndMetadataAreModalFormsSizedToTheirContent)
{
    AddPdf();
    QMdiArea* area = FWindow->psTabMDIManager;
    // A snapshot of one form, taken while it is open, so that the checks can run after the click
    // has returned.
    struct TShown {
        QString Title;
        QStringList Names;
        QStringList Values;
        bool Modal = false;
        bool Fits = false;
        bool Current = false;
    };
    std::vector<TShown> shown;
    FPrompts.OnExec = [&](QDialog& ADialog) {
        auto* form = qobject_cast<TForm_Document_Info*>(&ADialog);
        EXPECT_NE(form, nullptr);
        if (!form)
            return int(QDialog::Rejected);
        TShown one;
        one.Title = form->windowTitle();
        one.Modal = form->isModal() && form->isWindow();
        // The same callback serves both commands: the visible tab decides which grid is measured
        // and which table is read.
        QTreeView* grid = form->pcDocInfo->currentWidget() == form->tsSecurity ? form->DocGrid : form->DocInfoGrid;
        one.Current = form->pcDocInfo->currentWidget() == form->tsDocProperties;
        TMemTable& table = grid == form->DocGrid ? form->QmDocInfo : form->QmDocProperties;
        one.Names = Rows(table, 0);
        one.Values = Rows(table, 1);
        // Wide enough for both columns, each as wide as its widest cell.
        int columns = 0;
        for (int column = 0; column < 2; ++column) {
            // Starts from the column's own width and grows with any wider cell. One pixel of slack
            // is allowed: a column of 120 passes with a widest cell of 121 and fails with 122.
            int widest = grid->columnWidth(column);
            for (int row = 0; row < grid->model()->rowCount(); ++row)
                widest = std::max(widest, grid->sizeHintForIndex(grid->model()->index(row, column)).width());
            EXPECT_GE(grid->columnWidth(column), widest - 1) << one.Title.toStdString() << " column " << column;
            columns += grid->columnWidth(column);
        }
        // The form must hold both columns side by side and also exceed a minimum of 400 by 200, so
        // a nearly empty document still gets a usable window.
        one.Fits = form->width() >= columns && form->width() > 400 && form->height() > 200;
        shown.push_back(one);
        return int(QDialog::Accepted);
    };
    FWindow->Click("btnPDFSecurityInfo");
    // A document without restrictions opens no form at all. The message then depends on the code:
    // 404 asks for the owner password, anything else says there are no restrictions.
    if (shown.empty()) {
        const int32_t code = FWindow->FLastPDFCode;
        EXPECT_EQ(FPrompts.Messages.back().Title, "Document Information");
        EXPECT_EQ(FPrompts.LastMessage(), code == 404 ? "The PDF file is password protected. Please set the owner password."
                                                      : "The document does not have any security or restrictions.");
    } else {
        EXPECT_EQ(shown[0].Title, "Document Information - doc.pdf");
        EXPECT_TRUE(shown[0].Modal);
        EXPECT_TRUE(shown[0].Fits);
    }
    FWindow->Click("btnExtractMetadata");
    ASSERT_FALSE(shown.empty());
    // The metadata form is the last one recorded, whether or not the security form opened before
    // it; the title check tells the two apart.
    const TShown& metadata = shown.back();
    EXPECT_EQ(metadata.Title, "Document Metadata - doc.pdf");
    EXPECT_TRUE(metadata.Modal);
    EXPECT_TRUE(metadata.Fits);
    EXPECT_TRUE(metadata.Current);
    ASSERT_FALSE(metadata.Names.isEmpty());
    // The identifier comes first, before the name and the checksums.
    EXPECT_TRUE(metadata.Names[0].startsWith("File Unique Identifier")) << metadata.Names.join('|').toStdString();
    // indexOf gives -1 when nothing matches, so requiring more than 0 demands both that the
    // checksum row exists and that it is not first.
    const int md5 = static_cast<int>(metadata.Names.indexOf(QRegularExpression("^MD5 Checksum.*")));
    EXPECT_GT(md5, 0) << metadata.Names.join('|').toStdString();
    // Neither command may have left a child window in the bottom panel.
    EXPECT_TRUE(area->subWindowList().isEmpty());

    // A document without dates shows them blank, not as separators.
    TForm_Document_Info form;
    form.Initialize(false);
    const QString undated = FHome.Path("in/undated.pdf");
    {
        // The file object ends with this block, which flushes and closes the file before the form
        // reads it.
        QFile file(undated);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray body = "%PDF-1.4\n";
        QList<int> offsets;
        // The offset is noted before the text is added, and the list's new size becomes the object
        // number. The header takes 9 bytes, so object 1 starts at offset 9.
        auto object = [&](const QByteArray& AText) {
            offsets << body.size();
            body += QByteArray::number(offsets.size()) + " 0 obj\n" + AText + "\nendobj\n";
        };
        // The order is fixed by the references: the catalog points to object 2, the page tree to
        // 3, and the trailer names 1 as root and 4 as the information dictionary.
        object("<< /Type /Catalog /Pages 2 0 R >>");
        object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        object("<< /Title (No dates) >>");
        // Taken before the table is appended, because startxref must give the position where the
        // word xref begins.
        const int xref = body.size();
        // Four objects plus the free entry 0 make a count of 5.
        body += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
        // Every entry must be exactly 20 bytes: ten digits and a ten-character tail that includes
        // the space before the line break. Offset 9 becomes "0000000009 00000 n ".
        for (int offset : offsets)
            body += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        body += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
                QByteArray::number(xref) + "\n%%EOF\n";
        file.write(body);
    }
    ASSERT_FALSE(form.DoGetPDFDocumentInfo(undated, QString()).isEmpty());
    const QStringList values = Rows(form.QmDocProperties, 1);
    // The rows are read by position up to index 8, so at least nine are needed before going on.
    ASSERT_GE(values.size(), 9) << values.join('|').toStdString();
    // The title proves that the information dictionary was read, so the two blank values below
    // mean missing dates and not a failed read.
    EXPECT_EQ(values[2], "No dates");
    EXPECT_EQ(values[7], "");
    EXPECT_EQ(values[8], "");
}

TEST_F(PDFCommandsTest, ExtractPagesAsksForTheNameAndBeforeReplacingAFile)
{
    AddPdf();
    const QByteArray before = ReadAll(FPdf);
    // The output-file-name box of the Convert tab plays no part.
    FWindow->edMergeFileName->setText("doc");
    // The box text and this folder together echo the input's own name and place, so output taken
    // from them would show up in the checks below.
    FWindow->OutputShell->SetFolder(FHome.Path("in"));

    // The input itself is refused.
    FPrompts.InputAnswers = {"1"};
    // The command takes a page range and then a file name; here the name is the input itself,
    // which must be refused and left byte for byte as it was.
    FPrompts.SaveAnswers = {FPdf};
    FWindow->Click("btnExtractPagesByRange");
    EXPECT_EQ(FPrompts.LastMessage(), AboutRow(SameInputOutputMessage, FPdf));
    // Unlike the refusals before the engine in the other tests, this one is also stored in the
    // row.
    EXPECT_EQ(Stored(*FWindow, 0, "LAST_ERROR"), SameInputOutputMessage);
    EXPECT_EQ(ReadAll(FPdf), before);
    // The suggestion is the input's name without its suffix plus " - pages.pdf", so doc.pdf gives
    // "doc - pages.pdf".
    EXPECT_EQ(FPrompts.SaveSuggestions.back(), "doc - pages.pdf");
    EXPECT_EQ(FPrompts.SaveFilters.back(), "Acrobat PDF Files (*.pdf)|*.pdf");

    // A new name is written and the message says where.
    const QString part = FHome.Path("out/part.pdf");
    QDir().mkpath(FHome.Path("out"));
    FPrompts.InputAnswers = {"1"};
    // The name is given without a suffix, yet the file is expected as part.pdf: the suffix is
    // added for the user.
    FPrompts.SaveAnswers = {FHome.Path("out/part")};
    FWindow->Click("btnExtractPagesByRange");
    EXPECT_EQ(Stored(*FWindow, 0, "LAST_ERROR"), PDFErrorMessage(FWindow->FLastPDFCode));
    // Stops the test here if extraction failed, since everything after it needs a written file.
    ASSERT_EQ(FWindow->FLastPDFCode, 0) << FPrompts.LastMessage().toStdString();
    EXPECT_TRUE(ReadAll(part).startsWith("%PDF-"));
    EXPECT_EQ(FPrompts.LastMessage(), "Pages 1 of doc.pdf were written to " + part + ".");
    // No question may come up when the chosen name is still free.
    EXPECT_TRUE(FPrompts.Questions.empty());

    // An existing file is replaced only after "Yes".
    const QByteArray keep("an existing document that must survive");
    FHome.Write("out/existing.pdf", keep);
    FPrompts.InputAnswers = {"1"};
    FPrompts.SaveAnswers = {FHome.Path("out/existing.pdf")};
    FWindow->Click("btnExtractPagesByRange");
    // No "Yes" was queued for this run, so the question is asked once and the existing bytes must
    // survive.
    ASSERT_EQ(FPrompts.Questions.size(), 1u);
    EXPECT_TRUE(FPrompts.Questions[0].Text.startsWith(FHome.Path("out/existing.pdf") + " already exists."));
    EXPECT_EQ(ReadAll(FHome.Path("out/existing.pdf")), keep);
    // The second run repeats the same range and name; only the queued "Yes" differs, so it alone
    // accounts for the replacement.
    FPrompts.InputAnswers = {"1"};
    FPrompts.SaveAnswers = {FHome.Path("out/existing.pdf")};
    FPrompts.YesNoAnswers = {true};
    FWindow->Click("btnExtractPagesByRange");
    EXPECT_TRUE(ReadAll(FHome.Path("out/existing.pdf")).startsWith("%PDF-"));
    // After all four runs the input is still unchanged, so extraction only reads it.
    EXPECT_EQ(ReadAll(FPdf), before);
}

}  // namespace
