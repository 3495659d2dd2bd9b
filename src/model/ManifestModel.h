#pragma once

#include <QObject>

#include "ErrorAlert.h"
#include "PlatformPanels.h"

namespace orlinde {

// The state of the Manifest mode, on the GUI thread.
class ManifestModel : public QObject {
    Q_OBJECT

public:
    ManifestModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent = nullptr);
    ~ManifestModel() override;

    // Stops the mode's background work; called when the window's content goes away.
    void shutdown();

private:
    PlatformPanels platform_;
    ErrorAlert& alert_;
};

}  // namespace orlinde
