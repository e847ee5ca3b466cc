/*
 * Turns the rows a tree view shows into the bytes of a file. CollectGridData takes a plain-text
 * snapshot of the view, one builder per format turns that snapshot into text or bytes, and
 * ExportGridData picks the builder and writes the result. Hidden and password columns are dropped
 * only while collecting, so the builders write whatever they are given. The XLSX builder packs its
 * parts with BuildZipArchive, which shares the little-endian writers with the XLS builder. Nothing
 * is kept between calls.
 */
#include "app/gui/GridExport.h"

#include "app/gui/FileListModel.h"

#include <QDataStream>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSaveFile>
#include <QTreeView>
#include <QXmlStreamWriter>

#include <zlib.h>

#include <algorithm>

namespace trevalo {

// The extension comes without a dot and the filter has the form "caption|pattern". Other, which
// has no format of its own, leaves the switch and gets the wildcard pair at the end.
TExportTypeInfo GetExportTypeInfo(TExportType AType)
{
    switch (AType) {
    case TExportType::HTML:
        return {QStringLiteral("html"), QStringLiteral("HTML File (*.html)|*.html")};
    case TExportType::XML:
        return {QStringLiteral("xml"), QStringLiteral("XML File (*.xml)|*.xml")};
    case TExportType::Excel:
        return {QStringLiteral("xls"), QStringLiteral("Microsoft Excel 4.0 Worksheet (*.xls)|*.xls")};
    case TExportType::Text:
        return {QStringLiteral("txt"), QStringLiteral("Text file (*.txt)|*.txt")};
    case TExportType::XLSX:
        return {QStringLiteral("xlsx"), QStringLiteral("Microsoft Excel - XLSX (*.xlsx)|*.xlsx")};
    case TExportType::Other:
        break;
    }
    return {QStringLiteral("*.*"), QStringLiteral("All Files (*.*)|*.*")};
}

// Built from the extension, not from the enum name: Excel gives "XLS_Report" and XLSX gives
// "XLSX_Report".
QString GetSuggestedExportName(TExportType AType)
{
    return GetExportTypeInfo(AType).Extension.toUpper() + QStringLiteral("_Report");
}

// A view without a model has no selection model, hence the test. selectedRows() counts only rows
// selected across all columns, and a single selected row gives false.
bool HasMultiRowSelection(QTreeView& AView)
{
    return AView.selectionModel() && AView.selectionModel()->selectedRows().size() > 1;
}

// Each collected row has exactly one cell per entry of Headers, because both are filled from the
// same column list. A view without a model gives empty data.
TGridData CollectGridData(QTreeView& AView, bool ASelectedOnly)
{
    TGridData data;
    QAbstractItemModel* model = AView.model();
    if (!model)
        return data;
    QHeaderView* header = AView.header();
    QList<int> columns;
    // Walks the positions on screen and maps each to the model's column. With columns 0, 1, 2 and
    // the last dragged to the front, the list becomes 2, 0, 1.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        // Tested apart from visibility, so a password column is left out even while it is shown.
        if (model->headerData(logical, Qt::Horizontal, PasswordColumnRole).toBool())
            continue;
        columns << logical;
    }
    for (const int column : columns)
        data.Headers << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QList<int> rows;
    if (ASelectedOnly && AView.selectionModel()) {
        for (const QModelIndex& index : AView.selectionModel()->selectedRows())
            rows << index.row();
        // selectedRows() need not come in row order; sorting restores the order seen in the view.
        std::sort(rows.begin(), rows.end());
    } else {
        for (int row = 0; row < model->rowCount(); ++row)
            rows << row;
    }
    for (const int row : rows) {
        QStringList cells;
        for (const int column : columns) {
            const QModelIndex index = model->index(row, column);
            // A cell with a check state is written as that state in place of its text. Only
            // Qt::Checked counts as True, so a partly checked cell gives False.
            const QVariant check = model->data(index, Qt::CheckStateRole);
            if (check.isValid())
                cells << (check.toInt() == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False"));
            else
                cells << model->data(index, Qt::DisplayRole).toString();
        }
        data.Rows << cells;
    }
    return data;
}

// Tabs separate cells and line ends separate rows, so those characters inside a cell become
// spaces, one for each: "a\r\nb" turns into "a", two spaces and "b". This keeps the column count
// of every line intact.
QString GridToText(const TGridData& AData)
{
    auto clean = [](QString AText) {
        AText.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
        return AText;
    };
    QStringList lines;
    QStringList header;
    for (const QString& h : AData.Headers)
        header << clean(h);
    lines << header.join(u'\t');
    for (const QStringList& row : AData.Rows) {
        QStringList cells;
        for (const QString& c : row)
            cells << clean(c);
        lines << cells.join(u'\t');
    }
    // join() puts line ends only between the lines; the added one closes the last line.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Titles and cells are escaped, so a text like "a<b" is stored as "a&lt;b" and cannot break the
// table. The declared charset holds because ExportGridData encodes the string as UTF-8.
QString GridToHtml(const TGridData& AData)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Report</title></head>"
                                  "<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
    for (const QString& h : AData.Headers)
        html += QStringLiteral("<th>") + h.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    for (const QStringList& row : AData.Rows) {
        html += QStringLiteral("<tr>");
        for (const QString& c : row)
            html += QStringLiteral("<td>") + c.toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body></html>\n");
    return html;
}

// The title goes into an attribute, not into the element name, so it may contain spaces or start
// with a digit. Titles appear only with cells: a grid without rows gives an empty grid element.
QByteArray GridToXml(const TGridData& AData)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("grid"));
    for (const QStringList& row : AData.Rows) {
        xml.writeStartElement(QStringLiteral("row"));
        for (int i = 0; i < row.size() && i < AData.Headers.size(); ++i) {
            xml.writeStartElement(QStringLiteral("cell"));
            xml.writeAttribute(QStringLiteral("column"), AData.Headers[i]);
            xml.writeCharacters(row[i]);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

namespace {

// Low byte first, as both the zip and the XLS format need: 0x0409 is written as 09 04. Bits above
// the lower 16 are dropped, so callers must keep values below 65536.
void PutU16(QByteArray& AOut, quint32 AValue)
{
    AOut.append(char(AValue & 0xff));
    AOut.append(char((AValue >> 8) & 0xff));
}

void PutU32(QByteArray& AOut, quint32 AValue)
{
    PutU16(AOut, AValue & 0xffff);
    PutU16(AOut, AValue >> 16);
}

// Turns a zero-based column into its sheet letters. There is no digit for zero, hence the n - 1 in
// each step: column 25 gives Z, while column 26 starts with n = 27, yields A, goes on with n = 1
// and yields A again, so AA.
QString ColumnName(int AColumn)
{
    QString name;
    int n = AColumn + 1;
    while (n > 0) {
        const int rem = (n - 1) % 26;
        name.prepend(QChar(u'A' + rem));
        n = (n - 1) / 26;
    }
    return name;
}

// Characters XML 1.0 cannot carry are dropped.
QString XmlSafe(const QString& AText)
{
    QString out;
    for (const QChar c : AText)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
            out += c;
    return out;
}

}  // namespace

// Writes each entry as header, name and data, collects the matching directory entries on the side,
// and appends them with the end record. Sizes and offsets have 32 bits and the entry count 16, so
// larger archives do not fit this layout.
QByteArray BuildZipArchive(const QList<QPair<QString, QByteArray>>& AEntries)
{
    QByteArray out;
    QByteArray central;
    for (const auto& entry : AEntries) {
        const QByteArray name = entry.first.toUtf8();
        const QByteArray& data = entry.second;
        const quint32 crc = static_cast<quint32>(
            crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
        // Taken before the local header is written, since the directory entry must point at that
        // header. The first entry has 0; with a 19-byte name the second starts at 30 + 19 + the
        // first data size.
        const quint32 offset = static_cast<quint32>(out.size());
        PutU32(out, 0x04034b50);
        PutU16(out, 20);          // version needed
        PutU16(out, 0x0800);      // UTF-8 names
        PutU16(out, 0);           // stored
        PutU16(out, 0);           // time
        PutU16(out, 0x21);        // date 1980-01-01
        PutU32(out, crc);
        // Stored data is not compressed, so the compressed and the uncompressed size are the same
        // number.
        PutU32(out, static_cast<quint32>(data.size()));
        PutU32(out, static_cast<quint32>(data.size()));
        PutU16(out, static_cast<quint32>(name.size()));
        PutU16(out, 0);
        out += name;
        out += data;

        // Repeats the local header's values; readers find entries through this directory, so the
        // two must agree.
        PutU32(central, 0x02014b50);
        PutU16(central, 20);
        PutU16(central, 20);
        PutU16(central, 0x0800);
        PutU16(central, 0);
        PutU16(central, 0);
        PutU16(central, 0x21);
        PutU32(central, crc);
        PutU32(central, static_cast<quint32>(data.size()));
        PutU32(central, static_cast<quint32>(data.size()));
        PutU16(central, static_cast<quint32>(name.size()));
        PutU16(central, 0);
        PutU16(central, 0);
        PutU16(central, 0);
        PutU16(central, 0);
        PutU32(central, 0);
        PutU32(central, offset);
        central += name;
    }
    // Must be read before the directory is appended, as the end record stores where the directory
    // starts.
    const quint32 centralOffset = static_cast<quint32>(out.size());
    out += central;
    PutU32(out, 0x06054b50);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, static_cast<quint32>(AEntries.size()));
    PutU16(out, static_cast<quint32>(AEntries.size()));
    PutU32(out, static_cast<quint32>(central.size()));
    PutU32(out, centralOffset);
    PutU16(out, 0);
    return out;
}

// Only the sheet depends on the data; the other four parts are fixed. Part names, relationship
// targets and the archive list below refer to each other, so a renamed part must change in all of
// them.
QByteArray GridToXlsx(const TGridData& AData)
{
    const QByteArray contentTypes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>";
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Report\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray workbookRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>";

    QByteArray sheet;
    QXmlStreamWriter xml(&sheet);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("worksheet"));
    xml.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
    xml.writeStartElement(QStringLiteral("sheetData"));
    // The titles become row 1 and the first data row becomes row 2.
    QList<QStringList> rows;
    rows << AData.Headers;
    rows += AData.Rows;
    for (int r = 0; r < rows.size(); ++r) {
        xml.writeStartElement(QStringLiteral("row"));
        xml.writeAttribute(QStringLiteral("r"), QString::number(r + 1));
        for (int c = 0; c < rows[r].size(); ++c) {
            xml.writeStartElement(QStringLiteral("c"));
            // Rows count from 1 in cell references: c = 0 and r = 1 give A2.
            xml.writeAttribute(QStringLiteral("r"), ColumnName(c) + QString::number(r + 1));
            // Inline strings keep the text inside the cell, so no shared-strings part is needed.
            // Numbers are stored as text too.
            xml.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
            xml.writeStartElement(QStringLiteral("is"));
            xml.writeStartElement(QStringLiteral("t"));
            xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            xml.writeCharacters(XmlSafe(rows[r][c]));
            xml.writeEndElement();
            xml.writeEndElement();
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();

    return BuildZipArchive({{QStringLiteral("[Content_Types].xml"), contentTypes},
                            {QStringLiteral("_rels/.rels"), rels},
                            {QStringLiteral("xl/workbook.xml"), workbook},
                            {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels},
                            {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
}

QByteArray GridToXls(const TGridData& AData)
{
    // An Excel 4.0 worksheet: BOF, code page, dimensions, one LABEL record per
    // cell (8-bit text in Windows-1252, at most 255 characters), EOF.
    QByteArray out;
    // Every record is its type, the length of its body and the body, which is why bodies are built
    // completely before they are written.
    auto record = [&out](quint32 AType, const QByteArray& ABody) {
        PutU16(out, AType);
        PutU16(out, static_cast<quint32>(ABody.size()));
        out += ABody;
    };
    QByteArray body;
    PutU16(body, 0x0000);
    PutU16(body, 0x0010);
    PutU16(body, 0x0000);
    record(0x0409, body);
    body.clear();
    PutU16(body, 1252);
    record(0x0042, body);
    QList<QStringList> rows;
    rows << AData.Headers;
    rows += AData.Rows;
    int columns = 0;
    for (const QStringList& row : rows)
        columns = std::max(columns, static_cast<int>(row.size()));
    // Rows and columns past the sheet's limits are cut off. The titles use one of the 16384 rows,
    // leaving 16383 for data.
    const int rowCount = std::min(static_cast<int>(rows.size()), 16384);
    columns = std::min(columns, 256);
    body.clear();
    // First index and one past the last, for rows and then columns: three columns are written as 0
    // and 3.
    PutU16(body, 0);
    PutU16(body, static_cast<quint32>(rowCount));
    PutU16(body, 0);
    PutU16(body, static_cast<quint32>(columns));
    PutU16(body, 0);
    record(0x0200, body);
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < rows[r].size() && c < columns; ++c) {
            QString text = rows[r][c].left(255);
            QByteArray bytes;
            // One byte for each UTF-16 unit, so the length stays at most 255. Characters above
            // 0xff become a question mark.
            for (const QChar ch : text)
                bytes.append(ch.unicode() <= 0xff ? char(ch.unicode()) : '?');
            body.clear();
            PutU16(body, static_cast<quint32>(r));
            PutU16(body, static_cast<quint32>(c));
            PutU16(body, 0x0f);
            PutU16(body, static_cast<quint32>(bytes.size()));
            body += bytes;
            record(0x0204, body);
        }
    }
    record(0x000a, QByteArray());
    return out;
}

// Builds the whole file in memory before opening the target. AError may be null; it is filled only
// on failure.
bool ExportGridData(const TGridData& AData, TExportType AType, const QString& AFileName, QString* AError)
{
    QByteArray bytes;
    switch (AType) {
    case TExportType::HTML:
        bytes = GridToHtml(AData).toUtf8();
        break;
    case TExportType::XML:
        bytes = GridToXml(AData);
        break;
    case TExportType::Excel:
        bytes = GridToXls(AData);
        break;
    case TExportType::XLSX:
        bytes = GridToXlsx(AData);
        break;
    case TExportType::Text:
    case TExportType::Other:
        bytes = GridToText(AData).toUtf8();
        break;
    }
    // QSaveFile replaces the target only in commit(). Leaving after a failed or short write
    // discards the temporary file and keeps the old one.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (AError)
            *AError = file.errorString();
        return false;
    }
    return true;
}

}  // namespace trevalo
