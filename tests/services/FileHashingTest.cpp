/*
 * Runs hashFile on files built in a temporary folder and compares the digests with those of a
 * HashPipeline fed the same bytes at once. Recorded callbacks let the tests compare progress
 * fractions and byte counts exactly; the expected values follow from reads of 8 MiB. The chunk
 * observer also serves as a hook in the middle of a read, where a test swaps a link or requests a
 * stop. ProgressThrottle is driven alone for a billion bytes, without a file.
 */
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "HashPipeline.h"
#include "HashServiceError.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"
#include "hashing/HashService.h"
#include "hashing/ProgressThrottle.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

using HashService::fileChunkSize;
using HashService::hashFile;

// Two full chunks of 8 MiB and a last one of 4 MiB, so both a full and a short read occur.
constexpr std::size_t twentyMiB = 20 * 1024 * 1024;

// Hashes the bytes in a single update, so equality with hashFile shows that cutting a file into
// chunks leaves the digests unchanged.
DigestMap pipelineDigests(ByteView bytes, AlgorithmSet algorithms) {
    HashPipeline pipeline(algorithms);
    pipeline.update(bytes);
    return pipeline.finalize();
}

// Both callbacks capture this: a Recorded must stay where it is, neither moved nor destroyed,
// until the hashFile call using them has returned.
struct Recorded {
    std::vector<double> progress;
    std::vector<std::int64_t> chunks;
    HashService::ProgressCallback progressCallback() {
        return [this](double fraction) { progress.push_back(fraction); };
    }
    HashService::ChunkObserver chunkObserver() {
        return [this](std::int64_t read) { chunks.push_back(read); };
    }
};

TEST(FileHashing, EmptyAndSmallFilesReportOnlyTheEnd) {
    test::TemporaryDirectory folder;
    for (std::size_t size : {0u, 3u, 1000u}) {
        const auto bytes = test::patternBytes(size);
        test::writeFile(folder / "file", bytes);
        Recorded recorded;
        const auto result = hashFile(folder / "file", AlgorithmSet::all(),
                                     recorded.progressCallback(), {}, recorded.chunkObserver());
        EXPECT_EQ(result.path, folder / "file");
        EXPECT_EQ(result.fileSize, static_cast<std::int64_t>(size));
        EXPECT_EQ(result.hashes, pipelineDigests(bytes, AlgorithmSet::all()));
        // An empty file also ends with 1.0, although bytes done over size would be 0/0 there; the
        // end is a report of its own.
        EXPECT_EQ(recorded.progress, std::vector<double>{1.0});
        // One read for a small file; none for an empty one.
        EXPECT_EQ(recorded.chunks.size(), size == 0 ? 0u : 1u);
        EXPECT_GE(result.duration, 0.0);

        struct stat status {};
        ::stat((folder / "file").c_str(), &status);
        ASSERT_TRUE(result.modifiedAt.has_value());
        EXPECT_DOUBLE_EQ(*result.modifiedAt, static_cast<double>(status.st_mtim.tv_sec) +
                                                 static_cast<double>(status.st_mtim.tv_nsec) / 1e9);
    }
}

TEST(FileHashing, TwentyMiBReportsAtEachChunkThenOnce1) {
    test::TemporaryDirectory folder;
    const auto bytes = test::patternBytes(twentyMiB);
    test::writeFile(folder / "file", bytes);
    Recorded recorded;
    const auto result = hashFile(folder / "file", HashAlgorithm::recommended(),
                                 recorded.progressCallback(), {}, recorded.chunkObserver());
    // 8/20, 16/20 and 20/20. Comparing doubles exactly works because a single division gives the
    // double nearest to the quotient, which is also what the literal stands for.
    EXPECT_EQ(recorded.progress, (std::vector<double>{0.4, 0.8, 1.0}));
    EXPECT_EQ(recorded.chunks, (std::vector<std::int64_t>{8 << 20, 16 << 20, 20 << 20}));
    EXPECT_EQ(result.hashes, pipelineDigests(bytes, HashAlgorithm::recommended()));
}

