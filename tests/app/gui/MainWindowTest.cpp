/*
 * Builds the real main window in a temporary home, works it by button name and checks its actions,
 * captions, pane sizes and stored files. Several tests build a second window in the same home
 * after closing the first, because closing writes the user's layout and construction reads it.
 * Where Qt does its work through posted events, such as layout and deletion, the tests run the
 * event loop before they look. Signals that Qt sends only for user actions are emitted by hand.
 */
#include "GuiTestSupport.h"

#include "app/core/BatchRun.h"

#include "app/gui/FileListModel.h"
#include "app/gui/LayoutStore.h"
#include "app/gui/MainWindow.h"
#include "app/gui/OptionForms.h"
#include "app/gui/PDFForms.h"
#include "app/gui/ProgressForm.h"
#include "app/gui/Ribbon.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QToolButton>
#include <QGuiApplication>
#include <QScreen>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QFileSystemModel>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTabBar>
#include <QTreeView>

using namespace trevalo;
using namespace trevalo::test;

namespace {

// Written when a window is closed; their presence is what the next start reports as an existing
// configuration.
const QStringList LayoutFiles = {"bmgrstn.cfg", "tlststn.cfg", "prstrstn.cfg"};
// Written by the first start itself, and not counted as the user's own layout.
const QStringList DefaultFiles = {"dftbmgr.cfg", "dftlst.cfg", "dfstrstn.cfg"};

TEST(MainWindowTest, ShowsRibbonPanesAndFileList)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.show();
    QStringList tabs;
    for (int i = 0; i < window.Ribbon->TabBar()->count(); ++i)
        tabs << window.Ribbon->TabBar()->tabText(i);
    // The order is part of the check: other code here selects the View tab by its index, 2.
    EXPECT_EQ(tabs, QStringList({"Convert Files", "PDF Tools", "View", "Help"}));
    EXPECT_EQ(window.Ribbon->TabBar()->currentIndex(), 0);
    for (const char* name : {"btnAddFiles", "btnExecuteOperation", "btnCancelOperations", "btnEncryptPDF",
                             "btnDecryptPDF", "btnSetPDFPassword", "btnPDFSecurityInfo", "btnExtractMetadata",
                             "btnPDF_ConvOptions", "btnHTML_ConvOptions", "btnImageConvOptions"})
        EXPECT_NE(window.Action(name), nullptr) << name;
    // No conversion is running, so there is nothing to cancel.
    EXPECT_FALSE(window.Action("btnCancelOperations")->isEnabled());
    EXPECT_TRUE(window.dcFolderTreeList->isVisible());
    EXPECT_TRUE(window.InputShell->isVisible());
    EXPECT_TRUE(window.OutputShell->isVisible());
    EXPECT_EQ(window.AColorSchemeName, "Office2010Blue");
    EXPECT_EQ(window.btnConversionFormatText->text(), "Convert file(s) to Acrobat PDF");
    EXPECT_TRUE(window.InputPanelCaption().startsWith("Input Files - Path: "));
    EXPECT_TRUE(window.OutputPanelCaption().endsWith("My File Conversions"));
    // No "about.txt" beside the test program: the built-in About text serves.
    EXPECT_TRUE(window.AboutText.startsWith("Trevalo - Omnara Converter")) << window.AboutText.toStdString();
    // A command without a function still answers with a message, so the click is not silently
    // lost.
    window.Click("btnExtractPDFText");
    EXPECT_EQ(prompts.LastMessage(), "Option unavailable in this version.");
}

// The first window lives in an inner block, so it is closed and destroyed before the second is
// built. The two share nothing but the home, and whatever the second window shows must have come
// from the stored files.
TEST(MainWindowTest, FirstStartWritesDefaultsAndSecondStartRestoresTheUserLayout)
{
    TGuiHome home;
    TTestPrompts prompts;
    QString hiddenColumnField = "FOLDER_PATH";
    int hiddenColumn = -1;
    QList<int> expectedSizes;
    {
        TForm_Main window;
        for (const QString& name : DefaultFiles)
            EXPECT_TRUE(QFileInfo::exists(home.ConfigFolder() + name)) << name.toStdString();
        // The default files were just written, yet these three flags stay false: they tell whether
        // the user's own files were found.
        EXPECT_FALSE(window.FConfigurationExists);
        EXPECT_FALSE(window.FUserBarLayoutLoaded);
        EXPECT_FALSE(window.FUserListLayoutLoaded);
        // Toggles, panels and the column layout as a user leaves them.
        window.Click("btnShowGridHorzLines");
        // Each choice differs from a fresh start, so a setting that failed to load would show its
        // default in the second window and be noticed.
        window.Click("btnSaveToDirectory");
        window.Click("btnConvertToHTML");
        window.Click("btnBelowRibbon");
        window.Click("btnSilverScheme");
        window.Ribbon->TabBar()->setCurrentIndex(2);
        hiddenColumn = window.FileListModel->FieldColumn(hiddenColumnField);
        window.dcFolderTreeList->header()->setSectionHidden(hiddenColumn, true);
        window.resize(1200, 700);
        window.show();
        window.HorizontalSplitter->setSizes({111, 555, 222, 133});
        // The widths are read back instead of taken from the call above. The four numbers add up
        // to 1021, the window is 1200 wide, and a splitter shares out the difference in
        // proportion.
        expectedSizes = window.HorizontalSplitter->sizes();
        // Closing is what writes the user's layout files. A refused close would leave nothing to
        // restore, so the test stops here in that case.
        ASSERT_TRUE(window.close());
        for (const QString& name : LayoutFiles)
            EXPECT_TRUE(QFileInfo::exists(home.ConfigFolder() + name)) << name.toStdString();
    }
    TForm_Main again;
    EXPECT_TRUE(again.FConfigurationExists);
    EXPECT_TRUE(again.FUserBarLayoutLoaded);
    EXPECT_TRUE(again.FUserListLayoutLoaded);
    EXPECT_TRUE(again.Action("btnShowGridHorzLines")->isChecked());
    EXPECT_FALSE(again.Action("btnShowGridVertLines")->isChecked());
    // The grid keeps both line toggles in one property; with the horizontal one alone switched on
    // its value is "Horizontal".
    EXPECT_EQ(again.dcFolderTreeList->property("GridLines").toString(), "Horizontal");
    EXPECT_TRUE(again.Action("btnSaveToDirectory")->isChecked());
    // The format buttons exclude each other, so the stored HTML choice must also release the PDF
    // button that a fresh window has checked.
    EXPECT_TRUE(again.Action("btnConvertToHTML")->isChecked());
    EXPECT_FALSE(again.Action("btnConvertPDF")->isChecked());
    EXPECT_EQ(again.FGlobalCommandType, TCommandType::THTMLExport);
    EXPECT_EQ(again.btnConversionFormatText->text(), "Convert file(s) to HTML");
    EXPECT_TRUE(again.Ribbon->QuickAccessBelow());
    EXPECT_EQ(again.AColorSchemeName, "Silver");
    EXPECT_EQ(again.Ribbon->TabBar()->currentIndex(), 2);
    EXPECT_TRUE(again.dcFolderTreeList->header()->isSectionHidden(hiddenColumn));
    // The stored widths come back as they were saved.
    TLayoutStore saved("stored properties");
    // Reads the file directly, so an error in saving can be told from an error in restoring.
    ASSERT_TRUE(saved.LoadFromFile(home.ConfigFolder() + "prstrstn.cfg"));
    // The key has to be spelled exactly as the program stores it, including the extra letter. The
    // default of -1 can be no real width, so a missing key fails the check.
    EXPECT_EQ(saved.IntValue("IntputFolderPanel.Width", -1), expectedSizes[0]);
    EXPECT_EQ(saved.IntValue("InputFilesDockPanel.Width", -1), expectedSizes[1]);
    // The window gets the size it had when the widths were saved; at another size the splitter
    // would scale them and they could not be compared exactly.
    again.resize(1200, 700);
    again.show();
    EXPECT_EQ(again.HorizontalSplitter->sizes(), expectedSizes);
}

