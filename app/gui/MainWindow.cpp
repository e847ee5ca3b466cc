#include "app/gui/MainWindow.h"

#include "app/core/FileTypeProcessor.h"
#include "app/core/FileSummary.h"
#include "app/core/Folders.h"
#include "app/core/PDFTools.h"
#include "app/core/PathUtils.h"
#include "app/gui/Backstage.h"
#include "app/gui/FileListModel.h"
#include "app/gui/GridCommands.h"
#include "app/gui/PDFForms.h"
#include "app/gui/ProgressForm.h"
#include "app/gui/Ribbon.h"
#include "app/gui/UserPrompts.h"
#include "pdf/engine/TZembra.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QDialog>
#include <QFrame>
#include <QImageReader>
#include <QStackedWidget>
#include <QKeyEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPixmap>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionTab>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

// The built-in help page and About text (a resource of this library).
static void InitHelpResources()
{
    Q_INIT_RESOURCE(help);
}

namespace trevalo {

namespace {

const QString BarLayoutFile = QStringLiteral("bmgrstn.cfg");
const QString ListLayoutFile = QStringLiteral("tlststn.cfg");
const QString PropertiesFile = QStringLiteral("prstrstn.cfg");
const QString DefaultBarLayoutFile = QStringLiteral("dftbmgr.cfg");
const QString DefaultListLayoutFile = QStringLiteral("dftlst.cfg");
const QString DefaultPropertiesFile = QStringLiteral("dfstrstn.cfg");
const QString PDFFilesTitle = QStringLiteral("PDF Files");
// The bottom panel's designed height and the least height of a pane.
constexpr int DesignedBottomHeight = 140;
constexpr int MinimumPaneHeight = 60;

struct TImageFormat {
    const char* Value;
    const char* Caption;
};
const TImageFormat ImageFormats[] = {
    {"FI_PNG", " PNG"}, {"FI_TIFF", " TIFF"}, {"FI_BMP", " BMP"},
    {"FI_GIF", " GIF"}, {"FI_JPEG", " JPEG"}, {"FI_JPEG2000", " JPEG 2000"},
};

class TCursorGuard {
public:
    TCursorGuard() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorGuard() { QApplication::restoreOverrideCursor(); }
};

// The columns the file list shows as designed; the others wait in the column chooser.
const char* const DesignedColumns[] = {"FILE_NAME", "CONVERT_FILE", "FILE_SIZE", "FILE_DISPLAY_ENGINE",
                                       "FOLDER_PATH", "CONVERTED", "CONVERTED_FILE_NAME", "LAST_ERROR",
                                       "PASSWORD_PROTECTED", "USER_PASSWORD", "OWNER_PASSWORD"};

}  // namespace

// ---------------------------------------------------------------------------

TAlertWindow::TAlertWindow(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("AlertWindow"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    FTitle = new QLabel(this);
    QFont font = FTitle->font();
    font.setBold(true);
    FTitle->setFont(font);
    FText = new QLabel(this);
    layout->addWidget(FTitle);
    layout->addWidget(FText);
    FHide = new QTimer(this);
    FHide->setSingleShot(true);
    FHide->setInterval(5000);
    connect(FHide, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void TAlertWindow::Show(const QString& ATitle, const QString& AText)
{
    LastTitle = ATitle;
    LastText = AText;
    FTitle->setText(ATitle);
    FText->setText(AText);
    adjustSize();
    if (QWidget* parent = parentWidget())
        move(parent->width() - width() - 16, parent->height() - height() - 16);
    raise();
    show();
    FHide->start();
}

// ---------------------------------------------------------------------------

TBreadcrumb::TBreadcrumb(QWidget* AParent) : QWidget(AParent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    // A long path does not widen the pane: the first folders give way.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TBreadcrumb::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    FitButtons();
}

void TBreadcrumb::FitButtons()
{
    // The last folders stay; leading ones hide while the row does not fit.
    const QList<QToolButton*> buttons = findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    int room = width();
    for (int i = static_cast<int>(buttons.size()) - 1; i >= 0; --i) {
        room -= buttons[i]->sizeHint().width();
        buttons[i]->setVisible(room >= 0 || i == buttons.size() - 1);
    }
}

void TBreadcrumb::SetPath(const QString& APath)
{
    FPath = APath;
    QLayout* layout = this->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList parts = QDir::cleanPath(APath).split(u'/', Qt::SkipEmptyParts);
    QString path;
    auto addButton = [&](const QString& AText, const QString& ATarget) {
        auto* button = new QToolButton(this);
        button->setText(AText);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, ATarget] { emit PathChosen(ATarget); });
        static_cast<QHBoxLayout*>(layout)->addWidget(button);
    };
    addButton(QStringLiteral("/"), QStringLiteral("/"));
    for (const QString& part : parts) {
        path += u'/' + part;
        addButton(part + QStringLiteral(" >"), path);
    }
    static_cast<QHBoxLayout*>(layout)->addStretch();
    FitButtons();
}

TShellPane::TShellPane(const QString& AName, QWidget* AParent) : QWidget(AParent)
{
    setObjectName(AName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    auto* up = new QToolButton(this);
    up->setObjectName(AName + QStringLiteral("Up"));
    up->setText(tr("Up"));
    up->setIcon(ThemeIcon(QStringLiteral("go-up"), QStyle::SP_FileDialogToParent));
    up->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* newFolder = new QToolButton(this);
    newFolder->setObjectName(AName + QStringLiteral("NewFolder"));
    newFolder->setText(tr("New Folder"));
    newFolder->setIcon(ThemeIcon(QStringLiteral("folder-new"), QStyle::SP_FileDialogNewFolder));
    newFolder->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Breadcrumb = new TBreadcrumb(this);
    bar->addWidget(up);
    bar->addWidget(newFolder);
    bar->addWidget(Breadcrumb, 1);
    layout->addLayout(bar);
    connect(up, &QToolButton::clicked, this, [this] { DoBrowseParent(); });
    connect(newFolder, &QToolButton::clicked, this, [this] { DoNewFolder(); });
    Model = new QFileSystemModel(this);
    Model->setRootPath(QDir::rootPath());
    Model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Captions can be edited: a new folder opens its name for renaming.
    Model->setReadOnly(false);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    FolderTree = new QTreeView(splitter);
    FolderTree->setObjectName(AName + QStringLiteral("Tree"));
    auto* folders = new QFileSystemModel(this);
    folders->setRootPath(QDir::rootPath());
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    FolderTree->setModel(folders);
    for (int c = 1; c < folders->columnCount(); ++c)
        FolderTree->hideColumn(c);
    FolderTree->setHeaderHidden(true);
    // Folder names are shown whole: a deep or long one scrolls sideways instead.
    FolderTree->header()->setStretchLastSection(false);
    FolderTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    FViews = new QStackedWidget(splitter);
    FileView = new QListView(FViews);
    FileView->setObjectName(AName + QStringLiteral("List"));
    FileView->setModel(Model);
    FileView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileView->setDragEnabled(true);
    FileView->setWordWrap(true);
    FThumbnails = new TThumbnailDelegate(FileView);
    FileView->setItemDelegate(FThumbnails);
    // The details view: name, size, type and date in columns, sharing the list's selection.
    FileDetails = new QTreeView(FViews);
    FileDetails->setObjectName(AName + QStringLiteral("Details"));
    FileDetails->setModel(Model);
    FileDetails->setSelectionModel(FileView->selectionModel());
    FileDetails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileDetails->setRootIsDecorated(false);
    FileDetails->setItemsExpandable(false);
    FileDetails->setSortingEnabled(true);
    FileDetails->sortByColumn(0, Qt::AscendingOrder);
    FileDetails->setDragEnabled(true);
    FileDetails->setDragDropMode(QAbstractItemView::DragOnly);
    FileDetails->header()->resizeSection(0, 220);
    FViews->addWidget(FileView);
    FViews->addWidget(FileDetails);
    layout->addWidget(splitter);
    auto* statusRow = new QHBoxLayout;
    StatusIcon = new QLabel(this);
    StatusIcon->setObjectName(AName + QStringLiteral("StatusIcon"));
    StatusIcon->setFixedSize(20, 20);
    Status = new QLabel(this);
    statusRow->addWidget(StatusIcon);
    statusRow->addWidget(Status, 1);
    layout->addLayout(statusRow);
    connect(Breadcrumb, &TBreadcrumb::PathChosen, this, &TShellPane::SetFolder);
    connect(FolderTree, &QTreeView::clicked, this, [this, folders](const QModelIndex& AIndex) {
        SetFolder(folders->filePath(AIndex));
    });
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FileView), static_cast<QAbstractItemView*>(FileDetails)})
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
            if (Model->isDir(AIndex))
                SetFolder(Model->filePath(AIndex));
        });
    connect(FileView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateStatus(); });
    FileView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    connect(FileView->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { UpdateStatus(); });
    SetViewStyle(4);
}

