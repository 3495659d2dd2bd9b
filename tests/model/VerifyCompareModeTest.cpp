/*
 * Exercises checksum verification and two-file comparison through the view model, on real files in
 * a temporary folder. A test sets the paths, directly or through queued answers to the file panel,
 * starts a run, waits for its busy flag to drop and then compares the outcome as a line of text
 * made by describe. Recorder objects log what a property held each time its change signal fired,
 * so a test can also check the order of changes or that none came. Starting a run is asynchronous:
 * results may be read only after verifyEnded or compareEnded, while refusals are visible as soon
 * as the call returns.
 */
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ModelTestSupport.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

namespace orlinde {
namespace {

using namespace std::chrono_literals;

// 40 MiB, or 41,943,040 bytes, so that a run is still going when a test resets it straight after
// starting it.
constexpr std::size_t largeFileSize = 40 * 1024 * 1024;

// Digests of "abc" (sha256sum, b3sum, md5sum).
const std::string abcSHA256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// As long as the SHA-256 digest, 64 hex digits, so length alone cannot tell the two algorithms
// apart; the "ambiguous" case rests on this.
const std::string abcBLAKE3 = "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85";
// 32 hex digits, which the model resolves to MD5 without an override.
const std::string abcMD5 = "900150983cd24fb0d6963f7d28e17f72";

// Flattens a result into one string so that a single comparison checks the kind, algorithm, text
// and foreign file name together. Parts that are not set add nothing: a pasted line naming another
// file gives "match MD5 <digest> (line names other.iso)", while an undecidable checksum gives just
// "ambiguous". An unexpected extra part therefore fails the test as well.
std::string describe(const std::optional<VerificationResult>& result) {
    if (!result) {
        return "none";
    }
    std::string text;
    switch (result->kind) {
        case VerificationResult::Kind::match:
            text = "match";
            break;
        case VerificationResult::Kind::mismatch:
            text = "mismatch";
            break;
        case VerificationResult::Kind::error:
            text = "error";
            break;
        case VerificationResult::Kind::invalidExpectedHash:
            text = "invalid";
            break;
        case VerificationResult::Kind::ambiguousExpectedHash:
            text = "ambiguous";
            break;
    }
    if (result->algorithm) {
        text += " " + std::string(result->algorithm->rawValue());
    }
    if (!result->text.isEmpty()) {
        text += " " + result->text.toStdString();
    }
    if (!result->otherNamedFile.isEmpty()) {
        text += " (line names " + result->otherNamedFile.toStdString() + ")";
    }
    return text;
}

// The same idea for comparisons: "none", "identical 6", "different size 6 7" or "mismatch at 2 of
// 6", with the first file's size before the second's.
std::string describe(const std::optional<HashService::FileComparisonResult>& result) {
    if (!result) {
        return "none";
    }
    namespace c = HashService::comparison;
    if (const auto* same = std::get_if<c::Identical>(&*result)) {
        return "identical " + std::to_string(same->bytes);
    }
    if (const auto* sizes = std::get_if<c::DifferentSize>(&*result)) {
        return "different size " + std::to_string(sizes->first) + " " +
               std::to_string(sizes->second);
    }
    // Whatever is left must be a content mismatch; std::get throws std::bad_variant_access for
    // another alternative, so a new kind of outcome needs its own branch above.
    const auto& mismatch = std::get<c::ContentMismatch>(*result);
    return "mismatch at " + std::to_string(mismatch.offset) + " of " +
           std::to_string(mismatch.size);
}

// Collects a value each time a signal of the model fires; disconnects before the values go.
template <typename T>
struct Recorder {
    std::vector<T> values;
    // Context object of the connection. It must stay declared after the values: members are
    // destroyed in reverse order, so the slot is disconnected while the vector still exists. Being
    // a QObject, it also keeps a Recorder from being copied or moved, which would leave the slot
    // with a stale this.
    QObject scope;

    template <typename Model, typename Signal, typename Read>
    Recorder(Model& model, Signal signal, Read read) {
        // The value is read back from the model when the slot runs, not taken from the signal, so
        // the log shows what a listener would find on asking the model at that point.
        QObject::connect(&model, signal, &scope, [this, read] { values.push_back(read()); });
    }
};

// The bases are constructed before the members, so the model from ModelFixture already exists when
// the reference m is bound to it.
struct VerifyCompareMode : ::testing::Test, test::ModelFixture {
    test::TemporaryDirectory folder;
    AppViewModel& m = *model;

