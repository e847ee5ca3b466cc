// Work on the files of one addition to the file list, done ahead of their
// rows on worker threads: the MD5 checksum of every file and, for a file that
// starts like a PDF, the encryption probe (remembered with the file's other
// facts). The rows take the answers in their own order and wait only for
// their own file; an answer holds only for the file as it is when the row
// takes it, so a file changed meanwhile is looked at again by its row.
#pragma once

#include "app/core/PathUtils.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace trevalo {

class TFilePreparation {
public:
    // What is done for a file that starts like a PDF besides its checksum, on
    // a worker thread, given the file's state before it was read; each worker
    // makes its own with the maker when it first needs it (so that it may
    // keep what it uses for all of its files).
    using TFileTask = std::function<void(const QString&, const TFileStamp&)>;
    using TTaskMaker = std::function<TFileTask()>;

    // Starts on AFiles (each path once) with at most AThreads workers; no
    // worker is started for fewer than two files or no thread.
    TFilePreparation(const QStringList& AFiles, int AThreads, TTaskMaker AMakeTask = {});
    // Stops the workers after the file each is on.
    ~TFilePreparation();
    TFilePreparation(const TFilePreparation&) = delete;
    TFilePreparation& operator=(const TFilePreparation&) = delete;

    // Waits until AFile was prepared; true with its MD5 (as GetFileMD5 gives
    // it) when the checksum was taken of the file as it still is. False for a
    // file that was not prepared, could not be read or changed since.
    // ANow, when given, is the file's state the caller has just taken.
    bool TakeMD5(const QString& AFile, QString& AMD5, const TFileStamp* ANow = nullptr);

    // The workers for an addition: the processors this process may run on,
    // at least two, at most four.
    static int DefaultThreads();

private:
    struct TItem {
        QString File;
        bool Done = false;
        bool Read = false;
        TFileStamp Stamp;
        QString MD5;
    };

    void Work();

    std::vector<TItem> FItems;
    QHash<QString, size_t> FIndex;
    TTaskMaker FMakeTask;
    std::atomic<size_t> FNext{0};
    std::atomic<bool> FStop{false};
    std::mutex FMutex;
    std::condition_variable FDone;
    std::vector<std::thread> FThreads;
};

}  // namespace trevalo
