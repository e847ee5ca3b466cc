/*
 * Builds a panel with a command list on the left and a stack of two pages, Help and About, on the
 * right. A click in the list is decoded by its row number and either switches the page or hides
 * the view and runs a callback set by the owner; a callback left unset is skipped. The constructor
 * creates the widgets and collects the page frames and separator lines in two lists, through which
 * SetSchemeColors recolours them later.
 */
#include "app/gui/Backstage.h"

#include "app/core/OptionSets.h"
#include "app/gui/Ribbon.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace trevalo {

namespace {

// The commands of the left side, in order; their row is their meaning.
enum TCommand { CmdBack, CmdOpenList, CmdSaveList, CmdHelp, CmdAbout, CmdExit };

}  // namespace

TBackstageView::TBackstageView(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("BackstageView"));
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    Commands = new QListWidget(this);
    Commands->setObjectName(QStringLiteral("BackstageCommands"));
    Commands->setFixedWidth(180);
    Commands->setIconSize(QSize(16, 16));
    Commands->setFrameShape(QFrame::NoFrame);
    // The entries must stand in the order of TCommand, because the click handler compares row
    // numbers with it: Help is the fourth entry, so its row 3 is CmdHelp.
    const struct {
        const char* Caption;
        const char* Icon;
    } commands[] = {{"Back", "go-previous"}, {"Open List", "document-open"}, {"Save List", "document-save"},
                    {"Help", "help-browser"}, {"About", "help-about"},        {"Exit", "application-exit"}};
    for (const auto& command : commands)
        Commands->addItem(new QListWidgetItem(ThemeIcon(QString::fromLatin1(command.Icon)), tr(command.Caption)));
    row->addWidget(Commands);

    FPages = new QStackedWidget(this);
    row->addWidget(FPages, 1);
    const int small = SmallMargin();
    const int large = LargeMargin();
    auto separator = [this](QWidget* AParent) {
        auto* line = new QFrame(AParent);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setFixedHeight(2);
        line->setAutoFillBackground(true);
        FSeparators << line;
        return line;
    };

    // Help: the help page and the web pages.
    auto* help = new QFrame(FPages);
    help->setObjectName(QStringLiteral("BackstageHelpPage"));
    help->setAutoFillBackground(true);
    FFrames << help;
    auto* helpLayout = new QVBoxLayout(help);
    helpLayout->setContentsMargins(large, large, large, large);
    helpLayout->setSpacing(small);
    auto* helpTitle = new QLabel(tr("Support"), help);
    QFont titleFont = helpTitle->font();
    // The title grows with the label's own font: 10 points become 14.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    helpTitle->setFont(titleFont);
    helpLayout->addWidget(helpTitle);
    helpLayout->addWidget(separator(help));
    HelpLinks = new QWidget(help);
    auto* links = new QVBoxLayout(HelpLinks);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(small);
    auto* contents = new QCommandLinkButton(tr("Help Contents"), tr("How to convert, combine and protect files"), HelpLinks);
    contents->setObjectName(QStringLiteral("actHelpContents"));
    contents->setIcon(ThemeIcon(QStringLiteral("help-browser")));
    // The view is hidden before the callback runs, so whatever the callback opens is not covered
    // by it.
    connect(contents, &QCommandLinkButton::clicked, this, [this] {
        hide();
        if (OnHelp)
            OnHelp();
    });
    links->addWidget(contents);
    for (const TWebAction& web : TdmCommonData::WebActions()) {
        // A web action without an address gets no button, as there would be nothing to open.
        if (web.Url.isEmpty())
            continue;
        auto* link = new QCommandLinkButton(QString(web.Caption).remove(u'&'), web.Url, HelpLinks);
        link->setObjectName(web.Name);
        link->setIcon(ThemeIcon(QStringLiteral("web-browser")));
        // The address is captured by value, since the handler runs long after the loop variable is
        // gone.
        connect(link, &QCommandLinkButton::clicked, this, [this, url = web.Url] {
            if (OnWebPage)
                OnWebPage(url);
        });
        links->addWidget(link);
    }
    helpLayout->addWidget(HelpLinks);
    helpLayout->addStretch();
    // Added first, so its index in the stack is 0, the value of HelpPage. The addWidget calls must
    // keep the order of TPage.
    FPages->addWidget(help);

    // About: the text, a separator and the logo.
    auto* about = new QFrame(FPages);
    about->setObjectName(QStringLiteral("BackstageAboutPage"));
    about->setAutoFillBackground(true);
    FFrames << about;
    auto* aboutLayout = new QVBoxLayout(about);
    aboutLayout->setContentsMargins(large, large, large, large);
    aboutLayout->setSpacing(small);
    AboutMemo = new QPlainTextEdit(about);
    AboutMemo->setObjectName(QStringLiteral("AboutMemo"));
    AboutMemo->setReadOnly(true);
    AboutMemo->setFrameShape(QFrame::NoFrame);
    aboutLayout->addWidget(AboutMemo, 1);
    aboutLayout->addWidget(separator(about));
    Logo = new QLabel(about);
    Logo->setObjectName(QStringLiteral("AboutLogo"));
    Logo->setPixmap(ThemeIcon(QStringLiteral("x-office-document"), QStyle::SP_FileIcon).pixmap(64, 64));
    aboutLayout->addWidget(Logo, 0, Qt::AlignLeft);
    FPages->addWidget(about);

    // itemClicked comes from the user's clicks and not from setCurrentRow, so ShowPage can move
    // the selection without running a command.
    connect(Commands, &QListWidget::itemClicked, this, [this](QListWidgetItem* AItem) {
        switch (Commands->row(AItem)) {
        case CmdBack:
            hide();
            break;
        case CmdOpenList:
            hide();
            if (OnOpenList)
                OnOpenList();
            break;
        case CmdSaveList:
            hide();
            if (OnSaveList)
                OnSaveList();
            break;
        case CmdHelp:
            ShowPage(HelpPage);
            break;
        case CmdAbout:
            ShowPage(AboutPage);
            break;
        case CmdExit:
            hide();
            if (OnExit)
                OnExit();
            break;
        default:
            break;
        }
    });
    // Needs the stack and the command list filled, as it selects an entry in both.
    ShowPage(HelpPage);
    // An explicit hide keeps the view closed when its parent is shown; it opens only when it is
    // shown itself.
    hide();
}

