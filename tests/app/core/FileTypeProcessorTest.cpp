#include "app/core/FileTypeProcessor.h"

#include "app/core/Checksums.h"
#include "app/core/Folders.h"
#include "app/core/OptionSets.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace trevalo;

namespace {

const QString DoublePath = QString::fromUtf8(TREVALO_BUILD_DIR) + QStringLiteral("/tests/tooldouble/tooldouble");

// Opening with WriteOnly empties an existing file, so nothing of the former text stays behind.
bool WriteText(const QString& APath, const QByteArray& AText)
{
    QFile file(APath);
    return file.open(QIODevice::WriteOnly) && file.write(AText) == AText.size();
}

// A file that cannot be opened reads as empty, so a check for expected content fails without a
// separate test for the file.
QByteArray ReadAll(const QString& APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A tools folder whose tools are links to the test double, and a processor
// prepared for one input file.
class FileTypeProcessorTest : public ::testing::Test {
protected:
    // The order matters: links, control file and environment first, then Initialize, which looks
    // up its folders, and last the output names.
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(DoublePath).isExecutable()) << "build the tooldouble target first";
        ASSERT_TRUE(FDir.isValid());
        FTools = FDir.path() + "/tools/";
        // Only these five tools exist. The commands for exsrc, cmtdt and pdftls can be built but
        // not run.
        for (const char* tool : {"fidtp/fidtp", "xmlexp/xmlexp", "pdfexp/pdfexp", "pdfexp/imgexp", "pdfexp/htmexp"}) {
            const QString link = FTools + tool;
            // QFile::link does not create folders, so the parent has to exist first.
            QDir().mkpath(QFileInfo(link).path());
            ASSERT_TRUE(QFile::link(DoublePath, link));
        }
        FControl = FDir.path() + "/double.ctl";
        FLog = FDir.path() + "/double.log";
        // Needs both FControl and FLog, since it writes the path of the one into the other.
        Control("");
        FEnv.push_back(std::make_unique<test::TScopedEnv>("TOOLDOUBLE_CONTROL", QFile::encodeName(FControl)));
        FEnv.push_back(std::make_unique<test::TScopedEnv>("TREVALO_TOOLS_DIR", QFile::encodeName(FTools)));
        FEnv.push_back(std::make_unique<test::TScopedEnv>("XDG_DATA_HOME", QFile::encodeName(FDir.path() + "/data")));
        // Where the per-user configuration is expected, given the data folder set just above.
        FConfig = FDir.path() + "/data/Trevalo/AppData/";

        // A name no shell would take as it stands.
        FInput = FDir.path() + "/in put $(touch pwned) 'q\" ; ü.docx";
        ASSERT_TRUE(WriteText(FInput, "input bytes"));
        FOutDir = FDir.path() + "/out dir/";
        QDir().mkpath(FOutDir);
        // The words "ignored" and "/ignored/" mark arguments that must not show up in the results;
        // the output folder is set by its own call below.
        FProcessor.Initialize(FInput, "/opt/trevalo/", "ignored", "ignored", "/ignored/");
        FProcessor.SetOutputDirectory(FOutDir);
        FProcessor.SetOutputFileName("result file.pdf");
    }
    // Replaces the whole control file, so settings of an earlier call do not carry over. The log
    // path is written again each time, or LastArgv would have nothing to read.
    void Control(const QByteArray& ASettings) { ASSERT_TRUE(WriteText(FControl, "log=" + FLog.toUtf8() + "\n" + ASettings)); }
    // The argv lines the double logged for its last run.
    QStringList LastArgv()
    {
        // Each run adds a record closed by "end", so the last piece is the latest run. Without a
        // record the list is empty.
        const QStringList records = QString::fromUtf8(ReadAll(FLog)).split("end\n", Qt::SkipEmptyParts);
        QStringList argv;
        if (records.isEmpty())
            return argv;
        // A line such as "argv[1]: /a b" gives "/a b". The first "]: " is the log's own separator,
        // so the same characters inside an argument do no harm.
        for (const QString& line : records.last().split('\n'))
            if (line.startsWith("argv["))
                argv << line.mid(line.indexOf("]: ") + 3);
        return argv;
    }

    QTemporaryDir FDir;
    std::vector<std::unique_ptr<test::TScopedEnv>> FEnv;
    QString FTools;
    QString FConfig;
    QString FControl;
    QString FLog;
    QString FInput;
    QString FOutDir;
    // Declared last and so destroyed first, while the temporary folder and the environment
    // settings still stand.
    TFileTypeProcessor FProcessor;
};

}  // namespace

