// Every PDF tool over every file of the qpdf corpus, as it is and with 14 bytes
// of junk before its header. Each call either answers true with outputs that
// pass `qpdf --check` and hold the pages they should, or answers false with an
// error code and leaves its target byte for byte as it was: an output file (or
// a split folder) that existed before, or the input itself for the in-place
// operations. Inputs of the other operations stay unchanged, and no working
// file stays behind. The tools run one after another (they share one error
// code); the qpdf checks of their outputs run beside them on a few threads.
//
// A failure lists every case as file:operation: what went wrong.
#include "app/core/Folders.h"
#include "app/core/PDFTools.h"

#include "app/core/TestSupport.h"
#include "peer/CorpusSupport.h"
#include "support/TestCorpus.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace trevalo;

namespace {

namespace fs = std::filesystem;

enum class TOp {
    Encrypt,
    EncryptInPlace,
    Decrypt,
    DecryptInPlace,
    Extract,
    ExtractProtected,
    Split,
    SplitProtected,
    Merge,
    MergeProtected,
};

const char* OpName(TOp AOp)
{
    switch (AOp) {
    case TOp::Encrypt: return "Encrypt";
    case TOp::EncryptInPlace: return "EncryptInPlace";
    case TOp::Decrypt: return "Decrypt";
    case TOp::DecryptInPlace: return "DecryptInPlace";
    case TOp::Extract: return "Extract";
    case TOp::ExtractProtected: return "ExtractProtected";
    case TOp::Split: return "Split";
    case TOp::SplitProtected: return "SplitProtected";
    case TOp::Merge: return "Merge";
    case TOp::MergeProtected: return "MergeProtected";
    }
    return "?";
}

const char kJunk[] = "junk/before:\r\n";  // 14 bytes, no "%PDF-" among them
const QString kOwner = QStringLiteral("own3r-Pw");
const QString kUser = QStringLiteral("us3r-Pw");
const std::string kEarlier = "This file was here before the tool ran.\n";

std::string S(const QString& AText)
{
    return AText.toStdString();
}

QString Q(const std::string& AText)
{
    return QString::fromStdString(AText);
}

std::string ReadBytes(const QString& APath)
{
    return zembra::peer::ReadFile(fs::path(S(APath)));
}

bool WriteBytes(const QString& APath, const std::string& ABytes)
{
    QFile file(APath);
    return file.open(QIODevice::WriteOnly) && file.write(ABytes.data(), qint64(ABytes.size())) == qint64(ABytes.size());
}

std::set<std::string> FilesIn(const QString& AFolder)
{
    std::set<std::string> names;
    for (const QString& name : QDir(AFolder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        names.insert(S(name));
    return names;
}

std::string Joined(const std::set<std::string>& ANames)
{
    std::string out;
    for (const std::string& name : ANames)
        out += (out.empty() ? "" : " ") + name;
    return out;
}

// What `qpdf --check --show-npages` says of a file.
struct TQpdfResult {
    int Status = -1;
    int Pages = -1;
    bool Encrypted = false;
    std::string Complaint;  // the first warning or error line
};

// Runs AArgs (no shell) with stdout and stderr into files; the exit status,
// -1 when it could not run.
int Spawn(std::vector<std::string> AArgs, const std::string& AOut, const std::string& AErr)
{
    std::vector<char*> argv;
    for (std::string& a : AArgs)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, AOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, AErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int result = -1;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

// The first line of AText that holds a complaint, cut short.
std::string Complaint(const std::string& AText)
{
    for (const char* key : {"WARNING", "ERROR", "error", "invalid password", "qpdf:"}) {
        const size_t at = AText.find(key);
        if (at != std::string::npos) {
            const size_t lineStart = AText.rfind('\n', at);
            const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
            const size_t to = AText.find('\n', at);
            return AText.substr(from, std::min<size_t>((to == std::string::npos ? AText.size() : to) - from, 200));
        }
    }
    return AText.substr(0, std::min<size_t>(AText.find('\n'), 200));
}

// Runs qpdf with AArgs (after "qpdf") under a time limit; its standard output
// in AText, then what it wrote to standard error.
int Qpdf(const std::vector<std::string>& AArgs, const std::string& AScratch, std::string& AText,
         std::string* AErrors = nullptr)
{
    std::vector<std::string> args = {"timeout", "120", "qpdf"};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    const int status = Spawn(args, AScratch + ".out", AScratch + ".err");
    AText = zembra::peer::ReadFile(AScratch + ".out");
    const std::string errors = zembra::peer::ReadFile(AScratch + ".err");
    if (AErrors)
        *AErrors = errors;
    else
        AText += errors;
    std::remove((AScratch + ".out").c_str());
    std::remove((AScratch + ".err").c_str());
    return status;
}

// The number on the last line of AText, -1 when there is none.
int LastNumber(const std::string& AText)
{
    const size_t end = AText.find_last_not_of("\r\n");
    if (end == std::string::npos)
        return -1;
    const size_t nl = AText.find_last_of('\n', end);
    const size_t start = nl == std::string::npos ? 0 : nl + 1;
    const std::string last = AText.substr(start, end - start + 1);
    if (last.empty() || last.size() > 9 || last.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(last);
}

// What qpdf says of a file: `qpdf --check --show-npages`.
TQpdfResult RunQpdf(const std::string& AFile, const QString& APassword, const std::string& AScratch)
{
    std::vector<std::string> args = {"--check", "--show-npages"};
    if (!APassword.isEmpty())
        args.push_back("--password=" + S(APassword));
    args.push_back(AFile);
    std::string text;
    std::string errors;
    TQpdfResult r;
    r.Status = Qpdf(args, AScratch, text, &errors);
    r.Encrypted = text.find("File is not encrypted") == std::string::npos && text.find("\nR = ") != std::string::npos;
    r.Pages = LastNumber(text);
    if (r.Status != 0) {
        r.Complaint = Complaint(errors + text);
        if (r.Pages < 0) {
            // qpdf leaves out the page count after errors.
            args.erase(args.begin());
            std::string count;
            std::string ignored;
            if (Qpdf(args, AScratch, count, &ignored) == 0)
                r.Pages = LastNumber(count);
        }
    }
    return r;
}

// The qpdf status of a file's check as the manifest gives it.
int ManifestStatus(const std::string& ACheck)
{
    return ACheck == "clean" ? 0 : ACheck == "warnings" ? 3 : 2;
}

// An output's status is acceptable when it is clean, or no worse than the
// input's own (warnings, 3, are better than errors, 2).
bool StatusAcceptable(int AStatus, int AInputStatus)
{
    auto rank = [](int s) { return s == 0 ? 0 : s == 3 ? 1 : 2; };
    return AStatus == 0 || ((AStatus == 2 || AStatus == 3) && rank(AStatus) <= rank(AInputStatus));
}

// A few threads that run queued jobs; Wait returns when all are done.
class TJobPool {
public:
    explicit TJobPool(int ACount)
    {
        for (int i = 0; i < ACount; ++i)
            FThreads.emplace_back([this] { Work(); });
    }
    ~TJobPool()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        for (std::thread& t : FThreads)
            t.join();
    }
    void Add(std::function<void()> AJob)
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FJobs.push_back(std::move(AJob));
            ++FPending;
        }
        FWake.notify_one();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FDone.wait(lock, [this] { return FPending == 0; });
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FWake.wait(lock, [this] { return FStop || !FJobs.empty(); });
                if (FJobs.empty())
                    return;
                job = std::move(FJobs.front());
                FJobs.pop_front();
            }
            job();
            {
                std::lock_guard<std::mutex> lock(FMutex);
                --FPending;
            }
            FDone.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FDone;
    std::deque<std::function<void()>> FJobs;
    int FPending = 0;
    bool FStop = false;
    std::vector<std::thread> FThreads;
};

struct TWalkParam {
    TOp Op;
    bool Junk;
};

void PrintTo(const TWalkParam& AParam, std::ostream* AOut)
{
    *AOut << OpName(AParam.Op) << (AParam.Junk ? " with leading junk" : "");
}

std::string ParamName(const testing::TestParamInfo<TWalkParam>& AInfo)
{
    return std::string(OpName(AInfo.param.Op)) + (AInfo.param.Junk ? "_WithLeadingJunk" : "_AsIs");
}

class PDFToolsCorpusWalk : public testing::TestWithParam<TWalkParam> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FRows = zembra::peer::ReadQpdfManifest();
        if (FRows.empty())
            GTEST_SKIP() << "the qpdf corpus is missing";
        FEnv = std::make_unique<test::TScopedEnv>("XDG_DATA_HOME", QFile::encodeName(FDir.path() + "/data"));
        FRoot = FDir.path() + QStringLiteral("/");
        ASSERT_TRUE(QDir().mkpath(FRoot + "in"));
        ASSERT_TRUE(WriteBytes(FRoot + "clean.pdf", zembra::peer::MinimalPDF("0 0 1 rg 10 10 50 50 re f")));
    }

