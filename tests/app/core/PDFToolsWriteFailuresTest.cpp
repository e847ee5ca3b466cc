// The PDF tools when their output cannot be written: a full disk (a file-size
// limit, and a real full tmpfs), an encryption that fails after the plain
// document was made, a read-only target, a process killed half-way. Every
// tool answers failure with a code and every earlier file at its target is
// left byte for byte; no plain copy and no temporary file stays behind.
#include "app/core/Folders.h"
#include "app/core/PDFObject.h"
#include "app/core/PDFTools.h"
#include "app/core/SafeFiles.h"

#include "TestSupport.h"
#include "peer/PeerSupport.h"
#include "support/WriteFailures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>

using namespace trevalo;

namespace {

// One tool run and the files it would replace.
struct TToolCase {
    const char* Name;
    bool Encrypts;  // protects its output with the tools' encryption strength
    std::function<TPDFResult()> Run;
    QStringList Targets;
};

// Files for the tools below one root folder: inputs, an earlier file at
// every target, and the user data folder (for working copies).
class PDFToolsWriteFailuresTest : public ::testing::Test {
protected:
    void TearDown() override { SetPDFEncryptionStrength(3); }

    // Makes the files below ARoot; false (with a test failure) when it could not.
    bool Prepare(const QString& ARoot)
    {
        FEnv = std::make_unique<test::TScopedEnv>("XDG_DATA_HOME", QFile::encodeName(ARoot + "/data"));
        FFolder = ARoot + "/f/";
        FPages = ARoot + "/pages/";
        QDir().mkpath(FPages);
        const QByteArray page = QByteArray::fromStdString(zembra::peer::MinimalPDF("0 0 1 rg 10 10 50 50 re f"));
        test::WriteFile(FFolder + "one.pdf", page);
        test::WriteFile(FFolder + "a.bmp", test::BMP(30, 20));
        const QString one = FFolder + "one.pdf";
        if (!DoMergePDFFiles("", "", FFolder + "three.pdf", {one, one, one}) ||
            !DoEncryptPDFFile(FFolder + "three.pdf", FFolder + "secret.pdf", "owner", "user", 2)) {
            ADD_FAILURE() << "fixture files";
            return false;
        }
        for (const char* name : {"target.pdf", "target-a.pdf", "target-b.pdf"})
            test::WriteFile(FFolder + name, QByteArray("the earlier file at ") + name + "\n");
        for (int p = 1; p <= 3; ++p)
            for (const char* base : {"three", "secret"})
                test::WriteFile(FPages + QStringLiteral("%1_%2.pdf").arg(base).arg(p), "an earlier page file\n");
        GetTempFilesFolder();
        return true;
    }

    std::vector<TToolCase> Cases() const
    {
        const QString f = FFolder;
        const QStringList split = {FPages + "three_1.pdf", FPages + "three_2.pdf", FPages + "three_3.pdf"};
        return {
            {"decrypt in place", false, [f] { return DoDecryptPDFFile(f + "secret.pdf", "", "user"); },
             {f + "secret.pdf"}},
            {"encrypt in place", false, [f] { return DoEncryptPDFFile(f + "three.pdf", "", "o", "u", 3); },
             {f + "three.pdf"}},
            {"decrypt", false, [f] { return DoDecryptPDFFile(f + "secret.pdf", f + "target.pdf", "user"); },
             {f + "target.pdf"}},
            {"merge", false,
             [f] { return DoMergePDFFiles("", "", f + "target.pdf", {f + "three.pdf", f + "one.pdf"}); },
             {f + "target.pdf"}},
            {"merge with passwords", true,
             [f] { return DoMergePDFFiles("owner", "user", f + "target-a.pdf", {f + "three.pdf", f + "secret.pdf"}); },
             {f + "target-a.pdf"}},
            {"extract", false, [f] { return DoExtractPDFPages("", "", f + "three.pdf", f + "target.pdf", "1-2"); },
             {f + "target.pdf"}},
            {"extract with passwords", true,
             [f] { return DoExtractPDFPages("owner", "user", f + "three.pdf", f + "target-b.pdf", "1-2"); },
             {f + "target-b.pdf"}},
            {"split", false, [this, f] { return DoSplitPDFFile("", "", f + "three.pdf", FPages); }, split},
            {"split with passwords", true,
             [this, f] { return DoSplitPDFFile("owner", "user", f + "three.pdf", FPages); }, split},
            {"split of an encrypted file", false,
             [this, f] { return DoSplitPDFFile("", "user", f + "secret.pdf", FPages); },
             {FPages + "secret_1.pdf", FPages + "secret_2.pdf", FPages + "secret_3.pdf"}},
            {"images to PDF", false,
             [f] { return DoMergeImagesToPDF("", "", f + "target.pdf", "", 0, {f + "a.bmp"}); }, {f + "target.pdf"}},
            {"images to PDF with passwords", true,
             [f] { return DoMergeImagesToPDF("owner", "user", f + "target-a.pdf", "", 0, {f + "a.bmp"}); },
             {f + "target-a.pdf"}},
        };
    }

