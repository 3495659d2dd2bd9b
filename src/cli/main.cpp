#include <csignal>
#include <iostream>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Commands.h"
#include "Interrupts.h"
#include "StandardOutput.h"
#include "export/FileSizeLimitSignal.h"

int main(int argc, char** argv) {
    using namespace orlinde::cli;
    orlinde::ignoreFileSizeLimitSignal();
    // A closed pipe then shows as EPIPE from the write, and the run ends through its clean-up.
    std::signal(SIGPIPE, SIG_IGN);
    InterruptWatcher interrupts;  // first, before any other thread exists

    std::ios::sync_with_stdio(false);
    InterruptibleInputBuffer inputBuffer(STDIN_FILENO, interrupts.wakeDescriptor());
    std::istream input(&inputBuffer);
    DescriptorOutputBuffer outputBuffer(STDOUT_FILENO);
    std::ostream output(&outputBuffer);
    output.exceptions(std::ios::badbit);  // the buffer's OutputWriteError reaches the command

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    CliContext context{input,
                       output,
                       std::cerr,
                       interrupts.stopToken(),
                       isatty(STDERR_FILENO) == 1,
                       &interrupts.firstSignal()};
    const int status = runCli(arguments, context);
    if (status == exitBrokenPipe) {
        // Ended as coreutils ends there: by SIGPIPE itself, now that everything is cleaned up.
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_UNBLOCK, &pipeSignal, nullptr);
        std::raise(SIGPIPE);
    }
    return status;
}
