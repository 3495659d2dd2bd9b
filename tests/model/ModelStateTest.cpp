/*
 * Checks the view model as a whole: its state when new, its change signals, and what happens to
 * running work when it is destroyed or shut down. Each scenario builds its own fixture, so no
 * state carries over between them. The interruption tests use a large file to keep workers busy,
 * then pump the event loop afterwards so that calls still queued get their chance to arrive.
 */
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "TemporaryDirectory.h"

namespace orlinde {
namespace {

TEST(ModelState, AFreshModelIsIdleAndEmpty) {
    test::ModelFixture fixture;
    // Reading through a const reference keeps this test to the const accessors, so the checks
    // themselves cannot start work or change a setting.
    const AppViewModel& model = *fixture.model;
    EXPECT_EQ(model.mode(), AppMode::files);
    EXPECT_EQ(model.filesMode().selectedAlgorithms(),
              (AlgorithmSet{HashAlgorithm::sha256, HashAlgorithm::blake3}));
    EXPECT_TRUE(model.filesMode().jobs().empty());
    EXPECT_TRUE(model.filesMode().results().empty());
    EXPECT_TRUE(model.textMode().hashes().empty());
    EXPECT_TRUE(model.textMode().input().isEmpty());
    EXPECT_TRUE(model.verifyMode().expectedHash().isEmpty());
    EXPECT_FALSE(model.manifestMode().hasEntries());
    EXPECT_TRUE(model.manifestMode().warnings().empty());
    // The flags, progress values and counts are checked in groups; a failure in one of these loops
    // reports the shared line, not which accessor gave the value.
    for (bool flag : {model.filesMode().isProcessing(), model.filesMode().isExporting(),
                      model.verifyMode().isVerifying(), model.compareMode().isComparing(),
                      model.manifestMode().isLoading(), model.manifestMode().isVerifying()}) {
        EXPECT_FALSE(flag);
    }
    for (double progress : {model.filesMode().overallProgress(), model.verifyMode().progress(),
                            model.compareMode().progress(), model.manifestMode().progress()}) {
        EXPECT_EQ(progress, 0.0);
    }
    for (std::int64_t count :
         {model.textMode().utf8ByteCount(), model.manifestMode().ignoredLineCount(),
          model.manifestMode().unsupportedLineCount(), model.manifestMode().matchedCount(),
          model.manifestMode().mismatchCount(), model.manifestMode().errorCount()}) {
        EXPECT_EQ(count, 0);
    }
    // An unset optional converts to false, so these checks mean that no value is present, which
    // differs from the empty strings checked above.
    EXPECT_FALSE(model.errorMessage());
    EXPECT_FALSE(model.verifyMode().filePath());
    EXPECT_FALSE(model.verifyMode().algorithmOverride());
    EXPECT_FALSE(model.verifyMode().result());
    EXPECT_FALSE(model.compareMode().firstPath());
    EXPECT_FALSE(model.compareMode().secondPath());
    EXPECT_FALSE(model.compareMode().result());
    EXPECT_FALSE(model.manifestMode().listPath());
    EXPECT_FALSE(model.manifestMode().rootPath());
}

// Setting the value that is already held must emit nothing. The mode goes files, files, verify,
// none, which is two changes; the error goes none, x, x, none, which is also two.
TEST(ModelState, SettersNotifyOnlyOnChange) {
    test::ModelFixture fixture;
    AppViewModel& model = *fixture.model;
    int modeChanges = 0;
    int errorChanges = 0;
    QObject::connect(&model, &AppViewModel::modeChanged, [&] { ++modeChanges; });
    QObject::connect(&model, &AppViewModel::errorMessageChanged, [&] { ++errorChanges; });
    model.setMode(AppMode::files);
    model.setMode(AppMode::verify);
    // The mode can be cleared as well as switched, and clearing it counts as a change.
    model.setMode(std::nullopt);
    model.setErrorMessage(QStringLiteral("x"));
    model.setErrorMessage(QStringLiteral("x"));
    model.setErrorMessage(std::nullopt);
    EXPECT_EQ(modeChanges, 2);
    EXPECT_EQ(errorChanges, 2);
}

}  // namespace
}  // namespace orlinde

