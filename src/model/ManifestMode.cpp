/*
 * Loads a checksum list into jobs, verifies the listed files beneath a root folder, looks for
 * files no entry names, and exports the verdicts as a report. Loading, verifying and exporting
 * each run in a BackgroundTask that works on copies and posts its results back as closures for the
 * model thread, where the members change. Load and verification results carry a generation id that
 * is compared with the member's when they arrive, so results of a cleared or cancelled run are
 * dropped. The task handles and the two busy flags keep a load and a verification from
 * overlapping. A list must be loaded and a root set before a run starts, and changing the root or
 * the absolute-path choice puts the jobs back in the queue.
 */
#include <algorithm>
#include <limits>
#include <utility>

#include "AppViewModel.h"
#include "Cancellation.h"
#include "WalkNotice.h"
#include "checklist/ChecksumListLoading.h"
#include "checklist/ManifestVerification.h"
#include "checklist/UnlistedFiles.h"
#include "export/VerificationReport.h"
#include "io/StandardizedPath.h"

namespace orlinde {
namespace {

// What a finished load hands to the model thread, installed there in one step.
struct PreparedManifestLoad {
    std::vector<ManifestJob> jobs;
    // Positions into jobs, so the two are only valid as a pair and must be installed together.
    QHash<QUuid, std::size_t> indexByID;
    std::vector<QString> warnings;
    std::int64_t ignoredLineCount = 0;
    std::int64_t unsupportedLineCount = 0;
    std::int64_t ambiguousDigestLineCount = 0;
    bool hasAbsolutePaths = false;
};

// How often the job list being built checks for a stop.
constexpr std::size_t loadCancellationInterval = 256;

// Runs on the load's worker and touches no member of the view model: what it finds goes into the
// returned value. It leaves by exception when the load is stopped, the budget refuses an entry or
// the list cannot be read, so a half-built job list is never handed on.
PreparedManifestLoad prepareManifestLoad(const std::filesystem::path& list,
                                         std::optional<HashAlgorithm> ambiguousDigestAlgorithm,
                                         const std::stop_token& stop) {
    PreparedManifestLoad prepared;
    // Every entry becomes a job of the screen, which holds only so many: a longer list is
    // refused as soon as it shows to be longer.
    ChecksumManifestService::EntryBudget budget;
    const ChecksumManifestParseResult parsed = ChecksumManifestService::loadEach(
        list,
        [&](ChecksumManifestEntry&& entry) {
            budget.take(entry);
            // The job's position is the count before it is added: the first entry gets 0. With an
            // interval of 256, the stop is looked at for entries 0, 256, 512 and so on.
            const std::size_t index = prepared.jobs.size();
            if (index % loadCancellationInterval == 0) {
                throwIfCancelled(stop);
            }
            // The id and the path have to be read before the entry is moved into its job below.
            prepared.indexByID.insert(entry.id, index);
            prepared.hasAbsolutePaths =
                prepared.hasAbsolutePaths || entry.relativePath.startsWith(u'/');
            prepared.jobs.emplace_back(std::move(entry));
        },
        stop, {}, ambiguousDigestAlgorithm);
    // Catches a stop that came after the last interval check, say at entry 300 of a list of 400.
    throwIfCancelled(stop);
    prepared.warnings = parsed.warnings;
    prepared.ignoredLineCount = parsed.ignoredLineCount;
    prepared.unsupportedLineCount = parsed.unsupportedLineCount;
    prepared.ambiguousDigestLineCount = parsed.ambiguousDigestLineCount;
    return prepared;
}

// The verdicts of one group as the model applies them: job id and new state.
struct GroupOutcome {
    // One pair for each verdict of the group, since several entries can share one group.
    std::vector<std::pair<QUuid, ManifestJobState>> states;
    std::int64_t matched = 0;
    std::int64_t mismatched = 0;
    std::int64_t failed = 0;      // not counting the files that are not there
    std::int64_t notPresent = 0;  // failed because the listed file is not there
    double progress = 0;          // (index + 1) / count
};

// Reduces a group's result to what the model thread needs. result.failed takes in the missing
// files, which the screen counts apart: 5 failed with 2 of them missing become failed 3 and
// notPresent 2.
GroupOutcome outcomeOf(const ChecksumManifestService::ManifestGroupResult& result) {
    GroupOutcome outcome;
    outcome.states.reserve(result.verdicts.size());
    for (const auto& verdict : result.verdicts) {
        outcome.states.emplace_back(verdict.entry.id, verdict.state);
        if (verdict.state.kind == ManifestJobState::Kind::failed && verdict.state.missing) {
            ++outcome.notPresent;
        }
    }
    outcome.matched = result.matched;
    outcome.mismatched = result.mismatched;
    outcome.failed = result.failed - outcome.notPresent;
    // The index counts from 0, so the third of four groups gives (2 + 1) / 4 = 0.75. A count of 0
    // is taken as finished, which avoids dividing by zero.
    outcome.progress = result.count == 0 ? 1.0
                                         : static_cast<double>(result.index + 1) /
                                               static_cast<double>(result.count);
    return outcome;
}

}  // namespace

void AppViewModel::chooseManifestFile() {
    // Checked before the panel opens, so that the user is not asked for a file that would be
    // ignored; loadManifest checks again once one was chosen.
    if (isManifestVerifying_ || isLoadingManifest_ || manifestLoadTask_) {
        return;
    }
    const std::optional<std::filesystem::path> chosen = platform_.files.chooseFile();
    if (!chosen) {
        return;
    }
    loadManifest(*chosen);
}

void AppViewModel::resolveManifestAmbiguity(HashAlgorithm algorithm) {
    if (!manifestURL_ || manifestAmbiguousLineCount_ == 0) {
        return;
    }
    // Read again with the choice; the root stays what it is.
    const std::filesystem::path list = *manifestURL_;
    // loadManifest takes both paths by reference. The list is a local copy, and the root, which is
    // the member itself, is read there before the member is assigned; keep that order.
    loadManifest(list, manifestRootURL_, algorithm);
}

// Resets everything that belongs to the previous list on the calling thread, then reads the new
// one on a worker. Without a root, the list's folder is used; without an algorithm, ambiguous
// digest lines are only counted, for resolveManifestAmbiguity to settle with a second load.
void AppViewModel::loadManifest(const std::filesystem::path& list,
                                const std::optional<std::filesystem::path>& root,
                                std::optional<HashAlgorithm> ambiguousDigestAlgorithm) {
    // The same guards as the panel: replacing a running load's handle would wait for its
    // worker on this thread.
    if (isManifestVerifying_ || isLoadingManifest_ || manifestLoadTask_) {
        return;
    }
    cancelManifestVerification();

    // Reading the same list again, as resolveManifestAmbiguity does, skips this block and so keeps
    // the user's choice about absolute paths.
    if (manifestURL_ != list) {
        manifestURL_ = list;
        Q_EMIT manifestURLChanged();
        // The choice was made for the other list.
        if (manifestAcceptsAbsolutePaths_) {
            manifestAcceptsAbsolutePaths_ = false;
            Q_EMIT manifestAbsolutePathsChanged();
        }
    }
    // A list usually names its files relative to its own folder: that is the first guess at
    // the root, which the user may still replace.
    std::filesystem::path rootFolder =
        root ? standardized(*root) : standardized(std::filesystem::absolute(list)).parent_path();
    // For a list at /data/photos/sums.txt and no given root, rootFolder is /data/photos.
    if (manifestRootURL_ != rootFolder) {
        manifestRootURL_ = std::move(rootFolder);
        Q_EMIT manifestRootURLChanged();
    }
    // The old jobs go before the new ones are read, so a load that fails leaves an empty list
    // rather than the previous one under the new name.
    forgetLoadedList();
    setIsLoadingManifest(true);

    const QUuid generation = QUuid::createUuid();
    // clearManifest replaces this id, which is how a result already on its way is recognised as
    // stale.
    manifestLoadGeneration_ = generation;
    manifestLoadTask_ = std::make_unique<BackgroundTask>(
        [this, generation, list, ambiguousDigestAlgorithm](std::stop_token stop) {
            try {
                PreparedManifestLoad prepared =
                    prepareManifestLoad(list, ambiguousDigestAlgorithm, stop);
                onModelThread([this, generation, prepared = std::move(prepared)]() mutable {
                    // Checked when the closure runs, not when it is posted: the list may have been
                    // cleared in between, after the worker's own last look at the stop token.
                    if (generation != manifestLoadGeneration_ || !manifestLoadTask_ ||
                        manifestLoadTask_->isCancelled()) {
                        return;
                    }
                    // Jobs and index are both in place before the signal, as a receiver may read
                    // them at once.
                    manifestJobs_ = std::move(prepared.jobs);
                    manifestIndexByID_ = std::move(prepared.indexByID);
                    Q_EMIT manifestJobsReset();
                    manifestWarnings_ = std::move(prepared.warnings);
                    Q_EMIT manifestWarningsChanged();
                    manifestIgnoredLineCount_ = prepared.ignoredLineCount;
                    manifestUnsupportedLineCount_ = prepared.unsupportedLineCount;
                    manifestAmbiguousLineCount_ = prepared.ambiguousDigestLineCount;
                    Q_EMIT manifestLineCountsChanged();
                    // The same signal also announces manifestAcceptsAbsolutePaths_, so its
                    // receivers have to look at both values.
                    assignNotifying(manifestHasAbsolutePaths_, prepared.hasAbsolutePaths,
                                    &AppViewModel::manifestAbsolutePathsChanged);
                });
            } catch (const CancellationError&) {
                // A cleared or replaced load ends silently.
            } catch (const std::exception& error) {
                onModelThreadWhileCurrent(&AppViewModel::manifestLoadGeneration_, generation,
                                          [this, message = QString::fromUtf8(error.what())] {
                                              setErrorMessage(message);
                                          });
            }
            // Posted after success, error and cancellation alike, and without a generation check,
            // since a cleared load must end its loading state too. It cannot hit a newer load:
            // loadManifest refuses to start one while this handle is set.
            onModelThread([this] {
                setIsLoadingManifest(false);
                manifestLoadTask_.reset();
            });
        });
}

void AppViewModel::chooseManifestRoot() {
    if (isManifestVerifying_ || isLoadingManifest_) {
        return;
    }
    // The chooser opens where the root is now: after a list was chosen, the list's folder.
    const std::optional<std::filesystem::path> chosen =
        platform_.files.chooseFolder(manifestRootURL_.value_or(std::filesystem::path()));
    if (!chosen) {
        return;
    }
    setManifestRoot(*chosen);
}

void AppViewModel::setManifestRoot(const std::filesystem::path& root) {
    if (isManifestVerifying_ || isLoadingManifest_) {
        return;
    }
    cancelManifestVerification();
    std::filesystem::path location = standardized(root);
    if (manifestRootURL_ != location) {
        manifestRootURL_ = std::move(location);
        Q_EMIT manifestRootURLChanged();
    }
    // Done even when the chosen folder equals the present root, so choosing it again also discards
    // the verdicts.
    setAllManifestJobsQueued();
    setManifestProgress(0);
    resetManifestCounters();
}

void AppViewModel::cancelManifestVerification() {
    if (!isManifestVerifying_ && !manifestTask_) {
        return;
    }
    // The new id comes first, so that verdicts and progress already posted by the run are ignored
    // and cannot undo the requeueing below.
    manifestVerifyGeneration_ = QUuid::createUuid();
    if (manifestTask_) {
        // This only requests the stop. The handle and isManifestVerifying_ stay set until the
        // worker's final step, and until then verifyManifest refuses a new run.
        manifestTask_->cancel();
    }
    // Jobs that were being verified go back to the queue; finished ones and the counters
    // keep what the run found.
    std::size_t first = std::numeric_limits<std::size_t>::max();
    // With first at the maximum and last at 0, first <= last holds only if some job changed. The
    // hash is walked in no particular order, so both ends are tracked: changes at 7 and then 3
    // give the range 3 to 7, unchanged rows between them included.
    std::size_t last = 0;
    for (auto it = manifestIndexByID_.cbegin(); it != manifestIndexByID_.cend(); ++it) {
        const std::size_t position = it.value();
        // An index entry counts only if its position exists and the job there carries the same id.
        if (position >= manifestJobs_.size() || manifestJobs_[position].id != it.key() ||
            manifestJobs_[position].state.kind != ManifestJobState::Kind::verifying) {
            continue;
        }
        manifestJobs_[position].state = ManifestJobState::queued();
        first = std::min(first, position);
        last = std::max(last, position);
    }
    if (first <= last) {
        Q_EMIT manifestJobsChanged(static_cast<int>(first), static_cast<int>(last));
    }
}

void AppViewModel::clearManifest() {
    cancelManifestVerification();
    // Makes a finished but not yet installed load stale; cancelling alone would reach only the
    // worker.
    manifestLoadGeneration_ = QUuid::createUuid();
    if (manifestLoadTask_) {
        manifestLoadTask_->cancel();
        // A running load keeps its handle until its own final step ends the loading state.
        if (!isLoadingManifest_) {
            manifestLoadTask_.reset();
        }
    }
    if (manifestURL_) {
        manifestURL_.reset();
        Q_EMIT manifestURLChanged();
    }
    if (manifestRootURL_) {
        manifestRootURL_.reset();
        Q_EMIT manifestRootURLChanged();
    }
    forgetLoadedList();
    assignNotifying(manifestAcceptsAbsolutePaths_, false,
                    &AppViewModel::manifestAbsolutePathsChanged);
}

void AppViewModel::setManifestAcceptsAbsolutePaths(bool accepted) {
    // An unchanged choice returns here, so it does not cost the user the verdicts of a finished
    // run.
    if (isManifestVerifying_ || isLoadingManifest_ || accepted == manifestAcceptsAbsolutePaths_) {
        return;
    }
    manifestAcceptsAbsolutePaths_ = accepted;
    Q_EMIT manifestAbsolutePathsChanged();
    // What the entries' verdicts were judged under no longer holds.
    setAllManifestJobsQueued();
    setManifestProgress(0);
    resetManifestCounters();
}

// Jobs, warnings, line counts, progress and counters of the loaded list.
void AppViewModel::forgetLoadedList() {
    // Jobs and index are emptied together, and the reset is signalled even if they were empty
    // already; the members below signal only on a change.
    manifestJobs_.clear();
    manifestIndexByID_.clear();
    Q_EMIT manifestJobsReset();
    if (!manifestWarnings_.empty()) {
        manifestWarnings_.clear();
        Q_EMIT manifestWarningsChanged();
    }
    if (manifestIgnoredLineCount_ != 0 || manifestUnsupportedLineCount_ != 0 ||
        manifestAmbiguousLineCount_ != 0) {
        manifestIgnoredLineCount_ = 0;
        manifestUnsupportedLineCount_ = 0;
        manifestAmbiguousLineCount_ = 0;
        Q_EMIT manifestLineCountsChanged();
    }
    assignNotifying(manifestHasAbsolutePaths_, false, &AppViewModel::manifestAbsolutePathsChanged);
    setManifestProgress(0);
    resetManifestCounters();
}

void AppViewModel::verifyManifest() {
    if (isManifestVerifying_ || manifestTask_ || isLoadingManifest_ || !manifestRootURL_ ||
        manifestJobs_.empty()) {
        return;
    }
    const QUuid generation = QUuid::createUuid();
    manifestVerifyGeneration_ = generation;
    setIsManifestVerifying(true);
    setAllManifestJobsQueued();
    setManifestProgress(0);
    // The run adds to the counters group by group, so they must start at zero: otherwise a second
    // run over 10 matching files would show 20, and manifestRunSucceeded would fail because 20 is
    // not the number of jobs.
    resetManifestCounters();

    // The worker gets its own copy of the entries, as well as of the root, the list path and the
    // absolute-path choice, so it never reads members that the model thread may change.
    std::vector<ChecksumManifestEntry> entries;
    entries.reserve(manifestJobs_.size());
    for (const ManifestJob& job : manifestJobs_) {
        entries.push_back(job.entry);
    }
    manifestTask_ =
        std::make_unique<BackgroundTask>([this, generation, root = *manifestRootURL_,
                                          list = manifestURL_.value_or(std::filesystem::path()),
                                          absolute = manifestAcceptsAbsolutePaths_,
                                          entries = std::move(entries)](std::stop_token stop) {
            ChecksumManifestService::ManifestVerificationObserver observer;
            observer.groupStarted = [this, generation](const ManifestFileGroup& group, std::size_t,
                                                       std::size_t) {
                // Only ids cross over. Positions are looked up on the model thread by
                // setManifestJobState, against the jobs held at that moment.
                std::vector<QUuid> ids;
                ids.reserve(group.entries.size());
                for (const ChecksumManifestEntry& entry : group.entries) {
                    ids.push_back(entry.id);
                }
                onModelThread([this, generation, ids = std::move(ids)] {
                    if (generation != manifestVerifyGeneration_) {
                        return;
                    }
                    for (const QUuid& id : ids) {
                        setManifestJobState(id, ManifestJobState::verifying());
                    }
                });
            };
            observer.progress = [this, generation](double fraction) {
                onModelThreadWhileCurrent(
                    &AppViewModel::manifestVerifyGeneration_, generation, [this, fraction] {
                        // A fraction lower than the one shown is ignored here: at 0.5, a late 0.4
                        // leaves 0.5.
                        setManifestProgress(std::max(manifestProgress_, fraction));
                    });
            };
            observer.groupFinished =
                [this, generation](const ChecksumManifestService::ManifestGroupResult& result) {
                    // outcomeOf runs here, while the closure is being made, so the model thread
                    // receives a finished value and not a reference to the result.
                    onModelThread([this, generation, outcome = outcomeOf(result)] {
                        if (generation != manifestVerifyGeneration_) {
                            return;
                        }
                        for (const auto& [id, state] : outcome.states) {
                            setManifestJobState(id, state);
                        }
                        // All four counters are raised before the one signal, so its receivers see
                        // the group as a whole.
                        manifestMatchedCount_ += outcome.matched;
                        manifestMismatchCount_ += outcome.mismatched;
                        manifestErrorCount_ += outcome.failed;
                        manifestNotPresentCount_ += outcome.notPresent;
                        Q_EMIT manifestCountsChanged();
                        setManifestProgress(outcome.progress);
                    });
                };
            try {
                ChecksumManifestService::verifyEntries(entries, root, observer, stop,
                                                       {0, nullptr, absolute});
                // The files beneath the root that no entry names, once every entry was judged.
                ChecksumManifestService::UnlistedFiles unlisted =
                    ChecksumManifestService::findUnlistedFiles(entries, root, list, stop, absolute);
                // Only a folder that could not be read leaves the answer partial: links and
                // special files are no regular files, so never unlisted files.
                WalkSkips unread;
                // The shortening works on the path's text alone and needs no access to the folder:
                // /data/photos/private walked from /data/photos becomes private.
                for (FolderWalk::UnreadableFolder& folder : unlisted.walk.unreadableFolders) {
                    // Named as the unlisted files are, relative to the root.
                    folder.path = folder.path.lexically_relative(unlisted.walked);
                    unread.unreadableFolders.push_back(std::move(folder));
                }
                onModelThreadWhileCurrent(
                    &AppViewModel::manifestVerifyGeneration_, generation,
                    [this, paths = std::move(unlisted.paths),
                     notice = walkNoticeText(unread).value_or(QString())]() mutable {
                        // Stays unset until a search has delivered its answer, which keeps a run
                        // that was cancelled or failed apart from one that has an answer.
                        manifestUnlistedFiles_ = std::move(paths);
                        manifestUnlistedNotice_ = std::move(notice);
                        Q_EMIT manifestUnlistedFilesChanged();
                    });
            } catch (const CancellationError&) {
                // A cancelled or replaced run ends silently.
            } catch (const std::exception& error) {
                onModelThreadWhileCurrent(&AppViewModel::manifestVerifyGeneration_, generation,
                                          [this, message = QString::fromUtf8(error.what())] {
                                              setErrorMessage(message);
                                          });
            }
            // As with loading, this step follows every outcome and ignores the generation.
            // verifyManifest starts nothing while manifestTask_ is set, so the run ended here is
            // always the one that posted it.
            onModelThread([this] {
                setIsManifestVerifying(false);
                manifestTask_.reset();
            });
        });
}

// Applies one verdict or start. An id that is unknown, or whose position no longer fits the jobs,
// is passed over silently, and an equal state sends no signal.
void AppViewModel::setManifestJobState(const QUuid& id, ManifestJobState state) {
    const auto found = manifestIndexByID_.constFind(id);
    if (found == manifestIndexByID_.cend()) {
        return;
    }
    const std::size_t position = found.value();
    if (position >= manifestJobs_.size() || manifestJobs_[position].id != id ||
        manifestJobs_[position].state == state) {
        return;
    }
    manifestJobs_[position].state = std::move(state);
    Q_EMIT manifestJobsChanged(static_cast<int>(position), static_cast<int>(position));
}

void AppViewModel::setAllManifestJobsQueued() {
    std::size_t first = std::numeric_limits<std::size_t>::max();
    std::size_t last = 0;
    for (std::size_t i = 0; i < manifestJobs_.size(); ++i) {
        if (manifestJobs_[i].state.kind != ManifestJobState::Kind::queued) {
            manifestJobs_[i].state = ManifestJobState::queued();
            first = std::min(first, i);
            // Positions rise here, so the latest change is the last one and no maximum is needed.
            last = i;
        }
    }
    if (first <= last) {
        Q_EMIT manifestJobsChanged(static_cast<int>(first), static_cast<int>(last));
    }
}

// Also forgets the unlisted files and their notice, since they are findings of the same run as the
// counters.
void AppViewModel::resetManifestCounters() {
    if (manifestMatchedCount_ != 0 || manifestMismatchCount_ != 0 || manifestErrorCount_ != 0 ||
        manifestNotPresentCount_ != 0) {
        manifestMatchedCount_ = 0;
        manifestMismatchCount_ = 0;
        manifestErrorCount_ = 0;
        manifestNotPresentCount_ = 0;
        Q_EMIT manifestCountsChanged();
    }
    if (manifestUnlistedFiles_) {
        manifestUnlistedFiles_.reset();
        manifestUnlistedNotice_.clear();
        Q_EMIT manifestUnlistedFilesChanged();
    }
}

bool AppViewModel::canExportManifestReport() const {
    // The report handle is set for as long as an export runs, so there is one export at a time.
    return !isManifestVerifying_ && !isLoadingManifest_ && !manifestReportTask_ &&
           !manifestJobs_.empty();
}

void AppViewModel::exportManifestReport() {
    if (!canExportManifestReport()) {
        return;
    }
    const std::filesystem::path startFolder =
        manifestURL_ ? manifestURL_->parent_path() : std::filesystem::path();
    const std::optional<std::filesystem::path> chosen =
        platform_.files.chooseSaveLocation(QStringLiteral("report.csv"), startFolder);
    // A dismissed panel, an empty path and a relative one all end the export without a message.
    if (!chosen || chosen->empty() || !chosen->is_absolute()) {
        return;
    }
    const std::filesystem::path destination = standardized(*chosen);
    const std::optional<VerificationReport::Format> format =
        VerificationReport::formatForFileName(destination.filename());
    if (!format) {
        setErrorMessage(QStringLiteral("A report's name must end in .csv or .json."));
        return;
    }
    // The report is the state of this moment: the panel was modal, and no run is active.
    VerificationReport::Report report;
    // Entries and states are copied, so jobs may be requeued or cleared while the worker is still
    // writing.
    report.entries.reserve(manifestJobs_.size());
    for (const ManifestJob& job : manifestJobs_) {
        report.entries.push_back({job.entry, job.state});
    }
    report.unlistedPaths = manifestUnlistedFiles_;
    // Removes an older message, so that one shown after this point does not come from before the
    // export.
    setErrorMessage(std::nullopt);
    manifestReportTask_ = std::make_unique<BackgroundTask>(
        [this, report = std::move(report), format = *format, destination](std::stop_token stop) {
            try {
                VerificationReport::write(report, format, destination, stop);
            } catch (const CancellationError&) {
            } catch (const std::exception& error) {
                onModelThread([this, message = QString::fromUtf8(error.what())] {
                    // The handle takes the place of a generation id here: an error is shown only
                    // while its export is still held and was not cancelled.
                    if (manifestReportTask_ && !manifestReportTask_->isCancelled()) {
                        setErrorMessage(message);
                    }
                });
            }
            onModelThread([this] {
                manifestReportTask_.reset();
                Q_EMIT isExportingManifestReportChanged();
            });
        });
    // Sent once the handle is set, and in the final step once it is gone, because
    // canExportManifestReport reads that handle.
    Q_EMIT isExportingManifestReportChanged();
}

// True for a complete run with at least one match and no mismatch or error. Missing files do not
// spoil it: of 10 jobs, 8 matched and 2 not present succeed, while 10 not present do not. A
// cancelled run that judged 9 of 10 fails on the sum.
bool AppViewModel::manifestRunSucceeded() const {
    const std::int64_t judged = manifestMatchedCount_ + manifestMismatchCount_ +
                                manifestErrorCount_ + manifestNotPresentCount_;
    return !isManifestVerifying_ && !manifestJobs_.empty() &&
           judged == static_cast<std::int64_t>(manifestJobs_.size()) &&
           manifestMatchedCount_ >= 1 && manifestMismatchCount_ == 0 && manifestErrorCount_ == 0;
}

void AppViewModel::setManifestProgress(double progress) {
    assignNotifying(manifestProgress_, progress, &AppViewModel::manifestProgressChanged);
}

// Set to true by loadManifest and back to false only by the load's final step; clearing the list
// leaves it as it is.
void AppViewModel::setIsLoadingManifest(bool value) {
    assignNotifying(isLoadingManifest_, value, &AppViewModel::isLoadingManifestChanged);
}

// Stays true after a cancellation until the worker has come to its end, which keeps loads and root
// changes out until then.
void AppViewModel::setIsManifestVerifying(bool value) {
    assignNotifying(isManifestVerifying_, value, &AppViewModel::isManifestVerifyingChanged);
}

}  // namespace orlinde
