// The main window at the screen sizes it is made for, and its parts that
// follow the user's choices: ribbon groups in view, enabled commands looking
// enabled, whole names in the folder panes, the file list's state images and
// drop places, the child-window tabs, and a browser that cannot be started.
#include "GuiTestSupport.h"

#include "app/gui/FileListModel.h"
#include "app/gui/MainWindow.h"
#include "app/gui/Ribbon.h"

#include <QAction>
#include <QComboBox>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

using namespace trevalo;
using namespace trevalo::test;

namespace {

// The groups of the shown tab that are not wholly inside the ribbon.
QStringList GroupsOutOfView(TForm_Main& AWindow)
{
    QStringList out;
    TRibbon* ribbon = AWindow.Ribbon;
    for (QGroupBox* group : ribbon->findChildren<QGroupBox*>()) {
        if (!group->isVisible())
            continue;
        const QRect inRibbon(group->mapTo(ribbon, QPoint(0, 0)), group->size());
        // The page's scroll area shows only what lies inside its viewport.
        QWidget* viewport = group->parentWidget() ? group->parentWidget()->parentWidget() : nullptr;
        const QRect seen = viewport ? QRect(viewport->mapTo(ribbon, QPoint(0, 0)), viewport->size()) : ribbon->rect();
        if (!ribbon->rect().contains(inRibbon) || !seen.contains(inRibbon))
            out << group->objectName();
    }
    return out;
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// How far a pixmap is from grey: the mean saturation of its opaque pixels.
double Saturation(const QPixmap& APixmap)
{
    const QImage image = APixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.alpha() < 128)
                continue;
            sum += colour.hsvSaturationF();
            ++count;
        }
    return count ? sum / count : 0;
}

QStringList Names(TForm_Main& AWindow)
{
    QStringList names;
    const int column = AWindow.FileListModel->FieldColumn("FILE_NAME");
    for (int row = 0; row < AWindow.FileListModel->rowCount(); ++row)
        names << AWindow.FileListModel->index(row, column).data().toString();
    return names;
}

}  // namespace

// At 1280x720 and 1600x1000, on every tab and with each target chosen, every
// group (Start and Stop among them) is in view: groups draw narrower instead.
TEST(WindowFitTest, EveryRibbonGroupIsInViewAtEverySizeAndTarget)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.show();
    QTabBar* tabs = window.Ribbon->TabBar();
    for (const QSize size : {QSize(1280, 720), QSize(1600, 1000)}) {
        window.resize(size);
        for (const char* target : {"btnConvertPDF", "btnConvertImage", "btnConvertToHTML"}) {
            tabs->setCurrentIndex(0);
            window.Click(QString::fromLatin1(target));
            for (int tab = 0; tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                Settle();
                EXPECT_EQ(GroupsOutOfView(window), QStringList())
                    << size.width() << "x" << size.height() << " " << target << " tab " << tabs->tabText(tab).toStdString();
            }
            tabs->setCurrentIndex(0);
            Settle();
            for (const char* name : {"btnExecuteOperation", "btnCancelOperations"}) {
                QToolButton* button = window.Ribbon->Button(QString::fromLatin1(name));
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->isVisible()) << name;
                EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << name;
            }
        }
    }
    // A wide window draws every group with its captions.
    window.resize(2400, 1000);
    tabs->setCurrentIndex(0);
    Settle();
    EXPECT_TRUE(window.Ribbon->CompactGroups().isEmpty()) << window.Ribbon->CompactGroups().join(',').toStdString();
}

// The quick-access Start works and looks it: its icon is drawn in colour,
// and only the disabled state is grey.
TEST(WindowFitTest, EnabledStartLooksEnabled)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.show();
    QAction* start = window.Action("btnExecuteOperation");
    ASSERT_TRUE(start->isEnabled());
    QToolButton* quick = nullptr;
    for (QToolButton* button : window.Ribbon->QuickAccessToolbar()->findChildren<QToolButton*>())
        if (button->defaultAction() == start)
            quick = button;
    ASSERT_NE(quick, nullptr);
    EXPECT_TRUE(quick->isEnabled());
    const QPixmap normal = start->icon().pixmap(QSize(16, 16), QIcon::Normal);
    const QPixmap disabled = start->icon().pixmap(QSize(16, 16), QIcon::Disabled);
    EXPECT_GT(Saturation(normal), 0.4);
    EXPECT_LT(Saturation(disabled), Saturation(normal) / 2);
    EXPECT_GT(Saturation(window.Action("btnCancelOperations")->icon().pixmap(QSize(16, 16), QIcon::Normal)), 0.4);
}

