#include "AppViewModel.h"

namespace orlinde {

AppViewModel::AppViewModel(PlatformPanels platform, QObject* parent)
    : QObject(parent),
      files_(platform, alert_),
      text_(platform, alert_),
      verify_(platform, alert_),
      compare_(platform, alert_),
      manifest_(platform, alert_) {
    connect(&alert_, &ErrorAlert::messageChanged, this, &AppViewModel::errorMessageChanged);
}

// The modes are destroyed before the alert they report to: each stops and joins its runs.
AppViewModel::~AppViewModel() = default;

void AppViewModel::shutdown() {
    files_.shutdown();
    text_.shutdown();
    verify_.shutdown();
    compare_.shutdown();
    manifest_.shutdown();
}

void AppViewModel::setMode(std::optional<AppMode> mode) {
    orlinde::assignNotifying(*this, mode_, mode, &AppViewModel::modeChanged);
}

void AppViewModel::setErrorMessage(std::optional<QString> message) {
    alert_.setMessage(std::move(message));
}

}  // namespace orlinde
