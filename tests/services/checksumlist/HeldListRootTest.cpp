// A file is opened beneath the held root once and then read from its descriptor: whatever
// takes its place after the open, the descriptor and the kernel's record of where it is must
// each show that the file read is no longer the one the list names.
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../FileChangeFixture.h"
#include "HashServiceError.h"
#include "TemporaryDirectory.h"
#include "checksumlist/HeldListRoot.h"
#include "hashing/HashService.h"

namespace orlinde::ChecksumListService {
namespace {

namespace fs = std::filesystem;

// A copy of the file with the same content and the same times, ready to take its place.
fs::path identicalCopy(const fs::path& file) {
    const fs::path copy = file.native() + ".copy";
    fs::copy_file(file, copy);
    struct stat status {};
    ::stat(file.c_str(), &status);
    const timespec times[2] = {status.st_atim, status.st_mtim};
    ::utimensat(AT_FDCWD, copy.c_str(), times, 0);
    return copy;
}

TEST(HeldListRoot, AFileReplacedBetweenOpenAndReadIsRefused) {
    struct Case {
        const char* change;
        void (*apply)(const fs::path& file);
    };
    const Case cases[] = {
        {"renamed over by an identical copy",
         [](const fs::path& file) { fs::rename(identicalCopy(file), file); }},
        {"exchanged with an identical copy",
         [](const fs::path& file) {
             const fs::path copy = identicalCopy(file);
             if (::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) !=
                 0) {
                 throw std::runtime_error("renameat2");
             }
         }},
        {"unlinked and written anew",
         [](const fs::path& file) {
             const fs::path copy = identicalCopy(file);
             fs::remove(file);
             fs::rename(copy, file);
         }},
    };
    for (const Case& testCase : cases) {
        test::TemporaryDirectory folder;
        const fs::path root = folder / "root";
        fs::create_directories(root / "sub");
        test::writeFile(root / "sub" / "file.txt", "inside");
        test::letTimeStampsMoveOn(root / "sub" / "file.txt");

        const HeldListRoot held = HeldListRoot::capture(root, {});
        const std::string listed = "sub/file.txt";
        LocatedFile file = held.locate(listed, {});
        const OpenedFile opened = held.open(file, listed);
        EXPECT_TRUE(held.isStillAt(file, opened.handle)) << testCase.change;

        testCase.apply(root / "sub" / "file.txt");
        EXPECT_FALSE(held.isStillAt(file, opened.handle)) << testCase.change;
        try {
            HashService::hashOpenFile(opened.handle, opened.snapshot, {HashAlgorithm::md5}, {}, {},
                                      {}, {});
            ADD_FAILURE() << testCase.change << ": the descriptor did not show the change";
        } catch (const HashServiceError& error) {
            EXPECT_EQ(error.code(), HashServiceError::Code::fileChangedDuringRead)
                << testCase.change;
        }
    }
}

}  // namespace
}  // namespace orlinde::ChecksumListService