TEST(MainWindowTest, UnreadableLayoutFilesCountAsAbsent)
{
    TGuiHome home;
    TTestPrompts prompts;
    // The content starts with a zero byte, so its length is given explicitly; taken as a C string
    // it would be empty.
    for (const QString& name : LayoutFiles)
        home.Write("data/Trevalo/AppData/" + name, QByteArray("\x00\xff garbage\n=\n", 14));
    TForm_Main window;
    EXPECT_FALSE(window.FConfigurationExists);
    EXPECT_FALSE(window.FUserBarLayoutLoaded);
    EXPECT_FALSE(window.FUserListLayoutLoaded);
    // A rejected file must leave the window with its defaults, here the PDF target and the blue
    // scheme, instead of half-applied settings.
    EXPECT_TRUE(window.Action("btnConvertPDF")->isChecked());
    EXPECT_EQ(window.AColorSchemeName, "Office2010Blue");
}

// The layout is first changed in three places: a grid line toggle, the output format and a hidden
// column. The same three are then checked after "No" and again after "Yes".
TEST(MainWindowTest, RestoreCommandsAskFirstAndNoLeavesTheLayout)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.Click("btnShowGridVertLines");
    window.Click("btnConvertImage");
    const int column = window.FileListModel->FieldColumn("FILE_NAME");
    window.dcFolderTreeList->header()->setSectionHidden(column, true);

    // No answers are queued, so each of the three questions is answered with "No".
    for (const char* command : {"btnRestoreBarManager", "btnRestoreFileTreeList", "btnRestoreProperties"})
        window.Click(command);
    // The test stops if the count is wrong, because the entries are read by index below.
    ASSERT_EQ(prompts.Questions.size(), 3u);
    EXPECT_EQ(prompts.Questions[0].Title, "Restore Settings");
    EXPECT_EQ(prompts.Questions[2].Text, "Would you like to restore the default application settings and properties?");
    EXPECT_TRUE(window.Action("btnShowGridVertLines")->isChecked());
    EXPECT_TRUE(window.Action("btnConvertImage")->isChecked());
    EXPECT_TRUE(window.dcFolderTreeList->header()->isSectionHidden(column));

    // One answer for each of the two commands that follow. A command that asked twice would use up
    // the other's answer and leave the second one with "No".
    prompts.YesNoAnswers = {true, true};
    window.Click("btnRestoreFileTreeList");
    window.Click("btnRestoreProperties");
    EXPECT_FALSE(window.dcFolderTreeList->header()->isSectionHidden(column));
    EXPECT_FALSE(window.Action("btnShowGridVertLines")->isChecked());
    EXPECT_TRUE(window.Action("btnConvertPDF")->isChecked());
    EXPECT_EQ(window.FGlobalCommandType, TCommandType::TPDFExport);
}

// The caption is the same for the PDF kinds, so FGlobalCommandType is the value that tells a
// split, a merge and a plain export apart.
TEST(MainWindowTest, TargetButtonsSetTheKindOfRunAndTheCaption)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    struct TCase {
        QStringList Clicks;
        TCommandType Kind;
        QString Caption;
    };
    // One window runs these cases in order, and each starts from the toggles the case before left
    // behind. Moving or inserting a case can therefore change what a later one starts from. The
    // last one checks that PDF can be chosen again after HTML.
    const TCase cases[] = {
        {{"btnConvertImage"}, TCommandType::TImageExport, "Convert file(s) to Image Format: PNG"},
        {{"btnConvertToHTML"}, TCommandType::THTMLExport, "Convert file(s) to HTML"},
        {{"btnSplitPDFFile"}, TCommandType::TPDFSplitFile, "Convert file(s) to Acrobat PDF"},
        {{"btnSplitPDFFile", "btnMergePDF_ConvFiles"}, TCommandType::TPDFMultiExport, "Convert file(s) to Acrobat PDF"},
        {{"btnMergePDF_ConvFiles", "btnImagesToPDF"}, TCommandType::TPDFMergeImagesToPDF, "Convert file(s) to Acrobat PDF"},
        {{"btnConvertToHTML", "btnConvertPDF"}, TCommandType::TPDFExport, "Convert file(s) to Acrobat PDF"},
    };
    // The clicks of a case are made in the order listed, and the outcome is checked after the last
    // one. The joined button names in the message show which case failed.
    for (const TCase& c : cases) {
        for (const QString& click : c.Clicks)
            window.Click(click);
        EXPECT_EQ(window.FGlobalCommandType, c.Kind) << c.Clicks.join(',').toStdString();
        EXPECT_EQ(window.btnConversionFormatText->text(), c.Caption) << c.Clicks.join(',').toStdString();
    }
    // A target other than PDF releases the PDF group.
    window.Click("btnImagesToPDF");
    // The PDF button is pressed just before, so this click has something to release.
    window.Click("btnConvertImage");
    EXPECT_FALSE(window.Action("btnImagesToPDF")->isChecked());

    // JPEG 2000 rewrites the image option file and the caption.
    window.btnImageFormatChange("FI_JPEG2000");
    EXPECT_EQ(window.btnConversionFormatText->text(), "Convert file(s) to Image Format: JPEG 2000");
    // The file is read while the window is still open, so the change has to be on disk at once and
    // not only after closing.
    const QByteArray options = ReadAll(home.Path("data/Trevalo/AppData/") + TdmCommonData::ImageOptionsFile);
    EXPECT_TRUE(options.contains("outputid FI_JPEG2000")) << options.constData();
}

