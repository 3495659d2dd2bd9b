#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "platform/DesktopNotifications.h"
#include "platform/LauncherProgress.h"

namespace orlinde {

class AppViewModel;
class FilesModel;
class ManifestModel;

// What a finished run tells the desktop.
struct RunOutcome {
    QString summary;
    QString body;
    bool operator==(const RunOutcome&) const = default;
};

// Tells the desktop about long work, from the model's signals: while a file batch or a
// checksum-list verification runs, the taskbar entry shows its progress; when a run that took
// at least the threshold ends on its own while the window is not active, a desktop
// notification gives its outcome. A cancelled run ends without one.
class RunReporter : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultThreshold{10'000};

    RunReporter(AppViewModel& model, std::function<bool()> isWindowActive,
                std::chrono::milliseconds threshold = defaultThreshold, QObject* parent = nullptr);

    // The outcome of the file batch or list verification that has just ended; none when it
    // was cancelled or did nothing.
    static std::optional<RunOutcome> filesOutcome(const FilesModel& model);
    static std::optional<RunOutcome> manifestOutcome(const ManifestModel& model);

private:
    void filesRunChanged();
    void manifestRunChanged();
    void runEnded(const QElapsedTimer& started, const std::optional<RunOutcome>& outcome);
    void updateProgress();

    AppViewModel& model_;
    std::function<bool()> isWindowActive_;
    std::chrono::milliseconds threshold_;
    DesktopNotifications notifications_;
    LauncherProgress launcher_;
    QElapsedTimer filesStarted_;
    QElapsedTimer manifestStarted_;
    int shownPercent_ = -1;  // -1: no progress shown
};

}  // namespace orlinde
