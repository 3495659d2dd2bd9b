/*
 * Checks that errors from hashing, list loading, export and file access share one base,
 * ServiceError, and that code, arguments and text agree in them. The tests build the errors
 * directly instead of provoking them, then compare them with the message functions of the catalog
 * and of the error classes. Wrapping errors are held against the cause they carry, list errors
 * against the hash service's wording and the loading limits. A new error type has to be added to
 * the first test's table by hand to be covered.
 */
#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HashServiceError.h"
#include "checksumlist/ChecksumList.h"
#include "checksumlist/ChecksumListLoading.h"
#include "engines/blake3/BLAKE3Hasher.h"
#include "errors/ErrorCatalog.h"
#include "export/ListExport.h"
#include "export/OutputDestination.h"
#include "hashing/HashService.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

using ChecksumListService::entryLimit;
using ChecksumListService::lineCountLimit;
using ChecksumListService::retainedEntryDataLimit;
using ChecksumListService::sourceSizeLimit;
using ChecksumListService::utf8LineByteLimit;

// Every error the services raise is a ServiceError whose message the catalog forms from its
// code and arguments, and it is what the user is told of it.
TEST(ServiceErrors, EveryOneIsToldByTheCatalogsMessage) {
    // An exception_ptr keeps the concrete type, so errors with unrelated constructors fit in one
    // table and none is sliced down to the base.
    struct Case {
        const char* name;
        std::exception_ptr error;
    };
    const std::vector<Case> cases = {
        {"hashing", std::make_exception_ptr(HashServiceError(ErrorCode::fileChangedDuringRead))},
        {"list", std::make_exception_ptr(ChecksumListReadError(ErrorCode::manifestTooLarge))},
        {"path", std::make_exception_ptr(ListedPathError(ErrorCode::outsideRoot))},
        {"system", std::make_exception_ptr(SystemError(EACCES))},
        {"destination", std::make_exception_ptr(
                            DestinationError(DestinationError::Kind::missingFolder, "/srv/gone"))},
        {"write", std::make_exception_ptr(FileWriteError())},
        {"outside",
         std::make_exception_ptr(ListExport::FilesOutsideBaseFolderError("/srv/base", "/srv"))},
        {"sfv", std::make_exception_ptr(ListExport::SFVNameError("/srv/a ", "a "))},
        {"comparison",
         std::make_exception_ptr(HashService::FileComparisonError(
             HashService::comparison::Side::second, std::make_exception_ptr(SystemError(ENOENT))))},
        {"engine", std::make_exception_ptr(BLAKE3HasherError(ErrorCode::allocationFailed))},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        try {
            // Rethrowing restores the concrete type, so the first handler is reached only if that
            // type derives publicly from ServiceError. Anything else ends in the catch-all, whose
            // non-fatal failure lets the remaining cases run.
            std::rethrow_exception(testCase.error);
        } catch (const ServiceError& error) {
            // The text is formed again from code and arguments alone, so a detail known only to
            // what(), such as a folder's path, would fail here.
            EXPECT_EQ(error.what(), englishMessage(error.errorCode(), error.arguments()));
            // This starts from the exception_ptr, not the caught reference, so finding the
            // ServiceError behind the pointer is covered too.
            EXPECT_EQ(userMessageFor(testCase.error), error.what());
        } catch (...) {
            ADD_FAILURE() << "not a ServiceError";
        }
    }
}

