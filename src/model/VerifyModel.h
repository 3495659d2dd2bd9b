#pragma once

#include <filesystem>
#include <optional>

#include <QObject>
#include <QString>

#include "ErrorAlert.h"
#include "FileCheckRun.h"
#include "HashAlgorithm.h"
#include "ModeRun.h"
#include "ModelRecords.h"
#include "PlatformPanels.h"

namespace orlinde {

// The state of the Verify mode, on the GUI thread: one file checked against a pasted checksum.
class VerifyModel : public QObject {
    Q_OBJECT

public:
    VerifyModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent = nullptr);
    ~VerifyModel() override;

    // Stops the mode's background work; called when the window's content goes away.
    void shutdown();

    const std::optional<std::filesystem::path>& filePath() const { return filePath_; }
    void setFilePath(std::optional<std::filesystem::path> path);
    const QString& expectedHash() const { return expectedHash_; }
    void setExpectedHash(const QString& text);
    std::optional<HashAlgorithm> algorithmOverride() const { return algorithmOverride_; }
    void setAlgorithmOverride(std::optional<HashAlgorithm> algorithm);
    const std::optional<VerificationResult>& result() const { return check_.result(); }
    double progress() const { return check_.progress(); }
    bool isVerifying() const { return check_.isBusy(); }

    void chooseFile();
    // Drops the result and its progress, and stops a run.
    void reset();
    void verify();
    void copyText(const QString& text);

Q_SIGNALS:
    void filePathChanged();
    void expectedHashChanged();
    void algorithmOverrideChanged();
    void resultChanged();
    void progressChanged();
    void isVerifyingChanged();

private:
    PlatformPanels platform_;
    ErrorAlert& alert_;
    std::optional<std::filesystem::path> filePath_;
    QString expectedHash_;
    std::optional<HashAlgorithm> algorithmOverride_;
    FileCheckRun<VerifyModel, VerificationResult> check_{
        *this, run_, &VerifyModel::isVerifyingChanged, &VerifyModel::progressChanged,
        &VerifyModel::resultChanged};
    ModeRun run_{*this};
};

}  // namespace orlinde
