// Renders every screen in its main states to PNG files in the build folder, so that the look
// can be judged by eye. Each file must come out as a picture of the window's content size.
#include <memory>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "ManifestView.h"
#include "ScreenTestSupport.h"
#include "UiTestSupport.h"

namespace orlinde::test {
namespace {

// An ASSERT that fails in here returns from this helper alone. The calling test is marked as
// failed but goes on to its next picture.
void save(const QImage& image, const char* name) {
    const QDir folder(QStringLiteral(ORLINDE_SCREENSHOT_DIR));
    // Making the path "." creates the folder itself with any missing parents, and succeeds when it
    // is already there.
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QString path = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    // Reads the picture back from disk, so the check covers the written file and not just the
    // image in memory. An unreadable file loads as a null image of size 0 by 0. The size is in
    // device pixels, so it holds for a window of 1000 by 680 at a pixel ratio of 1.
    EXPECT_EQ(QImage(path).size(), QSize(1000, 680));
}

// The screens are shown without a focus ring, unless the picture is of the ring.
void render(const ContentFixture& fixture, const char* name, bool keepFocus = false) {
    if (QWidget* focus = QApplication::focusWidget(); focus && !keepFocus) {
        focus->clearFocus();
    }
    // Delivers everything pending, which includes the repaint after the focus change but also
    // queued results of background work. A state that must not move on is drawn with renderAtOnce
    // instead.
    QCoreApplication::processEvents();
    save(fixture.content->grab().toImage(), name);
}

// The state of this moment, before any result of background work can arrive: only the
// pending layouts are done.
void renderAtOnce(const ContentFixture& fixture, const char* name) {
    // Only layout requests are sent, to whichever widgets they wait for; all other posted events
    // stay in the queue. Settling one layout can ask for another in a parent, hence the repeated
    // passes.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    save(fixture.content->grab().toImage(), name);
}

// The window with a combo box's list open over it. The list is a window of its own; it is
// drawn above the box, where it opens when there is no room below.
void renderWithPopup(const ContentFixture& fixture, QComboBox* box, const char* name) {
    box->showPopup();
    // The popup has to be laid out and shown before its height and contents are used below.
    QCoreApplication::processEvents();
    QImage image = fixture.content->grab().toImage();
    // The view sits inside a container that is the real popup window. Grabbing the content widget
    // leaves that window out, so it is grabbed by itself and painted in.
    QWidget* list = box->view()->window();
    ASSERT_TRUE(list && list->isVisible());
    // The box may be nested several widgets deep, so its corner is translated into the coordinates
    // of the grabbed picture.
    const QPoint boxTop = box->mapTo(fixture.content.get(), QPoint(0, 0));
    QPainter painter(&image);
    // The bottom edge of the list meets the top edge of the box: with the box at y 600 and a list
    // 120 high, the list covers 480 to 600.
    painter.drawImage(QPoint(boxTop.x(), boxTop.y() - list->height()), list->grab().toImage());
    // Painting must be finished before the image is saved.
    painter.end();
    box->hidePopup();
    save(image, name);
}

// The states are built one after another on a single fixture, so each picture depends on what the
// steps before it left in the queue and in the selection.
TEST(RenderScreens, FilesScreenStates) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    render(fixture, "files-empty");

    ScratchFiles small({4096, 1 << 20, 300000});
    model.filesMode().addFiles({small.file(0), small.file(1), small.file(2)});
    render(fixture, "files-queued");

