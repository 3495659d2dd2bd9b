#include "checksumlist/ChecksumListLoading.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "Cancellation.h"
#include "UTF8Encoding.h"
#include "checksumlist/ChecksumListParsing.h"
#include "io/GuardedReading.h"
#include "io/OwnDescriptors.h"
#include "io/PseudoFiles.h"
#include "io/SystemError.h"

namespace orlinde {

namespace ChecksumListService {
namespace {

using Code = ChecksumListReadError::Code;

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void fail(Code code) {
    throw ChecksumListReadError(code);
}

Code readErrorFor(OpenRefusal refusal) {
    switch (refusal) {
        case OpenRefusal::notRegularFile:
            return Code::notRegularFile;
        case OpenRefusal::tooLarge:
            return Code::sourceFileTooLarge;
        case OpenRefusal::replaced:
            return Code::fileChangedDuringRead;
    }
    return Code::fileChangedDuringRead;
}

char16_t codeUnit(std::uint8_t first, std::uint8_t second, UTF16ByteOrder order) {
    return order == UTF16ByteOrder::littleEndian ? static_cast<char16_t>(first | second << 8)
                                                 : static_cast<char16_t>(first << 8 | second);
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// How many bytes of the line begin no well-formed UTF-8 sequence.
std::size_t malformedByteCount(std::string_view line) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size();) {
        if (static_cast<unsigned char>(line[i]) < 0x80) {
            ++i;
            continue;
        }
        const UTF8Step step = decodeUTF8At(line, i);
        count += step.wellFormed ? 0 : 1;
        i += step.length;
    }
    return count;
}

// Whether a line that holds bytes that are not UTF-8 still reads as text in some other
// encoding: such text has no control characters but the tab, and most of its bytes are
// UTF-8 (ASCII at least). Binary data fails both tests nearly everywhere.
bool readsAsText(std::string_view bytes, std::size_t malformedBytes) {
    if (2 * malformedBytes >= bytes.size()) {
        return false;
    }
    return std::none_of(bytes.begin(), bytes.end(), [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

// Numbers the decoded lines and hands them to the line processor; the accepted entries go to
// the consumer where there is one.
class LineSink {
public:
    LineSink(std::optional<HashAlgorithm> preferredGNUAlgorithm,
             ChecksumLineReader::WarningObserver everyWarning, const EntryConsumer& consume)
        : reader_(preferredGNUAlgorithm, std::move(everyWarning)), consume_(consume) {}

    void accept(std::string_view line) {
        ++linesSeen_;
        const std::size_t entriesBefore = result_.entries.size();
        const std::int64_t unsupportedBefore = result_.unsupportedLineCount;
        reader_.process(line, linesSeen_, result_.entries, result_.warnings,
                        result_.ignoredLineCount, result_.unsupportedLineCount);
        if (result_.entries.size() > entriesBefore) {
            if (consume_) {
                for (ChecksumListEntry& entry : result_.entries) {
                    consume_(std::move(entry));
                }
                result_.entries.clear();
            }
        } else if (result_.unsupportedLineCount > unsupportedBefore &&
                   !reader_.preferredGNUAlgorithm() &&
                   isAmbiguousGNUStyleLine(linesSeen_ == 1 && line.starts_with(byteOrderMark)
                                               ? line.substr(byteOrderMark.size())
                                               : line)) {
            ++result_.ambiguousDigestLineCount;
        }
    }

    // A line with bytes that are not UTF-8. In a line that names a file they lie in the name
    // and are its own bytes; a line that neither names a file nor reads as text shows that
    // the list is no text at all.
    void acceptWithMalformedBytes(std::string_view line, std::size_t malformedBytes) {
        if (!readsAsText(line, malformedBytes) && !reader_.namesAFile(line, linesSeen_ + 1)) {
            fail(Code::unsupportedEncoding);
        }
        accept(line);
    }

    ChecksumListParseResult take() {
        result_.signatureArmourLineCount = reader_.signatureArmourLineCount();
        return std::move(result_);
    }

private:
    ChecksumLineReader reader_;
    const EntryConsumer& consume_;
    std::int64_t linesSeen_ = 0;
    ChecksumListParseResult result_;
};

// Where the bytes after the prefix come from: a file of a size known when it was opened, or a
// stream read to its end.
struct ByteSource {
    std::function<std::size_t(std::span<std::uint8_t>)> read;  // 0 at the end
    std::optional<std::int64_t> size;                          // of a file
};

ByteSource sourceOf(const FileHandle& handle, std::int64_t size) {
    return {[&handle](std::span<std::uint8_t> buffer) { return handle.read(buffer); }, size};
}

// Hands `initialData` and then the rest of the source, chunk by chunk, to `consume`. Of a file,
// `size` bytes are taken: nothing beyond is ever requested, so a file that grew is left to the
// final validation; one that ends early has changed. A stream is read to its end, which must
// come within the source size limit.
template <typename Consume>
void forEachChunk(const ByteSource& source, std::vector<std::uint8_t> initialData,
                  const std::stop_token& stopToken, const ChunkObserver& afterChunk,
                  Consume&& consume) {
    std::int64_t taken = 0;
    const auto use = [&](std::span<const std::uint8_t> chunk) {
        const auto length = static_cast<std::int64_t>(chunk.size());
        if (sourceSizeLimit - taken < length) {
            fail(Code::sourceFileTooLarge);
        }
        taken += length;
        consume(chunk);
        if (afterChunk) {
            afterChunk(taken);
        }
    };
    if (!initialData.empty()) {
        use(initialData);
    }
    std::vector<std::uint8_t>().swap(initialData);  // the prefix is not kept beside the chunks
    std::vector<std::uint8_t> buffer;
    while (!source.size || taken < *source.size) {
        throwIfCancelled(stopToken);
        const std::int64_t wanted =
            source.size ? *source.size - taken : sourceSizeLimit + 1 - taken;
        buffer.resize(static_cast<std::size_t>(
            std::clamp(wanted, std::int64_t{1}, static_cast<std::int64_t>(chunkSize))));
        const std::size_t got = source.read(buffer);
        if (got == 0) {
            if (source.size) {
                fail(Code::fileChangedDuringRead);
            }
            return;
        }
        use(std::span(buffer).first(got));
    }
}

// Splits UTF-8 bytes into lines at LF, CR and CR LF, also where a chunk boundary falls
// between CR and LF, and refuses a line as soon as it is known to be too long.
class UTF8Lines {
public:
    explicit UTF8Lines(LineSink& sink) : sink_(sink) { carry_.reserve(initialLineBufferCapacity); }

    void consume(std::span<const std::uint8_t> chunk) {
        std::size_t position = 0;
        if (afterCR_ && !chunk.empty() && chunk.front() == '\n') {
            position = 1;
        }
        afterCR_ = false;
        while (position < chunk.size()) {
            const std::span<const std::uint8_t> rest = chunk.subspan(position);
            const auto terminator = std::find_if(rest.begin(), rest.end(), [](std::uint8_t byte) {
                return byte == '\n' || byte == '\r';
            });
            const auto length = static_cast<std::size_t>(terminator - rest.begin());
            if (carry_.size() + length > utf8LineByteLimit) {
                fail(Code::lineTooLong);
            }
            if (terminator == rest.end()) {
                carry_.insert(carry_.end(), rest.begin(), rest.end());
                return;
            }
            if (carry_.empty()) {
                emit(rest.first(length));
            } else {
                carry_.insert(carry_.end(), rest.begin(), terminator);
                emit(carry_);
                carry_.clear();
            }
            position += length + 1;
            if (*terminator == '\r') {
                if (position == chunk.size()) {
                    afterCR_ = true;
                } else if (chunk[position] == '\n') {
                    ++position;
                }
            }
        }
    }

    // A file need not end with a terminator: what is left is its last line.
    void finish(const std::stop_token& stopToken) {
        if (!carry_.empty()) {
            throwIfCancelled(stopToken);
            emit(carry_);
            carry_.clear();
        }
    }

private:
    void emit(std::span<const std::uint8_t> bytes) {
        const std::string_view line(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const std::size_t malformedBytes = malformedByteCount(line);
        if (malformedBytes == 0) {
            sink_.accept(line);
        } else {
            sink_.acceptWithMalformedBytes(line, malformedBytes);
        }
    }

    LineSink& sink_;
    std::vector<std::uint8_t> carry_;
    bool afterCR_ = false;
};

// Pairs bytes into code units in the given order (an odd byte at the end of a chunk waits for
// the next one) and splits them into lines like UTF8Lines.
class UTF16Lines {
public:
    UTF16Lines(LineSink& sink, UTF16ByteOrder order) : sink_(sink), order_(order) {
        units_.reserve(initialLineBufferCapacity / 2);
    }

    void consume(std::span<const std::uint8_t> chunk) {
        std::size_t i = 0;
        if (pendingByte_ && !chunk.empty()) {
            take(codeUnit(*pendingByte_, chunk.front(), order_));
            pendingByte_.reset();
            i = 1;
        }
        for (; i + 1 < chunk.size(); i += 2) {
            take(codeUnit(chunk[i], chunk[i + 1], order_));
        }
        if (i < chunk.size()) {
            pendingByte_ = chunk[i];
        }
    }

    void finish(const std::stop_token& stopToken) {
        if (pendingByte_) {
            fail(Code::unsupportedEncoding);  // half a code unit
        }
        if (!units_.empty()) {
            throwIfCancelled(stopToken);
            emit();
        }
    }

private:
    void take(char16_t unit) {
        if (atFileStart_) {
            atFileStart_ = false;
            if (unit == 0xFEFF) {
                return;  // the byte-order mark
            }
            if (unit == 0xFFFE) {
                fail(Code::unsupportedEncoding);  // a mark of the other order
            }
        }
        if (afterCR_) {
            afterCR_ = false;
            if (unit == u'\n') {
                return;
            }
        }
        if (unit == u'\n' || unit == u'\r') {
            emit();
            afterCR_ = unit == u'\r';
            return;
        }
        if (units_.size() >= utf16LineUnitLimit) {
            fail(Code::lineTooLong);
        }
        units_.push_back(unit);
    }

    // Each line is decoded to UTF-8 once, here: from then on it is read as any other.
    void emit() {
        const std::optional<std::string> line =
            utf8FromUTF16(std::u16string_view(units_.data(), units_.size()));
        if (!line) {
            fail(Code::unsupportedEncoding);  // an unpaired surrogate
        }
        sink_.accept(*line);
        units_.clear();
    }

    LineSink& sink_;
    UTF16ByteOrder order_;
    std::vector<char16_t> units_;
    std::optional<std::uint8_t> pendingByte_;
    bool atFileStart_ = true;
    bool afterCR_ = false;
};

// The lines of the source after `initialData`, in the given encoding (UTF-8 where none).
ChecksumListParseResult parseSource(const ByteSource& source, std::vector<std::uint8_t> initialData,
                                    std::optional<UTF16ByteOrder> encoding,
                                    std::optional<HashAlgorithm> preferredGNUAlgorithm,
                                    ChecksumLineReader::WarningObserver everyWarning,
                                    const std::stop_token& stopToken,
                                    const ChunkObserver& afterChunk, const EntryConsumer& consume) {
    LineSink sink(preferredGNUAlgorithm, std::move(everyWarning), consume);
    if (encoding) {
        UTF16Lines lines(sink, *encoding);
        forEachChunk(source, std::move(initialData), stopToken, afterChunk,
                     [&](std::span<const std::uint8_t> chunk) { lines.consume(chunk); });
        lines.finish(stopToken);
    } else {
        UTF8Lines lines(sink);
        forEachChunk(source, std::move(initialData), stopToken, afterChunk,
                     [&](std::span<const std::uint8_t> chunk) { lines.consume(chunk); });
        lines.finish(stopToken);
    }
    throwIfCancelled(stopToken);
    return sink.take();
}

ChecksumListParseResult loadRegular(const std::filesystem::path& location,
                                    const ListReadOptions& options) {
    throwIfCancelled(options.stopToken);
    OpenedChecksumList opened = openRegularListForReading(location);
    std::vector<std::uint8_t> prefix = readExactPrefix(
        opened.handle, std::min(opened.snapshot.fileSize, detectionPrefixSize), options.stopToken);
    const std::optional<HashAlgorithm> hint =
        preferredGNUAlgorithm(location, options.ambiguousDigestAlgorithm);
    const std::optional<UTF16ByteOrder> order = detectUTF16Encoding(prefix);
    ChecksumListParseResult result = parseSource(
        sourceOf(opened.handle, opened.snapshot.fileSize), std::move(prefix), order, hint,
        options.unsupportedLine, options.stopToken, options.afterChunk, options.entryTaken);
    validateListUnchanged(opened.handle, location, opened.snapshot);
    opened.handle.close();
    return result;
}

// The prefix of a stream: up to detectionPrefixSize bytes, fewer when it ends sooner.
std::vector<std::uint8_t> readStreamPrefix(const StreamReader& read,
                                           const std::stop_token& stopToken) {
    std::vector<std::uint8_t> prefix(static_cast<std::size_t>(detectionPrefixSize));
    std::size_t filled = 0;
    while (filled < prefix.size()) {
        throwIfCancelled(stopToken);
        const std::size_t got = read(std::span(prefix).subspan(filled));
        if (got == 0) {
            break;
        }
        filled += got;
    }
    prefix.resize(filled);
    return prefix;
}

}  // namespace

ChecksumListParseResult load(const std::filesystem::path& location, std::stop_token stopToken,
                             const ChunkObserver& afterChunk,
                             std::optional<HashAlgorithm> ambiguousDigestAlgorithm) {
    return loadRegular(location, {stopToken, ambiguousDigestAlgorithm, {}, afterChunk, {}});
}

ChecksumListParseResult loadEach(const std::filesystem::path& location,
                                 const EntryConsumer& consume, std::stop_token stopToken,
                                 const ChunkObserver& afterChunk,
                                 std::optional<HashAlgorithm> ambiguousDigestAlgorithm) {
    return loadRegular(location,
                       {std::move(stopToken), ambiguousDigestAlgorithm, {}, afterChunk, consume});
}

void EntryBudget::take(const ChecksumListEntry& entry) {
    if (entries_ == entryLimit) {
        fail(Code::manifestTooLarge);
    }
    const std::int64_t cost = static_cast<std::int64_t>(entry.relativePath.size()) +
                              static_cast<std::int64_t>(entry.expectedHash.size()) +
                              retainedEntryFixedCost;
    if (cost > retainedEntryDataLimit - retained_) {
        fail(Code::manifestTooLarge);
    }
    ++entries_;
    retained_ += cost;
}

ChecksumListParseResult loadStream(const StreamReader& read, const std::filesystem::path& name,
                                   const ListReadOptions& options) {
    throwIfCancelled(options.stopToken);
    std::vector<std::uint8_t> prefix = readStreamPrefix(read, options.stopToken);
    const std::optional<HashAlgorithm> hint =
        name.empty() ? options.ambiguousDigestAlgorithm
                     : preferredGNUAlgorithm(name, options.ambiguousDigestAlgorithm);
    const std::optional<UTF16ByteOrder> order = detectUTF16Encoding(prefix);
    return parseSource({read, std::nullopt}, std::move(prefix), order, hint,
                       options.unsupportedLine, options.stopToken, options.afterChunk,
                       options.entryTaken);
}

ChecksumListParseResult loadFileOrStream(const std::filesystem::path& location,
                                         const ListReadOptions& options) {
    throwIfCancelled(options.stopToken);
    struct stat named {};
    if (location.empty() || ::stat(location.c_str(), &named) != 0 || !S_ISFIFO(named.st_mode)) {
        return loadRegular(location, options);  // which names what is wrong
    }
    // A pipe the program holds itself is read through its own descriptor: opened anew after
    // its last writer left, older kernels (Linux 6.1 among them) never report its end to poll.
    FileHandle stream;
    if (const std::optional<int> own = ownDescriptorNamedBy(location)) {
        struct stat held {};
        if (::fstat(*own, &held) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            stream = FileHandle(::fcntl(*own, F_DUPFD_CLOEXEC, 0));
            if (!stream.isOpen()) {
                throwSystemError();
            }
        }
    }
    if (!stream.isOpen()) {
        // Without O_NONBLOCK the open would wait for a writer beyond any stop.
        stream = FileHandle(::open(location.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!stream.isOpen()) {
            throwSystemError();
        }
        struct stat opened {};
        if (::fstat(stream.descriptor(), &opened) != 0) {
            throwSystemError();
        }
        if (!S_ISFIFO(opened.st_mode) || opened.st_dev != named.st_dev ||
            opened.st_ino != named.st_ino) {
            fail(Code::fileChangedDuringRead);
        }
    }
    const std::stop_token stopToken = options.stopToken;
    return loadStream(
        [&stream, stopToken](std::span<std::uint8_t> buffer) {
            return readWhenReady(stream, buffer, stopToken);
        },
        location, options);
}

OpenedChecksumList openRegularListForReading(const std::filesystem::path& location) {
    GuardedOpen guarded = openRegularFile(location, sourceSizeLimit);
    if (guarded.refusal) {
        fail(readErrorFor(*guarded.refusal));
    }
    return std::move(guarded.file);
}

std::vector<std::uint8_t> readExactPrefix(const FileHandle& handle, std::int64_t count,
                                          const std::stop_token& stopToken) {
    if (count < 1) {
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    if (readExactChunk(handle, bytes, stopToken) < bytes.size()) {
        fail(Code::fileChangedDuringRead);  // shorter than when it was examined
    }
    return bytes;
}

std::optional<UTF16ByteOrder> detectUTF16Encoding(std::span<const std::uint8_t> prefix) {
    if (prefix.size() < 2) {
        return std::nullopt;
    }
    const std::uint8_t first = prefix[0];
    const std::uint8_t second = prefix[1];
    if (first == 0xFF && second == 0xFE) {
        return UTF16ByteOrder::littleEndian;
    }
    if (first == 0xFE && second == 0xFF) {
        return UTF16ByteOrder::bigEndian;
    }
    if (std::find(prefix.begin(), prefix.end(), 0) == prefix.end()) {
        return std::nullopt;  // text without a single zero byte is never UTF-16
    }
    const std::int64_t little = utf16PlausibilityScore(prefix, UTF16ByteOrder::littleEndian);
    const std::int64_t big = utf16PlausibilityScore(prefix, UTF16ByteOrder::bigEndian);
    if (little >= big + 4) {
        return UTF16ByteOrder::littleEndian;
    }
    if (big >= little + 4) {
        return UTF16ByteOrder::bigEndian;
    }
    // Too close to call: ASCII in UTF-16 puts its zero byte first in big-endian order.
    if (first == 0 && second != 0) {
        return UTF16ByteOrder::bigEndian;
    }
    if (first != 0 && second == 0) {
        return UTF16ByteOrder::littleEndian;
    }
    return std::nullopt;
}

std::int64_t utf16PlausibilityScore(std::span<const std::uint8_t> bytes, UTF16ByteOrder encoding) {
    std::int64_t score = 0;
    bool pendingHighSurrogate = false;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = codeUnit(bytes[i], bytes[i + 1], encoding);
        if (unit == u'\t' || unit == u'\n' || unit == u'\r') {
            score += 4;
            pendingHighSurrogate = false;
        } else if (unit == 0) {
            score -= 8;
            pendingHighSurrogate = false;
        } else if (unit >= 0x20 && unit <= 0x7E) {
            score += 5;
            pendingHighSurrogate = false;
        } else if (unit <= 0x1F || (unit >= 0x7F && unit <= 0x9F)) {
            score -= 6;
            pendingHighSurrogate = false;
        } else if (isHighSurrogate(unit)) {
            score += pendingHighSurrogate ? -6 + 1 : 1;
            pendingHighSurrogate = true;
        } else if (isLowSurrogate(unit)) {
            score += pendingHighSurrogate ? 2 : -6;
            pendingHighSurrogate = false;
        } else {
            score += pendingHighSurrogate ? -6 + 1 : 1;
            pendingHighSurrogate = false;
        }
    }
    if (pendingHighSurrogate) {
        score -= 6;
    }
    return score;
}

ChecksumListParseResult loadUTF8Streaming(const FileHandle& handle, std::int64_t sourceByteLimit,
                                          std::vector<std::uint8_t> initialData,
                                          std::optional<HashAlgorithm> preferredGNUAlgorithm,
                                          const std::stop_token& stopToken,
                                          const ChunkObserver& afterChunk) {
    return parseSource(sourceOf(handle, sourceByteLimit), std::move(initialData), std::nullopt,
                       preferredGNUAlgorithm, {}, stopToken, afterChunk, {});
}

ChecksumListParseResult loadUTF16Streaming(const FileHandle& handle, std::int64_t sourceByteLimit,
                                           std::vector<std::uint8_t> initialData,
                                           UTF16ByteOrder encoding,
                                           std::optional<HashAlgorithm> preferredGNUAlgorithm,
                                           const std::stop_token& stopToken,
                                           const ChunkObserver& afterChunk) {
    return parseSource(sourceOf(handle, sourceByteLimit), std::move(initialData), encoding,
                       preferredGNUAlgorithm, {}, stopToken, afterChunk, {});
}

bool isValidUTF16(std::span<const char16_t> units) noexcept {
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (isHighSurrogate(units[i])) {
            if (i + 1 == units.size() || !isLowSurrogate(units[i + 1])) {
                return false;
            }
            ++i;
        } else if (isLowSurrogate(units[i])) {
            return false;
        }
    }
    return true;
}

void validateListUnchanged(const FileHandle& handle, const std::filesystem::path& path,
                           const ListFileSnapshot& initial) {
    if (!isUnchanged(handle, path, initial)) {
        fail(Code::fileChangedDuringRead);
    }
}

}  // namespace ChecksumListService
}  // namespace orlinde
