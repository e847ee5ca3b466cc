// The file list as a table model for the main window's tree view: one row per
// record of QmFiles in display order, one column per field. The "Convert" cell
// is a check box; the password cells are edited masked and shown as stars.
// Rows are dragged to reorder them, and files and folders dropped from the
// desktop (text/uri-list) are added to the list.
//
// While a batch runs the worker writes the records, so the model is frozen: it
// serves a copy taken at the start and reads the table again when thawed.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace trevalo {

class TFileList;

// Header data role answering true for columns that hold passwords.
constexpr int PasswordColumnRole = Qt::UserRole + 7;
// Header data role with the field name of a column.
constexpr int FieldNameRole = Qt::UserRole + 8;
// Item data role with the record identifier of a row.
constexpr int RecIdRole = Qt::UserRole + 9;

// The mime type of rows dragged inside the list.
extern const char* const FileListRowsMimeType;

class TFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TFileListModel(TFileList& AFileList, QObject* AParent = nullptr);
    ~TFileListModel() override;

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole = Qt::EditRole) override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
    bool setHeaderData(int ASection, Qt::Orientation AOrientation, const QVariant& AValue,
                       int ARole = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& AIndexes) const override;
    bool canDropMimeData(const QMimeData* AData, Qt::DropAction AAction, int ARow, int AColumn,
                         const QModelIndex& AParent) const override;
    bool dropMimeData(const QMimeData* AData, Qt::DropAction AAction, int ARow, int AColumn,
                      const QModelIndex& AParent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    void sort(int AColumn, Qt::SortOrder AOrder = Qt::AscendingOrder) override;

    int FieldColumn(const QString& AFieldName) const;
    int64_t RecIdOfRow(int ARow) const;
    int RowOfRecId(int64_t ARecId) const;

    // Paths of a text/uri-list drop, local files only, each as it is (a name
    // may hold any character, a line break too).
    static QStringList DroppedPaths(const QMimeData* AData);

    bool Frozen() const { return FFrozen; }
    void Freeze();
    void Thaw();
    // Reads the table again (after changes made with notifications off).
    void Refresh();

    // Set by the window: drags are allowed (not while a cell is being edited).
    bool AllowDrag = true;
    // Adds dropped paths; unset, they go to the list directly.
    std::function<void(const QStringList&)> AddFiles;
    // The record of the list's focused row, asked when rows are dropped.
    std::function<int64_t()> FocusedRecId;
    // The column that shows the rows' state image (the first one shown), and
    // the image: rows whose IMAGE_ID is not 0 show it.
    int StateImageColumn = 0;
    QIcon StateImage;

private:
    void TableChanged();

    TFileList& FFileList;
    QMap<int, QString> FCaptions;
    QMap<int, int> FAlignments;
    bool FFrozen = false;
    int FRowCount = 0;
    std::vector<std::vector<QVariant>> FSnapshot;
    std::vector<int64_t> FSnapshotIds;
};

// Edits password cells in a masked box.
class TPasswordDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
};

}  // namespace trevalo
