// The modes of the files the PDF tools write. Every output is first a private
// temporary file; the file that replaces an earlier one keeps that file's
// mode, and a new file gets the usual mode under the user's umask.
#include "app/core/FolderScan.h"
#include "app/core/Folders.h"
#include "app/core/PDFTools.h"

#include "TestSupport.h"
#include "peer/PeerSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace trevalo;

namespace {

// Gives the permission bits together with the setuid, setgid and sticky bits. A file that cannot
// be looked up gives 07777, which none of the tests expects, so a missing output fails the
// comparison instead of passing it.
mode_t ModeOf(const QString& APath)
{
    struct stat st {};
    if (::stat(QFile::encodeName(APath).constData(), &st) != 0)
        return 07777;
    // Drops the file type bits that st_mode also carries: 0100644 for a regular file becomes 0644.
    return st.st_mode & 07777;
}

// chmod ignores the umask, so the mode is set exactly even under a TScopedUmask. A failed
// assertion leaves only this helper; the calling test goes on.
void SetMode(const QString& APath, mode_t AMode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(APath).constData(), AMode), 0);
}

// The umask belongs to the whole process. The destructor puts the old one back also when an ASSERT
// ends the test early, so later tests do not run under a changed mask.
class TScopedUmask {
public:
    explicit TScopedUmask(mode_t AMask) : FOld(::umask(AMask)) {}
    ~TScopedUmask() { ::umask(FOld); }

private:
    mode_t FOld;
};

class FileModesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FEnv = std::make_unique<test::TScopedEnv>("XDG_DATA_HOME", QFile::encodeName(FDir.path() + "/data"));
        FIn = FDir.path() + "/in/";
        QDir().mkpath(FIn);
        test::WriteFile(FIn + "one.pdf", QByteArray::fromStdString(zembra::peer::MinimalPDF("0 0 1 rg 10 10 50 50 re f")));
        test::WriteFile(FIn + "a.bmp", test::BMP(30, 20));
        // Merging one.pdf three times gives the three pages the split case counts on: one output
        // for each.
        ASSERT_TRUE(DoMergePDFFiles("", "", FIn + "three.pdf", {FIn + "one.pdf", FIn + "one.pdf", FIn + "one.pdf"}));
        // The decrypt case opens this file with the user password given here.
        ASSERT_TRUE(DoEncryptPDFFile(FIn + "three.pdf", FIn + "secret.pdf", "owner", "user", 2));
    }
    // The strength is kept outside the fixture object, so it outlives a test. Every test ends by
    // setting it to 3, whatever the calls with 2 did to it.
    void TearDown() override { SetPDFEncryptionStrength(3); }

    QTemporaryDir FDir;
    std::unique_ptr<test::TScopedEnv> FEnv;
    QString FIn;
};

}  // namespace

