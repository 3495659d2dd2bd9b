// What the program does on the desktop's session bus, on a private bus of its own (CTest runs
// this program under dbus-run-session): later starts hand their command line to the first one,
// and long runs show their progress on the taskbar entry and end with a desktop notification.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "ContentView.h"
#include "EventLoopWaiting.h"
#include "FakePanels.h"
#include "MainWindow.h"
#include "RunReporter.h"
#include "SingleInstance.h"
#include "TemporaryDirectory.h"
#include "Theme.h"
#include "platform/DesktopNotifications.h"
#include "platform/LauncherProgress.h"

namespace orlinde::test {
namespace {

using namespace std::chrono_literals;

class DesktopSession : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so without a bus each test fails
    // with this message and not with a puzzling timeout.
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "needs a session bus of its own: run it under dbus-run-session";
    }
};

// Hides the helper of the same name in the enclosing namespace for the code below. A file that
// exists is replaced.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The real program, started again as a child process from a folder of the test's choosing.
class LaterStart {
public:
    // The child inherits this process's environment, and with it the private bus, unless
    // busAddress names another. Environment and working directory must be set before start(),
    // which returns without waiting for the program to end.
    LaterStart(const QStringList& arguments, const std::filesystem::path& folder,
               const std::optional<QString>& busAddress = std::nullopt) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (busAddress) {
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), *busAddress);
        }
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(QString::fromStdString(folder.native()));
        // What the child writes to its standard error shows up among the test's own output.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(ORLINDE_PROGRAM), arguments);
    }
    // Some tests leave the program running with its window open. It is killed and waited for here,
    // so that no child outlives its test.
    ~LaterStart() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    LaterStart(const LaterStart&) = delete;
    LaterStart& operator=(const LaterStart&) = delete;

    // The event loop runs meanwhile, so that the first start in this process can answer.
    bool endsWithin(std::chrono::milliseconds time) {
        // False means that the program was still running when the time was up; the tests take that
        // as the sign that it has opened its own window.
        return waitUntil([this] { return process_.state() == QProcess::NotRunning; }, time);
    }
    // -1 stands for a crash or a kill, so that neither passes for an exit with status 0.
    int exitCode() const {
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    QProcess process_;
};

// The first start: this process's window, owning the program's name on the bus.
struct FirstStart {
    MainWindow window;
    SingleInstance instance;
    int commandLines = 0;

    // The handler keeps a pointer to this object, so a FirstStart must stay where it was made. The
    // name is claimed with no arguments: what the window opens later comes from the handler alone.
    FirstStart() {
        window.show();
        role = instance.claimOrHandOver({}, currentFolder());
        instance.setHandler(
            [this](const std::vector<QByteArray>& arguments, const std::filesystem::path& folder) {
                // Counted before the window acts, so a test can tell a command line that was
                // handed over from one that never came.
                ++commandLines;
                openInWindow(window, arguments, folder);
            });
    }
    AppViewModel& model() { return window.content()->model(); }
    SingleInstance::Role role;
};

