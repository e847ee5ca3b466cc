#include "app/core/PDFTools.h"

#include "app/core/MemTable.h"

#include <QFileInfo>

#include <array>
#include <atomic>
#include <mutex>

// Branches that answer failure until the engine can do the work (each leaves
// PDFEngineUnavailableCode and touches no file):
//   IsPDFEncrypted        existing file: false
//   DoCheckPDFPassword    existing file: false
//   DoDecryptPDFFile      existing input: false
//   DoEncryptPDFFile      existing input: false
//   DoMergePDFFiles       at least one existing input: false, nothing written
//   DoMergeImagesToPDF    false, nothing written
//   DoExtractPDFPages     false, nothing written
//   DoSplitPDFFile        false, nothing written
//   DoGetPDFDocumentInfo  existing file: both tables emptied, empty text

namespace trevalo {

namespace {

std::atomic<int32_t> GErrorCode{0};
std::atomic<int32_t> GStrength{3};
std::array<std::atomic<int32_t>, PDFPermissionCount> GPermissions{1, 1, 1, 1, 1, 1, 1, 1};
std::mutex GProbeMutex;
QString GProbePassword;
bool GProbeSet = false;

struct TCodeText {
    int32_t Code;
    const char* Text;
};

const TCodeText ErrorMessages[] = {
    {0, "The operation was successful."},
    {101, "The strength parameter passed to the Encrypt security function was invalid."},
    {102, "The permissions parameter passed to the Encrypt security function was invalid."},
    {103, "The Encrypt function was used on a document that was already encrypted."},
    {104, "The Encrypt function failed for an unknown reason."},
    {201, "The Set-Information function failed because the document is encrypted."},
    {202, "The Key parameter passed to the Set-Information function was out of range."},
    {301, "An invalid combination of barcode and option was sent to the DrawBarcode function."},
    {302, "Non-numeric characters were sent to DrawBarcode using EAN-13."},
    {303, "The EAN-13 barcode has an invalid checksum character."},
    {401, "Could not open the input file."},
    {402, "The Output file already exists and could not be deleted."},
    {403, "Could not open the output file."},
    {404, "Invalid document security password."},
    {405, "The document is not encrypted."},
    {406, "The document is already encrypted."},
    {407, "Invalid security encryption strength."},
    {408, "Invalid permissions."},
    {409, "Invalid file structure, file is damaged."},
    {410, "One of the input files is encrypted."},
    {411, "File not found."},
    {412, "Invalid page range list."},
    {501, "The specified File Handle was invalid."},
    {999, "Unknown Error..."},
    {2000, "Document contains a single page."},
    {2001, "The file is not a PDF Document."},
};

const char* const SecurityLabels[] = {
    "Security Method", "User Password", "Master Password", "Printing", "Changing the Document",
    "Content Copying or Extraction", "Authoring Comments and Form Fields", "Form Field Fill-In or Signing",
    "Content Accessibility Enabled", "Document Assembly", "Encryption Level", "Opened with User Password",
    "Opened with Owner password", "Variable Encryption Strength",
};

const char* const SecurityValues[] = {
    "None", "Adobe Standard Security", "No", "Yes", "Fully Allowed", "Not Allowed", "Allowed",
    "40-bit RC4 (Acrobat 3 or Later)", "128-bit RC4 (Acrobat 5 or Later)", "Unknown", "Low resolution", "Blank",
    "128-bit AES (Acrobat 7  or Later)", "256-bit AES Encryption (Acrobat 9 or Later)",
    "Variable length RC4 Encryption",
};

const char* const InformationLabels[] = {
    "PDF Version:", "Author:", "Title: ", "Subject:", "Keywords:", "Creator:", "Producer:", "Creation Date:",
    "Modification Date:",
};

bool FileExists(const QString& AFileName)
{
    return !AFileName.isEmpty() && QFileInfo(AFileName).isFile();
}

bool EngineUnavailable()
{
    SetPDFErrorCode(PDFEngineUnavailableCode);
    return false;
}

}  // namespace

int32_t GetPDFErrorCode() { return GErrorCode.load(); }
void SetPDFErrorCode(int32_t ACode) { GErrorCode.store(ACode); }

int32_t GetPDFEncryptionStrength() { return GStrength.load(); }
void SetPDFEncryptionStrength(int32_t AStrength) { GStrength.store(AStrength); }

int32_t GetPDFPermission(TPDFPermission APermission)
{
    return APermission >= 0 && APermission < PDFPermissionCount ? GPermissions[APermission].load() : 0;
}

void SetPDFPermission(TPDFPermission APermission, int32_t AValue)
{
    if (APermission >= 0 && APermission < PDFPermissionCount)
        GPermissions[APermission].store(AValue);
}

QString DefaultProbePassword()
{
    return QStringLiteral(" !#;  ~^ ,.: ?%& = ]{  +-' |* \"");
}

QString GetPDFProbePassword()
{
    std::lock_guard<std::mutex> lock(GProbeMutex);
    return GProbeSet ? GProbePassword : DefaultProbePassword();
}

void SetPDFProbePassword(const QString& APassword)
{
    std::lock_guard<std::mutex> lock(GProbeMutex);
    GProbePassword = APassword;
    GProbeSet = true;
}

QString GetSecurityItemLabel(int AItem)
{
    return AItem >= 0 && AItem < 14 ? QString::fromLatin1(SecurityLabels[AItem]) : QString();
}

QString GetSecurityValueText(int ACode)
{
    return ACode >= 0 && ACode < 15 ? QString::fromLatin1(SecurityValues[ACode]) : QString();
}

QString GetInformationLabel(int AKey)
{
    return AKey >= 0 && AKey < 9 ? QString::fromLatin1(InformationLabels[AKey]) : QString();
}

void GetPDFErrorMessage(int32_t ACode, QString& AText)
{
    for (const TCodeText& entry : ErrorMessages)
        if (entry.Code == ACode) {
            AText = QString::fromLatin1(entry.Text);
            return;
        }
}

QString PDFErrorMessage(int32_t ACode)
{
    QString text;
    GetPDFErrorMessage(ACode, text);
    return text;
}

QString PadRight(const QString& AText, QChar AFill, int AWidth)
{
    if (AText.size() >= AWidth)
        return AText;
    return AText + QString(AWidth - AText.size(), AFill);
}

QString FormatPDFDate(const QString& APDFDate)
{
    const QString t = APDFDate.mid(2);
    auto part = [&](int AFrom, int ALength) { return t.mid(AFrom - 1, ALength); };
    return part(5, 2) + u'/' + part(7, 2) + u'/' + part(1, 4) + u' ' + part(9, 2) + u':' + part(11, 2) + u':' +
           part(13, 2);
}

void DefinePDFInfoTable(TMemTable& ATable)
{
    ATable.AddField(QStringLiteral("PROPERTY_NAME"), TMemFieldType::String, PDFInfoNameWidth);
    ATable.AddField(QStringLiteral("PROPERTY_VALUE"), TMemFieldType::String, PDFInfoValueWidth);
}

void DoGetPDFDocumentInfo(const QString& AFileName, const QString& APassword, TMemTable& ASecurityTable,
                          TMemTable& AInformationTable, QString& AText)
{
    Q_UNUSED(APassword);
    AText.clear();
    if (!FileExists(AFileName))
        return;
    ASecurityTable.Close();
    ASecurityTable.Open();
    AInformationTable.Close();
    AInformationTable.Open();
    EngineUnavailable();
}

bool DoMergePDFFiles(const QString& AOwnerPassword, const QString& AUserPassword, const QString& AOutputFile,
                     const QStringList& AInputFiles)
{
    Q_UNUSED(AOwnerPassword);
    Q_UNUSED(AUserPassword);
    Q_UNUSED(AOutputFile);
    bool any = false;
    for (const QString& name : AInputFiles)
        any = any || FileExists(name);
    if (!any) {
        // Nothing to merge is a failure, never an empty success.
        SetPDFErrorCode(411);
        return false;
    }
    return EngineUnavailable();
}

bool DoEncryptPDFFile(const QString& AInputFile, const QString& AOutputFile, const QString& AOwnerPassword,
                      const QString& AUserPassword, int32_t AStrength)
{
    Q_UNUSED(AOutputFile);
    Q_UNUSED(AOwnerPassword);
    Q_UNUSED(AUserPassword);
    Q_UNUSED(AStrength);
    if (!FileExists(AInputFile)) {
        SetPDFErrorCode(411);
        return false;
    }
    return EngineUnavailable();
}

bool DoMergeImagesToPDF(const QString& AOwnerPassword, const QString& AUserPassword,
                        const QString& ADefaultOutputFile, const QString& AOutputFile, int32_t AImageOptions,
                        const QStringList& AImageFiles, const std::function<void()>& AOnImageDone)
{
    Q_UNUSED(AOwnerPassword);
    Q_UNUSED(AUserPassword);
    Q_UNUSED(ADefaultOutputFile);
    Q_UNUSED(AOutputFile);
    Q_UNUSED(AImageOptions);
    Q_UNUSED(AImageFiles);
    Q_UNUSED(AOnImageDone);
    return EngineUnavailable();
}

bool DoDecryptPDFFile(const QString& AInputFile, const QString& AOutputFile, const QString& APassword)
{
    Q_UNUSED(AOutputFile);
    Q_UNUSED(APassword);
    if (!FileExists(AInputFile)) {
        // A missing file is not encrypted.
        SetPDFErrorCode(405);
        return false;
    }
    return EngineUnavailable();
}

bool DoExtractPDFPages(const QString& AOwnerPassword, const QString& AUserPassword, const QString& AInputFile,
                       const QString& AOutputFile, const QString& ARangeList)
{
    Q_UNUSED(AOwnerPassword);
    Q_UNUSED(AUserPassword);
    Q_UNUSED(AInputFile);
    Q_UNUSED(AOutputFile);
    Q_UNUSED(ARangeList);
    return EngineUnavailable();
}

bool DoSplitPDFFile(const QString& AOwnerPassword, const QString& AUserPassword, const QString& AInputFile,
                    const QString& AOutputFolder)
{
    Q_UNUSED(AOwnerPassword);
    Q_UNUSED(AUserPassword);
    Q_UNUSED(AInputFile);
    Q_UNUSED(AOutputFolder);
    return EngineUnavailable();
}

bool DoCheckPDFPassword(const QString& AFileName, const QString& APassword)
{
    Q_UNUSED(APassword);
    if (!FileExists(AFileName)) {
        // The engine sets no code for a missing file; a fresh engine holds 0.
        SetPDFErrorCode(0);
        return false;
    }
    return EngineUnavailable();
}

bool IsPDFEncrypted(const QString& AFileName)
{
    if (!FileExists(AFileName))
        return false;
    return EngineUnavailable();
}

}  // namespace trevalo
