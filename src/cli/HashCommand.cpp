#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "Cancellation.h"
#include "Commands.h"
#include "ProgressLine.h"
#include "export/BufferedFileWriter.h"
#include "export/ManifestService.h"
#include "hashing/HashService.h"
#include "io/FolderWalk.h"
#include "io/StandardizedPath.h"

namespace orlinde::cli {
namespace {

using ManifestService::Format;

constexpr const char* hashHelp =
    "Usage: orlinde-cli hash [-a LIST] [-f FORMAT] [-r] [--relative-to DIR] [-o FILE] PATH...\n"
    "\n"
    "Hashes each file in one read pass and writes the results as a checksum list, to\n"
    "standard output or, with -o, atomically to FILE. A file that cannot be hashed is\n"
    "reported and left out.\n"
    "\n"
    "  -a, --algorithms LIST  comma-separated names, or all, recommended,\n"
    "                         compatibility (default: recommended)\n"
    "  -f, --format FORMAT    text, csv or json, byte for byte as the desktop export\n"
    "                         writes them (default: text); or a list that checkers\n"
    "                         read back: gnu (one algorithm other than CRC-32, as\n"
    "                         sha256sum and b3sum write it), bsd (tag lines, as\n"
    "                         sha256sum --tag and cksum write them), sfv (CRC-32)\n"
    "  -r, --recursive        a folder stands for every regular file beneath it;\n"
    "                         symbolic links and special files are skipped\n"
    "      --relative-to DIR  gnu, bsd, sfv: write paths relative to DIR (default:\n"
    "                         the folder of -o FILE, else the current folder)\n"
    "  -o, --output FILE      write the list to FILE instead of standard output;\n"
    "                         FILE itself is never listed\n"
    "  -h, --help             show this help\n";

Format parseFormat(std::string_view name) {
    constexpr std::pair<std::string_view, Format> names[] = {
        {"text", Format::plainText}, {"csv", Format::csv}, {"json", Format::json},
        {"gnu", Format::gnu},        {"bsd", Format::bsd}, {"sfv", Format::sfv},
    };
    for (const auto& [formatName, format] : names) {
        if (name == formatName) {
            return format;
        }
    }
    throw UsageError("hash: unknown format '" + std::string(name) +
                     "'; use text, csv, json, gnu, bsd or sfv");
}

std::string gnuAlgorithmNames() {
    std::string names;
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        if (ManifestService::fitsGNUList(algorithm)) {
            names += (names.empty() ? "" : ", ") + std::string(algorithm.rawValue());
        }
    }
    return names;
}

// The algorithms the format can hold, from -a or the format's default.
AlgorithmSet algorithmsFor(Format format, const std::optional<std::string>& list) {
    if (format == Format::sfv) {
        const AlgorithmSet crc32Only{HashAlgorithm::crc32};
        if (list && parseAlgorithmList(*list) != crc32Only) {
            throw UsageError("hash: an SFV list holds only CRC-32; -a may name only crc32");
        }
        return crc32Only;
    }
    const AlgorithmSet algorithms = parseAlgorithmList(list.value_or("recommended"));
    if (format == Format::gnu &&
        (algorithms.size() != 1 || !ManifestService::fitsGNUList(*algorithms.begin()))) {
        throw UsageError("hash: a GNU list holds exactly one algorithm; -a must name one of " +
                         gnuAlgorithmNames());
    }
    return algorithms;
}

// "3 symbolic links", "1 special file": each count that is not zero, joined as a sentence.
std::string skippedText(const FolderWalk::WalkSummary& skipped) {
    std::vector<std::string> parts;
    const auto count = [&](std::int64_t number, const char* one, const char* many) {
        if (number > 0) {
            parts.push_back(std::to_string(number) + " " + (number == 1 ? one : many));
        }
    };
    count(skipped.symbolicLinks, "symbolic link", "symbolic links");
    count(skipped.specialFiles, "special file", "special files");
    count(skipped.repeatedFolders, "repeated folder", "repeated folders");
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return text;
}

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Hashes the files a run names, in order, and keeps their results; reports each failure.
class FileHashing {
public:
    FileHashing(CliContext& context, AlgorithmSet algorithms, std::optional<FileIdentity> leftOut)
        : context_(context), algorithms_(algorithms), leftOut_(leftOut) {}

    // A file, or with recursive every regular file beneath a folder.
    void hashPath(const std::string& argument, bool recursive) {
        if (!recursive || !isFolder(argument)) {
            // Only a run that writes a file has one to leave out: others spare the stat.
            const auto identity = leftOut_ ? identityOf(argument) : std::nullopt;
            if (!identity || !isLeftOut(*identity)) {
                hash(argument);
            }
            return;
        }
        try {
            const FolderWalk::WalkSummary summary = FolderWalk::walk(
                argument,
                [&](const FolderWalk::WalkedFile& file) {
                    if (!isLeftOut({file.device, file.inode})) {
                        hash(file.path);
                    }
                    return true;
                },
                context_.stopToken);
            skipped_.symbolicLinks += summary.symbolicLinks;
            skipped_.specialFiles += summary.specialFiles;
            skipped_.repeatedFolders += summary.repeatedFolders;
            for (const FolderWalk::UnreadableFolder& folder : summary.unreadableFolders) {
                reportFailure(folder.path.native() + ": " + folder.message);
            }
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            reportFailure(argument + ": " + error.what());
        }
    }

