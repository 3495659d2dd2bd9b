/*
 * Drives the exports of FilesModel from a finished batch to the list on disk, and checks what the
 * user sees on the way. A test hashes small files, queues destinations in panels.saveChoices,
 * calls exportResults and waits until isExporting is false; panels also records proposed names,
 * start folders, clipboard texts and revealed files. With no destination queued, the panel counts
 * as cancelled. Files written are compared with what ListExport::write makes of the same results.
 * ExportActions covers exports in general, and FilesListExport adds two folders of files for lists
 * whose paths are relative to a base folder.
 */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

namespace orlinde {
namespace {

using Format = ListExport::Format;

// ModelFixture is a base and not a member, so the model exists before the references app and m are
// bound to it.
struct ExportActions : ::testing::Test, test::ModelFixture {
    test::TemporaryDirectory folder;
    AppViewModel& app = *model;
    FilesModel& m = app.filesMode();

    std::filesystem::path file(const std::string& name, const std::string& content) {
        test::writeFile(folder / name, content);
        return folder / name;
    }
    // Runs a batch over the files and waits for it to end.
    void hash(const std::vector<std::filesystem::path>& files, AlgorithmSet algorithms) {
        m.setSelectedAlgorithms(algorithms);
        // An empty list adds nothing, so CopyAndReveal can use this helper to run files it has
        // queued itself.
        m.addFiles(files);
        m.startProcessing();
        // A failed ASSERT leaves only this helper, not the test that called it, so callers check
        // the results themselves where they depend on them.
        ASSERT_TRUE(test::waitUntil([&] { return !m.isProcessing(); }));
    }
    void hashSome() {
        hash({file("a", "abc"), file("b", "hello")}, {HashAlgorithm::md5, HashAlgorithm::sha256});
        ASSERT_EQ(m.results().size(), 2u);
    }
    // Also true when no export was ever started: it shows that the model is idle, not that a list
    // was written.
    bool exportEnded() {
        return test::waitUntil([&] { return !m.isExporting(); });
    }
    // What the writer itself produces for the model's results.
    std::string expectedContent(Format format) {
        const auto reference = folder / "reference";
        // The expected bytes come from the same writer, so a match shows that the model passed on
        // the right results and format, not that the format itself is correct.
        ListExport::write(m.resultsForExport(), format, reference);
        return test::readFile(reference);
    }
};

TEST_F(ExportActions, NoPanelWithoutResultsOrWhileBusy) {
    m.exportResults(Format::plainText);  // nothing hashed yet
    EXPECT_EQ(panels.panelsShown, 0);

    hashSome();
    // During a batch run.
    test::writeFile(folder / "large", test::patternBytes(40 * 1024 * 1024));
    m.addFiles({folder / "large"});
    m.startProcessing();
    // The next check means something only while the batch is running; the 40 MiB file is there to
    // keep it going this long.
    ASSERT_TRUE(m.isProcessing());
    m.exportResults(Format::plainText);
    EXPECT_EQ(panels.panelsShown, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !m.isProcessing(); }));

    // While another export is being written.
    panels.saveChoices.emplace_back(folder / "list.txt");
    m.exportResults(Format::plainText);
    ASSERT_TRUE(m.isExporting());
    m.exportResults(Format::csv);
    // The one panel belongs to the plain-text export. The CSV call came while that list was still
    // being written and showed none.
    EXPECT_EQ(panels.panelsShown, 1);
    ASSERT_TRUE(exportEnded());
}

TEST_F(ExportActions, CancelledPanelChangesNothingAndProposesTheFormatsName) {
    hashSome();
    app.setErrorMessage(QStringLiteral("earlier"));
    for (Format format : {Format::plainText, Format::csv, Format::json}) {
        // No destination is queued, so the panel ends as cancelled, but it still records the name
        // it was offered.
        m.exportResults(format);
        EXPECT_FALSE(m.isExporting());
    }
    EXPECT_EQ(panels.proposedNames, (std::vector<QString>{QStringLiteral("checksums.txt"),
                                                          QStringLiteral("checksums.csv"),
                                                          QStringLiteral("checksums.json")}));
    // An earlier message survives a cancelled panel; it is cleared only once a destination has
    // been chosen, as WritesEachFormat checks.
    EXPECT_EQ(app.errorMessage(), QStringLiteral("earlier"));
}