void TShellPane::SetFolder(const QString& AFolder)
{
    QString folder = QDir::cleanPath(AFolder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    FFolder = folder;
    Breadcrumb->SetPath(folder);
    FileView->setRootIndex(Model->index(folder));
    FileDetails->setRootIndex(Model->index(folder));
    auto* folders = static_cast<QFileSystemModel*>(FolderTree->model());
    const QModelIndex index = folders->index(folder);
    FolderTree->setCurrentIndex(index);
    FolderTree->scrollTo(index);
    UpdateStatus();
    emit FolderChanged(Folder());
}

QString TShellPane::Folder() const
{
    return AddTrailingDelimiter(FFolder);
}

void TShellPane::SetViewStyle(int ATag)
{
    FViewStyle = ATag < 0 || ATag > 5 ? 4 : ATag;
    static const int sizes[] = {256, 96, 48, 16, 16, 16};
    const int size = sizes[FViewStyle];
    // Extra large and large icons are thumbnails of the pictures themselves.
    if (FViewStyle <= 1)
        FThumbnails->SetThumbnailSize(size);
    else
        FThumbnails->SetThumbnailSize(0);
    FileView->setViewMode(FViewStyle <= 2 ? QListView::IconMode : QListView::ListMode);
    // Icons and small icons fill rows; the list fills columns top to bottom.
    FileView->setFlow(FViewStyle == 4 ? QListView::TopToBottom : QListView::LeftToRight);
    FileView->setWrapping(true);
    FileView->setResizeMode(QListView::Adjust);
    // The view mode resets dragging; files are dragged out, nothing is dropped in.
    FileView->setDragDropMode(QAbstractItemView::DragOnly);
    FileView->setIconSize(QSize(size, size));
    FileView->setGridSize(FViewStyle <= 2 ? QSize(size + 32, size + 40) : QSize());
    // Only the icon styles share one cell size (their grid); in the list each
    // name takes the width it needs, so none is cut short while room is left.
    FileView->setUniformItemSizes(FViewStyle <= 2);
    FileDetails->setIconSize(QSize(16, 16));
    FViews->setCurrentWidget(FViewStyle == 5 ? static_cast<QWidget*>(FileDetails) : FileView);
    // Thumbnails are made again for the new size.
    FileView->reset();
    FileView->setRootIndex(Model->index(FFolder));
}

QString TShellPane::ThumbnailOptions() const
{
    return QStringLiteral("%1x%1").arg(FThumbnails->ThumbnailSize());
}

void TShellPane::SetThumbnailOptions(const QString& AOptions)
{
    const int size = AOptions.section(u'x', 0, 0).toInt();
    FThumbnails->SetThumbnailSize(size == 96 || size == 256 ? size : 0);
}

QString TShellPane::GetNewFolderName(const QString& AFolder)
{
    const QDir dir(AFolder);
    const int items = static_cast<int>(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
    auto candidate = [](int ACount) {
        return ACount == 0 ? QStringLiteral("New Folder") : QStringLiteral("New Folder (%1)").arg(ACount);
    };
    int count = 0;
    for (int i = 0; i < items; ++i)
        if (dir.exists(candidate(count)))
            ++count;
    return candidate(count);
}

QString TShellPane::DoNewFolder()
{
    const QString name = GetNewFolderName(FFolder);
    if (!QDir(FFolder).mkdir(name))
        return QString();
    const QString path = Folder() + name;
    SetFolder(FFolder);
    const QModelIndex index = Model->index(path);
    FileView->setCurrentIndex(index);
    FileView->edit(index);
    return path;
}

namespace {

// Draws the captions of the child-window tabs turned a quarter, or level on
// tabs at the side, and gives the tabs the size that takes.
class TTabTextStyle : public QProxyStyle {
public:
    // Sideways: the caption runs across the tab strip; TopToBottom: turned
    // clockwise, else counter-clockwise.
    bool Sideways = false;
    bool TopToBottom = true;

    QSize sizeFromContents(ContentsType AType, const QStyleOption* AOption, const QSize& ASize,
                           const QWidget* AWidget) const override
    {
        const QSize size = QProxyStyle::sizeFromContents(AType, AOption, ASize, AWidget);
        return AType == CT_TabBarTab && Sideways ? size.transposed() : size;
    }
    void drawControl(ControlElement AElement, const QStyleOption* AOption, QPainter* APainter,
                     const QWidget* AWidget) const override
    {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(AOption);
        if (AElement == CE_TabBarTabLabel && tab && Sideways) {
            QStyleOptionTab turned(*tab);
            const bool verticalBar = tab->shape == QTabBar::RoundedWest || tab->shape == QTabBar::RoundedEast ||
                                     tab->shape == QTabBar::TriangularWest || tab->shape == QTabBar::TriangularEast;
            turned.shape = verticalBar ? QTabBar::RoundedNorth
                                       : (TopToBottom ? QTabBar::RoundedEast : QTabBar::RoundedWest);
            QProxyStyle::drawControl(AElement, &turned, APainter, AWidget);
            return;
        }
        QProxyStyle::drawControl(AElement, AOption, APainter, AWidget);
    }
};

}  // namespace

QTabBar* TForm_Main::ChildTabBar() const
{
    return psTabMDIManager->viewMode() == QMdiArea::TabbedView ? psTabMDIManager->findChild<QTabBar*>() : nullptr;
}

void TForm_Main::DoApplyTabText()
{
    QTabBar* bar = ChildTabBar();
    if (!bar)
        return;
    const bool sideways = psTabMDIManager->tabPosition() == QTabWidget::West ||
                          psTabMDIManager->tabPosition() == QTabWidget::East;
    // A side strip draws its captions turned by itself: they need our hand only to lie level.
    auto* style = dynamic_cast<TTabTextStyle*>(bar->style());
    if (!style) {
        style = new TTabTextStyle;
        style->setParent(bar);
        bar->setStyle(style);
    }
    style->Sideways = sideways ? !FTabTextRotated : FTabTextRotated;
    style->TopToBottom = FTabTextTopToBottom;
    // The tabs take their new size.
    bar->setIconSize(bar->iconSize());
    QEvent change(QEvent::StyleChange);
    QApplication::sendEvent(bar, &change);
    bar->update();
    DoPlaceNavigatorClose();
}

void TForm_Main::DoPlaceNavigatorClose()
{
    QTabBar* bar = ChildTabBar();
    if (!FNavigatorClose)
        return;
    const bool shown = bar && FTabNavigatorCloseButton && bar->count() > 0;
    if (!shown) {
        FNavigatorClose->hide();
        return;
    }
    // At the far end of the tab strip: its right on a strip along the top or
    // bottom, its foot on one at the side.
    // The strip is a child of the area, as the button is.
    const QRect strip = bar->geometry();
    const int side = std::min(bar->height(), bar->width());
    const int size = std::max(16, std::min(side, 24));
    const bool vertical = bar->height() > bar->width() && (psTabMDIManager->tabPosition() == QTabWidget::West ||
                                                           psTabMDIManager->tabPosition() == QTabWidget::East);
    FNavigatorClose->resize(size, size);
    FNavigatorClose->move(strip.topLeft() + (vertical ? QPoint((bar->width() - size) / 2, bar->height() - size - 2)
                                                      : QPoint(bar->width() - size - 2, (bar->height() - size) / 2)));
    FNavigatorClose->show();
    FNavigatorClose->raise();
}

void TForm_Main::cbTabPositionChange(int AIndex)
{
    static const QTabWidget::TabPosition positions[] = {QTabWidget::North, QTabWidget::South, QTabWidget::West,
                                                        QTabWidget::East};
    psTabMDIManager->setTabPosition(positions[AIndex < 0 || AIndex > 3 ? 0 : AIndex]);
    cbTextAngleChange(cbTextAngle->currentIndex());
}

void TForm_Main::cbTextAngleChange(int AIndex)
{
    const bool sideways = psTabMDIManager->tabPosition() == QTabWidget::West ||
                          psTabMDIManager->tabPosition() == QTabWidget::East;
    FTabTextRotated = sideways ? AIndex == 0 : AIndex != 0;
    FTabTextTopToBottom = AIndex != 1;
    DoApplyTabText();
}

void TForm_Main::btnNoneClick(int ATag)
{
    FTabCloseButtons = ATag == 3 || ATag == 6   ? TTabCloseButtons::None
                       : ATag == 1 || ATag == 4 ? TTabCloseButtons::ActiveTab
                                                : TTabCloseButtons::AllTabs;
    FTabNavigatorCloseButton = ATag >= 4 && ATag <= 6;
    DoApplyTabCloseButtons();
}

void TForm_Main::DoApplyTabCloseButtons()
{
    psTabMDIManager->setTabsClosable(FTabCloseButtons != TTabCloseButtons::None);
    DoPlaceNavigatorClose();
    QTabBar* bar = ChildTabBar();
    if (!bar || FTabCloseButtons == TTabCloseButtons::None)
        return;
    for (int i = 0; i < bar->count(); ++i)
        for (QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide})
            if (QWidget* button = bar->tabButton(i, side))
                button->setVisible(FTabCloseButtons == TTabCloseButtons::AllTabs || i == bar->currentIndex());
}

void TForm_Main::DoArrangeChildWindows(TChildArrangement AArrangement)
{
    QMdiArea* area = psTabMDIManager;
    area->setUpdatesEnabled(false);
    if (QAction* tabbed = Action(QStringLiteral("btnTabbedView")))
        tabbed->setChecked(false);
    area->setViewMode(QMdiArea::SubWindowView);
    QList<QMdiSubWindow*> children;
    for (QMdiSubWindow* child : area->subWindowList())
        if (child->isVisible() || child->isMinimized())
            children << child;
    // Without the tab bar the children have the area's whole inside (the
    // viewport follows at the next layout).
    const QRect space(QPoint(0, 0), area->contentsRect().size());
    switch (AArrangement) {
    case TChildArrangement::Cascade:
        area->cascadeSubWindows();
        break;
    case TChildArrangement::MinimizeAll:
        for (QMdiSubWindow* child : children)
            child->showMinimized();
        break;
    case TChildArrangement::TileHorizontal:
    case TChildArrangement::TileVertical: {
        // Horizontally: one above the other, full width; vertically: side by side, full height.
        QList<QMdiSubWindow*> open;
        for (QMdiSubWindow* child : children)
            if (!child->isMinimized())
                open << child;
        const int n = static_cast<int>(open.size());
        for (int i = 0; i < n; ++i) {
            open[i]->showNormal();
            if (AArrangement == TChildArrangement::TileHorizontal) {
                const int h = space.height() / n;
                open[i]->setGeometry(0, i * h, space.width(), i == n - 1 ? space.height() - i * h : h);
            } else {
                const int w = space.width() / n;
                open[i]->setGeometry(i * w, 0, i == n - 1 ? space.width() - i * w : w, space.height());
            }
        }
        break;
    }
    case TChildArrangement::ArrangeIcons: {
        // Minimised children in a row along the bottom, left to right.
        int x = 0;
        for (QMdiSubWindow* child : children) {
            if (!child->isMinimized())
                continue;
            const QSize size = child->size();
            if (x > 0 && x + size.width() > space.width())
                x = 0;
            child->move(x, space.height() - size.height());
            x += size.width();
        }
        break;
    }
    }
    area->setUpdatesEnabled(true);
}

void TForm_Main::DoSetRibbonFrame(bool AOn)
{
    FSupportNonClientDrawing = AOn;
    if (QAction* frame = Action(QStringLiteral("btnRibbonFrame")))
        frame->setChecked(AOn);
    // The window frame carries the application button: without it the button is unavailable.
    if (QAction* button = Action(QStringLiteral("btnShowApplicationButton")))
        button->setEnabled(AOn);
    Ribbon->ApplicationButton()->setEnabled(AOn);
}

QMdiSubWindow* TForm_Main::DoShowChildWindow(QWidget* AForm, const QString& ATitle)
{
    AForm->setWindowTitle(ATitle);
    QMdiSubWindow* child = psTabMDIManager->addSubWindow(AForm);
    child->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* dialog = qobject_cast<QDialog*>(AForm))
        connect(dialog, &QDialog::finished, child, &QMdiSubWindow::close);
    // The bottom panel opens to the height it had with child windows.
    DoFitChildArea();
    child->show();
    psTabMDIManager->setActiveSubWindow(child);
    DoRefreshWindowList();
    return child;
}

void TForm_Main::DoRefreshWindowList()
{
    const QSignalBlocker block(cbWindowList);
    cbWindowList->clear();
    const QList<QMdiSubWindow*> children = psTabMDIManager->subWindowList();
    for (QMdiSubWindow* child : children) {
        cbWindowList->addItem(child->windowTitle());
        // A child that goes away leaves the list at the next turn of the event loop.
        connect(child, &QObject::destroyed, this, &TForm_Main::DoRefreshWindowList,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        connect(child, &QObject::destroyed, this, &TForm_Main::DoFitChildArea,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }
    cbWindowList->setCurrentIndex(static_cast<int>(children.indexOf(psTabMDIManager->activeSubWindow())));
}

void TShellPane::DoBrowseParent()
{
    QDir dir(FFolder);
    if (dir.cdUp())
        SetFolder(dir.absolutePath());
}

QString TShellPane::StatusText() const
{
    return Status->text();
}

void TShellPane::UpdateStatus()
{
    // One entry per selected item, whichever view (list or details columns) selected it.
    QModelIndexList selected;
    for (const QModelIndex& index : FileView->selectionModel()->selectedIndexes())
        if (index.column() == 0)
            selected << index;
    if (selected.size() >= 2) {
        StatusIcon->clear();
        Status->setText(QStringLiteral("%1 items selected").arg(selected.size()));
    } else if (selected.size() == 1) {
        StatusIcon->setPixmap(Model->fileIcon(selected.first()).pixmap(16, 16));
        Status->setText(Model->fileName(selected.first()) + QStringLiteral("  ") + Model->type(selected.first()));
    } else {
        StatusIcon->setPixmap(Model->fileIcon(Model->index(FFolder)).pixmap(16, 16));
        const int count = QDir(FFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
        Status->setText(QFileInfo(FFolder).fileName() + QStringLiteral("  ") + QStringLiteral("%1 items").arg(count));
    }
}

// ---------------------------------------------------------------------------

QPixmap TThumbnailDelegate::Thumbnail(const QString& AFileName) const
{
    const QFileInfo info(AFileName);
    if (FSize <= 0 || !info.isFile() || info.size() > MaxPictureBytes)
        return QPixmap();
    const QString key = AFileName + u'|' + QString::number(info.lastModified().toMSecsSinceEpoch());
    if (const QPixmap* cached = FCache.object(key))
        return *cached;
    QImageReader reader(AFileName);
    QPixmap thumbnail;
    if (reader.canRead()) {
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > FSize || size.height() > FSize))
            reader.setScaledSize(size.scaled(FSize, FSize, Qt::KeepAspectRatio));
        thumbnail = QPixmap::fromImage(reader.read());
    }
    // Files that are no pictures are remembered too, as null pictures.
    FCache.insert(key, new QPixmap(thumbnail));
    return thumbnail;
}

void TThumbnailDelegate::initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const
{
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    if (FSize <= 0)
        return;
    const auto* model = qobject_cast<const QFileSystemModel*>(AIndex.model());
    if (!model)
        return;
    const QPixmap thumbnail = Thumbnail(model->filePath(AIndex));
    if (!thumbnail.isNull())
        AOption->icon = QIcon(thumbnail);
}

void TThumbnailDelegate::SetThumbnailSize(int ASize)
{
    if (ASize != FSize)
        FCache.clear();
    FSize = ASize;
}

// ---------------------------------------------------------------------------

TForm_Main::TForm_Main(QWidget* AParent) : QMainWindow(AParent)
{
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("Trevalo - Omnara Converter"));
    setAcceptDrops(true);
    resize(1200, 760);

    // Folders and option sets.
    FConfigFilesDirectory = GetConfigFolder();
    GetTempFilesFolder();
    GetScanFilesFolder();
    GetDocFilesFolder();
    GetPDFFilesFolder();
    GetLogFilesFolder();
    dmCommonData.FCommonCMDFilesPath = GetConfigFolder();
    dmCommonData.OnImageOutputFormat = [this](const QString& AValue) { DoFollowImageOptions(AValue); };
    try {
        dmCommonData.DoLoadConfigurationFiles();
    } catch (const EOptionFileError&) {
        // The sets keep their defaults; the files are written again on the next change.
    }
    FileList.ApplicationPath = GetApplicationFolder();
    FileList.OnOwnerPassword = [this](const QString& AValue) { FCurrentPDFOwnerPassword = AValue; };
    FileList.OnAddProgress = [this](int AIndex, int ATotal) { DoShowAddProgress(AIndex, ATotal); };
    BatchRun = std::make_unique<TBatchRun>(FileList);

    frmUtils = new TfrmUtils(this);
    Form_Msg = new TForm_Msg(this);
    Form_PDF_Security = new TForm_PDF_Security(this);
    Form_PDF_Security->OnApply = [this](const QString&, const QString& AOwner) {
        FCurrentPDFOwnerPassword = AOwner;
        FPasswordSet = true;
    };

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    Ribbon = new TRibbon(central);
    layout->addWidget(Ribbon);
    BuildRibbon();
    BuildPasswordNotice(central);
    layout->addWidget(PasswordNotice);
    BuildPanes();
    layout->addWidget(VerticalSplitter, 1);
    setCentralWidget(central);
    AlertWindow = new TAlertWindow(this);
    Backstage = new TBackstageView(central);
    central->installEventFilter(this);
    Backstage->OnOpenList = [this] { btnOpenFileListClick(); };
    Backstage->OnSaveList = [this] { btnSaveFileListClick(); };
    Backstage->OnHelp = [this] { DoShowHelp(); };
    Backstage->OnWebPage = [](const QString& AUrl) { Prompts().OpenUrl(QUrl(AUrl)); };
    Backstage->OnExit = [this] { close(); };
    connect(Ribbon, &TRibbon::BackstageRequested, this, [this] { DoShowBackstage(); });
    WireBatchRun();

    // The About text: "about.txt" beside the program when there is one, else the one built in.
    InitHelpResources();
    for (const QString& name : {GetApplicationFolder() + QStringLiteral("about.txt"), QStringLiteral(":/trevalo/about.txt")}) {
        QFile about(name);
        if (about.open(QIODevice::ReadOnly)) {
            AboutText = QString::fromUtf8(about.read(1024 * 1024));
            break;
        }
    }
    Backstage->SetAboutText(AboutText);

    Ribbon->TabBar()->setCurrentIndex(0);
    DoSetColorScheme(QStringLiteral("Office2010Blue"));
    DoLoadLayouts();
    Ribbon->SetRibbonStyle(Ribbon->RibbonStyle());
    DoSetColorScheme(Ribbon->ColorSchemeName.isEmpty() ? AColorSchemeName : Ribbon->ColorSchemeName);
    DoSetTargetFromButtons();
    FinishStartup();
}

