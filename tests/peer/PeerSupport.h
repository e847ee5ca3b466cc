// Helpers shared by the peer checks: running an outside tool without a shell,
// reading its output, a minimal one-page file around a content stream, and
// reading attributes from a mutool trace.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zembra::peer {

// Runs AArgv (no shell) with stdout into AOutFile and stderr into AErrFile
// (each discarded by default); returns the exit status, -1 when it could not run.
inline int RunTool(const std::vector<std::string>& AArgv, const std::string& AOutFile = "/dev/null",
                   const std::string& AErrFile = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& a : AArgv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, AOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, AErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadFile(const std::filesystem::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A one-page file (200 x 200) around AContent, with a correct cross-reference
// table. AResources is the page's resource dictionary; AExtraObjects become
// objects 5, 6, ... (complete object bodies, streams included).
inline std::string MinimalPDF(const std::string& AContent, const std::string& AResources = "<< >>",
                              const std::vector<std::string>& AExtraObjects = {}) {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " + AResources + " >>",
      "<< /Length " + std::to_string(AContent.size()) + " >>\nstream\n" + AContent + "\nendstream",
  };
  objs.insert(objs.end(), AExtraObjects.begin(), AExtraObjects.end());
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// The attribute AName of the AIndex-th element AElement in a mutool trace.
inline std::string TraceAttribute(const std::string& ATrace, const std::string& AElement, int AIndex,
                                  const std::string& AName) {
  size_t pos = 0;
  for (int i = 0; i <= AIndex; ++i) {
    pos = ATrace.find("<" + AElement + " ", pos);
    if (pos == std::string::npos) return "<missing>";
    pos += 1;
  }
  const size_t end = ATrace.find('>', pos);
  const std::string key = " " + AName + "=\"";
  const size_t at = ATrace.find(key, pos);
  if (at == std::string::npos || at > end) return "<missing>";
  const size_t start = at + key.size();
  return ATrace.substr(start, ATrace.find('"', start) - start);
}

// How many elements AElement a mutool trace holds.
inline int TraceCount(const std::string& ATrace, const std::string& AElement) {
  int count = 0;
  for (size_t pos = ATrace.find("<" + AElement + " "); pos != std::string::npos;
       pos = ATrace.find("<" + AElement + " ", pos + 1))
    ++count;
  return count;
}

}  // namespace zembra::peer
