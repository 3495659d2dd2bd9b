/*
 * Builds small folder trees, walks them and compares the files found, in order, with the counts in
 * the WalkSummary. Most tests go through walkCollecting, which turns paths into names relative to
 * the walked folder and can run a hook after each file. That hook lets tests change the tree while
 * a walk is under way, which depends on the fixed order of entries. Device nodes and bind mounts
 * need privileges, so the tests using them skip when the system refuses. Reading without
 * permission is tested through a helper that gives up root first.
 */
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "ChildProcess.h"
#include "TemporaryDirectory.h"
#include "io/FolderWalk.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

namespace fs = std::filesystem;
using FolderWalk::WalkedFile;
using FolderWalk::WalkSummary;

// The files a walk found, as paths relative to the walked folder, in walk order.
struct Walked {
    std::vector<std::string> files;
    WalkSummary summary;
};

// Strips the folder and the slash after it: "/t/x" and "/t/x/a/z" give "a/z". The folder must come
// without a trailing slash, or the expected prefix would hold two. A wrong prefix is recorded as a
// failure, but the function still returns a string.
std::string relativeTo(const fs::path& folder, const fs::path& path) {
    const std::string& prefix = folder.native();
    const std::string& full = path.native();
    EXPECT_EQ(full.compare(0, prefix.size() + 1, prefix + "/"), 0) << full;
    return full.substr(prefix.size() + 1);
}

// Collects the files of a whole walk; the visitor returns true each time, so it never ends the
// walk early. The hook runs inside the visitor, before the walk goes on to the next entry, so what
// it does to the tree is met by the rest of the same walk.
Walked walkCollecting(const fs::path& folder,
                      const std::function<void(const std::string&)>& onFile = {}) {
    Walked walked;
    walked.summary = FolderWalk::walk(folder, [&](const WalkedFile& file) {
        walked.files.push_back(relativeTo(folder, file.path));
        // Calling an empty std::function would throw std::bad_function_call.
        if (onFile) {
            onFile(walked.files.back());
        }
        return true;
    });
    return walked;
}

// A failed ASSERT in a helper returns from the helper alone; the calling test goes on with the
// failure recorded.
void makeFifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
}

void makeSocket(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves room for the terminating zero that strcpy writes. sun_path is a
    // short fixed array, so a long temporary path would otherwise overrun it.
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    // The result is kept and checked after the close, because a failing ASSERT returns and would
    // leave the descriptor open.
    const int bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(socket);  // the socket file stays
    ASSERT_EQ(bound, 0) << std::strerror(errno);
}

