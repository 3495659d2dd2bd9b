/*
 * Keeps a queue of files and the digests found for them, and brings the digests up to date with
 * the chosen algorithms. startProcessing trims what each row holds, decides which rows can be
 * kept, and gives the worker a copy of the queue; the worker re-checks or reads each file and
 * hands outcomes to setRowOutcome through the run's ticket. Results lie in their own array:
 * resultIndexByRow_ leads from a row to its result, rowOfResult_ leads back, and the two must
 * change together. Rows stay put during a run, so deliveries address a job by row and confirm it
 * by id.
 */
#include <algorithm>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Cancellation.h"
#include "FilesModel.h"
#include "QueueAddition.h"
#include "io/FileSnapshot.h"
#include "io/GuardedReading.h"
#include "io/StandardizedPath.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

// An absolute path that standardising would leave as it is: no empty, "." or ".." component
// and no trailing "/". Most locations are, and the check is far cheaper than standardising.
bool isPlainAbsolutePath(std::string_view text) {
    // The size test comes first, so front() and back() are never called on empty text.
    if (text.size() < 2 || text.front() != '/' || text.back() == '/') {
        return false;
    }
    // Takes the components one by one: "/a/b" gives "a" from 1 and "b" from 3, then start is 5 and
    // the loop ends. "/a//b" gives an empty component at 3 and is refused.
    std::size_t start = 1;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view part = text.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Hands the free pages of the heap back to the system. glibc keeps what was freed resident
// unless it lies at the heap's top; after a run of a full queue, or its clearing, that is
// many megabytes between the queue's own allocations.
void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The algorithms in both sets.
AlgorithmSet common(AlgorithmSet one, AlgorithmSet other) {
    AlgorithmSet both;
    for (HashAlgorithm algorithm : one) {
        if (other.contains(algorithm)) {
            both.insert(algorithm);
        }
    }
    return both;
}

// The digests of the algorithms given, all of which the digests hold.
PackedDigests digestsOf(const PackedDigests& digests, AlgorithmSet algorithms) {
    DigestMap kept;
    for (HashAlgorithm algorithm : algorithms) {
        kept.emplace(algorithm, digests.at(algorithm));
    }
    return PackedDigests::fromHex(kept);
}

std::int64_t nanosecondsOf(const FileSnapshot& snapshot) {
    // Whole nanoseconds, so that two times compare exactly: 2 s and 5 ns give 2'000'000'005.
    return snapshot.modifiedSeconds * 1'000'000'000 + snapshot.modifiedNanoseconds;
}

}  // namespace

FilesModel::FilesModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent)
    : QObject(parent), platform_(platform), alert_(alert) {}

FilesModel::~FilesModel() = default;

void FilesModel::shutdown() {
    cancelProcessing();
    cancelExport();
    cancelFolderScan();
}

void FilesModel::setErrorMessage(std::optional<QString> message) {
    alert_.setMessage(std::move(message));
}

QString FilesModel::queueLimitMessage() {
    ErrorArguments arguments;
    arguments.limit = static_cast<std::int64_t>(queueLimit);
    return QString::fromStdString(englishMessage(ErrorCode::fileQueueFull, arguments));
}

void FilesModel::setSelectedAlgorithms(AlgorithmSet algorithms) {
    assignNotifying(*this, selectedAlgorithms_, algorithms, &FilesModel::selectedAlgorithmsChanged);
}

std::optional<std::size_t> FilesModel::jobIndex(const QUuid& id) const {
    // A linear search; the deliveries of a run use runRow instead, which checks one row.
    const auto found = std::find_if(jobs_.begin(), jobs_.end(),
                                    [&id](const FileJob& job) { return job.id == id; });
    if (found == jobs_.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - jobs_.begin());
}

std::optional<std::size_t> FilesModel::runRow(std::size_t row, const QUuid& id) const {
    // A run's rows cannot shift, since addFiles and removeJob refuse while isProcessing_ is set,
    // but clearFiles may empty the queue; the row and id together tell a late delivery that its
    // job is gone.
    if (row < jobs_.size() && jobs_[row].id == id) {
        return row;
    }
    return std::nullopt;
}

const FileResult* FilesModel::resultOfRow(std::size_t row) const {
    if (row >= resultIndexByRow_.size() || resultIndexByRow_[row] == noResult) {
        return nullptr;
    }
    return &results_[resultIndexByRow_[row]];
}

