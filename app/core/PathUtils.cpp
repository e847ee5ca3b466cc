/*
 * Answers questions about paths and files (same file, replaceable, changed since) and turns names,
 * sizes and masks into text or matches. Identity rests on the device and inode from stat, which
 * follows links, with cleaned absolute paths as the fallback for names that lead nowhere.
 * TInputFiles gathers both kinds of identity in its constructor, and Contains later tests one name
 * against them. The functions keep no state between calls, so each answer about the disk holds
 * only for the moment of the call.
 */
#include "app/core/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sys/stat.h>
#include <unistd.h>

namespace trevalo {

QString AddTrailingDelimiter(const QString& APath) {
  if (APath.isEmpty() || APath.endsWith(u'/'))
    return APath;
  return APath + u'/';
}

QString GetShortFolderName(const QString& APath) {
  return AddTrailingDelimiter(APath);
}

int32_t GetPathKind(const QString& APath) {
  if (IsBlank(APath))
    return -1;
  if (QFileInfo(APath).isDir())
    return 1;
  // Without a slash lastIndexOf gives -1, so mid(0) takes the whole text; "/a/b/" leaves an empty
  // name and gives -1 unless that folder exists.
  const QString name = APath.mid(APath.lastIndexOf(u'/') + 1);
  return IsBlank(name) ? -1 : 0;
}

bool SameFile(const QString& A, const QString& B) {
  if (A.isEmpty() || B.isEmpty())
    return false;
  struct stat a {};
  struct stat b {};
  // Inode numbers are unique only within one device, so both fields must agree. One failed stat is
  // enough to fall back to comparing paths.
  if (::stat(QFile::encodeName(A).constData(), &a) == 0 && ::stat(QFile::encodeName(B).constData(), &b) == 0)
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  return QDir::cleanPath(QFileInfo(A).absoluteFilePath()) == QDir::cleanPath(QFileInfo(B).absoluteFilePath());
}

namespace {

QString CleanAbsolute(const QString& APath) {
  return QDir::cleanPath(QFileInfo(APath).absoluteFilePath());
}

bool FileIdentity(const QString& APath, std::pair<int64_t, int64_t>& AIdentity) {
  struct stat st {};
  if (::stat(QFile::encodeName(APath).constData(), &st) != 0)
    return false;
  AIdentity = {static_cast<int64_t>(st.st_dev), static_cast<int64_t>(st.st_ino)};
  return true;
}

} // namespace

TInputFiles::TInputFiles(const QStringList& APaths) {
  for (const QString& path : APaths) {
    if (path.isEmpty())
      continue;
    FNames.insert(path);
    FCleanNames.insert(CleanAbsolute(path));
    std::pair<int64_t, int64_t> identity;
    // A file that doesn't exist yet is known by its names only; one created later is not added
    // here.
    if (FileIdentity(path, identity))
      FFiles.insert(identity);
  }
}

bool TInputFiles::Contains(const QString& APath) const {
  if (APath.isEmpty())
    return false;
  // The comparisons by name come first, so a hit needs no stat; the identity check then catches
  // hard links and symbolic links with other names.
  if (FNames.contains(APath) || FCleanNames.contains(CleanAbsolute(APath)))
    return true;
  std::pair<int64_t, int64_t> identity;
  return FileIdentity(APath, identity) && FFiles.contains(identity);
}

bool CanReplace(const QString& APath) {
  const QByteArray name = QFile::encodeName(APath);
  struct stat st {};
  // lstat sees the link itself, so a dangling link counts as an existing entry and still has its
  // folder checked below.
  if (APath.isEmpty() || ::lstat(name.constData(), &st) != 0)
    return true;
  // What a link leads to; a link that leads nowhere is replaced by itself.
  if (::stat(name.constData(), &st) == 0) {
    // No links left means an open file without a name, so there is no folder entry to rename over.
    if (S_ISREG(st.st_mode) && st.st_nlink == 0)
      return true;
    // The mode bits are tested apart from access, which grants a privileged user writing even
    // where no write bit is set.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(name.constData(), W_OK) != 0)
      return false;
  }
  // "out.pdf" gives ".", "/out.pdf" gives "/", and "/a/out.pdf" gives "/a".
  const qsizetype slash = name.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : (slash == 0 ? QByteArray("/") : name.left(slash));
  return ::access(folder.constData(), W_OK | X_OK) == 0;
}

TFileStamp StampOfStatus(const struct stat& AStatus) {
  TFileStamp stamp;
  if (!S_ISREG(AStatus.st_mode))
    return stamp;
  stamp.Exists = true;
  stamp.Device = static_cast<int64_t>(AStatus.st_dev);
  stamp.Inode = static_cast<int64_t>(AStatus.st_ino);
  stamp.Size = AStatus.st_size;
  stamp.Seconds = AStatus.st_mtim.tv_sec;
  stamp.Nanoseconds = AStatus.st_mtim.tv_nsec;
  // Seconds and nanoseconds are joined in one number: 2 s and 5 ns become 2000000005.
  stamp.Changed = static_cast<int64_t>(AStatus.st_ctim.tv_sec) * 1000000000 + AStatus.st_ctim.tv_nsec;
  return stamp;
}

TFileStamp FileStampOf(const QString& APath) {
  struct stat st {};
  if (APath.isEmpty() || ::stat(QFile::encodeName(APath).constData(), &st) != 0)
    return {};
  return StampOfStatus(st);
}

QString GetBaseFileName(const QString& AFileName) {
  if (IsBlank(AFileName))
    return {};
  QString name = AFileName.mid(AFileName.lastIndexOf(u'/') + 1);
  // A leading dot counts too, so ".profile" gives an empty name.
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0)
    name.truncate(dot);
  return name;
}

