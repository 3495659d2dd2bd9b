/*
 * Turns a command line into a StartupRequest and, as a separate step, applies that request to the
 * model. interpretStartupArguments converts the argument bytes to text for Qt's parser, converts
 * the positional ones back to bytes, looks each path up on disk and collects the failures as
 * message lines; it never touches the model. openStartupRequest sets the mode first, then feeds
 * that mode its paths, and shows the failures last because a starting run clears the alert. Work
 * for a busy file queue is parked in whenModel until the model's signals show it idle.
 */
#include "StartupArguments.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include "AppViewModel.h"
#include "DisplayText.h"
#include "ModeScreens.h"
#include "OrlindeVersion.h"
#include "UTF8Encoding.h"

namespace orlinde {
namespace {

// The option that opens the mode; empty when it has none.
QString startupOption(AppMode mode) {
    return latin1Text(modeScreen(mode).startupOption.name);
}

// "--files, --verify and --compare": the options that open a mode, of which one may be given.
QString modeOptionList() {
    QStringList names;
    for (const ModeScreen& row : modeScreens()) {
        if (!row.startupOption.name.empty()) {
            names.append(QStringLiteral("--") + latin1Text(row.startupOption.name));
        }
    }
    // With "--files", "--verify" and "--compare", the last is taken off, the rest join to
    // "--files, --verify", and " and --compare" follows. The list must hold at least one name, as
    // takeLast needs an element; the one caller has already found two options set.
    const QString last = names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

void declareOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Orlinde computes and checks checksums on this computer."));
    // "-platform", "-style" and the other options of the windowing system are single-dash
    // words; read them as such so that they are not taken for a row of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Declared here rather than with addHelpOption: the program has no Qt options to list
    // under --help-all.
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and quit.")));
    parser.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                        QStringLiteral("Show the version and quit.")));
    // The switches come from the mode table, so a mode with an option name there is declared,
    // counted and listed in error messages without further code here.
    for (const ModeScreen& row : modeScreens()) {
        if (!row.startupOption.name.empty()) {
            parser.addOption(QCommandLineOption(latin1Text(row.startupOption.name),
                                                latin1Text(row.startupOption.help)));
        }
    }
    parser.addPositionalArgument(
        QStringLiteral("paths"),
        QStringLiteral("Files and folders to hash in Files mode. A single checksum list "
                       "(SHA256SUMS, *.sha256, *.md5, *.sfv, ...) opens in Manifest mode, "
                       "checked against the folder that holds it."),
        QStringLiteral("[PATH...]"));
}

// An argument as an absolute location, and why it cannot be opened, if it cannot.
struct Located {
    std::filesystem::path path;
    std::optional<QString> problem;
    bool isFolder = false;
};

// Makes the path absolute and tidies it by its text alone, without resolving links, before looking
// it up. In "/home/u", the argument "../a/./b/" becomes "/home/a/b/" and then, without its
// trailing slash, "/home/a/b".
Located locate(const QByteArray& argument, const std::filesystem::path& workingDirectory) {
    Located located;
    // Handled apart because joining an empty path to the working directory would name that
    // directory itself, and the whole folder would be opened.
    if (argument.isEmpty()) {
        located.problem = QStringLiteral("\"\": ") + QString::fromLocal8Bit(std::strerror(ENOENT));
        return located;
    }
    std::filesystem::path path(argument.toStdString());
    if (path.is_relative()) {
        if (workingDirectory.empty()) {  // the caller's folder could not be read
            located.problem = displayText(path) + QStringLiteral(": ") +
                              QString::fromLocal8Bit(std::strerror(ENOENT));
            return located;
        }
        path = workingDirectory / path;
    }
    path = path.lexically_normal();
    // The model takes a location that ends in "/" for a folder name it cannot use.
    if (!path.has_filename() && path != path.root_path()) {
        path = path.parent_path();
    }
    struct stat status {};
    // stat follows symbolic links: a link to a folder counts as a folder, and a dangling link is
    // reported as a problem.
    if (::stat(path.c_str(), &status) != 0) {
        located.problem =
            displayText(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    } else {
        located.isFolder = S_ISDIR(status.st_mode);
    }
    // Kept even when the lookup failed, so that the name of a missing checksum list can still
    // choose the mode.
    located.path = std::move(path);
    return located;
}

void addProblem(StartupRequest& request, const Located& located) {
    if (!located.problem) {
        return;
    }
    request.errorMessage = request.errorMessage
                               ? *request.errorMessage + QLatin1Char('\n') + *located.problem
                               : *located.problem;
}

// Filters and records in one step: a path with a problem yields nothing and adds its line to the
// request's message. Callers must therefore pass each location through here once, or its line
// appears twice.
std::optional<std::filesystem::path> existing(StartupRequest& request, const Located& located) {
    addProblem(request, located);
    return located.problem ? std::nullopt : std::optional(located.path);
}

// Builds a fresh command, so whatever had been gathered in a request before the error is dropped.
StartupCommand usageError(QString message) {
    StartupCommand command;
    command.action = StartupCommand::Action::usageError;
    command.usageError = std::move(message);
    return command;
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool endsWith(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// Only the text is lowered, so the ending must be given in lower case. Just A to Z are folded,
// whatever the locale, and bytes of non-ASCII names are compared as they are.
bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - ending.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != ending[i]) {
            return false;
        }
    }
    return true;
}

