// The program without a mouse: the window's shortcuts, the Tab order of every screen, the
// keys of the list rows, and the names that assistive technology reads.
#include <functional>
#include <set>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "FileQueueModel.h"
#include "FilesView.h"
#include "ScreenTestSupport.h"
#include "UiTestSupport.h"
#include "WindowCommands.h"

namespace orlinde::test {
namespace {

// A null widget gives "(none)" instead of a crash, so a test that finds the focus nowhere fails
// with a readable name in its message.
std::string name(const QWidget* widget) {
    return widget ? widget->objectName().toStdString() : std::string("(none)");
}

// The window, active, so that its shortcuts apply; and files to work on.
struct KeyboardFixture : ContentFixture {
    // Two files of 3 and 5 bytes. Their sizes and bytes are built again in writeList(), so a
    // change here has to be made there too.
    ScratchFiles files{{3, 5}};
    // Two files of 1 GiB each (1u << 30 bytes), for the cases that need a run to be still going
    // when the key arrives. Both have the same size, so a comparison cannot be settled by length.
    ScratchFiles large{{1u << 30, 1u << 30}, true};

    KeyboardFixture() { activate(); }
    // Also after a popup: the offscreen platform leaves no window active when one closes.
    void activate() const {
        // This call only asks for activation, which arrives later as an event. Without the wait
        // below, the first key could be sent before shortcuts apply.
        content->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(content.get()));
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // Types the keys where the keyboard focus is, as the user would.
    void press(const QKeySequence& keys) const {
        // The focus is looked up anew for each press, so a key that moves it decides where the
        // next one goes. With no focus widget, the keys go to the window itself.
        QTest::keySequence(focus() ? focus() : content.get(), keys);
    }
    void focusOn(const char* objectName) const {
        QWidget* widget = find<QWidget>(QString::fromLatin1(objectName));
        // A fatal assertion leaves only this helper, not the test that called it. After a wrong
        // object name the failure is recorded, but the caller goes on with the focus where it was.
        ASSERT_NE(widget, nullptr) << objectName;
        widget->setFocus(Qt::TabFocusReason);
    }
    // A list of two files and the folder they are in, for the Manifest screen.
    std::filesystem::path writeList() const {
        const std::filesystem::path list = files.folder / "list.sha256";
        std::string lines;
        // Rebuilds the content of the scratch files to compute their digests: bytes 0, 1, 2 for
        // the first and 0 to 4 for the second. The cases that expect two matches hold only while
        // this pattern equals what is on disk.
        for (std::size_t i = 0; i < 2; ++i) {
            std::string bytes(i == 0 ? 3 : 5, '\0');
            for (std::size_t j = 0; j < bytes.size(); ++j) {
                bytes[j] = static_cast<char>(j % 251);
            }
            // One line per file in the sha256sum layout: the hex digest, two spaces, the name. The
            // name has no folder, so the entries are found only relative to a root, which is why
            // the tests pair the list with files.folder.
            lines +=
                sha256Hex(bytes).toStdString() + "  " + files.file(i).filename().string() + "\n";
        }
        writeFile(list, lines);
        return list;
    }
    void loadList(const std::filesystem::path& list, const std::filesystem::path& root) const {
        model().manifestMode().loadList(list);
        // Loading runs on after loadList() returns. The root is set only once the list is in, so
        // that the one given here is the last to be set.
        ASSERT_TRUE(waitUntil([&] { return !model().manifestMode().isLoading(); }));
        model().manifestMode().setRoot(root);
    }
    void hashFiles() const {
        // Selecting exactly MD5 and CRC-32 makes the results predictable: the queue test relies on
        // an MD5 digest being there, both in the copied text and in the row's menu.
        model().filesMode().setSelectedAlgorithms({HashAlgorithm::md5, HashAlgorithm::crc32});
        queueAndStart(model(), {files.file(0), files.file(1)});
        ASSERT_TRUE(waitUntil([&] { return !model().filesMode().isProcessing(); }));
        // The model is finished at this point, but widgets may still have posted events to handle.
        // Running them lets the screen catch up before a test looks at its buttons and rows.
        QCoreApplication::processEvents();
    }
};

// 64 hex digits are the length of a SHA-256 digest, so this reads as a well-formed checksum. It is
// not the digest of the scratch files; the tests that use it wait for a result of some kind, not
// for a match.
const QString anyDigest = QString(64, QLatin1Char('a'));

// Table-driven: each case names a starting mode, a preparation, one key sequence and a check. To
// cover a new shortcut, add a row; the loop at the end runs them all in the same way.
TEST(Keyboard, ShortcutsRunTheOperationOfTheScreenOnShow) {
    struct Case {
        const char* what;
        AppMode mode;
        // Runs after the mode is set and before the key is pressed, so it can put the focus on
        // widgets of that screen and line up the replies of the file panels.
        std::function<void(KeyboardFixture&)> prepare;
        QKeySequence keys;
        // Returns whether the key had its effect. Where the effect comes from background work, the
        // check itself waits for it, since the loop calls it once, right after the key.
        std::function<bool(KeyboardFixture&)> happened;
    };
    using F = KeyboardFixture;
    const auto none = [](F&) {};
    // Each mode shortcut starts from a different mode than the one it shows. Started from its own
    // mode, the check would pass even if the key did nothing; that is why Ctrl+1 begins on
    // Compare.
    const Case cases[] = {
        {"Ctrl+1 shows Files", AppMode::compare, none, QKeySequence(Qt::CTRL | Qt::Key_1),
         [](F& f) { return f.model().mode() == AppMode::files; }},
        {"Ctrl+2 shows Text", AppMode::files, none, QKeySequence(Qt::CTRL | Qt::Key_2),
         [](F& f) { return f.model().mode() == AppMode::text; }},
        {"Ctrl+3 shows Verify", AppMode::files, none, QKeySequence(Qt::CTRL | Qt::Key_3),
         [](F& f) { return f.model().mode() == AppMode::verify; }},
        {"Ctrl+4 shows Manifest", AppMode::files, none, QKeySequence(Qt::CTRL | Qt::Key_4),
         [](F& f) { return f.model().mode() == AppMode::manifest; }},
        {"Ctrl+5 shows Compare", AppMode::files, none, QKeySequence(Qt::CTRL | Qt::Key_5),
         [](F& f) { return f.model().mode() == AppMode::compare; }},

        {"Ctrl+O chooses files to add", AppMode::files,
         [](F& f) { f.panels.fileChoices.push_back({f.files.file(0)}); }, QKeySequence::Open,
         [](F& f) { return f.model().filesMode().jobs().size() == 1; }},
        {"Ctrl+Shift+O chooses a folder to add", AppMode::files,
         [](F& f) { f.panels.folderChoices.push_back(f.files.folder); },
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
         [](F& f) { return waitUntil([&] { return f.model().filesMode().jobs().size() == 2; }); }},
        {"Ctrl+O chooses the file to verify", AppMode::verify,
         [](F& f) { f.panels.singleChoices.push_back(f.files.file(0)); }, QKeySequence::Open,
         [](F& f) { return f.model().verifyMode().filePath() == f.files.file(0); }},
        {"Ctrl+O chooses the checksum file", AppMode::manifest,
         [](F& f) { f.panels.singleChoices.push_back(f.writeList()); }, QKeySequence::Open,
         [](F& f) {
             // The path alone would not show that the list was read. Both lines from writeList()
             // have to arrive as entries, and they do so after the key press has returned.
             return waitUntil([&] { return f.model().manifestMode().entryCount() == 2; });
         }},
        {"Ctrl+Shift+O chooses the root folder", AppMode::manifest,
         [](F& f) { f.panels.folderChoices.push_back(f.files.folder); },
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
         [](F& f) { return f.model().manifestMode().rootPath() == f.files.folder; }},
        {"Ctrl+O chooses file A", AppMode::compare,
         [](F& f) { f.panels.singleChoices.push_back(f.files.file(0)); }, QKeySequence::Open,
         [](F& f) { return f.model().compareMode().firstPath() == f.files.file(0); }},
        {"Ctrl+Shift+O chooses file B", AppMode::compare,
         [](F& f) { f.panels.singleChoices.push_back(f.files.file(1)); },
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
         [](F& f) { return f.model().compareMode().secondPath() == f.files.file(1); }},
        {"Ctrl+O on the Text screen opens nothing", AppMode::text, none, QKeySequence::Open,
         [](F& f) { return f.panels.panelsShown == 0; }},
        {"Ctrl+O while processing opens nothing", AppMode::files,
         [](F& f) { queueAndStart(f.model(), {f.large.file(0)}); }, QKeySequence::Open,
         [](F& f) { return f.panels.panelsShown == 0; }},

        {"Ctrl+S exports the results", AppMode::files,
         [](F& f) {
             // Export needs finished results, so the run is waited for here. The reply for the
             // save panel is queued before the key, because the panel is asked during the key
             // press.
             f.hashFiles();
             f.panels.saveChoices.push_back(f.files.folder / "out.txt");
         },
         QKeySequence::Save,
         [](F& f) {
             // Only the existence of the file is checked here, not its content or format.
             return waitUntil([&] { return std::filesystem::exists(f.files.folder / "out.txt"); });
         }},
        {"Ctrl+Return calculates", AppMode::files,
         [](F& f) { f.model().filesMode().addFiles({f.files.file(0)}); },
         QKeySequence(Qt::CTRL | Qt::Key_Return),
         [](F& f) {
             return waitUntil([&] { return f.model().filesMode().results().size() == 1; });
         }},
        {"Ctrl+Return verifies", AppMode::verify,
         [](F& f) {
             f.model().verifyMode().setFilePath(f.files.file(0));
             f.model().verifyMode().setExpectedHash(anyDigest);
         },
         QKeySequence(Qt::CTRL | Qt::Key_Return),
         [](F& f) {
             // Any result counts, a mismatch included: the case is about the key starting the
             // verification, not about its outcome.
             return waitUntil([&] { return f.model().verifyMode().result().has_value(); });
         }},
        {"Ctrl+Return compares", AppMode::compare,
         [](F& f) {
             // The files are 3 and 5 bytes long, so they differ. The check only asks that a result
             // exists.
             f.model().compareMode().setFirstPath(f.files.file(0));
             f.model().compareMode().setSecondPath(f.files.file(1));
         },
         QKeySequence(Qt::CTRL | Qt::Key_Return),
         [](F& f) {
             return waitUntil([&] { return f.model().compareMode().result().has_value(); });
         }},
        {"Ctrl+Return verifies the whole list", AppMode::manifest,
         [](F& f) { f.loadList(f.writeList(), f.files.folder); },
         QKeySequence(Qt::CTRL | Qt::Key_Return),
         [](F& f) {
             // Two matches mean that both entries were found under the root and their digests
             // agreed, so the run covered the whole list and not just one row.
             return waitUntil([&] { return f.model().manifestMode().matchedCount() == 2; });
         }},
        {"Return in the checksum field verifies", AppMode::verify,
         [](F& f) {
             f.model().verifyMode().setFilePath(f.files.file(0));
             f.focusOn("expectedHash");
             // Typed key by key into the focused field, so the expected hash reaches the model
             // through the widget and the focus is in the field when Return follows.
             QTest::keyClicks(f.focus(), anyDigest);
         },
         QKeySequence(Qt::Key_Return),
         [](F& f) {
             return waitUntil([&] { return f.model().verifyMode().result().has_value(); });
         }},
        {"Return on a checkbox calculates", AppMode::files,
         [](F& f) {
             f.model().filesMode().addFiles({f.files.file(0)});
             f.focusOn("algorithm.MD5");
         },
         QKeySequence(Qt::Key_Return),
         [](F& f) {
             return waitUntil([&] { return f.model().filesMode().results().size() == 1; });
         }},
        {"Return on a button presses that button", AppMode::files,
         [](F& f) {
             f.model().filesMode().addFiles({f.files.file(0)});
             // The file added above makes a calculation possible. Return therefore has two
             // candidates, the screen's own action and the focused button, and the button has to
             // win.
             f.focusOn("clear");
         },
         QKeySequence(Qt::Key_Return),
         [](F& f) {
             // The empty queue shows that Clear was pressed; the second half shows that Return did
             // not also start a calculation.
             return f.model().filesMode().jobs().empty() && !f.model().filesMode().isProcessing();
         }},
        {"Return in the text editor is a line break", AppMode::text,
         [](F& f) { f.focusOn("editor"); }, QKeySequence(Qt::Key_Return),
         [](F& f) { return f.model().textMode().input() == QStringLiteral("\n"); }},

        {"Escape cancels the file run", AppMode::files,
         [](F& f) { queueAndStart(f.model(), {f.large.file(0)}); }, QKeySequence::Cancel,
         [](F& f) {
             // Cancelling takes effect some time after the key, hence the wait. A run that simply
             // ended would also stop processing, so the empty results are what tell a cancelled
             // run from a completed one.
             return waitUntil([&] { return !f.model().filesMode().isProcessing(); }) &&
                    f.model().filesMode().results().empty();
         }},
        {"Escape cancels the folder scan", AppMode::files,
         [](F& f) { f.model().filesMode().addFolders({f.files.folder}); }, QKeySequence::Cancel,
         [](F& f) {
             // A scan that ran to its end would have left two jobs, as in the Ctrl+Shift+O case
             // above. No jobs means that Escape stopped it first.
             return waitUntil([&] { return !f.model().filesMode().isScanningFolders(); }) &&
                    f.model().filesMode().jobs().empty();
         }},
        {"Escape cancels the verification", AppMode::verify,
         [](F& f) {
             f.model().verifyMode().setFilePath(f.large.file(0));
             f.model().verifyMode().setExpectedHash(anyDigest);
             // 64 hex digits fit SHA-256 as well as BLAKE3 at its usual output length. Naming the
             // algorithm leaves nothing to be inferred from the length.
             f.model().verifyMode().setAlgorithmOverride(HashAlgorithm::sha256);
             f.model().verifyMode().verify();
         },
         QKeySequence::Cancel,
         [](F& f) {
             return waitUntil([&] { return !f.model().verifyMode().isVerifying(); }) &&
                    !f.model().verifyMode().result();
         }},
        {"Escape cancels the comparison", AppMode::compare,
         [](F& f) {
             // The large pair is used because equal sizes force the contents to be read, which
             // keeps the comparison busy until Escape arrives. The 3 and 5 byte files could be
             // told apart at once.
             f.model().compareMode().setFirstPath(f.large.file(0));
             f.model().compareMode().setSecondPath(f.large.file(1));
             f.model().compareMode().compare();
         },
         QKeySequence::Cancel,
         [](F& f) {
             return waitUntil([&] { return !f.model().compareMode().isComparing(); }) &&
                    !f.model().compareMode().result();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window and model for each case, so that queued panel replies, jobs and results
        // of one row cannot satisfy the check of the next.
        KeyboardFixture fixture;
        fixture.model().setMode(c.mode);
        // The order matters: mode, preparation, key, check. Nothing is waited for between the
        // preparation and the key, because the Escape cases need their work to be still under way.
        c.prepare(fixture);
        fixture.press(c.keys);
        EXPECT_TRUE(c.happened(fixture));
    }
}

// The widgets that take the keyboard focus, in the order Tab (or Shift+Tab) visits them from
// the sidebar, once round.
std::vector<QWidget*> walk(const KeyboardFixture& fixture, bool forward) {
    QWidget* start = fixture.content->sidebar();
    start->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> reached{start};
    // The bound ends a walk that falls into a ring without the sidebar, which would otherwise go
    // on forever. It also limits what can be seen: a screen with more than 64 stops after the
    // sidebar would be cut short.
    for (int step = 0; step < 64; ++step) {
        QWidget* at = fixture.focus();
        // Shift+Tab reaches Qt as Key_Backtab with the Shift modifier, not as Key_Tab, so both the
        // key and the modifier change with the direction.
        QTest::keyClick(at, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        // Back at the sidebar, the round is complete and the sidebar is not listed twice. If the
        // focus did not move at all, the widget swallowed the key, and the list ends there, which
        // shows up as missing names.
        if (fixture.focus() == start || fixture.focus() == at) {
            break;
        }
        reached.push_back(fixture.focus());
    }
    return reached;
}

// Tells what a user operates from labels and containers, by class. A new kind of control outside
// these classes has to be added here, or the check for unreached controls passes over it.
bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget);
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // A widget without an accessibility interface gives an empty string, so the caller reports it
    // just like one that has an interface but no name.
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Checks three things per screen: the exact order of the object names, that Shift+Tab is the
// mirror image, and that no usable control lies outside the round. Adding, renaming or moving a
// control means changing the list of its screen.
TEST(Keyboard, TabVisitsEveryControlOfEachScreenInReadingOrder) {
    struct Case {
        AppMode mode;
        std::function<void(KeyboardFixture&)> prepare;  // so that every control is offered
        std::vector<std::string> order;
    };
    using F = KeyboardFixture;
    const Case cases[] = {
        {AppMode::files,
         [](F& f) { f.hashFiles(); },
         {"sidebar", "chooseFiles", "chooseFolder", "presets", "algorithm.MD5", "algorithm.SHA-1",
          "algorithm.SHA-224", "algorithm.SHA-256", "algorithm.SHA-384", "algorithm.SHA-512",
          "algorithm.BLAKE3", "algorithm.CRC-32", "queue", "clear", "exportFormat", "export",
          "calculate"}},
        {AppMode::files,
         [](F& f) {
             f.hashFiles();
             // The link has to be in the folder before the scan starts. The scan of this folder is
             // what brings up the notice, so "dismissNotice" appears in this order and not in the
             // one above.
             std::filesystem::create_symlink(f.files.file(0), f.large.folder / "link");
             f.model().filesMode().addFolders({f.large.folder});
             ASSERT_TRUE(waitUntil([&] { return !f.model().filesMode().isScanningFolders(); }));
             // This format brings in one more control: "gnuAlgorithm" stands between
             // "exportFormat" and "export" below. The index is a position in the box, so
             // reordering the formats breaks this line.
             f.find<QComboBox>(QStringLiteral("exportFormat"))->setCurrentIndex(3);  // GNU
         },
         {"sidebar", "chooseFiles", "chooseFolder", "dismissNotice", "presets", "algorithm.MD5",
          "algorithm.SHA-1", "algorithm.SHA-224", "algorithm.SHA-256", "algorithm.SHA-384",
          "algorithm.SHA-512", "algorithm.BLAKE3", "algorithm.CRC-32", "queue", "clear",
          "exportFormat", "gnuAlgorithm", "export", "calculate"}},
        {AppMode::text,
         [](F& f) {
             f.model().textMode().setInput(QStringLiteral("abc"));
             // The digest and copy controls are expected for all eight algorithms: 8 pairs after
             // the sidebar, Clear and the editor make 19 stops. Walking before the hashes are
             // there could miss some.
             ASSERT_TRUE(waitUntil([&] { return f.model().textMode().hashes().size() == 8; }));
         },
         {"sidebar", "clear", "editor", "digest.MD5", "copy.MD5", "digest.SHA-1", "copy.SHA-1",
          "digest.SHA-224", "copy.SHA-224", "digest.SHA-256", "copy.SHA-256", "digest.SHA-384",
          "copy.SHA-384", "digest.SHA-512", "copy.SHA-512", "digest.BLAKE3", "copy.BLAKE3",
          "digest.CRC-32", "copy.CRC-32"}},
        {AppMode::verify,
         [](F& f) {
             f.model().verifyMode().setFilePath(f.files.file(0));
             f.model().verifyMode().setExpectedHash(anyDigest);
         },
         {"sidebar", "chooseFile", "expectedHash", "algorithm", "verify"}},
        {AppMode::manifest,
         [](F& f) { f.loadList(f.writeList(), f.files.folder); },
         {"sidebar", "listChoose", "rootChoose", "problemsOnly", "jobList", "clear", "exportReport",
          "verifyAll"}},
        {AppMode::compare,
         [](F& f) {
             f.model().compareMode().setFirstPath(f.files.file(0));
             f.model().compareMode().setSecondPath(f.files.file(1));
         },
         {"sidebar", "firstChoose", "secondChoose", "compare"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(title(c.mode));
        KeyboardFixture fixture;
        fixture.model().setMode(c.mode);
        c.prepare(fixture);
        // Lets the widgets take up the prepared state first. Tab skips what is hidden or disabled,
        // so a late update would change the order in the middle of the walk.
        QCoreApplication::processEvents();

        const std::vector<QWidget*> forward = walk(fixture, true);
        std::vector<std::string> names;
        for (QWidget* widget : forward) {
            names.push_back(name(widget));
            EXPECT_FALSE(accessibleName(widget).isEmpty()) << name(widget);
        }
        // Comparing the whole lists catches a missing, an extra and a misplaced stop at once.
        EXPECT_EQ(names, c.order);

        std::vector<QWidget*> backward = walk(fixture, false);
        // Both walks begin with the sidebar, so only the rest is turned round: forward S A B C and
        // backward S C B A become equal once the part after S is reversed. Adding 1 is valid
        // because walk() puts the sidebar in first.
        std::reverse(backward.begin() + 1, backward.end());
        // Compares the widgets themselves, not their names, so two controls that share an object
        // name are still told apart.
        EXPECT_EQ(backward, forward) << "Shift+Tab goes the same way back";

        // Nothing that can be operated is left out of the round.
        const std::set<QWidget*> visited(forward.begin(), forward.end());
        // Works from the widgets that exist instead of the list written above, so it also finds a
        // control that was added to a screen without Tab reaching it.
        for (QWidget* widget : fixture.content->screen()->findChildren<QWidget*>()) {
            if (isControl(widget) && widget->isVisible() && widget->isEnabled()) {
                EXPECT_TRUE(visited.count(widget)) << name(widget) << " is not reached by Tab";
            }
        }
    }
}

TEST(Keyboard, TheSidebarSwitchesModesWithTheArrowKeysAndShortcutsCarryTheFocusAlong) {
    KeyboardFixture fixture;
    QListWidget* sidebar = fixture.content->sidebar();
    sidebar->setFocus(Qt::TabFocusReason);
    // The mode has to follow the current row at once, without Return: Down goes from Files to
    // Text, End to the last row, Compare, and Home back to Files.
    fixture.press(QKeySequence(Qt::Key_Down));
    EXPECT_EQ(fixture.model().mode(), AppMode::text);
    fixture.press(QKeySequence(Qt::Key_End));
    EXPECT_EQ(fixture.model().mode(), AppMode::compare);
    EXPECT_EQ(fixture.focus(), sidebar) << "switching from the sidebar stays there";
    fixture.press(QKeySequence(Qt::Key_Home));
    EXPECT_EQ(fixture.model().mode(), AppMode::files);

    // A shortcut pressed on a screen moves the focus to the first control of the new one.
    fixture.focusOn("chooseFiles");
    fixture.press(QKeySequence(Qt::CTRL | Qt::Key_3));
    EXPECT_EQ(name(fixture.focus()), "chooseFile");
    // The switch came from the shortcut, so the sidebar has to follow the model in turn. Rows
    // count from 0: Files, Text, Verify.
    EXPECT_EQ(sidebar->currentRow(), 2);
}

TEST(Keyboard, TabLeavesTheTextEditorAndItsCopyButtonsAnswerTheCopyKey) {
    KeyboardFixture fixture;
    fixture.model().setMode(AppMode::text);
    fixture.focusOn("editor");
    QTest::keyClicks(fixture.focus(), QStringLiteral("abc"));
    // A QPlainTextEdit by default inserts a tab character for this key. The unchanged input below
    // shows that it did not, and the focus check that Tab moved on instead.
    fixture.press(QKeySequence(Qt::Key_Tab));
    EXPECT_EQ(fixture.model().textMode().input(), QStringLiteral("abc"));
    EXPECT_EQ(name(fixture.focus()), "digest.MD5");
    // The copy buttons are used next, so all digests have to be there before the key is pressed.
    ASSERT_TRUE(waitUntil([&] { return fixture.model().textMode().hashes().size() == 8; }));

    fixture.focusOn("copy.SHA-256");
    const QString expected = sha256Hex("abc");
    fixture.press(QKeySequence::Copy);
    // Fatal, because back() on an empty list in the next line would be undefined.
    ASSERT_EQ(fixture.panels.clipboardTexts.size(), 1u);
    EXPECT_EQ(fixture.panels.clipboardTexts.back(), expected);
    // Space presses the button in the usual way. Together with the copy key and the menu command,
    // each route adds exactly one text, so the count goes 1, 2, 3.
    fixture.press(QKeySequence(Qt::Key_Space));
    EXPECT_EQ(fixture.panels.clipboardTexts.size(), 2u);
    fixture.content->commands()->copy()->trigger();  // Edit > Copy does what the key does
    ASSERT_EQ(fixture.panels.clipboardTexts.size(), 3u);
    EXPECT_EQ(fixture.panels.clipboardTexts.back(), expected);
}

TEST(Keyboard, QueueRowsAreRemovedCopiedAndOpenedFromTheKeyboard) {
    KeyboardFixture fixture;
    fixture.hashFiles();
    auto* files = dynamic_cast<FilesView*>(fixture.content->screen());
    ASSERT_NE(files, nullptr);
    QListView* queue = files->queueView();
    queue->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(queue->currentIndex().row(), 0) << "the focus brings a current row";
    fixture.press(QKeySequence(Qt::Key_Down));
    ASSERT_EQ(queue->currentIndex().row(), 1);
    // The id is kept instead of the row number, because rows shift when jobs are removed; the
    // checks further down still mean this job.
    const QUuid second = fixture.model().filesMode().jobs()[1].id;

    // Ctrl+C copies the row's checksums, as "Copy all checksums" does.
    fixture.press(QKeySequence::Copy);
    ASSERT_EQ(fixture.panels.clipboardTexts.size(), 1u);
    const QString all = fixture.panels.clipboardTexts.back();
    // The model's own copy serves as the reference. It adds a newer clipboard text, so back() now
    // returns that one, and it is compared with what the key copied before.
    fixture.model().filesMode().copyAllHashes(second);
    EXPECT_EQ(fixture.panels.clipboardTexts.back(), all);
    EXPECT_TRUE(all.startsWith(QStringLiteral("MD5: "))) << all.toStdString();
    fixture.content->commands()->copy()->trigger();
    EXPECT_EQ(fixture.panels.clipboardTexts.back(), all) << "Edit > Copy copies the row too";

    // The menu key and Shift+F10 open the current row's menu, with a copy per digest.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        fixture.press(keys);
        // The menu is open when the key press returns, so it can be picked up as the active popup.
        // The test does not have to answer it from a timer.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), QStringLiteral("rowMenu"));
        QAction* copyMD5 = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Copy MD5")) {
                copyMD5 = action;
            }
        }
        ASSERT_NE(copyMD5, nullptr);
        copyMD5->trigger();
        // Taken from the job of the second row, so the menu has to belong to the current row and
        // not to the first one.
        EXPECT_EQ(fixture.panels.clipboardTexts.back(),
                  QString::fromStdString(
                      fixture.model().filesMode().result(second)->hashes.at(HashAlgorithm::md5)));
        menu->close();
        fixture.activate();
    }

    // Delete and Backspace remove the current row, not while a run goes on.
    queueAndStart(fixture.model(), {fixture.large.file(0)});
    ASSERT_TRUE(fixture.model().filesMode().isProcessing());
    queue->setFocus(Qt::TabFocusReason);
    fixture.press(QKeySequence(Qt::Key_Delete));
    // Two small files and the large one: all three are still there, so Delete was refused during
    // the run.
    EXPECT_EQ(fixture.model().filesMode().jobs().size(), 3u);
    fixture.model().filesMode().cancelProcessing();
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().filesMode().isProcessing(); }));
    // Sets the current row explicitly, so that the deletion below does not depend on where the run
    // and its cancelling left it. Index 1 is the job whose id was kept.
    queue->setCurrentIndex(queue->model()->index(1, 0));
    fixture.press(QKeySequence(Qt::Key_Delete));
    ASSERT_EQ(fixture.model().filesMode().jobs().size(), 2u);
    // The count alone would also fit if another row had gone; the missing id shows that it was the
    // current one.
    EXPECT_FALSE(fixture.model().filesMode().jobIndex(second).has_value());
    // Pressed without choosing a row again. It works only if a row is still current after the
    // removal, which lets the user delete several rows in a row.
    fixture.press(QKeySequence(Qt::Key_Backspace));
    EXPECT_EQ(fixture.model().filesMode().jobs().size(), 1u);
}

