/*
 * Takes files with awkward names through the whole life of a checksum list, once for each list
 * syntax. The tree is written once; each pass then writes a list, loads it, verifies the loaded
 * entries, looks for unlisted files and writes a CSV report. Verdicts are collected by line number
 * and joined to their entries again for the report. Lists and reports lie beside the root folder,
 * not in it, so they cannot turn up among the unlisted files.
 */
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AwkwardNameTree.h"
#include "HashPipeline.h"
#include "TemporaryDirectory.h"
#include "UTF8Encoding.h"
#include "checksumlist/ChecksumListLoading.h"
#include "checksumlist/ListVerification.h"
#include "checksumlist/UnlistedFiles.h"
#include "export/VerificationReport.h"

namespace orlinde::ChecksumListService {
namespace {

std::string sha256Of(const std::string& content) {
    HashPipeline pipeline({HashAlgorithm::sha256});
    pipeline.update({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
    return pipeline.finalize().at(HashAlgorithm::sha256);
}

// As coreutils writes a name that holds a line break or a backslash.
std::string escaped(const std::string& name) {
    // Works in a single pass, so the backslash written for a line break is not itself doubled. A
    // name of a, line break, b becomes the four characters a\nb, while a real backslash followed
    // by n becomes two backslashes and n.
    std::string text;
    for (const char c : name) {
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\\') {
            text += "\\\\";
        } else {
            text += c;
        }
    }
    return text;
}

// Looks for exactly the two characters that escaped() rewrites. The two functions must change
// together, or a line would carry the escape mark without escapes, or the reverse.
bool needsEscape(const std::string& name) {
    return name.find_first_of("\n\\") != std::string::npos;
}

struct Syntax {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    std::string (*line)(const std::string& digest, const std::string& path);
};

// A list names its files by their bytes, whatever their encoding: loaded, each entry names the
// very file; verified, each matches its own content (the Latin-1 name and its UTF-8 twin hold
// different bytes); reported, its path is the name with U+FFFD for each byte that is not UTF-8,
// and so is the path of a file that no entry names.
TEST(NamesNotUTF8, AreLoadedVerifiedAndReportedByTheirBytes) {
    const std::vector<Syntax> syntaxes = {
        {"GNU",
         [](const std::string& digest, const std::string& path) {
             // The backslash in front of the digest marks the name as escaped; without it a reader
             // would take the escapes literally.
             return needsEscape(path) ? "\\" + digest + "  " + escaped(path) : digest + "  " + path;
         }},
        {"BSD",
         [](const std::string& digest, const std::string& path) {
             // Here too the mark opens the line, before the algorithm name and not before the
             // path.
             return needsEscape(path) ? "\\SHA256 (" + escaped(path) + ") = " + digest
                                      : "SHA256 (" + path + ") = " + digest;
         }},
    };
    test::TemporaryDirectory folder;
    const std::filesystem::path root = folder / "root";
    std::filesystem::create_directory(root);
    const std::vector<test::NameNotUTF8>& names = test::namesNotUTF8();
    for (const test::NameNotUTF8& name : names) {
        // The name is part of the content, so each file has its own digest and opening the wrong
        // file shows as a mismatch.
        test::writeFile(root / name.bytes, "content of " + name.bytes);
    }
    // The byte 0xFF occurs nowhere in valid UTF-8. The file is left out of the lists below, to be
    // found as the one unlisted path.
    test::writeFile(root / "unlisted \xff", "not in the list");

    for (const Syntax& syntax : syntaxes) {
        SCOPED_TRACE(syntax.name);
        std::string list;
        for (const test::NameNotUTF8& name : names) {
            list += syntax.line(sha256Of("content of " + name.bytes), name.bytes) + "\n";
        }
        const std::filesystem::path listPath = folder / (std::string(syntax.name) + ".sha256");
        test::writeFile(listPath, list);

        const ChecksumListParseResult loaded = load(listPath);
        // Checked along with the entry count, so a line that was not understood is told apart from
        // one that was split or merged.
        EXPECT_EQ(loaded.unsupportedLineCount, 0);
        ASSERT_EQ(loaded.entries.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(loaded.entries[i].relativePath, names[i].bytes) << names[i].shown;
            EXPECT_EQ(loaded.entries[i].algorithm, HashAlgorithm::sha256);
        }

        // Keyed by line number, so the order in which groups finish does not matter. The size
        // check after the run ensures that each line has a verdict before states.at() is used.
        std::map<std::int64_t, ListEntryState> states;
        ListVerificationObserver observer;
        observer.groupFinished = [&](const ListGroupResult& result) {
            for (const auto& verdict : result.verdicts) {
                states[verdict.entry.lineNumber] = verdict.state;
            }
        };
        verifyEntries(loaded.entries, root, observer);
        ASSERT_EQ(states.size(), names.size());

        VerificationReport::Report report;
        report.unlistedPaths = findUnlistedFiles(loaded.entries, root, listPath).paths;
        // At this stage the path still holds the raw byte; the replacement character appears only
        // in the written report.
        EXPECT_EQ(report.unlistedPaths, std::vector<std::string>{"unlisted \xff"});
        for (std::size_t i = 0; i < names.size(); ++i) {
            const ChecksumListEntry& entry = loaded.entries[i];
            EXPECT_EQ(states.at(entry.lineNumber), ListEntryState::match()) << names[i].shown;
            report.entries.push_back({entry, states.at(entry.lineNumber)});
        }
        const std::filesystem::path reportPath = folder / "report.csv";
        VerificationReport::write(report, VerificationReport::Format::csv, reportPath);
        const std::string written = test::readFile(reportPath);
        EXPECT_TRUE(isWellFormedUTF8(written));
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(withReplacementCharacters(names[i].bytes), names[i].shown);
            const std::string row = std::to_string(i + 1) + ",\"" + names[i].shown +
                                    "\",\"SHA-256\",\"" + loaded.entries[i].expectedHash +
                                    "\",\"\",\"match\",\"\"\n";
            EXPECT_NE(written.find(row), std::string::npos) << row;
        }
        // The leading line break ties the match to the start of a row, which shows that the line
        // number field is empty for a file without an entry.
        EXPECT_NE(written.find("\n,\"unlisted \uFFFD\",\"\",\"\",\"\",\"unlisted\",\"\"\n"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace orlinde::ChecksumListService
