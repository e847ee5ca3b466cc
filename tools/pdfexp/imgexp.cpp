// imgexp: draws a page of a document into an image file.  imgexp INPUT OUTPUT [OPTIONFILE]
// See tools/support/ToolsOfficeExport.h for the options and exit codes.
#include "tools/support/ToolsOfficeExport.h"

int main(int argc, char** argv)
{
  return trevalo::tools::RunExportTool(trevalo::tools::TExportKind::Image, argc, argv);
}
