#pragma once
// The program's folders and the user's standard folders.
//
// Every folder function returns its folder with a trailing "/". The functions
// from GetApplicationDataRoot on create their folder (with missing parents)
// whenever it does not exist, so a folder removed during a run comes back on
// the next call; a folder that cannot be created is not reported. The user
// data folder and its subfolders (and any parent made for them) are created
// private to the user (mode 0700).
//
// Linux sources:
//   program folder   the folder of /proc/self/exe
//   tools folder     program folder + "AppData/KestrandFiles/bin/", or the
//                    folder in the environment variable TREVALO_TOOLS_DIR
//   user data folder $XDG_DATA_HOME (default ~/.local/share) + "Trevalo/"
//   documents        the XDG documents folder (default ~/Documents)
// The folders follow the environment at each call, so a test can point them at
// a folder of its own by setting XDG_DATA_HOME or TREVALO_TOOLS_DIR.

#include "app/core/PathUtils.h"

#include <QString>

namespace trevalo {

// The user's standard folders, read once at creation. Folders that have no
// counterpart on this system stay empty. Values carry no trailing "/".
class TSystemFolders {
public:
  TSystemFolders();

  const QString& AppData() const { return FAppData; }
  const QString& Cache() const { return FCache; }
  const QString& DeskTop() const { return FDeskTop; }
  const QString& Fonts() const { return FFonts; }
  const QString& Personal() const { return FPersonal; }
  const QString& Templates() const { return FTemplates; }
  const QString& MyPictures() const { return FMyPictures; }
  const QString& LocalAppData() const { return FLocalAppData; }
  const QString& Temp() const { return FTemp; }

private:
  QString FAppData;
  QString FCache;
  QString FDeskTop;
  QString FFonts;
  QString FPersonal;
  QString FTemplates;
  QString FMyPictures;
  QString FLocalAppData;
  QString FTemp;
};

// Folder of the program file, e.g. "/opt/trevalo/bin/".
QString GetApplicationFolder();
// The program's file name without folder, e.g. "trevconv".
QString GetApplicationFileName();
// The program folder (created when missing); empty when creating it fails.
QString GetApplicationDataRoot();
// Folder of the exporter tools: program folder + "AppData/KestrandFiles/bin/",
// or $TREVALO_TOOLS_DIR when that is set and not empty.
QString GetToolsFolder();
// $XDG_DATA_HOME/Trevalo/ (default ~/.local/share/Trevalo/).
QString GetUserDataFolder();
// User data folder + "AppData/".
QString GetConfigFolder();
// User data folder + "TempFiles/".
QString GetTempFilesFolder();
// User data folder + "PDFFiles/".
QString GetPDFFilesFolder();
// User data folder + "LogFiles/".
QString GetLogFilesFolder();
// User data folder + "ScanFiles/".
QString GetScanFilesFolder();
// User data folder + "DocFiles/".
QString GetDocFilesFolder();

// Uncached and not created: the user's application-data folder
// ($XDG_DATA_HOME), the documents folder, and the shell's application-data
// folder (the same as GetAppDataFolder here; empty when unknown).
QString GetAppDataFolder();
QString GetDocumentsFolder();
QString GetShellAppDataFolder();

} // namespace trevalo
