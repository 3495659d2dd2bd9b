/*
 * Drives the Files screen through its widgets and compares what it shows with the FilesModel
 * behind it. FilesScreen finds widgets by object name and takes row geometry from the list's
 * delegate, so that clicks can hit buttons that are painted in a row. Tests create files with
 * ScratchFiles, queue them through the model, a drop or a button, and wait for the run, scan or
 * export to end before they read its outcome. Dialog answers are put into the fixture's panels
 * before the click that needs them, and copied texts and revealed paths are read back from there.
 */
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "DropZone.h"
#include "FileQueueDelegate.h"
#include "FileQueueModel.h"
#include "FilesView.h"
#include "ScreenTestSupport.h"
#include "UiTestSupport.h"

namespace orlinde::test {
namespace {

QByteArray fileURI(const std::filesystem::path& path) {
    return "file://" + QByteArray::fromStdString(path.native()).toPercentEncoding("/");
}

// Delivers a drop of the given URI list to the widget, as a file manager would; returns
// whether the drop was accepted.
bool drop(QWidget* target, const QByteArray& uriList) {
    // Both events hold a pointer to this object and do not own it, so it has to outlive them.
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    const QPointF at = QRectF(target->rect()).center();
    // Qt sends the later drag events to a widget that accepted the enter event, so this one has to
    // come before the drop. The result returned below is that of the drop event.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
    return event.isAccepted();
}

std::vector<std::filesystem::path> firstFiles(const ScratchFiles& files, std::size_t count) {
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < count; ++i) {
        paths.push_back(files.file(i));
    }
    return paths;
}

// Lookup helpers for the tests. They hold no widget pointers but search at the time of the call,
// so they keep working after a change of mode has put another screen in place.
struct FilesScreen : ContentFixture {
    FilesView* view() const {
        auto* shown = dynamic_cast<FilesView*>(content->screen());
        if (!shown) {
            std::abort();  // every test here runs on the Files screen
        }
        return shown;
    }
    QPushButton* button(const char* name) const {
        return find<QPushButton>(QString::fromLatin1(name));
    }
    // Qt reports a widget as disabled when an ancestor is, so this covers controls that are
    // switched off through their card. A name that matches nothing is a test failure as well as
    // false; otherwise a misspelt name would satisfy EXPECT_FALSE unnoticed.
    bool enabled(const char* name) const {
        QWidget* widget = find<QWidget>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget && widget->isEnabled();
    }
    // Qt counts a widget as visible when its ancestors are shown too, so a hidden surrounding
    // panel is enough for false. A missing widget fails the test here as it does in enabled().
    bool visible(const char* name) const {
        QWidget* widget = find<QWidget>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget && widget->isVisible();
    }
    // The rectangle is in viewport coordinates, which is why the mouse clicks in the tests are
    // sent to the viewport and not to the list itself.
    QRect rowRect(int row) const {
        QListView* queue = view()->queueView();
        return queue->visualRect(queue->model()->index(row, 0));
    }
    // The row's layout where it is shown, or painted in `rect`.
    FileQueueDelegate::RowLayout rowLayout(int row, std::optional<QRect> rect = {}) const {
        // A row's copy and remove buttons are painted, not child widgets, so find() cannot reach
        // them. Their positions come from the delegate that paints them, and a test clicks at, for
        // example, remove.center(). Passing a rectangle lays the row out at a size it does not
        // have on screen.
        QListView* queue = view()->queueView();
        auto* delegate = dynamic_cast<FileQueueDelegate*>(queue->itemDelegate());
        return delegate->layoutRow(rect.value_or(rowRect(row)), queue->model()->index(row, 0));
    }
    // The entries of the row's context menu, opened as a right click would.
    QStringList menuEntries(int row, QMenu** opened = nullptr) const {
        QListView* queue = view()->queueView();
        // Emitting the signal takes the place of the mouse event. The menu is looked for on the
        // next lines, so the connected handler has to have created it by the time the emission
        // returns.
        Q_EMIT queue->customContextMenuRequested(rowRect(row).center());
        QMenu* menu = nullptr;
        // A menu from an earlier call may still be a child of the view, so the last match is
        // taken, the one added latest.
        for (QMenu* candidate : view()->findChildren<QMenu*>(QStringLiteral("rowMenu"))) {
            menu = candidate;
        }
        QStringList entries;
        if (menu) {
            for (const QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    entries << action->text();
                }
            }
        }
        // With `opened` the menu stays open and the caller has to close it after using its
        // actions; the pointer is null if no menu was found. Without it the menu is closed here,
        // and just the texts are returned.
        if (opened) {
            *opened = menu;
        } else if (menu) {
            menu->close();
        }
        return entries;
    }
};

