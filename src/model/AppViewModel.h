#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include "AppMode.h"
#include "BackgroundTask.h"
#include "CompareModel.h"
#include "ErrorAlert.h"
#include "FilesModel.h"
#include "LocationIndex.h"
#include "ManifestModel.h"
#include "ModelRecords.h"
#include "PlatformPanels.h"
#include "QueueAddition.h"
#include "TextModel.h"
#include "VerifyModel.h"
#include "checklist/ChecksumManifest.h"
#include "export/ManifestService.h"
#include "hashing/HashService.h"

class QTimer;

namespace orlinde {

// The one application model: the state of all five modes, observed by every screen. It lives
// on the GUI thread and all its state is read and written there. Background work runs on
// worker threads that receive copies and a stop token; their progress and results come back
// as queued calls with the model as context, and each carries the generation of its run, so
// that nothing from a reset, cancelled or superseded run is ever written.
class AppViewModel : public QObject {
    Q_OBJECT

public:
    // The Files queue holds at most this many files.
    static constexpr std::size_t fileQueueLimit = 100'000;
    // Text is hashed once the input has been quiet this long.
    static constexpr int textPauseMilliseconds = 120;

    explicit AppViewModel(PlatformPanels platform, QObject* parent = nullptr);
    ~AppViewModel() override;

    // Stops all background work; called when the window's content goes away.
    void shutdown();

    // ---- The modes ----
    FilesModel& filesMode() { return files_; }
    TextModel& textMode() { return text_; }
    VerifyModel& verifyMode() { return verify_; }
    CompareModel& compareMode() { return compare_; }
    ManifestModel& manifestMode() { return manifest_; }
    const ManifestModel& manifestMode() const { return manifest_; }
    ErrorAlert& alert() { return alert_; }

    // ---- Shared ----
    std::optional<AppMode> mode() const { return mode_; }
    void setMode(std::optional<AppMode> mode);
    const std::optional<QString>& errorMessage() const { return alert_.message(); }
    void setErrorMessage(std::optional<QString> message);

    // ---- Files ----
    AlgorithmSet selectedAlgorithms() const { return selectedAlgorithms_; }
    void setSelectedAlgorithms(AlgorithmSet algorithms);
    const std::vector<FileJob>& jobs() const { return jobs_; }
    // In completion order, which is queue order.
    const std::vector<FileResult>& results() const { return results_; }
    bool isProcessing() const { return isProcessing_; }
    double overallProgress() const { return overallProgress_; }
    bool isExporting() const { return isExporting_; }

    void addFiles(const std::vector<std::filesystem::path>& urls);
    // Folders are walked on a worker and every file found goes through addFiles; locations
    // that are files pass through in order. A run starts when anything was added.
    void addDroppedFiles(const std::vector<std::filesystem::path>& urls);
    void chooseFiles();

    // Walks the folders on a worker, then adds the files found through addFiles in one
    // append. The walk ends as soon as the queue would be full. Starts no run.
    // A location that does not exist, or a folder that cannot be opened, is named in
    // errorMessage; the rest is still added.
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
    // The results with their files' locations and hex digests, as the export service takes them.
    std::vector<HashService::FileHashResult> resultsForExport() const;

    // The algorithms of the results that a GNU list can hold, in catalog order.
    std::vector<HashAlgorithm> gnuListAlgorithms() const;
    // Whether the results can be written in the format: a GNU list needs one of
    // gnuListAlgorithms(), an SFV list CRC-32 digests.
    bool canExport(ManifestService::Format format) const;
    // algorithm: the GNU list's (the first of gnuListAlgorithms() when absent); the other
    // formats ignore it. The extension typed in the save panel may choose another format.
    void exportResults(ManifestService::Format format,
                       std::optional<HashAlgorithm> algorithm = std::nullopt);
    void cancelExport();
    void copyAllHashes(const QUuid& jobID);
    void copyText(const QString& text);
    void revealInFileManager(const QUuid& jobID);