// "New Folder" and "New Folder (1)" are already taken, so the search for a free name has to arrive
// at "New Folder (2)". The test then goes on to rename that folder and to move up one level.
TEST(MainWindowTest, NewFolderTakesTheFirstFreeName)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    const QString folder = home.Path("shell");
    QDir().mkpath(folder + "/New Folder");
    QDir().mkpath(folder + "/New Folder (1)");
    home.Write("shell/other.txt", "");
    window.OutputShell->SetFolder(folder);
    EXPECT_EQ(window.OutputShell->DoNewFolder(), folder + "/New Folder (2)");
    EXPECT_TRUE(QFileInfo(folder + "/New Folder (2)").isDir());
    // The new folder's caption is open for editing; a new name renames it.
    QListView* list = window.OutputShell->FileView;
    auto* editor = qobject_cast<QLineEdit*>(list->indexWidget(window.OutputShell->Model->index(folder + "/New Folder (2)")));
    // indexWidget returns null for an item that is not being edited, so this proves that the
    // editor was opened by DoNewFolder itself.
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "New Folder (2)");
    editor->setText("Reports");
    // These are the signals a delegate sends when the user finishes editing. The commit comes
    // first, since it takes the text from the editor and closing ends the edit.
    emit list->itemDelegate()->commitData(editor);
    emit list->itemDelegate()->closeEditor(editor);
    EXPECT_TRUE(QFileInfo(folder + "/Reports").isDir());
    EXPECT_FALSE(QFileInfo::exists(folder + "/New Folder (2)"));
    // No editor may be left on the renamed item, which also shows that the model knows it by its
    // new path.
    EXPECT_EQ(list->indexWidget(window.OutputShell->Model->index(folder + "/Reports")), nullptr);
    window.OutputShell->DoBrowseParent();
    // Path() without an argument ends in a slash, so the folder reported after moving up must end
    // in one too, although SetFolder was given a path without it.
    EXPECT_EQ(window.OutputShell->Folder(), home.Path());
    EXPECT_TRUE(window.OutputPanelCaption().startsWith("Output Files - Path: "));
}

TEST(MainWindowTest, ChildWindowTabsAndWindowList)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.show();
    QMdiArea* area = window.psTabMDIManager;
    QList<QMdiSubWindow*> children;
    for (const char* title : {"first", "second", "third"}) {
        auto* page = new QWidget;
        page->setWindowTitle(QString::fromLatin1(title));
        // The children are added to the area directly and not through the window's own method, so
        // the window list has to follow the area.
        children << area->addSubWindow(page);
        children.back()->show();
    }
    area->setActiveSubWindow(children[1]);
    QStringList entries;
    for (int i = 0; i < window.cbWindowList->count(); ++i)
        entries << window.cbWindowList->itemText(i);
    EXPECT_EQ(entries, QStringList({"first", "second", "third"}));
    EXPECT_EQ(window.cbWindowList->currentIndex(), 1);
    // Choosing an entry shows that child.
    children[2]->showMinimized();
    // A combo box sends activated for a user's choice and not for setCurrentIndex, so the signal
    // is emitted here. The child was minimised first, so the handler has to bring it back and make
    // it active.
    emit window.cbWindowList->activated(2);
    EXPECT_EQ(area->activeSubWindow(), children[2]);
    EXPECT_EQ(window.cbWindowList->currentIndex(), 2);

    // Tab position and text angle.
    struct TAngleCase {
        int Position;
        int Angle;
        QTabWidget::TabPosition Expected;
        bool Rotated;
        bool TopToBottom;
    };
    // The same angle setting has a different outcome by side. Angle 0 leaves the text unrotated at
    // the top but rotates it on the left, and angle 1 rotates it at the top but not on the right.
    // The flags must be worked out from both boxes together.
    for (const TAngleCase& c : {TAngleCase{0, 0, QTabWidget::North, false, true}, {0, 1, QTabWidget::North, true, false},
                                {1, 2, QTabWidget::South, true, true}, {2, 0, QTabWidget::West, true, true},
                                {3, 1, QTabWidget::East, false, false}}) {
        // Both boxes are set in each round, the angle first, and the flags are checked after the
        // second handler has run. What the previous round left does not matter then.
        window.cbTextAngle->setCurrentIndex(c.Angle);
        emit window.cbTextAngle->activated(c.Angle);
        window.cbTabPosition->setCurrentIndex(c.Position);
        emit window.cbTabPosition->activated(c.Position);
        EXPECT_EQ(area->tabPosition(), c.Expected) << c.Position;
        EXPECT_EQ(window.FTabTextRotated, c.Rotated) << c.Position << ' ' << c.Angle;
        EXPECT_EQ(window.FTabTextTopToBottom, c.TopToBottom) << c.Position << ' ' << c.Angle;
    }

    // Close buttons by the six buttons.
    auto* bar = area->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // The style decides on which side of a tab the close button sits, so both sides are looked at.
    // isVisibleTo(bar) asks whether a button would show within the bar, whatever the state of the
    // windows around it.
    auto visibleButtons = [bar] {
        int n = 0;
        for (int i = 0; i < bar->count(); ++i)
            for (QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide})
                if (QWidget* button = bar->tabButton(i, side))
                    n += button->isVisibleTo(bar) ? 1 : 0;
        return n;
    };
    using TMode = TForm_Main::TTabCloseButtons;
    struct TCloseCase {
        const char* Button;
        TMode Mode;
        bool Navigator;
        int Visible;
    };
    // With three children the number of buttons is 0, 1 or 3 for none, the active tab or all tabs.
    // The navigator's own close button is a separate flag, so the same tab mode occurs with it on
    // and off.
    for (const TCloseCase& c : {TCloseCase{"btnActiveTabOnly", TMode::ActiveTab, false, 1},
                                {"btnAllVisibleTabs", TMode::AllTabs, false, 3},
                                {"btnNone", TMode::None, true, 0},
                                {"btnTabNavigatorActiveTab", TMode::ActiveTab, true, 1},
                                {"btnTabNavigatorAllTabs", TMode::AllTabs, true, 3},
                                {"btnTabNavigator", TMode::None, true, 0}}) {
        window.Click(QString::fromLatin1(c.Button));
        EXPECT_EQ(window.FTabCloseButtons, c.Mode) << c.Button;
        EXPECT_EQ(window.FTabNavigatorCloseButton, c.Navigator) << c.Button;
        // The area's flag is on for the active-tab mode as well as for all tabs, so the count
        // below is needed to tell those two apart.
        EXPECT_EQ(area->tabsClosable(), c.Mode != TMode::None) << c.Button;
        EXPECT_EQ(visibleButtons(), c.Visible) << c.Button;
    }
    // The active-tab button follows the active child.
    window.Click("btnActiveTabOnly");
    // Tab 0 was not the active one before this call, so the single button has to move to it. The
    // total must stay at 1, which shows that the old tab's button was hidden.
    area->setActiveSubWindow(children[0]);
    EXPECT_EQ(visibleButtons(), 1);
    QWidget* firstButton = bar->tabButton(0, QTabBar::RightSide) ? bar->tabButton(0, QTabBar::RightSide)
                                                                  : bar->tabButton(0, QTabBar::LeftSide);
    ASSERT_NE(firstButton, nullptr);
    EXPECT_TRUE(firstButton->isVisibleTo(bar));

    // A closed child leaves the list.
    delete children[2];
    // The list may catch up only when events are handled, so the test waits for it, for five
    // seconds at most.
    WaitUntil([&] { return window.cbWindowList->count() == 2; }, 5000);
    EXPECT_EQ(window.cbWindowList->count(), 2);
}

