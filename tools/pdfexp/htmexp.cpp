// htmexp: converts a document into a web page.  htmexp INPUT OUTPUT [OPTIONFILE]
// See tools/support/ToolsOfficeExport.h for the options and exit codes.
#include "tools/support/ToolsOfficeExport.h"

int main(int argc, char** argv)
{
  return trevalo::tools::RunExportTool(trevalo::tools::TExportKind::Html, argc, argv);
}
