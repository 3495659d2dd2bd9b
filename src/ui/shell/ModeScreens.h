#pragma once

#include <array>
#include <string_view>

#include <QString>
#include <Qt>

#include "AppMode.h"
#include "ScreenParts.h"

class QWidget;

namespace orlinde {

class AppViewModel;

// The option of `orlinde` that opens a mode, as its help lists it.
struct StartupOption {
    std::string_view name;  // without the dashes; empty: the mode has none
    std::string_view help;
};

// What the window shows of a mode, keyed by the rows of appModeRows: its sidebar icon, its
// shortcut (Ctrl and the digit), its start-up option, and how its screen is made.
struct ModeScreen {
    AppMode mode;
    std::string_view icon;  // a bundled icon's name
    Qt::Key shortcutDigit;
    StartupOption startupOption;
    // The mode's screen, bound to the mode's own model, and the buttons it offers the window's
    // commands.
    QWidget* (*make)(AppViewModel& model, QWidget* parent, ScreenCommands& commands);
};

// One row for each mode, in sidebar order.
const std::array<ModeScreen, appModeRows.size()>& modeScreens();
const ModeScreen& modeScreen(AppMode mode);

QString latin1Text(std::string_view text);

}  // namespace orlinde