TEST(MainWindowTest, RecentFilesFollowTheSavedList)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    // Nothing is listed yet, so the command has to stop with a message before it asks for a file
    // name.
    window.Click("btnSaveFileList");
    EXPECT_EQ(prompts.LastMessage(), "The file list is empty.");
    const QString input = home.Write("in/a.txt", "text");
    window.FileList.DoAddFilesToList(input);
    window.FileListModel->Refresh();
    const QString list = home.Documents() + "list.dat";
    // Two saves follow and each takes one answer. Both name the same file, and the recent list
    // must hold it once and not twice.
    prompts.SaveAnswers = {list, list};
    window.Click("btnSaveFileList");
    window.Click("btnSaveFileList");
    EXPECT_EQ(window.Ribbon->RecentFiles(), QStringList{list});
    EXPECT_EQ(window.Ribbon->DocumentName, "list.dat");
    // The rows are cleared first, so the single row counted at the end can only have come from the
    // file.
    window.FileList.DoClearRows();
    prompts.OpenAnswers = {{list}};
    window.Click("btnOpenFileList");
    EXPECT_EQ(window.FileListModel->rowCount(), 1);
}

TEST(MainWindowTest, PanesKeepTheirHeightsFromStartToStart)
{
    TGuiHome home;
    TTestPrompts prompts;
    // Builds and shows a window with one child in it. A positive ABottom sets the bottom panel to
    // that height; 0 leaves it as the stored layout gave it. The events in between let the layout
    // settle before the sizes are read.
    auto start = [](int ABottom) {
        auto window = std::make_unique<TForm_Main>();
        window->resize(1200, 760);
        window->show();
        QCoreApplication::processEvents();
        // The bottom panel's stored height is the one it has with child windows.
        window->DoShowChildWindow(new QWidget, QStringLiteral("child"));
        QCoreApplication::processEvents();
        if (ABottom > 0) {
            // The total stays the same, so the splitter has nothing to redistribute: with 700 in
            // all and 220 wanted, the sizes become 480 and 220.
            const QList<int> sizes = window->VerticalSplitter->sizes();
            window->VerticalSplitter->setSizes({sizes[0] + sizes[1] - ABottom, ABottom});
        }
        return window;
    };
    // The limits are far below normal heights; they catch a pane that has collapsed, not a small
    // shift. The casts give the list one common pointer type.
    auto expectPanesShown = [](TForm_Main& AWindow, const char* AWhen) {
        for (QWidget* pane : {static_cast<QWidget*>(AWindow.InputShell), static_cast<QWidget*>(AWindow.dcFolderTreeList),
                              static_cast<QWidget*>(AWindow.OutputShell)})
            EXPECT_GT(pane->height(), 150) << AWhen << ": " << pane->objectName().toStdString();
        EXPECT_GT(AWindow.psTabMDIManager->height(), 40) << AWhen;
    };
    {
        auto first = start(220);
        expectPanesShown(*first, "first start");
        ASSERT_TRUE(first->close());
    }
    // The second and third starts read the saved layouts.
    for (const char* when : {"second start", "third start"}) {
        // Nothing is set by hand in these two rounds, and each one saves on closing what it has
        // loaded. Going round twice shows that the height does not creep from start to start.
        auto again = start(0);
        expectPanesShown(*again, when);
        // Two pixels either way are allowed for rounding in the layout.
        EXPECT_NEAR(again->VerticalSplitter->sizes().value(1), 220, 2) << when;
        ASSERT_TRUE(again->close());
    }
    // A height saved from a broken layout leaves the panes above a third of the window.
    TLayoutStore saved("stored properties");
    ASSERT_TRUE(saved.LoadFromFile(home.ConfigFolder() + "prstrstn.cfg"));
    // One value is changed in an otherwise good file, so the rest of it still loads. 5000 is far
    // more than the window's height of 760.
    saved.SetInt("BottomPanel.Height", 5000);
    ASSERT_TRUE(saved.SaveToFile(home.ConfigFolder() + "prstrstn.cfg"));
    auto broken = start(0);
    expectPanesShown(*broken, "after a broken layout");
    const QList<int> sizes = broken->VerticalSplitter->sizes();
    // The upper part must have at least a third, with room for rounding: of 690 in all it needs
    // 229, since 229 * 3 = 687 = 690 - 3.
    EXPECT_GE(sizes.value(0) * 3, sizes.value(0) + sizes.value(1) - 3);
}

// The window as a start shows it: maximised on the screen, the panes sharing
// its width, and no empty child-window area while there are no child windows.
TEST(MainWindowTest, TheWindowFillsTheScreenAndTheChildAreaShowsOnlyWithChildren)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.DoShowMaximized();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The check for a window manager that did not maximise runs a moment later.
    QElapsedTimer waited;
    waited.start();
    // The condition is the passing of time itself, so the event loop keeps running for 400
    // milliseconds and a delayed check inside the window gets its turn.
    WaitUntil([&] { return waited.elapsed() > 400; });
    // (A frame, where the platform draws one, takes a few pixels.)
    EXPECT_NEAR(window.width(), area.width(), 8);
    EXPECT_NEAR(window.height(), area.height(), 8);
    EXPECT_TRUE(window.isMaximized());
    // The size the window returns to when it is no longer maximised is four fifths of the screen:
    // 1600 by 800 for a screen of 2000 by 1000.
    EXPECT_EQ(window.normalGeometry().size(), area.size() * 4 / 5);
    const QList<int> widths = window.HorizontalSplitter->sizes();
    ASSERT_EQ(widths.size(), 4);
    const int total = widths[0] + widths[1] + widths[2] + widths[3];
    // Each of these three panes gets at least a tenth of the width, and the file list, pane 1, at
    // most half. For a total of 1200 that means 120 or more, and 601 or less with the rounding
    // allowance.
    for (int pane : {0, 2, 3})
        EXPECT_GE(widths[pane] * 10, total) << "pane " << pane << ": " << widths[pane] << " of " << total;
    EXPECT_LE(widths[1] * 2, total + 2);

    // No child windows: the bottom panel is the progress row, the panes take the rest.
    auto bottom = [&] { return window.VerticalSplitter->sizes().value(1); };
    EXPECT_FALSE(window.psTabMDIManager->isVisible());
    // Without children the bottom panel may be little taller than the progress bar; the 20 pixels
    // leave room for margins.
    EXPECT_LE(bottom(), window.ProgressBar->height() + 20);
    // Kept to show later that closing the last child gives the panes exactly their former height
    // back.
    const int panes = window.InputShell->height();
    auto* child = window.DoShowChildWindow(new QWidget, QStringLiteral("child"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.psTabMDIManager->isVisible());
    // No height has been chosen by the user yet, so the first child has to open with a usable
    // default.
    EXPECT_GE(bottom(), 300);
    EXPECT_LT(window.InputShell->height(), panes);
    // The height the user gives it comes back with the next child.
    const QList<int> sizes = window.VerticalSplitter->sizes();
    // Moves the divider as a user would, keeping the total. These 250 pixels have to survive the
    // time in which the area is hidden.
    window.VerticalSplitter->setSizes({sizes[0] + sizes[1] - 250, 250});
    child->close();
    // Closing deletes the child through a deferred event, which is sent here explicitly so that
    // the area can notice that it is empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WaitUntil([&] { return !window.psTabMDIManager->isVisible(); }, 5000);
    EXPECT_FALSE(window.psTabMDIManager->isVisible());
    EXPECT_LE(bottom(), window.ProgressBar->height() + 20);
    EXPECT_EQ(window.InputShell->height(), panes);
    window.DoShowChildWindow(new QWidget, QStringLiteral("again"));
    QCoreApplication::processEvents();
    // Neither the default height nor the height of the bare progress row may replace the one
    // chosen before.
    EXPECT_NEAR(bottom(), 250, 2);
}

