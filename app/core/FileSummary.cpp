/*
 * Builds the attribute and version texts of one file. AttributeLines takes its label and value
 * pairs from the path and statx, VersionLines takes its pairs from the version resource, and the
 * public functions join them in the plain or the value list form, so both forms show the same
 * facts in the same order. Nothing is kept between calls. A file that cannot be examined still
 * gets its attribute lines, with default dates and size zero, while an unreadable version resource
 * gives an empty text.
 */
#include "app/core/FileSummary.h"

#include "app/core/PEVersionInfo.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

namespace trevalo {

namespace {

const QString CRLF = QStringLiteral("\r\n");

struct TAttributeRow {
  uint32_t Value;
  const char* Line;
};

// Matched by equality with the whole attribute value, so at most one row fits and the order of the
// rows does not matter.
constexpr TAttributeRow AttributeRows[] = {
    {1, "Attribute - Read only file"},
    {2, "Attribute - File is hidden"},
    {4, "Attribute - System file"},
    {32, "Attribute - Archive file"},
    {128, "Attribute - File has no any attributes"},
    {256, "Attribute - File for temporary storage"},
    {2048, "Attribute - File is compressed"},
};

// The folder value has no row in the table above, so a folder never shows an attribute line.
constexpr uint32_t AttrReadOnly = 1, AttrHidden = 2, AttrDirectory = 16, AttrNormal = 128;

struct TVersionKey {
  const char* Key;
  const char* Label;
};

// The order here is the order of the lines in the text. A key that is absent or blank in the file
// makes no line.
constexpr TVersionKey VersionKeys[] = {
    {"CompanyName", "Company Name: "},
    {"FileDescription", "Description: "},
    {"FileVersion", "File Version: "},
    {"InternalName", "Internal Name: "},
    {"LegalCopyright", "Copyright: "},
    {"LegalTradeMarks", "TradeMarks: "},
    {"OriginalFilename", "Original File Name: "},
    {"ProductName", "Product Name: "},
    {"ProductVersion", "Product Version: "},
    {"Comments", "Comments: "},
    {"Author", "Author: "},
};

const QString VersionTable = QStringLiteral("040904E4");
const QString NoVersionInfo = QStringLiteral("( No File Version Information Found )");

// One line: label (with its ": ") and value.
using TLine = std::pair<QString, QString>;

// Writes the date and time as they stand in AWhen, without a change to local time, so the values
// from UtcTime are shown in UTC.
QString LocaleDateTime(const QDateTime& AWhen) {
  const QLocale locale;
  return locale.toString(AWhen.date(), QLocale::ShortFormat) + u' ' +
         locale.toString(AWhen.time(), QLocale::ShortFormat);
}

// The file system's time in UTC, written as a plain date and time.
QDateTime UtcTime(const struct statx_timestamp& ATime) {
  // Nanoseconds are cut, not rounded, to milliseconds: 5 s and 999999999 ns give 5999.
  return QDateTime::fromMSecsSinceEpoch(int64_t(ATime.tv_sec) * 1000 + ATime.tv_nsec / 1000000,
                                        QTimeZone::utc());
}

// The attribute lines of a file, in order; the attribute line has an empty value.
std::vector<TLine> AttributeLines(const QString& AFileName) {
  // "/home/u/a.txt" gives the name "a.txt" and the path "/home/u/". Without a slash lastIndexOf is
  // -1, so the whole text is the name and the path stays empty.
  const qsizetype slash = AFileName.lastIndexOf(u'/');
  const QString name = AFileName.mid(slash + 1);
  const QString path = slash >= 0 ? AFileName.left(slash + 1) : QString();
  QString directory = path;
  // The directory is the path without its last slash, except for the root, where "/" must stay.
  if (directory.size() > 1 && directory.endsWith(u'/'))
    directory.chop(1);
  // The extension keeps its dot and starts at the last one: "a.tar.gz" gives ".gz", ".profile" is
  // all extension, and "README" has none.
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString extension = dot >= 0 ? name.mid(dot) : QString();

  // These values are shown as they are when the path is empty or statx fails; with attributes at 0
  // no attribute line is written.
  uint32_t attributes = 0;
  QDateTime created(QDate(1601, 1, 1), QTime(0, 0), QTimeZone::utc());
  QDateTime accessed = created;
  int64_t size = 0;
  struct statx st;
  // With flags 0 statx follows a symbolic link, so the mode, times and size are those of the
  // target, while the name tested for hidden is that of the link.
  if (!AFileName.isEmpty() &&
      ::statx(AT_FDCWD, QFile::encodeName(AFileName).constData(), 0,
              STATX_BASIC_STATS | STATX_BTIME, &st) == 0) {
    if (S_ISDIR(st.stx_mode))
      attributes |= AttrDirectory;
    // Judged by the mode bits alone, not by what this user may do: 0444 is read-only, 0644 is not.
    if ((st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
      attributes |= AttrReadOnly;
    if (name.startsWith(u'.'))
      attributes |= AttrHidden;
    // Must come after the other tests, since "normal" means that none of them set a bit.
    if (attributes == 0)
      attributes = AttrNormal;
    // Not every file system keeps a creation time; the change time stands in.
    created = UtcTime((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime);
    accessed = UtcTime(st.stx_atime);
    size = S_ISDIR(st.stx_mode) ? 0 : int64_t(st.stx_size);
  }

  std::vector<TLine> lines = {
      {QStringLiteral("Directory: "), directory},
      {QStringLiteral("Drive: "), QString()},
      {QStringLiteral("File Extension: "), extension},
      {QStringLiteral("File Name: "), name},
      {QStringLiteral("File Path: "), path},
  };
  // A file ".x" with mode 0444 has 1 + 2 = 3, which equals no row, so it gets no line.
  for (const TAttributeRow& row : AttributeRows)
    if (row.Value == attributes)
      lines.push_back({QString::fromLatin1(row.Line), QString()});
  lines.push_back({QStringLiteral("Created: "), LocaleDateTime(created)});
  lines.push_back({QStringLiteral("Accessed: "), LocaleDateTime(accessed)});
  lines.push_back({QStringLiteral("Size: "), GetSizeText(size)});
  return lines;
}

// The version lines; false with no lines when the version resource cannot be
// read; a single line with NoVersionInfo when the file has none.
bool VersionLines(const QString& AFileName, std::vector<TLine>& ALines, bool& AFound) {
  ALines.clear();
  AFound = false;
  TPEVersionInfo info;
  switch (info.LoadFromFile(AFileName)) {
  case TPEVersionInfo::TState::ReadError:
    return false;
  // The lines stay empty and AFound stays false; the callers write the "not found" text
  // themselves.
  case TPEVersionInfo::TState::None:
    return true;
  case TPEVersionInfo::TState::Found:
    break;
  }
  AFound = true;
  ALines.push_back({QStringLiteral("File Version Size: "), GetSizeText(info.BlockSize())});
  for (const TVersionKey& key : VersionKeys) {
    const auto value = info.Query(VersionTable, QString::fromLatin1(key.Key));
    if (!value)
      continue;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty() || IsBlankValue(trimmed))
      continue;
    ALines.push_back({QString::fromLatin1(key.Label), trimmed});
  }
  return true;
}

} // namespace

// Null and empty texts count as blank, and so does " \r\n ", which becomes blanks only and is then
// trimmed away.
bool IsBlankValue(const QString& AText) {
  QString text = AText;
  text.replace(u'\r', u' ');
  text.remove(u'\n');
  return text.trimmed().isEmpty();
}

QString GetFileAttributesText(const QString& AFileName) {
  QString text = QStringLiteral("-- File Attributes --") + CRLF + CRLF;
  for (const TLine& line : AttributeLines(AFileName))
    text += line.first + line.second + CRLF;
  return text;
}

QString GetFileAttributesValues(const QString& AFileName) {
  QString text;
  for (const TLine& line : AttributeLines(AFileName)) {
    // The attribute line has no label of its own: its value is one blank.
    const bool attributeLine = line.first.startsWith(QLatin1String("Attribute - "));
    // Labels already end in ": ", so a line reads "File Name: =a.txt", and an attribute line ends
    // in "= ".
    text += line.first + u'=' + (attributeLine ? QStringLiteral(" ") : line.second) + CRLF;
  }
  return text;
}

QString GetFileVersionText(const QString& AFileName) {
  std::vector<TLine> lines;
  bool found = false;
  // A read error gives an empty text without even the heading, which lets the caller tell it from
  // a file that has no version information.
  if (!VersionLines(AFileName, lines, found))
    return {};
  QString text = CRLF + QStringLiteral("-- File Version Information --") + CRLF + CRLF;
  if (!found)
    return text + NoVersionInfo + CRLF;
  for (const TLine& line : lines)
    text += line.first + line.second + CRLF;
  return text;
}

QString GetFileVersionValues(const QString& AFileName) {
  std::vector<TLine> lines;
  bool found = false;
  if (!VersionLines(AFileName, lines, found))
    return {};
  if (!found)
    return NoVersionInfo + QStringLiteral("= ") + CRLF;
  QString text;
  for (const TLine& line : lines)
    text += line.first + u'=' + line.second + CRLF;
  return text;
}

} // namespace trevalo
