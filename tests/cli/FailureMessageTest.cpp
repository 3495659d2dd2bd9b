// What a command says of a failure it catches: its own errors as they are, the services' in
// their catalog's words, and never the text of a library's exception.
#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "CliTestSupport.h"
#include "HashServiceError.h"
#include "TemporaryDirectory.h"
#include "io/SystemError.h"

namespace orlinde::cli {
namespace {

TEST(CliFailureMessage, TellsOwnAndServiceErrorsAndHidesOthers) {
    const std::string unexpected = "An unexpected error occurred.";
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"usage", std::make_exception_ptr(UsageError("hash: --relative-to x: not a folder")),
         "hash: --relative-to x: not a folder"},
        {"output", std::make_exception_ptr(OutputWriteError(ENOSPC)),
         "write error: No space left on device"},
        {"system", std::make_exception_ptr(SystemError(ENOENT)), "No such file or directory"},
        {"hashing", std::make_exception_ptr(HashServiceError(ErrorCode::noAlgorithms)),
         "Select at least one checksum algorithm."},
        {"library", std::make_exception_ptr(std::length_error("basic_string::_M_create")),
         unexpected},
        {"filesystem",
         std::make_exception_ptr(std::filesystem::filesystem_error(
             "cannot get current path",
             std::make_error_code(std::errc::no_such_file_or_directory))),
         unexpected},
    };
    for (const Case& testCase : cases) {
        try {
            std::rethrow_exception(testCase.error);
        } catch (const std::exception& error) {
            EXPECT_EQ(failureMessage(error), testCase.message) << testCase.name;
        }
    }
}

// A setting the engines refuse is said as it was, by the real program that reads it.
TEST(CliFailureMessage, AnEngineSettingRefusedIsSaid) {
    const test::TemporaryDirectory folder;
    std::filesystem::create_directory(folder / "files");
    std::ofstream(folder / "files" / "a").put('a');
    const auto run = test::runProgram(
        {"sh", "-c",
         "ORLINDE_ENGINES=sha224=bogus '" + std::string(ORLINDE_CLI_PATH) + "' hash -a sha224 a"},
        folder / "files");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err, "orlinde-cli: a: ORLINDE_ENGINES: SHA-224 has no variant 'bogus'.\n");
}

}  // namespace
}  // namespace orlinde::cli