// In the list styles each name gets the width it needs; only the icon
// styles share one cell size.
TEST(WindowFitTest, FolderPaneNamesAreNotCutShort)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.resize(1600, 1000);
    window.show();
    const QString longName = QStringLiteral("a-rather-long-file-name-for-the-pane.txt");
    home.Write("pane/a.txt", "a");
    home.Write("pane/" + longName, "b");
    TShellPane* pane = window.InputShell;
    pane->SetFolder(home.Path("pane"));
    ASSERT_TRUE(WaitUntil([&] { return pane->Model->rowCount(pane->Model->index(home.Path("pane"))) == 2; }, 10000));
    for (int style : {3, 4}) {
        pane->SetViewStyle(style);
        Settle();
        const QModelIndex item = pane->Model->index(home.Path("pane/" + longName));
        ASSERT_TRUE(item.isValid());
        const int needed = pane->FileView->fontMetrics().horizontalAdvance(longName);
        EXPECT_GE(pane->FileView->visualRect(item).width(), needed) << "style " << style;
    }
    // The folder tree shows a folder's whole name, scrolling sideways when it must.
    EXPECT_FALSE(pane->FolderTree->header()->stretchLastSection());
    EXPECT_EQ(pane->FolderTree->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
}

// Rows with an image index show the state image in the first column shown;
// dropped rows land where the placement rules say.
TEST(WindowFitTest, StateImagesAndDropPlaces)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.show();
    QStringList paths;
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt"})
        paths << home.Write(QStringLiteral("in/") + name, "x");
    window.FileList.DoAddFilesToList(paths.join('\n'));
    window.FileListModel->Refresh();
    TFileListModel* model = window.FileListModel;
    QHeaderView* header = window.dcFolderTreeList->header();
    const int first = header->logicalIndex(0);
    EXPECT_EQ(model->StateImageColumn, first);
    EXPECT_FALSE(model->index(0, first).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model->index(0, header->logicalIndex(1)).data(Qt::DecorationRole).isValid());
    // Moving another column to the front moves the image with it.
    header->moveSection(1, 0);
    EXPECT_EQ(model->StateImageColumn, header->logicalIndex(0));
    // A row whose image index is 0 shows none.
    TMemTable& table = window.FileList.QmFiles();
    ASSERT_TRUE(table.LocateRecId(model->RecIdOfRow(1)));
    table.Edit();
    table.FieldByName("IMAGE_ID").SetAsInteger(0);
    table.Post();
    model->Refresh();
    EXPECT_FALSE(model->index(1, model->StateImageColumn).data(Qt::DecorationRole).isValid());
    EXPECT_TRUE(model->index(2, model->StateImageColumn).data(Qt::DecorationRole).isValid());

    auto drop = [&](const QList<int>& ARows, int ATarget) {
        QModelIndexList indexes;
        for (int row : ARows)
            indexes << model->index(row, 0);
        std::unique_ptr<QMimeData> rows(model->mimeData(indexes));
        model->dropMimeData(rows.get(), Qt::MoveAction, -1, 0, model->index(ATarget, 0));
    };
    auto focus = [&](int ARow) {
        window.dcFolderTreeList->selectionModel()->setCurrentIndex(model->index(ARow, 0), QItemSelectionModel::NoUpdate);
    };
    // On a middle row: before it.
    focus(0);
    drop({3}, 1);
    EXPECT_EQ(Names(window), QStringList({"1.txt", "4.txt", "2.txt", "3.txt"}));
    // On the last row: after it.
    drop({0}, 3);
    EXPECT_EQ(Names(window), QStringList({"4.txt", "2.txt", "3.txt", "1.txt"}));
    // On the first row: at the beginning...
    focus(1);
    drop({2}, 0);
    EXPECT_EQ(Names(window), QStringList({"3.txt", "4.txt", "2.txt", "1.txt"}));
    // ...unless the focused row is the last one: then after it.
    focus(3);
    drop({1}, 0);
    EXPECT_EQ(Names(window), QStringList({"3.txt", "2.txt", "1.txt", "4.txt"}));
}

