#include "checksumlist/ListVerification.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "Cancellation.h"
#include "HashServiceError.h"
#include "checksumlist/ExpectedChecksum.h"
#include "checksumlist/HeldListRoot.h"
#include "checksumlist/ListGrouping.h"
#include "errors/ErrorCatalog.h"
#include "hashing/HashService.h"
#include "io/SystemError.h"
#include "parallel/BriefLocking.h"

namespace orlinde::ChecksumListService {
namespace {

struct GroupDigests {
    // The cached digests where their source is unchanged, with those computed now: what the
    // entries are judged by and what the cache remembers afterwards.
    DigestMap digests;
    AlgorithmSet fromCache;  // of the group's algorithms
    AlgorithmSet computed;
    bool cacheValid = false;
    // Of a file whose size is unknown, read to its end: what it held. Its digests are not
    // remembered, since it may hold something else at the next read.
    std::optional<std::int64_t> readToTheEnd;
};

// Run-wide progress that never goes back.
class RunProgress {
public:
    RunProgress(const ListVerificationObserver& observer, std::size_t groupCount)
        : observer_(observer), groupCount_(static_cast<double>(groupCount)) {}

    void within(std::size_t index, double fraction) {
        if (fraction < 1.0) {
            report((fraction + static_cast<double>(index)) / groupCount_);
        }
    }
    void finished(std::size_t index) { report(static_cast<double>(index + 1) / groupCount_); }

private:
    void report(double value) {
        shown_ = std::max(shown_, value);
        if (observer_.progress) {
            observer_.progress(shown_);
        }
    }
    const ListVerificationObserver& observer_;
    double groupCount_;
    double shown_ = 0;
};

// What the work on one group reports to, and waits for, outside itself. The loop of one group
// after another passes the observer's own callbacks; the readers of a parallel run pass ones
// that hand each call to the thread that runs the verification.
struct GroupHooks {
    const std::function<void(const std::filesystem::path&)>& fileResolved;
    const HashService::ProgressCallback& progress;  // within the group
    const HashService::ChunkObserver& chunkRead;
    ReadAdmission* admission = nullptr;  // none: the file is read at once
    // The kernel's record of open files as this thread reads it; none: the process's.
    const OpenFileLocations* openFiles = nullptr;
};

// One group's work and its outcome, up to the point where the run's cache is filled.
struct GroupOutcome {
    ListGroupResult result;
    std::optional<ListedPathError> endingError;
    // Once the file is located: the key the cache is consulted and filled under.
    std::optional<ListedFileContentIdentity> key;
    LocatedFile file;
    std::optional<std::uint64_t> cachedVersion;  // of the cache entry the digests were worked with
    std::optional<DigestMap> toRemember;         // what the cache stores for the key
    // The digests read from the file, kept by a reader: whether the group's turn can take
    // them with another cache entry than the one the reader used.
    std::optional<DigestMap> computed;
    // What ended a reader's work on the group before it had an outcome (a cancellation).
    std::exception_ptr abandoned;
};

// Takes from a cache entry the digests of the algorithms it has, when the file they were
// read from is still unchanged where it was; otherwise the entry is not trusted.
void takeFromCache(const ListDigestCacheEntry& cached, const AlgorithmSet& algorithms,
                   GroupDigests& digests, AlgorithmSet& remaining,
                   const std::stop_token& stopToken) {
    throwIfCancelled(stopToken);
    try {
        validateResolvedFileIdentity(cached.sourceIdentity.canonicalPath, cached.sourceIdentity,
                                     stopToken);
    } catch (const ListedPathError&) {
        return;  // the file the digests came from changed: hash it afresh
    }
    digests.digests = cached.digests;
    for (HashAlgorithm algorithm : algorithms) {
        if (cached.digests.contains(algorithm)) {
            digests.fromCache.insert(algorithm);
            remaining.erase(algorithm);
        }
    }
    digests.cacheValid = true;
}

// The digests of one group: from the cache where its source is still unchanged, the rest
// from one read of the file, opened beneath the held root; then file and root are validated
// again, so that no digest is accepted for a file or tree that changed meanwhile.
GroupDigests digestGroup(const ListedFileGroup& group, LocatedFile& file,
                         const ListDigestCacheEntry* cached, const HeldListRoot& root,
                         const GroupHooks& hooks, const std::stop_token& stopToken) {
    const AlgorithmSet algorithms = group.algorithms();
    GroupDigests digests;
    AlgorithmSet remaining = algorithms;
    if (cached != nullptr) {
        takeFromCache(*cached, algorithms, digests, remaining, stopToken);
    }
    std::optional<FileSnapshot> seenAfterReading;
    bool shownInPlace = false;
    if (!remaining.empty()) {
        throwIfCancelled(stopToken);
        OpenedFile opened = root.open(file, group.relativePath);
        const auto stillNamed = [&] {
            // The path it was opened by must still name the file that was read. The kernel's
            // record of the descriptor shows it at once in the common case; the descriptor
            // was just shown unchanged since the open.
            if (root.isStillAt(file, opened.handle, hooks.openFiles)) {
                seenAfterReading = opened.snapshot;
                shownInPlace = true;
                return;
            }
            seenAfterReading = root.lookUp(file);
            if (!seenAfterReading || !seenAfterReading->hasSameIdentity(opened.snapshot)) {
                throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
            }
        };
        DigestMap computed;
        {
            // Held until the digests are final: the next large file, or the next one that
            // is not in memory on a device that seeks, waits until then.
            std::optional<ReadAdmission::Ticket> admitted;
            if (hooks.admission != nullptr) {
                admitted.emplace(
                    hooks.admission->admit(opened.handle, opened.snapshot.fileSize, stopToken));
            }
            // The callback captures a single reference, which std::function holds without
            // allocating.
            HashService::OpenFileDigests read = HashService::hashOpenFile(
                opened.handle, opened.snapshot, remaining, hooks.progress, stopToken,
                hooks.chunkRead, [&stillNamed] { stillNamed(); });
            computed = std::move(read.hashes);
            if (read.readToTheEnd) {
                digests.readToTheEnd = read.bytesRead;
            }
        }
        for (const auto& entry : computed) {
            digests.computed.insert(entry.first);
        }
        if (digests.digests.empty()) {
            digests.digests = std::move(computed);
        } else {
            for (auto& [algorithm, digest] : computed) {
                digests.digests.insert_or_assign(algorithm, std::move(digest));
            }
        }
    } else {
        root.settleLinks(file, group.relativePath);
    }
    throwIfCancelled(stopToken);
    root.checkStillLocated(group.relativePath, file, seenAfterReading, stopToken);
    root.validate(stopToken, shownInPlace);
    return digests;
}

// fileSize: of the file as captured and validated; an entry that gives a size must have it.
ListGroupResult judged(const ListedFileGroup& group, const DigestMap& digests,
                       std::int64_t fileSize) {
    ListGroupResult result;
    result.verdicts.reserve(group.entries.size());
    for (const ChecksumListEntry& entry : group.entries) {
        const auto found = digests.find(entry.algorithm);
        const std::string_view actual =
            found == digests.end() ? std::string_view() : std::string_view(found->second);
        const bool sizeFits = !entry.expectedSize || *entry.expectedSize == fileSize;
        if (sizeFits && digestsMatch(actual, entry.expectedHash)) {
            result.verdicts.push_back({entry, ListEntryState::match()});
            ++result.matched;
        } else {
            result.verdicts.push_back({entry, ListEntryState::mismatch(std::string(actual))});
            ++result.mismatched;
        }
    }
    return result;
}

// A listed file that is not there, as the first lookup in the run found it.
bool isNotPresent(const std::exception& error) {
    const auto* system = dynamic_cast<const SystemError*>(&error);
    return system != nullptr &&
           (system->errorNumber() == ENOENT || system->errorNumber() == ENOTDIR);
}

ListGroupResult failedWith(const ListedFileGroup& group, const std::exception& error) {
    ListGroupResult result;
    const std::string message = userMessageFor(error);
    const ListEntryState failed =
        isNotPresent(error) ? ListEntryState::notPresent(message) : ListEntryState::failed(message);
    result.verdicts.reserve(group.entries.size());
    for (const ChecksumListEntry& entry : group.entries) {
        result.verdicts.push_back({entry, failed});
    }
    result.failed = static_cast<std::int64_t>(group.entries.size());
    return result;
}

bool endsTheRun(const ListedPathError& error) {
    return error.code() == ListedPathError::Code::invalidRoot ||
           error.code() == ListedPathError::Code::rootChangedDuringVerification;
}

// Runs a step of a group's work; a failure fails the group's entries, and one that shows the
// root gone ends the run.
template <typename Step>
void guarded(GroupOutcome& outcome, const ListedFileGroup& group, const HeldListRoot& held,
             const std::stop_token& stopToken, Step&& step) {
    try {
        step();
    } catch (const CancellationError&) {
        throw;
    } catch (const ListedPathError& error) {
        outcome.result = failedWith(group, error);
        if (endsTheRun(error)) {
            outcome.endingError = error;
        }
    } catch (const std::exception& error) {
        // A file that vanished or changed because the whole root was replaced is reported
        // as what it is: the root changed, and the run ends here.
        try {
            held.validate(stopToken);
            outcome.result = failedWith(group, error);
        } catch (const ListedPathError& rootError) {
            outcome.result = failedWith(group, rootError);
            outcome.endingError = rootError;
        }
    }
}

// Resolves the group's file inside the root and captures its identity. False when that
// failed, with the failure in the outcome.
bool locateGroup(GroupOutcome& outcome, const ListedFileGroup& group, const HeldListRoot& held,
                 const GroupHooks& hooks, const std::stop_token& stopToken) {
    guarded(outcome, group, held, stopToken, [&] {
        throwIfCancelled(stopToken);
        // Every lookup starts from the folder held since its capture, and the root is
        // validated again once the file has been read.
        outcome.file = held.locate(group.relativePath, stopToken);
        if (hooks.fileResolved) {
            hooks.fileResolved(outcome.file.identity.canonicalPath);
        }
        outcome.key = outcome.file.identity.contentIdentity();
    });
    return outcome.key.has_value();
}

void settle(GroupOutcome& outcome, const ListedFileGroup& group, GroupDigests& digests) {
    outcome.result = judged(group, digests.digests,
                            digests.readToTheEnd.value_or(outcome.file.identity.snapshot.fileSize));
    outcome.result.cachedAlgorithms = digests.fromCache;
    outcome.result.computedAlgorithms = digests.computed;
    // A file read to its end is never in the cache, so no group takes digests from it.
    if (!digests.readToTheEnd && (digests.cacheValid || !digests.computed.empty())) {
        outcome.toRemember = std::move(digests.digests);
    }
}

// The rest of a located group's work, given what the cache holds for its key.
void finishGroup(GroupOutcome& outcome, const ListedFileGroup& group,
                 const ListDigestCacheEntry* cached, const HeldListRoot& held,
                 const GroupHooks& hooks, const std::stop_token& stopToken,
                 bool keepComputed = false) {
    outcome.cachedVersion = cached != nullptr ? std::optional(cached->version) : std::nullopt;
    outcome.toRemember.reset();
    outcome.computed.reset();
    guarded(outcome, group, held, stopToken, [&] {
        GroupDigests digests = digestGroup(group, outcome.file, cached, held, hooks, stopToken);
        std::optional<DigestMap> computed;
        if (keepComputed) {
            computed.emplace();
            for (HashAlgorithm algorithm : digests.computed) {
                computed->emplace(algorithm, digests.digests.at(algorithm));
            }
        }
        settle(outcome, group, digests);
        outcome.computed = std::move(computed);
    });
}

// A group's outcome as its turn would have it with the cache entry given (or none), from the
// digests a reader read with another one; false when the read lacks a digest the turn needs.
// Every digest taken was read under all the guards of the group's own read.
bool takeReadWith(GroupOutcome& outcome, const ListedFileGroup& group,
                  const ListDigestCacheEntry* cached, const std::stop_token& stopToken) {
    if (!outcome.computed) {
        return false;
    }
    const AlgorithmSet algorithms = group.algorithms();
    GroupDigests digests;
    AlgorithmSet remaining = algorithms;
    if (cached != nullptr) {
        takeFromCache(*cached, algorithms, digests, remaining, stopToken);
    }
    for (HashAlgorithm algorithm : remaining) {
        if (!outcome.computed->contains(algorithm)) {
            return false;
        }
    }
    for (HashAlgorithm algorithm : remaining) {
        digests.digests.insert_or_assign(algorithm, outcome.computed->at(algorithm));
        digests.computed.insert(algorithm);
    }
    outcome.cachedVersion = cached != nullptr ? std::optional(cached->version) : std::nullopt;
    outcome.toRemember.reset();
    settle(outcome, group, digests);
    return true;
}

// Stores what a group found in the cache.
// replaced: where given, receives what the cache gives up for it, to be released later.
void remember(GroupOutcome& outcome, ListDigestCache& cache, std::uint64_t& stores,
              ListDigestCacheEntry* replaced = nullptr) {
    if (outcome.toRemember) {
        cache.insert({std::move(*outcome.toRemember), std::move(outcome.file.identity), ++stores},
                     *outcome.key, replaced);
    }
}

void verifyOneAfterAnother(const ListGroupSource& groups, const HeldListRoot& held,
                           const ListVerificationObserver& observer,
                           const std::stop_token& stopToken) {
    ListDigestCache cache(digestCacheCapacity);
    std::uint64_t stores = 0;
    RunProgress progress(observer, groups.groupCount());
    std::size_t index = 0;
    ListedFileGroup storage;
    const HashService::ProgressCallback within = [&progress, &index](double fraction) {
        progress.within(index, fraction);
    };
    const GroupHooks hooks{observer.fileResolved, within, observer.chunkRead};

    for (; index < groups.groupCount(); ++index) {
        throwIfCancelled(stopToken);
        const ListedFileGroup& group = groups.group(index, storage);
        if (observer.groupStarted) {
            observer.groupStarted(group, index, groups.groupCount());
        }
        GroupOutcome outcome;
        if (locateGroup(outcome, group, held, hooks, stopToken)) {
            finishGroup(outcome, group, cache.find(*outcome.key), held, hooks, stopToken);
            remember(outcome, cache, stores);
        }
        outcome.result.index = index;
        outcome.result.count = groups.groupCount();
        progress.finished(index);
        if (observer.groupFinished) {
            observer.groupFinished(outcome.result);
        }
        if (outcome.endingError) {
            throw *outcome.endingError;
        }
    }
}

// A reader that takes several groups at once shows those it has finished before it reads a
// file larger than this.
constexpr std::int64_t publishedBeforeReading = 256 * 1024;

// Several groups at once: readers on threads of their own take the groups in order, each
// through all the steps and guards of one group after another, and leave their outcomes in a
// window; the calling thread takes the outcomes in group order, fills the cache with them in
// that order and reports each in turn. It also runs, for the readers, every observer call
// that they make on the way, so that the observer sees only the calling thread.
//
// The cache must decide exactly as it would one group after another. A reader looks in it
// before its group's turn, so at the turn the calling thread compares the entry the reader
// used with the one the cache holds now (by its version) and, where they differ, works the
// group's digests out again with the right one. A reader whose file is that of an earlier
// group still in progress waits for that group's turn instead, so that the file is read
// once.
class ParallelVerification {
public:
    ParallelVerification(const ListGroupSource& groups, const HeldListRoot& held,
                         const ListVerificationObserver& observer, const VerificationPlan& plan,
                         const StorageQueries& queries, const std::stop_token& callerStop)
        : groups_(groups),
          held_(held),
          observer_(observer),
          callerStop_(callerStop),
          window_(groupsAheadPerReader * plan.readers),
          outcomes_(window_),
          storage_(window_),
          slotGroups_(window_, nullptr),
          ready_(window_, 0),
          admission_(plan.readsMaySeek, queries),
          forwardStop_(callerStop, StopReaders{this}) {
        admission_.widened = [this] {
            { const auto lock = lockBriefly(mutex_); }
            readersWake_.notify_all();
        };
        located_.reserve(window_);       // at most a window of groups is located ahead
        readers_.reserve(plan.readers);  // so that only starting a thread can fail below
        try {
            for (std::size_t i = 0; i < plan.readers; ++i) {
                readers_.emplace_back([this] { read(); });
            }
        } catch (const std::system_error&) {
            // Fewer threads than asked for (a process limit, say) still do the work.
        }
    }

