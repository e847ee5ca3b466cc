/*
 * Runs the PDF tools on small files made on the spot and checks three things: the returned Done
 * flag and Code, the files left on disk, and the page counts read back through the engine. The
 * first tests cover message, label, date and default settings lookups, which need no files. The
 * others share a fixture that builds its input set anew for each test in a temporary folder, with
 * the user data folder redirected there too. Hashes taken before and after a call show whether an
 * input or an earlier output was touched. When the fixture goes down it checks that no working
 * file stayed behind.
 */
#include "app/core/PDFTools.h"

#include "app/core/MemTable.h"

#include "TestSupport.h"
#include "app/core/Folders.h"
#include "app/core/PDFObject.h"
#include "peer/PeerSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace trevalo;

TEST(PDFToolsTest, ErrorMessagesAndCodesWithoutOne)
{
    struct TCase {
        int32_t Code;
        const char* Expected;
    };
    const TCase cases[] = {
        {0, "The operation was successful."},
        {404, "Invalid document security password."},
        {410, "One of the input files is encrypted."},
        {411, "File not found."},
        {413, "The document's encryption is not supported."},
        {414, "The metafile's picture is drawn in EMF+ records only, which are not supported."},
        {415, "The image is damaged or of a kind that cannot be read."},
        {999, "Unknown Error..."},
        {2000, "Document contains a single page."},
        {2001, "The file is not a PDF Document."},
        {-1, "left alone"},
        {998, "left alone"},
    };
    for (const TCase& c : cases) {
        // The text is refilled for each row because a code without a message must leave the
        // caller's string alone. For -1 and 998 the sentinel therefore has to come back, while 0
        // does overwrite it.
        QString text = "left alone";
        GetPDFErrorMessage(c.Code, text);
        EXPECT_EQ(text, c.Expected) << c.Code;
    }
}

TEST(PDFToolsTest, LabelsPaddingAndDates)
{
    // Labels and value texts are numbered separately: 12 is the owner password row in one and an
    // AES strength in the other. A number without an entry gives an empty string.
    EXPECT_EQ(GetSecurityItemLabel(12), "Opened with Owner password");
    EXPECT_EQ(GetSecurityValueText(12), "128-bit AES (Acrobat 7  or Later)");
    EXPECT_EQ(GetInformationLabel(2), "Title: ");
    EXPECT_TRUE(GetSecurityItemLabel(14).isEmpty());
    EXPECT_TRUE(GetSecurityValueText(15).isEmpty());

    // The width is the total length, so "ab" gets three dots to reach 5. Text already longer than
    // the width comes back whole, not cut.
    EXPECT_EQ(PadRight("ab", '.', 5), "ab...");
    EXPECT_EQ(PadRight("abcdef", '.', 5), "abcdef");

    struct TCase {
        const char* Date;
        const char* Expected;
    };
    // The digits are read by position after an optional "D:", and the separators are written even
    // when a part is absent: "D:2011" has no month, day or time and gives "//2011 ::". A time zone
    // suffix is dropped without shifting the hour. Text that doesn't fit the digit pattern is
    // returned unchanged, and blank text gives an empty string.
    const TCase dates[] = {
        {"D:20110315093000+01'00'", "03/15/2011 09:30:00"},
        {"D:20110315", "03/15/2011 ::"},
        {"", ""},
        {"  ", ""},
        {"20110315093000Z", "03/15/2011 09:30:00"},
        {"D:2011", "//2011 ::"},
        {"D:2011-03-15", "D:2011-03-15"},
        {"March 2011", "March 2011"},
    };
    for (const TCase& c : dates)
        EXPECT_EQ(FormatPDFDate(c.Date), c.Expected) << c.Date;
}

TEST(PDFToolsTest, SettingsAreSharedAndHaveTheirDefaults)
{
    EXPECT_EQ(DefaultProbePassword().size(), 31);
    for (QChar c : DefaultProbePassword())
        EXPECT_FALSE(c.isLetterOrNumber());
    // These settings are shared by the whole process, so the defaults show here only if no earlier
    // test left a changed value. A test that sets one has to put it back, as the write-failure
    // fixture does with the strength.
    EXPECT_EQ(GetPDFProbePassword(), DefaultProbePassword());
    EXPECT_EQ(GetPDFEncryptionStrength(), 3);
    for (int p = 0; p < PDFPermissionCount; ++p)
        EXPECT_EQ(GetPDFPermission(static_cast<TPDFPermission>(p)), 1);
}

