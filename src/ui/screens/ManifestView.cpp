/*
 * Builds the screen that verifies a checksum list against a folder and keeps it in step with its
 * ManifestModel. The constructor makes the widgets from top to bottom, then followModel connects
 * them and followState fills them in; these last two use widget pointers, so they must come after
 * the building. User actions go to the model, and its signals lead back to followState, which
 * reads the state afresh and then settles the keyboard focus. Entries reach the list through
 * ManifestJobModel and ManifestProblemFilter, and a timer turns the spinners in view while a
 * verification runs.
 */
#include "ManifestView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "Destructive.h"
#include "DisplayText.h"
#include "FileQueueModel.h"
#include "Icons.h"
#include "Kit.h"
#include "ManifestJobDelegate.h"
#include "ManifestJobModel.h"
#include "ManifestModel.h"
#include "RowListView.h"

namespace orlinde {
namespace {

// An absent location stays absent instead of becoming an empty string, so that showLocation can
// tell it apart and show its prompt.
std::optional<QString> shownPath(const std::optional<std::filesystem::path>& location) {
    return location ? std::optional<QString>(displayPath(*location)) : std::nullopt;
}

QString count(std::int64_t value) {
    return QString::number(value);
}

// The folders the search for unlisted files could not read, with the symbol the Files screen
// puts before what a folder walk skipped.
QWidget* unlistedNoticeRow(const QString& name, QLabel* text, Qt::Alignment iconAlignment,
                           QWidget* parent) {
    auto* notice = new QWidget(parent);
    notice->setObjectName(name);
    notice->setToolTip(
        QStringLiteral("The search for unlisted files could not look inside these folders"));
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(olNoticeSymbol(notice), 0, iconAlignment);
    // The caller makes the label and decides how it shortens or wraps. Moving it into the notice
    // means that hiding the notice hides symbol and text together, and that the notice then owns
    // it.
    text->setParent(notice);
    text->setObjectName(name + QStringLiteral("Text"));
    row->addWidget(text, 1);
    return notice;
}

// The entries' list. Its rows all have one height and a change of state moves none of them:
// a changed row is repainted, and a list of a million rows is not laid out again as QListView
// would do on every change.
class EntryListView : public RowListView {
public:
    using RowListView::RowListView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override {
        // Goes past QListView to its base class on purpose, which still repaints the changed rows.
        // This holds only as long as no role changes a row's height; otherwise the list would keep
        // outdated positions.
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }
};

}  // namespace

ManifestView::ManifestView(ManifestModel& model, QWidget* parent)
    : QWidget(parent), model_(model), spinner_(new QTimer(this)) {
    // Qt's default Tab order follows the order in which widgets are made, so the order of the
    // calls below decides more than the layout.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(new OLSectionHeader(
        QStringLiteral("checklist"), QStringLiteral("Verify Manifest"),
        QStringLiteral("Verify GNU, BSD-tag, SFV and hashdeep checksum lists against a selected "
                       "root folder."),
        this));
    addChoiceCards(column);
    column->addWidget(makeAmbiguityRow());
    column->addWidget(makeLoadingRow());
    column->addWidget(makeCountsLine());
    column->addWidget(makeList(), 1);
    column->addWidget(makeNoEntriesCard());
    // An empty widget with the same stretch as the list. followStateParts shows it whenever the
    // list is hidden, so the progress area and the buttons stay at the bottom instead of moving
    // up.
    listSpace_ = new QWidget(this);
    listSpace_->setObjectName(QStringLiteral("listSpace"));
    column->addWidget(listSpace_, 1);
    addProgressArea(column);
    column->addLayout(makeButtons());
    // The signals are connected before the first followState. Both need the finished widgets,
    // since the handlers use their pointers without checking them.
    followModel();
    followState();
}

