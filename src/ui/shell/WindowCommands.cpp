/*
 * Keeps the window's actions in step with the buttons of the screen on show. followScreen binds
 * each command to its buttons and watches them through an event filter; their events lead to
 * refresh, which recomputes whether each action is visible and enabled and what it is called, and
 * a triggered action goes through press to a button's click. Mode actions take the other route:
 * they set the model's mode, and its change signal moves the check mark.
 */
#include "WindowCommands.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "AppViewModel.h"
#include "ModeScreens.h"

namespace orlinde {
namespace {

// Visibility is judged relative to the window, so a button still counts while the window itself is
// hidden. Null is accepted because a bound button may have been destroyed.
bool canPress(const QAbstractButton* button) {
    return button && button->isEnabled() && button->isVisibleTo(button->window());
}

}  // namespace

WindowCommands::WindowCommands(AppViewModel& model, QWidget* content)
    : QObject(content), model_(model), content_(content) {
    const QKeySequence ctrlReturn(Qt::CTRL | Qt::Key_Return);
    const QKeySequence ctrlEnter(Qt::CTRL | Qt::Key_Enter);
    // The rows follow the order of the Command enum, which indexes both this array and the
    // bindings; a new command needs its place in all three.
    const std::array<QList<QKeySequence>, 5> shortcuts = {{
        QKeySequence::keyBindings(QKeySequence::Open),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        QKeySequence::keyBindings(QKeySequence::Save),
        {ctrlReturn, ctrlEnter},
        QKeySequence::keyBindings(QKeySequence::Cancel),
    }};
    for (std::size_t command = 0; command < bindings_.size(); ++command) {
        QAction* action = addAction(shortcuts[command]);
        bindings_[command].action = action;
        connect(action, &QAction::triggered, this,
                [this, command] { press(static_cast<Command>(command)); });
    }
    // The start command gets no fixed title and so takes its button's text; the titles of the two
    // open commands come with each screen.
    bindings_[exportCommand].fixedTitle = QStringLiteral("Export…");
    bindings_[cancelCommand].fixedTitle = QStringLiteral("Cancel");

    copy_ = addAction(QKeySequence::keyBindings(QKeySequence::Copy));
    copy_->setText(QStringLiteral("Copy"));
    connect(copy_, &QAction::triggered, this, &WindowCommands::copyFocused);

    modeGroup_ = new QActionGroup(this);
    // Allows no action to be checked, as is needed while the model has no mode.
    modeGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (std::size_t row = 0; row < allAppModes.size(); ++row) {
        const AppMode mode = allAppModes[row];
        QAction* action = addAction({QKeySequence(Qt::CTRL | modeScreen(mode).shortcutDigit)});
        action->setText(latin1Text(title(mode)));
        action->setCheckable(true);
        modeGroup_->addAction(action);
        connect(action, &QAction::triggered, this, [this, mode] { model_.setMode(mode); });
        modes_[row] = action;
    }
    connect(&model_, &AppViewModel::modeChanged, this, &WindowCommands::followMode);
    // The signal reports only later changes, so the present mode is read once here.
    followMode();
    // Nothing is bound yet, so this hides and disables all the button commands until followScreen
    // is called.
    refresh();
}

QAction* WindowCommands::addAction(const QList<QKeySequence>& shortcuts) {
    auto* action = new QAction(this);
    action->setShortcuts(shortcuts);
    // A shortcut works only once its action has been added to a widget.
    content_->addAction(action);
    return action;
}

void WindowCommands::followScreen(const ScreenCommands& commands) {
    bind(openCommand, {commands.open.button});
    bindings_[openCommand].fixedTitle = commands.open.title;
    bind(openSecondCommand, {commands.openSecond.button});
    bindings_[openSecondCommand].fixedTitle = commands.openSecond.title;
    bind(exportCommand, {commands.exportResults});
    bind(startCommand, {commands.start});
    bind(cancelCommand, commands.cancel);
    // Once, after every binding and title is in place.
    refresh();
}

void WindowCommands::bind(Command command, const std::vector<QAbstractButton*>& buttons) {
    Binding& binding = bindings_[command];
    // Buttons of the former screen that still exist stop being watched; destroyed ones have turned
    // null and are skipped.
    for (const QPointer<QAbstractButton>& old : binding.buttons) {
        if (old) {
            old->removeEventFilter(this);
        }
    }
    binding.buttons.clear();
    for (QAbstractButton* button : buttons) {
        // A button the screen lacks arrives as null and is left out, and an empty list is what
        // hides the command.
        if (button) {
            button->installEventFilter(this);
            binding.buttons.emplace_back(button);
        }
    }
}

bool WindowCommands::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::EnabledChange:
        case QEvent::Show:
        case QEvent::Hide:
        // These two report a button shown or hidden while its parent is not visible, when plain
        // Show and Hide do not come.
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            refresh();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void WindowCommands::refresh() {
    for (Binding& binding : bindings_) {
        bool offered = false;
        bool enabled = false;
        QString text = binding.fixedTitle;
        for (const QPointer<QAbstractButton>& button : binding.buttons) {
            if (!button) {
                continue;
            }
            // An existing button makes the command visible even if it cannot be pressed; one
            // pressable button among several enables it. Without a fixed title, the first existing
            // button with a text names it.
            offered = true;
            if (text.isEmpty()) {
                text = button->text();
            }
            enabled = enabled || canPress(button);
        }
        binding.action->setVisible(offered);
        binding.action->setEnabled(enabled);
        binding.action->setText(text);
    }
}

void WindowCommands::press(Command command) {
    for (const QPointer<QAbstractButton>& button : bindings_[command].buttons) {
        if (canPress(button)) {
            button->click();
            // At most one button is clicked. Leaving at once also matters because a click may
            // change the screen and replace the list being walked.
            return;
        }
    }
}

void WindowCommands::copyFocused() {
    // Text fields copy their selection, lists their current row, copy buttons their digest:
    // each control already answers the copy key, so the command sends it that key.
    QWidget* focus = content_->window()->focusWidget();
    if (!focus || !content_->isAncestorOf(focus)) {
        return;
    }
    const QKeyCombination copyKey = QKeySequence(QKeySequence::Copy)[0];
    QKeyEvent press(QEvent::KeyPress, copyKey.key(), copyKey.keyboardModifiers());
    // A key sent this way meets the shortcuts first, as a typed one does: this command must
    // not take it back.
    copy_->setEnabled(false);
    // Delivered before the call returns, so the event can live on the stack and the command is
    // disabled just for that time.
    QCoreApplication::sendEvent(focus, &press);
    copy_->setEnabled(true);
}

void WindowCommands::followMode() {
    const std::optional<AppMode> mode = model_.mode();
    for (std::size_t row = 0; row < allAppModes.size(); ++row) {
        // setChecked does not emit triggered, so following the model never sets its mode again.
        // With no mode, every comparison is false and all marks are cleared.
        modes_[row]->setChecked(mode == allAppModes[row]);
    }
}

}  // namespace orlinde
