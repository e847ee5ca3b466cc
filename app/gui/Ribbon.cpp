/*
 * Builds the ribbon widget and applies a colour scheme to a window's palette and icons. AddTab,
 * AddGroup and AddAction are called in that order: a tab's index finds its page, the page takes
 * groups, and a group takes buttons whose actions are kept by name. The tab bar, the page stack
 * and the page list grow in step, so one index serves all three. A resize or a change of tab runs
 * FitGroups, which measures the shown page and narrows its groups through SetGroupCompact.
 * ApplyColorScheme reaches only the icons that exist when it is called, so commands must be built
 * before it.
 */
#include "app/gui/Ribbon.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace trevalo {

namespace {

// Draws a monochrome theme icon in one colour (another when disabled), so
// that dark symbols stay visible in a dark scheme. The icon keeps its name.
class TTintedIconEngine : public QIconEngine {
public:
    TTintedIconEngine(const QIcon& AIcon, const QColor& AColor, const QColor& ADisabled)
        : FIcon(AIcon), FColor(AColor), FDisabled(ADisabled)
    {
    }
    void paint(QPainter* APainter, const QRect& ARect, QIcon::Mode AMode, QIcon::State AState) override
    {
        APainter->drawPixmap(ARect, pixmap(ARect.size(), AMode, AState));
    }
    QPixmap pixmap(const QSize& ASize, QIcon::Mode AMode, QIcon::State AState) override
    {
        // A disabled icon is fetched in Normal mode, so that no greying by the style mixes with
        // the FDisabled colour laid over it below.
        QPixmap result = FIcon.pixmap(ASize, AMode == QIcon::Disabled ? QIcon::Normal : AMode, AState);
        if (result.isNull())
            return result;
        QPainter painter(&result);
        // SourceIn keeps the alpha already in the pixmap and replaces the colour, so the
        // half-transparent pixels of a soft edge stay half transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(result.rect(), AMode == QIcon::Disabled ? FDisabled : FColor);
        return result;
    }
    QSize actualSize(const QSize& ASize, QIcon::Mode AMode, QIcon::State AState) override
    {
        return FIcon.actualSize(ASize, AMode, AState);
    }
    QIconEngine* clone() const override { return new TTintedIconEngine(FIcon, FColor, FDisabled); }
    QString key() const override { return QStringLiteral("TTintedIconEngine"); }
    QString iconName() override { return FIcon.name(); }

private:
    QIcon FIcon;
    QColor FColor;
    QColor FDisabled;
};

// True for an icon drawn in one dark, unsaturated colour (the symbolic icons).
bool IsDarkMonochrome(const QIcon& AIcon)
{
    const QImage image = AIcon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0, coloured = 0;
    double lightness = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.alpha() < 128)
                continue;
            ++opaque;
            coloured += colour.hsvSaturation() > 60 ? 1 : 0;
            lightness += colour.lightnessF();
        }
    // Fewer than one opaque pixel in ten may be coloured: of 100, 9 pass and 10 do not. Testing
    // opaque first makes a null or wholly transparent icon false and keeps the division from
    // running on zero.
    return opaque > 0 && coloured * 10 < opaque && lightness / opaque < 0.5;
}

// Gives the icons of a window's commands and buttons the scheme's form: in a
// dark scheme the monochrome ones take the text colour; in a light one every
// icon is the theme's own again.
void ApplySchemeToIcons(QWidget* AWindow, bool ADark, const QColor& AText, const QColor& ADisabled)
{
    // This dynamic property keeps the icon an object had when it was first restyled. Later calls
    // start from that icon, so no tint is laid over another tint and a light scheme can restore
    // the original.
    static const char* const original = "TrevaloThemeIcon";
    auto restyle = [&](QObject* AObject, const QIcon& ACurrent, const std::function<void(const QIcon&)>& ASet) {
        QVariant kept = AObject->property(original);
        if (!kept.isValid()) {
            if (ACurrent.isNull())
                return;
            kept = QVariant::fromValue(ACurrent);
            AObject->setProperty(original, kept);
        }
        const QIcon icon = kept.value<QIcon>();
        ASet(ADark && IsDarkMonochrome(icon) ? QIcon(new TTintedIconEngine(icon, AText, ADisabled)) : icon);
    };
    for (QAction* action : AWindow->findChildren<QAction*>())
        restyle(action, action->icon(), [action](const QIcon& AIcon) { action->setIcon(AIcon); });
    // A button with a default action takes its icon from that action, which the loop above has
    // restyled; only buttons with an icon of their own remain.
    for (QToolButton* button : AWindow->findChildren<QToolButton*>())
        if (!button->defaultAction())
            restyle(button, button->icon(), [button](const QIcon& AIcon) { button->setIcon(AIcon); });
}

