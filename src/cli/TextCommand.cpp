#include "Cancellation.h"
#include "Commands.h"
#include "hashing/HashService.h"
#include "hashing/StreamHashing.h"

namespace orlinde::cli {
namespace {

constexpr const char* textHelp =
    "Usage: orlinde-cli text [-a LIST] [TEXT]\n"
    "\n"
    "Hashes TEXT, or all of standard input when TEXT is absent, as its exact bytes\n"
    "(no newline is added or removed). Prints one line per algorithm, then the\n"
    "number of UTF-8 bytes.\n"
    "\n"
    "  -a, --algorithms LIST  comma-separated names, or all, recommended,\n"
    "                         compatibility (default: all)\n"
    "  -h, --help             show this help\n";

}  // namespace

int runTextCommand(std::span<const std::string> arguments, CliContext& context) {
    const ParsedArguments parsed =
        ArgumentParser("text").valueOption('a', "algorithms").flag('h', "help").parse(arguments);
    if (parsed.has("help")) {
        context.out << textHelp;
        return exitSuccess;
    }
    if (parsed.positionals.size() > 1) {
        throw UsageError("text: expected at most one TEXT argument (quote text with spaces)");
    }
    const AlgorithmSet algorithms = parseAlgorithmList(parsed.value("algorithms").value_or("all"));
    // Standard input streams through the engines: nothing of it is held.
    const HashService::TextHashComputation computation =
        parsed.positionals.empty()
            ? HashService::hashStreamCancellableWithByteCount(context.in, algorithms,
                                                              context.stopToken)
            : HashService::hashTextCancellableWithByteCount(
                  std::string_view(parsed.positionals.front()), algorithms, context.stopToken);
    for (const auto& [algorithm, digest] : computation.hashes) {
        context.out << algorithm.rawValue() << ": " << digest << '\n';
    }
    context.out << "UTF-8 bytes: " << computation.utf8ByteCount << '\n';
    return exitSuccess;
}

}  // namespace orlinde::cli
