#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <vector>

#include "checksumlist/ChecksumList.h"
#include "checksumlist/FixedCapacityCache.h"
#include "checksumlist/ListGrouping.h"
#include "checksumlist/ListedPaths.h"
#include "checksumlist/VerificationScheduling.h"
#include "hashing/HashService.h"

// The one verification engine for checksum lists: both the Manifest mode and `orlinde-cli
// check` judge a list through it, so that they judge it identically.
namespace orlinde::ChecksumListService {

// Distinct file contents whose digests one run remembers.
inline constexpr std::size_t digestCacheCapacity = 4096;

// What the cache remembers about one file content.
struct ListDigestCacheEntry {
    DigestMap digests;
    // The file the digests were last stored from; its canonical path is where it is looked
    // up again before they are used.
    ListedFileIdentity sourceIdentity;
    // The run's count of stores into the cache when this one was made: a group worked out
    // beside others tells by it whether the cache still holds what it used.
    std::uint64_t version = 0;
};

using ListDigestCache = FixedCapacityCache<ListedFileContentIdentity, ListDigestCacheEntry>;

// The verdicts of one finished group, one per entry in the group's order.
struct ListGroupResult {
    struct Verdict {
        ChecksumListEntry entry;
        ListEntryState state;  // match, mismatch or failed
    };
    std::size_t index = 0;  // of the group, 0-based
    std::size_t count = 0;  // groups in the run
    std::vector<Verdict> verdicts;
    std::int64_t matched = 0;
    std::int64_t mismatched = 0;
    std::int64_t failed = 0;
    AlgorithmSet cachedAlgorithms;    // digests taken from the run's cache
    AlgorithmSet computedAlgorithms;  // digests computed by reading the file
};

// Everything is called on the thread that runs the verification, also when several groups are
// verified at once. groupStarted, progress and groupFinished come exactly as they would one
// group after another: a group is started and finished in turn, in group order, though its
// file may have been read before its turn came.
struct ListVerificationObserver {
    // The group's entries are now being verified.
    std::function<void(const ListedFileGroup& group, std::size_t index, std::size_t count)>
        groupStarted;
    // The group's file was resolved and its identity captured; it is about to be opened and
    // read. A listed path whose links are found only when it is opened is given as listed,
    // standardised below the root's canonical path.
    std::function<void(const std::filesystem::path& location)> fileResolved;
    // Every chunk read from a listed file, with the bytes of that file read so far.
    HashService::ChunkObserver chunkRead;
    // The fraction of the whole run, never decreasing; after group i of n it is (i + 1) / n.
    std::function<void(double fraction)> progress;
    std::function<void(const ListGroupResult& result)> groupFinished;
};

struct VerificationOptions {
    // Groups verified at once: 0 lets the device that holds the root and the page cache
    // decide (VerificationScheduling.h), 1 is one after another, more is that many at most.
    std::size_t jobs = 0;
    // What that decision asks of the system; this system's answers when absent.
    const StorageQueries* queries = nullptr;
    // Absolute listed paths that lie inside the root are verified as the paths below it they
    // name (hashdeep writes absolute paths); otherwise every absolute path fails.
    bool absolutePathsInsideRoot = false;
};

// Verifies every entry inside the root, group by group (file by file): each file is resolved
// inside the root, read once for all its group's algorithms or served from the run's digest
// cache, validated again together with the root, and then every entry of the group is judged.
// A failure of one file fails that group's entries only; a root that is not an accessible
// folder, or that changes during the run, ends it with ListedPathError after the group that
// found it was reported as failed. Throws CancellationError when stopped; groups not reached
// are never reported. Where several groups are verified at once, verdicts, counts, the cache
// and every report are those of one group after another.
void verifyEntries(const std::vector<ChecksumListEntry>& entries, const std::filesystem::path& root,
                   const ListVerificationObserver& observer, std::stop_token stopToken = {},
                   const VerificationOptions& options = {});

// The same for groups that a source hands out one at a time (a list too long to hold as
// entries), grouped already as groupEntries groups.
void verifyGroups(const ListGroupSource& groups, const std::filesystem::path& root,
                  const ListVerificationObserver& observer, std::stop_token stopToken = {},
                  const VerificationOptions& options = {});

}  // namespace orlinde::ChecksumListService
