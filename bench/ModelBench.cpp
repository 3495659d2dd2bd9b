// The Files mode of the model: adding 100,000 locations to the queue; walking and queueing a
// folder of 100,000 files through addFolders beside `find DIR -type f | wc -l`, with the
// longest stall of the GUI thread meanwhile; and a batch run with SHA-256 over 20,000 files of
// 4 KiB, beside sha256sum over the same files in the same run, and a later run over them
// unchanged.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "AppViewModel.h"
#include "FakePanels.h"

extern char** environ;

namespace {

using namespace orlinde;

struct SmallFiles {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "orlinde-bench-small";
    std::vector<std::filesystem::path> paths;

    SmallFiles() {
        std::filesystem::create_directories(folder);
        std::mt19937 random(7);
        std::string block(4096, '\0');
        for (int i = 0; i < 20'000; ++i) {
            for (char& byte : block) {
                byte = static_cast<char>(random());
            }
            paths.push_back(folder / ("f" + std::to_string(i)));
            std::ofstream(paths.back(), std::ios::binary)
                .write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    ~SmallFiles() { std::filesystem::remove_all(folder); }
};

const SmallFiles& smallFiles() {
    static const SmallFiles made;
    return made;
}

void addHundredThousandLocations(benchmark::State& state) {
    std::vector<std::filesystem::path> locations;
    for (int i = 0; i < 100'000; ++i) {
        locations.push_back("/data/folder/file-" + std::to_string(i) + ".bin");
    }
    test::FakePanels panels;  // never asked: every panel would answer "cancelled"
    for (auto _ : state) {
        // Only addFiles is timed, not the model's making and unmaking.
        state.PauseTiming();
        auto model = std::make_unique<AppViewModel>(panels.platform());
        state.ResumeTiming();
        model->filesMode().addFiles(locations);
        benchmark::DoNotOptimize(model->filesMode().jobs().size());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(addHundredThousandLocations)->Unit(benchmark::kMillisecond);

// 100,000 empty files in 100 folders, in memory where the system has a tmpfs.
struct FullFolder {
    static constexpr std::size_t fileCount = FilesModel::queueLimit;
    std::filesystem::path root;

    FullFolder() {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "orlinde-bench-folder-XXXXXX").native();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        root = pattern;
        for (std::size_t i = 0; i < fileCount; ++i) {
            const auto sub = root / ("d" + std::to_string(i / 1000));
            if (i % 1000 == 0) {
                std::filesystem::create_directory(sub);
            }
            const int descriptor = ::open((sub / std::to_string(i % 1000)).c_str(),
                                          O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (descriptor >= 0) {
                ::close(descriptor);
            }
        }
    }
    ~FullFolder() { std::filesystem::remove_all(root); }
};

const FullFolder& fullFolder() {
    static const FullFolder made;
    return made;
}

// From addFolders until the scan has ended and the jobs are in. Counters: the longest gap
// between the ticks of a 5 ms timer on the GUI thread meanwhile ("longest_gui_gap_ms"), and
// the time of the final append of the found files on the GUI thread ("final_append_ms").
void addFolderOfHundredThousandFiles(benchmark::State& state) {
    const auto& folder = fullFolder();
    test::FakePanels panels;  // never asked
    double longestGap = 0;
    double longestAppend = 0;
    for (auto _ : state) {
        AppViewModel model(panels.platform());
        QEventLoop loop;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        auto lastTick = std::chrono::steady_clock::now();
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            longestGap = std::max(
                longestGap, std::chrono::duration<double, std::milli>(now - lastTick).count());
            lastTick = now;
        });
        std::chrono::steady_clock::time_point scanEnded;
        QObject::connect(&model.filesMode(), &FilesModel::isScanningFoldersChanged, [&] {
            if (!model.filesMode().isScanningFolders()) {
                scanEnded = std::chrono::steady_clock::now();
                loop.quit();
            }
        });
        QObject::connect(&model.filesMode(), &FilesModel::jobsAppended, [&] {
            longestAppend =
                std::max(longestAppend, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - scanEnded)
                                            .count());
        });
        ticker.start();
        lastTick = std::chrono::steady_clock::now();
        model.filesMode().addFolders({folder.root});
        loop.exec();
        // One more tick, so that a stall at the very end is measured too.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (model.filesMode().jobs().size() != FullFolder::fileCount) {
            state.SkipWithError("not every file was queued");
            return;
        }
    }
    state.counters["longest_gui_gap_ms"] = longestGap;
    state.counters["final_append_ms"] = longestAppend;
}
BENCHMARK(addFolderOfHundredThousandFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: counting the same tree's files with find, a whole process and its pipe.
void findOfHundredThousandFiles(benchmark::State& state) {
    const std::string command = "find '" + fullFolder().root.native() + "' -type f | wc -l";
    for (auto _ : state) {
        FILE* output = ::popen(command.c_str(), "r");
        long long counted = 0;
        const bool read = output != nullptr && std::fscanf(output, "%lld", &counted) == 1;
        if (output == nullptr || ::pclose(output) != 0 || !read ||
            counted != static_cast<long long>(FullFolder::fileCount)) {
            state.SkipWithError("find did not count every file");
            return;
        }
    }
}
BENCHMARK(findOfHundredThousandFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void batchOfSmallFiles(benchmark::State& state) {
    const auto& files = smallFiles();
    test::FakePanels panels;  // never asked: every panel would answer "cancelled"
    for (auto _ : state) {
        AppViewModel model(panels.platform());
        model.filesMode().setSelectedAlgorithms({HashAlgorithm::sha256});
        model.filesMode().addFiles(files.paths);
        model.filesMode().startProcessing();
        while (model.filesMode().isProcessing()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        benchmark::DoNotOptimize(model.filesMode().results().size());
    }
    state.counters["files"] = static_cast<double>(files.paths.size());
}
BENCHMARK(batchOfSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same files hashed once, then Calculate again with nothing changed: the later run only
// looks whether each file is as its digests say.
void laterRunOfUnchangedSmallFiles(benchmark::State& state) {
    const auto& files = smallFiles();
    test::FakePanels panels;  // never asked
    AppViewModel model(panels.platform());
    FilesModel& queue = model.filesMode();
    queue.setSelectedAlgorithms({HashAlgorithm::sha256});
    queue.addFiles(files.paths);
    const auto run = [&queue] {
        queue.startProcessing();
        while (queue.isProcessing()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    run();
    for (auto _ : state) {
        run();
    }
    state.counters["files"] = static_cast<double>(queue.results().size());
}
BENCHMARK(laterRunOfUnchangedSmallFiles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void sha256sumOfSmallFiles(benchmark::State& state) {
    const auto& files = smallFiles();
    std::vector<std::string> arguments = {"sha256sum"};
    for (const auto& path : files.paths) {
        arguments.push_back(path.native());
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawnp(&child, "sha256sum", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("sha256sum is not installed");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(sha256sumOfSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
