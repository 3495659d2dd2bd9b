#include "FileQueueModel.h"

#include "AppViewModel.h"
#include "Theme.h"

namespace orlinde {

QString displayPath(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString displayFileName(const std::filesystem::path& path) {
    return displayPath(path.filename());
}

QString FileQueueModel::stateText(const FileJob::State& state) {
    switch (state.kind) {
        case FileJob::State::Kind::queued:
            return QStringLiteral("Queued");
        case FileJob::State::Kind::hashing:
            return QStringLiteral("Hashing ") + percentText(state.progress);
        case FileJob::State::Kind::complete:
            return QStringLiteral("Done");
        case FileJob::State::Kind::failed:
            return state.message;
    }
    return {};
}

FileQueueModel::FileQueueModel(AppViewModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model), rowCount_(static_cast<int>(model.jobs().size())) {
    connect(&model_, &AppViewModel::jobsReset, this, [this] {
        beginResetModel();
        rowCount_ = static_cast<int>(model_.jobs().size());
        endResetModel();
    });
    connect(&model_, &AppViewModel::jobsAppended, this, [this](int first, int count) {
        if (count <= 0) {
            return;
        }
        beginInsertRows({}, first, first + count - 1);
        rowCount_ += count;
        endInsertRows();
    });
    connect(&model_, &AppViewModel::jobRemoved, this, [this](int row) {
        removing_ = row;
        beginRemoveRows({}, row, row);
        --rowCount_;
        removing_.reset();
        endRemoveRows();
    });
    connect(&model_, &AppViewModel::jobChanged, this, [this](int row) {
        if (row < 0 || row >= rowCount_) {
            return;
        }
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed);
        // Result lines appear when a job completes.
        if (job(row).state.kind == FileJob::State::Kind::complete) {
            Q_EMIT rowHeightChanged(changed);
        }
    });
}

int FileQueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rowCount_;
}

const FileJob& FileQueueModel::job(int row) const {
    return model_.jobs()[static_cast<std::size_t>(row)];
}

int FileQueueModel::modelRow(int row) const {
    if (!removing_) {
        return row;
    }
    if (row == *removing_) {
        return -1;  // already gone
    }
    return row > *removing_ ? row - 1 : row;
}

QVariant FileQueueModel::data(const QModelIndex& index, int role) const {
    const int row = index.isValid() && index.row() < rowCount_ ? modelRow(index.row()) : -1;
    if (row < 0 || static_cast<std::size_t>(row) >= model_.jobs().size()) {
        return {};
    }
    const FileJob& entry = job(row);
    switch (role) {
        case Qt::DisplayRole:
            return displayFileName(entry.url);
        case Qt::AccessibleTextRole:
            // The row is painted: its name and state, for assistive technology.
            return displayFileName(entry.url) + QStringLiteral(", ") + stateText(entry.state);
        case Qt::AccessibleDescriptionRole:
            return displayPath(entry.url);
        case jobIDRole:
            return entry.id;
        case pathRole:
            return displayPath(entry.url);
        case hasResultRole:
            return model_.result(entry.id) != nullptr;
        default:
            return {};
    }
}

QHash<int, QByteArray> FileQueueModel::roleNames() const {
    return {{Qt::DisplayRole, "name"},
            {jobIDRole, "jobID"},
            {pathRole, "path"},
            {hasResultRole, "hasResult"}};
}

}  // namespace orlinde
