#include <atomic>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HashServiceError.h"
#include "TemporaryDirectory.h"
#include "engines/DigestEngine.h"
#include "hashing/HashService.h"
#include "hashing/PieceReading.h"
#include "io/GuardedReading.h"
#include "io/MemoryFileSystem.h"
#include "io/SystemError.h"
#include "parallel/WorkSharing.h"

namespace orlinde {
namespace {

using HashService::ReadSchedule;

// Signed, like the file sizes and offsets it is combined with. Sizes in the tests are written as
// multiples of it, so they keep hitting the piece boundaries if the constant changes.
constexpr std::int64_t chunk = static_cast<std::int64_t>(HashService::fileChunkSize);

// Byte i of every fixture: a pattern that does not repeat at any piece boundary, so a piece
// delivered twice, out of order or from the wrong half of the buffer shows.
std::uint8_t patternByte(std::int64_t i) {
    std::uint64_t mixed = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15u;
    mixed ^= mixed >> 29;
    return static_cast<std::uint8_t>(mixed >> 56);
}

std::filesystem::path writePatternFile(const test::TemporaryDirectory& folder, std::int64_t size) {
    const std::filesystem::path file = folder / "file";
    std::vector<char> bytes(static_cast<std::size_t>(size));
    for (std::int64_t i = 0; i < size; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(patternByte(i));
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anyone opens the returned path. For size 0 it still creates the empty file.
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return file;
}

// Where each piece of a file of that size ends: every chunk, then the file's end.
std::vector<std::int64_t> pieceEnds(std::int64_t size) {
    std::vector<std::int64_t> ends;
    // Strictly less, so that a size that is an exact multiple does not get its last end twice:
    // chunk gives {chunk}, chunk + 1 gives {chunk, chunk + 1}, and 0 gives no pieces at all.
    for (std::int64_t end = chunk; end < size; end += chunk) {
        ends.push_back(end);
    }
    if (size > 0) {
        ends.push_back(size);
    }
    return ends;
}

struct Reading {
    std::int64_t mismatchAt = -1;  // first byte that differs from the pattern
    std::int64_t delivered = 0;
    std::vector<std::int64_t> pieceEnds;  // as afterPiece saw them
    std::size_t largestPiece = 0;
};

// The size is what the caller claims, not what the file has, which lets a test claim too much.
// Both callbacks write to the same Reading without a lock, so this relies on them not running at
// the same time.
Reading readPattern(const std::filesystem::path& file, std::int64_t size, ReadSchedule schedule) {
    OpenedFile opened = openRegularFileForReading(file);
    Reading reading;
    HashService::readInPieces(
        opened.handle, size, schedule,
        [&](ByteView piece) {
            for (std::uint8_t byte : piece) {
                // The expected byte follows from the number of bytes delivered so far, so a lost,
                // repeated or misplaced piece shows up as a mismatch from that point on. Only the
                // first mismatch is kept.
                if (reading.mismatchAt < 0 && byte != patternByte(reading.delivered)) {
                    reading.mismatchAt = reading.delivered;
                }
                ++reading.delivered;
            }
            reading.largestPiece = std::max(reading.largestPiece, piece.size());
        },
        [&](std::int64_t read) { reading.pieceEnds.push_back(read); });
    return reading;
}

// Keeps every byte it is given; its ranges join by appending what they were given, so a part
// joined twice, out of order or with the wrong length shows. Made to fetch, it takes
// updateFrom as BLAKE3 does, its shares fetched on the helpers from the last to the first, so
// a source that reads the wrong place of the file shows as well; and like BLAKE3 it says that
// it spreads its updates. beforeUpdate runs first in every update.
class RecordingEngine final : public DigestEngine {
public:
    enum class Input { given, fetched };
    explicit RecordingEngine(Input input = Input::given) : input_(input) {}

    std::function<void(ByteView)> beforeUpdate;

    bool spreadsUpdates() const noexcept override { return input_ == Input::fetched; }
    bool updateFrom(const ByteSource& source, std::uint64_t length) override {
        if (input_ != Input::fetched) {
            return false;
        }
        constexpr std::size_t share = 64 << 10;
        const std::size_t start = bytes_.size();
        bytes_.resize(start + length);
        const std::size_t shares = (length + share - 1) / share;
        runInParallel(shares, [&](std::size_t i) {
            const std::size_t at = (shares - 1 - i) * share;
            source(std::span(bytes_).subspan(start + at, std::min<std::size_t>(share, length - at)),
                   at);
        });
        ++fetchedUpdates_;
        return true;
    }
    void update(ByteView bytes) override {
        if (beforeUpdate) {
            beforeUpdate(bytes);
        }
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    std::string finalizedHex() const override { return {}; }
    std::string_view implementationName() const override { return "recording"; }
    std::unique_ptr<DigestEngine> startRange() const override {
        return std::make_unique<RecordingEngine>();
    }
    void joinRange(const DigestEngine& range, std::uint64_t length) override {
        const auto& recorded = dynamic_cast<const RecordingEngine&>(range).bytes_;
        if (recorded.size() != length) {
            throw std::logic_error("a range joined with the wrong length");
        }
        update(recorded);
        ++joinedRanges_;
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t joinedRanges() const { return joinedRanges_; }
    std::size_t fetchedUpdates() const { return fetchedUpdates_; }

private:
    Input input_;
    std::vector<std::uint8_t> bytes_;
    std::size_t joinedRanges_ = 0;
    std::size_t fetchedUpdates_ = 0;
};

struct EngineReading {
    std::int64_t mismatchAt = -1;
    std::int64_t delivered = 0;
    std::size_t joinedRanges = 0;
    std::size_t fetchedUpdates = 0;
};

EngineReading readPatternIntoEngine(const std::filesystem::path& file, std::int64_t size,
                                    ReadSchedule schedule,
                                    RecordingEngine::Input input = RecordingEngine::Input::given) {
    OpenedFile opened = openRegularFileForReading(file);
    RecordingEngine engine(input);
    HashService::readInPieces(opened.handle, size, schedule, engine, [](std::int64_t) {});
    EngineReading reading;
    reading.delivered = static_cast<std::int64_t>(engine.bytes().size());
    reading.joinedRanges = engine.joinedRanges();
    reading.fetchedUpdates = engine.fetchedUpdates();
    for (std::int64_t i = 0; i < reading.delivered; ++i) {
        if (engine.bytes()[static_cast<std::size_t>(i)] != patternByte(i)) {
            reading.mismatchAt = i;
            break;
        }
    }
    return reading;
}

// The tests of readInPieces loop over this list, so a new schedule is covered once it is added
// here; nameOf needs a case for it too.
constexpr ReadSchedule schedules[] = {ReadSchedule::serial, ReadSchedule::ahead,
                                      ReadSchedule::automatic};

std::string nameOf(ReadSchedule schedule) {
    switch (schedule) {
        case ReadSchedule::serial:
            return "serial";
        case ReadSchedule::ahead:
            return "ahead";
        case ReadSchedule::automatic:
            return "automatic";
    }
    return "?";
}

// The system's temporary folder, and a file system in memory where there is one (tmpfs
// refuses non-blocking reads, so its pieces take a path of their own).
std::vector<std::filesystem::path> folderKinds() {
    std::vector<std::filesystem::path> kinds{std::filesystem::temp_directory_path()};
    if (isOnMemoryFileSystem(std::filesystem::path("/dev/shm"))) {
        kinds.emplace_back("/dev/shm");
    }
    return kinds;
}

// Whether this kernel can tell which pages of a file are in the page cache (cachestat came
// with Linux 6.5); without it, only files on a memory file system are known to be in memory.
bool kernelLooksUpPageCache() {
    constexpr long cachestatCall = 451;
    struct {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    } range;
    std::uint64_t counts[5] = {};
    const int descriptor = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    const bool works = ::syscall(cachestatCall, descriptor, &range, counts, 0) == 0;
    ::close(descriptor);
    return works;
}

// Where a pass finds its file: all in memory (each piece copied in parts), or none of it (read
// from the device; streamed in smaller pieces when reading ahead).
enum class Residence { inMemory, onDevice };

std::string nameOf(Residence residence) {
    return residence == Residence::inMemory ? "in memory" : "on the device";
}

void placeFile(const std::filesystem::path& file, Residence residence) {
    OpenedFile opened = openRegularFileForReading(file);
    ASSERT_EQ(::fsync(opened.handle.descriptor()), 0);
    ASSERT_EQ(::posix_fadvise(
                  opened.handle.descriptor(), 0, 0,
                  residence == Residence::inMemory ? POSIX_FADV_WILLNEED : POSIX_FADV_DONTNEED),
              0);
    if (residence == Residence::inMemory) {
        std::vector<std::uint8_t> bytes(1 << 20);
        for (std::int64_t at = 0; opened.handle.readAt(bytes, at) > 0;
             at += static_cast<std::int64_t>(bytes.size())) {
        }
    }
}

TEST(PieceReading, EveryScheduleDeliversEachByteOnceInOrder) {
    const std::int64_t sizes[] = {0, 1, 4096, chunk - 1, chunk, chunk + 1, 3 * chunk + 12345};
    for (const std::filesystem::path& parent : folderKinds()) {
        for (std::int64_t size : sizes) {
            test::TemporaryDirectory folder(parent);
            const std::filesystem::path file = writePatternFile(folder, size);
            const std::vector<std::int64_t> expectedEnds = pieceEnds(size);
            for (ReadSchedule schedule : schedules) {
                SCOPED_TRACE(parent.native() + ", " + nameOf(schedule) + ", " +
                             std::to_string(size) + " bytes");
                const Reading reading = readPattern(file, size, schedule);
                EXPECT_EQ(reading.mismatchAt, -1);
                EXPECT_EQ(reading.delivered, size);
                EXPECT_EQ(reading.pieceEnds, expectedEnds);
                EXPECT_LE(reading.largestPiece, HashService::fileChunkSize);

                // Into one engine whose ranges join: large cached pieces are digested in parts.
                const EngineReading joined = readPatternIntoEngine(file, size, schedule);
                EXPECT_EQ(joined.mismatchAt, -1);
                EXPECT_EQ(joined.delivered, size);
                if (size > chunk && parallelism() > 1) {
                    EXPECT_GT(joined.joinedRanges, 0u);
                }

                // Into one engine that fetches its input: pieces in memory are fetched.
                const EngineReading fetched =
                    readPatternIntoEngine(file, size, schedule, RecordingEngine::Input::fetched);
                EXPECT_EQ(fetched.mismatchAt, -1);
                EXPECT_EQ(fetched.delivered, size);
                const bool readsAhead = schedule == ReadSchedule::ahead ||
                                        (schedule == ReadSchedule::automatic && parallelism() > 1);
                if (size > chunk && readsAhead &&
                    (kernelLooksUpPageCache() || isOnMemoryFileSystem(parent))) {
                    EXPECT_GT(fetched.fetchedUpdates, 0u);
                }
            }
        }
    }
}

// Large pieces are copied in parts at once only where the data is in memory; the rest is read
// afterwards in order, and a piece that was not all in memory makes the next one a single
// read. Dropping ranges from the page cache (on 2 MiB boundaries, so that large page-cache
// folios go too) makes pieces of every kind, and parts that are cut short.
TEST(PieceReading, PartsNotInMemoryAreReadTheOrdinaryWay) {
    constexpr std::int64_t mib = 1 << 20;
    struct Range {
        std::int64_t start;
        std::int64_t length;
    };
    struct Case {
        const char* name;
        std::vector<Range> dropped;
    };
    const std::int64_t size = 3 * chunk + 12345;
    const Case cases[] = {
        {"every other 2 MiB",
         {{2 * mib, 2 * mib},
          {6 * mib, 2 * mib},
          {10 * mib, 2 * mib},
          {14 * mib, 2 * mib},
          {18 * mib, 2 * mib},
          {22 * mib, 4 * mib}}},
        {"the whole file", {{0, 0}}},
        {"the first piece, then whole pieces", {{0, chunk}}},
        {"part of the third piece after two whole ones", {{chunk * 2 + 2 * mib, 2 * mib}}},
        {"the end of the second piece and the start of the third", {{chunk + 6 * mib, 4 * mib}}},
    };
    test::TemporaryDirectory folder;
    const std::filesystem::path file = writePatternFile(folder, size);
    // Everything in memory first, then the case's ranges out of it.
    const auto leaveInMemoryAllBut = [&](const Case& c) {
        OpenedFile opened = openRegularFileForReading(file);
        ASSERT_EQ(::fsync(opened.handle.descriptor()), 0);
        readPattern(file, size, ReadSchedule::serial);
        for (const Range& range : c.dropped) {
            ::posix_fadvise(opened.handle.descriptor(), range.start, range.length,
                            POSIX_FADV_DONTNEED);
        }
    };
    // Kernels before cachestat copy what memory holds of a piece first, then read the rest.
    for (bool lookups : {true, false}) {
        HashService::allowPageCacheLookups(lookups);
        for (const Case& c : cases) {
            for (ReadSchedule schedule : schedules) {
                SCOPED_TRACE(std::string(c.name) + ", " + nameOf(schedule) +
                             (lookups ? "" : ", without page cache lookups"));
                leaveInMemoryAllBut(c);
                const Reading reading = readPattern(file, size, schedule);
                EXPECT_EQ(reading.mismatchAt, -1);
                EXPECT_EQ(reading.delivered, size);

                // Into an engine whose ranges join: a part cut short is finished in file order
                // and still joins whole.
                leaveInMemoryAllBut(c);
                const EngineReading joined = readPatternIntoEngine(file, size, schedule);
                EXPECT_EQ(joined.mismatchAt, -1);
                EXPECT_EQ(joined.delivered, size);

                // Into an engine that fetches: what is not in memory is read the ordinary way.
                leaveInMemoryAllBut(c);
                const EngineReading fetched =
                    readPatternIntoEngine(file, size, schedule, RecordingEngine::Input::fetched);
                EXPECT_EQ(fetched.mismatchAt, -1);
                EXPECT_EQ(fetched.delivered, size);
            }
        }
    }
    HashService::allowPageCacheLookups(true);
}

// An engine that fetches takes the pieces found in memory; from the first that is not, the
// rest of the file is read the ordinary way and given to it in order.
TEST(PieceReading, AFetchingPassReadsOnWhereMemoryEnds) {
    constexpr std::int64_t mib = 1 << 20;
    test::TemporaryDirectory folder;
    if (isOnMemoryFileSystem(folder.path()) || !kernelLooksUpPageCache()) {
        GTEST_SKIP() << "needs a file system on a device and a kernel with cachestat";
    }
    // Past the look-ahead the first piece is checked with, so that pieces are fetched first.
    const std::int64_t size = 6 * chunk + 100;
    const std::filesystem::path file = writePatternFile(folder, size);
    OpenedFile opened = openRegularFileForReading(file);
    ASSERT_EQ(::fsync(opened.handle.descriptor()), 0);
    readPattern(file, size, ReadSchedule::serial);
    ::posix_fadvise(opened.handle.descriptor(), 5 * chunk + 2 * mib, 2 * mib, POSIX_FADV_DONTNEED);

    const EngineReading fetched =
        readPatternIntoEngine(file, size, ReadSchedule::ahead, RecordingEngine::Input::fetched);
    EXPECT_EQ(fetched.mismatchAt, -1);
    EXPECT_EQ(fetched.delivered, size);
    EXPECT_EQ(fetched.fetchedUpdates, 5u);
}

TEST(PieceReading, AFileThatEndsSoonerIsAChange) {
    test::TemporaryDirectory folder;
    const std::int64_t actual = 2 * chunk + 100;
    const std::filesystem::path file = writePatternFile(folder, actual);
    for (const std::int64_t claimed : {actual + 1, 3 * chunk, 4 * chunk}) {
        for (ReadSchedule schedule : schedules) {
            SCOPED_TRACE(nameOf(schedule) + ", claimed " + std::to_string(claimed));
            try {
                readPattern(file, claimed, schedule);
                ADD_FAILURE() << "a short file was read as complete";
            } catch (const HashServiceError& error) {
                EXPECT_EQ(error.code(), HashServiceError::Code::fileChangedDuringRead);
            }
            try {
                readPatternIntoEngine(file, claimed, schedule, RecordingEngine::Input::fetched);
                ADD_FAILURE() << "a short file was fetched as complete";
            } catch (const HashServiceError& error) {
                EXPECT_EQ(error.code(), HashServiceError::Code::fileChangedDuringRead);
            }
        }
    }
}

TEST(PieceReading, AFailingDigestStopsTheReadAndReachesTheCaller) {
    test::TemporaryDirectory folder;
    const std::int64_t size = 4 * chunk;
    const std::filesystem::path file = writePatternFile(folder, size);
    for (ReadSchedule schedule : schedules) {
        SCOPED_TRACE(nameOf(schedule));
        OpenedFile opened = openRegularFileForReading(file);
        int digested = 0;
        std::vector<std::int64_t> seen;
        // The digest throws on the second piece. The exception has to come out of readInPieces
        // with its type intact, whichever schedule is used.
        EXPECT_THROW(HashService::readInPieces(
                         opened.handle, size, schedule,
                         [&](ByteView) {
                             if (++digested == 2) {
                                 throw std::runtime_error("engine failed");
                             }
                         },
                         [&](std::int64_t read) { seen.push_back(read); }),
                     std::runtime_error);
        // No third piece is handed over after the failure, even where a schedule reads ahead.
        EXPECT_EQ(digested, 2);
        // Progress is reported after a piece has been digested, so the failed second piece must
        // not appear.
        EXPECT_EQ(seen, std::vector<std::int64_t>{chunk});
    }
}

std::vector<std::pair<Residence, ReadSchedule>> residencesAndSchedules() {
    std::vector<std::pair<Residence, ReadSchedule>> all;
    for (Residence residence : {Residence::inMemory, Residence::onDevice}) {
        for (ReadSchedule schedule : schedules) {
            all.emplace_back(residence, schedule);
        }
    }
    return all;
}

// While a slow digest holds a piece, reading ahead goes into the other half of the buffer only:
// bytes reused too soon show as bytes that change under the digest.
TEST(PieceReading, APieceStaysIntactUntilItsDigestReturns) {
    test::TemporaryDirectory folder;
    const std::int64_t size = 5 * chunk + 333;
    const std::filesystem::path file = writePatternFile(folder, size);
    for (const auto& [residence, schedule] : residencesAndSchedules()) {
        SCOPED_TRACE(nameOf(residence) + ", " + nameOf(schedule));
        placeFile(file, residence);
        OpenedFile opened = openRegularFileForReading(file);
        std::int64_t delivered = 0;
        std::int64_t mismatchAt = -1;
        HashService::readInPieces(
            opened.handle, size, schedule,
            [&](ByteView piece) {
                const auto check = [&] {
                    for (std::size_t i = 0; i < piece.size(); ++i) {
                        const std::int64_t at = delivered + static_cast<std::int64_t>(i);
                        if (mismatchAt < 0 && piece[i] != patternByte(at)) {
                            mismatchAt = at;
                        }
                    }
                };
                check();
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                check();
                delivered += static_cast<std::int64_t>(piece.size());
            },
            [](std::int64_t) {});
        EXPECT_EQ(mismatchAt, -1);
        EXPECT_EQ(delivered, size);
    }
}

// From the device, an engine that spreads its updates digests the stream while a reader of its
// own reads on: a slow digest still sees each block as it was read, and a failing one ends the
// stream and reaches the caller.
TEST(PieceReading, AStreamBesideItsReaderKeepsEachBlockAndStopsAtAFailure) {
    test::TemporaryDirectory folder;
    const std::int64_t size = 3 * chunk + 333;
    const std::filesystem::path file = writePatternFile(folder, size);
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the digest fails" : "the digest is slow");
        placeFile(file, Residence::onDevice);
        OpenedFile opened = openRegularFileForReading(file);
        RecordingEngine engine(RecordingEngine::Input::fetched);
        std::int64_t given = 0;
        engine.beforeUpdate = [&](ByteView bytes) {
            // Bytes reused too soon would change under this wait, before they are recorded.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            given += static_cast<std::int64_t>(bytes.size());
            if (fails && given > chunk) {
                throw std::runtime_error("digest failed");
            }
        };
        std::vector<std::int64_t> reports;
        const auto readAll = [&] {
            HashService::readInPieces(opened.handle, size, ReadSchedule::ahead, engine,
                                      [&](std::int64_t read) { reports.push_back(read); });
        };
        if (fails) {
            EXPECT_THROW(readAll(), std::runtime_error);
            EXPECT_EQ(reports, std::vector<std::int64_t>{chunk});
        } else {
            readAll();
            EXPECT_EQ(reports, pieceEnds(size));
        }
        const std::vector<std::uint8_t>& recorded = engine.bytes();
        std::int64_t mismatchAt = -1;
        for (std::size_t i = 0; i < recorded.size() && mismatchAt < 0; ++i) {
            if (recorded[i] != patternByte(static_cast<std::int64_t>(i))) {
                mismatchAt = static_cast<std::int64_t>(i);
            }
        }
        EXPECT_EQ(mismatchAt, -1);
        EXPECT_EQ(static_cast<std::int64_t>(recorded.size()), fails ? chunk : size);
    }
}

// A failure part way through a pass ends it: the pieces before it were delivered whole and in
// order, nothing is delivered after it, and it reaches the caller once a read in flight is
// finished.
TEST(PieceReading, AFailurePartWayEndsThePassWithWhatCameBefore) {
    test::TemporaryDirectory folder;
    const std::int64_t size = 6 * chunk;
    const std::filesystem::path file = writePatternFile(folder, size);
    enum class Failure { digestFails, reportFails, fileShrinks, readsFail };
    struct Case {
        const char* name;
        Failure failure;
    };
    const Case cases[] = {
        // The digest is slow, so a read ahead has finished long before these happen.
        {"the digest of the second piece fails", Failure::digestFails},
        {"the report of the second piece fails", Failure::reportFails},
        {"the file shrinks to half a piece past the second", Failure::fileShrinks},
        {"the descriptor stops reading during the second piece", Failure::readsFail},
    };
    for (const Case& c : cases) {
        for (const auto& [residence, schedule] : residencesAndSchedules()) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(residence) + ", " + nameOf(schedule));
            writePatternFile(folder, size);
            placeFile(file, residence);
            OpenedFile opened = openRegularFileForReading(file);
            const int writeOnly = ::open(file.c_str(), O_WRONLY);
            ASSERT_GE(writeOnly, 0);
            std::int64_t delivered = 0;
            std::int64_t mismatchAt = -1;
            std::int64_t deliveredAfterFailure = 0;
            bool failed = false;
            std::vector<std::int64_t> reports;
            try {
                HashService::readInPieces(
                    opened.handle, size, schedule,
                    [&](ByteView piece) {
                        if (failed) {
                            deliveredAfterFailure += static_cast<std::int64_t>(piece.size());
                        }
                        for (std::size_t i = 0; i < piece.size(); ++i) {
                            const std::int64_t at = delivered + static_cast<std::int64_t>(i);
                            if (mismatchAt < 0 && piece[i] != patternByte(at)) {
                                mismatchAt = at;
                            }
                        }
                        delivered += static_cast<std::int64_t>(piece.size());
                        const bool slow =
                            c.failure == Failure::digestFails || c.failure == Failure::reportFails;
                        if (slow) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        }
                        if (delivered == 2 * chunk) {
                            if (c.failure == Failure::digestFails) {
                                failed = true;
                                throw std::runtime_error("digest failed");
                            }
                            if (c.failure == Failure::fileShrinks) {
                                ASSERT_EQ(::ftruncate(writeOnly, 2 * chunk + chunk / 2), 0);
                            } else if (c.failure == Failure::readsFail) {
                                // Every later read of the handle's descriptor is refused.
                                ASSERT_GE(::dup2(writeOnly, opened.handle.descriptor()), 0);
                            }
                        }
                    },
                    [&](std::int64_t read) {
                        reports.push_back(read);
                        if (c.failure == Failure::reportFails && read == 2 * chunk) {
                            failed = true;
                            throw std::runtime_error("report failed");
                        }
                    });
                ADD_FAILURE() << "the pass was reported complete";
            } catch (const HashServiceError& error) {
                EXPECT_EQ(c.failure, Failure::fileShrinks);
                EXPECT_EQ(error.code(), HashServiceError::Code::fileChangedDuringRead);
            } catch (const SystemError& error) {
                EXPECT_EQ(c.failure, Failure::readsFail);
                EXPECT_EQ(error.errorNumber(), EBADF);
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()),
                          c.failure == Failure::digestFails ? "digest failed" : "report failed");
            }
            ::close(writeOnly);
            EXPECT_EQ(mismatchAt, -1);
            EXPECT_EQ(deliveredAfterFailure, 0);
            // A pass reads at most one piece ahead of its digest, so at most the first three
            // are delivered.
            EXPECT_GE(delivered, 2 * chunk);
            EXPECT_LE(delivered, 3 * chunk);
            // Reports in order, of delivered pieces only; a read that fails while a piece is
            // digested may leave that piece unreported.
            std::vector<std::int64_t> ends = pieceEnds(delivered);
            EXPECT_FALSE(reports.empty());
            EXPECT_LE(reports.size(), ends.size());
            ends.resize(std::min(ends.size(), reports.size()));
            EXPECT_EQ(reports, ends);
        }
    }
}