TEST_F(DesktopSession, ALaterStartHandsItsCommandLineToTheFirstAndEnds) {
    TemporaryDirectory folder;
    writeFile(folder / "a.iso", "first");
    writeFile(folder / "b.bin", "second");
    FirstStart first;
    ASSERT_EQ(first.role, SingleInstance::Role::first);
    AppViewModel& model = first.model();

    {
        // Relative paths are taken in the later start's folder, not in the first one's.
        LaterStart later({QStringLiteral("a.iso"), QStringLiteral("gone.bin")}, folder.path());
        // The wait runs this process's event loop, which the first start needs to answer the call;
        // a plain blocking wait would leave the later start without its answer.
        ASSERT_TRUE(later.endsWithin(20s));
        EXPECT_EQ(later.exitCode(), 0);
    }
    // The later start ends once its command line is handed over, which says nothing about the
    // hashing, so the job is waited for separately. gone.bin becomes an error message and not a
    // job, hence one job for two arguments.
    ASSERT_TRUE(waitUntil(
        [&] { return model.filesMode().jobs().size() == 1 && !model.filesMode().isProcessing(); }));
    EXPECT_EQ(model.mode(), AppMode::files);
    EXPECT_EQ(model.filesMode().jobs()[0].path, folder / "a.iso");
    EXPECT_EQ(model.filesMode().jobs()[0].state.kind, FileJob::State::Kind::complete);
    EXPECT_EQ(model.errorMessage(), QString::fromStdString((folder / "gone.bin").native()) +
                                        QStringLiteral(": No such file or directory"));

    {
        LaterStart later(
            {QStringLiteral("--compare"), QStringLiteral("a.iso"), QStringLiteral("b.bin")},
            folder.path());
        ASSERT_TRUE(later.endsWithin(20s));
        EXPECT_EQ(later.exitCode(), 0);
    }
    // The result arrives without a click on the compare button: the command line alone sets both
    // paths and starts the comparison.
    ASSERT_TRUE(waitUntil([&] { return model.compareMode().result().has_value(); }));
    EXPECT_EQ(model.mode(), AppMode::compare);
    EXPECT_EQ(model.compareMode().secondPath(), folder / "b.bin");
    EXPECT_EQ(first.commandLines, 2);
}

TEST_F(DesktopSession, WithoutABusALaterStartOpensAWindowOfItsOwn) {
    TemporaryDirectory folder;
    writeFile(folder / "a.iso", "first");
    // This one does own the name, but on the real bus, which the later start cannot reach through
    // the address it is given. It must not receive a command line.
    FirstStart first;
    ASSERT_EQ(first.role, SingleInstance::Role::first);
    LaterStart later({QStringLiteral("a.iso")}, folder.path(),
                     QStringLiteral("unix:path=/nonexistent/orlinde-test-bus"));
    // The program has no way to end by itself: still running means it has a window.
    EXPECT_FALSE(later.endsWithin(3s));
    EXPECT_EQ(first.commandLines, 0);
    EXPECT_TRUE(first.model().filesMode().jobs().empty());
}

// Owns the program's name and takes every call, but answers only when the test says so.
class SilentFirstStart : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.orlinde.Orlinde.CommandLine")

public:
    // Open takes a QByteArrayList, which Qt D-Bus has to know to hand the argument to the slot.
    // Done here, it is registered before a test exports the object.
    SilentFirstStart() { qDBusRegisterMetaType<QByteArrayList>(); }

    int calls = 0;

    // Answers the call kept by Open, so it makes sense only once calls is above 0.
    QDBusMessage lateReply() const { return call_.createReply(); }

public Q_SLOTS:
    // The slot's name and parameter types form the D-Bus method that a later start calls; renaming
    // it or changing a type would make the call fail at once instead of going unanswered.
    void Open(const QByteArrayList& arguments, const QByteArray& workingDirectory) {
        static_cast<void>(arguments);
        static_cast<void>(workingDirectory);
        // Without this, Qt would send a reply as soon as the slot returns. message() is valid only
        // during the call, so a copy is kept for the late answer.
        setDelayedReply(true);
        call_ = message();
        ++calls;
    }

private:
    QDBusMessage call_;
};