    // Records one failure of AFile under the current operation.
    void Fail(const std::string& AFile, const std::string& AWhat)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FFailures.push_back(AFile + ":" + OpName(GetParam().Op) + (GetParam().Junk ? "+junk" : "") + ": " + AWhat);
    }

    // Checks one output with qpdf: its status, its pages (exactly APages, or
    // at least that many when AAtLeast) and, when AEncrypted is 0 or 1,
    // whether it is encrypted.
    void CheckOne(const std::string& AFile, const QString& AOutput, int APages, bool AAtLeast, int AEncrypted,
                  const QString& APassword, int AInputStatus, const std::string& AScratch)
    {
        const std::string name = fs::path(S(AOutput)).filename().string();
        TQpdfResult r = RunQpdf(S(AOutput), APassword, AScratch);
        if (r.Status == -1 && r.Encrypted) {
            // qpdf itself crashes on some damaged streams of encrypted files;
            // the file is then checked once qpdf has decrypted it.
            const std::string plain = AScratch + "-plain.pdf";
            std::vector<std::string> args = {"--decrypt", "--stream-data=preserve"};
            if (!APassword.isEmpty())
                args.push_back("--password=" + S(APassword));
            args.push_back(S(AOutput));
            args.push_back(plain);
            std::string text;
            const int status = Qpdf(args, AScratch, text);
            if (StatusAcceptable(status, AInputStatus)) {
                r = RunQpdf(plain, QString(), AScratch);
                r.Encrypted = true;
            }
            std::remove(plain.c_str());
        }
        if (!StatusAcceptable(r.Status, AInputStatus))
            Fail(AFile, name + " fails qpdf --check (" + std::to_string(r.Status) + "): " + r.Complaint);
        if (r.Pages < 0 || (AAtLeast ? r.Pages < APages : r.Pages != APages))
            Fail(AFile, name + " has " + std::to_string(r.Pages) + " pages, expected " + (AAtLeast ? "at least " : "") +
                            std::to_string(APages));
        if (AEncrypted >= 0 && r.Encrypted != (AEncrypted == 1))
            Fail(AFile, name + (AEncrypted == 1 ? " is not encrypted" : " is still encrypted"));
    }

    // Queues the check of a successful output.
    void CheckOutput(TJobPool& APool, const std::string& AFile, const QString& AOutput, int APages, bool AAtLeast,
                     int AEncrypted, const QString& APassword, int AInputStatus)
    {
        const std::string scratch = S(FRoot) + "q" + std::to_string(FChecks++);
        APool.Add([=, this] { CheckOne(AFile, AOutput, APages, AAtLeast, AEncrypted, APassword, AInputStatus, scratch); });
    }

    // Queues the check of the one-page files of a split. The first and the
    // last are checked one by one; all of them are read by qpdf joining them
    // into one file of as many pages, and only when that does not go cleanly
    // (qpdf's joining has quirks of its own) is each checked on its own.
    void CheckPageFiles(TJobPool& APool, const std::string& AFile, const QStringList& AFiles, const QString& APassword,
                        int AInputStatus)
    {
        for (const QString& f : {AFiles.front(), AFiles.back()})
            CheckOutput(APool, AFile, f, 1, false, -1, APassword, AInputStatus);
        if (AFiles.size() <= 2)
            return;
        const std::string scratch = S(FRoot) + "q" + std::to_string(FChecks++);
        APool.Add([=, this] {
            const std::string joined = scratch + "-joined.pdf";
            std::vector<std::string> args = {"--empty", "--pages"};
            for (const QString& f : AFiles) {
                args.push_back(S(f));
                if (!APassword.isEmpty())
                    args.push_back("--password=" + S(APassword));
                args.push_back("1-z");
            }
            args.push_back("--");
            args.push_back(joined);
            std::string text;
            const bool joinedCleanly = Qpdf(args, scratch, text) == 0 && RunQpdf(joined, QString(), scratch).Pages == int(AFiles.size());
            std::remove(joined.c_str());
            if (joinedCleanly)
                return;
            for (qsizetype i = 1; i + 1 < AFiles.size(); ++i)
                CheckOne(AFile, AFiles[i], 1, false, -1, APassword, AInputStatus, scratch);
        });
    }

    void WalkFile(TJobPool& APool, size_t AIndex, const zembra::peer::TManifestRow& ARow);

    QTemporaryDir FDir;
    std::unique_ptr<test::TScopedEnv> FEnv;
    QString FRoot;
    std::vector<zembra::peer::TManifestRow> FRows;
    std::mutex FMutex;
    std::vector<std::string> FFailures;
    size_t FChecks = 0;
};

