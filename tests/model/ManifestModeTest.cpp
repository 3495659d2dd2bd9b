/*
 * Exercises the Manifest mode of the view model from loading a checksum list, through choosing a
 * root and verifying, to exporting a report. Loads, runs and exports work in the background and
 * hand their outcomes over through the event loop, so the tests start a step, wait until its busy
 * flag drops and then read the model. Several tests hold back the event loop on purpose, to have
 * results queued when a stop or a clear comes. File panels are scripted: a test queues the answers
 * in the fixture before it calls a method that would ask the user.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ManifestRows.h"
#include "ModelTestSupport.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

namespace orlinde::test {
namespace {

// Published vectors for the three bytes "abc".
const std::string abcSHA256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string abcMD5 = "900150983cd24fb0d6963f7d28e17f72";

// What a run reports when its root is a file or does not exist.
const QString invalidRootMessage =
    QStringLiteral("The selected manifest root is not an accessible directory.");

using Kind = ListEntryState::Kind;

// Gives each test a temporary folder of its own and the helpers for the usual sequence: write a
// list, load it, set a root, verify, read the states. The model is not kept here; tests build a
// ModelFixture themselves, often a new one per table row, so that no state passes from one row to
// the next.
class ManifestModeTest : public ::testing::Test {
protected:
    TemporaryDirectory folder;

    // The name may contain folders, as in "lists/one.md5"; the tests create those folders before
    // the call. The text is written as given, so a test controls every line end and can count on
    // the line numbers.
    std::filesystem::path writeList(const std::string& name, const std::string& text) {
        const std::filesystem::path list = folder / name;
        writeFile(list, text);
        return list;
    }

    // Returns when the load is over, whether it succeeded or not, so the caller checks the error
    // message itself. A failed ASSERT leaves this helper but not the test that called it.
    static void loadAndWait(ModelFixture& fixture, const std::filesystem::path& list) {
        fixture.model->manifestMode().loadList(list);
        ASSERT_TRUE(waitUntil([&] { return !fixture.model->manifestMode().isLoading(); }));
    }

    // For runs that must start: the flag has to be up as soon as verify() returns. Tests that
    // expect a refusal call verify() directly instead. A root that is no folder still counts as a
    // start, because that error arrives at the end of the run.
    static void verifyAndWait(ModelFixture& fixture) {
        fixture.model->manifestMode().verify();
        ASSERT_TRUE(fixture.model->manifestMode().isVerifying());
        ASSERT_TRUE(waitUntil([&] { return !fixture.model->manifestMode().isVerifying(); }));
    }

    // A snapshot in entry order that leaves out the texts, so a whole run can be compared with a
    // short list of kinds.
    static std::vector<Kind> kinds(AppViewModel& model) {
        std::vector<Kind> result;
        for (const ManifestRow& job : manifestRows(model.manifestMode())) {
            result.push_back(job.state.kind);
        }
        return result;
    }

    // Also true when there are no entries, which the tests with an empty or cleared list rely on;
    // they check the entry count separately where it matters.
    static bool allQueued(AppViewModel& model) {
        for (const ManifestRow& job : manifestRows(model.manifestMode())) {
            if (job.state.kind != Kind::queued) {
                return false;
            }
        }
        return true;
    }

    // Queued and verifying entries are in none of the four counts. The sum is therefore 0 before a
    // run or after a reset, and equals the number of entries once a run has judged them all.
    static std::int64_t countsTotal(AppViewModel& model) {
        return model.manifestMode().matchedCount() + model.manifestMode().mismatchCount() +
               model.manifestMode().errorCount() + model.manifestMode().notPresentCount();
    }
};

TEST_F(ManifestModeTest, ChosenListIsInstalledWholeInLineOrder) {
    const std::filesystem::path list = writeList("list.txt",
                                                 "; made by hand\n"
                                                 "SHA256 (a.txt) = " +
                                                     abcSHA256 +
                                                     "\n"
                                                     "\n"
                                                     "this is not a checksum line\n" +
                                                     abcMD5 + "  b.txt\n");
    const std::filesystem::path other = writeList("other.txt", "MD5 (c.txt) = " + abcMD5 + "\n");
    ModelFixture fixture;
    AppViewModel& model = *fixture.model;
    // Records how many entries there are at the moment of each reset signal, so a list installed
    // piece by piece would show up as extra sizes.
    std::vector<std::size_t> sizesAtReset;
    QObject::connect(&model.manifestMode(), &ManifestModel::entriesReset,
                     [&] { sizesAtReset.push_back(model.manifestMode().entryCount()); });

    // The chosen root is also the folder the list lies in, so the root check below holds whichever
    // of the two sets it. The next test tells them apart.
    fixture.panels.folderChoices.push_back(folder.path());
    model.manifestMode().chooseRoot();
    fixture.panels.singleChoices.push_back(list);
    // A second answer is queued so that the refused call would have something to take. It must
    // still be there afterwards, and the two panels shown are the one for the root and the one for
    // the first list.
    fixture.panels.singleChoices.push_back(other);
    model.manifestMode().chooseListFile();
    EXPECT_TRUE(model.manifestMode().isLoading());
    // A second list while the first one loads: no panel, nothing changes.
    model.manifestMode().chooseListFile();
    EXPECT_EQ(fixture.panels.panelsShown, 2);
    EXPECT_EQ(fixture.panels.singleChoices.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));

    EXPECT_EQ(model.manifestMode().listPath(), list);
    EXPECT_EQ(model.manifestMode().rootPath(), folder.path());
    ASSERT_EQ(model.manifestMode().entryCount(), 2u);
    const ManifestRow first = manifestRows(model.manifestMode())[0];
    const ManifestRow second = manifestRows(model.manifestMode())[1];
    EXPECT_EQ(first.entry.relativePath, "a.txt");
    EXPECT_EQ(first.entry.lineNumber, 2);
    EXPECT_EQ(first.entry.algorithm, HashAlgorithm::sha256);
    EXPECT_EQ(second.entry.relativePath, "b.txt");
    EXPECT_EQ(second.entry.lineNumber, 5);
    EXPECT_EQ(second.entry.algorithm, HashAlgorithm::md5);
    for (const ManifestRow& job : manifestRows(model.manifestMode())) {
        EXPECT_EQ(job.state, ListEntryState::queued());
    }
    EXPECT_EQ(model.manifestMode().ignoredLineCount(), 2);
    EXPECT_EQ(model.manifestMode().unsupportedLineCount(), 1);
    EXPECT_EQ(model.manifestMode().warnings().size(), 1u);
    EXPECT_FALSE(model.errorMessage());
    // Emptied when the load starts, then installed in one step.
    EXPECT_EQ(sizesAtReset, (std::vector<std::size_t>{0, 2}));
}

// Two lists in different folders, plus a data folder that holds neither, make it visible which
// rule set the root.
TEST_F(ManifestModeTest, TheRootFollowsTheChosenListUntilTheUserChoosesAnother) {
    std::filesystem::create_directories(folder / "lists" / "deeper");
    std::filesystem::create_directory(folder / "data");
    writeList("lists/one.md5", "MD5 (a) = " + abcMD5 + "\n");
    const std::filesystem::path deeper =
        writeList("lists/deeper/two.md5", "MD5 (a) = " + abcMD5 + "\n");
    ModelFixture fixture;
    AppViewModel& model = *fixture.model;

    // Paths compare by their text, so the "." in the middle would make the root differ from
    // "lists" if the model did not tidy it.
    fixture.panels.singleChoices.push_back(folder / "lists" / "." / "one.md5");
    model.manifestMode().chooseListFile();
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
    EXPECT_EQ(model.manifestMode().rootPath(), folder / "lists");

    // The chooser opens in the list's folder; a folder chosen there replaces the guess and
    // the jobs stay.
    fixture.panels.folderChoices.push_back(folder / "data");
    model.manifestMode().chooseRoot();
    ASSERT_EQ(fixture.panels.folderStarts.size(), 1u);
    EXPECT_EQ(fixture.panels.folderStarts[0], folder / "lists");
    EXPECT_EQ(model.manifestMode().rootPath(), folder / "data");
    EXPECT_EQ(model.manifestMode().entryCount(), 1u);
    model.manifestMode().chooseRoot();  // cancelled: opened at the chosen root, nothing changes
    EXPECT_EQ(fixture.panels.folderStarts.back(), folder / "data");
    EXPECT_EQ(model.manifestMode().rootPath(), folder / "data");

    // Another list moves the root to its own folder again; a root given with it wins.
    loadAndWait(fixture, deeper);
    EXPECT_EQ(model.manifestMode().rootPath(), folder / "lists" / "deeper");
    // The root is checked before the load has ended: it is set by the call itself, not by the
    // outcome. The trailing "." has to be tidied away here too.
    model.manifestMode().loadList(deeper, folder / "data" / ".");
    EXPECT_EQ(model.manifestMode().rootPath(), folder / "data");
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
}

// A bare 64-digit digest may be SHA-256 or BLAKE3; a list whose name does not tell is read
// again with the user's answer.
TEST_F(ManifestModeTest, AmbiguousDigestsAreReadAgainWithTheChosenAlgorithm) {
    // BLAKE3 of "abc" (the reference implementation's published vector).
    const std::string abcBLAKE3 =
        "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85";
    std::filesystem::create_directory(folder / "data");
    writeFile(folder / "data" / "a.txt", std::string("abc"));
    // The first two lines are bare digests of 64 digits and the third names its algorithm, so just
    // the third can be read without an answer from the user.
    const std::filesystem::path list =
        writeList("list.txt",
                  abcBLAKE3 + "  a.txt\n" + abcSHA256 + "  a.txt\nMD5 (a.txt) = " + abcMD5 + "\n");
    struct Case {
        HashAlgorithm choice;
        std::vector<Kind> verdicts;  // the two 64-digit lines, then the MD5 line
    };
    // The file holds "abc", so the digest made with the chosen algorithm matches. The other
    // 64-digit digest is then compared with a hash of the wrong kind and gives a mismatch. The MD5
    // line matches with either choice.
    const std::vector<Case> cases = {
        {HashAlgorithm::blake3, {Kind::match, Kind::mismatch, Kind::match}},
        {HashAlgorithm::sha256, {Kind::mismatch, Kind::match, Kind::match}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.choice.rawValue()));
        ModelFixture fixture;
        AppViewModel& model = *fixture.model;
        loadAndWait(fixture, list);
        // Ambiguous lines are counted among the unsupported ones as well: 2 of each, and one entry
        // from the MD5 line.
        EXPECT_EQ(model.manifestMode().ambiguousLineCount(), 2);
        EXPECT_EQ(model.manifestMode().unsupportedLineCount(), 2);
        ASSERT_EQ(model.manifestMode().entryCount(), 1u);
        // Set between the two reads: opening a list moves the root to the list's folder, but
        // reading it again with an answer must not.
        model.manifestMode().setRoot(folder / "data");

        model.manifestMode().resolveAmbiguity(row.choice);
        ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
        EXPECT_EQ(model.manifestMode().ambiguousLineCount(), 0);
        EXPECT_EQ(model.manifestMode().unsupportedLineCount(), 0);
        ASSERT_EQ(model.manifestMode().entryCount(), 3u);
        EXPECT_EQ(model.manifestMode().entry(0).algorithm, row.choice);
        EXPECT_EQ(model.manifestMode().rootPath(), folder / "data") << "the chosen root stays";
        verifyAndWait(fixture);
        EXPECT_EQ(kinds(model), row.verdicts);

        // Nothing left to resolve: no second load.
        model.manifestMode().resolveAmbiguity(HashAlgorithm::sha256);
        EXPECT_FALSE(model.manifestMode().isLoading());
    }
}

// Five lines, all ignored. The one that holds nothing but blanks counts as a blank line, not as an
// unsupported one.
TEST_F(ManifestModeTest, ListOfOnlyCommentsAndBlankLinesHasNoJobsAndNoError) {
    const std::filesystem::path list = writeList("notes.txt", "# first\n\n; second\n   \n#\n");
    ModelFixture fixture;
    loadAndWait(fixture, list);
    EXPECT_EQ(fixture.model->manifestMode().listPath(), list);
    EXPECT_FALSE(fixture.model->manifestMode().hasEntries());
    EXPECT_EQ(fixture.model->manifestMode().ignoredLineCount(), 5);
    EXPECT_EQ(fixture.model->manifestMode().unsupportedLineCount(), 0);
    EXPECT_FALSE(fixture.model->errorMessage());
}

// A failed load must not leave the contents of the list before it on the screen under the new
// path. Each row therefore loads a good list first and then checks that entries, warnings and line
// counts are gone while the failed path is kept.
TEST_F(ManifestModeTest, ListThatCannotBeReadReportsWhyAndStaysChosen) {
    const std::filesystem::path good =
        writeList("good.txt", "MD5 (a.txt) = " + abcMD5 + "\nnot a checksum line\n");
    const std::filesystem::path huge = folder / "huge.txt";
    // truncate() changes the length of a file that exists but does not create one, so the file is
    // written first. 1 GiB is 1,073,741,824 bytes, and the length set next is one byte more.
    writeFile(huge, std::string("x"));
    ASSERT_EQ(::truncate(huge.c_str(), 1'073'741'825), 0);  // sparse: nothing is written
    const std::filesystem::path oneLine = folder / "one-line.txt";
    // 1 MiB is 1,048,576 bytes, so 1,500,000 bytes without a line end are well over the limit for
    // one line, while the file as a whole is far below the limit for its size.
    writeFile(oneLine, std::string(1'500'000, 'a'));  // no line end anywhere

    struct Case {
        const char* name;
        std::filesystem::path list;
        QString message;
    };
    const std::vector<Case> cases = {
        {"missing", folder / "absent.txt", QString::fromUtf8(std::strerror(ENOENT))},
        {"folder", folder.path(),
         QStringLiteral("The selected checksum item is not a regular file.")},
        {"over 1 GiB", huge,
         QStringLiteral("The checksum file exceeds the 1 GiB source-size limit for "
                        "interactive verification.")},
        {"one line over 1 MiB", oneLine,
         QStringLiteral("The checksum file contains a line larger than 1 MiB and was rejected to "
                        "keep memory use bounded.")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ModelFixture fixture;
        AppViewModel& model = *fixture.model;
        // Gives the model one entry and one unsupported line, so that the zeros checked after the
        // failed load mean something.
        loadAndWait(fixture, good);
        ASSERT_EQ(model.manifestMode().entryCount(), 1u);

        model.manifestMode().loadList(row.list);
        // The list is read on a worker: the call returns at once.
        EXPECT_TRUE(model.manifestMode().isLoading());
        ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
        EXPECT_EQ(model.errorMessage().value_or(QString()).toStdString(),
                  row.message.toStdString());
        EXPECT_EQ(model.manifestMode().listPath(), row.list);
        EXPECT_FALSE(model.manifestMode().hasEntries());
        EXPECT_TRUE(model.manifestMode().warnings().empty());
        EXPECT_EQ(model.manifestMode().ignoredLineCount(), 0);
        EXPECT_EQ(model.manifestMode().unsupportedLineCount(), 0);
    }
}

// Run once with a list that loads and once with one that is missing, because both the entries and
// the error message of a load that was cleared away have to be dropped.
TEST_F(ManifestModeTest, ClearingDuringALoadWaitsForItAndWritesNothingOfIt) {
    const std::filesystem::path good =
        writeList("good.txt", "MD5 (a.txt) = " + abcMD5 + "\nnot a checksum line\n");
    for (const std::filesystem::path& list : {good, folder / "absent.txt"}) {
        SCOPED_TRACE(list.native());
        ModelFixture fixture;
        AppViewModel& model = *fixture.model;
        model.manifestMode().setRoot(folder.path());
        model.manifestMode().loadList(list);
        // No events are delivered meanwhile: the load can finish and queue its outcome.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        model.manifestMode().clear();
        // Connected after clear(), so the signals clear() sends itself are not counted. Whatever
        // is counted from here on could come just from the outcome of the old load.
        int writes = 0;
        // The loop works because these signals share one type, without arguments; a signal that
        // takes arguments has to be connected separately.
        for (auto signal : {&ManifestModel::entriesReset, &ManifestModel::warningsChanged,
                            &ManifestModel::lineCountsChanged, &ManifestModel::listPathChanged}) {
            QObject::connect(&model.manifestMode(), signal, [&] { ++writes; });
        }
        QObject::connect(&model, &AppViewModel::errorMessageChanged, [&] { ++writes; });

        // The flag outlives clear(): list and root are gone at once, but the mode stays busy until
        // the old load has reported back.
        EXPECT_TRUE(model.manifestMode().isLoading());
        EXPECT_FALSE(model.manifestMode().listPath());
        EXPECT_FALSE(model.manifestMode().rootPath());
        ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
        EXPECT_EQ(writes, 0);
        EXPECT_FALSE(model.manifestMode().hasEntries());
        EXPECT_EQ(model.manifestMode().unsupportedLineCount(), 0);
        EXPECT_FALSE(model.errorMessage());

        // The mode is idle again: a new list loads.
        loadAndWait(fixture, good);
        EXPECT_EQ(model.manifestMode().entryCount(), 1u);
    }
}

TEST_F(ManifestModeTest, VerificationNeedsARootJobsAndNoLoad) {
    writeFile(folder / "a.txt", std::string("abc"));
    const std::filesystem::path list = writeList("list.txt", "MD5 (a.txt) = " + abcMD5 + "\n");
    const std::filesystem::path empty = writeList("empty.txt", "# nothing\n");

    struct Case {
        const char* name;
        std::optional<std::filesystem::path> root;
        std::filesystem::path list;
        bool loadAgain;  // verify while the list is being loaded again
    };
    // A loaded list always has a root (its folder, or the one chosen after it).
    const std::vector<Case> cases = {
        {"no jobs", folder.path(), empty, false},
        {"during a load", folder.path(), list, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ModelFixture fixture;
        AppViewModel& model = *fixture.model;
        loadAndWait(fixture, row.list);
        if (row.root) {
            model.manifestMode().setRoot(*row.root);
        }
        if (row.loadAgain) {
            // Starts a load and does not wait for it, so the verify() below meets a model that is
            // busy loading.
            model.manifestMode().loadList(row.list);
        }
        // Refused on the spot in both rows. The request must not be remembered either, which is
        // why the state is checked again after the load has ended and events have run for a while.
        model.manifestMode().verify();
        EXPECT_FALSE(model.manifestMode().isVerifying());
        ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isLoading(); }));
        processEventsFor(std::chrono::milliseconds(50));
        EXPECT_FALSE(model.manifestMode().isVerifying());
        EXPECT_TRUE(allQueued(model));
        EXPECT_EQ(countsTotal(model), 0);
    }
}

// The four entries are chosen to end differently: a.txt matches, b.txt differs in one byte,
// missing.txt does not exist, and a.txt is listed a second time under MD5. That gives 2 matched, 1
// mismatch, 0 errors and 1 not present, together the 4 entries.
TEST_F(ManifestModeTest, RunJudgesEveryEntryAndANewRootStartsOver) {
    writeFile(folder / "a.txt", std::string("abc"));
    writeFile(folder / "b.txt", std::string("abd"));
    // Needs only the length of a SHA-256 digest for the line to be accepted. Its file does not
    // exist, so the value is not compared with anything.
    const std::string wrong(64, '0');
    const std::filesystem::path list =
        writeList("list.txt", "SHA256 (a.txt) = " + abcSHA256 + "\nSHA256 (b.txt) = " + abcSHA256 +
                                  "\nnot a checksum line\nSHA256 (missing.txt) = " + wrong +
                                  "\nMD5 (a.txt) = " + abcMD5 + "\n");
    ModelFixture fixture;
    AppViewModel& model = *fixture.model;
    loadAndWait(fixture, list);
    model.manifestMode().setRoot(folder.path());
    std::vector<double> progress;
    QObject::connect(&model.manifestMode(), &ManifestModel::progressChanged,
                     [&] { progress.push_back(model.manifestMode().progress()); });

    verifyAndWait(fixture);

    ASSERT_EQ(model.manifestMode().entryCount(), 4u);
    const std::vector<ManifestRow>& jobs = manifestRows(model.manifestMode());
    EXPECT_EQ(jobs[0].state, ListEntryState::match());
    EXPECT_EQ(jobs[1].state.kind, Kind::mismatch);
    // The text of a mismatch is the digest that was found: 64 hex digits for SHA-256, and not the
    // expected value.
    EXPECT_NE(jobs[1].state.text, abcSHA256);
    EXPECT_EQ(jobs[1].state.text.size(), 64u);
    EXPECT_EQ(jobs[2].state, ListEntryState::notPresent(std::strerror(ENOENT)));
    EXPECT_EQ(jobs[3].state, ListEntryState::match());
    EXPECT_EQ(model.manifestMode().matchedCount(), 2);
    EXPECT_EQ(model.manifestMode().mismatchCount(), 1);
    EXPECT_EQ(model.manifestMode().errorCount(), 0);
    EXPECT_EQ(model.manifestMode().notPresentCount(), 1);
    EXPECT_EQ(countsTotal(model), 4);
    EXPECT_FALSE(model.manifestMode().runSucceeded());
    EXPECT_EQ(model.manifestMode().unsupportedLineCount(), 1);
    EXPECT_FALSE(model.errorMessage());
    ASSERT_FALSE(progress.empty());
    // Progress measures how much has been judged, not how much matched, so it reaches 1.0 with a
    // mismatch and a missing file in the list. Equal values in a row are allowed; a smaller one
    // after a larger one is not.
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "progress went back";

    // A new root (written untidily) puts every job back in the queue and forgets the counts,
    // but keeps the list.
    int rowSignals = 0;
    QObject::connect(&model.manifestMode(), &ManifestModel::entriesChanged, [&] { ++rowSignals; });
    // No folder "sub" exists here, so the path has to be tidied by its text and not by asking the
    // file system. The result is the root already set, and choosing it again still starts over.
    fixture.panels.folderChoices.push_back(folder / "sub" / ".." / ".");
    model.manifestMode().chooseRoot();
    EXPECT_EQ(model.manifestMode().rootPath(), folder.path());
    EXPECT_TRUE(allQueued(model));
    EXPECT_GE(rowSignals, 1);
    EXPECT_EQ(countsTotal(model), 0);
    EXPECT_EQ(model.manifestMode().progress(), 0.0);
    EXPECT_EQ(model.manifestMode().entryCount(), 4u);
    EXPECT_EQ(model.manifestMode().warnings().size(), 1u);
    EXPECT_EQ(model.manifestMode().listPath(), list);
}

// Files that are not there are counted apart, so a tree that lacks some of the listed files
// but matches every one it has still passes; an unreadable file does not.
TEST_F(ManifestModeTest, FilesThatAreNotThereAreCountedApartFromErrors) {
    writeFile(folder / "a.txt", std::string("abc"));
    // A folder under the name of a listed file exists but cannot be hashed, so it counts as an
    // error and not as not present.
    std::filesystem::create_directory(folder / "unreadable");
    const std::string digest(64, '0');
    const std::string present = "SHA256 (a.txt) = " + abcSHA256 + "\n";
    // Two ways of not being there: the file is missing from a folder that exists, or the folder
    // itself is missing.
    const std::string gone =
        "SHA256 (gone.txt) = " + digest + "\nSHA256 (gone/x) = " + digest + "\n";
    struct Case {
        const char* name;
        std::string text;
        std::int64_t notPresent;
        std::int64_t errors;
        bool succeeded;
    };
    // A run succeeds when at least one file matched and nothing went wrong with those that are
    // there. Two missing files next to a match still pass, the same with one error does not, and
    // neither do missing files alone.
    const std::vector<Case> cases = {
        {"all there", present, 0, 0, true},
        {"two not there", present + gone, 2, 0, true},
        {"a folder where a file is listed",
         present + gone + "SHA256 (unreadable) = " + digest + "\n", 2, 1, false},
        {"nothing there", gone, 2, 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ModelFixture fixture;
        AppViewModel& model = *fixture.model;
        loadAndWait(fixture, writeList("list.sha256", test.text));
        model.manifestMode().setRoot(folder.path());
        verifyAndWait(fixture);
        EXPECT_EQ(model.manifestMode().notPresentCount(), test.notPresent);
        EXPECT_EQ(model.manifestMode().errorCount(), test.errors);
        EXPECT_EQ(countsTotal(model), static_cast<std::int64_t>(model.manifestMode().entryCount()));
        EXPECT_EQ(model.manifestMode().runSucceeded(), test.succeeded);
        // Setting the same root again is enough to forget the counts and with them the success.
        model.manifestMode().setRoot(folder.path());
        EXPECT_EQ(model.manifestMode().notPresentCount(), 0);
        EXPECT_FALSE(model.manifestMode().runSucceeded());
    }
}

TEST_F(ManifestModeTest, AFinishedRunNamesTheFilesNoEntryListsAndANewRootForgetsThem) {
    std::filesystem::create_directories(folder / "sub");
    writeFile(folder / "a.txt", std::string("abc"));
    writeFile(folder / "sub" / "extra", std::string("x"));
    writeFile(folder / "zz", std::string("y"));
    const std::filesystem::path list = writeList("list.md5", "MD5 (a.txt) = " + abcMD5 + "\n");
    ModelFixture fixture;
    AppViewModel& model = *fixture.model;
    loadAndWait(fixture, list);
    // Without a finished run there is no value at all, which is different from an empty list: that
    // would mean a search that found nothing.
    EXPECT_FALSE(model.manifestMode().unlistedFiles());
    verifyAndWait(fixture);
    // The list itself is not counted as unlisted.
    ASSERT_TRUE(model.manifestMode().unlistedFiles());
    // The paths are relative to the root, with folders included, and the expected order is part of
    // the check.
    EXPECT_EQ(*model.manifestMode().unlistedFiles(), (std::vector<std::string>{"sub/extra", "zz"}));
    EXPECT_EQ(model.manifestMode().matchedCount(), 1);

    model.manifestMode().setRoot(folder / "sub");
    EXPECT_FALSE(model.manifestMode().unlistedFiles());
}

// A list that names its files by absolute paths offers to accept those inside the root; the
// choice drops the verdicts given without it, holds for the run, and goes with the list.
TEST_F(ManifestModeTest, AbsolutePathsInsideTheRootAreVerifiedWhenAccepted) {
    std::filesystem::create_directory(folder / "root");
    writeFile(folder / "root" / "a.txt", std::string("abc"));
    writeFile(folder / "outside.txt", std::string("abc"));
    const std::string absolute = (folder / "root" / "a.txt").native();
    // Entry 0 is absolute and inside the root, entry 1 is absolute and outside it, entry 2 is
    // relative. Entries 0 and 2 name the same file, so the first run can refuse one and match the
    // other.
    const std::filesystem::path list = writeList(
        "root/list.md5", abcMD5 + "  " + absolute + "\n" + abcMD5 + "  " +
                             (folder / "outside.txt").native() + "\n" + abcMD5 + "  a.txt\n");
    // Lies in the root too. While the other list is verified, this one is an ordinary file that no
    // entry names.
    const std::filesystem::path relative = writeList("root/plain.md5", abcMD5 + "  a.txt\n");
    ModelFixture fixture;
    AppViewModel& model = *fixture.model;
    int signals = 0;
    QObject::connect(&model.manifestMode(), &ManifestModel::absolutePathsChanged,
                     [&] { ++signals; });

    // Loaded first to show that a list of relative paths does not raise the flag, so that the
    // signal counted later goes with a real change.
    loadAndWait(fixture, relative);
    EXPECT_FALSE(model.manifestMode().hasAbsolutePaths());
    loadAndWait(fixture, list);
    EXPECT_TRUE(model.manifestMode().hasAbsolutePaths());
    EXPECT_FALSE(model.manifestMode().acceptsAbsolutePaths());
    EXPECT_GE(signals, 1);
    verifyAndWait(fixture);
    const std::string refused = ListedPathError::message(ListedPathError::Code::absolutePath);
    const std::string outside = ListedPathError::message(ListedPathError::Code::outsideRoot);
    // Without the choice an absolute path is refused as such, even though the file it names exists
    // and would match.
    EXPECT_EQ(model.manifestMode().state(0), ListEntryState::failed(refused));
    EXPECT_EQ(model.manifestMode().state(2), ListEntryState::match());

    model.manifestMode().setAcceptsAbsolutePaths(true);
    EXPECT_TRUE(model.manifestMode().acceptsAbsolutePaths());
    EXPECT_TRUE(allQueued(model));
    EXPECT_EQ(countsTotal(model), 0);
    verifyAndWait(fixture);
    // Accepting absolute paths does not widen the root: entry 1 still fails, now because it lies
    // outside, although its file holds the right bytes.
    EXPECT_EQ(kinds(model), (std::vector{Kind::match, Kind::failed, Kind::match}));
    EXPECT_EQ(model.manifestMode().state(1), ListEntryState::failed(outside));
    // The file the absolute path names is a listed file.
    ASSERT_TRUE(model.manifestMode().unlistedFiles());
    // Of the files in the root, a.txt is listed and the open list does not count itself, which
    // leaves the other list. The file outside the root is not searched for.
    EXPECT_EQ(*model.manifestMode().unlistedFiles(), std::vector<std::string>{"plain.md5"});

    // Not while a run goes; and another list starts without the choice.
    model.manifestMode().verify();
    model.manifestMode().setAcceptsAbsolutePaths(false);
    EXPECT_TRUE(model.manifestMode().acceptsAbsolutePaths());
    ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
    loadAndWait(fixture, relative);
    EXPECT_FALSE(model.manifestMode().hasAbsolutePaths());
    EXPECT_FALSE(model.manifestMode().acceptsAbsolutePaths());
}

// A folder the search could not read may hold more: the model says which, relative to the
// root as the unlisted files are, and forgets it with them.
TEST_F(ManifestModeTest, TheFoldersTheUnlistedSearchCouldNotReadAreNamed) {
    namespace fs = std::filesystem;
    fs::permissions(folder.path(), fs::perms::all);  // for the child that runs without root
    fs::create_directories(folder / "sub" / "locked");
    fs::create_directories(folder / "open");
    writeFile(folder / "a.txt", std::string("abc"));
    writeFile(folder / "sub" / "locked" / "hidden", std::string("x"));
    writeFile(folder / "open" / "extra", std::string("y"));
    const fs::path list = writeList("list.md5", "MD5 (a.txt) = " + abcMD5 + "\n");
    struct Case {
        fs::perms locked;
        // One string carries everything a row checks: the unlisted files separated by blanks, a
        // line end, then the notice. With a readable folder the notice is empty, so the text ends
        // at the line end.
        std::string seen;  // the unlisted files, then the notice
    };
    const std::vector<Case> cases = {
        {fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
             fs::perms::others_read | fs::perms::others_exec,
         "open/extra sub/locked/hidden\n"},
        {fs::perms::none, "open/extra\nCouldn't read 1 folder: sub/locked (" +
                              std::string(std::strerror(EACCES)) + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        // Set anew for each row, since both work on the same folder.
        fs::permissions(folder / "sub" / "locked", c.locked);
        ModelFixture fixture;
        AppViewModel& model = *fixture.model;
        loadAndWait(fixture, list);
        // Root can read a folder whatever its permissions say, so the second row would find the
        // hidden file if the run had root's rights. The outcome comes back as text and is compared
        // outside, so trouble inside the callback is reported as text as well and fails that
        // comparison.
        const std::string seen = reportWithoutPrivileges([&] {
            model.manifestMode().verify();
            if (!waitUntil([&] { return !model.manifestMode().isVerifying(); }) ||
                !model.manifestMode().unlistedFiles()) {
                return std::string("the run did not finish");
            }
            std::string text;
            for (const std::string& path : *model.manifestMode().unlistedFiles()) {
                text += (text.empty() ? "" : " ") + path;
            }
            text += "\n" + model.manifestMode().unlistedNotice().toStdString();
            // A new root forgets the notice with the files.
            model.manifestMode().setRoot(folder / "open");
            if (!model.manifestMode().unlistedNotice().isEmpty()) {
                text += "\nkept after a new root";
            }
            return text;
        });
        EXPECT_EQ(seen, c.seen);
    }
}

// One match, one missing file and one unlisted file, so that each of these kinds of row is in the
// report.
TEST_F(ManifestModeTest, TheReportHoldsEveryEntryAndTheUnlistedFilesOrNothing) {
    writeFile(folder / "a.txt", std::string("abc"));
    writeFile(folder / "extra", std::string("x"));
    const std::filesystem::path list =
        writeList("list.md5", "MD5 (a.txt) = " + abcMD5 + "\nMD5 (gone) = " + abcMD5 + "\n");
    ModelFixture fixture;
    AppViewModel& model = *fixture.model;
    loadAndWait(fixture, list);
    verifyAndWait(fixture);
    // The answer for the save panel has to be queued before the export asks for it. The lambda
    // gives nothing back because ASSERT_TRUE needs a function that returns void.
    const auto exportTo = [&](const std::filesystem::path& destination) {
        fixture.panels.saveChoices.push_back(destination);
        model.manifestMode().exportReport();
        ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isExportingReport(); }));
    };

    exportTo(folder / "out" / "report.csv");  // no such folder: the writer's error
    EXPECT_TRUE(model.errorMessage());
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
    EXPECT_EQ(fixture.panels.proposedNames.back(), QStringLiteral("report.csv"));
    EXPECT_EQ(fixture.panels.startFolders.back(), folder.path());

    // The ending is recognised in capitals too, and the export that works clears the error left by
    // the one before.
    exportTo(folder / "report.CSV");
    EXPECT_FALSE(model.errorMessage());
    // A match leaves the actual digest empty. The row of the missing file carries the system's
    // reason as its message. An unlisted file has no line number, so its row begins with a comma.
    EXPECT_EQ(readFile(folder / "report.CSV"),
              "line,path,algorithm,expected,actual,state,message\n"
              "1,\"a.txt\",\"MD5\",\"" +
                  abcMD5 +
                  "\",\"\",\"match\",\"\"\n"
                  "2,\"gone\",\"MD5\",\"" +
                  abcMD5 + "\",\"\",\"missing\",\"" + std::strerror(ENOENT) +
                  "\"\n"
                  ",\"extra\",\"\",\"\",\"\",\"unlisted\",\"\"\n");

    exportTo(folder / "report.json");
    const std::string json = readFile(folder / "report.json");
    // The CSV report now lies in the root as well, yet "extra" is still the one unlisted file: the
    // report shows what the run found and does not search again.
    EXPECT_NE(json.find("\"unlisted\" : [\n    \"extra\"\n  ]"), std::string::npos) << json;

    exportTo(folder / "report.txt");
    EXPECT_EQ(model.errorMessage(), QStringLiteral("A report's name must end in .csv or .json."));
    EXPECT_FALSE(std::filesystem::exists(folder / "report.txt"));
}

TEST_F(ManifestModeTest, RootThatIsNotAFolderLeavesEveryJobQueued) {
    writeFile(folder / "a.txt", std::string("abc"));
    const std::filesystem::path list =
        writeList("list.txt", "MD5 (a.txt) = " + abcMD5 + "\nSHA256 (a.txt) = " + abcSHA256 + "\n");
    // setRoot() takes both paths without complaint; whether the root is a folder comes out when
    // the run starts its work. So the run starts, ends with the error and judges no entry.
    for (const std::filesystem::path& root : {folder / "a.txt", folder / "absent"}) {
        SCOPED_TRACE(root.native());
        ModelFixture fixture;
        AppViewModel& model = *fixture.model;
        loadAndWait(fixture, list);
        model.manifestMode().setRoot(root);
        verifyAndWait(fixture);
        EXPECT_EQ(model.errorMessage().value_or(QString()).toStdString(),
                  invalidRootMessage.toStdString());
        EXPECT_EQ(kinds(model), (std::vector<Kind>{Kind::queued, Kind::queued}));
        EXPECT_EQ(countsTotal(model), 0);
    }
}

// "Problems only" is a choice for the list it was made for: every list that opens, and a
// list read again, starts with all its entries shown.
TEST_F(ManifestModeTest, ProblemsOnlyGoesWithTheListItWasChosenFor) {
    const std::filesystem::path first = writeList("one.md5", "MD5 (a) = " + abcMD5 + "\n");
    const std::filesystem::path second = writeList("two.md5", "MD5 (b) = " + abcMD5 + "\n");
    ModelFixture fixture;
    ManifestModel& manifest = fixture.model->manifestMode();
    int signals = 0;
    QObject::connect(&manifest, &ManifestModel::problemsOnlyChanged, [&] { ++signals; });
    loadAndWait(fixture, first);
    EXPECT_FALSE(manifest.problemsOnly());
    manifest.setProblemsOnly(true);
    EXPECT_TRUE(manifest.problemsOnly());
    EXPECT_EQ(signals, 1);

    struct Case {
        const char* name;
        std::function<void()> step;
    };
    // The order matters: the first step loads the second list, which is what makes the next step a
    // reload of the list already open.
    const std::vector<Case> cases = {
        {"another list", [&] { loadAndWait(fixture, second); }},
        {"the same list again", [&] { loadAndWait(fixture, second); }},
        {"cleared", [&] { manifest.clear(); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The step before has switched the choice off, so it is switched on again to have
        // something to lose.
        manifest.setProblemsOnly(true);
        row.step();
        EXPECT_FALSE(manifest.problemsOnly());
    }
    // A new root keeps the list, and the choice with it.
    loadAndWait(fixture, first);
    manifest.setProblemsOnly(true);
    manifest.setRoot(folder / "elsewhere");
    EXPECT_TRUE(manifest.problemsOnly());
}

// The screen's list holds far more entries than a screen of one record per entry did; the
// limit itself is the loader's budget (EntryBudget).
TEST_F(ManifestModeTest, AListOfMoreThanAHundredThousandEntriesLoads) {
    constexpr std::size_t entries = 150'000;
    std::string text;
    // A line takes at most 42 bytes: 32 digits, two blanks, the "f", up to six digits and the line
    // end. 48 leaves some room and saves the string from growing step by step.
    text.reserve(entries * 48);
    for (std::size_t i = 0; i < entries; ++i) {
        text += abcMD5 + "  f" + std::to_string(i) + "\n";
    }
    ModelFixture fixture;
    loadAndWait(fixture, writeList("long.md5", text));
    const ManifestModel& manifest = fixture.model->manifestMode();
    EXPECT_FALSE(fixture.model->errorMessage());
    ASSERT_EQ(manifest.entryCount(), entries);
    // Entries are indexed from 0 and lines numbered from 1. With an entry on every line, the last
    // one has index 149,999 and line number 150,000.
    EXPECT_EQ(manifest.entry(entries - 1).relativePath, "f149999");
    EXPECT_EQ(manifest.entry(entries - 1).lineNumber, static_cast<std::int64_t>(entries));
    EXPECT_EQ(manifest.state(entries - 1), ListEntryState::queued());
}

// What a run found while the GUI thread was busy reaches the screen as one change of rows,
// not one per entry.
TEST_F(ManifestModeTest, VerdictsReachTheScreenInBatches) {
    constexpr int entries = 300;
    std::string text;
    // None of these files exists, so the run has nothing to hash and can judge all 300 while this
    // thread sleeps.
    for (int i = 0; i < entries; ++i) {
        text += abcMD5 + "  gone-" + std::to_string(i) + "\n";
    }
    ModelFixture fixture;
    loadAndWait(fixture, writeList("gone.md5", text));
    ManifestModel& manifest = fixture.model->manifestMode();
    // The first and last row of each change, both included: a single signal for the whole list
    // would be 0 and 299.
    std::vector<std::pair<int, int>> changes;
    QObject::connect(&manifest, &ManifestModel::entriesChanged,
                     [&](int first, int last) { changes.emplace_back(first, last); });
    manifest.verify();
    // No events are delivered meanwhile: the run judges every entry (in a few milliseconds; a
    // second leaves room for a slow, busy machine).
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return !manifest.isVerifying(); }));
    EXPECT_EQ(manifest.notPresentCount(), entries);
    for (int i = 0; i < entries; ++i) {
        ASSERT_TRUE(manifest.state(static_cast<std::size_t>(i)).missing) << i;
    }
    ASSERT_FALSE(changes.empty());
    // A few signals are allowed, since the run may hand over its results in more than one go; one
    // per entry would make 300.
    EXPECT_LE(changes.size(), 3u);
    EXPECT_EQ(changes.front().first, 0);
    EXPECT_EQ(changes.back().second, entries - 1);
}

// The worker runs ahead while the model thread is busy; whatever it queued before the stop
// reaches the model afterwards and must be dropped there.
TEST_F(ManifestModeTest, ResultsQueuedBeforeAStopChangeNothing) {
    writeFile(folder / "a.txt", std::string("abc"));
    writeFile(folder / "b.txt", std::string("abd"));
    const std::filesystem::path list = writeList(
        "list.txt", "SHA256 (a.txt) = " + abcSHA256 + "\nSHA256 (b.txt) = " + abcSHA256 + "\n");

    struct Case {
        const char* name;
        std::filesystem::path root;
        bool clear;
    };
    // The last row has a root that is a file, so what waits in the queue there is the run's error.
    // It must be dropped like the verdicts and not show up after the cancel.
    const std::vector<Case> cases = {
        {"cancelled", folder.path(), false},
        {"cleared", folder.path(), true},
        {"cancelled with a bad root", folder / "a.txt", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ModelFixture fixture;
        AppViewModel& model = *fixture.model;
        loadAndWait(fixture, list);
        model.manifestMode().setRoot(row.root);
        // Connected after setRoot(), which may report changed rows of its own. From here on not
        // one row may change: the verdicts had not been delivered when the stop came.
        int rowSignals = 0;
        QObject::connect(&model.manifestMode(), &ManifestModel::entriesChanged,
                         [&] { ++rowSignals; });

        model.manifestMode().verify();
        // No events are delivered meanwhile: the run can finish and queue all it has.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (row.clear) {
            model.manifestMode().clear();
        } else {
            model.manifestMode().cancelVerification();
        }
        ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
        // Gives anything still queued behind the end of the run a chance to arrive before the
        // checks.
        processEventsFor(std::chrono::milliseconds(20));

        EXPECT_EQ(rowSignals, 0);
        EXPECT_TRUE(allQueued(model));
        EXPECT_EQ(model.manifestMode().entryCount(), row.clear ? 0u : 2u);
        EXPECT_EQ(countsTotal(model), 0);
        EXPECT_EQ(model.manifestMode().progress(), 0.0);
        EXPECT_FALSE(model.errorMessage());
    }
}

TEST_F(ManifestModeTest, StoppingDuringALongHashDropsEverythingTheRunSendsLater) {
    writeFile(folder / "small.txt", std::string("abc"));
    // 60 MiB, or 62,914,560 bytes, with real content to be read and hashed.
    writeFile(folder / "big.bin", patternBytes(60u << 20));
    // The digests of the big file are wrong on purpose but have the right lengths: 64 digits for
    // SHA-256 and BLAKE3, 128 for SHA-512, 40 for SHA-1 and 32 for MD5. A result that slipped
    // through after the stop would show as a mismatch.
    const std::string zeros(64, '0');
    // The big file is read once for five algorithms, which keeps it busy for a while.
    const std::filesystem::path list = writeList(
        "list.txt", "SHA256 (small.txt) = " + abcSHA256 + "\nSHA256 (big.bin) = " + zeros +
                        "\nSHA512 (big.bin) = " + std::string(128, '0') + "\nSHA1 (big.bin) = " +
                        std::string(40, '0') + "\nMD5 (big.bin) = " + std::string(32, '0') +
                        "\nBLAKE3 (big.bin) = " + zeros + "\n");

    enum class Stop { cancel, clear };
    for (Stop stop : {Stop::cancel, Stop::clear}) {
        SCOPED_TRACE(stop == Stop::cancel ? "cancel" : "clear");
        ModelFixture fixture;
        AppViewModel& model = *fixture.model;
        loadAndWait(fixture, list);
        model.manifestMode().setRoot(folder.path());
        model.manifestMode().verify();
        // True while the small file is done, the run is past its half and the five entries of the
        // big file are being verified together. This is the moment at which some verdicts are in
        // the model and others are still to come.
        const auto bigIsBeingRead = [&] {
            const std::vector<Kind> now = kinds(model);
            return model.manifestMode().matchedCount() == 1 &&
                   model.manifestMode().progress() > 0.5 &&
                   std::count(now.begin(), now.end(), Kind::verifying) == 5;
        };
        ASSERT_TRUE(waitUntil(bigIsBeingRead));

        // While the run is busy it cannot be started again, and neither list nor root change.
        const int panels = fixture.panels.panelsShown;
        // Answers are queued so that a panel opened by mistake would have one to take; the number
        // of panels shown must not move.
        fixture.panels.singleChoices.push_back(list);
        fixture.panels.folderChoices.push_back(folder.path());
        model.manifestMode().verify();
        model.manifestMode().chooseListFile();
        model.manifestMode().chooseRoot();
        EXPECT_EQ(fixture.panels.panelsShown, panels);
        EXPECT_TRUE(bigIsBeingRead());

        if (stop == Stop::cancel) {
            model.manifestMode().cancelVerification();
        } else {
            model.manifestMode().clear();
        }
        // The flag stays until the worker has really stopped.
        EXPECT_TRUE(model.manifestMode().isVerifying());
        // Taken straight after the stop and before events run again. What the worker sends later
        // would make the second snapshot differ from this one.
        const std::vector<Kind> stateAtStop = kinds(model);
        const double progressAtStop = model.manifestMode().progress();
        const std::int64_t matchedAtStop = model.manifestMode().matchedCount();
        ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
        processEventsFor(std::chrono::milliseconds(50));

        EXPECT_EQ(kinds(model), stateAtStop);
        EXPECT_EQ(model.manifestMode().progress(), progressAtStop);
        EXPECT_EQ(model.manifestMode().matchedCount(), matchedAtStop);
        EXPECT_EQ(model.manifestMode().mismatchCount(), 0);
        EXPECT_EQ(model.manifestMode().errorCount(), 0);
        EXPECT_FALSE(model.errorMessage());
        if (stop == Stop::cancel) {
            // A cancel keeps the verdict already given and puts the five unfinished entries back
            // in the queue, so none is left as verifying.
            EXPECT_EQ(stateAtStop, (std::vector<Kind>{Kind::match, Kind::queued, Kind::queued,
                                                      Kind::queued, Kind::queued, Kind::queued}));
            EXPECT_EQ(matchedAtStop, 1);
            // The run is over: a new one starts (and is stopped again).
            model.manifestMode().verify();
            EXPECT_TRUE(model.manifestMode().isVerifying());
            // A new run starts from nothing: the match kept from the cancelled run is queued again
            // as soon as verify() returns.
            EXPECT_TRUE(allQueued(model));
            model.manifestMode().cancelVerification();
            ASSERT_TRUE(waitUntil([&] { return !model.manifestMode().isVerifying(); }));
        } else {
            // Clearing takes the list away at once, while the run is still winding down, so the
            // snapshot is already empty and its progress 0.
            EXPECT_TRUE(stateAtStop.empty());
            EXPECT_EQ(matchedAtStop, 0);
            EXPECT_EQ(progressAtStop, 0.0);
            EXPECT_FALSE(model.manifestMode().listPath());
        }
    }
}

// The root is swapped for another folder while the first file is being hashed: that file's
// entry fails with the root-changed message, the run ends with it as the error, and the later
// entries stay queued.
TEST_F(ManifestModeTest, ReplacingTheRootMidRunEndsTheRun) {
    const std::filesystem::path root = folder / "root";
    std::filesystem::create_directory(root);
    // CRC-32 over a large sparse file: slow enough that the swap lands while it is read.
    writeFile(root / "big.bin", std::string());
    // 384 MiB, or 402,653,184 bytes, of which none is written to the disk; the reader still has to
    // hash them all as zeros.
    std::filesystem::resize_file(root / "big.bin", 384u << 20);
    writeFile(root / "abc", std::string("abc"));
    // The list stays outside the root, so moving the root away does not move the list. The
    // checksum given for the big file does not matter, because the change of root is reported in
    // place of a verdict.
    const auto list = writeList("list.sfv", "big.bin 00000000\nabc 352441c2\n");
    ModelFixture fixture;
    AppViewModel& m = *fixture.model;
    loadAndWait(fixture, list);
    m.manifestMode().setRoot(root);
    m.manifestMode().verify();
    // Progress above 0 shows that the run has opened the root and begun to read, so the swap comes
    // in the middle and not before the start.
    ASSERT_TRUE(waitUntil([&] { return m.manifestMode().progress() > 0; }));
    std::filesystem::rename(root, folder / "old root");
    // A new folder takes the old path. The root therefore still exists by name, and a check that
    // just asks whether the path is a folder would not notice the change.
    std::filesystem::create_directory(root);
    ASSERT_TRUE(waitUntil([&] { return !m.manifestMode().isVerifying(); }));
    const QString rootChanged = QStringLiteral(
        "The manifest root folder changed while verification was running. Run verification again "
        "on a stable folder tree.");
    EXPECT_EQ(m.errorMessage(), rootChanged);
    // The second file is gone from the new folder, but its entry is not reported as missing: the
    // run ended before it and leaves it queued.
    EXPECT_EQ(kinds(m), (std::vector<Kind>{Kind::failed, Kind::queued}));
    EXPECT_EQ(m.manifestMode().state(0).text, rootChanged.toStdString());
    EXPECT_EQ(m.manifestMode().errorCount(), 1);
}

}  // namespace
}  // namespace orlinde::test
