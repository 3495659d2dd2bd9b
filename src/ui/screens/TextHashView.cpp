/*
 * Lets the user type text and shows its digests, keeping the editor and the model in step both
 * ways. An edit goes from the editor to the model through setInput, and the model's inputChanged
 * comes back to followText, which asks for new digests; hashesChanged then has followHashes refill
 * the rows. Comparing texts before each write stops this circle from running on. shown_ gates the
 * hashing: it starts only while the screen is shown, and hiding or destroying the screen cancels
 * it. The model is held by reference and must outlive the screen.
 */
#include "TextHashView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "Destructive.h"
#include "Kit.h"
#include "ScreenParts.h"
#include "TextModel.h"

namespace orlinde {
namespace {

// The length is passed along because a string_view need not end in a null character.
QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The index of an algorithm in digests_ and copyButtons_. Both have caseCount places, so the
// enum's values must stay below that count.
std::size_t slot(HashAlgorithm algorithm) {
    return static_cast<std::size_t>(algorithm.operator HashAlgorithm::Value());
}

// The editor takes the text of what is pasted or dropped, and nothing else. Qt 6.4's own
// insertion crashes on X11 when no program owns the clipboard; the text alone is what is
// hashed anyway.
class PlainTextEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override {
        if (source != nullptr && source->hasText()) {
            insertPlainText(source->text());
        }
    }
};

}  // namespace

QString TextHashView::caption(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::md5:
            return QStringLiteral("Integrity only");
        case HashAlgorithm::sha1:
            return QStringLiteral("Legacy");
        case HashAlgorithm::sha224:
            return QStringLiteral("Secure");
        case HashAlgorithm::sha256:
        case HashAlgorithm::sha384:
        case HashAlgorithm::sha512:
            return QStringLiteral("Recommended");
        case HashAlgorithm::blake3:
            return QStringLiteral("Modern");
        case HashAlgorithm::crc32:
            return QStringLiteral("Checksum only");
    }
    // Reached for a value that no case names. With no default label, compilers can warn when a new
    // algorithm is left without a caption.
    return {};
}

TextHashView::TextHashView(TextModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->addWidget(
        new OLSectionHeader(QStringLiteral("textformat"), QStringLiteral("Text Hash"),
                            QStringLiteral("Hash text locally with every supported algorithm."),
                            this),
        0, Qt::AlignTop);
    header->addStretch(1);
    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(8);
    byteCount_ = olLabel({}, TextStyle::caption, OLForegroundLevel::secondary, this);
    byteCount_->setObjectName(QStringLiteral("byteCount"));
    byteCount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trailing->addWidget(byteCount_, 0, Qt::AlignRight);
    clear_ = olButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("clear"));
    // A mode's shortcut puts the caret in the editor, never on Clear: one Return would erase
    // the text.
    markDestructive(clear_);
    trailing->addWidget(clear_, 0, Qt::AlignRight);
    header->addLayout(trailing);
    header->setAlignment(trailing, Qt::AlignTop);
    column->addLayout(header);

    auto* editorSurface = new OLGlassSurface(14, this);
    auto* editorLayout = new QVBoxLayout(editorSurface);
    editorLayout->setContentsMargins(10, 10, 10, 10);
    editor_ = new PlainTextEditor(editorSurface);
    editor_->setObjectName(QStringLiteral("editor"));
    editor_->setFont(textFont(TextStyle::bodyMonospaced));
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    editor_->viewport()->setAutoFillBackground(false);
    // The surface's minimum of 150 less its top and bottom margins of 10 each; change the three
    // together.
    editor_->setMinimumHeight(150 - 20);
    editor_->setAccessibleName(QStringLiteral("Text to hash"));
    // Tab leaves the editor for the digests and their copy buttons, as Ctrl+Tab does.
    editor_->setTabChangesFocus(true);
    // Needed for Ctrl+Tab, which eventFilter turns into a move of the focus.
    editor_->installEventFilter(this);
    editorSurface->showFocusOf(editor_);
    editorLayout->addWidget(editor_);
    editorSurface->setMinimumHeight(150);
    column->addWidget(editorSurface, 1);

    auto* listSurface = new OLGlassSurface(14, this);
    auto* listLayout = new QVBoxLayout(listSurface);
    listLayout->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea(listSurface);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Its copy buttons take the focus, and the area scrolls to show them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget(scroll);
    rows->setAutoFillBackground(false);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(12, 6, 12, 6);
    rowsLayout->setSpacing(0);
    // allCases() sets the order of the rows, while slot() sets the place in the arrays.
    // followHashes finds its widgets through slot(), so the rows can be reordered without touching
    // it.
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 5, 0, 5);
        row->setSpacing(14);
        auto* nameColumn = new QVBoxLayout;
        nameColumn->setSpacing(3);
        QLabel* name = olLabel(latin1(algorithm.rawValue()), TextStyle::body,
                               OLForegroundLevel::primary, rows);
        name->setFont(textFont(TextStyle::body, QFont::DemiBold));
        nameColumn->addWidget(name);
        nameColumn->addWidget(
            olLabel(caption(algorithm), TextStyle::caption, OLForegroundLevel::secondary, rows));
        auto* nameBox = new QWidget(rows);
        nameBox->setFixedWidth(110);
        nameBox->setLayout(nameColumn);
        nameColumn->setContentsMargins(0, 0, 0, 0);
        row->addWidget(nameBox, 0, Qt::AlignTop);
        auto* digest = new OLSelectableText(QStringLiteral("—"),
                                            OLSelectableText::Style::calloutMonospaced, 1, rows);
        // The longer digests take two lines at the usual window size, rather than being cut.
        digest->setBreaksAnywhere();
        digest->setObjectName(QStringLiteral("digest.") + latin1(algorithm.rawValue()));
        // Reached by Tab, to select the digest from the keyboard.
        digest->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(digest, 1, Qt::AlignTop);
        const QString copyHelp = QStringLiteral("Copy ") + latin1(algorithm.rawValue());
        QToolButton* copy = olCopyButton(copyHelp, rows);
        copy->setObjectName(QStringLiteral("copy.") + latin1(algorithm.rawValue()));
        copy->installEventFilter(this);  // the copy key copies the digest too
        // The digest is looked up at the click, not stored when the row is built, so the button
        // copies the one the model holds now. If there is none, nothing is copied.
        connect(copy, &QToolButton::clicked, this, [this, algorithm] {
            const auto found = model_.hashes().find(algorithm);
            if (found != model_.hashes().end()) {
                model_.copyText(latin1(found->second));
            }
        });
        row->addWidget(copy, 0, Qt::AlignTop);
        digests_[slot(algorithm)] = digest;
        copyButtons_[slot(algorithm)] = copy;
        rowsLayout->addLayout(row);
    }
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    listLayout->addWidget(scroll);
    // Stretch 2 against the editor's 1: the list takes about two thirds of the height they share,
    // as far as their minimum sizes allow.
    column->addWidget(listSurface, 2);

    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = editor_->toPlainText();
        // textChanged also comes when only formatting changes. The comparison keeps such a signal
        // from reaching the model as a new text.
        if (text != model_.input()) {
            model_.setInput(text);
        }
    });
    // Clear empties the model only; followText then empties the editor, as for any change made
    // from outside it.
    connect(clear_, &QPushButton::clicked, this, [this] { model_.setInput(QString()); });
    // No start button here, as hashing follows the text by itself. Return presses a focused Clear
    // or copy button, and in the editor it starts a new line.
    pressOnReturn(this, nullptr);
    connect(&model_, &TextModel::inputChanged, this, &TextHashView::followText);
    connect(&model_, &TextModel::utf8ByteCountChanged, this, &TextHashView::followByteCount);
    connect(&model_, &TextModel::hashesChanged, this, &TextHashView::followHashes);

    {
        // Blocked so that filling the editor from the model does not count as an edit and write
        // back to the model.
        const QSignalBlocker quiet(editor_);
        editor_->setPlainText(model_.input());
    }
    // Typing on, on coming back, continues the text.
    editor_->moveCursor(QTextCursor::End);
    // The model's signals tell only of later changes, so the first state is put in by hand. No
    // digests are asked for here; showEvent does that once the screen appears.
    clear_->setEnabled(!model_.input().isEmpty());
    followByteCount();
    followHashes();
}

