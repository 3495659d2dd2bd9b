// Throughput of each engine and of the single-pass pipeline, on one 8 MiB buffer in memory
// (the size of one file read). Bytes per second appear in the "bytes_per_second" column.
// "pipeline-pieces" feeds the same buffer in pieces of one size, one engine after another
// and with the engines sharing each piece: where the two cross is the pipeline's threshold.
// The pipeline rows are timed by the wall clock, since helper threads do part of the work.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "HashAlgorithm.h"
#include "HashPipeline.h"
#include "engines/DigestEngine.h"

namespace {

using orlinde::AlgorithmSet;
using orlinde::HashAlgorithm;

constexpr std::size_t bufferSize = 8 * 1024 * 1024;

const std::vector<std::uint8_t>& buffer() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> data(bufferSize);
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<std::uint8_t>(i % 251);
        }
        return data;
    }();
    return bytes;
}

void engineThroughput(benchmark::State& state, HashAlgorithm algorithm) {
    const auto& data = buffer();
    for (auto _ : state) {
        auto engine = algorithm.makeEngine();
        engine->update(data);
        benchmark::DoNotOptimize(engine->finalizedHex());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
    state.SetLabel(algorithm.engineImplementation());
}

void pipelineThroughput(benchmark::State& state, AlgorithmSet algorithms) {
    const auto& data = buffer();
    for (auto _ : state) {
        orlinde::HashPipeline pipeline(algorithms);
        pipeline.update(data);
        benchmark::DoNotOptimize(pipeline.finalize());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
}

void pipelinePieces(benchmark::State& state, AlgorithmSet algorithms,
                    orlinde::HashPipeline::Schedule schedule) {
    const auto& data = buffer();
    const auto piece = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        orlinde::HashPipeline pipeline(algorithms, schedule);
        for (std::size_t offset = 0; offset < data.size(); offset += piece) {
            pipeline.update(
                orlinde::ByteView(data).subspan(offset, std::min(piece, data.size() - offset)));
        }
        benchmark::DoNotOptimize(pipeline.finalize());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
}

const bool registered = [] {
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        benchmark::RegisterBenchmark(("engine/" + std::string(algorithm.rawValue())).c_str(),
                                     engineThroughput, algorithm)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("pipeline/recommended", pipelineThroughput,
                                 HashAlgorithm::recommended())
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pipeline/compatibility", pipelineThroughput,
                                 HashAlgorithm::compatibility())
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pipeline/all", pipelineThroughput, AlgorithmSet::all())
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);

    using Schedule = orlinde::HashPipeline::Schedule;
    const std::pair<const char*, AlgorithmSet> sets[] = {
        {"recommended", HashAlgorithm::recommended()}, {"all", AlgorithmSet::all()}};
    const std::pair<const char*, Schedule> schedules[] = {{"serial", Schedule::serial},
                                                          {"parallel", Schedule::parallel}};
    for (const auto& [setName, set] : sets) {
        for (const auto& [scheduleName, schedule] : schedules) {
            benchmark::RegisterBenchmark(
                ("pipeline-pieces/" + std::string(setName) + "/" + scheduleName).c_str(),
                pipelinePieces, set, schedule)
                ->RangeMultiplier(4)
                ->Range(4 * 1024, 8 * 1024 * 1024)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