bool canQueueFiles(const FilesModel& files) {
    return !files.isProcessing() && !files.isExporting() && !files.isScanningFolders();
}

// Runs once the condition holds, checked now and after each of the model's signals. Queued: a
// busy flag drops before the rest of the run's ending (its handle, its messages) is done.
template <typename Model, typename Signal>
void whenModel(Model& model, bool (*condition)(const Model&), std::initializer_list<Signal> signals,
               std::function<void()> action) {
    // When the condition already holds, the action runs before this function returns; otherwise it
    // runs later from the event loop.
    if (condition(model)) {
        action();
        return;
    }
    // Receiver of all the connections and a child of the model: deleting it cuts every connection
    // at once, and if the model goes first, the action is dropped with it.
    auto* waiting = new QObject(&model);
    // Each connection copies the lambda, so the action sits in shared storage where the first copy
    // to run it can take it away from the others.
    auto pending = std::make_shared<std::function<void()>>(std::move(action));
    const auto retry = [&model, condition, waiting, pending] {
        // Both tests matter. Several signals may already be queued when the action runs, and a new
        // run may have begun between a signal and its delivery, in which case the wait goes on.
        if (!*pending || !condition(model)) {
            return;
        }
        // The action is moved out and cleared before it runs, so a queued call delivered while it
        // is running finds nothing left to do. The explicit null is needed because a moved-from
        // std::function need not be empty.
        const std::function<void()> run = std::move(*pending);
        *pending = nullptr;
        // Deferred, since this code is itself running as a slot in the context of that object.
        waiting->deleteLater();
        run();
    };
    for (const Signal signal : signals) {
        QObject::connect(&model, signal, waiting, retry, Qt::QueuedConnection);
    }
}

// Names the paths that were not found once the files have been looked at: starting the run
// clears the alert, and the folder scan may put messages of its own there first.
void reportMissing(AppViewModel& model, const QString& message) {
    // Waits for the folder scan only; hashing may still be under way when the message appears.
    // Without a scan the message is added at once.
    whenModel(
        model.filesMode(), +[](const FilesModel& files) { return !files.isScanningFolders(); },
        {&FilesModel::isScanningFoldersChanged},
        [&model, message] {
            // Read when the wait ends, not when it begins, so that messages the scan has left are
            // kept above the new lines.
            const std::optional<QString> current = model.errorMessage();
            model.setErrorMessage(current ? *current + QLatin1Char('\n') + message : message);
        });
}

// Files for a queue that is busy wait until it is idle.
void queueFiles(AppViewModel& model, const std::vector<std::filesystem::path>& files,
                const std::optional<QString>& missing) {
    // With every path missing there is no run to start, so only the message is left to show and
    // the queue need not be idle.
    if (files.empty()) {
        if (missing) {
            reportMissing(model, *missing);
        }
        return;
    }
    // One signal for each flag that canQueueFiles tests: without one of them, a wait that ends
    // with that flag would never be noticed.
    whenModel(model.filesMode(), canQueueFiles,
              {&FilesModel::isProcessingChanged, &FilesModel::isExportingChanged,
               &FilesModel::isScanningFoldersChanged},
              [&model, files, missing] {
                  // The files go in first, because the run they start would wipe a message set
                  // earlier. Files and message are captured by value, as the request may be gone
                  // by the time the queue is idle.
                  model.filesMode().addDroppedFiles(files);
                  if (missing) {
                      reportMissing(model, *missing);
                  }
              });
}

}  // namespace