TEST(FilesScreen, ControlsFollowTheEmptyQueuedProcessingAndExportingStates) {
    FilesScreen screen;
    ScratchFiles files({1000, 2000});
    AppViewModel& model = screen.model();

    // Empty
    EXPECT_TRUE(screen.enabled("dropZone"));
    EXPECT_TRUE(screen.enabled("algorithmsCard"));
    EXPECT_FALSE(screen.visible("queueSurface"));
    EXPECT_FALSE(screen.enabled("clear"));
    EXPECT_FALSE(screen.enabled("calculate"));
    EXPECT_FALSE(screen.enabled("export"));
    EXPECT_FALSE(screen.visible("cancelProcessing"));
    EXPECT_FALSE(screen.visible("exporting"));

    // Queued
    model.filesMode().addFiles({files.file(0), files.file(1)});
    EXPECT_TRUE(screen.visible("queueSurface"));
    EXPECT_TRUE(screen.enabled("clear"));
    EXPECT_TRUE(screen.enabled("calculate"));
    // Export depends on results, not on queued files, so it stays off until a run has ended.
    EXPECT_FALSE(screen.enabled("export"));

    // Unchecking every algorithm disables "Calculate"; a preset enables it again.
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        // The checkbox's object name is "algorithm." followed by the raw value, so a catalog entry
        // without a checkbox of that name stops the test here.
        auto* box = screen.find<QCheckBox>(QStringLiteral("algorithm.") +
                                           QString::fromLatin1(algorithm.rawValue().data()));
        ASSERT_NE(box, nullptr);
        // A click toggles, so clicking a box that is already off would select its algorithm.
        if (box->isChecked()) {
            box->click();
        }
    }
    EXPECT_TRUE(model.filesMode().selectedAlgorithms().empty());
    EXPECT_FALSE(screen.enabled("calculate"));
    QMenu* presets = screen.find<QToolButton>(QStringLiteral("presets"))->menu();
    ASSERT_EQ(presets->actions().size(), 3);
    EXPECT_EQ(presets->actions()[1]->text(),
              QStringLiteral("Compatibility — MD5 + SHA-1 + SHA-256"));
    // The action is triggered without opening the menu. The preset replaces the selection, which
    // is empty at this point, and thereby brings "Calculate" back.
    presets->actions()[1]->trigger();
    EXPECT_EQ(model.filesMode().selectedAlgorithms(), HashAlgorithm::compatibility());
    EXPECT_TRUE(screen.enabled("calculate"));

    // Processing: only the progress, its percentage and "Cancel" remain on the bar.
    screen.button("calculate")->click();
    // No events are processed between the click and this check, so the run has to be marked as
    // started within the click itself. The checks that follow make sense only while it is going.
    ASSERT_TRUE(model.filesMode().isProcessing());
    EXPECT_FALSE(screen.enabled("dropZone"));
    EXPECT_FALSE(screen.enabled("chooseFiles"));
    EXPECT_FALSE(screen.enabled("algorithmsCard"));
    EXPECT_TRUE(screen.visible("cancelProcessing"));
    EXPECT_TRUE(screen.visible("overallProgress"));
    EXPECT_FALSE(screen.visible("calculate"));
    EXPECT_FALSE(screen.visible("export"));
    presets->actions()[2]->trigger();  // a preset changes nothing while processing
    EXPECT_EQ(model.filesMode().selectedAlgorithms(), HashAlgorithm::compatibility());
    // Rows cannot be removed, but their menus still work.
    QTest::mouseClick(screen.view()->queueView()->viewport(), Qt::LeftButton, {},
                      screen.rowLayout(0).remove.center());
    EXPECT_EQ(model.filesMode().jobs().size(), 2u);
    EXPECT_TRUE(screen.menuEntries(0).contains(QStringLiteral("Copy path")));

    // The end of the run is reported later, so the test has to wait before it looks at the
    // controls that depend on results.
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }));
    EXPECT_TRUE(screen.enabled("export"));
    EXPECT_TRUE(screen.enabled("algorithmsCard"));

    // Exporting: the drop zone, "Clear", the picker, "Export…" and "Calculate" are off; the
    // algorithms stay available.
    screen.panels.saveChoices.push_back(files.folder / "out.txt");
    // The answer to the save dialog is already waiting in saveChoices, because the click asks for
    // the target at once and the next line expects the export to be under way.
    screen.button("export")->click();
    ASSERT_TRUE(model.filesMode().isExporting());
    EXPECT_FALSE(screen.enabled("dropZone"));
    EXPECT_FALSE(screen.enabled("clear"));
    EXPECT_FALSE(screen.enabled("exportFormat"));
    EXPECT_FALSE(screen.enabled("export"));
    EXPECT_FALSE(screen.enabled("calculate"));
    EXPECT_TRUE(screen.enabled("algorithmsCard"));
    EXPECT_TRUE(screen.visible("exporting"));
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isExporting(); }));
    EXPECT_TRUE(std::filesystem::exists(files.folder / "out.txt"));
    EXPECT_FALSE(screen.visible("exporting"));

    screen.button("clear")->click();
    EXPECT_TRUE(model.filesMode().jobs().empty());
    EXPECT_FALSE(screen.visible("queueSurface"));
}

TEST(FilesScreen, TheExportFormatIsThePickedOneAndStartsAsTextOnEveryNewScreen) {
    FilesScreen screen;
    auto* picker = screen.find<QComboBox>(QStringLiteral("exportFormat"));
    ASSERT_NE(picker, nullptr);
    QStringList titles;
    for (int row = 0; row < picker->count(); ++row) {
        titles << picker->itemText(row);
    }
    EXPECT_EQ(titles.join(QLatin1Char(' ')), QStringLiteral("Text CSV JSON GNU BSD SFV"));
    // Row 2 is JSON in the order just checked, a format other than the starting one, so a picker
    // that kept its choice would be noticed below.
    picker->setCurrentIndex(2);
    EXPECT_EQ(screen.view()->exportFormat(), ListExport::Format::json);
    // Switching away and back builds a new Files screen. view() is therefore asked again, and
    // `picker`, which belongs to the former screen, must not be used from here on.
    screen.model().setMode(AppMode::text);
    screen.model().setMode(AppMode::files);
    EXPECT_EQ(screen.view()->exportFormat(), ListExport::Format::plainText);
}

