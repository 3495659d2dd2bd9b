/*
 * Provides the verify subcommand, which hashes one file and compares the digest with a pasted
 * checksum. runVerify settles the algorithm first, from -a or from the checksum itself, so that
 * the file is read once and for a single algorithm. The outcome goes to context.out and the exit
 * status, while an unusable checksum or a failed read goes through printError.
 */
#include <filesystem>

#include "Cancellation.h"
#include "Commands.h"
#include "ProgressLine.h"
#include "checksumlist/ExpectedChecksum.h"
#include "hashing/HashService.h"

namespace orlinde::cli {
namespace {

constexpr const char* invalidText = "Invalid or unsupported checksum format.";
constexpr const char* ambiguousText =
    "64-character digests can be SHA-256 or BLAKE3: choose with -a sha256 or -a blake3.";

int runVerify(const ParsedArguments& parsed, CliContext& context) {
    if (parsed.positionals.size() != 2) {
        throw UsageError("verify: expected FILE and CHECKSUM");
    }
    // Stays empty without -a, which leaves the choice of algorithm to parseExpectedChecksum.
    std::optional<HashAlgorithm> algorithmOverride;
    if (const auto name = parsed.value("algorithm")) {
        const AlgorithmSet chosen = parseAlgorithmList(*name);
        // The set holds distinct algorithms, so this refuses a group such as recommended, which
        // has two members.
        if (chosen.size() != 1) {
            throw UsageError("verify: -a takes one algorithm");
        }
        algorithmOverride = *chosen.begin();
    }
    const std::string& pasted = parsed.positionals[1];
    const auto expected = ChecksumListService::parseExpectedChecksum(pasted, algorithmOverride);
    // The parse yields either a problem or a usable checksum. Returning here on a problem is what
    // keeps the std::get below from throwing.
    if (const auto* problem =
            std::get_if<ChecksumListService::ExpectedChecksumProblem>(&expected)) {
        printError(context, *problem == ChecksumListService::ExpectedChecksumProblem::ambiguous
                                ? ambiguousText
                                : invalidText);
        return exitUsage;
    }
    // A reference into expected, which must therefore stay alive and unchanged until the
    // comparison.
    const auto& checksum = std::get<ChecksumListService::ExpectedChecksum>(expected);

    const std::string& file = parsed.positionals[0];
    HashService::FileHashResult result;
    try {
        ProgressLine progress(context, file);
        result = HashService::hashFile(
            std::filesystem::path(file), {checksum.algorithm},
            [&](double fraction) { progress.update(fraction); }, context.stopToken);
    } catch (const CancellationError&) {
        // Cancellation has to leave this function as an exception. The clause stands before the
        // std::exception one because the first matching handler wins, and there an interrupted run
        // could be reported as a failure of the file.
        throw;
    } catch (const std::exception& error) {
        // The progress line has been cleared by now, so the message stands on a line of its own.
        printError(context, file + ": " + failureMessage(error));
        return exitUsage;
    }
    const auto found = result.hashes.find(checksum.algorithm);
    // A missing entry becomes an empty string, since end() must not be dereferenced.
    const std::string actual = found == result.hashes.end() ? std::string() : found->second;
    const std::string_view name = checksum.algorithm.rawValue();
    if (ChecksumListService::digestsMatch(actual, checksum.hash)) {
        context.out << "Match \u2014 " << name << ": " << actual << '\n';
        return exitSuccess;
    }
    // A mismatch is a completed check, so it goes to the normal output and has a status of its
    // own, apart from exitUsage.
    context.out << "Checksum mismatch (" << name << ")\nActual: " << actual << '\n';
    return exitNegative;
}

}  // namespace

const Command& verifyCommand() {
    static const Command command{
        .name = "verify",
        .synopsis = "[-a ALGORITHM] FILE CHECKSUM",
        .summary = "check one file against a digest or checksum line",
        .description =
            "Verifies FILE against a digest or a checksum line. The algorithm "
            "follows from the digest's length; a 64-character digest may be SHA-256 "
            "or BLAKE3 and then needs -a. Exit status 0 on a match, 1 on a mismatch, "
            "2 when the checksum is unusable or the file cannot be hashed.",
        .options = {{'a', "algorithm", "NAME", "the algorithm of CHECKSUM (md5, sha256, b3, ...)"}},
        .run = &runVerify,
    };
    return command;
}

}  // namespace orlinde::cli