    ~ParallelVerification() {
        stopReaders();
        for (std::thread& reader : readers_) {
            reader.join();
        }
    }

    ParallelVerification(const ParallelVerification&) = delete;
    ParallelVerification& operator=(const ParallelVerification&) = delete;

    bool hasReaders() const noexcept { return !readers_.empty(); }

    // On the calling thread. Throws as verifyEntries.
    void run();

private:
    // An observer call that a reader hands to the calling thread, and waits for.
    struct Call {
        const std::function<void()>* call;
        bool taken = false;  // by the calling thread, which then always finishes it
        bool done = false;
        std::exception_ptr error;
    };

    struct StopReaders {
        ParallelVerification* verification;
        void operator()() const noexcept { verification->stopReaders(); }
    };

    void stopReaders() noexcept {
        readerStop_.request_stop();
        {
            const auto lock = lockBriefly(mutex_);
            stopping_.store(true);
        }
        { const auto lock = lockBriefly(cacheMutex_); }
        cacheFilled_.notify_all();
        readersWake_.notify_all();
        callsDone_.notify_all();
        callerWake_.notify_all();
    }

    void read();
    // beforeWaiting: called, without a lock held, before the group waits for an earlier one
    // or reads a larger file.
    GroupOutcome verifyGroup(std::size_t index, const GroupHooks& hooks,
                             const std::function<void()>& beforeWaiting);
    std::optional<ListDigestCacheEntry> cachedBeforeTurn(
        std::size_t index, const ListedFileContentIdentity& key,
        const std::function<void()>& beforeWaiting);
    void onCallingThread(const std::function<void()>& call);
    void progressWithin(std::size_t index, double fraction);
    void runCalls(std::vector<Call*>& calls);
    void commit(GroupOutcome& outcome, std::size_t index, RunProgress& progress);

