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
              "sp ace.bin: FAILED (No such file or directory)\n"
              "back\\slash: OK\n");
    EXPECT_EQ(run.err, "3 entries: 1 matched, 1 mismatched, 1 error\n");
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
    EXPECT_EQ(run.out, "caf\xE9.txt: OK\nna\xEFve (SHA-256): OK\nna\xEFve (CRC-32): OK\n");
    EXPECT_EQ(run.err, "3 entries: 3 matched, 0 mismatched, 0 errors\n");
}

TEST_F(CheckCommand, ListsThatCannotBeUsed) {
    test::writeFile(root / "nothing.sha256",
                    std::string("# only a comment\nnot a checksum line\n"));
    const std::string nothing = (root / "nothing.sha256").native();
    const auto empty = runCliInProcess({"check", nothing});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err,
              "0 entries: 0 matched, 0 mismatched, 0 errors; 1 unsupported line; 1 "
              "comment/blank line ignored\n"
              "  Line 2: unsupported checksum format.\n"
              "orlinde-cli: " +
                  nothing + ": no checksum lines found\n");

    // Every error names what it is about.
    const std::string noList = (root / "no such list").native();
    const auto missing = runCliInProcess({"check", noList});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "orlinde-cli: " + noList + ": No such file or directory\n");

    const auto badRoot = check("MD5SUMS", {"--root", (root / "a.txt").native()});
    EXPECT_EQ(badRoot.status, 2);
    EXPECT_EQ(badRoot.err, "orlinde-cli: " + (root / "a.txt").native() +
                               ": The selected manifest root is not an accessible directory.\n");

    const auto folderAsList = runCliInProcess({"check", root.path().native()});
    EXPECT_EQ(folderAsList.status, 2);
    EXPECT_EQ(folderAsList.err, "orlinde-cli: " + root.path().native() +
                                    ": The selected checksum item is not a regular file.\n");

    const auto badChoice = check("b3sums.txt", {"-a", "sha3"});
    EXPECT_EQ(badChoice.status, 2);
    EXPECT_EQ(badChoice.err.rfind("orlinde-cli: unknown algorithm 'sha3'", 0), 0u) << badChoice.err;
}

// One entry is "1 entry"; a path listed for several algorithms names the algorithm.
TEST_F(CheckCommand, OnePathUnderSeveralAlgorithmsNamesEach) {
    test::writeFile(root / "list",
                    "SHA256 (a.txt) = "
                    "18b7cb099a9ea3f50ba899b5ba81e0d377a5f3b16f8f6eeb8b3e58cd4692b993\n"
                    "MD5 (a.txt) = 00000000000000000000000000000000\n"
                    "CRC32C (a.txt) = 12345678\n");
    const auto run = runCliInProcess({"check", (root / "list").native()});
    EXPECT_EQ(run.out, "a.txt (SHA-256): OK\na.txt (MD5): FAILED\n");
    EXPECT_EQ(run.err,
              "2 entries: 1 matched, 1 mismatched, 0 errors; 1 unsupported line\n"
              "  Line 3: CRC32C is not a supported algorithm.\n");
    EXPECT_EQ(run.status, 1);

    test::writeFile(root / "one", "a.txt 12345678\n");
    const auto one = runCliInProcess({"check", (root / "one").native()});
    EXPECT_EQ(one.err, "1 entry: 0 matched, 1 mismatched, 0 errors\n");
}

// b3sum writes no algorithm into its lines: a list under a name without a hint needs -a.
TEST_F(CheckCommand, TheAlgorithmOf64DigitLinesCanBeChosen) {
    std::filesystem::copy_file(fixtures / "b3sums.txt", root / "list");
    const std::string list = (root / "list").native();
    const auto unchosen = runCliInProcess({"check", list});
    EXPECT_EQ(unchosen.status, 1);
    EXPECT_EQ(unchosen.out, "");
    EXPECT_EQ(unchosen.err,
              "0 entries: 0 matched, 0 mismatched, 0 errors; 5 unsupported lines\n"
              "  Line 1: a 64-digit digest can be SHA-256 or BLAKE3; choose which the list's "
              "64-digit lines are.\n"
              "  Line 2: a 64-digit digest can be SHA-256 or BLAKE3; choose which the list's "
              "64-digit lines are.\n"
              "  Line 3: a 64-digit digest can be SHA-256 or BLAKE3; choose which the list's "
              "64-digit lines are.\n"
              "  Line 4: a 64-digit digest can be SHA-256 or BLAKE3; choose which the list's "
              "64-digit lines are.\n"
              "  Line 5: a 64-digit digest can be SHA-256 or BLAKE3; choose which the list's "
              "64-digit lines are.\n"
              "  5 lines with a 64-digit digest: choose with -a sha256 or -a blake3\n"
              "orlinde-cli: " +
                  list + ": no checksum lines found\n");
    const auto blake3 = runCliInProcess({"check", "-a", "blake3", list});
    EXPECT_EQ(blake3.status, 0) << blake3.err;
    EXPECT_EQ(blake3.err, "5 entries: 5 matched, 0 mismatched, 0 errors\n");
    const auto sha256 = runCliInProcess({"check", "--algorithm=SHA-256", list});
    EXPECT_EQ(sha256.status, 1);
    EXPECT_EQ(sha256.err, "5 entries: 0 matched, 5 mismatched, 0 errors\n");
}

