#include <QLocale>
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

namespace orlinde {
namespace {

using Kind = FileJob::State::Kind;

struct FilesMode : ::testing::Test, test::ModelFixture {
    test::TemporaryDirectory folder;
    AppViewModel& app = *model;
    FilesModel& m = app.filesMode();

    std::filesystem::path file(const std::string& name, std::size_t size = 100) {
        test::writeFile(folder / name, test::patternBytes(size));
        return folder / name;
    }
    std::vector<Kind> states() const {
        std::vector<Kind> kinds;
        for (const FileJob& job : m.jobs()) {
            kinds.push_back(job.state.kind);
        }
        return kinds;
    }
    bool finished() const { return !m.isProcessing(); }
};

TEST_F(FilesMode, DuplicatesAndFoldersAreSkippedSilently) {
    const auto a = file("a");
    const auto b = file("b");
    std::filesystem::create_directory(folder / "sub");
    m.addFiles({a, b, a, folder.path() / "sub" / ".." / "a", folder.path() / "./b",
                folder.path().native() + "/sub/", "relative/file"});
    ASSERT_EQ(m.jobs().size(), 2u);
    EXPECT_EQ(m.jobs()[0].url, a);
    EXPECT_EQ(m.jobs()[1].url, b);
    EXPECT_FALSE(app.errorMessage());
    // A folder named without the trailing separator is queued, and fails when hashed.
    m.addFiles({folder.path() / "sub"});
    ASSERT_EQ(m.jobs().size(), 3u);
    m.startProcessing();
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    EXPECT_EQ(states(), (std::vector<Kind>{Kind::complete, Kind::complete, Kind::failed}));
    EXPECT_EQ(m.jobs()[2].state.message,
              QStringLiteral("The selected item is not a regular file."));
    EXPECT_EQ(m.overallProgress(), 1.0);
}

TEST_F(FilesMode, QueueLimit) {
    QLocale::setDefault(QLocale(QLocale::English));
    const QString limitMessage = QStringLiteral("The file queue is limited to 100,000 items.");
    std::vector<std::filesystem::path> many;
    for (std::size_t i = 0; i + 1 < FilesModel::queueLimit; ++i) {
        many.push_back(folder.path() / ("f" + std::to_string(i)));
    }
    m.addFiles(many);
    ASSERT_EQ(m.jobs().size(), FilesModel::queueLimit - 1);
    EXPECT_FALSE(app.errorMessage());

    m.addFiles({folder / "new1", folder / "new2"});  // room for one
    EXPECT_EQ(m.jobs().size(), FilesModel::queueLimit);
    EXPECT_EQ(app.errorMessage(), limitMessage);

    app.setErrorMessage(std::nullopt);
    m.addFiles({folder / "new3"});
    EXPECT_EQ(m.jobs().size(), FilesModel::queueLimit);
    EXPECT_EQ(app.errorMessage(), limitMessage);

    // Reaching the limit exactly with a duplicate among the locations reports it too.
    m.removeJob(m.jobs().back().id);
    app.setErrorMessage(std::nullopt);
    m.addFiles({folder / "new4", folder / "f0"});
    EXPECT_EQ(m.jobs().size(), FilesModel::queueLimit);
    EXPECT_EQ(app.errorMessage(), limitMessage);
    QLocale::setDefault(QLocale::c());
}

TEST_F(FilesMode, RemovingRenumbersAndDropsTheResult) {
    m.addFiles({file("a"), file("b"), file("c")});
    m.startProcessing();
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    const QUuid removed = m.jobs()[0].id;
    const QUuid last = m.jobs()[2].id;
    m.removeJob(removed);
    ASSERT_EQ(m.jobs().size(), 2u);
    EXPECT_EQ(m.jobIndex(last), 1u);
    EXPECT_EQ(m.jobIndex(removed), std::nullopt);
    EXPECT_EQ(m.result(removed), nullptr);
    EXPECT_EQ(m.results().size(), 2u);
    ASSERT_NE(m.result(last), nullptr);  // the later results moved up with their rows
    EXPECT_EQ(m.result(last)->id, last);
    m.addFiles({folder / "a"});  // its location is free again
    EXPECT_EQ(m.jobs().size(), 3u);
}

TEST_F(FilesMode, AFailingFileInTheMiddleDoesNotStopTheBatch) {
    m.addFiles({file("a"), folder / "missing", file("c")});
    std::vector<double> progress;
    QObject::connect(&m, &FilesModel::overallProgressChanged,
                     [&] { progress.push_back(m.overallProgress()); });
    m.startProcessing();
    EXPECT_TRUE(m.isProcessing());
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    EXPECT_EQ(states(), (std::vector<Kind>{Kind::complete, Kind::failed, Kind::complete}));
    EXPECT_EQ(m.jobs()[1].state.message, QStringLiteral("No such file or directory"));
    ASSERT_EQ(m.results().size(), 2u);
    EXPECT_EQ(m.results()[0].id, m.jobs()[0].id);
    EXPECT_EQ(m.results()[1].id, m.jobs()[2].id);
    EXPECT_EQ(m.overallProgress(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(FilesMode, CancellingDuringTheThirdOfFiveFiles) {
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(file("f" + std::to_string(i), i == 2 ? 256u << 20 : 1000u));
    }
    m.setSelectedAlgorithms(AlgorithmSet::all());  // slow enough to catch the third file mid-way
    m.addFiles(files);
    m.startProcessing();
    ASSERT_TRUE(test::waitUntil(
        [&] { return m.jobs()[2].state.kind == Kind::hashing && m.jobs()[2].state.progress > 0; }));
    m.cancelProcessing();
    EXPECT_EQ(states(), (std::vector<Kind>{Kind::complete, Kind::complete, Kind::queued,
                                           Kind::queued, Kind::queued}));
    EXPECT_TRUE(m.isProcessing());  // until the run has ended
    m.startProcessing();            // refused meanwhile
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(states(), (std::vector<Kind>{Kind::complete, Kind::complete, Kind::queued,
                                           Kind::queued, Kind::queued}));
    EXPECT_EQ(m.results().size(), 2u);
    EXPECT_LT(m.overallProgress(), 0.6);
}

TEST_F(FilesMode, ClearingDuringARunEmptiesTheQueueAtOnce) {
    m.setSelectedAlgorithms(AlgorithmSet::all());
    m.addFiles({file("big", 128u << 20), file("small")});
    m.startProcessing();
    ASSERT_TRUE(test::waitUntil([&] { return m.jobs()[0].state.kind == Kind::hashing; }));
    m.clearFiles();
    EXPECT_TRUE(m.jobs().empty());
    EXPECT_TRUE(m.results().empty());
    EXPECT_EQ(m.overallProgress(), 0.0);
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(m.jobs().empty());
    EXPECT_TRUE(m.results().empty());
    EXPECT_EQ(m.overallProgress(), 0.0);
}

TEST_F(FilesMode, GuardsOfStartAndDrop) {
    m.startProcessing();  // empty queue
    EXPECT_FALSE(m.isProcessing());
    const auto a = file("a");
    m.addFiles({a});
    m.setSelectedAlgorithms({});
    m.startProcessing();  // no algorithm
    EXPECT_FALSE(m.isProcessing());
    m.setSelectedAlgorithms(HashAlgorithm::recommended());

    m.addDroppedFiles({a});  // nothing new: no run
    ASSERT_TRUE(test::waitUntil([&] { return !m.isScanningFolders(); }));
    EXPECT_FALSE(m.isProcessing());
    // Large enough for the run to be going on when the drop's scan has ended.
    m.setSelectedAlgorithms(AlgorithmSet::all());
    m.addDroppedFiles({a, file("b", 64u << 20)});
    ASSERT_TRUE(test::waitUntil([&] { return !m.isScanningFolders(); }));
    EXPECT_TRUE(m.isProcessing());
    m.addFiles({file("c")});  // refused while running
    EXPECT_EQ(m.jobs().size(), 2u);
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    EXPECT_EQ(m.results().size(), 2u);
}

TEST_F(FilesMode, DestroyingTheModelDuringARunIsSafe) {
    m.setSelectedAlgorithms(AlgorithmSet::all());
    m.addFiles({file("big", 64u << 20)});
    m.startProcessing();
    ASSERT_TRUE(test::waitUntil([&] { return m.jobs()[0].state.kind == Kind::hashing; }));
    model.reset();  // stops and waits for the worker; its queued calls are dropped
    test::processEventsFor(std::chrono::milliseconds(50));
}

TEST_F(FilesMode, ChooseFilesAddsWithoutStarting) {
    panels.fileChoices.push_back({file("a"), file("b")});
    m.chooseFiles();
    EXPECT_EQ(m.jobs().size(), 2u);
    EXPECT_FALSE(m.isProcessing());
    m.chooseFiles();  // cancelled panel
    EXPECT_EQ(m.jobs().size(), 2u);
}

}  // namespace
}  // namespace orlinde
