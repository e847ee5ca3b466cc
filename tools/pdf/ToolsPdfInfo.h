// The document information of a PDF file as the engine reads it: the header
// version, the information entries, the page count and the first page's size,
// and whether the file is encrypted.
#pragma once

#include <map>
#include <string>

#include "tools/common/ToolsByteSource.h"

namespace trevalo::tools {

struct TPdfInfo {
  std::string FVersion;  // "1.7"
  bool FEncrypted = false;
  // Author, Title, Subject, Keywords, Creator, Producer, CreationDate and
  // ModDate, as UTF-8; entries the file lacks are missing.
  std::map<std::string, std::string> FInfo;
  long FPageCount = -1;
  double FPageWidth = 0, FPageHeight = 0;  // first page's media box, in points
};

// Opens the data with the engine, without a password. True when the engine
// reads it, with everything filled in, and when it is a PDF file that needs a
// password: then only FEncrypted is set. False when the engine cannot read the
// data as a PDF file.
bool ReadPdfInfo(const TByteSource& ASource, TPdfInfo& AInfo);

// "D:20240102030405+01'00'" -> "2024-01-02 03:04:05 +01:00"; other texts unchanged.
std::string FormatPdfDate(const std::string& AText);

}  // namespace trevalo::tools
