// Walking a tree of 100,000 empty files (100 folders of 1,000) whose folders sit in the
// kernel's caches, beside `find DIR -type f | wc -l` on the same tree. The walk's peak
// resident memory is reported as "peak_rss_MiB": it holds one folder's names at a time.
//
// The tree is made once in ORLINDE_BENCH_DIR (default: the system's temporary folder) and
// removed at the end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "io/FolderWalk.h"

namespace {

using namespace orlinde;

constexpr int folderCount = 100;
constexpr int filesPerFolder = 1000;
constexpr std::int64_t fileCount = std::int64_t{folderCount} * filesPerFolder;

std::filesystem::path benchFolder() {
    const char* configured = std::getenv("ORLINDE_BENCH_DIR");
    return configured ? std::filesystem::path(configured) : std::filesystem::temp_directory_path();
}

struct BenchTree {
    std::filesystem::path root;

    BenchTree() {
        std::string pattern = (benchFolder() / "orlinde-bench-walk-XXXXXX").native();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed in " + benchFolder().native());
        }
        root = pattern;
        for (int folder = 0; folder < folderCount; ++folder) {
            const auto folderPath = root / ("folder-" + std::to_string(folder));
            std::filesystem::create_directory(folderPath);
            for (int file = 0; file < filesPerFolder; ++file) {
                const auto filePath = folderPath / ("file-" + std::to_string(file) + ".dat");
                const int descriptor =
                    ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (descriptor < 0) {
                    throw std::runtime_error("cannot create " + filePath.native());
                }
                ::close(descriptor);
            }
        }
    }
    ~BenchTree() { std::filesystem::remove_all(root); }
};

const BenchTree& tree() {
    static const BenchTree made;
    return made;
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void BM_FolderWalk(benchmark::State& state) {
    const auto& root = tree().root;
    for (auto _ : state) {
        std::int64_t paths = 0;
        const auto summary = FolderWalk::walk(root, [&paths](const FolderWalk::WalkedFile& file) {
            paths += static_cast<std::int64_t>(file.path.native().size());
            return true;
        });
        benchmark::DoNotOptimize(paths);
        if (summary.filesFound != fileCount) {
            state.SkipWithError("the walk did not find every file");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * fileCount);
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_FolderWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: a whole `find` process and its count, timed by the wall clock.
void BM_FindTypeF(benchmark::State& state) {
    const std::string command = "find '" + tree().root.native() + "' -type f | wc -l";
    for (auto _ : state) {
        FILE* output = ::popen(command.c_str(), "r");
        if (output == nullptr) {
            state.SkipWithError("popen failed");
            return;
        }
        long long counted = 0;
        const int scanned = std::fscanf(output, "%lld", &counted);
        if (::pclose(output) != 0 || scanned != 1 || counted != fileCount) {
            state.SkipWithError("find did not count every file");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * fileCount);
}
BENCHMARK(BM_FindTypeF)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
