// Measuring tool for the batch "one PDF from all files", driven by
// batch-merge-bench.sh.
//
//   BatchMergeTool batch LIST OUT_FOLDER NAME [TIMES [ROWS]]
//       The application core without a window: the paths of LIST (one a
//       line) are added to a file list (each file identified, checksummed
//       and probed as the window adds it), then the batch runs "one PDF from
//       all files" with input PDFs taken as they are (the converter is not
//       started for them) into OUT_FOLDER/NAME.pdf. The time covers both, as
//       a user's adding and running do. ROWS, when given, gets the fields of
//       every row after the run, to compare two builds.
//   BatchMergeTool engine LIST OUT [TIMES]
//       The engine's MergeFileList over the same paths.
//
// Both print the seconds the work took inside the process (adding and the run
// apart) and append them to TIMES when given; the exit status is 0 only when
// the combined file was written.
#include "app/core/BatchRun.h"
#include "app/core/FileList.h"
#include "pdf/engine/TZembra.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <chrono>
#include <cstdio>

using namespace trevalo;

namespace {

QStringList ReadList(const QString& AFile)
{
    QFile file(AFile);
    QStringList paths;
    if (!file.open(QIODevice::ReadOnly))
        return paths;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            paths << QString::fromUtf8(line);
    return paths;
}

void AppendLine(const QString& AFile, const QByteArray& ALine)
{
    QFile file(AFile);
    if (!AFile.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(ALine + '\n');
}

double Seconds(std::chrono::steady_clock::time_point AFrom)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - AFrom).count();
}

void WriteRows(const TFileList& AList, const QString& AFile)
{
    static const char* const Fields[] = {"FULL_PATH", "FILE_ID", "FILE_DISPLAY_ENGINE", "MD5_HASH",
                                         "PASSWORD_PROTECTED", "CONVERTED", "CONVERTED_FILE_NAME",
                                         "OUTPUT_FILE_ID", "OUTPUT_FILE_DISPLAY_ENGINE", "LAST_ERROR"};
    QFile file(AFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QTextStream out(&file);
    const TMemTable& table = AList.QmFiles();
    for (int row = 0; row < table.RecordCount(); ++row) {
        QStringList cells;
        for (const char* name : Fields) {
            const QVariant value = table.RecordValue(row, table.FieldByName(QString::fromLatin1(name)).Index());
            cells << (value.isNull() ? QStringLiteral("<null>") : value.toString());
        }
        out << cells.join(QLatin1Char('\t')) << '\n';
    }
}

int RunBatch(const QStringList& APaths, const QString& AOutFolder, const QString& AName, const QString& ATimes,
             const QString& ARows)
{
    const auto start = std::chrono::steady_clock::now();
    TFileList list;
    list.ApplicationPath = QCoreApplication::applicationDirPath();
    list.DoAddFilesToList(APaths.join(QLatin1Char('\n')));
    const double added = Seconds(start);

    TBatchRun run(list);
    run.Settings.FGlobalCommandType = TCommandType::TPDFMultiExport;
    run.Settings.DoNotConvertPDFFiles = true;
    run.Settings.OutputFolder = AOutFolder;
    run.Settings.MergedOutputFileName = AName;
    run.Settings.ApplicationPath = list.ApplicationPath;
    QString message;
    run.OnMessage = [&](const QString&, const QString& AText) { message = AText; };
    if (!run.btnExecuteOperationClick()) {
        std::fprintf(stderr, "the run did not start: %s\n", qPrintable(message));
        return 1;
    }
    run.WaitForFinished();
    const double total = Seconds(start);
    std::printf("rows %d converted %d failed %d merged %d error %d add %.4f run %.4f seconds %.4f\n",
                static_cast<int>(APaths.size()), run.FConvertedCount, run.FFailedCount, run.FMergeSuccess ? 1 : 0,
                run.FMergeErrorCode, added, total - added, total);
    AppendLine(ATimes, QStringLiteral("batch-add %1\nbatch-run %2\nbatch %3")
                           .arg(added, 0, 'f', 4)
                           .arg(total - added, 0, 'f', 4)
                           .arg(total, 0, 'f', 4)
                           .toUtf8());
    if (!ARows.isEmpty())
        WriteRows(list, ARows);
    if (!message.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(message));
    return run.FMergeSuccess && run.FFailedCount == 0 ? 0 : 1;
}

int RunEngine(const QStringList& APaths, const QString& AOut, const QString& ATimes)
{
    const auto start = std::chrono::steady_clock::now();
    zembra::TZembra engine;
    for (const QString& path : APaths)
        engine.AddToFileList(u"LIST", path.toStdU16String());
    const int32_t result = engine.MergeFileList(u"LIST", AOut.toStdU16String());
    const double seconds = Seconds(start);
    std::printf("result %d error %d seconds %.4f\n", result, engine.LastErrorCode(), seconds);
    AppendLine(ATimes, "engine " + QByteArray::number(seconds, 'f', 4));
    return result > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto arg = [&](int AIndex) { return AIndex < args.size() ? args[AIndex] : QString(); };
    if (args.size() >= 5 && args.size() <= 7 && args[1] == QLatin1String("batch"))
        return RunBatch(ReadList(args[2]), args[3], args[4], arg(5), arg(6));
    if (args.size() >= 4 && args.size() <= 5 && args[1] == QLatin1String("engine"))
        return RunEngine(ReadList(args[2]), args[3], arg(4));
    std::fprintf(stderr, "usage: BatchMergeTool batch LIST OUT_FOLDER NAME [TIMES [ROWS]] | engine LIST OUT [TIMES]\n");
    return 2;
}
