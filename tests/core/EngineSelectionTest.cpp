// How every engine with variants is chosen, forced and refused: the same rules for all.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "HashAlgorithm.h"
#include "PortableEngineSwitch.h"
#include "engines/DigestEngine.h"
#include "engines/EngineSelection.h"
#include "engines/blake3/BLAKE3Hasher.h"
#include "engines/crc32/CRC32.h"
#include "engines/sha224/SHA224.h"

namespace orlinde {
namespace {

using engine_selection_detail::parseEngineSetting;

// Puts back what a test forced.
class ForcedVariantsRestorer {
public:
    // Records the state before the test touches it, so an instance has to be created ahead of the
    // first forceVariant.
    ForcedVariantsRestorer() {
        for (VariantEngine engine : variantEngines) {
            saved_[static_cast<std::size_t>(engine)] = forcedVariant(engine);
        }
    }
    // Running in a destructor, this also happens when an assertion leaves the test early or an
    // exception passes through.
    ~ForcedVariantsRestorer() {
        for (VariantEngine engine : variantEngines) {
            forceVariant(engine, saved_[static_cast<std::size_t>(engine)]);
        }
    }

private:
    // Indexed by enumerator value with one slot for each listed engine, so the values of
    // VariantEngine must run from 0 without gaps.
    std::optional<std::size_t> saved_[std::size(variantEngines)];
    // Members are destroyed after the destructor body, so the forced variants are back in place
    // before this one goes.
    test::PortableEngineSwitch portable_;
};

// The engine the catalog makes for the algorithm a variant engine implements.
std::unique_ptr<DigestEngine> catalogEngine(VariantEngine engine) {
    // The title doubles as the raw value in the catalog; that equality is the only link between
    // the two lists.
    const std::optional<HashAlgorithm> algorithm =
        HashAlgorithm::fromRawValue(variantEngineTitle(engine));
    EXPECT_TRUE(algorithm.has_value()) << variantEngineTitle(engine);
    return algorithm->makeEngine();
}

// The variant part of an implementation name: BLAKE3 adds its threads after a comma.
std::string_view variantPart(std::string_view implementation) {
    // "portable" has no comma, so find returns npos and the whole name is kept.
    return implementation.substr(0, implementation.find(','));
}

// Index 0 is relied on elsewhere as the portable variant, the one that must run on any processor.
TEST(EngineSelection, EveryEngineListsThePortableReferenceFirstAndRunsIt) {
    for (VariantEngine engine : variantEngines) {
        SCOPED_TRACE(variantEngineTitle(engine));
        ASSERT_FALSE(engineVariants(engine).empty());
        EXPECT_EQ(engineVariants(engine).front().name, "portable");
        EXPECT_TRUE(variantRuns(engine, 0));
        // An index one past the end gets a plain no, so callers may ask without checking the range
        // first.
        EXPECT_FALSE(variantRuns(engine, engineVariants(engine).size()));
    }
}

// Walks the order of precedence for each engine: a forced variant, then the portable switch, then
// the automatic choice.
TEST(EngineSelection, AForcedVariantIsWhatEveryNewEngineRuns) {
    const ForcedVariantsRestorer restore;
    for (VariantEngine engine : variantEngines) {
        for (std::size_t variant = 0; variant < engineVariants(engine).size(); ++variant) {
            if (!variantRuns(engine, variant)) {
                continue;
            }
            const std::string_view name = engineVariants(engine)[variant].name;
            SCOPED_TRACE(std::string(variantEngineTitle(engine)) + " " + std::string(name));
            forceVariant(engine, variant);
            // The selection and the name of an engine really made are checked apart, since the
            // catalog could ignore the selection.
            EXPECT_EQ(selectedVariant(engine), variant);
            EXPECT_EQ(variantPart(catalogEngine(engine)->implementationName()), name);
            // A forced variant outranks the portable switch.
            setPortableEnginesForced(true);
            EXPECT_EQ(variantPart(catalogEngine(engine)->implementationName()), name);
            // Turned off before the next variant, whose first checks are meant to run without the
            // switch.
            setPortableEnginesForced(false);
        }
        // The force has to be cleared first, because it would outrank the switch tested next.
        forceVariant(engine, std::nullopt);
        setPortableEnginesForced(true);
        // The full name is compared here, so a portable BLAKE3 engine must not add a thread part.
        EXPECT_EQ(catalogEngine(engine)->implementationName(), "portable");
        setPortableEnginesForced(false);
        // Left to itself, the fastest variant that runs here.
        std::size_t fastest = 0;
        for (std::size_t variant = 0; variant < engineVariants(engine).size(); ++variant) {
            // Variants are listed from slowest to fastest, so the last one that runs wins. A gap
            // does not end the search: if 0, 1 and 3 run but 2 does not, the result is 3.
            fastest = variantRuns(engine, variant) ? variant : fastest;
        }
        EXPECT_EQ(selectedVariant(engine), fastest) << variantEngineTitle(engine);
    }
}

// Whoever asks for a variant this processor lacks gets the same refusal.
TEST(EngineSelection, AVariantThisProcessorLacksIsRefusedAlike) {
    const ForcedVariantsRestorer restore;
    bool anyRefused = false;
    for (VariantEngine engine : variantEngines) {
        for (std::size_t variant = 0; variant < engineVariants(engine).size(); ++variant) {
            if (variantRuns(engine, variant)) {
                continue;
            }
            anyRefused = true;
            const std::string message = "This processor cannot run the " +
                                        std::string(engineVariants(engine)[variant].name) +
                                        " variant of " + std::string(variantEngineTitle(engine)) +
                                        ".";
            // Takes any callable and fails in two ways: nothing was thrown, or the text differs.
            // An exception of another type passes through and fails the test, and the second
            // argument tells which entry point was at fault.
            const auto expectRefused = [&](auto make, std::string_view how) {
                try {
                    make();
                    ADD_FAILURE() << how << " made " << message;
                } catch (const std::invalid_argument& error) {
                    EXPECT_EQ(error.what(), message) << how;
                }
            };
            expectRefused([&] { requireVariantRuns(engine, variant); }, "requireVariantRuns");
            expectRefused([&] { forceVariant(engine, variant); }, "forceVariant");
            // The refusal must come before anything is stored, or later engines would be built
            // with a variant that cannot run.
            EXPECT_EQ(forcedVariant(engine), std::nullopt) << "a refused force stays unset";
            // These constructors and factories are handed a variant directly, so they need the
            // check as well. The casts require each variant enumeration to follow the order of
            // engineVariants.
            switch (engine) {
                case VariantEngine::blake3:
                    expectRefused(
                        [&] { makeBLAKE3DigestEngine(static_cast<BLAKE3Variant>(variant), true); },
                        "makeBLAKE3DigestEngine");
                    break;
                case VariantEngine::crc32:
                    expectRefused([&] { CRC32 crc(static_cast<CRC32Variant>(variant)); }, "CRC32");
                    expectRefused(
                        [&] { makeCRC32DigestEngine(static_cast<CRC32Variant>(variant)); },
                        "makeCRC32DigestEngine");
                    break;
                case VariantEngine::sha224:
                    expectRefused([&] { SHA224 sha(static_cast<SHA224Variant>(variant)); },
                                  "SHA224");
                    expectRefused(
                        [&] { makeSHA224DigestEngine(static_cast<SHA224Variant>(variant)); },
                        "makeSHA224DigestEngine");
                    break;
            }
        }
    }
    if (!anyRefused) {
        // Reported as skipped, because a pass would suggest that refusals had been checked.
        GTEST_SKIP() << "this processor runs every variant";
    }
}

// The parser is given the text itself, so the test neither changes the environment nor the
// variants in force.
TEST(EngineSelection, ReadsTheEnvironmentSetting) {
    struct Case {
        std::string_view text;
        bool portable;
        // Expected variant indexes; empty means the setting does not mention the engine, which
        // differs from 0, an explicit choice of portable.
        std::optional<std::size_t> blake3, crc32, sha224;
        std::string_view problem;
    };
    // Entries are separated by commas and may mix both forms. When an engine is named twice the
    // later entry wins, so sha-ni followed by portable gives 0. In the rows with a problem nothing
    // is set and the message quotes the entry.
    const Case cases[] = {
        {"", false, {}, {}, {}, ""},
        {"portable", true, {}, {}, {}, ""},
        {"sha224=avx2", false, {}, {}, 1, ""},
        {"portable,crc32=sliced,blake3=avx512", true, 3, 1, {}, ""},
        {"sha224=sha-ni,sha224=portable", false, {}, {}, 0, ""},
        {"sha224=avx3", false, {}, {}, {}, "ORLINDE_ENGINES: SHA-224 has no variant 'avx3'."},
        {"md5=portable",
         false,
         {},
         {},
         {},
         "ORLINDE_ENGINES: 'md5=portable' is neither 'portable' nor ENGINE=VARIANT with ENGINE "
         "one of blake3, crc32, sha224."},
        {"fast",
         false,
         {},
         {},
         {},
         "ORLINDE_ENGINES: 'fast' is neither 'portable' nor ENGINE=VARIANT with ENGINE one of "
         "blake3, crc32, sha224."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto setting = parseEngineSetting(c.text);
        EXPECT_EQ(setting.portable, c.portable);
        // Slots are found by enumerator value, as in ForcedVariantsRestorer.
        EXPECT_EQ(setting.variants[static_cast<std::size_t>(VariantEngine::blake3)], c.blake3);
        EXPECT_EQ(setting.variants[static_cast<std::size_t>(VariantEngine::crc32)], c.crc32);
        EXPECT_EQ(setting.variants[static_cast<std::size_t>(VariantEngine::sha224)], c.sha224);
        EXPECT_EQ(setting.problem, c.problem);
    }
}

}  // namespace
}  // namespace orlinde
