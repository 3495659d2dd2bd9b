#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ByteView.h"
#include "HashAlgorithm.h"

namespace orlinde {

class DigestEngine;

// Computes several digests of one byte stream in a single pass: every piece is handed, in
// place, to one engine per selected algorithm. Large pieces are consumed by all engines at
// the same time on the shared work-sharing pool, so a pass costs about as much as its
// slowest engine. Belongs to one task at a time.
class HashPipeline {
public:
    enum class Schedule {
        // In parallel when there are several engines, several processors and a piece of at
        // least sharingThreshold bytes; one engine after another otherwise.
        automatic,
        // Always one engine after another, on the calling thread.
        serial,
        // In parallel whenever there are several engines, whatever the piece's size.
        parallel,
    };

    // Sharing a piece pays once the time the engines beyond the first would have added
    // outweighs waking helper threads: from about 256 KiB with two engines and from about
    // 32 KiB with eight (bench/EngineThroughputBench.cpp, "pipeline-pieces").
    static constexpr std::size_t sharingThreshold(std::size_t engineCount) noexcept {
        return engineCount < 2 ? SIZE_MAX : 256 * 1024 / (engineCount - 1);
    }

    // Slot i holds the engine of the algorithm with value i, or nothing.
    using Engines = std::array<std::unique_ptr<DigestEngine>, HashAlgorithm::caseCount>;

    // Throws HashServiceError(noAlgorithms) for an empty set, and what makeEngine() throws;
    // nothing stays allocated after a failure.
    explicit HashPipeline(AlgorithmSet algorithms, Schedule schedule = Schedule::automatic);
    // Engines made elsewhere, for example wrapped ones. Throws HashServiceError(noAlgorithms)
    // when every slot is empty.
    HashPipeline(Engines engines, Schedule schedule);
    ~HashPipeline();

    HashPipeline(HashPipeline&&) noexcept;
    HashPipeline& operator=(HashPipeline&&) noexcept;

    // Every engine sees exactly these bytes. An exception from an engine reaches the caller
    // once every engine has finished with the piece; the pipeline is then of no further use.
    void update(ByteView bytes);

    // For a caller that drives each engine on a thread of its own, so that each goes through
    // the stream at its own pace: engine i (0 <= i < engineCount()) sees exactly the bytes
    // given to updateEngine(i, ...), and different engines may be updated at the same time.
    std::size_t engineCount() const noexcept { return activeCount_; }
    void updateEngine(std::size_t index, ByteView bytes);
    // Engine i itself, for a reader that drives it directly (DigestEngine::startRange).
    DigestEngine& engine(std::size_t index) noexcept { return *active_[index]; }
    // Before such a pass: an engine that spreads its updates over helper threads keeps to
    // sideBySideThreads of them, so that it does not crowd the threads of the others.
    void shareProcessorsSideBySide() noexcept;
    // The threads such an engine may use beside engineCount - 1 others, each on a thread of
    // its own, on that many processors: those the others leave, its own among them.
    static constexpr std::size_t sideBySideThreads(std::size_t engineCount,
                                                   std::size_t processors) noexcept {
        return processors > engineCount ? processors - engineCount + 1 : 1;
    }

    // One digest per selected algorithm. Each engine is read out on a copy of its state, so
    // the pipeline could be fed further afterwards.
    DigestMap finalize() const;
    // The same digests from a pipeline that is done with: engines may finish on their own
    // state instead of a copy, so it must be neither fed nor read again afterwards.
    DigestMap finish();

private:
    void collectActive();
    bool sharesPiece(std::size_t size) const noexcept;

    // One slot per algorithm, in declaration order; filled exactly for the selected ones.
    Engines slots_;
    // The filled slots' engines, in declaration order, so an update skips no empty slot.
    std::array<DigestEngine*, HashAlgorithm::caseCount> active_{};
    std::size_t activeCount_ = 0;
    Schedule schedule_;
};

}  // namespace orlinde
