// Throughput of each engine and of the single-pass pipeline, on one 8 MiB buffer in memory
// (the size of one file read). Bytes per second appear in the "bytes_per_second" column.
#include <cstdint>
#include <string>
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

const bool registered = [] {
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        benchmark::RegisterBenchmark(("engine/" + std::string(algorithm.rawValue())).c_str(),
                                     engineThroughput, algorithm)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("pipeline/recommended", pipelineThroughput,
                                 HashAlgorithm::recommended())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pipeline/compatibility", pipelineThroughput,
                                 HashAlgorithm::compatibility())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pipeline/all", pipelineThroughput, AlgorithmSet::all())
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
