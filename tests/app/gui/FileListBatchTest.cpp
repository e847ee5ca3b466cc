/*
 * Drives a real TForm_Main through its ribbon actions and its list model, with the answers to
 * dialogs and questions scripted in TTestPrompts. The batch tests fill the list, connect a counter
 * to RunFinished, click btnExecuteOperation and wait for the counter, because the run goes on
 * after the click returns. Results are then read from the rows, the alert, the messages and the
 * files written. Two helpers look into /proc to find the pipe sockets of the run's LibreOffice and
 * to see whether they outlive it.
 */
#include "GuiTestSupport.h"
#include "tools/ToolsTestSupport.h"

#include "app/gui/FileListModel.h"
#include "app/gui/MainWindow.h"
#include "app/gui/Ribbon.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QTreeView>
#include <QUrl>
#include <QSet>

#include <unistd.h>

using namespace trevalo;
using namespace trevalo::test;
using toolstest::MakeDocx;
using toolstest::MakePdf;

namespace {

// Reads a cell as the view would get it, for the given role. Check states arrive as text too, so
// callers turn them back with toInt().
QString Cell(TForm_Main& AWindow, int ARow, const char* AField, int ARole = Qt::DisplayRole)
{
    const int column = AWindow.FileListModel->FieldColumn(QString::fromLatin1(AField));
    return AWindow.FileListModel->data(AWindow.FileListModel->index(ARow, column), ARole).toString();
}

// Reads the table behind the model, which shows values the model masks, such as passwords, and
// proves that an edit got through. Row numbers are the same as for Cell.
QVariant Stored(TForm_Main& AWindow, int ARow, const char* AField)
{
    const TMemTable& table = AWindow.FileList.QmFiles();
    return table.RecordValue(ARow, table.FieldByName(QString::fromLatin1(AField)).Index());
}

// The result has no parent and belongs to the caller; the tests put it in a unique_ptr.
QMimeData* UriDrop(const QStringList& APaths)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : APaths)
        urls << QUrl::fromLocalFile(path);
    mime->setUrls(urls);
    return mime;
}

// The LibreOffice pipe sockets (in /tmp) held open by the processes whose
// command line names AMarker (a run's private temporary folder).
QSet<QString> PipeSocketsOf(const QByteArray& AMarker)
{
    // The sockets are found in two steps: the open descriptors of matching processes give socket
    // inode numbers, and the system's table of Unix sockets then turns these into paths.
    QSet<QByteArray> inodes;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        QFile cmdline("/proc/" + pid + "/cmdline");
        // A process may end between the listing and this open, so a failure just skips it. The
        // arguments are separated by zero bytes, which a QByteArray search passes over without
        // stopping.
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(AMarker))
            continue;
        const QString fds = "/proc/" + pid + "/fd";
        // QDir::System is needed because a socket descriptor is a link to something like
        // "socket:[12345]", which is no existing path, and QDir lists broken links only with that
        // flag.
        for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char buffer[64];
            // readlink adds no terminating zero and returns -1 on failure, so the length is taken
            // from n and an error becomes an empty link. A longer target is cut off, which does no
            // harm as socket links are short.
            const ssize_t n = ::readlink(QFile::encodeName(fds + '/' + fd).constData(), buffer, sizeof buffer - 1);
            const QByteArray link(buffer, n > 0 ? static_cast<int>(n) : 0);
            // For "socket:[12345]", 14 characters long, this takes 14 - 9 = 5 characters from
            // position 8: "12345".
            if (link.startsWith("socket:["))
                inodes.insert(link.mid(8, link.size() - 9));
        }
    }
    QSet<QString> paths;
    QFile table("/proc/net/unix");
    if (inodes.isEmpty() || !table.open(QIODevice::ReadOnly))
        return paths;
    for (const QByteArray& row : table.readAll().split('\n')) {
        // The rows are padded with blanks, which simplified() reduces to one each. Column 6 is
        // then the inode and column 7 the path; sockets without a name have no column 7, hence the
        // size check.
        const QList<QByteArray> columns = row.simplified().split(' ');
        if (columns.size() >= 8 && inodes.contains(columns[6]) && columns[7].startsWith("/tmp/OSL_PIPE_"))
            paths.insert(QString::fromLocal8Bit(columns[7]));
    }
    return paths;
}

