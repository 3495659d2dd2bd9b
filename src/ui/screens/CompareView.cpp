#include "CompareView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "CompareModel.h"
#include "FileQueueModel.h"
#include "Kit.h"

namespace orlinde {
namespace {

std::optional<QString> shownPath(const std::optional<std::filesystem::path>& file) {
    return file ? std::optional<QString>(displayPath(*file)) : std::nullopt;
}

}  // namespace

CompareView::CompareView(CompareModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    column->addWidget(new OLSectionHeader(
        QStringLiteral("arrow.left.arrow.right"), QStringLiteral("Compare Files"),
        QStringLiteral("Perform an exact byte-for-byte comparison and locate the first mismatch."),
        this));

    auto* filesCard = new OLGlassCard(14, this);
    filesCard->setObjectName(QStringLiteral("filesCard"));
    QVBoxLayout* files = filesCard->contentLayout();
    files->setSpacing(12);
    first_ = fileRow(QStringLiteral("File A"), QStringLiteral("first"),
                     [this] { model_.chooseFile(ComparisonSlot::first); });
    files->addWidget(first_.row);
    auto* divider = new QFrame(filesCard);
    divider->setFixedHeight(1);
    // A separator line at 35 % opacity.
    QColor line = foregroundColor(OLForegroundLevel::secondary);
    line.setAlphaF(line.alphaF() * 0.35F);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(line.name(QColor::HexArgb)));
    files->addWidget(divider);
    second_ = fileRow(QStringLiteral("File B"), QStringLiteral("second"),
                      [this] { model_.chooseFile(ComparisonSlot::second); });
    files->addWidget(second_.row);
    column->addWidget(filesCard);

    const RunArea run =
        addRunArea(column, QStringLiteral("Compare"), QStringLiteral("compare"), this);
    progress_ = run.progress;
    resultCard_ = run.resultCard;
    cancel_ = run.buttons.cancel;
    compare_ = run.buttons.start;

    connect(cancel_, &QPushButton::clicked, this, [this] { model_.reset(); });
    connect(compare_, &QPushButton::clicked, this, [this] { model_.compare(); });
    pressOnReturn(this, compare_);
    for (auto signal : {&CompareModel::firstPathChanged, &CompareModel::secondPathChanged,
                        &CompareModel::isComparingChanged}) {
        connect(&model_, signal, this, &CompareView::followState);
    }
    connect(&model_, &CompareModel::progressChanged, this,
            [this] { progress_.setValue(model_.progress()); });
    connect(&model_, &CompareModel::resultChanged, this, &CompareView::followResult);
    followState();
    followResult();
}

