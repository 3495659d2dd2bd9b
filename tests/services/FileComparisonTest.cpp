/*
 * Exercises compareFiles on real files in temporary directories, checking its result, its progress
 * reports and how many chunks it reads. Tests of successful comparisons go through one helper that
 * records all three, so a shortcut taken without reading shows up as a chunk count of zero.
 * Failure cases instead turn the thrown error into a short text that can be compared with the
 * expected one. The chunk observer also lets the tests act in the middle of a comparison, to
 * shrink a file or request a stop at a known point.
 */
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "ChildProcess.h"
#include "HashServiceError.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"
#include "hashing/HashService.h"

namespace orlinde {
namespace {

using namespace HashService::comparison;
using HashService::compareFiles;
using HashService::FileComparisonResult;

constexpr std::size_t twentyMiB = 20 * 1024 * 1024;

struct ComparisonRun {
    FileComparisonResult result;
    std::vector<double> progress;
    std::size_t chunksRead = 0;
};

// Runs to completion or throws: the empty braces pass a default stop token, which can never
// request a stop. The callbacks capture run by reference, so they fill the same object that
// receives the result.
ComparisonRun compare(const std::filesystem::path& first, const std::filesystem::path& second) {
    ComparisonRun run;
    run.result = compareFiles(
        first, second, [&](double fraction) { run.progress.push_back(fraction); }, {},
        [&](std::int64_t) { ++run.chunksRead; });
    return run;
}

TEST(FileComparison, OneFileReachedTwiceIsIdenticalWithoutReading) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "file", std::string("some content"));
    std::filesystem::create_hard_link(folder / "file", folder / "hard link");
    // The relative target is resolved against the directory holding the link, not the working
    // directory, so it reaches the file beside it.
    std::filesystem::create_symlink("file", folder / "symbolic link");
    for (const char* other : {"file", "hard link", "symbolic link"}) {
        const ComparisonRun run = compare(folder / "file", folder / other);
        // Identical carries the size in bytes; "some content" has 12.
        EXPECT_EQ(run.result, FileComparisonResult(Identical{12})) << other;
        EXPECT_EQ(run.chunksRead, 0u) << other;
        EXPECT_EQ(run.progress, std::vector<double>{1.0}) << other;
    }
}

TEST(FileComparison, SizesAndEmptyFiles) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "ten", test::patternBytes(10));
    test::writeFile(folder / "eleven", test::patternBytes(11));
    test::writeFile(folder / "empty", std::string());
    test::writeFile(folder / "also empty", std::string());

    const ComparisonRun tenFirst = compare(folder / "ten", folder / "eleven");
    // The sizes follow the argument order, which the swapped call below confirms.
    EXPECT_EQ(tenFirst.result, FileComparisonResult(DifferentSize{10, 11}));
    EXPECT_EQ(tenFirst.chunksRead, 0u);
    EXPECT_EQ(tenFirst.progress, std::vector<double>{1.0});
    EXPECT_EQ(compare(folder / "eleven", folder / "ten").result,
              FileComparisonResult(DifferentSize{11, 10}));

    const ComparisonRun empty = compare(folder / "empty", folder / "also empty");
    EXPECT_EQ(empty.result, FileComparisonResult(Identical{0}));
    EXPECT_EQ(empty.progress, std::vector<double>{1.0});
}

TEST(FileComparison, FirstDifferenceInLargeFiles) {
    test::TemporaryDirectory folder;
    auto bytes = test::patternBytes(twentyMiB);
    test::writeFile(folder / "a", bytes);
    test::writeFile(folder / "same", bytes);

    const ComparisonRun same = compare(folder / "a", folder / "same");
    EXPECT_EQ(same.result, FileComparisonResult(Identical{static_cast<std::int64_t>(twentyMiB)}));
    // Each report is the fraction compared so far: steps of 8 MiB in 20 MiB give 0.4 and 0.8, and
    // the remaining 4 MiB bring it to 1.0.
    EXPECT_EQ(same.progress, (std::vector<double>{0.4, 0.8, 1.0}));

    bytes.back() ^= 1;
    test::writeFile(folder / "last differs", bytes);
    const ComparisonRun last = compare(folder / "a", folder / "last differs");
    // The offset counts from zero, so the last of 20 * 1024 * 1024 = 20,971,520 bytes is at
    // 20,971,519. The second number is the common size.
    EXPECT_EQ(last.result, FileComparisonResult(ContentMismatch{20'971'519, 20'971'520}));
    EXPECT_EQ(last.progress, (std::vector<double>{0.4, 0.8}));  // no final report for a mismatch

    // Flipping the same bit again restores the last byte, leaving the first byte as the only
    // difference.
    bytes.back() ^= 1;
    bytes.front() ^= 1;
    test::writeFile(folder / "first differs", bytes);
    EXPECT_EQ(compare(folder / "a", folder / "first differs").result,
              FileComparisonResult(ContentMismatch{0, 20'971'520}));
}

