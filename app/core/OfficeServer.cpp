#include "app/core/OfficeServer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace trevalo {

const char* const OfficeRunFolderVariable = "TREVALO_OFFICE_DIR";

namespace {

// The bridge's process identifier (its process group too), when the pid file
// of AFolder names a bridge of that folder that still runs.
pid_t RunningBridge(const QString& AFolder)
{
    QFile pidFile(AFolder + QStringLiteral("/bridge.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const long pid = QString::fromLatin1(pidFile.read(32)).trimmed().toLong(&ok);
    if (!ok || pid <= 1)
        return 0;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray args = cmdline.readAll();
    if (!args.contains("officebridge.py") || !args.contains(QFile::encodeName(AFolder) + '\0'))
        return 0;
    return static_cast<pid_t>(pid);
}

// The name of the pipe LibreOffice makes for its single-instance check: the
// MD5 of its profile's URL (in UTF-16), each byte in hexadecimal without
// leading zeros.
QByteArray SingleInstancePipeName(const QString& AProfile)
{
    const QString url = QUrl::fromLocalFile(AProfile).toString(QUrl::FullyEncoded);
    QByteArray units;
    for (const QChar c : url) {
        units.append(static_cast<char>(c.unicode() & 0xff));
        units.append(static_cast<char>(c.unicode() >> 8));
    }
    QByteArray name = "SingleOfficeIPC_";
    for (const char byte : QCryptographicHash::hash(units, QCryptographicHash::Md5))
        name += QByteArray::number(static_cast<unsigned char>(byte), 16);
    return name;
}

// LibreOffice makes the socket of the bridge's pipe and the one of its
// single-instance check in /tmp and leaves both there when it is killed (by
// Stop, or by a tool that was stopped); the bridge keeps the pipe's name in
// the run folder, the other follows from the run's profile.
void RemovePipeSocket(const QString& AFolder)
{
    const QByteArray prefix = "/tmp/OSL_PIPE_" + QByteArray::number(::getuid()) + "_";
    const QByteArray single = prefix + SingleInstancePipeName(AFolder + QStringLiteral("/profile"));
    struct stat singleStat {};
    if (::lstat(single.constData(), &singleStat) == 0 && S_ISSOCK(singleStat.st_mode) && singleStat.st_uid == ::getuid())
        ::unlink(single.constData());

    QFile file(AFolder + QStringLiteral("/pipe"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray name = file.read(64).trimmed();
    if (!QRegularExpression(QStringLiteral("^trevalo_[0-9a-f]{24}$")).match(QString::fromLatin1(name)).hasMatch())
        return;
    const QByteArray path = "/tmp/OSL_PIPE_" + QByteArray::number(::getuid()) + "_" + name;
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
        ::unlink(path.constData());
}

// The paths of the LibreOffice pipe sockets (in /tmp, "OSL_PIPE_...") that
// the processes of AGroup hold open. LibreOffice makes one for the bridge's
// pipe and one for its single-instance check, and a killed LibreOffice
// removes neither.
QList<QByteArray> GroupPipeSockets(pid_t AGroup)
{
    QSet<QByteArray> inodes;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool numeric = false;
        name.toLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid pgrp ...": the command may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 3 || fields[2].toLong() != AGroup)
            continue;
        const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(name);
        for (const QString& fd : QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            char buffer[64];
            const QByteArray link = QFile::encodeName(fdFolder + u'/' + fd);
            const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
            const QByteArray text(buffer, n > 0 ? static_cast<int>(n) : 0);
            if (text.startsWith("socket:[") && text.endsWith(']'))
                inodes.insert(text.mid(8, text.size() - 9));
        }
    }
    QList<QByteArray> paths;
    if (inodes.isEmpty())
        return paths;
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return paths;
    const QByteArray prefix = "/tmp/OSL_PIPE_" + QByteArray::number(::getuid()) + "_";
    for (const QByteArray& row : table.readAll().split('\n')) {
        const QList<QByteArray> columns = row.simplified().split(' ');
        if (columns.size() >= 8 && inodes.contains(columns[6]) && columns[7].startsWith(prefix) &&
            !columns[7].contains("/..") && !paths.contains(columns[7]))
            paths << columns[7];
    }
    return paths;
}

void RemoveSockets(const QList<QByteArray>& APaths)
{
    for (const QByteArray& path : APaths) {
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(path.constData());
    }
}

}  // namespace

TOfficeServer::~TOfficeServer() { End(); }

bool TOfficeServer::Begin()
{
    End();
    QByteArray templ = QFile::encodeName(QDir::tempPath()) + "/trevalo-office-XXXXXX";
    if (!::mkdtemp(templ.data()))
        return false;
    std::lock_guard<std::mutex> lock(FMutex);
    FFolder = QFile::decodeName(templ);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(OfficeRunFolderVariable), FFolder);
    FEnvironment = env.toStringList();
    return true;
}

QStringList TOfficeServer::ToolEnvironment() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FEnvironment;
}

QString TOfficeServer::Folder() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FFolder;
}

void TOfficeServer::Kill()
{
    std::lock_guard<std::mutex> lock(FMutex);
    KillLocked();
}

void TOfficeServer::KillLocked()
{
    if (FFolder.isEmpty())
        return;
    const pid_t bridge = RunningBridge(FFolder);
    if (bridge <= 0)
        return;
    // What LibreOffice leaves in /tmp when it is killed is noted first.
    const QList<QByteArray> sockets = GroupPipeSockets(bridge);
    if (::kill(-bridge, SIGKILL) != 0)
        return;
    // The group is gone once its members have been reaped (they are not this
    // program's children); a short wait, so that nothing of it outlives the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (::kill(-bridge, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    RemoveSockets(sockets);
}

void TOfficeServer::End()
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (FFolder.isEmpty())
        return;
    KillLocked();
    RemovePipeSocket(FFolder);
    QDir(FFolder).removeRecursively();
    FFolder.clear();
    FEnvironment.clear();
}

}  // namespace trevalo
