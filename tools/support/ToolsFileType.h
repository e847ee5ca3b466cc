// Identification of a file from its content (libmagic, with a look inside ZIP
// containers for OOXML and ODF documents), giving the file identifier and its
// name that the identification tool prints. Identifier families:
//   1000-1199 word processors   1200-1356 databases      1400-1483 spreadsheets
//   1500-1649 graphics and presentations (1557 PDF)      1650-1655 other types
//   1700-1728 multimedia         1800-1828 archives and mail
//   2000-2017 HTML               2030-2099 XML            4000, 4002-4005 text
//   4001 binary data shown as hexadecimal
#pragma once

#include <string>

namespace trevalo::tools {

// The LibreOffice application that opens a kind of file.
enum class TOfficeModule { None, Writer, Calc, Impress, Draw };

struct TFileType {
  int FId = -1;
  std::string FName;       // e.g. "Adobe Portable Document Format (PDF)"
  std::string FMime;       // after the look inside containers
  std::string FExtension;  // usual extension, without the dot; empty when none
  TOfficeModule FModule = TOfficeModule::None;
};

constexpr int FileIdPdf = 1557;

// Identifies AFileName. False with AError set when the file cannot be read.
bool IdentifyFile(const std::string& AFileName, TFileType& AType, std::string& AError);
// The kind of file whose usual extension is AExtension (without the dot, any
// case) and that LibreOffice opens; FId -1 when there is none.
TFileType FileTypeFromExtension(const std::string& AExtension);
// The identifier, name, extension and module of a media type (and text encoding).
TFileType FileTypeFromMime(const std::string& AMime, const std::string& AEncoding);

} // namespace trevalo::tools
