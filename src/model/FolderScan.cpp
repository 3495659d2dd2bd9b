/*
 * Fills the file queue from folders without blocking the GUI thread. startFolderScan refuses or
 * sets up a scan and hands copies of the queue's index and locations to a worker; scanLocations
 * walks there and writes only to its own outcome. Live counts and the finished outcome come back
 * through the run's ticket, and the completion handler passes the outcome to finishFolderScan,
 * which swaps in the index, appends the jobs and may start a run. This rests on the queue staying
 * unchanged from start to finish, since the new index replaces the old one whole.
 */
#include <chrono>
#include <sys/stat.h>

#include "Cancellation.h"
#include "DisplayText.h"
#include "FilesModel.h"
#include "QueueAddition.h"
#include "WalkNotice.h"
#include "io/FolderWalk.h"
#include "io/StandardizedPath.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

// The live count reaches the GUI thread at most this often.
constexpr auto countReportInterval = std::chrono::milliseconds(75);

// Gives one line of the error alert, such as "/data/a: Permission denied".
QString locationError(const std::filesystem::path& location, const std::exception& error) {
    return displayText(location) + QStringLiteral(": ") + QString::fromUtf8(error.what());
}

}  // namespace

void FilesModel::addFolders(const std::vector<std::filesystem::path>& folders) {
    startFolderScan(folders, true, false);
}

void FilesModel::chooseFolder() {
    // Tested before the panel opens, so that nobody picks a folder that startFolderScan would then
    // refuse.
    if (isProcessing_ || isExporting_ || isScanningFolders_ || folderScan_.isActive()) {
        return;
    }
    if (const std::optional<std::filesystem::path> folder = platform_.files.chooseFolder()) {
        addFolders({*folder});
    }
}

void FilesModel::startFolderScan(std::vector<std::filesystem::path> locations,
                                 bool locationsAreFolders, bool startRunAfterwards) {
    // An empty list is refused here too, before the last scan's notice and count are cleared.
    if (isProcessing_ || isExporting_ || isScanningFolders_ || folderScan_.isActive() ||
        locations.empty()) {
        return;
    }
    if (jobs_.size() >= queueLimit) {
        setErrorMessage(queueLimitMessage());
        return;
    }
    setFolderScanNotice(std::nullopt);
    setScannedFileCount(0);
    setIsScanningFolders(true);
    // The queue cannot change while the scan runs: its index and its locations (which share
    // their bytes) are copied now, the worker adds to the index's copy, and it replaces the
    // queue's own at the end.
    FolderScanOutcome start;
    start.queueSize = jobs_.size();
    start.keys = jobPathSet_;
    std::vector<FileLocation> queued;
    queued.reserve(jobs_.size());
    for (const FileJob& job : jobs_) {
        queued.push_back(job.path);
    }
    // Mutable because the worker fills start in place and then moves it out.
    auto work = [this, locations = std::move(locations), locationsAreFolders,
                 queued = std::move(queued), start = std::move(start)](
                    const RunTicket& ticket, const std::stop_token& stop) mutable {
        // The ticket is captured by reference, as reportCount lives no longer than this call; the
        // count goes by value, since the delivered function outlives it.
        const auto reportCount = [this, &ticket](std::int64_t count) {
            ticket.deliver([this, count] { setScannedFileCount(count); });
        };
        try {
            scanLocations(locations, locationsAreFolders, queued, start, reportCount, stop);
        } catch (const CancellationError&) {
            // Nothing is delivered, so scanOutcome_ stays empty and a half-finished walk adds no
            // files.
            return;
        }
        // Taken up when the walk has ended, so that the walk is over for everyone who sees
        // the files arrive.
        ticket.deliver(
            [this, outcome = std::move(start)]() mutable { scanOutcome_ = std::move(outcome); });
    };
    folderScan_.start(std::move(work), [this, startRunAfterwards] {
        // Cleared before the outcome is used: a run is refused while a scan is on, and
        // finishFolderScan may start one.
        setIsScanningFolders(false);
        if (std::optional<FolderScanOutcome> outcome = std::exchange(scanOutcome_, std::nullopt)) {
            finishFolderScan(std::move(*outcome), startRunAfterwards);
        }
    });
}

