/*
 * Provides the text subcommand, which hashes one argument, or the context's input stream when
 * there is none, and prints the digests followed by the byte count. textCommand() hands out a
 * descriptor whose run pointer leads to runText; that parses the algorithm list, picks one of two
 * HashService calls and writes the outcome to context.out.
 */
#include "Cancellation.h"
#include "Commands.h"
#include "hashing/HashService.h"
#include "hashing/StreamHashing.h"

namespace orlinde::cli {
namespace {

int runText(const ParsedArguments& parsed, CliContext& context) {
    // An empty TEXT among the positionals still counts as one, so it is hashed as zero bytes
    // instead of switching to standard input.
    if (parsed.positionals.size() > 1) {
        throw UsageError("text: expected at most one TEXT argument (quote text with spaces)");
    }
    // Parsed before any input is read; "all" stands in when -a is absent.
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

}  // namespace

const Command& textCommand() {
    static const Command command{
        .name = "text",
        .synopsis = "[-a LIST] [TEXT]",
        .summary = "digests of TEXT, or of standard input",
        .description =
            "Hashes TEXT, or all of standard input when TEXT is absent, as its exact "
            "bytes (no newline is added or removed). Prints one line per algorithm, "
            "then the number of UTF-8 bytes.",
        .options = {{'a', "algorithms", "LIST",
                     "comma-separated names, or all, recommended, compatibility (default: all)"}},
        .run = &runText,
    };
    return command;
}

}  // namespace orlinde::cli
