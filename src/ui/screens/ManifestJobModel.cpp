#include "ManifestJobModel.h"

#include <QAbstractProxyModel>

#include "ManifestModel.h"

namespace orlinde {

ManifestJobModel::ManifestJobModel(ManifestModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model), rowCount_(static_cast<int>(model.entryCount())) {
    connect(&model_, &ManifestModel::entriesReset, this, [this] {
        beginResetModel();
        rowCount_ = static_cast<int>(model_.entryCount());
        endResetModel();
    });
    connect(&model_, &ManifestModel::entriesChanged, this, [this](int first, int last) {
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

ChecksumManifestEntry ManifestJobModel::Row::entry() const {
    return model->entry(index);
}

ManifestJobState ManifestJobModel::Row::state() const {
    return model->state(index);
}

ManifestJobState::Kind ManifestJobModel::Row::kind() const {
    return model->stateKind(index);
}

std::optional<ManifestJobModel::Row> ManifestJobModel::row(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount_) {
        return std::nullopt;
    }
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= model_.entryCount()) {
        return std::nullopt;
    }
    return Row{&model_, row};
}

std::optional<ManifestJobModel::Row> ManifestJobModel::rowAt(const QModelIndex& index) {
    QModelIndex source = index;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model())) {
        source = proxy->mapToSource(source);
    }
    const auto* jobs = qobject_cast<const ManifestJobModel*>(source.model());
    return jobs ? jobs->row(source) : std::nullopt;
}

bool ManifestJobModel::isProblem(ManifestJobState::Kind kind) {
    return kind == ManifestJobState::Kind::mismatch || kind == ManifestJobState::Kind::failed;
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
    const std::optional<Row> shown = row(index);
    if (!shown) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return displayedListedPath(shown->entry().relativePath);
        case Qt::ToolTipRole:
            return statusHelp(shown->state());
        case Qt::AccessibleTextRole:
            // The row is painted: its path and status, for assistive technology.
            return displayedListedPath(shown->entry().relativePath) + QStringLiteral(", ") +
                   statusHelp(shown->state());
        case algorithmRole: {
            const std::string_view name = shown->entry().algorithm.rawValue();
            return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        }
        case lineNumberRole:
            return static_cast<qlonglong>(shown->entry().lineNumber);
        case stateKindRole:
            return static_cast<int>(shown->kind());
        default:
            return {};
    }
}

QHash<int, QByteArray> ManifestJobModel::roleNames() const {
    return {{Qt::DisplayRole, "relativePath"},
            {Qt::ToolTipRole, "statusHelp"},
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
    invalidateRowsFilter();
}

bool ManifestProblemFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (!problemsOnly_) {
        return true;
    }
    const std::optional<ManifestJobModel::Row> row =
        ManifestJobModel::rowAt(sourceModel()->index(sourceRow, 0, sourceParent));
    return row && ManifestJobModel::isProblem(row->kind());
}

}  // namespace orlinde