TEST(MainWindowTest, TheImageFormatBoxFollowsTheImageOptionSet)
{
    TGuiHome home;
    TTestPrompts prompts;
    {
        TForm_Main window;
        // Posted as the image option form posts it.
        TMemTable& options = window.dmCommonData.QmImageOptions;
        // The record is changed in the order the data set needs: Edit, the field, then Post. The
        // box is not touched, so its new value must come from the option set.
        options.Edit();
        options.FieldByName("outputid").SetAsString("FI_JPEG");
        options.Post();
        EXPECT_EQ(window.btnImageFormat->currentData().toString(), "FI_JPEG");
        // The format's number must follow as well as the box. In this test FI_JPEG goes with 4 and
        // FI_TIFF with 1.
        EXPECT_EQ(window.FImageOutputFormat, 4);
        ASSERT_TRUE(window.close());
    }
    // The next start shows what the option set writes, whatever the box held.
    TForm_Main again;
    // The second window gets no choice of format here, so the box must have been filled from the
    // stored option set.
    EXPECT_EQ(again.btnImageFormat->currentData().toString(), "FI_JPEG");
    EXPECT_EQ(GetRunExtension(TCommandType::TImageExport, again.FImageOutputFormat, ""), ".jpg");
    again.Click("btnConvertImage");
    EXPECT_EQ(again.btnConversionFormatText->text(), "Convert file(s) to Image Format: JPEG");
    // A reset of the option set is another way for the format to change, and it has to reach both
    // the box and the extension used for a run.
    again.dmCommonData.DoResetImageOptions();
    EXPECT_EQ(again.btnImageFormat->currentData().toString(), "FI_PNG");
    EXPECT_EQ(GetRunExtension(TCommandType::TImageExport, again.FImageOutputFormat, ""), ".png");
    // Restoring the application settings keeps the box on the set's format.
    again.btnImageFormatChange("FI_TIFF");
    // The "Yes" lets the restore really run. TIFF differs from the PNG that a reset of the options
    // gives, so the box would betray a format that was reset along with the settings.
    prompts.YesNoAnswers = {true};
    again.Click("btnRestoreProperties");
    EXPECT_EQ(again.btnImageFormat->currentData().toString(), "FI_TIFF");
    EXPECT_EQ(again.FImageOutputFormat, 1);
}

TEST(MainWindowTest, DisabledCommandsLookDisabledInEveryScheme)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.show();
    QToolButton* stop = window.Ribbon->Button("btnCancelOperations");
    ASSERT_NE(stop, nullptr);
    // The test relies on this button being disabled while nothing runs; it switches the button on
    // for a moment below and off again.
    ASSERT_FALSE(stop->isEnabled());
    for (const QString& scheme : ColorSchemeNames()) {
        window.DoSetColorScheme(scheme);
        const QPalette palette = stop->palette();
        // Colours that differ in the palette do not prove a visible difference, because a style
        // sheet or the icon can override them. The drawn pixels are therefore compared as well.
        EXPECT_NE(palette.color(QPalette::Disabled, QPalette::ButtonText), palette.color(QPalette::Active, QPalette::ButtonText))
            << scheme.toStdString();
        EXPECT_NE(palette.color(QPalette::Disabled, QPalette::WindowText), palette.color(QPalette::Active, QPalette::WindowText))
            << scheme.toStdString();
        // The disabled button is drawn differently from the same button enabled.
        const QImage disabled = stop->grab().toImage();
        // Enabled for one picture and then disabled again, so the next scheme starts from the same
        // state.
        stop->setEnabled(true);
        const QImage enabled = stop->grab().toImage();
        stop->setEnabled(false);
        EXPECT_NE(disabled, enabled) << scheme.toStdString();
    }
}

TEST(MainWindowTest, SetPasswordsAreShownUntilCleared)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.show();
    EXPECT_FALSE(window.PasswordNotice->isVisible());
    // Fills in the form and presses its own OK button, so the form's checks and handlers run as
    // for a user. The form's result is returned in place of the one a modal run would have given.
    prompts.OnExec = [](QDialog& ADialog) {
        auto* form = qobject_cast<TForm_PDF_Security*>(&ADialog);
        EXPECT_NE(form, nullptr);
        form->edPassword->setText("user");
        form->edOwnerPassword->setText("owner");
        form->btnOk->click();
        return form->result();
    };
    window.Click("btnSetPDFPassword");
    EXPECT_TRUE(window.OutputsEncrypted());
    EXPECT_TRUE(window.PasswordNotice->isVisible());
    EXPECT_TRUE(window.lbPasswordNotice->text().contains("encrypted"));
    auto* clear = window.PasswordNotice->findChild<QPushButton*>("btnClearPasswords");
    ASSERT_NE(clear, nullptr);
    // Clearing has to reach three places: the form's fields, the password held by the window and
    // the flag that one is set. Otherwise the notice would vanish while outputs were still
    // encrypted.
    clear->click();
    EXPECT_FALSE(window.PasswordNotice->isVisible());
    EXPECT_TRUE(window.Form_PDF_Security->edPassword->text().isEmpty());
    EXPECT_TRUE(window.FCurrentPDFOwnerPassword.isEmpty());
    EXPECT_FALSE(window.FPasswordSet);
    // An owner password alone is shown too; the reset command clears it.
    window.Form_PDF_Security->edOwnerPassword->setText("owner");
    // The text was set in the form without accepting it, so the notice has to follow the field
    // itself and not just the OK button.
    EXPECT_TRUE(window.PasswordNotice->isVisible());
    window.Click("btnResetPDFPassword");
    EXPECT_FALSE(window.PasswordNotice->isVisible());
}

TEST(MainWindowTest, AddingAFolderShowsHowFarItHasCome)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.show();
    for (int i = 1; i <= 4; ++i)
        home.Write(QStringLiteral("in/f%1.txt").arg(i), "text");
    QStringList captions;
    QList<int> values;
    QStringList forms;
    // The window's own handler is kept and called first by the replacement, so the label, the bar
    // and the form already show the new step when they are read.
    const auto shown = window.FileList.OnAddProgress;
    window.FileList.OnAddProgress = [&](int AIndex, int ATotal) {
        if (shown)
            shown(AIndex, ATotal);
        captions << window.lbProgress->text();
        values << window.ProgressBar->value();
        // Notes the form's text while it can be seen and the word "hidden" otherwise, so one list
        // shows both what it said and when it went.
        forms << (window.Form_Msg->isVisible() ? window.Form_Msg->lbMessage->text() : QString("hidden"));
    };
    // The folder dialog takes its answer from this queue and uses the first entry of the list.
    prompts.OpenAnswers = {{home.Path("in")}};
    window.Click("btnAddFolder");
    EXPECT_EQ(window.FileListModel->rowCount(), 4);
    // Four files give five calls: one for each file, and a last one that puts the caption and the
    // bar back to rest.
    EXPECT_EQ(captions, QStringList({"Files (1 of 4):", "Files (2 of 4):", "Files (3 of 4):", "Files (4 of 4):", "Progress:"}));
    EXPECT_EQ(values, QList<int>({1, 2, 3, 4, 0}));
    // The progress form shows the same while the rows are added, and goes.
    EXPECT_EQ(forms, QStringList({"Files (1 of 4):", "Files (2 of 4):", "Files (3 of 4):", "Files (4 of 4):", "hidden"}));
    EXPECT_EQ(window.Form_Msg->ProgressBar->value(), 0);
}

