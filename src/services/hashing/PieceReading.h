#pragma once

#include <cstdint>
#include <functional>

#include "ByteView.h"

namespace orlinde {
class DigestEngine;
class FileHandle;
}  // namespace orlinde

namespace orlinde::HashService {

enum class ReadSchedule {
    // Ahead when there is a second processor, serial otherwise.
    automatic,
    // Read a piece, digest it, then read the next.
    serial,
    // Read the next piece into the other half of the buffer while the current one is
    // digested.
    ahead,
};

// Receives the file's bytes piece by piece in file order; the bytes stay valid until it
// returns.
using PieceDigest = std::function<void(ByteView piece)>;
// Called after each piece has been digested, with the bytes read so far (with reading
// ahead, the next piece may already have been read).
using AfterPiece = std::function<void(std::int64_t bytesRead)>;

// Reads bytes 0 to `size` of the file in pieces of fileChunkSize bytes (the last may be
// shorter), into one buffer allocated for the call: one piece's worth, or two when reading
// ahead. A large piece in memory is read as a few parts at once on the shared helper threads.
// When reading ahead, the rest of a file found to come from the device is streamed instead, in
// smaller pieces through a buffer of a few MiB; afterPiece still comes at every fileChunkSize
// bytes and at the end. The handle's position is left alone. Throws
// HashServiceError(fileChangedDuringRead) when the file ends sooner, SystemError when a read
// fails, and whatever `digest` or `afterPiece` throws; with reading ahead, a read in flight is
// finished first.
void readInPieces(const FileHandle& handle, std::int64_t size, ReadSchedule schedule,
                  const PieceDigest& digest, const AfterPiece& afterPiece);
// The same into one engine. When reading ahead, an engine that fetches its own input
// (DigestEngine::updateFrom, BLAKE3) is given each piece that is in memory to copy from on its
// own threads, until a piece is not; a stream from the device is then read by a thread of its
// own while the engine digests on the calling one and a few helpers at most (the engine is left
// limited to them). Where its digests of ranges join (CRC-32), a piece read as parts at once is
// digested part by part by the threads that read them, each block while it is still in that
// core's cache, instead of once more from memory afterwards. Otherwise an engine that spreads
// over helper threads is limited (DigestEngine::limitThreads) to those the parts leave when
// reading ahead.
void readInPieces(const FileHandle& handle, std::int64_t size, ReadSchedule schedule,
                  DigestEngine& engine, const AfterPiece& afterPiece);

// For tests: false makes the passes that start from now on read as on a kernel that cannot
// look pages up in the page cache (cachestat came with Linux 6.5), so that the fallback runs
// on any kernel.
void allowPageCacheLookups(bool allowed) noexcept;

// Pieces the reader of readInPiecesToEach may hold at once: how far the quickest consumer can
// run ahead of the slowest.
inline constexpr std::size_t ringPieces = 4;

// Receives piece after piece for one consumer; the bytes stay valid until it returns.
using ConsumerDigest = std::function<void(std::size_t consumer, ByteView piece)>;

// Reads the file as readInPieces does, into a ring of ringPieces pieces, and hands every piece
// to each of `consumers` consumers, each on a thread of its own that goes through the file at
// its own pace: no consumer waits for the others at every piece, only the reader waits for the
// slowest once the ring is full. afterPiece runs on the calling thread, in file order, once
// every consumer has finished with that piece. The first exception from a read, a consumer or
// afterPiece stops every thread and reaches the caller once they have all ended.
void readInPiecesToEach(const FileHandle& handle, std::int64_t size, std::size_t consumers,
                        const ConsumerDigest& digest, const AfterPiece& afterPiece);

}  // namespace orlinde::HashService
