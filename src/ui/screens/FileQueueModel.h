#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>

#include "ModelRecords.h"

namespace orlinde {

class FilesModel;

// The Files queue as a list model over the Files model's jobs. It holds no copy of the
// jobs: it follows the model's row signals (a whole new list, rows appended, one row about to
// go and gone, one row changed) with the matching fine-grained notifications, so views repaint
// only the rows that change.
//
// A row is shown by its file name. Where names repeat in the queue, a row also shows as much
// of its folder as tells it from the others ("backup/2023/" before "IMG_1.jpg"). To keep that
// cheap for a full queue, the model counts the rows of every name's hash as rows come and go,
// and works out the folders of a repeated name only when one of its rows is shown; rows whose
// names merely share a hash are told apart by their names then.
class FileQueueModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        jobIDRole = Qt::UserRole + 1,
        pathRole,
        hasResultRole,
        // The folder part shown before a repeated file name ("backup/2023/"), else empty.
        folderHintRole,
    };

    explicit FileQueueModel(FilesModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The job of a valid row.
    const FileJob& job(int row) const;
    // The job and the result of the row an index names; null for an index outside the rows.
    const FileJob* jobAt(const QModelIndex& index) const;
    const FileResult* resultAt(const QModelIndex& index) const;
    // A job's state in words: "Queued", "Hashing 40%", "Done" or the failure's message.
    static QString stateText(const FileJob::State& state);
    FilesModel& filesModel() const { return model_; }

Q_SIGNALS:
    // A row gained or lost its result lines, so its height changed.
    void rowHeightChanged(const QModelIndex& index);

private:
    static std::uint32_t nameHash(const FileLocation& path);
    // Counts the names of new rows; true when one of them may have been in the queue already.
    bool countNames(int first, int count);
    void recountNames();
    // Rows first..last changed state, and may have gained or lost digest lines.
    void rowsChanged(int first, int last);
    std::uint8_t digestLines(int row) const;
    void countDigestLines();
    // The rows of a name hash changed: their hints are worked out again when next shown.
    void groupChanged(std::uint32_t hash);
    QString folderHint(int row) const;

    FilesModel& model_;
    int rowCount_ = 0;
    std::vector<std::uint32_t> rowNameHashes_;  // per row, in the model's row order
    std::vector<std::uint8_t> rowDigestLines_;  // per row, as last laid out
    QHash<std::uint32_t, int> rowsPerNameHash_;
    // Per name hash of repeated names, once worked out: job id -> folder hint.
    mutable QHash<std::uint32_t, QHash<QUuid, QString>> hintsByNameHash_;
};

// A path as display text; bytes that are not UTF-8 are shown as replacement characters.
QString displayPath(const std::filesystem::path& path);
QString displayFileName(const std::filesystem::path& path);
QString displayPath(const FileLocation& location);
QString displayFileName(const FileLocation& location);

// For distinct paths that end in the same file name: the folder part each one shows before
// the name so that no two read alike. That is the shortest trailing part of its folder that
// no other path ends with, counted in whole folders below the folder that holds them all
// ("2023/" and "backup/2023/" for /p/2023/a.jpg and /p/backup/2023/a.jpg). A file directly in
// that common folder shows the common folder's own name ("p/").
std::vector<std::string_view> distinguishingFolders(const std::vector<std::string_view>& paths);

}  // namespace orlinde
