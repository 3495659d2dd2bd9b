#pragma once

#include <optional>
#include <vector>

#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

#include "HashAlgorithm.h"

namespace orlinde {

class AppViewModel;
struct FileJob;
struct FileResult;

// Paints one row of the Files queue: the file's name and state with the remove button, and,
// once hashed, one line per digest with its copy button and a statistics line. The buttons
// are parts of the painting; clicks and tooltips are handled by hit-testing their rectangles.
// A row is read through its FileQueueModel; the application model gives the busy flags and
// takes the row's actions.
class FileQueueDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit FileQueueDelegate(AppViewModel& model, QObject* parent = nullptr);

    // Where the parts of a row go.
    struct RowLayout {
        QRect icon;
        QRect name;
        QRect state;
        QRect remove;
        struct DigestLine {
            HashAlgorithm algorithm;
            QRect name;
            QRect digest;
            QRect copy;
        };
        std::vector<DigestLine> digests;
        QRect statistics;
    };
    RowLayout layoutRow(const QRect& rect, const FileResult* result) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    bool buttonsEnabled() const;
    int rowHeight(const FileResult* result) const;

    AppViewModel& model_;
    QFont nameFont_;
    QFont stateFont_;
    QFont algorithmFont_;
    QFont digestFont_;
    QFont statisticsFont_;
};

}  // namespace orlinde