void FilesModel::scanLocations(const std::vector<std::filesystem::path>& locations,
                               bool locationsAreFolders, const std::vector<FileLocation>& queued,
                               FolderScanOutcome& outcome,
                               const std::function<void(std::int64_t)>& reportCount,
                               const std::stop_token& stop) {
    WalkSkips skipped;
    QueueAddition addition(
        outcome.keys, [&queued](std::size_t row) -> const FileLocation& { return queued[row]; },
        outcome.queueSize, queueLimit);
    // The first file is reported at once, then at most every countReportInterval.
    std::chrono::steady_clock::time_point lastReport;
    // Counts a file before offering it, so filesFound tells the files met, not those queued. With
    // files at 0, 40 and 80 ms, the counts 1 and 3 are reported and 2 is passed over. Returning
    // false ends the walk.
    const auto visitor = [&](const FolderWalk::WalkedFile& file) {
        ++outcome.filesFound;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport >= countReportInterval) {
            lastReport = now;
            reportCount(outcome.filesFound);
        }
        // The walked folder is standardised, and so is every path beneath it.
        return addition.offer(FileLocation(file.path));
    };
    for (const std::filesystem::path& location : locations) {
        // Locations that are plain files never enter a walk, so a long list of them is stopped
        // here.
        throwIfCancelled(stop);
        if (!location.is_absolute()) {
            continue;  // as addFiles skips it
        }
        if (!locationsAreFolders) {
            struct stat status {};
            // stat follows symbolic links: a link to a folder is walked, and a dangling link is
            // reported as an error.
            if (::stat(location.c_str(), &status) != 0) {
                outcome.locationErrors.push_back(locationError(location, SystemError(errno)));
                continue;
            }
            if (!S_ISDIR(status.st_mode)) {
                std::optional<FileLocation> file = prepareLocation(location);
                // A refused offer ends the whole scan, leaving later locations unexamined; a
                // location that prepareLocation turns down is merely passed over.
                if (file && !addition.offer(std::move(*file))) {
                    break;
                }
                continue;
            }
        }
        try {
            FolderWalk::WalkSummary summary =
                FolderWalk::walk(standardized(location), visitor, stop);
            skipped.add(summary);
            if (summary.stoppedByVisitor) {
                break;
            }
        } catch (const SystemError& error) {
            // One unreadable folder does not end the scan: files offered before the error stay,
            // and the next location is tried.
            outcome.locationErrors.push_back(locationError(location, error));
        }
    }
    outcome.limitReached = addition.limitReached(addition.offeredCount());
    outcome.added = addition.takeJobs();
    outcome.notice = walkNoticeText(skipped);
}

void FilesModel::finishFolderScan(FolderScanOutcome outcome, bool startRunAfterwards) {
    // Nothing changes the queue during a scan; the size check only guards that rule.
    if (jobs_.size() != outcome.queueSize) {
        return;
    }
    // The final total, as the interval between reports may have held back the last files.
    setScannedFileCount(outcome.filesFound);
    setFolderScanNotice(std::move(outcome.notice));
    // Read before appendJobs takes the list.
    const bool anythingAdded = !outcome.added.empty();
    // The index goes in first because appendJobs expects the new keys to be there already.
    jobPathSet_ = std::move(outcome.keys);
    appendJobs(std::move(outcome.added));
    if (startRunAfterwards && anythingAdded) {
        startProcessing();  // clears the error alert, so the messages follow
    }
    QStringList messages(outcome.locationErrors.begin(), outcome.locationErrors.end());
    if (outcome.limitReached) {
        messages.append(queueLimitMessage());
    }
    // Left alone when there is nothing to say, so that a message set by the run just started is
    // not replaced.
    if (!messages.isEmpty()) {
        setErrorMessage(messages.join(QLatin1Char('\n')));
    }
}

void FilesModel::cancelFolderScan() {
    folderScan_.reset();
    // The outcome may have been delivered with the completion handler still to come; dropping it
    // keeps its files out of the queue.
    scanOutcome_.reset();
}

void FilesModel::dismissFolderScanNotice() {
    setFolderScanNotice(std::nullopt);
}

void FilesModel::setIsScanningFolders(bool value) {
    assignNotifying(*this, isScanningFolders_, value, &FilesModel::isScanningFoldersChanged);
}

void FilesModel::setScannedFileCount(std::int64_t count) {
    assignNotifying(*this, scannedFileCount_, count, &FilesModel::scannedFileCountChanged);
}

void FilesModel::setFolderScanNotice(std::optional<QString> notice) {
    assignNotifying(*this, folderScanNotice_, std::move(notice),
                    &FilesModel::folderScanNoticeChanged);
}

}  // namespace orlinde