    const ListGroupSource& groups_;
    const HeldListRoot& held_;
    const ListVerificationObserver& observer_;
    const std::stop_token callerStop_;
    std::stop_source readerStop_;
    const std::size_t window_;

    // Set under mutex_; read also under cacheMutex_.
    std::atomic<bool> stopping_{false};

    // Everything below is guarded by mutex_, except where said.
    std::mutex mutex_;
    std::condition_variable readersWake_;  // a group to take, a turn passed, a stop
    std::condition_variable callerWake_;   // an outcome or call for the calling thread
    std::condition_variable callsDone_;
    std::size_t nextToTake_ = 0;
    std::size_t active_ = 0;     // readers at work on a group
    std::size_t committed_ = 0;  // groups whose turn has passed
    // Mirrors committed_ for a reader's quick test whether its group's progress is shown.
    std::atomic<std::size_t> turn_{0};
    // A ring by group index % window_. A slot belongs to the reader that took the group until
    // its ready_ flag is set, then to the calling thread until the group's turn has passed.
    std::vector<std::optional<GroupOutcome>> outcomes_;  // under neither lock
    // The slot's group, and where it is built when the source does not hold it as such;
    // reused from round to round.
    std::vector<ListedFileGroup> storage_;
    std::vector<const ListedFileGroup*> slotGroups_;
    ListedFileGroup turnStorage_;  // the calling thread's, for groupStarted
    std::vector<char> ready_;
    std::deque<Call*> calls_;
    std::optional<std::pair<std::size_t, double>> turnProgress_;
    // The cache and what waits for it, under a lock of their own: every group consults it.
    std::mutex cacheMutex_;
    std::condition_variable cacheFilled_;
    std::size_t filledUpTo_ = 0;  // groups whose outcome the cache holds
    // The latest group located with each key whose turn has not yet passed.
    // Its nodes come from a pool under the same lock, not from the allocator every thread uses.
    std::pmr::unsynchronized_pool_resource locatedNodes_;
    std::pmr::unordered_map<ListedFileContentIdentity, std::size_t> located_{&locatedNodes_};
    // Written only by the calling thread, under cacheMutex_; so it reads it without the lock.
    ListDigestCache cache_{digestCacheCapacity};
    std::uint64_t stores_ = 0;  // the calling thread's alone

