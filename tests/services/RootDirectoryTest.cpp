/*
 * Checks that files can be opened beneath a held folder without following links or leaving it, and
 * that an open file can be told apart from whatever its old path now names. The low-level opening
 * functions return a descriptor or leave the reason in errno, while RootDirectory turns failures
 * into a SystemError with the same number. Both low-level ways run through the same parameterized
 * tests and must agree on the error codes. The OpenFileLocations tests open a file, change the
 * tree around it and then ask whether the handle is still at the exact path.
 */
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TemporaryDirectory.h"
#include "io/FileHandle.h"
#include "io/RootDirectory.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

namespace fs = std::filesystem;

using Opening = int (*)(int, std::string_view, int) noexcept;

// Both ways of opening beneath a folder, so the walk is proven even where openat2 exists.
class OpeningBeneath : public ::testing::TestWithParam<Opening> {
protected:
    // Links are laid both to the inside and to the outside, to files and to folders, so that a
    // path can meet one at its end or in its middle. The root is opened last, and the tests then
    // go through its descriptor.
    void SetUp() override {
        fs::create_directories(root / "sub" / "deeper");
        fs::create_directory(folder / "outside");
        test::writeFile(root / "file.txt", "inside");
        test::writeFile(root / "sub" / "deeper" / "file.txt", "deep");
        test::writeFile(folder / "outside" / "secret.txt", "secret");
        fs::create_symlink("file.txt", root / "link-inside");
        fs::create_symlink(folder / "outside" / "secret.txt", root / "link-outside");
        fs::create_directory_symlink("sub", root / "sub-link");
        fs::create_directory_symlink(folder / "outside", root / "out");
        directory = RootDirectory::open(root);
    }

    // The error number of opening relative beneath the root, or 0 when it opened the file
    // whose contents are expected.
    int openingError(const std::string& relative, int flags) const {
        // Cleared so that an old error cannot pass for this one. The handle owns the descriptor
        // and closes it on return, after the result has been worked out.
        errno = 0;
        const FileHandle handle(GetParam()(directory.descriptor(), relative, flags));
        return handle.isOpen() ? 0 : errno;
    }

    // The order of these members counts: root is built from folder, and directory is destroyed
    // first, before the temporary tree goes.
    test::TemporaryDirectory folder;
    fs::path root = folder / "root";
    RootDirectory directory;
};

TEST_P(OpeningBeneath, OpensPlainPathsAndRefusesLinksAndEscapes) {
    struct Case {
        const char* relative;
        int expected;  // 0: opens
    };
    // Links give ELOOP wherever they lead, while absolute paths and ".." give EXDEV. Empty and "."
    // parts are passed over, so "sub//deeper/./file.txt" opens the same file as the plain path.
    const Case cases[] = {
        {"file.txt", 0},
        {"sub/deeper/file.txt", 0},
        {"sub//deeper/./file.txt", 0},
        {"sub/deeper", 0},       // a folder opens read-only too
        {"link-inside", ELOOP},  // even a link that stays inside
        {"sub-link/deeper/file.txt", ELOOP},
        {"link-outside", ELOOP},
        {"out/secret.txt", ELOOP},
        {"../outside/secret.txt", EXDEV},
        {"sub/../../outside/secret.txt", EXDEV},
        {"sub/../file.txt", EXDEV},  // ".." is refused outright, even staying inside
        {"/etc/hostname", EXDEV},
        {"missing", ENOENT},
        {"sub/missing/file.txt", ENOENT},
        {"file.txt/x", ENOTDIR},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(openingError(testCase.relative, O_RDONLY | O_NONBLOCK), testCase.expected)
            << testCase.relative;
    }
    // O_PATH would open a final link itself: it is still refused.
    EXPECT_EQ(openingError("link-inside", O_PATH), ELOOP);
    // The same flag opens a path without links, so the refusal above is due to the link and not to
    // O_PATH.
    EXPECT_EQ(openingError("sub/deeper/file.txt", O_PATH), 0);
}

