/*
 * Checks how folders are walked in the background and turned into queue rows: order, duplicates,
 * the queue limit, what is skipped or can't be read, and cancelling or destroying the model
 * meanwhile. addFolders returns before the walk is done and the rows arrive when it ends, so tests
 * wait for isScanningFolders to become false before reading the queue. Bad starting locations and
 * a full queue come out in errorMessage, things left out inside a tree in folderScanNotice. The
 * tests of long walks share one tree of 100,000 files, which must be left as it was found.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

#include <QLocale>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "TemporaryDirectory.h"

namespace orlinde {
namespace {

namespace fs = std::filesystem;
using Kind = FileJob::State::Kind;
using namespace std::chrono_literals;

// The comma in the number comes from the English locale that SetUp installs.
const QString limitMessage = QStringLiteral("The file queue is limited to 100,000 items.");

QString text(const fs::path& path) {
    return QString::fromStdString(path.native());
}

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path).put('x');
}

struct FolderScan : ::testing::Test, test::ModelFixture {
    test::TemporaryDirectory folder;
    AppViewModel& app = *model;
    FilesModel& m = app.filesMode();

    // Set here and undone in TearDown, which GoogleTest runs even when an ASSERT has left the test
    // early.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    std::vector<fs::path> urls() const {
        std::vector<fs::path> paths;
        for (const FileJob& job : m.jobs()) {
            paths.push_back(job.path.path());
        }
        return paths;
    }
    // False only after a timeout. It is true at once if no walk was started, for instance because
    // the queue is full.
    bool scanEnded() {
        return test::waitUntil([&] { return !m.isScanningFolders(); });
    }
    void addFoldersAndWait(const std::vector<fs::path>& folders) {
        m.addFolders(folders);
        ASSERT_TRUE(scanEnded());
    }
};

TEST_F(FolderScan, FilesComeInWalkOrderAfterTheQueueWithoutDuplicates) {
    const fs::path one = folder / "one";
    const fs::path two = folder / "two";
    for (const fs::path& file : {one / "b", one / "a", one / "sub" / "c", two / "x"}) {
        touch(file);
    }
    // This row is queued beforehand and keeps its place; the walk adds only b, c and x behind it.
    m.addFiles({one / "a"});
    int appends = 0;
    QObject::connect(&m, &FilesModel::jobsAppended, [&] { ++appends; });
    // The same folder again, and once spelled with "." and a trailing separator.
    addFoldersAndWait({one, two, one, fs::path(one.native() + "/./")});
    EXPECT_EQ(urls(), (std::vector<fs::path>{one / "a", one / "b", one / "sub" / "c", two / "x"}));
    // The new rows arrive in one batch after the walk, not file by file or folder by folder.
    EXPECT_EQ(appends, 1);
    // Folder one holds three files and is walked three times, two holds one: 3 + 1 + 3 + 3 = 10.
    EXPECT_EQ(m.scannedFileCount(), 10);  // every file met, the repeated ones too
    EXPECT_FALSE(m.isProcessing());
    EXPECT_FALSE(app.errorMessage());
    EXPECT_FALSE(m.folderScanNotice());
    EXPECT_EQ(m.jobIndex(m.jobs()[3].id), 3u);

    // The walked locations are queued ones now: adding a file among them changes nothing.
    m.addFiles({two / "x"});
    EXPECT_EQ(m.jobs().size(), 4u);
}

TEST_F(FolderScan, ChoosingAFolderWalksItAndACancelledPanelDoesNothing) {
    touch(folder / "picked" / "f");
    panels.folderChoices.emplace_back(folder / "picked");
    m.chooseFolder();
    EXPECT_TRUE(m.isScanningFolders());
    ASSERT_TRUE(scanEnded());
    EXPECT_EQ(urls(), std::vector<fs::path>{folder / "picked" / "f"});
    m.chooseFolder();  // cancelled
    EXPECT_FALSE(m.isScanningFolders());
    EXPECT_EQ(panels.panelsShown, 2);
}

TEST_F(FolderScan, TheNoticeSaysWhatWasSkippedInPlainWords) {
    struct Case {
        const char* name;
        int symbolicLinks;
        int specialFiles;
        std::optional<QString> notice;
    };
    const std::vector<Case> cases = {
        {"nothing skipped", 0, 0, std::nullopt},
        {"one link", 1, 0, QStringLiteral("Skipped 1 symbolic link")},
        {"one special file", 0, 1, QStringLiteral("Skipped 1 special file")},
        {"both, plural and singular", 3, 1,
         QStringLiteral("Skipped 3 symbolic links and 1 special file")},
        {"both, singular and plural", 1, 2,
         QStringLiteral("Skipped 1 symbolic link and 2 special files")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path tree = folder / c.name;
        touch(tree / "file");
        for (int i = 0; i < c.symbolicLinks; ++i) {
            fs::create_symlink("file", tree / ("link" + std::to_string(i)));
        }
        for (int i = 0; i < c.specialFiles; ++i) {
            // A named pipe stands for the special files; opening one to read could block until a
            // writer turns up, so it must not reach the queue.
            ASSERT_EQ(::mkfifo((tree / ("fifo" + std::to_string(i))).c_str(), 0600), 0);
        }
        m.clearFiles();
        addFoldersAndWait({tree});
        EXPECT_EQ(m.folderScanNotice(), c.notice);
        EXPECT_FALSE(app.errorMessage());
        EXPECT_EQ(urls(), std::vector<fs::path>{tree / "file"});
    }

    // A folder met again beneath itself (through a bind mount, where the system allows one).
    const fs::path looped = folder / "looped";
    touch(looped / "sub" / "file");
    fs::create_directory(looped / "sub" / "again");
    fs::create_symlink("file", looped / "link");
    // Mounting takes privileges the test may not have. If it is refused, this part is passed over
    // without failing.
    if (::mount(looped.c_str(), (looped / "sub" / "again").c_str(), nullptr, MS_BIND, nullptr) ==
        0) {
        m.clearFiles();
        addFoldersAndWait({looped});
        ::umount2((looped / "sub" / "again").c_str(), MNT_DETACH);
        // Checked after the unmount, so that the temporary folder can be removed whatever the
        // checks say.
        EXPECT_EQ(m.folderScanNotice(),
                  QStringLiteral("Skipped 1 symbolic link and 1 repeated folder"));
        EXPECT_EQ(urls(), std::vector<fs::path>{looped / "sub" / "file"});
    }

    // Dismissed, it is gone; the next walk with nothing skipped leaves none.
    m.clearFiles();
    // Reuses the tree the loop made for the case of that name, so the two names must be kept the
    // same.
    addFoldersAndWait({folder / "one link"});
    int changes = 0;
    QObject::connect(&m, &FilesModel::folderScanNoticeChanged, [&] { ++changes; });
    m.dismissFolderScanNotice();
    EXPECT_FALSE(m.folderScanNotice());
    EXPECT_EQ(changes, 1);
    addFoldersAndWait({folder / "one link"});
    EXPECT_EQ(m.folderScanNotice(), QStringLiteral("Skipped 1 symbolic link"));
    addFoldersAndWait({folder / "nothing skipped"});
    EXPECT_FALSE(m.folderScanNotice());
}

TEST_F(FolderScan, MissingLocationsAreNamedAndTheRestIsAdded) {
    touch(folder / "present" / "f");
    const fs::path file = folder / "loose";
    touch(file);
    const fs::path missing = folder / "x" / "y";

    // addFolders takes folders only, so an existing plain file is an error here, while the drop
    // below queues the same file. Messages are joined by a newline in the order of the locations.
    addFoldersAndWait({missing, folder / "present", file});
    EXPECT_EQ(urls(), std::vector<fs::path>{folder / "present" / "f"});
    EXPECT_EQ(app.errorMessage(), text(missing) + QStringLiteral(": No such file or directory\n") +
                                      text(file) + QStringLiteral(": Not a directory"));

    // A drop: the missing location is named once the run has started, the rest is queued in
    // order, folders walked in place.
    m.clearFiles();
    app.setErrorMessage(std::nullopt);
    m.addDroppedFiles({file, missing, folder / "present"});
    ASSERT_TRUE(scanEnded());
    EXPECT_EQ(urls(), (std::vector<fs::path>{file, folder / "present" / "f"}));
    ASSERT_TRUE(test::waitUntil([&] { return !m.isProcessing(); }));
    EXPECT_EQ(m.results().size(), 2u);  // the drop started a run
    EXPECT_EQ(app.errorMessage(), text(missing) + QStringLiteral(": No such file or directory"));
}

TEST_F(FolderScan, TheWalkStopsWhenTheQueueWouldBeFull) {
    for (int i = 0; i < 6; ++i) {
        touch(folder / "tree" / ("f" + std::to_string(i)));
    }
    const auto tree = [&](int i) { return folder / "tree" / ("f" + std::to_string(i)); };
    // f0 and f2 are queued already and take no room: four of the six files are new.
    struct Case {
        std::size_t room;
        std::int64_t filesMet;  // the walk ends at the first new file without room
        std::vector<fs::path> added;
        bool limitMessage;  // as addFiles: also when the queue is exactly full with duplicates
    };
    // With a room of 2, f0 is a repeat, f1 is added, f2 is a repeat, f3 is added and f4 finds no
    // place: five files met, and f5 is not counted. With 4, all six are met and the queue ends
    // exactly full; with 5, one place stays free and no message is due.
    const std::vector<Case> cases = {
        {2, 5, {tree(1), tree(3)}, true},
        {4, 6, {tree(1), tree(3), tree(4), tree(5)}, true},
        {5, 6, {tree(1), tree(3), tree(4), tree(5)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        m.clearFiles();
        app.setErrorMessage(std::nullopt);
        std::vector<fs::path> queued;
        // Fills the queue up to queueLimit - room, f0 and f2 included. For a room of 2 the loop
        // stops at 99,996 paths, and the two pushed after it make 99,998.
        while (queued.size() + c.room + 2 < FilesModel::queueLimit) {
            queued.push_back(folder / "queued" / std::to_string(queued.size()));
        }
        queued.push_back(tree(0));
        queued.push_back(tree(2));
        m.addFiles(queued);
        addFoldersAndWait({folder / "tree"});
        EXPECT_EQ(m.scannedFileCount(), c.filesMet);
        EXPECT_EQ(app.errorMessage() == limitMessage, c.limitMessage);
        const std::vector<fs::path> all = urls();
        ASSERT_EQ(all.size(), queued.size() + c.added.size());
        EXPECT_EQ(std::vector<fs::path>(all.begin() + static_cast<long>(queued.size()), all.end()),
                  c.added);
    }

    // A full queue walks nothing.
    m.addFiles({folder / "one more"});
    // The last case left 99,995 + 4 = 99,999 rows, and the location above took the final place.
    ASSERT_EQ(m.jobs().size(), FilesModel::queueLimit);
    app.setErrorMessage(std::nullopt);
    m.addFolders({folder / "tree"});
    EXPECT_FALSE(m.isScanningFolders());
    EXPECT_EQ(app.errorMessage(), limitMessage);
}

TEST_F(FolderScan, AFileThatVanishesBeforeItIsHashedFailsAndTheRunGoesOn) {
    for (const char* name : {"a", "b", "c"}) {
        touch(folder / "tree" / name);
    }
    addFoldersAndWait({folder / "tree"});
    ASSERT_EQ(m.jobs().size(), 3u);
    fs::remove(folder / "tree" / "b");
    m.startProcessing();
    ASSERT_TRUE(test::waitUntil([&] { return !m.isProcessing(); }));
    ASSERT_EQ(m.jobs()[1].state.kind, Kind::failed);
    EXPECT_EQ(m.jobs()[1].state.message, QStringLiteral("No such file or directory"));
    EXPECT_EQ(m.jobs()[0].state.kind, Kind::complete);
    EXPECT_EQ(m.jobs()[2].state.kind, Kind::complete);
    EXPECT_EQ(m.overallProgress(), 1.0);
}

// A tree of exactly as many empty files as the queue holds, in a hundred folders of a
// thousand, and one symbolic link; made once (in memory where the system has a tmpfs).
class FullTree {
public:
    // The product must equal FilesModel::queueLimit, 100 x 1000 = 100,000: the tests below expect
    // the tree to fill an empty queue exactly.
    static constexpr int folderCount = 100;
    static constexpr int filesPerFolder = 1000;

    // Built at the first call and deleted at program exit. The tests that call it share it, so one
    // that moves folders must put them back.
    static const FullTree& get() {
        static const FullTree tree;
        return tree;
    }
    ~FullTree() {
        std::error_code ignored;
        // The overload with an error code doesn't throw on file system errors, which a destructor
        // must not let out.
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }
    fs::path subfolder(int index) const {
        char name[16];
        // Padded to three digits so that order by name is order by number: d009 comes before d010,
        // and d099 is last.
        std::snprintf(name, sizeof name, "d%03d", index);
        return root_ / name;
    }

private:
    FullTree() {
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "orlinde-full-tree-XXXXXX").native();
        // mkdtemp replaces the X's in the string itself, so pattern holds the real folder name
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        fs::create_symlink("d000", root_ / "link");  // skipped, and said so
        for (int d = 0; d < folderCount; ++d) {
            const fs::path sub = subfolder(d);
            fs::create_directory(sub);
            for (int f = 0; f < filesPerFolder; ++f) {
                std::ofstream(sub / std::to_string(f));
            }
        }
    }
    fs::path root_;
};

TEST_F(FolderScan, TheGUIThreadRunsOnWhileAFullTreeIsWalked) {
    const FullTree& tree = FullTree::get();
    const auto guiThread = QThread::currentThread();
    int ticksWhileScanning = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The timer fires only if the event loop of this thread turns, so a tick during the walk
        // shows that the walk isn't blocking it.
        if (m.isScanningFolders()) {
            ++ticksWhileScanning;
        }
    });
    std::vector<std::int64_t> counts;
    QObject::connect(&m, &FilesModel::scannedFileCountChanged, [&] {
        EXPECT_EQ(QThread::currentThread(), guiThread);
        counts.push_back(m.scannedFileCount());
    });
    ticker.start();
    m.addFolders({tree.root()});
    ASSERT_TRUE(m.isScanningFolders());  // returned before the walk is done
    EXPECT_TRUE(m.jobs().empty());

    // Everything that would change the queue or start work waits for the walk.
    const fs::path loose = folder / "loose";
    touch(loose);
    // These calls are dropped, not put off: the rows found at the end are the tree's alone, and
    // the choose calls return before a panel is shown.
    m.addFiles({loose});
    m.addFolders({folder.path()});
    m.chooseFiles();
    m.chooseFolder();
    m.startProcessing();
    EXPECT_TRUE(m.jobs().empty());
    EXPECT_EQ(panels.panelsShown, 0);
    EXPECT_FALSE(m.isProcessing());

    ASSERT_TRUE(scanEnded());
    ticker.stop();
    EXPECT_GT(ticksWhileScanning, 0);
    ASSERT_EQ(m.jobs().size(), FilesModel::queueLimit);
    EXPECT_FALSE(app.errorMessage());  // exactly full is not over the limit
    EXPECT_EQ(m.jobs().front().path, tree.subfolder(0) / "0");
    // File names aren't padded, but compared as text 0 still comes first and 999 last.
    EXPECT_EQ(m.jobs().back().path, tree.subfolder(FullTree::folderCount - 1) / "999");
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    // The link in the root isn't counted: 100,000 is the number of files alone.
    EXPECT_EQ(counts.back(), static_cast<std::int64_t>(FilesModel::queueLimit));
}

// Cancelled while the walk is under way (at its first count): nothing of it is queued, and
// the model takes a new walk afterwards.
TEST_F(FolderScan, ACancelledWalkQueuesNothing) {
    const FullTree& tree = FullTree::get();
    struct Case {
        const char* name;
        std::function<void(AppViewModel&)> cancel;
        std::size_t jobsAfter;
    };
    // The row queued beforehand survives a cancel and a shutdown, but not clearFiles, which
    // empties the queue as well as ending the walk.
    const std::vector<Case> cases = {
        {"cancelFolderScan", [](AppViewModel& target) { target.filesMode().cancelFolderScan(); },
         1},
        {"clearFiles", [](AppViewModel& target) { target.filesMode().clearFiles(); }, 0},
        {"shutdown", [](AppViewModel& target) { target.shutdown(); }, 1},
    };
    touch(folder / "queued");
    touch(folder / "small" / "f");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.clearFiles();
        m.addFiles({folder / "queued"});
        bool cancelled = false;
        const auto connection = QObject::connect(&m, &FilesModel::scannedFileCountChanged, [&] {
            // The flag is set before the call, so a count change sent from inside the cancel can't
            // cancel a second time.
            if (m.isScanningFolders() && m.scannedFileCount() > 0 && !cancelled) {
                cancelled = true;
                c.cancel(app);
            }
        });
        m.addFolders({tree.root()});
        ASSERT_TRUE(scanEnded());
        QObject::disconnect(connection);
        ASSERT_TRUE(cancelled) << "the walk ended before its first count";
        test::processEventsFor(50ms);
        EXPECT_EQ(m.jobs().size(), c.jobsAfter);
        EXPECT_FALSE(m.isScanningFolders());
        EXPECT_FALSE(app.errorMessage());
        EXPECT_FALSE(m.folderScanNotice());

        // Each way of cancelling, shutdown included, leaves the model able to walk again: one more
        // row than before.
        addFoldersAndWait({folder / "small"});
        EXPECT_EQ(m.jobs().size(), c.jobsAfter + 1);
    }
}

TEST_F(FolderScan, DestroyingTheModelDuringAWalkIsSafe) {
    const FullTree& tree = FullTree::get();
    bool counted = false;
    QObject::connect(&m, &FilesModel::scannedFileCountChanged, [&] { counted = true; });
    m.addFolders({tree.root()});
    ASSERT_TRUE(test::waitUntil([&] { return counted; }));
    model.reset();  // stops and waits for the walk; its queued calls are dropped
    // The reset leaves app and m without a model, so only the event loop may be used here.
    test::processEventsFor(50ms);
}

// The last folders of the tree are moved away at the walk's first count, long before the walk
// reaches them.
TEST_F(FolderScan, FoldersThatVanishDuringTheWalkAreNamedInTheNotice) {
    const FullTree& tree = FullTree::get();
    const auto vanishing = [&](int i) { return tree.subfolder(FullTree::folderCount - 1 - i); };
    // Beside the tree, not in it, so the walk can't find the moved folders under their new names;
    // the same parent keeps it a plain rename.
    const auto aside = [&](int i) { return tree.root().native() + "-aside" + std::to_string(i); };
    const auto unreadable = [&](int i) {
        return text(vanishing(i)) + QStringLiteral(" (No such file or directory)");
    };
    struct Case {
        int folders;
        QString notice;
    };
    // Indexes count from the end of the tree, so 0 is d099 and 3 is d096. The notice follows walk
    // order and stops at three names: with four folders gone, d096, d097 and d098 are named and
    // d099 is the one more.
    const std::vector<Case> cases = {
        {1, QStringLiteral("Skipped 1 symbolic link. Couldn't read 1 folder: ") + unreadable(0)},
        {4, QStringLiteral("Skipped 1 symbolic link. Couldn't read 4 folders: ") + unreadable(3) +
                QStringLiteral(", ") + unreadable(2) + QStringLiteral(", ") + unreadable(1) +
                QStringLiteral(" and 1 more")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folders);
        m.clearFiles();
        bool vanished = false;
        const auto connection = QObject::connect(&m, &FilesModel::scannedFileCountChanged, [&] {
            // The walk must know the folders' names already by then: one missing from the listing
            // would just not be met, and the notice could not name it.
            if (m.isScanningFolders() && !vanished) {
                vanished = true;
                for (int i = 0; i < c.folders; ++i) {
                    fs::rename(vanishing(i), aside(i));
                }
            }
        });
        addFoldersAndWait({tree.root()});
        QObject::disconnect(connection);
        // Put back before the checks, since other tests use the same tree. If the handler never
        // ran, nothing was moved and the rename would throw.
        for (int i = 0; vanished && i < c.folders; ++i) {
            fs::rename(aside(i), vanishing(i));
        }
        ASSERT_TRUE(vanished);
        EXPECT_EQ(m.folderScanNotice(), c.notice);
        EXPECT_FALSE(app.errorMessage());
        // Each folder gone takes 1000 files with it: 99,000 rows for one, 96,000 for four.
        EXPECT_EQ(m.jobs().size(),
                  FilesModel::queueLimit -
                      static_cast<std::size_t>(c.folders * FullTree::filesPerFolder));
    }
    // The queue takes more afterwards.
    touch(folder / "moved" / "f");
    addFoldersAndWait({folder / "moved"});
    EXPECT_EQ(m.jobs().back().path, folder / "moved" / "f");
}

}  // namespace
}  // namespace orlinde
