/*
 * Drives the window, its content and the About panel with simulated clicks, key presses and model
 * calls, and checks that widgets and AppViewModel stay in step in both directions. Tests of the
 * sidebar, detail area and alert use a ContentFixture; those of menus, start size and closing
 * build a whole MainWindow, whose model is reached through its content. Where background work
 * matters, a test starts a run on a large scratch file, acts while it is going and then waits with
 * waitUntil for it to stop. Such checks count only if the run is still under way when the test
 * acts.
 */
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "CompareView.h"
#include "FilesView.h"
#include "Kit.h"
#include "MainWindow.h"
#include "TextHashView.h"
#include "UiTestSupport.h"

namespace orlinde::test {
namespace {

// The cast gives null both for a screen of another class and for no screen at all, so either case
// reads as "not shown". isVisible() also needs the parents to be on show, not just the screen
// itself.
template <typename Screen>
bool shows(const ContentFixture& fixture) {
    return dynamic_cast<Screen*>(fixture.content->screen()) != nullptr &&
           fixture.content->screen()->isVisible();
}

TEST(Shell, TheSidebarSwitchesScreensAndFollowsTheModeSetElsewhere) {
    ContentFixture fixture;
    QListWidget* sidebar = fixture.content->sidebar();
    // Ends the test on a wrong count, because item(row) returns null for a row that does not exist
    // and the loop below dereferences it.
    ASSERT_EQ(sidebar->count(), 5);
    const QStringList titles = {QStringLiteral("Files"), QStringLiteral("Text"),
                                QStringLiteral("Verify"), QStringLiteral("Manifest"),
                                QStringLiteral("Compare")};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(sidebar->item(row)->text(), titles[row]);
        EXPECT_FALSE(sidebar->item(row)->icon().isNull());
    }
    EXPECT_TRUE(shows<FilesView>(fixture));
    EXPECT_EQ(sidebar->currentRow(), 0);

    // A click on a row writes the mode.
    const QRect textRow = sidebar->visualItemRect(sidebar->item(1));
    // Item rectangles are in viewport coordinates, and an item view takes its mouse events there,
    // so the click must go to the viewport and not to the list widget.
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, textRow.center());
    EXPECT_EQ(fixture.model().mode(), AppMode::text);
    EXPECT_TRUE(shows<TextHashView>(fixture));

    // A mode set elsewhere moves the highlight.
    fixture.model().setMode(AppMode::compare);
    EXPECT_TRUE(shows<CompareView>(fixture));
    // value(0) returns null for an empty selection, where front() would be undefined, so a missing
    // highlight shows up as a failed comparison.
    EXPECT_EQ(sidebar->selectedItems().value(0), sidebar->item(4));

    // No mode shows Files, with no row highlighted.
    fixture.model().setMode(std::nullopt);
    EXPECT_TRUE(shows<FilesView>(fixture));
    // Looks at the selection and not at currentRow(), as a Qt item view tracks the current item
    // and the selected ones separately.
    EXPECT_TRUE(sidebar->selectedItems().isEmpty());
}

TEST(Shell, TheDetailAreaKeepsItsMinimumSize) {
    ContentFixture fixture;
    const QWidget* detail = fixture.find<QWidget>(QStringLiteral("detail"));
    ASSERT_NE(detail, nullptr);
    // At least 720 x 520; taller where a screen needs it to stay whole.
    EXPECT_EQ(detail->minimumSize(), ContentView::detailMinimumSize);
    // Equality with the constant alone would still hold if someone lowered the constant; these
    // literal bounds fail in that case.
    EXPECT_GE(detail->minimumWidth(), 720);
    EXPECT_GE(detail->minimumHeight(), 520);
    EXPECT_GE(fixture.content->sidebar()->parentWidget()->minimumWidth(), 165);
}