TEST_F(DesktopSession, ALaterStartThatGetsNoAnswerInTimeOpensAWindowOfItsOwn) {
    const QString connectionName = QStringLiteral("orlinde-silent-first-start");
    SilentFirstStart silent;
    // A connection of its own lets the fake own the name apart from this process's default session
    // connection.
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    ASSERT_TRUE(connection.registerObject(SingleInstance::objectPath(), &silent,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(connection.registerService(SingleInstance::serviceName()));
    TemporaryDirectory folder;
    {
        LaterStart later({}, folder.path());
        // The two seconds below count from the moment the call has arrived, not from the start of
        // the program, which may itself be slow.
        ASSERT_TRUE(waitUntil([&] { return silent.calls == 1; }));
        // An answer after two seconds comes too late: the later start has gone on to its own
        // window and does not end.
        processEventsFor(2s);
        connection.send(silent.lateReply());
        EXPECT_FALSE(later.endsWithin(2s));
    }
    // The name and the object are given back only after the block above has ended the later start.
    // A later test can then claim the name again.
    connection.unregisterService(SingleInstance::serviceName());
    connection.unregisterObject(SingleInstance::objectPath());
    QDBusConnection::disconnectFromBus(connectionName);
}

// The desktop's side: a notification service that records what it is asked to show, and a
// task manager that records the launcher-entry signals.
class FakeDesktop : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    struct LauncherUpdate {
        QString application;
        double progress = 0;
        bool visible = false;
    };

    // The steps are chained, so registered_ is true only when the object, the service name and the
    // signal are all in place. The empty service and path in connect() accept the Update signal
    // from whichever sender and object it comes.
    FakeDesktop()
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
        registered_ = connection_.registerObject(DesktopNotifications::objectPath(), this,
                                                 QDBusConnection::ExportAllSlots) &&
                      connection_.registerService(DesktopNotifications::serviceName()) &&
                      connection_.connect(QString(), QString(), LauncherProgress::interfaceName(),
                                          QStringLiteral("Update"), this,
                                          SLOT(launcherUpdate(QString, QVariantMap)));
    }
    // Frees the service name and the connection name, so that the next FakeDesktop in this process
    // can take both.
    ~FakeDesktop() override {
        connection_.unregisterService(DesktopNotifications::serviceName());
        connection_.unregisterObject(DesktopNotifications::objectPath());
        QDBusConnection::disconnectFromBus(connectionName);
    }

    bool registered() const { return registered_; }
    std::vector<Notification> notifications;
    std::vector<LauncherUpdate> launcherUpdates;

public Q_SLOTS:
    // The parameters follow the Notify method of the desktop notification standard; a different
    // list would not match the caller's signature. The id returned is the new count, so the first
    // notification gets 1 and 0 is never given out.
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout) {
        static_cast<void>(replacesId);
        static_cast<void>(actions);
        static_cast<void>(timeout);
        notifications.push_back({appName, icon, summary, body, hints});
        return static_cast<uint>(notifications.size());
    }
    // A property the signal leaves out reads as 0 or false, so an update without progress-visible
    // counts as a hidden bar.
    void launcherUpdate(const QString& application, const QVariantMap& properties) {
        launcherUpdates.push_back({application,
                                   properties.value(QStringLiteral("progress")).toDouble(),
                                   properties.value(QStringLiteral("progress-visible")).toBool()});
    }

private:
    static inline const QString connectionName = QStringLiteral("orlinde-fake-desktop");
    QDBusConnection connection_;
    bool registered_ = false;
};

// Files for a batch: three that hash and a pipe that cannot be read as a file.
struct BatchFiles {
    TemporaryDirectory folder;
    std::vector<std::filesystem::path> paths;
    BatchFiles() {
        for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
            writeFile(folder / name, name);
            paths.push_back(folder / name);
        }
        // The pipe is an entry in the folder like the others but no regular file, which makes it
        // the one failure in the batch.
        const std::filesystem::path pipe = folder / "pipe";
        ::mkfifo(pipe.c_str(), 0600);
        paths.push_back(pipe);
    }
};

// The job count is part of the condition because dropped files need not become jobs at once; "not
// processing" alone could hold before the batch has begun. A timeout here ends only this helper,
// and the calling test goes on.
void runBatch(AppViewModel& model, const BatchFiles& files) {
    model.filesMode().addDroppedFiles(files.paths);
    ASSERT_TRUE(waitUntil([&] {
        return model.filesMode().jobs().size() == files.paths.size() &&
               !model.filesMode().isScanningFolders() && !model.filesMode().isProcessing();
    }));
}

