// The commands added to the column-header menu of every grid: column title and
// alignment, expand and collapse, printing, exports to five file types, copies
// to the clipboard and snapshots. The header menu also carries the column
// chooser (one checkable entry per column). TfrmUtils holds the printer and
// the target of the open menu.
#pragma once

#include "app/gui/GridExport.h"

#include <QMap>
#include <QObject>
#include <QPointer>

#include <memory>

class QMenu;
class QPoint;
class QPrinter;
class QTreeView;
class QWidget;

namespace trevalo {

class TfrmUtils : public QObject {
    Q_OBJECT
public:
    explicit TfrmUtils(QWidget* AOwner);
    ~TfrmUtils() override;

    // The header of AView opens the menu on a right click.
    void AttachGrid(QTreeView* AView);
    // Prepares the header menu of AView for AColumn (column chooser, commands
    // added once) and returns it without showing it.
    QMenu* UtGridPopupMenuPopup(QTreeView* AView, int AColumn);
    // Adds the commands to a menu unless it already has one (tags 20 to 60).
    void BuildCommands(QMenu* AMenu);
    // Runs the command of a tag on the menu's target, then forgets the target.
    void DoCommand(int ATag);

    bool GetFileName(QString& AFileName, TExportType AType);
    bool DoExport(TExportType AType);
    void DoCopy(bool ASelectedOnly);
    void DoGridViewSnapshot(QTreeView* AView);
    void DoFormSnapshot(QWidget* AForm);
    void SaveDefaultViewLayout();
    void RestoreDefaultViewLayout();

    QPrinter& Printer();
    QString FExportFileName;
    QTreeView* TargetView() const { return FView; }
    int TargetColumn() const { return FColumn; }
    void SetTarget(QTreeView* AView, int AColumn);

private:
    QWidget* FOwner;
    QPointer<QTreeView> FView;
    int FColumn = -1;
    QMap<QTreeView*, QMenu*> FMenus;
    std::unique_ptr<QPrinter> FPrinter;
};

}  // namespace trevalo
