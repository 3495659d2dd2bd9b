/*
 * Runs hashing, comparison and checksum-list verification over files whose reported size may not
 * match what they hold, and checks that the answers follow the bytes read. The tests write
 * ordinary temporary files first and then put a ScopedPseudoFile over them, which has to stay
 * alive while the service reads. Expected digests come from digestsOf, which feeds the same
 * content to a HashPipeline straight from memory. The FIFO tests share one table of operations: a
 * second thread either closes the writing end or requests a stop, so both ways out of a wait are
 * covered.
 */
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "HashPipeline.h"
#include "HashServiceError.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"
#include "checksumlist/ListVerification.h"
#include "hashing/HashService.h"
#include "io/PseudoFiles.h"

// Files whose size the kernel does not know, stood in for by ordinary temporary files (and a
// FIFO) that ScopedPseudoFile makes look like them.
namespace orlinde {
namespace {

using HashService::FileComparisonResult;
using namespace HashService::comparison;
using FileSystem = ScopedPseudoFile::FileSystem;

// Gives the expected digests without going through a file: the content passes through the pipeline
// in one update before finalize, so no reported size can influence them.
DigestMap digestsOf(const std::string& content, AlgorithmSet algorithms) {
    HashPipeline pipeline(algorithms);
    pipeline.update(test::asBytes(content));
    return pipeline.finalize();
}

std::string patternText(std::size_t size) {
    const auto bytes = test::patternBytes(size);
    return {bytes.begin(), bytes.end()};
}

// A reported size of 0 must not end the read early, and one of 4096 must neither cut off 10,000
// bytes nor count as a change when only 23 arrive.
TEST(PseudoFile, IsHashedToItsEndWhateverItsStatusSays) {
    struct Case {
        const char* name;
        std::string content;
        std::int64_t reportedSize;
        FileSystem fileSystem;
    };
    const std::vector<Case> cases = {
        {"procfs: says empty, holds bytes", "Name:\tcat\nState:\tR (running)\n", 0,
         FileSystem::pseudo},
        {"procfs: several reads long", patternText(50'000), 0, FileSystem::pseudo},
        {"procfs: empty", "", 0, FileSystem::pseudo},
        {"sysfs: shorter than its page", "always [madvise] never\n", 4096, FileSystem::pseudo},
        {"sysfs: longer than its page", patternText(10'000), 4096, FileSystem::pseudo},
        {"sysfs: empty", "", 4096, FileSystem::pseudo},
        {"says empty on an ordinary file system", patternText(3'000), 0, FileSystem::ordinary},
    };
    test::TemporaryDirectory folder;
    for (const Case& c : cases) {
        test::writeFile(folder / "file", c.content);
        // Placed after the write and dropped at the end of the loop body, so that the next case
        // rewrites an ordinary file.
        const ScopedPseudoFile pseudo(folder / "file", c.reportedSize, c.fileSystem);
        std::vector<double> progress;
        const auto result =
            HashService::hashFile(folder / "file", AlgorithmSet::all(),
                                  [&](double fraction) { progress.push_back(fraction); });
        EXPECT_EQ(result.hashes, digestsOf(c.content, AlgorithmSet::all())) << c.name;
        EXPECT_EQ(result.fileSize, static_cast<std::int64_t>(c.content.size())) << c.name;
        // Without a known total there is no fraction to report on the way: even the 50,000-byte
        // case gives a single call, with 1.0.
        EXPECT_EQ(progress, std::vector<double>{1.0}) << c.name;
    }
}

// Only what the kernel cannot size is read to its end: an ordinary file of a page, or one
// that was empty when it was opened, that grows while it is read has still changed.
TEST(PseudoFile, OrdinaryFilesThatGrowStillChanged) {
    test::TemporaryDirectory folder;
    const auto file = folder / "file";
    // 4096 is also what the sysfs cases report, but here it is the true size, so extra bytes must
    // be an error and not simply more input.
    for (std::size_t size : {4096u, 5000u}) {
        test::writeFile(file, patternText(size));
        // Appends through a separate stream, so that the file grows under the descriptor being
        // read. Closing the stream flushes the four bytes before this returns.
        const auto grow = [&](std::int64_t) {
            std::FILE* out = std::fopen(file.c_str(), "ab");
            std::fputs("more", out);
            std::fclose(out);
        };
        try {
            HashService::hashFile(file, {HashAlgorithm::sha256}, {}, {}, grow);
            ADD_FAILURE() << size << " bytes: a digest of a file that grew";
        } catch (const HashServiceError& error) {
            EXPECT_EQ(error.code(), HashServiceError::Code::fileChangedDuringRead) << size;
        }
    }
}

// Length takes precedence over content: a difference counts as ContentMismatch only when both
// sides turn out equally long. A pseudo file's length is known only at its end, so the comparison
// has to read on after the first differing byte.
TEST(PseudoFile, IsComparedByWhatItHolds) {
    struct Side {
        std::string content;
        // Empty means an ordinary file with its true size, whereas 0 means a pseudo file that
        // claims to be empty; {text, {}} and {text, 0} are therefore different sides.
        std::optional<std::int64_t> reportedSize;  // a pseudo file's
    };
    struct Case {
        const char* name;
        Side a, b;
        FileComparisonResult expected;
    };
    std::string differsLate = patternText(100'000);
    // Flipping the lowest bit gives a different byte whatever the pattern holds there. Offset
    // 70,000 lies past the first 65,536 bytes, the piece length used below, so the difference
    // comes after a whole piece that matches.
    differsLate[70'000] ^= 1;
    const std::string text = "Linux version 6.1.0 (gcc 12.2.0)\n";
    std::string textDiffers = text;
    // Index 6 is the 'v' of "version", after five letters and a space, hence ContentMismatch{6,
    // 33}: the offset, then the length both sides share.
    textDiffers[6] = 'V';
    // Sizes are expected in argument order, a before b, whichever side is the pseudo file. In
    // "differs and is longer" the sides part at byte 6 but hold 34 and 33 bytes, so the result is
    // DifferentSize{34, 33}.
    const std::vector<Case> cases = {
        {"with an ordinary copy", {text, 0}, {text, {}}, Identical{33}},
        {"ordinary first", {text, {}}, {text, 4096}, Identical{33}},
        {"a difference", {text, 0}, {textDiffers, {}}, ContentMismatch{6, 33}},
        {"the copy is a prefix", {text, 0}, {text.substr(0, 10), {}}, DifferentSize{33, 10}},
        {"the pseudo file is a prefix",
         {text.substr(0, 10), 4096},
         {text, {}},
         DifferentSize{10, 33}},
        {"differs and is longer", {text + "x", 0}, {textDiffers, {}}, DifferentSize{34, 33}},
        {"empty with an empty copy", {"", 0}, {"", {}}, Identical{0}},
        {"empty with a full copy", {"", 0}, {text, {}}, DifferentSize{0, 33}},
        {"copy ends at a piece's end",
         {patternText(65'536), 0},
         {patternText(65'536), {}},
         Identical{65'536}},
        {"one byte past a piece",
         {patternText(65'537), 0},
         {patternText(65'536), {}},
         DifferentSize{65'537, 65'536}},
        {"two pseudo files",
         {patternText(100'000), 0},
         {patternText(100'000), 4096},
         Identical{100'000}},
        {"two pseudo files, late difference",
         {patternText(100'000), 0},
         {differsLate, 0},
         ContentMismatch{70'000, 100'000}},
    };
    test::TemporaryDirectory folder;
    for (const Case& c : cases) {
        test::writeFile(folder / "a", c.a.content);
        test::writeFile(folder / "b", c.b.content);
        // Optionals allow a pseudo file on either side or on both. They must outlive the
        // comparison, and they end with the loop body, before the next case writes to the same
        // paths.
        std::optional<ScopedPseudoFile> pseudoA;
        std::optional<ScopedPseudoFile> pseudoB;
        if (c.a.reportedSize) {
            pseudoA.emplace(folder / "a", *c.a.reportedSize);
        }
        if (c.b.reportedSize) {
            pseudoB.emplace(folder / "b", *c.b.reportedSize);
        }
        std::vector<double> progress;
        const auto result = HashService::compareFiles(
            folder / "a", folder / "b", [&](double fraction) { progress.push_back(fraction); });
        EXPECT_EQ(result, c.expected) << c.name;
        // A mismatch ends without a progress call, while equal content and different lengths both
        // finish with a single 1.0.
        const bool mismatch = std::holds_alternative<ContentMismatch>(c.expected);
        EXPECT_EQ(progress, mismatch ? std::vector<double>{} : std::vector<double>{1.0}) << c.name;
    }
}

// Two paths to one file are bound to be equal, but the length in the answer still has to come from
// reading: the status alone would give 0 instead of 70,000.
TEST(PseudoFile, ReachedTwiceIsReadForItsLength) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "file", patternText(70'000));
    std::filesystem::create_symlink("file", folder / "link");
    const ScopedPseudoFile pseudo(folder / "file", 0);
    EXPECT_EQ(HashService::compareFiles(folder / "file", folder / "link", {}),
              FileComparisonResult(Identical{70'000}));
}

using namespace ChecksumListService;

// Builds a SHA-256 entry and leaves expectedSize at its default; an entry that needs a size gets
// it afterwards.
ChecksumListEntry listed(std::int64_t line, const char* path, std::string expected) {
    return {line, path, HashAlgorithm::sha256, std::move(expected)};
}

// A pseudo file listed twice, the second time through a link, is read twice: what it holds
// may change between two reads whatever its status says, so no digest of it is kept.
TEST(PseudoFile, IsVerifiedByWhatItHoldsAndNeverTakenFromTheCache) {
    test::TemporaryDirectory folder;
    const auto root = folder / "root";
    std::filesystem::create_directories(root / "sys");
    const std::string content = patternText(6'000);
    test::writeFile(root / "sys" / "status", content);
    // Makes alias/status a second path to sys/status. The different path text is what puts entry 4
    // in a group of its own.
    std::filesystem::create_directory_symlink("sys", root / "alias");
    const ScopedPseudoFile pseudo(root / "sys" / "status", 4096);
    const std::string digest =
        digestsOf(content, {HashAlgorithm::sha256}).at(HashAlgorithm::sha256);
    // A well-formed digest that cannot match 6,000 bytes of content, so entry 2 must fail while
    // its neighbours in the same group pass.
    const std::string empty = digestsOf("", {HashAlgorithm::sha256}).at(HashAlgorithm::sha256);

    // One job and four jobs must give the same groups in the same order.
    for (std::size_t jobs : {1u, 4u}) {
        std::vector<ChecksumListEntry> entries = {
            listed(1, "sys/status", digest),
            listed(2, "sys/status", empty),
            listed(3, "sys/status", digest),
            listed(4, "alias/status", digest),
        };
        entries[2].expectedSize = 6'000;  // what was read, not what the status says
        std::vector<ListGroupResult> groups;
        ListVerificationObserver observer;
        observer.groupFinished = [&](const ListGroupResult& result) { groups.push_back(result); };
        verifyEntries(entries, root, observer, {}, {jobs});

        // Entries 1 to 3 share a path and form one group, entry 4 the other. This is an assertion
        // because the indexing below needs both groups.
        ASSERT_EQ(groups.size(), 2u) << jobs;
        ASSERT_EQ(groups[0].verdicts.size(), 3u);
        EXPECT_EQ(groups[0].verdicts[0].state, ListEntryState::match()) << jobs;
        // The mismatch carries the digest computed from the file, not the listed one.
        EXPECT_EQ(groups[0].verdicts[1].state, ListEntryState::mismatch(digest)) << jobs;
        EXPECT_EQ(groups[0].verdicts[2].state, ListEntryState::match()) << jobs;
        EXPECT_EQ(groups[1].verdicts.at(0).state, ListEntryState::match()) << jobs;
        // The second group reaches a file already hashed for the first. Nothing cached and SHA-256
        // computed together show that it was read again.
        EXPECT_EQ(groups[1].cachedAlgorithms, AlgorithmSet{}) << jobs;
        EXPECT_EQ(groups[1].computedAlgorithms, AlgorithmSet{HashAlgorithm::sha256}) << jobs;
    }
}

// A FIFO stands in for a pipe-like pseudo file such as /proc/kmsg: opened without blocking, it
// gives "abc" and then nothing until its writer goes, when it ends.
class PipeLikeStandIn {
public:
    // The order matters: the FIFO has to exist before either end is opened, the reader has to come
    // before the writer, and the bytes have to be in the pipe before an operation starts.
    PipeLikeStandIn() {
        if (::mkfifo(fifo.c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo failed");
        }
        // A writer can open only while a reader is there; this one holds the pipe open.
        holder_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // Written before the operation opens it, so that its times stay as they are then.
        if (writer_ < 0 || ::write(writer_, "abc", 3) != 3) {
            throw std::runtime_error("cannot write to the FIFO");
        }
        test::writeFile(copy, std::string("abc"));
        // The optional delays this until the FIFO exists; from here on its reported size is 0.
        pseudo_.emplace(fifo, 0);
    }
    // The thread is joined first because its step may still be using this object, and because
    // destroying a joinable std::thread ends the program. The writer may already be closed by
    // then, which closeWriter allows for.
    ~PipeLikeStandIn() {
        if (later_.joinable()) {
            later_.join();
        }
        pseudo_.reset();
        closeWriter();
        ::close(holder_);
    }
    PipeLikeStandIn(const PipeLikeStandIn&) = delete;
    PipeLikeStandIn& operator=(const PipeLikeStandIn&) = delete;

    // Closing the only writing end is what a reader sees as the end of input, once it has taken
    // the bytes still in the pipe. Setting -1 makes a second call do nothing, so it cannot close a
    // number since reused for another file.
    void closeWriter() {
        if (writer_ >= 0) {
            ::close(writer_);
            writer_ = -1;
        }
    }
    // Does `step` a little later, while the operation waits for the FIFO.
    template <typename Step>
    void shortlyAfter(Step step) {
        // Use this once per object: assigning over a thread that is still joinable would end the
        // program. The step is copied into the thread, and mutable lets it change its own
        // captures.
        later_ = std::thread([step]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            step();
        });
    }

    // Declared before the two paths, which are built from it, and so destroyed after all the other
    // members.
    test::TemporaryDirectory folder;
    const std::filesystem::path fifo = folder / "fifo";
    const std::filesystem::path copy = folder / "copy";

private:
    // Nothing is read through this end, so the three bytes are left for the operation.
    int holder_ = -1;
    int writer_ = -1;
    std::optional<ScopedPseudoFile> pseudo_;
    std::thread later_;
};

// Each operation that reads the stand-in, and what it made of it.
struct Operation {
    const char* name;
    // Returns text so that three different result types can be checked against one kind of
    // expected value. A default-constructed token never asks for a stop.
    std::function<std::string(const PipeLikeStandIn&, const std::stop_token&)> run;
    std::string outcome;  // once the writer has gone
};

std::vector<Operation> operations() {
    const std::string md5 = digestsOf("abc", {HashAlgorithm::md5}).at(HashAlgorithm::md5);
    return {
        {"hash",
         [](const PipeLikeStandIn& file, const std::stop_token& stop) {
             const auto result = HashService::hashFile(file.fifo, {HashAlgorithm::md5}, {}, stop);
             return result.hashes.at(HashAlgorithm::md5) + " " + std::to_string(result.fileSize);
         },
         md5 + " 3"},
        {"compare",
         [](const PipeLikeStandIn& file, const std::stop_token& stop) {
             // The copy holds the same three bytes, but the comparison still has to wait on the
             // FIFO to learn whether more follow.
             const auto result = HashService::compareFiles(file.fifo, file.copy, {}, stop);
             return std::holds_alternative<Identical>(result)
                        ? "identical " + std::to_string(std::get<Identical>(result).bytes)
                        : std::string("different");
         },
         "identical 3"},
        {"verify",
         [md5](const PipeLikeStandIn& file, const std::stop_token& stop) {
             // Stays empty if no group finishes, which then fails the check against "match".
             std::string verdict;
             ListVerificationObserver observer;
             observer.groupFinished = [&](const ListGroupResult& result) {
                 verdict =
                     result.verdicts.at(0).state == ListEntryState::match() ? "match" : "no match";
             };
             // "fifo" is relative to the folder passed as the root. The digest is a captured copy,
             // since this runs after operations() has returned.
             verifyEntries({{1, "fifo", HashAlgorithm::md5, md5}}, file.folder.path(), observer,
                           stop, {1});
             return verdict;
         },
         "match"},
    };
}

TEST(PipeLikePseudoFile, IsWaitedOnUntilItEnds) {
    for (const Operation& operation : operations()) {
        // A new FIFO for each operation, because reading takes the bytes out of it.
        PipeLikeStandIn file;
        file.shortlyAfter([&file] { file.closeWriter(); });
        EXPECT_EQ(operation.run(file, {}), operation.outcome) << operation.name;
    }
}

TEST(PipeLikePseudoFile, WaitingEndsWhenCancelled) {
    for (const Operation& operation : operations()) {
        // The writer stays open until this object is destroyed, so the input does not end during
        // the operation and only the stop request can end the wait.
        PipeLikeStandIn file;
        std::stop_source stop;
        // The lambda's copy of the source shares its stop state with the token passed below.
        file.shortlyAfter([stop]() mutable { stop.request_stop(); });
        EXPECT_THROW(operation.run(file, stop.get_token()), CancellationError) << operation.name;
    }
}

}  // namespace
}  // namespace orlinde
