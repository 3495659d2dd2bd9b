#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Cancellation.h"
#include "Commands.h"
#include "OutputPacing.h"
#include "ProgressLine.h"
#include "checklist/ChecksumListLoading.h"
#include "checklist/CompactChecksumList.h"
#include "checklist/ManifestVerification.h"
#include "checklist/UnlistedFiles.h"
#include "export/ManifestService.h"
#include "export/VerificationReport.h"
#include "io/OwnDescriptors.h"
#include "io/SystemError.h"

namespace orlinde::cli {
namespace {

constexpr const char* checkHelp =
    "Usage: orlinde-cli check [--root DIR] [--quiet | --status] [--strict] [--warn]\n"
    "                         [-a ALGORITHM] [--ignore-missing] [--unlisted] [--absolute]\n"
    "                         [--report FILE] [--jobs N] LIST...\n"
    "\n"
    "Verifies every entry of a checksum list (GNU, BSD-tag or SFV lines, or a\n"
    "hashdeep list, UTF-8 or UTF-16) against the files inside DIR, by default the\n"
    "folder that holds LIST. Listed paths never reach outside DIR. Prints each entry\n"
    "with OK, FAILED (mismatch) or FAILED (reason), the algorithm after the path\n"
    "where a path has several, and a summary on standard error. LIST may be - for\n"
    "standard input, a FIFO or a process substitution; DIR is then by default the\n"
    "current folder. Several LISTs are verified one after another, each in its own\n"
    "folder and with its own summary. Exit status 0 when every entry matched, 1 when\n"
    "any did not, a file is unlisted or the list has no usable entry, 2 when a list,\n"
    "DIR or the report cannot be used; with several LISTs, the worst of them.\n"
    "\n"
    "  --root DIR            the folder the listed paths are relative to\n"
    "  -q, --quiet           print only the entries that did not match\n"
    "  --status              print no verdicts and no summary: the exit status tells\n"
    "                        (errors that stop a list are still printed)\n"
    "  --strict              a line that is no checksum line makes the run fail\n"
    "  -w, --warn            name every line that is no checksum line (by default,\n"
    "                        the first few)\n"
    "  -a, --algorithm NAME  the algorithm of 64-digit lines (sha256 or blake3)\n"
    "                        where the list's name does not give it\n"
    "  --ignore-missing      neither print nor count entries whose file is not there\n"
    "  --unlisted            afterwards, print every file inside DIR that no entry\n"
    "                        names as NOT LISTED (LIST itself excepted); any makes\n"
    "                        the exit status 1\n"
    "  --absolute            accept absolute paths that lie inside DIR (as hashdeep\n"
    "                        writes them); every other rule stays\n"
    "  --report FILE         also write every entry's verdict (and the unlisted\n"
    "                        files) to FILE, as CSV or JSON by its extension; with\n"
    "                        one LIST only\n"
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

// "1 error", "2 errors".
std::string counted(std::int64_t count, const char* one, const char* several) {
    return std::to_string(count) + ' ' + (count == 1 ? one : several);
}

// What the options ask of every list.
struct CheckSettings {
    std::optional<std::filesystem::path> root;
    bool quiet = false;
    bool statusOnly = false;
    bool strict = false;
    bool warnEvery = false;
    bool ignoreMissing = false;
    bool findUnlisted = false;
    bool absolutePaths = false;
    std::optional<HashAlgorithm> chosen;
    std::optional<std::filesystem::path> reportPath;
    std::optional<VerificationReport::Format> reportFormat;
    std::size_t jobs = 0;
    bool severalLists = false;  // then each summary names its list
};

// One LIST as given: "-" is standard input.
struct ListSource {
    std::filesystem::path location;  // empty for standard input
    std::string name;                // as messages name it

