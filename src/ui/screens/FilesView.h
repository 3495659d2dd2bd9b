#pragma once

#include <array>

#include <QWidget>

#include "HashAlgorithm.h"
#include "RowListView.h"
#include "ScreenParts.h"
#include "export/ManifestService.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace orlinde {

class AppViewModel;
class DropZone;
class FileQueueDelegate;
class FileQueueModel;
class OLGlassCard;
class OLGlassSurface;
class OLPercentText;
class OLSpinner;

// The screen of the Files mode: algorithms, the drop zone, the queue with its results, and
// the action bar with progress, export and "Calculate".
class FilesView : public QWidget {
    Q_OBJECT

public:
    explicit FilesView(AppViewModel& model, QWidget* parent = nullptr);

    ManifestService::Format exportFormat() const { return exportFormat_; }
    QListView* queueView() const { return queue_; }
    FileQueueModel* queueModel() const { return queueModel_; }
    ScreenCommands commands() const;

private:
    void followState();
    void followAlgorithms();
    void showContextMenu(const QPoint& position);

    AppViewModel& model_;
    ManifestService::Format exportFormat_ = ManifestService::Format::plainText;

    DropZone* dropZone_;
    OLGlassCard* algorithmsCard_;
    QToolButton* presets_;
    std::array<QCheckBox*, HashAlgorithm::caseCount> checkBoxes_{};
    QWidget* emptySpace_;
    OLGlassSurface* queueSurface_;
    RowListView* queue_;
    FileQueueModel* queueModel_;
    FileQueueDelegate* delegate_;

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
    QPushButton* export_;
    QPushButton* calculate_;
};

}  // namespace orlinde