TForm_Main::~TForm_Main()
{
    // The worker stops before the list it writes goes away.
    if (BatchRun && BatchRun->Running()) {
        BatchRun->btnCancelOperationsClick();
        BatchRun->WaitForFinished();
    }
    BatchRun.reset();
    // The views read the file list and the option sets, which are members: the
    // widgets go first.
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

QAction* TForm_Main::Action(const QString& AName) const
{
    return Ribbon->Action(AName);
}

void TForm_Main::Click(const QString& AName)
{
    if (QAction* action = Action(AName))
        action->trigger();
}

QStringList TForm_Main::StoredButtonNames()
{
    return {QStringLiteral("btnAboveRibbon"), QStringLiteral("btnBelowRibbon"), QStringLiteral("btnBlackScheme"),
            QStringLiteral("btnBlueScheme"), QStringLiteral("btnConvertImage"), QStringLiteral("btnConvertPDF"),
            QStringLiteral("btnConvertToHTML"), QStringLiteral("btnDoNotConvertPDFFiles"),
            QStringLiteral("btnExtraLargeIcons"), QStringLiteral("btnIcons"), QStringLiteral("btnImagesToPDF"),
            QStringLiteral("btnMediumIcons"), QStringLiteral("btnOutMediumIcons"),
            QStringLiteral("btnListView"), QStringLiteral("btnMergePDF_ConvFiles"),
            QStringLiteral("btnOutExtraLargeIcons"), QStringLiteral("btnOutLargeIcons"),
            QStringLiteral("btnOutListView"), QStringLiteral("btnOutReportView"), QStringLiteral("btnOutSmallIcons"),
            QStringLiteral("btnReportView"), QStringLiteral("btnSaveToDefaultDir"),
            QStringLiteral("btnSaveToDirectory"), QStringLiteral("btnShowGridHorzLines"),
            QStringLiteral("btnShowGridVertLines"), QStringLiteral("btnSilverScheme"),
            QStringLiteral("btnSmallIconsView"), QStringLiteral("btnSplitPDFFile")};
}

void TForm_Main::BuildRibbon()
{
    TRibbon* r = Ribbon;
    auto connectAction = [this](QAction* AAction, auto AHandler) {
        connect(AAction, &QAction::triggered, this, AHandler);
    };

    // Convert Files.
    const int convert = r->AddTab(QStringLiteral("tabConvertFiles"), tr("Convert Files"));
    QGroupBox* files = r->AddGroup(convert, QStringLiteral("grpFileList"), tr("File List"));
    connectAction(r->AddAction(files, QStringLiteral("btnAddFiles"), tr("&Add Files")), [this] { btnAddFilesClick(); });
    connectAction(r->AddAction(files, QStringLiteral("btnAddFolder"), tr("Add F&older")), [this] { btnAddFolderClick(); });
    connectAction(r->AddAction(files, QStringLiteral("btnRemoveFiles"), tr("&Remove Files")), [this] { btnRemoveFilesClick(); });
    connectAction(r->AddAction(files, QStringLiteral("btnClearFiles"), tr("C&lear List")), [this] { btnClearFilesClick(); });
    connectAction(r->AddAction(files, QStringLiteral("btnCheckAll"), tr("Check All")),
                  [this] { FileList.DoCheckFiles(true, SelectedRecIds()); });
    connectAction(r->AddAction(files, QStringLiteral("btnUnCheckAll"), tr("Uncheck All")),
                  [this] { FileList.DoCheckFiles(false, SelectedRecIds()); });
    connectAction(r->AddAction(files, QStringLiteral("btnSelectAll"), tr("Select All")), [this] { dcFolderTreeList->selectAll(); });
    connectAction(r->AddAction(files, QStringLiteral("btnUnSelectAll"), tr("Unselect All")),
                  [this] { dcFolderTreeList->clearSelection(); });
    connectAction(r->AddAction(files, QStringLiteral("btnOpenFileList"), tr("&Open List")), [this] { btnOpenFileListClick(); });
    connectAction(r->AddAction(files, QStringLiteral("btnSaveFileList"), tr("&Save List")), [this] { btnSaveFileListClick(); });

    QGroupBox* target = r->AddGroup(convert, QStringLiteral("grpTarget"), tr("Conversion Target"));
    auto* targets = new QActionGroup(this);
    QAction* pdf = r->AddAction(target, QStringLiteral("btnConvertPDF"), tr("Convert to &PDF"), true, targets);
    QAction* html = r->AddAction(target, QStringLiteral("btnConvertToHTML"), tr("Convert to &HTML"), true, targets);
    QAction* image = r->AddAction(target, QStringLiteral("btnConvertImage"), tr("Convert to &Image"), true, targets);
    pdf->setData(0);
    html->setData(1);
    image->setData(2);
    pdf->setChecked(true);
    for (QAction* a : {pdf, html, image})
        connectAction(a, [this, a] {
            FOutputFileFormat = a->data().toInt();
            if (FOutputFileFormat != 0)
                for (const char* name : {"btnSplitPDFFile", "btnMergePDF_ConvFiles", "btnImagesToPDF"})
                    Action(QString::fromLatin1(name))->setChecked(false);
            DoSetTargetFromButtons();
        });
    btnImageFormat = new QComboBox;
    btnImageFormat->setObjectName(QStringLiteral("btnImageFormat"));
    const std::pair<const char*, const char*> formats[] = {{"FI_TIFF", "TIFF Image"}, {"FI_PNG", "PNG Image"},
                                                           {"FI_JPEG2000", "JPEG 2000 Image"}, {"FI_JPEG", "JPEG Image"},
                                                           {"FI_GIF", "GIF Image"},   {"FI_BMP", "Bitmap Image"}};
    for (const auto& f : formats)
        btnImageFormat->addItem(tr(f.second), QString::fromLatin1(f.first));
    btnImageFormat->setCurrentIndex(1);
    r->AddWidget(target, btnImageFormat);
    connect(btnImageFormat, &QComboBox::activated, this,
            [this](int AIndex) { btnImageFormatChange(btnImageFormat->itemData(AIndex).toString()); });
    for (const auto& [name, caption] : {std::pair{"btnSplitPDFFile", "Split PDF &File"},
                                        std::pair{"btnMergePDF_ConvFiles", "&Create Single PDF File"},
                                        std::pair{"btnImagesToPDF", "I&mages to PDF"}}) {
        QAction* a = r->AddAction(target, QString::fromLatin1(name), tr(caption), true);
        connectAction(a, [this] {
            Action(QStringLiteral("btnConvertPDF"))->setChecked(true);
            FOutputFileFormat = 0;
            DoSetTargetFromButtons();
        });
    }

    QGroupBox* output = r->AddGroup(convert, QStringLiteral("grpOutput"), tr("Output"));
    r->AddAction(output, QStringLiteral("btnSaveToDefaultDir"), tr("&Save to Default Directory"), true);
    r->AddAction(output, QStringLiteral("btnSaveToDirectory"), tr("&Create New Directory"), true);
    r->AddAction(output, QStringLiteral("btnDoNotConvertPDFFiles"), tr("I&gnore Input PDF Files"), true);
    edMergeFileName = new QLineEdit;
    edMergeFileName->setObjectName(QStringLiteral("edMergeFileName"));
    edMergeFileName->setPlaceholderText(tr("Output file name"));
    QAction* browse = edMergeFileName->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QLineEdit::TrailingPosition);
    browse->setObjectName(QStringLiteral("acMergeFileNameButton"));
    connect(browse, &QAction::triggered, this, [this] {
        const QString name = Prompts().GetSaveFileName(this, QStringLiteral("All Files (*.*)|*.*"), QString(),
                                                       OutputShell->Folder(), QString());
        if (name.isEmpty())
            return;
        FFileName = name;
        OutputShell->SetFolder(QFileInfo(name).absolutePath());
        edMergeFileName->setText(QFileInfo(name).fileName());
        edMergeFileName->setFocus();
        edMergeFileName->selectAll();
    });
    connect(edMergeFileName, &QLineEdit::textChanged, this,
            [this](const QString& AText) { FFileName = OutputShell ? OutputShell->Folder() + AText : AText; });
    r->AddWidget(output, edMergeFileName);

    QGroupBox* operations = r->AddGroup(convert, QStringLiteral("grpOperations"), tr("Operations"));
    connectAction(r->AddAction(operations, QStringLiteral("btnExecuteOperation"), tr("Start &Operations")),
                  [this] { btnExecuteOperationClick(); });
    QAction* stop = r->AddAction(operations, QStringLiteral("btnCancelOperations"), tr("&Stop"));
    stop->setEnabled(false);
    connectAction(stop, [this] { btnCancelOperationsClick(); });
    r->KeepCaption(QStringLiteral("btnExecuteOperation"));
    r->KeepCaption(QStringLiteral("btnCancelOperations"));
    btnConversionFormatText = new QLabel;
    btnConversionFormatText->setObjectName(QStringLiteral("btnConversionFormatText"));
    r->AddWidget(operations, btnConversionFormatText);

    QGroupBox* options = r->AddGroup(convert, QStringLiteral("grpConverterOptions"), tr("Converter Options"));
    connectAction(r->AddAction(options, QStringLiteral("btnPDF_ConvOptions"), tr("PDF Options")),
                  [this] { ShowOptionForm(TOptionSet::PDF); });
    connectAction(r->AddAction(options, QStringLiteral("btnHTML_ConvOptions"), tr("HTML Options")),
                  [this] { ShowOptionForm(TOptionSet::HTML); });
    connectAction(r->AddAction(options, QStringLiteral("btnImageConvOptions"), tr("Image Options")),
                  [this] { ShowOptionForm(TOptionSet::Image); });

    // PDF Tools.
    const int pdfTab = r->AddTab(QStringLiteral("tabPDFTools"), tr("PDF Tools"));
    QGroupBox* security = r->AddGroup(pdfTab, QStringLiteral("grpPDFSecurity"), tr("Acrobat PDF"));
    connectAction(r->AddAction(security, QStringLiteral("btnEncryptPDF"), tr("&Encrypt File")), [this] { btnEncryptPDFClick(); });
    connectAction(r->AddAction(security, QStringLiteral("btnDecryptPDF"), tr("&Decrypt File")), [this] { btnDecryptPDFClick(); });
    connectAction(r->AddAction(security, QStringLiteral("btnExtractPagesByRange"), tr("E&xtract Pages")),
                  [this] { btnExtractPagesByRangeClick(); });
    connectAction(r->AddAction(security, QStringLiteral("btnPDFSecurityInfo"), tr("&Document Information")),
                  [this] { btnPDFSecurityInfoClick(); });
    connectAction(r->AddAction(security, QStringLiteral("btnSetPDFPassword"), tr("Set PDF &Restrictions")),
                  [this] { btnSetPDFPasswordClick(); });
    connectAction(r->AddAction(security, QStringLiteral("btnResetPDFPassword"), tr("R&eset PDF Restrictions")),
                  [this] { btnResetPDFPasswordClick(); });
    connectAction(r->AddAction(security, QStringLiteral("btnExtractMetadata"), tr("Document &Metadata")),
                  [this] { btnExtractMetadataClick(); });
    QGroupBox* extract = r->AddGroup(pdfTab, QStringLiteral("grpPDFExtract"), tr("Extract"));
    for (const auto& [name, caption] : {std::pair{"btnExtractPDFImages", "Extract Images"},
                                        std::pair{"btnExtractPDFText", "Extract Text"},
                                        std::pair{"btnExtractTextLayout", "Extract Text Layout"}})
        connectAction(r->AddAction(extract, QString::fromLatin1(name), tr(caption)), [this] {
            Prompts().Information(this, windowTitle(), tr("Option unavailable in this version."));
        });

    // View.
    const int view = r->AddTab(QStringLiteral("tabView"), tr("View"));
    auto addViewGroup = [&](const QString& AGroup, const QString& ACaption, const QStringList& ANames, bool AOutput) {
        QGroupBox* group = r->AddGroup(view, AGroup, ACaption);
        auto* exclusive = new QActionGroup(this);
        const QStringList captions = {tr("Extra Large Icons"), tr("Large Icons"), tr("Medium Icons"), tr("Small Icons"),
                                      tr("List View"), tr("Show Details")};
        const int tags[] = {0, 1, 2, 3, 4, 5};
        for (int i = 0; i < ANames.size(); ++i) {
            QAction* a = r->AddAction(group, ANames[i], captions[i], true, exclusive);
            a->setData(tags[i]);
            if (tags[i] == 4)
                a->setChecked(true);
            connectAction(a, [this, a, AOutput] { (AOutput ? OutputShell : InputShell)->SetViewStyle(a->data().toInt()); });
        }
    };
    addViewGroup(QStringLiteral("grpInputView"), tr("Input Files"),
                 {QStringLiteral("btnExtraLargeIcons"), QStringLiteral("btnIcons"), QStringLiteral("btnMediumIcons"),
                  QStringLiteral("btnSmallIconsView"), QStringLiteral("btnListView"), QStringLiteral("btnReportView")},
                 false);
    addViewGroup(QStringLiteral("grpOutputView"), tr("Output Files"),
                 {QStringLiteral("btnOutExtraLargeIcons"), QStringLiteral("btnOutLargeIcons"), QStringLiteral("btnOutMediumIcons"),
                  QStringLiteral("btnOutSmallIcons"), QStringLiteral("btnOutListView"), QStringLiteral("btnOutReportView")},
                 true);
    QGroupBox* grid = r->AddGroup(view, QStringLiteral("grpGridLines"), tr("File List"));
    connectAction(r->AddAction(grid, QStringLiteral("btnShowGridHorzLines"), tr("Horizontal Lines"), true),
                  [this] { DoSetGridLines(); });
    connectAction(r->AddAction(grid, QStringLiteral("btnShowGridVertLines"), tr("Vertical Lines"), true),
                  [this] { DoSetGridLines(); });
    QGroupBox* schemes = r->AddGroup(view, QStringLiteral("grpColorScheme"), tr("Color Scheme"));
    auto* schemeGroup = new QActionGroup(this);
    for (const auto& [name, scheme] : {std::pair{"btnBlueScheme", "Blue"}, std::pair{"btnBlackScheme", "Black"},
                                       std::pair{"btnSilverScheme", "Silver"}}) {
        QAction* a = r->AddAction(schemes, QString::fromLatin1(name), tr(scheme), true, schemeGroup);
        connectAction(a, [this, s = QString::fromLatin1(scheme)] { DoSetColorScheme(s); });
    }
    connectAction(r->AddAction(schemes, QStringLiteral("btnOptions"), tr("Options")), [this] { btnOptionsClick(); });
    // The skin gallery: its own bar captioned "Skins", the gallery "Change Skin".
    QGroupBox* skinBar = r->AddGroup(view, QStringLiteral("grpSkins"), tr("Skins"));
    auto* skinCaption = new QLabel(tr("Change Skin"));
    skinCaption->setObjectName(QStringLiteral("SkinGalleryCaption"));
    r->AddWidget(skinBar, skinCaption);
    auto* skins = new QComboBox;
    skins->setObjectName(QStringLiteral("SkinGallery"));
    for (const QString& name : ColorSchemeNames())
        skins->addItem(ThemeIcon(QStringLiteral("preferences-color")), name);
    skinCaption->setBuddy(skins);
    connect(skins, &QComboBox::activated, this, [this, skins](int AIndex) { DoSetColorScheme(skins->itemText(AIndex)); });
    r->AddWidget(skinBar, skins);

    QGroupBox* ribbonGroup = r->AddGroup(view, QStringLiteral("grpRibbon"), tr("Ribbon"));
    auto* position = new QActionGroup(this);
    QAction* above = r->AddAction(ribbonGroup, QStringLiteral("btnAboveRibbon"), tr("Above Ribbon"), true, position);
    QAction* below = r->AddAction(ribbonGroup, QStringLiteral("btnBelowRibbon"), tr("Below Ribbon"), true, position);
    above->setChecked(true);
    connectAction(above, [this] { Ribbon->SetQuickAccessBelow(false); });
    connectAction(below, [this] { Ribbon->SetQuickAccessBelow(true); });
    QAction* showQat = r->AddAction(ribbonGroup, QStringLiteral("btnShowQuickAccess"), tr("Quick Access Toolbar"), true);
    showQat->setChecked(true);
    connect(showQat, &QAction::toggled, this, [this, above, below](bool AOn) {
        Ribbon->SetQuickAccessShown(AOn);
        above->setEnabled(AOn);
        below->setEnabled(AOn);
    });
    QAction* appButton = r->AddAction(ribbonGroup, QStringLiteral("btnShowApplicationButton"), tr("Application Button"), true);
    appButton->setChecked(true);
    connect(appButton, &QAction::toggled, this, [this](bool AOn) { Ribbon->SetApplicationButtonVisible(AOn); });
    // The ribbon's own window frame; the application button needs it.
    QAction* frame = r->AddAction(ribbonGroup, QStringLiteral("btnRibbonFrame"), tr("Ribbon Window Frame"), true);
    frame->setChecked(true);
    connect(frame, &QAction::toggled, this, [this](bool AOn) { DoSetRibbonFrame(AOn); });

    QGroupBox* restore = r->AddGroup(view, QStringLiteral("grpRestore"), tr("Restore"));
    connectAction(r->AddAction(restore, QStringLiteral("btnRestoreBarManager"), tr("Ribbon Layout")), [this] {
        if (!Prompts().YesNo(this, tr("Restore Settings"),
                             tr("Would you like to restore the Ribbon Main Menu default layout settings?")))
            return;
        TLayoutStore store(QStringLiteral("bar layout"));
        if (store.LoadFromFile(FConfigFilesDirectory + DefaultBarLayoutFile))
            ApplyBarLayout(store);
    });
    connectAction(r->AddAction(restore, QStringLiteral("btnRestoreFileTreeList"), tr("File List Layout")), [this] {
        if (!Prompts().YesNo(this, tr("Restore Settings"),
                             tr("Would you like to restore the File List grid control default layout settings?")))
            return;
        TLayoutStore store(QStringLiteral("file list layout"));
        if (store.LoadFromFile(FConfigFilesDirectory + DefaultListLayoutFile))
            ApplyListLayout(store);
    });
    connectAction(r->AddAction(restore, QStringLiteral("btnRestoreProperties"), tr("Application Settings")), [this] {
        if (!Prompts().YesNo(this, tr("Restore Settings"),
                             tr("Would you like to restore the default application settings and properties?")))
            return;
        TLayoutStore store(QStringLiteral("stored properties"));
        if (store.LoadFromFile(FConfigFilesDirectory + DefaultPropertiesFile))
            ApplyStoredProperties(store);
        DoSetTargetFromButtons();
        Ribbon->SetRibbonStyle(Ribbon->RibbonStyle());
        DoSetColorScheme(Ribbon->ColorSchemeName);
    });
    connectAction(r->AddAction(restore, QStringLiteral("btnRestoreDockPanelLayout"), tr("Panel Layout")),
                  [this] { DoRestoreDockPanelLayout(); });

    QGroupBox* windows = r->AddGroup(view, QStringLiteral("grpWindows"), tr("Windows"));
    QAction* tabbed = r->AddAction(windows, QStringLiteral("btnTabbedView"), tr("Tabbed View"), true);
    tabbed->setChecked(true);
    connect(tabbed, &QAction::toggled, this, [this](bool AOn) {
        psTabMDIManager->setViewMode(AOn ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
        DoApplyTabText();
        DoApplyTabCloseButtons();
    });
    // Each arrangement first leaves the tabbed view, within one update of the area.
    for (const auto& [name, caption, arrangement] :
         {std::tuple{"btnArrangeIcons", "Arrange Icons", TChildArrangement::ArrangeIcons},
          std::tuple{"btnCascade", "Cascade", TChildArrangement::Cascade},
          std::tuple{"btnTileHorizontal", "Tile Horizontally", TChildArrangement::TileHorizontal},
          std::tuple{"btnTileVertical", "Tile Vertically", TChildArrangement::TileVertical},
          std::tuple{"btnMinimizeAll", "Minimize All", TChildArrangement::MinimizeAll}})
        connectAction(r->AddAction(windows, QString::fromLatin1(name), tr(caption)),
                      [this, a = arrangement] { DoArrangeChildWindows(a); });
    connectAction(r->AddAction(windows, QStringLiteral("btnNextWindow"), tr("Next")),
                  [this] { psTabMDIManager->activateNextSubWindow(); });
    connectAction(r->AddAction(windows, QStringLiteral("btnPreviousWindow"), tr("Previous")),
                  [this] { psTabMDIManager->activatePreviousSubWindow(); });
    connectAction(r->AddAction(windows, QStringLiteral("btnCloseAllWindows"), tr("Close All")),
                  [this] { psTabMDIManager->closeAllSubWindows(); });
    cbWindowList = new QComboBox;
    cbWindowList->setObjectName(QStringLiteral("cbWindowList"));
    cbWindowList->setMinimumContentsLength(16);
    r->AddWidget(windows, cbWindowList);
    connect(cbWindowList, &QComboBox::activated, this, [this](int AIndex) {
        const QList<QMdiSubWindow*> children = psTabMDIManager->subWindowList();
        if (AIndex < 0 || AIndex >= children.size())
            return;
        children[AIndex]->show();
        psTabMDIManager->setActiveSubWindow(children[AIndex]);
    });

    QGroupBox* tabs = r->AddGroup(view, QStringLiteral("grpTabs"), tr("Tabs"));
    cbTabPosition = new QComboBox;
    cbTabPosition->setObjectName(QStringLiteral("cbTabPosition"));
    cbTabPosition->addItems({tr("Top"), tr("Bottom"), tr("Left"), tr("Right")});
    r->AddWidget(tabs, cbTabPosition);
    connect(cbTabPosition, &QComboBox::activated, this, &TForm_Main::cbTabPositionChange);
    cbTextAngle = new QComboBox;
    cbTextAngle->setObjectName(QStringLiteral("cbTextAngle"));
    cbTextAngle->addItems({QStringLiteral("0\u00b0"), QStringLiteral("90\u00b0"), QStringLiteral("270\u00b0")});
    r->AddWidget(tabs, cbTextAngle);
    connect(cbTextAngle, &QComboBox::activated, this, &TForm_Main::cbTextAngleChange);
    auto* closeButtons = new QActionGroup(this);
    for (const auto& [name, caption, tag] :
         {std::tuple{"btnNone", "No Tabs", 6}, std::tuple{"btnActiveTabOnly", "Active Tab Only", 1},
          std::tuple{"btnAllVisibleTabs", "All Visible Tabs", 2}, std::tuple{"btnTabNavigator", "Tab Navigator", 6},
          std::tuple{"btnTabNavigatorActiveTab", "Tab Navigator and Active Tab", 4},
          std::tuple{"btnTabNavigatorAllTabs", "Tab Navigator and All Tabs", 5}}) {
        QAction* action = r->AddAction(tabs, QString::fromLatin1(name), tr(caption), true);
        action->setData(tag);
        closeButtons->addAction(action);
        connectAction(action, [this, tag = tag] { btnNoneClick(tag); });
    }
    Action(QStringLiteral("btnAllVisibleTabs"))->setChecked(true);

    // Help.
    const int help = r->AddTab(QStringLiteral("tabHelp"), tr("Help"));
    QGroupBox* helpGroup = r->AddGroup(help, QStringLiteral("grpHelp"), tr("Help"));
    connectAction(r->AddAction(helpGroup, QStringLiteral("btnHelp"), tr("Help")), [this] { DoShowHelp(); });
    connectAction(r->AddAction(helpGroup, QStringLiteral("btnAbout"), tr("About")),
                  [this] { Prompts().Information(this, tr("About"), AboutText); });
    for (const TWebAction& web : TdmCommonData::WebActions()) {
        if (web.Url.isEmpty())
            continue;
        connectAction(r->AddAction(helpGroup, web.Name, web.Caption),
                      [url = web.Url] { Prompts().OpenUrl(QUrl(url)); });
    }
    new QShortcut(QKeySequence(Qt::Key_F1), this, [this] { DoShowHelp(); });
    new QShortcut(QKeySequence(Qt::Key_F5), this, [this] {
        InputShell->SetFolder(InputShell->Folder());
        OutputShell->SetFolder(OutputShell->Folder());
    });

    // Application menu and quick access.
    QMenu* menu = r->ApplicationMenu();
    menu->addAction(Action(QStringLiteral("btnOpenFileList")));
    menu->addAction(Action(QStringLiteral("btnSaveFileList")));
    // The usual keys; the actions belong to the window so the keys work from every tab.
    for (const auto& [name, key] : {std::pair{"btnOpenFileList", QKeySequence::Open},
                                    std::pair{"btnSaveFileList", QKeySequence::Save}}) {
        QAction* action = Action(QString::fromLatin1(name));
        action->setShortcut(key);
        addAction(action);
    }
    menu->addSeparator();
    QAction* exitAction = menu->addAction(tr("E&xit"));
    exitAction->setObjectName(QStringLiteral("btnExit"));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    connect(r, &TRibbon::RecentFileChosen, this, [this](const QString& AFile) {
        QString error;
        if (!FileList.DoOpenFileListDataFile(AFile, &error))
            Prompts().Information(this, tr("Files"), error);
        else
            SetFileName(AFile);
        FileListModel->Refresh();
    });
    r->AddToQuickAccess(Action(QStringLiteral("btnAddFiles")));
    r->AddToQuickAccess(Action(QStringLiteral("btnSaveFileList")));
    r->AddToQuickAccess(Action(QStringLiteral("btnExecuteOperation")));
    DoSetRibbonIcons();
}

void TForm_Main::DoSetRibbonIcons()
{
    // Freedesktop icon names; the style's own icon where a theme may lack one.
    struct TIcon {
        const char* Action;
        const char* Theme;
        QStyle::StandardPixmap Fallback;
    };
    static const TIcon icons[] = {
        {"btnAddFiles", "list-add", QStyle::SP_FileIcon},
        {"btnAddFolder", "folder-open", QStyle::SP_DirOpenIcon},
        {"btnRemoveFiles", "list-remove", QStyle::SP_DialogDiscardButton},
        {"btnClearFiles", "edit-clear-all", QStyle::SP_DialogResetButton},
        {"btnCheckAll", "checkbox-checked", QStyle::SP_DialogApplyButton},
        {"btnUnCheckAll", "checkbox", QStyle::SP_CustomBase},
        {"btnSelectAll", "edit-select-all", QStyle::SP_CustomBase},
        {"btnUnSelectAll", "edit-select", QStyle::SP_CustomBase},
        {"btnOpenFileList", "document-open", QStyle::SP_DialogOpenButton},
        {"btnSaveFileList", "document-save", QStyle::SP_DialogSaveButton},
        {"btnConvertPDF", "x-office-document", QStyle::SP_FileIcon},
        {"btnConvertToHTML", "web-browser", QStyle::SP_FileIcon},
        {"btnConvertImage", "image-x-generic", QStyle::SP_FileIcon},
        {"btnSplitPDFFile", "edit-cut", QStyle::SP_CustomBase},
        {"btnMergePDF_ConvFiles", "view-continuous", QStyle::SP_CustomBase},
        {"btnImagesToPDF", "insert-image", QStyle::SP_CustomBase},
        {"btnSaveToDefaultDir", "folder-documents", QStyle::SP_DirIcon},
        {"btnSaveToDirectory", "folder-new", QStyle::SP_FileDialogNewFolder},
        {"btnDoNotConvertPDFFiles", "action-unavailable", QStyle::SP_CustomBase},
        {"btnExecuteOperation", "media-playback-start", QStyle::SP_MediaPlay},
        {"btnCancelOperations", "process-stop", QStyle::SP_BrowserStop},
        {"btnPDF_ConvOptions", "document-properties", QStyle::SP_FileDialogDetailedView},
        {"btnHTML_ConvOptions", "document-properties", QStyle::SP_FileDialogDetailedView},
        {"btnImageConvOptions", "document-properties", QStyle::SP_FileDialogDetailedView},
        {"btnEncryptPDF", "changes-prevent", QStyle::SP_CustomBase},
        {"btnDecryptPDF", "changes-allow", QStyle::SP_CustomBase},
        {"btnExtractPagesByRange", "view-paged", QStyle::SP_CustomBase},
        {"btnPDFSecurityInfo", "dialog-information", QStyle::SP_MessageBoxInformation},
        {"btnSetPDFPassword", "dialog-password", QStyle::SP_CustomBase},
        {"btnResetPDFPassword", "edit-clear", QStyle::SP_DialogResetButton},
        {"btnExtractMetadata", "document-properties", QStyle::SP_FileDialogInfoView},
        {"btnExtractPDFImages", "image-x-generic", QStyle::SP_CustomBase},
        {"btnExtractPDFText", "text-x-generic", QStyle::SP_CustomBase},
        {"btnExtractTextLayout", "format-text-rich", QStyle::SP_CustomBase},
        {"btnExtraLargeIcons", "view-app-grid", QStyle::SP_CustomBase},
        {"btnIcons", "view-grid", QStyle::SP_FileDialogContentsView},
        {"btnMediumIcons", "view-grid", QStyle::SP_FileDialogContentsView},
        {"btnSmallIconsView", "view-list-bullet", QStyle::SP_CustomBase},
        {"btnListView", "view-list", QStyle::SP_FileDialogListView},
        {"btnReportView", "view-list-ordered", QStyle::SP_FileDialogDetailedView},
        {"btnOutExtraLargeIcons", "view-app-grid", QStyle::SP_CustomBase},
        {"btnOutLargeIcons", "view-grid", QStyle::SP_FileDialogContentsView},
        {"btnOutMediumIcons", "view-grid", QStyle::SP_FileDialogContentsView},
        {"btnOutSmallIcons", "view-list-bullet", QStyle::SP_CustomBase},
        {"btnOutListView", "view-list", QStyle::SP_FileDialogListView},
        {"btnOutReportView", "view-list-ordered", QStyle::SP_FileDialogDetailedView},
        {"btnShowGridHorzLines", "format-justify-fill", QStyle::SP_CustomBase},
        {"btnShowGridVertLines", "view-dual", QStyle::SP_CustomBase},
        {"btnBlueScheme", "preferences-color", QStyle::SP_CustomBase},
        {"btnBlackScheme", "preferences-color", QStyle::SP_CustomBase},
        {"btnSilverScheme", "preferences-color", QStyle::SP_CustomBase},
        {"btnOptions", "preferences-desktop-appearance", QStyle::SP_CustomBase},
        {"btnRestoreBarManager", "document-revert", QStyle::SP_CustomBase},
        {"btnRestoreFileTreeList", "document-revert", QStyle::SP_CustomBase},
        {"btnRestoreProperties", "document-revert", QStyle::SP_CustomBase},
        {"btnRestoreDockPanelLayout", "view-restore", QStyle::SP_CustomBase},
        {"btnTabbedView", "tab-new", QStyle::SP_CustomBase},
        {"btnArrangeIcons", "view-grid", QStyle::SP_CustomBase},
        {"btnCascade", "window-restore", QStyle::SP_TitleBarNormalButton},
        {"btnTileHorizontal", "view-continuous", QStyle::SP_CustomBase},
        {"btnTileVertical", "view-dual", QStyle::SP_CustomBase},
        {"btnMinimizeAll", "window-minimize", QStyle::SP_TitleBarMinButton},
        {"btnNextWindow", "go-next", QStyle::SP_ArrowForward},
        {"btnPreviousWindow", "go-previous", QStyle::SP_ArrowBack},
        {"btnCloseAllWindows", "window-close", QStyle::SP_TitleBarCloseButton},
        {"btnHelp", "help-browser", QStyle::SP_DialogHelpButton},
        {"btnAbout", "help-about", QStyle::SP_MessageBoxInformation},
    };
    for (const TIcon& icon : icons)
        Ribbon->SetIcon(QString::fromLatin1(icon.Action), QString::fromLatin1(icon.Theme), icon.Fallback);
    for (const TWebAction& web : TdmCommonData::WebActions())
        Ribbon->SetIcon(web.Name, QStringLiteral("web-browser"));
    // Start and Stop are drawn in colour, so that an enabled one never looks
    // like a disabled one, whatever the theme's media icons look like.
    auto drawn = [](const QColor& AColour, bool ATriangle) {
        QIcon icon;
        for (int size : {16, 24, 32}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(AColour.darker(140), std::max(1, size / 16)));
            painter.setBrush(AColour);
            const double m = size * 0.18;
            if (ATriangle)
                painter.drawPolygon(QPolygonF({QPointF(m, m * 0.8), QPointF(size - m * 0.7, size / 2.0),
                                               QPointF(m, size - m * 0.8)}));
            else
                painter.drawRoundedRect(QRectF(m, m, size - 2 * m, size - 2 * m), size / 10.0, size / 10.0);
            painter.end();
            icon.addPixmap(pixmap);
        }
        return icon;
    };
    Action(QStringLiteral("btnExecuteOperation"))->setIcon(drawn(QColor(0x2e, 0x9e, 0x3e), true));
    Action(QStringLiteral("btnCancelOperations"))->setIcon(drawn(QColor(0xd0, 0x34, 0x2c), false));
    if (QAction* exit = Ribbon->ApplicationMenu()->findChild<QAction*>(QStringLiteral("btnExit")))
        exit->setIcon(ThemeIcon(QStringLiteral("application-exit")));
    Ribbon->ApplicationButton()->setIcon(ThemeIcon(QStringLiteral("open-menu")));
    Ribbon->ApplicationButton()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setWindowIcon(ThemeIcon(QStringLiteral("x-office-document"), QStyle::SP_FileIcon));
}

