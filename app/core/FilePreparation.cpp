#include "app/core/FilePreparation.h"

#include "app/core/Checksums.h"

#include <sched.h>

#include <algorithm>
#include <string_view>

namespace trevalo {

namespace {

// Whether the first bytes of a file hold a PDF header (or the PostScript form
// of one), as a PDF reader looks for it.
bool HeadLikePDF(std::string_view AHead)
{
    return AHead.find("%PDF-") != std::string_view::npos || AHead.find("%!PS-Adobe-") != std::string_view::npos;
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
            // The answers hold for the file as it was opened, when its name
            // still leads to it unchanged after the reading.
            const TFileReading reading = ReadRegularFile(file, 1024);
            before = StampOfStatus(reading.Opened);
            md5 = reading.MD5;
            read = FileStampOf(file) == before;
            if (read && FMakeTask && HeadLikePDF(std::string_view(reading.Head.constData(), reading.Head.size()))) {
                if (!task)
                    task = FMakeTask();
                if (task)
                    task(file, before);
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

bool TFilePreparation::TakeMD5(const QString& AFile, QString& AMD5, const TFileStamp* ANow)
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
    if (!((ANow ? *ANow : FileStampOf(AFile)) == item.Stamp))
        return false;
    AMD5 = item.MD5;
    return true;
}

}  // namespace trevalo
