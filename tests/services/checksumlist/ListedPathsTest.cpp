/*
 * Checks how paths written in a checksum list are mapped to locations under a root folder, and how
 * a root or file captured earlier is recognised as changed. The path tests build real folders and
 * links, call resolve and compare the bytes of the result, or the error code, with a table. The
 * identity tests capture first, alter the file system and then validate against the captured
 * value, so that order must be kept. Both fixtures start from the canonical form of the temporary
 * directory, because expected locations are compared as raw bytes.
 */
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "TemporaryDirectory.h"
#include "checksumlist/ChecksumList.h"
#include "checksumlist/ListedPaths.h"
#include "io/SystemError.h"

namespace orlinde::ChecksumListService {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Code = ListedPathError::Code;

// "café" with a precomposed é, and the same word with e and a combining acute accent: two
// different names on Linux.
const std::string cafeComposed = "caf\xc3\xa9";
// This name has six bytes and the composed one five, so a byte comparison separates them although
// they look alike on screen.
const std::string cafeDecomposed = "cafe\xcc\x81";

// Runs the operation and turns a ListedPathError into its code, so that a table can hold the
// expected outcome. An empty optional means that it completed. Other exceptions pass through and
// fail the test. The operation's return value is dropped, so a caller that needs it assigns it to
// a captured variable.
template <typename Operation>
std::optional<Code> pathErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const ListedPathError& error) {
        return error.code();
    }
    return std::nullopt;
}

// The kernel's own answer to "where does this lead", as an oracle independent of the resolver.
bool kernelPlacesInside(const fs::path& location, const fs::path& root) {
    // weakly_canonical follows links in the part that exists and normalises the rest as text, so
    // locations that name nothing can be checked too.
    const std::string resolved = fs::weakly_canonical(location).native();
    // The added slash keeps a sibling such as "café2" from passing as a prefix match, and it also
    // rules out the root itself. The root must already be canonical for this comparison to hold.
    return resolved.starts_with(root.native() + "/");
}

// A root folder "café" (precomposed) beside folders that only look like it, a folder outside
// it, and links that lead out of the root, back into it and onto the root itself.
class ManifestPathResolution : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary directory may itself be reached through a link; its canonical form makes
        // the later byte comparisons valid.
        const fs::path base = fs::canonical(temporary.path());
        root = base / cafeComposed;
        fs::create_directories(root / "dir");
        fs::create_directories(root / "a");
        fs::create_directories(root / "sub");
        test::writeFile(root / "file.txt", std::string("inside"));
        test::writeFile(root / "dir" / "file.txt", std::string("inside dir"));
        test::writeFile(root / "a" / "b", std::string("a b"));
        // A backslash is an ordinary character in a Linux file name, so this is one file directly
        // in the root.
        test::writeFile(root / "literal\\name.txt", std::string("backslash in the name"));
        // With both this file and "a/b" present, the listed name "a\b" fits two files, and the
        // table can show which reading wins.
        test::writeFile(root / "a\\b", std::string("also reachable as a/b"));
        // Only the composed name exists, so the case with the decomposed spelling shows that it is
        // not redirected to this file.
        test::writeFile(root / "\xc3\xa9.txt", std::string("composed name"));

        fs::create_directories(base / "outside");
        test::writeFile(base / "outside" / "secret.txt", std::string("secret"));
        // A decoy with the same name as a file in the root. Following "linkOut" before applying
        // ".." in "linkOut/../file.txt" would end here.
        test::writeFile(base / "file.txt", std::string("beside the root"));
        // The sibling's name starts with the root's full name, which catches a prefix test that
        // lacks the separator.
        fs::create_directories(base / (cafeComposed + "2"));
        test::writeFile(base / (cafeComposed + "2") / "x.txt", std::string("sibling"));
        fs::create_directories(base / cafeDecomposed);
        test::writeFile(base / cafeDecomposed / "x.txt", std::string("other normal form"));

        // A relative target is read from the folder that holds the link, so this one leads to the
        // "outside" folder beside the root.
        fs::create_directory_symlink("../outside", root / "linkOut");
        fs::create_directory_symlink(base / "outside", root / "linkOutAbsolute");
        fs::create_symlink("../outside/secret.txt", root / "linkFileOut");
        fs::create_directory_symlink("dir", root / "linkIn");
        // The target leaves the root through ".." and enters it again by name, ending in "dir".
        // Stepping out on the way is accepted as long as the final place is inside.
        fs::create_directory_symlink("../" + cafeComposed + "/dir", root / "linkOutAndBack");
        // Read from the root, the target goes down to "sub", back to the root, up to the base and
        // into "outside". Counting only a leading ".." would miss it.
        fs::create_directory_symlink("sub/../../outside", root / "linkThroughSub");
        fs::create_directory_symlink(".", root / "linkSelf");
        fs::create_directory_symlink(root, root / "linkRootAbsolute");
        fs::create_directory_symlink("../" + cafeComposed + "2", root / "linkSibling");
        fs::create_directory_symlink("../" + cafeDecomposed, root / "linkOtherForm");
        fs::create_symlink("nowhere", root / "linkDangling");
        fs::create_symlink("../outside/missing", root / "linkDanglingOut");
        // Names nothing while "missing" is absent, and the outside once someone creates it.
        fs::create_symlink("missing/../../outside/secret.txt", root / "linkThroughMissing");
    }

    test::TemporaryDirectory temporary;
    // Canonical path of the composed-name folder, set in SetUp before each test body runs.
    fs::path root;
};

