/*
 * Finds out whether a path leads to one of this process's own descriptors by following symbolic
 * links one at a time and testing each path on the way. The test has to come before each step,
 * because following a descriptor's own entry would lead on to the open file and lose the number.
 */
#include "io/OwnDescriptors.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orlinde {
namespace {

namespace fs = std::filesystem;

bool isDecimal(std::string_view text) noexcept {
    // Nine digits at most keep std::stoi from overflowing later: 999999999 fits a 32-bit int.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The number N when the path is an entry of this process's own descriptor folder
// (/proc/self/fd/N, /proc/thread-self/fd/N and their numeric forms).
std::optional<int> ownDescriptorEntry(const fs::path& path) {
    const std::string name = path.filename().native();
    if (!isDecimal(name)) {
        return std::nullopt;
    }
    const fs::path parent = path.parent_path();
    // Only the parent is resolved, so the last name survives as the number: /dev/fd/63 is judged
    // by where /dev/fd leads.
    const std::unique_ptr<char, decltype(&std::free)> canonical(
        ::realpath((parent.empty() ? fs::path(".") : parent).c_str(), nullptr), &std::free);
    if (!canonical) {
        return std::nullopt;
    }
    const std::string_view folder = canonical.get();
    const std::string process = "/proc/" + std::to_string(::getpid());
    bool matches = folder == process + "/fd";
    const std::string tasks = process + "/task/";
    if (!matches && folder.starts_with(tasks) && folder.ends_with("/fd")) {
        // The 3 is the length of "/fd". For /proc/12/task/34/fd, 19 characters less the 14 of
        // /proc/12/task/ less 3 leaves 2, which are "34".
        matches = isDecimal(folder.substr(tasks.size(), folder.size() - tasks.size() - 3));
    }
    if (!matches) {
        return std::nullopt;
    }
    return std::stoi(name);
}

}  // namespace

bool isSymbolicLink(const fs::path& path) noexcept {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::optional<fs::path> linkTarget(const fs::path& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // readlink cuts a long target without an error, so a result that fills the buffer may be
    // incomplete and is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    const fs::path next(target);
    return next.is_absolute() ? next : path.parent_path() / next;
}

std::optional<int> ownDescriptorNamedBy(const fs::path& path) {
    fs::path current = path;
    // Tests the starting path and then the path after each of up to 40 links, which also ends a
    // loop of links.
    for (int hop = 0; hop <= maximumLinkHops; ++hop) {
        if (const std::optional<int> number = ownDescriptorEntry(current)) {
            return number;
        }
        if (!isSymbolicLink(current)) {
            return std::nullopt;
        }
        const std::optional<fs::path> next = linkTarget(current);
        if (!next) {
            return std::nullopt;
        }
        current = *next;
    }
    return std::nullopt;
}

}  // namespace orlinde
