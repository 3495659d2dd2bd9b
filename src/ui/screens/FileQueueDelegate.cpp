/*
 * Draws the queue's rows and answers clicks and tooltips on them without child widgets. layoutRow
 * works out the rectangles of a row's parts, and paint, editorEvent and helpEvent each call it
 * afresh with option.rect, so what is drawn is what can be hit. rowHeight, which sizeHint hands to
 * the view, adds up the same constants as layoutRow and has to change together with it.
 */
#include "FileQueueDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "FileQueueModel.h"
#include "FilesModel.h"
#include "Icons.h"
#include "Kit.h"
#include "Theme.h"

namespace orlinde {
namespace {

// rowHeight and layoutRow both build on these sizes. A row without digests is 5 + 20 + 5 = 30
// pixels high; two digests add 4 + 2 * 16 + 3 = 39 and make it 69.
constexpr int rowPadding = 5;  // above and below
constexpr int sideInset = 10;  // left and right, inside the list box
constexpr int headLineHeight = 20;
constexpr int partSpacing = 4;  // between the name line and the digest lines
constexpr int digestLineHeight = 16;
constexpr int lineSpacing = 3;
constexpr int headSpacing = 12;  // between the parts of the name line
// The least of a name the statistics leave beside them; below it they are left out.
constexpr int readableNameWidth = 120;
constexpr int resultIndent = 24;
constexpr int algorithmWidth = 64;
constexpr int buttonSize = 16;
constexpr int progressWidth = 90;
constexpr int checkmarkSize = 14;
constexpr int minimumRowWidth = 320;

QString algorithmName(HashAlgorithm algorithm) {
    const std::string_view name = algorithm.rawValue();
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// layoutRow measures this text, and paint and the tooltip show it; built in one place, it fits the
// width reserved for it.
QString statisticsText(const FileResult& result) {
    const QString separator = QStringLiteral("  •  ");
    return byteCountText(result.fileSize) + separator + compactDuration(result.duration) +
           separator + measuredThroughput(result.fileSize, result.duration);
}

// The baseline of a text of `metrics` centred in `line`. Smaller texts on the name line are
// drawn on the name's baseline, so that they read along with it.
int baselineIn(const QRect& line, const QFontMetrics& metrics) {
    return line.top() + (line.height() - metrics.height()) / 2 + metrics.ascent();
}

// Draws the file name, after the folder part that tells it from files of the same name in
// the secondary level. What does not fit is cut in the folder part first, so that the name
// stays whole while it takes at most half the room.
void paintName(QPainter& painter, const QRect& room, const QString& folder, const QString& name) {
    const QFontMetrics metrics = painter.fontMetrics();
    const int nameWidth = metrics.horizontalAdvance(name);
    const int folderWidth = folder.isEmpty() ? 0 : metrics.horizontalAdvance(folder);
    const QColor primary = foregroundColor(OLForegroundLevel::primary);
    // In a room of 150 pixels, a folder of 100 and a name of 80 do not fit and the name exceeds
    // half, 75, so both are elided as one text in the primary color. With a name of 60 the code
    // below runs instead: the name stays whole and the folder is cut to 90.
    if (folder.isEmpty() ||
        (folderWidth + nameWidth > room.width() && nameWidth > room.width() / 2)) {
        const QString text = metrics.elidedText(folder + name, Qt::ElideMiddle, room.width());
        painter.setPen(primary);
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    // The width passed is not negative here: either both parts fit, or the name takes at most half
    // the room.
    const QString shownFolder =
        metrics.elidedText(folder, Qt::ElideMiddle, room.width() - nameWidth);
    const int shownWidth = metrics.horizontalAdvance(shownFolder);
    painter.setPen(foregroundColor(OLForegroundLevel::secondary));
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, shownFolder);
    painter.setPen(primary);
    painter.drawText(room.adjusted(shownWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
}

}  // namespace

// layoutRow measures the name, state and statistics with the same font objects that paint draws
// them with, so the reserved widths match the texts.
FileQueueDelegate::FileQueueDelegate(FilesModel& model, QObject* parent)
    : QStyledItemDelegate(parent),
      model_(model),
      nameFont_(textFont(TextStyle::body, QFont::Medium)),
      stateFont_(textFont(TextStyle::callout)),
      algorithmFont_(textFont(TextStyle::captionMonospaced)),
      digestFont_(textFont(TextStyle::captionMonospaced)),
      statisticsFont_(textFont(TextStyle::caption2)) {}

// Governs the remove button alone: paint dims it and editorEvent ignores its click while one of
// these jobs is going on. The copy buttons do not ask.
bool FileQueueDelegate::buttonsEnabled() const {
    return !model_.isProcessing() && !model_.isExporting() && !model_.isScanningFolders();
}

namespace {

// The job and result of the row, from the list model that holds it.
struct Row {
    const FileJob* job = nullptr;
    const FileResult* result = nullptr;
};

// Both pointers are null for an index of another model, such as a proxy placed over the queue. job
// points into the list of the Files model, so it must not be kept past a change to that list.
Row rowAt(const QModelIndex& index) {
    const auto* queue = qobject_cast<const FileQueueModel*>(index.model());
    if (!queue) {
        return {};
    }
    return {queue->jobAt(index), queue->resultAt(index)};
}

}  // namespace

int FileQueueDelegate::rowHeight(const FileResult* result) const {
    int height = rowPadding + headLineHeight + rowPadding;
    const int lines = result ? static_cast<int>(result->hashes.size()) : 0;
    if (lines > 0) {
        // There is one gap fewer than there are lines. Without the test above, zero lines would
        // subtract a gap.
        height += partSpacing + lines * digestLineHeight + (lines - 1) * lineSpacing;
    }
    return height;
}

// In a rectangle at 0, 0 of width 320, left is 10 and right is 309, because QRect::right() is the
// last pixel and not one past it. The icon covers x 10 to 25, the name starts at 33 and the remove
// button at 294, so stateEnd is 284 and room is 284 - 33 = 251.
FileQueueDelegate::RowLayout FileQueueDelegate::layoutRow(const QRect& rect,
                                                          const QModelIndex& index) const {
    const auto [job, result] = rowAt(index);
    RowLayout layout;
    const int left = rect.left() + sideInset;
    const int right = rect.right() - sideInset;
    const int top = rect.top() + rowPadding;
    layout.icon = QRect(left, top + 2, buttonSize, buttonSize);
    layout.remove = QRect(right - buttonSize + 1, top + 2, buttonSize, buttonSize);
    if (!job) {
        return layout;
    }

    // The name line, from the right: the state, the statistics, and the name in what is left.
    const int nameLeft = layout.icon.right() + 8;
    const int stateEnd = layout.remove.left() - 10;  // one past the state's last pixel
    const int room = std::max(0, stateEnd - nameLeft);
    const int nameWidth = QFontMetrics(nameFont_).horizontalAdvance(
        index.data(FileQueueModel::folderHintRole).toString() + displayFileName(job->path));
    const QFontMetrics stateMetrics(stateFont_);
    const QString stateText = FileQueueModel::stateText(job->state);
    int stateWidth = 0;
    switch (job->state.kind) {
        case FileJob::State::Kind::queued:
            stateWidth = stateMetrics.horizontalAdvance(stateText);
            break;
        case FileJob::State::Kind::hashing:
            // A fixed width, so that the name does not shift while the progress grows.
            stateWidth = progressWidth;
            break;
        case FileJob::State::Kind::complete:
            stateWidth = checkmarkSize + 4 + stateMetrics.horizontalAdvance(stateText);
            break;
        // With room 251 and a message of 300 pixels, a name of 100 leaves it 251 - 12 - 100 = 139;
        // a name of 200 would leave 39, so the message gets half, 119.
        case FileJob::State::Kind::failed:
            // The message takes what the name leaves, but at least half of a line too short
            // for both; it is elided then, and whole in the tooltip.
            stateWidth =
                std::min(stateMetrics.horizontalAdvance(stateText),
                         std::max(room - headSpacing - nameWidth, (room - headSpacing) / 2));
            break;
    }
    stateWidth = std::clamp(stateWidth, 0, room);
    layout.state = QRect(stateEnd - stateWidth, top, stateWidth, headLineHeight);
    int nameEnd = layout.state.left() - headSpacing;
    if (result) {
        const int statisticsWidth =
            QFontMetrics(statisticsFont_).horizontalAdvance(statisticsText(*result));
        const int statisticsLeft = layout.state.left() - headSpacing - statisticsWidth;
        // The name needs 120 pixels, or its own width if that is less: beside a name of 50 the
        // statistics stay when 50 pixels remain, beside one of 300 when 120 do. Otherwise the
        // rectangle stays null, which paint and helpEvent test, and the name takes the space.
        if (statisticsLeft - headSpacing - nameLeft >= std::min(nameWidth, readableNameWidth)) {
            layout.statistics = QRect(statisticsLeft, top, statisticsWidth, headLineHeight);
            nameEnd = statisticsLeft - headSpacing;
        }
    }
    layout.name = QRect(nameLeft, top, std::max(0, nameEnd - nameLeft), headLineHeight);
    if (!result) {
        return layout;
    }

    // In a row that starts at y 0, the first digest line lies at 5 + 20 + 4 = 29 and the second at
    // 48 to 63; the bottom padding of 5 completes the 69 pixels of rowHeight.
    int y = top + headLineHeight + partSpacing;
    const int indent = left + resultIndent;
    // The order comes from allCases, not from how the hashes are stored. rowHeight counts
    // hashes.size(), so an entry outside allCases would add height there but no line here.
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        if (!result->hashes.contains(algorithm)) {
            continue;
        }
        RowLayout::DigestLine line{algorithm,
                                   QRect(indent, y, algorithmWidth, digestLineHeight),
                                   {},
                                   QRect(right - buttonSize + 1, y, buttonSize, buttonSize)};
        // Ends 8 pixels before the copy button: in a row 320 wide that leaves 294 - 8 - 34 - 64 =
        // 188. A narrower row must not give a negative width.
        line.digest =
            QRect(indent + algorithmWidth, y,
                  std::max(0, line.copy.left() - 8 - indent - algorithmWidth), digestLineHeight);
        layout.digests.push_back(line);
        y += digestLineHeight + lineSpacing;
    }
    return layout;
}

QSize FileQueueDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const FileResult* result = rowAt(index).result;
    // The list gives every row its whole width; asking for more than the least a row needs
    // would make it scroll sideways when it is narrow or not yet laid out.
    return {minimumRowWidth, rowHeight(result)};
}

void FileQueueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const auto [job, result] = rowAt(index);
    if (!job) {
        return;
    }
    const RowLayout layout = layoutRow(option.rect, index);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The painter is shared with the view and the other rows, so the font, pen, brush and render
    // hint set below are undone by restore. A return added between the two would skip that.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_HasFocus) {
        paintFocusRing(*painter, QRectF(option.rect).adjusted(4, 1, -4, -1), 8);
    }

