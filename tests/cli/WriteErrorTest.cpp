// The real program with a standard output that does not take what it writes: a full device,
// a file-size limit, a pipe whose reader has gone. Short outputs fail at the last flush, long
// ones in the middle of the work; either way the failure is reported, never an exit 0.
#include <csignal>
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
using orlinde::test::ChildOutcome;
using orlinde::test::TemporaryDirectory;

const std::string md5OfX = "9dd4e461268c8034f5c8564e155c67a6";

enum class Destination { fullDevice, fileSizeLimit, closedPipe, file };

// Runs orlinde-cli with standard output on the destination; the outcome's output is what it
// wrote to standard error.
ChildOutcome runWithOutputOn(Destination destination, const std::vector<std::string>& arguments,
                             const fs::path& file = {}, const fs::path& workingFolder = {}) {
    std::vector<std::string> command = {ORLINDE_CLI_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = orlinde::test::execArguments(command);
    return orlinde::test::runInChild([&](int errorOutput) {
        ::dup2(errorOutput, STDERR_FILENO);
        int output = -1;
        switch (destination) {
            case Destination::fullDevice:
                output = ::open("/dev/full", O_WRONLY);
                break;
            case Destination::fileSizeLimit:
            case Destination::file:
                output = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                break;
            case Destination::closedPipe: {
                int ends[2];
                if (::pipe(ends) == 0) {
                    ::close(ends[0]);  // the reader is gone before anything is written
                    output = ends[1];
                }
                break;
            }
        }
        if (output < 0 || ::dup2(output, STDOUT_FILENO) < 0) {
            ::_exit(126);
        }
        if (destination == Destination::fileSizeLimit) {
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4;  // less than any command writes
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(126);
            }
        }
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    });
}

class WriteError : public ::testing::Test {
protected:
    // A folder of files named long enough that a list of them, or their verdicts, fill more
    // than the program's output buffer, and a list of them beside it.
    void SetUp() override {
        fs::create_directory(many_);
        std::string list;
        for (int i = 0; i < 400; ++i) {
            const std::string name = std::string(200, 'n') + "-" + std::to_string(i);
            orlinde::test::writeFile(many_ / name, std::string("x"));
            list += md5OfX + "  " + name + "\n";
        }
        orlinde::test::writeFile(many_ / "MD5SUMS", list);
        orlinde::test::writeFile(folder_ / "x", std::string("x"));
        orlinde::test::writeFile(folder_ / "MD5SUMS", md5OfX + "  x\n");
    }

    struct Command {
        const char* name;
        std::vector<std::string> arguments;
    };
    std::vector<Command> commands() const {
        return {
            {"help", {"--help"}},
            {"text", {"text", "abc"}},
            {"hash", {"hash", (folder_ / "x").native()}},
            {"check", {"check", (folder_ / "MD5SUMS").native()}},
            {"long hash",
             {"hash", "-r", "-f", "gnu", "-a", "md5", "--relative-to", many_.native(),
              many_.native()}},
            {"long check", {"check", (many_ / "MD5SUMS").native()}},
            {"long check, four jobs", {"check", "--jobs", "4", (many_ / "MD5SUMS").native()}},
        };
    }

    TemporaryDirectory folder_;
    fs::path many_ = folder_ / "many";
};

TEST_F(WriteError, IsReportedAndEndsWithStatus2) {
    const fs::path limited = folder_ / "limited";
    struct Case {
        const char* name;
        Destination destination;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"/dev/full", Destination::fullDevice, "No space left on device"},
        {"file-size limit", Destination::fileSizeLimit, "File too large"},
    };
    for (const Case& c : cases) {
        for (const Command& command : commands()) {
            const ChildOutcome child = runWithOutputOn(c.destination, command.arguments, limited);
            const std::string where = std::string(command.name) + " to " + c.name;
            ASSERT_TRUE(child.exited) << where << ": ended by signal " << child.signal;
            EXPECT_EQ(child.exitStatus, 2) << where;
            // Only the error: a check that fails to write ends before its summary.
            EXPECT_EQ(child.output, "orlinde-cli: write error: " + c.reason + "\n") << where;
        }
    }
}

TEST_F(WriteError, AReaderThatClosedThePipeEndsTheCommandQuietlyBySigpipe) {
    for (const Command& command : commands()) {
        const ChildOutcome child = runWithOutputOn(Destination::closedPipe, command.arguments);
        EXPECT_FALSE(child.exited) << command.name << ": exited with " << child.exitStatus;
        EXPECT_EQ(child.signal, SIGPIPE) << command.name;
        EXPECT_EQ(child.output, "") << command.name;
    }
}

// -o /dev/stdout is standard output under another name: a closed pipe ends the command as
// quietly, and a list written there is relative to the current folder, not to /dev.
TEST_F(WriteError, StandardOutputGivenAsTheOutputFileIsStandardOutput) {
    const ChildOutcome closed = runWithOutputOn(
        Destination::closedPipe, {"hash", "-r", "-a", "md5", "-o", "/dev/stdout", many_.native()});
    EXPECT_FALSE(closed.exited) << "exited with " << closed.exitStatus << ": " << closed.output;
    EXPECT_EQ(closed.signal, SIGPIPE);
    EXPECT_EQ(closed.output, "");

    const fs::path written = folder_ / "written";
    const ChildOutcome list = runWithOutputOn(
        Destination::file, {"hash", "-f", "gnu", "-a", "md5", "-o", "/dev/stdout", "x"}, written,
        folder_.path());
    ASSERT_TRUE(list.exited);
    EXPECT_EQ(list.exitStatus, 0) << list.output;
    EXPECT_EQ(orlinde::test::readFile(written), md5OfX + "  x\n");
}

TEST_F(WriteError, ALongOutputThatFitsArrivesWhole) {
    const fs::path written = folder_ / "written";
    const ChildOutcome child = runWithOutputOn(
        Destination::file, {"check", "--jobs", "4", (many_ / "MD5SUMS").native()}, written);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitStatus, 0) << child.output;
    std::string expected;
    for (int i = 0; i < 400; ++i) {
        // Verdicts come in list order.
        expected += std::string(200, 'n') + "-" + std::to_string(i) + ": OK\n";
    }
    EXPECT_EQ(orlinde::test::readFile(written), expected);
}

TEST_F(WriteError, ACheckThatCannotWriteItsVerdictsLeavesNoReportBehind) {
    const fs::path report = folder_ / "reports" / "report.csv";
    fs::create_directory(report.parent_path());
    const std::vector<std::string> arguments = {"check", "--report", report.native(),
                                                (many_ / "MD5SUMS").native()};
    for (Destination destination : {Destination::fullDevice, Destination::closedPipe}) {
        const ChildOutcome child = runWithOutputOn(destination, arguments);
        EXPECT_TRUE(child.exited ? child.exitStatus == 2 : child.signal == SIGPIPE)
            << child.exitStatus << " " << child.signal;
        EXPECT_EQ(TemporaryDirectory::entriesOf(report.parent_path()), std::vector<std::string>{});
    }
}

}  // namespace
