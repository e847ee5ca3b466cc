// The gateway to the exporter tools: builds a tool's argument vector for a kind
// of work, runs it, and turns what the tool gives back into data (identifier
// and family of a file, checksums, the document summary from the XML result).
#pragma once

#include "app/core/FilePreparation.h"
#include "app/core/MemTable.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace trevalo {


enum class TCommandType : int {
    TFileDetails,
    TFileID,
    TFileXML,
    TFileXMLHeader,
    TContentMetadata,
    TSearchMetadata,
    TImageExport,
    TPDFExport,
    TPDFMultiExport,
    THTMLExport,
    TPDFSplitFile,
    TPDFExtractText,
    TPDFExtractImages,
    TPDFEncrypt,
    TPDFDecrypt,
    TPDFMergeImagesToPDF,
};

enum class TDisplayEngineType : int {
    TDNoEngine,
    TDWordProcessors,
    TDDatabaseSoftware,
    TDSpreadsheets,
    TDGraphicFiles,
    TDOtherTypes,
    TDMultimedia,
    TDSpecialFiles,
    TDTestApplications,
    TDXMLDocTypeHTML,
    TDXMLFlexionDocs,
    TDNewGraphiFiles,
    TDInternalIDS,
    TDWritersToolkit,
    TDNonStandardFiles,
    TDBIDI,
    TDInternalVectorBitmap,
    TDOCRTextFiles,
    TDOIInterface,
    TDHexFile,
    TDTextAscFile,
    TDPDFFile,
};

enum class TDefaultViewer : int { TVPDF, TVHTML, TVImage, TVMultiMedia, TVPelorin, TVText };

// The XML exporter's result file is missing or is not well-formed XML.
class EXMLScanError : public std::runtime_error {
public:
    explicit EXMLScanError(const QString& AMessage)
        : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// The exit codes of the converting tools (pdfexp, imgexp, htmexp).
enum TExporterExitCode : int32_t {
    ExporterOk = 0,
    ExporterUsage = 2,        // wrong arguments
    ExporterBadInput = 3,     // the input is unreadable or damaged
    ExporterNoOffice = 4,     // LibreOffice is not installed
    ExporterFailed = 5,       // the conversion itself failed
    ExporterCannotWrite = 6,  // the output cannot be written
    ExporterUnsupported = 7,  // the kind of input, or the output format, is not converted
};

// The message of a row whose conversion failed: the engine's text for an
// unknown error followed by the reason the tool's exit code gives. A tool that
// said yes without writing its output, and one that was stopped, have their
// own reasons.
QString ExporterFailureMessage(int32_t AExitCode);
QString ExporterNoOutputMessage();
QString ExporterStoppedMessage();

// The family of an identifier and its display name.
TDisplayEngineType GetDisplayEngineTypeOf(int32_t AFileID);
QString GetDisplayEngineName(TDisplayEngineType AType);

class TFileTypeProcessor {
public:
    // The identifier that every part of the program takes for a PDF file.
    static constexpr int32_t PDFFileID = 1557;
    // Most bytes kept of a tool's standard output or result file.
    static constexpr qint64 MaxResultBytes = 16 * 1024 * 1024;

    TFileTypeProcessor();
    ~TFileTypeProcessor();
    TFileTypeProcessor(const TFileTypeProcessor&) = delete;
    TFileTypeProcessor& operator=(const TFileTypeProcessor&) = delete;

    // Prepares the processor for one file. AOutputFileName and AOutputDirectory
    // are not used: callers set OutputFileName and OutputDirectory themselves.
    void Initialize(const QString& AFileName, const QString& AApplicationPath, const QString& AOutputFileName,
                    const QString& AOutputDirectory, const QString& ATempDirectory);

