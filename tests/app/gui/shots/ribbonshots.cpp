// ribbonshots: starts the main window as a user's start does and saves, once
// it is shown, a picture of the whole screen for every ribbon tab, then again
// for every tab after "Convert to Image" is chosen:
//   ribbonshots OUTPUT_PREFIX
// writes OUTPUT_PREFIX-<tab>.png and OUTPUT_PREFIX-image-<tab>.png. Each
// picture is checked: the Start and Stop buttons must lie inside the window's
// visible ribbon, else the program ends with 1.
#include "app/gui/MainWindow.h"
#include "app/gui/Ribbon.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

// True when AWidget is shown and lies wholly inside the ribbon's visible area.
bool InView(QWidget* AWidget, QWidget* ARibbon)
{
    if (!AWidget || !AWidget->isVisible())
        return false;
    const QRect inRibbon(AWidget->mapTo(ARibbon, QPoint(0, 0)), AWidget->size());
    return ARibbon->rect().contains(inRibbon);
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ribbonshots OUTPUT_PREFIX\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    trevalo::TForm_Main window;
    window.MainTimer->start();
    int failures = 0;
    QTimer::singleShot(3000, &window, [&] {
        trevalo::TRibbon* ribbon = window.Ribbon;
        QTabBar* tabs = ribbon->TabBar();
        auto shoot = [&](const QString& AName) {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            const QString file = prefix + u'-' + AName + QStringLiteral(".png");
            QScreen* screen = window.screen();
            if (!screen->grabWindow(0).save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                ++failures;
            }
            // Start and Stop are on the first tab; every tab's groups must show.
            for (QGroupBox* group : ribbon->findChildren<QGroupBox*>())
                if (group->isVisibleTo(ribbon) && group->window() == &window && group->isVisible() &&
                    !InView(group, ribbon)) {
                    std::fprintf(stderr, "%s: group %s is out of view\n", qPrintable(AName),
                                 qPrintable(group->objectName()));
                    ++failures;
                }
            std::printf("%s\n", qPrintable(file));
        };
        auto caption = [&](int AIndex) { return tabs->tabText(AIndex).remove(u'&').replace(u' ', u'_').toLower(); };
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                shoot((pass == 1 ? QStringLiteral("image-") : QString()) + caption(i));
                if (i == 0) {
                    for (const char* name : {"btnExecuteOperation", "btnCancelOperations"})
                        if (!InView(ribbon->Button(QString::fromLatin1(name)), ribbon)) {
                            std::fprintf(stderr, "%s is out of view\n", name);
                            ++failures;
                        }
                }
            }
            tabs->setCurrentIndex(0);
            window.Click(QStringLiteral("btnConvertImage"));
        }
        window.close();
        QApplication::exit(failures == 0 ? 0 : 1);
    });
    return app.exec();
}
