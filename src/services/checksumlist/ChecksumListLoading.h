#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "HashAlgorithm.h"
#include "checksumlist/ChecksumList.h"
#include "io/FileHandle.h"
#include "io/FileSnapshot.h"
#include "io/GuardedReading.h"

// Reading a checksum list. A list may be large, may come from anywhere and may be rewritten
// while it is read, so every resource that loading consumes has a fixed limit, the file is
// streamed in bounded chunks and never held whole, and the file must stay the same, unchanged
// file from the first examination to the end of the read. Lines and entries are not counted
// against a limit: a list may be as long as its source size allows.
namespace orlinde {

// The identity and state of a list file at one moment: the same record, and the same
// comparisons, as for every other file the program reads.
using ListFileSnapshot = FileSnapshot;

// The handle and the snapshot of the opened descriptor.
using OpenedChecksumList = OpenedFile;

// The byte orders of UTF-16 text; where no order is given, the text is UTF-8.
enum class UTF16ByteOrder { littleEndian, bigEndian };

namespace ChecksumListService {

// A larger file is refused before it is read, and no load takes more bytes than this. Room for
// a list of ten million MD5 lines of short paths (about 600 MB); the entries themselves are
// held compactly by those who read lists of any length (CompactChecksumList.h).
inline constexpr std::int64_t sourceSizeLimit = 1'073'741'824;
// Read first, in full; decides the encoding and is the first chunk of the stream.
inline constexpr std::int64_t detectionPrefixSize = 1'048'578;
// The largest single read after the prefix.
inline constexpr std::size_t chunkSize = 262'144;
// Per line, terminator not counted.
inline constexpr std::size_t utf8LineByteLimit = 1'048'576;
inline constexpr std::size_t utf16LineUnitLimit = 524'288;
// What the Manifest screen's model holds of one list: the accepted entries, and what they
// retain, measured as the bytes of path and hexadecimal digest plus a fixed cost per entry
// for its line number, algorithm and state. The model packs its entries (CompactChecksumList),
// which hold less than this measure: the digest as bytes, no fixed cost as large. Loading
// itself counts neither; the model refuses a list beyond them with manifestTooLarge
// (EntryBudget).
inline constexpr std::size_t entryLimit = 1'000'000;
inline constexpr std::int64_t retainedEntryDataLimit = 268'435'456;
inline constexpr std::int64_t retainedEntryFixedCost = 32;
// The line limit of earlier versions, which the tooManyLines message names; lines are no
// longer counted against a limit.
inline constexpr std::int64_t lineCountLimit = 1'000'000;
// Initial capacity of the buffer that carries an unfinished line over to the next chunk.
inline constexpr std::size_t initialLineBufferCapacity = 4'096;

// Called after each chunk of the list (the prefix first) has been parsed, with the bytes taken
// so far: the seam through which tests change a list in the middle of a read.
using ChunkObserver = std::function<void(std::int64_t bytesTaken)>;

// Takes each accepted entry as it is read, in line order.
using EntryConsumer = std::function<void(ChecksumListEntry&& entry)>;

// Holds entries to entryLimit and retainedEntryDataLimit: throws
// ChecksumListReadError(manifestTooLarge) for the entry that goes beyond.
class EntryBudget {
public:
    void take(const ChecksumListEntry& entry);

private:
    std::size_t entries_ = 0;
    std::int64_t retained_ = 0;
};

// Parses the list at `location`. `ambiguousDigestAlgorithm`, the user's choice, reads the
// digests that fit several algorithms where the list's name does not settle them
// (preferredGNUAlgorithm). Throws ChecksumListReadError, SystemError and CancellationError; a
// failure discards everything read so far.
ChecksumListParseResult load(const std::filesystem::path& location, std::stop_token stopToken = {},
                             const ChunkObserver& afterChunk = {},
                             std::optional<HashAlgorithm> ambiguousDigestAlgorithm = {});
// The same, handing each entry to `consume` instead of keeping it (the result's entries stay
// empty): a list of any length is read in the memory its consumer takes. What the consumer
// throws ends the load.
ChecksumListParseResult loadEach(const std::filesystem::path& location,
                                 const EntryConsumer& consume, std::stop_token stopToken = {},
                                 const ChunkObserver& afterChunk = {},
                                 std::optional<HashAlgorithm> ambiguousDigestAlgorithm = {});

// The steps of load, in the order it takes them.

// Opens a regular file of at most sourceSizeLimit bytes read-only, non-blocking and
// close-on-exec, and proves that the descriptor is the file the path named. Throws
// SystemError and ChecksumListReadError (notRegularFile, sourceFileTooLarge,
// fileChangedDuringRead).
OpenedChecksumList openRegularListForReading(const std::filesystem::path& location);

// Exactly `count` bytes; a file that ends sooner has changed since it was examined.
std::vector<std::uint8_t> readExactPrefix(const FileHandle& handle, std::int64_t count,
                                          const std::stop_token& stopToken = {});

// A byte-order mark decides; text without a zero byte is UTF-8; otherwise the order in which
// the prefix looks clearly more like UTF-16 text, or failing that the position of a zero in
// the first two bytes.
std::optional<UTF16ByteOrder> detectUTF16Encoding(std::span<const std::uint8_t> prefix);

// How much the bytes look like UTF-16 text in the given order; may be negative.
std::int64_t utf16PlausibilityScore(std::span<const std::uint8_t> bytes, UTF16ByteOrder encoding);

// Streams the rest of the file after `initialData`, up to `sourceByteLimit` bytes in all,
// and parses every line. Throws ChecksumListReadError, SystemError and CancellationError.
ChecksumListParseResult loadUTF8Streaming(const FileHandle& handle, std::int64_t sourceByteLimit,
                                          std::vector<std::uint8_t> initialData,
                                          std::optional<HashAlgorithm> preferredGNUAlgorithm,
                                          const std::stop_token& stopToken = {},
                                          const ChunkObserver& afterChunk = {});
ChecksumListParseResult loadUTF16Streaming(const FileHandle& handle, std::int64_t sourceByteLimit,
                                           std::vector<std::uint8_t> initialData,
                                           UTF16ByteOrder encoding,
                                           std::optional<HashAlgorithm> preferredGNUAlgorithm,
                                           const std::stop_token& stopToken = {},
                                           const ChunkObserver& afterChunk = {});

// Every high surrogate is immediately followed by a low one, and no low surrogate stands alone.
bool isValidUTF16(std::span<const char16_t> units) noexcept;

// Run after the last line: the open file must be unchanged in every field and the path must
// still name it. Throws SystemError or ChecksumListReadError(fileChangedDuringRead).
void validateListUnchanged(const FileHandle& handle, const std::filesystem::path& path,
                           const ListFileSnapshot& initial);

// Lists that are streams rather than files: standard input, a FIFO, a process substitution.
// A stream is read to its end under the same byte limits; its size is not known beforehand,
// and there is no file to find unchanged afterwards.

// Reads up to buffer.size() bytes, waiting for them as needed; 0 at the end of the stream.
// May throw SystemError and CancellationError.
using StreamReader = std::function<std::size_t(std::span<std::uint8_t> buffer)>;

struct ListReadOptions {
    std::stop_token stopToken;
    // As for load.
    std::optional<HashAlgorithm> ambiguousDigestAlgorithm;
    // Told the warning of every unsupported line, in line order, also of those beyond the
    // warnings the result keeps.
    std::function<void(const std::string& warning)> unsupportedLine;
    ChunkObserver afterChunk;
    // Where given, takes every entry instead of the result (as loadEach).
    EntryConsumer entryTaken;
};

// Parses a stream. `name`, where not empty, gives the algorithm hint as a list's file name
// does. Throws ChecksumListReadError, SystemError and CancellationError.
ChecksumListParseResult loadStream(const StreamReader& read, const std::filesystem::path& name,
                                   const ListReadOptions& options = {});

// load, except that a FIFO is read as a stream: through the program's own descriptor where
// the location names one (/dev/stdin, /dev/fd/N, as a process substitution gives), else
// opened without waiting for a writer, which is then waited for with the stop in view.
// Everything else that is not a regular file is refused as load refuses it.
ChecksumListParseResult loadFileOrStream(const std::filesystem::path& location,
                                         const ListReadOptions& options = {});

}  // namespace ChecksumListService
}  // namespace orlinde
