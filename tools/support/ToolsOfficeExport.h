// The body shared by the three converting tools (pdfexp, imgexp, htmexp):
//
//   <tool> INPUT OUTPUT [OPTIONFILE]
//
// The input is checked (readable, a kind of document LibreOffice opens, its
// container intact), copied into a private temporary folder and converted by
// LibreOffice running headless with a private user profile, started with an
// argument vector (never a shell). The result is moved to exactly OUTPUT; on any
// failure nothing is written, one line on standard error says why, and the exit
// code is not 0:
//   2 wrong arguments   3 input unreadable or damaged   4 LibreOffice missing
//   5 conversion failed   6 output cannot be written
//   7 a kind of input, or an output format, that is not converted
// Stopped (SIGTERM, SIGINT, SIGHUP), the tool ends LibreOffice and everything
// it started, removes its private folder and exits with 5.
// Within a batch run (TREVALO_OFFICE_DIR names the run's private folder) the
// conversion is done by the one LibreOffice the run's tools share, started by
// the first of them (see tools/support/ToolsOfficeBridge.h): only its profile
// and start-up are shared, the input copy and the result stay in the tool's
// own private folder. Should the shared one fail, or without that folder, the
// tool starts LibreOffice for itself as described above. A tool stopped or
// timed out while the shared LibreOffice works for it ends that LibreOffice.
// Option keys honoured (the others have no counterpart in LibreOffice's
// export and are ignored):
//   pdfexp  exportstartpage, exportendtpage (page range), jpegquality,
//           graphicoutputdpi (largest image resolution), jpegcompression
//           ("disabled": lossless images), outputid (FI_PDF, FI_PDFA)
//   imgexp  outputid (FI_PNG, FI_JPEG, FI_GIF, FI_BMP, FI_TIFF, FI_JPEG2000),
//           exportstartpage (the page drawn, first by default), graphicwidth
//           and graphicheight (in pixels; both given: the page fits inside
//           keeping its proportions), graphicoutputdpi (when no size is given;
//           96 by default), jpegquality (JPEG and JPEG 2000), jpegcompression
//           ("disabled": lossless JPEG 2000), gifinterlace (GIF).
//           TIFF: tiffmultipage ("true": every page, or exportstartpage to
//           exportendtpage, into one file), tiffcompression, tiffcolorspace,
//           tiffbyteorder, onestriptiff (see tools/support/ToolsRaster.h).
//           TIFF and JPEG 2000 files are written from the pages LibreOffice
//           draws, by libtiff and OpenJPEG.
//   htmexp  outputid (FI_HTML; FI_MHTML gives the same page with its images
//           embedded, since LibreOffice writes no MHTML)
#pragma once

#include <string>
#include <vector>

namespace trevalo::tools {

enum class TExportKind { Pdf, Image, Html };

enum TExportExitCode {
  ExitOk = 0,
  ExitUsage = 2,
  ExitBadInput = 3,
  ExitNoOffice = 4,
  ExitConversionFailed = 5,
  ExitCannotWrite = 6,
  ExitUnsupported = 7,
};

// The whole program of a converting tool.
int RunExportTool(TExportKind AKind, int argc, char** argv);

// Searches PATH for an executable; empty when not found.
std::string FindProgram(const std::string& AName);

} // namespace trevalo::tools