    // ---- Text ----
    const QString& textInput() const { return textInput_; }
    void setTextInput(const QString& text);
    std::int64_t textUTF8ByteCount() const { return textUTF8ByteCount_; }
    const DigestMap& textHashes() const { return textHashes_; }
    void updateTextHash();
    void cancelTextHashing();

    // ---- Verify ----
    const std::optional<std::filesystem::path>& verifyURL() const { return verifyURL_; }
    void setVerifyURL(std::optional<std::filesystem::path> url);
    const QString& expectedHash() const { return expectedHash_; }
    void setExpectedHash(const QString& text);
    std::optional<HashAlgorithm> verifyAlgorithmOverride() const {
        return verifyAlgorithmOverride_;
    }
    void setVerifyAlgorithmOverride(std::optional<HashAlgorithm> algorithm);
    const std::optional<VerificationResult>& verifyResult() const { return verifyResult_; }
    double verifyProgress() const { return verifyProgress_; }
    bool isVerifying() const { return isVerifying_; }

    std::optional<std::filesystem::path> chooseSingleFile();
    void chooseVerificationFile();
    void resetVerification();
    void verify();

    // ---- Compare ----
    const std::optional<std::filesystem::path>& compareFirstURL() const { return compareFirstURL_; }
    void setCompareFirstURL(std::optional<std::filesystem::path> url);
    const std::optional<std::filesystem::path>& compareSecondURL() const {
        return compareSecondURL_;
    }
    void setCompareSecondURL(std::optional<std::filesystem::path> url);
    const std::optional<HashService::FileComparisonResult>& compareResult() const {
        return compareResult_;
    }
    double compareProgress() const { return compareProgress_; }
    bool isComparing() const { return isComparing_; }

    void chooseComparisonFile(ComparisonSlot slot);
    void resetComparison();
    void compare();

Q_SIGNALS:
    void modeChanged();
    void errorMessageChanged();

    void selectedAlgorithmsChanged();
    // The queue: a whole new list, rows appended, one row about to go and gone, one row's
    // state changed.
    void jobsReset();
    void jobsAppended(int first, int count);
    void jobAboutToBeRemoved(int row);
    void jobRemoved(int row);
    void jobChanged(int row);
    void resultsChanged();
    void isProcessingChanged();
    void overallProgressChanged();
    void isExportingChanged();
    void isScanningFoldersChanged();
    void scannedFileCountChanged();
    void folderScanNoticeChanged();

    void textInputChanged();
    void textUTF8ByteCountChanged();
    void textHashesChanged();

    void verifyURLChanged();
    void expectedHashChanged();
    void verifyAlgorithmOverrideChanged();
    void verifyResultChanged();
    void verifyProgressChanged();
    void isVerifyingChanged();

    void compareFirstURLChanged();
    void compareSecondURLChanged();
    void compareResultChanged();
    void compareProgressChanged();
    void isComparingChanged();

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

    // Stores the value and emits changed only when it differs from what is held: the one way
    // a property of the model changes.
    template <typename Field, typename Value>
    void assignNotifying(Field& field, Value&& value, void (AppViewModel::*changed)()) {
        if (field != value) {
            field = std::forward<Value>(value);
            Q_EMIT(this->*changed)();
        }
    }

    // Runs on the GUI thread later, unless the model is gone by then. Safe from any thread.
    template <typename Call>
    void onModelThread(Call&& call) {
        QMetaObject::invokeMethod(this, std::forward<Call>(call), Qt::QueuedConnection);
    }
    // The same for a write of a background run: dropped unless the run's generation is still
    // the mode's current one when it arrives.
    template <typename Call>
    void onModelThreadWhileCurrent(QUuid AppViewModel::*current, QUuid generation, Call&& call) {
        onModelThread([this, current, generation, call = std::forward<Call>(call)]() mutable {
            if (this->*current == generation) {
                call();
            }
        });
    }

