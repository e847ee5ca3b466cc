// The main window's ribbon: its tabs, groups and commands as one table, and
// the application menu and quick access bar around them.
#include "app/gui/MainWindow.h"
#include "app/gui/MainWindowParts.h"

#include "app/gui/FileListModel.h"
#include "app/gui/Ribbon.h"
#include "app/gui/UserPrompts.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

namespace trevalo {

using namespace mainwindow;

// One entry of a ribbon group: a command (an action with its button) or, with
// Place alone, widgets of the window's own put into the group at that point.
struct TForm_Main::TRibbonCommand {
    // Single bits, joined with |: Choice | Checked is 2 | 4 = 6, and KeepCaption | Disabled is 16
    // | 8 = 24. A new flag needs the next free bit, 32.
    enum TFlag {
        Check = 1,        // checkable
        // The Choice commands of one ribbon group share a QActionGroup, so checking one clears the
        // others. Check commands in the same group stay outside it and can be on together.
        Choice = 2,       // one of the group's exclusive choices
        Checked = 4,      // checked at the start
        Disabled = 8,     // disabled at the start
        KeepCaption = 16  // keeps its caption when the group is made compact
    };
    // The key under which the action is registered and looked up again, for example by
    // DoSetRibbonIcons. Null marks an entry that has only Place.
    const char* Name = nullptr;
    // Source text, translated with tr() when the ribbon is built; an & marks the mnemonic letter.
    const char* Caption = nullptr;
    // The theme's icon and the style's own where a theme lacks it; no icon
    // without a theme name.
    const char* Icon = nullptr;
    QStyle::StandardPixmap Fallback = QStyle::SP_CustomBase;
    int Flags = 0;
    // Lets several commands share a handler that reads the value back from the action. 0 is a real
    // value (btnConvertPDF), so only a negative one means none.
    int Data = -1;  // the action's data, when not -1
    // A plain function pointer, so the table's lambdas cannot capture anything and get the window
    // as an argument. It follows QAction::triggered, which a click sends but setChecked() does
    // not.
    void (*Triggered)(TForm_Main&, QAction*) = nullptr;
    // Follows QAction::toggled, which is sent whenever the checked state changes, also through
    // setChecked(). It suits commands whose effect must match the state however it was changed.
    void (*Toggled)(TForm_Main&, bool) = nullptr;
    // Must be set when Name is null, as BuildRibbon then calls it without testing it. It is
    // ignored for an entry with a Name.
    void (*Place)(TForm_Main&, TRibbon&, QGroupBox*) = nullptr;
};

// Holds at most one set of exclusive choices, since BuildRibbon makes a single QActionGroup for
// it. Independent sets need groups of their own, like grpInputView and grpOutputView.
struct TForm_Main::TRibbonGroup {
    const char* Name;
    const char* Caption;
    // Entries are added in this order, so a Place entry puts its widgets between the commands
    // around it.
    std::vector<TRibbonCommand> Commands;
};

struct TForm_Main::TRibbonTab {
    const char* Name;
    const char* Caption;
    std::vector<TRibbonGroup> Groups;
};

// Returns the one table that BuildRibbon turns into actions and DoSetRibbonIcons walks again for
// the icons. It holds no window pointer, because each handler gets the window it acts on. Names
// must be unique across all tabs, since actions are looked up by name alone.
const std::vector<TForm_Main::TRibbonTab>& TForm_Main::RibbonTabs()
{
    using C = TRibbonCommand;
    using W = TForm_Main;
    constexpr auto Detailed = QStyle::SP_FileDialogDetailedView;
    // The conversion target: PDF, HTML or image, and the PDF operations that
    // take PDF as the target.
    constexpr auto target = [](W& AW, QAction* AAction) {
        // The data of the three target commands is the format itself: 0 for PDF, 1 for HTML, 2 for
        // image.
        AW.FOutputFileFormat = AAction->data().toInt();
        // The three operations produce PDF, so another target switches them off. setChecked() does
        // not send triggered, so pdfOperation does not run in turn and set the format back to 0.
        if (AW.FOutputFileFormat != 0)
            for (const char* name : {"btnSplitPDFFile", "btnMergePDF_ConvFiles", "btnImagesToPDF"})
                AW.Action(QString::fromLatin1(name))->setChecked(false);
        AW.DoSetTargetFromButtons();
    };
    constexpr auto pdfOperation = [](W& AW, QAction*) {
        // Checking btnConvertPDF clears HTML or image through their shared action group, but does
        // not run its handler. That is why the format is set to 0 by hand below.
        AW.Action(QStringLiteral("btnConvertPDF"))->setChecked(true);
        AW.FOutputFileFormat = 0;
        AW.DoSetTargetFromButtons();
    };
    // The three commands of grpPDFExtract stay enabled and answer with this message.
    constexpr auto unavailable = [](W& AW, QAction*) {
        Prompts().Information(&AW, AW.windowTitle(), tr("Option unavailable in this version."));
    };
    // The six view commands carry the style numbers 0 to 5 as data, so one handler does for all of
    // them: btnListView passes 4. The output group uses the same numbers.
    constexpr auto inputView = [](W& AW, QAction* AAction) { AW.InputShell->SetViewStyle(AAction->data().toInt()); };
    constexpr auto outputView = [](W& AW, QAction* AAction) { AW.OutputShell->SetViewStyle(AAction->data().toInt()); };
    constexpr auto closeButtons = [](W& AW, QAction* AAction) { AW.btnNoneClick(AAction->data().toInt()); };

    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Captions are stored untranslated, which leaves the choice of language to the moment
    // BuildRibbon runs.
    static const std::vector<TRibbonTab> tabs = {
        {"tabConvertFiles", "Convert Files", {
            {"grpFileList", "File List", {
                {"btnAddFiles", "&Add Files", "list-add", QStyle::SP_FileIcon, 0, -1,
                 [](W& AW, QAction*) { AW.btnAddFilesClick(); }},
                {"btnAddFolder", "Add F&older", "folder-open", QStyle::SP_DirOpenIcon, 0, -1,
                 [](W& AW, QAction*) { AW.btnAddFolderClick(); }},
                {"btnRemoveFiles", "&Remove Files", "list-remove", QStyle::SP_DialogDiscardButton, 0, -1,
                 [](W& AW, QAction*) { AW.btnRemoveFilesClick(); }},
                {"btnClearFiles", "C&lear List", "edit-clear-all", QStyle::SP_DialogResetButton, 0, -1,
                 [](W& AW, QAction*) { AW.btnClearFilesClick(); }},
                {"btnCheckAll", "Check All", "checkbox-checked", QStyle::SP_DialogApplyButton, 0, -1,
                 [](W& AW, QAction*) { AW.FileList.DoCheckFiles(true, AW.SelectedRecIds()); }},
                {"btnUnCheckAll", "Uncheck All", "checkbox", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) { AW.FileList.DoCheckFiles(false, AW.SelectedRecIds()); }},
                {"btnSelectAll", "Select All", "edit-select-all", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) { AW.dcFolderTreeList->selectAll(); }},
                {"btnUnSelectAll", "Unselect All", "edit-select", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) { AW.dcFolderTreeList->clearSelection(); }},
                {"btnOpenFileList", "&Open List", "document-open", QStyle::SP_DialogOpenButton, 0, -1,
                 [](W& AW, QAction*) { AW.btnOpenFileListClick(); }},
                {"btnSaveFileList", "&Save List", "document-save", QStyle::SP_DialogSaveButton, 0, -1,
                 [](W& AW, QAction*) { AW.btnSaveFileListClick(); }},
            }},
            {"grpTarget", "Conversion Target", {
                {"btnConvertPDF", "Convert to &PDF", "x-office-document", QStyle::SP_FileIcon, C::Choice | C::Checked, 0, target},
                {"btnConvertToHTML", "Convert to &HTML", "web-browser", QStyle::SP_FileIcon, C::Choice, 1, target},
                {"btnConvertImage", "Convert to &Image", "image-x-generic", QStyle::SP_FileIcon, C::Choice, 2, target},
                {.Place = [](W& AW, TRibbon& ARibbon, QGroupBox* AGroup) { AW.PlaceImageFormatBox(ARibbon, AGroup); }},
                {"btnSplitPDFFile", "Split PDF &File", "edit-cut", QStyle::SP_CustomBase, C::Check, -1, pdfOperation},
                {"btnMergePDF_ConvFiles", "&Create Single PDF File", "view-continuous", QStyle::SP_CustomBase, C::Check, -1, pdfOperation},
                {"btnImagesToPDF", "I&mages to PDF", "insert-image", QStyle::SP_CustomBase, C::Check, -1, pdfOperation},
            }},
            {"grpOutput", "Output", {
                {"btnSaveToDefaultDir", "&Save to Default Directory", "folder-documents", QStyle::SP_DirIcon, C::Check},
                {"btnSaveToDirectory", "&Create New Directory", "folder-new", QStyle::SP_FileDialogNewFolder, C::Check},
                {"btnDoNotConvertPDFFiles", "I&gnore Input PDF Files", "action-unavailable", QStyle::SP_CustomBase, C::Check},
                {.Place = [](W& AW, TRibbon& ARibbon, QGroupBox* AGroup) { AW.PlaceMergeFileNameBox(ARibbon, AGroup); }},
            }},
            {"grpOperations", "Operations", {
                {"btnExecuteOperation", "Start &Operations", "media-playback-start", QStyle::SP_MediaPlay, C::KeepCaption, -1,
                 [](W& AW, QAction*) { AW.btnExecuteOperationClick(); }},
                {"btnCancelOperations", "&Stop", "process-stop", QStyle::SP_BrowserStop, C::KeepCaption | C::Disabled, -1,
                 [](W& AW, QAction*) { AW.btnCancelOperationsClick(); }},
                {.Place = [](W& AW, TRibbon& ARibbon, QGroupBox* AGroup) {
                     AW.btnConversionFormatText = new QLabel;
                     AW.btnConversionFormatText->setObjectName(QStringLiteral("btnConversionFormatText"));
                     ARibbon.AddWidget(AGroup, AW.btnConversionFormatText);
                 }},
            }},
            {"grpConverterOptions", "Converter Options", {
                {"btnPDF_ConvOptions", "PDF Options", "document-properties", Detailed, 0, -1,
                 [](W& AW, QAction*) { AW.ShowOptionForm(TOptionSet::PDF); }},
                {"btnHTML_ConvOptions", "HTML Options", "document-properties", Detailed, 0, -1,
                 [](W& AW, QAction*) { AW.ShowOptionForm(TOptionSet::HTML); }},
                {"btnImageConvOptions", "Image Options", "document-properties", Detailed, 0, -1,
                 [](W& AW, QAction*) { AW.ShowOptionForm(TOptionSet::Image); }},
            }},
        }},
        {"tabPDFTools", "PDF Tools", {
            {"grpPDFSecurity", "Acrobat PDF", {
                {"btnEncryptPDF", "&Encrypt File", "changes-prevent", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) { AW.btnEncryptPDFClick(); }},
                {"btnDecryptPDF", "&Decrypt File", "changes-allow", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) { AW.btnDecryptPDFClick(); }},
                {"btnExtractPagesByRange", "E&xtract Pages", "view-paged", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) { AW.btnExtractPagesByRangeClick(); }},
                {"btnPDFSecurityInfo", "&Document Information", "dialog-information", QStyle::SP_MessageBoxInformation, 0, -1,
                 [](W& AW, QAction*) { AW.btnPDFSecurityInfoClick(); }},
                {"btnSetPDFPassword", "Set PDF &Restrictions", "dialog-password", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) { AW.btnSetPDFPasswordClick(); }},
                {"btnResetPDFPassword", "R&eset PDF Restrictions", "edit-clear", QStyle::SP_DialogResetButton, 0, -1,
                 [](W& AW, QAction*) { AW.btnResetPDFPasswordClick(); }},
                {"btnExtractMetadata", "Document &Metadata", "document-properties", QStyle::SP_FileDialogInfoView, 0, -1,
                 [](W& AW, QAction*) { AW.btnExtractMetadataClick(); }},
            }},
            {"grpPDFExtract", "Extract", {
                {"btnExtractPDFImages", "Extract Images", "image-x-generic", QStyle::SP_CustomBase, 0, -1, unavailable},
                {"btnExtractPDFText", "Extract Text", "text-x-generic", QStyle::SP_CustomBase, 0, -1, unavailable},
                {"btnExtractTextLayout", "Extract Text Layout", "format-text-rich", QStyle::SP_CustomBase, 0, -1, unavailable},
            }},
        }},
        {"tabView", "View", {
            {"grpInputView", "Input Files", {
                {"btnExtraLargeIcons", "Extra Large Icons", "view-app-grid", QStyle::SP_CustomBase, C::Choice, 0, inputView},
                {"btnIcons", "Large Icons", "view-grid", QStyle::SP_FileDialogContentsView, C::Choice, 1, inputView},
                {"btnMediumIcons", "Medium Icons", "view-grid", QStyle::SP_FileDialogContentsView, C::Choice, 2, inputView},
                {"btnSmallIconsView", "Small Icons", "view-list-bullet", QStyle::SP_CustomBase, C::Choice, 3, inputView},
                {"btnListView", "List View", "view-list", QStyle::SP_FileDialogListView, C::Choice | C::Checked, 4, inputView},
                {"btnReportView", "Show Details", "view-list-ordered", Detailed, C::Choice, 5, inputView},
            }},
            {"grpOutputView", "Output Files", {
                {"btnOutExtraLargeIcons", "Extra Large Icons", "view-app-grid", QStyle::SP_CustomBase, C::Choice, 0, outputView},
                {"btnOutLargeIcons", "Large Icons", "view-grid", QStyle::SP_FileDialogContentsView, C::Choice, 1, outputView},
                {"btnOutMediumIcons", "Medium Icons", "view-grid", QStyle::SP_FileDialogContentsView, C::Choice, 2, outputView},
                {"btnOutSmallIcons", "Small Icons", "view-list-bullet", QStyle::SP_CustomBase, C::Choice, 3, outputView},
                {"btnOutListView", "List View", "view-list", QStyle::SP_FileDialogListView, C::Choice | C::Checked, 4, outputView},
                {"btnOutReportView", "Show Details", "view-list-ordered", Detailed, C::Choice, 5, outputView},
            }},
            {"grpGridLines", "File List", {
                {"btnShowGridHorzLines", "Horizontal Lines", "format-justify-fill", QStyle::SP_CustomBase, C::Check, -1,
                 [](W& AW, QAction*) { AW.DoSetGridLines(); }},
                {"btnShowGridVertLines", "Vertical Lines", "view-dual", QStyle::SP_CustomBase, C::Check, -1,
                 [](W& AW, QAction*) { AW.DoSetGridLines(); }},
            }},
            {"grpColorScheme", "Color Scheme", {
                {"btnBlueScheme", "Blue", "preferences-color", QStyle::SP_CustomBase, C::Choice, -1,
                 [](W& AW, QAction*) { AW.DoSetColorScheme(QStringLiteral("Blue")); }},
                {"btnBlackScheme", "Black", "preferences-color", QStyle::SP_CustomBase, C::Choice, -1,
                 [](W& AW, QAction*) { AW.DoSetColorScheme(QStringLiteral("Black")); }},
                {"btnSilverScheme", "Silver", "preferences-color", QStyle::SP_CustomBase, C::Choice, -1,
                 [](W& AW, QAction*) { AW.DoSetColorScheme(QStringLiteral("Silver")); }},
                {"btnOptions", "Options", "preferences-desktop-appearance", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) { AW.btnOptionsClick(); }},
            }},
            // The skin gallery: its own bar captioned "Skins", the gallery "Change Skin".
            {"grpSkins", "Skins", {
                {.Place = [](W& AW, TRibbon& ARibbon, QGroupBox* AGroup) { AW.PlaceSkinGallery(ARibbon, AGroup); }},
            }},
            {"grpRibbon", "Ribbon", {
                {"btnAboveRibbon", "Above Ribbon", nullptr, QStyle::SP_CustomBase, C::Choice | C::Checked, -1,
                 [](W& AW, QAction*) { AW.Ribbon->SetQuickAccessBelow(false); }},
                {"btnBelowRibbon", "Below Ribbon", nullptr, QStyle::SP_CustomBase, C::Choice, -1,
                 [](W& AW, QAction*) { AW.Ribbon->SetQuickAccessBelow(true); }},
                {"btnShowQuickAccess", "Quick Access Toolbar", nullptr, QStyle::SP_CustomBase, C::Check | C::Checked, -1,
                 nullptr, [](W& AW, bool AOn) {
                     AW.Ribbon->SetQuickAccessShown(AOn);
                     // The two positions matter only while the bar is shown, so they are enabled
                     // and disabled with it. Which of them is checked does not change.
                     AW.Action(QStringLiteral("btnAboveRibbon"))->setEnabled(AOn);
                     AW.Action(QStringLiteral("btnBelowRibbon"))->setEnabled(AOn);
                 }},
                {"btnShowApplicationButton", "Application Button", nullptr, QStyle::SP_CustomBase, C::Check | C::Checked, -1,
                 nullptr, [](W& AW, bool AOn) { AW.Ribbon->SetApplicationButtonVisible(AOn); }},
                // The ribbon's own window frame; the application button needs it.
                {"btnRibbonFrame", "Ribbon Window Frame", nullptr, QStyle::SP_CustomBase, C::Check | C::Checked, -1,
                 nullptr, [](W& AW, bool AOn) { AW.DoSetRibbonFrame(AOn); }},
            }},
            {"grpRestore", "Restore", {
                {"btnRestoreBarManager", "Ribbon Layout", "document-revert", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) {
                     // The second text is the kind of the layout file. It must match the file's
                     // first line, here "[Trevalo bar layout 1]", or nothing is loaded; it is
                     // neither shown nor translated.
                     AW.DoRestoreLayout("Would you like to restore the Ribbon Main Menu default layout settings?",
                                        "bar layout", DefaultBarLayoutFile, &W::ApplyBarLayout);
                 }},
                {"btnRestoreFileTreeList", "File List Layout", "document-revert", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) {
                     // The list has a kind of its own, so a bar layout found under this file name
                     // is refused and not applied to the list.
                     AW.DoRestoreLayout("Would you like to restore the File List grid control default layout settings?",
                                        "file list layout", DefaultListLayoutFile, &W::ApplyListLayout);
                 }},
                {"btnRestoreProperties", "Application Settings", "document-revert", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) {
                     // DoRestoreLayout compares this pointer to decide on its extra steps for the
                     // application settings.
                     AW.DoRestoreLayout("Would you like to restore the default application settings and properties?",
                                        "stored properties", DefaultPropertiesFile, &W::ApplyStoredProperties);
                 }},
                {"btnRestoreDockPanelLayout", "Panel Layout", "view-restore", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) { AW.DoRestoreDockPanelLayout(); }},
            }},
            {"grpWindows", "Windows", {
                {"btnTabbedView", "Tabbed View", "tab-new", QStyle::SP_CustomBase, C::Check | C::Checked, -1,
                 nullptr, [](W& AW, bool AOn) {
                     AW.psTabMDIManager->setViewMode(AOn ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
                     // QMdiArea makes a new tab bar when it enters the tabbed view, so tab texts
                     // and close buttons are applied after the switch; done before it, they would
                     // miss the new bar.
                     AW.DoApplyTabText();
                     AW.DoApplyTabCloseButtons();
                 }},
                // Each arrangement first leaves the tabbed view, within one update of the area.
                {"btnArrangeIcons", "Arrange Icons", "view-grid", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) { AW.DoArrangeChildWindows(TChildArrangement::ArrangeIcons); }},
                {"btnCascade", "Cascade", "window-restore", QStyle::SP_TitleBarNormalButton, 0, -1,
                 [](W& AW, QAction*) { AW.DoArrangeChildWindows(TChildArrangement::Cascade); }},
                {"btnTileHorizontal", "Tile Horizontally", "view-continuous", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) { AW.DoArrangeChildWindows(TChildArrangement::TileHorizontal); }},
                {"btnTileVertical", "Tile Vertically", "view-dual", QStyle::SP_CustomBase, 0, -1,
                 [](W& AW, QAction*) { AW.DoArrangeChildWindows(TChildArrangement::TileVertical); }},
                {"btnMinimizeAll", "Minimize All", "window-minimize", QStyle::SP_TitleBarMinButton, 0, -1,
                 [](W& AW, QAction*) { AW.DoArrangeChildWindows(TChildArrangement::MinimizeAll); }},
                {"btnNextWindow", "Next", "go-next", QStyle::SP_ArrowForward, 0, -1,
                 [](W& AW, QAction*) { AW.psTabMDIManager->activateNextSubWindow(); }},
                {"btnPreviousWindow", "Previous", "go-previous", QStyle::SP_ArrowBack, 0, -1,
                 [](W& AW, QAction*) { AW.psTabMDIManager->activatePreviousSubWindow(); }},
                {"btnCloseAllWindows", "Close All", "window-close", QStyle::SP_TitleBarCloseButton, 0, -1,
                 [](W& AW, QAction*) { AW.psTabMDIManager->closeAllSubWindows(); }},
                {.Place = [](W& AW, TRibbon& ARibbon, QGroupBox* AGroup) { AW.PlaceWindowList(ARibbon, AGroup); }},
            }},
            {"grpTabs", "Tabs", {
                {.Place = [](W& AW, TRibbon& ARibbon, QGroupBox* AGroup) { AW.PlaceTabBoxes(ARibbon, AGroup); }},
                {"btnNone", "No Tabs", nullptr, QStyle::SP_CustomBase, C::Choice, 6, closeButtons},
                {"btnActiveTabOnly", "Active Tab Only", nullptr, QStyle::SP_CustomBase, C::Choice, 1, closeButtons},
                {"btnAllVisibleTabs", "All Visible Tabs", nullptr, QStyle::SP_CustomBase, C::Choice | C::Checked, 2, closeButtons},
                {"btnTabNavigator", "Tab Navigator", nullptr, QStyle::SP_CustomBase, C::Choice, 6, closeButtons},
                {"btnTabNavigatorActiveTab", "Tab Navigator and Active Tab", nullptr, QStyle::SP_CustomBase, C::Choice, 4, closeButtons},
                {"btnTabNavigatorAllTabs", "Tab Navigator and All Tabs", nullptr, QStyle::SP_CustomBase, C::Choice, 5, closeButtons},
            }},
        }},
        {"tabHelp", "Help", {
            {"grpHelp", "Help", {
                {"btnHelp", "Help", "help-browser", QStyle::SP_DialogHelpButton, 0, -1,
                 [](W& AW, QAction*) { AW.DoShowHelp(); }},
                {"btnAbout", "About", "help-about", QStyle::SP_MessageBoxInformation, 0, -1,
                 [](W& AW, QAction*) { Prompts().Information(&AW, tr("About"), AW.AboutText); }},
                {.Place = [](W& AW, TRibbon& ARibbon, QGroupBox* AGroup) { AW.PlaceWebCommands(ARibbon, AGroup); }},
            }},
        }},
    };
    return tabs;
}

