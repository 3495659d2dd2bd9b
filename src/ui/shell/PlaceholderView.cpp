/*
 * Lays out one column, a section header with the caller's icon and title over a fixed note, and a
 * stretch that keeps it at the top.
 */
#include "PlaceholderView.h"

#include <QVBoxLayout>

#include "Kit.h"

namespace orlinde {

PlaceholderView::PlaceholderView(const QString& icon, const QString& title, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(new OLSectionHeader(
        icon, title, QStringLiteral("This screen comes in a later version."), this));
    column->addStretch(1);
}

}  // namespace orlinde