TEST(FilesScreen, ADropOfTwoFilesAndAFolderAddsTheFilesAndThoseInTheFolderAndStartsTheRun) {
    FilesScreen screen;
    ScratchFiles files({1u << 30, 20}, true);  // the large one keeps the run going
    ScratchFiles folder({30});
    auto* zone = screen.find<DropZone>(QStringLiteral("dropZone"));
    // A folder's URI need not end in "/".
    const QByteArray uris = fileURI(files.file(0)) + "\r\n" + fileURI(folder.folder) + "\r\n" +
                            fileURI(files.file(1)) + "\r\n";
    // The folder lies between the two files in the list, and its content has to take that place in
    // the queue: file 0, the folder's file, then file 1.
    EXPECT_TRUE(drop(zone, uris));
    // The folder is walked after drop() has returned, so the three jobs are waited for and not
    // expected at once.
    ASSERT_TRUE(waitUntil([&] { return screen.model().filesMode().jobs().size() == 3; }));
    EXPECT_EQ(screen.model().filesMode().jobs()[0].path, files.file(0));
    EXPECT_EQ(screen.model().filesMode().jobs()[1].path, folder.file(0));
    EXPECT_EQ(screen.model().filesMode().jobs()[2].path, files.file(1));
    EXPECT_TRUE(screen.model().filesMode().isProcessing());
    EXPECT_EQ(screen.view()->queueModel()->rowCount(), 3);
    // While processing the zone takes no drops.
    EXPECT_FALSE(drop(zone, fileURI(files.folder / "other")));
    // The first file has 1u << 30 bytes, that is 1,073,741,824, and hashing it to the end would
    // hold up the test. The run has to be over before the scratch files go out of scope, hence the
    // wait after the cancellation.
    screen.model().filesMode().cancelProcessing();
    ASSERT_TRUE(waitUntil([&] { return !screen.model().filesMode().isProcessing(); }));
}

TEST(FilesScreen, ADropOfOnlyWebAddressesIsRefused) {
    FilesScreen screen;
    auto* zone = screen.find<DropZone>(QStringLiteral("dropZone"));
    // Neither scheme names a local file, so nothing is left to add once the list has been
    // filtered.
    EXPECT_FALSE(drop(zone, "https://example.org/image.iso\r\nsmb://server/share\r\n"));
    EXPECT_TRUE(screen.model().filesMode().jobs().empty());
    // The enter event came before the refused drop, and the zone must not be left in its targeted
    // state by either.
    EXPECT_FALSE(zone->isTargeted());
}

TEST(FilesScreen, RowsShowResultsWithCopyButtonsAndFailuresWithoutThem) {
    FilesScreen screen;
    ScratchFiles files({3});
    AppViewModel& model = screen.model();
    // This file is not created, so its job fails while the other one completes, and a single run
    // yields both kinds of row.
    const std::filesystem::path missing = files.folder / "missing.bin";
    model.filesMode().setSelectedAlgorithms({HashAlgorithm::md5, HashAlgorithm::crc32});
    queueAndStart(model, {files.file(0), missing});
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }));
    ASSERT_EQ(model.filesMode().jobs()[1].state.kind, FileJob::State::Kind::failed);
    EXPECT_FALSE(model.filesMode().jobs()[1].state.message.isEmpty());
    // Gives the list the chance to handle pending layout work, so that the rectangles read below
    // are those of the finished rows.
    QCoreApplication::processEvents();

    // The completed row: one line per digest, in catalog order, taller than a failed row.
    const FileQueueDelegate::RowLayout done = screen.rowLayout(0);
    ASSERT_EQ(done.digests.size(), 2u);
    EXPECT_EQ(done.digests[0].algorithm, HashAlgorithm::md5);
    EXPECT_EQ(done.digests[1].algorithm, HashAlgorithm::crc32);
    EXPECT_GT(screen.rowRect(0).height(), screen.rowRect(1).height());
    EXPECT_TRUE(screen.rowLayout(1).digests.empty());
    // The name line holds the name, the statistics and the state, side by side; the failed
    // row's message lies beside its name, with no statistics.
    ASSERT_FALSE(done.statistics.isNull());
    EXPECT_EQ(done.statistics.top(), done.name.top());
    EXPECT_LT(done.name.right(), done.statistics.left());
    EXPECT_LT(done.statistics.right(), done.state.left());
    EXPECT_LT(done.name.bottom(), done.digests[0].name.top());
    const FileQueueDelegate::RowLayout failed = screen.rowLayout(1);
    EXPECT_TRUE(failed.statistics.isNull());
    EXPECT_LT(failed.name.right(), failed.state.left());
    EXPECT_GT(failed.state.width(), 0);
    // Too narrow for a readable name beside them, the statistics are left out, not the name;
    // the row's tooltip gives them under its path then.
    const QRect narrow(0, 0, 240, screen.rowRect(0).height());
    // At 240 pixels the row has no room for everything. A null statistics rectangle means they
    // were left out, and the name must keep at least 100 pixels.
    const FileQueueDelegate::RowLayout squeezed = screen.rowLayout(0, narrow);
    EXPECT_TRUE(squeezed.statistics.isNull());
    EXPECT_GE(squeezed.name.width(), 100);
    QListView* queue = screen.view()->queueView();
    // Calls the delegate's helpEvent directly with a rectangle of the test's choosing, since the
    // list itself does not have the narrow width. The tooltip text is shared by the whole
    // application, so it is read right after the event and then hidden.
    const auto tooltipAt = [&](const QRect& rect, QPoint at) {
        QStyleOptionViewItem option;
        option.rect = rect;
        option.widget = queue->viewport();
        QHelpEvent help(QEvent::ToolTip, at, queue->viewport()->mapToGlobal(at));
        queue->itemDelegate()->helpEvent(&help, queue, option, queue->model()->index(0, 0));
        const QString text = QToolTip::text();
        QToolTip::hideText();
        return text;
    };
    const QString path = QString::fromStdString(files.file(0).native());
    // While the statistics fit in the row, the tooltip is the path and nothing else. The narrow
    // row is compared by its beginning, which leaves open what follows the bullet.
    EXPECT_EQ(tooltipAt(screen.rowRect(0), done.name.center()), path);
    EXPECT_TRUE(tooltipAt(narrow, squeezed.name.center())
                    .startsWith(path + QStringLiteral("\n3 bytes  •  ")));

    // The copy button of a line copies that digest (MD5 of the bytes 00 01 02).
    QTest::mouseClick(screen.view()->queueView()->viewport(), Qt::LeftButton, {},
                      done.digests[0].copy.center());
    ASSERT_EQ(screen.panels.clipboardTexts.size(), 1u);
    EXPECT_EQ(screen.panels.clipboardTexts.back(),
              QStringLiteral("b95f67f61ebb03619622d798f45fc2d3"));

    // Context menus: a failed row offers no "Copy all checksums". After the row's own entries
    // come its painted buttons: a copy per digest line, and the removal.
    EXPECT_EQ(screen.menuEntries(0),
              (QStringList{QStringLiteral("Copy all checksums"), QStringLiteral("Copy path"),
                           QStringLiteral("Show in File Manager"), QStringLiteral("Copy MD5"),
                           QStringLiteral("Copy CRC-32"), QStringLiteral("Remove")}));
    // Receives the failed row's menu, which menuEntries then leaves open so that its actions can
    // be triggered below.
    QMenu* menu = nullptr;
    EXPECT_EQ(screen.menuEntries(1, &menu),
              (QStringList{QStringLiteral("Copy path"), QStringLiteral("Show in File Manager"),
                           QStringLiteral("Remove")}));
    ASSERT_NE(menu, nullptr);
    // The failed row has no "Copy all checksums" in front, so action 0 is "Copy path" and action 1
    // is "Show in File Manager". The panels record both effects.
    menu->actions()[0]->trigger();
    EXPECT_EQ(screen.panels.clipboardTexts.back(), QString::fromStdString(missing.native()));
    menu->actions()[1]->trigger();
    ASSERT_EQ(screen.panels.revealed.size(), 1u);
    EXPECT_EQ(screen.panels.revealed.back(), missing);
    menu->close();

    // The remove button removes its row once the run is over.
    QTest::mouseClick(screen.view()->queueView()->viewport(), Qt::LeftButton, {},
                      screen.rowLayout(1).remove.center());
    ASSERT_EQ(model.filesMode().jobs().size(), 1u);
    EXPECT_EQ(screen.view()->queueModel()->rowCount(), 1);
}