// The checksum file and the root folder, each in a card of its own.
void ManifestView::addChoiceCards(QVBoxLayout* column) {
    // Wraps a finished picker row in a titled card. PickerRow is passed by value, but it holds
    // pointers, so the copy refers to the same widgets. The returned layout lets the caller add
    // more beneath the row.
    const auto choiceCard = [this, column](const QString& symbol, const QString& title,
                                           PickerRow row) -> QVBoxLayout* {
        auto* card = new OLGlassCard(14, this);
        QVBoxLayout* content = card->contentLayout();
        content->setSpacing(8);
        content->addWidget(new SymbolLabel(symbol, title, TextStyle::headline,
                                           foregroundColor(OLForegroundLevel::primary), card),
                           0, Qt::AlignLeft);
        // filePickerRow creates the row as a child of the screen, before its card exists; here it
        // moves to the card that will show it.
        row.row->setParent(card);
        content->addWidget(row.row);
        column->addWidget(card);
        return content;
    };
    listRow_ = filePickerRow(QStringLiteral("list"), QStringLiteral("Choose checksum file"),
                             [this] { model_.chooseListFile(); });
    choiceCard(QStringLiteral("doc.text"), QStringLiteral("Checksum file"), listRow_);
    rootRow_ = filePickerRow(QStringLiteral("root"), QStringLiteral("Choose root folder"),
                             [this] { model_.chooseRoot(); });
    QVBoxLayout* rootCard =
        choiceCard(QStringLiteral("folder"), QStringLiteral("Root folder"), rootRow_);
    // Only for a list that names files by absolute paths, as hashdeep writes them.
    acceptAbsolutePaths_ =
        new QCheckBox(QStringLiteral("Accept absolute paths inside the root folder"), this);
    acceptAbsolutePaths_->setObjectName(QStringLiteral("acceptAbsolutePaths"));
    acceptAbsolutePaths_->setFont(textFont(TextStyle::caption));
    acceptAbsolutePaths_->setToolTip(
        QStringLiteral("Verify the entries whose absolute path lies inside the root folder; "
                       "paths that lead outside it still fail"));
    // Goes beneath the root's path, inside the same card. followStateParts shows it once a loaded
    // list turns out to hold absolute paths.
    rootCard->addWidget(acceptAbsolutePaths_);
}

// The choice for digests whose length fits two algorithms.
QWidget* ManifestView::makeAmbiguityRow() {
    ambiguityRow_ = new OLGlassSurface(12, this);
    ambiguityRow_->setObjectName(QStringLiteral("ambiguityRow"));
    auto* ambiguity = new QHBoxLayout(ambiguityRow_);
    ambiguity->setContentsMargins(12, 8, 12, 8);
    ambiguity->setSpacing(10);
    // Empty for now: the sentence contains the number of ambiguous lines and is written by
    // followStateParts.
    ambiguityText_ = olLabel({}, TextStyle::body, OLForegroundLevel::primary, ambiguityRow_);
    ambiguityText_->setObjectName(QStringLiteral("ambiguityText"));
    ambiguity->addWidget(ambiguityText_, 1);
    ambiguity->addWidget(olLabel(QStringLiteral("64-digit lines are:"), TextStyle::body,
                                 OLForegroundLevel::secondary, ambiguityRow_));
    // Makes one answer button, titled with the algorithm's own raw name. The click handler keeps
    // its own copy of the algorithm, because the parameter is gone by the time the button is
    // pressed.
    const auto choice = [this, ambiguity](HashAlgorithm algorithm, const QString& name) {
        const std::string_view title = algorithm.rawValue();
        auto* button = olButton(
            QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size())), ambiguityRow_);
        button->setObjectName(name);
        // One press settles the question for the whole list, not line by line: the model gets just
        // the algorithm.
        connect(button, &QPushButton::clicked, this,
                [this, algorithm] { model_.resolveAmbiguity(algorithm); });
        ambiguity->addWidget(button);
        return button;
    };
    ambiguousAsSHA256_ = choice(HashAlgorithm::sha256, QStringLiteral("ambiguousAsSHA256"));
    ambiguousAsBLAKE3_ = choice(HashAlgorithm::blake3, QStringLiteral("ambiguousAsBLAKE3"));
    return ambiguityRow_;
}

// The row is laid out once and then merely shown or hidden by followStateParts, which puts it in
// the place of the counts and the list while a file is read.
QWidget* ManifestView::makeLoadingRow() {
    loadingRow_ = new OLGlassSurface(12, this);
    loadingRow_->setObjectName(QStringLiteral("loadingRow"));
    auto* loading = new QHBoxLayout(loadingRow_);
    loading->setContentsMargins(12, 12, 12, 12);
    loading->setSpacing(10);
    loading->addWidget(new OLSpinner(loadingRow_));
    loading->addWidget(olLabel(QStringLiteral("Reading checksum file…"), TextStyle::body,
                               OLForegroundLevel::secondary, loadingRow_));
    loading->addStretch(1);
    return loadingRow_;
}

