// The main window's panes: a shell pane (path bar, folder tree and the files
// of one folder) and the alert window that shows short notices over them.
#pragma once

#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>

class QFileSystemModel;
class QLabel;
class QListView;
class QStackedWidget;
class QTimer;
class QTreeView;

namespace trevalo {

// The alert window: a small notice at the bottom of the main window that
// hides itself after a few seconds.
class TAlertWindow : public QWidget {
    Q_OBJECT
public:
    explicit TAlertWindow(QWidget* AParent);
    void Show(const QString& ATitle, const QString& AText);
    QString LastTitle;
    QString LastText;

private:
    QLabel* FTitle;
    QLabel* FText;
    QTimer* FHide;
};

// A path bar: one button per folder of the current path; a click goes there.
class TBreadcrumb : public QWidget {
    Q_OBJECT
public:
    explicit TBreadcrumb(QWidget* AParent);
    void SetPath(const QString& APath);
    QString Path() const { return FPath; }
signals:
    void PathChosen(const QString& APath);

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void FitButtons();
    QString FPath;
};

// The items of a shell pane's list: the theme's file icons, or for pictures a
// thumbnail of the picture itself while a thumbnail size is set.
class TThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr qint64 MaxPictureBytes = 64 * 1024 * 1024;
    using QStyledItemDelegate::QStyledItemDelegate;
    void SetThumbnailSize(int ASize);
    int ThumbnailSize() const { return FSize; }
    // The file's picture scaled to the thumbnail size; null for other files.
    QPixmap Thumbnail(const QString& AFileName) const;

protected:
    void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override;

private:
    int FSize = 0;
    mutable QCache<QString, QPixmap> FCache{400};
};

// One shell pane: breadcrumb, folder tree and file list of one folder.
class TShellPane : public QWidget {
    Q_OBJECT
public:
    TShellPane(const QString& AName, QWidget* AParent);
    void SetFolder(const QString& AFolder);
    // The current folder with a trailing "/".
    QString Folder() const;
    // 0 extra large (thumbnails of 256 pixels), 1 large (thumbnails of 96),
    // 2 medium, 3 small icons, 4 list, 5 details.
    void SetViewStyle(int ATag);
    int ViewStyle() const { return FViewStyle; }
    // The thumbnail size as "WxH" ("0x0" without thumbnails).
    QString ThumbnailOptions() const;
    void SetThumbnailOptions(const QString& AOptions);
    int ThumbnailSize() const { return FThumbnails->ThumbnailSize(); }
    QString StatusText() const;
    // A free "New Folder" name in the current folder, the folder made; empty on failure.
    QString DoNewFolder();
    static QString GetNewFolderName(const QString& AFolder);
    void DoBrowseParent();
    TBreadcrumb* Breadcrumb = nullptr;
    QTreeView* FolderTree = nullptr;
    QListView* FileView = nullptr;
    QTreeView* FileDetails = nullptr;
    QFileSystemModel* Model = nullptr;
    QLabel* Status = nullptr;
    QLabel* StatusIcon = nullptr;
signals:
    void FolderChanged(const QString& AFolder);

private:
    void UpdateStatus();
    QString FFolder;
    int FViewStyle = 4;
    TThumbnailDelegate* FThumbnails = nullptr;
    QStackedWidget* FViews = nullptr;
};

}  // namespace trevalo