TEST_F(ExportActions, WritesEachFormat) {
    hashSome();
    for (Format format : {Format::plainText, Format::csv, Format::json}) {
        SCOPED_TRACE(std::string(ListExport::rawValue(format)));
        app.setErrorMessage(QStringLiteral("earlier"));
        // The extension fits the format, because a typed extension of another format would change
        // what is written.
        const auto destination = folder / ("out." + std::string(ListExport::fileExtension(format)));
        panels.saveChoices.emplace_back(destination);
        m.exportResults(format);
        // The old message must go when the export starts, before its outcome is known. The same
        // check after the end shows that the export added none.
        EXPECT_FALSE(app.errorMessage());
        ASSERT_TRUE(exportEnded());
        EXPECT_FALSE(app.errorMessage());
        EXPECT_EQ(test::readFile(destination), expectedContent(format));
    }
}

TEST_F(ExportActions, FailureIsReportedUnlessCancelled) {
    hashSome();
    // The parent folder does not exist, so the writer cannot create its file there.
    const auto unreachable = folder / "no such folder" / "checksums.txt";

    panels.saveChoices.emplace_back(unreachable);
    m.exportResults(Format::plainText);
    ASSERT_TRUE(exportEnded());
    ASSERT_TRUE(app.errorMessage());
    EXPECT_FALSE(app.errorMessage()->isEmpty());

    // Cancelled, the same failure says nothing: whether the writer still meets the stop
    // request, or has already failed and queued its message.
    for (const auto headStart : {std::chrono::milliseconds(0), std::chrono::milliseconds(500)}) {
        SCOPED_TRACE(headStart.count());
        app.setErrorMessage(std::nullopt);
        panels.saveChoices.emplace_back(unreachable);
        m.exportResults(Format::plainText);
        std::this_thread::sleep_for(headStart);  // no events are delivered meanwhile
        m.cancelExport();
        // cancelExport only asks the writer to stop. The model stays busy until the end of the
        // export has been delivered, and exportEnded waits for that.
        EXPECT_TRUE(m.isExporting());
        ASSERT_TRUE(exportEnded());
        // A message queued by the failed writer could still arrive after isExporting has turned
        // false, so events run a little longer before the check.
        test::processEventsFor(std::chrono::milliseconds(100));
        EXPECT_FALSE(app.errorMessage());
    }
}

TEST_F(ExportActions, CancelDuringALargeExport) {
    std::vector<std::filesystem::path> files;
    // 2000 results with every algorithm make a list long enough for the cancellation to land while
    // it is being written. It may also land earlier or too late, so the checks below accept both
    // outcomes.
    for (int i = 0; i < 2000; ++i) {
        files.push_back(file("f" + std::to_string(i), std::to_string(i)));
    }
    hash(files, AlgorithmSet::all());
    ASSERT_EQ(m.results().size(), files.size());
    const auto destination = folder / "list.json";
    panels.saveChoices.emplace_back(destination);
    m.exportResults(Format::json);
    m.cancelExport();
    ASSERT_TRUE(exportEnded());
    test::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(app.errorMessage());
    // Either nothing or the whole list: never a partial file at the destination.
    if (std::filesystem::exists(destination)) {
        EXPECT_EQ(test::readFile(destination), expectedContent(Format::json));
    }
    // The export handle is gone: a new export runs.
    panels.saveChoices.emplace_back(destination);
    m.exportResults(Format::json);
    ASSERT_TRUE(m.isExporting());
    ASSERT_TRUE(exportEnded());
    EXPECT_EQ(test::readFile(destination), expectedContent(Format::json));
}

// Results of md5, sha256 and crc32 over files in two folders beneath folder/data.
struct FilesListExport : ExportActions {
    // Only the path is set here; SetUp creates the folders. The base class's folder is already
    // constructed at this point.
    std::filesystem::path data = folder / "data";

    void SetUp() override {
        std::filesystem::create_directories(data / "one");
        std::filesystem::create_directories(data / "two");
        test::writeFile(data / "one" / "a", std::string("abc"));
        test::writeFile(data / "two" / "b", std::string("hello"));
        // MD5 and SHA-256 give a GNU list two algorithms to choose from, and CRC-32 makes an SFV
        // list possible.
        hash({data / "one" / "a", data / "two" / "b"},
             {HashAlgorithm::md5, HashAlgorithm::sha256, HashAlgorithm::crc32});
        ASSERT_EQ(m.results().size(), 2u);
    }
    // What the writer itself produces for the results, relative to the base folder.
    std::string expectedList(Format format, const std::filesystem::path& base,
                             std::optional<HashAlgorithm> algorithm = std::nullopt) {
        // The reference lies beside data and not in it, so it does not appear when a test lists
        // the entries of data.
        const auto reference = folder / "reference";
        ListExport::write(m.resultsForExport(), format, {base, algorithm}, reference);
        return test::readFile(reference);
    }
};

