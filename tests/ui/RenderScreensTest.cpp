// Renders every screen in its main states to PNG files in the build folder, so that the look
// can be judged by eye. Each file must come out as a picture of the window's content size.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "UiTestSupport.h"

namespace orlinde::test {
namespace {

void render(const ContentFixture& fixture, const char* name) {
    QCoreApplication::processEvents();
    const QDir folder(QStringLiteral(ORLINDE_SCREENSHOT_DIR));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QString path = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    const QImage image = fixture.content->grab().toImage();
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    EXPECT_EQ(QImage(path).size(), QSize(1000, 680));
}

TEST(RenderScreens, FilesScreenStates) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    render(fixture, "files-empty");

    ScratchFiles small({4096, 1 << 20, 300000});
    model.addFiles({small.file(0), small.file(1), small.file(2)});
    render(fixture, "files-queued");

    ScratchFiles large({1u << 30, 1u << 30}, true);
    model.addDroppedFiles({large.file(0), large.file(1)});
    ASSERT_TRUE(waitUntil([&] {
        for (const FileJob& job : model.jobs()) {
            if (job.state.kind == FileJob::State::Kind::hashing && job.state.progress > 0.05) {
                return true;
            }
        }
        return false;
    }));
    render(fixture, "files-processing");
    model.cancelProcessing();
    ASSERT_TRUE(waitUntil([&] { return !model.isProcessing(); }));

    model.clearFiles();
    model.setSelectedAlgorithms(HashAlgorithm::compatibility());
    model.addDroppedFiles({small.file(0), small.file(1), small.file(2)});
    ASSERT_TRUE(waitUntil([&] { return !model.isProcessing(); }));
    render(fixture, "files-results");

    // The failed row first, so that it is in view.
    model.clearFiles();
    model.addDroppedFiles({small.folder / "vanished.iso", small.file(0)});
    ASSERT_TRUE(waitUntil([&] { return !model.isProcessing(); }));
    render(fixture, "files-failed-row");

    fixture.panels.saveChoices.push_back(small.folder / "checksums.txt");
    model.exportResults(ManifestService::Format::plainText);
    ASSERT_TRUE(model.isExporting());
    render(fixture, "files-exporting");
    ASSERT_TRUE(waitUntil([&] { return !model.isExporting(); }));
}

TEST(RenderScreens, TextScreenStates) {
    ContentFixture fixture;
    fixture.model().setMode(AppMode::text);
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().textHashes().empty(); }));
    render(fixture, "text-empty");
    fixture.find<QPlainTextEdit>(QStringLiteral("editor"))
        ->setPlainText(
            QStringLiteral("The quick brown fox jumps over the lazy dog.\nЗдравствуй, мир! 😀"));
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().textHashes().empty(); }));
    render(fixture, "text-with-input");
}

}  // namespace
}  // namespace orlinde::test
