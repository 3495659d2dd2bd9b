#include "UiTestSupport.h"

#include <fstream>
#include <string>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include "Theme.h"

namespace orlinde::test {

std::vector<std::filesystem::path> FakePanels::chooseFiles() {
    ++panelsShown;
    if (fileChoices.empty()) {
        return {};
    }
    auto front = fileChoices.front();
    fileChoices.pop_front();
    return front;
}

std::optional<std::filesystem::path> FakePanels::chooseFile() {
    ++panelsShown;
    return std::nullopt;
}

std::optional<std::filesystem::path> FakePanels::chooseFolder() {
    ++panelsShown;
    return std::nullopt;
}

std::optional<std::filesystem::path> FakePanels::chooseSaveLocation(const QString&) {
    ++panelsShown;
    if (saveChoices.empty()) {
        return std::nullopt;
    }
    auto front = saveChoices.front();
    saveChoices.pop_front();
    return front;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void processEventsFor(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ContentFixture::ContentFixture() : content(std::make_unique<ContentView>(panels.platform())) {
    content->resize(1000, 680);
    content->show();
    QCoreApplication::processEvents();
}

ContentFixture::~ContentFixture() {
    content.reset();
    // Deferred deletions of replaced screens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ScratchFiles::ScratchFiles(const std::vector<std::uintmax_t>& sizes, bool sparse)
    : folder(std::filesystem::temp_directory_path() /
             ("orlinde-ui-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString())) {
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::filesystem::path path = file(i);
        if (sparse) {
            std::ofstream(path, std::ios::binary).close();
            std::filesystem::resize_file(path, sizes[i]);
        } else {
            std::string bytes(sizes[i], '\0');
            for (std::size_t j = 0; j < bytes.size(); ++j) {
                bytes[j] = static_cast<char>(j % 251);
            }
            std::ofstream(path, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
}

ScratchFiles::~ScratchFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::filesystem::path ScratchFiles::file(std::size_t index) const {
    return folder / ("file-" + std::to_string(index) + ".bin");
}

}  // namespace orlinde::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();  // listing needs no display
    }
    QApplication application(argc, argv);
    orlinde::applyOrlindeAppearance(application);
    return RUN_ALL_TESTS();
}
