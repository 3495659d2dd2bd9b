#pragma once

#include <cstdint>
#include <functional>

#include "ByteView.h"

namespace orlinde {
class FileHandle;
}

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

// Receives each piece in file order; the bytes stay valid until it returns.
using PieceDigest = std::function<void(ByteView piece)>;
// Called after each piece has been digested, with the bytes read so far (with reading
// ahead, the next piece may already have been read).
using AfterPiece = std::function<void(std::int64_t bytesRead)>;

// Reads bytes 0 to `size` of the file in pieces of fileChunkSize bytes (the last may be
// shorter), into one buffer allocated for the call: one piece's worth, or two when reading
// ahead. A large piece is read as a few parts at once on the shared helper threads; the
// handle's position is left alone. Throws HashServiceError(fileChangedDuringRead) when the file ends sooner,
// SystemError when a read fails, and whatever `digest` or `afterPiece` throws; with reading
// ahead, a read in flight is finished first.
void readInPieces(const FileHandle& handle, std::int64_t size, ReadSchedule schedule,
                  const PieceDigest& digest, const AfterPiece& afterPiece);

}  // namespace orlinde::HashService
