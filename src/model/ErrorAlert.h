#pragma once

#include <exception>
#include <optional>

#include <QObject>
#include <QString>

#include "Notifying.h"
#include "errors/ErrorCatalog.h"

namespace orlinde {

// What a failure caught in a run tells the user: a service error's own message, and the
// catalog's words for anything else, never a library's text.
inline QString failureMessage(const std::exception& error) {
    return QString::fromStdString(userMessageFor(error));
}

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
