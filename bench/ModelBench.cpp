// The Files mode of the model: adding 100,000 locations to the queue, and a batch run with
// SHA-256 over 20,000 files of 4 KiB, beside sha256sum over the same files in the same run.
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <QCoreApplication>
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
        AppViewModel model(panels.platform());
        model.addFiles(locations);
        benchmark::DoNotOptimize(model.jobs().size());
    }
}
BENCHMARK(addHundredThousandLocations)->Unit(benchmark::kMillisecond);

void batchOfSmallFiles(benchmark::State& state) {
    const auto& files = smallFiles();
    test::FakePanels panels;  // never asked: every panel would answer "cancelled"
    for (auto _ : state) {
        AppViewModel model(panels.platform());
        model.setSelectedAlgorithms({HashAlgorithm::sha256});
        model.addFiles(files.paths);
        model.startProcessing();
        while (model.isProcessing()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        benchmark::DoNotOptimize(model.results().size());
    }
    state.counters["files"] = static_cast<double>(files.paths.size());
}
BENCHMARK(batchOfSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
