/*
 * Exports five thousand results in a child process that may write no file beyond 64 KiB. The child
 * turns the outcome into a string, since the parent sees none of its memory. The parent then
 * checks for EFBIG, for the old content in the destination and for an otherwise empty folder.
 */
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TemporaryDirectory.h"
#include "export/FileSizeLimitSignal.h"
#include "export/ListExport.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

using HashService::FileHashResult;

// About 200 bytes a line as text: far past a limit of 64 KiB.
std::vector<FileHashResult> manyResults() {
    std::vector<FileHashResult> results;
    for (int i = 0; i < 5000; ++i) {
        FileHashResult result;
        result.path = "/data/file-" + std::to_string(i);
        result.fileSize = i;
        result.hashes = {{HashAlgorithm::sha256, std::string(64, '2')},
                         {HashAlgorithm::blake3, std::string(64, 'b')}};
        results.push_back(std::move(result));
    }
    return results;
}

TEST(FileSizeLimit, AnExportPastTheLimitFailsWithEFBIGAndLeavesNothingBehind) {
    test::TemporaryDirectory folder;
    const auto destination = folder / "checksums.txt";
    test::writeFile(destination, std::string("old content"));
    const auto results = manyResults();

    // The limit is the process's: only a child may have it lowered.
    const test::ChildOutcome child = test::runInChildReporting([&] {
        // Crossing the limit raises SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write fails with EFBIG instead, which can be reported as an error.
        ignoreFileSizeLimitSignal();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Lowers the soft limit alone; the hard limit goes back as it was read, so no privilege is
        // needed.
        limit.rlim_cur = 64 * 1024;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return std::string("setrlimit: ") + std::strerror(errno);
        }
        try {
            ListExport::write(results, ListExport::Format::plainText, destination);
            return std::string("written");
        } catch (const SystemError& error) {
            return "SystemError " + std::to_string(error.errorNumber());
        } catch (const std::exception& error) {
            return std::string("other error: ") + error.what();
        }
    });
    // Without this check a child ended by a signal would show up below merely as an unexpected
    // output string.
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.exitStatus, 0);
    const std::string& outcome = child.output;

    EXPECT_EQ(outcome, "SystemError " + std::to_string(EFBIG));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"checksums.txt"});
    EXPECT_EQ(test::readFile(destination), "old content");
}

}  // namespace
}  // namespace orlinde