TEST_F(CheckCommand, FilesTheListDoesNotNameAreUnlisted) {
    test::writeFile(root / "extra.txt", std::string("extra"));
    std::filesystem::create_directory(root / "sub");
    test::writeFile(root / "sub" / "more", std::string("more"));
    const auto run = check("MD5SUMS", {"--unlisted", "--quiet"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              " lead: NOT LISTED\n"
              "(paren) = x: NOT LISTED\n"
              "\\car\\rret: NOT LISTED\n"
              "extra.txt: NOT LISTED\n"
              "\\line\\nfeed: NOT LISTED\n"
              "sub/more: NOT LISTED\n"
              "\xc3\xbcn\xc3\xaf"
              "c\xc3\xb6"
              "d\xc3\xa9.txt: NOT LISTED\n");
    EXPECT_EQ(run.err, "3 entries: 3 matched, 0 mismatched, 0 errors; 7 unlisted files\n");

    // The list inside the root is not a file it forgot.
    for (const char* name : {" lead", "(paren) = x", "car\rret", "line\nfeed",
                             "\xc3\xbcn\xc3\xaf"
                             "c\xc3\xb6"
                             "d\xc3\xa9.txt",
                             "extra.txt"}) {
        std::filesystem::remove(root / name);
    }
    std::filesystem::remove_all(root / "sub");
    std::filesystem::copy_file(fixtures / "MD5SUMS", root / "MD5SUMS");
    const auto clean = runCliInProcess({"check", "--unlisted", (root / "MD5SUMS").native()});
    EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
    EXPECT_EQ(clean.err, "3 entries: 3 matched, 0 mismatched, 0 errors\n");
}

// A small run: a match, a mismatch, a missing file, an entry for a folder and an unlisted
// file, in the report's two formats.
struct ReportRun : ::testing::Test {
    test::TemporaryDirectory folder;
    std::filesystem::path root = folder / "root";
    void SetUp() override {
        std::filesystem::create_directory(root);
        test::writeFile(root / "a.txt", std::string("a.txt"));
        test::writeFile(root / "b \"q\".txt", std::string("changed"));
        test::writeFile(root / "new.txt", std::string("new"));
        std::filesystem::create_directory(root / "dir");
        test::writeFile(root / "MD5SUMS",
                        "a5e54d1fd7bb69a228ef0dcd2431367e  a.txt\n"
                        "ce506ace22f28ac2bc4f933d4cf989fd  b \"q\".txt\n"
                        "9dd4e461268c8034f5c8564e155c67a6  gone.txt\n"
                        "9dd4e461268c8034f5c8564e155c67a6  dir\n");
    }
    test::CliRun check(const std::filesystem::path& report) {
        return runCliInProcess(
            {"check", "--unlisted", "--report", report.native(), (root / "MD5SUMS").native()});
    }
};

TEST_F(ReportRun, TheReportHoldsEveryEntryAndTheUnlistedFiles) {
    const auto csv = check(folder / "report.csv");
    EXPECT_EQ(csv.status, 1);
    EXPECT_EQ(test::readFile(folder / "report.csv"),
              "line,path,algorithm,expected,actual,state,message\n"
              "1,\"a.txt\",\"MD5\",\"a5e54d1fd7bb69a228ef0dcd2431367e\",\"\",\"match\",\"\"\n"
              "2,\"b \"\"q\"\".txt\",\"MD5\",\"ce506ace22f28ac2bc4f933d4cf989fd\","
              "\"8977dfac2f8e04cb96e66882235f5aba\",\"mismatch\",\"\"\n"
              "3,\"gone.txt\",\"MD5\",\"9dd4e461268c8034f5c8564e155c67a6\",\"\",\"missing\","
              "\"No such file or directory\"\n"
              "4,\"dir\",\"MD5\",\"9dd4e461268c8034f5c8564e155c67a6\",\"\",\"failed\","
              "\"The selected item is not a regular file.\"\n"
              ",\"new.txt\",\"\",\"\",\"\",\"unlisted\",\"\"");

    const auto json = check(folder / "report.JSON");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, csv.out);
    EXPECT_EQ(test::readFile(folder / "report.JSON"),
              "{\n"
              "  \"entries\" : [\n"
              "    {\n"
              "      \"line\" : 1,\n"
              "      \"path\" : \"a.txt\",\n"
              "      \"algorithm\" : \"MD5\",\n"
              "      \"expected\" : \"a5e54d1fd7bb69a228ef0dcd2431367e\",\n"
              "      \"actual\" : \"\",\n"
              "      \"state\" : \"match\",\n"
              "      \"message\" : \"\"\n"
              "    },\n"
              "    {\n"
              "      \"line\" : 2,\n"
              "      \"path\" : \"b \\\"q\\\".txt\",\n"
              "      \"algorithm\" : \"MD5\",\n"
              "      \"expected\" : \"ce506ace22f28ac2bc4f933d4cf989fd\",\n"
              "      \"actual\" : \"8977dfac2f8e04cb96e66882235f5aba\",\n"
              "      \"state\" : \"mismatch\",\n"
              "      \"message\" : \"\"\n"
              "    },\n"
              "    {\n"
              "      \"line\" : 3,\n"
              "      \"path\" : \"gone.txt\",\n"
              "      \"algorithm\" : \"MD5\",\n"
              "      \"expected\" : \"9dd4e461268c8034f5c8564e155c67a6\",\n"
              "      \"actual\" : \"\",\n"
              "      \"state\" : \"missing\",\n"
              "      \"message\" : \"No such file or directory\"\n"
              "    },\n"
              "    {\n"
              "      \"line\" : 4,\n"
              "      \"path\" : \"dir\",\n"
              "      \"algorithm\" : \"MD5\",\n"
              "      \"expected\" : \"9dd4e461268c8034f5c8564e155c67a6\",\n"
              "      \"actual\" : \"\",\n"
              "      \"state\" : \"failed\",\n"
              "      \"message\" : \"The selected item is not a regular file.\"\n"
              "    }\n"
              "  ],\n"
              "  \"unlisted\" : [\n"
              "    \"new.txt\"\n"
              "  ]\n"
              "}");
}