    ReadAdmission admission_;  // its own lock
    std::vector<std::thread> readers_;
    // Last: a caller already stopped calls stopReaders at once, which needs all the above.
    std::stop_callback<StopReaders> forwardStop_;
};

void ParallelVerification::read() {
    const std::stop_token stopToken = readerStop_.get_token();
    std::size_t current = 0;
    const std::function<void(const std::filesystem::path&)> fileResolved =
        observer_.fileResolved
            ? std::function<void(const std::filesystem::path&)>(
                  [this](const std::filesystem::path& location) {
                      const std::function<void()> call = [&] { observer_.fileResolved(location); };
                      onCallingThread(call);
                  })
            : nullptr;
    const HashService::ChunkObserver chunkRead =
        observer_.chunkRead ? HashService::ChunkObserver([this](std::int64_t bytesRead) {
            const std::function<void()> call = [&] { observer_.chunkRead(bytesRead); };
            onCallingThread(call);
        })
                            : nullptr;
    const HashService::ProgressCallback within = [this, &current](double fraction) {
        progressWithin(current, fraction);
    };
    // Each reader reads the record of open files through its own entry: readers that all
    // went through the process's would wait for one another on its lock.
    const OpenFileLocations openFiles = OpenFileLocations::openForThisThread();
    const GroupHooks hooks{fileResolved, within, chunkRead, &admission_, &openFiles};

    auto lock = lockBriefly(mutex_);
    while (true) {
        // Where reads may seek, a group goes alone until a file shows to be in memory.
        readersWake_.wait(lock, [&] {
            return stopping_ || nextToTake_ >= groups_.groupCount() ||
                   (nextToTake_ < committed_ + window_ &&
                    (active_ == 0 || admission_.lastWasInMemory()));
        });
        if (stopping_ || nextToTake_ >= groups_.groupCount()) {
            return;
        }
        // Several groups in a row where they may go beside others: the lock is taken once
        // for them rather than for each.
        const std::size_t first = nextToTake_;
        const std::size_t end =
            admission_.lastWasInMemory()
                ? std::min({groups_.groupCount(), committed_ + window_, first + groupsPerTake})
                : first + 1;
        nextToTake_ = end;
        ++active_;
        lock.unlock();
        std::size_t published = first;  // the groups before it are marked ready
        std::size_t index = first;
        // Marks the finished groups of the batch ready; with the lock held.
        const auto publish = [&] {
            const bool awaited = committed_ >= published && committed_ < index;
            for (; published < index; ++published) {
                ready_[published % window_] = 1;
            }
            if (awaited) {
                callerWake_.notify_one();
            }
        };
        // A group that waits for an earlier one of the same batch would wait for ever.
        const std::function<void()> beforeWaiting = [&] {
            const auto publishing = lockBriefly(mutex_);
            publish();
        };
        for (; index < end;) {
            GroupOutcome outcome;
            try {
                current = index;
                outcome = verifyGroup(index, hooks, beforeWaiting);
            } catch (...) {
                outcome = GroupOutcome{};
                outcome.abandoned = std::current_exception();
            }
            const bool abandoned = static_cast<bool>(outcome.abandoned);
            outcomes_[index % window_] = std::move(outcome);
            ++index;
            const bool last = index == end || abandoned;
            // The group whose turn it is is shown at once: the calling thread waits for it.
            if (!last && index - 1 != turn_.load(std::memory_order_acquire)) {
                continue;
            }
            lock = lockBriefly(mutex_);
            publish();
            if (last) {
                --active_;
                if (!admission_.lastWasInMemory()) {
                    readersWake_.notify_all();  // the next group may go now
                }
                break;
            }
            lock.unlock();
        }
    }
}

GroupOutcome ParallelVerification::verifyGroup(std::size_t index, const GroupHooks& hooks,
                                               const std::function<void()>& beforeWaiting) {
    const std::stop_token stopToken = readerStop_.get_token();
    const ListedFileGroup& group = groups_.group(index, storage_[index % window_]);
    slotGroups_[index % window_] = &group;
    GroupOutcome outcome;
    if (locateGroup(outcome, group, held_, hooks, stopToken)) {
        const std::optional<ListDigestCacheEntry> cached =
            cachedBeforeTurn(index, *outcome.key, beforeWaiting);
        // The groups finished before a file that takes a while to read are shown first, and
        // its own turn, with its progress, can come while it is read.
        if (outcome.file.identity.snapshot.fileSize > publishedBeforeReading) {
            beforeWaiting();
        }
        finishGroup(outcome, group, cached ? &*cached : nullptr, held_, hooks, stopToken, true);
    }
    return outcome;
}

std::optional<ListDigestCacheEntry> ParallelVerification::cachedBeforeTurn(
    std::size_t index, const ListedFileContentIdentity& key,
    const std::function<void()>& beforeWaiting) {
    auto lock = lockBriefly(cacheMutex_);
    const auto [found, isFirst] = located_.try_emplace(key, index);
    if (!isFirst && found->second < index) {
        // The same file as a group still in progress before this one: its digests are in the
        // cache once its turn has passed.
        const std::size_t earlier = found->second;
        found->second = index;
        if (filledUpTo_ <= earlier) {
            lock.unlock();
            beforeWaiting();
            lock = lockBriefly(cacheMutex_);
        }
        cacheFilled_.wait(lock, [&] { return stopping_ || filledUpTo_ > earlier; });
        if (stopping_) {
            throw CancellationError{};
        }
    }
    const ListDigestCacheEntry* cached = cache_.find(key);
    return cached != nullptr ? std::optional(*cached) : std::nullopt;
}

void ParallelVerification::onCallingThread(const std::function<void()>& call) {
    Call request{&call, false, false, nullptr};
    auto lock = lockBriefly(mutex_);
    if (stopping_) {
        throw CancellationError{};
    }
    calls_.push_back(&request);
    callerWake_.notify_one();
    callsDone_.wait(lock, [&] { return request.done || (stopping_ && !request.taken); });
    if (!request.done) {
        calls_.erase(std::find(calls_.begin(), calls_.end(), &request));
        throw CancellationError{};
    }
    if (request.error) {
        std::rethrow_exception(request.error);
    }
}

void ParallelVerification::progressWithin(std::size_t index, double fraction) {
    // Only the group whose turn it is shows: the run's progress would otherwise pass
    // (i + 1) / n before group i is finished.
    if (index != turn_.load(std::memory_order_acquire)) {
        return;
    }
    const auto lock = lockBriefly(mutex_);
    turnProgress_ = {index, fraction};
    callerWake_.notify_one();
}

void ParallelVerification::runCalls(std::vector<Call*>& calls) {
    for (Call* request : calls) {
        try {
            (*request->call)();
        } catch (...) {
            request->error = std::current_exception();
        }
        const auto lock = lockBriefly(mutex_);
        request->done = true;
    }
    if (!calls.empty()) {
        callsDone_.notify_all();
    }
    calls.clear();
}

void ParallelVerification::commit(GroupOutcome& outcome, std::size_t index, RunProgress& progress) {
    const ListedFileGroup& group = *slotGroups_[index % window_];
    if (outcome.key) {
        const ListDigestCacheEntry* cached = cache_.find(*outcome.key);
        const std::optional<std::uint64_t> version =
            cached != nullptr ? std::optional(cached->version) : std::nullopt;
        // Worked out with another entry than the cache holds at the group's turn (the same file
        // reached by groups located out of order, an entry evicted or extended meanwhile): as
        // one group after another would with this one, from what the reader read where that
        // has all it takes, otherwise by working it out again here.
        if (version != outcome.cachedVersion &&
            !takeReadWith(outcome, group, cached, callerStop_)) {
            const HashService::ProgressCallback within = [&progress, index](double fraction) {
                progress.within(index, fraction);
            };
            const std::function<void(const std::filesystem::path&)> noResolved;
            const GroupHooks hooks{noResolved, within, observer_.chunkRead};
            outcome.endingError.reset();
            finishGroup(outcome, group, cached, held_, hooks, callerStop_);
        }
        // A reader waiting for this group's digests may go on. Every group's reader takes
        // this lock: what the cache gives up is released after it.
        ListDigestCacheEntry replaced;
        {
            const auto lock = lockBriefly(cacheMutex_);
            remember(outcome, cache_, stores_, &replaced);
            const auto found = located_.find(*outcome.key);
            if (found != located_.end() && found->second == index) {
                located_.erase(found);
            }
            filledUpTo_ = index + 1;
        }
        cacheFilled_.notify_all();
    }
    outcome.result.index = index;
    outcome.result.count = groups_.groupCount();
    progress.finished(index);
    if (observer_.groupFinished) {
        observer_.groupFinished(outcome.result);
    }
}

void ParallelVerification::run() {
    const std::size_t groupCount = groups_.groupCount();
    RunProgress progress(observer_, groupCount);
    std::vector<Call*> calls;
    std::size_t turn = 0;
    // A group is started when its turn comes, as one group after another would start it.
    const auto startTurn = [&] {
        throwIfCancelled(callerStop_);
        if (turn < groupCount && observer_.groupStarted) {
            observer_.groupStarted(groups_.group(turn, turnStorage_), turn, groupCount);
        }
    };
    startTurn();
    while (turn < groupCount) {
        std::optional<std::pair<std::size_t, double>> within;
        std::size_t readyCount = 0;
        {
            auto lock = lockBriefly(mutex_);
            callerWake_.wait(lock, [&] {
                return stopping_ || !calls_.empty() || turnProgress_ || ready_[turn % window_];
            });
            if (stopping_ || callerStop_.stop_requested()) {
                throw CancellationError{};
            }
            calls.assign(calls_.begin(), calls_.end());
            calls_.clear();
            for (Call* request : calls) {
                request->taken = true;
            }
            within = std::exchange(turnProgress_, std::nullopt);
            // At most a window: beyond it the ring holds these same groups again.
            while (readyCount < window_ && turn + readyCount < groupCount &&
                   ready_[(turn + readyCount) % window_]) {
                ++readyCount;
            }
        }
        runCalls(calls);
        if (within && within->first == turn) {
            progress.within(turn, within->second);
        }
        const std::size_t first = turn;
        for (std::size_t done = 0; done < readyCount; ++done) {
            throwIfCancelled(callerStop_);
            std::optional<GroupOutcome>& slot = outcomes_[turn % window_];
            if (slot->abandoned) {
                std::rethrow_exception(slot->abandoned);
            }
            commit(*slot, turn, progress);
            if (slot->endingError) {
                throw ListedPathError(*slot->endingError);
            }
            // Left for the reader that next takes the slot to destroy: freeing a group's
            // allocations here would add to the work of this thread, which every group waits
            // for.
            ++turn;
            startTurn();
        }
        if (readyCount > 0) {
            {
                // The slots are free for the groups a window further on.
                const auto lock = lockBriefly(mutex_);
                for (std::size_t index = first; index < turn; ++index) {
                    ready_[index % window_] = 0;
                }
                committed_ = turn;
                turn_.store(turn, std::memory_order_release);
            }
            readersWake_.notify_all();
        }
    }
}

void verifyHeld(const ListGroupSource& groups, const HeldListRoot& held,
                const ListVerificationObserver& observer, const std::stop_token& stopToken,
                const VerificationOptions& options) {
    const StorageQueries thisSystem =
        options.queries != nullptr ? StorageQueries{} : StorageQueries::ofThisSystem();
    const StorageQueries& queries = options.queries != nullptr ? *options.queries : thisSystem;
    const VerificationPlan plan =
        planVerification(options.jobs, groups.groupCount(), held.identity().canonicalPath,
                         held.identity().device, queries);
    if (plan.readers > 0) {
        ParallelVerification parallel(groups, held, observer, plan, queries, stopToken);
        if (parallel.hasReaders()) {
            parallel.run();
            return;
        }
    }
    verifyOneAfterAnother(groups, held, observer, stopToken);
}

}  // namespace

void verifyEntries(const std::vector<ChecksumListEntry>& entries, const std::filesystem::path& root,
                   const ListVerificationObserver& observer, std::stop_token stopToken,
                   const VerificationOptions& options) {
    const HeldListRoot held =
        HeldListRoot::capture(root, stopToken, options.absolutePathsInsideRoot);
    const std::vector<ListedFileGroup> groups = groupEntries(entries, stopToken);
    verifyHeld(ListGroupVector(groups), held, observer, stopToken, options);
}

void verifyGroups(const ListGroupSource& groups, const std::filesystem::path& root,
                  const ListVerificationObserver& observer, std::stop_token stopToken,
                  const VerificationOptions& options) {
    throwIfCancelled(stopToken);
    const HeldListRoot held =
        HeldListRoot::capture(root, stopToken, options.absolutePathsInsideRoot);
    verifyHeld(groups, held, observer, stopToken, options);
}

}  // namespace orlinde::ChecksumListService
