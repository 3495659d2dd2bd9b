/*
 * Shared support for the UI tests: it builds and tears down the shown content, starts file runs,
 * makes scratch files on disk, and holds the main() that sets up the application before any test
 * creates a widget.
 */
#include "UiTestSupport.h"

#include <fstream>
#include <string>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "Theme.h"

namespace orlinde::test {

ContentFixture::ContentFixture() : content(std::make_unique<ContentView>(panels.platform())) {
    content->resize(1000, 680);
    content->show();
    QCoreApplication::processEvents();
}

ContentFixture::~ContentFixture() {
    // Reset here and not left to the member's own destruction, which would come after this body:
    // deletions posted while the content goes down are then still carried out below.
    content.reset();
    // Deferred deletions of replaced screens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void queueAndStart(AppViewModel& model, const std::vector<std::filesystem::path>& files) {
    model.filesMode().addFiles(files);
    model.filesMode().startProcessing();
}

// The random UUID gives each instance its own folder, so tests running at the same time do not
// collide.
ScratchFiles::ScratchFiles(const std::vector<std::uintmax_t>& sizes, bool sparse)
    : folder(std::filesystem::temp_directory_path() /
             ("orlinde-ui-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString())) {
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::filesystem::path path = file(i);
        if (sparse) {
            // Creates an empty file and then extends it. Where the file system supports sparse
            // files, even a huge size takes almost no disk space or time.
            std::ofstream(path, std::ios::binary).close();
            std::filesystem::resize_file(path, sizes[i]);
        } else {
            std::string bytes(sizes[i], '\0');
            for (std::size_t j = 0; j < bytes.size(); ++j) {
                // The content is the same on every run: bytes count from 0 to 250 and start over,
                // so byte 251 is 0 again.
                bytes[j] = static_cast<char>(j % 251);
            }
            std::ofstream(path, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
}

ScratchFiles::~ScratchFiles() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder, ignored);
}

// Only builds the name from the index, so file(0) ends in file-0.bin whether or not such a file
// was made.
std::filesystem::path ScratchFiles::file(std::size_t index) const {
    return folder / ("file-" + std::to_string(index) + ".bin");
}

}  // namespace orlinde::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has to run first, as it is what parses the flag read here.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();  // listing needs no display
    }
    // Widgets need a QApplication, so it is created before the tests run and lives until they are
    // done.
    QApplication application(argc, argv);
    orlinde::applyOrlindeAppearance(application);
    return RUN_ALL_TESTS();
}
