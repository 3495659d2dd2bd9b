#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "TemporaryDirectory.h"
#include "export/FileSizeLimitSignal.h"
#include "export/ManifestService.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

using HashService::FileHashResult;

// About 200 bytes a line as text: far past a limit of 64 KiB.
std::vector<FileHashResult> manyResults() {
    std::vector<FileHashResult> results;
    for (int i = 0; i < 5000; ++i) {
        FileHashResult result;
        result.url = "/data/file-" + std::to_string(i);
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

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0) << std::strerror(errno);
    // The limit is the process's: only a child may have it lowered.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        ::close(pipeEnds[0]);
        ignoreFileSizeLimitSignal();
        std::string outcome;
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 64 * 1024;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            outcome = std::string("setrlimit: ") + std::strerror(errno);
        } else {
            try {
                ManifestService::write(results, ManifestService::Format::plainText, destination);
                outcome = "written";
            } catch (const SystemError& error) {
                outcome = "SystemError " + std::to_string(error.errorNumber());
            } catch (const std::exception& error) {
                outcome = std::string("other error: ") + error.what();
            }
        }
        const ssize_t written = ::write(pipeEnds[1], outcome.data(), outcome.size());
        ::_exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string outcome;
    char buffer[256];
    ssize_t count = 0;
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        outcome.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(outcome, "SystemError " + std::to_string(EFBIG));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"checksums.txt"});
    EXPECT_EQ(test::readFile(destination), "old content");
}

}  // namespace
}  // namespace orlinde