    // Two files of 1 GiB each keep the hashing going long enough to be caught halfway.
    ScratchFiles large({1u << 30, 1u << 30}, true);
    queueAndStart(model, {large.file(0), large.file(1)});
    // Waits until some job is visibly under way, past 0.05 of its progress, so that the picture
    // doesn't show a run that has merely been started.
    ASSERT_TRUE(waitUntil([&] {
        for (const FileJob& job : model.filesMode().jobs()) {
            if (job.state.kind == FileJob::State::Kind::hashing && job.state.progress > 0.05) {
                return true;
            }
        }
        return false;
    }));
    render(fixture, "files-processing");
    model.filesMode().cancelProcessing();
    // Cancelling only asks the run to stop. The queue is cleared and filled again once processing
    // has really ended.
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }));

    model.filesMode().clearFiles();
    model.filesMode().setSelectedAlgorithms(HashAlgorithm::compatibility());
    queueAndStart(model, {small.file(0), small.file(1), small.file(2)});
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }));
    render(fixture, "files-results");

    // Tab from the sidebar into the queue, and down to the second row.
    fixture.content->activateWindow();
    // Qt reports no focus widget while none of the application's windows is active, so the key
    // presses below need an active window first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(fixture.content.get()));
    fixture.content->sidebar()->setFocus(Qt::TabFocusReason);
    // The number of steps is bounded, so a tab order that never reaches the queue ends in the
    // assertion below and not in an endless loop. The focus widget is looked up anew for each key,
    // because every Tab may move it.
    for (int step = 0; step < 30 && QApplication::focusWidget() &&
                       QApplication::focusWidget()->objectName() != QStringLiteral("queue");
         ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("queue"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Keeps the focus, since the ring on the second row is what this picture is for.
    render(fixture, "files-keyboard-focus", true);

    // The failed row first, so that it is in view.
    model.filesMode().clearFiles();
    // No file called vanished.iso is ever created, so its job fails while the one after it can
    // succeed.
    queueAndStart(model, {small.folder / "vanished.iso", small.file(0)});
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }));
    render(fixture, "files-failed-row");

    // The answer for the save panel has to be in place before the export asks for a destination.
    fixture.panels.saveChoices.push_back(small.folder / "checksums.txt");
    model.filesMode().exportResults(ListExport::Format::plainText);
    ASSERT_TRUE(model.filesMode().isExporting());
    render(fixture, "files-exporting");
    // The export writes into the scratch folder, so it must be over before the test ends and its
    // locals are destroyed.
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isExporting(); }));
}

