/*
 * Passes the records and fields of an in-memory table to Qt's views as text. Cell values are read
 * from the table at each call and not kept; only captions and alignments set through setHeaderData
 * are stored here. The model does not notice changes in the table, so whoever changes it must call
 * Refresh.
 */
#include "app/gui/MemTableModel.h"

#include "app/core/MemTable.h"

namespace trevalo {

TMemTableModel::TMemTableModel(TMemTable& ATable, QObject* AParent) : QAbstractTableModel(AParent), FTable(ATable) {}

int TMemTableModel::rowCount(const QModelIndex& AParent) const
{
    // A valid parent means a cell, and cells have no children in a flat table.
    return AParent.isValid() || !FTable.Active() ? 0 : FTable.RecordCount();
}

int TMemTableModel::columnCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : FTable.FieldCount();
}

QVariant TMemTableModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= rowCount() || AIndex.column() >= columnCount())
        return {};
    const QString text = FTable.RecordValue(AIndex.row(), AIndex.column()).toString();
    if (ARole == Qt::DisplayRole || ARole == Qt::EditRole || ARole == Qt::ToolTipRole)
        return text;
    if (ARole == Qt::FontRole && OnCellFont)
        return OnCellFont(AIndex.row(), AIndex.column(), text);
    return {};
}

QVariant TMemTableModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= columnCount())
        return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
    // A caption that was set wins over the field's label, even when it is empty.
    if (ARole == Qt::DisplayRole)
        return FCaptions.contains(ASection) ? FCaptions.value(ASection) : FTable.Fields(ASection).GetDisplayLabel();
    if (ARole == Qt::TextAlignmentRole && FAlignments.contains(ASection))
        return FAlignments.value(ASection);
    return {};
}

bool TMemTableModel::setHeaderData(int ASection, Qt::Orientation AOrientation, const QVariant& AValue, int ARole)
{
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= columnCount())
        return false;
    // Any role other than alignment stores a caption, including the default EditRole.
    if (ARole == Qt::TextAlignmentRole)
        FAlignments.insert(ASection, AValue.toInt());
    else
        FCaptions.insert(ASection, AValue.toString());
    emit headerDataChanged(AOrientation, ASection, ASection);
    return true;
}

void TMemTableModel::Refresh()
{
    // The empty reset makes views drop their state, selection included, and read everything anew.
    beginResetModel();
    endResetModel();
}

}  // namespace trevalo
