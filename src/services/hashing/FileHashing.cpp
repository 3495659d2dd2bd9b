#include <chrono>
#include <memory>

#include "Cancellation.h"
#include "HashPipeline.h"
#include "HashServiceError.h"
#include "hashing/HashService.h"
#include "hashing/PieceReading.h"
#include "hashing/ProgressThrottle.h"
#include "hashing/SequentialReadingAdvice.h"
#include "io/GuardedReading.h"
#include "parallel/WorkSharing.h"

namespace orlinde::HashService {
namespace {

// Engines that wait for one another at every piece lose, at every piece, the spread of their
// times; on a thread of its own each goes through the file at its own pace. Worth the threads
// from a few pieces on.
bool eachEngineOnItsOwnThread(const HashPipeline& pipeline, std::int64_t size) {
    return pipeline.engineCount() > 1 && parallelism() > 1 &&
           size > 2 * static_cast<std::int64_t>(fileChunkSize);
}

}  // namespace

OpenFileDigests hashOpenFile(const FileHandle& handle, const FileSnapshot& initial,
                             AlgorithmSet algorithms, const ProgressCallback& progress,
                             const std::stop_token& stopToken, const ChunkObserver& afterChunk,
                             const PathStillNamesFile& stillNamed) {
    HashPipeline pipeline(algorithms);

    const std::int64_t size = initial.fileSize;
    adviseSequentialReading(handle, size);
    ProgressThrottle throttle(size);
    const auto start = std::chrono::steady_clock::now();

    throwIfCancelled(stopToken);
    const AfterPiece afterPiece = [&](std::int64_t read) {
        throttle.advance(read, progress);
        if (afterChunk) {
            afterChunk(read);
        }
        throwIfCancelled(stopToken);
    };
    if (eachEngineOnItsOwnThread(pipeline, size)) {
        pipeline.shareProcessorsSideBySide();
        readInPiecesToEach(
            handle, size, pipeline.engineCount(),
            [&](std::size_t engine, ByteView piece) { pipeline.updateEngine(engine, piece); },
            afterPiece);
    } else if (pipeline.engineCount() == 1) {
        readInPieces(handle, size, ReadSchedule::automatic, pipeline.engine(0), afterPiece);
    } else {
        readInPieces(
            handle, size, ReadSchedule::automatic, [&](ByteView piece) { pipeline.update(piece); },
            afterPiece);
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
