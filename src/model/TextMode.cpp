#include <QTimer>

#include "AppViewModel.h"
#include "Cancellation.h"
#include "UTF8Encoding.h"

namespace orlinde {

void AppViewModel::setTextInput(const QString& text) {
    assignNotifying(textInput_, text, &AppViewModel::textInputChanged);
}

// Every edit cancels the computation in flight and restarts the quiet time, so typing starts
// no computation per keystroke: the text is hashed once the input has been quiet for 120 ms.
void AppViewModel::updateTextHash() {
    if (textTask_) {
        textTask_->cancel();
    }
    if (!textHashes_.empty()) {
        textHashes_.clear();
        Q_EMIT textHashesChanged();
    }
    const std::int64_t byteCount = utf8ByteCount(textInput_);
    if (textUTF8ByteCount_ != byteCount) {
        textUTF8ByteCount_ = byteCount;
        Q_EMIT textUTF8ByteCountChanged();
    }
    const QUuid generation = QUuid::createUuid();
    const QUuid taskID = QUuid::createUuid();
    textGeneration_ = generation;
    textTaskID_ = taskID;
    textPause_->disconnect(this);
    connect(textPause_, &QTimer::timeout, this,
            [this, taskID, generation] { startTextComputation(taskID, generation); });
    textPause_->start();
}

void AppViewModel::startTextComputation(const QUuid& taskID, const QUuid& generation) {
    if (generation != textGeneration_) {
        return;
    }
    // At most one text worker runs at a time: the new one first waits for its predecessor,
    // which was cancelled by the edit, to end.
    std::unique_ptr<BackgroundTask> predecessor = std::move(textTask_);
    textTask_ = std::make_unique<BackgroundTask>(
        [this, taskID, generation, text = textInput_,
         predecessor = std::move(predecessor)](std::stop_token stop) mutable {
            predecessor.reset();
            try {
                HashService::TextHashComputation computation =
                    HashService::hashTextCancellableWithByteCount(QStringView(text),
                                                                  AlgorithmSet::all(), stop);
                onModelThread([this, generation, computation = std::move(computation)] {
                    if (generation != textGeneration_) {
                        return;
                    }
                    textHashes_ = computation.hashes;
                    Q_EMIT textHashesChanged();
                    if (textUTF8ByteCount_ != computation.utf8ByteCount) {
                        textUTF8ByteCount_ = computation.utf8ByteCount;
                        Q_EMIT textUTF8ByteCountChanged();
                    }
                });
            } catch (const CancellationError&) {
            } catch (const std::exception& error) {
                onModelThreadWhileCurrent(&AppViewModel::textGeneration_, generation,
                                          [this, message = QString::fromUtf8(error.what())] {
                                              setErrorMessage(message);
                                          });
            }
            // A superseded task never clears the handle of its successor.
            onModelThread([this, taskID] {
                if (textTaskID_ == taskID) {
                    textTask_.reset();
                    textTaskID_.reset();
                }
            });
        });
}

void AppViewModel::cancelTextHashing() {
    textGeneration_ = QUuid::createUuid();
    textPause_->stop();
    if (textTask_) {
        textTask_->cancel();
    }
}

}  // namespace orlinde
