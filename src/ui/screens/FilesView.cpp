/*
 * Lays out the file hashing screen and keeps it in step with a FilesModel. Clicks, drops and menu
 * choices go out as calls on the model, and its signals come back into the follow methods.
 * followExportChoices and followFolderScan end in followState, which sets visibility and enabling
 * afresh from the model's flags and then settles the keyboard focus. The constructor makes the
 * widgets before it first runs these methods, since they use the widgets without a null check. Two
 * single-shot timers space out the costly work of a run: counting the jobs and laying out the
 * rows.
 */
#include "FilesView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Destructive.h"
#include "DropZone.h"
#include "FileQueueDelegate.h"
#include "FileQueueModel.h"
#include "FilesModel.h"
#include "FlowLayout.h"
#include "Icons.h"
#include "Kit.h"
#include "RowListView.h"

namespace orlinde {
namespace {

// Why the results cannot be written in a format whose row asks for digests they lack.
QString unusableFormatReason(ListExport::Format format) {
    // The answer becomes the tooltip of a disabled entry in the format picker. A format that takes
    // every algorithm has no reason to give, so it falls out of the switch to the empty string.
    switch (ListExport::listFormat(format).algorithms) {
        case ListExport::AlgorithmRule::oneOfGNU:
            return QStringLiteral("A GNU list needs a checksum other than CRC-32.");
        case ListExport::AlgorithmRule::crc32Only:
            return QStringLiteral("An SFV list needs CRC-32 checksums.");
        case ListExport::AlgorithmRule::every:
            break;
    }
    return {};
}

// The queue's list. A row's height changes only when its digest lines come or go, which the
// model tells apart (FileQueueModel::rowHeightChanged); a list view would lay every row out
// again on each change of a row's state, and a run changes one a file.
class QueueListView : public RowListView {
public:
    using RowListView::RowListView;

protected:
    // Calls the base of all item views directly and so skips the list view's own handling, which
    // would schedule a layout. A real change of height therefore has to arrive another way:
    // makeQueue turns rowHeightChanged into the delegate's sizeHintChanged.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);  // repaints them only
    }
};

// The size is passed along because a string_view need not end in a null character. The characters
// are copied, so the result outlives the text it came from. Each byte becomes one character, which
// suits algorithm names, format names and digests but not UTF-8 text.
QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

FilesView::FilesView(FilesModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    header_ = new OLSectionHeader(
        QStringLiteral("number"), QStringLiteral("File Hashing"),
        QStringLiteral("Calculate multiple checksums in a single local file pass."), this);
    header_->setObjectName(QStringLiteral("sectionHeader"));
    column->addWidget(header_);
    column->addWidget(makeDropZone());
    column->addWidget(makeFolderStatus());
    column->addWidget(makeAlgorithmsCard());
    // This filler and the queue have the same stretch of 1, and followStateParts shows one or the
    // other. Whichever is visible takes the spare height, so the action bar stays at the bottom
    // with or without files.
    emptySpace_ = new QWidget(this);
    emptySpace_->setObjectName(QStringLiteral("emptySpace"));
    column->addWidget(emptySpace_, 1);
    column->addWidget(makeQueue(), 1);
    column->addWidget(makeActionBar());
    // Signals report later changes only, so the calls after this one bring in what the model
    // already holds. followFolderScan ends in followState, so the first full state is applied even
    // if followExportChoices returns early because a run is going on.
    followModel();
    followAlgorithms();
    followExportChoices();
    followFolderScan();
}

DropZone* FilesView::makeDropZone() {
    dropZone_ = new DropZone(
        QStringLiteral("Drop files to calculate checksums"),
        QStringLiteral("Files are processed locally in bounded 8 MiB chunks. Nothing is uploaded."),
        QStringLiteral("Choose Files…"), this, QStringLiteral("Choose Folder…"));
    dropZone_->setObjectName(QStringLiteral("dropZone"));
    dropZone_->actionButton()->setObjectName(QStringLiteral("chooseFiles"));
    dropZone_->secondaryActionButton()->setObjectName(QStringLiteral("chooseFolder"));
    dropZone_->onChoose = [this] { model_.chooseFiles(); };
    dropZone_->onChooseSecondary = [this] { model_.chooseFolder(); };
    dropZone_->onDropPaths = [this](const std::vector<std::filesystem::path>& locations) {
        model_.addDroppedFiles(locations);
    };
    return dropZone_;
}

// The walk of chosen or dropped folders: its count while it runs, then what it skipped.
QWidget* FilesView::makeFolderStatus() {
    // Holds two groups side by side, the running walk and the notice about it. followFolderScan
    // shows at most one of them and hides the whole surface when there is neither.
    folderStatus_ = new OLGlassSurface(12, this);
    folderStatus_->setObjectName(QStringLiteral("folderStatus"));
    auto* statusRow = new QHBoxLayout(folderStatus_);
    statusRow->setContentsMargins(12, 6, 8, 6);
    statusRow->setSpacing(0);
    scanningGroup_ = new QWidget(folderStatus_);
    scanningGroup_->setObjectName(QStringLiteral("scanning"));
    auto* scanningRow = new QHBoxLayout(scanningGroup_);
    scanningRow->setContentsMargins(0, 0, 0, 0);
    scanningRow->setSpacing(8);
    scanningRow->addWidget(new OLSpinner(scanningGroup_));
    scanCount_ = olLabel(QString(), TextStyle::callout, OLForegroundLevel::primary, scanningGroup_);
    scanCount_->setObjectName(QStringLiteral("scanCount"));
    scanningRow->addWidget(scanCount_);
    scanningRow->addStretch(1);
    cancelScan_ = olCancelButton(QStringLiteral("Cancel"), scanningGroup_);
    cancelScan_->setObjectName(QStringLiteral("cancelScan"));
    scanningRow->addWidget(cancelScan_);
    statusRow->addWidget(scanningGroup_);
    noticeGroup_ = new QWidget(folderStatus_);
    noticeGroup_->setObjectName(QStringLiteral("folderNotice"));
    auto* noticeRow = new QHBoxLayout(noticeGroup_);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(8);
    noticeRow->addWidget(olNoticeSymbol(noticeGroup_), 0, Qt::AlignTop);
    noticeText_ =
        olLabel(QString(), TextStyle::callout, OLForegroundLevel::secondary, noticeGroup_);
    noticeText_->setObjectName(QStringLiteral("folderNoticeText"));
    noticeText_->setWordWrap(true);
    noticeText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noticeRow->addWidget(noticeText_, 1);
    dismissNotice_ = olIconButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), noticeGroup_);
    dismissNotice_->setObjectName(QStringLiteral("dismissNotice"));
    noticeRow->addWidget(dismissNotice_, 0, Qt::AlignTop);
    statusRow->addWidget(noticeGroup_);
    connect(cancelScan_, &QPushButton::clicked, this, [this] { model_.cancelFolderScan(); });
    connect(dismissNotice_, &QToolButton::clicked, this,
            [this] { model_.dismissFolderScanNotice(); });
    return folderStatus_;
}