    painter->drawPixmap(layout.icon.topLeft(),
                        olIconPixmap(QStringLiteral("doc"), Theme::accent(), buttonSize, ratio));
    painter->setFont(nameFont_);
    const QString name = displayFileName(job->path);
    const QString folder = index.data(FileQueueModel::folderHintRole).toString();
    paintName(*painter, layout.name, folder, name);
    // Has to be taken before the font changes, since it reads the metrics of the name's font,
    // which paintName leaves set.
    const int nameBaseline = baselineIn(layout.name, painter->fontMetrics());
    if (result && !layout.statistics.isNull()) {
        painter->setFont(statisticsFont_);
        painter->setPen(foregroundColor(OLForegroundLevel::tertiary));
        painter->drawText(QPoint(layout.statistics.left(), nameBaseline), statisticsText(*result));
    }

    painter->setFont(stateFont_);
    switch (job->state.kind) {
        case FileJob::State::Kind::queued:
            painter->setPen(foregroundColor(OLForegroundLevel::secondary));
            painter->drawText(layout.state, Qt::AlignRight | Qt::AlignVCenter,
                              FileQueueModel::stateText(job->state));
            break;
        case FileJob::State::Kind::hashing: {
            const QRectF track(layout.state.left(), layout.state.center().y() - 2.5, progressWidth,
                               5);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor::fromRgbF(1, 1, 1, 0.12F));
            painter->drawRoundedRect(track, 2.5, 2.5);
            const double fraction = std::clamp(job->state.progress, 0.0, 1.0);
            if (fraction > 0) {
                QRectF bar = track;
                // At 0.01 the bar would be 0.9 pixels wide, less than its two rounded ends of 2.5
                // need, so it is raised to 5; at 0.5 it is 45.
                bar.setWidth(std::max(5.0, track.width() * fraction));
                painter->setBrush(Theme::accent());
                painter->drawRoundedRect(bar, 2.5, 2.5);
            }
            break;
        }
        case FileJob::State::Kind::complete: {
            painter->setPen(Theme::green());
            painter->drawText(layout.state, Qt::AlignRight | Qt::AlignVCenter,
                              FileQueueModel::stateText(job->state));
            // In a line from y 5 to 24 the center is 14, so the 14 pixel icon starts at 8 and
            // leaves 3 pixels above and below.
            const QPoint iconAt(layout.state.left(), layout.state.center().y() - 6);
            painter->drawPixmap(iconAt, olIconPixmap(QStringLiteral("checkmark.circle.fill"),
                                                     Theme::green(), checkmarkSize, ratio));
            break;
        }
        case FileJob::State::Kind::failed: {
            painter->setPen(Theme::red());
            painter->drawText(
                layout.state, Qt::AlignRight | Qt::AlignVCenter,
                painter->fontMetrics().elidedText(FileQueueModel::stateText(job->state),
                                                  Qt::ElideRight, layout.state.width()));
            break;
        }
    }

    const QColor buttonColor = foregroundColor(OLForegroundLevel::secondary);
    QColor removeColor = buttonColor;
    if (!buttonsEnabled()) {
        removeColor.setAlphaF(0.2F);
    }
    painter->drawPixmap(layout.remove.adjusted(2, 2, -2, -2).topLeft(),
                        olIconPixmap(QStringLiteral("xmark"), removeColor, buttonSize - 4, ratio));

    if (result) {
        for (const RowLayout::DigestLine& line : layout.digests) {
            painter->setFont(algorithmFont_);
            painter->setPen(foregroundColor(OLForegroundLevel::secondary));
            painter->drawText(line.name, Qt::AlignLeft | Qt::AlignVCenter,
                              algorithmName(line.algorithm));
            painter->setFont(digestFont_);
            painter->setPen(foregroundColor(OLForegroundLevel::primary));
            const QString digestText = result->hashes.hexText(line.algorithm);
            painter->drawText(
                line.digest, Qt::AlignLeft | Qt::AlignVCenter,
                painter->fontMetrics().elidedText(digestText, Qt::ElideRight, line.digest.width()));
            painter->drawPixmap(
                line.copy.adjusted(1, 1, -1, -1).topLeft(),
                olIconPixmap(QStringLiteral("doc.on.doc"), buttonColor, buttonSize - 2, ratio));
        }
    }
    painter->restore();
}