void PDFToolsCorpusWalk::WalkFile(TJobPool& APool, size_t AIndex, const zembra::peer::TManifestRow& ARow)
{
    const TOp op = GetParam().Op;
    const fs::path corpusFile = zembra::peer::QpdfCorpusDir() / ARow.File;
    if (!fs::is_regular_file(corpusFile)) {
        Fail(ARow.File, "is missing from the corpus");
        return;
    }
    const std::string source = zembra::peer::ReadFile(corpusFile);
    const std::string inputBytes = GetParam().Junk ? std::string(kJunk, 14) + source : source;
    const bool encrypted = !ARow.Revision.empty() && ARow.Revision != "-" && ARow.Revision != "?";
    const int inputStatus = ManifestStatus(ARow.Check);
    const QString password = Q(ARow.Password);
    const bool inPlace = op == TOp::EncryptInPlace || op == TOp::DecryptInPlace;

    // Each file works in a folder of its own; the input is a copy.
    const QString folder = FRoot + "w" + QString::number(AIndex) + "/";
    const QString inFolder = FRoot + "in/" + QString::number(AIndex) + "/";
    QDir().mkpath(folder);
    QDir().mkpath(inFolder);
    const QString name = Q(ARow.File);
    const QString input = (inPlace ? folder : inFolder) + name;
    if (!WriteBytes(input, inputBytes)) {
        Fail(ARow.File, "cannot copy the input");
        return;
    }
    const QString output = folder + "out.pdf";
    const QString base = name.section(u'.', 0, 0);
    const bool split = op == TOp::Split || op == TOp::SplitProtected;
    if (!inPlace && !WriteBytes(split ? folder + base + "_1.pdf" : output, kEarlier)) {
        Fail(ARow.File, "cannot write the earlier target");
        return;
    }
    const std::set<std::string> before = FilesIn(folder);

    // The passwords of the call; the user password opens an encrypted input.
    const bool protect = op == TOp::ExtractProtected || op == TOp::SplitProtected || op == TOp::MergeProtected;
    const QString user = encrypted ? password : (protect ? kUser : QString());
    const QString owner = protect ? kOwner : QString();

    TPDFResult outcome;
    switch (op) {
    case TOp::Encrypt:
        outcome = DoEncryptPDFFile(input, output, kOwner, kUser, 3);
        break;
    case TOp::EncryptInPlace:
        outcome = DoEncryptPDFFile(input, QString(), kOwner, kUser, 3);
        break;
    case TOp::Decrypt:
        outcome = DoDecryptPDFFile(input, output, password);
        break;
    case TOp::DecryptInPlace:
        outcome = DoDecryptPDFFile(input, QString(), password);
        break;
    case TOp::Extract:
    case TOp::ExtractProtected:
        outcome = DoExtractPDFPages(owner, user, input, output, QStringLiteral("1"));
        break;
    case TOp::Split:
    case TOp::SplitProtected:
        outcome = DoSplitPDFFile(owner, user, input, folder);
        break;
    case TOp::Merge:
    case TOp::MergeProtected:
        outcome = DoMergePDFFiles(owner, user, output, {input, FRoot + "clean.pdf"});
        break;
    }
    const bool result = outcome.Done;
    const int32_t code = outcome.Code;
    const std::set<std::string> after = FilesIn(folder);

    if (!inPlace && ReadBytes(input) != inputBytes)
        Fail(ARow.File, "the input was changed");
    const std::set<std::string> leftovers = FilesIn(GetTempFilesFolder());
    if (!leftovers.empty()) {
        Fail(ARow.File, "working files stay behind: " + Joined(leftovers));
        for (const std::string& f : leftovers)
            QFile::remove(GetTempFilesFolder() + Q(f));
    }

    // Encrypting a file that is encrypted already answers true with 406 and
    // does nothing else.
    const bool alreadyProtected = (op == TOp::Encrypt || op == TOp::EncryptInPlace) && result && code == 406;
    if (!result || alreadyProtected) {
        if (alreadyProtected && ARow.Revision == "-")
            Fail(ARow.File, "answers \"already encrypted\" for a file that is not");
        if (!result && code == 0)
            Fail(ARow.File, "answers false without an error code");
        if (after != before)
            Fail(ARow.File, "failed (code " + std::to_string(code) + ") and left the files [" + Joined(after) +
                                "] where there were [" + Joined(before) + "]");
        const QString target = inPlace ? input : split ? folder + base + "_1.pdf" : output;
        if (ReadBytes(target) != (inPlace ? inputBytes : kEarlier))
            Fail(ARow.File, "failed (code " + std::to_string(code) + ") and changed its target");
        return;
    }
    // A tool that ends by encrypting its output onto itself passes on the
    // "already encrypted" answer of an output that kept its source's encryption.
    if (code != 0 && !(code == 406 && ARow.Revision != "-"))
        Fail(ARow.File, "answers true with error code " + std::to_string(code));

    // Success: the outputs, checked by qpdf. Outputs that the tool encrypts
    // open with the user password (or, without one, the owner password);
    // page extraction encrypts only when given a user password.
    const int pages = ARow.Pages;
    const bool known = pages >= 0;
    const QString checkPassword = !user.isEmpty() ? user : (protect && op != TOp::ExtractProtected ? owner : QString());
    switch (op) {
    case TOp::Encrypt:
    case TOp::EncryptInPlace: {
        const QString written = inPlace ? input : output;
        if (after != before)
            Fail(ARow.File, "left the files [" + Joined(after) + "]");
        CheckOutput(APool, ARow.File, written, known ? pages : 1, !known, 1, kUser, inputStatus);
        break;
    }
    case TOp::Decrypt:
    case TOp::DecryptInPlace: {
        const QString written = inPlace ? input : output;
        if (after != before)
            Fail(ARow.File, "left the files [" + Joined(after) + "]");
        CheckOutput(APool, ARow.File, written, known ? pages : 1, !known, 0, QString(), inputStatus);
        break;
    }
    case TOp::Extract:
    case TOp::ExtractProtected: {
        if (after != before)
            Fail(ARow.File, "left the files [" + Joined(after) + "]");
        // Without a user password the output is written as the engine
        // extracts it (from an encrypted source it may keep that encryption).
        CheckOutput(APool, ARow.File, output, 1, false, user.isEmpty() ? -1 : 1, checkPassword, inputStatus);
        break;
    }
    case TOp::Split:
    case TOp::SplitProtected: {
        std::set<std::string> expected;
        const int count = known ? pages : int(after.size());
        for (int p = 1; p <= count; ++p)
            expected.insert(S(base) + "_" + std::to_string(p) + ".pdf");
        if (after != expected) {
            Fail(ARow.File, "wrote [" + Joined(after) + "], expected " + std::to_string(count) + " page files");
            break;
        }
        if (count < 2)
            Fail(ARow.File, "split a file of " + std::to_string(count) + " page(s)");
        QStringList files;
        for (int p = 1; p <= count; ++p) {
            files << folder + base + "_" + QString::number(p) + ".pdf";
            // That protected page files are encrypted shows in their trailers.
            if (protect && ReadBytes(files.back()).find("/Encrypt") == std::string::npos)
                Fail(ARow.File, S(base) + "_" + std::to_string(p) + ".pdf is not encrypted");
        }
        CheckPageFiles(APool, ARow.File, files, checkPassword, inputStatus);
        break;
    }
    case TOp::Merge:
    case TOp::MergeProtected: {
        if (after != before)
            Fail(ARow.File, "left the files [" + Joined(after) + "]");
        CheckOutput(APool, ARow.File, output, known ? pages + 1 : 2, !known, protect ? 1 : -1, checkPassword,
                    inputStatus);
        break;
    }
    }
}

