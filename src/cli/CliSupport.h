#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "HashAlgorithm.h"

namespace orlinde::cli {

inline constexpr int exitSuccess = 0;
inline constexpr int exitNegative = 1;  // a negative verdict, or a file that could not be hashed
inline constexpr int exitUsage = 2;     // bad arguments, or work that could not run at all
inline constexpr int exitInterrupted = 130;  // cancelled: 128 + SIGINT, unless told which
inline constexpr int exitBrokenPipe = 141;   // 128 + SIGPIPE: the reader closed standard output

// What a subcommand runs with; tests pass string streams and their own stop source.
struct CliContext {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    std::stop_token stopToken;
    bool errIsTerminal = false;  // progress is shown only on a terminal
    // The signal that requested the stop (0 for none); a cancelled run exits with 128 + it.
    const std::atomic<int>* cancellingSignal = nullptr;
};

// Bad command-line arguments: reported with the message, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Standard output did not take what was written (a full disk, /dev/full, a file-size limit,
// a closed pipe). Thrown from writes to CliContext::out; it ends the command, so code that
// catches std::exception to go on with the next file must let it through, as it lets
// CancellationError through.
class OutputWriteError : public std::runtime_error {
public:
    explicit OutputWriteError(int error);
    int error() const noexcept { return error_; }

private:
    int error_;
};

// An export into a pipe whose reader closed it (-o /dev/stdout into head) ends the command as
// standard output would: quietly, with the broken pipe. Throws OutputWriteError(EPIPE) for such
// a failure and returns for every other.
void rethrowBrokenPipe(const std::exception& exportFailure);

// Which file a path names, links followed: what tells an output apart from the inputs.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// Nothing when the path names no file.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);
// Of an open descriptor (standard input); nothing when it cannot be examined.
std::optional<FileIdentity> identityOf(int descriptor);

// Writes "orlinde-cli: " and the message as one line on standard error.
void printError(CliContext& context, std::string_view message);

// What a caught failure is reported as: the command's own errors (UsageError, OutputWriteError)
// as they say it, any other as the error catalog words it (userMessageFor), so that the text
// of a library's exception never reaches the user.
std::string failureMessage(const std::exception& error);

struct ParsedArguments {
    std::map<std::string, std::string> values;  // by long option name
    std::set<std::string> flags;                // long names of the flags given
    std::vector<std::string> positionals;

    std::optional<std::string> value(const std::string& name) const;
    bool has(const std::string& name) const { return flags.count(name) != 0; }
};

// A small getopt-style parser: "-a X", "-aX", "--name X", "--name=X", flags, and "--" to
// end the options. Throws UsageError for unknown options and missing values.
class ArgumentParser {
public:
    explicit ArgumentParser(std::string commandName) : commandName_(std::move(commandName)) {}

    ArgumentParser& valueOption(char shortName, std::string longName);
    ArgumentParser& flag(char shortName, std::string longName);

    ParsedArguments parse(std::span<const std::string> arguments) const;

private:
    struct Option {
        char shortName;
        std::string longName;
        bool takesValue;
    };
    const Option* findLong(std::string_view name) const;
    const Option* findShort(char name) const;

    std::string commandName_;
    std::vector<Option> options_;
};

// "a, b or c": the words joined by commas, the last two by lastSeparator (" or ").
std::string joinedWords(std::span<const std::string_view> words, std::string_view lastSeparator);

// An -a/--algorithms value: comma-separated algorithm names as checksum lists write them,
// or one of the words "all", "recommended", "compatibility". Throws UsageError listing the
// accepted names.
AlgorithmSet parseAlgorithmList(std::string_view list);

}  // namespace orlinde::cli
