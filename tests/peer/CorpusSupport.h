// The real-world corpus beside the project: its manifest, and running the
// checkers over its files with a time limit.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peer/PeerSupport.h"

namespace zembra::peer {

inline const std::filesystem::path& QpdfCorpusDir() {
  static const std::filesystem::path Dir = std::filesystem::path(TREVALO_CORPUS_DIR) / "qpdf";
  return Dir;
}

struct TManifestRow {
  std::string File;
  int Pages = -1;  // -1 when the manifest gives none
  std::string Password;
  std::string Revision;  // the security handler's R, "-" when not encrypted, "?" when unknown
  std::string Check;  // clean, warnings, errors
};

// The rows of qpdf/manifest.tsv (empty when the corpus is missing).
inline std::vector<TManifestRow> ReadQpdfManifest() {
  std::vector<TManifestRow> Rows;
  std::ifstream F(QpdfCorpusDir() / "manifest.tsv");
  std::string Line;
  std::getline(F, Line);  // header
  while (std::getline(F, Line)) {
    std::vector<std::string> Cols;
    std::stringstream SS(Line);
    std::string C;
    while (std::getline(SS, C, '\t')) Cols.push_back(C);
    if (Cols.size() < 5) continue;
    TManifestRow R;
    R.File = Cols[0];
    R.Pages = Cols[1].empty() ? -1 : std::stoi(Cols[1]);
    R.Password = Cols[2];
    R.Revision = Cols[3];
    R.Check = Cols[4];
    Rows.push_back(R);
  }
  return Rows;
}

// Each checker run is limited to 20 seconds (some checkers spin on odd files;
// poppler hangs on one of the corpus files). 124 means it was stopped.
inline int RunChecker(const std::vector<std::string>& AArgs, const std::string& AOutFile = "/dev/null") {
  std::vector<std::string> Argv = {"timeout", "20"};
  Argv.insert(Argv.end(), AArgs.begin(), AArgs.end());
  return RunTool(Argv, AOutFile);
}

}  // namespace zembra::peer
