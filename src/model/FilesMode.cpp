/*
 * Holds the file queue and runs the hashing over it. Added locations are checked, standardised and
 * kept once each, and jobs_, jobIndexByID_ and jobURLSet_ change together so that a job is found
 * by id and a repeated location is refused. startProcessing copies the queue for a background
 * task, which hashes one file after another and posts each outcome back through onModelThread.
 * Posts about a file carry the generation of their run and are dropped once fileGeneration_ has
 * moved on. While a run, an export or a folder scan goes on, addFiles and removeJob do nothing.
 */
#include <algorithm>

#include <QLocale>

#include "AppViewModel.h"
#include "Cancellation.h"
#include "RandomUuid.h"
#include "io/StandardizedPath.h"

namespace orlinde {
namespace {

QByteArray locationKey(const std::filesystem::path& location) {
    return QByteArray::fromStdString(location.native());
}

}  // namespace

// "100,000" in English; the C locale groups as English does.
QString AppViewModel::queueLimitMessage() {
    QLocale locale;
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English);
    }
    return QStringLiteral("The file queue is limited to ") +
           locale.toString(static_cast<qlonglong>(AppViewModel::fileQueueLimit)) +
           QStringLiteral(" items.");
}

void AppViewModel::setSelectedAlgorithms(AlgorithmSet algorithms) {
    if (selectedAlgorithms_ != algorithms) {
        selectedAlgorithms_ = algorithms;
        Q_EMIT selectedAlgorithmsChanged();
    }
}

std::optional<std::size_t> AppViewModel::jobIndex(const QUuid& id) const {
    const auto found = jobIndexByID_.constFind(id);
    // The stored index counts only if it still lies in jobs_ and that job has the id, so an
    // outdated entry yields nothing rather than another job.
    if (found == jobIndexByID_.constEnd() || *found >= jobs_.size() || jobs_[*found].id != id) {
        return std::nullopt;
    }
    return *found;
}

const HashService::FileHashResult* AppViewModel::result(const QUuid& jobID) const {
    const auto found = resultByJobID_.constFind(jobID);
    return found == resultByJobID_.constEnd() ? nullptr : &*found;
}

std::optional<AppViewModel::PreparedLocation> AppViewModel::prepareLocation(
    const std::filesystem::path& url) {
    // Only absolute file locations; a location ending in "/" names a folder.
    if (!url.is_absolute() || url.native().ends_with('/')) {
        return std::nullopt;
    }
    std::filesystem::path location = standardized(url);
    // The key is made from the standardised path, so two spellings of one location, such as
    // "/a/./b" and "/a/b", share one key.
    QByteArray key = locationKey(location);
    return PreparedLocation{std::move(location), std::move(key)};
}

void AppViewModel::addFiles(const std::vector<std::filesystem::path>& urls) {
    if (isProcessing_ || isExporting_ || isScanningFolders_) {
        return;
    }
    if (jobs_.size() >= fileQueueLimit) {
        setErrorMessage(queueLimitMessage());
        return;
    }
    std::vector<PreparedLocation> prepared;
    prepared.reserve(urls.size());
    for (const std::filesystem::path& url : urls) {
        if (auto location = prepareLocation(url)) {
            prepared.push_back(std::move(*location));
        }
    }
    // The full count goes along, so locations that prepareLocation turned down still count as
    // given when the limit is judged.
    if (appendPreparedFiles(std::move(prepared), urls.size())) {
        setErrorMessage(queueLimitMessage());
    }
}