TEST(RenderScreens, FilesScreenFolderStates) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();

    // Files of the same name in several folders, and the names that repeat nowhere.
    ScratchFiles photos({});
    // IMG_1.jpg occurs four times, each time directly in a folder called 2023, so the parent's
    // name alone can't tell the copies apart. Two of them even share phone/2023 and differ only by
    // the "old" above it. notes.txt occurs twice; IMG_2.jpg and receipt.pdf once.
    for (const char* name :
         {"2023/IMG_1.jpg", "backup/2023/IMG_1.jpg", "2023/IMG_2.jpg", "phone/2023/IMG_1.jpg",
          "old/phone/2023/IMG_1.jpg", "scans/receipt.pdf", "notes.txt", "archive/notes.txt"}) {
        const std::filesystem::path file = photos.folder / "Pictures" / name;
        std::filesystem::create_directories(file.parent_path());
        writeFile(file, name);
    }
    model.filesMode().addFolders({photos.folder / "Pictures"});
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isScanningFolders(); }));
    ASSERT_EQ(model.filesMode().jobs().size(), 8u);
    render(fixture, "files-repeated-names");

    // What a walk skipped, said once on the screen.
    ScratchFiles odd({5});
    // A link to a file, a link to a folder outside the tree and a named pipe: three entries that
    // are not regular files. Opening a pipe to read it would block until something opened it for
    // writing.
    std::filesystem::create_symlink(odd.file(0), odd.folder / "shortcut");
    std::filesystem::create_symlink("/etc", odd.folder / "system");
    ASSERT_EQ(mkfifo((odd.folder / "pipe").c_str(), 0600), 0);
    model.filesMode().addFolders({odd.folder});
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isScanningFolders(); }));
    ASSERT_TRUE(model.filesMode().folderScanNotice().has_value());
    render(fixture, "files-folder-notice");
    // Dismissed so that it doesn't show in the pictures that follow.
    model.filesMode().dismissFolderScanNotice();

    // The export formats the results can be written in, and the GNU list's algorithm.
    model.filesMode().setSelectedAlgorithms(HashAlgorithm::compatibility());
    model.filesMode().startProcessing();
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }));
    auto* formats = fixture.find<QComboBox>(QStringLiteral("exportFormat"));
    ASSERT_NE(formats, nullptr);
    renderWithPopup(fixture, formats, "files-export-formats");
    // This picks by position and so depends on the order of the formats in the box; the algorithm
    // below is looked up by its text.
    formats->setCurrentIndex(3);  // GNU
    auto* algorithms = fixture.find<QComboBox>(QStringLiteral("gnuAlgorithm"));
    ASSERT_NE(algorithms, nullptr);
    algorithms->setCurrentIndex(algorithms->findText(QStringLiteral("SHA-256")));
    render(fixture, "files-export-gnu");
    renderWithPopup(fixture, algorithms, "files-export-gnu-algorithms");

    // A walk of many files, caught while it counts. It goes through the same tree several
    // times over, so that it lasts long enough to be counted.
    model.filesMode().clearFiles();
    // 40 folders of 500 empty files make 20,000 files. Listed 16 times over, the walk has up to
    // 320,000 to go through.
    ScratchFiles many({});
    for (int folder = 0; folder < 40; ++folder) {
        const std::filesystem::path sub = many.folder / ("part-" + std::to_string(folder));
        std::filesystem::create_directories(sub);
        for (int file = 0; file < 500; ++file) {
            writeFile(sub / ("f" + std::to_string(file)), "");
        }
    }
    model.filesMode().addFolders(std::vector<std::filesystem::path>(16, many.folder));
    // The wait also ends when the scan does, so a walk that is too quick is reported by the
    // assertion below with its own message and not as a wait that ran out.
    ASSERT_TRUE(waitUntil([&] {
        return !model.filesMode().isScanningFolders() ||
               model.filesMode().scannedFileCount() > 1000;
    }));
    ASSERT_TRUE(model.filesMode().isScanningFolders()) << "the walk ended before it was counted";
    // Handling all events here could deliver further counts or the end of the walk, and the
    // picture would show another state.
    renderAtOnce(fixture, "files-scanning");
    model.filesMode().cancelFolderScan();
    // The walk must have stopped before the folder it reads goes out of scope.
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isScanningFolders(); }));
}

TEST(RenderScreens, TextScreenStates) {
    ContentFixture fixture;
    fixture.model().setMode(AppMode::text);
    // Even the empty text has digests, and they arrive in the background, so the first picture
    // waits for them too.
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().textMode().hashes().empty(); }));
    render(fixture, "text-empty");
    // The sample has two lines, Cyrillic letters and an emoji that takes two UTF-16 units, so the
    // picture also shows how the editor draws text beyond ASCII.
    fixture.find<QPlainTextEdit>(QStringLiteral("editor"))
        ->setPlainText(
            QStringLiteral("The quick brown fox jumps over the lazy dog.\nЗдравствуй, мир! 😀"));
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().textMode().hashes().empty(); }));
    render(fixture, "text-with-input");
}

TEST(RenderScreens, VerifyScreenStates) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    model.setMode(AppMode::verify);
    render(fixture, "verify-empty");

    ScratchFiles folder({});
    const std::filesystem::path file = folder.folder / "release-notes.txt";
    writeFile(file, "hello\n");
    // The file is set through the model, while the expected hash and the algorithm go through the
    // widgets, as a user would enter them.
    model.verifyMode().setFilePath(file);
    auto* field = fixture.find<QLineEdit>(QStringLiteral("expectedHash"));
    auto* menu = fixture.find<QComboBox>(QStringLiteral("algorithm"));
    ASSERT_TRUE(field && menu);
    const auto verify = [&] {
        model.verifyMode().verify();
        ASSERT_TRUE(waitUntil([&] { return !model.verifyMode().isVerifying(); }));
    };
    // 64 hex digits fit more than one 256-bit algorithm, so without a chosen algorithm the right
    // digest is still ambiguous. Choosing SHA-256 further down settles it.
    field->setText(sha256Hex("hello\n"));
    verify();
    render(fixture, "verify-ambiguous");
    menu->setCurrentIndex(menu->findText(QStringLiteral("SHA-256")));
    verify();
    render(fixture, "verify-match");
    // A well-formed digest of other content, so that the outcome is a mismatch and not a complaint
    // about the input.
    field->setText(sha256Hex("other\n"));
    verify();
    render(fixture, "verify-mismatch");
    // The digest is right for the chosen file, but the line names release-notes-v2.txt while the
    // file is release-notes.txt. The name is the only thing that disagrees.
    field->setText(QStringLiteral("SHA256 (release-notes-v2.txt) = ") + sha256Hex("hello\n"));
    verify();
    render(fixture, "verify-line-names-another-file");
    // This path was never created, so the check ends in an error.
    model.verifyMode().setFilePath(folder.folder / "gone.txt");
    verify();
    render(fixture, "verify-error");
}