// Returns true for a release that one of the row's buttons has used, and false for the rest, which
// is then left to the view.
bool FileQueueDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const auto [job, result] = rowAt(index);
    if (!job) {
        return false;
    }
    // Copied out first, because removeJob changes the list that job points into. Nothing after
    // that call may use job or result.
    const QUuid id = job->id;
    const RowLayout layout = layoutRow(option.rect, index);
    const QPoint at = mouse->position().toPoint();
    if (layout.remove.contains(at)) {
        if (buttonsEnabled()) {
            model_.removeJob(id);
        }
        return true;
    }
    // digests is empty without a result, so result is not null inside this loop. Copying does not
    // depend on buttonsEnabled and stays available while the queue is busy.
    for (const RowLayout::DigestLine& line : layout.digests) {
        if (line.copy.contains(at)) {
            model_.copyText(result->hashes.hexText(line.algorithm));
            olShowCopied(option.widget, line.copy);
            return true;
        }
    }
    return false;
}

bool FileQueueDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto [job, result] = rowAt(index);
    if (event->type() != QEvent::ToolTip || !job) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const RowLayout layout = layoutRow(option.rect, index);
    QString tip;
    if (layout.remove.contains(event->pos())) {
        tip = QStringLiteral("Remove");
    }
    for (const RowLayout::DigestLine& line : layout.digests) {
        if (line.copy.contains(event->pos())) {
            tip = QStringLiteral("Copy ") + algorithmName(line.algorithm);
        }
    }
    // Tested against the same rectangle that paint elides the message into. An empty message
    // leaves tip empty, so the path below is shown instead.
    if (job->state.kind == FileJob::State::Kind::failed && layout.state.contains(event->pos())) {
        tip = job->state.message;
    }
    if (tip.isEmpty()) {
        tip = displayPath(job->path);
        // Statistics left out of a narrow row are not lost.
        if (result && layout.statistics.isNull()) {
            tip += QLatin1Char('\n') + statisticsText(*result);
        }
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), tip, view);
    }
    return true;
}

}  // namespace orlinde
