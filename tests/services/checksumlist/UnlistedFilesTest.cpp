/*
 * Builds small real folder trees and checks which of their files findUnlistedFiles reports as
 * named by no list entry. Each test fills a root inside a temporary folder, then passes the
 * entries, the root and the path of the list itself. The returned paths are relative to the root
 * and compared in order, so a change in walk order fails as surely as a missing file.
 */
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "TemporaryDirectory.h"
#include "checksumlist/UnlistedFiles.h"

namespace orlinde::ChecksumListService {
namespace {

// Line number and digest are the same for each entry, so only the path decides the outcome.
ChecksumListEntry listing(const std::string& path) {
    return {1, path, HashAlgorithm::md5, std::string(32, '0')};
}

struct UnlistedFilesTest : ::testing::Test {
    test::TemporaryDirectory folder;
    // Initialised from folder, so it must stay declared after it. Being one level down leaves room
    // beside it for files outside the root.
    std::filesystem::path root = folder / "root";
    void SetUp() override { std::filesystem::create_directory(root); }
    void file(const std::string& name) {
        std::filesystem::create_directories((root / name).parent_path());
        test::writeFile(root / name, name);
    }
};

TEST_F(UnlistedFilesTest, FilesNoEntryNamesInWalkOrder) {
    for (const char* name :
         {"SHA256SUMS", "a.txt", "sub/b.txt", "c.txt", "win/d.txt", "back\\slash", "data/e.txt",
          "z.txt", "sub/new.txt", ".hidden", "a.txt.bak", "caf\xE9", "caf\xE9.txt", "A.TXT"}) {
        file(name);
    }
    // The target is relative to the link's own folder, so alias leads to root/data.
    std::filesystem::create_directory_symlink("data", root / "alias");
    std::filesystem::create_symlink("z.txt", root / "z-link");
    ::mkfifo((root / "pipe").c_str(), 0600);
    const std::vector<ChecksumListEntry> entries = {
        listing(std::string("a.txt")),
        listing(std::string("./sub//b.txt")),
        listing(std::string("sub/../c.txt")),
        listing(std::string("win\\d.txt")),   // no such name: read as a Windows path
        listing(std::string("back\\slash")),  // a name as written
        listing(std::string("alias/e.txt")),  // through a link: names no walked path
        listing(std::string("missing.txt")),
        listing(std::string("../root/sub/b.txt")),            // back in the root: that file
        listing(std::string("../z.txt")),                     // outside the root
        listing(std::string((root / "a.txt.bak").native())),  // absolute
        listing(std::string("caf") + '\xE9'),
        listing(std::string("a.txt")),
    };
    const UnlistedFiles found = findUnlistedFiles(entries, root, root / "SHA256SUMS");
    // Names sort by byte: '.' before 'A' before 'a'. A.TXT stays although a.txt is listed, and
    // a.txt.bak stays because an absolute entry names no walked file.
    EXPECT_EQ(found.paths, (std::vector<std::string>{".hidden", "A.TXT", "a.txt.bak", "caf\xE9.txt",
                                                     "data/e.txt", "sub/new.txt", "z.txt"}));
    // alias and z-link, counted but not followed: data/e.txt appears once.
    EXPECT_EQ(found.walk.symbolicLinks, 2);
    EXPECT_EQ(found.walk.specialFiles, 1);
}

// The list is left out by what it is, not by how its path is written.
TEST_F(UnlistedFilesTest, TheListItselfIsNeverUnlisted) {
    file("list.md5");
    file("other");
    const auto through = folder / "through";
    std::filesystem::create_directory_symlink("root", through);
    EXPECT_EQ(findUnlistedFiles({}, root, through / "." / "list.md5").paths,
              std::vector<std::string>{"other"});
    // A list outside the root leaves every file unlisted.
    test::writeFile(folder / "outside.md5", std::string());
    // Here the root itself is reached through a link, and is still walked.
    EXPECT_EQ(findUnlistedFiles({}, through, folder / "outside.md5").paths,
              (std::vector<std::string>{"list.md5", "other"}));
}

TEST_F(UnlistedFilesTest, ARootThatIsNoFolderEndsTheSearch) {
    file("plain");
    for (const std::filesystem::path& bad : {root / "plain", folder / "gone"}) {
        try {
            findUnlistedFiles({}, bad, bad / "list");
            // Reached only when nothing was thrown; without it a silent success would pass.
            ADD_FAILURE() << bad;
        } catch (const ListedPathError& error) {
            EXPECT_EQ(error.code(), ListedPathError::Code::invalidRoot) << bad;
        }
    }
}

}  // namespace
}  // namespace orlinde::ChecksumListService
