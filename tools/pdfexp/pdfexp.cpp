// pdfexp: converts a document into a PDF file.  pdfexp INPUT OUTPUT [OPTIONFILE]
// See tools/support/ToolsOfficeExport.h for the options and exit codes.
#include "tools/support/ToolsOfficeExport.h"

int main(int argc, char** argv)
{
  return trevalo::tools::RunExportTool(trevalo::tools::TExportKind::Pdf, argc, argv);
}
