#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Trevalo - Omnara Converter");
    QLabel window("Trevalo - Omnara Converter");
    window.setWindowTitle(QApplication::applicationName());
    window.resize(640, 400);
    window.show();
    return app.exec();
}