TEST_F(FilesListExport, ProposesTheListsNameAndOpensInTheFilesFolder) {
    // CRC-32 is among the results but not in this list, since no GNU checker reads it.
    EXPECT_EQ(m.gnuListAlgorithms(),
              (std::vector<HashAlgorithm>{HashAlgorithm::md5, HashAlgorithm::sha256}));
    struct Case {
        Format format;
        std::optional<HashAlgorithm> algorithm;
        const char* name;
    };
    const std::vector<Case> cases = {
        {Format::plainText, std::nullopt, "checksums.txt"},
        {Format::json, HashAlgorithm::md5, "checksums.json"},  // the algorithm is the GNU list's
        {Format::gnu, std::nullopt, "MD5SUMS"},                // the first that fits
        {Format::gnu, HashAlgorithm::sha256, "SHA256SUMS"},
        {Format::bsd, std::nullopt, "CHECKSUMS"},
        {Format::sfv, std::nullopt, "checksums.sfv"},
    };
    std::vector<QString> names;
    for (const Case& c : cases) {
        EXPECT_TRUE(m.canExport(c.format));
        // No destination is queued, so each panel is cancelled and the next row starts with an
        // idle model.
        m.exportResults(c.format, c.algorithm);
        names.push_back(QString::fromLatin1(c.name));
    }
    EXPECT_EQ(panels.proposedNames, names);
    // The files are data/one/a and data/two/b, so the panel opens in data, the deepest folder that
    // holds both.
    EXPECT_EQ(panels.startFolders, std::vector<std::filesystem::path>(cases.size(), data));

    // No panel for a GNU list of an algorithm the results lack or no GNU checker reads.
    m.exportResults(Format::gnu, HashAlgorithm::sha512);
    m.exportResults(Format::gnu, HashAlgorithm::crc32);
    // The count is still one panel for each row above: the two refused calls added none.
    EXPECT_EQ(panels.panelsShown, static_cast<int>(cases.size()));
}

TEST(ListExportChoices, WhatTheAlgorithmsOfTheResultsAllow) {
    struct Case {
        AlgorithmSet algorithms;
        std::vector<HashAlgorithm> gnu;
        bool sfv;
    };
    // CRC-32 alone rules out a GNU list but allows SFV. The order of the GNU algorithms is fixed
    // and does not follow the selection: BLAKE3 and SHA-1 are expected as SHA-1, then BLAKE3.
    const std::vector<Case> cases = {
        {{HashAlgorithm::crc32}, {}, true},
        {{HashAlgorithm::blake3, HashAlgorithm::sha1},
         {HashAlgorithm::sha1, HashAlgorithm::blake3},
         false},
        {AlgorithmSet::all(),
         {HashAlgorithm::md5, HashAlgorithm::sha1, HashAlgorithm::sha224, HashAlgorithm::sha256,
          HashAlgorithm::sha384, HashAlgorithm::sha512, HashAlgorithm::blake3},
         true},
    };
    test::TemporaryDirectory folder;
    test::writeFile(folder / "f", std::string("f"));
    for (const Case& c : cases) {
        // Each case needs a new model, because the checks begin with no results and a panel count
        // of zero.
        test::ModelFixture fixture;
        AppViewModel& app = *fixture.model;
        FilesModel& m = app.filesMode();
        for (Format format : ListExport::allFormats) {
            EXPECT_FALSE(m.canExport(format));  // no results yet
        }
        m.setSelectedAlgorithms(c.algorithms);
        m.addFiles({folder / "f"});
        m.startProcessing();
        ASSERT_TRUE(test::waitUntil([&] { return !m.isProcessing(); }));
        EXPECT_EQ(m.gnuListAlgorithms(), c.gnu);
        EXPECT_EQ(m.canExport(Format::gnu), !c.gnu.empty());
        EXPECT_EQ(m.canExport(Format::sfv), c.sfv);
        EXPECT_TRUE(m.canExport(Format::bsd));
        EXPECT_TRUE(m.canExport(Format::csv));
        if (!c.sfv) {
            m.exportResults(Format::sfv);
            // Asked for directly, SFV is refused before any panel. The steps below reach it the
            // other way, by picking GNU and typing .sfv.
            EXPECT_EQ(fixture.panels.panelsShown, 0);
            // Typing the extension of a list these results cannot fill writes nothing.
            fixture.panels.saveChoices.emplace_back(folder / "list.sfv");
            m.exportResults(Format::gnu);
            // The refusal comes before an export starts, so the message can be checked without
            // waiting.
            EXPECT_FALSE(m.isExporting());
            EXPECT_EQ(
                app.errorMessage(),
                QStringLiteral("An SFV list holds CRC-32 checksums, and these results have none."));
            EXPECT_FALSE(std::filesystem::exists(folder / "list.sfv"));
        }
    }
}

