#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include <QString>

#include "PlatformPanels.h"

namespace orlinde::test {

// Panels that answer from queues the test fills; an empty queue answers "cancelled".
struct FakePanels : FilePanels, Clipboard, FileManager {
    std::deque<std::vector<std::filesystem::path>> fileChoices;
    std::deque<std::optional<std::filesystem::path>> singleChoices;
    std::deque<std::optional<std::filesystem::path>> folderChoices;
    std::deque<std::optional<std::filesystem::path>> saveChoices;
    std::vector<QString> proposedNames;               // every save panel shown
    std::vector<std::filesystem::path> startFolders;  // the folder each save panel opened in
    std::vector<std::filesystem::path> folderStarts;  // the folder each folder panel opened in
    int panelsShown = 0;
    std::vector<QString> clipboardTexts;
    std::vector<std::filesystem::path> revealed;
    bool fileManagerAnswers = true;

    std::vector<std::filesystem::path> chooseFiles() override;
    std::optional<std::filesystem::path> chooseFile() override;
    std::optional<std::filesystem::path> chooseFolder(
        const std::filesystem::path& startFolder = {}) override;
    std::optional<std::filesystem::path> chooseSaveLocation(
        const QString& proposedName, const std::filesystem::path& startFolder) override;
    void setText(const QString& text) override { clipboardTexts.push_back(text); }
    bool reveal(const std::filesystem::path& file) override {
        revealed.push_back(file);
        return fileManagerAnswers;
    }

    PlatformPanels platform() { return {*this, *this, *this}; }
};

}  // namespace orlinde::test