// Rows change state one file at a time: the list must not lay itself out anew for each (it
// showed no row at all until the run was over), yet a row gains its digest lines as it ends.
TEST(FilesScreen, WhileARunFillsTheQueueInItsRowsStayShownAndGrowTheirDigestLines) {
    FilesScreen screen;
    // Files of 64 bytes end quickly, and 5000 of them make the run long enough to be looked at
    // several times while it is going.
    ScratchFiles files(std::vector<std::uintmax_t>(5000, 64));
    FilesModel& model = screen.model().filesMode();
    const std::vector<std::filesystem::path> paths = firstFiles(files, 5000);
    model.addFiles(paths);
    QCoreApplication::processEvents();
    QListView* queue = screen.view()->queueView();
    // The height of a row with no digest lines yet, against which growth is measured.
    const int queuedHeight = screen.rowRect(0).height();
    model.startProcessing();
    int samples = 0;
    int samplesWithRowsShown = 0;
    bool grewDuringTheRun = false;
    while (model.isProcessing()) {
        // Handles events for at most about 5 ms, so that control comes back while the run is still
        // going and the list can be examined between updates.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto done = std::count_if(model.jobs().begin(), model.jobs().end(), [](auto& job) {
            return job.state.kind == FileJob::State::Kind::complete;
        });
        // Counts a pass only with 1 to 4999 completed files. With none there is no row that could
        // have grown, and with 5000 the pass no longer shows the list in the middle of a run.
        if (done == 0 || done == static_cast<std::ptrdiff_t>(paths.size())) {
            continue;
        }
        ++samples;
        // A point near the top left corner must hit the first row. If the list had no rows laid
        // out, indexAt would return an invalid index, whose row is -1.
        samplesWithRowsShown += queue->indexAt(QPoint(4, 4)).row() == 0 ? 1 : 0;
        grewDuringTheRun = grewDuringTheRun || screen.rowRect(0).height() > queuedHeight;
    }
    // Without a sample the next comparison would hold as 0 == 0, so a run that was too quick has
    // to fail here.
    ASSERT_GT(samples, 0) << "the run ended before it could be looked at";
    EXPECT_EQ(samplesWithRowsShown, samples);
    EXPECT_TRUE(grewDuringTheRun);
    QCoreApplication::processEvents();
    // The test picks no algorithms, so the two lines come from the selection a new screen starts
    // with.
    EXPECT_EQ(screen.rowLayout(4999).digests.size(), 2u);  // the last row, once the run ended
    EXPECT_GT(screen.rowRect(4999).height(), queuedHeight);
}

