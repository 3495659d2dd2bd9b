/*
 * Keeps the facts about the digest algorithms in one constexpr table and answers the HashAlgorithm
 * queries from it. Accessors index the table by enum value through entry(), while the lookups by
 * name scan its rows and return the first match. detect() works from digest length instead, after
 * normalizing the text. Engines come from a factory pointer in the row, so a new algorithm needs
 * an enum case, a larger caseCount and a row at the matching position.
 */
#include "HashAlgorithm.h"

#include <utility>

#include "DigestText.h"
#include "engines/DigestEngine.h"
#include "engines/blake3/BLAKE3Hasher.h"
#include "engines/crc32/CRC32.h"
#include "engines/md5/MD5.h"
#include "engines/openssl/OpenSSLDigest.h"
#include "engines/sha224/SHA224.h"

namespace orlinde {
namespace {

struct CatalogEntry {
    HashAlgorithm::Value value;
    std::string_view displayName;
    int digestByteCount;
    // Besides the display name without "-", the other name a checksum list may use.
    std::string_view manifestAlias;
    // The tag of a BSD-style line, "SHA256 (name) = digest".
    std::string_view tag;
    // The name of a GNU list of this algorithm as its checker expects it; none for CRC-32,
    // which no GNU checker reads.
    std::string_view gnuListFileName;
    // A plain function pointer, which lets the whole table be constexpr although engines are
    // created at run time.
    std::unique_ptr<DigestEngine> (*makeEngine)();
};

// Each name instantiates a separate function with its own static type, giving a factory without
// parameters that fits the makeEngine column.
template <const char* openSSLName>
std::unique_ptr<DigestEngine> makeOpenSSLEngine() {
    static const OpenSSLDigestType type(openSSLName);  // fetched once per process
    return type.makeEngine();
}

// Named arrays because a string literal cannot be a template argument; their static storage makes
// the address usable as one.
constexpr char openSSLSHA1[] = "SHA1";
constexpr char openSSLSHA384[] = "SHA384";
constexpr char openSSLSHA512[] = "SHA512";

// The one list of algorithms. Rows are in declaration order.
constexpr std::array<CatalogEntry, HashAlgorithm::caseCount> catalog = {{
    {HashAlgorithm::md5, "MD5", 16, {}, "MD5", "MD5SUMS", &makeMD5DigestEngine},
    {HashAlgorithm::sha1, "SHA-1", 20, {}, "SHA1", "SHA1SUMS", &makeOpenSSLEngine<openSSLSHA1>},
    {HashAlgorithm::sha224, "SHA-224", 28, {}, "SHA224", "SHA224SUMS", &makeSHA224DigestEngine},
    {HashAlgorithm::sha256, "SHA-256", 32, {}, "SHA256", "SHA256SUMS", &makeSHA256DigestEngine},
    {HashAlgorithm::sha384,
     "SHA-384",
     48,
     {},
     "SHA384",
     "SHA384SUMS",
     &makeOpenSSLEngine<openSSLSHA384>},
    {HashAlgorithm::sha512,
     "SHA-512",
     64,
     {},
     "SHA512",
     "SHA512SUMS",
     &makeOpenSSLEngine<openSSLSHA512>},
    {HashAlgorithm::blake3, "BLAKE3", 32, "B3", "BLAKE3", "B3SUMS", &makeBLAKE3DigestEngine},
    {HashAlgorithm::crc32, "CRC-32", 4, {}, "CRC32", {}, &makeCRC32DigestEngine},
}};

constexpr bool catalogIsInDeclarationOrder() {
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        if (static_cast<std::size_t>(catalog[i].value) != i) {
            return false;
        }
    }
    return true;
}
// Swapping two rows fails the build here; otherwise entry() would return another algorithm's data.
static_assert(catalogIsInDeclarationOrder());

// Indexes without a bounds check, so the value must be one of the declared cases.
const CatalogEntry& entry(HashAlgorithm algorithm) noexcept {
    return catalog[static_cast<std::size_t>(HashAlgorithm::Value(algorithm))];
}

template <std::size_t... index>
constexpr std::array<HashAlgorithm, sizeof...(index)> casesOf(std::index_sequence<index...>) {
    return {catalog[index].value...};
}

// True when the token, upper-cased in ASCII and without its "-", spells the name without its
// "-". Only ASCII letters change case: Unicode upper-casing would let a non-ASCII letter such
// as U+017F (long s) stand for "S".
bool spellsManifestName(std::string_view token, std::string_view name) noexcept {
    // Two cursors skip dashes independently: for "sha256" against "SHA-256", n steps over the dash
    // after "A" and both then meet at "2". The name is not upper-cased, so catalog names must
    // already be in capitals.
    std::size_t t = 0;
    std::size_t n = 0;
    while (true) {
        while (t < token.size() && token[t] == '-') {
            ++t;
        }
        while (n < name.size() && name[n] == '-') {
            ++n;
        }
        // Both must end together: "sha25" runs out while "6" is left in the name, and is refused.
        if (t == token.size() || n == name.size()) {
            return t == token.size() && n == name.size();
        }
        const char byte = token[t];
        const char upper = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
        if (upper != name[n]) {
            return false;
        }
        ++t;
        ++n;
    }
}

}  // namespace

