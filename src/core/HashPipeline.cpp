/*
 * Feeds one byte stream to several digest engines and collects their results. The slots own the
 * engines by algorithm value; a dense array of plain pointers beside them serves the update paths,
 * while reading out walks the slots to pair each digest with its algorithm. Constructors fill the
 * slots first and then collect the pointers, and the slots stay as they are until the pipeline is
 * moved or destroyed.
 */
#include "HashPipeline.h"

#include <utility>

#include "HashServiceError.h"
#include "engines/DigestEngine.h"
#include "parallel/WorkSharing.h"

namespace orlinde {

HashPipeline::HashPipeline(AlgorithmSet algorithms, Schedule schedule) : schedule_(schedule) {
    if (algorithms.empty()) {
        throw HashServiceError(HashServiceError::Code::noAlgorithms);
    }
    for (HashAlgorithm algorithm : algorithms) {
        slots_[HashAlgorithm::Value(algorithm)] = algorithm.makeEngine();
    }
    collectActive();
}

HashPipeline::HashPipeline(Engines engines, Schedule schedule)
    : slots_(std::move(engines)), schedule_(schedule) {
    collectActive();
    if (activeCount_ == 0) {
        throw HashServiceError(HashServiceError::Code::noAlgorithms);
    }
}

// Defined here, where DigestEngine is a complete type, since destroying the slots deletes engines.
HashPipeline::~HashPipeline() = default;
// Moving the slots leaves the engines at their heap addresses, so the pointers copied along with
// active_ are right in the new pipeline.
HashPipeline::HashPipeline(HashPipeline&&) noexcept = default;
HashPipeline& HashPipeline::operator=(HashPipeline&&) noexcept = default;

void HashPipeline::collectActive() {
    for (const auto& engine : slots_) {
        if (engine) {
            active_[activeCount_++] = engine.get();
        }
    }
}

bool HashPipeline::sharesPiece(std::size_t size) const noexcept {
    if (activeCount_ < 2) {
        return false;
    }
    switch (schedule_) {
        case Schedule::serial:
            return false;
        case Schedule::parallel:
            return true;
        case Schedule::automatic:
            break;
    }
    // With three engines the threshold is 262144 / 2 = 131072 bytes.
    return size >= sharingThreshold(activeCount_) && parallelism() > 1;
}

void HashPipeline::update(ByteView bytes) {
    if (sharesPiece(bytes.size())) {
        // The engines only read the piece and each touches its own state: nothing to guard.
        runInParallel(activeCount_, [&](std::size_t index) { active_[index]->update(bytes); });
        return;
    }
    for (std::size_t index = 0; index < activeCount_; ++index) {
        active_[index]->update(bytes);
    }
}

// The index counts filled slots and is not an algorithm value: with SHA-256 and BLAKE3 selected, 0
// is SHA-256 and 1 is BLAKE3. It is not range-checked.
void HashPipeline::updateEngine(std::size_t index, ByteView bytes) {
    active_[index]->update(bytes);
}

void HashPipeline::shareProcessorsSideBySide() noexcept {
    if (activeCount_ < 2) {
        return;
    }
    // Three engines on eight processors get 8 - 3 + 1 = 6 threads each; on three processors or
    // fewer, one.
    const std::size_t threads = sideBySideThreads(activeCount_, parallelism());
    for (std::size_t index = 0; index < activeCount_; ++index) {
        active_[index]->limitThreads(threads);
    }
}

DigestMap HashPipeline::finalize() const {
    DigestMap digests;
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        if (const auto& engine = slots_[HashAlgorithm::Value(algorithm)]) {
            digests.emplace(algorithm, engine->finalizedHex());
        }
    }
    return digests;
}

DigestMap HashPipeline::finish() {
    DigestMap digests;
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        if (const auto& engine = slots_[HashAlgorithm::Value(algorithm)]) {
            digests.emplace(algorithm, engine->finishedHex());
        }
    }
    return digests;
}

}  // namespace orlinde
