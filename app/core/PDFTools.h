// The application's PDF tools: every piece of PDF work the program does itself
// (document information, merging, encryption, decryption, images to PDF, page
// extraction, splitting, password checks) goes through these functions, and
// through them alone the program reaches the PDF engine.
//
// Each tool leaves its result code in the shared error code (read it with
// GetPDFErrorCode right after the call, on the same thread). Codes below 999
// are the engine's, 999, 2000 and 2001 the application's own; GetPDFErrorMessage
// turns a code into the text shown in the file list and in message boxes.
//
// Files the tools write replace their targets only when the engine answered
// success and the file is complete; a protected output is encrypted before
// it replaces the target, so a failure never leaves a plain document there.
// An existing target that may not be replaced (CanReplace: read-only, not a
// regular file, or in a folder the program may not write) is refused with
// 402 and left alone. Decrypted working copies of encrypted inputs live
// in the temporary-files folder and are gone before a tool returns.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace trevalo {

class TMemTable;

// The application's own codes; the engine's are named in pdf/engine/TZembra.h
// (zembra::zeInputUnreadable and so on).
constexpr int32_t PDFErrorUnknown = 999;       // "Unknown Error...": a failure that left no code
constexpr int32_t PDFErrorSinglePage = 2000;   // "Document contains a single page."
constexpr int32_t PDFErrorNotAPDF = 2001;      // "The file is not a PDF Document."
// What a tool leaves when the engine cannot do its work at all.
constexpr int32_t PDFEngineUnavailableCode = PDFErrorUnknown;

// The shared error code, safe to read and write from any thread.
int32_t GetPDFErrorCode();
void SetPDFErrorCode(int32_t ACode);

// Encryption strength: 0 40-bit RC4, 1 128-bit RC4, 2 128-bit AES, 3 256-bit
// AES (the default). Values outside 0 to 3 are kept and refused by the engine.
int32_t GetPDFEncryptionStrength();
void SetPDFEncryptionStrength(int32_t AStrength);

// The eight permission flags, in the engine's order; all granted (1) by default.
enum TPDFPermission : int {
    CanPrint,
    CanCopy,
    CanChange,
    CanAddNotes,
    CanFillFields,
    CanCopyAccess,
    CanAssemble,
    CanPrintFull,
    PDFPermissionCount
};
int32_t GetPDFPermission(TPDFPermission APermission);
void SetPDFPermission(TPDFPermission APermission, int32_t AValue);

// The password IsPDFEncrypted loads with: 31 blanks and punctuation marks that
// no real document is expected to use. A setting, defaulting to that value.
QString DefaultProbePassword();
QString GetPDFProbePassword();
void SetPDFProbePassword(const QString& APassword);

// Labels and value texts of the document-information dialog.
QString GetSecurityItemLabel(int AItem);      // items 0 to 13, else empty
QString GetSecurityValueText(int ACode);      // codes 0 to 14, else empty
QString GetInformationLabel(int AKey);        // keys 0 to 8, else empty

// AText := the message of ACode when the code has one; otherwise AText stays.
void GetPDFErrorMessage(int32_t ACode, QString& AText);
// The message of ACode, or an empty text when it has none.
QString PDFErrorMessage(int32_t ACode);

QString PadRight(const QString& AText, QChar AFill, int AWidth);
// "D:20110315093000+01'00'" gives "03/15/2011 09:30:00"; fields the date
// leaves out stay blank ("D:20110315" gives "03/15/2011 ::"), and a text that
// is no PDF date stays as it is. The engine reads the date.
QString FormatPDFDate(const QString& APDFDate);

// The security and information tables of DoGetPDFDocumentInfo need these two
// text fields (and are otherwise the caller's).
constexpr int PDFInfoNameWidth = 128;
constexpr int PDFInfoValueWidth = 64;
// Adds the two fields to a closed table.
void DefinePDFInfoTable(TMemTable& ATable);

void DoGetPDFDocumentInfo(const QString& AFileName, const QString& APassword, TMemTable& ASecurityTable,
                          TMemTable& AInformationTable, QString& AText);
bool DoMergePDFFiles(const QString& AOwnerPassword, const QString& AUserPassword, const QString& AOutputFile,
                     const QStringList& AInputFiles);
bool DoEncryptPDFFile(const QString& AInputFile, const QString& AOutputFile, const QString& AOwnerPassword,
                      const QString& AUserPassword, int32_t AStrength);
// AOnImageDone is called once after each image is drawn (the progress step).
// An image that cannot be read is left out. Without AImageCodes the result is
// then false; with it, AImageCodes gets one code per image (0 for a page
// made) and the result says only whether the file was written.
bool DoMergeImagesToPDF(const QString& AOwnerPassword, const QString& AUserPassword,
                        const QString& ADefaultOutputFile, const QString& AOutputFile, int32_t AImageOptions,
                        const QStringList& AImageFiles, const std::function<void()>& AOnImageDone = {},
                        QList<int32_t>* AImageCodes = nullptr);
bool DoDecryptPDFFile(const QString& AInputFile, const QString& AOutputFile, const QString& APassword);
bool DoExtractPDFPages(const QString& AOwnerPassword, const QString& AUserPassword, const QString& AInputFile,
                       const QString& AOutputFile, const QString& ARangeList);
bool DoSplitPDFFile(const QString& AOwnerPassword, const QString& AUserPassword, const QString& AInputFile,
                    const QString& AOutputFolder);
bool DoCheckPDFPassword(const QString& AFileName, const QString& APassword);
// Whether the file is an encrypted PDF that the probe password does not open;
// the global error code gets the engine's code of the probe. The answer found
// by ProbeAndRememberPDFEncryption for the unchanged file is given without
// loading it again (TFileFacts).
bool IsPDFEncrypted(const QString& AFileName);
// IsPDFEncrypted that records its answer for the file.
bool ProbeAndRememberPDFEncryption(const QString& AFileName);

}  // namespace trevalo
