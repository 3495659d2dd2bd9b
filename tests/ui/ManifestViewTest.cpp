/*
 * Drives the manifest screen as a user would and checks its widgets against the model behind them.
 * The tests write real files and a checksum list into a scratch folder, load the list, start a run
 * with the button and then read labels, rows and recorded clipboard texts. Loading, verifying and
 * exporting finish later through the event loop, so a test has to wait for the matching model flag
 * before it reads results. Two item models matter: the job model has a row for an entry of the
 * list, and the problem filter in front of it renumbers what it lets through.
 */
#include <cstdlib>
#include <memory>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "FileAccessAsNobody.h"
#include "FilesView.h"
#include "ManifestJobDelegate.h"
#include "ManifestJobModel.h"
#include "ManifestView.h"
#include "ScreenTestSupport.h"
#include "UiTestSupport.h"

namespace orlinde::test {
namespace {

using Kind = ListEntryState::Kind;

// Adds a scratch folder without files to the screen fixture. Members are destroyed before the base
// class, so the folder object goes first and the screen after it; a run still reading from the
// folder should be finished or cancelled before a test ends.
struct ManifestScreen : ScreenFixture<ManifestView> {
    ScratchFiles root{{}};
    ManifestScreen() : ScreenFixture(AppMode::manifest) {}
    // Gives matched, mismatched and failed counts in that order, as in "1/1/0". The labels are
    // looked up below the given row, so the progress row and the summary row can be asked
    // separately. Entries that are not present have their own label and are not part of this text.
    QString summary(const char* row) const {
        QWidget* holder = part(row);
        QStringList counts;
        for (const char* name : {"matchedCount", "mismatchCount", "errorCount"}) {
            counts << fullText(holder->findChild<SymbolLabel*>(QString::fromLatin1(name)));
        }
        return counts.join(QLatin1Char('/'));
    }
    // Writes the list into the root folder and loads it.
    void load(const std::string& lines, const char* name = "checksums.sha256") {
        // Loading again under the same name overwrites the earlier list. The name matters: with
        // the default ending the digests are read as SHA-256, while the same kind of lines in
        // "plain.txt" are ambiguous. A failed wait returns from this function alone, and the test
        // goes on.
        writeFile(root.folder / name, lines);
        model().manifestMode().loadList(root.folder / name);
        ASSERT_TRUE(waitUntil([&] { return !model().manifestMode().isLoading(); }));
    }
    // Takes the row of the unfiltered job model, which is the index of the entry in the list. A
    // row of the problem filter has to be translated first.
    ListEntryState state(int row) const {
        return model().manifestMode().state(static_cast<std::size_t>(row));
    }
    QString tooltip(int row) const {
        return view()->jobModel()->index(row).data(Qt::ToolTipRole).toString();
    }
};

// Makes one list line: the digest of `bytes`, two spaces, the path and a line end. The bytes are
// those the list claims, not those on disk, so a test gets a mismatch by writing a file with other
// content.
std::string line(std::string_view bytes, std::string_view path) {
    return sha256Hex(bytes).toStdString() + "  " + std::string(path) + "\n";
}

TEST(ManifestScreen, EveryJobStateHasItsSymbolAndTooltip) {
    // One expected row status. The icon, colour and tooltip are compared with what two separate
    // functions return for the same state.
    struct Case {
        ListEntryState state;
        const char* icon;  // empty: the spinner
        QColor color;
        QString tooltip;
    };
    const std::string digest = "00ff";
    // The second mismatch has no digest and still keeps the prefix of its tooltip. The two entries
    // with the same system message show the difference between a failure, which gives the message
    // alone, and a file that is not present, which puts a prefix before it and uses another symbol
    // and colour.
    const Case cases[] = {
        {ListEntryState::queued(), "circle", foregroundColor(OLForegroundLevel::tertiary),
         QStringLiteral("Queued")},
        {ListEntryState::verifying(), "", foregroundColor(OLForegroundLevel::secondary),
         QStringLiteral("Verifying")},
        {ListEntryState::match(), "checkmark.circle.fill", Theme::green(), QStringLiteral("Match")},
        {ListEntryState::mismatch(digest), "xmark.circle.fill", Theme::red(),
         QStringLiteral("Mismatch. Actual: 00ff")},
        {ListEntryState::mismatch({}), "xmark.circle.fill", Theme::red(),
         QStringLiteral("Mismatch. Actual: ")},
        {ListEntryState::failed("No such file or directory"), "exclamationmark.triangle.fill",
         Theme::orange(), QStringLiteral("No such file or directory")},
        {ListEntryState::notPresent("No such file or directory"), "questionmark.diamond.fill",
         foregroundColor(OLForegroundLevel::secondary),
         QStringLiteral("Not present: No such file or directory")},
    };
    for (const Case& expected : cases) {
        // Names the case by its tooltip in a failure message, since the loop runs the same three
        // checks for the whole table.
        SCOPED_TRACE(expected.tooltip.toStdString());
        const ManifestJobDelegate::StatusSymbol symbol =
            ManifestJobDelegate::manifestStatus(expected.state);
        EXPECT_EQ(symbol.icon, QString::fromLatin1(expected.icon));
        EXPECT_EQ(symbol.color, expected.color);
        EXPECT_EQ(ManifestJobModel::statusHelp(expected.state), expected.tooltip);
    }
}

TEST(ManifestScreen, EmptyStateAndAListThatCannotBeRead) {
    ManifestScreen screen;
    EXPECT_EQ(fullText(screen.part("listPath")), QStringLiteral("No checksum file selected"));
    EXPECT_EQ(fullText(screen.part("rootPath")),
              QStringLiteral("Choose the folder that contains the files listed in the manifest"));
    for (const char* path : {"listPath", "rootPath"}) {
        EXPECT_EQ(textColor(screen.part(path)), foregroundColor(OLForegroundLevel::secondary));
    }
    // Before a list is chosen there is nothing to clear or verify, but both choosers can be used.
    EXPECT_FALSE(screen.enabled("clear"));
    EXPECT_FALSE(screen.enabled("verifyAll"));
    EXPECT_TRUE(screen.enabled("listChoose"));
    EXPECT_TRUE(screen.enabled("rootChoose"));
    for (const char* hidden :
         {"countsLine", "listSurface", "noEntriesCard", "progressRow", "summaryRow", "cancel"}) {
        EXPECT_FALSE(screen.visible(hidden)) << hidden;
    }
    // The empty space takes the place of the list as long as neither entries nor the card are
    // shown.
    EXPECT_TRUE(screen.visible("listSpace"));

    screen.part<QPushButton>("listChoose")->click();
    screen.part<QPushButton>("rootChoose")->click();
    // One panel for each of the two clicks.
    EXPECT_EQ(screen.panels.panelsShown, 2);

    // A list that is a folder cannot be read: the alert, and the list stays chosen, empty.
    screen.model().manifestMode().loadList(screen.root.folder);
    ASSERT_TRUE(waitUntil([&] { return !screen.model().manifestMode().isLoading(); }));
    // Has to hold before the optional is dereferenced for the comparison with the alert's text
    // below.
    ASSERT_TRUE(screen.model().errorMessage().has_value());
    ASSERT_NE(screen.content->errorAlert()->box(), nullptr);
    EXPECT_EQ(screen.content->errorAlert()->box()->text(), *screen.model().errorMessage());
    EXPECT_EQ(fullText(screen.part("listPath")),
              QString::fromStdString(screen.root.folder.native()));
    EXPECT_FALSE(screen.model().manifestMode().hasEntries());
    EXPECT_FALSE(screen.visible("listSurface"));
    // Clearing depends on a list being chosen, not on its having entries, so the user can get rid
    // of one that failed to load.
    EXPECT_TRUE(screen.enabled("clear"));
    EXPECT_FALSE(screen.enabled("verifyAll"));
}

// Loads four lists one after another into the same screen, so the test also shows that labels left
// by the previous list go away again.
TEST(ManifestScreen, CountsLineAndTheNoEntriesCardFollowWhatWasRead) {
    ManifestScreen screen;

    // Only comments and blank lines: no counts, no card.
    screen.load("# a comment\n\n; another\n");
    EXPECT_FALSE(screen.visible("countsLine"));
    EXPECT_FALSE(screen.visible("noEntriesCard"));
    EXPECT_TRUE(screen.visible("listSpace"));

    // Only unsupported lines: the card with the count and the first warning.
    screen.load("nonsense\nmore nonsense\n");
    // Two unsupported lines and no entry: the card appears in place of the counts line, and its
    // number is that of the skipped lines.
    ASSERT_TRUE(screen.visible("noEntriesCard"));
    EXPECT_FALSE(screen.visible("countsLine"));
    EXPECT_EQ(fullText(screen.part("noEntriesTitle")),
              QStringLiteral("No unambiguous supported checksum entries were found."));
    EXPECT_EQ(fullText(screen.part("noEntriesCount")),
              QStringLiteral("2 unsupported or ambiguous lines."));
    EXPECT_EQ(fullText(screen.part("firstWarning")),
              QString::fromStdString(screen.model().manifestMode().warnings().front()));
    EXPECT_FALSE(screen.enabled("verifyAll"));

    // One entry and 25 unsupported lines: the orange label carries the first 20 warnings.
    std::string list = line("a", "a.txt");
    for (int i = 0; i < 25; ++i) {
        list += "bad line\n";
    }
    screen.load(list);
    ASSERT_TRUE(screen.visible("countsLine"));
    EXPECT_FALSE(screen.visible("noEntriesCard"));
    // The word stays plural for a count of one.
    EXPECT_EQ(fullText(screen.part("entryCount")), QStringLiteral("1 entries"));
    // Nothing was ignored in this list, and a count of zero hides its label.
    EXPECT_FALSE(screen.visible("ignoredCount"));
    auto* unsupported = screen.part<SymbolLabel>("unsupportedCount");
    ASSERT_TRUE(unsupported->isVisible());
    EXPECT_EQ(unsupported->text(), QStringLiteral("25 unsupported lines"));
    EXPECT_EQ(unsupported->color(), Theme::orange());
    const std::vector<std::string>& warnings = screen.model().manifestMode().warnings();
    ASSERT_EQ(warnings.size(), 25u);
    // The label counts all 25 lines while the tooltip stops after 20, so its last line is the
    // warning with index 19.
    const QStringList tip = unsupported->toolTip().split(QLatin1Char('\n'));
    ASSERT_EQ(tip.size(), 20);
    EXPECT_EQ(tip.front().toStdString(), warnings[0]);
    EXPECT_EQ(tip.back().toStdString(), warnings[19]);

    // Counts are written without grouping.
    std::string many;
    // From four digits on, a grouped number would read differently, such as "1,200". The lines
    // share one content because the files are not opened here.
    for (int i = 0; i < 1200; ++i) {
        many += line("a", "f" + std::to_string(i));
    }
    screen.load(many + "# note\n");
    EXPECT_EQ(fullText(screen.part("entryCount")), QStringLiteral("1200 entries"));
    EXPECT_EQ(fullText(screen.part("ignoredCount")),
              QStringLiteral("1 comments/blank lines ignored"));
    EXPECT_FALSE(screen.visible("unsupportedCount"));
}

TEST(ManifestScreen, RealListWithAMatchAMismatchAMissingFileAndAnUnsupportedLine) {
    ManifestScreen screen;
    AppViewModel& model = screen.model();
    writeFile(screen.root.folder / "good.txt", "good\n");
    writeFile(screen.root.folder / "bad.txt", "changed\n");
    screen.load(line("good\n", "good.txt") + line("bad\n", "bad.txt") +
                line("gone\n", "missing.txt") + "what is this\n");
    ASSERT_EQ(model.manifestMode().entryCount(), 3u);
    // Stays attached to the job model until the test ends and checks its signals and indexes
    // during the load-free part that follows, that is, both runs and the clearing. In this mode it
    // reports a broken rule as a warning and does not abort.
    QAbstractItemModelTester tester(screen.view()->jobModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(screen.view()->jobModel()->rowCount(), 3);
    EXPECT_TRUE(screen.visible("listSurface"));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(screen.tooltip(row), QStringLiteral("Queued"));
    }
    EXPECT_EQ(fullText(screen.part("unsupportedCount")), QStringLiteral("1 unsupported lines"));
    // The list's folder became the root: the run can start at once.
    EXPECT_EQ(fullText(screen.part("rootPath")),
              QString::fromStdString(screen.root.folder.native()));
    ASSERT_TRUE(screen.enabled("verifyAll"));

    // Only the rows that changed are announced.
    QSignalSpy changes(screen.view()->jobModel(), &QAbstractItemModel::dataChanged);
    screen.part<QPushButton>("verifyAll")->click();
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
    ASSERT_FALSE(changes.isEmpty());
    for (const QList<QVariant>& change : changes) {
        const int first = change[0].toModelIndex().row();
        const int last = change[1].toModelIndex().row();
        EXPECT_LE(first, last);
        EXPECT_LT(last - first, 3) << "a whole-list repaint";
    }

    EXPECT_EQ(screen.state(0).kind, Kind::match);
    EXPECT_EQ(screen.tooltip(0), QStringLiteral("Match"));
    EXPECT_EQ(screen.state(1).kind, Kind::mismatch);
    // The tooltip shows the digest of what is on disk, "changed", and not the one from the list.
    EXPECT_EQ(screen.tooltip(1), QStringLiteral("Mismatch. Actual: ") + sha256Hex("changed\n"));
    // A missing file has no kind of its own: it is a failure with `missing` set. Code that looks
    // at the kind alone would take it for a read error.
    EXPECT_EQ(screen.state(2).kind, Kind::failed);
    EXPECT_TRUE(screen.state(2).missing);
    EXPECT_EQ(screen.tooltip(2),
              QStringLiteral("Not present: ") + QString::fromStdString(screen.state(2).text));
    EXPECT_FALSE(screen.state(2).text.empty());

    // The finished run keeps its progress row with the counts; the file that is not there is
    // counted apart from the errors, and a mismatch is no success.
    EXPECT_TRUE(screen.visible("progressRow"));
    EXPECT_FALSE(screen.visible("summaryRow"));
    // One match and one mismatch. The failed entry is the missing file, so the error count stays 0
    // and the label checked next has the 1.
    EXPECT_EQ(screen.summary("progressRow"), QStringLiteral("1/1/0"));
    EXPECT_TRUE(screen.visible("notPresentCount"));
    EXPECT_EQ(fullText(screen.part("notPresentCount")), QStringLiteral("1 not present"));
    // Asks whether the verdict would be visible if its row were, which keeps the answer
    // independent of whether the window itself is on screen.
    EXPECT_FALSE(screen.part("progressRow")
                     ->findChild<QWidget*>(QStringLiteral("verdict"))
                     ->isVisibleTo(screen.part("progressRow")));

    // Once the one bad file is fixed, every present file matches: the run passes.
    writeFile(screen.root.folder / "bad.txt", "bad\n");
    // Runs the same list again without loading it. missing.txt is still not there, yet the verdict
    // appears: an absent file does not keep the run from passing, while a mismatch did.
    screen.part<QPushButton>("verifyAll")->click();
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
    QWidget* verdict = screen.part("progressRow")->findChild<QWidget*>(QStringLiteral("verdict"));
    EXPECT_TRUE(verdict->isVisibleTo(screen.part("progressRow")));
    EXPECT_EQ(fullText(verdict), QStringLiteral("All present files match"));
    EXPECT_TRUE(screen.visible("verifyAll"));

    // "Clear" empties the screen again.
    screen.part<QPushButton>("clear")->click();
    EXPECT_FALSE(screen.visible("listSurface"));
    EXPECT_FALSE(screen.visible("progressRow"));
    EXPECT_FALSE(screen.enabled("clear"));
    // With the entries gone there is nothing left to report, so the export button goes back to
    // disabled too.
    EXPECT_FALSE(screen.enabled("exportReport"));
}

TEST(ManifestScreen, ProblemsOnlyKeepsTheRowsThatDidNotMatchAndTheirTextsCanBeCopied) {
    ManifestScreen screen;
    AppViewModel& model = screen.model();
    writeFile(screen.root.folder / "good.txt", "good\n");
    writeFile(screen.root.folder / "bad.txt", "changed\n");
    // good.txt is listed twice on purpose. Repeated paths stay separate entries, so the unfiltered
    // list has four rows, and the filter has to drop both matching ones.
    screen.load(line("good\n", "good.txt") + line("bad\n", "bad.txt") +
                line("gone\n", "missing.txt") + line("good\n", "good.txt"));
    // The filter numbers its rows on its own. After the run bad.txt is row 0 and missing.txt row 1
    // here, while they are entries 1 and 2 of the list.
    ManifestProblemFilter* shown = screen.view()->shownJobs();
    QAbstractItemModelTester tester(shown, QAbstractItemModelTester::FailureReportingMode::Warning);
    // Reads the paths afresh at the time of the call, since the filter's rows change during the
    // run.
    const auto shownPaths = [&] {
        QStringList paths;
        for (int row = 0; row < shown->rowCount(); ++row) {
            paths << shown->index(row, 0).data().toString();
        }
        return paths;
    };
    // Turned on before the run: rows come in as their verdicts do.
    screen.part<QCheckBox>("problemsOnly")->setChecked(true);
    EXPECT_EQ(shown->rowCount(), 0) << "nothing judged yet";
    screen.part<QPushButton>("verifyAll")->click();
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
    EXPECT_EQ(shownPaths(),
              (QStringList{QStringLiteral("bad.txt"), QStringLiteral("missing.txt")}));

    // The menu of a shown row copies that row's texts; Ctrl+C copies its path.
    const QModelIndex missing = shown->index(1, 0);
    // The caller owns the menu. It is not opened here, as its actions can be triggered without
    // being shown.
    std::unique_ptr<QMenu> menu(screen.view()->rowMenu(missing));
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles << action->text();
        // A triggered action puts one text on the recorded clipboard, so the texts there have the
        // same order as the titles.
        action->trigger();
    }
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Copy Path"), QStringLiteral("Copy Expected Checksum"),
                           QStringLiteral("Copy Message")}));
    ASSERT_EQ(screen.panels.clipboardTexts.size(), 3u);
    EXPECT_EQ(screen.panels.clipboardTexts[0], QStringLiteral("missing.txt"));
    EXPECT_EQ(screen.panels.clipboardTexts[1], sha256Hex("gone\n"));
    EXPECT_EQ(screen.panels.clipboardTexts[2],
              QStringLiteral("Not present: ") + QString::fromStdString(screen.state(2).text));
    screen.view()->jobList()->setFocus();
    // The shortcut works on the current row of the list that has the focus, so both are set before
    // the key press. Row 0 of the filter is bad.txt.
    screen.view()->jobList()->setCurrentIndex(shown->index(0, 0));
    QTest::keyClick(screen.view()->jobList(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(screen.panels.clipboardTexts.back(), QStringLiteral("bad.txt"));

    screen.part<QCheckBox>("problemsOnly")->setChecked(false);
    EXPECT_EQ(shown->rowCount(), 4);
}

// A list at the entry limit with the filter on: the window keeps handling events while the
// rows come in, and the filter ends with exactly the rows that did not match.
TEST(ManifestScreen, ProblemsOnlyOverAHundredThousandEntriesKeepsTheWindowAnswering) {
    ManifestScreen screen;
    AppViewModel& model = screen.model();
    constexpr int entries = 100'000;
    const std::string digest = sha256Hex("present\n").toStdString();
    std::string lines;
    // Room for the whole text at once. The longest line has 64 digits, two spaces, six characters
    // for "f99999" and a line end, 73 in all, so 80 for a line is enough.
    lines.reserve(static_cast<std::size_t>(entries) * 80);
    int present = 0;
    for (int i = 0; i < entries; ++i) {
        const std::string name = "f" + std::to_string(i);
        // One file in ten is there and matches; the others are not present.
        if (i % 10 == 0) {
            // Written for the numbers that divide by ten, which makes 10,000 files and leaves
            // 90,000 entries without one. The files share their content, so one digest serves the
            // whole list.
            writeFile(screen.root.folder / name, "present\n");
            ++present;
        }
        lines += digest + "  " + name + "\n";
    }
    screen.load(lines);
    ASSERT_EQ(model.manifestMode().entryCount(), static_cast<std::size_t>(entries));
    ManifestProblemFilter* shown = screen.view()->shownJobs();
    // Switched on before the run, so the filter has to take in rows while verdicts arrive and not
    // once at the end.
    screen.part<QCheckBox>("problemsOnly")->setChecked(true);

    int ticksWhileVerifying = 0;
    QTimer ticker;
    // Counts a tick only while the run is on. The timer fires in the GUI thread's event loop, so a
    // run that blocked this thread would leave the count at 0.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (model.manifestMode().isVerifying()) {
            ++ticksWhileVerifying;
        }
    });
    ticker.start(10);
    screen.part<QPushButton>("verifyAll")->click();
    // The number of entries needs a longer limit than the waits elsewhere in these tests.
    ASSERT_TRUE(
        waitUntil([&] { return !model.manifestMode().isVerifying(); }, std::chrono::minutes(5)));
    EXPECT_GT(ticksWhileVerifying, 0) << "the GUI thread handled no timer while verifying";
    EXPECT_EQ(model.manifestMode().matchedCount(), present);
    EXPECT_EQ(model.manifestMode().notPresentCount(), entries - present);
    // Matching rows are left out, so 100,000 entries less 10,000 present files gives 90,000 shown
    // rows.
    EXPECT_EQ(shown->rowCount(), entries - present);
    screen.part<QCheckBox>("problemsOnly")->setChecked(false);
    EXPECT_EQ(shown->rowCount(), entries);
}

