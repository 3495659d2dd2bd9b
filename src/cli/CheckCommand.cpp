#include <charconv>
#include <filesystem>
#include <optional>
#include <string>

#include "Cancellation.h"
#include "Commands.h"
#include "ProgressLine.h"
#include "checklist/ChecksumListLoading.h"
#include "checklist/ManifestVerification.h"
#include "export/ManifestService.h"

namespace orlinde::cli {
namespace {

constexpr const char* checkHelp =
    "Usage: orlinde-cli check [--root DIR] [--quiet] [--jobs N] LIST\n"
    "\n"
    "Verifies every entry of a checksum list (GNU, BSD-tag or SFV lines, UTF-8 or\n"
    "UTF-16) against the files inside DIR, by default the folder that holds LIST.\n"
    "Listed paths never reach outside DIR. Prints each entry with OK or FAILED and a\n"
    "summary on standard error.\n"
    "\n"
    "  --root DIR   the folder the listed paths are relative to\n"
    "  -q, --quiet  print only the entries that did not match\n"
    "  --jobs N     verify N files at once (1: one at a time); by default several\n"
    "               only where that cannot make a disk seek\n"
    "  -h, --help   show this help\n";

constexpr std::size_t warningsShown = 5;

// More readers than this only wait for one another.
constexpr std::size_t mostJobs = 64;

// The value of --jobs: a whole number from 1 to mostJobs; 0 when the option is absent.
std::size_t jobsOption(const std::optional<std::string>& value) {
    if (!value) {
        return 0;
    }
    std::size_t jobs = 0;
    const char* end = value->data() + value->size();
    const auto [stop, error] = std::from_chars(value->data(), end, jobs);
    if (value->empty() || error != std::errc() || stop != end || jobs == 0 || jobs > mostJobs) {
        throw UsageError("check: --jobs takes a number from 1 to " + std::to_string(mostJobs) +
                         ", not '" + *value + "'");
    }
    return jobs;
}

// As coreutils prints a checked name: escaped only when it holds a line break.
std::string printablePath(const QString& relativePath) {
    // The listed bytes, which need not be UTF-8.
    const std::string bytes = listedPathBytes(relativePath).value_or(relativePath.toStdString());
    const ManifestService::EscapedPath path =
        ManifestService::coreutilsEscaped(bytes, ManifestService::EscapeWhen::lineBreak);
    return path.escaped ? "\\" + path.text : path.text;
}

struct Tally {
    std::int64_t matched = 0;
    std::int64_t mismatched = 0;
    std::int64_t errors = 0;
};

void printSummary(CliContext& context, std::size_t entries, const Tally& tally,
                  const ChecksumManifestParseResult& list) {
    context.err << entries << " entries: " << tally.matched << " matched, " << tally.mismatched
                << " mismatched, " << tally.errors << " errors";
    if (list.unsupportedLineCount > 0) {
        context.err << "; " << list.unsupportedLineCount << " unsupported lines";
    }
    if (list.ignoredLineCount > 0) {
        context.err << "; " << list.ignoredLineCount << " comments/blank lines ignored";
    }
    context.err << '\n';
    if (list.unsupportedLineCount > 0) {
        for (std::size_t i = 0; i < list.warnings.size() && i < warningsShown; ++i) {
            context.err << "  " << list.warnings[i].toStdString() << '\n';
        }
    }
    context.err.flush();
}

}  // namespace

int runCheckCommand(std::span<const std::string> arguments, CliContext& context) {
    const ParsedArguments parsed = ArgumentParser("check")
                                       .valueOption(0, "root")
                                       .valueOption(0, "jobs")
                                       .flag('q', "quiet")
                                       .flag('h', "help")
                                       .parse(arguments);
    if (parsed.has("help")) {
        context.out << checkHelp;
        return exitSuccess;
    }
    if (parsed.positionals.size() != 1) {
        throw UsageError("check: expected one LIST");
    }
    const std::filesystem::path listPath(parsed.positionals.front());
    std::filesystem::path root = parsed.value("root").value_or(listPath.parent_path().native());
    if (root.empty()) {
        root = ".";
    }
    const bool quiet = parsed.has("quiet");
    const std::size_t jobs = jobsOption(parsed.value("jobs"));

    const ChecksumManifestParseResult list =
        ChecksumManifestService::load(listPath, context.stopToken);
    Tally tally;
    ProgressLine progress(context, "Verifying");
    ChecksumManifestService::ManifestVerificationObserver observer;
    observer.progress = [&](double fraction) { progress.update(fraction); };
    observer.groupFinished = [&](const ChecksumManifestService::ManifestGroupResult& group) {
        progress.clear();
        tally.matched += group.matched;
        tally.mismatched += group.mismatched;
        tally.errors += group.failed;
        for (const auto& verdict : group.verdicts) {
            using Kind = ManifestJobState::Kind;
            if (quiet && verdict.state.kind == Kind::match) {
                continue;
            }
            context.out << printablePath(verdict.entry.relativePath);
            switch (verdict.state.kind) {
                case Kind::match:
                    context.out << ": OK\n";
                    break;
                case Kind::mismatch:
                    context.out << ": FAILED\n";
                    break;
                default:
                    context.out << ": FAILED (" << verdict.state.text.toStdString() << ")\n";
            }
        }
        // Beside a progress line the verdicts must show as they come; otherwise they are
        // written in blocks rather than with a system call per file.
        if (context.errIsTerminal) {
            context.out.flush();
        }
    };

    int status = exitSuccess;
    if (!list.entries.empty()) {
        try {
            ChecksumManifestService::verifyEntries(list.entries, root, observer, context.stopToken,
                                                   {jobs});
        } catch (const ManifestPathError& error) {
            if (error.code() == ManifestPathError::Code::invalidRoot) {
                throw;  // nothing was verified: the run could not start
            }
            printError(context, error.what());  // the root changed: the run ended early
            status = exitNegative;
        }
    }
    progress.clear();
    context.out.flush();
    printSummary(context, list.entries.size(), tally, list);
    const bool allMatched =
        !list.entries.empty() && tally.matched == static_cast<std::int64_t>(list.entries.size());
    return allMatched && status == exitSuccess ? exitSuccess : exitNegative;
}

}  // namespace orlinde::cli