TEST_F(DesktopSession, ALongBatchThatEndsWhileTheWindowIsInactiveIsAnnounced) {
    FakeDesktop desktop;
    ASSERT_TRUE(desktop.registered());
    BatchFiles files;
    FakePanels panels;
    AppViewModel model(panels.platform());
    // A window that is never active and a threshold of 0 ms make each run count as long and
    // unwatched. The reporter is declared after the model it watches, so it is destroyed first.
    const RunReporter reporter(
        model, [] { return false; }, 0ms);
    runBatch(model, files);
    // The notification and the launcher signals travel over the bus and arrive after the run has
    // ended, so both are waited for. The last update must be the one that hides the bar.
    ASSERT_TRUE(waitUntil([&] {
        return !desktop.notifications.empty() && !desktop.launcherUpdates.empty() &&
               !desktop.launcherUpdates.back().visible;
    }));
    ASSERT_EQ(desktop.notifications.size(), 1u);
    const FakeDesktop::Notification& notice = desktop.notifications.front();
    EXPECT_EQ(notice.appName, QStringLiteral("Orlinde"));
    EXPECT_EQ(notice.icon, QStringLiteral("io.github.orlinde.Orlinde"));
    EXPECT_EQ(notice.summary, QStringLiteral("Checksums calculated"));
    // Three text files hash and the pipe fails.
    EXPECT_EQ(notice.body, QStringLiteral("3 files hashed, 1 failed"));
    EXPECT_EQ(notice.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("io.github.orlinde.Orlinde"));

    // The bar appears, never goes back while the run goes, and disappears at the end.
    const auto& updates = desktop.launcherUpdates;
    ASSERT_GE(updates.size(), 2u);
    EXPECT_TRUE(updates.front().visible);
    double last = 0;
    // Stops before the last update, which hides the bar and is checked on its own below. Equal
    // neighbours are allowed: progress may stand still but not fall.
    for (std::size_t i = 0; i + 1 < updates.size(); ++i) {
        EXPECT_EQ(updates[i].application,
                  QStringLiteral("application://io.github.orlinde.Orlinde.desktop"));
        EXPECT_TRUE(updates[i].visible);
        EXPECT_GE(updates[i].progress, last);
        last = updates[i].progress;
    }
    EXPECT_FALSE(updates.back().visible);
}

TEST_F(DesktopSession, AVerifiedListIsAnnouncedWithItsCounts) {
    FakeDesktop desktop;
    ASSERT_TRUE(desktop.registered());
    TemporaryDirectory folder;
    writeFile(folder / "abc.txt", "abc");
    writeFile(folder / "empty.txt", "");
    writeFile(folder / "changed.txt", "abd");
    // SHA-256 of "abc" and of nothing (FIPS 180-2 examples).
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    // abc.txt and empty.txt match their digests. changed.txt holds "abd" but is listed with the
    // digest of "abc", and gone.txt is listed but never written. That gives 2 matched, 1
    // mismatched and 1 not present.
    writeFile(folder / "SHA256SUMS", abc + "  abc.txt\n" + empty + "  empty.txt\n" + abc +
                                         "  changed.txt\n" + abc + "  gone.txt\n");
    FakePanels panels;
    AppViewModel model(panels.platform());
    const RunReporter reporter(
        model, [] { return false; }, 0ms);
    model.manifestMode().setRoot(folder.path());
    model.manifestMode().loadList(folder / "SHA256SUMS");
    // The list must be loaded before verify() has entries to check.
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
    model.manifestMode().verify();
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
    ASSERT_TRUE(waitUntil([&] { return !desktop.notifications.empty(); }));
    EXPECT_EQ(desktop.notifications.front().summary, QStringLiteral("Checksum list verified"));
    EXPECT_EQ(desktop.notifications.front().body,
              QStringLiteral("2 matched, 1 mismatched, 1 not present"));
}

