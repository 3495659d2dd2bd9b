#pragma once

#include <QListView>

namespace orlinde {

// A list whose rows the keyboard acts on. Focused, it keeps a current row that the arrow keys
// move, and it turns the row keys into requests for that row: Delete or Backspace to remove
// it, the copy key to copy it, and the menu key or Shift+F10 for its context menu, asked for
// with customContextMenuRequested at the row, as a right click asks.
class RowListView : public QListView {
    Q_OBJECT

public:
    explicit RowListView(QWidget* parent = nullptr);

    // Where a context menu opened from the keyboard appears, in viewport coordinates.
    QPoint menuPosition(const QModelIndex& index) const;

Q_SIGNALS:
    void removeRequested(const QModelIndex& index);
    void copyRequested(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool requestMenu();
};

}  // namespace orlinde
