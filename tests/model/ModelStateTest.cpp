#include <gtest/gtest.h>

#include "ModelTestSupport.h"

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
    EXPECT_TRUE(model.manifestJobs().empty());
    EXPECT_TRUE(model.manifestWarnings().empty());
    for (bool flag :
         {model.isProcessing(), model.isExporting(), model.isVerifying(), model.isComparing(),
          model.isLoadingManifest(), model.isManifestVerifying()}) {
        EXPECT_FALSE(flag);
    }
    for (double progress : {model.overallProgress(), model.verifyProgress(),
                            model.compareProgress(), model.manifestProgress()}) {
        EXPECT_EQ(progress, 0.0);
    }
    for (std::int64_t count : {model.textUTF8ByteCount(), model.manifestIgnoredLineCount(),
                               model.manifestUnsupportedLineCount(), model.manifestMatchedCount(),
                               model.manifestMismatchCount(), model.manifestErrorCount()}) {
        EXPECT_EQ(count, 0);
    }
    EXPECT_FALSE(model.errorMessage());
    EXPECT_FALSE(model.verifyURL());
    EXPECT_FALSE(model.verifyAlgorithmOverride());
    EXPECT_FALSE(model.verifyResult());
    EXPECT_FALSE(model.compareFirstURL());
    EXPECT_FALSE(model.compareSecondURL());
    EXPECT_FALSE(model.compareResult());
    EXPECT_FALSE(model.manifestURL());
    EXPECT_FALSE(model.manifestRootURL());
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