    // Every file below the three folders with its hash.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> result;
        for (const QString& folder : {FFolder, FPages, GetTempFilesFolder()})
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
                result[(folder + name).toStdString()] = test::FileHash(folder + name).toStdString();
        return result;
    }

    // Runs every case under AWhile (which makes the writes fail) and checks
    // that each fails with a code (ACode, when not 0) and changes nothing.
    void ExpectEveryToolFails(const std::function<void(const std::function<void()>&)>& AWhile, int32_t ACode,
                              bool AEncryptingOnly = false)
    {
        for (const TToolCase& c : Cases()) {
            if (AEncryptingOnly && !c.Encrypts)
                continue;
            SCOPED_TRACE(c.Name);
            const auto before = Snapshot();
            TPDFResult result{true, -5};
            AWhile([&] { result = c.Run(); });
            EXPECT_FALSE(result);
            EXPECT_NE(result.Code, 0);
            EXPECT_NE(result.Code, -5);
            if (ACode != 0)
                EXPECT_EQ(result.Code, ACode);
            // Every earlier file is as it was, and no file came or went.
            EXPECT_EQ(Snapshot(), before);
        }
    }

    QTemporaryDir FDir;
    std::unique_ptr<test::TScopedEnv> FEnv;
    QString FFolder;
    QString FPages;
};

}  // namespace

// Writes past a small size fail as on a full disk. Before, an in-place
// decrypt answered success and left the file empty, and images-to-PDF
// emptied its existing output.
TEST_F(PDFToolsWriteFailuresTest, FullDiskFailsEveryToolAndKeepsEveryTarget)
{
    ASSERT_TRUE(FDir.isValid());
    ASSERT_TRUE(Prepare(FDir.path()));
    ExpectEveryToolFails(
        [](const std::function<void()>& ARun) {
            trevalo_test::TScopedFileSizeLimit full(100);
            ASSERT_TRUE(full.Active());
            ARun();
        },
        403);
}

// The same on a real file system that is full.
TEST_F(PDFToolsWriteFailuresTest, FullTmpfsFailsEveryToolAndKeepsEveryTarget)
{
    trevalo_test::TScopedTmpfs disk("2m");
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Problem();
    ASSERT_TRUE(Prepare(QString::fromStdString(disk.Path())));
    ASSERT_TRUE(disk.Fill());
    ExpectEveryToolFails([](const std::function<void()>& ARun) { ARun(); }, 0);
}

// A protected output whose encryption fails (here: a strength the engine
// refuses) leaves the earlier file and no plain copy anywhere. Before, the
// plain document had already replaced the target.
TEST_F(PDFToolsWriteFailuresTest, FailedEncryptionLeavesTheTargetAndNoPlainCopy)
{
    ASSERT_TRUE(FDir.isValid());
    ASSERT_TRUE(Prepare(FDir.path()));
    SetPDFEncryptionStrength(9);
    ExpectEveryToolFails([](const std::function<void()>& ARun) { ARun(); }, 407, true);
}

