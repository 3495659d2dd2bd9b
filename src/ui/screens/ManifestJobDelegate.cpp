/*
 * Draws a job row from an index, which may belong to a proxy, by looking up its entry and state at
 * the moment of painting. The text at the right edge is built first, because layoutRow needs its
 * width to know how much room the path gets; the symbol, algorithm, path and line text then go
 * into the rectangles it returns. The fonts are made once and shared between measuring and
 * painting. The spinner angle is common to all rows, and advancing it repaints nothing, so the
 * owner of the view must ask for the update.
 */
#include "ManifestJobDelegate.h"

#include <QPainter>

#include "DisplayText.h"
#include "Icons.h"
#include "Kit.h"
#include "ManifestJobModel.h"
#include "Theme.h"

namespace orlinde {
namespace {

constexpr int sideInset = 10;
constexpr int spacing = 10;
constexpr int statusWidth = 18;
constexpr int symbolSize = 14;
constexpr int algorithmWidth = 64;

}  // namespace

ManifestJobDelegate::ManifestJobDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      algorithmFont_(textFont(TextStyle::captionMonospaced)),
      pathFont_(textFont(TextStyle::body)),
      lineFont_(textFont(TextStyle::caption2)) {}

// An empty icon name is the signal to paint to draw the arc instead of a pixmap, so a new state
// with a symbol must name an icon here. The return after the switch covers a value outside the
// enumeration.
ManifestJobDelegate::StatusSymbol ManifestJobDelegate::manifestStatus(const ListEntryState& state) {
    switch (state.kind) {
        case ListEntryState::Kind::queued:
            return {QStringLiteral("circle"), foregroundColor(OLForegroundLevel::tertiary)};
        case ListEntryState::Kind::verifying:
            return {QString(), foregroundColor(OLForegroundLevel::secondary)};
        case ListEntryState::Kind::match:
            return {QStringLiteral("checkmark.circle.fill"), Theme::green()};
        case ListEntryState::Kind::mismatch:
            return {QStringLiteral("xmark.circle.fill"), Theme::red()};
        case ListEntryState::Kind::failed:
            // A file that is not there is no fault of the file: shown quietly.
            if (state.missing) {
                return {QStringLiteral("questionmark.diamond.fill"),
                        foregroundColor(OLForegroundLevel::secondary)};
            }
            return {QStringLiteral("exclamationmark.triangle.fill"), Theme::orange()};
    }
    return {};
}

// Works inwards from both edges and gives the path what is left. For a rect of 600 by 26 at the
// origin and a text 40 wide, the status covers x 10 to 27, the algorithm 38 to 101, the line text
// 550 to 589 and the path 112 to 539. QRect::right() is the last pixel inside, hence the + 1
// corrections.
ManifestJobDelegate::RowLayout ManifestJobDelegate::layoutRow(const QRect& rect,
                                                              const QString& lineText) const {
    RowLayout layout;
    const int left = rect.left() + sideInset;
    const int right = rect.right() - sideInset;
    const int top = rect.top() + 3;
    const int height = rect.height() - 6;
    layout.status = QRect(left, top, statusWidth, height);
    layout.algorithm = QRect(layout.status.right() + 1 + spacing, top, algorithmWidth, height);
    const int lineWidth = QFontMetrics(lineFont_).horizontalAdvance(lineText);
    layout.lineNumber = QRect(right - lineWidth + 1, top, lineWidth, height);
    const int pathLeft = layout.algorithm.right() + 1 + spacing;
    // In a row too narrow for the fixed columns the difference turns negative; the path then gets
    // width 0.
    layout.path =
        QRect(pathLeft, top, std::max(0, layout.lineNumber.left() - spacing - pathLeft), height);
    return layout;
}

// Before the view has given the option a rectangle its width is 0, and 600 serves instead.
QSize ManifestJobDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width() > 0 ? option.rect.width() : 600, rowHeight};
}

void ManifestJobDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const std::optional<ManifestJobModel::Row> row = ManifestJobModel::rowAt(index);
    if (!row) {
        return;
    }
    const ChecksumListEntry entry = row->entry();
    const ListEntryState state = row->state();
    QString lineText = QStringLiteral("line ") + QString::number(entry.lineNumber);
    if (state.kind == ListEntryState::Kind::failed && state.missing) {
        lineText.prepend(QStringLiteral("Not present · "));
    }
    // The string measured here must be the one drawn at the end, prefix included, or the right
    // column would be cut or overlap the path.
    const RowLayout layout = layoutRow(option.rect, lineText);
    // Icons are rendered for the pixel density of the target, so they stay sharp on a scaled
    // display.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_HasFocus) {
        paintFocusRing(*painter, QRectF(option.rect).adjusted(4, 1, -4, -1), 6);
    }

    const StatusSymbol symbol = manifestStatus(state);
    const QRectF symbolRect(layout.status.center().x() - symbolSize / 2.0 + 0.5,
                            layout.status.center().y() - symbolSize / 2.0 + 0.5, symbolSize,
                            symbolSize);
    if (symbol.icon.isEmpty()) {
        QPen pen(symbol.color, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the minus sign
        // turns the spinner clockwise: an angle of 30 starts at -480. The span is three quarters
        // of a circle, and the inset keeps the pen's width inside the symbol's square.
        painter->drawArc(symbolRect.adjusted(2, 2, -2, -2), -spinnerAngle_ * 16, 270 * 16);
    } else {
        painter->drawPixmap(symbolRect.topLeft(),
                            olIconPixmap(symbol.icon, symbol.color, symbolSize, ratio));
    }

    painter->setFont(algorithmFont_);
    painter->setPen(foregroundColor(OLForegroundLevel::secondary));
    const std::string_view name = entry.algorithm.rawValue();
    const QString algorithm = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    painter->drawText(
        layout.algorithm, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(algorithm, Qt::ElideRight, layout.algorithm.width()));

    painter->setFont(pathFont_);
    painter->setPen(foregroundColor(OLForegroundLevel::primary));
    painter->drawText(layout.path, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(orlinde::displayText(entry.relativePath),
                                                        Qt::ElideMiddle, layout.path.width()));

    painter->setFont(lineFont_);
    painter->setPen(foregroundColor(OLForegroundLevel::secondary));
    painter->drawText(layout.lineNumber, Qt::AlignRight | Qt::AlignVCenter, lineText);
    painter->restore();
}

}  // namespace orlinde