struct QuietCase {
    const char* title;
    std::chrono::milliseconds threshold;
    bool windowActive;
};

TEST_F(DesktopSession, AShortRunOrAnActiveWindowGetsNoNotificationButStillTheBar) {
    // Each case lifts one condition for a notification and keeps the other: with 0 ms only the
    // active window can hold it back, with an hour only the short run can.
    const QuietCase cases[] = {
        {"the window is active", 0ms, true},
        {"the run was short", std::chrono::hours(1), false},
    };
    for (const QuietCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Desktop, model and reporter are new for each case, so nothing recorded in the first case
        // counts in the second.
        FakeDesktop desktop;
        ASSERT_TRUE(desktop.registered());
        BatchFiles files;
        FakePanels panels;
        AppViewModel model(panels.platform());
        const bool active = c.windowActive;
        const RunReporter reporter(
            model, [active] { return active; }, c.threshold);
        runBatch(model, files);
        ASSERT_TRUE(waitUntil([&] {
            return !desktop.launcherUpdates.empty() && !desktop.launcherUpdates.back().visible;
        }));
        // The hidden bar shows that the run is over; the extra 300 ms give an unwanted
        // notification time to arrive before the list is taken as empty.
        processEventsFor(300ms);
        EXPECT_TRUE(desktop.notifications.empty());
        EXPECT_TRUE(desktop.launcherUpdates.front().visible);
    }
}

TEST_F(DesktopSession, ACancelledRunGetsNoNotification) {
    FakeDesktop desktop;
    ASSERT_TRUE(desktop.registered());
    TemporaryDirectory folder;
    const std::filesystem::path big = folder / "big.bin";
    writeFile(big, "");
    // 4 << 30 is 4,294,967,296 bytes, more than a 32-bit int holds, so the shift is done in
    // uintmax_t. The file grows without its content being written, yet hashing it takes long
    // enough to be cancelled.
    std::filesystem::resize_file(big, std::uintmax_t{4} << 30);
    FakePanels panels;
    AppViewModel model(panels.platform());
    const RunReporter reporter(
        model, [] { return false; }, 0ms);
    model.filesMode().addDroppedFiles({big});
    ASSERT_TRUE(waitUntil([&] { return model.filesMode().isProcessing(); }));
    // Lets the run go on for a moment before the cancel.
    processEventsFor(100ms);
    model.filesMode().cancelProcessing();
    ASSERT_TRUE(waitUntil([&] { return !model.filesMode().isProcessing(); }));
    processEventsFor(300ms);
    EXPECT_TRUE(desktop.notifications.empty());
    // The bar did appear and was taken away again, so the cancel silences only the notification.
    ASSERT_FALSE(desktop.launcherUpdates.empty());
    EXPECT_FALSE(desktop.launcherUpdates.back().visible);
}

TEST_F(DesktopSession, WithNobodyListeningARunEndsAsAlways) {
    // No FakeDesktop here: nobody owns the notification service on this bus, and nobody records
    // the launcher signals.
    BatchFiles files;
    FakePanels panels;
    AppViewModel model(panels.platform());
    const RunReporter reporter(
        model, [] { return false; }, 0ms);
    runBatch(model, files);
    processEventsFor(300ms);
    // The pipe yields no result, so three of four files remain. The absent desktop must not reach
    // the user as an error message.
    EXPECT_EQ(model.filesMode().results().size(), 3u);
    EXPECT_FALSE(model.errorMessage().has_value());
}

}  // namespace
}  // namespace orlinde::test

// The tests need a QApplication before the first widget or event loop, so the program has its own
// main. GoogleTest goes first and takes its own options out of argv before Qt reads the rest.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    orlinde::applyOrlindeAppearance(application);
    return RUN_ALL_TESTS();
}

#include "DesktopSessionTest.moc"
