/*
 * Runs the text command inside the test process and checks its exit status, standard output and
 * standard error. A table of inputs with digests from independent tools is turned into the
 * expected output by textOutput, then compared with what the command prints for the same bytes
 * from standard input and, when short, from the argument. Further tests cover the choice of
 * algorithms, wrong usage, help and version texts, and a run that is already stopped when it
 * starts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "TestBytes.h"

namespace orlinde {
namespace {

using test::runCliInProcess;

// Builds the whole expected output for a run with every algorithm. Digests are matched to names by
// position, so they must come in the order of the names below, and there may be at most eight. The
// byte count ends the output on a line of its own: the empty text gives eight digest lines, then
// "UTF-8 bytes: 0".
std::string textOutput(const std::vector<std::string>& digests, long byteCount) {
    const char* names[] = {"MD5",     "SHA-1",   "SHA-224", "SHA-256",
                           "SHA-384", "SHA-512", "BLAKE3",  "CRC-32"};
    std::string out;
    for (std::size_t i = 0; i < digests.size(); ++i) {
        out += std::string(names[i]) + ": " + digests[i] + "\n";
    }
    return out + "UTF-8 bytes: " + std::to_string(byteCount) + "\n";
}

// Expected digests from md5sum, sha1sum, sha224sum, sha256sum, sha384sum, sha512sum, b3sum and
// Python's zlib.crc32 over the same bytes.
struct OracleCase {
    // Only labels a failed expectation.
    std::string name;
    std::string bytes;
    // One digest for each algorithm, in the order textOutput names them.
    std::vector<std::string> digests;
};

std::vector<OracleCase> oracleCases() {
    // The odd length leaves one byte over after the last full block of 64, 128 or 1024 bytes, so
    // the hashes must also handle a short tail after long input.
    const auto pattern = test::patternBytes(1'048'577);  // 1 MiB + 1 byte, i mod 251
    return {
        {"empty",
         "",
         {"d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
          "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
          "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
          "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f1"
          "4898b95b",
          "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2"
          "877eec2f"
          "63b931bd47417a81a538327af927da3e",
          "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262", "00000000"}},
        {"non-ASCII",
         "h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80",
         {"b69235094d40d8cc2b1e0ae5e0abdb1c", "f7007fd9a2b56cb59b3d8f4f35ff26d561e08b69",
          "66cda9c8cc67da3c1d671aaa50d4041b7e77d9fd95a18ef557e0166f",
          "83643b4928cf4914ee6352fed94ef1d9cacb5a843c45544627c6593db3548d74",
          "ddcac84dfeda259899a1e66eb9ef6d6e0ef2d710cc920fca79090ce5b55a08bdd94ea935bd9be97e7ee1af7e"
          "f681f8cd",
          "6d0c656a29768538ebc30ade45e3a49e74c32eda667dd9da6de7f672c580ee494fea34a6357293707506c07a"
          "982535da"
          "3cd8f0784844cc9e0dda2b4a80f11dd5",
          "b091beb490fa7f142e3fd43a94c76ad09512067e4db5dbbd4b6c164d10f37256", "f0af6667"}},
        {"CR LF",
         "line one\r\nline two\r\n",
         {"a775daabdb44c57a65eaadeef4edfe51", "cef873906c12e04cbdf8b94ce13d735db03d97fe",
          "1871ed50fdd3942f3434b8b2fd6c0dcd0bf8f1ff9db58a9d6a79eab0",
          "6612d9c94c2da8d2544e1188348fc7baf717ffff1bacde51929a166404a41ffc",
          "c59b37673f96ed4f29e1fff973642bd50546a6125669307d743fbbbff50227875004e6544a82ec3e6340fbac"
          "c1aa6fad",
          "b0a51ea9eafc9877c04b15298786b4cf38fdb807c5734a2842e86ab2d04f07a7655e769957cfa911fc8dcb20"
          "85fc61dc"
          "a7640b31ec1dd27abc48d793bcf8f2d9",
          "5d07214be4f9285381a5a5329905178c8e48a379ef13d3da69dd5a105875c773", "da84e5d4"}},
        {"1 MiB + 1",
         std::string(pattern.begin(), pattern.end()),
         {"79b67c7fbf43b76e5b7f182328bdc4b6", "ffbc30b06f6bd51da52f9640804c9d0c4f6e2af2",
          "0faf41fdfa4c2f0764a55b9ceeb740eb9445d23ae171704f86beefe0",
          "5769f52bc3eef28afa39c6fc68cadb7d0bd69812ae3a3d71452f519ec3c7aa56",
          "554be74fbb64e77f48ff3c05c80a0ad9bf2f58d230eb20dd9d1fb0a081782938daa2ae683f635f4d3b9cf4b9"
          "fcdc9d51",
          "5e354eab69ae16c75df3a8a5d2a4c725e331c5163b2b96156df815b10495cf74b0ce8c2e38811d3afa6abaf1"
          "3d122df1"
          "b07920ec402b0921f016376d9132e0ef",
          "2f053cd7472cf0cd2f9adaf45c1180255b91b9a865404a63671a0ee5f792ed33", "3e8e13cb"}},
    };
}

TEST(TextCommand, DigestsFromStandardInputAndFromTheArgument) {
    for (const OracleCase& c : oracleCases()) {
        // The count is of bytes, not characters: the non-ASCII case has 9 characters but 1 + 2 + 3
        // + 1 + 3 + 1 + 4 = 15 bytes. The CR LF case has 20, and would have 18 if line ends were
        // converted.
        const std::string expected = textOutput(c.digests, static_cast<long>(c.bytes.size()));
        const auto fromInput = runCliInProcess({"text"}, c.bytes);
        EXPECT_EQ(fromInput.status, 0) << c.name;
        EXPECT_EQ(fromInput.out, expected) << c.name;
        EXPECT_EQ(fromInput.err, "") << c.name;
        // The cases of 0, 15 and 20 bytes are run again as an argument; the one over 1 MiB is
        // tried from standard input only.
        if (c.bytes.size() < 100) {
            // The "--" ends the options, so what follows is taken as the text, even when it is
            // empty.
            const auto fromArgument = runCliInProcess({"text", "--", c.bytes});
            EXPECT_EQ(fromArgument.out, expected) << c.name;
        }
    }
}

TEST(TextCommand, AlgorithmListsKeepCatalogOrder) {
    // The names are given in another order than the output's, and in mixed spellings: "b3" selects
    // BLAKE3, and SHA256 needs no hyphen. The output still starts with SHA-256 and ends with
    // CRC-32.
    const auto run = runCliInProcess({"text", "-a", "crc-32,SHA256,b3", "abc"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "SHA-256: ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"
              "BLAKE3: 6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85\n"
              "CRC-32: 352441c2\n"
              "UTF-8 bytes: 3\n");
    // Also covers the --option=value form. MD5 must come first, SHA-1 must be present and BLAKE3
    // absent; what else the preset holds is left open here.
    const auto preset = runCliInProcess({"text", "--algorithms=compatibility", "abc"});
    EXPECT_EQ(preset.out.substr(0, 4), "MD5:");
    EXPECT_NE(preset.out.find("SHA-1: "), std::string::npos);
    EXPECT_EQ(preset.out.find("BLAKE3"), std::string::npos);
}

TEST(TextCommand, UsageErrors) {
    struct Case {
        // What follows the program name on the command line; an empty list is a call with no
        // command at all.
        std::vector<std::string> arguments;
        // A part that standard error must contain, not the whole message.
        std::string messagePart;
    };
    // The first case spells out the list of accepted names, so a change to that list must be made
    // here too. In "md5," the trailing comma is not ignored: it leaves an empty second name, which
    // is reported as unknown.
    const std::vector<Case> cases = {
        {{"text", "-a", "sha2", "abc"},
         "unknown algorithm 'sha2'; accepted names: MD5, SHA-1, SHA-224, SHA-256, SHA-384, "
         "SHA-512, BLAKE3, CRC-32, all, recommended"},
        {{"text", "-a", "md5,", "abc"}, "unknown algorithm ''"},
        // Letter case is ASCII's: a long s is no "S", and the name is echoed as its bytes.
        {{"text", "-a", "\xC5\xBFha256", "abc"}, "unknown algorithm '\xC5\xBFha256'"},
        {{"text", "-a"}, "needs a value"},
        {{"text", "--bogus"}, "unknown option '--bogus'"},
        {{"text", "one", "two"}, "at most one TEXT"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{}, "missing command"},
    };
    for (const Case& c : cases) {
        const auto run = runCliInProcess(c.arguments);
        EXPECT_EQ(run.status, 2) << c.messagePart;
        EXPECT_EQ(run.out, "") << c.messagePart;
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the message begins with the program's name.
        EXPECT_EQ(run.err.rfind("orlinde-cli: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.messagePart), std::string::npos) << run.err;
    }
}

TEST(TextCommand, HelpAndVersion) {
    // The first element names its type because the loop deduces the element type from it; a bare
    // inner brace list has no type to deduce from.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"text", "--help"}}) {
        const auto run = runCliInProcess(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("Usage: orlinde-cli"), std::string::npos);
    }
    const auto version = runCliInProcess({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("orlinde-cli ", 0), 0u);
    // The leading line break requires each name to start a line after the first. Only SHA-1's
    // engine is pinned, to OpenSSL without its version.
    for (const char* line :
         {"\nMD5: ", "\nSHA-1: OpenSSL ", "\nSHA-224: ", "\nBLAKE3: ", "\nCRC-32: "}) {
        EXPECT_NE(version.out.find(line), std::string::npos) << line;
    }
}

TEST(TextCommand, StoppedRunEndsAsInterrupted) {
    // The stop is requested before either run starts, so the result does not depend on timing.
    std::stop_source stopped;
    stopped.request_stop();
    // From the argument, and from standard input, whose end an interrupt may have caused.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"text", "abc"}, {"text"}}) {
        const auto run = runCliInProcess(arguments, "abc", stopped.get_token());
        // 130 is the shell's convention for a program ended by SIGINT, 128 + 2. Nothing is
        // printed, so no digest of a possibly cut-off text can be taken for a result.
        EXPECT_EQ(run.status, 130);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
}  // namespace orlinde
