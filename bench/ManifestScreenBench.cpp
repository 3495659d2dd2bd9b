// The Manifest screen with a list of 1,000,000 SHA-256 entries, shown in a window as a user has
// it: the resident memory of the loaded list and after its verification ("MiB_resident", and
// what the list added, "MiB_added"), beside the Files queue's figure in UIBench; and the
// longest stall of the GUI thread while the list loads and while it verifies ("stall_ms"), and
// while it verifies again with "Problems only" on, measured as the longest gap between the
// ticks of a 2 ms timer. 100,000 of the files are
// there (64 bytes each, in 1,000 folders), the others are not, so that verdicts come as fast
// as the engine gives them. Runs under QT_QPA_PLATFORM=offscreen.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "AppViewModel.h"
#include "ContentView.h"
#include "FakePanels.h"
#include "ManifestModel.h"
#include "ScreenBenchSupport.h"
#include "Theme.h"

namespace {

using namespace orlinde;

constexpr int entryCount = 1'000'000;
constexpr int presentEvery = 10;

using bench::residentMiB;

// The tree and its list, made once: "photos/dNNN/IMG_NNNNNNN.jpg", every tenth one there.
struct ListedTree {
    std::filesystem::path root = std::filesystem::temp_directory_path() / "orlinde-manifest-bench";
    std::filesystem::path list = root / "SHA256SUMS";
    ListedTree() {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        const std::string bytes(64, 'x');
        // The SHA-256 of those 64 bytes, as sha256sum gives it.
        const std::string digest =
            "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c";
        std::ofstream out(list, std::ios::binary);
        char path[64];
        for (int i = 0; i < entryCount; ++i) {
            std::snprintf(path, sizeof path, "photos/d%03d/IMG_%07d.jpg", i % 1000, i);
            out << digest << "  " << path << '\n';
            if (i % presentEvery == 0) {
                std::filesystem::create_directories((root / path).parent_path());
                std::ofstream(root / path, std::ios::binary).write(bytes.data(), 64);
            }
        }
    }
    ~ListedTree() { std::filesystem::remove_all(root); }
};

const ListedTree& listedTree() {
    static const ListedTree made;
    return made;
}

struct Window {
    test::FakePanels panels;
    ContentView content{panels.platform()};
    Window() {
        content.model().setMode(AppMode::manifest);
        content.resize(1000, 680);
        content.show();
        QCoreApplication::processEvents();
    }
};

// Runs the event loop until `done`, with a 2 ms timer whose longest gap is the longest stall.
template <typename Done>
double longestStallMs(Done&& done) {
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(2);
    QElapsedTimer clock;
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        clock.restart();
    });
    clock.start();
    tick.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    tick.stop();
    return longest;
}

void millionEntryListLoadedAndVerified(benchmark::State& state) {
    const ListedTree& tree = listedTree();
    for (auto _ : state) {
        Window window;
        ManifestModel& manifest = window.content.model().manifestMode();
        const double before = residentMiB();
        QElapsedTimer elapsed;
        elapsed.start();
        manifest.loadList(tree.list);
        state.counters["load_stall_ms"] = longestStallMs([&] { return !manifest.isLoading(); });
        state.counters["load_s"] = static_cast<double>(elapsed.elapsed()) / 1000.0;
        window.content.repaint();
        state.counters["entries"] = static_cast<double>(manifest.entryCount());
        if (const auto& message = window.content.model().errorMessage()) {
            state.SkipWithError(message->toStdString().c_str());
            break;
        }
        state.counters["MiB_loaded"] = residentMiB() - before;

        elapsed.restart();
        manifest.verify();
        state.counters["verify_stall_ms"] = longestStallMs([&] { return !manifest.isVerifying(); });
        state.counters["verify_s"] = static_cast<double>(elapsed.elapsed()) / 1000.0;
        window.content.repaint();
        state.counters["matched"] = static_cast<double>(manifest.matchedCount());
        state.counters["not_present"] = static_cast<double>(manifest.notPresentCount());
        state.counters["MiB_added"] = residentMiB() - before;
        state.counters["MiB_resident"] = residentMiB();
        state.counters["MiB_before"] = before;

        // Again with "Problems only": the 900,000 rows that are not there leave and come back.
        QElapsedTimer filtering;
        filtering.start();
        manifest.setProblemsOnly(true);
        state.counters["filter_ms"] = static_cast<double>(filtering.nsecsElapsed()) / 1e6;
        manifest.verify();
        state.counters["filtered_verify_stall_ms"] =
            longestStallMs([&] { return !manifest.isVerifying(); });
        state.counters["MiB_resident_filtered"] = residentMiB();
    }
}
BENCHMARK(millionEntryListLoadedAndVerified)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return orlinde::bench::runScreenBenchmarks(argc, argv);
}
