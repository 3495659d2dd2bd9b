#include "AppViewModel.h"

#include <QTimer>

namespace orlinde {

AppViewModel::AppViewModel(PlatformPanels platform, QObject* parent)
    : QObject(parent),
      platform_(platform),
      files_(platform, alert_),
      text_(platform, alert_),
      verify_(platform, alert_),
      compare_(platform, alert_),
      manifest_(platform, alert_),
      textPause_(new QTimer(this)) {
    connect(&alert_, &ErrorAlert::messageChanged, this, &AppViewModel::errorMessageChanged);
    textPause_->setSingleShot(true);
    textPause_->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
    textPause_->setInterval(textPauseMilliseconds);
}

// The task handles are destroyed first (they are declared last): each asks its worker to
// stop and waits for it, in the order processing, text, verify, compare, export, folder scan.
// Calls the workers queued meanwhile
// are dropped with the model.
AppViewModel::~AppViewModel() {
    for (auto* task : {&processingTask_, &textTask_, &verifyTask_, &compareTask_, &exportTask_,
                       &folderScanTask_}) {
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
    cancelProcessing();
    cancelTextHashing();
    resetVerification();
    resetComparison();
    cancelExport();
    cancelFolderScan();
}

void AppViewModel::setMode(std::optional<AppMode> mode) {
    assignNotifying(mode_, mode, &AppViewModel::modeChanged);
}

void AppViewModel::setErrorMessage(std::optional<QString> message) {
    alert_.setMessage(std::move(message));
}

}  // namespace orlinde
