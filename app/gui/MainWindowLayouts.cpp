// The main window's layout files: the ribbon, the file list and the window's
// properties, kept between sessions.
#include "app/gui/MainWindow.h"
#include "app/gui/MainWindowParts.h"

#include "app/core/Folders.h"
#include "app/gui/FileListModel.h"
#include "app/gui/Ribbon.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QSplitter>
#include <QToolBar>

namespace trevalo {

using namespace mainwindow;

// --- layouts ---------------------------------------------------------------

TLayoutStore TForm_Main::BarLayout() const
{
    // ApplyBarLayout reads these same keys, so a key renamed here has to be renamed there as well,
    // or the saved value is passed over in favour of the fallback.
    TLayoutStore store(QStringLiteral("bar layout"));
    store.SetInt(QStringLiteral("Ribbon.ActiveTab"), Ribbon->TabBar()->currentIndex());
    // Buttons are kept by object name in toolbar order: three buttons named A, B and C are stored
    // as "A,B,C". A name must not hold a comma, or it would come back as two names.
    QStringList quick;
    for (QAction* action : Ribbon->QuickAccessToolbar()->actions())
        quick << action->objectName();
    store.SetValue(QStringLiteral("QuickAccessToolbar.Items"), quick.join(u','));
    // File paths may contain commas, so the recent files are separated by line feeds instead.
    store.SetValue(QStringLiteral("ApplicationMenu.RecentFiles"), Ribbon->RecentFiles().join(u'\n'));
    return store;
}

// A missing tab key selects tab 0, and an empty recent-files value empties that list. Only the
// quick-access buttons are left alone when their key is missing.
void TForm_Main::ApplyBarLayout(const TLayoutStore& AStore)
{
    const int tab = AStore.IntValue(QStringLiteral("Ribbon.ActiveTab"), 0);
    // The index may come from a ribbon with other tabs. With five tabs, 0 to 4 are accepted, while
    // -1 or 5 leaves the current tab selected.
    if (tab >= 0 && tab < Ribbon->TabBar()->count())
        Ribbon->TabBar()->setCurrentIndex(tab);
    // A missing key and an empty value differ: without the key the built-in buttons stay, while an
    // empty value means that the toolbar was saved empty and is cleared.
    if (AStore.Values.contains(QStringLiteral("QuickAccessToolbar.Items"))) {
        Ribbon->QuickAccessToolbar()->clear();
        // The buttons return in stored order. A name that no longer has an action is skipped, so
        // an older file still loads.
        for (const QString& name : AStore.Value(QStringLiteral("QuickAccessToolbar.Items")).split(u',', Qt::SkipEmptyParts))
            if (QAction* action = Action(name))
                Ribbon->AddToQuickAccess(action);
    }
    const QString recent = AStore.Value(QStringLiteral("ApplicationMenu.RecentFiles"));
    // Splitting an empty string gives a list with one empty entry, which would put a blank file in
    // the menu, so that case is taken apart.
    Ribbon->SetRecentFiles(recent.isEmpty() ? QStringList() : recent.split(u'\n'));
}

// The header's state holds the sizes, order and sorting of the columns but not their texts, so the
// captions are stored beside it. The state is binary, and Base64 lets it travel as a text value.
TLayoutStore TForm_Main::ListLayout() const
{
    TLayoutStore store(QStringLiteral("file list layout"));
    store.SetValue(QStringLiteral("Header.State"), QString::fromLatin1(dcFolderTreeList->header()->saveState().toBase64()));
    QStringList captions;
    for (int c = 0; c < FileListModel->columnCount(); ++c)
        captions << FileListModel->headerData(c, Qt::Horizontal).toString();
    store.SetValue(QStringLiteral("Header.Captions"), captions.join(u'\n'));
    return store;
}

void TForm_Main::ApplyListLayout(const TLayoutStore& AStore)
{
    const QByteArray state = QByteArray::fromBase64(AStore.Value(QStringLiteral("Header.State")).toLatin1());
    if (!state.isEmpty())
        dcFolderTreeList->header()->restoreState(state);
    const QStringList captions = AStore.Value(QStringLiteral("Header.Captions")).split(u'\n');
    // Captions are matched by model column, not by their order on screen, so a moved column keeps
    // its own. If the counts differ, as with 12 stored captions for 13 columns, none is applied,
    // because each could land on the wrong column.
    if (captions.size() == FileListModel->columnCount())
        for (int c = 0; c < captions.size(); ++c)
            FileListModel->setHeaderData(c, Qt::Horizontal, captions[c]);
}

// Takes the values from the live widgets, so the result depends on when it is called:
// DoLoadLayouts uses it for the designed state, DoSaveLayouts for the user's.
TLayoutStore TForm_Main::StoredProperties() const
{
    TLayoutStore store(QStringLiteral("stored properties"));
    for (const QString& name : StoredButtonNames())
        if (QAction* action = Action(name))
            store.SetBool(name + QStringLiteral(".Down"), action->isChecked());
    store.SetBool(QStringLiteral("BarManager.ShowHint"), FScreenTips.ShowScreenTips);
    store.SetBool(QStringLiteral("ScreenTipRepository.ShowDescription"), FScreenTips.ShowDescripitons);
    // BottomHeight prefers a height that still waits to be applied, so saving before the window is
    // laid out does not lose the stored height.
    store.SetInt(QStringLiteral("BottomPanel.Height"), BottomHeight());
    store.SetValue(QStringLiteral("btnImageFormat.Value"), btnImageFormat->currentData().toString());
    store.SetValue(QStringLiteral("dcFolderTreeList.GridLines"), dcFolderTreeList->property("GridLines").toString());
    store.SetInt(QStringLiteral("InputFileList.ViewStyle"), InputShell->ViewStyle());
    store.SetInt(QStringLiteral("OutputFileList.ViewStyle"), OutputShell->ViewStyle());
    store.SetValue(QStringLiteral("InputFileList.ThumbnailOptions"), InputShell->ThumbnailOptions());
    store.SetValue(QStringLiteral("OutputFileList.ThumbnailOptions"), OutputShell->ThumbnailOptions());
    store.SetInt(QStringLiteral("InputFileList.Width"), InputShell->width());
    store.SetBool(QStringLiteral("Ribbon.SupportNonClientDrawing"), FSupportNonClientDrawing);
    const QList<int> sizes = HorizontalSplitter->sizes();
    const char* names[] = {"IntputFolderPanel.Width", "InputFilesDockPanel.Width", "OutputFolderPanel.Width",
                           "OutputFilesDockPanel.Width"};
    // The names go with the splitter's panes by position. A pane moved or inserted needs the same
    // change in this array and in the one in ApplyStoredProperties, or widths end up on the wrong
    // pane.
    for (int i = 0; i < sizes.size() && i < 4; ++i)
        store.SetInt(QString::fromLatin1(names[i]), sizes[i]);
    store.SetBool(QStringLiteral("Ribbon.ApplicationButton.Visible"), Ribbon->ApplicationButtonVisible());
    store.SetValue(QStringLiteral("Ribbon.ColorSchemeName"), Ribbon->ColorSchemeName);
    store.SetValue(QStringLiteral("Ribbon.DocumentName"), Ribbon->DocumentName);
    store.SetBool(QStringLiteral("Ribbon.QuickAccessToolbar.Visible"), Ribbon->QuickAccessShown());
    store.SetBool(QStringLiteral("Ribbon.QuickAccessToolbar.Below"), Ribbon->QuickAccessBelow());
    store.SetBool(QStringLiteral("Ribbon.ShowTabGroups"), Ribbon->ShowTabGroups());
    store.SetBool(QStringLiteral("Ribbon.ShowTabHeaders"), Ribbon->ShowTabHeaders());
    store.SetInt(QStringLiteral("Ribbon.Style"), Ribbon->RibbonStyle());
    return store;
}

// Where a read passes the current value as its fallback, a missing key leaves that setting as it
// is, so a file with only some of the keys can be applied.
void TForm_Main::ApplyStoredProperties(const TLayoutStore& AStore)
{
    for (const QString& name : StoredButtonNames()) {
        QAction* action = Action(name);
        const QString key = name + QStringLiteral(".Down");
        if (action && AStore.Values.contains(key))
            action->setChecked(AStore.BoolValue(key, action->isChecked()));
    }
    FScreenTips.ShowScreenTips = AStore.BoolValue(QStringLiteral("BarManager.ShowHint"), FScreenTips.ShowScreenTips);
    FScreenTips.ShowDescripitons =
        AStore.BoolValue(QStringLiteral("ScreenTipRepository.ShowDescription"), FScreenTips.ShowDescripitons);
    // The fallback -1 stands for a missing key. A stored 0 is passed over too, so it cannot
    // collapse the bottom panel.
    const int bottom = AStore.IntValue(QStringLiteral("BottomPanel.Height"), -1);
    if (bottom > 0) {
        // The splitter has no height of its own until the window is laid out:
        // the height waits for the first resize of the shown splitter.
        FPendingBottomHeight = bottom;
        DoApplyBottomHeight();
    }
    // The stored box value is only a record: the image option set's outputid
    // is what the tool writes, and the box shows that.
    DoFollowImageOptions(dmCommonData.QmImageOptions.FieldByName(QStringLiteral("outputid")).AsString());
    InputShell->SetThumbnailOptions(AStore.Value(QStringLiteral("InputFileList.ThumbnailOptions"), InputShell->ThumbnailOptions()));
    OutputShell->SetThumbnailOptions(AStore.Value(QStringLiteral("OutputFileList.ThumbnailOptions"), OutputShell->ThumbnailOptions()));
    InputShell->SetViewStyle(AStore.IntValue(QStringLiteral("InputFileList.ViewStyle"), InputShell->ViewStyle()));
    OutputShell->SetViewStyle(AStore.IntValue(QStringLiteral("OutputFileList.ViewStyle"), OutputShell->ViewStyle()));
    DoSetRibbonFrame(AStore.BoolValue(QStringLiteral("Ribbon.SupportNonClientDrawing"), FSupportNonClientDrawing));
    // Starting from the current sizes keeps the panes that have no stored width: 200, 300, 200,
    // 300 with only the second stored as 250 becomes 200, 250, 200, 300.
    QList<int> sizes = HorizontalSplitter->sizes();
    const char* names[] = {"IntputFolderPanel.Width", "InputFilesDockPanel.Width", "OutputFolderPanel.Width",
                           "OutputFilesDockPanel.Width"};
    bool anyWidth = false;
    for (int i = 0; i < sizes.size() && i < 4; ++i) {
        const int width = AStore.IntValue(QString::fromLatin1(names[i]), -1);
        // Zero is accepted here, unlike for the bottom height, because a collapsed pane has width
        // 0.
        if (width >= 0) {
            sizes[i] = width;
            anyWidth = true;
        }
    }
    // QSplitter shares out any difference between the sum of these widths and its own width, so in
    // a window of another size they act as proportions.
    if (anyWidth)
        HorizontalSplitter->setSizes(sizes);
    Ribbon->SetApplicationButtonVisible(
        AStore.BoolValue(QStringLiteral("Ribbon.ApplicationButton.Visible"), Ribbon->ApplicationButtonVisible()));
    // The button is set from what the ribbon reports after the call, not from the stored value, so
    // the two agree. The action has to exist, since the pointer is used without a test.
    Action(QStringLiteral("btnShowApplicationButton"))->setChecked(Ribbon->ApplicationButtonVisible());
    const QString scheme = AStore.Value(QStringLiteral("Ribbon.ColorSchemeName"));
    if (!scheme.isEmpty())
        Ribbon->ColorSchemeName = scheme;
    Ribbon->DocumentName = AStore.Value(QStringLiteral("Ribbon.DocumentName"), Ribbon->DocumentName);
    Action(QStringLiteral("btnShowQuickAccess"))
        ->setChecked(AStore.BoolValue(QStringLiteral("Ribbon.QuickAccessToolbar.Visible"), Ribbon->QuickAccessShown()));
    Ribbon->SetQuickAccessBelow(AStore.BoolValue(QStringLiteral("Ribbon.QuickAccessToolbar.Below"), Ribbon->QuickAccessBelow()));
    Ribbon->SetShowTabGroups(AStore.BoolValue(QStringLiteral("Ribbon.ShowTabGroups"), Ribbon->ShowTabGroups()));
    Ribbon->SetShowTabHeaders(AStore.BoolValue(QStringLiteral("Ribbon.ShowTabHeaders"), Ribbon->ShowTabHeaders()));
    Ribbon->SetRibbonStyle(AStore.IntValue(QStringLiteral("Ribbon.Style"), Ribbon->RibbonStyle()));
    DoSetGridLines();
}

// The order matters. The designed layouts are written while the window is still as built; once a
// user's file has been applied, the same calls would save the user's arrangement as the designed
// one, and the restore commands would bring that back.
void TForm_Main::DoLoadLayouts()
{
    // The file names are appended to this folder directly, with no separator added. DoSaveLayouts
    // uses the same member, so loading has to come before saving.
    FConfigFilesDirectory = GetConfigFolder();
    FConfigurationExists = QFileInfo::exists(FConfigFilesDirectory + PropertiesFile);
    // The designed layouts, rewritten at every start.
    BarLayout().SaveToFile(FConfigFilesDirectory + DefaultBarLayoutFile);
    ListLayout().SaveToFile(FConfigFilesDirectory + DefaultListLayoutFile);
    StoredProperties().SaveToFile(FConfigFilesDirectory + DefaultPropertiesFile);
    TLayoutStore bar(QStringLiteral("bar layout"));
    // A file that does not load leaves the ribbon as designed and the flag false; the list layout
    // below follows the same rule.
    FUserBarLayoutLoaded = bar.LoadFromFile(FConfigFilesDirectory + BarLayoutFile);
    if (FUserBarLayoutLoaded)
        ApplyBarLayout(bar);
    TLayoutStore list(QStringLiteral("file list layout"));
    FUserListLayoutLoaded = list.LoadFromFile(FConfigFilesDirectory + ListLayoutFile);
    if (FUserListLayoutLoaded)
        ApplyListLayout(list);
    // Taken before the stored properties are applied, so these hold the pane sizes and bottom
    // height from before the user's values.
    FRememberedSizes = HorizontalSplitter->sizes();
    FRememberedBottomHeight = BottomHeight();
    TLayoutStore properties(QStringLiteral("stored properties"));
    // The existence test above is only provisional: a properties file that is there but cannot be
    // loaded counts as no configuration.
    if (properties.LoadFromFile(FConfigFilesDirectory + PropertiesFile))
        ApplyStoredProperties(properties);
    else
        FConfigurationExists = false;
}

// Writes the same three files that DoLoadLayouts reads for the user, and leaves the designed ones
// alone, so a restore still finds the original arrangement.
void TForm_Main::DoSaveLayouts()
{
    BarLayout().SaveToFile(FConfigFilesDirectory + BarLayoutFile);
    ListLayout().SaveToFile(FConfigFilesDirectory + ListLayoutFile);
    StoredProperties().SaveToFile(FConfigFilesDirectory + PropertiesFile);
}

}  // namespace trevalo
