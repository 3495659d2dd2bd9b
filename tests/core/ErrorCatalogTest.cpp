/*
 * Checks how error codes and exceptions become the text a user reads. Codes go through
 * messageTemplate and englishMessage, whose placeholders formatMessage fills from an
 * ErrorArguments; byteSizeText and groupedCount are tested on their own because the messages show
 * sizes and counts in their style. The last test starts at the other end, with a thrown object,
 * and follows it through userMessageFor. Expected texts are written out literally in most places,
 * so a change of wording in the catalog has to be repeated here.
 */
#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "errors/ErrorCatalog.h"
#include "errors/ServiceError.h"

namespace orlinde {
namespace {

// Casts the numbers 0 to errorCodeCount - 1, so it relies on the enumerators running from zero
// without gaps. A code given a value outside that range would be skipped by the test that walks
// this list.
std::vector<ErrorCode> everyCode() {
    std::vector<ErrorCode> codes;
    for (int i = 0; i < errorCodeCount; ++i) {
        codes.push_back(static_cast<ErrorCode>(i));
    }
    return codes;
}

// One value for each placeholder the tested messages use, picked so that the formats can be told
// apart: limit reads as "1,048,576" when it is a count and as "1 MiB" when it is a size, and the
// seven-digit line shows that line numbers get no commas. The tests change only the subject
// afterwards.
ErrorArguments fullArguments() {
    ErrorArguments arguments;
    arguments.path = "/home/ada/list dir";
    arguments.otherPath = "/home/ada";
    arguments.name = "SHA3-256";
    arguments.otherName = "SHA-224";
    arguments.limit = 1'048'576;
    arguments.otherLimit = 67'108'864;
    arguments.line = 1234567;
    arguments.errorNumber = ENOENT;
    return arguments;
}

// Every code has a template of its own, and with every argument given its message names them
// and leaves no placeholder behind.
TEST(ErrorCatalog, EveryCodeFormsItsMessageFromItsArguments) {
    // Holds the texts by content, not by pointer, so two codes that share the same wording
    // collapse into one entry and the count at the end falls short.
    std::set<std::string> texts;
    // The second pass adds just two new strings to the set; the other codes give the same text for
    // either subject, and the set absorbs the repeats.
    for (const ReadSubject subject : {ReadSubject::file, ReadSubject::checksumList}) {
        for (const ErrorCode code : everyCode()) {
            SCOPED_TRACE(static_cast<int>(code));
            const MessageTemplate entry = messageTemplate(code, subject);
            // These two must stop the test rather than only record a failure, because building a
            // std::string from a null pointer below is undefined.
            ASSERT_NE(entry.context, nullptr);
            ASSERT_NE(entry.text, nullptr);
            EXPECT_FALSE(std::string(entry.context).empty());
            texts.insert(entry.text);
            ErrorArguments arguments = fullArguments();
            // The message takes its subject from the arguments while the template was fetched with
            // it directly, so both have to be set to the same one.
            arguments.subject = subject;
            const std::string message = englishMessage(code, arguments);
            EXPECT_FALSE(message.empty());
            // formatMessage leaves a placeholder it cannot fill as it stands, so a leftover brace
            // means either a misspelt name or an argument that fullArguments lacks.
            EXPECT_EQ(message.find('{'), std::string::npos) << message;
            EXPECT_EQ(ServiceError(code, arguments).what(), message);
        }
    }
    // One template per code, and the read guard's two codes worded twice.
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(errorCodeCount) + 2);

