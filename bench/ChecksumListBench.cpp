// Loading a checksum list of 1,000,000 lines — 100,000 entries among comments — with the
// time per load and the peak resident memory of the process ("peak_rss_MiB"); packing a list of
// 1,000,000 MD5 entries of short paths as check holds it, with the bytes it holds per entry
// ("bytes_per_entry"), grouping included; and verifying a
// list of 20,000 files of 4 KiB whose paths are eight components deep, where the cost is in
// resolving, opening and proving each file rather than in hashing it: one file after another
// (jobs 1) and as many at once as the device and the page cache allow (jobs 0).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "HashPipeline.h"
#include "checksumlist/ChecksumListLoading.h"
#include "checksumlist/CompactChecksumList.h"
#include "checksumlist/ListVerification.h"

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
        entries = ChecksumListService::load(list).entries.size();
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

std::filesystem::path makeLongList() {
    const auto path = std::filesystem::temp_directory_path() / "orlinde-bench-long-list.md5";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string digest = "d41d8cd98f00b204e9800998ecf8427e";
    char line[64];
    for (int index = 0; index < 1'000'000; ++index) {
        std::snprintf(line, sizeof line, "%s  d%03d/f%07d\n", digest.c_str(), index % 1000, index);
        out << line;
    }
    return path;
}

void packMillionEntries(benchmark::State& state) {
    static const std::filesystem::path list = makeLongList();
    std::size_t entries = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        ChecksumListService::CompactChecksumList packed;
        ChecksumListService::loadEach(list,
                                      [&](ChecksumListEntry&& entry) { packed.append(entry); });
        packed.finish();
        entries = packed.entryCount();
        bytes = packed.bytesHeld();
        benchmark::DoNotOptimize(entries);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["bytes_per_entry"] = static_cast<double>(bytes) / static_cast<double>(entries);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(packMillionEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

// A tree of files a hundred to a folder, at usr/share/doc/pkg-NNN/examples/data/set/file-NNNN,
// with the MD5 entries that match them; removed when the benchmark ends.
struct DeepTree {
    static constexpr int fileCount = 20'000;
    std::filesystem::path root = std::filesystem::temp_directory_path() / "orlinde-bench-deep-tree";
    std::vector<ChecksumListEntry> entries;

    DeepTree() {
        std::filesystem::remove_all(root);
        std::mt19937_64 random(7);
        std::string content(4096, '\0');
        for (int index = 0; index < fileCount; ++index) {
            char relative[64];
            std::snprintf(relative, sizeof relative,
                          "usr/share/doc/pkg-%03d/examples/data/set/file-%04d", index / 100,
                          index % 100);
            const std::filesystem::path file = root / relative;
            if (index % 100 == 0) {
                std::filesystem::create_directories(file.parent_path());
            }
            for (char& byte : content) {
                byte = static_cast<char>(random());
            }
            std::ofstream(file, std::ios::binary) << content;
            HashPipeline pipeline({HashAlgorithm::md5});
            pipeline.update(
                {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
            entries.push_back({index + 1, std::string(relative), HashAlgorithm::md5,
                               pipeline.finalize().at(HashAlgorithm::md5)});
        }
    }
    ~DeepTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

void verifyDeepList(benchmark::State& state) {
    static const DeepTree tree;
    std::int64_t matched = 0;
    ChecksumListService::ListVerificationObserver observer;
    observer.groupFinished = [&](const ChecksumListService::ListGroupResult& group) {
        matched += group.matched;
    };
    const ChecksumListService::VerificationOptions options{
        static_cast<std::size_t>(state.range(0))};
    for (auto _ : state) {
        matched = 0;
        ChecksumListService::verifyEntries(tree.entries, tree.root, observer, {}, options);
    }
    if (matched != DeepTree::fileCount) {
        state.SkipWithError("not every file matched");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * DeepTree::fileCount);
    state.counters["files"] = DeepTree::fileCount;
}
BENCHMARK(verifyDeepList)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
