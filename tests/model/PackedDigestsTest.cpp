/*
 * Checks packed digests against a plain DigestMap: what goes in through fromHex() must come out
 * the same through toHexMap(), iteration, hexText() and a copy, and malformed text must be
 * refused. The digests are made up by sampleHex(), so no hashing takes part.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "HashAlgorithm.h"
#include "PackedDigests.h"

namespace orlinde {
namespace {

// A digest of the algorithm's length whose bytes differ per algorithm and per position, so
// that bytes read from a neighbour's place show.
std::string sampleHex(HashAlgorithm algorithm) {
    std::string hex;
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < algorithm.hexLength(); ++i) {
        // Since 7 and 16 share no factor, any 16 digits in a row are all different. An algorithm
        // with value 1 starts with 3, a, 1: (0 + 3), (7 + 3) and (14 + 3) % 16.
        hex += digits[(i * 7 + static_cast<int>(HashAlgorithm::Value(algorithm)) * 3) % 16];
    }
    return hex;
}

TEST(PackedDigests, GiveBackEveryHexDigestOfAnySetInCatalogOrder) {
    using A = HashAlgorithm;
    const std::vector<AlgorithmSet> sets = {
        {},
        {A::crc32},
        {A::sha256, A::blake3},
        {A::md5, A::sha1, A::sha256},
        {A::sha512, A::crc32},
        AlgorithmSet::all(),
    };
    for (const AlgorithmSet& set : sets) {
        DigestMap hashes;
        for (HashAlgorithm algorithm : set) {
            hashes.emplace(algorithm, sampleHex(algorithm));
        }
        const PackedDigests packed = PackedDigests::fromHex(hashes);
        EXPECT_EQ(packed.algorithms(), set);
        EXPECT_EQ(packed.size(), hashes.size());
        EXPECT_EQ(packed.toHexMap(), hashes);
        DigestMap iterated;
        for (const auto& [algorithm, hex] : packed) {
            // The strict comparison rules out duplicates as well as a wrong order; the first entry
            // has no predecessor to compare with.
            EXPECT_TRUE(iterated.empty() || iterated.rbegin()->first < algorithm);
            iterated.emplace(algorithm, hex);
        }
        EXPECT_EQ(iterated, hashes);
        for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
            if (set.contains(algorithm)) {
                EXPECT_EQ(packed.hexText(algorithm), QString::fromStdString(hashes.at(algorithm)));
            } else {
                // An absent algorithm must throw, not return the bytes of a digest stored beside
                // it.
                EXPECT_THROW((void)packed.at(algorithm), std::out_of_range);
            }
        }
        const PackedDigests copy = packed;
        EXPECT_EQ(copy, packed);
    }
}

TEST(PackedDigests, RefuseTextThatIsNotADigestOfItsAlgorithm) {
    // In turn: one digit short, upper case, and the right length (62 + 2 = 64) with a single
    // character that is no hex digit.
    for (const std::string& hex :
         {std::string(63, 'a'), std::string(64, 'A'), std::string(62, 'a') + "g0"}) {
        EXPECT_THROW(PackedDigests::fromHex({{HashAlgorithm::sha256, hex}}), std::invalid_argument)
            << hex;
    }
}

}  // namespace
}  // namespace orlinde
