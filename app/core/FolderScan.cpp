#include "app/core/FolderScan.h"

#include "app/core/Folders.h"
#include "app/core/PathUtils.h"
#include "app/core/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace trevalo {

namespace {

enum class TEntryKind { File, Folder, LinkToFolder };

struct TDirEntry {
  QString Name;
  TEntryKind Kind;
};

// Entries of one folder other than "." and "..", in the order the system
// returns them. Links are reported as links, never followed into. False when
// the folder cannot be listed.
bool ListFolder(const QString& AFolder, std::vector<TDirEntry>& AEntries) {
  AEntries.clear();
  const QByteArray folder = QFile::encodeName(AddTrailingDelimiter(AFolder));
  if (folder.isEmpty())
    return false;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.constData()), closedir);
  if (!dir)
    return false;
  while (const dirent* entry = readdir(dir.get())) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
      continue;
    unsigned char type = entry->d_type;
    struct stat st;
    if (type == DT_UNKNOWN) {
      const QByteArray path = folder + name;
      if (lstat(path.constData(), &st) != 0)
        continue; // vanished while listing: skip this entry
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    TEntryKind kind = TEntryKind::File;
    if (type == DT_DIR) {
      kind = TEntryKind::Folder;
    } else if (type == DT_LNK) {
      const QByteArray path = folder + name;
      if (stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        kind = TEntryKind::LinkToFolder;
    }
    AEntries.push_back({QFile::decodeName(name), kind});
  }
  return true;
}

bool MatchesAny(const QString& AName, const QStringList& AMasks) {
  for (const QString& mask : AMasks)
    if (MatchesMask(AName, mask))
      return true;
  return false;
}

