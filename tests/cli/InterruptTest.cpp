// SIGINT reaches the real program while it waits for standard input that never ends.
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace {

TEST(Interrupt, SigintWhileReadingStandardInputExitsWith130) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    std::string program = ORLINDE_CLI_PATH;
    std::string command = "text";
    char* argv[] = {program.data(), command.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ), 0);
    close(input[0]);
    ASSERT_EQ(write(input[1], "partial", 7), 7);  // the writer stays open: input never ends

    // Standard input is a pipe that never ends, so the program is waiting in its read when
    // the interrupt arrives; the wait is generous so that a slow start cannot race it.
    usleep(500'000);
    ASSERT_EQ(kill(child, SIGINT), 0);
    int status = 0;
    pid_t ended = 0;
    for (int attempt = 0; attempt < 200 && ended == 0; ++attempt) {
        usleep(50'000);
        ended = waitpid(child, &status, WNOHANG);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "orlinde-cli did not end on SIGINT";
    }
    close(input[1]);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
}

}  // namespace
