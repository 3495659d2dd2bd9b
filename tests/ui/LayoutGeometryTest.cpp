// Every screen, empty and full, at the window's smallest size, at its start size and at a large
// one: nothing shown may be cut off by its parent, lie over a sibling or get less room than it
// needs. Each is saved as a PNG beside the other renderings.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "LayoutGeometry.h"
#include "ScreenTestSupport.h"
#include "UiTestSupport.h"

namespace orlinde::test {
namespace {

// Takes the larger value for width and height separately, so neither the layout's own need nor an
// explicitly set minimum is undercut. A hint of 900x500 with a set minimum of 885x520 would give
// 900x520. The hint depends on what is shown at the moment, so the result holds for the current
// state of the screen.
QSize smallestSize(const ContentView& content) {
    return content.minimumSizeHint().expandedTo(content.minimumSize());
}

// Brings the content to `size` and returns once pending events and layout requests have been
// handled, so that geometry read afterwards is that of the new size and not of the one before.
void layOutAt(const ContentFixture& fixture, const QSize& size) {
    fixture.content->resize(size);
    // Without a focused widget, neither the judged state nor the saved picture depends on which
    // control happened to have the focus.
    if (QWidget* focus = QApplication::focusWidget()) {
        focus->clearFocus();
    }
    QCoreApplication::processEvents();
    // Laying out one widget can change the room its parent asks for, which posts a further
    // request. The null receiver sends the pending requests of all objects in this thread, and the
    // fixed number of rounds ends the loop even if a layout keeps asking.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// Lays the content out at each size, judges it and saves the picture.
void expectFitsAtEverySize(const ContentFixture& fixture, const char* state) {
    // The smallest size is measured here, after the caller has filled the screen, so a state that
    // needs more room is judged at its own minimum.
    const QSize sizes[] = {smallestSize(*fixture.content), {1000, 680}, {1600, 1000}};
    for (const QSize& size : sizes) {
        layOutAt(fixture, size);
        // A widget does not shrink below its minimum size, so a refused resize would judge and
        // name the picture for a size it does not have. The assertion leaves this helper, not the
        // calling test.
        ASSERT_EQ(fixture.content->size(), size);
        // For the state "files-empty" at the start size this gives "fit-files-empty-1000x680".
        const QString name = QStringLiteral("fit-%1-%2x%3")
                                 .arg(QString::fromLatin1(state))
                                 .arg(size.width())
                                 .arg(size.height());
        const QStringList problems = layoutProblems(fixture.content.get());
        // An expectation and not an assertion, so the picture is still saved when something does
        // not fit and can be looked at beside the listed problems.
        EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << ":\n"
                                        << problems.join(QLatin1Char('\n')).toStdString();
        const QDir folder(QStringLiteral(ORLINDE_SCREENSHOT_DIR));
        // Creates the folder with its missing parents and also succeeds when it is already there.
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        EXPECT_TRUE(
            fixture.content->grab().toImage().save(folder.filePath(name + QStringLiteral(".png"))));
    }
}

TEST(LayoutGeometry, TheSmallestWindowKeepsTheDetailAreaAndSidebarMinimums) {
    ContentFixture fixture;
    const QSize smallest = smallestSize(*fixture.content);
    // The two widths add up to 885, which leaves 115 pixels below the start width of 1000 checked
    // further down.
    EXPECT_GE(smallest.width(), 165 + 720);
    EXPECT_GE(smallest.height(), 520);
    // The start size is not below the smallest one.
    EXPECT_LE(smallest.width(), 1000);
    EXPECT_LE(smallest.height(), 680);
}

TEST(LayoutGeometry, TheFilesScreenFitsEmptyAndWithTwoHundredResults) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    expectFitsAtEverySize(fixture, "files-empty");

    // Round brackets make a vector of 200 sizes of 1000 each; braces would make one of the two
    // sizes 200 and 1000.
    ScratchFiles files(std::vector<std::uintmax_t>(200, 1000));
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < 200; ++i) {
        paths.push_back(files.file(i));
    }
    model.filesMode().setSelectedAlgorithms(HashAlgorithm::compatibility());
    queueAndStart(model, paths);
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }));
    // Guards the second round of pictures: with fewer results the screen would be judged in a
    // state that is not the full one.
    ASSERT_EQ(model.filesMode().results().size(), 200u);
    expectFitsAtEverySize(fixture, "files-full");
}

// What a filled queue gives way to (the header, the drop zone's second line) and a row's
// statistics sharing its name line leave room at the start size for five whole results.
TEST(LayoutGeometry, AtTheStartSizeTheQueueShowsFiveWholeResultsWithTwoDigestsEach) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    ScratchFiles files(std::vector<std::uintmax_t>(200, 1000));
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < 200; ++i) {
        paths.push_back(files.file(i));
    }
    model.filesMode().setSelectedAlgorithms(HashAlgorithm::recommended());
    queueAndStart(model, paths);
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }));
    ASSERT_EQ(model.filesMode().results().size(), 200u);
    // Ties the count of visible rows below to results with two digests; another number of digests
    // would make it a different measurement.
    EXPECT_EQ(model.filesMode().results().front().hashes.size(), 2u);
    layOutAt(fixture, {1000, 680});

    auto* queue = fixture.find<QListView>(QStringLiteral("queue"));
    ASSERT_NE(queue, nullptr);
    const QRect viewport = queue->viewport()->rect();
    int whole = 0;
    // A row counts when its whole rectangle lies inside the viewport, so one cut at the lower edge
    // adds nothing. Rows scrolled out of sight have rectangles outside the viewport and add
    // nothing either.
    for (int row = 0; row < queue->model()->rowCount(); ++row) {
        whole += viewport.contains(queue->visualRect(queue->model()->index(row, 0))) ? 1 : 0;
    }
    EXPECT_GE(whole, 5) << "viewport " << viewport.width() << "x" << viewport.height();
}