// Of APaths, those still in the file system.
QStringList StillThere(const QSet<QString>& APaths)
{
    QStringList there;
    // exists() follows links, so isSymLink() is asked as well to catch a dangling one, and
    // access() puts the question directly to the system.
    for (const QString& path : APaths)
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink() || ::access(QFile::encodeName(path).constData(), F_OK) == 0)
            there << path;
    return there;
}

TEST(FileListGuiTest, AddsFilesByDialogAndByDropAndReordersRows)
{
    TGuiHome home(true);
    TTestPrompts prompts;
    TForm_Main window;
    const QString a = home.Write("in/a.txt", "alpha");
    const QString b = home.Write("in/b.txt", "beta");
    const QString c = home.Write("in/sub/c.txt", "gamma");

    // The inner list is the answer to one dialog, here with two files chosen at once.
    prompts.OpenAnswers = {{a, b}};
    window.Click("btnAddFiles");
    ASSERT_EQ(window.FileListModel->rowCount(), 2);
    EXPECT_EQ(Cell(window, 0, "FILE_NAME"), "a.txt");
    EXPECT_EQ(Cell(window, 1, "FILE_NAME"), "b.txt");
    // A newly added file is ticked for conversion from the start.
    EXPECT_EQ(window.FileListModel->data(window.FileListModel->index(0, window.FileListModel->FieldColumn("CONVERT_FILE")),
                                         Qt::CheckStateRole).toInt(),
              Qt::Checked);

    // A folder dropped from the file manager is scanned; on the window and on the list alike.
    std::unique_ptr<QMimeData> drop(UriDrop({home.Path("in/sub")}));
    // The folder holds just c.txt, so scanning it adds a single row.
    EXPECT_TRUE(window.DoDropFiles(drop.get()));
    ASSERT_EQ(window.FileListModel->rowCount(), 3);
    EXPECT_EQ(Cell(window, 2, "FILE_NAME"), "c.txt");
    std::unique_ptr<QMimeData> listDrop(UriDrop({c}));
    // Row -1 with an invalid parent is how Qt describes a drop on the free area of a view, not on
    // an item.
    EXPECT_TRUE(window.FileListModel->canDropMimeData(listDrop.get(), Qt::CopyAction, -1, 0, {}));
    window.FileListModel->dropMimeData(listDrop.get(), Qt::CopyAction, -1, 0, {});
    // c.txt is now listed twice: a file that is already in the list is added again, not merged.
    EXPECT_EQ(window.FileListModel->rowCount(), 4);

    // Dragging the last two rows onto the first puts them before it.
    std::unique_ptr<QMimeData> rows(window.FileListModel->mimeData(
        {window.FileListModel->index(2, 0), window.FileListModel->index(3, 0)}));
    EXPECT_EQ(rows->text(), "Reorder Files (2)");
    // The target is row 1, b.txt. Moving rows 2 and 3 ahead of it turns a, b, c, c into a, c, c,
    // b.
    window.FileListModel->dropMimeData(rows.get(), Qt::MoveAction, -1, 0, window.FileListModel->index(1, 0));
    QStringList order;
    for (int row = 0; row < 4; ++row)
        order << Cell(window, row, "FILE_NAME");
    EXPECT_EQ(order, QStringList({"a.txt", "c.txt", "c.txt", "b.txt"}));
    // ORDER counts from 1, so the row at index 3 holds 4; the move must renumber the rows it
    // shifts.
    EXPECT_EQ(Stored(window, 3, "ORDER").toInt(), 4);

    // Sorting by a column renumbers the rows, so a run follows the order shown.
    window.FileListModel->sort(window.FileListModel->FieldColumn("FILE_NAME"), Qt::DescendingOrder);
    EXPECT_EQ(Cell(window, 0, "FILE_NAME"), "c.txt");
    EXPECT_EQ(Cell(window, 3, "FILE_NAME"), "a.txt");

    // Unticking "Convert" in the grid reaches the row.
    const QModelIndex convert = window.FileListModel->index(0, window.FileListModel->FieldColumn("CONVERT_FILE"));
    EXPECT_TRUE(window.FileListModel->setData(convert, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(Stored(window, 0, "CONVERT_FILE").toBool());

    // Password cells are shown masked and edited in plain.
    const QModelIndex owner = window.FileListModel->index(0, window.FileListModel->FieldColumn("OWNER_PASSWORD"));
    EXPECT_TRUE(window.FileListModel->setData(owner, "s3cret"));
    EXPECT_EQ(window.FileListModel->data(owner).toString(), "******");
    EXPECT_EQ(Stored(window, 0, "OWNER_PASSWORD").toString(), "s3cret");
    // Setting the cell also updates the password held by the window itself, and the two have to
    // agree.
    EXPECT_EQ(window.FCurrentPDFOwnerPassword, "s3cret");
    window.show();
    window.dcFolderTreeList->edit(owner);
    // The view creates its editor as a widget somewhere below itself, so a recursive search finds
    // it once edit() has been called.
    auto* editor = window.dcFolderTreeList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->echoMode(), QLineEdit::Password);

    // The answers are used in order: the first click is refused and keeps all four rows, the
    // second is confirmed and empties the list.
    prompts.YesNoAnswers = {false, true};
    window.Click("btnClearFiles");
    EXPECT_EQ(window.FileListModel->rowCount(), 4);
    window.Click("btnClearFiles");
    EXPECT_EQ(window.FileListModel->rowCount(), 0);
}

// Runs a batch to PDF with the real exporter tools (LibreOffice underneath).
TEST(BatchGuiTest, RunToPDFUpdatesRowsAndReenablesTheWindow)
{
    TGuiHome home(true);
    TTestPrompts prompts;
    TForm_Main window;
    const QString input = home.Write("in/note.txt", "A line of text for the converter.\n");
    // This path is never written. The list still takes it, and the missing file shows up when the
    // run reaches its row.
    const QString missing = home.Path("in/gone.txt");
    // This function takes one text with a path on each line.
    window.FileList.DoAddFilesToList(input + "\n" + missing);
    // The rows went into the file list directly, past the model, so the model has to be told to
    // catch up.
    window.FileListModel->Refresh();
    int finished = 0;
    // Connected before the click, so that even a very quick run cannot finish unnoticed.
    QObject::connect(&window, &TForm_Main::RunFinished, [&finished] { ++finished; });
    window.Click("btnExecuteOperation");
    // The click returns with the batch still under way, which allows the locked state of the
    // window to be checked before waiting for the end.
    ASSERT_TRUE(window.BatchRun->Running());
    EXPECT_FALSE(window.dcFolderTreeList->isEnabled());
    EXPECT_FALSE(window.Action("btnExecuteOperation")->isEnabled());
    EXPECT_TRUE(window.Action("btnCancelOperations")->isEnabled());
    EXPECT_FALSE(window.Ribbon->Group("grpFileList")->isEnabled());
    EXPECT_EQ(window.AlertWindow->LastText, "File conversion operations have been started...");
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));

    EXPECT_TRUE(window.dcFolderTreeList->isEnabled());
    EXPECT_TRUE(window.Action("btnExecuteOperation")->isEnabled());
    EXPECT_FALSE(window.Action("btnCancelOperations")->isEnabled());
    EXPECT_TRUE(window.Ribbon->Group("grpFileList")->isEnabled());
    EXPECT_EQ(window.lbProgress->text(), "Progress:");
    // One row of two failed: the run says so, in the alert and in a message that stays.
    EXPECT_EQ(window.AlertWindow->LastText, "1 of 2 file(s) converted, 1 failed.");
    EXPECT_EQ(prompts.LastMessage(), "1 of 2 file(s) converted, 1 failed.");
    EXPECT_EQ(prompts.Messages.back().Title, "Conversion Results");
    // No output folder was set here, so the window's own default is asked for. Folder() ends with
    // a separator, as the name is appended directly.
    const QString output = window.OutputShell->Folder() + "note.pdf";
    EXPECT_EQ(Cell(window, 0, "CONVERTED", Qt::CheckStateRole).toInt(), Qt::Checked) << Cell(window, 0, "LAST_ERROR").toStdString();
    EXPECT_EQ(Cell(window, 0, "CONVERTED_FILE_NAME"), output);
    EXPECT_TRUE(ReadAll(output).startsWith("%PDF-"));
    EXPECT_EQ(Cell(window, 1, "LAST_ERROR"), "File not found.");
}