// The root ends up with four files, as the checksum list is saved there too. The expected count is
// 2, so the list itself is not reported as unlisted, and neither is good.txt, which it names.
TEST(ManifestScreen, UnlistedFilesAreCountedShownAndCopied) {
    ManifestScreen screen;
    AppViewModel& model = screen.model();
    writeFile(screen.root.folder / "good.txt", "good\n");
    writeFile(screen.root.folder / "new one.txt", "new\n");
    writeFile(screen.root.folder / "other.txt", "other\n");
    screen.load(line("good\n", "good.txt"));
    EXPECT_FALSE(screen.visible("unlistedCount")) << "nothing looked for before a run";
    screen.part<QPushButton>("verifyAll")->click();
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
    ASSERT_TRUE(screen.visible("unlistedCount"));
    EXPECT_EQ(screen.part<QPushButton>("unlistedCount")->text(),
              QStringLiteral("2 unlisted files"));
    EXPECT_FALSE(screen.visible("unlistedNotice")) << "every folder was read";

    // The caller owns the dialog. It is not shown here, so the check below asks whether the notice
    // was hidden explicitly; asking for visibility would give false for a widget in an unopened
    // window in either case.
    std::unique_ptr<QDialog> dialog(screen.view()->unlistedFilesDialog());
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("unlistedList"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("unlistedDialogNotice"))->isHidden());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("new one.txt"));
    dialog->findChild<QPushButton*>(QStringLiteral("copyUnlisted"))->click();
    // One path to a line, in the order of the list, without a line end after the last.
    EXPECT_EQ(screen.panels.clipboardTexts.back(), QStringLiteral("new one.txt\nother.txt"));

    // "Export Report…" writes them with the entries, by the chosen name's format.
    ASSERT_TRUE(screen.enabled("exportReport"));
    // The answer has to be in place before the click that asks for it. The proposed name ends in
    // .csv and the chosen one in .json, so the content checked below shows that the chosen name
    // decides.
    screen.panels.saveChoices.push_back(screen.root.folder / "report.json");
    screen.part<QPushButton>("exportReport")->click();
    EXPECT_EQ(screen.panels.proposedNames.back(), QStringLiteral("report.csv"));
    // The report is written after the click has returned, so the file is opened only once the
    // export is over.
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isExportingReport(); }));
    QFile written(QString::fromStdString((screen.root.folder / "report.json").native()));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const std::string report = written.readAll().toStdString();
    // The spaces around the colon belong to the searched text, so a change in how the JSON is laid
    // out fails here as well.
    EXPECT_NE(report.find("\"state\" : \"match\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"new one.txt\""), std::string::npos) << report;

    // A new root forgets them until the next run.
    model.manifestMode().setRoot(screen.root.folder);
    EXPECT_FALSE(screen.visible("unlistedCount"));
}