TEST(LayoutGeometry, TheTextScreenFitsEmptyAndWithItsDigests) {
    ContentFixture fixture;
    fixture.model().setMode(AppMode::text);
    // Empty text has digests too, and they arrive later than the change of mode, so even the empty
    // state has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().textMode().hashes().empty(); }));
    expectFitsAtEverySize(fixture, "text-empty");
    fixture.find<QPlainTextEdit>(QStringLiteral("editor"))
        ->setPlainText(QStringLiteral("The quick brown fox jumps over the lazy dog."));
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().textMode().hashes().empty(); }));
    expectFitsAtEverySize(fixture, "text-full");
}

TEST(LayoutGeometry, TheVerifyScreenFitsEmptyAndWithAVerdict) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    model.setMode(AppMode::verify);
    expectFitsAtEverySize(fixture, "verify-empty");

    ScratchFiles folder({});
    const std::filesystem::path file =
        folder.folder / "a-release-archive-with-a-rather-long-name-1.2.3-amd64.tar.gz";
    writeFile(file, "hello\n");
    model.verifyMode().setFilePath(file);
    // The expected digest belongs to other bytes than the file holds, so the verdict is a
    // mismatch.
    fixture.find<QLineEdit>(QStringLiteral("expectedHash"))->setText(sha256Hex("other\n"));
    model.verifyMode().verify();
    ASSERT_TRUE(waitUntil([&] { return !model.verifyMode().isVerifying(); }));
    expectFitsAtEverySize(fixture, "verify-full");
}

TEST(LayoutGeometry, TheCompareScreenFitsEmptyAndWithAVerdict) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    model.setMode(AppMode::compare);
    expectFitsAtEverySize(fixture, "compare-empty");

    // The sizes differ by one byte, so the two files cannot be equal.
    ScratchFiles files({3000, 3001});
    model.compareMode().setFirstPath(files.file(0));
    model.compareMode().setSecondPath(files.file(1));
    model.compareMode().compare();
    ASSERT_TRUE(waitUntil([&] { return !model.compareMode().isComparing(); }));
    expectFitsAtEverySize(fixture, "compare-full");
}

TEST(LayoutGeometry, TheManifestScreenFitsEmptyAndWithFiveThousandEntries) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    model.setMode(AppMode::manifest);
    expectFitsAtEverySize(fixture, "manifest-empty");

    ScratchFiles root({});
    std::string list;
    for (int i = 0; i < 5000; ++i) {
        list += sha256Hex(std::to_string(i)).toStdString() + "  photos/2023/IMG_" +
                std::to_string(i) + ".jpg\n";
    }
    // One unsupported line at the end brings the warning label into the picture. It is no entry,
    // so the count below stays at 5000.
    list += "not a checksum line\n";
    writeFile(root.folder / "archive.sha256", list);
    model.manifestMode().loadList(root.folder / "archive.sha256");
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
    model.manifestMode().setRoot(root.folder);
    ASSERT_EQ(model.manifestMode().entryCount(), 5000u);
    expectFitsAtEverySize(fixture, "manifest-full");
}

// The longest notice of folders the search for unlisted files could not read wraps under the
// counts and leaves the window's smallest size as it was.
TEST(LayoutGeometry, TheManifestScreenFitsTheNoticeOfFoldersTheUnlistedSearchCouldNotRead) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    model.setMode(AppMode::manifest);
    // Measured before a list is loaded, to be compared with the size after the notice has
    // appeared.
    const QSize smallest = smallestSize(*fixture.content);
    ScratchFiles root({});
    std::string list;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "photos/IMG_" + std::to_string(i) + ".jpg";
        list += sha256Hex(name).toStdString() + "  " + name + "\n";
    }
    writeFile(root.folder / "archive.sha256", list);
    writeFile(root.folder / "added later.txt", "x");
    // Four folders are one more than the notice names, which is why it ends with " and 1 more".
    for (int i = 0; i < 4; ++i) {
        const std::filesystem::path locked =
            root.folder /
            ("a folder with a rather long name that nobody may open " + std::to_string(i));
        std::filesystem::create_directory(locked);
        std::filesystem::permissions(locked, std::filesystem::perms::none);
    }
    // A fatal failure inside the helper would return from the helper alone; the wrapper ends this
    // test as well.
    ASSERT_NO_FATAL_FAILURE(loadAndVerifyManifestAsNobody(model, root.folder / "archive.sha256"));
    ASSERT_TRUE(model.manifestMode().unlistedNotice().endsWith(QStringLiteral(" and 1 more")));
    EXPECT_EQ(smallestSize(*fixture.content), smallest);
    expectFitsAtEverySize(fixture, "manifest-unlisted-notice");
}

}  // namespace
}  // namespace orlinde::test
