#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ModelRecords.h"

namespace orlinde {

// The set of the locations of a list's rows 0..size()-1, as a flat table of row numbers: a
// location's bytes are read from its row, so the set takes 4 bytes a slot where a hash set
// takes a node and a share of its buckets for every location. A slot holds its row in the
// low bits and some bits of the location's hash above them, so that a probe reads a row's
// location only when those bits agree. Rows are read through `locationAt(row)`, which every
// call that may look at rows takes: the list is the caller's.
class LocationIndex {
public:
    std::size_t size() const { return count_; }

    // Adds the location as row size(), unless one of the rows holds it already; true when
    // added. The caller's list need not hold the new row yet.
    template <typename LocationAt>
    bool insert(const FileLocation& location, const LocationAt& locationAt) {
        if ((count_ + 1) * 8 > slots_.size() * 7) {
            rebuild(count_, locationAt, count_ + 1);  // twice the slots
        }
        const std::size_t hash = qHash(location);
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            const std::uint32_t slot = slots_[at];
            if (slot == empty) {
                slots_[at] = pack(static_cast<std::uint32_t>(count_), tag);
                ++count_;
                return true;
            }
            if ((slot >> rowBits_) == tag && locationAt(rowOf(slot)) == location) {
                return false;
            }
        }
    }

    // Room for `rows` rows without growing.
    template <typename LocationAt>
    void reserve(std::size_t rows, const LocationAt& locationAt) {
        if (rows * 8 > slots_.size() * 7) {
            rebuild(count_, locationAt, rows);
        }
    }

    // Made anew from rows 0..rows-1, whose locations differ: after a row went and the rows
    // after it moved up.
    template <typename LocationAt>
    void rebuild(std::size_t rows, const LocationAt& locationAt, std::size_t room = 0) {
        // At most seven eighths full, and one slot more than rows, as no slot holds row 0 as 0.
        const std::size_t wanted = std::max({rows, room, std::size_t{8}});
        const std::size_t slotCount = std::bit_ceil(wanted + wanted / 7 + 1);
        slots_.assign(slotCount, empty);
        rowBits_ = std::countr_zero(slotCount);
        count_ = 0;
        for (std::size_t row = 0; row < rows; ++row) {
            const std::size_t hash = qHash(locationAt(row));
            std::size_t at = hash & (slotCount - 1);
            while (slots_[at] != empty) {
                at = (at + 1) & (slotCount - 1);
            }
            slots_[at] = pack(static_cast<std::uint32_t>(row), tagOf(hash));
            ++count_;
        }
    }

    void clear() {
        slots_.clear();
        rowBits_ = 0;
        count_ = 0;
    }

private:
    static constexpr std::uint32_t empty = 0;

    // Rows are kept one up, so that no full slot is 0; they stay below the slot count.
    std::uint32_t pack(std::uint32_t row, std::uint32_t tag) const {
        return (tag << rowBits_) | (row + 1);
    }
    std::uint32_t rowOf(std::uint32_t slot) const {
        return (slot & ((std::uint32_t{1} << rowBits_) - 1)) - 1;
    }
    // Hash bits that do not choose the slot, as many as the row leaves room for.
    std::uint32_t tagOf(std::size_t hash) const {
        const int tagBits = 32 - rowBits_;
        return tagBits == 0 ? 0
                            : static_cast<std::uint32_t>(hash >> 40) &
                                  static_cast<std::uint32_t>((std::uint64_t{1} << tagBits) - 1);
    }

    std::vector<std::uint32_t> slots_;
    int rowBits_ = 0;
    std::size_t count_ = 0;
};

}  // namespace orlinde
