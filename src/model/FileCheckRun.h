#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "ModeRun.h"
#include "Notifying.h"
#include "PlatformPanels.h"
#include "hashing/HashService.h"

namespace orlinde {

// What the modes that check chosen files (Verify, Compare) share.

// The file chosen in the panel in standard form: "." and empty components gone, ".." applied
// lexically, and no trailing "/" (except for the root itself); nothing when none was chosen.
std::optional<std::filesystem::path> chooseSingleFile(FilePanels& panels);

// The state of such a mode's run: whether it goes on, its progress, and its result, each
// notified through the model's own signals. Part of the model; the model's ModeRun is declared
// after it.
template <typename Model, typename Result>
class FileCheckRun {
public:
    using Signal = void (Model::*)();
    FileCheckRun(Model& model, ModeRun& run, Signal busyChanged, Signal progressChanged,
                 Signal resultChanged)
        : model_(model),
          run_(run),
          busyChanged_(busyChanged),
          progressChanged_(progressChanged),
          resultChanged_(resultChanged) {}

    bool isBusy() const { return busy_; }
    double progress() const { return progress_; }
    const std::optional<Result>& result() const { return result_; }

    void setProgress(double progress) {
        assignNotifying(model_, progress_, progress, progressChanged_);
    }
    // Progress only rises while a run goes on.
    void raiseProgress(double fraction) { setProgress(std::max(progress_, fraction)); }
    void setResult(std::optional<Result> result) {
        assignNotifying(model_, result_, std::move(result), resultChanged_);
    }

    // Stops the run; its late deliveries are dropped, and its result and progress go.
    void reset() {
        run_.reset();
        setProgress(0);
        setResult(std::nullopt);
    }

    // A file from the panel, not while a run goes on; choosing one drops the last outcome.
    std::optional<std::filesystem::path> chooseFile(FilePanels& panels) {
        if (busy_) {
            return std::nullopt;
        }
        std::optional<std::filesystem::path> chosen = chooseSingleFile(panels);
        if (chosen) {
            reset();
        }
        return chosen;
    }

    // Starts `work(ticket, stop)` as the new run after dropping the last outcome; nothing
    // while one goes on (a reset one included, until its worker has returned).
    template <typename Work>
    bool start(Work&& work) {
        if (run_.isActive()) {
            return false;
        }
        reset();
        run_.start(std::forward<Work>(work), [this] { setBusy(false); });
        setBusy(true);
        return true;
    }

    // The progress callback for a service: each fraction below 1 raises the progress on the
    // GUI thread while the run is current. Completion sets the final value with the result.
    HashService::ProgressCallback progressCallback(const RunTicket& ticket) {
        return [this, ticket](double fraction) {
            if (fraction < 1.0) {
                ticket.deliver([this, fraction] { raiseProgress(fraction); });
            }
        };
    }

private:
    void setBusy(bool busy) { assignNotifying(model_, busy_, busy, busyChanged_); }

    Model& model_;
    ModeRun& run_;
    Signal busyChanged_;
    Signal progressChanged_;
    Signal resultChanged_;
    bool busy_ = false;
    double progress_ = 0;
    std::optional<Result> result_;
};

}  // namespace orlinde
