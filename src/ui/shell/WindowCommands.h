#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "AppMode.h"
#include "ScreenParts.h"

class QAbstractButton;
class QAction;
class QActionGroup;
class QWidget;

namespace orlinde {

class AppViewModel;

// The window's commands, for its menus and shortcuts. Most stand for a button of the screen
// on show (choosing, exporting, starting and cancelling): such a command has the screen's name
// for it, is hidden where the screen has no such button, is enabled exactly while the button
// can be pressed, and runs by pressing it. Copy hands the copy key to the control with the
// focus, so that the menu does what the key does there. One command per mode switches to it.
class WindowCommands : public QObject {
    Q_OBJECT

public:
    // The commands belong to `content` and act while its window is the active one.
    WindowCommands(AppViewModel& model, QWidget* content);

    // Binds the commands to the buttons of a newly shown screen.
    void followScreen(const ScreenCommands& commands);

    QAction* open() const { return bindings_[openCommand].action; }
    QAction* openSecond() const { return bindings_[openSecondCommand].action; }
    QAction* exportResults() const { return bindings_[exportCommand].action; }
    QAction* start() const { return bindings_[startCommand].action; }
    QAction* cancel() const { return bindings_[cancelCommand].action; }
    QAction* copy() const { return copy_; }
    // In sidebar order.
    const std::array<QAction*, allAppModes.size()>& modes() const { return modes_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Command { openCommand, openSecondCommand, exportCommand, startCommand, cancelCommand };
    struct Binding {
        QAction* action = nullptr;
        std::vector<QPointer<QAbstractButton>> buttons;
        QString fixedTitle;  // empty: the title of the button
    };
    QAction* addAction(const QList<QKeySequence>& shortcuts);
    void bind(Command command, const std::vector<QAbstractButton*>& buttons);
    void refresh();
    void press(Command command);
    void copyFocused();
    void followMode();

    AppViewModel& model_;
    QWidget* content_;
    std::array<Binding, 5> bindings_{};
    QAction* copy_ = nullptr;
    QActionGroup* modeGroup_ = nullptr;
    std::array<QAction*, allAppModes.size()> modes_{};
};

}  // namespace orlinde
