/*
 * Turns a command line into one exit status. runCli hands the arguments to dispatch, which answers
 * the built-in help and version requests itself or finds the subcommand, parses what follows its
 * name and runs it. Results go to the context's output stream, while failures travel back as
 * exceptions that runCli maps to a message and a status. The output is flushed before the status
 * is final, so a late write failure can still replace it.
 */
#include <cerrno>
#include <string>
#include <string_view>

#include "Cancellation.h"
#include "Commands.h"
#include "OrlindeVersion.h"

namespace orlinde::cli {
namespace {

std::string programHelp() {
    return "Usage: orlinde-cli COMMAND [OPTIONS] [ARGUMENTS]\n"
           "\n"
           "Computes and checks checksums on this machine; nothing leaves it.\n"
           "\n"
           "Commands:\n" +
           commandList() +
           "\n"
           "Algorithms: MD5, SHA-1, SHA-224, SHA-256, SHA-384, SHA-512, BLAKE3, CRC-32.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help (also after a command)\n"
           "  --version      show the version and the engine each algorithm runs\n"
           "\n"
           "Exit status: 0 success, 1 a negative verdict, 2 a usage error, work that could\n"
           "not run or output that could not be written; 128 + the signal's number when\n"
           "interrupted (130 SIGINT, 143 SIGTERM, 129 SIGHUP), 141 when the reader of\n"
           "standard output closed it.\n";
}

void printVersion(CliContext& context) {
    context.out << "orlinde-cli " << orlindeVersion << '\n';
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        context.out << algorithm.rawValue() << ": " << algorithm.engineImplementation() << '\n';
    }
}

int dispatch(std::span<const std::string> arguments, CliContext& context) {
    if (arguments.empty()) {
        throw UsageError("missing command; see 'orlinde-cli --help'");
    }
    const std::string_view command = arguments.front();
    const auto rest = arguments.subspan(1);
    if (command == "--help" || command == "-h" || command == "help") {
        context.out << programHelp();
        return exitSuccess;
    }
    if (command == "--version") {
        printVersion(context);
        return exitSuccess;
    }
    // Parsing comes before the help test, so a bad option next to --help still ends in a
    // UsageError instead of the help text.
    if (const Command* found = findCommand(command)) {
        const ParsedArguments parsed = parseArguments(*found, rest);
        if (parsed.has("help")) {
            context.out << commandHelp(*found);
            return exitSuccess;
        }
        return found->run(parsed, context);
    }
    throw UsageError("unknown command '" + std::string(command) + "'; see 'orlinde-cli --help'");
}

}  // namespace

int runCli(std::span<const std::string> arguments, CliContext& context) {
    int status = exitSuccess;
    try {
        try {
            status = dispatch(arguments, context);
        } catch (const CancellationError&) {
            // Without a signal pointer, or with 0 stored in it, the status falls back to
            // exitInterrupted; a stored 15 gives 128 + 15 = 143.
            const int signal =
                context.cancellingSignal != nullptr ? context.cancellingSignal->load() : 0;
            status = signal != 0 ? 128 + signal : exitInterrupted;
        } catch (const OutputWriteError&) {
            // Rethrown to reach the outer handler, which also serves the flush below; without this
            // clause the std::exception handler would catch it and a closed pipe would end as
            // status 2.
            throw;
        } catch (const UsageError& error) {
            printError(context, error.what());
            status = exitUsage;
        } catch (const std::exception& error) {
            printError(context, failureMessage(error));
            status = exitUsage;
        }
        // What is still buffered counts too: output that never arrived is a failure.
        context.out.flush();
    } catch (const OutputWriteError& error) {
        // A reader that closed the pipe chose to stop reading: that is no error to report.
        if (error.error() == EPIPE) {
            // Replaces whatever status the command had reached, even a success.
            return exitBrokenPipe;
        }
        printError(context, error.what());
        return exitUsage;
    }
    return status;
}

}  // namespace orlinde::cli
