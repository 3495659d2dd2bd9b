#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "Cancellation.h"
#include "HashServiceError.h"
#include "hashing/HashService.h"
#include "hashing/ProgressThrottle.h"
#include "hashing/ReadBuffer.h"
#include "hashing/SequentialReadingAdvice.h"
#include "io/GuardedReading.h"
#include "io/PseudoFiles.h"
#include "io/SystemError.h"

namespace orlinde::HashService {
namespace {

ServiceError serviceErrorOf(const std::exception_ptr& cause) {
    try {
        std::rethrow_exception(cause);
    } catch (const ServiceError& error) {
        return error;
    } catch (...) {
    }
    return ServiceError(ErrorCode::unexpected);
}

// One of the two files; every step on it that fails says which file it was.
class ComparedFile {
public:
    ComparedFile(const std::filesystem::path& location, comparison::Side side)
        : location_(location),
          side_(side),
          file_(onThisFile([&] { return openRegularFileForReading(location); })),
          sizeKnown_(!sizeIsUnknown(file_.handle, file_.snapshot)) {}

    const FileSnapshot& snapshot() const { return file_.snapshot; }
    const FileHandle& handle() const { return file_.handle; }
    // False for a pseudo file, which is read to its end (PseudoFiles.h).
    bool sizeKnown() const { return sizeKnown_; }

    void checkIdentity() const {
        onThisFile([&] { checkPathIdentity(location_, file_.snapshot); });
    }
    void validate() const {
        onThisFile([&] { validateUnchanged(file_.handle, location_, file_.snapshot); });
    }

    // Fills the buffer; a file that ends first has shrunk since it was opened.
    void readChunk(std::span<std::uint8_t> buffer, const std::stop_token& stopToken) const {
        onThisFile([&] {
            if (readExactChunk(file_.handle, buffer, stopToken) < buffer.size()) {
                throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
            }
        });
    }

    // Fills the buffer from a file whose size is unknown unless its end comes first: the
    // bytes gathered.
    std::size_t readToFill(std::span<std::uint8_t> buffer, const std::stop_token& stopToken) const {
        return onThisFile([&] { return fillWhenReady(file_.handle, buffer, stopToken); });
    }

private:
    // Cancellation passes through as it is: it is no failure of the file.
    template <typename Step>
    auto onThisFile(Step&& step) const -> decltype(step()) {
        try {
            return step();
        } catch (const HashServiceError&) {
            throw FileComparisonError(side_, std::current_exception());
        } catch (const SystemError&) {
            throw FileComparisonError(side_, std::current_exception());
        }
    }

    const std::filesystem::path& location_;
    comparison::Side side_;
    OpenedFile file_;
    bool sizeKnown_;
};

// Where one file stands in a comparison that reads at least one pseudo file to its end.
struct ReadSide {
    const ComparedFile& file;
    std::span<std::uint8_t> buffer;
    std::int64_t done = 0;  // bytes read, or taken as read
    bool ended = false;
    std::size_t got = 0;  // in the buffer from the last round

    // The next piece at `done`, as long as the buffer or what is left. A file of known size
    // is read up to it and no further (its growth shows at the final validation); ending
    // sooner, it has shrunk.
    void next(const std::stop_token& stopToken) {
        got = 0;
        if (ended) {
            return;
        }
        if (file.sizeKnown()) {
            const auto count = static_cast<std::size_t>(std::min<std::int64_t>(
                file.snapshot().fileSize - done, static_cast<std::int64_t>(buffer.size())));
            file.readChunk(buffer.first(count), stopToken);
            got = count;
            ended = file.snapshot().fileSize == done + static_cast<std::int64_t>(count);
        } else {
            got = file.readToFill(buffer, stopToken);
            ended = got < buffer.size();
        }
        done += static_cast<std::int64_t>(got);
    }

