// Printers through libcups.
#include "platform/Printers.h"

#include <cups/cups.h>

#include <algorithm>

namespace platform {

std::vector<std::string> GetPrinterNames() {
  std::vector<std::string> Names;
  cups_dest_t* Dests = nullptr;
  const int Count = cupsGetDests2(CUPS_HTTP_DEFAULT, &Dests);
  for (int I = 0; I < Count; ++I) {
    if (!Dests[I].name || Dests[I].instance) continue;
    if (Dests[I].is_default)
      Names.insert(Names.begin(), Dests[I].name);
    else
      Names.emplace_back(Dests[I].name);
  }
  cupsFreeDests(Count, Dests);
  return Names;
}

namespace {
bool NeedsQuotes(const std::string& AValue) {
  if (AValue.empty()) return true;
  return std::any_of(AValue.begin(), AValue.end(), [](char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '"' || C == '\'' || C == '\\' || C == '{' ||
           C == '}';
  });
}
}  // namespace

std::string FormatPrintOptions(const TPrintOptions& AOptions) {
  std::string Out;
  for (const TPrintOption& O : AOptions) {
    if (O.first.empty()) continue;
    if (!Out.empty()) Out += ' ';
    Out += O.first;
    Out += '=';
    if (!NeedsQuotes(O.second)) {
      Out += O.second;
      continue;
    }
    Out += '"';
    for (char C : O.second) {
      if (C == '"' || C == '\\') Out += '\\';
      Out += C;
    }
    Out += '"';
  }
  return Out;
}

TPrintOptions ParsePrintOptions(const std::string& ABlock) {
  TPrintOptions Result;
  cups_option_t* Options = nullptr;
  const int Count = cupsParseOptions(ABlock.c_str(), 0, &Options);
  for (int I = 0; I < Count; ++I)
    Result.emplace_back(Options[I].name ? Options[I].name : "", Options[I].value ? Options[I].value : "");
  cupsFreeOptions(Count, Options);
  return Result;
}

}  // namespace platform
