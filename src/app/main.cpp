#include <QApplication>

#include "ApplicationIdentity.h"
#include "MainWindow.h"
#include "Theme.h"
#include "export/FileSizeLimitSignal.h"

int main(int argc, char* argv[]) {
    orlinde::ignoreFileSizeLimitSignal();
    QApplication application(argc, argv);
    // Before the first window: on Wayland its app id is fixed when it is made.
    orlinde::applyApplicationIdentity();
    orlinde::applyOrlindeAppearance(application);

    orlinde::MainWindow window;
    window.configureOnce();
    window.show();
    return QApplication::exec();
}
