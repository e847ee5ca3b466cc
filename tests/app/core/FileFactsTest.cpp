#include "app/core/FileFacts.h"

#include "app/core/PDFTools.h"

#include "TestSupport.h"
#include "peer/PeerSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

using namespace trevalo;

namespace {

class FileFactsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FEnv = std::make_unique<test::TScopedEnv>("XDG_DATA_HOME", QFile::encodeName(FDir.path() + "/data"));
        FFolder = FDir.path() + "/";
        TFileFacts::ForgetAll();
    }
    void TearDown() override { TFileFacts::ForgetAll(); }

    // Remembers an identification of a new file AName, as found now.
    QString Identified(const QString& AName, const QByteArray& ABytes = "some bytes")
    {
        const QString path = FFolder + AName;
        test::WriteFile(path, ABytes);
        TFileFacts::RememberIdentification(path, FileStampOf(path), "Some Kind", 1234);
        return path;
    }
    bool Recalled(const QString& APath)
    {
        QString name;
        int16_t id = 0;
        return TFileFacts::RecallIdentification(APath, name, id) && name == "Some Kind" && id == 1234;
    }

    QTemporaryDir FDir;
    std::unique_ptr<test::TScopedEnv> FEnv;
    QString FFolder;
};

void SetModified(const QString& APath, time_t ASeconds)
{
    const struct timespec times[2] = {{ASeconds, 0}, {ASeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(APath).constData(), times, 0), 0);
}

}  // namespace

// A fact holds only for the file as it was found: any write, touch or
// replacement, a removal, or a file that changed while it was looked at,
// leaves nothing to recall.
TEST_F(FileFactsTest, FactsHoldOnlyForTheUnchangedFile)
{
    struct TCase {
        const char* Name;
        std::function<void(const QString&)> Change;
        bool Recalled;
    };
    const TCase cases[] = {
        {"unchanged", [](const QString&) {}, true},
        {"other bytes", [](const QString& A) { test::WriteFile(A, "other bytes, more"); }, false},
        {"touched", [](const QString& A) { SetModified(A, 1000000000); }, false},
        {"replaced by a file of the same size",
         [](const QString& A) {
             test::WriteFile(A + ".new", "SOME BYTES");
             ASSERT_TRUE(::rename(QFile::encodeName(A + ".new").constData(), QFile::encodeName(A).constData()) == 0);
         },
         false},
        {"removed", [](const QString& A) { QFile::remove(A); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Identified(QString::fromLatin1(c.Name).replace(' ', '-'));
        c.Change(path);
        EXPECT_EQ(Recalled(path), c.Recalled);
        // A caller that has just taken the file's state gives it instead.
        const TFileStamp now = FileStampOf(path);
        QString name;
        int16_t id = 0;
        EXPECT_EQ(TFileFacts::RecallIdentification(path, name, id, &now), c.Recalled);
    }

    // Found while the file changed: not remembered.
    const QString path = FFolder + "changing";
    test::WriteFile(path, "first");
    const TFileStamp before = FileStampOf(path);
    test::WriteFile(path, "second and longer");
    TFileFacts::RememberIdentification(path, before, "Some Kind", 1234);
    EXPECT_FALSE(Recalled(path));
    // Nothing is remembered of a missing file or a folder.
    TFileFacts::RememberIdentification(FFolder, FileStampOf(FFolder), "Some Kind", 1234);
    EXPECT_FALSE(Recalled(FFolder));
    EXPECT_FALSE(FileStampOf(FFolder + "missing").Exists);
}

// A copy of an unchanged file has that file's facts; a copy of a file that
// changed since its facts were found, or a copy changed later, has none.
TEST_F(FileFactsTest, CopiesTakeTheFactsOfTheirSource)
{
    const QString source = Identified("source.pdf");
    struct TCase {
        const char* Name;
        std::function<void()> BeforeCopy;
        std::function<void(const QString&)> AfterCopy;
        bool Recalled;
    };
    const TCase cases[] = {
        {"unchanged", [] {}, [](const QString&) {}, true},
        {"copy written later", [] {}, [](const QString& A) { test::WriteFile(A, "written later"); }, false},
        {"source touched before", [&] { SetModified(source, 1000000000); }, [](const QString&) {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.BeforeCopy();
        const QString copy = FFolder + QString::fromLatin1(c.Name).replace(' ', '-') + ".pdf";
        const TFileStamp before = FileStampOf(source);
        ASSERT_TRUE(QFile::copy(source, copy));
        EXPECT_TRUE(TFileFacts::RememberCopy(source, before, copy) == FileStampOf(copy));
        c.AfterCopy(copy);
        EXPECT_EQ(Recalled(copy), c.Recalled);
    }
    // A copy that replaces a remembered file takes away what was remembered of it.
    const QString other = Identified("other.pdf", "other bytes");
    const QString plain = FFolder + "plain.pdf";
    test::WriteFile(plain, "plain");
    const TFileStamp before = FileStampOf(plain);
    QFile::remove(other);
    ASSERT_TRUE(QFile::copy(plain, other));
    TFileFacts::RememberCopy(plain, before, other);
    EXPECT_FALSE(Recalled(other));
}

// The probe that the file list makes is the answer of every later probe of
// the unchanged file with the same probe password, code included; a file
// replaced since, or another probe password, is loaded again.
TEST_F(FileFactsTest, RememberedProbesAnswerLaterProbes)
{
    const QString plain = FFolder + "plain.pdf";
    const QString secret = FFolder + "secret.pdf";
    const QString damaged = FFolder + "damaged.pdf";
    test::WriteFile(plain, QByteArray::fromStdString(zembra::peer::MinimalPDF("0 0 1 rg 10 10 50 50 re f")));
    ASSERT_TRUE(DoEncryptPDFFile(plain, secret, "owner", "user", 3));
    test::WriteFile(damaged, "%PDF-1.4\n%%EOF\n");
    struct TCase {
        QString File;
        bool Encrypted;
        int32_t Code;
    };
    const TCase cases[] = {{plain, false, 0}, {secret, true, 404}, {damaged, false, 401}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        const TPDFProbe first = ProbeAndRememberPDFEncryption(c.File);
        EXPECT_EQ(first.Encrypted, c.Encrypted);
        EXPECT_EQ(first.Code, c.Code);
        bool encrypted = !c.Encrypted;
        int32_t code = -1;
        ASSERT_TRUE(TFileFacts::RecallProbe(c.File, GetPDFProbePassword(), encrypted, code));
        EXPECT_EQ(encrypted, c.Encrypted);
        EXPECT_EQ(code, c.Code);
        EXPECT_FALSE(TFileFacts::RecallProbe(c.File, "another probe password", encrypted, code));
        const TPDFProbe recalled = IsPDFEncrypted(c.File);
        EXPECT_EQ(recalled.Encrypted, c.Encrypted);
        EXPECT_EQ(recalled.Code, c.Code);
    }
    // The encrypted file decrypted in place is probed again.
    ASSERT_TRUE(DoDecryptPDFFile(secret, "", "user"));
    const TPDFProbe again = IsPDFEncrypted(secret);
    EXPECT_FALSE(again);
    EXPECT_EQ(again.Code, 0);
    // A file that cannot be opened at all says nothing lasting.
    EXPECT_FALSE(ProbeAndRememberPDFEncryption(FFolder + "missing.pdf"));
    bool encrypted = false;
    int32_t code = 0;
    EXPECT_FALSE(TFileFacts::RecallProbe(FFolder + "missing.pdf", GetPDFProbePassword(), encrypted, code));
}
