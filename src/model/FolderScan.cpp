#include <chrono>
#include <sys/stat.h>

#include <QStringList>

#include "AppViewModel.h"
#include "Cancellation.h"
#include "io/FolderWalk.h"
#include "io/StandardizedPath.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

// The live count reaches the GUI thread at most this often.
constexpr auto countReportInterval = std::chrono::milliseconds(75);
// The notice names at most this many unreadable folders.
constexpr std::size_t namedUnreadableFolders = 3;

QString pathText(const std::filesystem::path& path) {
    return QString::fromUtf8(path.native().data(), static_cast<qsizetype>(path.native().size()));
}

QString counted(std::int64_t count, const char* singular, const char* plural) {
    return QString::number(count) + QLatin1Char(' ') +
           QString::fromLatin1(count == 1 ? singular : plural);
}

// "a", "a and b", "a, b and c".
QString joinedWithAnd(const QStringList& parts) {
    if (parts.size() <= 1) {
        return parts.value(0);
    }
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           parts.back();
}

struct SkippedTotals {
    std::int64_t symbolicLinks = 0;
    std::int64_t specialFiles = 0;
    std::int64_t repeatedFolders = 0;
    std::vector<FolderWalk::UnreadableFolder> unreadableFolders;

    void add(FolderWalk::WalkSummary& summary) {
        symbolicLinks += summary.symbolicLinks;
        specialFiles += summary.specialFiles;
        repeatedFolders += summary.repeatedFolders;
        for (FolderWalk::UnreadableFolder& folder : summary.unreadableFolders) {
            unreadableFolders.push_back(std::move(folder));
        }
    }
};

// "Skipped 3 symbolic links and 1 special file. Couldn't read 1 folder: /x/y (Permission
// denied)"; nothing when nothing was skipped.
std::optional<QString> noticeText(const SkippedTotals& totals) {
    QStringList skipped;
    if (totals.symbolicLinks > 0) {
        skipped.append(counted(totals.symbolicLinks, "symbolic link", "symbolic links"));
    }
    if (totals.specialFiles > 0) {
        skipped.append(counted(totals.specialFiles, "special file", "special files"));
    }
    if (totals.repeatedFolders > 0) {
        skipped.append(counted(totals.repeatedFolders, "repeated folder", "repeated folders"));
    }
    QStringList sentences;
    if (!skipped.isEmpty()) {
        sentences.append(QStringLiteral("Skipped ") + joinedWithAnd(skipped));
    }
    const std::size_t unreadable = totals.unreadableFolders.size();
    if (unreadable > 0) {
        QStringList named;
        for (std::size_t i = 0; i < std::min(unreadable, namedUnreadableFolders); ++i) {
            const FolderWalk::UnreadableFolder& folder = totals.unreadableFolders[i];
            named.append(pathText(folder.path) + QStringLiteral(" (") +
                         QString::fromStdString(folder.message) + QLatin1Char(')'));
        }
        if (unreadable > namedUnreadableFolders) {
            named.append(QString::number(unreadable - namedUnreadableFolders) +
                         QStringLiteral(" more"));
        }
        sentences.append(QStringLiteral("Couldn't read ") +
                         counted(static_cast<std::int64_t>(unreadable), "folder", "folders") +
                         QStringLiteral(": ") + joinedWithAnd(named));
    }
    if (sentences.isEmpty()) {
        return std::nullopt;
    }
    return sentences.join(QStringLiteral(". "));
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
        onModelThread([this, generation, count] {
            if (generation == folderScanGeneration_) {
                setScannedFileCount(count);
            }
        });
    };
    // The queue cannot change while the scan runs, so its keys and room are taken now.
    folderScanTask_ = std::make_unique<BackgroundTask>(
        [this, generation, locations = std::move(locations), locationsAreFolders,
         startRunAfterwards, room = fileQueueLimit - jobs_.size(), queuedKeys = jobURLSet_,
         reportCount](std::stop_token stop) {
            std::optional<FolderScanOutcome> outcome;
            try {
                outcome = scanLocations(locations, locationsAreFolders, room, queuedKeys,
                                        reportCount, stop);
            } catch (const CancellationError&) {
                outcome.reset();
            }
            onModelThread(
                [this, generation, startRunAfterwards, outcome = std::move(outcome)]() mutable {
                    finishFolderScan(generation, std::move(outcome), startRunAfterwards);
                });
        });
}

AppViewModel::FolderScanOutcome AppViewModel::scanLocations(
    const std::vector<std::filesystem::path>& locations, bool locationsAreFolders, std::size_t room,
    const QSet<QByteArray>& queuedKeys, const std::function<void(std::int64_t)>& reportCount,
    const std::stop_token& stop) {
    FolderScanOutcome outcome;
    SkippedTotals skipped;
    QSet<QByteArray> seenKeys;  // new locations met so far, to know when the queue is full
    std::size_t newCount = 0;
    // False once the location would not fit in the queue any more; it is kept all the same,
    // so that adding it reports the limit.
    const auto take = [&](PreparedLocation location) {
        bool isNew = false;
        if (!queuedKeys.contains(location.key)) {
            const qsizetype before = seenKeys.size();
            seenKeys.insert(location.key);
            isNew = seenKeys.size() != before;
        }
        outcome.files.push_back(std::move(location));
        return !isNew || ++newCount <= room;
    };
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
        QByteArray key = QByteArray::fromStdString(file.path.native());
        return take({file.path, std::move(key)});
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
                if (std::optional<PreparedLocation> file = prepareLocation(location)) {
                    if (!take(std::move(*file))) {
                        break;
                    }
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
    outcome.notice = noticeText(skipped);
    return outcome;
}

void AppViewModel::finishFolderScan(const QUuid& generation,
                                    std::optional<FolderScanOutcome> outcome,
                                    bool startRunAfterwards) {
    setIsScanningFolders(false);
    folderScanTask_.reset();
    if (!outcome || generation != folderScanGeneration_) {
        return;
    }
    setScannedFileCount(outcome->filesFound);
    setFolderScanNotice(std::move(outcome->notice));
    const std::size_t before = jobs_.size();
    const std::size_t given = outcome->files.size();
    const bool limitReached = appendPreparedFiles(std::move(outcome->files), given);
    if (startRunAfterwards && jobs_.size() > before) {
        startProcessing();  // clears errorMessage, so the messages follow
    }
    QStringList messages(outcome->locationErrors.begin(), outcome->locationErrors.end());
    if (limitReached) {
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
    if (isScanningFolders_ != value) {
        isScanningFolders_ = value;
        Q_EMIT isScanningFoldersChanged();
    }
}

void AppViewModel::setScannedFileCount(std::int64_t count) {
    if (scannedFileCount_ != count) {
        scannedFileCount_ = count;
        Q_EMIT scannedFileCountChanged();
    }
}

void AppViewModel::setFolderScanNotice(std::optional<QString> notice) {
    if (folderScanNotice_ != notice) {
        folderScanNotice_ = std::move(notice);
        Q_EMIT folderScanNoticeChanged();
    }
}

}  // namespace orlinde
