/*
 * Decides whether two files hold the same bytes, trying the cheapest evidence first: shared
 * identity, then size, then content read chunk by chunk. Both files stay open throughout, and the
 * snapshots taken at opening supply the identity and sizes. Every verdict leaves through one
 * closing step that checks both files again, so a change during the run ends in an exception
 * instead of a result.
 */
#include <cstring>
#include <memory>

#include "Cancellation.h"
#include "HashServiceError.h"
#include "hashing/HashService.h"
#include "hashing/ProgressThrottle.h"
#include "hashing/ReadBuffer.h"
#include "hashing/SequentialReadingAdvice.h"
#include "io/GuardedReading.h"

namespace orlinde::HashService {
namespace {

// Holds the path by reference, so the caller's path must outlive it.
struct ComparedFile {
    const std::filesystem::path& location;
    OpenedFile file;

    void validate() const { validateUnchanged(file.handle, location, file.snapshot); }
};

}  // namespace

FileComparisonResult compareFiles(const std::filesystem::path& first,
                                  const std::filesystem::path& second,
                                  const ProgressCallback& progress, std::stop_token stopToken,
                                  const ChunkObserver& afterChunk) {
    throwIfCancelled(stopToken);
    ComparedFile a{first, openRegularFileForReading(first)};
    ComparedFile b{second, openRegularFileForReading(second)};
    checkPathIdentity(first, a.file.snapshot);
    checkPathIdentity(second, b.file.snapshot);

    // Validation comes before the final report, so 1.0 is not announced for a result that is then
    // refused.
    const auto finish = [&](FileComparisonResult result) -> FileComparisonResult {
        a.validate();
        b.validate();
        if (progress && !std::holds_alternative<comparison::ContentMismatch>(result)) {
            progress(1.0);
        }
        return result;
    };

    const std::int64_t sizeA = a.file.snapshot.fileSize;
    const std::int64_t sizeB = b.file.snapshot.fileSize;
    // The same file reached twice (one path, two paths, a link, a hard link) is identical
    // without reading it.
    if (a.file.snapshot.hasSameIdentity(b.file.snapshot)) {
        return finish(comparison::Identical{sizeA});
    }
    if (sizeA != sizeB) {
        return finish(comparison::DifferentSize{sizeA, sizeB});
    }
    const std::int64_t size = sizeA;
    // Two empty files are identical; leaving here also keeps the buffer size below from being
    // zero.
    if (size < 1) {
        return finish(comparison::Identical{size});
    }

    adviseSequentialReading(a.file.handle, size);
    adviseSequentialReading(b.file.handle, size);
    const auto bufferSize = static_cast<std::size_t>(
        std::min<std::int64_t>(size, static_cast<std::int64_t>(fileChunkSize)));
    const ReadBuffer bufferA(bufferSize);
    const ReadBuffer bufferB(bufferSize);
    ProgressThrottle throttle(size);
    std::int64_t done = 0;
    while (done < size) {
        throwIfCancelled(stopToken);
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(size - done, static_cast<std::int64_t>(bufferSize)));
        const std::size_t gotA = readExactChunk(a.file.handle, bufferA.first(count), stopToken);
        const std::size_t gotB = readExactChunk(b.file.handle, bufferB.first(count), stopToken);
        // A short read means a file ended before its opening size. Comparing anyway would take in
        // buffer bytes this read did not fill.
        if (gotA < count || gotB < count) {
            throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
        }
        // The inner loop needs no bound, because memcmp has just found a difference within count.
        // With index 5 in the second full chunk, the offset is 8388608 + 5 = 8388613.
        if (std::memcmp(bufferA.data(), bufferB.data(), count) != 0) {
            std::size_t index = 0;
            while (bufferA.data()[index] == bufferB.data()[index]) {
                ++index;
            }
            return finish(
                comparison::ContentMismatch{done + static_cast<std::int64_t>(index), size});
        }
        // Advances only after the chunk compared equal, so a differing chunk is never reported as
        // progress.
        done += static_cast<std::int64_t>(count);
        throttle.advance(done, progress);
        if (afterChunk) {
            afterChunk(done);
        }
    }
    return finish(comparison::Identical{size});
}

}  // namespace orlinde::HashService
