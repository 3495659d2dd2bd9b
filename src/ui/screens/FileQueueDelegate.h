#pragma once

#include <optional>
#include <vector>

#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

#include "HashAlgorithm.h"

namespace orlinde {

class FilesModel;
struct FileJob;
struct FileResult;

// Paints one row of the Files queue: the file's name, its statistics once hashed (size, time,
// rate), its state and the remove button on one line, then one line per digest with its copy
// button. The buttons
// are parts of the painting; clicks and tooltips are handled by hit-testing their rectangles.
// A row is read through its FileQueueModel; the Files model gives the busy flags and
// takes the row's actions.
class FileQueueDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit FileQueueDelegate(FilesModel& model, QObject* parent = nullptr);

    // Where the parts of a row go. The name line holds, right to left, the remove button, the
    // state as painted, and the statistics where the name keeps readable room beside them.
    struct RowLayout {
        QRect icon;
        QRect name;
        QRect statistics;  // null when not painted: no result yet, or too narrow a row
        QRect state;
        QRect remove;
        struct DigestLine {
            HashAlgorithm algorithm;
            QRect name;
            QRect digest;
            QRect copy;
        };
        std::vector<DigestLine> digests;
    };
    // The layout of the row at `index` of a FileQueueModel, painted in `rect`.
    RowLayout layoutRow(const QRect& rect, const QModelIndex& index) const;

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

    FilesModel& model_;
    QFont nameFont_;
    QFont stateFont_;
    QFont algorithmFont_;
    QFont digestFont_;
    QFont statisticsFont_;
};

}  // namespace orlinde
