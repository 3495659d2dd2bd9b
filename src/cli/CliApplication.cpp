/*
 * Runs the command named by the first argument and returns the exit status for the process. runCli
 * calls dispatch, which hands the remaining arguments to one command function and passes its
 * status back. Commands may also end by throwing, and runCli is where those exceptions become
 * error messages and statuses.
 */
#include <string_view>

#include "Cancellation.h"
#include "Commands.h"
#include "OrlindeVersion.h"

namespace orlinde::cli {
namespace {

constexpr const char* programHelp =
    "Usage: orlinde-cli COMMAND [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "Computes and checks checksums on this machine; nothing leaves it.\n"
    "\n"
    "Commands:\n"
    "  text [-a LIST] [TEXT]    digests of TEXT, or of standard input\n"
    "  hash [-a LIST] [-f FORMAT] [-r] [--relative-to DIR] [-o FILE] PATH...\n"
    "                           a checksum list of the files\n"
    "  compare FILE_A FILE_B    compare two files byte for byte\n"
    "  verify [-a ALGORITHM] FILE CHECKSUM\n"
    "                           check one file against a digest or checksum line\n"
    "  check [--root DIR] [--quiet] [-a ALGORITHM] [--ignore-missing] [--unlisted]\n"
    "        [--report FILE] LIST\n"
    "                           verify every entry of a checksum list\n"
    "\n"
    "Algorithms: MD5, SHA-1, SHA-224, SHA-256, SHA-384, SHA-512, BLAKE3, CRC-32.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help (also after a command)\n"
    "  --version      show the version and the engine each algorithm runs\n"
    "\n"
    "Exit status: 0 success, 1 a negative verdict, 2 a usage error or work that\n"
    "could not run, 130 interrupted.\n";

void printVersion(CliContext& context) {
    context.out << "orlinde-cli " << orlindeVersion << '\n';
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        context.out << algorithm.rawValue() << ": " << algorithm.engineImplementation() << '\n';
    }
}

// Looks at the first argument only, so a --help that comes after a command is left to that
// command. Calling it with no arguments is a usage error and does not print the help text.
int dispatch(std::span<const std::string> arguments, CliContext& context) {
    if (arguments.empty()) {
        throw UsageError("missing command; see 'orlinde-cli --help'");
    }
    const std::string_view command = arguments.front();
    const auto rest = arguments.subspan(1);
    if (command == "--help" || command == "-h" || command == "help") {
        context.out << programHelp;
        return exitSuccess;
    }
    if (command == "--version") {
        printVersion(context);
        return exitSuccess;
    }
    if (command == "text") {
        return runTextCommand(rest, context);
    }
    if (command == "hash") {
        return runHashCommand(rest, context);
    }
    if (command == "compare") {
        return runCompareCommand(rest, context);
    }
    if (command == "verify") {
        return runVerifyCommand(rest, context);
    }
    if (command == "check") {
        return runCheckCommand(rest, context);
    }
    throw UsageError("unknown command '" + std::string(command) + "'; see 'orlinde-cli --help'");
}

}  // namespace

// Exceptions derived from std::exception end here as a message and exitUsage, so a command can
// simply throw when it cannot go on.
int runCli(std::span<const std::string> arguments, CliContext& context) {
    try {
        const int status = dispatch(arguments, context);
        // Commands may leave output in the stream's buffer, so it is written out before the status
        // is returned.
        context.out.flush();
        return status;
    } catch (const CancellationError&) {
        // Lines written before the interruption are still delivered. This handler stands ahead of
        // the one for std::exception, so an interruption gets its own status and no error message.
        context.out.flush();
        return exitInterrupted;
    } catch (const UsageError& error) {
        printError(context, error.what());
        return exitUsage;
    } catch (const std::exception& error) {
        printError(context, error.what());
        return exitUsage;
    }
}

}  // namespace orlinde::cli
