/*
 * Connects Qt's file dialogs, the clipboard and a D-Bus call to the file manager with code that
 * works in std::filesystem paths. Paths cross between QString and native bytes through QFile's
 * encodeName() and decodeName(). The dialogs report cancelling as an empty list or no value, and
 * reveal() falls back on the replaceable folder opener when the D-Bus call fails.
 */
#include "platform/QtPlatformPanels.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStringList>
#include <QUrl>

namespace orlinde {
namespace {

std::filesystem::path pathOf(const QString& localFile) {
    return std::filesystem::path(QFile::encodeName(localFile).toStdString());
}

// Only local files have a path here; for a remote address chosen in a dialog there is no value,
// just as after cancelling.
std::optional<std::filesystem::path> pathOf(const QUrl& url) {
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    return pathOf(url.toLocalFile());
}

}  // namespace

QByteArray fileURIForPath(const std::filesystem::path& path) {
    const QByteArray bytes = QByteArray::fromStdString(path.native());
    return QByteArrayLiteral("file://") + bytes.toPercentEncoding("/");
}

std::vector<std::filesystem::path> QtPlatformPanels::chooseFiles() {
    std::vector<std::filesystem::path> chosen;
    for (const QUrl& url : QFileDialog::getOpenFileUrls(parent_)) {
        // Addresses without a local path are left out, so the list can be shorter than the
        // selection.
        if (auto path = pathOf(url)) {
            chosen.push_back(std::move(*path));
        }
    }
    return chosen;
}

std::optional<std::filesystem::path> QtPlatformPanels::chooseFile() {
    const QUrl url = QFileDialog::getOpenFileUrl(parent_);
    return url.isEmpty() ? std::nullopt : pathOf(url);
}

std::optional<std::filesystem::path> QtPlatformPanels::chooseFolder(
    const std::filesystem::path& startFolder) {
    const QUrl start = startFolder.empty() ? QUrl()
                                           : QUrl::fromLocalFile(QFile::decodeName(
                                                 QByteArray::fromStdString(startFolder.native())));
    const QUrl url = QFileDialog::getExistingDirectoryUrl(parent_, QString(), start);
    return url.isEmpty() ? std::nullopt : pathOf(url);
}

std::optional<std::filesystem::path> QtPlatformPanels::chooseSaveLocation(
    const QString& proposedName, const std::filesystem::path& startFolder) {
    // A file name after the folder opens the dialog in that folder with the name proposed.
    const QString start =
        startFolder.empty()
            ? proposedName
            : QFile::decodeName(QByteArray::fromStdString(
                  (startFolder / QFile::encodeName(proposedName).toStdString()).native()));
    const QString chosen = QFileDialog::getSaveFileName(parent_, QString(), start);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return pathOf(chosen);
}

void QtPlatformPanels::setText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

bool QtPlatformPanels::reveal(const std::filesystem::path& file) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The URI is pure ASCII after percent-encoding, so reading it as Latin-1 loses nothing.
    call << QStringList{QString::fromLatin1(fileURIForPath(file))} << QString();
    // This blocks the calling thread for up to 5 seconds. An error, a timeout or a missing bus
    // comes back as a message of another type, which leads to the fallback below.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    return openFolder_(QUrl::fromEncoded(fileURIForPath(file.parent_path())));
}

}  // namespace orlinde
