/*
 * Pins the catalog of hash algorithms: its order, names, digest lengths and presets, and the three
 * ways from text to an algorithm. Those ways differ in strictness: fromRawValue wants the exact
 * name, manifestName forgives ASCII case and hyphens, and detect judges a pasted digest by its
 * digits and length. Sets are compared as lists through listOf, so a wrong order fails as surely
 * as a wrong member.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HashAlgorithm.h"
#include "UTF8Encoding.h"

namespace orlinde {
namespace {

using Algorithms = std::vector<HashAlgorithm>;

// Copies the set in its own iteration order without sorting, which is what lets the tests below
// check that order.
Algorithms listOf(AlgorithmSet set) {
    return Algorithms(set.begin(), set.end());
}

TEST(HashAlgorithm, CatalogOrderNamesAndLengths) {
    struct Row {
        std::string name;
        int hexLength;
    };
    // Lengths count hex digits, two to a byte: the 28 bytes of SHA-224 make 56. SHA-256 and BLAKE3
    // share 64, which is why detecting a digest can give more than one algorithm.
    const std::vector<Row> expected = {{"MD5", 32},     {"SHA-1", 40},   {"SHA-224", 56},
                                       {"SHA-256", 64}, {"SHA-384", 96}, {"SHA-512", 128},
                                       {"BLAKE3", 64},  {"CRC-32", 8}};
    // Stops the test on a mismatch, since the loop indexes allCases() by the size of expected and
    // could run past the end of a shorter catalog.
    ASSERT_EQ(HashAlgorithm::allCases().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const HashAlgorithm algorithm = HashAlgorithm::allCases()[i];
        EXPECT_EQ(algorithm.rawValue(), expected[i].name);
        EXPECT_EQ(algorithm.hexLength(), expected[i].hexLength);
        // fromRawValue gives an optional, and an empty one is unequal to any algorithm, so a
        // failed lookup fails here without a separate check.
        EXPECT_EQ(HashAlgorithm::fromRawValue(expected[i].name), algorithm);
    }
}

TEST(HashAlgorithm, RawValueParsingIsExact) {
    // "SHA256" and "B3" are accepted by manifestName further down; here they show that the two
    // lookups must not be merged.
    for (const char* name : {"sha-256", "SHA256", "Md5", " MD5", "MD5 ", "", "B3"}) {
        EXPECT_EQ(HashAlgorithm::fromRawValue(name), std::nullopt) << name;
    }
    EXPECT_EQ(HashAlgorithm::manifestName("sha-256"), HashAlgorithm::sha256);
}

TEST(HashAlgorithm, PresetsListInDeclarationOrder) {
    EXPECT_EQ(listOf(HashAlgorithm::recommended()),
              (Algorithms{HashAlgorithm::sha256, HashAlgorithm::blake3}));
    EXPECT_EQ(listOf(HashAlgorithm::compatibility()),
              (Algorithms{HashAlgorithm::md5, HashAlgorithm::sha1, HashAlgorithm::sha256}));
    EXPECT_EQ(listOf(AlgorithmSet::all()),
              Algorithms(HashAlgorithm::allCases().begin(), HashAlgorithm::allCases().end()));
}

TEST(HashAlgorithm, AlgorithmSetIgnoresInsertionOrderAndDuplicates) {
    // Inserted in reverse catalog order and with CRC-32 twice, so neither the size of 2 nor the
    // MD5-first listing can come from the order of insertion.
    AlgorithmSet set{HashAlgorithm::crc32, HashAlgorithm::md5, HashAlgorithm::crc32};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(listOf(set), (Algorithms{HashAlgorithm::md5, HashAlgorithm::crc32}));
    set.erase(HashAlgorithm::md5);
    EXPECT_FALSE(set.contains(HashAlgorithm::md5));
    EXPECT_TRUE(set.contains(HashAlgorithm::crc32));
    set.erase(HashAlgorithm::crc32);
    EXPECT_TRUE(set.empty());
}

std::string hexOfLength(int length, char digit = 'a') {
    return std::string(static_cast<std::size_t>(length), digit);
}

// Joins pieces (GCC 12 misreads `literal + std::string` at -O3 as an overlapping copy).
std::string joined(std::initializer_list<std::string_view> pieces) {
    // The views may point at temporaries such as the results of substr or hexOfLength. Those last
    // until the end of the calling expression, so the text has to be copied here and the views not
    // kept.
    std::string text;
    for (std::string_view piece : pieces) {
        text.append(piece);
    }
    return text;
}

// Counts pieces, not bytes: a full-width digit takes three bytes in UTF-8, so 32 of them make 96
// bytes, which is the digest length of SHA-384. Detection that looked at the length alone would be
// caught by that case.
std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text.append(piece);
    }
    return text;
}

TEST(HashAlgorithm, DetectFromText) {
    const std::string hex64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // Splits the 64 digits into 20, 20 and 24 with white space between them and before the prefix,
    // so "0x" is at the start only once the white space is gone.
    const std::string spaced64 = joined(
        {" 0x", hex64.substr(0, 20), " ", hex64.substr(20, 20), "\n", hex64.substr(40), "\t"});
    std::string with_g = hexOfLength(32);
    with_g[7] = 'g';

    struct Case {
        std::string text;
        Algorithms expected;
    };
    // Lengths 63 and 65 sit on either side of a valid 64, to show that nothing is rounded or cut
    // to fit. With "0x0x" and eight digits, removing one prefix leaves "0x" in front, whose "x" is
    // not a hex digit, so the text is no CRC-32.
    const std::vector<Case> cases = {
        {"", {}},
        {" \n\t\r\n ", {}},
        {spaced64, {HashAlgorithm::sha256, HashAlgorithm::blake3}},
        {hexOfLength(32, 'F'), {HashAlgorithm::md5}},
        {with_g, {}},
        {hexOfLength(63), {}},
        {hexOfLength(65), {}},
        {joined({"0x0x", hexOfLength(8)}), {}},  // only one prefix is removed
        {joined({"0X", hexOfLength(8)}), {HashAlgorithm::crc32}},
        {hexOfLength(40), {HashAlgorithm::sha1}},
        {hexOfLength(56), {HashAlgorithm::sha224}},
        {hexOfLength(96), {HashAlgorithm::sha384}},
        {hexOfLength(128), {HashAlgorithm::sha512}},
        // Non-breaking and ideographic spaces are white space; full-width digits are not hex.
        {joined({"\u00a0", hexOfLength(16), "\u3000", hexOfLength(16), "\u2028"}),
         {HashAlgorithm::md5}},
        {repeated("\uff11", 32), {}},
        // A bad byte is neither white space nor a digit.
        {joined({hexOfLength(16), "\xA0", hexOfLength(16)}), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashAlgorithm::detect(c.text), c.expected) << withReplacementCharacters(c.text);
    }
}

TEST(HashAlgorithm, ManifestNames) {
    struct Case {
        std::string name;
        std::optional<HashAlgorithm> expected;
    };
    // Hyphens are ignored wherever they stand and however many there are, so "SHA--256" and "b-3"
    // both match, while a space or an underscore spoils the name. A lone "-" is left with nothing
    // and matches no algorithm, just like the empty name.
    const std::vector<Case> cases = {
        {"md5", HashAlgorithm::md5},
        {"SHA1", HashAlgorithm::sha1},
        {"sha-1", HashAlgorithm::sha1},
        {"SHA224", HashAlgorithm::sha224},
        {"sha-256", HashAlgorithm::sha256},
        {"Sha256", HashAlgorithm::sha256},
        {"SHA--256", HashAlgorithm::sha256},
        {"sha384", HashAlgorithm::sha384},
        {"SHA-512", HashAlgorithm::sha512},
        {"b3", HashAlgorithm::blake3},
        {"B3", HashAlgorithm::blake3},
        {"b-3", HashAlgorithm::blake3},
        {"blake-3", HashAlgorithm::blake3},
        {"BLAKE3", HashAlgorithm::blake3},
        {"crc-32", HashAlgorithm::crc32},
        {"CRC32", HashAlgorithm::crc32},
        {"SHA_256", std::nullopt},
        {"SHA2", std::nullopt},
        {"CRC", std::nullopt},
        {" SHA1", std::nullopt},
        {"SHA1 ", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"SHA-3", std::nullopt},
        // Case is ASCII alone: no other letter stands for an ASCII one, not even where Unicode
        // upper-cases it to one (long s to "S", dotless i to "I").
        {"\u017fha256", std::nullopt},
        {"\u017fHA-1", std::nullopt},
        {"\uff33\uff28\uff21\uff11", std::nullopt},  // full-width letters and digit
        {"sha\u2010256", std::nullopt},              // a Unicode hyphen is not "-"
        {"md5\xFF", std::nullopt},
        {"\xFF", std::nullopt},
        {"B\u00ad3", std::nullopt},  // nor is a soft hyphen
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashAlgorithm::manifestName(c.name), c.expected)
            << withReplacementCharacters(c.name);
    }
}

}  // namespace
}  // namespace orlinde