// Scales from 96 pixels per inch: at 120 the result is 8 * 120 / 96 = 10.
int TBackstageView::SmallMargin() const
{
    return qRound(8 * logicalDpiX() / 96.0);
}

// The result is rounded to whole pixels: at 144 pixels per inch it is 10 * 144 / 96 = 15.
int TBackstageView::LargeMargin() const
{
    return qRound(10 * logicalDpiX() / 96.0);
}

// Also moves the selection to the page's command, so the list and the page agree when the page is
// chosen from code.
void TBackstageView::ShowPage(TPage APage)
{
    FPages->setCurrentIndex(APage);
    Commands->setCurrentRow(APage == HelpPage ? CmdHelp : CmdAbout);
}

// An index other than AboutPage, an empty stack's -1 included, is reported as HelpPage.
TBackstageView::TPage TBackstageView::CurrentPage() const
{
    return FPages->currentIndex() == AboutPage ? AboutPage : HelpPage;
}

void TBackstageView::SetAboutText(const QString& AText)
{
    AboutMemo->setPlainText(AText);
}

// Only the colour roles used here are replaced in a copy of each palette; the other roles stay.
// The frames show the Window colour because they fill their own background.
void TBackstageView::SetSchemeColors(const QColor& AFrame, const QColor& ASeparator)
{
    for (QWidget* frame : FFrames) {
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, AFrame);
        frame->setPalette(palette);
    }
    for (QWidget* line : FSeparators) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, ASeparator);
        // A plain line is drawn with WindowText over a background of Window, so both need the same
        // colour.
        palette.setColor(QPalette::WindowText, ASeparator);
        line->setPalette(palette);
    }
}

// Escape closes the view and goes no further; other keys take the default path of QWidget.
void TBackstageView::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

}  // namespace trevalo