bool AppViewModel::appendPreparedFiles(std::vector<PreparedLocation> locations,
                                       std::size_t givenCount) {
    if (jobs_.size() >= fileQueueLimit) {
        return givenCount > 0;
    }
    const std::size_t room = fileQueueLimit - jobs_.size();
    std::vector<FileJob> added;
    added.reserve(std::min(locations.size(), room));
    jobURLSet_.reserve(
        static_cast<qsizetype>(std::min(jobs_.size() + locations.size(), fileQueueLimit)));
    for (PreparedLocation& location : locations) {
        // The room is checked before the key goes into the set; the other way round, the set would
        // hold a location that has no job and refuse it later.
        if (added.size() >= room) {
            break;
        }
        // One lookup: the set grows only when the location is new.
        const qsizetype before = jobURLSet_.size();
        jobURLSet_.insert(location.key);
        if (jobURLSet_.size() == before) {
            continue;
        }
        added.push_back({randomUuid(), std::move(location.path), FileJob::State::queued()});
    }
    const std::size_t first = jobs_.size();
    jobIndexByID_.reserve(static_cast<qsizetype>(first + added.size()));
    // New ids map to their future rows: with 3 jobs queued and 2 added, first is 3 and the ids get
    // 3 and 4. The jobs are inserted right after, before the signal.
    for (std::size_t i = 0; i < added.size(); ++i) {
        jobIndexByID_.insert(added[i].id, first + i);
    }
    const std::size_t collected = added.size();
    jobs_.insert(jobs_.end(), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
    if (collected > 0) {
        Q_EMIT jobsAppended(static_cast<int>(first), static_cast<int>(collected));
    }
    // True when the queue is full and fewer locations went in than were given: with room for 2 and
    // 3 new ones, collected is 2 and the answer is true. Repeated locations lower collected too.
    return jobs_.size() == fileQueueLimit && collected < givenCount;
}

void AppViewModel::addDroppedFiles(const std::vector<std::filesystem::path>& urls) {
    // Which locations are folders is only known after a stat, which may block; the scan
    // does it on its worker.
    startFolderScan(urls, false, true);
}

void AppViewModel::chooseFiles() {
    if (isProcessing_ || isExporting_ || isScanningFolders_) {
        return;
    }
    const std::vector<std::filesystem::path> chosen = platform_.files.chooseFiles();
    if (!chosen.empty()) {
        addFiles(chosen);
    }
}

void AppViewModel::removeJob(const QUuid& id) {
    if (isProcessing_ || isExporting_ || isScanningFolders_) {
        return;
    }
    const auto index = jobIndex(id);
    if (!index) {
        return;
    }
    // The key is worked out from the job, so it must go before the erase; left in the set, it
    // would keep the same file from being added again.
    jobURLSet_.remove(locationKey(jobs_[*index].url));
    jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(*index));
    // Rows behind the removed one moved up by one, so the map is rebuilt before jobRemoved is
    // emitted and a listener may look jobs up.
    rebuildJobIndex();
    Q_EMIT jobRemoved(static_cast<int>(*index));
    if (resultByJobID_.remove(id) > 0) {
        std::erase_if(results_, [&](const HashService::FileHashResult& r) { return r.id == id; });
        Q_EMIT resultsChanged();
    }
}

void AppViewModel::rebuildJobIndex() {
    jobIndexByID_.clear();
    jobIndexByID_.reserve(static_cast<qsizetype>(jobs_.size()));
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        jobIndexByID_.insert(jobs_[i].id, i);
    }
}

void AppViewModel::clearFiles() {
    if (isExporting_) {
        return;
    }
    // Cancelling comes first: it changes the generation, so an outcome already posted cannot bring
    // a result back into the emptied lists.
    cancelProcessing();
    cancelFolderScan();
    jobs_.clear();
    jobIndexByID_.clear();
    jobURLSet_.clear();
    results_.clear();
    resultByJobID_.clear();
    Q_EMIT jobsReset();
    Q_EMIT resultsChanged();
    setOverallProgress(0);
}

void AppViewModel::updateJob(const QUuid& id, FileJob::State state) {
    if (const auto index = jobIndex(id); index && jobs_[*index].state != state) {
        jobs_[*index].state = std::move(state);
        Q_EMIT jobChanged(static_cast<int>(*index));
    }
}

bool AppViewModel::updateJobProgress(const QUuid& id, double progress) {
    const auto index = jobIndex(id);
    if (!index || jobs_[*index].state.kind != FileJob::State::Kind::hashing) {
        return false;
    }
    // Progress is clamped to 0..1 and does not fall while the job is hashing: after 0.4, a late
    // 0.3 leaves 0.4 and emits nothing.
    const double raised = std::max(std::clamp(progress, 0.0, 1.0), jobs_[*index].state.progress);
    if (raised != jobs_[*index].state.progress) {
        jobs_[*index].state = FileJob::State::hashing(raised);
        Q_EMIT jobChanged(static_cast<int>(*index));
    }
    return true;
}

void AppViewModel::setOverallProgress(double progress) {
    if (overallProgress_ != progress) {
        overallProgress_ = progress;
        Q_EMIT overallProgressChanged();
    }
}

