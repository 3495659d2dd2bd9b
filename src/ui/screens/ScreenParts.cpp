/*
 * Supplies the widgets and rows that screens share: a symbol beside its text, a path line
 * shortened in the middle, the progress row, the run buttons and the Return key's route to a
 * button. The make and add functions hand back small structs of plain pointers, which own nothing
 * and stay valid only as long as the widgets do. addRunArea composes makeProgressRow and
 * makeRunButtons into one column, leaving it to the screen to show or hide each piece.
 * pressOnReturn attaches an event filter that belongs to the screen and works from then on without
 * being called again.
 */
#include "ScreenParts.h"

#include <cmath>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "Icons.h"
#include "Kit.h"

namespace orlinde {
namespace {

// Sees the Return keys that the screen's controls let through to the screen.
class ReturnKey : public QObject {
public:
    // The filter is the screen's child, so it goes when the screen goes. The start button may be
    // deleted earlier, hence the QPointer, which then reads as null.
    ReturnKey(QWidget* screen, QAbstractButton* start)
        : QObject(screen), screen_(screen), start_(start) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the screen itself is watched. A key press reaches it after the focused control has
        // ignored it, so a control that uses Return keeps it.
        if (watched != screen_ || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, which is masked out so that it counts as a
        // plain key. Ctrl+Return or Shift+Return still passes through untouched.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        QWidget* focus = QApplication::focusWidget();
        auto* focusedButton = qobject_cast<QAbstractButton*>(focus);
        // Push and tool buttons; a checkbox's key is Space.
        if (focusedButton && screen_->isAncestorOf(focus) &&
            (qobject_cast<QPushButton*>(focus) || qobject_cast<QToolButton*>(focus))) {
            // The focused button goes before the start button: with the focus on Cancel, Return
            // cancels. The key is used up even when click() does nothing because the button is
            // disabled.
            focusedButton->click();
            return true;
        }
        QAbstractButton* start = start_.data();
        // A start button that is hidden during a run, or disabled for want of input, leaves the
        // key unhandled. With no start button at all, only the focused button can answer.
        if (start != nullptr && start->isEnabled() && start->isVisibleTo(screen_)) {
            start->click();
            return true;
        }
        return false;
    }

private:
    QWidget* screen_;
    QPointer<QAbstractButton> start_;
};

}  // namespace

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, TextStyle style,
                         const QColor& color, QWidget* parent)
    : SymbolLabel(symbol, text, textFont(style), color, parent) {}

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, const QFont& font,
                         const QColor& color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("symbol"));
    // One pixel more than the ascent, and at least 10: an ascent of 13 gives a symbol of 14, an
    // ascent of 7 gives 10.
    const int size = std::max(10, QFontMetrics(font).ascent() + 1);
    icon_->setPixmap(olIconPixmap(symbol, color, size, devicePixelRatioF()));
    icon_->setFixedSize(size, size);
    text_ = new QLabel(text, this);
    text_->setObjectName(QStringLiteral("text"));
    text_->setFont(font);
    text_->setTextFormat(Qt::PlainText);
    olForegroundColor(text_, color);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 1, Qt::AlignVCenter);
}

void SymbolLabel::setText(const QString& text) {
    text_->setText(text);
}

QString SymbolLabel::text() const {
    return text_->text();
}

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // The Ignored width keeps a long path from widening the window; the label takes the width the
    // layout leaves it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setFullText(const QString& text) {
    text_ = text;
    refit();
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

// Measured from the full text. QLabel's own hint would follow the shortened text and shrink with
// it.
QSize MiddleElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

// QLabel's text holds what is shown and text_ the whole, so widening the label can bring back
// characters cut before. Both a new text and a new width must end up here.
void MiddleElidedLabel::refit() {
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideMiddle, width());
    if (shown != text()) {
        setText(shown);
    }
    setToolTip(shown == text_ ? QString() : text_);
}

void showLocation(MiddleElidedLabel* label, const std::optional<QString>& path,
                  const QString& emptyText) {
    label->setFullText(path.value_or(emptyText));
    olForegroundColor(
        label, foregroundColor(path ? OLForegroundLevel::primary : OLForegroundLevel::secondary));
}

void ProgressRow::setValue(double fraction) const {
    // The bar runs in thousandths, matching its range of 0 to 1000: 0.4567 becomes 457, and 1.2 is
    // held at 1000.
    bar->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
    percent->setValue(fraction);
}

ProgressRow makeProgressRow(QWidget* parent) {
    ProgressRow row{};
    row.surface = new OLGlassSurface(12, parent);
    row.surface->setObjectName(QStringLiteral("progressRow"));
    auto* layout = new QHBoxLayout(row.surface);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    row.bar = new QProgressBar(row.surface);
    row.bar->setObjectName(QStringLiteral("progressBar"));
    row.bar->setAccessibleName(QStringLiteral("Progress"));
    row.bar->setRange(0, 1000);
    row.bar->setTextVisible(false);
    row.bar->setFixedHeight(8);  // a slim bar by design, below the style's own height
    layout->addWidget(row.bar, 1, Qt::AlignVCenter);
    row.percent = new OLPercentText(row.surface);
    row.percent->setObjectName(QStringLiteral("progressPercent"));
    row.percent->setFont(textFont(TextStyle::caption));
    olForegroundColor(row.percent, foregroundColor(OLForegroundLevel::secondary));
    // A fixed width keeps the bar from changing length as the percentage gains digits.
    row.percent->setFixedWidth(36);
    row.percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(row.percent, 0, Qt::AlignVCenter);
    return row;
}

RunButtons makeRunButtons(const QString& startText, const QString& startName, QWidget* parent) {
    // Made without a parent, so the caller has to add it to a layout, as addRunArea does.
    auto* layout = new QHBoxLayout;
    layout->addStretch(1);
    QPushButton* cancel = olCancelButton(QStringLiteral("Cancel"), parent);
    cancel->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(cancel);
    auto* start = olButton(startText, parent);
    start->setObjectName(startName);
    olProminentButton(start);
    layout->addWidget(start);
    return {layout, cancel, start};
}

RunArea addRunArea(QVBoxLayout* column, const QString& startText, const QString& startName,
                   QWidget* parent) {
    const ProgressRow progress = makeProgressRow(parent);
    column->addWidget(progress.surface);
    auto* resultCard = new OLGlassCard(14, parent);
    resultCard->setObjectName(QStringLiteral("resultCard"));
    column->addWidget(resultCard);
    // The stretch holds the buttons at the bottom, whether the progress row and the result card
    // are shown or hidden.
    column->addStretch(1);
    const RunButtons buttons = makeRunButtons(startText, startName, parent);
    column->addLayout(buttons.layout);
    return {progress, resultCard, buttons};
}

void pressOnReturn(QWidget* screen, QAbstractButton* start) {
    screen->installEventFilter(new ReturnKey(screen, start));
}

}  // namespace orlinde
