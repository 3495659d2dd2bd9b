/*
 * Runs a command line for a test and captures its exit status and both output streams. One route
 * calls cli::runCli directly over string streams and can be handed a stop token. The other forks,
 * executes a real program in a chosen folder and reads what it prints through two pipes. Both
 * return the result by value and keep no state between calls.
 */
#include "CliTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "Commands.h"

namespace orlinde::test {

CliRun runCliInProcess(const std::vector<std::string>& arguments, const std::string& input,
                       std::stop_token stopToken) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    cli::CliContext context{in, out, err, stopToken, false};
    CliRun run;
    run.status = cli::runCli(arguments, context);
    run.out = out.str();
    run.err = err.str();
    return run;
}

ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, bool withoutPrivileges) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
        return {};
    }
    // exec takes pointers to mutable characters, so they point into these copies, which must stay
    // unchanged until the child has used them.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        // Standard output and error now hold the write ends, so the program need not inherit the
        // originals.
        for (int end : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
            ::close(end);
        }
        // Opened while still privileged: the build tree may lie where the user nobody cannot
        // reach (a clone in a folder only root may enter), though the program itself is
        // executable by anyone.
        const int program = withoutPrivileges ? ::open(argv[0], O_PATH | O_CLOEXEC) : -1;
        if (withoutPrivileges && ::geteuid() == 0 && !test::becomeNobody()) {
            ::_exit(126);
        }
        // Entered after the change of user, so without privileges the folder must be reachable by
        // nobody. Status 126 marks failed preparation, 127 a failed exec.
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        if (program >= 0) {
            ::execveat(program, "", argv.data(), environ, AT_EMPTY_PATH);
        } else {
            ::execvp(argv[0], argv.data());
        }
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ProgramRun run;
    // Both pipes are drained together, so that neither can fill up and stall the program.
    pollfd ends[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open = 2;
    // A pipe reports its end once no process holds its write end, so a background process that
    // keeps one open prolongs this loop.
    while (open > 0 && ::poll(ends, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t count = ::read(ends[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(count));
            } else {
                ::close(ends[i].fd);
                // poll skips negative descriptors, so the other pipe can be drained alone.
                ends[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace orlinde::test
