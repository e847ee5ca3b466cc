/*
 * Presents the records of the file table to Qt views and turns edits, drops and header sorting
 * into changes of that table. Rows are matched to records through record ids, while FRowCount
 * holds the number of rows the views have been told about. Table notifications arrive through one
 * callback and become either a reset or a data change. Between Freeze and Thaw the values and ids
 * come from a snapshot, notifications are ignored, and edits, drags, drops and sorting are
 * refused.
 */
#include "app/gui/FileListModel.h"

#include "app/core/FileList.h"

#include <QDataStream>
#include <QIODevice>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace trevalo {

// mimeData writes under this name and the drop methods look for it, so it is also the mark that
// tells moved rows from dropped files.
const char* const FileListRowsMimeType = "application/x-trevalo-file-rows";

namespace {

// The case of the field name does not matter here, unlike the direct comparisons with other field
// names below.
bool IsPasswordField(const QString& AName)
{
    return TFileList::PasswordFields().contains(AName, Qt::CaseInsensitive);
}

}  // namespace

// Takes over the table's single OnDataChanged slot, so a handler set before is replaced. The file
// list is held by reference and must outlive the model.
TFileListModel::TFileListModel(TFileList& AFileList, QObject* AParent) : QAbstractTableModel(AParent), FFileList(AFileList)
{
    FRowCount = FFileList.QmFiles().Active() ? FFileList.QmFiles().RecordCount() : 0;
    FFileList.QmFiles().OnDataChanged = [this](TMemTable&) { TableChanged(); };
}

// The callback captures this model, so it must be cleared before the model goes, or the next table
// change would call into a destroyed object.
TFileListModel::~TFileListModel()
{
    FFileList.QmFiles().OnDataChanged = nullptr;
}

// A changed row count, say from 5 to 4, needs a reset, since the views hold indexes for the old
// count. With an equal count only the cells are repainted, which keeps selection and scrolling.
void TFileListModel::TableChanged()
{
    // Dropped notifications are made good by the Refresh in Thaw.
    if (FFrozen)
        return;
    const TMemTable& table = FFileList.QmFiles();
    const int rows = table.Active() ? table.RecordCount() : 0;
    if (rows != FRowCount) {
        beginResetModel();
        FRowCount = rows;
        endResetModel();
    } else if (rows > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
    }
}

// Resets even if the count is the same, as the rows may now stand for other records. The count
// changes between begin and end, as Qt requires.
void TFileListModel::Refresh()
{
    beginResetModel();
    const TMemTable& table = FFileList.QmFiles();
    FRowCount = table.Active() ? table.RecordCount() : 0;
    endResetModel();
}

// Copies the values and ids of the rows already known to the views. A second call keeps the first
// snapshot. The snapshot is indexed by row up to FRowCount, so the count must stay as it is until
// Thaw.
void TFileListModel::Freeze()
{
    if (FFrozen)
        return;
    const TMemTable& table = FFileList.QmFiles();
    FSnapshot.clear();
    FSnapshotIds.clear();
    for (int row = 0; row < FRowCount; ++row) {
        std::vector<QVariant> values;
        values.reserve(static_cast<size_t>(table.FieldCount()));
        for (int col = 0; col < table.FieldCount(); ++col)
            values.push_back(table.RecordValue(row, col));
        FSnapshot.push_back(std::move(values));
        FSnapshotIds.push_back(table.RecordId(row));
    }
    FFrozen = true;
}

// The flag is cleared first, so that the views read the table again when Refresh resets them.
// Without a preceding Freeze nothing happens.
void TFileListModel::Thaw()
{
    if (!FFrozen)
        return;
    FFrozen = false;
    FSnapshot.clear();
    FSnapshotIds.clear();
    Refresh();
}

// A valid parent has no children, which makes a tree view show a flat list.
int TFileListModel::rowCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : FRowCount;
}

// Asks the table even while frozen, so the fields must not change during a freeze.
int TFileListModel::columnCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : FFileList.QmFiles().FieldCount();
}