TEST(RenderScreens, CompareScreenStates) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    model.setMode(AppMode::compare);
    // The first two files have equal sizes and the third is one byte longer, which gives the pair
    // for the picture of different sizes.
    ScratchFiles files({2'000'000, 2'000'000, 2'000'001});
    std::filesystem::copy_file(files.file(0), files.folder / "copy.bin");
    const auto compare = [&](const std::filesystem::path& first,
                             const std::filesystem::path& second) {
        model.compareMode().setFirstPath(first);
        model.compareMode().setSecondPath(second);
        model.compareMode().compare();
        ASSERT_TRUE(waitUntil([&] { return !model.compareMode().isComparing(); }));
    };
    compare(files.file(0), files.folder / "copy.bin");
    render(fixture, "compare-identical");
    compare(files.file(0), files.file(2));
    render(fixture, "compare-different-sizes");
    {
        // Opening for both reading and writing keeps the existing contents; writing alone would
        // cut the file to nothing. The block closes the stream, so the changed byte is on disk
        // before the comparison. The offset counts from zero, and the size stays at 2,000,000.
        std::fstream patch(files.file(1), std::ios::in | std::ios::out | std::ios::binary);
        patch.seekp(1'234'567);
        patch.put('\xff');
    }
    compare(files.file(0), files.file(1));
    render(fixture, "compare-content-mismatch");
}

TEST(RenderScreens, ManifestScreenStates) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    model.setMode(AppMode::manifest);
    render(fixture, "manifest-empty");

    ScratchFiles root({});
    // A file of 2 GiB, listed last, so that the verification stays on one known entry long enough
    // for its picture.
    ScratchFiles large({1u << 31}, true);
    std::filesystem::create_directories(root.folder / "photos/2023/holiday-at-the-seaside");
    std::string list = "# checksums of the archive\n";
    for (int i = 0; i < 40; ++i) {
        const std::string name =
            "photos/2023/holiday-at-the-seaside/IMG_" + std::to_string(4000 + i) + ".jpg";
        const std::string bytes = "image " + std::to_string(i);
        // Rows 3, 10, 17, 24, 31 and 38 get contents that don't match their listed digest.
        writeFile(root.folder / name, i % 7 == 3 ? "edited" : bytes);
        // Rows 5, 16, 27 and 38 are listed under a folder that doesn't exist. Row 38 is also an
        // edited one but counts as missing, which leaves five edited photos, four missing and 31
        // that match.
        if (i % 11 != 5) {
            list += sha256Hex(bytes).toStdString() + "  " + name + "\n";
        } else {
            list += sha256Hex(bytes).toStdString() + "  missing/" + name + "\n";
        }
        if (i == 2) {
            list += "not a checksum line\n";
        }
    }
    // A rename moves the big file without copying its data, which requires both scratch folders to
    // be on the same file system.
    std::filesystem::rename(large.file(0), root.folder / "disk-image.iso");
    // The digest belongs to the text "x", so this entry is bound to end as a mismatch.
    list += sha256Hex("x").toStdString() + "  disk-image.iso\n";
    writeFile(root.folder / "archive.sha256", list);
    model.manifestMode().loadList(root.folder / "archive.sha256");
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
    model.manifestMode().setRoot(root.folder);
    render(fixture, "manifest-loaded");

    model.manifestMode().verify();
    // The last entry is the disk image. Once it is being verified, the run is at its longest step.
    ASSERT_TRUE(waitUntil([&] {
        return model.manifestMode().stateKind(model.manifestMode().entryCount() - 1) ==
               ListEntryState::Kind::verifying;
    }));
    render(fixture, "manifest-verifying");
    // Reading 2 GiB may take a while on a slow machine, so this wait gets a limit of its own.
    ASSERT_TRUE(
        waitUntil([&] { return !model.manifestMode().isVerifying(); }, std::chrono::seconds(60)));
    render(fixture, "manifest-finished");
    auto* problemsOnly = fixture.find<QCheckBox>(QStringLiteral("problemsOnly"));
    ASSERT_TRUE(problemsOnly);
    problemsOnly->setChecked(true);
    render(fixture, "manifest-problems-only");
    // The filter is taken off again so that it can't hide rows in the later pictures.
    problemsOnly->setChecked(false);

    model.manifestMode().clear();
    // A 64-digit digest in a list whose name names no algorithm is ambiguous.
    writeFile(root.folder / "broken.txt",
              sha256Hex("x").toStdString() + "  file one\nsomething else\n");
    model.manifestMode().loadList(root.folder / "broken.txt");
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
    render(fixture, "manifest-no-entries");

    // Some lines read, some waiting for the choice of algorithm.
    writeFile(root.folder / "mixed.txt", sha256Hex("x").toStdString() + "  one\n" +
                                             sha256Hex("y").toStdString() +
                                             "  two\nMD5 (three) = " + std::string(32, '0') + "\n");
    // The MD5 line names its algorithm and can be read at once; the two bare digests of 64 digits
    // can't.
    model.manifestMode().loadList(root.folder / "mixed.txt");
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
    render(fixture, "manifest-ambiguous");
}