TEST(BatchGuiTest, StopEndsTheRunAndClosingAsksFirst)
{
    TGuiHome home(true);
    TTestPrompts prompts;
    // Held by pointer so that the test can destroy the window itself at the end, while the
    // prompts, the home folder and the changed TMPDIR are still in place.
    auto window = std::make_unique<TForm_Main>();
    QStringList inputs;
    for (int i = 0; i < 4; ++i)
        inputs << home.Write(QStringLiteral("in/n%1.txt").arg(i), "Some text.\n");
    window->FileList.DoAddFilesToList(inputs.join('\n'));
    window->FileListModel->Refresh();

    QDir().mkpath(home.Path("tmp"));
    // Must be set before the run starts, since child processes inherit the environment at their
    // start. The folder's unique path is also the marker by which PipeSocketsOf recognises the
    // run's processes.
    TScopedEnv tmp("TMPDIR", QFile::encodeName(home.Path("tmp")));
    QSet<QString> sockets;
    int finished = 0;
    QObject::connect(window.get(), &TForm_Main::RunFinished, [&finished] { ++finished; });
    window->Click("btnExecuteOperation");
    ASSERT_TRUE(window->BatchRun->Running());
    // Stop once LibreOffice has started for the run (or after a while without it).
    WaitUntil([&] {
        // The set grows with every poll and keeps paths whose process has gone since, because
        // those are the ones to check after the run.
        sockets += PipeSocketsOf(QFile::encodeName(home.Path("tmp")));
        return !sockets.isEmpty();
    }, 30000);
    // "No" keeps the window and the run.
    prompts.YesNoAnswers = {false};
    // close() returns false when the window refuses, and asking must not disturb the run in the
    // background.
    EXPECT_FALSE(window->close());
    ASSERT_EQ(prompts.Questions.size(), 1u);
    EXPECT_EQ(prompts.Questions[0].Title, "Pending Conversions...");
    EXPECT_TRUE(window->BatchRun->Running());

    window->Click("btnCancelOperations");
    // The button goes dead at the first click, so a stop cannot be requested twice. Stopping takes
    // time: the run reports its end later through RunFinished, as a completed one does.
    EXPECT_FALSE(window->Action("btnCancelOperations")->isEnabled());
    EXPECT_EQ(window->btnConversionFormatText->text(), "Stopping all pending operations...");
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));
    EXPECT_EQ(window->AlertWindow->LastText, "All pending operations have been cancelled...");
    // The stopped LibreOffice leaves no pipe socket behind.
    EXPECT_EQ(StillThere(sockets), QStringList());
    EXPECT_TRUE(window->Action("btnExecuteOperation")->isEnabled());
    int converted = 0;
    for (int row = 0; row < 4; ++row)
        converted += Stored(*window, row, "CONVERTED").toBool() ? 1 : 0;
    // At least one of the four files has to be unconverted, otherwise the run went to its end and
    // was not stopped.
    EXPECT_LT(converted, 4);

    // "Yes" stops a run, waits for its worker, saves the layouts and closes.
    window->Click("btnExecuteOperation");
    ASSERT_TRUE(window->BatchRun->Running());
    prompts.YesNoAnswers = {true};
    EXPECT_TRUE(window->close());
    // By the time close() returns, the run must be over; a worker still going would outlive the
    // window it reports to.
    EXPECT_FALSE(window->BatchRun->Running());
    EXPECT_TRUE(QFileInfo::exists(home.ConfigFolder() + "prstrstn.cfg"));
    window.reset();
}

