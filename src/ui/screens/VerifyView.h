#pragma once

#include <functional>

#include <QWidget>

#include "ModelRecords.h"
#include "ScreenParts.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace orlinde {

class VerifyModel;
class OLGlassCard;

// The screen of the Verify mode: one file, the checksum it should have, an optional choice of
// algorithm, and the outcome of the check.
class VerifyView : public QWidget {
    Q_OBJECT

public:
    explicit VerifyView(VerifyModel& model, QWidget* parent = nullptr);

    // The body of the result card for one outcome; the computed digest gets a copy button
    // that calls `copy` when one is given.
    static QWidget* resultView(const VerificationResult& result, QWidget* parent,
                               const std::function<void(const QString&)>& copy = {});
    ScreenCommands commands() const;

private:
    void followState();
    void followResult();
    void followInputs();

    VerifyModel& model_;
    MiddleElidedLabel* path_;
    QPushButton* chooseFile_;
    QLineEdit* expectedHash_;
    QComboBox* algorithm_;
    ProgressRow progress_;
    OLGlassCard* resultCard_;
    QWidget* result_ = nullptr;
    QPushButton* cancel_;
    QPushButton* verify_;
};

}  // namespace orlinde