// Compared files fail with their cause's code and arguments; a destination keeps the error
// number callers tell failures apart by.
TEST(ServiceErrors, WrappersKeepTheirCausesVocabulary) {
    const SystemError missing(ENOENT);
    const HashService::FileComparisonError comparison(HashService::comparison::Side::first,
                                                      std::make_exception_ptr(missing));
    // ENOENT inside a SystemError comes out of the wrapper as systemError with errorNumber ENOENT.
    // The text equals the cause's, so it does not say which side failed.
    EXPECT_EQ(comparison.errorCode(), ErrorCode::systemError);
    EXPECT_EQ(comparison.arguments().errorNumber, ENOENT);
    EXPECT_STREQ(comparison.what(), missing.what());

    // Only a kind and a path go in, so the ENOENT expected below has to come from the kind.
    const DestinationError folder(DestinationError::Kind::missingFolder, "/srv/gone");
    EXPECT_EQ(folder.errorNumber(), ENOENT);
    EXPECT_EQ(folder.errorCode(), ErrorCode::destinationFolderMissing);
    EXPECT_STREQ(folder.what(), "The folder /srv/gone does not exist.");
    EXPECT_EQ(DestinationError(DestinationError::Kind::notRegularFile).errorCode(),
              ErrorCode::notRegularFile);
}

// A list's read guard fails with the same codes as a file's, in the list's words; catching the
// one class catches both.
TEST(ServiceErrors, AListsReadErrorsAreTheReadGuardsCodes) {
    for (const ErrorCode code : {ErrorCode::notRegularFile, ErrorCode::fileChangedDuringRead}) {
        try {
            // Thrown as the derived class and caught as the base, the error must keep its list
            // wording through the base reference. The code is the same for a file and a list; the
            // subject tells them apart.
            throw ChecksumListReadError(code);
        } catch (const HashServiceError& error) {
            EXPECT_EQ(error.code(), code);
            EXPECT_EQ(error.arguments().subject, ReadSubject::checksumList);
            EXPECT_NE(std::string(error.what()), HashServiceError::message(code));
            EXPECT_EQ(error.what(), ChecksumListReadError::message(code));
        }
    }
}

// The limits a list's messages name are the constants loading enforces.
TEST(ServiceErrors, ListLimitsInMessagesFollowTheConstants) {
    struct Case {
        ErrorCode code;
        std::int64_t limit;
        std::string named;
    };
    // Each fragment is built from the constant itself, so changing a limit needs no edit here. For
    // a 1 MiB line limit it is "a line larger than 1 MiB ", the final space marking where the unit
    // ends.
    const std::vector<Case> cases = {
        {ErrorCode::lineTooLong, static_cast<std::int64_t>(utf8LineByteLimit),
         "a line larger than " + byteSizeText(static_cast<std::int64_t>(utf8LineByteLimit)) + " "},
        {ErrorCode::tooManyLines, lineCountLimit,
         "the " + groupedCount(lineCountLimit) + "-line limit"},
        {ErrorCode::manifestTooLarge, static_cast<std::int64_t>(entryLimit),
         "(" + groupedCount(static_cast<std::int64_t>(entryLimit)) + " entries or approximately " +
             byteSizeText(retainedEntryDataLimit) + " of"},
        {ErrorCode::sourceFileTooLarge, sourceSizeLimit,
         "the " + byteSizeText(sourceSizeLimit) + " source-size limit"},
    };
    for (const Case& testCase : cases) {
        // Only the code is passed, so the error has to fill in its limits itself.
        const ChecksumListReadError error(testCase.code);
        EXPECT_EQ(error.arguments().limit, testCase.limit);
        EXPECT_NE(std::string(error.what()).find(testCase.named), std::string::npos)
            << error.what();
    }
    // This message names two limits: the entry count is in limit, the retained bytes in
    // otherLimit.
    EXPECT_EQ(ChecksumListReadError(ErrorCode::manifestTooLarge).arguments().otherLimit,
              retainedEntryDataLimit);
    // The fragments above use the same formatting helpers a message may use, so a formatting
    // mistake could cancel out. These literals pin the whole sentence and must be edited when
    // either limit changes.
    EXPECT_STREQ(ChecksumListReadError(ErrorCode::sourceFileTooLarge).what(),
                 "The checksum file exceeds the 1 GiB source-size limit for interactive "
                 "verification.");
    EXPECT_STREQ(ChecksumListReadError(ErrorCode::lineTooLong).what(),
                 "The checksum file contains a line larger than 1 MiB and was rejected to keep "
                 "memory use bounded.");
}

}  // namespace
}  // namespace orlinde