QWidget* FilesView::makeAlgorithmsCard() {
    algorithmsCard_ = new OLGlassCard(14, this);
    algorithmsCard_->setObjectName(QStringLiteral("algorithmsCard"));
    QVBoxLayout* card = algorithmsCard_->contentLayout();
    card->setSpacing(11);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* titleIcon = new QLabel(algorithmsCard_);
    titleIcon->setPixmap(olIconPixmap(QStringLiteral("slider.horizontal.3"),
                                      foregroundColor(OLForegroundLevel::primary), 14,
                                      devicePixelRatioF()));
    titleRow->addWidget(titleIcon);
    titleRow->addWidget(olLabel(QStringLiteral("Algorithms"), TextStyle::headline,
                                OLForegroundLevel::primary, algorithmsCard_));
    titleRow->addStretch(1);
    presets_ = new QToolButton(algorithmsCard_);
    presets_->setObjectName(QStringLiteral("presets"));
    presets_->setText(QStringLiteral("Presets"));
    presets_->setPopupMode(QToolButton::InstantPopup);
    presets_->setFocusPolicy(Qt::TabFocus);
    presets_->setProperty("olBorderless", true);
    auto* presetMenu = new QMenu(presets_);
    const auto addPreset = [this, presetMenu](const QString& title, AlgorithmSet set) {
        // The test for a run is made when the entry is picked, not when the menu is built, so a
        // menu still open as a run starts cannot change the algorithms under it. The set is
        // captured by value because addPreset's argument is gone by then.
        presetMenu->addAction(title, this, [this, set] {
            if (!model_.isProcessing()) {
                model_.setSelectedAlgorithms(set);
            }
        });
    };
    addPreset(QStringLiteral("Recommended — BLAKE3 + SHA-256"), HashAlgorithm::recommended());
    addPreset(QStringLiteral("Compatibility — MD5 + SHA-1 + SHA-256"),
              HashAlgorithm::compatibility());
    addPreset(QStringLiteral("All algorithms"), AlgorithmSet::all());
    presets_->setMenu(presetMenu);
    titleRow->addWidget(presets_);
    card->addLayout(titleRow);

    // One line where the width allows, else two.
    auto* checkRow = new OLFlowLayout(16, 8);
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        auto* box = new QCheckBox(latin1(algorithm.rawValue()), algorithmsCard_);
        box->setObjectName(QStringLiteral("algorithm.") + latin1(algorithm.rawValue()));
        // Tab reaches the box but a click does not move the focus to it, so ticking boxes with the
        // mouse leaves the focus where it was.
        box->setFocusPolicy(Qt::TabFocus);
        // Starts from the model's set, not from the other boxes, and changes one member of it.
        // With SHA-256 selected, ticking BLAKE3 sends both; clearing SHA-256 after that sends
        // BLAKE3 alone. The model's signal then brings the result back through followAlgorithms.
        connect(box, &QCheckBox::toggled, this, [this, algorithm](bool on) {
            AlgorithmSet set = model_.selectedAlgorithms();
            if (on) {
                set.insert(algorithm);
            } else {
                set.erase(algorithm);
            }
            model_.setSelectedAlgorithms(set);
        });
        // The slot is the algorithm's enum value, and followAlgorithms looks the box up in the
        // same way. The array needs a slot for each value in allCases, and followAlgorithms relies
        // on this loop having filled them all.
        checkBoxes_[static_cast<std::size_t>(algorithm.operator HashAlgorithm::Value())] = box;
        checkRow->addWidget(box);
    }
    card->addLayout(checkRow);
    onePassNote_ =
        olLabel(QStringLiteral("All selected algorithms are calculated in one file pass."),
                TextStyle::caption, OLForegroundLevel::secondary, algorithmsCard_);
    onePassNote_->setObjectName(QStringLiteral("onePassNote"));
    card->addWidget(onePassNote_);
    return algorithmsCard_;
}

