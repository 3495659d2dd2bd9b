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

namespace orlinde {

// The one application model: the state of all five modes, observed by every screen. It lives
// on the GUI thread and all its state is read and written there. Background work runs on
// worker threads that receive copies and a stop token; their progress and results come back
// as queued calls with the model as context, and each carries the generation of its run, so
// that nothing from a reset, cancelled or superseded run is ever written.
class AppViewModel : public QObject {
    Q_OBJECT

public:
    explicit AppViewModel(PlatformPanels platform, QObject* parent = nullptr);
    ~AppViewModel() override;

    // Stops all background work; called when the window's content goes away.
    void shutdown();

    // ---- The modes ----
    FilesModel& filesMode() { return files_; }
    const FilesModel& filesMode() const { return files_; }
    TextModel& textMode() { return text_; }
    const TextModel& textMode() const { return text_; }
    VerifyModel& verifyMode() { return verify_; }
    const VerifyModel& verifyMode() const { return verify_; }
    CompareModel& compareMode() { return compare_; }
    const CompareModel& compareMode() const { return compare_; }
    ManifestModel& manifestMode() { return manifest_; }
    ErrorAlert& alert() { return alert_; }

    // ---- Shared ----
    std::optional<AppMode> mode() const { return mode_; }
    void setMode(std::optional<AppMode> mode);
    const std::optional<QString>& errorMessage() const { return alert_.message(); }
    void setErrorMessage(std::optional<QString> message);
    void copyText(const QString& text);

    // ---- Manifest ----
    const std::optional<std::filesystem::path>& manifestURL() const { return manifestURL_; }
    const std::optional<std::filesystem::path>& manifestRootURL() const { return manifestRootURL_; }
    const std::vector<ManifestJob>& manifestJobs() const { return manifestJobs_; }
    const std::vector<QString>& manifestWarnings() const { return manifestWarnings_; }
    std::int64_t manifestIgnoredLineCount() const { return manifestIgnoredLineCount_; }
    std::int64_t manifestUnsupportedLineCount() const { return manifestUnsupportedLineCount_; }
    // Of the unsupported lines: those whose 64-digit digest may be SHA-256 or BLAKE3, with
    // nothing in the list's name to tell which.
    std::int64_t manifestAmbiguousLineCount() const { return manifestAmbiguousLineCount_; }
    double manifestProgress() const { return manifestProgress_; }
    bool isLoadingManifest() const { return isLoadingManifest_; }
    bool isManifestVerifying() const { return isManifestVerifying_; }
    std::int64_t manifestMatchedCount() const { return manifestMatchedCount_; }
    std::int64_t manifestMismatchCount() const { return manifestMismatchCount_; }
    // Entries that could not be verified, other than those whose file is not there.
    std::int64_t manifestErrorCount() const { return manifestErrorCount_; }
    // Entries whose file is not there: counted apart, as a tree may lawfully lack files.
    std::int64_t manifestNotPresentCount() const { return manifestNotPresentCount_; }
    // After a finished run: the regular files beneath the root that no entry names (relative
    // paths, their own bytes, in walk order); nothing before a run finished.
    const std::optional<std::vector<std::string>>& manifestUnlistedFiles() const {
        return manifestUnlistedFiles_;
    }
    // With the unlisted files: the folders beneath the root that their search could not
    // read, which may hold more ("Couldn't read 1 folder: a/b (Permission denied)"); empty
    // when it read every folder, and before a run finished.
    const QString& manifestUnlistedNotice() const { return manifestUnlistedNotice_; }
    // A finished run in which every file that is there matched.
    bool manifestRunSucceeded() const;
    // Whether an entry of the loaded list names its file by an absolute path (hashdeep writes
    // them), and whether such paths inside the root are verified as the files they name;
    // otherwise they fail, as a list may not reach outside the root.
    bool manifestHasAbsolutePaths() const { return manifestHasAbsolutePaths_; }
    bool manifestAcceptsAbsolutePaths() const { return manifestAcceptsAbsolutePaths_; }
    // Not during a load or a run; a verdict given under the other choice is dropped. A new
    // list starts without it.
    void setManifestAcceptsAbsolutePaths(bool accepted);

