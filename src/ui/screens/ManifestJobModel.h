#pragma once

#include <QAbstractListModel>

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

    // The tooltip of a row in this state.
    static QString statusHelp(const ManifestJobState& state);

private:
    AppViewModel& model_;
    int rowCount_ = 0;
};

}  // namespace orlinde
