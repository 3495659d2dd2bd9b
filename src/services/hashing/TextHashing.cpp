/*
 * Hashes a text already in memory by feeding its bytes to a pipeline in slices of at most
 * textSliceSize, so that a stop request is noticed between slices rather than after the whole
 * text. The pipeline is started first, updated in text order and finalized once.
 */
#include <algorithm>
#include <cstdint>

#include "Cancellation.h"
#include "HashPipeline.h"
#include "HashServiceError.h"
#include "hashing/HashService.h"

namespace orlinde::HashService {
namespace {

// Cancellation is tested before the algorithm set, so a cancelled call never reports an
// error.
HashPipeline startPipeline(AlgorithmSet algorithms, const std::stop_token& stopToken) {
    throwIfCancelled(stopToken);
    if (algorithms.empty()) {
        throw HashServiceError(HashServiceError::Code::noAlgorithms);
    }
    return HashPipeline(algorithms);
}

}  // namespace

TextHashComputation hashTextCancellableWithByteCount(std::string_view utf8, AlgorithmSet algorithms,
                                                     std::stop_token stopToken) {
    HashPipeline pipeline = startPipeline(algorithms, stopToken);
    TextHashComputation computation;
    computation.utf8ByteCount = static_cast<std::int64_t>(utf8.size());
    const ByteView bytes(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
    for (std::size_t offset = 0; offset < bytes.size();) {
        throwIfCancelled(stopToken);
        const std::size_t count = std::min(bytes.size() - offset, textSliceSize);
        pipeline.update(bytes.subspan(offset, count));
        offset += count;
    }
    // Catches a stop that arrives during the last slice. An empty text skips the loop, so it comes
    // straight here and is finalized without an update.
    throwIfCancelled(stopToken);
    computation.hashes = pipeline.finalize();
    return computation;
}

}  // namespace orlinde::HashService