// Which file a failed comparison names, and why: "first: " or "second: " and the message.
std::string failureOf(const std::filesystem::path& first, const std::filesystem::path& second,
                      const HashService::ChunkObserver& afterChunk = {}) {
    try {
        compareFiles(first, second, {}, {}, afterChunk);
        // An ordinary return value, so a comparison that unexpectedly succeeds fails the caller's
        // equality check with readable text.
        return "no failure";
    } catch (const HashService::FileComparisonError& error) {
        try {
            // The cause is held as an exception pointer, and rethrowing it is the way to reach its
            // message.
            std::rethrow_exception(error.cause());
        } catch (const std::exception& cause) {
            EXPECT_STREQ(error.what(), cause.what()) << "the message is the cause's own";
        }
        return (error.side() == Side::first ? "first: " : "second: ") + std::string(error.what());
    }
}

TEST(FileComparison, AFailureNamesTheFileAtFault) {
    test::TemporaryDirectory folder;
    namespace fs = std::filesystem;
    // Readable and, for the file shrunk during the read, writable by the child that runs
    // without root.
    fs::permissions(folder.path(), fs::perms::all);
    test::writeFile(folder / "file", std::string("x"));
    test::writeFile(folder / "unreadable", std::string("x"));
    fs::permissions(folder / "unreadable", fs::perms::none);
    fs::create_directory(folder / "folder");
    // Two chunks, so that a file can shrink between them; made again for every case.
    const auto makeLargeFiles = [&folder] {
        for (const char* name : {"large", "large copy"}) {
            test::writeFile(folder / name, std::string());
            // Growing an empty file fills it with zeros, so both files have equal size and
            // content. Neither a size difference nor a mismatch can end the comparison before the
            // shrinking takes effect.
            fs::resize_file(folder / name, 2 * HashService::fileChunkSize);
            fs::permissions(folder / name, fs::perms::all);
        }
    };
    const std::string notRegular =
        HashServiceError::message(HashServiceError::Code::notRegularFile);
    const std::string changed =
        HashServiceError::message(HashServiceError::Code::fileChangedDuringRead);

    struct Case {
        const char* name;
        fs::path first;
        fs::path second;
        std::string failure;
        // Empty means that nothing is shrunk, so most cases can leave it out.
        fs::path shrunkAfterFirstChunk = {};
    };
    // With both files missing, the first one is the one named.
    const std::vector<Case> cases = {
        {"A missing", folder / "missing", folder / "file", "first: No such file or directory"},
        {"B missing", folder / "file", folder / "missing", "second: No such file or directory"},
        {"A unreadable", folder / "unreadable", folder / "file", "first: Permission denied"},
        {"B unreadable", folder / "file", folder / "unreadable", "second: Permission denied"},
        {"A a folder", folder / "folder", folder / "file", "first: " + notRegular},
        {"B a folder", folder / "file", folder / "folder", "second: " + notRegular},
        {"both missing", folder / "missing", folder / "missing",
         "first: No such file or directory"},
        {"A shrinks during the read", folder / "large", folder / "large copy", "first: " + changed,
         folder / "large"},
        {"B shrinks during the read", folder / "large", folder / "large copy", "second: " + changed,
         folder / "large copy"},
    };
    for (const Case& c : cases) {
        // An earlier case may have left one of the files at half a chunk, which would make the
        // sizes differ from the start.
        makeLargeFiles();
        const auto shrink = [&c](std::int64_t) {
            if (!c.shrunkAfterFirstChunk.empty()) {
                // Half a chunk is less than what has already been read, so the next read starts
                // beyond the new end of the file. Repeating the call for a later chunk sets the
                // same size again.
                fs::resize_file(c.shrunkAfterFirstChunk, HashService::fileChunkSize / 2);
            }
        };
        EXPECT_EQ(
            test::reportWithoutPrivileges([&] { return failureOf(c.first, c.second, shrink); }),
            c.failure)
            << c.name;
    }
}

TEST(FileComparison, Cancellation) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "file", test::patternBytes(twentyMiB));
    test::writeFile(folder / "copy", test::patternBytes(twentyMiB));
    std::stop_source stop;
    // The stop is requested from within the first chunk report, with most of the 20 MiB still to
    // compare. The contents are equal, so no mismatch can end the run before the request is
    // noticed.
    EXPECT_THROW(compareFiles(folder / "file", folder / "copy", {}, stop.get_token(),
                              [&](std::int64_t) { stop.request_stop(); }),
                 CancellationError);
}

}  // namespace
}  // namespace orlinde
