#include "ContentView.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

#include "AppViewModel.h"
#include "CompareView.h"
#include "Destructive.h"
#include "FilesView.h"
#include "Icons.h"
#include "Kit.h"
#include "ManifestView.h"
#include "TextHashView.h"
#include "VerifyView.h"
#include "WindowCommands.h"

namespace orlinde {
namespace {

// A plain container painted with one of the theme's gradients.
class GradientPane : public QWidget {
public:
    using Gradient = QLinearGradient (*)(const QRectF&);
    GradientPane(Gradient gradient, QWidget* parent) : QWidget(parent), gradient_(gradient) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), gradient_(QRectF(rect())));
    }

private:
    Gradient gradient_;
};

// The first control of a screen that Tab would reach, passing over those that throw work away
// (a key meant for the control the user expected must not land on them).
QWidget* firstTabStop(QWidget* screen) {
    for (QWidget* widget = screen->nextInFocusChain(); widget && widget != screen;
         widget = widget->nextInFocusChain()) {
        if (screen->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
            !widget->focusProxy() && widget->isVisible() && widget->isEnabled() &&
            !isDestructive(widget)) {
            return widget;
        }
    }
    return nullptr;
}

QString modeTitle(AppMode mode) {
    const std::string_view text = title(mode);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString ContentView::iconName(AppMode mode) {
    switch (mode) {
        case AppMode::files:
            return QStringLiteral("doc.on.doc");
        case AppMode::text:
            return QStringLiteral("textformat");
        case AppMode::verify:
            return QStringLiteral("checkmark.shield");
        case AppMode::manifest:
            return QStringLiteral("checklist");
        case AppMode::compare:
            return QStringLiteral("arrow.left.arrow.right");
    }
    return {};
}

ContentView::ContentView(PlatformPanels platform, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<AppViewModel>(platform)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    splitter_->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: rgba(255,255,255,20); }"));
    layout->addWidget(splitter_);

    auto* sidebarPane = new GradientPane(&Theme::sidebarBackground, splitter_);
    sidebarPane->setMinimumWidth(165);
    auto* sidebarLayout = new QVBoxLayout(sidebarPane);
    sidebarLayout->setContentsMargins(8, 12, 8, 12);
    sidebar_ = new QListWidget(sidebarPane);
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setIconSize({16, 16});
    sidebar_->setAccessibleName(QStringLiteral("Modes"));
    // Reached with Tab; the arrow keys move the selection and so switch the mode.
    sidebar_->setFocusPolicy(Qt::StrongFocus);
    sidebar_->viewport()->setAutoFillBackground(false);
    // The border is there on every row, so that the focus ring does not move the text.
    sidebar_->setStyleSheet(QStringLiteral(
        "QListWidget { background: transparent; outline: none; }"
        "QListWidget::item { padding: 4px 5px; border: 1px solid transparent; border-radius: 6px;"
        " color: rgba(255,255,255,217); }"
        "QListWidget::item:hover { background: rgba(255,255,255,15); }"
        "QListWidget::item:selected { background: rgba(77,148,255,70); color: white; }"
        "QListWidget::item:focus { border-color: rgba(77,148,255,230); }"));
    QFont rowFont = textFont(TextStyle::body, QFont::Medium);
    rowFont.setPixelSize(14);
    for (AppMode mode : allAppModes) {
        auto* item = new QListWidgetItem(olIcon(iconName(mode), Theme::accent()), modeTitle(mode));
        item->setFont(rowFont);
        item->setData(Qt::UserRole, static_cast<int>(mode));
        sidebar_->addItem(item);
    }
    sidebarLayout->addWidget(sidebar_);

    detail_ = new GradientPane(&Theme::appBackground, splitter_);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setMinimumSize(detailMinimumSize);
    detailLayout_ = new QVBoxLayout(detail_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);

    splitter_->addWidget(sidebarPane);
    splitter_->addWidget(detail_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({190, 810});

    connect(sidebar_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = sidebar_->selectedItems();
        if (!selected.isEmpty()) {
            model_->setMode(static_cast<AppMode>(selected.front()->data(Qt::UserRole).toInt()));
        }
    });
    connect(model_.get(), &AppViewModel::modeChanged, this, &ContentView::followMode);

    alert_ = new OLErrorAlert(*model_, this);
    commands_ = new WindowCommands(*model_, this);
    // A mode's shortcut is for working in that mode: the focus goes to its first input, so that
    // what is typed next is not lost.
    for (QAction* modeAction : commands_->modes()) {
        connect(modeAction, &QAction::triggered, this, &ContentView::focusScreen);
    }
    sidebar_->installEventFilter(this);
    followMode();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    // Return on the sidebar starts the shown screen's run, as it does on the screen itself.
    if (watched == sidebar_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            modifiers == Qt::NoModifier) {
            if (commands_->start()->isEnabled()) {
                commands_->start()->trigger();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::focusScreen() {
    if (QWidget* first = screen_ ? firstTabStop(screen_) : nullptr) {
        first->setFocus(Qt::ShortcutFocusReason);
    }
}

ContentView::~ContentView() {
    shutdown();
    // The screens observe the model: they go before it.
    delete alert_;
    delete splitter_;
}

void ContentView::shutdown() {
    if (!isShutDown_) {
        isShutDown_ = true;
        model_->shutdown();
    }
}

void ContentView::followMode() {
    const std::optional<AppMode> mode = model_->mode();
    {
        const QSignalBlocker quiet(sidebar_);
        if (mode) {
            sidebar_->setCurrentRow(static_cast<int>(*mode));
        } else {
            sidebar_->clearSelection();
            sidebar_->setCurrentRow(-1);
        }
    }
    sidebar_->viewport()->update();

    const AppMode shown = mode.value_or(AppMode::files);
    if (screen_ && shown == screenMode_) {
        return;
    }
    QWidget* next = nullptr;
    ScreenCommands commands;
    const auto make = [&](auto* view) {
        next = view;
        commands = view->commands();
    };
    switch (shown) {
        case AppMode::files:
            make(new FilesView(*model_, detail_));
            break;
        case AppMode::text:
            next = new TextHashView(*model_, detail_);
            break;
        case AppMode::verify:
            make(new VerifyView(*model_, detail_));
            break;
        case AppMode::manifest:
            make(new ManifestView(model_->manifestMode(), detail_));
            break;
        case AppMode::compare:
            make(new CompareView(*model_, detail_));
            break;
    }
    // A mode switched from the keyboard inside the old screen carries the focus into the new
    // one; from the sidebar it stays in the sidebar.
    const bool focusWasOnScreen = screen_ && screen_->isAncestorOf(QApplication::focusWidget());
    if (screen_) {
        screen_->hide();
        detailLayout_->removeWidget(screen_);
        // Out of the window at once; deleted once the current event is over.
        screen_->setParent(nullptr);
        screen_->deleteLater();
    }
    screen_ = next;
    screenMode_ = shown;
    detailLayout_->addWidget(screen_);
    screen_->show();
    commands_->followScreen(commands);
    if (focusWasOnScreen) {
        focusScreen();
    }
}

}  // namespace orlinde