int TFileListModel::FieldColumn(const QString& AFieldName) const
{
    const TMemField* field = FFileList.QmFiles().FindField(AFieldName);
    return field ? field->Index() : -1;
}

// Returns 0 for a row out of range; mimeData treats that value as no record.
int64_t TFileListModel::RecIdOfRow(int ARow) const
{
    if (ARow < 0 || ARow >= FRowCount)
        return 0;
    if (FFrozen)
        return FSnapshotIds[static_cast<size_t>(ARow)];
    return FFileList.QmFiles().RecordId(ARow);
}

// Searches row by row and gives -1 if the record is not listed. It works on the snapshot too, as
// it goes through RecIdOfRow.
int TFileListModel::RowOfRecId(int64_t ARecId) const
{
    for (int row = 0; row < FRowCount; ++row)
        if (RecIdOfRow(row) == ARecId)
            return row;
    return -1;
}

QVariant TFileListModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= FRowCount || AIndex.column() >= columnCount())
        return {};
    const TMemTable& table = FFileList.QmFiles();
    // Answered for every column, so a caller may use any cell of the row.
    if (ARole == RecIdRole)
        return QVariant::fromValue<qint64>(RecIdOfRow(AIndex.row()));
    if (ARole == Qt::DecorationRole) {
        // Only one column carries the image, and without an image set no cell does.
        if (AIndex.column() != StateImageColumn || StateImage.isNull())
            return {};
        const int imageField = FieldColumn(QStringLiteral("IMAGE_ID"));
        if (imageField < 0)
            return {};
        const QVariant image = FFrozen ? FSnapshot[static_cast<size_t>(AIndex.row())][static_cast<size_t>(imageField)]
                                       : table.RecordValue(AIndex.row(), imageField);
        return image.toInt() != 0 ? QVariant(StateImage) : QVariant();
    }
    const QVariant value = FFrozen ? FSnapshot[static_cast<size_t>(AIndex.row())][static_cast<size_t>(AIndex.column())]
                                   : table.RecordValue(AIndex.row(), AIndex.column());
    const TMemField& field = table.Fields(AIndex.column());
    const bool isBool = field.DataType() == TMemFieldType::Boolean;
    if (ARole == Qt::CheckStateRole && isBool)
        return value.toBool() ? Qt::Checked : Qt::Unchecked;
    // Editors get the stored value unmasked; hiding it while typing is the work of
    // TPasswordDelegate.
    if (ARole == Qt::EditRole)
        return value;
    if (ARole == Qt::DisplayRole) {
        // A Boolean cell has no text, so only its check box shows.
        if (isBool)
            return {};
        // One star per character: abc shows as ***, and an empty password stays blank.
        if (IsPasswordField(field.FieldName()))
            return value.toString().isEmpty() ? QString() : QString(value.toString().size(), u'*');
        // Grouped by the user's locale: with English settings 1234567 shows as 1,234,567 bytes. A
        // null size falls through to plain text.
        if (field.FieldName() == QLatin1String("FILE_SIZE_INT") && !value.isNull())
            return QLocale().toString(value.toLongLong()) + QStringLiteral(" bytes");
        return value.toString();
    }
    return {};
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& AIndex) const
{
    // Set even for an invalid index, so files can be dropped on the empty area below the rows.
    Qt::ItemFlags result = Qt::ItemIsDropEnabled;
    if (!AIndex.isValid())
        return result;
    result |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (AllowDrag && !FFrozen)
        result |= Qt::ItemIsDragEnabled;
    if (FFrozen)
        return result;
    const TMemField& field = FFileList.QmFiles().Fields(AIndex.column());
    if (field.FieldName() == QLatin1String("CONVERT_FILE"))
        result |= Qt::ItemIsUserCheckable | Qt::ItemIsEditable;
    else if (IsPasswordField(field.FieldName()))
        result |= Qt::ItemIsEditable;
    return result;
}