TEST(FolderWalk, EntriesComeInByteOrderOfTheirNamesWithSubfoldersInTheirPlace) {
    test::TemporaryDirectory folder;
    // "a" sorts before "a-b" as a name, though "a/" sorts after "a-" as a path; likewise
    // uppercase before lowercase, and bytes from 0x80 (UTF-8 or not) after all ASCII.
    fs::create_directories(folder / "a" / "inner");
    fs::create_directory(folder / "Z");
    const std::vector<std::string> names = {
        "b",        "B", "a-b", "a/z", "a/inner/deep", "a/Inner", "a/inner.txt", "Z/x", "\xc3\xa9",
        "\xff\xfe", "e", "_",   "~",   "10",           "9",       "a/A",
    };
    // The files are created in an order unlike the expected one, so a walk that passed on creation
    // order would fail.
    for (const auto& name : names) {
        test::writeFile(folder / name, name);
    }
    const Walked walked = walkCollecting(folder.path());
    // Names compare byte by byte: "10" comes before "9" because '1' is less than '9', and "_"
    // (0x5F) lies between "Z" and "a". Within "a", the folder "inner" comes before "inner.txt"
    // because it is a prefix of it.
    const std::vector<std::string> expected = {
        "10",          "9",   "B",   "Z/x", "_", "a/A", "a/Inner",  "a/inner/deep",
        "a/inner.txt", "a/z", "a-b", "b",   "e", "~",   "\xc3\xa9", "\xff\xfe",
    };
    EXPECT_EQ(walked.files, expected);
    EXPECT_EQ(walked.summary.filesFound, static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(walked.summary.symbolicLinks, 0);
    EXPECT_EQ(walked.summary.specialFiles, 0);
    EXPECT_EQ(walked.summary.repeatedFolders, 0);
    EXPECT_TRUE(walked.summary.unreadableFolders.empty());
    EXPECT_FALSE(walked.summary.stoppedByVisitor);
}

TEST(FolderWalk, GivesEachFileTheIdentityOfWhatThePathNames) {
    test::TemporaryDirectory folder;
    fs::create_directory(folder / "sub");
    test::writeFile(folder / "top.txt", "1");
    test::writeFile(folder / "sub" / "inner.txt", "2");
    std::vector<WalkedFile> files;
    FolderWalk::walk(folder.path(), [&](const WalkedFile& file) {
        files.push_back(file);
        return true;
    });
    ASSERT_EQ(files.size(), 2U);
    // Device and inode together identify a file. They are compared with a fresh stat of the
    // reported path, so both the path and the identity must belong to the same file.
    for (const auto& file : files) {
        struct stat status {};
        ASSERT_EQ(::stat(file.path.c_str(), &status), 0) << file.path;
        EXPECT_EQ(file.device, status.st_dev) << file.path;
        EXPECT_EQ(file.inode, status.st_ino) << file.path;
    }
}

TEST(FolderWalk, SkipsAndCountsLinksAndSpecialFilesWithoutFollowingThem) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder, const fs::path& outside)> make;
        std::int64_t symbolicLinks;
        std::int64_t specialFiles;
    };
    const Case cases[] = {
        {"link to a file",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_symlink(outside / "file.txt", folder / "entry");
         },
         1, 0},
        {"link to a folder",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_directory_symlink(outside, folder / "entry");
         },
         1, 0},
        {"dangling link",
         [](const fs::path& folder, const fs::path&) {
             // The target does not exist. The entry still counts as a link, not as an error, which
             // shows that the target plays no part.
             fs::create_symlink("nowhere", folder / "entry");
         },
         1, 0},
        {"FIFO", [](const fs::path& folder, const fs::path&) { makeFifo(folder / "entry"); }, 0, 1},
        {"socket", [](const fs::path& folder, const fs::path&) { makeSocket(folder / "entry"); }, 0,
         1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        test::TemporaryDirectory folder;
        const fs::path walked = folder / "walked";
        const fs::path outside = folder / "outside";
        fs::create_directories(walked / "sub");
        fs::create_directory(outside);
        test::writeFile(outside / "file.txt", "outside");
        test::writeFile(walked / "kept.txt", "kept");
        // The entry goes into a subfolder, so the counts must include what is met below the top.
        testCase.make(walked / "sub", outside);
        const Walked result = walkCollecting(walked);
        // A followed link would add "sub/entry" or "sub/entry/file.txt" here.
        EXPECT_EQ(result.files, std::vector<std::string>{"kept.txt"});
        EXPECT_EQ(result.summary.symbolicLinks, testCase.symbolicLinks);
        EXPECT_EQ(result.summary.specialFiles, testCase.specialFiles);
        EXPECT_TRUE(result.summary.unreadableFolders.empty());
    }
}

TEST(FolderWalk, SkipsAndCountsADeviceNode) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "kept.txt", "kept");
    // The null device's numbers; creating device nodes needs privileges a container may lack.
    if (::mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "mknod refused: " << std::strerror(errno);
    }
    const Walked result = walkCollecting(folder.path());
    EXPECT_EQ(result.files, std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(result.summary.specialFiles, 1);
    EXPECT_EQ(result.summary.symbolicLinks, 0);
}