TEST(Keyboard, AChecksumListRowCopiesItsPathAndCannotBeRemoved) {
    KeyboardFixture fixture;
    fixture.model().setMode(AppMode::manifest);
    fixture.loadList(fixture.writeList(), fixture.files.folder);
    fixture.focusOn("jobList");
    // Moves from the first entry to the second, so the copied text has to be that of file 1; a
    // copy that always took the first row would fail.
    fixture.press(QKeySequence(Qt::Key_Down));
    fixture.press(QKeySequence::Copy);
    ASSERT_EQ(fixture.panels.clipboardTexts.size(), 1u);
    EXPECT_EQ(fixture.panels.clipboardTexts.back(),
              QString::fromStdString(fixture.files.file(1).filename().string()));
    fixture.press(QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(fixture.model().manifestMode().entryCount(), 2u);
}

TEST(Keyboard, IconButtonsAndPaintedRowsHaveNamesForAssistiveTechnology) {
    KeyboardFixture fixture;
    // The screens are filled before the loop, because some buttons are only there once a file, a
    // text or a list is set. On empty screens they would not be checked.
    fixture.hashFiles();
    fixture.model().textMode().setInput(QStringLiteral("abc"));
    fixture.model().verifyMode().setFilePath(fixture.files.file(0));
    fixture.model().compareMode().setFirstPath(fixture.files.file(0));
    fixture.loadList(fixture.writeList(), fixture.files.folder);
    for (AppMode mode : allAppModes) {
        SCOPED_TRACE(title(mode));
        fixture.model().setMode(mode);
        if (mode == AppMode::text) {
            ASSERT_TRUE(waitUntil([&] { return fixture.model().textMode().hashes().size() == 8; }));
        }
        for (QAbstractButton* button :
             fixture.content->screen()->findChildren<QAbstractButton*>()) {
            // A button with a caption is read out by its text. One with only an icon has none, so
            // it needs an accessible name, and a tool tip for those who see the icon.
            if (button->text().isEmpty()) {
                EXPECT_FALSE(button->accessibleName().isEmpty()) << name(button);
                EXPECT_FALSE(button->toolTip().isEmpty()) << name(button);
            }
        }
    }

    // The queue's rows are painted: the list tells each row's name and state.
    fixture.model().setMode(AppMode::files);
    auto* files = dynamic_cast<FilesView*>(fixture.content->screen());
    ASSERT_NE(files, nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(files->queueView());
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->childCount(), 1);
    // Name and state are joined by a comma. "Done" relies on hashFiles() having waited for the end
    // of the run.
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("file-0.bin, Done"));
}

}  // namespace
}  // namespace orlinde::test

