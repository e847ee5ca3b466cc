#include "app/core/FilePreparation.h"

#include "app/core/Checksums.h"

#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace trevalo {

namespace {

// Whether the first bytes of a file hold a PDF header (or the PostScript form
// of one), as a PDF reader looks for it.
bool HeadLikePDF(std::string_view AHead)
{
    return AHead.find("%PDF-") != std::string_view::npos || AHead.find("%!PS-Adobe-") != std::string_view::npos;
}

// What a worker learns of a file in one reading: its state when opened, its
// MD5 (as GetFileMD5 gives it) and whether it starts like a PDF. False when it
// is no regular file or cannot be read.
bool ReadFile(const QString& AFile, TFileStamp& AStamp, QString& AMD5, bool& ALikePDF)
{
    const int fd = ::open(QFile::encodeName(AFile).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    AStamp = StampOfStatus(st);
    TMD5 md5;
    std::vector<char> buffer(65536);
    bool first = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (first)
            ALikePDF = HeadLikePDF(std::string_view(buffer.data(), std::min<size_t>(size_t(got), 1024)));
        first = false;
        if (got == 0)
            break;
        md5.Add(buffer.data(), size_t(got));
    }
    AMD5 = md5.DigestStr();
    return true;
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
            bool likePDF = false;
            read = ReadFile(file, before, md5, likePDF) && FileStampOf(file) == before;
            if (read && FMakeTask && likePDF) {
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
