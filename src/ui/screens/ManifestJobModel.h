#pragma once

#include <QAbstractListModel>
#include <QSortFilterProxyModel>

#include "checklist/ChecksumManifest.h"

namespace orlinde {

class AppViewModel;

// The Manifest job list as a list model over the application model's jobs. It keeps no copy:
// a new list resets it and a change of rows first..last becomes one dataChanged, so a view
// repaints only those rows.
class ManifestJobModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { jobIDRole = Qt::UserRole + 1, algorithmRole, lineNumberRole, stateKindRole };

    explicit ManifestJobModel(AppViewModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The job of a row, or null for an index outside the list.
    const ManifestJob* job(const QModelIndex& index) const;
    // The job of a row of this model or of a proxy over it.
    static const ManifestJob* jobAt(const QModelIndex& index);
    // A state the "Problems only" filter keeps: the entry was judged and did not match.
    static bool isProblem(const ManifestJobState& state);

    // The tooltip of a row in this state.
    static QString statusHelp(const ManifestJobState& state);

private:
    AppViewModel& model_;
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
