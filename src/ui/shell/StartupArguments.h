#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "AppMode.h"

namespace orlinde {

class AppViewModel;

// What a command line asks the window to open. Paths are absolute and kept as the bytes they
// were given in, so that names that are not UTF-8 still reach the model.
struct StartupRequest {
    std::optional<AppMode> mode;               // none: the window stays as it is
    std::vector<std::filesystem::path> files;  // Files: queued, then hashed
    std::optional<std::filesystem::path> manifestList;
    std::optional<std::filesystem::path> manifestRoot;
    std::optional<std::filesystem::path> verifyFile;
    std::optional<QString> expectedHash;
    std::optional<std::filesystem::path> compareFirst;
    std::optional<std::filesystem::path> compareSecond;
    // The paths that could not be found, one a line: "/x/y: No such file or directory".
    std::optional<QString> errorMessage;

    bool operator==(const StartupRequest&) const = default;
};

struct StartupCommand {
    enum class Action { open, showHelp, showVersion, usageError };
    Action action = Action::open;
    QString usageError;
    StartupRequest request;  // open only
};

// Reads the arguments that follow the program's name. Relative paths are taken against
// workingDirectory; every path is looked up on the file system, and the missing ones are
// named in the request's error message while the others still open. Help and version win
// over every error, so that they answer even before the options of the windowing system
// have been taken out.
StartupCommand interpretStartupArguments(const std::vector<QByteArray>& arguments,
                                         const std::filesystem::path& workingDirectory);

// Prints the help or the version the way every Qt program does, and ends the process with
// status 0. Needs no display.
[[noreturn]] void showStartupHelpOrVersion(int& argc, char** argv, StartupCommand::Action action);

// Whether a file's name marks it as a checksum list.
bool isChecksumListName(const std::filesystem::path& file);

// Applies a request to the model: the mode, and what that mode is given. Files wait for a
// running batch, folder scan or export to end before they are queued and hashed.
void openStartupRequest(AppViewModel& model, const StartupRequest& request);

// The command line's arguments without the program's name.
std::vector<QByteArray> commandLineArguments(int argc, char** argv);

// An argument as text for the option parser, and back, without loss: a byte that is not part
// of valid UTF-8 becomes the lone surrogate U+DC80…U+DCFF and returns as that byte.
QString argumentText(const QByteArray& bytes);
QByteArray argumentBytes(const QString& text);

}  // namespace orlinde
