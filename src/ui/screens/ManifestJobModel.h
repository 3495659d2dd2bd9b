#pragma once

#include <cstddef>
#include <optional>

#include <QAbstractListModel>
#include <QSortFilterProxyModel>

#include "checklist/ChecksumManifest.h"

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
        ChecksumManifestEntry entry() const;
        ManifestJobState state() const;
        ManifestJobState::Kind kind() const;
    };
    // The row of this model or of a proxy over it; nothing for an index outside the list.
    static std::optional<Row> rowAt(const QModelIndex& index);
    // A state the "Problems only" filter keeps: the entry was judged and did not match.
    static bool isProblem(ManifestJobState::Kind kind);

    // The tooltip of a row in this state.
    static QString statusHelp(const ManifestJobState& state);

private:
    std::optional<Row> row(const QModelIndex& index) const;

    ManifestModel& model_;
    int rowCount_ = 0;
};

// The job list, or only its problems. A changed row is judged again on its own, so a run over
// a long list costs no refiltering of the whole list per result.
class ManifestProblemFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit ManifestProblemFilter(QObject* parent = nullptr);

    bool problemsOnly() const { return problemsOnly_; }
    void setProblemsOnly(bool on);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool problemsOnly_ = false;
};

}  // namespace orlinde
