#pragma once

#include <array>
#include <optional>

#include <QWidget>

#include "HashAlgorithm.h"
#include "RowListView.h"
#include "ScreenParts.h"
#include "export/ListExport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace orlinde {

class FilesModel;
class DropZone;
class FileQueueDelegate;
class FileQueueModel;
class OLGlassCard;
class OLGlassSurface;
class OLPercentText;
class OLSectionHeader;
class OLSpinner;

// The screen of the Files mode: algorithms, the drop zone, the queue with its results, and
// the action bar with progress, export and "Calculate".
class FilesView : public QWidget {
    Q_OBJECT

public:
    explicit FilesView(FilesModel& model, QWidget* parent = nullptr);

    ListExport::Format exportFormat() const { return exportFormat_; }
    // The algorithm of a GNU list, as picked; nothing while the results hold none for it.
    std::optional<HashAlgorithm> gnuListAlgorithm() const;
    QListView* queueView() const { return queue_; }
    FileQueueModel* queueModel() const { return queueModel_; }
    ScreenCommands commands() const;

private:
    // The parts of the screen, top to bottom.
    DropZone* makeDropZone();
    QWidget* makeFolderStatus();
    QWidget* makeAlgorithmsCard();
    QWidget* makeQueue();
    QWidget* makeActionBar();
    void followModel();

    void followState();
    void followStateParts();
    // Where the focus goes when the control that had it went away during a change of state.
    void settleFocus(QWidget* before);
    void followQueueCount();
    // Lays the rows out again when a row's height changed since the last layout.
    void relayoutPendingRows();
    void followAlgorithms();
    void followFolderScan();
    void followScanCount();
    // The formats and GNU algorithms the results can be written in.
    void followExportChoices();
    void showContextMenu(const QPoint& position);

    FilesModel& model_;
    ListExport::Format exportFormat_ = ListExport::Format::plainText;
    // Kept while runs come and go, so that a new run's list is of the same algorithm.
    std::optional<HashAlgorithm> gnuAlgorithmChoice_;

    OLSectionHeader* header_;
    DropZone* dropZone_;
    OLGlassSurface* folderStatus_;
    QWidget* scanningGroup_;
    QLabel* scanCount_;
    QPushButton* cancelScan_;
    QWidget* noticeGroup_;
    QLabel* noticeText_;
    QToolButton* dismissNotice_;
    OLGlassCard* algorithmsCard_;
    QLabel* onePassNote_;
    QToolButton* presets_;
    std::array<QCheckBox*, HashAlgorithm::caseCount> checkBoxes_{};
    QWidget* emptySpace_;
    OLGlassSurface* queueSurface_;
    QLabel* queueCount_;
    QTimer* queueCountTimer_;
    RowListView* queue_;
    FileQueueModel* queueModel_;
    FileQueueDelegate* delegate_;
    QTimer* relayoutTimer_;
    bool relayoutPending_ = false;

    QPushButton* clear_;
    QWidget* processingGroup_;
    QProgressBar* overallProgress_;
    OLPercentText* overallPercent_;
    QPushButton* cancelProcessing_;
    QWidget* idleGroup_;
    QWidget* exportingGroup_;
    OLSpinner* exportSpinner_;
    QPushButton* cancelExport_;
    QComboBox* formatPicker_;
    QComboBox* gnuAlgorithmPicker_;
    QPushButton* export_;
    QPushButton* calculate_;
};

}  // namespace orlinde
