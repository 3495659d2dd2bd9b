#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "checksumlist/FixedCapacityCache.h"

namespace orlinde {
namespace {

// Every key in one of three home cells: long probe runs that wrap around the index, and
// removals that have to close gaps inside them.
struct ThreeHomes {
    std::size_t operator()(int key) const noexcept { return static_cast<std::size_t>(key % 3); }
};

// Hash codes that differ only above the bits the index uses.
struct HighBitsOnly {
    std::size_t operator()(int key) const noexcept { return static_cast<std::size_t>(key) << 40; }
};

// The behaviour the cache promises, written the plain way.
class ReferenceCache {
public:
    explicit ReferenceCache(std::size_t capacity) : capacity_(capacity) {}

    void insert(int value, int key) {
        if (capacity_ == 0) {
            return;
        }
        if (const auto found = values_.find(key); found != values_.end()) {
            found->second = value;  // the key keeps its age
            return;
        }
        if (order_.size() == capacity_) {
            values_.erase(order_.front());
            order_.pop_front();
        }
        order_.push_back(key);
        values_[key] = value;
    }

    const int* find(int key) const {
        const auto found = values_.find(key);
        return found == values_.end() ? nullptr : &found->second;
    }

    std::size_t size() const { return values_.size(); }

private:
    std::size_t capacity_;
    std::deque<int> order_;
    std::map<int, int> values_;
};

template <typename Cache>
std::optional<int> lookedUp(const Cache& cache, int key) {
    const int* value = cache.find(key);
    return value == nullptr ? std::nullopt : std::optional<int>(*value);
}

template <typename Hash>
void agreesWithTheReference(std::size_t capacity) {
    SCOPED_TRACE(testing::Message() << "capacity " << capacity);
    FixedCapacityCache<int, int, Hash> cache(capacity);
    ReferenceCache reference(capacity);
    std::mt19937 random(7);
    // Few distinct keys, so that replacements, evictions and returning keys are all common.
    const int keyCount = 3 * static_cast<int>(capacity) + 3;
    std::uniform_int_distribution<int> keys(0, keyCount - 1);
    for (int step = 0; step < 4000; ++step) {
        const int key = keys(random);
        cache.insert(step, key);
        reference.insert(step, key);
        ASSERT_EQ(cache.size(), reference.size()) << "step " << step;
        for (int probe = 0; probe < keyCount; ++probe) {
            ASSERT_EQ(lookedUp(cache, probe), lookedUp(reference, probe))
                << "step " << step << ", key " << probe;
        }
    }
}

TEST(FixedCapacityCache, KeepsTheNewestKeysFirstInFirstOut) {
    for (std::size_t capacity : {0u, 1u, 2u, 3u, 5u, 8u, 33u}) {
        agreesWithTheReference<std::hash<int>>(capacity);
        agreesWithTheReference<ThreeHomes>(capacity);
        agreesWithTheReference<HighBitsOnly>(capacity);
    }
}

TEST(FixedCapacityCache, ReplacingAValueKeepsItsAge) {
    FixedCapacityCache<int, int> cache(2);
    cache.insert(10, 1);
    cache.insert(20, 2);
    cache.insert(11, 1);  // replaced, still the oldest
    cache.insert(30, 3);
    EXPECT_EQ(lookedUp(cache, 1), std::nullopt);
    EXPECT_EQ(lookedUp(cache, 2), 20);
    EXPECT_EQ(lookedUp(cache, 3), 30);
}

}  // namespace
}  // namespace orlinde