namespace orlinde {
namespace {

using namespace std::chrono_literals;

// Every kind of run is interrupted by the model's destruction while its worker is busy; the
// worker is stopped and waited for, and none of its queued calls reaches freed state (the
// sanitizer build checks the latter).
TEST(ModelState, DestroyingTheModelDuringEachKindOfRunIsSafe) {
    test::TemporaryDirectory folder;
    const auto big = folder / "big.bin";
    // 96u << 20 is 100663296 bytes, enough to keep a worker occupied while the model is taken
    // down.
    test::writeFile(big, std::vector<std::uint8_t>(96u << 20, 0x5a));
    // The list names the big file with a digest of 64 zeros. Verification still has to read the
    // file to compare it, and whether it matches does not matter here.
    test::writeFile(folder / "list.sha256", std::string(64, '0') + "  big.bin\n");

    // One way to make the model busy: start sets the work going, and busy confirms that it is
    // under way before the model is destroyed. The lambdas capture the folder and path by
    // reference, so both are declared before the table.
    struct Run {
        const char* name;
        std::function<void(AppViewModel&, test::FakePanels&)> start;
        std::function<bool(const AppViewModel&)> busy;
    };
    const std::vector<Run> runs = {
        {"batch",
         [&](AppViewModel& m, test::FakePanels&) {
             m.filesMode().setSelectedAlgorithms(AlgorithmSet::all());
             m.filesMode().addDroppedFiles({big});
             // Dropped paths are scanned asynchronously, so the batch is not expected to be
             // processing until the scan has ended.
             test::waitUntil([&] { return !m.filesMode().isScanningFolders(); });
         },
         [](const AppViewModel& m) { return m.filesMode().isProcessing(); }},
        {"text",
         [](AppViewModel& m, test::FakePanels&) {
             // 32 << 20 is 33554432 characters, each one byte in UTF-8, so hashing the text takes
             // noticeable time.
             m.textMode().setInput(QString(32 << 20, QLatin1Char('t')));
             m.textMode().updateHash();
         },
         [](const AppViewModel&) { return true; }},
        {"verify",
         [&](AppViewModel& m, test::FakePanels&) {
             m.verifyMode().setFilePath(big);
             // 128 hex digits spell 64 bytes, the length of a 512-bit digest.
             m.verifyMode().setExpectedHash(QString(128, QLatin1Char('0')));
             m.verifyMode().verify();
         },
         [](const AppViewModel& m) { return m.verifyMode().isVerifying(); }},
        {"compare",
         [&](AppViewModel& m, test::FakePanels&) {
             m.compareMode().setFirstPath(big);
             m.compareMode().setSecondPath(big.native() + "-copy");
             // The path may be set before the file exists, but the copy has to be complete before
             // compare is called.
             std::filesystem::copy_file(big, big.native() + "-copy",
                                        std::filesystem::copy_options::overwrite_existing);
             m.compareMode().compare();
         },
         [](const AppViewModel& m) { return m.compareMode().isComparing(); }},
        {"manifest",
         [&](AppViewModel& m, test::FakePanels& panels) {
             m.manifestMode().loadList(folder / "list.sha256");
             test::waitUntil([&] { return !m.manifestMode().isLoading(); });
             // The fake panel answers from this queue, so the folder must be pushed before
             // chooseRoot asks for one. The list was loaded without a root, and verification comes
             // after the root is chosen.
             panels.folderChoices.push_back(folder.path());
             m.manifestMode().chooseRoot();
             m.manifestMode().verify();
         },
         [](const AppViewModel& m) { return m.manifestMode().isVerifying(); }},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        test::ModelFixture fixture;
        run.start(*fixture.model, fixture.panels);
        EXPECT_TRUE(run.busy(*fixture.model));
        test::processEventsFor(150ms);  // the worker is running and has queued calls
        // Only the model is destroyed; the fixture's panels stay alive. Processing events
        // afterwards gives any call still queued for the dead model the chance to run and expose
        // itself.
        fixture.model.reset();
        test::processEventsFor(50ms);
    }
}

// Shutdown differs from destruction in that the model stays usable for queries. Progress and
// result are cleared at once, while the busy flags drop only when the workers have returned, hence
// the wait between the two groups of checks.
TEST(ModelState, ShutdownStopsEveryRunAndKeepsTheQueue) {
    test::TemporaryDirectory folder;
    const auto big = folder / "big.bin";
    test::writeFile(big, std::vector<std::uint8_t>(96u << 20, 0x5a));
    test::ModelFixture fixture;
    AppViewModel& m = *fixture.model;
    m.filesMode().setSelectedAlgorithms(AlgorithmSet::all());
    m.filesMode().addDroppedFiles({big});
    ASSERT_TRUE(test::waitUntil([&] { return !m.filesMode().isScanningFolders(); }));
    m.verifyMode().setFilePath(big);
    m.verifyMode().setExpectedHash(QString(128, QLatin1Char('0')));
    m.verifyMode().verify();
    // Both runs must be active at the same time, otherwise the shutdown would have nothing to
    // interrupt and the later checks would prove little.
    ASSERT_TRUE(m.filesMode().isProcessing());
    ASSERT_TRUE(m.verifyMode().isVerifying());
    m.shutdown();
    EXPECT_EQ(m.verifyMode().progress(), 0.0);
    EXPECT_FALSE(m.verifyMode().result());
    ASSERT_TRUE(test::waitUntil(
        [&] { return !m.filesMode().isProcessing() && !m.verifyMode().isVerifying(); }));
    // Lets late calls from the stopped workers arrive before the final checks, which would then
    // see a stray result or error.
    test::processEventsFor(50ms);
    // The interrupted job goes back to queued instead of being removed or marked as failed, and it
    // leaves no partial result behind.
    EXPECT_EQ(m.filesMode().jobs().size(), 1u);
    EXPECT_EQ(m.filesMode().jobs()[0].state.kind, FileJob::State::Kind::queued);
    EXPECT_TRUE(m.filesMode().results().empty());
    EXPECT_FALSE(m.verifyMode().result());
    EXPECT_FALSE(m.errorMessage());
}

}  // namespace
}  // namespace orlinde
