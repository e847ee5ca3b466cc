#include "GuiTestSupport.h"

#include "app/gui/FileListModel.h"
#include "app/gui/LayoutStore.h"
#include "app/gui/MainWindow.h"
#include "app/gui/Ribbon.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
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

const QStringList LayoutFiles = {"bmgrstn.cfg", "tlststn.cfg", "prstrstn.cfg"};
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
    EXPECT_EQ(tabs, QStringList({"Convert Files", "PDF Tools", "View", "Help"}));
    EXPECT_EQ(window.Ribbon->TabBar()->currentIndex(), 0);
    for (const char* name : {"btnAddFiles", "btnExecuteOperation", "btnCancelOperations", "btnEncryptPDF",
                             "btnDecryptPDF", "btnSetPDFPassword", "btnPDFSecurityInfo", "btnExtractMetadata",
                             "btnPDF_ConvOptions", "btnHTML_ConvOptions", "btnImageConvOptions"})
        EXPECT_NE(window.Action(name), nullptr) << name;
    EXPECT_FALSE(window.Action("btnCancelOperations")->isEnabled());
    EXPECT_TRUE(window.dcFolderTreeList->isVisible());
    EXPECT_TRUE(window.InputShell->isVisible());
    EXPECT_TRUE(window.OutputShell->isVisible());
    EXPECT_EQ(window.AColorSchemeName, "Office2010Blue");
    EXPECT_EQ(window.btnConversionFormatText->text(), "Convert file(s) to Acrobat PDF");
    EXPECT_TRUE(window.InputPanelCaption().startsWith("Input Files - Path: "));
    EXPECT_TRUE(window.OutputPanelCaption().endsWith("My File Conversions"));
    // No "about.txt" beside the test program: the About text is empty and the start went on.
    EXPECT_TRUE(window.AboutText.isEmpty());
    window.Click("btnExtractPDFText");
    EXPECT_EQ(prompts.LastMessage(), "Option unavailable in this version.");
}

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
        EXPECT_FALSE(window.FConfigurationExists);
        EXPECT_FALSE(window.FUserBarLayoutLoaded);
        EXPECT_FALSE(window.FUserListLayoutLoaded);
        // Toggles, panels and the column layout as a user leaves them.
        window.Click("btnShowGridHorzLines");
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
        expectedSizes = window.HorizontalSplitter->sizes();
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
    EXPECT_EQ(again.dcFolderTreeList->property("GridLines").toString(), "Horizontal");
    EXPECT_TRUE(again.Action("btnSaveToDirectory")->isChecked());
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
    ASSERT_TRUE(saved.LoadFromFile(home.ConfigFolder() + "prstrstn.cfg"));
    EXPECT_EQ(saved.IntValue("IntputFolderPanel.Width", -1), expectedSizes[0]);
    EXPECT_EQ(saved.IntValue("InputFilesDockPanel.Width", -1), expectedSizes[1]);
    again.resize(1200, 700);
    again.show();
    EXPECT_EQ(again.HorizontalSplitter->sizes(), expectedSizes);
}

TEST(MainWindowTest, UnreadableLayoutFilesCountAsAbsent)
{
    TGuiHome home;
    TTestPrompts prompts;
    for (const QString& name : LayoutFiles)
        home.Write("data/Trevalo/AppData/" + name, QByteArray("\x00\xff garbage\n=\n", 14));
    TForm_Main window;
    EXPECT_FALSE(window.FConfigurationExists);
    EXPECT_FALSE(window.FUserBarLayoutLoaded);
    EXPECT_FALSE(window.FUserListLayoutLoaded);
    EXPECT_TRUE(window.Action("btnConvertPDF")->isChecked());
    EXPECT_EQ(window.AColorSchemeName, "Office2010Blue");
}