    // One line for everything the walks skipped, if they skipped anything.
    void reportSkipped() {
        if (const std::string text = skippedText(skipped_); !text.empty()) {
            printError(context_, "skipped " + text);
        }
    }

    std::vector<HashService::FileHashResult>& results() { return results_; }
    bool anyFailed() const { return anyFailed_; }

private:
    bool isLeftOut(const FileIdentity& identity) const { return leftOut_ && *leftOut_ == identity; }

    void hash(const std::filesystem::path& location) {
        const std::string name = location.native();
        try {
            ProgressLine progress(context_, name);
            // No list format carries the result's id, and a random one costs microseconds
            // per file (the processor's random-number instruction): every result gets the
            // null id.
            results_.push_back(HashService::hashFile(
                location, QUuid(), algorithms_, [&](double fraction) { progress.update(fraction); },
                context_.stopToken));
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            reportFailure(name + ": " + error.what());
        }
    }

    void reportFailure(const std::string& message) {
        printError(context_, message);
        anyFailed_ = true;
    }

    CliContext& context_;
    AlgorithmSet algorithms_;
    std::optional<FileIdentity> leftOut_;  // the -o file
    std::vector<HashService::FileHashResult> results_;
    FolderWalk::WalkSummary skipped_;
    bool anyFailed_ = false;
};

std::filesystem::path absoluteStandardized(const std::filesystem::path& currentFolder,
                                           const std::filesystem::path& path) {
    return standardized(currentFolder / path);  // an absolute path replaces the current folder
}

}  // namespace

int runHashCommand(std::span<const std::string> arguments, CliContext& context) {
    const ParsedArguments parsed = ArgumentParser("hash")
                                       .valueOption('a', "algorithms")
                                       .valueOption('f', "format")
                                       .valueOption('o', "output")
                                       .valueOption(0, "relative-to")
                                       .flag('r', "recursive")
                                       .flag('h', "help")
                                       .parse(arguments);
    if (parsed.has("help")) {
        context.out << hashHelp;
        return exitSuccess;
    }
    if (parsed.positionals.empty()) {
        throw UsageError("hash: no PATH given");
    }
    const Format format = parseFormat(parsed.value("format").value_or("text"));
    const AlgorithmSet algorithms = algorithmsFor(format, parsed.value("algorithms"));
    const std::optional<std::string> output = parsed.value("output");
    const std::optional<std::string> relativeTo = parsed.value("relative-to");
    if (relativeTo && !ManifestService::isCheckable(format)) {
        throw UsageError("hash: --relative-to applies only to -f gnu, bsd or sfv");
    }
    const bool recursive = parsed.has("recursive");

    // Taken before anything is hashed: the list being replaced is never one of its own files.
    FileHashing hashing(context, algorithms, output ? identityOf(*output) : std::nullopt);
    for (const std::string& argument : parsed.positionals) {
        hashing.hashPath(argument, recursive);
    }
    hashing.reportSkipped();

    std::vector<HashService::FileHashResult>& results = hashing.results();
    ManifestService::ListOptions options;
    if (ManifestService::isCheckable(format)) {
        const std::filesystem::path currentFolder = std::filesystem::current_path();
        for (HashService::FileHashResult& result : results) {
            result.url = absoluteStandardized(currentFolder, result.url);
        }
        options.baseFolder = relativeTo ? absoluteStandardized(currentFolder, *relativeTo)
                             : output   ? absoluteStandardized(currentFolder, *output).parent_path()
                                        : standardized(currentFolder);
        if (format == Format::gnu) {
            options.algorithm = *algorithms.begin();
        }
        try {
            ManifestService::requireWritableList(results, format, options);
        } catch (const ManifestService::FilesOutsideBaseFolderError& error) {
            printError(context, error.what());
            return exitUsage;
        }
    }

    if (output) {
        try {
            ManifestService::write(results, format, options, *output, context.stopToken);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            printError(context, *output + ": " + error.what());
            return exitUsage;
        }
    } else {
        BufferedFileWriter writer([&](std::string_view block) {
            context.out.write(block.data(), static_cast<std::streamsize>(block.size()));
        });
        ManifestService::writeContents(results, format, options, writer, context.stopToken);
        writer.flush();
        context.out.flush();
    }
    return hashing.anyFailed() ? exitNegative : exitSuccess;
}

}  // namespace orlinde::cli