TEST_F(FileModesTest, NewFilesGetTheUsualModeUnderTheUmask)
{
    // The masks give new files three different modes: 0666 under 022 is 0644, under 027 it is
    // 0640, and under 002 it is 0664.
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(002)}) {
        SCOPED_TRACE(mask);
        const TScopedUmask scoped(mask);
        // The mask is written in octal, as in "out-22/". A folder of its own for each mask means
        // that no output replaces one of an earlier round, whose mode it would then keep.
        const QString out = FDir.path() + QStringLiteral("/out-%1/").arg(mask, 0, 8);
        QDir().mkpath(out);
        // The lambdas capture by reference and run within the same round of the loop, while "out"
        // still exists.
        const struct {
            const char* Name;
            std::function<TPDFResult()> Run;
            QStringList Outputs;
        } cases[] = {
            {"merge", [&] { return DoMergePDFFiles("", "", out + "merged.pdf", {FIn + "one.pdf", FIn + "three.pdf"}); },
             {out + "merged.pdf"}},
            {"merge, encrypted", [&] { return DoMergePDFFiles("o", "u", out + "merged-enc.pdf", {FIn + "one.pdf"}); },
             {out + "merged-enc.pdf"}},
            {"encrypt", [&] { return DoEncryptPDFFile(FIn + "three.pdf", out + "enc.pdf", "o", "u", 2); },
             {out + "enc.pdf"}},
            {"decrypt", [&] { return DoDecryptPDFFile(FIn + "secret.pdf", out + "dec.pdf", "user"); }, {out + "dec.pdf"}},
            {"extract", [&] { return DoExtractPDFPages("", "", FIn + "three.pdf", out + "pages.pdf", "1-2"); },
             {out + "pages.pdf"}},
            {"split", [&] { return DoSplitPDFFile("", "", FIn + "three.pdf", out + "split/"); },
             {out + "split/three_1.pdf", out + "split/three_2.pdf", out + "split/three_3.pdf"}},
            {"images", [&] { return DoMergeImagesToPDF("", "", out + "images.pdf", out + "images.pdf", 0, {FIn + "a.bmp"}, {}); },
             {out + "images.pdf"}},
        };
        // The split writes into this folder, so it is made before the cases run.
        QDir().mkpath(out + "split/");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            const TPDFResult result = c.Run();
            ASSERT_TRUE(result) << result.Code;
            for (const QString& file : c.Outputs)
                EXPECT_EQ(ModeOf(file), 0666 & ~mask) << file.toStdString() << " has mode 0" << std::oct << ModeOf(file);
        }
        // A copy takes the source's mode under the umask, as cp does.
        SetMode(FIn + "one.pdf", 0664);
        // The source mode 0664 has the group's write bit, so the mask shows in the copy: 0644
        // under 022, 0640 under 027, 0664 under 002.
        ASSERT_TRUE(DoCopyFile(FIn + "one.pdf", out + "copy.pdf"));
        EXPECT_EQ(ModeOf(out + "copy.pdf"), 0664 & ~mask) << "copy has mode 0" << std::oct << ModeOf(out + "copy.pdf");
        SetMode(FIn + "one.pdf", 0644);
    }
}

TEST_F(FileModesTest, FilesReplacedInPlaceKeepTheirMode)
{
    // A file made anew under this mask would get 0600 at most. None of the modes below is 0600, so
    // a lost mode shows.
    const TScopedUmask scoped(077);  // the umask plays no part for a file that exists
    for (const mode_t mode : {mode_t(0644), mode_t(0640), mode_t(0604), mode_t(0664)}) {
        SCOPED_TRACE(mode);
        const QString plain = FDir.path() + "/plain.pdf";
        // QFile::copy does not overwrite, so the file of the previous round has to go first.
        QFile::remove(plain);
        ASSERT_TRUE(QFile::copy(FIn + "three.pdf", plain));
        // Set after the copy, because QFile::copy gives the new file its source's permissions.
        SetMode(plain, mode);
        const TPDFResult encrypted = DoEncryptPDFFile(plain, plain, "owner", "user", 2);
        ASSERT_TRUE(encrypted) << encrypted.Code;
        EXPECT_TRUE(IsPDFEncrypted(plain));
        EXPECT_EQ(ModeOf(plain), mode) << "after encryption in place: 0" << std::oct << ModeOf(plain);
        // The empty output name means that the result replaces the input.
        const TPDFResult decrypted = DoDecryptPDFFile(plain, "", "user");
        ASSERT_TRUE(decrypted) << decrypted.Code;
        EXPECT_FALSE(IsPDFEncrypted(plain));
        EXPECT_EQ(ModeOf(plain), mode) << "after decryption in place: 0" << std::oct << ModeOf(plain);
        // An earlier output that a new one replaces.
        ASSERT_TRUE(DoMergePDFFiles("", "", plain, {FIn + "one.pdf"}));
        EXPECT_EQ(ModeOf(plain), mode) << "after a merge over it: 0" << std::oct << ModeOf(plain);
        ASSERT_TRUE(DoCopyFile(FIn + "three.pdf", plain));
        EXPECT_EQ(ModeOf(plain), mode) << "after a copy over it: 0" << std::oct << ModeOf(plain);
    }
}
