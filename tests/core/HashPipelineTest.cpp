/*
 * Checks that a pipeline, which feeds the same bytes to several digest engines, gives the same
 * digests however the work is divided. The serial schedule serves as the reference; the automatic
 * and parallel ones, and engines driven from separate threads, are compared with it over many
 * splits of the input. Known digests of short messages anchor the results, so that agreement alone
 * is not enough. Made-up engines then show how a failure in one engine reaches the caller. The
 * expected order of calls is updates first, then finalize, which allows more updates, or finish as
 * the last step.
 */
#include <atomic>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HashPipeline.h"
#include "HashServiceError.h"
#include "TestBytes.h"
#include "engines/DigestEngine.h"

namespace orlinde {
namespace {

// Published digests of the empty message.
const DigestMap emptyMessageDigests = {
    {HashAlgorithm::md5, "d41d8cd98f00b204e9800998ecf8427e"},
    {HashAlgorithm::sha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {HashAlgorithm::sha224, "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
    {HashAlgorithm::sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {HashAlgorithm::sha384,
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b"
     "95b"},
    {HashAlgorithm::sha512,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877ee"
     "c2f"
     "63b931bd47417a81a538327af927da3e"},
    {HashAlgorithm::blake3, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {HashAlgorithm::crc32, "00000000"},
};

using Schedule = HashPipeline::Schedule;

TEST(HashPipeline, EmptySetIsRefused) {
    // Caught by hand because the code and the wording are checked too, which EXPECT_THROW would
    // not allow.
    try {
        HashPipeline pipeline{AlgorithmSet{}};
        FAIL() << "an empty set was accepted";
    } catch (const HashServiceError& error) {
        EXPECT_EQ(error.code(), HashServiceError::Code::noAlgorithms);
        EXPECT_STREQ(error.what(), "Select at least one checksum algorithm.");
    }
    // The constructor that takes ready-made engines must refuse an empty collection as well.
    EXPECT_THROW(HashPipeline(HashPipeline::Engines{}, Schedule::parallel), HashServiceError);
}

// Finalizing without any update is a valid use, and equals hashing a message of no bytes.
TEST(HashPipeline, NoUpdateGivesTheEmptyMessageDigests) {
    EXPECT_EQ(HashPipeline(AlgorithmSet::all()).finalize(), emptyMessageDigests);
}

TEST(HashPipeline, HoldsExactlyTheSelectedAlgorithms) {
    HashPipeline pipeline(HashAlgorithm::recommended());
    pipeline.update(test::asBytes("abc"));
    const DigestMap digests = pipeline.finalize();
    // An extra or missing entry ends the test here, before the lookups below.
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests.at(HashAlgorithm::sha256),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digests.at(HashAlgorithm::blake3).size(), 64u);
}

// "123456789" is the customary check input for CRC-32. The expected text has the most significant
// digit first, which would fail if the bytes of the value were printed in little-endian memory
// order.
TEST(HashPipeline, CRC32IsPrintedAsANumber) {
    HashPipeline pipeline({HashAlgorithm::crc32});
    pipeline.update(test::asBytes("123456789"));
    EXPECT_EQ(pipeline.finalize().at(HashAlgorithm::crc32), "cbf43926");
}

TEST(HashPipeline, AnySplitGivesTheDigestsOfOneUpdate) {
    // An odd length just above 64 KiB, so the last piece does not end on a block edge.
    const auto data = test::patternBytes(70'001);
    HashPipeline whole(AlgorithmSet::all());
    whole.update(data);
    const DigestMap expected = whole.finalize();
    for (const test::SplitPlan& plan : test::splitPlans(data.size())) {
        HashPipeline pipeline(AlgorithmSet::all());
        test::feedInPieces(data, plan, [&](ByteView piece) { pipeline.update(piece); });
        EXPECT_EQ(pipeline.finalize(), expected) << plan.name;
    }
    // finish is tested on a pipeline of its own, as the final call on it.
    HashPipeline finished(AlgorithmSet::all());
    finished.update(data);
    EXPECT_EQ(finished.finish(), expected);
}

TEST(HashPipeline, FinalizingDoesNotDisturbTheStream) {
    const auto data = test::patternBytes(5000);
    HashPipeline reference(AlgorithmSet::all());
    reference.update(data);

    HashPipeline pipeline(AlgorithmSet::all());
    // 1234 bytes end inside a 64-byte block (19 blocks and 18 bytes), so finalizing has to work on
    // a copy of the pending state for the later update to continue correctly.
    pipeline.update(ByteView(data).first(1234));
    const DigestMap early = pipeline.finalize();
    EXPECT_EQ(pipeline.finalize(), early);
    pipeline.update(ByteView(data).subspan(1234));
    EXPECT_EQ(pipeline.finalize(), reference.finalize());
}

// The reference for the tests below: the engines take the data one after another, in a single
// piece, so no sharing between threads is involved.
DigestMap serialDigests(AlgorithmSet algorithms, ByteView data) {
    HashPipeline serial(algorithms, Schedule::serial);
    serial.update(data);
    return serial.finalize();
}

// Sets with one engine, with engines of very different speeds, and seeded random ones.
std::vector<AlgorithmSet> algorithmSets() {
    std::vector<AlgorithmSet> sets = {
        {HashAlgorithm::crc32},
        HashAlgorithm::recommended(),
        HashAlgorithm::compatibility(),
        {HashAlgorithm::sha224, HashAlgorithm::crc32},
        AlgorithmSet::all(),
    };
    // The fixed seed gives the same sets on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(8);
    // One bit for each of the eight algorithms. 0 is left out because a pipeline refuses an empty
    // set, and 255 because the full set is already in the list.
    std::uniform_int_distribution<unsigned> bits(1, 254);
    for (int i = 0; i < 3; ++i) {
        AlgorithmSet set;
        const unsigned chosen = bits(random);
        for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
            // The shift binds tighter than the mask: with chosen at 5, the algorithms whose values
            // are 0 and 2 are inserted.
            if ((chosen >> HashAlgorithm::Value(algorithm) & 1u) != 0) {
                set.insert(algorithm);
            }
        }
        sets.push_back(set);
    }
    return sets;
}

std::string describe(AlgorithmSet algorithms) {
    std::string names;
    for (HashAlgorithm algorithm : algorithms) {
        // The trailing blank separates the last algorithm from the plan name that follows in
        // failure messages.
        names += std::string(algorithm.rawValue()) + " ";
    }
    return names;
}

TEST(HashPipeline, SharedPiecesGiveTheSerialDigestsForSmallPieces) {
    // Small pieces, shared anyway: every one of them is a separate parallel update.
    const auto data = test::patternBytes(5'003);
    for (AlgorithmSet algorithms : algorithmSets()) {
        const DigestMap expected = serialDigests(algorithms, data);
        for (const test::SplitPlan& plan : test::splitPlans(data.size())) {
            // The parallel schedule is requested outright, since the automatic one would be free
            // to keep such short pieces on one thread.
            HashPipeline pipeline(algorithms, Schedule::parallel);
            test::feedInPieces(data, plan, [&](ByteView piece) { pipeline.update(piece); });
            EXPECT_EQ(pipeline.finalize(), expected) << describe(algorithms) << plan.name;
        }
    }
}

TEST(HashPipeline, SharedPiecesGiveTheSerialDigestsAroundTheThreshold) {
    const auto data = test::patternBytes(1024 * 1024 + 17);
    for (AlgorithmSet algorithms : algorithmSets()) {
        // Capped at 1 MiB so that a piece of threshold size still fits into the data, even if the
        // real threshold for a set is larger.
        const std::size_t threshold =
            std::min<std::size_t>(HashPipeline::sharingThreshold(algorithms.size()), 1024 * 1024);
        // Pieces one byte below, exactly at and one byte above the threshold take both sides of
        // the decision within one stream. The mixed plan adds an empty piece and a tiny one
        // between large ones, so shared and unshared updates follow each other.
        std::vector<test::SplitPlan> plans = {
            {"whole", {data.size()}},
            {"below", test::repeatingPieces(data.size(), {threshold - 1})},
            {"at and above", test::repeatingPieces(data.size(), {threshold, threshold + 1, 1})},
            {"mixed", test::repeatingPieces(data.size(), {2 * threshold, 0, 7, 3 * threshold + 5})},
        };
        std::mt19937 random(3);
        std::uniform_int_distribution<std::size_t> length(0, 4 * threshold);
        std::vector<std::size_t> pieces;
        for (std::size_t done = 0; done < data.size();) {
            // Cut to what is left, so the pieces add up to the size of the data exactly. A length
            // of 0 is allowed and simply adds an empty update.
            pieces.push_back(std::min(length(random), data.size() - done));
            done += pieces.back();
        }
        plans.push_back({"random", pieces});

        const DigestMap expected = serialDigests(algorithms, data);
        // Both schedules must match the serial result: where the threshold lies may change the
        // speed, but not a digest.
        for (Schedule schedule : {Schedule::automatic, Schedule::parallel}) {
            for (const test::SplitPlan& plan : plans) {
                HashPipeline pipeline(algorithms, schedule);
                test::feedInPieces(data, plan, [&](ByteView piece) { pipeline.update(piece); });
                EXPECT_EQ(pipeline.finalize(), expected) << describe(algorithms) << plan.name;
            }
        }
    }
}

// Each engine on a thread of its own, as a large file is hashed: an engine that spreads its
// updates over helper threads then keeps to fewer of them, with the same digests.
TEST(HashPipeline, EnginesSideBySideGiveTheSerialDigests) {
    const auto data = test::patternBytes(5 * 1024 * 1024 + 17);
    // Computed once and only read afterwards, so the threads can share the list.
    const std::vector<std::size_t> pieces =
        test::repeatingPieces(data.size(), {2 * 1024 * 1024 + 3, 1024 * 1024, 7});
    for (AlgorithmSet algorithms : algorithmSets()) {
        HashPipeline pipeline(algorithms);
        // Announced before any thread starts, so that the engines know about it from their first
        // update.
        pipeline.shareProcessorsSideBySide();
        std::vector<std::thread> threads;
        for (std::size_t engine = 0; engine < pipeline.engineCount(); ++engine) {
            // The index is captured by value, because the loop changes it while earlier threads
            // are running. The captured references stay valid since the threads are joined before
            // the loop body ends. Each thread updates one engine, so no two threads touch the same
            // one.
            threads.emplace_back([&, engine] {
                test::feedInPieces(data, {"side by side", pieces},
                                   [&](ByteView piece) { pipeline.updateEngine(engine, piece); });
            });
        }
        // finish reads the state of the engines, so it has to wait until the last update is done;
        // joining also makes the writes of those threads visible here.
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(pipeline.finish(), serialDigests(algorithms, data)) << describe(algorithms);
    }
}

// Throws on any update, even an empty one, with a type other than HashServiceError, so the test
// can tell that the original exception arrives.
class FailingEngine final : public DigestEngine {
public:
    void update(ByteView) override { throw std::runtime_error("engine failed"); }
    std::string finalizedHex() const override { return {}; }
    std::string_view implementationName() const override { return "failing"; }
};

// Counts the bytes it has finished with, from whichever thread runs it.
class CountingEngine final : public DigestEngine {
public:
    // Keeps a reference only, so the counter must outlive the engine and any pipeline that owns
    // it.
    explicit CountingEngine(std::atomic<std::size_t>& finished) : finished_(finished) {}
    // Several engines add to one counter, possibly at the same moment, hence the atomic addition.
    void update(ByteView bytes) override { finished_.fetch_add(bytes.size()); }
    std::string finalizedHex() const override { return {}; }
    std::string_view implementationName() const override { return "counting"; }

private:
    std::atomic<std::size_t>& finished_;
};

TEST(HashPipeline, AnEngineFailureReachesTheCallerAfterTheOthersFinish) {
    // Exactly the threshold for three engines, the size at which the automatic schedule is
    // expected to share a piece.
    const auto data = test::patternBytes(HashPipeline::sharingThreshold(3));
    for (Schedule schedule : {Schedule::automatic, Schedule::parallel, Schedule::serial}) {
        // New for each schedule, so counts do not carry over, and declared before the pipeline so
        // that it is destroyed after the engines that refer to it.
        std::atomic<std::size_t> finished{0};
        HashPipeline::Engines engines;
        engines[HashAlgorithm::md5] = std::make_unique<CountingEngine>(finished);
        engines[HashAlgorithm::sha256] = std::make_unique<FailingEngine>();
        engines[HashAlgorithm::crc32] = std::make_unique<CountingEngine>(finished);
        HashPipeline pipeline(std::move(engines), schedule);

        // An exception that left a thread's function would end the program, so a shared update has
        // to catch it there and throw it again on the calling thread.
        EXPECT_THROW(pipeline.update(data), std::runtime_error);
        if (schedule != Schedule::serial) {
            // A serial pass stops at the failing engine; a shared piece lets the others finish
            // before the failure is handed on.
            EXPECT_EQ(finished.load(), 2 * data.size());
        }
    }
}

}  // namespace
}  // namespace orlinde
