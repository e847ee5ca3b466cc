// The application's PDF tools: every piece of PDF work the program does itself
// (document information, merging, encryption, decryption, images to PDF, page
// extraction, splitting, password checks) goes through these functions, and
// through them alone the program reaches the PDF engine.
//
// Each tool returns its result with the code that says how it went. Codes
// below 999 are the engine's, 999, 2000 and 2001 the application's own;
// GetPDFErrorMessage turns a code into the text shown in the file list and in
// message boxes.
//
// Files the tools write replace their targets only when the engine answered
// success and the file is complete; a protected output is encrypted before
// it replaces the target, so a failure never leaves a plain document there.
// An existing target that may not be replaced (CanReplace: read-only, not a
// regular file, or in a folder the program may not write) is refused with
// 402 and left alone. Decrypted working copies of encrypted inputs live
// in the temporary-files folder and are gone before a tool returns.
#pragma once

#include "app/core/PathUtils.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace trevalo {

class TPDFObject;

class TMemTable;

// The application's own codes; the engine's are named in pdf/engine/TZembra.h
// (zembra::zeInputUnreadable and so on).
constexpr int32_t PDFErrorUnknown = 999;       // "Unknown Error...": a failure that left no code
constexpr int32_t PDFErrorSinglePage = 2000;   // "Document contains a single page."
constexpr int32_t PDFErrorNotAPDF = 2001;      // "The file is not a PDF Document."
// What a tool leaves when the engine cannot do its work at all.
constexpr int32_t PDFEngineUnavailableCode = PDFErrorUnknown;

// What a tool answers: whether it did its work, and the code of how it went
// (0, or the engine's or the application's code). A tool may do its work and
// still leave a code that says something about it (an input that was
// protected already).
struct TPDFResult {
    bool Done = false;
    int32_t Code = 0;
    explicit operator bool() const { return Done; }
};

// What an encryption probe answers: whether the file is an encrypted PDF that
// the probe password does not open, and the engine's code of the probe.
struct TPDFProbe {
    bool Encrypted = false;
    int32_t Code = 0;
    explicit operator bool() const { return Encrypted; }
};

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

// Fills the two tables and AText; returns the engine's code of the load (that
// of a file that is not there: zembra::zeInputNotFound).
int32_t DoGetPDFDocumentInfo(const QString& AFileName, const QString& APassword, TMemTable& ASecurityTable,
                             TMemTable& AInformationTable, QString& AText);
TPDFResult DoMergePDFFiles(const QString& AOwnerPassword, const QString& AUserPassword, const QString& AOutputFile,
                           const QStringList& AInputFiles);
// An input that is protected already is left as it is: done, with
// zembra::zeInputEncrypted.
TPDFResult DoEncryptPDFFile(const QString& AInputFile, const QString& AOutputFile, const QString& AOwnerPassword,
                            const QString& AUserPassword, int32_t AStrength);
// AOnImageDone is called once after each image is drawn (the progress step).
// An image that cannot be read is left out. Without AImageCodes the result is
// then not done; with it, AImageCodes gets one code per image (0 for a page
// made) and the result says only whether the file was written.
TPDFResult DoMergeImagesToPDF(const QString& AOwnerPassword, const QString& AUserPassword,
                              const QString& ADefaultOutputFile, const QString& AOutputFile, int32_t AImageOptions,
                              const QStringList& AImageFiles, const std::function<void()>& AOnImageDone = {},
                              QList<int32_t>* AImageCodes = nullptr);
TPDFResult DoDecryptPDFFile(const QString& AInputFile, const QString& AOutputFile, const QString& APassword);
TPDFResult DoExtractPDFPages(const QString& AOwnerPassword, const QString& AUserPassword, const QString& AInputFile,
                             const QString& AOutputFile, const QString& ARangeList);
TPDFResult DoSplitPDFFile(const QString& AOwnerPassword, const QString& AUserPassword, const QString& AInputFile,
                          const QString& AOutputFolder);
TPDFResult DoCheckPDFPassword(const QString& AFileName, const QString& APassword);
// Whether the file is an encrypted PDF that the probe password does not open,
// with the engine's code of the probe. The answer found
// by ProbeAndRememberPDFEncryption for the unchanged file is given without
// loading it again (TFileFacts).
// ANow, when given, is the file's state the caller has just taken.
TPDFProbe IsPDFEncrypted(const QString& AFileName, const TFileStamp* ANow = nullptr);
// IsPDFEncrypted that records its answer for the file.
TPDFProbe ProbeAndRememberPDFEncryption(const QString& AFileName, const TFileStamp* ANow = nullptr);
// The same with an engine object of the caller's, which a thread that probes
// many files keeps for all of them, for a file whose state ABefore was just
// taken.
TPDFProbe ProbeAndRememberPDFEncryption(const QString& AFileName, TPDFObject& AEngine, const TFileStamp& ABefore);

}  // namespace trevalo