// Undoes a bind mount before the folder beneath it is removed: removing through the mount
// would go round in circles.
class BindMount {
public:
    // Does not throw when the mount is refused: the caller asks mounted() and decides whether to
    // skip or fail. errno is saved at once, before another call can change it.
    BindMount(const fs::path& source, const fs::path& target) : target_(target) {
        // MS_REC takes along the mounts already beneath the source. Binding "sub" to "other"
        // therefore also brings "sub/loop" with it, as the second half of the loop test needs.
        mounted_ = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~BindMount() {
        // A refused mount leaves nothing to undo. MNT_DETACH removes the mount from the tree at
        // once, even if something still holds it open.
        if (mounted_) {
            ::umount2(target_.c_str(), MNT_DETACH);
        }
    }
    // A copy would unmount the same target a second time.
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return mounted_; }
    int error() const { return error_; }

private:
    fs::path target_;
    bool mounted_ = false;
    int error_ = 0;
};

TEST(FolderWalk, SkipsAndCountsAFolderThatLeadsBackToAnAncestor) {
    test::TemporaryDirectory folder;
    const fs::path walked = folder / "walked";
    fs::create_directories(walked / "sub" / "loop");
    fs::create_directory(walked / "other");
    test::writeFile(walked / "top.txt", "top");
    test::writeFile(walked / "sub" / "inner.txt", "inner");
    // Declared after the temporary folder, so it is destroyed first: locals go in reverse order,
    // and the mount is gone before the folder is removed.
    const BindMount loop(walked, walked / "sub" / "loop");
    if (!loop.mounted()) {
        GTEST_SKIP() << "mount --bind refused: " << std::strerror(loop.error());
    }
    const Walked result = walkCollecting(walked);
    EXPECT_EQ(result.files, (std::vector<std::string>{"sub/inner.txt", "top.txt"}));
    EXPECT_EQ(result.summary.repeatedFolders, 1);
    EXPECT_TRUE(result.summary.unreadableFolders.empty());

    // The same folder twice side by side is not a loop: each is walked once.
    const BindMount sibling(walked / "sub", walked / "other");
    // An assertion, not a skip: the first mount has worked, so privileges are not the reason if
    // this one fails.
    ASSERT_TRUE(sibling.mounted()) << std::strerror(sibling.error());
    const Walked twice = walkCollecting(walked);
    EXPECT_EQ(twice.files,
              (std::vector<std::string>{"other/inner.txt", "sub/inner.txt", "top.txt"}));
    // Once beneath "other" (its "loop" leads back to the top) and once beneath "sub".
    EXPECT_EQ(twice.summary.repeatedFolders, 2);
}

// Runs the walk where a folder without permissions really cannot be read: as root, in a
// child that has given up root; otherwise here. Returns the files found and the unreadable
// folders, one line each.
std::string walkWithoutPrivileges(const fs::path& folder) {
    // Returns text because the walk may run in a child process, whose vectors the test could not
    // read. Files are listed first and unreadable folders after them, whatever their order in the
    // walk.
    const auto describe = [&folder] {
        std::string lines;
        const WalkSummary summary = FolderWalk::walk(folder, [&](const WalkedFile& file) {
            lines += "file " + relativeTo(folder, file.path) + "\n";
            return true;
        });
        for (const auto& unreadable : summary.unreadableFolders) {
            lines += "unreadable " + relativeTo(folder, unreadable.path) + " " +
                     std::to_string(unreadable.errorNumber) + " " + unreadable.message + "\n";
        }
        return lines;
    };
    return test::reportWithoutPrivileges(describe);
}

TEST(FolderWalk, ReportsAnUnreadableSubfolderAndWalksOn) {
    test::TemporaryDirectory folder;
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "b" / "hidden");
    fs::create_directories(folder / "c");
    test::writeFile(folder / "a" / "1.txt", "1");
    test::writeFile(folder / "b" / "hidden" / "secret.txt", "secret");
    test::writeFile(folder / "c" / "2.txt", "2");
    // Without root the walk may run as a user who owns none of these folders, so they and the top
    // folder are opened to everyone. Otherwise they would be reported as unreadable too.
    for (const char* name : {"a", "c"}) {
        fs::permissions(folder / name, fs::perms::all);
    }
    fs::permissions(folder.path(), fs::perms::all);
    // Comes after the files beneath "b" are written, since nobody but root could create them
    // afterwards. The walk cannot see "hidden" at all, so "b" alone is reported.
    fs::permissions(folder / "b", fs::perms::none);
    EXPECT_EQ(walkWithoutPrivileges(folder.path()),
              "file a/1.txt\n"
              "file c/2.txt\n"
              "unreadable b " +
                  std::to_string(EACCES) + " Permission denied\n");
    // Gives the owner access again; without it, a user other than root could not remove "b/hidden"
    // along with the temporary folder.
    fs::permissions(folder / "b", fs::perms::owner_all);
}