// A later run keeps the list where the user left it: its rows are not made anew.
TEST(FilesScreen, ALaterRunKeepsTheListScrolledAndItsCurrentRow) {
    FilesScreen screen;
    // The first 200 files make up the first run; the last one is held back to give the second run
    // something to do.
    ScratchFiles files(std::vector<std::uintmax_t>(201, 64));
    FilesModel& model = screen.model().filesMode();
    model.addFiles(firstFiles(files, 200));
    model.startProcessing();
    ASSERT_TRUE(waitUntil([&] { return !model.isProcessing(); }));
    QCoreApplication::processEvents();
    QListView* queue = screen.view()->queueView();
    queue->setCurrentIndex(queue->model()->index(120, 0));
    queue->scrollTo(queue->currentIndex(), QAbstractItemView::PositionAtCenter);
    const int scrolled = queue->verticalScrollBar()->value();
    // At 0 the list would already be at its top, and a jump to the top in the later run would go
    // unnoticed.
    ASSERT_GT(scrolled, 0);
    model.addFiles({files.file(200)});
    model.startProcessing();
    ASSERT_TRUE(waitUntil([&] { return !model.isProcessing(); }));
    QCoreApplication::processEvents();
    // The new file is appended below row 120, so nothing above it moves. A model reset would make
    // the view drop its current index, which the next check would catch.
    EXPECT_EQ(queue->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(queue->currentIndex().row(), 120);
}

TEST(FilesScreen, TheQueueModelPassesTheItemModelChecksThroughAppendRemoveRunAndReset) {
    FilesScreen screen;
    ScratchFiles files({1, 2, 3});
    // A Qt message handler is a plain function pointer, so the lambda below cannot capture a local
    // variable and reaches this list because it is static. For the same reason it is cleared
    // first: it would keep its content if the test ran again in the same process.
    static QStringList complaints;
    complaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
            // Only the model tester's category is collected. Other messages are dropped while this
            // handler is installed.
            if (QLatin1String(context.category) == QLatin1String("qt.modeltest")) {
                complaints << message;
            }
        });
    // A second queue model on the same FilesModel as the screen's own, so the checks run on an
    // object that no view is using.
    FileQueueModel model(screen.model().filesMode());
    // In Warning mode the tester logs a broken rule and goes on, so the handler can gather the
    // complaints of the whole sequence for the check at the end.
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    // Two calls on purpose: the first inserts into an empty model, the second appends to a filled
    // one.
    screen.model().filesMode().addFiles({files.file(0), files.file(1)});
    screen.model().filesMode().addFiles({files.file(2)});
    EXPECT_EQ(model.rowCount(), 3);
    // A removal is announced while the row is still there to be read.
    QStringList announced;
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                     [&](const QModelIndex&, int first, int) {
                         announced << model.index(first).data(FileQueueModel::pathRole).toString();
                     });
    screen.model().filesMode().removeJob(screen.model().filesMode().jobs()[1].id);
    EXPECT_EQ(announced, QStringList{QString::fromStdString(files.file(1).native())});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1).data(FileQueueModel::pathRole).toString(),
              QString::fromStdString(files.file(2).native()));
    // A run changes every row's state and gives each its result.
    screen.model().filesMode().startProcessing();
    ASSERT_TRUE(waitUntil([&] { return !screen.model().filesMode().isProcessing(); }));
    EXPECT_TRUE(model.index(0).data(FileQueueModel::hasResultRole).toBool());
    ASSERT_NE(model.resultAt(model.index(1)), nullptr);
    // After the removal row 1 is the file that was added third, so equal ids show that a result is
    // found for the right job although the rows have shifted.
    EXPECT_EQ(model.resultAt(model.index(1))->id, model.jobAt(model.index(1))->id);
    // Two rows are left, so index 2 is out of range, and jobAt must answer null for it.
    EXPECT_EQ(model.jobAt(model.index(2)), nullptr);
    // Removing a hashed row keeps the others' results with their rows.
    const QUuid last = screen.model().filesMode().jobs()[1].id;
    // Row 1 becomes row 0 here. Its id was saved beforehand to show that its result moves along
    // with it.
    screen.model().filesMode().removeJob(screen.model().filesMode().jobs()[0].id);
    ASSERT_NE(model.resultAt(model.index(0)), nullptr);
    EXPECT_EQ(model.resultAt(model.index(0))->id, last);
    screen.model().filesMode().clearFiles();
    EXPECT_EQ(model.rowCount(), 0);
    // The handler applies to the whole process, so the previous one goes back before the test
    // ends.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(QLatin1Char('\n')).toStdString();
}

TEST(FilesScreen, AFolderScanShowsItsCountAndKeepsFilesFromBeingAddedOrHashedUntilItEnds) {
    FilesScreen screen;
    ScratchFiles queued({1});
    ScratchFiles folder({2, 3, 4});
    AppViewModel& model = screen.model();
    model.filesMode().addFiles({queued.file(0)});
    // Shows that "Calculate" was available before, so that its being off below is due to the scan
    // and not to an empty queue.
    ASSERT_TRUE(screen.enabled("calculate"));
    EXPECT_FALSE(screen.visible("folderStatus"));

    // Cancelled from its own button: nothing of it is queued.
    screen.panels.folderChoices.push_back(folder.folder);
    screen.button("chooseFolder")->click();
    ASSERT_TRUE(model.filesMode().isScanningFolders());
    EXPECT_TRUE(screen.visible("scanning"));
    EXPECT_TRUE(fullText(screen.find<QLabel>(QStringLiteral("scanCount")))
                    .startsWith(QStringLiteral("Scanning… ")));
    EXPECT_FALSE(screen.enabled("dropZone"));
    EXPECT_FALSE(screen.enabled("chooseFolder"));
    EXPECT_FALSE(screen.enabled("calculate"));
    EXPECT_FALSE(screen.enabled("export"));
    screen.button("cancelScan")->click();
    // The click asks for the scan to stop, but its end comes later, so the controls are checked
    // after a wait.
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isScanningFolders(); }));
    EXPECT_FALSE(screen.visible("folderStatus"));
    EXPECT_TRUE(screen.enabled("calculate"));
    EXPECT_TRUE(screen.enabled("dropZone"));
    EXPECT_EQ(model.filesMode().jobs().size(), 1u);

    // Left to finish, it queues the files and starts nothing.
    screen.panels.folderChoices.push_back(folder.folder);
    screen.button("chooseFolder")->click();
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isScanningFolders(); }));
    // One file was queued before and the folder holds three.
    EXPECT_EQ(model.filesMode().jobs().size(), 4u);
    // Choosing a folder just queues its files, whereas a dropped folder also starts the run.
    EXPECT_FALSE(model.filesMode().isProcessing());
    EXPECT_FALSE(screen.visible("folderStatus"));
    EXPECT_TRUE(screen.enabled("calculate"));
}

