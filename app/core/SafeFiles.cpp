#include "app/core/SafeFiles.h"

#include "app/core/Folders.h"
#include "app/core/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

namespace trevalo {

namespace {

const char* const BesidePrefix = "utmpwpdf-";
const char* const WorkingPrefix = "utmppdf-";

QByteArray Native(const QString& AName)
{
    return QFile::encodeName(AName);
}

QString SelfPath(int AHandle)
{
    return QStringLiteral("/proc/self/fd/") + QString::number(AHandle);
}

// A file without a name in AFolder that can be reached through
// "/proc/self/fd/N"; -1 where the system offers neither.
int OpenUnnamed(const QString& AFolder)
{
#ifdef O_TMPFILE
    int handle;
    do
        handle = ::open(Native(AFolder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return -1;
    struct stat own;
    struct stat seen;
    if (::fstat(handle, &own) == 0 && ::stat(Native(SelfPath(handle)).constData(), &seen) == 0 &&
        own.st_dev == seen.st_dev && own.st_ino == seen.st_ino)
        return handle;
    ::close(handle);
#else
    (void)AFolder;
#endif
    return -1;
}

// A new named file "<prefix>XXXXXX.tmp" in AFolder; -1 when it cannot be made.
int OpenNamed(const QString& AFolder, const char* APrefix, QString& AName)
{
    QByteArray pattern = Native(AddTrailingDelimiter(AFolder)) + APrefix + "XXXXXX.tmp";
    const int handle = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (handle >= 0)
        AName = QFile::decodeName(pattern);
    return handle;
}

// A name "<prefix>XXXXXX.tmp" in AFolder for a link to a finished file.
QString FreeName(const QString& AFolder)
{
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937 random(std::random_device{}());
    QString name = AddTrailingDelimiter(AFolder) + QLatin1String(BesidePrefix);
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(chars[random() % (sizeof chars - 1)]);
    return name + QStringLiteral(".tmp");
}


// Stale temporaries are looked for once per folder and process.
void CleanOnce(const QString& AFolder)
{
    static std::mutex mutex;
    static QSet<QString> done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (done.contains(AFolder))
            return;
        done.insert(AFolder);
    }
    RemoveStaleTemporaries(AFolder);
}

} // namespace

TSafeFile::TSafeFile(const QString& ATarget) : FTarget(ATarget)
{
    const bool working = ATarget.isEmpty();
    FFolder = working ? GetTempFilesFolder() : QFileInfo(ATarget).absolutePath();
    if (FFolder.isEmpty() || !QFileInfo(FFolder).isDir())
        return;
    CleanOnce(AddTrailingDelimiter(FFolder));
    FHandle = OpenUnnamed(FFolder);
    if (FHandle >= 0) {
        FUnnamed = true;
        FPath = SelfPath(FHandle);
        return;
    }
    FHandle = OpenNamed(FFolder, working ? WorkingPrefix : BesidePrefix, FPath);
    // The lock tells a clean-up that the file is in use.
    if (FHandle >= 0)
        ::flock(FHandle, LOCK_EX | LOCK_NB);
}

TSafeFile::~TSafeFile()
{
    Discard();
}

void TSafeFile::Discard()
{
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
    if (!FUnnamed && !FCommitted && !FPath.isEmpty())
        ::unlink(Native(FPath).constData());
    FPath.clear();
}

bool TSafeFile::Commit()
{
    if (FHandle < 0 || FTarget.isEmpty() || FCommitted)
        return FCommitted;
    // A writer may have replaced a named file by its own: what counts is what
    // the name holds now.
    const int handle = FUnnamed ? FHandle : ::open(Native(FPath).constData(), O_RDONLY | O_CLOEXEC);
    struct stat written;
    bool ok = handle >= 0 && ::fstat(handle, &written) == 0 && S_ISREG(written.st_mode) && written.st_size > 0 &&
              ::fsync(handle) == 0;
    if (ok) {
        struct stat old;
        const mode_t mode = ::stat(Native(FTarget).constData(), &old) == 0 ? (old.st_mode & 07777) : UserFileMode();
        ::fchmod(handle, mode);
    }
    if (!FUnnamed && handle >= 0)
        ok = ::close(handle) == 0 && ok;
    QString linked;
    if (ok && FUnnamed) {
        // A link cannot replace a file: the file gets a free name first, and
        // that name is renamed over the target.
        int result = -1;
        for (int attempt = 0; attempt < 16 && result != 0; ++attempt) {
            linked = FreeName(FFolder);
            result = ::linkat(AT_FDCWD, Native(FPath).constData(), AT_FDCWD, Native(linked).constData(),
                              AT_SYMLINK_FOLLOW);
            if (result != 0 && errno != EEXIST)
                break;
        }
        ok = result == 0;
        if (!ok)
            linked.clear();
    }
    const QString from = FUnnamed ? linked : FPath;
    if (ok)
        ok = ::rename(Native(from).constData(), Native(FTarget).constData()) == 0;
    if (!ok) {
        if (!linked.isEmpty())
            ::unlink(Native(linked).constData());
        Discard();
        return false;
    }
    FCommitted = true;
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
    return true;
}

mode_t UserFileMode()
{
    // Linux tells the umask in the process status; changing it to read it
    // would race with every other thread.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~mode_t(mask);
            }
    }
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

int RemoveStaleTemporaries(const QString& AFolder, int AMinimumAge)
{
    static const QRegularExpression ours(QStringLiteral("^(utmpwpdf|utmppdf)-[A-Za-z0-9]{6}\\.tmp$"));
    const QString folder = AddTrailingDelimiter(AFolder);
    const time_t now = std::time(nullptr);
    int removed = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!ours.match(name).hasMatch())
            continue;
        const QByteArray path = Native(folder + name);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || now - st.st_mtime < AMinimumAge)
            continue;
        const int handle = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0)
            continue;
        // A file some process still holds is in use.
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(handle);
    }
    return removed;
}

} // namespace trevalo
