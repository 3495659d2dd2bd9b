#pragma once

#include <filesystem>
#include <optional>

#include <QAbstractListModel>

#include "ModelRecords.h"

namespace orlinde {

class AppViewModel;

// The Files queue as a list model over the application model's jobs. It holds no copy of the
// jobs: it follows the model's row signals (a whole new list, rows appended, one row removed,
// one row changed) with the matching fine-grained notifications, so views repaint only the
// rows that change.
class FileQueueModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { jobIDRole = Qt::UserRole + 1, pathRole, hasResultRole };

    explicit FileQueueModel(AppViewModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The job of a valid row.
    const FileJob& job(int row) const;
    // A job's state in words: "Queued", "Hashing 40%", "Done" or the failure's message.
    static QString stateText(const FileJob::State& state);
    AppViewModel& appModel() const { return model_; }

Q_SIGNALS:
    // A row gained or lost its result lines, so its height changed.
    void rowHeightChanged(const QModelIndex& index);

private:
    // The model's signals come after the change. While a removal is being announced, rows are
    // answered in their numbering from before it.
    int modelRow(int row) const;

    AppViewModel& model_;
    int rowCount_ = 0;
    std::optional<int> removing_;
};

// A path as display text; bytes that are not UTF-8 are shown as replacement characters.
QString displayPath(const std::filesystem::path& path);
QString displayFileName(const std::filesystem::path& path);

}  // namespace orlinde