TEST(Shell, TheAlertIsUpExactlyWhileAnErrorMessageIsSet) {
    ContentFixture fixture;
    ErrorAlertBox* alert = fixture.content->errorAlert();
    EXPECT_EQ(alert->box(), nullptr);

    fixture.model().setErrorMessage(QStringLiteral("The disk is full."));
    ASSERT_NE(alert->box(), nullptr);
    // The box exists as soon as the message is set, but its appearance on screen is waited for.
    // The lambda fetches the pointer anew on each poll and allows for null, so it never holds on
    // to a box that has gone.
    ASSERT_TRUE(waitUntil([&] {
        const QMessageBox* box = alert->box();
        return box != nullptr && box->isVisible();
    }));
    EXPECT_EQ(alert->box()->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(alert->box()->text(), QStringLiteral("The disk is full."));
    const QList<QAbstractButton*> buttons = alert->box()->buttons();
    // front() on an empty list is undefined, so a wrong number of buttons has to end the test
    // here.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("OK"));

    // Dismissing clears the message.
    QTest::mouseClick(buttons.front(), Qt::LeftButton);
    // No wait is needed: the simulated click is handled before mouseClick returns, so the message
    // and the box must both be gone by now.
    EXPECT_FALSE(fixture.model().errorMessage().has_value());
    EXPECT_EQ(alert->box(), nullptr);

    // Clearing the message from elsewhere takes the alert down.
    fixture.model().setErrorMessage(QStringLiteral("Again."));
    ASSERT_NE(alert->box(), nullptr);
    // A QPointer turns null when its object is destroyed, which lets the end of the test tell a
    // deleted box from one that is merely hidden or forgotten.
    QPointer<QMessageBox> box = alert->box();
    fixture.model().setErrorMessage(std::nullopt);
    EXPECT_EQ(alert->box(), nullptr);
    // Objects given to deleteLater() die when their deferred-delete event is handled. No event
    // loop runs at this point, so those events are delivered by hand, for all receivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

TEST(Shell, TheWindowOpensAtItsStartSizeAndClosingItShutsTheModelDown) {
    MainWindow window;
    window.configureOnce();
    window.show();
    EXPECT_EQ(window.content()->size(), QSize(1000, 680));
    // Moves the window away from its start size first; otherwise a second configureOnce() that
    // applied the start size again would go unnoticed.
    window.resize(1200, 800);
    window.configureOnce();  // a second set-up changes nothing
    EXPECT_EQ(window.size(), QSize(1200, 800));

    ScratchFiles files({64u << 20}, true);
    AppViewModel& model = window.content()->model();
    queueAndStart(model, {files.file(0)});
    // If the run had already ended, closing the window would have nothing to stop and the checks
    // below would prove nothing.
    ASSERT_TRUE(model.filesMode().isProcessing());
    window.close();
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }));
    // The job is still listed but not complete, which shows that closing cut the run short instead
    // of waiting for it to finish.
    EXPECT_NE(model.filesMode().jobs().front().state.kind, FileJob::State::Kind::complete);
}

// The visible entries of a menu of the window, as "title|shortcut", with " (off)" when
// disabled.
QStringList menuEntries(const MainWindow& window, const QString& menuTitle) {
    QStringList entries;
    for (const QAction* top : window.menuBar()->actions()) {
        // text() returns a copy, so removing the mnemonic marks leaves the menu itself alone:
        // "&File" is matched as "File". A title that no menu has gives an empty list.
        if (top->text().remove(QLatin1Char('&')) != menuTitle || !top->menu()) {
            continue;
        }
        for (const QAction* action : top->menu()->actions()) {
            if (action->isSeparator() || !action->isVisible()) {
                continue;
            }
            // PortableText spells shortcuts the same in every locale. A disabled Cancel on Esc
            // becomes "Cancel|Esc (off)", and an action without a shortcut ends in the bare bar,
            // as in "About Orlinde|".
            entries << action->text() + QLatin1Char('|') +
                           action->shortcut().toString(QKeySequence::PortableText) +
                           (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
    }
    return entries;
}

TEST(Shell, TheMenusOfferTheCommandsOfTheScreenOnShowWithTheirShortcuts) {
    MainWindow window;
    AppViewModel& model = window.content()->model();
    const QString quit = QStringLiteral("Quit|Ctrl+Q");
    const QString cancel = QStringLiteral("Cancel|Esc (off)");
    struct Case {
        AppMode mode;
        QStringList file;
    };
    const Case cases[] = {
        {AppMode::files,
         {QStringLiteral("Choose Files…|Ctrl+O"), QStringLiteral("Choose Folder…|Ctrl+Shift+O"),
          QStringLiteral("Export…|Ctrl+S (off)"), QStringLiteral("Calculate|Ctrl+Return (off)"),
          cancel, quit}},
        {AppMode::text, {quit}},
        {AppMode::verify,
         {QStringLiteral("Choose File…|Ctrl+O"), QStringLiteral("Verify|Ctrl+Return (off)"), cancel,
          quit}},
        {AppMode::manifest,
         {QStringLiteral("Choose Checksum File…|Ctrl+O"),
          QStringLiteral("Choose Root Folder…|Ctrl+Shift+O"),
          QStringLiteral("Verify All|Ctrl+Return (off)"), cancel, quit}},
        {AppMode::compare,
         {QStringLiteral("Choose File A…|Ctrl+O"), QStringLiteral("Choose File B…|Ctrl+Shift+O"),
          QStringLiteral("Compare|Ctrl+Return (off)"), cancel, quit}},
    };
    // The window is not shown yet. That does not matter here, since a QAction's visibility is its
    // own property. The queue is empty too, hence the "(off)" entries.
    for (const Case& c : cases) {
        model.setMode(c.mode);
        EXPECT_EQ(menuEntries(window, QStringLiteral("File")), c.file) << title(c.mode);
    }
    EXPECT_EQ(menuEntries(window, QStringLiteral("Edit")),
              QStringList{QStringLiteral("Copy|Ctrl+C")});
    EXPECT_EQ(menuEntries(window, QStringLiteral("View")),
              (QStringList{QStringLiteral("Files|Ctrl+1"), QStringLiteral("Text|Ctrl+2"),
                           QStringLiteral("Verify|Ctrl+3"), QStringLiteral("Manifest|Ctrl+4"),
                           QStringLiteral("Compare|Ctrl+5")}));
    EXPECT_EQ(menuEntries(window, QStringLiteral("Help")),
              QStringList{QStringLiteral("About Orlinde|")});

    // The entries follow their buttons, as shown: "Calculate" once there is a file, "Cancel"
    // instead while the run goes on.
    window.show();
    model.setMode(AppMode::files);
    ScratchFiles files({64u << 20}, true);
    model.filesMode().addFiles({files.file(0)});
    EXPECT_TRUE(menuEntries(window, QStringLiteral("File"))
                    .contains(QStringLiteral("Calculate|Ctrl+Return")));
    model.filesMode().startProcessing();
    // Taken once, right after the start, so that the three checks below describe the same moment
    // of the run.
    const QStringList running = menuEntries(window, QStringLiteral("File"));
    EXPECT_TRUE(running.contains(QStringLiteral("Cancel|Esc")));
    EXPECT_TRUE(running.contains(QStringLiteral("Calculate|Ctrl+Return (off)")));
    EXPECT_TRUE(running.contains(QStringLiteral("Choose Files…|Ctrl+O (off)")));
    // The scratch file goes out of scope before the window does, so the run has to be over before
    // the test returns.
    model.filesMode().cancelProcessing();
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }));
}