// A command button of a group. Drawn compact, a button with an icon shows
// the icon alone; one without shows its caption shortened to a width, with
// "..." (the whole caption stays in its tooltip).
class TRibbonButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    static constexpr int CompactTextWidth = 66;

    void SetCompact(bool ACompact)
    {
        if (FCompact == ACompact)
            return;
        FCompact = ACompact;
        // The size hint depends on FCompact, so the layout must ask for it again; update() alone
        // would repaint in the old width.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        QSize size = QToolButton::sizeHint();
        if (FCompact && toolButtonStyle() == Qt::ToolButtonTextOnly)
            size.setWidth(std::min(size.width(), CompactTextWidth));
        return size;
    }
    // Keeps a layout from squeezing the button below its hint, so the width FitGroups measures has
    // room for the caption as shown.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (FCompact && toolButtonStyle() == Qt::ToolButtonTextOnly) {
            // With a button margin of 4, a width of 66 leaves 58 pixels for the text. The '&' that
            // marks a shortcut is removed before measuring, as it takes no room on screen. The
            // lower bound of 8 keeps the room positive on a very narrow button.
            const int room = width() - 2 * style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
            option.text = fontMetrics().elidedText(option.text.remove(u'&'), Qt::ElideRight, std::max(room, 8));
        }
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }

private:
    bool FCompact = false;
};

}  // namespace

QIcon ThemeIcon(const QString& AName, QStyle::StandardPixmap AFallback)
{
    // Without a desktop (or with a theme that lacks a name) Adwaita answers;
    // a desktop's own theme keeps the first word.
    static const bool themeSet = [] {
        // Platforms without a desktop theme (offscreen, a bare X server) know
        // no icon folders: the XDG data folders' "icons" are added.
        QStringList paths = QIcon::themeSearchPaths();
        QStringList dataFolders = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
        if (dataFolders.isEmpty())
            dataFolders = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
        dataFolders.prepend(QDir::homePath() + QStringLiteral("/.local/share"));
        for (const QString& folder : dataFolders) {
            // cleanPath gives one form to folders written with and without a trailing slash, so
            // the test below recognises a path that is already listed and adds it once.
            const QString icons = QDir::cleanPath(folder + QStringLiteral("/icons"));
            if (!paths.contains(icons) && QFileInfo(icons).isDir())
                paths << icons;
        }
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        else
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)themeSet;
    QIcon icon = QIcon::fromTheme(AName);
    if (icon.isNull())
        icon = QIcon::fromTheme(AName + QStringLiteral("-symbolic"));
    // SP_CustomBase, the default argument, stands for no fallback: the icon then stays null, and
    // SetIcon checks for that.
    if (icon.isNull() && AFallback != QStyle::SP_CustomBase)
        icon = QApplication::style()->standardIcon(AFallback);
    return icon;
}

QStringList ColorSchemeNames()
{
    // ApplyColorScheme goes by the endings alone, so "Office2010Black" and "Black" give the same
    // colours. A name added here gets the blue ones unless it ends in "Black" or "Silver".
    return {QStringLiteral("Office2010Blue"), QStringLiteral("Office2010Black"), QStringLiteral("Office2010Silver"),
            QStringLiteral("Blue"), QStringLiteral("Black"), QStringLiteral("Silver")};
}

