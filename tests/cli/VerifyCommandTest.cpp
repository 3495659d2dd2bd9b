/*
 * Runs the verify command inside the test process on a small file and compares exit status,
 * standard output and standard error in full. One table holds the command lines with their
 * results: 0 for a match, 1 for a mismatch, and 2 when no verdict is possible. Verdicts go to
 * standard output and errors to standard error, so in each row one of the two is empty.
 */
#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "TemporaryDirectory.h"

namespace orlinde {
namespace {

using test::runCliInProcess;

// Digests of the three bytes "abc" with no line break after them; the file written below must hold
// exactly these.
const std::string sha256OfABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string md5OfABC = "900150983cd24fb0d6963f7d28e17f72";

TEST(VerifyCommand, VerdictsAndTheirTexts) {
    test::TemporaryDirectory folder;
    const std::string file = (folder / "abc").native();
    test::writeFile(file, std::string("abc"));
    // Used with a leading space, "0x" and a trailing line break, to show that pasted forms are
    // accepted and the verdict still prints plain lower case.
    std::string upperMD5 = md5OfABC;
    std::transform(upperMD5.begin(), upperMD5.end(), upperMD5.begin(), ::toupper);

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    // Without -a, the checksum itself decides the algorithm: 32 digits mean MD5, while 64 fit two
    // algorithms and are refused. A "SHA256 (abc) = " line settles it, as does -a: the same 64
    // digits match as SHA-256 and mismatch as BLAKE3.
    const std::vector<Case> cases = {
        {{"verify", file, md5OfABC}, 0, "Match \u2014 MD5: " + md5OfABC + "\n", ""},
        {{"verify", file, " 0x" + upperMD5 + "\n"}, 0, "Match \u2014 MD5: " + md5OfABC + "\n", ""},
        {{"verify", file, std::string(32, '0')},
         1,
         "Checksum mismatch (MD5)\nActual: " + md5OfABC + "\n",
         ""},
        {{"verify", file, sha256OfABC},
         2,
         "",
         "orlinde-cli: 64-character digests can be SHA-256 or BLAKE3: choose with -a sha256 or "
         "-a blake3.\n"},
        {{"verify", "-a", "sha-256", file, sha256OfABC},
         0,
         "Match \u2014 SHA-256: " + sha256OfABC + "\n",
         ""},
        {{"verify", "-a", "b3", file, sha256OfABC},
         1,
         "Checksum mismatch (BLAKE3)\nActual: "
         "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85\n",
         ""},
        {{"verify", file, "SHA256 (abc) = " + sha256OfABC},
         0,
         "Match \u2014 SHA-256: " + sha256OfABC + "\n",
         ""},
        {{"verify", file, "not a checksum"},
         2,
         "",
         "orlinde-cli: Invalid or unsupported checksum format.\n"},
        {{"verify", (folder / "missing").native(), md5OfABC},
         2,
         "",
         "orlinde-cli: " + (folder / "missing").native() + ": No such file or directory\n"},
        {{"verify", folder.path().native(), md5OfABC},
         2,
         "",
         "orlinde-cli: " + folder.path().native() + ": The selected item is not a regular file.\n"},
        {{"verify", "-a", "md5,sha1", file, md5OfABC},
         2,
         "",
         "orlinde-cli: verify: -a takes one algorithm\n"},
        {{"verify", file}, 2, "", "orlinde-cli: verify: expected FILE and CHECKSUM\n"},
    };
    for (const Case& c : cases) {
        const auto run = runCliInProcess(c.arguments);
        // The last argument labels a failure; it is the checksum, except in the row that leaves it
        // out, where it is the file.
        EXPECT_EQ(run.status, c.status) << c.arguments.back();
        EXPECT_EQ(run.out, c.out) << c.arguments.back();
        EXPECT_EQ(run.err, c.err) << c.arguments.back();
    }
}

}  // namespace
}  // namespace orlinde
