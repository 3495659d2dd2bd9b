/*
 * Turns dragged data into local paths and draws the target that receives them. droppedLocations
 * splits the data into lines, parseDroppedURI reads those that are neither blank nor comments, and
 * filteredFilePaths keeps the local ones; the handlers run this chain when a drag enters and again
 * when it is dropped. isTargeted_ links the handlers: entering sets it, moving relies on it,
 * leaving, dropping or disabling clears it, and paintEvent picks the outline from it. One set of
 * widgets serves both forms, and arrange lays it out for either.
 */
#include "DropZone.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "Kit.h"

namespace orlinde {

DroppedLocation parseDroppedURI(QByteArrayView uri) {
    DroppedLocation location;
    QByteArrayView rest = uri.trimmed();
    const qsizetype colon = rest.indexOf(':');
    // Covers both a missing colon (-1) and an empty scheme (0).
    if (colon <= 0) {
        return location;
    }
    if (rest.first(colon).toByteArray().toLower() != "file") {
        return location;
    }
    rest = rest.sliced(colon + 1);
    // A query or a fragment is not part of the path; literal '?' and '#' in names arrive
    // percent-encoded.
    const qsizetype end = [&] {
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest[i] == '?' || rest[i] == '#') {
                return i;
            }
        }
        return rest.size();
    }();
    rest = rest.first(end);
    // Without "//" there is no host to check, so "file:/tmp/a" passes as well, while "file:tmp/a"
    // fails the test for a leading "/" below.
    if (rest.startsWith("//")) {
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf('/');
        const QByteArrayView host = slash < 0 ? rest : rest.first(slash);
        if (!host.isEmpty() && host.toByteArray().toLower() != "localhost") {
            return location;
        }
        rest = slash < 0 ? QByteArrayView() : rest.sliced(slash);
    }
    if (!rest.startsWith('/')) {
        return location;
    }
    // Decoding comes after the cuts above, so that an escaped "%23" or "%3F" becomes part of the
    // name instead of ending the path.
    const QByteArray bytes = QByteArray::fromPercentEncoding(rest.toByteArray());
    location.isFile = true;
    location.hasDirectoryPath = bytes.endsWith('/');
    location.path = std::filesystem::path(
        std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return location;
}

std::vector<std::filesystem::path> filteredFilePaths(
    const std::vector<DroppedLocation>& locations) {
    std::vector<std::filesystem::path> files;
    for (const DroppedLocation& location : locations) {
        if (!location.isFile) {
            continue;
        }
        std::string bytes = location.path.native();
        // Stops at one character, so "/tmp/a//" becomes "/tmp/a" but "/" stays.
        while (bytes.size() > 1 && bytes.back() == '/') {
            bytes.pop_back();
        }
        files.emplace_back(std::move(bytes));
    }
    return files;
}

std::vector<DroppedLocation> droppedLocations(const QMimeData& data) {
    const QString uriList = QStringLiteral("text/uri-list");
    QByteArray source;
    // Plain text is read only when the list format is absent; a list that is present but empty
    // gives no locations.
    if (data.hasFormat(uriList)) {
        source = data.data(uriList);
    } else if (data.hasText()) {
        source = data.text().toUtf8();
    }
    std::vector<DroppedLocation> locations;
    for (const QByteArray& entry : source.split('\n')) {
        // Trimming also removes the "\r" that is left where lines end in CRLF.
        const QByteArray line = entry.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        locations.push_back(parseDroppedURI(line));
    }
    return locations;
}

// Adds the items in a fixed order: icon 0, title 1, subtitle 2, stretch 3, buttons 4. arrange
// addresses the stretch by that index, so an item added before it shifts the number there. The
// callbacks are tested at each click, so they may be set after construction or left empty.
DropZone::DropZone(const QString& title, const QString& subtitle, const QString& actionTitle,
                   QWidget* parent, const QString& secondaryActionTitle)
    : OLGlassCard(0, parent), button_(olButton(actionTitle, this)) {
    setAcceptDrops(true);
    column_ = new QWidget(this);
    layout_ = new QBoxLayout(QBoxLayout::TopToBottom, column_);
    tile_ = new OLIconTile(QStringLiteral("arrow.down.doc"), {58, 16, 25, 0.24, 12, 6}, column_);
    layout_->addWidget(tile_);
    title_ = olLabel(title, TextStyle::headline, OLForegroundLevel::primary, column_);
    layout_->addWidget(title_);
    subtitle_ = olLabel(subtitle, TextStyle::subheadline, OLForegroundLevel::secondary, column_);
    subtitle_->setAlignment(Qt::AlignHCenter);
    subtitle_->setMaximumWidth(560);
    layout_->addWidget(subtitle_);
    // Pushes the buttons to the trailing edge in the slim form; empty in the tall one.
    layout_->addStretch(0);
    olProminentButton(button_, true);
    // The button was made before column_ existed, so it moves from the card to the column here.
    button_->setParent(column_);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(10);
    buttons_->addWidget(button_);
    if (!secondaryActionTitle.isEmpty()) {
        secondaryButton_ = olButton(secondaryActionTitle, column_);
        secondaryButton_->setProperty("olLarge", true);
        buttons_->addWidget(secondaryButton_);
        connect(secondaryButton_, &QPushButton::clicked, this, [this] {
            if (onChooseSecondary) {
                onChooseSecondary();
            }
        });
    }
    layout_->addLayout(buttons_);
    contentLayout()->addWidget(column_);
    // Has to follow the building of the layout, since it uses the icon, the labels and the button
    // row.
    arrange();

    connect(button_, &QPushButton::clicked, this, [this] {
        if (onChoose) {
            onChoose();
        }
    });
}