// Each name must match a checkable command (Check or Choice) of RibbonTabs, so a button renamed
// there has to be renamed here. Not every checkable command is listed: btnTabbedView,
// btnRibbonFrame and the close-button choices of grpTabs, for example, are left out.
QStringList TForm_Main::StoredButtonNames()
{
    return {QStringLiteral("btnAboveRibbon"), QStringLiteral("btnBelowRibbon"), QStringLiteral("btnBlackScheme"),
            QStringLiteral("btnBlueScheme"), QStringLiteral("btnConvertImage"), QStringLiteral("btnConvertPDF"),
            QStringLiteral("btnConvertToHTML"), QStringLiteral("btnDoNotConvertPDFFiles"),
            QStringLiteral("btnExtraLargeIcons"), QStringLiteral("btnIcons"), QStringLiteral("btnImagesToPDF"),
            QStringLiteral("btnMediumIcons"), QStringLiteral("btnOutMediumIcons"),
            QStringLiteral("btnListView"), QStringLiteral("btnMergePDF_ConvFiles"),
            QStringLiteral("btnOutExtraLargeIcons"), QStringLiteral("btnOutLargeIcons"),
            QStringLiteral("btnOutListView"), QStringLiteral("btnOutReportView"), QStringLiteral("btnOutSmallIcons"),
            QStringLiteral("btnReportView"), QStringLiteral("btnSaveToDefaultDir"),
            QStringLiteral("btnSaveToDirectory"), QStringLiteral("btnShowGridHorzLines"),
            QStringLiteral("btnShowGridVertLines"), QStringLiteral("btnSilverScheme"),
            QStringLiteral("btnSmallIconsView"), QStringLiteral("btnSplitPDFFile")};
}

