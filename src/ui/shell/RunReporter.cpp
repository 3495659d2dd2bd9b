/*
 * Watches the file-hashing run and the checksum-list run and reports them outside the window. When
 * a run's state changes, its handler starts a timer or, at the end, builds a summary from the
 * model and passes it to runEnded(), which decides whether to send a notification. Progress
 * signals and the same state changes lead to updateProgress(), which keeps one launcher bar for
 * both runs.
 */
#include "RunReporter.h"

#include <algorithm>
#include <cmath>

#include "AppViewModel.h"
#include "Theme.h"

namespace orlinde {
namespace {

// Only a count of 1 takes the singular: 0 gives "0 files hashed".
QString counted(std::int64_t count, const QString& one, const QString& many) {
    return groupedInteger(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

}  // namespace

RunReporter::RunReporter(AppViewModel& model, std::function<bool()> isWindowActive,
                         std::chrono::milliseconds threshold, QObject* parent)
    : QObject(parent),
      model_(model),
      isWindowActive_(std::move(isWindowActive)),
      threshold_(threshold) {
    connect(&model_.filesMode(), &FilesModel::isProcessingChanged, this,
            &RunReporter::filesRunChanged);
    connect(&model_.manifestMode(), &ManifestModel::isVerifyingChanged, this,
            &RunReporter::manifestRunChanged);
    connect(&model_.filesMode(), &FilesModel::overallProgressChanged, this,
            &RunReporter::updateProgress);
    connect(&model_.manifestMode(), &ManifestModel::progressChanged, this,
            &RunReporter::updateProgress);
}

// Counts the finished jobs by their final state. Three complete and one failed give "3 files
// hashed, 1 failed"; an empty job list, or one job still queued or hashing, gives no outcome and
// so no notification.
std::optional<RunOutcome> RunReporter::filesOutcome(const FilesModel& model) {
    std::int64_t hashed = 0;
    std::int64_t failed = 0;
    for (const FileJob& job : model.jobs()) {
        switch (job.state.kind) {
            case FileJob::State::Kind::complete:
                ++hashed;
                break;
            case FileJob::State::Kind::failed:
                ++failed;
                break;
            case FileJob::State::Kind::queued:
            case FileJob::State::Kind::hashing:
                return std::nullopt;  // the run was stopped before it reached every file
        }
    }
    if (hashed + failed == 0) {
        return std::nullopt;
    }
    QString body = counted(hashed, QStringLiteral("file hashed"), QStringLiteral("files hashed"));
    if (failed > 0) {
        body += QStringLiteral(", ") + groupedInteger(failed) + QStringLiteral(" failed");
    }
    return RunOutcome{QStringLiteral("Checksums calculated"), body};
}

// Matched and mismatched counts are named even at zero, while errors and files not present appear
// only when there are some. One entry still queued or verifying means the list was not finished,
// and there is no outcome.
std::optional<RunOutcome> RunReporter::manifestOutcome(const ManifestModel& model) {
    if (!model.hasEntries()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < model.entryCount(); ++i) {
        const ListEntryState::Kind kind = model.stateKind(i);
        if (kind == ListEntryState::Kind::queued || kind == ListEntryState::Kind::verifying) {
            return std::nullopt;
        }
    }
    QString body = groupedInteger(model.matchedCount()) + QStringLiteral(" matched, ") +
                   groupedInteger(model.mismatchCount()) + QStringLiteral(" mismatched");
    if (model.errorCount() > 0) {
        body += QStringLiteral(", ") +
                counted(model.errorCount(), QStringLiteral("error"), QStringLiteral("errors"));
    }
    if (model.notPresentCount() > 0) {
        body += QStringLiteral(", ") + groupedInteger(model.notPresentCount()) +
                QStringLiteral(" not present");
    }
    return RunOutcome{QStringLiteral("Checksum list verified"), body};
}

void RunReporter::filesRunChanged() {
    if (model_.filesMode().isProcessing()) {
        filesStarted_.start();
    } else if (filesStarted_.isValid()) {
        // The timer is read before it is invalidated, as its elapsed time is undefined afterwards.
        // An invalid timer also marks that no run is being timed, so a second stop signal reports
        // nothing.
        runEnded(filesStarted_, filesOutcome(model_.filesMode()));
        filesStarted_.invalidate();
    }
    updateProgress();
}

void RunReporter::manifestRunChanged() {
    if (model_.manifestMode().isVerifying()) {
        manifestStarted_.start();
    } else if (manifestStarted_.isValid()) {
        runEnded(manifestStarted_, manifestOutcome(model_.manifestMode()));
        manifestStarted_.invalidate();
    }
    updateProgress();
}

void RunReporter::runEnded(const QElapsedTimer& started, const std::optional<RunOutcome>& outcome) {
    // A run lasting exactly the threshold is still reported. Without an isWindowActive_ function
    // the window counts as inactive, so the run is reported too.
    if (!outcome || std::chrono::milliseconds(started.elapsed()) < threshold_ ||
        (isWindowActive_ && isWindowActive_())) {
        return;
    }
    notifications_.notify(outcome->summary, outcome->body);
}

void RunReporter::updateProgress() {
    // With both runs going, the entry shows their mean.
    double sum = 0;
    // Only running modes count: 0.75 and 0.25 show 50 percent, and when the first run ends the bar
    // falls back to the other's 25.
    int runs = 0;
    if (model_.filesMode().isProcessing()) {
        sum += model_.filesMode().overallProgress();
        ++runs;
    }
    if (model_.manifestMode().isVerifying()) {
        sum += model_.manifestMode().progress();
        ++runs;
    }
    if (runs == 0) {
        // A shownPercent_ of -1 means the bar is hidden, which keeps hide() from being called
        // again and makes the next run's 0 percent count as a change.
        if (shownPercent_ >= 0) {
            shownPercent_ = -1;
            launcher_.hide();
        }
        return;
    }
    const double fraction = sum / runs;
    // Whole percent: the bar cannot show more, and the signal goes to every listener.
    const int percent = std::isfinite(fraction)
                            ? static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100))
                            : 0;
    if (percent != shownPercent_) {
        shownPercent_ = percent;
        launcher_.show(percent / 100.0);
    }
}

}  // namespace orlinde
