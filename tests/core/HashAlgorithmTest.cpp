/*
 * Fixes the catalog of algorithms and the ways text is turned into one of its entries. Raw values
 * must match exactly, manifest names are read leniently, and detection goes by the number of hex
 * digits, which can fit more than one algorithm. Sets of algorithms list their members in catalog
 * order, however they were filled. Changing a name, a length or the order therefore shows up here
 * first.
 */
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "HashAlgorithm.h"

namespace orlinde {
namespace {

using Algorithms = std::vector<HashAlgorithm>;

// A vector makes the order of iteration part of the comparison and lets GoogleTest print the
// members.
Algorithms listOf(AlgorithmSet set) {
    return Algorithms(set.begin(), set.end());
}

TEST(HashAlgorithm, CatalogOrderNamesAndLengths) {
    struct Row {
        std::string name;
        int hexLength;
    };
    const std::vector<Row> expected = {{"MD5", 32},     {"SHA-1", 40},   {"SHA-224", 56},
                                       {"SHA-256", 64}, {"SHA-384", 96}, {"SHA-512", 128},
                                       {"BLAKE3", 64},  {"CRC-32", 8}};
    // Stops the test on a mismatch, since the loop below indexes the catalog by the size of the
    // expected list.
    ASSERT_EQ(HashAlgorithm::allCases().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const HashAlgorithm algorithm = HashAlgorithm::allCases()[i];
        EXPECT_EQ(algorithm.rawValue(), expected[i].name);
        EXPECT_EQ(algorithm.hexLength(), expected[i].hexLength);
        // Each raw value must lead back to the algorithm it came from.
        EXPECT_EQ(HashAlgorithm::fromRawValue(expected[i].name), algorithm);
    }
}

// No case folding, trimming or aliases here: "sha-256" is refused as a raw value, yet the lenient
// manifestName accepts the same text.
TEST(HashAlgorithm, RawValueParsingIsExact) {
    for (const char* name : {"sha-256", "SHA256", "Md5", " MD5", "MD5 ", "", "B3"}) {
        EXPECT_EQ(HashAlgorithm::fromRawValue(name), std::nullopt) << name;
    }
    EXPECT_EQ(HashAlgorithm::manifestName(u"sha-256"), HashAlgorithm::sha256);
}

TEST(HashAlgorithm, PresetsListInDeclarationOrder) {
    EXPECT_EQ(listOf(HashAlgorithm::recommended()),
              (Algorithms{HashAlgorithm::sha256, HashAlgorithm::blake3}));
    EXPECT_EQ(listOf(HashAlgorithm::compatibility()),
              (Algorithms{HashAlgorithm::md5, HashAlgorithm::sha1, HashAlgorithm::sha256}));
    // The full set and the catalog must agree in both members and order.
    EXPECT_EQ(listOf(AlgorithmSet::all()),
              Algorithms(HashAlgorithm::allCases().begin(), HashAlgorithm::allCases().end()));
}

TEST(HashAlgorithm, AlgorithmSetIgnoresInsertionOrderAndDuplicates) {
    // Three insertions leave two members, and md5 is listed first although crc32 went in before
    // it.
    AlgorithmSet set{HashAlgorithm::crc32, HashAlgorithm::md5, HashAlgorithm::crc32};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(listOf(set), (Algorithms{HashAlgorithm::md5, HashAlgorithm::crc32}));
    // Erasing one member must leave the other, and erasing the last must leave a set that reports
    // itself empty.
    set.erase(HashAlgorithm::md5);
    EXPECT_FALSE(set.contains(HashAlgorithm::md5));
    EXPECT_TRUE(set.contains(HashAlgorithm::crc32));
    set.erase(HashAlgorithm::crc32);
    EXPECT_TRUE(set.empty());
}

std::u16string hexOfLength(int length, char16_t digit = u'a') {
    return std::u16string(static_cast<std::size_t>(length), digit);
}

// Joins pieces (GCC 12 misreads `literal + std::u16string` at -O3 as an overlapping copy).
std::u16string joined(std::initializer_list<std::u16string_view> pieces) {
    // Appending to one string avoids operator+ altogether; the order of the pieces is the order of
    // the text.
    std::u16string text;
    for (std::u16string_view piece : pieces) {
        text.append(piece);
    }
    return text;
}

TEST(HashAlgorithm, DetectFromText) {
    const std::u16string hex64 =
        u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // 20, 20 and 24 digits add up to 64 once the blanks and the prefix are gone, so this must be
    // detected just like the unbroken text.
    const std::u16string spaced64 = joined(
        {u" 0x", hex64.substr(0, 20), u" ", hex64.substr(20, 20), u"\n", hex64.substr(40), u"\t"});
    // Has the length of an MD5 digest but one character that is not hex, so a check of the length
    // alone would accept it.
    std::u16string with_g = hexOfLength(32);
    with_g[7] = u'g';

    struct Case {
        std::u16string text;
        Algorithms expected;
    };
    // Text is normalized before its digits are counted. 64 digits fit both SHA-256 and BLAKE3, so
    // both are returned, in catalog order. With a doubled prefix, "0x" and eight digits remain,
    // and the x rules the text out. Lengths 63 and 65 show that near misses are not rounded.
    const std::vector<Case> cases = {
        {u"", {}},
        {u" \n\t\r\n ", {}},
        {spaced64, {HashAlgorithm::sha256, HashAlgorithm::blake3}},
        {hexOfLength(32, u'F'), {HashAlgorithm::md5}},
        {with_g, {}},
        {hexOfLength(63), {}},
        {hexOfLength(65), {}},
        {joined({u"0x0x", hexOfLength(8)}), {}},  // only one prefix is removed
        {joined({u"0X", hexOfLength(8)}), {HashAlgorithm::crc32}},
        {hexOfLength(40), {HashAlgorithm::sha1}},
        {hexOfLength(56), {HashAlgorithm::sha224}},
        {hexOfLength(96), {HashAlgorithm::sha384}},
        {hexOfLength(128), {HashAlgorithm::sha512}},
        // Non-breaking and ideographic spaces are white space; full-width digits are not hex.
        {joined({u"\u00a0", hexOfLength(16), u"\u3000", hexOfLength(16), u"\u2028"}),
         {HashAlgorithm::md5}},
        {std::u16string(32, u'\uff11'), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashAlgorithm::detect(QStringView(c.text)), c.expected)
            << QString::fromStdU16String(c.text).toStdString();
    }
}

TEST(HashAlgorithm, ManifestNames) {
    struct Case {
        std::u16string name;
        std::optional<HashAlgorithm> expected;
    };
    // Case and hyphens are ignored, even doubled ones, and B3 is accepted for BLAKE3. Underscores
    // and blanks still count, so "SHA_256" and " SHA1" fail. A lone hyphen leaves nothing to
    // match, and SHA-3 must not be taken for a shortened name of another member.
    const std::vector<Case> cases = {
        {u"md5", HashAlgorithm::md5},
        {u"SHA1", HashAlgorithm::sha1},
        {u"sha-1", HashAlgorithm::sha1},
        {u"SHA224", HashAlgorithm::sha224},
        {u"sha-256", HashAlgorithm::sha256},
        {u"Sha256", HashAlgorithm::sha256},
        {u"SHA--256", HashAlgorithm::sha256},
        {u"sha384", HashAlgorithm::sha384},
        {u"SHA-512", HashAlgorithm::sha512},
        {u"b3", HashAlgorithm::blake3},
        {u"B3", HashAlgorithm::blake3},
        {u"b-3", HashAlgorithm::blake3},
        {u"blake-3", HashAlgorithm::blake3},
        {u"BLAKE3", HashAlgorithm::blake3},
        {u"crc-32", HashAlgorithm::crc32},
        {u"CRC32", HashAlgorithm::crc32},
        {u"SHA_256", std::nullopt},
        {u"SHA2", std::nullopt},
        {u"CRC", std::nullopt},
        {u" SHA1", std::nullopt},
        {u"SHA1 ", std::nullopt},
        {u"", std::nullopt},
        {u"-", std::nullopt},
        {u"SHA-3", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashAlgorithm::manifestName(QStringView(c.name)), c.expected)
            << QString::fromStdU16String(c.name).toStdString();
    }
}

}  // namespace
}  // namespace orlinde