TEST(FolderWalk, EndsAtOnceWhenTheVisitorSaysSo) {
    test::TemporaryDirectory folder;
    fs::create_directories(folder / "a" / "deeper");
    fs::create_directory(folder / "b");
    test::writeFile(folder / "a" / "deeper" / "1.txt", "1");
    test::writeFile(folder / "a" / "deeper" / "2.txt", "2");
    test::writeFile(folder / "a" / "3.txt", "3");
    test::writeFile(folder / "b" / "4.txt", "4");
    // The walk order is a/3.txt, a/deeper/1.txt, a/deeper/2.txt, b/4.txt, so the stops fall at
    // different depths. With stopAt 2, the visitor returns true for 1 < 2 and false for 2 < 2. The
    // file at which it says stop is still counted as found.
    for (int stopAt = 1; stopAt <= 4; ++stopAt) {
        SCOPED_TRACE(stopAt);
        int calls = 0;
        const WalkSummary summary =
            FolderWalk::walk(folder.path(), [&](const WalkedFile&) { return ++calls < stopAt; });
        EXPECT_EQ(calls, stopAt);
        EXPECT_EQ(summary.filesFound, stopAt);
        // Saying stop at the very last file is still a stop: the caller cannot know it was.
        EXPECT_TRUE(summary.stoppedByVisitor);
    }
}

TEST(FolderWalk, ThrowsCancellationWhenStopIsRequested) {
    test::TemporaryDirectory folder;
    fs::create_directory(folder / "sub");
    test::writeFile(folder / "1.txt", "1");
    test::writeFile(folder / "2.txt", "2");
    test::writeFile(folder / "sub" / "3.txt", "3");

    std::stop_source fromTheVisitor;
    int calls = 0;
    // The visitor returns true after requesting the stop, so the token alone must end the walk,
    // and before the second file.
    EXPECT_THROW(FolderWalk::walk(
                     folder.path(),
                     [&](const WalkedFile&) {
                         ++calls;
                         fromTheVisitor.request_stop();
                         return true;
                     },
                     fromTheVisitor.get_token()),
                 CancellationError);
    EXPECT_EQ(calls, 1);

    std::stop_source before;
    before.request_stop();
    calls = 0;
    // With the stop requested beforehand, the walk must throw without visiting a single file.
    EXPECT_THROW(FolderWalk::walk(
                     folder.path(),
                     [&](const WalkedFile&) {
                         ++calls;
                         return true;
                     },
                     before.get_token()),
                 CancellationError);
    EXPECT_EQ(calls, 0);
}

TEST(FolderWalk, FollowsATopFolderThatIsALinkAndKeepsItsPathAsGiven) {
    test::TemporaryDirectory folder;
    fs::create_directories(folder / "real" / "sub");
    test::writeFile(folder / "real" / "sub" / "file.txt", "x");
    fs::create_directory_symlink("real", folder / "link");
    std::vector<std::string> paths;
    // concat adds the slash as a plain character. The / operator would treat "/" as an absolute
    // path and drop everything before it. Both spellings must give the same paths, without a
    // doubled slash.
    for (const fs::path& given : {folder / "link", fs::path(folder / "link").concat("/")}) {
        FolderWalk::walk(given, [&](const WalkedFile& file) {
            paths.push_back(file.path.native());
            return true;
        });
    }
    const std::string expected = (folder / "link" / "sub" / "file.txt").native();
    EXPECT_EQ(paths, (std::vector<std::string>{expected, expected}));
}

