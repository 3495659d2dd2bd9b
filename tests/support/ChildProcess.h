#pragma once

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orlinde::test {

// How a child ended and what it wrote to the descriptor it was given.
struct ChildOutcome {
    bool exited = false;  // false: ended by a signal, or could not be started
    int exitStatus = -1;
    int signal = 0;
    std::string output;
};

// Runs body in a forked child, for what only a child may do to itself (lower a limit, drop
// privileges, exec a program). body writes what the parent should see to the descriptor it
// is given; when body returns, the child exits with status 0.
inline ChildOutcome runInChild(const std::function<void(int output)>& body) {
    ChildOutcome outcome;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        outcome.output = std::string("pipe: ") + std::strerror(errno);
        return outcome;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        outcome.output = std::string("fork: ") + std::strerror(errno);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return outcome;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        body(pipeEnds[1]);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 ||
           (count < 0 && errno == EINTR)) {
        if (count > 0) {
            outcome.output.append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.exited = WIFEXITED(status);
    outcome.exitStatus = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

// The same for a body that computes a text in the child: the text is the output.
inline ChildOutcome runInChildReporting(const std::function<std::string()>& body) {
    return runInChild([&body](int output) {
        const std::string text = body();
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t count = ::write(output, text.data() + written, text.size() - written);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                ::_exit(1);
            }
            written += static_cast<std::size_t>(count);
        }
    });
}

// The argv of execv over arguments, which must outlive it. Built before the fork: a child of a
// threaded process may only make system calls.
inline std::vector<char*> execArguments(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Makes this process the user nobody, with no supplementary groups: where it runs as root,
// file permissions then bind. Only system calls, so a child forked from a threaded process may
// call it before exec. False, with errno set, when the change is refused.
inline bool becomeNobody() noexcept {
    const gid_t nobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
           ::setresuid(nobody, nobody, nobody) == 0;
}

// Runs body where file permissions bind: here, or, when the tests run as root, in a child
// that has become the user nobody. The text is what body returns; a child that cannot drop
// root, or a body that throws, says so instead.
inline std::string reportWithoutPrivileges(const std::function<std::string()>& body) {
    if (::geteuid() != 0) {
        return body();
    }
    const ChildOutcome outcome = runInChildReporting([&body] {
        if (!becomeNobody()) {
            return std::string("cannot drop privileges: ") + std::strerror(errno);
        }
        try {
            return body();
        } catch (const std::exception& error) {
            return std::string("unexpected: ") + error.what();
        }
    });
    if (!outcome.exited || outcome.exitStatus != 0) {
        return "the child failed: " + outcome.output;
    }
    return outcome.output;
}

}  // namespace orlinde::test
