// SIGINT, SIGTERM and SIGHUP reach the real program: while it waits for standard input that
// never ends, and while it hashes for a list it writes with -o. Each cancels the work, leaves
// nothing behind and ends with 128 + the signal's number.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TemporaryDirectory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct SignalCase {
    const char* name;
    int signal;
    int status;
};
const SignalCase signalCases[] = {
    {"SIGINT", SIGINT, 130},
    {"SIGTERM", SIGTERM, 143},
    {"SIGHUP", SIGHUP, 129},
};

// Starts the program with no signal blocked, standard input from input when it is given.
pid_t start(const std::vector<std::string>& arguments, int input = -1, int inputWriter = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, inputWriter);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> command = {ORLINDE_CLI_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = orlinde::test::execArguments(command);
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
        child = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return child;
}

// Sends the signal once the program is at work and returns how it ended: the exit status,
// or -1 when it did not exit by itself within ten seconds or ended by a signal.
int signalAndWait(pid_t child, int signal) {
    // The wait is generous so that a slow start cannot race the signal.
    usleep(500'000);
    if (kill(child, signal) != 0) {
        return -1;
    }
    int status = 0;
    pid_t ended = 0;
    for (int attempt = 0; attempt < 200 && ended == 0; ++attempt) {
        usleep(50'000);
        ended = waitpid(child, &status, WNOHANG);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Interrupt, WhileReadingStandardInputExitsWith128PlusTheSignal) {
    for (const SignalCase& c : signalCases) {
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        const pid_t child = start({"text"}, input[0], input[1]);
        ASSERT_GT(child, 0);
        close(input[0]);
        ASSERT_EQ(write(input[1], "partial", 7), 7);  // the writer stays open: input never ends
        EXPECT_EQ(signalAndWait(child, c.signal), c.status) << c.name;
        close(input[1]);
    }
}

TEST(Interrupt, WhileHashingForAListLeavesTheListAsItWasAndNothingBeside) {
    orlinde::test::TemporaryDirectory folder;
    const fs::path list = folder / "list.txt";
    const fs::path big = folder / "big";
    {
        // A terabyte of holes: read fast, but for far longer than the test waits.
        const int file = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(ftruncate(file, off_t{1} << 40), 0);
        close(file);
    }
    for (const SignalCase& c : signalCases) {
        orlinde::test::writeFile(list, std::string("old content"));
        const pid_t child = start({"hash", "-a", "md5", "-o", list.native(), big.native()});
        ASSERT_GT(child, 0);
        EXPECT_EQ(signalAndWait(child, c.signal), c.status) << c.name;
        EXPECT_EQ(orlinde::test::readFile(list), "old content") << c.name;
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"big", "list.txt"})) << c.name;
    }
}

}  // namespace