// Builds one row of title, path and button and returns its parts; the caller still has to add the
// row to a layout. The name is a prefix for object names: "first" gives "firstRow", "firstPath"
// and "firstChoose". The returned pointers are not owning, as the widgets belong to their Qt
// parents.
CompareView::FileRow CompareView::fileRow(const QString& label, const QString& name,
                                          const std::function<void()>& choose) {
    FileRow parts{};
    parts.row = new QWidget(this);
    parts.row->setObjectName(name + QStringLiteral("Row"));
    auto* row = new QHBoxLayout(parts.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QLabel* title = olLabel(label, TextStyle::headline, OLForegroundLevel::primary, parts.row);
    // The fixed title width makes the paths of both rows start at the same place.
    title->setFixedWidth(55);
    row->addWidget(title, 0, Qt::AlignVCenter);
    parts.path = new MiddleElidedLabel(parts.row);
    parts.path->setObjectName(name + QStringLiteral("Path"));
    parts.path->setFont(textFont(TextStyle::body));
    row->addWidget(parts.path, 1, Qt::AlignVCenter);
    parts.choose = olButton(QStringLiteral("Choose…"), parts.row);
    parts.choose->setObjectName(name + QStringLiteral("Choose"));
    // The button says only "Choose…"; its row's title says what for.
    parts.choose->setAccessibleName(QStringLiteral("Choose ") + label);
    parts.choose->setToolTip(QStringLiteral("Choose ") + label);
    // Qt stores a copy of the function, so the caller's temporary may go away after this call.
    connect(parts.choose, &QPushButton::clicked, this, choose);
    row->addWidget(parts.choose, 0, Qt::AlignVCenter);
    return parts;
}

ScreenCommands CompareView::commands() const {
    return {{first_.choose, QStringLiteral("Choose File A…")},
            {second_.choose, QStringLiteral("Choose File B…")},
            nullptr,
            compare_,
            {cancel_}};
}

void CompareView::followState() {
    const bool comparing = model_.isComparing();
    const QString empty = QStringLiteral("No file selected");
    showLocation(first_.path, shownPath(model_.firstPath()), empty);
    showLocation(second_.path, shownPath(model_.secondPath()), empty);
    first_.choose->setEnabled(!comparing);
    second_.choose->setEnabled(!comparing);
    progress_.surface->setVisible(comparing);
    progress_.setValue(model_.progress());
    cancel_->setVisible(comparing);
    compare_->setVisible(!comparing);
    compare_->setEnabled(model_.firstPath() && model_.secondPath());
}

void CompareView::followResult() {
    if (result_) {
        resultCard_->contentLayout()->removeWidget(result_);
        delete result_;
        result_ = nullptr;
    }
    const std::optional<HashService::FileComparisonResult>& result = model_.result();
    if (result) {
        result_ = resultView(*result, resultCard_);
        resultCard_->contentLayout()->addWidget(result_);
    }
    resultCard_->setVisible(result.has_value());
}

// The offset is printed as given, with no 1 added: 4096 gives the grouped decimal followed by
// (0x1000). The format %llX takes an unsigned long long, hence the cast.
QString CompareView::firstDifferenceText(std::int64_t offset) {
    return QStringLiteral("First difference at byte ") + groupedInteger(offset) +
           QStringLiteral(" (") +
           QString::asprintf("0x%llX", static_cast<unsigned long long>(offset)) +
           QStringLiteral(").");
}

// The new view belongs to the parent, and the labels belong to the view, so deleting the view is
// enough to clear a result.
QWidget* CompareView::resultView(const HashService::FileComparisonResult& result, QWidget* parent) {
    namespace comparison = HashService::comparison;
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("result"));
    auto* lines = new QVBoxLayout(view);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    const QFont headingFont = textFont(TextStyle::title3, QFont::DemiBold);
    // The heading is added to the layout as it is made, so each branch calls this before adding
    // its detail line.
    const auto heading = [&](bool same) {
        auto* label = same ? new SymbolLabel(QStringLiteral("checkmark.circle.fill"),
                                             QStringLiteral("Files are identical"), headingFont,
                                             Theme::green(), view)
                           : new SymbolLabel(QStringLiteral("xmark.circle.fill"),
                                             QStringLiteral("Files are different"), headingFont,
                                             Theme::red(), view);
        label->setObjectName(QStringLiteral("resultHeading"));
        lines->addWidget(label, 0, Qt::AlignLeft);
    };
    // std::get_if gives null for an outcome that is not held, so at most one branch runs.
    if (const auto* identical = std::get_if<comparison::Identical>(&result)) {
        heading(true);
        QLabel* detail = olLabel(QStringLiteral("Compared ") + byteCountText(identical->bytes) +
                                     QStringLiteral(" byte-for-byte."),
                                 TextStyle::caption, OLForegroundLevel::secondary, view);
        detail->setObjectName(QStringLiteral("resultDetail"));
        lines->addWidget(detail);
    } else if (const auto* sizes = std::get_if<comparison::DifferentSize>(&result)) {
        heading(false);
        QLabel* detail =
            olLabel(QStringLiteral("Different sizes — A: ") + byteCountText(sizes->first) +
                        QStringLiteral(", B: ") + byteCountText(sizes->second),
                    TextStyle::callout, OLForegroundLevel::primary, view);
        detail->setObjectName(QStringLiteral("resultDetail"));
        lines->addWidget(detail);
    } else if (const auto* mismatch = std::get_if<comparison::ContentMismatch>(&result)) {
        heading(false);
        auto* detail = new OLSelectableText(firstDifferenceText(mismatch->offset),
                                            OLSelectableText::Style::calloutMonospaced, 1, view);
        detail->setObjectName(QStringLiteral("resultDetail"));
        lines->addWidget(detail);
    }
    return view;
}

}  // namespace orlinde
