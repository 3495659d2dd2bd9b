#include <chrono>
#include <sys/stat.h>

#include "AppViewModel.h"
#include "Cancellation.h"
#include "WalkNotice.h"
#include "io/FolderWalk.h"
#include "io/StandardizedPath.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

// The live count reaches the GUI thread at most this often.
constexpr auto countReportInterval = std::chrono::milliseconds(75);

QString pathText(const std::filesystem::path& path) {
    return QString::fromUtf8(path.native().data(), static_cast<qsizetype>(path.native().size()));
}

QString locationError(const std::filesystem::path& location, const std::exception& error) {
    return pathText(location) + QStringLiteral(": ") + QString::fromUtf8(error.what());
}

}  // namespace

void AppViewModel::addFolders(const std::vector<std::filesystem::path>& folders) {
    startFolderScan(folders, true, false);
}

void AppViewModel::chooseFolder() {
    if (isProcessing_ || isExporting_ || isScanningFolders_ || folderScanTask_) {
        return;
    }
    if (const std::optional<std::filesystem::path> folder = platform_.files.chooseFolder()) {
        addFolders({*folder});
    }
}

void AppViewModel::startFolderScan(std::vector<std::filesystem::path> locations,
                                   bool locationsAreFolders, bool startRunAfterwards) {
    if (isProcessing_ || isExporting_ || isScanningFolders_ || folderScanTask_ ||
        locations.empty()) {
        return;
    }
    if (jobs_.size() >= fileQueueLimit) {
        setErrorMessage(queueLimitMessage());
        return;
    }
    const QUuid generation = QUuid::createUuid();
    folderScanGeneration_ = generation;
    setFolderScanNotice(std::nullopt);
    setScannedFileCount(0);
    setIsScanningFolders(true);
    const auto reportCount = [this, generation](std::int64_t count) {
        onModelThreadWhileCurrent(&AppViewModel::folderScanGeneration_, generation,
                                  [this, count] { setScannedFileCount(count); });
    };
    // The queue cannot change while the scan runs: its index and its locations (which share
    // their bytes) are copied now, the worker adds to the index's copy, and it replaces the
    // queue's own at the end.
    FolderScanOutcome start;
    start.queueSize = jobs_.size();
    start.keys = jobURLSet_;
    std::vector<FileLocation> queued;
    queued.reserve(jobs_.size());
    for (const FileJob& job : jobs_) {
        queued.push_back(job.url);
    }
    folderScanTask_ = std::make_unique<BackgroundTask>(
        [this, generation, locations = std::move(locations), locationsAreFolders,
         startRunAfterwards, queued = std::move(queued), start = std::move(start),
         reportCount](std::stop_token stop) mutable {
            std::optional<FolderScanOutcome> outcome;
            try {
                scanLocations(locations, locationsAreFolders, queued, start, reportCount, stop);
                outcome = std::move(start);
            } catch (const CancellationError&) {
                outcome.reset();
            }
            onModelThread(
                [this, generation, startRunAfterwards, outcome = std::move(outcome)]() mutable {
                    finishFolderScan(generation, std::move(outcome), startRunAfterwards);
                });
        });
}

void AppViewModel::scanLocations(const std::vector<std::filesystem::path>& locations,
                                 bool locationsAreFolders, const std::vector<FileLocation>& queued,
                                 FolderScanOutcome& outcome,
                                 const std::function<void(std::int64_t)>& reportCount,
                                 const std::stop_token& stop) {
    WalkSkips skipped;
    QueueAddition addition(
        outcome.keys, [&queued](std::size_t row) -> const FileLocation& { return queued[row]; },
        outcome.queueSize, fileQueueLimit);
    // The first file is reported at once, then at most every countReportInterval.
    std::chrono::steady_clock::time_point lastReport;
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
        throwIfCancelled(stop);
        if (!location.is_absolute()) {
            continue;  // as addFiles skips it
        }
        if (!locationsAreFolders) {
            struct stat status {};
            if (::stat(location.c_str(), &status) != 0) {
                outcome.locationErrors.push_back(locationError(location, SystemError(errno)));
                continue;
            }
            if (!S_ISDIR(status.st_mode)) {
                std::optional<FileLocation> file = prepareLocation(location);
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
            outcome.locationErrors.push_back(locationError(location, error));
        }
    }
    outcome.limitReached = addition.limitReached(addition.offeredCount());
    outcome.added = addition.takeJobs();
    outcome.notice = walkNoticeText(skipped);
}

void AppViewModel::finishFolderScan(const QUuid& generation,
                                    std::optional<FolderScanOutcome> outcome,
                                    bool startRunAfterwards) {
    setIsScanningFolders(false);
    folderScanTask_.reset();
    // Nothing changes the queue during a scan; the size check only guards that rule.
    if (!outcome || generation != folderScanGeneration_ || jobs_.size() != outcome->queueSize) {
        return;
    }
    setScannedFileCount(outcome->filesFound);
    setFolderScanNotice(std::move(outcome->notice));
    const bool anythingAdded = !outcome->added.empty();
    jobURLSet_ = std::move(outcome->keys);
    appendJobs(std::move(outcome->added));
    if (startRunAfterwards && anythingAdded) {
        startProcessing();  // clears errorMessage, so the messages follow
    }
    QStringList messages(outcome->locationErrors.begin(), outcome->locationErrors.end());
    if (outcome->limitReached) {
        messages.append(queueLimitMessage());
    }
    if (!messages.isEmpty()) {
        setErrorMessage(messages.join(QLatin1Char('\n')));
    }
}

void AppViewModel::cancelFolderScan() {
    if (!isScanningFolders_ && !folderScanTask_) {
        return;
    }
    folderScanGeneration_ = QUuid::createUuid();
    if (folderScanTask_) {
        folderScanTask_->cancel();
    }
}

void AppViewModel::dismissFolderScanNotice() {
    setFolderScanNotice(std::nullopt);
}

void AppViewModel::setIsScanningFolders(bool value) {
    assignNotifying(isScanningFolders_, value, &AppViewModel::isScanningFoldersChanged);
}

void AppViewModel::setScannedFileCount(std::int64_t count) {
    assignNotifying(scannedFileCount_, count, &AppViewModel::scannedFileCountChanged);
}

void AppViewModel::setFolderScanNotice(std::optional<QString> notice) {
    assignNotifying(folderScanNotice_, std::move(notice), &AppViewModel::folderScanNoticeChanged);
}

}  // namespace orlinde