// The labels are made without numbers. followStateParts fills them and hides those whose count is
// zero, so the line shows only what applies to the loaded list.
QWidget* ManifestView::makeCountsLine() {
    countsLine_ = new QWidget(this);
    countsLine_->setObjectName(QStringLiteral("countsLine"));
    auto* counts = new QHBoxLayout(countsLine_);
    counts->setContentsMargins(0, 0, 0, 0);
    counts->setSpacing(14);
    const QColor secondary = foregroundColor(OLForegroundLevel::secondary);
    entryCount_ = new SymbolLabel(QStringLiteral("list.number"), QString(), TextStyle::caption,
                                  secondary, countsLine_);
    entryCount_->setObjectName(QStringLiteral("entryCount"));
    counts->addWidget(entryCount_);
    ignoredCount_ = olLabel({}, TextStyle::caption, OLForegroundLevel::secondary, countsLine_);
    ignoredCount_->setObjectName(QStringLiteral("ignoredCount"));
    counts->addWidget(ignoredCount_);
    unsupportedCount_ = new SymbolLabel(QStringLiteral("exclamationmark.triangle"), QString(),
                                        TextStyle::caption, Theme::orange(), countsLine_);
    unsupportedCount_->setObjectName(QStringLiteral("unsupportedCount"));
    counts->addWidget(unsupportedCount_);
    notPresentCount_ = olLabel({}, TextStyle::caption, OLForegroundLevel::secondary, countsLine_);
    notPresentCount_->setObjectName(QStringLiteral("notPresentCount"));
    counts->addWidget(notPresentCount_);
    // A button and not a label, because pressing it opens the window with the files behind the
    // number.
    unlistedCount_ = olButton({}, countsLine_);
    unlistedCount_->setObjectName(QStringLiteral("unlistedCount"));
    unlistedCount_->setFont(textFont(TextStyle::caption));
    unlistedCount_->setToolTip(
        QStringLiteral("Show the files beneath the root that no entry names"));
    counts->addWidget(unlistedCount_);
    // Then the folders its search could not read, in the line's free room: one line, so that
    // the list keeps its room at the window's smallest size, shortened in the middle where it
    // does not fit (its tooltip and the window of the unlisted files say it whole). The room
    // stays when there is nothing to say.
    auto* noticeRoom = new QWidget(countsLine_);
    auto* room = new QHBoxLayout(noticeRoom);
    room->setContentsMargins(0, 0, 0, 0);
    unlistedNoticeText_ = new MiddleElidedLabel(noticeRoom);
    unlistedNoticeText_->setFont(textFont(TextStyle::caption));
    olForegroundColor(unlistedNoticeText_, secondary);
    unlistedNotice_ = unlistedNoticeRow(QStringLiteral("unlistedNotice"), unlistedNoticeText_,
                                        Qt::AlignVCenter, noticeRoom);
    room->addWidget(unlistedNotice_, 1);
    // The stretch belongs to the surrounding widget, not to the notice inside it. When the notice
    // is hidden the room remains, and "Problems only" keeps its place at the right end.
    counts->addWidget(noticeRoom, 1);
    problemsOnly_ = new QCheckBox(QStringLiteral("Problems only"), countsLine_);
    problemsOnly_->setObjectName(QStringLiteral("problemsOnly"));
    problemsOnly_->setFont(textFont(TextStyle::caption));
    problemsOnly_->setToolTip(QStringLiteral("Show only the entries that did not match"));
    counts->addWidget(problemsOnly_);
    return countsLine_;
}

