#include "TextModel.h"

#include <QTimer>

#include "Cancellation.h"
#include "QtTextBridge.h"
#include "hashing/HashService.h"

namespace orlinde {

TextModel::TextModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent)
    : QObject(parent), platform_(platform), alert_(alert), pause_(new QTimer(this)) {
    pause_->setSingleShot(true);
    pause_->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
    pause_->setInterval(pauseMilliseconds);
    connect(pause_, &QTimer::timeout, this, &TextModel::startComputation);
}

TextModel::~TextModel() = default;

void TextModel::shutdown() {
    cancelHashing();
}

void TextModel::setInput(const QString& text) {
    assignNotifying(*this, input_, text, &TextModel::inputChanged);
}

void TextModel::setUTF8ByteCount(std::int64_t count) {
    assignNotifying(*this, utf8ByteCount_, count, &TextModel::utf8ByteCountChanged);
}

void TextModel::setHashes(DigestMap hashes) {
    assignNotifying(*this, hashes_, std::move(hashes), &TextModel::hashesChanged);
}

// Every edit cancels the computation in flight and restarts the quiet time, so typing starts
// no computation per keystroke.
void TextModel::updateHash() {
    run_.reset();
    startWhenEnded_ = false;
    setHashes({});
    setUTF8ByteCount(orlinde::utf8ByteCount(input_));
    pause_->start();
}

void TextModel::startComputation() {
    // At most one worker runs at a time: a cancelled one is let end first.
    const bool started = run_.start(
        [this, text = input_](const RunTicket& ticket, const std::stop_token& stop) {
            try {
                HashService::TextHashComputation computation =
                    HashService::hashTextCancellableWithByteCount(QStringView(text),
                                                                  AlgorithmSet::all(), stop);
                ticket.deliver([this, computation = std::move(computation)]() mutable {
                    setHashes(std::move(computation.hashes));
                    setUTF8ByteCount(computation.utf8ByteCount);
                });
            } catch (const CancellationError&) {
            } catch (const std::exception& error) {
                ticket.deliver(
                    [this, message = failureMessage(error)] { alert_.setMessage(message); });
            }
        },
        [this] {
            if (startWhenEnded_) {
                startWhenEnded_ = false;
                startComputation();
            }
        });
    startWhenEnded_ = !started;
}

void TextModel::cancelHashing() {
    pause_->stop();
    startWhenEnded_ = false;
    run_.reset();
}

void TextModel::copyText(const QString& text) {
    platform_.clipboard.setText(text);
}

}  // namespace orlinde
