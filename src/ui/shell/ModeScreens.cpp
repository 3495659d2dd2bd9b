/*
 * Holds a compile-time table that ties each mode to its icon, shortcut digit, start-up option and
 * a function that builds its screen. A lookup turns the mode into a row index, and calling that
 * row's make creates the view on the mode's own model. The rows must keep the order of
 * appModeRows.
 */
#include "ModeScreens.h"

#include "AppViewModel.h"
#include "CompareView.h"
#include "FilesView.h"
#include "ManifestView.h"
#include "TextHashView.h"
#include "VerifyView.h"

namespace orlinde {
namespace {

// Takes the commands while the view still has its concrete type; the QWidget pointer it returns
// has no commands() to call.
template <typename View>
QWidget* withCommands(View* view, ScreenCommands& commands) {
    commands = view->commands();
    return view;
}

constexpr std::array<ModeScreen, appModeRows.size()> rows = {{
    {AppMode::files,
     "doc.on.doc",
     Qt::Key_1,
     {"files", "Hash every path in Files mode, even a single checksum list."},
     [](AppViewModel& model, QWidget* parent, ScreenCommands& commands) -> QWidget* {
         return withCommands(new FilesView(model.filesMode(), parent), commands);
     }},
    {AppMode::text,
     "textformat",
     Qt::Key_2,
     {},
     [](AppViewModel& model, QWidget* parent, ScreenCommands&) -> QWidget* {
         // Leaves the caller's ScreenCommands as they were, so they must be empty beforehand.
         return new TextHashView(model.textMode(), parent);
     }},
    {AppMode::verify,
     "checkmark.shield",
     Qt::Key_3,
     {"verify",
      "Open FILE in Verify mode, with CHECKSUM (a digest or a checksum line) when "
      "given: --verify FILE [CHECKSUM]."},
     [](AppViewModel& model, QWidget* parent, ScreenCommands& commands) -> QWidget* {
         return withCommands(new VerifyView(model.verifyMode(), parent), commands);
     }},
    {AppMode::manifest,
     "checklist",
     Qt::Key_4,
     {},
     [](AppViewModel& model, QWidget* parent, ScreenCommands& commands) -> QWidget* {
         return withCommands(new ManifestView(model.manifestMode(), parent), commands);
     }},
    {AppMode::compare,
     "arrow.left.arrow.right",
     Qt::Key_5,
     {"compare", "Compare two files byte for byte: --compare FILE_A FILE_B."},
     [](AppViewModel& model, QWidget* parent, ScreenCommands& commands) -> QWidget* {
         return withCommands(new CompareView(model.compareMode(), parent), commands);
     }},
}};

// Runs at compile time: swapping the verify and manifest rows, say, gives false at the first of
// them and stops the build.
constexpr bool keyedByTheModeRows() {
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].mode != appModeRows[row].mode) {
            return false;
        }
    }
    return true;
}
static_assert(keyedByTheModeRows(), "one row for each mode, in the order of appModeRows");

}  // namespace

const std::array<ModeScreen, appModeRows.size()>& modeScreens() {
    return rows;
}

const ModeScreen& modeScreen(AppMode mode) {
    return rows[sidebarRow(mode)];
}

QString latin1Text(std::string_view text) {
    // The length is passed because a string_view need not end in a null character.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace orlinde