// The descriptor stays with the folder it was opened on, even after that folder is renamed and
// another takes its name. A lookup by path would find "impostor" instead.
TEST_P(OpeningBeneath, StaysInTheHeldFolderWhenItsPathChanges) {
    fs::rename(root, folder / "moved");
    fs::create_directory(root);
    test::writeFile(root / "file.txt", "impostor");
    const FileHandle handle(GetParam()(directory.descriptor(), "file.txt", O_RDONLY));
    ASSERT_TRUE(handle.isOpen());
    struct stat opened {};
    struct stat original {};
    ASSERT_EQ(::fstat(handle.descriptor(), &opened), 0);
    ASSERT_EQ(::stat((folder / "moved" / "file.txt").c_str(), &original), 0);
    // Both files exist at once in one temporary tree, so the inode number tells the original from
    // the newcomer.
    EXPECT_EQ(opened.st_ino, original.st_ino);
}

// Runs each OpeningBeneath test once per function. The lambda supplies the suffix of the test
// names, where a bare function pointer would say nothing useful.
INSTANTIATE_TEST_SUITE_P(BothWays, OpeningBeneath,
                         ::testing::Values(&openBeneathAtomically, &openBeneathByWalking),
                         [](const ::testing::TestParamInfo<Opening>& parameter) {
                             return parameter.param == &openBeneathAtomically ? "openat2" : "walk";
                         });

TEST(RootDirectory, OpensOnlyFoldersAndReportsLookupErrors) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "file", "x");
    EXPECT_THROW(RootDirectory::open(folder / "file"), SystemError);
    EXPECT_THROW(RootDirectory::open(folder / "missing"), SystemError);
    const RootDirectory directory = RootDirectory::open(folder.path());
    EXPECT_TRUE(directory.openBeneath("file", O_RDONLY).isOpen());
    // A path that leaves the folder has to throw with the error number kept, so callers can tell
    // an escape from a missing file. The failure line is reached only if the call returns.
    try {
        directory.openBeneath("../file", O_RDONLY);
        ADD_FAILURE() << "opened outside";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.errorNumber(), EXDEV);
    }
}

TEST(OpeningWithoutLinks, RefusesALinkAnywhereOnThePath) {
    test::TemporaryDirectory folder;
    fs::create_directory(folder / "real");
    fs::create_directory_symlink("real", folder / "alias");
    const FileHandle plain(openWithoutLinks(folder / "real", O_PATH | O_DIRECTORY));
    EXPECT_TRUE(plain.isOpen());
    // Reset so that the ELOOP checked below must come from this call. The link points to a real
    // folder beside it, so following it would have succeeded.
    errno = 0;
    const FileHandle linked(openWithoutLinks(folder / "alias", O_PATH | O_DIRECTORY));
    EXPECT_FALSE(linked.isOpen());
    EXPECT_EQ(errno, ELOOP);
}

