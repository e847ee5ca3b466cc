/*
 * Builds the main window of the converter and ties its parts together: the ribbon, four
 * side-by-side panes, a bottom panel with progress and child windows, and the backstage page laid
 * over them. Files enter by button, folder prompt or drop, pass through DoAddFiles into the shared
 * FileList, and are shown by FileListModel; BatchRun works on the same list. The constructor has a
 * fixed order: option sets first, then the ribbon, the panes, the stored layout and FinishStartup.
 * Pane sizes that cannot be applied while the splitters are invisible wait in FPending members,
 * and eventFilter applies them on the next show or resize.
 */
#include "app/gui/MainWindow.h"
#include "app/gui/MainWindowParts.h"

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

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

// The built-in help page and About text (a resource of this library).
static void InitHelpResources()
{
    // Qt does not allow this macro inside a namespace, so the wrapper stands at file scope and the
    // constructor calls it from within trevalo.
    Q_INIT_RESOURCE(help);
}

namespace trevalo {

using namespace mainwindow;

namespace {

// The bottom panel's designed height and the least height of a pane.
constexpr int DesignedBottomHeight = 140;
// Also the lower bound of the clamps below. They return early when the total is under twice this
// value, which keeps the clamp's lower bound from passing its upper one.
constexpr int MinimumPaneHeight = 60;

// The columns the file list shows as designed; the others wait in the column chooser.
const char* const DesignedColumns[] = {"FILE_NAME", "CONVERT_FILE", "FILE_SIZE", "FILE_DISPLAY_ENGINE",
                                       "FOLDER_PATH", "CONVERTED", "CONVERTED_FILE_NAME", "LAST_ERROR",
                                       "PASSWORD_PROTECTED", "USER_PASSWORD", "OWNER_PASSWORD"};

}  // namespace

namespace {

// Draws the captions of the child-window tabs turned a quarter, or level on
// tabs at the side, and gives the tabs the size that takes.
class TTabTextStyle : public QProxyStyle {
public:
    // Sideways: the caption runs across the tab strip; TopToBottom: turned
    // clockwise, else counter-clockwise.
    bool Sideways = false;
    // Read only when Sideways is set and the strip runs along the top or bottom; a side strip with
    // Sideways set gets a level caption whatever this says.
    bool TopToBottom = true;