TEST_F(FilesListExport, TheTypedExtensionChoosesTheFormat) {
    struct Case {
        Format picked;
        const char* typed;
        Format written;
    };
    // The extensions .csv, .json and .sfv override the picked format, in capitals too. With .txt
    // an SFV pick becomes plain text, but GNU and BSD stay, as their lists are text files as well.
    // No extension, or one that names no format here, such as .md5, keeps the pick.
    const std::vector<Case> cases = {
        {Format::gnu, "list.csv", Format::csv},
        {Format::plainText, "list.json", Format::json},
        {Format::plainText, "list.SFV", Format::sfv},
        {Format::sfv, "list.txt", Format::plainText},
        {Format::gnu, "SHA256SUMS.txt", Format::gnu},
        {Format::bsd, "list.Txt", Format::bsd},
        {Format::bsd, "list.sfv", Format::sfv},
        {Format::csv, "list", Format::csv},
        {Format::json, "list.md5", Format::json},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto destination = data / c.typed;
        panels.saveChoices.emplace_back(destination);
        // SHA-256 is not the default, which would be MD5, so a GNU list that lost the chosen
        // algorithm would fail the comparison. The other formats ignore it, and expectedList gets
        // none for them.
        m.exportResults(c.picked, HashAlgorithm::sha256);
        ASSERT_TRUE(exportEnded());
        EXPECT_FALSE(app.errorMessage());
        EXPECT_EQ(test::readFile(destination),
                  expectedList(c.written, data,
                               c.written == Format::gnu ? std::optional(HashAlgorithm::sha256)
                                                        : std::nullopt));
        std::filesystem::remove(destination);
    }
}

TEST_F(FilesListExport, AListIsRelativeToItsFolderAndRefusedWhereFilesLieOutside) {
    // Beneath the files' folder is fine: the paths are relative to the list's own folder.
    panels.saveChoices.emplace_back(data / "one" / ".." / "MD5SUMS");
    // The ".." must be resolved before the files are compared with the list's folder:
    // data/one/../MD5SUMS lies in data, and taken as lying in data/one it would leave data/two/b
    // outside.
    m.exportResults(Format::gnu);
    ASSERT_TRUE(exportEnded());
    EXPECT_FALSE(app.errorMessage());
    EXPECT_EQ(test::readFile(data / "MD5SUMS"),
              expectedList(Format::gnu, data, HashAlgorithm::md5));
    // The entry must read one/a, relative to data, with neither the full path nor a leading
    // "data/".
    EXPECT_NE(test::readFile(data / "MD5SUMS").find("  one/a\n"), std::string::npos);

    // Inside one of the folders the other folder's file would lie outside: nothing is written.
    for (Format format : {Format::gnu, Format::bsd, Format::sfv}) {
        SCOPED_TRACE(std::string(ListExport::rawValue(format)));
        app.setErrorMessage(std::nullopt);
        panels.saveChoices.emplace_back(data / "one" / "list");
        // The name "list" has no extension, so each format in the loop stays as picked.
        m.exportResults(format);
        ASSERT_TRUE(exportEnded());
        // The message names data because it is the nearest folder that holds both files.
        EXPECT_EQ(app.errorMessage(),
                  QString::fromStdString("Not every file lies inside " + (data / "one").native() +
                                         ". Save the list in " + data.native() +
                                         " or a folder above it."));
        // Only the hashed file may remain: neither a list nor a temporary file is left behind.
        EXPECT_EQ(test::TemporaryDirectory::entriesOf(data / "one"), std::vector<std::string>{"a"});
    }
    // A list that is not read back keeps full paths and may go anywhere.
    panels.saveChoices.emplace_back(data / "one" / "list.csv");
    // GNU is picked, but .csv makes it a CSV list. The format actually written decides whether the
    // folder rule applies, so this export succeeds in the same folder where the GNU list was
    // refused.
    m.exportResults(Format::gnu);
    ASSERT_TRUE(exportEnded());
    EXPECT_EQ(test::readFile(data / "one" / "list.csv"), expectedContent(Format::csv));
}

