#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Seeded inputs for checking that a faster implementation agrees with a reference one: every
// length up to a few KiB and a few of several MiB, each starting at a random misalignment and
// fed both whole and in random pieces (empty ones included).
namespace orlinde::test {

struct AgreementCase {
    std::span<const std::uint8_t> input;
    std::vector<std::size_t> pieces;  // lengths; they add up to input.size()
    std::size_t offset;               // of input from a 64-byte aligned start

    std::string describe() const {
        return std::to_string(input.size()) + " bytes at offset " + std::to_string(offset) +
               " in " + std::to_string(pieces.size()) + " pieces";
    }
};

class AgreementCases {
public:
    explicit AgreementCases(std::uint64_t seed) : random_(seed) {
        constexpr std::size_t largest = 4 * 1024 * 1024 + 4099;
        storage_.resize(largest + 2 * slack);
        std::uniform_int_distribution<unsigned> byte(0, 255);
        for (std::uint8_t& b : storage_) {
            b = static_cast<std::uint8_t>(byte(random_));
        }
        const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(storage_.data()) % slack;
        base_ = std::span<const std::uint8_t>(storage_).subspan(
            misalignment == 0 ? 0 : slack - misalignment);

        for (std::size_t length = 0; length <= 4096; ++length) {
            add(length, 600);
        }
        for (std::size_t length :
             {std::size_t{1024 * 1024 - 1}, std::size_t{3 * 1024 * 1024 + 17}, largest}) {
            add(length, 1024 * 1024);
        }
    }

    // The cases point into this object's own bytes.
    AgreementCases(const AgreementCases&) = delete;
    AgreementCases& operator=(const AgreementCases&) = delete;

    const std::vector<AgreementCase>& cases() const { return cases_; }

private:
    static constexpr std::size_t slack = 64;

    void add(std::size_t length, std::size_t largestPiece) {
        const std::size_t offset =
            std::uniform_int_distribution<std::size_t>(0, slack - 1)(random_);
        std::uniform_int_distribution<std::size_t> piece(0, largestPiece);
        std::vector<std::size_t> pieces;
        for (std::size_t done = 0; done < length;) {
            pieces.push_back(std::min(piece(random_), length - done));
            done += pieces.back();
        }
        cases_.push_back({base_.subspan(offset, length), std::move(pieces), offset});
    }

    std::mt19937_64 random_;
    std::vector<std::uint8_t> storage_;
    std::span<const std::uint8_t> base_;
    std::vector<AgreementCase> cases_;
};

}  // namespace orlinde::test
