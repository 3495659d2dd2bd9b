/*
 * Sets up the process and passes the arguments, without the program name, to runCli, whose result
 * becomes the exit status.
 */
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Commands.h"
#include "Interrupts.h"
#include "export/FileSizeLimitSignal.h"

int main(int argc, char** argv) {
    using namespace orlinde::cli;
    orlinde::ignoreFileSizeLimitSignal();
    InterruptWatcher interrupts;  // first, before any other thread exists

    std::ios::sync_with_stdio(false);
    // Used instead of std::cin so that an interrupt can end a blocking read.
    InterruptibleInputBuffer inputBuffer(STDIN_FILENO, interrupts.wakeDescriptor());
    std::istream input(&inputBuffer);

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    CliContext context{input, std::cout, std::cerr, interrupts.stopToken(),
                       isatty(STDERR_FILENO) == 1};
    return runCli(arguments, context);
}
