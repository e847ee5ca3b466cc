// Runs the exporter tools as child processes and wraps the pipe ends the
// program keeps as small streams.
//
// A child is started with fork/execve from an argument vector; no shell ever
// sees the arguments. Pipes are close-on-exec, so a child only inherits its
// three standard handles. The child always leads a process group of its own:
// suspend, resume and terminate act on that group, so helpers the tool starts
// itself are stopped with it, and nothing else on the machine is touched.
// Every child is reaped: by WaitOnExit, by the status queries once it has
// ended, by Terminate, or, when the runner is freed while the child still
// runs, by a background waiter.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace trevalo {

// ---------------------------------------------------------------------------
// Errors

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EPipeError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EPipeSeek : public EPipeError {
 public:
  using EPipeError::EPipeError;
};

// Raised by Execute when the program cannot be started:
// "Failed to execute <command line> : <errno>".
class EProcess : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Options

enum TProcessOption : uint8_t {
  PoRunSuspended,          // the child stops before its program starts; Resume lets it go
  PoWaitOnExit,            // Execute returns after the child has ended
  PoUsePipes,              // standard input, output and error get pipes
  PoStderrToOutPut,        // with pipes: standard error goes into the output pipe
  PoNoConsole,             // standard handles without a pipe are connected to /dev/null
  PoNewConsole,            // kept for option sets; the child inherits the handles
  PoDefaultErrorMode,      // no meaning here
  PoNewProcessGroup,       // every child has a process group of its own anyway
  PoDebugProcess,          // no meaning here
  PoDebugOnlyThisProcess,  // no meaning here
};

enum TProcessPriority : uint8_t {
  PpHigh,      // nice -10 (best effort: raising priority needs privileges)
  PpIdle,      // nice 19
  PpNormal,    // the program's own nice value
  PpRealTime,  // nice -20 (best effort)
};

namespace cmdprocess_detail {

// A small set of enumeration values, stored as bits.
template <typename TEnum, typename TBits>
class TFlagSet {
 public:
  constexpr TFlagSet() = default;
  constexpr TFlagSet(std::initializer_list<TEnum> AValues) {
    for (TEnum V : AValues) Include(V);
  }
  constexpr bool Contains(TEnum AValue) const { return (FBits & Bit(AValue)) != 0; }
  constexpr TFlagSet& Include(TEnum AValue) {
    FBits = static_cast<TBits>(FBits | Bit(AValue));
    return *this;
  }
  constexpr TFlagSet& Exclude(TEnum AValue) {
    FBits = static_cast<TBits>(FBits & ~Bit(AValue));
    return *this;
  }
  constexpr bool IsEmpty() const { return FBits == 0; }
  constexpr TBits Bits() const { return FBits; }
  friend constexpr TFlagSet operator+(TFlagSet A, TFlagSet B) {
    TFlagSet R;
    R.FBits = static_cast<TBits>(A.FBits | B.FBits);
    return R;
  }
  friend constexpr bool operator==(TFlagSet A, TFlagSet B) { return A.FBits == B.FBits; }

 private:
  static constexpr TBits Bit(TEnum AValue) { return static_cast<TBits>(TBits(1) << unsigned(AValue)); }
  TBits FBits = 0;
};

struct TPipeDrain;

}  // namespace cmdprocess_detail

using TProcessOptions = cmdprocess_detail::TFlagSet<TProcessOption, uint16_t>;

// Exit status while the child runs (the value Windows tools know as STILL_ACTIVE).
inline constexpr uint32_t kStillActive = 259;

// ---------------------------------------------------------------------------
// Pipe streams. Each owns its descriptor and closes it when freed.

// The end of a pipe the program reads: the child's standard output or error.
class TInputPipeStream {
 public:
  explicit TInputPipeStream(int AHandle);
  ~TInputPipeStream();
  TInputPipeStream(const TInputPipeStream&) = delete;
  TInputPipeStream& operator=(const TInputPipeStream&) = delete;

