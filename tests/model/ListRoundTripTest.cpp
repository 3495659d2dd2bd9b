/*
 * Hashes a folder of oddly named files with every algorithm, writes the results out as checksum
 * lists and checks each list against the same folder. One model does it all: scan, hash, then
 * export, load and verify once per list. Each step starts work that finishes later, so the test
 * polls the matching flag before the next step, which needs the finished outcome. The hash results
 * are made once and serve every export.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AwkwardNameTree.h"
#include "ModelTestSupport.h"

namespace orlinde {
namespace {

using Format = ManifestService::Format;

// A folder of awkward names goes in, every checkable list comes out into the folder, and the
// Manifest mode finds every file of each list again.
TEST(ListRoundTrip, EveryCheckableListOfAnAwkwardTreeVerifiesInManifestMode) {
    const test::AwkwardNameTree tree;
    test::ModelFixture fixture;
    AppViewModel& m = *fixture.model;
    m.setSelectedAlgorithms(AlgorithmSet::all());
    m.addFolders({tree.root()});
    ASSERT_TRUE(test::waitUntil([&] { return !m.isScanningFolders(); }));
    ASSERT_EQ(m.jobs().size(), tree.files().size());
    EXPECT_FALSE(m.folderScanNotice());
    m.startProcessing();
    ASSERT_TRUE(test::waitUntil([&] { return !m.isProcessing(); }));
    ASSERT_EQ(m.results().size(), tree.files().size());

    // One export to try. entriesPerFile is the number of lines a hashed file adds to the list: 1
    // for a list of one algorithm, caseCount for the BSD list that holds every digest.
    struct List {
        Format format;
        std::optional<HashAlgorithm> algorithm;
        std::size_t entriesPerFile = 1;
    };
    std::vector<List> lists;
    for (HashAlgorithm algorithm : m.gnuListAlgorithms()) {
        lists.push_back({Format::gnu, algorithm});
    }
    // Every algorithm but one must have a GNU list. Without this check a shorter answer from the
    // model would just make the loop below test less.
    ASSERT_EQ(lists.size(), HashAlgorithm::caseCount - 1);
    lists.push_back({Format::bsd, std::nullopt, HashAlgorithm::caseCount});  // every digest
    lists.push_back({Format::sfv, std::nullopt});

    for (const List& list : lists) {
        const std::string name = ManifestService::suggestedFileName(list.format, list.algorithm);
        SCOPED_TRACE(name);
        // The list lands inside the hashed tree, but only after the scan, so it is not among the
        // results being exported.
        const auto destination = tree.root() / name;
        fixture.panels.saveChoices.emplace_back(destination);
        m.exportResults(list.format, list.algorithm);
        ASSERT_TRUE(test::waitUntil([&] { return !m.isExporting(); }));
        ASSERT_FALSE(m.errorMessage()) << m.errorMessage()->toStdString();

        m.loadManifest(destination);
        ASSERT_TRUE(test::waitUntil([&] { return !m.isLoadingManifest(); }));
        EXPECT_TRUE(m.manifestWarnings().empty());
        EXPECT_EQ(m.manifestUnsupportedLineCount(), 0);
        // With 10 files a GNU list must give 10 entries and the BSD list 10 times caseCount.
        const std::size_t entries = tree.files().size() * list.entriesPerFile;
        ASSERT_EQ(m.manifestJobs().size(), entries);
        // An SFV line ends its name at the blanks before the CRC, so a name that ends in a
        // blank cannot come back from one.
        std::set<QString> unreadable;
        if (list.format == Format::sfv) {
            for (const test::AwkwardNameTree::File& file : tree.files()) {
                if (file.relativePath.ends_with(' ')) {
                    QString read = QString::fromStdString(file.relativePath);
                    // All the blanks at the end go, not just one: "a" followed by two blanks is
                    // read back as "a".
                    while (read.endsWith(u' ')) {
                        read.chop(1);
                    }
                    unreadable.insert(read);
                }
            }
        }
        m.setManifestRoot(destination.parent_path());
        m.verifyManifest();
        ASSERT_TRUE(test::waitUntil([&] { return !m.isManifestVerifying(); }));
        EXPECT_EQ(m.manifestMatchedCount(), static_cast<std::int64_t>(entries - unreadable.size()));
        EXPECT_EQ(m.manifestMismatchCount(), 0);
        // Whether a shortened name ends as an error or as not present is left open; just the sum
        // of the two is fixed.
        EXPECT_EQ(m.manifestErrorCount() + m.manifestNotPresentCount(),
                  static_cast<std::int64_t>(unreadable.size()));
        for (const ManifestJob& job : m.manifestJobs()) {
            if (unreadable.contains(job.entry.relativePath)) {
                continue;
            }
            EXPECT_EQ(job.state.kind, ManifestJobState::Kind::match)
                << job.entry.relativePath.toStdString() << ": " << job.state.text.toStdString();
        }
    }
}

}  // namespace
}  // namespace orlinde