TEST(FilesScreen, TheScanCountIsGroupedAsInEnglishUnderTheCLocale) {
    const QLocale previous;
    // The C locale writes 1200 without a separator, so the comma expected below cannot come from
    // the default locale. The setting is process-wide and is put back at the end.
    QLocale::setDefault(QLocale::c());
    {
        // The inner block destroys the screen before the former locale returns.
        FilesScreen screen;
        ScratchFiles folder({});
        for (int i = 0; i < 1200; ++i) {
            writeFile(folder.folder / ("f" + std::to_string(i)), "");
        }
        AppViewModel& model = screen.model();
        auto* count = screen.find<QLabel>(QStringLiteral("scanCount"));
        std::vector<std::pair<std::int64_t, QString>> shown;
        // The label's text is noted at the moment of the change, since the count is shown only
        // during the scan. Qt calls slots in the order they were connected, so this one, connected
        // after the screen was built, sees the label already updated.
        QObject::connect(&model.filesMode(), &FilesModel::scannedFileCountChanged, count, [&] {
            shown.emplace_back(model.filesMode().scannedFileCount(), count->text());
        });
        model.filesMode().addFolders({folder.folder});
        ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isScanningFolders(); }));
        const auto all = std::find_if(shown.begin(), shown.end(),
                                      [](const auto& entry) { return entry.first == 1200; });
        ASSERT_NE(all, shown.end());
        EXPECT_EQ(all->second, QStringLiteral("Scanning… 1,200 files"));
    }
    QLocale::setDefault(previous);
}

TEST(FilesScreen, ADroppedFolderIsWalkedAndWhatItSkippedIsSaidInlineUntilDismissed) {
    FilesScreen screen;
    ScratchFiles folder({7});
    // The link gives the walk something to skip and hence to report. It points to the folder's own
    // file, and the single job expected below shows that it was not queued as a second one.
    std::filesystem::create_symlink(folder.file(0), folder.folder / "link");
    AppViewModel& model = screen.model();
    auto* zone = screen.find<DropZone>(QStringLiteral("dropZone"));
    EXPECT_TRUE(drop(zone, fileURI(folder.folder) + "/\r\n"));
    // The folder is scanned first and hashed afterwards, so waiting for the scan alone could end
    // before there are results.
    ASSERT_TRUE(waitUntil([&] {
        return !model.filesMode().isScanningFolders() && !model.filesMode().isProcessing();
    }));
    ASSERT_EQ(model.filesMode().jobs().size(), 1u);
    EXPECT_EQ(model.filesMode().jobs()[0].path, folder.file(0));
    EXPECT_EQ(model.filesMode().results().size(), 1u);  // a drop starts the run

    ASSERT_TRUE(model.filesMode().folderScanNotice().has_value());
    EXPECT_TRUE(screen.visible("folderNotice"));
    EXPECT_EQ(fullText(screen.find<QLabel>(QStringLiteral("folderNoticeText"))),
              *model.filesMode().folderScanNotice());
    EXPECT_FALSE(model.errorMessage().has_value());  // never the alert
    // The button clears the notice in the model, and the status area disappears because it has
    // nothing left to say.
    screen.find<QToolButton>(QStringLiteral("dismissNotice"))->click();
    EXPECT_FALSE(model.filesMode().folderScanNotice().has_value());
    EXPECT_FALSE(screen.visible("folderStatus"));
}

TEST(FilesScreen, TheFormatPickerOffersWhatTheResultsCanBeWrittenInAndGNUListsTheirAlgorithms) {
    FilesScreen screen;
    ScratchFiles files({3, 4});
    AppViewModel& model = screen.model();
    auto* picker = screen.find<QComboBox>(QStringLiteral("exportFormat"));
    auto* algorithms = screen.find<QComboBox>(QStringLiteral("gnuAlgorithm"));
    ASSERT_TRUE(picker && algorithms);
    // Uses the position in allFormats as the picker's row, which relies on the picker listing the
    // formats in that same order.
    const auto row = [](ListExport::Format format) {
        return static_cast<int>(
            std::find(ListExport::allFormats.begin(), ListExport::allFormats.end(), format) -
            ListExport::allFormats.begin());
    };
    // Writes one character per picker row, "+" if it can be chosen and "-" if not, in the order
    // Text, CSV, JSON, GNU, BSD, SFV. So "+++-++" means that GNU alone is off.
    const auto offered = [&] {
        std::string flags;
        auto* items = qobject_cast<QStandardItemModel*>(picker->model());
        for (int i = 0; i < picker->count(); ++i) {
            flags += items->item(i)->isEnabled() ? '+' : '-';
        }
        return flags;
    };
    const auto algorithmNames = [&] {
        QStringList names;
        for (int i = 0; i < algorithms->count(); ++i) {
            names << algorithms->itemText(i);
        }
        return names.join(QLatin1Char(' ')).toStdString();
    };
    // Starts from an empty queue, so that results of an earlier selection have no say in what is
    // offered. ASSERT_TRUE leaves just this lambda when it fails, and the calling test goes on.
    const auto hash = [&](AlgorithmSet set) {
        model.filesMode().clearFiles();
        model.filesMode().setSelectedAlgorithms(set);
        queueAndStart(model, {files.file(0), files.file(1)});
        ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }));
    };

    EXPECT_EQ(offered(), "++++++");  // nothing to judge by before a run
    EXPECT_FALSE(screen.visible("gnuAlgorithm"));

    hash({HashAlgorithm::sha256, HashAlgorithm::blake3});
    EXPECT_EQ(offered(), "+++++-");  // SFV needs CRC-32
    picker->setCurrentIndex(row(ListExport::Format::gnu));
    EXPECT_TRUE(screen.visible("gnuAlgorithm"));
    EXPECT_EQ(algorithmNames(), "SHA-256 BLAKE3");
    algorithms->setCurrentIndex(1);

    // The GNU list of the picked algorithm, under the name its checkers look for.
    const std::filesystem::path list = files.folder / "B3SUMS";
    screen.panels.saveChoices.push_back(list);
    screen.button("export")->click();
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isExporting(); }));
    ASSERT_FALSE(screen.panels.proposedNames.empty());
    EXPECT_EQ(screen.panels.proposedNames.back(), QStringLiteral("B3SUMS"));
    std::ifstream written(list);
    std::string first;
    std::getline(written, first);
    // A GNU line is the digest, two separator characters and the file's name. The list is saved in
    // the folder of the hashed files, and the name stands there without a folder.
    EXPECT_EQ(first,
              model.filesMode().results()[0].hashes.at(HashAlgorithm::blake3) + "  file-0.bin");

    // A new run keeps the picked algorithm while the results hold it.
    hash({HashAlgorithm::md5, HashAlgorithm::blake3, HashAlgorithm::crc32});
    EXPECT_EQ(offered(), "++++++");
    // The results hold three algorithms, but CRC-32 is missing here because it fits no GNU list.
    EXPECT_EQ(algorithmNames(), "MD5 BLAKE3");
    EXPECT_EQ(screen.view()->gnuListAlgorithm(), HashAlgorithm::blake3);

    // CRC-32 alone fits no GNU list: the format is off, and so is "Export…" while it is picked.
    hash({HashAlgorithm::crc32});
    EXPECT_EQ(offered(), "+++-++");
    EXPECT_FALSE(screen.visible("gnuAlgorithm"));
    EXPECT_FALSE(screen.enabled("export"));
    // Whether "Export…" is on depends on the picked format as well as on the results, so picking
    // SFV is enough to bring it back, without a new run.
    picker->setCurrentIndex(row(ListExport::Format::sfv));
    EXPECT_TRUE(screen.enabled("export"));
}

