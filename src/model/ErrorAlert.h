#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "Notifying.h"

namespace orlinde {

// The window's one error alert, shared by every mode: a mode sets the message of a failure of
// its own, and clears it when a new run of it starts.
class ErrorAlert : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<QString>& message() const { return message_; }
    void setMessage(std::optional<QString> message) {
        assignNotifying(*this, message_, std::move(message), &ErrorAlert::messageChanged);
    }

Q_SIGNALS:
    void messageChanged();

private:
    std::optional<QString> message_;
};

}  // namespace orlinde