    struct Case {
        ErrorCode code;
        ReadSubject subject;
        std::string message;
    };
    // The sentences read oddly because each code gets the same arguments: path fills the file name
    // slot of the SFV message, and name, "SHA3-256", fills the variant slot of the engine setting.
    // What counts is which argument lands in which slot, and how it is written.
    const std::vector<Case> cases = {
        {ErrorCode::notRegularFile, ReadSubject::file, "The selected item is not a regular file."},
        {ErrorCode::notRegularFile, ReadSubject::checksumList,
         "The selected checksum item is not a regular file."},
        {ErrorCode::fileChangedDuringRead, ReadSubject::checksumList,
         "The checksum file changed while it was being read. Load it again after the file is "
         "stable."},
        {ErrorCode::lineTooLong, ReadSubject::file,
         "The checksum file contains a line larger than 1 MiB and was rejected to keep memory use "
         "bounded."},
        {ErrorCode::manifestTooLarge, ReadSubject::file,
         "The checksum file exceeds the safe in-memory manifest limit (1,048,576 entries or "
         "approximately 64 MiB of retained entry data)."},
        {ErrorCode::destinationFolderMissing, ReadSubject::file,
         "The folder /home/ada/list dir does not exist."},
        {ErrorCode::filesOutsideBaseFolder, ReadSubject::file,
         "Not every file lies inside /home/ada/list dir. Save the list in /home/ada or a folder "
         "above it."},
        {ErrorCode::sfvNameStartsComment, ReadSubject::file,
         "An SFV list cannot hold the name \"/home/ada/list dir\": a name that begins with \";\" "
         "reads back as a comment. Save GNU or BSD lines instead."},
        {ErrorCode::unsupportedAlgorithmLine, ReadSubject::file,
         "Line 1234567: SHA3-256 is not a supported algorithm."},
        {ErrorCode::digestUnavailable, ReadSubject::file, "OpenSSL does not provide SHA3-256."},
        {ErrorCode::engineSettingUnknownVariant, ReadSubject::file,
         "ORLINDE_ENGINES: SHA-224 has no variant 'SHA3-256'."},
        {ErrorCode::fileQueueFull, ReadSubject::file,
         "The file queue is limited to 1,048,576 items."},
        {ErrorCode::systemError, ReadSubject::file, "No such file or directory"},
    };
    for (const Case& testCase : cases) {
        ErrorArguments arguments = fullArguments();
        arguments.subject = testCase.subject;
        EXPECT_EQ(englishMessage(testCase.code, arguments), testCase.message);
    }
}

TEST(ErrorCatalog, SFVProblemsAreTheirMessagesWithoutTheAdvice) {
    for (const ErrorCode code : {ErrorCode::sfvNameStartsComment, ErrorCode::sfvNameEndsInBlank}) {
        // The problem template carries no closing period, since the full message continues it with
        // ". Save GNU or BSD lines instead." Adding a period to the template would double it here.
        const std::string problem =
            formatMessage(sfvNameProblemTemplate(code).text, fullArguments());
        EXPECT_EQ(englishMessage(code, fullArguments()),
                  problem + ". Save GNU or BSD lines instead.");
    }
}

TEST(ErrorCatalog, PlaceholdersWithoutAnArgumentStayAsTheyAre) {
    // Leaves otherLimit and the rest unset on purpose: "{otherLimit:bytes}" is a known placeholder
    // with a known format, and it still has to stay in the text when there is no value.
    ErrorArguments arguments;
    arguments.path = "/p";
    arguments.limit = 2048;
    arguments.line = 1000;
    // A format counts only for arguments that support it: limit 2048 gives "2,048" plain and "2
    // KiB" with ":bytes", while line and path with ":bytes", and limit with ":hex", are kept
    // verbatim. An unclosed brace and an empty pair are ordinary text too.
    const struct {
        const char* templateText;
        const char* expected;
    } cases[] = {
        {"{path} and {limit} and {limit:bytes}", "/p and 2,048 and 2 KiB"},
        {"Line {line}", "Line 1000"},
        {"{line:bytes}", "{line:bytes}"},
        {"no limit {otherLimit:bytes}", "no limit {otherLimit:bytes}"},
        {"{unknown} {path:bytes} {limit:hex}", "{unknown} {path:bytes} {limit:hex}"},
        {"{path}{path}", "/p/p"},
        {"open {path", "open {path"},
        {"{}", "{}"},
        {"", ""},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(formatMessage(testCase.templateText, arguments), testCase.expected)
            << testCase.templateText;
    }
}

TEST(ErrorCatalog, SizesAndCountsAreWrittenAsTheMessagesWriteThem) {
    // A unit is used only when it divides the size exactly: 1536 is one and a half KiB and stays
    // "1,536 bytes", and 1,048,578 is two bytes over 1 MiB. TiB is the largest unit, so 2 to the
    // power 50 becomes "1,024 TiB".
    const struct {
        std::int64_t bytes;
        const char* text;
    } sizes[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1000, "1,000 bytes"},
        {1023, "1,023 bytes"},
        {1024, "1 KiB"},
        {1536, "1,536 bytes"},
        {262'144, "256 KiB"},
        {1'048'576, "1 MiB"},
        {1'048'578, "1,048,578 bytes"},
        {67'108'864, "64 MiB"},
        {1'073'741'824, "1 GiB"},
        {3 * (std::int64_t{1} << 40), "3 TiB"},
        {std::int64_t{1} << 50, "1,024 TiB"},
    };
    for (const auto& size : sizes) {
        EXPECT_EQ(byteSizeText(size.bytes), size.text) << size.bytes;
    }
    // The sign stands outside the grouping, so -1024 is "-1,024". The smallest 64-bit value is
    // here because its magnitude does not fit the same signed type, and simply negating it would
    // overflow.
    const struct {
        std::int64_t count;
        const char* text;
    } counts[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {100'000, "100,000"},
        {1'000'000, "1,000,000"},
        {-1024, "-1,024"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& count : counts) {
        EXPECT_EQ(groupedCount(count.count), count.text) << count.count;
    }
}

// The raw text of a library's exception would be shown as it is; none gets through.
TEST(ErrorCatalog, AnUnknownExceptionIsNeverToldByItsOwnText) {
    ErrorArguments arguments;
    arguments.name = "avx2";
    arguments.otherName = "SHA-224";
    // Both expected texts come from the catalog, and they must differ, or the table below could
    // not tell an allocation failure from any other exception.
    const std::string unexpected = englishMessage(ErrorCode::unexpected);
    const std::string outOfMemory = englishMessage(ErrorCode::outOfMemory);
    EXPECT_EQ(unexpected, "An unexpected error occurred.");
    EXPECT_NE(outOfMemory, unexpected);

    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string message;
    };
    // ServiceError and InvalidSettingError keep their own messages, and bad_array_new_length
    // follows bad_alloc, from which it derives. The other entries, among them a thrown int and an
    // empty pointer, must all give the unexpected text.
    const std::vector<Case> cases = {
        {"service error", std::make_exception_ptr(ServiceError(ErrorCode::noAlgorithms)),
         "Select at least one checksum algorithm."},
        {"setting",
         std::make_exception_ptr(InvalidSettingError(ErrorCode::variantUnavailable, arguments)),
         "This processor cannot run the avx2 variant of SHA-224."},
        {"bad_alloc", std::make_exception_ptr(std::bad_alloc()), outOfMemory},
        {"bad_array_new_length", std::make_exception_ptr(std::bad_array_new_length()), outOfMemory},
        {"runtime_error", std::make_exception_ptr(std::runtime_error("raw internal text")),
         unexpected},
        {"invalid_argument", std::make_exception_ptr(std::invalid_argument("a GNU list needs")),
         unexpected},
        {"system_error",
         std::make_exception_ptr(
             std::system_error(ENOENT, std::generic_category(), "open /etc/secret")),
         unexpected},
        {"filesystem_error",
         std::make_exception_ptr(std::filesystem::filesystem_error(
             "cannot stat", "/tmp/x", std::make_error_code(std::errc::permission_denied))),
         unexpected},
        {"no std::exception", std::make_exception_ptr(42), unexpected},
        {"nothing", std::exception_ptr(), unexpected},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(userMessageFor(testCase.error), testCase.message);
        // Rethrowing a null exception_ptr is undefined, so the empty case ends after the pointer
        // overload has been checked.
        if (!testCase.error) {
            continue;
        }
        // Rethrowing gives a real std::exception reference for the other overload of
        // userMessageFor. The thrown 42 is no std::exception, so the catch-all below takes it and
        // has nothing more to check.
        try {
            std::rethrow_exception(testCase.error);
        } catch (const std::exception& error) {
            EXPECT_EQ(userMessageFor(error), testCase.message);
            // For an ErrorDescription, what() is itself the user's message, so finding it there is
            // right. For the rest, the raw text must not appear even as a part of the message.
            if (dynamic_cast<const ErrorDescription*>(&error) == nullptr) {
                EXPECT_EQ(testCase.message.find(error.what()), std::string::npos);
            }
        } catch (...) {
        }
    }
}

}  // namespace
}  // namespace orlinde