QWidget* ManifestView::makeList() {
    listSurface_ = new OLGlassSurface(14, this);
    listSurface_->setObjectName(QStringLiteral("listSurface"));
    auto* surfaceLayout = new QVBoxLayout(listSurface_);
    surfaceLayout->setContentsMargins(1, 6, 1, 6);
    // EntryListView rather than a plain RowListView, for the sake of its cheap dataChanged; it
    // relies on the uniform row height set below.
    list_ = new EntryListView(listSurface_);
    list_->setObjectName(QStringLiteral("jobList"));
    list_->setAccessibleName(QStringLiteral("Entries"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row has the same height: no row is measured, whatever the length of the list.
    list_->setUniformItemSizes(true);
    // A million rows are laid out over several turns of the event loop, not in one.
    list_->setLayoutMode(QListView::Batched);
    // At this size a list of 1,000,000 rows is laid out in 20 batches. A larger batch finishes in
    // fewer turns but blocks the event loop longer in each.
    list_->setBatchSize(50'000);
    // Rows fit the width (paths are shortened in the middle): never scroll sideways.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    // The chain is mode, job model, filter, view. Indexes from the view therefore belong to the
    // filter, and code that needs the entry goes through ManifestJobModel::rowAt, which maps them
    // back.
    jobModel_ = new ManifestJobModel(model_, this);
    delegate_ = new ManifestJobDelegate(this);
    shownJobs_ = new ManifestProblemFilter(this);
    shownJobs_->setSourceModel(jobModel_);
    list_->setModel(shownJobs_);
    // Makes the view emit customContextMenuRequested, which followModel answers with rowMenu.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setItemDelegate(delegate_);
    surfaceLayout->addWidget(list_);
    return listSurface_;
}

// Takes the place of the list when a file was read but yielded no entry. It shows the number of
// rejected lines and the first warning, so that the user sees an example of what was not
// understood.
QWidget* ManifestView::makeNoEntriesCard() {
    noEntriesCard_ = new OLGlassCard(14, this);
    noEntriesCard_->setObjectName(QStringLiteral("noEntriesCard"));
    QVBoxLayout* noEntries = noEntriesCard_->contentLayout();
    noEntries->setSpacing(8);
    auto* noEntriesTitle =
        new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                        QStringLiteral("No unambiguous supported checksum entries were found."),
                        TextStyle::body, Theme::orange(), noEntriesCard_);
    noEntriesTitle->setObjectName(QStringLiteral("noEntriesTitle"));
    noEntries->addWidget(noEntriesTitle, 0, Qt::AlignLeft);
    noEntriesCount_ = olLabel({}, TextStyle::caption, OLForegroundLevel::primary, noEntriesCard_);
    noEntriesCount_->setObjectName(QStringLiteral("noEntriesCount"));
    noEntries->addWidget(noEntriesCount_);
    // Selectable, so that the warning can be copied. Its text is set only while the card is shown.
    firstWarning_ = new OLSelectableText({}, OLSelectableText::Style::captionMonospaced,
                                         std::nullopt, noEntriesCard_);
    firstWarning_->setObjectName(QStringLiteral("firstWarning"));
    olForegroundColor(firstWarning_, foregroundColor(OLForegroundLevel::secondary));
    noEntries->addWidget(firstWarning_);
    return noEntriesCard_;
}

// The progress while a run goes, and the summary after it.
void ManifestView::addProgressArea(QVBoxLayout* column) {
    progress_ = makeProgressRow(this);
    progress_.bar->setMaximumWidth(220);
    // Relies on makeProgressRow giving its surface a horizontal layout; with another kind the cast
    // would return null and the next line would dereference it.
    auto* progressLayout = qobject_cast<QHBoxLayout*>(progress_.surface->layout());
    // The bar gives up its stretch and stays within 220 pixels. The stretch added after it takes
    // the free width and pushes the summary to the right edge.
    progressLayout->setStretchFactor(progress_.bar, 0);
    progressLayout->addStretch(1);
    progressSummary_ = summary(progress_.surface);
    progressLayout->addWidget(progressSummary_.row);
    column->addWidget(progress_.surface);

    // A second summary for the time when the progress surface is hidden. A widget can have just
    // one place, so there are two sets of labels, and followCounts writes both.
    summaryRow_ = new QWidget(this);
    summaryRow_->setObjectName(QStringLiteral("summaryRow"));
    auto* summaryLayout = new QHBoxLayout(summaryRow_);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->addStretch(1);
    trailingSummary_ = summary(summaryRow_);
    summaryLayout->addWidget(trailingSummary_.row);
    column->addWidget(summaryRow_);
}

QHBoxLayout* ManifestView::makeButtons() {
    // The buttons; "Clear" first, as it comes first in the Tab order too.
    clear_ = olButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("clear"));
    markDestructive(clear_);
    // Before the run buttons, so that Tab reaches it between "Clear" and the run.
    exportReport_ = olButton(QStringLiteral("Export Report…"), this);
    exportReport_->setObjectName(QStringLiteral("exportReport"));
    exportReport_->setToolTip(
        QStringLiteral("Save every entry's verdict and the unlisted files as CSV or JSON"));
    const RunButtons buttons =
        makeRunButtons(QStringLiteral("Verify All"), QStringLiteral("verifyAll"), this);
    // Inserted at 0 and 1, ahead of whatever makeRunButtons put into the layout, so the visible
    // order agrees with the Tab order.
    buttons.layout->insertWidget(0, clear_);
    buttons.layout->insertWidget(1, exportReport_);
    cancel_ = buttons.cancel;
    verifyAll_ = buttons.start;
    return buttons.layout;
}

// The screen redraws from the model's signals alone.
void ManifestView::followModel() {
    connect(clear_, &QPushButton::clicked, this, [this] { model_.clear(); });
    connect(exportReport_, &QPushButton::clicked, this, [this] { model_.exportReport(); });
    connect(&model_, &ManifestModel::isExportingReportChanged, this, &ManifestView::followState);
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.cancelVerification(); });
    connect(verifyAll_, &QPushButton::clicked, this, [this] { model_.verify(); });
    pressOnReturn(this, verifyAll_);
    connect(unlistedCount_, &QPushButton::clicked, this, [this] {
        // The window is built anew on each press, so it shows the files as the model has them at
        // that moment. open() returns at once, so the dialog has to outlive this handler and
        // deletes itself on closing.
        QDialog* dialog = unlistedFilesDialog();
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    connect(&model_, &ManifestModel::unlistedFilesChanged, this, &ManifestView::followState);
    connect(problemsOnly_, &QCheckBox::toggled, this,
            [this](bool on) { model_.setProblemsOnly(on); });
    connect(&model_, &ManifestModel::problemsOnlyChanged, this, &ManifestView::followFilter);
    // Called once by hand, because the model may already have the filter on and followState does
    // not touch it.
    followFilter();
    connect(acceptAbsolutePaths_, &QCheckBox::toggled, this,
            [this](bool on) { model_.setAcceptsAbsolutePaths(on); });
    connect(&model_, &ManifestModel::absolutePathsChanged, this, &ManifestView::followState);
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& position) {
        // A click beneath the last row gives an invalid index, for which rowMenu returns null and
        // no menu opens.
        if (QMenu* menu = rowMenu(list_->indexAt(position))) {
            // popup() does not wait for a choice, so the menu cannot be deleted here and does it
            // itself when closed.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(list_->viewport()->mapToGlobal(position));
        }
    });
    connect(list_, &RowListView::copyRequested, this, [this](const QModelIndex& index) {
        // The display role is the path in the same shown form that "Copy Path" in the row menu
        // copies, so key and menu give the same text.
        model_.copyText(index.data(Qt::DisplayRole).toString());
    });

    // A step is 30 degrees, so at 80 milliseconds each a full turn takes 12 steps, a little under
    // a second. The timer is not started here; followStateParts does that when a run begins.
    spinner_->setInterval(80);
    connect(spinner_, &QTimer::timeout, this, &ManifestView::turnSpinners);

    // The braces need all pointers to have one type, so only signals with the same signature can
    // join this list.
    for (auto signal : {&ManifestModel::listPathChanged, &ManifestModel::rootPathChanged,
                        &ManifestModel::entriesReset, &ManifestModel::warningsChanged,
                        &ManifestModel::lineCountsChanged, &ManifestModel::isLoadingChanged,
                        &ManifestModel::isVerifyingChanged}) {
        connect(&model_, signal, this, &ManifestView::followState);
    }
    connect(&model_, &ManifestModel::progressChanged, this, &ManifestView::followState);
    connect(&model_, &ManifestModel::countsChanged, this, &ManifestView::followState);
}