    // The base style measures the tab for its usual direction. Swapping width and height makes
    // room for the turned caption: a tab of 120 by 24 becomes 24 by 120. Other contents keep their
    // size.
    QSize sizeFromContents(ContentsType AType, const QStyleOption* AOption, const QSize& ASize,
                           const QWidget* AWidget) const override
    {
        const QSize size = QProxyStyle::sizeFromContents(AType, AOption, ASize, AWidget);
        return AType == CT_TabBarTab && Sideways ? size.transposed() : size;
    }
    // The base style chooses the direction of the text from the tab's shape, so the caption is
    // turned by handing it a copy of the option with another shape, without any painter transform
    // here.
    void drawControl(ControlElement AElement, const QStyleOption* AOption, QPainter* APainter,
                     const QWidget* AWidget) const override
    {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(AOption);
        if (AElement == CE_TabBarTabLabel && tab && Sideways) {
            // A copy, because the option passed in is const and still describes the real strip to
            // the caller.
            QStyleOptionTab turned(*tab);
            const bool verticalBar = tab->shape == QTabBar::RoundedWest || tab->shape == QTabBar::RoundedEast ||
                                     tab->shape == QTabBar::TriangularWest || tab->shape == QTabBar::TriangularEast;
            // On a side strip the north shape gives level text. On a top or bottom strip the east
            // shape turns the text clockwise and the west shape counter-clockwise.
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
    // The area has a tab bar of its own in tabbed view only, so callers must expect null and
    // should not keep the pointer across a change of view mode.
    return psTabMDIManager->viewMode() == QMdiArea::TabbedView ? psTabMDIManager->findChild<QTabBar*>() : nullptr;
}

// Carries the two text flags over to the style of the current tab bar. It can be called at any
// time: without a bar it does nothing, and the flags wait for the next call, which
// subWindowActivated makes.
void TForm_Main::DoApplyTabText()
{
    QTabBar* bar = ChildTabBar();
    if (!bar)
        return;
    const bool sideways = psTabMDIManager->tabPosition() == QTabWidget::West ||
                          psTabMDIManager->tabPosition() == QTabWidget::East;
    // A side strip draws its captions turned by itself: they need our hand only to lie level.
    auto* style = dynamic_cast<TTabTextStyle*>(bar->style());
    // The style is installed once for each bar and reused after that. QWidget::setStyle does not
    // take ownership, so the bar is made the parent and the style goes away with it.
    if (!style) {
        style = new TTabTextStyle;
        style->setParent(bar);
        bar->setStyle(style);
    }
    // FTabTextRotated says whether the text stands upright on the screen, while Sideways says
    // whether it differs from what the strip draws by itself. A side strip already turns its text,
    // so there the flag is inverted: rotated true gives Sideways false.
    style->Sideways = sideways ? !FTabTextRotated : FTabTextRotated;
    style->TopToBottom = FTabTextTopToBottom;
    // The tabs take their new size.
    bar->setIconSize(bar->iconSize());
    // Sent directly, not posted, so the bar has dealt with the style change before it is repainted
    // and the close button is placed by its geometry.
    QEvent change(QEvent::StyleChange);
    QApplication::sendEvent(bar, &change);
    bar->update();
    DoPlaceNavigatorClose();
}

// Shows, sizes and places the navigator's close button, or hides it when the option is off, there
// is no tab bar or the bar has no tabs. It must run again whenever the strip moves or changes
// size, since no layout manages the button.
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
    // The thickness of the strip, whichever way it runs. The button follows it between 16 and 24
    // pixels: a strip of 20 gives 20, one of 30 gives 24 and one of 12 gives 16.
    const int side = std::min(bar->height(), bar->width());
    const int size = std::max(16, std::min(side, 24));
    const bool vertical = bar->height() > bar->width() && (psTabMDIManager->tabPosition() == QTabWidget::West ||
                                                           psTabMDIManager->tabPosition() == QTabWidget::East);
    FNavigatorClose->resize(size, size);
    // Two pixels are left at the far end and the button is centred across the strip. On a top
    // strip of 400 by 30 the size is 24, so the offset is 374 across and 3 down.
    FNavigatorClose->move(strip.topLeft() + (vertical ? QPoint((bar->width() - size) / 2, bar->height() - size - 2)
                                                      : QPoint(bar->width() - size - 2, (bar->height() - size) / 2)));
    FNavigatorClose->show();
    // The strip is a sibling at the same place, so without raising the button could end up
    // underneath it.
    FNavigatorClose->raise();
}

// The index follows the order of the positions table, 0 to 3; an index outside it, such as the -1
// of an empty combo box, falls back to the top.
void TForm_Main::cbTabPositionChange(int AIndex)
{
    static const QTabWidget::TabPosition positions[] = {QTabWidget::North, QTabWidget::South, QTabWidget::West,
                                                        QTabWidget::East};
    psTabMDIManager->setTabPosition(positions[AIndex < 0 || AIndex > 3 ? 0 : AIndex]);
    // What a text angle means depends on the side the strip is on, so the chosen angle is worked
    // out again after the strip has moved.
    cbTextAngleChange(cbTextAngle->currentIndex());
}

// Index 0 leaves the strip's own direction: level along the top or bottom, turned at the side. On
// a top or bottom strip, 1 turns the text counter-clockwise and 2 clockwise. On a side strip both
// of these make it level.
void TForm_Main::cbTextAngleChange(int AIndex)
{
    const bool sideways = psTabMDIManager->tabPosition() == QTabWidget::West ||
                          psTabMDIManager->tabPosition() == QTabWidget::East;
    FTabTextRotated = sideways ? AIndex == 0 : AIndex != 0;
    FTabTextTopToBottom = AIndex != 1;
    DoApplyTabText();
}

// One handler serves several buttons, told apart by tag. Tags 4 to 6 repeat the choices of 1 to 3
// and add the navigator's button: 1 and 4 mean the active tab, 3 and 6 none, anything else every
// tab. Tag 5 thus gives buttons on every tab plus the navigator's.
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
    // Qt's own switch covers all tabs at once. It creates the buttons that the loop below then
    // shows or hides one by one for the ActiveTab choice.
    psTabMDIManager->setTabsClosable(FTabCloseButtons != TTabCloseButtons::None);
    DoPlaceNavigatorClose();
    QTabBar* bar = ChildTabBar();
    if (!bar || FTabCloseButtons == TTabCloseButtons::None)
        return;
    // The style decides whether a close button sits left or right, so both sides are tried. With
    // ActiveTab the result holds for the current tab only, which is why subWindowActivated calls
    // this method again.
    for (int i = 0; i < bar->count(); ++i)
        for (QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide})
            if (QWidget* button = bar->tabButton(i, side))
                button->setVisible(FTabCloseButtons == TTabCloseButtons::AllTabs || i == bar->currentIndex());
}

// Leaves tabbed view and lays the child windows out in the way asked for. Painting is off from
// start to end, so the steps in between do not flicker.
void TForm_Main::DoArrangeChildWindows(TChildArrangement AArrangement)
{
    QMdiArea* area = psTabMDIManager;
    area->setUpdatesEnabled(false);
    if (QAction* tabbed = Action(QStringLiteral("btnTabbedView")))
        tabbed->setChecked(false);
    area->setViewMode(QMdiArea::SubWindowView);
    QList<QMdiSubWindow*> children;
    // Hidden children are left out. Minimised ones stay in the list, because ArrangeIcons works on
    // them while tiling skips them later.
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
        // With nothing open n is 0 and the loop does not run, so the divisions by n below are
        // never reached with zero.
        const int n = static_cast<int>(open.size());
        for (int i = 0; i < n; ++i) {
            // Brings a maximised child back to normal state first, so that the tile geometry set
            // next is the one it shows.
            open[i]->showNormal();
            if (AArrangement == TChildArrangement::TileHorizontal) {
                const int h = space.height() / n;
                // The last child takes what the integer division leaves over. A height of 400
                // shared by three gives 133, 133 and 134, with no gap at the bottom.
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
            // Each icon stands on the bottom edge by its own height, so children of different
            // heights still line up at their feet.
            child->move(x, space.height() - size.height());
            x += size.width();
        }
        break;
    }
    }
    area->setUpdatesEnabled(true);
}