void ApplyColorScheme(QWidget* AWindow, const QString& AName)
{
    if (!AWindow)
        return;
    QColor window(0xdf, 0xe9, 0xf5), button(0xe9, 0xf0, 0xfa), text(Qt::black), highlight(0x3d, 0x7b, 0xc7);
    if (AName.endsWith(QLatin1String("Black"))) {
        window = QColor(0x4a, 0x4a, 0x4a);
        button = QColor(0x5a, 0x5a, 0x5a);
        text = QColor(0xf0, 0xf0, 0xf0);
        highlight = QColor(0xe0, 0x90, 0x30);
    } else if (AName.endsWith(QLatin1String("Silver"))) {
        window = QColor(0xe8, 0xea, 0xee);
        button = QColor(0xf2, 0xf3, 0xf5);
        highlight = QColor(0x6a, 0x7f, 0x99);
    }
    // Active and inactive take the scheme's colours; disabled keeps the
    // backgrounds and shows its texts halfway to the background, so a disabled
    // command looks disabled in every scheme.
    auto mix = [](const QColor& A, const QColor& B) {
        return QColor((A.red() + B.red()) / 2, (A.green() + B.green()) / 2, (A.blue() + B.blue()) / 2);
    };
    QPalette palette = AWindow->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, highlight);
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::Button, button);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, mix(text, window));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, mix(text, button));
    // No scheme sets the active Text or Base, so this mix reads the palette's own pair and gives
    // the same result however often schemes are applied.
    palette.setColor(QPalette::Disabled, QPalette::Text, mix(palette.color(QPalette::Active, QPalette::Text),
                                                             palette.color(QPalette::Active, QPalette::Base)));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, mix(highlight, window));
    AWindow->setPalette(palette);
    // Text lighter than the window marks a dark scheme: in Black a lightness of 240 stands against
    // 74, while the other schemes have black text. Disabled icons get the same mix as disabled
    // button texts.
    ApplySchemeToIcons(AWindow, text.lightness() > window.lightness(), text, mix(text, button));
}

TRibbon::TRibbon(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("Ribbon"));
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(2, 2, 2, 2);
    FLayout->setSpacing(2);

    FTopRow = new QWidget(this);
    FTopLayout = new QHBoxLayout(FTopRow);
    FTopLayout->setContentsMargins(0, 0, 0, 0);
    FApplicationButton = new QToolButton(FTopRow);
    FApplicationButton->setObjectName(QStringLiteral("ApplicationButton"));
    FApplicationButton->setText(tr("File"));
    FApplicationButton->setPopupMode(QToolButton::InstantPopup);
    // The button owns the menu as its parent, not through setMenu, so SetRibbonStyle can take the
    // menu off and put it back later.
    FApplicationMenu = new QMenu(FApplicationButton);
    FApplicationButton->setMenu(FApplicationMenu);
    connect(FApplicationButton, &QToolButton::clicked, this, [this] {
        if (FRibbonStyle == 1)
            emit BackstageRequested();
    });
    FRecentMenu = FApplicationMenu->addMenu(tr("Recent Documents"));
    FRecentMenu->setObjectName(QStringLiteral("RecentFiles"));
    FApplicationMenu->addSeparator();
    FQuickAccess = new QToolBar(this);
    FQuickAccess->setObjectName(QStringLiteral("QuickAccessToolbar"));
    FQuickAccess->setIconSize(QSize(16, 16));
    FTopLayout->addWidget(FApplicationButton);
    FTopLayout->addWidget(FQuickAccess);
    FTopLayout->addStretch();
    FLayout->addWidget(FTopRow);

    FTabBar = new QTabBar(this);
    FTabBar->setObjectName(QStringLiteral("RibbonTabs"));
    FTabBar->setExpanding(false);
    FLayout->addWidget(FTabBar);
    FPages = new QStackedWidget(this);
    FLayout->addWidget(FPages);
    // This connection comes before the one to FitGroups because Qt calls slots in the order they
    // were connected: the stack must already show the new page when FitGroups asks for it.
    connect(FTabBar, &QTabBar::currentChanged, FPages, &QStackedWidget::setCurrentIndex);
    connect(FTabBar, &QTabBar::currentChanged, this, [this] { FitGroups(); });
    PlaceQuickAccess();
}