TEST(FolderWalk, ThrowsSystemErrorForATopFolderThatCannotBeWalked) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "file.txt", "x");
    fs::create_symlink("file.txt", folder / "link-to-file");
    makeFifo(folder / "fifo");
    const struct {
        const char* name;
        int errorNumber;
    } cases[] = {
        {"missing", ENOENT},
        {"file.txt", ENOTDIR},
        {"link-to-file", ENOTDIR},
        {"fifo", ENOTDIR},  // refused without waiting for a writer
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        try {
            // The top folder is followed if it is a link, so "link-to-file" fails for what it
            // points to: a file, hence ENOTDIR and not an error about links.
            FolderWalk::walk(folder / testCase.name, [](const WalkedFile&) { return true; });
            ADD_FAILURE() << "no error";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.errorNumber(), testCase.errorNumber);
        }
    }
}

TEST(FolderWalk, ReportsASubfolderThatVanishesDuringTheWalkAndCompletes) {
    test::TemporaryDirectory folder;
    fs::create_directories(folder / "b");
    fs::create_directories(folder / "c" / "inner");
    test::writeFile(folder / "a.txt", "a");
    test::writeFile(folder / "b" / "1.txt", "1");
    test::writeFile(folder / "c" / "inner" / "2.txt", "2");
    test::writeFile(folder / "d.txt", "d");
    const Walked walked = walkCollecting(folder.path(), [&](const std::string& file) {
        if (file == "a.txt") {
            // "c" is removed while "a.txt" is being visited. The walk already has it in its list
            // of entries, so it still tries to open it after "b" and gets ENOENT, then goes on to
            // "d.txt".
            fs::remove_all(folder / "c");
        }
    });
    EXPECT_EQ(walked.files, (std::vector<std::string>{"a.txt", "b/1.txt", "d.txt"}));
    ASSERT_EQ(walked.summary.unreadableFolders.size(), 1U);
    const auto& unreadable = walked.summary.unreadableFolders.front();
    EXPECT_EQ(unreadable.path, folder / "c");
    EXPECT_EQ(unreadable.errorNumber, ENOENT);
    EXPECT_EQ(unreadable.message, "No such file or directory");
    EXPECT_FALSE(walked.summary.stoppedByVisitor);
}

// Each case swaps the folder "c" for something else between its listing and its opening. The walk
// must go by what it finds on opening: a link is not followed, a FIFO counts as special, and a
// regular file is visited under the same name.
TEST(FolderWalk, CountsAFolderReplacedBeforeItIsOpenedAsWhatItBecame) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& replaced, const fs::path& outside)> replace;
        std::vector<std::string> files;
        std::int64_t symbolicLinks;
        std::int64_t specialFiles;
    };
    const Case cases[] = {
        {"link to a folder",
         [](const fs::path& replaced, const fs::path& outside) {
             fs::create_directory_symlink(outside, replaced);
         },
         {"a.txt"},
         1,
         0},
        {"FIFO",
         [](const fs::path& replaced, const fs::path&) { makeFifo(replaced); },
         {"a.txt"},
         0,
         1},
        {"regular file",
         [](const fs::path& replaced, const fs::path&) { test::writeFile(replaced, "now"); },
         {"a.txt", "c"},
         0,
         0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        test::TemporaryDirectory folder;
        const fs::path walked = folder / "walked";
        fs::create_directories(walked / "c");
        fs::create_directory(folder / "outside");
        test::writeFile(folder / "outside" / "secret.txt", "secret");
        test::writeFile(walked / "a.txt", "a");
        const Walked result = walkCollecting(walked, [&](const std::string& file) {
            // The hook also runs for "c" once that is a regular file; the test for "a.txt" keeps
            // the replacement to a single time.
            if (file == "a.txt") {
                fs::remove(walked / "c");
                testCase.replace(walked / "c", folder / "outside");
            }
        });
        EXPECT_EQ(result.files, testCase.files);
        EXPECT_EQ(result.summary.symbolicLinks, testCase.symbolicLinks);
        EXPECT_EQ(result.summary.specialFiles, testCase.specialFiles);
        EXPECT_TRUE(result.summary.unreadableFolders.empty());
    }
}

}  // namespace
}  // namespace orlinde
