/*
 * Runs the verification engine on real files in a temporary folder and checks the verdict of each
 * listed line. A test lays out files, builds entries by hand or loads them from a list, and passes
 * an observer that records what the engine reports. The same observer lets a test step in mid-run:
 * fileResolved comes before a file is read and chunkRead after data was read, so files, folders or
 * the root can be changed at a known moment. Most tests run with one job and with four, so their
 * checks allow just those differences in timing that concurrency brings.
 */
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "HashPipeline.h"
#include "HashServiceError.h"
#include "TemporaryDirectory.h"
#include "checksumlist/ChecksumListLoading.h"
#include "checksumlist/ListVerification.h"

namespace orlinde {
namespace {

using namespace ChecksumListService;
using namespace std::string_literals;
using Kind = ListEntryState::Kind;

// Expected digests come from HashPipeline itself, so these tests judge how entries are compared
// and reported, not whether an algorithm is implemented correctly.
std::string digestOf(const std::string& content, HashAlgorithm algorithm) {
    HashPipeline pipeline({algorithm});
    pipeline.update({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
    return pipeline.finalize().at(algorithm);
}

ChecksumListEntry entry(std::int64_t line, const char* path, HashAlgorithm algorithm,
                        std::string expected) {
    return {line, std::string(path), algorithm, std::move(expected)};
}

// Records everything the engine reports.
struct Recording {
    std::vector<ListGroupResult> groups;
    std::vector<double> progress;
    std::vector<std::size_t> started;
    // Counts calls and not bytes, which makes it a measure of how many reads took place when the
    // files are small.
    std::size_t chunksRead = 0;
    // With several groups at once, a file may be resolved before or after other groups have
    // started: what it is about is told by the location.
    std::function<void(const std::filesystem::path&)> onResolved;

    // The callbacks hold a pointer to this recording, so it must stay alive and in place until the
    // run is over. They look up onResolved when called, so it may be set before or after the
    // observer is made.
    ListVerificationObserver observer() {
        ListVerificationObserver o;
        o.groupStarted = [this](const ListedFileGroup&, std::size_t index, std::size_t) {
            started.push_back(index);
        };
        o.fileResolved = [this](const std::filesystem::path& location) {
            // Most tests leave onResolved empty, and calling an empty std::function throws.
            if (onResolved) {
                onResolved(location);
            }
        };
        o.chunkRead = [this](std::int64_t) { ++chunksRead; };
        o.progress = [this](double fraction) { progress.push_back(fraction); };
        o.groupFinished = [this](const ListGroupResult& result) { groups.push_back(result); };
        return o;
    }

    // The state of each entry by line number.
    std::map<std::int64_t, ListEntryState> states() const {
        // The map is keyed by line number, so a test must give its entries distinct numbers or a
        // later verdict replaces an earlier one. A line that was never reported is absent, and
        // at() then throws and fails the test.
        std::map<std::int64_t, ListEntryState> byLine;
        for (const auto& group : groups) {
            for (const auto& verdict : group.verdicts) {
                byLine[verdict.entry.lineNumber] = verdict.state;
            }
        }
        return byLine;
    }
};

// Names the variants Jobs1 and Jobs4 in place of bare parameter indexes.
std::string jobsName(const ::testing::TestParamInfo<std::size_t>& info) {
    return "Jobs" + std::to_string(info.param);
}

// Every run is made one group after another and with several groups at once.
struct ListVerification : ::testing::TestWithParam<std::size_t> {
    test::TemporaryDirectory folder;
    // Initialised from folder, so it has to be declared after it. Keeping the root one level down
    // leaves room beside it for things that lie outside the root.
    std::filesystem::path root = folder / "root";
    void SetUp() override { std::filesystem::create_directory(root); }
    void file(const std::string& name, const std::string& content) {
        // Creates the folders a name such as "sub/upper.txt" needs; ones that already exist are
        // left alone.
        std::filesystem::create_directories((root / name).parent_path());
        test::writeFile(root / name, content);
    }
    bool oneAtATime() const { return GetParam() == 1; }
    void verify(const std::vector<ChecksumListEntry>& entries, const std::filesystem::path& at,
                const ListVerificationObserver& observer, std::stop_token stopToken = {}) const {
        // The test parameter is passed on as the number of jobs.
        verifyEntries(entries, at, observer, std::move(stopToken), {GetParam()});
    }
};

TEST_P(ListVerification, JudgesEveryEntryAndGoesOnAfterAFailingFile) {
    file("good.txt", "good");
    file("bad.txt", "tampered");
    file("sub/upper.txt", "upper");
    std::string upper = digestOf("upper", HashAlgorithm::sha256);
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const std::vector<ChecksumListEntry> entries = {
        entry(1, "good.txt", HashAlgorithm::sha256, digestOf("good", HashAlgorithm::sha256)),
        entry(2, "bad.txt", HashAlgorithm::sha256, digestOf("original", HashAlgorithm::sha256)),
        entry(3, "missing.txt", HashAlgorithm::md5, digestOf("x", HashAlgorithm::md5)),
        entry(4, "../outside.txt", HashAlgorithm::md5, digestOf("x", HashAlgorithm::md5)),
        entry(5, "sub/upper.txt", HashAlgorithm::sha256, upper),
    };
    Recording recording;
    verify(entries, root, recording.observer());

    const auto states = recording.states();
    EXPECT_EQ(states.at(1), ListEntryState::match());
    // A mismatch carries the digest that was computed, here that of "tampered", and not the one
    // the list expected.
    EXPECT_EQ(states.at(2),
              ListEntryState::mismatch(std::string(digestOf("tampered", HashAlgorithm::sha256))));
    EXPECT_EQ(states.at(3), ListEntryState::notPresent("No such file or directory"s));
    EXPECT_EQ(states.at(4), ListEntryState::failed(std::string(
                                ListedPathError::message(ListedPathError::Code::outsideRoot))));
    EXPECT_EQ(states.at(5), ListEntryState::match());

    // Five different paths make five groups, and the failures in the middle must not keep the last
    // one from being judged.
    ASSERT_EQ(recording.groups.size(), 5u);
    std::int64_t matched = 0, mismatched = 0, failed = 0;
    for (std::size_t i = 0; i < recording.groups.size(); ++i) {
        matched += recording.groups[i].matched;
        mismatched += recording.groups[i].mismatched;
        failed += recording.groups[i].failed;
        // Results must arrive in list order even with four jobs, where a later group may be
        // finished with its file first.
        EXPECT_EQ(recording.groups[i].index, i);
        EXPECT_EQ(recording.groups[i].count, 5u);
    }
    EXPECT_EQ(std::vector<std::int64_t>({matched, mismatched, failed}),
              std::vector<std::int64_t>({2, 1, 2}));
    // Progress may repeat a value but must never fall back, and it has to end at exactly 1.
    EXPECT_TRUE(std::is_sorted(recording.progress.begin(), recording.progress.end()));
    EXPECT_DOUBLE_EQ(recording.progress.back(), 1.0);
}

TEST_P(ListVerification, NamesThatAreNotUTF8AreVerifiedByTheirBytes) {
    // Names as a Latin-1 system writes them, in the three line syntaxes, beside a line whose
    // digest is cut short.
    file("caf\xE9.txt", "gnu");
    file("na\xEFve (tag).bin", "bsd");
    file("sub/\xE9t\xE9 \xA0.sfv", "sfv");
    // The BSD name contains parentheses itself, so it can't be taken to end at the first closing
    // one. The SFV name contains a space, so its digest is what follows the last space. The fourth
    // line has 63 digits where SHA-256 needs 64.
    const std::string list = digestOf("gnu", HashAlgorithm::sha256) + "  caf\xE9.txt\n" +
                             "SHA1 (na\xEFve (tag).bin) = " + digestOf("bsd", HashAlgorithm::sha1) +
                             "\n" + "sub/\xE9t\xE9 \xA0.sfv " +
                             digestOf("sfv", HashAlgorithm::crc32) + "\n" +
                             digestOf("gnu", HashAlgorithm::sha256).substr(1) + "  caf\xE9.txt\n";
    test::writeFile(folder / "SHA256SUMS", list);
    const ChecksumListParseResult parsed = load(folder / "SHA256SUMS");
    ASSERT_EQ(parsed.entries.size(), 3u);
    // The shortened digest makes its line unsupported: it is counted, but gives no entry and does
    // not stop the load.
    EXPECT_EQ(parsed.unsupportedLineCount, 1);

    Recording recording;
    verify(parsed.entries, root, recording.observer());
    const auto states = recording.states();
    for (std::int64_t line : {1, 2, 3}) {
        EXPECT_EQ(states.at(line), ListEntryState::match()) << line;
    }
}

TEST_P(ListVerification, EachFileIsReadOncePerRun) {
    file("data/file.bin", "shared content");
    // The link makes alias/file.bin a second path to the same file. Grouping compares paths and
    // not files, so the two paths form two groups.
    std::filesystem::create_directory_symlink("data", root / "alias");
    const std::string sha256 = digestOf("shared content", HashAlgorithm::sha256);
    const std::string md5 = digestOf("shared content", HashAlgorithm::md5);
    const std::vector<ChecksumListEntry> entries = {
        entry(1, "data/file.bin", HashAlgorithm::sha256, sha256),
        entry(2, "data/file.bin", HashAlgorithm::sha256, std::string(64, '0')),  // listed twice
        entry(3, "alias/file.bin", HashAlgorithm::sha256, sha256),               // another group
        entry(4, "alias/./file.bin", HashAlgorithm::md5, md5),                   // same group as 3
    };
    Recording recording;
    verify(entries, root, recording.observer());

    const auto states = recording.states();
    EXPECT_EQ(states.at(1).kind, Kind::match);
    EXPECT_EQ(states.at(2).kind, Kind::mismatch);
    EXPECT_EQ(states.at(3).kind, Kind::match);
    EXPECT_EQ(states.at(4).kind, Kind::match);
    ASSERT_EQ(recording.groups.size(), 2u);
    EXPECT_EQ(recording.groups[0].computedAlgorithms, AlgorithmSet{HashAlgorithm::sha256});
    // The second group takes SHA-256 from the cache and reads the file only for MD5.
    EXPECT_EQ(recording.groups[1].cachedAlgorithms, AlgorithmSet{HashAlgorithm::sha256});
    EXPECT_EQ(recording.groups[1].computedAlgorithms, AlgorithmSet{HashAlgorithm::md5});
    // Each read of this short file is one chunk: the first group reads it for SHA-256, the second
    // for MD5. A third chunk would mean that a digest already known was computed again. This must
    // hold with four jobs too, when both groups may be in progress together.
    EXPECT_EQ(recording.chunksRead, 2u);
}

TEST_P(ListVerification, TouchBetweenCaptureAndValidationFailsThatGroupOnly) {
    for (const char* name : {"one", "two", "three"}) {
        file(name, name);
    }
    Recording recording;
    recording.onResolved = [&](const std::filesystem::path& location) {
        // Goes by the location and not by a count of calls, because with four jobs the files may
        // be resolved in a different order.
        if (location == root / "two") {
            // Leaves the access time alone and sets the modification time to 1,000,000,000 seconds
            // after the epoch. The content stays the same, so the failure comes from the changed
            // time and not from a differing digest.
            timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
            ::utimensat(AT_FDCWD, location.c_str(), times, 0);
        }
    };
    verify({entry(1, "one", HashAlgorithm::sha256, digestOf("one", HashAlgorithm::sha256)),
            entry(2, "two", HashAlgorithm::sha256, digestOf("two", HashAlgorithm::sha256)),
            entry(3, "three", HashAlgorithm::sha256, digestOf("three", HashAlgorithm::sha256))},
           root, recording.observer());
    const auto states = recording.states();
    EXPECT_EQ(states.at(1).kind, Kind::match);
    EXPECT_EQ(states.at(2), ListEntryState::failed(std::string(ListedPathError::message(
                                ListedPathError::Code::pathChangedDuringVerification))));
    EXPECT_EQ(states.at(3).kind, Kind::match);
}

TEST_P(ListVerification, TheOldestContentIsForgottenBeyondTheCacheCapacity) {
    std::vector<ChecksumListEntry> entries;
    // The loop includes the upper bound, so there is one content more than the cache holds, and
    // storing the last one pushes out f0.
    for (std::size_t i = 0; i <= digestCacheCapacity; ++i) {  // 4,097 distinct contents
        const std::string name = "f" + std::to_string(i);
        file(name, name);
        entries.push_back(entry(static_cast<std::int64_t>(i + 1), name.c_str(),
                                HashAlgorithm::crc32, digestOf(name, HashAlgorithm::crc32)));
    }
    // A link to the root itself gives every file a second path, so "again/f1" is a new group for a
    // file already read.
    std::filesystem::create_directory_symlink(".", root / "again");
    // f1 has to be asked for before f0. Reading f0 again stores it again, and that would push out
    // f1, by then the oldest content.
    entries.push_back(
        entry(5000, "again/f1", HashAlgorithm::crc32, digestOf("f1", HashAlgorithm::crc32)));
    entries.push_back(
        entry(5001, "again/f0", HashAlgorithm::crc32, digestOf("f0", HashAlgorithm::crc32)));
    Recording recording;
    verify(entries, root, recording.observer());
    // Capacity plus one files and the two repeated ones. With indexes from 0, the repeats stand at
    // capacity + 1 and capacity + 2.
    ASSERT_EQ(recording.groups.size(), digestCacheCapacity + 3);
    const auto& secondAgain = recording.groups[digestCacheCapacity + 1];
    const auto& firstAgain = recording.groups[digestCacheCapacity + 2];
    EXPECT_EQ(secondAgain.cachedAlgorithms, AlgorithmSet{HashAlgorithm::crc32});  // still cached
    EXPECT_EQ(firstAgain.computedAlgorithms,
              AlgorithmSet{HashAlgorithm::crc32});  // evicted: read again
    EXPECT_EQ(firstAgain.matched, 1);
}

TEST_P(ListVerification, ReplacingTheRootEndsTheRun) {
    std::vector<ChecksumListEntry> entries;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "file" + std::to_string(i);
        file(name, name);
        entries.push_back(
            entry(i + 1, name.c_str(), HashAlgorithm::sha1, digestOf(name, HashAlgorithm::sha1)));
    }
    Recording recording;
    recording.onResolved = [&](const std::filesystem::path& location) {
        // The old folder keeps its files under a new name, and the path of the root now leads to
        // an empty folder. The run must notice that this is not the folder it began with, rather
        // than report the remaining files as missing.
        if (location.filename() == "file1") {  // during group 2 of 5, a new folder takes
            std::filesystem::rename(root, folder / "old root");  // the root's place
            std::filesystem::create_directory(root);
        }
    };
    try {
        verify(entries, root, recording.observer());
        FAIL() << "the run went on";
    } catch (const ListedPathError& error) {
        EXPECT_EQ(error.code(), ListedPathError::Code::rootChangedDuringVerification);
    }
    // Groups 3 to 5 are never reported. Beside group 2, group 1 may still have been at work
    // when the root was replaced, and then it is the one that ends the run.
    if (oneAtATime()) {
        ASSERT_EQ(recording.groups.size(), 2u);
    }
    ASSERT_GE(recording.groups.size(), 1u);
    ASSERT_LE(recording.groups.size(), 2u);
    const ListGroupResult& last = recording.groups.back();
    // The group that meets the change is still reported, as failed and with the reason, before the
    // error leaves verifyEntries.
    EXPECT_EQ(last.failed, 1);
    EXPECT_EQ(last.verdicts[0].state.text,
              std::string(
                  ListedPathError::message(ListedPathError::Code::rootChangedDuringVerification)));
    // With two results, the first belongs to file0, which was judged before the root was replaced
    // and so keeps its match.
    if (recording.groups.size() == 2) {
        EXPECT_EQ(recording.groups[0].matched, 1);
    }
}

// The state expected for an entry whose path was refused: the engine puts the message of the error
// into the entry.
ListEntryState failedWith(ListedPathError::Code code) {
    return ListEntryState::failed(std::string(ListedPathError::message(code)));
}

// A list that gives a file's size (hashdeep's) is matched only by a file of that size.
TEST_F(ListVerification, AListedSizeMustFitToo) {
    file("five", "12345");
    const std::string digest = digestOf("12345", HashAlgorithm::md5);
    std::vector<ChecksumListEntry> entries = {entry(1, "five", HashAlgorithm::md5, digest),
                                              entry(2, "five", HashAlgorithm::md5, digest),
                                              entry(3, "five", HashAlgorithm::md5, digest)};
    entries[0].expectedSize = 5;
    entries[1].expectedSize = 6;
    Recording recording;
    // Calls the engine directly, because verify() reads the test parameter and a TEST_F has none.
    verifyEntries(entries, root, recording.observer());
    const auto states = recording.states();
    EXPECT_EQ(states.at(1), ListEntryState::match());
    // The digest reported with this mismatch equals the listed one, since the size alone is wrong.
    EXPECT_EQ(states.at(2), ListEntryState::mismatch(std::string(digest)));
    EXPECT_EQ(states.at(3), ListEntryState::match());
}

// What a failed entry says is what happened: a file that is not there is told apart from one
// that is no regular file and from one that changed between its capture and its validation.
TEST_F(ListVerification, FailuresSayWhatHappened) {
    file("there.txt", "there");
    // A regular file that "plain/below" uses as if it were a folder, which gives a different
    // system error from a name that does not exist.
    file("plain", "plain");
    file("vanishing.txt", "vanishing");
    std::filesystem::create_directory(root / "folder");
    std::filesystem::create_symlink("nowhere", root / "dangling");
    ::mkfifo((root / "pipe").c_str(), 0600);
    const std::string notThere = "No such file or directory"s;
    const std::string notRegular =
        std::string(HashServiceError(HashServiceError::Code::notRegularFile).what());
    struct Case {
        const char* listed;
        ListEntryState expected;
    };
    // A link to nowhere counts as not present, while a folder and a pipe are there but can't be
    // hashed. Opening a pipe for reading normally waits for a writer, and this one has none, so an
    // engine that simply opened and read it would hang. The vanishing file did exist when it was
    // captured, so it must be reported as changed and not as absent.
    const Case cases[] = {
        {"absent.txt", ListEntryState::notPresent(notThere)},
        {"no/such/folder.txt", ListEntryState::notPresent(notThere)},
        {"dangling", ListEntryState::notPresent(notThere)},
        {"plain/below", ListEntryState::notPresent("Not a directory"s)},
        {"folder", ListEntryState::failed(notRegular)},
        {"pipe", ListEntryState::failed(notRegular)},
        {"vanishing.txt", failedWith(ListedPathError::Code::pathChangedDuringVerification)},
        {"there.txt", ListEntryState::match()},
    };
    std::vector<ChecksumListEntry> entries;
    std::int64_t line = 0;
    // Apart from there.txt, each entry lists the digest of "x", which none of the files contains.
    // A file read by mistake would therefore show up as a mismatch and not as the expected
    // failure.
    for (const Case& c : cases) {
        entries.push_back(entry(
            ++line, c.listed, HashAlgorithm::md5,
            digestOf(c.listed == std::string("there.txt") ? "there" : "x", HashAlgorithm::md5)));
    }
    Recording recording;
    // Captured, then gone before it is opened.
    recording.onResolved = [&](const std::filesystem::path& location) {
        if (location.filename() == "vanishing.txt") {
            std::filesystem::remove(location);
        }
    };
    verifyEntries(entries, root, recording.observer());
    const auto states = recording.states();
    // Counts through the cases again from 1, so that each case meets the line number it was given
    // above.
    line = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(states.at(++line), c.expected) << c.listed << ": " << states.at(line).text;
        EXPECT_EQ(states.at(line).missing, c.expected.missing) << c.listed;
    }
}

// The state of the single entry of a run, and the run's ending error, if any.
struct SingleVerdict {
    // Empty if no group was reported. Both fields can be set, as when a replaced root fails the
    // entry and also ends the run.
    std::optional<ListEntryState> state;
    std::optional<ListedPathError::Code> ended;
};

// Takes the observer by value and sets its groupFinished, so the caller's own object is unchanged
// and its other callbacks still run. A ListedPathError is turned into a result; other exceptions
// pass through to the test.
SingleVerdict verifyOne(const ChecksumListEntry& listed, const std::filesystem::path& root,
                        std::size_t jobs, ListVerificationObserver observer = {}) {
    SingleVerdict verdict;
    observer.groupFinished = [&](const ListGroupResult& result) {
        verdict.state = result.verdicts.at(0).state;
    };
    try {
        verifyEntries({listed}, root, observer, {}, {jobs});
    } catch (const ListedPathError& error) {
        verdict.ended = error.code();
    }
    return verdict;
}

// A tree with links that stay inside the root and links that lead out of it, to a file whose
// content is the one the list expects: reading it would show as a match.
struct LinkedTree : ListVerification {
    void SetUp() override {
        // Has to come first, since it creates the root in which the files and links below are
        // placed.
        ListVerification::SetUp();
        file("data/file.bin", "content");
        std::filesystem::create_directory(folder / "outside");
        test::writeFile(folder / "outside" / "file.bin", "content");
        std::filesystem::create_directory_symlink("data", root / "alias");
        // Leads to data in two steps, through alias, so following a single link is not enough.
        std::filesystem::create_directory_symlink("alias", root / "chain");
        std::filesystem::create_symlink("data/file.bin", root / "file-link");
        // One way out by an absolute target and, with "up", one by a relative target: "../outside"
        // is taken from the folder that holds the link, which is the root.
        std::filesystem::create_directory_symlink(folder / "outside", root / "out");
        std::filesystem::create_symlink(folder / "outside" / "file.bin", root / "out-file");
        std::filesystem::create_directory_symlink("../outside", root / "up");
    }
    ChecksumListEntry expectingContent(const char* path) const {
        return entry(1, path, HashAlgorithm::sha256, digestOf("content", HashAlgorithm::sha256));
    }
};

TEST_P(LinkedTree, ListedPathsThroughLinksAreResolvedInFull) {
    struct Case {
        const char* listed;
        ListEntryState expected;
    };
    // A missing file behind an inner link is not present, whereas a file that does exist behind an
    // outward link is refused. On the backslash line no file has that literal name, so a match
    // shows that data/file.bin was read for it.
    const Case cases[] = {
        {"data/file.bin", ListEntryState::match()},
        {"alias/file.bin", ListEntryState::match()},
        {"chain/file.bin", ListEntryState::match()},
        {"file-link", ListEntryState::match()},
        {"data\\file.bin", ListEntryState::match()},  // read as a Windows path
        {"alias/missing.bin", ListEntryState::notPresent("No such file or directory"s)},
        {"out/file.bin", failedWith(ListedPathError::Code::outsideRoot)},
        {"out-file", failedWith(ListedPathError::Code::outsideRoot)},
        {"up/file.bin", failedWith(ListedPathError::Code::outsideRoot)},
    };
    for (const Case& testCase : cases) {
        const SingleVerdict verdict =
            verifyOne(expectingContent(testCase.listed), root, GetParam());
        EXPECT_EQ(verdict.state, testCase.expected) << testCase.listed;
        // A path that leads outside fails its own entry but must not end the run.
        EXPECT_FALSE(verdict.ended) << testCase.listed;
    }
}

TEST_P(LinkedTree, AFolderReplacedByALinkBetweenTwoRunsIsJudgedAsALink) {
    const auto replaceData = [&](const std::filesystem::path& target) {
        // remove() deletes a link or an empty folder and throws for a folder with content. It
        // works here because the real folder was already moved away by an earlier step and data is
        // a link.
        std::filesystem::remove(root / "data");
        std::filesystem::create_directory_symlink(target, root / "data");
    };
    struct Step {
        const char* change;
        std::function<void()> apply;
        ListEntryState expected;
    };
    // The steps build on one another: each starts from the tree the one before it left, so they
    // can't be reordered or run singly.
    const Step steps[] = {
        {"as made", [] {}, ListEntryState::match()},
        {"a link to the same folder, moved",
         [&] {
             std::filesystem::remove(root / "alias");
             std::filesystem::remove(root / "chain");
             std::filesystem::rename(root / "data", root / "moved");
             std::filesystem::create_directory_symlink("moved", root / "data");
         },
         ListEntryState::match()},
        {"a link to the outside", [&] { replaceData(folder / "outside"); },
         failedWith(ListedPathError::Code::outsideRoot)},
        {"a link inside again", [&] { replaceData("moved"); }, ListEntryState::match()},
        {"the folder back",
         [&] {
             std::filesystem::remove(root / "data");
             std::filesystem::rename(root / "moved", root / "data");
         },
         ListEntryState::match()},
    };
    for (const Step& step : steps) {
        step.apply();
        // Each step is a run of its own on the same listed path, so a verdict must come from what
        // the path is now and not from what an earlier run found there.
        const SingleVerdict verdict =
            verifyOne(expectingContent("data/file.bin"), root, GetParam());
        EXPECT_EQ(verdict.state, step.expected) << step.change;
        EXPECT_FALSE(verdict.ended) << step.change;
    }
}

// Changes to the path of a file, made after it was read and before it is judged: the file
// itself, or only a folder above it, is no longer where it was opened.
struct ManifestPathChangeAfterReading : ::testing::TestWithParam<std::size_t> {};

TEST_P(ManifestPathChangeAfterReading, IsDetected) {
    using Code = ListedPathError::Code;
    const std::string fileChanged =
        HashServiceError::message(HashServiceError::Code::fileChangedDuringRead);
    struct Case {
        const char* change;
        // A plain function pointer, so the changes capture nothing and work on the folder they are
        // given.
        void (*apply)(const std::filesystem::path& folder);
        std::optional<std::string> message;  // of the failed entry; nothing: it matches
        std::optional<Code> ended;
    };
    // The first case changes nothing and shows that the entry matches when left alone. In the
    // others the bytes were already read and have the right digest, so just the check of the path
    // can turn the match down. In the last one sub/file.txt is still the very same file at the
    // same path; the folder above it is what differs, and that ends the run.
    const Case cases[] = {
        {"nothing", [](const std::filesystem::path&) {}, std::nullopt, std::nullopt},
        {"the folder moved, a link to it in its place",
         [](const std::filesystem::path& folder) {
             std::filesystem::rename(folder / "root" / "sub", folder / "root" / "moved");
             std::filesystem::create_directory_symlink("moved", folder / "root" / "sub");
         },
         fileChanged, std::nullopt},
        {"the folder exchanged with a link to a copy outside",
         [](const std::filesystem::path& folder) {
             ::renameat2(AT_FDCWD, (folder / "root" / "sub").c_str(), AT_FDCWD,
                         (folder / "root" / "out").c_str(), RENAME_EXCHANGE);
         },
         fileChanged, std::nullopt},
        {"the file moved, a link to it in its place",
         [](const std::filesystem::path& folder) {
             std::filesystem::rename(folder / "root" / "sub" / "file.txt",
                                     folder / "root" / "sub" / "moved.txt");
             std::filesystem::create_symlink("moved.txt", folder / "root" / "sub" / "file.txt");
         },
         fileChanged, std::nullopt},
        {"the root replaced by a new folder that holds the file's folder",
         [](const std::filesystem::path& folder) {
             std::filesystem::rename(folder / "root", folder / "old root");
             std::filesystem::create_directory(folder / "root");
             std::filesystem::rename(folder / "old root" / "sub", folder / "root" / "sub");
         },
         ListedPathError::message(Code::rootChangedDuringVerification),
         Code::rootChangedDuringVerification},
    };
    for (const Case& testCase : cases) {
        // Each change rearranges the tree, so every case gets a new one.
        test::TemporaryDirectory folder;
        std::filesystem::create_directories(folder / "root" / "sub");
        std::filesystem::create_directory(folder / "copy");
        test::writeFile(folder / "root" / "sub" / "file.txt", "inside");
        // Has the same content as the listed file, so the digest could not tell the two apart
        // after the exchange.
        test::writeFile(folder / "copy" / "file.txt", "inside");
        std::filesystem::create_directory_symlink(folder / "copy", folder / "root" / "out");

        ListVerificationObserver observer;
        // The few bytes of the file come as one chunk, so the change is made once, after the data
        // was read and before the verdict.
        observer.chunkRead = [&](std::int64_t) { testCase.apply(folder.path()); };
        const SingleVerdict verdict = verifyOne(
            entry(1, "sub/file.txt", HashAlgorithm::md5, digestOf("inside", HashAlgorithm::md5)),
            folder / "root", GetParam(), observer);
        // A case without a message is one whose entry must match.
        const ListEntryState expected = testCase.message
                                            ? ListEntryState::failed(std::string(*testCase.message))
                                            : ListEntryState::match();
        EXPECT_EQ(verdict.state, expected) << testCase.change;
        EXPECT_EQ(verdict.ended, testCase.ended) << testCase.change;
    }
}

TEST_P(ListVerification, RootThatIsNotAFolderAndCancellation) {
    file("a", "a");
    file("b", "b");
    const std::vector<ChecksumListEntry> entries = {
        entry(1, "a", HashAlgorithm::md5, digestOf("a", HashAlgorithm::md5)),
        entry(2, "b", HashAlgorithm::md5, digestOf("b", HashAlgorithm::md5)),
    };
    // A regular file and a path that does not exist are refused alike, with the same code and
    // before a group is reported.
    for (const auto& badRoot : {root / "a", folder / "nowhere"}) {
        Recording recording;
        try {
            verify(entries, badRoot, recording.observer());
            ADD_FAILURE() << badRoot;
        } catch (const ListedPathError& error) {
            EXPECT_EQ(error.code(), ListedPathError::Code::invalidRoot);
        }
        EXPECT_TRUE(recording.groups.empty());
    }

    std::stop_source stop;
    Recording recording;
    recording.onResolved = [&](const std::filesystem::path& location) {
        // Asks for the stop when b has been resolved, so its group is under way but not yet
        // judged.
        if (location == root / "b") {
            stop.request_stop();
        }
    };
    EXPECT_THROW(verify(entries, root, recording.observer(), stop.get_token()), CancellationError);
    // The interrupted group is not reported; beside it, the first may not have had its turn.
    ASSERT_LE(recording.groups.size(), 1u);
    if (oneAtATime()) {
        ASSERT_EQ(recording.groups.size(), 1u);
    }
    // If a result was reported it must be that of a, as a full match: cancelling may leave results
    // out but must not alter one.
    if (!recording.groups.empty()) {
        EXPECT_EQ(recording.groups[0].matched, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(OneOrFourAtOnce, ListVerification, ::testing::Values(1, 4), jobsName);
// LinkedTree takes over the fixture of ListVerification but not its tests, so it needs its own
// instantiation. The TEST_F tests above take no parameter and run once.
INSTANTIATE_TEST_SUITE_P(OneOrFourAtOnce, LinkedTree, ::testing::Values(1, 4), jobsName);
INSTANTIATE_TEST_SUITE_P(OneOrFourAtOnce, ManifestPathChangeAfterReading, ::testing::Values(1, 4),
                         jobsName);

}  // namespace
}  // namespace orlinde
