#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "ContentView.h"
#include "PlatformPanels.h"

namespace orlinde::test {

// Panels that answer from queues the test fills; an empty queue answers "cancelled".
struct FakePanels : FilePanels, Clipboard, FileManager {
    std::deque<std::vector<std::filesystem::path>> fileChoices;
    std::deque<std::optional<std::filesystem::path>> saveChoices;
    int panelsShown = 0;
    std::vector<QString> clipboardTexts;
    std::vector<std::filesystem::path> revealed;

    std::vector<std::filesystem::path> chooseFiles() override;
    std::optional<std::filesystem::path> chooseFile() override;
    std::optional<std::filesystem::path> chooseFolder() override;
    std::optional<std::filesystem::path> chooseSaveLocation(const QString& proposedName) override;
    void setText(const QString& text) override { clipboardTexts.push_back(text); }
    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }

    PlatformPanels platform() { return {*this, *this, *this}; }
};

// Runs the event loop until the condition holds; false when the time ran out.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
void processEventsFor(std::chrono::milliseconds duration);

// The window's content at its start size, shown offscreen, with fake panels.
struct ContentFixture {
    FakePanels panels;
    std::unique_ptr<ContentView> content;
    ContentFixture();
    ~ContentFixture();
    AppViewModel& model() const { return content->model(); }
    template <typename T>
    T* find(const QString& name) const {
        return content->findChild<T*>(name);
    }
};

// A scratch folder with files of the given sizes, removed afterwards.
struct ScratchFiles {
    std::filesystem::path folder;
    explicit ScratchFiles(const std::vector<std::uintmax_t>& sizes, bool sparse = false);
    ~ScratchFiles();
    std::filesystem::path file(std::size_t index) const;
};

}  // namespace orlinde::test