TEST(ManifestScreen, FoldersTheUnlistedSearchCouldNotReadAreSaidByItsCountAndInItsWindow) {
    // The texts the user can see are gathered into one string, so a part that is missing or should
    // not be there shows in a single comparison.
    struct Case {
        bool unlistedFile;  // besides the unreadable folder
        std::string shown;
    };
    const std::string notice = "Couldn't read 1 folder: locked (Permission denied)";
    const std::vector<Case> cases = {
        {true, "count: 1 unlisted file\nnotice: " + notice + "\nwindow: " + notice},
        // No count to open the window by, but the notice still says the search was partial.
        {false, "notice: " + notice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unlistedFile);
        ManifestScreen screen;
        AppViewModel& model = screen.model();
        // Put into the root before the run, so the search for unlisted files meets a folder it
        // cannot open. good.txt matches in both cases, which keeps the verdicts out of the
        // picture.
        std::filesystem::create_directory(screen.root.folder / "locked");
        std::filesystem::permissions(screen.root.folder / "locked", std::filesystem::perms::none);
        writeFile(screen.root.folder / "good.txt", "good\n");
        if (c.unlistedFile) {
            writeFile(screen.root.folder / "new.txt", "new\n");
        }
        screen.load(line("good\n", "good.txt"));
        EXPECT_FALSE(screen.visible("unlistedNotice"));
        // The user nobody may look into the root, though not into "locked".
        std::filesystem::permissions(screen.root.folder, std::filesystem::perms::all);
        {
            // The object lives for this block, which also holds the wait, so the whole run falls
            // inside it and the widgets are read after it is gone.
            const FileAccessAsNobody asNobody;  // the run's threads start inside
            screen.part<QPushButton>("verifyAll")->click();
            ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
        }
        // Collects count, notice and window text in this order, leaving out what is not visible.
        // The first case gives three lines, the second the notice alone.
        QStringList shown;
        if (screen.visible("unlistedCount")) {
            shown << QStringLiteral("count: ") + screen.part<QPushButton>("unlistedCount")->text();
        }
        if (screen.visible("unlistedNotice")) {
            shown << QStringLiteral("notice: ") + fullText(screen.part("unlistedNoticeText"));
        }
        if (screen.visible("unlistedCount")) {
            std::unique_ptr<QDialog> dialog(screen.view()->unlistedFilesDialog());
            // A child is visible only when its window is, so the dialog has to be shown before its
            // notice is asked for.
            dialog->show();
            if (dialog->findChild<QWidget*>(QStringLiteral("unlistedDialogNotice"))->isVisible()) {
                shown << QStringLiteral("window: ") +
                             fullText(dialog->findChild<QLabel*>(
                                 QStringLiteral("unlistedDialogNoticeText")));
            }
        }
        EXPECT_EQ(shown.join(QLatin1Char('\n')).toStdString(), c.shown);
        // A new root forgets the notice with the files.
        model.manifestMode().setRoot(screen.root.folder);
        EXPECT_FALSE(screen.visible("unlistedNotice"));
    }
}

