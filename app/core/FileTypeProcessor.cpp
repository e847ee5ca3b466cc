/*
 * Runs external tools on one file at a time and turns their output into identification, metadata
 * and summary texts, or has them convert the file. Initialize sets the file first; DoBuildCommand
 * then fixes the arguments and DoRunCommand executes them, leaving its outcome in members that the
 * next run overwrites. PrepareIdentifications and PrepareChecksums start work on many files ahead,
 * and the calls for each file take those answers or do the work themselves. For the summary,
 * DoScanXML fills an in-memory table from the exporter's XML and DoBuildSummary writes it out as
 * text.
 */
#include "app/core/FileTypeProcessor.h"

#include "app/core/CMDProcess.h"
#include "app/core/Checksums.h"
#include "app/core/FilePreparation.h"
#include "app/core/FileSummary.h"
#include "app/core/Folders.h"
#include "app/core/PDFTools.h"
#include "app/core/PathUtils.h"
#include "app/core/PropertyNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QXmlStreamReader>

#include <algorithm>
#include <utility>

namespace trevalo {

namespace {

const QString SummaryHeader = QStringLiteral("-- File / Document Summary Information --");
const QString NoSummary = QStringLiteral("( No Document Summary Information Found )");
// Takes the place of a blank CDATA section, so that DoBuildSummary, which passes over blank
// values, still shows the property.
const QString EmptyContent = QStringLiteral("(Empty / Null)");

// Removes blanks and control characters at both ends.
QString TrimControl(const QString& AText)
{
    // Cuts everything up to code 32, so a NUL or another control character goes too, which
    // QString::trimmed would leave in place.
    qsizetype start = 0;
    qsizetype end = AText.size();
    while (start < end && AText.at(start).unicode() <= 32)
        ++start;
    while (end > start && AText.at(end - 1).unicode() <= 32)
        --end;
    return AText.mid(start, end - start);
}

// The standard output of a tool started with pipes, at most
// TFileTypeProcessor::MaxResultBytes (the rest is read and dropped, so the
// tool can finish), once it has ended.
QString CapturedOutput(TCMDProcess& AProcess)
{
    QByteArray bytes;
    char buffer[4096];
    TInputPipeStream* stream = AProcess.GetOutput();
    for (;;) {
        const int32_t count = stream ? stream->Read(buffer, sizeof buffer) : 0;
        if (count <= 0)
            break;
        // Only the part of the chunk that still fits is kept; reading goes on to the end of the
        // stream even when the limit is reached.
        if (bytes.size() < TFileTypeProcessor::MaxResultBytes)
            bytes.append(buffer, std::min<qint64>(count, TFileTypeProcessor::MaxResultBytes - bytes.size()));
    }
    AProcess.CloseOutput();
    // Waiting comes after the reading: a tool that fills the pipe while nobody reads would block
    // and never end.
    AProcess.WaitOnExit();
    return TrimControl(QString::fromUtf8(bytes));
}

// Carriage returns become blanks, line feeds go, the ends are trimmed.
QString FlattenText(const QString& AText)
{
    // "a\r\nb" becomes "a b", but a lone line feed leaves no blank: "a\nb" becomes "ab".
    QString text = AText;
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.remove(QLatin1Char('\n'));
    return TrimControl(text);
}

// Reads a result file as UTF-8, at most TFileTypeProcessor::MaxResultBytes.
QByteArray ReadResultFile(const QString& APath)
{
    QFile file(APath);
    // DoRunCommand catches this and counts the run as failed; from DoSummary it goes on to the
    // caller.
    if (!file.open(QIODevice::ReadOnly))
        throw EXMLScanError(QStringLiteral("Cannot open file \"%1\". %2").arg(APath, file.errorString()));
    return file.read(TFileTypeProcessor::MaxResultBytes);
}

// DoFileConversion runs only these commands, and judges them by the output file they leave.
bool IsConversion(TCommandType AType)
{
    return AType == TCommandType::TImageExport || AType == TCommandType::TPDFExport ||
           AType == TCommandType::TPDFMultiExport || AType == TCommandType::THTMLExport;
}

bool IsInformation(TCommandType AType)
{
    // Relies on the order of the enumeration: a new information command must stand between these
    // two values, and a command of another kind must not.
    return static_cast<int>(AType) >= static_cast<int>(TCommandType::TFileID) &&
           static_cast<int>(AType) <= static_cast<int>(TCommandType::TSearchMetadata);
}

// The value shown for a property: yes/no words in their proper case, and the
// security flag as a truth value.
QString DisplayValue(const QString& AKey, const QString& AContent)
{
    // A quick test of the first character spares the comparisons for most texts. "North" passes
    // it, but matches no word below and is returned unchanged.
    if (!AContent.isEmpty() && QStringLiteral("01NYny").contains(AContent.at(0))) {
        if (AContent.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("No");
        if (AContent.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Yes");
        // Only this property reads 0 and 1 as truth values: "1" becomes "True" here, while a page
        // count of "1" stays "1".
        if (AKey.compare(QLatin1String("security"), Qt::CaseInsensitive) == 0) {
            if (AContent == QLatin1String("0"))
                return QStringLiteral("False");
            if (AContent == QLatin1String("1"))
                return QStringLiteral("True");
        }
    }
    return AContent;
}

}  // namespace

namespace {

// Puts the general engine error text in front of the reason, so all exporter messages start alike.
QString WithUnknownError(const QString& AReason)
{
    return PDFErrorMessage(PDFEngineUnavailableCode) + QLatin1Char(' ') + AReason;
}

}  // namespace

// Turns the exit code of a converter into the message for the user. A code with no case of its own
// is shown by number, so no failure is left without a text.
QString ExporterFailureMessage(int32_t AExitCode)
{
    switch (AExitCode) {
    case ExporterUsage:
        return WithUnknownError(QStringLiteral("The converter was started with wrong arguments."));
    case ExporterBadInput:
        return WithUnknownError(QStringLiteral("The file is damaged or cannot be read."));
    case ExporterNoOffice:
        return WithUnknownError(QStringLiteral("LibreOffice is not installed; it converts the documents."));
    case ExporterFailed:
        return WithUnknownError(QStringLiteral("LibreOffice could not convert the file."));
    case ExporterCannotWrite:
        return WithUnknownError(QStringLiteral("The output file cannot be written."));
    case ExporterUnsupported:
        return WithUnknownError(QStringLiteral("Files of this kind cannot be converted to this format."));
    default:
        break;
    }
    // An exit code of 128 plus a signal number is the usual sign of a process ended by a signal:
    // 139 gives signal 11. 128 itself and codes from 160 up are reported as plain exit codes.
    if (AExitCode > 128 && AExitCode < 160)
        return WithUnknownError(QStringLiteral("The converter ended abnormally (signal %1).").arg(AExitCode - 128));
    return WithUnknownError(QStringLiteral("The converter failed (exit code %1).").arg(AExitCode));
}

QString ExporterNoOutputMessage()
{
    return WithUnknownError(QStringLiteral("The converter wrote no output file."));
}

QString ExporterStoppedMessage()
{
    return WithUnknownError(QStringLiteral("The conversion was stopped."));
}

// Maps a file identifier to its display engine by number ranges, both ends included. An identifier
// in a gap, such as 1357, or the -1 of a failed identification gives TDNoEngine.
TDisplayEngineType GetDisplayEngineTypeOf(int32_t AFileID)
{
    using T = TDisplayEngineType;
    const int32_t id = AFileID;
    auto in = [id](int32_t ALow, int32_t AHigh) { return id >= ALow && id <= AHigh; };
    if (in(1000, 1199)) return T::TDWordProcessors;
    if (in(1200, 1356)) return T::TDDatabaseSoftware;
    if (in(1400, 1483)) return T::TDSpreadsheets;
    // Must be tested before the next range, which holds 1557 as well and would make a PDF a
    // graphic file.
    if (id == 1557) return T::TDPDFFile;
    if (in(1500, 1649)) return T::TDGraphicFiles;
    if (in(1650, 1655)) return T::TDOtherTypes;
    if (in(1700, 1728)) return T::TDMultimedia;
    if (in(1800, 1828)) return T::TDSpecialFiles;
    if (in(1900, 1999)) return T::TDTestApplications;
    if (in(2000, 2017)) return T::TDXMLDocTypeHTML;
    if (in(2030, 2099)) return T::TDXMLFlexionDocs;
    if (in(2200, 2229)) return T::TDNewGraphiFiles;
    if (in(3000, 3999)) return T::TDInternalIDS;
    if (id == 4001) return T::TDHexFile;
    // 4001 is left out of this range because the line above gives it an engine of its own.
    if (id == 4000 || in(4002, 4005)) return T::TDTextAscFile;
    if (in(4006, 4014)) return T::TDNonStandardFiles;
    if (in(4015, 4750)) return T::TDBIDI;
    if (in(5000, 5015)) return T::TDInternalVectorBitmap;
    if (in(5100, 5200)) return T::TDOCRTextFiles;
    if (in(6000, 6009)) return T::TDOIInterface;
    return T::TDNoEngine;
}

// Several engines share one name, so the type cannot be found again from the text.
QString GetDisplayEngineName(TDisplayEngineType AType)
{
    using T = TDisplayEngineType;
    switch (AType) {
    case T::TDWordProcessors:
    case T::TDWritersToolkit:
        return QStringLiteral("Word Processor");
    case T::TDDatabaseSoftware: return QStringLiteral("Database");
    case T::TDSpreadsheets: return QStringLiteral("Spreadsheet");
    case T::TDGraphicFiles:
    case T::TDNewGraphiFiles:
    case T::TDInternalVectorBitmap:
        return QStringLiteral("Extended Graphics");
    case T::TDPDFFile: return QStringLiteral("PDF");
    case T::TDMultimedia: return QStringLiteral("Multimedia");
    case T::TDSpecialFiles: return QStringLiteral("Compressed and Special Archives");
    case T::TDXMLDocTypeHTML:
    case T::TDXMLFlexionDocs:
        return QStringLiteral("HTML/XML");
    case T::TDTextAscFile:
    case T::TDOCRTextFiles:
        return QStringLiteral("Text Files");
    case T::TDHexFile: return QStringLiteral("Hexadecimal");
    case T::TDOtherTypes:
    case T::TDTestApplications:
    case T::TDInternalIDS:
    case T::TDNonStandardFiles:
    case T::TDBIDI:
    case T::TDOIInterface:
        return QStringLiteral("Unknown Display Engine");
    case T::TDNoEngine: break;
    }
    return QStringLiteral("No Display Engine Loaded");
}

TFileTypeProcessor::TFileTypeProcessor() = default;

TFileTypeProcessor::~TFileTypeProcessor() = default;

void TFileTypeProcessor::EnsureXMLDataset()
{
    // The table is built once and then only closed and reopened for each further file, so the
    // fields are never added a second time.
    if (FXMLMemDataset) {
        FXMLMemDataset->Close();
        FXMLMemDataset->Open();
        return;
    }
    FXMLMemDataset = std::make_unique<TMemTable>(QStringLiteral("XMLDataset"));
    FXMLMemDataset->AddField(QStringLiteral("Content"), TMemFieldType::String, 255);
    FXMLMemDataset->AddField(QStringLiteral("UserDefinedName"), TMemFieldType::String, 64);
    FXMLMemDataset->AddField(QStringLiteral("Type"), TMemFieldType::String, 24);
    FXMLMemDataset->AddField(QStringLiteral("Name"), TMemFieldType::String, 64);
    FXMLMemDataset->AddField(QStringLiteral("ID"), TMemFieldType::String, 12);
    FXMLMemDataset->SetSortField(QStringLiteral("Name"), true);
    FXMLMemDataset->Open();
}

// Points the processor at another file and must run before commands for that file. The prepared
// checksums and identifications are left alone, because they belong to the whole group and are
// taken file by file after this call.
void TFileTypeProcessor::Initialize(const QString& AFileName, const QString& AApplicationPath,
                                    const QString& /*AOutputFileName*/, const QString& /*AOutputDirectory*/,
                                    const QString& ATempDirectory)
{
    FFileName = AFileName;
    // Keeps the last slash: "/a/b.txt" gives "/a/". Without a slash lastIndexOf is -1, so nothing
    // is taken and the directory is empty.
    FFileDirectory = AFileName.left(AFileName.lastIndexOf(QLatin1Char('/')) + 1);
    FShortFileName = AFileName;  // there are no short names here: the path is its own short form
    FApplicationPath = AApplicationPath;
    FCommandParamsSuccess = false;
    FTempDirectory = ATempDirectory;
    // The user's folders are found (and made when missing) once for this
    // processor: it serves one addition or one run, row after row.
    if (!FFolders)
        FFolders = TFolders{GetUserDataFolder(), GetTempFilesFolder(), GetPDFFilesFolder(),
                            GetLogFilesFolder(),  GetToolsFolder(),     GetConfigFolder()};
    FConfigDirectory = FFolders->Config;
    FTempDirectory = FFolders->Temp;
    FPDFDirectory = FFolders->PDF;
    FLogDirectory = FFolders->Log;
    FCmdFilesDirectory = FFolders->Tools;
    FToolFilesDirectory = FFolders->ToolFiles;
    FMergeFileList.clear();
    EnsureXMLDataset();
}

// Sets the command for the current file without running it: the arguments for the process, the
// shown form and, for tools that write a result file, its path in FLoadFile. DoRunCommand works
// from these members, so this call has to come first.
void TFileTypeProcessor::DoBuildCommand(TCommandType ACommandType)
{
    if (FCmdFilesDirectory.isEmpty())
        FCmdFilesDirectory = GetToolsFolder();
    QString tools = FCmdFilesDirectory;
    if (!tools.endsWith(QLatin1Char('/')))
        tools += QLatin1Char('/');
    // Option and result files are the user's: they live in the per-user
    // configuration folder, never beside the installed program.
    if (FToolFilesDirectory.isEmpty())
        FToolFilesDirectory = GetConfigFolder();
    const QString files = AddTrailingDelimiter(FToolFilesDirectory);
    const QString input = FFileName;
    const QString output = OutputPath();

    // The shown form quotes the file names; the tool gets each item as one argument.
    auto set = [this](const QStringList& AArguments, const QString& AShown) {
        // Arguments go to the tool as a list, so blanks or quotes in a file name need no escaping;
        // the text in FCommandParams is not split again to run the tool.
        FCommandArguments = AArguments;
        FCommandParams = AShown;
    };
    // The exporters share one argument order: input file, result file, option file.
    auto exporter = [&](const QString& ATool, const QString& AResult, const QString& AOptions) {
        set({tools + ATool, input, AResult, AOptions},
            tools + ATool + QLatin1Char(' ') + SurroundDoubleQuote(input) + QLatin1Char(' ') + AResult +
                QLatin1Char(' ') + AOptions);
    };

    switch (ACommandType) {
    // The answer comes on standard output and not in a file, so this command is run with ADoOutput
    // set.
    case TCommandType::TFileID:
        set({tools + QStringLiteral("fidtp/fidtp"), QStringLiteral("-e"), FShortFileName},
            tools + QStringLiteral("fidtp/fidtp -e ") + FShortFileName);
        break;
    case TCommandType::TFileXML:
        exporter(QStringLiteral("exsrc/exsrc"), files + QStringLiteral("exsrc/exsrc.tmp"),
                 files + QStringLiteral("exsrc/exsrcx.cfg"));
        FLoadFile = files + QStringLiteral("exsrc/exsrc.tmp");
        break;
    case TCommandType::TFileXMLHeader:
        exporter(QStringLiteral("xmlexp/xmlexp"), files + QStringLiteral("xmlexp/xmlexp.tmp"),
                 files + QStringLiteral("xmlexp/xmlexp.cfg"));
        FLoadFile = files + QStringLiteral("xmlexp/xmlexp.tmp");
        break;
    case TCommandType::TContentMetadata:
        set({tools + QStringLiteral("cmtdt/cmtdt"), input},
            tools + QStringLiteral("cmtdt/cmtdt ") + SurroundDoubleQuote(input));
        break;
    // Uses the same tool and result file as TFileXML and differs only in the option file, so each
    // of the two runs replaces the result of the other.
    case TCommandType::TSearchMetadata:
        exporter(QStringLiteral("exsrc/exsrc"), files + QStringLiteral("exsrc/exsrc.tmp"),
                 files + QStringLiteral("exsrc/exsrc.cfg"));
        FLoadFile = files + QStringLiteral("exsrc/exsrc.tmp");
        break;
    case TCommandType::TImageExport:
    case TCommandType::TPDFExport:
    case TCommandType::THTMLExport: {
        // The three converters lie in one folder and take the same arguments; only the program and
        // its option file differ.
        const QString tool = ACommandType == TCommandType::TImageExport ? QStringLiteral("imgexp")
                             : ACommandType == TCommandType::TPDFExport ? QStringLiteral("pdfexp")
                                                                         : QStringLiteral("htmexp");
        const QString program = tools + QStringLiteral("pdfexp/") + tool;
        const QString options = files + QStringLiteral("pdfexp/") + tool + QStringLiteral(".cfg");
        set({program, input, output, options},
            program + QLatin1Char(' ') + SurroundDoubleQuote(input) + QLatin1Char(' ') + SurroundDoubleQuote(output) +
                QLatin1Char(' ') + options);
        // The product is the output file itself. With a path left here from an earlier command,
        // DoRunCommand would try to read that result file after the conversion and count its
        // absence as a failure.
        FLoadFile.clear();
        break;
    }
    case TCommandType::TPDFMultiExport: {
        const QString program = tools + QStringLiteral("pdftls/bin/pdftls");
        // An earlier output is removed before DoRunCommand takes its first stamp, so a file found
        // there afterwards was written by this run.
        if (!FOutputFileName.isEmpty() && QFileInfo(output).isFile())
            QFile::remove(output);
        QStringList arguments{program};
        // The options are one text; splitCommand cuts it at blanks outside double quotes, so a
        // quoted name such as "a b.pdf" stays one argument.
        arguments += QProcess::splitCommand(FPDFOptionsCmdParams);
        arguments << output;
        set(arguments, program + FPDFOptionsCmdParams + QLatin1Char(' ') + SurroundDoubleQuote(output));
        break;
    }
    // With no arguments DoRunCommand starts nothing and reports failure.
    default:
        set({}, QString());
        break;
    }
}

// Runs the built command and leaves its text in FResultData, its exit code in FLastExitCode and
// its success in FCommandParamsSuccess. With ADoOutput the text is the tool's standard output,
// otherwise the content of FLoadFile, if one is set. Exceptions end here: the caller sees an empty
// text and a false flag.
void TFileTypeProcessor::DoRunCommand(bool ADoOutput, bool AConversion)
{
    QString result;
    bool success = false;
    FResultData.clear();
    FCommandParamsSuccess = false;
    // Stays -1 when the tool could not be started, so a failed start differs from an exit code of
    // 0.
    FLastExitCode = -1;
    // A result left by an earlier file must go first, or it would be read as the answer for this
    // one if the tool writes nothing.
    if (!FLoadFile.isEmpty() && QFileInfo(FLoadFile).isFile())
        QFile::remove(FLoadFile);
    if (!FLoadFile.isEmpty())
        QDir().mkpath(QFileInfo(FLoadFile).absolutePath());
    // Taken before the start, so that the stamp after the run can show whether the output was
    // written.
    const TFileStamp before = AConversion ? FileStampOf(OutputPath()) : TFileStamp();

    if (!FCommandArguments.isEmpty()) {
        try {
            TCMDProcess process;
            process.SetArguments(FCommandArguments);
            process.SetPriority(PpHigh);
            TProcessOptions options = process.GetOptions();
            options.Include(PoNoConsole);
            // The process is either read through pipes or waited for by Execute; in the second
            // case the exit code and the result file are used straight after it returns.
            options.Include(ADoOutput ? PoUsePipes : PoWaitOnExit);
            process.SetOptions(options);
            process.Execute();
            if (ADoOutput) {
                result = CapturedOutput(process);
                FLastExitCode = process.GetExitCode();
                success = true;
            } else {
                FLastExitCode = process.GetExitCode();
                // A missing result file throws here, so a tool that ended without writing one
                // counts as failed. The exit code has been stored by then and is kept.
                if (!FLoadFile.isEmpty())
                    result = QString::fromUtf8(ReadResultFile(FLoadFile));
                // For an information command the exit code does not decide: having a result to
                // read is enough.
                success = true;
            }
        } catch (...) {
            result.clear();
            success = false;
        }
    }
    if (AConversion && success) {
        const TFileStamp after = FileStampOf(OutputPath());
        // An exit code of 0 is not enough for a conversion. The output must exist and its stamp
        // must differ from the one before, so an old file that the tool did not touch is no
        // success.
        success = FLastExitCode == 0 && after.Exists && !(after == before);
    }
    FResultData = result;
    FCommandParamsSuccess = success;
}

// Builds the command and, for a conversion type, runs it. For another type nothing is run, and the
// flag returned is the one left by the last run or by Initialize.
bool TFileTypeProcessor::DoFileConversion(TCommandType ACommandType, bool ADoOutput)
{
    DoBuildCommand(ACommandType);
    if (IsConversion(ACommandType))
        DoRunCommand(ADoOutput, true);
    return FCommandParamsSuccess;
}

QString TFileTypeProcessor::GetFileInformation(TCommandType ACommandType, bool ADoOutput)
{
    // Built before the type is checked, so the command members change even when nothing is run and
    // an empty text is returned.
    DoBuildCommand(ACommandType);
    if (!IsInformation(ACommandType))
        return QString();
    DoRunCommand(ADoOutput, false);
    return FResultData;
}

// Takes the identifier and the application name out of the tool's answer. AEchoedFile must be the
// path as it was given to the tool. AFileID is -1 and AStringID empty for a part that is not
// found, and the result is true only with both.
bool TFileTypeProcessor::ParseIdentification(const QString& AOutput, const QString& AEchoedFile, int32_t& AFileID,
                                             QString& AStringID)
{
    // The markers are looked for after the file name that the tool echoes, so
    // a file name holding a marker cannot stand in for the tool's own.
    qsizetype from = 0;
    const qsizetype fileMarker = AOutput.indexOf(QLatin1String("File : "));
    if (fileMarker >= 0) {
        from = fileMarker + 7;
        if (!AEchoedFile.isEmpty() && QStringView(AOutput).mid(from).startsWith(AEchoedFile))
            from += AEchoedFile.size();
    }
    const qsizetype idMarker = AOutput.indexOf(QLatin1String("- ID : "), from);
    // Looked for behind the identifier marker when there is one, so an earlier "name: " is not
    // taken.
    const qsizetype nameMarker = AOutput.indexOf(QLatin1String("name: "), idMarker >= 0 ? idMarker + 7 : from);

    AFileID = -1;
    if (idMarker >= 0) {
        bool ok = false;
        // Four characters are read: "1557" is taken whole, a shorter number followed by blanks
        // still counts, and any other character among them makes toInt fail, so the identifier
        // stays -1.
        const int value = TrimControl(AOutput.mid(idMarker + 7, 4)).toInt(&ok);
        if (ok)
            AFileID = value;
    }
    AStringID.clear();
    if (nameMarker >= 0)
        AStringID = TrimControl(AOutput.mid(nameMarker + 7));  // one character after the marker is skipped
    return AFileID != -1 && !IsBlankValue(AStringID);
}

// One run of the identification tool over a group of files: it prints one
// line per file, in order, which are taken as they come.
struct TFileTypeProcessor::TIdentificationRun {
    // In command line order, duplicates included, because the answers are matched to the files by
    // position.
    QStringList Files;
    // The number of files answered so far, which is also the index of the file the next line must
    // belong to.
    qsizetype Answered = 0;
    TCMDProcess Process;
    // Bytes read from the pipe beyond the last line handed out; the next call starts with them.
    QByteArray Pending;
    // Once set, no more lines are read from this run, and files it has not answered are identified
    // one by one.
    bool Ended = false;

    // The next line of the answer, once it has come; false when there is
    // none. The last line may lack its line feed.
    bool NextLine(QByteArray& ALine)
    {
        char buffer[4096];
        for (;;) {
            const qsizetype end = Pending.indexOf('\n');
            if (end >= 0) {
                ALine = Pending.left(end);
                Pending.remove(0, end + 1);
                return true;
            }
            TInputPipeStream* stream = Process.GetOutput();
            const int32_t count = stream ? stream->Read(buffer, sizeof buffer) : 0;
            // The end of the stream, or more than MaxResultBytes without a line feed, ends the
            // gathering, so a tool that never ends its line cannot fill the memory.
            if (count <= 0 || Pending.size() > MaxResultBytes) {
                // Hands out the rest as the last line and leaves Pending empty, so at the end of
                // the stream the next call gives false.
                ALine = std::exchange(Pending, QByteArray());
                return !ALine.isEmpty();
            }
            Pending.append(buffer, count);
        }
    }
    // No more answers are taken: the tool is let go (told by a closed pipe
    // when it still writes) and waited for.
    void End()
    {
        Ended = true;
        if (Process.GetOutput()) {
            // The pipe is closed before the wait: a tool blocked on writing to a full pipe would
            // otherwise never end.
            Process.CloseOutput();
            Process.WaitOnExit();
        }
    }
};

// Starts the identification tool on whole groups of files and returns without reading an answer;
// AwaitPreparedIdentification takes the answers later. Groups of an earlier call are dropped
// first. The paths must be the same texts as those later given to Initialize, since the answers
// are looked up by them.
void TFileTypeProcessor::PrepareIdentifications(const QStringList& AFiles)
{
    // A name that would break the lines is left to a run of its own, as is
    // every file after the first answer that does not come back line for
    // line. Every start of the tool costs as much as identifying a few
    // hundred files, so a group holds as many as its command line can carry.
    constexpr qsizetype MaxGroupBytes = 256 * 1024;
    FPreparedIdentifications.clear();
    FIdentificationRuns.clear();
    FIdentificationRunOf.clear();
    QStringList names;
    for (const QString& file : AFiles)
        if (!file.contains(QLatin1Char('\n')) && !file.contains(QLatin1Char('\r')))
            names << file;
    // A single file gains nothing from a group and is identified by the ordinary command.
    if (names.size() < 2)
        return;
    QString tools = GetToolsFolder();
    if (!tools.endsWith(QLatin1Char('/')))
        tools += QLatin1Char('/');
    for (qsizetype from = 0; from < names.size();) {
        auto run = std::make_unique<TIdentificationRun>();
        // The size is checked before a name is added, so a group can pass the limit by its last
        // name. With paths of 100 characters, 301 bytes each, the 871st name still goes in at
        // 261870 bytes and the next one starts a new group.
        for (qsizetype bytes = 0; from < names.size() && (run->Files.isEmpty() || bytes < MaxGroupBytes); ++from) {
            // An upper bound: one UTF-16 unit takes at most three bytes in UTF-8, and one more
            // byte ends the argument.
            bytes += names[from].size() * 3 + 1;
            run->Files << names[from];
        }
        run->Process.SetArguments(QStringList{tools + QStringLiteral("fidtp/fidtp"), QStringLiteral("-e")} +
                                  run->Files);
        run->Process.SetPriority(PpHigh);
        TProcessOptions options = run->Process.GetOptions();
        options.Include(PoNoConsole);
        options.Include(PoUsePipes);
        run->Process.SetOptions(options);
        try {
            run->Process.Execute();
        } catch (...) {
            // The names of this group are already passed, so the loop goes on to the next group.
            // They get no owner, which sends each of them to a run of its own.
            continue;
        }
        // Taken before the run is stored, so it is the position the run is about to get.
        const int index = static_cast<int>(FIdentificationRuns.size());
        for (const QString& file : run->Files)
            if (!FIdentificationRunOf.contains(file))
                FIdentificationRunOf.insert(file, index);
        FIdentificationRuns.push_back(std::move(run));
    }
}

// Reads the answers of the file's group until its own has come, and may wait for the tool on the
// way. Lines of files before it are stored for their later calls. False means there is no prepared
// answer and the caller must run the tool for this file.
bool TFileTypeProcessor::AwaitPreparedIdentification(const QString& AFile)
{
    if (FPreparedIdentifications.contains(AFile))
        return true;
    const auto owner = FIdentificationRunOf.constFind(AFile);
    if (owner == FIdentificationRunOf.constEnd())
        return false;
    TIdentificationRun& run = *FIdentificationRuns[*owner];
    // The run ends as soon as all its files are answered, so Answered is a valid index whenever
    // the loop body starts.
    while (!run.Ended && !FPreparedIdentifications.contains(AFile)) {
        QByteArray bytes;
        if (!run.NextLine(bytes)) {
            run.End();
            break;
        }
        const QString line = TrimControl(QString::fromUtf8(bytes));
        const QString& file = run.Files[run.Answered];
        // The line must name the very file that is next in order. After one mismatch the positions
        // can no longer be relied on, so the whole run is given up and its other files are
        // identified singly.
        if (!line.startsWith(QStringLiteral("File : ") + file + QStringLiteral(" - ID : "))) {
            run.End();
            break;
        }
        // The whole line is stored, not its parts, so DoIdentify can parse it like the output of a
        // single run.
        FPreparedIdentifications.insert(file, line);
        if (++run.Answered == run.Files.size())
            run.End();
    }
    return FPreparedIdentifications.contains(AFile);
}

// Identifies the current file from a prepared answer or a run of its own, and fills the parameters
// and the matching members. The separator is the only difference between the two public forms.
// Exceptions become false, and parameters filled before that keep their new values.
bool TFileTypeProcessor::DoIdentify(QString& AStringID, QString& AFileIDString, int16_t& AFileID,
                                    bool AGetExtraInformation, const QString& ASeparator)
{
    try {
        const QString output = AwaitPreparedIdentification(FShortFileName)
                                   ? FPreparedIdentifications.value(FShortFileName)
                                   : GetFileInformation(TCommandType::TFileID, true);
        if (output.isEmpty())
            return false;
        int32_t id = -1;
        QString name;
        const bool found = ParseIdentification(output, FShortFileName, id, name);
        // ParseIdentification reads four characters, so the value is at most 9999 and fits into 16
        // bits.
        AFileID = static_cast<int16_t>(id);
        FFileID = id;
        AStringID = name;
        FFileStringID = name;
        if (!found)
            return false;
        // Needs FFileID, so it comes after the assignment above; the text below uses the engine
        // name it sets.
        GetDisplayEngineType();
        if (AGetExtraInformation) {
            // A checksum error arrives here as a message and is shown in place of the checksum,
            // whereas an exception from the CRC-32 call makes the whole identification false.
            const QString md5 = GetFileMD5CheckSum();
            const QString crc = GetFileCRC32HashCode();
            AFileIDString = QStringLiteral("File Unique Identifier") + ASeparator + QString::number(id);
            // The plain name is replaced by a text of four parts with "\r" between them; a caller
            // that wants the name alone must not ask for the extra information.
            AStringID = QStringLiteral("Application Name") + ASeparator + name + QLatin1Char('\r') +
                        QStringLiteral("Display Engine") + ASeparator + FFileDisplayEngine + QLatin1Char('\r') +
                        QStringLiteral("MD5 Checksum") + ASeparator + md5 + QLatin1Char('\r') +
                        QStringLiteral("CRC-32 Hash-Code") + ASeparator + crc;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TFileTypeProcessor::GetFileTypeInformation(QString& AStringID, QString& AFileIDString, int16_t& AFileID,
                                                bool AGetExtraInformation)
{
    return DoIdentify(AStringID, AFileIDString, AFileID, AGetExtraInformation, QStringLiteral(": "));
}

bool TFileTypeProcessor::_GetFileTypeInformation(QString& AStringID, QString& AFileIDString, int16_t& AFileID,
                                                 bool AGetExtraInformation)
{
    return DoIdentify(AStringID, AFileIDString, AFileID, AGetExtraInformation, QStringLiteral(": ="));
}

// Works on the identifier stored by the last DoIdentify and reads nothing from the file.
TDisplayEngineType TFileTypeProcessor::GetDisplayEngineType()
{
    FFileDisplayEngineID = GetDisplayEngineTypeOf(FFileID);
    FFileDisplayEngine = GetDisplayEngineName(FFileDisplayEngineID);
    return FFileDisplayEngineID;
}

void TFileTypeProcessor::PrepareChecksums(const QStringList& AFiles,
                                          TFilePreparation::TTaskMaker AMakeAlso)
{
    // The old preparation is destroyed first, which joins its workers; otherwise they would still
    // be reading while the new ones start.
    FPreparedChecksums.reset();
    FPreparedChecksums =
        std::make_unique<TFilePreparation>(AFiles, TFilePreparation::DefaultThreads(), std::move(AMakeAlso));
}

// Gives the prepared checksum when it still holds for the file, and otherwise reads the file here.
// It can wait for a worker that has not finished with this file. On an error the return value is
// the message, while FFileMD5 keeps what it held.
QString TFileTypeProcessor::GetFileMD5CheckSum(const TFileStamp* ANow)
{
    QString prepared;
    if (FPreparedChecksums && FPreparedChecksums->TakeMD5(FFileName, prepared, ANow)) {
        FFileMD5 = prepared;
        return FFileMD5;
    }
    try {
        FFileMD5 = GetFileMD5(FFileName);
        return FFileMD5;
    } catch (const EChecksum& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

QString TFileTypeProcessor::GetFileCRC32HashCode()
{
    // The value is written in decimal, not in the more common hexadecimal form.
    FFileCRC32HashCode = QString::number(GetFileCRC32(FFileName));
    return FFileCRC32HashCode;
}

// "USER_DEFINED" becomes "User Defined". Only the letters a to z are raised, so a word that starts
// with an accented letter stays in lower case.
QString TFileTypeProcessor::DoProperUpperCase(const QString& AValue)
{
    QString text = AValue.toLower();
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((i == 0 || text.at(i - 1) == QLatin1Char(' ')) && c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            text[i] = c.toUpper();
    }
    return text;
}

// Fills the table with one row for each group of attributes and text that an end tag closes. For
// <p name="author"><v>Bob</v></p> the first tag opens a row with the name, the text goes into the
// same row, and </v> posts it; </p> then finds no open row. Malformed XML throws EXMLScanError.
void TFileTypeProcessor::DoScanXML(const QByteArray& AXML)
{
    if (!FXMLMemDataset)
        EnsureXMLDataset();
    TMemTable& table = *FXMLMemDataset;
    table.Close();
    table.Open();
    TMemField& content = table.FieldByName(QStringLiteral("Content"));
    TMemField& userName = table.FieldByName(QStringLiteral("UserDefinedName"));
    TMemField& type = table.FieldByName(QStringLiteral("Type"));
    TMemField& name = table.FieldByName(QStringLiteral("Name"));
    TMemField& id = table.FieldByName(QStringLiteral("ID"));

    // Opens a row only when there is something to store, so an element with neither attributes nor
    // text adds no empty row.
    auto pending = [&table]() {
        if (!table.IsEditing())
            table.Append();
    };
    QString text;
    bool hasText = false;
    bool hasCData = false;
    auto flushText = [&]() {
        // White space between elements is no content; a CDATA section always is.
        if (hasText && (hasCData || !TrimControl(text).isEmpty())) {
            const QString value = FlattenText(text);
            pending();
            content.SetAsString(value.isEmpty() ? EmptyContent : value);
        }
        text.clear();
        hasText = hasCData = false;
    };

    QXmlStreamReader reader(AXML);
    try {
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::Characters) {
                // Text next to a CDATA section or split by the reader arrives in several pieces,
                // so it is gathered until another kind of token comes.
                text += reader.text();
                hasText = true;
                hasCData = hasCData || reader.isCDATA();
                continue;
            }
            // Must run before the token is handled: at an end tag the text has to be in the row
            // before the row is posted.
            flushText();
            switch (token) {
            // An error raised here ends the loop, and the check after it throws.
            case QXmlStreamReader::DTD:
                // The exporter writes no document type; one here is refused unread.
                reader.raiseError(QStringLiteral("A document type declaration is not accepted"));
                break;
            case QXmlStreamReader::StartElement:
                for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                    // An attribute with none of the four names below opens a row too; if no text
                    // follows, DoBuildSummary passes over that row because its content is blank.
                    pending();
                    const QStringView key = attribute.name();
                    const QString value = attribute.value().toString();
                    if (key.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
                        id.SetAsString(value);
                    else if (key.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
                        name.SetAsString(value);
                    else if (key.compare(QLatin1String("type"), Qt::CaseInsensitive) == 0)
                        type.SetAsString(DoProperUpperCase(value));
                    else if (key.compare(QLatin1String("user_defined_name"), Qt::CaseInsensitive) == 0)
                        userName.SetAsString(DoProperUpperCase(value));
                }
                break;
            case QXmlStreamReader::EndElement:
                // The end tag of an outer element often finds its row already posted by an inner
                // one.
                if (table.IsEditing())
                    table.Post();
                break;
            default:
                break;
            }
        }
        flushText();
        // A result cut off at MaxResultBytes ends up here as well, because its closing tags are
        // missing.
        if (reader.hasError())
            throw EXMLScanError(QStringLiteral("The result of the XML exporter cannot be read: %1 (line %2)")
                                    .arg(reader.errorString())
                                    .arg(reader.lineNumber()));
        if (table.IsEditing())
            table.Post();
    } catch (...) {
        // Drops the row that was being filled; rows posted before the error stay in the table.
        table.Cancel();
        throw;
    }
    table.First();
}

// Writes the rows of the last DoScanXML as lines ending in "\r", "Title: x" in the plain form and
// "Title: =x" in the value list. A table that is absent or closed counts as having no properties.
QString TFileTypeProcessor::DoBuildSummary(bool AValueList)
{
    const QString separator = AValueList ? QStringLiteral(": =") : QStringLiteral(": ");
    QString lines;
    if (FXMLMemDataset && FXMLMemDataset->Active()) {
        TMemTable& table = *FXMLMemDataset;
        const TMemField& content = table.FieldByName(QStringLiteral("Content"));
        const TMemField& userName = table.FieldByName(QStringLiteral("UserDefinedName"));
        const TMemField& name = table.FieldByName(QStringLiteral("Name"));
        for (table.First(); !table.Eof(); table.Next()) {
            const QString value = content.AsString();
            if (IsBlankValue(value))
                continue;
            QString line;
            QString displayName;
            // A row without a name is a property defined by the user: it is shown under its
            // display name, or under its own key when there is none. A named property without a
            // display name gives no line.
            if (IsBlankValue(name.AsString())) {
                const QString key = userName.AsString();
                if (DoFindPropertyDisplayName(key, displayName))
                    line = displayName + separator + DisplayValue(key, value);
                else if (!IsBlankValue(key))
                    line = key + separator + DisplayValue(key, value);
            } else if (DoFindPropertyDisplayName(name.AsString(), displayName)) {
                line = displayName + separator + DisplayValue(name.AsString(), value);
            }
            if (!IsBlankValue(line))
                lines += line + QLatin1Char('\r');
        }
        table.First();
    }
    if (AValueList) {
        // The value list has no heading, so the note itself becomes an entry with an empty value.
        if (lines.isEmpty())
            return NoSummary + QStringLiteral("= ");
        return lines;
    }
    QString text = SummaryHeader + QStringLiteral("\r\r");
    if (lines.isEmpty())
        text += NoSummary + QLatin1Char('\r');
    else
        text += lines + QLatin1Char('\r');
    return text;
}

// Runs the exporter, scans its XML and builds the text. A failed run is not reported by the first
// call, but the old result file was removed before the start, so ReadResultFile throws when the
// tool wrote nothing new.
QString TFileTypeProcessor::DoSummary(bool AValueList)
{
    GetFileInformation(TCommandType::TFileXMLHeader, false);
    // The file is read again as bytes, since the XML reader finds the encoding itself, while
    // FResultData holds text already decoded as UTF-8.
    DoScanXML(ReadResultFile(FLoadFile));
    const QString text = DoBuildSummary(AValueList);
    // Only the plain form replaces the stored result; after a value list FResultData still holds
    // the exporter's XML.
    if (!AValueList)
        FResultData = text;
    return text;
}

QString TFileTypeProcessor::GetSummaryXMLHeader() { return DoSummary(false); }

QString TFileTypeProcessor::_GetSummaryXMLHeader() { return DoSummary(true); }

// This and the next three methods start no tool, so the exit code and the success flag of the last
// command stay as they were.
QString TFileTypeProcessor::DoGetFileAttributes()
{
    FResultData = GetFileAttributesText(FFileName);
    return FResultData;
}

QString TFileTypeProcessor::_DoGetFileAttributes()
{
    FResultData = GetFileAttributesValues(FFileName);
    return FResultData;
}

QString TFileTypeProcessor::DoGetFileVersionInformation()
{
    FResultData = GetFileVersionText(FFileName);
    return FResultData;
}

QString TFileTypeProcessor::_DoGetFileVersionInformation()
{
    FResultData = GetFileVersionValues(FFileName);
    return FResultData;
}

QString TFileTypeProcessor::GetContentMetadata()
{
    FResultData = GetFileInformation(TCommandType::TContentMetadata, false);
    return FResultData;
}

// Returns the XML as the tool wrote it, without scanning it into the table. A failed run gives an
// empty text.
QString TFileTypeProcessor::GetFileXMLStructure() { return GetFileInformation(TCommandType::TFileXML, false); }

QString TFileTypeProcessor::GetSearchMetadata() { return GetFileInformation(TCommandType::TSearchMetadata, false); }

}  // namespace trevalo