// Each consumer of readInPiecesToEach checks its own bytes against the pattern; a slow one
// also checks them after a pause, when a reader that reused its slot too soon would already
// have overwritten them.
struct ConsumerReading {
    // The vectors have one element per consumer and get their full size before the pass starts.
    // Each consumer then writes only to its own elements, so consumers on different threads do not
    // touch the same data.
    std::vector<std::int64_t> delivered;
    std::vector<std::int64_t> mismatchAt;
    std::vector<std::int64_t> pieceEnds;
    bool reportedTooSoon = false;
};

ConsumerReading readPatternToEach(const std::filesystem::path& file, std::int64_t size,
                                  std::size_t consumers, std::size_t slowConsumer) {
    OpenedFile opened = openRegularFileForReading(file);
    ConsumerReading reading;
    reading.delivered.assign(consumers, 0);
    reading.mismatchAt.assign(consumers, -1);
    // The progress callback reads these counters while consumers may still be running, which is
    // why they are atomic and kept apart from the plain delivered counts. Atomics cannot be
    // copied, so the vector is built with its final size.
    std::vector<std::atomic<std::int64_t>> done(consumers);
    HashService::readInPiecesToEach(
        opened.handle, size, consumers,
        [&](std::size_t consumer, ByteView piece) {
            // Leaves the delivered count alone, so it can run twice over the same piece and start
            // from the same position both times.
            const auto check = [&] {
                std::int64_t at = reading.delivered[consumer];
                for (std::uint8_t byte : piece) {
                    if (reading.mismatchAt[consumer] < 0 && byte != patternByte(at)) {
                        reading.mismatchAt[consumer] = at;
                    }
                    ++at;
                }
            };
            check();
            if (consumer == slowConsumer) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                check();
            }
            reading.delivered[consumer] += static_cast<std::int64_t>(piece.size());
            // Set only after the checks are finished, including the slow consumer's second one, so
            // the counter stands for pieces the consumer no longer needs.
            done[consumer] = reading.delivered[consumer];
        },
        [&](std::int64_t read) {
            for (const auto& consumerDone : done) {
                // A report of read bytes is due only when every consumer has finished that far. If
                // one stands at chunk while 2 * chunk is reported, the flag goes up and stays up.
                reading.reportedTooSoon = reading.reportedTooSoon || consumerDone < read;
            }
            reading.pieceEnds.push_back(read);
        });
    return reading;
}

