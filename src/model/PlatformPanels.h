#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <QString>

// What the model asks of the desktop: file panels, the clipboard and the file manager. The
// desktop program provides Qt implementations; tests provide doubles.
namespace orlinde {

class FilePanels {
public:
    virtual ~FilePanels() = default;
    // Several files (no folders); empty when the user cancels.
    virtual std::vector<std::filesystem::path> chooseFiles() = 0;
    // One file (no folder), or nothing.
    virtual std::optional<std::filesystem::path> chooseFile() = 0;
    // One folder, or nothing; the panel opens in the start folder (the system's choice when
    // empty).
    virtual std::optional<std::filesystem::path> chooseFolder(
        const std::filesystem::path& startFolder = {}) = 0;
    // A destination to save to, proposing the file name and opening in the start folder
    // (the system's choice when empty); new folders may be made.
    virtual std::optional<std::filesystem::path> chooseSaveLocation(
        const QString& proposedName, const std::filesystem::path& startFolder) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
};

class FileManager {
public:
    virtual ~FileManager() = default;
    // Shows the file selected in the desktop's file manager; false when nothing could show it.
    virtual bool reveal(const std::filesystem::path& file) = 0;
};

struct PlatformPanels {
    FilePanels& files;
    Clipboard& clipboard;
    FileManager& fileManager;
};

}  // namespace orlinde
