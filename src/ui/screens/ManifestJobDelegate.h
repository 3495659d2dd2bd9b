#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

#include "checksumlist/ChecksumList.h"

namespace orlinde {

// Paints one row of the Manifest job list: the status symbol, the algorithm, the listed path
// shortened in the middle, and the line number. Every row has the same height, so the list can
// lay out a million rows without measuring them. The tooltip is the model's.
class ManifestJobDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ManifestJobDelegate(QObject* parent = nullptr);

    // The symbol of a state: a bundled icon in a colour, or the spinner while verifying.
    struct StatusSymbol {
        QString icon;  // empty for the spinner
        QColor color;
        bool operator==(const StatusSymbol&) const = default;
    };
    static StatusSymbol manifestStatus(const ListEntryState& state);

    struct RowLayout {
        QRect status;
        QRect algorithm;
        QRect path;
        QRect lineNumber;
    };
    RowLayout layoutRow(const QRect& rect, const QString& lineText) const;
    static constexpr int rowHeight = 26;

    // Turns the spinners of verifying rows one step.
    void advanceSpinner() { spinnerAngle_ = (spinnerAngle_ + 30) % 360; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QFont algorithmFont_;
    QFont pathFont_;
    QFont lineFont_;
    int spinnerAngle_ = 0;
};

}  // namespace orlinde
