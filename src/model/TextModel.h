#pragma once

#include <QObject>

#include "ErrorAlert.h"
#include "PlatformPanels.h"

namespace orlinde {

// The state of the Text mode, on the GUI thread.
class TextModel : public QObject {
    Q_OBJECT

public:
    TextModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent = nullptr);
    ~TextModel() override;

    // Stops the mode's background work; called when the window's content goes away.
    void shutdown();

private:
    PlatformPanels platform_;
    ErrorAlert& alert_;
};

}  // namespace orlinde
