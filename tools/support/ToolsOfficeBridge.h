// The converting tools' way to the LibreOffice process a batch run shares.
//
// The program gives every tool of a run the run's private folder (mode 0700)
// in TREVALO_OFFICE_DIR. The first tool that needs LibreOffice starts the
// office bridge (officebridge.py beside the tools, run by Debian's
// /usr/bin/python3 with python3-uno) in a process group and session of its
// own, so it outlives the tool; every later tool of the run hands its
// conversion to the same bridge through the Unix socket in that folder. A lock
// file there keeps two tools from starting two bridges. The program kills the
// bridge's process group when the run ends or is stopped; the bridge also ends
// by itself after an idle time.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trevalo::tools {

// The environment variable that carries the run's private folder.
inline constexpr const char* OfficeRunFolderVariable = "TREVALO_OFFICE_DIR";
// How long the bridge waits for work before it ends with LibreOffice.
inline constexpr int OfficeBridgeIdleSeconds = 120;

enum class TBridgeResult {
  Done,         // every output written
  Unavailable,  // no bridge, or it could not convert: run LibreOffice directly
  Stopped,      // AStopped said so while waiting; the bridge was ended
  TimedOut,     // no answer in time; the bridge was ended
};

// The run's private folder from the environment, when it is a folder of this
// user that nobody else may enter; empty otherwise.
std::string OfficeRunFolder();

// Converts each of AInputs into the path of AOutputs at the same place, with
// the --convert-to and --infilter values LibreOffice's command line takes.
// AStopped is asked while waiting. AError gets the bridge's reason when the
// result is not Done.
TBridgeResult ConvertThroughBridge(const std::string& ARunFolder, const std::string& AOffice,
                                   const std::vector<std::string>& AInputs, const std::vector<std::string>& AOutputs,
                                   const std::string& AConvertTo, const std::string& AInFilter, int ATimeoutSeconds,
                                   const std::function<bool()>& AStopped, std::string& AError);

// Kills the bridge of ARunFolder with its LibreOffice (its whole process
// group), when one runs.
void KillOfficeBridge(const std::string& ARunFolder);

}  // namespace trevalo::tools
