/*
 * Shows a file-system folder as a clickable path, a folder tree and a file list or details table,
 * and also provides a short-lived message box and a delegate that draws pictures as thumbnails.
 * SetFolder is the centre of the pane: path buttons, tree clicks, double-clicked folders and the
 * Up button lead to it, and it moves the views, refreshes the status and then emits FolderChanged.
 * The list and the table share one model and one selection, so UpdateStatus reads a single
 * selection. SetViewStyle chooses between them and tells the delegate which thumbnail size to use.
 */
#include "app/gui/ShellPane.h"

#include "app/core/Folders.h"
#include "app/core/PathUtils.h"
#include "app/gui/Ribbon.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImageReader>
#include <QStackedWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QResizeEvent>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace trevalo {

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
    // An explicit hide() keeps the window from appearing together with its parent; only Show
    // brings it up.
    hide();
}

void TAlertWindow::Show(const QString& ATitle, const QString& AText)
{
    LastTitle = ATitle;
    LastText = AText;
    FTitle->setText(ATitle);
    FText->setText(AText);
    // The size must be settled first, since the position is reckoned from it: in a parent of 800 x
    // 600, an alert of 200 x 60 goes to 584, 524, which is 16 pixels from the lower right corner.
    adjustSize();
    if (QWidget* parent = parentWidget())
        move(parent->width() - width() - 16, parent->height() - height() - 16);
    raise();
    show();
    // start() restarts a running timer, so a second alert gets its full five seconds.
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
    // Buttons are taken from the last to the first, and each one uses up room. In a width of 200,
    // buttons of 20, 60, 60 and 80 leave 120, 60, 0 and then -20, so only the first is hidden. The
    // last button stays visible even when it does not fit. Hints are used because hidden buttons
    // have no up-to-date width.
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
    // "/home/user/" gives the parts "home" and "user", whose buttons lead to "/home" and
    // "/home/user". The root has no part of its own and gets its button separately.
    const QStringList parts = QDir::cleanPath(APath).split(u'/', Qt::SkipEmptyParts);
    QString path;
    auto addButton = [&](const QString& AText, const QString& ATarget) {
        auto* button = new QToolButton(this);
        button->setText(AText);
        button->setAutoRaise(true);
        // The target is captured by value, because the path variable passed in goes on growing
        // with the next part.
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
    // The tree has a model of its own because the filter belongs to the model: this one lists
    // folders only, while Model lists files as well.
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
    // This must follow setModel on both views: setModel gives a view a new selection model, and a
    // selection can be shared only by views of the same model.
    FileDetails->setSelectionModel(FileView->selectionModel());
    FileDetails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileDetails->setRootIsDecorated(false);
    FileDetails->setItemsExpandable(false);
    FileDetails->setSortingEnabled(true);
    // Sorting acts on the shared Model, so a click on a column header here also reorders the list
    // view.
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
    // The tree reports clicks, not changes of its current item, so SetFolder can move the current
    // item without being called again.
    connect(FolderTree, &QTreeView::clicked, this, [this, folders](const QModelIndex& AIndex) {
        SetFolder(folders->filePath(AIndex));
    });
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FileView), static_cast<QAbstractItemView*>(FileDetails)})
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
            if (Model->isDir(AIndex))
                SetFolder(Model->filePath(AIndex));
        });
    connect(FileView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateStatus(); });
    // A double click is left out of the edit triggers because it opens a folder.
    FileView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    connect(FileView->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { UpdateStatus(); });
    SetViewStyle(4);
}

void TShellPane::SetFolder(const QString& AFolder)
{
    QString folder = QDir::cleanPath(AFolder);
    // An empty path, a missing folder or the path of a file leads to the home folder, so FFolder
    // names a folder that existed at this moment.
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
    // Emitted last, so that listeners find the views, the path and the status already on the new
    // folder.
    emit FolderChanged(Folder());
}

QString TShellPane::Folder() const
{
    return AddTrailingDelimiter(FFolder);
}

void TShellPane::SetViewStyle(int ATag)
{
    // A tag outside 0 to 5 becomes 4, the list. The check also keeps the index into the table of
    // sizes within bounds.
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
    // The grid leaves room for the name around the icon: a size of 48 gives cells of 80 x 88. An
    // empty size turns the grid off.
    FileView->setGridSize(FViewStyle <= 2 ? QSize(size + 32, size + 40) : QSize());
    // Only the icon styles share one cell size (their grid); in the list each
    // name takes the width it needs, so none is cut short while room is left.
    FileView->setUniformItemSizes(FViewStyle <= 2);
    FileDetails->setIconSize(QSize(16, 16));
    FViews->setCurrentWidget(FViewStyle == 5 ? static_cast<QWidget*>(FileDetails) : FileView);
    // Thumbnails are made again for the new size.
    FileView->reset();
    // reset() drops the root index, so the view has to be pointed at the folder again.
    FileView->setRootIndex(Model->index(FFolder));
}

QString TShellPane::ThumbnailOptions() const
{
    // Both places are filled with the same number, so 96 gives "96x96", and thumbnails switched
    // off give "0x0".
    return QStringLiteral("%1x%1").arg(FThumbnails->ThumbnailSize());
}

void TShellPane::SetThumbnailOptions(const QString& AOptions)
{
    const int size = AOptions.section(u'x', 0, 0).toInt();
    // Only the number before the "x" counts. "96x96" gives 96, while "48x48" or text without a
    // number gives 0, which turns thumbnails off.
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
    // Each name found taken moves on to the next; once a free one is reached, the count stands
    // still. As many checks as there are entries are enough, since they cannot take more names
    // than that. With "New Folder", "New Folder (1)" and one other file, three checks end at "New
    // Folder (2)".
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
    // Setting the same folder again brings the count in the status up to date and also emits
    // FolderChanged. If mkdir failed, none of this happens and the caller gets an empty string.
    SetFolder(FFolder);
    const QModelIndex index = Model->index(path);
    FileView->setCurrentIndex(index);
    FileView->edit(index);
    return path;
}

void TShellPane::DoBrowseParent()
{
    QDir dir(FFolder);
    // cdUp() fails at the root, where the pane stays as it is.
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
    // The details view selects whole rows, so two files can arrive as eight indexes over four
    // columns; counting column 0 alone gives two.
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
        // The count is read from the disk because the model loads a folder in the background and
        // may not have its entries yet.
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
    // The time of the last change is part of the key, so a picture that has been saved again gets
    // a new thumbnail.
    const QString key = AFileName + u'|' + QString::number(info.lastModified().toMSecsSinceEpoch());
    if (const QPixmap* cached = FCache.object(key))
        return *cached;
    QImageReader reader(AFileName);
    QPixmap thumbnail;
    if (reader.canRead()) {
        const QSize size = reader.size();
        // Only pictures larger than the limit are scaled, keeping their shape: at 256, one of 4000
        // x 3000 is read as 256 x 192, while a small one keeps its size. The scaled size has to be
        // set before read().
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
    // The base class has already filled in the file's ordinary icon, which stays for folders,
    // files that are no pictures and those over the size limit.
    if (!thumbnail.isNull())
        AOption->icon = QIcon(thumbnail);
}

void TThumbnailDelegate::SetThumbnailSize(int ASize)
{
    // The cache key does not contain the size, so thumbnails made for another size must go before
    // the new one is used.
    if (ASize != FSize)
        FCache.clear();
    FSize = ASize;
}

}  // namespace trevalo
