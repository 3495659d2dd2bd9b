#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>

#include "Cancellation.h"
#include "HashPipeline.h"
#include "HashServiceError.h"
#include "hashing/HashService.h"
#include "hashing/ProgressThrottle.h"
#include "hashing/ReadAhead.h"
#include "hashing/ReadBuffer.h"
#include "io/GuardedReading.h"

namespace orlinde::HashService {

OpenFileDigests hashOpenFile(const FileHandle& handle, const FileSnapshot& initial,
                             AlgorithmSet algorithms, const ProgressCallback& progress,
                             const std::stop_token& stopToken, const ChunkObserver& afterChunk,
                             const PathStillNamesFile& stillNamed) {
    HashPipeline pipeline(algorithms);

    const std::int64_t size = initial.fileSize;
    adviseSequentialReading(handle, size);
    ProgressThrottle throttle(size);
    const auto start = std::chrono::steady_clock::now();

    // One buffer per call, no larger than the file needs. A small file is read into one on
    // the stack, page-aligned alike: the aligned allocation would cost more than its read.
    const std::size_t bufferSize =
        static_cast<std::size_t>(std::clamp<std::int64_t>(size, 1, fileChunkSize));
    alignas(smallFileBufferAlignment) std::array<std::uint8_t, smallFileBufferSize> onStack;
    std::optional<ReadBuffer> allocated;
    if (bufferSize > onStack.size()) {
        allocated.emplace(bufferSize);
    }
    const std::span<std::uint8_t> buffer =
        allocated ? allocated->first(bufferSize) : std::span<std::uint8_t>(onStack);
    std::int64_t read = 0;
    while (read < size) {
        throwIfCancelled(stopToken);
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(size - read, static_cast<std::int64_t>(bufferSize)));
        const std::size_t got = handle.read(buffer.first(want));
        if (got == 0) {
            throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
        }
        pipeline.update({buffer.data(), got});
        read += static_cast<std::int64_t>(got);
        throttle.advance(read, progress);
        if (afterChunk) {
            afterChunk(read);
        }
    }
    throwIfCancelled(stopToken);
    if (read != size) {
        throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
    }
    // Finalising reads nothing from the file, so one snapshot after it proves the descriptor
    // unchanged from the open until the digests were final: growth, truncation and writes.
    DigestMap hashes = pipeline.finish();
    if (fileSnapshot(handle) != initial) {
        throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
    }
    if (stillNamed) {
        stillNamed();
    }
    const std::chrono::duration<double> duration = std::chrono::steady_clock::now() - start;
    return {std::move(hashes), duration.count()};
}

FileHashResult hashFile(const std::filesystem::path& location, const QUuid& resultID,
                        AlgorithmSet algorithms, const ProgressCallback& progress,
                        std::stop_token stopToken, const ChunkObserver& afterChunk) {
    throwIfCancelled(stopToken);
    if (algorithms.empty()) {
        throw HashServiceError(HashServiceError::Code::noAlgorithms);
    }
    // The handle closes on every path out of here. Opening proved that the path named this
    // file an instant before the open; that it names it still is proven once, after the
    // read, which is what the result rests on.
    OpenedFile file = openRegularFileForReading(location);
    const FileSnapshot& initial = file.snapshot;
    OpenFileDigests digests =
        hashOpenFile(file.handle, initial, algorithms, progress, stopToken, afterChunk,
                     [&] { checkPathIdentity(location, initial); });
    if (progress) {
        progress(1.0);
    }
    file.handle.close();

    FileHashResult result;
    result.id = resultID;
    result.url = location;
    result.fileSize = initial.fileSize;
    result.modifiedAt = static_cast<double>(initial.modifiedSeconds) +
                        static_cast<double>(initial.modifiedNanoseconds) / 1e9;
    result.hashes = std::move(digests.hashes);
    result.duration = digests.duration;
    return result;
}

}  // namespace orlinde::HashService