void TForm_Main::BuildPanes()
{
    VerticalSplitter = new QSplitter(Qt::Vertical, this);
    VerticalSplitter->setObjectName(QStringLiteral("VerticalSplitter"));
    HorizontalSplitter = new QSplitter(Qt::Horizontal, VerticalSplitter);
    HorizontalSplitter->setObjectName(QStringLiteral("HorizontalSplitter"));

    auto panel = [this](const QString& AName, QLabel*& ACaption, const QString& AText) {
        auto* widget = new QWidget(HorizontalSplitter);
        widget->setObjectName(AName);
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(2, 2, 2, 2);
        ACaption = new QLabel(AText, widget);
        // A long path in the caption does not widen the panel.
        ACaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(ACaption);
        return widget;
    };
    IntputFolderPanel = panel(QStringLiteral("IntputFolderPanel"), lbInputPanelCaption, tr("Input Files"));
    InputShell = new TShellPane(QStringLiteral("InputFileList"), IntputFolderPanel);
    IntputFolderPanel->layout()->addWidget(InputShell);

    InputFilesDockPanel = panel(QStringLiteral("InputFilesDockPanel"), lbFileListCaption, tr("File List"));
    dcFolderTreeList = new QTreeView(InputFilesDockPanel);
    dcFolderTreeList->setObjectName(QStringLiteral("dcFolderTreeList"));
    FileListModel = new TFileListModel(FileList, dcFolderTreeList);
    dcFolderTreeList->setModel(FileListModel);
    dcFolderTreeList->setRootIsDecorated(false);
    dcFolderTreeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dcFolderTreeList->setSelectionBehavior(QAbstractItemView::SelectRows);
    dcFolderTreeList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                      QAbstractItemView::SelectedClicked);
    dcFolderTreeList->setDragEnabled(true);
    dcFolderTreeList->setAcceptDrops(true);
    dcFolderTreeList->setDropIndicatorShown(true);
    dcFolderTreeList->setDragDropMode(QAbstractItemView::DragDrop);
    dcFolderTreeList->setDefaultDropAction(Qt::MoveAction);
    dcFolderTreeList->setSortingEnabled(false);
    dcFolderTreeList->header()->setSectionsClickable(true);
    dcFolderTreeList->header()->setSectionsMovable(true);
    connect(dcFolderTreeList->header(), &QHeaderView::sectionClicked, this, [this](int AColumn) {
        QHeaderView* header = dcFolderTreeList->header();
        const Qt::SortOrder order = header->sortIndicatorSection() == AColumn && header->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(AColumn, order);
        FileListModel->sort(AColumn, order);
    });
    for (int column = 0; column < FileListModel->columnCount(); ++column) {
        const QString field = FileListModel->headerData(column, Qt::Horizontal, FieldNameRole).toString();
        bool shown = false;
        for (const char* name : DesignedColumns)
            shown = shown || field == QLatin1String(name);
        dcFolderTreeList->header()->setSectionHidden(column, !shown);
    }
    // Designed order: the visible columns in the order listed.
    int visual = 0;
    for (const char* name : DesignedColumns) {
        const int logical = FileListModel->FieldColumn(QString::fromLatin1(name));
        if (logical >= 0)
            dcFolderTreeList->header()->moveSection(dcFolderTreeList->header()->visualIndex(logical), visual++);
    }
    // The state image stands in the first column shown, wherever the user moves the columns.
    FileListModel->StateImage = ThemeIcon(QStringLiteral("text-x-generic"), QStyle::SP_FileIcon);
    auto followFirstColumn = [this] {
        QHeaderView* header = dcFolderTreeList->header();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical)) {
                if (FileListModel->StateImageColumn != logical) {
                    FileListModel->StateImageColumn = logical;
                    dcFolderTreeList->viewport()->update();
                }
                return;
            }
        }
    };
    followFirstColumn();
    connect(dcFolderTreeList->header(), &QHeaderView::sectionMoved, this, followFirstColumn);
    connect(dcFolderTreeList->header(), &QHeaderView::sectionResized, this, followFirstColumn);
    FileListModel->AddFiles = [this](const QString& APaths) { DoAddFiles(APaths); };
    FileListModel->FocusedRecId = [this]() -> int64_t {
        const QModelIndex focused = dcFolderTreeList->currentIndex();
        return focused.isValid() ? FileListModel->RecIdOfRow(focused.row()) : 0;
    };
    auto* passwords = new TPasswordDelegate(dcFolderTreeList);
    for (const QString& field : TFileList::PasswordFields())
        dcFolderTreeList->setItemDelegateForColumn(FileListModel->FieldColumn(field), passwords);
    connect(dcFolderTreeList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { SyncCurrentRow(); });
    dcFolderTreeList->viewport()->installEventFilter(this);
    dcFolderTreeList->installEventFilter(this);
    frmUtils->AttachGrid(dcFolderTreeList);
    InputFilesDockPanel->layout()->addWidget(dcFolderTreeList);

    OutputFolderPanel = panel(QStringLiteral("OutputFolderPanel"), lbOutputPanelCaption, tr("Output Files"));
    OutputShell = new TShellPane(QStringLiteral("OutputFileList"), OutputFolderPanel);
    OutputFolderPanel->layout()->addWidget(OutputShell);
    QLabel* outputFilesCaption = nullptr;
    OutputFilesDockPanel = panel(QStringLiteral("OutputFilesDockPanel"), outputFilesCaption, tr("Output Folder Files"));
    auto* outputList = new QListView(OutputFilesDockPanel);
    outputList->setObjectName(QStringLiteral("OutputFolderFiles"));
    outputList->setModel(OutputShell->Model);
    OutputFilesDockPanel->layout()->addWidget(outputList);
    connect(OutputShell, &TShellPane::FolderChanged, this, [this, outputList](const QString& AFolder) {
        outputList->setRootIndex(OutputShell->Model->index(QDir::cleanPath(AFolder)));
        UpdatePanelCaptions();
    });
    connect(InputShell, &TShellPane::FolderChanged, this, [this] { UpdatePanelCaptions(); });

    BottomPanel = new QWidget(VerticalSplitter);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottom = new QVBoxLayout(BottomPanel);
    bottom->setContentsMargins(2, 2, 2, 2);
    auto* progressRow = new QHBoxLayout;
    lbProgress = new QLabel(tr("Progress:"), BottomPanel);
    ProgressBar = new QProgressBar(BottomPanel);
    ProgressBar->setValue(0);
    lbStart = new QLabel(tr("Start: 00:00:00"), BottomPanel);
    lbEnd = new QLabel(tr("End: 00:00:00"), BottomPanel);
    lbElapsed = new QLabel(tr("Elapsed: 00:00:00"), BottomPanel);
    progressRow->addWidget(lbProgress);
    progressRow->addWidget(ProgressBar, 1);
    progressRow->addWidget(lbStart);
    progressRow->addWidget(lbEnd);
    progressRow->addWidget(lbElapsed);
    bottom->addLayout(progressRow);
    psTabMDIManager = new QMdiArea(BottomPanel);
    psTabMDIManager->setObjectName(QStringLiteral("psTabMDIManager"));
    psTabMDIManager->setViewMode(QMdiArea::TabbedView);
    psTabMDIManager->setTabsClosable(true);
    bottom->addWidget(psTabMDIManager, 1);
    connect(psTabMDIManager, &QMdiArea::subWindowActivated, this, [this] {
        DoApplyTabText();
        DoApplyTabCloseButtons();
        DoRefreshWindowList();
    });
    // The tab navigator's close button closes the active child window.
    FNavigatorClose = new QToolButton(psTabMDIManager);
    FNavigatorClose->setObjectName(QStringLiteral("TabNavigatorClose"));
    FNavigatorClose->setAutoRaise(true);
    FNavigatorClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    FNavigatorClose->setToolTip(tr("Close"));
    FNavigatorClose->hide();
    connect(FNavigatorClose, &QToolButton::clicked, this, [this] {
        if (QMdiSubWindow* active = psTabMDIManager->activeSubWindow())
            active->close();
    });
    psTabMDIManager->installEventFilter(this);

    InputShell->SetFolder(GetDocumentsFolder());
    const QString conversions = AddTrailingDelimiter(GetDocumentsFolder()) + QStringLiteral("My File Conversions");
    QDir().mkpath(conversions);
    OutputShell->SetFolder(conversions);

    // A wider window widens every pane, the file list most.
    for (int pane = 0; pane < 4; ++pane)
        HorizontalSplitter->setStretchFactor(pane, pane == 1 ? 2 : 1);
    VerticalSplitter->setStretchFactor(0, 1);
    HorizontalSplitter->setSizes({260, 560, 260, 260});
    VerticalSplitter->setSizes({560, DesignedBottomHeight});
    VerticalSplitter->installEventFilter(this);
    DoFitChildArea();
    FDesignedSizes = HorizontalSplitter->sizes();
}