// The field objects act on the table's current record, so the row is first located by its id,
// which moves that current record. False means that nothing was stored.
bool TFileListModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole)
{
    if (!AIndex.isValid() || FFrozen || !(flags(AIndex) & Qt::ItemIsEditable))
        return false;
    TMemTable& table = FFileList.QmFiles();
    TMemField& field = table.Fields(AIndex.column());
    const int64_t id = RecIdOfRow(AIndex.row());
    if (!table.LocateRecId(id))
        return false;
    try {
        table.Edit();
        // A check box sends its state as a number, and only Qt::Checked, which is 2, counts as
        // true.
        if (ARole == Qt::CheckStateRole)
            field.SetAsBoolean(AValue.toInt() == Qt::Checked);
        else if (field.DataType() == TMemFieldType::Boolean)
            field.SetAsBoolean(AValue.toBool());
        else
            field.SetAsString(AValue.toString());
        table.Post();
    } catch (const std::exception&) {
        // The table must not be left in edit mode after a failure, because sort does nothing while
        // an edit is open.
        if (table.IsEditing())
            table.Cancel();
        return false;
    }
    // Reported only after a successful Post, so the list does not hear of a password that was not
    // stored.
    if (IsPasswordField(field.FieldName()))
        FFileList.DoPasswordCellEdited(field.FieldName(), AValue.toString());
    emit dataChanged(AIndex, AIndex);
    return true;
}

// A caption or alignment set through setHeaderData wins over the field's own label and the default
// of left and vertically centred.
QVariant TFileListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= columnCount())
        return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
    const TMemField& field = FFileList.QmFiles().Fields(ASection);
    switch (ARole) {
    case Qt::DisplayRole:
        return FCaptions.contains(ASection) ? FCaptions.value(ASection) : field.GetDisplayLabel();
    case Qt::TextAlignmentRole:
        return FAlignments.contains(ASection) ? QVariant(FAlignments.value(ASection))
                                              : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case PasswordColumnRole:
        return IsPasswordField(field.FieldName());
    case FieldNameRole:
        return field.FieldName();
    default:
        return {};
    }
}

// Captions and alignments are kept in the model by column number and do not change the table.
bool TFileListModel::setHeaderData(int ASection, Qt::Orientation AOrientation, const QVariant& AValue, int ARole)
{
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= columnCount())
        return false;
    // Both roles set the caption, since setHeaderData uses Qt::EditRole when the caller names
    // none.
    if (ARole == Qt::DisplayRole || ARole == Qt::EditRole)
        FCaptions.insert(ASection, AValue.toString());
    else if (ARole == Qt::TextAlignmentRole)
        FAlignments.insert(ASection, AValue.toInt());
    else
        return false;
    emit headerDataChanged(AOrientation, ASection, ASection);
    return true;
}

QStringList TFileListModel::mimeTypes() const
{
    return {QString::fromLatin1(FileListRowsMimeType), QStringLiteral("text/uri-list")};
}

// Carries record ids instead of row numbers, so the drop does not depend on the rows' positions.
QMimeData* TFileListModel::mimeData(const QModelIndexList& AIndexes) const
{
    QList<qint64> ids;
    for (const QModelIndex& index : AIndexes) {
        const qint64 id = RecIdOfRow(index.row());
        // The view passes one index per cell, so a row with six selected cells would otherwise be
        // listed six times.
        if (id != 0 && !ids.contains(id))
            ids << id;
    }
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << ids;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(FileListRowsMimeType), bytes);
    mime->setText(QStringLiteral("Reorder Files (%1)").arg(ids.size()));
    return mime;
}