void ManifestView::followFilter() {
    // The model is the authority on the filter: a click on the box goes there first and comes back
    // here through problemsOnlyChanged. The list and the box then both take its value, wherever
    // the change came from.
    const bool on = model_.problemsOnly();
    shownJobs_->setProblemsOnly(on);
    // Without the blocker, setChecked would emit toggled and send the value back to the model it
    // has just come from.
    const QSignalBlocker quiet(problemsOnly_);
    problemsOnly_->setChecked(on);
}

// Returns a menu owned by the screen, or null when the index leads to no entry. The caller has to
// see to its deletion, since otherwise each right click would leave one behind until the screen
// goes.
QMenu* ManifestView::rowMenu(const QModelIndex& index) {
    const std::optional<ManifestJobModel::Row> row = ManifestJobModel::rowAt(index);
    if (!row) {
        return nullptr;
    }
    // The three texts are taken now and copied into the actions. They stay what the row said when
    // the menu opened, even if a verdict arrives or another list is loaded while it is open.
    const ChecksumListEntry entry = row->entry();
    const QString path = displayText(entry.relativePath);
    const QString expected = QString::fromStdString(entry.expectedHash);
    const QString message = ManifestJobModel::statusHelp(row->state());
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->addAction(QStringLiteral("Copy Path"), this, [this, path] { model_.copyText(path); })
        ->setShortcut(QKeySequence::Copy);
    menu->addAction(QStringLiteral("Copy Expected Checksum"), this,
                    [this, expected] { model_.copyText(expected); });
    menu->addAction(QStringLiteral("Copy Message"), this,
                    [this, message] { model_.copyText(message); });
    return menu;
}

