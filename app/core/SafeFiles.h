#pragma once
// Files the PDF tools hand to the engine by name.
//
// A TSafeFile with a target is the file that is to replace that target: it is
// made in the target's folder, the engine writes it by its Path(), and Commit
// renames it over the target only when it holds a complete file. A TSafeFile
// without a target is a working file in the temporary-files folder (a
// decrypted copy, a document before its encryption). Either is removed when
// the object goes without a Commit.
//
// Where the file system allows it the file has no name at all (O_TMPFILE) and
// Path() is "/proc/self/fd/N": a killed process leaves nothing behind, and no
// other process can see the bytes. Elsewhere it is a named file,
// "utmpwpdf-XXXXXX.tmp" beside the target or "utmppdf-XXXXXX.tmp" in the
// temporary-files folder, held under a lock while it is in use; such files
// left by a process that died are removed by RemoveStaleTemporaries.

#include <QString>

#include <cstdint>

#include <sys/types.h>

namespace trevalo {

class TSafeFile {
public:
    // ATarget empty: a working file in the temporary-files folder.
    explicit TSafeFile(const QString& ATarget = QString());
    ~TSafeFile();
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    // False when the file could not be made (a missing or full folder).
    bool IsValid() const { return FHandle >= 0; }
    // The name a writer uses; empty when not valid.
    const QString& Path() const { return FPath; }
    // Whether it has no name in any folder.
    bool IsUnnamed() const { return FUnnamed; }

    // Syncs the file and renames it over the target, which keeps its
    // permissions. False, with the target untouched, when the file is empty,
    // cannot be synced or the rename fails; the file is then removed. Only
    // for a file with a target.
    bool Commit();

private:
    void Discard();

    QString FTarget;
    QString FFolder;
    QString FPath;
    int FHandle = -1;
    bool FUnnamed = false;
    bool FCommitted = false;
};

// The mode a new file gets: 0666 under the user's umask. The umask is read
// without being changed, so other threads creating files meanwhile are not
// affected.
mode_t UserFileMode();

// Removes the temporaries of our own naming in AFolder that no process holds
// any more and that were last written at least AMinimumAge seconds ago.
// Answers how many went. The tools call it once per folder they write in.
int RemoveStaleTemporaries(const QString& AFolder, int AMinimumAge = 600);

} // namespace trevalo
