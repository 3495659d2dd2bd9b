/*
 * Hashes a stream with all the chosen algorithms in one pass: each slice goes through one pipeline
 * and is counted, and the digests are taken only once reading has ended without cancellation or a
 * read error.
 */
#include "hashing/StreamHashing.h"

#include <cerrno>
#include <memory>

#include "Cancellation.h"
#include "HashPipeline.h"
#include "HashServiceError.h"
#include "io/SystemError.h"

namespace orlinde::HashService {

TextHashComputation hashStreamCancellableWithByteCount(std::istream& input, AlgorithmSet algorithms,
                                                       std::stop_token stopToken) {
    throwIfCancelled(stopToken);
    if (algorithms.empty()) {
        throw HashServiceError(HashServiceError::Code::noAlgorithms);
    }
    HashPipeline pipeline(algorithms);
    TextHashComputation computation;
    const auto slice = std::make_unique<std::uint8_t[]>(textSliceSize);
    while (input) {
        throwIfCancelled(stopToken);
        input.read(reinterpret_cast<char*>(slice.get()),
                   static_cast<std::streamsize>(textSliceSize));
        // A short final read sets failbit along with eofbit yet still delivers bytes, so the count
        // decides, not the stream state.
        const auto count = static_cast<std::size_t>(input.gcount());
        if (count > 0) {
            pipeline.update(ByteView(slice.get(), count));
            computation.utf8ByteCount += static_cast<std::int64_t>(count);
        }
    }
    throwIfCancelled(stopToken);
    // A normal end sets failbit too; only badbit marks a read error.
    if (input.bad()) {
        throw SystemError(EIO);
    }
    computation.hashes = pipeline.finalize();
    return computation;
}

}  // namespace orlinde::HashService
