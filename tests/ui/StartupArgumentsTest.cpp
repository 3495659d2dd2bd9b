// The command line of the desktop program: what each argument line opens, and how a request
// reaches the model.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "StartupArguments.h"
#include "TemporaryDirectory.h"
#include "UiTestSupport.h"

namespace orlinde::test {
namespace {

using Action = StartupCommand::Action;

// The files every case may name, in a folder of their own.
class StartupFolder {
public:
    // Real entries are needed because the expected results depend on what is on disk: a missing
    // path is reported and a folder is not taken for a list. Names the cases use but that are not
    // created here, such as "gone.bin", are the missing ones. The lone byte E9 is not valid UTF-8,
    // so that name exists only as raw bytes.
    StartupFolder() {
        for (const char* name :
             {"a.iso", "b.bin", "SHA256SUMS", "list.sfv", "-dash.iso", "caf\xE9.iso"}) {
            // The temporary stream closes at the end of the statement, so each file is complete
            // before the next one is made.
            std::ofstream(folder_ / name) << "content";
        }
        std::filesystem::create_directory(folder_ / "sub");
        std::filesystem::create_directory(folder_ / "MD5SUMS");  // a folder, not a list
    }
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    TemporaryDirectory folder_;
};

// One argument line and the request expected from it. A field that a case leaves out expects its
// counterpart in the request to be absent or empty, so the defaults are checked too. Designated
// initializers must follow the order of declaration, so moving a field means reordering the cases.
struct ArgumentCase {
    const char* title = "";
    std::vector<std::string> arguments = {};
    std::optional<AppMode> mode = {};
    std::vector<std::string> files = {};  // names in the folder
    std::optional<std::string> manifestList = {};
    std::optional<std::string> verifyFile = {};
    std::optional<QString> expectedHash = {};
    std::optional<std::string> compareFirst = {};
    std::optional<std::string> compareSecond = {};
    std::vector<std::string> missing = {};  // names in the folder that the error names
};

// The cases fix how a mode is chosen. One argument named like a list opens the manifest screen,
// even if it is missing, but then without a list or root. The same name beside other files, after
// --files or belonging to a folder is hashed like anything else. A missing path is left out of the
// request and named in the error, while the paths that exist still open.
const ArgumentCase argumentCases[] = {
    {.title = "nothing opens nothing", .arguments = {}, .mode = std::nullopt},
    {.title = "a relative file",
     .arguments = {"a.iso"},
     .mode = AppMode::files,
     .files = {"a.iso"}},
    {.title = "files and a folder with a slash",
     .arguments = {"a.iso", "sub/", "b.bin"},
     .mode = AppMode::files,
     .files = {"a.iso", "sub", "b.bin"}},
    {.title = "dots are resolved",
     .arguments = {"./sub/../a.iso"},
     .mode = AppMode::files,
     .files = {"a.iso"}},
    {.title = "a single checksum list",
     .arguments = {"SHA256SUMS"},
     .mode = AppMode::manifest,
     .manifestList = "SHA256SUMS"},
    {.title = "a single SFV list",
     .arguments = {"list.sfv"},
     .mode = AppMode::manifest,
     .manifestList = "list.sfv"},
    {.title = "--files hashes a list",
     .arguments = {"--files", "SHA256SUMS"},
     .mode = AppMode::files,
     .files = {"SHA256SUMS"}},
    {.title = "--files alone", .arguments = {"--files"}, .mode = AppMode::files},
    {.title = "a list among files is hashed",
     .arguments = {"SHA256SUMS", "a.iso"},
     .mode = AppMode::files,
     .files = {"SHA256SUMS", "a.iso"}},
    {.title = "a folder named like a list",
     .arguments = {"MD5SUMS"},
     .mode = AppMode::files,
     .files = {"MD5SUMS"}},
    {.title = "a missing file among others",
     .arguments = {"a.iso", "gone.bin", "b.bin"},
     .mode = AppMode::files,
     .files = {"a.iso", "b.bin"},
     .missing = {"gone.bin"}},
    {.title = "a missing list",
     .arguments = {"gone.sha256"},
     .mode = AppMode::manifest,
     .missing = {"gone.sha256"}},
    {.title = "a name that is not UTF-8",
     .arguments = {"caf\xE9.iso"},
     .mode = AppMode::files,
     .files = {"caf\xE9.iso"}},
    {.title = "a name that starts with a dash",
     .arguments = {"--", "-dash.iso"},
     .mode = AppMode::files,
     .files = {"-dash.iso"}},
    {.title = "verify with a checksum",
     .arguments = {"--verify", "a.iso", "SHA256 (a.iso) = 00ff"},
     .mode = AppMode::verify,
     .verifyFile = "a.iso",
     .expectedHash = QStringLiteral("SHA256 (a.iso) = 00ff")},
    {.title = "verify without a checksum",
     .arguments = {"--verify", "a.iso"},
     .mode = AppMode::verify,
     .verifyFile = "a.iso"},
    {.title = "verify a missing file",
     .arguments = {"--verify", "gone.iso", "00ff"},
     .mode = AppMode::verify,
     .expectedHash = QStringLiteral("00ff"),
     .missing = {"gone.iso"}},
    {.title = "compare",
     .arguments = {"--compare", "a.iso", "b.bin"},
     .mode = AppMode::compare,
     .compareFirst = "a.iso",
     .compareSecond = "b.bin"},
    {.title = "compare with a missing file",
     .arguments = {"--compare", "gone.iso", "b.bin"},
     .mode = AppMode::compare,
     .compareSecond = "b.bin",
     .missing = {"gone.iso"}},
};

// Copies the bytes without decoding them, so an argument such as "caf\xE9.iso" arrives just as a
// shell would pass it.
std::vector<QByteArray> bytesOf(const std::vector<std::string>& arguments) {
    std::vector<QByteArray> bytes;
    for (const std::string& argument : arguments) {
        bytes.push_back(QByteArray::fromStdString(argument));
    }
    return bytes;
}

// Keeps "nothing expected" apart from a path: no name stays nullopt, while "a.iso" becomes the
// full path in the folder. The explicit optional gives both branches of the conditional a common
// type.
std::optional<std::filesystem::path> inFolder(const std::filesystem::path& folder,
                                              const std::optional<std::string>& name) {
    return name ? std::optional(folder / *name) : std::nullopt;
}

TEST(StartupArguments, EachArgumentLineOpensItsModeWithItsPaths) {
    const StartupFolder folder;
    for (const ArgumentCase& c : argumentCases) {
        SCOPED_TRACE(c.title);
        const StartupCommand command =
            interpretStartupArguments(bytesOf(c.arguments), folder.path());
        // Ends the whole test, not just this case, because the request is meaningful only for the
        // open action. The trace above names the case that failed.
        ASSERT_EQ(command.action, Action::open) << command.usageError.toStdString();
        const StartupRequest& request = command.request;
        EXPECT_EQ(request.mode, c.mode);
        std::vector<std::filesystem::path> files;
        for (const std::string& name : c.files) {
            files.push_back(folder.path() / name);
        }
        // Compares order as well as content. A path with a trailing slash is not equal to one
        // without, so the argument "sub/" must have lost its slash to match "sub".
        EXPECT_EQ(request.files, files);
        EXPECT_EQ(request.manifestList, inFolder(folder.path(), c.manifestList));
        // The root comes with the list: it is the list's own folder, and it is absent when no list
        // was found.
        EXPECT_EQ(request.manifestRoot,
                  c.manifestList ? std::optional(folder.path()) : std::nullopt);
        EXPECT_EQ(request.verifyFile, inFolder(folder.path(), c.verifyFile));
        EXPECT_EQ(request.expectedHash, c.expectedHash);
        EXPECT_EQ(request.compareFirst, inFolder(folder.path(), c.compareFirst));
        EXPECT_EQ(request.compareSecond, inFolder(folder.path(), c.compareSecond));
        QStringList missing;
        for (const std::string& name : c.missing) {
            // One line for each missing path, in argument order and with the full path, as in
            // "<folder>/gone.bin: No such file or directory".
            missing.append(QString::fromStdString((folder.path() / name).native()) +
                           QStringLiteral(": No such file or directory"));
        }
        // An absent message and an empty one count as equal here. Both sides are turned into
        // std::string so that a failure prints readable text.
        EXPECT_EQ(request.errorMessage.value_or(QString()).toStdString(),
                  missing.join(QLatin1Char('\n')).toStdString());
    }
}

TEST(StartupArguments, AbsolutePathsIgnoreTheWorkingDirectory) {
    const StartupFolder folder;
    const std::filesystem::path file = folder.path() / "a.iso";
    const StartupCommand command =
        interpretStartupArguments({QByteArray::fromStdString(file.native())}, "/nowhere");
    // The file is found although the working directory given is a different one, so that directory
    // was not put in front of the absolute path.
    EXPECT_EQ(command.request.files, std::vector{file});
    // Without a working directory a relative path cannot be found.
    const StartupCommand relative = interpretStartupArguments({"a.iso"}, {});
    // With an empty working directory there is nothing to join, so the message names the argument
    // as it was typed, without a folder.
    EXPECT_TRUE(relative.request.files.empty());
    EXPECT_EQ(relative.request.errorMessage, QStringLiteral("a.iso: No such file or directory"));
}

// The arguments must not be empty, because the failure messages read front().
struct ActionCase {
    std::vector<std::string> arguments;
    Action action;
    QString usageError;
};

TEST(StartupArguments, HelpVersionAndUsageErrors) {
    // The option texts are compared in full, so a change of wording in the program has to be made
    // here as well. Cases that are not errors expect an empty usage text.
    const ActionCase cases[] = {
        {{"--help"}, Action::showHelp, {}},
        {{"-h"}, Action::showHelp, {}},
        // Help and version answer even beside what is not understood yet.
        {{"-platform", "offscreen", "--help"}, Action::showHelp, {}},
        {{"--version"}, Action::showVersion, {}},
        {{"-v", "a.iso"}, Action::showVersion, {}},
        {{"--bogus"}, Action::usageError, QStringLiteral("Unknown option 'bogus'.")},
        {{"--verify"},
         Action::usageError,
         QStringLiteral("--verify takes a file and, optionally, a checksum.")},
        {{"--verify", "a", "b", "c"},
         Action::usageError,
         QStringLiteral("--verify takes a file and, optionally, a checksum.")},
        {{"--compare", "a.iso"}, Action::usageError, QStringLiteral("--compare takes two files.")},
        {{"--compare", "a", "b", "c"},
         Action::usageError,
         QStringLiteral("--compare takes two files.")},
        {{"--files", "--compare", "a", "b"},
         Action::usageError,
         QStringLiteral("Use only one of --files, --verify and --compare.")},
    };
    for (const ActionCase& c : cases) {
        // The files named in these cases are not created, and yet "--compare a.iso" must give a
        // usage error. A wrong number of arguments therefore has to be noticed ahead of a missing
        // file.
        const StartupCommand command = interpretStartupArguments(bytesOf(c.arguments), "/tmp");
        EXPECT_EQ(command.action, c.action) << c.arguments.front();
        EXPECT_EQ(command.usageError.toStdString(), c.usageError.toStdString())
            << c.arguments.front();
    }
}

TEST(StartupArguments, ArgumentTextKeepsEveryByte) {
    const QByteArray cases[] = {
        "plain",
        "caf\xC3\xA9",
        "caf\xE9",
        "\xFF\xFE",
        "\xF0\x9F\x98\x80 emoji",
        "\xED\xA0\x80",
        "\xC0\xAF",  // an overlong "/"
        "\xE2\x82",  // cut short
        "ok\xF0\x9F\x98\x80\xE9",
    };
    for (const QByteArray& bytes : cases) {
        // Compares hex digits so that a failure stays legible for bytes that are not text;
        // "caf\xE9" is compared as "636166e9".
        EXPECT_EQ(argumentBytes(argumentText(bytes)).toHex().toStdString(),
                  bytes.toHex().toStdString());
    }
    // Valid UTF-8 reads as its characters, so that options are recognised.
    EXPECT_EQ(argumentText("caf\xC3\xA9"), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(argumentText("--files"), QStringLiteral("--files"));
}

struct ListNameCase {
    const char* name;
    bool isList;
};

// Two tests share this table, so a new name must hold for the program's own check and for the
// packaged file types alike. The near misses mark the limits: ".txt" after a list name counts in
// lower case but not as ".TXT", only the last extension decides ("x.md5.bak" is no list), and a
// bare "md5" has no extension at all.
const ListNameCase listNameCases[] = {
    {"SHA256SUMS", true}, {"MD5SUMS", true},      {"sha256sums", true},      {"CHECKSUMS", true},
    {"B3SUMS.txt", true}, {"sha1sums.txt", true}, {"x.md5", true},           {"X.SHA512", true},
    {"disk.sha1", true},  {"disk.sha224", true},  {"disk.sha256", true},     {"disk.sha384", true},
    {"a.b3", true},       {"a.sfv", true},        {"A.SFV", true},           {"Sums", false},
    {"albums", false},    {"notes.txt", false},   {"SHA256SUMS.TXT", false}, {"x.md5.bak", false},
    {"md5", false},       {"sums.doc", false},    {"a.sha", false},          {"a.b2", false},
};

TEST(StartupArguments, ChecksumListNames) {
    for (const ListNameCase& c : listNameCases) {
        EXPECT_EQ(isChecksumListName(c.name), c.isList) << c.name;
    }
}

// The file types installed for the file manager must name the same files as the program.
TEST(StartupArguments, TheInstalledFileTypesMatchTheSameNames) {
    // The macro is a string literal that the compiler joins to the file name, so the test reads
    // the XML from the packaging folder and not from the file types installed on the machine.
    QFile file(QStringLiteral(ORLINDE_PACKAGING_SOURCE_DIR "/orlinde-checksum-lists.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::vector<QRegularExpression> globs;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QStringLiteral("glob")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            // A missing attribute yields an empty value and so counts as not case-sensitive, which
            // is also the default for globs in the shared MIME database format.
            const bool caseSensitive =
                attributes.value(QStringLiteral("case-sensitive")) == QStringLiteral("true");
            // The converted expression is anchored at both ends, so a pattern has to match the
            // whole name: "*.md5" would match "x.md5" but not "x.md5.bak".
            globs.emplace_back(QRegularExpression::wildcardToRegularExpression(
                                   attributes.value(QStringLiteral("pattern")).toString()),
                               caseSensitive ? QRegularExpression::NoPatternOption
                                             : QRegularExpression::CaseInsensitiveOption);
        }
    }
    // atEnd() is also true after a parse error, so the loop can stop early with only some of the
    // globs. This tells that apart from a complete read.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_FALSE(globs.empty());
    for (const ListNameCase& c : listNameCases) {
        bool matched = false;
        for (const QRegularExpression& glob : globs) {
            // One matching glob is enough, and once it is found the remaining ones are not
            // evaluated.
            matched = matched || glob.match(QString::fromLatin1(c.name)).hasMatch();
        }
        EXPECT_EQ(matched, c.isList) << c.name;
    }
}

TEST(StartupArguments, ARequestReachesTheModel) {
    ScratchFiles scratch({3, 5});
    const std::filesystem::path list = scratch.folder / "SHA256SUMS";
    // The list is loaded here but never verified, so only its form matters: a digest of 64 hex
    // digits, two spaces and a name make up one entry. The stream is a temporary, so the file is
    // closed before any request reads it.
    std::ofstream(list) << "0000000000000000000000000000000000000000000000000000000000000000  "
                           "file-0.bin\n";
    {
        // Each block builds its own fixture, so no mode, queue or message carries over from the
        // request before.
        ContentFixture fixture;
        AppViewModel& model = fixture.model();
        StartupRequest request;
        request.mode = AppMode::files;
        request.files = {scratch.file(0), scratch.file(1)};
        request.errorMessage = QStringLiteral("/x: No such file or directory");
        openStartupRequest(model, request);
        // The request starts the run by itself. Both conditions are needed, as the second result
        // may arrive before the run has wound up.
        ASSERT_TRUE(waitUntil([&] {
            return model.filesMode().results().size() == 2 && !model.filesMode().isProcessing();
        }));
        ASSERT_EQ(model.filesMode().jobs().size(), 2u);
        EXPECT_EQ(model.filesMode().jobs()[1].path, scratch.file(1));
        EXPECT_EQ(model.filesMode().results().size(), 2u);
        // Starting the run cleared the alert; the request's message comes after it.
        EXPECT_EQ(model.errorMessage(), QStringLiteral("/x: No such file or directory"));
    }
    {
        ContentFixture fixture;
        AppViewModel& model = fixture.model();
        StartupRequest request;
        request.mode = AppMode::manifest;
        request.manifestList = list;
        request.manifestRoot = scratch.folder;
        openStartupRequest(model, request);
        // The list is read in the background, so the entry count is settled only once loading has
        // ended.
        ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
        EXPECT_EQ(model.mode(), AppMode::manifest);
        EXPECT_EQ(model.manifestMode().listPath(), list);
        EXPECT_EQ(model.manifestMode().rootPath(), scratch.folder);
        EXPECT_EQ(model.manifestMode().entryCount(), 1u);
    }
    {
        ContentFixture fixture;
        AppViewModel& model = fixture.model();
        StartupRequest request;
        request.mode = AppMode::verify;
        request.verifyFile = scratch.file(0);
        request.expectedHash = QStringLiteral("00ff");
        openStartupRequest(model, request);
        // These are checked without a wait: the mode, path and checksum must be in place when
        // openStartupRequest returns.
        EXPECT_EQ(model.mode(), AppMode::verify);
        EXPECT_EQ(model.verifyMode().filePath(), scratch.file(0));
        EXPECT_EQ(model.verifyMode().expectedHash(), QStringLiteral("00ff"));
    }
    {
        ContentFixture fixture;
        AppViewModel& model = fixture.model();
        StartupRequest request;
        request.mode = AppMode::compare;
        request.compareFirst = scratch.file(0);
        request.compareSecond = scratch.file(1);
        openStartupRequest(model, request);
        EXPECT_EQ(model.mode(), AppMode::compare);
        // Giving both files is enough to start the comparison; nothing in the test asks for it
        // separately.
        ASSERT_TRUE(waitUntil([&] { return model.compareMode().result().has_value(); }));
        EXPECT_EQ(model.compareMode().firstPath(), scratch.file(0));
    }
}

TEST(StartupArguments, FilesForABusyQueueWaitForTheRunToEnd) {
    // A large sparse file keeps the first run going while the second request arrives.
    ScratchFiles big({std::uintmax_t{1} << 30}, true);
    ScratchFiles small({7});
    ContentFixture fixture;
    AppViewModel& model = fixture.model();
    model.filesMode().addDroppedFiles({big.file(0)});
    // Dropped files start hashing on their own. The request must arrive during that run, or the
    // file would not have to wait.
    ASSERT_TRUE(waitUntil([&] { return model.filesMode().isProcessing(); }));
    StartupRequest request;
    request.mode = AppMode::files;
    request.files = {small.file(0)};
    openStartupRequest(model, request);
    // The new file is held back while the run goes on, so the queue still has just the big one.
    EXPECT_EQ(model.filesMode().jobs().size(), 1u);
    // Between the two runs nothing is processing either, so the job count keeps the wait from
    // ending in that gap. The longer limit allows for hashing 1 GiB (1,073,741,824 bytes) first.
    ASSERT_TRUE(waitUntil(
        [&] { return model.filesMode().jobs().size() == 2 && !model.filesMode().isProcessing(); },
        std::chrono::seconds(60)));
    EXPECT_EQ(model.filesMode().jobs()[1].path, small.file(0));
    // Two results mean that the second run added its own and kept that of the first.
    EXPECT_EQ(model.filesMode().results().size(), 2u);
}

}  // namespace
}  // namespace orlinde::test