void TForm_Main::WireBatchRun()
{
    TBatchRun& run = *BatchRun;
    run.OnMessage = [this](const QString& ATitle, const QString& AText) { Prompts().Information(nullptr, ATitle, AText); };
    run.OnAlert = [this](const QString& ATitle, const QString& AText) { AlertWindow->Show(ATitle, AText); };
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

void TForm_Main::FinishStartup()
{
    DoSetGridLines();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        FRememberedInputFilesWidth = qRound(screen->geometry().width() / 2.0) - 2;
    // The image option set decides the format written, so the box and the
    // extension follow it rather than the box's stored value.
    DoFollowImageOptions(dmCommonData.QmImageOptions.FieldByName(QStringLiteral("outputid")).AsString());
    if (!FConfigurationExists) {
        QList<int> sizes = HorizontalSplitter->sizes();
        if (sizes.size() == 4 && FRememberedInputFilesWidth > 0)
            sizes[1] = FRememberedInputFilesWidth;
        HorizontalSplitter->setSizes(sizes);
        // The panes share the window's width as designed, whatever width it
        // takes, until the user moves a pane's edge.
        FPendingDesignedWidths = true;
        HorizontalSplitter->installEventFilter(this);
        connect(HorizontalSplitter, &QSplitter::splitterMoved, this, [this] { FPendingDesignedWidths = false; });
    }
    UpdatePanelCaptions();
    MainTimer = new QTimer(this);
    MainTimer->setObjectName(QStringLiteral("MainTimer"));
    MainTimer->setSingleShot(true);
    MainTimer->setInterval(500);
    connect(MainTimer, &QTimer::timeout, this, &TForm_Main::DoShowMaximized);
}

QString TForm_Main::InputPanelCaption() const
{
    return lbInputPanelCaption->text();
}

QString TForm_Main::OutputPanelCaption() const
{
    return lbOutputPanelCaption->text();
}

void TForm_Main::UpdatePanelCaptions()
{
    if (!InputShell || !OutputShell)
        return;
    lbInputPanelCaption->setText(InputShell->Breadcrumb->Path().isEmpty()
                                     ? tr("Input Files")
                                     : tr("Input Files - Path: ") + InputShell->Breadcrumb->Path());
    lbOutputPanelCaption->setText(OutputShell->Breadcrumb->Path().isEmpty()
                                      ? tr("Output Files")
                                      : tr("Output Files - Path: ") + OutputShell->Breadcrumb->Path());
}

// --- file list ---------------------------------------------------------------

QList<int64_t> TForm_Main::SelectedRecIds() const
{
    QList<int64_t> ids;
    for (const QModelIndex& index : dcFolderTreeList->selectionModel()->selectedRows())
        ids << FileListModel->RecIdOfRow(index.row());
    return ids;
}

void TForm_Main::SyncCurrentRow()
{
    if (FileListModel->Frozen())
        return;
    const QModelIndex current = dcFolderTreeList->currentIndex();
    if (!current.isValid())
        return;
    TMemTable& table = FileList.QmFiles();
    if (table.IsEditing())
        return;
    table.LocateRecId(FileListModel->RecIdOfRow(current.row()));
}

void TForm_Main::btnAddFilesClick()
{
    const QStringList names =
        Prompts().GetOpenFileNames(this, QStringLiteral("All Files (*.*)|*.*"), GetDocumentsFolder(), true);
    if (names.isEmpty())
        return;
    DoAddFiles(names.join(u'\n'));
}

void TForm_Main::btnAddFolderClick()
{
    const QString folder = Prompts().GetExistingDirectory(this, GetDocumentsFolder());
    if (folder.isEmpty())
        return;
    DoAddFiles(folder);
}

void TForm_Main::DoAddFiles(const QString& APaths)
{
    {
        TCursorGuard cursor;
        FileList.DoAddFilesToList(APaths);
        FileListModel->Refresh();
    }
    // Files the list refused (paths too long for it) are named, not dropped silently.
    if (!FileList.Messages().isEmpty())
        Prompts().Information(this, tr("Files"), FileList.Messages().join(u'\n'));
}

void TForm_Main::DoShowAddProgress(int AIndex, int ATotal)
{
    if (!ProgressBar || BatchRun->Running())
        return;
    if (ATotal <= 0) {
        lbProgress->setText(tr("Progress:"));
        ProgressBar->setMaximum(100);
        ProgressBar->setValue(0);
        Form_Msg->DoFinish();
        return;
    }
    const QString caption = QStringLiteral("Files (%1 of %2):").arg(AIndex).arg(ATotal);
    lbProgress->setText(caption);
    ProgressBar->setMaximum(ATotal);
    ProgressBar->setValue(AIndex);
    // More than one file: the progress form stays in front while they are added.
    if (ATotal > 1)
        Form_Msg->DoShowProgress(caption, AIndex, ATotal);
    // The rows are identified on this thread: the window paints between them,
    // while clicks and keys wait for the end of the addition.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TForm_Main::DoDropFiles(const QMimeData* AData)
{
    const QString paths = TFileListModel::DroppedPaths(AData);
    if (paths.isEmpty() || FileListModel->Frozen())
        return false;
    DoAddFiles(paths);
    return true;
}

void TForm_Main::dragEnterEvent(QDragEnterEvent* AEvent)
{
    if (!TFileListModel::DroppedPaths(AEvent->mimeData()).isEmpty() && !FileListModel->Frozen())
        AEvent->acceptProposedAction();
}

void TForm_Main::dropEvent(QDropEvent* AEvent)
{
    if (DoDropFiles(AEvent->mimeData()))
        AEvent->acceptProposedAction();
}

void TForm_Main::DoShowBackstage(TBackstageView::TPage APage)
{
    // Over the whole window, in the scheme's colours.
    const QPalette palette = this->palette();
    Backstage->SetSchemeColors(palette.color(QPalette::Active, QPalette::Button),
                               palette.color(QPalette::Active, QPalette::Highlight));
    Backstage->setGeometry(centralWidget()->rect());
    Backstage->ShowPage(APage);
    Backstage->raise();
    Backstage->show();
    Backstage->setFocus();
}

bool TForm_Main::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AObject == psTabMDIManager && (AEvent->type() == QEvent::Resize || AEvent->type() == QEvent::LayoutRequest))
        QMetaObject::invokeMethod(this, [this] { DoPlaceNavigatorClose(); }, Qt::QueuedConnection);
    if (AObject == centralWidget() && AEvent->type() == QEvent::Resize && Backstage)
        Backstage->setGeometry(centralWidget()->rect());
    // The filter sees the splitter's resize before the splitter does: the new height comes from the event.
    if (AObject == VerticalSplitter && AEvent->type() == QEvent::Resize)
        DoApplyBottomHeight(static_cast<QResizeEvent*>(AEvent)->size().height());
    // The panes' widths follow once the splitter has taken its new width.
    else if (AObject == HorizontalSplitter && FPendingDesignedWidths &&
             (AEvent->type() == QEvent::Resize || AEvent->type() == QEvent::Show))
        QMetaObject::invokeMethod(this, [this] { DoApplyDesignedWidths(HorizontalSplitter->width()); }, Qt::QueuedConnection);
    else if (AObject == VerticalSplitter && AEvent->type() == QEvent::Show)
        DoApplyBottomHeight();
    return QMainWindow::eventFilter(AObject, AEvent);
}

