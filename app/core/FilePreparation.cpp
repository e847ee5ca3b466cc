#include "app/core/FilePreparation.h"

#include "app/core/Checksums.h"

#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <cstring>

namespace trevalo {

namespace {

// Whether the first bytes of the file hold a PDF header (or the PostScript
// form of one), as a PDF reader looks for it.
bool StartsLikePDF(const QString& AFile)
{
    const int fd = ::open(QFile::encodeName(AFile).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[1024];
    ssize_t got = 0;
    do
        got = ::read(fd, head, sizeof head);
    while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return false;
    const std::string_view text(head, static_cast<size_t>(got));
    return text.find("%PDF-") != std::string_view::npos || text.find("%!PS-Adobe-") != std::string_view::npos;
}

}  // namespace

TFilePreparation::TFilePreparation(const QStringList& AFiles, int AThreads, TTaskMaker AMakeTask)
    : FMakeTask(std::move(AMakeTask))
{
    for (const QString& file : AFiles) {
        if (file.isEmpty() || FIndex.contains(file))
            continue;
        FIndex.insert(file, FItems.size());
        TItem item;
        item.File = file;
        FItems.push_back(std::move(item));
    }
    if (FItems.size() < 2)
        return;
    const int threads = std::clamp(AThreads, 0, static_cast<int>(FItems.size()));
    try {
        for (int i = 0; i < threads; ++i)
            FThreads.emplace_back([this] { Work(); });
    } catch (...) {
        // Fewer workers than asked (or none): the rows do the rest.
    }
}

TFilePreparation::~TFilePreparation()
{
    FStop.store(true);
    for (std::thread& thread : FThreads)
        thread.join();
}

int TFilePreparation::DefaultThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
    return std::clamp(cpus, 2, 4);
}

void TFilePreparation::Work()
{
    TFileTask task;
    for (;;) {
        if (FStop.load())
            return;
        const size_t index = FNext.fetch_add(1);
        if (index >= FItems.size())
            return;
        const QString file = FItems[index].File;
        TFileStamp before;
        QString md5;
        bool read = false;
        try {
            before = FileStampOf(file);
            if (before.Exists) {
                md5 = GetFileMD5(file);
                read = FileStampOf(file) == before;
            }
            if (read && FMakeTask && StartsLikePDF(file)) {
                if (!task)
                    task = FMakeTask();
                if (task)
                    task(file);
            }
        } catch (...) {
            // The checksum's error is its row's to find and show.
        }
        {
            std::lock_guard<std::mutex> lock(FMutex);
            TItem& item = FItems[index];
            item.Read = read;
            item.Stamp = before;
            item.MD5 = md5;
            item.Done = true;
        }
        FDone.notify_all();
    }
}

bool TFilePreparation::TakeMD5(const QString& AFile, QString& AMD5)
{
    const auto found = FIndex.constFind(AFile);
    if (found == FIndex.constEnd() || FThreads.empty())
        return false;
    TItem& item = FItems[*found];
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FDone.wait(lock, [&] { return item.Done; });
        if (!item.Done || !item.Read)
            return false;
    }
    if (!(FileStampOf(AFile) == item.Stamp))
        return false;
    AMD5 = item.MD5;
    return true;
}

}  // namespace trevalo
