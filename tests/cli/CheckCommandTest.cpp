// Lists written by sha256sum, md5sum, sha1sum, b3sum, cksum and rhash (tests/data/checksumlists,
// made by its generate.sh) checked against a folder holding the files they name; each file
// contains exactly its own name.
#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "TemporaryDirectory.h"

namespace orlinde {
namespace {

using test::runCliInProcess;

// Runs the check command and compares its exit status, standard output and standard error with
// exact expectations. Most runs call the command line code in process, while a few start the real
// program where a shell, a stream or another user's permissions matter. Every test gets a new
// fixture object, whose SetUp fills a temporary folder that the test may then damage. Verdict
// lines are expected on standard output, summaries and messages on standard error. Status 0 stands
// for success, 1 for a list that was read but did not verify in full, and 2 for a run that was
// refused or could not read or write something it needs.
const std::filesystem::path fixtures =
    std::filesystem::path(ORLINDE_TEST_DATA_DIR) / "checksumlists";

// The folder most tests here start from. It is built anew for each test, so a test can overwrite
// or delete files without putting them back.
struct CheckCommand : ::testing::Test {
    test::TemporaryDirectory root;
    void SetUp() override {
        // The names probe the list formats: a blank, a backslash, line break characters, UTF-8,
        // text that looks like the "(name) = digest" form, and a leading blank. The UTF-8 name is
        // cut into pieces because a hex escape takes in every hex digit after it, so "\xb6"
        // followed directly by "d" would be read as one escape.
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
    // Puts the extra options after the fixture's own --root and before the list. A second --root
    // in them therefore comes later on the command line, and ListsThatCannotBeUsed counts on the
    // later one being used.
    test::CliRun check(const std::string& list, std::vector<std::string> extra = {}) {
        // The lists lie in the fixtures folder, away from the files they name, so the root must be
        // given. Tests that write their list into the root leave the option out, and the list's
        // own folder is the root.
        std::vector<std::string> arguments = {"check", "--root", root.path().native()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back((fixtures / list).native());
        return runCliInProcess(arguments);
    }
};

// Runs one list after another through the same expectations: status 0, a summary with every entry
// matched, and one verdict line per entry.
TEST_F(CheckCommand, ListsWrittenByOtherToolsVerify) {
    struct Case {
        std::string list;
        int entries;
        // Text expected between "0 errors" and the line break. It is empty for the lists in this
        // table, so a warning or an ignored line in one of them would fail the comparison.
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
        // The whole of standard error is compared, not just its start. For 8 entries it must be "8
        // entries: 8 matched, 0 mismatched, 0 errors" and a line break, with nothing before or
        // after it.
        EXPECT_EQ(run.err,
                  n + " entries: " + n + " matched, 0 mismatched, 0 errors" + c.summaryTail + "\n")
            << c.list;
        // Counting line breaks counts verdicts only because a break inside a name is printed
        // escaped. SHA256SUMS covers the file "line\nfeed" and must still give 8 lines for its 8
        // entries.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), c.entries) << c.list;
    }
    // Kept out of the table because this list also has comment or blank lines, which the summary
    // counts. The test checks that they are mentioned but leaves their number open.
    const auto sfv = check("checksums.sfv");
    EXPECT_EQ(sfv.status, 0) << sfv.out << sfv.err;
    // A search from the end limited to position 0 can only match at the start, so a result of 0
    // means that the text begins with this prefix.
    EXPECT_EQ(sfv.err.rfind("3 entries: 3 matched, 0 mismatched, 0 errors; ", 0), 0u) << sfv.err;
    EXPECT_NE(sfv.err.find(" comments/blank lines ignored\n"), std::string::npos) << sfv.err;
}

// Only a line break makes a printed name escaped; a backslash alone stays as it is.
TEST_F(CheckCommand, NamesArePrintedAsCoreutilsEscapesThem) {
    const auto run = check("SHA256SUMS");
    // In these literals "\\n" is a backslash and the letter n, so the expected text is \line\nfeed
    // on one line. The added backslash in front tells a reader that the name is escaped.
    for (const char* line :
         {"a.txt: OK\n", "sp ace.bin: OK\n", "back\\slash: OK\n", "\\line\\nfeed: OK\n",
          "\\car\\rret: OK\n", "(paren) = x: OK\n", " lead: OK\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

// A changed file and a missing one both give status 1 but are counted apart: the first is a
// mismatch, the second an error.
TEST_F(CheckCommand, TamperedAndMissingFilesFail) {
    test::writeFile(root / "a.txt", std::string("tampered"));
    std::filesystem::remove(root / "sp ace.bin");
    const auto run = check("MD5SUMS");
    EXPECT_EQ(run.status, 1);
    // The verdicts come in the order of the list. A file that cannot be opened carries its reason
    // in brackets, while a wrong digest is plain FAILED.
    EXPECT_EQ(run.out,
              "a.txt: FAILED\n"
              "sp ace.bin: FAILED (No such file or directory)\n"
              "back\\slash: OK\n");
    // Every entry falls under one count, here 1 + 1 + 1 = 3. A single error is written "1 error",
    // without the plural.
    EXPECT_EQ(run.err, "3 entries: 1 matched, 1 mismatched, 1 error\n");
    // --quiet drops the OK lines but must leave the status as it was.
    const auto quiet = check("MD5SUMS", {"--quiet"});
    EXPECT_EQ(quiet.out.find("OK"), std::string::npos);
    EXPECT_EQ(quiet.status, 1);
}

// How many files are verified at once changes nothing that is printed.
TEST_F(CheckCommand, OutputDoesNotDependOnTheJobs) {
    // With one file changed and one removed, the output holds matches, a mismatch and an error, so
    // a difference in the order or the counts of any of them would show.
    test::writeFile(root / "a.txt", std::string("tampered"));
    std::filesystem::remove(root / "car\rret");
    // The run with one job is the reference for the others. The checks right after it make sure
    // that it really reports the damage, as two equally empty outputs would also compare equal.
    const auto serial = check("SHA256SUMS", {"--jobs", "1"});
    EXPECT_EQ(serial.status, 1);
    EXPECT_NE(serial.out.find("a.txt: FAILED\n"), std::string::npos) << serial.out;
    // 64 is the highest number accepted and far more than the 8 entries of the list, so most jobs
    // have nothing to do in that run.
    for (const char* jobs : {"2", "8", "64"}) {
        const auto several = check("SHA256SUMS", {"--jobs", jobs});
        EXPECT_EQ(several.status, serial.status) << jobs;
        EXPECT_EQ(several.out, serial.out) << jobs;
        EXPECT_EQ(several.err, serial.err) << jobs;
    }
    // Without --jobs the program picks the number itself, and the output must still be the same.
    const auto decided = check("SHA256SUMS");
    EXPECT_EQ(decided.out, serial.out);
    EXPECT_EQ(decided.err, serial.err);

    // 0 and 65 lie just outside the range, and "3x" begins with a valid number but does not end
    // there. The empty standard output shows that the option is refused before any file is
    // verified.
    for (const char* bad : {"0", "65", "-1", "two", "", "3x"}) {
        const auto refused = check("SHA256SUMS", {"--jobs", bad});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_EQ(refused.out, "") << bad;
        EXPECT_NE(refused.err.find("--jobs takes a number from 1 to 64"), std::string::npos)
            << bad << ": " << refused.err;
    }
}

// A single byte \xE9 or \xEF followed by ASCII is not valid UTF-8. Such names must still lead to
// the right file and come out byte for byte, neither replaced nor escaped.
TEST_F(CheckCommand, NamesThatAreNotUTF8ArePrintedAsTheirBytes) {
    // As a Latin-1 system names its files; digests by sha256sum and rhash.
    test::writeFile(root / "caf\xE9.txt", std::string("caf\xE9.txt"));
    test::writeFile(root / "na\xEFve", std::string("na\xEFve"));
    // One list mixes three line forms: digest first, algorithm tag first, and name followed by a
    // CRC-32. The second and third lines name the same file.
    const std::string list =
        "9c03503956b369f401b4a5f452dcc33b16c922f1dbe2bcf59be76db7c58daefc  caf\xE9.txt\n"
        "SHA256 (na\xEFve) = c17ee4fed1696d6579ef0c5ab17d57191d6cac4d3ee65975468cdb9691b57810\n"
        "na\xEFve 85B9726D\n";
    test::writeFile(root / "SHA256SUMS", list);
    const auto run = runCliInProcess({"check", (root / "SHA256SUMS").native()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The file listed twice gets its algorithm in brackets so that its two lines can be told
    // apart, while the other name stays bare. The summary counts entries, not files, hence 3 for
    // two files.
    EXPECT_EQ(run.out, "caf\xE9.txt: OK\nna\xEFve (SHA-256): OK\nna\xEFve (CRC-32): OK\n");
    EXPECT_EQ(run.err, "3 entries: 3 matched, 0 mismatched, 0 errors\n");
}

// Separates two kinds of failure. A list that was read but holds no checksum gives status 1; a
// list, root or option that cannot be used at all gives 2.
TEST_F(CheckCommand, ListsThatCannotBeUsed) {
    test::writeFile(root / "nothing.sha256",
                    std::string("# only a comment\nnot a checksum line\n"));
    const std::string nothing = (root / "nothing.sha256").native();
    const auto empty = runCliInProcess({"check", nothing});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "");
    // The order is fixed: the summary, then the unsupported lines, then the reason why the run
    // fails although no entry did.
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

    // This --root follows the one check() adds, and the message must name this one. It points to a
    // file, not a folder.
    const auto badRoot = check("MD5SUMS", {"--root", (root / "a.txt").native()});
    EXPECT_EQ(badRoot.status, 2);
    EXPECT_EQ(badRoot.err, "orlinde-cli: " + (root / "a.txt").native() +
                               ": The selected manifest root is not an accessible directory.\n");

    // A folder given in place of the list exists and can be opened, so it needs a message of its
    // own rather than the "No such file" of the case before.
    const auto folderAsList = runCliInProcess({"check", root.path().native()});
    EXPECT_EQ(folderAsList.status, 2);
    EXPECT_EQ(folderAsList.err, "orlinde-cli: " + root.path().native() +
                                    ": The selected checksum item is not a regular file.\n");

    // Only the start of the message is compared, so the text after the unknown name may change
    // without breaking this test.
    const auto badChoice = check("b3sums.txt", {"-a", "sha3"});
    EXPECT_EQ(badChoice.status, 2);
    EXPECT_EQ(badChoice.err.rfind("orlinde-cli: unknown algorithm 'sha3'", 0), 0u) << badChoice.err;
}

// One entry is "1 entry"; a path listed for several algorithms names the algorithm.
TEST_F(CheckCommand, OnePathUnderSeveralAlgorithmsNamesEach) {
    // The third line has a well-formed tag but an algorithm that is not supported. It becomes no
    // entry, so the summary says 2 entries, and it shows up only as an unsupported line.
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

    // A name followed by eight hex digits is read as a CRC-32 line. The digest does not belong to
    // the file, so the count is one mismatch under the singular "1 entry".
    test::writeFile(root / "one", "a.txt 12345678\n");
    const auto one = runCliInProcess({"check", (root / "one").native()});
    EXPECT_EQ(one.err, "1 entry: 0 matched, 1 mismatched, 0 errors\n");
}

// b3sum writes no algorithm into its lines: a list under a name without a hint needs -a.
TEST_F(CheckCommand, TheAlgorithmOf64DigitLinesCanBeChosen) {
    // The same bytes verify without -a under the name b3sums.txt in the first test. Copying them
    // to "list" takes away the name and nothing else.
    std::filesystem::copy_file(fixtures / "b3sums.txt", root / "list");
    const std::string list = (root / "list").native();
    const auto unchosen = runCliInProcess({"check", list});
    EXPECT_EQ(unchosen.status, 1);
    EXPECT_EQ(unchosen.out, "");
    // Each line gets its own message, and the hint that follows sums them up with the options to
    // use. As none of the 5 lines became an entry, the run ends like one on an empty list.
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
    // A wrong choice cannot be noticed from the lines, since both algorithms write 64 digits. It
    // ends in five mismatches and not in a refusal. The call also covers the long form of the
    // option and another spelling of the algorithm.
    const auto sha256 = runCliInProcess({"check", "--algorithm=SHA-256", list});
    EXPECT_EQ(sha256.status, 1);
    EXPECT_EQ(sha256.err, "5 entries: 0 matched, 5 mismatched, 0 errors\n");
}

// MD5SUMS names three of the eight files in the root. The other five, extra.txt and sub/more make
// the 7 unlisted files, and they alone turn the status to 1.
TEST_F(CheckCommand, FilesTheListDoesNotNameAreUnlisted) {
    test::writeFile(root / "extra.txt", std::string("extra"));
    std::filesystem::create_directory(root / "sub");
    test::writeFile(root / "sub" / "more", std::string("more"));
    // --quiet hides the OK lines but not the unlisted files, so the output below is the complete
    // list of them.
    const auto run = check("MD5SUMS", {"--unlisted", "--quiet"});
    EXPECT_EQ(run.status, 1);
    // The order follows the real names, not the printed ones. The printed \line\nfeed starts with
    // a backslash, which sorts before "e", yet it stands after extra.txt because the name itself
    // starts with "l". Files in subfolders are given with their path from the root.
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
    // The folder still has a file in it, and remove() takes away only files and empty folders, so
    // remove_all() is needed here.
    std::filesystem::remove_all(root / "sub");
    std::filesystem::copy_file(fixtures / "MD5SUMS", root / "MD5SUMS");
    // Without --root the list's own folder is searched. It now holds the three listed files and
    // MD5SUMS, and status 0 without any unlisted count shows that the list is left out.
    const auto clean = runCliInProcess({"check", "--unlisted", (root / "MD5SUMS").native()});
    EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
    EXPECT_EQ(clean.err, "3 entries: 3 matched, 0 mismatched, 0 errors\n");
}

// A small run: a match, a mismatch, a missing file, an entry for a folder and an unlisted
// file, in the report's two formats.
struct ReportRun : ::testing::Test {
    // The root is a subfolder, so a report written directly into this folder lies outside it and
    // does not turn up among the unlisted files.
    test::TemporaryDirectory folder;
    // Built from folder, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    std::filesystem::path root = folder / "root";
    void SetUp() override {
        std::filesystem::create_directory(root);
        test::writeFile(root / "a.txt", std::string("a.txt"));
        // The quotes in the name make both formats escape it, and the content differs from what
        // the list expects, which gives the mismatch.
        test::writeFile(root / "b \"q\".txt", std::string("changed"));
        test::writeFile(root / "new.txt", std::string("new"));
        std::filesystem::create_directory(root / "dir");
        test::writeFile(root / "MD5SUMS",
                        "a5e54d1fd7bb69a228ef0dcd2431367e  a.txt\n"
                        "ce506ace22f28ac2bc4f933d4cf989fd  b \"q\".txt\n"
                        "9dd4e461268c8034f5c8564e155c67a6  gone.txt\n"
                        "9dd4e461268c8034f5c8564e155c67a6  dir\n");
    }
    // The options are the same for every report, and the ending of the path decides the format.
    test::CliRun check(const std::filesystem::path& report) {
        return runCliInProcess(
            {"check", "--unlisted", "--report", report.native(), (root / "MD5SUMS").native()});
    }
};

// Writes the same run once as CSV and once as JSON and compares the files whole, so the order of
// the fields, the escaping and the line breaks are fixed too.
TEST_F(ReportRun, TheReportHoldsEveryEntryAndTheUnlistedFiles) {
    const auto csv = check(folder / "report.csv");
    EXPECT_EQ(csv.status, 1);
    // The actual digest is filled in for a mismatch only; a match leaves it empty, as do files
    // that could not be read. Quotes are doubled, so b "q".txt becomes "b ""q"".txt". An unlisted
    // file has no line in the list, and its row starts with an empty field.
    EXPECT_EQ(test::readFile(folder / "report.csv"),
              "line,path,algorithm,expected,actual,state,message\n"
              "1,\"a.txt\",\"MD5\",\"a5e54d1fd7bb69a228ef0dcd2431367e\",\"\",\"match\",\"\"\n"
              "2,\"b \"\"q\"\".txt\",\"MD5\",\"ce506ace22f28ac2bc4f933d4cf989fd\","
              "\"8977dfac2f8e04cb96e66882235f5aba\",\"mismatch\",\"\"\n"
              "3,\"gone.txt\",\"MD5\",\"9dd4e461268c8034f5c8564e155c67a6\",\"\",\"missing\","
              "\"No such file or directory\"\n"
              "4,\"dir\",\"MD5\",\"9dd4e461268c8034f5c8564e155c67a6\",\"\",\"failed\","
              "\"The selected item is not a regular file.\"\n"
              ",\"new.txt\",\"\",\"\",\"\",\"unlisted\",\"\"\n");

    // The ending is in capitals to show that its case does not matter. The report is an addition,
    // so standard output must be the same as in the CSV run.
    const auto json = check(folder / "report.JSON");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, csv.out);
    // Line numbers are JSON numbers and everything else is text. Unlisted files have an array of
    // their own here, where the CSV marks them by their state.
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
              "}\n");
}

// Tries three places where no report can be created: below a plain file, in a folder that does not
// exist, and at a path already taken by a folder.
TEST_F(ReportRun, AReportThatCannotBeWrittenLeavesNothing) {
    test::writeFile(folder / "plain", std::string("plain"));
    std::filesystem::create_directory(folder / "taken.csv");
    for (const std::filesystem::path& report :
         {folder / "plain" / "report.csv", folder / "no such folder" / "report.json",
          folder / "taken.csv"}) {
        const auto run = check(report);
        // The mismatch and the errors alone would give 1, but the report that could not be written
        // raises the status to 2.
        EXPECT_EQ(run.status, 2) << report;
        const std::string tail = "orlinde-cli: " + report.native() + ": ";
        EXPECT_NE(run.err.find(tail), std::string::npos) << run.err;
        // The first line of standard error is still the complete summary, so the verification is
        // carried through and its result shown despite the failure. The 2 errors are the missing
        // file and the entry for a folder.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
                  "4 entries: 1 matched, 1 mismatched, 2 errors; 1 unlisted file\n");
    }
    // Collects what the failed runs left behind. A report written halfway or a temporary file
    // beside it would appear as an extra name.
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
        left.push_back(item.path().filename().native());
    }
    // A directory iterator gives its items in no fixed order, so they are sorted before the
    // comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"plain", "root", "taken.csv"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "taken.csv"));

    // An unknown ending is found before anything is verified, as the empty standard output shows,
    // in contrast to the three cases above.
    const auto unknown = check(folder / "report.txt");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "orlinde-cli: check: the report's name must end in .csv or .json\n");
}

// An ignored file gets no verdict line and counts as no error, but stays in the total: 3 entries
// are 2 matched and 1 ignored.
TEST_F(CheckCommand, MissingFilesCanBeIgnored) {
    std::filesystem::remove(root / "sp ace.bin");
    const auto run = check("MD5SUMS", {"--ignore-missing"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "a.txt: OK\nback\\slash: OK\n");
    EXPECT_EQ(run.err, "3 entries: 2 matched, 0 mismatched, 0 errors; 1 missing ignored\n");

    // With every listed file gone there is no error left to count. The run must fail all the same,
    // or a check in the wrong folder would pass.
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

// The lists of tests/data/checksumlists/tree, written by each tool over five files that contain
// their own names, checked against a copy of that tree where one file is missing, one was
// changed, one is a folder now and one file is new.
struct DamagedTree : ::testing::Test {
    test::TemporaryDirectory root;
    // Leaves the tree with missing.txt gone and extra.txt added but the other files intact. The
    // remaining changes wait in damage(), so a test can look at both states.
    void SetUp() override {
        std::filesystem::create_directory(root / "sub");
        for (const char* name :
             {"keep.txt", "changed.txt", "missing.txt", "folder.txt", "sub/deep.txt"}) {
            test::writeFile(root / name, std::string(name));
        }
        std::filesystem::remove(root / "missing.txt");
        test::writeFile(root / "extra.txt", std::string("extra.txt"));
    }
    // Can be called repeatedly, as the scenarios below do: on a later call remove() takes away the
    // empty folder made by the one before. The removal has to come first because
    // create_directory() cannot replace a file.
    void damage() {
        test::writeFile(root / "changed.txt", std::string("tampered"));
        std::filesystem::remove(root / "folder.txt");
        std::filesystem::create_directory(root / "folder.txt");
    }
    // Like the check() of CheckCommand, but for the lists under tree, with the options of each
    // case set between the root and the list.
    test::CliRun check(const std::string& list, const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"check", "--root", root.path().native()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back((fixtures / "tree" / list).native());
        return runCliInProcess(arguments);
    }
};

// Makes outputs comparable whatever order a tool wrote its entries in: "b\na\n" gives "a" and "b".
// Expects the last line to end in a line break too, since each search starts behind the break
// found before it. Empty text gives no lines.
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

// Runs each of the 8 lists through each of the 6 scenarios, 48 runs in all. The expected lines and
// counts are worked out from the options and the verdict table instead of being written down for
// each run.
TEST_F(DamagedTree, EveryToolsListTellsWhatHappenedToEachFile) {
    struct Case {
        std::string list;
        std::vector<std::string> options;     // what the list needs to be read
        std::vector<std::string> algorithms;  // named on each line where a path has several
        std::string prefix;                   // as the tool wrote the paths
    };
    // digests.txt has to be told its algorithm because neither its name nor its 64-digit lines
    // give it. The last two lists carry two digests for each path and thus produce two entries per
    // file.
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
    // The verdicts after damage(). For the intact tree the loop below turns two of them back into
    // OK.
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
    // The intact scenarios must come first, as nothing undoes damage(). In the intact tree
    // missing.txt alone causes the first status 1, ignoring it gives 0, and asking for unlisted
    // files brings back 1 because of extra.txt.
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
            // A list with one digest per path gets a single empty algorithm, so the loop below
            // still runs once and adds no bracket to the line.
            const std::vector<std::string> perPath =
                c.algorithms.empty() ? std::vector<std::string>{""} : c.algorithms;
            const auto entries = static_cast<int>(perPath.size());
            // Each path adds its number of entries to one of these. Plain FAILED is a mismatch,
            // and FAILED with a reason is an error. In the damaged tree with two algorithms and no
            // option to ignore, that is 4 matched, 2 mismatched and 4 errors, together 10.
            int matched = 0, mismatched = 0, errors = 0, missing = 0;
            // Taken by value, so that the verdict can be changed for this run without touching the
            // table.
            for (auto [name, verdict] : verdicts) {
                if (!scenario.damaged && (name == "changed.txt" || name == "folder.txt")) {
                    verdict = "OK";
                }
                // An ignored file prints nothing, so it is counted and skipped before any expected
                // line is made for it.
                if (name == "missing.txt" && ignoreMissing) {
                    missing += entries;
                    continue;
                }
                for (const std::string& algorithm : perPath) {
                    // With the prefix "./" and two algorithms, keep.txt gives "./keep.txt (MD5):
                    // OK" and "./keep.txt (SHA-256): OK".
                    expected.push_back(c.prefix + name +
                                       (algorithm.empty() ? "" : " (" + algorithm + ")") + ": " +
                                       verdict);
                }
                (verdict == "OK" ? matched : verdict == "FAILED" ? mismatched : errors) += entries;
            }
            // This path comes from walking the folder and not from the list, so it has neither the
            // prefix nor an algorithm, and it appears once even where files have two entries.
            if (unlisted) {
                expected.push_back("extra.txt: NOT LISTED");
            }
            std::sort(expected.begin(), expected.end());

            const auto run = check(c.list, options);
            EXPECT_EQ(sortedLines(run.out), expected);
            EXPECT_EQ(run.status, scenario.status) << run.err;
            // Five paths are in every list, so the total is 5 or 10. Ignored files remain part of
            // it, which means that the three counts may add up to less.
            const std::string summary =
                std::to_string(5 * entries) + " entries: " + std::to_string(matched) +
                " matched, " + std::to_string(mismatched) + " mismatched, " +
                std::to_string(errors) + (errors == 1 ? " error" : " errors");
            const std::string firstLine = run.err.substr(0, run.err.find('\n'));
            // Only the beginning is compared, because some lists add counts of ignored comment
            // lines that differ from tool to tool.
            EXPECT_EQ(firstLine.rfind(summary, 0), 0u) << run.err;
            EXPECT_EQ(firstLine.find("unsupported"), std::string::npos) << run.err;
            // Checks both directions at once: the phrase must be there with the right number when
            // files were ignored, and absent when none were.
            EXPECT_EQ(firstLine.find("; " + std::to_string(missing) + " missing ignored") !=
                          std::string::npos,
                      missing > 0)
                << run.err;
            // The unlisted count has to be the last part of the line, and it is 1 in both states
            // of the tree, for extra.txt.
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
    // The program runs as a different user here, who needs access to the root itself. Only the
    // locked folder is meant to stop the walk.
    std::filesystem::permissions(root.path(), std::filesystem::perms::all);
    std::filesystem::permissions(root / "locked", std::filesystem::perms::none);
    const auto run =
        test::runProgram({ORLINDE_CLI_PATH, "check", "--unlisted", "MD5SUMS"}, root.path(), true);
    // Opened again as soon as the program has ended, so that the folder and the file in it can be
    // reached and removed afterwards.
    std::filesystem::permissions(root / "locked", std::filesystem::perms::owner_all);
    EXPECT_EQ(run.status, 1);
    // The walk goes on past the locked folder and still reports what lies after it, such as
    // sub/deep.txt. The file inside locked is not mentioned because its name could not be read.
    EXPECT_EQ(run.out,
              "keep.txt: OK\nchanged.txt: NOT LISTED\nextra.txt: NOT LISTED\n"
              "folder.txt: NOT LISTED\nsub/deep.txt: NOT LISTED\n");
    // The list was given as a bare name, so the root is the current folder and the path starts
    // with "./". The message about the folder comes before the summary.
    EXPECT_EQ(run.err,
              "orlinde-cli: ./locked: Permission denied\n"
              "1 entry: 1 matched, 0 mismatched, 0 errors; 4 unlisted files\n");
}

// hashdeep writes absolute paths unless run with -l; the root rules refuse them all, unless
// --absolute accepts those inside the root.
TEST_F(DamagedTree, HashdeepsAbsolutePathsAreRefusedUnlessAccepted) {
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
    // Five files with two digests each make 10 entries, and every one of them is refused, whether
    // or not the file exists.
    EXPECT_EQ(failed, 10);
    EXPECT_NE(run.out.find("extra.txt: NOT LISTED\n"), std::string::npos);
    EXPECT_NE(run.out.find("sub/deep.txt: NOT LISTED\n"), std::string::npos);
    // A refused path does not count as naming a file. All five files in the tree are therefore
    // unlisted: the four that the list means and extra.txt.
    EXPECT_EQ(
        run.err.rfind("10 entries: 0 matched, 0 mismatched, 10 errors; 5 comments/blank lines "
                      "ignored; 5 unlisted files\n",
                      0),
        0u)
        << run.err;

    // The same list, as hashdeep would have written it for this folder, with --absolute.
    std::string list = test::readFile(fixtures / "tree" / "hashdeep-absolute.txt");
    // The folder hashdeep was run in, as it stands in the recorded list. It must agree with the
    // fixture, or nothing is replaced and the entries do not point into the root.
    const std::string walked = "/tmp/tmp.9HxvhwnDyx/tree";
    // The search goes on one character after the last hit, so the place just replaced is not
    // matched again.
    for (std::size_t at = list.find(walked); at != std::string::npos;
         at = list.find(walked, at + 1)) {
        list.replace(at, walked.size(), root.path().native());
    }
    test::writeFile(root / "list.hashdeep", list);
    const auto accepted =
        runCliInProcess({"check", "--absolute", "--unlisted", (root / "list.hashdeep").native()});
    EXPECT_EQ(accepted.status, 1);
    EXPECT_NE(accepted.out.find((root / "keep.txt").native() + " (MD5): OK\n"), std::string::npos)
        << accepted.out;
    EXPECT_NE(accepted.out.find((root / "sub" / "deep.txt").native() + " (SHA-256): OK\n"),
              std::string::npos)
        << accepted.out;
    // Four of the five files are there and unchanged, as damage() is not called: 4 x 2 = 8
    // matched, and missing.txt gives the 2 errors. The list lies in the root too, but extra.txt is
    // the only unlisted file.
    EXPECT_EQ(accepted.err,
              "10 entries: 8 matched, 0 mismatched, 2 errors; 5 comments/blank lines ignored; 1 "
              "unlisted file\n");
    EXPECT_NE(accepted.out.find("extra.txt: NOT LISTED\n"), std::string::npos);
}

// A b3sum line for a file named like a CRC and a tag line of an unknown algorithm are no SFV
// lines: both are unsupported, with warnings that say why.
TEST_F(DamagedTree, LinesThatLookLikeSFVAreReadForWhatTheyAre) {
    const std::string list = (fixtures / "tree" / "not-sfv.txt").native();
    const auto run = check("not-sfv.txt", {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Both lines count as unsupported, but the hint about -a speaks of 1 line, since choosing an
    // algorithm would help only the one with 64 digits.
    EXPECT_EQ(run.err,
              "0 entries: 0 matched, 0 mismatched, 0 errors; 2 unsupported lines\n"
              "  Line 1: a 64-digit digest can be SHA-256 or BLAKE3; choose which the list's "
              "64-digit lines are.\n"
              "  Line 2: CRC32C is not a supported algorithm.\n"
              "  1 line with a 64-digit digest: choose with -a sha256 or -a blake3\n"
              "orlinde-cli: " +
                  list + ": no checksum lines found\n");
}

// The options scripts use, against what coreutils' sha256sum -c and md5sum -c do with the same
// lists in the same folder: the exit status, and the verdict lines where the two print the same
// form (a file that cannot be read is "FAILED open or read" there and "FAILED (reason)" here,
// so a FAILED line is compared up to its reason).
struct AgainstCoreutils : ::testing::Test {
    test::TemporaryDirectory folder;
    void SetUp() override {
        for (const char* name : {"a", "b", "c d"}) {
            // Here the content is the name with a line break, unlike in the other fixtures. The
            // digests are computed when the test runs, so nothing has to be updated if the
            // contents change.
            test::writeFile(folder / name, std::string(name) + "\n");
        }
        // Needs bash and the coreutils programs on the machine. A failing command is reported with
        // its text, but the assertion returns from this lambda only, so SetUp goes on with the
        // next command.
        const auto shell = [&](const std::string& command) {
            const auto run = test::runProgram({"bash", "-c", command}, folder.path());
            ASSERT_EQ(run.status, 0) << command << run.err;
        };
        // Named so that the 64-digit digests are SHA-256 to Orlinde too.
        shell("sha256sum a b 'c d' > SHA256SUMS");
        // Sets the first digit of the digest of a to 0 to make it wrong, which works as long as
        // the true digest does not start with 0. The same holds for b in bad.md5.
        shell("(sha256sum b; sha256sum a | sed 's/^./0/') > bad.sha256");
        shell("(cat SHA256SUMS; echo 'not a checksum line'; echo 'nor this') > junk.sha256");
        // Takes the 64 digits of a real digest and puts a name behind them that does not exist.
        // This gives a well-formed entry whose file is missing.
        shell("(sha256sum a; echo \"$(sha256sum b | cut -c1-64)  gone\") > missing.sha256");
        // Writes a single line break, so the list is one blank line and not a file of length zero.
        shell("echo > empty.sha256");
        shell("echo \"$(sha256sum a | cut -c1-64)  gone\" > gone.sha256");
        shell(
            "(echo '-----BEGIN PGP SIGNED MESSAGE-----'; echo 'Hash: SHA256'; echo; "
            "cat SHA256SUMS; echo '-----BEGIN PGP SIGNATURE-----'; echo; "
            "echo 'iHUEARYIAB0WIQQ4YhZ1nxTTbLT0HHvbeAGhHh8h'; echo '=Ab0c'; "
            "echo '-----END PGP SIGNATURE-----') > signed.sha256");
        shell("md5sum a b > MD5SUMS");
        shell("(md5sum a; md5sum b | sed 's/^./0/') > bad.md5");
    }
    // A FAILED line up to its reason.
    static std::string verdicts(const std::string& out) {
        std::string kept;
        std::size_t start = 0;
        while (start < out.size()) {
            std::size_t end = out.find('\n', start);
            // Copes with a last line that has no line break, and the text kept gets one in any
            // case.
            end = end == std::string::npos ? out.size() : end;
            std::string line = out.substr(start, end - start);
            // Turns "gone: FAILED open or read" and "gone: FAILED (No such file or directory)"
            // both into "gone: FAILED". A plain FAILED and an OK line match neither pattern and
            // stay as they are.
            for (const char* reason : {": FAILED open or read", ": FAILED ("}) {
                if (const std::size_t at = line.find(reason); at != std::string::npos) {
                    line = line.substr(0, at) + ": FAILED";
                }
            }
            kept += line + "\n";
            start = end + 1;
        }
        return kept;
    }
};

TEST_F(AgainstCoreutils, ScriptsSeeWhatSha256sumAndMd5sumShow) {
    struct Case {
        // Two statuses are kept because the programs are not expected to agree everywhere: a list
        // that does not exist is 1 for the peer and 2 here.
        std::string command;  // {check} is the checker; {sha256} and {md5} the peers
        int peerStatus;
        int status;             // Orlinde's: 2 where a list could not be read at all
        bool quietErr = false;  // standard error stays empty for both
    };
    // Each command runs twice in the same folder, once for the peer and once for Orlinde, so those
    // that make a FIFO remove the old one first. The writer is put in the background because
    // opening a FIFO waits for the other end.
    const std::vector<Case> cases = {
        {"{sha256} SHA256SUMS", 0, 0},
        {"{sha256} bad.sha256", 1, 1},
        {"{sha256} --status SHA256SUMS", 0, 0, true},
        {"{sha256} --status bad.sha256", 1, 1, true},
        {"{sha256} --status junk.sha256", 0, 0, true},
        {"{sha256} --status --strict junk.sha256", 1, 1, true},
        {"{sha256} --strict junk.sha256", 1, 1},
        {"{sha256} --strict SHA256SUMS", 0, 0},
        {"{sha256} --warn junk.sha256", 0, 0},
        {"{sha256} --status empty.sha256", 1, 1},
        {"{sha256} --status no-such-list", 1, 2},
        {"{sha256} missing.sha256", 1, 1},
        {"{sha256} --ignore-missing missing.sha256", 0, 0},
        {"{sha256} --status --ignore-missing missing.sha256", 0, 0, true},
        {"{sha256} --status --ignore-missing gone.sha256", 1, 1, true},
        {"{sha256} --ignore-missing gone.sha256", 1, 1},
        // The armour is no unsupported line here, so --strict does not fail the run.
        {"{sha256} signed.sha256", 0, 0},
        {"{sha256} --strict signed.sha256", 1, 0},
        {"{sha256} SHA256SUMS bad.sha256", 1, 1},
        {"{sha256} bad.sha256 SHA256SUMS", 1, 1},
        {"{sha256} SHA256SUMS SHA256SUMS", 0, 0},
        {"{sha256} --status SHA256SUMS bad.sha256", 1, 1, true},
        {"{sha256} SHA256SUMS no-such-list SHA256SUMS", 1, 2},
        {"{sha256} --quiet bad.sha256 SHA256SUMS", 1, 1},
        {"{sha256} -w --strict junk.sha256", 1, 1},
        {"{md5} MD5SUMS", 0, 0},
        {"{md5} --status bad.md5", 1, 1, true},
        {"{md5} - < MD5SUMS", 0, 0},
        {"cat bad.md5 | {md5} -", 1, 1},
        {"{md5} --status - < bad.md5", 1, 1, true},
        {"{md5} <(cat MD5SUMS)", 0, 0},
        {"{md5} <(cat bad.md5) MD5SUMS", 1, 1},
        {"rm -f fifo; mkfifo fifo; (sleep 0.2; cat MD5SUMS > fifo) & {md5} fifo", 0, 0},
        {"rm -f fifo; mkfifo fifo; (cat bad.md5 > fifo) & {md5} --status fifo", 1, 1, true},
        // A FIFO is a stream wherever it lies: its paths are taken from the current folder.
        {"rm -rf q; mkdir q; mkfifo q/fifo; (cat MD5SUMS > q/fifo) & {md5} q/fifo", 0, 0},
    };
    // The path is put in quotes because the command goes through a shell, where a blank in the
    // path would split it.
    const std::string orlinde = std::string("'") + ORLINDE_CLI_PATH + "' check";
    const auto commandFor = [](std::string command, const std::string& sha256,
                               const std::string& md5) {
        // Replaces the first place where each mark occurs, so a command can use each of them once.
        for (const auto& [mark, tool] :
             {std::pair{std::string("{sha256}"), sha256}, std::pair{std::string("{md5}"), md5}}) {
            if (const std::size_t at = command.find(mark); at != std::string::npos) {
                command.replace(at, mark.size(), tool);
            }
        }
        return command;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto peer = test::runProgram(
            {"bash", "-c", commandFor(c.command, "sha256sum -c", "md5sum -c")}, folder.path());
        const auto ours = test::runProgram({"bash", "-c", commandFor(c.command, orlinde, orlinde)},
                                           folder.path());
        // The peer is held to its expected status as well. If another version of it behaves
        // differently, the failure shows there and is not taken for one of Orlinde's.
        EXPECT_EQ(peer.status, c.peerStatus) << peer.out << peer.err;
        EXPECT_EQ(ours.status, c.status) << ours.out << ours.err;
        // Compared in order and across all lists of the command, after both sides have been cut to
        // the part they share.
        EXPECT_EQ(verdicts(ours.out), verdicts(peer.out)) << ours.err;
        if (c.quietErr) {
            EXPECT_EQ(peer.err, "");
            EXPECT_EQ(ours.err, "");
        } else if (peer.status != 0) {
            // The wording is left open, but where the peer fails Orlinde has to print something.
            // This includes the strict run on the signed list, where Orlinde itself ends with 0.
            EXPECT_NE(ours.err, "");
        }
        // --warn names each line that is no checksum line, with the list, as the peer does.
        if (c.command.find("-w") != std::string::npos) {
            for (const char* line : {"4", "5"}) {
                EXPECT_NE(peer.err.find(std::string("junk.sha256: ") + line + ": "),
                          std::string::npos)
                    << peer.err;
                EXPECT_NE(ours.err.find(std::string("orlinde-cli: junk.sha256: Line ") + line +
                                        ": unsupported checksum format.\n"),
                          std::string::npos)
                    << ours.err;
            }
        }
    }
}

// MD5 of the contents the fixtures write.
const std::string md5OfA = "a5e54d1fd7bb69a228ef0dcd2431367e";       // "a.txt"
const std::string md5OfB = "92eb5ffee6ae2fec3ad71c777531578f";       // "b"
const std::string md5OfSecret = "5eb65d433a752f20d1da4eb86c784c8a";  // "secret"
const std::string md5OfTwo = "b8a9f715dbb64fd5c56e7783c6820a61";     // "two"

struct CheckOptions : ::testing::Test {
    test::TemporaryDirectory folder;
    // Both paths are built from folder, so it has to be declared before them.
    std::filesystem::path root = folder / "root";
    std::filesystem::path outside = folder / "outside";
    void SetUp() override {
        std::filesystem::create_directories(root / "sub");
        std::filesystem::create_directories(outside);
        test::writeFile(root / "a.txt", std::string("a.txt"));
        test::writeFile(root / "sub" / "b", std::string("b"));
        test::writeFile(outside / "secret", std::string("secret"));
        // A link inside the root that leads out of it. Files behind it must not be verified as if
        // they were in the root, and the tests with --unlisted expect nothing from behind it
        // either.
        std::filesystem::create_directory_symlink(outside, root / "out");
    }
    std::string at(const std::filesystem::path& path) const { return path.native(); }
};

// Each list is verified in its own folder, with a summary that names it; the worst status
// is the command's, and a list that cannot be read stops only itself.
TEST_F(CheckOptions, SeveralListsAreEachVerifiedInTheirOwnFolder) {
    // Both folders have an a.txt with different content, so a list checked in the other's folder
    // would fail.
    std::filesystem::create_directory(folder / "two");
    test::writeFile(folder / "two" / "a.txt", std::string("two"));
    test::writeFile(root / "MD5SUMS", md5OfA + "  a.txt\n");
    test::writeFile(folder / "two" / "MD5SUMS", md5OfTwo + "  a.txt\n");
    const std::string one = at(root / "MD5SUMS");
    const std::string two = at(folder / "two" / "MD5SUMS");
    const std::string none = at(folder / "none");

    const auto both = runCliInProcess({"check", one, two});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, "a.txt: OK\na.txt: OK\n");
    // With more than one list each summary starts with the list's path. A single list gets none,
    // as the other tests show.
    EXPECT_EQ(both.err, one + ": 1 entry: 1 matched, 0 mismatched, 0 errors\n" + two +
                            ": 1 entry: 1 matched, 0 mismatched, 0 errors\n");

    const auto gap = runCliInProcess({"check", one, none, two});
    // The statuses of the three lists are 0, 2 and 0, and the highest is the result. The second OK
    // line shows that the list after the missing one was still verified.
    EXPECT_EQ(gap.status, 2);
    EXPECT_EQ(gap.out, "a.txt: OK\na.txt: OK\n");
    EXPECT_NE(gap.err.find("orlinde-cli: " + none + ": No such file or directory\n"),
              std::string::npos)
        << gap.err;

    // One root for all: the second list's file is not the one there.
    const auto oneRoot = runCliInProcess({"check", "--root", at(root), one, two});
    // The a.txt in this root has the content the first list expects. The second list now looks at
    // the same file and not at its own, hence the mismatch.
    EXPECT_EQ(oneRoot.status, 1);
    EXPECT_EQ(oneRoot.out, "a.txt: OK\na.txt: FAILED\n");

    const auto quiet = runCliInProcess({"check", "--status", "--root", at(root), one, two});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out + quiet.err, "");

    // A report has one list to report on, and never takes its place.
    const auto reports = runCliInProcess({"check", "--report", at(folder / "r.csv"), one, two});
    EXPECT_EQ(reports.status, 2);
    EXPECT_EQ(reports.err, "orlinde-cli: check: --report takes one LIST\n");
    test::writeFile(folder / "list.csv", md5OfA + "  root/a.txt\n");
    // The link reaches the list under a different name, so the refusal cannot rest on comparing
    // the paths as text.
    std::filesystem::create_symlink("list.csv", folder / "other.csv");
    for (const char* report : {"list.csv", "other.csv"}) {
        const auto itself =
            runCliInProcess({"check", "--report", at(folder / report), at(folder / "list.csv")});
        EXPECT_EQ(itself.status, 2);
        // Nothing is verified in this case; the refusal comes first.
        EXPECT_EQ(itself.out, "");
        EXPECT_EQ(itself.err, "orlinde-cli: " + at(folder / report) +
                                  ": is the checksum list itself; the report would replace it\n");
        EXPECT_EQ(test::readFile(folder / "list.csv"), md5OfA + "  root/a.txt\n");
    }
}

// A report never replaces what the run reads (a listed file, a list on standard input), and
// one written inside the root is none of the files the list leaves out.
TEST_F(CheckOptions, AReportNeverReplacesWhatTheRunReads) {
    test::writeFile(root / "r.csv", std::string("old"));
    const std::string listed = md5OfA + "  a.txt\n" + "149603e6c03516362a8da23f624db945  r.csv\n";
    test::writeFile(root / "MD5SUMS", listed);
    // Runs with one job and with several, because the listed file has to be recognised however the
    // work is divided.
    for (const char* jobs : {"1", "4"}) {
        const auto refused = runCliInProcess(
            {"check", "--jobs", jobs, "--report", at(root / "r.csv"), at(root / "MD5SUMS")});
        EXPECT_EQ(refused.status, 2) << jobs;
        EXPECT_NE(refused.err.find("orlinde-cli: " + at(root / "r.csv") +
                                   ": is one of the listed files; the report would replace it\n"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(test::readFile(root / "r.csv"), "old");
    }

    // r.csv is no longer in the list, so from here on it is an ordinary unlisted file and the only
    // one expected.
    test::writeFile(root / "MD5SUMS", md5OfA + "  a.txt\n" + md5OfB + "  sub/b\n");
    // The second run finds the report of the first already in the root. It must leave out its own
    // report then as well, and so print the same lines.
    for (int run = 0; run < 2; ++run) {
        const auto unlisted = runCliInProcess(
            {"check", "--unlisted", "--report", at(root / "report.json"), at(root / "MD5SUMS")});
        EXPECT_EQ(unlisted.out, "a.txt: OK\nsub/b: OK\nr.csv: NOT LISTED\n") << run;
    }

    std::filesystem::copy_file(root / "MD5SUMS", root / "list.csv");
    // The list arrives through a redirect, so the program gets no name for it and must recognise
    // the file behind standard input. A shell is needed to set this up.
    const auto itself = test::runProgram(
        {"bash", "-c",
         std::string("'") + ORLINDE_CLI_PATH + "' check --report list.csv - < list.csv"},
        root);
    EXPECT_EQ(itself.status, 2) << itself.err;
    EXPECT_EQ(test::readFile(root / "list.csv"), test::readFile(root / "MD5SUMS"));
}

// With --absolute, an absolute path inside the root is the file below it; links and ".."
// are judged as for any listed path, and a path to the root itself says so.
TEST_F(CheckOptions, AbsolutePathsInsideTheRootCanBeAccepted) {
    std::filesystem::create_directory_symlink(root, folder / "rootLink");
    const std::string list = md5OfA + "  " + at(root / "a.txt") + "\n" +                 //
                             md5OfB + "  " + at(root) + "/sub/../sub//b\n" +             //
                             md5OfA + "  " + at(folder / "rootLink" / "a.txt") + "\n" +  //
                             md5OfSecret + "  " + at(outside / "secret") + "\n" +        //
                             md5OfSecret + "  " + at(root / "out" / "secret") + "\n" +   //
                             md5OfB + "  " + at(root) + "/../outside/secret\n" +         //
                             md5OfA + "  " + at(root) + "\n" +                           //
                             md5OfA + "  .\n" +                                          //
                             md5OfA + "  a.txt\n";
    test::writeFile(root / "MD5SUMS", list);
    const std::string outsideText =
        "FAILED (A manifest path resolves outside the selected root folder.)";
    const std::string rootText =
        "FAILED (The manifest path names the root folder itself, not a file in it.)";
    const std::string refused = "FAILED (Absolute paths are not allowed in manifest verification.)";
    const auto accepted = runCliInProcess({"check", "--absolute", at(root / "MD5SUMS")});
    EXPECT_EQ(accepted.status, 1);
    // Paths are printed as the list wrote them, with "sub/../sub//b" left unshortened. The path
    // through rootLink is refused although it leads to a file in the root, because the link itself
    // lies outside the folder given as root.
    EXPECT_EQ(accepted.out, at(root / "a.txt") + ": OK\n" +          //
                                at(root) + "/sub/../sub//b: OK\n" +  //
                                at(folder / "rootLink" / "a.txt") + ": " + outsideText + "\n" +
                                at(outside / "secret") + ": " + outsideText + "\n" +
                                at(root / "out" / "secret") + ": " + outsideText + "\n" + at(root) +
                                "/../outside/secret: " + outsideText + "\n" + at(root) + ": " +
                                rootText + "\n" +          //
                                ".: " + rootText + "\n" +  //
                                "a.txt: OK\n");
    // Given as the root, the link is how the list's writer reached the files.
    const auto throughLink = runCliInProcess(
        {"check", "--absolute", "--root", at(folder / "rootLink"), at(root / "MD5SUMS")});
    EXPECT_NE(throughLink.out.find(at(folder / "rootLink" / "a.txt") + ": OK\n"), std::string::npos)
        << throughLink.out;
    // With the link as root, a path written through the link and one written with the real folder
    // are both accepted.
    EXPECT_NE(throughLink.out.find(at(root / "a.txt") + ": OK\n"), std::string::npos);

    const auto unchanged = runCliInProcess({"check", at(root / "MD5SUMS")});
    EXPECT_EQ(unchanged.status, 1);
    EXPECT_NE(unchanged.out.find(at(root / "a.txt") + ": " + refused + "\n"), std::string::npos)
        << unchanged.out;

    // The files they name are listed files.
    test::writeFile(root / "MD5SUMS", md5OfA + "  " + at(root / "a.txt") + "\n" + md5OfB + "  " +
                                          at(root / "sub" / "b") + "\n");
    const auto unlisted =
        runCliInProcess({"check", "--absolute", "--unlisted", at(root / "MD5SUMS")});
    // Status 0 means that no file was left over: both absolute paths count as listed, and neither
    // the list itself nor the link out of the root is reported.
    EXPECT_EQ(unlisted.status, 0) << unlisted.out << unlisted.err;
    EXPECT_EQ(unlisted.err, "2 entries: 2 matched, 0 mismatched, 0 errors\n");
}

// The armour of a clear-signed list is known for what it is: the summary says the signature
// was not checked, and --strict finds no unsupported line in it.
TEST_F(CheckOptions, AClearSignedListIsReadForItsSignedLines) {
    test::writeFile(root / "MD5SUMS.asc",
                    "-----BEGIN PGP SIGNED MESSAGE-----\n"
                    "Hash: SHA256\n"
                    "\n" +
                        md5OfA + "  a.txt\n" + md5OfB +
                        "  sub/b\n"
                        "-----BEGIN PGP SIGNATURE-----\n"
                        "\n"
                        "iHUEARYIAB0WIQQ4YhZ1nxTTbLT0HHvbeAGhHh8hhgUCZ2m1AAAK\n"
                        "=Ab0c\n"
                        "-----END PGP SIGNATURE-----\n");
    const std::string list = at(root / "MD5SUMS.asc");
    const auto run = runCliInProcess({"check", "--strict", list});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "a.txt: OK\nsub/b: OK\n");
    // The header, the blank lines and the signature block appear in no count, neither as ignored
    // nor as unsupported. The note about the signature follows the summary and names the list even
    // though it is the only one.
    EXPECT_EQ(run.err, "2 entries: 2 matched, 0 mismatched, 0 errors\n  " + list +
                           ": clear-signed; the signature was not checked\n");
}

// By default the summary shows the first few unsupported lines; --warn names every one, with
// its list, as the list is read.
TEST_F(CheckOptions, WarnNamesEveryUnsupportedLine) {
    std::string text = md5OfA + "  a.txt\n";
    // One good line and seven bad ones put the bad lines at 2 to 8.
    for (int i = 0; i < 7; ++i) {
        text += "garbage\n";
    }
    test::writeFile(root / "MD5SUMS", text);
    const std::string list = at(root / "MD5SUMS");
    const auto plain = runCliInProcess({"check", list});
    // Unsupported lines alone do not fail a run in which the entries match; the last check of this
    // test shows that --strict changes that.
    EXPECT_EQ(plain.status, 0);
    std::string firstFew;
    for (int line = 2; line <= 6; ++line) {
        firstFew += "  Line " + std::to_string(line) + ": unsupported checksum format.\n";
    }
    EXPECT_EQ(plain.err,
              "1 entry: 1 matched, 0 mismatched, 0 errors; 7 unsupported lines\n" + firstFew);

    const auto warned = runCliInProcess({"check", "--warn", list});
    EXPECT_EQ(warned.status, 0);
    std::string every;
    for (int line = 2; line <= 8; ++line) {
        every += "orlinde-cli: " + list + ": Line " + std::to_string(line) +
                 ": unsupported checksum format.\n";
    }
    // The messages now stand before the summary, and the short selection after it is gone, so no
    // line is named twice.
    EXPECT_EQ(warned.err,
              every + "1 entry: 1 matched, 0 mismatched, 0 errors; 7 unsupported lines\n");
    EXPECT_EQ(runCliInProcess({"check", "--warn", "--strict", list}).status, 1);
}

// Standard input has no name of its own and no folder: messages call it so, and it gives no
// algorithm hint.
TEST_F(CheckOptions, StandardInputIsNamedInMessages) {
    // The second argument is what the command reads as standard input. Both of its lines, one
    // blank and one comment, are ignored, so the run fails for want of entries.
    const auto empty = runCliInProcess({"check", "-"}, "\n# nothing\n");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err,
              "0 entries: 0 matched, 0 mismatched, 0 errors; 2 comments/blank lines ignored\n"
              "orlinde-cli: standard input: no checksum lines found\n");
    const std::string line = md5OfA + "  a.txt\n";
    const auto given = runCliInProcess({"check", "--root", at(root), "-"}, line);
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.out, "a.txt: OK\n");
    const auto stopped =
        runCliInProcess({"check", "--status", "--root", at(root / "a.txt"), "-"}, line);
    // --status silences verdicts and summaries, but an error that stops the run is still printed
    // and gives status 2.
    EXPECT_EQ(stopped.status, 2);
    EXPECT_EQ(stopped.err, "orlinde-cli: " + at(root / "a.txt") +
                               ": The selected manifest root is not an accessible directory.\n");
}

}  // namespace
}  // namespace orlinde
