#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace orlinde {

// A bounded map that forgets its oldest key when full: first in, first out. Replacing the
// value of a key keeps the key's age, and lookups do not refresh it. A pointer from find stays
// valid until the next insert.
//
// The entries live in one ring, in insertion order; a compact index of slot numbers and hash
// codes, probed linearly, finds them. A lookup of a key that is not there, the usual case,
// then reads a few neighbouring index cells instead of chasing list nodes spread over the
// heap, which is what a node-based map costs when the cache is full and cold.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class FixedCapacityCache {
public:
    explicit FixedCapacityCache(std::size_t capacity)
        : capacity_(capacity),
          // At most half full, so that probe runs stay short.
          index_(capacity == 0 ? 0 : std::bit_ceil(2 * capacity)) {
        entries_.reserve(capacity);  // no entry ever moves
    }

    const Value* find(const Key& key) const {
        if (capacity_ == 0) {
            return nullptr;
        }
        const std::size_t cell = cellOf(key, hashOf(key));
        return index_[cell].isUsed() ? &entries_[index_[cell].entry].value : nullptr;
    }

    // replaced: where given, receives the value given up (replaced or evicted) instead of
    // releasing it here, so that a caller holding a lock can release it after.
    void insert(Value value, const Key& key, Value* replaced = nullptr) {
        if (capacity_ == 0) {
            return;
        }
        const std::uint32_t hash = hashOf(key);
        std::size_t cell = cellOf(key, hash);
        if (index_[cell].isUsed()) {
            give(entries_[index_[cell].entry].value, std::move(value), replaced);
            return;
        }
        std::size_t entry = entries_.size();
        if (entry < capacity_) {
            entries_.push_back({key, std::move(value)});
        } else {
            // Full: the oldest entry gives up its slot and its index cell. Removing the cell
            // may move others, so the free cell for the new key is looked for again.
            entry = oldest_;
            removeCell(cellOf(entries_[entry].key, hashOf(entries_[entry].key)));
            // In place: a whole new entry would be built and then moved once more.
            entries_[entry].key = key;
            give(entries_[entry].value, std::move(value), replaced);
            oldest_ = (oldest_ + 1) % capacity_;
            cell = cellOf(key, hash);
        }
        index_[cell] = {static_cast<std::uint32_t>(entry), hash};
    }

    std::size_t size() const { return entries_.size(); }

private:
    static void give(Value& slot, Value&& value, Value* replaced) {
        if (replaced != nullptr) {
            *replaced = std::exchange(slot, std::move(value));
        } else {
            slot = std::move(value);
        }
    }

    struct Entry {
        Key key;
        Value value;
    };

    struct Cell {
        static constexpr std::uint32_t unused = UINT32_MAX;
        std::uint32_t entry = unused;
        std::uint32_t hash = 0;  // of the entry's key; its home cell and a quick inequality
        bool isUsed() const noexcept { return entry != unused; }
    };

    std::uint32_t hashOf(const Key& key) const {
        const std::size_t full = Hash{}(key);
        return static_cast<std::uint32_t>(full ^ (full >> 32));
    }

    std::size_t mask() const noexcept { return index_.size() - 1; }

    // The cell that holds the key, or else the unused cell where its probe run ends.
    std::size_t cellOf(const Key& key, std::uint32_t hash) const {
        std::size_t cell = hash & mask();
        while (index_[cell].isUsed() &&
               (index_[cell].hash != hash || !(entries_[index_[cell].entry].key == key))) {
            cell = (cell + 1) & mask();
        }
        return cell;
    }

    // Empties a used cell and closes the gap: each later cell of the run whose home does not
    // lie between the gap and itself moves back into the gap, so that every key stays
    // reachable from its home cell without crossing an unused one.
    void removeCell(std::size_t gap) {
        for (std::size_t cell = (gap + 1) & mask(); index_[cell].isUsed();
             cell = (cell + 1) & mask()) {
            const std::size_t home = index_[cell].hash & mask();
            if (((cell - home) & mask()) >= ((cell - gap) & mask())) {
                index_[gap] = index_[cell];
                gap = cell;
            }
        }
        index_[gap] = Cell{};
    }

    std::size_t capacity_;
    std::vector<Entry> entries_;  // the ring of insertion order, filled up to capacity_
    std::size_t oldest_ = 0;      // the next entry to give up its slot once the ring is full
    std::vector<Cell> index_;
};

}  // namespace orlinde