TEST(ManifestScreen, AmbiguousDigestsOfferTheChoiceOfAlgorithm) {
    ManifestScreen screen;
    AppViewModel& model = screen.model();
    writeFile(screen.root.folder / "a.txt", "a\n");
    // "plain.txt" gives no hint of the algorithm, and 64 hexadecimal digits fit SHA-256 and BLAKE3
    // alike, so both lines are held back and no entry exists until a choice is made.
    screen.load(line("a\n", "a.txt") + line("b\n", "b.txt"), "plain.txt");
    EXPECT_FALSE(model.manifestMode().hasEntries());
    ASSERT_TRUE(screen.visible("ambiguityRow"));
    EXPECT_EQ(fullText(screen.part("ambiguityText")),
              QStringLiteral("2 lines have a digest that fits SHA-256 and BLAKE3."));

    // Choosing reads the lines again under the chosen algorithm, which finishes later; the entries
    // are there after the wait.
    screen.part<QPushButton>("ambiguousAsSHA256")->click();
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
    ASSERT_EQ(model.manifestMode().entryCount(), 2u);
    EXPECT_EQ(model.manifestMode().entry(0).algorithm, HashAlgorithm::sha256);
    EXPECT_FALSE(screen.visible("ambiguityRow"));
    EXPECT_FALSE(screen.visible("noEntriesCard"));
    EXPECT_TRUE(screen.visible("listSurface"));
}

