#include "RowListView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

namespace orlinde {

RowListView::RowListView(QWidget* parent) : QListView(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
}

QPoint RowListView::menuPosition(const QModelIndex& index) const {
    const QRect row = visualRect(index);
    return {row.left() + std::min(32, row.width() / 2), row.top() + std::min(20, row.height() / 2)};
}

bool RowListView::requestMenu() {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || contextMenuPolicy() != Qt::CustomContextMenu) {
        return false;
    }
    scrollTo(current);
    Q_EMIT customContextMenuRequested(menuPosition(current));
    return true;
}

void RowListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->matches(QKeySequence::Copy)) {
        // Instead of the item view's own copy, which knows nothing of the row's content.
        if (current.isValid()) {
            Q_EMIT copyRequested(current);
        }
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        modifiers == Qt::NoModifier && current.isValid()) {
        Q_EMIT removeRequested(current);
        event->accept();
        return;
    }
    const bool menuKey = (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                         (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    if (menuKey && requestMenu()) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool RowListView::event(QEvent* event) {
    // A context menu the platform asks for from the keyboard belongs to the current row, not
    // to whatever lies under the list's middle.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        requestMenu();
        return true;
    }
    return QListView::event(event);
}

}  // namespace orlinde