namespace orlinde::test {
namespace {

TEST(Keyboard, EachModeShortcutPutsTheFocusOnThatScreensFirstInput) {
    KeyboardFixture fixture;
    struct Case {
        Qt::Key digit;
        const char* firstInput;
    };
    // The fixture starts on Files, so Ctrl+1 comes last: that way each of the five steps is a real
    // change of screen.
    const Case cases[] = {
        {Qt::Key_2, "editor"},      {Qt::Key_3, "chooseFile"},  {Qt::Key_4, "listChoose"},
        {Qt::Key_5, "firstChoose"}, {Qt::Key_1, "chooseFiles"},
    };
    // From the sidebar, from another screen, and again on the same screen.
    fixture.content->sidebar()->setFocus(Qt::TabFocusReason);
    for (const Case& step : cases) {
        fixture.press(QKeySequence(Qt::CTRL | step.digit));
        EXPECT_EQ(name(fixture.focus()), step.firstInput);
    }
    // Files is already shown here, so the shortcut changes no mode. It still has to bring the
    // focus from the sidebar to the screen.
    fixture.content->sidebar()->setFocus(Qt::TabFocusReason);
    fixture.press(QKeySequence(Qt::CTRL | Qt::Key_1));
    EXPECT_EQ(name(fixture.focus()), "chooseFiles");

    // What is typed next lands in the editor.
    fixture.press(QKeySequence(Qt::CTRL | Qt::Key_2));
    QTest::keyClicks(fixture.focus(), QStringLiteral("abc"));
    EXPECT_EQ(fixture.find<QPlainTextEdit>(QStringLiteral("editor"))->toPlainText(),
              QStringLiteral("abc"));

    // Also when the editor holds text, so that Clear can be pressed: from the sidebar and from
    // another screen, the caret goes to the end of the text, and Return is a line break there,
    // not a press of Clear.
    fixture.content->sidebar()->setFocus(Qt::TabFocusReason);
    fixture.press(QKeySequence(Qt::CTRL | Qt::Key_2));
    EXPECT_EQ(name(fixture.focus()), "editor");
    fixture.press(QKeySequence(Qt::Key_Return));
    fixture.press(QKeySequence(Qt::CTRL | Qt::Key_1));
    fixture.press(QKeySequence(Qt::CTRL | Qt::Key_2));
    EXPECT_EQ(name(fixture.focus()), "editor");
    fixture.press(QKeySequence(Qt::Key_Return));
    // Both line breaks stand after "abc". A caret left at the start would have put them in front,
    // and a press of Clear would have emptied the text.
    EXPECT_EQ(fixture.model().textMode().input(), QStringLiteral("abc\n\n"));
}

TEST(Keyboard, ReturnOnTheSidebarStartsTheShownScreensRun) {
    KeyboardFixture fixture;
    QListWidget* sidebar = fixture.content->sidebar();
    fixture.model().filesMode().addFiles({fixture.files.file(0), fixture.files.file(1)});
    sidebar->setFocus(Qt::TabFocusReason);
    fixture.press(QKeySequence(Qt::Key_Return));
    // Two tiny files may be finished before this line runs, so either a run under way or results
    // already present proves that Return started it.
    EXPECT_TRUE(fixture.model().filesMode().isProcessing() ||
                !fixture.model().filesMode().results().empty());
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().filesMode().isProcessing(); }));
    EXPECT_EQ(fixture.model().filesMode().results().size(), 2u);
    EXPECT_EQ(fixture.focus(), sidebar);

    // Nothing to start: Return does nothing, and the mode stays.
    fixture.press(QKeySequence(Qt::Key_Down));
    ASSERT_EQ(fixture.model().mode(), AppMode::text);
    fixture.press(QKeySequence(Qt::Key_Down));
    ASSERT_EQ(fixture.model().mode(), AppMode::verify);
    // Key_Enter is the Enter of the number pad, a different key code from Key_Return. No file or
    // checksum is set, so there is nothing to verify.
    fixture.press(QKeySequence(Qt::Key_Enter));
    EXPECT_FALSE(fixture.model().verifyMode().isVerifying());
    EXPECT_EQ(fixture.model().mode(), AppMode::verify);

    // The Manifest screen's Verify All.
    fixture.loadList(fixture.writeList(), fixture.files.folder);
    fixture.model().setMode(AppMode::manifest);
    sidebar->setFocus(Qt::TabFocusReason);
    fixture.press(QKeySequence(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().manifestMode().isVerifying(); }));
    // The wait above would also pass if no run had started. The two matches are what prove that
    // Return began one and that it finished.
    EXPECT_EQ(fixture.model().manifestMode().matchedCount(), 2);
}

