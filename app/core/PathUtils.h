#pragma once
// Small path and text helpers shared by the whole application.

#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <cstdint>
#include <utility>

namespace trevalo {

// The path with exactly one trailing "/" added when it has none. An empty path
// stays empty, so "no folder" never turns into the root folder.
QString AddTrailingDelimiter(const QString& APath);

// There are no 8.3 names here: the path itself, with a trailing "/".
QString GetShortFolderName(const QString& APath);

// 1 when the path is an existing folder; 0 when it is not but has a non-blank
// file-name part; -1 when it is blank or ends in "/".
int32_t GetPathKind(const QString& APath);

// Whether two names lead to one file: the same file on disk (device and inode,
// links followed), or, where either name leads nowhere, the same absolute
// path once "." and ".." are resolved. An empty name leads to no file.
bool SameFile(const QString& A, const QString& B);

// The input files of a piece of work, looked at once: whether a name leads to
// one of them, by SameFile's rule, or is one of the names as they were given.
// The files are identified when the set is made, so asking costs one look at
// the name asked about.
class TInputFiles {
public:
    TInputFiles() = default;
    explicit TInputFiles(const QStringList& APaths);
    bool Contains(const QString& APath) const;

private:
    QSet<QString> FNames;                      // as given
    QSet<QString> FCleanNames;                 // absolute, "." and ".." resolved
    QSet<std::pair<int64_t, int64_t>> FFiles;  // device and inode of those that exist
};

// Whether an output may be written at APath. Nothing there yet: yes (whether
// the folder takes a new file shows when it is written). An existing entry is
// replaced by renaming a finished file over it, so it must be a regular file
// (or a link to one) that carries a write permission and that this process
// may write, in a folder this process may write; folders, devices, pipes and
// read-only files are never replaced. A file without a name (reached through
// "/proc/self/fd/N") is written in place and may always be.
bool CanReplace(const QString& APath);

// What a regular file is at one moment, to tell afterwards whether something
// wrote it (a new file, other bytes, a file put in its place, or a change of
// its status). Exists is false for a missing name and for anything but a
// regular file.
struct TFileStamp {
    bool Exists = false;
    int64_t Device = 0;
    int64_t Inode = 0;
    int64_t Size = 0;
    int64_t Seconds = 0;      // last modification
    int64_t Nanoseconds = 0;
    int64_t Changed = 0;      // last status change, in nanoseconds
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp FileStampOf(const QString& APath);
// The same from a status already taken (of a name or an open file).
TFileStamp StampOfStatus(const struct stat& AStatus);

// The file name without its folder, cut before its first "." ("a.b.pdf" gives
// "a"); empty for a blank input.
QString GetBaseFileName(const QString& AFileName);

// The size of a file as text in the user's locale: "Unknown" for 0, otherwise
// "1024 bytes", "1.5 KB", "2.86 MB", "1.25 GB".
QString GetFileSizeText(int64_t ASize);

// The same table without the "Unknown" case: 0 gives "0 bytes".
QString GetSizeText(int64_t ASize);

// True when the text is empty or holds only tabs, line feeds, carriage returns
// and blanks.
bool IsBlank(const QString& AText);

// The last index whose text equals AText without regard to case, or -1.
int32_t IndexOfText(const QString& AText, const QStringList& ATexts);

// True when the file name matches a Windows-style mask ("*", "?", "*.*" for
// every name), without regard to case.
bool MatchesMask(const QString& AFileName, const QString& AMask);

} // namespace trevalo