bool SameFolder(const QString& A, const QString& B) {
  if (A.isEmpty() || B.isEmpty())
    return false;
  if (AddTrailingDelimiter(A).compare(AddTrailingDelimiter(B), Qt::CaseInsensitive) == 0)
    return true;
  const QString a = QFileInfo(A).canonicalFilePath(), b = QFileInfo(B).canonicalFilePath();
  return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void TFilesList::Load(const QString& AFolder, const QString& AMask) {
  clear();
  std::vector<TDirEntry> entries;
  ListFolder(AFolder, entries);
  for (const TDirEntry& e : entries)
    if (e.Kind != TEntryKind::Folder && MatchesMask(e.Name, AMask))
      append(e.Name);
}

void TFilesList::ClearFiles(const QString& AFolder, const QString& AMask) {
  clear();
  if (IsBlank(AFolder) || SameFolder(AFolder, GetApplicationFolder()))
    return;
  Load(AFolder, AMask);
  const QString folder = AddTrailingDelimiter(AFolder);
  for (const QString& name : std::as_const(*this))
    ::unlink(QFile::encodeName(folder + name).constData()); // a link goes, its target stays
}

void TFoldersList::Load(const QString& AFolder) {
  clear();
  std::vector<TDirEntry> entries;
  ListFolder(AFolder, entries);
  for (const TDirEntry& e : entries)
    if (e.Kind == TEntryKind::Folder)
      append(e.Name + u'/');
}

void TFoldersList::GetAllFolders(QStringList& AResult, const QString& AFolder) {
  AResult.clear();
  struct Walker {
    QStringList& Result;
    void Walk(const QString& AFolder) {
      TFoldersList folders;
      folders.Load(AFolder);
      for (const QString& name : std::as_const(folders)) {
        const QString path = AddTrailingDelimiter(AFolder) + name;
        Result.append(path);
        Walk(path);
      }
    }
  } walker{AResult};
  if (!AFolder.isEmpty())
    walker.Walk(AFolder);
}

void TFoldersList::ClearAllFilesInFolders(const QString& AFolder) {
  if (AFolder.isEmpty())
    return;
  TFilesList files;
  files.ClearFiles(AFolder, QStringLiteral("*.*"));
  TFoldersList folders;
  folders.Load(AFolder);
  for (const QString& name : std::as_const(folders))
    files.ClearFiles(AddTrailingDelimiter(AFolder) + name, QStringLiteral("*.*"));
}

void TmFileScan::FindFile(const QStringList& AMasks, QStringList& AResult, const QStringList& AIgnore) {
  AResult.clear();
  for (const QString& entry : AMasks) {
    if (Stopped())
      break;
    const QString mask = entry.mid(entry.lastIndexOf(u'/') + 1);
    ScanFolder(AddTrailingDelimiter(FilePath), mask, AResult, AIgnore);
  }
}

void TmFileScan::ScanFolder(const QString& AFolder, const QString& AMask, QStringList& AResult,
                            const QStringList& AIgnore) {
  std::vector<TDirEntry> entries;
  if (!ListFolder(AFolder, entries))
    return;
  for (const TDirEntry& e : entries) {
    if (Stopped())
      return;
    if (e.Kind != TEntryKind::File || !MatchesMask(e.Name, AMask))
      continue;
    if (!AIgnore.isEmpty() && MatchesAny(e.Name, AIgnore))
      continue;
    AResult.append(AFolder + e.Name);
  }
  if (!SubDirectories)
    return;
  for (const TDirEntry& e : entries) {
    if (Stopped())
      return;
    if (e.Kind == TEntryKind::Folder) // links to folders are never followed
      ScanFolder(AFolder + e.Name + u'/', AMask, AResult, AIgnore);
  }
}

bool DoScanFolder(const QString& AFolder, const QString& AMask, bool ASubFolders,
                  QStringList& AResult, const QStringList& AIgnore) {
  if (IsBlank(AFolder))
    return false;
  const QString folder = AddTrailingDelimiter(AFolder);
  const QString mask = IsBlank(AMask) ? QStringLiteral("*.*") : AMask;
  TmFileScan scan;
  scan.SubDirectories = ASubFolders;
  scan.FilePath = folder;
  scan.FindFile(QStringList{folder + mask}, AResult, AIgnore);
  scan.Stop();
  return !AResult.isEmpty();
}

bool DoClearFolder(const QString& AFolder) {
  if (IsBlank(AFolder))
    return false;
  TFoldersList::ClearAllFilesInFolders(AFolder);
  return true;
}

namespace {

mode_t SourceMode(const QString& ASource) {
  struct stat st;
  return ::stat(QFile::encodeName(ASource).constData(), &st) == 0 ? (st.st_mode & 0777) : 0666;
}

// Copies the open AIn into the open AOut from their starts: in the kernel
// where the file systems allow it, else through a buffer.
bool CopyBytes(int AIn, int AOut) {
  bool kernel = true;
  for (;;) {
    if (kernel) {
      const ssize_t got = ::copy_file_range(AIn, nullptr, AOut, nullptr, 1 << 30, 0);
      if (got > 0)
        continue;
      if (got == 0)
        return true;
      if (errno == EINTR)
        continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
        return false;
      kernel = false;  // nothing was copied by the failed call: go on by hand
    }
    char buffer[1 << 16];
    const ssize_t got = ::read(AIn, buffer, sizeof buffer);
    if (got == 0)
      return true;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(AOut, buffer + done, size_t(got - done));
      if (put < 0 && errno == EINTR)
        continue;
      if (put <= 0)
        return false;
      done += put;
    }
  }
}

// A working copy: written beside the target under a name of its own and
// renamed over it when complete, without waiting for the disk.
bool CopyWorkingFile(const QString& ASource, const QString& ATarget, mode_t AMode) {
  const int in = ::open(QFile::encodeName(ASource).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return false;
  QByteArray part = QFile::encodeName(ATarget) + ".partXXXXXX";
  const int out = ::mkostemp(part.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = CopyBytes(in, out) && ::fchmod(out, AMode) == 0;
  ::close(in);
  ok = ::close(out) == 0 && ok;
  ok = ok && ::rename(part.constData(), QFile::encodeName(ATarget).constData()) == 0;
  if (!ok)
    ::unlink(part.constData());
  return ok;
}

// A working copy under a name nothing has yet: written in place, with the
// source's mode under the user's umask. False, with nothing left behind, when
// the name is taken or the copy fails.
bool CopyToNewFile(const QString& ASource, const QString& ATarget) {
  const int in = ::open(QFile::encodeName(ASource).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return false;
  struct stat source;
  if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
    ::close(in);
    return false;
  }
  const QByteArray target = QFile::encodeName(ATarget);
  // The system applies the umask to the mode of a file it creates.
  const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, source.st_mode & 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = CopyBytes(in, out);
  ::close(in);
  ok = ::close(out) == 0 && ok;
  if (!ok)
    ::unlink(target.constData());
  return ok;
}

} // namespace

bool DoCopyFile(const QString& ASource, const QString& ADestination, bool ADurable) {
  if (IsBlank(ASource) || IsBlank(ADestination))
    return false;
  // The usual working copy goes to a name not yet taken: it needs none of
  // the checks below.
  if (!ADurable && !ADestination.endsWith(u'/') && CopyToNewFile(ASource, ADestination))
    return true;
  const QFileInfo source(ASource);
  if (!source.isFile())
    return false;
  QString target = ADestination;
  if (target.endsWith(u'/') || QFileInfo(target).isDir())
    target = AddTrailingDelimiter(target) + source.fileName();
  const QFileInfo targetInfo(target);
  if (targetInfo.exists() && targetInfo.canonicalFilePath() == source.canonicalFilePath())
    return false; // a file is never copied onto itself
  if (!QDir().mkpath(targetInfo.absolutePath()))
    return false;
  if (!ADurable) {
    struct stat existing;
    const mode_t mode = ::stat(QFile::encodeName(target).constData(), &existing) == 0
                            ? (existing.st_mode & 07777)
                            : (SourceMode(ASource) & UserFileMode());
    return CopyWorkingFile(ASource, target, mode);
  }

  QFile in(ASource);
  if (!in.open(QIODevice::ReadOnly))
    return false;
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly))
    return false;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const qint64 got = in.read(buffer.data(), qint64(buffer.size()));
    if (got < 0) {
      out.cancelWriting();
      return false;
    }
    if (got == 0)
      break;
    if (out.write(buffer.data(), got) != got) {
      out.cancelWriting();
      return false;
    }
  }
  // A file that is replaced keeps its mode; a new copy gets the source's
  // mode under the user's umask, as cp gives it.
  struct stat existing;
  const mode_t mode = ::stat(QFile::encodeName(target).constData(), &existing) == 0
                          ? (existing.st_mode & 07777)
                          : (SourceMode(ASource) & UserFileMode());
  if (::fchmod(out.handle(), mode) != 0 || !out.commit())
    return false;
  return true;
}

} // namespace trevalo