  // Blocks until data arrive; returns the bytes read, 0 at the end of the data
  // (the child closed its end) and on failure.
  int32_t Read(void* ABuffer, int32_t ACount);
  // Raises EStreamError "Cannot write to InputPipeStream".
  int32_t Write(const void* ABuffer, int32_t ACount);
  // Moves forward only by reading and discarding. AOrigin: 0 from the
  // beginning, 1 from the current position, 2 from the end. A backward or
  // from-the-end seek raises EPipeSeek "Cannot seek on pipes". Returns the new
  // position (the bytes really read so far).
  int64_t Seek(int64_t AOffset, int AOrigin);
  // Bytes waiting to be read, without reading them; 0 when that cannot be told.
  int32_t NumBytesAvailable() const;

  int64_t GetPosition() const { return FPos; }
  int GetHandle() const { return FHandle; }

  // Starts a background reader that keeps the pipe empty, so a child that
  // writes a lot here never blocks. Read then returns the kept bytes: at most
  // kDrainKeep bytes wait unread; what arrives while that many wait is
  // discarded and counted.
  void StartDrain();
  int64_t GetDiscarded() const;
  static constexpr int64_t kDrainKeep = 1 << 20;

 private:
  int FHandle;
  int64_t FPos = 0;
  std::unique_ptr<cmdprocess_detail::TPipeDrain> FDrain;
};

// The end of a pipe the program writes: the child's standard input.
class TOutputPipeStream {
 public:
  explicit TOutputPipeStream(int AHandle);
  ~TOutputPipeStream();
  TOutputPipeStream(const TOutputPipeStream&) = delete;
  TOutputPipeStream& operator=(const TOutputPipeStream&) = delete;

  // Writes all bytes unless the child has closed its end; returns the bytes
  // written (a closed pipe gives a short count, never a signal).
  int32_t Write(const void* ABuffer, int32_t ACount);
  // Raises EStreamError "Cannot read from OutputPipeStream".
  int32_t Read(void* ABuffer, int32_t ACount);
  // Always raises EPipeSeek "Cannot seek on pipes".
  int64_t Seek(int64_t AOffset, int AOrigin);

  int GetHandle() const { return FHandle; }

 private:
  int FHandle;
};

// ---------------------------------------------------------------------------
// The process runner
//
// The two ways tools are run:
//   captured output:  SetArguments(argv); SetOptions(GetOptions() + {PoUsePipes, PoNoConsole});
//                     SetPriority(PpHigh); Execute(); then Read GetOutput() until it gives 0.
//                     Standard error is drained in the background, so a tool that
//                     writes a lot there cannot block. A tool that reads standard
//                     input waits for it until CloseInput().
//   without output:   SetOptions(GetOptions() + {PoWaitOnExit, PoNoConsole}); SetPriority(PpHigh);
//                     Execute() returns after the tool has ended; GetExitCode() tells how.
// Without pipes, PoNoConsole connects the tool's standard handles to /dev/null.

class TCMDProcess {
 public:
  TCMDProcess();
  // Closes the pipe streams (error, output, input). A child that still runs is
  // left running and reaped in the background once it ends.
  ~TCMDProcess();
  TCMDProcess(const TCMDProcess&) = delete;
  TCMDProcess& operator=(const TCMDProcess&) = delete;

  // The program and its arguments. This is the way to start a tool: element 0
  // is the program (a path, or a name looked up in PATH), the rest are passed
  // as they are.
  const QStringList& GetArguments() const { return FArguments; }
  void SetArguments(const QStringList& AArguments) { FArguments = AArguments; }

  // The command line as one text: program and arguments separated by blanks,
  // double quotes around parts that contain blanks. Used when no argument
  // vector is set; it is split (never given to a shell): blanks separate,
  // double quotes group and are removed, nothing else is special. Reading it
  // while an argument vector is set gives the vector joined in that form.
  QString GetCommandLine() const;
  void SetCommandLine(const QString& ACommandLine) { FCommandLine = ACommandLine; }

  // When not empty, the program to run in place of argument 0.
  const QString& GetApplicationName() const { return FApplicationName; }
  void SetApplicationName(const QString& AName) { FApplicationName = AName; }

  // The child's working folder; empty = the program's own.
  const QString& GetCurrentDirectory() const { return FCurrentDirectory; }
  void SetCurrentDirectory(const QString& ADirectory) { FCurrentDirectory = ADirectory; }

