#include "checklist/ManifestVerification.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "Cancellation.h"
#include "HashServiceError.h"
#include "checklist/ExpectedChecksum.h"
#include "checklist/HeldManifestRoot.h"
#include "checklist/ManifestGrouping.h"
#include "hashing/HashService.h"
#include "io/SystemError.h"

namespace orlinde::ChecksumManifestService {
namespace {

struct ResolvedGroup {
    LocatedFile file;
    AlgorithmSet algorithms;
};

struct GroupDigests {
    // The cached digests where their source is unchanged, with those computed now: what the
    // entries are judged by and what the cache remembers afterwards.
    DigestMap digests;
    AlgorithmSet fromCache;  // of the group's algorithms
    AlgorithmSet computed;
    bool cacheValid = false;
};

// Run-wide progress that never goes back.
class RunProgress {
public:
    RunProgress(const ManifestVerificationObserver& observer, std::size_t groupCount)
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
    const ManifestVerificationObserver& observer_;
    double groupCount_;
    double shown_ = 0;
};

ResolvedGroup resolveGroup(const ManifestFileGroup& group, const HeldManifestRoot& root,
                           const std::stop_token& stopToken) {
    const AlgorithmSet algorithms = group.algorithms();
    throwIfCancelled(stopToken);
    // The root was validated at the end of the previous group (or captured just now), and
    // every lookup below starts from the folder held since its capture.
    return {root.locate(group.relativePath, stopToken), algorithms};
}

// The digests of one group: from the cache where its source is still unchanged, the rest
// from one read of the file, opened beneath the held root; then file and root are validated
// again, so that no digest is accepted for a file or tree that changed meanwhile.
GroupDigests digestGroup(const ManifestFileGroup& group, ResolvedGroup& resolved,
                         const ManifestDigestCacheEntry* cached, const HeldManifestRoot& root,
                         std::size_t index, RunProgress& progress,
                         const ManifestVerificationObserver& observer,
                         const std::stop_token& stopToken) {
    GroupDigests digests;
    AlgorithmSet remaining = resolved.algorithms;
    if (cached != nullptr) {
        throwIfCancelled(stopToken);
        bool trusted = true;
        try {
            validateResolvedFileIdentity(cached->sourceIdentity.canonicalPath,
                                         cached->sourceIdentity, stopToken);
        } catch (const ManifestPathError&) {
            trusted = false;  // the file the digests came from changed: hash it afresh
        }
        if (trusted) {
            digests.digests = cached->digests;
            for (HashAlgorithm algorithm : resolved.algorithms) {
                if (cached->digests.contains(algorithm)) {
                    digests.fromCache.insert(algorithm);
                    remaining.erase(algorithm);
                }
            }
            digests.cacheValid = true;
        }
    }
    std::optional<FileSnapshot> seenAfterReading;
    bool shownInPlace = false;
    if (!remaining.empty()) {
        throwIfCancelled(stopToken);
        OpenedFile opened = root.open(resolved.file, group.relativePath);
        const auto stillNamed = [&] {
            // The path it was opened by must still name the file that was read. The kernel's
            // record of the descriptor shows it at once in the common case; the descriptor
            // was just shown unchanged since the open.
            if (root.isStillAt(resolved.file, opened.handle)) {
                seenAfterReading = opened.snapshot;
                shownInPlace = true;
                return;
            }
            seenAfterReading = root.lookUp(resolved.file);
            if (!seenAfterReading || !seenAfterReading->hasSameIdentity(opened.snapshot)) {
                throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
            }
        };
        // Each callback captures a single reference, which std::function holds without
        // allocating.
        DigestMap computed =
            HashService::hashOpenFile(
                opened.handle, opened.snapshot, remaining,
                [&progress, index](double fraction) { progress.within(index, fraction); },
                stopToken, observer.chunkRead, [&stillNamed] { stillNamed(); })
                .hashes;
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
        root.settleLinks(resolved.file, group.relativePath);
    }
    throwIfCancelled(stopToken);
    root.checkStillLocated(group.relativePath, resolved.file, seenAfterReading, stopToken);
    root.validate(stopToken, shownInPlace);
    return digests;
}

// fileSize: of the file as captured and validated; an entry that gives a size must have it.
ManifestGroupResult judged(const ManifestFileGroup& group, const DigestMap& digests,
                           std::int64_t fileSize) {
    ManifestGroupResult result;
    result.verdicts.reserve(group.entries.size());
    for (const ChecksumManifestEntry& entry : group.entries) {
        const auto found = digests.find(entry.algorithm);
        const std::string_view actual =
            found == digests.end() ? std::string_view() : std::string_view(found->second);
        const bool sizeFits = !entry.expectedSize || *entry.expectedSize == fileSize;
        if (sizeFits && digestsMatch(actual, entry.expectedHash)) {
            result.verdicts.push_back({entry, ManifestJobState::match()});
            ++result.matched;
        } else {
            result.verdicts.push_back(
                {entry, ManifestJobState::mismatch(QString::fromUtf8(
                            actual.data(), static_cast<qsizetype>(actual.size())))});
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

ManifestGroupResult failedWith(const ManifestFileGroup& group, const std::exception& error) {
    ManifestGroupResult result;
    const QString message = QString::fromUtf8(error.what());
    const ManifestJobState failed = isNotPresent(error) ? ManifestJobState::notPresent(message)
                                                        : ManifestJobState::failed(message);
    result.verdicts.reserve(group.entries.size());
    for (const ChecksumManifestEntry& entry : group.entries) {
        result.verdicts.push_back({entry, failed});
    }
    result.failed = static_cast<std::int64_t>(group.entries.size());
    return result;
}

bool endsTheRun(const ManifestPathError& error) {
    return error.code() == ManifestPathError::Code::invalidRoot ||
           error.code() == ManifestPathError::Code::rootChangedDuringVerification;
}

}  // namespace

PreparedManifestVerification prepareVerification(const std::vector<ChecksumManifestEntry>& entries,
                                                 const std::filesystem::path& root,
                                                 const std::stop_token& stopToken) {
    PreparedManifestVerification prepared;
    prepared.rootIdentity = captureRootIdentity(root, stopToken);
    prepared.groups = groupEntries(entries, stopToken);
    return prepared;
}

void verifyEntries(const std::vector<ChecksumManifestEntry>& entries,
                   const std::filesystem::path& root, const ManifestVerificationObserver& observer,
                   std::stop_token stopToken) {
    const HeldManifestRoot held = HeldManifestRoot::capture(root, stopToken);
    const std::vector<ManifestFileGroup> groups = groupEntries(entries, stopToken);
    ManifestDigestCache cache(digestCacheCapacity);
    RunProgress progress(observer, groups.size());

    for (std::size_t index = 0; index < groups.size(); ++index) {
        throwIfCancelled(stopToken);
        const ManifestFileGroup& group = groups[index];
        if (observer.groupStarted) {
            observer.groupStarted(group, index, groups.size());
        }
        ManifestGroupResult result;
        std::optional<ManifestPathError> endingError;
        try {
            ResolvedGroup resolved = resolveGroup(group, held, stopToken);
            if (observer.fileResolved) {
                observer.fileResolved(resolved.file.identity.canonicalPath);
            }
            const ManifestFileContentIdentity key = resolved.file.identity.contentIdentity();
            GroupDigests digests = digestGroup(group, resolved, cache.find(key), held, index,
                                               progress, observer, stopToken);
            result = judged(group, digests.digests, resolved.file.identity.snapshot.fileSize);
            result.cachedAlgorithms = digests.fromCache;
            result.computedAlgorithms = digests.computed;
            if (digests.cacheValid || !digests.computed.empty()) {
                cache.insert({std::move(digests.digests), std::move(resolved.file.identity)}, key);
            }
        } catch (const CancellationError&) {
            throw;
        } catch (const ManifestPathError& error) {
            result = failedWith(group, error);
            if (endsTheRun(error)) {
                endingError = error;
            }
        } catch (const std::exception& error) {
            // A file that vanished or changed because the whole root was replaced is reported
            // as what it is: the root changed, and the run ends here.
            try {
                held.validate(stopToken);
                result = failedWith(group, error);
            } catch (const ManifestPathError& rootError) {
                result = failedWith(group, rootError);
                endingError = rootError;
            }
        }
        result.index = index;
        result.count = groups.size();
        progress.finished(index);
        if (observer.groupFinished) {
            observer.groupFinished(result);
        }
        if (endingError) {
            throw *endingError;
        }
    }
}

}  // namespace orlinde::ChecksumManifestService
