// The main window: ribbon, shell panes, the file list and the batch run, the
// PDF commands on the focused row, the option forms, and the layout files that
// keep the window's arrangement between sessions.
#pragma once

#include "app/core/BatchRun.h"
#include "app/core/FileList.h"
#include "app/core/OptionSets.h"
#include "app/gui/Backstage.h"
#include "app/gui/LayoutStore.h"
#include "app/gui/OptionForms.h"
#include "app/gui/ShellPane.h"

#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QMainWindow>

#include <memory>
#include <vector>

class QComboBox;
class QGroupBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTimer;
class QToolButton;
class QTreeView;

namespace trevalo {

class TFileListModel;
class TForm_Msg;
class TForm_Document_Info;
class TForm_PDF_Security;
class TRibbon;
class TfrmUtils;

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
    // The bar under the ribbon that shows, while passwords are set, that the
    // outputs will be encrypted.
    QWidget* PasswordNotice = nullptr;
    QLabel* lbPasswordNotice = nullptr;
    TAlertWindow* AlertWindow = nullptr;
    // The backstage view of the 2010 ribbon style (About and Help pages).
    TBackstageView* Backstage = nullptr;
    void DoShowBackstage(TBackstageView::TPage APage = TBackstageView::HelpPage);
    TfrmUtils* frmUtils = nullptr;
    TForm_PDF_Security* Form_PDF_Security = nullptr;
    // The progress form of long additions.
    TForm_Msg* Form_Msg = nullptr;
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
    // The code of the PDF tool the last PDF command ran (0 before the first).
    int32_t FLastPDFCode = 0;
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
    // Empties both passwords of the security form without a message.
    void DoClearPasswords();
    // The security form holds a password, so later PDF outputs get encrypted.
    bool OutputsEncrypted() const;
    void DoUpdatePasswordNotice();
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
    // Draws the tab captions as the text-angle box says.
    void DoApplyTabText();
    // Shows the tab navigator's close button at the end of the tab strip
    // while its mode asks for it and child windows show as tabs.
    void DoPlaceNavigatorClose();
    // The tab strip of the child windows; null outside the tabbed view.
    QTabBar* ChildTabBar() const;
    QToolButton* FNavigatorClose = nullptr;
    enum class TChildArrangement { ArrangeIcons, Cascade, TileHorizontal, TileVertical, MinimizeAll };
    // Leaves the tabbed view and arranges the child windows.
    void DoArrangeChildWindows(TChildArrangement AArrangement);
    // Shows the document-information form (information or metadata) modally,
    // sized to its content within the screen.
    void DoShowDocumentInfo(TForm_Document_Info& AForm, const QString& ATitle);
    // Shows a form as a child window of the bottom panel; it closes with the
    // form's buttons.
    QMdiSubWindow* DoShowChildWindow(QWidget* AForm, const QString& ATitle);
    // The child-window area shows only while there are child windows.
    void DoFitChildArea();
    // The show timer's end: the window maximised on the screen.
    void DoShowMaximized();
    // The ribbon's own window frame; the application button is usable only with it.
    void DoSetRibbonFrame(bool AOn);
    bool FSupportNonClientDrawing = true;
    // The window list: one entry per child window, the active one selected.
    void DoRefreshWindowList();
    void DoSetOutputOptions(const QString& AOutputOptionString);
    // The image set's outputid, loaded, reset or posted: the format box and the
    // output format follow it.
    void DoFollowImageOptions(const QString& AValue);
    void DoUpdateTargetCaption();
    void DoSetTargetFromButtons();
    void DoSetGridLines();
    // Makes the selected row (the focused one among several) the table's
    // current row; false, with a message, for an empty list or no selection.
    bool DoLocateSelectedRow();
    bool DoCheckPDFSelection(bool ANeedUserPassword, bool ANeedOwnerPassword);
    // A message about the current row, with the row's file.
    QString RowMessage(const QString& AText) const;
    void SetFileName(const QString& AFileName);
    // Adds files and folders, each path as it is, and names the ones the list refused.
    void DoAddFiles(const QStringList& APaths);
    // Adds a drop of text/uri-list to the file list (the window and the list take drops).
    bool DoDropFiles(const QMimeData* AData);
    // The progress row while files are added: "Files (n of m):"; 0 of 0 ends it.
    void DoShowAddProgress(int AIndex, int ATotal);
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

    // Writes the help page into the per-user folder and opens it in the browser.
    bool DoShowHelp();
    static QString HelpPageFileName();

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
    // The ribbon as a table of tabs, groups and commands (MainRibbon.cpp).
    struct TRibbonCommand;
    struct TRibbonGroup;
    struct TRibbonTab;
    static const std::vector<TRibbonTab>& RibbonTabs();
    void BuildRibbon();
    void BuildApplicationMenu();
    void DoSetRibbonIcons();
    // The ribbon's widgets, each put in its group where the table says.
    void PlaceImageFormatBox(TRibbon& ARibbon, QGroupBox* AGroup);
    void PlaceMergeFileNameBox(TRibbon& ARibbon, QGroupBox* AGroup);
    void PlaceSkinGallery(TRibbon& ARibbon, QGroupBox* AGroup);
    void PlaceWindowList(TRibbon& ARibbon, QGroupBox* AGroup);
    void PlaceTabBoxes(TRibbon& ARibbon, QGroupBox* AGroup);
    void PlaceWebCommands(TRibbon& ARibbon, QGroupBox* AGroup);
    // A restore command: asks AQuestion, then applies the designed layout
    // file AFile with AApply; restored properties are shown at once.
    void DoRestoreLayout(const char* AQuestion, const char* AStoreName, const QString& AFile,
                         void (TForm_Main::*AApply)(const TLayoutStore&));
    void BuildPanes();
    void BuildPasswordNotice(QWidget* AParent);
    void WireBatchRun();
    void FinishStartup();
    void RunFinishedInWindow();
    void SyncCurrentRow();
    void SetRowError(int32_t ACode, const QString& AText, const QVariant& AProtected = QVariant());
    QString RowValue(const QString& AField) const;
    void UpdatePanelCaptions();
    void DoRestoreDockPanelLayout();
    // The bottom panel's height: the one waiting to be applied, else the shown one.
    int BottomHeight() const;
    // AHeight: the splitter's height when known, else its current one.
    void DoApplyBottomHeight(int AHeight = -1);
    bool ChildAreaShown() const;
    // AWidth: the splitter's new width.
    void DoApplyDesignedWidths(int AWidth);
    QList<int64_t> SelectedRecIds() const;

    int FRememberedInputFilesWidth = 0;
    QList<int> FDesignedSizes;
    QList<int> FRememberedSizes;
    int FRememberedBottomHeight = 0;
    // A bottom-panel height waiting for the splitter to have a height.
    int FPendingBottomHeight = 0;
    // The bottom panel's height while child windows show.
    int FChildAreaHeight = 320;
    // A first start's pane widths follow the window until the user moves an edge.
    bool FPendingDesignedWidths = false;
};

}  // namespace trevalo
