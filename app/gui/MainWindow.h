// The main window: ribbon, shell panes, the file list and the batch run, the
// PDF commands on the focused row, the option forms, and the layout files that
// keep the window's arrangement between sessions.
#pragma once

#include "app/core/BatchRun.h"
#include "app/core/FileList.h"
#include "app/core/OptionSets.h"
#include "app/gui/LayoutStore.h"
#include "app/gui/OptionForms.h"

#include <QMainWindow>

#include <memory>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QMdiArea;
class QProgressBar;
class QSplitter;
class QTimer;
class QTreeView;

namespace trevalo {

class TFileListModel;
class TForm_PDF_Security;
class TRibbon;
class TfrmUtils;

// The alert window: a small notice at the bottom of the main window that
// hides itself after a few seconds.
class TAlertWindow : public QWidget {
    Q_OBJECT
public:
    explicit TAlertWindow(QWidget* AParent);
    void Show(const QString& ATitle, const QString& AText);
    QString LastTitle;
    QString LastText;

private:
    QLabel* FTitle;
    QLabel* FText;
    QTimer* FHide;
};

// A path bar: one button per folder of the current path; a click goes there.
class TBreadcrumb : public QWidget {
    Q_OBJECT
public:
    explicit TBreadcrumb(QWidget* AParent);
    void SetPath(const QString& APath);
    QString Path() const { return FPath; }
signals:
    void PathChosen(const QString& APath);

private:
    QString FPath;
};

// One shell pane: breadcrumb, folder tree and file list of one folder.
class TShellPane : public QWidget {
    Q_OBJECT
public:
    TShellPane(const QString& AName, QWidget* AParent);
    void SetFolder(const QString& AFolder);
    // The current folder with a trailing "/".
    QString Folder() const;
    // 0 extra large, 1 large, 2 medium, 3 small icons, 4 list, 5 details.
    void SetViewStyle(int ATag);
    int ViewStyle() const { return FViewStyle; }
    QString StatusText() const;
    // A free "New Folder" name in the current folder, the folder made; empty on failure.
    QString DoNewFolder();
    static QString GetNewFolderName(const QString& AFolder);
    void DoBrowseParent();
    TBreadcrumb* Breadcrumb = nullptr;
    QTreeView* FolderTree = nullptr;
    QListView* FileView = nullptr;
    QFileSystemModel* Model = nullptr;
    QLabel* Status = nullptr;
signals:
    void FolderChanged(const QString& AFolder);

private:
    void UpdateStatus();
    QString FFolder;
    int FViewStyle = 4;
};

class TForm_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm_Main(QWidget* AParent = nullptr);
    ~TForm_Main() override;

    // --- parts the tests and commands reach ---
    TdmCommonData dmCommonData;
    TFileList FileList;
    std::unique_ptr<TBatchRun> BatchRun;
    TRibbon* Ribbon = nullptr;
    TFileListModel* FileListModel = nullptr;
    QTreeView* dcFolderTreeList = nullptr;
    TShellPane* InputShell = nullptr;
    TShellPane* OutputShell = nullptr;
    QWidget* IntputFolderPanel = nullptr;
    QWidget* InputFilesDockPanel = nullptr;
    QWidget* OutputFolderPanel = nullptr;
    QWidget* OutputFilesDockPanel = nullptr;
    QWidget* BottomPanel = nullptr;
    QSplitter* HorizontalSplitter = nullptr;
    QSplitter* VerticalSplitter = nullptr;
    QMdiArea* psTabMDIManager = nullptr;
    QComboBox* cbTabPosition = nullptr;
    QComboBox* cbTextAngle = nullptr;
    QComboBox* cbWindowList = nullptr;
    QComboBox* btnImageFormat = nullptr;
    QLineEdit* edMergeFileName = nullptr;
    QLabel* btnConversionFormatText = nullptr;
    QLabel* lbProgress = nullptr;
    QLabel* lbStart = nullptr;
    QLabel* lbEnd = nullptr;
    QLabel* lbElapsed = nullptr;
    QLabel* lbInputPanelCaption = nullptr;
    QLabel* lbOutputPanelCaption = nullptr;
    QLabel* lbFileListCaption = nullptr;
    QProgressBar* ProgressBar = nullptr;
    TAlertWindow* AlertWindow = nullptr;
    TfrmUtils* frmUtils = nullptr;
    TForm_PDF_Security* Form_PDF_Security = nullptr;
    QTimer* MainTimer = nullptr;
    QString AboutText;

