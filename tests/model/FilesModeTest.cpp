/*
 * Drives the file queue of a real view model through adding, hashing, cancelling, clearing and
 * destroying, and checks rows, results, progress and the error message. Hashing goes on in a
 * worker after startProcessing has returned, so a test starts a run, lets test::waitUntil pass the
 * time until a condition holds, and then looks at the outcome. LaterRun adds cases where a
 * finished queue is run again and results may be kept instead of computed anew. Where a run has to
 * be caught under way, a large file and the full algorithm set make it last long enough.
 */
#include <cstdio>
#include <fstream>
#include <set>

#include <QLocale>
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

namespace orlinde {
namespace {

using Kind = FileJob::State::Kind;

// The references are bound to the model that the ModelFixture base has already made when the
// members are initialised. They don't follow the model pointer: once a test resets it, app and m
// must not be used any more.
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
    // Also true before a run has begun, so waiting on it means something only after
    // startProcessing, which sets isProcessing before it returns.
    bool finished() const { return !m.isProcessing(); }
};

TEST_F(FilesMode, DuplicatesAndFoldersAreSkippedSilently) {
    const auto a = file("a");
    const auto b = file("b");
    std::filesystem::create_directory(folder / "sub");
    // Seven locations leave two rows: a and b come back as a plain repeat, through "sub/.." and
    // through "./", the trailing separator marks sub as a folder, and the last path is not
    // absolute.
    m.addFiles({a, b, a, folder.path() / "sub" / ".." / "a", folder.path() / "./b",
                folder.path().native() + "/sub/", "relative/file"});
    ASSERT_EQ(m.jobs().size(), 2u);
    EXPECT_EQ(m.jobs()[0].path, a);
    EXPECT_EQ(m.jobs()[1].path, b);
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
    // The expected text has a grouping comma, which the English locale writes and the C locale set
    // back at the end does not.
    QLocale::setDefault(QLocale(QLocale::English));
    const QString limitMessage = QStringLiteral("The file queue is limited to 100,000 items.");
    std::vector<std::filesystem::path> many;
    // Gives queueLimit - 1 paths, 99,999 for a limit of 100,000. None of the files is created,
    // since queueing a location does not need the file to exist.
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
    // 99,999 rows plus new4 make 100,000, and f0 would have added no row in any case.
    m.addFiles({folder / "new4", folder / "f0"});
    EXPECT_EQ(m.jobs().size(), FilesModel::queueLimit);
    EXPECT_EQ(app.errorMessage(), limitMessage);
    QLocale::setDefault(QLocale::c());
}

// Removing row 0 of three must shift rows, results and the lookup by id together: c goes from row
// 2 to row 1 while its id stays the same, so ids can be held on to across a removal but row
// numbers can't.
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
    // A failed row has no entry in results, so positions differ from rows: results()[1] belongs to
    // row 2. Match by id, or ask resultOfRow.
    ASSERT_EQ(m.results().size(), 2u);
    EXPECT_EQ(m.results()[0].id, m.jobs()[0].id);
    EXPECT_EQ(m.results()[1].id, m.jobs()[2].id);
    EXPECT_EQ(m.overallProgress(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(FilesMode, CancellingDuringTheThirdOfFiveFiles) {
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 5; ++i) {
        // Only the third file is large, 256 MiB against 1000 bytes, so the first two are done
        // quickly and the run is then held up in row 2.
        files.push_back(file("f" + std::to_string(i), i == 2 ? 256u << 20 : 1000u));
    }
    m.setSelectedAlgorithms(AlgorithmSet::all());  // slow enough to catch the third file mid-way
    m.addFiles(files);
    m.startProcessing();
    ASSERT_TRUE(test::waitUntil(
        [&] { return m.jobs()[2].state.kind == Kind::hashing && m.jobs()[2].state.progress > 0; }));
    m.cancelProcessing();
    // The cancel puts the interrupted row back to queued at once, without waiting for the worker.
    EXPECT_EQ(states(), (std::vector<Kind>{Kind::complete, Kind::complete, Kind::queued,
                                           Kind::queued, Kind::queued}));
    EXPECT_TRUE(m.isProcessing());  // until the run has ended
    m.startProcessing();            // refused meanwhile
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    // Gives calls still waiting in the event queue time to arrive; a late progress or result for
    // row 2 would then show up in the states below.
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(states(), (std::vector<Kind>{Kind::complete, Kind::complete, Kind::queued,
                                           Kind::queued, Kind::queued}));
    EXPECT_EQ(m.results().size(), 2u);
    EXPECT_LT(m.overallProgress(), 0.6);
}

// A later run of the queue: which rows it reads again, and what their rows hold afterwards.
struct LaterRun : FilesMode {
    // A void helper because ASSERT_TRUE returns from the function it stands in. A timeout
    // therefore ends this helper, and the test calling it goes on to its own checks.
    void runAndWait() {
        m.startProcessing();
        ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    }
};

// Runs a one-row queue, changes the file or the algorithms, adds a second row and runs again.
// Watching which rows enter the hashing state tells reading from reuse, and the results are then
// compared with a copy from the first run.
TEST_F(LaterRun, ReadsOnlyTheRowsWhoseDigestsLackAnAlgorithmOrWhoseFileChanged) {
    namespace fs = std::filesystem;
    const AlgorithmSet first = HashAlgorithm::recommended();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;  // of the first file, between the runs
        AlgorithmSet second;                          // chosen for the later run
        bool readAgain;
        bool contentChanged;
    };
    const auto rewrite = [](const fs::path& path) {
        const auto before = fs::last_write_time(path);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(100, 'x');
        // The time is set five seconds past the old one instead of left to the clock, so it
        // differs even if both writes fall within one tick of the file system.
        fs::last_write_time(path, before + std::chrono::seconds(5));
    };
    const auto touch = [](const fs::path& path) {
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    };
    // Same size and modification time, another inode.
    const auto replace = [](const fs::path& path) {
        const auto before = fs::last_write_time(path);
        const fs::path other = path.native() + ".new";
        std::ofstream(other, std::ios::binary) << std::string(100, 'y');
        fs::last_write_time(other, before);
        fs::rename(other, path);
    };
    const std::vector<Case> cases = {
        {"unchanged, the same algorithms", nullptr, first, false, false},
        {"unchanged, fewer algorithms", nullptr, {HashAlgorithm::sha256}, false, false},
        {"unchanged, one algorithm more",
         nullptr,
         {HashAlgorithm::sha256, HashAlgorithm::blake3, HashAlgorithm::md5},
         true,
         false},
        {"rewritten", rewrite, first, true, true},
        {"touched", touch, first, true, false},
        {"replaced by a file of the same size and time", replace, first, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A model of its own per case, so no rows, results or algorithm choice carry over. The
        // file names hold the case name because the folder is shared.
        test::ModelFixture fixture;
        FilesModel& files = fixture.model->filesMode();
        const fs::path a = folder / (std::string(c.name) + ".a");
        test::writeFile(a, test::patternBytes(4u << 20));
        files.setSelectedAlgorithms(first);
        files.addFiles({a});
        files.startProcessing();
        ASSERT_TRUE(test::waitUntil([&] { return !files.isProcessing(); }));
        const FileResult before = *files.resultOfRow(0);
        if (c.change) {
            c.change(a);
        }
        const fs::path b = folder / (std::string(c.name) + ".b");
        test::writeFile(b, test::patternBytes(6));
        files.addFiles({b});
        files.setSelectedAlgorithms(c.second);
        std::set<int> read;
        QObject::connect(&files, &FilesModel::jobChanged, [&](int row) {
            if (files.jobs()[static_cast<std::size_t>(row)].state.kind == Kind::hashing) {
                read.insert(row);
            }
        });
        files.startProcessing();
        ASSERT_TRUE(test::waitUntil([&] { return !files.isProcessing(); }));
        const std::set<int> expectedReads =
            c.readAgain ? std::set<int>{0, 1} : std::set<int>{1};  // the new row, always
        EXPECT_EQ(read, expectedReads);
        ASSERT_EQ(files.results().size(), 2u);
        for (std::size_t row = 0; row < 2; ++row) {
            EXPECT_EQ(files.jobs()[row].state.kind, Kind::complete);
            EXPECT_EQ(files.results()[row].id, files.jobs()[row].id);  // in queue order
            // With fewer algorithms chosen, the kept result of row 0 is cut down to SHA-256 alone
            // without reading the file.
            EXPECT_EQ(files.resultOfRow(row)->hashes.algorithms(), c.second);
        }
        const FileResult& after = *files.resultOfRow(0);
        if (!c.readAgain) {
            EXPECT_EQ(after.duration, before.duration);  // the same reading's
        }
        const bool digestChanged =
            after.hashes.at(HashAlgorithm::sha256) != before.hashes.at(HashAlgorithm::sha256);
        EXPECT_EQ(digestChanged, c.contentChanged);
        // What an export holds is what the rows show: the later run's algorithms, for both.
        for (const HashService::FileHashResult& exported : files.resultsForExport()) {
            EXPECT_EQ(exported.hashes.size(), c.second.size());
        }
    }
}

TEST_F(LaterRun, AFileGoneSinceItsDigestsFailsAndLosesThem) {
    const auto a = file("a");
    const auto b = file("b");
    m.addFiles({a, b});
    runAndWait();
    std::filesystem::remove(a);
    runAndWait();
    EXPECT_EQ(states(), (std::vector<Kind>{Kind::failed, Kind::complete}));
    EXPECT_EQ(m.jobs()[0].state.message, QStringLiteral("No such file or directory"));
    EXPECT_EQ(m.resultOfRow(0), nullptr);
    ASSERT_EQ(m.results().size(), 1u);
    EXPECT_EQ(m.results()[0].id, m.jobs()[1].id);
}

// A finished run, then Calculate and Cancel: nothing it had is lost. And a run cancelled while
// it reads a changed file keeps what it had finished, and what it had not yet looked at.
TEST_F(LaterRun, ACancelledRunKeepsEveryResultItFinishedAndEveryRowItDidNotReach) {
    m.setSelectedAlgorithms(AlgorithmSet::all());
    const auto big = file("big", 256u << 20);  // slow enough to be caught mid-way
    m.addFiles({file("a"), big, file("c")});
    runAndWait();
    // Hides the fixture's finished(), which is why the waits below ask isProcessing directly.
    const std::vector<FileResult> finished = m.results();
    m.startProcessing();
    m.cancelProcessing();
    ASSERT_TRUE(test::waitUntil([&] { return !m.isProcessing(); }));
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(m.results(), finished);
    EXPECT_EQ(states(), (std::vector<Kind>{Kind::complete, Kind::complete, Kind::complete}));

    // The big file changes: the later run reads it, and is cancelled meanwhile.
    std::filesystem::last_write_time(
        big, std::filesystem::last_write_time(big) + std::chrono::seconds(5));
    m.startProcessing();
    ASSERT_TRUE(test::waitUntil(
        [&] { return m.jobs()[1].state.kind == Kind::hashing && m.jobs()[1].state.progress > 0; }));
    m.cancelProcessing();
    ASSERT_TRUE(test::waitUntil([&] { return !m.isProcessing(); }));
    test::processEventsFor(std::chrono::milliseconds(50));
    // Row 1 goes back to queued without a result. Row 2 was still to come and keeps its digests,
    // now at position 1 of results because row 1 has no entry.
    EXPECT_EQ(states(), (std::vector<Kind>{Kind::complete, Kind::queued, Kind::complete}));
    ASSERT_EQ(m.results().size(), 2u);
    EXPECT_EQ(m.results()[0], finished[0]);
    EXPECT_EQ(m.results()[1], finished[2]);
    EXPECT_EQ(m.resultOfRow(1), nullptr);  // its digests were of what the file held before
}

TEST_F(FilesMode, ClearingDuringARunEmptiesTheQueueAtOnce) {
    m.setSelectedAlgorithms(AlgorithmSet::all());
    m.addFiles({file("big", 128u << 20), file("small")});
    m.startProcessing();
    ASSERT_TRUE(test::waitUntil([&] { return m.jobs()[0].state.kind == Kind::hashing; }));
    // The worker may still be inside the big file here. The queue is emptied without waiting for
    // it, and what it sends later must find no row to write to, which the second set of checks
    // covers.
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

    // A drop starts a run by itself, but only if it adds a row, and a is queued already. The scan
    // goes on in the background, so its end must be awaited before isProcessing tells anything.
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
    // The file a had not been hashed before, so the run started by the drop covers the whole
    // queue, not just the new row.
    EXPECT_EQ(m.results().size(), 2u);
}

TEST_F(FilesMode, DestroyingTheModelDuringARunIsSafe) {
    m.setSelectedAlgorithms(AlgorithmSet::all());
    m.addFiles({file("big", 64u << 20)});
    m.startProcessing();
    ASSERT_TRUE(test::waitUntil([&] { return m.jobs()[0].state.kind == Kind::hashing; }));
    model.reset();  // stops and waits for the worker; its queued calls are dropped
    // app and m refer to the destroyed model from here on. Events are processed so that a call
    // that outlived the model would run now.
    test::processEventsFor(std::chrono::milliseconds(50));
}

TEST_F(FilesMode, ChooseFilesAddsWithoutStarting) {
    // One prepared answer for the panel: the first chooseFiles takes it, and the second finds none
    // left, which stands for a cancelled panel.
    panels.fileChoices.push_back({file("a"), file("b")});
    m.chooseFiles();
    EXPECT_EQ(m.jobs().size(), 2u);
    EXPECT_FALSE(m.isProcessing());
    m.chooseFiles();  // cancelled panel
    EXPECT_EQ(m.jobs().size(), 2u);
}

}  // namespace
}  // namespace orlinde
