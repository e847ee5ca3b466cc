// A read-only table model over an in-memory table: one row per record, one
// column per field, headed by the fields' display labels.
#pragma once

#include <QAbstractTableModel>
#include <functional>

namespace trevalo {

class TMemTable;

class TMemTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMemTableModel(TMemTable& ATable, QObject* AParent = nullptr);

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
    bool setHeaderData(int ASection, Qt::Orientation AOrientation, const QVariant& AValue,
                       int ARole = Qt::EditRole) override;

    // Reads the table again.
    void Refresh();
    // Optional font of a cell (e.g. bold header lines); null for the default.
    std::function<QVariant(int ARow, int AColumn, const QString& AText)> OnCellFont;

private:
    TMemTable& FTable;
    QMap<int, QString> FCaptions;
    QMap<int, int> FAlignments;
};

}  // namespace trevalo
