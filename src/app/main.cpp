#include <QApplication>

#include "MainWindow.h"
#include "Theme.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlinde"));
    QApplication::setDesktopFileName(QStringLiteral("orlinde"));
    orlinde::applyOrlindeAppearance(application);

    orlinde::MainWindow window;
    window.configureOnce();
    window.show();
    return QApplication::exec();
}