// Builds the window but neither shows it nor arranges its deletion; the caller does both. The
// paths are a snapshot, so a later change in the model does not alter an open window.
QDialog* ManifestView::unlistedFilesDialog() {
    QStringList paths;
    // Without a result from the search there is nothing to dereference, and the list simply stays
    // empty.
    if (const auto& unlisted = model_.unlistedFiles()) {
        paths.reserve(static_cast<qsizetype>(unlisted->size()));
        for (const std::string& path : *unlisted) {
            paths << displayText(path);
        }
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("unlistedFiles"));
    dialog->setWindowTitle(QStringLiteral("Unlisted Files"));
    dialog->resize(560, 360);
    auto* layout = new QVBoxLayout(dialog);
    QLabel* noticeText =
        olLabel(model_.unlistedNotice(), TextStyle::body, OLForegroundLevel::secondary, dialog);
    noticeText->setWordWrap(true);
    noticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QWidget* notice =
        unlistedNoticeRow(QStringLiteral("unlistedDialogNotice"), noticeText, Qt::AlignTop, dialog);
    // Unlike the one-line notice above the list, this one wraps and shows the whole text; it takes
    // no room when there is nothing to tell.
    notice->setVisible(!model_.unlistedNotice().isEmpty());
    layout->addWidget(notice);
    layout->addWidget(olLabel(QStringLiteral("Files beneath the root folder that no entry names:"),
                              TextStyle::body, OLForegroundLevel::secondary, dialog));
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("unlistedList"));
    // The number of files can be large, and equal heights let the view lay them out without
    // measuring each.
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->addItems(paths);
    layout->addWidget(list, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // The action role leaves the window open after the press, so the user can go on reading or
    // close it.
    QPushButton* copy =
        buttons->addButton(QStringLiteral("Copy All"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyUnlisted"));
    // Copies all paths, one to a line, whatever is selected. The handler holds its own copy of
    // them, since the local variable ends with this function.
    connect(copy, &QPushButton::clicked, this,
            [this, paths] { model_.copyText(paths.join(QLatin1Char('\n'))); });
    // A Close button has the reject role, so this is the connection that closes the window.
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

// Hands out the buttons themselves, two of them with a title of their own, because both picker
// buttons read "Choose…". The pointers are valid from the end of the constructor for as long as
// the screen lives.
ScreenCommands ManifestView::commands() const {
    return {{listRow_.choose, QStringLiteral("Choose Checksum File…")},
            {rootRow_.choose, QStringLiteral("Choose Root Folder…")},
            nullptr,
            verifyAll_,
            {cancel_}};
}

// The name is a prefix for the object names: "list" gives listRow, listPath and listChoose. The
// button's connection keeps a copy of the action, so the caller may pass a temporary lambda.
ManifestView::PickerRow ManifestView::filePickerRow(const QString& name, const QString& help,
                                                    const std::function<void()>& action) {
    PickerRow parts{};
    parts.row = new OLGlassSurface(9, this);
    parts.row->setObjectName(name + QStringLiteral("Row"));
    auto* row = new QHBoxLayout(parts.row);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(12);
    parts.path = new MiddleElidedLabel(parts.row);
    parts.path->setObjectName(name + QStringLiteral("Path"));
    parts.path->setFont(textFont(TextStyle::body));
    row->addWidget(parts.path, 1, Qt::AlignVCenter);
    parts.choose = olButton(QStringLiteral("Choose…"), parts.row);
    parts.choose->setObjectName(name + QStringLiteral("Choose"));
    // The button says only "Choose…"; its card's title says what for.
    parts.choose->setAccessibleName(help);
    parts.choose->setToolTip(help);
    connect(parts.choose, &QPushButton::clicked, this, action);
    row->addWidget(parts.choose, 0, Qt::AlignVCenter);
    return parts;
}

// Called twice, so both summaries contain children with the same object names. A lookup by name
// has to start from the progress surface or from summaryRow_, not from the screen.
ManifestView::Summary ManifestView::summary(QWidget* parent) {
    Summary parts{};
    parts.row = new QWidget(parent);
    parts.row->setObjectName(QStringLiteral("summary"));
    auto* row = new QHBoxLayout(parts.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    parts.matched = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), QString(),
                                    TextStyle::caption, Theme::green(), parts.row);
    parts.matched->setObjectName(QStringLiteral("matchedCount"));
    parts.mismatched = new SymbolLabel(QStringLiteral("xmark.circle.fill"), QString(),
                                       TextStyle::caption, Theme::red(), parts.row);
    parts.mismatched->setObjectName(QStringLiteral("mismatchCount"));
    parts.failed = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QString(),
                                   TextStyle::caption, Theme::orange(), parts.row);
    parts.failed->setObjectName(QStringLiteral("errorCount"));
    parts.verdict = olLabel({}, TextStyle::caption, OLForegroundLevel::primary, parts.row);
    parts.verdict->setObjectName(QStringLiteral("verdict"));
    olForegroundColor(parts.verdict, Theme::green());
    // The verdict stands first although it is made last. When followCounts hides it, the three
    // counts close up.
    row->addWidget(parts.verdict);
    row->addWidget(parts.matched);
    row->addWidget(parts.mismatched);
    row->addWidget(parts.failed);
    return parts;
}

void ManifestView::followCounts() {
    // Both sets are written on each call, also the one that is hidden, so a switch between the
    // progress surface and the summary row never shows old numbers.
    for (const Summary* parts : {&progressSummary_, &trailingSummary_}) {
        parts->matched->setText(count(model_.matchedCount()));
        parts->mismatched->setText(count(model_.mismatchCount()));
        parts->failed->setText(count(model_.errorCount()));
        parts->verdict->setVisible(model_.runSucceeded());
        // A run can succeed although some listed files were not there. The wording then claims a
        // match for the present files only.
        parts->verdict->setText(model_.notPresentCount() > 0
                                    ? QStringLiteral("All present files match")
                                    : QStringLiteral("All files match"));
    }
}

void ManifestView::followState() {
    // Taken before anything changes: hiding or disabling the focused widget makes Qt move the
    // focus at once, and afterwards it could not be told where it had been.
    QWidget* const focusBefore = QApplication::focusWidget();
    followStateParts();
    settleFocus(focusBefore);
}

void ManifestView::settleFocus(QWidget* before) {
    // Focus that was outside this screen, or nowhere, is none of its business; a change of the
    // model in the background must not pull it here.
    if (!before || !(before == this || isAncestorOf(before))) {
        return;
    }
    QWidget* now = QApplication::focusWidget();
    const bool moved = now != before;
    // The control kept its focus, so the user is left alone. The exception is the screen itself
    // holding it, as it does during loading: then a real control has to be found once the loading
    // is over.
    if (!moved && now != this) {
        return;
    }
    // While the list loads nothing can be pressed: the screen holds the focus, so that Qt does
    // not hand it to "Clear", where the next Return would throw the list away.
    if (model_.isLoading()) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    const auto usable = [](QWidget* widget) {
        // Visibility is judged relative to the window, so a control still counts when the window
        // as a whole is not shown at the moment.
        return widget->isVisibleTo(widget->window()) && widget->isEnabled();
    };
    // The next step: the run, else the root folder it needs, else the list.
    for (QWidget* next : {static_cast<QWidget*>(verifyAll_), static_cast<QWidget*>(rootRow_.choose),
                          static_cast<QWidget*>(list_), static_cast<QWidget*>(listRow_.choose)}) {
        // When a run starts from "Verify All", that button is hidden and the root button disabled,
        // so the focus lands on the list. When the run ends, a focus that was on "Cancel" returns
        // to "Verify All".
        if (usable(next)) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // With no usable control the screen keeps the focus itself, so the next change of state
    // arrives here with now == this and tries again.
    setFocus(Qt::OtherFocusReason);
}

// Sets the widgets from the model's present values and remembers nothing of the previous call. It
// may therefore run after any of the connected signals, in any order and more than once for the
// same change.
void ManifestView::followStateParts() {
    const bool verifying = model_.isVerifying();
    const bool loading = model_.isLoading();
    const bool hasJobs = model_.hasEntries();
    const std::int64_t unsupported = model_.unsupportedLineCount();
    const std::int64_t ignored = model_.ignoredLineCount();
    const std::vector<std::string>& warnings = model_.warnings();

    showLocation(listRow_.path, shownPath(model_.listPath()),
                 QStringLiteral("No checksum file selected"));
    showLocation(
        rootRow_.path, shownPath(model_.rootPath()),
        QStringLiteral("Choose the folder that contains the files listed in the manifest"));
    // Neither the list nor the root can be exchanged while a file is read or a run uses them.
    listRow_.choose->setEnabled(!verifying && !loading);
    rootRow_.choose->setEnabled(!verifying && !loading);
    acceptAbsolutePaths_->setVisible(!loading && model_.hasAbsolutePaths());
    acceptAbsolutePaths_->setEnabled(!verifying);
    {
        // The box is only catching up with the model here; the blocker, limited to this block,
        // keeps toggled from reporting the value back as if the user had clicked.
        const QSignalBlocker quiet(acceptAbsolutePaths_);
        acceptAbsolutePaths_->setChecked(model_.acceptsAbsolutePaths());
    }

    const std::int64_t ambiguous = model_.ambiguousLineCount();
    ambiguityRow_->setVisible(!loading && ambiguous >= 1);
    ambiguityText_->setText(count(ambiguous) +
                            QStringLiteral(" lines have a digest that fits SHA-256 and BLAKE3."));
    ambiguousAsSHA256_->setEnabled(!verifying);
    ambiguousAsBLAKE3_->setEnabled(!verifying);

    // The list area: the first case that applies.
    const bool showJobs = !loading && hasJobs;
    // Needs at least one unsupported line. A file with nothing but comments and blank lines shows
    // neither the list nor this card, just the empty space.
    const bool showNoEntries = !loading && !hasJobs && unsupported >= 1;
    loadingRow_->setVisible(loading);
    countsLine_->setVisible(showJobs);
    listSurface_->setVisible(showJobs);
    noEntriesCard_->setVisible(showNoEntries);
    listSpace_->setVisible(!showJobs);
    // The texts are refreshed only while the line is visible. Old values may remain in the hidden
    // labels, but they are overwritten in the same call that shows them again.
    if (showJobs) {
        entryCount_->setText(count(static_cast<std::int64_t>(model_.entryCount())) +
                             QStringLiteral(" entries"));
        ignoredCount_->setVisible(ignored >= 1);
        ignoredCount_->setText(count(ignored) + QStringLiteral(" comments/blank lines ignored"));
        unsupportedCount_->setVisible(unsupported >= 1);
        unsupportedCount_->setText(count(unsupported) + QStringLiteral(" unsupported lines"));
        QStringList shown;
        // The tooltip takes the first warnings up to the limit, while the label counts all
        // unsupported lines. A list with thousands of bad lines thus cannot produce a tooltip
        // larger than the screen.
        for (std::size_t i = 0; i < std::min(warnings.size(), warningTooltipLimit); ++i) {
            shown << displayText(warnings[i]);
        }
        unsupportedCount_->setToolTip(shown.join(QLatin1Char('\n')));
        const std::int64_t notPresent = model_.notPresentCount();
        notPresentCount_->setVisible(notPresent >= 1);
        notPresentCount_->setText(count(notPresent) + QStringLiteral(" not present"));
        // No value and an empty result are different in the model but look alike here: the button
        // is hidden in both cases.
        const auto& unlisted = model_.unlistedFiles();
        unlistedCount_->setVisible(unlisted && !unlisted->empty());
        const std::int64_t unlistedFiles =
            unlisted ? static_cast<std::int64_t>(unlisted->size()) : 0;
        unlistedCount_->setText(count(unlistedFiles) + (unlistedFiles == 1
                                                            ? QStringLiteral(" unlisted file")
                                                            : QStringLiteral(" unlisted files")));
        unlistedNotice_->setVisible(!model_.unlistedNotice().isEmpty());
        unlistedNoticeText_->setFullText(model_.unlistedNotice());
    }
    if (showNoEntries) {
        noEntriesCount_->setText(count(unsupported) +
                                 QStringLiteral(" unsupported or ambiguous lines."));
        // Lines can be counted as unsupported without a warning text, so the front of the vector
        // is read only after checking that there is one.
        firstWarning_->setVisible(!warnings.empty());
        firstWarning_->setFullText(warnings.empty() ? QString() : displayText(warnings.front()));
    }

    // The progress area
    const double progress = model_.progress();
    // Progress above 0 keeps the surface up after a run has ended or was cancelled, with its own
    // summary in it. Once the progress is 0 and verdicts remain, summaryRow_ takes over, so the
    // two summaries are never visible together.
    const bool showProgress = verifying || progress > 0;
    // Serves only to tell whether there are verdicts at all. Files that are not present count too,
    // so a run that found none of its files still gets a summary.
    const std::int64_t total = model_.matchedCount() + model_.mismatchCount() +
                               model_.errorCount() + model_.notPresentCount();
    progress_.surface->setVisible(showProgress);
    progress_.setValue(progress);
    summaryRow_->setVisible(!showProgress && total >= 1);
    followCounts();

    // One chosen path is enough to have something to clear. Neither loading nor a run disables the
    // button, which is why settleFocus has to keep the focus off it while a list loads.
    clear_->setEnabled(model_.listPath() || model_.rootPath() || hasJobs);
    exportReport_->setEnabled(model_.canExportReport());
    // "Cancel" and "Verify All" exclude each other; exactly one of them is visible.
    cancel_->setVisible(verifying);
    verifyAll_->setVisible(!verifying);
    verifyAll_->setEnabled(model_.rootPath() && hasJobs && !loading);

    // start() on a running timer begins its interval again. Progress signals arriving faster than
    // every 80 milliseconds would then keep it from ever firing, so it is started only when idle.
    if (verifying && !spinner_->isActive()) {
        spinner_->start();
    } else if (!verifying && spinner_->isActive()) {
        spinner_->stop();
    }
}

void ManifestView::turnSpinners() {
    // All spinners share this one angle and turn in step. It advances even if no spinning row is
    // in view, and rows scrolled in later are painted with the current value.
    delegate_->advanceSpinner();
    // Only the rows in view that show a spinner are repainted.
    const QRect visible = list_->viewport()->rect();
    const QModelIndex top = list_->indexAt(visible.topLeft());
    // There is no row at the top left corner when the filtered list is empty, and then nothing
    // needs a repaint.
    if (!top.isValid()) {
        return;
    }
    for (int row = top.row(); row < shownJobs_->rowCount(); ++row) {
        const QModelIndex index = shownJobs_->index(row, 0);
        const QRect rect = list_->visualRect(index);
        // Rows come from top to bottom, so the first one below the viewport ends the loop. The
        // cost depends on the height of the window and not on the length of the list.
        if (rect.top() > visible.bottom()) {
            break;
        }
        const std::optional<ManifestJobModel::Row> shown = ManifestJobModel::rowAt(index);
        // Asks for the kind alone, which spares a copy of the entry and its texts for each visible
        // row on every tick.
        if (shown && shown->kind() == ListEntryState::Kind::verifying) {
            list_->viewport()->update(rect);
        }
    }
}

}  // namespace orlinde
