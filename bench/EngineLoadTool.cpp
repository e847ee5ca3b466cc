// Loads every file of the qpdf corpus through the engine (LoadFromFile with
// the manifest's password), one engine per file, and prints the time each
// load took, the result and the error code; then the slowest load and the
// files over the limit. Meant to be run from a sanitizer build as well.
// Usage: EngineLoadTool CORPUS_DIR [LIMIT_SECONDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/engine/TZembra.h"

using namespace zembra;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [LIMIT_SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string Dir = argv[1];
  const double Limit = argc > 2 ? std::atof(argv[2]) : 2.0;
  std::ifstream Manifest(Dir + "/manifest.tsv");
  std::string Line;
  std::getline(Manifest, Line);  // header
  double Slowest = 0;
  std::string SlowestFile;
  int Files = 0, Loaded = 0;
  std::vector<std::string> OverLimit;
  while (std::getline(Manifest, Line)) {
    std::vector<std::string> Cols;
    std::stringstream SS(Line);
    for (std::string C; std::getline(SS, C, '\t');) Cols.push_back(C);
    if (Cols.size() < 3 || Cols[0].empty()) continue;
    const auto Start = std::chrono::steady_clock::now();
    int32_t Result = 0, Code = 0;
    {
      TZembra Engine;
      Result = Engine.LoadFromFile(UTF8ToWide(Dir + "/" + Cols[0]), UTF8ToWide(Cols[2]));
      Code = Engine.LastErrorCode();
    }
    const double Secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    std::printf("%.3f\t%d\t%d\t%s\n", Secs, Result, Code, Cols[0].c_str());
    ++Files;
    Loaded += Result;
    if (Secs > Slowest) {
      Slowest = Secs;
      SlowestFile = Cols[0];
    }
    if (Secs > Limit) OverLimit.push_back(Cols[0]);
  }
  std::printf("%d files, %d loaded; slowest %.3f s (%s); %zu over %.1f s\n", Files, Loaded, Slowest,
              SlowestFile.c_str(), OverLimit.size(), Limit);
  for (const std::string& F : OverLimit) std::printf("over the limit: %s\n", F.c_str());
  return OverLimit.empty() ? 0 : 1;
}
