#pragma once

#include <cstdint>

#include <QObject>
#include <QString>

#include "ErrorAlert.h"
#include "ModeRun.h"
#include "ModelRecords.h"
#include "PlatformPanels.h"

class QTimer;

namespace orlinde {

// The state of the Text mode, on the GUI thread: the text, its size in UTF-8 bytes and every
// algorithm's digest of it, computed on a worker once the input has been quiet for a moment.
class TextModel : public QObject {
    Q_OBJECT

public:
    // Text is hashed once the input has been quiet this long.
    static constexpr int pauseMilliseconds = 120;

    TextModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent = nullptr);
    ~TextModel() override;

    // Stops the mode's background work; called when the window's content goes away.
    void shutdown();

    const QString& input() const { return input_; }
    void setInput(const QString& text);
    std::int64_t utf8ByteCount() const { return utf8ByteCount_; }
    const DigestMap& hashes() const { return hashes_; }
    // Drops the digests and hashes the input once it has been quiet for the pause.
    void updateHash();
    void cancelHashing();
    void copyText(const QString& text);

Q_SIGNALS:
    void inputChanged();
    void utf8ByteCountChanged();
    void hashesChanged();

private:
    void startComputation();
    void setUTF8ByteCount(std::int64_t count);
    void setHashes(DigestMap hashes);

    PlatformPanels platform_;
    ErrorAlert& alert_;
    QString input_;
    std::int64_t utf8ByteCount_ = 0;
    DigestMap hashes_;
    QTimer* pause_;  // the quiet time before a text is hashed
    // The pause ended while the cancelled computation before it was still ending.
    bool startWhenEnded_ = false;
    ModeRun run_{*this};
};

}  // namespace orlinde