    // After a difference only the length matters: a file of known size has its own.
    void skipToEnd() {
        if (file.sizeKnown()) {
            done = file.snapshot().fileSize;
            ended = true;
        }
    }
};

// Pieces of a pseudo file: small, as such files are.
constexpr std::size_t pseudoFilePiece = 64 * 1024;

// The comparison where at least one file's size is unknown: both are read in lockstep from
// their starts until each has ended, so that the verdict rests on what they held. Sizes differ
// when the bytes read do; otherwise the first difference, if any, is the mismatch.
FileComparisonResult compareReadingToTheEnd(const ComparedFile& a, const ComparedFile& b,
                                            const std::stop_token& stopToken,
                                            const ChunkObserver& afterChunk) {
    const ReadBuffer bufferA(pseudoFilePiece);
    const ReadBuffer bufferB(pseudoFilePiece);
    ReadSide sideA{a, bufferA.first(pseudoFilePiece)};
    ReadSide sideB{b, bufferB.first(pseudoFilePiece)};
    std::optional<std::int64_t> firstDifference;
    while (!sideA.ended || !sideB.ended) {
        throwIfCancelled(stopToken);
        const std::int64_t at = std::min(sideA.done, sideB.done);
        sideA.next(stopToken);
        sideB.next(stopToken);
        if (!firstDifference) {
            // Both read from the same offset until the first of them ends.
            const std::size_t common = std::min(sideA.got, sideB.got);
            const std::uint8_t* const bytesA = sideA.buffer.data();
            const std::uint8_t* const bytesB = sideB.buffer.data();
            if (std::memcmp(bytesA, bytesB, common) != 0) {
                std::size_t index = 0;
                while (bytesA[index] == bytesB[index]) {
                    ++index;
                }
                firstDifference = at + static_cast<std::int64_t>(index);
            } else if (sideA.got != sideB.got) {
                firstDifference = at + static_cast<std::int64_t>(common);
            }
            if (firstDifference) {
                sideA.skipToEnd();
                sideB.skipToEnd();
            }
        }
        if (afterChunk) {
            afterChunk(std::max(sideA.done, sideB.done));
        }
    }
    if (sideA.done != sideB.done) {
        return comparison::DifferentSize{sideA.done, sideB.done};
    }
    if (firstDifference) {
        return comparison::ContentMismatch{*firstDifference, sideA.done};
    }
    return comparison::Identical{sideA.done};
}

// The length of a pseudo file reached twice, read once.
std::int64_t lengthReadToTheEnd(const ComparedFile& file, const std::stop_token& stopToken) {
    const ReadBuffer buffer(pseudoFilePiece);
    std::int64_t length = 0;
    while (true) {
        throwIfCancelled(stopToken);
        const std::size_t got = file.readToFill(buffer.first(pseudoFilePiece), stopToken);
        length += static_cast<std::int64_t>(got);
        if (got < pseudoFilePiece) {
            return length;
        }
    }
}

}  // namespace

FileComparisonError::FileComparisonError(comparison::Side side, std::exception_ptr cause)
    : ServiceError(serviceErrorOf(cause)), side_(side), cause_(std::move(cause)) {}

FileComparisonResult compareFiles(const std::filesystem::path& first,
                                  const std::filesystem::path& second,
                                  const ProgressCallback& progress, std::stop_token stopToken,
                                  const ChunkObserver& afterChunk) {
    throwIfCancelled(stopToken);
    const ComparedFile a(first, comparison::Side::first);
    const ComparedFile b(second, comparison::Side::second);
    a.checkIdentity();
    b.checkIdentity();

    const auto finish = [&](FileComparisonResult result) -> FileComparisonResult {
        a.validate();
        b.validate();
        if (progress && !std::holds_alternative<comparison::ContentMismatch>(result)) {
            progress(1.0);
        }
        return result;
    };

    const std::int64_t sizeA = a.snapshot().fileSize;
    const std::int64_t sizeB = b.snapshot().fileSize;
    // The same file reached twice (one path, two paths, a link, a hard link) is identical
    // without reading it; a pseudo file is read once, for the length it has.
    if (a.snapshot().hasSameIdentity(b.snapshot())) {
        return finish(
            comparison::Identical{a.sizeKnown() ? sizeA : lengthReadToTheEnd(a, stopToken)});
    }
    if (!a.sizeKnown() || !b.sizeKnown()) {
        return finish(compareReadingToTheEnd(a, b, stopToken, afterChunk));
    }
    if (sizeA != sizeB) {
        return finish(comparison::DifferentSize{sizeA, sizeB});
    }
    const std::int64_t size = sizeA;
    if (size < 1) {
        return finish(comparison::Identical{size});
    }

    adviseSequentialReading(a.handle(), size);
    adviseSequentialReading(b.handle(), size);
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
        a.readChunk(bufferA.first(count), stopToken);
        b.readChunk(bufferB.first(count), stopToken);
        if (std::memcmp(bufferA.data(), bufferB.data(), count) != 0) {
            std::size_t index = 0;
            while (bufferA.data()[index] == bufferB.data()[index]) {
                ++index;
            }
            return finish(
                comparison::ContentMismatch{done + static_cast<std::int64_t>(index), size});
        }
        done += static_cast<std::int64_t>(count);
        throttle.advance(done, progress);
        if (afterChunk) {
            afterChunk(done);
        }
    }
    return finish(comparison::Identical{size});
}

}  // namespace orlinde::HashService
