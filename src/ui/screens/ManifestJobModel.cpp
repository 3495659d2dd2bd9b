/*
 * Presents the entries of a ManifestModel as list rows and can narrow them to the problems.
 * ManifestJobModel caches just the row count and fetches texts and states on demand; it turns the
 * mode's signals into resets and dataChanged. ManifestProblemFilter sits on top and, while
 * filtering, keeps an ascending vector of source rows that serves both mapping directions. Changes
 * travel from the mode through the job model to the filter, which answers with row removals,
 * insertions and changes, so its vector may be altered only between the matching begin and end
 * calls.
 */
#include "ManifestJobModel.h"

#include <algorithm>
#include <climits>

#include <QAbstractProxyModel>

#include "DisplayText.h"
#include "ManifestModel.h"

namespace orlinde {

ManifestJobModel::ManifestJobModel(ManifestModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model), rowCount_(static_cast<int>(model.entryCount())) {
    connect(&model_, &ManifestModel::entriesReset, this, [this] {
        // The cached count changes inside the reset, so a view is told before rowCount gives
        // another answer.
        beginResetModel();
        rowCount_ = static_cast<int>(model_.entryCount());
        endResetModel();
    });
    connect(&model_, &ManifestModel::entriesChanged, this, [this](int first, int last) {
        // The range is clamped to the rows this model has announced: with 10 rows, -1 to 20
        // becomes 0 to 9. With no rows, last becomes -1 and nothing is emitted.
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

ChecksumListEntry ManifestJobModel::Row::entry() const {
    return model->entry(index);
}

ListEntryState ManifestJobModel::Row::state() const {
    return model->state(index);
}

ListEntryState::Kind ManifestJobModel::Row::kind() const {
    return model->stateKind(index);
}

std::optional<ManifestJobModel::Row> ManifestJobModel::row(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount_) {
        return std::nullopt;
    }
    const auto row = static_cast<std::size_t>(index.row());
    // The cached count and the mode's own count can differ until entriesReset has been handled.
    // Checking both keeps an index from the old list from reading past the end of a shorter new
    // one.
    if (row >= model_.entryCount()) {
        return std::nullopt;
    }
    return Row{&model_, row};
}

// Unwraps one proxy after another until the model is no longer a proxy. An invalid index has no
// model, so it ends the loop and yields nothing, as does an index of an unrelated model.
std::optional<ManifestJobModel::Row> ManifestJobModel::rowAt(const QModelIndex& index) {
    QModelIndex source = index;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model())) {
        source = proxy->mapToSource(source);
    }
    const auto* jobs = qobject_cast<const ManifestJobModel*>(source.model());
    return jobs ? jobs->row(source) : std::nullopt;
}

// Queued and verifying rows are not problems yet. A file that is not present has the kind failed,
// so it counts as one, although it is painted more quietly.
bool ManifestJobModel::isProblem(ListEntryState::Kind kind) {
    return kind == ListEntryState::Kind::mismatch || kind == ListEntryState::Kind::failed;
}

QString ManifestJobModel::statusHelp(const ListEntryState& state) {
    switch (state.kind) {
        case ListEntryState::Kind::queued:
            return QStringLiteral("Queued");
        case ListEntryState::Kind::verifying:
            return QStringLiteral("Verifying");
        case ListEntryState::Kind::match:
            return QStringLiteral("Match");
        case ListEntryState::Kind::mismatch:
            return QStringLiteral("Mismatch. Actual: ") + displayText(state.text);
        case ListEntryState::Kind::failed:
            return state.missing ? QStringLiteral("Not present: ") + displayText(state.text)
                                 : displayText(state.text);
    }
    return {};
}

// Texts are built anew on each request. Code that needs just the state should ask for
// stateKindRole or call stateKind, which leave the entry and the full state unfetched.
QVariant ManifestJobModel::data(const QModelIndex& index, int role) const {
    const std::optional<Row> shown = row(index);
    if (!shown) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return displayText(shown->entry().relativePath);
        case Qt::ToolTipRole:
            return statusHelp(shown->state());
        case Qt::AccessibleTextRole:
            // The row is painted: its path and status, for assistive technology.
            return displayText(shown->entry().relativePath) + QStringLiteral(", ") +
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

// A row out of range reads as queued, which the problem filter rejects.
ListEntryState::Kind ManifestJobModel::stateKind(int row) const {
    return row >= 0 && row < rowCount_ ? model_.stateKind(static_cast<std::size_t>(row))
                                       : ListEntryState::Kind::queued;
}

ManifestProblemFilter::ManifestProblemFilter(QObject* parent) : QAbstractProxyModel(parent) {}

void ManifestProblemFilter::setSourceModel(QAbstractItemModel* source) {
    // The reset spans the whole exchange, because rows_ still holds row numbers of the old source
    // until it is rebuilt near the end.
    beginResetModel();
    if (sourceModel()) {
        // Without this, a former source that lives on would keep resetting and changing this
        // proxy.
        disconnect(sourceModel(), nullptr, this, nullptr);
    }
    QAbstractProxyModel::setSourceModel(source);
    jobs_ = qobject_cast<const ManifestJobModel*>(source);
    if (source) {
        // The source's reset is passed on in two halves: this one opens before its rows go, and
        // the handler of modelReset rebuilds rows_ from the new rows before closing it.
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                &ManifestProblemFilter::beginResetModel);
        connect(source, &QAbstractItemModel::modelReset, this, [this] {
            rows_ =
                problemsOnly_ ? acceptedRows(0, sourceModel()->rowCount() - 1) : std::vector<int>();
            endResetModel();
        });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    sourceChanged(topLeft.row(), bottomRight.row());
                });
    }
    rows_ = problemsOnly_ && source ? acceptedRows(0, source->rowCount() - 1) : std::vector<int>();
    endResetModel();
}