namespace {

// Pages of a PDF as the engine reads it with APassword, -1 when it cannot.
int PageCountOf(const QString& AFile, const QString& APassword = QString())
{
    TPDFObject engine;
    // Success is exactly 1; any other result counts as unreadable.
    if (engine.LoadFromFile(AFile.toStdU16String(), APassword.toStdU16String()) != 1)
        return -1;
    return engine.PageCount();
}

// Each test gets its own copies of a one-page file, a three-page file, an encrypted form of the
// latter and a damaged file, so a test may change them in place without affecting another.
class PDFToolsFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // This must come before the first tool call, since working copies go below the user data
        // folder. The variable stays redirected through TearDown, which looks up the same
        // temporary folder again.
        FEnv = std::make_unique<test::TScopedEnv>("XDG_DATA_HOME", QFile::encodeName(FDir.path() + "/data"));
        FFolder = FDir.path() + "/f/";
        const QByteArray page = QByteArray::fromStdString(zembra::peer::MinimalPDF("0 0 1 rg 10 10 50 50 re f"));
        test::WriteFile(FFolder + "one.pdf", page);
        // The order matters: three.pdf is merged from one.pdf, and secret.pdf is encrypted from
        // three.pdf. A failed assertion here keeps the test body from running on an incomplete
        // set.
        ASSERT_TRUE(DoMergePDFFiles("", "", FFolder + "three.pdf",
                                    {FFolder + "one.pdf", FFolder + "one.pdf", FFolder + "one.pdf"}));
        ASSERT_TRUE(DoEncryptPDFFile(FFolder + "three.pdf", FFolder + "secret.pdf", "owner", "user", 2));
        // Only a header and an end marker, with no objects between them, so it looks like a PDF by
        // its first bytes but cannot be loaded.
        test::WriteFile(FFolder + "damaged.pdf", "%PDF-1.4\n%%EOF\n");
    }
    void TearDown() override
    {
        // Working copies never stay behind.
        EXPECT_TRUE(QDir(GetTempFilesFolder()).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(FFolder).entryList({"utmp*"}, QDir::Files).isEmpty());
    }
    QByteArray Hash(const char* AName) const { return test::FileHash(FFolder + AName); }

    QTemporaryDir FDir;
    std::unique_ptr<test::TScopedEnv> FEnv;
    QString FFolder;
};

}  // namespace

TEST_F(PDFToolsFilesTest, ProbeAndPasswordCheck)
{
    struct TCase {
        const char* File;
        bool Encrypted;
        int32_t ProbeCode;
        const char* Password;
        bool Opens;
        int32_t CheckCode;
    };
    // Encrypted being false does not mean the file is readable: the damaged and the missing file
    // both report false, and only the code (401 or 411) tells them from three.pdf with 0. Either
    // the user or the owner password opens secret.pdf.
    const TCase cases[] = {
        {"three.pdf", false, 0, "", true, 0},
        {"secret.pdf", true, 404, "user", true, 0},
        {"secret.pdf", true, 404, "owner", true, 0},
        {"secret.pdf", true, 404, "nope", false, 404},
        {"damaged.pdf", false, 401, "", false, 401},
        // A file that is not there fails with its own code, not with none.
        {"missing.pdf", false, 411, "", false, 411},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " " + c.Password);
        const TPDFProbe probe = IsPDFEncrypted(FFolder + c.File);
        EXPECT_EQ(probe.Encrypted, c.Encrypted);
        EXPECT_EQ(probe.Code, c.ProbeCode);
        const TPDFResult check = DoCheckPDFPassword(FFolder + c.File, c.Password);
        EXPECT_EQ(check.Done, c.Opens);
        EXPECT_EQ(check.Code, c.CheckCode);
    }
}

