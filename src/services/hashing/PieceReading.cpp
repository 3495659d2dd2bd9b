#include "hashing/PieceReading.h"

#include <algorithm>
#include <array>

#include "HashServiceError.h"
#include "hashing/HashService.h"
#include "hashing/ReadBuffer.h"
#include "io/FileHandle.h"
#include "parallel/WorkSharing.h"

namespace orlinde::HashService {
namespace {

// Copying out of the page cache is most of what a cached read costs, and one core copies at
// about half the rate the memory allows: a piece of at least two such parts that is already
// in memory is copied as several parts at once. What is not in memory is read afterwards in
// file order on the calling thread, as a disk would have it.
constexpr std::size_t smallestPart = std::size_t{1} << 20;
constexpr std::size_t mostParts = 4;
constexpr std::size_t pageSize = 4096;

// Fills bytes from the file at offset, or throws fileChangedDuringRead if the file ends first.
void readExactly(const FileHandle& handle, std::span<std::uint8_t> bytes, std::int64_t offset) {
    while (!bytes.empty()) {
        const std::size_t got = handle.readAt(bytes, offset);
        if (got == 0) {
            throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
        }
        bytes = bytes.subspan(got);
        offset += static_cast<std::int64_t>(got);
    }
}

// As much of bytes as is in memory, from the start: the count filled.
std::size_t readCached(const FileHandle& handle, std::span<std::uint8_t> bytes,
                       std::int64_t offset) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::optional<std::size_t> got =
            handle.readCachedAt(bytes.subspan(filled), offset + static_cast<std::int64_t>(filled));
        if (!got) {
            break;
        }
        if (*got == 0) {
            throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
        }
        filled += *got;
    }
    return filled;
}

void readPieceAt(const FileHandle& handle, std::span<std::uint8_t> piece, std::int64_t offset) {
    const std::size_t parts = std::min({mostParts, parallelism(), piece.size() / smallestPart});
    if (parts < 2) {
        readExactly(handle, piece, offset);
        return;
    }
    // Whole pages per part, so that each part's copy starts on a page of its own.
    const std::size_t partSize = piece.size() / parts / pageSize * pageSize;
    const auto part = [&](std::size_t i) {
        const std::size_t start = i * partSize;
        return piece.subspan(start, i + 1 == parts ? piece.size() - start : partSize);
    };
    std::array<std::size_t, mostParts> filled{};
    runInParallel(parts, [&](std::size_t i) {
        filled[i] = readCached(handle, part(i), offset + static_cast<std::int64_t>(i * partSize));
    });
    for (std::size_t i = 0; i < parts; ++i) {
        readExactly(handle, part(i).subspan(filled[i]),
                    offset + static_cast<std::int64_t>(i * partSize + filled[i]));
    }
}
}  // namespace

void readInPieces(const FileHandle& handle, std::int64_t size, ReadSchedule schedule,
                  const PieceDigest& digest, const AfterPiece& afterPiece) {
    if (size <= 0) {
        return;
    }
    const std::int64_t fullPiece = std::min<std::int64_t>(size, fileChunkSize);
    const auto pieceSize = static_cast<std::size_t>(fullPiece);
    // Reading the next piece while this one is digested makes a piece cost the slower of the
    // two instead of their sum.
    const bool ahead =
        size > fullPiece && (schedule == ReadSchedule::ahead ||
                             (schedule == ReadSchedule::automatic && parallelism() > 1));
    const ReadBuffer buffer(ahead ? 2 * pieceSize : pieceSize);

    std::int64_t read = 0;
    // Reads the piece that starts at `read` into the given half of the buffer.
    const auto readPiece = [&](std::size_t half) {
        const auto want = static_cast<std::size_t>(std::min(size - read, fullPiece));
        const std::span<std::uint8_t> piece{buffer.data() + half * pieceSize, want};
        readPieceAt(handle, piece, read);
        return ByteView{piece};
    };

    std::size_t half = 0;
    ByteView piece = readPiece(half);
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
        }
        afterPiece(read);
        if (!more) {
            return;
        }
        piece = next.empty() ? readPiece(half) : next;
        read += static_cast<std::int64_t>(piece.size());
    }
}

}  // namespace orlinde::HashService
