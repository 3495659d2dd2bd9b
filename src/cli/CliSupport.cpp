/*
 * Shared groundwork for the subcommands: error types and their wording, file identities, option
 * parsing and algorithm lists. An ArgumentParser is first filled through valueOption and flag, and
 * parse then sorts the arguments into values, flags and positionals, keyed by long name whichever
 * form was typed. Bad input surfaces as UsageError, and a broken pipe met during an export is
 * converted to OutputWriteError, so callers can tell both from other failures.
 */
#include "CliSupport.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "errors/ErrorCatalog.h"
#include "io/SystemError.h"

namespace orlinde::cli {

OutputWriteError::OutputWriteError(int error)
    : std::runtime_error(std::string("write error: ") + std::strerror(error)), error_(error) {}

namespace {

// An inode number is unique only within its device, so both are needed; two hard links to one file
// compare equal.
FileIdentity identityFrom(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    struct stat status {};
    // Every stat failure ends here, a directory that may not be searched as well as a missing
    // file.
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return identityFrom(status);
}

std::optional<FileIdentity> identityOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return identityFrom(status);
}

void rethrowBrokenPipe(const std::exception& exportFailure) {
    // The pointer form of dynamic_cast yields null for other exception types, so those simply
    // return and the caller still has to handle its failure.
    const auto* system = dynamic_cast<const SystemError*>(&exportFailure);
    if (system != nullptr && system->errorNumber() == EPIPE) {
        throw OutputWriteError(EPIPE);
    }
}

void printError(CliContext& context, std::string_view message) {
    context.err << "orlinde-cli: " << message << '\n';
    context.err.flush();
}

std::string failureMessage(const std::exception& error) {
    if (dynamic_cast<const UsageError*>(&error) != nullptr ||
        dynamic_cast<const OutputWriteError*>(&error) != nullptr) {
        return error.what();
    }
    return userMessageFor(error);
}

// Tells an option that was not given (nullopt) from one given an empty value, as "--name=" does.
std::optional<std::string> ParsedArguments::value(const std::string& name) const {
    const auto found = values.find(name);
    if (found == values.end()) {
        return std::nullopt;
    }
    return found->second;
}

ArgumentParser& ArgumentParser::valueOption(char shortName, std::string longName) {
    options_.push_back({shortName, std::move(longName), true});
    return *this;
}

ArgumentParser& ArgumentParser::flag(char shortName, std::string longName) {
    options_.push_back({shortName, std::move(longName), false});
    return *this;
}

const ArgumentParser::Option* ArgumentParser::findLong(std::string_view name) const {
    for (const Option& option : options_) {
        if (option.longName == name) {
            return &option;
        }
    }
    return nullptr;
}

const ArgumentParser::Option* ArgumentParser::findShort(char name) const {
    for (const Option& option : options_) {
        // A shortName of 0 marks an option that has only a long form, so it must never match.
        if (option.shortName != 0 && option.shortName == name) {
            return &option;
        }
    }
    return nullptr;
}

ParsedArguments ArgumentParser::parse(std::span<const std::string> arguments) const {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is shorter than two characters and so counts as a positional, as does an
        // empty argument. Since optionsEnded is tested first, a second "--" is a positional too.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            parsed.positionals.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const Option* option = nullptr;
        std::optional<std::string> attached;
        if (argument.starts_with("--")) {
            const std::string_view body = std::string_view(argument).substr(2);
            const std::size_t equals = body.find('=');
            // For "--name=X" the body is "name=X" and equals is 4, so the name is the first 4
            // characters and the value starts at 5. Without "=", equals is npos and substr takes
            // the whole body. Only the first "=" splits, so a value may contain more of them.
            option = findLong(body.substr(0, equals));
            if (option != nullptr && equals != std::string_view::npos) {
                attached = std::string(body.substr(equals + 1));
            }
        } else {
            option = findShort(argument[1]);
            if (option != nullptr && argument.size() > 2) {
                attached = argument.substr(2);
            }
        }
        // A flag with text attached is refused as well, which means short flags cannot be bundled:
        // "-xy" with x a flag is an unknown option.
        if (option == nullptr || (!option->takesValue && attached)) {
            throw UsageError(commandName_ + ": unknown option '" + argument + "'");
        }
        if (!option->takesValue) {
            parsed.flags.insert(option->longName);
            continue;
        }
        if (!attached) {
            if (i + 1 >= arguments.size()) {
                throw UsageError(commandName_ + ": option '" + argument + "' needs a value");
            }
            // The next argument is taken as it stands, even if it starts with "-", and the
            // increment keeps the loop from reading it again as an option.
            attached = arguments[++i];
        }
        // A repeated option overwrites its earlier value, so the last one wins.
        parsed.values[option->longName] = *attached;
    }
    return parsed;
}

std::string joinedWords(std::span<const std::string_view> words, std::string_view lastSeparator) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            // Three words get ", " before the second and lastSeparator before the third; two words
            // get lastSeparator alone, and a single word gets none.
            text += i + 1 == words.size() ? lastSeparator : std::string_view(", ");
        }
        text += words[i];
    }
    return text;
}

namespace {

std::string acceptedAlgorithmNames() {
    std::string names;
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        names += std::string(algorithm.rawValue()) + ", ";
    }
    return names + "all, recommended, compatibility (letter case and \"-\" do not matter)";
}

}  // namespace

AlgorithmSet parseAlgorithmList(std::string_view list) {
    if (list == "all") {
        return AlgorithmSet::all();
    }
    if (list == "recommended") {
        return HashAlgorithm::recommended();
    }
    if (list == "compatibility") {
        return HashAlgorithm::compatibility();
    }
    AlgorithmSet algorithms;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // For "MD5,SHA-1" the first pass takes 3 characters from 0, the second starts at 4 with
        // comma at npos; the count is then larger than what is left and substr cuts it at the end.
        // After a trailing comma start equals the list's size, which substr accepts, giving an
        // empty name to look up.
        const std::string_view name = list.substr(start, comma - start);
        const auto algorithm = HashAlgorithm::manifestName(name);
        if (!algorithm) {
            throw UsageError("unknown algorithm '" + std::string(name) +
                             "'; accepted names: " + acceptedAlgorithmNames());
        }
        algorithms.insert(*algorithm);
        if (comma == std::string_view::npos) {
            return algorithms;
        }
        start = comma + 1;
    }
}

}  // namespace orlinde::cli
