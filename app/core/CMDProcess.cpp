/*
 * Starts child programs with fork and execve, keeps the parent's pipe ends as streams, and follows
 * each child until it is reaped. Execute builds pipes and argument arrays, forks, learns through a
 * close-on-exec error pipe whether the program started, then records the child in a table shared
 * by all runners. Status queries, waits and kills go through TryReap or WaitReap, which drop the
 * table entry as they reap. Standard error gets a background reader with its own lock, while
 * output is read directly by the caller. A runner itself has no lock; just the child table and the
 * drain buffer are guarded.
 */
#include "app/core/CMDProcess.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace trevalo {

namespace {

const char* const kCannotSeek = "Cannot seek on pipes";

// ---------------------------------------------------------------------------
// Children this program started and has not reaped yet. Reaping happens only
// under the lock and removes the entry in the same step, so an identifier in
// the table always names one of our own children (never a reused one).

struct TChildTable {
  std::mutex Lock;
  std::map<pid_t, std::string> Names;  // pid -> program file name, lower case, no ".exe"
};

TChildTable& Children() {
  static TChildTable* Table = new TChildTable;  // lives as long as any waiter thread
  return *Table;
}

// Both Execute and DoTerminateByName build their keys here, so the two sides compare equal:
// "/opt/x/Tool.EXE" becomes "tool". A path ending in "/" gives an empty key.
std::string ProgramKey(const QString& AProgram) {
  QString Name = QFileInfo(AProgram).fileName().toLower();
  if (Name.endsWith(QLatin1String(".exe"))) Name.chop(4);
  return Name.toStdString();
}

// Maps a wait status to one number: exit(3) gives 3, death by SIGKILL (9) gives 128 + 9 = 137.
// Results stay below kStillActive (259), so an ended child cannot look like a running one.
int32_t DecodeStatus(int AStatus) {
  if (WIFEXITED(AStatus)) return WEXITSTATUS(AStatus);
  if (WIFSIGNALED(AStatus)) return 128 + WTERMSIG(AStatus);
  return 255;
}

// Lost means that the wait call failed, for instance because the child was already reaped
// elsewhere; no exit code is delivered then.
enum class TReap { Running, Ended, Lost };

// Reaps the child when it has ended, without blocking.
TReap TryReap(pid_t APid, int32_t& ACode) {
  TChildTable& T = Children();
  std::lock_guard<std::mutex> Guard(T.Lock);
  int Status = 0;
  pid_t R;
  do {
    // WNOHANG keeps the time under the lock short. A blocking wait here would stall every other
    // runner and DoTerminateByName until this child ended.
    R = waitpid(APid, &Status, WNOHANG);
  } while (R < 0 && errno == EINTR);
  if (R == 0) return TReap::Running;
  T.Names.erase(APid);
  if (R == APid) {
    ACode = DecodeStatus(Status);
    return TReap::Ended;
  }
  return TReap::Lost;
}

// Waits until the child has ended, then reaps it.
TReap WaitReap(pid_t APid, int32_t& ACode) {
  siginfo_t Info;
  int R;
  do {
    std::memset(&Info, 0, sizeof(Info));
    // WNOWAIT leaves the ended child as a zombie, so its identifier stays reserved until TryReap
    // collects it under the lock. The long wait itself happens without the lock.
    R = waitid(P_PID, static_cast<id_t>(APid), &Info, WEXITED | WNOWAIT);
  } while (R < 0 && errno == EINTR);
  if (R < 0) {
    std::lock_guard<std::mutex> Guard(Children().Lock);
    Children().Names.erase(APid);
    return TReap::Lost;
  }
  return TryReap(APid, ACode);
}

// A child that its runner no longer watches is reaped here once it ends.
void ReapInBackground(pid_t APid) {
  try {
    // The thread is detached and captures the identifier by value, so it does not depend on the
    // runner, which may be destroyed before the child ends.
    std::thread([APid] {
      int32_t Code = 0;
      WaitReap(APid, Code);
    }).detach();
  } catch (...) {
    // No thread: the child stays a zombie until the program ends.
  }
}

// ---------------------------------------------------------------------------
// Command lines

QString QuoteArgument(const QString& AArg) {
  if (AArg.isEmpty() || AArg.contains(QLatin1Char(' ')) || AArg.contains(QLatin1Char('\t')))
    return QLatin1Char('"') + AArg + QLatin1Char('"');
  return AArg;
}

// Quotes toggle grouping and may sit inside a word: x"y z"w gives the single argument xy zw. An
// unclosed quote groups everything up to the end of the line.
QStringList SplitCommandLine(const QString& ALine) {
  QStringList Result;
  QString Current;
  bool InToken = false, InQuotes = false;
  for (QChar C : ALine) {
    if (C == QLatin1Char('"')) {
      InQuotes = !InQuotes;
      // A quote starts a token even if no character follows, so "" yields an empty argument
      // instead of vanishing like a run of blanks.
      InToken = true;
    } else if (!InQuotes && (C == QLatin1Char(' ') || C == QLatin1Char('\t'))) {
      if (InToken) Result.append(Current);
      Current.clear();
      InToken = false;
    } else {
      Current.append(C);
      InToken = true;
    }
  }
  if (InToken) Result.append(Current);
  return Result;
}

// The file to execute: a name without "/" is looked up in PATH.
bool ResolveProgram(const QString& AProgram, std::string& APath, int& AError) {
  std::string Name = AProgram.toLocal8Bit().toStdString();
  if (Name.empty()) {
    AError = ENOENT;
    return false;
  }
  // A path is accepted unchecked; if it cannot be run, execve fails in the child and its errno
  // comes back through the error pipe.
  if (Name.find('/') != std::string::npos) {
    APath = Name;
    return true;
  }
  const char* Env = getenv("PATH");
  std::string Path = Env && *Env ? Env : "/usr/local/bin:/usr/bin:/bin";
  AError = ENOENT;
  size_t Start = 0;
  // The comparison includes the end position so that a trailing colon counts as an empty entry:
  // for "/bin:" the second round starts at 5, equal to the size, and tries the current folder.
  while (Start <= Path.size()) {
    size_t End = Path.find(':', Start);
    if (End == std::string::npos) End = Path.size();
    // An empty entry means the current folder.
    std::string Candidate = End > Start ? Path.substr(Start, End - Start) : std::string(1, '.');
    Candidate += '/';
    Candidate += Name;
    struct stat St;
    if (stat(Candidate.c_str(), &St) == 0 && S_ISREG(St.st_mode)) {
      if (access(Candidate.c_str(), X_OK) == 0) {
        APath = Candidate;
        return true;
      }
      // The search goes on after a file without execute permission, since a later folder may hold
      // a usable one. If none does, EACCES is reported rather than ENOENT.
      AError = EACCES;
    }
    Start = End + 1;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Descriptors

void CloseFd(int& AFd) {
  if (AFd >= 0) {
    close(AFd);
    AFd = -1;
  }
}

// Moves a descriptor above the three standard ones, so setting up the child's
// standard handles never overwrites another of them.
void RaiseFd(int& AFd) {
  if (AFd >= 0 && AFd < 3) {
    int N = fcntl(AFd, F_DUPFD_CLOEXEC, 3);
    if (N >= 0) {
      close(AFd);
      AFd = N;
    }
  }
}

// Close-on-exec matters for end of data: a child that kept a copy of the write end of its own
// standard input would never see that input end.
bool MakePipe(int AFds[2]) {
  AFds[0] = AFds[1] = -1;
  if (pipe2(AFds, O_CLOEXEC) != 0) return false;
  RaiseFd(AFds[0]);
  RaiseFd(AFds[1]);
  return true;
}

// Runs in the forked child after a failed step and sends the raw errno to the parent. _exit skips
// the exit handlers and stdio flushing that belong to the parent's copied state.
[[noreturn]] void ChildFail(int AErrorPipe) {
  int E = errno;
  ssize_t W;
  do {
    W = write(AErrorPipe, &E, sizeof(E));
  } while (W < 0 && errno == EINTR);
  _exit(127);
}

}  // namespace

// ---------------------------------------------------------------------------
// Background reader of a pipe

namespace cmdprocess_detail {

// One thread runs Run and fills Buffer, while the stream's owner takes bytes out through Read.
// Lock guards Buffer, Offset, Done and Discarded. The object must stay at its address until Stop
// has joined the thread.
struct TPipeDrain {
  std::mutex Lock;
  std::condition_variable Changed;
  std::string Buffer;  // kept bytes; the unread ones start at Offset
  size_t Offset = 0;
  bool Done = false;
  int64_t Discarded = 0;
  // Self-pipe that ends the reader: Run polls [0], Stop writes one byte to [1]. Without it, a
  // reader waiting on a silent child could not be joined.
  int Wake[2] = {-1, -1};
  std::thread Reader;

  size_t Unread() const { return Buffer.size() - Offset; }

  void Run(int AFd) {
    std::vector<char> Chunk(65536);
    for (;;) {
      pollfd P[2] = {{AFd, POLLIN, 0}, {Wake[0], POLLIN, 0}};
      int R = poll(P, 2, -1);
      if (R < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // The wake-up is checked before the data, so Stop takes effect even while the child keeps
      // writing; bytes still in the pipe are then abandoned.
      if (P[1].revents) break;
      // Any event leads to a read, including a bare hang-up. The read returns the remaining data
      // first and 0 once the pipe is empty, which ends the loop.
      if (!P[0].revents) continue;
      ssize_t N = read(AFd, Chunk.data(), Chunk.size());
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      std::lock_guard<std::mutex> Guard(Lock);
      if (Offset > 0 && Offset == Buffer.size()) {
        Buffer.clear();
        Offset = 0;
      }
      // The limit counts unread bytes, not the buffer's size. With 1,000,000 of 1,048,576 bytes
      // waiting, Room is 48,576; a chunk of 65,536 then keeps 48,576 bytes and adds 16,960 to
      // Discarded.
      size_t Room = Unread() < size_t(TInputPipeStream::kDrainKeep) ? size_t(TInputPipeStream::kDrainKeep) - Unread() : 0;
      size_t Keep = std::min(Room, size_t(N));
      Buffer.append(Chunk.data(), Keep);
      Discarded += int64_t(N) - int64_t(Keep);
      Changed.notify_all();
    }
    std::lock_guard<std::mutex> Guard(Lock);
    // Reached on end of data, on failure and on Stop alike; without the notification a caller
    // blocked in Read would wait forever.
    Done = true;
    Changed.notify_all();
  }

  int32_t Read(void* ABuffer, int32_t ACount) {
    std::unique_lock<std::mutex> Guard(Lock);
    // Done alone does not mean empty: bytes kept before the end are still handed out, and a result
    // of 0 appears once they are used up. The caller guarantees a positive ACount.
    Changed.wait(Guard, [this] { return Unread() > 0 || Done; });
    size_t N = std::min(Unread(), size_t(ACount));
    std::memcpy(ABuffer, Buffer.data() + Offset, N);
    Offset += N;
    // Drops consumed bytes when they exceed 65,536 and make up more than half the buffer, so small
    // reads do not move memory each time. With Offset 70,000 of 100,000 bytes, the 30,000 unread
    // ones move to the front.
    if (Offset > (1u << 16) && Offset * 2 > Buffer.size()) {
      Buffer.erase(0, Offset);
      Offset = 0;
    }
    return int32_t(N);
  }

  void Stop() {
    if (Reader.joinable()) {
      char C = 1;
      ssize_t W;
      do {
        W = write(Wake[1], &C, 1);
      } while (W < 0 && errno == EINTR);
      // The join comes before the wake pipe is closed, because the reader polls that descriptor
      // until it leaves its loop.
      Reader.join();
    }
    CloseFd(Wake[0]);
    CloseFd(Wake[1]);
  }
};

}  // namespace cmdprocess_detail

// ---------------------------------------------------------------------------
// TInputPipeStream

TInputPipeStream::TInputPipeStream(int AHandle) : FHandle(AHandle) {}

TInputPipeStream::~TInputPipeStream() {
  // The reader uses FHandle by number, so it has to finish first; a descriptor closed under it
  // could be reused for something else.
  if (FDrain) FDrain->Stop();
  CloseFd(FHandle);
}

// A repeated call does nothing. If the wake pipe or the thread cannot be created, FDrain stays
// null and Read falls back to the pipe itself.
void TInputPipeStream::StartDrain() {
  if (FDrain || FHandle < 0) return;
  auto D = std::make_unique<cmdprocess_detail::TPipeDrain>();
  if (pipe2(D->Wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  try {
    int Fd = FHandle;
    // The thread gets the address of the heap object, which stays valid when ownership moves into
    // FDrain below.
    cmdprocess_detail::TPipeDrain* P = D.get();
    D->Reader = std::thread([P, Fd] { P->Run(Fd); });
  } catch (...) {
    D->Stop();
    return;
  }
  FDrain = std::move(D);
}

int64_t TInputPipeStream::GetDiscarded() const {
  if (!FDrain) return 0;
  std::lock_guard<std::mutex> Guard(FDrain->Lock);
  return FDrain->Discarded;
}

int32_t TInputPipeStream::Read(void* ABuffer, int32_t ACount) {
  if (ACount <= 0 || FHandle < 0) return 0;
  int32_t N;
  if (FDrain) {
    N = FDrain->Read(ABuffer, ACount);
  } else {
    ssize_t R;
    do {
      R = read(FHandle, ABuffer, size_t(ACount));
    } while (R < 0 && errno == EINTR);
    N = R > 0 ? int32_t(R) : 0;
  }
  // Counts bytes handed to the caller; bytes the drain discarded are not part of the position.
  FPos += N;
  return N;
}

int32_t TInputPipeStream::Write(const void*, int32_t) {
  throw EStreamError("Cannot write to InputPipeStream");
}

// Turns both accepted origins into a forward distance. From position 50, Seek(300, 0) gives 250
// and reads 100, 100 and 50 bytes; if the data ends early, the smaller position reached is
// returned. Seek(0, 1) just tells the position.
int64_t TInputPipeStream::Seek(int64_t AOffset, int AOrigin) {
  int64_t Distance;
  if (AOrigin == 1 && AOffset >= 0)
    Distance = AOffset;
  else if (AOrigin == 0 && AOffset >= FPos)
    Distance = AOffset - FPos;
  else
    throw EPipeSeek(kCannotSeek);
  // A pipe may hand over fewer bytes than asked while the writer is still at
  // work; only a read of 0 bytes is the end of the data.
  char Scratch[100];
  while (Distance > 0) {
    int32_t Want = int32_t(std::min<int64_t>(Distance, sizeof(Scratch)));
    int32_t Got = Read(Scratch, Want);
    if (Got <= 0) break;
    Distance -= Got;
  }
  return FPos;
}

// A result of 0 does not mean the end of the data: the child may still be about to write. Read has
// to be used to find the end.
int32_t TInputPipeStream::NumBytesAvailable() const {
  if (FDrain) {
    std::lock_guard<std::mutex> Guard(FDrain->Lock);
    return int32_t(std::min<size_t>(FDrain->Unread(), INT32_MAX));
  }
  int N = 0;
  if (FHandle < 0 || ioctl(FHandle, FIONREAD, &N) != 0) return 0;
  return N;
}

// ---------------------------------------------------------------------------
// TOutputPipeStream

TOutputPipeStream::TOutputPipeStream(int AHandle) : FHandle(AHandle) {}

TOutputPipeStream::~TOutputPipeStream() { CloseFd(FHandle); }

int32_t TOutputPipeStream::Write(const void* ABuffer, int32_t ACount) {
  if (ACount <= 0 || FHandle < 0) return 0;
  // A child that has closed its end must not end this program with SIGPIPE:
  // the signal is blocked for this thread while writing and a pending one of
  // our own making is taken back.
  sigset_t PipeSet, Old, Pending;
  sigemptyset(&PipeSet);
  sigaddset(&PipeSet, SIGPIPE);
  sigpending(&Pending);
  // Remembered because a pending SIGPIPE is not queued twice: if one was waiting already, taking
  // it back below would swallow a signal that is not ours.
  bool WasPending = sigismember(&Pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &PipeSet, &Old);
  const char* P = static_cast<const char*>(ABuffer);
  int32_t Done = 0;
  bool Broken = false;
  while (Done < ACount) {
    ssize_t W = write(FHandle, P + Done, size_t(ACount - Done));
    if (W < 0) {
      if (errno == EINTR) continue;
      Broken = errno == EPIPE;
      break;
    }
    Done += int32_t(W);
  }
  if (Broken && !WasPending) {
    // With a zero timeout the call collects the signal without blocking. This must precede
    // restoring the mask, which would otherwise deliver it.
    timespec Zero = {0, 0};
    while (sigtimedwait(&PipeSet, nullptr, &Zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &Old, nullptr);
  return Done;
}

int32_t TOutputPipeStream::Read(void*, int32_t) {
  throw EStreamError("Cannot read from OutputPipeStream");
}

int64_t TOutputPipeStream::Seek(int64_t, int) { throw EPipeSeek(kCannotSeek); }

// ---------------------------------------------------------------------------
// TCMDProcess

TCMDProcess::TCMDProcess() = default;

TCMDProcess::~TCMDProcess() {
  FStderrStream.reset();
  FOutputStream.reset();
  FInputStream.reset();
  ReleaseChild();
}

QString TCMDProcess::GetCommandLine() const {
  if (FArguments.isEmpty()) return FCommandLine;
  QStringList Parts;
  for (const QString& A : FArguments) Parts.append(QuoteArgument(A));
  return Parts.join(QLatin1Char(' '));
}

void TCMDProcess::SetOptions(TProcessOptions AOptions) {
  if (AOptions.Contains(PoNewConsole)) AOptions.Exclude(PoNoConsole);
  if (AOptions.Contains(PoRunSuspended)) AOptions.Exclude(PoWaitOnExit);
  FProcessOptions = AOptions;
}

// Takes ownership of the descriptors. An AStderr of -1, as when errors are merged into the output,
// leaves FStderrStream null.
void TCMDProcess::CreatePipeStreams(int AInput, int AOutput, int AStderr) {
  CloseStderr();
  CloseOutput();
  CloseInput();
  FInputStream = std::make_unique<TOutputPipeStream>(AInput);
  FOutputStream = std::make_unique<TInputPipeStream>(AOutput);
  if (AStderr >= 0) {
    FStderrStream = std::make_unique<TInputPipeStream>(AStderr);
    FStderrStream->StartDrain();
  }
}

// Gives up responsibility for the current child without killing it. FReaped becomes true even if
// the child still runs, since the background thread now does the reaping; the stored exit code is
// left alone.
void TCMDProcess::ReleaseChild() {
  if (FProcessID > 0 && !FReaped) {
    int32_t Code = 0;
    if (TryReap(FProcessID, Code) == TReap::Running) ReapInBackground(FProcessID);
    FReaped = true;
  }
  FRunning = false;
}

void TCMDProcess::Refresh(bool ABlock) {
  if (FProcessID <= 0 || FReaped) {
    FRunning = false;
    return;
  }
  int32_t Code = 0;
  TReap R = ABlock ? WaitReap(FProcessID, Code) : TryReap(FProcessID, Code);
  if (R == TReap::Running) return;
  FReaped = true;
  FRunning = false;
  FSuspendCount = 0;
  // A Lost child has no code to store, so the previous exit values remain although FRunning is now
  // false.
  if (R == TReap::Ended) {
    FExitCode = uint32_t(Code);
    FExitCodeValue = Code;
  }
}

void TCMDProcess::Execute() {
  const bool UsePipes = FProcessOptions.Contains(PoUsePipes);
  const bool MergeStderr = FProcessOptions.Contains(PoStderrToOutPut);
  const bool NoConsole = FProcessOptions.Contains(PoNoConsole);
  const bool Suspended = FProcessOptions.Contains(PoRunSuspended);
  const QString Shown = GetCommandLine();

  QStringList Args = FArguments.isEmpty() ? SplitCommandLine(FCommandLine) : FArguments;
  if (Args.isEmpty() && !FApplicationName.isEmpty()) Args.append(FApplicationName);
  // The application name selects the file to execute, while argument 0 is still passed to the
  // program as its own name.
  const QString Program = !FApplicationName.isEmpty() ? FApplicationName : (Args.isEmpty() ? QString() : Args.first());

  // Pipes: [0] read end, [1] write end.
  int In[2] = {-1, -1}, Out[2] = {-1, -1}, Err[2] = {-1, -1}, Fail[2] = {-1, -1};
  int Null = -1;
  int Error = 0;
  auto CloseAll = [&] {
    for (int* P : {In, Out, Err, Fail}) {
      CloseFd(P[0]);
      CloseFd(P[1]);
    }
    CloseFd(Null);
  };
  // A failed start with pipes still replaces the streams. The child's ends are closed first, so
  // reading the output gives 0 instead of blocking. std::exchange leaves -1 behind, which keeps
  // CloseAll from closing descriptors the streams now own.
  auto Raise = [&](int AError) {
    if (UsePipes) {
      CloseFd(In[0]);
      CloseFd(Out[1]);
      CloseFd(Err[1]);
      CreatePipeStreams(std::exchange(In[1], -1), std::exchange(Out[0], -1), std::exchange(Err[0], -1));
    }
    CloseAll();
    throw EProcess(QStringLiteral("Failed to execute %1 : %2").arg(Shown).arg(AError).toStdString());
  };

  if (UsePipes) {
    if (!MakePipe(In) || !MakePipe(Out) || (!MergeStderr && !MakePipe(Err))) Raise(errno);
  }
  if (NoConsole && !UsePipes) {
    Null = open("/dev/null", O_RDWR | O_CLOEXEC);
    RaiseFd(Null);
  }
  // Tells a failed start from a good one: a successful execve closes the write end and the parent
  // reads 0 bytes, whereas ChildFail writes an errno first.
  if (!MakePipe(Fail)) Raise(errno);

  std::string Path;
  if (!ResolveProgram(Program, Path, Error)) Raise(Error);

  // Everything the child needs is prepared here: after fork it may only make
  // plain system calls.
  std::vector<std::string> ArgStore, EnvStore;
  for (const QString& A : Args) ArgStore.push_back(A.toLocal8Bit().toStdString());
  // Pointers are taken after ArgStore is complete, because growing the vector can move the strings
  // and leave earlier pointers dangling. EnvStore follows the same order.
  std::vector<char*> Argv;
  for (std::string& A : ArgStore) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  char** Envp = environ;
  std::vector<char*> EnvPtrs;
  if (!FEnvironment.isEmpty()) {
    for (const QString& E : FEnvironment) EnvStore.push_back(E.toLocal8Bit().toStdString());
    for (std::string& E : EnvStore) EnvPtrs.push_back(E.data());
    EnvPtrs.push_back(nullptr);
    Envp = EnvPtrs.data();
  }
  const std::string Cwd = FCurrentDirectory.toLocal8Bit().toStdString();
  bool SetNice = true;
  int Nice = 0;
  switch (FProcessPriority) {
    case PpHigh: Nice = -10; break;
    case PpIdle: Nice = 19; break;
    case PpRealTime: Nice = -20; break;
    default: SetNice = false; break;
  }
  // A value of -1 means no redirection: the child then keeps the program's own handle for that
  // position.
  const int ChildIn = UsePipes ? In[0] : Null;
  const int ChildOut = UsePipes ? Out[1] : Null;
  const int ChildErr = UsePipes ? (MergeStderr ? Out[1] : Err[1]) : Null;

  // With every signal blocked, no handler of this program runs in the child
  // before its program starts.
  sigset_t All, Old;
  sigfillset(&All);
  pthread_sigmask(SIG_SETMASK, &All, &Old);
  pid_t Pid = fork();
  if (Pid == 0) {
    // Handlers are reset before the signal mask is opened below; otherwise a signal arriving
    // before execve would run the parent's handler in the child. Ignored signals stay ignored,
    // apart from SIGPIPE.
    for (int S = 1; S < NSIG; ++S) {
      struct sigaction Act;
      if (sigaction(S, nullptr, &Act) == 0 && Act.sa_handler != SIG_IGN && Act.sa_handler != SIG_DFL) {
        Act.sa_handler = SIG_DFL;
        Act.sa_flags = 0;
        sigaction(S, &Act, nullptr);
      }
    }
    signal(SIGPIPE, SIG_DFL);
    setpgid(0, 0);
    if (SetNice) setpriority(PRIO_PROCESS, 0, Nice);  // raising may be refused: best effort
    const int Targets[3] = {ChildIn, ChildOut, ChildErr};
    for (int T = 0; T < 3; ++T) {
      if (Targets[T] < 0) continue;
      // The copy made by dup2 lacks the close-on-exec flag, so it survives execve while the
      // original pipe end is closed.
      if (dup2(Targets[T], T) < 0) ChildFail(Fail[1]);
    }
    if (!Cwd.empty() && chdir(Cwd.c_str()) != 0) ChildFail(Fail[1]);
    sigset_t None;
    sigemptyset(&None);
    // The signal mask is inherited through execve, so without this the tool would start with its
    // signals blocked.
    sigprocmask(SIG_SETMASK, &None, nullptr);
    if (Suspended) raise(SIGSTOP);
    execve(Path.c_str(), Argv.data(), Envp);
    ChildFail(Fail[1]);
  }
  // Saved at once, because the calls that follow may overwrite errno.
  const int ForkError = errno;
  if (Pid > 0) setpgid(Pid, Pid);  // also here, so the group exists before we act on it
  pthread_sigmask(SIG_SETMASK, &Old, nullptr);
  if (Pid < 0) Raise(ForkError);

  // The parent's copy of the write end has to go before the read below, or that read would never
  // see the end of the pipe after a successful start.
  CloseFd(Fail[1]);
  int ChildError = 0;
  bool Started = true;
  if (Suspended) {
    // The child stops itself before its program starts; wait for that, so a
    // Resume cannot come first. A child that ended instead reports why.
    int Status = 0;
    pid_t R;
    do {
      R = waitpid(Pid, &Status, WUNTRACED);
    } while (R < 0 && errno == EINTR);
    if (R == Pid && !WIFSTOPPED(Status)) {
      Started = false;
      if (read(Fail[0], &ChildError, sizeof(ChildError)) != ssize_t(sizeof(ChildError))) ChildError = ECHILD;
    }
  } else {
    ssize_t R;
    do {
      R = read(Fail[0], &ChildError, sizeof(ChildError));
    } while (R < 0 && errno == EINTR);
    if (R > 0) {
      Started = false;
      int Status;
      // A child that failed to start is collected here directly; it was not entered in the table,
      // so no other code waits for it.
      while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (!Started) Raise(ChildError);
  CloseFd(Fail[0]);

  // The child is ours from here on: the earlier one is let go.
  ReleaseChild();
  {
    std::lock_guard<std::mutex> Guard(Children().Lock);
    Children().Names[Pid] = ProgramKey(Program);
  }
  FProcessID = Pid;
  FRunning = true;
  FReaped = false;
  FExitCode = kStillActive;
  FExitCodeValue = -1;
  FSuspendCount = Suspended ? 1 : 0;

  if (UsePipes) {
    // While the parent held Out[1], its own reads from the output could not reach the end of the
    // data, even after the child had exited.
    CloseFd(In[0]);
    CloseFd(Out[1]);
    CloseFd(Err[1]);
    CreatePipeStreams(std::exchange(In[1], -1), std::exchange(Out[0], -1), std::exchange(Err[0], -1));
  }
  CloseAll();

  if (FProcessOptions.Contains(PoWaitOnExit) && !Suspended) WaitOnExit();
}

// A child already reaped gives true at once and keeps its stored code. A child that was lost gives
// false and leaves the exit values unchanged.
bool TCMDProcess::WaitOnExit() {
  if (FProcessID <= 0) {
    FRunning = false;
    return false;
  }
  if (!FReaped) {
    int32_t Code = 0;
    TReap R = WaitReap(FProcessID, Code);
    FReaped = true;
    FRunning = false;
    FSuspendCount = 0;
    if (R != TReap::Ended) return false;
    FExitCode = uint32_t(Code);
    FExitCodeValue = Code;
  }
  FRunning = false;
  return true;
}

bool TCMDProcess::Terminate(uint32_t AExitCode) {
  // FReaped is tested too, because a lost child leaves kStillActive in the status although there
  // is nothing left to signal.
  if (GetExitStatus() != kStillActive || FReaped) return false;
  // The group holds the child and what it started; while the child is not
  // reaped its identifier cannot name another process.
  bool Killed = kill(-FProcessID, SIGKILL) == 0 || kill(FProcessID, SIGKILL) == 0;
  if (!Killed) return false;
  // Stores 137 for a child ended by the SIGKILL, and the caller's code then replaces it, so this
  // order matters.
  Refresh(true);
  FExitCode = AExitCode;
  FExitCodeValue = int32_t(AExitCode);
  return true;
}

bool TCMDProcess::Stop(int32_t AGraceMilliseconds, uint32_t AExitCode) {
  if (GetExitStatus() != kStillActive || FReaped) return false;
  // A suspended group cannot act on the request.
  if (FSuspendCount > 0) kill(-FProcessID, SIGCONT);
  FSuspendCount = 0;
  if (kill(-FProcessID, SIGTERM) != 0 && kill(FProcessID, SIGTERM) != 0) return Terminate(AExitCode);
  // The child is watched without being reaped, so its identifier (and its
  // group's) cannot name another process until the end.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, AGraceMilliseconds));
  while (true) {
    siginfo_t Info;
    std::memset(&Info, 0, sizeof(Info));
    const int R = waitid(P_PID, static_cast<id_t>(FProcessID), &Info, WEXITED | WNOHANG | WNOWAIT);
    // With WNOHANG, waitid also returns 0 when nothing has ended; a nonzero si_pid tells the cases
    // apart, which is why Info is cleared before each call.
    if (R == 0 && Info.si_pid == FProcessID) break;
    if (R < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= Deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Sent even when the child ended by itself, since its helpers may still run. The unreaped child
  // keeps the group's identifier reserved until Refresh collects it.
  kill(-FProcessID, SIGKILL);
  Refresh(true);
  FExitCode = AExitCode;
  FExitCodeValue = int32_t(AExitCode);
  return true;
}

int32_t TCMDProcess::Suspend() {
  if (!GetActive()) return -1;
  if (kill(-FProcessID, SIGSTOP) != 0) return -1;
  return FSuspendCount++;
}

// Calls nest. After two Suspend calls the count is 2: the first Resume returns 2 and sends
// nothing, the second returns 1 and sends SIGCONT. A child started with PoRunSuspended begins at
// 1, so one Resume releases it.
int32_t TCMDProcess::Resume() {
  if (!GetActive()) return -1;
  if (FSuspendCount == 0) return 0;
  if (FSuspendCount == 1 && kill(-FProcessID, SIGCONT) != 0) return -1;
  return FSuspendCount--;
}

void TCMDProcess::CloseInput() { FInputStream.reset(); }
void TCMDProcess::CloseOutput() { FOutputStream.reset(); }
void TCMDProcess::CloseStderr() { FStderrStream.reset(); }

bool TCMDProcess::GetActive() {
  // A stopped child still counts as running, because TryReap asks about ended children and not
  // about stopped ones.
  if (FRunning) Refresh(false);
  return FRunning;
}

void TCMDProcess::SetActive(bool AValue) {
  if (AValue == GetActive()) return;
  if (AValue)
    Execute();
  else
    Terminate(0);
}

uint32_t TCMDProcess::GetExitStatus() {
  if (FRunning) Refresh(false);
  return FExitCode;
}

int32_t TCMDProcess::GetExitCode() {
  if (FRunning) Refresh(false);
  return FExitCodeValue;
}

int TCMDProcess::DoTerminateByName(const QString& AExecutableName) {
  const std::string Key = ProgramKey(AExecutableName);
  if (Key.empty()) return 0;
  TChildTable& T = Children();
  // Held through the whole loop, so no child can be reaped between the lookup and the kill.
  // Entries stay in the table; the runner or background thread in charge of each child removes
  // them when it reaps.
  std::lock_guard<std::mutex> Guard(T.Lock);
  int Count = 0;
  for (const auto& [Pid, Name] : T.Names) {
    if (Name != Key) continue;
    if (kill(-Pid, SIGKILL) == 0 || kill(Pid, SIGKILL) == 0) ++Count;
  }
  return Count;
}

}  // namespace trevalo