// Encryption and decryption in place write beside the file and rename over it
// only on success; a failure leaves the file as it was.
TEST_F(PDFToolsFilesTest, InPlaceEncryptionAndDecryption)
{
    const QByteArray plain = Hash("three.pdf");
    const QByteArray secret = Hash("secret.pdf");
    struct TCase {
        const char* Name;
        std::function<TPDFResult()> Call;
        bool Result;
        int32_t Code;
        const char* File;
        bool Unchanged;
    };
    // An empty output name selects work in place. The rows run in order on the same files, so the
    // two that succeed in changing a file come last; decrypting secret.pdf earlier would spoil the
    // "already encrypted" and "wrong password" rows. "Already encrypted" answers Done with code
    // 406 and writes nothing, so Done alone does not prove a change. The "missing" row hashes
    // three.pdf merely as a bystander.
    const TCase cases[] = {
        {"bad strength", [&] { return DoEncryptPDFFile(FFolder + "three.pdf", "", "o", "u", 9); }, false, 407,
         "three.pdf", true},
        {"already encrypted", [&] { return DoEncryptPDFFile(FFolder + "secret.pdf", "", "o", "u", 3); }, true, 406,
         "secret.pdf", true},
        {"missing", [&] { return DoEncryptPDFFile(FFolder + "missing.pdf", "", "o", "u", 3); }, false, 411,
         "three.pdf", true},
        {"wrong password", [&] { return DoDecryptPDFFile(FFolder + "secret.pdf", "", "nope"); }, false, 404,
         "secret.pdf", true},
        {"not encrypted", [&] { return DoDecryptPDFFile(FFolder + "three.pdf", "", "x"); }, false, 405,
         "three.pdf", true},
        {"damaged", [&] { return DoEncryptPDFFile(FFolder + "damaged.pdf", "", "o", "u", 3); }, false, 409,
         "damaged.pdf", true},
        {"decrypt in place", [&] { return DoDecryptPDFFile(FFolder + "secret.pdf", "", "user"); }, true, 0,
         "secret.pdf", false},
        {"encrypt in place", [&] { return DoEncryptPDFFile(FFolder + "three.pdf", "", "o", "u", 3); }, true, 0,
         "three.pdf", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray before = Hash(c.File);
        const TPDFResult result = c.Call();
        EXPECT_EQ(result.Done, c.Result);
        EXPECT_EQ(result.Code, c.Code);
        EXPECT_EQ(Hash(c.File) == before, c.Unchanged);
    }
    EXPECT_NE(Hash("three.pdf"), plain);
    // The two files have now swapped roles: secret.pdf opens without a password and three.pdf
    // needs "u", each still with 3 pages.
    EXPECT_FALSE(IsPDFEncrypted(FFolder + "secret.pdf"));
    EXPECT_EQ(PageCountOf(FFolder + "secret.pdf"), 3);
    EXPECT_TRUE(IsPDFEncrypted(FFolder + "three.pdf"));
    EXPECT_EQ(PageCountOf(FFolder + "three.pdf", "u"), 3);
    (void)secret;
}

TEST_F(PDFToolsFilesTest, MergeDecryptsIntoTempFilesAndRefusesNothing)
{
    const QByteArray secret = Hash("secret.pdf");
    const QString out = FFolder + "merged.pdf";
    // The encrypted input joins through a decrypted copy; a missing one is left out.
    const TPDFResult joined = DoMergePDFFiles("", "user", out, {FFolder + "three.pdf", FFolder + "missing.pdf",
                                                                FFolder + "secret.pdf", FFolder + "one.pdf"});
    EXPECT_TRUE(joined);
    EXPECT_EQ(joined.Code, 0);
    // 3 + 3 + 1 pages; the missing file adds none and does not alter the code. The file opens
    // without a password because the owner password was empty: "user" served only to open the
    // encrypted input.
    EXPECT_EQ(PageCountOf(out), 7);
    EXPECT_EQ(Hash("secret.pdf"), secret);

    // An encrypted input the password does not open fails the merge: the
    // target keeps what it held.
    const QByteArray merged = Hash("merged.pdf");
    const TPDFResult refused = DoMergePDFFiles("", "wrong", out, {FFolder + "one.pdf", FFolder + "secret.pdf"});
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.Code, 404);
    EXPECT_EQ(Hash("merged.pdf"), merged);

    // With an owner password the result is protected.
    EXPECT_TRUE(DoMergePDFFiles("owner", "user", out, {FFolder + "one.pdf", FFolder + "one.pdf"}));
    EXPECT_TRUE(IsPDFEncrypted(out));
    EXPECT_EQ(PageCountOf(out, "user"), 2);

    // Nothing to merge, or an output that is one of the inputs: failure, nothing written.
    QFile::remove(out);
    const TPDFResult nothing = DoMergePDFFiles("", "", out, {FFolder + "missing.pdf"});
    EXPECT_FALSE(nothing);
    EXPECT_EQ(nothing.Code, 411);
    EXPECT_FALSE(DoMergePDFFiles("", "", out, {}));
    EXPECT_FALSE(QFile::exists(out));
    const QByteArray one = Hash("one.pdf");
    const TPDFResult ontoInput =
        DoMergePDFFiles("", "", FFolder + "one.pdf", {FFolder + "one.pdf", FFolder + "three.pdf"});
    EXPECT_FALSE(ontoInput);
    EXPECT_EQ(ontoInput.Code, 402);
    EXPECT_EQ(Hash("one.pdf"), one);
}

