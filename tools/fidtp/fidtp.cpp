// fidtp: identifies a file from its content.
//
//   fidtp -e FILE
//
// prints one line:
//   File : FILE - ID : NNNN - File type name:  NAME
// where NNNN is the file identifier (see tools/support/ToolsFileType.h for the
// families). A file that cannot be read gets "none" in place of the identifier
// and the reason in place of the name, and the exit code 2.
#include "tools/support/ToolsFileType.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
  std::string file;
  if (argc == 3 && std::strcmp(argv[1], "-e") == 0)
    file = argv[2];
  else if (argc == 2 && std::strcmp(argv[1], "-e") != 0)
    file = argv[1];
  else {
    std::fprintf(stderr, "fidtp: usage: fidtp -e FILE\n");
    return 64;
  }
  trevalo::tools::TFileType type;
  std::string error;
  if (!trevalo::tools::IdentifyFile(file, type, error)) {
    std::printf("File : %s - ID : none - File type name:  Unidentified (%s)\n", file.c_str(), error.c_str());
    return 2;
  }
  std::printf("File : %s - ID : %d - File type name:  %s\n", file.c_str(), type.FId, type.FName.c_str());
  return 0;
}
