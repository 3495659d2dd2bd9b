#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "RowListView.h"
#include "ScreenParts.h"

class QCheckBox;
class QDialog;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace orlinde {

class ManifestJobDelegate;
class ManifestJobModel;
class ManifestModel;
class ManifestProblemFilter;
class OLGlassCard;
class OLGlassSurface;
class OLSelectableText;

// The screen of the Manifest mode: the checksum list and its root folder, what was read from
// the list, and the verification of every entry with running counts.
class ManifestView : public QWidget {
    Q_OBJECT

public:
    explicit ManifestView(ManifestModel& model, QWidget* parent = nullptr);

    QListView* jobList() const { return list_; }
    ManifestJobModel* jobModel() const { return jobModel_; }
    // What the list shows: the jobs, or only the problems.
    ManifestProblemFilter* shownJobs() const { return shownJobs_; }
    // The row menu for the row at `index` of the shown list (the caller shows or runs it).
    QMenu* rowMenu(const QModelIndex& index);
    // The window listing the unlisted files of the last run, with a button that copies them
    // (the caller shows it).
    QDialog* unlistedFilesDialog();
    ManifestJobDelegate* jobDelegate() const { return delegate_; }
    ScreenCommands commands() const;

    // How many warnings the tooltip of the unsupported-lines label shows at most.
    static constexpr std::size_t warningTooltipLimit = 20;

private:
    // The parts of the screen, top to bottom.
    void addChoiceCards(QVBoxLayout* column);
    QWidget* makeAmbiguityRow();
    QWidget* makeLoadingRow();
    QWidget* makeCountsLine();
    QWidget* makeList();
    QWidget* makeNoEntriesCard();
    void addProgressArea(QVBoxLayout* column);
    QHBoxLayout* makeButtons();
    void followModel();

    struct PickerRow {
        OLGlassSurface* row;
        MiddleElidedLabel* path;
        QPushButton* choose;
    };
    PickerRow filePickerRow(const QString& name, const QString& help,
                            const std::function<void()>& action);
    // The three result counts, as a row of labels.
    struct Summary {
        QWidget* row;
        SymbolLabel* matched;
        SymbolLabel* mismatched;
        SymbolLabel* failed;
        QLabel* verdict;  // shown once a run finished with every present file matching
    };
    Summary summary(QWidget* parent);
    void followState();
    void followStateParts();
    // Where the focus goes when the control that had it went away during a change of state.
    void settleFocus(QWidget* before);
    void followCounts();
    // The "Problems only" choice of the model's list.
    void followFilter();
    void turnSpinners();

    ManifestModel& model_;
    PickerRow listRow_{};
    PickerRow rootRow_{};
    QCheckBox* acceptAbsolutePaths_;
    OLGlassSurface* loadingRow_;
    QWidget* countsLine_;
    SymbolLabel* entryCount_;
    QLabel* ignoredCount_;
    SymbolLabel* unsupportedCount_;
    QLabel* notPresentCount_;
    QPushButton* unlistedCount_;
    QWidget* unlistedNotice_;  // the folders the search for unlisted files could not read
    MiddleElidedLabel* unlistedNoticeText_;
    OLGlassSurface* ambiguityRow_;
    QLabel* ambiguityText_;
    QPushButton* ambiguousAsSHA256_;
    QPushButton* ambiguousAsBLAKE3_;
    OLGlassSurface* listSurface_;
    RowListView* list_;
    ManifestJobModel* jobModel_;
    ManifestProblemFilter* shownJobs_;
    QCheckBox* problemsOnly_;
    ManifestJobDelegate* delegate_;
    OLGlassCard* noEntriesCard_;
    QLabel* noEntriesCount_;
    OLSelectableText* firstWarning_;
    QWidget* listSpace_;
    ProgressRow progress_{};
    Summary progressSummary_{};
    QWidget* summaryRow_;
    Summary trailingSummary_{};
    QPushButton* clear_;
    QPushButton* exportReport_;
    QPushButton* cancel_;
    QPushButton* verifyAll_;
    QTimer* spinner_;
};

}  // namespace orlinde