// Images to PDF with the engine: the bar steps once per image, and a combined
// file that failed is reported as failed.
TEST(BatchGuiTest, ImagesToPDFStepsTheBarAndReportsAFailedCombinedFile)
{
    TGuiHome home(true);
    TTestPrompts prompts;
    TForm_Main window;
    window.show();
    QStringList images;
    for (const char* name : {"red.png", "green.png"}) {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(QString::fromLatin1(name).startsWith('r') ? Qt::red : Qt::green);
        const QString path = home.Path(QStringLiteral("in/") + name);
        // QImage::save does not create missing folders.
        QDir().mkpath(home.Path("in"));
        ASSERT_TRUE(image.save(path));
        images << path;
    }
    window.FileList.DoAddFilesToList(images.join('\n'));
    window.FileListModel->Refresh();
    window.OutputShell->SetFolder(home.Path("in"));
    // Clicking a format button only selects the output; the run itself starts with
    // btnExecuteOperation.
    window.Click("btnImagesToPDF");
    // The name is given without an extension, and the combined file becomes Album.pdf in the
    // output folder.
    window.edMergeFileName->setText("Album");
    QList<int> steps;
    // The window's own handler is kept and called first, so the bar has already moved when its
    // value is noted. Replacing it outright would leave the bar still. An empty std::function
    // would throw when called, hence the check.
    const auto step = window.BatchRun->OnImageStep;
    window.BatchRun->OnImageStep = [&] {
        if (step)
            step();
        steps << window.ProgressBar->value();
    };
    int finished = 0;
    QObject::connect(&window, &TForm_Main::RunFinished, [&finished] { ++finished; });
    window.Click("btnExecuteOperation");
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));
    EXPECT_EQ(steps, QList<int>({1, 2}));
    EXPECT_TRUE(ReadAll(home.Path("in/Album.pdf")).startsWith("%PDF-"));
    EXPECT_EQ(window.AlertWindow->LastText, "All conversion operations have been completed...");
    // A run without failures stays at the alert and puts no message in the user's way.
    EXPECT_TRUE(prompts.Messages.empty()) << prompts.LastMessage().toStdString();

    // An image that cannot be read is left out of the file, and its row says
    // so: the file holds the other image, and the summary counts the rows.
    ASSERT_TRUE(QFile::remove(home.Path("in/Album.pdf")));
    QFile broken(images[1]);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes start with a valid PNG signature, so the file is recognised as a PNG and fails
    // when its content is decoded.
    broken.write("\x89PNG\r\n\x1a\n but nothing of an image follows");
    broken.close();
    steps.clear();
    window.Click("btnExecuteOperation");
    ASSERT_TRUE(WaitUntil([&] { return finished == 2; }));
    // The unreadable image still takes its step, so the bar reaches the end.
    EXPECT_EQ(steps, QList<int>({1, 2}));
    EXPECT_TRUE(ReadAll(home.Path("in/Album.pdf")).startsWith("%PDF-"));
    EXPECT_TRUE(Stored(window, 0, "CONVERTED").toBool());
    // This row was converted in the first run; a new run must clear that result and not carry it
    // over.
    EXPECT_FALSE(Stored(window, 1, "CONVERTED").toBool());
    EXPECT_TRUE(Stored(window, 1, "LAST_ERROR").toString().startsWith("The image was left out of Album.pdf: "))
        << Stored(window, 1, "LAST_ERROR").toString().toStdString();
    ASSERT_FALSE(prompts.Messages.empty());
    EXPECT_EQ(prompts.Messages.back().Title, "Conversion Results");
    EXPECT_EQ(prompts.LastMessage(), "1 of 2 file(s) converted, 1 failed. The combined PDF file is " +
                                         home.Path("in/Album.pdf") + ".");

    // No image can be read: no file, and no row counted as converted.
    QFile::copy(images[1], images[0] + ".bad");
    ASSERT_TRUE(QFile::remove(images[0]));
    ASSERT_TRUE(QFile::rename(images[0] + ".bad", images[0]));
    ASSERT_TRUE(QFile::remove(home.Path("in/Album.pdf")));
    window.Click("btnExecuteOperation");
    ASSERT_TRUE(WaitUntil([&] { return finished == 3; }));
    EXPECT_FALSE(QFileInfo::exists(home.Path("in/Album.pdf")));
    EXPECT_FALSE(Stored(window, 0, "CONVERTED").toBool());
    EXPECT_FALSE(Stored(window, 1, "CONVERTED").toBool());
    EXPECT_TRUE(prompts.LastMessage().startsWith("0 of 2 file(s) converted, 2 failed.")) << prompts.LastMessage().toStdString();
}

