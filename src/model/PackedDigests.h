#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include <QString>

#include "HashAlgorithm.h"

namespace orlinde {

// The digests of one file as raw bytes, in catalog order, beside the set of algorithms they
// are of: a full queue holds one per file, so they take no map node and no hex text each.
// Hex text is made when a digest is shown, copied or exported. Digests of up to 64 bytes in
// all (SHA-256 and BLAKE3, or SHA-512 alone) are held in place; more take one allocation,
// whose address is kept in the same place.
class PackedDigests {
public:
    PackedDigests() = default;
    // From the lowercase hex digests a hashing service returns.
    static PackedDigests fromHex(const DigestMap& hashes);

    PackedDigests(const PackedDigests& other);
    PackedDigests& operator=(const PackedDigests& other);
    PackedDigests(PackedDigests&& other) noexcept;
    PackedDigests& operator=(PackedDigests&& other) noexcept;
    ~PackedDigests();

    AlgorithmSet algorithms() const { return algorithms_; }
    bool contains(HashAlgorithm algorithm) const { return algorithms_.contains(algorithm); }
    std::size_t size() const { return algorithms_.size(); }
    bool empty() const { return algorithms_.empty(); }

    // The lowercase hex digest; throws std::out_of_range when there is none for the algorithm.
    std::string at(HashAlgorithm algorithm) const;
    QString hexText(HashAlgorithm algorithm) const;
    DigestMap toHexMap() const;

    bool operator==(const PackedDigests& other) const;

    // (algorithm, lowercase hex digest) in catalog order, as a DigestMap iterates.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::pair<HashAlgorithm, std::string>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        Iterator(const PackedDigests& digests, AlgorithmSet::Iterator at)
            : digests_(&digests), at_(at) {}
        value_type operator*() const { return {*at_, digests_->at(*at_)}; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        const PackedDigests* digests_;
        AlgorithmSet::Iterator at_;
    };
    Iterator begin() const { return {*this, algorithms_.begin()}; }
    Iterator end() const { return {*this, algorithms_.end()}; }

private:
    static constexpr std::size_t inPlaceBytes = 64;

    // Where the algorithm's bytes begin: the bytes of the algorithms before it in the set.
    std::size_t offset(HashAlgorithm algorithm) const;
    std::size_t byteCount() const;
    bool spills() const { return byteCount() > inPlaceBytes; }
    // Room for byteCount() bytes, in place or allocated; called once, on an empty storage.
    std::uint8_t* makeRoom();
    const std::uint8_t* data() const { return spills() ? storage_.spilled : storage_.inPlace; }

    AlgorithmSet algorithms_;
    // inPlace, or spilled when the digests take more than inPlaceBytes.
    union Storage {
        std::uint8_t inPlace[inPlaceBytes];
        std::uint8_t* spilled;
    } storage_{};
};

}  // namespace orlinde
