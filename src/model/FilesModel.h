#pragma once

#include <QObject>

#include "ErrorAlert.h"
#include "PlatformPanels.h"

namespace orlinde {

// The state of the Files mode, on the GUI thread.
class FilesModel : public QObject {
    Q_OBJECT

public:
    FilesModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent = nullptr);
    ~FilesModel() override;

    // Stops the mode's background work; called when the window's content goes away.
    void shutdown();

private:
    PlatformPanels platform_;
    ErrorAlert& alert_;
};

}  // namespace orlinde
