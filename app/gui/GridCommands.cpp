/*
 * Gives a tree view's header a context menu and carries out its commands: titles, alignment,
 * printing, export, copying and snapshots. Opening the menu stores the view and column as the
 * target; choosing an item passes its tag to DoCommand, which works on that target and clears it
 * afterwards. Menus are kept per view and their commands are built once, while the column chooser
 * and the alignment ticks are renewed at each opening. One printer object serves the print
 * commands.
 */
#include "app/gui/GridCommands.h"

#include "app/core/Folders.h"
#include "app/gui/FileListModel.h"
#include "app/gui/UserPrompts.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextDocument>
#include <QTreeView>

namespace trevalo {

namespace {

// The tag travels as the action's data and selects the case in DoCommand. It must lie between 20
// and 60, the range by which BuildCommands recognises its own items.
struct TCommandItem {
    int Tag;
    const char* Caption;
    const char* Name;
    bool SeparatorBefore;
};

// Menu order; the alignment items form a submenu of "Title Alignment".
const TCommandItem CommandItems[] = {
    {33, "Save Grid View", "SaveGridView", true},
    {34, "Load Grid View", "LoadGridView", false},
    {35, "Restore Default Grid View", "RestoreGridView", false},
    {54, "Change Grid View", "ChangeGridView", true},
    {55, "Select View Styles", "EditGridStyles", false},
    {20, "&Column Title", "ColumnTitle", false},
    {47, "Title Alignment", "TitleAlignment", false},
    {21, "E&xpand all", "ExpandItem", true},
    {22, "Co&llapse all", "CollapseItem", false},
    {23, "&Print", "Report_Printer", true},
    {24, "Print Pre&view", "Report_Print_Preview", false},
    {25, "Page &Setup", "Report_Page_Setup", false},
    {26, "Export to Excel (XLS)", "ExportToExcel", true},
    {32, "Export to Excel (XLSX)", "ExportToXLSX", false},
    {27, "Export to HTML", "ExportToHTML", false},
    {28, "Export to Text", "ExportToText", false},
    {29, "Export to XML", "ExportToXML", false},
    {30, "Copy all...", "CopyAllRows", true},
    {31, "Copy selected...", "CopySelected", false},
    {36, "Grid View Snapshot", "TakeGridSnapshot", true},
    {37, "Window Snapshot", "TakeFormSnapshot", false},
};

// Shows the wait cursor for the life of a scope, early returns included. Override cursors are
// stacked, so guards may be nested.
class TCursorGuard {
public:
    TCursorGuard() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorGuard() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The owner is both the QObject parent, which deletes this object, and the parent of the dialogs.
TfrmUtils::TfrmUtils(QWidget* AOwner) : QObject(AOwner), FOwner(AOwner)
{
    setObjectName(QStringLiteral("frmUtils"));
}

TfrmUtils::~TfrmUtils() = default;

// Created on first use and then kept, so choices made in Page Setup still hold for a later print
// or preview.
QPrinter& TfrmUtils::Printer()
{
    if (!FPrinter)
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *FPrinter;
}

// Stores the view without owning it. Export and copy read it from here, so it must be set before
// they run.
void TfrmUtils::SetTarget(QTreeView* AView, int AColumn)
{
    FView = AView;
    FColumn = AColumn;
}

void TfrmUtils::AttachGrid(QTreeView* AView)
{
    QHeaderView* header = AView->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is turned into a logical column, which stays the same when the user moves
    // columns. Past the last column it is -1 and no menu opens.
    connect(header, &QWidget::customContextMenuRequested, this, [this, AView, header](const QPoint& APos) {
        const int column = header->logicalIndexAt(APos);
        if (column < 0)
            return;
        QMenu* menu = UtGridPopupMenuPopup(AView, column);
        // exec returns after the menu closes. The chosen action's own connection runs the command,
        // so the result is not needed.
        QAction* chosen = menu->exec(header->mapToGlobal(APos));
        Q_UNUSED(chosen);
    });
}

QMenu* TfrmUtils::UtGridPopupMenuPopup(QTreeView* AView, int AColumn)
{
    // A reference into the map, so a menu created below is stored under its view at once. The view
    // is the menu's parent and deletes it.
    QMenu*& menu = FMenus[AView];
    if (!menu) {
        menu = new QMenu(AView);
        menu->setObjectName(QStringLiteral("utGridPopupMenu"));
        QMenu* chooser = menu->addMenu(tr("Column Chooser"));
        chooser->setObjectName(QStringLiteral("ColumnChooser"));
    }
    SetTarget(AView, AColumn);
    // The column chooser follows the columns as they are now.
    auto* chooser = menu->findChild<QMenu*>(QStringLiteral("ColumnChooser"));
    // clear deletes the old actions together with their connections, so handlers do not pile up.
    chooser->clear();
    QAbstractItemModel* model = AView->model();
    for (int column = 0; model && column < model->columnCount(); ++column) {
        QAction* action = chooser->addAction(model->headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(!AView->header()->isSectionHidden(column));
        // Connected after the tick is set, so filling the chooser does not itself show or hide
        // columns. A tick means visible, hence the negation.
        connect(action, &QAction::toggled, AView, [AView, column](bool AOn) { AView->header()->setSectionHidden(column, !AOn); });
    }
    BuildCommands(menu);
    // The alignment item of the column's header alignment is ticked.
    if (model) {
        // The mask drops the vertical part: left with vertical centring is 0x81 and leaves 0x01,
        // Qt::AlignLeft. A header without alignment gives 0 and counts as left.
        const int align = model->headerData(AColumn, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask;
        // The search reaches into submenus, where the alignment items are. Setting a tick emits
        // toggled and not triggered, so no command runs.
        for (QAction* action : menu->findChildren<QAction*>()) {
            const int tag = action->data().toInt();
            if (tag == 51)
                action->setChecked(align == Qt::AlignLeft || align == 0);
            else if (tag == 52)
                action->setChecked(align == Qt::AlignHCenter);
            else if (tag == 53)
                action->setChecked(align == Qt::AlignRight);
        }
    }
    return menu;
}

// Safe to call at each opening: one action with a tag in the range shows that the commands are
// already there. Chooser entries lie in a submenu and the submenu's own action has no tag, so they
// do not count.
void TfrmUtils::BuildCommands(QMenu* AMenu)
{
    for (QAction* action : AMenu->actions()) {
        const int tag = action->data().toInt();
        if (tag >= 20 && tag <= 60)
            return;
    }
    for (const TCommandItem& item : CommandItems) {
        if (item.SeparatorBefore)
            AMenu->addSeparator();
        // This entry becomes a submenu. Its own action gets the tag as data but no handler; the
        // three items inside run the command.
        if (item.Tag == 47) {
            QMenu* sub = AMenu->addMenu(QString::fromLatin1(item.Caption));
            sub->setObjectName(QString::fromLatin1(item.Name));
            sub->menuAction()->setData(item.Tag);
            // The group is exclusive, so ticking one alignment clears the other two.
            auto* group = new QActionGroup(sub);
            const TCommandItem aligns[] = {{51, "Align Left", "Align_Left", false},
                                           {52, "Align Center", "Align_Center", false},
                                           {53, "Align Right", "Align_Right", false}};
            for (const TCommandItem& a : aligns) {
                QAction* action = sub->addAction(QString::fromLatin1(a.Caption));
                action->setObjectName(QString::fromLatin1(a.Name));
                action->setData(a.Tag);
                action->setCheckable(true);
                group->addAction(action);
                connect(action, &QAction::triggered, this, [this, tag = a.Tag] { DoCommand(tag); });
            }
            continue;
        }
        QAction* action = AMenu->addAction(QString::fromLatin1(item.Caption));
        action->setObjectName(QString::fromLatin1(item.Name));
        action->setData(item.Tag);
        connect(action, &QAction::triggered, this, [this, tag = item.Tag] { DoCommand(tag); });
    }
}

// Returns false for an empty or blank name, which callers take as a cancelled dialog.
bool TfrmUtils::GetFileName(QString& AFileName, TExportType AType)
{
    const TExportTypeInfo info = GetExportTypeInfo(AType);
    AFileName = Prompts().GetSaveFileName(FOwner, info.Filter, info.Extension, GetDocumentsFolder(),
                                          GetSuggestedExportName(AType));
    return !AFileName.trimmed().isEmpty();
}

// False means no target, a cancelled dialog or a failed export; only the failure shows a message.
bool TfrmUtils::DoExport(TExportType AType)
{
    if (!FView)
        return false;
    QString fileName;
    if (!GetFileName(fileName, AType))
        return false;
    const QString ext = GetExportTypeInfo(AType).Extension;
    // Adds the extension if it is missing, ignoring case: for txt, list becomes list.txt and
    // list.TXT stays. An extension with a wildcard is not a real ending and is not added.
    if (!ext.contains(u'*') && !fileName.endsWith(u'.' + ext, Qt::CaseInsensitive))
        fileName += u'.' + ext;
    FExportFileName = fileName;
    // With several rows selected only those are exported, otherwise the whole grid.
    const TGridData data = CollectGridData(*FView, HasMultiRowSelection(*FView));
    QString error;
    if (!ExportGridData(data, AType, fileName, &error)) {
        Prompts().Information(FOwner, tr("Export"), error);
        return false;
    }
    return true;
}

void TfrmUtils::DoCopy(bool ASelectedOnly)
{
    if (!FView)
        return;
    const TGridData data = CollectGridData(*FView, ASelectedOnly);
    QGuiApplication::clipboard()->setText(GridToText(data));
}

// Only the viewport is grabbed, so the header and scroll bars are not in the picture.
void TfrmUtils::DoGridViewSnapshot(QTreeView* AView)
{
    if (AView)
        QGuiApplication::clipboard()->setPixmap(AView->viewport()->grab());
}

void TfrmUtils::DoFormSnapshot(QWidget* AForm)
{
    // The active window goes first, so an open dialog is captured in place of the form; AForm
    // serves when no window of the program is active.
    QWidget* window = QApplication::activeWindow() ? QApplication::activeWindow() : AForm;
    if (window)
        QGuiApplication::clipboard()->setPixmap(window->grab());
}

void TfrmUtils::SaveDefaultViewLayout()
{
    TCursorGuard cursor;
}

void TfrmUtils::RestoreDefaultViewLayout()
{
    TCursorGuard cursor;
}

// Runs one command on the target stored when the menu was opened. A tag without a case does
// nothing, and cases that need a view or column check for it.
void TfrmUtils::DoCommand(int ATag)
{
    QTreeView* view = FView;
    const int column = FColumn;
    {
        TCursorGuard cursor;
        // Repainting is held back during the command and must be switched on again on leaving the
        // switch, or the view would stay frozen on screen.
        if (view)
            view->setUpdatesEnabled(false);
        QAbstractItemModel* model = view ? view->model() : nullptr;
        // Printing goes through HTML of the whole grid, whatever is selected. Without a view the
        // document is empty.
        auto printDocument = [&](QTextDocument& ADocument) {
            ADocument.setHtml(view ? GridToHtml(CollectGridData(*view, false)) : QString());
        };
        switch (ATag) {
        case 20:
            if (model && column >= 0) {
                QString caption = model->headerData(column, Qt::Horizontal).toString();
                // The query starts with the present title and edits it in place; on cancel the
                // header is left alone.
                if (Prompts().InputQuery(FOwner, tr("Column Title"), tr("Specify a new column title"), caption))
                    model->setHeaderData(column, Qt::Horizontal, caption);
            }
            break;
        case 51:
        case 52:
        case 53:
            if (model && column >= 0) {
                // The vertical part is added again because the header stores one combined value:
                // tag 52 gives 0x04 | 0x80 = 0x84.
                const int align = ATag == 51 ? Qt::AlignLeft : ATag == 52 ? Qt::AlignHCenter : Qt::AlignRight;
                model->setHeaderData(column, Qt::Horizontal, align | Qt::AlignVCenter, Qt::TextAlignmentRole);
            }
            break;
        case 21:
            if (view)
                view->expandAll();
            break;
        case 22:
            if (view)
                view->collapseAll();
            break;
        case 23: {
            // The dialog writes the user's choices into the shared printer, which then prints the
            // document.
            QPrintDialog dialog(&Printer(), FOwner);
            if (Prompts().Exec(dialog) == QDialog::Accepted) {
                QTextDocument document;
                printDocument(document);
                document.print(&Printer());
            }
            break;
        }
        case 24: {
            QPrintPreviewDialog dialog(&Printer(), FOwner);
            // The preview may ask for its pages again, for instance after a change of paper, so
            // the document is built anew for each request. The references stay valid because the
            // dialog runs inside this block.
            connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* APrinter) {
                QTextDocument document;
                printDocument(document);
                document.print(APrinter);
            });
            Prompts().Exec(dialog);
            break;
        }
        case 25: {
            QPageSetupDialog dialog(&Printer(), FOwner);
            Prompts().Exec(dialog);
            break;
        }
        case 26:
            DoExport(TExportType::Excel);
            break;
        case 32:
            DoExport(TExportType::XLSX);
            break;
        case 27:
            DoExport(TExportType::HTML);
            break;
        case 28:
            DoExport(TExportType::Text);
            break;
        case 29:
            DoExport(TExportType::XML);
            break;
        case 30:
            DoCopy(false);
            break;
        case 31:
            DoCopy(true);
            break;
        case 36:
            DoGridViewSnapshot(view);
            break;
        case 37:
            DoFormSnapshot(FOwner);
            break;
        case 33:
            SaveDefaultViewLayout();
            break;
        case 35:
            RestoreDefaultViewLayout();
            break;
        default:
            break;
        }
        if (view)
            view->setUpdatesEnabled(true);
    }
    // Cleared only after the switch, since export and copy read the target from the members. The
    // next command needs a new SetTarget, which opening the menu does.
    SetTarget(nullptr, -1);
}

}  // namespace trevalo
