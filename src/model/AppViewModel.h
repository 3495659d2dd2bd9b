#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "AppMode.h"
#include "CompareModel.h"
#include "ErrorAlert.h"
#include "FilesModel.h"
#include "ManifestModel.h"
#include "PlatformPanels.h"
#include "TextModel.h"
#include "VerifyModel.h"

namespace orlinde {

// The owner of the five modes: each mode's state and runs are its own model's, and a screen
// binds to that model. What is left here is what the window shares: the current mode, the one
// error alert, and shutting every run down.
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
    const ManifestModel& manifestMode() const { return manifest_; }
    ErrorAlert& alert() { return alert_; }

    // ---- Shared ----
    std::optional<AppMode> mode() const { return mode_; }
    void setMode(std::optional<AppMode> mode);
    const std::optional<QString>& errorMessage() const { return alert_.message(); }
    void setErrorMessage(std::optional<QString> message);

Q_SIGNALS:
    void modeChanged();
    void errorMessageChanged();

private:
    ErrorAlert alert_;
    FilesModel files_;
    TextModel text_;
    VerifyModel verify_;
    CompareModel compare_;
    ManifestModel manifest_;

    std::optional<AppMode> mode_ = AppMode::files;
};

}  // namespace orlinde
