#include "AppViewModel.h"

#include <QTimer>

namespace orlinde {

AppViewModel::AppViewModel(PlatformPanels platform, QObject* parent)
    : QObject(parent), platform_(platform), textPause_(new QTimer(this)) {
    textPause_->setSingleShot(true);
    textPause_->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
    textPause_->setInterval(textPauseMilliseconds);
}

// The task handles are destroyed first (they are declared last): each asks its worker to
// stop and waits for it, in the order processing, text, verify, compare, manifest load,
// manifest verification, export, folder scan, manifest report. Calls the workers queued meanwhile
// are dropped with the model.
AppViewModel::~AppViewModel() {
    for (auto* task :
         {&processingTask_, &textTask_, &verifyTask_, &compareTask_, &manifestLoadTask_,
          &manifestTask_, &exportTask_, &folderScanTask_, &manifestReportTask_}) {
        if (*task) {
            (*task)->cancel();
        }
    }
}

void AppViewModel::shutdown() {
    cancelProcessing();
    cancelTextHashing();
    resetVerification();
    resetComparison();
    manifestLoadGeneration_ = QUuid::createUuid();
    if (manifestLoadTask_) {
        manifestLoadTask_->cancel();
    }
    cancelManifestVerification();
    cancelExport();
    cancelFolderScan();
    if (manifestReportTask_) {
        manifestReportTask_->cancel();
    }
}

void AppViewModel::setMode(std::optional<AppMode> mode) {
    assignNotifying(mode_, mode, &AppViewModel::modeChanged);
}

void AppViewModel::setErrorMessage(std::optional<QString> message) {
    assignNotifying(errorMessage_, std::move(message), &AppViewModel::errorMessageChanged);
}

}  // namespace orlinde
