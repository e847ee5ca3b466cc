/*
 * Hands a conversion to a LibreOffice bridge process, starting one when nothing listens on its
 * socket. The caller takes the folder from OfficeRunFolder and passes it to ConvertThroughBridge,
 * which connects under a file lock, sends one line of JSON and waits for one line of answer. State
 * between calls lives in that folder alone: socket, lock, log and pid file. The pid file lets
 * KillOfficeBridge, called from another tool too, find the process group to end.
 */
#include "tools/support/ToolsOfficeBridge.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace trevalo::tools {

namespace {

using TClock = std::chrono::steady_clock;

// The interpreter that has python3-uno (a python3 first in PATH may not).
constexpr const char* BridgePython = "/usr/bin/python3";
// Used twice: to find the script beside the tool and to recognise the bridge in a process's
// command line.
constexpr const char* BridgeScriptName = "officebridge.py";
// How long a tool waits for another one that is starting the bridge, and for
// a bridge it started to listen.
constexpr int LockWaitSeconds = 60;
constexpr int ListenWaitSeconds = 10;

std::string SocketPath(const std::string& AFolder) { return AFolder + "/bridge.sock"; }
std::string PidPath(const std::string& AFolder) { return AFolder + "/bridge.pid"; }

// Sole owner of a descriptor, closed on every return path; -1 means none. Release hands it to the
// caller, who must then close it.
class TFd {
 public:
  explicit TFd(int AFd = -1) : FFd(AFd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  int Release() {
    int fd = FFd;
    FFd = -1;
    return fd;
  }

 private:
  int FFd;
};

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

std::string JsonString(const std::string& AText) {
  std::string out = "\"";
  for (unsigned char c : AText) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& AItems) {
  std::string out = "[";
  for (size_t i = 0; i < AItems.size(); ++i) out += (i ? "," : "") + JsonString(AItems[i]);
  return out + "]";
}

// Returns a connected descriptor the caller owns, or -1.
int TryConnect(const std::string& AFolder) {
  const std::string path = SocketPath(AFolder);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating null must fit as well: with Linux's 108 bytes, a path of 107 characters is the
  // longest accepted.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) return -1;
  if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd.Release();
}

// The bridge's process identifier (also its process group), when the pid file
// names a running bridge of this folder.
pid_t RunningBridge(const std::string& AFolder) {
  std::ifstream in(PidPath(AFolder));
  long pid = 0;
  // KillOfficeBridge negates this number, and kill with 0 or -1 would reach this tool's own group
  // or every process it may signal.
  if (!(in >> pid) || pid <= 1) return 0;
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::stringstream text;
  text << cmdline.rdbuf();
  const std::string args = text.str();
  // Guards against a stale pid file whose number now belongs to another process. Arguments in
  // cmdline end with a null, so the folder /x/run does not match an argument /x/run2.
  if (args.find(BridgeScriptName) == std::string::npos || args.find(AFolder + '\0') == std::string::npos) return 0;
  return static_cast<pid_t>(pid);
}

std::string ToolFolder() {
  char buf[4096];
  // readlink adds no terminating null, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// Starts the bridge detached from this tool: in a session and process group
// of its own, and not this tool's child (the tool waits for its children
// before it ends). Returns its process identifier, 0 when it cannot start.
pid_t StartBridge(const std::string& AFolder, const std::string& AOffice) {
  const std::string script = ToolFolder() + "/" + BridgeScriptName;
  if (::access(BridgePython, X_OK) != 0 || ::access(script.c_str(), R_OK) != 0) return 0;
  // Everything the children need is made before they are forked.
  const std::string idle = std::to_string(OfficeBridgeIdleSeconds);
  std::vector<std::string> args = {BridgePython, "-I", script, AFolder, AOffice, idle};
  std::vector<char*> argv;
  // These pointers refer into args, which must stay unchanged until execve.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "PYTHON", 6) != 0) envp.push_back(*e);
  envp.push_back(nullptr);
  const std::string pidFile = PidPath(AFolder), pidPart = pidFile + ".part";
  const std::string logFile = AFolder + "/bridge.log";
  TFd log(::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  TFd devnull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return 0;

  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  // The subreaper role is off here so that the bridge, orphaned when the middle process exits, is
  // not handed to this tool, which would otherwise wait for it or kill it in EndDescendants.
  pid_t middle = ::fork();
  if (middle == 0) {
    ::setsid();
    pid_t bridge = ::fork();
    if (bridge == 0) {
      ::setpgid(0, 0);
      // A blocked signal mask and ignored signals survive execve, so both are reset before it.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::sigaction(sig, &dfl, nullptr);
      if (devnull.Get() >= 0) ::dup2(devnull.Get(), 0);
      if (log.Get() >= 0) {
        ::dup2(log.Get(), 1);
        ::dup2(log.Get(), 2);
      }
      ::execve(BridgePython, argv.data(), envp.data());
      _exit(127);
    }
    if (bridge > 0) {
      char text[32];
      int len = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(bridge));
      // Written aside and renamed, so that RunningBridge never reads a half-written number.
      int fd = ::open(pidPart.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd >= 0) {
        bool written = ::write(fd, text, static_cast<size_t>(len)) == len;
        ::close(fd);
        if (written) ::rename(pidPart.c_str(), pidFile.c_str());
      }
    }
    // A failed second fork sends -1, which the tool turns into 0 below.
    long sent = bridge;
    (void)!::write(report[1], &sent, sizeof sent);
    _exit(0);
  }
  ::close(report[1]);
  long bridge = 0;
  if (middle > 0) {
    if (::read(report[0], &bridge, sizeof bridge) != sizeof bridge) bridge = 0;
    int status;
    // The middle process must be gone before the subreaper role is taken back, or the bridge could
    // still be handed to this tool.
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(report[0]);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  return bridge > 0 ? static_cast<pid_t>(bridge) : 0;
}

// Connects to the run's bridge, starting it when none listens. -1 when there
// is none to be had (or AStopped said so).
int ConnectBridge(const std::string& AFolder, const std::string& AOffice, const std::function<bool()>& AStopped) {
  const std::string lockFile = AFolder + "/bridge.lock";
  TFd lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.Get() < 0) return -1;
  const auto lockDeadline = TClock::now() + std::chrono::seconds(LockWaitSeconds);
  // Tried without blocking so that a stop request and the deadline are noticed between attempts.
  while (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || AStopped() || TClock::now() > lockDeadline) return -1;
    Pause();
  }
  // Another tool may have started the bridge while this one waited for the lock.
  int fd = TryConnect(AFolder);
  if (fd >= 0) return fd;
  pid_t bridge = StartBridge(AFolder, AOffice);
  if (bridge <= 0) return -1;
  const auto deadline = TClock::now() + std::chrono::seconds(ListenWaitSeconds);
  while ((fd = TryConnect(AFolder)) < 0) {
    // Signal 0 only tests whether the process exists, so a bridge that ended early is noticed
    // before the deadline.
    if (AStopped() || TClock::now() > deadline || ::kill(bridge, 0) != 0) {
      KillOfficeBridge(AFolder);
      return -1;
    }
    Pause();
  }
  return fd;  // the lock goes with lock's descriptor
}

bool SendAll(int AFd, const std::string& AText) {
  size_t off = 0;
  while (off < AText.size()) {
    // MSG_NOSIGNAL turns a closed connection into an error return; SIGPIPE would end the tool.
    ssize_t n = ::send(AFd, AText.data() + off, AText.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string OfficeRunFolder() {
  const char* value = std::getenv(OfficeRunFolderVariable);
  if (!value || value[0] != '/') return {};
  // Trailing slashes are dropped because lstat would follow a symbolic link written with one, and
  // the link test would be lost.
  std::string folder = value;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st {};
  // Any group or other permission bit refuses the folder: 0700 & 077 is 0 and passes, 0750 & 077
  // is 050 and does not.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return {};
  if (SocketPath(folder).size() >= sizeof(sockaddr_un::sun_path)) return {};
  return folder;
}

TBridgeResult ConvertThroughBridge(const std::string& ARunFolder, const std::string& AOffice,
                                   const std::vector<std::string>& AInputs, const std::vector<std::string>& AOutputs,
                                   const std::string& AConvertTo, const std::string& AInFilter, int ATimeoutSeconds,
                                   const std::function<bool()>& AStopped, std::string& AError) {
  // Set before connecting, so time spent on the lock and on starting the bridge counts against the
  // timeout.
  const auto deadline = TClock::now() + std::chrono::seconds(ATimeoutSeconds);
  TFd fd(ConnectBridge(ARunFolder, AOffice, AStopped));
  // Asked before the descriptor is looked at, so a stop while connecting is not reported as
  // Unavailable, which makes the caller run LibreOffice directly.
  if (AStopped()) return TBridgeResult::Stopped;
  if (fd.Get() < 0) {
    AError = "the office bridge could not be started";
    return TBridgeResult::Unavailable;
  }
  const std::string request = "{\"convertTo\":" + JsonString(AConvertTo) + ",\"inFilter\":" + JsonString(AInFilter) +
                              ",\"inputs\":" + JsonList(AInputs) + ",\"outputs\":" + JsonList(AOutputs) + "}\n";
  if (!SendAll(fd.Get(), request)) {
    AError = "the office bridge did not take the request";
    return TBridgeResult::Unavailable;
  }
  std::string answer;
  while (answer.find('\n') == std::string::npos) {
    if (AStopped() || TClock::now() > deadline) {
      // The conversion under way is nobody's any more.
      KillOfficeBridge(ARunFolder);
      return AStopped() ? TBridgeResult::Stopped : TBridgeResult::TimedOut;
    }
    pollfd p{fd.Get(), POLLIN, 0};
    // The short wait lets the loop ask AStopped about every 50 ms while the bridge is silent.
    int r = ::poll(&p, 1, 50);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    char buf[4096];
    ssize_t n = ::recv(fd.Get(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
    // Bounds the memory an answer without a newline can take.
    if (answer.size() > 65536) break;
  }
  answer = answer.substr(0, answer.find('\n'));
  if (answer == "OK") return TBridgeResult::Done;
  // "ERROR no filter" gives the reason "no filter"; other text, or none, means the connection
  // ended without a usable answer.
  AError = answer.rfind("ERROR ", 0) == 0 ? answer.substr(6) : "the office bridge ended";
  return TBridgeResult::Unavailable;
}

void KillOfficeBridge(const std::string& ARunFolder) {
  // The negative number signals the whole group, which works because StartBridge makes the bridge
  // the leader of its own.
  if (pid_t bridge = RunningBridge(ARunFolder); bridge > 0) ::kill(-bridge, SIGKILL);
}

}  // namespace trevalo::tools
