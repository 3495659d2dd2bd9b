#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlinde {

class AlgorithmSet;
class DigestEngine;

// The catalog of digest algorithms. The declaration order of the cases is the canonical
// order of the whole program: wherever algorithms are listed, copied or verified one after
// another, they come in this order.
class HashAlgorithm {
public:
    enum Value : std::uint8_t { md5, sha1, sha224, sha256, sha384, sha512, blake3, crc32 };
    static constexpr std::size_t caseCount = 8;

    constexpr HashAlgorithm(Value value) noexcept : value_(value) {}  // NOLINT: implicit on purpose
    constexpr operator Value() const noexcept { return value_; }      // NOLINT: allows switch

    // Every case, in declaration order.
    static const std::array<HashAlgorithm, caseCount>& allCases() noexcept;

    // The display name, which is also the algorithm's identifier and serialised form.
    std::string_view rawValue() const noexcept;
    // Exact, case-sensitive inverse of rawValue().
    static std::optional<HashAlgorithm> fromRawValue(std::string_view name) noexcept;

    // The tag of BSD-style lines ("SHA256 (name) = digest"): "MD5", "SHA1", ..., "BLAKE3", "CRC32".
    std::string_view tag() const noexcept;
    // The file name a GNU list of this algorithm goes by ("SHA256SUMS", "B3SUMS"); empty for
    // CRC-32, which no GNU checker reads.
    std::string_view gnuListFileName() const noexcept;

    int digestByteCount() const noexcept;
    // Lowercase hexadecimal characters of a digest: twice the digest bytes.
    int hexLength() const noexcept { return 2 * digestByteCount(); }

    static AlgorithmSet recommended() noexcept;
    static AlgorithmSet compatibility() noexcept;

    // The algorithms, in declaration order, whose digest length matches the normalised UTF-8
    // text. Empty when the text is not a plausible hexadecimal digest. A 64-character digest
    // gives both SHA-256 and BLAKE3; the caller resolves that ambiguity.
    static std::vector<HashAlgorithm> detect(std::string_view text);

    // The algorithm named by a checksum-list token ("sha-256", "b3", "CRC32", ...), or nothing.
    // Letters match in either ASCII case and every "-" is ignored; no character outside ASCII
    // stands for a letter.
    static std::optional<HashAlgorithm> manifestName(std::string_view name);

    // A fresh engine in its initial state. Throws BLAKE3HasherError when the BLAKE3 context
    // cannot be allocated, and std::invalid_argument when the variant forced on its engine
    // does not run here (see selectedVariant).
    std::unique_ptr<DigestEngine> makeEngine() const;
    // The implementation the engine of this algorithm runs, for example "portable".
    std::string engineImplementation() const;

private:
    Value value_;
};

// An unordered set of algorithms that iterates in declaration order.
class AlgorithmSet {
    // One bit per case of the catalog.
    using Bits = std::uint64_t;
    static constexpr std::size_t bitCount = 64;
    static_assert(HashAlgorithm::caseCount <= bitCount, "one bit per algorithm");

public:
    constexpr AlgorithmSet() noexcept = default;
    constexpr AlgorithmSet(std::initializer_list<HashAlgorithm> algorithms) noexcept {
        for (HashAlgorithm algorithm : algorithms) {
            insert(algorithm);
        }
    }

    static constexpr AlgorithmSet all() noexcept {
        AlgorithmSet set;
        set.bits_ = HashAlgorithm::caseCount == bitCount
                        ? ~Bits{0}
                        : (Bits{1} << HashAlgorithm::caseCount) - 1u;
        return set;
    }

    constexpr bool contains(HashAlgorithm algorithm) const noexcept {
        return (bits_ & bit(algorithm)) != 0;
    }
    constexpr void insert(HashAlgorithm algorithm) noexcept { bits_ |= bit(algorithm); }
    constexpr void erase(HashAlgorithm algorithm) noexcept { bits_ &= ~bit(algorithm); }
    constexpr bool empty() const noexcept { return bits_ == 0; }
    constexpr std::size_t size() const noexcept {
        std::size_t count = 0;
        for (Bits rest = bits_; rest != 0; rest &= rest - 1) {
            ++count;
        }
        return count;
    }

    constexpr bool operator==(const AlgorithmSet&) const noexcept = default;

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = HashAlgorithm;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = HashAlgorithm;

        constexpr Iterator() noexcept = default;
        constexpr Iterator(Bits bits, std::size_t index) noexcept : bits_(bits), index_(index) {
            skipAbsent();
        }
        constexpr HashAlgorithm operator*() const noexcept {
            return HashAlgorithm(static_cast<HashAlgorithm::Value>(index_));
        }
        constexpr Iterator& operator++() noexcept {
            ++index_;
            skipAbsent();
            return *this;
        }
        constexpr Iterator operator++(int) noexcept {
            Iterator before = *this;
            ++*this;
            return before;
        }
        constexpr bool operator==(const Iterator&) const noexcept = default;

    private:
        constexpr void skipAbsent() noexcept {
            while (index_ < HashAlgorithm::caseCount && (bits_ & (Bits{1} << index_)) == 0) {
                ++index_;
            }
        }
        Bits bits_ = 0;
        std::size_t index_ = HashAlgorithm::caseCount;
    };

    constexpr Iterator begin() const noexcept { return Iterator(bits_, 0); }
    constexpr Iterator end() const noexcept { return Iterator(bits_, HashAlgorithm::caseCount); }

private:
    static constexpr Bits bit(HashAlgorithm algorithm) noexcept {
        return Bits{1} << static_cast<unsigned>(HashAlgorithm::Value(algorithm));
    }
    Bits bits_ = 0;
};

// One lowercase hexadecimal digest per computed algorithm. std::map keeps the entries in
// declaration order, which is the order every consumer lists them in.
using DigestMap = std::map<HashAlgorithm, std::string>;

}  // namespace orlinde