QStringList TFileListModel::DroppedPaths(const QMimeData* AData)
{
    QStringList paths;
    if (AData && AData->hasUrls())
        for (const QUrl& url : AData->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
    return paths;
}

// Moved rows are accepted only while dragging is allowed; other data needs at least one local
// file.
bool TFileListModel::canDropMimeData(const QMimeData* AData, Qt::DropAction, int, int, const QModelIndex&) const
{
    if (FFrozen || !AData)
        return false;
    if (AData->hasFormat(QString::fromLatin1(FileListRowsMimeType)))
        return AllowDrag;
    return !DroppedPaths(AData).isEmpty();
}

bool TFileListModel::dropMimeData(const QMimeData* AData, Qt::DropAction AAction, int ARow, int AColumn,
                                  const QModelIndex& AParent)
{
    if (!canDropMimeData(AData, AAction, ARow, AColumn, AParent))
        return false;
    if (AData->hasFormat(QString::fromLatin1(FileListRowsMimeType))) {
        QList<qint64> ids;
        QDataStream stream(AData->data(QString::fromLatin1(FileListRowsMimeType)));
        stream >> ids;
        if (ids.isEmpty() || FRowCount == 0)
            return false;
        // A drop on a row gives that row as the parent, a drop between rows gives ARow. A row out
        // of range means the last one: with 5 rows, both -1 and 5 become 4.
        int target = AParent.isValid() ? AParent.row() : ARow;
        if (target < 0 || target >= FRowCount)
            target = FRowCount - 1;
        // qint64 and int64_t can be different types of the same size, so the list is converted
        // element by element.
        QList<int64_t> rows(ids.begin(), ids.end());
        FFileList.DoMoveRows(rows, RecIdOfRow(target), FocusedRecId ? FocusedRecId() : 0);
        Refresh();
        // The rows were moved here; the view must not remove them again.
        return false;
    }
    const QStringList paths = DroppedPaths(AData);
    if (paths.isEmpty())
        return false;
    // The window's handler takes precedence, and updating the view is then left to it and the
    // table's notifications.
    if (AddFiles) {
        AddFiles(paths);
        return false;
    }
    FFileList.DoAddFilesToList(paths);
    Refresh();
    return false;
}

void TFileListModel::sort(int AColumn, Qt::SortOrder AOrder)
{
    if (FFrozen || AColumn < 0 || AColumn >= columnCount() || FRowCount < 2)
        return;
    // Sorting by a column renumbers ORDER, so the run follows the order shown.
    const TMemTable& table = FFileList.QmFiles();
    if (table.IsEditing())
        return;
    // Keys and ids are copied before the first write, so the writes do not depend on row numbers
    // staying put.
    std::vector<std::pair<QVariant, int64_t>> keys;
    for (int row = 0; row < FRowCount; ++row)
        keys.emplace_back(table.RecordValue(row, AColumn), table.RecordId(row));
    // Equal values keep their present order in both directions, and so do values that cannot be
    // compared.
    std::stable_sort(keys.begin(), keys.end(), [AOrder](const auto& A, const auto& B) {
        const QPartialOrdering order = QVariant::compare(A.first, B.first);
        return AOrder == Qt::AscendingOrder ? order == QPartialOrdering::Less : order == QPartialOrdering::Greater;
    });
    TMemTable& rows = FFileList.QmFiles();
    const int64_t current = rows.RecId();
    // Notifications stay off during the loop, so the views are updated once, by the Refresh at the
    // end.
    rows.DisableControls();
    int order = 0;
    // Ascending sizes 30, 10, 20 give the record with 10 the ORDER 1, 20 gets 2 and 30 gets 3. A
    // record that is not found uses up no number.
    for (const auto& key : keys) {
        if (!rows.LocateRecId(key.second))
            continue;
        rows.Edit();
        rows.FieldByName(QStringLiteral("ORDER")).SetAsInteger(++order);
        rows.Post();
    }
    // Goes back to the record that was current before the loop moved through the table.
    rows.LocateRecId(current);
    rows.EnableControls();
    Refresh();
}

// Only a line edit can be masked; another kind of editor is returned unchanged.
QWidget* TPasswordDelegate::createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                                        const QModelIndex& AIndex) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setEchoMode(QLineEdit::Password);
    return editor;
}

}  // namespace trevalo
