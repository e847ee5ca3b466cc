// Writing a grid's rows to a file: HTML, XML, tab-separated text, XLSX (a
// minimal OOXML package) and XLS (an Excel 4.0 worksheet stream). The rows are
// taken from a view as shown (visible columns in their visual order); columns
// that hold passwords are never taken.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemView;
class QTreeView;

namespace trevalo {

enum class TExportType : int { HTML = 0, XML = 1, Excel = 2, Text = 3, XLSX = 4, Other = 5 };

struct TExportTypeInfo {
    QString Extension;
    QString Filter;
};
TExportTypeInfo GetExportTypeInfo(TExportType AType);
// The file name the save dialog suggests: "HTML_Report", "TXT_Report" ...
QString GetSuggestedExportName(TExportType AType);

struct TGridData {
    QStringList Headers;
    QList<QStringList> Rows;
};

// The view's rows (all, or only the selected ones) under its visible,
// non-password columns.
TGridData CollectGridData(QTreeView& AView, bool ASelectedOnly);
// More than one row selected: exports and copies take only those.
bool HasMultiRowSelection(QTreeView& AView);

QString GridToText(const TGridData& AData);
QString GridToHtml(const TGridData& AData);
QByteArray GridToXml(const TGridData& AData);
QByteArray GridToXlsx(const TGridData& AData);
QByteArray GridToXls(const TGridData& AData);

// Writes the grid in the type's format (to a temporary file renamed over the
// target). False with a message when the file cannot be written.
bool ExportGridData(const TGridData& AData, TExportType AType, const QString& AFileName, QString* AError = nullptr);

// A zip archive of stored entries, for the XLSX package.
QByteArray BuildZipArchive(const QList<QPair<QString, QByteArray>>& AEntries);

}  // namespace trevalo
