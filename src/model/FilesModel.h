#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QUuid>

#include "ErrorAlert.h"
#include "LocationIndex.h"
#include "ModeRun.h"
#include "ModelRecords.h"
#include "PlatformPanels.h"
#include "export/ListExport.h"
#include "hashing/HashService.h"

namespace orlinde {

// The state of the Files mode, on the GUI thread: the queue of files, the algorithms chosen,
// the results of its runs, the walk of folders that fills it and the export of its results.
// Its runs (hashing, folder walk, export) go through a ModeRun each, so that nothing from a
// cancelled or superseded run is written.
class FilesModel : public QObject {
    Q_OBJECT

public:
    // The queue holds at most this many files.
    static constexpr std::size_t queueLimit = 100'000;

    FilesModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent = nullptr);
    ~FilesModel() override;

    // Stops the mode's background work; called when the window's content goes away.
    void shutdown();

    AlgorithmSet selectedAlgorithms() const { return selectedAlgorithms_; }
    void setSelectedAlgorithms(AlgorithmSet algorithms);
    const std::vector<FileJob>& jobs() const { return jobs_; }
    // In queue order, except during a run, which adds them in completion order. A row keeps
    // its digests of the algorithms still chosen while its file is unchanged (the same size,
    // modification time and inode): a run reads again only the files whose digests lack a
    // chosen algorithm, or that changed. A cancelled run keeps what it finished.
    const std::vector<FileResult>& results() const { return results_; }
    bool isProcessing() const { return isProcessing_; }
    double overallProgress() const { return overallProgress_; }
    bool isExporting() const { return isExporting_; }

    void addFiles(const std::vector<std::filesystem::path>& paths);
    // Folders are walked on a worker and every file found goes through addFiles; locations
    // that are files pass through in order. A run starts when anything was added.
    void addDroppedFiles(const std::vector<std::filesystem::path>& paths);
    void chooseFiles();

    // Walks the folders on a worker, then adds the files found through addFiles in one
    // append. The walk ends as soon as the queue would be full. Starts no run.
    // A location that does not exist, or a folder that cannot be opened, is named in the
    // error alert; the rest is still added.
    void addFolders(const std::vector<std::filesystem::path>& folders);
    void chooseFolder();
    // While a walk runs, everything that changes the queue, starts a run or exports is
    // refused; clearFiles() and shutdown() cancel the walk.
    bool isScanningFolders() const { return isScanningFolders_; }
    // Files found so far by the running walk, updated a few times a second.
    std::int64_t scannedFileCount() const { return scannedFileCount_; }
    // Stops the walk; nothing it found is queued.
    void cancelFolderScan();
    // What the last walk skipped or could not read, in plain words; absent when nothing.
    const std::optional<QString>& folderScanNotice() const { return folderScanNotice_; }
    void dismissFolderScanNotice();

    void removeJob(const QUuid& id);
    void clearFiles();
    void startProcessing();
    void cancelProcessing();
    // By id: a pass over the queue, which is kept without an index by id, as these serve one
    // row the user acts on.
    const FileResult* result(const QUuid& jobID) const;
    std::optional<std::size_t> jobIndex(const QUuid& id) const;
    // The result of a row of jobs(); null when it has none.
    const FileResult* resultOfRow(std::size_t row) const;
    // The results with their files' paths and hex digests, as the export service takes them.
    std::vector<HashService::FileHashResult> resultsForExport() const;

    // The algorithms of the results that a GNU list can hold, in catalog order.
    std::vector<HashAlgorithm> gnuListAlgorithms() const;
    // Whether the results can be written in the format: a GNU list needs one of
    // gnuListAlgorithms(), an SFV list CRC-32 digests.
    bool canExport(ListExport::Format format) const;
    // algorithm: the GNU list's (the first of gnuListAlgorithms() when absent); the other
    // formats ignore it. The extension typed in the save panel may choose another format.
    void exportResults(ListExport::Format format,
                       std::optional<HashAlgorithm> algorithm = std::nullopt);
    void cancelExport();
    void copyAllHashes(const QUuid& jobID);
    void copyText(const QString& text);
    void revealInFileManager(const QUuid& jobID);

Q_SIGNALS:
    void selectedAlgorithmsChanged();
    // The queue: a whole new list, rows appended, one row about to go and gone, one row's
    // state changed.
    void jobsReset();
    void jobsAppended(int first, int count);
    void jobAboutToBeRemoved(int row);
    void jobRemoved(int row);
    void jobChanged(int row);
    // Rows first..last changed state at once.
    void jobsChanged(int first, int last);
    void resultsChanged();
    void isProcessingChanged();
    void overallProgressChanged();
    void isExportingChanged();
    void isScanningFoldersChanged();
    void scannedFileCountChanged();
    void folderScanNoticeChanged();

private:
    // What a folder scan hands back to the GUI thread: the index of the queue's locations with
    // the new entries in, to replace the queue's own, which cannot change while a scan runs.
    struct FolderScanOutcome {
        std::size_t queueSize = 0;  // when the scan started
        LocationIndex keys;
        std::vector<FileJob> added;
        bool limitReached = false;
        std::int64_t filesFound = 0;
        std::vector<QString> locationErrors;  // "PATH: the system's text"
        std::optional<QString> notice;
    };