TEST(RepeatedFileNames, EachShowsTheShortestFolderPartThatNoOtherPathEndsWith) {
    // The paths of a case share their file name, and the folder parts are listed in the same
    // order. In the second case "same/" stands in both paths, so each part grows by one folder to
    // "one/same/" and "two/same/". In the third, "d/" is enough for "/m/c/d/f" and "c/" is left
    // out. A single path has nothing to be told apart from and gets an empty part.
    const struct {
        std::vector<std::string_view> paths;
        std::vector<std::string_view> folders;
    } cases[] = {
        {{"/p/2023/IMG_1.jpg", "/p/backup/2023/IMG_1.jpg"}, {"2023/", "backup/2023/"}},
        {{"/x/one/same/f", "/y/two/same/f"}, {"one/same/", "two/same/"}},
        {{"/m/a/f", "/m/b/f", "/m/c/d/f"}, {"a/", "b/", "d/"}},
        // Directly in the common folder: that folder's name, or the root.
        {{"/p/f", "/p/sub/f"}, {"p/", "sub/"}},
        {{"/f", "/d/f"}, {"/", "d/"}},
        // The common folder ends at a separator, not inside a shared beginning of names.
        {{"/ab/f", "/a/f"}, {"ab/", "a/"}},
        {{"/only/f"}, {""}},
    };
    for (const auto& c : cases) {
        // The first path labels a failure, so a case needs at least one path.
        EXPECT_EQ(distinguishingFolders(c.paths), c.folders) << c.paths.front();
    }
}

TEST(RepeatedFileNames, QueueRowsGainAndLoseTheirFolderAsNamesComeAndGo) {
    FilesScreen screen;
    ScratchFiles files({});
    for (const char* folder : {"one", "two", "three"}) {
        std::filesystem::create_directories(files.folder / folder);
        writeFile(files.folder / folder / "a.bin", "x");
    }
    writeFile(files.folder / "b.bin", "y");
    AppViewModel& model = screen.model();
    FileQueueModel& queue = *screen.view()->queueModel();
    using Names = std::vector<std::string>;
    // Calling data() without a role reads the display role, which is the name the row shows.
    const auto names = [&] {
        Names shown;
        for (int row = 0; row < queue.rowCount(); ++row) {
            shown.push_back(queue.index(row).data().toString().toStdString());
        }
        return shown;
    };
    model.filesMode().addFiles({files.folder / "one/a.bin", files.folder / "b.bin"});
    EXPECT_EQ(names(), (Names{"a.bin", "b.bin"}));

    // A second a.bin: the row shown before changes too.
    QSignalSpy changed(&queue, &QAbstractItemModel::dataChanged);
    model.filesMode().addFiles({files.folder / "two/a.bin"});
    EXPECT_EQ(names(), (Names{"one/a.bin", "b.bin", "two/a.bin"}));
    ASSERT_FALSE(changed.isEmpty());
    // Row 0 existed before the call, and inserting another row does not tell views to read it
    // again. Its new name "one/a.bin" therefore needs a dataChanged of its own.
    EXPECT_EQ(changed.front()[0].toModelIndex().row(), 0);

    model.filesMode().addFiles({files.folder / "three/a.bin"});
    // Job 0 is "one/a.bin". The two files that remain still share a name, so both keep their
    // folder.
    model.filesMode().removeJob(model.filesMode().jobs()[0].id);
    EXPECT_EQ(names(), (Names{"b.bin", "two/a.bin", "three/a.bin"}));
    // Job 1 is now "two/a.bin". Without it the name a.bin occurs once, and the last row drops its
    // folder again.
    model.filesMode().removeJob(model.filesMode().jobs()[1].id);
    EXPECT_EQ(names(), (Names{"b.bin", "a.bin"}));
    // Every row carries its full path as its tooltip.
    EXPECT_EQ(queue.index(1).data(Qt::ToolTipRole).toString(),
              QString::fromStdString((files.folder / "three/a.bin").native()));

    model.filesMode().clearFiles();
    // Here both files arrive in one call to an empty queue, so repeated names have to be found
    // within the added files too, not just against earlier rows.
    model.filesMode().addFiles({files.folder / "two/a.bin", files.folder / "three/a.bin"});
    EXPECT_EQ(names(), (Names{"two/a.bin", "three/a.bin"}));
    EXPECT_EQ(queue.index(0).data(FileQueueModel::folderHintRole).toString(),
              QStringLiteral("two/"));
}

}  // namespace
}  // namespace orlinde::test