TEST(MainWindowTest, HelpAndAboutShowTextsOfOurOwn)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.Click("btnHelp");
    // Checked before the first entry is read by index.
    ASSERT_EQ(prompts.OpenedUrls.size(), 1u);
    EXPECT_TRUE(prompts.Messages.empty()) << prompts.LastMessage().toStdString();
    const QString page = prompts.OpenedUrls[0].toLocalFile();
    EXPECT_EQ(page, TForm_Main::HelpPageFileName());
    // The page lies below the data folder of the temporary home, so it is written by the program
    // at run time and needs no installed copy.
    EXPECT_TRUE(page.startsWith(home.Path("data/")));
    const QByteArray html = ReadAll(page);
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(html.contains("Create Single PDF File"));
    window.Click("btnAbout");
    EXPECT_EQ(prompts.Messages.back().Title, "About");
    EXPECT_TRUE(prompts.LastMessage().startsWith("Trevalo - Omnara Converter"));
    // F1 opens the same page; a web command opens its page.
    window.DoShowHelp();
    // The direct call must lead to the same file as the button did, and not to a second copy under
    // another name.
    EXPECT_EQ(prompts.OpenedUrls.back().toLocalFile(), page);
    window.Click("actSupport");
    EXPECT_EQ(prompts.OpenedUrls.back().scheme(), "https");
}

TEST(MainWindowTest, RibbonAndPanesCarryThemeIcons)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    // Wide enough for every group's captions.
    window.show();
    window.resize(2400, 1000);
    // A resize posts layout events, and handling those can post more, so several rounds are run
    // before the button styles are read.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    for (const char* name : {"btnAddFiles", "btnAddFolder", "btnRemoveFiles", "btnSaveFileList", "btnOpenFileList",
                             "btnExecuteOperation", "btnCancelOperations", "btnEncryptPDF", "btnDecryptPDF",
                             "btnSetPDFPassword", "btnHelp", "btnAbout"}) {
        EXPECT_FALSE(window.Action(name)->icon().isNull()) << name;
        // From the desktop's icon theme, by a freedesktop name; Start and Stop
        // are drawn in colour by the program.
        if (QByteArray(name) != "btnExecuteOperation" && QByteArray(name) != "btnCancelOperations")
            EXPECT_FALSE(window.Action(name)->icon().name().isEmpty()) << name;
        // Text beside the icon is expected at this width; the window was made this wide because
        // the ribbon needs room for its captions.
        EXPECT_EQ(window.Ribbon->Button(name)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << name;
    }
    EXPECT_FALSE(window.windowIcon().isNull());
    // This button belongs to the pane and not to the ribbon, so it is looked up by object name
    // instead of through Action.
    auto* up = window.InputShell->findChild<QToolButton*>("InputFileListUp");
    ASSERT_NE(up, nullptr);
    EXPECT_FALSE(up->icon().isNull());
}

// Monochrome theme icons are drawn in the text colour of a dark scheme and are
// the theme's own again in a light one; they keep their names.
TEST(MainWindowTest, MonochromeIconsStayVisibleInTheBlackScheme)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    // Gives the mean lightness, from 0 to 1, of the pixels that are at least half opaque, so soft
    // edges do not count. An icon without such pixels gives -1, which cannot be confused with
    // black.
    auto lightness = [](const QIcon& AIcon) {
        const QImage image = AIcon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
        double sum = 0;
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() >= 128) {
                    sum += image.pixelColor(x, y).lightnessF();
                    ++opaque;
                }
        return opaque ? sum / opaque : -1.0;
    };
    window.DoSetColorScheme("Office2010Blue");
    QMap<QString, QString> names;
    QStringList dark;
    for (const char* name : {"btnCheckAll", "btnUnCheckAll", "btnUnSelectAll", "btnDoNotConvertPDFFiles", "btnExtractPagesByRange",
                             "btnCancelOperations", "btnAddFiles", "btnRemoveFiles", "btnSelectAll"}) {
        QAction* action = window.Action(name);
        ASSERT_NE(action, nullptr) << name;
        names[name] = action->icon().name();
        // Keeps the icons that are dark in the light scheme, since those would vanish on a dark
        // ribbon. Coloured, light and empty icons drop out, so the list depends on the icon theme
        // in use.
        if (lightness(action->icon()) >= 0 && lightness(action->icon()) < 0.4)
            dark << name;
    }
    // With an empty list the loops below would check nothing and the test would still pass.
    ASSERT_FALSE(dark.isEmpty()) << "no dark monochrome icon among the checked commands";
    window.DoSetColorScheme("Office2010Black");
    for (const QString& name : dark) {
        // The limits of 0.4 and 0.6 leave a gap, so an icon has to change clearly from dark to
        // light and not merely by a shade.
        EXPECT_GT(lightness(window.Action(name)->icon()), 0.6) << name.toStdString();
        EXPECT_EQ(window.Action(name)->icon().name(), names[name]) << name.toStdString();
    }
    window.DoSetColorScheme("Silver");
    // The limit is the one the icons were chosen by, so each has to be back on its dark side after
    // the change to a light scheme.
    for (const QString& name : dark)
        EXPECT_LT(lightness(window.Action(name)->icon()), 0.4) << name.toStdString();
}

TEST(MainWindowTest, DeleteKeyDoesNothingAndOnlyOpenAndSaveHaveKeys)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.show();
    QStringList paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        paths << home.Write(QStringLiteral("in/") + name, "text");
    // Several files are handed over as one string with a line break between the paths.
    window.FileList.DoAddFilesToList(paths.join('\n'));
    window.FileListModel->Refresh();
    auto names = [&] {
        QStringList list;
        const int column = window.FileListModel->FieldColumn("FILE_NAME");
        for (int row = 0; row < window.FileListModel->rowCount(); ++row)
            list << window.FileListModel->index(row, column).data().toString();
        return list;
    };
    auto pressDelete = [&] {
        // The event goes straight to the list, so the result does not depend on which widget has
        // the focus.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(window.dcFolderTreeList, &press);
    };
    // Nothing selected: the remove command asks nothing and removes nothing.
    window.Click("btnRemoveFiles");
    // Without a selection there is nothing to confirm, so even the question must not appear.
    EXPECT_TRUE(prompts.Questions.empty());
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "c.txt"}));

    // The Delete key has no command: with a row selected and "Yes" ready,
    // nothing is asked and nothing goes.
    prompts.YesNoAnswers = {true};
    // Selects the middle row, so that a removal would change the list of names in a way the
    // comparison cannot miss.
    window.dcFolderTreeList->selectionModel()->select(window.FileListModel->index(1, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    pressDelete();
    EXPECT_TRUE(prompts.Questions.empty());
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "c.txt"}));

    for (const auto& [name, key] : {std::pair{"btnOpenFileList", QKeySequence::Open},
                                    std::pair{"btnSaveFileList", QKeySequence::Save}}) {
        QAction* action = window.Action(name);
        EXPECT_EQ(action->shortcut(), QKeySequence(key)) << name;
        // A shortcut works through the widgets its action was added to. Being on the window
        // itself, it does not depend on which ribbon tab is shown.
        EXPECT_TRUE(window.actions().contains(action)) << name;
    }
    // No key adds files.
    EXPECT_TRUE(window.Action("btnAddFiles")->shortcut().isEmpty());
    // Goes through all actions below the window, so the usual key for "New" cannot have been given
    // to another command either.
    for (QAction* action : window.findChildren<QAction*>())
        EXPECT_NE(action->shortcut(), QKeySequence(QKeySequence::New)) << action->objectName().toStdString();
}

