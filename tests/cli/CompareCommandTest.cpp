/*
 * Checks the compare command through its exit status and exact output: 0 for identical files, 1
 * for different ones and 2 for errors. The tests write small and large files into a temporary
 * folder, run the command in-process on pairs of them and compare the texts literally. Verdicts
 * belong on standard output and errors on standard error, so each table also expects the other
 * stream to be empty.
 */
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CliTestSupport.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

namespace orlinde {
namespace {

using test::runCliInProcess;

TEST(CompareCommand, Verdicts) {
    test::TemporaryDirectory folder;
    auto bytes = test::patternBytes(2'000'000);
    test::writeFile(folder / "a", bytes);
    test::writeFile(folder / "same", bytes);
    // Flipping all eight bits makes the byte differ whatever the pattern held there. Index 1234567
    // is 0x12D687, which the message gives as the offset, while its byte number is one higher,
    // 1234568.
    bytes[1'234'567] ^= 0xff;
    test::writeFile(folder / "changed", bytes);
    test::writeFile(folder / "ten", test::patternBytes(10));
    test::writeFile(folder / "eleven", test::patternBytes(11));
    auto ten = test::patternBytes(10);
    // The very first byte differs here, the lowest position a difference can have: byte 1, offset
    // 0.
    ten[0] ^= 0xff;
    test::writeFile(folder / "ten-first-changed", ten);

    struct Case {
        std::string first, second;
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"a", "same", 0, "Files are identical\nCompared 2000000 bytes byte-for-byte.\n"},
        // Counted from 1 as cmp counts; the offset from 0.
        {"a", "changed", 1,
         "Files are different\nFirst difference at byte 1234568 (offset 0x12D687).\n"},
        {"ten", "ten-first-changed", 1,
         "Files are different\nFirst difference at byte 1 (offset 0x0).\n"},
        {"ten", "eleven", 1,
         "Files are different\nDifferent sizes \u2014 A: 10 bytes, B: 11 bytes\n"},
        {"eleven", "ten", 1,
         "Files are different\nDifferent sizes \u2014 A: 11 bytes, B: 10 bytes\n"},
    };
    for (const Case& c : cases) {
        const auto run =
            runCliInProcess({"compare", (folder / c.first).native(), (folder / c.second).native()});
        EXPECT_EQ(run.status, c.status) << c.first << " " << c.second;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

TEST(CompareCommand, ErrorsNameTheFileAndEndWithStatus2) {
    test::TemporaryDirectory folder;
    namespace fs = std::filesystem;
    fs::permissions(folder.path(), fs::perms::all);  // for the child that runs without root
    test::writeFile(folder / "file", std::string("x"));
    test::writeFile(folder / "unreadable", std::string("x"));
    // Root may read a file whatever its mode, so this case yields an error only when the command
    // runs as another user.
    fs::permissions(folder / "unreadable", fs::perms::none);
    const std::string file = (folder / "file").native();
    const std::string missing = (folder / "missing").native();
    const std::string unreadable = (folder / "unreadable").native();
    const std::string subfolder = folder.path().native();

    struct Case {
        const char* name;
        std::string first, second;
        std::string err;
    };
    // One operand is bad in each row and the other is a readable file, so the message has to name
    // the right one, whether it comes first or second.
    const std::vector<Case> cases = {
        {"A missing", missing, file, missing + ": No such file or directory"},
        {"B missing", file, missing, missing + ": No such file or directory"},
        {"A unreadable", unreadable, file, unreadable + ": Permission denied"},
        {"B a folder", file, subfolder, subfolder + ": The selected item is not a regular file."},
    };
    for (const Case& c : cases) {
        // Status, output and error text are joined into one string, so a single comparison covers
        // all three. The empty brackets in the expected text require that nothing was printed to
        // standard output.
        const std::string outcome = test::reportWithoutPrivileges([&c] {
            const auto run = runCliInProcess({"compare", c.first, c.second});
            return std::to_string(run.status) + " [" + run.out + "] " + run.err;
        });
        EXPECT_EQ(outcome, "2 [] orlinde-cli: " + c.err + "\n") << c.name;
    }
    // A missing second operand is a usage error and ends with the same status; its wording is not
    // checked here.
    EXPECT_EQ(runCliInProcess({"compare", file}).status, 2);
}

}  // namespace
}  // namespace orlinde
