/*
 * Presents the view model's manifest jobs as a flat list without copying them, and filters that
 * list down to its problems. Only the row count is stored here; job() reads the entry from the
 * view model on demand, and data() builds its answers from it. Signals of the view model become
 * resets or dataChanged, which in turn make ManifestProblemFilter test rows again. jobAt() leads
 * from an index of a proxy back to the job, for the filter and for painting.
 */
#include "ManifestJobModel.h"

#include <QAbstractProxyModel>

#include "AppViewModel.h"

namespace orlinde {

ManifestJobModel::ManifestJobModel(AppViewModel& model, QObject* parent)
    : QAbstractListModel(parent),
      model_(model),
      rowCount_(static_cast<int>(model.manifestJobs().size())) {
    // The stored count changes only between begin and end of the reset, so views never see a new
    // count without being told.
    connect(&model_, &AppViewModel::manifestJobsReset, this, [this] {
        beginResetModel();
        rowCount_ = static_cast<int>(model_.manifestJobs().size());
        endResetModel();
    });
    // The range is clamped to the known rows: with 5 rows, -3 to 10 becomes 0 to 4, and with none,
    // last is -1 and nothing is emitted. No roles are named, which means that any role may have
    // changed, the filter's included.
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

// The pointer leads into the view model's list, so use it at once and don't keep it across a
// change of the jobs.
const ManifestJob* ManifestJobModel::job(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount_) {
        return nullptr;
    }
    const auto row = static_cast<std::size_t>(index.row());
    // The list may already be shorter while the reset is still to come: with 5 rows counted and 2
    // jobs left, row 3 passes the first check and gets null here.
    return row < model_.manifestJobs().size() ? &model_.manifestJobs()[row] : nullptr;
}

// Unwraps any number of stacked proxies. An invalid index has no model, which ends the loop and
// gives null, as does an index of an unrelated model.
const ManifestJob* ManifestJobModel::jobAt(const QModelIndex& index) {
    QModelIndex source = index;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model())) {
        source = proxy->mapToSource(source);
    }
    const auto* jobs = qobject_cast<const ManifestJobModel*>(source.model());
    return jobs ? jobs->job(source) : nullptr;
}

bool ManifestJobModel::isProblem(const ManifestJobState& state) {
    return state.kind == ManifestJobState::Kind::mismatch ||
           state.kind == ManifestJobState::Kind::failed;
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
            // A string_view need not end in a zero, so the length is passed along.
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

// These names replace the default ones, so the display role is known as "relativePath" and not as
// "display".
QHash<int, QByteArray> ManifestJobModel::roleNames() const {
    return {{Qt::DisplayRole, "relativePath"},
            {Qt::ToolTipRole, "statusHelp"},
            {jobIDRole, "jobID"},
            {algorithmRole, "algorithm"},
            {lineNumberRole, "lineNumber"},
            {stateKindRole, "state"}};
}

ManifestProblemFilter::ManifestProblemFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
    // Only a change of state can move a row in or out.
    setFilterRole(ManifestJobModel::stateKindRole);
}

void ManifestProblemFilter::setProblemsOnly(bool on) {
    if (problemsOnly_ == on) {
        return;
    }
    problemsOnly_ = on;
    // The source rows have not changed, so nothing else would make the proxy test them again.
    invalidateRowsFilter();
}

bool ManifestProblemFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (!problemsOnly_) {
        return true;
    }
    // A row whose job can't be found is hidden while the filter is on. Of the states match,
    // mismatch and failed, the last two stay, and a missing file counts as failed.
    const ManifestJob* job =
        ManifestJobModel::jobAt(sourceModel()->index(sourceRow, 0, sourceParent));
    return job && ManifestJobModel::isProblem(job->state);
}

}  // namespace orlinde