// Tab captions turn as the text-angle box says, and the tab navigator's
// close button shows for the modes that have it.
TEST(WindowFitTest, ChildTabCaptionsTurnAndTheNavigatorHasItsCloseButton)
{
    TGuiHome home;
    TTestPrompts prompts;
    TForm_Main window;
    window.resize(1280, 720);
    window.show();
    auto* page = new QWidget;
    window.DoShowChildWindow(page, QStringLiteral("A child window with a long caption"));
    window.DoShowChildWindow(new QWidget, QStringLiteral("Second"));
    Settle();
    QTabBar* bar = window.ChildTabBar();
    ASSERT_NE(bar, nullptr);
    // The strip may stretch its tabs along itself: a turned caption shows in
    // the tab's extent across the strip, which then holds the whole caption.
    const int caption = bar->fontMetrics().horizontalAdvance(QStringLiteral("A child window with a long caption"));
    auto across = [&] {
        QTabBar* strip = window.ChildTabBar();
        const bool side = strip->shape() == QTabBar::RoundedWest || strip->shape() == QTabBar::RoundedEast ||
                          strip->shape() == QTabBar::TriangularWest || strip->shape() == QTabBar::TriangularEast;
        return side ? strip->tabRect(0).width() : strip->tabRect(0).height();
    };
    EXPECT_LT(across(), caption);
    // Tabs at the top, 90 degrees: the caption runs along the tab's height.
    window.cbTextAngle->setCurrentIndex(1);
    window.cbTextAngleChange(1);
    Settle();
    EXPECT_TRUE(window.FTabTextRotated);
    EXPECT_FALSE(window.FTabTextTopToBottom);
    EXPECT_GE(across(), caption);
    // Back to 0: level again.
    window.cbTextAngle->setCurrentIndex(0);
    window.cbTextAngleChange(0);
    Settle();
    EXPECT_LT(across(), caption);
    // Tabs on the left with 0: turned (the side strip's own way); with 90: level.
    window.cbTabPosition->setCurrentIndex(2);
    window.cbTabPositionChange(2);
    Settle();
    EXPECT_TRUE(window.FTabTextRotated);
    EXPECT_LT(across(), caption);
    window.cbTextAngle->setCurrentIndex(2);
    window.cbTextAngleChange(2);
    Settle();
    EXPECT_FALSE(window.FTabTextRotated);
    EXPECT_GE(across(), caption);
    window.cbTabPosition->setCurrentIndex(0);
    window.cbTabPositionChange(0);

    auto* navigator = window.findChild<QToolButton*>(QStringLiteral("TabNavigatorClose"));
    ASSERT_NE(navigator, nullptr);
    for (const auto& [tag, shown] : {std::pair{1, false}, std::pair{2, false}, std::pair{3, false},
                                     std::pair{4, true}, std::pair{5, true}, std::pair{6, true}}) {
        window.btnNoneClick(tag);
        Settle();
        EXPECT_EQ(navigator->isVisible(), shown) << "tag " << tag;
    }
    // It closes the active child window.
    window.btnNoneClick(5);
    Settle();
    const qsizetype before = window.psTabMDIManager->subWindowList().size();
    navigator->click();
    ASSERT_TRUE(WaitUntil([&] { return window.psTabMDIManager->subWindowList().size() == before - 1; }, 5000));
}

// An opener that finds no browser is reported as such, not taken for one
// that opened the page.
TEST(WindowFitTest, OpeningAPageWithoutABrowserFails)
{
    TGuiHome home;
    const QString bin = home.Path("bin");
    QDir().mkpath(bin);
    auto opener = [&](int AExitCode) {
        QFile script(bin + "/xdg-open");
        script.remove();
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit " + QByteArray::number(AExitCode) + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    TScopedEnv path("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    TUserPrompts prompts;
    const QUrl page = QUrl::fromLocalFile(home.Path("page.html"));
    opener(3);
    EXPECT_FALSE(prompts.OpenUrl(page));
    opener(0);
    EXPECT_TRUE(prompts.OpenUrl(page));

    // The Help command says so when no browser opened its page.
    opener(3);
    SetPrompts(nullptr);
    {
        struct TNoBrowser : TTestPrompts {
            bool OpenUrl(const QUrl& AUrl) override { return TUserPrompts::OpenUrl(AUrl); }
        } answers;
        TForm_Main window;
        EXPECT_FALSE(window.DoShowHelp());
        ASSERT_FALSE(answers.Messages.empty());
        EXPECT_EQ(answers.Messages.back().Title, "Help");
        EXPECT_TRUE(answers.LastMessage().startsWith("No browser could open the help page")) << answers.LastMessage().toStdString();
    }
}
