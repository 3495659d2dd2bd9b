#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace orlinde {

// A bounded map that forgets its oldest key when full: first in, first out. Replacing the
// value of a key keeps the key's age, and lookups do not refresh it.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class FixedCapacityCache {
public:
    // One slot beyond the capacity: a new key is added before the oldest is forgotten.
    explicit FixedCapacityCache(std::size_t capacity) : capacity_(capacity), keys_(capacity) {
        values_.reserve(capacity + 1);
    }

    const Value* find(const Key& key) const {
        const auto found = values_.find(key);
        return found == values_.end() ? nullptr : &found->second;
    }

    void insert(Value value, const Key& key) {
        if (capacity_ == 0) {
            return;
        }
        // One lookup for both cases: try_emplace leaves value alone when the key is there.
        const auto [found, added] = values_.try_emplace(key, std::move(value));
        if (!added) {
            found->second = std::move(value);
            return;
        }
        if (keys_[nextIndex_]) {
            values_.erase(*keys_[nextIndex_]);
        }
        keys_[nextIndex_] = key;
        nextIndex_ = (nextIndex_ + 1) % capacity_;
    }

    std::size_t size() const { return values_.size(); }

private:
    std::size_t capacity_;
    std::unordered_map<Key, Value, Hash> values_;
    std::vector<std::optional<Key>> keys_;  // the ring of insertion order
    std::size_t nextIndex_ = 0;
};

}  // namespace orlinde