void TForm_Main::btnRemoveFilesClick()
{
    // Only rows the user selected go; with none selected nothing is asked or removed.
    const QList<int64_t> ids = SelectedRecIds();
    if (FileList.QmFiles().IsEmpty() || ids.isEmpty())
        return;
    if (!Prompts().YesNo(this, tr("Files"), tr("Remove selected file(s) from the list?")))
        return;
    FileList.DoRemoveRows(ids);
    FileListModel->Refresh();
}

void TForm_Main::btnClearFilesClick()
{
    if (FileList.QmFiles().IsEmpty())
        return;
    if (!Prompts().YesNo(this, tr("Files"), tr("Remove all file(s) from the list?")))
        return;
    FileList.DoClearRows();
    FileListModel->Refresh();
}

void TForm_Main::btnSaveFileListClick()
{
    if (FileList.QmFiles().IsEmpty()) {
        Prompts().Information(this, tr("Files"), tr("The file list is empty."));
        return;
    }
    const QString name = Prompts().GetSaveFileName(this, QStringLiteral("Data Files(*.dat)|*.dat"),
                                                   QStringLiteral(".dat"), GetDocumentsFolder(), QString());
    if (name.isEmpty())
        return;
    QString error;
    if (!FileList.DoSaveFileListDataFile(name, &error))
        Prompts().Information(this, tr("Files"), error);
    else
        SetFileName(name);
}

void TForm_Main::btnOpenFileListClick()
{
    const QStringList names = Prompts().GetOpenFileNames(this, QStringLiteral("Data Files(*.dat)|*.dat"),
                                                         GetDocumentsFolder(), false);
    if (names.isEmpty())
        return;
    QString error;
    if (!FileList.DoOpenFileListDataFile(names.first(), &error))
        Prompts().Information(this, tr("Files"), error);
    else
        SetFileName(names.first());
    FileListModel->Refresh();
}

void TForm_Main::SetFileName(const QString& AFileName)
{
    FFileName = AFileName;
    Ribbon->DocumentName = QFileInfo(AFileName).fileName();
    setWindowTitle(QStringLiteral("Trevalo - Omnara Converter - ") + Ribbon->DocumentName);
    if (QFileInfo::exists(AFileName))
        Ribbon->AddRecentFile(AFileName);
}

// --- batch run ---------------------------------------------------------------

void TForm_Main::DoSetTargetFromButtons()
{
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
    for (int i = 0; i < int(std::size(ImageFormats)); ++i)
        if (AOutputOptionString.compare(QLatin1String(ImageFormats[i].Value), Qt::CaseInsensitive) == 0) {
            FImageOutputFormat = i;
            FImageOutputCaption = QString::fromLatin1(ImageFormats[i].Caption);
        }
    if (btnConversionFormatText)
        DoUpdateTargetCaption();
}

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
        if (table.IsEditing())
            table.Cancel();
        Prompts().Information(this, tr("Image Converter - Options"), e.Message());
    }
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
    if (table.IsEditing())
        table.Post();
    FileListModel->Freeze();
    if (!BatchRun->btnExecuteOperationClick()) {
        FileListModel->Thaw();
        return;
    }
    lbStart->setText(tr("Start: ") + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    lbEnd->setText(tr("End: 00:00:00"));
    lbElapsed->setText(tr("Elapsed: 00:00:00"));
    ProgressBar->setMaximum(std::max(1, BatchRun->FTotalFileCount));
    ProgressBar->setValue(0);
    Ribbon->Group(QStringLiteral("grpOperations"))->setEnabled(true);
    Action(QStringLiteral("btnExecuteOperation"))->setEnabled(false);
    Action(QStringLiteral("btnCancelOperations"))->setEnabled(true);
    dcFolderTreeList->setEnabled(false);
    for (const char* group : {"grpFileList", "grpTarget", "grpOutput", "grpPDFSecurity"})
        Ribbon->Group(QString::fromLatin1(group))->setEnabled(false);
}