// What counts is whether the open file itself is still at that path, not whether the path leads to
// something. New contents keep the answer true, while a new file or a moved folder makes it false.
TEST(OpenFileLocations, TellWhetherAnOpenFileIsStillWhereItWasOpened) {
    struct Case {
        const char* change;
        std::function<void(const fs::path& folder)> apply;
        bool stillThere;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, true},
        {"contents written",
         [](const fs::path& folder) { test::writeFile(folder / "a" / "b" / "file", "other"); },
         true},
        {"file renamed",
         [](const fs::path& folder) {
             fs::rename(folder / "a" / "b" / "file", folder / "a" / "b" / "moved");
         },
         false},
        {"file unlinked", [](const fs::path& folder) { fs::remove(folder / "a" / "b" / "file"); },
         false},
        {"file renamed over by a copy",
         [](const fs::path& folder) {
             // The copy has equal bytes but is a different file, so comparing contents would give
             // the wrong answer here.
             fs::copy_file(folder / "a" / "b" / "file", folder / "a" / "copy");
             fs::rename(folder / "a" / "copy", folder / "a" / "b" / "file");
         },
         false},
        {"folder above moved, a link to it in its place",
         [](const fs::path& folder) {
             // The path still reaches the open file, but only through the link; the file's own
             // location is now under "moved", so the answer is false.
             fs::rename(folder / "a", folder / "moved");
             fs::create_directory_symlink("moved", folder / "a");
         },
         false},
        {"folder above exchanged with another",
         [](const fs::path& folder) {
             // The other folder gets the same shape and contents, so after the exchange the path
             // again names a file holding "x", while the open one sits under "other".
             fs::create_directories(folder / "other" / "b");
             test::writeFile(folder / "other" / "b" / "file", "x");
             ::renameat2(AT_FDCWD, (folder / "a").c_str(), AT_FDCWD, (folder / "other").c_str(),
                         RENAME_EXCHANGE);
         },
         false},
    };
    // One object serves all the cases although it is opened before their files exist, so each
    // answer has to reflect the present state.
    const OpenFileLocations locations = OpenFileLocations::open();
    ASSERT_TRUE(locations.isAvailable());
    for (const Case& testCase : cases) {
        test::TemporaryDirectory temporary;
        // Resolved in advance because isAt takes the exact path: a link in the temporary folder's
        // own path would otherwise make even the unchanged case false.
        const fs::path folder = fs::canonical(temporary.path());
        fs::create_directories(folder / "a" / "b");
        test::writeFile(folder / "a" / "b" / "file", "x");
        const FileHandle handle(::open((folder / "a" / "b" / "file").c_str(), O_RDONLY));
        ASSERT_TRUE(handle.isOpen());
        // Applied between opening and asking, so the handle refers to the file as it was before
        // the change.
        testCase.apply(folder);
        EXPECT_EQ(locations.isAt(handle, (folder / "a" / "b" / "file").native()),
                  testCase.stillThere)
            << testCase.change;
    }
}

TEST(OpenFileLocations, AnswerOnlyForTheExactPath) {
    test::TemporaryDirectory temporary;
    const fs::path folder = fs::canonical(temporary.path());
    test::writeFile(folder / "file", "x");
    fs::create_symlink("file", folder / "link");
    const FileHandle handle(::open((folder / "file").c_str(), O_RDONLY));
    const OpenFileLocations locations = OpenFileLocations::open();
    EXPECT_TRUE(locations.isAt(handle, (folder / "file").native()));
    // "fil" and "file2" catch a comparison that stops at a common prefix. The link and the "."
    // form do reach the file, but they are not the path it is recorded under.
    for (const fs::path& other :
         {folder / "fil", folder / "file2", folder / "link", folder / "." / "file", folder}) {
        EXPECT_FALSE(locations.isAt(handle, other.native())) << other;
    }
    // A handle with no file and a locations object that was never opened both give false instead
    // of an error.
    EXPECT_FALSE(locations.isAt(FileHandle(), (folder / "file").native()));
    EXPECT_FALSE(OpenFileLocations().isAt(handle, (folder / "file").native()));
}

// A reader thread reads the record through its own entry; the descriptor table is the one all
// threads share, so it must answer for files whichever thread opened them.
TEST(OpenFileLocations, ReadThroughAThreadsOwnEntryAnswerForTheSharedTable) {
    test::TemporaryDirectory temporary;
    const fs::path folder = fs::canonical(temporary.path());
    test::writeFile(folder / "file", "x");
    test::writeFile(folder / "other", "y");
    const FileHandle openedHere(::open((folder / "file").c_str(), O_RDONLY));
    ASSERT_TRUE(openedHere.isOpen());
    // Captures by reference, which holds because the join below comes before the handle and the
    // folder are destroyed.
    std::thread reader([&] {
        // Has to be called inside the thread, since it opens the entry of the thread that calls
        // it.
        const OpenFileLocations own = OpenFileLocations::openForThisThread();
        ASSERT_TRUE(own.isAvailable());
        const FileHandle openedThere(::open((folder / "other").c_str(), O_RDONLY));
        EXPECT_TRUE(own.isAt(openedHere, (folder / "file").native()));
        EXPECT_TRUE(own.isAt(openedThere, (folder / "other").native()));
        EXPECT_FALSE(own.isAt(openedThere, (folder / "file").native()));
        // The same object answered true for this handle a moment ago, so the record must be read
        // anew for each question.
        fs::rename(folder / "file", folder / "moved");
        EXPECT_FALSE(own.isAt(openedHere, (folder / "file").native()));
    });
    reader.join();
}

}  // namespace
}  // namespace orlinde
