// Opens one PDF through the direct-access reader (with a password when one is
// given) and reads every object, so a script can measure the time and peak
// memory each file costs. Prints "<error code> <objects read>".
// Usage: CorpusOpenTool FILE [PASSWORD]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"

using namespace zembra;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [PASSWORD]\n", argv[0]);
    return 2;
  }
  std::ifstream In(argv[1], std::ios::binary);
  TMemoryStream Source(ByteString((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>()));
  TSmartPDFReader Reader(&Source);
  std::unique_ptr<TSmartPDFInfo> Info;
  if (Reader.ErrorCode() == ecNone && Reader.IsEncrypted())
    Info = std::make_unique<TSmartPDFInfo>(&Reader, argc > 2 ? argv[2] : "", false);
  TPDFStructure Structure;
  int Read = 0;
  for (int32_t N = 1; N <= Reader.ObjectCount(); ++N)
    if (Reader.GetObject(N, &Structure)) ++Read;
  std::printf("%d %d\n", int(Reader.ErrorCode()), Read);
  return 0;
}
