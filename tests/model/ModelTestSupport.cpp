#include "ModelTestSupport.h"

#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

namespace orlinde::test {
namespace {

// Every model test runs with a QCoreApplication and no window.
class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "orlinde_model_tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QCoreApplication> application_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

template <typename T>
T takeFront(std::deque<T>& queue, T whenEmpty) {
    if (queue.empty()) {
        return whenEmpty;
    }
    T front = std::move(queue.front());
    queue.pop_front();
    return front;
}

}  // namespace

std::vector<std::filesystem::path> FakePanels::chooseFiles() {
    ++panelsShown;
    return takeFront(fileChoices, {});
}

std::optional<std::filesystem::path> FakePanels::chooseFile() {
    ++panelsShown;
    return takeFront(singleChoices, {});
}

std::optional<std::filesystem::path> FakePanels::chooseFolder() {
    ++panelsShown;
    return takeFront(folderChoices, {});
}

std::optional<std::filesystem::path> FakePanels::chooseSaveLocation(const QString& proposedName) {
    ++panelsShown;
    proposedNames.push_back(proposedName);
    return takeFront(saveChoices, {});
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void processEventsFor(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace orlinde::test
