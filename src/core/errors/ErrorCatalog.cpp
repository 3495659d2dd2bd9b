/*
 * Turns an error code and its arguments into the text shown to a user. messageTemplate picks a
 * template by code, formatMessage replaces its {placeholders} through substitute, and
 * englishMessage chains the two. Templates and arguments stay apart until formatting, so
 * formatMessage works on whatever template text it is handed. The userMessageFor overloads sit on
 * top and reduce a caught exception to one such message. The functions share no mutable state, so
 * their calls need no particular order.
 */
#include "errors/ErrorCatalog.h"

#include <array>
#include <cstring>
#include <new>
#include <optional>

#include "errors/ServiceError.h"

namespace orlinde {
namespace {

// The system's text is already in the user's language: nothing to translate.
constexpr MessageTemplate systemErrorTemplate = {"SystemError", "{errorText}"};

// Wording for the two read failures when the file being read is the checksum list itself. Any code
// other than notRegularFile gets the "changed while it was being read" text, so the caller has to
// filter the codes first, as messageTemplate does.
MessageTemplate listWording(ErrorCode code) noexcept {
    if (code == ErrorCode::notRegularFile) {
        return {"ChecksumListReadError",
                ORLINDE_MESSAGE("ChecksumListReadError",
                                "The selected checksum item is not a regular file.")};
    }
    return {"ChecksumListReadError",
            ORLINDE_MESSAGE("ChecksumListReadError",
                            "The checksum file changed while it was being read. Load it again "
                            "after the file is stable.")};
}

// The text a placeholder stands for, or nothing when it names no argument that is given.
// Texts take no format; numbers are grouped counts, or sizes with ":bytes".
std::optional<std::string> substitute(std::string_view placeholder,
                                      const ErrorArguments& arguments) {
    // Splits "limit:bytes" into the name "limit" and the format "bytes". Without a colon, find
    // gives npos and substr(0, npos) keeps the whole placeholder as the name.
    const std::size_t colon = placeholder.find(':');
    const std::string_view name = placeholder.substr(0, colon);
    const bool plain = colon == std::string_view::npos;
    // The test of plain must come first: with no colon, colon + 1 wraps round to 0 and the whole
    // placeholder would be taken for the format.
    const bool bytes = !plain && placeholder.substr(colon + 1) == "bytes";
    // An empty string still counts as given and replaces its placeholder with nothing. A format on
    // a text, as in "path:bytes", yields no value.
    const auto text = [&](const std::string& value) -> std::optional<std::string> {
        return plain ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto number =
        [&](const std::optional<std::int64_t>& value) -> std::optional<std::string> {
        // This asks whether the number was set, not whether it is zero: a limit of 0 prints as
        // "0". A format other than "bytes" is refused here, so "limit:hex" yields no value.
        if (!value || !(plain || bytes)) {
            return std::nullopt;
        }
        // With 1048576, "{limit}" becomes "1,048,576" and "{limit:bytes}" becomes "1 MiB".
        return bytes ? byteSizeText(*value) : groupedCount(*value);
    };
    if (name == "path") {
        return text(arguments.path);
    }
    if (name == "otherPath") {
        return text(arguments.otherPath);
    }
    if (name == "name") {
        return text(arguments.name);
    }
    if (name == "otherName") {
        return text(arguments.otherName);
    }
    if (name == "limit") {
        return number(arguments.limit);
    }
    if (name == "otherLimit") {
        return number(arguments.otherLimit);
    }
    if (name == "line" && plain && arguments.line) {
        return std::to_string(*arguments.line);
    }
    // The error number is turned into text only here, so a template that lacks {errorText} never
    // asks the system for it.
    if (name == "errorText" && plain) {
        return systemErrorText(arguments.errorNumber);
    }
    return std::nullopt;
}

}  // namespace

// Chooses by code alone, except for the two read failures, where subject decides whether the text
// speaks of a selected item or of the checksum list. The placeholders in a template fix which
// arguments the code must come with; one that is not supplied stays visible in the message.
MessageTemplate messageTemplate(ErrorCode code, ReadSubject subject) noexcept {
    using C = ErrorCode;
    // There is no default label, so a compiler that checks switches over enumerations can report
    // an enumerator left without a case. In the entries below, the first string and the macro's
    // first argument are the same name.
    switch (code) {
        case C::notRegularFile:
        case C::fileChangedDuringRead:
            if (subject == ReadSubject::checksumList) {
                return listWording(code);
            }
            if (code == C::notRegularFile) {
                return {"HashServiceError",
                        ORLINDE_MESSAGE("HashServiceError",
                                        "The selected item is not a regular file.")};
            }
            return {"HashServiceError",
                    ORLINDE_MESSAGE("HashServiceError",
                                    "The file changed while it was being read. Run the operation "
                                    "again on a stable file.")};
        case C::noAlgorithms:
            return {"HashServiceError",
                    ORLINDE_MESSAGE("HashServiceError", "Select at least one checksum algorithm.")};

        case C::unsupportedEncoding:
            return {"ChecksumListReadError",
                    ORLINDE_MESSAGE("ChecksumListReadError",
                                    "The checksum file is not valid UTF-8 or UTF-16 text.")};
        case C::lineTooLong:
            return {"ChecksumListReadError",
                    ORLINDE_MESSAGE("ChecksumListReadError",
                                    "The checksum file contains a line larger than {limit:bytes} "
                                    "and was rejected to keep memory use bounded.")};
        case C::tooManyLines:
            return {"ChecksumListReadError",
                    ORLINDE_MESSAGE("ChecksumListReadError",
                                    "The checksum file exceeds the {limit}-line limit for "
                                    "interactive verification.")};
        // Two limits of different kinds: limit is a count of entries and prints grouped,
        // otherLimit is a size and prints in bytes or a binary unit.
        case C::manifestTooLarge:
            return {"ChecksumListReadError",
                    ORLINDE_MESSAGE("ChecksumListReadError",
                                    "The checksum file exceeds the safe in-memory manifest limit "
                                    "({limit} entries or approximately {otherLimit:bytes} of "
                                    "retained entry data).")};
        case C::sourceFileTooLarge:
            return {"ChecksumListReadError",
                    ORLINDE_MESSAGE("ChecksumListReadError",
                                    "The checksum file exceeds the {limit:bytes} source-size "
                                    "limit for interactive verification.")};

        case C::ambiguousDigestLine:
            return {"ChecksumListParsing",
                    ORLINDE_MESSAGE("ChecksumListParsing",
                                    "Line {line}: a 64-digit digest can be SHA-256 or BLAKE3; "
                                    "choose which the list's 64-digit lines are.")};
        case C::unsupportedAlgorithmLine:
            return {"ChecksumListParsing",
                    ORLINDE_MESSAGE("ChecksumListParsing",
                                    "Line {line}: {name} is not a supported algorithm.")};
        case C::unsupportedFormatLine:
            return {"ChecksumListParsing",
                    ORLINDE_MESSAGE("ChecksumListParsing",
                                    "Line {line}: unsupported checksum format.")};

        case C::emptyPath:
            return {
                "ListedPathError",
                ORLINDE_MESSAGE("ListedPathError", "The manifest contains an empty file path.")};
        case C::invalidPath:
            return {"ListedPathError",
                    ORLINDE_MESSAGE("ListedPathError",
                                    "The manifest contains a file path that cannot exist on "
                                    "Linux.")};
        case C::absolutePath:
            return {"ListedPathError",
                    ORLINDE_MESSAGE("ListedPathError",
                                    "Absolute paths are not allowed in manifest verification.")};
        case C::outsideRoot:
            return {"ListedPathError",
                    ORLINDE_MESSAGE("ListedPathError",
                                    "A manifest path resolves outside the selected root folder.")};
        case C::rootFolderItself:
            return {"ListedPathError",
                    ORLINDE_MESSAGE("ListedPathError",
                                    "The manifest path names the root folder itself, not a file "
                                    "in it.")};
        case C::invalidRoot:
            return {"ListedPathError",
                    ORLINDE_MESSAGE("ListedPathError",
                                    "The selected manifest root is not an accessible directory.")};
        case C::rootChangedDuringVerification:
            return {"ListedPathError",
                    ORLINDE_MESSAGE("ListedPathError",
                                    "The manifest root folder changed while verification was "
                                    "running. Run verification again on a stable folder tree.")};
        case C::pathChangedDuringVerification:
            return {"ListedPathError",
                    ORLINDE_MESSAGE("ListedPathError",
                                    "A manifest path changed while it was being verified. Run "
                                    "verification again on a stable folder tree.")};

        case C::destinationFolderMissing:
            return {"DestinationError",
                    ORLINDE_MESSAGE("DestinationError", "The folder {path} does not exist.")};
        case C::destinationDanglingLink:
            return {"DestinationError",
                    ORLINDE_MESSAGE("DestinationError",
                                    "The symbolic link points to a file that does not exist.")};
        case C::destinationBlockDevice:
            return {"DestinationError",
                    ORLINDE_MESSAGE("DestinationError",
                                    "The destination is a block device, which is never "
                                    "written.")};
        case C::destinationSocket:
            return {
                "DestinationError",
                ORLINDE_MESSAGE("DestinationError", "The destination is a socket, not a file.")};
        case C::destinationKernelFile:
            return {"DestinationError",
                    ORLINDE_MESSAGE("DestinationError",
                                    "The destination is a file of the kernel and cannot be "
                                    "written.")};
        case C::destinationChangedWhileOpening:
            return {"DestinationError",
                    ORLINDE_MESSAGE("DestinationError",
                                    "The destination changed while it was being opened.")};

        case C::fileWriteFailed:
            return {"FileWriteError",
                    ORLINDE_MESSAGE("FileWriteError", "The file couldn't be saved.")};
        case C::filesOutsideBaseFolder:
            return {"FilesOutsideBaseFolderError",
                    ORLINDE_MESSAGE("FilesOutsideBaseFolderError",
                                    "Not every file lies inside {path}. Save the list in "
                                    "{otherPath} or a folder above it.")};
        // For both SFV codes the offending name travels in the path argument, not in name.
        // sfvNameProblemTemplate holds shorter forms of these two texts, so a change of wording
        // concerns both places.
        case C::sfvNameStartsComment:
            return {"SFVNameError",
                    ORLINDE_MESSAGE("SFVNameError",
                                    "An SFV list cannot hold the name \"{path}\": a name that "
                                    "begins with \";\" reads back as a comment. Save GNU or BSD "
                                    "lines instead.")};
        case C::sfvNameEndsInBlank:
            return {"SFVNameError",
                    ORLINDE_MESSAGE("SFVNameError",
                                    "An SFV list cannot hold the name \"{path}\": the blanks at "
                                    "the end of a name read back as part of the separator. Save "
                                    "GNU or BSD lines instead.")};

        case C::allocationFailed:
            return {"BLAKE3HasherError",
                    ORLINDE_MESSAGE("BLAKE3HasherError",
                                    "BLAKE3 could not allocate its hashing context.")};
        case C::digestUnavailable:
            return {"DigestEngine",
                    ORLINDE_MESSAGE("DigestEngine", "OpenSSL does not provide {name}.")};
        // Here and in engineSettingUnknownVariant, name is the variant and otherName the engine it
        // belongs to.
        case C::variantUnavailable:
            return {"EngineSelection",
                    ORLINDE_MESSAGE("EngineSelection",
                                    "This processor cannot run the {name} variant of "
                                    "{otherName}.")};
        // In this case name is the rejected item of the setting, and otherName holds the whole
        // list of accepted engine names as one text.
        case C::engineSettingUnknownItem:
            return {"EngineSelection",
                    ORLINDE_MESSAGE("EngineSelection",
                                    "ORLINDE_ENGINES: '{name}' is neither 'portable' nor "
                                    "ENGINE=VARIANT with ENGINE one of {otherName}.")};
        case C::engineSettingUnknownVariant:
            return {"EngineSelection",
                    ORLINDE_MESSAGE("EngineSelection",
                                    "ORLINDE_ENGINES: {otherName} has no variant '{name}'.")};

        case C::fileQueueFull:
            return {"FilesModel",
                    ORLINDE_MESSAGE("FilesModel", "The file queue is limited to {limit} items.")};

        // The template is nothing but {errorText}, so the message is entirely the system's text
        // for arguments.errorNumber.
        case C::systemError:
            return systemErrorTemplate;

        case C::outOfMemory:
            return {"ErrorCatalog",
                    ORLINDE_MESSAGE("ErrorCatalog",
                                    "There is not enough memory to complete the operation.")};
        // Leaves the switch to share the return below with values that match no case. An
        // enumeration variable can hold such a value, and without that return the function would
        // run off its end.
        case C::unexpected:
            break;
    }
    return {"ErrorCatalog", ORLINDE_MESSAGE("ErrorCatalog", "An unexpected error occurred.")};
}

// The SFV name problems without the final full stop and without the advice to save other lines,
// which leaves a clause that can be continued. Any code but sfvNameStartsComment gets the text
// about trailing blanks, so only the two SFV codes make sense here.
MessageTemplate sfvNameProblemTemplate(ErrorCode code) noexcept {
    if (code == ErrorCode::sfvNameStartsComment) {
        return {"SFVNameError",
                ORLINDE_MESSAGE("SFVNameError",
                                "An SFV list cannot hold the name \"{path}\": a name that begins "
                                "with \";\" reads back as a comment")};
    }
    return {"SFVNameError",
            ORLINDE_MESSAGE("SFVNameError",
                            "An SFV list cannot hold the name \"{path}\": the blanks at the end "
                            "of a name read back as part of the separator")};
}

// Copies the template from left to right, replacing each {placeholder} on the way. With limit
// 2000, "the {limit}-line limit" becomes "the 2,000-line limit".
std::string formatMessage(std::string_view templateText, const ErrorArguments& arguments) {
    std::string message;
    // Only an estimate to spare reallocations; numbers and the other texts may still make the
    // string grow.
    message.reserve(templateText.size() + arguments.path.size() + arguments.otherPath.size());
    std::size_t position = 0;
    while (position < templateText.size()) {
        const std::size_t open = templateText.find('{', position);
        // With no opening brace left, close becomes npos as well, so the single test below covers
        // both a missing "{" and a missing "}". In either case the rest of the template is copied
        // as it stands.
        const std::size_t close =
            open == std::string_view::npos ? open : templateText.find('}', open + 1);
        if (close == std::string_view::npos) {
            message.append(templateText.substr(position));
            break;
        }
        message.append(templateText.substr(position, open - position));
        const std::string_view placeholder = templateText.substr(open + 1, close - open - 1);
        if (const std::optional<std::string> value = substitute(placeholder, arguments)) {
            message += *value;
        } else {
            // An unknown or unsupplied placeholder is kept, braces included, so that the gap shows
            // in the message instead of vanishing.
            message.append(templateText.substr(open, close - open + 1));
        }
        // Continues behind the placeholder in the template, never inside the inserted value. A
        // file called "{name}" is therefore printed literally and cannot trigger another
        // substitution.
        position = close + 1;
    }
    return message;
}

// The subject inside arguments takes part in choosing the template, so it must be set before the
// call when the failure concerns the checksum list.
std::string englishMessage(ErrorCode code, const ErrorArguments& arguments) {
    return formatMessage(messageTemplate(code, arguments.subject).text, arguments);
}

// Uses a binary unit only when the size is an exact multiple of it, so nothing is rounded: 1048576
// gives "1 MiB", 1572864 gives "1,536 KiB" and 1500 gives "1,500 bytes".
std::string byteSizeText(std::int64_t bytes) {
    static constexpr std::array<const char*, 4> units = {"KiB", "MiB", "GiB", "TiB"};
    // Runs from TiB down to KiB so that the largest fitting unit wins. The decrement happens
    // inside the test, because an unsigned index could never fall below zero. Index 0 shifts by 10
    // bits (KiB), index 3 by 40 (TiB).
    for (std::size_t i = units.size(); i-- > 0;) {
        const std::int64_t unit = std::int64_t{1} << (10 * (i + 1));
        // The first condition also keeps out zero, which is a multiple of every unit and would
        // otherwise print as "0 TiB". Negative values fail it too and end up as plain bytes.
        if (bytes >= unit && bytes % unit == 0) {
            return groupedCount(bytes / unit) + " " + units[i];
        }
    }
    return groupedCount(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Decimal text with a comma between groups of three digits, the same in every locale. The digits
// come out lowest first, so the text is built backwards and turned round at the end: -1234567 is
// collected as "765,432,1-" and returned as "-1,234,567".
std::string groupedCount(std::int64_t count) {
    // Through the unsigned magnitude, which holds the lowest value too.
    std::uint64_t magnitude = count < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(count)
                                        : static_cast<std::uint64_t>(count);
    std::string reversed;
    int digits = 0;
    // The body runs once even for zero, which gives "0" rather than an empty text.
    do {
        // The comma is added only when another digit follows, so 123456 gives "123,456" with no
        // comma in front.
        if (digits > 0 && digits % 3 == 0) {
            reversed.push_back(',');
        }
        reversed.push_back(static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    if (count < 0) {
        reversed.push_back('-');
    }
    return {reversed.rbegin(), reversed.rend()};
}

// The result becomes a std::string before the function returns, so the caller never holds a
// pointer into the local buffer.
std::string systemErrorText(int errorNumber) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in the buffer.
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

// Only an ErrorDescription has its own what() shown; for other exceptions that text is withheld
// and a fixed sentence from the catalogue takes its place. Testing ErrorDescription first lets its
// specific message win over the general ones.
std::string userMessageFor(const std::exception& error) {
    if (dynamic_cast<const ErrorDescription*>(&error) != nullptr) {
        return error.what();
    }
    // Also matches types derived from std::bad_alloc, such as std::bad_array_new_length.
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return englishMessage(ErrorCode::outOfMemory);
    }
    return englishMessage(ErrorCode::unexpected);
}

// Serves errors carried as a pointer, for instance from another thread. The exception has to be
// rethrown because an exception_ptr gives no direct access to its object.
std::string userMessageFor(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined behaviour, so it is answered before the try block.
    if (!error) {
        return englishMessage(ErrorCode::unexpected);
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        // Caught by reference, the exception keeps its dynamic type, which the casts in the other
        // overload depend on.
        return userMessageFor(caught);
    } catch (...) {
        // Reached by thrown objects that do not derive from std::exception, such as an int; they
        // have no what() to consult.
        return englishMessage(ErrorCode::unexpected);
    }
}

}  // namespace orlinde