QWidget* FilesView::makeQueue() {
    queueSurface_ = new OLGlassSurface(14, this);
    queueSurface_->setObjectName(QStringLiteral("queueSurface"));
    auto* surfaceLayout = new QVBoxLayout(queueSurface_);
    surfaceLayout->setContentsMargins(1, 6, 1, 6);
    surfaceLayout->setSpacing(4);
    // How far the queue has come, over its rows.
    queueCount_ =
        olLabel(QString(), TextStyle::caption, OLForegroundLevel::secondary, queueSurface_);
    queueCount_->setObjectName(QStringLiteral("queueCount"));
    queueCount_->setContentsMargins(11, 2, 11, 0);
    surfaceLayout->addWidget(queueCount_);
    // Counting reads every job: at most a few times a second while results pour in.
    queueCountTimer_ = new QTimer(this);
    queueCountTimer_->setSingleShot(true);
    queueCountTimer_->setInterval(150);
    connect(queueCountTimer_, &QTimer::timeout, this, &FilesView::followQueueCount);
    // A running timer is left alone, not restarted. Changes at 0, 50 and 100 ms give one count at
    // 150 ms; restarting on each change would put the count off for as long as results kept coming
    // faster than the interval.
    const auto countSoon = [this] {
        if (!queueCountTimer_->isActive()) {
            queueCountTimer_->start();
        }
    };
    connect(&model_, &FilesModel::jobChanged, this, countSoon);
    connect(&model_, &FilesModel::jobsChanged, this, countSoon);
    queue_ = new QueueListView(queueSurface_);
    queue_->setObjectName(QStringLiteral("queue"));
    queue_->setAccessibleName(QStringLiteral("Files"));
    queue_->setFrameShape(QFrame::NoFrame);
    queue_->viewport()->setAutoFillBackground(false);
    queue_->setAttribute(Qt::WA_TranslucentBackground);
    queue_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    queue_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    queue_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows with digest lines are taller than rows without, so the view has to ask the delegate for
    // each row's size and may not reuse the first one.
    queue_->setUniformItemSizes(false);
    // In one pass (some milliseconds for a full queue): a layout in batches shows no row until
    // its last batch, and the layouts of a run would each start it over.
    queue_->setLayoutMode(QListView::SinglePass);
    queue_->setMouseTracking(true);
    queue_->setContextMenuPolicy(Qt::CustomContextMenu);
    queueModel_ = new FileQueueModel(model_, this);
    delegate_ = new FileQueueDelegate(model_, this);
    queue_->setModel(queueModel_);
    queue_->setItemDelegate(delegate_);
    // A change of one row's height lays out every row again: while a run fills rows in, that
    // is done a few times a second, not once a file, so that the rows stay painted meanwhile.
    relayoutTimer_ = new QTimer(this);
    relayoutTimer_->setSingleShot(true);
    relayoutTimer_->setInterval(200);
    // The first change is laid out at once and starts a pause of 200 ms; changes within the pause
    // only set a flag. With changes at 0, 50 and 120 ms there are two layouts, at 0 and at 200 ms.
    // A flag is enough, without the rows, because one layout covers them all.
    connect(queueModel_, &FileQueueModel::rowHeightChanged, this, [this](const QModelIndex& row) {
        if (relayoutTimer_->isActive()) {
            relayoutPending_ = true;
            return;
        }
        Q_EMIT delegate_->sizeHintChanged(row);
        relayoutTimer_->start();
    });
    connect(relayoutTimer_, &QTimer::timeout, this, &FilesView::relayoutPendingRows);
    connect(queue_, &QListView::customContextMenuRequested, this, &FilesView::showContextMenu);
    // The index is turned into the job's id at once, since the model knows jobs by id and a row
    // number shifts when an earlier row goes.
    connect(queue_, &RowListView::removeRequested, this, [this](const QModelIndex& index) {
        model_.removeJob(index.data(FileQueueModel::jobIDRole).toUuid());
    });
    connect(queue_, &RowListView::copyRequested, this, [this](const QModelIndex& index) {
        model_.copyAllHashes(index.data(FileQueueModel::jobIDRole).toUuid());
    });
    surfaceLayout->addWidget(queue_);
    return queueSurface_;
}

