/*
 * Runs a child-process runner against real system programs and checks what it reports. A typical
 * test sets arguments and options, calls Execute, drains or closes the pipes, then waits and looks
 * at the exit code. That order matters: output is read to its end before WaitOnExit, and a tool
 * such as cat ends only once CloseInput has run. The helpers at the top ask the kernel through
 * /proc and kill, so the end and the reaping of a child are not taken on the runner's word. The
 * stream tests near the end use plain pipes with no child at all.
 */
#include "app/core/CMDProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <functional>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is needed to pass the test's own environment to
// posix_spawn.
extern char** environ;

using namespace trevalo;

namespace {

// The end of a pipe is seen only when the last writing end is closed. A child that keeps its
// output open keeps this loop waiting, so a tool that reads its input needs CloseInput before this
// call.
QByteArray ReadAll(TInputPipeStream* AStream) {
  QByteArray Data;
  char Buffer[4096];
  for (;;) {
    int32_t N = AStream->Read(Buffer, sizeof(Buffer));
    // A short count is not the end; only zero or a negative result stops the loop.
    if (N <= 0) break;
    Data.append(Buffer, N);
  }
  return Data;
}

struct TRun {
  QByteArray Out;
  // The same value GetExitCode gives while there is no exit code yet.
  int32_t Code = -1;
};

// Runs a tool the way the identification tool is run: output captured, read
// to its end, then waited for.
TRun RunCaptured(const QStringList& AArgs, TProcessOptions AExtra = {}) {
  TCMDProcess P;
  P.SetArguments(AArgs);
  // The pipes are in the set whatever AExtra holds, because GetOutput is read below.
  P.SetOptions(P.GetOptions() + TProcessOptions{PoUsePipes, PoNoConsole} + AExtra);
  P.SetPriority(PpHigh);
  P.Execute();
  TRun R;
  // A pipe holds a limited amount, and a tool that has filled it blocks until someone reads.
  // Draining comes before the wait so that the tool can get to its end.
  R.Out = ReadAll(P.GetOutput());
  EXPECT_TRUE(P.WaitOnExit());
  R.Code = P.GetExitCode();
  return R;
}

// Waits (without judging how long it took) until ACondition holds; gives up
// after a generous bound so a fault fails the test instead of hanging it.
bool Eventually(const std::function<bool()>& ACondition) {
  // 3000 rounds of 10 ms give a bound of at least 30 seconds.
  for (int I = 0; I < 3000; ++I) {
    if (ACondition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One more look after the last sleep, so a condition that came true during it still counts.
  return ACondition();
}

// Signal 0 delivers nothing and only tests whether the process exists. A zombie still exists, so
// true means that the process has ended and has been reaped as well.
bool Gone(pid_t APid) { return kill(APid, 0) != 0 && errno == ESRCH; }

// State letter of a process from /proc ('Z' zombie, 'T' stopped), 0 when gone.
char ProcState(pid_t APid) {
  QFile F(QStringLiteral("/proc/%1/stat").arg(APid));
  if (!F.open(QIODevice::ReadOnly)) return 0;
  QByteArray S = F.readAll();
  // The program name stands in parentheses and may itself hold spaces or parentheses, so the last
  // one is searched. In "12 (a) b) S 1" the state S stands two places after it.
  int Close = S.lastIndexOf(')');
  return Close >= 0 && Close + 2 < S.size() ? S[Close + 2] : 0;
}

// Children of this test program that have ended and were never reaped.
std::vector<pid_t> ZombieChildren() {
  std::vector<pid_t> Result;
  const QStringList Entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
  for (const QString& E : Entries) {
    bool Ok = false;
    // Only the folders with a number for a name are processes; toInt reports the others through
    // Ok.
    pid_t Pid = E.toInt(&Ok);
    if (!Ok) continue;
    QFile F(QStringLiteral("/proc/%1/stat").arg(Pid));
    // A process may end between the listing and this open, so a failure just means there is
    // nothing to look at.
    if (!F.open(QIODevice::ReadOnly)) continue;
    QByteArray S = F.readAll();
    int Close = S.lastIndexOf(')');
    if (Close < 0) continue;
    // After the cut, field 0 is the state and field 1 the parent's id, as in "Z 4711 ...".
    // Comparing the parent keeps zombies of other programs out of the result.
    QList<QByteArray> Fields = S.mid(Close + 2).split(' ');
    if (Fields.size() > 1 && Fields[0] == "Z" && Fields[1].toInt() == getpid()) Result.push_back(Pid);
  }
  return Result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Captured output

TEST(CMDProcessTest, CapturesOutputWhileToolFloodsStandardError) {
  struct TCase {
    const char* Name;
    const char* Script;
    // The total the script writes to standard error, checked against the kept and discarded bytes.
    int64_t StderrBytes;
  };
  // Both scripts write 1048576 x characters to standard output, the second one as 16 rounds of
  // 65536. The doubled backslash leaves \0 for tr, which turns the zero bytes into x. Exit code 3
  // shows that the script got to its last command.
  const TCase Cases[] = {
      // Errors first: 2 MB on standard error before a byte of output.
      {"error before output",
       "head -c 2000000 /dev/zero >&2; head -c 1048576 /dev/zero | tr '\\0' x; exit 3", 2000000},
      // Errors and output in turns.
      {"interleaved",
       "i=0; while [ $i -lt 16 ]; do head -c 65536 /dev/zero | tr '\\0' x; head -c 200000 /dev/zero >&2; "
       "i=$((i+1)); done; exit 3",
       16 * 200000},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCMDProcess P;
    P.SetArguments({QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromLatin1(C.Script)});
    P.SetOptions({PoUsePipes, PoNoConsole});
    P.Execute();
    ASSERT_NE(P.GetStderr(), nullptr);
    // Standard error has to be drained while this read goes on. Otherwise the tool would block on
    // a full error pipe, never close its output, and leave this call waiting.
    const QByteArray Out = ReadAll(P.GetOutput());
    EXPECT_EQ(Out.size(), 1048576);
    EXPECT_EQ(Out.count('x'), 1048576);
    EXPECT_TRUE(P.WaitOnExit());
    EXPECT_EQ(P.GetExitCode(), 3);
    // What was kept of standard error plus what was discarded is all of it.
    const QByteArray Err = ReadAll(P.GetStderr());
    // The scripts send only zero bytes to standard error, so an x here would mean that the two
    // streams were mixed.
    EXPECT_EQ(Err.count('\0'), Err.size());
    EXPECT_EQ(Err.size() + P.GetStderr()->GetDiscarded(), C.StderrBytes);
  }
}

TEST(CMDProcessTest, ArgumentsReachTheToolUnchanged) {
  struct TCase {
    const char* Name;
    QStringList Args;
    QString CommandLine;
    QByteArray Expected;
    // Stands last and has a default, so rows that do not need it can leave it out.
    QString ApplicationName = {};
  };
  // No shell stands between the runner and the tool, so $(id) and * must come out as typed. printf
  // repeats its format for each argument: [%s] with an empty string and z gives [][z], while a
  // lost empty argument would give [z]. In the quoted command line both spaces between a and b
  // belong to one argument and so survive echo.
  const TCase Cases[] = {
      {"shell characters stay literal",
       {"/bin/echo", "a;b", "$(id)", "`id`", "x > y", "*"}, {}, "a;b $(id) `id` x > y *\n"},
      {"empty argument", {"/usr/bin/printf", "[%s]", "", "z"}, {}, "[][z]"},
      {"program found in PATH", {"echo", "found"}, {}, "found\n"},
      {"command line with quotes", {}, "\"/bin/echo\" \"a  b\" c", "a  b c\n"},
      {"command line with empty quotes", {}, "/usr/bin/printf [%s] \"\" z", "[][z]"},
      {"application name runs in place of argument 0", {"shown-name", "x"}, {}, "x\n", "/bin/echo"},
      {"application name alone", {}, {}, "\n", "/bin/echo"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCMDProcess P;
    P.SetApplicationName(C.ApplicationName);
    // The row with neither arguments nor command line also goes through SetCommandLine, with an
    // empty text; there the application name alone must be enough to start the tool.
    if (!C.Args.isEmpty())
      P.SetArguments(C.Args);
    else
      P.SetCommandLine(C.CommandLine);
    P.SetOptions({PoUsePipes});
    P.Execute();
    EXPECT_EQ(ReadAll(P.GetOutput()), C.Expected);
    EXPECT_TRUE(P.WaitOnExit());
    EXPECT_EQ(P.GetExitCode(), 0);
  }
}

TEST(CMDProcessTest, CommandLineShowsTheArguments) {
  TCMDProcess P;
  EXPECT_EQ(P.GetCommandLine(), QString());
  P.SetCommandLine(QStringLiteral("\"/x/tool\" -a"));
  EXPECT_EQ(P.GetCommandLine(), QStringLiteral("\"/x/tool\" -a"));
  // Setting arguments replaces the earlier command line. The text is then built from them, with
  // quotes around an argument that holds a space or is empty, so that the borders between
  // arguments stay visible.
  P.SetArguments({QStringLiteral("/x/my tool"), QStringLiteral("-o"), QString(), QStringLiteral("in.doc")});
  EXPECT_EQ(P.GetCommandLine(), QStringLiteral("\"/x/my tool\" -o \"\" in.doc"));
}

TEST(CMDProcessTest, StandardErrorIntoOutput) {
  TCMDProcess P;
  P.SetArguments({QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2")});
  P.SetOptions({PoUsePipes, PoStderrToOutPut});
  P.Execute();
  // There is no separate error stream in this mode: the child writes both to one pipe, which also
  // keeps the two lines in the order they were written.
  EXPECT_EQ(P.GetStderr(), nullptr);
  EXPECT_EQ(ReadAll(P.GetOutput()), QByteArray("out\nerr\n"));
  EXPECT_TRUE(P.WaitOnExit());
}

TEST(CMDProcessTest, InputPipeFeedsTheTool) {
  TCMDProcess P;
  P.SetArguments({QStringLiteral("/bin/cat")});
  P.SetOptions({PoUsePipes});
  P.Execute();
  ASSERT_NE(P.GetInput(), nullptr);
  EXPECT_EQ(P.GetInput()->Write("hello", 5), 5);
  // cat copies until its input ends, so without this close the ReadAll below would not return. The
  // input stream is gone afterwards, and GetInput gives null.
  P.CloseInput();
  EXPECT_EQ(P.GetInput(), nullptr);
  EXPECT_EQ(ReadAll(P.GetOutput()), QByteArray("hello"));
  EXPECT_TRUE(P.WaitOnExit());
  EXPECT_EQ(P.GetExitCode(), 0);
}

TEST(CMDProcessTest, WritingToAnEndedToolGivesAShortCount) {
  TCMDProcess P;
  P.SetArguments({QStringLiteral("/bin/true")});
  P.SetOptions({PoUsePipes});
  P.Execute();
  EXPECT_TRUE(P.WaitOnExit());
  // 1 << 20 is 1048576 bytes, more than a pipe buffers by default, so buffering alone cannot
  // account for the full count.
  std::string Big(1 << 20, 'a');
  // The program must survive: no SIGPIPE, just fewer bytes than asked.
  EXPECT_LT(P.GetInput()->Write(Big.data(), int32_t(Big.size())), int32_t(Big.size()));
}

TEST(CMDProcessTest, EnvironmentAndWorkingFolder) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // pwd -P prints the path with symbolic links resolved, and the temporary folder may lie behind
  // one, so the expected path is resolved too.
  const QString Canonical = QDir(Dir.path()).canonicalPath();
  {
    SCOPED_TRACE("exactly the given environment");
    TCMDProcess P;
    P.SetArguments({QStringLiteral("/usr/bin/env")});
    // env prints what it was given, so an inherited variable such as PATH would show up in the
    // output. The entry with the empty value must be kept as well.
    P.SetEnvironment({QStringLiteral("FOO=bar"), QStringLiteral("EMPTY=")});
    P.SetOptions({PoUsePipes});
    P.Execute();
    EXPECT_EQ(ReadAll(P.GetOutput()), QByteArray("FOO=bar\nEMPTY=\n"));
  }
  {
    SCOPED_TRACE("working folder");
    TCMDProcess P;
    P.SetArguments({QStringLiteral("/bin/pwd"), QStringLiteral("-P")});
    P.SetCurrentDirectory(Dir.path());
    P.SetOptions({PoUsePipes});
    P.Execute();
    EXPECT_EQ(ReadAll(P.GetOutput()), (Canonical + QLatin1Char('\n')).toLocal8Bit());
  }
}

TEST(CMDProcessTest, ChildKeepsNoOtherRunnersPipes) {
  // A runner whose pipes are open while a second tool starts: the second
  // tool must not hold any of them (they are close-on-exec).
  TCMDProcess A;
  // cat waits for input, so this runner and its three pipes stay open while the second tool
  // starts.
  A.SetArguments({QStringLiteral("/bin/cat")});
  A.SetOptions({PoUsePipes});
  A.Execute();
  std::vector<QByteArray> Ours;
  for (int Fd : {A.GetInput()->GetHandle(), A.GetOutput()->GetHandle(), A.GetStderr()->GetHandle()}) {
    struct stat St;
    ASSERT_EQ(fstat(Fd, &St), 0);
    // Linux shows a pipe descriptor as a link of the form pipe:[inode]. Both ends of a pipe share
    // the inode, so either end turning up in the second tool would be found.
    Ours.push_back("pipe:[" + QByteArray::number(qulonglong(St.st_ino)) + "]");
  }
  const TRun B = RunCaptured({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                              QStringLiteral("for f in /proc/$$/fd/*; do readlink $f; done")});
  // Guards the check below, which an empty listing would pass without proving a thing.
  EXPECT_FALSE(B.Out.isEmpty());
  for (const QByteArray& Pipe : Ours) EXPECT_FALSE(B.Out.contains(Pipe)) << Pipe.constData();
  A.CloseInput();
  EXPECT_TRUE(A.WaitOnExit());
  EXPECT_EQ(A.GetExitCode(), 0);
}

// ---------------------------------------------------------------------------
// Exit codes

TEST(CMDProcessTest, ExitCodes) {
  struct TCase {
    const char* Script;
    int32_t Code;
  };
  // A child ended by a signal is reported as shells do it, as 128 plus the signal number: SIGTERM
  // is 15 and gives 143, SIGKILL is 9 and gives 137.
  const TCase Cases[] = {
      {"exit 0", 0},
      {"exit 1", 1},
      {"exit 7", 7},
      {"exit 255", 255},
      {"kill -TERM $$", 128 + SIGTERM},
      {"kill -KILL $$", 128 + SIGKILL},
      // Without pipes and with PoNoConsole, standard output is /dev/null.
      {"test \"$(readlink /proc/$$/fd/1)\" = /dev/null", 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Script);
    TCMDProcess P;
    EXPECT_EQ(P.GetExitCode(), -1);
    P.SetArguments({QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromLatin1(C.Script)});
    P.SetOptions(P.GetOptions() + TProcessOptions{PoWaitOnExit, PoNoConsole});
    P.SetPriority(PpHigh);
    P.Execute();  // returns after the child has ended
    EXPECT_FALSE(P.GetRunning());
    EXPECT_EQ(P.GetExitCode(), C.Code);
    EXPECT_EQ(P.GetExitStatus(), uint32_t(C.Code));
    // The process id can still be read after the end. A zombie would still answer to it, so this
    // also shows that the child was reaped.
    EXPECT_TRUE(Gone(P.GetProcessID()));
  }
}

TEST(CMDProcessTest, StatusWhileRunning) {
  TCMDProcess P;
  EXPECT_FALSE(P.GetActive());
  EXPECT_FALSE(P.WaitOnExit());  // nothing started
  P.SetArguments({QStringLiteral("/bin/cat")});
  P.SetOptions({PoUsePipes});
  // Starts the tool just as Execute does.
  P.SetActive(true);
  EXPECT_TRUE(P.GetActive());
  // The two getters mark a running child differently: the status is kStillActive, the code is -1.
  EXPECT_EQ(P.GetExitStatus(), kStillActive);
  EXPECT_EQ(P.GetExitCode(), -1);
  EXPECT_GT(P.GetProcessID(), 0);
  EXPECT_EQ(P.GetHandle(), P.GetProcessID());
  P.CloseInput();  // cat sees the end of its input and ends
  EXPECT_TRUE(P.WaitOnExit());
  EXPECT_FALSE(P.GetActive());
  EXPECT_EQ(P.GetExitStatus(), 0u);
  EXPECT_TRUE(P.WaitOnExit());  // already ended: nothing left to wait for, still a success
}

// ---------------------------------------------------------------------------
// Programs that cannot start

TEST(CMDProcessTest, MissingProgramRaises) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString NotExecutable = Dir.filePath(QStringLiteral("plain.txt"));
  {
    // The file has a valid script inside but no execute permission. The block closes it, so its
    // content is on disk before the tests try to run it.
    QFile F(NotExecutable);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("#!/bin/sh\necho hi\n");
  }
  struct TCase {
    const char* Name;
    QStringList Args;
    QString CurrentDirectory;
    QString Message;
  };
  // The number at the end of the message is the errno of the failed start: 2 is ENOENT, 13 is
  // EACCES. With nothing to run the command line is empty, which leaves two spaces before the
  // colon. A missing working folder gives 2 although /bin/true itself exists.
  const TCase Cases[] = {
      {"absolute path", {"/nonexistent/tool", "-x"}, {}, "Failed to execute /nonexistent/tool -x : 2"},
      {"name not in PATH", {"no-such-trevalo-tool"}, {}, "Failed to execute no-such-trevalo-tool : 2"},
      {"nothing to run", {}, {}, "Failed to execute  : 2"},
      {"not executable", {NotExecutable}, {}, "Failed to execute " + NotExecutable + " : 13"},
      {"a folder", {Dir.path()}, {}, "Failed to execute " + Dir.path() + " : 13"},
      {"missing working folder", {"/bin/true"}, Dir.filePath("gone"), "Failed to execute /bin/true : 2"},
  };
  for (const TCase& C : Cases) {
    for (bool Pipes : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Pipes ? " with pipes" : ""));
      TCMDProcess P;
      P.SetArguments(C.Args);
      P.SetCurrentDirectory(C.CurrentDirectory);
      P.SetOptions(Pipes ? TProcessOptions{PoUsePipes, PoNoConsole} : TProcessOptions{PoWaitOnExit});
      try {
        P.Execute();
        ADD_FAILURE() << "no exception";
      } catch (const EProcess& E) {
        EXPECT_EQ(QString::fromLocal8Bit(E.what()), C.Message);
      }
      EXPECT_FALSE(P.GetRunning());
      // A failed start leaves no process id behind, so the runner looks as if it had never been
      // started.
      EXPECT_EQ(P.GetProcessID(), 0);
      if (Pipes) {
        // The streams exist and simply give no data.
        ASSERT_NE(P.GetOutput(), nullptr);
        char B[16];
        // Read must report the end at once. If a writing end were still open somewhere, it would
        // wait here instead.
        EXPECT_EQ(P.GetOutput()->Read(B, sizeof(B)), 0);
      }
    }
  }
  // A start can fail after a process has already been made for it. This check does not poll, so
  // such a process must be reaped by the time Execute raises.
  EXPECT_TRUE(ZombieChildren().empty());
}

// ---------------------------------------------------------------------------
// Terminate, suspend and reaping

TEST(CMDProcessTest, TerminateKillsTheToolAndWhatItStarted) {
  TCMDProcess P;
  // The shell starts a helper in the background, tells its id, then waits.
  P.SetArguments({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                  QStringLiteral("/bin/sleep 1000 & echo $!; wait")});
  P.SetOptions({PoUsePipes});
  P.Execute();
  // Reads one byte at a time and stops at the newline. ReadAll would not return here, because the
  // shell and its sleep both hold the output open.
  QByteArray Line;
  char C;
  while (P.GetOutput()->Read(&C, 1) == 1 && C != '\n') Line.append(C);
  const pid_t Helper = Line.toInt();
  ASSERT_GT(Helper, 0);
  const pid_t Tool = P.GetProcessID();
  // The tool leads a process group with its own id, and the helper inherits that group. A signal
  // sent to the group therefore reaches both.
  EXPECT_EQ(getpgid(Helper), Tool);

  EXPECT_TRUE(P.Terminate(9));
  EXPECT_FALSE(P.GetRunning());
  // The code handed to Terminate is reported, not 128 plus the number of the signal that ended the
  // tool.
  EXPECT_EQ(P.GetExitCode(), 9);
  EXPECT_EQ(P.GetExitStatus(), 9u);
  EXPECT_TRUE(Gone(Tool));  // reaped by Terminate itself
  // The helper got the same signal; someone else reaps it.
  EXPECT_TRUE(Eventually([&] {
    // The helper was a child of the shell, so this program cannot reap it. Its new parent may take
    // a while to do so, and a zombie counts as ended.
    char S = ProcState(Helper);
    return S == 0 || S == 'Z';
  }));
  EXPECT_FALSE(P.Terminate(0));  // already ended: nothing happens
  EXPECT_EQ(P.GetExitCode(), 9);
}

// Stop asks first: a tool that cleans up on SIGTERM does so; one that ignores
// it is killed after the grace period, its helpers with it.
TEST(CMDProcessTest, StopLetsTheToolCleanUpAndKillsWhatIgnoresIt) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  struct TCase {
    const char* Name;
    QString Script;
    // Tells whether the file "cleaned" must exist afterwards, and also picks the grace period.
    bool CleansUp;
  };
  // Each trap is set before the helper's id is printed, so once the id has been read the trap is
  // in place. An empty trap makes the shell ignore SIGTERM, and the sleep it starts inherits that,
  // so neither of them ends on request.
  const TCase Cases[] = {
      {"cleans up", QStringLiteral("trap 'echo done > cleaned; exit 0' TERM; /bin/sleep 1000 & echo $!; wait"), true},
      {"ignores the request", QStringLiteral("trap '' TERM; /bin/sleep 1000 & echo $!; wait; wait"), false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The rows share one folder, and a file left by the first would spoil the check in the second.
    QFile::remove(Dir.filePath("cleaned"));
    TCMDProcess P;
    P.SetArguments({QStringLiteral("/bin/sh"), QStringLiteral("-c"), C.Script});
    P.SetCurrentDirectory(Dir.path());
    P.SetOptions({PoUsePipes});
    P.Execute();
    QByteArray Line;
    char Ch;
    while (P.GetOutput()->Read(&Ch, 1) == 1 && Ch != '\n') Line.append(Ch);
    const pid_t Helper = Line.toInt();
    ASSERT_GT(Helper, 0);
    const pid_t Tool = P.GetProcessID();
    // The tool that cleans up gets a long grace period, so that a slow machine does not cut its
    // trap short. The one that ignores the request uses up its whole period, so that is kept
    // small. Both report the given code 1, although the first tool itself exits with 0.
    EXPECT_TRUE(P.Stop(C.CleansUp ? 10000 : 200, 1));
    EXPECT_FALSE(P.GetRunning());
    EXPECT_EQ(P.GetExitCode(), 1);
    EXPECT_TRUE(Gone(Tool));
    EXPECT_EQ(QFile::exists(Dir.filePath("cleaned")), C.CleansUp);
    EXPECT_TRUE(Eventually([&] {
      char S = ProcState(Helper);
      return S == 0 || S == 'Z';
    }));
    EXPECT_FALSE(P.Stop(100, 2));  // ended: nothing happens
  }
}

TEST(CMDProcessTest, TerminateAfterTheEndDoesNothing) {
  TCMDProcess P;
  EXPECT_FALSE(P.Terminate(1));  // never started
  P.SetArguments({QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exit 4")});
  P.SetOptions({PoUsePipes});
  P.Execute();
  EXPECT_EQ(ReadAll(P.GetOutput()), QByteArray());
  // The child has closed its output; let it end, without waiting through the runner.
  siginfo_t Info;
  // A closed output does not yet mean that the process has ended, so its end is awaited here.
  // WNOWAIT leaves the child's status uncollected, and the runner can still fetch it. Terminate
  // must then keep the tool's own code 4 and not put its 1 in place of it.
  ASSERT_EQ(waitid(P_PID, id_t(P.GetProcessID()), &Info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(P.Terminate(1));
  EXPECT_EQ(P.GetExitCode(), 4);
}

TEST(CMDProcessTest, ActiveFalseTerminates) {
  TCMDProcess P;
  P.SetArguments({QStringLiteral("/bin/sleep"), QStringLiteral("1000")});
  P.Execute();
  ASSERT_TRUE(P.GetActive());
  P.SetActive(false);
  EXPECT_FALSE(P.GetActive());
  // Switching off reports 0, even though sleep did not end by itself.
  EXPECT_EQ(P.GetExitCode(), 0);
  EXPECT_TRUE(Gone(P.GetProcessID()));
}

TEST(CMDProcessTest, SuspendAndResume) {
  TCMDProcess P;
  P.SetArguments({QStringLiteral("/bin/cat")});
  P.SetOptions({PoUsePipes});
  P.Execute();
  const pid_t Pid = P.GetProcessID();
  siginfo_t Info;
  // Suspensions are counted, and both calls return the count from before the call. Two suspensions
  // give 0 and 1, the two resumes then give 2 and 1, and the tool goes on only when the count
  // drops from 1 to 0.
  EXPECT_EQ(P.Suspend(), 0);
  // The stop may take effect a little after Suspend returns, so it is awaited before the state is
  // read. WNOWAIT leaves the event in place for the runner.
  ASSERT_EQ(waitid(P_PID, id_t(Pid), &Info, WSTOPPED | WNOWAIT), 0);
  EXPECT_EQ(ProcState(Pid), 'T');
  EXPECT_EQ(P.Suspend(), 1);
  EXPECT_EQ(P.Resume(), 2);  // still stopped: one suspension left
  EXPECT_EQ(P.Resume(), 1);  // continues
  ASSERT_EQ(waitid(P_PID, id_t(Pid), &Info, WCONTINUED | WNOWAIT), 0);
  EXPECT_EQ(P.Resume(), 0);  // nothing to resume
  EXPECT_EQ(P.GetInput()->Write("ok", 2), 2);
  P.CloseInput();
  EXPECT_EQ(ReadAll(P.GetOutput()), QByteArray("ok"));
  EXPECT_TRUE(P.WaitOnExit());
  EXPECT_EQ(P.GetExitCode(), 0);
  EXPECT_EQ(P.Suspend(), -1);  // ended
}

TEST(CMDProcessTest, RunSuspendedStartsStopped) {
  TCMDProcess P;
  P.SetArguments({QStringLiteral("/bin/echo"), QStringLiteral("late")});
  P.SetOptions({PoRunSuspended, PoWaitOnExit, PoUsePipes});
  // PoRunSuspended removes PoWaitOnExit. Waiting inside Execute for a tool that cannot move before
  // Resume would never end.
  EXPECT_TRUE(P.GetOptions() == (TProcessOptions{PoRunSuspended, PoUsePipes}));
  P.Execute();  // returns at once
  EXPECT_TRUE(P.GetRunning());
  // There is no wait before this check, so the child must already be stopped when Execute returns.
  EXPECT_EQ(ProcState(P.GetProcessID()), 'T');
  EXPECT_EQ(P.GetOutput()->NumBytesAvailable(), 0);
  EXPECT_EQ(P.Resume(), 1);
  EXPECT_EQ(ReadAll(P.GetOutput()), QByteArray("late\n"));
  EXPECT_TRUE(P.WaitOnExit());
  EXPECT_EQ(P.GetExitCode(), 0);
}

TEST(CMDProcessTest, EveryChildIsReaped) {
  // The ids are kept outside the blocks because the runners are destroyed inside them, some
  // without any call to WaitOnExit.
  std::vector<pid_t> Pids;
  {
    SCOPED_TRACE("freed after reading the output, not waited for");
    for (int I = 0; I < 5; ++I) {
      TCMDProcess P;
      P.SetArguments({QStringLiteral("/bin/echo"), QString::number(I)});
      P.SetOptions({PoUsePipes, PoNoConsole});
      P.SetPriority(PpHigh);
      P.Execute();
      EXPECT_EQ(ReadAll(P.GetOutput()), QByteArray::number(I) + '\n');
      Pids.push_back(P.GetProcessID());
    }
  }
  {
    SCOPED_TRACE("freed while running; ends when its input closes");
    TCMDProcess P;
    P.SetArguments({QStringLiteral("/bin/cat")});
    P.SetOptions({PoUsePipes});
    P.Execute();
    Pids.push_back(P.GetProcessID());
  }
  {
    SCOPED_TRACE("started again: the first child is let go");
    TCMDProcess P;
    P.SetArguments({QStringLiteral("/bin/cat")});
    P.SetOptions({PoUsePipes});
    P.Execute();
    Pids.push_back(P.GetProcessID());
    P.Execute();  // replaces the pipes: the first cat sees its input close
    Pids.push_back(P.GetProcessID());
    EXPECT_NE(Pids[Pids.size() - 1], Pids[Pids.size() - 2]);
  }
  // A child may be reaped only some time after its runner is gone, so the check is repeated for a
  // while. The line after it also catches children whose ids are not in the list.
  for (pid_t Pid : Pids) EXPECT_TRUE(Eventually([&] { return Gone(Pid); })) << Pid;
  EXPECT_TRUE(Eventually([] { return ZombieChildren().empty(); }));
}

TEST(CMDProcessTest, TerminateByNameStopsOnlyOurOwnTools) {
  // A sleep this program did not start through a runner.
  pid_t Stranger = 0;
  // posix_spawn takes pointers to writable characters, so the words are arrays and not string
  // literals.
  char Sleep[] = "/bin/sleep", Long[] = "1000";
  char* Argv[] = {Sleep, Long, nullptr};
  // This process has the same name and the same parent as the tools below; the one difference is
  // that no runner started it.
  ASSERT_EQ(posix_spawn(&Stranger, "/bin/sleep", nullptr, nullptr, Argv, environ), 0);

  TCMDProcess A, B, C;
  A.SetArguments({QStringLiteral("/bin/sleep"), QStringLiteral("1000")});
  B.SetArguments({QStringLiteral("sleep"), QStringLiteral("1000")});
  C.SetArguments({QStringLiteral("/bin/cat")});
  C.SetOptions({PoUsePipes});
  A.Execute();
  B.Execute();
  C.Execute();

  // Letter case, folder and the .exe ending do not count in the comparison. The tool started by
  // full path and the one found through PATH both match, which gives 2.
  EXPECT_EQ(TCMDProcess::DoTerminateByName(QStringLiteral("SLEEP.exe")), 2);
  EXPECT_TRUE(A.WaitOnExit());
  EXPECT_TRUE(B.WaitOnExit());
  // No exit code is passed in here, so the kill shows up as 128 + 9 = 137.
  EXPECT_EQ(A.GetExitCode(), 128 + SIGKILL);
  EXPECT_EQ(B.GetExitCode(), 128 + SIGKILL);
  EXPECT_TRUE(C.GetRunning());
  EXPECT_EQ(kill(Stranger, 0), 0);
  EXPECT_EQ(TCMDProcess::DoTerminateByName(QStringLiteral("sleep")), 0);  // none of ours left

  // No runner looks after this process, so the test kills and reaps it itself. Otherwise it would
  // remain a child of the test program and turn up in ZombieChildren.
  kill(Stranger, SIGKILL);
  int Status;
  waitpid(Stranger, &Status, 0);
  C.CloseInput();
  EXPECT_TRUE(C.WaitOnExit());
}

// ---------------------------------------------------------------------------
// Options and priority

TEST(CMDProcessTest, OptionRules) {
  struct TCase {
    TProcessOptions Given, Kept;
  };
  // Two pairs exclude each other: PoNewConsole removes PoNoConsole, and PoRunSuspended removes
  // PoWaitOnExit. The third row holds both pairs and keeps one option of each; the last two rows
  // have no conflict and stay whole.
  const TCase Cases[] = {
      {{PoNewConsole, PoNoConsole}, {PoNewConsole}},
      {{PoRunSuspended, PoWaitOnExit}, {PoRunSuspended}},
      {{PoNewConsole, PoNoConsole, PoRunSuspended, PoWaitOnExit}, {PoNewConsole, PoRunSuspended}},
      {{PoUsePipes, PoNoConsole}, {PoUsePipes, PoNoConsole}},
      {{PoWaitOnExit, PoStderrToOutPut}, {PoWaitOnExit, PoStderrToOutPut}},
  };
  for (const TCase& C : Cases) {
    TCMDProcess P;
    P.SetOptions(C.Given);
    EXPECT_EQ(P.GetOptions().Bits(), C.Kept.Bits());
  }
  TCMDProcess P;
  EXPECT_TRUE(P.GetOptions().IsEmpty());
  EXPECT_EQ(P.GetPriority(), PpNormal);
}

TEST(CMDProcessTest, PriorityBecomesNiceValue) {
  errno = 0;
  const int Own = getpriority(PRIO_PROCESS, 0);
  struct TCase {
    TProcessPriority Priority;
    int Lowest, Highest;  // the child's nice value lies in [Lowest, Highest]
  };
  // A child inherits the nice value of the test, so the limits are tied to Own and also hold when
  // the tests themselves run under nice. A larger value means a lower priority. With Own at 0,
  // PpHigh may end up anywhere from -10 to 0.
  const TCase Cases[] = {
      {PpIdle, 19, 19},
      {PpNormal, Own, Own},
      {PpHigh, -10, Own},      // raising needs privileges: best effort
      {PpRealTime, -20, Own},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Priority));
    TCMDProcess P;
    // Without arguments, nice prints the nice value it is running with.
    P.SetArguments({QStringLiteral("nice")});
    P.SetOptions({PoUsePipes});
    P.SetPriority(C.Priority);
    P.Execute();
    bool Ok = false;
    const int Nice = ReadAll(P.GetOutput()).trimmed().toInt(&Ok);
    ASSERT_TRUE(Ok);
    EXPECT_GE(Nice, C.Lowest);
    EXPECT_LE(Nice, C.Highest);
    EXPECT_TRUE(P.WaitOnExit());
  }
}

// ---------------------------------------------------------------------------
// Pipe streams

namespace {

// A pipe holding ABytes bytes (0, 1, 2, ... modulo 256), its writing end closed.
std::unique_ptr<TInputPipeStream> FilledPipe(int ABytes) {
  int Fds[2];
  EXPECT_EQ(pipe2(Fds, O_CLOEXEC), 0);
  std::string Data;
  for (int I = 0; I < ABytes; ++I) Data.push_back(char(I));
  // Nothing reads yet, so ABytes must fit into the pipe's buffer or this write would block for
  // good. The rows below use at most 300.
  EXPECT_EQ(write(Fds[1], Data.data(), Data.size()), ssize_t(Data.size()));
  // With the writing end closed, a reader that has used up the data sees the end instead of
  // waiting for more.
  close(Fds[1]);
  return std::make_unique<TInputPipeStream>(Fds[0]);
}

}  // namespace

TEST(CMDProcessTest, InputPipeSeeksForwardOnly) {
  struct TCase {
    const char* Name;
    int Bytes;       // in the pipe
    int ReadFirst;   // read before seeking
    int64_t Offset;
    // 0 counts from the start, 1 from the current position, 2 from the end.
    int Origin;
    int64_t Result;  // -1: EPipeSeek
  };
  // A pipe can only move on by using up bytes. From position 10, an absolute 205 drops 195 more.
  // Asking for 250 of 120 bytes stops at 120 without an error. Standing still is allowed, but one
  // byte back is refused, and so is offset 0 from the end.
  const TCase Cases[] = {
      {"forward from here", 300, 0, 250, 1, 250},
      {"zero from here", 300, 10, 0, 1, 10},
      {"pipe runs dry", 120, 0, 250, 1, 120},
      {"absolute ahead", 300, 10, 205, 0, 205},
      {"absolute here", 300, 10, 10, 0, 10},
      {"absolute behind", 300, 10, 9, 0, -1},
      {"backward", 300, 10, -1, 1, -1},
      {"from the end", 300, 0, 0, 2, -1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto S = FilledPipe(C.Bytes);
    EXPECT_EQ(S->NumBytesAvailable(), C.Bytes);
    char B[512];
    ASSERT_EQ(S->Read(B, C.ReadFirst), C.ReadFirst);
    if (C.Result < 0) {
      try {
        S->Seek(C.Offset, C.Origin);
        ADD_FAILURE() << "no exception";
      } catch (const EPipeSeek& E) {
        EXPECT_STREQ(E.what(), "Cannot seek on pipes");
      }
      // A refused seek must not use up data, so the position is still the one after the first
      // read.
      EXPECT_EQ(S->GetPosition(), C.ReadFirst);
      continue;
    }
    EXPECT_EQ(S->Seek(C.Offset, C.Origin), C.Result);
    EXPECT_EQ(S->GetPosition(), C.Result);
    // The next byte read is the one at the new position.
    if (C.Result < C.Bytes) {
      ASSERT_EQ(S->Read(B, 1), 1);
      // The value of a byte is its position modulo 256, so position 205 must hold 205. The casts
      // are needed because char may be signed.
      EXPECT_EQ(uint8_t(B[0]), uint8_t(C.Result));
    } else {
      EXPECT_EQ(S->Read(B, 1), 0);
    }
  }
}

TEST(CMDProcessTest, PipeStreamsRefuseTheWrongDirection) {
  int Fds[2];
  ASSERT_EQ(pipe2(Fds, O_CLOEXEC), 0);
  TInputPipeStream In(Fds[0]);
  TOutputPipeStream Out(Fds[1]);
  char B[4] = {};
  try {
    In.Write(B, 1);
    ADD_FAILURE();
  } catch (const EStreamError& E) {
    EXPECT_STREQ(E.what(), "Cannot write to InputPipeStream");
  }
  try {
    Out.Read(B, 1);
    ADD_FAILURE();
  } catch (const EStreamError& E) {
    EXPECT_STREQ(E.what(), "Cannot read from OutputPipeStream");
  }
  // An output pipe refuses even a seek by 0 from the current position, which an input pipe allows.
  for (int Origin : {0, 1, 2}) {
    try {
      Out.Seek(0, Origin);
      ADD_FAILURE();
    } catch (const EPipeSeek& E) {
      EXPECT_STREQ(E.what(), "Cannot seek on pipes");
    }
  }
  // EPipeSeek is a pipe error is a stream error.
  EXPECT_THROW(Out.Seek(0, 0), EPipeError);
  EXPECT_EQ(Out.Write("abc", 3), 3);
  EXPECT_EQ(In.NumBytesAvailable(), 3);
  // Four bytes are asked for and three are there. Read returns those and does not wait for a
  // fourth, although the writing end is still open.
  EXPECT_EQ(In.Read(B, 4), 3);
  EXPECT_EQ(In.GetPosition(), 3);
}
