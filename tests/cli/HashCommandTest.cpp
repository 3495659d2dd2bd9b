/*
 * Runs the hash command over small files made for each test and compares exit status, standard
 * output and standard error with exact expected text. A fixture writes files with known digests,
 * and a second one adds a folder tree for recursive runs. Most tests call the command inside the
 * test process; the permission test and the comparison with coreutils start the real program in a
 * child process. Throughout, status 1 means that some inputs failed while the others were still
 * listed, and status 2 that the run as a whole was refused.
 */
#include <optional>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "Commands.h"
#include "TemporaryDirectory.h"

namespace orlinde {
namespace {

using test::runCliInProcess;

// Digests of exactly three bytes, without a line feed; the fixture's files must keep these
// contents or the expected lists no longer hold.
const std::string sha256OfABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string sha256OfEmpty =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string blake3OfABC = "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85";

// GoogleTest builds a new fixture for each test, so no test sees another's files. The folder is
// declared first because members are initialised in order of declaration and both paths are
// derived from it.
struct HashCommand : ::testing::Test {
    test::TemporaryDirectory folder;
    std::string abc = (folder / "abc.txt").native();
    // The blank in the name shows that a list carries such a name unchanged.
    std::string empty = (folder / "empty file").native();
    void SetUp() override {
        test::writeFile(abc, std::string("abc"));
        test::writeFile(empty, std::string());
    }
};

TEST_F(HashCommand, PlainTextListOnStandardOutput) {
    // The lines come out in the order of the operands, and a file without content gets a normal
    // line with the digest of zero bytes.
    const auto run = runCliInProcess({"hash", "-a", "sha256", abc, empty});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "SHA-256  " + sha256OfABC + "  " + abc + "\nSHA-256  " + sha256OfEmpty +
                           "  " + empty + "\n");

