/*
 * Keeps one window-modal message box in step with the alert's message. A change of message runs
 * follow(), which opens a box, gives the open one new text or closes it. Dismissing the box goes
 * the other way and sets the message to none.
 */
#include "ErrorAlertBox.h"

#include <QPushButton>

#include "ErrorAlert.h"

namespace orlinde {

ErrorAlertBox::ErrorAlertBox(ErrorAlert& alert, QWidget* window)
    : QObject(window), alert_(alert), window_(window) {
    connect(&alert_, &ErrorAlert::messageChanged, this, &ErrorAlertBox::follow);
    follow();
}

void ErrorAlertBox::follow() {
    const std::optional<QString>& message = alert_.message();
    if (!message) {
        if (box_) {
            QMessageBox* box = box_;
            box_ = nullptr;  // closed from elsewhere: nothing more to clear
            box->close();
            box->deleteLater();
        }
        return;
    }
    if (!box_) {
        auto* box = new QMessageBox(window_);
        box->setObjectName(QStringLiteral("errorAlert"));
        box->setWindowTitle(QStringLiteral("Error"));
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::NoButton);
        QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
        box->setWindowModality(Qt::WindowModal);
        // Runs for both ways of closing: follow() empties box_ before it closes the box, so the
        // test fails there and the message is not cleared a second time.
        connect(box, &QMessageBox::finished, this, [this, box] {
            if (box_ == box) {
                box_ = nullptr;
                box->deleteLater();
                alert_.setMessage(std::nullopt);
            }
        });
        box_ = box;
        box->open();
    }
    box_->setText(message->isEmpty() ? QStringLiteral("Unknown error") : *message);
}

}  // namespace orlinde
