#include <sys/stat.h>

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
    EXPECT_NE(
        unwritable.err.find("The folder " + (folder / "no folder").native() + " does not exist."),
        std::string::npos);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"abc.txt", "empty file"}));
}

// A folder tree beneath the fixture's folder, walked with -r.
struct RecursiveHash : HashCommand {
    std::filesystem::path tree = folder / "tree";
    void SetUp() override {
        HashCommand::SetUp();
        std::filesystem::create_directories(tree / "b sub" / "deeper");
        test::writeFile(tree / "z.txt", std::string("abc"));
        test::writeFile(tree / "b sub" / "deeper" / "e", std::string());
        test::writeFile(tree / "b sub" / "a", std::string("abc"));
        test::writeFile(tree / "B", std::string());
    }
};

TEST_F(RecursiveHash, ListsEveryFileDepthFirstInByteOrderRelativeToTheBaseFolder) {
    const auto run = runCliInProcess({"hash", "-r", "-f", "gnu", "-a", "sha256", "--relative-to",
                                      folder.path().native(), tree.native(), abc});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, sha256OfEmpty + "  tree/B\n" + sha256OfABC + "  tree/b sub/a\n" +
                           sha256OfEmpty + "  tree/b sub/deeper/e\n" + sha256OfABC +
                           "  tree/z.txt\n" + sha256OfABC + "  abc.txt\n");
    // Given paths are standardised first; text lists keep them as given or found.
    const auto dotted = runCliInProcess({"hash", "-r", "-f", "sfv", "--relative-to",
                                         (tree / "b sub" / "..").native(),
                                         (tree / "." / "b sub" / "deeper").native()});
    EXPECT_EQ(dotted.out, "b sub/deeper/e 00000000\n");
    const auto text =
        runCliInProcess({"hash", "-r", "-a", "sha256", (tree / "b sub" / "deeper").native()});
    EXPECT_EQ(text.out,
              "SHA-256  " + sha256OfEmpty + "  " + (tree / "b sub" / "deeper" / "e").native());
}

TEST_F(RecursiveHash, TheOutputFileIsNeverListed) {
    // Once when it is there before the run, once when the run creates it.
    const std::filesystem::path list = tree / "SHA256SUMS";
    for (int run = 0; run < 2; ++run) {
        const auto hashed = runCliInProcess(
            {"hash", "-r", "-f", "gnu", "-a", "sha-256", "-o", list.native(), tree.native()});
        EXPECT_EQ(hashed.status, 0) << hashed.err;
        EXPECT_EQ(test::readFile(list), sha256OfEmpty + "  B\n" + sha256OfABC + "  b sub/a\n" +
                                            sha256OfEmpty + "  b sub/deeper/e\n" + sha256OfABC +
                                            "  z.txt\n");
    }
    // Named among the paths, it is left out as well.
    const auto named = runCliInProcess(
        {"hash", "-f", "sfv", "-o", list.native(), list.native(), (tree / "B").native()});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(test::readFile(list), "B 00000000\n");
}

TEST_F(RecursiveHash, SkippedLinksAndSpecialFilesAreCountedInOneLine) {
    std::filesystem::create_symlink("z.txt", tree / "link to z");
    std::filesystem::create_directory_symlink("b sub", tree / "link to folder");
    ASSERT_EQ(::mkfifo((tree / "b sub" / "fifo").c_str(), 0600), 0);
    const auto run = runCliInProcess(
        {"hash", "-r", "-f", "bsd", "-a", "crc32", "--relative-to", tree.native(), tree.native()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "orlinde-cli: skipped 2 symbolic links and 1 special file\n");
    EXPECT_EQ(run.out,
              "CRC32 (B) = 00000000\nCRC32 (b sub/a) = 352441c2\n"
              "CRC32 (b sub/deeper/e) = 00000000\nCRC32 (z.txt) = 352441c2\n");
    // Without -r a folder is refused as any file that is not a regular one.
    const auto flat = runCliInProcess({"hash", "-f", "sfv", "--relative-to", tree.native(),
                                       tree.native(), (tree / "B").native()});
    EXPECT_EQ(flat.status, 1);
    EXPECT_EQ(flat.out, "B 00000000\n");
    EXPECT_EQ(flat.err,
              "orlinde-cli: " + tree.native() + ": The selected item is not a regular file.\n");
}

TEST_F(RecursiveHash, AFileOutsideTheBaseFolderStopsTheRunBeforeAnythingIsWritten) {
    const std::filesystem::path list = tree / "b sub" / "CHECKSUMS";
    const auto run = runCliInProcess(
        {"hash", "-r", "-f", "bsd", "-o", list.native(), (tree / "b sub").native(), abc});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "orlinde-cli: Not every file lies inside " + (tree / "b sub").native() +
                           ". Save the list in " + folder.path().native() +
                           " or a folder above it.\n");
    EXPECT_FALSE(std::filesystem::exists(list));
    EXPECT_EQ(test::TemporaryDirectory::entriesOf(tree / "b sub"),
              (std::vector<std::string>{"a", "deeper"}));

    const auto toStandardOutput =
        runCliInProcess({"hash", "-f", "sfv", "--relative-to", (tree / "b sub").native(), abc});
    EXPECT_EQ(toStandardOutput.status, 2);
    EXPECT_EQ(toStandardOutput.out, "");
}