void TForm_Main::btnCancelOperationsClick()
{
    if (!BatchRun->Running())
        return;
    TCursorGuard cursor;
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
    emit RunFinished();
}

// --- PDF commands -----------------------------------------------------------

QString TForm_Main::RowValue(const QString& AField) const
{
    const TMemTable& table = FileList.QmFiles();
    if (!table.Active() || table.IsEmpty())
        return QString();
    return table.FieldByName(AField).AsString();
}

QString TForm_Main::CurrentUserPassword() const
{
    const QString row = RowValue(QStringLiteral("USER_PASSWORD"));
    return IsBlank(row) ? Form_PDF_Security->edPassword->text() : row;
}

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
    QModelIndex row;
    for (const QModelIndex& index : rows)
        if (index.row() == dcFolderTreeList->currentIndex().row())
            row = index;
    if (!row.isValid() && !rows.isEmpty())
        row = rows.first();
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
        if (table.IsEditing())
            table.Cancel();
    }
}

void TForm_Main::btnEncryptPDFClick()
{
    if (!DoCheckPDFSelection(true, true))
        return;
    TCursorGuard cursor;
    const QString path = RowValue(QStringLiteral("FULL_PATH"));
    const bool ok = DoEncryptPDFFile(path, path, FCurrentPDFOwnerPassword, CurrentUserPassword(),
                                     GetPDFEncryptionStrength());
    const int32_t code = GetPDFErrorCode();
    const QString message = PDFErrorMessage(code);
    SetRowError(code, message, ok);
    if (!ok)
        Prompts().Information(nullptr, PDFFilesTitle, RowMessage(message));
}

void TForm_Main::btnDecryptPDFClick()
{
    if (!DoCheckPDFSelection(true, false))
        return;
    TCursorGuard cursor;
    const QString path = RowValue(QStringLiteral("FULL_PATH"));
    const bool ok = DoDecryptPDFFile(path, path, CurrentUserPassword());
    const int32_t code = GetPDFErrorCode();
    const QString message = PDFErrorMessage(code);
    SetRowError(code, message, !ok);
    if (!ok)
        Prompts().Information(nullptr, PDFFilesTitle, RowMessage(message));
}

void TForm_Main::btnExtractPagesByRangeClick()
{
    if (!DoLocateSelectedRow())
        return;
    const bool isProtected = FileList.QmFiles().FieldByName(QStringLiteral("PASSWORD_PROTECTED")).AsBoolean();
    if (!DoCheckPDFSelection(isProtected, false))
        return;
    const QString input = RowValue(QStringLiteral("FULL_PATH"));
    QString range;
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
    if (QFileInfo(output).suffix().isEmpty())
        output += QStringLiteral(".pdf");
    // An output that is the input would overwrite the document being read.
    const QString inputCanonical = QFileInfo(input).canonicalFilePath();
    if (QFileInfo(output).absoluteFilePath() == QFileInfo(input).absoluteFilePath() ||
        (!inputCanonical.isEmpty() && QFileInfo(output).canonicalFilePath() == inputCanonical)) {
        SetRowError(0, SameInputOutputMessage);
        Prompts().Information(nullptr, PDFFilesTitle, RowMessage(SameInputOutputMessage));
        return;
    }
    if (QFileInfo::exists(output) &&
        !Prompts().YesNo(this, PDFFilesTitle, tr("%1 already exists.\n\nDo you want to replace it?").arg(output)))
        return;
    TCursorGuard cursor;
    const bool ok = DoExtractPDFPages(FCurrentPDFOwnerPassword, CurrentUserPassword(), input, output, range);
    const int32_t code = GetPDFErrorCode();
    const QString message = PDFErrorMessage(code);
    SetRowError(code, message);
    if (!ok) {
        Prompts().Information(nullptr, PDFFilesTitle, RowMessage(message));
        return;
    }
    OutputShell->SetFolder(OutputShell->Folder());
    Prompts().Information(this, PDFFilesTitle, tr("Pages %1 of %2 were written to %3.")
                                                   .arg(range, QFileInfo(input).fileName(), output));
}

void TForm_Main::btnPDFSecurityInfoClick()
{
    if (!DoCheckPDFSelection(false, false))
        return;
    const QString path = RowValue(QStringLiteral("FULL_PATH"));
    TForm_Document_Info form(this, frmUtils);
    form.Initialize(false);
    QString text;
    {
        TCursorGuard cursor;
        text = form.DoGetPDFDocumentInfo(path, CurrentUserPassword());
    }
    if (!IsBlank(text)) {
        DoShowDocumentInfo(form, tr("Document Information - %1").arg(QFileInfo(path).fileName()));
    } else if (GetPDFErrorCode() == zembra::zeWrongPassword) {
        Prompts().Information(this, tr("Document Information"),
                              tr("The PDF file is password protected. Please set the owner password."));
    } else {
        Prompts().Information(this, tr("Document Information"), tr("The document does not have any security or restrictions."));
    }
}

void TForm_Main::DoShowDocumentInfo(TForm_Document_Info& AForm, const QString& ATitle)
{
    AForm.setWindowTitle(ATitle);
    AForm.setModal(true);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() * 9 / 10 : QSize();
    AForm.FitToContent(available);
    Prompts().Exec(AForm);
}

void TForm_Main::btnSetPDFPasswordClick()
{
    Prompts().Exec(*Form_PDF_Security);
}

void TForm_Main::btnResetPDFPasswordClick()
{
    DoClearPasswords();
    Prompts().Information(this, tr("Reset Password"), tr("The password has been reset to blank."));
}

void TForm_Main::DoClearPasswords()
{
    FCurrentPDFOwnerPassword.clear();
    Form_PDF_Security->ClearPasswords();
    FPasswordSet = false;
    DoUpdatePasswordNotice();
}

void TForm_Main::BuildPasswordNotice(QWidget* AParent)
{
    auto* notice = new QFrame(AParent);
    notice->setFrameShape(QFrame::StyledPanel);
    PasswordNotice = notice;
    PasswordNotice->setObjectName(QStringLiteral("PasswordNotice"));
    PasswordNotice->setAutoFillBackground(true);
    QPalette palette = PasswordNotice->palette();
    palette.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xc8));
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
    for (QLineEdit* box : {Form_PDF_Security->edPassword, Form_PDF_Security->edOwnerPassword})
        connect(box, &QLineEdit::textChanged, this, [this] { DoUpdatePasswordNotice(); });
    PasswordNotice->setVisible(false);
}

bool TForm_Main::OutputsEncrypted() const
{
    return !Form_PDF_Security->edPassword->text().isEmpty() || !Form_PDF_Security->edOwnerPassword->text().isEmpty();
}

void TForm_Main::DoUpdatePasswordNotice()
{
    if (PasswordNotice)
        PasswordNotice->setVisible(OutputsEncrypted());
}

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
        try {
            text += processor._GetSummaryXMLHeader() + u'\r';
        } catch (const std::exception&) {
            text += u'\r';
        }
        text += processor._DoGetFileAttributes();
        text += processor._DoGetFileVersionInformation();
    }
    TForm_Document_Info form(this, frmUtils);
    form.Initialize(true);
    form.DoProcessDocumentMetadata(text);
    DoShowDocumentInfo(form, tr("Document Metadata - %1").arg(QFileInfo(path).fileName()));
}

// --- help ------------------------------------------------------------------

QString TForm_Main::HelpPageFileName()
{
    return GetUserDataFolder() + QStringLiteral("Help/index.html");
}

bool TForm_Main::DoShowHelp()
{
    // The page is built into the program and written out for the browser, so
    // it always matches the running version.
    const QString page = HelpPageFileName();
    QFile source(QStringLiteral(":/trevalo/help.html"));
    bool written = QDir().mkpath(QFileInfo(page).absolutePath()) && source.open(QIODevice::ReadOnly);
    if (written) {
        const QByteArray bytes = source.readAll();
        QFile target(page);
        written = target.open(QIODevice::WriteOnly | QIODevice::Truncate) && target.write(bytes) == bytes.size();
    }
    if (!written) {
        Prompts().Information(this, tr("Help"), tr("The help page could not be written to %1.").arg(page));
        return false;
    }
    if (!Prompts().OpenUrl(QUrl::fromLocalFile(page))) {
        Prompts().Information(this, tr("Help"), tr("No browser could open the help page %1.").arg(page));
        return false;
    }
    return true;
}

// --- options and appearance ------------------------------------------------

void TForm_Main::ShowOptionForm(TOptionSet ASet)
{
    TForm_Options form(dmCommonData, ASet, this);
    Prompts().Exec(form);
}

void TForm_Main::DoSetColorScheme(const QString& AName)
{
    const QString name = AName.isEmpty() ? QStringLiteral("Office2010Blue") : AName;
    Ribbon->ColorSchemeName = name;
    AColorSchemeName = name;
    if (auto* gallery = findChild<QComboBox*>(QStringLiteral("SkinGallery"))) {
        const int index = gallery->findText(name);
        if (index >= 0)
            gallery->setCurrentIndex(index);
    }
    ApplyColorScheme(this, name);
}

void TForm_Main::btnOptionsClick()
{
    QString scheme = AColorSchemeName;
    int style = Ribbon->RibbonStyle();
    TScreenTipOptions tips = FScreenTips;
    if (ShowAppearanceOptions(this, scheme, tips, style)) {
        Ribbon->SetRibbonStyle(style);
        Action(QStringLiteral("btnBlueScheme"))->setChecked(scheme == QLatin1String("Blue"));
        Action(QStringLiteral("btnBlackScheme"))->setChecked(scheme == QLatin1String("Black"));
        Action(QStringLiteral("btnSilverScheme"))->setChecked(scheme == QLatin1String("Silver"));
        DoSetColorScheme(scheme);
        FScreenTips = tips;
    }
    ApplyColorScheme(this, AColorSchemeName);
}

void TForm_Main::DoSetGridLines()
{
    const bool horz = Action(QStringLiteral("btnShowGridHorzLines"))->isChecked();
    const bool vert = Action(QStringLiteral("btnShowGridVertLines"))->isChecked();
    QString sheet;
    if (horz)
        sheet += QStringLiteral("QTreeView#dcFolderTreeList::item { border-bottom: 1px solid #c0c0c0; }");
    if (vert)
        sheet += QStringLiteral("QTreeView#dcFolderTreeList::item { border-right: 1px solid #c0c0c0; }");
    if (horz && vert)
        sheet = QStringLiteral("QTreeView#dcFolderTreeList::item { border-bottom: 1px solid #c0c0c0; "
                               "border-right: 1px solid #c0c0c0; }");
    dcFolderTreeList->setStyleSheet(sheet);
    dcFolderTreeList->setProperty("GridLines", horz && vert ? QStringLiteral("Both")
                                               : vert       ? QStringLiteral("Vertical")
                                               : horz       ? QStringLiteral("Horizontal")
                                                            : QStringLiteral("None"));
}

void TForm_Main::DoRestoreDockPanelLayout()
{
    setUpdatesEnabled(false);
    FPendingDesignedWidths = false;
    if (FRememberedSizes.size() == 4) {
        QList<int> sizes = FRememberedSizes;
        if (FRememberedInputFilesWidth > 0)
            sizes[1] = FRememberedInputFilesWidth;
        HorizontalSplitter->setSizes(sizes);
    }
    if (FRememberedBottomHeight > 0) {
        FPendingBottomHeight = FRememberedBottomHeight;
        DoApplyBottomHeight();
    }
    setUpdatesEnabled(true);
}

int TForm_Main::BottomHeight() const
{
    if (FPendingBottomHeight > 0)
        return FPendingBottomHeight;
    if (!ChildAreaShown())
        return FChildAreaHeight;
    const QList<int> sizes = VerticalSplitter->sizes();
    return sizes.size() == 2 && sizes[1] > 0 ? sizes[1] : DesignedBottomHeight;
}

void TForm_Main::DoApplyDesignedWidths(int AWidth)
{
    // The file list takes half the screen, at most half the window; the
    // folder panes and the output folder's files share the rest.
    if (!FPendingDesignedWidths || !HorizontalSplitter->isVisible())
        return;
    const int total = AWidth - 3 * HorizontalSplitter->handleWidth();
    if (total < 400)
        return;
    const int files = FRememberedInputFilesWidth > 0 ? std::min(FRememberedInputFilesWidth, total / 2) : total / 2;
    const int rest = total - files;
    HorizontalSplitter->setSizes({rest * 3 / 10, files, rest * 4 / 10, rest - rest * 3 / 10 - rest * 4 / 10});
}

bool TForm_Main::ChildAreaShown() const
{
    return !psTabMDIManager->isHidden();
}

void TForm_Main::DoFitChildArea()
{
    // Without child windows the bottom panel is the progress row alone and the
    // panes above take the room; the first child opens it to the height it had
    // with children (or the stored one).
    const bool children = !psTabMDIManager->subWindowList().isEmpty();
    if (children == ChildAreaShown())
        return;
    const QList<int> sizes = VerticalSplitter->sizes();
    const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
    if (!children && VerticalSplitter->isVisible() && sizes.size() == 2 && sizes[1] > 0 && FPendingBottomHeight <= 0)
        FChildAreaHeight = sizes[1];
    psTabMDIManager->setVisible(children);
    if (QSplitterHandle* handle = VerticalSplitter->handle(1))
        handle->setEnabled(children);
    if (!children) {
        DoApplyBottomHeight();
        return;
    }
    if (total < 2 * MinimumPaneHeight)
        return;
    const int bottom = std::clamp(FChildAreaHeight, MinimumPaneHeight, total - std::max(MinimumPaneHeight, total / 3));
    VerticalSplitter->setSizes({total - bottom, bottom});
}