    // Builds the command of ACommandType; runs it for the four conversions.
    // A conversion succeeds only when its tool exited with 0 and wrote the output.
    bool DoFileConversion(TCommandType ACommandType, bool ADoOutput);
    // Builds the command of ACommandType; runs it for TFileID to TSearchMetadata
    // and returns the captured output (ADoOutput) or the result file's text.
    QString GetFileInformation(TCommandType ACommandType, bool ADoOutput);
    // Starts identifying AFiles with as few runs of the identification tool
    // as can be; the answers are kept for the next identification of each of
    // them, which waits only for its own file's answer.
    void PrepareIdentifications(const QStringList& AFiles);
    // Starts taking the MD5 checksums of AFiles on worker threads, with the
    // work AMakeAlso makes (one for each worker) done for each file that
    // starts like a PDF; the checksum of each of them then waits only for its
    // own file's answer.
    void PrepareChecksums(const QStringList& AFiles,
                          TFilePreparation::TTaskMaker AMakeAlso = {});
    // Identifies the file with the identification tool.
    bool GetFileTypeInformation(QString& AStringID, QString& AFileIDString, int16_t& AFileID,
                                bool AGetExtraInformation);
    bool _GetFileTypeInformation(QString& AStringID, QString& AFileIDString, int16_t& AFileID,
                                 bool AGetExtraInformation);
    TDisplayEngineType GetDisplayEngineType();
    // ANow, when given, is the file's state the caller has just taken.
    QString GetFileMD5CheckSum(const TFileStamp* ANow = nullptr);
    // Raises EChecksum when the file cannot be read.
    QString GetFileCRC32HashCode();
    // Run the XML exporter and give the document summary; raise EXMLScanError
    // when its result file is missing or not XML.
    QString GetSummaryXMLHeader();
    QString _GetSummaryXMLHeader();
    QString DoGetFileAttributes();
    QString _DoGetFileAttributes();
    QString DoGetFileVersionInformation();
    QString _DoGetFileVersionInformation();
    QString GetContentMetadata();
    QString GetFileXMLStructure();
    QString GetSearchMetadata();

    static QString DoProperUpperCase(const QString& AValue);
    static QString SurroundDoubleQuote(const QString& AValue) { return QLatin1Char('"') + AValue + QLatin1Char('"'); }
    static QString SurroundSingleQuote(const QString& AValue) { return QLatin1Char('\'') + AValue + QLatin1Char('\''); }
    bool IsMemDatasetInEdit() const { return FXMLMemDataset && FXMLMemDataset->IsEditing(); }

    // Parses the identification tool's output (see GetFileTypeInformation);
    // AEchoedFile is the file name as it was passed to the tool. False when no
    // usable identifier and name were found; AFileID is -1 without a number.
    static bool ParseIdentification(const QString& AOutput, const QString& AEchoedFile, int32_t& AFileID,
                                    QString& AStringID);
    // Fills the XML table from the XML exporter's result text.
    void DoScanXML(const QByteArray& AXML);
    // The summary text of the records in the XML table.
    QString DoBuildSummary(bool AValueList);

