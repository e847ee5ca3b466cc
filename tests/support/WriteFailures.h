// Ways to make file writes fail in a test, standing for a full disk.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace trevalo_test {

// Writes past ABytes of any file fail with EFBIG for one scope (SIGXFSZ is
// ignored meanwhile, so the process is not stopped by it). Files that are
// only read are not affected.
class TScopedFileSizeLimit {
 public:
  explicit TScopedFileSizeLimit(rlim_t ABytes) {
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    FSet = ::getrlimit(RLIMIT_FSIZE, &FOld) == 0;
    if (FSet) {
      struct rlimit L = FOld;
      L.rlim_cur = ABytes;
      FSet = ::setrlimit(RLIMIT_FSIZE, &L) == 0;
    }
  }
  ~TScopedFileSizeLimit() {
    if (FSet) ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }
  TScopedFileSizeLimit(const TScopedFileSizeLimit&) = delete;
  TScopedFileSizeLimit& operator=(const TScopedFileSizeLimit&) = delete;
  bool Active() const { return FSet; }

 private:
  struct rlimit FOld {};
  bool FSet = false;
  void (*FOldHandler)(int) = SIG_DFL;
};

// A small tmpfs mounted on a new folder for one scope, unmounted and removed
// afterwards. Mounting needs the privilege to do so; Mounted() says whether
// it worked and Problem() why not.
class TScopedTmpfs {
 public:
  explicit TScopedTmpfs(const std::string& ASize) {
    char Pattern[] = "/tmp/trevalo-tmpfs-XXXXXX";
    if (!::mkdtemp(Pattern)) {
      FProblem = std::string("no folder to mount on: ") + std::strerror(errno);
      return;
    }
    FPath = Pattern;
    const std::string Options = "size=" + ASize + ",mode=0755";
    if (::mount("tmpfs", FPath.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, Options.c_str()) != 0) {
      FProblem = std::string("mounting a tmpfs is not permitted here (") + std::strerror(errno) + ")";
      return;
    }
    FMounted = true;
  }
  ~TScopedTmpfs() {
    if (FMounted) ::umount2(FPath.c_str(), MNT_DETACH);
    if (!FPath.empty()) ::rmdir(FPath.c_str());
  }
  TScopedTmpfs(const TScopedTmpfs&) = delete;
  TScopedTmpfs& operator=(const TScopedTmpfs&) = delete;

  bool Mounted() const { return FMounted; }
  const std::string& Problem() const { return FProblem; }
  const std::string& Path() const { return FPath; }

  // Fills the file system with one file until a write fails for want of
  // space; true when it did.
  bool Fill() const {
    const std::string Name = FPath + "/filler";
    const int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Fd < 0) return false;
    std::vector<char> Block(4096, 'f');
    bool Full = false;
    while (true) {
      const ssize_t N = ::write(Fd, Block.data(), Block.size());
      if (N < 0 && errno == EINTR) continue;
      if (N < 0) {
        Full = errno == ENOSPC;
        break;
      }
      if (N == 0) break;
      if (static_cast<size_t>(N) < Block.size()) Block.resize(1);  // the last bytes, one at a time
    }
    ::close(Fd);
    return Full;
  }

 private:
  std::string FPath;
  std::string FProblem;
  bool FMounted = false;
};

}  // namespace trevalo_test
