/*
 * Lays items out in lines that wrap at the available width. One walk, arrange, serves both
 * heightForWidth, which only measures, and setGeometry, which also places, so the height asked for
 * and the lines drawn follow the same rules.
 */
#include "FlowLayout.h"

#include <algorithm>

#include <QWidget>

namespace orlinde {

OLFlowLayout::OLFlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

OLFlowLayout::~OLFlowLayout() {
    // The layout owns the items still in its list. takeAt removes an item without deleting it,
    // which passes it to the caller.
    for (QLayoutItem* item : items_) {
        delete item;
    }
}

void OLFlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

int OLFlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* OLFlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* OLFlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

Qt::Orientations OLFlowLayout::expandingDirections() const {
    return {};
}

bool OLFlowLayout::hasHeightForWidth() const {
    return true;
}

int OLFlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize OLFlowLayout::minimumSize() const {
    // As narrow as the widest item; the height then follows from heightForWidth.
    QSize size;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize OLFlowLayout::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        // Spacing goes only between items: widths of 40 and 30 with a spacing of 10 make 80.
        width += (width > 0 ? horizontalSpacing_ : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void OLFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int OLFlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : items_) {
        // Hidden widgets count as empty and take up neither room nor spacing.
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        // With a width of 100 and a spacing of 10, a 40 wide item after a 60 wide one would span
        // 70 to 110, so it wraps. The first test keeps an item wider than the area on its line,
        // where wrapping would only add an empty one.
        if (x > area.x() && x + size.width() > area.x() + area.width()) {
            x = area.x();
            y += lineHeight + verticalSpacing_;
            lineHeight = 0;
        }
        if (place) {
            item->setGeometry(QRect(QPoint(x, y), size));
        }
        x += size.width() + horizontalSpacing_;
        lineHeight = std::max(lineHeight, size.height());
    }
    const QMargins margins = contentsMargins();
    return y + lineHeight - area.y() + margins.top() + margins.bottom();
}

}  // namespace orlinde
