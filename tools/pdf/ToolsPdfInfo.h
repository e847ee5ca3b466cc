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
  // False when the engine could not read far enough into the file to tell
  // whether it is encrypted; FEncrypted is then false.
  bool FEncryptionKnown = false;
  // Author, Title, Subject, Keywords, Creator, Producer, CreationDate and
  // ModDate, as UTF-8; entries the file lacks are missing.
  std::map<std::string, std::string> FInfo;
  long FPageCount = -1;
  double FPageWidth = 0, FPageHeight = 0;  // first page's media box, in points
};

// Reads the data with the engine, without a password. A file the engine loads
// gives everything. One it cannot load is read by direct access instead, and
// one that needs a password gives only what is never encrypted: the header's
// version, the encryption itself and the page count of a plain page tree.
// Whatever cannot be read stays empty; the version of a damaged file comes
// from its header line. False when the data is no PDF file: neither the engine
// reads it nor does it start like one.
bool ReadPdfInfo(const TByteSource& ASource, TPdfInfo& AInfo);

// "D:20240102030405+01'00'" -> "2024-01-02 03:04:05 +01:00"; other texts unchanged.
std::string FormatPdfDate(const std::string& AText);

}  // namespace trevalo::tools