TEST(MainWindowTest, ImageSizeSpinStepsByHundredAndGroupsDigits)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    TForm_Options form(window.dmCommonData, TOptionSet::Image, &window);
    auto* spin = qobject_cast<TNumberSpinBox*>(form.Grid->Editor("graphicwidth"));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->maximum(), 9600);
    // The separator depends on the locale, so it is fixed here; elsewhere 1200 could be shown with
    // a point or a space.
    spin->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    spin->setValue(1200);
    EXPECT_EQ(spin->text(), "1,200");
    QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    // One Page Up adds a hundred, from 1200 to 1300.
    QApplication::sendEvent(spin, &pageUp);
    EXPECT_EQ(spin->value(), 1300);
    EXPECT_EQ(spin->valueFromText("2,500"), 2500);
    QString typed = "9,601";
    int position = 0;
    // 9601 is one above the maximum. Intermediate and not Invalid means that the text may stand
    // while the user is still typing.
    EXPECT_EQ(spin->validate(typed, position), QValidator::Intermediate);
    spin->setValue(9550);
    // A full step would lead to 9650, so the value has to stop at the maximum of 9600.
    QApplication::sendEvent(spin, &pageUp);
    EXPECT_EQ(spin->value(), 9600);
}

TEST(MainWindowTest, ShellPaneViewStylesThumbnailsAndDetails)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.resize(1200, 760);
    window.show();
    // Wider than high, so the longer side is known: scaled to 256 the picture is 256 by 192, and
    // scaled to 96 it is 96 by 72.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QDir().mkpath(home.Path("pics"));
    const QString photo = home.Path("pics/photo.png");
    ASSERT_TRUE(picture.save(photo));
    const QString note = home.Write("pics/note.txt", "text");
    TShellPane* pane = window.InputShell;
    pane->SetFolder(home.Path("pics"));
    // The file system model reads folders in the background, so its rows arrive some time after
    // SetFolder. Both files must be there before thumbnails and selections are tried.
    ASSERT_TRUE(WaitUntil([&] { return pane->Model->rowCount(pane->Model->index(home.Path("pics"))) == 2; }, 10000));
    auto* delegate = qobject_cast<TThumbnailDelegate*>(pane->FileView->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    struct TCase {
        const char* Button;
        int Style;
        int IconSize;
        int Thumbnail;
        bool Details;
    };
    // The style number is the button's place in this list. Only the two largest sizes have
    // thumbnails, the others 0, and only the last style swaps the icon view for the details view.
    for (const TCase& c : {TCase{"btnExtraLargeIcons", 0, 256, 256, false}, {"btnIcons", 1, 96, 96, false},
                           {"btnMediumIcons", 2, 48, 0, false}, {"btnSmallIconsView", 3, 16, 0, false},
                           {"btnListView", 4, 16, 0, false}, {"btnReportView", 5, 16, 0, true}}) {
        SCOPED_TRACE(c.Button);
        window.Click(c.Button);
        EXPECT_EQ(pane->ViewStyle(), c.Style);
        EXPECT_EQ(pane->ThumbnailSize(), c.Thumbnail);
        EXPECT_EQ(pane->FileView->iconSize(), QSize(c.IconSize, c.IconSize));
        EXPECT_EQ(pane->FileView->viewMode(), c.Style <= 2 ? QListView::IconMode : QListView::ListMode);
        EXPECT_EQ(pane->FileDetails->isVisible(), c.Details);
        EXPECT_EQ(pane->FileView->isVisible(), !c.Details);
        const QPixmap thumbnail = delegate->Thumbnail(photo);
        if (c.Thumbnail > 0) {
            ASSERT_FALSE(thumbnail.isNull());
            EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), c.Thumbnail);
            // A pixel near the corner has to show the picture's own colour, so a generic file icon
            // or a border would not pass.
            EXPECT_EQ(thumbnail.toImage().pixelColor(2, 2), QColor(Qt::blue));
        } else {
            EXPECT_TRUE(thumbnail.isNull());
        }
        // A text file has no picture to scale down, so it must give none even in the styles with
        // thumbnails.
        EXPECT_TRUE(delegate->Thumbnail(note).isNull());
    }
    // The details view has the columns of a details view.
    int columns = 0;
    for (int c = 0; c < pane->Model->columnCount(); ++c)
        columns += pane->FileDetails->isColumnHidden(c) ? 0 : 1;
    EXPECT_GE(columns, 4);
    // The status line shows the item's icon, the name and the type.
    pane->FileView->selectionModel()->select(pane->Model->index(photo), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(pane->StatusText().startsWith("photo.png"));
    EXPECT_FALSE(pane->StatusIcon->pixmap().isNull());
    // The view styles and thumbnail options are stored.
    window.Click("btnOutLargeIcons");
    ASSERT_TRUE(window.close());
    TLayoutStore saved("stored properties");
    ASSERT_TRUE(saved.LoadFromFile(home.ConfigFolder() + "prstrstn.cfg"));
    // The loop above ended with the details view, so style 5 is what the input pane stores.
    EXPECT_EQ(saved.IntValue("InputFileList.ViewStyle", -1), 5);
    // The two panes are stored separately: large icons in the output pane give 96x96, and the
    // input pane's details view, without thumbnails, gives 0x0.
    EXPECT_EQ(saved.Value("OutputFileList.ThumbnailOptions"), "96x96");
    EXPECT_EQ(saved.Value("InputFileList.ThumbnailOptions"), "0x0");
    EXPECT_GT(saved.IntValue("InputFileList.Width", -1), 0);
    TForm_Main again;
    EXPECT_EQ(again.InputShell->ViewStyle(), 5);
    EXPECT_EQ(again.OutputShell->ThumbnailSize(), 96);
    EXPECT_TRUE(again.Action("btnOutLargeIcons")->isChecked());
}

