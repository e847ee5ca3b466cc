// trevconv: the desktop program. "--screenshot FILE" saves a picture of the
// main window once it is shown and quits (for checks without a user).
#include "app/gui/MainWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <clocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Qt takes the user's locale; PDF work keeps C numbers whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Trevalo - Omnara Converter"));
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save a picture of the window to FILE and quit."),
                                  QStringLiteral("FILE"));
    parser.addOption(screenshot);
    parser.process(app);

    trevalo::TForm_Main window;
    // The picture shows the window as a user's start shows it.
    window.MainTimer->start();
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        QTimer::singleShot(2500, &window, [&window, file] {
            const bool saved = window.grab().save(file);
            window.close();
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