// Only a list with absolute paths shows the choice; ticking it verifies those inside the root.
TEST(ManifestScreen, AbsolutePathsOfferToBeAcceptedInsideTheRoot) {
    ManifestScreen screen;
    AppViewModel& model = screen.model();
    writeFile(screen.root.folder / "a.txt", "a\n");
    screen.load(line("a\n", "a.txt"));
    EXPECT_FALSE(screen.visible("acceptAbsolutePaths"));

    // The same file under its full path. The list lies in the root folder, so the path leads
    // inside the root and can be accepted.
    screen.load(line("a\n", (screen.root.folder / "a.txt").native()));
    ASSERT_TRUE(screen.visible("acceptAbsolutePaths"));
    auto* accept = screen.part<QCheckBox>("acceptAbsolutePaths");
    // Accepting absolute paths has to be a decision of the user, so the box starts unticked.
    EXPECT_FALSE(accept->isChecked());
    accept->click();
    EXPECT_TRUE(model.manifestMode().acceptsAbsolutePaths());
    // The match shows that the accepted path really led to the file and that the tick reached the
    // run.
    screen.part<QPushButton>("verifyAll")->click();
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
    EXPECT_EQ(screen.state(0).kind, Kind::match);

    // The model's own change shows on the box.
    model.manifestMode().setAcceptsAbsolutePaths(false);
    EXPECT_FALSE(accept->isChecked());
    // Without a list there are no absolute paths to decide about, so the box goes away with it.
    model.manifestMode().clear();
    EXPECT_FALSE(screen.visible("acceptAbsolutePaths"));
}

