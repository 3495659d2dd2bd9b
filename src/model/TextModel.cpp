#include "TextModel.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <streambuf>

#include <QByteArray>
#include <QStringView>
#include <QTimer>

#include "Cancellation.h"
#include "hashing/HashService.h"
#include "hashing/StreamHashing.h"

namespace orlinde {
namespace {

// The UTF-8 form of a text (QString::toUtf8, which writes an unpaired surrogate as "?"),
// produced a slice at a time, so that hashing a long text holds no copy of it whole.
class UTF8Slices : public std::streambuf {
public:
    explicit UTF8Slices(QStringView text) : text_(text) {}

protected:
    int_type underflow() override {
        if (position_ >= text_.size()) {
            return traits_type::eof();
        }
        qsizetype end = std::min(text_.size(), position_ + unitsPerSlice);
        // A pair split in two would be two unpaired surrogates: it goes whole to the next slice.
        if (end < text_.size() && text_[end - 1].isHighSurrogate() && text_[end].isLowSurrogate()) {
            --end;
        }
        slice_ = text_.sliced(position_, end - position_).toUtf8();
        position_ = end;
        setg(slice_.data(), slice_.data(), slice_.data() + slice_.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    static constexpr qsizetype unitsPerSlice = 65'536;
    QStringView text_;
    qsizetype position_ = 0;
    QByteArray slice_;
};

// The length of the text's UTF-8 form as UTF8Slices gives it, without building it.
std::int64_t utf8Length(QStringView text) {
    std::int64_t length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            length += 4;
            ++i;
        } else if (unit.unicode() < 0x80 || unit.isSurrogate()) {
            length += 1;  // ASCII, or an unpaired surrogate written as "?"
        } else {
            length += unit.unicode() < 0x800 ? 2 : 3;
        }
    }
    return length;
}

}  // namespace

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
    setUTF8ByteCount(utf8Length(input_));
    pause_->start();
}

void TextModel::startComputation() {
    // At most one worker runs at a time: a cancelled one is let end first.
    const bool started = run_.start(
        [this, text = input_](const RunTicket& ticket, const std::stop_token& stop) {
            try {
                UTF8Slices slices(text);
                std::istream utf8(&slices);
                utf8.exceptions(std::ios::badbit);  // a failed conversion throws its own error
                HashService::TextHashComputation computation =
                    HashService::hashStreamCancellableWithByteCount(utf8, AlgorithmSet::all(),
                                                                    stop);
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
