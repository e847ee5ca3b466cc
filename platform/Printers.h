// Printers and print settings, through CUPS: the names of the printers the
// print system knows, and a print settings block (CUPS options written as
// name=value words) read and written. Without a print server there are no
// printers; nothing here starts one.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// One print option: a name and its value.
using TPrintOption = std::pair<std::string, std::string>;
using TPrintOptions = std::vector<TPrintOption>;

// The printers' names (UTF-8), default printer first when there is one;
// empty when there are none or no print server answers.
std::vector<std::string> GetPrinterNames();

// A settings block: the options as CUPS reads them from a command line
// ("copies=2 media=A4 sides=two-sided-long-edge"); values with blanks,
// quotes or backslashes are quoted. FormatPrintOptions and
// ParsePrintOptions undo each other; a later option of one name replaces
// an earlier one.
std::string FormatPrintOptions(const TPrintOptions& AOptions);
TPrintOptions ParsePrintOptions(const std::string& ABlock);

}  // namespace platform