// A read-only file at the target is never replaced; nor is a page file that
// is the input itself.
TEST_F(PDFToolsWriteFailuresTest, ReadOnlyTargetsAreRefusedWith402)
{
    ASSERT_TRUE(FDir.isValid());
    ASSERT_TRUE(Prepare(FDir.path()));
    for (const TToolCase& c : Cases())
        for (const QString& target : c.Targets)
            if (QFileInfo::exists(target))
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    ExpectEveryToolFails([](const std::function<void()>& ARun) { ARun(); }, 402);

    for (const TToolCase& c : Cases())
        for (const QString& target : c.Targets)
            if (QFileInfo::exists(target))
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    QFile::remove(FPages + "three_2.pdf");
    test::MakeLink(FFolder + "three.pdf", FPages + "three_2.pdf");
    const QByteArray input = test::FileHash(FFolder + "three.pdf");
    const TPDFResult split = DoSplitPDFFile("", "", FFolder + "three.pdf", FPages);
    EXPECT_FALSE(split);
    EXPECT_EQ(split.Code, 402);
    EXPECT_EQ(test::FileHash(FFolder + "three.pdf"), input);
    EXPECT_TRUE(QFileInfo(FPages + "three_2.pdf").isSymLink());
}

// A tool killed half-way (by the signal a write past the size limit raises)
// leaves every target as it was and no temporary or decrypted copy behind.
TEST_F(PDFToolsWriteFailuresTest, KilledToolLeavesNothingBehind)
{
    ASSERT_TRUE(FDir.isValid());
    ASSERT_TRUE(Prepare(FDir.path()));
    for (const TToolCase& c : Cases()) {
        if (QString(c.Name) != "decrypt in place" && QString(c.Name) != "merge with passwords")
            continue;
        SCOPED_TRACE(c.Name);
        const auto before = Snapshot();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct rlimit noCore {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::signal(SIGXFSZ, SIG_DFL);
            struct rlimit small {};
            ::getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 200;
            ::setrlimit(RLIMIT_FSIZE, &small);
            c.Run();
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        EXPECT_EQ(Snapshot(), before);
    }
}

// Temporaries of our own naming that nobody holds and that are old go; any
// other file stays.
TEST(PDFToolsTemporaries, StaleTemporariesOfOurOwnNamingAreRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/";
    struct TCase {
        const char* Name;
        bool Old;
        bool Goes;
    };
    const TCase cases[] = {
        {"utmpwpdf-a1B2c3.tmp", true, true},  {"utmppdf-Zz9yX8.tmp", true, true},
        {"utmpwpdf-held01.tmp", true, false}, {"utmpwpdf-new001.tmp", false, false},
        {"utmpwpdf-ab.tmp", true, false},     {"utmpwpdf-abcdef.pdf", true, false},
        {"report.tmp", true, false},          {"xutmppdf-abcdef.tmp", true, false},
    };
    for (const TCase& c : cases) {
        test::WriteFile(folder + c.Name, "x");
        if (c.Old) {
            const struct utimbuf past {1000000, 1000000};
            ASSERT_EQ(::utime(QFile::encodeName(folder + c.Name).constData(), &past), 0);
        }
    }
    // A link of our naming to a file elsewhere is not followed.
    test::WriteFile(dir.path() + "/elsewhere/kept.pdf", "kept");
    test::MakeLink(dir.path() + "/elsewhere/kept.pdf", folder + "utmpwpdf-link01.tmp");
    // One is held by a live writer.
    const int held = ::open(QFile::encodeName(folder + "utmpwpdf-held01.tmp").constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(RemoveStaleTemporaries(folder), 2);
    ::close(held);
    for (const TCase& c : cases)
        EXPECT_EQ(QFileInfo::exists(folder + c.Name), !c.Goes) << c.Name;
    EXPECT_TRUE(QFileInfo(folder + "utmpwpdf-link01.tmp").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/elsewhere/kept.pdf"));

    // The first tool that writes into a folder clears it of stale ones.
    const QString target = dir.path() + "/out/";
    test::WriteFile(target + "utmpwpdf-old123.tmp", "x");
    const struct utimbuf past {1000000, 1000000};
    ASSERT_EQ(::utime(QFile::encodeName(target + "utmpwpdf-old123.tmp").constData(), &past), 0);
    test::TScopedEnv data("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/data"));
    test::WriteFile(dir.path() + "/one.pdf",
                    QByteArray::fromStdString(zembra::peer::MinimalPDF("0 0 1 rg 10 10 50 50 re f")));
    EXPECT_TRUE(DoEncryptPDFFile(dir.path() + "/one.pdf", target + "one.pdf", "o", "u", 3));
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"one.pdf"});
}
