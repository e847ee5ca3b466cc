// Printers through libcups, opened by the first call that needs it: a process
// that never prints does not load the print system's libraries (libcups
// brings some thirty more with it, and loading them is most of a short
// job's start-up).
#include "platform/Printers.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <algorithm>

namespace platform {

namespace {

// The pointer types come from the CUPS header through decltype, so nothing here needs the library
// at link time. One missing entry makes Loaded false, and the callers then return an empty list.
struct TCups {
  decltype(&cupsGetDests2) GetDests2 = nullptr;
  decltype(&cupsFreeDests) FreeDests = nullptr;
  decltype(&cupsParseOptions) ParseOptions = nullptr;
  decltype(&cupsFreeOptions) FreeOptions = nullptr;
  bool Loaded() const { return GetDests2 && FreeDests && ParseOptions && FreeOptions; }
};

// Bound once; never closed (the library keeps per-thread state).
const TCups& Cups() {
  // The static is set up once, even with several threads calling. A failed load is kept too:
  // installing the library later has no effect until the process restarts.
  static const TCups Entries = [] {
    TCups E;
    void* Handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!Handle) return E;
    E.GetDests2 = reinterpret_cast<decltype(&cupsGetDests2)>(dlsym(Handle, "cupsGetDests2"));
    E.FreeDests = reinterpret_cast<decltype(&cupsFreeDests)>(dlsym(Handle, "cupsFreeDests"));
    E.ParseOptions = reinterpret_cast<decltype(&cupsParseOptions)>(dlsym(Handle, "cupsParseOptions"));
    E.FreeOptions = reinterpret_cast<decltype(&cupsFreeOptions)>(dlsym(Handle, "cupsFreeOptions"));
    return E;
  }();
  return Entries;
}

}  // namespace

std::vector<std::string> GetPrinterNames() {
  std::vector<std::string> Names;
  const TCups& C = Cups();
  if (!C.Loaded()) return Names;
  cups_dest_t* Dests = nullptr;
  const int Count = C.GetDests2(CUPS_HTTP_DEFAULT, &Dests);
  for (int I = 0; I < Count; ++I) {
    // An instance is a saved set of options for a printer under the same name, so listing it would
    // give that name twice.
    if (!Dests[I].name || Dests[I].instance) continue;
    // The default goes to the front and the others keep their order: a, b (default), c gives b, a,
    // c.
    if (Dests[I].is_default)
      Names.insert(Names.begin(), Dests[I].name);
    else
      Names.emplace_back(Dests[I].name);
  }
  // The names are copies by now, so the array can go.
  C.FreeDests(Count, Dests);
  return Names;
}

namespace {
bool NeedsQuotes(const std::string& AValue) {
  // An empty value is written as name="".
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
    // Without a name the word would begin with '=' and could not be read back.
    if (O.first.empty()) continue;
    if (!Out.empty()) Out += ' ';
    Out += O.first;
    Out += '=';
    if (!NeedsQuotes(O.second)) {
      Out += O.second;
      continue;
    }
    Out += '"';
    // Inside the quotes only quotes and backslashes need escaping: a"b becomes "a\"b".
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
  const TCups& C = Cups();
  if (!C.Loaded()) return Result;
  // Starting from 0 options and a null array makes CUPS allocate a new list, which FreeOptions
  // releases below.
  const int Count = C.ParseOptions(ABlock.c_str(), 0, &Options);
  for (int I = 0; I < Count; ++I)
    Result.emplace_back(Options[I].name ? Options[I].name : "", Options[I].value ? Options[I].value : "");
  C.FreeOptions(Count, Options);
  return Result;
}

}  // namespace platform
