#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Cancellation.h"
#include "Commands.h"
#include "HashServiceError.h"
#include "OutputPacing.h"
#include "ProgressLine.h"
#include "checksumlist/ChecksumListParsing.h"
#include "export/BufferedFileWriter.h"
#include "export/ListExport.h"
#include "export/OutputDestination.h"
#include "hashing/HashService.h"
#include "hashing/StreamHashing.h"
#include "io/FileHandle.h"
#include "io/FileSnapshot.h"
#include "io/FolderWalk.h"
#include "io/OwnDescriptors.h"
#include "io/StandardizedPath.h"
#include "io/SystemError.h"

namespace orlinde::cli {
namespace {

using ListExport::Format;

// The -f names of the formats the filter lets through, in picker order.
template <typename Filter>
std::vector<std::string_view> formatNames(const Filter& filter) {
    std::vector<std::string_view> names;
    for (const ListExport::ListFormat& row : ListExport::listFormats) {
        if (filter(row)) {
            names.push_back(row.cliName);
        }
    }
    return names;
}

const ListExport::ListFormat& parseFormat(std::string_view name) {
    if (const ListExport::ListFormat* row = ListExport::listFormatNamed(name)) {
        return *row;
    }
    throw UsageError("hash: unknown format '" + std::string(name) + "'; use " +
                     joinedWords(formatNames([](const auto&) { return true; }), " or "));
}

std::string gnuAlgorithmNames() {
    std::string names;
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        if (ListExport::fitsGNUList(algorithm)) {
            names += (names.empty() ? "" : ", ") + std::string(algorithm.rawValue());
        }
    }
    return names;
}

// The algorithms the format can hold, from -a or the format's default.
AlgorithmSet algorithmsFor(const ListExport::ListFormat& format,
                           const std::optional<std::string>& list) {
    using ListExport::AlgorithmRule;
    if (format.algorithms == AlgorithmRule::crc32Only) {
        const AlgorithmSet crc32Only{HashAlgorithm::crc32};
        if (list && parseAlgorithmList(*list) != crc32Only) {
            throw UsageError("hash: " + std::string(format.listNoun) +
                             " holds only CRC-32; -a may name only crc32");
        }
        return crc32Only;
    }
    const AlgorithmSet algorithms = parseAlgorithmList(list.value_or("recommended"));
    if (format.algorithms == AlgorithmRule::oneOfGNU &&
        (algorithms.size() != 1 || !ListExport::fitsGNUList(*algorithms.begin()))) {
        throw UsageError("hash: " + std::string(format.listNoun) +
                         " holds exactly one algorithm; -a must name one of " +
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
    // The separator goes before each part but the first, and " and " before the last: counts 3, 1
    // and 2 give "3 symbolic links, 1 special file and 2 repeated folders". A single part stops at
    // i == 0 and gets none; all zero gives an empty text, which the caller takes as nothing to
    // print.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return text;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A failure that ends the whole command rather than leaving one file out.
bool endsTheCommand(const std::exception& error) {
    return dynamic_cast<const OutputWriteError*>(&error) != nullptr ||
           dynamic_cast<const ListExport::SFVNameError*>(&error) != nullptr ||
           dynamic_cast<const ListExport::FilesOutsideBaseFolderError*>(&error) != nullptr;
}

std::filesystem::path absoluteStandardized(const std::filesystem::path& currentFolder,
                                           const std::filesystem::path& path) {
    return standardized(currentFolder / path);  // an absolute path replaces the current folder
}

// The bytes of --files0-from, a block at a time, from standard input or from the file.
// Throws SystemError and CancellationError.
template <typename Consume>
void readNameBlocks(const std::string& source, CliContext& context, const Consume& consume) {
    std::string buffer(1 << 16, '\0');
    if (source == "-") {
        while (context.in) {
            throwIfCancelled(context.stopToken);
            context.in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            consume(std::string_view(buffer.data(), static_cast<std::size_t>(context.in.gcount())));
        }
        throwIfCancelled(context.stopToken);
        return;
    }
    const FileHandle file(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        throwSystemError();
    }
    while (true) {
        throwIfCancelled(context.stopToken);
        const ssize_t count = ::read(file.descriptor(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throwSystemError();
        }
        if (count == 0) {
            return;
        }
        consume(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
}

// The PATHs of a run: the arguments, or the NUL-separated names of --files0-from. Names are
// read as they are gone through, so their number costs no memory; only a run that must go
// through them twice (to check them before anything is hashed) and cannot read them again
// (standard input, a pipe) holds them, as the bytes read.
class PathList {
public:
    explicit PathList(std::span<const std::string> arguments) : arguments_(arguments) {}
    // Throws SystemError when the names cannot be read.
    PathList(std::string source, CliContext& context, bool goneThroughTwice)
        : source_(std::move(source)), context_(&context), fromNames_(true) {
        struct stat status {};
        if (source_ != "-" && ::stat(source_.c_str(), &status) != 0) {
            throwSystemError();
        }
        const bool readableAgain = source_ != "-" && S_ISREG(status.st_mode);
        if (goneThroughTwice && !readableAgain) {
            readNameBlocks(source_, context, [&](std::string_view block) { names_ += block; });
            held_ = true;
        }
    }

    // Calls visit(name, position) for each PATH in order, positions counted from 1.
    template <typename Visit>
    void forEach(const Visit& visit) const {
        if (!fromNames_) {
            for (std::size_t i = 0; i < arguments_.size(); ++i) {
                visit(std::string_view(arguments_[i]), i + 1);
            }
            return;
        }
        std::size_t position = 0;
        if (held_) {
            // A last name may end without its NUL; a final NUL starts no name.
            for (std::size_t start = 0; start < names_.size();) {
                const std::size_t end = std::min(names_.find('\0', start), names_.size());
                visit(std::string_view(names_).substr(start, end - start), ++position);
                start = end + 1;
            }
            return;
        }
        std::string name;  // so far: a name may span two blocks
        try {
            readNameBlocks(source_, *context_, [&](std::string_view block) {
                for (std::size_t start = 0; start < block.size();) {
                    const std::size_t end = block.find('\0', start);
                    if (end == std::string_view::npos) {
                        name.append(block.substr(start));
                        return;
                    }
                    name.append(block.substr(start, end - start));
                    visit(std::string_view(name), ++position);
                    name.clear();
                    start = end + 1;
                }
            });
        } catch (const SystemError& error) {
            throw UsageError(source_ + ": " + error.what());
        }
        if (!name.empty()) {
            visit(std::string_view(name), ++position);
        }
    }

    // What is wrong with a name of --files0-from, as coreutils' wc says it, or nothing.
    std::optional<std::string> problem(std::string_view name, std::size_t position) const {
        if (!fromNames_) {
            return std::nullopt;
        }
        if (name.empty()) {
            return source_ + ":" + std::to_string(position) + ": invalid zero-length file name";
        }
        if (name == "-" && source_ == "-") {
            return source_ + ":" + std::to_string(position) +
                   ": when reading file names from standard input, no file name of '-' allowed";
        }
        return std::nullopt;
    }

private:
    std::span<const std::string> arguments_;
    std::string source_;
    CliContext* context_ = nullptr;
    std::string names_;
    bool fromNames_ = false;
    bool held_ = false;
};

// The format and algorithms of a run: -f and -a, or what the -o file's name asks for.
struct ListChoice {
    const ListExport::ListFormat& format;
    AlgorithmSet algorithms;
};

// Without -f and -o, or -o naming no list.
constexpr Format defaultFormat = Format::plainText;

ListChoice choice(const ListExport::ListFormat& format,
                  const std::optional<std::string>& algorithmList) {
    return {format, algorithmsFor(format, algorithmList)};
}

// Without -f, an -o file named as checksum lists are named gets GNU lines of the algorithm
// its name says (the hint check takes from a list's name, so the list reads back as it was
// written), "*.sfv" gets SFV; any other name the text format.
ListChoice chooseList(const std::optional<std::string>& formatName,
                      const std::optional<std::string>& output,
                      const std::optional<std::string>& algorithmList) {
    if (formatName) {
        return choice(parseFormat(*formatName), algorithmList);
    }
    const ListExport::ListFormat& fallback = ListExport::listFormat(defaultFormat);
    if (!output) {
        return choice(fallback, algorithmList);
    }
    std::filesystem::path name = std::filesystem::path(*output).filename();
    const std::string extension = ListExport::lowercaseExtension(name);
    for (const ListExport::ListFormat& row : ListExport::listFormats) {
        if (row.isCheckable() && !row.extension.empty() && extension == row.extension) {
            return choice(row, algorithmList);
        }
    }
    if (extension == fallback.extension) {  // SHA256SUMS.txt
        name = name.stem();
    }
    const std::optional<HashAlgorithm> named = ChecksumListService::algorithmHint(name);
    const auto byName =
        std::find_if(std::begin(ListExport::listFormats), std::end(ListExport::listFormats),
                     [](const ListExport::ListFormat& row) { return row.namedByAlgorithm; });
    if (!named || !ListExport::fitsGNUList(*named) || byName == std::end(ListExport::listFormats)) {
        return choice(fallback, algorithmList);
    }
    const AlgorithmSet algorithms{*named};
    if (algorithmList && parseAlgorithmList(*algorithmList) != algorithms) {
        throw UsageError("hash: -o " + std::filesystem::path(*output).filename().native() +
                         " names a list of " + std::string(named->rawValue()) + " lines; -a " +
                         *algorithmList + " contradicts it (give -f to choose another format)");
    }
    return {*byName, algorithms};
}

// Each part of a folder's path that every given folder shares.
std::vector<std::string> sharedComponents(std::vector<std::string> common,
                                          const std::vector<std::string>& parts) {
    std::size_t shared = 0;
    while (shared < common.size() && shared < parts.size() && common[shared] == parts[shared]) {
        ++shared;
    }
    common.resize(shared);
    return common;
}

// Where the results go. On standard output, bytes are passed on as results come (paced),
// while a file takes longer than a chunk to read, and before standard input is waited for; so
// a reader of the pipe sees each line soon after its file finished, without one write per line.
class ResultOutput {
public:
    ResultOutput(ListExport::ListWriter& list, BufferedFileWriter& writer, bool paced)
        : list_(list), paced_(paced), pacing_([&writer] { writer.flush(); }) {}

    void add(const HashService::FileHashResult& result) {
        list_.add(result);
        if (paced_) {
            pacing_.added();
        }
    }

    void passOn() {
        if (paced_) {
            pacing_.now();
        }
    }

private:
    ListExport::ListWriter& list_;
    bool paced_;
    OutputPacing pacing_;
};

// Hashes the files a run names, in order, and hands each result to the output as it is
// made; reports each failure and goes on.
class FileHashing {
public:
    FileHashing(CliContext& context, AlgorithmSet algorithms, ResultOutput& output,
                std::vector<FileIdentity> leftOut)
        : context_(context),
          algorithms_(algorithms),
          output_(output),
          leftOut_(std::move(leftOut)) {}

    // Checkable lists name absolute paths relative to the base folder; names a format limits
    // (SFV) are checked before each walked file is read.
    void listRelativeTo(std::filesystem::path currentFolder, std::filesystem::path baseFolder,
                        const ListExport::ListFormat& format) {
        currentFolder_ = std::move(currentFolder);
        baseFolder_ = std::move(baseFolder);
        requireName_ = format.requireName;
    }

    // A file, standard input, or with recursive every regular file beneath a folder.
    void hashPath(const std::string& argument, bool recursive) {
        if (argument == "-") {
            hashStandardInput();
            return;
        }
        if (!recursive || !isFolder(argument)) {
            // Only a run that writes a file has one to leave out: others spare the stat.
            const auto identity = leftOut_.empty() ? std::nullopt : identityOf(argument);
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
                        if (requireName_ != nullptr) {
                            requireListedName(file.path);
                        }
                        hashWalked(file);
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
            if (endsTheCommand(error)) {
                throw;
            }
            reportFailure(argument + ": " + failureMessage(error));
        }
    }

    void reportFailure(const std::string& message) {
        printError(context_, message);
        anyFailed_ = true;
    }

    // One line for everything the walks skipped, if they skipped anything.
    void reportSkipped() {
        if (const std::string text = skippedText(skipped_); !text.empty()) {
            printError(context_, "skipped " + text);
        }
    }

    bool anyFailed() const { return anyFailed_; }

private:
    bool isLeftOut(const FileIdentity& identity) const {
        return std::find(leftOut_.begin(), leftOut_.end(), identity) != leftOut_.end();
    }

    void requireListedName(const std::filesystem::path& file) const {
        const std::filesystem::path absolute = absoluteStandardized(currentFolder_, file);
        if (const auto name = ListExport::listedPath(absolute, baseFolder_)) {
            requireName_(file, *name);
        }
    }

    void hash(const std::filesystem::path& location) {
        const std::string& name = location.native();
        std::optional<HashService::FileHashResult> result;
        try {
            ProgressLine progress(context_, name);
            result = HashService::hashFile(
                location, algorithms_,
                [&](double fraction) {
                    progress.update(fraction);
                    if (fraction < 1.0) {
                        output_.passOn();  // a long file: what is done so far goes out now
                    }
                },
                context_.stopToken);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            if (endsTheCommand(error)) {
                throw;
            }
            reportFailure(name + ": " + failureMessage(error));
            return;
        }
        emit(std::move(*result));
    }

    // A file the walk found, opened by its name in the walk's open folder: one name to look
    // up rather than the whole path, three times over. The descriptor must be the file the
    // walk listed, and its name must still name it, unchanged, once the digests are final;
    // anything else is left to hashing by the path, which says what went wrong.
    void hashWalked(const FolderWalk::WalkedFile& file) {
        const std::string name(file.name);
        FileHandle handle(::openat(file.folderDescriptor, name.c_str(),
                                   O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!handle.isOpen()) {
            hash(file.path);
            return;
        }
        std::optional<HashService::FileHashResult> result;
        try {
            const FileSnapshot initial = fileSnapshot(handle);
            if (!initial.isRegularFile || initial.device != file.device ||
                initial.inode != file.inode) {
                handle.close();
                hash(file.path);
                return;
            }
            ProgressLine progress(context_, file.path.native());
            const HashService::OpenFileDigests digests = HashService::hashOpenFile(
                handle, initial, algorithms_,
                [&](double fraction) {
                    progress.update(fraction);
                    output_.passOn();
                },
                context_.stopToken, {},
                [&] {
                    struct stat status {};
                    if (::fstatat(file.folderDescriptor, name.c_str(), &status,
                                  AT_SYMLINK_NOFOLLOW) != 0 ||
                        FileSnapshot::fromStat(status) != initial) {
                        throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
                    }
                });
            result.emplace();
            result->path = file.path;
            result->fileSize = initial.fileSize;
            result->modifiedAt = static_cast<double>(initial.modifiedSeconds) +
                                 static_cast<double>(initial.modifiedNanoseconds) / 1e9;
            result->hashes = digests.hashes;
            result->duration = digests.duration;
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            if (endsTheCommand(error)) {
                throw;
            }
            reportFailure(file.path.native() + ": " + failureMessage(error));
            return;
        }
        handle.close();
        emit(std::move(*result));
    }

    void hashStandardInput() {
        output_.passOn();  // standard input may keep the run waiting
        HashService::FileHashResult result;
        try {
            const HashService::TextHashComputation computation =
                HashService::hashStreamCancellableWithByteCount(context_.in, algorithms_,
                                                                context_.stopToken);
            result.path = "-";  // as sha256sum names it
            result.fileSize = computation.utf8ByteCount;
            result.hashes = computation.hashes;
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            if (endsTheCommand(error)) {
                throw;
            }
            reportFailure(std::string("-: ") + failureMessage(error));
            return;
        }
        emit(std::move(result));
    }

    void emit(HashService::FileHashResult result) {
        if (!baseFolder_.empty() && result.path.native() != "-") {
            result.path = absoluteStandardized(currentFolder_, result.path);
        }
        output_.add(result);
    }

    CliContext& context_;
    AlgorithmSet algorithms_;
    ResultOutput& output_;
    std::vector<FileIdentity> leftOut_;  // the -o file, and the file being written
    std::filesystem::path currentFolder_;
    std::filesystem::path baseFolder_;  // checkable lists only
    void (*requireName_)(const std::filesystem::path&, std::string_view) = nullptr;
    FolderWalk::WalkSummary skipped_;
    bool anyFailed_ = false;
};

// A checkable list's base folder: --relative-to, else the folder of the -o file, else the
// current folder (also for an -o that is a stream). Throws UsageError for a --relative-to that is
// no folder.
std::filesystem::path baseFolderOf(const std::filesystem::path& currentFolder,
                                   const std::optional<std::string>& relativeTo,
                                   const std::optional<std::string>& output) {
    if (relativeTo) {
        struct stat status {};
        if (::stat(relativeTo->c_str(), &status) != 0) {
            const int error = errno;
            throw UsageError("hash: --relative-to " + *relativeTo +
                             (error == ENOENT ? ": the folder does not exist"
                                              : ": " + std::string(SystemError(error).what())));
        }
        if (!S_ISDIR(status.st_mode)) {
            throw UsageError("hash: --relative-to " + *relativeTo + ": not a folder");
        }
        return absoluteStandardized(currentFolder, *relativeTo);
    }
    // A stream given as -o (/dev/stdout, a FIFO, a terminal) has no folder of its own that a
    // list could be relative to: it is standard output under another name.
    struct stat status {};
    const bool stream =
        output && (ownDescriptorNamedBy(*output) ||
                   (::stat(output->c_str(), &status) == 0 && !S_ISREG(status.st_mode)));
    return output && !stream ? absoluteStandardized(currentFolder, *output).parent_path()
                             : standardized(currentFolder);
}

// The message for a failure that ends the command (and for a name SFV cannot hold,
// the options that write the other lines).
std::string endingMessage(const std::exception& error) {
    if (const auto* sfv = dynamic_cast<const ListExport::SFVNameError*>(&error)) {
        // The other checkable lines, which hold every name.
        std::vector<std::string> options;
        for (const std::string_view name : formatNames([](const ListExport::ListFormat& row) {
                 return row.isCheckable() && row.requireName == nullptr;
             })) {
            options.push_back("-f " + std::string(name));
        }
        return sfv->problem() + ". Use " +
               joinedWords(std::vector<std::string_view>(options.begin(), options.end()), " or ") +
               " instead.";
    }
    return error.what();
}

// Before anything is hashed or written: every PATH of a checkable list lies beneath the base
// folder (a folder may be the base folder itself: its files lie beneath it),
// and SFV can hold each file's name. Returns the message that stops the run, or nothing.
std::optional<std::string> checkListedPaths(const PathList& paths,
                                            const ListExport::ListFormat& format,
                                            const std::filesystem::path& currentFolder,
                                            const std::filesystem::path& baseFolder,
                                            bool baseIsOutputFolder) {
    const std::string prefix = standardized(baseFolder).native();
    std::optional<std::vector<std::string>> common;  // of the folders that hold the PATHs
    bool outside = false;
    std::optional<std::string> sfvProblem;
    paths.forEach([&](std::string_view name, std::size_t position) {
        if (name.empty() || name == "-" || paths.problem(name, position)) {
            return;
        }
        const std::filesystem::path absolute =
            absoluteStandardized(currentFolder, std::string(name));
        // A folder is walked, or refused as no regular file: either way it may be the base.
        const bool folderGiven = isFolder(std::string(name));
        const std::optional<std::string> listed = ListExport::listedPath(absolute, baseFolder);
        if (!listed && !(folderGiven && absolute.native() == prefix)) {
            outside = true;
        } else if (listed && !folderGiven && format.requireName != nullptr && !sfvProblem) {
            try {
                format.requireName(std::string(name), *listed);
            } catch (const ListExport::SFVNameError& error) {
                sfvProblem = endingMessage(error);
            }
        }
        const std::vector<std::string> folder =
            pathComponents((folderGiven ? absolute : absolute.parent_path()).native());
        common = common ? sharedComponents(std::move(*common), folder) : folder;
    });
    if (outside) {
        std::filesystem::path working("/");
        for (const std::string& part : common.value_or(std::vector<std::string>{})) {
            working /= part;
        }
        if (baseIsOutputFolder) {
            return ListExport::FilesOutsideBaseFolderError(baseFolder, working).what();
        }
        return "Not every file lies inside " + baseFolder.native() + ". Use --relative-to " +
               working.native() + " or a folder above it.";
    }
    if (sfvProblem) {
        return *sfvProblem;
    }
    return std::nullopt;
}

// An SFV list of walked folders: one walk over the names alone (no file is opened) finds a
// name SFV cannot hold before anything is hashed or written. The walk that hashes checks each
// name again, for one that appears in between. Folders that cannot be walked are left to it.
std::optional<std::string> checkWalkedSFVNames(const PathList& paths,
                                               const std::filesystem::path& currentFolder,
                                               const std::filesystem::path& baseFolder,
                                               const std::vector<FileIdentity>& leftOut,
                                               const std::stop_token& stopToken) {
    std::optional<std::string> problem;
    paths.forEach([&](std::string_view name, std::size_t position) {
        const std::string folder(name);
        if (problem || name == "-" || paths.problem(name, position) || !isFolder(folder)) {
            return;
        }
        try {
            FolderWalk::walk(
                folder,
                [&](const FolderWalk::WalkedFile& file) {
                    if (std::find(leftOut.begin(), leftOut.end(),
                                  FileIdentity{file.device, file.inode}) != leftOut.end()) {
                        return true;
                    }
                    const auto listed = ListExport::listedPath(
                        absoluteStandardized(currentFolder, file.path), baseFolder);
                    try {
                        if (listed) {
                            ListExport::requireSFVName(file.path, *listed);
                        }
                    } catch (const ListExport::SFVNameError& error) {
                        problem = endingMessage(error);
                    }
                    return !problem;
                },
                stopToken);
        } catch (const SystemError&) {
        }
    });
    return problem;
}

int runHash(const ParsedArguments& parsed, CliContext& context) {
    const std::optional<std::string> files0From = parsed.value("files0-from");
    if (files0From && !parsed.positionals.empty()) {
        throw UsageError("hash: PATH operands cannot be combined with --files0-from");
    }
    if (!files0From && parsed.positionals.empty()) {
        throw UsageError("hash: no PATH given");
    }
    const std::optional<std::string> output = parsed.value("output");
    const ListChoice choice =
        chooseList(parsed.value("format"), output, parsed.value("algorithms"));
    const ListExport::ListFormat& format = choice.format;
    const std::optional<std::string> relativeTo = parsed.value("relative-to");
    if (relativeTo && !format.isCheckable()) {
        throw UsageError(
            "hash: --relative-to applies only to -f " +
            joinedWords(formatNames([](const auto& row) { return row.isCheckable(); }), " or "));
    }
    const bool zero = parsed.has("zero");
    if (zero && !format.hasLines) {
        throw UsageError(
            "hash: -z applies to every format but " +
            joinedWords(formatNames([](const auto& row) { return !row.hasLines; }), " or "));
    }
    const bool recursive = parsed.has("recursive");

    // Taken before anything is hashed: the list being replaced is never one of its own files,
    // and a PATH that is that file is refused.
    const std::optional<FileIdentity> outputIdentity = output ? identityOf(*output) : std::nullopt;

    PathList paths(parsed.positionals);
    if (files0From) {
        try {
            paths = PathList(*files0From, context, outputIdentity || format.isCheckable());
        } catch (const SystemError& error) {
            printError(context, *files0From + ": " + error.what());
            return exitUsage;
        }
    }

    std::vector<FileIdentity> leftOut;
    if (output) {
        if (outputIdentity) {
            leftOut.push_back(*outputIdentity);
            std::optional<std::string> sameFile;
            paths.forEach([&](std::string_view name, std::size_t) {
                if (!sameFile && !name.empty() && name != "-" &&
                    identityOf(std::filesystem::path(name)) == outputIdentity) {
                    sameFile = std::string(name);
                }
            });
            if (sameFile) {
                printError(context, *output + ": the output file is also the input " + *sameFile +
                                        "; it cannot be listed and replaced at once");
                return exitUsage;
            }
        }
    }

    if (output) {
        // Before any file is read, and before a checkable list judges its paths against a
        // folder that is not there.
        try {
            refuseForeseeableDestination(*output);
        } catch (const DestinationError& error) {
            printError(context, *output + ": " + error.what());
            return exitUsage;
        }
    }

    ListExport::ListOptions options;
    options.nulTerminated = zero;
    const std::filesystem::path currentFolder = std::filesystem::current_path();
    if (format.isCheckable()) {
        options.baseFolder = baseFolderOf(currentFolder, relativeTo, output);
        if (format.algorithms == ListExport::AlgorithmRule::oneOfGNU) {
            options.algorithm = *choice.algorithms.begin();
        }
        std::optional<std::string> problem = checkListedPaths(
            paths, format, currentFolder, options.baseFolder, output && !relativeTo);
        if (!problem && format.requireName != nullptr && recursive) {
            problem = checkWalkedSFVNames(paths, currentFolder, options.baseFolder, leftOut,
                                          context.stopToken);
        }
        if (problem) {
            printError(context, *problem);
            return exitUsage;
        }
    }

    bool anyFailed = false;
    const auto produce = [&](BufferedFileWriter& writer, bool paced) {
        std::vector<FileIdentity> skipped = leftOut;
        // The file being written, met inside a walked folder, is not listed either.
        struct stat written {};
        if (writer.descriptor() >= 0 && ::fstat(writer.descriptor(), &written) == 0) {
            skipped.push_back({static_cast<std::uint64_t>(written.st_dev),
                               static_cast<std::uint64_t>(written.st_ino)});
        }
        ListExport::ListWriter list(format.key, options, writer);
        ResultOutput results(list, writer, paced);
        FileHashing hashing(context, choice.algorithms, results, std::move(skipped));
        if (format.isCheckable()) {
            hashing.listRelativeTo(currentFolder, options.baseFolder, format);
        }
        paths.forEach([&](std::string_view name, std::size_t position) {
            if (const auto problem = paths.problem(name, position)) {
                hashing.reportFailure(*problem);
                return;
            }
            hashing.hashPath(std::string(name), recursive);
        });
        list.finish();
        hashing.reportSkipped();
        anyFailed = hashing.anyFailed();
    };

    try {
        if (output) {
            try {
                ListExport::writeAtomically(
                    *output, [&](BufferedFileWriter& writer) { produce(writer, false); },
                    context.stopToken);
            } catch (const CancellationError&) {
                throw;
            } catch (const std::exception& error) {
                if (endsTheCommand(error)) {
                    throw;
                }
                rethrowBrokenPipe(error);
                printError(context, *output + ": " + failureMessage(error));
                return exitUsage;
            }
        } else {
            BufferedFileWriter writer([&](std::string_view block) {
                context.out.write(block.data(), static_cast<std::streamsize>(block.size()));
                context.out.flush();
            });
            try {
                produce(writer, true);
            } catch (...) {
                // What went out ends with a whole line, whatever stopped the run.
                try {
                    writer.flush();
                } catch (...) {
                }
                throw;
            }
            writer.flush();
            context.out.flush();
        }
    } catch (const OutputWriteError&) {
        throw;
    } catch (const ListExport::SFVNameError& error) {
        printError(context, endingMessage(error));
        return exitUsage;
    } catch (const ListExport::FilesOutsideBaseFolderError& error) {
        printError(context, endingMessage(error));
        return exitUsage;
    }
    return anyFailed ? exitNegative : exitSuccess;
}

// -f: every format by its name, and the names of -o that choose one.
std::string formatOptionHelp() {
    std::vector<std::string_view> exports;
    std::vector<std::string> checkers;
    std::vector<std::string> byExtension;
    std::string_view byAlgorithm;
    for (const ListExport::ListFormat& row : ListExport::listFormats) {
        if (!row.isCheckable()) {
            exports.push_back(row.cliName);
            continue;
        }
        checkers.push_back(std::string(row.cliName) + " (" + std::string(row.cliHelp) + ")");
        if (!row.extension.empty()) {
            byExtension.push_back("*." + std::string(row.extension) + " gets " +
                                  std::string(row.cliName));
        }
        if (row.namedByAlgorithm) {
            byAlgorithm = row.cliName;
        }
    }
    std::string help =
        joinedWords(exports, " or ") +
        ", byte for byte as the desktop export writes them (default: " +
        std::string(ListExport::listFormat(defaultFormat).cliName) +
        "); or a list that checkers read back: " +
        joinedWords(std::vector<std::string_view>(checkers.begin(), checkers.end()), ", ") +
        ". Without -f, an -o FILE named as a checksum list (SHA256SUMS, "
        "*.sha256, MD5SUMS, *.md5, B3SUMS, *.b3, ..., also with ." +
        std::string(ListExport::listFormat(defaultFormat).extension) + ") gets " +
        std::string(byAlgorithm) + " lines of the algorithm its name says";
    for (std::size_t i = 0; i < byExtension.size(); ++i) {
        help += (i + 1 == byExtension.size() ? ", and " : ", ") + byExtension[i];
    }
    return help;
}

}  // namespace

const Command& hashCommand() {
    static const Command command{
        .name = "hash",
        .synopsis =
            "[-a LIST] [-f FORMAT] [-r] [-z] [--relative-to DIR] [--files0-from=FILE] "
            "[-o FILE] PATH...",
        .summary = "a checksum list of the files (\"-\": standard input)",
        .usages = {"[-a LIST] [-f FORMAT] [-r] [-z] [--relative-to DIR]\n[-o FILE] PATH...",
                   "[OPTIONS] --files0-from=FILE"},
        .description =
            "Hashes each file in one read pass and writes each result as its file "
            "finishes, as a checksum list, to standard output or, with -o, "
            "atomically to FILE. A file that cannot be hashed is reported and left "
            "out. A PATH of - is standard input.",
        .options =
            {
                {'a', "algorithms", "LIST",
                 "comma-separated names, or all, recommended, compatibility (default: "
                 "recommended)"},
                {'f', "format", "FORMAT", formatOptionHelp()},
                {'r',
                 "recursive",
                 {},
                 "a folder stands for every regular file beneath it; symbolic links and "
                 "special files are skipped"},
                {0, "relative-to", "DIR",
                 joinedWords(formatNames([](const auto& row) { return row.isCheckable(); }), ", ") +
                     ": write paths relative to DIR (default: the folder of -o FILE, else the "
                     "current folder)"},
                {'o', "output", "FILE",
                 "write the list to FILE instead of standard output; FILE itself is never "
                 "listed, nor may it be a PATH"},
                {0, "files0-from", "FILE",
                 "take the PATHs from FILE, separated by NUL bytes\n(- for standard input)", true},
                {'z',
                 "zero",
                 {},
                 "end each output line with NUL instead of LF, and write names without escapes "
                 "(not for " +
                     joinedWords(formatNames([](const auto& row) { return !row.hasLines; }),
                                 " or ") +
                     ")"},
            },
        .alignsLongOnlyOptions = true,
        .run = &runHash,
    };
    return command;
}

}  // namespace orlinde::cli
