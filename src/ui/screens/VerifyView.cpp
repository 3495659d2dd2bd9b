/*
 * Lets the user pick a file, enter the checksum it should have and see whether the two agree. The
 * controls write only to the model, and the model's signals bring changes back: followInputs
 * refills the checksum and the algorithm, followState shows what can be done now, and followResult
 * rebuilds the verdict. An edit of the checksum or the algorithm by the user also resets the
 * model, while a value arriving from the model is set with signals blocked and resets nothing. The
 * model is held by reference and must outlive the screen.
 */
#include "VerifyView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "FileQueueModel.h"
#include "Icons.h"
#include "Kit.h"
#include "VerifyModel.h"

namespace orlinde {
namespace {

// Built from pointer and length, since a string_view need not end in a null character.
QString algorithmName(HashAlgorithm algorithm) {
    const std::string_view name = algorithm.rawValue();
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

VerifyView::VerifyView(VerifyModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    column->addWidget(new OLSectionHeader(
        QStringLiteral("checkmark.shield"), QStringLiteral("Verify Checksum"),
        QStringLiteral("Validate a file against a checksum without sending data anywhere."), this));

    // The file
    auto* fileCard = new OLGlassCard(14, this);
    fileCard->setObjectName(QStringLiteral("fileCard"));
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(12);
    auto* fileIcon = new QLabel(fileCard);
    fileIcon->setPixmap(
        olIconPixmap(QStringLiteral("doc"), Theme::accent(), 18, devicePixelRatioF()));
    fileRow->addWidget(fileIcon, 0, Qt::AlignVCenter);
    path_ = new MiddleElidedLabel(fileCard);
    path_->setObjectName(QStringLiteral("verifyPath"));
    path_->setFont(textFont(TextStyle::body));
    fileRow->addWidget(path_, 1, Qt::AlignVCenter);
    chooseFile_ = olButton(QStringLiteral("Choose File…"), fileCard);
    chooseFile_->setObjectName(QStringLiteral("chooseFile"));
    fileRow->addWidget(chooseFile_, 0, Qt::AlignVCenter);
    fileCard->contentLayout()->addLayout(fileRow);
    column->addWidget(fileCard);

    // The checksum
    auto* checksumCard = new OLGlassCard(14, this);
    QVBoxLayout* checksum = checksumCard->contentLayout();
    checksum->setSpacing(10);
    checksum->addWidget(olLabel(QStringLiteral("Checksum"), TextStyle::headline,
                                OLForegroundLevel::primary, checksumCard));
    QLabel* help = olLabel(
        QStringLiteral("Paste a checksum or a standard checksum line. Use Auto when the digest "
                       "length is unique; SHA-256 and BLAKE3 both use 64 hexadecimal characters."),
        TextStyle::caption, OLForegroundLevel::secondary, checksumCard);
    help->setWordWrap(true);
    checksum->addWidget(help);
    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(10);
    auto* field = new OLGlassSurface(9, checksumCard);
    auto* fieldLayout = new QHBoxLayout(field);
    fieldLayout->setContentsMargins(11, 9, 11, 9);
    expectedHash_ = new QLineEdit(field);
    expectedHash_->setObjectName(QStringLiteral("expectedHash"));
    expectedHash_->setPlaceholderText(QStringLiteral("Checksum or checksum line"));
    expectedHash_->setFont(textFont(TextStyle::bodyMonospaced));
    expectedHash_->setFrame(false);
    expectedHash_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    expectedHash_->setAccessibleName(QStringLiteral("Checksum"));
    field->showFocusOf(expectedHash_);
    fieldLayout->addWidget(expectedHash_);
    inputRow->addWidget(field, 1, Qt::AlignVCenter);
    algorithm_ = new QComboBox(checksumCard);
    algorithm_->setObjectName(QStringLiteral("algorithm"));
    algorithm_->setAccessibleName(QStringLiteral("Algorithm"));
    algorithm_->setFixedWidth(130);
    // The item data, not the row number, says what is chosen: -1 stands for no override, which no
    // algorithm's value may equal. Auto must stay the first item, because followInputs selects it
    // as row 0.
    algorithm_->addItem(QStringLiteral("Auto"), -1);
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        algorithm_->addItem(algorithmName(algorithm),
                            static_cast<int>(algorithm.operator HashAlgorithm::Value()));
    }
    inputRow->addWidget(algorithm_, 0, Qt::AlignVCenter);
    checksum->addLayout(inputRow);
    column->addWidget(checksumCard);

    // Adds its widgets below the two cards, so it has to come after them. The pointers are kept in
    // members because followState and followResult show, hide and fill these widgets.
    const RunArea run =
        addRunArea(column, QStringLiteral("Verify"), QStringLiteral("verify"), this);
    progress_ = run.progress;
    resultCard_ = run.resultCard;
    cancel_ = run.buttons.cancel;
    verify_ = run.buttons.start;

    connect(chooseFile_, &QPushButton::clicked, this, [this] { model_.chooseFile(); });
    connect(expectedHash_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Skipped when the model already has this text. For a real edit the new value is stored
        // first and the model reset after it, with the same call that Cancel makes, so editing
        // during a run has the effect of cancelling.
        if (text != model_.expectedHash()) {
            model_.setExpectedHash(text);
            model_.reset();
        }
    });
    connect(algorithm_, &QComboBox::currentIndexChanged, this, [this](int row) {
        const int value = algorithm_->itemData(row).toInt();
        std::optional<HashAlgorithm> chosen;
        if (value >= 0) {
            // The value serves as an index, so allCases() must list the algorithms in the order of
            // their enum values: item data 2 picks allCases()[2]. With -1 the optional stays
            // empty, which means Auto.
            chosen = HashAlgorithm::allCases()[static_cast<std::size_t>(value)];
        }
        if (chosen != model_.algorithmOverride()) {
            model_.setAlgorithmOverride(chosen);
            model_.reset();
        }
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.reset(); });
    connect(verify_, &QPushButton::clicked, this, [this] { model_.verify(); });
    // Return in the checksum field gets as far as the screen and presses Verify, but only while
    // that button is visible and enabled.
    pressOnReturn(this, verify_);