namespace orlinde::test {
namespace {

// A Files screen whose constructor queues and hashes 200 files of 100 bytes, so that a test starts
// from a finished run. The files are a member and stay on disk while the fixture lives.
struct HashedQueue : FilesScreen {
    ScratchFiles files{std::vector<std::uintmax_t>(200, 100)};
    HashedQueue() {
        std::vector<std::filesystem::path> paths;
        for (std::size_t i = 0; i < 200; ++i) {
            paths.push_back(files.file(i));
        }
        model().filesMode().setSelectedAlgorithms(HashAlgorithm::recommended());
        queueAndStart(model(), paths);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(waitUntil([&] { return !model().filesMode().isProcessing(); }));
        QCoreApplication::processEvents();
    }
};

TEST(FilesScreen, RowButtonsLieInsideTheViewportBesideTheVerticalScrollBar) {
    // Rows laid out short with no scroll bar; their results make them tall enough to bring it.
    FilesScreen fixture;
    constexpr int rows = 7;
    ScratchFiles files(std::vector<std::uintmax_t>(rows, 100));
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < rows; ++i) {
        paths.push_back(files.file(i));
    }
    fixture.model().filesMode().setSelectedAlgorithms(HashAlgorithm::recommended());
    queueAndStart(fixture.model(), paths);
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().filesMode().isProcessing(); }));
    QCoreApplication::processEvents();
    QListView* queue = fixture.view()->queueView();
    // The scroll bar narrows the viewport, which is the situation under test; without it the
    // checks below would show little.
    ASSERT_TRUE(queue->verticalScrollBar()->isVisible());
    const int firstWidth = queue->viewport()->width();
    // The first pass checks the width the run left behind, the second the one after the resize at
    // the end of the loop body. The viewport's rectangle is read again at the start of a pass.
    for (int pass = 0; pass < 2; ++pass) {
        // Also after the window grew: the rows follow the viewport's new width.
        const QRect shown = queue->viewport()->rect();
        for (int row = 0; row < rows; ++row) {
            // The layout is asked for anew, as it depends on the current width. If the viewport's
            // right edge is 800, the remove button has to end between 761 and 799.
            const FileQueueDelegate::RowLayout layout = fixture.rowLayout(row);
            // Inside the viewport, and at its trailing edge rather than where it once was.
            EXPECT_TRUE(layout.remove.right() < shown.right() &&
                        layout.remove.right() > shown.right() - 40)
                << "row " << row << " remove at " << layout.remove.left() << " of "
                << shown.width();
            ASSERT_EQ(layout.digests.size(), 2u);
            for (const auto& line : layout.digests) {
                EXPECT_LT(line.copy.right(), shown.right()) << "row " << row;
            }
        }
        fixture.content->resize(1400, 700);
        QCoreApplication::processEvents();
        ASSERT_GT(queue->viewport()->width(), firstWidth);
    }
}

TEST(FilesScreen, AFilledQueueHidesTheHeaderSlimsTheDropZoneAndCountsItsFilesAboveTheRows) {
    FilesScreen fixture;
    auto* zone = fixture.find<DropZone>(QStringLiteral("dropZone"));
    ASSERT_NE(zone, nullptr);
    EXPECT_FALSE(zone->isSlim());
    // The height with an empty queue, taken before files are added; the slim zone must later be
    // less than half of it.
    const int tallHeight = zone->height();
    EXPECT_TRUE(fixture.visible("sectionHeader"));

    ScratchFiles files({10, 20});
    fixture.model().filesMode().setSelectedAlgorithms(HashAlgorithm::recommended());
    // "gone.bin" is not created, so of the three jobs two complete and one fails, as the count's
    // text expects further down.
    queueAndStart(fixture.model(), {files.file(0), files.folder / "gone.bin", files.file(1)});
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().filesMode().isProcessing(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(zone->isSlim());
    EXPECT_LT(zone->height(), tallHeight / 2);
    EXPECT_FALSE(fixture.visible("sectionHeader"));
    // Still a target, with both its buttons.
    EXPECT_TRUE(fixture.visible("chooseFiles"));
    EXPECT_TRUE(fixture.visible("chooseFolder"));
    auto* count = fixture.find<QLabel>(QStringLiteral("queueCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("3 files · 2 done · 1 failed"));
    EXPECT_TRUE(drop(zone, fileURI(files.file(0))));
    // An accepted drop can lead to a scan and then a run, and both have to be over before the
    // queue is cleared.
    ASSERT_TRUE(waitUntil([&] {
        return !fixture.model().filesMode().isScanningFolders() &&
               !fixture.model().filesMode().isProcessing();
    }));

    fixture.model().filesMode().clearFiles();
    QCoreApplication::processEvents();
    EXPECT_FALSE(zone->isSlim());
    EXPECT_TRUE(fixture.visible("sectionHeader"));
}

TEST(FilesScreen, TheQueueCountGroupsItsNumbers) {
    HashedQueue fixture;
    ScratchFiles more(std::vector<std::uintmax_t>(900, 1));
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < 900; ++i) {
        paths.push_back(more.file(i));
    }
    // These 900 files are queued but not run. Together with the fixture's 200 they make 1100, of
    // which 200 are done, and the text has no part for failures because there are none.
    fixture.model().filesMode().addFiles(paths);
    QCoreApplication::processEvents();
    auto* count = fixture.find<QLabel>(QStringLiteral("queueCount"));
    ASSERT_NE(count, nullptr);
    // The expected number comes from groupedInteger, so the test does not fix which separator is
    // used.
    EXPECT_EQ(count->text(), groupedInteger(1100) + QStringLiteral(" files · 200 done"));
}

}  // namespace
}  // namespace orlinde::test
