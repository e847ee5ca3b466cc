// fuzz-link: tools_pdf
// The exporter tools' readers of outside bytes: ZIP containers with the office
// property parts inside them, PDF information as the engine reads it through
// the tools' byte sources, and image headers.
#include "tools/common/ToolsImageInfo.h"
#include "tools/common/ToolsOfficeMeta.h"
#include "tools/common/ToolsSummary.h"
#include "tools/common/ToolsZip.h"
#include "tools/pdf/ToolsPdfInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  using namespace trevalo::tools;
  TMemorySource source(AData, ASize);

  TZipReader zip;
  if (zip.Open(source)) {
    std::string data;
    for (const auto& entry : zip.GetEntries())
      zip.Extract(entry, data, 1u << 20);
    TSummary summary;
    ReadOfficeSummary(zip, summary);
    (void)summary.ToXml();
    (void)IsOfficePackageIntact(zip);
  }

  TPdfInfo pdf;
  ReadPdfInfo(source, pdf);
  for (const auto& [key, value] : pdf.FInfo)
    (void)CleanText(FormatPdfDate(value));

  TImageInfo image;
  ReadImageInfo(source, image);
  return 0;
}
