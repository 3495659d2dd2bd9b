#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace orlinde {

// The modes of the sidebar. A new mode adds its value here, its row to appModeRows, its row
// to the shell's table of mode screens, and its model to AppViewModel.
enum class AppMode { files, text, verify, manifest, compare };

// What the model knows of a mode: its title, in the sidebar, the menus and the window.
struct AppModeRow {
    AppMode mode;
    std::string_view title;
};

// In sidebar order.
inline constexpr std::array appModeRows = {
    AppModeRow{AppMode::files, "Files"},     AppModeRow{AppMode::text, "Text"},
    AppModeRow{AppMode::verify, "Verify"},   AppModeRow{AppMode::manifest, "Manifest"},
    AppModeRow{AppMode::compare, "Compare"},
};

inline constexpr std::array<AppMode, appModeRows.size()> allAppModes = [] {
    std::array<AppMode, appModeRows.size()> modes{};
    for (std::size_t row = 0; row < appModeRows.size(); ++row) {
        modes[row] = appModeRows[row].mode;
    }
    return modes;
}();

// The mode's place in sidebar order.
constexpr std::size_t sidebarRow(AppMode mode) {
    for (std::size_t row = 0; row < appModeRows.size(); ++row) {
        if (appModeRows[row].mode == mode) {
            return row;
        }
    }
    return 0;
}

constexpr std::string_view title(AppMode mode) {
    return appModeRows[sidebarRow(mode)].title;
}

}  // namespace orlinde