    bool isStandardInput() const { return location.empty(); }
};

void printSummary(CliContext& context, const CheckSettings& settings, const ListSource& source,
                  std::size_t entries, const Tally& tally,
                  const ChecksumManifestParseResult& list) {
    // Built whole and written at once: standard error is unbuffered, and a summary written
    // piece by piece could be split by another program's output to the same terminal or log.
    std::ostringstream summary;
    if (settings.severalLists) {
        summary << source.name << ": ";
    }
    summary << counted(static_cast<std::int64_t>(entries), "entry", "entries") << ": "
            << tally.matched << " matched, " << tally.mismatched << " mismatched, "
            << counted(tally.errors, "error", "errors");
    if (list.unsupportedLineCount > 0) {
        summary << "; "
                << counted(list.unsupportedLineCount, "unsupported line", "unsupported lines");
    }
    if (list.ignoredLineCount > 0) {
        summary << "; "
                << counted(list.ignoredLineCount, "comment/blank line", "comments/blank lines")
                << " ignored";
    }
    if (tally.missingIgnored > 0) {
        summary << "; " << tally.missingIgnored << " missing ignored";
    }
    if (tally.unlisted > 0) {
        summary << "; " << counted(tally.unlisted, "unlisted file", "unlisted files");
    }
    summary << '\n';
    // With --warn every one was named as the list was read.
    if (list.unsupportedLineCount > 0 && !settings.warnEvery) {
        for (std::size_t i = 0; i < list.warnings.size() && i < warningsShown; ++i) {
            summary << "  " << list.warnings[i].toStdString() << '\n';
        }
    }
    if (list.ambiguousDigestLineCount > 0) {
        summary << "  " << list.ambiguousDigestLineCount
                << (list.ambiguousDigestLineCount == 1 ? " line" : " lines")
                << " with a 64-digit digest: choose with -a sha256 or -a blake3\n";
    }
    if (list.signatureArmourLineCount > 0) {
        summary << "  " << source.name << ": clear-signed; the signature was not checked\n";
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

// Of the list: standard input's file, or the file the location names.
std::optional<FileIdentity> listIdentityOf(const ListSource& source) {
    return source.isStandardInput() ? identityOf(STDIN_FILENO) : identityOf(source.location);
}

bool isStream(const ListSource& source) {
    struct stat status {};
    return source.isStandardInput() || ownDescriptorNamedBy(source.location) ||
           (::stat(source.location.c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
}

ChecksumManifestParseResult loadList(CliContext& context, const CheckSettings& settings,
                                     const ListSource& source,
                                     ChecksumManifestService::CompactChecksumList& entries) {
    ChecksumManifestService::ListReadOptions options;
    // The entries packed, for a list of any length; the result keeps the counts and warnings.
    options.entryTaken = [&entries](ChecksumManifestEntry&& entry) { entries.append(entry); };
    options.stopToken = context.stopToken;
    options.ambiguousDigestAlgorithm = settings.chosen;
    if (settings.warnEvery && !settings.statusOnly) {
        options.unsupportedLine = [&](const QString& warning) {
            printError(context, source.name + ": " + warning.toStdString());
        };
    }
    if (!source.isStandardInput()) {
        return ChecksumManifestService::loadFileOrStream(source.location, options);
    }
    return ChecksumManifestService::loadStream(
        [&context](std::span<std::uint8_t> buffer) {
            context.in.read(reinterpret_cast<char*>(buffer.data()),
                            static_cast<std::streamsize>(buffer.size()));
            if (context.in.bad()) {
                throw SystemError(EIO);
            }
            return static_cast<std::size_t>(context.in.gcount());
        },
        {}, options);
}

// Verifies one list; returns its exit status.
int checkList(CliContext& context, const CheckSettings& settings, const ListSource& source) {
    // A list read from a stream (standard input, a descriptor of this program, a FIFO) has no
    // folder of its own: its paths are taken from the current folder, as a shell user expects.
    std::filesystem::path root;
    if (settings.root) {
        root = *settings.root;
    } else if (!isStream(source)) {
        root = source.location.parent_path();
    }
    if (root.empty()) {
        root = ".";
    }
    const bool printVerdicts = !settings.statusOnly;

    ChecksumManifestService::CompactChecksumList entries;
    ChecksumManifestParseResult list;
    try {
        list = loadList(context, settings, source, entries);
        entries.finish();
    } catch (const CancellationError&) {
        throw;
    } catch (const OutputWriteError&) {
        throw;
    } catch (const std::exception& error) {
        printError(context, source.name + ": " + failureMessage(error));
        return exitUsage;
    }
    Tally tally;
    // For the report: every entry's verdict by its place in the list.
    std::vector<ManifestJobState> verdicts(settings.reportPath ? entries.entryCount() : 0);
    std::vector<std::size_t> positions;
    // A report that would replace one of the listed files is refused, and one inside the root
    // is none of its unlisted files.
    const std::optional<FileIdentity> reportIdentity =
        settings.reportPath ? identityOf(*settings.reportPath) : std::nullopt;
    bool reportIsListed = false;
    ProgressLine progress(context, "Verifying");
    // Of one group, and the bytes of one path: reused from group to group.
    std::string lines;
    std::string pathBytes;
    ChecksumManifestService::ManifestVerificationObserver observer;
    // Verdicts are written in blocks rather than with a system call per file, but never held
    // back for long: a long file's reading passes on the verdicts made before it.
    OutputPacing pacing([&context] { context.out.flush(); });
    observer.progress = [&](double fraction) {
        progress.update(fraction);
        pacing.due();
    };
    if (reportIdentity) {
        observer.fileResolved = [&](const std::filesystem::path& location) {
            reportIsListed = reportIsListed || identityOf(location) == reportIdentity;
        };
    }
    observer.groupFinished = [&](const ChecksumManifestService::ManifestGroupResult& group) {
        progress.clear();
        tally.matched += group.matched;
        tally.mismatched += group.mismatched;
        // One path listed for several algorithms names the algorithm on each of its lines.
        AlgorithmSet algorithms;
        for (const auto& verdict : group.verdicts) {
            algorithms.insert(verdict.entry.algorithm);
        }
        if (settings.reportPath) {
            entries.positionsOf(group.index, positions);
            for (std::size_t i = 0; i < positions.size() && i < group.verdicts.size(); ++i) {
                verdicts[positions[i]] = group.verdicts[i].state;
            }
        }
        for (const auto& verdict : group.verdicts) {
            using Kind = ManifestJobState::Kind;
            if (verdict.state.kind == Kind::failed) {
                if (verdict.state.missing && settings.ignoreMissing) {
                    ++tally.missingIgnored;
                    continue;
                }
                ++tally.errors;
            }
            if (!printVerdicts || (settings.quiet && verdict.state.kind == Kind::match)) {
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
        pacing.added();
        // Beside a progress line the verdicts must show as they come.
        if (context.errIsTerminal) {
            pacing.now();
        }
    };

    int status = exitSuccess;
    if (entries.entryCount() > 0) {
        try {
            ChecksumManifestService::verifyGroups(entries, root, observer, context.stopToken,
                                                  {settings.jobs, nullptr, settings.absolutePaths});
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
    if (settings.findUnlisted && entries.entryCount() > 0 && status == exitSuccess) {
        try {
            std::vector<ChecksumManifestEntry> listed;
            listed.reserve(entries.entryCount());
            entries.forEachEntry(
                [&](std::size_t, const ChecksumManifestEntry& entry) { listed.push_back(entry); });
            ChecksumManifestService::UnlistedFiles unlisted =
                ChecksumManifestService::findUnlistedFiles(
                    listed, root, source.location, context.stopToken, settings.absolutePaths);
            if (reportIdentity) {
                std::erase_if(unlisted.paths, [&](const std::string& path) {
                    return identityOf(root / path) == reportIdentity;
                });
            }
            std::string line;
            for (const std::string& path : unlisted.paths) {
                if (!printVerdicts) {
                    break;
                }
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
    const auto summarize = [&] {
        if (printVerdicts) {
            printSummary(context, settings, source, entries.entryCount(), tally, list);
        }
    };
    if (reportIsListed) {
        summarize();
        printError(context, settings.reportPath->native() +
                                ": is one of the listed files; the report would replace it");
        return exitUsage;
    }
    if (settings.reportPath) {
        report.entries.reserve(entries.entryCount());
        entries.forEachEntry([&](std::size_t position, const ChecksumManifestEntry& entry) {
            report.entries.push_back({entry, verdicts[position]});
        });
        try {
            VerificationReport::write(report, *settings.reportFormat, *settings.reportPath,
                                      context.stopToken);
        } catch (const CancellationError&) {
            throw;
        } catch (const OutputWriteError&) {
            throw;
        } catch (const std::exception& error) {
            rethrowBrokenPipe(error);
            summarize();
            printError(context, settings.reportPath->native() + ": " + failureMessage(error));
            return exitUsage;
        }
    }
    summarize();
    if (entries.entryCount() == 0) {
        printError(context, source.name + ": no checksum lines found");
        return exitNegative;
    }
    const std::int64_t verified = tally.matched + tally.mismatched + tally.errors;
    if (verified == 0 && status == exitSuccess) {
        // As coreutils: under --status the exit status alone says it.
        if (printVerdicts) {
            printError(context, source.name + ": no file was verified");
        }
        return exitNegative;
    }
    const bool allMatched = tally.matched == verified && tally.unlisted == 0;
    const bool strictFailure = settings.strict && list.unsupportedLineCount > 0;
    return allMatched && !strictFailure && status == exitSuccess ? exitSuccess : exitNegative;
}

}  // namespace

int runCheckCommand(std::span<const std::string> arguments, CliContext& context) {
    const ParsedArguments parsed = ArgumentParser("check")
                                       .valueOption(0, "root")
                                       .valueOption('a', "algorithm")
                                       .valueOption(0, "report")
                                       .valueOption(0, "jobs")
                                       .flag('q', "quiet")
                                       .flag(0, "status")
                                       .flag(0, "strict")
                                       .flag('w', "warn")
                                       .flag(0, "ignore-missing")
                                       .flag(0, "unlisted")
                                       .flag(0, "absolute")
                                       .flag('h', "help")
                                       .parse(arguments);
    if (parsed.has("help")) {
        context.out << checkHelp;
        return exitSuccess;
    }
    if (parsed.positionals.empty()) {
        throw UsageError("check: expected a LIST");
    }
    std::vector<ListSource> sources;
    for (const std::string& argument : parsed.positionals) {
        if (argument.empty()) {
            throw UsageError("check: LIST is empty");
        }
        if (argument == "-") {
            sources.push_back({{}, "standard input"});
        } else {
            sources.push_back({argument, argument});
        }
    }
    CheckSettings settings;
    if (const auto root = parsed.value("root")) {
        settings.root = *root;
    }
    settings.quiet = parsed.has("quiet");
    settings.statusOnly = parsed.has("status");
    settings.strict = parsed.has("strict");
    settings.warnEvery = parsed.has("warn");
    settings.ignoreMissing = parsed.has("ignore-missing");
    settings.findUnlisted = parsed.has("unlisted");
    settings.absolutePaths = parsed.has("absolute");
    settings.chosen = chosenAlgorithm(parsed);
    settings.severalLists = sources.size() > 1;
    if (const auto report = parsed.value("report")) {
        settings.reportPath = *report;
        settings.reportFormat = VerificationReport::formatForFileName(*settings.reportPath);
        if (!settings.reportFormat) {
            throw UsageError("check: the report's name must end in .csv or .json");
        }
        if (settings.severalLists) {
            throw UsageError("check: --report takes one LIST");
        }
    }
    settings.jobs = jobsOption(parsed.value("jobs"));
    if (settings.reportPath && identityOf(*settings.reportPath) &&
        identityOf(*settings.reportPath) == listIdentityOf(sources.front())) {
        printError(context, settings.reportPath->native() +
                                ": is the checksum list itself; the report would replace it");
        return exitUsage;
    }

    int worst = exitSuccess;
    for (const ListSource& source : sources) {
        worst = std::max(worst, checkList(context, settings, source));
    }
    return worst;
}

}  // namespace orlinde::cli
