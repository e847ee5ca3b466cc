// fidtp: identifies files from their content.
//
//   fidtp -e FILE [FILE...]
//
// prints one line per file, in the order given:
//   File : FILE - ID : NNNN - File type name:  NAME
// where NNNN is the file identifier (see tools/support/ToolsFileType.h for the
// families). A file that cannot be read gets "none" in place of the identifier
// and the reason in place of the name; the exit code is then 2. Many files in
// one run spare the start-up of one run per file.
#include "tools/support/ToolsFileType.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
  std::vector<std::string> files;
  if (argc >= 3 && std::strcmp(argv[1], "-e") == 0)
    files.assign(argv + 2, argv + argc);
  else if (argc == 2 && std::strcmp(argv[1], "-e") != 0)
    files.emplace_back(argv[1]);
  else {
    std::fprintf(stderr, "fidtp: usage: fidtp -e FILE [FILE...]\n");
    return 64;
  }
  int rc = 0;
  for (const std::string& file : files) {
    trevalo::tools::TFileType type;
    std::string error;
    if (!trevalo::tools::IdentifyFile(file, type, error)) {
      std::printf("File : %s - ID : none - File type name:  Unidentified (%s)\n", file.c_str(), error.c_str());
      rc = 2;
      continue;
    }
    std::printf("File : %s - ID : %d - File type name:  %s\n", file.c_str(), type.FId, type.FName.c_str());
  }
  return rc;
}