void ManifestProblemFilter::setProblemsOnly(bool on) {
    // A reset makes views drop their selection and current row, so setting the same value again
    // must not cause one.
    if (problemsOnly_ == on) {
        return;
    }
    beginResetModel();
    problemsOnly_ = on;
    rows_ =
        on && sourceModel() ? acceptedRows(0, sourceModel()->rowCount() - 1) : std::vector<int>();
    endResetModel();
}

// With a ManifestJobModel the kind is read directly, which avoids an index and a QVariant per row
// when a long list is filtered. Another source has to supply stateKindRole.
bool ManifestProblemFilter::accepts(int sourceRow) const {
    if (jobs_) {
        return ManifestJobModel::isProblem(jobs_->stateKind(sourceRow));
    }
    const QVariant kind = sourceModel()->index(sourceRow, 0).data(ManifestJobModel::stateKindRole);
    return ManifestJobModel::isProblem(static_cast<ListEntryState::Kind>(kind.toInt()));
}

// The result is ascending because the rows are visited in order; the binary searches over it and
// over rows_ depend on that. An empty range such as 0 to -1 gives an empty vector.
std::vector<int> ManifestProblemFilter::acceptedRows(int first, int last) const {
    std::vector<int> accepted;
    for (int row = first; row <= last; ++row) {
        if (accepts(row)) {
            accepted.push_back(row);
        }
    }
    return accepted;
}

