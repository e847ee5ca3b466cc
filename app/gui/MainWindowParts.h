// What the files of the main window share: the names of its layout files and
// the wait cursor of its longer commands.
#pragma once

#include <QApplication>
#include <QString>

namespace trevalo::mainwindow {

// The user's layout files and the designed ones, in the configuration folder.
inline const QString BarLayoutFile = QStringLiteral("bmgrstn.cfg");
inline const QString ListLayoutFile = QStringLiteral("tlststn.cfg");
inline const QString PropertiesFile = QStringLiteral("prstrstn.cfg");
inline const QString DefaultBarLayoutFile = QStringLiteral("dftbmgr.cfg");
inline const QString DefaultListLayoutFile = QStringLiteral("dftlst.cfg");
inline const QString DefaultPropertiesFile = QStringLiteral("dfstrstn.cfg");

// The wait cursor, for as long as it lives.
class TCursorGuard {
public:
    TCursorGuard() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorGuard() { QApplication::restoreOverrideCursor(); }
};

}  // namespace trevalo::mainwindow