// The byte E9 followed by a dot is not valid UTF-8. On screen it becomes U+FFFD, but the file is
// opened by its original bytes; a path made from the shown text would not find it, and the entry
// could not match.
TEST(ManifestScreen, ANameThatIsNotUTF8ShowsAReplacementCharacterAndStillVerifies) {
    ManifestScreen screen;
    writeFile(screen.root.folder / "caf\xE9.txt", "latin-1\n");
    screen.load(line("latin-1\n", "caf\xE9.txt"));
    ASSERT_EQ(screen.model().manifestMode().entryCount(), 1u);
    const QModelIndex row = screen.view()->jobModel()->index(0);
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), QStringLiteral("caf\uFFFD.txt"));
    // The accessible text adds the state to the name, as the symbol alone says nothing to a screen
    // reader.
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), QStringLiteral("caf\uFFFD.txt, Queued"));

    screen.model().manifestMode().setRoot(screen.root.folder);
    screen.part<QPushButton>("verifyAll")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen.model().manifestMode().isVerifying(); }));
    EXPECT_EQ(screen.state(0).kind, Kind::match);
}

TEST(ManifestScreen, CancelReplacesVerifyAllAndRowsGoBackToQueued) {
    ManifestScreen screen;
    AppViewModel& model = screen.model();
    // A size of 2 GiB keeps the run busy long enough to be seen at work and cancelled.
    ScratchFiles large({1u << 31}, true);
    writeFile(screen.root.folder / "small.txt", "small\n");
    // Moves the file and does not copy it. A rename works within one file system, so both scratch
    // folders have to be on the same one.
    std::filesystem::rename(large.file(0), screen.root.folder / "large.bin");
    screen.load(line("small\n", "small.txt") + line("x", "large.bin"));
    model.manifestMode().setRoot(screen.root.folder);

    screen.part<QPushButton>("verifyAll")->click();
    // Checked without waiting: the run has to count as started when the click returns, so that the
    // buttons change places at once.
    ASSERT_TRUE(model.manifestMode().isVerifying());
    EXPECT_TRUE(screen.visible("cancel"));
    EXPECT_FALSE(screen.visible("verifyAll"));
    EXPECT_FALSE(screen.enabled("listChoose"));
    EXPECT_FALSE(screen.enabled("rootChoose"));
    EXPECT_TRUE(screen.visible("progressRow"));
    // Waits until the large file is being read. By then the small one before it is done, which
    // gives the count of one match below.
    ASSERT_TRUE(waitUntil([&] { return screen.state(1).kind == Kind::verifying; }));
    EXPECT_EQ(screen.tooltip(1), QStringLiteral("Verifying"));
    EXPECT_EQ(screen.state(0).kind, Kind::match);
    EXPECT_EQ(screen.summary("progressRow"), QStringLiteral("1/0/0"));

    screen.part<QPushButton>("cancel")->click();
    // Cancelling is a request, and the run ends a little later. The finished row keeps its
    // verdict, while the interrupted one goes back to the state it had before.
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
    EXPECT_EQ(screen.state(1).kind, Kind::queued);
    EXPECT_EQ(screen.tooltip(1), QStringLiteral("Queued"));
    EXPECT_EQ(screen.state(0).kind, Kind::match);
    EXPECT_TRUE(screen.visible("verifyAll"));
    EXPECT_TRUE(screen.enabled("listChoose"));

    // A new root sets the progress to 0: the counts stand alone only while some are left.
    const bool progressShown = model.manifestMode().progress() > 0;
    EXPECT_EQ(screen.visible("progressRow"), progressShown);
    EXPECT_EQ(screen.visible("summaryRow"), !progressShown);
    // The parent folder is a different root, so the verdicts no longer apply. No counts are left,
    // and both rows disappear.
    model.manifestMode().setRoot(screen.root.folder / "..");
    EXPECT_FALSE(screen.visible("progressRow"));
    EXPECT_FALSE(screen.visible("summaryRow"));
}