TEST(PieceReadingToEach, EveryConsumerGetsEachByteOnceInOrder) {
    // The last size comes to ringPieces + 3 pieces, the final one of 777 bytes, so the pass is
    // longer than ringPieces and slots have to be used again.
    const std::int64_t sizes[] = {
        0, 4096, chunk, 2 * chunk + 1,
        static_cast<std::int64_t>(HashService::ringPieces + 2) * chunk + 777};
    for (std::int64_t size : sizes) {
        test::TemporaryDirectory folder;
        const std::filesystem::path file = writePatternFile(folder, size);
        const std::vector<std::int64_t> expectedEnds = pieceEnds(size);
        for (const std::size_t consumers : {std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
            // The slow consumer is once the first and once the last. With a single consumer both
            // are number 0, so that case simply runs twice.
            for (const std::size_t slow : {std::size_t{0}, consumers - 1}) {
                SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(consumers) +
                             " consumers, slow one " + std::to_string(slow));
                const ConsumerReading reading = readPatternToEach(file, size, consumers, slow);
                EXPECT_EQ(reading.delivered, std::vector<std::int64_t>(consumers, size));
                EXPECT_EQ(reading.mismatchAt, std::vector<std::int64_t>(consumers, -1));
                EXPECT_EQ(reading.pieceEnds, expectedEnds);
                EXPECT_FALSE(reading.reportedTooSoon);
            }
        }
    }
}

