#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "TemporaryDirectory.h"

namespace orlinde {
namespace {

TEST(ModelState, AFreshModelIsIdleAndEmpty) {
    test::ModelFixture fixture;
    const AppViewModel& model = *fixture.model;
    EXPECT_EQ(model.mode(), AppMode::files);
    EXPECT_EQ(model.selectedAlgorithms(),
              (AlgorithmSet{HashAlgorithm::sha256, HashAlgorithm::blake3}));
    EXPECT_TRUE(model.jobs().empty());
    EXPECT_TRUE(model.results().empty());
    EXPECT_TRUE(model.textHashes().empty());
    EXPECT_TRUE(model.textInput().isEmpty());
    EXPECT_TRUE(model.expectedHash().isEmpty());
    EXPECT_FALSE(model.manifestMode().hasEntries());
    EXPECT_TRUE(model.manifestMode().warnings().empty());
    for (bool flag :
         {model.isProcessing(), model.isExporting(), model.isVerifying(), model.isComparing(),
          model.manifestMode().isLoading(), model.manifestMode().isVerifying()}) {
        EXPECT_FALSE(flag);
    }
    for (double progress : {model.overallProgress(), model.verifyProgress(),
                            model.compareProgress(), model.manifestMode().progress()}) {
        EXPECT_EQ(progress, 0.0);
    }
    for (std::int64_t count :
         {model.textUTF8ByteCount(), model.manifestMode().ignoredLineCount(),
          model.manifestMode().unsupportedLineCount(), model.manifestMode().matchedCount(),
          model.manifestMode().mismatchCount(), model.manifestMode().errorCount()}) {
        EXPECT_EQ(count, 0);
    }
    EXPECT_FALSE(model.errorMessage());
    EXPECT_FALSE(model.verifyURL());
    EXPECT_FALSE(model.verifyAlgorithmOverride());
    EXPECT_FALSE(model.verifyResult());
    EXPECT_FALSE(model.compareFirstURL());
    EXPECT_FALSE(model.compareSecondURL());
    EXPECT_FALSE(model.compareResult());
    EXPECT_FALSE(model.manifestMode().listPath());
    EXPECT_FALSE(model.manifestMode().rootPath());
}

TEST(ModelState, SettersNotifyOnlyOnChange) {
    test::ModelFixture fixture;
    AppViewModel& model = *fixture.model;
    int modeChanges = 0;
    int errorChanges = 0;
    QObject::connect(&model, &AppViewModel::modeChanged, [&] { ++modeChanges; });
    QObject::connect(&model, &AppViewModel::errorMessageChanged, [&] { ++errorChanges; });
    model.setMode(AppMode::files);
    model.setMode(AppMode::verify);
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
    test::writeFile(big, std::vector<std::uint8_t>(96u << 20, 0x5a));
    test::writeFile(folder / "list.sha256", std::string(64, '0') + "  big.bin\n");

    struct Run {
        const char* name;
        std::function<void(AppViewModel&, test::FakePanels&)> start;
        std::function<bool(const AppViewModel&)> busy;
    };
    const std::vector<Run> runs = {
        {"batch",
         [&](AppViewModel& m, test::FakePanels&) {
             m.setSelectedAlgorithms(AlgorithmSet::all());
             m.addDroppedFiles({big});
             test::waitUntil([&] { return !m.isScanningFolders(); });
         },
         [](const AppViewModel& m) { return m.isProcessing(); }},
        {"text",
         [](AppViewModel& m, test::FakePanels&) {
             m.setTextInput(QString(32 << 20, QLatin1Char('t')));
             m.updateTextHash();
         },
         [](const AppViewModel&) { return true; }},
        {"verify",
         [&](AppViewModel& m, test::FakePanels&) {
             m.setVerifyURL(big);
             m.setExpectedHash(QString(128, QLatin1Char('0')));
             m.verify();
         },
         [](const AppViewModel& m) { return m.isVerifying(); }},
        {"compare",
         [&](AppViewModel& m, test::FakePanels&) {
             m.setCompareFirstURL(big);
             m.setCompareSecondURL(big.native() + "-copy");
             std::filesystem::copy_file(big, big.native() + "-copy",
                                        std::filesystem::copy_options::overwrite_existing);
             m.compare();
         },
         [](const AppViewModel& m) { return m.isComparing(); }},
        {"manifest",
         [&](AppViewModel& m, test::FakePanels& panels) {
             m.manifestMode().loadList(folder / "list.sha256");
             test::waitUntil([&] { return !m.manifestMode().isLoading(); });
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
        fixture.model.reset();
        test::processEventsFor(50ms);
    }
}

TEST(ModelState, ShutdownStopsEveryRunAndKeepsTheQueue) {
    test::TemporaryDirectory folder;
    const auto big = folder / "big.bin";
    test::writeFile(big, std::vector<std::uint8_t>(96u << 20, 0x5a));
    test::ModelFixture fixture;
    AppViewModel& m = *fixture.model;
    m.setSelectedAlgorithms(AlgorithmSet::all());
    m.addDroppedFiles({big});
    ASSERT_TRUE(test::waitUntil([&] { return !m.isScanningFolders(); }));
    m.setVerifyURL(big);
    m.setExpectedHash(QString(128, QLatin1Char('0')));
    m.verify();
    ASSERT_TRUE(m.isProcessing());
    ASSERT_TRUE(m.isVerifying());
    m.shutdown();
    EXPECT_EQ(m.verifyProgress(), 0.0);
    EXPECT_FALSE(m.verifyResult());
    ASSERT_TRUE(test::waitUntil([&] { return !m.isProcessing() && !m.isVerifying(); }));
    test::processEventsFor(50ms);
    EXPECT_EQ(m.jobs().size(), 1u);
    EXPECT_EQ(m.jobs()[0].state.kind, FileJob::State::Kind::queued);
    EXPECT_TRUE(m.results().empty());
    EXPECT_FALSE(m.verifyResult());
    EXPECT_FALSE(m.errorMessage());
}

}  // namespace
}  // namespace orlinde