// Keeps the flag, the check mark of the frame action and the availability of the application
// button in step. Use it rather than setting the flag alone; the actions are looked up by name and
// skipped when the ribbon has none.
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

// Wraps the form in a child window that owns it and brings it to the front. The returned pointer
// is valid only until that window closes, since closing deletes it together with the form.
QMdiSubWindow* TForm_Main::DoShowChildWindow(QWidget* AForm, const QString& ATitle)
{
    AForm->setWindowTitle(ATitle);
    QMdiSubWindow* child = psTabMDIManager->addSubWindow(AForm);
    child->setAttribute(Qt::WA_DeleteOnClose);
    // A dialog that finishes hides only itself and would leave an empty frame behind, so its end
    // closes the child window too.
    if (auto* dialog = qobject_cast<QDialog*>(AForm))
        connect(dialog, &QDialog::finished, child, &QMdiSubWindow::close);
    // The bottom panel opens to the height it had with child windows.
    DoFitChildArea();
    child->show();
    psTabMDIManager->setActiveSubWindow(child);
    // Besides filling the combo box, this connects the child's destroyed signal, without which the
    // list and the bottom panel would not notice that it is gone.
    DoRefreshWindowList();
    return child;
}

void TForm_Main::DoRefreshWindowList()
{
    // Clearing and filling the box would emit index changes as if the user had picked a window.
    const QSignalBlocker block(cbWindowList);
    cbWindowList->clear();
    const QList<QMdiSubWindow*> children = psTabMDIManager->subWindowList();
    for (QMdiSubWindow* child : children) {
        cbWindowList->addItem(child->windowTitle());
        // A child that goes away leaves the list at the next turn of the event loop.
        connect(child, &QObject::destroyed, this, &TForm_Main::DoRefreshWindowList,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        // UniqueConnection keeps repeated refreshes from stacking up connections for the same
        // child. Queuing lets the child finish its destruction first, so DoFitChildArea sees the
        // area without it.
        connect(child, &QObject::destroyed, this, &TForm_Main::DoFitChildArea,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }
    // indexOf gives -1 when no child is active, which leaves the box without a selection.
    cbWindowList->setCurrentIndex(static_cast<int>(children.indexOf(psTabMDIManager->activeSubWindow())));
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
    // The run works on this FileList member, so it must be stopped and released before the list is
    // destroyed; the destructor sees to that.
    BatchRun = std::make_unique<TBatchRun>(FileList);

    frmUtils = new TfrmUtils(this);
    Form_Msg = new TForm_Msg(this);
    Form_PDF_Security = new TForm_PDF_Security(this);
    // Only the owner password is kept here; the first argument is left unnamed and unused.
    // FPasswordSet records that the form was applied, even when the password is empty.
    Form_PDF_Security->OnApply = [this](const QString&, const QString& AOwner) {
        FCurrentPDFOwnerPassword = AOwner;
        FPasswordSet = true;
    };

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    // Action looks names up through this pointer, so the ribbon must exist before BuildRibbon and
    // before anything else that asks for an action.
    Ribbon = new TRibbon(central);
    layout->addWidget(Ribbon);
    BuildRibbon();
    BuildPasswordNotice(central);
    layout->addWidget(PasswordNotice);
    BuildPanes();
    layout->addWidget(VerticalSplitter, 1);
    setCentralWidget(central);
    AlertWindow = new TAlertWindow(this);
    // A child of the central widget but not part of its layout, so it can cover the ribbon and the
    // panes. Its geometry has to be kept up by hand, which the event filter installed next does on
    // every resize.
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
    // The first name that opens wins, so a file beside the program replaces the built-in text.
    // Reading stops at 1 MiB, however large that file is.
    for (const QString& name : {GetApplicationFolder() + QStringLiteral("about.txt"), QStringLiteral(":/trevalo/about.txt")}) {
        QFile about(name);
        if (about.open(QIODevice::ReadOnly)) {
            AboutText = QString::fromUtf8(about.read(1024 * 1024));
            break;
        }
    }
    Backstage->SetAboutText(AboutText);

    Ribbon->TabBar()->setCurrentIndex(0);
    // A known scheme is in place before the stored layout is read, so the call after loading has a
    // usable name even if the layout supplies none.
    DoSetColorScheme(QStringLiteral("Office2010Blue"));
    DoLoadLayouts();
    Ribbon->SetRibbonStyle(Ribbon->RibbonStyle());
    // Applied a second time because loading may have changed the name held by the ribbon. An empty
    // name there falls back to the one set above.
    DoSetColorScheme(Ribbon->ColorSchemeName.isEmpty() ? AColorSchemeName : Ribbon->ColorSchemeName);
    DoSetTargetFromButtons();
    FinishStartup();
}

TForm_Main::~TForm_Main()
{
    // The worker stops before the list it writes goes away.
    if (BatchRun && BatchRun->Running()) {
        // Cancelling only asks the run to end; the wait that follows is what makes sure the worker
        // no longer touches the list.
        BatchRun->btnCancelOperationsClick();
        BatchRun->WaitForFinished();
    }
    BatchRun.reset();
    // The views read the file list and the option sets, which are members: the
    // widgets go first.
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Left to the base class, the children would be deleted after the members of this class are
    // gone, and a view could then read a destroyed model source.
    qDeleteAll(children);
}

QAction* TForm_Main::Action(const QString& AName) const
{
    return Ribbon->Action(AName);
}

// Runs a ribbon command by name as if it had been clicked. An unknown name is ignored, and Qt does
// not trigger an action that is disabled.
void TForm_Main::Click(const QString& AName)
{
    if (QAction* action = Action(AName))
        action->trigger();
}

// Creates both splitters and everything in them. The order of creation is the order of the panes:
// input 0, file list 1, output 2, output folder files 3. The stretch factors, the size lists and
// DoApplyDesignedWidths rely on those positions.
void TForm_Main::BuildPanes()
{
    VerticalSplitter = new QSplitter(Qt::Vertical, this);
    VerticalSplitter->setObjectName(QStringLiteral("VerticalSplitter"));
    HorizontalSplitter = new QSplitter(Qt::Horizontal, VerticalSplitter);
    HorizontalSplitter->setObjectName(QStringLiteral("HorizontalSplitter"));

    // Makes a pane with a caption on top and hands the label back through ACaption. The splitter
    // as parent is enough to insert the pane at the next free position, so the order of the calls
    // matters.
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
    // The view's own sorting would sort the model whenever the sort indicator changes. The click
    // handler below sorts once for each click instead and moves the indicator itself.
    dcFolderTreeList->setSortingEnabled(false);
    dcFolderTreeList->header()->setSectionsClickable(true);
    dcFolderTreeList->header()->setSectionsMovable(true);
    connect(dcFolderTreeList->header(), &QHeaderView::sectionClicked, this, [this](int AColumn) {
        QHeaderView* header = dcFolderTreeList->header();
        // A click on a column already sorted ascending turns it round; any other click starts
        // ascending. Three clicks on one new column give ascending, descending, ascending.
        const Qt::SortOrder order = header->sortIndicatorSection() == AColumn && header->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(AColumn, order);
        FileListModel->sort(AColumn, order);
    });
    // Columns are matched by field name, not by position, so the model can gain or reorder columns
    // without disturbing the designed set.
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
        // The target position advances only for fields the model has, so a missing one leaves no
        // gap. FILE_NAME goes to 0, CONVERT_FILE to 1, and so on, with the hidden columns pushed
        // behind them.
        const int logical = FileListModel->FieldColumn(QString::fromLatin1(name));
        if (logical >= 0)
            dcFolderTreeList->header()->moveSection(dcFolderTreeList->header()->visualIndex(logical), visual++);
    }
    // The state image stands in the first column shown, wherever the user moves the columns.
    FileListModel->StateImage = ThemeIcon(QStringLiteral("text-x-generic"), QStyle::SP_FileIcon);
    // Walks the columns from left to right as displayed and gives the image to the first one not
    // hidden. It listens to resizes as well as moves because hiding a column takes its width to
    // zero. With every column hidden the last choice stays.
    auto followFirstColumn = [this] {
        QHeaderView* header = dcFolderTreeList->header();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical)) {
                // Repaints only when the column changes, since the signals connected below can
                // arrive in long bursts while an edge is dragged.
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
    FileListModel->AddFiles = [this](const QStringList& APaths) { DoAddFiles(APaths); };
    // Gives 0 when no row has the focus, so the model must read 0 as no record.
    FileListModel->FocusedRecId = [this]() -> int64_t {
        const QModelIndex focused = dcFolderTreeList->currentIndex();
        return focused.isValid() ? FileListModel->RecIdOfRow(focused.row()) : 0;
    };
    auto* passwords = new TPasswordDelegate(dcFolderTreeList);
    // All password columns share one delegate. The view does not own delegates set for a column,
    // so the tree was made its parent above.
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
    // This caption never changes after it is made, so its label is not kept in a member as the
    // other three are.
    QLabel* outputFilesCaption = nullptr;
    OutputFilesDockPanel = panel(QStringLiteral("OutputFilesDockPanel"), outputFilesCaption, tr("Output Folder Files"));
    auto* outputList = new QListView(OutputFilesDockPanel);
    outputList->setObjectName(QStringLiteral("OutputFolderFiles"));
    // The list shares the model of the output pane and differs only in its root index, so both
    // views show the same file system data.
    outputList->setModel(OutputShell->Model);
    OutputFilesDockPanel->layout()->addWidget(outputList);
    // Connected before SetFolder is called further down, so the first folder can already reach the
    // list and the captions. cleanPath removes doubled or trailing separators before the path is
    // looked up.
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
    // Activation is the moment when a tab bar may be new or its current tab another one, so the
    // text style, the close buttons and the window list are all brought up to date here.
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
    // mkpath also succeeds when the folder is already there, so repeated starts do no harm.
    QDir().mkpath(conversions);
    OutputShell->SetFolder(conversions);

    // A wider window widens every pane, the file list most.
    for (int pane = 0; pane < 4; ++pane)
        HorizontalSplitter->setStretchFactor(pane, pane == 1 ? 2 : 1);
    // Only the upper part stretches, so a taller window gives its extra height to the panes and
    // leaves the bottom panel as it is.
    VerticalSplitter->setStretchFactor(0, 1);
    HorizontalSplitter->setSizes({260, 560, 260, 260});
    VerticalSplitter->setSizes({560, DesignedBottomHeight});
    VerticalSplitter->installEventFilter(this);
    // No child window exists yet, so this hides the child area. The splitter is not visible at
    // this point, so the size of the progress row is applied later, on its show event.
    DoFitChildArea();
    FDesignedSizes = HorizontalSplitter->sizes();
}

// The last step of the constructor. It needs the ribbon, the panes and the loaded layout, because
// it reads check states, pane sizes and FConfigurationExists.
void TForm_Main::FinishStartup()
{
    DoSetGridLines();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        FRememberedInputFilesWidth = qRound(screen->geometry().width() / 2.0) - 2;
    // The image option set decides the format written, so the box and the
    // extension follow it rather than the box's stored value.
    DoFollowImageOptions(dmCommonData.QmImageOptions.FieldByName(QStringLiteral("outputid")).AsString());
    // Without a stored configuration the designed widths apply; otherwise the widths that came
    // with it must not be overwritten.
    if (!FConfigurationExists) {
        QList<int> sizes = HorizontalSplitter->sizes();
        if (sizes.size() == 4 && FRememberedInputFilesWidth > 0)
            sizes[1] = FRememberedInputFilesWidth;
        HorizontalSplitter->setSizes(sizes);
        // The panes share the window's width as designed, whatever width it
        // takes, until the user moves a pane's edge.
        FPendingDesignedWidths = true;
        HorizontalSplitter->installEventFilter(this);
        // QSplitter emits splitterMoved when a handle is dragged but not from setSizes, so the
        // program's own adjustments do not clear the flag.
        connect(HorizontalSplitter, &QSplitter::splitterMoved, this, [this] { FPendingDesignedWidths = false; });
    }
    UpdatePanelCaptions();
    MainTimer = new QTimer(this);
    MainTimer->setObjectName(QStringLiteral("MainTimer"));
    // The timer is only prepared here. Once started it fires a single time, after half a second,
    // and maximises the window.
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
    // Both panes share this method, and a folder change can be reported while the second one is
    // still to be created.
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
    // Record ids are returned instead of row numbers, so the result stays right when rows move or
    // disappear while it is being worked through.
    QList<int64_t> ids;
    for (const QModelIndex& index : dcFolderTreeList->selectionModel()->selectedRows())
        ids << FileListModel->RecIdOfRow(index.row());
    return ids;
}

// Makes the table's current record follow the row with the focus, so code that works on the
// current record means the one the user sees.
void TForm_Main::SyncCurrentRow()
{
    // While the model is frozen the cursor is left where it stands.
    if (FileListModel->Frozen())
        return;
    const QModelIndex current = dcFolderTreeList->currentIndex();
    if (!current.isValid())
        return;
    TMemTable& table = FileList.QmFiles();
    // Moving away in the middle of an edit would take the cursor off the record being changed.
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
    DoAddFiles(names);
}

void TForm_Main::btnAddFolderClick()
{
    const QString folder = Prompts().GetExistingDirectory(this, GetDocumentsFolder());
    if (folder.isEmpty())
        return;
    // A folder takes the same way as files; the one entry in the list is the folder's path.
    DoAddFiles({folder});
}

void TForm_Main::DoAddFiles(const QStringList& APaths)
{
    {
        // The inner block ends the guard before the message below opens, so it does not last into
        // the prompt.
        TCursorGuard cursor;
        FileList.DoAddFilesToList(APaths);
        FileListModel->Refresh();
    }
    // Files the list refused (paths too long for it) are named, not dropped silently.
    if (!FileList.Messages().isEmpty())
        Prompts().Information(this, tr("Files"), FileList.Messages().join(u'\n'));
}

// Called by FileList for each step of an addition, and with a total of 0 or less when it is over.
void TForm_Main::DoShowAddProgress(int AIndex, int ATotal)
{
    // During a conversion the bar belongs to the batch run, so reports about added files are
    // dropped.
    if (!ProgressBar || BatchRun->Running())
        return;
    // Puts the bar back to its resting state and closes off the progress form, including when only
    // one file was added and the form was never shown.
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
    // For step 3 of 10 the caption reads "Files (3 of 10):" and the bar stands at 3 with a maximum
    // of 10.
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
    const QStringList paths = TFileListModel::DroppedPaths(AData);
    // A frozen list takes no files. The check is made again at the drop because the list may have
    // been frozen since the drag entered the window.
    if (paths.isEmpty() || FileListModel->Frozen())
        return false;
    DoAddFiles(paths);
    return true;
}

void TForm_Main::dragEnterEvent(QDragEnterEvent* AEvent)
{
    // The same two conditions as in DoDropFiles, so a drag that would be refused is not accepted
    // on entry either.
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
    // The colours are taken from the palette at each showing, so a scheme changed in the meantime
    // is picked up without further wiring.
    Backstage->SetSchemeColors(palette.color(QPalette::Active, QPalette::Button),
                               palette.color(QPalette::Active, QPalette::Highlight));
    // Set here as well as in the event filter, so the first showing does not depend on a resize
    // having come before.
    Backstage->setGeometry(centralWidget()->rect());
    Backstage->ShowPage(APage);
    Backstage->raise();
    Backstage->show();
    Backstage->setFocus();
}

// Watches the resize, show and layout events of the splitters, the child area and the central
// widget. It only reacts to them and passes each one on to the base class, so the watched widgets
// still handle their events.
bool TForm_Main::eventFilter(QObject* AObject, QEvent* AEvent)
{
    // The area moves its tab strip while handling this event, after the filter has run. The queued
    // call waits for that and then reads the final position.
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
    // The selection is read before the question is asked, and it is those ids that are removed
    // afterwards.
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
    // The name becomes the document's name only after a successful save; on failure the title and
    // the recent files stay as they were.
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
    // Runs after a failed open too, so the view shows what the list holds in either case.
    FileListModel->Refresh();
}

// Sets the name in the window title and the ribbon together. The recent files take the full path,
// and only if the file exists, while the title shows the bare file name.
void TForm_Main::SetFileName(const QString& AFileName)
{
    FFileName = AFileName;
    Ribbon->DocumentName = QFileInfo(AFileName).fileName();
    setWindowTitle(QStringLiteral("Trevalo - Omnara Converter - ") + Ribbon->DocumentName);
    if (QFileInfo::exists(AFileName))
        Ribbon->AddRecentFile(AFileName);
}

// --- help ------------------------------------------------------------------

QString TForm_Main::HelpPageFileName()
{
    return GetUserDataFolder() + QStringLiteral("Help/index.html");
}

// Returns true only when the page has been written and a browser took it. Each of the two failures
// gets its own message with the path, so the user can still open the page by hand.
bool TForm_Main::DoShowHelp()
{
    // The page is built into the program and written out for the browser, so
    // it always matches the running version.
    const QString page = HelpPageFileName();
    QFile source(QStringLiteral(":/trevalo/help.html"));
    // The steps depend on one another and stop at the first failure: without the folder the
    // resource is not opened, and without the resource no file is written.
    bool written = QDir().mkpath(QFileInfo(page).absolutePath()) && source.open(QIODevice::ReadOnly);
    if (written) {
        const QByteArray bytes = source.readAll();
        QFile target(page);
        // A short write counts as a failure. The target file lives in this block only, so it is
        // closed and its buffer flushed before the browser is asked to open the page.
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
    // The form edits dmCommonData directly and lives only for the length of this call.
    TForm_Options form(dmCommonData, ASet, this);
    Prompts().Exec(form);
}

// The single way to change the scheme: it keeps the ribbon's name, the window's name and the
// gallery equal and then recolours the window. An empty name stands for Office2010Blue.
void TForm_Main::DoSetColorScheme(const QString& AName)
{
    const QString name = AName.isEmpty() ? QStringLiteral("Office2010Blue") : AName;
    Ribbon->ColorSchemeName = name;
    AColorSchemeName = name;
    // Both names are stored before the gallery moves, so whatever reacts to its index change
    // already finds the new scheme. A name the gallery does not list leaves its selection alone.
    if (auto* gallery = findChild<QComboBox*>(QStringLiteral("SkinGallery"))) {
        const int index = gallery->findText(name);
        if (index >= 0)
            gallery->setCurrentIndex(index);
    }
    ApplyColorScheme(this, name);
}

void TForm_Main::btnOptionsClick()
{
    // The dialog works on copies, so nothing is taken over unless it is accepted.
    QString scheme = AColorSchemeName;
    int style = Ribbon->RibbonStyle();
    TScreenTipOptions tips = FScreenTips;
    if (ShowAppearanceOptions(this, scheme, tips, style)) {
        Ribbon->SetRibbonStyle(style);
        // At most one of the three buttons ends up checked; a scheme with another name, such as
        // Office2010Blue, clears all of them.
        Action(QStringLiteral("btnBlueScheme"))->setChecked(scheme == QLatin1String("Blue"));
        Action(QStringLiteral("btnBlackScheme"))->setChecked(scheme == QLatin1String("Black"));
        Action(QStringLiteral("btnSilverScheme"))->setChecked(scheme == QLatin1String("Silver"));
        DoSetColorScheme(scheme);
        FScreenTips = tips;
    }
    // Runs after a cancel as well. AColorSchemeName is then still the old name, so a scheme
    // applied while the dialog was open gives way to it.
    ApplyColorScheme(this, AColorSchemeName);
}

// Builds the grid's style sheet from the two check marks. It replaces the whole sheet of the tree,
// so any other rule for that widget has to be added here.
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
    // Keeps the outcome readable as a word, Both, Vertical, Horizontal or None, without having to
    // parse the style sheet.
    dcFolderTreeList->setProperty("GridLines", horz && vert ? QStringLiteral("Both")
                                               : vert       ? QStringLiteral("Vertical")
                                               : horz       ? QStringLiteral("Horizontal")
                                                            : QStringLiteral("None"));
}

// Puts back the remembered pane sizes. The remembered width of the file list takes precedence over
// the second entry of the size list.
void TForm_Main::DoRestoreDockPanelLayout()
{
    setUpdatesEnabled(false);
    // Otherwise the next resize would lay the designed widths over the ones restored here.
    FPendingDesignedWidths = false;
    if (FRememberedSizes.size() == 4) {
        QList<int> sizes = FRememberedSizes;
        if (FRememberedInputFilesWidth > 0)
            sizes[1] = FRememberedInputFilesWidth;
        HorizontalSplitter->setSizes(sizes);
    }
    if (FRememberedBottomHeight > 0) {
        // Going through the pending member means a splitter that is not visible yet keeps the
        // height for its show event instead of losing it.
        FPendingBottomHeight = FRememberedBottomHeight;
        DoApplyBottomHeight();
    }
    setUpdatesEnabled(true);
}

// Gives the height the bottom panel has with child windows, even when it is not on screen: first
// one still waiting to be applied, then the one kept while the area is hidden, then the splitter's
// real size.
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
    // Four panes have three handles between them, and setSizes counts the panes alone.
    const int total = AWidth - 3 * HorizontalSplitter->handleWidth();
    // In a very narrow window the shares would be useless, so the sizes stay and the flag remains
    // set for a later, wider one.
    if (total < 400)
        return;
    const int files = FRememberedInputFilesWidth > 0 ? std::min(FRememberedInputFilesWidth, total / 2) : total / 2;
    const int rest = total - files;
    // With a total of 1200 and a remembered width of 958, the file list gets 600 and the rest is
    // 600: 180, 600, 240 and 180. The last pane is found by subtraction, so rounding loses no
    // pixel.
    HorizontalSplitter->setSizes({rest * 3 / 10, files, rest * 4 / 10, rest - rest * 3 / 10 - rest * 4 / 10});
}