const FileResult* FilesModel::result(const QUuid& jobID) const {
    const auto index = jobIndex(jobID);
    return index ? resultOfRow(*index) : nullptr;
}

std::optional<FileLocation> FilesModel::prepareLocation(const std::filesystem::path& path) {
    // Only absolute file locations; a location ending in "/" names a folder.
    if (!path.is_absolute() || path.native().ends_with('/')) {
        return std::nullopt;
    }
    return isPlainAbsolutePath(path.native()) ? FileLocation(path)
                                              : FileLocation(standardized(path));
}

void FilesModel::addFiles(const std::vector<std::filesystem::path>& paths) {
    if (isProcessing_ || isExporting_ || isScanningFolders_) {
        return;
    }
    if (jobs_.size() >= queueLimit) {
        setErrorMessage(queueLimitMessage());
        return;
    }
    // The addition looks queued paths up by row through this reference into jobs_, so jobs_ stays
    // untouched until the new jobs have been taken.
    QueueAddition addition(
        jobPathSet_, [this](std::size_t row) -> const FileLocation& { return jobs_[row].path; },
        jobs_.size(), queueLimit);
    addition.reserve(paths.size());
    for (const std::filesystem::path& path : paths) {
        if (std::optional<FileLocation> location = prepareLocation(path)) {
            if (!addition.offer(std::move(*location))) {
                break;
            }
        }
    }
    appendJobs(addition.takeJobs());
    if (addition.limitReached(paths.size())) {
        setErrorMessage(queueLimitMessage());
    }
}