    // Without -a two algorithms apply, so one file yields two lines, SHA-256 before BLAKE3.
    const auto recommended = runCliInProcess({"hash", abc});
    EXPECT_EQ(recommended.out, "SHA-256  " + sha256OfABC + "  " + abc + "\nBLAKE3  " + blake3OfABC +
                                   "  " + abc + "\n");
}

// Standard output and the atomic writer produce the same bytes, for every format.
TEST_F(HashCommand, OutputFileMatchesStandardOutput) {
    for (const char* format : {"text", "csv", "json"}) {
        // Lists from earlier rounds stay in the folder but cannot slip into later ones, since the
        // inputs are named one by one and no folder is walked.
        const std::string output = (folder / (std::string("list.") + format)).native();
        const auto toFile = runCliInProcess({"hash", "-f", format, "-o", output, abc, empty});
        EXPECT_EQ(toFile.status, 0) << format;
        EXPECT_EQ(toFile.out, "") << format;
        const auto toStandardOutput = runCliInProcess({"hash", "--format", format, abc, empty});
        EXPECT_EQ(test::readFile(output), toStandardOutput.out) << format;
    }
    // rfind with position 0 can match only at the very start, which makes this a prefix test. The
    // closing quote character in the pattern also shows that the first file name is quoted.
    EXPECT_EQ(runCliInProcess({"hash", "-f", "csv", abc})
                  .out.rfind("file,algorithm,hash,size_bytes\n\"", 0),
              0u);
}

TEST_F(HashCommand, AFileThatCannotBeHashedIsReportedAndLeftOut) {
    const std::string missing = (folder / "missing").native();
    // The good file stands between two bad ones, so this shows both that a failure does not end
    // the run and that a later failure does not take back a line. The folder is refused because -r
    // is not given.
    const auto run =
        runCliInProcess({"hash", "-a", "sha256", missing, abc, folder.path().native()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "SHA-256  " + sha256OfABC + "  " + abc + "\n");
    EXPECT_EQ(run.err, "orlinde-cli: " + missing +
                           ": No such file or directory\n"
                           "orlinde-cli: " +
                           folder.path().native() + ": The selected item is not a regular file.\n");
}

TEST_F(HashCommand, UsageAndOutputErrors) {
    EXPECT_EQ(runCliInProcess({"hash"}).status, 2);
    EXPECT_EQ(runCliInProcess({"hash", "-f", "xml", abc}).status, 2);
    EXPECT_EQ(runCliInProcess({"hash", "-a", "sha3", abc}).status, 2);
    // The parent folder of the list does not exist; it has to be reported, not created.
    const auto unwritable =
        runCliInProcess({"hash", "-o", (folder / "no folder" / "list").native(), abc});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_NE(
        unwritable.err.find("The folder " + (folder / "no folder").native() + " does not exist."),
        std::string::npos);
    // Only the fixture's two files remain, so the refused runs left neither a list nor a temporary
    // file behind.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"abc.txt", "empty file"}));
}

// A folder tree beneath the fixture's folder, walked with -r.
struct RecursiveHash : HashCommand {
    // The base fixture is complete before this member is initialised, so its folder can be used
    // here.
    std::filesystem::path tree = folder / "tree";
    // This override replaces the base version, which must therefore be called by hand; without it
    // abc.txt and the empty file would be missing from tests that name them.
    void SetUp() override {
        HashCommand::SetUp();
        std::filesystem::create_directories(tree / "b sub" / "deeper");
        test::writeFile(tree / "z.txt", std::string("abc"));
        test::writeFile(tree / "b sub" / "deeper" / "e", std::string());
        test::writeFile(tree / "b sub" / "a", std::string("abc"));
        // In byte order B (0x42) comes before b (0x62) and z (0x7a), so the expected walk is B, b
        // sub/a, b sub/deeper/e, z.txt, whatever order the files were created in.
        test::writeFile(tree / "B", std::string());
    }
};

TEST_F(RecursiveHash, ListsEveryFileDepthFirstInByteOrderRelativeToTheBaseFolder) {
    // The tree is given before abc.txt. Sorting applies within a walked folder, not across
    // operands: abc.txt comes last although its name sorts before "tree".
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
    // The base "b sub/.." reduces to the tree itself and the "." in the operand disappears, which
    // leaves b sub/deeper/e. The CRC-32 of no bytes is zero, printed with all eight digits.
    EXPECT_EQ(dotted.out, "b sub/deeper/e 00000000\n");
    const auto text =
        runCliInProcess({"hash", "-r", "-a", "sha256", (tree / "b sub" / "deeper").native()});
    EXPECT_EQ(text.out, "SHA-256  " + sha256OfEmpty + "  " +
                            (tree / "b sub" / "deeper" / "e").native() + "\n");
    // A walked file is opened through its folder, and its record is the one of the same file
    // named: size, time and digests.
    const auto walked = runCliInProcess({"hash", "-r", "-f", "json", (tree / "b sub").native()});
    const auto named = runCliInProcess({"hash", "-f", "json", (tree / "b sub" / "a").native(),
                                        (tree / "b sub" / "deeper" / "e").native()});
    // The whole outputs can be compared only because the files are named in the order in which the
    // walk finds them: a, then deeper/e.
    EXPECT_EQ(walked.out, named.out);
    EXPECT_NE(walked.out.find("\"modifiedAt\" : \""), std::string::npos);
    // The line feed is part of the pattern so that a longer number that begins with 3 does not
    // match.
    EXPECT_NE(walked.out.find("\"sizeBytes\" : 3\n"), std::string::npos);
}

TEST_F(RecursiveHash, TheOutputFileIsNeverListed) {
    // Once when it is there before the run, once when the run creates it.
    const std::filesystem::path list = tree / "SHA256SUMS";
    // In the first round the list does not exist when the run starts; in the second it lies inside
    // the walked tree with the content of the first. Both must give the same four lines. No
    // --relative-to is given, so the names are relative to the list's own folder: "B", not
    // "tree/B".
    for (int run = 0; run < 2; ++run) {
        const auto hashed = runCliInProcess(
            {"hash", "-r", "-f", "gnu", "-a", "sha-256", "-o", list.native(), tree.native()});
        EXPECT_EQ(hashed.status, 0) << hashed.err;
        EXPECT_EQ(test::readFile(list), sha256OfEmpty + "  B\n" + sha256OfABC + "  b sub/a\n" +
                                            sha256OfEmpty + "  b sub/deeper/e\n" + sha256OfABC +
                                            "  z.txt\n");
    }
    // Named among the paths (here through a link), it is refused before anything is hashed.
    const std::string before = test::readFile(list);
    // The link has another path than the list, so comparing path text would not find the clash. It
    // is placed outside the tree, which keeps it out of the tree's entries compared at the end.
    std::filesystem::create_symlink(list, folder / "link to list");
    const auto named = runCliInProcess({"hash", "-f", "sfv", "-o", list.native(),
                                        (tree / "B").native(), (folder / "link to list").native()});
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.err, "orlinde-cli: " + list.native() + ": the output file is also the input " +
                             (folder / "link to list").native() +
                             "; it cannot be listed and replaced at once\n");
    // The refusal must come before the old list is touched, so its content has to be the same byte
    // for byte.
    EXPECT_EQ(test::readFile(list), before);
    EXPECT_EQ(test::TemporaryDirectory::entriesOf(tree),
              (std::vector<std::string>{"B", "SHA256SUMS", "b sub", "z.txt"}));
}

TEST_F(RecursiveHash, SkippedLinksAndSpecialFilesAreCountedInOneLine) {
    // Relative link targets are resolved from the folder that holds the link, here the tree.
    // Following these links would list z.txt and the files of "b sub" a second time.
    std::filesystem::create_symlink("z.txt", tree / "link to z");
    std::filesystem::create_directory_symlink("b sub", tree / "link to folder");
    // An ordinary open of a FIFO for reading waits for a writer, and none ever comes here, so a
    // walk that opened it that way would hang. The assertion stops the test early because the
    // count of special files depends on it.
    ASSERT_EQ(::mkfifo((tree / "b sub" / "fifo").c_str(), 0600), 0);
    const auto run = runCliInProcess(
        {"hash", "-r", "-f", "bsd", "-a", "crc32", "--relative-to", tree.native(), tree.native()});
    // Entries skipped in a walk are no errors, so the status stays 0, though standard error
    // carries a line about them.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "orlinde-cli: skipped 2 symbolic links and 1 special file\n");
    EXPECT_EQ(run.out,
              "CRC32 (B) = 00000000\nCRC32 (b sub/a) = 352441c2\n"
              "CRC32 (b sub/deeper/e) = 00000000\nCRC32 (z.txt) = 352441c2\n");
    // Without -r a folder is refused as any file that is not a regular one.
    const auto flat = runCliInProcess({"hash", "-f", "sfv", "--relative-to", tree.native(),
                                       tree.native(), (tree / "B").native()});
    // The refused folder costs the run its clean status, but the file named after it is still
    // hashed.
    EXPECT_EQ(flat.status, 1);
    EXPECT_EQ(flat.out, "B 00000000\n");
    EXPECT_EQ(flat.err,
              "orlinde-cli: " + tree.native() + ": The selected item is not a regular file.\n");
}

TEST_F(RecursiveHash, AFileOutsideTheBaseFolderStopsTheRunBeforeAnythingIsWritten) {
    // The list's folder becomes the base for the names in it. abc.txt lies one level above the
    // tree, so no name below "b sub" can stand for it.
    const std::filesystem::path list = tree / "b sub" / "CHECKSUMS";
    const auto run = runCliInProcess(
        {"hash", "-r", "-f", "bsd", "-o", list.native(), (tree / "b sub").native(), abc});
    EXPECT_EQ(run.status, 2);
    // The folder suggested is the nearest one that contains both "b sub" and abc.txt.
    EXPECT_EQ(run.err, "orlinde-cli: Not every file lies inside " + (tree / "b sub").native() +
                           ". Save the list in " + folder.path().native() +
                           " or a folder above it.\n");
    EXPECT_FALSE(std::filesystem::exists(list));
    EXPECT_EQ(test::TemporaryDirectory::entriesOf(tree / "b sub"),
              (std::vector<std::string>{"a", "deeper"}));

    // The same check with the base given explicitly and no output file: nothing may have reached
    // standard output when the run is refused.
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
    // The program runs as another user here, who needs access to the temporary folder to reach the
    // tree at all.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    // Done only after the hidden file is written, because an ordinary user cannot create files in
    // a folder without permissions.
    std::filesystem::permissions(tree / "locked", std::filesystem::perms::none);
    // The operand is relative to the working folder, which is also the base of the list. That is
    // why the names and the error message begin with "tree/" and not with an absolute path.
    const auto run = test::runProgram({ORLINDE_CLI_PATH, "hash", "-r", "-f", "sfv", "tree"},
                                      folder.path(), true);
    // Restored before the first expectation, so the fixture can empty and remove the folder
    // however the checks turn out.
    std::filesystem::permissions(tree / "locked", std::filesystem::perms::owner_all);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "tree/B 00000000\ntree/b sub/a 352441C2\ntree/b sub/deeper/e 00000000\n"
              "tree/z.txt 352441C2\n");
    EXPECT_EQ(run.err, "orlinde-cli: tree/locked: Permission denied\n");
}