const std::array<HashAlgorithm, HashAlgorithm::caseCount>& HashAlgorithm::allCases() noexcept {
    static constexpr std::array<HashAlgorithm, caseCount> cases =
        casesOf(std::make_index_sequence<caseCount>{});
    return cases;
}

std::string_view HashAlgorithm::rawValue() const noexcept {
    return entry(*this).displayName;
}

std::optional<HashAlgorithm> HashAlgorithm::fromRawValue(std::string_view name) noexcept {
    for (const CatalogEntry& row : catalog) {
        if (row.displayName == name) {
            return row.value;
        }
    }
    return std::nullopt;
}

std::string_view HashAlgorithm::tag() const noexcept {
    return entry(*this).tag;
}

std::string_view HashAlgorithm::gnuListFileName() const noexcept {
    return entry(*this).gnuListFileName;
}

int HashAlgorithm::digestByteCount() const noexcept {
    return entry(*this).digestByteCount;
}

AlgorithmSet HashAlgorithm::recommended() noexcept {
    // The order in the braces has no effect: the set iterates SHA-256 before BLAKE3.
    return {blake3, sha256};
}

AlgorithmSet HashAlgorithm::compatibility() noexcept {
    return {md5, sha1, sha256};
}

std::vector<HashAlgorithm> HashAlgorithm::detect(std::string_view text) {
    const std::string hex = normalizedHex(text);
    // Emptiness needs its own test, because isASCIIHex is true for empty text.
    if (hex.empty() || !isASCIIHex(hex)) {
        return {};
    }
    std::vector<HashAlgorithm> matches;
    for (HashAlgorithm algorithm : allCases()) {
        // Compares characters with characters: 40 match SHA-1 (2 * 20), 8 match CRC-32, and 64
        // match both SHA-256 and BLAKE3.
        if (static_cast<std::size_t>(algorithm.hexLength()) == hex.size()) {
            matches.push_back(algorithm);
        }
    }
    return matches;
}

std::optional<HashAlgorithm> HashAlgorithm::manifestName(std::string_view name) {
    for (const CatalogEntry& row : catalog) {
        // An empty alias must be skipped: a token of "" or "-" would spell it, and the first row
        // would answer MD5.
        if (spellsManifestName(name, row.displayName) ||
            (!row.manifestAlias.empty() && spellsManifestName(name, row.manifestAlias))) {
            return row.value;
        }
    }
    return std::nullopt;
}

std::unique_ptr<DigestEngine> HashAlgorithm::makeEngine() const {
    return entry(*this).makeEngine();
}

std::string HashAlgorithm::engineImplementation() const {
    // Creates a whole engine to ask for its name, so it can throw whatever makeEngine() throws.
    // The name is copied into a string before that temporary engine is destroyed.
    return std::string(makeEngine()->implementationName());
}

}  // namespace orlinde
