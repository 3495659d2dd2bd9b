#include "AppViewModel.h"

namespace orlinde {

AppViewModel::AppViewModel(PlatformPanels platform, QObject* parent)
    : QObject(parent),
      platform_(platform),
      files_(platform, alert_),
      text_(platform, alert_),
      verify_(platform, alert_),
      compare_(platform, alert_),
      manifest_(platform, alert_) {
    connect(&alert_, &ErrorAlert::messageChanged, this, &AppViewModel::errorMessageChanged);
}

// The task handles are destroyed first (they are declared last): each asks its worker to
// stop and waits for it, in the order manifest load, manifest verification, manifest report.
// Calls the workers queued meanwhile are dropped with the model.
AppViewModel::~AppViewModel() {
    for (auto* task : {&manifestLoadTask_, &manifestTask_, &manifestReportTask_}) {
        if (*task) {
            (*task)->cancel();
        }
    }
}

void AppViewModel::shutdown() {
    files_.shutdown();
    text_.shutdown();
    verify_.shutdown();
    compare_.shutdown();
    manifest_.shutdown();
    manifestLoadGeneration_ = QUuid::createUuid();
    if (manifestLoadTask_) {
        manifestLoadTask_->cancel();
    }
    cancelManifestVerification();
    if (manifestReportTask_) {
        manifestReportTask_->cancel();
    }
}

void AppViewModel::setMode(std::optional<AppMode> mode) {
    orlinde::assignNotifying(*this, mode_, mode, &AppViewModel::modeChanged);
}

void AppViewModel::setErrorMessage(std::optional<QString> message) {
    alert_.setMessage(std::move(message));
}

void AppViewModel::copyText(const QString& text) {
    platform_.clipboard.setText(text);
}

}  // namespace orlinde
