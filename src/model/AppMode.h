/*
 * Names the sidebar's modes, lists them in display order and gives each one its title, all usable
 * at compile time.
 */
#pragma once

#include <array>
#include <string_view>

namespace orlinde {

// The five modes of the sidebar, in sidebar order.
enum class AppMode { files, text, verify, manifest, compare };

inline constexpr std::array<AppMode, 5> allAppModes = {
    AppMode::files, AppMode::text, AppMode::verify, AppMode::manifest, AppMode::compare};

constexpr std::string_view title(AppMode mode) {
    switch (mode) {
        case AppMode::files:
            return "Files";
        case AppMode::text:
            return "Text";
        case AppMode::verify:
            return "Verify";
        case AppMode::manifest:
            return "Manifest";
        case AppMode::compare:
            return "Compare";
    }
    // Reached only by a value that names no enumerator, such as one cast from an integer.
    return {};
}

}  // namespace orlinde
