#include "app/core/PDFTools.h"

#include "app/core/FileFacts.h"
#include "app/core/Folders.h"
#include "app/core/MemTable.h"
#include "app/core/PDFObject.h"
#include "app/core/PathUtils.h"
#include "app/core/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

// Files the tools write never replace a file half-way: each is written to a
// temporary file in the target's folder (TSafeFile) and renamed over the
// target only when the engine said it succeeded and the file is complete, so
// a failure leaves the target as it was. A protected output (with passwords)
// is encrypted from that file into a second one, which alone is renamed over
// the target: the plain document never takes the target's place. Decrypted
// working copies of encrypted inputs live in the temporary-files folder and
// are gone before the tool returns. Where the file system allows it none of
// these files has a name, so a killed process leaves nothing behind.

namespace trevalo {

namespace {

std::atomic<int32_t> GStrength{3};
std::array<std::atomic<int32_t>, PDFPermissionCount> GPermissions{1, 1, 1, 1, 1, 1, 1, 1};
std::mutex GProbeMutex;
QString GProbePassword;
bool GProbeSet = false;

struct TCodeText {
    int32_t Code;
    const char* Text;
};

// 201 and 301 to 303 belong to engine operations that are not built yet, and
// have no names so far.
const TCodeText ErrorMessages[] = {
    {zembra::zeNoError, "The operation was successful."},
    {zembra::zeEncryptStrength, "The strength parameter passed to the Encrypt security function was invalid."},
    {zembra::zeEncryptPermissions, "The permissions parameter passed to the Encrypt security function was invalid."},
    {zembra::zeDocumentEncrypted, "The Encrypt function was used on a document that was already encrypted."},
    {zembra::zeEncryptFailed, "The Encrypt function failed for an unknown reason."},
    {201, "The Set-Information function failed because the document is encrypted."},
    {zembra::zeInformationKey, "The Key parameter passed to the Set-Information function was out of range."},
    {301, "An invalid combination of barcode and option was sent to the DrawBarcode function."},
    {302, "Non-numeric characters were sent to DrawBarcode using EAN-13."},
    {303, "The EAN-13 barcode has an invalid checksum character."},
    {zembra::zeInputUnreadable, "Could not open the input file."},
    {zembra::zeOutputNotDeletable, "The Output file already exists and could not be deleted."},
    {zembra::zeOutputWriteFailed, "Could not open the output file."},
    {zembra::zeWrongPassword, "Invalid document security password."},
    {zembra::zeInputNotEncrypted, "The document is not encrypted."},
    {zembra::zeInputEncrypted, "The document is already encrypted."},
    {zembra::zeFileEncryptStrength, "Invalid security encryption strength."},
    {zembra::zeFileEncryptPermissions, "Invalid permissions."},
    {zembra::zeInputNotPDF, "Invalid file structure, file is damaged."},
    {zembra::zeMergeInputEncrypted, "One of the input files is encrypted."},
    {zembra::zeInputNotFound, "File not found."},
    {zembra::zePageRange, "Invalid page range list."},
    {zembra::zeEncryptionNotSupported, "The document's encryption is not supported."},
    {zembra::zeMetafileEMFPlusOnly, "The metafile's picture is drawn in EMF+ records only, which are not supported."},
    {zembra::zeImageUnreadable, "The image is damaged or of a kind that cannot be read."},
    {zembra::zeInvalidFileHandle, "The specified File Handle was invalid."},
    {PDFErrorUnknown, "Unknown Error..."},
    {PDFErrorSinglePage, "Document contains a single page."},
    {PDFErrorNotAPDF, "The file is not a PDF Document."},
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

zembra::WideString Wide(const QString& AText)
{
    return AText.toStdU16String();
}

QString FromWide(const zembra::WideString& AText)
{
    return QString::fromStdU16String(AText);
}

// 0 when an engine call answered success (AResult > 0) and left no code;
// else its code, or AFallback when it failed without one.
int32_t CallCode(int32_t AResult, int32_t ACode, int32_t AFallback)
{
    if (AResult > 0 && ACode == 0)
        return 0;
    return ACode != 0 ? ACode : AFallback;
}

}  // namespace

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
    // A document without the date shows nothing, not the separators alone.
    if (IsBlank(APDFDate))
        return QString();
    zembra::TPDFDate date;
    if (!zembra::ParsePDFDate(APDFDate.toStdU16String(), date))
        return APDFDate;
    // Fields the date leaves out stay blank.
    auto field = [&](int AIndex, int AValue, int AWidth) {
        return AIndex <= date.Fields ? QStringLiteral("%1").arg(AValue, AWidth, 10, QLatin1Char('0')) : QString();
    };
    return field(2, date.Month, 2) + u'/' + field(3, date.Day, 2) + u'/' + field(1, date.Year, 4) + u' ' +
           field(4, date.Hour, 2) + u':' + field(5, date.Minute, 2) + u':' + field(6, date.Second, 2);
}

void DefinePDFInfoTable(TMemTable& ATable)
{
    ATable.AddField(QStringLiteral("PROPERTY_NAME"), TMemFieldType::String, PDFInfoNameWidth);
    ATable.AddField(QStringLiteral("PROPERTY_VALUE"), TMemFieldType::String, PDFInfoValueWidth);
}

namespace {

// Writes the selected document of AEngine to APath.
int32_t SaveInto(TPDFObject& AEngine, const QString& APath)
{
    const int32_t saved = AEngine.SaveToFile(Wide(APath));
    return CallCode(saved, AEngine.LastErrorCode(), zembra::zeOutputWriteFailed);
}

// Loads an encrypted AInput with APassword into AEngine and decrypts it.
int32_t LoadDecrypted(TPDFObject& AEngine, const QString& AInput, const QString& APassword)
{
    if (AEngine.LoadFromFile(Wide(AInput), Wide(APassword)) != 1)
        return AEngine.LastErrorCode() != 0 ? AEngine.LastErrorCode() : zembra::zeInputUnreadable;
    // Data that does not decrypt is damaged; the file is not written as if
    // it had been decrypted.
    if (AEngine.Decrypt() != 1)
        return AEngine.LastErrorCode() != 0 ? AEngine.LastErrorCode() : zembra::zeInputNotPDF;
    return 0;
}

// Decrypts AInput with APassword into the file APath: object by object
// through the engine's DecryptFile, which holds one object at a time. A file
// that does not decrypt that way (a damaged structure that loading repairs)
// is loaded whole, decrypted and saved; a wrong password is the answer.
int32_t DecryptInto(const QString& AInput, const QString& APassword, const QString& APath)
{
    {
        TPDFObject engine;
        if (engine.DecryptFile(Wide(AInput), Wide(APath), Wide(APassword)) == 1)
            return 0;
        if (engine.LastErrorCode() == zembra::zeWrongPassword)
            return zembra::zeWrongPassword;
    }
    TPDFObject engine;
    const int32_t code = LoadDecrypted(engine, AInput, APassword);
    return code != 0 ? code : SaveInto(engine, APath);
}

// Encrypts AInput into the file APath with the tools' permissions.
int32_t EncryptInto(const QString& AInput, const QString& APath, const QString& AOwnerPassword,
                    const QString& AUserPassword, int32_t AStrength)
{
    TPDFObject engine;
    const int32_t permissions = engine.EncodePermissions(
        GetPDFPermission(CanPrint), GetPDFPermission(CanCopy), GetPDFPermission(CanChange),
        GetPDFPermission(CanAddNotes), GetPDFPermission(CanFillFields), GetPDFPermission(CanCopyAccess),
        GetPDFPermission(CanAssemble), GetPDFPermission(CanPrintFull));
    const int32_t result = engine.EncryptFile(Wide(AInput), Wide(APath), Wide(AOwnerPassword),
                                              Wide(AUserPassword), AStrength, permissions);
    return CallCode(result, engine.LastErrorCode(), zembra::zeEncryptFailed);
}

// Puts the document written to AWritten at ATarget: as it is, or, with
// AEncrypt, encrypted into a second file beside the target, which alone
// replaces the target. AWritten is removed by its owner either way.
int32_t FinishOutput(TSafeFile& AWritten, const QString& ATarget, bool AEncrypt, const QString& AOwnerPassword,
                     const QString& AUserPassword)
{
    if (!AEncrypt)
        return AWritten.Commit() ? 0 : zembra::zeOutputWriteFailed;
    TSafeFile encrypted(ATarget);
    if (!encrypted.IsValid())
        return zembra::zeOutputWriteFailed;
    int32_t code =
        EncryptInto(AWritten.Path(), encrypted.Path(), AOwnerPassword, AUserPassword, GetPDFEncryptionStrength());
    if (code == 0 && !encrypted.Commit())
        code = zembra::zeOutputWriteFailed;
    return code;
}

}  // namespace

int32_t DoGetPDFDocumentInfo(const QString& AFileName, const QString& APassword, TMemTable& ASecurityTable,
                             TMemTable& AInformationTable, QString& AText)
{
    AText.clear();
    if (!FileExists(AFileName))
        return zembra::zeInputNotFound;
    ASecurityTable.Close();
    ASecurityTable.Open();
    AInformationTable.Close();
    AInformationTable.Open();
    ASecurityTable.DisableControls();
    AInformationTable.DisableControls();
    struct TEnable {
        TMemTable& A;
        TMemTable& B;
        ~TEnable()
        {
            A.EnableControls();
            B.EnableControls();
        }
    } enable{ASecurityTable, AInformationTable};
    TPDFObject engine;
    const int32_t loaded = engine.LoadFromFile(Wide(AFileName), Wide(APassword));
    if (loaded != 1)
        return engine.LastErrorCode();
    const QString name = QStringLiteral("PROPERTY_NAME");
    const QString value = QStringLiteral("PROPERTY_VALUE");
    for (int k = 0; k <= 13; ++k) {
        const int32_t code = engine.SecurityInfo(k);
        QString text = GetSecurityValueText(code);
        if (text.isEmpty() && k == 13 && code > 0)
            text = QStringLiteral("%1-bit").arg(code);  // a variable RC4 key length
        ASecurityTable.Append();
        ASecurityTable.FieldByName(name).SetAsString(GetSecurityItemLabel(k));
        ASecurityTable.FieldByName(value).SetAsString(text);
        ASecurityTable.Post();
        AText += PadRight(GetSecurityItemLabel(k) + QStringLiteral(": "), u' ', 49) + text + u'\r';
    }
    for (int k = 0; k <= 8; ++k) {
        const QString v = FromWide(engine.GetInformation(k));
        AInformationTable.Append();
        AInformationTable.FieldByName(name).SetAsString(GetInformationLabel(k));
        AInformationTable.FieldByName(value).SetAsString(k >= 7 ? FormatPDFDate(v) : v);
        AInformationTable.Post();
        AText += PadRight(GetInformationLabel(k) + QStringLiteral(": "), u' ', 49) + v + u'\r';
    }
    ASecurityTable.First();
    AInformationTable.First();
    return engine.LastErrorCode();
}

namespace {

TPDFResult Failed(int32_t ACode)
{
    return {false, ACode};
}

// Done when ACode is 0.
TPDFResult Finished(int32_t ACode)
{
    return {ACode == 0, ACode};
}

}  // namespace

TPDFResult DoMergePDFFiles(const QString& AOwnerPassword, const QString& AUserPassword, const QString& AOutputFile,
                           const QStringList& AInputFiles)
{
    // The output would replace one of its inputs.
    if (FileExists(AOutputFile) && TInputFiles(AInputFiles).Contains(AOutputFile))
        return Failed(zembra::zeOutputNotDeletable);
    // Nothing to merge is a failure, never an empty success.
    if (std::none_of(AInputFiles.begin(), AInputFiles.end(), FileExists))
        return Failed(zembra::zeInputNotFound);
    if (!CanReplace(AOutputFile))
        return Failed(zembra::zeOutputNotDeletable);
    std::vector<std::unique_ptr<TSafeFile>> copies;
    TPDFObject engine;
    const zembra::WideString list = u"LIST";
    int added = 0;
    for (const QString& name : AInputFiles) {
        QString file = name;
        if (IsPDFEncrypted(name)) {
            // An input that cannot be decrypted fails the merge: a merged
            // file without one of its documents would be reported as done.
            copies.push_back(std::make_unique<TSafeFile>());
            TSafeFile& copy = *copies.back();
            const int32_t code = copy.IsValid() ? DecryptInto(name, AUserPassword, copy.Path()) : zembra::zeOutputWriteFailed;
            if (code != 0)
                return Failed(code);
            file = copy.Path();
        }
        if (!file.isEmpty() && FileExists(file)) {
            engine.AddToFileList(list, Wide(file));
            ++added;
        }
    }
    if (added == 0)
        return Failed(zembra::zeInputNotFound);
    TSafeFile written(AOutputFile);
    int32_t code = zembra::zeOutputWriteFailed;
    if (written.IsValid()) {
        const int32_t merged = engine.MergeFileList(list, Wide(written.Path()));
        code = CallCode(merged, engine.LastErrorCode(), PDFErrorUnknown);
    }
    if (code == 0)
        code = FinishOutput(written, AOutputFile, !IsBlank(AOwnerPassword), AOwnerPassword, AUserPassword);
    return Finished(code);
}

TPDFResult DoEncryptPDFFile(const QString& AInputFile, const QString& AOutputFile, const QString& AOwnerPassword,
                            const QString& AUserPassword, int32_t AStrength)
{
    const TPDFProbe probe = IsPDFEncrypted(AInputFile);
    if (probe) {
        // Protected already.
        return {true, zembra::zeInputEncrypted};
    }
    if (probe.Code == PDFEngineUnavailableCode)
        return Failed(probe.Code);
    if (!FileExists(AInputFile))
        return Failed(zembra::zeInputNotFound);
    const QString output = IsBlank(AOutputFile) ? AInputFile : AOutputFile;
    if (!CanReplace(output))
        return Failed(zembra::zeOutputNotDeletable);
    // Encrypting onto the input itself (or any existing file) writes beside
    // the target and renames over it only on success.
    TSafeFile written(output);
    int32_t code = written.IsValid()
                       ? EncryptInto(AInputFile, written.Path(), AOwnerPassword, AUserPassword, AStrength)
                       : zembra::zeOutputWriteFailed;
    if (code == 0 && !written.Commit())
        code = zembra::zeOutputWriteFailed;
    return Finished(code);
}

TPDFResult DoMergeImagesToPDF(const QString& AOwnerPassword, const QString& AUserPassword,
                              const QString& ADefaultOutputFile, const QString& AOutputFile, int32_t AImageOptions,
                              const QStringList& AImageFiles, const std::function<void()>& AOnImageDone,
                              QList<int32_t>* AImageCodes)
{
    if (AImageCodes)
        AImageCodes->clear();
    const QString output = IsBlank(AOutputFile) ? ADefaultOutputFile : AOutputFile;
    if (FileExists(output) && TInputFiles(AImageFiles).Contains(output))
        return Failed(zembra::zeOutputNotDeletable);
    if (!CanReplace(output))
        return Failed(zembra::zeOutputNotDeletable);
    TPDFObject engine;
    int drawn = 0;
    int32_t firstFailure = 0;
    for (const QString& name : AImageFiles) {
        // An image that cannot be read is left out (its page is not made,
        // and no earlier image is drawn again); the result is then false.
        int32_t imageCode = 0;
        const int32_t image = engine.AddImageFromFile(Wide(name), AImageOptions);
        if (image == 0) {
            imageCode = engine.LastErrorCode() != 0 ? engine.LastErrorCode() : zembra::zeInputUnreadable;
        } else {
            const int32_t page = drawn == 0 ? 1 : engine.NewPage();
            if (page > 0 && engine.SelectPage(page) == 1) {
                const double w = engine.ImageWidth();
                const double h = engine.ImageHeight();
                engine.SetPageDimensions(w, h);
                engine.DrawImage(0, h, w, h);
                ++drawn;
            } else {
                imageCode = engine.LastErrorCode() != 0 ? engine.LastErrorCode() : PDFErrorUnknown;
            }
        }
        if (firstFailure == 0)
            firstFailure = imageCode;
        if (AImageCodes)
            *AImageCodes << imageCode;
        if (AOnImageDone)
            AOnImageDone();
    }
    if (drawn == 0) {
        // No page of an image: nothing is written.
        return Failed(firstFailure != 0 ? firstFailure : zembra::zeInputNotFound);
    }
    TSafeFile written(output);
    int32_t code = written.IsValid() ? SaveInto(engine, written.Path()) : zembra::zeOutputWriteFailed;
    if (code == 0)
        code = FinishOutput(written, output, !IsBlank(AOwnerPassword), AOwnerPassword, AUserPassword);
    if (code == 0 && !AImageCodes)
        code = firstFailure;
    return Finished(code);
}

namespace {

// A file given to decrypt is most often encrypted: its encryption dictionary
// and the probe password answer that without loading the document. Every
// other answer is left to the full probe.
bool RefusesProbePassword(const QString& AFileName)
{
    TPDFObject engine;
    const int32_t analysis = engine.AnalyseFile(Wide(AFileName), Wide(GetPDFProbePassword()));
    if (analysis != 0) {
        engine.DeleteAnalysis(analysis);
        return false;
    }
    return engine.LastErrorCode() == zembra::zeWrongPassword;
}

}  // namespace

TPDFResult DoDecryptPDFFile(const QString& AInputFile, const QString& AOutputFile, const QString& APassword)
{
    if (!RefusesProbePassword(AInputFile)) {
        const TPDFProbe probe = IsPDFEncrypted(AInputFile);
        if (!probe)
            return Failed(probe.Code == PDFEngineUnavailableCode ? probe.Code : zembra::zeInputNotEncrypted);
    }
    // The output may be the input: the decrypted file is written beside it
    // and replaces it only once it is complete.
    const QString output = IsBlank(AOutputFile) ? AInputFile : AOutputFile;
    int32_t code = 0;
    if (!CanReplace(output)) {
        // A wrong password is named before an output that cannot be written.
        TPDFObject engine;
        code = LoadDecrypted(engine, AInputFile, APassword);
        if (code == 0)
            code = zembra::zeOutputNotDeletable;
    } else {
        TSafeFile written(output);
        code = written.IsValid() ? DecryptInto(AInputFile, APassword, written.Path()) : zembra::zeOutputWriteFailed;
        if (code == 0 && !written.Commit())
            code = zembra::zeOutputWriteFailed;
    }
    return Finished(code);
}

TPDFResult DoExtractPDFPages(const QString& AOwnerPassword, const QString& AUserPassword, const QString& AInputFile,
                             const QString& AOutputFile, const QString& ARangeList)
{
    if (SameFile(AInputFile, AOutputFile) || !CanReplace(AOutputFile))
        return Failed(zembra::zeOutputNotDeletable);
    // The pages of an encrypted input keep its encryption; a plain one is
    // protected with the passwords when a user password is given.
    const bool encrypt = !IsBlank(AUserPassword);
    const bool protectedAlready = encrypt && IsPDFEncrypted(AInputFile);
    TSafeFile written(AOutputFile);
    int32_t code = zembra::zeOutputWriteFailed;
    if (written.IsValid()) {
        TPDFObject engine;
        const int32_t result =
            engine.ExtractFilePages(Wide(AInputFile), Wide(AUserPassword), Wide(written.Path()), Wide(ARangeList));
        code = CallCode(result, engine.LastErrorCode(), PDFErrorUnknown);
    }
    if (code == 0 && protectedAlready) {
        if (!written.Commit())
            return Failed(zembra::zeOutputWriteFailed);
        return {true, zembra::zeInputEncrypted};
    }
    if (code == 0)
        code = FinishOutput(written, AOutputFile, encrypt, AOwnerPassword, AUserPassword);
    return Finished(code);
}

TPDFResult DoSplitPDFFile(const QString& AOwnerPassword, const QString& AUserPassword, const QString& AInputFile,
                          const QString& AOutputFolder)
{
    std::unique_ptr<TSafeFile> copy;
    QString source = AInputFile;
    if (IsPDFEncrypted(AInputFile)) {
        // The work is done from a decrypted copy; the input keeps its own
        // encryption.
        copy = std::make_unique<TSafeFile>();
        const int32_t code = copy->IsValid() ? DecryptInto(AInputFile, AUserPassword, copy->Path()) : zembra::zeOutputWriteFailed;
        if (code != 0)
            return Failed(code);
        source = copy->Path();
    }
    int32_t pages = 0;
    {
        TPDFObject engine;
        if (engine.LoadFromFile(Wide(source), zembra::WideString()) != 1) {
            // A source that cannot be loaded says why.
            return Failed(engine.LastErrorCode() != 0
                              ? engine.LastErrorCode()
                              : (FileExists(source) ? zembra::zeInputUnreadable : zembra::zeInputNotFound));
        }
        pages = engine.PageCount();
        engine.RemoveDocument(engine.SelectedDocument());
    }
    if (pages < 2)
        return Failed(PDFErrorSinglePage);
    const QString folder = AddTrailingDelimiter(AOutputFolder);
    const QString base = GetBaseFileName(QFileInfo(AInputFile).fileName());
    int32_t firstFailure = 0;
    for (int32_t p = 1; p <= pages; ++p) {
        const QString pageFile = folder + base + QLatin1Char('_') + QString::number(p) + QStringLiteral(".pdf");
        // A page file replaces an existing one under the rule of every other
        // output: never the input, never a read-only file, and only once
        // it is complete.
        int32_t code = 0;
        if (SameFile(pageFile, AInputFile) || !CanReplace(pageFile)) {
            code = zembra::zeOutputNotDeletable;
        } else {
            TSafeFile written(pageFile);
            code = zembra::zeOutputWriteFailed;
            if (written.IsValid()) {
                TPDFObject engine;
                const int32_t result = engine.ExtractFilePages(Wide(source), Wide(AUserPassword),
                                                               Wide(written.Path()), Wide(QString::number(p)));
                code = CallCode(result, engine.LastErrorCode(), PDFErrorUnknown);
            }
            if (code == 0)
                code = FinishOutput(written, pageFile, !IsBlank(AOwnerPassword), AOwnerPassword, AUserPassword);
        }
        if (code != 0 && firstFailure == 0)
            firstFailure = code;
    }
    return Finished(firstFailure);
}

TPDFResult DoCheckPDFPassword(const QString& AFileName, const QString& APassword)
{
    TPDFObject engine;
    const int32_t loaded = engine.LoadFromFile(Wide(AFileName), Wide(APassword));
    return {loaded == 1 && engine.LastErrorCode() == 0, engine.LastErrorCode()};
}

namespace {

// The probe itself: what loading the document with the probe password
// answers (found without keeping the document or reading all of the file).
// AAnswered is false when the file could not be opened at all (the engine
// leaves no code then), which may change without the file changing.
bool ProbeEncryption(TPDFObject& engine, const QString& AFileName, const QString& APassword, int32_t& ACode,
                     bool& AAnswered)
{
    const int32_t loaded = engine.ProbeLoadFromFile(Wide(AFileName), Wide(APassword));
    ACode = engine.LastErrorCode();
    AAnswered = loaded == 1 || ACode != 0;
    return loaded == 0 && ACode == zembra::zeWrongPassword;
}

}  // namespace

TPDFProbe IsPDFEncrypted(const QString& AFileName, const TFileStamp* ANow)
{
    const QString password = GetPDFProbePassword();
    bool encrypted = false;
    int32_t code = 0;
    bool answered = false;
    if (!TFileFacts::RecallProbe(AFileName, password, encrypted, code, ANow)) {
        TPDFObject engine;
        encrypted = ProbeEncryption(engine, AFileName, password, code, answered);
    }
    return {encrypted, code};
}

namespace {

// The probe that records its answer, with AEngine when given (else an engine
// of its own, made only when the file is probed). ABefore, when given, is the
// file's state just taken.
TPDFProbe ProbeAndRemember(const QString& AFileName, TPDFObject* AEngine, const TFileStamp* ABefore)
{
    const QString password = GetPDFProbePassword();
    bool encrypted = false;
    int32_t code = 0;
    if (!TFileFacts::RecallProbe(AFileName, password, encrypted, code, ABefore)) {
        const TFileStamp before = ABefore ? *ABefore : FileStampOf(AFileName);
        bool answered = false;
        std::optional<TPDFObject> own;
        TPDFObject& engine = AEngine ? *AEngine : own.emplace();
        encrypted = ProbeEncryption(engine, AFileName, password, code, answered);
        if (answered)
            TFileFacts::RememberProbe(AFileName, before, password, encrypted, code);
    }
    return {encrypted, code};
}

}  // namespace

TPDFProbe ProbeAndRememberPDFEncryption(const QString& AFileName, const TFileStamp* ANow)
{
    return ProbeAndRemember(AFileName, nullptr, ANow);
}

TPDFProbe ProbeAndRememberPDFEncryption(const QString& AFileName, TPDFObject& AEngine, const TFileStamp& ABefore)
{
    return ProbeAndRemember(AFileName, &AEngine, &ABefore);
}

}  // namespace trevalo
