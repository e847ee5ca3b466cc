// A small bounded scan of a PDF file for its document information: the header
// version, the information dictionary, the page count of the page tree and the
// first page size. It reads at most the first and last few megabytes and follows
// only plain (uncompressed) objects; whatever it cannot find is left empty.
#pragma once

#include "tools/common/ToolsByteSource.h"

#include <map>
#include <string>

namespace trevalo::tools {

struct TPdfInfo {
  std::string FVersion;                     // "1.7"
  bool FEncrypted = false;
  std::map<std::string, std::string> FInfo;  // information dictionary: key -> UTF-8 text
  long FPageCount = -1;
  double FPageWidth = 0, FPageHeight = 0;   // first media box found, in points
};

class TPdfInfoScanner {
public:
  // Bytes read from each end of the file.
  static constexpr size_t WindowBytes = 8u << 20;
  static constexpr size_t MaxStringBytes = 64u << 10;

  // False when the data does not start like a PDF file.
  bool Scan(const TByteSource& ASource, TPdfInfo& AInfo);
};

// "D:20240102030405+01'00'" -> "2024-01-02 03:04:05 +01:00"; other texts unchanged.
std::string FormatPdfDate(const std::string& AText);
// A PDF text string (UTF-16BE with byte-order mark, UTF-8 with one, or
// PDFDocEncoding) as UTF-8.
std::string DecodePdfText(const std::string& ABytes);

} // namespace trevalo::tools
