#pragma once

#include <QWidget>

namespace orlinde {

// Stands in for a screen that is not built yet: its header and a short note.
class PlaceholderView : public QWidget {
    Q_OBJECT

public:
    PlaceholderView(const QString& icon, const QString& title, QWidget* parent = nullptr);
};

}  // namespace orlinde