    std::filesystem::path file(const std::string& name, const std::string& content) {
        test::writeFile(folder / name, content);
        return folder / name;
    }
    std::filesystem::path largeFile(const std::string& name) {
        test::writeFile(folder / name, test::patternBytes(largeFileSize));
        return folder / name;
    }
    // The panel's answer has to be queued before chooseFile asks for it; calling chooseFile with
    // nothing queued stands for a cancelled panel.
    void chooseForVerify(const std::filesystem::path& location) {
        panels.singleChoices.emplace_back(location);
        m.verifyMode().chooseFile();
    }
    void chooseForCompare(ComparisonSlot slot, const std::filesystem::path& location) {
        panels.singleChoices.emplace_back(location);
        m.compareMode().chooseFile(slot);
    }
    // Also holds at once if no run was started, as with a checksum that is refused before reading.
    // A test that depends on a run having begun must check isVerifying itself.
    bool verifyEnded() {
        return test::waitUntil([&] { return !m.verifyMode().isVerifying(); });
    }
    bool compareEnded() {
        return test::waitUntil([&] { return !m.compareMode().isComparing(); });
    }
};

// Covers how the expected text and the algorithm override together decide the outcome: an override
// settles 64 digits that are otherwise ambiguous, and 32 digits need none.
TEST_F(VerifyCompareMode, ExpectedChecksumsAndOverrides) {
    const auto abc = file("abc", "abc");
    const auto missing = folder / "missing";
    struct Case {
        std::string name;
        QString expected;
        std::optional<HashAlgorithm> override;
        std::string result;
    };
    // The problem cases name a file that does not exist: they must be judged without reading.
    // Each follows a finished verification, whose progress must not outlive its result.
    const std::vector<Case> cases = {
        {"sha256 chosen", QString::fromStdString(abcSHA256), HashAlgorithm::sha256,
         "match SHA-256 " + abcSHA256},
        {"64 digits on auto", QString::fromStdString(abcSHA256), std::nullopt, "ambiguous"},
        {"blake3 chosen", QString::fromStdString(abcBLAKE3), HashAlgorithm::blake3,
         "match BLAKE3 " + abcBLAKE3},
        {"no checksum", QStringLiteral("not a checksum"), std::nullopt, "invalid"},
        {"sha256 digest under blake3", QString::fromStdString(abcSHA256), HashAlgorithm::blake3,
         "mismatch BLAKE3 " + abcBLAKE3},
        {"upper case", QString::fromStdString(abcMD5).toUpper(), std::nullopt,
         "match MD5 " + abcMD5},
        {"checksum line", QString::fromStdString(abcMD5 + "  abc"), std::nullopt,
         "match MD5 " + abcMD5},
        {"other digest", QStringLiteral("00000000000000000000000000000000"), std::nullopt,
         "mismatch MD5 " + abcMD5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both prefixes are needed, since "mismatch" does not start with "match". The other
        // expected results, "ambiguous" and "invalid", are the ones that must come without opening
        // the file; reading the missing path would give "error" instead.
        const bool reads = c.result.starts_with("match") || c.result.starts_with("mismatch");
        m.verifyMode().setFilePath(reads ? abc : missing);
        m.verifyMode().setExpectedHash(c.expected);
        // Set in each round, also to no value, so that the previous case's override does not carry
        // over.
        m.verifyMode().setAlgorithmOverride(c.override);
        // Created after the setters, so that it logs only the changes caused by verify.
        Recorder<bool> busy(m.verifyMode(), &VerifyModel::isVerifyingChanged,
                            [&] { return m.verifyMode().isVerifying(); });
        m.verifyMode().verify();
        ASSERT_TRUE(verifyEnded());
        EXPECT_EQ(describe(m.verifyMode().result()), c.result);
        EXPECT_EQ(m.verifyMode().progress(), reads ? 1.0 : 0.0);
        // A run that reads goes busy once and idle once. A checksum refused up front must not
        // touch the flag at all, and its progress must be 0.0 although the case before it ended at
        // 1.0.
        const std::vector<bool> busyChanges =
            reads ? std::vector<bool>{true, false} : std::vector<bool>{};
        EXPECT_EQ(busy.values, busyChanges);
    }
}

// Follows one model through a missing choice, a good file, a cancelled panel, a vanished file and
// a folder; the MD5 digest set here stays in force for all of them.
TEST_F(VerifyCompareMode, FileChoiceAndFailures) {
    const auto abc = file("abc", "abc");
    m.verifyMode().setExpectedHash(QString::fromStdString(abcMD5));

    m.verifyMode().verify();  // no file yet
    EXPECT_FALSE(m.verifyMode().isVerifying());
    EXPECT_FALSE(m.verifyMode().result());

    // The panel's answer is standardised; a cancelled panel keeps the file.
    chooseForVerify(folder / "sub" / ".." / "." / "abc");
    EXPECT_EQ(m.verifyMode().filePath(), abc);
    m.verifyMode().verify();
    ASSERT_TRUE(verifyEnded());
    EXPECT_EQ(describe(m.verifyMode().result()), "match MD5 " + abcMD5);
    // No answer is queued, so this is the cancelled panel; the finished result must survive it
    // along with the path.
    m.verifyMode().chooseFile();
    EXPECT_EQ(m.verifyMode().filePath(), abc);
    EXPECT_TRUE(m.verifyMode().result());

    // A new file discards the result; one that has gone by the time it is read is an error.
    const auto doomed = file("doomed", "abc");
    chooseForVerify(doomed);
    EXPECT_FALSE(m.verifyMode().result());
    EXPECT_EQ(m.verifyMode().progress(), 0.0);
    // Removed between choice and verification: choosing only stores the path, and the failure
    // shows up when verify opens it.
    std::filesystem::remove(doomed);
    m.verifyMode().verify();
    ASSERT_TRUE(verifyEnded());
    EXPECT_EQ(describe(m.verifyMode().result()),
              "error File (" + doomed.native() + "): No such file or directory");
    // A failed verification is reported as a result of kind error, not through the model-wide
    // message that a failed comparison uses.
    EXPECT_FALSE(m.errorMessage());

    // A folder in place of the file is named too.
    std::filesystem::create_directory(folder / "folder");
    chooseForVerify(folder / "folder");
    m.verifyMode().verify();
    ASSERT_TRUE(verifyEnded());
    EXPECT_EQ(describe(m.verifyMode().result()), "error File (" + (folder / "folder").native() +
                                                     "): The selected item is not a regular file.");
}

// A file name in the pasted line never changes the verdict, which depends on the digest alone; it
// only adds the note about the other name, to a match and a mismatch alike.
TEST_F(VerifyCompareMode, ALineThatNamesAnotherFileStillVerifiesAndSaysSo) {
    const auto chosen = file("x.iso", "abc");
    const std::string md5 = abcMD5;
    struct Case {
        std::string pasted;
        std::string result;
    };
    // The last row splits the 32 digits into groups of 24 and 8. Its expected text has no "line
    // names" part, which shows that the trailing "28e17f72" is not taken for a file name.
    const std::vector<Case> cases = {
        {md5 + "  x.iso", "match MD5 " + md5},
        {md5 + " *other.iso", "match MD5 " + md5 + " (line names other.iso)"},
        {"MD5 (other.iso) = " + md5, "match MD5 " + md5 + " (line names other.iso)"},
        {"MD5 (x.iso) = " + md5, "match MD5 " + md5},
        // A path compares by its last component.
        {md5 + "  ./dist/x.iso", "match MD5 " + md5},
        {md5 + "  x.iso/other.iso", "match MD5 " + md5 + " (line names x.iso/other.iso)"},
        // Names compare exactly.
        {md5 + "  X.iso", "match MD5 " + md5 + " (line names X.iso)"},
        {"00000000000000000000000000000000  other.iso",
         "mismatch MD5 " + md5 + " (line names other.iso)"},
        // A bare digest names nothing, also when written in groups.
        {md5, "match MD5 " + md5},
        {md5.substr(0, 24) + " " + md5.substr(24), "match MD5 " + md5},
    };
    m.verifyMode().setFilePath(chosen);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        m.verifyMode().setExpectedHash(QString::fromStdString(c.pasted));
        m.verifyMode().verify();
        ASSERT_TRUE(verifyEnded());
        EXPECT_EQ(describe(m.verifyMode().result()), c.result);
    }
}

// The reset comes either at once, so that the worker sees its stop request, or after the
// worker has run ahead and queued its progress and result, which the model must then drop.
const std::vector<std::chrono::milliseconds> workerHeadStarts = {0ms, 1000ms};

// Resets a run at two moments and checks that nothing from it reaches the properties afterwards,
// then that the model can still complete a run. The path and the expected checksum are set once,
// so reset must keep both.
TEST_F(VerifyCompareMode, ResetVerificationDuringARunPublishesNothing) {
    chooseForVerify(largeFile("large"));
    // A well-formed digest that is not the file's, so the run has to read the file, and ends in a
    // mismatch if left alone.
    m.verifyMode().setExpectedHash(QStringLiteral("00000000000000000000000000000000"));
    for (const auto headStart : workerHeadStarts) {
        SCOPED_TRACE(headStart.count());
        m.verifyMode().verify();
        ASSERT_TRUE(m.verifyMode().isVerifying());
        std::this_thread::sleep_for(headStart);  // no events are delivered meanwhile
        m.verifyMode().reset();
        // Both recorders start after the reset, so changes made by the reset itself do not count;
        // whatever they log would come from the abandoned run or from the refused start below.
        Recorder<double> progress(m.verifyMode(), &VerifyModel::progressChanged,
                                  [&] { return m.verifyMode().progress(); });
        Recorder<std::string> results(m.verifyMode(), &VerifyModel::resultChanged,
                                      [&] { return describe(m.verifyMode().result()); });
        // The reset run has not ended yet, so no new one may start.
        EXPECT_TRUE(m.verifyMode().isVerifying());
        m.verifyMode().verify();
        ASSERT_TRUE(verifyEnded());
        // Leaves time for late deliveries after the busy flag has dropped, which would otherwise
        // go unnoticed.
        test::processEventsFor(200ms);
        EXPECT_EQ(progress.values, std::vector<double>{});
        EXPECT_EQ(results.values, std::vector<std::string>{});
    }

    // Once it has ended, the next verification runs to the end, its progress only rising.
    Recorder<double> progress(m.verifyMode(), &VerifyModel::progressChanged,
                              [&] { return m.verifyMode().progress(); });
    m.verifyMode().verify();
    ASSERT_TRUE(m.verifyMode().isVerifying());
    ASSERT_TRUE(verifyEnded());
    ASSERT_TRUE(m.verifyMode().result());
    EXPECT_EQ(m.verifyMode().result()->kind, VerificationResult::Kind::mismatch);
    ASSERT_FALSE(progress.values.empty());
    // Repeated values pass, but any drop fails, such as a leftover value from an earlier run
    // arriving among the new ones.
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_EQ(progress.values.back(), 1.0);
}

// Runs the comparison outcomes one after another on the same model, changing only the second file.
TEST_F(VerifyCompareMode, ComparisonOutcomes) {
    const auto a = file("a", "abcdef");
    const auto copy = file("copy", "abcdef");
    const auto changed = file("changed", "abXdef");
    const auto longer = file("longer", "abcdefg");

    chooseForCompare(ComparisonSlot::first, a);
    m.compareMode().compare();  // one file only
    EXPECT_FALSE(m.compareMode().isComparing());
    EXPECT_FALSE(m.compareMode().result());

    struct Case {
        std::filesystem::path second;
        std::string result;
    };
    // Against "abcdef", the longer file has 7 bytes to 6, and "abXdef" first differs at offset 2,
    // counted from zero. Comparing a file with itself is allowed and counts as identical. Progress
    // ends at 1.0 for each outcome, including a difference in size or an early mismatch.
    for (const Case& c :
         {Case{copy, "identical 6"}, Case{a, "identical 6"}, Case{longer, "different size 6 7"},
          Case{changed, "mismatch at 2 of 6"}}) {
        SCOPED_TRACE(c.second.native());
        // A new second file discards the previous outcome.
        chooseForCompare(ComparisonSlot::second, c.second);
        EXPECT_FALSE(m.compareMode().result());
        EXPECT_EQ(m.compareMode().progress(), 0.0);
        m.compareMode().compare();
        ASSERT_TRUE(compareEnded());
        EXPECT_EQ(describe(m.compareMode().result()), c.result);
        EXPECT_EQ(m.compareMode().progress(), 1.0);
        EXPECT_FALSE(m.errorMessage());
    }
}

// Checks the sequence of messages, not just the last one: starting a comparison clears the old
// message at once, and the failure then sets its own.
TEST_F(VerifyCompareMode, ComparisonFailureReplacesAnEarlierMessage) {
    const auto missing = folder / "missing";
    m.compareMode().setFirstPath(file("a", "abc"));
    m.compareMode().setSecondPath(missing);
    m.setErrorMessage(QStringLiteral("earlier"));
    // Connected after the earlier message was set, so the first logged value is the clearing done
    // by compare.
    Recorder<std::optional<QString>> messages(m, &AppViewModel::errorMessageChanged,
                                              [&] { return m.errorMessage(); });
    m.compareMode().compare();
    EXPECT_FALSE(m.errorMessage());
    ASSERT_TRUE(compareEnded());
    EXPECT_EQ(messages.values,
              (std::vector<std::optional<QString>>{
                  std::nullopt, QString::fromStdString("File B (" + missing.native() +
                                                       "): No such file or directory")}));
    EXPECT_FALSE(m.compareMode().result());
    EXPECT_EQ(m.compareMode().progress(), 0.0);
}

// Expects the message to name the side, A or B, and the path of the file that could not be read.
TEST_F(VerifyCompareMode, AComparisonFailureNamesTheFileAtFault) {
    namespace fs = std::filesystem;
    fs::permissions(folder.path(), fs::perms::all);  // for the child that runs without root
    const auto good = file("good", "abc");
    const auto unreadable = file("unreadable", "abc");
    // Root ignores permission bits, so "Permission denied" can only be seen when the comparison
    // runs without privileges, as it does below.
    fs::permissions(unreadable, fs::perms::none);
    const auto missing = folder / "missing";
    const auto subfolder = folder / "subfolder";
    fs::create_directory(subfolder);
    const std::string notRegular = "The selected item is not a regular file.";
    struct Case {
        fs::path first;
        fs::path second;
        std::string message;
    };
    const std::vector<Case> cases = {
        {missing, good, "File A (" + missing.native() + "): No such file or directory"},
        {good, missing, "File B (" + missing.native() + "): No such file or directory"},
        {unreadable, good, "File A (" + unreadable.native() + "): Permission denied"},
        {good, subfolder, "File B (" + subfolder.native() + "): " + notRegular},
        // Both at fault: the first one read is named.
        {subfolder, missing, "File A (" + subfolder.native() + "): " + notRegular},
    };
    for (const Case& c : cases) {
        const std::string message = test::reportWithoutPrivileges([&] {
            m.compareMode().setFirstPath(c.first);
            m.compareMode().setSecondPath(c.second);
            m.compareMode().compare();
            // Reports a timeout as text because an ASSERT macro cannot be used in a function that
            // returns a value; the string then fails the check outside.
            if (!compareEnded()) {
                return std::string("the comparison did not end");
            }
            return m.errorMessage().value_or(QStringLiteral("no message")).toStdString();
        });
        EXPECT_EQ(message, c.message);
        // Clears any message before the next case, so that an old one cannot pass for its outcome.
        m.setErrorMessage(std::nullopt);
    }
}

// The comparison counterpart of the verification reset test, which also checks that the file
// choice is locked during a run.
TEST_F(VerifyCompareMode, ResetComparisonDuringARunPublishesNothing) {
    // Both files hold the same bytes, so no early difference can end the comparison before the
    // reset comes.
    const auto first = largeFile("first");
    const auto second = largeFile("second");
    chooseForCompare(ComparisonSlot::first, first);
    chooseForCompare(ComparisonSlot::second, second);
    for (const auto headStart : workerHeadStarts) {
        SCOPED_TRACE(headStart.count());
        m.compareMode().compare();
        ASSERT_TRUE(m.compareMode().isComparing());
        std::this_thread::sleep_for(headStart);  // no events are delivered meanwhile

        // No panel while comparing.
        const int panelsBefore = panels.panelsShown;
        // Queued so that a panel, if wrongly shown, would have an answer that changes the path;
        // the checks below would then fail.
        panels.singleChoices.emplace_back(folder / "other");
        m.compareMode().chooseFile(ComparisonSlot::second);
        EXPECT_EQ(panels.panelsShown, panelsBefore);
        EXPECT_EQ(m.compareMode().secondPath(), second);
        // The refused call leaves the answer unused, and it must not stay queued for a later
        // panel.
        panels.singleChoices.clear();

        m.compareMode().reset();
        Recorder<double> progress(m.compareMode(), &CompareModel::progressChanged,
                                  [&] { return m.compareMode().progress(); });
        Recorder<std::string> results(m.compareMode(), &CompareModel::resultChanged,
                                      [&] { return describe(m.compareMode().result()); });
        EXPECT_TRUE(m.compareMode().isComparing());
        m.compareMode().compare();  // refused until the reset run has ended
        ASSERT_TRUE(compareEnded());
        test::processEventsFor(200ms);
        EXPECT_EQ(progress.values, std::vector<double>{});
        EXPECT_EQ(results.values, std::vector<std::string>{});
    }

    // Runs on the paths chosen at the start, so this also shows that reset keeps them and that a
    // new comparison is accepted once the old run has ended.
    m.compareMode().compare();
    ASSERT_TRUE(compareEnded());
    EXPECT_EQ(describe(m.compareMode().result()), "identical " + std::to_string(largeFileSize));
    EXPECT_EQ(m.compareMode().progress(), 1.0);
}

}  // namespace
}  // namespace orlinde