// Walks the table once, making tabs, groups and actions in table order, then adds the window's
// keys, the application menu and the icons. Ribbon must exist before the call, and a second call
// would add every tab and shortcut again.
void TForm_Main::BuildRibbon()
{
    TRibbon& ribbon = *Ribbon;
    for (const TRibbonTab& tab : RibbonTabs()) {
        const int tabIndex = ribbon.AddTab(QString::fromLatin1(tab.Name), tr(tab.Caption));
        for (const TRibbonGroup& spec : tab.Groups) {
            QGroupBox* group = ribbon.AddGroup(tabIndex, QString::fromLatin1(spec.Name), tr(spec.Caption));
            // Starts empty for each ribbon group, which keeps their choices apart: picking an
            // input view leaves the output view alone.
            QActionGroup* choices = nullptr;
            for (const TRibbonCommand& command : spec.Commands) {
                if (!command.Name) {
                    command.Place(*this, ribbon, group);
                    continue;
                }
                // Made when the group's first Choice command turns up; later ones join it. A
                // QActionGroup is exclusive by default.
                if ((command.Flags & TRibbonCommand::Choice) && !choices)
                    choices = new QActionGroup(this);
                const QString name = QString::fromLatin1(command.Name);
                // A Choice command passes its action group here and false for the checkable
                // argument, as no entry has both flags.
                QAction* action = ribbon.AddAction(group, name, tr(command.Caption), command.Flags & TRibbonCommand::Check,
                                                   command.Flags & TRibbonCommand::Choice ? choices : nullptr);
                if (command.Data >= 0)
                    action->setData(command.Data);
                // The starting state is set before the connections below, so a checked command
                // with a Toggled handler, such as btnTabbedView, does not act on the window while
                // the ribbon is still being made.
                if (command.Flags & TRibbonCommand::Checked)
                    action->setChecked(true);
                if (command.Flags & TRibbonCommand::Disabled)
                    action->setEnabled(false);
                if (command.Flags & TRibbonCommand::KeepCaption)
                    ribbon.KeepCaption(name);
                // The function pointer is copied into the lambda, and the action goes along
                // because handlers read its data. With the window as context object, the
                // connection ends when the window is destroyed.
                if (const auto triggered = command.Triggered)
                    connect(action, &QAction::triggered, this, [this, action, triggered] { triggered(*this, action); });
                // Both handlers may be missing: btnSaveToDirectory has neither and just holds a
                // checked state.
                if (const auto toggled = command.Toggled)
                    connect(action, &QAction::toggled, this, [this, toggled](bool AOn) { toggled(*this, AOn); });
            }
        }
    }
    new QShortcut(QKeySequence(Qt::Key_F1), this, [this] { DoShowHelp(); });
    new QShortcut(QKeySequence(Qt::Key_F5), this, [this] {
        InputShell->SetFolder(InputShell->Folder());
        OutputShell->SetFolder(OutputShell->Folder());
    });
    // Must follow the loop, because the menu looks up finished actions by name, and come before
    // DoSetRibbonIcons, which searches the menu for btnExit.
    BuildApplicationMenu();
    DoSetRibbonIcons();
}