    // What a file showed when its digests were made: a run that finds it so keeps them.
    struct FileShown {
        std::int64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::uint64_t inode = 0;
    };
    // A row as a run takes it: kept when its digests hold every algorithm of the run.
    struct QueuedFile {
        QUuid id;
        FileLocation path;
        std::optional<FileShown> kept;
    };

    // Runs on the worker. False when the file cannot be looked at.
    static bool stillShows(const std::filesystem::path& path, const FileShown& shown);
    // The digests of one file, and what it was when they were made. Runs on the worker;
    // throws as HashService::hashFile.
    static FileResult readFile(const std::filesystem::path& path, const QUuid& id,
                               AlgorithmSet algorithms,
                               const HashService::ProgressCallback& progress,
                               const std::stop_token& stop);
    // A row's finished file: its new result or none (its digests go), and its new state; with
    // no state, a row that showed digests is queued again.
    void setRowOutcome(std::size_t row, const QUuid& id, std::optional<FileResult> result,
                       std::optional<FileJob::State> state);
    void setRowResult(std::size_t row, FileResult result);
    void dropRowResult(std::size_t row);
    void putResultsInQueueOrder();
    // The row of a job of the current run: rows cannot move while a run is current, so it is
    // the row the job was queued from, checked against the id.
    std::optional<std::size_t> runRow(std::size_t row, const QUuid& id) const;
    void updateJob(std::size_t row, const QUuid& id, FileJob::State state);
    bool updateJobProgress(std::size_t row, const QUuid& id, double progress);
    void setOverallProgress(double progress);
    void setIsProcessing(bool value);
    void setIsExporting(bool value);
    void setErrorMessage(std::optional<QString> message);
    void finishProcessing();
    // Standardises a location for the queue; nothing for a location addFiles skips. Runs on
    // any thread.
    static std::optional<FileLocation> prepareLocation(const std::filesystem::path& path);
    // Appends the new entries, whose keys are in already, in one change.
    void appendJobs(std::vector<FileJob> added);
    static QString queueLimitMessage();
    // Folders: walked; other locations (locationsAreFolders false): a stat decides.
    void startFolderScan(std::vector<std::filesystem::path> locations, bool locationsAreFolders,
                         bool startRunAfterwards);
    // The scan's worker: the files found in order, until the queue's room is used up.
    // outcome arrives with the queue's size and keys at the start; queued: the queue's
    // locations then.
    static void scanLocations(const std::vector<std::filesystem::path>& locations,
                              bool locationsAreFolders, const std::vector<FileLocation>& queued,
                              FolderScanOutcome& outcome,
                              const std::function<void(std::int64_t)>& reportCount,
                              const std::stop_token& stop);
    void finishFolderScan(FolderScanOutcome outcome, bool startRunAfterwards);
    void setIsScanningFolders(bool value);
    void setScannedFileCount(std::int64_t count);
    void setFolderScanNotice(std::optional<QString> notice);

    PlatformPanels platform_;
    ErrorAlert& alert_;

    AlgorithmSet selectedAlgorithms_ = HashAlgorithm::recommended();
    std::vector<FileJob> jobs_;
    std::vector<FileResult> results_;
    bool isProcessing_ = false;
    double overallProgress_ = 0;
    bool isExporting_ = false;
    // Per row of jobs_: the position of its result in results_, or noResult.
    static constexpr std::uint32_t noResult = UINT32_MAX;
    std::vector<std::uint32_t> resultIndexByRow_;
    std::vector<std::uint32_t> rowOfResult_;  // per result: its row
    LocationIndex jobPathSet_;                // the jobs' locations, by row
    bool isScanningFolders_ = false;
    std::int64_t scannedFileCount_ = 0;
    std::optional<QString> folderScanNotice_;
    // What the current walk found, from its last delivery until it has ended.
    std::optional<FolderScanOutcome> scanOutcome_;

    // Declared last, so that they are destroyed (and their workers stopped and joined) before
    // any state above.
    ModeRun processing_{*this};
    ModeRun folderScan_{*this};
    ModeRun export_{*this};
};

}  // namespace orlinde