TEST(Keyboard, ReturnAfterAChecksumListLoadsNeverClearsIt) {
    KeyboardFixture fixture;
    fixture.model().setMode(AppMode::manifest);
    // With the root known beforehand, the list is the only thing missing. Once it is loaded,
    // Verify All can run and is where the focus should go.
    fixture.model().manifestMode().setRoot(fixture.files.folder);
    const std::filesystem::path list = fixture.writeList();
    fixture.panels.singleChoices.push_back(list);
    fixture.focusOn("listChoose");
    fixture.press(QKeySequence(Qt::Key_Return));
    // While it loads, and once it has loaded, the focus is on no "Clear".
    EXPECT_NE(name(fixture.focus()), "clear");
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().manifestMode().isLoading(); }));
    // The end of loading is seen in the model first; the focus is checked only after the pending
    // events have been handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(name(fixture.focus()), "verifyAll");
    fixture.press(QKeySequence(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().manifestMode().isVerifying(); }));
    EXPECT_EQ(fixture.model().manifestMode().matchedCount(), 2);
    // The path of the list is still there, so the second Return ran the list and did not clear it.
    EXPECT_EQ(fixture.model().manifestMode().listPath(), list);
    EXPECT_NE(name(fixture.focus()), "clear");
    // After clearing, the list brings its own folder as the root: the run is the next step.
    fixture.model().manifestMode().clear();
    // Each panel reply is used up by one choice, so the same list is queued again. No root is set
    // this time.
    fixture.panels.singleChoices.push_back(list);
    fixture.focusOn("listChoose");
    fixture.press(QKeySequence(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().manifestMode().isLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(name(fixture.focus()), "verifyAll");
}

TEST(Keyboard, ReturnOnChooseFolderAndAgainHashesTheFolderWithoutCancellingAnything) {
    KeyboardFixture fixture;
    fixture.panels.folderChoices.push_back(fixture.files.folder);
    fixture.focusOn("chooseFolder");
    fixture.press(QKeySequence(Qt::Key_Return));
    EXPECT_NE(name(fixture.focus()), "cancelScan");
    EXPECT_NE(name(fixture.focus()), "clear");
    // The scan ends on its own. Had Return landed on a cancel button, the queue could be empty,
    // which the check below would catch.
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().filesMode().isScanningFolders(); }));
    QCoreApplication::processEvents();
    ASSERT_FALSE(fixture.model().filesMode().jobs().empty());
    EXPECT_EQ(name(fixture.focus()), "calculate");
    fixture.press(QKeySequence(Qt::Key_Return));
    // While the run goes on, the focus rests on the queue, not on its Cancel.
    EXPECT_NE(name(fixture.focus()), "cancelProcessing");
    QCoreApplication::processEvents();
    // The small files may already be hashed, in which case the focus may have moved on. The queue
    // is expected only while the run lasts.
    if (fixture.model().filesMode().isProcessing()) {
        EXPECT_EQ(name(fixture.focus()), "queue");
    }
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().filesMode().isProcessing(); }));
    // One result for each job shows that the run went to its end and that neither Return cancelled
    // it.
    EXPECT_EQ(fixture.model().filesMode().results().size(),
              fixture.model().filesMode().jobs().size());
}

}  // namespace
}  // namespace orlinde::test