int TRibbon::AddTab(const QString& AName, const QString& ACaption)
{
    // A tab's groups keep their natural width; a narrow window scrolls them.
    auto* scroll = new QScrollArea(FPages);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setObjectName(AName);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(3);  // the tab's groups fit a wide screen without scrolling
    layout->addStretch();
    scroll->setWidget(page);
    scroll->setMinimumHeight(page->sizeHint().height() + 24);
    // The page enters the stack and the list before its tab is added, because the first tab
    // becomes current at once and its signal already looks for page 0. The index returned is the
    // one AddGroup expects.
    FPages->addWidget(scroll);
    FPageWidgets << page;
    return FTabBar->addTab(ACaption);
}

QGroupBox* TRibbon::AddGroup(int ATab, const QString& AName, const QString& ACaption)
{
    // An index without a tab, negative ones included, gives a null page and so a null group.
    // Callers must check for it, as AddAction and AddWidget use their group untested.
    QWidget* page = FPageWidgets.value(ATab);
    if (!page)
        return nullptr;
    auto* group = new QGroupBox(ACaption, page);
    // A fixed width makes the page layout count the group at its full size hint, which is what
    // FitGroups compares with the room.
    group->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    group->setObjectName(AName);
    group->setAlignment(Qt::AlignHCenter);
    auto* layout = new QGridLayout(group);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(1);
    auto* pageLayout = static_cast<QHBoxLayout*>(page->layout());
    pageLayout->insertWidget(pageLayout->count() - 1, group);
    FGroups.insert(AName, group);
    return group;
}

// Creates an action and the button that shows it, both findable under one name. The group must
// come from AddGroup, because PlaceInGroup casts its layout to a grid. A name used twice finds the
// later pair, while the earlier button stays in its group. Passing AExclusive makes the action
// checkable even if ACheckable is false.
QAction* TRibbon::AddAction(QGroupBox* AGroup, const QString& AName, const QString& ACaption, bool ACheckable,
                            QActionGroup* AExclusive)
{
    auto* action = new QAction(ACaption, this);
    action->setObjectName(AName);
    action->setCheckable(ACheckable || AExclusive);
    if (AExclusive)
        AExclusive->addAction(action);
    auto* button = new TRibbonButton(AGroup);
    button->setObjectName(AName);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAutoRaise(true);
    PlaceInGroup(AGroup, button);
    FitPagesTo(AGroup);
    FActions.insert(AName, action);
    FButtons.insert(AName, button);
    // Any bar command repaints the window once it has run.
    connect(action, &QAction::triggered, this, [this] {
        // update() only queues the repaint, so handlers connected to the action after this one
        // still run before the window is painted.
        if (window())
            window()->update();
    });
    return action;
}

void TRibbon::SetIcon(const QString& AName, const QString& AThemeName, QStyle::StandardPixmap AFallback)
{
    QAction* action = Action(AName);
    if (!action)
        return;
    const QIcon icon = ThemeIcon(AThemeName, AFallback);
    if (icon.isNull())
        return;
    action->setIcon(icon);
    if (QToolButton* button = Button(AName)) {
        button->setIconSize(QSize(16, 16));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        if (auto* group = qobject_cast<QGroupBox*>(button->parentWidget()))
            FitPagesTo(group);
    }
}

// Sets a mark that SetGroupCompact reads. Call it before the command's group is first made
// compact, since a marked button is passed over in both directions.
void TRibbon::KeepCaption(const QString& AName)
{
    if (QToolButton* button = Button(AName))
        button->setProperty("ribbonKeepCaption", true);
}

void TRibbon::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    FitGroups();
}

