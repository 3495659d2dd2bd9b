// Throughput of each engine and of the single-pass pipeline, on one 8 MiB buffer in memory
// (the size of one file read). Bytes per second appear in the "bytes_per_second" column.
// "pipeline-pieces" feeds the same buffer in pieces of one size, one engine after another
// and with the engines sharing each piece: where the two cross is the pipeline's threshold.
// The pipeline rows are timed by the wall clock, since helper threads do part of the work.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "HashAlgorithm.h"
#include "HashPipeline.h"
#include "engines/DigestEngine.h"
#include "engines/blake3/BLAKE3Hasher.h"
#include "engines/blake3/BLAKE3Variants.h"
#include "engines/crc32/CRC32.h"
#include "engines/md5/MD5.h"
#include "engines/openssl/OpenSSLDigest.h"
#include "engines/sha224/SHA224.h"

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
            ->UseRealTime()  // accelerated engines may hand work to helper threads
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

// Every CRC-32, SHA-224 and SHA-256 variant on its own, whichever the dispatcher would pick, on
// a small file's worth and on one read's worth, in wall-clock time since large updates may use
// helper threads; variants this CPU cannot run are reported as errors. SHA-256 and MD5 on OpenSSL's
// direct functions run beside our own, since which of them the catalog uses rests on these
// rows.
template <typename Variant>
using EngineMaker = std::unique_ptr<orlinde::DigestEngine> (*)(Variant);

template <typename Variant>
void variantThroughput(benchmark::State& state, EngineMaker<Variant> make, Variant variant,
                       std::size_t size) {
    if (!orlinde::variantRuns(variant)) {
        state.SkipWithError("this CPU or build lacks the instructions");
        return;
    }
    const orlinde::ByteView data(buffer().data(), size);
    for (auto _ : state) {
        const std::unique_ptr<orlinde::DigestEngine> engine = make(variant);
        engine->update(data);
        benchmark::DoNotOptimize(engine->finalizedHex());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

void openSSLThroughput(benchmark::State& state, const char* openSSLName, std::size_t size) {
    const orlinde::OpenSSLDigestType type(openSSLName);
    const orlinde::ByteView data(buffer().data(), size);
    for (auto _ : state) {
        const std::unique_ptr<orlinde::DigestEngine> engine = type.makeEngine();
        engine->update(data);
        benchmark::DoNotOptimize(engine->finalizedHex());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

void ownMD5Throughput(benchmark::State& state, std::size_t size) {
    const orlinde::ByteView data(buffer().data(), size);
    for (auto _ : state) {
        const std::unique_ptr<orlinde::DigestEngine> engine = orlinde::makeMD5DigestEngine();
        engine->update(data);
        benchmark::DoNotOptimize(engine->finalizedHex());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

constexpr std::pair<const char*, std::size_t> variantSizes[] = {{"4KiB", 4096},
                                                                {"8MiB", bufferSize}};

template <typename Variant>
void registerVariants(const char* algorithm, EngineMaker<Variant> make) {
    for (Variant variant : orlinde::allVariants<Variant>()) {
        for (const auto& [label, size] : variantSizes) {
            const std::string row = std::string("variant/") + algorithm + "/" +
                                    std::string(orlinde::variantName(variant)) + "/" + label;
            benchmark::RegisterBenchmark(row.c_str(), variantThroughput<Variant>, make, variant,
                                         size)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    }
}

const bool variantsRegistered = [] {
    registerVariants<orlinde::CRC32Variant>("CRC-32", &orlinde::makeCRC32DigestEngine);
    registerVariants<orlinde::SHA224Variant>("SHA-224", &orlinde::makeSHA224DigestEngine);
    registerVariants<orlinde::SHA224Variant>("SHA-256", &orlinde::makeSHA256DigestEngine);
    for (const auto& [label, size] : variantSizes) {
        benchmark::RegisterBenchmark(("variant/SHA-256/openssl/" + std::string(label)).c_str(),
                                     openSSLThroughput, "SHA256", size)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("variant/MD5/portable/" + std::string(label)).c_str(),
                                     ownMD5Throughput, size)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("variant/MD5/openssl/" + std::string(label)).c_str(),
                                     openSSLThroughput, "MD5", size)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    return true;
}();

// ---- BLAKE3 variants ----
// Each variant on the calling thread and threaded, first on the whole buffer in one update,
// then in updates of a given size (the argument, in KiB): where the threaded rows overtake the
// unthreaded ones is where large updates start to use helper threads. Wall-clock time, since
// helper threads do the work off the calling thread.

void blake3VariantThroughput(benchmark::State& state, orlinde::BLAKE3Variant variant,
                             bool threaded) {
    if (!orlinde::variantRuns(variant)) {
        state.SkipWithError("this processor cannot run this variant");
        return;
    }
    const auto& data = buffer();
    const std::size_t update =
        state.range(0) == 0 ? data.size() : static_cast<std::size_t>(state.range(0)) * 1024;
    std::string name;
    for (auto _ : state) {
        auto engine = orlinde::makeBLAKE3DigestEngine(variant, threaded);
        for (std::size_t done = 0; done < data.size(); done += update) {
            engine->update(
                orlinde::ByteView(data).subspan(done, std::min(update, data.size() - done)));
        }
        benchmark::DoNotOptimize(engine->finalizedHex());
        name = engine->implementationName();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
    state.SetLabel(name);
}

// One whole small input per engine, as hashing many small files does: most of the time goes
// to single-block compressions (the last chunk, the parents and the root), not to the kernels.
void blake3SmallInput(benchmark::State& state, orlinde::BLAKE3Variant variant) {
    if (!orlinde::variantRuns(variant)) {
        state.SkipWithError("this processor cannot run this variant");
        return;
    }
    const orlinde::ByteView input =
        orlinde::ByteView(buffer()).first(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto engine = orlinde::makeBLAKE3DigestEngine(variant, false);
        engine->update(input);
        benchmark::DoNotOptimize(engine->finalizedHex());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

const bool blake3VariantsRegistered = [] {
    for (orlinde::BLAKE3Variant variant : orlinde::allVariants<orlinde::BLAKE3Variant>()) {
        for (bool threaded : {false, true}) {
            const std::string name = "blake3/" + std::string(orlinde::variantName(variant)) +
                                     (threaded ? "/threaded" : "");
            benchmark::RegisterBenchmark(name.c_str(), blake3VariantThroughput, variant, threaded)
                ->Arg(0)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (orlinde::BLAKE3Variant variant : orlinde::allVariants<orlinde::BLAKE3Variant>()) {
        const std::string name = "blake3/small/" + std::string(orlinde::variantName(variant));
        benchmark::RegisterBenchmark(name.c_str(), blake3SmallInput, variant)
            ->Arg(64)
            ->Arg(1024)
            ->Arg(4 * 1024)
            ->Arg(16 * 1024)
            ->Unit(benchmark::kNanosecond);
    }
    const orlinde::BLAKE3Variant best = orlinde::selectedVariant<orlinde::BLAKE3Variant>();
    for (bool threaded : {false, true}) {
        const std::string name = "blake3/updates/" + std::string(orlinde::variantName(best)) +
                                 (threaded ? "/threaded" : "");
        benchmark::RegisterBenchmark(name.c_str(), blake3VariantThroughput, best, threaded)
            ->Arg(32)
            ->Arg(64)
            ->Arg(128)
            ->Arg(256)
            ->Arg(512)
            ->Arg(1024)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
