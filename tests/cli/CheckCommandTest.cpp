// Lists written by sha256sum, md5sum, sha1sum, b3sum, cksum and rhash (tests/data/checklists,
// made by its generate.sh) checked against a folder holding the files they name; each file
// contains exactly its own name.
#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "TemporaryDirectory.h"

namespace orlinde {
namespace {

using test::runCliInProcess;

const std::filesystem::path fixtures = std::filesystem::path(ORLINDE_TEST_DATA_DIR) / "checklists";

struct CheckCommand : ::testing::Test {
    test::TemporaryDirectory root;
    void SetUp() override {
        for (const char* name : {"a.txt", "sp ace.bin", "back\\slash", "line\nfeed", "car\rret",
                                 "\xc3\xbc"
                                 "n"
                                 "\xc3\xaf"
                                 "c"
                                 "\xc3\xb6"
                                 "d"
                                 "\xc3\xa9"
                                 ".txt",
                                 "(paren) = x", " lead"}) {
            test::writeFile(root / name, std::string(name));
        }
    }
    test::CliRun check(const std::string& list, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"check", "--root", root.path().native()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back((fixtures / list).native());
        return runCliInProcess(arguments);
    }
};

TEST_F(CheckCommand, ListsWrittenByOtherToolsVerify) {
    struct Case {
        std::string list;
        int entries;
        std::string summaryTail;
    };
    const std::vector<Case> cases = {
        {"SHA256SUMS", 8, ""},       {"sha256-tag.txt", 6, ""},     {"MD5SUMS", 3, ""},
        {"b3sums.txt", 5, ""},       {"cksum-sha512.txt", 3, ""},   {"SHA1SUMS.crlf", 2, ""},
        {"SHA256SUMS.utf16", 2, ""}, {"SHA256SUMS.utf16be", 2, ""},
    };
    for (const Case& c : cases) {
        const auto run = check(c.list);
        EXPECT_EQ(run.status, 0) << c.list << "\n" << run.out << run.err;
        const std::string n = std::to_string(c.entries);
        EXPECT_EQ(run.err,
                  n + " entries: " + n + " matched, 0 mismatched, 0 errors" + c.summaryTail + "\n")
            << c.list;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), c.entries) << c.list;
    }
    const auto sfv = check("checksums.sfv");
    EXPECT_EQ(sfv.status, 0) << sfv.out << sfv.err;
    EXPECT_EQ(sfv.err.rfind("3 entries: 3 matched, 0 mismatched, 0 errors; ", 0), 0u) << sfv.err;
    EXPECT_NE(sfv.err.find(" comments/blank lines ignored\n"), std::string::npos) << sfv.err;
}

// Only a line break makes a printed name escaped; a backslash alone stays as it is.
TEST_F(CheckCommand, NamesArePrintedAsCoreutilsEscapesThem) {
    const auto run = check("SHA256SUMS");
    for (const char* line :
         {"a.txt: OK\n", "sp ace.bin: OK\n", "back\\slash: OK\n", "\\line\\nfeed: OK\n",
          "\\car\\rret: OK\n", "(paren) = x: OK\n", " lead: OK\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

TEST_F(CheckCommand, TamperedAndMissingFilesFail) {
    test::writeFile(root / "a.txt", std::string("tampered"));
    std::filesystem::remove(root / "sp ace.bin");
    const auto run = check("MD5SUMS");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "a.txt: FAILED\n"
              "sp ace.bin: FAILED (A manifest path changed while it was being verified. Run "
              "verification again on a stable folder tree.)\n"
              "back\\slash: OK\n");
    EXPECT_EQ(run.err, "3 entries: 1 matched, 1 mismatched, 1 errors\n");
    const auto quiet = check("MD5SUMS", {"--quiet"});
    EXPECT_EQ(quiet.out.find("OK"), std::string::npos);
    EXPECT_EQ(quiet.status, 1);
}

// How many files are verified at once changes nothing that is printed.
TEST_F(CheckCommand, OutputDoesNotDependOnTheJobs) {
    test::writeFile(root / "a.txt", std::string("tampered"));
    std::filesystem::remove(root / "car\rret");
    const auto serial = check("SHA256SUMS", {"--jobs", "1"});
    EXPECT_EQ(serial.status, 1);
    EXPECT_NE(serial.out.find("a.txt: FAILED\n"), std::string::npos) << serial.out;
    for (const char* jobs : {"2", "8", "64"}) {
        const auto several = check("SHA256SUMS", {"--jobs", jobs});
        EXPECT_EQ(several.status, serial.status) << jobs;
        EXPECT_EQ(several.out, serial.out) << jobs;
        EXPECT_EQ(several.err, serial.err) << jobs;
    }
    const auto decided = check("SHA256SUMS");
    EXPECT_EQ(decided.out, serial.out);
    EXPECT_EQ(decided.err, serial.err);

    for (const char* bad : {"0", "65", "-1", "two", "", "3x"}) {
        const auto refused = check("SHA256SUMS", {"--jobs", bad});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_EQ(refused.out, "") << bad;
        EXPECT_NE(refused.err.find("--jobs takes a number from 1 to 64"), std::string::npos)
            << bad << ": " << refused.err;
    }
}

TEST_F(CheckCommand, NamesThatAreNotUTF8ArePrintedAsTheirBytes) {
    // As a Latin-1 system names its files; digests by sha256sum and rhash.
    test::writeFile(root / "caf\xE9.txt", std::string("caf\xE9.txt"));
    test::writeFile(root / "na\xEFve", std::string("na\xEFve"));
    const std::string list =
        "9c03503956b369f401b4a5f452dcc33b16c922f1dbe2bcf59be76db7c58daefc  caf\xE9.txt\n"
        "SHA256 (na\xEFve) = c17ee4fed1696d6579ef0c5ab17d57191d6cac4d3ee65975468cdb9691b57810\n"
        "na\xEFve 85B9726D\n";
    test::writeFile(root / "SHA256SUMS", list);
    const auto run = runCliInProcess({"check", (root / "SHA256SUMS").native()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "caf\xE9.txt: OK\nna\xEFve: OK\nna\xEFve: OK\n");
    EXPECT_EQ(run.err, "3 entries: 3 matched, 0 mismatched, 0 errors\n");
}

TEST_F(CheckCommand, ListsThatCannotBeUsed) {
    test::writeFile(root / "nothing.sha256",
                    std::string("# only a comment\nnot a checksum line\n"));
    const auto empty = runCliInProcess({"check", (root / "nothing.sha256").native()});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(
        empty.err.rfind("0 entries: 0 matched, 0 mismatched, 0 errors; 1 unsupported lines; 1 "
                        "comments/blank lines ignored\n  ",
                        0),
        0u)
        << empty.err;

    const auto missing = runCliInProcess({"check", (root / "no such list").native()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "orlinde-cli: No such file or directory\n");

    const auto badRoot = check("MD5SUMS", {"--root", (root / "a.txt").native()});
    EXPECT_EQ(badRoot.status, 2);
    EXPECT_EQ(badRoot.err,
              "orlinde-cli: The selected manifest root is not an accessible directory.\n");

    const auto folderAsList = runCliInProcess({"check", root.path().native()});
    EXPECT_EQ(folderAsList.status, 2);
    EXPECT_EQ(folderAsList.err, "orlinde-cli: The selected checksum item is not a regular file.\n");
}

}  // namespace
}  // namespace orlinde