TEST(MainWindowTest, ChildWindowCommandsArrangeRealChildren)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.resize(1200, 900);
    window.show();
    // Gives the child area enough height for three windows to be arranged with a visible size.
    window.VerticalSplitter->setSizes({400, 500});
    QCoreApplication::processEvents();
    QMdiArea* area = window.psTabMDIManager;
    QList<QMdiSubWindow*> children;
    for (const char* title : {"one", "two", "three"}) {
        auto* page = new QWidget;
        page->setWindowTitle(QString::fromLatin1(title));
        children << window.DoShowChildWindow(page, QString::fromLatin1(title));
    }
    QCoreApplication::processEvents();
    window.Click("btnTileVertical");
    QCoreApplication::processEvents();
    // The children are placed within the viewport, so its rectangle is the measure for full height
    // and full width below.
    const QRect space = area->viewport()->rect();
    // Tiling needs free windows, so the command has to leave the tabbed view and release its
    // button as well.
    EXPECT_FALSE(window.Action("btnTabbedView")->isChecked());
    EXPECT_EQ(area->viewMode(), QMdiArea::SubWindowView);
    for (int i = 0; i < 3; ++i) {
        // Tiled vertically, each child takes the full height and they stand from left to right in
        // the order they were opened. The horizontal tiling below is the same with the directions
        // exchanged.
        EXPECT_EQ(children[i]->geometry().top(), 0) << i;
        EXPECT_EQ(children[i]->geometry().height(), space.height()) << i;
        if (i > 0)
            EXPECT_GT(children[i]->geometry().left(), children[i - 1]->geometry().left());
    }
    window.Click("btnTileHorizontal");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(children[i]->geometry().left(), 0) << i;
        EXPECT_EQ(children[i]->geometry().width(), space.width()) << i;
        if (i > 0)
            EXPECT_GT(children[i]->geometry().top(), children[i - 1]->geometry().top());
    }
    window.Click("btnCascade");
    EXPECT_LT(children[0]->geometry().top(), children[2]->geometry().top());
    window.Click("btnMinimizeAll");
    for (QMdiSubWindow* child : children)
        EXPECT_TRUE(child->isMinimized());
    window.Click("btnArrangeIcons");
    for (int i = 0; i < 3; ++i) {
        // Both values come from QRect, which counts the last pixel row as inside, so they can be
        // compared directly.
        EXPECT_EQ(children[i]->geometry().bottom(), space.bottom()) << i;
        if (i > 0)
            EXPECT_GT(children[i]->geometry().left(), children[i - 1]->geometry().left());
    }
    // The tabbed view comes back with its button.
    window.Click("btnTabbedView");
    EXPECT_EQ(area->viewMode(), QMdiArea::TabbedView);
    window.Click("btnCloseAllWindows");
    // The list must be empty as soon as the command returns, since no events are run in between.
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

TEST(MainWindowTest, RibbonFrameSwitchAndSkinGallery)
{
    TGuiHome home;
    TTestPrompts prompts;
    {
        TForm_Main window;
        EXPECT_EQ(window.Ribbon->Group("grpSkins")->title(), "Skins");
        auto* caption = window.findChild<QLabel*>("SkinGalleryCaption");
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), "Change Skin");
        auto* gallery = window.findChild<QComboBox*>("SkinGallery");
        ASSERT_NE(gallery, nullptr);
        // The place of the scheme is looked up by name, so the order of the gallery does not
        // matter. The signal is emitted because changing the index from code would not count as a
        // user's choice.
        emit gallery->activated(gallery->findText("Office2010Black"));
        EXPECT_EQ(window.AColorSchemeName, "Office2010Black");

        EXPECT_TRUE(window.Action("btnRibbonFrame")->isChecked());
        EXPECT_TRUE(window.Action("btnShowApplicationButton")->isEnabled());
        // Switching the frame off takes the application button with it: the command that shows the
        // button and the button itself are both disabled.
        window.Click("btnRibbonFrame");
        EXPECT_FALSE(window.FSupportNonClientDrawing);
        EXPECT_FALSE(window.Action("btnShowApplicationButton")->isEnabled());
        EXPECT_FALSE(window.Ribbon->ApplicationButton()->isEnabled());
        ASSERT_TRUE(window.close());
    }
    TLayoutStore saved("stored properties");
    ASSERT_TRUE(saved.LoadFromFile(home.ConfigFolder() + "prstrstn.cfg"));
    // The default passed is true, so a missing key fails here instead of looking like a stored
    // "off".
    EXPECT_FALSE(saved.BoolValue("Ribbon.SupportNonClientDrawing", true));
    TForm_Main again;
    EXPECT_FALSE(again.Action("btnRibbonFrame")->isChecked());
    // The dependent command must be disabled by loading the setting too, not just by a click on
    // the frame button.
    EXPECT_FALSE(again.Action("btnShowApplicationButton")->isEnabled());
}

TEST(MainWindowTest, BackstageViewOfThe2010StyleHasAboutAndHelpPages)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.resize(1000, 700);
    window.show();
    // Other styles open the application menu.
    window.Ribbon->SetRibbonStyle(2);
    EXPECT_EQ(window.Ribbon->ApplicationButton()->menu(), window.Ribbon->ApplicationMenu());
    window.Ribbon->SetRibbonStyle(1);
    // A tool button with a menu would open that menu, so it has to be removed for the click to
    // reach the backstage view.
    EXPECT_EQ(window.Ribbon->ApplicationButton()->menu(), nullptr);
    window.Ribbon->ApplicationButton()->click();
    TBackstageView* backstage = window.Backstage;
    ASSERT_TRUE(backstage->isVisible());
    // The view lies over the whole central area and is not a window of its own.
    EXPECT_EQ(backstage->geometry(), window.centralWidget()->rect());
    EXPECT_EQ(backstage->CurrentPage(), TBackstageView::HelpPage);
    // Help links: the help page and the web pages.
    auto* contents = backstage->findChild<QAbstractButton*>("actHelpContents");
    ASSERT_NE(contents, nullptr);
    contents->click();
    ASSERT_EQ(prompts.OpenedUrls.size(), 1u);
    EXPECT_EQ(prompts.OpenedUrls[0].toLocalFile(), TForm_Main::HelpPageFileName());
    // Following the link closes the view, so it is opened again below for the next page.
    EXPECT_FALSE(backstage->isVisible());
    window.DoShowBackstage(TBackstageView::AboutPage);
    auto* support = backstage->findChild<QAbstractButton*>("actSupport");
    ASSERT_NE(support, nullptr);
    support->click();
    EXPECT_EQ(prompts.OpenedUrls.back().scheme(), "https");
    // About: the text, the separator and the logo, with margins scaled to the screen.
    EXPECT_EQ(backstage->CurrentPage(), TBackstageView::AboutPage);
    EXPECT_EQ(backstage->AboutMemo->toPlainText(), window.AboutText);
    EXPECT_TRUE(backstage->AboutMemo->isReadOnly());
    EXPECT_FALSE(backstage->Logo->pixmap().isNull());
    // The margins grow with the screen's resolution: at 120 dots per inch 8 becomes 10, and 10
    // becomes 12.5, which is rounded to 13.
    EXPECT_EQ(backstage->SmallMargin(), qRound(8 * backstage->logicalDpiX() / 96.0));
    EXPECT_EQ(backstage->LargeMargin(), qRound(10 * backstage->logicalDpiX() / 96.0));
    // Back leaves it.
    emit backstage->Commands->itemClicked(backstage->Commands->item(0));
    EXPECT_FALSE(backstage->isVisible());
}

}  // namespace
