/*
 * Works the grid's popup menu by finding an action by its object name and triggering it, then
 * reads back what arrived in a file, on the clipboard or in a printed PDF. The fixture fills three
 * rows and puts one known password text into both password columns, so a leak shows up as a plain
 * text search. Dialogs are answered from the queues and the callback in FPrompts, which a test has
 * to fill before it triggers the command. The expected formats are checked by separate means: an
 * XML reader, a Python zip reader, a PDF text tool and a small record walker.
 */
#include "GuiTestSupport.h"

#include "app/gui/FileListModel.h"
#include "app/gui/GridCommands.h"
#include "app/gui/MainWindow.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QImage>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTreeView>
#include <QXmlStreamReader>

using namespace trevalo;
using namespace trevalo::test;

namespace {

// Goes into both password columns of the three rows, so one search for this text covers six cells
// at once.
const char* const Secret = "pw-Secret-77";

class GridCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"alpha.txt", "beta.txt", "gamma.txt"})
            FWindow.FileList.DoAddFilesToList(FHome.Write(QStringLiteral("in/") + name, "x"));
        // The rows have to be in the model before the loop below, because it addresses rows 0 to 2
        // through model indexes.
        FWindow.FileListModel->Refresh();
        TFileListModel& model = *FWindow.FileListModel;
        for (int row = 0; row < 3; ++row) {
            model.setData(model.index(row, model.FieldColumn("USER_PASSWORD")), Secret);
            model.setData(model.index(row, model.FieldColumn("OWNER_PASSWORD")), Secret);
        }
        FView = FWindow.dcFolderTreeList;
    }
    // The search goes through all descendants of the menu, so actions inside submenus are found
    // too. An unknown name records a failure and returns null; callers trigger the result at once,
    // so the name must exist in the menu.
    QAction* Command(const char* AName)
    {
        QMenu* menu = FWindow.frmUtils->UtGridPopupMenuPopup(FView, 0);
        for (QAction* action : menu->findChildren<QAction*>())
            if (action->objectName() == QLatin1String(AName))
                return action;
        ADD_FAILURE() << AName;
        return nullptr;
    }
    // Replaces the queue of save answers with this one path, so an answer left from an earlier
    // call cannot be used by mistake. The result is the path given to the dialog, not always the
    // file written: for "r" the text export writes "r.txt".
    QString Export(const char* ACommand, const QString& AFile)
    {
        const QString path = FHome.Path(AFile);
        FPrompts.SaveAnswers = {path};
        Command(ACommand)->trigger();
        return path;
    }

    // The order of these members matters. The home sets the environment and the prompts register
    // themselves before the window is built, and the reverse order of destruction takes the window
    // down while both still exist.
    TGuiHome FHome;
    TTestPrompts FPrompts;
    TForm_Main FWindow;
    QTreeView* FView = nullptr;
};

TEST_F(GridCommandsTest, MenuIsBuiltOnce)
{
    // Counts the menu's actions whose data holds a number from 20 to 60. An action without data
    // reads as 0 and is left out, so separators do not disturb the count. Each call asks for the
    // menu again, so entries added a second time would raise the second result.
    auto count = [this] {
        int n = 0;
        for (QAction* action : FWindow.frmUtils->UtGridPopupMenuPopup(FView, 0)->findChildren<QAction*>()) {
            const int tag = action->data().toInt();
            n += tag >= 20 && tag <= 60 ? 1 : 0;
        }
        return n;
    };
    const int first = count();
    EXPECT_EQ(first, 24);  // 20 commands, the alignment submenu and its three items
    EXPECT_EQ(count(), first);
}

