// The contract every engine keeps, whatever its implementation: checked for each algorithm of
// the catalog, and for an engine with variants for each variant this processor runs (forced
// as ORLINDE_ENGINES would), so a new engine or a faster variant is held to it automatically.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HashAlgorithm.h"
#include "TestBytes.h"
#include "engines/DigestEngine.h"
#include "engines/EngineSelection.h"

namespace orlinde {
namespace {

// An algorithm of the catalog, and the variant forced on its engine if it has variants.
struct EngineCase {
    // Both the catalog entry to build from and the first half of the test name.
    HashAlgorithm algorithm;
    // Unset for an algorithm whose engine has a single implementation; the fixture then forces
    // nothing and the variant index is not read.
    std::optional<VariantEngine> engine;
    // Index into engineVariants(*engine), so 0 is the portable variant.
    std::size_t variant = 0;

    // Test names may hold only letters, digits and underscores, so the hyphens go: SHA-224 forced
    // to its first variant becomes SHA224_portable.
    std::string name() const {
        std::string text(algorithm.rawValue());
        if (engine) {
            text += "_" + std::string(engineVariants(*engine)[variant].name);
        }
        std::erase(text, '-');
        return text;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EngineCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const EngineCase& c, std::ostream* out) {
    *out << c.name();
}

// An algorithm and a variant engine belong together when the engine's title equals the algorithm's
// raw value. A match gives one case for each variant that runs here, no match gives a single case
// with nothing forced.
std::vector<EngineCase> everyEngineThatRunsHere() {
    std::vector<EngineCase> cases;
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        std::optional<VariantEngine> variantEngine;
        for (VariantEngine engine : variantEngines) {
            if (variantEngineTitle(engine) == algorithm.rawValue()) {
                variantEngine = engine;
            }
        }
        if (!variantEngine) {
            cases.push_back({algorithm, std::nullopt});
            continue;
        }
        for (std::size_t variant = 0; variant < engineVariants(*variantEngine).size(); ++variant) {
            // Variants the processor lacks must stay out of the list, because forceVariant throws
            // for them and SetUp would fail.
            if (variantRuns(*variantEngine, variant)) {
                cases.push_back({algorithm, variantEngine, variant});
            }
        }
    }
    return cases;
}

// The forced variant is state shared by the whole process, so each test sets it, builds its
// engines under it and puts the earlier value back.
class DigestEngineContract : public ::testing::TestWithParam<EngineCase> {
protected:
    void SetUp() override {
        if (GetParam().engine) {
            // Read before forcing, or TearDown would restore this case's own variant and leave it
            // in force for later tests.
            saved_ = forcedVariant(*GetParam().engine);
            forceVariant(*GetParam().engine, GetParam().variant);
        }
    }
    void TearDown() override {
        if (GetParam().engine) {
            // An empty saved_ clears the force again.
            forceVariant(*GetParam().engine, saved_);
        }
    }

    // Besides making the engine, this checks that the forced variant is the one that came out;
    // otherwise a case could pass while exercising a different implementation.
    std::unique_ptr<DigestEngine> engine() const {
        auto made = GetParam().algorithm.makeEngine();
        if (GetParam().engine) {
            const std::string_view name = made->implementationName();
            // Only the part before a comma names the variant. Without a comma find returns npos
            // and substr keeps the whole name.
            EXPECT_EQ(name.substr(0, name.find(',')),
                      engineVariants(*GetParam().engine)[GetParam().variant].name);
        }
        return made;
    }

    // The reference value for the other tests: a new engine, a single update, one digest.
    std::string digestOf(ByteView bytes) const {
        auto fresh = engine();
        fresh->update(bytes);
        return fresh->finalizedHex();
    }

private:
    std::optional<std::size_t> saved_;
};

TEST_P(DigestEngineContract, DigestHasTheCatalogLength) {
    // An engine that has been given no bytes must still print its full width, leading zeros
    // included.
    EXPECT_EQ(static_cast<int>(digestOf({}).size()), GetParam().algorithm.hexLength());
    EXPECT_FALSE(engine()->implementationName().empty());
}

TEST_P(DigestEngineContract, AnySplitGivesTheDigestOfOneUpdate) {
    for (std::size_t size :
         {0u, 1u, 55u, 56u, 63u, 64u, 65u, 127u, 1023u, 1024u, 1025u, 3073u, 9000u, 65'537u}) {
        const auto data = test::patternBytes(size);
        const std::string expected = digestOf(data);
        for (const test::SplitPlan& plan : test::splitPlans(size)) {
            auto split = engine();
            test::feedInPieces(data, plan, [&](ByteView piece) { split->update(piece); });
            EXPECT_EQ(split->finalizedHex(), expected) << "size " << size << ", " << plan.name;
        }
    }
}

TEST_P(DigestEngineContract, FinalizingTwiceOrContinuingAfterwards) {
    const auto data = test::patternBytes(4099);
    auto running = engine();
    // 2000 is 31 blocks of 64 bytes and 16 bytes more, so the early digest has to pad a
    // part-filled block without altering it for the update that follows.
    running->update(ByteView(data).first(2000));
    const std::string early = running->finalizedHex();
    EXPECT_EQ(running->finalizedHex(), early);
    EXPECT_EQ(early, digestOf(ByteView(data).first(2000)));
    running->update(ByteView(data).subspan(2000));
    EXPECT_EQ(running->finalizedHex(), digestOf(data));
}

TEST_P(DigestEngineContract, FinishingGivesTheFinalizedDigest) {
    for (std::size_t size : {0u, 1u, 64u, 4096u, 9000u}) {
        const auto data = test::patternBytes(size);
        auto running = engine();
        running->update(data);
        EXPECT_EQ(running->finishedHex(), digestOf(data)) << "size " << size;
        // The second engine is read before it is finished, which shows that the reading leaves
        // nothing behind that finishing would pick up.
        auto readFirst = engine();
        readFirst->update(data);
        const std::string early = readFirst->finalizedHex();
        EXPECT_EQ(readFirst->finishedHex(), early) << "size " << size;
    }
}

// An empty piece is tried both before the first byte and after the last one.
TEST_P(DigestEngineContract, EmptyUpdatesChangeNothing) {
    const auto data = test::patternBytes(100);
    auto running = engine();
    running->update({});
    running->update(data);
    running->update(ByteView(data).first(0));
    EXPECT_EQ(running->finalizedHex(), digestOf(data));
}

TEST_P(DigestEngineContract, MisalignedInputGivesTheSameDigest) {
    const auto data = test::patternBytes(5000 + 8);
    const std::string expected = digestOf(ByteView(data).first(5000));
    // The same 5000 bytes are copied to start 1 to 7 bytes into a buffer, so an engine that loads
    // whole words cannot count on an aligned address.
    for (std::size_t offset = 1; offset < 8; ++offset) {
        std::vector<std::uint8_t> shifted(5000 + offset);
        std::copy(data.begin(), data.begin() + 5000, shifted.begin() + static_cast<long>(offset));
        EXPECT_EQ(digestOf(ByteView(shifted).subspan(offset)), expected) << "offset " << offset;
    }
}

// The cases are worked out on the machine that runs the tests, so the set of test names differs
// between processors. The names must be unique, which holds as long as no two variants of an
// engine differ only in hyphens.
INSTANTIATE_TEST_SUITE_P(EveryAlgorithm, DigestEngineContract,
                         ::testing::ValuesIn(everyEngineThatRunsHere()),
                         [](const ::testing::TestParamInfo<EngineCase>& param) {
                             return param.param.name();
                         });

}  // namespace
}  // namespace orlinde