TEST_P(PDFToolsCorpusWalk, EveryFileSucceedsCheckablyOrFailsLeavingTheTarget)
{
  TREVALO_SKIP_WITHOUT_CORPUS();
#if defined(__SANITIZE_ADDRESS__)
    // The walk starts thousands of checker processes; it runs once, in the
    // normal tree. The engine code it drives runs under the sanitizers in the
    // document, security and file-list corpus tests.
    GTEST_SKIP() << "the corpus walk runs in the normal tree only";
#endif
    SetPDFEncryptionStrength(3);
    {
        TJobPool pool(2);
        for (size_t i = 0; i < FRows.size(); ++i) {
            // Decrypting is asked only of encrypted files.
            const std::string& r = FRows[i].Revision;
            const bool encrypted = !r.empty() && r != "-" && r != "?";
            if ((GetParam().Op == TOp::Decrypt || GetParam().Op == TOp::DecryptInPlace) && !encrypted)
                continue;
            WalkFile(pool, i, FRows[i]);
        }
        pool.Wait();
    }
    std::sort(FFailures.begin(), FFailures.end());
    std::string list;
    for (const std::string& f : FFailures)
        list += "  " + f + "\n";
    EXPECT_TRUE(FFailures.empty()) << FFailures.size() << " failure(s):\n" << list;
}

std::vector<TWalkParam> AllWalks()
{
    std::vector<TWalkParam> walks;
    for (TOp op : {TOp::Encrypt, TOp::EncryptInPlace, TOp::Decrypt, TOp::DecryptInPlace, TOp::Extract,
                   TOp::ExtractProtected, TOp::Split, TOp::SplitProtected, TOp::Merge, TOp::MergeProtected})
        for (bool junk : {false, true})
            walks.push_back({op, junk});
    return walks;
}

INSTANTIATE_TEST_SUITE_P(Corpus, PDFToolsCorpusWalk, testing::ValuesIn(AllWalks()), ParamName);

}  // namespace