// Each row gives a listed path and either its location below the root or the error it must raise.
// Rows without an error need not name an existing file, since resolving and finding a file are
// separate steps.
TEST_F(ManifestPathResolution, NoListedPathLeadsOutsideTheRoot) {
    struct Case {
        const char* name;
        std::string relativePath;
        std::variant<std::string, Code> expected;  // the location under the root, or the error
    };
    // A backslash is first taken literally: "literal\name.txt" exists and stays as it is.
    // "dir\file.txt" does not exist, so it is read as "dir/file.txt", which does. "missing\x" fits
    // nothing either way and keeps its literal form. "C:" alone is a plain name, while "c:/x" has
    // a separator after the colon and counts as absolute.
    const std::vector<Case> cases = {
        {"empty", std::string(), Code::emptyPath},
        {"absolute", "/etc/hosts"s, Code::absolutePath},
        {"nul character", "file.txt"s + '\0' + "x"s, Code::invalidPath},
        {"bytes of a surrogate", "a\xED\xA0\x80"s, std::string("a\xED\xA0\x80")},
        {"parent", "../x"s, Code::outsideRoot},
        {"single dot", "."s, Code::rootFolderItself},
        {"back to the root", "sub/.."s, Code::rootFolderItself},
        {"up through a folder", "sub/../../x"s, Code::outsideRoot},
        {"down and up", "a/../file.txt"s, std::string("file.txt")},
        {"dots and doubled slashes", "./a//b"s, std::string("a/b")},
        {"windows separators", "dir\\file.txt"s, std::string("dir/file.txt")},
        {"backslash in a real name", "literal\\name.txt"s, std::string("literal\\name.txt")},
        {"backslashes naming nothing", "missing\\x"s, std::string("missing\\x")},
        {"literal name before the windows reading", "a\\b"s, std::string("a\\b")},
        {"windows parent", "..\\x"s, Code::outsideRoot},
        {"windows drive", "C:\\data\\x.bin"s, Code::absolutePath},
        {"drive with slash", "c:/x"s, Code::absolutePath},
        {"leading backslash", "\\server\\share"s, Code::absolutePath},
        {"drive letter alone", "C:"s, std::string("C:")},
        {"link to a folder outside", "linkOut/secret.txt"s, Code::outsideRoot},
        {"absolute link outside", "linkOutAbsolute/secret.txt"s, Code::outsideRoot},
        {"link to a file outside", "linkFileOut"s, Code::outsideRoot},
        {"link through a subfolder to outside", "linkThroughSub"s, Code::outsideRoot},
        {"link inside", "linkIn/file.txt"s, std::string("dir/file.txt")},
        {"link out and back in", "linkOutAndBack/file.txt"s, std::string("dir/file.txt")},
        // ".." applies to the written path before links are followed: never beside the root.
        {"parent after an outside link", "linkOut/../file.txt"s, std::string("file.txt")},
        {"link to the root", "linkSelf"s, Code::rootFolderItself},
        {"absolute link to the root", "linkRootAbsolute"s, Code::rootFolderItself},
        {"through the root link", "linkSelf/file.txt"s, std::string("file.txt")},
        {"sibling with the root's name as prefix", "linkSibling/x.txt"s, Code::outsideRoot},
        {"sibling by parent", std::string("../" + cafeComposed + "2/x.txt"), Code::outsideRoot},
        {"sibling in another normal form", "linkOtherForm/x.txt"s, Code::outsideRoot},
        {"other normal form by parent", std::string("../" + cafeDecomposed + "/x.txt"),
         Code::outsideRoot},
        {"decomposed name is its own name", std::string("e\xcc\x81.txt"),
         std::string("e\xcc\x81.txt")},
        {"dangling link inside", "linkDangling"s, std::string("nowhere")},
        {"dangling link outside", "linkDanglingOut"s, Code::outsideRoot},
        {"parent behind a missing folder", "linkThroughMissing"s, Code::outsideRoot},
        {"below a regular file", "file.txt/x"s, std::string("file.txt/x")},
        {"missing", "missing/file"s, std::string("missing/file")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A row holding a code expects resolve to throw, so there is no location to compare and
        // the loop moves on.
        if (const auto* error = std::get_if<Code>(&testCase.expected)) {
            EXPECT_EQ(pathErrorOf([&] { resolve(testCase.relativePath, root); }), *error);
            continue;
        }
        fs::path resolved;
        // The assertion leaves the whole test on failure, because the checks below would otherwise
        // read a path that was never assigned.
        ASSERT_EQ(pathErrorOf([&] { resolved = resolve(testCase.relativePath, root); }),
                  std::nullopt);
        // The variant must hold the string here, since rows with a code have already continued.
        EXPECT_EQ(resolved.native(),
                  root.native() + "/" + std::get<std::string>(testCase.expected));
        // This does not depend on the expected text, so a mistaken row cannot hide a location that
        // really lies outside.
        EXPECT_TRUE(kernelPlacesInside(resolved, root)) << resolved;
    }
}

// hashdeep lists name files by absolute paths; those inside the root are taken for the path
// below it, on their bytes and with ".." applied as written.
TEST(AbsoluteListedPaths, AreTakenBelowTheRootTheyLieIn) {
    // The test does not create this folder; the expected results follow from the spelling of the
    // two paths.
    const fs::path rootPath = "/data/caf\xc3\xa9";
    struct Case {
        const char* name;
        std::string listed;
        // An empty optional means that the path is not below the root, while an empty string
        // stands for the root itself.
        std::optional<std::string> below;
    };
    // "/data/café/sub/../x" reduces to "/data/café/x" and gives "x", whereas "/data/café/../x"
    // reduces to "/data/x" and gives nothing. The sibling's literal is split before "2" because a
    // hex escape takes in all hex digits that follow it.
    const std::vector<Case> cases = {
        {"inside", std::string("/data/caf\xc3\xa9/sub/x.bin"), "sub/x.bin"s},
        {"dots and doubled slashes", std::string("//data/./caf\xc3\xa9//x"), "x"s},
        {"up and back in", std::string("/data/caf\xc3\xa9/sub/../x"), "x"s},
        {"the root itself", std::string("/data/caf\xc3\xa9/"), ""s},
        {"up out of the root", std::string("/data/caf\xc3\xa9/../x"), std::nullopt},
        {"a sibling named like the root",
         std::string("/data/caf\xc3\xa9"
                     "2/x"),
         std::nullopt},
        {"another normal form", std::string("/data/cafe\xcc\x81/x"), std::nullopt},
        {"elsewhere", "/etc/passwd"s, std::nullopt},
        {"above the root", "/data"s, std::nullopt},
        {"relative", std::string("data/caf\xc3\xa9/x"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pathBelowRoot(c.listed, rootPath), c.below);
    }
    // A byte that is no UTF-8 in the root's name is matched by that byte in the list.
    EXPECT_EQ(pathBelowRoot("/r"s + '\xE9' + "/x"s, "/r\xE9"), "x"s);
    // Here the root is just the separator, so the remainder is the listed path without its first
    // slash. Adding another slash to the root before comparing would make this fail.
    EXPECT_EQ(pathBelowRoot("/"s + '\xE9' + "/x"s, "/"), ""s + '\xE9' + "/x"s);
}

TEST_F(ManifestPathResolution, RootGivenThroughALinkResolvesToItsTarget) {
    const fs::path rootLink = temporary / "rootLink";
    fs::create_directory_symlink(root, rootLink);
    // The expected location is built from the target, not from the link, so results do not depend
    // on which name the root was given by.
    EXPECT_EQ(resolve("dir/file.txt"s, rootLink).native(), (root / "dir" / "file.txt").native());
    EXPECT_EQ(pathErrorOf([&] { resolve("linkOut/secret.txt"s, rootLink); }), Code::outsideRoot);
}

// The two links point at each other, so following them without a limit would never finish.
// Resolving must still end in a location under the root, and the failure appears only when that
// location is captured.
TEST_F(ManifestPathResolution, LinkCycleEndsAndNamesNothingReadable) {
    fs::create_symlink("loopB", root / "loopA");
    fs::create_symlink("loopA", root / "loopB");
    fs::path resolved;
    ASSERT_EQ(pathErrorOf([&] { resolved = resolve("loopA/x"s, root); }), std::nullopt);
    // The exact location is left open; what matters is that it stays below the root.
    EXPECT_TRUE(resolved.native().starts_with(root.native() + "/"));
    // The empty braces pass a default stop_token, which has no stop state and so can never ask for
    // cancellation.
    EXPECT_EQ(pathErrorOf([&] { captureResolvedFileIdentity(resolved, {}); }),
              Code::pathChangedDuringVerification);
}

// The root and the files in it may have any bytes, and a list names them by those bytes.
TEST(ManifestPathBytes, NamesThatAreNotUtf8AreKeptByteForByte) {
    test::TemporaryDirectory temporary;
    const fs::path base = fs::canonical(temporary.path());
    // The byte 0xFF occurs in no valid UTF-8 text, so a conversion through a text encoding would
    // fail or change this name.
    const fs::path root = base / "root\xff";
    fs::create_directories(root);
    // The sibling repeats the root's raw bytes and adds a "2". The literals are split so that the
    // digit does not become part of the hex escape.
    fs::create_directories(base /
                           "root\xff"
                           "2");
    test::writeFile(root / "name\xfe.bin", std::string("raw bytes"));
    test::writeFile(base /
                        "root\xff"
                        "2" /
                        "x",
                    std::string("sibling"));
    fs::create_symlink("name\xfe.bin", root / "toRawName");
    fs::create_directory_symlink(
        "../root\xff"
        "2",
        root / "toSibling");

    // The link's target holds a raw byte as well, so bytes must survive reading the link as well
    // as reading the list.
    EXPECT_EQ(resolve("toRawName"s, root).native(), root.native() + "/name\xfe.bin");
    EXPECT_EQ(pathErrorOf([&] { resolve("toSibling/x"s, root); }), Code::outsideRoot);
    // U+FFFD written in a list is its own UTF-8 name, never the file with the invalid byte.
    EXPECT_EQ(resolve("name\ufffd.bin"s, root).native(), root.native() + "/name\xef\xbf\xbd.bin");
    const std::string rawName = "name"s + '\xFE' + ".bin"s;
    EXPECT_EQ(resolve(rawName, root).native(), root.native() + "/name\xfe.bin");
    EXPECT_EQ(pathErrorOf([&] { resolve("../root"s + '\xFF' + "2/x"s, root); }), Code::outsideRoot);

    const ListRootIdentity rootIdentity = captureRootIdentity(root, {});
    EXPECT_EQ(rootIdentity.canonicalPath.native(), root.native());
    // Validation must accept the unchanged root, which requires the raw byte to survive in the
    // captured canonical path.
    EXPECT_NO_THROW(validateRootIdentity(root, rootIdentity, {}));
    const ListedFileIdentity file = captureResolvedFileIdentity(resolve("toRawName"s, root), {});
    EXPECT_EQ(file.canonicalPath.native(), root.native() + "/name\xfe.bin");
}

// The answer may be false only when absence is certain; a lookup that fails for another reason
// leaves the question open and must give true.
TEST(ManifestPathEntries, FinalEntryMayExistUnlessCertainlyAbsent) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "file", std::string("x"));
    // The link's target is missing but the link itself is an entry, so the expected answer is
    // true.
    fs::create_symlink("missing", folder / "dangling");
    fs::create_symlink("loop", folder / "loop");
    struct Case {
        const char* name;
        fs::path location;
        bool mayExist;
    };
    // A missing name, a missing parent and a regular file used as a folder prove absence. A link
    // cycle proves nothing, and neither does a name of 300 bytes, which is longer than the usual
    // Linux limit of 255. An empty path also counts as undecided.
    const std::vector<Case> cases = {
        {"file", folder / "file", true},
        {"dangling link", folder / "dangling", true},
        {"missing", folder / "missing", false},
        {"below a missing folder", folder / "missing" / "x", false},
        {"below a regular file", folder / "file" / "x", false},
        {"link cycle", folder / "loop" / "x", true},
        {"name too long", folder / std::string(300, 'n'), true},
        {"no path", fs::path(), true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(finalPathEntryMayExist(testCase.location), testCase.mayExist);
    }
}

// A drive path needs exactly one ASCII letter, a colon and then a slash or backslash. "C:x" lacks
// the separator, "CC:/" has two letters, and "é" is two bytes in UTF-8.
TEST(ManifestPathEntries, WindowsDrivePaths) {
    struct Case {
        std::string path;
        bool isDrivePath;
    };
    const std::vector<Case> cases = {
        {"C:/x"s, true},  {"z:\\"s, true},       {"C:"s, false},   {"C:x"s, false},
        {"1:/x"s, false}, {"\u00e9:/x"s, false}, {"CC:/"s, false}, {std::string(), false},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(isWindowsAbsoluteDrivePath(testCase.path), testCase.isDrivePath) << testCase.path;
    }
}

class ManifestRootIdentityCheck : public ::testing::Test {
protected:
    void SetUp() override {
        base = fs::canonical(temporary.path());
        root = base / "root";
        fs::create_directories(root);
        test::writeFile(root / "listed.txt", std::string("listed"));
    }

    test::TemporaryDirectory temporary;
    fs::path base;
    fs::path root;
};

// Adding and removing entries changes the folder's own modification time, so the root's identity
// must not depend on it.
TEST_F(ManifestRootIdentityCheck, RootContentsMayChange) {
    const ListRootIdentity identity = captureRootIdentity(root, {});
    EXPECT_EQ(identity.canonicalPath.native(), root.native());
    test::writeFile(root / "added.txt", std::string("new"));
    test::writeFile(root / "listed.txt", std::string("rewritten"));
    fs::create_directory(root / "newFolder");
    fs::remove(root / "added.txt");
    EXPECT_NO_THROW(validateRootIdentity(root, identity, {}));
}

// The root is captured through a link, so that both the folder and the link leading to it can be
// changed. The cases cover a different folder at the same path, no folder, another file type, and
// the same folder at a different path.
TEST_F(ManifestRootIdentityCheck, ReplacedMovedOrRelinkedRootIsDetected) {
    const fs::path other = base / "other";
    const fs::path rootLink = base / "rootLink";
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"another folder renamed into its place",
         [&] {
             // The new folder is created while the old one still exists, and the old one is kept
             // as "root.old". Deleting it first could let the file system reuse its inode number
             // and hide the swap.
             fs::create_directory(other);
             fs::rename(root, base / "root.old");
             fs::rename(other, root);
         }},
        {"removed", [&] { fs::remove_all(root); }},
        {"replaced by a file",
         [&] {
             fs::remove_all(root);
             test::writeFile(root, std::string("not a folder"));
         }},
        {"moved and the link retargeted to it",
         [&] {
             // The link still leads to the very same folder; only its canonical path differs, now
             // ending in "other" instead of "root". A check of the inode alone would miss this.
             fs::rename(root, other);
             fs::remove(rootLink);
             fs::create_directory_symlink(other, rootLink);
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Clears whatever the previous case left, be it a folder, a file or nothing. Removing a
        // name that does not exist is no error, so the first round works too.
        fs::remove_all(root);
        fs::remove_all(base / "root.old");
        fs::remove_all(other);
        // remove deletes the link itself and does not touch the folder it leads to.
        fs::remove(rootLink);
        fs::create_directories(root);
        fs::create_directory_symlink(root, rootLink);
        const ListRootIdentity identity = captureRootIdentity(rootLink, {});
        ASSERT_EQ(identity.canonicalPath.native(), root.native());
        testCase.change();
        EXPECT_EQ(pathErrorOf([&] { validateRootIdentity(rootLink, identity, {}); }),
                  Code::rootChangedDuringVerification);
    }
}

TEST_F(ManifestRootIdentityCheck, UnusableRootIsInvalid) {
    fs::create_symlink("missing", base / "dangling");
    // The locations are a missing name, a regular file, a link to nothing and an empty path; all
    // must give the same code.
    for (const fs::path& location :
         {base / "missing", root / "listed.txt", base / "dangling", fs::path()}) {
        SCOPED_TRACE(location.native());
        EXPECT_EQ(pathErrorOf([&] { captureRootIdentity(location, {}); }), Code::invalidRoot);
    }
}

TEST_F(ManifestRootIdentityCheck, RootSnapshotReportsTheSystemError) {
    try {
        // Unlike captureRootIdentity, which reports a missing root as invalidRoot, the snapshot
        // passes on the system's error number.
        manifestRootSnapshot(base / "missing");
        FAIL() << "no SystemError";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    const ListRootSnapshot snapshot = manifestRootSnapshot(root);
    EXPECT_TRUE(snapshot.isDirectory);
    // A regular file causes no error here, so a caller has to look at isDirectory to reject it.
    EXPECT_FALSE(manifestRootSnapshot(root / "listed.txt").isDirectory);
}

TEST_F(ManifestRootIdentityCheck, ChangedFileIsDetected) {
    const fs::path listed = root / "listed.txt";
    const fs::path dir = root / "dir";
    const fs::path inDir = dir / "in.txt";
    struct Case {
        const char* name;
        fs::path location;
        std::function<void()> change;
    };
    // Each case changes as little as possible. "listed" and "LISTED" both have six bytes, so the
    // size cannot reveal the rewrite, and the replacement by rename has the same text in a
    // different file.
    const std::vector<Case> cases = {
        {"touched", listed,
         [&] {
             // The content stays the same, yet a moved modification time alone must count as a
             // change.
             fs::last_write_time(listed, fs::last_write_time(listed) + std::chrono::seconds(5));
         }},
        {"rewritten with the same size", listed,
         [&] { test::writeFile(listed, std::string("LISTED")); }},
        {"replaced by rename", listed,
         [&] {
             test::writeFile(root / "replacement", std::string("listed"));
             fs::rename(root / "replacement", listed);
         }},
        {"removed", listed, [&] { fs::remove(listed); }},
        {"folder re-linked", inDir,
         [&] {
             // The same file, unchanged, but now reached through a link.
             fs::rename(dir, root / "elsewhere");
             // The captured canonical path ended in "dir/in.txt" and the same name now leads to
             // "elsewhere/in.txt", so the path has to be compared along with the file's data.
             fs::create_directory_symlink("elsewhere", dir);
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // After the last case "dir" is a link. remove_all removes only the link, so the real
        // folder under "elsewhere" needs its own removal.
        fs::remove_all(dir);
        fs::remove_all(root / "elsewhere");
        fs::create_directory(dir);
        test::writeFile(inDir, std::string("in"));
        test::writeFile(listed, std::string("listed"));
        // An old time, so that a rewrite shows even within one tick of the file-system clock.
        fs::last_write_time(listed, fs::last_write_time(listed) - std::chrono::hours(1));
        const ListedFileIdentity identity = captureResolvedFileIdentity(testCase.location, {});
        // Shows that the untouched file passes, so the error after the change can be put down to
        // the change.
        ASSERT_NO_THROW(validateResolvedFileIdentity(testCase.location, identity, {}));
        testCase.change();
        EXPECT_EQ(
            pathErrorOf([&] { validateResolvedFileIdentity(testCase.location, identity, {}); }),
            Code::pathChangedDuringVerification);
    }
}

TEST_F(ManifestRootIdentityCheck, OnlyAnExistingRegularFileCanBeCaptured) {
    // A plain blocking open for reading would wait on this pipe, as it has no writer. The test
    // therefore also needs the capture to return instead of hanging.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    fs::create_directory(root / "folder");
    for (const char* name : {"missing", "pipe", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pathErrorOf([&] { captureResolvedFileIdentity(root / name, {}); }),
                  Code::pathChangedDuringVerification);
    }
}

TEST_F(ManifestRootIdentityCheck, LinkedFileIsCapturedAsItsTarget) {
    fs::create_symlink("listed.txt", root / "alias");
    const ListedFileIdentity identity = captureResolvedFileIdentity(root / "alias", {});
    EXPECT_EQ(identity.canonicalPath.native(), (root / "listed.txt").native());
    // The snapshot describes the target's data and not the link's own entry.
    EXPECT_EQ(identity.snapshot, fileSnapshot(root / "listed.txt"));
}

// The digest cache must find a file again under another name (a hard link) and must not
// confuse two files.
TEST_F(ManifestRootIdentityCheck, ContentIdentityKeysTheSameFileUnderAnyName) {
    fs::create_hard_link(root / "listed.txt", root / "hardLink");
    // It has the same text as "listed.txt", so equal content alone must not make two files equal.
    test::writeFile(root / "other.txt", std::string("listed"));
    // The hard link has a different canonical path but must give an equal key, so the path cannot
    // be part of the content identity.
    const auto contentOf = [&](const char* name) {
        return captureResolvedFileIdentity(root / name, {}).contentIdentity();
    };
    // A lookup succeeds only if the hash and the equality agree, so this tests both together.
    std::unordered_set<ListedFileContentIdentity> seen;
    seen.insert(contentOf("listed.txt"));
    EXPECT_TRUE(seen.contains(contentOf("hardLink")));
    EXPECT_FALSE(seen.contains(contentOf("other.txt")));
}

TEST_F(ManifestRootIdentityCheck, CancelledChecksEndWithCancellation) {
    // Both identities are captured before the stop is requested, since the validations below need
    // genuine ones.
    const ListRootIdentity rootIdentity = captureRootIdentity(root, {});
    const ListedFileIdentity fileIdentity = captureResolvedFileIdentity(root / "listed.txt", {});
    std::stop_source source;
    source.request_stop();
    const std::stop_token stopped = source.get_token();
    // Root and file are intact, so only the requested stop can end these calls. It must surface as
    // CancellationError and not as a path error, which would wrongly report a change.
    EXPECT_THROW(captureRootIdentity(root, stopped), CancellationError);
    EXPECT_THROW(validateRootIdentity(root, rootIdentity, stopped), CancellationError);
    EXPECT_THROW(captureResolvedFileIdentity(root / "listed.txt", stopped), CancellationError);
    EXPECT_THROW(validateResolvedFileIdentity(root / "listed.txt", fileIdentity, stopped),
                 CancellationError);
}

}  // namespace
}  // namespace orlinde::ChecksumListService
