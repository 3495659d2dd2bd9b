#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

namespace orlinde {
namespace {

using Format = ManifestService::Format;

struct ExportActions : ::testing::Test, test::ModelFixture {
    test::TemporaryDirectory folder;
    AppViewModel& m = *model;

    std::filesystem::path file(const std::string& name, const std::string& content) {
        test::writeFile(folder / name, content);
        return folder / name;
    }
    // Runs a batch over the files and waits for it to end.
    void hash(const std::vector<std::filesystem::path>& files, AlgorithmSet algorithms) {
        m.setSelectedAlgorithms(algorithms);
        m.addFiles(files);
        m.startProcessing();
        ASSERT_TRUE(test::waitUntil([&] { return !m.isProcessing(); }));
    }
    void hashSome() {
        hash({file("a", "abc"), file("b", "hello")}, {HashAlgorithm::md5, HashAlgorithm::sha256});
        ASSERT_EQ(m.results().size(), 2u);
    }
    bool exportEnded() {
        return test::waitUntil([&] { return !m.isExporting(); });
    }
    // What the writer itself produces for the model's results.
    std::string expectedContent(Format format) {
        const auto reference = folder / "reference";
        ManifestService::write(m.results(), format, reference);
        return test::readFile(reference);
    }
};

TEST_F(ExportActions, NoPanelWithoutResultsOrWhileBusy) {
    m.exportResults(Format::plainText);  // nothing hashed yet
    EXPECT_EQ(panels.panelsShown, 0);

    hashSome();
    // During a batch run.
    test::writeFile(folder / "large", test::patternBytes(40 * 1024 * 1024));
    m.addFiles({folder / "large"});
    m.startProcessing();
    ASSERT_TRUE(m.isProcessing());
    m.exportResults(Format::plainText);
    EXPECT_EQ(panels.panelsShown, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !m.isProcessing(); }));

    // While another export is being written.
    panels.saveChoices.emplace_back(folder / "list.txt");
    m.exportResults(Format::plainText);
    ASSERT_TRUE(m.isExporting());
    m.exportResults(Format::csv);
    EXPECT_EQ(panels.panelsShown, 1);
    ASSERT_TRUE(exportEnded());
}

TEST_F(ExportActions, CancelledPanelChangesNothingAndProposesTheFormatsName) {
    hashSome();
    m.setErrorMessage(QStringLiteral("earlier"));
    for (Format format : {Format::plainText, Format::csv, Format::json}) {
        m.exportResults(format);
        EXPECT_FALSE(m.isExporting());
    }
    EXPECT_EQ(panels.proposedNames, (std::vector<QString>{QStringLiteral("checksums.txt"),
                                                          QStringLiteral("checksums.csv"),
                                                          QStringLiteral("checksums.json")}));
    EXPECT_EQ(m.errorMessage(), QStringLiteral("earlier"));
}

TEST_F(ExportActions, WritesEachFormat) {
    hashSome();
    for (Format format : {Format::plainText, Format::csv, Format::json}) {
        SCOPED_TRACE(std::string(ManifestService::rawValue(format)));
        m.setErrorMessage(QStringLiteral("earlier"));
        const auto destination =
            folder / ("out." + std::string(ManifestService::fileExtension(format)));
        panels.saveChoices.emplace_back(destination);
        m.exportResults(format);
        EXPECT_FALSE(m.errorMessage());
        ASSERT_TRUE(exportEnded());
        EXPECT_FALSE(m.errorMessage());
        EXPECT_EQ(test::readFile(destination), expectedContent(format));
    }
}

TEST_F(ExportActions, FailureIsReportedUnlessCancelled) {
    hashSome();
    const auto unreachable = folder / "no such folder" / "checksums.txt";

    panels.saveChoices.emplace_back(unreachable);
    m.exportResults(Format::plainText);
    ASSERT_TRUE(exportEnded());
    ASSERT_TRUE(m.errorMessage());
    EXPECT_FALSE(m.errorMessage()->isEmpty());

    // Cancelled, the same failure says nothing: whether the writer still meets the stop
    // request, or has already failed and queued its message.
    for (const auto headStart : {std::chrono::milliseconds(0), std::chrono::milliseconds(500)}) {
        SCOPED_TRACE(headStart.count());
        m.setErrorMessage(std::nullopt);
        panels.saveChoices.emplace_back(unreachable);
        m.exportResults(Format::plainText);
        std::this_thread::sleep_for(headStart);  // no events are delivered meanwhile
        m.cancelExport();
        EXPECT_TRUE(m.isExporting());
        ASSERT_TRUE(exportEnded());
        test::processEventsFor(std::chrono::milliseconds(100));
        EXPECT_FALSE(m.errorMessage());
    }
}

TEST_F(ExportActions, CancelDuringALargeExport) {
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 2000; ++i) {
        files.push_back(file("f" + std::to_string(i), std::to_string(i)));
    }
    hash(files, AlgorithmSet::all());
    ASSERT_EQ(m.results().size(), files.size());
    const auto destination = folder / "list.json";
    panels.saveChoices.emplace_back(destination);
    m.exportResults(Format::json);
    m.cancelExport();
    ASSERT_TRUE(exportEnded());
    test::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(m.errorMessage());
    // Either nothing or the whole list: never a partial file at the destination.
    if (std::filesystem::exists(destination)) {
        EXPECT_EQ(test::readFile(destination), expectedContent(Format::json));
    }
    // The export handle is gone: a new export runs.
    panels.saveChoices.emplace_back(destination);
    m.exportResults(Format::json);
    ASSERT_TRUE(m.isExporting());
    ASSERT_TRUE(exportEnded());
    EXPECT_EQ(test::readFile(destination), expectedContent(Format::json));
}

TEST_F(ExportActions, CopyAndReveal) {
    const auto abc = file("abc", "abc");
    const auto gone = file("gone", "x");
    const auto hello = file("hello", "hello");
    m.addFiles({abc, gone, hello});
    std::filesystem::remove(gone);
    hash({}, {HashAlgorithm::crc32, HashAlgorithm::md5});
    ASSERT_EQ(m.jobs().size(), 3u);
    const QUuid abcID = m.jobs()[0].id;
    const QUuid goneID = m.jobs()[1].id;
    ASSERT_EQ(m.jobs()[1].state.kind, FileJob::State::Kind::failed);

    m.copyAllHashes(abcID);
    m.copyAllHashes(goneID);               // failed: no result
    m.copyAllHashes(QUuid::createUuid());  // not in the queue
    EXPECT_EQ(panels.clipboardTexts,
              std::vector<QString>{QStringLiteral("MD5: 900150983cd24fb0d6963f7d28e17f72\n"
                                                  "CRC-32: 352441c2")});

    m.revealInFileManager(abcID);
    m.revealInFileManager(QUuid::createUuid());
    EXPECT_EQ(panels.revealed, std::vector<std::filesystem::path>{abc});
}

TEST_F(ExportActions, CopyingASingleDigest) {
    hash({file("abc", "abc")}, {HashAlgorithm::sha256});
    m.copyAllHashes(m.jobs()[0].id);
    EXPECT_EQ(panels.clipboardTexts,
              std::vector<QString>{QStringLiteral(
                  "SHA-256: ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")});
}

}  // namespace
}  // namespace orlinde
