// "Show in File Manager" against a fake org.freedesktop.FileManager1 on a private session bus
// (CTest runs this program under dbus-run-session), and its fallback when nobody answers.
#include <filesystem>
#include <string>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDesktopServices>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include "platform/QtPlatformPanels.h"

namespace orlinde::test {
namespace {

const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

// Records what it was asked to show; answers with an error when told to.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FakeFileManager(bool failing) : failing_(failing) {}

    QList<QStringList> calls() const {
        QMutexLocker lock(&mutex_);
        return calls_;
    }

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        static_cast<void>(startupId);
        {
            QMutexLocker lock(&mutex_);
            calls_.append(uris);
        }
        if (failing_) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
        }
    }

private:
    const bool failing_;
    mutable QMutex mutex_;
    QList<QStringList> calls_;
};

// The fake on its own bus connection, served by its own thread: the call under test blocks
// the main thread until the answer comes, so the answer must not need that thread.
class FakeFileManagerService {
public:
    explicit FakeFileManagerService(bool failing = false)
        : manager_(failing),
          connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
        thread_.start();
        manager_.moveToThread(&thread_);
        registered_ =
            connection_.registerObject(objectPath, &manager_, QDBusConnection::ExportAllSlots) &&
            connection_.registerService(serviceName);
    }
    ~FakeFileManagerService() {
        connection_.unregisterService(serviceName);
        connection_.unregisterObject(objectPath);
        QDBusConnection::disconnectFromBus(connectionName);
        thread_.quit();
        thread_.wait();
    }
    FakeFileManagerService(const FakeFileManagerService&) = delete;
    FakeFileManagerService& operator=(const FakeFileManagerService&) = delete;

    bool registered() const { return registered_; }
    QList<QStringList> calls() const { return manager_.calls(); }

private:
    static inline const QString connectionName = QStringLiteral("orlinde-fake-file-manager");
    QThread thread_;
    FakeFileManager manager_;
    QDBusConnection connection_;
    bool registered_ = false;
};

// Takes the place of the desktop for file:// addresses while it lives.
class OpenedFolders : public QObject {
    Q_OBJECT

public:
    OpenedFolders() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFolders() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    Q_INVOKABLE void open(const QUrl& url) { urls.append(url.toEncoded()); }

    QList<QByteArray> urls;
};

struct RevealCase {
    std::string path;
    QByteArray fileURI;
    QByteArray folderURI;
};

// A space, a non-ASCII name in UTF-8 and a byte that is not UTF-8 at all; each is
// percent-encoded byte by byte, and "/" is kept.
const RevealCase revealCases[] = {
    {"/srv/orlinde/report.txt", "file:///srv/orlinde/report.txt", "file:///srv/orlinde"},
    {"/srv/two words/a b.txt", "file:///srv/two%20words/a%20b.txt", "file:///srv/two%20words"},
    {"/srv/caf\xC3\xA9/na\xC3\xAFve.txt", "file:///srv/caf%C3%A9/na%C3%AFve.txt",
     "file:///srv/caf%C3%A9"},
    {"/srv/raw\xFF/latin\xE9.bin", "file:///srv/raw%FF/latin%E9.bin", "file:///srv/raw%FF"},
    {"/srv/odd/100%#?.txt", "file:///srv/odd/100%25%23%3F.txt", "file:///srv/odd"},
};

class FileManagerReveal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "needs a session bus of its own: run it under dbus-run-session";
    }
};

TEST_F(FileManagerReveal, TheFileManagerIsAskedToShowTheFileByItsEncodedAddress) {
    FakeFileManagerService service;
    ASSERT_TRUE(service.registered());
    OpenedFolders opened;
    QtPlatformPanels panels;
    for (const RevealCase& c : revealCases) {
        EXPECT_TRUE(panels.reveal(std::filesystem::path(c.path))) << c.path;
    }
    const QList<QStringList> calls = service.calls();
    ASSERT_EQ(calls.size(), static_cast<qsizetype>(std::size(revealCases)));
    for (std::size_t i = 0; i < std::size(revealCases); ++i) {
        const QStringList& uris = calls[static_cast<qsizetype>(i)];
        ASSERT_EQ(uris.size(), 1) << revealCases[i].path;
        EXPECT_EQ(uris.front().toStdString(), revealCases[i].fileURI.toStdString())
            << revealCases[i].path;
    }
    // The file manager answered, so no folder was opened besides.
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST_F(FileManagerReveal, WithoutAFileManagerTheContainingFolderIsOpened) {
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName))
        << "a file manager is running on this bus";
    OpenedFolders opened;
    QtPlatformPanels panels;
    for (const RevealCase& c : revealCases) {
        EXPECT_TRUE(panels.reveal(std::filesystem::path(c.path))) << c.path;
    }
    ASSERT_EQ(opened.urls.size(), static_cast<qsizetype>(std::size(revealCases)));
    for (std::size_t i = 0; i < std::size(revealCases); ++i) {
        EXPECT_EQ(opened.urls[static_cast<qsizetype>(i)].toStdString(),
                  revealCases[i].folderURI.toStdString())
            << revealCases[i].path;
    }
}

TEST_F(FileManagerReveal, AFileManagerThatFailsFallsBackToTheFolder) {
    FakeFileManagerService service(true);
    ASSERT_TRUE(service.registered());
    OpenedFolders opened;
    QtPlatformPanels panels;
    EXPECT_TRUE(panels.reveal("/srv/two words/a b.txt"));
    EXPECT_EQ(service.calls().size(), 1);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.front().toStdString(), "file:///srv/two%20words");
}

TEST_F(FileManagerReveal, WhenNothingCanShowTheFileTheRevealSaysSo) {
    // No file manager, and nothing that opens folders either.
    FakeFileManagerService service(true);
    ASSERT_TRUE(service.registered());
    QtPlatformPanels panels;
    QList<QUrl> tried;
    panels.setFolderOpener([&](const QUrl& folder) {
        tried.append(folder);
        return false;
    });
    EXPECT_FALSE(panels.reveal("/srv/two words/a b.txt"));
    EXPECT_EQ(service.calls().size(), 1);
    ASSERT_EQ(tried.size(), 1);
    EXPECT_EQ(tried.front().toEncoded().toStdString(), "file:///srv/two%20words");
}

}  // namespace
}  // namespace orlinde::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

#include "FileManagerRevealTest.moc"
