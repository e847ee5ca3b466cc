/*
 * Works out where the program file lives and where the user's files go, and creates those folders
 * on demand. The program's location is resolved once per process, while the user's locations are
 * asked of Qt at each call. Helpers in the unnamed namespace append a fixed name to such a root,
 * make the folder on disk and return the path even when making it failed. Each user subfolder is
 * reached through GetUserDataFolder, so the parent is made before the child.
 */
#include "app/core/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cerrno>

namespace trevalo {

namespace {

QString StandardFolder(QStandardPaths::StandardLocation ALocation) {
  return QStandardPaths::writableLocation(ALocation);
}

// The folder with a trailing "/", created (with its parents) when missing.
QString EnsureFolder(const QString& AFolder) {
  const QString folder = AddTrailingDelimiter(AFolder);
  // isDir follows links, so a link to a directory counts as an existing folder and nothing is
  // made.
  if (!folder.isEmpty() && !QFileInfo(folder).isDir())
    QDir().mkpath(folder);
  return folder;
}

// The same for the user's own folders: each folder made here, parents
// included, is private to the user (0700), since they hold decrypted working
// copies and the user's settings. Folders that exist keep their permissions.
QString EnsurePrivateFolder(const QString& AFolder) {
  const QString folder = AddTrailingDelimiter(AFolder);
  if (folder.isEmpty() || QFileInfo(folder).isDir())
    return folder;
  // The loop below rebuilds the path from the root, so it needs an absolute path without ".." or
  // doubled slashes.
  const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  QString path;
  for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
    path += u'/' + part;
    // mkdir is called level by level because it takes the mode at creation. For "/home/u/x" it
    // tries "/home", "/home/u", then "/home/u/x"; EEXIST is the normal answer for levels already
    // there. After another error the deeper levels could not be made either.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
      break;
  }
  return folder;
}

QString UserSubFolder(const char* AName) {
  return EnsurePrivateFolder(GetUserDataFolder() + QLatin1String(AName));
}

// The program file, resolved once.
const QString& ProgramFile() {
  // A local static is initialised once, even when several threads arrive together.
  static const QString file = [] {
    QString path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (path.isEmpty())
      path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return path;
  }();
  return file;
}

} // namespace

TSystemFolders::TSystemFolders()
    : FAppData(StandardFolder(QStandardPaths::GenericDataLocation)),
      FCache(StandardFolder(QStandardPaths::GenericCacheLocation)),
      FDeskTop(StandardFolder(QStandardPaths::DesktopLocation)),
      FFonts(StandardFolder(QStandardPaths::FontsLocation)),
      FPersonal(StandardFolder(QStandardPaths::DocumentsLocation)),
      FTemplates(),
      FMyPictures(StandardFolder(QStandardPaths::PicturesLocation)),
      FLocalAppData(StandardFolder(QStandardPaths::GenericDataLocation)),
      FTemp(QDir::tempPath()) {}

QString GetApplicationFolder() {
  const QString& file = ProgramFile();
  // The slash is kept: "/opt/trevalo/bin/trevconv" has its last one at 16, so 17 characters
  // remain. An unresolved program file gives an empty folder.
  const qsizetype at = file.lastIndexOf(u'/');
  return at >= 0 ? file.left(at + 1) : QString();
}

QString GetApplicationFileName() {
  const QString& file = ProgramFile();
  return file.mid(file.lastIndexOf(u'/') + 1);
}

QString GetApplicationDataRoot() {
  const QString folder = GetApplicationFolder();
  if (folder.isEmpty())
    return {};
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
    return {};
  return folder;
}

QString GetToolsFolder() {
  const QString overridden = qEnvironmentVariable("TREVALO_TOOLS_DIR");
  // The override is tested first, so it works even when the program folder is unknown.
  if (!overridden.isEmpty())
    return EnsureFolder(overridden);
  const QString root = GetApplicationDataRoot();
  if (root.isEmpty())
    return {};
  return EnsureFolder(root + QStringLiteral("AppData/KestrandFiles/bin/"));
}

QString GetUserDataFolder() {
  return EnsurePrivateFolder(GetAppDataFolder() + QStringLiteral("Trevalo/"));
}

QString GetConfigFolder() { return UserSubFolder("AppData/"); }
QString GetTempFilesFolder() { return UserSubFolder("TempFiles/"); }
QString GetPDFFilesFolder() { return UserSubFolder("PDFFiles/"); }
QString GetLogFilesFolder() { return UserSubFolder("LogFiles/"); }
QString GetScanFilesFolder() { return UserSubFolder("ScanFiles/"); }
QString GetDocFilesFolder() { return UserSubFolder("DocFiles/"); }

QString GetAppDataFolder() {
  return AddTrailingDelimiter(StandardFolder(QStandardPaths::GenericDataLocation));
}

QString GetDocumentsFolder() {
  return AddTrailingDelimiter(StandardFolder(QStandardPaths::DocumentsLocation));
}

QString GetShellAppDataFolder() {
  return GetAppDataFolder();
}

} // namespace trevalo
