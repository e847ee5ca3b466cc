// Helpers of the security handler tests: corpus files, and qpdf as an
// independent checker (run without a shell; tests skip when it is missing).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/core/ZembraTypes.h"

extern char** environ;

namespace zembra::sectest {

inline std::filesystem::path CorpusFile(const std::string& AName) {
  return std::filesystem::path(TREVALO_CORPUS_DIR) / "qpdf" / AName;
}

inline ByteString ReadFileBytes(const std::filesystem::path& APath) {
  std::ifstream In(APath, std::ios::binary);
  return ByteString(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& APath, const ByteString& AData) {
  std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
  Out.write(AData.data(), static_cast<std::streamsize>(AData.size()));
}

// Runs AArgv with stdout into AOut (stderr too when AErr is set); returns the
// exit status, -1 when the program could not run.
inline int RunTool(const std::vector<std::string>& AArgv, ByteString* AOut = nullptr, ByteString* AErr = nullptr) {
  char OutName[] = "/tmp/trevalo-sec-out-XXXXXX";
  char ErrName[] = "/tmp/trevalo-sec-err-XXXXXX";
  const int OutFd = mkstemp(OutName);
  const int ErrFd = mkstemp(ErrName);
  if (OutFd < 0 || ErrFd < 0) return -1;
  std::vector<char*> Argv;
  for (const std::string& A : AArgv) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, OutFd, 1);
  posix_spawn_file_actions_adddup2(&Actions, ErrFd, 2);
  pid_t Pid = 0;
  const int Rc = posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  int Status = -1;
  if (Rc == 0) {
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
  }
  close(OutFd);
  close(ErrFd);
  if (AOut) *AOut = ReadFileBytes(OutName);
  if (AErr) *AErr = ReadFileBytes(ErrName);
  unlink(OutName);
  unlink(ErrName);
  if (Rc != 0) return -1;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

inline bool HaveTool(const std::string& AName) {
  return RunTool({AName, "--version"}) == 0 || RunTool({AName, "-v"}) == 0;
}

}  // namespace zembra::sectest