// For a billion bytes the step is ten million: reports come at the first chunk boundary at or
// beyond each threshold, about a hundred in all.
TEST(FileHashing, ProgressStepGrowsWithTheFile) {
    const std::int64_t size = 1'000'000'000;
    HashService::ProgressThrottle throttle(size);
    std::vector<std::int64_t> reportedAt;
    std::int64_t done = 0;
    while (done < size) {
        done = std::min<std::int64_t>(done + static_cast<std::int64_t>(fileChunkSize), size);
        throttle.advance(done, [&](double fraction) {
            // Turns the fraction back into a byte count; rounding absorbs the tiny error of
            // dividing and multiplying again.
            reportedAt.push_back(std::llround(fraction * static_cast<double>(size)));
        });
    }
    ASSERT_GE(reportedAt.size(), 2u);
    // One chunk is 8,388,608 bytes, short of ten million; two are 16,777,216. Adding ten million
    // gives 26,777,216, which three chunks miss and four reach.
    EXPECT_EQ(reportedAt[0],
              2 * static_cast<std::int64_t>(fileChunkSize));  // first at or past 10^7
    EXPECT_EQ(reportedAt[1], 4 * static_cast<std::int64_t>(fileChunkSize));  // then past 2.68e7
    EXPECT_LT(reportedAt.back(), size);  // the end is reported by the caller
    EXPECT_LE(reportedAt.size(), 100u);
    for (std::size_t i = 1; i < reportedAt.size(); ++i) {
        EXPECT_GE(reportedAt[i] - reportedAt[i - 1], 10'000'000);
    }
}

// The opened file stays untouched; only the path now names another (identical) file.
TEST(FileHashing, SymbolicLinkRetargetedDuringTheReadIsDetected) {
    test::TemporaryDirectory folder;
    const auto bytes = test::patternBytes(twentyMiB);
    test::writeFile(folder / "data", bytes);
    test::writeFile(folder / "copy", bytes);
    std::filesystem::create_symlink("data", folder / "link");
    try {
        hashFile(folder / "link", AlgorithmSet::all(), {}, {}, [&](std::int64_t read) {
            if (read == 8 << 20) {
                std::filesystem::create_symlink("copy", folder / "new link");
                // The rename replaces the link in one step, so the path names a file at each
                // moment and the error cannot come from a missing one.
                std::filesystem::rename(folder / "new link", folder / "link");
            }
        });
        FAIL() << "the retargeted link went unnoticed";
    } catch (const HashServiceError& error) {
        EXPECT_EQ(error.code(), HashServiceError::Code::fileChangedDuringRead);
    }
}

TEST(FileHashing, CancellingBetweenChunksEndsWithoutAResult) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "file", test::patternBytes(twentyMiB));
    std::stop_source stop;
    Recorded recorded;
    // The stop is requested once the first 8 MiB are read. That chunk's 0.4 still counts, but 0.8
    // and 1.0 must not follow.
    EXPECT_THROW(hashFile(folder / "file", AlgorithmSet::all(), recorded.progressCallback(),
                          stop.get_token(), [&](std::int64_t) { stop.request_stop(); }),
                 CancellationError);
    EXPECT_EQ(recorded.progress, std::vector<double>{0.4});  // nothing after the cancellation
}

TEST(FileHashing, RefusalsBeforeReading) {
    test::TemporaryDirectory folder;
    std::filesystem::create_directory(folder / "folder");
    ::mkfifo((folder / "fifo").c_str(), 0600);
    // Returns the code hashFile failed with. If nothing is thrown, the failure is recorded and a
    // code that none of the cases expects is returned, so the comparison fails too.
    const auto codeOf = [&](const std::filesystem::path& path, AlgorithmSet algorithms) {
        try {
            hashFile(path, algorithms, {});
        } catch (const HashServiceError& error) {
            return error.code();
        }
        ADD_FAILURE() << path;
        return HashServiceError::Code::fileChangedDuringRead;
    };
    // The empty set is refused before the path is even looked at.
    EXPECT_EQ(codeOf(folder / "missing", {}), HashServiceError::Code::noAlgorithms);
    EXPECT_EQ(codeOf(folder / "folder", AlgorithmSet::all()),
              HashServiceError::Code::notRegularFile);
    // A plain open of a FIFO for reading waits for a writer, and none exists here, so a missing
    // type check would show as a hang.
    EXPECT_EQ(codeOf(folder / "fifo", AlgorithmSet::all()), HashServiceError::Code::notRegularFile);
    try {
        hashFile(folder / "missing", AlgorithmSet::all(), {});
        FAIL() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
}

TEST(FileHashing, SymbolicLinkKeepsTheCallersPath) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "target", std::string("abc"));
    std::filesystem::create_symlink(folder / "target", folder / "link");
    const auto result = hashFile(folder / "link", {HashAlgorithm::sha256}, {});
    EXPECT_EQ(result.path, folder / "link");
    // The size of the target's content; the link's own size would be the length of the path it
    // holds.
    EXPECT_EQ(result.fileSize, 3);
    EXPECT_EQ(result.hashes.at(HashAlgorithm::sha256),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace orlinde