  // name=value entries; when not empty the child gets exactly these,
  // otherwise it inherits the program's environment.
  const QStringList& GetEnvironment() const { return FEnvironment; }
  void SetEnvironment(const QStringList& AEnvironment) { FEnvironment = AEnvironment; }

  // PoNewConsole removes PoNoConsole; then PoRunSuspended removes PoWaitOnExit.
  TProcessOptions GetOptions() const { return FProcessOptions; }
  void SetOptions(TProcessOptions AOptions);

  TProcessPriority GetPriority() const { return FProcessPriority; }
  void SetPriority(TProcessPriority APriority) { FProcessPriority = APriority; }

  // Starts the child; raises EProcess "Failed to execute %s : %d" (command
  // line, errno) when the program cannot be started. With PoWaitOnExit (and
  // not PoRunSuspended) returns after the child has ended. A new start
  // replaces the pipe streams of an earlier one.
  void Execute();
  // Waits without limit for the child to end, refreshes the exit code and
  // marks it not running; false only when there was nothing to wait for.
  bool WaitOnExit();
  // When the child still runs: kills its process group (SIGKILL), reaps it,
  // records AExitCode as its exit status and returns true. Otherwise false.
  bool Terminate(uint32_t AExitCode);
  // When the child still runs: asks its process group to end (SIGTERM), so
  // that a tool can stop its own helpers and remove its temporary files,
  // waits at most AGraceMilliseconds for the child to end, then kills what is
  // left of the group as Terminate does. Records AExitCode as its exit status
  // and returns true; false when the child was not running.
  bool Stop(int32_t AGraceMilliseconds, uint32_t AExitCode);
  // Stop (SIGSTOP) or continue (SIGCONT) the child's process group. Both
  // return the suspend count before the call, or -1 on failure; the group
  // continues when Resume brings the count back to 0.
  int32_t Suspend();
  int32_t Resume();

  void CloseInput();
  void CloseOutput();
  void CloseStderr();

  // Refreshed running state. Writing true starts the child, false terminates it.
  bool GetActive();
  void SetActive(bool AValue);
  bool GetRunning() { return GetActive(); }
  // Exit status: kStillActive while the child runs.
  uint32_t GetExitStatus();
  // The exit code of the ended child (0 to 255; 128 + signal number when a
  // signal ended it; the code given to Terminate after a Terminate);
  // -1 while it runs or before any start.
  int32_t GetExitCode();

  // Values of the last start. The handle and the thread identifier are the
  // process identifier (a child's main thread has the process's id).
  pid_t GetHandle() const { return FProcessID; }
  pid_t GetProcessHandle() const { return FProcessID; }
  pid_t GetProcessID() const { return FProcessID; }
  pid_t GetThreadID() const { return FProcessID; }

  // Pipe streams of the last start; null without pipes or after closing. The
  // error stream is drained in the background (see TInputPipeStream::StartDrain)
  // and is null when error goes into the output pipe.
  TOutputPipeStream* GetInput() const { return FInputStream.get(); }
  TInputPipeStream* GetOutput() const { return FOutputStream.get(); }
  TInputPipeStream* GetStderr() const { return FStderrStream.get(); }

  // Stops the still running children that any runner of this program started
  // whose program file name equals AExecutableName (compared without regard
  // to case, ".exe" ignored), each with its process group. Returns how many
  // were stopped. Processes this program did not start are never touched.
  static int DoTerminateByName(const QString& AExecutableName);

 private:
  void CreatePipeStreams(int AInput, int AOutput, int AStderr);
  void ReleaseChild();
  void Refresh(bool ABlock);

  TProcessOptions FProcessOptions;
  pid_t FProcessID = 0;
  QString FApplicationName;
  QString FCommandLine;
  QStringList FArguments;
  QString FCurrentDirectory;
  QStringList FEnvironment;
  TProcessPriority FProcessPriority = PpNormal;
  bool FRunning = false;   // started and not yet seen to end
  bool FReaped = true;     // no child of ours is waiting to be reaped
  uint32_t FExitCode = 0;
  int32_t FExitCodeValue = -1;
  int32_t FSuspendCount = 0;
  std::unique_ptr<TOutputPipeStream> FInputStream;
  std::unique_ptr<TInputPipeStream> FOutputStream;
  std::unique_ptr<TInputPipeStream> FStderrStream;
};

}  // namespace trevalo