    void chooseManifestFile();
    // The load behind chooseManifestFile. The root becomes `root`, or else the list's folder.
    // `ambiguousDigestAlgorithm` reads the digests that fit several algorithms.
    void loadManifest(const std::filesystem::path& list,
                      const std::optional<std::filesystem::path>& root = std::nullopt,
                      std::optional<HashAlgorithm> ambiguousDigestAlgorithm = std::nullopt);
    // Reads the chosen list again, its ambiguous digests as `algorithm`.
    void resolveManifestAmbiguity(HashAlgorithm algorithm);
    // Asks where to save, then writes every entry's verdict and the unlisted files as CSV or
    // JSON by the chosen name, whole or not at all.
    void exportManifestReport();
    bool canExportManifestReport() const;
    bool isExportingManifestReport() const { return manifestReportTask_ != nullptr; }
    void chooseManifestRoot();
    void setManifestRoot(const std::filesystem::path& root);  // behind chooseManifestRoot
    void cancelManifestVerification();
    void clearManifest();
    void verifyManifest();

Q_SIGNALS:
    void modeChanged();
    void errorMessageChanged();

    void manifestURLChanged();
    void manifestRootURLChanged();
    // The list of jobs was replaced as a whole, or rows first..last changed state.
    void manifestJobsReset();
    void manifestJobsChanged(int first, int last);
    void manifestWarningsChanged();
    void manifestLineCountsChanged();
    void manifestProgressChanged();
    void isLoadingManifestChanged();
    void isManifestVerifyingChanged();
    void manifestCountsChanged();
    void manifestUnlistedFilesChanged();  // with the notice
    void manifestAbsolutePathsChanged();  // whether the list has them, or the choice
    void isExportingManifestReportChanged();

private:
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

    // Manifest
    void setManifestJobState(const QUuid& id, ManifestJobState state);
    void setAllManifestJobsQueued();
    void resetManifestCounters();
    void forgetLoadedList();
    void setManifestProgress(double progress);
    void setIsLoadingManifest(bool value);
    void setIsManifestVerifying(bool value);

    PlatformPanels platform_;
    ErrorAlert alert_;
    FilesModel files_;
    TextModel text_;
    VerifyModel verify_;
    CompareModel compare_;
    ManifestModel manifest_;

    std::optional<AppMode> mode_ = AppMode::files;

    std::optional<std::filesystem::path> manifestURL_;
    std::optional<std::filesystem::path> manifestRootURL_;
    std::vector<ManifestJob> manifestJobs_;
    QHash<QUuid, std::size_t> manifestIndexByID_;
    std::vector<QString> manifestWarnings_;
    std::int64_t manifestIgnoredLineCount_ = 0;
    std::int64_t manifestUnsupportedLineCount_ = 0;
    std::int64_t manifestAmbiguousLineCount_ = 0;
    bool manifestHasAbsolutePaths_ = false;
    bool manifestAcceptsAbsolutePaths_ = false;
    double manifestProgress_ = 0;
    bool isLoadingManifest_ = false;
    bool isManifestVerifying_ = false;
    std::int64_t manifestMatchedCount_ = 0;
    std::int64_t manifestMismatchCount_ = 0;
    std::int64_t manifestErrorCount_ = 0;
    std::int64_t manifestNotPresentCount_ = 0;
    std::optional<std::vector<std::string>> manifestUnlistedFiles_;
    QString manifestUnlistedNotice_;

    // Generations: every write of a run compares its copy with these first.
    QUuid manifestLoadGeneration_ = QUuid::createUuid();
    QUuid manifestVerifyGeneration_ = QUuid::createUuid();

    // Task handles: present exactly while a run of the mode has not ended. Declared last, so
    // that they are destroyed (and their workers stopped and joined) before any state above.
    std::unique_ptr<BackgroundTask> manifestLoadTask_;
    std::unique_ptr<BackgroundTask> manifestTask_;
    std::unique_ptr<BackgroundTask> manifestReportTask_;
};

}  // namespace orlinde
