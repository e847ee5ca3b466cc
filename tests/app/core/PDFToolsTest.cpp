#include "app/core/PDFTools.h"

#include "app/core/MemTable.h"

#include "TestSupport.h"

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
        {999, "Unknown Error..."},
        {2000, "Document contains a single page."},
        {2001, "The file is not a PDF Document."},
        {-1, "left alone"},
        {998, "left alone"},
    };
    for (const TCase& c : cases) {
        QString text = "left alone";
        GetPDFErrorMessage(c.Code, text);
        EXPECT_EQ(text, c.Expected) << c.Code;
    }
}

TEST(PDFToolsTest, LabelsPaddingAndDates)
{
    EXPECT_EQ(GetSecurityItemLabel(12), "Opened with Owner password");
    EXPECT_EQ(GetSecurityValueText(12), "128-bit AES (Acrobat 7  or Later)");
    EXPECT_EQ(GetInformationLabel(2), "Title: ");
    EXPECT_TRUE(GetSecurityItemLabel(14).isEmpty());
    EXPECT_TRUE(GetSecurityValueText(15).isEmpty());

    EXPECT_EQ(PadRight("ab", '.', 5), "ab...");
    EXPECT_EQ(PadRight("abcdef", '.', 5), "abcdef");

    struct TCase {
        const char* Date;
        const char* Expected;
    };
    const TCase dates[] = {
        {"D:20110315093000+01'00'", "03/15/2011 09:30:00"},
        {"D:20110315", "03/15/2011 ::"},
        {"", "// ::"},
    };
    for (const TCase& c : dates)
        EXPECT_EQ(FormatPDFDate(c.Date), c.Expected) << c.Date;
}

TEST(PDFToolsTest, SettingsAreSharedAndHaveTheirDefaults)
{
    EXPECT_EQ(DefaultProbePassword().size(), 31);
    for (QChar c : DefaultProbePassword())
        EXPECT_FALSE(c.isLetterOrNumber());
    EXPECT_EQ(GetPDFProbePassword(), DefaultProbePassword());
    EXPECT_EQ(GetPDFEncryptionStrength(), 3);
    for (int p = 0; p < PDFPermissionCount; ++p)
        EXPECT_EQ(GetPDFPermission(static_cast<TPDFPermission>(p)), 1);
}

// Without the engine the tools answer failure and touch no file; missing
// inputs give the codes callers rely on.
TEST(PDFToolsTest, ToolsWithoutTheEngineFailAndTouchNothing)
{
    QTemporaryDir dir;
    const QString pdf = dir.path() + "/a.pdf";
    test::WriteFile(pdf, "%PDF-1.4\n%%EOF\n");
    const QByteArray hash = test::FileHash(pdf);
    const QString missing = dir.path() + "/missing.pdf";
    const QString out = dir.path() + "/out.pdf";

    struct TCase {
        const char* Name;
        std::function<bool()> Call;
        bool Expected;
        int32_t Code;
    };
    const TCase cases[] = {
        {"probe", [&] { return IsPDFEncrypted(pdf); }, false, 999},
        {"probe missing", [&] { return IsPDFEncrypted(missing); }, false, 0},
        {"check", [&] { return DoCheckPDFPassword(pdf, "x"); }, false, 999},
        {"decrypt missing", [&] { return DoDecryptPDFFile(missing, out, "x"); }, false, 405},
        {"decrypt", [&] { return DoDecryptPDFFile(pdf, out, "x"); }, false, 999},
        {"encrypt missing", [&] { return DoEncryptPDFFile(missing, out, "o", "u", 3); }, false, 411},
        {"encrypt", [&] { return DoEncryptPDFFile(pdf, pdf, "o", "u", 3); }, false, 999},
        {"merge nothing", [&] { return DoMergePDFFiles("", "", out, {}); }, false, 411},
        {"merge", [&] { return DoMergePDFFiles("", "", out, {pdf, missing}); }, false, 999},
        {"images", [&] { return DoMergeImagesToPDF("", "", out, out, 0, {pdf}); }, false, 999},
        {"extract", [&] { return DoExtractPDFPages("", "", pdf, out, "1"); }, false, 999},
        {"split", [&] { return DoSplitPDFFile("", "", pdf, dir.path() + "/"); }, false, 999},
    };
    for (const TCase& c : cases) {
        SetPDFErrorCode(-5);
        EXPECT_EQ(c.Call(), c.Expected) << c.Name;
        EXPECT_EQ(GetPDFErrorCode(), c.Code) << c.Name;
        EXPECT_FALSE(QFile::exists(out)) << c.Name;
        EXPECT_EQ(test::FileHash(pdf), hash) << c.Name;
    }

    TMemTable security;
    TMemTable information;
    DefinePDFInfoTable(security);
    DefinePDFInfoTable(information);
    QString text = "old";
    DoGetPDFDocumentInfo(missing, "", security, information, text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(security.Active());
}