    // Files
    // The row of a job of the current run: rows cannot move while a run is current, so it is
    // the row the job was queued from, checked against the id.
    std::optional<std::size_t> runRow(std::size_t row, const QUuid& id) const;
    void updateJob(std::size_t row, const QUuid& id, FileJob::State state);
    bool updateJobProgress(std::size_t row, const QUuid& id, double progress);
    void setOverallProgress(double progress);
    void setIsProcessing(bool value);
    void setIsExporting(bool value);
    void finishProcessing();
    // Standardises a location for the queue; nothing for a location addFiles skips. Runs on
    // any thread.
    static std::optional<FileLocation> prepareLocation(const std::filesystem::path& url);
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
    // outcome: absent when the scan was cancelled.
    void finishFolderScan(const QUuid& generation, std::optional<FolderScanOutcome> outcome,
                          bool startRunAfterwards);
    void setIsScanningFolders(bool value);
    void setScannedFileCount(std::int64_t count);
    void setFolderScanNotice(std::optional<QString> notice);

    // Text
    void startTextComputation(const QUuid& taskID, const QUuid& generation);

    // Verify and compare
    void setVerifyResult(std::optional<VerificationResult> result);
    void setVerifyProgress(double progress);
    void setIsVerifying(bool value);
    void setCompareResult(std::optional<HashService::FileComparisonResult> result);
    void setCompareProgress(double progress);
    void setIsComparing(bool value);

    PlatformPanels platform_;
    ErrorAlert alert_;
    FilesModel files_;
    TextModel text_;
    VerifyModel verify_;
    CompareModel compare_;
    ManifestModel manifest_;

    std::optional<AppMode> mode_ = AppMode::files;

    AlgorithmSet selectedAlgorithms_ = HashAlgorithm::recommended();
    std::vector<FileJob> jobs_;
    std::vector<FileResult> results_;
    bool isProcessing_ = false;
    double overallProgress_ = 0;
    bool isExporting_ = false;
    // Per row of jobs_: the position of its result in results_, or noResult.
    static constexpr std::uint32_t noResult = UINT32_MAX;
    std::vector<std::uint32_t> resultIndexByRow_;
    LocationIndex jobURLSet_;  // the jobs' locations, by row
    bool isScanningFolders_ = false;
    std::int64_t scannedFileCount_ = 0;
    std::optional<QString> folderScanNotice_;

    QString textInput_;
    std::int64_t textUTF8ByteCount_ = 0;
    DigestMap textHashes_;
    std::optional<QUuid> textTaskID_;
    QTimer* textPause_ = nullptr;  // the quiet time before a text is hashed

    std::optional<std::filesystem::path> verifyURL_;
    QString expectedHash_;
    std::optional<HashAlgorithm> verifyAlgorithmOverride_;
    std::optional<VerificationResult> verifyResult_;
    double verifyProgress_ = 0;
    bool isVerifying_ = false;

    std::optional<std::filesystem::path> compareFirstURL_;
    std::optional<std::filesystem::path> compareSecondURL_;
    std::optional<HashService::FileComparisonResult> compareResult_;
    double compareProgress_ = 0;
    bool isComparing_ = false;

    // Generations: every write of a run compares its copy with these first.
    QUuid fileGeneration_ = QUuid::createUuid();
    QUuid textGeneration_ = QUuid::createUuid();
    QUuid verifyGeneration_ = QUuid::createUuid();
    QUuid compareGeneration_ = QUuid::createUuid();
    QUuid folderScanGeneration_ = QUuid::createUuid();

    // Task handles: present exactly while a run of the mode has not ended. Declared last, so
    // that they are destroyed (and their workers stopped and joined) before any state above.
    std::unique_ptr<BackgroundTask> processingTask_;
    std::unique_ptr<BackgroundTask> textTask_;
    std::unique_ptr<BackgroundTask> verifyTask_;
    std::unique_ptr<BackgroundTask> compareTask_;
    std::unique_ptr<BackgroundTask> exportTask_;
    std::unique_ptr<BackgroundTask> folderScanTask_;
};

}  // namespace orlinde