TEST_F(GridCommandsTest, ExportsInEveryFormatWithoutPasswords)
{
    const QString html = Export("ExportToHTML", "r.html");
    const QString xml = Export("ExportToXML", "r.xml");
    const QString text = Export("ExportToText", "r");  // the extension is added
    const QString xlsx = Export("ExportToXLSX", "r.xlsx");
    const QString xls = Export("ExportToExcel", "r.xls");
    // The suggestions are in the order of the five exports above, so this also shows that each
    // command asked for a file name exactly once.
    EXPECT_EQ(FPrompts.SaveSuggestions,
              QStringList({"HTML_Report", "XML_Report", "TXT_Report", "XLSX_Report", "XLS_Report"}));
    EXPECT_EQ(FPrompts.SaveFilters[4], "Microsoft Excel 4.0 Worksheet (*.xls)|*.xls");

    // Shared by the five formats. The word "Password" alone cannot be forbidden, because the
    // "Password Protected" column stays in the output, so the two password captions are named in
    // full. A run of stars counts as a failure as well: the columns must be absent, not masked.
    auto checkText = [](const QString& AWhat, const QString& AText) {
        for (const char* name : {"alpha.txt", "beta.txt", "gamma.txt", "File Name"})
            EXPECT_TRUE(AText.contains(QLatin1String(name))) << AWhat.toStdString() << ": " << name;
        EXPECT_FALSE(AText.contains(QLatin1String(Secret))) << AWhat.toStdString();
        EXPECT_FALSE(AText.contains("Password\"") || AText.contains("User Password") || AText.contains("Owner Password"))
            << AWhat.toStdString();
        EXPECT_FALSE(AText.contains("****")) << AWhat.toStdString();
    };
    checkText("html", QString::fromUtf8(ReadAll(html)));
    checkText("text", QString::fromUtf8(ReadAll(text + ".txt")));
    // One header line and three rows make four. The empty piece after a final line break is
    // dropped by SkipEmptyParts.
    EXPECT_EQ(QString::fromUtf8(ReadAll(text + ".txt")).split("\r\n", Qt::SkipEmptyParts).size(), 4);

    // XML: three rows of cells named by their columns.
    QXmlStreamReader reader(ReadAll(xml));
    int rows = 0;
    QStringList columns;
    QString all;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("row"))
            ++rows;
        // The column attribute is read first, because readElementText moves the reader on to the
        // end of the cell and the attributes of the start element are then gone.
        if (reader.isStartElement() && reader.name() == QLatin1String("cell")) {
            columns << reader.attributes().value("column").toString();
            all += reader.readElementText() + u'\n';
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(rows, 3);
    EXPECT_FALSE(columns.contains("User Password"));
    // The captions come from the column attributes here, so they are joined to the cell texts;
    // without them the check for "File Name" would have nothing to find.
    checkText("xml", all + columns.join(u' '));

    // XLSX: an OOXML package an independent zip reader opens.
    QProcess python;
    // The script writes the sheet's XML to standard output for the check below. testzip returns
    // None when the checksums match, and a failed assert ends Python with a non-zero exit code.
    python.start("python3", {"-c",
                             "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "names = z.namelist()\n"
                             "assert '[Content_Types].xml' in names and 'xl/workbook.xml' in names\n"
                             "sys.stdout.write(z.read('xl/worksheets/sheet1.xml').decode('utf-8'))\n",
                             xlsx});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    checkText("xlsx", QString::fromUtf8(python.readAllStandardOutput()));

    // XLS: BOF, LABEL records, EOF.
    const QByteArray bytes = ReadAll(xls);
    // Reads two bytes with the low byte first: 09 04 gives 0x09 + 0x04 * 256 = 0x0409. The casts
    // to uchar keep a byte of 0x80 or more from turning negative and spoiling the upper bits.
    auto u16 = [&bytes](qsizetype AAt) { return int(uchar(bytes[AAt])) | int(uchar(bytes[AAt + 1])) << 8; };
    // Two record headers of four bytes are the least that a first and a last record need, and this
    // has to hold before the first read by index.
    ASSERT_GE(bytes.size(), 8);
    EXPECT_EQ(u16(0), 0x0409);
    QString labels;
    int maxRow = 0;
    bool sawEof = false;
    // Each record is a type and a length of two bytes each, followed by that many bytes of body.
    // The loop condition guarantees a whole header, and the assertion on the length guarantees a
    // whole body before the body is read.
    for (qsizetype at = 0; at + 4 <= bytes.size();) {
        const int type = u16(at);
        const int length = u16(at + 2);
        ASSERT_LE(at + 4 + length, bytes.size());
        // Within the body the row number is at offset 0, the text length at 6 and the text at 8,
        // hence 4, 10 and 12 counted from the record's start.
        if (type == 0x0204) {
            maxRow = std::max(maxRow, u16(at + 4));
            labels += QString::fromLatin1(bytes.mid(at + 12, u16(at + 10))) + u'\n';
        }
        // Assigned anew for each record instead of being collected, so it ends up true only if the
        // end record is the last one in the file.
        sawEof = type == 0x000a;
        at += 4 + length;
    }
    EXPECT_TRUE(sawEof);
    // Rows count from 0 with the captions in row 0, so three files end at row 3.
    EXPECT_EQ(maxRow, 3);
    checkText("xls", labels);
}

