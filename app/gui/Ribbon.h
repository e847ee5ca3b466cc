// The main window's ribbon: an application button with its menu (recent
// files), a quick-access toolbar shown above or below the ribbon, a bar of tabs
// and, per tab, a row of captioned groups of command buttons. Every command is
// a QAction named after its button, found again with Action().
#pragma once

#include <QIcon>
#include <QMap>
#include <QStyle>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QActionGroup;
class QBoxLayout;
class QGroupBox;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace trevalo {

// An icon of the desktop's icon theme by its freedesktop name (or the name's
// "-symbolic" form), else the style's AFallback, else a null icon. Themes that
// lack a name fall back to Adwaita.
QIcon ThemeIcon(const QString& AName, QStyle::StandardPixmap AFallback = QStyle::SP_CustomBase);

// Names of the colour schemes offered, in order; the first is the designed one.
QStringList ColorSchemeNames();
// Applies a colour scheme to a window and its children; unknown names use the
// designed scheme's colours.
void ApplyColorScheme(QWidget* AWindow, const QString& AName);

class TRibbon : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxRecentFiles = 10;

    explicit TRibbon(QWidget* AParent = nullptr);

    int AddTab(const QString& AName, const QString& ACaption);
    QGroupBox* AddGroup(int ATab, const QString& AName, const QString& ACaption);
    QAction* AddAction(QGroupBox* AGroup, const QString& AName, const QString& ACaption, bool ACheckable = false,
                       QActionGroup* AExclusive = nullptr);
    void AddWidget(QGroupBox* AGroup, QWidget* AWidget);
    QAction* Action(const QString& AName) const { return FActions.value(AName); }
    QStringList ActionNames() const { return FActions.keys(); }
    QGroupBox* Group(const QString& AName) const { return FGroups.value(AName); }
    QToolButton* Button(const QString& AName) const { return FButtons.value(AName); }
    // Gives a command its icon from the theme; its button shows it beside the caption.
    void SetIcon(const QString& AName, const QString& AThemeName,
                 QStyle::StandardPixmap AFallback = QStyle::SP_CustomBase);

    // Fits the shown tab's groups into the ribbon's width: the widest groups
    // first show their commands by icon alone (the caption in the tooltip)
    // and their boxes narrower, until every group is in view. Runs on every
    // resize and change of tab; commands marked with KeepCaption keep theirs.
    void FitGroups();
    void KeepCaption(const QString& AName);
    // Groups of the shown tab drawn compact by the last fitting.
    QStringList CompactGroups() const;

    QTabBar* TabBar() const { return FTabBar; }
    QToolBar* QuickAccessToolbar() const { return FQuickAccess; }
    QMenu* ApplicationMenu() const { return FApplicationMenu; }
    QToolButton* ApplicationButton() const { return FApplicationButton; }

    void AddToQuickAccess(QAction* AAction);
    bool QuickAccessBelow() const { return FQuickAccessBelow; }
    void SetQuickAccessBelow(bool ABelow);
    bool QuickAccessShown() const { return FQuickAccessShown; }
    void SetQuickAccessShown(bool AShown);
    bool ShowTabHeaders() const { return FShowTabHeaders; }
    void SetShowTabHeaders(bool AShow);
    bool ShowTabGroups() const { return FShowTabGroups; }
    void SetShowTabGroups(bool AShow);
    bool ApplicationButtonVisible() const { return FApplicationButtonVisible; }
    void SetApplicationButtonVisible(bool AVisible);

    // 0 the 2007 style, 1 the 2010 style with tab glass, 2 without.
    int RibbonStyle() const { return FRibbonStyle; }
    void SetRibbonStyle(int AStyle);
    QString ColorSchemeName;
    QString DocumentName;

    // The application menu's recent-file pane, newest first.
    QStringList RecentFiles() const { return FRecentFiles; }
    void SetRecentFiles(const QStringList& AFiles);
    void AddRecentFile(const QString& AFileName);

signals:
    void RecentFileChosen(const QString& AFileName);
    // The application button was pressed in the style that has a backstage view.
    void BackstageRequested();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void SetGroupCompact(QGroupBox* AGroup, bool ACompact);
    void PlaceQuickAccess();
    void PlaceInGroup(QGroupBox* AGroup, QWidget* AWidget);
    void FitPagesTo(QGroupBox* AGroup);
    void RebuildRecentMenu();

    QVBoxLayout* FLayout = nullptr;
    QWidget* FTopRow = nullptr;
    QBoxLayout* FTopLayout = nullptr;
    QToolButton* FApplicationButton = nullptr;
    QMenu* FApplicationMenu = nullptr;
    QMenu* FRecentMenu = nullptr;
    QToolBar* FQuickAccess = nullptr;
    QTabBar* FTabBar = nullptr;
    QStackedWidget* FPages = nullptr;
    QList<QWidget*> FPageWidgets;
    QMap<QString, QAction*> FActions;
    QMap<QString, QGroupBox*> FGroups;
    QMap<QString, QToolButton*> FButtons;
    QStringList FRecentFiles;
    bool FFitting = false;
    bool FQuickAccessBelow = false;
    bool FQuickAccessShown = true;
    bool FShowTabHeaders = true;
    bool FShowTabGroups = true;
    bool FApplicationButtonVisible = true;
    int FRibbonStyle = 2;
};

}  // namespace trevalo
