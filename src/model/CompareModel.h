#pragma once

#include <filesystem>
#include <optional>

#include <QObject>

#include "ErrorAlert.h"
#include "FileCheckRun.h"
#include "ModeRun.h"
#include "ModelRecords.h"
#include "PlatformPanels.h"
#include "hashing/HashService.h"

namespace orlinde {

// The state of the Compare mode, on the GUI thread: two files compared byte for byte.
class CompareModel : public QObject {
    Q_OBJECT

public:
    CompareModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent = nullptr);
    ~CompareModel() override;

    // Stops the mode's background work; called when the window's content goes away.
    void shutdown();

    const std::optional<std::filesystem::path>& firstPath() const { return firstPath_; }
    void setFirstPath(std::optional<std::filesystem::path> path);
    const std::optional<std::filesystem::path>& secondPath() const { return secondPath_; }
    void setSecondPath(std::optional<std::filesystem::path> path);
    const std::optional<HashService::FileComparisonResult>& result() const {
        return check_.result();
    }
    double progress() const { return check_.progress(); }
    bool isComparing() const { return check_.isBusy(); }

    void chooseFile(ComparisonSlot slot);
    // Drops the result and its progress, and stops a run.
    void reset();
    void compare();

Q_SIGNALS:
    void firstPathChanged();
    void secondPathChanged();
    void resultChanged();
    void progressChanged();
    void isComparingChanged();

private:
    PlatformPanels platform_;
    ErrorAlert& alert_;
    std::optional<std::filesystem::path> firstPath_;
    std::optional<std::filesystem::path> secondPath_;
    FileCheckRun<CompareModel, HashService::FileComparisonResult> check_{
        *this, run_, &CompareModel::isComparingChanged, &CompareModel::progressChanged,
        &CompareModel::resultChanged};
    ModeRun run_{*this};
};

}  // namespace orlinde
