#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

class QWidget;

namespace orlinde {

class ErrorAlert;

// The one error alert of the window, bound to the shared ErrorAlert: it is up exactly while a
// message is set, and closing it clears the message.
class ErrorAlertBox : public QObject {
    Q_OBJECT

public:
    ErrorAlertBox(ErrorAlert& alert, QWidget* window);
    // The alert currently shown, if any.
    QMessageBox* box() const { return box_; }

private:
    void follow();
    ErrorAlert& alert_;
    QWidget* window_;
    QPointer<QMessageBox> box_;
};

}  // namespace orlinde
