#include <array>
#include <chrono>
#include <memory>

#include "Cancellation.h"
#include "HashPipeline.h"
#include "HashServiceError.h"
#include "hashing/HashService.h"
#include "hashing/PieceReading.h"
#include "hashing/ProgressThrottle.h"
#include "hashing/ReadBuffer.h"
#include "hashing/SequentialReadingAdvice.h"
#include "io/GuardedReading.h"
#include "io/PseudoFiles.h"
#include "io/SystemError.h"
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

struct ReadPass {
    DigestMap hashes;
    std::int64_t bytesRead = 0;
    bool toTheEnd = false;  // the file's size was unknown
};

// A file whose size the kernel does not know, read from its start to its end through the
// pipeline, in small reads: such files are small, and the piece readers rest on a known size
// (they read by offset and take an early end for a change).
ReadPass digestToTheEnd(const FileHandle& handle, AlgorithmSet algorithms,
                        const std::stop_token& stopToken, const ChunkObserver& afterChunk) {
    HashPipeline pipeline(algorithms);
    throwIfCancelled(stopToken);
    alignas(smallFileBufferAlignment) std::array<std::uint8_t, smallFileBufferSize> buffer;
    std::int64_t read = 0;
    while (const std::size_t got = readWhenReady(handle, buffer, stopToken)) {
        pipeline.update(ByteView(buffer.data(), got));
        read += static_cast<std::int64_t>(got);
        if (afterChunk) {
            afterChunk(read);
        }
        throwIfCancelled(stopToken);
    }
    return {pipeline.finish(), read, true};
}

// The read pass over an open file whose snapshot at opening is `initial`, up to final digests:
// every byte from 0 to initial's size, then nothing more; or, for a file whose size is unknown,
// every byte to its end. What proves that they are the file's is left to the caller.
ReadPass digestOpenFile(const FileHandle& handle, const FileSnapshot& initial,
                        AlgorithmSet algorithms, const ProgressCallback& progress,
                        const std::stop_token& stopToken, const ChunkObserver& afterChunk) {
    if (sizeIsUnknown(handle, initial)) {
        return digestToTheEnd(handle, algorithms, stopToken, afterChunk);
    }
    HashPipeline pipeline(algorithms);

    const std::int64_t size = initial.fileSize;
    adviseSequentialReading(handle, size);
    ProgressThrottle throttle(size);

    throwIfCancelled(stopToken);
    // Reached through one reference, which std::function holds without allocating.
    struct Reporting {
        ProgressThrottle& throttle;
        const ProgressCallback& progress;
        const ChunkObserver& afterChunk;
        const std::stop_token& stopToken;
    } reporting{throttle, progress, afterChunk, stopToken};
    const AfterPiece afterPiece = [&reporting](std::int64_t read) {
        reporting.throttle.advance(read, reporting.progress);
        if (reporting.afterChunk) {
            reporting.afterChunk(read);
        }
        throwIfCancelled(reporting.stopToken);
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
    return {pipeline.finish(), size, false};
}

// Whether the path names a file of the snapshot's device and inode, unchanged in every field;
// a path that can no longer be examined does not.
bool pathShowsUnchanged(const std::filesystem::path& location, const FileSnapshot& initial) {
    try {
        return fileSnapshot(location) == initial;
    } catch (const SystemError&) {
        return false;
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

OpenFileDigests hashOpenFile(const FileHandle& handle, const FileSnapshot& initial,
                             AlgorithmSet algorithms, const ProgressCallback& progress,
                             const std::stop_token& stopToken, const ChunkObserver& afterChunk,
                             const PathStillNamesFile& stillNamed) {
    const auto start = std::chrono::steady_clock::now();
    ReadPass pass = digestOpenFile(handle, initial, algorithms, progress, stopToken, afterChunk);
    // Finalising reads nothing from the file, so one snapshot after it proves the descriptor
    // unchanged from the open until the digests were final: growth, truncation and writes.
    if (fileSnapshot(handle) != initial) {
        throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
    }
    if (stillNamed) {
        stillNamed();
    }
    return {std::move(pass.hashes), secondsSince(start), pass.bytesRead, pass.toTheEnd};
}

FileHashResult hashFile(const std::filesystem::path& location, AlgorithmSet algorithms,
                        const ProgressCallback& progress, std::stop_token stopToken,
                        const ChunkObserver& afterChunk) {
    throwIfCancelled(stopToken);
    if (algorithms.empty()) {
        throw HashServiceError(HashServiceError::Code::noAlgorithms);
    }
    // The handle closes on every path out of here. Opening proved that the path named this
    // file an instant before the open; that it names it still is proven once, after the
    // read, which is what the result rests on.
    OpenedFile file = openRegularFileForReading(location);
    const FileSnapshot& initial = file.snapshot;
    const auto start = std::chrono::steady_clock::now();
    ReadPass pass =
        digestOpenFile(file.handle, initial, algorithms, progress, stopToken, afterChunk);
    // One lookup of the path after the digests are final proves what a snapshot of the
    // descriptor and a check of the path would together: a path that names a file of the
    // same device and inode names the open file itself, so its status is the descriptor's,
    // and equal in every field it shows that file unchanged since the open.
    if (!pathShowsUnchanged(location, initial)) {
        throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
    }
    const double duration = secondsSince(start);
    if (progress) {
        progress(1.0);
    }
    file.handle.close();

    FileHashResult result;
    result.path = location;
    result.fileSize = pass.bytesRead;
    result.modifiedAt = static_cast<double>(initial.modifiedSeconds) +
                        static_cast<double>(initial.modifiedNanoseconds) / 1e9;
    result.hashes = std::move(pass.hashes);
    result.duration = duration;
    return result;
}

}  // namespace orlinde::HashService
