#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TemporaryDirectory.h"
#include "io/OwnDescriptors.h"

namespace {

using orlinde::ownDescriptorNamedBy;

// What the program holds is named by where a path leads, through /dev's links too; a path that
// only looks like such a name is not.
TEST(OwnDescriptors, AreNamedByWhereThePathLeads) {
    const orlinde::test::TemporaryDirectory folder;
    std::filesystem::create_symlink("/dev/stdout", folder.path() / "out");
    std::filesystem::create_directories(folder.path() / "dev" / "fd");
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/7";
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"/dev/stdin", 0},
        {"/dev/stdout", 1},
        {"/dev/fd/63", 63},
        {"/proc/self/fd/5", 5},
        {self, 7},
        {"/proc/thread-self/fd/4", 4},
        {(folder.path() / "out").native(), 1},
        {"/dev/fd/", std::nullopt},
        {"/dev/fd/x", std::nullopt},
        {"/dev/fd/3/x", std::nullopt},
        {(folder.path() / "dev" / "fd" / "3").native(), std::nullopt},
        {"/proc/1/fd/3", std::nullopt},
        {"/dev/null", std::nullopt},
    };
    for (const auto& [path, descriptor] : cases) {
        EXPECT_EQ(ownDescriptorNamedBy(path), descriptor) << path;
    }
}

}  // namespace