// Initialize alone must leave the folders known, the temporary folder created and the dataset
// open, with no command counted as successful yet.
TEST_F(FileTypeProcessorTest, InitializeFetchesFolders)
{
    EXPECT_EQ(FProcessor.FileName(), FInput);
    EXPECT_EQ(FProcessor.FileDirectory(), FDir.path() + "/");
    // There is no separate short form of a name here; the full path is given back.
    EXPECT_EQ(FProcessor.ShortFileName(), FInput);
    EXPECT_EQ(FProcessor.CmdFilesDirectory(), FTools);
    EXPECT_EQ(FProcessor.ApplicationPath(), "/opt/trevalo/");
    EXPECT_TRUE(FProcessor.TempDirectory().startsWith(FDir.path() + "/data/"));
    EXPECT_TRUE(QFileInfo(FProcessor.TempDirectory()).isDir());
    EXPECT_FALSE(FProcessor.CommandParamsSuccess());
    ASSERT_NE(FProcessor.XMLMemDataset(), nullptr);
    EXPECT_TRUE(FProcessor.XMLMemDataset()->Active());
    EXPECT_EQ(FProcessor.OutputDirectory(), FOutDir);  // not taken from Initialize
}

// Compares the argument list and the result file for the command types without running a tool. The
// types with an empty list have no command line and leave the result file as it was.
TEST_F(FileTypeProcessorTest, ArgumentVectorsOfEveryCommandType)
{
    const QString T = FTools;
    const QString C = FConfig;  // option and result files: the user's, not the program's folder
    const QString I = FInput;
    const QString O = FOutDir + "result file.pdf";
    struct TCase {
        TCommandType Type;
        QStringList Arguments;
        QString LoadFile;  // "=" : unchanged
    };
    // TFileXML and TSearchMetadata use the same tool and the same result file; only the option
    // file tells them apart, exsrcx.cfg against exsrc.cfg. The three exports clear the result
    // file, as they write to the output name instead. TPDFMultiExport is given the output name
    // alone.
    const std::vector<TCase> cases = {
        {TCommandType::TFileID, {T + "fidtp/fidtp", "-e", I}, "="},
        {TCommandType::TFileXML, {T + "exsrc/exsrc", I, C + "exsrc/exsrc.tmp", C + "exsrc/exsrcx.cfg"}, C + "exsrc/exsrc.tmp"},
        {TCommandType::TFileXMLHeader, {T + "xmlexp/xmlexp", I, C + "xmlexp/xmlexp.tmp", C + "xmlexp/xmlexp.cfg"}, C + "xmlexp/xmlexp.tmp"},
        {TCommandType::TContentMetadata, {T + "cmtdt/cmtdt", I}, "="},
        {TCommandType::TSearchMetadata, {T + "exsrc/exsrc", I, C + "exsrc/exsrc.tmp", C + "exsrc/exsrc.cfg"}, C + "exsrc/exsrc.tmp"},
        {TCommandType::TImageExport, {T + "pdfexp/imgexp", I, O, C + "pdfexp/imgexp.cfg"}, ""},
        {TCommandType::TPDFExport, {T + "pdfexp/pdfexp", I, O, C + "pdfexp/pdfexp.cfg"}, ""},
        {TCommandType::TPDFMultiExport, {T + "pdftls/bin/pdftls", O}, "="},
        {TCommandType::THTMLExport, {T + "pdfexp/htmexp", I, O, C + "pdfexp/htmexp.cfg"}, ""},
        {TCommandType::TFileDetails, {}, "="},
        {TCommandType::TPDFSplitFile, {}, "="},
        {TCommandType::TPDFExtractText, {}, "="},
        {TCommandType::TPDFExtractImages, {}, "="},
        {TCommandType::TPDFEncrypt, {}, "="},
        {TCommandType::TPDFDecrypt, {}, "="},
        {TCommandType::TPDFMergeImagesToPDF, {}, "="},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Type));
        // Building only: types 10 to 15 are never run, the others are built by the
        // information call, which runs just TFileID to TSearchMetadata.
        FProcessor.GetFileInformation(TCommandType::TFileXMLHeader, false);  // sets a result file
        // The XML header call has just set a result file, so "unchanged" differs from "cleared" in
        // every case, whatever the case before it left.
        const QString before = FProcessor.LoadFile();
        FProcessor.GetFileInformation(c.Type, false);
        EXPECT_EQ(FProcessor.CommandArguments(), c.Arguments);
        EXPECT_EQ(FProcessor.LoadFile(), c.LoadFile == "=" ? before : c.LoadFile);
        // The text form and the list agree on whether there is a command at all.
        EXPECT_EQ(FProcessor.CommandParams().isEmpty(), c.Arguments.isEmpty());
    }
    FProcessor.GetFileInformation(TCommandType::THTMLExport, false);
    // In the text form only the input and output names are quoted, not the tool or the option
    // file.
    EXPECT_EQ(FProcessor.CommandParams(),
              T + "pdfexp/htmexp \"" + I + "\" \"" + O + "\" " + C + "pdfexp/htmexp.cfg");
    EXPECT_FALSE(QFile::exists(FDir.path() + "/pwned"));
}

