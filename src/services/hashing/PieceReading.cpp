#include "hashing/PieceReading.h"

#include <algorithm>
#include <chrono>

#include "HashServiceError.h"
#include "hashing/HashService.h"
#include "hashing/ReadBuffer.h"
#include "io/FileHandle.h"
#include "parallel/WorkSharing.h"

namespace orlinde::HashService {
namespace {

using Clock = std::chrono::steady_clock;

// Reading ahead hides the reads behind the digests, but every piece then reaches the engines
// from another core's cache, which costs more than the overlap saves when the engines are
// quicker than the read (CRC-32 alone, say). The first piece tells which kind this pass is.
bool readingAheadPays(Clock::duration readTime, Clock::duration digestTime) noexcept {
    return digestTime > readTime && parallelism() > 1;
}

}  // namespace

void readInPieces(const FileHandle& handle, std::int64_t size, ReadSchedule schedule,
                  const PieceDigest& digest, const AfterPiece& afterPiece) {
    if (size <= 0) {
        return;
    }
    const std::int64_t fullPiece = std::min<std::int64_t>(size, fileChunkSize);
    const auto pieceSize = static_cast<std::size_t>(fullPiece);
    const bool mayReadAhead = schedule != ReadSchedule::serial && size > fullPiece;
    const ReadBuffer buffer(mayReadAhead ? 2 * pieceSize : pieceSize);

    std::int64_t read = 0;
    // Reads the piece that starts at `read` into the given half of the buffer.
    const auto readPiece = [&](std::size_t half) {
        const auto want = static_cast<std::size_t>(std::min(size - read, fullPiece));
        const std::size_t got = handle.read({buffer.data() + half * pieceSize, want});
        if (got == 0) {
            throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
        }
        return ByteView{buffer.data() + half * pieceSize, got};
    };

    bool ahead = schedule == ReadSchedule::ahead && mayReadAhead;
    // The pieces read serially while undecided; the first is not a fair sample, as its read
    // also faults the buffer in.
    int samplesLeft = schedule == ReadSchedule::automatic && mayReadAhead ? 2 : 0;
    std::size_t half = 0;
    Clock::time_point readStart = Clock::now();
    ByteView piece = readPiece(half);
    Clock::time_point digestStart = Clock::now();
    read = static_cast<std::int64_t>(piece.size());
    while (true) {
        const bool more = read < size;
        ByteView next;
        if (ahead && more) {
            half = 1 - half;
            runInParallel(2, [&](std::size_t task) {
                if (task == 0) {
                    digest(piece);
                } else {
                    next = readPiece(half);
                }
            });
        } else {
            digest(piece);
            if (samplesLeft > 0 && --samplesLeft == 0) {
                ahead = readingAheadPays(digestStart - readStart, Clock::now() - digestStart);
            }
        }
        afterPiece(read);
        if (!more) {
            return;
        }
        readStart = Clock::now();
        piece = next.empty() ? readPiece(half) : next;
        digestStart = Clock::now();
        read += static_cast<std::int64_t>(piece.size());
    }
}

}  // namespace orlinde::HashService