// Each item shows a translated caption and keeps a fixed format name as data, so
// btnImageFormatChange gets "FI_PNG" in any language. The box starts at index 1, the PNG entry.
void TForm_Main::PlaceImageFormatBox(TRibbon& ARibbon, QGroupBox* AGroup)
{
    btnImageFormat = new QComboBox;
    btnImageFormat->setObjectName(QStringLiteral("btnImageFormat"));
    const std::pair<const char*, const char*> formats[] = {{"FI_TIFF", "TIFF Image"}, {"FI_PNG", "PNG Image"},
                                                           {"FI_JPEG2000", "JPEG 2000 Image"}, {"FI_JPEG", "JPEG Image"},
                                                           {"FI_GIF", "GIF Image"},   {"FI_BMP", "Bitmap Image"}};
    for (const auto& f : formats)
        btnImageFormat->addItem(tr(f.second), QString::fromLatin1(f.first));
    btnImageFormat->setCurrentIndex(1);
    ARibbon.AddWidget(AGroup, btnImageFormat);
    // activated is sent only for a choice made by the user, so setting the index from code does
    // not call btnImageFormatChange.
    connect(btnImageFormat, &QComboBox::activated, this,
            [this](int AIndex) { btnImageFormatChange(btnImageFormat->itemData(AIndex).toString()); });
}

