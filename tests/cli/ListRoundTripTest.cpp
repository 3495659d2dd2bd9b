// Lists written by hash -r over a tree of awkward names, read back by the checkers their
// formats are made for and by check.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AwkwardNameTree.h"
#include "CliTestSupport.h"
#include "UTF8Encoding.h"
#include "export/ListExport.h"

namespace orlinde {
namespace {

using ListExport::Format;
using test::runCliInProcess;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the last line ends without LF";
    return lines;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

struct ListRoundTrip : ::testing::Test {
    test::AwkwardNameTree tree;
    const std::size_t fileCount = tree.files().size();

    // Writes the list into the tree's top folder, under the name that gives check its
    // algorithm, and returns its content.
    std::string hashTree(const std::string& listName, const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"hash", "-r"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(),
                         {"-o", (tree.root() / listName).native(), tree.root().native()});
        const auto run = runCliInProcess(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return test::readFile(tree.root() / listName);
    }

    void writeList(const std::string& name, const std::vector<std::string>& lines) {
        test::writeFile(tree.root() / name, joinedLines(lines));
    }

    // check verifies every entry, each one matching.
    void expectCheckMatchesAll(const std::string& listName, std::size_t entries) {
        const auto run = runCliInProcess({"check", (tree.root() / listName).native()});
        EXPECT_EQ(run.status, 0) << listName << "\n" << run.out << run.err;
        EXPECT_EQ(occurrences(run.out, ": OK\n"), entries) << listName << "\n" << run.out;
        const std::string n = std::to_string(entries);
        EXPECT_EQ(run.err.rfind(n + " entries: " + n + " matched, 0 mismatched, 0 errors", 0), 0u)
            << listName << "\n"
            << run.err;
    }
};

TEST_F(ListRoundTrip, GNUListsPassTheirCheckersAndCheck) {
    struct Case {
        HashAlgorithm algorithm;
        std::string name;  // as -a takes it
        std::vector<std::string> checker;
        bool coreutils;  // else b3sum
    };
    const std::vector<Case> cases = {
        {HashAlgorithm::md5, "md5", {"md5sum", "--strict", "-c"}, true},
        {HashAlgorithm::sha1, "sha1", {"sha1sum", "--strict", "-c"}, true},
        {HashAlgorithm::sha224, "sha224", {"sha224sum", "--strict", "-c"}, true},
        {HashAlgorithm::sha256, "sha256", {"sha256sum", "--strict", "-c"}, true},
        {HashAlgorithm::sha384, "sha384", {"sha384sum", "--strict", "-c"}, true},
        {HashAlgorithm::sha512, "sha512", {"sha512sum", "--strict", "-c"}, true},
        {HashAlgorithm::blake3, "blake3", {"b3sum", "--check"}, false},
    };
    // b3sum takes only a list that is UTF-8 throughout, and of the escapes only "\\" and
    // "\n": it refuses a line with a name that is not UTF-8 or holds a carriage return.
    const auto unreadableByB3sum = [](const std::string& line) {
        return !isWellFormedUTF8(line) ||
               (line.starts_with("\\") && line.find("\\r") != std::string::npos);
    };
    const auto checking = [](std::vector<std::string> checker, const std::string& list) {
        checker.push_back(list);
        return checker;
    };
    for (const Case& c : cases) {
        const std::string listName = ListExport::suggestedFileName(Format::gnu, c.algorithm);
        SCOPED_TRACE(listName);
        const std::vector<std::string> lines =
            linesOf(hashTree(listName, {"-f", "gnu", "-a", c.name}));
        EXPECT_EQ(lines.size(), fileCount);

        std::vector<std::string> readable;
        for (const std::string& line : lines) {
            if (c.coreutils || !unreadableByB3sum(line)) {
                readable.push_back(line);
                continue;
            }
            writeList("one.list", {line});
            EXPECT_NE(test::runProgram(checking(c.checker, "one.list"), tree.root()).status, 0)
                << line;
            std::filesystem::remove(tree.root() / "one.list");
        }
        EXPECT_EQ(readable.size(), c.coreutils ? fileCount : fileCount - 2);
        writeList("peer.list", readable);
        const auto peer = test::runProgram(checking(c.checker, "peer.list"), tree.root());
        EXPECT_EQ(peer.status, 0) << peer.out << peer.err;
        EXPECT_EQ(occurrences(peer.out, ": OK\n"), readable.size()) << peer.out;
        std::filesystem::remove(tree.root() / "peer.list");

        expectCheckMatchesAll(listName, fileCount);
        std::filesystem::remove(tree.root() / listName);  // the next list is of the tree alone
    }
}

TEST_F(ListRoundTrip, BSDListPassesCksumAndCheck) {
    const std::vector<std::string> lines =
        linesOf(hashTree("CHECKSUMS", {"-f", "bsd", "-a", "all"}));
    EXPECT_EQ(lines.size(), fileCount * HashAlgorithm::caseCount);
    // cksum reads every tag but BLAKE3 and CRC32.
    std::vector<std::string> forCksum = lines;
    std::erase_if(forCksum, [](const std::string& line) {
        const std::string_view tag = std::string_view(line).substr(line.starts_with('\\') ? 1 : 0);
        return tag.starts_with("BLAKE3 (") || tag.starts_with("CRC32 (");
    });
    EXPECT_EQ(forCksum.size(), fileCount * 6);
    writeList("peer.list", forCksum);
    const auto peer = test::runProgram({"cksum", "--strict", "-c", "peer.list"}, tree.root());
    EXPECT_EQ(peer.status, 0) << peer.out << peer.err;
    EXPECT_EQ(occurrences(peer.out, ": OK\n"), forCksum.size()) << peer.out;

    expectCheckMatchesAll("CHECKSUMS", lines.size());
}

TEST_F(ListRoundTrip, SFVListPassesRhashAndCheck) {
    // In SFV the white space before the CRC separates, all of it: a name that ends in white
    // space cannot be held, and the list is refused before anything is written.
    const std::string list = (tree.root() / "checksums.sfv").native();
    const std::vector<std::string> before = test::TemporaryDirectory::entriesOf(tree.root());
    const auto refused = runCliInProcess({"hash", "-r", "-o", list, tree.root().native()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "orlinde-cli: An SFV list cannot hold the name \"" +
                               (tree.root() / "trailing spaces  ").native() +
                               "\": the blanks at the end of a name read back as part of the "
                               "separator. Use -f gnu or -f bsd instead.\n");
    EXPECT_FALSE(std::filesystem::exists(list));
    EXPECT_EQ(test::TemporaryDirectory::entriesOf(tree.root()), before);
    std::filesystem::remove(tree.root() / "trailing spaces  ");

    const std::vector<std::string> lines = linesOf(hashTree("checksums.sfv", {"-f", "sfv"}));
    EXPECT_EQ(lines.size(), fileCount - 1);
    // rhash takes a backslash for a folder separator, undoes the escape of a line feed but
    // not that of a carriage return, and trims the white space around a name: these names it
    // cannot find, each on its own line.
    const std::vector<std::string> unreadableByRhash = {
        "\\back\\\\slash ", "\\both\\\\and\\nbreak ", "\\carriage\\rreturn ", "  leading spaces "};
    std::vector<std::string> readable;
    for (const std::string& line : lines) {
        const bool unreadable =
            std::any_of(unreadableByRhash.begin(), unreadableByRhash.end(),
                        [&](const std::string& start) { return line.starts_with(start); });
        if (!unreadable) {
            readable.push_back(line);
            continue;
        }
        writeList("one.sfv", {line});
        EXPECT_NE(test::runProgram({"rhash", "-c", "one.sfv"}, tree.root()).status, 0) << line;
        std::filesystem::remove(tree.root() / "one.sfv");
    }
    EXPECT_EQ(readable.size(), lines.size() - unreadableByRhash.size());
    writeList("peer.sfv", readable);
    const auto peer = test::runProgram({"rhash", "-c", "peer.sfv"}, tree.root());
    EXPECT_EQ(peer.status, 0) << peer.out << peer.err;
    EXPECT_EQ(occurrences(peer.out + peer.err, " OK \n"), readable.size()) << peer.out << peer.err;
    std::filesystem::remove(tree.root() / "peer.sfv");

    // check reads every name back.
    expectCheckMatchesAll("checksums.sfv", lines.size());
}

}  // namespace
}  // namespace orlinde
