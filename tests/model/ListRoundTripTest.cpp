/*
 * Drives the Files mode and the Manifest mode of one view model against each other over a tree of
 * awkward file names. The files are scanned and hashed once, then each list format is exported
 * from those results, loaded back and verified. The steps run in the background, so the test waits
 * for a step's busy flag to drop before it reads the outcome. The list files land in the tree
 * itself, but the jobs were gathered before the first export, so no list names itself or another
 * list.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AwkwardNameTree.h"
#include "ManifestRows.h"
#include "ModelTestSupport.h"

namespace orlinde {
namespace {

using Format = ListExport::Format;

// A folder of awkward names goes in, every checkable list comes out into the folder, and the
// Manifest mode finds every file of each list again.
TEST(ListRoundTrip, EveryCheckableListOfAnAwkwardTreeVerifiesInManifestMode) {
    const test::AwkwardNameTree tree;
    test::ModelFixture fixture;
    AppViewModel& m = *fixture.model;
    m.filesMode().setSelectedAlgorithms(AlgorithmSet::all());
    m.filesMode().addFolders({tree.root()});
    ASSERT_TRUE(test::waitUntil([&] { return !m.filesMode().isScanningFolders(); }));
    ASSERT_EQ(m.filesMode().jobs().size(), tree.files().size());
    EXPECT_FALSE(m.filesMode().folderScanNotice());
    m.filesMode().startProcessing();
    ASSERT_TRUE(test::waitUntil([&] { return !m.filesMode().isProcessing(); }));
    ASSERT_EQ(m.filesMode().results().size(), tree.files().size());

    struct List {
        Format format;
        std::optional<HashAlgorithm> algorithm;
        // How many lines one file takes in the list; the expected entry count is the number of
        // files times this.
        std::size_t entriesPerFile = 1;
    };
    std::vector<List> lists;
    for (HashAlgorithm algorithm : m.filesMode().gnuListAlgorithms()) {
        lists.push_back({Format::gnu, algorithm});
    }
    // One algorithm has no GNU list, hence one less than the number of algorithms.
    ASSERT_EQ(lists.size(), HashAlgorithm::caseCount - 1);
    lists.push_back({Format::bsd, std::nullopt, HashAlgorithm::caseCount});  // every digest
    lists.push_back({Format::sfv, std::nullopt});

    // An SFV line ends its name at the blanks before the CRC, so a name that ends in a blank
    // cannot go into one: the export says so, names the file and writes nothing. Without
    // that file, the SFV list is written as the others.
    const auto trailing = std::find_if(tree.files().begin(), tree.files().end(),
                                       [](const auto& f) { return f.relativePath.ends_with(' '); });
    // Guards the dereference below, and fails the test if the tree ever loses its name with a
    // trailing blank.
    ASSERT_NE(trailing, tree.files().end());
    const std::filesystem::path trailingPath = tree.root() / trailing->relativePath;
    fixture.panels.saveChoices.emplace_back(tree.root() / "refused.sfv");
    m.filesMode().exportResults(Format::sfv);
    ASSERT_TRUE(test::waitUntil([&] { return !m.filesMode().isExporting(); }));
    ASSERT_TRUE(m.errorMessage());
    EXPECT_TRUE(
        m.errorMessage()->contains(QString::fromStdString("\"" + trailingPath.native() + "\"")))
        << m.errorMessage()->toStdString();
    EXPECT_TRUE(m.errorMessage()->contains(u"GNU or BSD")) << m.errorMessage()->toStdString();
    EXPECT_FALSE(std::filesystem::exists(tree.root() / "refused.sfv"));
    // The loop asserts after each export that there is no error, so the message of the refused one
    // has to go first.
    m.setErrorMessage(std::nullopt);

    for (const List& list : lists) {
        const std::string name = ListExport::suggestedFileName(list.format, list.algorithm);
        SCOPED_TRACE(name);
        const auto destination = tree.root() / name;
        fixture.panels.saveChoices.emplace_back(destination);
        // The job is removed for good, which works because the SFV list was pushed last: the GNU
        // and BSD lists before it still cover every file.
        if (list.format == Format::sfv) {
            const auto job =
                std::find_if(m.filesMode().jobs().begin(), m.filesMode().jobs().end(),
                             [&](const auto& j) { return j.path.path() == trailingPath; });
            ASSERT_NE(job, m.filesMode().jobs().end());
            m.filesMode().removeJob(job->id);
        }
        m.filesMode().exportResults(list.format, list.algorithm);
        ASSERT_TRUE(test::waitUntil([&] { return !m.filesMode().isExporting(); }));
        ASSERT_FALSE(m.errorMessage()) << m.errorMessage()->toStdString();

        m.manifestMode().loadList(destination);
        ASSERT_TRUE(test::waitUntil([&] { return !m.manifestMode().isLoading(); }));
        EXPECT_TRUE(m.manifestMode().warnings().empty());
        EXPECT_EQ(m.manifestMode().unsupportedLineCount(), 0);
        // With 10 files, a GNU list has 10 entries, the SFV list 9, and the BSD list 10 times the
        // number of algorithms.
        const std::size_t files = tree.files().size() - (list.format == Format::sfv ? 1 : 0);
        const std::size_t entries = files * list.entriesPerFile;
        ASSERT_EQ(m.manifestMode().entryCount(), entries);
        m.manifestMode().setRoot(destination.parent_path());
        m.manifestMode().verify();
        ASSERT_TRUE(test::waitUntil([&] { return !m.manifestMode().isVerifying(); }));
        EXPECT_EQ(m.manifestMode().matchedCount(), static_cast<std::int64_t>(entries));
        EXPECT_EQ(m.manifestMode().mismatchCount(), 0);
        EXPECT_EQ(m.manifestMode().errorCount() + m.manifestMode().notPresentCount(), 0);
        for (const test::ManifestRow& job : test::manifestRows(m.manifestMode())) {
            EXPECT_EQ(job.state.kind, ListEntryState::Kind::match)
                << job.entry.relativePath << ": " << job.state.text;
        }
    }
}

}  // namespace
}  // namespace orlinde
