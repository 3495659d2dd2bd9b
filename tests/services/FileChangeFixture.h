#pragma once

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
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
    std::function<void(const std::filesystem::path&)> apply;
    bool onceAllDataIsRead = false;  // made after the last chunk rather than the first
};

// File systems stamp times from a coarse clock; let it move on after a fixture was written,
// so that a change made at once still gets a different time stamp.
inline void letTimeStampsMoveOn() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

inline std::vector<FileChange> fileChanges() {
    return {
        {"truncate",
         [](const std::filesystem::path& path) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
        {"append",
         [](const std::filesystem::path& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "more";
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
        {"unlink", [](const std::filesystem::path& path) { std::filesystem::remove(path); }, true},
    };
}

}  // namespace orlinde::test
