#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "TemporaryDirectory.h"

namespace orlinde {
namespace {

using test::runCliInProcess;

const std::string sha256OfABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string sha256OfEmpty =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string blake3OfABC = "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85";

struct HashCommand : ::testing::Test {
    test::TemporaryDirectory folder;
    std::string abc = (folder / "abc.txt").native();
    std::string empty = (folder / "empty file").native();
    void SetUp() override {
        test::writeFile(abc, std::string("abc"));
        test::writeFile(empty, std::string());
    }
};

TEST_F(HashCommand, PlainTextListOnStandardOutput) {
    const auto run = runCliInProcess({"hash", "-a", "sha256", abc, empty});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "SHA-256  " + sha256OfABC + "  " + abc + "\nSHA-256  " + sha256OfEmpty +
                           "  " + empty);

    const auto recommended = runCliInProcess({"hash", abc});
    EXPECT_EQ(recommended.out,
              "SHA-256  " + sha256OfABC + "  " + abc + "\nBLAKE3  " + blake3OfABC + "  " + abc);
}

// Standard output and the atomic writer produce the same bytes, for every format.
TEST_F(HashCommand, OutputFileMatchesStandardOutput) {
    for (const char* format : {"text", "csv", "json"}) {
        const std::string output = (folder / (std::string("list.") + format)).native();
        const auto toFile = runCliInProcess({"hash", "-f", format, "-o", output, abc, empty});
        EXPECT_EQ(toFile.status, 0) << format;
        EXPECT_EQ(toFile.out, "") << format;
        const auto toStandardOutput = runCliInProcess({"hash", "--format", format, abc, empty});
        EXPECT_EQ(test::readFile(output), toStandardOutput.out) << format;
    }
    EXPECT_EQ(runCliInProcess({"hash", "-f", "csv", abc})
                  .out.rfind("file,algorithm,hash,size_bytes\n\"", 0),
              0u);
}

TEST_F(HashCommand, AFileThatCannotBeHashedIsReportedAndLeftOut) {
    const std::string missing = (folder / "missing").native();
    const auto run =
        runCliInProcess({"hash", "-a", "sha256", missing, abc, folder.path().native()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "SHA-256  " + sha256OfABC + "  " + abc);
    EXPECT_EQ(run.err, "orlinde-cli: " + missing +
                           ": No such file or directory\n"
                           "orlinde-cli: " +
                           folder.path().native() + ": The selected item is not a regular file.\n");
}

TEST_F(HashCommand, UsageAndOutputErrors) {
    EXPECT_EQ(runCliInProcess({"hash"}).status, 2);
    EXPECT_EQ(runCliInProcess({"hash", "-f", "xml", abc}).status, 2);
    EXPECT_EQ(runCliInProcess({"hash", "-a", "sha3", abc}).status, 2);
    const auto unwritable =
        runCliInProcess({"hash", "-o", (folder / "no folder" / "list").native(), abc});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_NE(unwritable.err.find("No such file or directory"), std::string::npos);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"abc.txt", "empty file"}));
}

}  // namespace
}  // namespace orlinde