TEST(MainWindowTest, RestoreCommandsAskFirstAndNoLeavesTheLayout)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.Click("btnShowGridVertLines");
    window.Click("btnConvertImage");
    const int column = window.FileListModel->FieldColumn("FILE_NAME");
    window.dcFolderTreeList->header()->setSectionHidden(column, true);

    for (const char* command : {"btnRestoreBarManager", "btnRestoreFileTreeList", "btnRestoreProperties"})
        window.Click(command);
    ASSERT_EQ(prompts.Questions.size(), 3u);
    EXPECT_EQ(prompts.Questions[0].Title, "Restore Settings");
    EXPECT_EQ(prompts.Questions[2].Text, "Would you like to restore the default application settings and properties?");
    EXPECT_TRUE(window.Action("btnShowGridVertLines")->isChecked());
    EXPECT_TRUE(window.Action("btnConvertImage")->isChecked());
    EXPECT_TRUE(window.dcFolderTreeList->header()->isSectionHidden(column));

    prompts.YesNoAnswers = {true, true};
    window.Click("btnRestoreFileTreeList");
    window.Click("btnRestoreProperties");
    EXPECT_FALSE(window.dcFolderTreeList->header()->isSectionHidden(column));
    EXPECT_FALSE(window.Action("btnShowGridVertLines")->isChecked());
    EXPECT_TRUE(window.Action("btnConvertPDF")->isChecked());
    EXPECT_EQ(window.FGlobalCommandType, TCommandType::TPDFExport);
}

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
    const TCase cases[] = {
        {{"btnConvertImage"}, TCommandType::TImageExport, "Convert file(s) to Image Format: PNG"},
        {{"btnConvertToHTML"}, TCommandType::THTMLExport, "Convert file(s) to HTML"},
        {{"btnSplitPDFFile"}, TCommandType::TPDFSplitFile, "Convert file(s) to Acrobat PDF"},
        {{"btnSplitPDFFile", "btnMergePDF_ConvFiles"}, TCommandType::TPDFMultiExport, "Convert file(s) to Acrobat PDF"},
        {{"btnMergePDF_ConvFiles", "btnImagesToPDF"}, TCommandType::TPDFMergeImagesToPDF, "Convert file(s) to Acrobat PDF"},
        {{"btnConvertToHTML", "btnConvertPDF"}, TCommandType::TPDFExport, "Convert file(s) to Acrobat PDF"},
    };
    for (const TCase& c : cases) {
        for (const QString& click : c.Clicks)
            window.Click(click);
        EXPECT_EQ(window.FGlobalCommandType, c.Kind) << c.Clicks.join(',').toStdString();
        EXPECT_EQ(window.btnConversionFormatText->text(), c.Caption) << c.Clicks.join(',').toStdString();
    }
    // A target other than PDF releases the PDF group.
    window.Click("btnImagesToPDF");
    window.Click("btnConvertImage");
    EXPECT_FALSE(window.Action("btnImagesToPDF")->isChecked());

    // JPEG 2000 rewrites the image option file and the caption.
    window.btnImageFormatChange("FI_JPEG2000");
    EXPECT_EQ(window.btnConversionFormatText->text(), "Convert file(s) to Image Format: JPEG 2000");
    const QByteArray options = ReadAll(home.Path("data/Trevalo/AppData/") + TdmCommonData::ImageOptionsFile);
    EXPECT_TRUE(options.contains("outputid FI_JPEG2000")) << options.constData();
}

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
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "New Folder (2)");
    editor->setText("Reports");
    emit list->itemDelegate()->commitData(editor);
    emit list->itemDelegate()->closeEditor(editor);
    EXPECT_TRUE(QFileInfo(folder + "/Reports").isDir());
    EXPECT_FALSE(QFileInfo::exists(folder + "/New Folder (2)"));
    EXPECT_EQ(list->indexWidget(window.OutputShell->Model->index(folder + "/Reports")), nullptr);
    window.OutputShell->DoBrowseParent();
    EXPECT_EQ(window.OutputShell->Folder(), home.Path());
    EXPECT_TRUE(window.OutputPanelCaption().startsWith("Output Files - Path: "));
    window.Click("btnHelp");
    EXPECT_EQ(prompts.LastMessage(), "Help Clicked!");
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
    for (const TAngleCase& c : {TAngleCase{0, 0, QTabWidget::North, false, true}, {0, 1, QTabWidget::North, true, false},
                                {1, 2, QTabWidget::South, true, true}, {2, 0, QTabWidget::West, true, true},
                                {3, 1, QTabWidget::East, false, false}}) {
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
    for (const TCloseCase& c : {TCloseCase{"btnActiveTabOnly", TMode::ActiveTab, false, 1},
                                {"btnAllVisibleTabs", TMode::AllTabs, false, 3},
                                {"btnNone", TMode::None, true, 0},
                                {"btnTabNavigatorActiveTab", TMode::ActiveTab, true, 1},
                                {"btnTabNavigatorAllTabs", TMode::AllTabs, true, 3},
                                {"btnTabNavigator", TMode::None, true, 0}}) {
        window.Click(QString::fromLatin1(c.Button));
        EXPECT_EQ(window.FTabCloseButtons, c.Mode) << c.Button;
        EXPECT_EQ(window.FTabNavigatorCloseButton, c.Navigator) << c.Button;
        EXPECT_EQ(area->tabsClosable(), c.Mode != TMode::None) << c.Button;
        EXPECT_EQ(visibleButtons(), c.Visible) << c.Button;
    }
    // The active-tab button follows the active child.
    window.Click("btnActiveTabOnly");
    area->setActiveSubWindow(children[0]);
    EXPECT_EQ(visibleButtons(), 1);
    QWidget* firstButton = bar->tabButton(0, QTabBar::RightSide) ? bar->tabButton(0, QTabBar::RightSide)
                                                                  : bar->tabButton(0, QTabBar::LeftSide);
    ASSERT_NE(firstButton, nullptr);
    EXPECT_TRUE(firstButton->isVisibleTo(bar));

    // A closed child leaves the list.
    delete children[2];
    WaitUntil([&] { return window.cbWindowList->count() == 2; }, 5000);
    EXPECT_EQ(window.cbWindowList->count(), 2);
}

TEST(MainWindowTest, RecentFilesFollowTheSavedList)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.Click("btnSaveFileList");
    EXPECT_EQ(prompts.LastMessage(), "The file list is empty.");
    const QString input = home.Write("in/a.txt", "text");
    window.FileList.DoAddFilesToList(input);
    window.FileListModel->Refresh();
    const QString list = home.Documents() + "list.dat";
    prompts.SaveAnswers = {list, list};
    window.Click("btnSaveFileList");
    window.Click("btnSaveFileList");
    EXPECT_EQ(window.Ribbon->RecentFiles(), QStringList{list});
    EXPECT_EQ(window.Ribbon->DocumentName, "list.dat");
    window.FileList.DoClearRows();
    prompts.OpenAnswers = {{list}};
    window.Click("btnOpenFileList");
    EXPECT_EQ(window.FileListModel->rowCount(), 1);
}

}  // namespace