TEST_F(GridCommandsTest, SelectedRowsOnlyWhenTwoOrMoreAreSelected)
{
    QItemSelectionModel* selection = FView->selectionModel();
    // With one row selected the export still takes the whole list, which is why "beta.txt" is
    // expected although only the first row is marked.
    selection->select(FWindow.FileListModel->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QString html = QString::fromUtf8(ReadAll(Export("ExportToHTML", "one.html")));
    EXPECT_TRUE(html.contains("beta.txt"));
    // Select without Clear adds to the selection, so rows 0 and 2 are now marked and row 1 between
    // them must be missing from the output. CopySelected below works on the same two rows.
    selection->select(FWindow.FileListModel->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    html = QString::fromUtf8(ReadAll(Export("ExportToHTML", "two.html")));
    EXPECT_TRUE(html.contains("alpha.txt"));
    EXPECT_FALSE(html.contains("beta.txt"));
    EXPECT_TRUE(html.contains("gamma.txt"));

    Command("CopySelected")->trigger();
    QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains("gamma.txt"));
    EXPECT_FALSE(copied.contains("beta.txt"));
    Command("CopyAllRows")->trigger();
    copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains("beta.txt"));
    EXPECT_FALSE(copied.contains(QLatin1String(Secret)));
    EXPECT_FALSE(copied.contains("User Password"));

    // A cancelled save dialog writes nothing.
    FPrompts.SaveAnswers.clear();
    // With the queue empty the dialog returns an empty name. The path checked next is built from
    // the suggested name and the XML extension.
    Command("ExportToXML")->trigger();
    EXPECT_FALSE(QFileInfo::exists(FHome.Path("XML_Report.xml")));
}

