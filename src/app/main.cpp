#include <csignal>
#include <cstdio>

#include <QApplication>

#include "ApplicationIdentity.h"
#include "ContentView.h"
#include "MainWindow.h"
#include "RunReporter.h"
#include "SingleInstance.h"
#include "StartupArguments.h"
#include "Theme.h"
#include "export/FileSizeLimitSignal.h"

int main(int argc, char* argv[]) {
    orlinde::ignoreFileSizeLimitSignal();
    // An export into a FIFO or pipe whose reader went away fails with EPIPE and is reported,
    // instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    const std::filesystem::path workingDirectory = orlinde::currentFolder();
    // Help and version need no display, so they are answered before the windowing system is
    // reached.
    const orlinde::StartupCommand early = orlinde::interpretStartupArguments(
        orlinde::commandLineArguments(argc, argv), workingDirectory);
    if (early.action == orlinde::StartupCommand::Action::showHelp ||
        early.action == orlinde::StartupCommand::Action::showVersion) {
        orlinde::showStartupHelpOrVersion(argc, argv, early.action);
    }

    QApplication application(argc, argv);
    // Before the first window: on Wayland its app id is fixed when it is made.
    orlinde::applyApplicationIdentity();
    orlinde::applyOrlindeAppearance(application);

    // Read again now that the windowing system's own options are gone from argv.
    const std::vector<QByteArray> arguments = orlinde::commandLineArguments(argc, argv);
    const orlinde::StartupCommand command =
        orlinde::interpretStartupArguments(arguments, workingDirectory);
    if (command.action == orlinde::StartupCommand::Action::usageError) {
        std::fprintf(stderr, "orlinde: %s\nRun 'orlinde --help' for the arguments.\n",
                     command.usageError.toLocal8Bit().constData());
        return 2;
    }
    orlinde::SingleInstance instance;
    if (instance.claimOrHandOver(arguments, workingDirectory) ==
        orlinde::SingleInstance::Role::handedOver) {
        return 0;
    }

    orlinde::MainWindow window;
    window.configureOnce();
    window.show();
    instance.setHandler(
        [&window](const std::vector<QByteArray>& later, const std::filesystem::path& laterFolder) {
            orlinde::openInWindow(window, later, laterFolder);
        });
    orlinde::openStartupRequest(window.content()->model(), command.request);
    const orlinde::RunReporter reporter(window.content()->model(),
                                        [&window] { return window.isActiveWindow(); });
    return QApplication::exec();
}