    // The loop needs the three signals to have one signature, or the braces have no common type.
    // Each leads to followState, which reads the whole state afresh, so the order in which they
    // arrive does not matter.
    for (auto signal : {&VerifyModel::filePathChanged, &VerifyModel::expectedHashChanged,
                        &VerifyModel::isVerifyingChanged}) {
        connect(&model_, signal, this, &VerifyView::followState);
    }
    // The second connection for this signal: followState sees whether Verify can be pressed,
    // followInputs whether the field shows the model's text.
    connect(&model_, &VerifyModel::expectedHashChanged, this, &VerifyView::followInputs);
    connect(&model_, &VerifyModel::algorithmOverrideChanged, this, &VerifyView::followInputs);
    // Progress moves often, so it updates the row alone and leaves the rest of followState out.
    connect(&model_, &VerifyModel::progressChanged, this,
            [this] { progress_.setValue(model_.progress()); });
    connect(&model_, &VerifyModel::resultChanged, this, &VerifyView::followResult);
    // The signals tell only of later changes, so the three are called once to show what the model
    // already holds. They use nearly every widget made above and must stay at the end.
    followInputs();
    followState();
    followResult();
}

ScreenCommands VerifyView::commands() const {
    // Filled by position, in the order of the fields of ScreenCommands: open, openSecond,
    // exportResults, start, cancel. This screen has no second thing to choose and nothing to
    // export, so those stay empty.
    return {{chooseFile_, QStringLiteral("Choose File…")}, {}, nullptr, verify_, {cancel_}};
}

void VerifyView::followInputs() {
    // While the user types, the field already equals the model and is left alone, since setText
    // would move the caret to the end and clear the undo history. When the text does come from the
    // model, the blocker keeps the handler of textChanged from resetting the model.
    if (expectedHash_->text() != model_.expectedHash()) {
        const QSignalBlocker quiet(expectedHash_);
        expectedHash_->setText(model_.expectedHash());
    }
    const std::optional<HashAlgorithm> chosen = model_.algorithmOverride();
    // Found by item data because Auto shifts the rows: the first algorithm sits in row 1. No
    // override means row 0.
    const int row =
        chosen ? algorithm_->findData(static_cast<int>(chosen->operator HashAlgorithm::Value()))
               : 0;
    if (algorithm_->currentIndex() != row) {
        // Blocked for the same reason as the field: a choice made by the model must not come back
        // as the user's and cause a reset.
        const QSignalBlocker quiet(algorithm_);
        algorithm_->setCurrentIndex(row);
    }
}

void VerifyView::followState() {
    const bool verifying = model_.isVerifying();
    const std::optional<std::filesystem::path>& file = model_.filePath();
    // The type is spelled out because both branches must agree on an optional string. An empty one
    // makes showLocation use the text for no file, in the secondary level.
    showLocation(path_, file ? std::optional<QString>(displayPath(*file)) : std::nullopt,
                 QStringLiteral("No file selected"));
    // Only the file is locked during a run. The checksum and the algorithm stay open to change, as
    // their handlers reset the model.
    chooseFile_->setEnabled(!verifying);
    progress_.surface->setVisible(verifying);
    progress_.setValue(model_.progress());
    // Cancel and Verify take turns in the same row, so one of them is shown at a time. Hiding
    // Verify also stops Return from starting a second run.
    cancel_->setVisible(verifying);
    verify_->setVisible(!verifying);
    // Asks only for a file and a checksum that is more than white space: three spaces trim to
    // nothing and leave the button disabled. Whether the checksum has a usable format comes out
    // later, as a kind of result.
    verify_->setEnabled(file.has_value() && !model_.expectedHash().trimmed().isEmpty());
}

void VerifyView::followResult() {
    // The verdict is replaced whole, since each kind has its own widgets. The old one is deleted
    // at once, together with its copy button, so copying a digest must not itself change the
    // result while that button's click is being handled.
    if (result_) {
        resultCard_->contentLayout()->removeWidget(result_);
        delete result_;
        result_ = nullptr;
    }
    const std::optional<VerificationResult>& result = model_.result();
    if (result) {
        result_ = resultView(*result, resultCard_,
                             [this](const QString& digest) { model_.copyText(digest); });
        resultCard_->contentLayout()->addWidget(result_);
    }
    // With no result the card is hidden, or an empty frame would stay on the screen.
    resultCard_->setVisible(result.has_value());
}

// Builds the verdict from its arguments alone, with no use of the model or the screen's widgets.
// What result.text holds depends on the kind: the file's digest for a match or a mismatch, the
// message for an error. The view returned is a child of the parent, and the caller puts it into a
// layout.
QWidget* VerifyView::resultView(const VerificationResult& result, QWidget* parent,
                                const std::function<void(const QString&)>& copy) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("result"));
    // The name may be empty when the result has no algorithm. The three kinds that report a
    // problem do not use it.
    const QString name = result.algorithm ? algorithmName(*result.algorithm) : QString();
    const auto addCopyButton = [&](QHBoxLayout* row) {
        // An empty function means that the caller offers no copying, so the button is left out.
        if (!copy) {
            return;
        }
        QToolButton* button = olCopyButton(QStringLiteral("Copy ") + name, view);
        button->setObjectName(QStringLiteral("copyDigest"));
        // The function and the digest are captured by value, because a click comes long after this
        // call has returned and its references have ended. With the view as context, the
        // connection ends when the view is deleted.
        QObject::connect(button, &QToolButton::clicked, view,
                         [copy, digest = result.text] { copy(digest); });
        row->addWidget(button, 0, Qt::AlignVCenter);
    };
    // A line may have been written for a file of another name; the digest is checked anyway.
    const auto addNamedFileNote = [&](QVBoxLayout* lines) {
        if (result.otherNamedFile.isEmpty()) {
            return;
        }
        QLabel* note = olLabel(QStringLiteral("The line names ") + result.otherNamedFile,
                               TextStyle::caption, OLForegroundLevel::secondary, view);
        note->setObjectName(QStringLiteral("namedFile"));
        // The name comes from the pasted line, and a label would otherwise take a name such as
        // <b>x</b> for markup and show only the x in bold.
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        lines->addWidget(note);
    };
    switch (result.kind) {
        case VerificationResult::Kind::match: {
            auto* lines = new QVBoxLayout(view);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(6);
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            // The symbol alone, so that the text stays selectable.
            auto* symbol = new SymbolLabel(QStringLiteral("checkmark.shield.fill"), QString(),
                                           TextStyle::calloutMonospaced, Theme::green(), view);
            symbol->setObjectName(QStringLiteral("resultSymbol"));
            symbol->textLabel()->hide();
            row->addWidget(symbol, 0, Qt::AlignVCenter);
            // The prefix, the name and the digest form one text, so selecting all of it takes the
            // prefix too. The copy button gives the bare digest.
            auto* text = new OLSelectableText(
                QStringLiteral("Match — ") + name + QStringLiteral(": ") + result.text,
                OLSelectableText::Style::calloutMonospaced, 1, view);
            text->setObjectName(QStringLiteral("resultText"));
            olForegroundColor(text, Theme::green());
            row->addWidget(text, 1, Qt::AlignVCenter);
            addCopyButton(row);
            lines->addLayout(row);
            addNamedFileNote(lines);
            break;
        }
        case VerificationResult::Kind::mismatch: {
            auto* lines = new QVBoxLayout(view);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(6);
            auto* label =
                new SymbolLabel(QStringLiteral("xmark.shield.fill"),
                                QStringLiteral("Checksum mismatch (") + name + QStringLiteral(")"),
                                TextStyle::body, Theme::red(), view);
            label->setObjectName(QStringLiteral("resultSymbol"));
            lines->addWidget(label, 0, Qt::AlignLeft);
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            // This is the digest the file really has, not the expected one, and it is also what
            // the copy button copies. The expected one is still in the field above.
            auto* actual =
                new OLSelectableText(QStringLiteral("Actual: ") + result.text,
                                     OLSelectableText::Style::calloutMonospaced, 1, view);
            actual->setObjectName(QStringLiteral("resultText"));
            row->addWidget(actual, 1, Qt::AlignVCenter);
            addCopyButton(row);
            lines->addLayout(row);
            addNamedFileNote(lines);
            break;
        }
        // These three have no digest to show, so they get neither a copy button nor the note about
        // the named file.
        case VerificationResult::Kind::error:
        case VerificationResult::Kind::invalidExpectedHash:
        case VerificationResult::Kind::ambiguousExpectedHash: {
            auto* row = new QHBoxLayout(view);
            row->setContentsMargins(0, 0, 0, 0);
            SymbolLabel* label = nullptr;
            // Red marks a check that failed to run its course. Orange marks a checksum that the
            // user can correct, or for which an algorithm has to be chosen.
            if (result.kind == VerificationResult::Kind::error) {
                label = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                        result.text, TextStyle::body, Theme::red(), view);
            } else if (result.kind == VerificationResult::Kind::invalidExpectedHash) {
                label = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                        QStringLiteral("Invalid or unsupported checksum format."),
                                        TextStyle::body, Theme::orange(), view);
            } else {
                // Choosing an algorithm resets the model but does not start a check, so Verify has
                // to be pressed again.
                label = new SymbolLabel(QStringLiteral("exclamationmark.triangle"),
                                        QStringLiteral("64-character digests can be SHA-256 or "
                                                       "BLAKE3. Choose the algorithm from the "
                                                       "menu."),
                                        TextStyle::body, Theme::orange(), view);
            }
            label->setObjectName(QStringLiteral("resultSymbol"));
            // The same object name as the text of a match or a mismatch, so the text of the
            // verdict can be found in one way for every kind.
            label->textLabel()->setObjectName(QStringLiteral("resultText"));
            label->textLabel()->setWordWrap(true);
            row->addWidget(label, 1);
            break;
        }
    }
    return view;
}

}  // namespace orlinde