void AppViewModel::setIsProcessing(bool value) {
    if (isProcessing_ != value) {
        isProcessing_ = value;
        Q_EMIT isProcessingChanged();
    }
}

void AppViewModel::startProcessing() {
    if (isProcessing_ || processingTask_ || isExporting_ || isScanningFolders_ || jobs_.empty() ||
        selectedAlgorithms_.empty()) {
        return;
    }
    results_.clear();
    resultByJobID_.clear();
    Q_EMIT resultsChanged();
    setErrorMessage(std::nullopt);
    setIsProcessing(true);
    setOverallProgress(0);
    const QUuid generation = QUuid::createUuid();
    fileGeneration_ = generation;
    for (FileJob& job : jobs_) {
        job.state = FileJob::State::queued();
    }
    Q_EMIT jobsReset();

    struct QueuedFile {
        QUuid id;
        std::filesystem::path url;
    };
    // The worker reads this copy alone, because jobs_ belongs to the model's thread and may be
    // cleared while the run goes on.
    std::vector<QueuedFile> queue;
    queue.reserve(jobs_.size());
    for (const FileJob& job : jobs_) {
        queue.push_back({job.id, job.url});
    }
    processingTask_ = std::make_unique<BackgroundTask>([this, generation, queue = std::move(queue),
                                                        algorithms = selectedAlgorithms_](
                                                           std::stop_token stop) {
        const double count = static_cast<double>(queue.size());
        for (std::size_t i = 0; i < queue.size() && !stop.stop_requested(); ++i) {
            const QUuid id = queue[i].id;
            const double index = static_cast<double>(i);
            onModelThread([this, generation, id] {
                if (generation == fileGeneration_) {
                    updateJob(id, FileJob::State::hashing(0));
                }
            });
            const auto progress = [this, generation, id, index, count](double fraction) {
                if (fraction >= 1.0) {
                    return;  // completion sets the final value
                }
                onModelThread([this, generation, id, index, count, fraction] {
                    if (generation == fileGeneration_ && updateJobProgress(id, fraction)) {
                        // The second of 4 files, half read, gives (0.5 + 1) / 4 = 0.375; once it
                        // is done, (1 + 1) / 4 = 0.5 is set.
                        setOverallProgress(std::max(overallProgress_, (fraction + index) / count));
                    }
                });
            };
            try {
                HashService::FileHashResult result =
                    HashService::hashFile(queue[i].url, id, algorithms, progress, stop);
                if (stop.stop_requested()) {
                    break;
                }
                onModelThread([this, generation, id, index, count, result = std::move(result)] {
                    if (generation != fileGeneration_) {
                        return;
                    }
                    // The result is kept twice, by job id for result() and in completion order in
                    // results_; removeJob and clearFiles take it out of both.
                    resultByJobID_.insert(id, result);
                    results_.push_back(result);
                    Q_EMIT resultsChanged();
                    updateJob(id, FileJob::State::complete());
                    setOverallProgress((index + 1) / count);
                });
            } catch (const CancellationError&) {
                break;
            } catch (const std::exception& error) {
                onModelThread([this, generation, id, index, count,
                               message = QString::fromUtf8(error.what())] {
                    if (generation == fileGeneration_) {
                        updateJob(id, FileJob::State::failed(message));
                        setOverallProgress((index + 1) / count);
                    }
                });
            }
        }
        // Posted without a generation check, since after a cancel this is what lowers
        // isProcessing_ and lets a new run start.
        onModelThread([this] { finishProcessing(); });
    });
}

void AppViewModel::finishProcessing() {
    setIsProcessing(false);
    processingTask_.reset();
}

void AppViewModel::cancelProcessing() {
    if (!isProcessing_ && !processingTask_) {
        return;
    }
    // A new generation makes the posts of the old run miss, including those already waiting.
    // isProcessing_ stays true until finishProcessing arrives, so no new run can begin in between.
    fileGeneration_ = QUuid::createUuid();
    if (processingTask_) {
        processingTask_->cancel();
    }
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        // The worker can no longer finish these rows, so they go back to queued; complete and
        // failed rows keep their state.
        if (jobs_[i].state.kind == FileJob::State::Kind::hashing) {
            jobs_[i].state = FileJob::State::queued();
            Q_EMIT jobChanged(static_cast<int>(i));
        }
    }
}

}  // namespace orlinde