bool isChecksumListName(const std::filesystem::path& file) {
    // Held in a local because the name and the views below point into it.
    const std::filesystem::path fileName = file.filename();
    const std::string& name = fileName.native();
    for (const std::string_view extension :
         {".md5", ".sha1", ".sha224", ".sha256", ".sha384", ".sha512", ".b3", ".sfv"}) {
        if (endsWithIgnoringCase(name, extension)) {
            return true;
        }
    }
    // Only one ".txt" in lower case is taken off, and the extensions are not tried again.
    // "SHA256SUMS.txt" leaves "SHA256SUMS" and counts as a list, while "list.md5.txt" leaves
    // "list.md5" and does not, nor does "Sums.txt", since the ending must be all upper or all
    // lower case.
    std::string_view stem = name;
    if (endsWith(stem, ".txt")) {
        stem.remove_suffix(4);
    }
    return endsWith(stem, "SUMS") || endsWith(stem, "sums");
}

StartupCommand interpretStartupArguments(const std::vector<QByteArray>& arguments,
                                         const std::filesystem::path& workingDirectory) {
    QCommandLineParser parser;
    declareOptions(parser);
    // The parser skips the first entry as the program's name. The arguments come without one, so
    // this entry keeps the first real argument from being lost.
    QStringList texts{QStringLiteral("orlinde")};
    for (const QByteArray& argument : arguments) {
        texts.append(argumentText(argument));
    }
    // parse, unlike process, neither prints nor exits. That lets a running window read a later
    // start's arguments, and lets help and version be checked before a failure is reported.
    const bool parsed = parser.parse(texts);
    StartupCommand command;
    if (parser.isSet(QStringLiteral("help"))) {
        command.action = StartupCommand::Action::showHelp;
        return command;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        command.action = StartupCommand::Action::showVersion;
        return command;
    }
    if (!parsed) {
        return usageError(parser.errorText());
    }
    // Counts different options: "--files --files" gives 1 and passes, "--files --verify" gives 2
    // and is refused.
    int modeOptions = 0;
    for (const ModeScreen& row : modeScreens()) {
        modeOptions +=
            !row.startupOption.name.empty() && parser.isSet(latin1Text(row.startupOption.name));
    }
    if (modeOptions > 1) {
        return usageError(QStringLiteral("Use only one of ") + modeOptionList() + QLatin1Char('.'));
    }
    const bool files = parser.isSet(startupOption(AppMode::files));
    const bool verify = parser.isSet(startupOption(AppMode::verify));
    const bool compare = parser.isSet(startupOption(AppMode::compare));
    std::vector<QByteArray> positional;
    // Back to the original bytes, since a name that is not UTF-8 is found on disk only under
    // exactly those bytes.
    for (const QString& text : parser.positionalArguments()) {
        positional.push_back(argumentBytes(text));
    }
    StartupRequest& request = command.request;

    if (verify) {
        if (positional.empty() || positional.size() > 2) {
            return usageError(QStringLiteral("--verify takes a file and, optionally, a checksum."));
        }
        request.mode = AppMode::verify;
        // A missing file leaves this empty but does not end the reading: a checksum given with it
        // still reaches the screen.
        request.verifyFile = existing(request, locate(positional[0], workingDirectory));
        if (positional.size() == 2) {
            request.expectedHash = QString::fromUtf8(positional[1]);
        }
        return command;
    }
    if (compare) {
        if (positional.size() != 2) {
            return usageError(QStringLiteral("--compare takes two files."));
        }
        request.mode = AppMode::compare;
        // Each file is taken on its own, so one that exists is still filled in when the other is
        // missing, and the message names them in the order given.
        request.compareFirst = existing(request, locate(positional[0], workingDirectory));
        request.compareSecond = existing(request, locate(positional[1], workingDirectory));
        return command;
    }
    // A bare "--files" only switches the mode. With no arguments at all the mode stays unset, and
    // applying the request changes nothing.
    if (positional.empty()) {
        if (files) {
            request.mode = AppMode::files;
        }
        return command;
    }
    // All paths are looked up before a mode is chosen, because the choice depends on how many
    // there are and whether a single one is a folder.
    std::vector<Located> paths;
    for (const QByteArray& argument : positional) {
        paths.push_back(locate(argument, workingDirectory));
    }
    // "/d/SHA256SUMS" alone opens as a list with root "/d"; with a second path, or after --files,
    // the list is hashed like any other file. A missing path is not marked as a folder, so a
    // single missing "x.sha256" still selects Manifest mode, with an error message and no list.
    if (!files && paths.size() == 1 && !paths[0].isFolder && isChecksumListName(paths[0].path)) {
        request.mode = AppMode::manifest;
        request.manifestList = existing(request, paths[0]);
        if (request.manifestList) {
            request.manifestRoot = request.manifestList->parent_path();
        }
        return command;
    }
    request.mode = AppMode::files;
    for (const Located& located : paths) {
        if (const auto path = existing(request, located)) {
            request.files.push_back(*path);
        }
    }
    return command;
}