// After a run whose search for unlisted files could not read two folders: the notice under
// the counts, and in the window of the unlisted files.
TEST(RenderScreens, ManifestUnlistedNoticeStates) {
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    model.setMode(AppMode::manifest);
    ScratchFiles root({});
    std::string list;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "photos/IMG_" + std::to_string(4000 + i) + ".jpg";
        std::filesystem::create_directories((root.folder / name).parent_path());
        writeFile(root.folder / name, name);
        list += sha256Hex(name).toStdString() + "  " + name + "\n";
    }
    // The one photo that the list leaves out, so the search has an unlisted file to report beside
    // the folders it can't read.
    writeFile(root.folder / "photos/IMG_5000.jpg", "added later");
    // One locked folder lies at the top and one inside photos, so the search meets them at
    // different depths. The root user isn't held back by permission bits, so the run has to be
    // made as an ordinary user for them to count.
    for (const char* locked : {"lost+found", "photos/private"}) {
        std::filesystem::create_directories(root.folder / locked);
        std::filesystem::permissions(root.folder / locked, std::filesystem::perms::none);
    }
    writeFile(root.folder / "archive.sha256", list);
    // A fatal failure inside the helper only returns from the helper; this wrapper makes it end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(loadAndVerifyManifestAsNobody(model, root.folder / "archive.sha256"));
    ASSERT_FALSE(model.manifestMode().unlistedNotice().isEmpty());
    render(fixture, "manifest-unlisted-notice");

    auto* view = fixture.content->findChild<ManifestView*>();
    ASSERT_TRUE(view);
    // The caller owns the dialog. It is declared after the fixture and so is destroyed before it.
    std::unique_ptr<QDialog> dialog(view->unlistedFilesDialog());
    dialog->show();
    QCoreApplication::processEvents();
    const QDir folder(QStringLiteral(ORLINDE_SCREENSHOT_DIR));
    // Saved directly, because save() expects the size of the main window. The folder already
    // exists, since the render above created it.
    ASSERT_TRUE(dialog->grab().toImage().save(
        folder.filePath(QStringLiteral("manifest-unlisted-window.png"))));
}

}  // namespace
}  // namespace orlinde::test
