/*
 * Walks a tree of shown widgets and describes, as text, each placement that looks wrong. For one
 * parent it gathers the shown children, compares each with the parent's rectangle and with the
 * room it needs, compares the siblings pairwise, and then descends into the children. Findings are
 * appended to one list handed down through the recursion, so a parent's problems come before those
 * of its descendants. It changes no widget, so layouts must have settled before the call.
 */
#include "LayoutGeometry.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QSplitterHandle>
#include <QWidget>

namespace orlinde::test {
namespace {

// Gives the class, the object name if set, and the named ancestors from the outermost inwards,
// such as "QLabel 'title' in window/panel". Ancestors without a name are skipped.
QString describe(const QWidget* widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) {
        name += QStringLiteral(" '") + widget->objectName() + QLatin1Char('\'');
    }
    QStringList path;
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (!up->objectName().isEmpty()) {
            path.prepend(up->objectName());
        }
    }
    return name + QStringLiteral(" in ") + path.join(QLatin1Char('/'));
}

QString rectText(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

bool isScrolledViewport(const QWidget* widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// The room a widget needs: its own minimum where one is set, else the layout's.
QSize neededSize(const QWidget* widget) {
    QSize needed = widget->minimumSizeHint();
    // A wrapped text needs the lines it wraps into at its width. (A container's height for its
    // width is the height it would like, not the least it can do with.)
    if (qobject_cast<const QLabel*>(widget) && widget->hasHeightForWidth() && needed.isValid()) {
        needed.setHeight(widget->heightForWidth(widget->width()));
    }
    // Qt reports 0 for a minimum that was not set. One that is set replaces the hint even when it
    // is smaller.
    const QSize explicitMinimum = widget->minimumSize();
    if (explicitMinimum.width() > 0) {
        needed.setWidth(explicitMinimum.width());
    }
    if (explicitMinimum.height() > 0) {
        needed.setHeight(explicitMinimum.height());
    }
    // Ignored means the widget's hint does not count. This comes last, so it also overrides an
    // explicit minimum.
    const QSizePolicy policy = widget->sizePolicy();
    if (policy.horizontalPolicy() == QSizePolicy::Ignored) {
        needed.setWidth(0);
    }
    if (policy.verticalPolicy() == QSizePolicy::Ignored) {
        needed.setHeight(0);
    }
    return needed;
}

void check(const QWidget* parent, QStringList& problems) {
    std::vector<const QWidget*> shown;
    for (const QObject* object : parent->children()) {
        // isVisible() also needs the ancestors to be shown: under a hidden root every child is
        // skipped and the result is empty. Child windows have a place of their own on the screen
        // and are left out.
        const auto* child = qobject_cast<const QWidget*>(object);
        // A splitter's handle reaches over the panes beside it, to be easier to grab.
        if (!child || child->isWindow() || !child->isVisible() ||
            qobject_cast<const QSplitterHandle*>(child)) {
            continue;
        }
        shown.push_back(child);
    }
    for (const QWidget* child : shown) {
        if (!parent->rect().contains(child->geometry())) {
            problems << describe(child) + QStringLiteral(" at ") + rectText(child->geometry()) +
                            QStringLiteral(" leaves its parent of ") + rectText(parent->rect());
        }
        const QSize needed = neededSize(child);
        // A plain widget without a layout hints -1 x -1. That is invalid and means no known need,
        // unless both sides were set above.
        if (needed.isValid() &&
            (child->width() < needed.width() || child->height() < needed.height())) {
            problems
                << describe(child) + QStringLiteral(" is ") + rectText(child->geometry()) +
                       QStringLiteral(" but needs %1x%2").arg(needed.width()).arg(needed.height());
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Starting at i + 1 reports a pair once. Neighbours that merely touch do not intersect:
        // one at x 0 with width 10 covers 0 to 9, the next starts at 10.
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            if (shown[i]->geometry().intersects(shown[j]->geometry())) {
                problems << describe(shown[i]) + QStringLiteral(" at ") +
                                rectText(shown[i]->geometry()) + QStringLiteral(" overlaps ") +
                                describe(shown[j]) + QStringLiteral(" at ") +
                                rectText(shown[j]->geometry());
            }
        }
    }
    for (const QWidget* child : shown) {
        // The viewport itself was judged above; only the descent stops here.
        if (!isScrolledViewport(child)) {
            check(child, problems);
        }
    }
}

}  // namespace

QStringList layoutProblems(const QWidget* root) {
    QStringList problems;
    check(root, problems);
    return problems;
}

}  // namespace orlinde::test