bool TForm_Main::ChildAreaShown() const
{
    // isVisible would also be false before the window itself is shown. isHidden tells whether the
    // area was switched off, which is what the callers want to know.
    return !psTabMDIManager->isHidden();
}

void TForm_Main::DoFitChildArea()
{
    // Without child windows the bottom panel is the progress row alone and the
    // panes above take the room; the first child opens it to the height it had
    // with children (or the stored one).
    const bool children = !psTabMDIManager->subWindowList().isEmpty();
    // Nothing to do when the area already matches. This lets the destroyed signals of several
    // children call the method one after another.
    if (children == ChildAreaShown())
        return;
    // Read before the area is shown or hidden, because that changes the panel's minimum and may
    // shift the sizes.
    const QList<int> sizes = VerticalSplitter->sizes();
    const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
    // Only a height that was really on screen is kept. One still pending has not been applied, so
    // the present size would be the wrong thing to remember.
    if (!children && VerticalSplitter->isVisible() && sizes.size() == 2 && sizes[1] > 0 && FPendingBottomHeight <= 0)
        FChildAreaHeight = sizes[1];
    psTabMDIManager->setVisible(children);
    // Handle 1 lies between the two parts; handle 0 is never shown by Qt. It is disabled without
    // children so the user cannot pull the progress row open onto nothing.
    if (QSplitterHandle* handle = VerticalSplitter->handle(1))
        handle->setEnabled(children);
    if (!children) {
        DoApplyBottomHeight();
        return;
    }
    if (total < 2 * MinimumPaneHeight)
        return;
    // With a total of 700 the upper part keeps at least 233, so the panel may have 60 to 467: a
    // height of 140 gives sizes 560 and 140, while one of 600 is cut to 467.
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
    // Set before maximising, so this is the size the window returns to: four fifths of the free
    // area, centred. An area of 1920 by 1040 gives 1536 by 832.
    setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, area.size() * 4 / 5, area));
    showMaximized();
    // Maximising takes effect some time after the call, so the result is checked 300 ms later. A
    // window that claims to be maximised but covers less than nine tenths of the width, under 1728
    // of 1920, is given the area directly.
    QTimer::singleShot(300, this, [this, area] {
        if (isMaximized() && width() < area.width() * 9 / 10)
            setGeometry(area);
    });
}