TextHashView::~TextHashView() {
    // A screen destroyed while shown gets no call of its own hideEvent, since QWidget's destructor
    // no longer reaches this class's override. The hashing is therefore cancelled here.
    if (shown_) {
        model_.cancelHashing();
    }
}

void TextHashView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored, and
    // must not restart the hashing. shown_ pairs each start with one cancel.
    if (!event->spontaneous() && !shown_) {
        shown_ = true;
        model_.updateHash();
    }
}

void TextHashView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising the window is spontaneous too, so hashing goes on behind it. Only a hide made by
    // the program, such as a switch to another screen, cancels it.
    if (!event->spontaneous() && shown_) {
        shown_ = false;
        model_.cancelHashing();
    }
}

bool TextHashView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift+Tab usually arrives as Key_Backtab, but Key_Tab with Shift is taken as backwards as
    // well. focusNextPrevChild wants true for forwards, hence the negation. Returning true keeps
    // the key from the editor.
    if (watched == editor_ && (key->modifiers() & Qt::ControlModifier) &&
        (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        focusNextPrevChild(!back);
        return true;
    }
    // The search confines this to the copy buttons of the rows, whatever else the filter may be
    // installed on. Going through click() runs the same handler as the mouse does.
    auto* copy = qobject_cast<QToolButton*>(watched);
    if (copy && key->matches(QKeySequence::Copy) &&
        std::find(copyButtons_.begin(), copyButtons_.end(), copy) != copyButtons_.end()) {
        copy->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TextHashView::followText() {
    // After typing, the editor already holds the model's text and is left alone. setPlainText
    // would move the caret to the start and drop the undo history at every key.
    if (editor_->toPlainText() != model_.input()) {
        const QSignalBlocker quiet(editor_);
        editor_->setPlainText(model_.input());
    }
    clear_->setEnabled(!model_.input().isEmpty());
    // While the screen is hidden, the change is only displayed; showEvent asks for its digests
    // later.
    if (shown_) {
        model_.updateHash();
    }
}

void TextHashView::followByteCount() {
    byteCount_->setText(groupedInteger(model_.utf8ByteCount()) + QStringLiteral(" UTF-8 bytes"));
}

void TextHashView::followHashes() {
    const DigestMap& hashes = model_.hashes();
    // Goes over all algorithms rather than over the map, so a row whose digest has gone returns to
    // the dash and loses its copy button. A map that holds only some of the digests is fine.
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        const auto found = hashes.find(algorithm);
        const bool present = found != hashes.end();
        digests_[slot(algorithm)]->setFullText(present ? latin1(found->second)
                                                       : QStringLiteral("—"));
        copyButtons_[slot(algorithm)]->setVisible(present);
    }
}

}  // namespace orlinde
