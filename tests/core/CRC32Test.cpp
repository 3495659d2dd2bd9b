#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AgreementCases.h"
#include "PortableEngineSwitch.h"
#include "TestBytes.h"
#include "engines/DigestEngine.h"
#include "engines/EngineSelection.h"
#include "engines/crc32/CRC32.h"

namespace orlinde {

// Test output names the variant rather than dumping its bytes.
void PrintTo(CRC32Variant variant, std::ostream* out) {
    *out << variantName(variant);
}

namespace {

using test::asBytes;

struct KnownAnswer {
    std::string label;
    std::vector<std::uint8_t> input;
    std::string expected;  // as the oracles print it: most significant digit first
};

std::vector<std::uint8_t> textBytes(const std::string& text) {
    const ByteView bytes = asBytes(text);
    return {bytes.begin(), bytes.end()};
}

std::vector<KnownAnswer> knownAnswers() {
    std::vector<KnownAnswer> answers = {
        // The check value the CRC catalogues list for CRC-32/ISO-HDLC.
        {"123456789", textBytes("123456789"), "cbf43926"},
        {"empty", {}, "00000000"},
        {"fox", textBytes("The quick brown fox jumps over the lazy dog"), "414fa339"},
    };
    // patternBytes(length) as `rhash --crc32` and Python's zlib.crc32 both print it. 229 bytes
    // gives a value with leading zero digits, which a formatter must keep.
    const std::pair<std::size_t, const char*> patterns[] = {
        {1, "d202ef8d"},    {2, "36de2269"},     {3, "0854897f"},   {4, "8bb98613"},
        {31, "4d786d77"},   {229, "00bfe4d8"},   {251, "50b260d5"}, {252, "24eb7bb6"},
        {1000, "721746a6"}, {65537, "a9cc6e73"},
    };
    for (const auto& [length, expected] : patterns) {
        answers.push_back(
            {"pattern " + std::to_string(length), test::patternBytes(length), expected});
    }
    return answers;
}

// Each variant this build and processor can run; the others are reported as skipped.
class CRC32EveryVariant : public testing::TestWithParam<CRC32Variant> {
protected:
    void SetUp() override {
        if (!variantRuns(GetParam())) {
            GTEST_SKIP() << variantName(GetParam()) << " needs " << variantRequirement(GetParam())
                         << (acceleratedEnginesBuilt() ? ", which this processor lacks"
                                                       : "; this build has no accelerated engines");
        }
    }
};

TEST_P(CRC32EveryVariant, KnownAnswersHoweverTheInputIsCut) {
    for (const KnownAnswer& answer : knownAnswers()) {
        SCOPED_TRACE(answer.label);
        const auto expected =
            static_cast<std::uint32_t>(std::strtoul(answer.expected.c_str(), nullptr, 16));
        for (const test::SplitPlan& plan : test::splitPlans(answer.input.size())) {
            CRC32 crc(GetParam());
            test::feedInPieces(answer.input, plan, [&](ByteView piece) { crc.update(piece); });
            EXPECT_EQ(crc.value(), expected) << plan.name;
        }

        const auto engine = makeCRC32DigestEngine(GetParam());
        engine->update(answer.input);
        EXPECT_EQ(engine->finalizedHex(), answer.expected);
        EXPECT_EQ(engine->implementationName(), variantName(GetParam()));
    }
}

TEST_P(CRC32EveryVariant, AgreesWithThePortableEngineOnRandomInputs) {
    const test::AgreementCases agreement(0xC3C32u);
    for (const test::AgreementCase& c : agreement.cases()) {
        CRC32 reference;
        reference.update(c.input);

        CRC32 whole(GetParam());
        whole.update(c.input);
        CRC32 pieces(GetParam());
        test::feedInPieces(c.input, {"random", c.pieces}, [&](ByteView p) { pieces.update(p); });

        ASSERT_EQ(whole.value(), reference.value()) << c.describe() << ", whole";
        ASSERT_EQ(pieces.value(), reference.value()) << c.describe();
    }
}

// Each piece checksummed apart by an engine of its own and joined in order, as a large read in
// parts is; the last case moves a checksum past more than 2^22 bytes, so high bits of the length
// count.
TEST_P(CRC32EveryVariant, RangesChecksummedApartJoinToTheWholeChecksum) {
    const auto joinedEngine = [&](ByteView input, const std::vector<std::size_t>& pieces) {
        auto joined = makeCRC32DigestEngine(GetParam());
        std::size_t offset = 0;
        for (std::size_t length : pieces) {
            const std::unique_ptr<DigestEngine> range = joined->startRange();
            range->update(input.subspan(offset, length));
            joined->joinRange(*range, length);
            offset += length;
        }
        return joined->finalizedHex();
    };
    const auto wholeEngine = [&](ByteView input) {
        auto whole = makeCRC32DigestEngine(CRC32Variant::portable);
        whole->update(input);
        return whole->finalizedHex();
    };
    const test::AgreementCases agreement(0x701Bu);
    for (const test::AgreementCase& c : agreement.cases()) {
        ASSERT_EQ(joinedEngine(c.input, c.pieces), wholeEngine(c.input)) << c.describe();
    }
    std::vector<std::uint8_t> large((std::size_t{5} << 20) + 7);
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
    }
    EXPECT_EQ(joinedEngine(large, {3, large.size() - 3 - 4096, 4096}), wholeEngine(large));
    EXPECT_EQ(joinedEngine(large, {0, large.size(), 0}), wholeEngine(large));
}

INSTANTIATE_TEST_SUITE_P(Variants, CRC32EveryVariant,
                         testing::ValuesIn(allVariants<CRC32Variant>()),
                         [](const testing::TestParamInfo<CRC32Variant>& param) {
                             std::string name(variantName(param.param));
                             std::erase(name, '-');
                             return name;
                         });

// Comparisons and the ORLINDE_ENGINES=portable runs rely on getting the reference when it is
// forced, and on never getting the slow reference otherwise.
TEST(CRC32, DefaultEngineIsTheReferenceOnlyWhenForced) {
    const test::PortableEngineSwitch restore;
    setPortableEnginesForced(true);
    EXPECT_EQ(makeCRC32DigestEngine()->implementationName(), "portable");

    setPortableEnginesForced(false);
    const std::string_view chosen = makeCRC32DigestEngine()->implementationName();
    EXPECT_NE(chosen, "portable");
    if (variantRuns(CRC32Variant::pclmul)) {
        EXPECT_NE(chosen, "sliced") << "folding runs here";
    }
}

// POSIX cksum divides by the same polynomial unreflected, starts from zero and appends the
// length; /usr/bin/cksum prints 930766865 (0x377a6011) for "123456789". Both look plausible,
// so a mix-up would not be noticed otherwise.
TEST(CRC32, IsNotThePosixCksumCrc) {
    CRC32 crc;
    crc.update(asBytes("123456789"));
    EXPECT_NE(crc.value(), 930766865u);
    EXPECT_EQ(crc.value(), 0xCBF43926u);
}

TEST(CRC32, EmptyUpdateChangesNothing) {
    const std::string text = "123456789";
    CRC32 crc;
    crc.update({});
    EXPECT_EQ(crc.value(), 0u);

    crc.update(asBytes(text).first(4));
    const std::uint32_t partial = crc.value();
    crc.update({});
    EXPECT_EQ(crc.value(), partial);

    crc.update(asBytes(text).subspan(4));
    EXPECT_EQ(crc.value(), 0xCBF43926u);
}

}  // namespace
}  // namespace orlinde