TEST_F(FilesListExport, AnUnwritableDestinationLeavesNothingHalfWritten) {
    // A folder stands where the list would go: the rename over it fails.
    std::filesystem::create_directories(data / "SHA256SUMS" / "inside");
    panels.saveChoices.emplace_back(data / "SHA256SUMS");
    m.exportResults(Format::gnu, HashAlgorithm::sha256);
    ASSERT_TRUE(exportEnded());
    // Renaming a file onto a folder fails with EISDIR, and the user is shown the system's own text
    // for that error.
    EXPECT_EQ(app.errorMessage(), QString::fromUtf8(std::strerror(EISDIR)));
    // A temporary file left over from the failed rename would appear here as a fourth entry.
    EXPECT_EQ(test::TemporaryDirectory::entriesOf(data),
              (std::vector<std::string>{"SHA256SUMS", "one", "two"}));
    EXPECT_EQ(test::TemporaryDirectory::entriesOf(data / "SHA256SUMS"),
              std::vector<std::string>{"inside"});

    // The model is ready for the next export, and the queue for more files.
    panels.saveChoices.emplace_back(data / "list.sha256");
    m.exportResults(Format::gnu, HashAlgorithm::sha256);
    ASSERT_TRUE(exportEnded());
    EXPECT_FALSE(app.errorMessage());
    EXPECT_EQ(test::readFile(data / "list.sha256"),
              expectedList(Format::gnu, data, HashAlgorithm::sha256));
    m.addFiles({data / "list.sha256"});
    // The two files of SetUp stay in the queue after their batch, and the new list makes three.
    EXPECT_EQ(m.jobs().size(), 3u);
}

TEST_F(ExportActions, CopyAndReveal) {
    const auto abc = file("abc", "abc");
    const auto gone = file("gone", "x");
    const auto hello = file("hello", "hello");
    m.addFiles({abc, gone, hello});
    // The file disappears after it was queued and before the batch runs, so its job fails and has
    // no result to copy.
    std::filesystem::remove(gone);
    hash({}, {HashAlgorithm::crc32, HashAlgorithm::md5});
    ASSERT_EQ(m.jobs().size(), 3u);
    const QUuid abcID = m.jobs()[0].id;
    const QUuid goneID = m.jobs()[1].id;
    ASSERT_EQ(m.jobs()[1].state.kind, FileJob::State::Kind::failed);

    m.copyAllHashes(abcID);
    m.copyAllHashes(goneID);               // failed: no result
    m.copyAllHashes(QUuid::createUuid());  // not in the queue
    // Of the three calls only the first reaches the clipboard. MD5 comes before CRC-32 although
    // the selection names CRC-32 first.
    EXPECT_EQ(panels.clipboardTexts,
              std::vector<QString>{QStringLiteral("MD5: 900150983cd24fb0d6963f7d28e17f72\n"
                                                  "CRC-32: 352441c2")});

    m.revealInFileManager(abcID);
    m.revealInFileManager(QUuid::createUuid());
    // An id that is not in the queue is ignored without a message, unlike the failure below, where
    // the file is known but no file manager answers.
    EXPECT_EQ(panels.revealed, std::vector<std::filesystem::path>{abc});
    EXPECT_FALSE(app.errorMessage());

    // Nothing on the desktop could show it: the user is told.
    panels.fileManagerAnswers = false;
    m.revealInFileManager(abcID);
    EXPECT_EQ(app.errorMessage(),
              QString::fromStdString("Couldn't show " + abc.native() + " in a file manager."));
}

TEST_F(ExportActions, CopyingASingleDigest) {
    hash({file("abc", "abc")}, {HashAlgorithm::sha256});
    m.copyAllHashes(m.jobs()[0].id);
    // A lone digest keeps its label too, and no line break follows it.
    EXPECT_EQ(panels.clipboardTexts,
              std::vector<QString>{QStringLiteral(
                  "SHA-256: ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")});
}

}  // namespace
}  // namespace orlinde