void TForm_Main::DoShowMaximized()
{
    // Maximised, as designed; restored, the window keeps most of the screen.
    // A bare X server has no window manager to maximise it, so the window
    // then takes the screen's free area itself.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        showMaximized();
        return;
    }
    const QRect area = screen->availableGeometry();
    setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, area.size() * 4 / 5, area));
    showMaximized();
    QTimer::singleShot(300, this, [this, area] {
        if (isMaximized() && width() < area.width() * 9 / 10)
            setGeometry(area);
    });
}

void TForm_Main::DoApplyBottomHeight(int AHeight)
{
    // Waits for a stored height, or keeps the panel at the progress row while
    // there are no child windows.
    if ((FPendingBottomHeight <= 0 && ChildAreaShown()) || !VerticalSplitter->isVisible())
        return;
    const int height = AHeight >= 0 ? AHeight : VerticalSplitter->contentsRect().height();
    const int total = height - VerticalSplitter->handleWidth();
    if (total < 2 * MinimumPaneHeight)
        return;
    // The panes above keep at least a third of the height, so a height saved
    // from a broken layout cannot hide them.
    int bottom = std::clamp(FPendingBottomHeight, MinimumPaneHeight, total - std::max(MinimumPaneHeight, total / 3));
    if (FPendingBottomHeight > 0 && !ChildAreaShown())
        FChildAreaHeight = bottom;  // the height waits for the first child window
    FPendingBottomHeight = 0;
    if (!ChildAreaShown())
        bottom = BottomPanel->minimumSizeHint().height();
    VerticalSplitter->setSizes({total - bottom, bottom});
}

// --- layouts ---------------------------------------------------------------

TLayoutStore TForm_Main::BarLayout() const
{
    TLayoutStore store(QStringLiteral("bar layout"));
    store.SetInt(QStringLiteral("Ribbon.ActiveTab"), Ribbon->TabBar()->currentIndex());
    QStringList quick;
    for (QAction* action : Ribbon->QuickAccessToolbar()->actions())
        quick << action->objectName();
    store.SetValue(QStringLiteral("QuickAccessToolbar.Items"), quick.join(u','));
    store.SetValue(QStringLiteral("ApplicationMenu.RecentFiles"), Ribbon->RecentFiles().join(u'\n'));
    return store;
}

void TForm_Main::ApplyBarLayout(const TLayoutStore& AStore)
{
    const int tab = AStore.IntValue(QStringLiteral("Ribbon.ActiveTab"), 0);
    if (tab >= 0 && tab < Ribbon->TabBar()->count())
        Ribbon->TabBar()->setCurrentIndex(tab);
    if (AStore.Values.contains(QStringLiteral("QuickAccessToolbar.Items"))) {
        Ribbon->QuickAccessToolbar()->clear();
        for (const QString& name : AStore.Value(QStringLiteral("QuickAccessToolbar.Items")).split(u',', Qt::SkipEmptyParts))
            if (QAction* action = Action(name))
                Ribbon->AddToQuickAccess(action);
    }
    const QString recent = AStore.Value(QStringLiteral("ApplicationMenu.RecentFiles"));
    Ribbon->SetRecentFiles(recent.isEmpty() ? QStringList() : recent.split(u'\n'));
}

TLayoutStore TForm_Main::ListLayout() const
{
    TLayoutStore store(QStringLiteral("file list layout"));
    store.SetValue(QStringLiteral("Header.State"), QString::fromLatin1(dcFolderTreeList->header()->saveState().toBase64()));
    QStringList captions;
    for (int c = 0; c < FileListModel->columnCount(); ++c)
        captions << FileListModel->headerData(c, Qt::Horizontal).toString();
    store.SetValue(QStringLiteral("Header.Captions"), captions.join(u'\n'));
    return store;
}

void TForm_Main::ApplyListLayout(const TLayoutStore& AStore)
{
    const QByteArray state = QByteArray::fromBase64(AStore.Value(QStringLiteral("Header.State")).toLatin1());
    if (!state.isEmpty())
        dcFolderTreeList->header()->restoreState(state);
    const QStringList captions = AStore.Value(QStringLiteral("Header.Captions")).split(u'\n');
    if (captions.size() == FileListModel->columnCount())
        for (int c = 0; c < captions.size(); ++c)
            FileListModel->setHeaderData(c, Qt::Horizontal, captions[c]);
}

TLayoutStore TForm_Main::StoredProperties() const
{
    TLayoutStore store(QStringLiteral("stored properties"));
    for (const QString& name : StoredButtonNames())
        if (QAction* action = Action(name))
            store.SetBool(name + QStringLiteral(".Down"), action->isChecked());
    store.SetBool(QStringLiteral("BarManager.ShowHint"), FScreenTips.ShowScreenTips);
    store.SetBool(QStringLiteral("ScreenTipRepository.ShowDescription"), FScreenTips.ShowDescripitons);
    store.SetInt(QStringLiteral("BottomPanel.Height"), BottomHeight());
    store.SetValue(QStringLiteral("btnImageFormat.Value"), btnImageFormat->currentData().toString());
    store.SetValue(QStringLiteral("dcFolderTreeList.GridLines"), dcFolderTreeList->property("GridLines").toString());
    store.SetInt(QStringLiteral("InputFileList.ViewStyle"), InputShell->ViewStyle());
    store.SetInt(QStringLiteral("OutputFileList.ViewStyle"), OutputShell->ViewStyle());
    store.SetValue(QStringLiteral("InputFileList.ThumbnailOptions"), InputShell->ThumbnailOptions());
    store.SetValue(QStringLiteral("OutputFileList.ThumbnailOptions"), OutputShell->ThumbnailOptions());
    store.SetInt(QStringLiteral("InputFileList.Width"), InputShell->width());
    store.SetBool(QStringLiteral("Ribbon.SupportNonClientDrawing"), FSupportNonClientDrawing);
    const QList<int> sizes = HorizontalSplitter->sizes();
    const char* names[] = {"IntputFolderPanel.Width", "InputFilesDockPanel.Width", "OutputFolderPanel.Width",
                           "OutputFilesDockPanel.Width"};
    for (int i = 0; i < sizes.size() && i < 4; ++i)
        store.SetInt(QString::fromLatin1(names[i]), sizes[i]);
    store.SetBool(QStringLiteral("Ribbon.ApplicationButton.Visible"), Ribbon->ApplicationButtonVisible());
    store.SetValue(QStringLiteral("Ribbon.ColorSchemeName"), Ribbon->ColorSchemeName);
    store.SetValue(QStringLiteral("Ribbon.DocumentName"), Ribbon->DocumentName);
    store.SetBool(QStringLiteral("Ribbon.QuickAccessToolbar.Visible"), Ribbon->QuickAccessShown());
    store.SetBool(QStringLiteral("Ribbon.QuickAccessToolbar.Below"), Ribbon->QuickAccessBelow());
    store.SetBool(QStringLiteral("Ribbon.ShowTabGroups"), Ribbon->ShowTabGroups());
    store.SetBool(QStringLiteral("Ribbon.ShowTabHeaders"), Ribbon->ShowTabHeaders());
    store.SetInt(QStringLiteral("Ribbon.Style"), Ribbon->RibbonStyle());
    return store;
}

void TForm_Main::ApplyStoredProperties(const TLayoutStore& AStore)
{
    for (const QString& name : StoredButtonNames()) {
        QAction* action = Action(name);
        const QString key = name + QStringLiteral(".Down");
        if (action && AStore.Values.contains(key))
            action->setChecked(AStore.BoolValue(key, action->isChecked()));
    }
    FScreenTips.ShowScreenTips = AStore.BoolValue(QStringLiteral("BarManager.ShowHint"), FScreenTips.ShowScreenTips);
    FScreenTips.ShowDescripitons =
        AStore.BoolValue(QStringLiteral("ScreenTipRepository.ShowDescription"), FScreenTips.ShowDescripitons);
    const int bottom = AStore.IntValue(QStringLiteral("BottomPanel.Height"), -1);
    if (bottom > 0) {
        // The splitter has no height of its own until the window is laid out:
        // the height waits for the first resize of the shown splitter.
        FPendingBottomHeight = bottom;
        DoApplyBottomHeight();
    }
    // The stored box value is only a record: the image option set's outputid
    // is what the tool writes, and the box shows that.
    DoFollowImageOptions(dmCommonData.QmImageOptions.FieldByName(QStringLiteral("outputid")).AsString());
    InputShell->SetThumbnailOptions(AStore.Value(QStringLiteral("InputFileList.ThumbnailOptions"), InputShell->ThumbnailOptions()));
    OutputShell->SetThumbnailOptions(AStore.Value(QStringLiteral("OutputFileList.ThumbnailOptions"), OutputShell->ThumbnailOptions()));
    InputShell->SetViewStyle(AStore.IntValue(QStringLiteral("InputFileList.ViewStyle"), InputShell->ViewStyle()));
    OutputShell->SetViewStyle(AStore.IntValue(QStringLiteral("OutputFileList.ViewStyle"), OutputShell->ViewStyle()));
    DoSetRibbonFrame(AStore.BoolValue(QStringLiteral("Ribbon.SupportNonClientDrawing"), FSupportNonClientDrawing));
    QList<int> sizes = HorizontalSplitter->sizes();
    const char* names[] = {"IntputFolderPanel.Width", "InputFilesDockPanel.Width", "OutputFolderPanel.Width",
                           "OutputFilesDockPanel.Width"};
    bool anyWidth = false;
    for (int i = 0; i < sizes.size() && i < 4; ++i) {
        const int width = AStore.IntValue(QString::fromLatin1(names[i]), -1);
        if (width >= 0) {
            sizes[i] = width;
            anyWidth = true;
        }
    }
    if (anyWidth)
        HorizontalSplitter->setSizes(sizes);
    Ribbon->SetApplicationButtonVisible(
        AStore.BoolValue(QStringLiteral("Ribbon.ApplicationButton.Visible"), Ribbon->ApplicationButtonVisible()));
    Action(QStringLiteral("btnShowApplicationButton"))->setChecked(Ribbon->ApplicationButtonVisible());
    const QString scheme = AStore.Value(QStringLiteral("Ribbon.ColorSchemeName"));
    if (!scheme.isEmpty())
        Ribbon->ColorSchemeName = scheme;
    Ribbon->DocumentName = AStore.Value(QStringLiteral("Ribbon.DocumentName"), Ribbon->DocumentName);
    Action(QStringLiteral("btnShowQuickAccess"))
        ->setChecked(AStore.BoolValue(QStringLiteral("Ribbon.QuickAccessToolbar.Visible"), Ribbon->QuickAccessShown()));
    Ribbon->SetQuickAccessBelow(AStore.BoolValue(QStringLiteral("Ribbon.QuickAccessToolbar.Below"), Ribbon->QuickAccessBelow()));
    Ribbon->SetShowTabGroups(AStore.BoolValue(QStringLiteral("Ribbon.ShowTabGroups"), Ribbon->ShowTabGroups()));
    Ribbon->SetShowTabHeaders(AStore.BoolValue(QStringLiteral("Ribbon.ShowTabHeaders"), Ribbon->ShowTabHeaders()));
    Ribbon->SetRibbonStyle(AStore.IntValue(QStringLiteral("Ribbon.Style"), Ribbon->RibbonStyle()));
    DoSetGridLines();
}

void TForm_Main::DoLoadLayouts()
{
    FConfigFilesDirectory = GetConfigFolder();
    FConfigurationExists = QFileInfo::exists(FConfigFilesDirectory + PropertiesFile);
    // The designed layouts, rewritten at every start.
    BarLayout().SaveToFile(FConfigFilesDirectory + DefaultBarLayoutFile);
    ListLayout().SaveToFile(FConfigFilesDirectory + DefaultListLayoutFile);
    StoredProperties().SaveToFile(FConfigFilesDirectory + DefaultPropertiesFile);
    TLayoutStore bar(QStringLiteral("bar layout"));
    FUserBarLayoutLoaded = bar.LoadFromFile(FConfigFilesDirectory + BarLayoutFile);
    if (FUserBarLayoutLoaded)
        ApplyBarLayout(bar);
    TLayoutStore list(QStringLiteral("file list layout"));
    FUserListLayoutLoaded = list.LoadFromFile(FConfigFilesDirectory + ListLayoutFile);
    if (FUserListLayoutLoaded)
        ApplyListLayout(list);
    FRememberedSizes = HorizontalSplitter->sizes();
    FRememberedBottomHeight = BottomHeight();
    TLayoutStore properties(QStringLiteral("stored properties"));
    if (properties.LoadFromFile(FConfigFilesDirectory + PropertiesFile))
        ApplyStoredProperties(properties);
    else
        FConfigurationExists = false;
}

void TForm_Main::DoSaveLayouts()
{
    BarLayout().SaveToFile(FConfigFilesDirectory + BarLayoutFile);
    ListLayout().SaveToFile(FConfigFilesDirectory + ListLayoutFile);
    StoredProperties().SaveToFile(FConfigFilesDirectory + PropertiesFile);
}

void TForm_Main::closeEvent(QCloseEvent* AEvent)
{
    if (BatchRun->Running()) {
        if (!Prompts().YesNo(this, tr("Pending Conversions..."),
                             tr("The converter engine is currently running. All pending conversions must be stopped "
                                "before you close the application. Would you like to stop all pending conversions?"))) {
            AEvent->ignore();
            return;
        }
        // The run is stopped and its worker has ended before anything is saved or destroyed.
        btnCancelOperationsClick();
        BatchRun->WaitForFinished();
    }
    psTabMDIManager->closeAllSubWindows();
    DoSaveLayouts();
    AEvent->accept();
}

}  // namespace trevalo
