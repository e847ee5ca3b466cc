// The application's decrypt tool (DoDecryptPDFFile) on one file, so that
// bench/speed-bench.sh can time it beside the engine's DecryptFile and mutool.
//
// Usage: AppDecryptTool IN OUT PASSWORD
// Exit status 0 on success, 1 when decrypting failed, 2 on bad usage.
#include <QString>
#include <cstdio>

#include "app/core/PDFTools.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s IN OUT PASSWORD\n", argv[0]);
    return 2;
  }
  const trevalo::TPDFResult result =
      trevalo::DoDecryptPDFFile(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
  if (result)
    return 0;
  std::fprintf(stderr, "AppDecryptTool: error code %d\n", result.Code);
  return 1;
}