// The real program, as a user for whom permissions bind: the locked folder is reported, the
// walk goes on past it.
TEST_F(RecursiveHash, AnUnreadableSubfolderIsReportedAndTheWalkGoesOn) {
    std::filesystem::create_directory(tree / "locked");
    test::writeFile(tree / "locked" / "hidden", std::string("abc"));
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    std::filesystem::permissions(tree / "locked", std::filesystem::perms::none);
    const auto run = test::runProgram({ORLINDE_CLI_PATH, "hash", "-r", "-f", "sfv", "tree"},
                                      folder.path(), true);
    std::filesystem::permissions(tree / "locked", std::filesystem::perms::owner_all);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "tree/B 00000000\ntree/b sub/a 352441C2\ntree/b sub/deeper/e 00000000\n"
              "tree/z.txt 352441C2\n");
    EXPECT_EQ(run.err, "orlinde-cli: tree/locked: Permission denied\n");
}

TEST_F(HashCommand, UsageErrorsOfTheCheckableLists) {
    struct Case {
        std::vector<std::string> options;
        std::string message;  // the start of the line after "orlinde-cli: "
    };
    const std::string gnuNeedsOne =
        "hash: a GNU list holds exactly one algorithm; -a must name one of MD5, SHA-1, SHA-224, "
        "SHA-256, SHA-384, SHA-512, BLAKE3\n";
    const std::string sfvOnlyCRC = "hash: an SFV list holds only CRC-32; -a may name only crc32\n";
    const std::vector<Case> cases = {
        {{"-f", "gnu"}, gnuNeedsOne},  // the default, recommended, is two
        {{"-f", "gnu", "-a", "crc32"}, gnuNeedsOne},
        {{"-f", "gnu", "-a", "md5,sha1"}, gnuNeedsOne},
        {{"-f", "gnu", "-a", "all"}, gnuNeedsOne},
        {{"-f", "sfv", "-a", "md5"}, sfvOnlyCRC},
        {{"-f", "sfv", "-a", "crc32,md5"}, sfvOnlyCRC},
        {{"-f", "text", "--relative-to", "/"},
         "hash: --relative-to applies only to -f gnu, bsd or sfv\n"},
        {{"-f", "sha256sum"},
         "hash: unknown format 'sha256sum'; use text, csv, json, gnu, bsd or sfv\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"hash"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(abc);
        const auto run = runCliInProcess(arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.err, "orlinde-cli: " + c.message);
        EXPECT_EQ(run.out, "");
    }
    // What the lists accept: CRC-32 may be named for SFV, each of the seven for GNU.
    EXPECT_EQ(runCliInProcess({"hash", "-f", "sfv", "-a", "CRC-32", "--relative-to",
                               folder.path().native(), abc})
                  .out,
              "abc.txt 352441C2\n");
    EXPECT_EQ(runCliInProcess(
                  {"hash", "-f", "gnu", "-a", "b3", "--relative-to", folder.path().native(), abc})
                  .out,
              blake3OfABC + "  abc.txt\n");
}

}  // namespace
}  // namespace orlinde
