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
#include "checksumlist/ChecksumListLoading.h"
#include "checksumlist/CompactChecksumList.h"
#include "checksumlist/ListVerification.h"
#include "checksumlist/UnlistedFiles.h"
#include "export/ListExport.h"
#include "export/VerificationReport.h"
#include "io/OwnDescriptors.h"
#include "io/SystemError.h"

namespace orlinde::cli {
namespace {

// Caps only the warning lines under the summary; the number of unsupported lines printed above
// them stays the full one.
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
    // from_chars skips no blanks and takes no sign for an unsigned type, so "+4" and "-1" fail at
    // once, while "4x" leaves stop short of end. "0" and "65" parse but lie outside the range, and
    // a number too large for size_t comes back as an error.
    if (value->empty() || error != std::errc() || stop != end || jobs == 0 || jobs > mostJobs) {
        throw UsageError("check: --jobs takes a number from 1 to " + std::to_string(mostJobs) +
                         ", not '" + *value + "'");
    }
    return jobs;
}

// As coreutils prints a checked name: escaped only when it holds a line break.
void appendPrintablePath(std::string& line, std::string_view bytes) {
    constexpr auto when = ListExport::EscapeWhen::lineBreak;
    if (!ListExport::needsCoreutilsEscaping(bytes, when)) {
        line += bytes;
        return;
    }
    line += '\\';
    line += ListExport::coreutilsEscaped(bytes, when).text;
}

std::string pathText(const std::filesystem::path& path) {
    return path.empty() ? std::string(".") : path.native();
}

// matched, mismatched and errors add up to the entries that were verified. A missing file under
// --ignore-missing goes into missingIgnored instead of errors, and unlisted counts files on disk,
// not entries, so both stand outside that sum.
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
                  std::size_t entries, const Tally& tally, const ChecksumListParseResult& list) {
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
            summary << "  " << list.warnings[i] << '\n';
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

// The list parser also accepts "all" or "sha256,blake3", so the size check is what holds -a to one
// algorithm. nullopt means that -a was not given.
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

ChecksumListParseResult loadList(CliContext& context, const CheckSettings& settings,
                                 const ListSource& source,
                                 ChecksumListService::CompactChecksumList& entries) {
    ChecksumListService::ListReadOptions options;
    // The entries packed, for a list of any length; the result keeps the counts and warnings.
    options.entryTaken = [&entries](ChecksumListEntry&& entry) { entries.append(entry); };
    options.stopToken = context.stopToken;
    options.ambiguousDigestAlgorithm = settings.chosen;
    if (settings.warnEvery && !settings.statusOnly) {
        options.unsupportedLine = [&](const std::string& warning) {
            printError(context, source.name + ": " + warning);
        };
    }
    if (!source.isStandardInput()) {
        return ChecksumListService::loadFileOrStream(source.location, options);
    }
    return ChecksumListService::loadStream(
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

// Where a list's paths are taken from: --root, else the list's folder. A list read from a
// stream (standard input, a descriptor of this program, a FIFO) has no folder of its own: its
// paths are taken from the current folder, as a shell user expects.
std::filesystem::path rootOf(const CheckSettings& settings, const ListSource& source) {
    std::filesystem::path root;
    if (settings.root) {
        root = *settings.root;
    } else if (!isStream(source)) {
        root = source.location.parent_path();
    }
    return root.empty() ? std::filesystem::path(".") : root;
}

// One LIST checked: loaded, verified with each verdict printed as its group finishes, its
// unlisted files found, then reported and summed up.
class ListCheck {
public:
    ListCheck(CliContext& context, const CheckSettings& settings, const ListSource& source)
        : context_(context),
          settings_(settings),
          source_(source),
          root_(rootOf(settings, source)),
          printVerdicts_(!settings.statusOnly) {}

    // The list's exit status.
    int run() {
        if (!load()) {
            return exitUsage;
        }
        verdicts_.resize(settings_.reportPath ? entries_.entryCount() : 0);
        // A report that would replace one of the listed files is refused, and one inside the
        // root is none of its unlisted files.
        reportIdentity_ = settings_.reportPath ? identityOf(*settings_.reportPath) : std::nullopt;
        if (entries_.entryCount() > 0) {
            if (const std::optional<int> failed = verify()) {
                return *failed;
            }
        }
        if (settings_.findUnlisted && entries_.entryCount() > 0 && status_ == exitSuccess) {
            if (const std::optional<int> failed = listUnlisted()) {
                return *failed;
            }
        }
        context_.out.flush();
        return finish();
    }

private:
    // False when the list could not be read; that is reported.
    bool load() {
        try {
            list_ = loadList(context_, settings_, source_, entries_);
            entries_.finish();
        } catch (const CancellationError&) {
            throw;
        } catch (const OutputWriteError&) {
            throw;
        } catch (const std::exception& error) {
            printError(context_, source_.name + ": " + failureMessage(error));
            return false;
        }
        return true;
    }

    // The exit status when the run could not start; a run that ended early is reported and
    // leaves its mark in status_.
    std::optional<int> verify() {
        ProgressLine progress(context_, "Verifying");
        // Verdicts are written in blocks rather than with a system call per file, but never
        // held back for long: a long file's reading passes on the verdicts made before it.
        OutputPacing pacing([this] { context_.out.flush(); });
        ChecksumListService::ListVerificationObserver observer;
        observer.progress = [&](double fraction) {
            progress.update(fraction);
            pacing.due();
        };
        if (reportIdentity_) {
            observer.fileResolved = [this](const std::filesystem::path& location) {
                reportIsListed_ = reportIsListed_ || identityOf(location) == reportIdentity_;
            };
        }
        observer.groupFinished = [&](const ChecksumListService::ListGroupResult& group) {
            progress.clear();
            take(group);
            context_.out.write(lines_.data(), static_cast<std::streamsize>(lines_.size()));
            lines_.clear();
            pacing.added();
            // Beside a progress line the verdicts must show as they come.
            if (context_.errIsTerminal) {
                pacing.now();
            }
        };
        try {
            ChecksumListService::verifyGroups(entries_, root_, observer, context_.stopToken,
                                              {settings_.jobs, nullptr, settings_.absolutePaths});
        } catch (const ListedPathError& error) {
            printError(context_, pathText(root_) + ": " + error.what());
            if (error.code() == ListedPathError::Code::invalidRoot) {
                return exitUsage;  // nothing was verified: the run could not start
            }
            status_ = exitNegative;  // the run ended early
        }
        progress.clear();
        return std::nullopt;
    }

    // A finished group: counted, kept for the report, and its verdict lines added to lines_.
    void take(const ChecksumListService::ListGroupResult& group) {
        tally_.matched += group.matched;
        tally_.mismatched += group.mismatched;
        // One path listed for several algorithms names the algorithm on each of its lines.
        AlgorithmSet algorithms;
        for (const auto& verdict : group.verdicts) {
            algorithms.insert(verdict.entry.algorithm);
        }
        if (settings_.reportPath) {
            entries_.positionsOf(group.index, positions_);
            for (std::size_t i = 0; i < positions_.size() && i < group.verdicts.size(); ++i) {
                verdicts_[positions_[i]] = group.verdicts[i].state;
            }
        }
        for (const auto& verdict : group.verdicts) {
            using Kind = ListEntryState::Kind;
            if (verdict.state.kind == Kind::failed) {
                if (verdict.state.missing && settings_.ignoreMissing) {
                    ++tally_.missingIgnored;
                    continue;
                }
                ++tally_.errors;
            }
            if (!printVerdicts_ || (settings_.quiet && verdict.state.kind == Kind::match)) {
                continue;
            }
            // The listed bytes, which need not be UTF-8.
            appendPrintablePath(lines_, verdict.entry.relativePath);
            if (algorithms.size() > 1) {
                lines_ += " (";
                lines_ += verdict.entry.algorithm.rawValue();
                lines_ += ')';
            }
            switch (verdict.state.kind) {
                case Kind::match:
                    lines_ += ": OK\n";
                    break;
                case Kind::mismatch:
                    lines_ += ": FAILED\n";
                    break;
                default:
                    lines_ += ": FAILED (";
                    lines_ += verdict.state.text;
                    lines_ += ")\n";
            }
        }
    }

    // Prints the files inside the root that no entry names; the exit status when the root
    // went away meanwhile.
    std::optional<int> listUnlisted() {
        try {
            std::vector<ChecksumListEntry> listed;
            listed.reserve(entries_.entryCount());
            entries_.forEachEntry(
                [&](std::size_t, const ChecksumListEntry& entry) { listed.push_back(entry); });
            ChecksumListService::UnlistedFiles unlisted = ChecksumListService::findUnlistedFiles(
                listed, root_, source_.location, context_.stopToken, settings_.absolutePaths);
            if (reportIdentity_) {
                std::erase_if(unlisted.paths, [&](const std::string& path) {
                    return identityOf(root_ / path) == reportIdentity_;
                });
            }
            std::string line;
            for (const std::string& path : unlisted.paths) {
                if (!printVerdicts_) {
                    break;
                }
                line.clear();
                appendPrintablePath(line, path);
                line += ": NOT LISTED\n";
                context_.out.write(line.data(), static_cast<std::streamsize>(line.size()));
            }
            // A folder that could not be read may hold unlisted files: the answer is not whole.
            if (!unlisted.walk.unreadableFolders.empty()) {
                context_.out.flush();
                for (const FolderWalk::UnreadableFolder& folder : unlisted.walk.unreadableFolders) {
                    printError(context_,
                               (root_ / folder.path.lexically_relative(unlisted.walked)).native() +
                                   ": " + folder.message);
                }
                status_ = exitNegative;
            }
            tally_.unlisted = static_cast<std::int64_t>(unlisted.paths.size());
            report_.unlistedPaths = std::move(unlisted.paths);
        } catch (const ListedPathError&) {
            // It was there for the verification just now.
            context_.out.flush();
            printError(context_, pathText(root_) + ": " +
                                     ListedPathError::message(
                                         ListedPathError::Code::rootChangedDuringVerification));
            return exitUsage;
        }
        return std::nullopt;
    }

    // The report, the summary and the list's exit status.
    int finish() {
        if (reportIsListed_) {
            summarize();
            printError(context_, settings_.reportPath->native() +
                                     ": is one of the listed files; the report would replace it");
            return exitUsage;
        }
        if (settings_.reportPath && !writeReport()) {
            return exitUsage;
        }
        summarize();
        return verdict();
    }

    // False when the report could not be written; that is reported after the summary.
    bool writeReport() {
        report_.entries.reserve(entries_.entryCount());
        entries_.forEachEntry([&](std::size_t position, const ChecksumListEntry& entry) {
            report_.entries.push_back({entry, verdicts_[position]});
        });
        try {
            VerificationReport::write(report_, *settings_.reportFormat, *settings_.reportPath,
                                      context_.stopToken);
        } catch (const CancellationError&) {
            throw;
        } catch (const OutputWriteError&) {
            throw;
        } catch (const std::exception& error) {
            rethrowBrokenPipe(error);
            summarize();
            printError(context_, settings_.reportPath->native() + ": " + failureMessage(error));
            return false;
        }
        return true;
    }

    void summarize() const {
        if (printVerdicts_) {
            printSummary(context_, settings_, source_, entries_.entryCount(), tally_, list_);
        }
    }

    // Success only when every entry verified matched, nothing is unlisted and, with --strict,
    // every line was a checksum line.
    int verdict() const {
        if (entries_.entryCount() == 0) {
            printError(context_, source_.name + ": no checksum lines found");
            return exitNegative;
        }
        const std::int64_t verified = tally_.matched + tally_.mismatched + tally_.errors;
        if (verified == 0 && status_ == exitSuccess) {
            // As coreutils: under --status the exit status alone says it.
            if (printVerdicts_) {
                printError(context_, source_.name + ": no file was verified");
            }
            return exitNegative;
        }
        const bool allMatched = tally_.matched == verified && tally_.unlisted == 0;
        const bool strictFailure = settings_.strict && list_.unsupportedLineCount > 0;
        return allMatched && !strictFailure && status_ == exitSuccess ? exitSuccess : exitNegative;
    }

    CliContext& context_;
    const CheckSettings& settings_;
    const ListSource& source_;
    const std::filesystem::path root_;
    const bool printVerdicts_;
    ChecksumListService::CompactChecksumList entries_;
    ChecksumListParseResult list_;
    Tally tally_;
    int status_ = exitSuccess;  // exitNegative once the run ended early or missed a folder
    // For the report: every entry's verdict by its place in the list.
    std::vector<ListEntryState> verdicts_;
    std::optional<FileIdentity> reportIdentity_;
    bool reportIsListed_ = false;
    VerificationReport::Report report_;
    // Of one group: reused from group to group.
    std::vector<std::size_t> positions_;
    std::string lines_;
};

// The LISTs: "-" is standard input. Throws UsageError.
std::vector<ListSource> readSources(const ParsedArguments& parsed) {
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
    return sources;
}

// What the options ask of every list. Throws UsageError.
CheckSettings readSettings(const ParsedArguments& parsed, std::size_t listCount) {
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
    settings.severalLists = listCount > 1;
    if (const auto report = parsed.value("report")) {
        settings.reportPath = *report;
        settings.reportFormat = VerificationReport::formatForFileName(*settings.reportPath);
        if (!settings.reportFormat) {
            throw UsageError("check: the report's name must end in " +
                             VerificationReport::nameEndingsText());
        }
        if (settings.severalLists) {
            throw UsageError("check: --report takes one LIST");
        }
    }
    settings.jobs = jobsOption(parsed.value("jobs"));
    return settings;
}

int runCheck(const ParsedArguments& parsed, CliContext& context) {
    const std::vector<ListSource> sources = readSources(parsed);
    const CheckSettings settings = readSettings(parsed, sources.size());
    if (settings.reportPath && identityOf(*settings.reportPath) &&
        identityOf(*settings.reportPath) == listIdentityOf(sources.front())) {
        printError(context, settings.reportPath->native() +
                                ": is the checksum list itself; the report would replace it");
        return exitUsage;
    }
    int worst = exitSuccess;
    for (const ListSource& source : sources) {
        worst = std::max(worst, ListCheck(context, settings, source).run());
    }
    return worst;
}

// --report: its formats by their labels.
std::string reportOptionHelp() {
    std::vector<std::string_view> labels;
    for (const VerificationReport::ReportFormat& format : VerificationReport::reportFormats()) {
        labels.push_back(format.label);
    }
    return "also write every entry's verdict (and the unlisted files) to FILE, as " +
           joinedWords(labels, " or ") + " by its extension; with one LIST only";
}

}  // namespace

const Command& checkCommand() {
    static const Command command{
        .name = "check",
        .synopsis =
            "[--root DIR] [--quiet | --status] [--strict] [--warn] [-a ALGORITHM]... "
            "[--ignore-missing] [--unlisted] [--absolute] [--report FILE] [--jobs N] "
            "LIST...",
        .summary = "verify every entry of each checksum list\n(\"-\": standard input)",
        .usages = {"[--root DIR] [--quiet | --status] [--strict] [--warn]\n"
                   "[-a ALGORITHM] [--ignore-missing] [--unlisted] [--absolute]\n"
                   "[--report FILE] [--jobs N] LIST..."},
        .description =
            "Verifies every entry of a checksum list (GNU, BSD-tag or SFV lines, or a hashdeep "
            "list, UTF-8 or UTF-16) against the files inside DIR, by default the folder that "
            "holds LIST. Listed paths never reach outside DIR. Prints each entry with OK, "
            "FAILED (mismatch) or FAILED (reason), the algorithm after the path where a path "
            "has several, and a summary on standard error. LIST may be - for standard input, a "
            "FIFO or a process substitution; DIR is then by default the current folder. "
            "Several LISTs are verified one after another, each in its own folder and with its "
            "own summary. Exit status 0 when every entry matched, 1 when any did not, a file is "
            "unlisted or the list has no usable entry, 2 when a list, DIR or the report cannot "
            "be used; with several LISTs, the worst of them.",
        .options =
            {
                {0, "root", "DIR", "the folder the listed paths are relative to"},
                {'q', "quiet", {}, "print only the entries that did not match"},
                {0,
                 "status",
                 {},
                 "print no verdicts and no summary: the exit status tells (errors that stop a "
                 "list are still printed)"},
                {0, "strict", {}, "a line that is no checksum line makes the run fail"},
                {'w',
                 "warn",
                 {},
                 "name every line that is no checksum line (by default, the first few)"},
                {'a', "algorithm", "NAME",
                 "the algorithm of 64-digit lines (sha256 or blake3) where the list's name does "
                 "not give it"},
                {0,
                 "ignore-missing",
                 {},
                 "neither print nor count entries whose file is not there"},
                {0,
                 "unlisted",
                 {},
                 "afterwards, print every file inside DIR that no entry names as NOT LISTED "
                 "(LIST itself excepted); any makes the exit status 1"},
                {0,
                 "absolute",
                 {},
                 "accept absolute paths that lie inside DIR (as hashdeep writes them); every "
                 "other rule stays"},
                {0, "report", "FILE", reportOptionHelp()},
                {0, "jobs", "N",
                 "verify N files at once (1: one at a time); by default several only where that "
                 "cannot make a disk seek"},
            },
        .run = &runCheck,
    };
    return command;
}

}  // namespace orlinde::cli
