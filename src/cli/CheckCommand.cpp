#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "Cancellation.h"
#include "Commands.h"
#include "ProgressLine.h"
#include "checklist/ChecksumListLoading.h"
#include "checklist/CompactChecksumList.h"
#include "checklist/ManifestVerification.h"
#include "checklist/UnlistedFiles.h"
#include "export/ManifestService.h"
#include "export/VerificationReport.h"
#include "io/SystemError.h"

namespace orlinde::cli {
namespace {

constexpr const char* checkHelp =
    "Usage: orlinde-cli check [--root DIR] [--quiet] [-a ALGORITHM] [--ignore-missing]\n"
    "                         [--unlisted] [--report FILE] [--jobs N] LIST\n"
    "\n"
    "Verifies every entry of a checksum list (GNU, BSD-tag or SFV lines, or a\n"
    "hashdeep list, UTF-8 or UTF-16) against the files inside DIR, by default the\n"
    "folder that holds LIST. Listed paths never reach outside DIR. Prints each entry\n"
    "with OK, FAILED (mismatch) or FAILED (reason), the algorithm after the path\n"
    "where a path has several, and a summary on standard error. Exit status 0 when\n"
    "every entry matched, 1 when any did not, a file is unlisted or the list has no\n"
    "usable entry, 2 when the list, DIR or the report cannot be used.\n"
    "\n"
    "  --root DIR            the folder the listed paths are relative to\n"
    "  -q, --quiet           print only the entries that did not match\n"
    "  -a, --algorithm NAME  the algorithm of 64-digit lines (sha256 or blake3)\n"
    "                        where the list's name does not give it\n"
    "  --ignore-missing      neither print nor count entries whose file is not there\n"
    "  --unlisted            afterwards, print every file inside DIR that no entry\n"
    "                        names as NOT LISTED (LIST itself excepted); any makes\n"
    "                        the exit status 1\n"
    "  --report FILE         also write every entry's verdict (and the unlisted\n"
    "                        files) to FILE, as CSV or JSON by its extension\n"
    "  --jobs N              verify N files at once (1: one at a time); by default\n"
    "                        several only where that cannot make a disk seek\n"
    "  -h, --help            show this help\n";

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
void appendPrintablePath(std::string& line, std::string_view bytes) {
    constexpr auto when = ManifestService::EscapeWhen::lineBreak;
    if (!ManifestService::needsCoreutilsEscaping(bytes, when)) {
        line += bytes;
        return;
    }
    line += '\\';
    line += ManifestService::coreutilsEscaped(bytes, when).text;
}

// bytes: reused from path to path.
void appendPrintablePath(std::string& line, const QString& relativePath, std::string& bytes) {
    // The listed bytes, which need not be UTF-8; a text without a byte form is shown as Qt
    // encodes it.
    bytes.clear();
    if (appendListedPathBytes(relativePath, bytes)) {
        appendPrintablePath(line, bytes);
    } else {
        appendPrintablePath(line, relativePath.toStdString());
    }
}

std::string pathText(const std::filesystem::path& path) {
    return path.empty() ? std::string(".") : path.native();
}

struct Tally {
    std::int64_t matched = 0;
    std::int64_t mismatched = 0;
    std::int64_t errors = 0;
    std::int64_t missingIgnored = 0;
    std::int64_t unlisted = 0;
};

void printSummary(CliContext& context, std::size_t entries, const Tally& tally,
                  const ChecksumManifestParseResult& list) {
    // Built whole and written at once: standard error is unbuffered, and a summary written
    // piece by piece could be split by another program's output to the same terminal or log.
    std::ostringstream summary;
    summary << entries << (entries == 1 ? " entry: " : " entries: ") << tally.matched
            << " matched, " << tally.mismatched << " mismatched, " << tally.errors << " errors";
    if (list.unsupportedLineCount > 0) {
        summary << "; " << list.unsupportedLineCount << " unsupported lines";
    }
    if (list.ignoredLineCount > 0) {
        summary << "; " << list.ignoredLineCount << " comments/blank lines ignored";
    }
    if (tally.missingIgnored > 0) {
        summary << "; " << tally.missingIgnored << " missing ignored";
    }
    if (tally.unlisted > 0) {
        summary << "; " << tally.unlisted << " unlisted files";
    }
    summary << '\n';
    if (list.unsupportedLineCount > 0) {
        for (std::size_t i = 0; i < list.warnings.size() && i < warningsShown; ++i) {
            summary << "  " << list.warnings[i].toStdString() << '\n';
        }
    }
    if (list.ambiguousDigestLineCount > 0) {
        summary << "  " << list.ambiguousDigestLineCount
                << (list.ambiguousDigestLineCount == 1 ? " line" : " lines")
                << " with a 64-digit digest: choose with -a sha256 or -a blake3\n";
    }
    context.err << summary.str();
    context.err.flush();
}

std::optional<HashAlgorithm> chosenAlgorithm(const ParsedArguments& parsed) {
    const auto name = parsed.value("algorithm");
    if (!name) {
        return std::nullopt;
    }
    const AlgorithmSet chosen = parseAlgorithmList(*name);
    if (chosen.size() != 1) {
        throw UsageError("check: -a takes one algorithm");
    }
    return *chosen.begin();
}

}  // namespace

int runCheckCommand(std::span<const std::string> arguments, CliContext& context) {
    const ParsedArguments parsed = ArgumentParser("check")
                                       .valueOption(0, "root")
                                       .valueOption('a', "algorithm")
                                       .valueOption(0, "report")
                                       .valueOption(0, "jobs")
                                       .flag('q', "quiet")
                                       .flag(0, "ignore-missing")
                                       .flag(0, "unlisted")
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
    if (listPath.empty()) {
        throw UsageError("check: LIST is empty");
    }
    std::filesystem::path root = parsed.value("root").value_or(listPath.parent_path().native());
    if (root.empty()) {
        root = ".";
    }
    const bool quiet = parsed.has("quiet");
    const bool ignoreMissing = parsed.has("ignore-missing");
    const bool findUnlisted = parsed.has("unlisted");
    const std::optional<HashAlgorithm> chosen = chosenAlgorithm(parsed);
    const std::optional<std::filesystem::path> reportPath = parsed.value("report");
    std::optional<VerificationReport::Format> reportFormat;
    if (reportPath) {
        reportFormat = VerificationReport::formatForFileName(*reportPath);
        if (!reportFormat) {
            throw UsageError("check: the report's name must end in .csv or .json");
        }
    }
    const std::size_t jobs = jobsOption(parsed.value("jobs"));

    // The entries packed, for a list of any length; the result keeps the counts and warnings.
    ChecksumManifestService::CompactChecksumList entries;
    ChecksumManifestParseResult list;
    try {
        list = ChecksumManifestService::loadEach(
            listPath, [&](ChecksumManifestEntry&& entry) { entries.append(entry); },
            context.stopToken, {}, chosen);
        entries.finish();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        printError(context, listPath.native() + ": " + error.what());
        return exitUsage;
    }
    Tally tally;
    // For the report: every entry's verdict by its place in the list.
    std::vector<ManifestJobState> verdicts(reportPath ? entries.entryCount() : 0);
    std::vector<std::size_t> positions;
    ProgressLine progress(context, "Verifying");
    // Of one group, and the bytes of one path: reused from group to group.
    std::string lines;
    std::string pathBytes;
    ChecksumManifestService::ManifestVerificationObserver observer;
    observer.progress = [&](double fraction) { progress.update(fraction); };
    observer.groupFinished = [&](const ChecksumManifestService::ManifestGroupResult& group) {
        progress.clear();
        tally.matched += group.matched;
        tally.mismatched += group.mismatched;
        // One path listed for several algorithms names the algorithm on each of its lines.
        AlgorithmSet algorithms;
        for (const auto& verdict : group.verdicts) {
            algorithms.insert(verdict.entry.algorithm);
        }
        if (reportPath) {
            entries.positionsOf(group.index, positions);
            for (std::size_t i = 0; i < positions.size() && i < group.verdicts.size(); ++i) {
                verdicts[positions[i]] = group.verdicts[i].state;
            }
        }
        for (const auto& verdict : group.verdicts) {
            using Kind = ManifestJobState::Kind;
            if (verdict.state.kind == Kind::failed) {
                if (verdict.state.missing && ignoreMissing) {
                    ++tally.missingIgnored;
                    continue;
                }
                ++tally.errors;
            }
            if (quiet && verdict.state.kind == Kind::match) {
                continue;
            }
            appendPrintablePath(lines, verdict.entry.relativePath, pathBytes);
            if (algorithms.size() > 1) {
                lines += " (";
                lines += verdict.entry.algorithm.rawValue();
                lines += ')';
            }
            switch (verdict.state.kind) {
                case Kind::match:
                    lines += ": OK\n";
                    break;
                case Kind::mismatch:
                    lines += ": FAILED\n";
                    break;
                default:
                    lines += ": FAILED (";
                    lines += verdict.state.text.toStdString();
                    lines += ")\n";
            }
        }
        context.out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        lines.clear();
        // Beside a progress line the verdicts must show as they come; otherwise they are
        // written in blocks rather than with a system call per file.
        if (context.errIsTerminal) {
            context.out.flush();
        }
    };

    int status = exitSuccess;
    if (entries.entryCount() > 0) {
        try {
            ChecksumManifestService::verifyGroups(entries, root, observer, context.stopToken,
                                                  {jobs});
        } catch (const ManifestPathError& error) {
            if (error.code() == ManifestPathError::Code::invalidRoot) {
                // nothing was verified: the run could not start
                printError(context, pathText(root) + ": " + error.what());
                return exitUsage;
            }
            printError(context, pathText(root) + ": " + error.what());  // the run ended early
            status = exitNegative;
        }
    }
    progress.clear();
    VerificationReport::Report report;
    if (findUnlisted && entries.entryCount() > 0 && status == exitSuccess) {
        try {
            std::vector<ChecksumManifestEntry> listed;
            listed.reserve(entries.entryCount());
            entries.forEachEntry(
                [&](std::size_t, const ChecksumManifestEntry& entry) { listed.push_back(entry); });
            ChecksumManifestService::UnlistedFiles unlisted =
                ChecksumManifestService::findUnlistedFiles(listed, root, listPath,
                                                           context.stopToken);
            std::string line;
            for (const std::string& path : unlisted.paths) {
                line.clear();
                appendPrintablePath(line, path);
                line += ": NOT LISTED\n";
                context.out.write(line.data(), static_cast<std::streamsize>(line.size()));
            }
            // A folder that could not be read may hold unlisted files: the answer is not whole.
            if (!unlisted.walk.unreadableFolders.empty()) {
                context.out.flush();
                for (const FolderWalk::UnreadableFolder& folder : unlisted.walk.unreadableFolders) {
                    printError(context,
                               (root / folder.path.lexically_relative(unlisted.walked)).native() +
                                   ": " + folder.message);
                }
                status = exitNegative;
            }
            tally.unlisted = static_cast<std::int64_t>(unlisted.paths.size());
            report.unlistedPaths = std::move(unlisted.paths);
        } catch (const ManifestPathError&) {
            // It was there for the verification just now.
            context.out.flush();
            printError(context, pathText(root) + ": " +
                                    ManifestPathError::message(
                                        ManifestPathError::Code::rootChangedDuringVerification));
            return exitUsage;
        }
    }
    context.out.flush();
    if (reportPath) {
        report.entries.reserve(entries.entryCount());
        entries.forEachEntry([&](std::size_t position, const ChecksumManifestEntry& entry) {
            report.entries.push_back({entry, verdicts[position]});
        });
        try {
            VerificationReport::write(report, *reportFormat, *reportPath, context.stopToken);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            printSummary(context, entries.entryCount(), tally, list);
            printError(context, reportPath->native() + ": " + error.what());
            return exitUsage;
        }
    }
    printSummary(context, entries.entryCount(), tally, list);
    if (entries.entryCount() == 0) {
        printError(context, listPath.native() + ": no checksum lines found");
        return exitNegative;
    }
    const std::int64_t verified = tally.matched + tally.mismatched + tally.errors;
    if (verified == 0 && status == exitSuccess) {
        printError(context, listPath.native() + ": no file was verified");
        return exitNegative;
    }
    const bool allMatched = tally.matched == verified && tally.unlisted == 0;
    return allMatched && status == exitSuccess ? exitSuccess : exitNegative;
}

}  // namespace orlinde::cli
