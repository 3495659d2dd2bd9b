/*
 * Runs the compare command in-process on files in a temporary folder and checks its exit status,
 * standard output and standard error. Status 0 means identical, 1 means different and 2 means that
 * no comparison was possible. Output is compared byte for byte, so a change of wording in the
 * command must be repeated here.
 */
#include <gtest/gtest.h>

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
    // XOR with 0xff flips all eight bits, so this byte differs whatever the pattern held. The
    // report counts from zero: index 1234567 is 0x12D687.
    bytes[1'234'567] ^= 0xff;
    test::writeFile(folder / "changed", bytes);
    test::writeFile(folder / "ten", test::patternBytes(10));
    test::writeFile(folder / "eleven", test::patternBytes(11));

    struct Case {
        std::string first, second;
        int status;
        std::string out;
    };
    // The unequal sizes run in both orders, which ties A to the first argument and B to the
    // second.
    const std::vector<Case> cases = {
        {"a", "same", 0, "Files are identical\nCompared 2000000 bytes byte-for-byte.\n"},
        {"a", "changed", 1, "Files are different\nFirst difference at byte 1234567 (0x12D687).\n"},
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

TEST(CompareCommand, ErrorsEndWithStatus2) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "file", std::string("x"));
    const auto folderArgument =
        runCliInProcess({"compare", (folder / "file").native(), folder.path().native()});
    EXPECT_EQ(folderArgument.status, 2);
    EXPECT_EQ(folderArgument.out, "");
    EXPECT_EQ(folderArgument.err, "orlinde-cli: The selected item is not a regular file.\n");
    EXPECT_EQ(
        runCliInProcess({"compare", (folder / "missing").native(), (folder / "file").native()}).err,
        "orlinde-cli: No such file or directory\n");
    // One path alone is a usage error and shares status 2 with unreadable input.
    EXPECT_EQ(runCliInProcess({"compare", (folder / "file").native()}).status, 2);
}

}  // namespace
}  // namespace orlinde