void DropZone::setSlim(bool slim) {
    if (isSlim_ != slim) {
        isSlim_ = slim;
        arrange();
    }
}

void DropZone::arrange() {
    // Tall: icon, title, subtitle and buttons in a centred column. Slim: one line with the
    // title at the leading edge and the buttons at the trailing one, so that a full queue has
    // the room; still a target for drops.
    tile_->setVisible(!isSlim_);
    subtitle_->setVisible(!isSlim_);
    layout_->setDirection(isSlim_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout_->setSpacing(isSlim_ ? 12 : 11);
    // Each branch sets again what the other one changed, because the same layout is switched back
    // and forth. The icon and the subtitle are hidden in the slim form, so their alignment matters
    // only in the tall one.
    if (isSlim_) {
        layout_->setContentsMargins(18, 7, 10, 7);
        layout_->setAlignment(Qt::Alignment());
        layout_->setAlignment(title_, Qt::AlignLeft | Qt::AlignVCenter);
        layout_->setAlignment(buttons_, Qt::AlignRight | Qt::AlignVCenter);
        layout_->setStretch(3, 1);
    } else {
        layout_->setContentsMargins(24, 18, 24, 18);
        layout_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        // The column's content is taller than the least 164 the tall form asks for; a fixed
        // minimum would only hide what the content needs from the layout.
        layout_->setAlignment(tile_, Qt::AlignHCenter);
        layout_->setAlignment(title_, Qt::AlignHCenter);
        layout_->setAlignment(subtitle_, Qt::AlignHCenter);
        layout_->setAlignment(buttons_, Qt::AlignHCenter);
        layout_->setStretch(3, 0);
    }
    // Places the text within the label; the alignments above place the label within the layout.
    title_->setAlignment(isSlim_ ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignHCenter);
}

void DropZone::paintEvent(QPaintEvent* event) {
    OLGlassCard::paintEvent(event);
    // The outline over the card: dashed in the accent colour while a drag hovers.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card =
        QRectF(rect()).adjusted(OLGlassCard::shadowMargins[0], OLGlassCard::shadowMargins[1],
                                -OLGlassCard::shadowMargins[2], -OLGlassCard::shadowMargins[3]);
    QPen pen;
    // The inset is half the pen width, which keeps the whole stroke inside the card: 0.5 for the
    // 1-wide pen, 1 for the 2-wide one. The corner radius shrinks by the same amount, so the
    // curves stay parallel.
    qreal inset = 0.5;
    if (isTargeted_) {
        pen = QPen(Theme::accent(), 2);
        // With the pen 2 wide, this gives dashes of 7 and gaps of 5.
        pen.setDashPattern({7.0 / 2, 5.0 / 2});  // in units of the pen width
        inset = 1;
    } else {
        pen = QPen(QColor::fromRgbF(1, 1, 1, 0.14F), 1);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset),
                            OLGlassCard::cornerRadius - inset, OLGlassCard::cornerRadius - inset);
}

void DropZone::changeEvent(QEvent* event) {
    OLGlassCard::changeEvent(event);
    // Disabling the zone under a hovering drag ends the highlight; enabling it again does not
    // restore it until a drag enters anew.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        setTargeted(false);
    }
}

void DropZone::setTargeted(bool targeted) {
    if (isTargeted_ != targeted) {
        isTargeted_ = targeted;
        update();
    }
}

void DropZone::dragEnterEvent(QDragEnterEvent* event) {
    // One local path among the locations is enough to accept the drag; web links beside it are
    // left out later.
    if (isEnabled() && event->mimeData() &&
        !filteredFilePaths(droppedLocations(*event->mimeData())).empty()) {
        event->acceptProposedAction();
        setTargeted(true);
    } else {
        event->ignore();
    }
}

void DropZone::dragMoveEvent(QDragMoveEvent* event) {
    // isTargeted_ holds the verdict reached on entering, so the data is not parsed again for each
    // move.
    if (isEnabled() && isTargeted_) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void DropZone::dragLeaveEvent(QDragLeaveEvent*) {
    setTargeted(false);
}

void DropZone::dropEvent(QDropEvent* event) {
    // Comes first so that the highlight ends on the refusing paths too.
    setTargeted(false);
    if (!isEnabled() || !event->mimeData()) {
        event->ignore();
        return;
    }
    // Nothing is kept from the entering event, so the paths are read afresh from the data of the
    // drop itself.
    const std::vector<std::filesystem::path> files =
        filteredFilePaths(droppedLocations(*event->mimeData()));
    if (files.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (onDropPaths) {
        onDropPaths(files);
    }
}

}  // namespace orlinde
