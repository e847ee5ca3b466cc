#pragma once
// The LibreOffice process a batch run shares among its exporter tools.
//
// Begin makes the run's private folder (mode 0700) and ToolEnvironment hands
// it to each tool in TREVALO_OFFICE_DIR. The first tool that needs LibreOffice
// starts the office bridge there (a process group of its own: the bridge and
// LibreOffice with the run's one profile); the later ones reuse it. Kill ends
// that process group at once (Stop); End kills it too and removes the folder
// (the run has ended). The bridge ends by itself after an idle time, so a
// program that died does not leave it for long.
//
// Thread safety: Kill may be called from another thread than the one that
// runs the tools; every member takes the object's lock.

#include <QString>
#include <QStringList>

#include <mutex>

namespace trevalo {

// The environment variable the exporter tools find the run's folder in.
extern const char* const OfficeRunFolderVariable;

class TOfficeServer {
public:
    TOfficeServer() = default;
    ~TOfficeServer();  // End()
    TOfficeServer(const TOfficeServer&) = delete;
    TOfficeServer& operator=(const TOfficeServer&) = delete;

    // Ends an earlier run's server and makes a new private folder in the
    // temporary folder ($TMPDIR). False when it cannot be made: the tools
    // then start LibreOffice each for itself.
    bool Begin();
    // The program's environment plus the run's folder; empty (inherit the
    // program's) when there is none.
    QStringList ToolEnvironment() const;
    // Kills the bridge and its LibreOffice, when they run.
    void Kill();
    // Kill, then removes the folder.
    void End();

    QString Folder() const;

private:
    void KillLocked();

    mutable std::mutex FMutex;
    QString FFolder;
    QStringList FEnvironment;
};

}  // namespace trevalo
