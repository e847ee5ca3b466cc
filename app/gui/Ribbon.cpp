#include "app/gui/Ribbon.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPalette>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace trevalo {

QStringList ColorSchemeNames()
{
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
    QPalette palette = AWindow->palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, highlight);
    AWindow->setPalette(palette);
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
    FApplicationMenu = new QMenu(FApplicationButton);
    FApplicationButton->setMenu(FApplicationMenu);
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
    connect(FTabBar, &QTabBar::currentChanged, FPages, &QStackedWidget::setCurrentIndex);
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
    layout->addStretch();
    scroll->setWidget(page);
    scroll->setMinimumHeight(page->sizeHint().height() + 24);
    FPages->addWidget(scroll);
    FPageWidgets << page;
    return FTabBar->addTab(ACaption);
}

QGroupBox* TRibbon::AddGroup(int ATab, const QString& AName, const QString& ACaption)
{
    QWidget* page = FPageWidgets.value(ATab);
    if (!page)
        return nullptr;
    auto* group = new QGroupBox(ACaption, page);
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

QAction* TRibbon::AddAction(QGroupBox* AGroup, const QString& AName, const QString& ACaption, bool ACheckable,
                            QActionGroup* AExclusive)
{
    auto* action = new QAction(ACaption, this);
    action->setObjectName(AName);
    action->setCheckable(ACheckable || AExclusive);
    if (AExclusive)
        AExclusive->addAction(action);
    auto* button = new QToolButton(AGroup);
    button->setObjectName(AName);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAutoRaise(true);
    PlaceInGroup(AGroup, button);
    FPages->setMinimumHeight(std::max(FPages->minimumHeight(), AGroup->sizeHint().height() + 8));
    FActions.insert(AName, action);
    FButtons.insert(AName, button);
    // Any bar command repaints the window once it has run.
    connect(action, &QAction::triggered, this, [this] {
        if (window())
            window()->update();
    });
    return action;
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
    const int index = layout->count();
    layout->addWidget(AWidget, index % 3, index / 3);
}

void TRibbon::AddToQuickAccess(QAction* AAction)
{
    FQuickAccess->addAction(AAction);
}

void TRibbon::PlaceQuickAccess()
{
    FLayout->removeWidget(FQuickAccess);
    FTopLayout->removeWidget(FQuickAccess);
    if (FQuickAccessBelow)
        FLayout->addWidget(FQuickAccess);
    else
        FTopLayout->insertWidget(1, FQuickAccess);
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
    FRibbonStyle = AStyle < 0 || AStyle > 2 ? 2 : AStyle;
    FTabBar->setDocumentMode(FRibbonStyle != 0);
}

void TRibbon::SetRecentFiles(const QStringList& AFiles)
{
    FRecentFiles = AFiles.mid(0, MaxRecentFiles);
    RebuildRecentMenu();
}

void TRibbon::AddRecentFile(const QString& AFileName)
{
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
        connect(action, &QAction::triggered, this, [this, file] { emit RecentFileChosen(file); });
    }
}

}  // namespace trevalo
