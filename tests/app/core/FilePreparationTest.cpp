#include "app/core/FilePreparation.h"

#include "app/core/Checksums.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <mutex>
#include <set>

using namespace trevalo;

namespace {

class FilePreparationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Make(const QString& AName, const QByteArray& ABytes)
    {
        const QString path = FDir.path() + "/" + AName;
        test::WriteFile(path, ABytes);
        return path;
    }

    QTemporaryDir FDir;
};

}  // namespace

// Each file's checksum is the one GetFileMD5 gives; the extra work runs once
// for each file that starts like a PDF; files that cannot be read and files
// that were not in the list are left to their rows.
TEST_F(FilePreparationTest, ChecksumsAndTheWorkOnPDFsAreDoneOncePerFile)
{
    const QString pdf = Make("a.pdf", "%PDF-1.4\n" + test::PatternBytes(100000));
    const QString junkFirst = Make("b.pdf", "junk before it %PDF-1.7\n");
    const QString text = Make("c.txt", "plain text");
    const QString empty = Make("d.pdf", "");
    const QString missing = FDir.path() + "/gone.pdf";
    // A pipe is no file to read ahead: no worker waits on it.
    const QString pipe = FDir.path() + "/pipe.pdf";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::mutex lock;
    std::multiset<QString> worked;
    int made = 0;
    TFilePreparation preparation({pdf, text, junkFirst, missing, pipe, pdf, empty}, 2, [&] {
        std::lock_guard<std::mutex> guard(lock);
        ++made;
        return [&](const QString& AFile, const TFileStamp& ABefore) {
            std::lock_guard<std::mutex> guard(lock);
            worked.insert(AFile);
            // The state handed on is the file's own, as it still is.
            EXPECT_TRUE(ABefore.Exists);
            EXPECT_TRUE(ABefore == FileStampOf(AFile)) << qPrintable(AFile);
        };
    });
    for (const QString& file : {pdf, text, junkFirst, empty, pdf}) {
        QString md5;
        ASSERT_TRUE(preparation.TakeMD5(file, md5)) << qPrintable(file);
        EXPECT_EQ(md5, GetFileMD5(file)) << qPrintable(file);
    }
    QString md5;
    EXPECT_FALSE(preparation.TakeMD5(missing, md5));
    EXPECT_FALSE(preparation.TakeMD5(pipe, md5));
    EXPECT_FALSE(preparation.TakeMD5(FDir.path() + "/elsewhere.pdf", md5));
    EXPECT_EQ(worked, (std::multiset<QString>{pdf, junkFirst}));
    // Each worker makes its work once, when a file first needs it.
    EXPECT_GE(made, 1);
    EXPECT_LE(made, 2);
}

// A file written after its checksum was taken is looked at again by its row.
TEST_F(FilePreparationTest, AFileChangedSinceItsChecksumIsNotTakenFromIt)
{
    const QString a = Make("a.bin", "first");
    const QString b = Make("b.bin", "other");
    TFilePreparation preparation({a, b}, 2);
    QString md5;
    ASSERT_TRUE(preparation.TakeMD5(a, md5));
    test::WriteFile(a, "second, longer");
    EXPECT_FALSE(preparation.TakeMD5(a, md5));
}

// Without workers (one file, or none asked for) nothing is prepared.
TEST_F(FilePreparationTest, NothingIsPreparedWithoutWorkers)
{
    const QString a = Make("a.bin", "first");
    const QString b = Make("b.bin", "other");
    QString md5;
    EXPECT_FALSE(TFilePreparation({a}, 2).TakeMD5(a, md5));
    EXPECT_FALSE(TFilePreparation({a, b}, 0).TakeMD5(a, md5));
    EXPECT_GE(TFilePreparation::DefaultThreads(), 2);
}