// "Problems only" holds for the list it was set for, also when its screen is left and shown
// again; a list opened next shows every row.
TEST(ManifestScreen, ProblemsOnlyHoldsForItsListAndANewListShowsEveryRow) {
    ManifestScreen screen;
    writeFile(screen.root.folder / "bad.txt", "changed\n");
    // One mismatch and one missing file, so after the run the filter lets both rows through.
    screen.load(line("bad\n", "bad.txt") + line("gone\n", "missing.txt"));
    screen.part<QPushButton>("verifyAll")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen.model().manifestMode().isVerifying(); }));
    screen.part<QCheckBox>("problemsOnly")->setChecked(true);
    ASSERT_EQ(screen.view()->shownJobs()->rowCount(), 2);

    QListWidget* sidebar = screen.content->sidebar();
    // Goes to the Files screen and back. The sidebar rows have the order of the AppMode values,
    // and the pending events are handled after a change so that it takes effect before the next
    // one.
    for (AppMode mode : {AppMode::files, AppMode::manifest}) {
        sidebar->setCurrentRow(static_cast<int>(mode));
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(screen.part<QCheckBox>("problemsOnly")->isChecked());
    // Asked for after the return and not kept from before the switch, so the checks concern the
    // screen shown now.
    ManifestProblemFilter* shown = screen.view()->shownJobs();
    EXPECT_TRUE(shown->problemsOnly());
    // The verdicts go with a new root, and the rows with them; a run brings them back.
    QAbstractItemModelTester tester(shown, QAbstractItemModelTester::FailureReportingMode::Warning);
    // The same folder set again still drops the verdicts. With nothing judged the filter has
    // nothing to show, although it stays on.
    screen.model().manifestMode().setRoot(screen.root.folder);
    EXPECT_EQ(shown->rowCount(), 0);
    screen.part<QPushButton>("verifyAll")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen.model().manifestMode().isVerifying(); }));
    ASSERT_EQ(shown->rowCount(), 2);
    EXPECT_EQ(shown->index(1, 0).data().toString(), QStringLiteral("missing.txt"));

    std::string eleven;
    for (int i = 0; i < 11; ++i) {
        eleven += line("x", "file-" + std::to_string(i));
    }
    // Another file name makes this a different list, not a reload of the first. None of its
    // entries is judged, so with the filter still on it would show 0 rows and not 11.
    screen.load(eleven, "other.sha256");
    EXPECT_FALSE(screen.part<QCheckBox>("problemsOnly")->isChecked());
    EXPECT_EQ(fullText(screen.part("entryCount")), QStringLiteral("11 entries"));
    EXPECT_EQ(screen.view()->shownJobs()->rowCount(), 11);
}

