#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QAbstractProxyModel>

#include "checksumlist/ChecksumList.h"

namespace orlinde {

class ManifestModel;

// The Manifest job list as a list model over the mode's entries. It keeps no copy: a new list
// resets it and a change of rows first..last becomes one dataChanged, so a view repaints only
// those rows.
class ManifestJobModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { algorithmRole = Qt::UserRole + 1, lineNumberRole, stateKindRole };

    explicit ManifestJobModel(ManifestModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A row of the list: the entry at that index of the loaded list.
    struct Row {
        const ManifestModel* model;
        std::size_t index;
        ChecksumListEntry entry() const;
        ListEntryState state() const;
        ListEntryState::Kind kind() const;
    };
    // The row of this model or of a proxy over it; nothing for an index outside the list.
    static std::optional<Row> rowAt(const QModelIndex& index);
    // A state the "Problems only" filter keeps: the entry was judged and did not match.
    static bool isProblem(ListEntryState::Kind kind);

    // The tooltip of a row in this state.
    static QString statusHelp(const ListEntryState& state);

    // The state's kind of a row, without a copy of its texts.
    ListEntryState::Kind stateKind(int row) const;

private:
    std::optional<Row> row(const QModelIndex& index) const;

    ManifestModel& model_;
    int rowCount_ = 0;
};

// The job list, or only its problems. Turning the filter on or off is one reset, and a change
// of rows is judged again over its own range only, so a list of a million rows is filtered in
// one pass and a run costs no refiltering of the whole list per batch of verdicts.
class ManifestProblemFilter : public QAbstractProxyModel {
    Q_OBJECT

public:
    explicit ManifestProblemFilter(QObject* parent = nullptr);

    // A ManifestJobModel.
    void setSourceModel(QAbstractItemModel* source) override;
    bool problemsOnly() const { return problemsOnly_; }
    void setProblemsOnly(bool on);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    bool accepts(int sourceRow) const;
    std::vector<int> acceptedRows(int first, int last) const;
    void sourceChanged(int first, int last);

    const ManifestJobModel* jobs_ = nullptr;
    bool problemsOnly_ = false;
    std::vector<int> rows_;  // with problemsOnly: the source rows shown, ascending
};

}  // namespace orlinde
