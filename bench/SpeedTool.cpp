// The jobs bench/speed-bench.sh times against the peer tools, one per
// process, so that each is measured whole (start-up and peak memory too).
//
// Usage: SpeedTool extract IN RANGE OUT         (the engine's ExtractFilePages)
//        SpeedTool encrypt IN OUT OWNER USER    (EncryptFile, AES-256)
//        SpeedTool decrypt IN OUT PASSWORD      (DecryptFile)
//        SpeedTool merge OUT IN...              (MergeFileList)
//        SpeedTool blank                        (a blank engine, made and freed)
// The application's decrypt tool is timed by AppDecryptTool, which alone
// carries the application's libraries. Exit status 0 on success, 1 when the
// job failed, 2 on bad usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/engine/TZembra.h"

using namespace zembra;

namespace {

WideString W(const char* AText) { return UTF8ToWide(AText); }

// The code is read after the job has run (arguments of one call are
// evaluated in no set order).
int Answer(const TZembra& AZembra, bool AOkay) {
  if (!AOkay) std::fprintf(stderr, "SpeedTool: error code %d\n", AZembra.LastErrorCode());
  return AOkay ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string Job = argc > 1 ? argv[1] : "";
  TZembra Z;
  if (Job == "extract" && argc == 5)
    return Answer(Z, Z.ExtractFilePages(W(argv[2]), u"", W(argv[4]), W(argv[3])) == 1);
  if (Job == "encrypt" && argc == 6)
    return Answer(Z, Z.EncryptFile(W(argv[2]), W(argv[3]), W(argv[4]), W(argv[5]), 3,
                                Z.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1)) == 1);
  if (Job == "decrypt" && argc == 5)
    return Answer(Z, Z.DecryptFile(W(argv[2]), W(argv[3]), W(argv[4])) == 1);
  if (Job == "blank" && argc == 2) return 0;
  if (Job == "merge" && argc >= 4) {
    for (int I = 3; I < argc; ++I) Z.AddToFileList(u"LIST", W(argv[I]));
    return Answer(Z, Z.MergeFileList(u"LIST", W(argv[2])) == argc - 3);
  }
  std::fprintf(stderr,
               "usage: %s extract IN RANGE OUT | encrypt IN OUT OWNER USER | decrypt IN OUT PASSWORD |"
               " merge OUT IN... | blank\n",
               argv[0]);
  return 2;
}