TEST_F(PDFToolsFilesTest, ImagesToPDFSkipsAnImageThatCannotBeRead)
{
    test::WriteFile(FFolder + "a.bmp", test::BMP(30, 20));
    test::WriteFile(FFolder + "bad.bmp", "not an image");
    test::WriteFile(FFolder + "b.bmp", test::BMP(10, 40));
    const QString out = FFolder + "images.pdf";
    int steps = 0;
    // One unreadable image makes the result a failure, yet the output is still written with the
    // others. The callback runs once per image, the unreadable one included, hence 3 steps for 2
    // pages.
    const TPDFResult partial = DoMergeImagesToPDF(
        "", "", out, "", 0, {FFolder + "a.bmp", FFolder + "bad.bmp", FFolder + "b.bmp"}, [&] { ++steps; });
    EXPECT_FALSE(partial);
    EXPECT_NE(partial.Code, 0);
    EXPECT_EQ(steps, 3);
    // The readable images each got their page; none is drawn twice.
    EXPECT_EQ(PageCountOf(out), 2);

    EXPECT_TRUE(DoMergeImagesToPDF("", "", out, "", 0, {FFolder + "a.bmp", FFolder + "b.bmp"}));
    EXPECT_EQ(PageCountOf(out), 2);

    // With no readable image at all, no output file is made.
    QFile::remove(out);
    EXPECT_FALSE(DoMergeImagesToPDF("", "", out, "", 0, {FFolder + "bad.bmp"}));
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(PDFToolsFilesTest, SplitAndExtract)
{
    const QString out = FDir.path() + "/pages/";
    QDir().mkpath(out);
    struct TCase {
        const char* File;
        const char* Password;
        const char* Owner;
        bool Result;
        int32_t Code;
        int Pages;  // files written
    };
    // A non-empty owner password protects each page file, and the password that opened the input
    // then opens the pages too. A single-page document is refused with 2000 instead of being
    // copied.
    const TCase cases[] = {
        {"three.pdf", "", "", true, 0, 3},
        {"secret.pdf", "user", "owner2", true, 0, 3},
        {"one.pdf", "", "", false, 2000, 0},
        {"damaged.pdf", "", "", false, 401, 0},
        {"secret.pdf", "nope", "", false, 404, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " " + c.Password);
        // The folder is emptied for each row, so the file count below belongs to that row alone.
        for (const QString& f : QDir(out).entryList(QDir::Files))
            QFile::remove(out + f);
        const QByteArray before = Hash(c.File);
        const TPDFResult split = DoSplitPDFFile(c.Owner, c.Password, FFolder + c.File, out);
        EXPECT_EQ(split.Done, c.Result);
        EXPECT_EQ(split.Code, c.Code);
        EXPECT_EQ(Hash(c.File), before);
        EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), c.Pages);
        // Page files take the input's base name and a number from 1, so three.pdf gives
        // three_1.pdf to three_3.pdf.
        const QString base = QFileInfo(c.File).completeBaseName();
        for (int p = 1; p <= c.Pages; ++p) {
            const QString page = out + base + "_" + QString::number(p) + ".pdf";
            EXPECT_EQ(IsPDFEncrypted(page).Encrypted, !QString(c.Owner).isEmpty());
            EXPECT_EQ(PageCountOf(page, c.Password), 1) << page.toStdString();
        }
    }

    EXPECT_TRUE(DoExtractPDFPages("", "", FFolder + "three.pdf", out + "x.pdf", "1-2"));
    EXPECT_EQ(PageCountOf(out + "x.pdf"), 2);
    // Page 7 lies outside 1 to 3, which fails with 412. Naming the input as the output is refused
    // too, and the input keeps its bytes.
    const TPDFResult outOfRange = DoExtractPDFPages("", "", FFolder + "three.pdf", out + "y.pdf", "7");
    EXPECT_FALSE(outOfRange);
    EXPECT_EQ(outOfRange.Code, 412);
    const QByteArray three = Hash("three.pdf");
    EXPECT_FALSE(DoExtractPDFPages("", "", FFolder + "three.pdf", FFolder + "three.pdf", "1"));
    EXPECT_EQ(Hash("three.pdf"), three);
}

TEST_F(PDFToolsFilesTest, DocumentInformationOfAPlainFile)
{
    TMemTable security;
    TMemTable information;
    DefinePDFInfoTable(security);
    DefinePDFInfoTable(information);
    QString text = "old";
    // A failed call clears the old text and leaves the security table inactive.
    EXPECT_EQ(DoGetPDFDocumentInfo(FFolder + "missing.pdf", "", security, information, text), 411);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(security.Active());

    EXPECT_EQ(DoGetPDFDocumentInfo(FFolder + "three.pdf", "", security, information, text), 0);
    ASSERT_EQ(security.RecordCount(), 14);
    ASSERT_EQ(information.RecordCount(), 9);
    EXPECT_EQ(security.RecordValue(0, 1).toString(), "None");
    EXPECT_EQ(security.RecordValue(1, 1).toString(), "No");
    EXPECT_EQ(security.RecordValue(2, 1).toString(), "No");
    // "Security Method: " has 17 characters, so 32 spaces bring the value to column 49. Lines end
    // in a lone carriage return, one per record: 14 + 9 = 23.
    EXPECT_TRUE(text.startsWith(PadRight("Security Method: ", ' ', 49) + "None\r"));
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_EQ(text.count('\r'), 23);
}