// Applies a waiting height once, or shrinks the panel to its progress row when there are no
// children. With children and nothing waiting it returns at once, so the user's own setting of the
// handle survives a resize.
void TForm_Main::DoApplyBottomHeight(int AHeight)
{
    // Waits for a stored height, or keeps the panel at the progress row while
    // there are no child windows.
    if ((FPendingBottomHeight <= 0 && ChildAreaShown()) || !VerticalSplitter->isVisible())
        return;
    // A negative argument means the splitter's present height. During a resize the caller passes
    // the new height, as the widget still has the old one.
    const int height = AHeight >= 0 ? AHeight : VerticalSplitter->contentsRect().height();
    const int total = height - VerticalSplitter->handleWidth();
    if (total < 2 * MinimumPaneHeight)
        return;
    // The panes above keep at least a third of the height, so a height saved
    // from a broken layout cannot hide them.
    int bottom = std::clamp(FPendingBottomHeight, MinimumPaneHeight, total - std::max(MinimumPaneHeight, total / 3));
    if (FPendingBottomHeight > 0 && !ChildAreaShown())
        FChildAreaHeight = bottom;  // the height waits for the first child window
    // Used up here, so later resizes leave the panel to the user. Returning earlier, while
    // invisible or too small, keeps it waiting.
    FPendingBottomHeight = 0;
    // Replaces the clamped value, which by now has been stored for the first child window. With
    // the area hidden, the panel's minimum is that of the progress row.
    if (!ChildAreaShown())
        bottom = BottomPanel->minimumSizeHint().height();
    VerticalSplitter->setSizes({total - bottom, bottom});
}

// Declining the question keeps the window open and the run going. After consent the order is
// fixed: stop the run, close the children, save the layout, accept.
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
        // Waiting here blocks the window until the worker is done, so the layout is saved and the
        // window closed with no conversion under way.
        BatchRun->WaitForFinished();
    }
    psTabMDIManager->closeAllSubWindows();
    // The children were closed just before, but DoFitChildArea follows their destruction by a
    // queued call, so it has not yet collapsed the bottom panel when the layout is saved.
    DoSaveLayouts();
    AEvent->accept();
}

}  // namespace trevalo
