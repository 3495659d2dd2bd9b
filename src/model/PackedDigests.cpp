/*
 * Packs hex digests into raw bytes laid end to end and turns them back into hex on request. No
 * length or storage flag is kept: the algorithm set alone gives the byte count, each digest's
 * offset and whether the bytes lie in place or on the heap. The set must therefore be filled
 * before room is made, and must not change while the old storage still has to be freed.
 */
#include "PackedDigests.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "HexEncoder.h"

namespace orlinde {
namespace {

// Uppercase digits are refused; 'c' gives 99 - 97 + 10 = 12.
int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    throw std::invalid_argument("a digest is not lowercase hex");
}

}  // namespace

PackedDigests PackedDigests::fromHex(const DigestMap& hashes) {
    AlgorithmSet algorithms;
    for (const auto& entry : hashes) {
        // The write loop below has no bounds check of its own, so every length is verified before
        // room is made.
        if (entry.second.size() != static_cast<std::size_t>(entry.first.hexLength())) {
            throw std::invalid_argument("a digest has the wrong length");
        }
        algorithms.insert(entry.first);
    }
    PackedDigests packed;
    packed.algorithms_ = algorithms;
    if (packed.algorithms_.empty()) {
        return packed;
    }
    std::uint8_t* out = packed.makeRoom();
    // The bytes follow the map's order, which must be the set's order, as offset() sums sizes in
    // that order.
    for (const auto& [algorithm, hex] : hashes) {
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            *out++ = static_cast<std::uint8_t>(hexValue(hex[i]) << 4 | hexValue(hex[i + 1]));
        }
    }
    return packed;
}

PackedDigests::PackedDigests(const PackedDigests& other) : algorithms_(other.algorithms_) {
    std::copy_n(other.data(), byteCount(), makeRoom());
}

// The storage is taken whole, whichever member it holds; the other is left empty.
PackedDigests::PackedDigests(PackedDigests&& other) noexcept
    : algorithms_(std::exchange(other.algorithms_, {})), storage_(other.storage_) {}

PackedDigests& PackedDigests::operator=(PackedDigests&& other) noexcept {
    if (this != &other) {
        // Tested before algorithms_ is replaced, since spills() would otherwise judge the old
        // storage by the new set.
        if (spills()) {
            delete[] storage_.spilled;
        }
        algorithms_ = std::exchange(other.algorithms_, {});
        storage_ = other.storage_;
    }
    return *this;
}

PackedDigests::~PackedDigests() {
    if (spills()) {
        delete[] storage_.spilled;
    }
}

std::uint8_t* PackedDigests::makeRoom() {
    if (!spills()) {
        return storage_.inPlace;
    }
    storage_.spilled = new std::uint8_t[byteCount()];
    return storage_.spilled;
}

PackedDigests& PackedDigests::operator=(const PackedDigests& other) {
    if (this != &other) {
        // The copy is made first, so a failed allocation leaves this object unchanged.
        PackedDigests copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// For two 32-byte digests the second begins at 32. An absent algorithm would give the total, so
// at() checks contains() first.
std::size_t PackedDigests::offset(HashAlgorithm algorithm) const {
    std::size_t bytes = 0;
    for (HashAlgorithm before : algorithms_) {
        if (before == algorithm) {
            break;
        }
        bytes += static_cast<std::size_t>(before.digestByteCount());
    }
    return bytes;
}

std::size_t PackedDigests::byteCount() const {
    std::size_t bytes = 0;
    for (HashAlgorithm algorithm : algorithms_) {
        bytes += static_cast<std::size_t>(algorithm.digestByteCount());
    }
    return bytes;
}

std::string PackedDigests::at(HashAlgorithm algorithm) const {
    if (!contains(algorithm)) {
        throw std::out_of_range("no digest of the algorithm");
    }
    return HexEncoder::string(ByteView(data() + offset(algorithm),
                                       static_cast<std::size_t>(algorithm.digestByteCount())));
}

QString PackedDigests::hexText(HashAlgorithm algorithm) const {
    const std::string hex = at(algorithm);
    return QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size()));
}

DigestMap PackedDigests::toHexMap() const {
    DigestMap hashes;
    for (auto [algorithm, hex] : *this) {
        hashes.emplace(algorithm, std::move(hex));
    }
    return hashes;
}

bool PackedDigests::operator==(const PackedDigests& other) const {
    // Equal sets mean equal byte counts, so the comparison cannot run past the other's bytes.
    return algorithms_ == other.algorithms_ &&
           std::equal(data(), data() + byteCount(), other.data());
}

}  // namespace orlinde