namespace {

// A number in the manner of the format "#.##": at most two decimals, trailing
// zeros and a bare decimal point dropped, no group separators.
QString FormatUpToTwoDecimals(double AValue) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  QString text = locale.toString(AValue, 'f', 2);
  const QString point = locale.decimalPoint();
  const qsizetype at = text.lastIndexOf(point);
  if (at >= 0) {
    qsizetype end = text.size();
    // The zero is the locale's own digit, and the loop stops at the decimal point: "1.50" becomes
    // "1.5", while "2.00" loses its point as well.
    while (end > at + point.size() && text.at(end - 1) == locale.zeroDigit().at(0))
      --end;
    if (end == at + point.size())
      end = at;
    text.truncate(end);
  }
  return text;
}

} // namespace

QString GetSizeText(int64_t ASize) {
  constexpr int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
  // The limits are strict, so exactly 1048576 bytes is still "1024 KB" and 1024 is "1024 bytes";
  // 1536 gives "1.5 KB".
  if (ASize > GB)
    return FormatUpToTwoDecimals(double(ASize) / double(GB)) + QStringLiteral(" GB");
  if (ASize > MB)
    return FormatUpToTwoDecimals(double(ASize) / double(MB)) + QStringLiteral(" MB");
  if (ASize <= KB)
    return FormatUpToTwoDecimals(double(ASize)) + QStringLiteral(" bytes");
  return FormatUpToTwoDecimals(double(ASize) / double(KB)) + QStringLiteral(" KB");
}

QString GetFileSizeText(int64_t ASize) {
  if (ASize == 0)
    return QStringLiteral("Unknown");
  return GetSizeText(ASize);
}

bool IsBlank(const QString& AText) {
  for (QChar c : AText) {
    const char16_t u = c.unicode();
    if (u != 9 && u != 10 && u != 13 && u != 32)
      return false;
  }
  return true;
}

int32_t IndexOfText(const QString& AText, const QStringList& ATexts) {
  // Searching from the end makes the last of several equal texts win.
  for (qsizetype i = ATexts.size() - 1; i >= 0; --i)
    if (ATexts.at(i).compare(AText, Qt::CaseInsensitive) == 0)
      return int32_t(i);
  return -1;
}

namespace {

// On a mismatch the last "*" takes one more character and matching resumes after it. "abcbc"
// against "*bc" first matches "bc" at 1, runs out of mask with text left, then retries from 2 and
// succeeds at 3. Earlier stars need no retry, since the last one can absorb whatever they could.
bool MatchFrom(const QString& AName, qsizetype ANameAt, const QString& AMask, qsizetype AMaskAt) {
  // Iterative wildcard match with one backtrack point for the last "*".
  qsizetype n = ANameAt, m = AMaskAt, starMask = -1, starName = 0;
  while (n < AName.size()) {
    if (m < AMask.size() && AMask.at(m) == u'*') {
      starMask = ++m;
      starName = n;
    } else if (m < AMask.size() &&
               (AMask.at(m) == u'?' || AMask.at(m).toCaseFolded() == AName.at(n).toCaseFolded())) {
      ++m;
      ++n;
    } else if (starMask >= 0) {
      m = starMask;
      n = ++starName;
    } else {
      return false;
    }
  }
  // Stars left at the end match nothing, so "abc" fits "abc*".
  while (m < AMask.size() && AMask.at(m) == u'*')
    ++m;
  return m == AMask.size();
}

} // namespace

bool MatchesMask(const QString& AFileName, const QString& AMask) {
  // Taken literally, "*.*" would demand a dot and miss a name such as "README".
  if (AMask.isEmpty() || AMask == QLatin1String("*.*"))
    return true;
  return MatchFrom(AFileName, 0, AMask, 0);
}

} // namespace trevalo