QWidget* FilesView::makeActionBar() {
    auto* bar = new OLGlassSurface(12, this);
    bar->setObjectName(QStringLiteral("actionBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 12, 12, 12);
    barRow->setSpacing(10);
    clear_ = olButton(QStringLiteral("Clear"), bar);
    clear_->setObjectName(QStringLiteral("clear"));
    markDestructive(clear_);
    barRow->addWidget(clear_);
    barRow->addStretch(1);

    // This group and idleGroup_ share the right side of the bar. followStateParts shows exactly
    // one of them, depending on whether a run is going on.
    processingGroup_ = new QWidget(bar);
    auto* processingRow = new QHBoxLayout(processingGroup_);
    processingRow->setContentsMargins(0, 0, 0, 0);
    processingRow->setSpacing(10);
    overallProgress_ = new QProgressBar(processingGroup_);
    overallProgress_->setObjectName(QStringLiteral("overallProgress"));
    overallProgress_->setFixedWidth(180);
    // The model's progress is a fraction from 0 to 1, and the bar takes whole numbers. Steps of a
    // thousandth keep it moving smoothly: 0.4567 becomes 457. Both places that set the value
    // multiply by the same 1000, so a new range means changing them too.
    overallProgress_->setRange(0, 1000);
    overallProgress_->setTextVisible(false);
    overallProgress_->setMaximumHeight(8);
    processingRow->addWidget(overallProgress_);
    overallPercent_ = new OLPercentText(processingGroup_);
    overallPercent_->setObjectName(QStringLiteral("overallPercent"));
    overallPercent_->setFont(textFont(TextStyle::caption));
    olForegroundColor(overallPercent_, foregroundColor(OLForegroundLevel::secondary));
    overallPercent_->setFixedWidth(42);
    overallPercent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    processingRow->addWidget(overallPercent_);
    cancelProcessing_ = olCancelButton(QStringLiteral("Cancel"), processingGroup_);
    cancelProcessing_->setObjectName(QStringLiteral("cancelProcessing"));
    processingRow->addWidget(cancelProcessing_);
    barRow->addWidget(processingGroup_);

    idleGroup_ = new QWidget(bar);
    auto* idleRow = new QHBoxLayout(idleGroup_);
    idleRow->setContentsMargins(0, 0, 0, 0);
    idleRow->setSpacing(10);
    exportingGroup_ = new QWidget(idleGroup_);
    exportingGroup_->setObjectName(QStringLiteral("exporting"));
    auto* exportingRow = new QHBoxLayout(exportingGroup_);
    exportingRow->setContentsMargins(0, 0, 0, 0);
    exportingRow->setSpacing(6);
    exportSpinner_ = new OLSpinner(exportingGroup_);
    exportingRow->addWidget(exportSpinner_);
    exportingRow->addWidget(olLabel(QStringLiteral("Exporting…"), TextStyle::caption,
                                    OLForegroundLevel::primary, exportingGroup_));
    cancelExport_ = olCancelButton(QStringLiteral("Cancel"), exportingGroup_);
    cancelExport_->setObjectName(QStringLiteral("cancelExport"));
    exportingRow->addWidget(cancelExport_);
    idleRow->addWidget(exportingGroup_);
    formatPicker_ = new QComboBox(idleGroup_);
    formatPicker_->setObjectName(QStringLiteral("exportFormat"));
    formatPicker_->setAccessibleName(QStringLiteral("Export"));
    for (ListExport::Format format : ListExport::allFormats) {
        formatPicker_->addItem(latin1(ListExport::rawValue(format)), static_cast<int>(format));
    }
    // Measured after the loop has added the formats, so that the width fits the longest name; 90
    // pixels is the least it gets. Formats added later would not widen it.
    formatPicker_->setFixedWidth(std::max(90, formatPicker_->sizeHint().width()));
    idleRow->addWidget(formatPicker_);
    gnuAlgorithmPicker_ = new QComboBox(idleGroup_);
    gnuAlgorithmPicker_->setObjectName(QStringLiteral("gnuAlgorithm"));
    gnuAlgorithmPicker_->setAccessibleName(QStringLiteral("Checksum of the GNU list"));
    gnuAlgorithmPicker_->setToolTip(QStringLiteral("The checksum the GNU list holds"));
    gnuAlgorithmPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    idleRow->addWidget(gnuAlgorithmPicker_);
    export_ = olButton(QStringLiteral("Export…"), idleGroup_);
    export_->setObjectName(QStringLiteral("export"));
    idleRow->addWidget(export_);
    calculate_ = olButton(QStringLiteral("Calculate"), idleGroup_);
    calculate_->setObjectName(QStringLiteral("calculate"));
    olProminentButton(calculate_);
    idleRow->addWidget(calculate_);
    barRow->addWidget(idleGroup_);

    connect(clear_, &QPushButton::clicked, this, [this] { model_.clearFiles(); });
    connect(cancelProcessing_, &QPushButton::clicked, this, [this] { model_.cancelProcessing(); });
    connect(cancelExport_, &QPushButton::clicked, this, [this] { model_.cancelExport(); });
    // Connected once the picker is filled and the whole bar exists. Adding the first item already
    // changes the current index, and followState would then reach for buttons not made yet. The
    // rows stand in the order of allFormats, so the row is the array index; -1, which a picker
    // without a selection reports, is raised to 0.
    connect(formatPicker_, &QComboBox::currentIndexChanged, this, [this](int row) {
        exportFormat_ = ListExport::allFormats[static_cast<std::size_t>(std::max(0, row))];
        followState();
    });
    // Remembers the user's pick apart from the picker, whose items are thrown away and refilled by
    // followExportChoices. That refill blocks the picker's signals, so it does not pass through
    // here.
    connect(gnuAlgorithmPicker_, &QComboBox::currentIndexChanged, this,
            [this] { gnuAlgorithmChoice_ = gnuListAlgorithm(); });
    // The algorithm goes along only for a GNU list. For other formats the hidden picker may still
    // hold a pick, which must not reach the export.
    connect(export_, &QPushButton::clicked, this, [this] {
        model_.exportResults(exportFormat_, exportFormat_ == ListExport::Format::gnu
                                                ? gnuListAlgorithm()
                                                : std::nullopt);
    });
    connect(calculate_, &QPushButton::clicked, this, [this] { model_.startProcessing(); });
    pressOnReturn(this, calculate_);
    return bar;
}

// The screen redraws from the model's signals alone.
void FilesView::followModel() {
    // The loop needs signals of one and the same pointer type. A signal with other parameters
    // cannot join this list and is connected by itself below.
    for (auto signal :
         {&FilesModel::jobsReset, &FilesModel::resultsChanged, &FilesModel::isProcessingChanged,
          &FilesModel::isExportingChanged, &FilesModel::selectedAlgorithmsChanged}) {
        connect(&model_, signal, this, &FilesView::followState);
    }
    connect(&model_, &FilesModel::jobsAppended, this, &FilesView::followState);
    connect(&model_, &FilesModel::jobRemoved, this, &FilesView::followState);
    connect(&model_, &FilesModel::overallProgressChanged, this, [this] {
        overallProgress_->setValue(static_cast<int>(std::lround(model_.overallProgress() * 1000)));
        overallPercent_->setValue(model_.overallProgress());
    });
    connect(&model_, &FilesModel::selectedAlgorithmsChanged, this, &FilesView::followAlgorithms);
    // Qt calls slots in the order they were connected, so when a run ends followState comes first
    // and still sees the old GNU choices. followExportChoices then refills them and calls
    // followState again, which leaves the buttons matching the new results.
    connect(&model_, &FilesModel::resultsChanged, this, &FilesView::followExportChoices);
    connect(&model_, &FilesModel::isProcessingChanged, this, &FilesView::followExportChoices);
    connect(&model_, &FilesModel::isScanningFoldersChanged, this, &FilesView::followFolderScan);
    connect(&model_, &FilesModel::folderScanNoticeChanged, this, &FilesView::followFolderScan);
    connect(&model_, &FilesModel::scannedFileCountChanged, this, &FilesView::followScanCount);
}

// Reads back the enum value that followExportChoices stored as the item's data. An empty picker
// has no current data, which gives nullopt instead of algorithm 0.
std::optional<HashAlgorithm> FilesView::gnuListAlgorithm() const {
    const QVariant picked = gnuAlgorithmPicker_->currentData();
    if (!picked.isValid()) {
        return std::nullopt;
    }
    return HashAlgorithm(static_cast<HashAlgorithm::Value>(picked.toInt()));
}

void FilesView::followExportChoices() {
    // Judging the formats reads every result: not once per result while a run adds them, but
    // when it is over (the pickers are hidden meanwhile).
    if (model_.isProcessing()) {
        return;
    }
    const bool hasResults = !model_.results().empty();
    // Entries can be disabled one by one only through the standard item model that a combo box
    // makes for itself. Giving the picker a model of another type would make this cast null.
    auto* formats = qobject_cast<QStandardItemModel*>(formatPicker_->model());
    for (std::size_t row = 0; row < ListExport::allFormats.size(); ++row) {
        const ListExport::Format format = ListExport::allFormats[row];
        QStandardItem* item = formats->item(static_cast<int>(row));
        // Without results there is nothing to judge, so every format can be picked ahead of a run.
        // Disabling an entry later does not unselect it; followStateParts asks canExport about the
        // selected format too, and turns Export off.
        const bool usable = !hasResults || model_.canExport(format);
        item->setEnabled(usable);
        item->setToolTip(usable ? QString() : unusableFormatReason(format));
    }

    // The GNU list's algorithms, with the one last picked while the results hold it.
    const std::optional<HashAlgorithm> picked = gnuAlgorithmChoice_;
    // Clearing and refilling change the current index. Without the blocker the handler would take
    // each of these for a pick by the user and overwrite gnuAlgorithmChoice_.
    const QSignalBlocker quiet(gnuAlgorithmPicker_);
    gnuAlgorithmPicker_->clear();
    for (HashAlgorithm algorithm : model_.gnuListAlgorithms()) {
        gnuAlgorithmPicker_->addItem(latin1(algorithm.rawValue()),
                                     static_cast<int>(HashAlgorithm::Value(algorithm)));
    }
    if (picked) {
        const int row =
            gnuAlgorithmPicker_->findData(static_cast<int>(HashAlgorithm::Value(*picked)));
        // findData gives -1 when the results no longer hold the remembered algorithm, and the
        // first entry is shown instead. gnuAlgorithmChoice_ keeps its value, so the old pick
        // returns once later results hold it again.
        gnuAlgorithmPicker_->setCurrentIndex(std::max(0, row));
    }
    // Needed even if no flag changed, because the GNU picker is hidden while it has no entries and
    // the refill may have changed that.
    followState();
}

// A running walk wins over a notice: with both, only the spinner and the count show, and the
// notice appears when the walk ends. followState comes last because the walk also locks the drop
// zone, Export and Calculate.
void FilesView::followFolderScan() {
    const bool scanning = model_.isScanningFolders();
    const std::optional<QString>& notice = model_.folderScanNotice();
    scanningGroup_->setVisible(scanning);
    noticeGroup_->setVisible(!scanning && notice.has_value());
    noticeText_->setText(notice.value_or(QString()));
    folderStatus_->setVisible(scanning || notice.has_value());
    followScanCount();
    followState();
}

void FilesView::followScanCount() {
    // One file reads "Scanning… 1 file"; zero takes the plural, "Scanning… 0 files".
    const std::int64_t count = model_.scannedFileCount();
    scanCount_->setText(QStringLiteral("Scanning… ") + groupedInteger(count) +
                        (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files")));
}

// Hands out the screen's own buttons, not copies. The view owns them through its layouts and
// parents, so the result must not be used after the view is gone.
ScreenCommands FilesView::commands() const {
    return {{dropZone_->actionButton(), QStringLiteral("Choose Files…")},
            {dropZone_->secondaryActionButton(), QStringLiteral("Choose Folder…")},
            export_,
            calculate_,
            {cancelProcessing_, cancelScan_, cancelExport_}};
}

void FilesView::followAlgorithms() {
    const AlgorithmSet selected = model_.selectedAlgorithms();
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        QCheckBox* box =
            checkBoxes_[static_cast<std::size_t>(algorithm.operator HashAlgorithm::Value())];
        // Setting a box from code emits toggled as a click does. Unblocked, that would send a set
        // back to the model in the middle of showing the model's own change.
        const QSignalBlocker quiet(box);
        box->setChecked(selected.contains(algorithm));
    }
}

void FilesView::followState() {
    // Taken before anything changes, because Qt moves the focus as soon as its widget is hidden or
    // disabled. Afterwards there would be no telling which control had it.
    QWidget* const focusBefore = QApplication::focusWidget();
    followStateParts();
    settleFocus(focusBefore);
}

void FilesView::settleFocus(QWidget* before) {
    // Focus outside this screen, or none at all, is left alone, so a change in the model cannot
    // pull the keyboard away from another part of the window.
    if (!before || !(before == this || isAncestorOf(before))) {
        return;
    }
    QWidget* now = QApplication::focusWidget();
    // A control that kept the focus needs no help. The view itself is the exception: it holds the
    // focus as a stopgap, so each later state change goes on from here and tries the handover
    // again, for example when a walk has ended.
    if (now == before && now != this) {
        return;
    }
    // The control with the focus went away (a choose button while a folder is walked, Calculate
    // while the run goes on): Qt would hand the focus to the next control, which may be a Cancel
    // or "Clear". The screen holds it instead, and hands it to the next step once the model's
    // change is complete (a walk's files arrive just after it ends).
    setFocus(Qt::OtherFocusReason);
    // Runs on the next turn of the event loop and looks again. If the user has moved the focus
    // meanwhile it stays there, and during a walk the view goes on holding it.
    QTimer::singleShot(0, this, [this] {
        if (QApplication::focusWidget() != this || model_.isScanningFolders()) {
            return;
        }
        const auto usable = [](QWidget* widget) {
            // Asks whether the widget would show if its window did, so a hidden parent group
            // counts but a window not yet shown does not.
            return widget->isVisibleTo(widget->window()) && widget->isEnabled();
        };
        // The order is the likely next step. With files and algorithms chosen it is Calculate;
        // during a run, which hides Calculate, it is the queue; with no files the queue is hidden
        // too, and the choose button gets the focus. If none is usable, the view keeps it.
        for (QWidget* next : {static_cast<QWidget*>(calculate_), static_cast<QWidget*>(queue_),
                              static_cast<QWidget*>(dropZone_->actionButton())}) {
            if (usable(next)) {
                next->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    });
}

// Works everything out from the model each time and remembers nothing of the state before, so it
// may run repeatedly or in any order with the other follow methods. Call it through followState,
// since hiding and disabling here can lose the focus.
void FilesView::followStateParts() {
    const bool processing = model_.isProcessing();
    const bool exporting = model_.isExporting();
    const bool scanning = model_.isScanningFolders();
    const bool hasJobs = !model_.jobs().empty();

    dropZone_->setEnabled(!processing && !exporting && !scanning);
    // With rows to show, the header and the drop zone's second line give their room to them
    // (the slim zone still says what to drop), and the note stays as the card's tooltip.
    header_->setVisible(!hasJobs);
    dropZone_->setSlim(hasJobs);
    onePassNote_->setVisible(!hasJobs);
    algorithmsCard_->setToolTip(hasJobs ? onePassNote_->text() : QString());
    algorithmsCard_->setEnabled(!processing);
    emptySpace_->setVisible(!hasJobs);
    queueSurface_->setVisible(hasJobs);
    clear_->setEnabled(hasJobs && !exporting);
    processingGroup_->setVisible(processing);
    idleGroup_->setVisible(!processing);
    exportingGroup_->setVisible(exporting);
    formatPicker_->setEnabled(!exporting);
    const bool gnu = exportFormat_ == ListExport::Format::gnu;
    gnuAlgorithmPicker_->setVisible(gnu && gnuAlgorithmPicker_->count() > 0);
    gnuAlgorithmPicker_->setEnabled(!exporting);
    // An export while a walk runs would be of a queue about to grow.
    export_->setEnabled(!processing && !model_.results().empty() && !exporting && !scanning &&
                        model_.canExport(exportFormat_));
    calculate_->setEnabled(hasJobs && !model_.selectedAlgorithms().empty() && !exporting &&
                           !scanning);
    overallProgress_->setValue(static_cast<int>(std::lround(model_.overallProgress() * 1000)));
    overallPercent_->setValue(model_.overallProgress());
    // During a run the count can wait for the timer. Otherwise it is made now, so the final
    // numbers do not lag behind the end of the run.
    if (processing) {
        if (!queueCountTimer_->isActive()) {
            queueCountTimer_->start();
        }
    } else {
        followQueueCount();
        relayoutPendingRows();  // the last rows of a run get their height at once
    }
    // The remove buttons are painted: their look follows the busy flags.
    queue_->viewport()->update();
}

// Comes from the timer and from the end of a run. With nothing pending the timer is not started
// again, so the next change of height is laid out at once. Otherwise the pause begins anew, which
// keeps layouts about 200 ms apart during a run.
void FilesView::relayoutPendingRows() {
    if (!relayoutPending_) {
        return;
    }
    relayoutPending_ = false;
    // Row 0 stands for all the rows that changed: the list answers the signal for any one row by
    // laying out every row.
    Q_EMIT delegate_->sizeHintChanged(queueModel_->index(0));
    relayoutTimer_->start();
}

void FilesView::followQueueCount() {
    // A count still waiting on the timer would only repeat this one, so it is dropped.
    queueCountTimer_->stop();
    std::int64_t done = 0;
    std::int64_t failed = 0;
    // Jobs in any other state count only in the total. With 12 jobs, 7 complete and 1 failed, the
    // line reads "12 files · 7 done · 1 failed"; parts that are zero are left out.
    for (const FileJob& job : model_.jobs()) {
        done += job.state.kind == FileJob::State::Kind::complete ? 1 : 0;
        failed += job.state.kind == FileJob::State::Kind::failed ? 1 : 0;
    }
    const auto total = static_cast<std::int64_t>(model_.jobs().size());
    QString text =
        groupedInteger(total) + (total == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    if (done > 0) {
        text += QStringLiteral(" · ") + groupedInteger(done) + QStringLiteral(" done");
    }
    if (failed > 0) {
        text += QStringLiteral(" · ") + groupedInteger(failed) + QStringLiteral(" failed");
    }
    queueCount_->setText(text);
}

void FilesView::showContextMenu(const QPoint& position) {
    // The position is in the viewport's coordinates, which is what indexAt expects and why the
    // viewport maps it to the screen at the end. A click below the last row hits no row and opens
    // no menu.
    const QModelIndex index = queue_->indexAt(position);
    if (!index.isValid()) {
        return;
    }
    // The entries run later, when rows may have come or gone and the index may name another file.
    // They capture the id and a copy of the path instead.
    const QUuid id = index.data(FileQueueModel::jobIDRole).toUuid();
    const QString path = index.data(FileQueueModel::pathRole).toString();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    // popup returns at once, so nothing here waits to delete the menu. Without this each opening
    // would leave one more menu behind as a child of the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (model_.result(id)) {
        menu->addAction(QStringLiteral("Copy all checksums"), this,
                        [this, id] { model_.copyAllHashes(id); })
            ->setShortcut(QKeySequence::Copy);
    }
    menu->addAction(QStringLiteral("Copy path"), this, [this, path] { model_.copyText(path); });
    menu->addAction(QStringLiteral("Show in File Manager"), this,
                    [this, id] { model_.revealInFileManager(id); });
    // The row's painted buttons, for the keyboard: one copy per digest, and the removal.
    if (const FileResult* result = model_.result(id)) {
        menu->addSeparator();
        for (const auto& [algorithm, digest] : result->hashes) {
            // Copied out of the result now, because the result may be gone from the model by the
            // time the entry is picked.
            const QString text = latin1(digest);
            menu->addAction(QStringLiteral("Copy ") + latin1(algorithm.rawValue()), this,
                            [this, text] { model_.copyText(text); });
        }
    }
    menu->addSeparator();
    QAction* remove =
        menu->addAction(QStringLiteral("Remove"), this, [this, id] { model_.removeJob(id); });
    remove->setShortcut(QKeySequence::Delete);
    // The same three flags that lock the drop zone: the queue must not lose a row while it is
    // being hashed, exported or filled by a walk.
    remove->setEnabled(!model_.isProcessing() && !model_.isExporting() &&
                       !model_.isScanningFolders());
    menu->popup(queue_->viewport()->mapToGlobal(position));
}

}  // namespace orlinde
