#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlinde::test {

// Byte i is i mod 251: a prime period, so that swapped or repeated blocks change a digest.
inline std::vector<std::uint8_t> patternBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    }
    return bytes;
}

// The bytes written as hexadecimal text (lowercase, two digits per byte), as vectors give them.
inline std::string bytesFromHex(std::string_view hex) {
    const auto nibble = [](char digit) { return digit <= '9' ? digit - '0' : digit - 'a' + 10; };
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    }
    return bytes;
}

inline std::span<const std::uint8_t> asBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A way of cutting an input of a given size into consecutive pieces.
struct SplitPlan {
    std::string name;
    std::vector<std::size_t> pieces;  // lengths; they add up to the input size
};

inline std::vector<std::size_t> repeatingPieces(std::size_t size,
                                                const std::vector<std::size_t>& pattern) {
    std::vector<std::size_t> pieces;
    std::size_t done = 0;
    for (std::size_t i = 0; done < size; ++i) {
        const std::size_t piece = std::min(pattern[i % pattern.size()], size - done);
        pieces.push_back(piece);
        done += piece;
    }
    return pieces;
}

// Whole, one byte at a time, block- and chunk-sized pieces, pieces that straddle those
// boundaries (with empty pieces in between) and a few seeded random cuts.
inline std::vector<SplitPlan> splitPlans(std::size_t size) {
    std::vector<SplitPlan> plans;
    plans.push_back({"whole", {size}});
    plans.push_back({"bytes", repeatingPieces(size, {1})});
    plans.push_back({"64", repeatingPieces(size, {64})});
    plans.push_back({"1024", repeatingPieces(size, {1024})});
    plans.push_back({"straddling", repeatingPieces(size, {63, 0, 65, 1023, 1, 1025, 0, 2047})});
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::size_t> length(0, 3000);
        std::vector<std::size_t> pieces;
        for (std::size_t done = 0; done < size;) {
            const std::size_t piece = std::min(length(random), size - done);
            pieces.push_back(piece);
            done += piece;
        }
        plans.push_back({"random" + std::to_string(seed), pieces});
    }
    return plans;
}

// Calls update(piece) for each piece of the plan, in order.
template <typename Update>
void feedInPieces(std::span<const std::uint8_t> data, const SplitPlan& plan, Update&& update) {
    std::size_t offset = 0;
    for (std::size_t piece : plan.pieces) {
        update(data.subspan(offset, piece));
        offset += piece;
    }
}

}  // namespace orlinde::test
