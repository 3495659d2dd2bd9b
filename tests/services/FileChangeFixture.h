#pragma once

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TemporaryDirectory.h"

namespace orlinde::test {

// One way another program may change a file while Orlinde reads it.
struct FileChange {
    std::string name;
    void (*apply)(const std::filesystem::path&);
};

// File systems stamp times from a coarse clock; let it move on after a fixture was written,
// so that a change made at once still gets a different time stamp.
inline void letTimeStampsMoveOn() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// The same, waiting only as long as needed: until the coarse clock is past the file's own
// time stamps.
inline void letTimeStampsMoveOn(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    const auto later = [](const timespec& a, const timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    };
    const timespec stamp = later(status.st_ctim, status.st_mtim) ? status.st_ctim : status.st_mtim;
    for (int i = 0; i < 2000; ++i) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (later(now, stamp)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline std::vector<FileChange> fileChanges() {
    return {
        {"append",
         [](const std::filesystem::path& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "more";
         }},
        {"truncate",
         [](const std::filesystem::path& path) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
        {"same-size rewrite",
         [](const std::filesystem::path& path) {
             const int descriptor = ::open(path.c_str(), O_WRONLY);
             const char byte = '\x7f';
             [[maybe_unused]] const ssize_t written = ::pwrite(descriptor, &byte, 1, 0);
             ::close(descriptor);
         }},
        {"touch",
         [](const std::filesystem::path& path) {
             struct stat status {};
             ::stat(path.c_str(), &status);
             timespec times[2] = {status.st_atim, status.st_mtim};
             times[1].tv_sec += 10;
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
        {"chmod",
         [](const std::filesystem::path& path) {
             std::filesystem::permissions(path, std::filesystem::perms::group_write,
                                          std::filesystem::perm_options::add);
         }},
        {"rename over with identical content",
         [](const std::filesystem::path& path) {
             const std::filesystem::path copy = path.native() + ".copy";
             std::filesystem::copy_file(path, copy);
             std::filesystem::rename(copy, path);
         }},
        {"unlink", [](const std::filesystem::path& path) { std::filesystem::remove(path); }},
        {"replace by a FIFO",
         [](const std::filesystem::path& path) {
             std::filesystem::remove(path);
             ::mkfifo(path.c_str(), 0600);
         }},
    };
}

}  // namespace orlinde::test
