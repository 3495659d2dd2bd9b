#include "ManifestJobModel.h"

#include "AppViewModel.h"

namespace orlinde {

ManifestJobModel::ManifestJobModel(AppViewModel& model, QObject* parent)
    : QAbstractListModel(parent),
      model_(model),
      rowCount_(static_cast<int>(model.manifestJobs().size())) {
    connect(&model_, &AppViewModel::manifestJobsReset, this, [this] {
        beginResetModel();
        rowCount_ = static_cast<int>(model_.manifestJobs().size());
        endResetModel();
    });
    connect(&model_, &AppViewModel::manifestJobsChanged, this, [this](int first, int last) {
        first = std::max(first, 0);
        last = std::min(last, rowCount_ - 1);
        if (first <= last) {
            Q_EMIT dataChanged(index(first), index(last));
        }
    });
}

int ManifestJobModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rowCount_;
}

const ManifestJob* ManifestJobModel::job(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount_) {
        return nullptr;
    }
    const auto row = static_cast<std::size_t>(index.row());
    return row < model_.manifestJobs().size() ? &model_.manifestJobs()[row] : nullptr;
}

QString ManifestJobModel::statusHelp(const ManifestJobState& state) {
    switch (state.kind) {
        case ManifestJobState::Kind::queued:
            return QStringLiteral("Queued");
        case ManifestJobState::Kind::verifying:
            return QStringLiteral("Verifying");
        case ManifestJobState::Kind::match:
            return QStringLiteral("Match");
        case ManifestJobState::Kind::mismatch:
            return QStringLiteral("Mismatch. Actual: ") + state.text;
        case ManifestJobState::Kind::failed:
            return state.missing ? QStringLiteral("Not present: ") + state.text : state.text;
    }
    return {};
}

QVariant ManifestJobModel::data(const QModelIndex& index, int role) const {
    const ManifestJob* entry = job(index);
    if (!entry) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return displayedListedPath(entry->entry.relativePath);
        case Qt::ToolTipRole:
            return statusHelp(entry->state);
        case Qt::AccessibleTextRole:
            // The row is painted: its path and status, for assistive technology.
            return displayedListedPath(entry->entry.relativePath) + QStringLiteral(", ") +
                   statusHelp(entry->state);
        case jobIDRole:
            return entry->id;
        case algorithmRole: {
            const std::string_view name = entry->entry.algorithm.rawValue();
            return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        }
        case lineNumberRole:
            return static_cast<qlonglong>(entry->entry.lineNumber);
        case stateKindRole:
            return static_cast<int>(entry->state.kind);
        default:
            return {};
    }
}

QHash<int, QByteArray> ManifestJobModel::roleNames() const {
    return {{Qt::DisplayRole, "relativePath"},
            {Qt::ToolTipRole, "statusHelp"},
            {jobIDRole, "jobID"},
            {algorithmRole, "algorithm"},
            {lineNumberRole, "lineNumber"},
            {stateKindRole, "state"}};
}

}  // namespace orlinde
