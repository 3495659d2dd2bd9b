#pragma once

#include <functional>

#include <QDesktopServices>
#include <QUrl>

#include "PlatformPanels.h"

class QWidget;

namespace orlinde {

// The desktop's own file dialogs (native or portal), the system clipboard, and the file
// manager reached over D-Bus.
class QtPlatformPanels final : public FilePanels, public Clipboard, public FileManager {
public:
    // Dialogs are shown over the parent window, if any.
    explicit QtPlatformPanels(QWidget* parent = nullptr) : parent_(parent) {}
    void setParentWindow(QWidget* parent) { parent_ = parent; }

    std::vector<std::filesystem::path> chooseFiles() override;
    std::optional<std::filesystem::path> chooseFile() override;
    std::optional<std::filesystem::path> chooseFolder(
        const std::filesystem::path& startFolder = {}) override;
    std::optional<std::filesystem::path> chooseSaveLocation(
        const QString& proposedName, const std::filesystem::path& startFolder) override;
    void setText(const QString& text) override;
    // org.freedesktop.FileManager1.ShowItems; without that service, opens the folder that
    // holds the file. False when neither works.
    bool reveal(const std::filesystem::path& file) override;

    PlatformPanels platform() { return {*this, *this, *this}; }

    // How a folder is opened when no file manager answers; the desktop's handler unless
    // replaced. Returns whether something opened it.
    using FolderOpener = std::function<bool(const QUrl&)>;
    void setFolderOpener(FolderOpener opener) { openFolder_ = std::move(opener); }

private:
    QWidget* parent_;
    FolderOpener openFolder_ = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
};

// A file:// address for a path of arbitrary bytes: each byte outside the unreserved set is
// percent-encoded, so names that are not UTF-8 survive.
QByteArray fileURIForPath(const std::filesystem::path& path);

}  // namespace orlinde