// Switches a group between its full and compact forms; FitGroups relies on the way back, as it
// restores full forms before measuring. Only direct children are touched, so inner parts, such as
// the line edit of an editable combo box, stay as they are. Buttons without a default action are
// left alone too.
void TRibbon::SetGroupCompact(QGroupBox* AGroup, bool ACompact)
{
    AGroup->setProperty("ribbonCompact", ACompact);
    for (QToolButton* button : AGroup->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (!button->defaultAction() || button->property("ribbonKeepCaption").toBool())
            continue;
        if (!button->icon().isNull())
            button->setToolButtonStyle(ACompact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        else if (auto* command = dynamic_cast<TRibbonButton*>(button))
            command->SetCompact(ACompact);
    }
    for (QComboBox* box : AGroup->findChildren<QComboBox*>(Qt::FindDirectChildrenOnly)) {
        box->setSizeAdjustPolicy(ACompact ? QComboBox::AdjustToMinimumContentsLengthWithIcon
                                          : QComboBox::AdjustToContentsOnFirstShow);
        // The box's own length is recorded before it is first overwritten: one set up with 12 goes
        // to 5 when compact and back to 12. The size policy is not recorded, so a full box gets
        // AdjustToContentsOnFirstShow.
        if (!box->property("ribbonContentsLength").isValid())
            box->setProperty("ribbonContentsLength", box->minimumContentsLength());
        box->setMinimumContentsLength(ACompact ? 5 : box->property("ribbonContentsLength").toInt());
    }
    for (QLineEdit* edit : AGroup->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
        edit->setMaximumWidth(ACompact ? 140 : QWIDGETSIZE_MAX);
    for (QLabel* label : AGroup->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        // A long caption takes two lines instead of the width.
        label->setWordWrap(ACompact);
        label->setMaximumWidth(ACompact ? 150 : QWIDGETSIZE_MAX);
    }
    AGroup->updateGeometry();
}

void TRibbon::FitGroups()
{
    // Changing the groups can resize the ribbon and lead back here through resizeEvent; the flag
    // makes such an inner call return at once.
    if (FFitting)
        return;
    FFitting = true;
    const int index = FPages->currentIndex();
    QWidget* page = FPageWidgets.value(index);
    auto* scroll = qobject_cast<QScrollArea*>(FPages->widget(index));
    const int room = scroll ? scroll->width() - 2 : width();
    if (page && room > 0) {
        const QList<QGroupBox*> groups = page->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
        // Every group starts full, so a window made wider gets its captions back and the sort
        // below compares full widths.
        for (QGroupBox* group : groups)
            SetGroupCompact(group, false);
        // A layout keeps its last result. It is dropped and worked out afresh because the size
        // hints have just changed.
        auto needed = [page] {
            page->layout()->invalidate();
            page->layout()->activate();
            return page->layout()->minimumSize().width();
        };
        if (needed() > room) {
            // Groups are narrowed from the widest down, until the page fits. Margins and spacing
            // aside, groups of 300, 250 and 100 need 650; with room for 550, the first shrinking
            // to 180 gives 530, and the other two keep their captions. If all of them compact are
            // still too wide, the page scrolls.
            QList<QGroupBox*> widest = groups;
            std::stable_sort(widest.begin(), widest.end(), [](QGroupBox* A, QGroupBox* B) {
                return A->sizeHint().width() > B->sizeHint().width();
            });
            for (QGroupBox* group : widest) {
                SetGroupCompact(group, true);
                if (needed() <= room)
                    break;
            }
        }
    }
    FFitting = false;
}

QStringList TRibbon::CompactGroups() const
{
    QStringList names;
    // Groups of other tabs keep the mark from when they were last fitted, so only the current page
    // is asked.
    if (QWidget* page = FPageWidgets.value(FPages->currentIndex()))
        for (QGroupBox* group : page->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
            if (group->property("ribbonCompact").toBool())
                names << group->objectName();
    return names;
}

void TRibbon::FitPagesTo(QGroupBox* AGroup)
{
    // The tallest group and the scroll bar of a narrow window fit in the tab pages.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The height only grows, so changing tabs does not make the ribbon jump. With a minimum of
    // 100, a group of 90 and a scroll bar of 16 raise it to 114.
    FPages->setMinimumHeight(std::max(FPages->minimumHeight(), AGroup->sizeHint().height() + 8 + scrollBar));
}

void TRibbon::AddWidget(QGroupBox* AGroup, QWidget* AWidget)
{
    AWidget->setParent(AGroup);
    PlaceInGroup(AGroup, AWidget);
}

void TRibbon::PlaceInGroup(QGroupBox* AGroup, QWidget* AWidget)
{
    // Commands fill a group column by column, three to a column.
    auto* layout = static_cast<QGridLayout*>(AGroup->layout());
    // The fourth item has index 3 and goes to row 0 of column 1; index 5 goes to row 2. This needs
    // a layout from which nothing is removed, as a lower count would name an occupied cell.
    const int index = layout->count();
    layout->addWidget(AWidget, index % 3, index / 3);
}

void TRibbon::AddToQuickAccess(QAction* AAction)
{
    FQuickAccess->addAction(AAction);
}

void TRibbon::PlaceQuickAccess()
{
    // Removing the toolbar from a layout that does not hold it does nothing, so both are asked
    // without tracking its present place.
    FLayout->removeWidget(FQuickAccess);
    FTopLayout->removeWidget(FQuickAccess);
    if (FQuickAccessBelow)
        FLayout->addWidget(FQuickAccess);
    else
        FTopLayout->insertWidget(1, FQuickAccess);
    // Qt hides a widget when its parent changes, so the visibility is set last.
    FQuickAccess->setVisible(FQuickAccessShown);
}

void TRibbon::SetQuickAccessBelow(bool ABelow)
{
    FQuickAccessBelow = ABelow;
    PlaceQuickAccess();
}

void TRibbon::SetQuickAccessShown(bool AShown)
{
    FQuickAccessShown = AShown;
    PlaceQuickAccess();
}

void TRibbon::SetShowTabHeaders(bool AShow)
{
    FShowTabHeaders = AShow;
    FTabBar->setVisible(AShow);
}

void TRibbon::SetShowTabGroups(bool AShow)
{
    FShowTabGroups = AShow;
    FPages->setVisible(AShow);
}

void TRibbon::SetApplicationButtonVisible(bool AVisible)
{
    FApplicationButtonVisible = AVisible;
    FApplicationButton->setVisible(AVisible);
}

void TRibbon::SetRibbonStyle(int AStyle)
{
    // Values outside 0 to 2, such as -1 or 7, become 2.
    FRibbonStyle = AStyle < 0 || AStyle > 2 ? 2 : AStyle;
    FTabBar->setDocumentMode(FRibbonStyle != 0);
    // The 2010 style with tab glass opens the backstage view, the others the menu.
    FApplicationButton->setMenu(FRibbonStyle == 1 ? nullptr : FApplicationMenu);
    // With no menu attached, a press ends in an ordinary click, which the constructor's handler
    // turns into BackstageRequested. InstantPopup opens the menu on the press itself.
    FApplicationButton->setPopupMode(FRibbonStyle == 1 ? QToolButton::DelayedPopup : QToolButton::InstantPopup);
}

void TRibbon::SetRecentFiles(const QStringList& AFiles)
{
    FRecentFiles = AFiles.mid(0, MaxRecentFiles);
    RebuildRecentMenu();
}

void TRibbon::AddRecentFile(const QString& AFileName)
{
    // Removing the name first moves a known file to the front instead of listing it twice: A, B, C
    // becomes C, A, B when C is added. Names are compared as plain text.
    FRecentFiles.removeAll(AFileName);
    FRecentFiles.prepend(AFileName);
    while (FRecentFiles.size() > MaxRecentFiles)
        FRecentFiles.removeLast();
    RebuildRecentMenu();
}

void TRibbon::RebuildRecentMenu()
{
    FRecentMenu->clear();
    for (const QString& file : FRecentFiles) {
        QAction* action = FRecentMenu->addAction(file);
        // The handler holds its own copy of the name, so it does not depend on the list, which can
        // change later.
        connect(action, &QAction::triggered, this, [this, file] { emit RecentFileChosen(file); });
    }
}

}  // namespace trevalo