void FilesModel::appendJobs(std::vector<FileJob> added) {
    if (added.empty()) {
        return;
    }
    const std::size_t first = jobs_.size();
    if (jobs_.empty()) {
        jobs_ = std::move(added);  // no second array of the whole queue
    } else {
        jobs_.insert(jobs_.end(), std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
    }
    // Keeps one entry per job, new rows starting without a result, before jobsAppended lets
    // listeners ask for them. With 3 rows and 2 added, the signal carries first 3 and count 2.
    resultIndexByRow_.resize(jobs_.size(), noResult);
    Q_EMIT jobsAppended(static_cast<int>(first), static_cast<int>(jobs_.size() - first));
}

void FilesModel::addDroppedFiles(const std::vector<std::filesystem::path>& paths) {
    // Which locations are folders is only known after a stat, which may block; the scan
    // does it on its worker.
    startFolderScan(paths, false, true);
}

void FilesModel::chooseFiles() {
    if (isProcessing_ || isExporting_ || isScanningFolders_) {
        return;
    }
    const std::vector<std::filesystem::path> chosen = platform_.files.chooseFiles();
    if (!chosen.empty()) {
        addFiles(chosen);
    }
}

void FilesModel::removeJob(const QUuid& id) {
    if (isProcessing_ || isExporting_ || isScanningFolders_) {
        return;
    }
    const auto index = jobIndex(id);
    if (!index) {
        return;
    }
    const auto row = static_cast<std::ptrdiff_t>(*index);
    // Sent while the row still exists; jobRemoved follows only when jobs_ and both index arrays
    // agree again.
    Q_EMIT jobAboutToBeRemoved(static_cast<int>(row));
    jobs_.erase(jobs_.begin() + row);
    // The later rows moved up: the index is made again from the rows.
    jobPathSet_.rebuild(jobs_.size(),
                        [this](std::size_t at) -> const FileLocation& { return jobs_[at].path; });
    const std::uint32_t resultIndex = resultIndexByRow_[*index];
    resultIndexByRow_.erase(resultIndexByRow_.begin() + row);
    if (resultIndex != noResult) {
        results_.erase(results_.begin() + resultIndex);
        rowOfResult_.erase(rowOfResult_.begin() + resultIndex);
        // Both maps close the gap. With resultIndexByRow_ [0, 2, 1] and rowOfResult_ [0, 2, 1],
        // removing row 0 erases result 0 and leaves [2, 1] in each, which the two loops lower to
        // [1, 0].
        for (std::uint32_t& later : resultIndexByRow_) {
            if (later != noResult && later > resultIndex) {
                --later;
            }
        }
    }
    for (std::uint32_t& resultRow : rowOfResult_) {
        if (resultRow > *index) {
            --resultRow;
        }
    }
    Q_EMIT jobRemoved(static_cast<int>(row));
    if (resultIndex != noResult) {
        Q_EMIT resultsChanged();
    }
}

void FilesModel::clearFiles() {
    if (isExporting_) {
        return;
    }
    // Stopping comes before clearing. An outcome the worker still hands over through ticket.always
    // then finds no such row, and setRowOutcome drops it.
    cancelProcessing();
    cancelFolderScan();
    jobs_.clear();
    jobPathSet_.clear();
    results_.clear();
    resultIndexByRow_.clear();
    rowOfResult_.clear();
    Q_EMIT jobsReset();
    Q_EMIT resultsChanged();
    setOverallProgress(0);
    releaseFreedMemory();
}

void FilesModel::updateJob(std::size_t row, const QUuid& id, FileJob::State state) {
    if (const auto index = runRow(row, id); index && jobs_[*index].state != state) {
        jobs_[*index].state = std::move(state);
        Q_EMIT jobChanged(static_cast<int>(*index));
    }
}

bool FilesModel::updateJobProgress(std::size_t row, const QUuid& id, double progress) {
    const auto index = runRow(row, id);
    if (!index || jobs_[*index].state.kind != FileJob::State::Kind::hashing) {
        return false;
    }
    // Keeps a hashing row's progress from falling: at 0.6, a delivered 0.5 leaves 0.6 and emits
    // nothing, and values outside 0..1 are clamped first.
    const double raised = std::max(std::clamp(progress, 0.0, 1.0), jobs_[*index].state.progress);
    if (raised != jobs_[*index].state.progress) {
        jobs_[*index].state = FileJob::State::hashing(raised);
        Q_EMIT jobChanged(static_cast<int>(*index));
    }
    return true;
}

void FilesModel::setOverallProgress(double progress) {
    assignNotifying(*this, overallProgress_, progress, &FilesModel::overallProgressChanged);
}

void FilesModel::setIsProcessing(bool value) {
    assignNotifying(*this, isProcessing_, value, &FilesModel::isProcessingChanged);
}

void FilesModel::startProcessing() {
    if (isProcessing_ || processing_.isActive() || isExporting_ || isScanningFolders_ ||
        jobs_.empty() || selectedAlgorithms_.empty()) {
        return;
    }
    const AlgorithmSet chosen = selectedAlgorithms_;
    // A row keeps the digests of the algorithms still chosen. Where they are all there, the
    // run only looks whether the file is unchanged; otherwise it reads the file, and the row
    // shows what it holds until then.
    std::vector<QueuedFile> queue;
    queue.reserve(jobs_.size());
    bool resultsDiffer = false;
    std::optional<std::pair<std::size_t, std::size_t>> changedRows;
    // Rows come in rising order, so the first call sets both ends and later ones move the last:
    // changes in rows 2, 5 and 7 give one signal for 2 to 7.
    const auto rowChanged = [&changedRows](std::size_t row) {
        changedRows = {changedRows ? changedRows->first : row, row};
    };
    for (std::size_t row = 0; row < jobs_.size(); ++row) {
        FileJob& job = jobs_[row];
        std::optional<FileShown> kept;
        FileJob::State state = FileJob::State::queued();
        if (resultIndexByRow_[row] != noResult) {
            FileResult& result = results_[resultIndexByRow_[row]];
            // Example with algorithms a, b and c: a row holding a and b keeps only b when b and c
            // are chosen, and its file is read for both; when only a is chosen, a is kept and the
            // file is merely looked at, given a usable inode.
            const AlgorithmSet held = common(result.hashes.algorithms(), chosen);
            if (held.empty()) {
                dropRowResult(row);
                resultsDiffer = true;
                rowChanged(row);
            } else {
                if (held != result.hashes.algorithms()) {
                    result.hashes = digestsOf(result.hashes, held);
                    resultsDiffer = true;
                    rowChanged(row);
                }
                // An inode of 0 is the mark readFile leaves when readToTheEnd is set; such a row
                // cannot be matched by stillShows, so its file is read again.
                if (held == chosen && result.inode != 0) {
                    kept = FileShown{result.fileSize, result.modifiedNanoseconds, result.inode};
                    state = FileJob::State::complete();
                }
            }
        }
        if (job.state != state) {
            job.state = std::move(state);
            rowChanged(row);
        }
        // Copying the path only adds a reference to its shared bytes, so the copy of a full queue
        // stays small.
        queue.push_back({job.id, job.path, kept});
    }
    if (resultsDiffer) {
        Q_EMIT resultsChanged();
    }
    setErrorMessage(std::nullopt);
    setIsProcessing(true);
    setOverallProgress(0);
    if (changedRows) {
        Q_EMIT jobsChanged(static_cast<int>(changedRows->first),
                           static_cast<int>(changedRows->second));
    }

    // What the worker hands back: a row's new state shows only while the run is current, but
    // a file it has finished keeps its outcome after a cancel too.
    auto work = [this, queue = std::move(queue), chosen](const RunTicket& ticket,
                                                         const std::stop_token& stop) {
        const double count = static_cast<double>(queue.size());
        for (std::size_t i = 0; i < queue.size() && !stop.stop_requested(); ++i) {
            const QueuedFile& file = queue[i];
            const QUuid id = file.id;
            const double index = static_cast<double>(i);
            const std::filesystem::path path = file.path.path();
            // An unchanged file needs no new outcome, as its row already shows complete; only the
            // overall progress moves.
            if (file.kept && stillShows(path, *file.kept)) {
                ticket.deliver([this, index, count] { setOverallProgress((index + 1) / count); });
                continue;
            }
            // The digests shown no longer stand for the file, so they go even if a cancel comes
            // before the new read ends; with no state given, setRowOutcome turns complete into
            // queued.
            if (file.kept) {
                ticket.always([this, i, id] { setRowOutcome(i, id, std::nullopt, std::nullopt); });
            }
            ticket.deliver([this, i, id] { updateJob(i, id, FileJob::State::hashing(0)); });
            const auto progress = [this, ticket, i, id, index, count](double fraction) {
                if (fraction >= 1.0) {
                    return;  // completion sets the final value
                }
                ticket.deliver([this, i, id, index, count, fraction] {
                    // The third of 4 files at a half gives (0.5 + 2) / 4 = 0.625. For a row no
                    // longer hashing the call returns false and the total is left alone.
                    if (updateJobProgress(i, id, fraction)) {
                        setOverallProgress(std::max(overallProgress_, (fraction + index) / count));
                    }
                });
            };
            try {
                FileResult result = readFile(path, id, chosen, progress, stop);
                ticket.always([this, i, id, result = std::move(result)]() mutable {
                    setRowOutcome(i, id, std::move(result), FileJob::State::complete());
                });
            } catch (const CancellationError&) {
                // The file cut short hands back nothing: cancelProcessing sets its row to queued,
                // and digests still held there remain.
                break;
            } catch (const std::exception& error) {
                ticket.always([this, i, id, message = failureMessage(error)] {
                    // No result is passed, so a failure also drops the older digests the row may
                    // have held.
                    setRowOutcome(i, id, std::nullopt, FileJob::State::failed(message));
                });
            }
            ticket.deliver([this, index, count] { setOverallProgress((index + 1) / count); });
        }
    };
    processing_.start(std::move(work), [this] { finishProcessing(); });
}

bool FilesModel::stillShows(const std::filesystem::path& path, const FileShown& shown) {
    try {
        const FileSnapshot now = fileSnapshot(path);
        // The same inode, size and modification time on a regular file count as unchanged; its
        // bytes are not read.
        return now.isRegularFile && now.inode == shown.inode && now.fileSize == shown.size &&
               nanosecondsOf(now) == shown.modifiedNanoseconds;
    } catch (const SystemError&) {
        return false;  // reading it says what is wrong
    }
}

FileResult FilesModel::readFile(const std::filesystem::path& path, const QUuid& id,
                                AlgorithmSet algorithms,
                                const HashService::ProgressCallback& progress,
                                const std::stop_token& stop) {
    throwIfCancelled(stop);
    // Read through the descriptor, whose snapshot at the open is what the digests are of; the
    // path must still name that file, unchanged, once they are final.
    const OpenedFile file = openRegularFileForReading(path);
    const FileSnapshot& initial = file.snapshot;
    const HashService::OpenFileDigests read =
        HashService::hashOpenFile(file.handle, initial, algorithms, progress, stop, {},
                                  [&path, &initial] { checkPathIdentity(path, initial); });
    FileResult result;
    result.id = id;
    result.fileSize = read.bytesRead;
    result.modifiedAt = static_cast<double>(initial.modifiedSeconds) +
                        static_cast<double>(initial.modifiedNanoseconds) / 1e9;
    result.duration = read.duration;
    result.hashes = PackedDigests::fromHex(read.hashes);
    result.inode = read.readToTheEnd ? 0 : initial.inode;
    // Kept as an integer beside modifiedAt: a double of seconds resolves only about 0.2
    // microseconds at present-day times, too coarse for the exact comparison in stillShows.
    result.modifiedNanoseconds = nanosecondsOf(initial);
    return result;
}

// A missing result means the row loses the one it had; a missing state means the row keeps its
// state unless that was complete.
void FilesModel::setRowOutcome(std::size_t row, const QUuid& id, std::optional<FileResult> result,
                               std::optional<FileJob::State> state) {
    const auto at = runRow(row, id);
    if (!at) {
        return;  // the queue was cleared
    }
    const bool hadResult = resultIndexByRow_[*at] != noResult;
    if (result) {
        setRowResult(*at, std::move(*result));
    } else if (hadResult) {
        dropRowResult(*at);
    }
    // The test still sees a given result after the move above: moving the value out leaves the
    // optional itself engaged.
    if (result || hadResult) {
        Q_EMIT resultsChanged();
    }
    if (!state && jobs_[*at].state.kind == FileJob::State::Kind::complete) {
        state = FileJob::State::queued();  // its digests went
    }
    if (state) {
        updateJob(*at, id, std::move(*state));
    }
}

void FilesModel::setRowResult(std::size_t row, FileResult result) {
    if (resultIndexByRow_[row] != noResult) {
        // Replaced in place, so neither map changes.
        results_[resultIndexByRow_[row]] = std::move(result);
        return;
    }
    // The index is the size before the push: with 3 results stored, the new one is number 3.
    // rowOfResult_ grows in step with results_.
    resultIndexByRow_[row] = static_cast<std::uint32_t>(results_.size());
    rowOfResult_.push_back(static_cast<std::uint32_t>(row));
    results_.push_back(std::move(result));
}

// The last result takes the place of the one that goes.
void FilesModel::dropRowResult(std::size_t row) {
    const std::uint32_t at = resultIndexByRow_[row];
    if (at == noResult) {
        return;
    }
    // With 4 results, dropping number 1 moves number 3 into its place and points that row at 1. No
    // other result shifts, so the cost stays constant, but queue order may be lost until
    // putResultsInQueueOrder. The last result is simply popped, not moved onto itself.
    if (at + 1 != results_.size()) {
        results_[at] = std::move(results_.back());
        rowOfResult_[at] = rowOfResult_.back();
        resultIndexByRow_[rowOfResult_[at]] = at;
    }
    results_.pop_back();
    rowOfResult_.pop_back();
    resultIndexByRow_[row] = noResult;
}

// Results arrive in completion order, and kept ones sit where they were: after a run they are
// put in queue order again, as exports list them.
void FilesModel::putResultsInQueueOrder() {
    // Rising rows mean the results already follow the queue, and listeners are spared a signal.
    if (std::is_sorted(rowOfResult_.begin(), rowOfResult_.end())) {
        return;
    }
    std::vector<FileResult> ordered;
    ordered.reserve(results_.size());
    rowOfResult_.clear();
    for (std::size_t row = 0; row < resultIndexByRow_.size(); ++row) {
        if (resultIndexByRow_[row] != noResult) {
            // Each row's old index is read here before the next line overwrites it, so the map can
            // be renewed in place. rowOfResult_ [2, 0] becomes [0, 2].
            ordered.push_back(std::move(results_[resultIndexByRow_[row]]));
            resultIndexByRow_[row] = static_cast<std::uint32_t>(ordered.size() - 1);
            rowOfResult_.push_back(static_cast<std::uint32_t>(row));
        }
    }
    results_ = std::move(ordered);
    Q_EMIT resultsChanged();
}

// The run's list of files went with its worker.
void FilesModel::finishProcessing() {
    // Order first, then the flag: once isProcessing_ falls an export may start, and it lists
    // results_ as they lie.
    putResultsInQueueOrder();
    setIsProcessing(false);
    releaseFreedMemory();
}

void FilesModel::cancelProcessing() {
    if (!isProcessing_ && !processing_.isActive()) {
        return;
    }
    // Only the run is reset here; isProcessing_ falls in finishProcessing, and until then
    // addFiles, removeJob and startProcessing refuse.
    processing_.reset();
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        // A file that was finished in spite of the stop still turns this row to complete or failed
        // through ticket.always.
        if (jobs_[i].state.kind == FileJob::State::Kind::hashing) {
            jobs_[i].state = FileJob::State::queued();
            Q_EMIT jobChanged(static_cast<int>(i));
        }
    }
}

}  // namespace orlinde
