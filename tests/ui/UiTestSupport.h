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
#include "EventLoopWaiting.h"
#include "FakePanels.h"

namespace orlinde::test {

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

// Queues the files and starts the run at once: what a drop of files comes to, without the
// wait for its look at each location on a worker.
void queueAndStart(AppViewModel& model, const std::vector<std::filesystem::path>& files);

// A scratch folder with files of the given sizes, removed afterwards.
struct ScratchFiles {
    std::filesystem::path folder;
    explicit ScratchFiles(const std::vector<std::uintmax_t>& sizes, bool sparse = false);
    ~ScratchFiles();
    std::filesystem::path file(std::size_t index) const;
};

}  // namespace orlinde::test
