#include <cstring>
#include <memory>
#include <string>

#include "Cancellation.h"
#include "HashServiceError.h"
#include "hashing/HashService.h"
#include "hashing/ProgressThrottle.h"
#include "hashing/ReadBuffer.h"
#include "hashing/SequentialReadingAdvice.h"
#include "io/GuardedReading.h"
#include "io/SystemError.h"

namespace orlinde::HashService {
namespace {

std::string messageOf(const std::exception_ptr& cause) {
    try {
        std::rethrow_exception(cause);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return {};
    }
}

// One of the two files; every step on it that fails says which file it was.
class ComparedFile {
public:
    ComparedFile(const std::filesystem::path& location, comparison::Side side)
        : location_(location),
          side_(side),
          file_(onThisFile([&] { return openRegularFileForReading(location); })) {}

    const FileSnapshot& snapshot() const { return file_.snapshot; }
    const FileHandle& handle() const { return file_.handle; }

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
};

}  // namespace

FileComparisonError::FileComparisonError(comparison::Side side, std::exception_ptr cause)
    : std::runtime_error(messageOf(cause)), side_(side), cause_(std::move(cause)) {}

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
    // without reading it.
    if (a.snapshot().hasSameIdentity(b.snapshot())) {
        return finish(comparison::Identical{sizeA});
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
