#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string_view>
#include <variant>

#include "HashAlgorithm.h"
#include "errors/ServiceError.h"

namespace orlinde {
class FileHandle;
struct FileSnapshot;
}  // namespace orlinde

// The hashing services: stateless, blocking operations for background threads. Every
// operation tests its stop token at fixed points and then ends with CancellationError.
namespace orlinde::HashService {

// Text is hashed in slices of this size, so cancellation is seen at least once per slice.
inline constexpr std::size_t textSliceSize = 1'048'576;

struct TextHashComputation {
    DigestMap hashes;
    // Bytes of the text's UTF-8 form, which are exactly the bytes hashed.
    std::int64_t utf8ByteCount = 0;
};

// Digests of text given as its UTF-8 bytes (taken as they are, valid or not), hashed in
// place. Throws CancellationError, HashServiceError(noAlgorithms) or BLAKE3HasherError.
TextHashComputation hashTextCancellableWithByteCount(std::string_view utf8, AlgorithmSet algorithms,
                                                     std::stop_token stopToken = {});

// Files are read in chunks of this size: the largest single read. A file hashing run holds
// one chunk's worth, or two while it reads ahead (PieceReading.h).
inline constexpr std::size_t fileChunkSize = 8'388'608;

// Called with fractions strictly between 0 and 1 while reading, then exactly 1.0 once, on
// the calling thread.
using ProgressCallback = std::function<void(double fraction)>;

// Called after every chunk with the bytes read so far, after its progress report and before
// the next chunk or the final checks: the seam through which tests change a file in the
// middle of a read.
using ChunkObserver = std::function<void(std::int64_t bytesRead)>;

struct FileHashResult {
    std::filesystem::path path;        // exactly as the caller passed it
    std::int64_t fileSize = 0;         // the bytes read: the opened file's size, or what a
                                       // file whose size is unknown held
    std::optional<double> modifiedAt;  // seconds since 1970-01-01 UTC
    DigestMap hashes;
    double duration = 0;  // seconds spent reading, hashing and validating
};

// The digests of one file in a single read pass, under the guards of GuardedReading.h. A file
// whose size the kernel does not know (PseudoFiles.h) is read to its end; it gives no progress
// report before the final one. Throws CancellationError, HashServiceError, BLAKE3HasherError or
// SystemError.
FileHashResult hashFile(const std::filesystem::path& location, AlgorithmSet algorithms,
                        const ProgressCallback& progress, std::stop_token stopToken = {},
                        const ChunkObserver& afterChunk = {});

struct OpenFileDigests {
    DigestMap hashes;
    double duration = 0;  // seconds spent reading, hashing and validating
    std::int64_t bytesRead = 0;
    // The file's size was unknown (a pseudo file, PseudoFiles.h) and it was read to its end:
    // it may hold something else at the next read, whatever its snapshot, so its digests are
    // not reused.
    bool readToTheEnd = false;
};

// Proves, when all data has been read, that the path the file was opened by still names it;
// throws to refuse the digests.
using PathStillNamesFile = std::function<void()>;

// The read pass of hashFile over a file the caller has opened, with initial the snapshot of
// the descriptor at opening: the file must end where initial says (unless its size is unknown,
// then it is read to its end) and stay unchanged in every field until its digests are final,
// and then stillNamed must pass. For callers that open
// files another way than by their path. Throws as hashFile.
OpenFileDigests hashOpenFile(const FileHandle& handle, const FileSnapshot& initial,
                             AlgorithmSet algorithms, const ProgressCallback& progress,
                             const std::stop_token& stopToken, const ChunkObserver& afterChunk,
                             const PathStillNamesFile& stillNamed);

namespace comparison {
struct Identical {
    std::int64_t bytes = 0;
    bool operator==(const Identical&) const = default;
};
struct DifferentSize {
    std::int64_t first = 0;
    std::int64_t second = 0;
    bool operator==(const DifferentSize&) const = default;
};
struct ContentMismatch {
    std::int64_t offset = 0;  // of the first differing byte
    std::int64_t size = 0;    // the common size
    bool operator==(const ContentMismatch&) const = default;
};

// One of the two compared files, in the order the caller gave them.
enum class Side { first, second };
}  // namespace comparison

// A failure of compareFiles that belongs to one of its two files: opening it, checking its
// path, reading it or validating it. The code, arguments and message are the cause's own; the
// cause is the HashServiceError or SystemError itself, for callers that tell them apart.
class FileComparisonError : public ServiceError {
public:
    FileComparisonError(comparison::Side side, std::exception_ptr cause);
    comparison::Side side() const noexcept { return side_; }
    const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    comparison::Side side_;
    std::exception_ptr cause_;
};

using FileComparisonResult =
    std::variant<comparison::Identical, comparison::DifferentSize, comparison::ContentMismatch>;

// Compares two files byte for byte, in lockstep, under the guards of GuardedReading.h.
// Where either file's size is unknown (a pseudo file, PseudoFiles.h), both are read to their
// ends and judged by what they held, with no progress report before the final one; such a
// file reached twice is read once for its length. A content mismatch gets no final 1.0
// progress report. Throws CancellationError, or
// FileComparisonError for a failure of either file.
FileComparisonResult compareFiles(const std::filesystem::path& first,
                                  const std::filesystem::path& second,
                                  const ProgressCallback& progress, std::stop_token stopToken = {},
                                  const ChunkObserver& afterChunk = {});

}  // namespace orlinde::HashService
