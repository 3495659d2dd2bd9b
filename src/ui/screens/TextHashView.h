#pragma once

#include <array>

#include <QWidget>

#include "HashAlgorithm.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace orlinde {

class TextModel;
class OLSelectableText;

// The screen of the Text mode: an editor bound to the model's text, and every algorithm's
// digest of it with the text's size in UTF-8 bytes. It asks for the digests when shown and
// after every change of the text, and cancels the hashing when it goes away.
class TextHashView : public QWidget {
    Q_OBJECT

public:
    explicit TextHashView(TextModel& model, QWidget* parent = nullptr);
    ~TextHashView() override;

    // The caption under each algorithm's name.
    static QString caption(HashAlgorithm algorithm);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followText();
    void followByteCount();
    void followHashes();

    TextModel& model_;
    bool shown_ = false;
    QLabel* byteCount_;
    QPushButton* clear_;
    QPlainTextEdit* editor_;
    std::array<OLSelectableText*, HashAlgorithm::caseCount> digests_{};
    std::array<QToolButton*, HashAlgorithm::caseCount> copyButtons_{};
};

}  // namespace orlinde
