// The Files screen with a full queue: the time from adding 100,000 files to the first painted
// frame, the time to paint one screenful while a batch run updates rows, a whole run with the
// screen shown, and the memory of 100,000 rows with their results. Runs under
// QT_QPA_PLATFORM=offscreen.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <benchmark/benchmark.h>

#include "AppViewModel.h"
#include "ContentView.h"
#include "FakePanels.h"
#include "FilesView.h"
#include "ScreenBenchSupport.h"
#include "Theme.h"

namespace {

using namespace orlinde;

constexpr int rowCount = 100'000;

using bench::residentMiB;

// 100,000 small files, made once. Their locations are made for each benchmark, as a file
// dialog hands over its list, and not held for the whole process: they would take a third of
// the memory measured.
struct TinyFiles {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "orlinde-ui-bench";
    TinyFiles() {
        std::filesystem::create_directories(folder);
        std::string bytes(64, 'x');
        for (int i = 0; i < rowCount; ++i) {
            bytes[0] = static_cast<char>(i);
            std::ofstream(file(i), std::ios::binary).write(bytes.data(), 64);
        }
    }
    ~TinyFiles() { std::filesystem::remove_all(folder); }
    std::filesystem::path file(int i) const {
        return folder / ("file-" + std::to_string(i) + ".bin");
    }
    std::vector<std::filesystem::path> paths() const {
        std::vector<std::filesystem::path> made;
        made.reserve(rowCount);
        for (int i = 0; i < rowCount; ++i) {
            made.push_back(file(i));
        }
        return made;
    }
};

const TinyFiles& tinyFiles() {
    static const TinyFiles made;
    return made;
}

struct Window {
    test::FakePanels panels;  // never asked: every panel would answer "cancelled"
    ContentView content{panels.platform()};
    Window() {
        content.resize(1000, 680);
        content.show();
        QCoreApplication::processEvents();
    }
    QListView* queue() const { return dynamic_cast<FilesView&>(*content.screen()).queueView(); }
};

// Queues the files and starts the run at once: a drop would stat them on a worker first.
void queueAndStart(AppViewModel& model, const std::vector<std::filesystem::path>& paths) {
    model.filesMode().addFiles(paths);
    model.filesMode().startProcessing();
}

// First, so that memory freed by the other benchmarks does not hide what the rows take.
// The locations are freed once queued, as the program frees a dialog's or a drop's list.
void memoryOfHundredThousandRowsWithResults(benchmark::State& state) {
    const TinyFiles& files = tinyFiles();
    for (auto _ : state) {
        Window window;
        AppViewModel& model = window.content.model();
        const double before = residentMiB();
        // As queueAndStart, with the queue's own share read before the run.
        model.filesMode().addFiles(files.paths());
        state.counters["MiB_queued"] = residentMiB() - before;
        model.filesMode().startProcessing();
        while (model.filesMode().isProcessing()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        window.content.repaint();
        state.counters["results"] = static_cast<double>(model.filesMode().results().size());
        state.counters["MiB_added"] = residentMiB() - before;
        state.counters["MiB_resident"] = residentMiB();
        state.counters["MiB_before"] = before;
    }
}
BENCHMARK(memoryOfHundredThousandRowsWithResults)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void addHundredThousandFilesToFirstFrame(benchmark::State& state) {
    const std::vector<std::filesystem::path> paths = tinyFiles().paths();
    Window window;
    for (auto _ : state) {
        window.content.model().filesMode().addFiles(paths);
        QCoreApplication::processEvents();  // layout and the first frame
        window.content.repaint();
        state.PauseTiming();
        window.content.model().filesMode().clearFiles();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = rowCount;
}
BENCHMARK(addHundredThousandFilesToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void paintScreenfulDuringBatchRun(benchmark::State& state) {
    const std::vector<std::filesystem::path> paths = tinyFiles().paths();
    Window window;
    AppViewModel& model = window.content.model();
    queueAndStart(model, paths);
    std::int64_t paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();  // the run's updates arrive
        if (!model.filesMode().isProcessing()) {
            model.filesMode().clearFiles();
            queueAndStart(model, paths);
        }
        state.ResumeTiming();
        window.queue()->viewport()->repaint();
        ++paints;
    }
    model.filesMode().cancelProcessing();
    state.counters["paints"] = static_cast<double>(paints);
}
BENCHMARK(paintScreenfulDuringBatchRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole run of 100,000 files with the screen shown, from Calculate until it has ended,
// painting a frame about every 16 ms; counters: the frames, and those that showed the first
// row ("frames_with_rows", all of them unless the run keeps the list from being laid out).
void batchRunOnScreen(benchmark::State& state) {
    const std::vector<std::filesystem::path> paths = tinyFiles().paths();
    Window window;
    AppViewModel& model = window.content.model();
    std::int64_t frames = 0;
    std::int64_t framesWithRows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model.filesMode().clearFiles();
        model.filesMode().addFiles(paths);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        model.filesMode().startProcessing();
        while (model.filesMode().isProcessing()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
            window.queue()->viewport()->repaint();
            ++frames;
            framesWithRows += window.queue()->indexAt(QPoint(4, 4)).isValid() ? 1 : 0;
        }
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frames_with_rows"] = static_cast<double>(framesWithRows);
}
BENCHMARK(batchRunOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return orlinde::bench::runScreenBenchmarks(argc, argv);
}
