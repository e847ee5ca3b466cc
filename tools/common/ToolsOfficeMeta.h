// Summary properties of office documents kept in ZIP containers: OOXML
// (docProps/core.xml, docProps/app.xml, the workbook's sheet list) and ODF
// (meta.xml). XML is parsed without DTDs, network access or entity expansion.
#pragma once

#include "tools/common/ToolsSummary.h"
#include "tools/common/ToolsZip.h"

#include <string>

namespace trevalo::tools {

enum class TOfficePackage { None, Ooxml, Odf };

// Largest XML part read from a package.
constexpr size_t MaxOfficePartBytes = 32u << 20;

// Which kind of office package an opened archive is.
TOfficePackage GetOfficePackage(const TZipReader& AZip);
// The ODF media type from the "mimetype" entry, or the OOXML main part's kind
// ("word", "xl", "ppt"); empty when unknown.
std::string GetOfficeDocumentKind(const TZipReader& AZip);
// True when the package's main part unpacks with a matching checksum.
bool IsOfficePackageIntact(const TZipReader& AZip);
// Adds what the package's property parts hold.
void ReadOfficeSummary(const TZipReader& AZip, TSummary& ASummary);

// Parses XML held in memory with the safe settings; nullptr when not well-formed.
// The result is an xmlDocPtr to free with xmlFreeDoc.
void* ParseXmlSafely(const std::string& AXml);

} // namespace trevalo::tools
