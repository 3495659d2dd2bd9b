// Loading a checksum list of 1,000,000 lines — 100,000 entries among comments — with the
// time per load and the peak resident memory of the process ("peak_rss_MiB").
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "checklist/ChecksumListLoading.h"

namespace {

using namespace orlinde;

std::filesystem::path makeList() {
    const auto path = std::filesystem::temp_directory_path() / "orlinde-bench-list.sha256";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string digest(64, 'a');
    for (int line = 0; line < 1'000'000; ++line) {
        if (line % 10 == 0) {
            out << digest << "  folder/file-" << line << ".bin\n";
        } else {
            out << "# comment line " << line << '\n';
        }
    }
    return path;
}

void loadMillionLines(benchmark::State& state) {
    static const std::filesystem::path list = makeList();
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = ChecksumManifestService::load(list).entries.size();
        benchmark::DoNotOptimize(entries);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(list)));
}
BENCHMARK(loadMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