TEST_F(GridCommandsTest, ColumnTitleAndAlignment)
{
    FPrompts.InputAnswers = {"Name of File"};
    // The second argument is the column the menu acts on; the title and alignment commands below
    // change that column.
    QMenu* menu = FWindow.frmUtils->UtGridPopupMenuPopup(FView, FWindow.FileListModel->FieldColumn("FILE_NAME"));
    menu->findChild<QAction*>("ColumnTitle")->trigger();
    EXPECT_EQ(FWindow.FileListModel->headerData(FWindow.FileListModel->FieldColumn("FILE_NAME"), Qt::Horizontal).toString(),
              "Name of File");
    menu = FWindow.frmUtils->UtGridPopupMenuPopup(FView, FWindow.FileListModel->FieldColumn("FILE_NAME"));
    EXPECT_TRUE(menu->findChild<QAction*>("Align_Left")->isChecked());
    menu->findChild<QAction*>("Align_Right")->trigger();
    const int align = FWindow.FileListModel->headerData(FWindow.FileListModel->FieldColumn("FILE_NAME"), Qt::Horizontal,
                                                        Qt::TextAlignmentRole).toInt();
    // The role's value can hold vertical flags as well, so the mask keeps the horizontal part for
    // the comparison.
    EXPECT_EQ(align & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    menu = FWindow.frmUtils->UtGridPopupMenuPopup(FView, FWindow.FileListModel->FieldColumn("FILE_NAME"));
    EXPECT_TRUE(menu->findChild<QAction*>("Align_Right")->isChecked());
    // The column chooser hides a column; the exports follow the columns shown.
    FView->header()->setSectionHidden(FWindow.FileListModel->FieldColumn("FOLDER_PATH"), true);
    // "Directory Path" is the caption of the hidden column. The new title from the start of the
    // test has to reach the export as well.
    const QString html = QString::fromUtf8(ReadAll(Export("ExportToHTML", "cols.html")));
    EXPECT_FALSE(html.contains("Directory Path"));
    EXPECT_TRUE(html.contains("Name of File"));
}

TEST_F(GridCommandsTest, PrintsTheRowsWithoutPasswords)
{
    const QString pdf = FHome.Path("grid.pdf");
    // Stands in for the user at the print dialog: it sends the output to a PDF file and accepts,
    // so no real printer is needed. A dialog of another kind is rejected, and then no PDF appears.
    FPrompts.OnExec = [&pdf](QDialog& ADialog) {
        auto* dialog = qobject_cast<QPrintDialog*>(&ADialog);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    };
    Command("Report_Printer")->trigger();
    EXPECT_EQ(FPrompts.ExecCount, 1);
    ASSERT_TRUE(QFileInfo(pdf).isFile());
    QProcess tool;
    // The final "-" sends the extracted text to standard output, where it is read below.
    tool.start("pdftotext", {"-raw", pdf, "-"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // Narrow columns wrap their cells; the words are compared without white space.
    QString text = QString::fromUtf8(tool.readAllStandardOutput());
    text.remove(QRegularExpression("\\s"));
    for (const char* name : {"alpha.txt", "beta.txt", "gamma.txt", "FileName", "PasswordProtected"})
        EXPECT_TRUE(text.contains(QLatin1String(name))) << name << '\n' << text.toStdString();
    // The captions are written without spaces because the extracted text has had its white space
    // removed; with spaces they could never match and the check would pass for nothing.
    for (const char* hidden : {Secret, "UserPassword", "OwnerPassword"})
        EXPECT_FALSE(text.contains(QLatin1String(hidden))) << hidden;

    // The preview draws the same report.
    int previewPages = 0;
    // updatePreview makes the preview lay out its pages before they are counted. If the dialog
    // holds no preview widget the count stays 0 and the check after the command fails.
    FPrompts.OnExec = [&previewPages](QDialog& ADialog) {
        if (auto* preview = ADialog.findChild<QPrintPreviewWidget*>()) {
            preview->updatePreview();
            previewPages = preview->pageCount();
        }
        return int(QDialog::Accepted);
    };
    Command("Report_Print_Preview")->trigger();
    EXPECT_GE(previewPages, 1);

    // A cancelled print dialog prints nothing.
    QFile::remove(pdf);
    // Without a callback Exec returns Rejected, which is the cancelled dialog. The earlier PDF was
    // removed first, so a file found afterwards could only come from this command.
    FPrompts.OnExec = nullptr;
    Command("Report_Printer")->trigger();
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(GridCommandsTest, SnapshotsOfTheGridAndTheWindow)
{
    FWindow.resize(900, 700);
    FWindow.show();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Cleared before each snapshot, so the image read back can only have come from the command
    // just triggered.
    clipboard->clear();
    Command("TakeGridSnapshot")->trigger();
    const QImage grid = clipboard->image();
    ASSERT_FALSE(grid.isNull());
    // The image is measured in device pixels: a viewport of 800 by 600 at a ratio of 2 gives 1600
    // by 1200.
    EXPECT_EQ(grid.size(), FView->viewport()->size() * FView->devicePixelRatio());
    clipboard->clear();
    Command("TakeFormSnapshot")->trigger();
    const QImage form = clipboard->image();
    ASSERT_FALSE(form.isNull());
    // Some platforms do not activate a window shown by a test. The main window is the expected
    // subject then.
    QWidget* expected = QApplication::activeWindow() ? QApplication::activeWindow() : &FWindow;
    EXPECT_EQ(form.size(), expected->size() * expected->devicePixelRatio());
}

}  // namespace