// The box shows just the file name, while FFileName holds the path. Typing joins the output folder
// and the text; the browse button takes folder and name together from a save dialog.
void TForm_Main::PlaceMergeFileNameBox(TRibbon& ARibbon, QGroupBox* AGroup)
{
    edMergeFileName = new QLineEdit;
    edMergeFileName->setObjectName(QStringLiteral("edMergeFileName"));
    edMergeFileName->setPlaceholderText(tr("Output file name"));
    QAction* browse = edMergeFileName->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QLineEdit::TrailingPosition);
    browse->setObjectName(QStringLiteral("acMergeFileNameButton"));
    connect(browse, &QAction::triggered, this, [this] {
        const QString name = Prompts().GetSaveFileName(this, QStringLiteral("All Files (*.*)|*.*"), QString(),
                                                       OutputShell->Folder(), QString());
        // A cancelled dialog gives an empty name and changes nothing.
        if (name.isEmpty())
            return;
        // Needed besides the textChanged handler, since setText() sends no signal when the text
        // stays the same. Picking all.pdf in another folder while the box already says all.pdf
        // would otherwise leave the old path in place.
        FFileName = name;
        // The folder has to change before the text, because setText() runs the handler below,
        // which builds the path from the current folder.
        OutputShell->SetFolder(QFileInfo(name).absolutePath());
        edMergeFileName->setText(QFileInfo(name).fileName());
        edMergeFileName->setFocus();
        edMergeFileName->selectAll();
    });
    // Runs for typed text and for setText(). Folder and text are joined without adding a
    // separator: /out/ and all.pdf give /out/all.pdf. While OutputShell does not exist, the bare
    // text is kept.
    connect(edMergeFileName, &QLineEdit::textChanged, this,
            [this](const QString& AText) { FFileName = OutputShell ? OutputShell->Folder() + AText : AText; });
    ARibbon.AddWidget(AGroup, edMergeFileName);
}