// The rows of the range that leave go first, from the back, then those that come in, from the
// front; a row that stays is told of as changed.
void ManifestProblemFilter::sourceChanged(int first, int last) {
    // Unfiltered, proxy rows and source rows have the same numbers, so the range is passed on as
    // it is.
    if (!problemsOnly_) {
        if (first <= last) {
            Q_EMIT dataChanged(index(first, 0), index(last, 0));
        }
        return;
    }
    // Example: rows_ is 2, 5, 6, 9 and source rows 4 to 7 changed, of which 5 and 7 are problems
    // now. Then before is 5, 6 and start is 1; position 2 (row 6) is removed, row 5 is reported as
    // changed, and row 7 goes in at position 2, giving 2, 5, 7, 9.
    const std::vector<int> now = acceptedRows(first, last);
    const auto begin = std::lower_bound(rows_.begin(), rows_.end(), first);
    const auto end = std::upper_bound(begin, rows_.end(), last);
    const int start = static_cast<int>(begin - rows_.begin());
    // A copy, since the erasures below invalidate iterators into rows_.
    const std::vector<int> before(begin, end);

    // Runs of positions in `before` that are not in `now`, removed back to front.
    std::vector<std::pair<int, int>> leaving;  // first and last position in rows_
    for (std::size_t i = 0; i < before.size();) {
        if (std::binary_search(now.begin(), now.end(), before[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < before.size() &&
               !std::binary_search(now.begin(), now.end(), before[j + 1])) {
            ++j;
        }
        leaving.emplace_back(start + static_cast<int>(i), start + static_cast<int>(j));
        i = j + 1;
    }
    // Going backwards, a removal shifts just the positions behind it, so the runs still to come
    // keep their valid numbers.
    for (auto run = leaving.rbegin(); run != leaving.rend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        rows_.erase(rows_.begin() + run->first, rows_.begin() + run->second + 1);
        endRemoveRows();
    }
    // Then the rows of `now` that are not shown yet, in runs, front to back.
    std::size_t i = 0;
    while (i < now.size()) {
        // Searched afresh each time, because an insertion moves the positions and may reallocate
        // the vector.
        auto at = std::lower_bound(rows_.begin(), rows_.end(), now[i]);
        if (at != rows_.end() && *at == now[i]) {
            const int position = static_cast<int>(at - rows_.begin());
            Q_EMIT dataChanged(index(position, 0), index(position, 0));
            ++i;
            continue;
        }
        // Consecutive new rows that land in the same gap go in together.
        const int next = at == rows_.end() ? INT_MAX : *at;
        std::size_t j = i;
        // With rows_ at 2, 9 and now at 4, 6, 9, 11, rows 4 and 6 enter together at position 1.
        // Row 9 is then found and reported as changed, and 11 is appended, with INT_MAX as the
        // limit because nothing follows it.
        while (j + 1 < now.size() && now[j + 1] < next) {
            ++j;
        }
        const int position = static_cast<int>(at - rows_.begin());
        beginInsertRows({}, position, position + static_cast<int>(j - i));
        rows_.insert(rows_.begin() + position, now.begin() + static_cast<std::ptrdiff_t>(i),
                     now.begin() + static_cast<std::ptrdiff_t>(j) + 1);
        endInsertRows();
        i = j + 1;
    }
}

QModelIndex ManifestProblemFilter::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || column != 0 || row < 0 || row >= rowCount()) {
        return {};
    }
    return createIndex(row, column);
}

QModelIndex ManifestProblemFilter::parent(const QModelIndex&) const {
    return {};
}

QModelIndex ManifestProblemFilter::sibling(int row, int column, const QModelIndex&) const {
    return index(row, column);
}

int ManifestProblemFilter::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !sourceModel()) {
        return 0;
    }
    return problemsOnly_ ? static_cast<int>(rows_.size()) : sourceModel()->rowCount();
}

int ManifestProblemFilter::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !sourceModel() ? 0 : 1;
}

bool ManifestProblemFilter::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && rowCount() > 0;
}

QModelIndex ManifestProblemFilter::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this) {
        return {};
    }
    // While filtering, the proxy row is a position in rows_, and the value there is the source
    // row.
    const int row =
        problemsOnly_ ? rows_[static_cast<std::size_t>(proxyIndex.row())] : proxyIndex.row();
    return sourceModel()->index(row, proxyIndex.column());
}

QModelIndex ManifestProblemFilter::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel()) {
        return {};
    }
    if (!problemsOnly_) {
        return index(sourceIndex.row(), sourceIndex.column());
    }
    // A source row that the filter hides has no counterpart here and maps to an invalid index.
    const auto found = std::lower_bound(rows_.begin(), rows_.end(), sourceIndex.row());
    if (found == rows_.end() || *found != sourceIndex.row()) {
        return {};
    }
    return index(static_cast<int>(found - rows_.begin()), sourceIndex.column());
}

}  // namespace orlinde