TEST(Shell, CtrlQClosesTheWindowAndStopsItsWork) {
    MainWindow window;
    window.show();
    window.activateWindow();
    // Qt matches shortcuts against the active window, so without this wait the key press could go
    // unanswered.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ScratchFiles files({64u << 20}, true);
    AppViewModel& model = window.content()->model();
    queueAndStart(model, {files.file(0)});
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }))
        << "quitting stops the run";
}

TEST(Shell, TheAboutPanelNamesTheProgramAndItsPromise) {
    AboutDialog dialog;
    QStringList texts;
    // findChildren searches at every depth, so the layout may change freely, but each expected
    // sentence must be the whole text of one label.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Orlinde")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Local checksum and file-integrity utility.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("No telemetry. No network access required.")));
    EXPECT_EQ(dialog.width(), 420);
}

TEST(Shell, TheAboutPanelShowsTheApplicationsVersion) {
    const QString previous = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    {
        // Built after the version is set, as its label is read straight after construction, and
        // gone before the old version is put back.
        AboutDialog dialog;
        const auto* version = dialog.findChild<QLabel*>(QStringLiteral("version"));
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->text(), QStringLiteral("Version 1.2.3"));
    }
    QCoreApplication::setApplicationVersion(previous);
}

TEST(Shell, AboutPanelAddressesThatAreNotValidDropTheirLinks) {
    struct Case {
        AboutAddresses addresses;
        bool supportLink;
        bool contactLink;
    };
    const std::vector<Case> cases = {
        {{QStringLiteral("https://example.org/help"), QStringLiteral("team@example.org"),
          QStringLiteral("Someone")},
         true,
         true},
        {{QString(), QString(), QStringLiteral("Someone")}, false, false},
        {{QStringLiteral("not a url at all %%"), QStringLiteral("bad address with spaces"),
          QStringLiteral("Someone")},
         false,
         false},
    };
    for (const Case& c : cases) {
        AboutDialog dialog(nullptr, c.addresses);
        // The two addresses differ in what is left without a link: the support label is then not
        // created at all, while the contact label stays, names the person and merely lacks the
        // anchor.
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("supportLink")) != nullptr,
                  c.supportLink)
            << c.addresses.support.toStdString();
        const auto* contact = dialog.findChild<QLabel*>(QStringLiteral("contact"));
        ASSERT_NE(contact, nullptr);
        EXPECT_EQ(contact->text().contains(QStringLiteral("<a href")), c.contactLink)
            << c.addresses.contact.toStdString();
        EXPECT_TRUE(contact->text().contains(QStringLiteral("Someone")));
    }
}

}  // namespace
}  // namespace orlinde::test