TEST_F(ReportRun, AReportThatCannotBeWrittenLeavesNothing) {
    test::writeFile(folder / "plain", std::string("plain"));
    std::filesystem::create_directory(folder / "taken.csv");
    for (const std::filesystem::path& report :
         {folder / "plain" / "report.csv", folder / "no such folder" / "report.json",
          folder / "taken.csv"}) {
        const auto run = check(report);
        EXPECT_EQ(run.status, 2) << report;
        const std::string tail = "orlinde-cli: " + report.native() + ": ";
        EXPECT_NE(run.err.find(tail), std::string::npos) << run.err;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
                  "4 entries: 1 matched, 1 mismatched, 2 errors; 1 unlisted file\n");
    }
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
        left.push_back(item.path().filename().native());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"plain", "root", "taken.csv"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "taken.csv"));

    const auto unknown = check(folder / "report.txt");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "orlinde-cli: check: the report's name must end in .csv or .json\n");
}

TEST_F(CheckCommand, MissingFilesCanBeIgnored) {
    std::filesystem::remove(root / "sp ace.bin");
    const auto run = check("MD5SUMS", {"--ignore-missing"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "a.txt: OK\nback\\slash: OK\n");
    EXPECT_EQ(run.err, "3 entries: 2 matched, 0 mismatched, 0 errors; 1 missing ignored\n");

    std::filesystem::remove(root / "a.txt");
    std::filesystem::remove(root / "back\\slash");
    const auto none = check("MD5SUMS", {"--ignore-missing"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err,
              "3 entries: 0 matched, 0 mismatched, 0 errors; 3 missing ignored\n"
              "orlinde-cli: " +
                  (fixtures / "MD5SUMS").native() + ": no file was verified\n");
}

// The lists of tests/data/checklists/tree, written by each tool over five files that contain
// their own names, checked against a copy of that tree where one file is missing, one was
// changed, one is a folder now and one file is new.
struct DamagedTree : ::testing::Test {
    test::TemporaryDirectory root;
    void SetUp() override {
        std::filesystem::create_directory(root / "sub");
        for (const char* name :
             {"keep.txt", "changed.txt", "missing.txt", "folder.txt", "sub/deep.txt"}) {
            test::writeFile(root / name, std::string(name));
        }
        std::filesystem::remove(root / "missing.txt");
        test::writeFile(root / "extra.txt", std::string("extra.txt"));
    }
    void damage() {
        test::writeFile(root / "changed.txt", std::string("tampered"));
        std::filesystem::remove(root / "folder.txt");
        std::filesystem::create_directory(root / "folder.txt");
    }
    test::CliRun check(const std::string& list, const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"check", "--root", root.path().native()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back((fixtures / "tree" / list).native());
        return runCliInProcess(arguments);
    }
};

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(DamagedTree, EveryToolsListTellsWhatHappenedToEachFile) {
    struct Case {
        std::string list;
        std::vector<std::string> options;     // what the list needs to be read
        std::vector<std::string> algorithms;  // named on each line where a path has several
        std::string prefix;                   // as the tool wrote the paths
    };
    const std::vector<Case> cases = {
        {"SHA256SUMS", {}, {}, ""},
        {"sha256-tag.txt", {}, {}, ""},
        {"digests.txt", {"-a", "blake3"}, {}, ""},
        {"MD5SUMS", {}, {}, ""},
        {"cksum-sha512.txt", {}, {}, ""},
        {"rhash.sfv", {}, {}, ""},
        {"rhash-bsd.txt", {}, {"MD5", "SHA-256"}, ""},
        {"hashdeep-relative.txt", {}, {"MD5", "SHA-256"}, "./"},
    };
    const std::vector<std::pair<std::string, std::string>> verdicts = {
        {"keep.txt", "OK"},
        {"changed.txt", "FAILED"},
        {"missing.txt", "FAILED (No such file or directory)"},
        {"folder.txt", "FAILED (The selected item is not a regular file.)"},
        {"sub/deep.txt", "OK"},
    };
    // Each scenario: the damage, the options, and what is expected of the run.
    struct Scenario {
        bool damaged;
        std::vector<std::string> options;
        int status;
    };
    const std::vector<Scenario> scenarios = {
        {false, {}, 1},
        {false, {"--ignore-missing"}, 0},
        {false, {"--ignore-missing", "--unlisted"}, 1},
        {true, {}, 1},
        {true, {"--ignore-missing"}, 1},
        {true, {"--unlisted"}, 1},
    };
    for (const Scenario& scenario : scenarios) {
        if (scenario.damaged) {
            damage();
        }
        for (const Case& c : cases) {
            std::vector<std::string> options = c.options;
            options.insert(options.end(), scenario.options.begin(), scenario.options.end());
            std::string trace = c.list;
            for (const std::string& option : options) {
                trace += " " + option;
            }
            SCOPED_TRACE(trace);
            const bool ignoreMissing =
                std::count(options.begin(), options.end(), "--ignore-missing") > 0;
            const bool unlisted = std::count(options.begin(), options.end(), "--unlisted") > 0;

            std::vector<std::string> expected;
            const std::vector<std::string> perPath =
                c.algorithms.empty() ? std::vector<std::string>{""} : c.algorithms;
            const auto entries = static_cast<int>(perPath.size());
            int matched = 0, mismatched = 0, errors = 0, missing = 0;
            for (auto [name, verdict] : verdicts) {
                if (!scenario.damaged && (name == "changed.txt" || name == "folder.txt")) {
                    verdict = "OK";
                }
                if (name == "missing.txt" && ignoreMissing) {
                    missing += entries;
                    continue;
                }
                for (const std::string& algorithm : perPath) {
                    expected.push_back(c.prefix + name +
                                       (algorithm.empty() ? "" : " (" + algorithm + ")") + ": " +
                                       verdict);
                }
                (verdict == "OK" ? matched : verdict == "FAILED" ? mismatched : errors) += entries;
            }
            if (unlisted) {
                expected.push_back("extra.txt: NOT LISTED");
            }
            std::sort(expected.begin(), expected.end());

            const auto run = check(c.list, options);
            EXPECT_EQ(sortedLines(run.out), expected);
            EXPECT_EQ(run.status, scenario.status) << run.err;
            const std::string summary =
                std::to_string(5 * entries) + " entries: " + std::to_string(matched) +
                " matched, " + std::to_string(mismatched) + " mismatched, " +
                std::to_string(errors) + (errors == 1 ? " error" : " errors");
            const std::string firstLine = run.err.substr(0, run.err.find('\n'));
            EXPECT_EQ(firstLine.rfind(summary, 0), 0u) << run.err;
            EXPECT_EQ(firstLine.find("unsupported"), std::string::npos) << run.err;
            EXPECT_EQ(firstLine.find("; " + std::to_string(missing) + " missing ignored") !=
                          std::string::npos,
                      missing > 0)
                << run.err;
            EXPECT_EQ(firstLine.ends_with("; 1 unlisted file"), unlisted) << run.err;
        }
    }
}

// The real program, as a user for whom permissions bind: a folder the unlisted walk cannot
// read is named, and the answer is not whole.
TEST_F(DamagedTree, AFolderTheUnlistedWalkCannotReadIsReported) {
    std::filesystem::create_directory(root / "locked");
    test::writeFile(root / "locked" / "hidden", std::string("hidden"));
    test::writeFile(root / "MD5SUMS", std::string("c9fcf57500dd578d1866e831f8ef7d86  keep.txt\n"));
    std::filesystem::permissions(root.path(), std::filesystem::perms::all);
    std::filesystem::permissions(root / "locked", std::filesystem::perms::none);
    const auto run =
        test::runProgram({ORLINDE_CLI_PATH, "check", "--unlisted", "MD5SUMS"}, root.path(), true);
    std::filesystem::permissions(root / "locked", std::filesystem::perms::owner_all);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "keep.txt: OK\nchanged.txt: NOT LISTED\nextra.txt: NOT LISTED\n"
              "folder.txt: NOT LISTED\nsub/deep.txt: NOT LISTED\n");
    EXPECT_EQ(run.err,
              "orlinde-cli: ./locked: Permission denied\n"
              "1 entry: 1 matched, 0 mismatched, 0 errors; 4 unlisted files\n");
}

// hashdeep writes absolute paths unless run with -l; the root rules refuse them all.
TEST_F(DamagedTree, HashdeepsAbsolutePathsAreRefused) {
    const auto run = check("hashdeep-absolute.txt", {"--unlisted"});
    EXPECT_EQ(run.status, 1);
    const std::string refused =
        ": FAILED (Absolute paths are not allowed in manifest verification.)";
    int failed = 0;
    for (const std::string& line : sortedLines(run.out)) {
        if (line.ends_with(" NOT LISTED")) {
            continue;
        }
        EXPECT_TRUE(line.starts_with("/") && line.ends_with(refused)) << line;
        ++failed;
    }
    EXPECT_EQ(failed, 10);
    EXPECT_NE(run.out.find("extra.txt: NOT LISTED\n"), std::string::npos);
    EXPECT_NE(run.out.find("sub/deep.txt: NOT LISTED\n"), std::string::npos);
    EXPECT_EQ(
        run.err.rfind("10 entries: 0 matched, 0 mismatched, 10 errors; 5 comments/blank lines "
                      "ignored; 5 unlisted files\n",
                      0),
        0u)
        << run.err;
}

// A b3sum line for a file named like a CRC and a tag line of an unknown algorithm are no SFV
// lines: both are unsupported, with warnings that say why.
TEST_F(DamagedTree, LinesThatLookLikeSFVAreReadForWhatTheyAre) {
    const std::string list = (fixtures / "tree" / "not-sfv.txt").native();
    const auto run = check("not-sfv.txt", {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "0 entries: 0 matched, 0 mismatched, 0 errors; 2 unsupported lines\n"
              "  Line 1: a 64-digit digest can be SHA-256 or BLAKE3; choose which the list's "
              "64-digit lines are.\n"
              "  Line 2: CRC32C is not a supported algorithm.\n"
              "  1 line with a 64-digit digest: choose with -a sha256 or -a blake3\n"
              "orlinde-cli: " +
                  list + ": no checksum lines found\n");
}

}  // namespace
}  // namespace orlinde