// Another screen can be chosen while a list verifies, as during a Files run: the run goes on,
// and its screen shows it again on return.
TEST(ManifestScreen, TheSidebarSwitchesScreensWhileAListVerifies) {
    ManifestScreen screen;
    ManifestModel& manifest = screen.model().manifestMode();
    // As large as in the cancel test, so the list is still verifying while the screens are
    // switched.
    ScratchFiles large({1u << 31}, true);
    std::filesystem::rename(large.file(0), screen.root.folder / "large.bin");
    screen.load(line("x", "large.bin"));
    screen.part<QPushButton>("verifyAll")->click();
    ASSERT_TRUE(manifest.isVerifying());

    QListWidget* sidebar = screen.content->sidebar();
    EXPECT_TRUE(sidebar->isEnabled());
    // The rectangle of an item is given in the viewport's coordinates, so the click goes to the
    // viewport and not to the list widget around it.
    const auto click = [&](AppMode mode) {
        const QRect row = sidebar->visualItemRect(sidebar->item(static_cast<int>(mode)));
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, row.center());
        QCoreApplication::processEvents();
    };
    click(AppMode::files);
    EXPECT_EQ(screen.model().mode(), AppMode::files);
    // The mode in the model could change without the screen following, so the type of the shown
    // view is checked too.
    EXPECT_NE(dynamic_cast<FilesView*>(screen.content->screen()), nullptr);
    EXPECT_TRUE(manifest.isVerifying());

    click(AppMode::manifest);
    EXPECT_EQ(screen.model().mode(), AppMode::manifest);
    // The returning screen has to take its state from the running model: Cancel and the progress
    // row are there without a new start.
    EXPECT_TRUE(screen.visible("cancel"));
    EXPECT_TRUE(screen.visible("progressRow"));
    // Ends the run and waits for it, so the test does not leave while the large file is still
    // being read.
    screen.part<QPushButton>("cancel")->click();
    ASSERT_TRUE(waitUntil([&] { return !manifest.isVerifying(); }));
}

}  // namespace
}  // namespace orlinde::test