    QString FConfigFilesDirectory;
    bool FConfigurationExists = false;
    bool FUserBarLayoutLoaded = false;
    bool FUserListLayoutLoaded = false;
    QString AColorSchemeName;
    TScreenTipOptions FScreenTips;
    int FImageOutputFormat = 0;
    QString FImageOutputCaption = QStringLiteral(" PNG");
    int FOutputFileFormat = 0;
    TCommandType FGlobalCommandType = TCommandType::TPDFExport;
    QString FCurrentPDFOwnerPassword;
    bool FPasswordSet = false;
    QString FFileName;
    // Tab text of the child-window manager: rotated, and written top to bottom.
    bool FTabTextRotated = false;
    bool FTabTextTopToBottom = true;
    // Close buttons of the child-window tabs: none, on the active tab, on every tab.
    enum class TTabCloseButtons { None, ActiveTab, AllTabs };
    TTabCloseButtons FTabCloseButtons = TTabCloseButtons::AllTabs;
    // The close button on the tab navigator (the end of the tab strip).
    bool FTabNavigatorCloseButton = false;

    QAction* Action(const QString& AName) const;
    // Triggers a ribbon command by its button name.
    void Click(const QString& AName);

    // Commands.
    void btnAddFilesClick();
    void btnAddFolderClick();
    void btnRemoveFilesClick();
    void btnClearFilesClick();
    void btnSaveFileListClick();
    void btnOpenFileListClick();
    void btnExecuteOperationClick();
    void btnCancelOperationsClick();
    void btnEncryptPDFClick();
    void btnDecryptPDFClick();
    void btnExtractPagesByRangeClick();
    void btnPDFSecurityInfoClick();
    void btnSetPDFPasswordClick();
    void btnResetPDFPasswordClick();
    void btnExtractMetadataClick();
    void btnImageFormatChange(const QString& AValue);
    void btnOptionsClick();
    void ShowOptionForm(TOptionSet ASet);
    void DoSetColorScheme(const QString& AName);
    // Child-window tabs: 0 top, 1 bottom, 2 left, 3 right.
    void cbTabPositionChange(int AIndex);
    // 0, 1 (90 degrees) or 2 (270 degrees).
    void cbTextAngleChange(int AIndex);
    // The six close-button buttons, by their tag (1 to 6).
    void btnNoneClick(int ATag);
    void DoApplyTabCloseButtons();
    // The window list: one entry per child window, the active one selected.
    void DoRefreshWindowList();
    void DoSetOutputOptions(const QString& AOutputOptionString);
    void DoUpdateTargetCaption();
    void DoSetTargetFromButtons();
    void DoSetGridLines();
    bool DoCheckPDFSelection(bool ANeedUserPassword, bool ANeedOwnerPassword);
    void SetFileName(const QString& AFileName);
    // Adds a drop of text/uri-list to the file list (the window and the list take drops).
    bool DoDropFiles(const QMimeData* AData);
    QString CurrentUserPassword() const;

    // Layout files.
    void DoLoadLayouts();
    void DoSaveLayouts();
    TLayoutStore BarLayout() const;
    void ApplyBarLayout(const TLayoutStore& AStore);
    TLayoutStore ListLayout() const;
    void ApplyListLayout(const TLayoutStore& AStore);
    TLayoutStore StoredProperties() const;
    void ApplyStoredProperties(const TLayoutStore& AStore);
    static QStringList StoredButtonNames();

    QString InputPanelCaption() const;
    QString OutputPanelCaption() const;

signals:
    void RunFinished();

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void BuildRibbon();
    void BuildPanes();
    void WireBatchRun();
    void FinishStartup();
    void RunFinishedInWindow();
    void SyncCurrentRow();
    void SetRowError(int32_t ACode, const QString& AText, const QVariant& AProtected = QVariant());
    QString RowValue(const QString& AField) const;
    void UpdatePanelCaptions();
    void DoRestoreDockPanelLayout();
    QList<int64_t> SelectedRecIds() const;

    int FRememberedInputFilesWidth = 0;
    QList<int> FDesignedSizes;
    QList<int> FRememberedSizes;
    int FRememberedBottomHeight = 0;
};

}  // namespace trevalo