TEST_F(HashCommand, UsageErrorsOfTheCheckableLists) {
    // Each message carries its own line feed, since the comparison below is with the whole of
    // standard error.
    struct Case {
        std::vector<std::string> options;
        std::string message;  // the start of the line after "orlinde-cli: "
    };
    const std::string gnuNeedsOne =
        "hash: a GNU list holds exactly one algorithm; -a must name one of MD5, SHA-1, SHA-224, "
        "SHA-256, SHA-384, SHA-512, BLAKE3\n";
    const std::string sfvOnlyCRC = "hash: an SFV list holds only CRC-32; -a may name only crc32\n";
    // Each case breaks one rule. In the --relative-to case the base is the root, which contains
    // every absolute path, so only the format can be the reason for the refusal.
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
        // The file exists and can be read, so the status 2 comes from the options alone.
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

// The options scripts use as they use coreutils', run as whole processes in one folder beside
// the coreutils (and b3sum) commands that do the same: the same bytes come out, with the same
// exit status. Each case gets a fresh folder with a file in a subfolder, and names that
// coreutils escapes.
TEST(HashAsCoreutils, OptionsGiveWhatThePeersGive) {
    struct Case {
        std::string name;
        std::string ours;    // a shell command; "$CLI" is orlinde-cli
        std::string oracle;  // the peer's command over the same input
    };
    const std::string names0 = "printf 'a\\0sub/b\\0back\\\\slash\\0' > names; ";
    // The pattern * also matches the folder sub, which neither side can hash; those cases compare
    // a failing exit status as well as the lines of the other files. With -o, cat runs only if the
    // hash command succeeded, so a failed run shows up as missing output.
    const std::vector<Case> cases = {
        {"- is standard input", "printf abc | \"$CLI\" hash -f gnu -a sha256 -",
         "printf abc | sha256sum -"},
        {"- among the files", "printf abc | \"$CLI\" hash -f gnu -a md5 a - sub/b",
         "printf abc | md5sum a - sub/b"},
        {"- in tag lines", "printf abc | \"$CLI\" hash -f bsd -a sha512 -",
         "printf abc | sha512sum --tag -"},
        {"--files0-from a file", names0 + "\"$CLI\" hash -f gnu -a sha256 --files0-from=names",
         names0 + "xargs -0 sha256sum < names"},
        {"--files0-from standard input",
         names0 + "\"$CLI\" hash -f gnu -a sha256 --files0-from - < names",
         names0 + "xargs -0 sha256sum < names"},
        {"a last name without its NUL",
         "printf 'a\\0sub/b' | \"$CLI\" hash -f gnu -a sha1 --files0-from=-", "sha1sum a sub/b"},
        {"escaped names", "\"$CLI\" hash -f gnu -a sha256 *", "sha256sum *"},
        {"-z", "\"$CLI\" hash -z -f gnu -a sha256 *", "sha256sum -z *"},
        {"--zero with tag lines", "\"$CLI\" hash --zero -f bsd -a md5 *", "md5sum --tag -z *"},
        {"-z and standard input", "printf abc | \"$CLI\" hash -z -f gnu -a sha224 - a",
         "printf abc | sha224sum -z - a"},
        {"-o SHA256SUMS", "\"$CLI\" hash -o SHA256SUMS a sub/b *slash && cat SHA256SUMS",
         "sha256sum a sub/b *slash"},
        {"-o *.md5", "\"$CLI\" hash -o list.md5 a sub/b && cat list.md5", "md5sum a sub/b"},
        {"-o MD5SUMS.txt", "\"$CLI\" hash -o MD5SUMS.txt a sub/b && cat MD5SUMS.txt",
         "md5sum a sub/b"},
        {"-o *.SHA512 with the same -a",
         "\"$CLI\" hash -a sha-512 -o all.SHA512 a && cat all.SHA512", "sha512sum a"},
        {"-o sha1sums.TXT", "\"$CLI\" hash -o sha1sums.TXT sub/b && cat sha1sums.TXT",
         "sha1sum sub/b"},
        {"-o *.sha384.txt", "\"$CLI\" hash -o x.sha384.txt a && cat x.sha384.txt", "sha384sum a"},
        {"-o B3SUMS", "\"$CLI\" hash -o B3SUMS a sub/b && cat B3SUMS", "b3sum a sub/b"},
        {"-o *.b3", "\"$CLI\" hash -o list.b3 a && cat list.b3", "b3sum a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps a list written by one out of what * matches in another.
        test::TemporaryDirectory folder;
        std::filesystem::create_directory(folder / "sub");
        test::writeFile(folder / "a", std::string("abc"));
        test::writeFile(folder / "sub" / "b", std::string("hello\n"));
        // A backslash and a line feed are what makes the GNU format escape a name; with -z the
        // names are written as they are.
        test::writeFile(folder / "back\\slash", std::string("x"));
        test::writeFile(folder / "new\nline", std::string("y"));
        // Both commands run in the same folder, ours first, so the oracle sees any file ours has
        // left; the oracles of the -o cases name their inputs and do not pick up the new list.
        const auto ours = test::runProgram(
            {"sh", "-c", "CLI='" + std::string(ORLINDE_CLI_PATH) + "'; " + c.ours}, folder.path());
        const auto oracle = test::runProgram({"sh", "-c", c.oracle}, folder.path());
        // Two empty outputs would compare as equal. A peer that is not installed writes nothing to
        // standard output and ends the test here, with the shell's message.
        ASSERT_FALSE(oracle.out.empty()) << oracle.err;
        EXPECT_EQ(ours.out, oracle.out) << ours.err;
        EXPECT_EQ(ours.status, oracle.status) << ours.err;
    }
}

// Standard output that records what reached it at each flush, and standard input that
// records, when first read, what standard output had received by then.
struct RecordingOutput : std::stringbuf {
    std::string flushed;
    // Flushing the stream calls this. It copies everything written so far, not only the part since
    // the last flush, so text that was written but not flushed is absent from the record.
    int sync() override {
        flushed = str();
        return 0;
    }
};
struct InputAfterOutput : std::stringbuf {
    explicit InputAfterOutput(const RecordingOutput& out, std::string input)
        : std::stringbuf(std::move(input)), out_(out) {}
    // Stays empty until underflow is first called, which tells "never read" apart from "read when
    // nothing had been flushed".
    std::optional<std::string> seenBeforeReading;
    // Called when no buffered characters are left. The base buffer may offer its input without
    // this call, but the reader cannot learn that the input has ended before it, so the record is
    // taken before the digest of standard input can be finished. Later calls leave the first
    // record alone.
    int_type underflow() override {
        if (!seenBeforeReading) {
            seenBeforeReading = out_.flushed;
        }
        return std::stringbuf::underflow();
    }

private:
    // Only a reference, so the output buffer must outlive this one; the test declares it first for
    // that reason.
    const RecordingOutput& out_;
};

// A result is passed on before the run goes on to wait for standard input, so a reader of
// the pipe is never kept waiting for lines whose files are done.
TEST_F(HashCommand, ResultsReachStandardOutputBeforeStandardInputIsWaitedFor) {
    for (const std::string format : {"text", "csv", "gnu"}) {
        SCOPED_TRACE(format);
        RecordingOutput outBuffer;
        InputAfterOutput inBuffer(outBuffer, "abc");
        std::ostream out(&outBuffer);
        std::istream in(&inBuffer);
        std::ostringstream err;
        // The context is built by hand because the test needs its own stream buffers behind
        // standard input and output.
        cli::CliContext context{in, out, err, {}, false};
        std::vector<std::string> arguments = {"hash", "-a", "sha256", "-f", format, abc, "-"};
        // A GNU list holds names relative to a base. The default base would be the working folder,
        // and abc.txt lies outside it, so the run would be refused.
        if (format == "gnu") {
            arguments.insert(arguments.end(), {"--relative-to", folder.path().native()});
        }
        EXPECT_EQ(cli::runCli(arguments, context), 0) << err.str();
        // Must be an assertion: the value is dereferenced below, which is undefined for an empty
        // optional.
        ASSERT_TRUE(inBuffer.seenBeforeReading);
        const std::string expected = format == "gnu" ? sha256OfABC + "  abc.txt\n"
                                     : format == "csv"
                                         ? "file,algorithm,hash,size_bytes\n\"" + abc +
                                               "\",\"SHA-256\"," + sha256OfABC + ",3\n"
                                         : "SHA-256  " + sha256OfABC + "  " + abc + "\n";
        // Equality shows more than that the line arrived: nothing about standard input may have
        // been written yet, and for csv the header has to be out as well.
        EXPECT_EQ(*inBuffer.seenBeforeReading, expected);
        // Standard input is named "-", as sha256sum names it.
        EXPECT_EQ(outBuffer.flushed.substr(expected.size()),
                  format == "gnu"   ? sha256OfABC + "  -\n"
                  : format == "csv" ? "\"-\",\"SHA-256\"," + sha256OfABC + ",3\n"
                                    : "SHA-256  " + sha256OfABC + "  -\n");
    }
}

// Names from standard input span the blocks they are read in; a text list goes through them
// as they come, a checkable one holds them to check them first: the same names either way.
TEST_F(HashCommand, NamesFromStandardInputAcrossBlocks) {
    std::string names;
    std::string text;
    std::string gnu;
    // Every third name is the empty file: rounds 0, 3, 6 and so on, 1000 of the 3000. The other
    // 2000 are abc.txt. Names that repeat are not merged; each one gets its own line, in the order
    // given.
    for (int i = 0; i < 3000; ++i) {  // about 150 KB of names
        const std::string& file = i % 3 == 0 ? empty : abc;
        // Every name is closed by a NUL, the last one too. The character has to be appended as a
        // char, since a string literal would end at it.
        names += file + '\0';
        text += "SHA-256  " + (file == abc ? sha256OfABC : sha256OfEmpty) + "  " + file + "\n";
        gnu += (file == abc ? sha256OfABC + "  abc.txt\n" : sha256OfEmpty + "  empty file\n");
    }
    const auto asText = runCliInProcess({"hash", "-a", "sha256", "--files0-from=-"}, names);
    EXPECT_EQ(asText.status, 0) << asText.err;
    EXPECT_EQ(asText.out, text);
    const auto asList = runCliInProcess({"hash", "-f", "gnu", "-a", "sha256", "--relative-to",
                                         folder.path().native(), "--files0-from", "-"},
                                        names);
    EXPECT_EQ(asList.status, 0) << asList.err;
    EXPECT_EQ(asList.out, gnu);
}

// What the messages say, and that nothing is hashed or written when the run cannot be right.
TEST_F(HashCommand, MessagesSayWhatToDo) {
    // The first case relies on the working folder not containing the temporary folder. Started
    // from the root, for example, the tests would find abc.txt inside the base and the refusal
    // would not come.
    const std::string outside = std::filesystem::current_path().native();
    test::writeFile(folder / ";semi", std::string("abc"));
    // "0" (0x30) sorts before ";" (0x3b), so the walk meets a name that SFV can hold before the
    // one it cannot. A run that wrote lines as it walked would already have put one on standard
    // output.
    test::writeFile(folder / "0 walked first", std::string());
    // The length is given because the text contains NULs: 7 for abc.txt, 2 NULs, 10 for "empty
    // file" and the closing NUL make 20. The two NULs in a row produce an empty second name.
    test::writeFile(folder / "names", std::string("abc.txt\0\0empty file\0", 20));
    const std::string list = (folder / "SHA256SUMS").native();
    struct Case {
        std::vector<std::string> arguments;  // after "hash"
        int status;
        std::string err;  // after "orlinde-cli: "
    };
    // Where -o is given without -f, the list's file name decides: SHA256SUMS fixes both the format
    // and the algorithm, so -a md5 contradicts it, and .sfv allows only CRC-32.
    const std::vector<Case> cases = {
        {{"-f", "gnu", "-a", "sha256", abc},
         2,
         "Not every file lies inside " + outside + ". Use --relative-to " + folder.path().native() +
             " or a folder above it."},
        {{"-f", "bsd", "--relative-to", (folder / "nonexistent").native(), abc},
         2,
         "hash: --relative-to " + (folder / "nonexistent").native() +
             ": the folder does not exist"},
        {{"-f", "bsd", "--relative-to", abc, abc},
         2,
         "hash: --relative-to " + abc + ": not a folder"},
        {{"-f", "sfv", "--relative-to", folder.path().native(), abc, (folder / ";semi").native()},
         2,
         "An SFV list cannot hold the name \"" + (folder / ";semi").native() +
             "\": a name that begins with \";\" reads back as a comment. Use -f gnu or -f bsd "
             "instead."},
        // Met in a walk, before anything is written to standard output.
        {{"-r", "-f", "sfv", "--relative-to", folder.path().native(), folder.path().native()},
         2,
         "An SFV list cannot hold the name \"" + (folder / ";semi").native() +
             "\": a name that begins with \";\" reads back as a comment. Use -f gnu or -f bsd "
             "instead."},
        {{"-o", list, "-a", "md5", abc},
         2,
         "hash: -o SHA256SUMS names a list of SHA-256 lines; -a md5 contradicts it (give -f to "
         "choose another format)"},
        {{"-o", (folder / "list.sfv").native(), "-a", "md5", abc},
         2,
         "hash: an SFV list holds only CRC-32; -a may name only crc32"},
        {{"-z", "-f", "json", abc}, 2, "hash: -z applies to every format but json"},
        {{"--files0-from", (folder / "names").native(), abc},
         2,
         "hash: PATH operands cannot be combined with --files0-from"},
        {{"--files0-from", (folder / "none").native()},
         2,
         (folder / "none").native() + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> arguments = {"hash"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto run = runCliInProcess(arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, "orlinde-cli: " + c.err + "\n");
        EXPECT_EQ(run.out, "");
        // Checked after every case, so a refused run that created the list anyway is caught at the
        // case that did it.
        EXPECT_FALSE(std::filesystem::exists(list));
    }
    // An empty name among the NUL-separated names is named by its place, as wc names it;
    // the others are hashed.
    const std::string names = (folder / "names").native();
    // The names in the file are relative, so the run has to take place in their folder. The
    // working folder belongs to the whole process; it is set back before any check, as later tests
    // and the removal of the temporary folder depend on it.
    std::filesystem::current_path(folder.path());
    const auto run = runCliInProcess({"hash", "-a", "crc32", "--files0-from=" + names});
    std::filesystem::current_path(outside);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "orlinde-cli: " + names + ":2: invalid zero-length file name\n");
    // The text format prints names as they were read, so they stay relative here.
    EXPECT_EQ(run.out, "CRC-32  352441c2  abc.txt\nCRC-32  00000000  empty file\n");
    // -f wins over the name.
    EXPECT_EQ(runCliInProcess({"hash", "-f", "text", "-a", "md5", "-o", list, abc}).status, 0);
    // With the format given, -a md5 no longer contradicts the file name that was refused in the
    // cases above, and the list holds text lines.
    EXPECT_EQ(test::readFile(list).rfind("MD5  ", 0), 0u);
}

}  // namespace
}  // namespace orlinde