// The option sets write their files into the per-user configuration folder,
// and the processor hands exactly those files to the tools.
TEST_F(FileTypeProcessorTest, ToolsGetTheOptionFilesTheOptionSetsWrite)
{
    TdmCommonData data;
    // Set before the resets, since these write the option files into this folder.
    data.FCommonCMDFilesPath = GetConfigFolder();
    data.DoResetImageOptions();
    data.DoResetPDFOptions();
    data.DoResetHTMLOptions();
    const struct {
        TCommandType Type;
        TOptionSet Set;
        const char* Tool;
    } cases[] = {
        {TCommandType::TImageExport, TOptionSet::Image, "imgexp"},
        {TCommandType::TPDFExport, TOptionSet::PDF, "pdfexp"},
        {TCommandType::THTMLExport, TOptionSet::HTML, "htmexp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tool);
        FProcessor.SetOutputFileName(QString("a.") + c.Tool);
        ASSERT_TRUE(FProcessor.DoFileConversion(c.Type, false));
        // The list holds the tool, the input, the output and then the options, so index 3 is the
        // option file. value() gives an empty string if the list is shorter, so the test fails
        // without reading past the end.
        const QString options = LastArgv().value(3);
        EXPECT_EQ(options, GetConfigFolder() + TdmCommonData::OptionFileName(c.Set));
        EXPECT_TRUE(options.startsWith(FDir.path() + "/data/Trevalo/")) << options.toStdString();
        // Reading the start of the file shows that the option set really wrote it, and that each
        // tool gets a file of its own kind.
        EXPECT_TRUE(ReadAll(options).startsWith(c.Set == TOptionSet::Image ? "dbfittopage " : "outputid "));
    }
    // The option files must not land beside the tools, a folder the user may not be able to write
    // to.
    EXPECT_TRUE(QDir(FTools + "pdfexp").entryList({"*.cfg", "*.bfg"}, QDir::Files).isEmpty());
}

// One processor does all three conversions in turn, so nothing of one command may leak into the
// next.
TEST_F(FileTypeProcessorTest, ConversionsRunTheRightToolWithTheNamesIntact)
{
    // Magic is the start of the file expected from each tool. In "\x89PNG" the escape ends before
    // the P, which is no hexadecimal digit.
    struct TCase {
        TCommandType Type;
        const char* Tool;
        const char* Output;
        QByteArray Magic;
    } cases[] = {
        {TCommandType::TPDFExport, "pdfexp", "a.pdf", "%PDF-"},
        {TCommandType::TImageExport, "imgexp", "a.png", "\x89PNG"},
        {TCommandType::THTMLExport, "htmexp", "a.htm", "<html>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Tool);
        FProcessor.SetOutputFileName(c.Output);
        EXPECT_TRUE(FProcessor.DoFileConversion(c.Type, false));
        EXPECT_TRUE(FProcessor.CommandParamsSuccess());
        EXPECT_EQ(FProcessor.LastExitCode(), 0);
        EXPECT_TRUE(ReadAll(FOutDir + c.Output).startsWith(c.Magic));
        // The input name holds spaces, quotes and a dollar sign. It has to arrive as one argument,
        // unchanged, which shows that no shell splits or expands it.
        EXPECT_EQ(LastArgv(), (QStringList{FTools + "pdfexp/" + c.Tool, FInput, FOutDir + c.Output,
                                           FConfig + "pdfexp/" + c.Tool + ".cfg"}));
    }
    EXPECT_FALSE(QFile::exists(FDir.path() + "/pwned"));
}

// Success takes both an exit code of 0 and a freshly written output; either one alone is a
// failure. The exit code is kept in each case.
TEST_F(FileTypeProcessorTest, ConversionNeedsExitZeroAndItsOutput)
{
    // The last case writes 300000 bytes to stderr, more than a Linux pipe holds by default (64
    // KiB). A tool whose stderr nobody reads would hang there.
    struct TCase {
        const char* Name;
        QByteArray Control;
        bool Ok;
        int ExitCode;
    } cases[] = {
        {"exit 0, output written", "", true, 0},
        {"exit 3, output written", "exit=3\n", false, 3},
        {"exit 0, nothing written", "write=0\n", false, 0},
        {"exit 1, nothing written", "write=0\nexit=1\n", false, 1},
        {"stderr flooded", "stderr_bytes=300000\n", true, 0},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Control(c.Control);
        FProcessor.SetOutputFileName(QString("out%1.pdf").arg(n++));
        // The outcome must not depend on whether the tool's output is captured.
        for (bool capture : {false, true}) {
            // Both runs use the same name, so the output of the first is removed before the
            // second.
            QFile::remove(FOutDir + FProcessor.OutputFileName());
            EXPECT_EQ(FProcessor.DoFileConversion(TCommandType::TPDFExport, capture), c.Ok) << capture;
            EXPECT_EQ(FProcessor.LastExitCode(), c.ExitCode) << capture;
        }
    }

    // An output left from before that the tool does not write again is not its output.
    Control("write=0\n");
    FProcessor.SetOutputFileName("stale.pdf");
    ASSERT_TRUE(WriteText(FOutDir + "stale.pdf", "old"));
    // The exit code is 0 and a file is there, yet the conversion fails, because the file is not
    // from this run.
    EXPECT_FALSE(FProcessor.DoFileConversion(TCommandType::TPDFExport, false));
    // The failed conversion leaves the older file's content alone.
    EXPECT_EQ(ReadAll(FOutDir + "stale.pdf"), "old");
}

// A tool that cannot be started is an ordinary failure: calls give false or an empty text. Only
// the XML summary throws, as it has no document to scan.
TEST_F(FileTypeProcessorTest, MissingTools)
{
    // Removes the links, not the program they point to, so other tests can still use it.
    QDir(FTools + "pdfexp").removeRecursively();
    QFile::remove(FTools + "fidtp/fidtp");
    QFile::remove(FTools + "xmlexp/xmlexp");

    EXPECT_FALSE(FProcessor.DoFileConversion(TCommandType::TPDFExport, false));
    EXPECT_FALSE(FProcessor.CommandParamsSuccess());
    // -1 stands for a tool that never ran, as against the code of one that ran and failed.
    EXPECT_EQ(FProcessor.LastExitCode(), -1);
    EXPECT_TRUE(FProcessor.ResultData().isEmpty());
    EXPECT_FALSE(FProcessor.DoFileConversion(TCommandType::TPDFMultiExport, false));  // never installed

    // Values that no tool gives, so any write to them shows.
    QString name = "kept";
    QString idText = "kept";
    int16_t id = 7;
    EXPECT_FALSE(FProcessor.GetFileTypeInformation(name, idText, id, true));
    EXPECT_EQ(name, "kept");  // no output: nothing parsed
    EXPECT_EQ(id, 7);
    EXPECT_TRUE(FProcessor.GetFileInformation(TCommandType::TFileID, true).isEmpty());
    EXPECT_TRUE(FProcessor.GetContentMetadata().isEmpty());
    EXPECT_THROW(FProcessor.GetSummaryXMLHeader(), EXMLScanError);

    // A tool file that cannot be run is the same as a missing one.
    QDir().mkpath(FTools + "fidtp");
    // The file is created without execute permission, so it exists but cannot be started.
    ASSERT_TRUE(WriteText(FTools + "fidtp/fidtp", "not a program"));
    EXPECT_TRUE(FProcessor.GetFileInformation(TCommandType::TFileID, true).isEmpty());
    EXPECT_FALSE(FProcessor.CommandParamsSuccess());
}

// Takes the identification through the tool step by step: plain and labelled texts, the two label
// forms, and then output that is unusable, comes with a failing exit code or is empty.
TEST_F(FileTypeProcessorTest, IdentificationThroughTheTool)
{
    QString name;
    QString idText = "unchanged";
    int16_t id = 0;
    // With no settings in the control file the double answers 1557 and "Adobe PDF". The last
    // argument false asks for the bare name and leaves the ID text untouched.
    ASSERT_TRUE(FProcessor.GetFileTypeInformation(name, idText, id, false));
    EXPECT_EQ(id, 1557);
    EXPECT_EQ(name, "Adobe PDF");
    EXPECT_EQ(idText, "unchanged");
    EXPECT_EQ(FProcessor.FileID(), 1557);
    EXPECT_EQ(FProcessor.FileStringID(), "Adobe PDF");
    EXPECT_EQ(FProcessor.FileDisplayEngineID(), TDisplayEngineType::TDPDFFile);
    EXPECT_EQ(FProcessor.FileDisplayEngine(), "PDF");
    EXPECT_EQ(LastArgv(), (QStringList{FTools + "fidtp/fidtp", "-e", FInput}));
    EXPECT_EQ(FProcessor.LastExitCode(), 0);

    // Worked out independently of the processor, to compare with the checksums it puts into the
    // text.
    const QString md5 = GetFileMD5(FInput);
    const QString crc = QString::number(GetFileCRC32(FInput));
    Control("id=1000\nname=Microsoft Word 2007\n");
    // With true the name becomes a block of labelled lines, parted by a single carriage return,
    // with the display engine and both checksums added.
    ASSERT_TRUE(FProcessor.GetFileTypeInformation(name, idText, id, true));
    EXPECT_EQ(idText, "File Unique Identifier: 1000");
    EXPECT_EQ(name, "Application Name: Microsoft Word 2007\rDisplay Engine: Word Processor\rMD5 Checksum: " + md5 +
                        "\rCRC-32 Hash-Code: " + crc);
    EXPECT_EQ(FProcessor.FileMD5(), md5);
    EXPECT_EQ(FProcessor.FileCRC32HashCode(), crc);

    // The call with the underscore differs in the "=" after each label, as the values forms of
    // other texts do.
    ASSERT_TRUE(FProcessor._GetFileTypeInformation(name, idText, id, true));
    EXPECT_EQ(idText, "File Unique Identifier: =1000");
    EXPECT_TRUE(name.startsWith("Application Name: =Microsoft Word 2007\rDisplay Engine: =Word Processor\r"));

    // What the parse found is handed back also when identification fails.
    Control("stdout=File : x - ID : abcd - name:  Adobe PDF\n");
    // "abcd" is no number, so the ID becomes -1, but the name after its marker is still read.
    EXPECT_FALSE(FProcessor.GetFileTypeInformation(name, idText, id, false));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(FProcessor.FileID(), -1);
    EXPECT_EQ(name, "Adobe PDF");

    // A tool that fails still has its output parsed; its exit code is kept.
    Control("exit=2\nid=4001\n");
    // The result comes from the output alone; the exit code of 2 does not turn it into a failure,
    // unlike in a conversion.
    EXPECT_TRUE(FProcessor.GetFileTypeInformation(name, idText, id, false));
    EXPECT_EQ(FProcessor.LastExitCode(), 2);
    EXPECT_EQ(FProcessor.FileDisplayEngineID(), TDisplayEngineType::TDHexFile);

    Control("stdout=\n");
    // With no text to parse there is no identification, although the tool itself ran.
    EXPECT_FALSE(FProcessor.GetFileTypeInformation(name, idText, id, false));
}

// The tool repeats the file name before its findings, and this name holds both markers. A search
// from the start of the output would find 1000 and "Evil.txt" instead of the real values.
TEST_F(FileTypeProcessorTest, FileNameHoldingTheMarkersDoesNotFoolTheParse)
{
    const QString tricky = FDir.path() + "/x - ID : 1000 - File type name: Evil.txt";
    ASSERT_TRUE(WriteText(tricky, "text"));
    // Initialize can be called again on the same processor to move it to another file.
    FProcessor.Initialize(tricky, "/opt/trevalo/", "", "", "");
    Control("id=2010\nname=HTML page\n");
    QString name;
    QString idText;
    int16_t id = 0;
    ASSERT_TRUE(FProcessor.GetFileTypeInformation(name, idText, id, false));
    EXPECT_EQ(id, 2010);
    EXPECT_EQ(name, "HTML page");
    EXPECT_EQ(FProcessor.FileDisplayEngine(), "HTML/XML");
}

// The parse passes over "File : " and the echoed name, then looks for "ID : " and "name: ". The ID
// and the name are handed back also when the call fails; it succeeds only with a numeric ID and a
// name that is not blank.
TEST(FileTypeProcessorParse, IdentificationOutput)
{
    // Four characters are read as the ID: "12345" gives 1234, while "12 - name" gives "12 -",
    // which is no number, so -1. A blank name fails the call even with a good ID, as in the case
    // that ends in a line break.
    struct TCase {
        const char* Output;
        const char* Echoed;
        bool Ok;
        int Id;
        const char* Name;
    } cases[] = {
        {"File : /a.pdf - ID : 1557 - File type name:  Adobe PDF", "/a.pdf", true, 1557, "Adobe PDF"},
        // one character after "name: " is skipped
        {"File : /a - ID : 1000 - File type name: XWord", "/a", true, 1000, "Word"},
        {"File : /a - ID : 12345 - name:  N", "/a", true, 1234, "N"},
        {"File : /a - ID : 12 - name:  N", "/a", false, -1, "N"},
        {"File : /a - ID : abcd - name:  N", "/a", false, -1, "N"},
        {"File : /a - ID : 1000 - name:  \r\n ", "/a", false, 1000, ""},
        {"File : /a", "/a", false, -1, ""},
        {"File : /a - ID : 1000", "/a", false, 1000, ""},
        {"garbage", "", false, -1, ""},
        // markers inside the echoed name are passed over
        {"File : /name: Bad - ID : 9999 - ID : 2000 - name:  Good", "/name: Bad - ID : 9999", true, 2000, "Good"},
        // a tool that prints the name differently: searched after "File : "
        {"File : other - ID : 1400 - name:  Sheet", "/a", true, 1400, "Sheet"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Output);
        // Starts at 0, a value none of the cases expects, so an ID that was never written shows.
        int32_t id = 0;
        QString name;
        EXPECT_EQ(TFileTypeProcessor::ParseIdentification(c.Output, c.Echoed, id, name), c.Ok);
        EXPECT_EQ(id, c.Id);
        EXPECT_EQ(name, c.Name);
    }
}

// The cases sit mostly at both ends of a range and just past it, where an error of one would show:
// 1356 is a database, 1357 has no engine.
TEST(FileTypeProcessorParse, DisplayEngineRanges)
{
    using T = TDisplayEngineType;
    // Two single IDs lie inside wider ranges: 1557 is PDF within the graphics from 1500 to 1649,
    // and 4001 is hexadecimal within the text files from 4000 to 4005. Their neighbours are listed
    // to show that the ranges go on after them. Several types share one display name.
    struct TCase {
        int Id;
        T Type;
        const char* Name;
    } cases[] = {
        {-1, T::TDNoEngine, "No Display Engine Loaded"},     {999, T::TDNoEngine, "No Display Engine Loaded"},
        {1000, T::TDWordProcessors, "Word Processor"},       {1199, T::TDWordProcessors, "Word Processor"},
        {1200, T::TDDatabaseSoftware, "Database"},           {1356, T::TDDatabaseSoftware, "Database"},
        {1357, T::TDNoEngine, "No Display Engine Loaded"},   {1400, T::TDSpreadsheets, "Spreadsheet"},
        {1483, T::TDSpreadsheets, "Spreadsheet"},            {1484, T::TDNoEngine, "No Display Engine Loaded"},
        {1500, T::TDGraphicFiles, "Extended Graphics"},      {1556, T::TDGraphicFiles, "Extended Graphics"},
        {1557, T::TDPDFFile, "PDF"},                         {1558, T::TDGraphicFiles, "Extended Graphics"},
        {1649, T::TDGraphicFiles, "Extended Graphics"},      {1650, T::TDOtherTypes, "Unknown Display Engine"},
        {1655, T::TDOtherTypes, "Unknown Display Engine"},   {1700, T::TDMultimedia, "Multimedia"},
        {1728, T::TDMultimedia, "Multimedia"},               {1800, T::TDSpecialFiles, "Compressed and Special Archives"},
        {1828, T::TDSpecialFiles, "Compressed and Special Archives"},
        {1999, T::TDTestApplications, "Unknown Display Engine"},
        {2000, T::TDXMLDocTypeHTML, "HTML/XML"},             {2017, T::TDXMLDocTypeHTML, "HTML/XML"},
        {2018, T::TDNoEngine, "No Display Engine Loaded"},   {2030, T::TDXMLFlexionDocs, "HTML/XML"},
        {2099, T::TDXMLFlexionDocs, "HTML/XML"},             {2200, T::TDNewGraphiFiles, "Extended Graphics"},
        {2229, T::TDNewGraphiFiles, "Extended Graphics"},    {2230, T::TDNoEngine, "No Display Engine Loaded"},
        {3000, T::TDInternalIDS, "Unknown Display Engine"},  {4000, T::TDTextAscFile, "Text Files"},
        {4001, T::TDHexFile, "Hexadecimal"},                 {4002, T::TDTextAscFile, "Text Files"},
        {4005, T::TDTextAscFile, "Text Files"},              {4006, T::TDNonStandardFiles, "Unknown Display Engine"},
        {4014, T::TDNonStandardFiles, "Unknown Display Engine"}, {4015, T::TDBIDI, "Unknown Display Engine"},
        {4750, T::TDBIDI, "Unknown Display Engine"},         {4751, T::TDNoEngine, "No Display Engine Loaded"},
        {5000, T::TDInternalVectorBitmap, "Extended Graphics"}, {5015, T::TDInternalVectorBitmap, "Extended Graphics"},
        {5016, T::TDNoEngine, "No Display Engine Loaded"},   {5100, T::TDOCRTextFiles, "Text Files"},
        {5200, T::TDOCRTextFiles, "Text Files"},             {6000, T::TDOIInterface, "Unknown Display Engine"},
        {6009, T::TDOIInterface, "Unknown Display Engine"},  {6010, T::TDNoEngine, "No Display Engine Loaded"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(GetDisplayEngineTypeOf(c.Id), c.Type) << c.Id;
        EXPECT_EQ(GetDisplayEngineName(c.Type), c.Name) << c.Id;
    }
    // None of the IDs above leads to this type, so its name is checked by itself.
    EXPECT_EQ(GetDisplayEngineName(T::TDWritersToolkit), "Word Processor");
}

TEST(FileTypeProcessorParse, ProperUpperCaseAndQuotes)
{
    EXPECT_EQ(TFileTypeProcessor::DoProperUpperCase("user_defined_name"), "User Defined Name");
    // Letters after the first of a word become lower case, so capitals inside a name are lost.
    EXPECT_EQ(TFileTypeProcessor::DoProperUpperCase("PDFVersion"), "Pdfversion");
    EXPECT_EQ(TFileTypeProcessor::DoProperUpperCase(""), "");
    // An underscore turns into a space. The space before it stays, which leaves two in a row, and
    // the letter after it starts a new word.
    EXPECT_EQ(TFileTypeProcessor::DoProperUpperCase("a 1b _c"), "A 1b  C");
    // Only plain ASCII letters are raised: the accented first letter stays as it is, while the x
    // after the underscore becomes X.
    EXPECT_EQ(TFileTypeProcessor::DoProperUpperCase(QString::fromUtf8("élan_x")), QString::fromUtf8("élan X"));
    EXPECT_EQ(TFileTypeProcessor::SurroundDoubleQuote("a b"), "\"a b\"");
    EXPECT_EQ(TFileTypeProcessor::SurroundSingleQuote("a"), "'a'");
}

// Scans a small document into the dataset, checks the stored records and then the lines built from
// them. The scan stores every entry; which of them are shown, and how, is decided when the summary
// is built.
TEST(FileTypeProcessorSummary, RecordsAndLines)
{
    // Works without Initialize: scanning and building need no folders and no input file.
    TFileTypeProcessor processor;
    processor.DoScanXML(
        "<?xml version=\"1.0\"?>\n"
        "<summary>\n"
        "  <p id=\"1\" name=\"title\" type=\"STRING_VALUE\">  My\r\n Title  </p>\n"
        "  <p id=\"2\" name=\"security\">1</p>\n"
        "  <p id=\"3\" name=\"page_count\">0</p>\n"
        "  <p id=\"4\" name=\"unknown_key\">dropped</p>\n"
        "  <p id=\"5\" user_defined_name=\"my_own_field\">yes</p>\n"
        "  <p id=\"6\" user_defined_name=\"Security\">y</p>\n"
        "  <p id=\"7\" name=\"author\"></p>\n"
        "  <p id=\"8\" name=\"subject\"><![CDATA[ ]]></p>\n"
        "  <p id=\"9\" name=\"keywords\">a &amp; b</p>\n"
        "</summary>\n");
    TMemTable& table = *processor.XMLMemDataset();
    // All nine entries become records, also the unknown key and the empty ones. The unknown key is
    // dropped only when the lines are built.
    EXPECT_EQ(table.RecordCount(), 9);
    ASSERT_TRUE(table.Locate("ID", "1"));
    // Types go through the same change of case as names: STRING_VALUE becomes "String Value".
    EXPECT_EQ(table.FieldByName("Type").AsString(), "String Value");
    // Line breaks and runs of spaces become one space, and both ends are trimmed.
    EXPECT_EQ(table.FieldByName("Content").AsString(), "My Title");
    ASSERT_TRUE(table.Locate("ID", "5"));
    EXPECT_EQ(table.FieldByName("UserDefinedName").AsString(), "My Own Field");
    ASSERT_TRUE(table.Locate("ID", "8"));
    // Content of nothing but a blank is stored as this text, whereas an element without any
    // content, as below, leaves the field null.
    EXPECT_EQ(table.FieldByName("Content").AsString(), "(Empty / Null)");
    ASSERT_TRUE(table.Locate("ID", "7"));
    EXPECT_TRUE(table.FieldByName("Content").IsNull());

    // Lines come in the order of Name (records without a name first), values
    // mapped as the rules say.
    const QString text = processor.DoBuildSummary(false);
    const QStringList lines = text.split('\r');
    EXPECT_EQ(lines.first(), "-- File / Document Summary Information --");
    // Skips the heading and the empty line after it.
    const QStringList body = lines.mid(2);
    ASSERT_GE(body.size(), 6);
    EXPECT_TRUE(body.contains("My Own Field: Yes"));
    // This entry is a user's own field that happens to be called "Security". Its "y" stays as
    // written, while the built-in "security" with the value 1 is shown as True further down.
    EXPECT_TRUE(body.contains("Security: y"));
    // A zero stays a number here; the change to True or False does not touch a page count.
    EXPECT_TRUE(body.contains("Page Count: 0"));
    EXPECT_TRUE(body.contains("Security: True"));
    EXPECT_TRUE(body.contains("Title: My Title"));
    // The label comes from a table and is not derived from the key, which would give "Keywords".
    EXPECT_TRUE(body.contains("Key Words: a & b"));
    EXPECT_FALSE(text.contains("dropped"));
    EXPECT_LT(body.indexOf("Security: y"), body.indexOf("Key Words: a & b"));   // no name sorts first
    // Sorting goes by the stored name, so "page_count" comes before "title".
    EXPECT_LT(body.indexOf("Page Count: 0"), body.indexOf("Title: My Title"));
    EXPECT_TRUE(text.endsWith("\r\r"));

    // The values form starts directly with the lines, without the heading.
    const QString values = processor.DoBuildSummary(true);
    EXPECT_TRUE(values.contains("Title: =My Title\r"));
    EXPECT_FALSE(values.startsWith("--"));

    // A new scan replaces the records of the one before; otherwise "My Title" would still be in
    // the text. With only an unknown key left there is nothing to show.
    processor.DoScanXML("<summary><p name=\"unknown_key\">x</p></summary>");
    EXPECT_EQ(processor.DoBuildSummary(true), "( No Document Summary Information Found )= ");
    // The message has a different ending in each form: "= " among the values, a carriage return in
    // the text.
    EXPECT_EQ(processor.DoBuildSummary(false),
              "-- File / Document Summary Information --\r\r( No Document Summary Information Found )\r");
}

// Each of these inputs must end in EXMLScanError, and the processor must stay usable for the next
// one, since all of them go through the same object.
TEST(FileTypeProcessorSummary, HostileOrBrokenXML)
{
    TFileTypeProcessor processor;
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.txt");
    ASSERT_TRUE(WriteText(secret, "TOPSECRET"));
    // The first case points an entity at a local file, whose text must not reach the dataset. The
    // second nests entities: b is six times ten letters and is used three times, only 180
    // characters, and is refused all the same. The others are an undeclared entity, a document cut
    // short, plain text and empty input.
    const QByteArray cases[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY x SYSTEM \"file://" + secret.toUtf8() +
            "\">]><s><p name=\"title\">&x;</p></s>",
        "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
        "<s><p name=\"title\">&b;&b;&b;</p></s>",
        "<s><p name=\"title\">&undeclared;</p></s>",
        "<s><p name=\"title\">cut",
        "not xml at all",
        "",
    };
    for (const QByteArray& xml : cases) {
        SCOPED_TRACE(xml.toStdString());
        EXPECT_THROW(processor.DoScanXML(xml), EXMLScanError);
        // The exception may come in the middle of a record. The dataset must not be left in edit
        // mode by it.
        EXPECT_FALSE(processor.IsMemDatasetInEdit());
        // Looks through whatever records remain after the failed scan; there may be none, and then
        // the loop does nothing.
        for (processor.XMLMemDataset()->First(); !processor.XMLMemDataset()->Eof(); processor.XMLMemDataset()->Next())
            EXPECT_FALSE(processor.XMLMemDataset()->FieldByName("Content").AsString().contains("TOPSECRET"));
    }
}

// The tool writes its result to a file, which the processor then scans and turns into the summary,
// so this covers the whole path from command to text.
TEST_F(FileTypeProcessorTest, SummaryThroughTheXMLExporter)
{
    const QString text = FProcessor.GetSummaryXMLHeader();
    EXPECT_EQ(text, "-- File / Document Summary Information --\r\rPage Count: 1\rTitle: Tool Double\r\r");
    // The text is both returned and kept as the result data.
    EXPECT_EQ(FProcessor.ResultData(), text);
    // The result file and the option file both lie in the user's configuration folder.
    EXPECT_EQ(LastArgv(), (QStringList{FTools + "xmlexp/xmlexp", FInput, FConfig + "xmlexp/xmlexp.tmp",
                                       FConfig + "xmlexp/xmlexp.cfg"}));
    // Nothing is written into the program's tools folder.
    EXPECT_FALSE(QFile::exists(FTools + "xmlexp/xmlexp.tmp"));
    // Apart from the "=", this form lacks the heading and the empty line at the end.
    EXPECT_EQ(FProcessor._GetSummaryXMLHeader(), "Page Count: =1\rTitle: =Tool Double\r");

    // A result left by an earlier run is removed before the tool runs again.
    Control("write=0\n");
    // The tool ends normally but leaves no file. An old result still lying there would be scanned
    // and returned as if it were new.
    EXPECT_THROW(FProcessor.GetSummaryXMLHeader(), EXMLScanError);
    Control("content=<broken\n");
    // The file is written this time, but its content is no complete document; the caller gets the
    // same exception.
    EXPECT_THROW(FProcessor.GetSummaryXMLHeader(), EXMLScanError);
}

TEST_F(FileTypeProcessorTest, CapturedOutputAndChecksums)
{
    // The control file receives a backslash and an n, because a real line break would end the
    // setting. The double prints them as line breaks, and the captured text comes back without the
    // white space around it.
    Control("stdout=  \\n line one\\n  \n");
    EXPECT_EQ(FProcessor.GetFileInformation(TCommandType::TFileID, true), "line one");
    EXPECT_TRUE(FProcessor.CommandParamsSuccess());

    // Large output on both streams neither blocks nor is lost.
    Control("stdout=x\nstdout_bytes=200000\nstderr_bytes=200000\n");
    // Each stream carries far more than a pipe's usual 64 KiB, so both have to be read while the
    // tool runs. Reading one to its end before the other could leave the tool and the processor
    // waiting for each other.
    const QString big = FProcessor.GetFileInformation(TCommandType::TFileID, true);
    // The double fills its output with the letter O; counting these shows that none is lost, and
    // the leading x does not disturb the count.
    EXPECT_EQ(big.count('O'), 200000);

    EXPECT_EQ(FProcessor.GetFileMD5CheckSum(), GetFileMD5(FInput));
    EXPECT_EQ(FProcessor.GetFileCRC32HashCode(), QString::number(GetFileCRC32(FInput)));
    // Kept to show that the failed call below does not overwrite the last good checksum.
    const QString md5 = FProcessor.FileMD5();
    FProcessor.Initialize(FDir.path() + "/absent.bin", "", "", "", "");
    // For a file that cannot be read the MD5 call returns a message naming the file in place of a
    // checksum, so the caller cannot tell failure by an exception.
    const QString message = FProcessor.GetFileMD5CheckSum();
    EXPECT_TRUE(message.contains("absent.bin"));
    EXPECT_EQ(FProcessor.FileMD5(), md5);
    // The CRC call handles the same missing file differently: it throws.
    EXPECT_THROW(FProcessor.GetFileCRC32HashCode(), EChecksum);
}
