#include "Kit.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "Icons.h"

namespace orlinde {

namespace {

QPainterPath roundedPath(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

void paintSoftShadow(QPainter& painter, const QRectF& shape, qreal radius, QColor color, qreal blur,
                     qreal offsetY) {
    // A blur approximated by a stack of growing, fading outlines of the shape.
    constexpr int layers = 6;
    const QRectF base = shape.translated(0, offsetY);
    const double alpha = color.alphaF();
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int layer = layers; layer >= 1; --layer) {
        const qreal spread = blur * 0.5 * layer / layers;
        QColor step = color;
        step.setAlphaF(static_cast<float>(alpha / layers * 0.9));
        painter.setBrush(step);
        painter.drawPath(roundedPath(base.adjusted(-spread + blur * 0.25, -spread + blur * 0.25,
                                                   spread - blur * 0.25, spread - blur * 0.25),
                                     radius + spread));
    }
    painter.restore();
}

OLGlassCard::OLGlassCard(int padding, QWidget* parent)
    : QWidget(parent), content_(new QVBoxLayout(this)) {
    // The shadow's room is added to the padding, since the layout spans the whole widget: a
    // padding of 16 gives margins of 19, 17, 19 and 26.
    content_->setContentsMargins(shadowMargins[0] + padding, shadowMargins[1] + padding,
                                 shadowMargins[2] + padding, shadowMargins[3] + padding);
    content_->setSpacing(0);
}

void OLGlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(shadowMargins[0], shadowMargins[1],
                                                -shadowMargins[2], -shadowMargins[3]);
    paintSoftShadow(painter, card, cornerRadius, Theme::shadow(), 14, 7);
    // The shadow must not show through the translucent panel.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(roundedPath(card, cornerRadius), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillPath(roundedPath(card, cornerRadius), Theme::panelFill(card));
    painter.setPen(QPen(Theme::border(), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 pixel pen is centred on its path, so the half-pixel inset puts the stroke exactly on the
    // card's outermost pixels. The radius shrinks by the same amount to keep the corners
    // concentric.
    painter.drawPath(roundedPath(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
}

OLIconTile::OLIconTile(const QString& icon, Look look, QWidget* parent)
    : QWidget(parent), icon_(icon), look_(look) {
    setFixedSize(sizeHint());
}

// Leaves half the blur on every side and the shadow's offset below. A 42 tile with blur 10 and
// offset 5 takes 52 by 57. paintEvent places the tile with the same margin, so the two must change
// together.
QSize OLIconTile::sizeHint() const {
    const int margin = look_.shadowBlur / 2;
    return {look_.size + 2 * margin, look_.size + 2 * margin + look_.shadowOffsetY};
}

void OLIconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal margin = look_.shadowBlur / 2.0;
    const QRectF tile(margin, margin, look_.size, look_.size);
    QColor shadow = Theme::accent();
    shadow.setAlphaF(static_cast<float>(look_.shadowOpacity));
    paintSoftShadow(painter, tile, look_.cornerRadius, shadow, look_.shadowBlur,
                    look_.shadowOffsetY);
    painter.fillPath(roundedPath(tile, look_.cornerRadius), Theme::accentGradient(tile));
    const QPixmap glyph =
        olIconPixmap(icon_, QColor(255, 255, 255), look_.iconSize, devicePixelRatioF());
    // Logical coordinates: the glyph carries its device pixel ratio, so its drawn size is iconSize
    // whatever the screen. A 42 tile with margin 5 has its centre at 26, which puts an 18 icon at
    // 17.
    const QPointF corner = tile.center() - QPointF(look_.iconSize / 2.0, look_.iconSize / 2.0);
    painter.drawPixmap(corner, glyph);
}

OLSectionHeader::OLSectionHeader(const QString& icon, const QString& title, const QString& subtitle,
                                 QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(13);
    row->addWidget(new OLIconTile(icon, {42, 12, 18, 0.22, 10, 5}, this), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel* titleLabel = olLabel(title, TextStyle::title2, OLForegroundLevel::primary, this);
    titleLabel->setFont(textFont(TextStyle::title2, QFont::DemiBold));
    titleLabel->setObjectName(QStringLiteral("headerTitle"));
    QLabel* subtitleLabel =
        olLabel(subtitle, TextStyle::subheadline, OLForegroundLevel::secondary, this);
    subtitleLabel->setWordWrap(true);
    // Caps the wrapped subtitle at two lines: a line spacing of 14 allows 30 pixels, and what goes
    // beyond is clipped.
    subtitleLabel->setMaximumHeight(subtitleLabel->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(titleLabel);
    column->addWidget(subtitleLabel);
    row->addLayout(column, 1);
    row->setAlignment(column, Qt::AlignVCenter);
}

// Edits a copy of the widget's palette and sets it back. No colour group is named, so the colour
// covers the disabled and inactive states too, replacing any dimming the application palette gives
// them.
void olForegroundColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* olLabel(const QString& text, TextStyle style, OLForegroundLevel level, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(textFont(style));
    olForegroundColor(label, foregroundColor(level));
    return label;
}

QLabel* olNoticeSymbol(QWidget* parent) {
    auto* symbol = new QLabel(parent);
    symbol->setPixmap(olIconPixmap(QStringLiteral("exclamationmark.triangle"),
                                   foregroundColor(OLForegroundLevel::secondary), 14,
                                   symbol->devicePixelRatioF()));
    return symbol;
}

OLPercentText::OLPercentText(QWidget* parent) : QLabel(parent) {
    setText(percentText(0));
}

// Keeps the exact fraction for value() while the label shows it rounded: 0.426 is stored as such
// and reads as 43 percent in the locale's format.
void OLPercentText::setValue(double fraction) {
    value_ = fraction;
    setText(percentText(fraction));
}

OLSelectableText::OLSelectableText(const QString& text, Style style, std::optional<int> lineLimit,
                                   QWidget* parent)
    : QLabel(parent), lineLimit_(lineLimit) {
    setFont(textFont(style == Style::captionMonospaced ? TextStyle::captionMonospaced
                                                       : TextStyle::calloutMonospaced));
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTextFormat(Qt::PlainText);
    setWordWrap(!lineLimit_ || *lineLimit_ > 1);
    // Together with the minimum width of 0, this keeps a long text from widening its layout: the
    // label takes the width it is given and refit adapts the text to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    olForegroundColor(this, foregroundColor(OLForegroundLevel::primary));
    setFullText(text);
}

void OLSelectableText::setFullText(const QString& text) {
    // The test for an empty label lets a text through while nothing is shown yet, even if it
    // equals the stored one.
    if (text_ == text && !QLabel::text().isEmpty()) {
        return;
    }
    text_ = text;
    refit();
}

// Switches the label for good to breaking at any character. The line limit has to go, because
// refit checks for a limit of one first and would go on cutting the text. The height now depends
// on the width, so the layout is told to ask again.
void OLSelectableText::setBreaksAnywhere() {
    breaksAnywhere_ = true;
    lineLimit_.reset();
    setWordWrap(false);  // the lines are broken here, not by the label
    refit();
    updateGeometry();
}

QSize OLSelectableText::minimumSizeHint() const {
    if (breaksAnywhere_) {
        return {0, heightForWidth(width())};
    }
    return {0, fontMetrics().height() * (lineLimit_ ? *lineLimit_ : 1)};
}

bool OLSelectableText::hasHeightForWidth() const {
    return breaksAnywhere_ || QLabel::hasHeightForWidth();
}

// The first line counts with the font height and each further one with the line spacing: three
// lines at height 14 and spacing 15 need 44, plus the margins.
int OLSelectableText::heightForWidth(int width) const {
    if (!breaksAnywhere_) {
        return QLabel::heightForWidth(width);
    }
    const auto lines = static_cast<int>(brokenLines(width).size());
    const QMargins margins = contentsMargins();
    return fontMetrics().height() + (lines - 1) * fontMetrics().lineSpacing() + margins.top() +
           margins.bottom();
}

// Breaks the text in two passes. The first fills each line as far as it fits, which gives the
// smallest line count; the second spreads the characters evenly over that count. If 9 of 20
// characters fit, the first pass gives 9, 9 and 2, and the second 7, 7 and 6. The even split is
// dropped when one of its lines is too wide, as can happen with characters of unequal width, or
// when the count differs.
QStringList OLSelectableText::brokenLines(int width) const {
    const QFontMetrics metrics = fontMetrics();
    const int room = std::max(1, width - contentsMargins().left() - contentsMargins().right());
    QStringList lines;
    QString line;
    for (const QChar character : text_) {
        // A line takes at least one character even where none fits, so a very narrow label still
        // gets through the text.
        if (!line.isEmpty() && metrics.horizontalAdvance(line + character) > room) {
            lines.append(line);
            line.clear();
        }
        line.append(character);
    }
    // Appended even when empty, so there is at least one line and the division below cannot be by
    // zero. An empty text gives one empty line, and the loop with its step of 0 is not entered.
    lines.append(line);
    // Lines of even length read better than a full line and a short rest.
    const qsizetype count = lines.size();
    const qsizetype even = (text_.size() + count - 1) / count;
    QStringList evenLines;
    for (qsizetype start = 0; start < text_.size(); start += even) {
        evenLines.append(text_.mid(start, even));
        if (metrics.horizontalAdvance(evenLines.back()) > room) {
            return lines;
        }
    }
    return evenLines.size() == count ? evenLines : lines;
}

// The selection is made on the displayed text, whose inserted breaks may come back as newlines or
// as Unicode separators. Removing all three forms turns "1234" over "5678" back into 12345678.
void OLSelectableText::copySelection() const {
    QString selected = selectedText();
    if (breaksAnywhere_) {
        selected.remove(QLatin1Char('\n'));
        selected.remove(QChar::ParagraphSeparator);
        selected.remove(QChar::LineSeparator);
    }
    QGuiApplication::clipboard()->setText(selected);
}

void OLSelectableText::keyPressEvent(QKeyEvent* event) {
    if (breaksAnywhere_ && event->matches(QKeySequence::Copy) && hasSelectedText()) {
        copySelection();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

// In the mode with inserted breaks this menu replaces the label's own, so that its Copy goes
// through copySelection like the keyboard shortcut does.
void OLSelectableText::contextMenuEvent(QContextMenuEvent* event) {
    if (!breaksAnywhere_) {
        QLabel::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy"), this, [this] { copySelection(); });
    copy->setEnabled(hasSelectedText());
    // Selection positions count the displayed text, breaks included, so the length comes from the
    // label and not from text_.
    menu.addAction(QStringLiteral("Select All"), this,
                   [this] { setSelection(0, static_cast<int>(QLabel::text().size())); });
    menu.exec(event->globalPos());
}

void OLSelectableText::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

// Derives the displayed text from text_ and the current width, in one of three ways: cut with an
// ellipsis, broken anywhere, or whole with wrapping left to the label. It runs again on each
// resize. Setting a text can itself cause a new layout and another resize, so the label is touched
// only when the result differs; without that check the two could keep triggering each other.
void OLSelectableText::refit() {
    if (lineLimit_ && *lineLimit_ == 1) {
        const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
        if (shown != QLabel::text()) {
            setText(shown);
        }
        // The tooltip offers the full text just while it is cut, and is cleared once it fits.
        setToolTip(shown == text_ ? QString() : text_);
    } else if (breaksAnywhere_) {
        const QString shown = brokenLines(width()).join(QLatin1Char('\n'));
        if (shown != QLabel::text()) {
            setText(shown);
            updateGeometry();
        }
    } else if (QLabel::text() != text_) {
        setText(text_);
    }
}

OLGlassSurface::OLGlassSurface(int cornerRadius, QWidget* parent)
    : QFrame(parent), cornerRadius_(cornerRadius) {}

// The field must not be null. It is held by a QPointer, so once it is destroyed the surface simply
// paints as unfocused. A later call replaces the field, and focus events from the earlier one no
// longer match.
void OLGlassSurface::showFocusOf(QWidget* field) {
    field_ = field;
    field->installEventFilter(this);
}

bool OLGlassSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // This only schedules a repaint, and the event is then passed on. By the time paintEvent
        // asks the field for its focus, the change has taken effect.
        update();
    }
    return QFrame::eventFilter(watched, event);
}

void OLGlassSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool focused = field_ && field_->hasFocus();
    painter.setPen(QPen(focused ? Theme::focusRing() : Theme::borderSoft(), 1));
    painter.setBrush(Theme::fieldFill());
    painter.drawRoundedRect(shape, cornerRadius_, cornerRadius_);
}

void paintFocusRing(QPainter& painter, const QRectF& shape, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::accent();
    fill.setAlphaF(0.1F);
    painter.setBrush(fill);
    painter.setPen(QPen(Theme::focusRing(), 1.5));
    // The inset is half the 1.5 pen width, which keeps the whole outline inside the given shape.
    painter.drawRoundedRect(shape.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter.restore();
}

// Advances 30 degrees every 50 ms, so a full turn takes 12 steps or 600 ms. The timer is started
// by showEvent and stopped by hideEvent, so a hidden spinner causes no wakeups and later resumes
// at the angle it had.
OLSpinner::OLSpinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(16, 16);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void OLSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(foregroundColor(OLForegroundLevel::secondary), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated start makes it turn
    // clockwise, and the 270 degree span leaves a quarter open.
    painter.drawArc(QRectF(2, 2, 12, 12), -angle_ * 16, 270 * 16);
}

void OLSpinner::showEvent(QShowEvent*) {
    timer_->start();
}
void OLSpinner::hideEvent(QHideEvent*) {
    timer_->stop();
}

QPushButton* olButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    // Inside a dialog, push buttons are auto-default unless told otherwise, and Enter would then
    // press one that merely has the focus.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QPushButton* olCancelButton(const QString& title, QWidget* parent) {
    QPushButton* button = olButton(title, parent);
    button->setProperty("olCancel", true);
    return button;
}

// Style sheet selectors on properties are evaluated when the widget is polished, so call this
// before the button is first shown; a later change needs the style to be applied again.
void olProminentButton(QPushButton* button, bool large) {
    button->setProperty("olProminent", true);
    button->setProperty("olLarge", large);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
}

QToolButton* olIconButton(const QString& icon, const QString& helpText, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(olIcon(icon, foregroundColor(OLForegroundLevel::secondary)));
    button->setIconSize({14, 14});
    button->setToolTip(helpText);
    // The button has no text, so assistive technology gets its name from the help text.
    button->setAccessibleName(helpText);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setProperty("olBorderless", true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Adds just the feedback; putting something on the clipboard is left to the caller. The button's
// own icon is captured once, before any click, so a click during the feedback cannot mistake the
// check mark for it. Clicks at 0 and 1000 ms restore the icon at 2500 ms. The timer is a child of
// the button and both connections use it as context, so nothing fires after its destruction.
QToolButton* olCopyButton(const QString& helpText, QWidget* parent) {
    QToolButton* button = olIconButton(QStringLiteral("doc.on.doc"), helpText, parent);
    const QIcon icon = button->icon();
    const QIcon copied = olIcon(QStringLiteral("checkmark.circle.fill"), Theme::green());
    auto* restore = new QTimer(button);
    restore->setSingleShot(true);
    restore->setInterval(copiedFeedbackMilliseconds);
    QObject::connect(restore, &QTimer::timeout, button, [button, icon, helpText] {
        button->setIcon(icon);
        button->setToolTip(helpText);
    });
    QObject::connect(button, &QToolButton::clicked, button, [button, copied, restore] {
        button->setIcon(copied);
        button->setToolTip(copiedText);
        olShowCopied(button, button->rect());
        restore->start();  // a second click starts the moment over
    });
    return button;
}

void olShowCopied(const QWidget* widget, const QRect& area) {
    const auto* scrollArea = qobject_cast<const QAbstractScrollArea*>(widget);
    QWidget* surface = scrollArea ? scrollArea->viewport() : const_cast<QWidget*>(widget);
    // Passing the area makes Qt hide the tip early when the mouse leaves it, and the duration
    // limits it otherwise.
    QToolTip::showText(surface->mapToGlobal(area.bottomLeft()), copiedText, surface, area,
                       copiedFeedbackMilliseconds);
}

}  // namespace orlinde