void showStartupHelpOrVersion(int& argc, char** argv, StartupCommand::Action action) {
    // The parser takes the program's name for its output from the application object, which must
    // therefore exist first. It keeps the reference to argc, hence the reference parameter.
    const QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orlinde"));
    QCoreApplication::setApplicationVersion(
        QString::fromLatin1(orlindeVersion.data(), static_cast<qsizetype>(orlindeVersion.size())));
    QCommandLineParser parser;
    declareOptions(parser);
    // showVersion ends the process, so the help below is printed only for the other actions.
    if (action == StartupCommand::Action::showVersion) {
        parser.showVersion();
    }
    parser.showHelp(0);
}

void openStartupRequest(AppViewModel& model, const StartupRequest& request) {
    if (!request.mode) {
        return;
    }
    model.setMode(*request.mode);
    switch (*request.mode) {
        case AppMode::files:
            // Returns instead of breaking: the message has been handed over with the files and may
            // have to wait, so the common ending must not show it as well.
            queueFiles(model, request.files, request.errorMessage);
            return;
        case AppMode::manifest:
            if (request.manifestList) {
                model.manifestMode().loadList(*request.manifestList, request.manifestRoot);
            }
            break;
        case AppMode::verify:
            if (request.verifyFile) {
                model.verifyMode().setFilePath(*request.verifyFile);
            }
            if (request.expectedHash) {
                model.verifyMode().setExpectedHash(*request.expectedHash);
            }
            break;
        case AppMode::compare:
            if (request.compareFirst) {
                model.compareMode().setFirstPath(*request.compareFirst);
            }
            if (request.compareSecond) {
                model.compareMode().setSecondPath(*request.compareSecond);
            }
            // The comparison starts only with both files; with one missing, the other is just
            // filled in.
            if (request.compareFirst && request.compareSecond) {
                model.compareMode().compare();
            }
            break;
        case AppMode::text:
            break;
    }
    // After the run has started: starting a run clears the alert.
    if (request.errorMessage) {
        model.setErrorMessage(*request.errorMessage);
    }
}

std::vector<QByteArray> commandLineArguments(int argc, char** argv) {
    std::vector<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

// Every well-formed sequence becomes its character, and every other byte a single low surrogate
// that argumentBytes can recognize. The text never has more units than the input has bytes, so the
// reservation suffices.
QString argumentText(const QByteArray& bytes) {
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QString text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < view.size();) {
        const UTF8Step step = decodeUTF8At(view, i);
        if (!step.wellFormed) {
            // In "caf" followed by the byte 0xE9, that byte becomes 0xDC00 | 0xE9 = 0xDCE9. The
            // cast to unsigned char prevents sign extension, which would turn it into 0xFFE9. Only
            // the byte at i is recorded, so the round trip relies on a malformed step being one
            // byte long.
            text.append(QChar(static_cast<char16_t>(0xDC00 | static_cast<unsigned char>(view[i]))));
        } else if (QChar::requiresSurrogates(step.codePoint)) {
            // U+1F600, for example, becomes the pair 0xD83D 0xDE00.
            text.append(QChar(QChar::highSurrogate(step.codePoint)));
            text.append(QChar(QChar::lowSurrogate(step.codePoint)));
        } else {
            text.append(QChar(static_cast<char16_t>(step.codePoint)));
        }
        i += step.length;
    }
    return text;
}

QByteArray argumentBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Pairs must be tested before lone units, because the second half of a real pair can fall
        // into the range used for raw bytes: U+1F480 is 0xD83D 0xDC80, and its 0xDC80 must not be
        // written as the byte 0x80. The extra increment skips that half.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendUTF8(QChar::surrogateToUcs4(unit, text[i + 1].unicode()), bytes);
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            // 0xDCE9 gives back 0xE9. The range starts at 0xDC80 because bytes below 0x80 are
            // ASCII and never need this form.
            bytes.push_back(static_cast<char>(unit & 0xFF));
        } else if (QChar::isSurrogate(unit)) {
            bytes.push_back('?');  // as QString::toUtf8 writes any other unpaired surrogate
        } else {
            appendUTF8(unit, bytes);
        }
    }
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace orlinde