TEST(PieceReadingToEach, TheFirstFailureStopsEveryThreadAndReachesTheCaller) {
    test::TemporaryDirectory folder;
    const std::int64_t size = 7 * chunk;
    const std::filesystem::path file = writePatternFile(folder, size);
    struct Case {
        const char* name;
        std::int64_t claimedSize;
        int failingConsumerPiece;  // 1-based piece at which consumer 1 throws; 0: never
        int failingReportPiece;    // 1-based piece at which afterPiece throws; 0: never
    };
    const Case cases[] = {
        {"a consumer fails", size, 3, 0},
        {"the report fails", size, 0, 2},
        {"the file ends sooner", size + 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedFile opened = openRegularFileForReading(file);
        std::atomic<int> consumerPieces{0};
        int reports = 0;
        try {
            HashService::readInPiecesToEach(
                opened.handle, c.claimedSize, 3,
                [&](std::size_t consumer, ByteView) {
                    // The consumer number is tested first, so only consumer 1's pieces are
                    // counted. A limit of 0 is never met, because the counter is raised before it
                    // is compared.
                    if (consumer == 1 && ++consumerPieces == c.failingConsumerPiece) {
                        throw std::runtime_error("consumer failed");
                    }
                },
                [&](std::int64_t) {
                    if (++reports == c.failingReportPiece) {
                        throw std::runtime_error("report failed");
                    }
                });
            ADD_FAILURE() << "the pass was reported complete";
        } catch (const HashServiceError& error) {
            // Only the case that claims one byte more than the seven whole pieces may end in this
            // error; in the others it would mean that the wrong failure reached the caller.
            EXPECT_EQ(c.claimedSize, size + 1);
            EXPECT_EQ(error.code(), HashServiceError::Code::fileChangedDuringRead);
        } catch (const std::runtime_error& error) {
            // The message shows that the exception thrown in the callback is the one that arrives,
            // not a substitute.
            EXPECT_EQ(std::string(error.what()),
                      c.failingConsumerPiece != 0 ? "consumer failed" : "report failed");
            if (c.failingConsumerPiece != 0) {
                // Consumer 1 does not finish piece 3, so progress can have been reported for
                // pieces 1 and 2 at most: fewer than 3 reports.
                EXPECT_LT(reports, c.failingConsumerPiece);
            }
        }
    }
}

}  // namespace
}  // namespace orlinde