void TForm_Main::PlaceSkinGallery(TRibbon& ARibbon, QGroupBox* AGroup)
{
    auto* skinCaption = new QLabel(tr("Change Skin"));
    skinCaption->setObjectName(QStringLiteral("SkinGalleryCaption"));
    ARibbon.AddWidget(AGroup, skinCaption);
    auto* skins = new QComboBox;
    skins->setObjectName(QStringLiteral("SkinGallery"));
    // The names are shown without tr(), because the text of the chosen item is itself what
    // DoSetColorScheme receives.
    for (const QString& name : ColorSchemeNames())
        skins->addItem(ThemeIcon(QStringLiteral("preferences-color")), name);
    skinCaption->setBuddy(skins);
    connect(skins, &QComboBox::activated, this, [this, skins](int AIndex) { DoSetColorScheme(skins->itemText(AIndex)); });
    ARibbon.AddWidget(AGroup, skins);
}

// The box is created empty. Whatever fills it must keep the order of subWindowList(), as the
// handler uses the chosen index directly as a position in that list.
void TForm_Main::PlaceWindowList(TRibbon& ARibbon, QGroupBox* AGroup)
{
    cbWindowList = new QComboBox;
    cbWindowList->setObjectName(QStringLiteral("cbWindowList"));
    cbWindowList->setMinimumContentsLength(16);
    ARibbon.AddWidget(AGroup, cbWindowList);
    connect(cbWindowList, &QComboBox::activated, this, [this](int AIndex) {
        const QList<QMdiSubWindow*> children = psTabMDIManager->subWindowList();
        // The list is read at the moment of the choice, so an index left over from a window closed
        // since then may lie past its end.
        if (AIndex < 0 || AIndex >= children.size())
            return;
        children[AIndex]->show();
        psTabMDIManager->setActiveSubWindow(children[AIndex]);
    });
}