// A mixed list (a text and an office document, a picture, a damaged document,
// a PDF) run to PDF: every row tells what became of its file, the summary
// counts what the rows say, and the run leaves nothing of LibreOffice in /tmp.
TEST(BatchGuiTest, MixedListLeavesNothingInTmpAndItsSummaryMatchesItsRows)
{
    TGuiHome home(true);
    TTestPrompts prompts;
    TForm_Main window;
    QStringList inputs;
    inputs << home.Write("in/note.txt", "A line of text for the converter.\n");
    inputs << home.Write("in/report.docx", MakeDocx({"A report."}, QByteArray(), QByteArray()));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QDir().mkpath(home.Path("in"));
    ASSERT_TRUE(picture.save(home.Path("in/picture.png")));
    inputs << home.Path("in/picture.png");
    const QByteArray docx = MakeDocx({"Cut short."}, QByteArray(), QByteArray());
    // A docx is a ZIP archive, whose directory stands at the end, so the first half alone cannot
    // be opened as one.
    inputs << home.Write("in/damaged.docx", docx.left(docx.size() / 2));
    // The smallest useful PDF: a catalog, a page tree and one blank page of 200 by 200 points.
    inputs << home.Write("in/paper.pdf", MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                                                  "/Root 1 0 R"));
    window.FileList.DoAddFilesToList(inputs.join('\n'));
    window.FileListModel->Refresh();
    window.OutputShell->SetFolder(home.Path("out"));
    QDir().mkpath(home.Path("out"));
    window.OutputShell->SetFolder(home.Path("out"));
    // The run's temporary folder is one of its own here, so that what is
    // left in it is the run's (other programs share /tmp).
    QDir().mkpath(home.Path("tmp"));
    TScopedEnv tmp("TMPDIR", QFile::encodeName(home.Path("tmp")));

    int finished = 0;
    QObject::connect(&window, &TForm_Main::RunFinished, [&finished] { ++finished; });
    window.Click("btnExecuteOperation");
    // The pipe sockets of the run's LibreOffice, noted while it runs.
    QSet<QString> sockets;
    ASSERT_TRUE(WaitUntil([&] {
        // Sampled inside the wait, because the sockets can be seen only while the processes
        // holding them are alive.
        sockets += PipeSocketsOf(QFile::encodeName(home.Path("tmp")));
        return finished == 1;
    }));

    // The numbers come from the rows and are not fixed in the test, as the outcome of the office
    // formats depends on LibreOffice. With four rows converted, the expected text is "4 of 5
    // file(s) converted, 1 failed."
    int converted = 0, failed = 0;
    for (int row = 0; row < window.FileListModel->rowCount(); ++row) {
        const bool done = Stored(window, row, "CONVERTED").toBool();
        const QString output = Stored(window, row, "CONVERTED_FILE_NAME").toString();
        (done ? converted : failed) += 1;
        if (done)
            EXPECT_TRUE(ReadAll(output).startsWith("%PDF-")) << Cell(window, row, "FILE_NAME").toStdString();
        else
            EXPECT_FALSE(Stored(window, row, "LAST_ERROR").toString().isEmpty()) << Cell(window, row, "FILE_NAME").toStdString();
    }
    // Row 3 is damaged.docx. Its certain failure also guarantees that the summary takes the form
    // that names failures.
    EXPECT_FALSE(Stored(window, 3, "CONVERTED").toBool());
    EXPECT_TRUE(Stored(window, 3, "LAST_ERROR").toString().contains("The file is damaged or cannot be read."))
        << Stored(window, 3, "LAST_ERROR").toString().toStdString();
    const QString summary = QStringLiteral("%1 of %2 file(s) converted, %3 failed.").arg(converted).arg(converted + failed).arg(failed);
    EXPECT_EQ(window.AlertWindow->LastText, summary);
    EXPECT_EQ(prompts.LastMessage(), summary);

    EXPECT_EQ(StillThere(sockets), QStringList()) << sockets.size() << " sockets seen";
    // Hidden and System are included so that dot files, sockets and broken links count as
    // leftovers too.
    EXPECT_EQ(QDir(home.Path("tmp")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// Pictures become web pages that show them: the picture is in the page.
TEST(BatchGuiTest, ImagesToHTMLShowThePicture)
{
    TGuiHome home(true);
    TTestPrompts prompts;
    TForm_Main window;
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QDir().mkpath(home.Path("in"));
    ASSERT_TRUE(picture.save(home.Path("in/red.png")));
    QStringList inputs = {home.Path("in/red.png")};
    const QString tiff = QString::fromUtf8(TREVALO_CORPUS_DIR) + QStringLiteral("/images/libtiff/minisblack-1c-8b.tiff");
    // The TIFF comes from a corpus that may not be there; the test then covers the PNG alone.
    const bool haveTiff = QFileInfo::exists(tiff);
    if (haveTiff) {
        QFile::copy(tiff, home.Path("in/grey.tiff"));
        inputs << home.Path("in/grey.tiff");
    }
    window.FileList.DoAddFilesToList(inputs.join('\n'));
    window.FileListModel->Refresh();
    QDir().mkpath(home.Path("out"));
    window.OutputShell->SetFolder(home.Path("out"));
    window.Click("btnConvertToHTML");
    int finished = 0;
    QObject::connect(&window, &TForm_Main::RunFinished, [&finished] { ++finished; });
    window.Click("btnExecuteOperation");
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));
    ASSERT_TRUE(Stored(window, 0, "CONVERTED").toBool()) << Stored(window, 0, "LAST_ERROR").toString().toStdString();
    const QByteArray page = ReadAll(home.Path("out/red.html"));
    // The page must carry the PNG's bytes unchanged, as base64 in a data URI, and so needs no
    // second file beside it.
    EXPECT_TRUE(page.contains("<img src=\"data:image/png;base64," + ReadAll(home.Path("in/red.png")).toBase64() + "\""))
        << page.left(200).constData();
    if (haveTiff) {
        if (Stored(window, 1, "CONVERTED").toBool()) {
            const QByteArray grey = ReadAll(home.Path("out/grey.html"));
            const int start = grey.indexOf("data:image/png;base64,");
            ASSERT_GE(start, 0) << grey.left(200).constData();
            // 22 is the length of "data:image/png;base64,"; the data runs from there to the
            // closing quote. The check above keeps a failed search, -1, from being used as a
            // position.
            const int from = start + 22;
            const QByteArray png = QByteArray::fromBase64(grey.mid(from, grey.indexOf('"', from) - from));
            // The page holds the TIFF's picture as a PNG, so it is decoded here instead of being
            // compared with the source bytes.
            EXPECT_FALSE(QImage::fromData(png).isNull());
        } else {
            // Without LibreOffice to draw the TIFF, the row says why.
            EXPECT_FALSE(Stored(window, 1, "LAST_ERROR").toString().isEmpty());
        }
    }
}

