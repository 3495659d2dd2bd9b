#include "HashPipeline.h"

#include "HashServiceError.h"
#include "engines/DigestEngine.h"

namespace orlinde {

HashPipeline::HashPipeline(AlgorithmSet algorithms) {
    if (algorithms.empty()) {
        throw HashServiceError(HashServiceError::Code::noAlgorithms);
    }
    for (HashAlgorithm algorithm : algorithms) {
        slots_[HashAlgorithm::Value(algorithm)] = algorithm.makeEngine();
    }
}

HashPipeline::~HashPipeline() = default;
HashPipeline::HashPipeline(HashPipeline&&) noexcept = default;
HashPipeline& HashPipeline::operator=(HashPipeline&&) noexcept = default;

void HashPipeline::update(ByteView bytes) {
    for (const auto& engine : slots_) {
        if (engine) {
            engine->update(bytes);
        }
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

}  // namespace orlinde