// Both boxes pass on the chosen index, so the order of the entries matters: 0 to 3 for Top,
// Bottom, Left and Right, and 0 to 2 for 0, 90 and 270 degrees. An inserted entry would shift
// those after it.
void TForm_Main::PlaceTabBoxes(TRibbon& ARibbon, QGroupBox* AGroup)
{
    cbTabPosition = new QComboBox;
    cbTabPosition->setObjectName(QStringLiteral("cbTabPosition"));
    cbTabPosition->addItems({tr("Top"), tr("Bottom"), tr("Left"), tr("Right")});
    ARibbon.AddWidget(AGroup, cbTabPosition);
    connect(cbTabPosition, &QComboBox::activated, this, &TForm_Main::cbTabPositionChange);
    cbTextAngle = new QComboBox;
    cbTextAngle->setObjectName(QStringLiteral("cbTextAngle"));
    cbTextAngle->addItems({QStringLiteral("0\u00b0"), QStringLiteral("90\u00b0"), QStringLiteral("270\u00b0")});
    ARibbon.AddWidget(AGroup, cbTextAngle);
    connect(cbTextAngle, &QComboBox::activated, this, &TForm_Main::cbTextAngleChange);
}

// Entries without an address get no button. The address is copied into each handler, so the
// commands do not depend on the list they were made from.
void TForm_Main::PlaceWebCommands(TRibbon& ARibbon, QGroupBox* AGroup)
{
    for (const TWebAction& web : TdmCommonData::WebActions()) {
        if (web.Url.isEmpty())
            continue;
        connect(ARibbon.AddAction(AGroup, web.Name, web.Caption), &QAction::triggered, this,
                [url = web.Url] { Prompts().OpenUrl(QUrl(url)); });
    }
}

// The common path of the three restore commands that read a default file: ask, load, then hand the
// values to AApply. AStoreName is the kind the file must name in its first line, and AQuestion is
// source text for tr().
void TForm_Main::DoRestoreLayout(const char* AQuestion, const char* AStoreName, const QString& AFile,
                                 void (TForm_Main::*AApply)(const TLayoutStore&))
{
    if (!Prompts().YesNo(this, tr("Restore Settings"), tr(AQuestion)))
        return;
    TLayoutStore store(QString::fromLatin1(AStoreName));
    // A file that is missing or of another kind is passed over without a message, and AApply is
    // not called.
    if (store.LoadFromFile(FConfigFilesDirectory + AFile))
        (this->*AApply)(store);
    // These steps run whether or not the file was loaded. Style and colour scheme are set again to
    // the values the ribbon holds at this point, so they must come after AApply.
    if (AApply == &TForm_Main::ApplyStoredProperties) {
        DoSetTargetFromButtons();
        Ribbon->SetRibbonStyle(Ribbon->RibbonStyle());
        DoSetColorScheme(Ribbon->ColorSchemeName);
    }
}

