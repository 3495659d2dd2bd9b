// The real program writing its list past a file-size limit: the write fails, is reported,
// and the export leaves nothing behind.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
using orlinde::test::TemporaryDirectory;

TEST(OutputSizeLimit, HashPastTheFileSizeLimitExitsWith2AndLeavesNothingBehind) {
    TemporaryDirectory folder;
    // The list gets a folder of its own, apart from the inputs, so the listing at the end shows
    // only what the export left there.
    const fs::path lists = folder / "lists";
    fs::create_directory(lists);
    const fs::path destination = lists / "checksums.txt";
    // Earlier content tells an untouched destination from one that was truncated or replaced by a
    // partial list.
    orlinde::test::writeFile(destination, std::string("old content"));

    std::vector<std::string> arguments = {ORLINDE_CLI_PATH, "hash", "-o", destination.native()};
    // Each file's line is longer than 100 bytes: 40 of them pass a limit of 1 KiB.
    for (int i = 0; i < 40; ++i) {
        const fs::path input = folder / ("input-" + std::to_string(i) + ".txt");
        orlinde::test::writeFile(input, std::to_string(i));
        arguments.push_back(input.native());
    }
    std::vector<char*> argv = orlinde::test::execArguments(arguments);

    const orlinde::test::ChildOutcome child = orlinde::test::runInChild([&argv](int output) {
        ::dup2(output, STDERR_FILENO);
        // Standard output is discarded, so the captured text is standard error alone and can be
        // compared whole.
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, STDOUT_FILENO);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit drops; the hard one keeps the value just read. The limit survives
        // execv and so binds the program itself.
        limit.rlim_cur = 1024;
        if (::setrlimit(RLIMIT_FSIZE, &limit) == 0) {
            ::execv(argv[0], argv.data());
        }
        ::_exit(127);
    });
    // A write past the limit raises SIGXFSZ, which by default ends the process. A normal exit
    // means the program outlived it and saw the failed write as EFBIG, "File too large".
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.exitStatus, 2);
    const std::string& errorText = child.output;
    EXPECT_EQ(errorText, "orlinde-cli: " + destination.native() + ": File too large\n");
    EXPECT_EQ(orlinde::test::readFile(destination), "old content");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(lists)) {
        left.push_back(entry.path().filename().native());
    }
    EXPECT_EQ(left, std::vector<std::string>{"checksums.txt"});
}

}  // namespace
