#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "TemporaryDirectory.h"

// Pseudo files of procfs, whose status says 0 bytes, read by the real commands. These two
// stable files are the only system files read here; nothing is written to them.
namespace orlinde {
namespace {

using test::runCliInProcess;

const std::vector<std::string> pseudoFiles = {"/proc/sys/kernel/ostype", "/proc/version"};

// What sha256sum prints for a file: its digest.
std::string sha256sumOf(const std::string& path) {
    const auto run = test::runProgram({"sha256sum", path}, "/");
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out.substr(0, 64);
}

TEST(PseudoFileCommand, HashGivesWhatSha256sumGives) {
    for (const std::string& path : pseudoFiles) {
        const std::string digest = sha256sumOf(path);
        ASSERT_EQ(digest.size(), 64u);
        // Not the digest of nothing, which is what reading up to the status's size gives.
        ASSERT_NE(digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        const auto run = runCliInProcess({"hash", "-a", "sha256", path});
        EXPECT_EQ(run.status, 0) << path;
        EXPECT_NE(run.out.find("SHA-256  " + digest + "  " + path), std::string::npos)
            << path << ": " << run.out;
        EXPECT_EQ(run.err, "") << path;
    }
}

TEST(PseudoFileCommand, CompareWithAnOrdinaryCopySaysIdentical) {
    test::TemporaryDirectory folder;
    for (const std::string& path : pseudoFiles) {
        const std::string content = test::readFile(path);  // read to its end
        ASSERT_FALSE(content.empty()) << path;
        test::writeFile(folder / "copy", content);
        const auto run = runCliInProcess({"compare", path, (folder / "copy").native()});
        EXPECT_EQ(run.status, 0) << path;
        EXPECT_EQ(run.out, "Files are identical\nCompared " + std::to_string(content.size()) +
                               " bytes byte-for-byte.\n")
            << path;
    }
}

TEST(PseudoFileCommand, CheckJudgesWhatTheFileHolds) {
    test::TemporaryDirectory folder;
    struct Case {
        std::string digest;
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {sha256sumOf("/proc/sys/kernel/ostype"), 0, "sys/kernel/ostype: OK\n"},
        {"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 1,
         "sys/kernel/ostype: FAILED\n"},
    };
    for (const Case& c : cases) {
        test::writeFile(folder / "SHA256SUMS", c.digest + "  sys/kernel/ostype\n");
        const auto run =
            runCliInProcess({"check", "--root", "/proc", (folder / "SHA256SUMS").native()});
        EXPECT_EQ(run.status, c.status) << c.digest;
        EXPECT_EQ(run.out, c.out) << c.digest;
    }
}

}  // namespace
}  // namespace orlinde
