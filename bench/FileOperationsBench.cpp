// Whole-file operations on a 1 GiB file that sits in the page cache: hashing with one
// algorithm and with all eight, the read pass under each read schedule (which of serial and
// ahead wins for which engines, and what the automatic choice makes of it), and comparing two
// identical files. Peak resident memory of
// the process is reported as the counter "peak_rss_MiB": reading stays within one buffer.
// The cold/ rows read the file from the device instead: the page cache is emptied before each
// repetition (which takes root; they report an error otherwise), and cold/1GiB/read reads it
// as cat does, in 128 KiB reads, for the device's pace.
//
// The files are made once in ORLINDE_BENCH_DIR (default: the system's temporary folder) and
// removed at the end.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "HashPipeline.h"
#include "hashing/HashService.h"
#include "hashing/PieceReading.h"
#include "io/GuardedReading.h"

namespace {

using namespace orlinde;

constexpr std::int64_t fileSize = std::int64_t{1} << 30;

std::filesystem::path benchFolder() {
    const char* configured = std::getenv("ORLINDE_BENCH_DIR");
    return configured ? std::filesystem::path(configured) : std::filesystem::temp_directory_path();
}

struct BenchFiles {
    std::filesystem::path first = benchFolder() / "orlinde-bench-1gib-a";
    std::filesystem::path second = benchFolder() / "orlinde-bench-1gib-b";

    BenchFiles() {
        std::vector<char> block(8 << 20);
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>(i % 251);
        }
        for (const auto& path : {first, second}) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            for (std::int64_t written = 0; written < fileSize;
                 written += static_cast<std::int64_t>(block.size())) {
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
    }
    ~BenchFiles() {
        std::filesystem::remove(first);
        std::filesystem::remove(second);
    }
};

const BenchFiles& files() {
    static const BenchFiles made;
    return made;
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fileSize);
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}

void hashOneGiB(benchmark::State& state, AlgorithmSet algorithms) {
    const auto& path = files().first;
    HashService::hashFile(path, algorithms, {});  // warm the page cache
    for (auto _ : state) {
        benchmark::DoNotOptimize(HashService::hashFile(path, algorithms, {}));
    }
    finish(state);
}

void readOneGiB(benchmark::State& state, HashService::ReadSchedule schedule,
                AlgorithmSet algorithms) {
    const auto& path = files().first;
    HashService::hashFile(path, algorithms, {});
    for (auto _ : state) {
        OpenedFile opened = openRegularFileForReading(path);
        HashPipeline pipeline(algorithms);
        HashService::readInPieces(
            opened.handle, opened.snapshot.fileSize, schedule,
            [&](ByteView piece) { pipeline.update(piece); }, [](std::int64_t) {});
        benchmark::DoNotOptimize(pipeline.finalize());
    }
    finish(state);
}

// Every engine on a thread of its own through a ring of pieces, as hashing a large file with
// several algorithms does: against "readInPieces/1GiB/all/ahead" it shows what the engines
// lose by meeting at every piece.
void readOneGiBToEachEngine(benchmark::State& state, AlgorithmSet algorithms) {
    const auto& path = files().first;
    HashService::hashFile(path, algorithms, {});
    for (auto _ : state) {
        OpenedFile opened = openRegularFileForReading(path);
        HashPipeline pipeline(algorithms);
        pipeline.shareProcessorsSideBySide();
        HashService::readInPiecesToEach(
            opened.handle, opened.snapshot.fileSize, pipeline.engineCount(),
            [&](std::size_t engine, ByteView piece) { pipeline.updateEngine(engine, piece); },
            [](std::int64_t) {});
        benchmark::DoNotOptimize(pipeline.finish());
    }
    finish(state);
}

// Writes back and drops every clean page of the page cache; false without the right to.
bool emptyPageCache() {
    ::sync();
    std::ofstream control("/proc/sys/vm/drop_caches");
    control << "3\n" << std::flush;
    return static_cast<bool>(control);
}

// Runs pass once per iteration on a file that is not in memory.
template <typename Pass>
void fromTheDevice(benchmark::State& state, Pass&& pass) {
    const auto& path = files().first;
    for (auto _ : state) {
        state.PauseTiming();
        if (!emptyPageCache()) {
            state.SkipWithError("emptying the page cache takes root");
            break;
        }
        state.ResumeTiming();
        pass(path);
    }
    finish(state);
}

void hashOneGiBCold(benchmark::State& state, AlgorithmSet algorithms) {
    fromTheDevice(state, [&](const std::filesystem::path& path) {
        benchmark::DoNotOptimize(HashService::hashFile(path, algorithms, {}));
    });
}

void readOneGiBColdAsCatDoes(benchmark::State& state) {
    std::vector<char> buffer(128 * 1024);
    fromTheDevice(state, [&](const std::filesystem::path& path) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
        while (::read(descriptor, buffer.data(), buffer.size()) > 0) {
        }
        ::close(descriptor);
    });
}

void compareOneGiB(benchmark::State& state) {
    const auto& made = files();
    HashService::compareFiles(made.first, made.second, {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(HashService::compareFiles(made.first, made.second, {}));
    }
    finish(state);
}

const bool registered = [] {
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        benchmark::RegisterBenchmark(("hashFile/1GiB/" + std::string(algorithm.rawValue())).c_str(),
                                     hashOneGiB, AlgorithmSet{algorithm})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RegisterBenchmark("hashFile/1GiB/all", hashOneGiB, AlgorithmSet::all())
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    const std::pair<const char*, HashService::ReadSchedule> schedules[] = {
        {"serial", HashService::ReadSchedule::serial},
        {"ahead", HashService::ReadSchedule::ahead},
        {"automatic", HashService::ReadSchedule::automatic}};
    const std::pair<const char*, AlgorithmSet> sets[] = {{"CRC-32", {HashAlgorithm::crc32}},
                                                         {"BLAKE3", {HashAlgorithm::blake3}},
                                                         {"SHA-256", {HashAlgorithm::sha256}},
                                                         {"all", AlgorithmSet::all()}};
    for (const auto& [setName, algorithms] : sets) {
        for (const auto& [scheduleName, schedule] : schedules) {
            benchmark::RegisterBenchmark(
                ("readInPieces/1GiB/" + std::string(setName) + "/" + scheduleName).c_str(),
                readOneGiB, schedule, algorithms)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    const std::pair<const char*, AlgorithmSet> severalSets[] = {
        {"recommended", HashAlgorithm::recommended()}, {"all", AlgorithmSet::all()}};
    for (const auto& [setName, algorithms] : severalSets) {
        benchmark::RegisterBenchmark(("readInPiecesToEach/1GiB/" + std::string(setName)).c_str(),
                                     readOneGiBToEachEngine, algorithms)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RegisterBenchmark("cold/1GiB/read", readOneGiBColdAsCatDoes)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    const std::pair<const char*, AlgorithmSet> coldSets[] = {{"CRC-32", {HashAlgorithm::crc32}},
                                                             {"BLAKE3", {HashAlgorithm::blake3}}};
    for (const auto& [setName, algorithms] : coldSets) {
        benchmark::RegisterBenchmark(("cold/1GiB/hashFile/" + std::string(setName)).c_str(),
                                     hashOneGiBCold, algorithms)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark("compareFiles/1GiB/identical", compareOneGiB)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
