#pragma once
// Listing, scanning, clearing and copying files.
//
// A "folder" here is a real directory: symbolic links are never followed into.
// Links to folders are skipped by the recursive scan and by the folder lists;
// the file lists include every entry that is not a real directory (links
// too), so clearing a folder unlinks links and leaves their targets alone.

#include <QString>
#include <QStringList>

#include <atomic>

namespace trevalo {

// Names (without folder) of the files found directly in one folder.
class TFilesList : public QStringList {
public:
  // Empties the list, then adds every entry of AFolder matching AMask that is
  // not a folder, in the order the system returns them (hidden files too).
  void Load(const QString& AFolder, const QString& AMask);
  // Empties the list; unless AFolder is the program folder, loads the files
  // matching AMask and deletes each one.
  void ClearFiles(const QString& AFolder, const QString& AMask);
};

// Names of the folders found directly in one folder, each with a trailing "/".
class TFoldersList : public QStringList {
public:
  // Empties the list, then adds every folder entry other than "." and "..".
  void Load(const QString& AFolder);
  // Empties AResult, then adds the full path (with "/") of every folder below
  // AFolder, depth first.
  static void GetAllFolders(QStringList& AResult, const QString& AFolder);
  // Deletes every file in AFolder and in each of its direct subfolders; the
  // subfolders themselves stay. Nothing for an empty folder name.
  static void ClearAllFilesInFolders(const QString& AFolder);
};

// Recursive file scan with a stop flag that another thread may set.
class TmFileScan {
public:
  QString FilePath;          // start folder
  QStringList SearchFilter;  // masks
  bool SubDirectories = true;

  // Empties AResult; for each entry of AMasks takes its file-name part as the
  // mask and scans FilePath: the files of a folder first, then (when
  // SubDirectories is set) each subfolder depth first. Names matching a mask
  // of AIgnore are left out. Hidden files are included.
  void FindFile(const QStringList& AMasks, QStringList& AResult, const QStringList& AIgnore);
  void Start() { FStopped.store(false); } // clears the stop flag
  void Stop() { FStopped.store(true); }   // sets it; a running scan ends soon
  bool Stopped() const { return FStopped.load(); }

private:
  void ScanFolder(const QString& AFolder, const QString& AMask, QStringList& AResult,
                  const QStringList& AIgnore);
  std::atomic<bool> FStopped{false};
};

// Scans AFolder (and its subfolders when ASubFolders) for AMask ("*.*" when
// blank) into AResult; true when at least one file was found. False at once
// for a blank folder.
bool DoScanFolder(const QString& AFolder, const QString& AMask, bool ASubFolders,
                  QStringList& AResult, const QStringList& AIgnore = {});

// Deletes every file in AFolder and its direct subfolders; false for a blank
// folder name, otherwise true.
bool DoClearFolder(const QString& AFolder);

// Copies ASource into ADestination (an existing folder, or a file name that is
// replaced without asking; missing parent folders are created). The copy is
// written beside the target and renamed over it only when complete. False on
// any failure, and when source and destination are the same file. A durable
// copy is on the disk before it takes the target's name; a working copy
// (ADurable false: one that the program deletes again, in its own folders) is
// not waited for.
bool DoCopyFile(const QString& ASource, const QString& ADestination, bool ADurable = true);

} // namespace trevalo