// A name may hold a line break: whether chosen in the dialog, dropped on the
// window or dropped on the list, such a file is one row with its own name.
TEST(FileListGuiTest, ANameWithALineBreakIsOneRow)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    const QString odd = home.Write("in/two\nlines.txt", "x");
    const QString plain = home.Write("in/plain.txt", "y");
    // Makes sure that the file system took the odd name before the list is tested with it.
    ASSERT_TRUE(QFileInfo(odd).isFile());

    prompts.OpenAnswers = {{odd}};
    window.Click("btnAddFiles");
    std::unique_ptr<QMimeData> drop(UriDrop({odd, plain}));
    EXPECT_TRUE(window.DoDropFiles(drop.get()));
    std::unique_ptr<QMimeData> listDrop(UriDrop({odd}));
    window.FileListModel->dropMimeData(listDrop.get(), Qt::CopyAction, -1, 0, {});

    ASSERT_EQ(window.FileListModel->rowCount(), 4);
    QStringList paths;
    for (int row = 0; row < 4; ++row)
        paths << Stored(window, row, "FULL_PATH").toString();
    // The rows follow the order of arrival: the dialog, the two files dropped on the window, then
    // the one dropped on the list. A name split at its break would give additional rows with wrong
    // paths.
    EXPECT_EQ(paths, QStringList({odd, odd, plain, odd}));
    EXPECT_EQ(Cell(window, 0, "FILE_NAME"), "two\nlines.txt");
    EXPECT_TRUE(prompts.Messages.empty()) << prompts.LastMessage().toStdString();
}

// Files the list refuses are named to the user.
TEST(FileListGuiTest, PathsTooLongForTheListAreNamed)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    const QString ok = home.Write("in/ok.txt", "x");
    // The name alone has 304 characters, more than usual Linux file systems allow, so the file is
    // not created and the path is merely offered to the list.
    const QString tooLong = home.Path("in/" + QString(300, u'n') + ".txt");
    std::unique_ptr<QMimeData> drop(UriDrop({ok, tooLong}));
    // The drop counts as accepted although one of its two files is refused; the good one is still
    // added.
    EXPECT_TRUE(window.DoDropFiles(drop.get()));
    EXPECT_EQ(window.FileListModel->rowCount(), 1);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Title, "Files");
    EXPECT_TRUE(prompts.Messages[0].Text.startsWith("The path is too long for the file list")) << prompts.LastMessage().toStdString();
    // The message has to quote the path in full, so that the user can tell which file was left
    // out.
    EXPECT_TRUE(prompts.Messages[0].Text.contains(tooLong));
}

}  // namespace