    // Properties.
    const QString& ApplicationPath() const { return FApplicationPath; }
    const QString& CmdFilesDirectory() const { return FCmdFilesDirectory; }
    void SetCmdFilesDirectory(const QString& AValue) { FCmdFilesDirectory = AValue; }
    // Where the tools' option files and result files are: the per-user
    // configuration folder (GetConfigFolder), with the tools' subfolder names.
    const QString& ToolFilesDirectory() const { return FToolFilesDirectory; }
    // The last command built, as text for logs; the tool is run from CommandArguments.
    const QString& CommandParams() const { return FCommandParams; }
    // The last command built as an argument vector: the tool, then its arguments.
    const QStringList& CommandArguments() const { return FCommandArguments; }
    bool CommandParamsSuccess() const { return FCommandParamsSuccess; }
    // Exit code of the last tool run; -1 when no tool ended (not started, or not waited for).
    int32_t LastExitCode() const { return FLastExitCode; }
    const QString& ConfigDirectory() const { return FConfigDirectory; }
    QStringList* DocumentDetailsList() const { return FDocumentDetailsList; }
    void SetDocumentDetailsList(QStringList* AValue) { FDocumentDetailsList = AValue; }
    const QString& FileCRC32HashCode() const { return FFileCRC32HashCode; }
    const QString& FileDirectory() const { return FFileDirectory; }
    const QString& FileDisplayEngine() const { return FFileDisplayEngine; }
    TDisplayEngineType FileDisplayEngineID() const { return FFileDisplayEngineID; }
    int32_t FileID() const { return FFileID; }
    void SetFileID(int32_t AValue) { FFileID = AValue; }
    const QString& FileMD5() const { return FFileMD5; }
    const QString& FileName() const { return FFileName; }
    const QString& FileStringID() const { return FFileStringID; }
    TCommandType LastCommandType() const { return FLastCommandType; }
    const QString& LoadFile() const { return FLoadFile; }
    QStringList& MergeFileList() { return FMergeFileList; }
    const QString& MergeFileListPath() const { return FMergeFileListPath; }
    const QString& LogDirectory() const { return FLogDirectory; }
    const QString& OutputDirectory() const { return FOutputDirectory; }
    void SetOutputDirectory(const QString& AValue) { FOutputDirectory = AValue; }
    const QString& OutputFileName() const { return FOutputFileName; }
    void SetOutputFileName(const QString& AValue) { FOutputFileName = AValue; }
    const QString& PDFDirectory() const { return FPDFDirectory; }
    const QString& PDFOptionsCmdParams() const { return FPDFOptionsCmdParams; }
    void SetPDFOptionsCmdParams(const QString& AValue) { FPDFOptionsCmdParams = AValue; }
    const QString& ResultData() const { return FResultData; }
    const QString& ShortFileName() const { return FShortFileName; }
    const QString& TempDirectory() const { return FTempDirectory; }
    TMemTable* XMLMemDataset() const { return FXMLMemDataset.get(); }

private:
    void DoBuildCommand(TCommandType ACommandType);
    void DoRunCommand(bool ADoOutput, bool AConversion);
    bool DoIdentify(QString& AStringID, QString& AFileIDString, int16_t& AFileID, bool AGetExtraInformation,
                    const QString& ASeparator);
    QString DoSummary(bool AValueList);
    QString OutputPath() const { return FOutputDirectory + FOutputFileName; }
    void EnsureXMLDataset();
    // Takes the answers of the prepared run that identifies AFile, up to
    // AFile's own; false when the run has no answer for it.
    bool AwaitPreparedIdentification(const QString& AFile);

    struct TIdentificationRun;

    QString FApplicationPath;
    QString FCmdFilesDirectory;
    QString FToolFilesDirectory;
    QString FCommandParams;
    QStringList FCommandArguments;
    bool FCommandParamsSuccess = false;
    int32_t FLastExitCode = -1;
    QString FConfigDirectory;
    QStringList* FDocumentDetailsList = nullptr;
    QString FFileCRC32HashCode;
    QString FFileDirectory;
    QString FFileDisplayEngine;
    TDisplayEngineType FFileDisplayEngineID = TDisplayEngineType::TDNoEngine;
    int32_t FFileID = 0;
    QString FFileMD5;
    QString FFileName;
    QString FFileStringID;
    TCommandType FLastCommandType = TCommandType::TFileDetails;
    QString FLoadFile;
    QString FLogDirectory;
    QStringList FMergeFileList;
    QString FMergeFileListPath;
    QString FOutputDirectory;
    QString FOutputFileName;
    QString FPDFDirectory;
    QString FPDFOptionsCmdParams;
    QString FResultData;
    QString FShortFileName;
    QHash<QString, QString> FPreparedIdentifications;
    // The identification runs still answering, and which run has each file.
    std::vector<std::unique_ptr<TIdentificationRun>> FIdentificationRuns;
    QHash<QString, int> FIdentificationRunOf;
    QString FTempDirectory;
    struct TFolders {
        QString Config, Temp, PDF, Log, Tools, ToolFiles;
    };
    std::optional<TFolders> FFolders;
    std::unique_ptr<TMemTable> FXMLMemDataset;
    std::unique_ptr<TFilePreparation> FPreparedChecksums;
};

}  // namespace trevalo
