// Several groups of a list verified at once must look exactly like one group after another:
// the same verdicts, the same use of the digest cache, the same observer calls in the same
// order, on the calling thread.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "HashPipeline.h"
#include "TemporaryDirectory.h"
#include "checksumlist/ListVerification.h"
#include "parallel/WorkSharing.h"

namespace orlinde::ChecksumListService {
namespace {

namespace fs = std::filesystem;

std::string digestOf(const std::string& content, HashAlgorithm algorithm) {
    HashPipeline pipeline({algorithm});
    pipeline.update({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
    return pipeline.finalize().at(algorithm);
}

ChecksumListEntry entry(std::int64_t line, const std::string& path, HashAlgorithm algorithm,
                        std::string expected) {
    return {line, std::string(path), algorithm, std::move(expected)};
}

// What a run showed its observer, in order, and on which thread.
struct Transcript {
    struct Finished {
        std::size_t index;
        std::vector<ListEntryState> states;
        AlgorithmSet cached;
        AlgorithmSet computed;
        std::int64_t matched, mismatched, failed;
        bool operator==(const Finished&) const = default;
    };
    std::vector<std::string> calls;  // "start 3", "finish 3"
    std::vector<Finished> finished;
    std::vector<double> progress;
    bool onOtherThread = false;

    ListVerificationObserver observer() {
        const std::thread::id caller = std::this_thread::get_id();
        const auto note = [this, caller] {
            onOtherThread = onOtherThread || std::this_thread::get_id() != caller;
        };
        ListVerificationObserver o;
        o.groupStarted = [this, note](const ListedFileGroup&, std::size_t index, std::size_t) {
            note();
            calls.push_back("start " + std::to_string(index));
        };
        o.fileResolved = [note](const fs::path&) { note(); };
        o.chunkRead = [note](std::int64_t) { note(); };
        o.progress = [this, note](double fraction) {
            note();
            progress.push_back(fraction);
        };
        o.groupFinished = [this, note](const ListGroupResult& result) {
            note();
            calls.push_back("finish " + std::to_string(result.index));
            Finished done{result.index,
                          {},
                          result.cachedAlgorithms,
                          result.computedAlgorithms,
                          result.matched,
                          result.mismatched,
                          result.failed};
            for (const auto& verdict : result.verdicts) {
                done.states.push_back(verdict.state);
            }
            finished.push_back(std::move(done));
        };
        return o;
    }
};

// 100,000 small files, a hundred folders of a thousand, listed with mismatches, missing files
// and files reached again: through hard links listed right after them (in progress at the
// same time, with another algorithm), and through a linked folder at the end of the list,
// long after the cache has forgotten most of them.
TEST(ParallelVerification, ManyFilesGiveTheSameOutcomesAsOneAfterAnother) {
    test::TemporaryDirectory folder;
    const fs::path root = folder / "root";
    std::vector<ChecksumListEntry> entries;
    std::int64_t line = 0;
    constexpr int fileCount = 100'000;
    std::size_t linkCount = 0;
    for (int i = 0; i < fileCount; ++i) {
        char relative[32];
        std::snprintf(relative, sizeof relative, "d%02d/f%05d", i / 1000, i);
        if (i % 1000 == 0) {
            fs::create_directories((root / relative).parent_path());
        }
        const std::string content = "content of " + std::to_string(i);
        std::string expected = digestOf(content, HashAlgorithm::md5);
        if (i % 97 == 0) {
            expected = digestOf("something else", HashAlgorithm::md5);
        }
        if (i % 101 != 0) {  // otherwise listed but missing
            test::writeFile(root / relative, content);
        }
        entries.push_back(entry(++line, relative, HashAlgorithm::md5, expected));
        if (i % 50 == 1 && i % 101 != 0) {
            ++linkCount;
            const std::string linked = std::string(relative) + ".link";
            fs::create_hard_link(root / relative, root / linked);
            entries.push_back(entry(++line, linked, HashAlgorithm::md5, expected));
            entries.push_back(
                entry(++line, linked, HashAlgorithm::sha1, digestOf(content, HashAlgorithm::sha1)));
        }
    }
    fs::create_directory_symlink("d00", root / "again");
    for (int i = 0; i < 200; ++i) {
        char relative[32];
        std::snprintf(relative, sizeof relative, "again/f%05d", i);
        entries.push_back(entry(++line, relative, HashAlgorithm::md5,
                                digestOf("content of " + std::to_string(i), HashAlgorithm::md5)));
    }

    Transcript serial;
    verifyEntries(entries, root, serial.observer(), {}, {1});
    ASSERT_EQ(serial.finished.size(), fileCount + linkCount + 200);
    std::int64_t cachedGroups = 0;
    for (const auto& group : serial.finished) {
        cachedGroups += group.cached.empty() ? 0 : 1;
    }
    EXPECT_GE(cachedGroups, static_cast<std::int64_t>(linkCount));  // the hard links, at least

    for (std::size_t jobs : {std::size_t{8}, std::size_t{0}}) {
        SCOPED_TRACE(jobs == 0 ? "decided by the device" : "eight at once");
        Transcript parallel;
        verifyEntries(entries, root, parallel.observer(), {}, {jobs});
        EXPECT_FALSE(parallel.onOtherThread);
        EXPECT_EQ(parallel.calls, serial.calls);
        ASSERT_EQ(parallel.finished.size(), serial.finished.size());
        for (std::size_t i = 0; i < serial.finished.size(); ++i) {
            ASSERT_EQ(parallel.finished[i], serial.finished[i]) << "group " << i;
        }
        EXPECT_TRUE(std::is_sorted(parallel.progress.begin(), parallel.progress.end()));
        EXPECT_DOUBLE_EQ(parallel.progress.back(), 1.0);
    }
}

// Records how many calls of the in-memory query overlapped. A call after the first waits a
// while for another to join it, until one has.
struct OverlapWatch {
    std::mutex mutex;
    std::condition_variable joined;
    int calls = 0;
    int inside = 0;
    int most = 0;

    bool call(bool answer, std::chrono::milliseconds patience) {
        std::unique_lock lock(mutex);
        const bool first = calls++ == 0;
        most = std::max(most, ++inside);
        joined.notify_all();
        if (!first) {
            joined.wait_for(lock, patience, [&] { return most >= 2; });
        }
        --inside;
        return answer;
    }
};

TEST(ParallelVerification, WhereReadsMaySeekOnlyFilesInMemoryAreReadSeveralAtOnce) {
    test::TemporaryDirectory folder;
    std::vector<ChecksumListEntry> entries;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "file" + std::to_string(i);
        test::writeFile(folder / name, name);
        entries.push_back(
            entry(i + 1, name, HashAlgorithm::crc32, digestOf(name, HashAlgorithm::crc32)));
    }
    struct stat status {};
    ASSERT_EQ(::stat(folder.path().c_str(), &status), 0);
    struct Case {
        const char* name;
        bool inMemory;
        std::chrono::milliseconds patience;
        int mostAtOnce;
    };
    // Files not in memory wait in vain for a second reader; files in memory find one.
    const Case cases[] = {{"not in memory", false, std::chrono::milliseconds(20), 1},
                          {"in memory", true, std::chrono::seconds(20), 2}};
    for (const Case& c : cases) {
        OverlapWatch watch;
        std::uint64_t askedAbout = 0;
        StorageQueries spinning;
        spinning.readsMaySeek = [&](const fs::path&, std::uint64_t device) {
            askedAbout = device;
            return true;
        };
        spinning.isInMemory = [&](const FileHandle&, std::int64_t) {
            return watch.call(c.inMemory, c.patience);
        };
        std::int64_t matched = 0;
        ListVerificationObserver observer;
        observer.groupFinished = [&](const ListGroupResult& result) { matched += result.matched; };
        verifyEntries(entries, folder.path(), observer, {}, {0, &spinning});
        EXPECT_EQ(matched, 12) << c.name;
        EXPECT_EQ(askedAbout, static_cast<std::uint64_t>(status.st_dev)) << c.name;
        EXPECT_EQ(watch.calls, 12) << c.name;
        if (std::min(parallelism(), mostVerificationReaders) >= 2) {
            EXPECT_EQ(watch.most, c.mostAtOnce) << c.name;
        }
    }
}

// While the first group's turn is held up, the readers verify as many groups as they may run
// ahead; the whole window of them is then reported in turn, each once.
TEST(ParallelVerification, AFullWindowIsReportedInOrder) {
    const std::size_t readers = std::min(parallelism(), mostVerificationReaders);
    if (readers < 2) {
        GTEST_SKIP() << "one processor: one group after another";
    }
    const std::size_t window = groupsAheadPerReader * readers;
    test::TemporaryDirectory folder;
    std::vector<ChecksumListEntry> entries;
    for (std::size_t i = 0; i < window + 20; ++i) {
        const std::string name = "file" + std::to_string(i);
        test::writeFile(folder / name, name);
        entries.push_back(entry(static_cast<std::int64_t>(i + 1), name, HashAlgorithm::crc32,
                                digestOf(name, HashAlgorithm::crc32)));
    }
    std::mutex mutex;
    std::condition_variable probed;
    std::size_t probes = 0;
    StorageQueries inMemory;
    inMemory.readsMaySeek = [](const fs::path&, std::uint64_t) { return true; };
    inMemory.isInMemory = [&](const FileHandle&, std::int64_t) {
        const std::lock_guard lock(mutex);
        ++probes;
        probed.notify_all();
        return true;
    };
    std::vector<std::size_t> reported;
    std::int64_t matched = 0;
    ListVerificationObserver observer;
    observer.groupStarted = [&](const ListedFileGroup&, std::size_t index, std::size_t) {
        if (index == 0) {
            std::unique_lock lock(mutex);
            probed.wait_for(lock, std::chrono::seconds(20), [&] { return probes >= window; });
            // The last of them still being read: time to finish.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    };
    observer.groupFinished = [&](const ListGroupResult& result) {
        reported.push_back(result.index);
        matched += result.matched;
        EXPECT_EQ(result.verdicts.at(0).entry.lineNumber,
                  static_cast<std::int64_t>(result.index + 1));
    };
    verifyEntries(entries, folder.path(), observer, {}, {0, &inMemory});
    std::vector<std::size_t> inOrder(entries.size());
    std::iota(inOrder.begin(), inOrder.end(), std::size_t{0});
    EXPECT_EQ(reported, inOrder);
    EXPECT_EQ(matched, static_cast<std::int64_t>(entries.size()));
}

// Stopped from the observer after ten groups, a run of several at once reports nothing more,
// also not of the readers still at work on large files, which stop at their next chunk.
TEST(ParallelVerification, CancellingEndsEveryReader) {
    test::TemporaryDirectory folder;
    std::vector<ChecksumListEntry> entries;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "file" + std::to_string(i);
        if (i < 10) {
            test::writeFile(folder / name, name);
        } else {
            // Sparse: large without costing the disk anything.
            test::writeFile(folder / name, std::string());
            fs::resize_file(folder / name, 64u << 20);
        }
        entries.push_back(entry(i + 1, name, HashAlgorithm::md5, std::string(32, '0')));
    }
    std::stop_source stop;
    bool calledAfterStop = false;
    std::size_t finished = 0;
    ListVerificationObserver observer;
    const auto afterStop = [&] { calledAfterStop = calledAfterStop || stop.stop_requested(); };
    observer.groupStarted = [&](const ListedFileGroup&, std::size_t, std::size_t) { afterStop(); };
    observer.chunkRead = [&](std::int64_t) { afterStop(); };
    observer.progress = [&](double) { afterStop(); };
    observer.groupFinished = [&](const ListGroupResult&) {
        afterStop();
        if (++finished == 10) {
            stop.request_stop();
        }
    };
    EXPECT_THROW(verifyEntries(entries, folder.path(), observer, stop.get_token(), {4}),
                 CancellationError);
    EXPECT_EQ(finished, 10u);
    EXPECT_FALSE(calledAfterStop);
}

}  // namespace
}  // namespace orlinde::ChecksumListService