// Needs the actions made by BuildRibbon. Menu, ribbon and quick access bar share the same QAction
// objects, so a command disabled in one place is disabled in all of them.
void TForm_Main::BuildApplicationMenu()
{
    TRibbon* r = Ribbon;
    QMenu* menu = r->ApplicationMenu();
    menu->addAction(Action(QStringLiteral("btnOpenFileList")));
    menu->addAction(Action(QStringLiteral("btnSaveFileList")));
    // The usual keys; the actions belong to the window so the keys work from every tab.
    for (const auto& [name, key] : {std::pair{"btnOpenFileList", QKeySequence::Open},
                                    std::pair{"btnSaveFileList", QKeySequence::Save}}) {
        QAction* action = Action(QString::fromLatin1(name));
        action->setShortcut(key);
        addAction(action);
    }
    menu->addSeparator();
    QAction* exitAction = menu->addAction(tr("E&xit"));
    // DoSetRibbonIcons finds the action among the menu's children by this name, so both places
    // must use the same one.
    exitAction->setObjectName(QStringLiteral("btnExit"));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    // Only a list that opened becomes the current file. After a failure the error is shown and the
    // file name stays, but the model is refreshed in both cases.
    connect(r, &TRibbon::RecentFileChosen, this, [this](const QString& AFile) {
        QString error;
        if (!FileList.DoOpenFileListDataFile(AFile, &error))
            Prompts().Information(this, tr("Files"), error);
        else
            SetFileName(AFile);
        FileListModel->Refresh();
    });
    r->AddToQuickAccess(Action(QStringLiteral("btnAddFiles")));
    r->AddToQuickAccess(Action(QStringLiteral("btnSaveFileList")));
    r->AddToQuickAccess(Action(QStringLiteral("btnExecuteOperation")));
}

// Sets icons on commands that already exist and creates none, so it can run again without adding
// anything. The order counts, as later steps replace icons set by earlier ones.
void TForm_Main::DoSetRibbonIcons()
{
    // Freedesktop icon names; the style's own icon where a theme may lack one.
    for (const TRibbonTab& tab : RibbonTabs())
        for (const TRibbonGroup& group : tab.Groups)
            for (const TRibbonCommand& command : group.Commands)
                if (command.Name && command.Icon)
                    Ribbon->SetIcon(QString::fromLatin1(command.Name), QString::fromLatin1(command.Icon),
                                    command.Fallback);
    // The web commands come from WebActions() and not from the table, so they need a loop of their
    // own.
    for (const TWebAction& web : TdmCommonData::WebActions())
        Ribbon->SetIcon(web.Name, QStringLiteral("web-browser"));
    // Start and Stop are drawn in colour, so that an enabled one never looks
    // like a disabled one, whatever the theme's media icons look like.
    auto drawn = [](const QColor& AColour, bool ATriangle) {
        QIcon icon;
        for (int size : {16, 24, 32}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            // Integer division with 1 as the least width: sizes 16 and 24 give 1, size 32 gives 2.
            painter.setPen(QPen(AColour.darker(140), std::max(1, size / 16)));
            painter.setBrush(AColour);
            // The margin grows with the size. At 32 pixels it is 5.76, which leaves the square a
            // side of 20.48 and puts the triangle's tip at 32 - 0.7 * 5.76, about 27.97.
            const double m = size * 0.18;
            if (ATriangle)
                painter.drawPolygon(QPolygonF({QPointF(m, m * 0.8), QPointF(size - m * 0.7, size / 2.0),
                                               QPointF(m, size - m * 0.8)}));
            else
                painter.drawRoundedRect(QRectF(m, m, size - 2 * m, size - 2 * m), size / 10.0, size / 10.0);
            // Painting ends before the pixmap is copied into the icon, as a pixmap should not be
            // copied under an active painter.
            painter.end();
            icon.addPixmap(pixmap);
        }
        return icon;
    };
    // Must come after the table loop, which has just given both commands their theme icons; the
    // other way round the theme's icons would win.
    Action(QStringLiteral("btnExecuteOperation"))->setIcon(drawn(QColor(0x2e, 0x9e, 0x3e), true));
    Action(QStringLiteral("btnCancelOperations"))->setIcon(drawn(QColor(0xd0, 0x34, 0x2c), false));
    // The test lets the other icons be set even when the menu has no exit action.
    if (QAction* exit = Ribbon->ApplicationMenu()->findChild<QAction*>(QStringLiteral("btnExit")))
        exit->setIcon(ThemeIcon(QStringLiteral("application-exit")));
    Ribbon->ApplicationButton()->setIcon(ThemeIcon(QStringLiteral("open-menu")));
    Ribbon->ApplicationButton()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setWindowIcon(ThemeIcon(QStringLiteral("x-office-document"), QStyle::SP_FileIcon));
}

}  // namespace trevalo
